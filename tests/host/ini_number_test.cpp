/*
 * Checks parse_number against a table of texts: blanks before the number are skipped, one minus is
 * taken, digits are read until the first other character, and text with no number gives 0.
 */
#include "config/ini_number.h"

#include <gtest/gtest.h>

#include <limits>

namespace korvel::config {
namespace {

// A leading tab or plus sign is not skipped, so both give 0; 2147483648, one past the maximum,
// gives the maximum.
TEST(IniNumber, ReadsTheNumberTheTextBeginsWith) {
    constexpr auto max = std::numeric_limits<std::int32_t>::max();
    constexpr auto min = std::numeric_limits<std::int32_t>::min();
    const struct {
        const wchar_t* text;
        std::int32_t value;
    } cases[] = {
        {L"5", 5},          {L"0", 0},           {L"", 0},
        {L"yes", 0},        {L"2abc", 2},        {L"1.5", 1},
        {L"   7", 7},       {L"-1", -1},         {L" -12x", -12},
        {L"--1", 0},        {L"+3", 0},          {L"- 3", 0},
        {L"2147483647", max}, {L"2147483648", max}, {L"99999999999999999999", max},
        {L"-2147483648", min}, {L"-2147483649", min}, {L"-99999999999999999999999", min},
        {L"0005", 5},       {L"\t5", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_number(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace korvel::config
