#pragma once
// The real file system, killed (an exception the installer does not catch) at operation
// `crash_at` of those that touch the disk, for the tests that kill an update at every point.
// The update's own operations (held copies or moves and what is done through the holds)
// count too.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/win32/system/file_system.h"
#include "test_support.h"

namespace korvel::test {

struct Killed {};

// How the staged files get into place: copied, or moved (klUtemp and the program folder
// on one volume, as the real file system tells).
enum class InstallPath { copies, moves };

class KillableFileSystem final : public platform::FileSystem {
public:
    explicit KillableFileSystem(InstallPath path) : moves_(path == InstallPath::moves) {}

    int operations = 0;
    int crash_at = -1;

    bool exists(const std::wstring& p) override { return real_.exists(p); }
    std::optional<std::uint32_t> attributes(const std::wstring& p) override {
        return real_.attributes(p);
    }
    bool set_attributes(const std::wstring& p, std::uint32_t a) override {
        return step() && real_.set_attributes(p, a);
    }
    std::optional<std::uint64_t> file_size(const std::wstring& p) override {
        return real_.file_size(p);
    }
    std::optional<std::vector<platform::DirEntry>> list(const std::wstring& f) override {
        step();
        return real_.list(f);
    }
    platform::LookUp look_up(const std::wstring& p) override {
        step();
        return real_.look_up(p);
    }
    platform::LookUp look_up_by_making(const std::wstring& p) override {
        step();
        return real_.look_up_by_making(p);
    }
    std::uint64_t unique_stamp() override { return real_.unique_stamp(); }
    bool copy(const std::wstring& a, const std::wstring& b) override {
        return step() && real_.copy(a, b);
    }
    bool remove(const std::wstring& p) override { return step() && real_.remove(p); }
    bool rename_no_replace(const std::wstring& a, const std::wstring& b) override {
        return step() && real_.rename_no_replace(a, b);
    }
    bool rename_replacing(const std::wstring& a, const std::wstring& b) override {
        return step() && real_.rename_replacing(a, b);
    }
    bool link_aside_unused(const std::wstring& a, const std::wstring& b) override {
        return step() && real_.link_aside_unused(a, b);
    }
    bool same_contents(const std::wstring& a, const std::wstring& b) override {
        return step() && real_.same_contents(a, b);
    }
    std::optional<std::string> read_file(const std::wstring& p) override {
        step();
        return real_.read_file(p);
    }
    bool write_file(const std::wstring& p, const std::string& c) override {
        return step() && real_.write_file(p, c);
    }
    bool create_directory(const std::wstring& p) override {
        return step() && real_.create_directory(p);
    }
    bool remove_directory(const std::wstring& p) override {
        return step() && real_.remove_directory(p);
    }
    void create_directories(const std::wstring& p) override { real_.create_directories(p); }
    std::wstring current_directory() override { return real_.current_directory(); }
    bool set_current_directory(const std::wstring& p) override {
        return real_.set_current_directory(p);
    }
    std::wstring short_path(const std::wstring& p) override { return real_.short_path(p); }
    std::wstring long_path(const std::wstring& p) override { return real_.long_path(p); }

    std::unique_ptr<platform::HeldFile> copy_held(const std::wstring& a,
                                                  const std::wstring& b) override {
        step();
        auto held = real_.copy_held(a, b);
        return held ? std::make_unique<Held>(*this, std::move(held)) : nullptr;
    }
    std::unique_ptr<platform::HeldFile> hold_to_move(const std::wstring& p) override {
        step();
        auto held = real_.hold_to_move(p);
        return held ? std::make_unique<Held>(*this, std::move(held)) : nullptr;
    }
    // Copies only: a volume that cannot be told is never taken for the same.
    std::optional<std::uint64_t> volume_serial(const std::wstring& p) override {
        return moves_ ? real_.volume_serial(p) : std::nullopt;
    }
    platform::LockAttempt try_lock(const std::wstring& p) override { return real_.try_lock(p); }
    void wait_for_retry(std::chrono::milliseconds pause) override { real_.wait_for_retry(pause); }
    std::uint32_t last_error() override { return real_.last_error(); }

private:
    // A real hold whose changes count as operations too.
    class Held final : public platform::HeldFile {
    public:
        Held(KillableFileSystem& files, std::unique_ptr<platform::HeldFile> real)
            : files_(files), real_(std::move(real)) {}
        bool remove_if_same_as(const std::wstring& copy) override {
            return files_.step() && real_->remove_if_same_as(copy);
        }
        bool rename_no_replace(const std::wstring& to) override {
            return files_.step() && real_->rename_no_replace(to);
        }
        bool rename_replacing(const std::wstring& to) override {
            return files_.step() && real_->rename_replacing(to);
        }
        bool flush_to_disk() override { return files_.step() && real_->flush_to_disk(); }
        bool take_folder_permissions() override {
            return files_.step() && real_->take_folder_permissions();
        }

    private:
        KillableFileSystem& files_;
        std::unique_ptr<platform::HeldFile> real_;
    };

    bool step() {
        if (operations++ == crash_at) throw Killed{};
        return true;
    }
    const bool moves_;
    win32::Win32FileSystem real_;
};

// A program folder as the current directory, with a staged batch that replaces a file,
// replaces a read-only one and adds one.
inline void stage_batch(const TempFolder& dir) {
    ASSERT_TRUE(SetCurrentDirectoryW(dir.path().c_str()));
    CreateDirectoryW((dir / L"klUtemp").c_str(), nullptr);
    write_bytes(dir / L"a.dll", "a-old");
    write_bytes(dir / L"ro.dat", "ro-old");
    SetFileAttributesW((dir / L"ro.dat").c_str(), FILE_ATTRIBUTE_READONLY);
    write_bytes(dir / L"klUtemp\\a.dll", "a-new");
    write_bytes(dir / L"klUtemp\\ro.dat", "ro-new");
    write_bytes(dir / L"klUtemp\\new.txt", "n");
}

}  // namespace korvel::test
