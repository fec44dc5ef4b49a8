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
};

struct Contrast {
    bool high = false;
    SystemColours system;
};

enum class ButtonLook { plain, hot, pushed };

// A part of the window: the colour of its text (or glyph), and the plain colour filled in
// behind it first, if any.
struct Ink {
    std::uint32_t text = 0;
    std::optional<std::uint32_t> backing;
    bool operator==(const Ink& o) const { return text == o.text && backing == o.backing; }
};

// The whole client area: nullopt draws the splash picture. With high contrast the picture
// gives way to the system's window colour: it is decoration, and every text lies on it.
// (The loader image stays: it is what shows that work goes on, as the progress bar does.)
std::optional<std::uint32_t> window_backing(const Contrast& contrast);

// A text, in its own colour `own` (resolved to RGB).
Ink text_ink(std::uint32_t own, const Contrast& contrast);

// The close control's glyph; hot and pushed are drawn as the system highlights a control
// under the pointer.
Ink close_ink(std::uint32_t own, ButtonLook look, const Contrast& contrast);

}  // namespace korvel::ui
