#pragma once
// An off-screen picture of the part of the window being painted: the window paints into
// it in client coordinates and copies it to the screen in one go, so nothing is seen half
// drawn. Made for one paint and let go after it: a whole window's buffer (1 MiB for the
// splash) held between paints would only add to the program's memory.
#include <windows.h>

#include "platform/win32/unique_any.h"

namespace korvel::win32 {

class BackBuffer {
public:
    // A buffer for `area` of the client area (client coordinates); dc() is null when GDI
    // refuses.
    BackBuffer(HDC screen, const RECT& area);
    BackBuffer(const BackBuffer&) = delete;
    BackBuffer& operator=(const BackBuffer&) = delete;

    // A memory DC whose logical coordinates are the client area's.
    HDC dc() const { return dc_.get(); }
    // Copies the area to `screen`, where it was taken from.
    void copy_to(HDC screen) const;

private:
    RECT area_;
    // Declared in this order so that the DC's own bitmap is put back before ours goes.
    unique_hdc dc_;
    unique_hbitmap bitmap_;
    selected_object selected_;
};

}  // namespace korvel::win32
