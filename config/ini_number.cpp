/*
 * Parses by accumulating a 64-bit magnitude and applying the sign last.
 */
#include "config/ini_number.h"

#include <limits>

namespace korvel::config {

std::int32_t parse_number(const std::wstring& text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == L' ') ++i;
    const bool negative = i < text.size() && text[i] == L'-';
    if (negative) ++i;
    // 2147483648, the magnitude of the lowest 32-bit value; without a minus sign it becomes
    // 2147483647.
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - L'0');
        // Clamping at each digit keeps the next multiplication within 64 bits, however many digits
        // follow.
        if (magnitude > limit) magnitude = limit;  // saturate; keeps reading the digits
    }
    if (negative) return static_cast<std::int32_t>(-magnitude);
    return static_cast<std::int32_t>(magnitude == limit ? limit - 1 : magnitude);
}

}  // namespace korvel::config
