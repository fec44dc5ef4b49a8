// The hand-over wait when the started program ends: the grace time after its end, the
// signals that still come first, and what the support log says. Time is the fake
// system's steady clock, moved on 10 ms by every timer event.
#include "handover/program_watch.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/launcher.h"
#include "handover/handover_wait.h"
#include "tests/host/fakes.h"
#include "ui/splash_layout.h"

namespace korvel {
namespace {

using handover::HandoverEnd;
using platform::ProbeResult;

constexpr const wchar_t* kSetup = L"C:\\set\\KLSetup.ini";
constexpr int kPeriod = ui::kSplashWindow.timer_ms;  // ms per timer event
constexpr int kNever = -1;
// The grace after the program's end that the README promises: 3 s.
constexpr std::uint64_t kGraceMs = 3000;

// Cuts each wide character down to one char, so text beyond ASCII is garbled. That is acceptable
// because the result is only printed when a check fails and is never compared.
std::string narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// ---- The watch itself: when the program ended, by the system's account -------------------

struct EndTimeCase {
    const char* name;
    // With 0 the test leaves this look out, and the watch's first look already finds the program
    // ended.
    std::uint64_t running_until;    // ms after the watch began: its last look seeing it run
    std::uint64_t seen_ended_at;    // the look that sees it ended
    std::optional<std::uint64_t> ms_ago;  // what the system says; nothing: no time known
    // The time of the look minus ms_ago, but never before running_until, and counted from the
    // start of the watch.
    std::uint64_t ended_after;      // what the watch takes
};
void PrintTo(const EndTimeCase& c, std::ostream* out) { *out << c.name; }

class EndTime : public ::testing::TestWithParam<EndTimeCase> {};

TEST_P(EndTime, TheSystemsTimeOfTheEndNoEarlierThanTheLastRunningLook) {
    const EndTimeCase& c = GetParam();
    fake::System clock;
    fake::StartedProcess process;
    clock.steady = 50000;
    handover::ProgramWatch watch(process, clock);
    if (c.running_until > 0) {
        clock.steady = 50000 + c.running_until;
        watch.look();
        ASSERT_FALSE(watch.has_ended());
    }
    clock.steady = 50000 + c.seen_ended_at;
    process.ended = platform::ProcessEnd{7u, c.ms_ago.value_or(0)};
    watch.look();
    ASSERT_TRUE(watch.has_ended());
    EXPECT_EQ(watch.exit_code(), std::optional<std::uint32_t>(7u));
    EXPECT_EQ(watch.ended_after_ms(), c.ended_after);

    // The grace runs from that moment, whenever the looks come.
    const std::uint64_t ended = 50000 + c.ended_after;
    clock.steady = std::max<std::uint64_t>(clock.steady, ended + kGraceMs - 1);
    watch.look();
    EXPECT_EQ(watch.grace_over(), clock.steady >= ended + kGraceMs);
    clock.steady = ended + kGraceMs;
    watch.look();
    EXPECT_TRUE(watch.grace_over());
    EXPECT_EQ(process.looks, c.running_until > 0 ? 2 : 1) << "asked again after its end";
}

// Worked rows: 300 - 4 = 296 and 2200 - 1500 = 700. An end 3600000 ms ago would lie before the
// look at 200 that saw the program running, so 200 is taken. An end 500 ms before a first look at
// 10 would lie before the watch itself, so it becomes 0. The two looks of a row are at least 100
// ms apart because the watch skips asking when looks come closer together.
INSTANTIATE_TEST_SUITE_P(
    Table, EndTime,
    ::testing::Values(
        EndTimeCase{"between_two_asks", 200, 300, 4, 296},
        EndTimeCase{"no_time_from_the_system", 200, 300, std::nullopt, 300},
        EndTimeCase{"clock_set_back_since", 200, 300, 3600000, 200},
        EndTimeCase{"after_a_long_stall", 200, 2200, 1500, 700},
        EndTimeCase{"stall_longer_than_the_grace", 200, 5200, 4000, 1200},
        EndTimeCase{"ended_before_the_first_look", 0, 10, 500, 0}),
    [](const auto& test) { return std::string(test.param.name); });

// A hundred looks 10 ms apart lead to ten questions, at 10, 110 and so on to 910. The next is due
// at 1010, which is the first look after the end is set, so the end is found there and the count
// stops at 11.
TEST(ProgramWatch, AsksTheSystemOnceALookPeriodAndNotAfterTheEnd) {
    fake::System clock;
    fake::StartedProcess process;
    handover::ProgramWatch watch(process, clock);
    for (int t = 10; t <= 1000; t += kPeriod) {
        clock.steady = static_cast<std::uint64_t>(t);
        watch.look();
    }
    EXPECT_EQ(process.looks, 10);
    process.ended = platform::ProcessEnd{0u, 0};
    for (int t = 1010; t <= 2000; t += kPeriod) {
        clock.steady = static_cast<std::uint64_t>(t);
        watch.look();
    }
    EXPECT_EQ(process.looks, 11);
    EXPECT_EQ(watch.ended_after_ms(), 1010u);
}

// ---- The wait: what ends it, and when -------------------------------------------------

struct EndCase {
    const char* name;
    // Need not fall on a timer event. An end at 5 is first visible at the event at 10, with an age
    // of 5 ms.
    int program_ends_at;            // ms after the wait began, or kNever
    int mutex_at;                   // the mutex appears (a process of its own), or kNever
    const wchar_t* written_at_end;  // CloseDown=1 or Selector=!, written just before the end
    int closed_at;                  // a close event (the user), or kNever
    HandoverEnd end;
    // For program_ended this is the first timer event at or after the end plus the 3 s grace: 5 +
    // 3000 = 3005, so 3010; 2205 + 3000 = 5205, so 5210.
    int ends_at;                    // the timer event (ms) whose handling ends the wait
    // Also 0 in the row where the program writes CloseDown=1, so the wait must have put the key
    // back after reading it.
    const wchar_t* close_down_after;
    bool message;
};
void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

// Holds the fake system and the values the wait changes through its context. Each test gets a
// fresh fixture, so counts and keys of one row do not reach the next.
class ProgramEnd : public ::testing::TestWithParam<EndCase> {
protected:
    void SetUp() override {
        w.files.add_folder(L"C:\\set");
        w.files.add_file(kSetup);
        w.profile.set(kSetup, L"Accounting Program", L"CloseDown", L"0");
        w.profile.set(kSetup, L"Accounting Program", L"Selector", L"K");
        w.window.open();
        // Drops what opening the window may have queued, so that the events come from the source
        // set by the test and the tick counts below are exact.
        w.window.queue.clear();
        w.system.steady = 100000;
    }
    // Time as the wait sees it: each event comes one timer period later.
    int now() const { return static_cast<int>(w.system.steady - 100000); }

    fake::World w;
    fake::StartedProcess process;
    std::uint32_t ticks = 0;
    double progress = 0.0;
    bool setup_mode = false;
};

TEST_P(ProgramEnd, EndsTheGraceAfterTheProgramUnlessASignalComesFirst) {
    const EndCase& c = GetParam();
    handover::ProgramWatch watch(process, w.system);
    handover::WaitContext wait{w.window, w.mutexes, w.profile,  w.dialogs, kSetup,
                               ticks,    progress,  setup_mode, &watch};
    w.window.source = [&] {
        w.system.steady += kPeriod;
        const int t = now();
        if (c.program_ends_at != kNever && t >= c.program_ends_at) {
            if (!process.ended && c.written_at_end) {
                const std::wstring signal = c.written_at_end;
                const auto eq = signal.find(L'=');
                w.profile.set(kSetup, L"Accounting Program", signal.substr(0, eq),
                              signal.substr(eq + 1));
            }
            process.ended = platform::ProcessEnd{3u, static_cast<std::uint64_t>(t - c.program_ends_at)};
        }
        w.mutexes.fallback =
            c.mutex_at != kNever && t >= c.mutex_at ? ProbeResult::exists : ProbeResult::missing;
        if (c.closed_at != kNever && t >= c.closed_at) return platform::event::close;
        return platform::event::timer;
    };

    EXPECT_EQ(handover::wait_for_handover(wait, w.files), c.end);
    EXPECT_EQ(now(), c.ends_at);
    EXPECT_EQ(w.profile.value(kSetup, L"Accounting Program", L"CloseDown"), c.close_down_after);
    EXPECT_EQ(w.dialogs.shown.size(), c.message ? 1u : 0u) << "a message the user did not ask for";
    // The wait's other rules hold meanwhile: every event counted, the texts shown at the 150th.
    const int timer_events = c.end == HandoverEnd::window_closed ? c.ends_at / kPeriod - 1
                                                              : c.ends_at / kPeriod;
    EXPECT_EQ(ticks, static_cast<std::uint32_t>(timer_events));
    EXPECT_EQ(w.window.visible[6], timer_events >= 150);
    if (c.end == HandoverEnd::program_ended) {
        EXPECT_GE(c.ends_at - c.program_ends_at, static_cast<int>(kGraceMs));
        EXPECT_LT(c.ends_at - c.program_ends_at,
                  static_cast<int>(kGraceMs) + kPeriod)
            << "not within the grace and one timer period of the end";
    }
}

// The rows set each signal against the grace that starts at 5 and ends at 3005. A mutex at 1000
// wins, one at 3500 comes too late. Signals written just before the exit are found at the first
// event, so they must be read before the end is acted on. With neither an end nor a signal the
// wait has no limit of its own up to 20000, when the user closes the window.
INSTANTIATE_TEST_SUITE_P(
    Table, ProgramEnd,
    ::testing::Values(
        EndCase{"exits_at_once_without_a_signal", 5, kNever, nullptr, kNever,
                HandoverEnd::program_ended, 3010, L"0", false},
        EndCase{"exits_later_between_two_ticks", 2205, kNever, nullptr, kNever,
                HandoverEnd::program_ended, 5210, L"0", false},
        EndCase{"its_own_process_takes_the_mutex_within_the_grace", 5, 1000, nullptr, kNever,
                HandoverEnd::running, 1000, L"0", false},
        EndCase{"close_down_written_then_exits", 5, kNever, L"CloseDown=1", kNever,
                HandoverEnd::close_requested, 10, L"0", false},
        EndCase{"not_installed_written_then_exits", 5, kNever, L"Selector=!", kNever,
                HandoverEnd::not_installed, 10, L"0", true},
        EndCase{"mutex_only_after_the_grace", 5, 3500, nullptr, kNever,
                HandoverEnd::program_ended, 3010, L"0", false},
        EndCase{"the_user_closes_within_the_grace", 5, kNever, nullptr, 2000,
                HandoverEnd::window_closed, 2000, L"0", false},
        EndCase{"runs_on_until_the_user_closes", kNever, kNever, nullptr, 20000,
                HandoverEnd::window_closed, 20000, L"0", false}),
    [](const auto& test) { return std::string(test.param.name); });

// ---- The run: the watch wired to the start, and the support log ------------------------

class RunWithEndedProgram : public ::testing::Test {
protected:
    void SetUp() override {
        fake::add_installed_site(w);
        w.files.add_file(L"C:\\PROGRA~1\\OSTREL~1\\mercat.exe");
        w.mutexes.fallback = ProbeResult::missing;
        w.window.source = [this] {
            w.system.steady += kPeriod;
            return platform::event::timer;
        };
    }
    void run() {
        start_program(w.platform, program);
        Main(w.platform, program);
    }
    // The program's end (exit code 1) is in the log, before the hand-over to its process.
    void expect_the_end_logged_before_the_hand_over() const {
        std::size_t ended = w.log.lines.size(), handed_over = w.log.lines.size();
        for (std::size_t i = 0; i < w.log.lines.size(); ++i) {
            if (w.log.lines[i].find(L"ended, exit code 1,") != std::wstring::npos) ended = i;
            if (w.log.lines[i].find(L"runs (Running_Korvel)") != std::wstring::npos) handed_over = i;
        }
        ASSERT_LT(handed_over, w.log.lines.size()) << narrow(w.log.all());
        EXPECT_LT(ended, handed_over) << narrow(w.log.all());
    }
    fake::World w;
    ProgramState program;
};

TEST_F(RunWithEndedProgram, ClosesQuietlyAndLogsTheExitCode) {
    // The process has ended before the run begins. It is first asked at the first timer event, 10
    // ms after the start, and reports an age of 0, which gives the 10 ms in the log line.
    w.processes.process->ended = platform::ProcessEnd{0xC0000005u, 0};
    run();
    EXPECT_EQ(w.processes.starts.size(), 1u) << "started again";
    EXPECT_TRUE(w.dialogs.shown.empty());
    EXPECT_FALSE(w.window.is_open());
    EXPECT_TRUE(w.log.has(L"Hand-over: the accounting program ended, exit code 3221225477 "
                          L"(0xC0000005), 10 ms after it was started"))
        << narrow(w.log.all());
    EXPECT_TRUE(w.log.has(L"Hand-over: the accounting program had ended, and no signal came "
                          L"within 3 s of its end"));
    EXPECT_EQ(w.profile.value(L"C:\\users\\u\\AppData\\Roaming\\Ostrel\\KLSetup.ini",
                              L"Accounting Program", L"CloseDown"),
              L"0");
}

TEST_F(RunWithEndedProgram, AnEndBeforeTheMutexIsLoggedBeforeTheHandOver) {
    w.processes.process->ended = platform::ProcessEnd{1u, 0};
    int events = 0;
    w.window.source = [&] {
        w.system.steady += kPeriod;
        if (++events == 100) w.mutexes.fallback = ProbeResult::exists;
        return platform::event::timer;
    };
    run();
    expect_the_end_logged_before_the_hand_over();
}

// The program ends and its own process signals before the watch's next look: the log
// still names the end, before the hand-over.
TEST_F(RunWithEndedProgram, AnEndJustBeforeTheSignalIsLoggedToo) {
    int events = 0;
    w.window.source = [&] {
        w.system.steady += kPeriod;
        ++events;
        if (events == 3) w.processes.process->ended = platform::ProcessEnd{1u, 0};
        if (events == 4) w.mutexes.fallback = ProbeResult::exists;
        return platform::event::timer;
    };
    run();
    expect_the_end_logged_before_the_hand_over();
}

// Without a handle there is nothing to watch, so neither the end nor the grace may play a part.
// Only the mutex, the settings file and the user can end this wait.
TEST_F(RunWithEndedProgram, WithoutAHandleFromTheShellTheWaitIsAsBefore) {
    w.processes.result.process = nullptr;
    w.processes.result.through_shell = true;
    w.processes.process->ended = platform::ProcessEnd{0u, 0};  // not seen: no handle
    int events = 0;
    w.window.source = [&] {
        w.system.steady += kPeriod;
        return ++events == 1000 ? platform::event::close : platform::event::timer;
    };
    run();
    // One probe for each timer event and none for the close event. Had the end been seen, the wait
    // would have stopped at about the 301st event, when the grace was over.
    EXPECT_EQ(w.mutexes.names.size(), 999u) << "the wait ended before the user closed it";
    EXPECT_TRUE(w.log.has(L"Hand-over: no handle of the program's process came back from the "
                          L"shell's elevation; the wait cannot see it end"))
        << narrow(w.log.all());
    EXPECT_TRUE(w.log.has(L"Hand-over: the window was closed"));
    EXPECT_FALSE(w.log.has(L"ended, exit code"));
}

}  // namespace
}  // namespace korvel
