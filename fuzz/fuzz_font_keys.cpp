// The font-override keys of korvel.INI through a fake profile with the Windows profile
// functions' rules: whatever the values, the name is cut to 31 characters, each number is
// read by the INI rule (saturating), the keys are read once, and the window's new font and
// the style bits are made from them without undefined behaviour.
#include <cstdint>
#include <string>

#include "config/font_override.h"
#include "config/keys.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/ini_number_reference.h"
#include "platform/text.h"
#include "tests/host/fakes.h"
#include "ui/font_layout.h"

namespace {

using korvel::fuzz::check;
using korvel::config::kFontFile;
using korvel::config::kFontSection;
namespace keys = korvel::config::keys;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    korvel::fake::Profile profile;
    for (const korvel::config::IniKey* key : korvel::config::kAllKeys)
        if (key->file == korvel::config::IniFile::font && input.ConsumeBool())
            profile.set(kFontFile,
                        input.ConsumeBool() ? korvel::to_lower_ascii(kFontSection) : kFontSection,
                        key->name, korvel::fuzz::consume_text(input, 2200));

    korvel::FontOverride font;
    korvel::config::read_font_keys(profile, kFontFile, font);

    check(font.name.size() <= korvel::config::kFontNameWidth);
    check(font.name.empty() || font.name.back() != L' ');
    check((font.state_flags & 4) != 0);
    // Each number is what the INI rule makes of the value the profile gives, or of the
    // default, worked out apart from the launcher's parser.
    const auto number = [&](const korvel::config::IniKey& key) {
        return korvel::fuzz::ini_number_reference(
            profile.read(kFontFile, kFontSection, key.name, key.fallback));
    };
    check(font.size == number(keys::kFontSize));
    check(font.colour == number(keys::kFontColor));
    check(font.style == number(keys::kFontStyle));
    check(font.charset == number(keys::kFontCharset));
    check(font.disable == number(keys::kDisable));

    // Read once per process: a second reading asks the profile nothing.
    const std::size_t reads = profile.log.size();
    korvel::config::read_font_keys(profile, kFontFile, font);
    check(profile.log.size() == reads);

    korvel::ui::FontAttributes window{L"Microsoft Sans Serif", 8, 400, 1, 0x80000008u};
    const auto requested = korvel::config::requested_window_font(window, font);
    korvel::ui::FontAttributes control{L"Segoe UI", 8, 400, 1, 0x00FFFFFFu};
    (void)korvel::config::follow_window_font(control, window, requested);
    const auto style = korvel::ui::decode_style(requested.style);
    check(style.weight >= 0 && style.weight <= 1000);
    return 0;
}
