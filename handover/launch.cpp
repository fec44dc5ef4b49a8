#include "handover/launch.h"

#include "config/keys.h"
#include "handover/command_line.h"
#include "platform/file_paths.h"

namespace korvel::handover {

using platform::program_folder_text;

std::wstring missing_program_text(const std::wstring& program_folder) {
    return L"Korvel cannot run at this time because Mercat.exe does not exist in|the folder: " +
           program_folder + L".|" +
           L"|Try checking the properties of the icon used to run Korvel. Make|"
           L"certain the 'Start In' property points to the actual physical location|"
           L"of the Korvel program files. If the 'Start In' property is correct and|"
           L"this message still appears, the program must be reinstalled from the|"
           L"distribution media.";
}

platform::Message missing_program_message(const std::wstring& program_folder) {
    platform::Message message;
    message.text = missing_program_text(program_folder);
    message.caption = L"Error Encountered";
    message.icon = platform::MessageIcon::exclamation;
    return message;
}

platform::Message start_failed_message(const std::wstring& program_folder,
                                       const std::wstring& error_text) {
    platform::Message message;
    message.text = L"Korvel could not start Mercat.exe in the folder: " + program_folder +
                   L".||" + error_text;
    message.caption = L"Error Encountered";
    message.icon = platform::MessageIcon::exclamation;
    return message;
}

// When the program is missing, command_line keeps whatever the caller put in it, so it is
// meaningful only if program_found is true.
LaunchResult launch_accounting_program(LaunchContext& context, std::wstring& command_line) {
    LaunchResult result;
    const std::wstring folder = program_folder_text(context.files);
    if (!context.files.exists(folder + L"\\mercat.exe")) {
        (void)context.dialogs.show(missing_program_message(folder));
        return result;
    }
    // From here on program_found stays true even if the start fails; that outcome is in
    // result.start alone.
    result.program_found = true;

    // The accounting program's signals overwrite these two values.
    config::write_key(context.profile, context.setup_file, config::keys::kSelector,
                      config::keys::kSelector.fallback);
    config::write_key(context.profile, context.setup_file, config::keys::kCloseDown,
                      config::keys::kCloseDown.fallback);

    // The start must come after both key writes: a reset made once the program runs could wipe out
    // a signal it had already written, and the wait would miss it.
    command_line = build_command_line(find_switches(context.launcher_command_line));
    const auto [exe, args] = split_executable(command_line);
    result.start = context.processes.start(exe, args);
    return result;
}

}  // namespace korvel::handover
