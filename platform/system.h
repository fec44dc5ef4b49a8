#pragma once
// Facts the launcher asks of the system, and the ways it leaves.
#include <cstdint>
#include <string>

namespace korvel::platform {

class System {
public:
    virtual ~System() = default;
    // The Windows directory (no trailing "\" but a drive root's), as asked with a
    // 255-character buffer.
    virtual std::wstring windows_directory() = 0;
    // The current user's application-data folder, created when missing, without a
    // trailing "\"; empty when the system cannot give it.
    virtual std::wstring app_data_folder() = 0;
    // The process's own command line, as the system holds it.
    virtual std::wstring command_line() = 0;
    // The current year of the local date.
    virtual int local_year() = 0;
    // Milliseconds on a clock that only goes forward (the date may be set back), for
    // measuring waits.
    virtual std::uint64_t steady_ms() = 0;
    // Ends the process at once; does not return.
    [[noreturn]] virtual void exit_process(int code) = 0;
};

}  // namespace korvel::platform
