/*
 * Finds pictures by file name, first among the module's RCDATA resources and then in the current
 * folder, and hands them on as a playable animation, a bare size or an icon. Resource bytes are
 * used in place, without a copy. Size queries read just the GIF header, so they need neither COM
 * nor a decoder. Icons are looked up in the module by number instead of by name.
 */
#include "platform/win32/window/image_source.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/win32/system/file_system.h"

namespace korvel::win32 {
namespace {

// A file of that name in the current folder, or empty.
std::wstring file_in_current_folder(std::wstring_view file_name) {
    std::wstring path = current_directory();
    if (path.empty()) return {};
    if (path.back() != L'\\') path += L'\\';
    path += file_name;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
    return path;
}

// A view that owns nothing; null data means not found.
struct Bytes {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

// The built-in picture of that file name; a resource stays mapped for as long as the module.
Bytes resource_bytes(HINSTANCE instance, std::wstring_view file_name) {
    // The resource compiler stores names in capitals.
    std::wstring name(file_name);
    // Folds a to z alone, so "splash.gif" is sought as "SPLASH.GIF" and other characters stay as
    // they are.
    for (auto& c : name)
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    const HRSRC found = FindResourceW(instance, name.c_str(), RT_RCDATA);
    if (!found) return {};
    const HGLOBAL loaded = LoadResource(instance, found);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    const DWORD size = SizeofResource(instance, found);
    if (!data || !size) return {};
    return {static_cast<const std::uint8_t*>(data), size};
}

// The logical screen of a GIF header: "GIF87a" or "GIF89a", then width and height.
std::optional<ui::Size> gif_screen(const std::uint8_t* header, std::size_t size) {
    if (size < 10 || std::memcmp(header, "GIF8", 4) != 0) return std::nullopt;
    // Both are little-endian words: bytes 0x40 0x01 give 64 + 256 = 320.
    const ui::Size screen{header[6] | (header[7] << 8), header[8] | (header[9] << 8)};
    if (screen.width == 0 || screen.height == 0) return std::nullopt;
    return screen;
}

}  // namespace

std::unique_ptr<GifAnimation> load_animation(HINSTANCE instance, std::wstring_view file_name,
                                             bool frame_by_frame) {
    const Bytes built_in = resource_bytes(instance, file_name);
    if (built_in.data) {
        // The mapped resource outlives the animation, as frame_by_frame demands. If it cannot be
        // decoded, the file gets its turn.
        if (auto gif = GifAnimation::from_memory(built_in.data, built_in.size, frame_by_frame))
            return gif;
    }
    const std::wstring path = file_in_current_folder(file_name);
    return path.empty() ? nullptr : GifAnimation::from_file(path);
}

std::optional<ui::Size> picture_size(HINSTANCE instance, std::wstring_view file_name) {
    const Bytes built_in = resource_bytes(instance, file_name);
    if (built_in.data) {
        if (auto size = gif_screen(built_in.data, built_in.size)) return size;
    }
    const std::wstring path = file_in_current_folder(file_name);
    if (path.empty()) return std::nullopt;
    const unique_file file(CreateFileW(path.c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    std::uint8_t header[10] = {};
    DWORD read = 0;
    if (!file || !ReadFile(file.get(), header, sizeof header, &read, nullptr)) return std::nullopt;
    // A file shorter than ten bytes gives a smaller count here and so no size.
    return gif_screen(header, read);
}

unique_hicon load_icon(HINSTANCE instance, int id, std::wstring_view file_name, int size) {
    unique_hicon icon(static_cast<HICON>(
        LoadImageW(instance, MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, LR_DEFAULTCOLOR)));
    if (icon) return icon;
    const std::wstring path = file_in_current_folder(file_name);
    if (path.empty()) return {};
    // Loaded without LR_SHARED, the icon belongs to the caller, whose handle destroys it.
    return unique_hicon(static_cast<HICON>(
        LoadImageW(nullptr, path.c_str(), IMAGE_ICON, size, size, LR_LOADFROMFILE)));
}

}  // namespace korvel::win32
