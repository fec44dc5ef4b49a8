/*
 * Turns font attributes into GDI fonts and colours, and measures a font for the base units that
 * layouts are computed from. Sizes are scaled when the font is created, so measure needs a font
 * already made at the wanted DPI.
 */
#include "platform/win32/window/window_fonts.h"

#include <string>

#include "ui/font_layout.h"

namespace korvel::win32 {

int system_dpi() {
    const unique_hdc_window screen = get_screen_dc();
    const int dpi = screen.get() ? GetDeviceCaps(screen.get(), LOGPIXELSY) : 0;
    return dpi > 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
}

unique_hfont create_font(const ui::FontAttributes& font, int dpi) {
    const ui::StyleBits style = ui::decode_style(font.style);
    LOGFONTW lf{};
    // Negative asks for the character height without internal leading: 9 points at 96 DPI gives
    // -12.
    lf.lfHeight = -MulDiv(font.size, dpi, 72);
    lf.lfWeight = style.weight;
    lf.lfItalic = style.italic ? TRUE : FALSE;
    lf.lfUnderline = style.underline ? TRUE : FALSE;
    lf.lfStrikeOut = style.strike_out ? TRUE : FALSE;
    lf.lfCharSet = static_cast<BYTE>(font.charset);
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = DEFAULT_QUALITY;
    lf.lfPitchAndFamily = (style.fixed_pitch ? FIXED_PITCH : DEFAULT_PITCH) | FF_DONTCARE;
    // One place is held back, and lf starts zeroed, so a name cut at 31 characters still ends in a
    // null.
    font.face.copy(lf.lfFaceName, LF_FACESIZE - 1);
    return unique_hfont(CreateFontIndirectW(&lf));
}

COLORREF to_colorref(std::uint32_t colour) {
    // The low byte is then an index, looked up at each call, so a later call follows changed
    // system colours.
    if (colour & ui::kSystemColour) return GetSysColor(static_cast<int>(colour & 0xFFu));
    return static_cast<COLORREF>(colour & 0x00FFFFFFu);
}

FontMetrics measure(HFONT font) {
    const unique_hdc_window screen = get_screen_dc();
    if (!screen || !font) return {};
    const selected_object selected(screen.get(), font);
    TEXTMETRICW tm{};
    SIZE extent{};
    if (!GetTextMetricsW(screen.get(), &tm) ||
        !GetTextExtentPoint32W(screen.get(), ui::kAverageWidthSample.data(),
                               static_cast<int>(ui::kAverageWidthSample.size()), &extent))
        return {};
    return {ui::base_units(extent.cx, tm.tmHeight), tm.tmHeight};
}

}  // namespace korvel::win32
