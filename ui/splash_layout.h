#pragma once
// The splash window's description: pure data that the window engine builds the window
// from. Positions and sizes are dialog units of the window font; kDefault asks the
// control for its own size.
#include <array>
#include <cstdint>
#include <string_view>

#include "ui/controls.h"

namespace korvel::ui {

constexpr int kDefault = -1;

// Colour in the engine's encoding: 0x00BBGGRR, or a system colour index with the top
// bit set (kSystemColour | COLOR_xxx).
constexpr std::uint32_t kSystemColour = 0x80000000u;
constexpr std::uint32_t kColourWindowText = kSystemColour | 8u;  // COLOR_WINDOWTEXT
constexpr std::uint32_t rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return r | (g << 8) | (static_cast<std::uint32_t>(b) << 16);
}
constexpr std::uint32_t kWhite = rgb(255, 255, 255);
constexpr std::uint32_t kRed = rgb(255, 0, 0);

constexpr int kWeightNormal = 400;
constexpr int kWeightBold = 700;
// Style bits above the weight (the low eleven bits), as a font style value carries them.
constexpr int kWeightMask = 0x07FF;
constexpr int kStyleFixedPitch = 0x0800;
constexpr int kStyleItalic = 0x1000;
constexpr int kStyleUnderline = 0x2000;
constexpr int kStyleStrikeout = 0x4000;
constexpr int kCharsetDefault = 1;  // DEFAULT_CHARSET

// A font as the window engine knows it; kFromWindow takes the value from the window font.
constexpr int kFromWindow = -2;
struct FontSpec {
    std::wstring_view face;  // empty: the window's face
    int points = kFromWindow;
    int weight = kFromWindow;  // plus style bits, as the font override encodes them
    int charset = kFromWindow;
    std::uint32_t colour = kColourWindowText;
};

enum class ControlKind { button, label, display, progress, picture };
enum class Align { left, centre };

struct ControlSpec {
    Control number;
    ControlKind kind;
    int x, y, width, height;  // dialog units
    std::wstring_view text;   // caption, or an image name for a picture
    FontSpec font;
    Align align = Align::left;
    bool visible_at_open = false;
};

struct WindowSpec {
    int width_dlu = 300;
    int height_dlu = 350;
    FontSpec font{L"Microsoft Sans Serif", 8, kWeightNormal, kCharsetDefault, kColourWindowText};
    std::wstring_view background_image = L"KLSplashAnimated.gif";
    std::wstring_view icon = L"korvel.ico";
    int timer_ms = 10;
};

inline constexpr WindowSpec kSplashWindow{};

inline constexpr std::wstring_view kLoadingText = L"Loading, Please Wait ...";
inline constexpr std::wstring_view kWorldwideText = L"All rights reserved worldwide.";

// The whole percentage that the progress bar (range 0 to 100) shows for a value; the
// variable itself keeps whatever it holds.
constexpr int bar_position(double value) {
    return value > 100.0 ? 100 : value > 0.0 ? static_cast<int>(value) : 0;
}

// Created in the order of their numbers.
inline constexpr std::array<ControlSpec, 6> kSplashControls{{
    {CLOSE, ControlKind::button, 281, 1, 18, kDefault, L"X",
     {L"Microsoft Sans Serif", kFromWindow, kWeightBold, kFromWindow, kWhite}, Align::centre, true},
    {WORLDWIDEPROMPT_2, ControlKind::label, 39, 316, 215, 10, kWorldwideText,
     {L"Segoe UI", kFromWindow, kFromWindow, kFromWindow, kWhite}, Align::centre, false},
    {COPYRIGHTLINE_2, ControlKind::display, 39, 306, 215, 10, L"",
     {L"Segoe UI", kFromWindow, kFromWindow, kFromWindow, kWhite}, Align::centre, false},
    {LOADINGPROMPT, ControlKind::label, 11, 231, 271, 10, kLoadingText,
     {L"Segoe UI", kFromWindow, kFromWindow, kFromWindow, kRed}, Align::centre, false},
    {PERCENTCOMPLETE, ControlKind::progress, 81, 245, 133, kDefault, L"", {}, Align::left, false},
    {IMAGE1, ControlKind::picture, 132, 246, kDefault, kDefault, L"red_loader.gif", {}, Align::left,
     false},
}};

}  // namespace korvel::ui
