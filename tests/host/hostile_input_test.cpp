// Hostile values in every key the launcher reads, in a whole run against fakes: too
// long, quoted, with tabs, control characters, characters outside the ANSI code page,
// binary junk, numbers beyond 32 bits. Each run ends (the fake window's event limit turns
// a hang into a failure), starts the accounting program with the switches it was given,
// changes no program file, and rewrites no key but those the rules rewrite. Then records
// of the update installer planted in klUtemp to reach outside the program folder, and
// folder names that an ANSI setup file cannot hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "config/control_folder.h"
#include "config/keys.h"
#include "update/install_batch.h"
#include "tests/host/hostile_site.h"

namespace korvel::hostile {
namespace {

using config::IniFile;
using config::IniKey;
using config::kFontFile;
using config::kSetupSection;
namespace keys = config::keys;

struct Value {
    const char* name;
    std::wstring text;
    bool signal = false;  // "!" or "1" within the 32 characters that are compared
};

std::wstring every_unit_from_1_to(wchar_t last) {
    std::wstring junk;
    for (wchar_t c = 1; c <= last; ++c) junk += c;
    return junk;
}

std::vector<Value> hostile_values(const wchar_t* signal) {
    return {
        {"too long", std::wstring(5000, L'7')},
        {"quoted", L"\"  7  \""},
        {"tabs", L"\t7\t8\t"},
        {"control characters", L"\x01\x02\x1b[31m\x7f\r\nx"},
        {"outside the ANSI code page", L"\u03a9\u2260\u4e2d\u6587\xd83d\xde00"},
        {"lone surrogates", L"\xdc00\xd800"},
        {"binary junk", every_unit_from_1_to(0x2ff)},
        {"an embedded zero", std::wstring{L'1', L'\0', L'2'}},
        {"beyond 32 bits", L"99999999999999999999"},
        {"below 32 bits", L"-99999999999999999999"},
        {"the signal, then blanks past the compared width",
         signal + std::wstring(config::kSignalWidth - 1, L' ') + L"tail", true},
    };
}

std::string narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

TEST(HostileValues, EndTheRunStartTheProgramAndLoseNothing) {
    // Every key of the table that the launcher reads.
    for (const IniKey* key_in_table : config::kAllKeys) {
        const IniKey& key = *key_in_table;
        if (!key.fallback) continue;
        const std::wstring name = key.name;
        const bool handover = std::wstring(key.section) == config::kHandoverSection;
        for (const Value& value : hostile_values(&key == &keys::kSelector ? L"!" : L"1")) {
            SCOPED_TRACE(narrow(name) + " = " + value.name);
            Site s;
            const std::wstring file = key.file == IniFile::font ? kFontFile : s.setup_file();
            s.files.create_directories(s.settings_folder());
            s.profile.set(file, key.section, name, value.text);
            if (handover) {
                // The accounting program writes its value during the wait, over the
                // launcher's own, and takes over a few timer events later.
                s.mutexes.answers.assign(3, platform::ProbeResult::missing);
                s.mutexes.on_probe = [&](int probe) {
                    if (probe == 0) s.profile.set(file, key.section, name, value.text);
                };
            }
            const auto before = s.program_files();

            s.run();

            EXPECT_TRUE(s.launched());
            auto after = s.program_files();
            after.erase(L"mercat.exe.manifest");  // provided as XPManifest asks
            EXPECT_EQ(after, before);
            EXPECT_LE(s.program.font.name.size(), config::kFontNameWidth);

            const auto stored = s.profile.value(file, key.section, name);
            if (!handover) {
                EXPECT_EQ(stored, value.text) << "a value the rules do not rewrite changed";
            } else if (&key == &keys::kCloseDown) {
                // Seen as "1" only within the compared width; then written back as "0".
                EXPECT_EQ(stored, value.signal ? L"0" : value.text);
            } else {
                EXPECT_EQ(stored, value.text);
                EXPECT_EQ(s.dialogs.shown.size(), value.signal ? 1u : 0u);  // not installed
            }
        }
    }
}

// A number too large for its 32-bit variable saturates to the end of the range, keeping
// its sign; a number that only wraps (2^32 + n) must not read as n.
TEST(HostileValues, NumbersBeyond32BitsSaturate) {
    constexpr auto max = std::numeric_limits<std::int32_t>::max();
    constexpr auto min = std::numeric_limits<std::int32_t>::min();
    struct Case {
        const char* what;
        const wchar_t* manifest_setting;  // XPManifest
        bool manifest_before, manifest_after;
        const wchar_t* font_key;
        const wchar_t* font_value;
        std::int32_t FontOverride::*field;
        std::int32_t read;
    };
    const Case cases[] = {
        {"2^32 is no 0", L"4294967296", false, true, L"FontSize", L"4294967308",
         &FontOverride::size, max},
        {"2^32 + 5 is no 5", L"4294967301", false, true, L"Disable", L"4294967296",
         &FontOverride::disable, max},
        {"below the range", L"-4294967296", false, true, L"FontColor", L"-4294967297",
         &FontOverride::colour, min},
        {"many digits", L"99999999999999999999999999", false, true, L"FontCharset",
         L"-99999999999999999999999999", &FontOverride::charset, min},
        {"many zeros are 0", L"000000000000000000000000000000", true, false, L"FontStyle",
         L"00000000000000000000000000000000700", &FontOverride::style, 700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Site s;
        s.files.create_directories(s.settings_folder());
        s.profile.set(s.setup_file(), kSetupSection, L"XPManifest", c.manifest_setting);
        s.profile.set(kFontFile, config::kFontSection, c.font_key, c.font_value);
        if (c.manifest_before) s.file(L"mercat.exe.manifest", "<assembly/>");

        s.run();

        EXPECT_TRUE(s.launched());
        EXPECT_EQ(s.files.has(s.in(L"mercat.exe.manifest")), c.manifest_after);
        EXPECT_EQ(s.profile.value(s.setup_file(), kSetupSection, L"XPManifest"),
                  c.manifest_setting);
        EXPECT_EQ(s.program.font.*c.field, c.read);
    }
}

// Only what the installer writes is read back: a record planted in its work folder, or
// damaged, must not make the next start act on a file outside the program folder as the
// system would see the path (up to its first zero, in 16-bit units, a name's trailing
// dots and blanks dropped).
TEST(PlantedInstallRecord, IsRejectedAndLeavesEverythingAlone) {
    const char* const targets[] = {
        "..%00000000",         // the system reads "..": the parent folder
        "a\\..%00000000",      // "a\.." : the program folder itself
        "%0001002E%0001002E",  // in 16-bit units: ".."
        "...",                 // trailing dots dropped: the program folder
        ".. ",                 // trailing blank dropped: ".."
        "a\\%00000020",        // a name of one blank
        "a\001b",              // a raw control byte the writer never writes
    };
    for (const char* target : targets) {
        SCOPED_TRACE(target);
        const std::string record = std::string("korvel update batch 1\nentry\tklUtemp\\a.dll\t") +
                                   target + "\t~korvel-new-0.tmp\t~korvel-old-0.tmp\t1\t7\nend\n";
        EXPECT_FALSE(update::install::decode(record));

        // Planted as a prepared batch, it is kept (nothing can be put right without it)
        // and nothing else is touched; the program is not started, as a batch that cannot
        // be read may have left the folder mixed.
        Site s;
        s.files.add_folder(s.in(L"klUtemp"));
        s.files.add_folder(s.in(L"klUtemp\\~korvel-install"));
        s.files.add_file(s.in(L"klUtemp\\~korvel-install\\batch.prepared"), record);
        s.file(L"klUtemp\\a.dll", "a-new");
        const auto before = s.program_files();
        const auto parent = s.files.node(L"C:\\Program Files")->attributes;

        s.run();

        EXPECT_FALSE(s.launched());
        EXPECT_EQ(s.program_files(), before);
        EXPECT_EQ(s.files.node(L"C:\\Program Files")->attributes, parent);
    }
}

// The profile functions on an ANSI setup file: a character outside the code page (here:
// above 0xFF) is written as "?".
class AnsiProfile : public fake::Profile {
public:
    void write(const std::wstring& file, const std::wstring& section, const std::wstring& key,
               const std::wstring& value) override {
        std::wstring stored = value;
        for (auto& c : stored)
            if (c > 0xFF) c = L'?';
        fake::Profile::write(file, section, key, stored);
    }
    bool keeps(const std::wstring&, const std::wstring& value) override {
        return std::all_of(value.begin(), value.end(), [](wchar_t c) { return c <= 0xFF; });
    }
};

// A folder recorded in the setup file must name that folder when it is read back at the
// next start; a long name the file would garble is recorded in its short form.
TEST(HostileNames, AFolderNamedOutsideTheAnsiCodePageIsRecordedSoItIsFoundAgain) {
    struct Case {
        const char* what;
        std::wstring program, program_short;
        std::wstring recorded;
    };
    const Case cases[] = {
        {"outside the code page", L"C:\\\u03a9mega \u4e2d\u6587", L"C:\\OMEGA~1", L"C:\\OMEGA~1"},
        {"inside it: the long form", L"C:\\\u00c4rger Programme", L"C:\\RGERPR~1",
         L"C:\\\u00c4rger Programme"},
    };
    const std::wstring setup = L"C:\\set\\KLSetup.ini";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnsiProfile profile;
        fake::FileSystem files;
        fake::Dialogs dialogs;
        fake::FolderTests folder_tests{files};
        for (const auto& folder :
             {std::wstring(L"C:\\"), std::wstring(L"C:\\set"), c.program, c.program_short})
            files.add_folder(folder);
        files.short_names[fake::lower(c.program)] = c.program_short;
        files.cwd = c.program;
        std::wstring control_folder, start_folder;
        for (int start = 1; start <= 2; ++start) {
            config::resolve_control_folder({profile, files, dialogs, folder_tests}, setup, 2000,
                                           control_folder, start_folder);
        }
        EXPECT_TRUE(dialogs.shown.empty()) << "the recorded control folder was not found again";
        EXPECT_EQ(profile.value(setup, L"Ostrel Korvel", L"ControlPath"), c.recorded);

        // Off-line: the program folder goes into TempControlPath the same way.
        profile.set(setup, L"Ostrel Korvel", L"ControlPath", L"N:\\gone");
        files.add_file(c.program + L"\\control.dat");
        config::resolve_control_folder({profile, files, dialogs, folder_tests}, setup, 2000,
                                       control_folder, start_folder);
        EXPECT_EQ(profile.value(setup, L"Ostrel Korvel", L"TempControlPath"), c.recorded);
    }
}

}  // namespace
}  // namespace korvel::hostile
