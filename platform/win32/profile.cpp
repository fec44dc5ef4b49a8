#include "platform/win32/profile.h"

#include "platform/text.h"
#include "platform/win32/unique_any.h"

namespace korvel::win32 {

namespace {
// The profile functions give at most this many characters less one.
constexpr DWORD value_buffer = 1024;
}  // namespace

std::wstring Win32Profile::read(const std::wstring& file, const std::wstring& section,
                                const std::wstring& key, const std::wstring& fallback) {
    wchar_t buffer[value_buffer] = {};
    const DWORD n = GetPrivateProfileStringW(
        trim_trailing(section).c_str(), trim_trailing(key).c_str(), trim_trailing(fallback).c_str(),
        buffer, value_buffer, trim_trailing(file).c_str());
    return std::wstring(buffer, n < value_buffer ? n : value_buffer - 1);
}

void Win32Profile::write(const std::wstring& file, const std::wstring& section,
                         const std::wstring& key, const std::wstring& value) {
    // A failed write leaves the file as it was; callers go on with their defaults.
    (void)WritePrivateProfileStringW(trim_trailing(section).c_str(), trim_trailing(key).c_str(),
                                     trim_trailing(value).c_str(), trim_trailing(file).c_str());
}

}  // namespace korvel::win32
