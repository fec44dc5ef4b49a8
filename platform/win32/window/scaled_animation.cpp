/*
 * Keeps one animated picture ready to be drawn at a target size. load and resize choose a drawing,
 * and take_drawing replays it to the frame already reached; advance moves on one frame and adds
 * the area it touched to stale_. Nothing is scaled until draw, which brings scaled_ up to date and
 * copies it, or falls back to the drawing itself when there is no scaled picture. Once a stopped
 * picture is held scaled its drawing is released, so drawing_ can be null until a new size loads
 * it again.
 */
#include "platform/win32/window/scaled_animation.h"

#include <algorithm>
#include <cstring>

#include "platform/win32/window/image_source.h"
#include "platform/win32/window/splash_composition.h"
#include "ui/display_scale.h"

namespace korvel::win32 {
namespace {

// A looping picture whose scaled frames together stay under this keeps them all (the
// loader strip: four frames of about 4 KiB at 150 %); a larger one scales each change.
constexpr std::size_t kKeptFramesBudget = 64 * 1024;

ui::Size size_of(const GifAnimation& drawing) { return {drawing.width(), drawing.height()}; }

RECT whole(ui::Size size) { return {0, 0, size.width, size.height}; }

void draw_dib(HDC dc, HDC scratch, const Dib& dib, bool opaque, const RECT& at) {
    const selected_object selected(scratch, dib.bitmap.get());
    if (opaque) {
        (void)BitBlt(dc, at.left, at.top, dib.width, dib.height, scratch, 0, 0, SRCCOPY);
        return;
    }
    // AC_SRC_ALPHA expects premultiplied colours, which is how the DIB holds them; 255 adds no
    // further fading.
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    (void)GdiAlphaBlend(dc, at.left, at.top, dib.width, dib.height, scratch, 0, 0, dib.width,
                        dib.height, blend);
}

}  // namespace

ui::Size ScaledAnimation::logical_size_of(HINSTANCE instance, std::wstring_view name) {
    // The first scale whose header can be read decides, so a picture supplied at one scale only
    // still has a size.
    for (const int scale : ui::kPictureScales)
        if (const auto size = picture_size(instance, ui::picture_file_name(name, scale)))
            return ui::logical_size(*size, scale);
    return {};
}

ScaledAnimation::ScaledAnimation(HINSTANCE instance, std::wstring_view name, bool frame_by_frame)
    : instance_(instance), name_(name), frame_by_frame_(frame_by_frame) {}

std::unique_ptr<ScaledAnimation> ScaledAnimation::load(HINSTANCE instance, std::wstring_view name,
                                                       ui::Size target, bool frame_by_frame) {
    // The constructor is private, out of reach of std::make_unique.
    std::unique_ptr<ScaledAnimation> picture(new ScaledAnimation(instance, name, frame_by_frame));
    picture->target_ = target;
    const ui::Size logical = logical_size_of(instance, name);
    const int preferred =
        logical.width > 0 ? ui::picture_scale_for(logical, target) : ui::kPictureScales[0];
    bool found = picture->take_drawing(preferred);
    for (const int scale : ui::kPictureScales)
        if (!found && scale != preferred) found = picture->take_drawing(scale);
    if (!found) return nullptr;
    picture->changed_ = whole(target);
    return picture;
}

// The drawing at `scale`, brought as far as the animation has gone.
bool ScaledAnimation::take_drawing(int scale) {
    auto drawing = load_animation(instance_, ui::picture_file_name(name_, scale), frame_by_frame_);
    // No member is touched before this point, so a failed load leaves the picture as it was;
    // resize relies on that.
    if (!drawing) return false;
    unsigned steps = advances_;
    if (steps > 0) {
        (void)drawing->complete();
        // An endless loop repeats itself from its second pass on.
        const unsigned frames = static_cast<unsigned>(drawing->frame_count());
        // With 4 frames, 11 steps become 4 + (11 - 4) % 4 = 7: the same frame, reached in the
        // second pass instead of the third. Fewer than 8 steps are replayed in full.
        if (drawing->loop_count() == 0 && frames > 0 && steps >= 2 * frames)
            steps = frames + (steps - frames) % frames;
    }
    for (unsigned i = 0; i < steps && drawing->advance(); ++i) {
    }
    drawing_ = std::move(drawing);
    scale_ = scale;
    logical_ = ui::logical_size(size_of(*drawing_), scale);
    // Copied, because draw still needs it after the drawing has been let go.
    opaque_ = drawing_->opaque();
    // The scaled picture and the kept frames came from the drawing before, so all of the new one
    // counts as changed.
    scaled_ = {};
    kept_.clear();
    stale_ = whole(size_of(*drawing_));
    return true;
}

void ScaledAnimation::resize(ui::Size target) {
    if (target == target_) return;
    target_ = target;
    scaled_ = {};
    kept_.clear();
    const int preferred = ui::picture_scale_for(logical_, target);
    // A drawing that was let go is loaded again even when the scale stays the same.
    if (!drawing_ || preferred != scale_) {
        // Else the one in use, as it was, taken again if it had been let go.
        if (!take_drawing(preferred) && !drawing_) (void)take_drawing(scale_);
    }
    if (drawing_) stale_ = whole(size_of(*drawing_));
    changed_ = whole(target);
}

bool ScaledAnimation::complete() { return drawing_ ? drawing_->complete() : true; }

// A drawing is let go only when its delay is 0, so the answer stays the same once it is gone.
unsigned ScaledAnimation::current_delay_ms() const {
    return drawing_ ? drawing_->current_delay_ms() : 0;
}

bool ScaledAnimation::advance() {
    if (!drawing_ || !drawing_->advance()) return false;
    ++advances_;
    // Several advances may pass between two paints, so stale_ adds the areas up in drawing pixels,
    // while changed_ holds only the last one, in target pixels.
    const RECT part = drawing_->changed();
    (void)UnionRect(&stale_, &stale_, &part);
    const ui::Rect reached = ui::scaled_area({part.left, part.top, part.right, part.bottom},
                                             size_of(*drawing_), target_);
    changed_ = {reached.left, reached.top, reached.right, reached.bottom};
    opaque_ = drawing_->opaque();
    return true;
}

bool ScaledAnimation::unscaled() const { return drawing_ && size_of(*drawing_) == target_; }

std::uint64_t ScaledAnimation::frame_fingerprint() const {
    // FNV-1a over the composed drawing: a frame composed differently in a later pass is a
    // frame of its own.
    std::uint64_t hash = 14695981039346656037ull;
    // Needs a drawing; bring_up_to_date returns early without one. Whole 32-bit pixels are mixed
    // in, not bytes, which is enough as the hashes are compared only with each other.
    const std::size_t count = static_cast<std::size_t>(drawing_->width()) * drawing_->height();
    for (std::size_t i = 0; i < count; ++i) {
        hash ^= drawing_->pixels()[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

// Scales what changed in the drawing since the scaled picture was last brought up to date.
void ScaledAnimation::bring_up_to_date() {
    // With the drawing let go, scaled_ already shows the last frame; with stale_ empty it matches
    // the current one.
    if (!drawing_ || (scaled_.bitmap && IsRectEmpty(&stale_))) return;
    if (!scaled_.bitmap) {
        scaled_ = make_dib(target_.width, target_.height);
        if (!scaled_.bitmap) return;
        // The new DIB is transparent throughout, so a partial scale would leave holes.
        stale_ = whole(size_of(*drawing_));
    }
    // Created at the first scale and then kept. On failure the scaled picture is dropped, so draw
    // falls back to the drawing and the next paint tries again.
    if (!factory_ && FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                             IID_PPV_ARGS(factory_.put())))) {
        factory_.reset();
        scaled_ = {};
        return;
    }
    const PixelsView view{drawing_->pixels(), drawing_->width(), drawing_->height()};
    const std::size_t frame_bytes =
        static_cast<std::size_t>(target_.width) * target_.height * sizeof(std::uint32_t);
    // Four frames of 64 x 16 take 4 * 4096 = 16384 bytes and are kept; a single frame of 200 x 100
    // takes 80000, over the 65536 allowed.
    const bool keep = drawing_->loop_count() != GifAnimation::kNoLoopBlock &&
                      drawing_->frame_count() * frame_bytes <= kKeptFramesBudget;
    bool done = false;
    // Either way here fills the whole target, whatever stale_ says, since a kept frame has to be
    // complete to be copied back later.
    if (keep) {
        const std::uint64_t fingerprint = frame_fingerprint();
        const auto kept = std::find_if(kept_.begin(), kept_.end(), [&](const KeptFrame& k) {
            return k.index == drawing_->current_frame() && k.fingerprint == fingerprint;
        });
        if (kept != kept_.end()) {
            GdiFlush();  // GDI may still be reading the DIB
            std::memcpy(scaled_.pixels, kept->pixels.data(), frame_bytes);
            done = true;
        } else if (scale_into(factory_.get(), view, scaled_, whole(target_))) {
            kept_.push_back(
                {drawing_->current_frame(), fingerprint,
                 std::vector<std::uint32_t>(scaled_.pixels, scaled_.pixels + frame_bytes / 4)});
            done = true;
        }
    } else {
        // Only the target pixels the change reaches are scaled; the rest of scaled_ still holds
        // from before.
        const ui::Rect area = ui::scaled_area(
            {stale_.left, stale_.top, stale_.right, stale_.bottom}, size_of(*drawing_), target_);
        done = scale_into(factory_.get(), view, scaled_,
                          {area.left, area.top, area.right, area.bottom});
    }
    if (!done) {
        scaled_ = {};  // drawn stretched instead
        return;
    }
    // Cleared only once scaled_ holds the change.
    stale_ = {};
}

// A picture that has stopped and is held scaled no longer needs its drawing (4 MiB at 2x):
// a later change of size takes it again.
void ScaledAnimation::let_go_of_finished_drawing() {
    // Each condition guards a later need: an unscaled picture is painted from the drawing, a delay
    // other than 0 means another frame will come, and an area still stale would have to be scaled
    // from it.
    if (drawing_ && !unscaled() && drawing_->current_delay_ms() == 0 && scaled_.bitmap &&
        IsRectEmpty(&stale_))
        drawing_.reset();
}

void ScaledAnimation::draw(HDC dc, HDC scratch, const RECT& at) {
    const ui::Size size{at.right - at.left, at.bottom - at.top};
    // Without a drawing unscaled() is false, so a finished picture comes this way and is copied
    // from scaled_.
    if (size == target_ && !unscaled()) {
        bring_up_to_date();
        if (scaled_.bitmap) {
            draw_dib(dc, scratch, scaled_, opaque_, at);
            let_go_of_finished_drawing();
            return;
        }
    }
    // Reached at the drawing's own size, after a failed scale, or when `at` is not the target's
    // size. A finished picture whose drawing is gone can be drawn only at its target size, so a
    // new size goes through resize first.
    if (drawing_) draw_picture(dc, scratch, *drawing_, at);
}

}  // namespace korvel::win32
