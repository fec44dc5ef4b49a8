// The benchmark's definition of startup_mark: each mark keeps the time and the process's
// memory at that point; at exit they go to the file KORVEL_BENCH_MARKS names, one line
// each: name, time (100 ns), working set, peak working set, private bytes.
#include <windows.h>
#include <psapi.h>

#include <array>
#include <cstdio>

#include "bench/bench_support.h"
#include "platform/win32/system/startup_marks.h"

namespace {

struct Mark {
    const char* step;
    std::int64_t at;
    PROCESS_MEMORY_COUNTERS memory;
};

struct Marks {
    std::array<Mark, 32> marks{};
    std::size_t count = 0;
    void add(const char* step) {
        if (count == marks.size()) return;
        Mark& m = marks[count++];
        m.step = step;
        m.at = korvel::bench::now_100ns();
        m.memory.cb = sizeof m.memory;
        (void)GetProcessMemoryInfo(GetCurrentProcess(), &m.memory, sizeof m.memory);
    }
    ~Marks() {
        add("exit");
        wchar_t path[MAX_PATH];
        const DWORD n = GetEnvironmentVariableW(L"KORVEL_BENCH_MARKS", path, MAX_PATH);
        if (n == 0 || n >= MAX_PATH) return;
        FILE* out = _wfopen(path, L"w");
        if (!out) return;
        for (std::size_t i = 0; i < count; ++i) {
            const Mark& m = marks[i];
            std::fprintf(out, "%s\t%lld\t%llu\t%llu\t%llu\n", m.step, static_cast<long long>(m.at),
                         static_cast<unsigned long long>(m.memory.WorkingSetSize),
                         static_cast<unsigned long long>(m.memory.PeakWorkingSetSize),
                         static_cast<unsigned long long>(m.memory.PagefileUsage));
        }
        std::fclose(out);
    }
} recorded;

}  // namespace

namespace korvel::win32 {

void startup_mark(const char* step) { recorded.add(step); }

}  // namespace korvel::win32
