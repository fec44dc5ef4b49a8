#include "config/control_folder.h"

#include <cstdlib>

#include "config/control_folder_messages.h"
#include "config/settings_files.h"
#include "platform/text.h"

namespace korvel::config {

namespace {

constexpr wchar_t kControlPath[] = L"ControlPath";
constexpr wchar_t kTempControlPath[] = L"TempControlPath";
constexpr wchar_t kChooserTitle[] = L"Select a New Control Folder";

// `value` (in hundredths) as a number with two decimals in a field of `width` characters.
std::wstring number_in_field(long long value, std::size_t width) {
    const long long magnitude = std::llabs(value);
    const long long cents = magnitude % 100;
    std::wstring text = (value < 0 ? L"-" : L"") + std::to_wstring(magnitude / 100) + L"." +
                        (cents < 10 ? L"0" : L"") + std::to_wstring(cents);
    if (text.size() > width) return std::wstring(width - 3, L'#') + L".##";
    return std::wstring(width - text.size(), L' ') + text;
}

// `folder`\control.dat, without doubling the "\" of a drive root.
std::wstring control_file_in(const std::wstring& folder) {
    std::wstring path = trim_trailing(folder);
    if (path.empty() || path.back() != L'\\') path += L'\\';
    return path + L"control.dat";
}

class Resolution {
public:
    Resolution(const ControlFolderServices& services, const std::wstring& setup_file,
               std::wstring& control_folder)
        : s_(services), setup_file_(setup_file), control_folder_(control_folder) {}

    // The program folder as this step shows and records it: the long form of the
    // current directory.
    void find_folder(int control_file_version) {
        program_folder_ = trim_trailing(s_.files.long_path(s_.files.current_directory()));
        const std::wstring versioned = versioned_key_name(control_file_version);
        control_folder_ = read(versioned);
        std::wstring source = versioned;
        if (is_blank(control_folder_)) control_folder_ = read(source = kControlPath);
        if (is_blank(control_folder_)) {
            control_folder_ = fit(program_folder_, kPathWidth);
            write_path(kControlPath, control_folder_);
            source = L"none set: the program folder, recorded as ControlPath";
        }
        s_.log.write(L"Control folder " + trim_trailing(control_folder_) + L" (" + source + L")");
        write(kTempControlPath, L"");  // every run, before the folder is tried
    }

    const std::wstring& program_folder() const { return program_folder_; }

    // Returns true when the user chose to stop. The current directory is changed only by
    // a successful test, and put back at once.
    bool try_until_reachable(const std::wstring& start_folder) {
        for (;;) {
            if (s_.files.set_current_directory(trim_trailing(control_folder_))) {
                (void)s_.files.set_current_directory(start_folder);  // it was current just now
                s_.log.write(L"Control folder can be entered: " + trim_trailing(control_folder_));
                return stop_;
            }
            s_.log.write(L"Control folder cannot be entered: " + trim_trailing(control_folder_));
            switch (s_.dialogs.show(missing_folder_message(control_folder_, program_folder_))) {
                case work_offline:
                    if (s_.files.exists(control_file_in(program_folder_))) {
                        write_path(kTempControlPath, program_folder_);
                        control_folder_ = fit(program_folder_, kPathWidth);
                        s_.log.write(L"Working off-line with the program folder's control file");
                    } else {
                        (void)s_.dialogs.show(no_control_file_message());
                        stop_ = true;
                    }
                    return stop_;
                case retry:
                    break;
                case change_folder:
                    choose_folder();
                    break;
                case close_program:
                    stop_ = true;
                    return stop_;
                default:  // closed without a button: try again
                    break;
            }
        }
    }

private:
    // Only a chosen folder leads back to the missing-folder message; a cancelled chooser
    // opens again.
    void choose_folder() {
        for (;;) {
            const auto chosen =
                s_.dialogs.choose_folder(kChooserTitle, trim_trailing(control_folder_));
            if (!chosen) continue;
            control_folder_ = fit(*chosen, kPathWidth);
            if (s_.files.exists(control_file_in(control_folder_))) {
                control_folder_ = fit(s_.files.long_path(*chosen), kPathWidth);
                write_path(kControlPath, control_folder_);
                s_.log.write(L"Chosen folder holds control.dat, recorded as ControlPath");
                return;
            }
            if (s_.dialogs.show(folder_without_control_file_message(control_folder_)) ==
                try_again_no) {
                stop_ = true;  // the chosen folder is still tried before the program ends
                return;
            }
        }
    }

    std::wstring read(const std::wstring& key) {
        return fit(s_.profile.read(setup_file_, kSetupSection, key, L""), kPathWidth);
    }
    void write(const std::wstring& key, const std::wstring& value) {
        s_.profile.write(setup_file_, kSetupSection, key, trim_trailing(value));
    }
    // A folder's path as the setup file can hold it: where the file would garble the long
    // form (a name outside its code page), the short form, which names the same folder.
    void write_path(const std::wstring& key, const std::wstring& path) {
        std::wstring value = trim_trailing(path);
        if (!s_.profile.keeps(setup_file_, value)) {
            const std::wstring short_form = s_.files.short_path(value);
            if (s_.profile.keeps(setup_file_, short_form)) value = short_form;
        }
        write(key, value);
    }

    const ControlFolderServices& s_;
    const std::wstring& setup_file_;
    std::wstring& control_folder_;
    std::wstring program_folder_;
    bool stop_ = false;  // once set, never cleared
};

}  // namespace

std::wstring versioned_key_name(int version_hundredths) {
    return std::wstring(kControlPath) + L" " + number_in_field(version_hundredths, 4);
}

void resolve_control_folder(const ControlFolderServices& services, const std::wstring& setup_file,
                            int control_file_version, std::wstring& control_folder,
                            std::wstring& start_folder) {
    Resolution resolution(services, setup_file, control_folder);
    resolution.find_folder(control_file_version);
    // Kept whole rather than cut to the path width: a cut path could not be entered again
    // and would leave the process in the control folder.
    start_folder = resolution.program_folder();
    if (resolution.try_until_reachable(start_folder)) {
        services.log.write(L"Stopped by the user at the control folder");
        services.log.write(L"End, exit code 0");  // the process ends here
        services.system.exit_process(0);
    }
}

}  // namespace korvel::config
