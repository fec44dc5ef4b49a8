#pragma once
// The support log: one line per event of a run, for the people who help a site. Writing
// it never changes what the launcher does; a log that cannot be written is simply not
// written. Never hand it the value of P=.
#include <cstdint>
#include <string>
#include <vector>

namespace korvel::platform {

class Log {
public:
    virtual ~Log() = default;
    // Puts the log in `settings_folder` (or the user's temporary folder when that is no
    // folder), first setting aside a log grown to its bound. Lines written before go there
    // too, with the times they were written at.
    virtual void open_in(const std::wstring& settings_folder) = 0;
    // One event in plain words, without a line end.
    virtual void write(const std::wstring& text) = 0;
    // Several at once (an update's thousands of files), in one go where the log can.
    virtual void write(const std::vector<std::wstring>& lines) {
        for (const auto& line : lines) write(line);
    }
    // Milliseconds since the process started.
    virtual std::uint64_t elapsed_ms() = 0;
};

// A log that writes nothing, for steps run without one.
Log& no_log();

}  // namespace korvel::platform
