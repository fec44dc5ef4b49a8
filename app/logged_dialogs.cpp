/*
 * Wraps another dialogs object: a call is logged, passed on with its arguments unchanged, and its
 * result logged and returned as it came.
 */
#include "app/logged_dialogs.h"

namespace korvel {

std::wstring answer_text(const platform::Message& message, int answer) {
    if (answer == platform::not_shown) return L"the message could not be shown";
    // With no buttons listed, answer 1 has no caption to look up, so it is named OK here.
    if (message.buttons.empty() && answer == 1) return L"OK";
    // Answers count from 1: with two buttons, 1 and 2 pass, while 0 and 3 return here and never
    // reach the index below.
    if (answer < 1 || static_cast<std::size_t>(answer) > message.buttons.size())
        return L"closed without a button (" + std::to_wstring(answer) + L")";
    std::wstring caption;
    for (const wchar_t c : message.buttons[static_cast<std::size_t>(answer) - 1])
        if (c != L'&') caption += c;
    return caption;
}

int LoggedDialogs::show(const platform::Message& message) {
    // Written before the call, so the log already holds the question while the user has yet to
    // answer.
    log_.write(L"Message \"" + message.caption + L"\": " + message.text);
    const int answer = dialogs_.show(message);
    log_.write(L"Answer: " + answer_text(message, answer));
    return answer;
}

platform::FolderChoice LoggedDialogs::choose_folder(const std::wstring& title,
                                                    const std::wstring& start) {
    log_.write(L"Folder chooser \"" + title + L"\", starting at " +
               (start.empty() ? std::wstring(L"the current directory") : start));
    auto chosen = dialogs_.choose_folder(title, start);
    if (!chosen.shown)
        log_.write(L"Folder chooser could not be shown");
    else
        log_.write(chosen.folder ? L"Folder chosen: " + *chosen.folder
                                 : std::wstring(L"Folder chooser cancelled"));
    return chosen;
}

}  // namespace korvel
