/*
 * Builds GDI fonts from specs whose unset attributes fall back to the window font's, and measures
 * a font on a temporary screen DC to get dialog base units.
 */
#include "platform/win32/window_fonts.h"

#include <string>

namespace korvel::win32 {
namespace {

int pick(int value, int window_value) { return value == ui::kFromWindow ? window_value : value; }

// A font selected into a DC for as long as it lives.
class Selected {
public:
    Selected(HDC dc, HGDIOBJ object) : dc_(dc), old_(SelectObject(dc, object)) {}
    ~Selected() { (void)SelectObject(dc_, old_); }
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};

}  // namespace

int system_dpi() {
    ScreenDc screen;
    const int dpi = screen.get() ? GetDeviceCaps(screen.get(), LOGPIXELSY) : 0;
    // Without a screen DC, or with a zero reading, 96 is used, so callers can scale by the result.
    return dpi > 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
}

unique_hfont create_font(const ui::FontSpec& font, const ui::FontSpec& window_font, int dpi) {
    const std::wstring_view face = font.face.empty() ? window_font.face : font.face;
    const int points = pick(font.points, window_font.points);
    // Weight and style flags share one number, so a control inherits all of them or none.
    const int style = pick(font.weight, window_font.weight);
    const int charset = pick(font.charset, window_font.charset);

    LOGFONTW lf{};
    // Negative asks GDI for character height without internal leading: 8 points at 96 DPI is
    // 10.67, rounded to -11.
    lf.lfHeight = -MulDiv(points, dpi, 72);
    lf.lfWeight = style & ui::kWeightMask;
    lf.lfItalic = (style & ui::kStyleItalic) ? TRUE : FALSE;
    lf.lfUnderline = (style & ui::kStyleUnderline) ? TRUE : FALSE;
    lf.lfStrikeOut = (style & ui::kStyleStrikeout) ? TRUE : FALSE;
    lf.lfCharSet = static_cast<BYTE>(charset);
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = DEFAULT_QUALITY;
    lf.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    // Longer names are cut to 31 characters; the zeroed struct supplies the terminator.
    face.copy(lf.lfFaceName, LF_FACESIZE - 1);
    return unique_hfont(CreateFontIndirectW(&lf));
}

COLORREF to_colorref(std::uint32_t colour) {
    // Only the low byte is the system colour index.
    if (colour & ui::kSystemColour) return GetSysColor(static_cast<int>(colour & 0xFFu));
    return static_cast<COLORREF>(colour & 0x00FFFFFFu);
}

FontMetrics measure(HFONT font) {
    ScreenDc screen;
    if (!screen.get() || !font) return {};
    // Declared after the DC so it is destroyed first, putting the old font back before the
    // release.
    Selected selected(screen.get(), font);
    TEXTMETRICW tm{};
    SIZE extent{};
    if (!GetTextMetricsW(screen.get(), &tm) ||
        !GetTextExtentPoint32W(screen.get(), ui::kAverageWidthSample.data(),
                               static_cast<int>(ui::kAverageWidthSample.size()), &extent))
        return {};
    return {ui::base_units(extent.cx, tm.tmHeight), tm.tmHeight};
}

}  // namespace korvel::win32
