#pragma once
// The messages of the control folder step. C is the control folder path and P the
// program folder, both without trailing blanks; "|" starts a new line.
#include <string>

#include "platform/dialogs.h"

namespace korvel::config {

// Answers to the missing-folder message, by position.
enum MissingFolderAnswer : int {
    work_offline = 1,
    retry = 2,
    change_folder = 3,
    close_program = 4
};
// Answers to the folder-without-control-file message, by position.
enum TryAgainAnswer : int { try_again_yes = 1, try_again_no = 2 };

platform::Message missing_folder_message(const std::wstring& control_folder,
                                         const std::wstring& program_folder);
platform::Message no_control_file_message();
platform::Message folder_without_control_file_message(const std::wstring& control_folder);
// When a question of this step could not be shown: the run ends instead of asking again.
platform::Message could_not_ask_message(const std::wstring& control_folder);
// When the program folder could not be made the current directory again.
platform::Message program_folder_lost_message(const std::wstring& program_folder);

}  // namespace korvel::config
