#pragma once
// The file operations the launcher needs. Paths are full or relative to the current
// directory; results report success so callers that care can examine them.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvel::platform {

namespace attr {
constexpr std::uint32_t read_only = 0x1;
constexpr std::uint32_t hidden = 0x2;
constexpr std::uint32_t system = 0x4;
constexpr std::uint32_t directory = 0x10;
constexpr std::uint32_t archive = 0x20;
constexpr std::uint32_t normal = 0x80;
constexpr std::uint32_t reparse_point = 0x400;  // a link: its name leads elsewhere
constexpr std::uint32_t offline = 0x1000;
}  // namespace attr

struct DirEntry {
    std::wstring name;        // long name, no folder
    std::wstring short_name;  // 8.3 name, or the long name when there is none
    std::uint32_t attributes = 0;
    std::uint64_t size = 0;
};

// A file held since it was copied (FileSystem::copy_held) or taken to be moved
// (FileSystem::hold): nobody can write it meanwhile, so it is still exactly what was
// copied or taken. The hold ends with the object.
class HeldFile {
public:
    virtual ~HeldFile() = default;
    // Deletes the held file, whatever name it has come to bear, but only when it still holds
    // what `copy` holds (the copy may have been renamed since). True when it is gone or
    // differs, so that it stays as a newer file; false when the delete failed.
    virtual bool remove_if_same_as(const std::wstring& copy) = 0;
    // Renames the held file itself (not whatever bears its name by now) to `to`, replacing
    // a file there. Not waiting for the disk, as FileSystem::rename_unflushed.
    virtual bool move_to(const std::wstring& to) = 0;
};

// An exclusive hold on a file (FileSystem::try_lock); it ends with the object, or with its
// holder's process.
class FileLock {
public:
    virtual ~FileLock() = default;
};

struct LockAttempt {
    std::unique_ptr<FileLock> lock;  // set when the hold was taken
    bool busy = false;               // another holds it: try again later
    std::uint32_t error = 0;         // neither: the system's reason
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // True for a file or folder of that name that is not marked offline.
    virtual bool exists(const std::wstring& path) = 0;
    // Attributes of the entry, or nullopt when there is none.
    virtual std::optional<std::uint32_t> attributes(const std::wstring& path) = 0;
    virtual bool set_attributes(const std::wstring& path, std::uint32_t attributes) = 0;
    virtual std::optional<std::uint64_t> file_size(const std::wstring& path) = 0;

    // Every entry of a folder except "." and "..", in the file system's order; empty when
    // the folder is missing.
    virtual std::vector<DirEntry> list(const std::wstring& folder) = 0;

    // Copies a file, replacing an existing target file (the target path is used as given).
    virtual bool copy(const std::wstring& from, const std::wstring& to) = 0;
    // Deletes a file outright (no recycle bin), a read-only one included.
    virtual bool remove(const std::wstring& path) = 0;
    // Renames within one volume; fails when the target exists. Written through to disk.
    virtual bool rename(const std::wstring& from, const std::wstring& to) = 0;
    // True when both files exist and hold the same bytes.
    virtual bool same_contents(const std::wstring& a, const std::wstring& b) = 0;

    // Copies `from` to `to`, a name that must be free, reading `from` once while nobody may
    // write it, and holds `from` so until the result goes. Null on failure (then nothing is
    // left at `to`).
    virtual std::unique_ptr<HeldFile> copy_held(const std::wstring& from, const std::wstring& to);
    // Holds the plain file `path` so that nobody may write it, for HeldFile::move_to. Null
    // on failure; a folder or a link is refused (moving it would move something else).
    virtual std::unique_ptr<HeldFile> hold(const std::wstring& path);
    // As rename(), without waiting for the disk: a later written-through rename or flushed
    // write on the volume makes it durable along with everything before it.
    virtual bool rename_unflushed(const std::wstring& from, const std::wstring& to) {
        return rename(from, to);
    }
    // Gives the file at `target` the free name `aside` too, where the volume allows a
    // second name (else it is renamed), so that a new file can take its place at once.
    // Not waiting for the disk, as rename_unflushed.
    virtual bool keep_aside(const std::wstring& target, const std::wstring& aside) {
        return rename_unflushed(target, aside);
    }
    // Whether both names are one file (keep_aside gave it a second name).
    virtual bool same_file(const std::wstring&, const std::wstring&) { return false; }
    // Renames `from` to `to`, replacing a file there. Not waiting for the disk.
    virtual bool replace_unflushed(const std::wstring& from, const std::wstring& to) {
        return rename_unflushed(from, to);
    }
    // Whether both folders lie on one volume, so a file can be renamed from one to the
    // other. False when it cannot be told.
    virtual bool same_volume(const std::wstring&, const std::wstring&) { return false; }

    // Takes an exclusive hold on the file `path` (made for the hold when missing, and gone
    // again after it) that no other process, on this computer or another, can take
    // meanwhile. A file system that cannot hold a file says so as an error.
    virtual LockAttempt try_lock(const std::wstring& path);

    // Small text files (records of the launcher's own); writes are flushed to disk.
    virtual std::optional<std::string> read_file(const std::wstring& path) = 0;
    virtual bool write_file(const std::wstring& path, const std::string& contents) = 0;

    virtual bool create_directory(const std::wstring& path) = 0;  // one level
    virtual bool remove_directory(const std::wstring& path) = 0;  // must be empty
    // Creates every missing folder along the path, level by level after the drive (or the
    // server and share of a network path). Nothing is reported.
    virtual void create_directories(const std::wstring& path) = 0;

    virtual std::wstring current_directory() = 0;  // full path, no trailing "\" but a root's
    virtual bool set_current_directory(const std::wstring& path) = 0;
    virtual std::wstring short_path(const std::wstring& path) = 0;  // unchanged when none
    virtual std::wstring long_path(const std::wstring& path) = 0;   // unchanged when none

    // The system's error code of the latest operation that failed (0 when unknown), for
    // the support log's account of a failure.
    virtual std::uint32_t last_error() { return 0; }
};

}  // namespace korvel::platform
