#pragma once
// Messages as task dialogs and the shell's classic folder chooser, both owned by the
// splash window.
#include <windows.h>

#include <functional>

#include "platform/dialogs.h"

namespace korvel::win32 {

class Win32Dialogs final : public platform::Dialogs {
public:
    // Asked at every call, as the owner comes and goes; may give null.
    using OwnerSource = std::function<HWND()>;
    explicit Win32Dialogs(OwnerSource owner) : owner_(std::move(owner)) {}

    int show(const platform::Message& message) override;
    // Initialises COM on the calling thread for the chooser's time when the caller has not.
    platform::FolderChoice choose_folder(const std::wstring& title,
                                         const std::wstring& start) override;

private:
    HWND owner() const { return owner_ ? owner_() : nullptr; }
    OwnerSource owner_;
};

}  // namespace korvel::win32
