#pragma once
// Composing the splash window's picture in its back buffer, part by part: pictures, texts
// with a transparent background and the flat close control.
#include <windows.h>

#include <string>

#include "platform/win32/window/gif_animation.h"
#include "ui/contrast.h"

namespace korvel::win32 {

// A composed animation frame stretched to `target` (unscaled when the sizes match).
// `scratch` is a memory DC the picture is selected into for the copy.
void draw_picture(HDC dc, HDC scratch, const GifAnimation& picture, const RECT& target);

// A rectangle filled with one colour (through the DC's own brush: nothing is made).
void fill_solid(HDC dc, const RECT& rect, COLORREF colour);

// Text centred (or left-aligned) in its rectangle, wrapped at words, cut at the edges.
void draw_label(HDC dc, HFONT font, COLORREF colour, const std::wstring& text, const RECT& rect,
                bool centred);

using ui::ButtonLook;

// A flat push button: its caption only, with a border while the pointer is over it
// (hot) or it is pressed (pushed), and a dotted focus cue inside it, in the caption's
// colour, when `focus_cue`.
void draw_flat_button(HDC dc, HFONT font, COLORREF colour, const std::wstring& caption,
                      const RECT& rect, ButtonLook look, bool focus_cue);

// Where the dotted focus cue lies: a one-pixel ring this far inside the button.
constexpr int kFocusCueInset = 2;

// The progress bar at `position` (0 to 100) in the system's colours, as its unthemed
// control draws it: segments of the highlight colour on the face colour in a sunken edge.
void draw_progress_bar(HDC dc, const RECT& rect, int position, int dpi);

}  // namespace korvel::win32
