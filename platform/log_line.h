#pragma once
// What a support log line looks like and when the log is set aside: pure rules, no I/O.
#include <cstdint>
#include <string>

namespace korvel::platform {

inline constexpr wchar_t kLogName[] = L"Korvel.log";
inline constexpr wchar_t kOldLogName[] = L"Korvel.old.log";
// A log this large at the start of a run is renamed to Korvel.old.log.
inline constexpr std::uint64_t kLogBound = 1024 * 1024;

struct LocalTime {
    int year, month, day, hour, minute, second, millisecond;
};

// "2026-12-16 09:41:07.123 [4312] text" and CR LF. Line breaks and other control
// characters in the text become blanks, so one event is always one line.
std::wstring format_log_line(const LocalTime& time, std::uint32_t process_id,
                             const std::wstring& text);

bool log_needs_rotation(std::uint64_t size);

}  // namespace korvel::platform
