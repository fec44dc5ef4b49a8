#include "app/controller.h"
#include "app/launcher.h"
#include "ui/controls.h"

namespace korvel {

void start_program(Platform& platform, ProgramState& program) {
    program.windows_folder = platform.system.windows_directory();
    program.font = FontOverride{};
}

void Main(Platform& platform, ProgramState& program) {
    RunState run;
    platform.window.bind_text(ui::COPYRIGHTLINE_2, &run.copyright_line);
    platform.window.bind_number(ui::PERCENTCOMPLETE, &run.progress_value);
    WindowController controller(platform, program, run);
    (void)controller.RunWindow();  // its result is not used
}

int report_window_failure(Platform& platform) {
    const std::uint32_t error = platform.window.open_error();
    if (error == 0) return 0;
    platform::Message message;
    message.text = L"Korvel cannot run at this time because its window could not be opened.||" +
                   platform.processes.describe_error(error);
    message.caption = L"Error Encountered";
    message.icon = platform::MessageIcon::exclamation;
    (void)platform.dialogs.show(message);
    return kExitNoWindow;
}

}  // namespace korvel
