// Start-up, hand-over latency, memory and handles of the real Korvel.exe, measured
// from outside while a stand-in accounting program follows a plan. Prints figures only.
//
//   korvel_handover_bench <Korvel.exe> <Mercat.exe> <minimal_window.exe> [runs]
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <string>

#include "bench/bench_support.h"
#include "platform/win32/unique_any.h"

namespace {

using korvel::bench::handle_count;
using korvel::bench::median;
using korvel::bench::ms;
using korvel::bench::now_100ns;
using korvel::win32::unique_handle;

std::wstring widen(const char* s) { return std::wstring(s, s + strlen(s)); }

std::wstring folder_of(const std::wstring& path) { return path.substr(0, path.find_last_of(L"\\/")); }

struct Child {
    unique_handle process;
    DWORD pid = 0;
};

Child start(const std::wstring& exe, const std::wstring& args, const std::wstring& folder) {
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

HWND top_window_of(DWORD pid) {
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
bool painted(HWND window) {
    RECT r;
    if (!GetWindowRect(window, &r)) return false;
    const HDC screen = GetDC(nullptr);
    const COLORREF c = GetPixel(screen, r.left + (r.right - r.left) / 2, r.top + 60);
    ReleaseDC(nullptr, screen);
    return c != CLR_INVALID && c != RGB(0, 0, 0);
}

// Time from `t0` to the first paint of the child's window, in ms (-1 on time-out).
double wait_for_paint(const Child& child, std::int64_t t0, HWND& window) {
    for (int i = 0; i < 20000; ++i) {
        window = top_window_of(child.pid);
        if (window && painted(window)) return ms(now_100ns() - t0);
        if (WaitForSingleObject(child.process.get(), 0) == WAIT_OBJECT_0) return -1;
        Sleep(1);
    }
    return -1;
}

std::string record_value(const std::wstring& record, const std::string& key) {
    FILE* in = _wfopen(record.c_str(), L"rb");
    if (!in) return {};
    char buffer[4096];
    std::string found;
    while (std::fgets(buffer, sizeof buffer, in)) {
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (line.rfind(key + "=", 0) == 0) {
            found = line.substr(key.size() + 1);
            break;
        }
    }
    std::fclose(in);
    return found;
}

std::int64_t record_time(const std::wstring& record, const std::string& key) {
    for (int i = 0; i < 5000; ++i) {
        const std::string v = record_value(record, key);
        if (!v.empty()) return std::stoll(v);
        Sleep(1);
    }
    return 0;
}

void plan(const std::wstring& steps, const std::wstring& record) {
    SetEnvironmentVariableW(L"KORVEL_STANDIN_PLAN", steps.c_str());
    SetEnvironmentVariableW(L"KORVEL_STANDIN_RECORD", record.c_str());
    DeleteFileW(record.c_str());
}

void end(Child& child, HWND window) {
    if (window) PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    if (WaitForSingleObject(child.process.get(), 10000) != WAIT_OBJECT_0)
        TerminateProcess(child.process.get(), 1);
}


}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::printf("usage: korvel_handover_bench Korvel.exe Mercat.exe minimal_window.exe [runs]\n");
        return 2;
    }
    const std::wstring korvel = widen(argv[1]), mercat = widen(argv[2]), floor_exe = widen(argv[3]);
    const int runs = argc > 4 ? std::atoi(argv[4]) : 9;

    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"Korvel bench\\Program Folder";
    CreateDirectoryW((std::wstring(temp) + L"Korvel bench").c_str(), nullptr);
    CreateDirectoryW(folder.c_str(), nullptr);
    CopyFileW(korvel.c_str(), (folder + L"\\Korvel.exe").c_str(), FALSE);
    CopyFileW(mercat.c_str(), (folder + L"\\Mercat.exe").c_str(), FALSE);
    const std::wstring launcher = folder + L"\\Korvel.exe";
    const std::wstring record = std::wstring(temp) + L"Korvel bench\\record.txt";

    // Start-up: to the first paint, and to the accounting program's start.
    std::vector<double> paint, program, floor_paint;
    for (int i = 0; i < runs; ++i) {
        plan(L"mutex:300", record);
        const std::int64_t t0 = now_100ns();
        Child child = start(launcher, L"", folder);
        HWND window = nullptr;
        const double p = wait_for_paint(child, t0, window);
        const std::int64_t started = record_time(record, "started_at");
        WaitForSingleObject(child.process.get(), 10000);
        if (p >= 0) paint.push_back(p);
        if (started) program.push_back(ms(started - t0));

        const std::int64_t f0 = now_100ns();
        Child floor_child = start(floor_exe, L"", folder_of(floor_exe));
        HWND floor_window = nullptr;
        const double f = wait_for_paint(floor_child, f0, floor_window);
        if (f >= 0) floor_paint.push_back(f);
        end(floor_child, floor_window);
    }

    // Hand-over latency: the stand-in creates the mutex; how soon does the launcher exit?
    std::vector<double> latency;
    for (int i = 0; i < runs; ++i) {
        plan(L"sleep:1000,mutex:1500", record);
        Child child = start(launcher, L"", folder);
        if (WaitForSingleObject(child.process.get(), 20000) != WAIT_OBJECT_0) {
            TerminateProcess(child.process.get(), 1);
            continue;
        }
        const std::int64_t exited = now_100ns();
        const std::int64_t created = record_time(record, "mutex_at");
        if (created) latency.push_back(ms(exited - created));
        Sleep(1600);  // let the stand-in release the mutex before the next run
    }

    // A wait with no signal: memory and handles (wine reports no CPU times of another
    // process; scripts/bench.sh measures those on the Linux side).
    plan(L"sleep:14000", record);
    Child child = start(launcher, L"", folder);
    HWND window = nullptr;
    wait_for_paint(child, now_100ns(), window);
    Sleep(1000);
    const unsigned long handles_early = handle_count(child.process.get());
    Sleep(1000);
    Sleep(10000);
    const unsigned long handles_late = handle_count(child.process.get());
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(child.process.get(), &memory, sizeof memory);
    end(child, window);

    std::printf("runs per figure: %d (medians)\n", runs);
    std::printf("start to first splash paint:      %8.1f ms\n", median(paint));
    std::printf("start to accounting program start: %8.1f ms\n", median(program));
    std::printf("floor (one-window program) paint:  %8.1f ms\n", median(floor_paint));
    std::printf("first paint / floor:               %8.2f\n",
                median(floor_paint) > 0 ? median(paint) / median(floor_paint) : 0.0);
    std::printf("hand-over latency (mutex to exit): %8.1f ms\n", median(latency));
    std::printf("peak working set:                  %8.1f MiB\n",
                static_cast<double>(memory.PeakWorkingSetSize) / (1024.0 * 1024.0));
    std::printf("peak private bytes:                %8.1f MiB\n",
                static_cast<double>(memory.PeakPagefileUsage) / (1024.0 * 1024.0));
    std::printf("handles at ~1 s / ~12 s of waiting:  %lu / %lu\n",
                handles_early, handles_late);
    return 0;
}
