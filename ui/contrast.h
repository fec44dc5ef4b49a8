#pragma once
// The splash window's colours: its own, or the system's while high contrast is on. A user
// who turns high contrast on cannot read white and red text over a busy picture; the
// system's colours are the ones they chose to read by.
#include <cstdint>
#include <optional>

namespace korvel::ui {

// RGB values as 0x00BBGGRR.
struct SystemColours {
    std::uint32_t window = 0;
    std::uint32_t window_text = 0;
    std::uint32_t highlight = 0;
    std::uint32_t highlight_text = 0;
    bool operator==(const SystemColours& o) const {
        return window == o.window && window_text == o.window_text && highlight == o.highlight &&
               highlight_text == o.highlight_text;
    }
};

struct Contrast {
    bool high = false;
    SystemColours system;
    bool operator==(const Contrast& o) const { return high == o.high && system == o.system; }
    bool operator!=(const Contrast& o) const { return !(*this == o); }
};

enum class ButtonLook { plain, hot, pushed };

// The close control: the colour of its glyph, and the plain colour filled in behind it
// first, if any.
struct Ink {
    std::uint32_t text = 0;
    std::optional<std::uint32_t> backing;
    bool operator==(const Ink& o) const { return text == o.text && backing == o.backing; }
};

// The whole client area: nullopt draws the splash picture. With high contrast the picture
// gives way to the system's window colour: it is decoration, and every text lies on it.
// (The loader image stays: it is what shows that work goes on, as the progress bar does.)
std::optional<std::uint32_t> window_backing(const Contrast& contrast);

// The colour of a text whose own colour is `own` (resolved to RGB).
std::uint32_t text_colour(std::uint32_t own, const Contrast& contrast);

// The close control's glyph; hot and pushed are drawn as the system highlights a control
// under the pointer, on the highlight colour.
Ink close_ink(std::uint32_t own, ButtonLook look, const Contrast& contrast);

}  // namespace korvel::ui
