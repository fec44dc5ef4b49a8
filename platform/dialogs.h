#pragma once
// Modal messages and the folder chooser, owned by the splash window.
#include <optional>
#include <string>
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

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // The 1-based position of the pressed button, or 0 when the box was closed without one.
    virtual int show(const Message& message) = 0;
    // The system's folder chooser: the chosen folder's full path (no trailing "\" but a
    // drive root's), or nullopt when the user cancelled. Starts at `start` when it can be
    // entered, otherwise at the current directory.
    virtual std::optional<std::wstring> choose_folder(const std::wstring& title,
                                                      const std::wstring& start) = 0;
};

}  // namespace korvel::platform
