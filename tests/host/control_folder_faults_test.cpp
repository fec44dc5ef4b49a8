// Control folder resolution against fakes when things go wrong: a slow or dead server,
// a question that cannot be shown, a way back to the program folder that fails.
#include "config/control_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>

#include "config/control_folder_messages.h"
#include "tests/host/control_folder_fixture.h"

namespace korvel::config {
namespace {

using namespace control_folder_fixture;

// --- A slow or dead server ------------------------------------------------------------

TEST_F(ControlFolder, EveryFolderTestIsBoundedAndNeverEntersAFolderThatDidNotAnswer) {
    set_key(L"ControlPath", kNetwork);
    files.add_folder(kNetwork);  // there, but its server does not answer in time
    files.add_file(kProgram + L"\\control.dat");
    int tests = 0;
    folder_tests.answer = [&](const std::wstring& path) -> std::optional<platform::FolderAnswer> {
        ++tests;
        if (path == kNetwork && tests < 3) return platform::FolderAnswer::no_answer;
        return std::nullopt;
    };
    dialogs.answers = {retry, retry};  // the third test finds it answering again
    EXPECT_FALSE(resolve());
    EXPECT_EQ(captions(), (std::vector<std::wstring>{kMissing, kMissing}));
    EXPECT_EQ(folder_tests.log, (std::vector<std::wstring>(3, L"enter " + kNetwork)));
    // The bound the README promises: 5 s.
    for (const auto bound : folder_tests.bounds) EXPECT_EQ(bound, std::chrono::milliseconds(5000));
    // The worker's test is the entering: this thread enters no folder.
    EXPECT_EQ(std::count_if(files.log.begin(), files.log.end(),
                            [](const std::wstring& op) { return op.rfind(L"chdir ", 0) == 0; }),
              0);
    EXPECT_EQ(files.cwd, kProgramShort);
    EXPECT_EQ(writes(), (std::vector<std::wstring>{kCleared}));
}

// Once a folder on a file server has answered its test, what the step needs of it (that
// it can be entered, its long and short forms, the chooser's start) comes from the worker:
// no call from the window's thread reaches the server, whichever way the step goes.
TEST(ControlFolderOnAServer, AfterItsTestTheWindowsThreadAsksTheServerNothing) {
    // A setup file that would garble a name outside its code page: the short form is needed.
    class AnsiProfile : public fake::Profile {
    public:
        bool keeps(const std::wstring&, const std::wstring& value) override {
            return std::all_of(value.begin(), value.end(), [](wchar_t c) { return c <= 0xFF; });
        }
    };
    const std::wstring chosen = L"N:\\Shared\\\u03a9 Control", chosen_short = L"N:\\Shared\\CONTRO~1";
    const std::wstring empty = L"N:\\Shared\\Empty";
    struct Case {
        const char* what;
        std::wstring configured;
        std::vector<int> answers;
        std::vector<platform::FolderChoice> chosen;
        std::wstring recorded;
        std::wstring second_start;  // the chooser's start the second time, if any
    } cases[] = {
        {"the configured folder answers", kNetwork, {}, {}, kNetwork, L""},
        {"a folder chosen on the server", L"N:\\gone", {change_folder}, {chosen}, chosen_short, L""},
        {"the chooser starts at a folder on the server",
         L"N:\\gone", {change_folder, try_again_yes}, {empty, chosen}, chosen_short, empty},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnsiProfile profile;
        fake::FileSystem files;
        fake::Dialogs dialogs;
        fake::FolderTests folder_tests{files};
        for (const auto& folder : {std::wstring(L"C:\\"), std::wstring(L"C:\\Program Files"), kProgram,
                                   std::wstring(L"N:\\"), std::wstring(L"N:\\Shared"), kNetwork,
                                   chosen, empty})
            files.add_folder(folder);
        files.add_file(chosen + L"\\control.dat");
        files.short_names[fake::lower(kProgram)] = kProgramShort;
        files.short_names[fake::lower(chosen)] = chosen_short;
        files.cwd = kProgramShort;
        profile.set(kSetup, kSetupSection, L"ControlPath", c.configured);
        dialogs.answers.assign(c.answers.begin(), c.answers.end());
        dialogs.folders.assign(c.chosen.begin(), c.chosen.end());
        files.servers = {L"N:\\"};
        std::wstring control_folder, start_folder;
        EXPECT_EQ(resolve_control_folder({profile, files, dialogs, folder_tests}, kSetup, 2000,
                                         control_folder, start_folder),
                  ControlFolderOutcome::go_on);
        EXPECT_EQ(files.server_calls, std::vector<std::wstring>{});
        EXPECT_EQ(profile.value(kSetup, kSetupSection, L"ControlPath"), c.recorded);
        EXPECT_EQ(files.cwd, kProgramShort);
        if (!c.second_start.empty()) {
            ASSERT_EQ(dialogs.choices.size(), 2u);
            EXPECT_EQ(dialogs.choices[1].start, c.second_start);
        }
    }
}

// The chooser would enter its start folder on the window's thread: it gets one only when
// that folder has answered, and the folder that has just failed is not waited for again.
TEST_F(ControlFolder, TheChooserOpensAtOnceAfterTheFolderFailed) {
    set_key(L"ControlPath", kNetwork);
    files.add_folder(kNetwork);
    folder_tests.answer = [](const std::wstring& path) -> std::optional<platform::FolderAnswer> {
        if (path == kNetwork) return platform::FolderAnswer::no_answer;
        return std::nullopt;
    };
    dialogs.answers = {change_folder, try_again_yes};
    dialogs.folders = {platform::FolderChoice{}, kEmpty, kOther};
    EXPECT_FALSE(resolve());
    EXPECT_EQ(folder_tests.log,
              (std::vector<std::wstring>{L"enter " + kNetwork, L"exists " + kEmpty + L"\\control.dat",
                                         L"enter " + kEmpty, L"exists " + kOther + L"\\control.dat",
                                         L"forms " + kOther, L"enter " + kOther}));
    ASSERT_EQ(dialogs.choices.size(), 3u);
    EXPECT_EQ(dialogs.choices[0].start, L"");
    EXPECT_EQ(dialogs.choices[1].start, L"");
    EXPECT_EQ(dialogs.choices[2].start, kEmpty);
}

// A test that has not answered, then answers late, is not acted on: its folder is neither
// entered nor recorded.
TEST_F(ControlFolder, ALateAnswerIsIgnored) {
    struct Case {
        const char* what;
        std::vector<int> answers;
        std::vector<platform::FolderChoice> chosen;
        std::wstring silent;  // the path whose test gets no answer
        std::vector<std::wstring> captions;
        std::vector<std::wstring> writes;
        bool stops;
    } cases[] = {
        {"work offline: the program folder's control.dat", {work_offline}, {}, kProgram +
         L"\\control.dat", {kMissing, kNoFile}, {kCleared}, true},
        {"the chosen folder's control.dat", {change_folder, try_again_no}, {kOther},
         kOther + L"\\control.dat", {kMissing, kNotFound}, {kCleared}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        profile = {};
        dialogs = {};
        files.add_file(kProgram + L"\\control.dat");
        set_key(L"ControlPath", kNetwork);
        dialogs.answers.assign(c.answers.begin(), c.answers.end());
        dialogs.folders.assign(c.chosen.begin(), c.chosen.end());
        std::vector<std::wstring> late;
        folder_tests.answer = [&](const std::wstring& path) -> std::optional<platform::FolderAnswer> {
            if (path != c.silent) return std::nullopt;
            late.push_back(path);  // it would say yes, too late
            return platform::FolderAnswer::no_answer;
        };
        EXPECT_EQ(resolve(), c.stops);
        EXPECT_EQ(late.size(), 1u);
        EXPECT_EQ(captions(), c.captions);
        EXPECT_EQ(writes(), c.writes);
        EXPECT_EQ(files.long_path(files.cwd), kProgram);
    }
}

// The window's close control pressed while any test is pending ends the run at once, as
// "&Close Program" does: no further message, no write.
TEST_F(ControlFolder, ClosingTheWindowDuringATestStops) {
    struct Case {
        const char* what;
        std::vector<int> answers;
        std::vector<platform::FolderChoice> chosen;
        std::wstring pending;  // the test during which the window is closed
        std::size_t messages;  // shown before
    } cases[] = {
        {"the control folder", {}, {}, kNetwork, 0},
        {"work offline", {work_offline}, {}, kProgram + L"\\control.dat", 1},
        {"the chooser's start", {change_folder, try_again_yes}, {kEmpty}, kEmpty, 2},
        {"the chosen folder", {change_folder}, {kOther}, kOther + L"\\control.dat", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        profile = {};
        dialogs = {};
        files.add_file(kProgram + L"\\control.dat");
        set_key(L"ControlPath", kNetwork);
        dialogs.answers.assign(c.answers.begin(), c.answers.end());
        dialogs.folders.assign(c.chosen.begin(), c.chosen.end());
        folder_tests.answer = [&](const std::wstring& path) -> std::optional<platform::FolderAnswer> {
            if (path == c.pending) return platform::FolderAnswer::stopped;
            return std::nullopt;
        };
        EXPECT_TRUE(resolve());
        EXPECT_EQ(dialogs.shown.size(), c.messages);
        EXPECT_TRUE(dialogs.answers.empty());
        EXPECT_EQ(writes(), (std::vector<std::wstring>{kCleared}));
        EXPECT_EQ(files.cwd, kProgramShort);
    }
}

// --- Questions that cannot be shown -----------------------------------------------------

// A box or chooser that cannot be shown would be asked again at once, for ever: the run
// ends instead, after one plain message, or silently when even that cannot be shown.
TEST_F(ControlFolder, AQuestionThatCannotBeShownEndsTheRun) {
    const int no = platform::not_shown;
    const std::wstring kAsk = L"Missing Control File";  // the plain message's caption too
    struct Case {
        const char* what;
        std::vector<int> answers;
        std::vector<platform::FolderChoice> chosen;
        std::vector<std::wstring> captions;
    } cases[] = {
        {"the missing-folder message", {no}, {}, {kMissing, kAsk}},
        {"... and the plain message too", {no, no}, {}, {kMissing, kAsk}},
        {"the chooser", {change_folder}, {platform::FolderChoice::could_not_show()},
         {kMissing, kAsk}},
        {"the folder-without-control-file message", {change_folder, no}, {kEmpty},
         {kMissing, kNotFound, kAsk}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        profile = {};
        dialogs = {};
        set_key(L"ControlPath", kNetwork);
        dialogs.answers.assign(c.answers.begin(), c.answers.end());
        dialogs.folders.assign(c.chosen.begin(), c.chosen.end());
        EXPECT_TRUE(resolve());
        EXPECT_EQ(captions(), c.captions);
        EXPECT_TRUE(dialogs.folders.empty());
        EXPECT_EQ(writes(), (std::vector<std::wstring>{kCleared}));
        EXPECT_EQ(files.long_path(files.cwd), kProgram);
    }
    const platform::Message& last = dialogs.shown.back();
    EXPECT_EQ(last.text,
              L"The specified Control Folder (D:\\Empty) cannot be found,|"
              L"and the options could not be shown.|"
              L"The application cannot be run at this time.");
    EXPECT_TRUE(last.buttons.empty());
}

// --- The way back to the program folder --------------------------------------------------

TEST_F(ControlFolder, TheWayBackIsTheCurrentDirectoryAsTheSystemGaveIt) {
    set_key(L"ControlPath", kNetwork);
    files.unenterable.push_back(kProgram);  // the long form is past the system's path limit
    dialogs.answers = {change_folder};
    dialogs.folders = {kOther};
    dialogs.on_choose = [&] { files.cwd = kOther; };  // the shell leaves another folder current
    EXPECT_FALSE(resolve());
    EXPECT_EQ(files.cwd, kProgramShort);
    EXPECT_EQ(captions(), std::vector<std::wstring>{kMissing});
}

TEST_F(ControlFolder, AWayBackThatFailsStopsAndNamesTheFolder) {
    set_key(L"ControlPath", kNetwork);
    dialogs.answers = {change_folder};
    dialogs.folders = {kOther};
    // The shell leaves another folder current, and the program folder is gone meanwhile.
    dialogs.on_choose = [&] {
        files.cwd = kOther;
        files.unenterable.push_back(kProgramShort);
    };
    EXPECT_EQ(resolve_control_folder({profile, files, dialogs, folder_tests}, kSetup, 2000,
                                     control_folder, start_folder),
              ControlFolderOutcome::program_folder_lost);
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1].caption, L"Program Folder Not Found");
    EXPECT_EQ(dialogs.shown[1].text,
              L"The program folder located at|" + kProgramShort +
                  L"|cannot be made the current folder again,|"
                  L"the application cannot be run at this time.");
}

}  // namespace
}  // namespace korvel::config
