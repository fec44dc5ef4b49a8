#pragma once
// An off-screen picture the size of the window's client area: the window paints into it
// and copies it to the screen in one go, so nothing is seen half drawn. Kept between
// paints; made anew only when the size changes.
#include <windows.h>

#include "platform/win32/unique_any.h"

namespace korvel::win32 {

class BackBuffer {
public:
    BackBuffer() = default;
    ~BackBuffer() = default;
    BackBuffer(const BackBuffer&) = delete;
    BackBuffer& operator=(const BackBuffer&) = delete;

    // A memory DC compatible with `screen`, holding a bitmap of at least width x height;
    // null when GDI refuses.
    HDC prepare(HDC screen, int width, int height);

private:
    void release();

    // Declared in this order so that the DC's own bitmap is put back before ours goes.
    unique_hdc dc_;
    unique_hbitmap bitmap_;
    selected_object selected_;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace korvel::win32
