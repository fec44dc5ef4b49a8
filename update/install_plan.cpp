// The plan is made from one listing of the program folder rather than a query per name:
// on a folder of thousands of files, asking for a name that is not there can cost as much
// as reading the whole folder. A name the listing does not show is asked for once more, by
// name (the listing compares case in ASCII only, the file system in every script; and a file
// server's client may answer a listing from its cache): a target is taken for new only when
// the system says nothing bears its name. A listing or a question without an answer fails
// the plan: nothing has changed by then.
#include "update/install_plan.h"

#include <map>
#include <set>

#include "platform/file_paths.h"
#include "platform/text.h"

namespace korvel::update::install {

using platform::join;

namespace {

bool has(std::uint32_t attributes, std::uint32_t flag) { return (attributes & flag) != 0; }

// What the program folder (and a folder in it that receives a file) holds, listed once.
class FolderIndex {
public:
    FolderIndex(RetryBudget& retries, const std::wstring& folder)
        : retries_(retries), folder_(folder) {}

    // What bears the name `relative` ("N" or "N\M"); no answer when the folder's listing or
    // the question got none (the file system's error tells).
    platform::LookUp look_up(const std::wstring& relative) {
        const auto slash = relative.find_last_of(L'\\');
        const std::wstring parent = slash == std::wstring::npos ? L"" : relative.substr(0, slash);
        const auto* listed = listing(parent);
        if (!listed) return {};
        const auto found = listed->find(to_lower_ascii(relative.substr(slash + 1)));
        if (found != listed->end())
            return {platform::LookUp::Answer::there, found->second, 0};
        return retries_.look_up(join(folder_, relative));
    }

    // Whether the listing shows an entry of an ASCII name of ours; nullopt without a listing.
    // Not asked again by name: our names are new to every batch (they bear its stamp), and are
    // only ever taken by steps that fail on a name that is there, which undoes the batch.
    std::optional<bool> listed(const std::wstring& relative) {
        const auto slash = relative.find_last_of(L'\\');
        const std::wstring parent = slash == std::wstring::npos ? L"" : relative.substr(0, slash);
        const auto* listed = listing(parent);
        if (!listed) return std::nullopt;
        return listed->count(to_lower_ascii(relative.substr(slash + 1))) != 0;
    }

private:
    // A folder that does not exist lists as empty.
    const std::map<std::wstring, std::uint32_t>* listing(const std::wstring& parent) {
        const std::wstring key = to_lower_ascii(parent);
        auto it = listings_.find(key);
        if (it != listings_.end()) return &it->second;
        const auto entries = retries_.list(parent.empty() ? folder_ : join(folder_, parent));
        if (!entries) return nullptr;
        auto& listed = listings_[key];
        for (const auto& entry : *entries) listed[to_lower_ascii(entry.name)] = entry.attributes;
        return &listed;
    }

    RetryBudget& retries_;
    const std::wstring& folder_;
    std::map<std::wstring, std::map<std::wstring, std::uint32_t>> listings_;
};

std::wstring parent_of(const std::wstring& relative) {
    const auto slash = relative.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : relative.substr(0, slash + 1);
}

// The set-aside files go into small folders of the work folder where they can be renamed
// to their targets: a new name in a folder of thousands of files costs more than in one of
// a few hundred. A copy is made beside its target, so that it has the permissions of the
// target's folder, as a rename keeps those it was made with.
constexpr std::size_t kFilesPerFolder = 128;

class Planner {
public:
    Planner(platform::FileSystem& files, const std::wstring& folder)
        : files_(files),
          retries_(files),
          index_(retries_, folder),
          folder_(folder),
          stamp_(stamp_text(files.unique_stamp())) {}

    std::optional<std::vector<Entry>> plan(const std::vector<platform::DirEntry>& staged,
                                           PlanFailure& failure) {
        std::vector<Entry> entries;
        std::vector<bool> movable;
        for (const auto& file : staged) {
            const std::wstring name = trim_trailing(file.name);
            if (to_lower_ascii(name) == kLauncherExecutable) continue;
            Entry entry;
            entry.staged = std::wstring(kStagingFolder) + L"\\" + name;
            entry.target = name;
            const platform::LookUp at_name = index_.look_up(name);
            if (unanswered(at_name, name, failure)) return std::nullopt;
            // A folder of the name receives the file under its own name.
            if (at_name.there() && has(at_name.attributes, platform::attr::directory))
                entry.target = name + L"\\" + name;
            // "klUtemp" staged in klUtemp would land on itself: there is nothing to do.
            if (to_lower_ascii(entry.target) == to_lower_ascii(entry.staged)) continue;
            const platform::LookUp old =
                entry.target == name ? at_name : index_.look_up(entry.target);
            if (unanswered(old, entry.target, failure)) return std::nullopt;
            if (old.there() && has(old.attributes, platform::attr::directory)) {
                // Nothing can replace a folder; the whole batch waits until it is gone.
                failure = {L"replace a folder of that name", join(folder_, entry.target)};
                return std::nullopt;
            }
            entry.had_old = old.there();
            entry.old_attributes = old.there() ? old.attributes : 0;
            used_.insert(to_lower_ascii(entry.target));
            entries.push_back(std::move(entry));
            // A link is copied: moved, it would bring its link into the program folder
            // rather than the file it leads to. A read-only file is copied too: a moved file
            // is flushed to disk through a hold that may write it.
            movable.push_back(
                !has(file.attributes, platform::attr::reparse_point | platform::attr::read_only));
        }
        // Our names are chosen once every target is known, so none of them is a target.
        // Where klUtemp and the target share a volume, the staged file itself is moved.
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const std::wstring target_folder = parent_of(entries[i].target);
            const Volumes volumes = volumes_of(target_folder);
            // A set-aside name in the work folder only where a rename surely reaches it.
            const std::wstring aside_folder =
                volumes == Volumes::one ? std::wstring(kWorkFolder) + L"\\" +
                                              std::to_wstring(i / kFilesPerFolder) + L"\\"
                                        : target_folder;
            // A volume that cannot be told is tried: a rename to another volume fails and
            // changes nothing, and the file is copied instead, to the copy's name each
            // entry has.
            entries[i].moved = volumes != Volumes::other && movable[i];
            const auto fresh = free_name(target_folder, L"new", i);
            const auto aside = free_name(aside_folder, L"old", i);
            if (!fresh || !aside) {
                failure = {L"list the folder", join(folder_, fresh ? aside_folder : target_folder)};
                return std::nullopt;
            }
            entries[i].fresh = *fresh;
            entries[i].aside = *aside;
        }
        return entries;
    }

private:
    // Whether klUtemp and `folder` (of the program folder, "" for itself) lie on one volume,
    // so that a file of klUtemp can be renamed there.
    enum class Volumes { one, other, unknown };
    Volumes volumes_of(const std::wstring& folder) {
        const auto known = volumes_.find(folder);
        if (known != volumes_.end()) return known->second;
        if (!staging_volume_) staging_volume_ = files_.volume_serial(join(folder_, kStagingFolder));
        const auto there = files_.volume_serial(folder.empty() ? folder_ : join(folder_, folder));
        return volumes_[folder] = platform::on_one_volume(there, *staging_volume_)
                                      ? Volumes::one
                                      : platform::on_other_volumes(there, *staging_volume_)
                                            ? Volumes::other
                                            : Volumes::unknown;
    }

    // "~korvel-<kind>-<stamp>-<index>.tmp": no earlier batch's file (a leftover, a name a
    // killed run took) can bear it.
    std::optional<std::wstring> free_name(const std::wstring& beside, const wchar_t* kind,
                                          std::size_t index) {
        for (unsigned attempt = 0;; ++attempt) {
            std::wstring name =
                beside + L"~korvel-" + kind + L"-" + stamp_ + L"-" + std::to_wstring(index);
            if (attempt > 0) name += L"-" + std::to_wstring(attempt);
            name += L".tmp";
            if (used_.count(to_lower_ascii(name))) continue;
            const auto listed = index_.listed(name);
            if (!listed) return std::nullopt;
            if (*listed) continue;
            used_.insert(to_lower_ascii(name));
            return name;
        }
    }

    bool unanswered(const platform::LookUp& answer, const std::wstring& relative,
                    PlanFailure& failure) {
        if (answer.there() || answer.not_there()) return false;
        failure = {L"ask for the file", join(folder_, relative)};
        return true;
    }

    platform::FileSystem& files_;
    RetryBudget retries_;  // for the plan's questions
    FolderIndex index_;
    const std::wstring& folder_;
    std::wstring stamp_;
    std::map<std::wstring, Volumes> volumes_;
    std::optional<std::optional<std::uint64_t>> staging_volume_;  // asked once
    std::set<std::wstring> used_;  // lower-case relative paths
};

}  // namespace

std::optional<std::vector<platform::DirEntry>> list_staged_files(const std::wstring& folder,
                                                                 RetryBudget& retries) {
    auto listing = retries.list(join(folder, kStagingFolder));
    if (!listing) return std::nullopt;
    return staged_in(std::move(*listing));
}

std::vector<platform::DirEntry> staged_in(std::vector<platform::DirEntry> listing) {
    std::vector<platform::DirEntry> staged;
    for (auto& entry : listing) {
        if (entry.name == L"." || entry.name == L"..") continue;
        if (to_lower_ascii(std::wstring(kStagingFolder) + L"\\" + entry.name) ==
            to_lower_ascii(kLockFile))
            continue;
        if (has(entry.attributes,
                platform::attr::directory | platform::attr::hidden | platform::attr::system))
            continue;
        staged.push_back(std::move(entry));
    }
    return staged;
}

std::optional<std::vector<Entry>> plan_batch(platform::FileSystem& files,
                                             const std::wstring& folder,
                                             const std::vector<platform::DirEntry>& staged,
                                             PlanFailure& failure) {
    return Planner(files, folder).plan(staged, failure);
}

}  // namespace korvel::update::install
