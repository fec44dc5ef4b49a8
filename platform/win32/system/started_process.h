#pragma once
// A started program's process, held open for as long as the launcher watches it.
#include <windows.h>

#include "platform/process.h"
#include "platform/win32/unique_any.h"

namespace korvel::win32 {

class Win32StartedProcess final : public platform::StartedProcess {
public:
    explicit Win32StartedProcess(unique_handle process) : process_(std::move(process)) {}
    std::optional<platform::ProcessEnd> end() override;

private:
    unique_handle process_;
};

}  // namespace korvel::win32
