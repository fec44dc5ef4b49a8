// One run of the launcher against fakes: the open event's steps in order, the launch,
// the missing-program message and the closing steps.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/controller.h"
#include "app/launcher.h"
#include "config/settings_files.h"
#include "handover/launch.h"
#include "tests/host/fakes.h"
#include "ui/controls.h"

namespace korvel {
namespace {

using ::testing::Test;

// The installed site set up here has no mercat.exe, so each test adds that file itself when the
// program is to be found. Left out, the run ends in the missing-program message.
class Road : public Test {
protected:
    void SetUp() override {
        fake::add_installed_site(w);
        w.mutexes.fallback = platform::ProbeResult::exists;  // the program takes over at once
    }
    // Both calls share the one ProgramState, and start_program comes before Main. Anything a test
    // changes in the fakes (files, command line, event source) has to be in place before this.
    void run() {
        start_program(w.platform, program);
        Main(w.platform, program);
    }
    // The INI file in the user's own settings folder, where the run writes the hand-over keys; the
    // folder part is what program.settings_folder holds after a run.
    static constexpr const wchar_t* kSetup = L"C:\\users\\u\\AppData\\Roaming\\Ostrel\\KLSetup.ini";
    fake::World w;
    ProgramState program;
};

TEST_F(Road, StartsTheAccountingProgramAndCloses) {
    // Added in lower case and started below as Mercat.exe, so the lookup has to disregard case.
    w.files.add_file(L"C:\\PROGRA~1\\OSTREL~1\\mercat.exe");
    // The arguments are given in another order and case than they are passed on: "/c p=secret
    // U=anna" becomes "V=Korvel U=anna P=secret /C". The names are put in capitals, the values
    // keep their case, and the launcher's own name is dropped.
    w.system.command = L"Korvel.exe /c p=secret U=anna";
    run();

    ASSERT_EQ(w.processes.starts.size(), 1u);
    EXPECT_EQ(w.processes.starts[0].exe, L"Mercat.exe");
    EXPECT_EQ(w.processes.starts[0].args, L"V=Korvel U=anna P=secret /C");
    EXPECT_EQ(w.profile.value(kSetup, L"Accounting Program", L"Selector"), L"K");
    EXPECT_EQ(w.profile.value(kSetup, L"Accounting Program", L"CloseDown"), L"0");
    EXPECT_TRUE(w.dialogs.shown.empty());
    EXPECT_FALSE(w.window.is_open());
    EXPECT_TRUE(w.files.has(L"C:\\users\\u\\AppData\\Roaming\\Ostrel"));
    EXPECT_EQ(program.settings_folder, L"C:\\users\\u\\AppData\\Roaming\\Ostrel");
    EXPECT_EQ(program.control_file_version, 2000);

    // The hand-over keys are written before the start; the window is refreshed, its
    // close control selected, and the closing steps end the run.
    const auto& log = w.window.log;
    // An entry that never came fails the order checks too.
    const auto at = [&](const std::wstring& entry) -> std::ptrdiff_t {
        // Finds the first entry of that text, so a step logged more than once is judged by its
        // earliest place.
        const auto found = std::find(log.begin(), log.end(), entry);
        if (found == log.end()) {
            // The -1 returned below would pass as the smaller side of EXPECT_LT, so the failure
            // has to be recorded here. ASSERT_* cannot be used, as the lambda returns a value.
            ADD_FAILURE() << "no \"" << std::string(entry.begin(), entry.end()) << "\" in the log";
            return -1;
        }
        return found - log.begin();
    };
    // Each check shares an entry with the next, so together they fix one order for all six steps.
    EXPECT_LT(at(L"open"), at(L"select 1"));
    EXPECT_LT(at(L"select 1"), at(L"restore"));
    EXPECT_LT(at(L"restore"), at(L"post 513"));
    EXPECT_LT(at(L"post 513"), at(L"post 1450"));
    EXPECT_LT(at(L"post 1450"), at(L"close"));
}

TEST_F(Road, AWindowThatCannotBeMadeIsReportedAndFails) {
    w.files.add_file(L"C:\\PROGRA~1\\OSTREL~1\\mercat.exe");
    // Makes the open fail with error 1400, the number that must come back at the end of the
    // reported text.
    w.window.refuse_open = 1400;
    run();
    EXPECT_TRUE(w.processes.starts.empty());
    // rfind from position 0 can match at the start alone, so this looks for log entries beginning
    // with "write": without a window, no INI key may be written.
    EXPECT_TRUE(std::none_of(w.profile.log.begin(), w.profile.log.end(),
                             [](const std::wstring& e) { return e.rfind(L"write", 0) == 0; }));
    EXPECT_TRUE(w.dialogs.shown.empty()) << "nothing is asked before the report";

    // The report is a separate call after the run. It shows the message and gives the exit code,
    // which is 0 when the window was made.
    EXPECT_EQ(report_window_failure(w.platform), kExitNoWindow);
    ASSERT_EQ(w.dialogs.shown.size(), 1u);
    EXPECT_EQ(w.dialogs.shown[0].text,
              L"Korvel cannot run at this time because its window could not be opened.||"
              L"error 1400");
    EXPECT_EQ(w.dialogs.shown[0].caption, L"Error Encountered");
}

TEST_F(Road, AWindowThatWasMadeReportsNothing) {
    w.files.add_file(L"C:\\PROGRA~1\\OSTREL~1\\mercat.exe");
    run();
    EXPECT_EQ(report_window_failure(w.platform), 0);
    EXPECT_TRUE(w.dialogs.shown.empty());
}

// The window as the run redraws it: what the copyright line reads at each whole redraw,
// and whether the settings folder had been made by then.
class RedrawWatch : public fake::Window {
public:
    explicit RedrawWatch(fake::FileSystem& files) : files_(files) {}
    // Control 0 stands for the whole window. The state is recorded before the base class handles
    // the call, and both vectors grow together, so one index means the same redraw in each.
    void redisplay(int control) override {
        if (control == 0) {
            // The window holds a pointer to the bound text, so the string is copied as it reads
            // now; a later change must not alter the record. A missing or null binding is recorded
            // as "<unbound>" instead of being dereferenced.
            const auto bound = texts.find(ui::COPYRIGHTLINE_2);
            copyright_at_redraw.push_back(
                bound != texts.end() && bound->second ? *bound->second : L"<unbound>");
            settings_folder_at_redraw.push_back(
                files_.has(L"C:\\users\\u\\AppData\\Roaming\\Ostrel"));
        }
        // The base class still has to log the call: the test looks for "redisplay 0" in that log.
        fake::Window::redisplay(control);
    }
    std::vector<std::wstring> copyright_at_redraw;
    std::vector<bool> settings_folder_at_redraw;

private:
    fake::FileSystem& files_;
};

TEST_F(Road, ShowsTheCopyrightLineBeforeTheSettingsFolderIsMade) {
    w.files.add_file(L"C:\\PROGRA~1\\OSTREL~1\\mercat.exe");
    w.system.year = 2031;
    RedrawWatch window(w.files);
    // The same fakes as w.platform but for the window, which is why run() cannot be used here and
    // w.window stays out of it.
    Platform platform{w.profile, w.files,  w.system,       w.processes, w.mutexes,
                      w.dialogs, window,   w.folder_tests, w.log,       w.background};
    start_program(platform, program);
    Main(platform, program);
    ASSERT_FALSE(window.copyright_at_redraw.empty()) << "the window was never redrawn";
    EXPECT_EQ(window.copyright_at_redraw[0], L"Copyright \u00A9 2031 Ostrel");
    // The folder does exist once the run is over, as the next check shows, so its absence at the
    // first redraw proves the order.
    EXPECT_FALSE(window.settings_folder_at_redraw[0]) << "drawn only after the folder was made";
    EXPECT_TRUE(w.files.has(L"C:\\users\\u\\AppData\\Roaming\\Ostrel"));
    EXPECT_EQ(window.log.at(1), L"redisplay 0");  // right after open
}

TEST_F(Road, MissingProgramShowsTheMessageAndCloses) {
    run();
    ASSERT_EQ(w.dialogs.shown.size(), 1u);
    const auto& m = w.dialogs.shown[0];
    EXPECT_EQ(m.caption, L"Error Encountered");
    EXPECT_EQ(m.icon, platform::MessageIcon::exclamation);
    EXPECT_TRUE(m.buttons.empty());  // a single "OK"
    EXPECT_EQ(m.text,
              L"Korvel cannot run at this time because Mercat.exe does not exist in|"
              L"the folder: C:\\PROGRA~1\\OSTREL~1.|"
              L"|"
              L"Try checking the properties of the icon used to run Korvel. Make|"
              L"certain the 'Start In' property points to the actual physical location|"
              L"of the Korvel program files. If the 'Start In' property is correct and|"
              L"this message still appears, the program must be reinstalled from the|"
              L"distribution media.");
    EXPECT_TRUE(w.processes.starts.empty());
    // No value at all: the hand-over keys are not written when the program is missing.
    EXPECT_FALSE(w.profile.value(kSetup, L"Accounting Program", L"Selector"));
    EXPECT_FALSE(w.window.is_open());
    EXPECT_NE(std::find(w.window.log.begin(), w.window.log.end(), L"post 513"),
              w.window.log.end());
}

// The check for the program asks whether the name exists, not whether it is a file, so a folder of
// that name leads to a start.
TEST_F(Road, FindsAFolderNamedMercatExe) {
    w.files.add_folder(L"C:\\PROGRA~1\\OSTREL~1\\mercat.exe");
    run();
    EXPECT_EQ(w.processes.starts.size(), 1u);
}

TEST_F(Road, CloseDownDuringTheRunClosesWithoutAsking) {
    w.files.add_file(L"C:\\PROGRA~1\\OSTREL~1\\mercat.exe");
    w.window.source = [] { return platform::event::close_down; };
    run();
    EXPECT_FALSE(w.window.is_open());
    EXPECT_TRUE(w.dialogs.shown.empty());
}

TEST(SettingsFolder, FallsBackToTheRootOfTheCurrentDrive) {
    fake::World w;
    w.files.add_folder(L"D:\\");
    w.files.cwd = L"D:\\";
    w.system.app_data.clear();
    ProgramState program;
    start_program(w.platform, program);
    Main(w.platform, program);
    EXPECT_EQ(program.settings_folder, L"\\Ostrel");
    EXPECT_TRUE(w.files.has(L"D:\\Ostrel"));
}

TEST(Migration, CopiesOnlyWhatTheSettingsFolderLacks) {
    struct Case {
        bool in_windows, in_settings, copied;
    } cases[] = {{true, false, true}, {true, true, false}, {false, false, false},
                 {false, true, false}};
    for (const auto& c : cases) {
        for (const std::wstring name : {L"KLSetup.ini", L"Korvel.ini"}) {
            fake::FileSystem files;
            files.add_folder(L"C:\\windows");
            files.add_folder(L"C:\\set");
            // The two contents differ so that the result shows which file won: "old" was copied,
            // "mine" was left alone.
            if (c.in_windows) files.add_file(L"C:\\windows\\" + name, "old");
            if (c.in_settings) files.add_file(L"C:\\set\\" + name, "mine");
            config::migrate_ini_files(files, L"C:\\windows", L"C:\\set");
            const std::string expected = c.copied ? "old" : (c.in_settings ? "mine" : "<missing>");
            EXPECT_EQ(files.contents(L"C:\\set\\" + name), expected);
            // The file is copied, not moved: the one in the Windows folder stays, and none appears
            // there if there was none.
            EXPECT_EQ(files.has(L"C:\\windows\\" + name), c.in_windows);
        }
    }
}

TEST(CopyrightLine, CarriesTheYearInFourDigits) {
    EXPECT_EQ(copyright_line(2026), L"Copyright \u00A9 2026 Ostrel");
    // A year below 1000 is padded with zeros, so 987 reads 0987.
    EXPECT_EQ(copyright_line(987), L"Copyright \u00A9 0987 Ostrel");
}

}  // namespace
}  // namespace korvel

namespace korvel {
namespace {

struct StartFailure : ::testing::Test {
    fake::World w;
    ProgramState program;
    void SetUp() override {
        w.files.add_folder(L"C:\\");
        w.files.add_folder(L"C:\\Program Files");
        w.files.add_folder(L"C:\\Program Files\\Ostrel Korvel");
        w.files.add_file(L"C:\\Program Files\\Ostrel Korvel\\mercat.exe");
    }
};

TEST_F(StartFailure, ShowsTheSystemsReasonAndCloses) {
    // The start fails with error 5, which the message must repeat after the folder.
    w.processes.result = {false, 5, false};
    start_program(w.platform, program);
    Main(w.platform, program);
    ASSERT_EQ(w.dialogs.shown.size(), 1u);
    EXPECT_EQ(w.dialogs.shown[0].caption, L"Error Encountered");
    EXPECT_EQ(w.dialogs.shown[0].text, L"Korvel could not start Mercat.exe in the folder: "
                                       L"C:\\Program Files\\Ostrel Korvel.||error 5");
    EXPECT_TRUE(w.mutexes.names.empty()) << "no wait for a program that did not start";
    EXPECT_FALSE(w.window.is_open());
}

TEST_F(StartFailure, DeclinedElevationClosesWithoutAMessage) {
    // 1223 is ERROR_CANCELLED, the user's own refusal at the elevation prompt. Unlike error 5
    // above it needs no message, but the window still closes and no mutex is asked for.
    w.processes.result = {false, 1223, true};
    start_program(w.platform, program);
    Main(w.platform, program);
    EXPECT_TRUE(w.dialogs.shown.empty());
    EXPECT_TRUE(w.mutexes.names.empty());
    EXPECT_FALSE(w.window.is_open());
}

}  // namespace
}  // namespace korvel
