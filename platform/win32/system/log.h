#pragma once
// The support log as a file: Korvel.log in the settings folder, appended to a whole line
// at a time, so launchers running at once never mix their lines. They take turns (a named
// mutex of the session) at setting the log aside, opening it and each line.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/win32/unique_any.h"

namespace korvel::win32 {

class Win32Log final : public platform::Log {
public:
    Win32Log();
    void open_in(const std::wstring& settings_folder) override;
    void write(const std::wstring& text) override;
    void write(const std::vector<std::wstring>& lines) override;
    std::uint64_t elapsed_ms() override;

    // Where the lines go; empty before open_in() and when the log could not be opened.
    const std::wstring& path() const { return path_; }

private:
    // A turn at the shared log's mutex for as long as it lives, when had within the bound.
    class Turn {
    public:
        explicit Turn(Win32Log& log);
        ~Turn();
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        bool ours() const { return ours_; }

    private:
        Win32Log& log_;
        bool ours_ = false;
    };

    void append(const std::string& line);

    DWORD process_id_;
    // The time from the process's start to this object, read once from the system's clock;
    // everything after it is measured on the system's tick count, which a change of the
    // time of day does not move.
    std::uint64_t started_ms_ago_ = 0;
    ULONGLONG made_ms_ = 0;
    unique_file file_;
    unique_handle turn_;  // the mutex launchers of one session take turns at
    std::wstring path_;
    bool opened_ = false;
    std::vector<std::string> pending_;  // lines written before open_in()
};

}  // namespace korvel::win32
