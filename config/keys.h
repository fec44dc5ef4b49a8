#pragma once
// Every INI file, section and key the launcher reads or writes, with the default a read
// gives and the width a value is taken into. The code reads and writes through this table;
// the hostile-input test, the fuzzers and the README's configuration table follow it, so a
// key added here reaches all of them.
#include <cstddef>
#include <string>

#include "platform/profile.h"

namespace korvel::config {

// The launcher's INI files. The settings folder is <application data>\Ostrel.
inline constexpr wchar_t kSetupFileName[] = L"KLSetup.ini";  // settings folder; shared with
                                                             // the accounting program
inline constexpr wchar_t kSettingsFileName[] = L"Korvel.ini";  // settings folder; no key read
// The program folder's file, named relative to the current directory, which is the program
// folder whenever it is read.
inline constexpr wchar_t kFontFile[] = L".\\korvel.INI";
// Moved from the Windows folder into the settings folder when only the Windows folder has
// them (the Windows folder keeps its copies), in this order.
inline constexpr const wchar_t* kMigratedFileNames[] = {kSetupFileName, kSettingsFileName};

inline constexpr wchar_t kSetupSection[] = L"Ostrel Korvel";
inline constexpr wchar_t kHandoverSection[] = L"Accounting Program";
inline constexpr wchar_t kFontSection[] = L"AnyFont";

// Widths of the texts values are taken into (longer values are cut).
inline constexpr std::size_t kPathWidth = 250;
inline constexpr std::size_t kSignalWidth = 32;  // the hand-over signals are compared so
inline constexpr std::size_t kFontNameWidth = 31;

enum class IniFile { setup, font };
enum class ValueKind { text, number };

struct IniKey {
    IniFile file;
    const wchar_t* section;
    const wchar_t* name;
    // What a read gives when the file, section or key is missing; nullptr for a key the
    // launcher only writes. The font keys are read with the override's current value, which
    // starts as this.
    const wchar_t* fallback;
    ValueKind kind;
    std::size_t width;  // a text's width; 0 for a number
};

namespace keys {
// The control folder: the versioned key first, then ControlPath (see control_folder.h for
// how the versioned name is formed from the control-file version).
inline constexpr IniKey kControlPathVersioned{IniFile::setup, kSetupSection, L"ControlPath #.##",
                                              L"", ValueKind::text, kPathWidth};
inline constexpr IniKey kControlPath{IniFile::setup, kSetupSection, L"ControlPath", L"",
                                     ValueKind::text, kPathWidth};
inline constexpr IniKey kTempControlPath{IniFile::setup, kSetupSection, L"TempControlPath",
                                         nullptr, ValueKind::text, kPathWidth};
// 0 withdraws the accounting program's manifest, anything else provides it; 5 is written
// back as 1.
inline constexpr IniKey kXPManifest{IniFile::setup, kSetupSection, L"XPManifest", L"5",
                                    ValueKind::number, 0};
// The hand-over signals of the accounting program.
inline constexpr IniKey kSelector{IniFile::setup, kHandoverSection, L"Selector", L"K",
                                  ValueKind::text, kSignalWidth};
inline constexpr IniKey kCloseDown{IniFile::setup, kHandoverSection, L"CloseDown", L"0",
                                   ValueKind::text, kSignalWidth};
// The site's font for the splash window; -1 (or an empty name) keeps the window's own.
inline constexpr IniKey kFontName{IniFile::font, kFontSection, L"FontName", L"", ValueKind::text,
                                  kFontNameWidth};
inline constexpr IniKey kFontSize{IniFile::font, kFontSection, L"FontSize", L"-1",
                                  ValueKind::number, 0};
inline constexpr IniKey kFontColor{IniFile::font, kFontSection, L"FontColor", L"-1",
                                   ValueKind::number, 0};
inline constexpr IniKey kFontStyle{IniFile::font, kFontSection, L"FontStyle", L"-1",
                                   ValueKind::number, 0};
inline constexpr IniKey kFontCharset{IniFile::font, kFontSection, L"FontCharset", L"-1",
                                     ValueKind::number, 0};
inline constexpr IniKey kDisable{IniFile::font, kFontSection, L"Disable", L"0", ValueKind::number,
                                 0};
}  // namespace keys

inline constexpr const IniKey* kAllKeys[] = {
    &keys::kControlPathVersioned, &keys::kControlPath, &keys::kTempControlPath,
    &keys::kXPManifest,           &keys::kSelector,    &keys::kCloseDown,
    &keys::kFontName,             &keys::kFontSize,    &keys::kFontColor,
    &keys::kFontStyle,            &keys::kFontCharset, &keys::kDisable,
};

// The key's value from `file`, or `fallback` (the table's when not given), taken into the
// key's width when it is a text.
std::wstring read_key(platform::Profile& profile, const std::wstring& file, const IniKey& key);
std::wstring read_key(platform::Profile& profile, const std::wstring& file, const IniKey& key,
                      const std::wstring& fallback);
void write_key(platform::Profile& profile, const std::wstring& file, const IniKey& key,
               const std::wstring& value);

}  // namespace korvel::config
