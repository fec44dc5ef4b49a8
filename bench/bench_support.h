#pragma once
// Small helpers shared by the benchmark programs: clocks, statistics and processes.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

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

}  // namespace korvel::bench
