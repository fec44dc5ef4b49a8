#pragma once
// One owner for every handle, GDI object, device context state and COM pointer: a
// move-only holder that gives its resource back with the given function, in the manner of
// unique_any. Every member is noexcept: the functions that give back do not throw, and an
// owner is what runs while an exception unwinds.
#include <windows.h>
#include <objbase.h>
#include <propidl.h>

#include <cstdint>
#include <type_traits>
#include <utility>

#include "platform/win32/gdi_objects_alive.h"

namespace korvel::win32 {

// The empty value is given as a number: a pointer such as INVALID_HANDLE_VALUE cannot be
// a template argument.
template <typename T, auto Close, std::intptr_t InvalidValue = 0, long* Tally = nullptr>
class unique_any {
    static T invalid() noexcept {
        if constexpr (std::is_pointer_v<T>)
            return reinterpret_cast<T>(InvalidValue);
        else
            return static_cast<T>(InvalidValue);
    }

public:
    unique_any() noexcept = default;
    explicit unique_any(T value) noexcept : value_(value) { count_in(value); }
    unique_any(const unique_any&) = delete;
    unique_any& operator=(const unique_any&) = delete;
    // A move hands the resource over without counting it again.
    unique_any(unique_any&& other) noexcept : value_(std::exchange(other.value_, invalid())) {}
    unique_any& operator=(unique_any&& other) noexcept {
        if (this != &other) {
            reset();
            value_ = std::exchange(other.value_, invalid());
        }
        return *this;
    }
    ~unique_any() noexcept { reset(); }

    [[nodiscard]] T get() const noexcept { return value_; }
    [[nodiscard]] explicit operator bool() const noexcept { return value_ != invalid(); }
    // The caller owns it from now on: it no longer counts as held by an owner.
    T release() noexcept {
        if constexpr (Tally != nullptr)
            if (value_ != invalid()) --*Tally;
        return std::exchange(value_, invalid());
    }
    void reset(T value = invalid()) noexcept {
        if (value_ != invalid()) {
            (void)Close(value_);  // nothing useful to do on failure
            if constexpr (Tally != nullptr) --*Tally;
        }
        value_ = value;
        count_in(value);
    }
    // For out-parameters: frees the current value and hands out its storage.
    T* put() noexcept {
        static_assert(Tally == nullptr, "a counted resource is adopted through reset()");
        reset();
        return &value_;
    }

private:
    static void count_in([[maybe_unused]] T value) noexcept {
        if constexpr (Tally != nullptr)
            if (value != invalid()) ++*Tally;
    }

    T value_ = invalid();
};

using unique_handle = unique_any<HANDLE, ::CloseHandle>;  // null when empty
using unique_hfont = unique_any<HFONT, ::DeleteObject, 0, &gdi_objects_alive>;
using unique_hbitmap = unique_any<HBITMAP, ::DeleteObject, 0, &gdi_objects_alive>;
using unique_hbrush = unique_any<HBRUSH, ::DeleteObject, 0, &gdi_objects_alive>;
using unique_hdc = unique_any<HDC, ::DeleteDC, 0, &gdi_objects_alive>;
using unique_hwnd = unique_any<HWND, ::DestroyWindow>;
using unique_hicon = unique_any<HICON, ::DestroyIcon>;
// Empty as INVALID_HANDLE_VALUE (-1), which these functions give on failure.
using unique_hfind = unique_any<HANDLE, ::FindClose, -1>;
using unique_file = unique_any<HANDLE, ::CloseHandle, -1>;
using unique_local = unique_any<HLOCAL, ::LocalFree>;  // memory the system gave (LocalAlloc)

// A value that is given back within the context it came from: a DC to its window, a saved
// state or a selected object to its DC. `Context` is kept beside the value for `Close`.
template <typename Context, typename T, auto Close>
class unique_in_context {
public:
    unique_in_context() noexcept = default;
    unique_in_context(Context context, T value) noexcept
        : context_(std::move(context)), value_(value) {}
    unique_in_context(const unique_in_context&) = delete;
    unique_in_context& operator=(const unique_in_context&) = delete;
    unique_in_context(unique_in_context&& other) noexcept
        : context_(other.context_), value_(other.release()) {}
    unique_in_context& operator=(unique_in_context&& other) noexcept {
        if (this != &other) {
            reset();
            context_ = other.context_;
            value_ = other.release();
        }
        return *this;
    }
    ~unique_in_context() noexcept { reset(); }

    [[nodiscard]] T get() const noexcept { return value_; }
    [[nodiscard]] explicit operator bool() const noexcept { return value_ != T{}; }
    T release() noexcept { return std::exchange(value_, T{}); }
    void reset() noexcept {
        if (value_ != T{}) Close(context_, value_);  // nothing useful to do on failure
        value_ = T{};
    }

private:
    Context context_{};
    T value_{};
};

namespace detail {
struct PaintContext {
    HWND window;
    PAINTSTRUCT paint;
};
inline void release_dc(HWND window, HDC dc) noexcept { (void)ReleaseDC(window, dc); }
inline void end_paint(PaintContext& context, HDC) noexcept {
    (void)EndPaint(context.window, &context.paint);
}
inline void restore_dc(HDC dc, int saved) noexcept { (void)RestoreDC(dc, saved); }
inline void select_back(HDC dc, HGDIOBJ old) noexcept { (void)SelectObject(dc, old); }
}  // namespace detail

// A DC had from a window (GetDC), released to it.
using unique_hdc_window = unique_in_context<HWND, HDC, detail::release_dc>;
// The DC of a paint (BeginPaint), whose paint is ended.
using unique_hdc_paint = unique_in_context<detail::PaintContext, HDC, detail::end_paint>;
// A DC's saved state (SaveDC), restored.
using unique_saved_dc = unique_in_context<HDC, int, detail::restore_dc>;

// An object selected into a DC for as long as this lives; the DC's old one comes back.
class selected_object : public unique_in_context<HDC, HGDIOBJ, detail::select_back> {
public:
    selected_object() noexcept = default;
    selected_object(HDC dc, HGDIOBJ object) noexcept
        : unique_in_context(dc, SelectObject(dc, object)) {}
};

// The screen's DC, for measuring.
[[nodiscard]] inline unique_hdc_window get_screen_dc() noexcept {
    return unique_hdc_window(nullptr, GetDC(nullptr));
}

// Begins a paint of `window`; `paint`, when given, receives what the system filled in.
[[nodiscard]] inline unique_hdc_paint begin_paint(HWND window,
                                                  PAINTSTRUCT* paint = nullptr) noexcept {
    detail::PaintContext context{window, {}};
    const HDC dc = BeginPaint(window, &context.paint);
    if (paint) *paint = context.paint;
    return unique_hdc_paint(context, dc);
}

[[nodiscard]] inline unique_saved_dc save_dc(HDC dc) noexcept { return {dc, SaveDC(dc)}; }

// A PROPVARIANT that is cleared when it goes.
class unique_prop_variant {
public:
    unique_prop_variant() noexcept { PropVariantInit(&value_); }
    unique_prop_variant(const unique_prop_variant&) = delete;
    unique_prop_variant& operator=(const unique_prop_variant&) = delete;
    ~unique_prop_variant() noexcept { reset(); }

    [[nodiscard]] const PROPVARIANT& get() const noexcept { return value_; }
    [[nodiscard]] explicit operator bool() const noexcept { return value_.vt != VT_EMPTY; }
    void reset() noexcept { (void)PropVariantClear(&value_); }  // empty again afterwards
    // For out-parameters: clears the current value and hands out its storage.
    PROPVARIANT* put() noexcept {
        reset();
        return &value_;
    }

private:
    PROPVARIANT value_;
};

// COM pointer: released when it goes.
template <typename I>
class com_ptr {
public:
    com_ptr() noexcept = default;
    com_ptr(const com_ptr&) = delete;
    com_ptr& operator=(const com_ptr&) = delete;
    com_ptr(com_ptr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    com_ptr& operator=(com_ptr&& other) noexcept {
        if (this != &other) {
            reset();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }
    ~com_ptr() noexcept { reset(); }
    [[nodiscard]] I* get() const noexcept { return p_; }
    I* operator->() const noexcept { return p_; }
    [[nodiscard]] explicit operator bool() const noexcept { return p_ != nullptr; }
    I** put() noexcept {
        reset();
        return &p_;
    }
    void reset() noexcept {
        if (p_) p_->Release();
        p_ = nullptr;
    }

private:
    I* p_ = nullptr;
};

// Balances CoInitializeEx on this thread.
class com_apartment {
public:
    com_apartment() noexcept : ok_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~com_apartment() noexcept {
        if (ok_) CoUninitialize();
    }
    com_apartment(const com_apartment&) = delete;
    com_apartment& operator=(const com_apartment&) = delete;

private:
    bool ok_;
};

}  // namespace korvel::win32
