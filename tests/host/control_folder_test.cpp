// Control folder resolution against fakes: where the folder comes from, the user's
// answers when it cannot be reached, what is written, and the texts shown.
#include "config/control_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "config/control_folder_messages.h"
#include "tests/host/control_folder_fixture.h"

namespace korvel::config {
namespace {

using namespace control_folder_fixture;

// Checks the control-folder step alone, from the setup file's keys to the folder it settles on. A
// test sets keys and queues the answers to messages and chooser, calls resolve(), then compares
// what the fakes recorded: the writes in order, the captions, the folder tests and the current
// directory. The queues must be filled before resolve(), which uses them up as it goes. A table
// drives the paths through the missing-folder message, and the last tests pin the wording and
// buttons of three messages.
TEST(VersionedKeyName, WritesTheVersionWithTwoDecimalsInFourCharacters) {
    struct Case {
        // The version times 100: 150 is written 1.50, and 5 is padded to 0.05.
        int hundredths;
        // Four characters end at 9.99: 1000 would need five for 10.00, and -100 five for -1.00, so
        // both get the placeholder instead of a number.
        const wchar_t* name;
    } cases[] = {{2000, L"ControlPath #.##"},  // the launcher's version: too wide
                 {150, L"ControlPath 1.50"},  {999, L"ControlPath 9.99"}, {5, L"ControlPath 0.05"},
                 {1000, L"ControlPath #.##"}, {-100, L"ControlPath #.##"}};
    for (const auto& c : cases) EXPECT_EQ(versioned_key_name(c.hundredths), c.name) << c.hundredths;
}

// --- Which folder ----------------------------------------------------------------------

TEST_F(ControlFolder, WithoutAnyKeyRecordsTheProgramFolderInLongForm) {
    EXPECT_FALSE(resolve());
    EXPECT_TRUE(dialogs.shown.empty());
    // The current directory is the short form, so the recorded path has been turned into the long
    // one. The list is in order: ControlPath is recorded before TempControlPath is cleared.
    EXPECT_EQ(writes(),
              (std::vector<std::wstring>{L"ControlPath=" + kProgram, L"TempControlPath="}));
    EXPECT_EQ(control_folder, kProgram);
    EXPECT_EQ(start_folder, kProgramShort);  // as the system gave it
    EXPECT_EQ(files.cwd, kProgramShort);
}

TEST_F(ControlFolder, TheVersionedKeyComesFirst) {
    // The blanks outside the quotes and the quotes themselves are dropped: the step must arrive at
    // D:\Empty. The fixture passes version 2000, which is why the key's name ends in the
    // placeholder.
    set_key(kVersionedKey, L"  \"" + kEmpty + L"\"  ");
    set_key(L"ControlPath", kNetwork);  // unreachable, but never tried
    EXPECT_FALSE(resolve());
    EXPECT_TRUE(dialogs.shown.empty());  // a reachable folder needs no control.dat
    EXPECT_EQ(writes(), (std::vector<std::wstring>{L"TempControlPath="}));
    // A folder taken from the versioned key is not copied into ControlPath.
    EXPECT_EQ(key(L"ControlPath"), kNetwork);
    EXPECT_EQ(control_folder, kEmpty);
    EXPECT_EQ(files.cwd, kProgramShort);
    // Tested by the worker, which opens it as entering it would; never made current here.
    EXPECT_EQ(folder_tests.log, std::vector<std::wstring>{L"enter " + kEmpty});
    EXPECT_EQ(std::find(files.log.begin(), files.log.end(), L"chdir " + kEmpty), files.log.end());
}

TEST_F(ControlFolder, ABlankVersionedKeyFallsBackToControlPath) {
    // Blanks alone count as no value; otherwise the step would go on with an empty path instead of
    // reading ControlPath.
    set_key(kVersionedKey, L"   ");
    set_key(L"ControlPath", kOther);
    EXPECT_FALSE(resolve());
    EXPECT_EQ(control_folder, kOther);
    EXPECT_EQ(writes(), (std::vector<std::wstring>{L"TempControlPath="}));
}

TEST_F(ControlFolder, TempControlPathIsClearedBeforeTheFolderIsTried) {
    set_key(L"ControlPath", kNetwork);
    set_key(L"TempControlPath", kProgram);  // left by an earlier off-line run
    // Holds the key's value while the message is up, since the value after the run cannot show
    // which came first. It starts without a value, which is unequal to an empty string, so a
    // message that never appears fails the check too.
    std::optional<std::wstring> at_message;
    dialogs.on_show = [&] { at_message = key(L"TempControlPath"); };
    dialogs.answers = {config::close_program};
    EXPECT_TRUE(resolve());
    EXPECT_EQ(at_message, L"");
    EXPECT_EQ(key(L"TempControlPath"), L"");
}

// --- The user's answers ---------------------------------------------------------------

struct Answers {
    // Also the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    // The fixture puts no control.dat in the program folder; true adds one, which is what lets
    // working offline succeed.
    bool program_has_control_file;
    // 0 is a box closed without a button: the missing-folder message then tries the folder again,
    // and the one about a folder without control.dat goes back to the chooser, as Yes does.
    std::vector<int> answers;                         // to the messages, in order
    std::vector<std::optional<std::wstring>> chosen;  // chooser results; nullopt = cancel
    // Compared with the number of messages shown so far, the current one included. With 1 the
    // folder appears while the first message is up, so the retry finds it; -1 never matches.
    int network_appears_after = -1;  // the control folder comes back after that many messages
    // Expected:
    std::vector<std::wstring> captions;
    std::vector<std::wstring> writes;  // "Key=value" to the setup file, in order
    std::vector<std::wstring> chooser_starts;  // empty: one that did not answer
    bool stops;
    // Compared only when the run goes on; rows that stop leave it empty.
    std::wstring control_folder;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Answers;
// without it a failing row would be printed as raw bytes.
void PrintTo(const Answers& answers, std::ostream* out) { *out << answers.name; }

// Adds only the parameter interface, because ControlFolder already derives from ::testing::Test.
// SetUp runs anew for each row, so rows share no state.
class AnswersToTheMissingFolder : public ControlFolder,
                                  public ::testing::WithParamInterface<Answers> {};

TEST_P(AnswersToTheMissingFolder, LeadToTheirOutcome) {
    const Answers& c = GetParam();
    set_key(L"ControlPath", kNetwork);
    if (c.program_has_control_file) files.add_file(kProgram + L"\\control.dat");
    dialogs.answers.assign(c.answers.begin(), c.answers.end());
    dialogs.folders.assign(c.chosen.begin(), c.chosen.end());
    // Runs at each message, which is the only moment to see the current directory between steps or
    // to bring the folder back before the answer is acted on.
    dialogs.on_show = [&] {
        if (static_cast<int>(dialogs.shown.size()) == c.network_appears_after)
            files.add_folder(kNetwork);
        EXPECT_EQ(files.long_path(files.cwd), kProgram) << "a message while inside another folder";
    };

    EXPECT_EQ(resolve(), c.stops);
    EXPECT_EQ(captions(), c.captions);
    // The whole list is compared, so an extra write or a changed order fails as well.
    EXPECT_EQ(writes(), c.writes);
    std::vector<std::wstring> starts;
    for (const auto& choice : dialogs.choices) {
        EXPECT_EQ(choice.title, L"Select a New Control Folder");
        starts.push_back(choice.start);
    }
    EXPECT_EQ(starts, c.chooser_starts);
    // Leftovers mean the step asked fewer questions than the row expects.
    EXPECT_TRUE(dialogs.answers.empty()) << "answers left unused";
    EXPECT_TRUE(dialogs.folders.empty()) << "choices left unused";
    if (!c.stops) {
        EXPECT_EQ(control_folder, c.control_folder);
    }
    EXPECT_EQ(files.long_path(files.cwd), kProgram);
}

// Rows are filled by position, so a field added to Answers in the middle shifts the values after
// it in each row. Two outcomes are easy to misread. A chosen folder is recorded before it is
// entered: D:\Locked holds control.dat, so ControlPath is written, and only then does the
// missing-folder message return. After "&No" the loop still tries the chosen folder: D:\Empty can
// be entered, so the run stops there, while N:\Gone cannot, so the message comes once more.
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

// --- Texts ----------------------------------------------------------------------------

TEST_F(ControlFolder, MissingFolderMessageNamesBothFoldersInSevenLines) {
    // The trailing blanks must not reach the message, which names the folder without them.
    set_key(L"ControlPath", kNetwork + L"   ");
    dialogs.answers = {close_program};
    ASSERT_TRUE(resolve());
    // Fatal, because the next line takes an element that would not exist if nothing had been
    // shown.
    ASSERT_EQ(dialogs.shown.size(), 1u);
    const platform::Message& m = dialogs.shown[0];
    // Each bar ends a line: six bars give seven lines, the second and sixth of them empty. The
    // program folder is named in its long form although the current directory is the short one.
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
    // Buttons are counted from 1, so this is "&Work Offline".
    EXPECT_EQ(m.default_button, 1);
    EXPECT_TRUE(m.cancellable);
}

TEST_F(ControlFolder, NoControlFileMessage) {
    set_key(L"ControlPath", kNetwork);
    // The fixture's program folder has no control.dat, so this answer leads straight to the second
    // message.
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
    // D:\Empty exists but holds no control.dat, which brings up the second message; "&No" then
    // ends the run, so the chooser needs one folder only.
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
    // The second button, "&No": pressing Enter at once gives up rather than opening the chooser
    // again.
    EXPECT_EQ(m.default_button, 2);
}

}  // namespace
}  // namespace korvel::config
