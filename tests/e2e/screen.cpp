/*
 * Turns screen areas, icons and BMP files into one kind of RGB pixel grid that can be compared,
 * and sends synthetic mouse and keyboard input. Screen and icon pixels come through 32-bit DIB
 * sections: GDI draws into the bitmap, the batch is flushed, and the bytes are read straight from
 * memory. The icon check joins these steps, comparing a captured client area with the icon
 * rendered at the same size. A capture or load that fails gives an empty Picture, so empty() has
 * to be tested before at(), which checks no bounds.
 */
#include "screen.h"

#include <cstdlib>
#include <fstream>

#include "platform/win32/unique_any.h"
#include "tests/support/dialog_driver.h"

namespace korvel::e2e {

using namespace drive;  // the dialog driver

namespace {

using win32::unique_hbitmap;
using win32::unique_hdc;

// The launcher's only top-level windows are the splash window and its dialogs.
bool is_splash(HWND window) { return !is_dialog(window); }

// A 32-bit top-down DIB section of the given size, bits written through `bits`.
unique_hbitmap make_dib(HDC dc, int width, int height, void** bits) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height puts the top row first, and 32-bit rows have no padding, so one pointer
    // stepping by 4 visits pixels in Picture's own order.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // The bitmap owns the memory behind `bits`, which is valid only while the returned handle
    // lives.
    return unique_hbitmap(CreateDIBSection(dc, &info, DIB_RGB_COLORS, bits, nullptr, 0));
}

template <typename T>
bool read(std::ifstream& in, T& value) {
    // False on a short read and on a stream that never opened, so load_bmp needs no separate open
    // check.
    return static_cast<bool>(in.read(reinterpret_cast<char*>(&value), sizeof value));
}

void send_mouse(DWORD flags) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof input);
}

void send_key(WORD key, DWORD flags) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = flags;
    SendInput(1, &input, sizeof input);
}

}  // namespace

HWND find_splash_window(DWORD pid) { return find_window(pid, is_splash); }

HWND wait_for_splash_window(DWORD pid, HANDLE process, std::chrono::milliseconds timeout) {
    return wait_for_window(pid, process, timeout, is_splash);
}

RECT client_rect_on_screen(HWND window) {
    RECT rect{};
    GetClientRect(window, &rect);
    // The RECT is converted as two POINTs, and the null target means screen coordinates: a 400 by
    // 300 client area at (100, 50) becomes {100, 50, 500, 350}.
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

RECT work_area() {
    RECT area{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    return area;
}

Picture Picture::capture(const RECT& r) {
    const int width = r.right - r.left, height = r.bottom - r.top;
    if (width <= 0 || height <= 0) return {};
    HDC screen = GetDC(nullptr);
    unique_hdc memory(CreateCompatibleDC(screen));
    void* bits = nullptr;
    unique_hbitmap dib = make_dib(screen, width, height, &bits);
    Picture picture;
    if (memory && dib) {
        HGDIOBJ old = SelectObject(memory.get(), dib.get());
        const bool copied =
            BitBlt(memory.get(), 0, 0, width, height, screen, r.left, r.top, SRCCOPY) != FALSE;
        // The DIB is destroyed before the memory DC, and a bitmap must not be deleted while
        // selected, so the old one goes back first.
        SelectObject(memory.get(), old);
        if (copied) {
            // GDI may still hold the copy in its batch; without the flush the loop could read
            // stale memory.
            GdiFlush();
            picture = Picture(width, height);
            const auto* p = static_cast<const std::uint8_t*>(bits);
            for (int i = 0; i < width * height; ++i, p += 4)
                picture.pixels_[static_cast<std::size_t>(i)] = {p[2], p[1], p[0]};
        }
    }
    ReleaseDC(nullptr, screen);
    return picture;
}

Picture Picture::load_bmp(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    if (!read(in, file) || !read(in, info) || file.bfType != 0x4D42) return {};
    const int bytes = info.biBitCount / 8;
    const bool plain = info.biCompression == BI_RGB ||
                       (info.biCompression == BI_BITFIELDS && info.biBitCount == 32);
    if (!plain || (bytes != 3 && bytes != 4) || info.biWidth <= 0 || info.biHeight == 0) return {};
    const int width = info.biWidth;
    const int height = info.biHeight < 0 ? -info.biHeight : info.biHeight;
    // BMP rows are padded to a multiple of 4 bytes: 5 pixels of 3 bytes take 15, and (15 + 3) & ~3
    // gives 16.
    const int stride = (width * bytes + 3) & ~3;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(stride));
    Picture picture(width, height);
    // Masks or a longer header may precede the pixels, so their start is taken from the file
    // header.
    in.seekg(file.bfOffBits);
    for (int i = 0; i < height; ++i) {
        if (!in.read(reinterpret_cast<char*>(row.data()), stride)) return {};
        // A positive height means bottom row first: with 3 rows, the first one read becomes y = 2.
        const int y = info.biHeight < 0 ? i : height - 1 - i;
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = &row[static_cast<std::size_t>(x * bytes)];
            picture.set(x, y, {p[2], p[1], p[0]});
        }
    }
    return picture;
}

bool Picture::save_bmp(const std::wstring& path) const {
    const int stride = (width_ * 3 + 3) & ~3;
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = width_;
    info.biHeight = -height_;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(stride * height_);
    std::ofstream out(path.c_str(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(reinterpret_cast<const char*>(&info), sizeof info);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(stride));
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            const Rgb c = at(x, y);
            row[static_cast<std::size_t>(x * 3)] = c.b;
            row[static_cast<std::size_t>(x * 3 + 1)] = c.g;
            row[static_cast<std::size_t>(x * 3 + 2)] = c.r;
        }
        out.write(reinterpret_cast<const char*>(row.data()), stride);
    }
    // Stream errors stick, so this one check also reports a failed open or an earlier failed
    // write.
    return static_cast<bool>(out);
}

namespace {

// The icon drawn at the given size over a plain background.
Picture draw_icon(HICON icon, int width, int height, Rgb background) {
    HDC screen = GetDC(nullptr);
    unique_hdc memory(CreateCompatibleDC(screen));
    ReleaseDC(nullptr, screen);
    void* bits = nullptr;
    unique_hbitmap dib = make_dib(memory.get(), width, height, &bits);
    if (!memory || !dib) return {};
    HGDIOBJ old = SelectObject(memory.get(), dib.get());
    auto* p = static_cast<std::uint8_t*>(bits);
    // The fill must come before the drawing, because transparent parts of the icon leave the
    // background as it is.
    for (int i = 0; i < width * height; ++i, p += 4) {
        p[0] = background.b;
        p[1] = background.g;
        p[2] = background.r;
        p[3] = 0;
    }
    DrawIconEx(memory.get(), 0, 0, icon, width, height, 0, nullptr, DI_NORMAL);
    GdiFlush();
    SelectObject(memory.get(), old);
    Picture picture(width, height);
    // The fill loop left the pointer past the last pixel.
    p = static_cast<std::uint8_t*>(bits);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, p += 4) picture.set(x, y, {p[2], p[1], p[0]});
    return picture;
}

bool close_to(Rgb a, Rgb b) {
    // The bytes widen to int before subtracting, so 10 against 18 gives -8 and passes, while 10
    // against 19 does not.
    return std::abs(a.r - b.r) <= 8 && std::abs(a.g - b.g) <= 8 && std::abs(a.b - b.b) <= 8;
}

}  // namespace

bool shows_system_icon(HWND window, const wchar_t* system_icon) {
    // An icon loaded this way is shared by the system and must not be destroyed here.
    const HICON icon = LoadIconW(nullptr, system_icon);
    const RECT rect = client_rect_on_screen(window);
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (!icon || width <= 0 || height <= 0) return false;
    const Picture shown = Picture::capture(rect);
    // Where the icon looks the same over black and over white, it is opaque.
    const Picture on_black = draw_icon(icon, width, height, {0, 0, 0});
    const Picture on_white = draw_icon(icon, width, height, {255, 255, 255});
    if (shown.empty() || on_black.empty() || on_white.empty()) return false;
    int opaque = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Half-transparent grey 100 comes out near 50 over black and 178 over white, so
            // blended edges are skipped too.
            if (on_black.at(x, y) != on_white.at(x, y)) continue;
            ++opaque;
            if (!close_to(shown.at(x, y), on_black.at(x, y))) return false;
        }
    }
    // Keeps a mostly transparent icon from matching on too few pixels: at 32 by 32, at least 257
    // must have been compared.
    return opaque > width * height / 4;
}

void click_at(POINT p) {
    // The button events carry no position and act where the pointer is, so it has to move first.
    SetCursorPos(p.x, p.y);
    send_mouse(MOUSEEVENTF_LEFTDOWN);
    send_mouse(MOUSEEVENTF_LEFTUP);
}

void press_key(WORD virtual_key) {
    send_key(virtual_key, 0);
    // Without the release the system would go on treating the key as held down.
    send_key(virtual_key, KEYEVENTF_KEYUP);
}

}  // namespace korvel::e2e
