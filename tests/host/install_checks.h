#pragma once
// What every run of the update installer must leave, whatever failed, whoever was killed and
// whatever the system answered: the checks the installer's tables make after each run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "update/update_installer.h"
#include "tests/host/fakes.h"

namespace korvel::test {

// One program file of a batch: its bytes before and after (each file's own, so that a file
// that holds another's shows), "" for a file the batch adds.
struct ProgramFile {
    std::wstring name;  // relative to the program folder
    std::string old_contents;
    std::string new_contents;
};

inline std::string utf8(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The four promises, after a run (`started`: one that starts the program):
// - the program was not started, or every program file is whole and of one version;
// - no old file is lost: while not every file is new, each old file's bytes are still there,
//   by its name or a name of the installer's;
// - every program file in place has the permissions its folder gives a new file, where the
//   program starts (a killed run, or one that ends unfinished because the system refused
//   every step for longer than it waits, leaves that with the rest to the next start);
// - no file holds another file's bytes, or zeros, or a part.
inline void expect_sound(const fake::FileSystem& files, const std::wstring& folder,
                         const std::vector<ProgramFile>& batch, bool started) {
    bool all_old = true, all_new = true;
    for (const ProgramFile& f : batch) {
        const fake::FileSystem::Node* n = files.node(folder + L"\\" + f.name);
        const std::string now = n ? n->contents : std::string();
        const bool is_old = f.old_contents.empty() ? n == nullptr : n && now == f.old_contents;
        const bool is_new = n && now == f.new_contents;
        all_old = all_old && is_old;
        all_new = all_new && is_new;
        EXPECT_TRUE(is_old || is_new || n == nullptr)
            << utf8(f.name) << " holds bytes of neither of its versions: " << now;
        if (n && started) {
            EXPECT_EQ(n->permissions, files.new_file_permissions(folder))
                << utf8(f.name) << " has permissions other than its folder's";
        }
    }
    if (started) {
        EXPECT_TRUE(all_old || all_new) << "the program would start on a mixed folder";
    }
    if (all_new) return;
    for (const ProgramFile& f : batch) {
        if (f.old_contents.empty()) continue;
        bool kept = false;
        for (const auto& path : files.paths())
            if (const auto* n = files.node(path); n && !n->directory && n->contents == f.old_contents)
                kept = true;
        EXPECT_TRUE(kept) << "the old " << utf8(f.name) << " is lost";
    }
}

// Whether a run that ended as `result` would start the accounting program.
inline bool starts_program(update::InstallResult result) {
    return result != update::InstallResult::unfinished && result != update::InstallResult::stopped;
}

}  // namespace korvel::test
