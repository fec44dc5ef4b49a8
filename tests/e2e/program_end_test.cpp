// The accounting program that ends during the hand-over wait: without a signal the splash
// goes a grace time after it, never before; a process of its own that takes over within
// that time, and a signal written just before the end, are handled as always.
#include <algorithm>
#include <cstdio>

#include "e2e_fixture.h"
#include "tests/support/dialog_driver.h"

namespace korvel::e2e {
namespace {

std::wstring log_text() { return win32::from_utf8(read_all(settings_folder() + L"\\Korvel.log")); }

std::int64_t exit_time_100ns(HANDLE process) {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    return static_cast<std::int64_t>((static_cast<ULONGLONG>(exited.dwHighDateTime) << 32) |
                                     exited.dwLowDateTime);
}

struct EndCase {
    const char* name;
    const wchar_t* plan;
    const wchar_t* wait_end;   // how the log says the wait ended
    const wchar_t* exit_line;  // the program's end as the log gives it; nullptr: either way
};
void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class ProgramEndTest : public E2eTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ProgramEndTest, TheSplashGoesWhenItsProgramIsGone) {
    const EndCase& c = GetParam();
    add_stand_in();
    Process launcher = start_launcher(L"", c.plan);
    ASSERT_TRUE(launcher);
    ASSERT_TRUE(wait_for_record("show_window", kStartTimeout)) << "the stand-in was not started";
    ASSERT_TRUE(ended(launcher));
    EXPECT_EQ(launcher.exit_code(), 0u);
    EXPECT_EQ(drive::find_dialog(launcher.pid()), nullptr);

    const std::wstring log = log_text();
    const auto dump = win32::to_utf8(log);
    EXPECT_NE(log.find(std::wstring(L"Hand-over: the accounting program ") + c.wait_end),
              std::wstring::npos)
        << dump;
    if (c.exit_line) {
        EXPECT_NE(log.find(c.exit_line), std::wstring::npos) << dump;
    }
    // Written back as after every close-down; left at "0" otherwise.
    EXPECT_EQ(read_profile(setup_file(), L"Accounting Program", L"CloseDown"), L"0");
    // Started once: an ended program is never started again.
    const auto lines = record().lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.first == "pid"; }),
              1);
}

INSTANTIATE_TEST_SUITE_P(
    Plans, ProgramEndTest,
    ::testing::Values(
        EndCase{"exits_at_once_with_a_code", L"exit:7",
                L"had ended, and no signal came within 3 s of its end",
                L"Hand-over: the accounting program ended, exit code 7, "},
        // The copy takes the mutex as soon as its parent has ended, however long it took to
        // start.
        EndCase{"hands_over_to_a_process_of_its_own",
                L"child:parent_end+mutex+sleep:60000,child_waits,exit:0", L"runs (Running_Korvel)",
                L"Hand-over: the accounting program ended, exit code 0, "},
        EndCase{"writes_close_down_and_exits", L"closedown,exit:0",
                L"asked the launcher to close (CloseDown)", nullptr}),
    case_name<EndCase>);

using ProgramEndTimeTest = E2eTest;

TEST_F(ProgramEndTimeTest, NotBeforeTheGraceAfterTheEnd) {
    add_stand_in();
    Process launcher = start_launcher(L"", L"exit:3");
    ASSERT_TRUE(launcher);
    ASSERT_TRUE(ended(launcher));
    ASSERT_TRUE(record().has("ended_at"));
    // The stand-in records its end just before it ends: the span to the launcher's end is,
    // if anything, longer than the real one.
    const double span_ms =
        static_cast<double>(exit_time_100ns(launcher.handle()) -
                            std::stoll(record().value("ended_at"))) / 1e4;
    RecordProperty("program_end_to_launcher_end_ms", std::to_string(span_ms));
    std::printf("program's end -> launcher's end: %.1f ms\n", span_ms);
    // The README's 3 s grace, less a small allowance for the two clocks it is told by.
    EXPECT_GT(span_ms, 2950.0) << "the splash went before the grace was over";
}

}  // namespace
}  // namespace korvel::e2e
