#pragma once
// Where the window's pictures come from: built into the executable, or else a file of the
// same name in the current folder; neither gives nothing, and the place stays empty.
#include <windows.h>

#include <memory>
#include <optional>
#include <string_view>

#include "platform/win32/unique_any.h"
#include "platform/win32/window/gif_animation.h"
#include "ui/geometry.h"

namespace korvel::win32 {

// An RCDATA resource named by the image's file name, else that file in the current folder.
// With `frame_by_frame`, a built-in animation is decoded one frame at a time (see
// GifAnimation::from_memory).
std::unique_ptr<GifAnimation> load_animation(HINSTANCE instance, std::wstring_view file_name,
                                             bool frame_by_frame = false);

// The picture's size in pixels, from the GIF header of the picture load_animation would
// read; none when there is none, or it is no GIF.
std::optional<ui::Size> picture_size(HINSTANCE instance, std::wstring_view file_name);

// The icon resource `id` at `size` pixels, else the icon file in the current folder.
unique_hicon load_icon(HINSTANCE instance, int id, std::wstring_view file_name, int size);

}  // namespace korvel::win32
