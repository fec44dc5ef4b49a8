// Control folder resolution against fakes: where the folder comes from, the user's
// answers when it cannot be reached, what is written, and how the step ends.
#include "config/control_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "app/launcher.h"
#include "config/control_folder_messages.h"
#include "config/settings_files.h"
#include "tests/host/fakes.h"

namespace korvel::config {
namespace {

const std::wstring kSetup = L"C:\\users\\u\\AppData\\Roaming\\Ostrel\\KLSetup.ini";
const std::wstring kProgram = L"C:\\Program Files\\Ostrel Korvel";
const std::wstring kProgramShort = L"C:\\PROGRA~1\\OSTREL~1";
const std::wstring kNetwork = L"N:\\Shared\\Control";  // the configured control folder
const std::wstring kOther = L"D:\\Other Control";      // holds control.dat
const std::wstring kOtherShort = L"D:\\OTHERC~1";      // the same, as the chooser may name it
const std::wstring kEmpty = L"D:\\Empty";              // holds no control.dat
const std::wstring kLocked = L"D:\\Locked";            // exists, cannot be entered
const std::wstring kVersionedKey = L"ControlPath #.##";

TEST(VersionedKeyName, WritesTheVersionWithTwoDecimalsInFourCharacters) {
    struct Case {
        int hundredths;
        const wchar_t* name;
    } cases[] = {{2000, L"ControlPath #.##"},  // the launcher's version: too wide
                 {150, L"ControlPath 1.50"},  {999, L"ControlPath 9.99"}, {5, L"ControlPath 0.05"},
                 {1000, L"ControlPath #.##"}, {-100, L"ControlPath #.##"}};
    for (const auto& c : cases) EXPECT_EQ(versioned_key_name(c.hundredths), c.name) << c.hundredths;
}

// A program folder reached by its short name, a configured control folder on a drive
// that may be gone, and a few folders to choose from.
class ControlFolder : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto& folder : {L"C:\\", L"C:\\Program Files", L"D:\\"})
            files.add_folder(folder);
        for (const auto& folder : {kProgram, kOther, kOtherShort, kEmpty, kLocked})
            files.add_folder(folder);
        files.add_file(kOther + L"\\control.dat");
        files.add_file(kOtherShort + L"\\control.dat");
        files.add_file(L"D:\\control.dat");
        files.add_file(kLocked + L"\\control.dat");
        files.unenterable.push_back(kLocked);
        files.short_names[fake::lower(kProgram)] = kProgramShort;
        files.short_names[fake::lower(kOther)] = kOtherShort;
        files.cwd = kProgramShort;
    }

    // Runs the step; true when the run is to stop (with exit code 0).
    bool resolve() {
        outcome = resolve_control_folder({profile, files, dialogs, folder_tests}, kSetup, 2000,
                                         control_folder, start_folder);
        EXPECT_NE(outcome, ControlFolderOutcome::program_folder_lost);
        return outcome == ControlFolderOutcome::stop;
    }

    void set_key(const std::wstring& key, const std::wstring& value) {
        profile.set(kSetup, kSetupSection, key, value);
    }
    std::optional<std::wstring> key(const std::wstring& name) const {
        return profile.value(kSetup, kSetupSection, name);
    }
    std::vector<std::wstring> writes() const {
        std::vector<std::wstring> out;
        const std::wstring prefix = L"write " + std::wstring(kSetupSection) + L"/";
        for (const auto& entry : profile.log)
            if (entry.rfind(prefix, 0) == 0) out.push_back(entry.substr(prefix.size()));
        return out;
    }
    std::vector<std::wstring> captions() const {
        std::vector<std::wstring> out;
        for (const auto& m : dialogs.shown) out.push_back(m.caption);
        return out;
    }

    fake::Profile profile;
    fake::FileSystem files;
    fake::Dialogs dialogs;
    fake::FolderTests folder_tests{files};
    std::wstring control_folder;
    std::wstring start_folder;
    ControlFolderOutcome outcome{};
};

// --- Which folder ----------------------------------------------------------------------

TEST_F(ControlFolder, WithoutAnyKeyRecordsTheProgramFolderInLongForm) {
    EXPECT_FALSE(resolve());
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(writes(),
              (std::vector<std::wstring>{L"ControlPath=" + kProgram, L"TempControlPath="}));
    EXPECT_EQ(control_folder, kProgram);
    EXPECT_EQ(start_folder, kProgramShort);  // as the system gave it
    EXPECT_EQ(files.cwd, kProgramShort);
}

TEST_F(ControlFolder, TheVersionedKeyComesFirst) {
    set_key(kVersionedKey, L"  \"" + kEmpty + L"\"  ");
    set_key(L"ControlPath", kNetwork);  // unreachable, but never tried
    EXPECT_FALSE(resolve());
    EXPECT_TRUE(dialogs.shown.empty());  // a reachable folder needs no control.dat
    EXPECT_EQ(writes(), (std::vector<std::wstring>{L"TempControlPath="}));
    EXPECT_EQ(key(L"ControlPath"), kNetwork);
    EXPECT_EQ(control_folder, kEmpty);
    EXPECT_EQ(files.cwd, kProgramShort);
    // The folder was entered for the test, then the program folder made current again.
    const auto entered = std::find(files.log.begin(), files.log.end(), L"chdir " + kEmpty);
    ASSERT_NE(entered, files.log.end());
    ASSERT_NE(entered + 1, files.log.end()) << "the program folder was not made current again";
    EXPECT_EQ(*(entered + 1), L"chdir " + kProgramShort);
}

TEST_F(ControlFolder, ABlankVersionedKeyFallsBackToControlPath) {
    set_key(kVersionedKey, L"   ");
    set_key(L"ControlPath", kOther);
    EXPECT_FALSE(resolve());
    EXPECT_EQ(control_folder, kOther);
    EXPECT_EQ(writes(), (std::vector<std::wstring>{L"TempControlPath="}));
}

TEST_F(ControlFolder, TempControlPathIsClearedBeforeTheFolderIsTried) {
    set_key(L"ControlPath", kNetwork);
    set_key(L"TempControlPath", kProgram);  // left by an earlier off-line run
    std::optional<std::wstring> at_message;
    dialogs.on_show = [&] { at_message = key(L"TempControlPath"); };
    dialogs.answers = {config::close_program};
    EXPECT_TRUE(resolve());
    EXPECT_EQ(at_message, L"");
    EXPECT_EQ(key(L"TempControlPath"), L"");
}

// --- The user's answers ---------------------------------------------------------------

struct Answers {
    const char* name;
    bool program_has_control_file;
    std::vector<int> answers;                         // to the messages, in order
    std::vector<std::optional<std::wstring>> chosen;  // chooser results; nullopt = cancel
    int network_appears_after = -1;  // the control folder comes back after that many messages
    // Expected:
    std::vector<std::wstring> captions;
    std::vector<std::wstring> writes;  // "Key=value" to the setup file, in order
    std::vector<std::wstring> chooser_starts;  // empty: one that did not answer
    bool stops;
    std::wstring control_folder;
};

void PrintTo(const Answers& answers, std::ostream* out) { *out << answers.name; }

class AnswersToTheMissingFolder : public ControlFolder,
                                  public ::testing::WithParamInterface<Answers> {};

const std::wstring kMissing = L"Missing Control File";
const std::wstring kNoFile = L"No Control File";
const std::wstring kNotFound = L"Control File Not Found";
const std::wstring kCleared = L"TempControlPath=";

TEST_P(AnswersToTheMissingFolder, LeadToTheirOutcome) {
    const Answers& c = GetParam();
    set_key(L"ControlPath", kNetwork);
    if (c.program_has_control_file) files.add_file(kProgram + L"\\control.dat");
    dialogs.answers.assign(c.answers.begin(), c.answers.end());
    dialogs.folders.assign(c.chosen.begin(), c.chosen.end());
    dialogs.on_show = [&] {
        if (static_cast<int>(dialogs.shown.size()) == c.network_appears_after)
            files.add_folder(kNetwork);
        EXPECT_EQ(files.long_path(files.cwd), kProgram) << "a message while inside another folder";
    };

    EXPECT_EQ(resolve(), c.stops);
    EXPECT_EQ(captions(), c.captions);
    EXPECT_EQ(writes(), c.writes);
    std::vector<std::wstring> starts;
    for (const auto& choice : dialogs.choices) {
        EXPECT_EQ(choice.title, L"Select a New Control Folder");
        starts.push_back(choice.start);
    }
    EXPECT_EQ(starts, c.chooser_starts);
    EXPECT_TRUE(dialogs.answers.empty()) << "answers left unused";
    EXPECT_TRUE(dialogs.folders.empty()) << "choices left unused";
    if (!c.stops) {
        EXPECT_EQ(control_folder, c.control_folder);
    }
    EXPECT_EQ(files.long_path(files.cwd), kProgram);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AnswersToTheMissingFolder,
    ::testing::Values(
        Answers{"WorkOfflineWithControlFile",
                true,
                {work_offline},
                {},
                -1,
                {kMissing},
                {kCleared, L"TempControlPath=" + kProgram},
                {},
                false,
                kProgram},
        Answers{"WorkOfflineWithoutControlFile",
                false,
                {work_offline},
                {},
                -1,
                {kMissing, kNoFile},
                {kCleared},
                {},
                true,
                {}},
        Answers{"RetryWhileStillMissing",
                false,
                {retry, retry, close_program},
                {},
                -1,
                {kMissing, kMissing, kMissing},
                {kCleared},
                {},
                true,
                {}},
        Answers{"RetryOnceItIsBack",
                false,
                {retry},
                {},
                1,
                {kMissing},
                {kCleared},
                {},
                false,
                kNetwork},
        Answers{"ClosedWithoutAButtonTriesAgain",
                false,
                {0, 0},
                {},
                2,
                {kMissing, kMissing},
                {kCleared},
                {},
                false,
                kNetwork},
        Answers{
            "CloseProgram", true, {close_program}, {}, -1, {kMissing}, {kCleared}, {}, true, {}},
        Answers{"ChangeToAFolderWithControlFile",
                false,
                {change_folder},
                {kOtherShort},
                -1,
                {kMissing},
                {kCleared, L"ControlPath=" + kOther},
                {L""},
                false,
                kOther},
        Answers{"ChooserCancelledOpensAgain",
                false,
                {change_folder},
                {std::nullopt, std::nullopt, kOther},
                -1,
                {kMissing},
                {kCleared, L"ControlPath=" + kOther},
                {L"", L"", L""},
                false,
                kOther},
        Answers{"ChangeToADriveRoot",
                false,
                {change_folder},
                {L"D:\\"},
                -1,
                {kMissing},
                {kCleared, L"ControlPath=D:\\"},
                {L""},
                false,
                L"D:\\"},
        Answers{"ChangeToAFolderWithoutControlFileThenNo",
                false,
                {change_folder, try_again_no},
                {kEmpty},
                -1,
                {kMissing, kNotFound},
                {kCleared},
                {L""},
                true,
                {}},
        Answers{"WithoutControlFileYesChoosesAgainFromThere",
                false,
                {change_folder, try_again_yes},
                {kEmpty, kOther},
                -1,
                {kMissing, kNotFound},
                {kCleared, L"ControlPath=" + kOther},
                {L"", kEmpty},
                false,
                kOther},
        Answers{"WithoutControlFileClosedChoosesAgain",
                false,
                {change_folder, 0},
                {kEmpty, kOther},
                -1,
                {kMissing, kNotFound},
                {kCleared, L"ControlPath=" + kOther},
                {L"", kEmpty},
                false,
                kOther},
        // Holding control.dat is not being reachable: the chosen folder is tried too.
        Answers{"ChangeToAnUnenterableFolderAsksAgain",
                false,
                {change_folder, close_program},
                {kLocked},
                -1,
                {kMissing, kMissing},
                {kCleared, L"ControlPath=" + kLocked},
                {L""},
                true,
                {}},
        // "&No" cannot be taken back: even a later successful "&Work Offline" ends the
        // program once the loop is left.
        Answers{"NoIsNotTakenBack",
                true,
                {change_folder, try_again_no, work_offline},
                {L"N:\\Gone"},
                -1,
                {kMissing, kNotFound, kMissing},
                {kCleared, L"TempControlPath=" + kProgram},
                {L""},
                true,
                {}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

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
    for (const auto bound : folder_tests.bounds) EXPECT_EQ(bound, std::chrono::seconds(5));
    // Entered once, after it answered, and left at once.
    EXPECT_EQ(std::count(files.log.begin(), files.log.end(), L"chdir " + kNetwork), 1);
    EXPECT_EQ(files.cwd, kProgramShort);
    EXPECT_EQ(writes(), (std::vector<std::wstring>{kCleared}));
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
                                         L"enter " + kOther}));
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
    set_key(L"ControlPath", kOther);
    files.unenterable.push_back(kProgram);  // the long form is past the system's path limit
    EXPECT_FALSE(resolve());
    EXPECT_EQ(files.cwd, kProgramShort);
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(ControlFolder, AWayBackThatFailsStopsAndNamesTheFolder) {
    set_key(L"ControlPath", kOther);
    files.unenterable.push_back(kProgramShort);  // gone while the control folder was tried
    EXPECT_EQ(resolve_control_folder({profile, files, dialogs, folder_tests}, kSetup, 2000,
                                     control_folder, start_folder),
              ControlFolderOutcome::program_folder_lost);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].caption, L"Program Folder Not Found");
    EXPECT_EQ(dialogs.shown[0].text,
              L"The program folder located at|" + kProgramShort +
                  L"|cannot be made the current folder again,|"
                  L"the application cannot be run at this time.");
}

// --- Texts ----------------------------------------------------------------------------

TEST_F(ControlFolder, MissingFolderMessageNamesBothFoldersInSevenLines) {
    set_key(L"ControlPath", kNetwork + L"   ");
    dialogs.answers = {close_program};
    ASSERT_TRUE(resolve());
    ASSERT_EQ(dialogs.shown.size(), 1u);
    const platform::Message& m = dialogs.shown[0];
    EXPECT_EQ(m.text,
              L"The specified Control Folder (N:\\Shared\\Control) cannot be found. |"
              L"|"
              L"If this is a notebook computer that has been disconnected from|"
              L"its network, you can work off-line by temporarily using the Control|"
              L"File in your program folder located at C:\\Program Files\\Ostrel Korvel. |"
              L"|"
              L"Please select from the following options.");
    EXPECT_EQ(m.caption, L"Missing Control File");
    EXPECT_EQ(m.icon, platform::MessageIcon::question);
    EXPECT_EQ(m.buttons, (std::vector<std::wstring>{L"&Work Offline", L"&Retry", L"&Change Folder",
                                                    L"&Close Program"}));
    EXPECT_EQ(m.default_button, 1);
    EXPECT_TRUE(m.cancellable);
}

TEST_F(ControlFolder, NoControlFileMessage) {
    set_key(L"ControlPath", kNetwork);
    dialogs.answers = {work_offline};
    ASSERT_TRUE(resolve());
    ASSERT_EQ(dialogs.shown.size(), 2u);
    const platform::Message& m = dialogs.shown[1];
    EXPECT_EQ(m.text,
              L"No Control File exists in your program folder,|"
              L"the application cannot be run at this time.");
    EXPECT_EQ(m.caption, L"No Control File");
    EXPECT_EQ(m.icon, platform::MessageIcon::exclamation);
    EXPECT_TRUE(m.buttons.empty());  // one "OK"
}

TEST_F(ControlFolder, FolderWithoutControlFileMessageNamesTheChosenFolder) {
    set_key(L"ControlPath", kNetwork);
    dialogs.answers = {change_folder, try_again_no};
    dialogs.folders = {kEmpty};
    ASSERT_TRUE(resolve());
    ASSERT_EQ(dialogs.shown.size(), 2u);
    const platform::Message& m = dialogs.shown[1];
    EXPECT_EQ(m.text,
              L"No Control File exists in the selected folder located at|"
              L"D:\\Empty.|"
              L"Do you want to try again?");
    EXPECT_EQ(m.caption, L"Control File Not Found");
    EXPECT_EQ(m.icon, platform::MessageIcon::question);
    EXPECT_EQ(m.buttons, (std::vector<std::wstring>{L"&Yes", L"&No"}));
    EXPECT_EQ(m.default_button, 2);
}

// --- Within a whole run ----------------------------------------------------------------

class RunWithControlFolder : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto& folder :
             {L"C:\\", L"C:\\windows", L"C:\\users", L"C:\\users\\u", L"C:\\users\\u\\AppData",
              L"C:\\users\\u\\AppData\\Roaming", L"C:\\users\\u\\AppData\\Roaming\\Ostrel",
              L"C:\\Program Files", L"D:\\"})
            w.files.add_folder(folder);
        w.files.add_folder(kProgram);
        w.files.add_folder(kOther);
        w.files.add_file(kOther + L"\\control.dat");
        w.files.short_names[fake::lower(kProgram)] = kProgramShort;
        w.files.add_file(kProgramShort + L"\\mercat.exe");
        w.files.cwd = kProgram;
        w.profile.set(kSetup, kSetupSection, L"ControlPath", kNetwork);
        w.mutexes.fallback = platform::ProbeResult::exists;  // the program takes over at once
    }
    bool run() {
        ProgramState program;
        start_program(w.platform, program);
        try {
            Main(w.platform, program);
        } catch (const fake::System::Exit& exit) {
            exit_code = exit.code;
            return true;
        }
        return false;
    }
    fake::World w;
    int exit_code = -1;
};

TEST_F(RunWithControlFolder, StoppingEndsTheProcessBeforeTheStandardOpenHandling) {
    w.dialogs.answers = {close_program};
    EXPECT_TRUE(run());
    EXPECT_EQ(exit_code, 0);
    const auto& log = w.window.log;
    EXPECT_EQ(std::find(log.begin(), log.end(), L"select 1"), log.end());
    EXPECT_EQ(std::find(log.begin(), log.end(), L"post 513"), log.end());
    EXPECT_TRUE(w.processes.starts.empty());
    EXPECT_FALSE(w.profile.value(kSetup, kHandoverSection, L"Selector"));
    EXPECT_EQ(w.files.cwd, kProgram);
}

TEST_F(RunWithControlFolder, EndsWithoutLaunchingWhenTheWayBackFailsOrTheWindowIsClosed) {
    struct Case {
        const char* what;
        bool way_back_fails;
        int exit_code;
    } cases[] = {{"the way back fails", true, 1}, {"the window is closed", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake::World world;
        for (const auto& folder : {L"C:\\", L"C:\\users", L"C:\\users\\u"}) world.files.add_folder(folder);
        world.files.add_folder(kProgram);
        world.files.add_folder(kOther);
        world.files.add_file(kProgram + L"\\mercat.exe");
        world.files.cwd = kProgram;
        world.profile.set(kSetup, kSetupSection, L"ControlPath", kOther);
        if (c.way_back_fails) world.files.unenterable.push_back(kProgram);
        else world.folder_tests.answer = [](const std::wstring&) {
            return std::optional<platform::FolderAnswer>(platform::FolderAnswer::stopped);
        };
        ProgramState program;
        start_program(world.platform, program);
        int code = -1;
        try {
            Main(world.platform, program);
        } catch (const fake::System::Exit& exit) {
            code = exit.code;
        }
        EXPECT_EQ(code, c.exit_code);
        EXPECT_TRUE(world.processes.starts.empty());
    }
}

TEST_F(RunWithControlFolder, AChosenFolderLeavesTheLaunchInTheProgramFolder) {
    w.dialogs.answers = {change_folder};
    w.dialogs.folders = {kOther};
    EXPECT_FALSE(run());
    EXPECT_EQ(w.profile.value(kSetup, kSetupSection, L"ControlPath"), kOther);
    ASSERT_EQ(w.processes.starts.size(), 1u);  // mercat.exe was found in the program folder
    EXPECT_EQ(w.dialogs.shown.size(), 1u);     // only the missing-folder message
}

}  // namespace
}  // namespace korvel::config
