// DLLs planted in the program folder (which is also the folder the launcher is started
// from) under the names of the DLLs the launcher loads are never loaded, even with wine told
// to prefer such a copy to its own, as Windows does for a DLL that is not one of its known
// DLLs.
#include <string>
#include <vector>

#include "e2e_fixture.h"

namespace korvel::e2e {
namespace {

// What the launcher's process loads after its start beyond Windows' known DLLs (measured
// under wine with WINEDEBUG=+loaddll): the common controls (side by side, through the
// manifest), the theme library, and the imaging component with its property store. Not
// planted, because wine itself, not the launcher, finds them beside the program: version
// (imported by wine's own user32 when the process starts) and msimg32 (loaded later by
// wine's own theme library); Windows' libraries load neither. Windows' known DLLs
// (kernel32, user32, gdi32, ...) always come from the system folder there, which wine does
// not copy, so planting them here would only test wine.
const std::vector<std::wstring> kPlanted = {L"comctl32", L"uxtheme", L"windowscodecs",
                                            L"propsys"};

class PlantedDllTest : public E2eTest {
protected:
    void TearDown() override {
        SetEnvironmentVariableW(L"WINEDLLOVERRIDES", saved_overrides_.c_str());
        SetEnvironmentVariableW(L"KORVEL_PLANTED_MARKERS", nullptr);
        E2eTest::TearDown();
    }
    std::wstring saved_overrides_;
};

TEST_F(PlantedDllTest, NoneIsLoadedAndTheRunIsAsUsual) {
    add_stand_in();
    const std::wstring markers = program_folder() + L"\\..\\planted markers";
    create_folders(markers);
    std::wstring overrides;
    for (const auto& name : kPlanted) {
        ASSERT_TRUE(copy_file(windows_path(KORVEL_E2E_PLANTED_DLL),
                              program_folder() + L"\\" + name + L".dll"));
        overrides += (overrides.empty() ? L"" : L",") + name;
    }
    wchar_t saved[1024] = L"";
    (void)GetEnvironmentVariableW(L"WINEDLLOVERRIDES", saved, 1024);
    saved_overrides_ = saved;
    // The launcher and what it starts inherit these.
    ASSERT_TRUE(SetEnvironmentVariableW(
        L"WINEDLLOVERRIDES", (saved_overrides_ + L";" + overrides + L"=n,b").c_str()));
    ASSERT_TRUE(SetEnvironmentVariableW(L"KORVEL_PLANTED_MARKERS", markers.c_str()));

    // The stand-in takes its time, so the splash reveals its status and progress bar (a
    // first start) before the hand-over.
    Process launcher = start_launcher(L"", L"sleep:2500,mutex:1000");
    ASSERT_TRUE(launcher);
    EXPECT_TRUE(ended(launcher));
    EXPECT_EQ(launcher.exit_code(), 0u);
    EXPECT_TRUE(record().has("show_window")) << "the accounting program was not started";

    std::vector<std::wstring> loaded;
    for (const auto& [name, content] : tree(markers)) loaded.push_back(name);
    EXPECT_TRUE(loaded.empty()) << "a planted DLL ran: " << win32::to_utf8(loaded.front());
}

}  // namespace
}  // namespace korvel::e2e
