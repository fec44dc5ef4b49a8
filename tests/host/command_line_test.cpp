/*
 * Checks how the switches given to Korvel are found behind its own program path and rebuilt into
 * the command line for Mercat.exe. The table sends each argument text through find_switches and
 * hands the result straight to build_command_line, while the length tests fill a Switches by hand
 * to place characters at exact positions. The two splitting functions are called directly. No
 * state is shared but the constant program path, so the tests may run in any order.
 */
#include "handover/command_line.h"

#include <gtest/gtest.h>

namespace korvel::handover {
namespace {

// Quoted because the path holds a blank; without the quotes the program path would end at
// "C:\Program".
const std::wstring kSelf = L"\"C:\\Program Files\\Korvel\\Korvel.exe\"";

struct Case {
    const char* name;
    const wchar_t* args;
    const wchar_t* expected;  // the accounting program's command line
};
// GoogleTest finds this overload through the namespace of Case and prints the row's name in a
// failure instead of the struct's raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class SwitchesPassedOn : public ::testing::TestWithParam<Case> {};

TEST_P(SwitchesPassedOn, BuildsTheCommandLine) {
    const Case& c = GetParam();
    EXPECT_EQ(build_command_line(find_switches(kSelf + L" " + c.args)), c.expected) << c.args;
}

// Each row's name becomes part of its test's name, so it must be unique and hold only letters,
// digits and underscores. In the doubled_quotes row each pair of quotes yields one: say""hi""
// becomes say"hi".
INSTANTIATE_TEST_SUITE_P(
    Table, SwitchesPassedOn,
    ::testing::Values(
        Case{"no_switches", L"", L"Mercat.exe V=Korvel"},
        Case{"all_three_in_the_programs_order", L"/C P=x U=y", L"Mercat.exe V=Korvel U=y P=x /C"},
        Case{"names_in_either_case", L"u=abc /c", L"Mercat.exe V=Korvel U=abc /C"},
        Case{"empty_value_is_absent", L"U= P=z", L"Mercat.exe V=Korvel P=z"},
        Case{"blank_quoted_value_is_absent", L"\"U=   \"", L"Mercat.exe V=Korvel"},
        Case{"first_of_two_wins", L"U=first U=second", L"Mercat.exe V=Korvel U=first"},
        Case{"quoted_word_keeps_its_blank", L"\"U=a b\"", L"Mercat.exe V=Korvel U=a b"},
        Case{"quotes_inside_a_value", L"U=\"a b\"c", L"Mercat.exe V=Korvel U=a bc"},
        Case{"comma_ends_a_value", L"U=a,b", L"Mercat.exe V=Korvel U=a"},
        Case{"comma_between_blanks", L"U=a , P=b", L"Mercat.exe V=Korvel U=a P=b"},
        Case{"two_commas", L"U=a,,P=b", L"Mercat.exe V=Korvel U=a P=b"},
        Case{"lookalikes_are_no_switches", L"/C=1 /Cx USER=x", L"Mercat.exe V=Korvel"},
        Case{"tabs_and_breaks", L"\tU=tab\r\n/C", L"Mercat.exe V=Korvel U=tab /C"},
        Case{"doubled_quotes", L"U=say\"\"hi\"\"", L"Mercat.exe V=Korvel U=say\"hi\""},
        Case{"empty_p_then_u", L"P= U=x", L"Mercat.exe V=Korvel U=x"},
        Case{"other_switches_dropped", L"X=1 V=2 /D", L"Mercat.exe V=Korvel"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(SwitchLookup, LooksOnlyAfterTheProgramPath) {
    // A program path that itself looks like a switch is not one.
    EXPECT_EQ(find_switches(L"U=launcher.exe").u, L"");
    EXPECT_FALSE(find_switches(L"/C").c);
    // The blank before the first U= lies within quotes, so the program path does not end there.
    EXPECT_EQ(find_switches(L"\"C:\\dir with U=\\Korvel.exe\" U=v").u, L"v");
}

TEST(CommandLine, IsCutTo149Characters) {
    Switches s;
    s.u = std::wstring(100, L'u');
    s.p = std::wstring(100, L'p');
    s.c = true;
    // 22 + 100 + 3 + 100 + 3 = 228 characters; cutting at 149 leaves 24 of the p's and nothing of
    // /C.
    const std::wstring whole =
        L"Mercat.exe V=Korvel U=" + s.u + L" P=" + s.p + L" /C";
    const std::wstring line = build_command_line(s);
    EXPECT_EQ(line.size(), 149u);
    EXPECT_EQ(line, whole.substr(0, 149));

    // Exactly at the limit nothing is lost; one more is cut.
    Switches fits;
    // "Mercat.exe V=Korvel U=" is 22 characters long, so 127 letters fill the line to exactly 149.
    fits.u = std::wstring(149 - 22, L'a');
    EXPECT_EQ(build_command_line(fits).size(), 149u);
    fits.c = true;
    EXPECT_EQ(build_command_line(fits), L"Mercat.exe V=Korvel U=" + fits.u);
}

TEST(CommandLine, CutNeverSplitsASurrogatePair) {
    // One character as two UTF-16 code units, spelled out so that the test means the same
    // where wchar_t is 32 bits wide.
    const std::wstring pair{wchar_t(0xD83D), wchar_t(0xDE00)};
    const std::wstring head = L"Mercat.exe V=Korvel U=";
    struct Cut {
        std::size_t pad;  // characters before the pair
        std::wstring expected_tail;
    };
    for (const Cut& c : {
             Cut{149 - 22 - 1, L"a"},         // the pair would straddle the cut: dropped whole
             Cut{149 - 22 - 2, L"a" + pair},  // ends exactly at the cut: kept whole
             Cut{149 - 22 - 3, pair + L"b"},  // inside: kept, the cut falls after it
         }) {
        Switches s;
        s.u = std::wstring(c.pad, L'a') + pair + L"bbb";
        const std::wstring line = build_command_line(s);
        // At most one code unit is given up. With 126 letters the pair would sit at positions 148
        // and 149, and the line ends at 148.
        ASSERT_GE(line.size(), 148u) << c.pad;
        EXPECT_LE(line.size(), 149u) << c.pad;
        EXPECT_EQ(line.substr(line.size() - c.expected_tail.size()), c.expected_tail) << c.pad;
        EXPECT_EQ(line, (head + s.u).substr(0, line.size())) << c.pad;
        // 0xD800 to 0xDBFF are first halves of pairs; one at the end would have lost its second
        // half.
        EXPECT_FALSE(line.back() >= 0xD800 && line.back() <= 0xDBFF) << c.pad;
    }
    // Later switches are not squeezed into the freed place.
    Switches later;
    // The dropped pair leaves one place free, which the blank before /C must not take.
    later.u = std::wstring(149 - 22 - 1, L'a') + pair;
    later.c = true;
    EXPECT_EQ(build_command_line(later), head + std::wstring(149 - 22 - 1, L'a'));
}

TEST(CommandLine, SplitsTheExecutableFromItsArguments) {
    using P = std::pair<std::wstring, std::wstring>;
    EXPECT_EQ(split_executable(L"Mercat.exe V=Korvel U=a b"), (P{L"Mercat.exe", L"V=Korvel U=a b"}));
    EXPECT_EQ(split_executable(L"Mercat.exe"), (P{L"Mercat.exe", L""}));
    EXPECT_EQ(split_executable(L"Mercat.exe V=Korvel U=x  "), (P{L"Mercat.exe", L"V=Korvel U=x"}));
}

TEST(WordSplitting, FollowsQuotesCommasAndWhiteSpace) {
    using W = std::vector<std::wstring>;
    EXPECT_EQ(split_words(L"  a   b  "), (W{L"a", L"b"}));
    EXPECT_EQ(split_words(L"a , b"), (W{L"a", L"b"}));
    EXPECT_EQ(split_words(L"\"a, b\" c"), (W{L"a, b", L"c"}));
    EXPECT_EQ(split_words(L""), W{});
}

}  // namespace
}  // namespace korvel::handover
