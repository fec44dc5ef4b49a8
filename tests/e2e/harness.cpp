/*
 * Wraps the Win32 calls the tests need for paths, files, profiles and processes. Failures come
 * back as plain values, such as false, an empty result or "<missing>", or are left for the caller
 * to find with exists(). A program started here belongs to the returned Process, which ends it on
 * destruction, while end_processes_named() reaches programs that no Process holds, such as the
 * launcher's own child. A StandInRecord is a snapshot of the file at one moment, so waiting for a
 * key means reading it again.
 */
#include "harness.h"

#include <shellapi.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <fstream>
#include <iterator>

namespace korvel::e2e {
namespace {

using win32::from_utf8;
using win32::to_utf8;
using win32::unique_handle;

// Stops at three characters so that a root such as "C:\" keeps its slash: "C:" alone means the
// current directory of that drive. "C:\Temp\" becomes "C:\Temp".
std::wstring without_trailing_slash(std::wstring path) {
    while (path.size() > 3 && path.back() == L'\\') path.pop_back();
    return path;
}

}  // namespace

// Expects an absolute path in UTF-8: "/build/a.exe" becomes "Z:\build\a.exe".
std::wstring windows_path(const std::string& linux_path) {
    std::wstring path = L"Z:" + from_utf8(linux_path);
    for (auto& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

std::wstring launcher_under_test() {
    wchar_t named[MAX_PATH * 4];
    const DWORD n = GetEnvironmentVariableW(L"KORVEL_E2E_LAUNCHER", named, MAX_PATH * 4);
    // The call gives 0 for an unset or empty variable and the needed size, at least that of the
    // buffer, for one that is too long; both fall back to the build's own launcher.
    if (n > 0 && n < MAX_PATH * 4) return windows_path(to_utf8(std::wstring(named, n)));
    return windows_path(KORVEL_E2E_LAUNCHER);
}

std::wstring temp_folder() {
    wchar_t path[MAX_PATH];
    const DWORD n = GetTempPathW(MAX_PATH, path);
    return without_trailing_slash(std::wstring(path, n));
}

std::wstring settings_folder() {
    wchar_t path[MAX_PATH];
    // The create flag matters in a fresh prefix, where the application data folder may not exist
    // yet.
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr,
                                SHGFP_TYPE_CURRENT, path)))
        return L"\\Ostrel";
    return std::wstring(path) + L"\\Ostrel";
}

std::wstring setup_file() { return settings_folder() + L"\\KLSetup.ini"; }

std::wstring windows_folder() {
    wchar_t path[MAX_PATH];
    const UINT n = GetWindowsDirectoryW(path, MAX_PATH);
    return std::wstring(path, n);
}

std::wstring short_path(const std::wstring& path) {
    wchar_t buffer[MAX_PATH];
    const DWORD n = GetShortPathNameW(path.c_str(), buffer, MAX_PATH);
    // Only an existing path has a short form; when the call fails, the path comes back as it was
    // given.
    return n > 0 && n < MAX_PATH ? std::wstring(buffer, n) : path;
}

bool exists(const std::wstring& path) {
    // True for folders as well as files.
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Makes missing parent folders too, and needs a full path. An existing folder counts as an error
// for the system, which is ignored here.
void create_folders(const std::wstring& path) {
    (void)SHCreateDirectoryExW(nullptr, path.c_str(), nullptr);  // checked by its users
}

void remove_tree(const std::wstring& path) {
    if (!exists(path)) return;
    // SHFileOperation wants a list ending in two zeros.
    std::wstring from = path + L'\0';
    // The string's own terminator is the second zero. The structure only points into `from`, which
    // must therefore live until the call returns.
    SHFILEOPSTRUCTW op{};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    // A confirmation or error box would leave an unattended test hanging.
    op.fFlags = FOF_NO_UI;
    (void)SHFileOperationW(&op);  // a test that needs it gone checks exists() itself
}

bool copy_file(const std::wstring& from, const std::wstring& to) {
    // FALSE lets the copy replace an existing file.
    return CopyFileW(from.c_str(), to.c_str(), FALSE) != FALSE;
}

void write_file(const std::wstring& path, const std::string& content) {
    // Binary mode writes the bytes as given; text mode would turn the "\r\n" of an INI file into
    // "\r\r\n".
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out << content;
}

std::string read_all(const std::wstring& path) {
    // Sharing all three kinds of access lets this open a file that another program is writing, and
    // keeps that program free to write or delete it meanwhile.
    const win32::unique_file file(CreateFileW(path.c_str(), GENERIC_READ,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                              nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) return "<missing>";
    std::string out;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
        out.append(buffer, got);
    return out;
}

namespace {

// `below` is the folder's path relative to `root`, empty at the top; each call adds one folder's
// entries and recurses into its subfolders.
void add_tree(const std::wstring& root, const std::wstring& below,
              std::map<std::wstring, std::string>& out) {
    WIN32_FIND_DATAW data{};
    const win32::unique_hfind find(
        FindFirstFileW(((below.empty() ? root : root + L"\\" + below) + L"\\*").c_str(), &data));
    // A root that is missing or cannot be listed adds nothing, so tree() then gives an empty map.
    if (!find) return;
    do {
        const std::wstring name = data.cFileName;
        // Following these two would recurse without end.
        if (name == L"." || name == L"..") continue;
        const std::wstring relative = below.empty() ? name : below + L"\\" + name;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // Folders get an entry of their own, so that an empty one shows up too. A file b.txt
            // in folder a gives "a" -> "<dir>" and "a\b.txt" -> its bytes.
            out[relative] = "<dir>";
            add_tree(root, relative, out);
        } else {
            out[relative] = read_all(root + L"\\" + relative);
        }
    } while (FindNextFileW(find.get(), &data));
}

}  // namespace

std::map<std::wstring, std::string> tree(const std::wstring& root) {
    std::map<std::wstring, std::string> out;
    add_tree(root, L"", out);
    return out;
}

// A key that is present but empty gives "", not `missing`. Values are cut at 1023 characters.
// Without a full path the system would look in the Windows folder.
std::wstring read_profile(const std::wstring& file, const wchar_t* section, const wchar_t* key,
                          const wchar_t* missing) {
    wchar_t value[1024];
    const DWORD n =
        GetPrivateProfileStringW(section, key, missing, value, ARRAYSIZE(value), file.c_str());
    return std::wstring(value, n);
}

StandInRecord StandInRecord::read(const std::wstring& path) {
    StandInRecord record;
    // A file that cannot be opened reads as empty text and gives a record without lines.
    std::ifstream in(path.c_str(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) break;  // a line still being written
        const std::string line = text.substr(start, end - start);
        // Only the first "=" separates, so a value may hold more of them: "argv1=/a=b" gives the
        // key "argv1" and the value "/a=b". Lines without one are skipped.
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos)
            record.lines_.emplace_back(line.substr(0, equals), from_utf8(line.substr(equals + 1)));
        start = end + 1;
    }
    return record;
}

bool StandInRecord::has(const std::string& key) const {
    for (const auto& line : lines_)
        if (line.first == key) return true;
    return false;
}

// An empty result can also be a recorded empty value; has() tells the two apart.
std::wstring StandInRecord::value(const std::string& key) const {
    for (const auto& line : lines_)
        if (line.first == key) return line.second;
    return {};
}

std::vector<std::wstring> StandInRecord::arguments() const {
    std::vector<std::wstring> arguments;
    // argc counts the program name, so 3 means argv1 and argv2. Without a record it is 0 and the
    // list stays empty.
    const int argc = _wtoi(value("argc").c_str());
    for (int i = 1; i < argc; ++i) arguments.push_back(value("argv" + std::to_string(i)));
    return arguments;
}

bool Process::running() const {
    // Asks the handle rather than the exit code, because a program may itself exit with the value
    // of STILL_ACTIVE.
    return handle_ && WaitForSingleObject(handle_.get(), 0) == WAIT_TIMEOUT;
}

bool Process::wait_for_exit(std::chrono::milliseconds timeout) const {
    // An empty Process gives false at once, the same answer as a timeout.
    return handle_ &&
           WaitForSingleObject(handle_.get(), static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
}

DWORD Process::exit_code() const {
    // An empty Process reports STILL_ACTIVE as well.
    DWORD code = STILL_ACTIVE;
    if (handle_) GetExitCodeProcess(handle_.get(), &code);
    return code;
}

void Process::end() {
    // Also covers an empty or moved-from Process, for which the destructor calls this too.
    if (!running()) return;
    TerminateProcess(handle_.get(), 99);
    // TerminateProcess only starts the ending; the program's files can be deleted once it is
    // really gone.
    WaitForSingleObject(handle_.get(), 5000);
}

Process start_program(const std::wstring& exe, const std::wstring& switches,
                      const std::wstring& folder, DWORD* error) {
    // The program folder has blanks in its name; without quotes the child would split its own path
    // into several arguments.
    std::wstring command_line = L"\"" + exe + L"\"";
    if (!switches.empty()) command_line += L" " + switches;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // CreateProcessW may write into the command line, so it gets the string's own buffer. The null
    // environment is what passes on the variables set by the fixture.
    if (!CreateProcessW(exe.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.c_str(), &startup, &info)) {
        // Read at once, before another system call can replace it. On success `error` is left
        // alone.
        if (error) *error = GetLastError();
        return {};
    }
    // Closing the thread's handle does not stop the thread; the process handle is kept for waiting
    // and ending.
    CloseHandle(info.hThread);
    return Process(unique_handle(info.hProcess), info.dwProcessId);
}

void end_processes_named(const std::vector<std::wstring>& names) {
    // A failed snapshot is INVALID_HANDLE_VALUE, as with CreateFileW, and not null; hence
    // unique_file.
    win32::unique_file snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the size is set.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
        for (const auto& name : names) {
            // Compares the whole file name without regard to case; the entry holds no folder.
            if (CompareStringOrdinal(entry.szExeFile, -1, name.c_str(), -1, TRUE) != CSTR_EQUAL)
                continue;
            // SYNCHRONIZE is needed for the wait below. The snapshot may list a process that has
            // ended since, which then cannot be opened and is passed over.
            unique_handle process(
                OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID));
            if (!process) continue;
            TerminateProcess(process.get(), 99);
            WaitForSingleObject(process.get(), 5000);
        }
    }
}

}  // namespace korvel::e2e
