#pragma once
// What the user sees and does: the launcher's splash window, screenshots of the screen
// read pixel by pixel, and real mouse clicks and key presses.
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace korvel::e2e {

// The first visible top-level window of process `pid` that is not a dialog, or null.
HWND find_splash_window(DWORD pid);
// Waits for it; null when none came within the timeout or the process ended.
HWND wait_for_splash_window(DWORD pid, HANDLE process, std::chrono::milliseconds timeout);

RECT client_rect_on_screen(HWND window);
RECT work_area();

struct Rgb {
    std::uint8_t r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb& o) const { return !(*this == o); }
};

class Picture {
public:
    Picture() = default;
    Picture(int width, int height) : width_(width), height_(height), pixels_(width * height) {}
    // A rectangle of the screen as it is now (GDI: the screen's device context into a DIB).
    static Picture capture(const RECT& screen_rect);
    // An uncompressed 24- or 32-bit BMP file; empty when it cannot be read.
    static Picture load_bmp(const std::wstring& path);

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return pixels_.empty(); }
    Rgb at(int x, int y) const { return pixels_[static_cast<std::size_t>(y * width_ + x)]; }
    void set(int x, int y, Rgb c) { pixels_[static_cast<std::size_t>(y * width_ + x)] = c; }

    // Pixels in `area` (picture coordinates) for which `test` holds.
    template <typename Test>
    int count(const RECT& area, Test test) const {
        int n = 0;
        for (int y = area.top; y < area.bottom && y < height_; ++y)
            for (int x = area.left; x < area.right && x < width_; ++x)
                if (test(at(x, y))) ++n;
        return n;
    }

    // For looking at a failure: a 24-bit BMP.
    bool save_bmp(const std::wstring& path) const;

private:
    int width_ = 0, height_ = 0;
    std::vector<Rgb> pixels_;
};

// Whether `window` shows the system icon `system_icon` (IDI_...), compared on the screen
// pixel by pixel wherever the icon is opaque. An icon handle of another process cannot be
// looked into, its picture can.
bool shows_system_icon(HWND window, const wchar_t* system_icon);

// A real left click at a point of the screen: the pointer moves there and the button goes
// down and up, so the click reaches whatever window lies there.
void click_at(POINT screen_point);
// A real key press and release, delivered to the window that has the keyboard focus.
void press_key(WORD virtual_key);

}  // namespace korvel::e2e
