#pragma once
// Pictures scaled with the imaging component's high-quality filter into a DIB that GDI
// draws as it is: a frame is scaled once, not stretched again on every paint.
// Needs COM on the calling thread.
#include <windows.h>
// After windows.h, whose types it uses.
#include <wincodec.h>

#include <cstdint>

#include "platform/win32/unique_any.h"

namespace korvel::win32 {

// A top-down, premultiplied BGRA picture in a DIB section.
struct Dib {
    unique_hbitmap bitmap;
    std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
};

// A DIB of that size, all pixels 0 (transparent); no bitmap when GDI refuses.
Dib make_dib(int width, int height);

// A picture's pixels as they are: top-down, premultiplied BGRA, width x height. They must
// not change while a scale reads them.
struct PixelsView {
    const std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
};

// Writes into `target` the pixels of `area` (target pixels) of `source` scaled to the
// target's size. False, with the target's pixels there unchanged, when the imaging
// component cannot scale it.
bool scale_into(IWICImagingFactory* factory, const PixelsView& source, Dib& target,
                const RECT& area);

}  // namespace korvel::win32
