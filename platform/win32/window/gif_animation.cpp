#include "platform/win32/window/gif_animation.h"

#include <propidl.h>

#include "platform/gif_blocks.h"
#include "platform/win32/system/startup_marks.h"
#include "platform/win32/window/picture_scaler.h"

#include <algorithm>
#include <cstring>

namespace korvel::win32 {
namespace {

bool read_unsigned(IWICMetadataQueryReader* reader, const wchar_t* name, unsigned& out) {
    unique_prop_variant v;
    if (FAILED(reader->GetMetadataByName(name, v.put()))) return false;
    switch (v.get().vt) {
        case VT_UI1:
            out = v.get().bVal;
            return true;
        case VT_UI2:
            out = v.get().uiVal;
            return true;
        case VT_UI4:
            out = v.get().ulVal;
            return true;
        case VT_BOOL:
            out = v.get().boolVal ? 1 : 0;
            return true;
        default:
            return false;
    }
}

bool read_bytes(IWICMetadataQueryReader* reader, const wchar_t* name,
                std::vector<unsigned char>& out) {
    unique_prop_variant v;
    if (FAILED(reader->GetMetadataByName(name, v.put()))) return false;
    const PROPVARIANT& value = v.get();
    if (value.vt != (VT_VECTOR | VT_UI1)) return false;
    out.assign(value.caub.pElems, value.caub.pElems + value.caub.cElems);
    return true;
}

// The looping block: application "NETSCAPE2.0" (or its older twin) with the data
// sub-block 1, count low byte, count high byte.
int read_loop_count(IWICBitmapDecoder* decoder) {
    com_ptr<IWICMetadataQueryReader> reader;
    if (FAILED(decoder->GetMetadataQueryReader(reader.put()))) return GifAnimation::kNoLoopBlock;
    std::vector<unsigned char> application, data;
    if (!read_bytes(reader.get(), L"/appext/Application", application) ||
        !read_bytes(reader.get(), L"/appext/Data", data))
        return GifAnimation::kNoLoopBlock;
    const std::string id(application.begin(), application.end());
    if (id != "NETSCAPE2.0" && id != "ANIMEXTS1.0") return GifAnimation::kNoLoopBlock;
    if (data.size() < 4 || data[0] < 3 || data[1] != 1) return GifAnimation::kNoLoopBlock;
    return data[2] | (data[3] << 8);
}

com_ptr<IWICImagingFactory> make_factory() {
    com_ptr<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(factory.put()))))
        factory.reset();
    return factory;
}

std::uint32_t alpha_of(std::uint32_t pixel) { return pixel >> 24; }

// Premultiplied "over"; GIF pixels are either opaque or fully transparent, so this is
// nearly always a copy or nothing.
std::uint32_t over(std::uint32_t src, std::uint32_t dst) {
    const std::uint32_t a = alpha_of(src);
    if (a == 255) return src;
    if (a == 0) return dst;
    std::uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
        result |= ((s + d * (255 - a) / 255) & 0xFF) << shift;
    }
    return result;
}

}  // namespace

com_ptr<IWICStream> GifAnimation::memory_stream(IWICImagingFactory* factory, const void* data,
                                                std::size_t size) {
    com_ptr<IWICStream> stream;
    if (!data || size == 0 || size > MAXDWORD || FAILED(factory->CreateStream(stream.put())) ||
        // The bytes are not copied: the caller keeps them for as long as the stream.
        FAILED(stream->InitializeFromMemory(static_cast<BYTE*>(const_cast<void*>(data)),
                                            static_cast<DWORD>(size))))
        stream.reset();
    return stream;
}

std::unique_ptr<GifAnimation> GifAnimation::from_memory(const void* data, std::size_t size,
                                                        bool frame_by_frame) {
    auto factory = make_factory();
    startup_mark("imaging component");
    if (!factory) return nullptr;
    if (frame_by_frame) {
        // The decoder decodes every frame when it opens a file: the first paint needs one.
        auto first = platform::gif_first_image(static_cast<const std::uint8_t*>(data), size);
        if (auto stream = memory_stream(factory.get(), first.data(), first.size())) {
            if (auto gif = from_stream(std::move(factory), std::move(stream))) {
                gif->single_image_ = std::move(first);
                gif->single_image_index_ = 0;
                gif->whole_ = static_cast<const std::uint8_t*>(data);
                gif->whole_size_ = size;
                return gif;
            }
            factory = make_factory();  // the first image alone did not do: read them all
            if (!factory) return nullptr;
        }
    }
    auto stream = memory_stream(factory.get(), data, size);
    return stream ? from_stream(std::move(factory), std::move(stream)) : nullptr;
}

bool GifAnimation::complete() {
    if (!whole_ || !images_.empty()) return true;
    images_ = platform::gif_images(whole_, whole_size_);
    if (images_.empty()) {
        whole_ = nullptr;  // the first frame stays, alone
        return false;
    }
    // The first frame's reading stays: it is the same frame, and it has been drawn.
    frames_.resize(images_.size());
    loop_count_ = platform::gif_loop_count(whole_, whole_size_);
    loop_count_read_ = true;
    drop_single_image();
    return true;
}

// Frame by frame: a decoder of the image `index` alone. False when it cannot be read.
bool GifAnimation::open_single_image(std::size_t index) const {
    if (decoder_ && single_image_index_ == index) return true;
    drop_single_image();
    single_image_ = platform::gif_single_image(whole_, whole_size_, images_[index]);
    stream_ = memory_stream(factory_.get(), single_image_.data(), single_image_.size());
    if (!stream_ ||
        FAILED(CoCreateInstance(CLSID_WICGifDecoder, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(decoder_.put()))) ||
        FAILED(decoder_->Initialize(stream_.get(), WICDecodeMetadataCacheOnDemand))) {
        drop_single_image();
        return false;
    }
    single_image_index_ = index;
    return true;
}

// Frame by frame, once an image has been read: nothing of it is held until the next.
void GifAnimation::drop_single_image() const {
    decoder_.reset();
    stream_.reset();
    single_image_.clear();
    single_image_.shrink_to_fit();
}

com_ptr<IWICBitmapFrameDecode> GifAnimation::frame_decode(std::size_t index) const {
    com_ptr<IWICBitmapFrameDecode> frame;
    const bool single = !images_.empty();
    if (single ? !open_single_image(index) : !decoder_) return frame;
    if (FAILED(decoder_->GetFrame(single ? 0 : static_cast<UINT>(index), frame.put())))
        frame.reset();
    return frame;
}

std::unique_ptr<GifAnimation> GifAnimation::from_file(const std::wstring& path) {
    auto factory = make_factory();
    if (!factory) return nullptr;
    com_ptr<IWICStream> stream;
    if (FAILED(factory->CreateStream(stream.put())) ||
        FAILED(stream->InitializeFromFilename(path.c_str(), GENERIC_READ)))
        return nullptr;
    return from_stream(std::move(factory), std::move(stream));
}

std::unique_ptr<GifAnimation> GifAnimation::from_stream(com_ptr<IWICImagingFactory> factory,
                                                        com_ptr<IWICStream> stream) {
    // Asking for the GIF decoder by name spares trying every installed decoder on the data
    // (tens of milliseconds before the first paint); another format is still found by its
    // content.
    com_ptr<IWICBitmapDecoder> decoder;
    if (FAILED(CoCreateInstance(CLSID_WICGifDecoder, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(decoder.put()))) ||
        FAILED(decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand))) {
        decoder.reset();
        const LARGE_INTEGER start{};
        if (FAILED(stream->Seek(start, STREAM_SEEK_SET, nullptr)) ||
            FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr,
                                                    WICDecodeMetadataCacheOnDemand, decoder.put())))
            return nullptr;
    }
    startup_mark("decoder found and opened");
    return from_decoder(std::move(factory), std::move(decoder), std::move(stream));
}

std::unique_ptr<GifAnimation> GifAnimation::from_decoder(com_ptr<IWICImagingFactory> factory,
                                                         com_ptr<IWICBitmapDecoder> decoder,
                                                         com_ptr<IWICStream> stream) {
    std::unique_ptr<GifAnimation> gif(new GifAnimation);
    gif->factory_ = std::move(factory);
    gif->stream_ = std::move(stream);
    gif->decoder_ = std::move(decoder);
    if (!gif->read_metadata()) return nullptr;
    startup_mark("metadata");
    if (!gif->make_canvas()) return nullptr;
    gif->changed_ = {0, 0, gif->width_, gif->height_};
    gif->compose(0);
    gif->stopped_ = gif->frame(0).delay_cs == 0;
    return gif;
}

GifAnimation::~GifAnimation() = default;

bool GifAnimation::read_metadata() {
    UINT count = 0;
    if (FAILED(decoder_->GetFrameCount(&count)) || count == 0) return false;
    com_ptr<IWICMetadataQueryReader> global;
    unsigned screen_width = 0, screen_height = 0;
    if (SUCCEEDED(decoder_->GetMetadataQueryReader(global.put()))) {
        (void)read_unsigned(global.get(), L"/logscrdesc/Width", screen_width);
        (void)read_unsigned(global.get(), L"/logscrdesc/Height", screen_height);
    }
    frames_.resize(count);
    if (!frame(0).read) return false;
    // An image without a logical screen (not a GIF): its first frame is the picture.
    if (screen_width == 0 || screen_height == 0) {
        screen_width = static_cast<unsigned>(frame(0).width);
        screen_height = static_cast<unsigned>(frame(0).height);
    }
    width_ = static_cast<int>(screen_width);
    height_ = static_cast<int>(screen_height);
    return width_ > 0 && height_ > 0;
}

const GifFrameInfo& GifAnimation::frame(std::size_t index) const {
    GifFrameInfo& f = frames_[index];
    if (f.read) return f;
    // Reading every frame's metadata up front cost tens of milliseconds before the first
    // paint; a frame that cannot be read stays empty (size 0) and draws nothing.
    const com_ptr<IWICBitmapFrameDecode> frame = frame_decode(index);
    UINT w = 0, h = 0;
    if (!frame || FAILED(frame->GetSize(&w, &h))) return f;
    f.width = static_cast<int>(w);
    f.height = static_cast<int>(h);
    com_ptr<IWICMetadataQueryReader> reader;
    if (SUCCEEDED(frame->GetMetadataQueryReader(reader.put()))) {
        unsigned value = 0;
        if (read_unsigned(reader.get(), L"/grctlext/Delay", value)) f.delay_cs = value;
        if (read_unsigned(reader.get(), L"/grctlext/Disposal", value) && value <= 3)
            f.disposal = static_cast<Disposal>(value);
        if (read_unsigned(reader.get(), L"/imgdesc/Left", value)) f.left = static_cast<int>(value);
        if (read_unsigned(reader.get(), L"/imgdesc/Top", value)) f.top = static_cast<int>(value);
    }
    f.read = true;
    return f;
}

bool GifAnimation::make_canvas() {
    Dib dib = make_dib(width_, height_);
    if (!dib.bitmap) return false;
    bitmap_ = std::move(dib.bitmap);
    canvas_ = dib.pixels;
    return true;
}

int GifAnimation::loop_count() const {
    // Needed only at the end of the first pass: not read before the first paint.
    if (!loop_count_read_) {
        loop_count_ = decoder_ ? read_loop_count(decoder_.get()) : kNoLoopBlock;
        loop_count_read_ = true;
    }
    return loop_count_;
}

unsigned GifAnimation::current_delay_ms() const {
    return stopped_ ? 0 : frame(current_).delay_cs * 10;
}

bool GifAnimation::advance() {
    if (stopped_) return false;
    (void)complete();  // without the other frames, the first one stays
    std::size_t next = current_ + 1;
    if (next == frames_.size()) {
        const int loops = loop_count();
        const bool endless = loops == 0;
        const unsigned passes = loops == kNoLoopBlock ? 1u : 1u + static_cast<unsigned>(loops);
        if (!endless && passes_done_ + 1 >= passes) {
            stopped_ = true;
            return false;
        }
        ++passes_done_;
        next = 0;
    }
    const RECT disposed = frame(current_).disposal == Disposal::background ||
                                  frame(current_).disposal == Disposal::previous
                              ? area_of(current_)
                              : RECT{};
    const RECT drawn = area_of(next);
    (void)UnionRect(&changed_, &disposed, &drawn);
    dispose(current_);
    compose(next);
    stopped_ = frame(next).delay_cs == 0;
    return true;
}

// A frame's place on the picture, within the picture.
RECT GifAnimation::area_of(std::size_t index) const {
    const GifFrameInfo& f = frame(index);
    const RECT place{f.left, f.top, f.left + f.width, f.top + f.height};
    const RECT picture{0, 0, width_, height_};
    RECT area{};
    (void)IntersectRect(&area, &place, &picture);
    return area;
}

void GifAnimation::dispose(std::size_t index) {
    const GifFrameInfo& f = frame(index);
    GdiFlush();  // GDI may still be reading the DIB
    if (f.disposal == Disposal::background) {
        // Background means transparent, so the window behind shows through.
        const int left = std::max(f.left, 0), top = std::max(f.top, 0);
        const int right = std::min(f.left + f.width, width_);
        const int bottom = std::min(f.top + f.height, height_);
        for (int y = top; y < bottom; ++y)
            std::fill(canvas_ + static_cast<std::size_t>(y) * width_ + left,
                      canvas_ + static_cast<std::size_t>(y) * width_ + std::max(left, right), 0u);
    } else if (f.disposal == Disposal::previous && !saved_.empty()) {
        std::copy(saved_.begin(), saved_.end(), canvas_);
    }
}

void GifAnimation::compose(std::size_t index) {
    GdiFlush();
    if (frame(index).disposal == Disposal::previous)
        saved_.assign(canvas_, canvas_ + static_cast<std::size_t>(width_) * height_);
    draw(index);
    if (!images_.empty()) drop_single_image();
    current_ = index;
    update_opacity();
}

void GifAnimation::draw(std::size_t index) {
    const GifFrameInfo& f = frame(index);
    if (f.width <= 0 || f.height <= 0) return;
    const com_ptr<IWICBitmapFrameDecode> frame = frame_decode(index);
    com_ptr<IWICFormatConverter> converter;
    if (!frame || FAILED(factory_->CreateFormatConverter(converter.put())) ||
        FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppPBGRA,
                                     WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom)))
        return;  // an unreadable frame leaves the picture as it was
    // A band of rows at a time: the splash's whole first frame decoded at once would be
    // another megabyte at the peak of the start-up.
    constexpr int kBandRows = 32;
    const int band = std::min(f.height, kBandRows);
    const UINT stride = static_cast<UINT>(f.width) * 4;
    decoded_.resize(std::max(decoded_.size(), static_cast<std::size_t>(f.width) * band));
    for (int first = 0; first < f.height; first += band) {
        const int rows = std::min(band, f.height - first);
        const WICRect rect{0, first, f.width, rows};
        if (FAILED(converter->CopyPixels(&rect, stride, stride * static_cast<UINT>(rows),
                                         reinterpret_cast<BYTE*>(decoded_.data()))))
            return;  // the rows not read stay as they were
        for (int y = 0; y < rows; ++y) {
            const int cy = f.top + first + y;
            if (cy < 0 || cy >= height_) continue;
            for (int x = 0; x < f.width; ++x) {
                const int cx = f.left + x;
                if (cx < 0 || cx >= width_) continue;
                std::uint32_t& dst = canvas_[static_cast<std::size_t>(cy) * width_ + cx];
                dst = over(decoded_[static_cast<std::size_t>(y) * f.width + x], dst);
            }
        }
    }
}

void GifAnimation::update_opacity() {
    const std::uint32_t* begin = canvas_;
    const std::uint32_t* end = begin + static_cast<std::size_t>(width_) * height_;
    opaque_ = std::all_of(begin, end, [](std::uint32_t p) { return alpha_of(p) == 255; });
}

}  // namespace korvel::win32
