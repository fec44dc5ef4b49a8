// Installing the staged files as one batch.
//
// A copy can fail at any time (file in use, antivirus, disk full, no rights) and the
// process can be killed at any time, so no step may lose an installed file or leave old
// and new program files side by side. The batch goes like this (paths relative to the
// program folder F; see install_batch.h for the record):
//
//   1. Recover: a record left by an earlier run is ended first (below), before klUtemp
//      is listed. When it cannot be ended, no new batch begins.
//   2. Plan: each plain staged file N (not korvel.exe) gets its target N, or N\N when F
//      has a folder named N, and two names of our own beside the target that no file
//      has: a fresh copy "~korvel-new-<i>.tmp" and a set-aside "~korvel-old-<i>.tmp".
//      A target that is itself a folder cannot be replaced: the whole batch waits.
//   3. Record: the plan is written to klUtemp\~korvel-install\batch.part, flushed, and
//      renamed to batch.prepared. No program file has changed before this point.
//   4. Copy every staged file to its fresh name and compare it with the staged file.
//   5. For every target: clear a read-only flag, rename the old file to its set-aside
//      name, rename the fresh copy to the target.
//   6. Commit point: rename batch.prepared to batch.committed.
//   7. Delete the set-aside files and the staged files (those that still match what was
//      installed: one staged meanwhile waits for the next batch), then the record, then
//      the work folder.
//
// Any failure before the commit point undoes the batch: each target gets its old file
// (and attributes) back, the fresh copies go, the staged files stay. A record that
// exists is whole (written aside, then renamed); renames are atomic and written through.
// So the next start finds either no record (nothing changed, or all was ended), a
// prepared record (undo: every step checks what is on disk first, so undoing a half-done
// or half-undone batch is safe), or a committed one (every new file is in place:
// complete it). A record that cannot be ended stays, and the next start tries again.
#include "handover/update_installer.h"

#include <set>

#include "handover/install_batch.h"
#include "handover/program_folder.h"
#include "platform/text.h"

namespace korvel::handover {

namespace {

using install::Entry;
using install::join;
using install::present;

constexpr wchar_t kStagingFolder[] = L"klUtemp";
constexpr wchar_t kLauncherExecutable[] = L"korvel.exe";

bool has(std::uint32_t attributes, std::uint32_t flag) { return (attributes & flag) != 0; }

// The step that stopped a batch, for the report. Always false, so a failing step can
// return it.
struct Failure {
    std::wstring step;
    std::wstring file;
    std::uint32_t error = 0;

    bool at(const wchar_t* what, const std::wstring& path, std::uint32_t system_error) {
        step = what;
        file = path;
        error = system_error;
        return false;
    }
};

// The plain files: neither folders nor hidden nor system files.
std::vector<platform::DirEntry> list_staged_files(platform::FileSystem& files,
                                                  const std::wstring& folder) {
    std::vector<platform::DirEntry> staged;
    for (auto& entry : files.list(join(folder, kStagingFolder))) {
        if (entry.name == L"." || entry.name == L"..") continue;
        if (has(entry.attributes,
                platform::attr::directory | platform::attr::hidden | platform::attr::system))
            continue;
        staged.push_back(std::move(entry));
    }
    return staged;
}

class Planner {
public:
    Planner(platform::FileSystem& files, const std::wstring& folder, Failure& failure)
        : files_(files), folder_(folder), failure_(failure) {}

    // nullopt when a staged file cannot be installed at all, so the batch cannot be.
    std::optional<std::vector<Entry>> plan(const std::vector<platform::DirEntry>& staged) {
        std::vector<Entry> entries;
        for (const auto& file : staged) {
            const std::wstring name = trim_trailing(file.name);
            if (to_lower_ascii(name) == kLauncherExecutable) continue;
            Entry entry;
            entry.staged = std::wstring(kStagingFolder) + L"\\" + name;
            entry.target = name;
            const auto at_name = files_.attributes(join(folder_, name));
            // A folder of the name receives the file under its own name.
            if (at_name && has(*at_name, platform::attr::directory))
                entry.target = name + L"\\" + name;
            // "klUtemp" staged in klUtemp would land on itself: there is nothing to do.
            if (to_lower_ascii(entry.target) == to_lower_ascii(entry.staged)) continue;
            const auto old = files_.attributes(join(folder_, entry.target));
            if (old && has(*old, platform::attr::directory)) {
                // Nothing can replace a folder; the whole batch waits until it is gone.
                (void)failure_.at(L"replace a folder of that name", join(folder_, entry.target), 0);
                return std::nullopt;
            }
            entry.had_old = old.has_value();
            entry.old_attributes = old.value_or(0);
            used_.insert(to_lower_ascii(entry.target));
            entries.push_back(std::move(entry));
        }
        // Our names are chosen once every target is known, so none of them is a target.
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const std::wstring beside = parent_of(entries[i].target);
            entries[i].fresh = free_name(beside, L"new", i);
            entries[i].aside = free_name(beside, L"old", i);
        }
        return entries;
    }

private:
    static std::wstring parent_of(const std::wstring& relative) {
        const auto slash = relative.find_last_of(L'\\');
        return slash == std::wstring::npos ? std::wstring() : relative.substr(0, slash + 1);
    }

    std::wstring free_name(const std::wstring& beside, const wchar_t* kind, std::size_t index) {
        for (unsigned attempt = 0;; ++attempt) {
            std::wstring name = beside + L"~korvel-" + kind + L"-" + std::to_wstring(index);
            if (attempt > 0) name += L"-" + std::to_wstring(attempt);
            name += L".tmp";
            if (used_.count(to_lower_ascii(name)) || present(files_, join(folder_, name))) continue;
            used_.insert(to_lower_ascii(name));
            return name;
        }
    }

    platform::FileSystem& files_;
    const std::wstring& folder_;
    Failure& failure_;
    std::set<std::wstring> used_;  // lower-case relative paths
};

// Steps 4 and 5; false at the first step that fails.
bool put_in_place(platform::FileSystem& files, const std::wstring& folder,
                  const std::vector<Entry>& entries, Failure& failure) {
    for (const Entry& e : entries) {
        const std::wstring staged = join(folder, e.staged), fresh = join(folder, e.fresh);
        if (!files.copy(staged, fresh))
            return failure.at(L"copy the staged file", staged, files.last_error());
        if (!files.same_contents(staged, fresh))
            return failure.at(L"check the copy", fresh, files.last_error());
    }
    for (const Entry& e : entries) {
        const std::wstring target = join(folder, e.target);
        if (e.had_old) {
            if (has(e.old_attributes, platform::attr::read_only) &&
                !files.set_attributes(target, e.old_attributes & ~platform::attr::read_only))
                return failure.at(L"clear the read-only flag", target, files.last_error());
            if (!files.rename(target, join(folder, e.aside)))
                return failure.at(L"set the old file aside", target, files.last_error());
        }
        if (!files.rename(join(folder, e.fresh), target))
            return failure.at(L"put the new file in place", target, files.last_error());
    }
    return true;
}

bool run_batch(platform::FileSystem& files, const std::wstring& folder,
               const std::vector<Entry>& entries, Failure& failure) {
    const std::wstring work = join(folder, install::kWorkFolder);
    const std::wstring part = join(folder, install::kRecordBeingWritten);
    const std::wstring prepared = join(folder, install::kRecordPrepared);
    const std::wstring committed = join(folder, install::kRecordCommitted);

    const auto work_attributes = files.attributes(work);
    if (work_attributes ? !has(*work_attributes, platform::attr::directory)
                        : !files.create_directory(work))
        return failure.at(L"make the installer's work folder", work,
                          work_attributes ? 0 : files.last_error());
    if (!files.write_file(part, install::encode(entries)) || !files.rename(part, prepared)) {
        (void)failure.at(L"write the installer's record", part, files.last_error());
        (void)install::remove_file(files, part);  // the next start clears what is left
        (void)files.remove_directory(work);
        return false;
    }
    if (!put_in_place(files, folder, entries, failure) ||
        (!files.rename(prepared, committed) &&
         !failure.at(L"commit the installer's record", prepared, files.last_error()))) {
        (void)install::undo(files, folder, entries, prepared);  // or the next start does
        return false;
    }
    (void)install::complete(files, folder, entries, committed);  // or the next start does
    return true;
}

}  // namespace

InstallResult install_staged_files(platform::FileSystem& files,
                                   std::vector<platform::DirEntry>& staged_files,
                                   InstallReport* report) {
    InstallReport scratch;
    InstallReport& r = report ? *report : scratch;
    r = InstallReport{};
    const std::wstring folder = program_folder_text(files);
    const bool clear = install::recover(files, folder, &r.recovered);
    staged_files = list_staged_files(files, folder);
    for (const auto& file : staged_files)
        if (to_lower_ascii(trim_trailing(file.name)) == kLauncherExecutable)
            r.left_staged.push_back(file.name);
    Failure failure;
    const auto result = [&](InstallResult outcome) {
        r.failed_step = failure.step;
        r.failed_file = failure.file;
        r.error = failure.error;
        return outcome;
    };
    if (!clear) {
        (void)failure.at(L"end the batch an earlier run left", join(folder, install::kWorkFolder),
                         files.last_error());
        return result(InstallResult::earlier_batch_pending);
    }

    const auto entries = Planner(files, folder, failure).plan(staged_files);
    if (!entries) return result(InstallResult::not_installed);
    if (entries->empty()) return result(InstallResult::nothing_to_install);
    if (!run_batch(files, folder, *entries, failure)) return result(InstallResult::not_installed);
    for (const auto& file : staged_files)
        for (const Entry& entry : *entries)
            if (entry.staged == std::wstring(kStagingFolder) + L"\\" + trim_trailing(file.name))
                r.installed.push_back(file);
    return result(InstallResult::installed);
}

}  // namespace korvel::handover
