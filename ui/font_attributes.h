#pragma once
// A font as the font override sees it: five attributes in the override's own encoding.
// Plain data, shared by the window seam and the override's logic.
#include <cstdint>
#include <string>

namespace korvel::ui {

// Size in points; style = weight in the low eleven bits plus 0x800 fixed pitch, 0x1000
// italic, 0x2000 underline, 0x4000 strike-out; colour 0x00BBGGRR or a system colour index
// with the top bit set.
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
    bool operator!=(const FontAttributes& o) const { return !(*this == o); }
};

// The font of one numbered control.
struct ControlFont {
    int control = 0;
    FontAttributes font;
    bool operator==(const ControlFont& o) const { return control == o.control && font == o.font; }
};

}  // namespace korvel::ui
