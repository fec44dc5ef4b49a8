#pragma once
// Modal messages and the folder chooser, owned by the splash window.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvel::platform {

enum class MessageIcon { none, question, exclamation };

struct Message {
    std::wstring text;     // "|" starts a new line
    std::wstring caption;  // empty is an empty title
    MessageIcon icon = MessageIcon::none;
    std::vector<std::wstring> buttons;  // captions with "&" access keys; empty = one "OK"
    int default_button = 1;             // 1-based
    bool cancellable = true;            // false: Esc and the close box do nothing
};

// Dialogs::show's answer when the box could not be shown at all.
constexpr int not_shown = -1;

// How the folder chooser ended.
struct FolderChoice {
    FolderChoice(std::optional<std::wstring> chosen = std::nullopt) : folder(std::move(chosen)) {}
    FolderChoice(std::wstring chosen) : folder(std::move(chosen)) {}
    static FolderChoice could_not_show() {
        FolderChoice choice;
        choice.shown = false;
        return choice;
    }

    std::optional<std::wstring> folder;  // nullopt: cancelled, or not shown
    bool shown = true;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // The 1-based position of the pressed button, 0 when the box was closed without one, or
    // not_shown when it could not be shown.
    virtual int show(const Message& message) = 0;
    // The system's folder chooser: the chosen folder's full path (no trailing "\" but a
    // drive root's), nothing when the user cancelled, or that it could not be shown. Starts
    // at `start`, which the caller has found can be entered (the chooser does not try it
    // first); an empty `start` is the current directory.
    virtual FolderChoice choose_folder(const std::wstring& title, const std::wstring& start) = 0;
};

}  // namespace korvel::platform
