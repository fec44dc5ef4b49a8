/*
 * Converts in two passes: the first call, given no buffer, returns the length needed, and the
 * second fills a string of exactly that size.
 */
#include "platform/win32/text_conversion.h"

#include <windows.h>

namespace korvel::win32 {

std::string to_utf8(const std::wstring& text) {
    // The API fails on a zero length, so empty text returns before it.
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    // The length is passed explicitly, so n counts no terminator: a lone U+00E9 gives 2.
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

std::wstring from_utf8(const std::string& text) {
    if (text.empty()) return {};
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

}  // namespace korvel::win32
