/*
 * Reads and writes single INI values, holding no state between calls.
 */
#pragma once
// INI access through the Windows profile functions.
#include <windows.h>

#include "platform/profile.h"

namespace korvel::win32 {

class Win32Profile final : public platform::Profile {
public:
    std::wstring read(const std::wstring& file, const std::wstring& section,
                      const std::wstring& key, const std::wstring& fallback) override;
    void write(const std::wstring& file, const std::wstring& section, const std::wstring& key,
               const std::wstring& value) override;
    // True when `value` would survive a write: it is empty, the ANSI code page is UTF-8, the file
    // starts with FF FE, or the ANSI conversion loses nothing.
    bool keeps(const std::wstring& file, const std::wstring& value) override;
};

}  // namespace korvel::win32
