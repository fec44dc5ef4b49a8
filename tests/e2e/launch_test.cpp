// The launch as the accounting program and the user see it: the switches the program
// receives, the folder it runs in, the keys written for the hand-over, and the message
// when the program is missing.
#include "e2e_fixture.h"
#include "screen.h"
#include "tests/support/dialog_driver.h"

namespace korvel::e2e {

using namespace drive;  // the dialog driver

namespace {

// Long enough to outlast any test, short enough to end on its own.
const std::wstring kHoldMutex = L"mutex,parent_end";  // held while the launcher runs

// Builds the whole message with `folder` set between the fixed halves. The test compares it for
// equality, so each line break, quote and the full stop right behind the folder counts.
std::wstring missing_program_text(const std::wstring& folder) {
    const std::wstring before =
        L"Korvel cannot run at this time because Mercat.exe does not exist in\n"
        L"the folder: ";
    const std::wstring after =
        L".\n"
        L"\n"
        L"Try checking the properties of the icon used to run Korvel. Make\n"
        L"certain the 'Start In' property points to the actual physical location\n"
        L"of the Korvel program files. If the 'Start In' property is correct and\n"
        L"this message still appears, the program must be reinstalled from the\n"
        L"distribution media.";
    return before + folder + after;
}

// Compares two null-terminated paths character by character without regard to case. Nothing is
// normalised: a short name against its long form, or a trailing backslash on one side, makes them
// differ.
bool same_path(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

using LaunchTest = E2eTest;

TEST_F(LaunchTest, StartsTheProgramInTheProgramFolderAfterWritingTheHandOverKeys) {
    add_stand_in();
    Process launcher = start_launcher(L"", kHoldMutex);
    ASSERT_TRUE(launcher);
    // The entries are read only once "show_window" is in the record. Asking for them right after
    // the start could find a record that is still empty.
    ASSERT_TRUE(wait_for_record("show_window", kStartTimeout))
        << "the stand-in was not started; launcher exit code " << launcher.exit_code();

    const StandInRecord started = record();
    // The program is named without its folder, so the folder it runs in is checked separately
    // through "cwd".
    EXPECT_EQ(started.value("argv0"), L"Mercat.exe") << started.value("command_line");
    EXPECT_EQ(started.arguments(), std::vector<std::wstring>{L"V=Korvel"});
    // EXPECT_PRED2 prints both paths when they differ, which a plain EXPECT_TRUE would not.
    EXPECT_PRED2(same_path, started.value("cwd"), program_folder());
    // Shown normally: either no instruction at all or SW_SHOWNORMAL.
    EXPECT_TRUE(started.value("show_window") == L"none" || started.value("show_window") == L"1")
        << started.value("show_window");

    // Written before the start, so they are there when the program runs.
    EXPECT_EQ(read_profile(setup_file(), L"Accounting Program", L"Selector"), L"K");
    EXPECT_EQ(read_profile(setup_file(), L"Accounting Program", L"CloseDown"), L"0");

    EXPECT_TRUE(ended(launcher));
    EXPECT_EQ(launcher.exit_code(), 0u);
}

TEST_F(LaunchTest, MigratesTheSetupFilesFromTheWindowsFolderBeforeTheLaunch) {
    // Clean-up sits in a destructor because a failed ASSERT returns from the test at once, and the
    // destructor still runs then. It is declared before `launcher`, so it is destroyed after it. A
    // copy that was never written just makes DeleteFileW fail, which is ignored.
    struct OldCopies {
        // The Windows folder belongs to the whole prefix: leave it as it was.
        ~OldCopies() {
            DeleteFileW((windows_folder() + L"\\KLSetup.ini").c_str());
            DeleteFileW((windows_folder() + L"\\Korvel.ini").c_str());
        }
    } old_copies;
    // The old file has no Selector key. A Selector found later beside Migrated in the setup file
    // was therefore added by the launcher to the migrated copy.
    const std::string old_setup = "[Ostrel Korvel]\r\nMigrated=from the Windows folder\r\n";
    const std::string old_korvel = "[Accounting Program]\r\nKept=1\r\n";
    write_file(windows_folder() + L"\\KLSetup.ini", old_setup);
    write_file(windows_folder() + L"\\Korvel.ini", old_korvel);
    add_stand_in();

    Process launcher = start_launcher(L"", kHoldMutex);
    ASSERT_TRUE(launcher);
    ASSERT_TRUE(wait_for_record("show_window", kStartTimeout)) << "the stand-in was not started";

    EXPECT_EQ(read_profile(setup_file(), L"Ostrel Korvel", L"Migrated"),
              L"from the Windows folder");
    EXPECT_EQ(read_profile(setup_file(), L"Accounting Program", L"Selector"), L"K");
    EXPECT_EQ(read_profile(settings_folder() + L"\\Korvel.ini", L"Accounting Program", L"Kept"),
              L"1");
    // Selector was written on this run, so its absence here shows that the write went to the
    // settings folder and not to the old file.
    EXPECT_EQ(read_profile(windows_folder() + L"\\KLSetup.ini", L"Accounting Program", L"Selector"),
              L"<missing>")
        << "the old copy must stay as it was";
    EXPECT_TRUE(ended(launcher));
}

struct SwitchCase {
    const char* name;
    std::wstring launcher_switches;
    // Expected in the order V, U, P, /C, however they were typed: `/C P=x U=y` gives V=Korvel,
    // U=y, P=x, /C. A value with a blank is passed on without its quotes and so arrives as two
    // entries: "P=a b" gives P=a and b.
    std::vector<std::wstring> program_arguments;
};
// googletest finds this overload through the namespace of SwitchCase and shows the case's name in
// its output instead of the raw bytes of the struct.
void PrintTo(const SwitchCase& c, std::ostream* out) { *out << c.name; }

// Makes the long value for CutAt149Characters. 140 characters go in, and 149 - 22 = 127 of them
// are expected back. The cut falls inside the value, so the /C behind it is lost as well.
std::wstring repeated(wchar_t c, std::size_t n) { return std::wstring(n, c); }

// "Mercat.exe V=Korvel U=" is 22 characters of the 149 the command line may hold.
const SwitchCase kSwitchCases[] = {
    {"AllInAnyOrder", L"/C P=x U=y", {L"V=Korvel", L"U=y", L"P=x", L"/C"}},
    {"NamesInEitherCase", L"u=abc /c", {L"V=Korvel", L"U=abc", L"/C"}},
    {"EmptyOrBlankValuesAreAbsent", L"U= \"P=  \" /C", {L"V=Korvel", L"/C"}},
    {"FirstOfTwoWins", L"U=first U=second", {L"V=Korvel", L"U=first"}},
    {"QuotedValueKeepsItsBlankWithoutQuotes", L"\"P=a b\"", {L"V=Korvel", L"P=a", L"b"}},
    {"CommaEndsAValue", L"U=a,b", {L"V=Korvel", L"U=a"}},
    {"LookalikesAreNoSwitches", L"/C=1 /Cx USER=x PU=1", {L"V=Korvel"}},
    {"CutAt149Characters",
     L"U=" + repeated(L'u', 140) + L" /C",
     {L"V=Korvel", L"U=" + repeated(L'u', 127)}},
};

// E2eTest already brings googletest's Test base, so only the parameter interface is added.
// TestWithParam would bring that base in a second time.
class SwitchTest : public E2eTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(SwitchTest, ReachTheProgramAsVUPC) {
    add_stand_in();
    Process launcher = start_launcher(GetParam().launcher_switches, kHoldMutex);
    ASSERT_TRUE(launcher);
    ASSERT_TRUE(wait_for_record("show_window", kStartTimeout)) << "the stand-in was not started";
    const StandInRecord started = record();
    EXPECT_EQ(started.arguments(), GetParam().program_arguments)
        << "its command line: " << started.value("command_line");
    EXPECT_TRUE(ended(launcher));
}

// googletest needs the name of each instance to be unique and made of letters, digits and
// underscores, so a new row must keep to that.
INSTANTIATE_TEST_SUITE_P(Launch, SwitchTest, ::testing::ValuesIn(kSwitchCases),
                         case_name<SwitchCase>);

// How the user closes the missing-program message: each way ends the launcher.
struct CloseMessage {
    const char* name;
    bool close_box;  // else its OK
};
void PrintTo(const CloseMessage& c, std::ostream* out) { *out << c.name; }

class MissingProgramTest : public E2eTest, public ::testing::WithParamInterface<CloseMessage> {};

TEST_P(MissingProgramTest, TellsTheUserAndCloses) {
    // No add_stand_in() comes before this start, so the program folder has no Mercat.exe, which is
    // the condition under test. The switches are valid ones, to show that they do not change the
    // message.
    Process launcher = start_launcher(L"U=someone /C");
    ASSERT_TRUE(launcher);
    const HWND found = wait_for_dialog(launcher.pid(), launcher.handle(), kStartTimeout);
    ASSERT_NE(found, nullptr) << "no message; launcher exit code " << launcher.exit_code();
    const Dialog message(found);

    EXPECT_EQ(message.caption(), L"Error Encountered");
    // The folder in its short form: the long one has blanks in it.
    const std::wstring folder = short_path(program_folder());
    // If both forms were equal, the text check below would pass whichever of them the message
    // used, so the test stops here instead.
    ASSERT_NE(folder, program_folder()) << "the test folder has no short form to tell apart";
    EXPECT_EQ(message.texts(), std::vector<std::wstring>{missing_program_text(folder)});
    EXPECT_EQ(message.button_captions(), std::vector<std::wstring>{L"OK"});
    const HWND icon = message.icon_window();
    ASSERT_NE(icon, nullptr) << "no icon";
    EXPECT_TRUE(shows_system_icon(icon, IDI_EXCLAMATION)) << "not the exclamation icon";
    // Nothing of the launch happened.
    EXPECT_EQ(read_profile(setup_file(), L"Accounting Program", L"Selector"), L"<missing>");
    EXPECT_EQ(read_profile(setup_file(), L"Accounting Program", L"CloseDown"), L"<missing>");
    // This has to be asked before the message is closed below, since closing it ends the launcher.
    EXPECT_TRUE(launcher.running()) << "the launcher must wait for the user";

    // Both ways must lead to the same end: exit code 0 and nothing started.
    if (GetParam().close_box)
        message.close();
    else
        ASSERT_TRUE(message.press(L"OK"));
    EXPECT_TRUE(ended(launcher));
    EXPECT_EQ(launcher.exit_code(), 0u);
    EXPECT_FALSE(exists(record_path())) << "something was started";
}

INSTANTIATE_TEST_SUITE_P(Launch, MissingProgramTest,
                         ::testing::Values(CloseMessage{"Ok", false},
                                           CloseMessage{"CloseBox", true}),
                         case_name<CloseMessage>);

}  // namespace
}  // namespace korvel::e2e
