/*
 * Reads and writes INI values, taking section, name and width from the key and the file from the
 * caller.
 */
#include "config/keys.h"

#include "platform/text.h"

namespace korvel::config {

std::wstring read_key(platform::Profile& profile, const std::wstring& file, const IniKey& key) {
    // kTempControlPath has a null fallback, from which a std::wstring must not be built.
    return read_key(profile, file, key, key.fallback ? key.fallback : L"");
}

std::wstring read_key(platform::Profile& profile, const std::wstring& file, const IniKey& key,
                      const std::wstring& fallback) {
    const std::wstring value = profile.read(file, key.section, key.name, fallback);
    // A fallback is cut as well; numbers have width 0 and skip the cut.
    return key.kind == ValueKind::text ? cut_to_width(value, key.width) : value;
}

void write_key(platform::Profile& profile, const std::wstring& file, const IniKey& key,
               const std::wstring& value) {
    profile.write(file, key.section, key.name, value);
}

}  // namespace korvel::config
