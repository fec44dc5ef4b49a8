#include "config/control_folder.h"

#include <cstdlib>

#include "config/control_folder_messages.h"
#include "config/settings_files.h"
#include "platform/text.h"

namespace korvel::config {

namespace {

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
        // The table names the key for this version; the name is formed from the version.
        const std::wstring versioned_name = versioned_key_name(control_file_version);
        IniKey versioned = keys::kControlPathVersioned;
        versioned.name = versioned_name.c_str();
        control_folder_ = read(versioned);
        std::wstring source = versioned_name;
        if (is_blank(control_folder_)) {
            control_folder_ = read(keys::kControlPath);
            source = keys::kControlPath.name;
        }
        if (is_blank(control_folder_)) {
            control_folder_ = cut_to_width(program_folder_, kPathWidth);
            write_path(keys::kControlPath, control_folder_);
            source = L"none set: the program folder, recorded as ControlPath";
        }
        s_.log.write(L"Control folder " + trim_trailing(control_folder_) + L" (" + source + L")");
        write(keys::kTempControlPath, L"");  // every run, before the folder is tried
    }

    const std::wstring& program_folder() const { return program_folder_; }

    // Once a folder test has answered, the step asks the file server nothing more on this
    // thread: the worker's test is the entering, and what else it needs (the chosen
    // folder's forms) is learned on the worker too.
    ControlFolderOutcome try_until_reachable(const std::wstring& start_folder) {
        using platform::FolderAnswer;
        for (;;) {
            switch (enter_control_folder()) {
                case FolderAnswer::yes:
                    return way_back(start_folder);
                case FolderAnswer::stopped:
                    return ControlFolderOutcome::stop;
                default:
                    break;
            }
            switch (s_.dialogs.show(missing_folder_message(control_folder_, program_folder_))) {
                case platform::not_shown:
                    return could_not_ask();
                case work_offline:
                    switch (test(s_.folder_tests.exists(control_file_in(program_folder_),
                                                        kFolderTestBound))) {
                        case FolderAnswer::stopped:
                            return ControlFolderOutcome::stop;
                        case FolderAnswer::yes:
                            write_path(keys::kTempControlPath, program_folder_);
                            control_folder_ = cut_to_width(program_folder_, kPathWidth);
                            s_.log.write(L"Working off-line with the program folder's control file");
                            return outcome();
                        default:
                            (void)s_.dialogs.show(no_control_file_message());
                            return ControlFolderOutcome::stop;
                    }
                case retry:
                    break;
                case change_folder:
                    if (!choose_folder()) return ControlFolderOutcome::stop;
                    break;
                case close_program:
                    return ControlFolderOutcome::stop;
                default:  // closed without a button: try again
                    break;
            }
        }
    }

private:
    // No answer within the bound counts as "no".
    static platform::FolderAnswer test(platform::FolderAnswer answer) {
        return answer == platform::FolderAnswer::no_answer ? platform::FolderAnswer::no : answer;
    }

    platform::FolderAnswer enter_control_folder() {
        using platform::FolderAnswer;
        const std::wstring folder = trim_trailing(control_folder_);
        // The worker opens the folder as entering it does; entering it again here would
        // wait on its server on the window's thread, and the current directory would only
        // have to be put back.
        const FolderAnswer tested = s_.folder_tests.can_enter(folder, kFolderTestBound);
        const auto answer = test(tested);
        unreachable_ = answer == FolderAnswer::yes ? std::wstring() : folder;
        if (answer == FolderAnswer::yes)
            s_.log.write(L"Control folder can be entered: " + folder);
        else if (tested == FolderAnswer::no_answer)
            s_.log.write(L"Control folder did not answer within " +
                         std::to_wstring(kFolderTestBound.count() / 1000) + L" s: " + folder);
        else if (answer == FolderAnswer::no)
            s_.log.write(L"Control folder cannot be entered: " + folder);
        return answer;
    }

    // Never go on in another folder: the steps that follow act on the current one. Nothing
    // here enters one, but the chooser runs the shell, which might, and puts it back only
    // as well as it can.
    ControlFolderOutcome way_back(const std::wstring& start_folder) {
        if (s_.files.current_directory() == start_folder) return outcome();
        if (s_.files.set_current_directory(start_folder)) return outcome();
        s_.log.write(L"The program folder could not be made current again: " + start_folder);
        (void)s_.dialogs.show(program_folder_lost_message(start_folder));
        return ControlFolderOutcome::program_folder_lost;
    }

    ControlFolderOutcome outcome() const {
        return stop_ ? ControlFolderOutcome::stop : ControlFolderOutcome::go_on;
    }

    // A question that cannot be shown would be asked again at once, for ever.
    ControlFolderOutcome could_not_ask() {
        (void)s_.dialogs.show(could_not_ask_message(control_folder_));  // the last word, if any
        return ControlFolderOutcome::stop;
    }

    // Only a chosen folder leads back to the missing-folder message; a cancelled chooser
    // opens again. False when the run is to end at once.
    bool choose_folder() {
        using platform::FolderAnswer;
        for (;;) {
            // The chooser is given only a start folder that has answered on the worker, and
            // does not try it itself. The one that just failed is not tried again.
            const std::wstring start = trim_trailing(control_folder_);
            auto start_answer = FolderAnswer::no;
            if (start != unreachable_) {
                start_answer = test(s_.folder_tests.can_enter(start, kFolderTestBound));
                if (start_answer == FolderAnswer::stopped) return false;
                if (start_answer != FolderAnswer::yes) unreachable_ = start;
            }
            const platform::FolderChoice chosen = s_.dialogs.choose_folder(
                kChooserTitle, start_answer == FolderAnswer::yes ? start : std::wstring());
            if (!chosen.shown) {
                (void)could_not_ask();
                return false;
            }
            if (!chosen.folder) continue;
            control_folder_ = cut_to_width(*chosen.folder, kPathWidth);
            const auto holds = test(
                s_.folder_tests.exists(control_file_in(control_folder_), kFolderTestBound));
            if (holds == FolderAnswer::stopped) return false;
            if (holds == FolderAnswer::yes) {
                // Its forms from the worker; without an answer, the chooser's own full path.
                platform::FolderForms forms{*chosen.folder, *chosen.folder};
                const auto learned =
                    s_.folder_tests.forms(*chosen.folder, kFolderTestBound, forms);
                if (learned == FolderAnswer::stopped) return false;
                control_folder_ = cut_to_width(forms.long_form, kPathWidth);
                write_path(keys::kControlPath, control_folder_, &forms.short_form);
                s_.log.write(L"Chosen folder holds control.dat, recorded as ControlPath");
                return true;
            }
            switch (s_.dialogs.show(folder_without_control_file_message(control_folder_))) {
                case platform::not_shown:
                    (void)could_not_ask();
                    return false;
                case try_again_no:
                    stop_ = true;  // the chosen folder is still tried before the run ends
                    return true;
                default:
                    break;
            }
        }
    }

    std::wstring read(const IniKey& key) { return read_key(s_.profile, setup_file_, key); }
    void write(const IniKey& key, const std::wstring& value) {
        write_key(s_.profile, setup_file_, key, trim_trailing(value));
    }
    // A folder's path as the setup file can hold it: where the file would garble the long
    // form (a name outside its code page), the short form, which names the same folder.
    // `known_short` is the short form when already learned; otherwise it is asked for
    // here, which is only done for the program folder.
    void write_path(const IniKey& key, const std::wstring& path,
                    const std::wstring* known_short = nullptr) {
        std::wstring value = trim_trailing(path);
        if (!s_.profile.keeps(setup_file_, value)) {
            const std::wstring short_form = known_short ? *known_short : s_.files.short_path(value);
            if (s_.profile.keeps(setup_file_, short_form)) value = short_form;
        }
        write(key, value);
    }

    const ControlFolderServices& s_;
    const std::wstring& setup_file_;
    std::wstring& control_folder_;
    std::wstring program_folder_;
    std::wstring unreachable_;  // the folder whose last test failed
    bool stop_ = false;         // once set, never cleared
};

}  // namespace

std::wstring versioned_key_name(int version_hundredths) {
    return std::wstring(keys::kControlPath.name) + L" " + number_in_field(version_hundredths, 4);
}

ControlFolderOutcome resolve_control_folder(const ControlFolderServices& services,
                                            const std::wstring& setup_file,
                                            int control_file_version,
                                            std::wstring& control_folder,
                                            std::wstring& start_folder) {
    Resolution resolution(services, setup_file, control_folder);
    // As the system gave it: its long form may not lead back (past the path limit).
    start_folder = services.files.current_directory();
    resolution.find_folder(control_file_version);
    return resolution.try_until_reachable(start_folder);
}

}  // namespace korvel::config
