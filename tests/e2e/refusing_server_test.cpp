// The program folder on a file server that refuses chosen requests (tests/e2e/
// refusing_server.py, drive R: of the test prefix), holding the batch that a first
// launcher, killed half-way through an update of eight files, left there. Whatever the
// server refuses, the accounting program starts only on a whole program folder, no file is
// lost or takes another's bytes, and a later start with the server well puts the folder
// right and starts the program.
#include <cstdlib>

#include "e2e_fixture.h"
#include "tests/support/dialog_driver.h"

namespace korvel::e2e {
namespace {

using namespace drive;  // the dialog driver

const std::wstring kHoldMutex = L"mutex,parent_end";  // held while the launcher runs
constexpr char kFiles[] = "abcdefgh";
constexpr int kFileCount = 8;
constexpr int kPlaced = 4;  // a-d were in place when the first launcher was killed
// The killed run's names bear its stamp.
constexpr char kStamp[] = "01dc5a3e7f2b4c10";

std::string name_of(int i) { return std::string(1, kFiles[i]) + ".txt"; }
std::string old_bytes(int i) { return std::string(1, kFiles[i]) + "-old"; }
std::string new_bytes(int i) { return std::string(1, kFiles[i]) + "-new"; }
std::string aside_of(int i) {
    return "klUtemp\\~korvel-install\\0\\~korvel-old-" + std::string(kStamp) + "-" +
           std::to_string(i) + ".tmp";
}
std::wstring wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }
// A relative path as the server names it.
std::string slashed(std::string path) {
    for (auto& c : path)
        if (c == '\\') c = '/';
    return path;
}

// The prepared record as the installer writes it: every staged file moved into place, its
// old file set aside in the work folder, its copy's name (unused) beside the target.
std::string prepared_record() {
    std::string text = "korvel update batch 3\n";
    for (int i = 0; i < kFileCount; ++i)
        text += "entry\tklUtemp\\" + name_of(i) + "\t" + name_of(i) + "\t~korvel-new-" + kStamp +
                "-" + std::to_string(i) + ".tmp\t" + aside_of(i) + "\t1\t32\tmoved\n";
    return text + "end\n";
}

// One request the server refuses: `times` matching requests, or every one (0).
struct Rule {
    const char* request;  // as FUSE names it
    std::string path;     // the last components of its path
    const char* error;
    int times;
};

enum class Outcome {
    not_started,  // exit code 4 after the unfinished-update message
    started_old,  // the batch undone: the old program files, the new ones staged again
    started_new,  // the batch undone and installed again
};

struct Refusal {
    const char* name;
    std::vector<Rule> rules;
    Outcome outcome;
};

// What one start did.
struct Start {
    bool started = false;  // the stand-in wrote its record
    std::wstring message;  // the caption of the message it showed, if any
    DWORD exit_code = 0;
};

enum class Holds { old_files, new_files, mixed };

class RefusingServer : public E2eTest {
protected:
    void SetUp() override {
        const char* fixture = std::getenv("KORVEL_REFUSING_SERVER");
        if (!fixture) GTEST_SKIP() << "run through ctest: e2e.refusing_server mounts the server";
        if (!exists(windows_path(std::string(fixture) + "/mounted"))) {
            const std::string why = read_all(windows_path(std::string(fixture) + ".why"));
            GTEST_SKIP() << "no refusing server: "
                         << (why == "<missing>" ? "the fixture did not run" : why);
        }
        E2eTest::SetUp();
        if (HasFatalFailure()) return;
        rules_ = windows_path(std::string(fixture) + "/rules");
        requests_ = windows_path(std::string(fixture) + "/requests");
        write_file(rules_, "");
        folder_ = L"R:\\Ostrel Korvel";
        remove_tree(folder_);
        ASSERT_FALSE(exists(folder_)) << "cannot clear the server's program folder";
        create_folders(folder_);
        ASSERT_TRUE(copy_file(launcher_under_test(), in(L"Korvel.exe")));
        ASSERT_TRUE(copy_file(windows_path(KORVEL_E2E_STAND_IN), in(L"Mercat.exe")));
    }

    void TearDown() override {
        if (!rules_.empty()) write_file(rules_, "");  // nothing refused to the next test
        E2eTest::TearDown();
    }

    std::wstring in(const std::wstring& name) const { return folder_ + L"\\" + name; }

    // As the first launcher left it: a-d moved into place, their old files set aside; e-h
    // not yet, new staged and old in place; the prepared record naming all eight.
    void plant_half_way_batch() const {
        create_folders(in(L"klUtemp\\~korvel-install\\0"));
        for (int i = 0; i < kFileCount; ++i) {
            const std::wstring name = wide(name_of(i));
            if (i < kPlaced) {
                write_file(in(name), new_bytes(i));
                write_file(in(wide(aside_of(i))), old_bytes(i));
            } else {
                write_file(in(name), old_bytes(i));
                write_file(in(L"klUtemp\\" + name), new_bytes(i));
            }
        }
        write_file(in(L"klUtemp\\~korvel-install\\batch.prepared"), prepared_record());
    }

    void refuse(const std::vector<Rule>& rules) const {
        std::string text;
        for (const Rule& r : rules)
            text += std::string(r.request) + "\t" + slashed(r.path) + "\t" + r.error + "\t" +
                    (r.times ? std::to_string(r.times) : "always") + "\n";
        write_file(requests_, "");
        write_file(rules_, text);
    }

    // How many requests the server refused under `rule`.
    int refusals(const Rule& rule) const {
        const std::string path = slashed(rule.path);
        const std::string log = read_all(requests_);
        const std::string head = std::string(rule.request) + " /";
        const std::string tail = "/" + path + " " + rule.error;
        int count = 0;
        for (std::size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1) {
            const std::string line = log.substr(at, end - at);
            if (line.rfind(head, 0) == 0 && line.size() >= tail.size() &&
                line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
                ++count;
        }
        return count;
    }

    // Starts the launcher in the server's program folder and waits for its end, pressing
    // OK on a message it shows.
    Start start_and_end() const {
        DeleteFileW(record_path().c_str());
        Start run;
        Process launcher = start_launcher_in(folder_, L"", kHoldMutex);
        if (!launcher) return run;
        HWND message = nullptr;
        wait_until(
            [&] {
                message = find_dialog(launcher.pid());
                return message || exists(record_path()) || !launcher.running();
            },
            kStartTimeout);
        if (message) {
            const Dialog dialog(message);
            run.message = dialog.caption();
            EXPECT_TRUE(dialog.press(L"OK")) << win32::to_utf8(run.message);
        }
        EXPECT_TRUE(ended(launcher));
        run.started = exists(record_path());
        run.exit_code = launcher.exit_code();
        return run;
    }

    std::string support_log() const { return read_all(settings_folder() + L"\\Korvel.log"); }

    // What the folder shows: every file of it, for a failure's message.
    std::string listing() const {
        std::string text;
        for (const auto& [name, bytes] : tree(folder_))
            text += "  " + win32::to_utf8(name) + ": " + (bytes.size() > 16 ? "(program)" : bytes) + "\n";
        return text;
    }

    // Checks what every run must leave, and says what the program files are.
    Holds check_folder(const Start& run) const {
        const auto files = tree(folder_);
        const auto at = [&](const std::string& name) {
            const auto found = files.find(wide(name));
            return found == files.end() ? std::string("<missing>") : found->second;
        };
        bool all_old = true, all_new = true;
        for (int i = 0; i < kFileCount; ++i) {
            all_old = all_old && at(name_of(i)) == old_bytes(i);
            all_new = all_new && at(name_of(i)) == new_bytes(i);
        }
        const Holds holds = all_old ? Holds::old_files : all_new ? Holds::new_files : Holds::mixed;
        const std::string shown = "the folder holds:\n" + listing() + "support log:\n" + support_log();
        if (run.started) {
            EXPECT_NE(holds, Holds::mixed) << "the program started on a mixed folder; " << shown;
        }
        // Every version somewhere, but old files the batch replaced for good; with the old
        // files in place, the new ones staged again.
        for (int i = 0; i < kFileCount; ++i) {
            for (const std::string& bytes : {old_bytes(i), new_bytes(i)}) {
                if (holds == Holds::new_files && bytes == old_bytes(i)) continue;
                int copies = 0;
                for (const auto& [name, held] : files) copies += held == bytes;
                EXPECT_GE(copies, 1) << "\"" << bytes << "\" is lost; " << shown;
            }
            if (holds == Holds::old_files) {
                EXPECT_EQ(at("klUtemp\\" + name_of(i)), new_bytes(i)) << shown;
            }
        }
        // No file takes another's bytes: a program file or a staged one holds a version of
        // its own; a version is only ever under its own name or one of the installer's.
        for (const auto& [name, bytes] : files) {
            const std::string path = win32::to_utf8(name);
            const std::string last = path.substr(path.find_last_of('\\') + 1);
            for (int i = 0; i < kFileCount; ++i) {
                if (last == name_of(i) && (path == last || path == "klUtemp\\" + last)) {
                    EXPECT_TRUE(bytes == old_bytes(i) || bytes == new_bytes(i))
                        << path << " holds \"" << bytes << "\"; " << shown;
                }
                if ((bytes == old_bytes(i) || bytes == new_bytes(i)) && last != name_of(i)) {
                    EXPECT_EQ(last.rfind("~korvel-", 0), 0u)
                        << path << " holds \"" << bytes << "\"; " << shown;
                }
            }
        }
        return holds;
    }

    std::wstring folder_;    // the program folder, on the server
    std::wstring rules_;     // what the server refuses
    std::wstring requests_;  // the requests it refused
};

TEST_F(RefusingServer, AHalfWayBatchIsNeverStartedMixedAndIsPutRightLater) {
    const std::string lock_file = "klUtemp\\~korvel-install.lock";
    const std::string record = "klUtemp\\~korvel-install\\batch.prepared";
    const Refusal cases[] = {
        // Without the lock nothing is ended, and the prepared record is there: a batch may
        // be half-way.
        {"the lock's file cannot be made", {{"create", lock_file, "EACCES", 0}},
         Outcome::not_started},
        // Wine takes a listing that fails for the end of the folder: klUtemp lists as
        // empty, so the launcher cannot be shown a listing without an answer. It asks for
        // the work folder by name, takes the lock, undoes the batch, and finds nothing
        // staged under the lock: the old files start.
        {"klUtemp cannot be listed", {{"readdir", "klUtemp", "EIO", 0}}, Outcome::started_old},
        // The record is read again until it answers; the batch is undone and installed. (One
        // read of the client may reach the server twice: the kernel reads a page again.) A
        // failed read that kept the error of the question before it ("not found" for
        // batch.committed) once took the record for gone and started the program on a-d new
        // and e-h old.
        {"the record's first reads fail", {{"read", record, "EIO", 3}}, Outcome::started_new},
        // a.txt's old file is asked for again until it answers, so the batch is undone; the
        // new batch cannot hold h.txt to move it nor read it to copy it, and is undone
        // before any program file changes.
        {"a.txt's old file unanswered, h.txt's staged file refused",
         {{"getattr", aside_of(0), "EIO", 4}, {"open", "klUtemp\\h.txt", "EACCES", 0}},
         Outcome::started_old},
        {"the server well", {}, Outcome::started_new},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != cases) {
            TearDown();
            SetUp();
            if (HasFatalFailure()) return;
        }
        plant_half_way_batch();
        refuse(c.rules);

        const Start run = start_and_end();
        for (const Rule& rule : c.rules) {
            if (rule.times) {
                EXPECT_EQ(refusals(rule), rule.times) << rule.request << " " << rule.path;
            } else {
                EXPECT_GE(refusals(rule), 1) << rule.request << " " << rule.path << " never asked";
            }
        }
        EXPECT_EQ(run.started, run.message.empty()) << "a message, yet started";
        refuse({});  // the test's own look at the folder is not refused
        const Holds holds = check_folder(run);
        switch (c.outcome) {
            case Outcome::not_started:
                EXPECT_EQ(run.message, L"Error Encountered");
                EXPECT_EQ(run.exit_code, 4u);
                EXPECT_FALSE(run.started) << "the accounting program was started";
                break;
            case Outcome::started_old:
            case Outcome::started_new:
                EXPECT_TRUE(run.started) << "not started; exit code " << run.exit_code
                                         << "; support log:\n" << support_log();
                EXPECT_EQ(run.exit_code, 0u);
                EXPECT_EQ(holds, c.outcome == Outcome::started_old ? Holds::old_files
                                                                   : Holds::new_files)
                    << listing();
                break;
        }

        // The server well again: the next start puts the folder right and starts the
        // program, and leaves nothing of the installer's.
        const Start later = start_and_end();
        EXPECT_TRUE(later.started) << "not started later; exit code " << later.exit_code
                                   << "; support log:\n" << support_log();
        EXPECT_EQ(later.exit_code, 0u);
        EXPECT_EQ(check_folder(later), Holds::new_files) << listing();
        for (int i = 0; i < kFileCount; ++i)
            EXPECT_FALSE(exists(in(L"klUtemp\\" + wide(name_of(i))))) << name_of(i) << " stayed staged";
        EXPECT_FALSE(exists(in(L"klUtemp\\~korvel-install"))) << "the installer's work folder stayed";
    }
}

}  // namespace
}  // namespace korvel::e2e
