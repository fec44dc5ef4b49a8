/*
 * Drawing goes to a bitmap the size of the area, through a DC whose origin is shifted so that
 * client coordinates fit both the drawing and the copy back.
 */
#include "platform/win32/window/back_buffer.h"

namespace korvel::win32 {

BackBuffer::BackBuffer(HDC screen, const RECT& area) : area_(area) {
    const int width = area.right - area.left, height = area.bottom - area.top;
    if (width <= 0 || height <= 0) return;
    dc_.reset(CreateCompatibleDC(screen));
    bitmap_.reset(CreateCompatibleBitmap(screen, width, height));
    if (!dc_ || !bitmap_) {
        // copy_to tests only dc_, so it is dropped even when just the bitmap failed.
        dc_.reset();
        return;
    }
    selected_ = selected_object(dc_.get(), bitmap_.get());
    (void)SetViewportOrgEx(dc_.get(), -area.left, -area.top, nullptr);
}

void BackBuffer::copy_to(HDC screen) const {
    if (!dc_) return;
    (void)BitBlt(screen, area_.left, area_.top, area_.right - area_.left, area_.bottom - area_.top,
                 dc_.get(), area_.left, area_.top, SRCCOPY);
}

}  // namespace korvel::win32
