#pragma once
// What every accounting-program command line must be, whatever switch values it is built
// from: at most 149 characters, never ending on half a surrogate pair, the fixed head, then
// U, P and /C in that order, each as given, cut only at the end. The reference is built here
// independently of the product.
#include <string>

#include "fuzz/fuzz_input.h"
#include "handover/command_line.h"

namespace korvel::fuzz {

inline std::wstring without_trailing_blanks(std::wstring s) {
    while (!s.empty() && s.back() == L' ') s.pop_back();
    return s;
}

inline void check_command_line(const std::wstring& line, const handover::Switches& switches) {
    const std::wstring head = L"Mercat.exe V=Korvel";
    const std::wstring u = without_trailing_blanks(switches.u);
    const std::wstring p = without_trailing_blanks(switches.p);

    check(line.size() <= 149);
    check(line.compare(0, head.size(), head) == 0);

    // Where each switch must begin: V, U, P, /C, with nothing between them.
    const std::size_t u_at = head.size();
    const std::size_t p_at = u_at + (u.empty() ? 0 : 3 + u.size());
    const std::size_t c_at = p_at + (p.empty() ? 0 : 3 + p.size());
    const auto starts_at = [&](std::size_t at, const std::wstring& piece) {
        if (at >= line.size()) return true;  // cut off entirely
        const std::wstring expected = piece.substr(0, line.size() - at);
        return line.compare(at, expected.size(), expected) == 0;
    };
    if (!u.empty()) check(starts_at(u_at, L" U=" + u));
    if (!p.empty()) check(starts_at(p_at, L" P=" + p));
    if (switches.c) check(starts_at(c_at, L" /C"));

    // The whole line is the first 149 characters of the uncut one, nothing more.
    std::wstring whole = head;
    if (!u.empty()) whole += L" U=" + u;
    if (!p.empty()) whole += L" P=" + p;
    if (switches.c) whole += L" /C";
    // One fewer when the 149th would be the first half of a surrogate pair.
    const bool splits_pair = whole.size() > 149 && whole[148] >= 0xD800 && whole[148] <= 0xDBFF;
    check(line == whole.substr(0, splits_pair ? 148 : 149));

    // The start splits it into the program and its arguments.
    const auto [exe, args] = handover::split_executable(line);
    check(exe == L"Mercat.exe");
    check(args.compare(0, 8, L"V=Korvel") == 0);
}

}  // namespace korvel::fuzz
