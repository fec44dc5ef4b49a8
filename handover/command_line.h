#pragma once
// The launcher's own command line (the switches it passes on) and the accounting
// program's command line built from them. Pure text work, no I/O.
#include <string>
#include <utility>
#include <vector>

namespace korvel::handover {

inline constexpr std::size_t kCommandLineLimit = 149;  // a 150-byte buffer with its zero
inline constexpr wchar_t kCommandLineHead[] = L"Mercat.exe V=Korvel";

// Splits a command line into words: a word ends at white space or a comma outside double
// quotes; a run of white space, or one comma with the white space around it, is one
// separator; a double quote switches quoting and is dropped; "" gives one quote.
std::vector<std::wstring> split_words(const std::wstring& command_line);

// A word and where its spelling (quotes included) lies in the command line: [begin, end).
struct Word {
    std::wstring text;
    std::size_t begin = 0;
    std::size_t end = 0;
};
std::vector<Word> split_word_spans(const std::wstring& command_line);

// Whether a word is the name switch <letter>=..., the letter in either case.
bool is_name_switch(const std::wstring& word, wchar_t letter);

// The value of the first word (after the program path) of the form <letter>=value, the
// letter in either case; empty when there is none.
std::wstring name_switch(const std::vector<std::wstring>& words, wchar_t letter);

// True when some word after the program path equals the switch, regardless of case.
bool slash_switch(const std::vector<std::wstring>& words, const std::wstring& name);

// The launcher's command line as it may be shown: after every P= (either case) that
// starts the text or follows a blank, a quote or a comma, inside quotes too, everything up
// to the next blank outside quotes becomes "***". An empty P= hides nothing and stays.
std::wstring masked_command_line(const std::wstring& command_line);

struct Switches {
    std::wstring u;
    std::wstring p;
    bool c = false;
};
Switches find_switches(const std::wstring& launcher_command_line);

// "Mercat.exe V=Korvel" then " U=", " P=" and " /C" as given, cut to 149 characters.
// A value that is empty or blank counts as absent.
std::wstring build_command_line(const Switches& switches);

// Splits the command line at its first blank into the executable name and the argument
// text (blanks at both ends removed).
std::pair<std::wstring, std::wstring> split_executable(const std::wstring& command_line);

}  // namespace korvel::handover
