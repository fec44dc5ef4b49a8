#pragma once
// A whole site for runs of the launcher against fakes, with a disk that behaves like the
// real one where hostile states matter: the profile reads and writes through the disk (a
// setup file that is a folder, or whose folder is missing, reads as absent and takes no
// writes), paths longer than the system's limit fail, and a folder can refuse every
// change below it (a program folder the user may not write).
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "app/launcher.h"
#include "tests/host/fakes.h"

namespace korvel::hostile {

inline constexpr std::size_t kMaxPath = 259;  // MAX_PATH less its zero

inline std::wstring parent_of(const std::wstring& path) {
    const auto slash = path.find_last_of(L'\\');
    if (slash == std::wstring::npos) return {};
    if (slash == 2 && path[1] == L':') return path.substr(0, 3);
    return path.substr(0, slash);
}

class StrictDisk : public fake::FileSystem {
public:
    std::wstring read_only_below;  // a folder: nothing in it or below may change

    bool exists(const std::wstring& p) override { return fits(p) && fake::FileSystem::exists(p); }
    std::optional<std::uint32_t> attributes(const std::wstring& p) override {
        return fits(p) ? fake::FileSystem::attributes(p) : std::nullopt;
    }
    bool set_attributes(const std::wstring& p, std::uint32_t a) override {
        return may_change(p) && fake::FileSystem::set_attributes(p, a);
    }
    bool copy(const std::wstring& from, const std::wstring& to) override {
        return fits(from) && may_change(to) && fake::FileSystem::copy(from, to);
    }
    bool remove(const std::wstring& p) override {
        return may_change(p) && fake::FileSystem::remove(p);
    }
    bool rename_no_replace(const std::wstring& from, const std::wstring& to) override {
        return may_change(from) && may_change(to) && fake::FileSystem::rename_no_replace(from, to);
    }
    bool rename_replacing(const std::wstring& from, const std::wstring& to) override {
        return may_change(from) && may_change(to) && fake::FileSystem::rename_replacing(from, to);
    }
    bool link_aside_unused(const std::wstring& target, const std::wstring& aside) override {
        return may_change(target) && may_change(aside) &&
               fake::FileSystem::link_aside_unused(target, aside);
    }
    std::unique_ptr<platform::HeldFile> copy_held(const std::wstring& from,
                                                  const std::wstring& to) override {
        return fits(from) && may_change(to) ? held(fake::FileSystem::copy_held(from, to)) : nullptr;
    }
    std::unique_ptr<platform::HeldFile> hold_to_move(const std::wstring& p) override {
        return may_change(p) ? held(fake::FileSystem::hold_to_move(p)) : nullptr;
    }
    platform::LookUp look_up_by_making(const std::wstring& p) override {
        if (!may_change(p)) return {platform::LookUp::Answer::no_answer, 0, last_error()};
        return fake::FileSystem::look_up_by_making(p);
    }
    // The lock is a file made in the folder it guards.
    platform::LockAttempt try_lock(const std::wstring& p) override {
        if (!may_change(p)) {
            platform::LockAttempt refused;
            refused.error = last_error();
            return refused;
        }
        return fake::FileSystem::try_lock(p);
    }
    bool same_contents(const std::wstring& a, const std::wstring& b) override {
        return fits(a) && fits(b) && fake::FileSystem::same_contents(a, b);
    }
    std::optional<std::string> read_file(const std::wstring& p) override {
        return fits(p) ? fake::FileSystem::read_file(p) : std::nullopt;
    }
    bool write_file(const std::wstring& p, const std::string& c) override {
        return may_change(p) && fake::FileSystem::write_file(p, c);
    }
    bool create_directory(const std::wstring& p) override {
        return may_change(p) && fake::FileSystem::create_directory(p);
    }
    bool remove_directory(const std::wstring& p) override {
        return may_change(p) && fake::FileSystem::remove_directory(p);
    }
    void create_directories(const std::wstring& p) override {
        if (may_change(p)) fake::FileSystem::create_directories(p);
    }

    bool fits(const std::wstring& p) const { return p.size() <= kMaxPath; }
    // A held file's own name passed the checks when it was held; a new name must pass them too.
    class StrictHeldFile : public platform::HeldFile {
    public:
        StrictHeldFile(StrictDisk& disk, std::unique_ptr<platform::HeldFile> held)
            : disk_(disk), held_(std::move(held)) {}
        bool remove_if_same_as(const std::wstring& copy) override {
            return held_->remove_if_same_as(copy);
        }
        bool rename_no_replace(const std::wstring& to) override {
            return disk_.may_change(to) && held_->rename_no_replace(to);
        }
        bool rename_replacing(const std::wstring& to) override {
            return disk_.may_change(to) && held_->rename_replacing(to);
        }
        bool flush_to_disk() override { return held_->flush_to_disk(); }
        bool take_folder_permissions() override { return held_->take_folder_permissions(); }

    private:
        StrictDisk& disk_;
        std::unique_ptr<platform::HeldFile> held_;
    };
    std::unique_ptr<platform::HeldFile> held(std::unique_ptr<platform::HeldFile> file) {
        if (!file) return nullptr;
        return std::make_unique<StrictHeldFile>(*this, std::move(file));
    }
    // False with the system's error for a path too long or a folder the user may not change.
    bool may_change(const std::wstring& p) {
        if (!fits(p)) return fail(206);  // ERROR_FILENAME_EXCED_RANGE
        if (read_only_below.empty()) return true;
        const std::wstring folder = fake::lower(read_only_below);
        const std::wstring path = fake::lower(p);
        return (path != folder && path.rfind(folder + L"\\", 0) != 0) ||
               fail(platform::error::access_denied);
    }
};

// The Windows profile functions over the disk: names match regardless of case (the
// fake's keys), the file must be a file in an existing folder, and a write creates it.
class DiskProfile : public platform::Profile {
public:
    DiskProfile(fake::Profile& keys, StrictDisk& disk) : keys_(keys), disk_(disk) {}

    std::wstring read(const std::wstring& file, const std::wstring& section,
                      const std::wstring& key, const std::wstring& fallback) override {
        if (!usable(file)) return fallback;
        return keys_.read(full(file), section, key, fallback);
    }
    void write(const std::wstring& file, const std::wstring& section, const std::wstring& key,
               const std::wstring& value) override {
        keys_.log.push_back(L"write " + section + L"/" + key + L"=" + value);
        const std::wstring path = full(file);
        if (!usable(file) || !disk_.may_change(path)) return;
        keys_.set(path, section, key, value);
        if (!disk_.node(path)) disk_.add_file(path, "[ini]");
    }

    // The keys of a file as a site left them, before the run.
    void set(const std::wstring& file, const std::wstring& section, const std::wstring& key,
             const std::wstring& value) {
        keys_.set(full(file), section, key, value);
    }
    std::optional<std::wstring> value(const std::wstring& file, const std::wstring& section,
                                      const std::wstring& key) const {
        return keys_.value(full(file), section, key);
    }

private:
    std::wstring full(const std::wstring& file) const {
        return file.rfind(L".\\", 0) == 0 ? disk_.cwd + file.substr(1) : file;
    }
    bool usable(const std::wstring& file) const {
        const std::wstring path = full(file);
        if (!disk_.fits(path)) return false;
        if (const auto* node = disk_.node(path)) return !node->directory;
        const auto* folder = disk_.node(parent_of(path));
        return folder && folder->directory;
    }
    fake::Profile& keys_;
    StrictDisk& disk_;
};

// The accounting program as the launcher's probe meets it: it may act at each probe
// (write a signal into the setup file) before the probe's answer.
class ProgramProbe : public fake::MutexProbe {
public:
    std::function<void(int probe)> on_probe;
    platform::ProbeResult probe(const std::wstring& name) override {
        if (on_probe) on_probe(probes_++);
        return fake::MutexProbe::probe(name);
    }

private:
    int probes_ = 0;
};

// A program folder with the launcher, the accounting program, a control file, the
// manifest source and a program file; a user's application-data folder; the accounting
// program takes over at once unless a case says otherwise.
struct Site {
    static constexpr const wchar_t* kFolder = L"C:\\Program Files\\Ostrel Korvel";
    static constexpr const wchar_t* kAppData = L"C:\\users\\u\\AppData\\Roaming";
    static constexpr const wchar_t* kSwitches = L"U=anna /C";
    static constexpr const wchar_t* kArguments = L"V=Korvel U=anna /C";

    fake::Profile keys;
    StrictDisk files;
    DiskProfile profile{keys, files};
    fake::System system;
    fake::ProcessStarter processes;
    ProgramProbe mutexes;
    fake::Dialogs dialogs;
    fake::Window window;
    fake::FolderTests folder_tests{files};
    fake::Log log;
    fake::BackgroundWork background;
    Platform platform{profile, files,  system,       processes, mutexes,
                      dialogs, window, folder_tests, log,       background};
    ProgramState program;
    std::optional<int> exit_code;  // set when the run ended the process

    Site() {
        for (const wchar_t* folder : {L"C:\\", L"C:\\windows", L"C:\\users", L"C:\\users\\u",
                                      L"C:\\users\\u\\AppData", kAppData, L"C:\\Program Files"})
            files.add_folder(folder);
        program_folder(kFolder);
        system.app_data = kAppData;
        mutexes.fallback = platform::ProbeResult::exists;
        window.event_limit = 5000;  // a run that gets there would never have ended
    }

    // Moves the site to another program folder (created, with the same files).
    void program_folder(const std::wstring& folder) {
        files.create_directories(folder);
        files.cwd = folder;
        file(L"Korvel.exe", "launcher");
        file(L"mercat.exe", "accounting program");
        file(L"control.dat", "control");
        file(L"mercatmanifest.xml", "<assembly/>");
        file(L"a.dll", "a-old");
        system.command = L"\"" + in(L"Korvel.exe") + L"\" " + kSwitches;
    }

    std::wstring in(const std::wstring& relative) const { return files.cwd + L"\\" + relative; }
    void file(const std::wstring& relative, const std::string& contents) {
        files.create_directories(parent_of(in(relative)));
        files.add_file(in(relative), contents);
    }
    std::wstring settings_folder() const { return std::wstring(kAppData) + L"\\Ostrel"; }
    std::wstring setup_file() const { return settings_folder() + L"\\KLSetup.ini"; }

    // Every entry below the program folder: "<dir>" or contents and attributes.
    std::map<std::wstring, std::string> program_files() const {
        std::map<std::wstring, std::string> out;
        const std::wstring below = fake::lower(files.cwd) + L"\\";
        for (const auto& path : files.paths()) {
            const std::wstring key = fake::lower(path);
            if (key.rfind(below, 0) != 0) continue;
            const auto* node = files.node(path);
            out[key.substr(below.size())] =
                node->directory ? "<dir>"
                                : node->contents + " [" + std::to_string(node->attributes) + "]";
        }
        return out;
    }

    void run() {
        start_program(platform, program);
        try {
            Main(platform, program);
        } catch (const fake::System::Exit& exit) {
            exit_code = exit.code;
        }
    }

    // The run reached the start of the accounting program with the switches it was given
    // and ended through its window.
    ::testing::AssertionResult launched() const {
        if (exit_code)
            return ::testing::AssertionFailure() << "ended with exit code " << *exit_code;
        if (window.is_open()) return ::testing::AssertionFailure() << "the window is still open";
        if (processes.starts.size() != 1)
            return ::testing::AssertionFailure() << processes.starts.size() << " starts";
        if (processes.starts[0].exe != L"Mercat.exe" || processes.starts[0].args != kArguments)
            return ::testing::AssertionFailure() << "started with other switches";
        return ::testing::AssertionSuccess();
    }
};

}  // namespace korvel::hostile
