#include "app/controller.h"
#include "app/launcher.h"
#include "app/logged_dialogs.h"
#include "app/run_log.h"
#include "handover/command_line.h"
#include "ui/controls.h"

namespace korvel {

void start_program(Platform& platform, ProgramState& program) {
    platform.log.write(run_log::build_line());
    platform.log.write(L"Command line: " +
                       handover::masked_command_line(platform.system.command_line()));
    platform.log.write(L"Program folder " +
                       platform.files.long_path(platform.files.current_directory()));
    program.windows_folder = platform.system.windows_directory();
    program.font = FontOverride{};
}

namespace {

// The window shows two fields of the run's state. The window outlives the run, so the
// binding ends with the run rather than leave the window pointing at fields that are gone.
class RunBindings {
public:
    RunBindings(platform::Window& window, RunState& run) : window_(window) {
        window_.bind_text(ui::COPYRIGHTLINE_2, &run.copyright_line);
        window_.bind_number(ui::PERCENTCOMPLETE, &run.progress_value);
    }
    ~RunBindings() {
        window_.bind_text(ui::COPYRIGHTLINE_2, nullptr);
        window_.bind_number(ui::PERCENTCOMPLETE, nullptr);
    }
    RunBindings(const RunBindings&) = delete;
    RunBindings& operator=(const RunBindings&) = delete;

private:
    platform::Window& window_;
};

}  // namespace

void Main(Platform& platform, ProgramState& program) {
    RunState run;
    const RunBindings bindings(platform.window, run);
    // Every message and answer of the run goes to the support log.
    LoggedDialogs dialogs(platform.dialogs, platform.log);
    Platform logged{platform.profile, platform.files, platform.system, platform.processes,
                    platform.mutexes, dialogs,        platform.window, platform.folder_tests,
                    platform.log,     platform.background};
    WindowController controller(logged, program, run);
    (void)controller.RunWindow();  // its result is not used
    platform.background.finish();  // an update's end that still runs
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
