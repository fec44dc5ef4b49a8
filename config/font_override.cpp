#include "config/font_override.h"

#include <vector>

#include "config/ini_number.h"
#include "platform/text.h"

namespace korvel::config {

using ui::ControlFont;
using ui::FontAttributes;

namespace {

constexpr std::uint32_t kKeysRead = 4;

// The key in the override's own section (the table's, unless the site's state names
// another), with the current value as its default.
std::wstring read_in(platform::Profile& profile, const std::wstring& file,
                     const std::wstring& section, IniKey key, const std::wstring& current) {
    key.section = section.c_str();
    return read_key(profile, file, key, current);
}

void read_number(platform::Profile& profile, const std::wstring& file, const std::wstring& section,
                 const IniKey& key, std::int32_t& value) {
    value = config::parse_number(read_in(profile, file, section, key, std::to_wstring(value)));
}

}  // namespace

void read_font_keys(platform::Profile& profile, const std::wstring& file, FontOverride& font) {
    if (font.state_flags & kKeysRead) return;
    const std::wstring section = trim_trailing(font.section);
    font.name = read_in(profile, file, section, keys::kFontName, trim_trailing(font.name));
    read_number(profile, file, section, keys::kFontSize, font.size);
    read_number(profile, file, section, keys::kFontColor, font.colour);
    read_number(profile, file, section, keys::kFontStyle, font.style);
    read_number(profile, file, section, keys::kFontCharset, font.charset);
    read_number(profile, file, section, keys::kDisable, font.disable);
    font.state_flags |= kKeysRead;
}

FontAttributes requested_window_font(const FontAttributes& current, const FontOverride& font) {
    FontAttributes next = current;
    if (!is_blank(font.name)) next.face = trim_trailing(font.name);
    if (font.size != -1) next.size = font.size;
    if (font.style != -1) next.style = font.style;
    if (font.charset != -1) next.charset = font.charset;
    if (font.colour != -1) next.colour = static_cast<std::uint32_t>(font.colour);
    return next;
}

FontAttributes follow_window_font(const FontAttributes& control, const FontAttributes& before,
                                  const FontAttributes& after) {
    FontAttributes next = control;
    if (control.face == before.face) next.face = after.face;
    if (control.size == before.size) next.size = after.size;
    if (control.style == before.style) next.style = after.style;
    if (control.charset == before.charset) next.charset = after.charset;
    if (control.colour == before.colour) next.colour = after.colour;
    return next;
}

void apply_font_override(platform::Window& window, const FontOverride& font) {
    if (font.disable != 0) return;
    const FontAttributes before = window.window_font();
    const FontAttributes after = requested_window_font(before, font);
    // Every control follows the window, so an unchanged window font changes nothing.
    if (after == before) return;
    std::vector<ControlFont> controls = window.control_fonts();
    for (auto& c : controls) c.font = follow_window_font(c.font, before, after);
    window.refont(after, controls);
    // The window's corner grew with the font too: a larger window may now run off the
    // screen, its close control with it.
    window.move_onto_visible_desktop();
}

}  // namespace korvel::config
