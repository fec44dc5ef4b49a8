// The key table is the one list of the launcher's INI keys: its names are what the code
// forms, no key is listed twice, and the README's configuration table, which a site's
// administrator reads, gives every key with its section and default.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "config/control_folder.h"
#include "config/keys.h"
#include "platform/text.h"

namespace korvel::config {
namespace {

std::string narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

TEST(KeyTable, TheVersionedKeyIsTheNameTheVersionForms) {
    EXPECT_EQ(versioned_key_name(kControlFileVersion), keys::kControlPathVersioned.name);
}

TEST(KeyTable, ListsEachKeyOnce) {
    std::set<std::wstring> seen;  // names match regardless of case
    for (const IniKey* key : kAllKeys) {
        const std::wstring id = std::to_wstring(static_cast<int>(key->file)) + L"/" +
                                to_lower_ascii(key->section) + L"/" + to_lower_ascii(key->name);
        EXPECT_TRUE(seen.insert(id).second) << narrow(key->name);
        EXPECT_EQ(key->kind == ValueKind::text, key->width > 0) << narrow(key->name);
    }
}

// A README row: | `Name` | `Section` | default | meaning |, the default in backticks, or
// "(empty)", or "(not read)".
TEST(KeyTable, TheReadmeGivesEveryKeyWithItsSectionAndDefault) {
    std::ifstream file(KORVEL_SOURCE_DIR "/README.md");
    ASSERT_TRUE(file) << "no README.md in " KORVEL_SOURCE_DIR;
    std::stringstream text;
    text << file.rdbuf();
    const std::string readme = text.str();
    for (const IniKey* key : kAllKeys) {
        const std::string row = "| `" + narrow(key->name) + "` | `" + narrow(key->section) + "` | ";
        const std::string fallback = !key->fallback            ? "(not read)"
                                     : *key->fallback == L'\0' ? "(empty)"
                                                               : "`" + narrow(key->fallback) + "`";
        EXPECT_NE(readme.find(row + fallback + " |"), std::string::npos)
            << "README.md has no row starting " << row << fallback;
    }
}

}  // namespace
}  // namespace korvel::config
