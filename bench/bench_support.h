#pragma once
// Small helpers shared by the benchmark programs: clocks, statistics, processes and their
// scratch program folder.
#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/unique_any.h"

namespace korvel::bench {

// The system time in 100-ns units: comparable across processes.
inline std::int64_t now_100ns() {
    FILETIME t;
    GetSystemTimePreciseAsFileTime(&t);
    return static_cast<std::int64_t>((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) |
                                     t.dwLowDateTime);
}

inline double ms(std::int64_t units_100ns) { return static_cast<double>(units_100ns) / 1e4; }

inline double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// Handles open in a process. wine does not count them (GetProcessHandleCount gives 0), so
// then every small handle value is tried: duplicating it succeeds only for an open handle.
inline unsigned long handle_count(HANDLE process) {
    DWORD count = 0;
    if (GetProcessHandleCount(process, &count) && count > 0) return count;
    unsigned long open = 0;
    for (ULONG_PTR value = 4; value < 0x4000; value += 4) {
        HANDLE copy = nullptr;
        if (DuplicateHandle(process, reinterpret_cast<HANDLE>(value), GetCurrentProcess(), &copy,
                            0, FALSE, DUPLICATE_SAME_ACCESS)) {
            CloseHandle(copy);
            ++open;
        }
    }
    return open;
}

inline std::wstring widen(const char* s) { return std::wstring(s, s + std::strlen(s)); }

// Puts a file's bytes on disk, as those of a file written at an earlier session are.
inline void put_on_disk(const std::wstring& path) {
    const win32::unique_file file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                              OPEN_EXISTING, 0, nullptr));
    if (file) (void)FlushFileBuffers(file.get());
}

inline std::wstring folder_of(const std::wstring& path) { return path.substr(0, path.find_last_of(L"\\/")); }

// A scratch program folder, %TEMP%\<name>\Program Folder (long names with blanks, as
// sites have), holding copies of the launcher and the stand-in accounting program.
struct ScratchProgramFolder {
    std::wstring base;      // %TEMP%\<name>: the bench's own files go here
    std::wstring folder;    // base\Program Folder
    std::wstring launcher;  // folder\Korvel.exe
};

inline ScratchProgramFolder make_scratch_program_folder(const wchar_t* name,
                                                        const std::wstring& korvel,
                                                        const std::wstring& mercat) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    ScratchProgramFolder scratch;
    scratch.base = std::wstring(temp) + name;
    scratch.folder = scratch.base + L"\\Program Folder";
    scratch.launcher = scratch.folder + L"\\Korvel.exe";
    // A folder left by an earlier run is used again; the copies are made anew.
    CreateDirectoryW(scratch.base.c_str(), nullptr);
    CreateDirectoryW(scratch.folder.c_str(), nullptr);
    CopyFileW(korvel.c_str(), scratch.launcher.c_str(), FALSE);
    CopyFileW(mercat.c_str(), (scratch.folder + L"\\Mercat.exe").c_str(), FALSE);
    return scratch;
}

struct Child {
    win32::unique_handle process;
    DWORD pid = 0;
};

inline Child start(const std::wstring& exe, const std::wstring& args, const std::wstring& folder) {
    std::wstring command = L"\"" + exe + L"\" " + args;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    Child child;
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       folder.c_str(), &startup, &info)) {
        CloseHandle(info.hThread);
        child.process.reset(info.hProcess);
        child.pid = info.dwProcessId;
    }
    return child;
}

inline HWND top_window_of(DWORD pid) {
    struct Search {
        DWORD pid;
        HWND found;
    } search{pid, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) CALLBACK -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t cls[64] = L"";
            GetClassNameW(window, cls, 64);
            if (owner == s->pid && IsWindowVisible(window) && wcscmp(cls, L"#32770") != 0) {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The window shows something other than the black screen behind it.
inline bool painted(HWND window) {
    RECT r;
    if (!GetWindowRect(window, &r)) return false;
    const HDC screen = GetDC(nullptr);
    const COLORREF c = GetPixel(screen, r.left + (r.right - r.left) / 2, r.top + 60);
    ReleaseDC(nullptr, screen);
    return c != CLR_INVALID && c != RGB(0, 0, 0);
}

// Time from `t0` to the first paint of the child's window, in ms (-1 on time-out).
inline double wait_for_paint(const Child& child, std::int64_t t0, HWND& window) {
    for (int i = 0; i < 20000; ++i) {
        window = top_window_of(child.pid);
        if (window && painted(window)) return ms(now_100ns() - t0);
        if (WaitForSingleObject(child.process.get(), 0) == WAIT_OBJECT_0) return -1;
        Sleep(1);
    }
    return -1;
}

// Asks a child to close, as its system menu would; ends it if it does not.
inline void end(Child& child, HWND window) {
    if (window) PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    if (WaitForSingleObject(child.process.get(), 10000) != WAIT_OBJECT_0)
        TerminateProcess(child.process.get(), 1);
}

inline constexpr double kMiB = 1024.0 * 1024.0;

// A process's peak working set and private bytes, in MiB (0 when it cannot be read).
struct Memory {
    double peak_working_set = 0;
    double private_bytes = 0;
};

inline Memory memory_of(HANDLE process) {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(process, &counters, sizeof counters)) return {};
    return {static_cast<double>(counters.PeakWorkingSetSize) / kMiB,
            static_cast<double>(counters.PeakPagefileUsage) / kMiB};
}

}  // namespace korvel::bench
