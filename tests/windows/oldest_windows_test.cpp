// The launcher on the oldest Windows it supports, where the functions that newer versions
// added are missing: each look-up made to fail in turn, the fallbacks keep the feature.
// The DLL search and the display scale are tested in a process of their own
// (oldest_windows_probe.cpp), since wine reads both when a process starts.
#include <windows.h>
// windows.h first: the other system headers need its types.
#include <gtest/gtest.h>
#include <oleacc.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dpi_override.h"
#include "platform/win32/system_library.h"
#include "platform/win32/text_conversion.h"
#include "platform/win32/unique_any.h"
#include "platform/win32/window/splash_window.h"
#include "platform/win32/window/window_dpi.h"
#include "test_support.h"
#include "ui/accessible_tree.h"

namespace korvel::win32 {
namespace {

std::wstring lower(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(), towlower);
    return text;
}
std::wstring system_folder() {
    wchar_t folder[MAX_PATH];
    return std::wstring(folder, GetSystemDirectoryW(folder, MAX_PATH));
}
std::wstring windows_folder() {
    wchar_t folder[MAX_PATH];
    return std::wstring(folder, GetWindowsDirectoryW(folder, MAX_PATH));
}
bool starts_with(const std::wstring& text, const std::wstring& start) {
    return lower(text).rfind(lower(start), 0) == 0;
}

// What the oldest supported Windows and the versions after it lack.
struct OlderWindows {
    const char* name;
    std::vector<std::string> missing;
    bool search_flags;  // the LOAD_LIBRARY_SEARCH flags can be used
    DpiSource dpi_from;
};
const OlderWindows kWindows11{"Windows11", {}, true, DpiSource::window};
const OlderWindows kWindows81{
    "Windows81",
    {"GetDpiForWindow", "AdjustWindowRectExForDpi", "GetSystemMetricsForDpi"},
    true,
    DpiSource::monitor};
const OlderWindows kWindows7Updated{
    "Windows7WithKB2533623",
    {"GetDpiForWindow", "AdjustWindowRectExForDpi", "GetSystemMetricsForDpi", "GetDpiForMonitor"},
    true,
    DpiSource::system};
const OlderWindows kWindows7{
    "Windows7AsShipped",
    {"SetDefaultDllDirectories", "GetDpiForWindow", "AdjustWindowRectExForDpi",
     "GetSystemMetricsForDpi", "GetDpiForMonitor"},
    false,
    DpiSource::system};

std::string name_of(const ::testing::TestParamInfo<OlderWindows>& info) { return info.param.name; }
void PrintTo(const OlderWindows& windows, std::ostream* os) { *os << windows.name; }

// The probe in a program folder of its own, beside DLLs planted under the names of those
// it loads, which wine is told to prefer to its own (as Windows takes a DLL beside the
// program that is not one of its known DLLs), at 150 % scale.
class OldestWindowsStartTest : public ::testing::TestWithParam<OlderWindows> {
protected:
    static constexpr const wchar_t* kPlanted[] = {L"comctl32", L"uxtheme", L"oleacc", L"shcore"};

    void SetUp() override {
        ASSERT_TRUE(CopyFileW((test::own_folder() + L"\\korvel_oldest_windows_probe.exe").c_str(),
                              (program_ / L"probe.exe").c_str(), FALSE));
        std::wstring overrides;
        for (const wchar_t* name : kPlanted) {
            ASSERT_TRUE(CopyFileW((test::own_folder() + L"\\korvel_planted.dll").c_str(),
                                  (program_ / (std::wstring(name) + L".dll")).c_str(), FALSE));
            overrides += (overrides.empty() ? L"" : L",") + std::wstring(name);
        }
        ASSERT_TRUE(CreateDirectoryW(markers_.c_str(), nullptr));
        wchar_t saved[1024] = L"";
        (void)GetEnvironmentVariableW(L"WINEDLLOVERRIDES", saved, 1024);
        saved_overrides_ = saved;
        ASSERT_TRUE(SetEnvironmentVariableW(
            L"WINEDLLOVERRIDES", (saved_overrides_ + L";" + overrides + L"=n,b").c_str()));
        ASSERT_TRUE(SetEnvironmentVariableW(L"KORVEL_PLANTED_MARKERS", markers_.c_str()));
    }
    void TearDown() override {
        SetEnvironmentVariableW(L"WINEDLLOVERRIDES", saved_overrides_.c_str());
        SetEnvironmentVariableW(L"KORVEL_PLANTED_MARKERS", nullptr);
    }

    // The probe's report, started from the program folder; empty when it failed.
    std::map<std::string, std::string> run_probe(const std::vector<std::string>& missing) {
        std::wstring command = L"\"" + (program_ / L"probe.exe") + L"\" \"" + report_ + L"\"";
        for (const auto& name : missing) command += L" " + test::widen(name);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            program_.path().c_str(), &startup, &started)) {
            ADD_FAILURE() << "the probe did not start: " << GetLastError();
            return {};
        }
        const unique_handle process(started.hProcess), thread(started.hThread);
        EXPECT_EQ(WaitForSingleObject(process.get(), 60000), WAIT_OBJECT_0);
        DWORD code = 1;
        GetExitCodeProcess(process.get(), &code);
        EXPECT_EQ(code, 0u) << "the probe failed";
        std::map<std::string, std::string> report;
        std::istringstream lines(test::read_bytes(report_).value_or(""));
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (const auto equals = line.find('='); equals != std::string::npos)
                report[line.substr(0, equals)] = line.substr(equals + 1);
        }
        return report;
    }

    test::TempFolder program_;
    const std::wstring markers_ = program_ / L"markers";
    const std::wstring report_ = program_ / L"report.txt";
    std::wstring saved_overrides_;
};

TEST_P(OldestWindowsStartTest, NoDllComesFromTheProgramFolderAndTheWindowTakesTheScale) {
    const OlderWindows& windows = GetParam();
    const e2e::DpiOverride scale(144);
    ASSERT_TRUE(scale.ok());
    auto report = run_probe(windows.missing);
    ASSERT_FALSE(report.empty());

    EXPECT_EQ(report["flags"], windows.search_flags ? "1" : "0");
    // The common controls of the manifest (version 6, with task dialogs), from the system's
    // side-by-side store; the others from the system folder.
    const std::wstring comctl32 = test::widen(report["comctl32"]);
    EXPECT_TRUE(starts_with(comctl32, windows_folder() + L"\\")) << report["comctl32"];
    EXPECT_FALSE(starts_with(comctl32, program_.path())) << report["comctl32"];
    EXPECT_EQ(report["task_dialogs"], "1");
    for (const char* dll : {"uxtheme.dll", "oleacc.dll", "shcore.dll"})
        EXPECT_EQ(lower(test::widen(report[dll])),
                  lower(system_folder() + L"\\" + test::widen(dll)))
            << dll;
    const auto planted_and_loaded = test::tree(markers_);
    EXPECT_TRUE(planted_and_loaded.empty())
        << "a planted DLL ran: " << to_utf8(planted_and_loaded.begin()->first);

    // The window at the scale that the system gives the process, whichever answer it is.
    EXPECT_EQ(report["source"], std::to_string(static_cast<int>(windows.dpi_from)));
    EXPECT_EQ(report["dpi"], "144");
    EXPECT_EQ(report["window_dpi"], "144");
    EXPECT_EQ(report["client"], "675x875");
    // The system's icon sizes at 150 %: 32 and 16 pixels at 100 %.
    EXPECT_EQ(report["big_icon"], "48");
    EXPECT_EQ(report["small_icon"], "24");
}

INSTANTIATE_TEST_SUITE_P(OnEach, OldestWindowsStartTest,
                         ::testing::Values(kWindows11, kWindows81, kWindows7Updated, kWindows7),
                         name_of);

// Where the search flags are missing, the accessible object (oleacc.dll, loaded by its full
// path) is still the window's own, not the system's empty one.
class OldestWindowsReaderTest : public ::testing::TestWithParam<OlderWindows> {
protected:
    void TearDown() override { fail_lookups_for_test({}); }
};

TEST_P(OldestWindowsReaderTest, TheWindowAnswersWithItsOwnAccessibleObject) {
    fail_lookups_for_test(GetParam().missing);
    restrict_dll_search();
    ASSERT_EQ(dll_search_flags_supported(), GetParam().search_flags);
    Win32SplashWindow window(GetModuleHandleW(nullptr));
    window.open();
    ASSERT_TRUE(window.is_open());
    UpdateWindow(window.handle());

    com_ptr<IAccessible> object;
    ASSERT_EQ(
        AccessibleObjectFromWindow(window.handle(), static_cast<DWORD>(OBJID_CLIENT),
                                   __uuidof(IAccessible), reinterpret_cast<void**>(object.put())),
        S_OK);
    long children = 0;
    EXPECT_EQ(object->get_accChildCount(&children), S_OK);
    EXPECT_EQ(children, ui::kAccessibleChildren);
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    ASSERT_EQ(object->get_accName(self, &name), S_OK);
    EXPECT_EQ(std::wstring(name ? name : L""), ui::kAccessibleWindowName);
    SysFreeString(name);
}

INSTANTIATE_TEST_SUITE_P(OnEach, OldestWindowsReaderTest, ::testing::Values(kWindows11, kWindows7),
                         name_of);

}  // namespace
}  // namespace korvel::win32
