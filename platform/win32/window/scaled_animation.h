#pragma once
// An animated picture shown at one size, from whichever of its drawings (1x, 2x) suits that
// size. Where the size is the drawing's own, the composed frame is drawn as it is (at 100 %
// exactly what the window always did). Otherwise the frame is scaled with the imaging
// component's high-quality filter when it is first drawn after a change, only the part the
// change reaches, and every paint copies that scaled picture. What is kept is only what can
// still be shown: the scaled picture of the current frame, the frames of a small picture
// that loops (each scaled once), and the drawing itself only while it animates or is drawn
// unscaled.
// Needs COM on the calling thread.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/win32/window/gif_animation.h"
#include "platform/win32/window/picture_scaler.h"
#include "ui/geometry.h"

namespace korvel::win32 {

class ScaledAnimation {
public:
    // The picture's own size (the 1x drawing's pixels, or the 2x drawing's halved); none when
    // no drawing can be found.
    static ui::Size logical_size_of(HINSTANCE instance, std::wstring_view name);

    // The drawing of the picture named `name` (its 1x file name) that suits `target`, or
    // another when that one cannot be read; null when none can. `frame_by_frame`: see
    // GifAnimation::from_memory.
    static std::unique_ptr<ScaledAnimation> load(HINSTANCE instance, std::wstring_view name,
                                                 ui::Size target, bool frame_by_frame = false);

    ScaledAnimation(const ScaledAnimation&) = delete;
    ScaledAnimation& operator=(const ScaledAnimation&) = delete;

    ui::Size logical_size() const { return logical_; }
    ui::Size target() const { return target_; }
    // The drawing frames come from: 1 or 2.
    int scale() const { return scale_; }
    // A new size: the scaled frames go, and the drawing that suits it is taken, brought to
    // the same frame.
    void resize(ui::Size target);

    // As GifAnimation's, for the drawing in use.
    bool complete();
    unsigned current_delay_ms() const;
    bool advance();
    bool opaque() const { return opaque_; }
    // The target pixels the last advance() changed.
    RECT changed() const { return changed_; }

    // Draws the picture into `at`, whose size is the target's (another size is stretched from
    // the drawing as a last resort). `scratch` is a memory DC for the copy.
    void draw(HDC dc, HDC scratch, const RECT& at);

    // For tests and measurements: the scaled picture of the current frame, when one is held.
    const Dib& scaled() const { return scaled_; }

private:
    ScaledAnimation(HINSTANCE instance, std::wstring_view name, bool frame_by_frame);
    bool take_drawing(int scale);
    bool unscaled() const;
    void mark_all_changed();
    void bring_up_to_date();
    void let_go_of_finished_drawing();
    std::uint64_t frame_fingerprint() const;

    // A scaled frame of a small looping picture, kept for the passes after the first.
    struct KeptFrame {
        std::size_t index = 0;
        std::uint64_t fingerprint = 0;  // of the composed drawing it was scaled from
        std::vector<std::uint32_t> pixels;
    };

    HINSTANCE instance_;
    std::wstring name_;
    bool frame_by_frame_;
    com_ptr<IWICImagingFactory> factory_;
    std::unique_ptr<GifAnimation> drawing_;  // null once a finished picture is held scaled
    int scale_ = 1;
    ui::Size logical_{};
    ui::Size target_{};
    unsigned advances_ = 0;  // since the start: how far a new drawing is brought
    bool stopped_ = false;
    bool opaque_ = false;
    RECT changed_{};
    Dib scaled_;                // the current frame at the target size, while scaled
    RECT stale_{};              // drawing pixels changed since scaled_ was brought up to date
    bool keep_frames_ = false;  // a small looping picture: each frame scaled once
    std::vector<KeptFrame> kept_;
};

}  // namespace korvel::win32
