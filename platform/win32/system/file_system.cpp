/*
 * Carries out path, folder and whole-file operations through the wide Win32 calls and turns each
 * outcome into a bool, an optional or a three-way answer. Most methods that fail pass the system's
 * error to failed(), which keeps it per thread in last_error_; success does not clear it, so it
 * means something only right after a failure, on the same thread. Reading goes through
 * open_for_reading and read_up_to in fixed chunks, and create_directories relies on root_length to
 * know where the creatable part of a path begins.
 */
#include "platform/win32/system/file_system.h"

#include <algorithm>
#include <cstring>
#include <cwctype>

#include "platform/text.h"
#include "platform/win32/grow_buffer.h"
#include "platform/win32/scope_exit.h"
#include "platform/win32/unique_any.h"

namespace korvel::win32 {

thread_local std::uint32_t Win32FileSystem::last_error_ = 0;

namespace {

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool starts_with(const std::wstring& s, const wchar_t* prefix) {
    const std::size_t n = std::wcslen(prefix);
    if (s.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::towupper(s[i]) != std::towupper(prefix[i])) return false;
    return true;
}

// The index just past `count` more components of `path` from `pos` (and their separators).
std::size_t skip_components(const std::wstring& path, std::size_t pos, int count) {
    // A path with fewer components than asked for counts as skipped whole. From 2 with count 2,
    // "\\server\share\x" gives 9 and then 15, the index of "x"; "\\server\share" gives its full
    // length, 14.
    for (int i = 0; i < count; ++i) {
        const auto sep = path.find_first_of(L"\\/", pos);
        if (sep == std::wstring::npos) return path.size();
        pos = sep + 1;
    }
    return pos;
}

// Recognises a drive by the colon alone and counts one separator after it: "C:\x" gives 3, "C:x"
// gives 2, and "\\?\C:\x" from 4 gives 7. npos rather than 0 means there is no drive here.
std::size_t drive_root_length(const std::wstring& path, std::size_t pos) {
    if (path.size() >= pos + 2 && path[pos + 1] == L':')
        return pos + 2 + (path.size() > pos + 2 && is_separator(path[pos + 2]) ? 1 : 0);
    return std::wstring::npos;
}

// Shares reading, writing and deleting, so a file that another process has open for writing can
// still be read if that process shares reading. The contents may therefore change while they are
// being read.
unique_file open_for_reading(const std::wstring& path) {
    return unique_file(CreateFileW(path.c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

// Reads until `size` bytes are in or the file ends; nullopt when a read fails.
std::optional<std::size_t> read_up_to(HANDLE file, char* buffer, std::size_t size) {
    // ReadFile may deliver less than was asked for before the end, so the loop goes on until a
    // read brings nothing. A count below `size` then means the end of the file, which
    // same_contents and read_file rely on to stop. The cast to DWORD holds because callers ask for
    // one chunk at a time.
    std::size_t done = 0;
    while (done < size) {
        DWORD got = 0;
        if (!ReadFile(file, buffer + done, static_cast<DWORD>(size - done), &got, nullptr))
            return std::nullopt;
        if (got == 0) break;
        done += got;
    }
    return done;
}

constexpr std::size_t chunk_size = 64 * 1024;

}  // namespace

std::size_t root_length(const std::wstring& path) {
    // Must come before the plain "\\?\" test, which would end the root after "UNC\" at 8 and leave
    // the server and share to be created as folders. For "\\?\UNC\server\share\x" the root is 21
    // long.
    if (starts_with(path, L"\\\\?\\UNC\\")) return skip_components(path, 8, 2);
    if (starts_with(path, L"\\\\?\\") || starts_with(path, L"\\\\.\\")) {
        const auto drive = drive_root_length(path, 4);
        return drive != std::wstring::npos ? drive : skip_components(path, 4, 1);
    }
    if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1]))
        return skip_components(path, 2, 2);
    const auto drive = drive_root_length(path, 0);
    if (drive != std::wstring::npos) return drive;
    if (!path.empty() && is_separator(path[0])) return 1;
    return 0;
}

bool Win32FileSystem::exists(const std::wstring& path) {
    const DWORD a = GetFileAttributesW(path.c_str());
    // A file marked offline counts as missing here, while attributes() still reports it. No error
    // is recorded in either case.
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_OFFLINE);
}

std::optional<std::uint32_t> Win32FileSystem::attributes(const std::wstring& path) {
    const DWORD a = GetFileAttributesW(path.c_str());
    // The default argument of failed() reads GetLastError() at this call, before anything else can
    // change it; the comma then yields the empty result.
    if (a == INVALID_FILE_ATTRIBUTES) return failed(), std::nullopt;
    return a;
}

platform::LookUp Win32FileSystem::look_up(const std::wstring& path) {
    // An open reaches the file system (a server), where a query by name may be answered
    // from a client's caches. Asking for the attributes only is never refused by sharing;
    // a folder opens with backup semantics, a link as itself.
    const unique_file entry(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                        nullptr));
    platform::LookUp answer;
    FILE_BASIC_INFO info{};
    if (entry && GetFileInformationByHandleEx(entry.get(), FileBasicInfo, &info, sizeof info)) {
        answer.answer = platform::LookUp::Answer::there;
        answer.attributes = info.FileAttributes;
        return answer;
    }
    // Holds the error of whichever call failed, the open or the query. `entry` closes only on
    // return, so closing it cannot disturb the code read here.
    answer.error = GetLastError();
    failed(answer.error);
    // Only errors that platform::not_there accepts mean absence; the others stay no_answer, so
    // that an unreachable place is not taken for a missing file.
    answer.answer = platform::not_there(answer.error) ? platform::LookUp::Answer::not_there
                                                      : platform::LookUp::Answer::no_answer;
    return answer;
}

// Asks by trying to create the file: CREATE_NEW succeeds only where the name is free, so success
// means not_there. The hidden file made for the test is deleted when `made` closes on return, so
// the folder is briefly written to and an existing file is never touched.
platform::LookUp Win32FileSystem::look_up_by_making(const std::wstring& path) {
    const unique_file made(CreateFileW(path.c_str(), DELETE, 0, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    platform::LookUp answer;
    if (made) {
        answer.answer = platform::LookUp::Answer::not_there;
        return answer;
    }
    answer.error = GetLastError();
    failed(answer.error);
    answer.answer = answer.error == ERROR_FILE_EXISTS || answer.error == ERROR_ALREADY_EXISTS
                        ? platform::LookUp::Answer::there
                    : platform::not_there(answer.error) ? platform::LookUp::Answer::not_there
                                                        : platform::LookUp::Answer::no_answer;
    return answer;
}

bool Win32FileSystem::set_attributes(const std::wstring& path, std::uint32_t attributes) {
    return SetFileAttributesW(path.c_str(), attributes) != FALSE || failed();
}

std::optional<std::uint64_t> Win32FileSystem::file_size(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return failed(), std::nullopt;
    // A folder has no size; this gives nullopt without recording an error.
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return std::nullopt;
    // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    // High 1 and low 5 give 4294967301.
    return (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

std::optional<std::vector<platform::DirEntry>> Win32FileSystem::list(const std::wstring& folder) {
    std::wstring pattern = folder;
    // No separator is added after a colon: "C:*" lists the current folder of drive C, while "C:\*"
    // would list its root. An empty `folder` becomes "*", the current directory.
    if (!pattern.empty() && !is_separator(pattern.back()) && pattern.back() != L':')
        pattern += L'\\';
    pattern += L'*';

    std::vector<platform::DirEntry> entries;
    WIN32_FIND_DATAW data{};
    // The standard level, not the basic one: the basic level leaves out the 8.3 names.
    unique_hfind find(FindFirstFileExW(pattern.c_str(), FindExInfoStandard, &data,
                                       FindExSearchNameMatch, nullptr, 0));
    if (!find) {
        // A missing folder (or a root without entries) lists as empty; anything else is no
        // answer.
        const DWORD error = GetLastError();
        if (platform::not_there(error)) return entries;
        return failed(error), std::nullopt;
    }
    do {
        const std::wstring name = data.cFileName;
        // In a do-while loop, continue still runs the condition, so the search moves on to the
        // next entry.
        if (name == L"." || name == L"..") continue;
        platform::DirEntry entry;
        entry.name = name;
        // An entry without a separate 8.3 name gets its ordinary name, so short_name is never
        // empty.
        entry.short_name = data.cAlternateFileName[0] ? data.cAlternateFileName : name;
        entry.attributes = data.dwFileAttributes;
        entry.size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
        entries.push_back(std::move(entry));
    } while (FindNextFileW(find.get(), &data));
    // A listing cut short by an error (a network error mid-way) is no answer.
    if (const DWORD error = GetLastError(); error != ERROR_NO_MORE_FILES)
        return failed(error), std::nullopt;
    return entries;
}

bool Win32FileSystem::copy(const std::wstring& from, const std::wstring& to) {
    // FALSE lets the copy replace an existing file at `to`.
    return CopyFileW(from.c_str(), to.c_str(), FALSE) != FALSE || failed();
}

bool Win32FileSystem::remove(const std::wstring& path) {
    if (DeleteFileW(path.c_str())) return true;
    // Deleting outright includes a read-only file: clear the flag and try once more,
    // putting it back when the file still cannot go.
    const DWORD error = GetLastError();
    // The delete's error is saved before this call, which may overwrite it. Folders are left out
    // below because DeleteFileW refuses them with access denied too, and clearing their flag would
    // not help.
    const DWORD a = GetFileAttributesW(path.c_str());
    if (error != ERROR_ACCESS_DENIED || a == INVALID_FILE_ATTRIBUTES ||
        !(a & FILE_ATTRIBUTE_READONLY) || (a & FILE_ATTRIBUTE_DIRECTORY))
        return failed(error);
    if (!SetFileAttributesW(path.c_str(), a & ~DWORD{FILE_ATTRIBUTE_READONLY})) return failed();
    // Put back only when the delete fails (best effort: it has failed anyway), after
    // failed() has taken the delete's error.
    scope_exit put_back([&] { (void)SetFileAttributesW(path.c_str(), a); });
    if (!DeleteFileW(path.c_str())) return failed();
    put_back.release();
    return true;
}

bool Win32FileSystem::rename_no_replace(const std::wstring& from, const std::wstring& to) {
    // Without flags the move fails when `to` exists, and a file is not copied across to another
    // volume.
    return MoveFileExW(from.c_str(), to.c_str(), 0) != FALSE || failed();
}

bool Win32FileSystem::same_contents(const std::wstring& a, const std::wstring& b) {
    const unique_file fa = open_for_reading(a);
    const unique_file fb = open_for_reading(b);
    if (!fa || !fb) return failed();
    LARGE_INTEGER size_a{}, size_b{};
    if (!GetFileSizeEx(fa.get(), &size_a) || !GetFileSizeEx(fb.get(), &size_b)) return failed();
    if (size_a.QuadPart != size_b.QuadPart) return failed(0);  // no system error: they differ

    std::vector<char> buffer_a(chunk_size), buffer_b(chunk_size);
    for (;;) {
        const auto na = read_up_to(fa.get(), buffer_a.data(), chunk_size);
        const auto nb = read_up_to(fb.get(), buffer_b.data(), chunk_size);
        if (!na || !nb) return failed();
        // The counts are compared first, so memcmp looks only at bytes that both reads delivered.
        // They can differ despite equal sizes, since others may write to the files meanwhile.
        if (*na != *nb || std::memcmp(buffer_a.data(), buffer_b.data(), *na) != 0) return failed(0);
        if (*na < chunk_size) return true;
    }
}

std::optional<std::string> Win32FileSystem::read_file(const std::wstring& path) {
    const unique_file file = open_for_reading(path);
    if (!file) return failed(), std::nullopt;
    std::string contents;
    std::vector<char> buffer(chunk_size);
    for (;;) {
        const auto n = read_up_to(file.get(), buffer.data(), chunk_size);
        if (!n) return failed(), std::nullopt;
        contents.append(buffer.data(), *n);
        // A full chunk may have more behind it. A file of exactly 65536 bytes takes a second pass
        // that reads 0 and ends; one of 100000 ends on the second pass with 34464.
        if (*n < chunk_size) return contents;
    }
}

// CREATE_ALWAYS empties an existing file at once, so a failure further on leaves only what was
// written until then. Others may read the file meanwhile but not write it.
bool Win32FileSystem::write_file(const std::wstring& path, const std::string& contents) {
    unique_file file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return failed();
    std::size_t done = 0;
    while (done < contents.size()) {
        // Each write is held to 1 GiB so that the length fits a DWORD; 3 GiB go out in three parts
        // if each is written whole.
        const DWORD part =
            static_cast<DWORD>(std::min<std::size_t>(contents.size() - done, 1u << 30));
        DWORD written = 0;
        // A write that succeeds with 0 bytes counts as a failure, or the loop would never end.
        if (!WriteFile(file.get(), contents.data() + done, part, &written, nullptr) || written == 0)
            return failed();
        done += written;
    }
    if (!FlushFileBuffers(file.get())) return failed();
    // Closed by hand because the destructor could not report a failed close; release() keeps the
    // handle from being closed twice.
    return CloseHandle(file.release()) != FALSE || failed();
}

bool Win32FileSystem::create_directory(const std::wstring& path) {
    return CreateDirectoryW(path.c_str(), nullptr) != FALSE || failed();
}

bool Win32FileSystem::remove_directory(const std::wstring& path) {
    return RemoveDirectoryW(path.c_str()) != FALSE || failed();
}

void Win32FileSystem::create_directories(const std::wstring& path) {
    const std::wstring full = trim_trailing(path);
    const std::size_t root = root_length(full);
    // Each level is tried in turn; one that exists already (or cannot be made) is passed
    // over, and the next level tells whether the path could be made after all.
    for (std::size_t i = root + 1; i < full.size(); ++i)
        if (is_separator(full[i]) && !is_separator(full[i - 1]))
            (void)CreateDirectoryW(full.substr(0, i).c_str(), nullptr);
    if (full.size() > root) (void)CreateDirectoryW(full.c_str(), nullptr);
}

std::wstring current_directory() {
    // The lambda swaps the arguments, as this call takes the size before the buffer, unlike the
    // two path-name calls below.
    return grow_buffer(
               [](wchar_t* buffer, DWORD size) { return GetCurrentDirectoryW(size, buffer); })
        .value_or(std::wstring());
}

// The namespace must be named: a plain current_directory() would find this method and call itself
// without end.
std::wstring Win32FileSystem::current_directory() { return win32::current_directory(); }

bool Win32FileSystem::set_current_directory(const std::wstring& path) {
    return SetCurrentDirectoryW(path.c_str()) != FALSE || failed();
}

// The system gives a short name only for a path that exists, so a missing file comes back as it
// was passed in, with no error recorded.
std::wstring short_path_name(const std::wstring& path) {
    return grow_buffer([&](wchar_t* buffer, DWORD size) {
               return GetShortPathNameW(path.c_str(), buffer, size);
           })
        .value_or(path);
}

std::wstring long_path_name(const std::wstring& path) {
    return grow_buffer([&](wchar_t* buffer, DWORD size) {
               return GetLongPathNameW(path.c_str(), buffer, size);
           })
        .value_or(path);
}

std::wstring Win32FileSystem::short_path(const std::wstring& path) { return short_path_name(path); }

std::wstring Win32FileSystem::long_path(const std::wstring& path) { return long_path_name(path); }

}  // namespace korvel::win32
