#pragma once
// The end-to-end tests' hands on the system: the built programs, scratch folders and
// files, the launcher's process and the stand-in accounting program's record.
#include <windows.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "platform/win32/text_conversion.h"
#include "platform/win32/unique_any.h"

namespace korvel::e2e {

// A path of the build machine as wine sees it: the Linux root is drive Z:.
std::wstring windows_path(const std::string& linux_path);

// The Korvel.exe the tests start: the build's own, or the one KORVEL_E2E_LAUNCHER names
// (a Linux path), so that the release check can run these tests on the exe it releases.
std::wstring launcher_under_test();

// Folders and files of the test prefix.
std::wstring temp_folder();      // no trailing "\"
std::wstring settings_folder();  // <application data>\Ostrel
std::wstring setup_file();       // its KLSetup.ini
std::wstring windows_folder();
std::wstring short_path(const std::wstring& path);
bool exists(const std::wstring& path);
void create_folders(const std::wstring& path);
void remove_tree(const std::wstring& path);
bool copy_file(const std::wstring& from, const std::wstring& to);
void write_file(const std::wstring& path, const std::string& content);
// A file's bytes, read while others may write or delete it; "<missing>" when it cannot
// be opened.
std::string read_all(const std::wstring& path);
// Every entry below `root`: relative name -> the file's bytes, or "<dir>" for a folder.
std::map<std::wstring, std::string> tree(const std::wstring& root);

// A profile value, or `missing` when the file, section or key is not there.
std::wstring read_profile(const std::wstring& file, const wchar_t* section, const wchar_t* key,
                          const wchar_t* missing = L"<missing>");

// What the stand-in wrote about its start and its plan ("key=value" lines, in order).
class StandInRecord {
public:
    static StandInRecord read(const std::wstring& path);
    bool has(const std::string& key) const;
    std::wstring value(const std::string& key) const;  // the first one; empty when none
    // Its arguments after the program name, as CommandLineToArgvW splits them.
    std::vector<std::wstring> arguments() const;
    const std::vector<std::pair<std::string, std::wstring>>& lines() const { return lines_; }

private:
    std::vector<std::pair<std::string, std::wstring>> lines_;
};

// A started program; ended with TerminateProcess when it is still running at the end.
class Process {
public:
    Process() = default;
    Process(win32::unique_handle handle, DWORD pid) : handle_(std::move(handle)), pid_(pid) {}
    Process(Process&&) = default;
    Process& operator=(Process&&) = default;
    ~Process() { end(); }

    explicit operator bool() const { return static_cast<bool>(handle_); }
    HANDLE handle() const { return handle_.get(); }
    DWORD pid() const { return pid_; }
    bool running() const;
    bool wait_for_exit(std::chrono::milliseconds timeout) const;
    DWORD exit_code() const;  // STILL_ACTIVE while it runs
    void end();

private:
    win32::unique_handle handle_;
    DWORD pid_ = 0;
};

// Starts `exe "switches"` in `folder` (its current directory), inheriting this process's
// environment. Empty when the start failed; `error` then holds the system's error.
Process start_program(const std::wstring& exe, const std::wstring& switches,
                      const std::wstring& folder, DWORD* error = nullptr);

// Ends every process of the prefix whose program is one of `names` (Korvel.exe, Mercat.exe
// of an earlier, failed test) and waits for them to go.
void end_processes_named(const std::vector<std::wstring>& names);

}  // namespace korvel::e2e
