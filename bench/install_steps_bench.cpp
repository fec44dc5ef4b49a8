// Where the update installer's time goes: the installer on the real file system, in this
// process, with every file-system operation it makes timed by kind. Prints figures only.
//
//   korvel_install_steps_bench <files> <bytes per file> [folder]
//
// The program folder (default %TEMP%\Korvel install steps) gets <files> small namesakes and
// as many staged files of the given size in klUtemp, as an update would find them.
#include <windows.h>

#include <cstdio>
#include <map>
#include <string>

#include "bench/bench_support.h"
#include "update/update_installer.h"
#include "platform/win32/system/file_system.h"

namespace {

using korvel::bench::ms;
using korvel::bench::now_100ns;

// Forwards to the real file system and adds each call's time to its kind.
class TimedFileSystem final : public korvel::platform::FileSystem {
public:
    // One row of the printed table. The time adds up in 100 ns units, as the clock gives it, and
    // becomes milliseconds only at printing, so 25000 here shows as 2.5 ms.
    struct Tally {
        int calls = 0;
        std::int64_t time = 0;
    };
    // Keyed by the kind's text, so calls that pass the same text share a row and the table comes
    // out in alphabetical order, with the "held: ..." rows together. A kind that is never called
    // gets no row.
    std::map<std::string, Tally> tally;

    // Runs f between two clock readings and hands its result back unchanged, so the installer
    // takes the same decisions as it would without the wrapper. The result is kept in a variable
    // while the clock is read again, so f must return a value: a void call has to be wrapped in a
    // lambda that returns something.
    template <typename F>
    auto timed(const char* kind, F f) {
        const std::int64_t t0 = now_100ns();
        auto result = f();
        // The first use of a kind creates a zeroed tally here. The look-up comes before the second
        // clock reading, so its small cost counts towards the operation.
        Tally& t = tally[kind];
        ++t.calls;
        t.time += now_100ns() - t0;
        return result;
    }


    bool exists(const std::wstring& p) override { return timed("exists", [&] { return real_.exists(p); }); }
    std::optional<std::uint32_t> attributes(const std::wstring& p) override {
        return timed("attributes", [&] { return real_.attributes(p); });
    }
    bool set_attributes(const std::wstring& p, std::uint32_t a) override {
        return timed("set_attributes", [&] { return real_.set_attributes(p, a); });
    }
    std::optional<std::uint64_t> file_size(const std::wstring& p) override {
        return timed("file_size", [&] { return real_.file_size(p); });
    }
    std::optional<std::vector<korvel::platform::DirEntry>> list(const std::wstring& f) override {
        return timed("list", [&] { return real_.list(f); });
    }
    korvel::platform::LookUp look_up(const std::wstring& p) override {
        return timed("look_up", [&] { return real_.look_up(p); });
    }
    korvel::platform::LookUp look_up_by_making(const std::wstring& p) override {
        return timed("look_up_by_making", [&] { return real_.look_up_by_making(p); });
    }
    // Passed on untimed: whatever this takes shows up in the last row of the table, "the rest",
    // not in a row of its own.
    std::uint64_t unique_stamp() override { return real_.unique_stamp(); }
    bool copy(const std::wstring& a, const std::wstring& b) override {
        return timed("copy", [&] { return real_.copy(a, b); });
    }
    std::unique_ptr<korvel::platform::HeldFile> copy_held(const std::wstring& a,
                                                          const std::wstring& b) override {
        // Two steps: the inner call times the copy itself, then the hold it returned is wrapped so
        // that what the installer later does through it is timed as well, under the "held: ..."
        // kinds.
        return timed_hold(timed("copy_held", [&] { return real_.copy_held(a, b); }));
    }
    std::unique_ptr<korvel::platform::HeldFile> hold_to_move(const std::wstring& p) override {
        return timed_hold(timed("hold_to_move", [&] { return real_.hold_to_move(p); }));
    }
    bool remove(const std::wstring& p) override { return timed("remove", [&] { return real_.remove(p); }); }
    bool rename_no_replace(const std::wstring& a, const std::wstring& b) override {
        return timed("rename_no_replace", [&] { return real_.rename_no_replace(a, b); });
    }
    bool rename_replacing(const std::wstring& a, const std::wstring& b) override {
        return timed("rename_replacing", [&] { return real_.rename_replacing(a, b); });
    }
    bool link_aside_unused(const std::wstring& a, const std::wstring& b) override {
        return timed("link_aside_unused", [&] { return real_.link_aside_unused(a, b); });
    }
    std::optional<std::uint64_t> volume_serial(const std::wstring& p) override {
        return timed("volume_serial", [&] { return real_.volume_serial(p); });
    }
    korvel::platform::LockAttempt try_lock(const std::wstring& p) override {
        return timed("try_lock", [&] { return real_.try_lock(p); });
    }
    void wait_for_retry(std::chrono::milliseconds pause) override {
        // The real wait returns nothing, so the lambda returns true to give timed a value to keep.
        // With a row of their own, pauses between retries are not mistaken for the installer's own
        // work.
        timed("wait_for_retry", [&] {
            real_.wait_for_retry(pause);
            return true;
        });
    }
    bool same_contents(const std::wstring& a, const std::wstring& b) override {
        return timed("same_contents", [&] { return real_.same_contents(a, b); });
    }
    std::optional<std::string> read_file(const std::wstring& p) override {
        return timed("read_file", [&] { return real_.read_file(p); });
    }
    bool write_file(const std::wstring& p, const std::string& c) override {
        return timed("write_file", [&] { return real_.write_file(p, c); });
    }
    bool create_directory(const std::wstring& p) override {
        return timed("create_directory", [&] { return real_.create_directory(p); });
    }
    bool remove_directory(const std::wstring& p) override {
        return timed("remove_directory", [&] { return real_.remove_directory(p); });
    }
    // This call and the current-directory, long_path and last_error calls below are also untimed
    // and fall into "the rest".
    void create_directories(const std::wstring& p) override { real_.create_directories(p); }
    std::wstring current_directory() override { return real_.current_directory(); }
    bool set_current_directory(const std::wstring& p) override {
        return real_.set_current_directory(p);
    }
    std::wstring short_path(const std::wstring& p) override {
        return timed("short_path", [&] { return real_.short_path(p); });
    }
    std::wstring long_path(const std::wstring& p) override { return real_.long_path(p); }
    std::uint32_t last_error() override { return real_.last_error(); }

    korvel::win32::Win32FileSystem real_;

private:
    // A held file whose moves and deletions are timed too.
    class TimedHold final : public korvel::platform::HeldFile {
    public:
        // Takes over the real hold but only refers to the file system, whose tally is written to
        // even from the destructor. A hold must therefore be destroyed before the TimedFileSystem
        // that made it.
        TimedHold(TimedFileSystem& files, std::unique_ptr<korvel::platform::HeldFile> real)
            : files_(files), real_(std::move(real)) {}
        bool remove_if_same_as(const std::wstring& copy) override {
            return files_.timed("held: remove", [&] { return real_->remove_if_same_as(copy); });
        }
        bool rename_no_replace(const std::wstring& to) override {
            return files_.timed("held: rename_no_replace", [&] { return real_->rename_no_replace(to); });
        }
        bool rename_replacing(const std::wstring& to) override {
            return files_.timed("held: rename_replacing", [&] { return real_->rename_replacing(to); });
        }
        bool flush_to_disk() override {
            return files_.timed("held: flush_to_disk", [&] { return real_->flush_to_disk(); });
        }
        bool take_folder_permissions() override {
            return files_.timed("held: take_folder_permissions",
                                [&] { return real_->take_folder_permissions(); });
        }
        ~TimedHold() override {
            files_.timed("held: let go", [&] {
                // Letting go is reset by hand so that it happens between the clock readings; left
                // to the member's own destruction, it would run after this body and go uncounted.
                real_.reset();
                return true;
            });
        }

    private:
        TimedFileSystem& files_;
        std::unique_ptr<korvel::platform::HeldFile> real_;
    };

    std::unique_ptr<korvel::platform::HeldFile> timed_hold(
        std::unique_ptr<korvel::platform::HeldFile> real) {
        // A failed copy_held or hold_to_move must still look like a failure to the installer: a
        // wrapper around nothing would pass for a hold and then call through a null pointer.
        if (!real) return nullptr;
        return std::make_unique<TimedHold>(*this, std::move(real));
    }
};

// Writes the file in pieces of up to 64 KiB: 150000 bytes go out as 65536, 65536 and 18928.
// CREATE_ALWAYS empties a file left by an earlier run, and a size of 0 gives an empty file.
void write_file(const std::wstring& path, std::size_t size, char seed) {
    korvel::win32::unique_file file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr,
                                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    std::string chunk(64 * 1024, seed);
    for (std::size_t done = 0; done < size;) {
        const DWORD part = static_cast<DWORD>(std::min(chunk.size(), size - done));
        DWORD written = 0;
        // A write that reports success but moves no bytes would leave done unchanged and the loop
        // endless, hence the second test.
        if (!WriteFile(file.get(), chunk.data(), part, &written, nullptr) || written == 0) return;
        done += written;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::printf("usage: korvel_install_steps_bench <files> <bytes per file> [folder]\n");
        return 2;
    }
    const int count = std::atoi(argv[1]);
    const std::size_t size = static_cast<std::size_t>(std::atoll(argv[2]));
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // GetTempPathW ends its result with a backslash, so the name is appended directly.
    const std::wstring folder =
        argc > 3 ? korvel::bench::widen(argv[3]) : std::wstring(temp) + L"Korvel install steps";
    // Makes one level only, so the parent of a folder given on the command line must exist. A
    // folder that is already there is used as it is.
    CreateDirectoryW(folder.c_str(), nullptr);
    CreateDirectoryW((folder + L"\\klUtemp").c_str(), nullptr);
    for (int i = 0; i < count; ++i) {
        const std::wstring name = L"file" + std::to_wstring(i) + L".dat";
        // The old and the staged file differ at every size: by their fill at 100 bytes, by their
        // length otherwise.
        write_file(folder + L"\\" + name, 100, 'o');
        write_file(folder + L"\\klUtemp\\" + name, size, 'n');
    }
    // On disk first, as an update staged at an earlier session is.
    for (int i = 0; i < count; ++i) {
        const std::wstring name = L"file" + std::to_wstring(i) + L".dat";
        korvel::bench::put_on_disk(folder + L"\\" + name);
        korvel::bench::put_on_disk(folder + L"\\klUtemp\\" + name);
    }
    // The installer call below is given no folder, so the current directory is what points it at
    // this one.
    SetCurrentDirectoryW(folder.c_str());

    TimedFileSystem files;
    std::vector<korvel::platform::DirEntry> staged;
    korvel::update::InstallReport report;
    const std::int64_t t0 = now_100ns();
    const auto result = korvel::update::install_staged_files(files, staged, &report);
    const double total = ms(now_100ns() - t0);

    std::printf("%d files x %zu bytes: %s in %.1f ms (%.2f ms per file)\n", count, size,
                result == korvel::update::InstallResult::installed ? "installed" : "NOT installed",
                total, total / count);
    std::printf("%-18s %8s %10s %10s\n", "operation", "calls", "total ms", "per call");
    double counted = 0;
    // Dividing by the calls needs no guard, since a row is created only where its count is raised
    // at once.
    for (const auto& [kind, t] : files.tally) {
        std::printf("%-18s %8d %10.1f %10.3f\n", kind.c_str(), t.calls, ms(t.time),
                    ms(t.time) / t.calls);
        counted += ms(t.time);
    }
    // Rows do not overlap, because the wrappers call the real objects and not each other, so the
    // remainder is the installer's own work plus the untimed calls: 120.0 ms in total with 110.5
    // counted leaves 9.5.
    std::printf("%-18s %8s %10.1f\n", "the rest", "", total - counted);
    // Windows keeps a process's current directory in use, so step out of the folder before ending.
    // Its files stay behind.
    SetCurrentDirectoryW(temp);
    // The table is printed for a failed install too; the exit code tells them apart, with 2 kept
    // for wrong usage.
    return result == korvel::update::InstallResult::installed ? 0 : 1;
}
