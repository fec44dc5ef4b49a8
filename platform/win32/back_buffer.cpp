/*
 * Keeps one memory DC with its bitmap selected, handed out again until a larger picture is needed.
 */
#include "platform/win32/back_buffer.h"

namespace korvel::win32 {

void BackBuffer::release() {
    selected_.reset();  // the DC's own bitmap back before ours goes
    bitmap_.reset();
    dc_.reset();
    width_ = height_ = 0;
}

HDC BackBuffer::prepare(HDC screen, int width, int height) {
    // Both sides must fit: after 400 x 300, 300 x 200 reuses the bitmap, 300 x 350 replaces it.
    if (dc_ && width <= width_ && height <= height_) return dc_.get();
    release();
    dc_.reset(CreateCompatibleDC(screen));
    bitmap_.reset(CreateCompatibleBitmap(screen, width, height));
    if (!dc_ || !bitmap_) {
        release();
        return nullptr;
    }
    selected_ = selected_object(dc_.get(), bitmap_.get());
    width_ = width;
    height_ = height;
    return dc_.get();
}

}  // namespace korvel::win32
