// The hand-over wait as the accounting program sees it: each of its signals ends the wait,
// the not-installed message, the probe that never brings the mutex into being, and a
// program that cannot be started.
#include "e2e_fixture.h"
#include "tests/support/dialog_driver.h"

namespace korvel::e2e {

using namespace drive;  // the dialog driver

namespace {

using HandoverTest = E2eTest;

// The stand-in runs on until the launcher has ended: only the signal can end the wait.
TEST_F(HandoverTest, EachSignalOfTheProgramEndsTheWait) {
    const struct {
        const wchar_t* plan;
        const wchar_t* close_down_after;
    } cases[] = {
        {L"sleep:500,mutex,parent_end", L"0"},
        {L"sleep:500,closedown,parent_end", L"0"},  // written back to "0"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "plan " << std::string(c.plan, c.plan + wcslen(c.plan)));
        add_stand_in();
        Process launcher = start_launcher(L"", c.plan);
        ASSERT_TRUE(launcher);
        ASSERT_TRUE(wait_for_record("show_window", kStartTimeout));
        EXPECT_TRUE(ended(launcher));
        EXPECT_EQ(launcher.exit_code(), 0u);
        EXPECT_EQ(read_profile(setup_file(), L"Accounting Program", L"CloseDown"),
                  c.close_down_after);
        EXPECT_TRUE(wait_for_record("parent_end", kExitTimeout));
        EXPECT_EQ(record().value("parent_end"), L"ended") << "the launcher outlived the stand-in";
        end_processes_named({L"Mercat.exe"});
    }
}

TEST_F(HandoverTest, NotInstalledShowsItsMessageThenCloses) {
    add_stand_in();
    Process launcher = start_launcher(L"", L"sleep:500,selector,sleep:8000");
    ASSERT_TRUE(launcher);
    const HWND found = wait_for_dialog(launcher.pid(), launcher.handle(), kStartTimeout);
    ASSERT_NE(found, nullptr) << "no message; launcher exit code " << launcher.exit_code();
    const Dialog message(found);
    EXPECT_EQ(message.caption(), L"");
    EXPECT_EQ(message.texts(), std::vector<std::wstring>{
                                   L"Korvel has not been installed on this machine and cannot "
                                   L"run at this time."});
    EXPECT_EQ(message.button_captions(), std::vector<std::wstring>{L"OK"});
    EXPECT_EQ(message.icon_window(), nullptr);
    // Only its OK ends it. The close box's command, sent and handled, then a message behind
    // it: a box that took the close would be gone by then.
    DWORD_PTR result = 0;
    ASSERT_TRUE(SendMessageTimeoutW(found, WM_SYSCOMMAND, SC_CLOSE, 0, SMTO_ABORTIFHUNG, 5000,
                                    &result));
    (void)SendMessageTimeoutW(found, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
    EXPECT_TRUE(IsWindow(found)) << "the close box closed the message";
    EXPECT_TRUE(launcher.running());
    ASSERT_TRUE(message.press(L"OK"));
    EXPECT_TRUE(ended(launcher));
    EXPECT_EQ(read_profile(setup_file(), L"Accounting Program", L"Selector"), L"!");
}

TEST_F(HandoverTest, TheWaitNeverMakesTheMutexExistForAnotherProcess) {
    add_stand_in();
    // All through the launcher's wait the stand-in looks for the mutex, never making it
    // itself: a launcher that made it to probe would be seen. Then it takes over.
    Process launcher = start_launcher(L"", L"probe:3000,mutex,parent_end");
    ASSERT_TRUE(launcher);
    ASSERT_TRUE(wait_for_record("probes_existed", kStartTimeout + 5s));
    EXPECT_NE(record().value("probes"), L"0");
    EXPECT_EQ(record().value("probes_existed"), L"0");
    EXPECT_TRUE(ended(launcher));
}

TEST_F(HandoverTest, AProgramThatCannotBeStartedIsReported) {
    // A folder of that name passes the test for the program but cannot be run.
    create_folders(program_folder() + L"\\Mercat.exe");
    Process launcher = start_launcher(L"");
    ASSERT_TRUE(launcher);
    const HWND found = wait_for_dialog(launcher.pid(), launcher.handle(), kStartTimeout);
    ASSERT_NE(found, nullptr) << "no message; launcher exit code " << launcher.exit_code();
    const Dialog message(found);
    EXPECT_EQ(message.caption(), L"Error Encountered");
    const auto texts = message.texts();
    ASSERT_EQ(texts.size(), 1u);
    const std::wstring head = L"Korvel could not start Mercat.exe in the folder: " +
                              short_path(program_folder()) + L".\n\n";
    EXPECT_EQ(texts[0].substr(0, head.size()), head);
    EXPECT_GT(texts[0].size(), head.size()) << "no description of the error";
    ASSERT_TRUE(message.press(L"OK"));
    EXPECT_TRUE(ended(launcher));
}

}  // namespace
}  // namespace korvel::e2e
