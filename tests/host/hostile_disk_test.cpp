// Odd file-system states in a whole run against fakes: a file where a folder is expected
// and the other way round, a settings folder that cannot be made, a 0-byte staged file,
// names outside the ANSI code page, paths near the system's limit, a program folder the
// user may not write. Each run ends, the accounting program is started, and no file is
// lost: every staged file is still staged or installed whole, every other program file
// is as it was, and no working file of the installer's is left behind.
#include <gtest/gtest.h>

#include <functional>

#include "platform/file_system.h"
#include "tests/host/hostile_site.h"

namespace korvel::hostile {
namespace {

using Files = std::map<std::wstring, std::string>;

// The site shows a file as its contents plus " [attributes]". Cutting at the last " [" turns
// "a-old [0]" into "a-old" even if the contents hold " [" themselves; "<dir>" has no such mark and
// comes back whole.
std::string contents_of(const std::string& shown) { return shown.substr(0, shown.rfind(" [")); }

// For messages only: two different names can narrow to the same text, so the result must not serve
// as a key.
std::string narrow(const std::wstring& s) {
    std::string out;
    for (const wchar_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// Nothing lost between two views of the program folder (keys in lower case).
void nothing_lost(const Files& before, const Files& after, bool batch_may_wait) {
    const std::wstring staging = L"klutemp\\";
    // The bare name of a file lying directly in the staging folder, or empty for anything else:
    // "klutemp\a.dll" gives "a.dll", while folders and files deeper down give nothing. Pass only
    // keys of before, because at() throws on any other path.
    const auto staged_name = [&](const std::wstring& path) -> std::wstring {
        if (path.rfind(staging, 0) != 0) return {};
        const std::wstring name = path.substr(staging.size());
        if (name.find(L'\\') != std::wstring::npos || before.at(path) == "<dir>") return {};
        return name;
    };
    // Filled in a pass of its own because the next loop may meet a program file before its update:
    // "a.dll" sorts ahead of "klutemp\a.dll".
    std::map<std::wstring, std::string> staged;  // name -> contents
    for (const auto& [path, shown] : before)
        if (const auto name = staged_name(path); !name.empty()) staged[name] = contents_of(shown);

    for (const auto& [path, shown] : before) {
        SCOPED_TRACE(narrow(path));
        const auto now = after.find(path);
        if (const auto name = staged_name(path); !name.empty()) {
            // A file still waiting must match in contents and attributes; an installed one is
            // compared by contents alone.
            const bool still_staged = now != after.end() && now->second == shown;
            const auto installed = after.find(name);
            // A staged file that shares its name with a program folder may end up inside that
            // folder, so "reports\reports" counts as installed too.
            const auto into_folder = after.find(name + L"\\" + name);
            const bool is_installed =
                (installed != after.end() && contents_of(installed->second) == staged[name]) ||
                (into_folder != after.end() && contents_of(into_folder->second) == staged[name]);
            EXPECT_TRUE(still_staged || is_installed) << "a staged file was lost";
            continue;
        }
        // Exempt here and in the loop below, so a state that cares about the manifest has to test
        // it in its own check.
        if (path == L"mercat.exe.manifest") continue;  // provided or withdrawn as asked
        if (staged.count(path) && now != after.end() && contents_of(now->second) == staged[path])
            continue;  // replaced by its update
        EXPECT_TRUE(now != after.end() && now->second == shown) << "a program file changed";
    }
    for (const auto& [path, shown] : after) {
        if (before.count(path)) continue;
        // The last part of the path; without a backslash, npos + 1 wraps to 0 and the whole path
        // is the name.
        const std::wstring name = path.substr(path.rfind(L'\\') + 1);
        if (path == L"mercat.exe.manifest" || staged.count(path) ||
            (path.find(L'\\') != std::wstring::npos && staged.count(name)))
            continue;
        if (batch_may_wait && path.rfind(L"klutemp\\~korvel-install", 0) == 0) continue;
        ADD_FAILURE() << "left behind: " << narrow(path);
    }
}

struct State {
    const char* what;
    std::function<void(Site&)> prepare;
    std::function<void(Site&, const Files& before, const Files& after)> check;
    bool batch_may_wait = false;  // a batch that cannot be ended keeps its record
};

// Site answers "exists" by default, which lets the accounting program take over at once; these
// answers keep the launcher waiting long enough for the mode to show.
void set_up_mode(Site& s) {
    // Past the 150th timer event, where the wait shows which mode it is in.
    s.mutexes.answers.assign(160, platform::ProbeResult::missing);
}

// Only meaningful for a state whose prepare called set_up_mode.
void expect_set_up_mode(Site& s) {
    EXPECT_TRUE(s.window.visible[5]) << "no progress bar: not in set-up mode";
    EXPECT_FALSE(s.window.visible[6]);
}

// The length counts the four characters of ".dll", so 10 gives "nnnnnn.dll". It must be at least
// 4, or the unsigned subtraction wraps.
std::wstring long_name(std::size_t length) { return std::wstring(length - 4, L'n') + L".dll"; }

// The maps given to check have lower-case keys relative to the program folder, whereas paths built
// with in() keep their case. A missing entry makes at() throw, which fails the test.
const State kStates[] = {
    {"KLSetup.ini is a folder", [](Site& s) { s.files.create_directories(s.setup_file()); },
     [](Site& s, const Files&, const Files& after) {
         // DiskProfile treats a folder in the file's place as unusable: reads give their fallback
         // and writes are dropped, so the folder must survive the run.
         EXPECT_TRUE(s.files.node(s.setup_file())->directory);
         EXPECT_EQ(after.count(L"mercat.exe.manifest"), 1u);  // XPManifest's default
     }},
    {"Ostrel is a file: the settings folder cannot be made",
     [](Site& s) {
         s.files.add_file(s.settings_folder(), "a file");
         set_up_mode(s);
     },
     [](Site& s, const Files&, const Files& after) {
         EXPECT_EQ(s.files.contents(s.settings_folder()), "a file");
         expect_set_up_mode(s);
         EXPECT_EQ(after.count(L"mercat.exe.manifest"), 1u);  // the defaults apply
     }},
    {"the application-data folder lies on a drive that is not there",
     [](Site& s) {
         s.system.app_data = L"Q:\\Users\\u\\AppData\\Roaming";
         set_up_mode(s);
     },
     [](Site& s, const Files&, const Files&) { expect_set_up_mode(s); }},
    {"an application-data path near the limit: the setup file's path is too long",
     [](Site& s) {
         // 26 + 1 + 230 makes 257 characters, which still fits in 259, but adding "\Ostrel" gives
         // 264, so even the settings folder is past the limit.
         s.system.app_data = std::wstring(Site::kAppData) + L"\\" + std::wstring(230, L'd');
         set_up_mode(s);
     },
     [](Site& s, const Files&, const Files&) { expect_set_up_mode(s); }},
    {"the Windows folder's KLSetup.ini is a folder",
     [](Site& s) { s.files.add_folder(L"C:\\windows\\KLSetup.ini"); },
     [](Site& s, const Files&, const Files&) {
         // Neither Site nor prepare makes this file, so finding it as a plain file shows that the
         // run created it in the user's own folder.
         EXPECT_FALSE(s.files.node(s.setup_file())->directory);
     }},
    {"korvel.INI is a folder", [](Site& s) { s.files.add_folder(s.in(L"korvel.INI")); },
     [](Site& s, const Files&, const Files&) { EXPECT_EQ(s.program.font.size, -1); }},
    {"klUtemp is a file", [](Site& s) { s.file(L"klUtemp", "a file"); },
     [](Site&, const Files&, const Files& after) { EXPECT_EQ(after.at(L"a.dll"), "a-old [0]"); }},
    {"a staged file meets a folder holding a folder of its name",
     [](Site& s) {
         // Both places where Reports could be installed are now folders, so it has nowhere to go.
         // a.dll has no such obstacle and shows whether one blocked file holds back the rest.
         s.files.add_folder(s.in(L"Reports"));
         s.files.add_folder(s.in(L"Reports\\Reports"));
         s.file(L"klUtemp\\Reports", "r-new");
         s.file(L"klUtemp\\a.dll", "a-new");
     },
     [](Site&, const Files&, const Files& after) {
         EXPECT_EQ(after.at(L"a.dll"), "a-old [0]");  // all or nothing
     }},
    {"the installer's work folder name is taken by a plain file",
     [](Site& s) {
         // This file lies directly in klUtemp, so nothing_lost counts it as staged and demands
         // that its contents survive as well.
         s.file(L"klUtemp\\~korvel-install", "someone's");
         s.file(L"klUtemp\\a.dll", "a-new");
     },
     [](Site&, const Files&, const Files& after) { EXPECT_EQ(after.at(L"a.dll"), "a-old [0]"); }},
    {"a 0-byte staged file", [](Site& s) { s.file(L"klUtemp\\a.dll", ""); },
     [](Site&, const Files&, const Files& after) {
         EXPECT_EQ(after.at(L"a.dll"), " [0]");
         // nothing_lost would also accept a file that is still staged, so its departure from
         // klUtemp is tested here.
         EXPECT_EQ(after.count(L"klutemp\\a.dll"), 0u);
     }},
    {"staged names outside the ANSI code page",
     [](Site& s) {
         s.file(L"klUtemp\\\u03a9mega.dll", "omega");
         s.file(L"klUtemp\\\u4e2d\u6587 \xd83d\xde00.dll", "wide");
     },
     [](Site&, const Files&, const Files& after) {
         // The key keeps its capital omega although keys are lowered, so this relies on
         // fake::lower leaving that letter alone.
         EXPECT_EQ(after.at(L"\u03a9mega.dll"), "omega [0]");
         EXPECT_EQ(after.at(L"\u4e2d\u6587 \xd83d\xde00.dll"), "wide [0]");
     }},
    {"a staged file named like the installer's own temporary file",
     [](Site& s) {
         // A working copy written under this name would destroy "mine", so both files must arrive
         // with their own contents.
         s.file(L"klUtemp\\~korvel-new-0.tmp", "mine");
         s.file(L"klUtemp\\a.dll", "a-new");
     },
     [](Site&, const Files&, const Files& after) {
         EXPECT_EQ(after.at(L"~korvel-new-0.tmp"), "mine [0]");
         EXPECT_EQ(after.at(L"a.dll"), "a-new [0]");
     }},
    {"mercat.exe.manifest is a folder and XPManifest asks for none",
     [](Site& s) {
         s.files.add_folder(s.in(L"mercat.exe.manifest"));
         // Needed before the run: with no settings folder DiskProfile would return the fallback
         // for XPManifest, and the default asks for a manifest. The set below stores only the key
         // and puts no file on the disk.
         s.files.create_directories(s.settings_folder());
         s.profile.set(s.setup_file(), L"Ostrel Korvel", L"XPManifest", L"0");
     },
     [](Site&, const Files&, const Files& after) {
         EXPECT_EQ(after.at(L"mercat.exe.manifest"), "<dir>");
     }},
    {"mercatmanifest.xml is a folder and the manifest is wanted",
     [](Site& s) {
         // Site has already made this path a plain file, which has to go before a folder can take
         // its name.
         s.files.remove(s.in(L"mercatmanifest.xml"));
         s.files.add_folder(s.in(L"mercatmanifest.xml"));
     },
     [](Site&, const Files&, const Files& after) {
         EXPECT_EQ(after.count(L"mercat.exe.manifest"), 0u);
     }},
    {"a staged name that takes its path past the limit: the whole batch waits",
     [](Site& s) {
         // The program folder has 30 characters, so the name gets 259 - 30 - 1 = 228. Installed,
         // its path is exactly 259 and fits; under "klUtemp\" it is 267 and does not. add_file
         // skips the length check, which is how the file can be planted at all.
         s.file(L"klUtemp\\" + long_name(kMaxPath - s.files.cwd.size() - 1), "long");
         s.file(L"klUtemp\\a.dll", "a-new");
     },
     [](Site&, const Files&, const Files& after) { EXPECT_EQ(after.at(L"a.dll"), "a-old [0]"); }},
    {"a program folder near the limit: the installer's own paths are too long",
     [](Site& s) {
         // The folder has 233 characters. "\klUtemp\a.dll" brings that to 247, which fits, but
         // "\klUtemp\~korvel-install\batch.prepared" brings it to 272.
         s.program_folder(L"C:\\" + std::wstring(230, L'p'));
         s.file(L"klUtemp\\a.dll", "a-new");
     },
     [](Site&, const Files&, const Files& after) { EXPECT_EQ(after.at(L"a.dll"), "a-old [0]"); }},
    {"a program folder the user may not write",
     [](Site& s) {
         s.file(L"klUtemp\\a.dll", "a-new");
         // Set after the files are planted, because file() makes klUtemp through
         // create_directories, which this setting would refuse.
         s.files.read_only_below = s.files.cwd;
     },
     [](Site&, const Files& before, const Files& after) { EXPECT_EQ(after, before); }},
};

TEST(HostileDisk, EveryStateEndsTheRunStartsTheProgramAndLosesNothing) {
    for (const State& state : kStates) {
        SCOPED_TRACE(state.what);
        Site s;
        state.prepare(s);
        // Taken after prepare, so that the planted files count among those that must survive.
        const Files before = s.program_files();

        s.run();

        // Fails if the process exited early, the window is still open, or there was not exactly
        // one start with the expected switches. The file checks below run even then.
        EXPECT_TRUE(s.launched());
        const Files after = s.program_files();
        nothing_lost(before, after, state.batch_may_wait);
        state.check(s, before, after);
    }
}

// A folder the user may not write refuses every change below it, by name or through a held
// file, the lock's file included: the installer meets no way round it that Windows lacks.
TEST(HostileDisk, AFolderTheUserMayNotWriteRefusesEveryChangeBelowIt) {
    // Must spell the same folder as Site::kFolder, since the table is built before any Site
    // exists.
    const std::wstring in = L"C:\\Program Files\\Ostrel Korvel\\";
    const struct {
        const char* what;
        std::function<bool(StrictDisk&)> change;
    } kChanges[] = {
        {"set_attributes", [&](StrictDisk& d) { return d.set_attributes(in + L"a.dll", 0); }},
        {"copy", [&](StrictDisk& d) { return d.copy(in + L"a.dll", in + L"b.dll"); }},
        {"remove", [&](StrictDisk& d) { return d.remove(in + L"a.dll"); }},
        {"rename", [&](StrictDisk& d) { return d.rename_no_replace(in + L"a.dll", in + L"b"); }},
        {"rename_replacing",
         [&](StrictDisk& d) { return d.rename_replacing(in + L"a.dll", in + L"mercat.exe"); }},
        {"link_aside_unused",
         [&](StrictDisk& d) { return d.link_aside_unused(in + L"a.dll", in + L"a.old"); }},
        {"write_file", [&](StrictDisk& d) { return d.write_file(in + L"new.txt", "x"); }},
        {"create_directory", [&](StrictDisk& d) { return d.create_directory(in + L"sub"); }},
        {"copy_held into it",
         [&](StrictDisk& d) {
             // The source lies outside the protected folder, so only the destination can cause the
             // refusal.
             return d.copy_held(L"C:\\users\\u\\b.dll", in + L"b.dll") != nullptr;
         }},
        {"a held file renamed into it",
         [&](StrictDisk& d) {
             // Holding succeeds because b.dll lies in a writable folder; the refusal comes from
             // the new name, which StrictHeldFile checks at the rename.
             const auto held = d.hold_to_move(L"C:\\users\\u\\b.dll");
             return held && held->rename_no_replace(in + L"b.dll");
         }},
        {"a held file renamed over one of its files",
         [&](StrictDisk& d) {
             const auto held = d.hold_to_move(L"C:\\users\\u\\b.dll");
             return held && held->rename_replacing(in + L"a.dll");
         }},
        {"the lock",
         [&](StrictDisk& d) { return d.try_lock(in + L"klUtemp\\lock").lock != nullptr; }},
    };
    for (const auto& c : kChanges) {
        SCOPED_TRACE(c.what);
        Site s;
        // Also creates klUtemp, the folder in which the lock would be made.
        s.file(L"klUtemp\\x", "staged");
        s.files.add_file(L"C:\\users\\u\\b.dll", "b");
        s.files.read_only_below = s.files.cwd;
        const Files before = s.program_files();

        EXPECT_FALSE(c.change(s.files));
        // Tells a refusal by the protected folder from other failures, such as a path that is too
        // long, which sets 206.
        EXPECT_EQ(s.files.last_error(), platform::error::access_denied);
        EXPECT_EQ(s.program_files(), before);
    }
}

}  // namespace
}  // namespace korvel::hostile
