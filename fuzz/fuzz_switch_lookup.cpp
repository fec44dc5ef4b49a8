// The switch lookup on arbitrary launcher command lines: it never fails, what it finds is
// what the words hold, and the accounting program's command line built from it keeps its
// shape.
#include "fuzz/command_line_invariants.h"

namespace {

using korvel::fuzz::check;
using korvel::handover::find_switches;
using korvel::handover::split_words;

bool is_separator(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L',';
}

wchar_t lower(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c; }

bool equal_ignoring_case(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// The value of the first word after the program path that begins with the letter and "=".
std::wstring first_value(const std::vector<std::wstring>& words, wchar_t letter) {
    for (std::size_t k = 1; k < words.size(); ++k)
        if (words[k].size() >= 2 && lower(words[k][0]) == lower(letter) && words[k][1] == L'=')
            return words[k].substr(2);
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::wstring line = korvel::fuzz::text(data, size);
    const auto words = split_words(line);

    // Quotes are dropped and "" gives one quote, so the words never hold more than the line.
    std::size_t characters = 0;
    for (const auto& word : words) characters += word.size();
    check(characters <= line.size());

    // Without quotes, no word holds a separator, and the words appear in the line in order.
    if (line.find(L'"') == std::wstring::npos) {
        std::size_t at = 0;
        for (const auto& word : words) {
            for (const wchar_t c : word) check(!is_separator(c));
            if (word.empty()) continue;
            at = line.find(word, at);
            check(at != std::wstring::npos);
            at += word.size();
        }
    }

    // Plain words joined by single blanks split into the same words again.
    bool plain = true;
    for (const auto& word : words)
        for (const wchar_t c : word) plain = plain && !is_separator(c) && c != L'"';
    for (const auto& word : words) plain = plain && !word.empty();
    if (plain) {
        std::wstring joined;
        for (const auto& word : words) joined += (joined.empty() ? L"" : L" ") + word;
        check(split_words(joined) == words);
    }

    const auto switches = find_switches(line);
    check(switches.u == first_value(words, L'U'));
    check(switches.p == first_value(words, L'P'));
    bool slash_c = false;
    for (std::size_t k = 1; k < words.size(); ++k)
        slash_c = slash_c || equal_ignoring_case(words[k], L"/C");
    check(switches.c == slash_c);

    korvel::fuzz::check_command_line(korvel::handover::build_command_line(switches), switches);
    return 0;
}
