#include "platform/file_paths.h"

#include "platform/text.h"

namespace korvel::platform {

std::wstring program_folder_text(FileSystem& files) {
    return trim_trailing(files.short_path(files.current_directory()));
}

std::wstring join(const std::wstring& folder, const std::wstring& relative) {
    if (!folder.empty() && folder.back() == L'\\') return folder + relative;
    return folder + L"\\" + relative;
}

bool remove_file(FileSystem& files, const std::wstring& path) {
    const LookUp there = files.look_up(path);
    if (there.not_there()) return true;
    if (!there.there()) return false;  // no answer: the file may be there
    const bool read_only = (there.attributes & attr::read_only) != 0;
    if (!read_only) return files.remove(path) || not_there(files.last_error());
    if (!files.set_attributes(path, there.attributes & ~attr::read_only)) return false;
    if (files.remove(path)) return true;
    (void)files.set_attributes(path, there.attributes);  // the file stays: keep it as it was
    return false;
}

}  // namespace korvel::platform
