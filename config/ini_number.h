#pragma once
// Whole numbers in INI values: the number the text begins with (leading blanks, one
// minus sign, digits; anything after the digits ignored), 0 when it begins with none.
// A number beyond the 32-bit range saturates to its end, so it keeps its sign and stays
// non-zero.
#include <cstdint>
#include <string>

namespace korvel::config {

std::int32_t parse_number(const std::wstring& text);

}  // namespace korvel::config
