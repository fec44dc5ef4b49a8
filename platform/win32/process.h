#pragma once
// Starts a program without waiting for it, with the shell's elevation prompt as the
// second try when the system asks for elevation.
#include <windows.h>

#include "platform/process.h"

namespace korvel::win32 {

class Win32ProcessStarter final : public platform::ProcessStarter {
public:
    platform::StartResult start(const std::wstring& exe, const std::wstring& args) override;
    std::wstring describe_error(std::uint32_t error) override;
};

}  // namespace korvel::win32
