#include "handover/command_line.h"

#include "platform/text.h"

namespace korvel::handover {

namespace {

bool is_space(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

wchar_t upper(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c; }

bool is_high_surrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// The first 149 code units, one fewer where the last would be the first half of a
// surrogate pair: the accounting program never gets half a character.
void cut_to_limit(std::wstring& text) {
    if (text.size() <= kCommandLineLimit) return;
    text.resize(kCommandLineLimit);
    if (is_high_surrogate(text.back())) text.pop_back();
}

std::wstring trim_both(const std::wstring& s) {
    const auto first = s.find_first_not_of(L' ');
    if (first == std::wstring::npos) return {};
    return s.substr(first, s.find_last_not_of(L' ') - first + 1);
}

}  // namespace

std::vector<Word> split_word_spans(const std::wstring& command_line) {
    std::vector<Word> words;
    const std::size_t n = command_line.size();
    std::size_t i = 0;
    while (i < n && is_space(command_line[i])) ++i;
    while (i < n) {
        std::wstring word;
        const std::size_t begin = i;
        bool quoted = false;
        for (; i < n; ++i) {
            const wchar_t c = command_line[i];
            if (c == L'"') {
                if (i + 1 < n && command_line[i + 1] == L'"') {
                    word += L'"';
                    ++i;
                } else {
                    quoted = !quoted;
                }
            } else if (!quoted && (is_space(c) || c == L',')) {
                break;
            } else {
                word += c;
            }
        }
        words.push_back({std::move(word), begin, i});
        // One separator: white space, optionally one comma, white space.
        while (i < n && is_space(command_line[i])) ++i;
        if (i < n && command_line[i] == L',') {
            ++i;
            while (i < n && is_space(command_line[i])) ++i;
            if (i == n) words.push_back({{}, n, n});  // a trailing comma ends an empty word
        }
    }
    return words;
}

std::vector<std::wstring> split_words(const std::wstring& command_line) {
    std::vector<std::wstring> words;
    for (auto& word : split_word_spans(command_line)) words.push_back(std::move(word.text));
    return words;
}

bool is_name_switch(const std::wstring& word, wchar_t letter) {
    return word.size() >= 2 && upper(word[0]) == upper(letter) && word[1] == L'=';
}

std::wstring name_switch(const std::vector<std::wstring>& words, wchar_t letter) {
    for (std::size_t k = 1; k < words.size(); ++k) {
        if (is_name_switch(words[k], letter)) return words[k].substr(2);
    }
    return {};
}

bool slash_switch(const std::vector<std::wstring>& words, const std::wstring& name) {
    const std::wstring wanted = to_lower_ascii(name);
    for (std::size_t k = 1; k < words.size(); ++k)
        if (to_lower_ascii(words[k]) == wanted) return true;
    return false;
}

Switches find_switches(const std::wstring& launcher_command_line) {
    const auto words = split_words(launcher_command_line);
    return {name_switch(words, L'U'), name_switch(words, L'P'), slash_switch(words, L"/C")};
}

std::wstring masked_command_line(const std::wstring& command_line) {
    // Read from the raw text, not through the lookup: any spelling the lookup, the system
    // or the accounting program might read as P= is covered, the program path included.
    // A P= counts where it starts the text or follows a blank, a quote or a comma, with
    // quotes allowed between P and "=", quoted or not; its value runs to the next blank
    // outside quotes. Masking a little more than the value is harmless; less is a leak.
    const std::size_t n = command_line.size();
    std::wstring masked;
    bool quoted = false;
    std::size_t i = 0;
    while (i < n) {
        const wchar_t c = command_line[i];
        const bool after_boundary = i == 0 || is_space(command_line[i - 1]) ||
                                    command_line[i - 1] == L'"' || command_line[i - 1] == L',';
        if (after_boundary && upper(c) == L'P') {
            std::size_t equals = i + 1;
            bool q = quoted;
            while (equals < n && command_line[equals] == L'"') {
                q = !q;
                ++equals;
            }
            if (equals < n && command_line[equals] == L'=') {
                masked.append(command_line, i, equals + 1 - i);
                std::size_t end = equals + 1;
                for (; end < n && (q || !is_space(command_line[end])); ++end)
                    if (command_line[end] == L'"') q = !q;
                if (end > equals + 1) masked += L"***";  // an empty P= hides nothing
                quoted = q;
                i = end;
                continue;
            }
        }
        if (c == L'"') quoted = !quoted;
        masked += c;
        ++i;
    }
    return masked;
}

std::wstring build_command_line(const Switches& switches) {
    std::wstring text = kCommandLineHead;
    if (!is_blank(switches.u)) text += L" U=" + trim_trailing(switches.u);
    if (!is_blank(switches.p)) text += L" P=" + trim_trailing(switches.p);
    if (switches.c) text += L" /C";
    cut_to_limit(text);
    return text;
}

std::pair<std::wstring, std::wstring> split_executable(const std::wstring& command_line) {
    const auto blank = command_line.find(L' ');
    if (blank == std::wstring::npos) return {command_line, {}};
    return {command_line.substr(0, blank), trim_both(command_line.substr(blank + 1))};
}

}  // namespace korvel::handover
