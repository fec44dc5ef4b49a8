// Folder tests on their worker: what counts as a folder that can be entered, the bound,
// an answer that comes too late, and a close while waiting.
#include "platform/win32/system/folder_tests.h"

#include <gtest/gtest.h>

#include "platform/win32/system/file_system.h"
#include "platform/win32/unique_any.h"
#include "test_support.h"

namespace korvel::win32 {
namespace {

using platform::FolderAnswer;
using namespace std::chrono_literals;

TEST(FolderTests, AnswerAsEnteringTheFolderWouldWithoutChangingTheCurrentDirectory) {
    test::TempFolder dir;
    const auto folder = dir / L"Control Folder";
    const auto file = dir / L"control.dat";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    test::write_bytes(file, "x");
    ASSERT_TRUE(SetCurrentDirectoryW(dir.path().c_str()));
    const std::wstring before = test::current_directory();

    Win32FolderTests tests(&plain_wait);
    struct Case {
        std::wstring path;
        FolderAnswer enter, exists;
    } cases[] = {
        {folder, FolderAnswer::yes, FolderAnswer::yes},
        {folder + L"\\", FolderAnswer::yes, FolderAnswer::yes},
        {L"Control Folder", FolderAnswer::yes, FolderAnswer::yes},  // from this thread's folder
        {L"C:\\", FolderAnswer::yes, FolderAnswer::yes},
        {file, FolderAnswer::no, FolderAnswer::yes},  // a file cannot be entered
        {dir / L"missing", FolderAnswer::no, FolderAnswer::no},
        {L"Q:\\no such drive", FolderAnswer::no, FolderAnswer::no},
        {L"", FolderAnswer::no, FolderAnswer::no},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
        EXPECT_EQ(tests.can_enter(c.path, 5s), c.enter);
        EXPECT_EQ(tests.exists(c.path, 5s), c.exists);
        EXPECT_EQ(test::current_directory(), before);
    }
}

// What the step records of a chosen folder, learned on the worker: its long form, from its
// short form too, and its short form.
TEST(FolderTests, LearnAFoldersLongAndShortForms) {
    test::TempFolder dir;
    const auto folder = dir / L"Control Folder With A Long Name";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    Win32FolderTests tests(&plain_wait);
    platform::FolderForms forms;
    ASSERT_EQ(tests.forms(folder, 5s, forms), FolderAnswer::yes);
    EXPECT_EQ(forms.long_form, long_path_name(folder));
    EXPECT_EQ(forms.short_form, short_path_name(folder));
    EXPECT_NE(forms.short_form, forms.long_form);
    platform::FolderForms again;
    ASSERT_EQ(tests.forms(forms.short_form, 5s, again), FolderAnswer::yes);
    EXPECT_EQ(again.long_form, forms.long_form);
    // A folder that is not there keeps its spelling.
    platform::FolderForms missing;
    ASSERT_EQ(tests.forms(dir / L"Not There", 5s, missing), FolderAnswer::yes);
    EXPECT_EQ(missing.long_form, dir / L"Not There");
}

// A drive without its medium must not raise the system's box from a thread no window owns.
TEST(FolderTests, TheWorkerRaisesNoSystemErrorBoxes) {
    Win32FolderTests tests(&plain_wait);
    const UINT wanted = SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX;
    UINT seen = 0;
    EXPECT_EQ(tests.run(
                  [&](const std::wstring&) {
                      seen = GetThreadErrorMode();
                      return true;
                  },
                  L"C:\\", 5s),
              FolderAnswer::yes);
    EXPECT_EQ(seen & wanted, wanted);
}

// A test that blocks until the gate opens, and says whether it did run to its end: the
// second to finish sets `both_finished`.
HANDLE gate = nullptr;
HANDLE both_finished = nullptr;
LONG finished = 0;
bool held_test(const std::wstring&) {
    (void)WaitForSingleObject(gate, INFINITE);
    if (InterlockedIncrement(&finished) == 2) (void)SetEvent(both_finished);
    return true;
}

TEST(FolderTests, ATestPastItsBoundIsGivenUpAndItsLateAnswerIsThrownAway) {
    const unique_handle opened(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const unique_handle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    gate = opened.get();
    both_finished = done.get();
    finished = 0;
    {
        // The wait is asked for the test's bound, and its end is the answer.
        std::vector<DWORD> waited_for;
        Win32FolderTests tests([&](HANDLE object, DWORD timeout_ms) {
            waited_for.push_back(timeout_ms);
            return plain_wait(object, timeout_ms);
        });
        EXPECT_EQ(tests.run(&held_test, L"C:\\", 200ms), FolderAnswer::no_answer);
        // A fresh test has a fresh bound and its own answer.
        EXPECT_EQ(tests.run(&Win32FolderTests::enterable, L"C:\\", 5s), FolderAnswer::yes);
        EXPECT_EQ(tests.run(&held_test, L"C:\\", 100ms), FolderAnswer::no_answer);
        EXPECT_EQ(waited_for, (std::vector<DWORD>{200, 5000, 100}));
    }  // the tester goes while its workers are stuck
    EXPECT_EQ(finished, 0) << "a held test ran on before its gate opened";
    ASSERT_TRUE(SetEvent(gate));
    // Generous: two threads that only have to return.
    EXPECT_EQ(WaitForSingleObject(done.get(), 30000), WAIT_OBJECT_0)
        << "the workers given up on did not run to their end";
}

TEST(FolderTests, AWindowClosedWhileWaitingStops) {
    const unique_handle opened(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    gate = opened.get();
    Win32FolderTests tests([](HANDLE, DWORD) { return WaitEnd::closed; });
    EXPECT_EQ(tests.run(&held_test, L"C:\\", 5s), FolderAnswer::stopped);
    ASSERT_TRUE(SetEvent(gate));
}

}  // namespace
}  // namespace korvel::win32
