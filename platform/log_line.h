#pragma once
// What a support log line looks like and when the log is set aside: pure rules, no I/O.
#include <cstdint>
#include <string>

namespace korvel::platform {

inline constexpr wchar_t kLogName[] = L"Korvel.log";
inline constexpr wchar_t kOldLogName[] = L"Korvel.old.log";
// A log this large at the start of a run is renamed to Korvel.old.log.
inline constexpr std::uint64_t kLogBound = 1024 * 1024;
// Launchers of one session take turns at the size check, the rename and the opening under
// this mutex, so that none renames a log another has just begun.
inline constexpr wchar_t kLogTurnMutex[] = L"Local\\Korvel.log.turn";
// How long a launcher waits for its turn (ms); after that it appends without setting aside.
inline constexpr unsigned kLogTurnWaitMs = 500;

struct LocalTime {
    int year, month, day, hour, minute, second, millisecond;
};

// "2026-12-16 09:41:07.123 [4312] text" and CR LF. Line breaks and other control
// characters in the text become blanks, so one event is always one line.
std::wstring format_log_line(const LocalTime& time, std::uint32_t process_id,
                             const std::wstring& text);

bool log_needs_rotation(std::uint64_t size);

}  // namespace korvel::platform
