/*
 * Scales a picture held in plain memory into a DIB section through the imaging component.
 * scale_into wraps the source pixels in a small COM object, sets a scaler to the target's full
 * size and asks it only for the rectangle wanted, which is written straight into the DIB's memory.
 * make_dib supplies such a target. The source pixels are borrowed, so they have to stay in place
 * until the scale is done.
 */
#include "platform/win32/window/picture_scaler.h"

#include <cstring>
#include <new>

namespace korvel::win32 {
namespace {

// Windows 10's high-quality cubic filter; older systems refuse it, and have Fant's.
constexpr auto kHighQualityCubic = static_cast<WICBitmapInterpolationMode>(4);

// The imaging component reads the picture through this, where it lies: a copy of the
// whole 2x picture for every frame would be another 4 MiB at every change.
class PixelsSource final : public IWICBitmapSource {
public:
    explicit PixelsSource(const PixelsView& view) : view_(view) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IWICBitmapSource)) {
            *out = static_cast<IWICBitmapSource*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    HRESULT STDMETHODCALLTYPE GetSize(UINT* width, UINT* height) override {
        if (!width || !height) return E_INVALIDARG;
        *width = static_cast<UINT>(view_.width);
        *height = static_cast<UINT>(view_.height);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPixelFormat(WICPixelFormatGUID* format) override {
        if (!format) return E_INVALIDARG;
        *format = GUID_WICPixelFormat32bppPBGRA;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetResolution(double* x, double* y) override {
        if (!x || !y) return E_INVALIDARG;
        *x = *y = 96.0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CopyPalette(IWICPalette*) override {
        return WINCODEC_ERR_PALETTEUNAVAILABLE;
    }
    HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect* asked, UINT stride, UINT size,
                                         BYTE* buffer) override {
        const WICRect whole{0, 0, view_.width, view_.height};
        const WICRect r = asked ? *asked : whole;
        // The far edges are compared by subtraction so that no sum can overflow: in a picture 100
        // wide, X 60 with Width 50 is refused because 60 > 100 - 50.
        if (!buffer || r.X < 0 || r.Y < 0 || r.Width < 0 || r.Height < 0 ||
            r.X > view_.width - r.Width || r.Y > view_.height - r.Height)
            return E_INVALIDARG;
        if (r.Width == 0 || r.Height == 0) return S_OK;
        const UINT row = static_cast<UINT>(r.Width) * 4;
        // The last row needs only its own pixels, not a full stride: 10 x 3 pixels at stride 64
        // need 2 * 64 + 40 = 168 bytes. The 64-bit product keeps a large stride from wrapping past
        // the check.
        if (stride < row ||
            static_cast<unsigned long long>(stride) * (static_cast<UINT>(r.Height) - 1) + row >
                size)
            return E_INVALIDARG;
        // Source rows lie width pixels apart with no padding, while the buffer's rows lie `stride`
        // bytes apart, so each row is copied by itself.
        for (int y = 0; y < r.Height; ++y)
            std::memcpy(buffer + static_cast<std::size_t>(stride) * y,
                        view_.pixels + static_cast<std::size_t>(r.Y + y) * view_.width + r.X, row);
        return S_OK;
    }

private:
    ~PixelsSource() = default;  // only Release() ends it
    PixelsView view_;
    LONG references_ = 1;
};

com_ptr<IWICBitmapScaler> make_scaler(IWICImagingFactory* factory, IWICBitmapSource* source,
                                      UINT width, UINT height) {
    // Each mode gets a new scaler, so a refused Initialize leaves nothing behind for the next try.
    for (const WICBitmapInterpolationMode mode :
         {kHighQualityCubic, WICBitmapInterpolationModeFant}) {
        com_ptr<IWICBitmapScaler> scaler;
        if (SUCCEEDED(factory->CreateBitmapScaler(scaler.put())) &&
            SUCCEEDED(scaler->Initialize(source, width, height, mode)))
            return scaler;
    }
    return {};
}

}  // namespace

Dib make_dib(int width, int height) {
    Dib dib;
    if (width <= 0 || height <= 0) return dib;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    // No DC is needed: with DIB_RGB_COLORS no palette is read from one.
    dib.bitmap.reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!dib.bitmap || !bits) {
        dib.bitmap.reset();
        return dib;
    }
    // The memory belongs to the bitmap, so this pointer is good only as long as `bitmap` is held.
    dib.pixels = static_cast<std::uint32_t*>(bits);
    dib.width = width;
    dib.height = height;
    std::memset(dib.pixels, 0, static_cast<std::size_t>(width) * height * sizeof(std::uint32_t));
    return dib;
}

bool scale_into(IWICImagingFactory* factory, const PixelsView& source, Dib& target,
                const RECT& area) {
    if (!factory || !source.pixels || source.width <= 0 || source.height <= 0 || !target.pixels)
        return false;
    const RECT whole{0, 0, target.width, target.height};
    RECT part{};
    // Cuts the area to the target: 150..250 across in a target 200 wide becomes 150..200.
    if (!IntersectRect(&part, &area, &whole)) return true;  // nothing of it is shown
    // On the heap, because Release() ends it with delete and the scaler holds a reference of its
    // own.
    auto* reader = new (std::nothrow) PixelsSource(source);
    if (!reader) return false;
    com_ptr<IWICBitmapSource> held;
    *held.put() = reader;  // its one reference: the scaler takes its own
    // Set to the whole target size even for a small part, so that the part's pixels come out where
    // a full scale would put them.
    const com_ptr<IWICBitmapScaler> scaler = make_scaler(
        factory, held.get(), static_cast<UINT>(target.width), static_cast<UINT>(target.height));
    if (!scaler) return false;
    const WICRect rect{part.left, part.top, part.right - part.left, part.bottom - part.top};
    const UINT stride = static_cast<UINT>(target.width) * 4;
    // The buffer begins at the part's first pixel, so full strides count for all rows but the
    // last: a 50 x 50 part of a target 200 wide takes 800 * 49 + 200 = 39400 bytes.
    const UINT size =
        stride * static_cast<UINT>(rect.Height - 1) + static_cast<UINT>(rect.Width) * 4;
    GdiFlush();  // GDI may still be reading the DIB
    auto* first = reinterpret_cast<BYTE*>(
        target.pixels + static_cast<std::size_t>(part.top) * target.width + part.left);
    return SUCCEEDED(scaler->CopyPixels(&rect, stride, size, first));
}

}  // namespace korvel::win32
