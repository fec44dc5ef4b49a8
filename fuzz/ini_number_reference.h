#pragma once
// Whole numbers in INI values, worked out apart from the launcher's own parser, in 128-bit
// arithmetic: the number the text begins with (leading blanks, one minus sign, digits), 0
// when there is none, and a number beyond the 32-bit range saturated to its end, keeping
// its sign.
#include <cstdint>
#include <limits>
#include <string>

namespace korvel::fuzz {

inline std::int32_t ini_number_reference(const std::wstring& text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == L' ') ++i;
    const bool negative = i < text.size() && text[i] == L'-';
    if (negative) ++i;
    __int128 value = 0;
    const __int128 far_out = static_cast<__int128>(1) << 100;  // beyond it, the result is the same
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i)
        if (value < far_out) value = value * 10 + (text[i] - L'0');
    if (negative) value = -value;
    constexpr auto low = std::numeric_limits<std::int32_t>::min();
    constexpr auto high = std::numeric_limits<std::int32_t>::max();
    if (value < low) return low;
    if (value > high) return high;
    return static_cast<std::int32_t>(value);
}

}  // namespace korvel::fuzz
