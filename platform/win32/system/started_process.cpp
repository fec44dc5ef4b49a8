#include "platform/win32/system/started_process.h"

namespace korvel::win32 {

namespace {

std::uint64_t to_number(const FILETIME& t) {
    return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

}  // namespace

std::optional<platform::ProcessEnd> Win32StartedProcess::end() {
    // A handle that may not be waited on tells nothing: the program counts as running.
    if (WaitForSingleObject(process_.get(), 0) != WAIT_OBJECT_0) return std::nullopt;
    platform::ProcessEnd end;
    DWORD code = 0;
    if (GetExitCodeProcess(process_.get(), &code)) end.exit_code = code;
    // The system keeps the time it ended; without it, it ended just now.
    FILETIME created{}, exited{}, kernel{}, user{};
    if (GetProcessTimes(process_.get(), &created, &exited, &kernel, &user)) {
        FILETIME now{};
        GetSystemTimeAsFileTime(&now);
        if (to_number(exited) != 0 && to_number(now) > to_number(exited))
            end.ms_ago = (to_number(now) - to_number(exited)) / 10000;  // 100-ns units
    }
    return end;
}

}  // namespace korvel::win32
