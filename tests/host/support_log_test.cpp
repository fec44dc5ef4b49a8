// The support log: P= never in it whatever its spelling, its line format and bound, and
// what one run writes, in order.
#include <gtest/gtest.h>

#include "app/launcher.h"
#include "app/logged_dialogs.h"
#include "app/run_log.h"
#include "handover/command_line.h"
#include "platform/log_line.h"
#include "tests/host/fakes.h"

namespace korvel {
namespace {

// Cuts each wide character down to one char, so text beyond ASCII does not survive. It serves
// failure messages only; comparisons stay on the wide strings.
std::string narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Quoted because the path holds a blank. It stands in front of both the input and the expected
// text, so a mask that touched the program word would fail each case.
const std::wstring kSelf = L"\"C:\\Program Files\\Korvel\\Korvel.exe\"";

struct MaskCase {
    // Also becomes the suffix of the test's name, so it must be unique in its table and hold only
    // letters, digits and underscores.
    const char* name;
    const wchar_t* args;
    const wchar_t* masked;
    // Written as the value reads once its quotes are resolved: P=Ses"am e"42 gives Sesam e42.
    // Empty when there is nothing to look for, or when the same text may rightly stay elsewhere in
    // the line, as in value_equal_to_u.
    const wchar_t* secret;  // the value that must not be in the masked line
};
// Cases show by name: their texts hold the values that must not be shown.
void PrintTo(const MaskCase& c, std::ostream* out) { *out << c.name; }

class PasswordMask : public ::testing::TestWithParam<MaskCase> {};

// Compares the whole masked line first, which also pins what must stay readable, then searches it
// for pieces of the value.
TEST_P(PasswordMask, HidesTheValueOfEverySpelling) {
    const MaskCase& c = GetParam();
    const std::wstring line = kSelf + L" " + c.args;
    const std::wstring masked = handover::masked_command_line(line);
    EXPECT_EQ(masked, kSelf + L" " + c.masked);
    // Nothing of the value: not whole, not its first or last characters.
    const std::wstring secret = c.secret;
    // An empty secret must skip the searches: an empty text is found in any line, and size() - 3
    // would wrap around and make substr throw. For the same reason a secret that is given needs at
    // least three characters.
    if (!secret.empty()) {
        EXPECT_EQ(masked.find(secret), std::wstring::npos);
        // The ends are searched on their own because a value with quotes inside it could leak in
        // its raw spelling, which the search for the whole value would miss.
        EXPECT_EQ(masked.find(secret.substr(0, 3)), std::wstring::npos);
        EXPECT_EQ(masked.find(secret.substr(secret.size() - 3)), std::wstring::npos);
    }
}

// The mask runs to the blank that ends the word as quoted, and takes along what stands before it:
// the closing quote in "P=Ses ame42" /C, and the switch /C in U=anna,P=Sesame42,/C. In
// comma_blanks a blank ends the word first, so the later comma and /C stay. P= directly followed
// by a blank has no value and is left as it is, while quoted blanks count as a value and are
// masked. A name that merely contains P, such as PASS= or /P=, is no password switch.
INSTANTIATE_TEST_SUITE_P(
    Table, PasswordMask,
    ::testing::Values(
        MaskCase{"plain", L"U=anna P=Sesame42 /C", L"U=anna P=*** /C", L"Sesame42"},
        MaskCase{"lower_case", L"p=Sesame42", L"p=***", L"Sesame42"},
        MaskCase{"first_word", L"P=Sesame42 U=anna", L"P=*** U=anna", L"Sesame42"},
        MaskCase{"quoted_word", L"\"P=Ses ame42\" /C", L"\"P=*** /C", L"Ses ame42"},
        MaskCase{"quoted_value", L"P=\"Ses ame42\" /C", L"P=*** /C", L"Ses ame42"},
        MaskCase{"quote_inside", L"P=Ses\"am e\"42 /C", L"P=*** /C", L"Sesam e42"},
        MaskCase{"doubled_quotes", L"P=\"Ses\"\"ame42\"", L"P=***", L"Ses\"ame42"},
        MaskCase{"quoted_name", L"\"P\"=Sesame42", L"\"P\"=***", L"Sesame42"},
        MaskCase{"inside_one_quoted_word", L"\"U=anna P=Sesame42\" /C", L"\"U=anna P=*** /C",
                 L"Sesame42"},
        MaskCase{"quoted_comma", L"U=anna \"P=x,Sesame42\" /C", L"U=anna \"P=*** /C",
                 L"Sesame42"},
        MaskCase{"commas", L"U=anna,P=Sesame42,/C", L"U=anna,P=***", L"Sesame42"},
        MaskCase{"comma_blanks", L"U=anna , P=Sesame42 , /C", L"U=anna , P=*** , /C", L"Sesame42"},
        MaskCase{"tabs_and_breaks", L"\tP=Sesame42\r\n/C", L"\tP=***\r\n/C", L"Sesame42"},
        MaskCase{"last_word", L"/C P=Sesame42", L"/C P=***", L"Sesame42"},
        MaskCase{"two_p_words", L"P=Sesame42 p=Other99", L"P=*** p=***", L"Other99"},
        MaskCase{"value_equal_to_u", L"U=Sesame42 P=Sesame42", L"U=Sesame42 P=***", L""},
        MaskCase{"value_like_a_switch", L"P=U=anna U=bob", L"P=*** U=bob", L"U=anna"},
        MaskCase{"open_quote_to_the_end", L"P=\"Ses ame42 /C", L"P=***", L"ame42 /C"},
        MaskCase{"empty_hides_nothing", L"P= U=anna", L"P= U=anna", L""},
        MaskCase{"blank_value", L"\"P=   \" U=anna", L"\"P=*** U=anna", L""},
        MaskCase{"not_switches", L"PASS=x /P=y XP=z", L"PASS=x /P=y XP=z", L""},
        MaskCase{"no_switches", L"", L"", L""}),
    [](const auto& test) { return std::string(test.param.name); });

// Whole command lines as another program may start the launcher, each with a value planted
// in it: after a whole run, no line of the support log holds it.
struct PlantedCase {
    const char* name;
    // Holds the mark {} exactly once, at the place where the test puts the token.
    const wchar_t* command_line;
};
void PrintTo(const PlantedCase& c, std::ostream* out) { *out << c.name; }

class PlantedPassword : public ::testing::TestWithParam<PlantedCase> {};

// Checks the log as a whole and not just the masking function, so a later line that repeated a
// part of the command line would be caught too.
TEST_P(PlantedPassword, NoLogLineHoldsIt) {
    const std::wstring token = L"Tok3nQ9";
    std::wstring command = GetParam().command_line;
    // A case without the mark fails here, as replace throws when given npos for its position. The
    // check below catches a case with a second mark, which would stay unfilled.
    command.replace(command.find(L"{}"), 2, token);
    ASSERT_EQ(command.find(L"{}"), std::wstring::npos);
    fake::World w;
    fake::add_installed_site(w);
    w.files.add_file(L"C:\\PROGRA~1\\OSTREL~1\\mercat.exe");
    w.mutexes.fallback = platform::ProbeResult::exists;
    // Must be set before start_program, as the run logs the command line it finds in the fake
    // system.
    w.system.command = command;
    ProgramState program;
    start_program(w.platform, program);
    Main(w.platform, program);
    // Without this a run that logged nothing would pass the loop below.
    ASSERT_TRUE(w.log.has(L"Command line: ")) << narrow(w.log.all());
    for (const auto& line : w.log.lines)
        EXPECT_EQ(line.find(token), std::wstring::npos) << narrow(line);
}

// The first word gets no exemption: a command line may start with the switch itself, or with a
// program path that begins with P=, and the token must be hidden there as well. In
// program_path_then_switch and second_p_word two words start with P=, so a mask that stopped after
// the first one would show the token.
INSTANTIATE_TEST_SUITE_P(
    Table, PlantedPassword,
    ::testing::Values(
        PlantedCase{"plain", L"Korvel.exe U=anna P={} /C"},
        PlantedCase{"one_quoted_argument", L"Korvel.exe \"U=anna P={}\" /C"},
        PlantedCase{"quoted_with_a_comma", L"Korvel.exe U=anna \"P=x,{}\" /C"},
        PlantedCase{"whole_command_line", L"P={} U=anna"},
        PlantedCase{"program_path_then_switch", L"P=x\\Korvel.exe P={}"},
        PlantedCase{"quoted_program_path", L"\"P={}\\Korvel.exe\" U=anna"},
        PlantedCase{"after_a_comma", L"Korvel.exe U=anna,P={},/C"},
        PlantedCase{"lower_case_quoted_name", L"Korvel.exe \"p\"=\"a {}\""},
        PlantedCase{"after_a_tab", L"Korvel.exe\tP={}"},
        PlantedCase{"second_p_word", L"Korvel.exe P=first p={}"},
        PlantedCase{"never_closed_quote", L"Korvel.exe P=\"a b {} /C"}),
    [](const auto& test) { return std::string(test.param.name); });

struct LineCase {
    const char* name;
    // Year, month, day, hour, minute, second, millisecond: {2026, 12, 16, 9, 41, 7, 123} is
    // written as 2026-12-16 09:41:07.123.
    platform::LocalTime time;
    std::uint32_t pid;
    const wchar_t* text;
    // Includes the closing CR LF, which the formatter adds itself.
    const wchar_t* line;
};
void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

class LogLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(LogLine, TimeThenProcessThenOneLineOfText) {
    const LineCase& c = GetParam();
    EXPECT_EQ(platform::format_log_line(c.time, c.pid, c.text), c.line);
}

// Each control character becomes one blank, so CR LF leaves two: a, CR, LF, b turns into a, two
// blanks, b. That keeps one event on one line whatever its text holds. The literal is split after
// \x7f because a hex escape takes in every hex digit that follows, and d is one. large_pid shows
// that the process number is printed unsigned, and that empty text still leaves the blank after
// the bracket.
INSTANTIATE_TEST_SUITE_P(
    Table, LogLine,
    ::testing::Values(
        LineCase{"example",
                 {2026, 12, 16, 9, 41, 7, 123},
                 4312,
                 L"Started",
                 L"2026-12-16 09:41:07.123 [4312] Started\r\n"},
        LineCase{"padded", {2027, 1, 2, 0, 0, 0, 5}, 8, L"x", L"2027-01-02 00:00:00.005 [8] x\r\n"},
        LineCase{"large_pid",
                 {2026, 12, 31, 23, 59, 59, 999},
                 4294967295u,
                 L"",
                 L"2026-12-31 23:59:59.999 [4294967295] \r\n"},
        LineCase{"breaks_become_blanks",
                 {2026, 1, 1, 1, 1, 1, 1},
                 1,
                 L"a\r\nb\tc\x7f"
                 L"d",
                 L"2026-01-01 01:01:01.001 [1] a  b c d\r\n"},
        LineCase{"beyond_ascii_kept",
                 {2026, 1, 1, 1, 1, 1, 1},
                 1,
                 L"\u03a9mega \u00a9",
                 L"2026-01-01 01:01:01.001 [1] \u03a9mega \u00a9\r\n"}),
    [](const auto& test) { return std::string(test.param.name); });

// The bound itself already counts as too large: kLogBound - 1 stays, kLogBound is set aside.
TEST(LogBound, SetAsideFromOneMebibyteOn) {
    const struct {
        std::uint64_t size;
        bool rotated;
    } cases[] = {{0, false},
                 {platform::kLogBound - 1, false},
                 {platform::kLogBound, true},
                 {platform::kLogBound * 3 / 2, true}};
    for (const auto& c : cases)
        EXPECT_EQ(platform::log_needs_rotation(c.size), c.rotated) << c.size;
}

// Answers count from 1 in the order of the buttons, so 2 is the second caption, shown without the
// & that marks its access key. 0 means that no button was chosen, and a message without buttons of
// its own answers 1 as OK.
TEST(LoggedDialogs, NamesTheAnswerByItsCaption) {
    platform::Message box;
    box.buttons = {L"&Work Offline", L"&Retry"};
    EXPECT_EQ(answer_text(box, 2), L"Retry");
    EXPECT_EQ(answer_text(box, 0), L"closed without a button (0)");
    EXPECT_EQ(answer_text(platform::Message{}, 1), L"OK");
}

// A normal run against fakes: every event of the road, in order of time.
class RunLog : public ::testing::Test {
protected:
    // Sets up a run that goes through to the hand-over; a test changes w or program before it
    // calls run(). U= and P= share one value on purpose, so that hiding the one while keeping the
    // other can be checked by counting.
    void SetUp() override {
        fake::add_installed_site(w);
        w.files.add_file(L"C:\\PROGRA~1\\OSTREL~1\\mercat.exe");
        w.files.add_file(L"C:\\windows\\KLSetup.ini");
        w.mutexes.fallback = platform::ProbeResult::exists;
        w.system.command = L"Korvel.exe U=Sesame42 \"P=Sesame42\" /C";
    }
    // Index of the first line holding `text`, or the number of lines.
    std::size_t at(const std::wstring& text) const {
        for (std::size_t i = 0; i < w.log.lines.size(); ++i)
            if (w.log.lines[i].find(text) != std::wstring::npos) return i;
        // Larger than any index, so a missing line compares as later than every line found.
        // Compare with the size first where missing and late must be told apart.
        return w.log.lines.size();
    }
    // Both calls work on the same program state, start_program first. When the user stops the
    // launcher, the fake's Exit exception leaves through here.
    void run() {
        start_program(w.platform, program);
        Main(w.platform, program);
    }
    fake::World w;
    ProgramState program;
};

TEST_F(RunLog, TellsTheWholeRoadInOrder) {
    w.processes.result.process_id = 4711;
    w.processes.result.path = L"C:\\Program Files\\Ostrel Korvel\\Mercat.exe";
    run();
    // Parts of lines, so the time and process number in front need not be known, nor the number
    // before "-bit build".
    const std::wstring expected[] = {
        L"-bit build",
        L"Command line: Korvel.exe U=Sesame42 \"P=*** /C",
        L"Program folder C:\\Program Files\\Ostrel Korvel",
        L"Settings folder C:\\users\\u\\AppData\\Roaming\\Ostrel",
        L"Copied C:\\windows\\KLSetup.ini to C:\\users\\u\\AppData\\Roaming\\Ostrel\\KLSetup.ini",
        L"Control folder C:\\Program Files\\Ostrel Korvel (none set",
        L"Control folder can be entered",
        L"Update: nothing staged",
        L"Manifest (XPManifest 1): mercat.exe.manifest wanted, but there is no mercatmanifest",
        L"Started C:\\Program Files\\Ostrel Korvel\\Mercat.exe, process 4711",
        L"Hand-over: the accounting program runs (Running_Korvel), 1234 ms after the start, 1 "
        L"timer events",
    };
    std::size_t previous = 0;
    for (const auto& text : expected) {
        const std::size_t index = at(text);
        // Stops at the first missing text, as its index would otherwise become previous and make
        // the texts after it look out of order.
        ASSERT_LT(index, w.log.lines.size()) << "missing: " << narrow(text) << "\nin:\n"
                                             << narrow(w.log.all());
        EXPECT_GE(index, previous) << "out of order: " << narrow(text);
        previous = index;
    }
    EXPECT_EQ(w.log.folder, L"C:\\users\\u\\AppData\\Roaming\\Ostrel");
    // U= may hold the same text; only P= is hidden, so the count shows P= did not add one.
    std::size_t count = 0;
    // Counts every occurrence in every line, so the single one allowed is U= in the command line;
    // no other event may repeat it.
    for (const auto& line : w.log.lines)
        for (auto p = line.find(L"Sesame42"); p != std::wstring::npos;
             p = line.find(L"Sesame42", p + 1))
            ++count;
    EXPECT_EQ(count, 1u);
}

TEST_F(RunLog, NamesEveryMessageTheAnswerAndTheStop) {
    program.control_folder.clear();
    w.profile.set(L"C:\\users\\u\\AppData\\Roaming\\Ostrel\\KLSetup.ini", L"Ostrel Korvel",
                  L"ControlPath", L"N:\\gone");
    // One answer for each message shown: after Retry the folder still cannot be entered, so the
    // launcher asks again and the second answer ends it.
    w.dialogs.answers = {2, 4};  // Retry, then Close Program
    // The fake throws where the real system would end the process, which leaves the log readable
    // for the checks below.
    EXPECT_THROW(run(), fake::System::Exit);
    EXPECT_LT(at(L"Control folder cannot be entered: N:\\gone"),
              at(L"Message \"Missing Control File\""));
    EXPECT_LT(at(L"Answer: Retry"), at(L"Answer: Close Program"));
    EXPECT_LT(at(L"Answer: Close Program"), at(L"Stopped by the user"));
    EXPECT_EQ(w.log.lines.back(), L"End, exit code 0");
}

TEST_F(RunLog, SaysWhyAnUpdateWaits) {
    // A folder where a staged file must go: nothing can replace it, the batch waits.
    w.files.add_folder(L"C:\\PROGRA~1\\OSTREL~1\\klUtemp");
    // Nothing stands in the way of a.dll, yet it has to wait as well: the expected line speaks of
    // the batch as a whole.
    w.files.add_file(L"C:\\PROGRA~1\\OSTREL~1\\klUtemp\\a.dll", "new");
    w.files.add_file(L"C:\\PROGRA~1\\OSTREL~1\\klUtemp\\b.dat", "new");
    // With a folder at b.dat, the place for the staged file becomes b.dat\b.dat inside it, as the
    // expected line shows. The second folder, at that very place, is what blocks the batch.
    w.files.add_folder(L"C:\\PROGRA~1\\OSTREL~1\\b.dat");
    w.files.add_folder(L"C:\\PROGRA~1\\OSTREL~1\\b.dat\\b.dat");
    run();
    EXPECT_TRUE(
        w.log.has(L"Update: the batch was not installed, it stays staged; could not "
                  L"replace a folder of that name: C:\\PROGRA~1\\OSTREL~1\\b.dat\\b.dat"))
        << narrow(w.log.all());
}

TEST_F(RunLog, NamesEachInstalledFileAndTheFailedStep) {
    // Paths in the long form only: the fake disk has no short names of its own.
    w.files.short_names.clear();
    const std::wstring folder = L"C:\\Program Files\\Ostrel Korvel";
    // Added again under the long path, since the file from SetUp lies under the short one, which
    // no longer leads here.
    w.files.add_file(folder + L"\\mercat.exe");
    w.files.add_folder(folder + L"\\klUtemp");
    // The content's length is what the log reports: new-a gives 5 bytes.
    w.files.add_file(folder + L"\\klUtemp\\a.dll", "new-a");
    w.files.add_file(folder + L"\\klUtemp\\Korvel.exe", "launcher");
    run();
    EXPECT_TRUE(w.log.has(L"Update: installed a.dll (5 bytes)")) << narrow(w.log.all());
    EXPECT_TRUE(w.log.has(L"Update: klUtemp\\Korvel.exe left staged"));

    // After the two empty members come the step that failed, its path and the system's error
    // number. The step is worded to follow "could not" in the log line.
    const update::InstallReport failed{update::install::Recovered::nothing,
                                         {},
                                         {},
                                         L"copy the staged file",
                                         L"C:\\P\\klUtemp\\a.dll",
                                         32};
    // The function passed in supplies the text for the error number, so the expected line does not
    // depend on the machine or its language.
    const auto lines = run_log::install_lines(update::InstallResult::not_installed, failed,
                                              [](std::uint32_t) { return L"In use."; });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              L"Update: the batch was not installed, it stays staged; could not copy the staged "
              L"file: C:\\P\\klUtemp\\a.dll (system error 32: In use.)");

    // Skipped, as a question got no answer (no batch being half-way); past the bound of the
    // wait for another launcher's lock; and a batch left half-way.
    const update::InstallReport unanswered{update::install::Recovered::nothing,
                                             {},
                                             {},
                                             L"list the staging folder",
                                             L"C:\\P\\klUtemp",
                                             59};
    const auto not_listed = run_log::install_lines(update::InstallResult::skipped, unanswered,
                                                   [](std::uint32_t) { return L"Unexpected network error."; });
    ASSERT_EQ(not_listed.size(), 1u);
    EXPECT_EQ(not_listed[0],
              L"Update: skipped, as the system did not answer; could not list the staging folder: "
              L"C:\\P\\klUtemp (system error 59: Unexpected network error.); no batch is half-way, so "
              L"the update is left for a later start");
    update::InstallReport timed_out = failed;
    // The wait now gives the reason: the step, path and error 32 still in the copied report do not
    // appear in the line.
    timed_out.waited_past_the_bound = true;
    const auto skipped = run_log::install_lines(update::InstallResult::skipped, timed_out,
                                                [](std::uint32_t) { return L"In use."; });
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_EQ(skipped[0], L"Update: another launcher held the installer's lock for longer than "
                          L"30 s, with no batch half-way; the update is left for a later start");
    // The same report as for not_installed above; the result alone changes the opening of the
    // line, and the failed step follows as before.
    const auto unfinished = run_log::install_lines(update::InstallResult::unfinished, failed,
                                                   [](std::uint32_t) { return L"In use."; });
    ASSERT_EQ(unfinished.size(), 1u);
    EXPECT_EQ(unfinished[0],
              L"Update: a batch could be neither finished nor undone, so the accounting program "
              L"is not started; could not copy the staged file: C:\\P\\klUtemp\\a.dll (system "
              L"error 32: In use.)");
}

}  // namespace
}  // namespace korvel
