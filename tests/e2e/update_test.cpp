// Staged updates and the manifest as the real launcher handles them in a program folder:
// what is installed before the accounting program starts, and what is left alone.
#include "e2e_fixture.h"
#include "screen.h"
#include "tests/support/dialog_driver.h"

namespace korvel::e2e {

using namespace drive;  // the dialog driver

namespace {

const std::wstring kHoldMutex = L"mutex,parent_end";  // held while the launcher runs

// A manifest the system accepts, so the stand-in starts whether or not it reads it.
const std::string kManifestXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\r\n"
    "  <assemblyIdentity type=\"win32\" name=\"Ostrel.Mercat\" version=\"1.0.0.0\"/>\r\n"
    "</assembly>\r\n";

class Update : public E2eTest {
protected:
    std::wstring in_folder(const std::wstring& name) const {
        return program_folder() + L"\\" + name;
    }
    // Runs the launcher until the stand-in has started and the launcher has closed.
    void run_to_the_end() const {
        Process launcher = start_launcher(L"", kHoldMutex);
        ASSERT_TRUE(launcher);
        ASSERT_TRUE(wait_for_record("show_window", kStartTimeout))
            << "the stand-in was not started; launcher exit code " << launcher.exit_code();
        EXPECT_TRUE(launcher.wait_for_exit(kExitTimeout)) << "the launcher did not close";
    }
};

TEST_F(Update, InstallsThreeStagedFilesBeforeTheLaunchAndLeavesTheRestAlone) {
    const std::wstring staging = in_folder(L"klUtemp");
    create_folders(staging + L"\\sub");
    // The accounting program itself comes only as a staged file.
    ASSERT_TRUE(copy_file(windows_path(KORVEL_E2E_STAND_IN), staging + L"\\Mercat.exe"));
    write_file(in_folder(L"a.dll"), "a-old");
    write_file(staging + L"\\a.dll", "a-new");
    write_file(in_folder(L"ro.dat"), "ro-old");
    ASSERT_TRUE(SetFileAttributesW(in_folder(L"ro.dat").c_str(), FILE_ATTRIBUTE_READONLY));
    write_file(staging + L"\\ro.dat", "ro-new");
    write_file(staging + L"\\KORVEL.EXE", "not this launcher");
    write_file(staging + L"\\hidden.dll", "hidden");
    ASSERT_TRUE(SetFileAttributesW((staging + L"\\hidden.dll").c_str(), FILE_ATTRIBUTE_HIDDEN));
    write_file(staging + L"\\system.dll", "system");
    ASSERT_TRUE(SetFileAttributesW((staging + L"\\system.dll").c_str(), FILE_ATTRIBUTE_SYSTEM));
    write_file(staging + L"\\sub\\inner.dll", "inner");
    const std::string launcher_bytes = read_all(in_folder(L"Korvel.exe"));
    const std::string stand_in_bytes = read_all(staging + L"\\Mercat.exe");

    run_to_the_end();
    ASSERT_FALSE(HasFatalFailure());

    const std::map<std::wstring, std::string> expected = {
        {L"Korvel.exe", launcher_bytes},
        {L"Mercat.exe", stand_in_bytes},
        {L"a.dll", "a-new"},
        {L"ro.dat", "ro-new"},
        {L"klUtemp", "<dir>"},
        {L"klUtemp\\KORVEL.EXE", "not this launcher"},
        {L"klUtemp\\hidden.dll", "hidden"},
        {L"klUtemp\\system.dll", "system"},
        {L"klUtemp\\sub", "<dir>"},
        {L"klUtemp\\sub\\inner.dll", "inner"},
    };
    auto found = tree(program_folder());
    found.erase(L"korvel.INI");  // the launcher's own settings file, when it writes one
    EXPECT_EQ(found, expected);
    EXPECT_FALSE(GetFileAttributesW(in_folder(L"ro.dat").c_str()) & FILE_ATTRIBUTE_READONLY);
}

TEST_F(Update, ProvidesOrWithdrawsTheManifestAsTheSettingAsks) {
    struct Case {
        const char* what;
        const wchar_t* value;  // nullptr: no key
        const char* manifest_before;
        const wchar_t* value_after;
        const char* manifest_after;
    };
    const std::string mine = "<!-- the site's own -->";
    const Case cases[] = {
        {"first run, no key", nullptr, nullptr, L"1", kManifestXml.c_str()},
        {"5 is rewritten as 1", L"5", nullptr, L"1", kManifestXml.c_str()},
        {"0 withdraws the manifest", L"0", mine.c_str(), L"0", nullptr},
        {"-1 provides it and stays", L"-1", nullptr, L"-1", kManifestXml.c_str()},
        {"a word counts as 0", L"yes", mine.c_str(), L"yes", nullptr},
        {"an existing manifest is not replaced", L"1", mine.c_str(), L"1", mine.c_str()},
    };
    add_stand_in();
    write_file(in_folder(L"mercatmanifest.xml"), kManifestXml);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        end_processes_named({L"Korvel.exe", L"Mercat.exe"});
        remove_tree(settings_folder());
        DeleteFileW(record_path().c_str());
        DeleteFileW(in_folder(L"mercat.exe.manifest").c_str());
        if (c.value) {
            create_folders(settings_folder());
            ASSERT_TRUE(WritePrivateProfileStringW(L"Ostrel Korvel", L"XPManifest", c.value,
                                                   setup_file().c_str()));
        }
        if (c.manifest_before) write_file(in_folder(L"mercat.exe.manifest"), c.manifest_before);

        run_to_the_end();
        ASSERT_FALSE(HasFatalFailure());

        EXPECT_EQ(read_profile(setup_file(), L"Ostrel Korvel", L"XPManifest"), c.value_after);
        EXPECT_EQ(read_all(in_folder(L"mercat.exe.manifest")),
                  c.manifest_after ? c.manifest_after : "<missing>");
        EXPECT_EQ(read_all(in_folder(L"mercatmanifest.xml")), kManifestXml);
    }
}

// A batch an earlier run left half-way: the new a.dll in place, the old one aside, which
// another program holds without sharing, so that it cannot be renamed back. The accounting
// program is not started, the user is told why, and the run ends with exit code 4. Once
// the file is free, the next start undoes the batch and installs it again.
TEST_F(Update, ABatchThatCanBeNeitherFinishedNorUndoneKeepsTheProgramFromStarting) {
    add_stand_in();
    const std::wstring work = in_folder(L"klUtemp\\~korvel-install");
    create_folders(work + L"\\0");
    write_file(in_folder(L"a.dll"), "a-new");
    write_file(work + L"\\0\\~korvel-old-0.tmp", "a-old");
    write_file(work + L"\\batch.prepared",
               "korvel update batch 3\n"
               "entry\tklUtemp\\a.dll\ta.dll\t~korvel-new-0.tmp\t"
               "klUtemp\\~korvel-install\\0\\~korvel-old-0.tmp\t1\t0\tmoved\nend\n");
    {
        const win32::unique_file held(CreateFileW((work + L"\\0\\~korvel-old-0.tmp").c_str(),
                                                  GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                                                  nullptr));
        ASSERT_TRUE(held);
        Process launcher = start_launcher(L"", kHoldMutex);
        ASSERT_TRUE(launcher);
        const HWND found = wait_for_dialog(launcher.pid(), launcher.handle(), kStartTimeout);
        ASSERT_NE(found, nullptr) << "no message; launcher exit code " << launcher.exit_code();
        const Dialog message(found);
        EXPECT_EQ(message.caption(), L"Error Encountered");
        EXPECT_EQ(message.button_captions(), std::vector<std::wstring>{L"OK"});
        const HWND icon = message.icon_window();
        ASSERT_NE(icon, nullptr) << "no icon";
        // Drawn a moment after the box appears.
        EXPECT_TRUE(drive::wait_until([&] { return shows_system_icon(icon, IDI_EXCLAMATION); },
                                      kStartTimeout))
            << "not the exclamation icon";
        const std::vector<std::wstring> texts = message.texts();
        ASSERT_EQ(texts.size(), 1u);
        const std::wstring head =
            L"Korvel cannot run at this time because an update of its program files could not be "
            L"finished in\nthe folder: " +
            short_path(program_folder()) + L".\n\na.dll: ";
        const std::wstring tail = L"\n\nThe update will be finished when Korvel is next started.";
        EXPECT_EQ(texts[0].substr(0, head.size()), head) << texts[0];
        ASSERT_GT(texts[0].size(), head.size() + tail.size()) << "no system error text";
        EXPECT_EQ(texts[0].substr(texts[0].size() - tail.size()), tail) << texts[0];
        EXPECT_TRUE(launcher.running()) << "the launcher must wait for the user";
        ASSERT_TRUE(message.press(L"OK"));
        EXPECT_TRUE(ended(launcher));
        EXPECT_EQ(launcher.exit_code(), 4u);
        EXPECT_FALSE(exists(record_path())) << "the accounting program was started";
    }
    run_to_the_end();
    EXPECT_EQ(read_all(in_folder(L"a.dll")), "a-new");
    EXPECT_FALSE(exists(work)) << "the installer's work folder stayed";
}

// On a terminal server others run the accounting program from the program folder all day.
// An update that replaces it and a DLL lands all the same: the running program's file is
// renamed aside (its name cannot be replaced), and what cannot be deleted yet goes at a
// later start.
TEST_F(Update, LandsWhileTheProgramRunsFromTheFolderElsewhere) {
    add_stand_in();
    const std::string old_program = read_all(in_folder(L"Mercat.exe"));
    const std::string new_program = old_program + "new";  // data after the image: it still runs
    create_folders(in_folder(L"klUtemp"));
    write_file(in_folder(L"klUtemp\\Mercat.exe"), new_program);
    write_file(in_folder(L"a.dll"), "a-old");
    write_file(in_folder(L"klUtemp\\a.dll"), "a-new");
    // The program of another session, running from the folder while the update lands.
    const std::wstring elsewhere = record_path() + L".elsewhere";
    SetEnvironmentVariableW(L"KORVEL_STANDIN_RECORD", elsewhere.c_str());
    SetEnvironmentVariableW(L"KORVEL_STANDIN_PLAN", L"sleep:15000");
    Process running = start_program(in_folder(L"Mercat.exe"), L"", program_folder());
    SetEnvironmentVariableW(L"KORVEL_STANDIN_RECORD", nullptr);
    SetEnvironmentVariableW(L"KORVEL_STANDIN_PLAN", nullptr);
    ASSERT_TRUE(running);
    ASSERT_TRUE(wait_until([&] { return exists(elsewhere); }, kStartTimeout));

    run_to_the_end();
    EXPECT_EQ(read_all(in_folder(L"Mercat.exe")), new_program);
    EXPECT_EQ(read_all(in_folder(L"a.dll")), "a-new");
    EXPECT_FALSE(exists(in_folder(L"klUtemp\\Mercat.exe")));
    EXPECT_TRUE(running.running()) << "the other session's program was disturbed";

    // Once it has ended, the next start leaves nothing of the update behind.
    TerminateProcess(running.handle(), 0);
    EXPECT_TRUE(ended(running));
    run_to_the_end();
    EXPECT_FALSE(exists(in_folder(L"klUtemp\\~korvel-install"))) << "an old file was left";
}

}  // namespace
}  // namespace korvel::e2e
