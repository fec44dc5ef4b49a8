#include "platform/win32/window/splash_composition.h"

#include "platform/win32/scope_exit.h"
#include "ui/progress_bar.h"

namespace korvel::win32 {
namespace {

void draw_text(HDC dc, HFONT font, COLORREF colour, const std::wstring& text, RECT rect,
               UINT format) {
    if (text.empty()) return;
    const selected_object selected(dc, font);
    const int old_mode = SetBkMode(dc, TRANSPARENT);
    const COLORREF old_colour = SetTextColor(dc, colour);
    // Declared after the font selection, so it runs first on return: colour and mode go back
    // before the font does.
    const scope_exit put_back([&] {
        (void)SetTextColor(dc, old_colour);
        (void)SetBkMode(dc, old_mode);
    });
    (void)DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, format);
}

// Every other pixel of a ring, as the system's focus rectangle, but in one colour: the
// system's own inverts what lies below, which over a busy picture can vanish, and under
// high contrast must be the contrast's colours.
void draw_focus_cue(HDC dc, const RECT& button, COLORREF colour) {
    const int left = button.left + kFocusCueInset, top = button.top + kFocusCueInset;
    const int right = button.right - kFocusCueInset - 1,
              bottom = button.bottom - kFocusCueInset - 1;
    if (right <= left || bottom <= top) return;
    const auto dot = [&](int x, int y) {
        if ((x + y) % 2 == 0) (void)SetPixelV(dc, x, y, colour);
    };
    for (int x = left; x <= right; ++x) {
        dot(x, top);
        dot(x, bottom);
    }
    for (int y = top + 1; y < bottom; ++y) {
        dot(left, y);
        dot(right, y);
    }
}

}  // namespace

void draw_picture(HDC dc, HDC scratch, const GifAnimation& picture, const RECT& target) {
    const int width = target.right - target.left, height = target.bottom - target.top;
    // An empty or inverted target, or a picture without a bitmap, draws nothing.
    if (width <= 0 || height <= 0 || !picture.bitmap()) return;
    const selected_object selected(scratch, picture.bitmap());
    // Opaque pictures need no blending: equal sizes are copied pixel for pixel, others are
    // stretched.
    if (picture.opaque()) {
        if (width == picture.width() && height == picture.height()) {
            (void)BitBlt(dc, target.left, target.top, width, height, scratch, 0, 0, SRCCOPY);
            return;
        }
        const int old_mode = SetStretchBltMode(dc, HALFTONE);
        POINT old_origin{};
        (void)SetBrushOrgEx(dc, 0, 0, &old_origin);  // HALFTONE wants it reset after the mode
        const scope_exit put_back([&] {
            (void)SetBrushOrgEx(dc, old_origin.x, old_origin.y, nullptr);
            (void)SetStretchBltMode(dc, old_mode);
        });
        (void)StretchBlt(dc, target.left, target.top, width, height, scratch, 0, 0, picture.width(),
                         picture.height(), SRCCOPY);
        return;
    }
    // Transparent pixels let what is already drawn show through.
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    (void)GdiAlphaBlend(dc, target.left, target.top, width, height, scratch, 0, 0, picture.width(),
                        picture.height(), blend);
}

void fill_solid(HDC dc, const RECT& rect, COLORREF colour) {
    // The stock brush takes its colour from the DC, so the old colour is put back for later users
    // of that brush.
    const COLORREF old_colour = SetDCBrushColor(dc, colour);
    (void)FillRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    (void)SetDCBrushColor(dc, old_colour);
}

void draw_label(HDC dc, HFONT font, COLORREF colour, const std::wstring& text, const RECT& rect,
                bool centred) {
    // DT_NOPREFIX shows an ampersand as itself, and DT_EDITCONTROL leaves out a last line that
    // fits only partly.
    draw_text(dc, font, colour, text, rect,
              (centred ? DT_CENTER : DT_LEFT) | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
}

void draw_flat_button(HDC dc, HFONT font, COLORREF colour, const std::wstring& caption,
                      const RECT& rect, ButtonLook look, bool focus_cue) {
    RECT text = rect;
    if (look == ButtonLook::pushed) OffsetRect(&text, 1, 1);  // as a pressed button does
    draw_text(dc, font, colour, caption, text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    RECT edge = rect;
    if (look == ButtonLook::hot) (void)DrawEdge(dc, &edge, BDR_RAISEDINNER, BF_RECT);
    if (look == ButtonLook::pushed) (void)DrawEdge(dc, &edge, BDR_SUNKENOUTER, BF_RECT);
    if (focus_cue) draw_focus_cue(dc, rect, colour);
}

void draw_progress_bar(HDC dc, const RECT& rect, int position, int dpi) {
    const ui::ProgressBarLook look =
        ui::progress_bar_look({rect.left, rect.top, rect.right, rect.bottom}, position, dpi);
    RECT edge = rect;
    (void)DrawEdge(dc, &edge, BDR_SUNKENOUTER, BF_RECT);
    const RECT inside{look.inside.left, look.inside.top, look.inside.right, look.inside.bottom};
    if (look.inside.empty()) return;
    (void)FillRect(dc, &inside, GetSysColorBrush(COLOR_BTNFACE));
    for (const ui::Rect& s : look.segments) {
        const RECT segment{s.left, s.top, s.right, s.bottom};
        (void)FillRect(dc, &segment, GetSysColorBrush(COLOR_HIGHLIGHT));
    }
}

}  // namespace korvel::win32
