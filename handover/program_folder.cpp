/*
 * Works out the program folder from the current directory, builds paths below it and deletes files
 * there, read-only ones included.
 */
#include "handover/program_folder.h"

#include "platform/text.h"

namespace korvel::handover {

std::wstring program_folder_text(platform::FileSystem& files) {
    return trim_trailing(files.short_path(files.current_directory()));
}

std::wstring join(const std::wstring& folder, const std::wstring& relative) {
    if (!folder.empty() && folder.back() == L'\\') return folder + relative;
    return folder + L"\\" + relative;
}

bool remove_file(platform::FileSystem& files, const std::wstring& path) {
    const auto attributes = files.attributes(path);
    // No attributes counts as already gone, so provide_manifest can clear a leftover copy without
    // checking for it first.
    if (!attributes) return true;
    const bool read_only = (*attributes & platform::attr::read_only) != 0;
    if (!read_only) return files.remove(path);
    // Only the read-only bit is dropped; the other attributes stay set, and a refusal here leaves
    // the file untouched.
    if (!files.set_attributes(path, *attributes & ~platform::attr::read_only)) return false;
    if (files.remove(path)) return true;
    (void)files.set_attributes(path, *attributes);  // the file stays: keep it as it was
    return false;
}

}  // namespace korvel::handover
