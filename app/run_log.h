#pragma once
// The support log's texts for the steps of a run: plain words a helper can read, built
// from what each step reports. Pure text work, no I/O.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/settings_files.h"
#include "handover/manifest.h"
#include "handover/handover_wait.h"
#include "update/update_installer.h"
#include "platform/process.h"

namespace korvel::run_log {

// The system's text for an error code.
using DescribeError = std::function<std::wstring(std::uint32_t)>;

// "Korvel 20.0.0, 32-bit build".
std::wstring build_line();
std::vector<std::wstring> migration_lines(const std::vector<config::MigratedFile>& copies);
std::vector<std::wstring> install_lines(update::InstallResult result,
                                        const update::InstallReport& report,
                                        const DescribeError& describe);
std::wstring manifest_line(const handover::ManifestOutcome& outcome);
std::wstring start_line(const std::wstring& program, const platform::StartResult& start,
                        const DescribeError& describe);
// Before a wait that cannot see the started program end (no handle of its process).
std::wstring unwatched_line(const platform::StartResult& start);
// The started program's end, seen during the wait.
std::wstring program_end_line(std::optional<std::uint32_t> exit_code, std::uint64_t after_ms);
std::wstring wait_end_line(handover::HandoverEnd end, std::uint64_t elapsed_ms,
                           std::uint32_t timer_events);
std::wstring end_line(int exit_code);

}  // namespace korvel::run_log
