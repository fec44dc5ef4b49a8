// The control folder as the user meets it: the folder the setup file names, the
// missing-folder message and its four answers, the folder chooser, and what ends up in
// the setup file.
#include <shlobj.h>

#include <algorithm>

#include "e2e_fixture.h"
#include "tests/support/dialog_driver.h"

namespace korvel::e2e {

using namespace drive;  // the dialog driver

namespace {

const std::wstring kHoldMutex = L"mutex,parent_end";  // held while the launcher runs
constexpr wchar_t kSection[] = L"Ostrel Korvel";
const std::wstring kMissingCaption = L"Missing Control File";

std::wstring parent_of(const std::wstring& path) {
    return path.substr(0, path.find_last_of(L'\\'));
}

std::wstring missing_folder_text(const std::wstring& control, const std::wstring& program) {
    return L"The specified Control Folder (" + control +
           L") cannot be found. \n"
           L"\n"
           L"If this is a notebook computer that has been disconnected from\n"
           L"its network, you can work off-line by temporarily using the Control\n"
           L"File in your program folder located at " +
           program +
           L". \n"
           L"\n"
           L"Please select from the following options.";
}

// The first dialog of the process for which `wanted` holds; null on timeout or exit.
template <typename Wanted>
HWND wait_for_dialog_where(const Process& process, Wanted wanted) {
    HWND found = nullptr;
    wait_until(
        [&] {
            const HWND dialog = find_dialog(process.pid());
            if (dialog && wanted(Dialog(dialog))) found = dialog;
            return found != nullptr || !process.running();
        },
        kStartTimeout);
    return found;
}

HWND wait_for_message(const Process& process, const std::wstring& caption) {
    return wait_for_dialog_where(process, [&](const Dialog& d) { return d.caption() == caption; });
}

bool has_child_of_class(HWND window, const wchar_t* name) {
    return FindWindowExW(window, nullptr, name, nullptr) != nullptr;
}

// The shell's folder chooser: the dialog with a folder tree.
HWND wait_for_chooser(const Process& process) {
    return wait_for_dialog_where(
        process, [](const Dialog& d) { return has_child_of_class(d.window(), L"SysTreeView32"); });
}

// Sends BFFM_SETSELECTIONW with `folder`: the chooser reads the path from its own
// process's memory, so the text is put there first.
bool send_selection(const Process& process, HWND chooser, const std::wstring& folder) {
    const SIZE_T size = (folder.size() + 1) * sizeof(wchar_t);
    void* remote =
        VirtualAllocEx(process.handle(), nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!remote) return false;
    const bool sent =
        WriteProcessMemory(process.handle(), remote, folder.c_str(), size, nullptr) &&
        SendMessageTimeoutW(chooser, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(remote),
                            SMTO_ABORTIFHUNG, 5000, nullptr);
    // The chooser has parsed the path by the time the send returns; after a failed send it
    // may still read it, so the memory stays.
    if (sent) VirtualFreeEx(process.handle(), remote, 0, MEM_RELEASE);
    return sent;
}

bool contains(const std::vector<std::wstring>& texts, const std::wstring& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Selects `folder` in the chooser as a user's clicks would, and waits until its status line
// shows `shown`.
bool select_in_chooser(const Process& process, HWND chooser, const std::wstring& folder,
                       const std::wstring& shown) {
    return send_selection(process, chooser, folder) &&
           wait_until([&] { return contains(Dialog(chooser).texts(), shown); }, 5s);
}

// Lists a folder once. (wine: the chooser finds a folder by comparing item ids that hold
// the folder's last-access time, and the first listing after a change moves that time; a
// folder first listed by the chooser itself then cannot be selected from outside.)
void list_once(const std::wstring& folder) {
    WIN32_FIND_DATAW entry;
    const win32::unique_hfind listing(FindFirstFileW((folder + L"\\*").c_str(), &entry));
    while (listing && FindNextFileW(listing.get(), &entry)) {
    }
}

class ControlFolderTest : public E2eTest {
protected:
    void SetUp() override {
        E2eTest::SetUp();
        if (HasFatalFailure()) return;
        add_stand_in();
        // Beside the program folder, so that the fixture clears them with it.
        const std::wstring scratch = parent_of(program_folder());
        unreachable_ = scratch + L"\\Network Drive Gone\\Control";
        shared_ = scratch + L"\\Shared Control Folder";
        empty_ = scratch + L"\\Folder Without Control File";
        create_folders(shared_);
        create_folders(empty_);
        write_file(shared_ + L"\\control.dat", "control");
        list_once(shared_);
        list_once(empty_);
        create_folders(settings_folder());
    }

    void set_key(const std::wstring& key, const std::wstring& value) const {
        ASSERT_TRUE(
            WritePrivateProfileStringW(kSection, key.c_str(), value.c_str(), setup_file().c_str()));
    }
    std::wstring key(const wchar_t* name) const {
        return read_profile(setup_file(), kSection, name);
    }

    // The launcher started the stand-in and closed normally.
    void expect_launch(Process& launcher) const {
        EXPECT_TRUE(wait_for_record("show_window", kStartTimeout))
            << "the stand-in was not started; launcher exit code " << launcher.exit_code();
        EXPECT_TRUE(launcher.wait_for_exit(kExitTimeout)) << "the launcher did not close";
        EXPECT_EQ(launcher.exit_code(), 0u);
    }
    // The launcher ended at once with exit code 0: nothing of the launch happened.
    void expect_stop(Process& launcher) const {
        EXPECT_TRUE(launcher.wait_for_exit(kExitTimeout)) << "the launcher did not end";
        EXPECT_EQ(launcher.exit_code(), 0u);
        EXPECT_FALSE(exists(record_path())) << "the accounting program was started";
        EXPECT_EQ(read_profile(setup_file(), L"Accounting Program", L"Selector"), L"<missing>");
    }

    // Starts the launcher with an unreachable ControlPath and waits for its message.
    HWND start_with_unreachable_folder(Process& launcher) {
        set_key(L"ControlPath", unreachable_);
        launcher = start_launcher(L"", kHoldMutex);
        if (!launcher) return nullptr;
        return wait_for_message(launcher, kMissingCaption);
    }

    std::wstring unreachable_, shared_, empty_;
};

TEST_F(ControlFolderTest, WithoutAnyKeyTheProgramFolderIsRecorded) {
    Process launcher = start_launcher(L"", kHoldMutex);
    ASSERT_TRUE(launcher);
    expect_launch(launcher);
    EXPECT_EQ(key(L"ControlPath"), program_folder());
    EXPECT_EQ(key(L"TempControlPath"), L"");
}

TEST_F(ControlFolderTest, AReachableVersionedKeyWinsOverAnUnreachableControlPath) {
    set_key(L"ControlPath #.##", empty_);  // reachable; no control.dat needed
    set_key(L"ControlPath", unreachable_);
    set_key(L"TempControlPath", L"left from an earlier run");
    Process launcher = start_launcher(L"", kHoldMutex);
    ASSERT_TRUE(launcher);
    expect_launch(launcher);
    EXPECT_EQ(key(L"ControlPath #.##"), empty_);
    EXPECT_EQ(key(L"ControlPath"), unreachable_);
    EXPECT_EQ(key(L"TempControlPath"), L"");
    EXPECT_EQ(record().value("cwd"), program_folder());
}

TEST_F(ControlFolderTest, MissingFolderMessageShowsBothFoldersAndTheFourAnswers) {
    set_key(L"TempControlPath", L"left from an earlier run");
    Process launcher;
    const HWND found = start_with_unreachable_folder(launcher);
    ASSERT_NE(found, nullptr) << "no message; launcher exit code " << launcher.exit_code();
    const Dialog message(found);
    EXPECT_EQ(message.texts(),
              std::vector<std::wstring>{missing_folder_text(unreachable_, program_folder())});
    EXPECT_EQ(message.button_captions(),
              (std::vector<std::wstring>{L"&Work Offline", L"&Retry", L"&Change Folder",
                                         L"&Close Program"}));
    EXPECT_NE(message.icon(), nullptr);
    // TempControlPath is cleared before the folder is tried.
    EXPECT_EQ(key(L"TempControlPath"), L"");
    // Enter chooses "&Work Offline"; without control.dat in the program folder that ends
    // in the no-control-file message.
    message.press_key(VK_RETURN);
    const HWND next = wait_for_message(launcher, L"No Control File");
    EXPECT_NE(next, nullptr) << "Enter did not choose \"&Work Offline\"";
}

TEST_F(ControlFolderTest, WorkOfflineWithAControlFileUsesTheProgramFolder) {
    write_file(program_folder() + L"\\control.dat", "local");
    Process launcher;
    const HWND message = start_with_unreachable_folder(launcher);
    ASSERT_NE(message, nullptr) << "no message; launcher exit code " << launcher.exit_code();
    ASSERT_TRUE(Dialog(message).press(L"&Work Offline"));
    expect_launch(launcher);
    EXPECT_EQ(key(L"TempControlPath"), program_folder());
    EXPECT_EQ(key(L"ControlPath"), unreachable_);
    EXPECT_EQ(record().value("cwd"), program_folder());
}

TEST_F(ControlFolderTest, WorkOfflineWithoutAControlFileStops) {
    Process launcher;
    const HWND message = start_with_unreachable_folder(launcher);
    ASSERT_NE(message, nullptr) << "no message; launcher exit code " << launcher.exit_code();
    ASSERT_TRUE(Dialog(message).press(L"&Work Offline"));

    const HWND found = wait_for_message(launcher, L"No Control File");
    ASSERT_NE(found, nullptr) << "no no-control-file message";
    const Dialog no_file(found);
    EXPECT_EQ(no_file.texts(),
              std::vector<std::wstring>{L"No Control File exists in your program folder,\n"
                                        L"the application cannot be run at this time."});
    EXPECT_EQ(no_file.button_captions(), std::vector<std::wstring>{L"OK"});
    EXPECT_NE(no_file.icon(), nullptr);
    ASSERT_TRUE(no_file.press(L"OK"));
    expect_stop(launcher);
    EXPECT_EQ(key(L"TempControlPath"), L"");
    EXPECT_EQ(key(L"ControlPath"), unreachable_);
}

TEST_F(ControlFolderTest, RetryAndTheCloseBoxTryTheFolderAgain) {
    Process launcher;
    const HWND first = start_with_unreachable_folder(launcher);
    ASSERT_NE(first, nullptr) << "no message; launcher exit code " << launcher.exit_code();
    ASSERT_TRUE(Dialog(first).press(L"&Retry"));
    // Still missing: the message again.
    const HWND second = wait_for_dialog_where(launcher, [&](const Dialog& d) {
        return d.window() != first && d.caption() == kMissingCaption;
    });
    ASSERT_NE(second, nullptr) << "no second message after \"&Retry\"";
    Dialog(second).close();
    const HWND third = wait_for_dialog_where(launcher, [&](const Dialog& d) {
        return d.window() != second && d.caption() == kMissingCaption;
    });
    ASSERT_NE(third, nullptr) << "no message after its close box";

    // The folder is back: "&Retry" goes on with the start-up, writing nothing more.
    create_folders(unreachable_);
    ASSERT_TRUE(Dialog(third).press(L"&Retry"));
    expect_launch(launcher);
    EXPECT_EQ(key(L"ControlPath"), unreachable_);
    EXPECT_EQ(key(L"TempControlPath"), L"");
    EXPECT_EQ(record().value("cwd"), program_folder());
}

TEST_F(ControlFolderTest, ChangeFolderToOneWithAControlFileRecordsItInLongForm) {
    Process launcher;
    const HWND message = start_with_unreachable_folder(launcher);
    ASSERT_NE(message, nullptr) << "no message; launcher exit code " << launcher.exit_code();
    ASSERT_TRUE(Dialog(message).press(L"&Change Folder"));

    const HWND first = wait_for_chooser(launcher);
    ASSERT_NE(first, nullptr) << "no folder chooser";
    EXPECT_TRUE(contains(Dialog(first).texts(), L"Select a New Control Folder")) << "no title";
    // The control folder cannot be entered: the chooser starts at the current directory.
    EXPECT_TRUE(wait_until([&] { return contains(Dialog(first).texts(), program_folder()); }, 5s))
        << "the status line does not show the program folder";
    // Cancel brings the chooser back.
    ASSERT_TRUE(Dialog(first).press(L"Cancel"));
    const HWND found = wait_for_dialog_where(launcher, [&](const Dialog& d) {
        return d.window() != first && has_child_of_class(d.window(), L"SysTreeView32");
    });
    ASSERT_NE(found, nullptr) << "no folder chooser after Cancel";

    // Chosen by its short name: the setup file gets the long one.
    const std::wstring chosen = short_path(shared_);
    ASSERT_NE(chosen, shared_) << "the test folder has no short form to tell apart";
    ASSERT_TRUE(select_in_chooser(launcher, found, chosen, shared_));
    ASSERT_TRUE(Dialog(found).press(L"OK"));

    expect_launch(launcher);
    EXPECT_EQ(key(L"ControlPath"), shared_);
    EXPECT_EQ(key(L"TempControlPath"), L"");
    EXPECT_EQ(record().value("cwd"), program_folder());
}

TEST_F(ControlFolderTest, ChangeFolderToOneWithoutAControlFileThenNoStops) {
    Process launcher;
    const HWND message = start_with_unreachable_folder(launcher);
    ASSERT_NE(message, nullptr) << "no message; launcher exit code " << launcher.exit_code();
    ASSERT_TRUE(Dialog(message).press(L"&Change Folder"));

    const HWND first = wait_for_chooser(launcher);
    ASSERT_NE(first, nullptr) << "no folder chooser";
    ASSERT_TRUE(wait_until([&] { return contains(Dialog(first).texts(), program_folder()); }, 5s))
        << "the chooser does not start at the program folder";
    ASSERT_TRUE(select_in_chooser(launcher, first, empty_, empty_));
    ASSERT_TRUE(Dialog(first).press(L"OK"));

    HWND found = wait_for_message(launcher, L"Control File Not Found");
    ASSERT_NE(found, nullptr) << "no folder-without-control-file message";
    const Dialog not_found(found);
    EXPECT_EQ(not_found.texts(), std::vector<std::wstring>{
                                     L"No Control File exists in the selected folder located at\n" +
                                     empty_ + L".\nDo you want to try again?"});
    EXPECT_EQ(not_found.button_captions(), (std::vector<std::wstring>{L"&Yes", L"&No"}));
    EXPECT_NE(not_found.icon(), nullptr);

    // "&Yes": the chooser again, now starting at the chosen folder, which can be entered.
    ASSERT_TRUE(not_found.press(L"&Yes"));
    const HWND second = wait_for_dialog_where(launcher, [&](const Dialog& d) {
        return d.window() != first && has_child_of_class(d.window(), L"SysTreeView32");
    });
    ASSERT_NE(second, nullptr) << "no folder chooser after \"&Yes\"";
    EXPECT_TRUE(wait_until([&] { return contains(Dialog(second).texts(), empty_); }, 5s))
        << "the chooser does not start at the chosen folder";
    ASSERT_TRUE(select_in_chooser(launcher, second, empty_, empty_));
    ASSERT_TRUE(Dialog(second).press(L"OK"));

    found = wait_for_dialog_where(launcher, [&](const Dialog& d) {
        return d.window() != not_found.window() && d.caption() == L"Control File Not Found";
    });
    ASSERT_NE(found, nullptr) << "no second folder-without-control-file message";
    ASSERT_TRUE(Dialog(found).press(L"&No"));
    expect_stop(launcher);
    EXPECT_EQ(key(L"ControlPath"), unreachable_);
    EXPECT_EQ(key(L"TempControlPath"), L"");
}

TEST_F(ControlFolderTest, CloseProgramStops) {
    set_key(L"TempControlPath", L"left from an earlier run");
    Process launcher;
    const HWND message = start_with_unreachable_folder(launcher);
    ASSERT_NE(message, nullptr) << "no message; launcher exit code " << launcher.exit_code();
    ASSERT_TRUE(Dialog(message).press(L"&Close Program"));
    expect_stop(launcher);
    EXPECT_EQ(key(L"ControlPath"), unreachable_);
    EXPECT_EQ(key(L"TempControlPath"), L"");
}

}  // namespace
}  // namespace korvel::e2e
