#pragma once
// Looks for a named mutex by opening it, so that probing never brings it into existence.
#include <windows.h>

#include "platform/mutex_probe.h"

namespace korvel::win32 {

class Win32MutexProbe final : public platform::MutexProbe {
public:
    platform::ProbeResult probe(const std::wstring& name) override;
};

}  // namespace korvel::win32
