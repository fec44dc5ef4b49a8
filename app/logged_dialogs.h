#pragma once
// The launcher's dialogs with every message, answer and chosen folder written to the
// support log: what the user saw and said is what a helper most needs to know.
#include "platform/dialogs.h"
#include "platform/log.h"

namespace korvel {

class LoggedDialogs final : public platform::Dialogs {
public:
    LoggedDialogs(platform::Dialogs& dialogs, platform::Log& log) : dialogs_(dialogs), log_(log) {}

    int show(const platform::Message& message) override;
    platform::FolderChoice choose_folder(const std::wstring& title,
                                         const std::wstring& start) override;

private:
    platform::Dialogs& dialogs_;
    platform::Log& log_;
};

// The caption of the pressed button without its "&", as the log names an answer.
std::wstring answer_text(const platform::Message& message, int answer);

}  // namespace korvel
