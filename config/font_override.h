#pragma once
// The site's font override for the splash window: the keys read once per process, the
// window's new font, and the rule by which each control follows it.
#include <cstdint>
#include <string>

#include "config/keys.h"
#include "platform/profile.h"
#include "platform/window.h"
#include "ui/font_attributes.h"

namespace korvel::config {

// The site's font settings for the splash window; -1 (or an empty name) keeps the
// window's own attribute.
struct FontOverride {
    std::wstring name;  // up to kFontNameWidth characters
    std::int32_t size = -1;
    std::int32_t colour = -1;
    std::int32_t style = -1;
    std::int32_t charset = -1;
    std::int32_t disable = 0;
    // Starts at 3, the value the program start gives it; only bit value 4 is examined: it is
    // set once the keys have been read, so they are read once per process. The other bits
    // are carried as they are.
    std::uint32_t state_flags = 3;
    std::wstring section = kFontSection;
};

// Reads FontName, FontSize, FontColor, FontStyle, FontCharset and Disable from the font
// section of `file`, each with the current value as its default, once per process (bit
// value 4 of the state flags). Numbers saturate to the 32-bit range, so a system colour is
// written as its signed value: COLOR_WINDOWTEXT with the top bit set is -2147483640.
void read_font_keys(platform::Profile& profile, const std::wstring& file, FontOverride& font);

// The window's font after the override: each given attribute replaces the current one.
ui::FontAttributes requested_window_font(const ui::FontAttributes& current, const FontOverride& font);

// A control takes from the new window font exactly the attributes in which its own font
// equalled the window's font before the change.
ui::FontAttributes follow_window_font(const ui::FontAttributes& control, const ui::FontAttributes& window_before,
                                  const ui::FontAttributes& window_after);

// The override step of Setup: with Disable 0, the window takes the requested font and each
// control follows it by the rule above; the window keeps its layout in dialog units (the
// engine's refont), then is moved onto the visible desktop as event 1450 moves it. Nothing
// is done when the window's font would stay as it is.
void apply_font_override(platform::Window& window, const FontOverride& font);

}  // namespace korvel::config
