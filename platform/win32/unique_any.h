#pragma once
// One owner for every handle, GDI object and COM pointer: a move-only holder that frees
// its resource with the given function, in the manner of unique_any.
#include <windows.h>
#include <objbase.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

namespace korvel::win32 {

// The empty value is given as a number: a pointer such as INVALID_HANDLE_VALUE cannot be
// a template argument.
// GDI objects alive in this process, as their owners created and freed them (the system's
// own count is not available under wine); read by the benchmarks.
inline long gdi_objects_alive = 0;

template <typename T, auto Close, std::intptr_t InvalidValue = 0, long* Tally = nullptr>
class unique_any {
    static T invalid() noexcept {
        if constexpr (std::is_pointer_v<T>)
            return reinterpret_cast<T>(InvalidValue);
        else
            return static_cast<T>(InvalidValue);
    }

public:
    unique_any() = default;
    explicit unique_any(T value) : value_(value) { count_in(value); }
    unique_any(const unique_any&) = delete;
    unique_any& operator=(const unique_any&) = delete;
    unique_any(unique_any&& other) noexcept : value_(other.release()) {}
    unique_any& operator=(unique_any&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    ~unique_any() { reset(); }

    T get() const { return value_; }
    explicit operator bool() const { return value_ != invalid(); }
    T release() { return std::exchange(value_, invalid()); }
    void reset(T value = invalid()) {
        if (value_ != invalid()) {
            (void)Close(value_);  // nothing useful to do on failure
            if constexpr (Tally != nullptr) --*Tally;
        }
        value_ = value;
        count_in(value);
    }
    // For out-parameters: frees the current value and hands out its storage.
    T* put() {
        static_assert(Tally == nullptr, "a counted resource is adopted through reset()");
        reset();
        return &value_;
    }

private:
    static void count_in([[maybe_unused]] T value) {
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

// COM pointer: released when it goes.
template <typename I>
class com_ptr {
public:
    com_ptr() = default;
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
    ~com_ptr() { reset(); }
    I* get() const { return p_; }
    I* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    I** put() {
        reset();
        return &p_;
    }
    void reset() {
        if (p_) p_->Release();
        p_ = nullptr;
    }

private:
    I* p_ = nullptr;
};

// Balances CoInitializeEx on this thread.
class com_apartment {
public:
    com_apartment() : ok_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~com_apartment() {
        if (ok_) CoUninitialize();
    }
    com_apartment(const com_apartment&) = delete;
    com_apartment& operator=(const com_apartment&) = delete;

private:
    bool ok_;
};

// An object selected into a DC for as long as this lives; the DC's old one comes back.
class selected_object {
public:
    selected_object(HDC dc, HGDIOBJ object) : dc_(dc), old_(SelectObject(dc, object)) {}
    ~selected_object() { (void)SelectObject(dc_, old_); }
    selected_object(const selected_object&) = delete;
    selected_object& operator=(const selected_object&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};

// UTF-16 <-> UTF-8 at the platform boundary.
std::string to_utf8(const std::wstring& text);
std::wstring from_utf8(const std::string& text);

}  // namespace korvel::win32
