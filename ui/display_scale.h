#pragma once
// The arithmetic of display scales: which of a picture's drawings suits the size it is
// shown at, a picture's own size at a DPI, the part of a scaled picture that a change of
// the source reaches, and where the window goes when its monitor's scale changes.
#include <string>
#include <string_view>
#include <vector>

#include "ui/geometry.h"
#include "ui/placement.h"

namespace korvel::ui {

// The DPI at which a scale is 100 %.
constexpr int kDefaultDpi = 96;

// The pictures are drawn at 1x and at 2x (twice as many pixels each way) from the same
// shapes.
constexpr int kPictureScales[] = {1, 2};

// The drawing to scale from for a picture of `logical` size (its 1x pixels) shown at
// `target`: the smallest whose pixels cover the target in both directions, so that a
// picture is only ever scaled down; the largest when none does.
int picture_scale_for(Size logical, Size target);

// The file name of a picture's drawing at `scale`, from the 1x file name: the Windows
// convention, "KLSplashAnimated.gif" at 2x is "KLSplashAnimated.scale-200.gif".
std::wstring picture_file_name(std::wstring_view name, int scale);

// A drawing's 1x size: its pixels divided by its scale, rounded up.
Size logical_size(Size pixels, int scale);

// A picture's own size in pixels at `dpi`: its 1x size times dpi / 96, rounded as the
// system's MulDiv rounds.
Size picture_size_at(Size logical, int dpi);

// The pixels of a picture scaled from `source` to `target` that a change of `changed`
// (source pixels) can reach: the change widened by the scaling filter's reach (two source
// pixels, or two target pixels' worth of source when shrinking), carried to the target and
// rounded outwards, within the target.
Rect scaled_area(Rect changed, Size source, Size target);

// The window's place after its monitor's scale changed: the top left corner of the
// rectangle the system suggests, with the window's new outer size (the size it asked for),
// then moved by as little as it takes into the work area of the monitor it is on there.
// So it never lies under that monitor's taskbar (each monitor has one of its own on
// Windows 8 and later), and never across the border into a monitor of another scale,
// which would change the scale again. With no monitors, the suggestion as it is.
Rect place_after_scale_change(Rect suggested, Size outer, const std::vector<Monitor>& monitors);

}  // namespace korvel::ui
