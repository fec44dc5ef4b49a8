#include "platform/win32/window/dialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/win32/unique_any.h"
#include "test_support.h"
#include "tests/support/dialog_driver.h"

namespace korvel::win32 {
namespace {

using drive::Dialog;
using platform::Message;
using platform::MessageIcon;
using namespace std::chrono_literals;

// What a test saw of a dialog while it was up.
struct DialogView {
    std::wstring title;
    std::vector<std::wstring> labels;
    std::vector<std::wstring> buttons;
    HICON icon = nullptr;
    HWND owner = nullptr;
};

DialogView view_of(const Dialog& dialog) {
    return {dialog.caption(), dialog.texts(), dialog.button_captions(), dialog.icon(),
            dialog.owner()};
}

// Runs `drive` on a thread with the dialog of this process that `show` brings up, and
// returns what `show` returned.
template <typename Result>
Result drive_dialog(const std::function<Result()>& show,
                    const std::function<void(const Dialog&)>& drive) {
    std::thread driver([&] {
        if (HWND found = drive::wait_for_dialog(GetCurrentProcessId(), GetCurrentProcess(), 30s))
            drive(Dialog(found));
    });
    Result result = show();
    driver.join();
    return result;
}

// Whether the label that reads `text` is wide enough for each of its lines, so that the
// only line breaks are the text's own.
bool lines_fit(const Dialog& dialog, const std::wstring& text) {
    const HWND label = dialog.text_window(text);
    if (!label) return false;
    const auto font = reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0));
    RECT client{};
    GetClientRect(label, &client);
    const unique_hdc dc(CreateCompatibleDC(nullptr));
    const selected_object selected(dc.get(), font ? font : GetStockObject(SYSTEM_FONT));
    for (std::size_t start = 0; start <= text.size();) {
        const auto end = std::min(text.find(L'\n', start), text.size());
        SIZE size{};
        GetTextExtentPoint32W(dc.get(), text.data() + start, static_cast<int>(end - start), &size);
        if (size.cx > client.right) return false;
        start = end + 1;
    }
    return true;
}

// Waits (bounded) until some label of the dialog reads `text`.
bool wait_for_label(const Dialog& dialog, const std::wstring& text) {
    return drive::wait_until(
        [&] {
            const auto labels = dialog.texts();
            return std::find(labels.begin(), labels.end(), text) != labels.end();
        },
        30s);
}

Message missing_folder_message() {
    Message m;
    m.text = L"The specified Control Folder (X:\\gone) cannot be found. ||Please select.";
    m.caption = L"Missing Control File";
    m.icon = MessageIcon::question;
    m.buttons = {L"&Work Offline", L"&Retry", L"&Change Folder", L"&Close Program"};
    m.default_button = 1;
    return m;
}

int show(Win32Dialogs& dialogs, const Message& message,
         const std::function<void(const Dialog&)>& drive) {
    return drive_dialog<int>([&] { return dialogs.show(message); }, drive);
}

bool has_label(const DialogView& view, const std::wstring& text) {
    return std::find(view.labels.begin(), view.labels.end(), text) != view.labels.end();
}

class DialogsTest : public ::testing::Test {
protected:
    Win32Dialogs dialogs{[] { return HWND{}; }};
};

TEST_F(DialogsTest, ShowsTheMessageAsGivenAndEnterPressesTheDefault) {
    Message m = missing_folder_message();
    m.text = L"First line ends with a blank |Second line||Fourth line.";
    m.default_button = 3;
    DialogView seen;
    const int pressed = show(dialogs, m, [&](const Dialog& dialog) {
        seen = view_of(dialog);
        dialog.press_key(VK_RETURN);
    });
    EXPECT_EQ(pressed, 3);
    EXPECT_EQ(seen.title, L"Missing Control File");
    EXPECT_TRUE(has_label(seen, L"First line ends with a blank \nSecond line\n\nFourth line."));
    EXPECT_EQ(seen.buttons, m.buttons);  // "&" kept: it marks the access key
    EXPECT_EQ(seen.icon, LoadIconW(nullptr, IDI_QUESTION));
}

TEST_F(DialogsTest, OnlyTheTextsOwnBreaksStartLines) {
    Message m = missing_folder_message();
    m.text =
        L"The specified Control Folder (C:\\Some\\Control Folder) cannot be found. ||"
        L"If this is a notebook computer that has been disconnected from|"
        L"its network, you can work off-line by temporarily using the Control|"
        L"File in your program folder located at C:\\PROGRA~1\\Korvel. ||"
        L"Please select from the following options.";
    std::wstring content = m.text;
    std::replace(content.begin(), content.end(), L'|', L'\n');
    bool fit = false;
    show(dialogs, m, [&](const Dialog& dialog) {
        fit = lines_fit(dialog, content);
        dialog.press_key(VK_RETURN);
    });
    EXPECT_TRUE(fit);
}

TEST_F(DialogsTest, TheResultIsThePositionOfTheClickedButton) {
    for (int position = 1; position <= 4; ++position) {
        const Message m = missing_folder_message();
        const int pressed = show(dialogs, m, [&](const Dialog& dialog) {
            EXPECT_TRUE(dialog.press(m.buttons[position - 1]));
        });
        EXPECT_EQ(pressed, position);
    }
}

TEST_F(DialogsTest, TheCloseBoxGivesNoButtonWhenTheMessageAllowsIt) {
    // Esc comes first: Windows ends the box on it, wine's task dialog passes it over; the
    // close box after it ends the box under both.
    const int pressed = show(dialogs, missing_folder_message(), [](const Dialog& dialog) {
        dialog.press_key(VK_ESCAPE);
        dialog.close();
    });
    EXPECT_EQ(pressed, 0);
}

TEST_F(DialogsTest, AMessageThatCannotBeCancelledEndsOnlyThroughItsButton) {
    Message m;
    m.text = L"Korvel has not been installed on this machine and cannot run at this time.";
    m.cancellable = false;
    DialogView seen;
    // Esc and the close box are posted first; had either ended the box, the click after
    // them would never count.
    const int pressed = show(dialogs, m, [&](const Dialog& dialog) {
        seen = view_of(dialog);
        dialog.press_key(VK_ESCAPE);
        dialog.close();
        EXPECT_TRUE(dialog.press(L"OK"));
    });
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(seen.title, L"");  // an empty caption, not the program's name
    EXPECT_EQ(seen.buttons, std::vector<std::wstring>{L"OK"});
    EXPECT_EQ(seen.icon, nullptr);
    EXPECT_TRUE(has_label(seen, m.text));
}

TEST_F(DialogsTest, ExclamationIconAndOwner) {
    HWND owner = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPED, 0, 0, 100, 100, nullptr,
                                 nullptr, nullptr, nullptr);
    ASSERT_TRUE(owner);
    Win32Dialogs owned([owner] { return owner; });
    Message m;
    m.text = L"No Control File exists in your program folder,|the application cannot be run.";
    m.caption = L"No Control File";
    m.icon = MessageIcon::exclamation;
    DialogView seen;
    const int pressed = show(owned, m, [&](const Dialog& dialog) {
        seen = view_of(dialog);
        dialog.press_key(VK_RETURN);
    });
    DestroyWindow(owner);
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(seen.owner, owner);
    EXPECT_EQ(seen.icon, LoadIconW(nullptr, IDI_EXCLAMATION));
}

// wine's chooser finds the start folder level by level, comparing each level's entry in its
// tree byte for byte with the one it parsed from the path, dates included; for a folder
// read since its last change the two dates can differ (one of them follows the last
// access) and the start is not found. Dates ahead of now, the access one second after the
// write, stay put and agree. Windows needs none of this.
void settle_dates(const std::wstring& folder) {
    HANDLE handle = CreateFileW(folder.c_str(), FILE_WRITE_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << folder;
    constexpr ULONGLONG second = 10'000'000;  // in 100 ns
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    ULONGLONG when = ((ULONGLONG{now.dwHighDateTime} << 32) | now.dwLowDateTime) + 3600 * second;
    when -= when % (2 * second);  // file dates in item lists count in steps of two seconds
    const auto as_filetime = [](ULONGLONG t) {
        return FILETIME{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
    };
    const FILETIME written = as_filetime(when);
    const FILETIME accessed = as_filetime(when + second);
    EXPECT_TRUE(SetFileTime(handle, nullptr, &accessed, &written));
    CloseHandle(handle);
}

class FolderChooserTest : public ::testing::Test {
protected:
    // Folders on a path of their own below the drive (see settle_dates).
    void make_folders(std::initializer_list<std::wstring> folders) {
        for (const auto& folder : folders) ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        for (const auto& folder : folders) settle_dates(folder);
        settle_dates(dir.path());
    }

    std::optional<std::wstring> choose(const std::wstring& start,
                                       const std::function<void(const Dialog&)>& drive) {
        return drive_dialog<std::optional<std::wstring>>(
            [&] {
                const auto choice = dialogs.choose_folder(L"Select a New Control Folder", start);
                EXPECT_TRUE(choice.shown);
                return choice.folder;
            },
            drive);
    }
    // Waits until the chooser shows `expected` selected, then presses OK.
    std::function<void(const Dialog&)> accept_when_selected(const std::wstring& expected) {
        return [this, expected](const Dialog& dialog) {
            seen = view_of(dialog);
            selected = wait_for_label(dialog, expected);
            dialog.press(L"OK");
        };
    }

    test::TempFolder dir{L"C:"};
    Win32Dialogs dialogs{[] { return HWND{}; }};
    DialogView seen;
    bool selected = false;
};

TEST_F(FolderChooserTest, StartsAtTheGivenFolderAndGivesItsPath) {
    const auto control = dir / L"Control Folder";
    const auto current = dir / L"program folder";
    make_folders({control, current});
    ASSERT_TRUE(SetCurrentDirectoryW(current.c_str()));

    // The status line shows the selection; trailing blanks of the start do not count.
    const auto chosen = choose(control + L"   ", accept_when_selected(control));
    EXPECT_TRUE(selected);
    EXPECT_TRUE(has_label(seen, L"Select a New Control Folder"));
    EXPECT_EQ(chosen, control);
    EXPECT_EQ(test::current_directory(), current);
}

TEST_F(FolderChooserTest, NoStartIsTheCurrentDirectory) {
    const auto current = dir / L"program folder";
    make_folders({current});
    ASSERT_TRUE(SetCurrentDirectoryW(current.c_str()));
    const auto chosen = choose(L"", accept_when_selected(current));
    EXPECT_TRUE(selected);
    EXPECT_EQ(chosen, current);
    EXPECT_EQ(test::current_directory(), current);
}

TEST_F(FolderChooserTest, ADriveRootKeepsItsSeparatorAndCancelGivesNothing) {
    ASSERT_TRUE(SetCurrentDirectoryW(dir.path().c_str()));
    EXPECT_EQ(choose(L"C:\\", accept_when_selected(L"C:\\")), L"C:\\");
    EXPECT_TRUE(selected);
    EXPECT_EQ(choose(dir.path(), [](const Dialog& dialog) { dialog.press(L"Cancel"); }),
              std::nullopt);
    EXPECT_EQ(test::current_directory(), dir.path());
}

}  // namespace
}  // namespace korvel::win32
