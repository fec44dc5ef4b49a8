/*
 * Gets animations and icons from the module's resources first and from a file in the current
 * folder second. A resource that is missing or does not load leads on to the file; when that fails
 * too, the caller gets an empty pointer or handle.
 */
#include "platform/win32/image_source.h"

#include <string>

#include "platform/win32/file_system.h"

namespace korvel::win32 {
namespace {

// A file of that name in the current folder, or empty.
std::wstring file_in_current_folder(std::wstring_view file_name) {
    std::wstring path = current_directory();
    if (path.empty()) return {};
    // A drive root already ends in a backslash and must not get a second one.
    if (path.back() != L'\\') path += L'\\';
    path += file_name;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // A folder of that name counts as no file.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
    return path;
}

}  // namespace

std::unique_ptr<GifAnimation> load_animation(HINSTANCE instance, std::wstring_view file_name,
                                             bool frame_by_frame) {
    // The resource compiler stores names in capitals.
    std::wstring name(file_name);
    // Only a to z change: loader.gif is looked up as LOADER.GIF, while the file search keeps the
    // name as given.
    for (auto& c : name)
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    if (HRSRC found = FindResourceW(instance, name.c_str(), RT_RCDATA)) {
        HGLOBAL loaded = LoadResource(instance, found);
        const void* data = loaded ? LockResource(loaded) : nullptr;
        const DWORD size = SizeofResource(instance, found);
        if (data && size) {
            // A resource stays mapped for as long as the module.
            if (auto gif = GifAnimation::from_memory(data, size, frame_by_frame)) return gif;
        }
    }
    const std::wstring path = file_in_current_folder(file_name);
    return path.empty() ? nullptr : GifAnimation::from_file(path);
}

unique_hicon load_icon(HINSTANCE instance, int id, std::wstring_view file_name, int size) {
    // Loaded without LR_SHARED, so the icon is this caller's own and its owner may destroy it.
    unique_hicon icon(static_cast<HICON>(
        LoadImageW(instance, MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, LR_DEFAULTCOLOR)));
    if (icon) return icon;
    const std::wstring path = file_in_current_folder(file_name);
    if (path.empty()) return {};
    return unique_hicon(static_cast<HICON>(
        LoadImageW(nullptr, path.c_str(), IMAGE_ICON, size, size, LR_LOADFROMFILE)));
}

}  // namespace korvel::win32
