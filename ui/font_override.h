#pragma once
// The site's font override for the splash window: the keys read once per process, the
// window's new font, and the rule by which each control follows it.
#include <cstdint>
#include <string>

#include "app/launcher.h"
#include "platform/profile.h"

namespace korvel::ui {

// A font's five attributes in the override's encoding: size in points, style = weight in
// the low eleven bits plus 0x800 fixed pitch, 0x1000 italic, 0x2000 underline, 0x4000
// strike-out; colour 0x00BBGGRR or a system colour index with the top bit set.
struct FontAttributes {
    std::wstring face;
    std::int32_t size = 0;
    std::int32_t style = 0;
    std::int32_t charset = 0;
    std::uint32_t colour = 0;
    bool operator==(const FontAttributes& o) const {
        return face == o.face && size == o.size && style == o.style && charset == o.charset &&
               colour == o.colour;
    }
};

inline constexpr std::int32_t kStyleWeightMask = 0x7FF;
inline constexpr std::size_t kFontNameWidth = 31;

// Reads FontName, FontSize, FontColor, FontStyle, FontCharset and Disable from the font
// section of `file`, each with the current value as its default, once per process (bit
// value 4 of the state flags).
void read_font_keys(platform::Profile& profile, const std::wstring& file, FontOverride& font);

// The window's font after the override: each given attribute replaces the current one.
FontAttributes requested_window_font(const FontAttributes& current, const FontOverride& font);

// A control takes from the new window font exactly the attributes in which its own font
// equalled the window's font before the change.
FontAttributes follow_window_font(const FontAttributes& control, const FontAttributes& window_before,
                                  const FontAttributes& window_after);

}  // namespace korvel::ui
