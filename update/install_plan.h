#pragma once
// The plan of an update batch: for each staged file its target in the program folder and
// the two free names the batch uses beside it (install_batch.h).
#include <optional>
#include <string>
#include <vector>

#include "update/install_batch.h"
#include "platform/file_system.h"

namespace korvel::update::install {

inline constexpr wchar_t kStagingFolder[] = L"klUtemp";
inline constexpr wchar_t kLauncherExecutable[] = L"korvel.exe";
// The lock every launcher takes before it touches a batch (update_installer.h). Hidden, and
// never taken for a staged file.
inline constexpr wchar_t kLockFile[] = L"klUtemp\\~korvel-install.lock";

// Why a batch cannot be planned, for the report.
struct PlanFailure {
    std::wstring step;
    std::wstring file;
};

// The plain files of klUtemp (neither folders nor hidden nor system files), in the file
// system's order; nullopt when the listing got no answer.
std::optional<std::vector<platform::DirEntry>> list_staged_files(const std::wstring& folder,
                                                                 RetryBudget& retries);
// The same, from a listing of klUtemp already made.
std::vector<platform::DirEntry> staged_in(std::vector<platform::DirEntry> listing);

// One entry for every staged file but the launcher's own executable. nullopt, with the
// reason, when a staged file cannot be installed at all, so the batch cannot be, or when a
// question of the plan got no answer.
std::optional<std::vector<Entry>> plan_batch(platform::FileSystem& files,
                                             const std::wstring& folder,
                                             const std::vector<platform::DirEntry>& staged,
                                             PlanFailure& failure);

}  // namespace korvel::update::install
