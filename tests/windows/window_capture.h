#pragma once
// A window's client area as painted, read back through a window DC, for tests that look at
// what the splash window draws.
#include <windows.h>

#include <cstdint>
#include <vector>

#include "platform/win32/unique_any.h"
#include "ui/progress_bar.h"

namespace korvel::win32 {

// The window's client area as painted, read back through a window DC.
class Capture {
public:
    explicit Capture(HWND hwnd) {
        RECT client{};
        GetClientRect(hwnd, &client);
        width_ = client.right;
        height_ = client.bottom;
        pixels_.resize(static_cast<std::size_t>(width_) * height_);
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), width_, -height_, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        const HDC window_dc = GetDC(hwnd);
        unique_hdc memory(CreateCompatibleDC(window_dc));
        void* bits = nullptr;
        unique_hbitmap bitmap(
            CreateDIBSection(window_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        const HGDIOBJ old = SelectObject(memory.get(), bitmap.get());
        BitBlt(memory.get(), 0, 0, width_, height_, window_dc, 0, 0, SRCCOPY);
        GdiFlush();
        const auto* source = static_cast<const std::uint32_t*>(bits);
        for (std::size_t i = 0; i < pixels_.size(); ++i) {
            const std::uint32_t p = source[i];
            pixels_[i] = RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
        }
        SelectObject(memory.get(), old);
        ReleaseDC(hwnd, window_dc);
    }
    COLORREF at(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
    int count(const RECT& r, COLORREF colour) const {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) n += at(x, y) == colour;
        return n;
    }
    int area(const RECT& r) const { return (r.right - r.left) * (r.bottom - r.top); }

private:
    int width_ = 0, height_ = 0;
    std::vector<COLORREF> pixels_;
};

// How many pixels inside the progress bar's edge differ from the bar at `position`: the
// highlight colour on its segments, the face colour between and after them.
inline int bar_pixels_amiss(const Capture& shot, const RECT& bar, int position, int dpi) {
    const ui::ProgressBarLook look =
        ui::progress_bar_look({bar.left, bar.top, bar.right, bar.bottom}, position, dpi);
    const COLORREF face = GetSysColor(COLOR_BTNFACE), segment = GetSysColor(COLOR_HIGHLIGHT);
    int amiss = 0;
    for (int y = look.inside.top; y < look.inside.bottom; ++y) {
        for (int x = look.inside.left; x < look.inside.right; ++x) {
            bool on_segment = false;
            for (const ui::Rect& s : look.segments)
                on_segment =
                    on_segment || (x >= s.left && x < s.right && y >= s.top && y < s.bottom);
            amiss += shot.at(x, y) != (on_segment ? segment : face);
        }
    }
    return amiss;
}

}  // namespace korvel::win32
