#pragma once
// What the launcher asks of Windows itself: folders, its command line, the date, the exit.
#include <windows.h>

#include "platform/system.h"

namespace korvel::win32 {

class Win32System final : public platform::System {
public:
    std::wstring windows_directory() override;
    std::wstring app_data_folder() override;
    std::wstring command_line() override;
    int local_year() override;
    std::uint64_t steady_ms() override;
    [[noreturn]] void exit_process(int code) override;
};

}  // namespace korvel::win32
