#pragma once
// The program folder's files as the holder of the installer's lock may change them: before
// every step that changes a name (or a file by its handle), the lock is checked. A lock on a
// file server is an open handle, which the server closes when the connection drops; another
// launcher may then take it and end the batch. From then on this one changes nothing more.
#include <memory>

#include "platform/file_system.h"

namespace korvel::update {

class LockedFiles final : public platform::FileSystem {
public:
    LockedFiles(platform::FileSystem& files, platform::FileLock& lock) : files_(files), lock_(lock) {}

    // Whether a check found the lock gone.
    bool lost() const { return lost_; }

    // Questions go straight to the system.
    bool exists(const std::wstring& path) override { return ask().exists(path); }
    std::optional<std::uint32_t> attributes(const std::wstring& path) override {
        return ask().attributes(path);
    }
    std::optional<std::uint64_t> file_size(const std::wstring& path) override {
        return ask().file_size(path);
    }
    std::optional<std::vector<platform::DirEntry>> list(const std::wstring& folder) override {
        return ask().list(folder);
    }
    platform::LookUp look_up(const std::wstring& path) override { return ask().look_up(path); }
    // It makes the name for a moment: a change.
    platform::LookUp look_up_by_making(const std::wstring& path) override;
    bool same_contents(const std::wstring& a, const std::wstring& b) override {
        return ask().same_contents(a, b);
    }
    std::optional<std::uint64_t> volume_serial(const std::wstring& path) override {
        return ask().volume_serial(path);
    }
    std::uint64_t unique_stamp() override { return ask().unique_stamp(); }
    std::optional<std::string> read_file(const std::wstring& path) override {
        return ask().read_file(path);
    }
    void wait_for_retry(std::chrono::milliseconds pause) override { files_.wait_for_retry(pause); }
    platform::LockAttempt try_lock(const std::wstring& path) override { return ask().try_lock(path); }
    std::wstring current_directory() override { return files_.current_directory(); }
    bool set_current_directory(const std::wstring& path) override {
        return files_.set_current_directory(path);
    }
    std::wstring short_path(const std::wstring& path) override { return files_.short_path(path); }
    std::wstring long_path(const std::wstring& path) override { return files_.long_path(path); }
    std::uint32_t last_error() override {
        return refused_ ? platform::error::lock_lost : files_.last_error();
    }

    // Changes, only while the lock is held.
    bool set_attributes(const std::wstring& path, std::uint32_t attributes) override;
    bool copy(const std::wstring& from, const std::wstring& to) override;
    bool remove(const std::wstring& path) override;
    bool rename_no_replace(const std::wstring& from, const std::wstring& to) override;
    bool rename_replacing(const std::wstring& from, const std::wstring& to) override;
    bool link_aside_unused(const std::wstring& target, const std::wstring& aside) override;
    std::unique_ptr<platform::HeldFile> copy_held(const std::wstring& from,
                                                  const std::wstring& to) override;
    std::unique_ptr<platform::HeldFile> hold_to_move(const std::wstring& path) override;
    bool write_file(const std::wstring& path, const std::string& contents) override;
    bool create_directory(const std::wstring& path) override;
    bool remove_directory(const std::wstring& path) override;
    void create_directories(const std::wstring& path) override;

    // True while the lock is held; once it is found gone, false for good.
    bool held();

private:
    platform::FileSystem& ask() {
        refused_ = false;
        return files_;
    }

    platform::FileSystem& files_;
    platform::FileLock& lock_;
    bool lost_ = false;
    bool refused_ = false;  // the latest call was refused for the lost lock
};

}  // namespace korvel::update
