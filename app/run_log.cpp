/*
 * Turns the outcomes of a launcher run's steps into finished wording for the support log. The
 * controller and the entry point call these functions as a step ends and write the returned text
 * themselves, so the code here keeps no state and needs no order of calls. A step that may have
 * several things to tell returns a vector of lines, the others a single string. Error codes go
 * through error_text, which gets the system's wording from a function the caller supplies.
 */
#include "app/run_log.h"

#ifndef KORVEL_VERSION
// Stands in when the build defines no version, so the first line reads "Korvel unknown, ...". A
// value given by the build must be a narrow string literal, since widen takes a const char*.
#define KORVEL_VERSION "unknown"
#endif

namespace korvel::run_log {

namespace {

// Casts one char at a time with no code page conversion, so the text must be plain ASCII and end
// in a null.
std::wstring widen(const char* ascii) {
    std::wstring out;
    for (; *ascii; ++ascii) out += static_cast<wchar_t>(*ascii);
    return out;
}

// Zero means the step failed without a system code, and describe is not called for it. Otherwise
// the number stays beside the text: error 5 gives "system error 5: " and then the description. An
// empty describe would throw here.
std::wstring error_text(std::uint32_t error, const DescribeError& describe) {
    if (error == 0) return L"no system error";
    return L"system error " + std::to_wstring(error) + L": " + describe(error);
}

}  // namespace

std::wstring build_line() {
    // The pointer size gives the width of the launcher itself, not of the system: 4 bytes make 32,
    // 8 make 64.
    return L"Korvel " + widen(KORVEL_VERSION) + L", " + std::to_wstring(sizeof(void*) * 8) +
           L"-bit build, started";
}

// Keeps the order of the copies, one line each, failures included.
std::vector<std::wstring> migration_lines(const std::vector<config::MigratedFile>& copies) {
    std::vector<std::wstring> lines;
    for (const auto& copy : copies)
        lines.push_back((copy.copied ? L"Copied " : L"Could not copy ") + copy.from + L" to " +
                        copy.to);
    // With nothing to copy, a line is still written, so the log shows that the step ran.
    if (lines.empty()) lines.push_back(L"No INI file to copy from the Windows folder");
    return lines;
}

// What came before this batch is told first (the wait, the recovery, the files left staged), then
// the result itself. The report's failed_step is set after "could not ", so it has to read as a
// verb phrase.
std::vector<std::wstring> install_lines(update::InstallResult result,
                                        const update::InstallReport& report,
                                        const DescribeError& describe) {
    using update::InstallResult;
    using update::install::Recovered;
    std::vector<std::wstring> lines;
    if (report.waited_for_another)
        lines.push_back(L"Update: another launcher was installing; waited for it to end");
    // Any other value of recovered adds no line.
    if (report.recovered == Recovered::completed)
        lines.push_back(L"Update: completed the batch an earlier run had put in place");
    else if (report.recovered == Recovered::undone)
        lines.push_back(L"Update: undid the batch an earlier run had not finished");
    for (const auto& name : report.left_staged)
        lines.push_back(L"Update: klUtemp\\" + name + L" left staged (the launcher's own)");
    switch (result) {
        case InstallResult::nothing_to_install:
            lines.push_back(L"Update: nothing staged to install");
            break;
        case InstallResult::stopped:
            lines.push_back(L"Update: the window was closed while waiting; nothing was done");
            break;
        // Two causes share this result. When the lock was held past the bound there is no failed
        // step to name, so only the wait is told; its division by 1000 suits a bound in
        // milliseconds and drops any part of a second.
        case InstallResult::skipped:
            if (report.waited_past_the_bound)
                lines.push_back(
                    L"Update: another launcher held the installer's lock for longer than " +
                    std::to_wstring(update::kLockWaitBound.count() / 1000) +
                    L" s, with no batch half-way; the update is left for a later start");
            else
                lines.push_back(L"Update: skipped, as the system did not answer; could not " +
                                report.failed_step + L": " + report.failed_file + L" (" +
                                error_text(report.error, describe) +
                                L"); no batch is half-way, so the update is left for a later start");
            break;
        // After this line is logged, the controller shows a message and ends the run with exit
        // code 4.
        case InstallResult::unfinished:
            lines.push_back(L"Update: a batch could be neither finished nor undone, so the "
                            L"accounting program is not started; could not " +
                            report.failed_step + L": " + report.failed_file + L" (" +
                            error_text(report.error, describe) + L")");
            break;
        // One line per file, so an empty list adds nothing.
        case InstallResult::installed:
            for (const auto& file : report.installed)
                lines.push_back(L"Update: installed " + file.name + L" (" +
                                std::to_wstring(file.size) + L" bytes)");
            break;
        case InstallResult::not_installed:
        // Both results end in the same failure details and differ only in the opening words. The
        // std::wstring around the choice is needed, as two plain literals cannot be joined with +.
        case InstallResult::earlier_batch_pending:
            lines.push_back(
                std::wstring(result == InstallResult::not_installed
                                 ? L"Update: the batch was not installed, it stays staged"
                                 : L"Update: nothing new begun, an earlier batch is unfinished") +
                L"; could not " + report.failed_step + L": " + report.failed_file + L" (" +
                error_text(report.error, describe) + L")");
            break;
    }
    return lines;
}

std::wstring manifest_line(const handover::ManifestOutcome& outcome) {
    using handover::ManifestAction;
    // The setting's number opens the line whatever the action, so a reader can compare what was
    // asked for with what was done.
    const std::wstring head = L"Manifest (XPManifest " + std::to_wstring(outcome.setting) + L"): ";
    switch (outcome.action) {
        case ManifestAction::provided:
            return head + L"mercat.exe.manifest copied from mercatmanifest.xml";
        case ManifestAction::kept:
            return head + L"mercat.exe.manifest already there, kept";
        case ManifestAction::no_source:
            return head + L"mercat.exe.manifest wanted, but there is no mercatmanifest.xml";
        case ManifestAction::not_provided:
            return head + L"mercat.exe.manifest wanted, but the copy failed";
        case ManifestAction::withdrawn:
            return head + L"mercat.exe.manifest deleted";
        case ManifestAction::not_withdrawn:
            return head + L"mercat.exe.manifest could not be deleted";
        case ManifestAction::none_to_withdraw:
            return head + L"no mercat.exe.manifest, none wanted";
    }
    // Reached only by an action outside the cases above; the log then still shows the setting.
    return head;
}

std::wstring start_line(const std::wstring& program, const platform::StartResult& start,
                        const DescribeError& describe) {
    // The path reported by the start wins over the one asked for, which serves only when the
    // report has none.
    if (start.started)
        return L"Started " + (start.path.empty() ? program : start.path) + L", process " +
               std::to_wstring(start.process_id);
    // Tested before the general failure, so a user's refusal is not logged as a system error.
    if (start.elevation_declined) return L"Did not start " + program + L": elevation declined";
    return L"Could not start " + program + L" (" + error_text(start.error, describe) + L")";
}

std::wstring unwatched_line(const platform::StartResult& start) {
    // Starting from a std::wstring lets + join the literals that follow, the middle one being
    // empty unless the start went through the shell.
    return std::wstring(L"Hand-over: no handle of the program's process came back") +
           (start.through_shell ? L" from the shell's elevation" : L"") +
           L"; the wait cannot see it end, only a signal or a close of the window ends it";
}

// An exit code that could not be had is written as "unknown", never as 0, which would look like a
// normal end.
std::wstring program_end_line(std::optional<std::uint32_t> exit_code, std::uint64_t after_ms) {
    std::wstring code = L"unknown";
    if (exit_code) {
        // Codes up to 65535 stay decimal only. A larger one gets both forms, as in "3221225477
        // (0xC0000005)".
        code = std::to_wstring(*exit_code);
        // Crashes and other system statuses read best in hexadecimal (0xC0000005).
        if (*exit_code > 0xFFFF) {
            static const wchar_t digits[] = L"0123456789ABCDEF";
            std::wstring hex;
            // Takes four bits at a time from the top, so there are always eight digits with
            // leading zeros kept. For 0xC0000005, shift 28 yields C, the next six shifts yield 0
            // and shift 0 yields 5.
            for (int shift = 28; shift >= 0; shift -= 4) hex += digits[(*exit_code >> shift) & 0xF];
            code += L" (0x" + hex + L")";
        }
    }
    return L"Hand-over: the accounting program ended, exit code " + code + L", " +
           std::to_wstring(after_ms) + L" ms after it was started";
}

// The controller passes the log's own elapsed time here, while program_end_line counts from the
// start of the accounting program, so the two figures have different origins.
std::wstring wait_end_line(handover::HandoverEnd end, std::uint64_t elapsed_ms,
                           std::uint32_t timer_events) {
    using handover::HandoverEnd;
    std::wstring what;
    switch (end) {
        case HandoverEnd::running:
            what = L"the accounting program runs (Running_Korvel)";
            break;
        case HandoverEnd::close_requested:
            what = L"the accounting program asked the launcher to close (CloseDown)";
            break;
        case HandoverEnd::not_installed:
            what = L"the accounting program reports Korvel not installed (Selector)";
            break;
        case HandoverEnd::window_closed:
            what = L"the window was closed (by the user, or the system's shutdown)";
            break;
        case HandoverEnd::program_ended:
            // Whole seconds only: the division drops a remainder.
            what = L"the accounting program had ended, and no signal came within " +
                   std::to_wstring(handover::kEndedProgramGraceMs / 1000) + L" s of its end";
            break;
    }
    return L"Hand-over: " + what + L", " + std::to_wstring(elapsed_ms) + L" ms after the start, " +
           std::to_wstring(timer_events) + L" timer events";
}

// Written by end_run just before the process exits, or by the entry point when Main has returned.
std::wstring end_line(int exit_code) { return L"End, exit code " + std::to_wstring(exit_code); }

}  // namespace korvel::run_log
