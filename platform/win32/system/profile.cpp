#include "platform/win32/system/profile.h"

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

bool Win32Profile::keeps(const std::wstring& file, const std::wstring& value) {
    if (value.empty() || GetACP() == CP_UTF8) return true;
    // A file that begins with a UTF-16 byte-order mark is written in UTF-16.
    unique_file existing(CreateFileW(trim_trailing(file).c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    unsigned char mark[2] = {};
    DWORD got = 0;
    if (existing && ReadFile(existing.get(), mark, sizeof mark, &got, nullptr) && got == 2 &&
        mark[0] == 0xFF && mark[1] == 0xFE)
        return true;
    // No best fit: it would turn a character into a look-alike, another name.
    BOOL lost = FALSE;
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, value.data(),
                                      static_cast<int>(value.size()), nullptr, 0, nullptr, &lost);
    return n > 0 && !lost;
}

}  // namespace korvel::win32
