// The hand-over wait against fakes: the per-tick decision, the reveal, the progress bar
// and the ways the wait ends.
#include "handover/handover_wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "app/launcher.h"
#include "handover/launch.h"
#include "tests/host/fakes.h"

namespace korvel::handover {
namespace {

using platform::ProbeResult;

constexpr const wchar_t* kSetup = L"C:\\set\\KLSetup.ini";

// The context works on the fixture's own ticks, progress and setup_mode, so a test can change them
// after construction and read them back after a tick. It is declared last because members are
// initialised in order and it is built from the ones above.
struct Wait : ::testing::Test {
    fake::World w;
    std::uint32_t ticks = 0;
    double progress = 0.0;
    bool setup_mode = false;
    WaitContext monitor{w.window, w.mutexes, w.profile, w.dialogs,
                        kSetup,   ticks,     progress,  setup_mode};

    void SetUp() override {
        w.files.add_folder(L"C:\\set");
        w.files.add_file(kSetup);
        w.window.bind_number(5, &progress);
        w.window.open();
        // Drops whatever the opening queued, so that a test's own event list is all the wait gets
        // to see from the queue.
        w.window.queue.clear();
    }
    // nullopt leaves the key out of the file altogether, which is a different case from a key with
    // an empty value.
    void keys(std::optional<std::wstring> close_down, std::optional<std::wstring> selector) {
        if (close_down) w.profile.set(kSetup, L"Accounting Program", L"CloseDown", *close_down);
        if (selector) w.profile.set(kSetup, L"Accounting Program", L"Selector", *selector);
    }
    std::vector<std::wstring> shows() const {
        std::vector<std::wstring> out;
        // rfind with position 0 can match only at the start, so this is a prefix test. The entries
        // keep their log order, which the reveal tests compare.
        for (const auto& entry : w.window.log)
            if (entry.rfind(L"show", 0) == 0 || entry.rfind(L"text", 0) == 0) out.push_back(entry);
        return out;
    }
};

struct TickCase {
    const char* name;
    ProbeResult probe;
    std::optional<std::wstring> close_down, selector;
    bool ends;
    HandoverEnd end;
    const wchar_t* close_down_after;  // nullptr: never written
    bool message;
};
// Without this gtest would print a failing parameter as raw bytes.
void PrintTo(const TickCase& c, std::ostream* out) { *out << c.name; }

// Wait already derives from testing::Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class OneTick : public Wait, public ::testing::WithParamInterface<TickCase> {};

TEST_P(OneTick, DecidesByProbeThenCloseDownThenSelector) {
    const TickCase& c = GetParam();
    keys(c.close_down, c.selector);
    w.mutexes.answers = {c.probe};
    // Starts with a result that no row of the table expects, so a tick that ends the wait without
    // setting its reason is caught.
    HandoverEnd end = HandoverEnd::window_closed;
    EXPECT_EQ(on_timer(monitor, end), c.ends);
    if (c.ends) {
        EXPECT_EQ(end, c.end);
    }
    EXPECT_EQ(w.dialogs.shown.size(), c.message ? 1u : 0u);
    // keys() fills the profile through set, which leaves no trace in this log, so a write entry
    // found here comes from the tick itself.
    const bool wrote = std::any_of(w.profile.log.begin(), w.profile.log.end(),
                                   [](const std::wstring& e) { return e.rfind(L"write", 0) == 0; });
    EXPECT_EQ(wrote, c.close_down_after != nullptr);
    if (c.close_down_after) {
        EXPECT_EQ(w.profile.value(kSetup, L"Accounting Program", L"CloseDown"), c.close_down_after);
    }
    // The selector signal stays in the file for the accounting program to see.
    if (c.selector) {
        EXPECT_EQ(w.profile.value(kSetup, L"Accounting Program", L"Selector"), c.selector);
    }
    // One tick makes exactly one probe, and of this name.
    EXPECT_EQ(w.mutexes.names, std::vector<std::wstring>{L"Running_Korvel"});
    // Both exists and access_denied count as running. In that case the tick has to end before it
    // touches the file, so a CloseDown of 1 is left as it was.
    if (is_running(c.probe)) {
        EXPECT_TRUE(w.profile.log.empty()) << "keys read while running";
    }
}

// The 1 and the 31 blanks fill the 32 characters, so the x in position 33 is cut off. The trailing
// blanks are ignored as in the "1   " row, and the value counts as 1.
const std::wstring k33 = L"1" + std::wstring(31, L' ') + L"x";  // only 32 characters count

// Rows with several signals fix the precedence. An accepted CloseDown is reset to 0, while
// Selector is left alone. The match is strict: 01, yes and true are no CloseDown, and !! is no
// Selector, though one pair of quotes around ! is accepted. The names become part of the test
// names, so they must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, OneTick,
    ::testing::Values(
        TickCase{"running_wins_over_both_signals",
                 ProbeResult::exists, L"1", L"!", true, HandoverEnd::running, nullptr, false},
        TickCase{"held_by_an_elevated_program",
                 ProbeResult::access_denied, L"1", L"!", true, HandoverEnd::running, nullptr,
                 false},
        TickCase{"failed_probe_no_signal",
                 ProbeResult::failed, L"0", L"K", false, {}, nullptr, false},
        TickCase{"nothing_yet",
                 ProbeResult::missing, std::nullopt, std::nullopt, false, {}, nullptr, false},
        TickCase{"close_down_wins_over_not_installed",
                 ProbeResult::missing, L"1", L"!", true, HandoverEnd::close_requested, L"0",
                 false},
        TickCase{"close_down_with_blanks",
                 ProbeResult::missing, L"1   ", L"K", true, HandoverEnd::close_requested, L"0",
                 false},
        TickCase{"close_down_past_the_width",
                 ProbeResult::missing, k33, L"K", true, HandoverEnd::close_requested, L"0", false},
        TickCase{"leading_zero_is_no_signal",
                 ProbeResult::missing, L"01", L"K", false, {}, nullptr, false},
        TickCase{"yes_is_no_signal",
                 ProbeResult::missing, L"yes", L"K", false, {}, nullptr, false},
        TickCase{"true_is_no_signal",
                 ProbeResult::missing, L"true", L"k", false, {}, nullptr, false},
        TickCase{"not_installed",
                 ProbeResult::missing, L"0", L"!", true, HandoverEnd::not_installed, nullptr, true},
        TickCase{"not_installed_quoted_after_a_failed_probe",
                 ProbeResult::failed, L"0", L"\"!\"", true, HandoverEnd::not_installed, nullptr,
                 true},
        TickCase{"doubled_not_installed_is_no_signal",
                 ProbeResult::missing, L"0", L"!!", false, {}, nullptr, false}),
    [](const auto& test) { return std::string(test.param.name); });

// The accounting program writes Selector=! and CloseDown=1 in one write of its section,
// landing between the tick's read of CloseDown and its read of Selector.
class ProfileWrittenBetweenReads : public fake::Profile {
public:
    // Both keys change before the base class answers, so this very read already returns "!". The
    // flag limits this to the first read; otherwise a later read of Selector would set CloseDown
    // to 1 again after the tick had reset it.
    std::wstring read(const std::wstring& file, const std::wstring& section,
                      const std::wstring& key, const std::wstring& fallback) override {
        if (key == L"Selector" && !written) {
            set(file, section, L"Selector", L"!");
            set(file, section, L"CloseDown", L"1");
            written = true;
        }
        return fake::Profile::read(file, section, key, fallback);
    }
    bool written = false;
};

TEST_F(Wait, CloseDownWrittenTogetherWithNotInstalledWinsBetweenTheReads) {
    ProfileWrittenBetweenReads profile;
    profile.set(kSetup, L"Accounting Program", L"CloseDown", L"0");
    profile.set(kSetup, L"Accounting Program", L"Selector", L"K");
    WaitContext racing{w.window, w.mutexes, profile,  w.dialogs,
                       kSetup,   ticks,     progress, setup_mode};
    HandoverEnd end = HandoverEnd::window_closed;
    // CloseDown is 0 until Selector is read, so close_requested can come only from a read of
    // CloseDown made after that. Acting on the "!" at once would end in not_installed and show the
    // message.
    ASSERT_TRUE(on_timer(racing, end));
    EXPECT_TRUE(profile.written);
    EXPECT_EQ(end, HandoverEnd::close_requested);
    EXPECT_TRUE(w.dialogs.shown.empty()) << "no not-installed message";
    EXPECT_EQ(profile.value(kSetup, L"Accounting Program", L"CloseDown"), L"0");
    EXPECT_EQ(profile.value(kSetup, L"Accounting Program", L"Selector"), L"!");
}

TEST_F(Wait, RevealsTheStatusAtTheHundredFiftiethTickInNormalMode) {
    // Runs ticks 1 to 149; the call after the loop is the 150th.
    for (int k = 1; k < 150; ++k) {
        HandoverEnd end;
        ASSERT_FALSE(on_timer(monitor, end));
    }
    EXPECT_TRUE(shows().empty());
    HandoverEnd end;
    on_timer(monitor, end);
    EXPECT_EQ(shows(), (std::vector<std::wstring>{L"show 6", L"show 4", L"show 3", L"show 2"}));
    for (int k = 0; k < 50; ++k) on_timer(monitor, end);
    EXPECT_EQ(shows().size(), 4u) << "revealed once";
    EXPECT_TRUE(w.window.shown_progress.empty()) << "no progress in normal mode";
    EXPECT_EQ(progress, 0.0);
}

TEST_F(Wait, AdvancesTheProgressBarOnEveryTickInSetupMode) {
    setup_mode = true;
    HandoverEnd end;
    for (int k = 1; k <= 150; ++k) on_timer(monitor, end);
    // The new text goes into control 4 before that control is shown, and control 5, the progress
    // bar, takes the place that control 6 has in normal mode.
    EXPECT_EQ(shows(), (std::vector<std::wstring>{L"text 4", L"show 5", L"show 4", L"show 3",
                                                  L"show 2"}));
    EXPECT_EQ(w.window.control_text[4], kSetupStatusText);
    ASSERT_EQ(w.window.shown_progress.size(), 150u);  // also while still hidden
    EXPECT_NEAR(progress, 2.7, 1e-9);
    // 2.7 after 150 ticks is 0.018 a tick. That makes 99.99 after 5555 ticks and 100.008 after the
    // next, both far enough from 100 for rounding errors not to matter.
    for (int k = 151; k <= 5555; ++k) on_timer(monitor, end);
    EXPECT_LT(progress, 100.0);
    on_timer(monitor, end);
    EXPECT_GT(progress, 100.0) << "never clamped: the bar shows it full";
}

TEST_F(Wait, SetupModeWhenTheSetupFileIsMissingAtTheStart) {
    fake::FileSystem empty;
    w.mutexes.answers = {ProbeResult::missing, ProbeResult::exists};
    EXPECT_EQ(wait_for_handover(monitor, empty), HandoverEnd::running);
    EXPECT_TRUE(setup_mode);
    // Two probes and two progress values: the bar also advances on the tick that ends the wait.
    EXPECT_EQ(w.window.shown_progress.size(), 2u);

    // Reset by hand, so the second half shows that the mode stays off when the file exists, not
    // that the wait would switch it off.
    setup_mode = false;
    w.mutexes.answers = {ProbeResult::exists};
    EXPECT_EQ(wait_for_handover(monitor, w.files), HandoverEnd::running);
    EXPECT_FALSE(setup_mode);
}

TEST_F(Wait, EndsOnACloseOrCloseDownEventWithoutWritingAnything) {
    for (const int event : {platform::event::close, platform::event::close_down}) {
        w.window.queue = {platform::event::timer, platform::event::placement, event,
                          platform::event::timer};
        w.profile.log.clear();
        EXPECT_EQ(wait_for_handover(monitor, w.files), HandoverEnd::window_closed);
        EXPECT_EQ(w.window.queue.size(), 1u) << "the event after it is left alone";
        // Only writes are counted, because the timer event ahead of the close makes a tick that
        // may read the keys.
        EXPECT_EQ(std::count_if(w.profile.log.begin(), w.profile.log.end(),
                                [](const std::wstring& e) { return e.rfind(L"write", 0) == 0; }),
                  0);
    }
}

TEST_F(Wait, CountsOnlyTimerEventsAndShowsTheBusyCursor) {
    w.window.queue = {platform::event::placement, platform::event::timer, 9999,
                      platform::event::timer};
    // One answer for each timer event: the first lets the wait go on, the second ends it.
    w.mutexes.answers = {ProbeResult::missing, ProbeResult::exists};
    EXPECT_EQ(wait_for_handover(monitor, w.files), HandoverEnd::running);
    EXPECT_EQ(ticks, 2u);
    EXPECT_TRUE(w.window.busy);
}

TEST(Messages, NotInstalledAndStartFailed) {
    const auto ni = not_installed_message();
    EXPECT_EQ(ni.text, L"Korvel has not been installed on this machine and cannot run at this time.");
    EXPECT_EQ(ni.caption, L"");
    EXPECT_EQ(ni.icon, platform::MessageIcon::none);
    EXPECT_TRUE(ni.buttons.empty());
    EXPECT_FALSE(ni.cancellable);

    const auto sf = start_failed_message(L"C:\\PROGRA~1\\KORVEL", L"Access is denied.");
    // The folder is followed by the full stop of the sentence, then by the two bars and the error
    // text unchanged.
    EXPECT_EQ(sf.text, L"Korvel could not start Mercat.exe in the folder: C:\\PROGRA~1\\KORVEL.||"
                       L"Access is denied.");
    EXPECT_EQ(sf.caption, L"Error Encountered");
    EXPECT_EQ(sf.icon, platform::MessageIcon::exclamation);
}

}  // namespace
}  // namespace korvel::handover
