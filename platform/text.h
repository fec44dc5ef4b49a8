#pragma once
// Fixed-width text helpers. The launcher keeps its texts blank-padded to a width and
// strips the padding before a text is joined, compared or handed to the system.
#include <string>

namespace korvel {

inline std::wstring trim_trailing(std::wstring s) {
    const auto end = s.find_last_not_of(L' ');
    s.erase(end == std::wstring::npos ? 0 : end + 1);
    return s;
}

// A value taken into a text of `width` characters: cut to the width, padding dropped.
inline std::wstring cut_to_width(const std::wstring& s, std::size_t width) {
    return trim_trailing(s.substr(0, width));
}

inline bool is_blank(const std::wstring& s) { return trim_trailing(s).empty(); }

inline std::wstring to_lower_ascii(std::wstring s) {
    for (auto& c : s)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return s;
}

}  // namespace korvel
