#pragma once
// The file system through the wide Win32 file functions. Paths of any length work where
// the system accepts them; no result is cut to a fixed buffer.
#include <windows.h>

#include <cstddef>
#include <map>
#include <vector>

#include "platform/file_system.h"

namespace korvel::win32 {

// The length of the part of `path` that create_directories never creates: "C:\",
// "\\server\share\", "\\?\C:\", "\\?\UNC\server\share\", "\" (root of the current drive),
// or nothing for a relative path.
std::size_t root_length(const std::wstring& path);

// Whether a folder's list of permissions passes any entry on to the files made in it (an
// entry that files inherit); a file reset to inherit there would be left with none.
bool passes_on_to_files(const ACL* dacl);

// The process's current directory as the system gives it, never rewritten (whether the
// program folder is lost is read from it); empty when the system gives none.
std::wstring current_directory();

// `path` in long-name and in short (8.3) form; the path as given where there is none.
std::wstring long_path_name(const std::wstring& path);
std::wstring short_path_name(const std::wstring& path);

class Win32FileSystem final : public platform::FileSystem {
public:
    bool exists(const std::wstring& path) override;
    std::optional<std::uint32_t> attributes(const std::wstring& path) override;
    bool set_attributes(const std::wstring& path, std::uint32_t attributes) override;
    std::optional<std::uint64_t> file_size(const std::wstring& path) override;

    std::optional<std::vector<platform::DirEntry>> list(const std::wstring& folder) override;
    platform::LookUp look_up(const std::wstring& path) override;
    platform::LookUp look_up_by_making(const std::wstring& path) override;

    bool copy(const std::wstring& from, const std::wstring& to) override;
    bool remove(const std::wstring& path) override;
    bool rename_no_replace(const std::wstring& from, const std::wstring& to) override;
    bool rename_replacing(const std::wstring& from, const std::wstring& to) override;
    bool link_aside_unused(const std::wstring& target, const std::wstring& aside) override;
    bool same_contents(const std::wstring& a, const std::wstring& b) override;
    std::unique_ptr<platform::HeldFile> copy_held(const std::wstring& from,
                                                  const std::wstring& to) override;
    std::unique_ptr<platform::HeldFile> hold_to_move(const std::wstring& path) override;
    std::uint64_t unique_stamp() override;
    std::optional<std::uint64_t> volume_serial(const std::wstring& path) override;
    platform::LockAttempt try_lock(const std::wstring& path) override;
    void wait_for_retry(std::chrono::milliseconds pause) override;

    std::optional<std::string> read_file(const std::wstring& path) override;
    bool write_file(const std::wstring& path, const std::string& contents) override;

    bool create_directory(const std::wstring& path) override;
    bool remove_directory(const std::wstring& path) override;
    void create_directories(const std::wstring& path) override;

    std::wstring current_directory() override;
    bool set_current_directory(const std::wstring& path) override;
    std::wstring short_path(const std::wstring& path) override;
    std::wstring long_path(const std::wstring& path) override;
    std::uint32_t last_error() override { return last_error_; }
    // Takes the thread's error at once, before another call can change it; false, so that
    // a failing step can return it.
    static bool failed(DWORD error = GetLastError()) {
        last_error_ = error;
        return false;
    }

    // What a file in `folder` has once it takes the folder's permissions, as the first file
    // there that took them showed; empty until then. Used by the thread that installs.
    std::vector<unsigned char>& inherited_permissions(const std::wstring& folder) {
        return inherited_permissions_[folder];
    }
    // Gives the file (open with WRITE_DAC and READ_CONTROL, at `path`) the permissions its
    // folder passes on; refused where the folder passes on none. Used by the thread that
    // installs.
    bool reset_to_folder_permissions(HANDLE file, const std::wstring& path);

private:
    // Kept per thread, as the system keeps its own: the end of an update may run on a
    // thread of its own while the launch goes on.
    static thread_local std::uint32_t last_error_;
    std::map<std::wstring, std::vector<unsigned char>> inherited_permissions_;
    std::map<std::wstring, int> passes_permissions_;  // per folder, once asked
    std::vector<char> copy_buffer_;  // one for every copy: sized once, not per file
};

}  // namespace korvel::win32
