/*
 * Gives the platform tests scratch folders, raw file access, snapshots of a folder tree and a few
 * path and text helpers. A scratch folder or test file that cannot be made aborts the whole run,
 * since results after that would mean nothing. Reading and waiting report failure to the caller
 * instead, as a missing file may be what a test looks for.
 */
#include "test_support.h"

#include <atomic>
#include <vector>

namespace korvel::test {

namespace {

std::wstring temp_root() {
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    std::wstring root(buffer, n);
    if (!root.empty() && root.back() == L'\\') root.pop_back();
    return root;
}

}  // namespace

TempFolder::TempFolder(const std::wstring& parent) : saved_directory_(current_directory()) {
    // Shared by all TempFolder objects of the process, so several can be alive at once under
    // different numbers.
    static std::atomic<int> counter{0};
    const std::wstring base = (parent.empty() ? temp_root() : parent) +
                              L"\\korvel platform tests " + std::to_wstring(GetCurrentProcessId()) +
                              L" ";
    for (;;) {
        path_ = base + std::to_wstring(++counter);
        if (CreateDirectoryW(path_.c_str(), nullptr)) return;
        // A folder left by an earlier process with the same id only costs a number: if 1 is taken,
        // 2 is tried. Any other error would come back on each try and the loop would never end.
        if (GetLastError() != ERROR_ALREADY_EXISTS) std::abort();
    }
}

TempFolder::~TempFolder() {
    // Windows does not remove a folder that is the current directory of a process, so the test
    // must leave it before the tree is deleted.
    SetCurrentDirectoryW(saved_directory_.c_str());
    remove_tree(path_);
}

void write_bytes(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) std::abort();
    DWORD written = 0;
    const BOOL ok =
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    if (!ok || written != bytes.size()) std::abort();
}

std::optional<std::string> read_bytes(const std::wstring& path) {
    // Sharing for writing lets a file be read while another handle still has it open for writing.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    // At the end of the file ReadFile succeeds with 0 bytes, which ends the loop. An empty file
    // therefore gives an empty string, and only one that cannot be opened gives nullopt.
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}

// Works from the bottom up, because RemoveDirectoryW takes only empty folders.
void remove_tree(const std::wstring& path) {
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring child = path + L"\\" + name;
            // DeleteFileW refuses read-only files, so the flag is cleared first. The folder test
            // below uses the attributes fetched by the search, which this call does not change.
            SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                remove_tree(child);
            else
                DeleteFileW(child.c_str());
        } while (FindNextFileW(find, &data));
        // An open search keeps the folder in use, so it is closed before the folder is removed.
        FindClose(find);
    }
    RemoveDirectoryW(path.c_str());
}

namespace {

// below is the path from root to the folder being listed, empty for root itself. A file b.txt in
// folder a is stored as a\b.txt, after an entry for a.
void add_tree(const std::wstring& root, const std::wstring& below,
              std::map<std::wstring, std::string>& out) {
    WIN32_FIND_DATAW data{};
    const std::wstring folder = below.empty() ? root : root + L"\\" + below;
    const HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring relative = below.empty() ? name : below + L"\\" + name;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            out[relative] = "<dir>";
            add_tree(root, relative, out);
            continue;
        }
        std::string shown = read_bytes(root + L"\\" + relative).value_or("<unreadable>");
        if (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) shown += " [read-only]";
        if (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) shown += " [hidden]";
        out[relative] = shown;
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

}  // namespace

std::map<std::wstring, std::string> tree(const std::wstring& root) {
    std::map<std::wstring, std::string> out;
    add_tree(root, L"", out);
    return out;
}

std::wstring current_directory() {
    // Asked with size 0, the call returns the length with the terminator; the second call returns
    // it without. For C:\Temp that is 8, then 7.
    std::vector<wchar_t> buffer(GetCurrentDirectoryW(0, nullptr) + 1);
    const DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    return std::wstring(buffer.data(), n);
}

std::wstring own_folder() {
    // Room for the longest path Windows allows, so the name is not cut as it could be with
    // MAX_PATH.
    std::vector<wchar_t> buffer(32768);
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    std::wstring path(buffer.data(), n);
    return path.substr(0, path.find_last_of(L'\\'));
}

// Gives up after 600 waits of 50 ms, about 30 seconds.
bool wait_for_file(const std::wstring& path) {
    // Generous: a started process may take a while on a loaded machine.
    for (int i = 0; i < 600; ++i) {
        if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
        Sleep(50);
    }
    return false;
}

std::wstring widen(const std::string& utf8) {
    // MultiByteToWideChar treats a length of 0 as an error, so empty text is answered here.
    if (utf8.empty()) return {};
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    // The first call only measures. As the length is passed explicitly, n counts no terminator:
    // the two bytes of é give n = 1.
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

}  // namespace korvel::test
