// The font-override keys of korvel.INI through a fake profile with the Windows profile
// functions' rules: whatever the values, the name is cut to 31 characters, each number is
// read by the INI rule (saturating), the keys are read once, and the window's new font and
// the style bits are made from them without undefined behaviour.
#include <cstdint>
#include <string>

#include "config/ini_number.h"
#include "fuzz/fuzz_input.h"
#include "tests/host/fakes.h"
#include "ui/font_layout.h"
#include "config/font_override.h"

namespace {

using korvel::fuzz::check;

constexpr const wchar_t* kFile = L".\\korvel.INI";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    korvel::fake::Profile profile;
    const wchar_t* const keys[] = {L"FontName",  L"FontSize",    L"FontColor",
                                   L"FontStyle", L"FontCharset", L"Disable"};
    for (const wchar_t* key : keys)
        if (input.ConsumeBool())
            profile.set(kFile, input.ConsumeBool() ? L"anyfont" : L"AnyFont", key,
                        korvel::fuzz::consume_text(input, 2200));

    korvel::FontOverride font;
    korvel::config::read_font_keys(profile, kFile, font);

    check(font.name.size() <= korvel::config::kFontNameWidth);
    check(font.name.empty() || font.name.back() != L' ');
    check((font.state_flags & 4) != 0);
    // Each number is what the INI rule makes of the value the profile gives, or the default.
    const auto number = [&](const wchar_t* key, std::int32_t fallback) {
        return korvel::config::parse_number(
            profile.read(kFile, L"AnyFont", key, std::to_wstring(fallback)));
    };
    check(font.size == number(L"FontSize", -1));
    check(font.colour == number(L"FontColor", -1));
    check(font.style == number(L"FontStyle", -1));
    check(font.charset == number(L"FontCharset", -1));
    check(font.disable == number(L"Disable", 0));

    // Read once per process: a second reading asks the profile nothing.
    const std::size_t reads = profile.log.size();
    korvel::config::read_font_keys(profile, kFile, font);
    check(profile.log.size() == reads);

    korvel::ui::FontAttributes window{L"Microsoft Sans Serif", 8, 400, 1, 0x80000008u};
    const auto requested = korvel::config::requested_window_font(window, font);
    korvel::ui::FontAttributes control{L"Segoe UI", 8, 400, 1, 0x00FFFFFFu};
    (void)korvel::config::follow_window_font(control, window, requested);
    const auto style = korvel::ui::decode_style(requested.style);
    check(style.weight >= 0 && style.weight <= 1000);
    return 0;
}
