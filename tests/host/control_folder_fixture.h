#pragma once
// What the control-folder tests share: their folders, the captions and the write they
// expect, and the fixture that runs the step.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "config/control_folder.h"
#include "config/settings_files.h"
#include "tests/host/fakes.h"

namespace korvel::config::control_folder_fixture {

inline const std::wstring kSetup = L"C:\\users\\u\\AppData\\Roaming\\Ostrel\\KLSetup.ini";
inline const std::wstring kProgram = L"C:\\Program Files\\Ostrel Korvel";
inline const std::wstring kProgramShort = L"C:\\PROGRA~1\\OSTREL~1";
inline const std::wstring kNetwork = L"N:\\Shared\\Control";  // the configured control folder
inline const std::wstring kOther = L"D:\\Other Control";      // holds control.dat
inline const std::wstring kOtherShort = L"D:\\OTHERC~1";  // the same, as the chooser may name it
inline const std::wstring kEmpty = L"D:\\Empty";          // holds no control.dat
inline const std::wstring kLocked = L"D:\\Locked";        // exists, cannot be entered
inline const std::wstring kVersionedKey = L"ControlPath #.##";
// The step's message captions, and the write that clears TempControlPath.
inline const std::wstring kMissing = L"Missing Control File";
inline const std::wstring kNoFile = L"No Control File";
inline const std::wstring kNotFound = L"Control File Not Found";
inline const std::wstring kCleared = L"TempControlPath=";

// A program folder reached by its short name, a configured control folder on a drive
// that may be gone, and a few folders to choose from.
class ControlFolder : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto& folder : {L"C:\\", L"C:\\Program Files", L"D:\\"})
            files.add_folder(folder);
        for (const auto& folder : {kProgram, kOther, kOtherShort, kEmpty, kLocked})
            files.add_folder(folder);
        files.add_file(kOther + L"\\control.dat");
        files.add_file(kOtherShort + L"\\control.dat");
        files.add_file(L"D:\\control.dat");
        files.add_file(kLocked + L"\\control.dat");
        files.unenterable.push_back(kLocked);
        files.short_names[fake::lower(kProgram)] = kProgramShort;
        files.short_names[fake::lower(kOther)] = kOtherShort;
        files.cwd = kProgramShort;
    }

    // Runs the step; true when the run is to stop (with exit code 0).
    bool resolve() {
        outcome = resolve_control_folder({profile, files, dialogs, folder_tests}, kSetup, 2000,
                                         control_folder, start_folder);
        EXPECT_NE(outcome, ControlFolderOutcome::program_folder_lost);
        return outcome == ControlFolderOutcome::stop;
    }

    void set_key(const std::wstring& key, const std::wstring& value) {
        profile.set(kSetup, kSetupSection, key, value);
    }
    std::optional<std::wstring> key(const std::wstring& name) const {
        return profile.value(kSetup, kSetupSection, name);
    }
    std::vector<std::wstring> writes() const {
        std::vector<std::wstring> out;
        const std::wstring prefix = L"write " + std::wstring(kSetupSection) + L"/";
        for (const auto& entry : profile.log)
            if (entry.rfind(prefix, 0) == 0) out.push_back(entry.substr(prefix.size()));
        return out;
    }
    std::vector<std::wstring> captions() const {
        std::vector<std::wstring> out;
        for (const auto& m : dialogs.shown) out.push_back(m.caption);
        return out;
    }

    fake::Profile profile;
    fake::FileSystem files;
    fake::Dialogs dialogs;
    fake::FolderTests folder_tests{files};
    std::wstring control_folder;
    std::wstring start_folder;
    ControlFolderOutcome outcome{};
};

}  // namespace korvel::config::control_folder_fixture
