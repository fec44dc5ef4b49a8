#pragma once
// UTF-16 <-> UTF-8 at the platform boundary.
#include <string>

namespace korvel::win32 {

std::string to_utf8(const std::wstring& text);
std::wstring from_utf8(const std::string& text);

}  // namespace korvel::win32
