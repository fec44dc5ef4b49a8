#pragma once
// INI profile access, as the Windows profile functions give it: a missing file, section
// or key gives the default; values come back without surrounding blanks or quotes and
// at most 1023 characters long; names match regardless of case; a write creates file,
// section and key. Failures are not reported.
#include <string>

namespace korvel::platform {

class Profile {
public:
    virtual ~Profile() = default;
    virtual std::wstring read(const std::wstring& file, const std::wstring& section,
                              const std::wstring& key, const std::wstring& fallback) = 0;
    virtual void write(const std::wstring& file, const std::wstring& section,
                       const std::wstring& key, const std::wstring& value) = 0;
    // Whether `value`, written to `file`, would read back as it is. The profile functions
    // write an ANSI file unless the file began as a Unicode one, and the ANSI code page
    // cannot hold every character.
    virtual bool keeps(const std::wstring& file, const std::wstring& value) {
        (void)file;
        (void)value;
        return true;
    }
};

}  // namespace korvel::platform
