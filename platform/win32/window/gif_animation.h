#pragma once
// An animated GIF as the window engine plays it: frames and their timing come from the
// Windows imaging component (WIC); the picture is composed here, frame over frame by the
// previous frame's disposal method, into a 32-bit premultiplied DIB that GDI can draw.
// Frames are decoded when they are reached, so only the composed picture is kept; a
// built-in animation is even handed to the decoder one image at a time, since the
// decoder decodes every frame of a file it opens and would hold them all.
// Needs COM on the calling thread.
#include <windows.h>
// After windows.h, whose types it uses.
#include <wincodec.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gif_blocks.h"
#include "platform/win32/unique_any.h"

namespace korvel::win32 {

// GIF89a disposal methods: what happens to a frame's area before the next one is drawn.
enum class Disposal : std::uint8_t { unspecified = 0, keep = 1, background = 2, previous = 3 };

struct GifFrameInfo {
    unsigned delay_cs = 0;  // hundredths of a second; 0 stops the animation on this frame
    Disposal disposal = Disposal::unspecified;
    int left = 0, top = 0, width = 0, height = 0;  // on the logical screen
    bool read = false;  // read when the frame is first reached: start-up reads one frame
};

class GifAnimation {
public:
    static constexpr int kNoLoopBlock = -1;

    // nullptr when the data is not an image WIC can read. With `frame_by_frame`, only
    // the first frame is decoded now (when it can be told apart), and after complete()
    // each frame is decoded alone when it is reached: the data must then outlive the
    // animation.
    static std::unique_ptr<GifAnimation> from_memory(const void* data, std::size_t size,
                                                     bool frame_by_frame = false);
    static std::unique_ptr<GifAnimation> from_file(const std::wstring& path);

    ~GifAnimation();
    GifAnimation(const GifAnimation&) = delete;
    GifAnimation& operator=(const GifAnimation&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    std::size_t frame_count() const { return frames_.size(); }
    // Finds every frame of an animation of which only the first was read (advance() does
    // so itself when needed). False when they cannot be found: the first frame then stays.
    bool complete();
    // The frame's size, place, delay and disposal, read from the file on first use.
    const GifFrameInfo& frame(std::size_t index) const;
    // The looping block's count: kNoLoopBlock (played once), 0 (endless) or the number of
    // extra passes.
    int loop_count() const;

    std::size_t current_frame() const { return current_; }
    // How long the current frame stays; 0 once the animation has stopped.
    unsigned current_delay_ms() const;
    // Composes the next frame (starting a new pass after the last one while passes
    // remain). False, with the picture unchanged, once the animation has stopped.
    bool advance();
    // The part of the picture the last advance() changed (the previous frame's disposed
    // area and the new frame's); the whole picture before the first.
    RECT changed() const { return changed_; }

    // The composed picture: top-down, premultiplied BGRA, width() x height().
    HBITMAP bitmap() const { return bitmap_.get(); }
    const std::uint32_t* pixels() const { return canvas_; }
    bool opaque() const { return opaque_; }

private:
    GifAnimation() = default;
    static std::unique_ptr<GifAnimation> from_stream(com_ptr<IWICImagingFactory> factory,
                                                     com_ptr<IWICStream> stream);
    static std::unique_ptr<GifAnimation> from_decoder(com_ptr<IWICImagingFactory> factory,
                                                      com_ptr<IWICBitmapDecoder> decoder,
                                                      com_ptr<IWICStream> stream);
    static com_ptr<IWICStream> memory_stream(IWICImagingFactory* factory, const void* data,
                                             std::size_t size);
    bool read_metadata();
    com_ptr<IWICBitmapFrameDecode> frame_decode(std::size_t index) const;
    bool open_single_image(std::size_t index) const;
    void drop_single_image() const;
    bool make_canvas();
    void dispose(std::size_t index);
    void draw(std::size_t index);
    void compose(std::size_t index);
    RECT area_of(std::size_t index) const;
    void update_opacity();

    com_ptr<IWICImagingFactory> factory_;
    // Frame by frame, these three read one image's GIF at a time, and only while it is
    // being read.
    mutable com_ptr<IWICStream> stream_;              // must outlive the decoder
    mutable std::vector<std::uint8_t> single_image_;  // the bytes stream_ reads
    mutable com_ptr<IWICBitmapDecoder> decoder_;
    mutable std::size_t single_image_index_ = 0;
    const std::uint8_t* whole_ = nullptr;  // frame by frame: the whole file
    std::size_t whole_size_ = 0;
    std::vector<platform::GifImageBlocks> images_;  // frame by frame, after complete()
    mutable std::vector<GifFrameInfo> frames_;
    int width_ = 0;
    int height_ = 0;
    mutable int loop_count_ = kNoLoopBlock;
    mutable bool loop_count_read_ = false;

    unique_hbitmap bitmap_;
    std::uint32_t* canvas_ = nullptr;     // the DIB's pixels
    std::vector<std::uint32_t> saved_;    // the picture before a "restore previous" frame
    std::vector<std::uint32_t> decoded_;  // a band of one frame's rows, reused
    RECT changed_{};
    std::size_t current_ = 0;
    unsigned passes_done_ = 0;
    bool stopped_ = false;
    bool opaque_ = false;
};

}  // namespace korvel::win32
