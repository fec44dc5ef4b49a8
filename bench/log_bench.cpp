// The support log's cost to a run, in-process on the real file system: opening the log
// with its size check and writing the lines a run writes before the accounting program
// starts; one more line (the wait's end); and setting aside a log that has reached its
// bound. Prints figures only.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "platform/win32/system/log.h"

namespace {

using korvel::bench::median;
using korvel::bench::ms;
using korvel::bench::now_100ns;

// What a run writes up to the start of the accounting program, about as long.
const wchar_t* const kStartLines[] = {
    L"Korvel 20.0.0, 64-bit build, started",
    L"Command line: \"C:\\Program Files\\Ostrel Korvel\\Korvel.exe\" U=anna P=*** /C",
    L"Program folder C:\\Program Files\\Ostrel Korvel",
    L"Settings folder C:\\users\\anna\\AppData\\Roaming\\Ostrel",
    L"No INI file to copy from the Windows folder",
    L"Control folder N:\\Ostrel (ControlPath)",
    L"Control folder can be entered: N:\\Ostrel",
    L"Update: nothing staged to install",
    L"Manifest (XPManifest 1): mercat.exe.manifest already there, kept",
    L"Started C:\\Program Files\\Ostrel Korvel\\Mercat.exe, process 4420",
};

void remove_logs(const std::wstring& folder) {
    DeleteFileW((folder + L"\\Korvel.log").c_str());
    DeleteFileW((folder + L"\\Korvel.old.log").c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 200;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"korvel log bench";
    CreateDirectoryW(folder.c_str(), nullptr);
    remove_logs(folder);

    std::vector<double> start, line, rotation;
    for (int i = 0; i < runs; ++i) {
        korvel::win32::Win32Log log;
        const auto t0 = now_100ns();
        log.write(kStartLines[0]);
        log.write(kStartLines[1]);
        log.write(kStartLines[2]);
        log.open_in(folder);
        for (std::size_t k = 3; k < sizeof kStartLines / sizeof kStartLines[0]; ++k)
            log.write(kStartLines[k]);
        const auto t1 = now_100ns();
        log.write(
            L"Hand-over: the accounting program runs (Running_Korvel), 2108 ms after the "
            L"start, 171 timer events");
        const auto t2 = now_100ns();
        start.push_back(ms(t1 - t0));
        line.push_back(ms(t2 - t1));
    }
    // A log at its bound: 1.5 MiB, set aside at the next start.
    const std::string big(1536 * 1024, 'x');
    for (int i = 0; i < std::min(runs, 50); ++i) {
        HANDLE f = CreateFileW((folder + L"\\Korvel.log").c_str(), GENERIC_WRITE, 0, nullptr,
                               CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(f, big.data(), static_cast<DWORD>(big.size()), &written, nullptr);
        CloseHandle(f);
        korvel::win32::Win32Log log;
        const auto t0 = now_100ns();
        log.open_in(folder);
        log.write(kStartLines[0]);
        rotation.push_back(ms(now_100ns() - t0));
    }
    remove_logs(folder);
    RemoveDirectoryW(folder.c_str());

    std::printf("support log, medians of %d runs (in-process, real file system):\n", runs);
    std::printf("  open + the %u lines of a start: %.3f ms\n",
                static_cast<unsigned>(sizeof kStartLines / sizeof kStartLines[0]), median(start));
    std::printf("  one more line (the wait's end): %.3f ms\n", median(line));
    std::printf("  open with a 1.5 MiB log set aside + one line: %.3f ms\n", median(rotation));
    return 0;
}
