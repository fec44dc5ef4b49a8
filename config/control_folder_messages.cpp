/*
 * Builds the wording, icon, buttons and default answer for each message of the control folder
 * step. Every function fills a fresh Message and returns it, so no state is shared and the calls
 * need no order; showing the message and acting on the answer are left to the caller.
 */
#include "config/control_folder_messages.h"

#include "platform/text.h"

namespace korvel::config {

platform::Message missing_folder_message(const std::wstring& control_folder,
                                         const std::wstring& program_folder) {
    platform::Message m;
    // Trailing blanks are trimmed so the closing bracket directly follows the path: "C:\Data  "
    // gives "(C:\Data)".
    m.text = L"The specified Control Folder (" + trim_trailing(control_folder) +
             L") cannot be found. ||"
             L"If this is a notebook computer that has been disconnected from|"
             L"its network, you can work off-line by temporarily using the Control|"
             L"File in your program folder located at " +
             trim_trailing(program_folder) +
             L". ||"
             L"Please select from the following options.";
    m.caption = L"Missing Control File";
    m.icon = platform::MessageIcon::question;
    // The order must match MissingFolderAnswer, which counts from 1: with Retry moved to the front
    // and the enum unchanged, choosing it would read as work_offline.
    m.buttons = {L"&Work Offline", L"&Retry", L"&Change Folder", L"&Close Program"};
    m.default_button = work_offline;
    return m;
}

platform::Message no_control_file_message() {
    platform::Message m;
    m.text =
        L"No Control File exists in your program folder,|"
        L"the application cannot be run at this time.";
    m.caption = L"No Control File";
    m.icon = platform::MessageIcon::exclamation;
    return m;  // one "OK"
}

platform::Message folder_without_control_file_message(const std::wstring& control_folder) {
    platform::Message m;
    m.text = L"No Control File exists in the selected folder located at|" +
             trim_trailing(control_folder) +
             L".|"
             L"Do you want to try again?";
    m.caption = L"Control File Not Found";
    m.icon = platform::MessageIcon::question;
    m.buttons = {L"&Yes", L"&No"};
    // This is 2, the second label, No; swapping the labels alone would make Yes the default.
    m.default_button = try_again_no;
    return m;
}

// Names the folder again because the question that would have named it may not have appeared. No
// buttons are set, so there is no answer to match to an enum.
platform::Message could_not_ask_message(const std::wstring& control_folder) {
    platform::Message m;
    m.text = L"The specified Control Folder (" + trim_trailing(control_folder) +
             L") cannot be found,|"
             L"and the options could not be shown.|"
             L"The application cannot be run at this time.";
    m.caption = L"Missing Control File";
    m.icon = platform::MessageIcon::exclamation;
    return m;  // one "OK"
}

platform::Message program_folder_lost_message(const std::wstring& program_folder) {
    platform::Message m;
    m.text = L"The program folder located at|" + trim_trailing(program_folder) +
             L"|cannot be made the current folder again,|"
             L"the application cannot be run at this time.";
    m.caption = L"Program Folder Not Found";
    m.icon = platform::MessageIcon::exclamation;
    return m;  // one "OK"
}

}  // namespace korvel::config
