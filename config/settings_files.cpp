#include "config/settings_files.h"

#include "platform/text.h"

namespace korvel::config {

std::wstring find_settings_folder(platform::System& system, platform::FileSystem& files) {
    const std::wstring folder = cut_to_width(system.app_data_folder(), kPathWidth);
    const std::wstring path = cut_to_width(folder + L"\\Ostrel", kPathWidth);
    files.create_directories(path);  // a folder that cannot be made leaves the defaults
    return path;
}

std::vector<MigratedFile> migrate_ini_files(platform::FileSystem& files,
                                            const std::wstring& windows_folder,
                                            const std::wstring& settings_folder) {
    std::vector<MigratedFile> tried;
    for (const wchar_t* name : kMigratedFileNames) {
        const std::wstring old_copy = trim_trailing(windows_folder) + L"\\" + name;
        const std::wstring new_copy = trim_trailing(settings_folder) + L"\\" + name;
        // A failed copy starts the file afresh; only the support log hears of it.
        if (files.exists(old_copy) && !files.exists(new_copy))
            tried.push_back({old_copy, new_copy, files.copy(old_copy, new_copy)});
    }
    return tried;
}

std::wstring setup_file(const std::wstring& settings_folder) {
    return trim_trailing(settings_folder) + L"\\" + kSetupFileName;
}

}  // namespace korvel::config
