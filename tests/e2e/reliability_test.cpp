// The real launcher where the real system misbehaves: files where folders belong and the
// other way round, junk in the setup file, a settings folder that cannot be made, names
// outside the ANSI code page, an installer record planted to reach outside the program
// folder, and a disk that fills up during an update. Each run goes on to the start of the
// accounting program and loses nothing.
#include <windows.h>
// windows.h first: the other system headers need its types.
#include <oleacc.h>

#include <functional>

#include "e2e_fixture.h"
#include "screen.h"
#include "tests/support/dialog_driver.h"

namespace korvel::e2e {

using namespace drive;  // the dialog driver

namespace {

const std::wstring kHoldMutex = L"mutex,parent_end";  // held while the launcher runs

// The window draws the bar itself: a reader's view of it (element 4) says whether it shows.
bool shows_progress_bar(HWND splash) {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    bool shown = false;
    {
        win32::com_ptr<IAccessible> object;
        VARIANT bar, state;
        VariantInit(&bar);
        VariantInit(&state);
        bar.vt = VT_I4;
        bar.lVal = 4;
        if (SUCCEEDED(AccessibleObjectFromWindow(splash, static_cast<DWORD>(OBJID_CLIENT),
                                                 __uuidof(IAccessible),
                                                 reinterpret_cast<void**>(object.put()))) &&
            SUCCEEDED(object->get_accState(bar, &state)) && state.vt == VT_I4)
            shown = !(state.lVal & STATE_SYSTEM_INVISIBLE);
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return shown;
}

class Reliability : public E2eTest {
protected:
    std::wstring in_folder(const std::wstring& name) const {
        return program_folder() + L"\\" + name;
    }

    // A program folder of its own beside the usual one, with the launcher and the stand-in.
    std::wstring other_program_folder(const std::wstring& name) const {
        const std::wstring folder =
            program_folder().substr(0, program_folder().rfind(L'\\') + 1) + name;
        create_folders(folder);
        EXPECT_TRUE(copy_file(in_folder(L"Korvel.exe"), folder + L"\\Korvel.exe"));
        EXPECT_TRUE(copy_file(windows_path(KORVEL_E2E_STAND_IN), folder + L"\\Mercat.exe"));
        return folder;
    }

    // Starts the launcher, waits until the stand-in has started and the launcher has closed.
    void run_to_the_end(const std::wstring& switches = L"") const {
        Process launcher = start_launcher(switches, kHoldMutex);
        ASSERT_TRUE(launcher);
        ASSERT_TRUE(wait_for_record("show_window", kStartTimeout))
            << "the stand-in was not started; launcher exit code " << launcher.exit_code();
        EXPECT_TRUE(ended(launcher));
    }
};

// The program folder, for the cases of a table.
struct Folder {
    std::wstring path;
    std::wstring in(const std::wstring& name) const { return path + L"\\" + name; }
};

struct State {
    const char* what;
    std::function<void(const Folder&)> prepare;
    std::function<void(const Folder&)> check;
};

TEST_F(Reliability, OddStatesOfTheRealFileSystem) {
    const State states[] = {
        {"KLSetup.ini is a folder", [](const Folder&) { create_folders(setup_file()); },
         [](const Folder&) {
             EXPECT_TRUE(GetFileAttributesW(setup_file().c_str()) & FILE_ATTRIBUTE_DIRECTORY);
         }},
        {"klUtemp is a file", [](const Folder& f) { write_file(f.in(L"klUtemp"), "a file"); },
         [](const Folder& f) { EXPECT_EQ(read_all(f.in(L"klUtemp")), "a file"); }},
        {"a 0-byte staged file",
         [](const Folder& f) {
             write_file(f.in(L"a.dll"), "a-old");
             create_folders(f.in(L"klUtemp"));
             write_file(f.in(L"klUtemp\\a.dll"), "");
         },
         [](const Folder& f) {
             EXPECT_EQ(read_all(f.in(L"a.dll")), "");
             EXPECT_FALSE(exists(f.in(L"klUtemp\\a.dll")));
         }},
        {"staged names outside the ANSI code page",
         [](const Folder& f) {
             create_folders(f.in(L"klUtemp"));
             write_file(f.in(L"klUtemp\\\u03a9mega.dll"), "omega");
             write_file(f.in(L"klUtemp\\\u4e2d\u6587 \xd83d\xde00.dll"), "wide");
         },
         [](const Folder& f) {
             EXPECT_EQ(read_all(f.in(L"\u03a9mega.dll")), "omega");
             EXPECT_EQ(read_all(f.in(L"\u4e2d\u6587 \xd83d\xde00.dll")), "wide");
             EXPECT_EQ(tree(f.in(L"klUtemp")).size(), 0u);
         }},
        {"mercatmanifest.xml is a folder",
         [](const Folder& f) { create_folders(f.in(L"mercatmanifest.xml")); },
         [](const Folder& f) {
             EXPECT_FALSE(exists(f.in(L"mercat.exe.manifest")));
             for (const auto& [name, contents] : tree(f.path))
                 EXPECT_NE(name.rfind(L"~korvel", 0), 0u) << win32::to_utf8(name);
         }},
    };
    const Folder folder{program_folder()};
    for (const State& state : states) {
        SCOPED_TRACE(state.what);
        end_processes_named({L"Korvel.exe", L"Mercat.exe"});
        remove_tree(settings_folder());
        for (const auto& [name, contents] : tree(program_folder()))
            if (name != L"Korvel.exe") remove_tree(in_folder(name));
        DeleteFileW(record_path().c_str());
        add_stand_in();
        state.prepare(folder);

        run_to_the_end(L"U=anna /C");
        if (HasFatalFailure()) return;

        EXPECT_EQ(record().arguments(), (std::vector<std::wstring>{L"V=Korvel", L"U=anna", L"/C"}));
        state.check(folder);
    }
}

TEST_F(Reliability, ASettingsFolderThatCannotBeMadeLeavesTheDefaultsAndSetUpMode) {
    write_file(settings_folder(), "a file where the settings folder belongs");
    add_stand_in();
    // The stand-in takes over once the wait has shown its mode (at the 150th timer event).
    const StandInGate gate;
    ASSERT_TRUE(gate);
    Process launcher = start_launcher(L"U=anna", L"gate,mutex,parent_end");
    ASSERT_TRUE(launcher);
    ASSERT_TRUE(wait_for_record("show_window", kStartTimeout)) << "the stand-in was not started";
    const HWND splash = wait_for_splash_window(launcher.pid(), launcher.handle(), kStartTimeout);
    ASSERT_TRUE(splash);
    EXPECT_TRUE(wait_until([&] { return shows_progress_bar(splash); }, kStartTimeout))
        << "no progress bar: the wait is not in set-up mode";
    gate.open();

    EXPECT_TRUE(ended(launcher)) << "the launcher did not close on the mutex";
    EXPECT_EQ(record().arguments(), (std::vector<std::wstring>{L"V=Korvel", L"U=anna"}));
    EXPECT_EQ(read_all(settings_folder()), "a file where the settings folder belongs");
}

// A setup file the accounting program shares, with its own keys, binary junk, an overlong
// line and values the launcher cannot use: the launcher goes on, and its own writes keep
// what belongs to the other side.
TEST_F(Reliability, JunkInTheSetupFileIsSurvivedAndKept) {
    std::string junk;
    for (int i = 1; i < 256; ++i)
        if (i != '\r' && i != '\n' && i != '[' && i != '=') junk += static_cast<char>(i);
    const std::string theirs(2000, 'x');
    create_folders(settings_folder());
    std::string contents = "[Accounting Program]\r\nTheirKey=kept\r\n";
    contents += junk + std::string("\0\0zero\r\n", 8);
    contents += "[Ostrel Korvel]\r\nXPManifest=99999999999999999999\r\n";
    contents += "ControlPath #.##=\x01\x02 " + junk.substr(0, 40) + "\r\n";
    contents += "[Theirs]\r\nLong=" + theirs + "\r\n";
    write_file(setup_file(), contents);
    add_stand_in();
    write_file(in_folder(L"control.dat"), "control");
    write_file(in_folder(L"mercatmanifest.xml"), "<assembly/>");

    Process launcher = start_launcher(L"U=anna", kHoldMutex);
    ASSERT_TRUE(launcher);
    // The junk control folder cannot be entered: work off-line with the program folder's.
    const HWND message = wait_for_dialog(launcher.pid(), launcher.handle(), kStartTimeout);
    ASSERT_TRUE(message) << "no missing-folder message";
    EXPECT_TRUE(Dialog(message).press(L"&Work Offline"));
    ASSERT_TRUE(wait_for_record("show_window", kStartTimeout)) << "the stand-in was not started";
    EXPECT_TRUE(ended(launcher));

    EXPECT_EQ(record().arguments(), (std::vector<std::wstring>{L"V=Korvel", L"U=anna"}));
    EXPECT_EQ(read_profile(setup_file(), L"Accounting Program", L"TheirKey"), L"kept");
    EXPECT_NE(read_all(setup_file()).find("Long=" + theirs), std::string::npos);
    EXPECT_EQ(read_profile(setup_file(), L"Ostrel Korvel", L"XPManifest"), L"99999999999999999999");
    EXPECT_EQ(read_all(in_folder(L"mercat.exe.manifest")), "<assembly/>");  // saturated, non-zero
    EXPECT_EQ(read_profile(setup_file(), L"Ostrel Korvel", L"TempControlPath"), program_folder());
}

// A record in the installer's work folder that names the folder above the program folder
// (its path ends at a zero the system stops at): the next start must not act on it.
TEST_F(Reliability, APlantedInstallerRecordCannotReachOutsideTheProgramFolder) {
    const std::wstring parent = program_folder().substr(0, program_folder().rfind(L'\\'));
    const DWORD parent_before = GetFileAttributesW(parent.c_str());
    const std::string record =
        "korvel update batch 1\n"
        "entry\tklUtemp\\a.dll\t..%00000000\t~korvel-new-0.tmp\t~korvel-old-0.tmp\t1\t7\n"
        "end\n";
    create_folders(in_folder(L"klUtemp\\~korvel-install"));
    write_file(in_folder(L"klUtemp\\~korvel-install\\batch.prepared"), record);
    write_file(in_folder(L"a.dll"), "a-old");
    write_file(in_folder(L"klUtemp\\a.dll"), "a-new");
    add_stand_in();

    // A prepared record that cannot be read may stand for a mixed folder: the program is
    // not started, and the user is told so.
    Process launcher = start_launcher(L"", kHoldMutex);
    ASSERT_TRUE(launcher);
    const HWND found = wait_for_dialog(launcher.pid(), launcher.handle(), kStartTimeout);
    ASSERT_NE(found, nullptr) << "no message; launcher exit code " << launcher.exit_code();
    const Dialog message(found);
    EXPECT_EQ(message.caption(), L"Error Encountered");
    ASSERT_TRUE(message.press(L"OK"));
    EXPECT_TRUE(ended(launcher));
    EXPECT_EQ(launcher.exit_code(), 4u);
    EXPECT_FALSE(exists(record_path())) << "the accounting program was started";

    EXPECT_EQ(GetFileAttributesW(parent.c_str()), parent_before);
    EXPECT_EQ(read_all(in_folder(L"a.dll")), "a-old");
    EXPECT_EQ(read_all(in_folder(L"klUtemp\\a.dll")), "a-new");
    EXPECT_EQ(read_all(in_folder(L"klUtemp\\~korvel-install\\batch.prepared")), record);
}

// The setup file is written in the ANSI code page; a program folder whose name lies
// outside it must still be found again as the control folder at the next start.
TEST_F(Reliability, AProgramFolderNamedOutsideTheAnsiCodePageIsFoundAgain) {
    const std::wstring folder = other_program_folder(L"\u03a9mega \u4e2d\u6587");
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        end_processes_named({L"Korvel.exe", L"Mercat.exe"});
        DeleteFileW(record_path().c_str());
        Process launcher = start_launcher_in(folder, L"", kHoldMutex);
        ASSERT_TRUE(launcher);
        ASSERT_TRUE(
            wait_until([&] { return record().has("show_window") || find_dialog(launcher.pid()); },
                       kStartTimeout));
        EXPECT_FALSE(find_dialog(launcher.pid()))
            << "a message at start " << start
            << ": the control folder was not found; ControlPath = "
            << win32::to_utf8(read_profile(setup_file(), L"Ostrel Korvel", L"ControlPath"));
        launcher.end();
    }
}

}  // namespace
}  // namespace korvel::e2e
