#pragma once
// Starts a program without waiting for it, with the shell's elevation prompt as the
// second try when the system asks for elevation.
#include <windows.h>

#include <optional>
#include <string>

#include "platform/process.h"

namespace korvel::win32 {

// The file that CreateProcessW starts for a program named without a folder, found in its
// order: the launcher's own folder, the current directory, the system folders, the Windows
// folder, then PATH. Nothing when no such file is there.
std::optional<std::wstring> resolve_program(const std::wstring& name);

class Win32ProcessStarter final : public platform::ProcessStarter {
public:
    platform::StartResult start(const std::wstring& exe, const std::wstring& args) override;
    std::wstring describe_error(std::uint32_t error) override;
};

}  // namespace korvel::win32
