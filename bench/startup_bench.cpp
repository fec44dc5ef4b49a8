// Where the launcher's start-up goes: a copy of the launcher that records named marks on
// its way to the first paint (time, working set, private bytes) is started from outside,
// interleaved with the one-window floor program. Prints medians; asserts nothing.
//
//   korvel_startup_bench <korvel_marked.exe> <Mercat.exe> <floor_marked.exe> [runs]
#include <windows.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"

namespace {

using namespace korvel::bench;

// One line of the marks file, converted: the time from 100-ns units to ms and the sizes from bytes
// to MiB.
struct Mark {
    std::string step;
    double at_ms = 0;  // since the launcher was started
    double working_set = 0, peak_working_set = 0, private_bytes = 0;  // MiB
};

// Reads the marks one program left at path, in the order they were written. A file that cannot be
// opened gives an empty list, which main treats as a run without marks. t0 must be the reading
// taken just before that program was started.
std::vector<Mark> read_marks(const std::wstring& path, std::int64_t t0) {
    std::vector<Mark> marks;
    FILE* file = _wfopen(path.c_str(), L"r");
    if (!file) return marks;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, file)) {
        const std::string line(buffer);
        std::istringstream fields(line);
        Mark m;
        long long at = 0;
        unsigned long long ws = 0, peak = 0, priv = 0;
        // The step's name runs up to the first tab, so it may contain blanks, as "window created"
        // does; the four numbers follow. A line that lacks one of them is skipped.
        if (!std::getline(fields, m.step, '\t') || !(fields >> at >> ws >> peak >> priv)) continue;
        // The recorded time is taken as the same system clock as t0. A mark 250000 units after t0
        // becomes 25.0 ms, and 20971520 bytes become 20.0 MiB.
        m.at_ms = ms(at - t0);
        m.working_set = static_cast<double>(ws) / kMiB;
        m.peak_working_set = static_cast<double>(peak) / kMiB;
        m.private_bytes = static_cast<double>(priv) / kMiB;
        marks.push_back(m);
    }
    std::fclose(file);
    return marks;
}

// Medians, mark by mark, of the runs that passed the same marks as the first.
void print_marks(const char* title, const std::vector<std::vector<Mark>>& all) {
    if (all.empty()) return;
    const std::size_t steps = all.front().size();
    std::printf("%-48s %9s %9s %9s %9s\n", title, "at ms", "step ms", "WS MiB", "priv MiB");
    // Starting from zero makes the first row's step equal to its time since the start, and its
    // change in working set equal to the whole working set.
    double previous_at = 0, previous_ws = 0;
    for (std::size_t s = 0; s < steps; ++s) {
        std::vector<double> at, ws, priv;
        for (const auto& run : all) {
            // Runs are matched by their number of marks, which also keeps run[s] in range. The
            // first run matches itself, so the medians below have at least one value.
            if (run.size() != steps) continue;
            at.push_back(run[s].at_ms);
            ws.push_back(run[s].working_set);
            priv.push_back(run[s].private_bytes);
        }
        const double a = median(at), w = median(ws);
        // The step column is the difference of two medians, not the median of the differences:
        // medians of 12.0 and 15.5 ms give a step of 3.5 ms.
        std::printf("  %-46s %9.1f %9.1f %9.1f %9.1f  (%+.1f MiB)\n", all.front()[s].step.c_str(),
                    a, a - previous_at, w, median(priv), w - previous_ws);
        previous_at = a;
        previous_ws = w;
    }
}

// Uses the last mark of each run, since a process's peak working set never falls. Runs must not be
// empty, because back() needs an element; main keeps only runs that have marks.
double peak_at_exit(const std::vector<std::vector<Mark>>& all) {
    std::vector<double> peaks;
    for (const auto& run : all) peaks.push_back(run.back().peak_working_set);
    return median(peaks);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::printf("usage: korvel_startup_bench korvel_marked.exe Mercat.exe minimal_window.exe [runs]\n");
        return 2;
    }
    const std::wstring korvel = widen(argv[1]), mercat = widen(argv[2]), floor_exe = widen(argv[3]);
    const int runs = argc > 4 ? std::atoi(argv[4]) : 9;

    const ScratchProgramFolder scratch =
        make_scratch_program_folder(L"Korvel startup bench", korvel, mercat);
    const std::wstring& base = scratch.base;
    const std::wstring& folder = scratch.folder;
    const std::wstring& launcher = scratch.launcher;
    const std::wstring marks_file = base + L"\\marks.txt";
    // Set in this process before any start: the children inherit its environment, so the launcher
    // and the floor program get the same marks path and must run one after the other.
    SetEnvironmentVariableW(L"KORVEL_BENCH_MARKS", marks_file.c_str());
    SetEnvironmentVariableW(L"KORVEL_STANDIN_PLAN", L"mutex:300");
    SetEnvironmentVariableW(L"KORVEL_STANDIN_RECORD", (base + L"\\record.txt").c_str());

    std::vector<std::vector<Mark>> ours, floor;
    std::vector<double> paint, floor_paint;
    for (int i = 0; i < runs; ++i) {
        // Without this, a program that wrote no marks would be credited with those of the one
        // before it.
        DeleteFileW(marks_file.c_str());
        const std::int64_t t0 = now_100ns();
        Child child = start(launcher, L"", folder);
        HWND window = nullptr;
        const double p = wait_for_paint(child, t0, window);
        // The marks are read only after the launcher has ended, by itself within 20 s or by force,
        // so it is no longer adding to the file.
        if (WaitForSingleObject(child.process.get(), 20000) != WAIT_OBJECT_0)
            TerminateProcess(child.process.get(), 1);
        std::vector<Mark> marks = read_marks(marks_file, t0);
        // A run counts only with both a paint seen from outside and marks, so paint and ours stay
        // the same length and describe the same runs.
        if (p >= 0 && !marks.empty()) {
            paint.push_back(p);
            ours.push_back(std::move(marks));
        }

        DeleteFileW(marks_file.c_str());
        const std::int64_t f0 = now_100ns();
        Child floor_child = start(floor_exe, L"", folder_of(floor_exe));
        HWND floor_window = nullptr;
        const double f = wait_for_paint(floor_child, f0, floor_window);
        Sleep(300);  // as long as the launcher's road after its paint, roughly
        // The floor program stays open until asked to close, so it is ended here before its marks
        // are read.
        end(floor_child, floor_window);
        // marks may have been moved from above; assigning a new list makes it usable again.
        marks = read_marks(marks_file, f0);
        if (f >= 0 && !marks.empty()) {
            floor_paint.push_back(f);
            floor.push_back(std::move(marks));
        }
    }
    // print_marks and the ratio need at least one run on each side, so there is no report without
    // them.
    if (ours.empty() || floor.empty()) {
        std::printf("no run recorded its marks\n");
        return 1;
    }

    std::printf("runs: %zu and %zu of %d (medians); times since the process was started\n",
                ours.size(), floor.size(), runs);
    print_marks("Korvel.exe", ours);
    print_marks("floor (one-window program)", floor);
    // The ratio is guarded against a zero floor; 90 ms against 30 ms would print 3.00.
    std::printf("first paint seen from outside: %.1f ms; floor %.1f ms; ratio %.2f\n",
                median(paint), median(floor_paint),
                median(floor_paint) > 0 ? median(paint) / median(floor_paint) : 0.0);
    std::printf("peak working set at exit: %.1f MiB; floor %.1f MiB (+%.1f MiB)\n",
                peak_at_exit(ours), peak_at_exit(floor), peak_at_exit(ours) - peak_at_exit(floor));
    return 0;
}
