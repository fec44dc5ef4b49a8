// The update installer against the system's copy of the same files, as a user meets it:
// the time from the launcher's start to the accounting program's start with files staged,
// minus the same with nothing staged, set against `cmd /c copy` of the same files in the
// same prefix (both with the staged files on disk first); and the longest the splash window
// took to answer meanwhile. Prints a table.
//
//   korvel_update_bench <Korvel.exe> <Mercat.exe> [runs] [shapes, e.g. 20x1048576,2000x102400]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_support.h"

namespace {

using namespace korvel::bench;

struct Shape {
    int files;
    std::size_t bytes;
};

void write_file(const std::wstring& path, std::size_t size, char fill) {
    static std::string chunk;
    chunk.assign(1024 * 1024, fill);
    korvel::win32::unique_file file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr,
                                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    for (std::size_t done = 0; file && done < size;) {
        const DWORD part = static_cast<DWORD>(std::min(chunk.size(), size - done));
        DWORD written = 0;
        if (!WriteFile(file.get(), chunk.data(), part, &written, nullptr) || written == 0) return;
        done += written;
    }
}

// Small namesakes in the program folder, the update's files in klUtemp, all of them on
// disk before the clock starts, as an update staged at an earlier session is; else the
// first flush of either side would write out the staging itself.
void stage(const std::wstring& folder, const Shape& shape) {
    CreateDirectoryW((folder + L"\\klUtemp").c_str(), nullptr);
    for (int i = 0; i < shape.files; ++i) {
        const std::wstring name = L"\\file" + std::to_wstring(i) + L".dat";
        write_file(folder + name, 100, 'o');
        write_file(folder + L"\\klUtemp" + name, shape.bytes, 'n');
    }
    for (int i = 0; i < shape.files; ++i) {
        const std::wstring name = L"\\file" + std::to_wstring(i) + L".dat";
        put_on_disk(folder + name);
        put_on_disk(folder + L"\\klUtemp" + name);
    }
}

void clear(const std::wstring& folder, const Shape& shape) {
    for (int i = 0; i < shape.files; ++i) {
        const std::wstring name = L"\\file" + std::to_wstring(i) + L".dat";
        DeleteFileW((folder + name).c_str());
        DeleteFileW((folder + L"\\klUtemp" + name).c_str());
    }
}

// A number the stand-in recorded ("started_at", "pid"), or 0 before it has.
std::int64_t recorded(const std::wstring& record, const char* key) {
    FILE* in = _wfopen(record.c_str(), L"rb");
    if (!in) return 0;
    char line[4096];
    std::int64_t found = 0;
    const std::size_t length = std::strlen(key);
    while (!found && std::fgets(line, sizeof line, in))
        if (std::strncmp(line, key, length) == 0 && line[length] == '=')
            found = std::atoll(line + length + 1);
    std::fclose(in);
    return found;
}

struct Run {
    double to_program_ms = -1;     // launcher start to the accounting program's start
    double longest_unanswered = 0;  // the longest a probe of the splash window waited
};

Run run_launcher(const std::wstring& launcher, const std::wstring& folder,
                 const std::wstring& record) {
    SetEnvironmentVariableW(L"KORVEL_STANDIN_PLAN", L"mutex:300");
    SetEnvironmentVariableW(L"KORVEL_STANDIN_RECORD", record.c_str());
    DeleteFileW(record.c_str());
    Run run;
    const std::int64_t t0 = now_100ns();
    Child child = start(launcher, L"", folder);
    std::int64_t started = 0;
    for (;;) {
        started = recorded(record, "started_at");
        if (started || WaitForSingleObject(child.process.get(), 0) == WAIT_OBJECT_0) break;
        if (now_100ns() - t0 > 600LL * 10000000) break;  // ten minutes: given up
        const HWND window = top_window_of(child.pid);
        if (!window) {
            Sleep(2);
            continue;
        }
        const std::int64_t asked = now_100ns();
        DWORD_PTR result = 0;
        (void)SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &result);
        run.longest_unanswered = std::max(run.longest_unanswered, ms(now_100ns() - asked));
        Sleep(5);
    }
    // A launcher may end before the program it started has recorded its start (it hands
    // over as soon as an earlier run's program holds the mutex).
    for (int waited = 0; !started && waited < 10000; waited += 10) {
        Sleep(10);
        started = recorded(record, "started_at");
    }
    if (started) run.to_program_ms = ms(started - t0);
    WaitForSingleObject(child.process.get(), 20000);
    // The next run begins once this one's program has ended and let its mutex go.
    const auto pid = static_cast<DWORD>(recorded(record, "pid"));
    const korvel::win32::unique_handle program(pid ? OpenProcess(SYNCHRONIZE, FALSE, pid)
                                                   : nullptr);
    if (program) WaitForSingleObject(program.get(), 20000);
    return run;
}

double system_copy_ms(const std::wstring& folder) {
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    const std::int64_t t0 = now_100ns();
    Child copy = start(std::wstring(system) + L"\\cmd.exe", L"/c copy /y klUtemp\\* . >nul", folder);
    WaitForSingleObject(copy.process.get(), INFINITE);
    return ms(now_100ns() - t0);
}

std::string range(const std::vector<double>& values, double scale, const char* unit) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f %s (%.*f-%.*f)", scale > 1 ? 2 : 0, median(values) / scale,
                  unit, scale > 1 ? 2 : 0, *std::min_element(values.begin(), values.end()) / scale,
                  scale > 1 ? 2 : 0, *std::max_element(values.begin(), values.end()) / scale);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::printf("usage: korvel_update_bench Korvel.exe Mercat.exe [runs] [shapes]\n");
        return 2;
    }
    const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
    std::vector<Shape> shapes = {{20, 1 << 20}, {200, 1 << 20}, {2000, 100 * 1024}};
    if (argc > 4) {
        shapes.clear();
        for (std::string list = argv[4]; !list.empty();) {
            const std::size_t comma = list.find(',');
            const std::string one = list.substr(0, comma);
            shapes.push_back({std::atoi(one.c_str()),
                              static_cast<std::size_t>(std::atoll(one.substr(one.find('x') + 1).c_str()))});
            list = comma == std::string::npos ? "" : list.substr(comma + 1);
        }
    }
    const ScratchProgramFolder scratch =
        make_scratch_program_folder(L"Korvel update bench", widen(argv[1]), widen(argv[2]));
    const std::wstring record = scratch.base + L"\\record.txt";

    std::printf(
        "runs per figure: %d; the installer's cost is the median start with files staged\n"
        "minus the median start without; in brackets the range of run-by-run differences\n",
        runs);
    std::printf("| staged | installer | system copy | ratio | window unanswered, longest (nothing staged) |\n");
    std::printf("|---|---|---|---|---|\n");
    for (const Shape& shape : shapes) {
        std::vector<double> installer, copy, ratio, unanswered, unanswered_bare, with, without;
        for (int r = 0; r < runs; ++r) {
            clear(scratch.folder, shape);
            const Run bare = run_launcher(scratch.launcher, scratch.folder, record);
            stage(scratch.folder, shape);
            const Run staged = run_launcher(scratch.launcher, scratch.folder, record);
            clear(scratch.folder, shape);
            stage(scratch.folder, shape);
            const double copied = system_copy_ms(scratch.folder);
            if (bare.to_program_ms < 0 || staged.to_program_ms < 0) {
                std::printf("run %d of %d files: the accounting program did not start\n", r, shape.files);
                continue;
            }
            const double cost = staged.to_program_ms - bare.to_program_ms;
            with.push_back(staged.to_program_ms);
            without.push_back(bare.to_program_ms);
            installer.push_back(cost);
            copy.push_back(copied);
            ratio.push_back(cost / copied);
            unanswered.push_back(staged.longest_unanswered);
            unanswered_bare.push_back(bare.longest_unanswered);
        }
        clear(scratch.folder, shape);
        if (installer.empty()) continue;
        // A single run's difference carries the whole spread of a start (tens of ms), which
        // swamps a small update's cost; the medians' difference does not.
        const double cost = median(with) - median(without);
        const bool seconds = cost >= 1000;
        const double scale = seconds ? 1000 : 1;
        char shown[96];
        std::snprintf(shown, sizeof shown, "%.*f %s (%.*f-%.*f)", seconds ? 2 : 0, cost / scale,
                      seconds ? "s" : "ms", seconds ? 2 : 0,
                      *std::min_element(installer.begin(), installer.end()) / scale,
                      seconds ? 2 : 0,
                      *std::max_element(installer.begin(), installer.end()) / scale);
        std::printf("| %d files x %zu KB | %s | %s | %.2f (%.2f-%.2f) | %.0f ms (%.0f ms) |\n",
                    shape.files, shape.bytes / 1024, shown,
                    range(copy, seconds ? 1000 : 1, seconds ? "s" : "ms").c_str(),
                    cost / median(copy), *std::min_element(ratio.begin(), ratio.end()),
                    *std::max_element(ratio.begin(), ratio.end()),
                    *std::max_element(unanswered.begin(), unanswered.end()),
                    *std::max_element(unanswered_bare.begin(), unanswered_bare.end()));
        std::fflush(stdout);
    }
    return 0;
}
