// The value of P= (a password passed on to the accounting program) must appear nowhere the
// launcher writes: not in the settings folder, its support log, the program folder, the
// registry, the launcher's output or its windows. Only the accounting program receives it; the
// stand-in's own record, which lies outside every folder scanned, shows that it did.
#include <algorithm>
#include <cstdlib>

#include "e2e_fixture.h"
#include "screen.h"
#include "tests/support/dialog_driver.h"

namespace korvel::e2e {

using namespace drive;  // the dialog driver

namespace {

// The secret as bytes the way a file or a value could hold it: UTF-16 and 8-bit.
class Secret {
public:
    explicit Secret(const std::wstring& text)
        : text_(text),
          wide_(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t)),
          narrow_(win32::to_utf8(text)) {}
    const std::wstring& text() const { return text_; }
    bool in(const std::string& bytes) const {
        return bytes.find(wide_) != std::string::npos || bytes.find(narrow_) != std::string::npos;
    }
    bool in(const std::wstring& text) const { return text.find(text_) != std::wstring::npos; }

private:
    std::wstring text_;
    std::string wide_, narrow_;
};

// Files below `root` (or `root` itself) that hold the secret, and how many were read.
void scan_files(const std::wstring& root, const Secret& secret, std::vector<std::wstring>& found,
                int& scanned) {
    const DWORD attributes = GetFileAttributesW(root.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        ++scanned;
        if (secret.in(read_all(root))) found.push_back(root);
        return;
    }
    WIN32_FIND_DATAW data{};
    win32::unique_hfind find(FindFirstFileW((root + L"\\*").c_str(), &data));
    if (!find) return;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        if (secret.in(name)) found.push_back(root + L"\\" + name);
        scan_files(root + L"\\" + name, secret, found, scanned);
    } while (FindNextFileW(find.get(), &data));
}

// The whole registry (every hive) exported to `file` by the system's own editor, as the
// registry holds it now; false when the export did not come about.
bool export_registry(const std::wstring& file) {
    DeleteFileW(file.c_str());
    std::wstring command_line = L"regedit.exe /E \"" + file + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info))
        return false;
    CloseHandle(info.hThread);
    const win32::unique_handle process(info.hProcess);
    return WaitForSingleObject(process.get(), 60000) == WAIT_OBJECT_0 && exists(file);
}

// The texts of every window of process `pid` and of their children.
std::vector<std::wstring> window_texts(DWORD pid) {
    struct Walk {
        DWORD pid;
        std::vector<std::wstring> texts;
    } walk{pid, {}};
    EnumWindows(
        [](HWND window, LPARAM param) CALLBACK {
            auto* w = reinterpret_cast<Walk*>(param);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner != w->pid) return TRUE;
            w->texts.push_back(text_of(window));
            EnumChildWindows(
                window,
                [](HWND child, LPARAM inner) CALLBACK {
                    reinterpret_cast<Walk*>(inner)->texts.push_back(text_of(child));
                    return TRUE;
                },
                param);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&walk));
    return walk.texts;
}

// Starts the launcher with its standard output and error going to `output`.
Process start_with_output(const std::wstring& exe, const std::wstring& switches,
                          const std::wstring& folder, const std::wstring& output) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    win32::unique_file out(CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out) return {};
    std::wstring command_line = L"\"" + exe + L"\" " + switches;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = out.get();
    startup.hStdError = out.get();
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(exe.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        folder.c_str(), &startup, &info))
        return {};
    CloseHandle(info.hThread);
    return Process(win32::unique_handle(info.hProcess), info.dwProcessId);
}

std::string list(const std::vector<std::wstring>& where) {
    std::string out;
    for (const auto& w : where) out += "\n  " + win32::to_utf8(w);
    return out;
}

using SecretTest = E2eTest;

TEST_F(SecretTest, ThePasswordSwitchIsWrittenNowhere) {
    const Secret secret(L"Pw" + std::to_wstring(GetCurrentProcessId()) + L"x" +
                        std::to_wstring(GetTickCount64()) + L"Q7");
    add_stand_in();
    // Steps that write: an update, the manifest, the setup file's keys, CloseDown's answer.
    const std::wstring folder = program_folder();
    create_folders(folder + L"\\klUtemp");
    write_file(folder + L"\\klUtemp\\a.dll", "a-new");
    write_file(folder + L"\\mercatmanifest.xml", "<assembly/>");
    const std::wstring output = temp_folder() + L"\\korvel-secret-output.txt";

    // The stand-in asks the launcher to close once the test has read its windows, and runs
    // until the launcher has ended.
    const StandInGate gate;
    ASSERT_TRUE(gate);
    SetEnvironmentVariableW(L"KORVEL_STANDIN_PLAN", L"gate,closedown,parent_end");
    SetEnvironmentVariableW(L"KORVEL_STANDIN_RECORD", record_path().c_str());
    Process launcher = start_with_output(folder + L"\\Korvel.exe",
                                         L"U=anna P=" + secret.text() + L" /C", folder, output);
    ASSERT_TRUE(launcher);
    ASSERT_TRUE(wait_for_record("show_window", kStartTimeout)) << "the stand-in was not started";
    // Its windows, once the splash is up and before the stand-in asks it to close.
    ASSERT_TRUE(wait_until([&] { return IsWindowVisible(find_splash_window(launcher.pid())) != FALSE; },
                           kStartTimeout))
        << "no splash window";
    const std::vector<std::wstring> texts = window_texts(launcher.pid());
    gate.open();
    EXPECT_TRUE(ended(launcher)) << "the launcher did not close on CloseDown";

    // The accounting program got it, and this scan finds it where it is.
    ASSERT_TRUE(secret.in(read_all(record_path()))) << "the stand-in never received P=";
    EXPECT_TRUE(secret.in(record().value("command_line")));

    std::vector<std::wstring> found;
    int files = 0;
    scan_files(settings_folder(), secret, found, files);
    scan_files(folder, secret, found, files);
    scan_files(windows_folder() + L"\\KLSetup.ini", secret, found, files);
    scan_files(windows_folder() + L"\\Korvel.ini", secret, found, files);
    scan_files(windows_folder() + L"\\win.ini", secret, found, files);
    scan_files(output, secret, found, files);
    EXPECT_GE(files, 4) << "the scan read too little to mean anything";
    // The support log is there, shows that P= was given, and was searched above (a log
    // put in the temporary folder is searched too).
    const std::string log = read_all(settings_folder() + L"\\Korvel.log");
    EXPECT_NE(log.find("U=anna P=*** /C"), std::string::npos) << log;
    scan_files(temp_folder() + L"\\Korvel.log", secret, found, files);
    // The registry as it is now, every hive, and as wine keeps it on disk.
    const std::wstring registry = temp_folder() + L"\\korvel-secret-registry.reg";
    ASSERT_TRUE(export_registry(registry));
    const std::string exported = read_all(registry);
    EXPECT_GT(exported.size(), 100000u) << "the registry export is too small to mean anything";
    if (secret.in(exported)) found.push_back(L"the registry");
    DeleteFileW(registry.c_str());
    wchar_t prefix[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"WINEPREFIX", prefix, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
        std::wstring unix_path(prefix, n);
        std::replace(unix_path.begin(), unix_path.end(), L'/', L'\\');
        for (const wchar_t* hive : {L"\\user.reg", L"\\system.reg", L"\\userdef.reg"})
            scan_files(L"Z:" + unix_path + hive, secret, found, files);
    }
    for (const auto& text : texts)
        if (secret.in(text)) found.push_back(L"window text: " + text);

    EXPECT_TRUE(found.empty()) << "P= found in:" << list(found);
    DeleteFileW(output.c_str());
}

}  // namespace
}  // namespace korvel::e2e
