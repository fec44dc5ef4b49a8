#include "app/controller.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "app/closing.h"
#include "app/run_log.h"
#include "config/control_folder.h"
#include "config/font_override.h"
#include "config/settings_files.h"
#include "handover/handover_wait.h"
#include "handover/launch.h"
#include "handover/manifest.h"
#include "platform/file_paths.h"
#include "platform/text.h"
#include "ui/controls.h"
#include "update/update_installer.h"

namespace korvel {

namespace {
constexpr std::size_t kCopyrightWidth = 150;
// How often a launcher tries the installer's lock while another one holds it.
constexpr std::chrono::milliseconds kLockRetry{50};
// The run's exit code when an update left the program files unfit to start.
constexpr int kUnfinishedUpdateExit = 4;
}  // namespace

WindowController::WindowController(Platform& platform, ProgramState& program, RunState& run)
    : WindowManager(platform.window), platform_(platform), program_(program), run_(run) {}

int WindowController::Setup() {
    const int result = WindowManager::Setup();
    set_first_control(ui::CLOSE);
    program_.control_file_version = config::kControlFileVersion;
    window().open();
    // The site's font, once the window is there and before its events run.
    config::read_font_keys(platform_.profile, config::kFontFile, program_.font);
    config::apply_font_override(window(), program_.font);
    return result;
}

int WindowController::HandleEvent(int event) {
    const int result = WindowManager::HandleEvent(event);
    if (event == platform::event::placement && window().is_open())
        window().move_onto_visible_desktop();
    return result;
}

int WindowController::HandleWindowEvent(int event) {
    if (event == platform::event::open) before_standard_open();
    const int result = WindowManager::HandleWindowEvent(event);
    if (event == platform::event::open) after_standard_open();
    return result;
}

std::wstring copyright_line(int year) {
    wchar_t digits[8] = L"0000";
    for (int k = 3, y = year; k >= 0; --k, y /= 10) digits[k] = static_cast<wchar_t>(L'0' + y % 10);
    return L"Copyright \u00A9 " + std::wstring(digits) + L" Ostrel";
}

void WindowController::before_standard_open() {
    run_.copyright_line =
        cut_to_width(copyright_line(platform_.system.local_year()), kCopyrightWidth);
    window().redisplay(0);
    program_.settings_folder = config::find_settings_folder(platform_.system, platform_.files);
    platform_.log.open_in(program_.settings_folder);
    platform_.log.write(L"Settings folder " + program_.settings_folder);
    for (const auto& line : run_log::migration_lines(config::migrate_ini_files(
             platform_.files, program_.windows_folder, program_.settings_folder)))
        platform_.log.write(line);
    const auto outcome = config::resolve_control_folder(
        {platform_.profile, platform_.files, platform_.dialogs, platform_.folder_tests,
         platform_.log},
        setup_file(), program_.control_file_version, program_.control_folder, run_.start_folder);
    if (outcome == config::ControlFolderOutcome::stop) {
        platform_.log.write(L"Stopped by the user at the control folder");
        end_run(0);
    }
    // A failure, not the user's choice; never go on in another folder.
    if (outcome == config::ControlFolderOutcome::program_folder_lost) end_run(1);
}

void WindowController::install_updates() {
    update::InstallReport report;  // the user hears nothing of it; the support log does
    auto installed = update::InstallResult::nothing_to_install;
    std::unique_ptr<update::BatchEnd> end;
    // Off the window's thread: a large update must not freeze the splash. A close meanwhile
    // lets a batch that has begun end (installed or undone), then ends the run.
    const bool closed = platform_.background.run([&](const std::atomic<bool>& closing) {
        const update::LockWait wait{[&closing] { return closing.load(); },
                                    [] { std::this_thread::sleep_for(kLockRetry); },
                                    [this] { return platform_.system.steady_ms(); }};
        installed = update::install_updates(platform_.files, run_.staged_files, report, wait, &end);
    });
    // With every new file in place, the old ones are deleted while the launch goes on.
    if (end)
        platform_.background.run_behind(
            [end = std::shared_ptr<update::BatchEnd>(std::move(end))] { end->run(); });
    platform_.log.write(run_log::install_lines(installed, report, describe_error()));
    if (closed) {
        platform_.log.write(L"Stopped by the user during the update");
        end_run(0);
    }
    if (installed == update::InstallResult::unfinished) {
        // Old and new program files may stand side by side: the program must not start.
        (void)platform_.dialogs.show(update::unfinished_update_message(
            platform::program_folder_text(platform_.files), report.failed_file,
            platform_.processes.describe_error(report.error)));
        end_run(kUnfinishedUpdateExit);
    }
}

void WindowController::after_standard_open() {
    install_updates();
    platform_.log.write(run_log::manifest_line(
        handover::provide_manifest(platform_.files, platform_.profile, setup_file())));
    handover::LaunchContext launch{platform_.files,     platform_.profile,
                                   platform_.processes, platform_.dialogs,
                                   setup_file(),        platform_.system.command_line()};
    const handover::LaunchResult outcome =
        handover::launch_accounting_program(launch, run_.command_line);
    const std::wstring program = platform::program_folder_text(platform_.files) + L"\\mercat.exe";
    if (!outcome.program_found) platform_.log.write(L"Not found: " + program);
    if (outcome.program_found) {
        platform_.log.write(run_log::start_line(program, outcome.start, describe_error()));
        hand_over(outcome.start);
    }
    run_closing_steps(window());
}

void WindowController::hand_over(const platform::StartResult& start) {
    if (!start.started) {
        // Waiting for a program that never started would keep the splash up for good.
        // A declined elevation was the user's choice: close without a word.
        if (!start.elevation_declined)
            (void)platform_.dialogs.show(
                handover::start_failed_message(platform::program_folder_text(platform_.files),
                                               platform_.processes.describe_error(start.error)));
        return;
    }
    std::optional<handover::ProgramWatch> watch;
    if (start.process)
        watch.emplace(*start.process, platform_.system);
    else
        platform_.log.write(run_log::unwatched_line(start));
    handover::WaitContext context{window(),
                                  platform_.mutexes,
                                  platform_.profile,
                                  platform_.dialogs,
                                  setup_file(),
                                  run_.tick_counter,
                                  run_.progress_value,
                                  run_.setup_mode,
                                  watch ? &*watch : nullptr};
    const handover::HandoverEnd end = handover::wait_for_handover(context, platform_.files);
    if (watch) {
        watch->look_now();
        if (watch->has_ended())
            platform_.log.write(
                run_log::program_end_line(watch->exit_code(), watch->ended_after_ms()));
    }
    platform_.log.write(run_log::wait_end_line(end, platform_.log.elapsed_ms(), run_.tick_counter));
}

std::function<std::wstring(std::uint32_t)> WindowController::describe_error() const {
    return [this](std::uint32_t error) { return platform_.processes.describe_error(error); };
}

void WindowController::end_run(int exit_code) {
    // An update's end that still runs behind the launch ends first.
    platform_.background.finish();
    platform_.log.write(run_log::end_line(exit_code));  // the process ends here
    platform_.system.exit_process(exit_code);
}

std::wstring WindowController::setup_file() const {
    return config::setup_file(program_.settings_folder);
}

}  // namespace korvel
