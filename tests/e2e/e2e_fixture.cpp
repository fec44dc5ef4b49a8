#include "e2e_fixture.h"

#include "screen.h"
#include "tests/support/dialog_driver.h"

namespace korvel::e2e {

using namespace drive;  // the dialog driver

::testing::AssertionResult ended(const Process& process, std::chrono::milliseconds timeout) {
    if (process.wait_for_exit(timeout)) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure()
                   << "still running after " << timeout.count() << " ms";
    // A process that will not end is often waiting at a dialog, so its caption and texts go into
    // the failure.
    if (const HWND found = find_dialog(process.pid())) {
        const Dialog message(found);
        failure << ", showing the message \"" << win32::to_utf8(message.caption()) << "\"";
        for (const auto& text : message.texts()) failure << ": " << win32::to_utf8(text);
    }
    return failure;
}

// Manual reset and initially closed: once opened, the gate stays open for every waiter. If the
// named event already exists, this opens it with its current state.
StandInGate::StandInGate() : event_(CreateEventW(nullptr, TRUE, FALSE, L"Korvel_StandIn_Gate")) {}

void StandInGate::open() const { (void)SetEvent(event_.get()); }

// Processes end before the folders are removed, because Windows will not delete a running
// executable.
void E2eTest::SetUp() {
    end_processes_named({L"Korvel.exe", L"Mercat.exe"});
    scratch_ = temp_folder() + L"\\Korvel e2e";
    program_folder_ = scratch_ + L"\\Program Files Long Name\\Ostrel Korvel Test";
    remove_tree(scratch_);
    remove_tree(settings_folder());
    ASSERT_FALSE(exists(scratch_)) << "cannot clear the scratch folder";
    ASSERT_FALSE(exists(settings_folder())) << "cannot clear the settings folder";
    create_folders(program_folder_);
    ASSERT_TRUE(copy_file(launcher_under_test(), program_folder_ + L"\\Korvel.exe"))
        << "no launcher at " << win32::to_utf8(launcher_under_test());
}

void E2eTest::TearDown() {
    // The launcher and the stand-in of a failed test must not disturb the next one.
    end_processes_named({L"Korvel.exe", L"Mercat.exe"});
    // These variables belong to the test process itself, so they would otherwise carry over into
    // the next test.
    SetEnvironmentVariableW(L"KORVEL_STANDIN_PLAN", nullptr);
    SetEnvironmentVariableW(L"KORVEL_STANDIN_RECORD", nullptr);
    // The prefix is shared with the demo: no control folder of a test may outlive it.
    remove_tree(settings_folder());
}

void E2eTest::add_stand_in() const {
    ASSERT_TRUE(copy_file(windows_path(KORVEL_E2E_STAND_IN), program_folder_ + L"\\Mercat.exe"))
        << "no built stand-in at " << KORVEL_E2E_STAND_IN;
}

Process E2eTest::start_launcher(const std::wstring& switches, const std::wstring& plan) const {
    return start_launcher_in(program_folder_, switches, plan);
}

Process E2eTest::start_launcher_in(const std::wstring& folder, const std::wstring& switches,
                                   const std::wstring& plan) const {
    // The launcher's child inherits its environment, and so the stand-in gets these.
    SetEnvironmentVariableW(L"KORVEL_STANDIN_PLAN", plan.empty() ? nullptr : plan.c_str());
    SetEnvironmentVariableW(L"KORVEL_STANDIN_RECORD", record_path().c_str());
    DWORD error = 0;
    Process launcher;
    // wine now and then refuses a start right after the last launcher ended (error 1359,
    // an internal error); a moment later the same start succeeds.
    for (int attempt = 0; attempt < 5 && !launcher; ++attempt) {
        // Five attempts have at most four pauses between them, 800 ms in all.
        if (attempt > 0) Sleep(200);
        launcher = start_program(folder + L"\\Korvel.exe", switches, folder, &error);
        if (!launcher && error != ERROR_INTERNAL_ERROR) break;
    }
    // A function that returns a value cannot use ASSERT, so callers must check for an empty
    // Process themselves.
    EXPECT_TRUE(launcher) << "Korvel.exe did not start, error " << error;
    return launcher;
}

bool E2eTest::wait_for_record(const std::string& key, std::chrono::milliseconds timeout) const {
    // The record is read anew on each poll, so a key written later is still found.
    return wait_until([&] { return record().has(key); }, timeout);
}

void HeldSplashTest::open_held_by_message() {
    launcher_ = start_launcher(L"");
    ASSERT_TRUE(launcher_);
    const HWND message = wait_for_dialog(launcher_.pid(), launcher_.handle(), kStartTimeout);
    ASSERT_NE(message, nullptr) << "no message to hold the window open";
    // Moved past the right edge of the primary screen, so that it does not cover the splash
    // window: at a width of 1280, x is 1330.
    Dialog(message).move_to(GetSystemMetrics(SM_CXSCREEN) + 50, 0);
    splash_ = find_splash_window(launcher_.pid());
    ASSERT_NE(splash_, nullptr) << "no splash window";
    SetCursorPos(0, 0);  // a pointer over the X would draw its border
}

void WaitingLauncherTest::start_waiting() {
    add_stand_in();
    launcher_ = start_launcher(L"", L"sleep:60000");
    ASSERT_TRUE(launcher_);
    splash_ = wait_for_splash_window(launcher_.pid(), launcher_.handle(), kStartTimeout);
    ASSERT_NE(splash_, nullptr) << "no splash window";
}

void WaitingLauncherTest::open_waiting() {
    // An ASSERT failing in the helper returns only from the helper; this wrapper stops here too.
    ASSERT_NO_FATAL_FAILURE(start_waiting());
    ASSERT_TRUE(wait_for_record("show_window", kStartTimeout)) << "the stand-in was not started";
    ASSERT_TRUE(launcher_.running())
        << "the launcher closed without a signal, exit code " << launcher_.exit_code();
}

void WaitingLauncherTest::expect_closed_without_asking() {
    bool asked = false;
    wait_until(
        [&] {
            // A test that listens as a screen reader does hears through this thread's queue.
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            // Once true it stays true, so a dialog that closes again before the launcher ends
            // still counts.
            asked = asked || find_dialog(launcher_.pid()) != nullptr;
            return !launcher_.running();
        },
        kExitTimeout);
    // The waiting is already done, so no more time is given; this adds the details of any open
    // dialog to the failure.
    ASSERT_TRUE(ended(launcher_, std::chrono::milliseconds(0)));
    EXPECT_FALSE(asked) << "the launcher showed a message";
    EXPECT_EQ(launcher_.exit_code(), 0u);
    EXPECT_FALSE(record().has("end")) << "the accounting program was ended";
}

// Must be called while a test is running, since the name comes from the current test.
// Parameterized names contain slashes, which would act as folders: AtEachScale/DisplayScaleTest
// becomes AtEachScale_DisplayScaleTest.
std::wstring E2eTest::artifact_path(const std::wstring& name) const {
    const std::wstring folder = windows_path(KORVEL_E2E_ARTIFACTS);
    create_folders(folder);
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::wstring prefix =
        win32::from_utf8(std::string(test->test_suite_name()) + "." + test->name());
    for (auto& c : prefix)
        if (c == L'/' || c == L'\\' || c == L':') c = L'_';
    return folder + L"\\" + prefix + L"." + name;
}

}  // namespace korvel::e2e
