// Start-up, hand-over latency, memory and handles of the real Korvel.exe, measured
// from outside while a stand-in accounting program follows a plan. Prints figures only.
//
//   korvel_handover_bench <Korvel.exe> <Mercat.exe> <minimal_window.exe> [runs]
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "bench/bench_support.h"
#include "platform/win32/unique_any.h"

namespace {

using korvel::bench::Child;
using korvel::bench::end;
using korvel::bench::Memory;
using korvel::bench::ScratchProgramFolder;
using korvel::bench::memory_of;
using korvel::bench::folder_of;
using korvel::bench::handle_count;
using korvel::bench::make_scratch_program_folder;
using korvel::bench::median;
using korvel::bench::ms;
using korvel::bench::now_100ns;
using korvel::bench::start;
using korvel::bench::wait_for_paint;
using korvel::bench::widen;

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

// When a process ended, by the system's clock (0 when it cannot tell).
std::int64_t exit_time(HANDLE process) {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    return static_cast<std::int64_t>((static_cast<ULONGLONG>(exited.dwHighDateTime) << 32) |
                                     exited.dwLowDateTime);
}

void plan(const std::wstring& steps, const std::wstring& record) {
    SetEnvironmentVariableW(L"KORVEL_STANDIN_PLAN", steps.c_str());
    SetEnvironmentVariableW(L"KORVEL_STANDIN_RECORD", record.c_str());
    DeleteFileW(record.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::printf("usage: korvel_handover_bench Korvel.exe Mercat.exe minimal_window.exe [runs]\n");
        return 2;
    }
    const std::wstring korvel = widen(argv[1]), mercat = widen(argv[2]), floor_exe = widen(argv[3]);
    const int runs = argc > 4 ? std::atoi(argv[4]) : 9;

    const ScratchProgramFolder scratch =
        make_scratch_program_folder(L"Korvel bench", korvel, mercat);
    const std::wstring& folder = scratch.folder;
    const std::wstring& launcher = scratch.launcher;
    const std::wstring record = scratch.base + L"\\record.txt";

    // Start-up: to the first paint, and to the accounting program's start.
    std::vector<double> paint, program, floor_paint, floor_working_set, floor_private;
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
        Sleep(300);  // as long as the launcher's road after its paint, roughly
        const Memory floor_memory = memory_of(floor_child.process.get());
        floor_working_set.push_back(floor_memory.peak_working_set);
        floor_private.push_back(floor_memory.private_bytes);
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

    // An accounting program that ends at once without a signal: from its end to the
    // launcher's, both as the system recorded them. The launcher holds the program's
    // process open, so it can still be opened by its id after it has ended.
    std::vector<double> after_end;
    for (int i = 0; i < runs; ++i) {
        plan(L"exit:1", record);
        Child child = start(launcher, L"", folder);
        const std::string pid = [&] {
            for (int k = 0; k < 5000; ++k, Sleep(1))
                if (const auto v = record_value(record, "pid"); !v.empty()) return v;
            return std::string();
        }();
        const korvel::win32::unique_handle stand_in(
            pid.empty() ? nullptr
                        : OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                      static_cast<DWORD>(std::stoul(pid))));
        if (WaitForSingleObject(child.process.get(), 20000) != WAIT_OBJECT_0) {
            TerminateProcess(child.process.get(), 1);
            continue;
        }
        const std::int64_t program_end = stand_in ? exit_time(stand_in.get()) : 0;
        const std::int64_t launcher_end = exit_time(child.process.get());
        if (program_end && launcher_end) after_end.push_back(ms(launcher_end - program_end));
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
    const Memory memory = memory_of(child.process.get());
    end(child, window);

    std::printf("runs per figure: %d (medians)\n", runs);
    std::printf("start to first splash paint:      %8.1f ms\n", median(paint));
    std::printf("start to accounting program start: %8.1f ms\n", median(program));
    std::printf("floor (one-window program) paint:  %8.1f ms\n", median(floor_paint));
    std::printf("first paint / floor:               %8.2f\n",
                median(floor_paint) > 0 ? median(paint) / median(floor_paint) : 0.0);
    std::printf("hand-over latency (mutex to exit): %8.1f ms\n", median(latency));
    std::printf("program ended, no signal -> exit:  %8.1f ms (min %.1f, max %.1f; grace 3000 ms)\n",
                median(after_end),
                after_end.empty() ? 0.0 : *std::min_element(after_end.begin(), after_end.end()),
                after_end.empty() ? 0.0 : *std::max_element(after_end.begin(), after_end.end()));
    std::printf("peak working set:                  %8.1f MiB (floor %.1f MiB, +%.1f MiB)\n",
                memory.peak_working_set, median(floor_working_set),
                memory.peak_working_set - median(floor_working_set));
    std::printf("peak private bytes:                %8.1f MiB (floor %.1f MiB, +%.1f MiB)\n",
                memory.private_bytes, median(floor_private),
                memory.private_bytes - median(floor_private));
    std::printf("handles at ~1 s / ~12 s of waiting:  %lu / %lu\n",
                handles_early, handles_late);
    return 0;
}
