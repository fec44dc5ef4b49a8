#pragma once
// One batch of the update installer as it is recorded on disk, and the two ways to end
// it: complete it (once every new file is in place) or undo it (before that). Both look
// at what is on disk before each step, so either can be run again after an interruption.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace korvel::handover::install {

// Paths relative to the program folder: the next run reads the record the same way
// whatever form (short or long) of the folder it works out.
struct Entry {
    std::wstring staged;  // klUtemp\N
    std::wstring target;  // N, or N\N when the program folder has a folder named N
    // The new file before it takes the target's place: the staged file itself when it is
    // moved (fresh == staged), else its checked copy, beside the target.
    std::wstring fresh;
    std::wstring aside;  // where the old target waits until the batch is done
    bool had_old = false;
    std::uint32_t old_attributes = 0;
};

// Whether the staged file itself goes into place rather than a copy of it: on one volume
// a move costs no bytes, and undoing it moves the file back.
bool moved(const Entry& entry);

// The record lives in a sub-folder of klUtemp: the listing of staged files takes plain
// files only, so nothing of the installer's own is ever taken for a staged file.
inline constexpr wchar_t kWorkFolder[] = L"klUtemp\\~korvel-install";
// Written here first, then renamed, so a record that exists is always whole.
inline constexpr wchar_t kRecordBeingWritten[] = L"klUtemp\\~korvel-install\\batch.part";
// Changes to the program folder may have begun; an interrupted batch is undone.
inline constexpr wchar_t kRecordPrepared[] = L"klUtemp\\~korvel-install\\batch.prepared";
// Every new file is in place; an interrupted batch is completed.
inline constexpr wchar_t kRecordCommitted[] = L"klUtemp\\~korvel-install\\batch.committed";

std::string encode(const std::vector<Entry>& entries);
// nullopt for anything but a whole record of safe relative paths.
std::optional<std::vector<Entry>> decode(const std::string& text);

// folder + "\" + relative, without doubling the "\" of a root such as "C:\".
std::wstring join(const std::wstring& folder, const std::wstring& relative);

// True for any entry of that name, a file or a folder, offline or not.
bool present(platform::FileSystem& files, const std::wstring& path);

// Removes the folders the batch's copies were put in (empty by now), then the work folder;
// what cannot be removed stays for the next start.
void remove_work_folder(platform::FileSystem& files, const std::wstring& folder,
                        const std::vector<Entry>& entries);

// Deletes a file, clearing its read-only flag first. True when the file is gone, also
// when it was never there.
bool remove_file(platform::FileSystem& files, const std::wstring& path);

// Puts every target back as it was before the batch (old contents and attributes, or no
// file), removes the batch's copies, then the record. False when a step failed: the
// record then stays, and the next start tries again.
bool undo(platform::FileSystem& files, const std::wstring& folder,
          const std::vector<Entry>& entries, const std::wstring& record);

// With every new file in place: deletes the set-aside old files and the staged files that
// were installed, then the record. False when a step failed (the record stays).
bool complete(platform::FileSystem& files, const std::wstring& folder,
              const std::vector<Entry>& entries, const std::wstring& record);

// Ends a batch that an earlier run left unfinished: completes a committed one, undoes a
// prepared one, and clears the work folder. True when no batch is left, so a new one may
// begin.
// `ended`, when given, learns what became of such a batch.
enum class Recovered { nothing, completed, undone };
bool recover(platform::FileSystem& files, const std::wstring& folder, Recovered* ended = nullptr);

}  // namespace korvel::handover::install
