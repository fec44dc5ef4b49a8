// A stand-in for the accounting program, used by the end-to-end tests and the demo. It
// records how it was started, then follows a small plan. It shares no code with the
// launcher beyond the handle owners and the text conversion: it plays the part of a
// program outside it.
//
// KORVEL_STANDIN_PLAN: steps separated by commas, run in order.
//   mutex        create the mutex "Running_Korvel" and hold it until "release" or the end
//   mutex:N      hold it for N ms, then release it
//   release      close the mutex
//   closedown    write CloseDown=1 into [Accounting Program] of %APPDATA%\Ostrel\KLSetup.ini
//   selector     write Selector=! there
//   sleep:N      wait N ms
//   probe:N      for N ms, look for the mutex without creating it (open, close) and record
//                how many looks found it: while nobody holds it, any it finds was made by
//                someone else, such as a launcher that creates it to probe
//   census       record, in one line, every *.dat file of the current folder as it is
//                found at this moment: "census=<name>:<size>:<first byte>;..." (what a
//                program started during an update would see)
//   exit[:N]     end now with exit code N (default 0)
//   child:PLAN   start a copy of this program that follows PLAN, its steps separated by
//                "+" (child:sleep:1000+mutex:3000), and go on without waiting for it: a
//                program that hands over to a process of its own. The copy records into
//                the same file, each key prefixed by "child.".
//   child_waits  wait until the copy started by child: has begun its parent_end step (at
//                most 60 s): what it does next follows this program's end, however slowly
//                it started
//   gate         wait until the test opens the gate, the event Korvel_StandIn_Gate (at most
//                60 s): the test decides when the program goes on
//   parent_end   wait until the program that started this one has ended (at most 60 s):
//                "mutex,parent_end" holds the mutex for as long as the launcher runs
// Without a plan: "sleep:3000,mutex:2000", a program that takes a while to come up, then
// holds the mutex for a while before it ends: the demo's splash stays up meanwhile.
//
// KORVEL_STANDIN_RECORD: the record file (default: MercatRecord.txt beside this program).
// UTF-8, one "key=value" line per fact, appended as it happens so that a test can follow:
//   started_at, pid, command_line, argc, argv0.., cwd, show_window, then "step=<step>" after
//   each step (a "mutex" step is preceded by mutex_at; the *_at values are system times in
//   100-ns units),
//   "error=<text>" for a plan it cannot follow, then ended_at and "end=<exit code>" last.
#include <windows.h>
// The shell's headers need <windows.h> before them.
#include <shellapi.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <string>
#include <vector>

#include "platform/win32/text_conversion.h"
#include "platform/win32/unique_any.h"

namespace {

using korvel::win32::to_utf8;
using korvel::win32::unique_file;
using korvel::win32::unique_handle;

constexpr wchar_t kMutexName[] = L"Running_Korvel";

std::wstring environment(const wchar_t* name) {
    wchar_t buffer[32768];
    const DWORD n = GetEnvironmentVariableW(name, buffer, ARRAYSIZE(buffer));
    return n > 0 && n < ARRAYSIZE(buffer) ? std::wstring(buffer, n) : std::wstring();
}

std::wstring own_folder() {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, n);
    return folder.substr(0, folder.find_last_of(L'\\'));
}

class Record {
public:
    Record(const std::wstring& path, const std::string& prefix) : path_(path), prefix_(prefix) {}
    // Opened and closed per line: a test reads the file while the plan runs.
    void add(const std::string& key, const std::wstring& value) const {
        unique_file file(CreateFileW(path_.c_str(), FILE_APPEND_DATA,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return;
        const std::string line = prefix_ + key + "=" + to_utf8(value) + "\n";
        DWORD written = 0;
        (void)WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written,
                        nullptr);
    }

private:
    std::wstring path_;
    std::string prefix_;
};

// The system time in 100-ns units: comparable across processes, for the benchmarks.
std::wstring now() {
    FILETIME t;
    GetSystemTimePreciseAsFileTime(&t);
    return std::to_wstring((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}

void record_start(const Record& record) {
    record.add("started_at", now());
    record.add("pid", std::to_wstring(GetCurrentProcessId()));
    const wchar_t* command_line = GetCommandLineW();
    record.add("command_line", command_line);
    int argc = 0;
    if (LPWSTR* argv = CommandLineToArgvW(command_line, &argc)) {
        record.add("argc", std::to_wstring(argc));
        for (int i = 0; i < argc; ++i) record.add("argv" + std::to_string(i), argv[i]);
        LocalFree(argv);
    }
    wchar_t cwd[MAX_PATH];
    const DWORD n = GetCurrentDirectoryW(MAX_PATH, cwd);
    record.add("cwd", std::wstring(cwd, n < MAX_PATH ? n : 0));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    const bool given = (startup.dwFlags & STARTF_USESHOWWINDOW) != 0;
    record.add("show_window", given ? std::to_wstring(startup.wShowWindow) : L"none");
}

std::wstring setup_file() {
    wchar_t appdata[MAX_PATH];
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appdata)))
        return {};
    return std::wstring(appdata) + L"\\Ostrel\\KLSetup.ini";
}

std::wstring write_signal(const wchar_t* key, const wchar_t* value) {
    const bool ok = WritePrivateProfileStringW(L"Accounting Program", key, value,
                                               setup_file().c_str()) != FALSE;
    return ok ? L"written" : L"failed " + std::to_wstring(GetLastError());
}

struct Step {
    std::wstring name;
    std::wstring argument;  // empty when none
};

std::vector<Step> parse_plan(const std::wstring& plan) {
    std::vector<Step> steps;
    std::size_t start = 0;
    while (start <= plan.size()) {
        std::size_t end = plan.find(L',', start);
        if (end == std::wstring::npos) end = plan.size();
        const std::wstring word = plan.substr(start, end - start);
        if (!word.empty()) {
            const std::size_t colon = word.find(L':');
            steps.push_back({word.substr(0, colon),
                             colon == std::wstring::npos ? L"" : word.substr(colon + 1)});
        }
        start = end + 1;
    }
    return steps;
}

bool to_number(const std::wstring& text, DWORD& value) {
    if (text.empty() || text.find_first_not_of(L"0123456789") != std::wstring::npos) return false;
    value = static_cast<DWORD>(std::stoul(text));
    return true;
}

class Plan {
public:
    explicit Plan(const Record& record) : record_(record) {}

    // The exit code: the plan's own, or 2 when it cannot be followed.
    UINT run(const std::vector<Step>& steps) {
        for (const Step& step : steps) {
            DWORD n = 0;
            const bool has_number = to_number(step.argument, n);
            if (step.name == L"child") {
                record_.add("child", start_child(step.argument));
                record_.add("step", text(step));
                continue;
            }
            if (!step.argument.empty() && !has_number)
                return fail(L"bad argument in " + text(step));
            if (step.name == L"mutex") {
                hold();
                if (has_number) {
                    Sleep(n);
                    mutex_.reset();
                }
            } else if (step.name == L"release") {
                mutex_.reset();
            } else if (step.name == L"closedown") {
                record_.add("closedown", write_signal(L"CloseDown", L"1"));
            } else if (step.name == L"selector") {
                record_.add("selector", write_signal(L"Selector", L"!"));
            } else if (step.name == L"sleep" && has_number) {
                Sleep(n);
            } else if (step.name == L"probe" && has_number) {
                probe(n);
            } else if (step.name == L"census") {
                census();
            } else if (step.name == L"gate") {
                record_.add("gate", wait_for_gate());
            } else if (step.name == L"child_waits") {
                record_.add("child_waits", wait_for_child());
            } else if (step.name == L"parent_end") {
                record_.add("parent_end", wait_for_parent_end());
            } else if (step.name == L"exit") {
                record_.add("step", text(step));
                return n;
            } else {
                return fail(L"unknown step " + text(step));
            }
            record_.add("step", text(step));
        }
        return 0;
    }

private:
    static std::wstring text(const Step& step) {
        return step.argument.empty() ? step.name : step.name + L":" + step.argument;
    }

    UINT fail(const std::wstring& why) {
        record_.add("error", why);
        return 2;
    }

    void hold() {
        const HANDLE created = CreateMutexW(nullptr, FALSE, kMutexName);
        const DWORD error = GetLastError();
        mutex_.reset(created);
        record_.add("mutex_at", now());
        record_.add("mutex", !mutex_                         ? L"failed " + std::to_wstring(error)
                             : error == ERROR_ALREADY_EXISTS ? L"existed"
                                                             : L"created");
    }

    void probe(DWORD duration_ms) {
        unsigned probes = 0, existed = 0;
        const ULONGLONG end = GetTickCount64() + duration_ms;
        do {
            // Not by creating it: the launcher's own look opens a mutex it finds, and would
            // keep one this program had just made alive into its next probe.
            unique_handle probe(OpenMutexW(SYNCHRONIZE, FALSE, kMutexName));
            if (probe) ++existed;
            ++probes;
            Sleep(1);
        } while (GetTickCount64() < end);
        record_.add("probes", std::to_wstring(probes));
        record_.add("probes_existed", std::to_wstring(existed));
    }

    void census() const {
        std::wstring seen;
        WIN32_FIND_DATAW data{};
        const HANDLE find = FindFirstFileW(L"*.dat", &data);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
                char first = '-';
                unique_file file(CreateFileW(data.cFileName, GENERIC_READ,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                             nullptr, OPEN_EXISTING, 0, nullptr));
                DWORD got = 0;
                if (!file || !ReadFile(file.get(), &first, 1, &got, nullptr) || got != 1)
                    first = '?';
                seen += std::wstring(data.cFileName) + L":" + std::to_wstring(data.nFileSizeLow) +
                        L":" + static_cast<wchar_t>(static_cast<unsigned char>(first)) + L";";
            } while (FindNextFileW(find, &data));
            FindClose(find);
        }
        record_.add("census", seen);
    }

    // The event a copy sets once it waits for this program's end.
    static std::wstring waiting_event_name(DWORD parent) {
        return L"Korvel_StandIn_Waiting_" + std::to_wstring(parent);
    }

    std::wstring wait_for_child() const {
        if (!child_waiting_) return L"no child";
        return WaitForSingleObject(child_waiting_.get(), 60000) == WAIT_OBJECT_0 ? L"waiting"
                                                                                : L"timed out";
    }

    static std::wstring wait_for_gate() {
        const unique_handle gate(OpenEventW(SYNCHRONIZE, FALSE, L"Korvel_StandIn_Gate"));
        if (!gate) return L"no gate " + std::to_wstring(GetLastError());
        return WaitForSingleObject(gate.get(), 60000) == WAIT_OBJECT_0 ? L"opened" : L"timed out";
    }

    static DWORD parent_id() {
        const HANDLE raw = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        if (raw == INVALID_HANDLE_VALUE) return 0;
        const unique_handle snapshot(raw);
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
             more = Process32NextW(snapshot.get(), &entry))
            if (entry.th32ProcessID == GetCurrentProcessId()) return entry.th32ParentProcessID;
        return 0;
    }

    static std::wstring wait_for_parent_end() {
        const DWORD parent = parent_id();
        const unique_handle process(parent ? OpenProcess(SYNCHRONIZE, FALSE, parent) : nullptr);
        // A parent that waits for this step hears of it once its end is being watched.
        const unique_handle waiting(
            OpenEventW(EVENT_MODIFY_STATE, FALSE, waiting_event_name(parent).c_str()));
        if (waiting) (void)SetEvent(waiting.get());
        if (!process) return L"gone";
        return WaitForSingleObject(process.get(), 60000) == WAIT_OBJECT_0 ? L"ended"
                                                                         : L"timed out";
    }

    // A copy of this program with its own plan, not waited for; the pid, or why not.
    std::wstring start_child(std::wstring plan) {
        for (auto& c : plan)
            if (c == L'+') c = L',';
        // The copy inherits the environment; this program has read its own already.
        SetEnvironmentVariableW(L"KORVEL_STANDIN_PLAN", plan.c_str());
        SetEnvironmentVariableW(L"KORVEL_STANDIN_RECORD_PREFIX", L"child.");
        child_waiting_.reset(CreateEventW(nullptr, TRUE, FALSE,
                                          waiting_event_name(GetCurrentProcessId()).c_str()));
        wchar_t self[MAX_PATH];
        const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring command = L"\"" + std::wstring(self, n) + L"\" child";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION created{};
        if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            nullptr, &startup, &created))
            return L"failed " + std::to_wstring(GetLastError());
        const unique_handle process(created.hProcess), thread(created.hThread);
        return std::to_wstring(created.dwProcessId);
    }

    const Record& record_;
    unique_handle mutex_;
    unique_handle child_waiting_;  // set by the copy once it waits for this program's end
};

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    std::wstring record_path = environment(L"KORVEL_STANDIN_RECORD");
    if (record_path.empty()) record_path = own_folder() + L"\\MercatRecord.txt";
    const std::wstring prefix = environment(L"KORVEL_STANDIN_RECORD_PREFIX");
    const Record record(record_path, to_utf8(prefix));
    record_start(record);

    std::wstring plan = environment(L"KORVEL_STANDIN_PLAN");
    if (plan.empty()) plan = L"sleep:3000,mutex:2000";
    Plan follower(record);
    const UINT code = follower.run(parse_plan(plan));
    record.add("ended_at", now());
    record.add("end", std::to_wstring(code));
    return static_cast<int>(code);
}
