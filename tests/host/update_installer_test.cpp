// The update installer against the in-memory file system: the ordinary outcomes, and the
// promise that no failing or interrupted step loses a program file or mixes a batch.
#include "update/update_installer.h"

#include <gtest/gtest.h>

#include <map>

#include "update/install_batch.h"
#include "update/install_plan.h"
#include "tests/host/fakes.h"

namespace korvel::update {
namespace {

// The short form of the folder that make_program_folder also creates under its long name. Expected
// paths are spelled with it, so a file put under the long name would be missing from the
// snapshots.
constexpr wchar_t kFolder[] = L"C:\\PROGRA~1\\OSTREL~1";
using platform::attr::hidden;
using platform::attr::read_only;
using platform::attr::system;

// Every entry below the program folder: "<dir>" for a folder, else contents and, when
// there are any, attributes ("ro-old [1]").
using Snapshot = std::map<std::wstring, std::string>;

// One line of a folder table, used both to build a file system and to state the expected result.
// It is not install::Entry, which is a line of the batch record and is written with its namespace
// below.
struct Entry {
    const wchar_t* path;       // relative to the program folder
    // The pointer itself is tested, so "" would make an empty file rather than a folder.
    const char* contents;      // nullptr: a folder
    std::uint32_t attributes;  // for a file
};

// A program folder as the launcher finds it: its long path maps to the short one that
// every path is built from.
void make_program_folder(fake::FileSystem& files, const std::vector<Entry>& entries) {
    // The long and the short folder are two separate entries here, tied together by short_names
    // alone. The tables' entries go under the short one and the long one stays empty, so code that
    // kept to the long path would find no klUtemp. The map's key is written in lower case.
    files.add_folder(L"C:\\");
    files.add_folder(L"C:\\Program Files");
    files.add_folder(L"C:\\Program Files\\Ostrel Korvel");
    files.add_folder(L"C:\\PROGRA~1");
    files.add_folder(kFolder);
    files.short_names[L"c:\\program files\\ostrel korvel"] = kFolder;
    for (const Entry& s : entries) {
        const std::wstring path = std::wstring(kFolder) + L"\\" + s.path;
        if (s.contents)
            files.add_file(path, s.contents, s.attributes);
        else
            files.add_folder(path);
    }
}

// Keys are relative to kFolder and keep the case that paths() gives, so two snapshots also differ
// when a name changes only in case. Paths outside kFolder are skipped, which means a file written
// elsewhere does not show up in a comparison.
Snapshot snapshot(const fake::FileSystem& files) {
    Snapshot out;
    const std::wstring prefix = fake::lower(std::wstring(kFolder) + L"\\");
    for (const auto& path : files.paths()) {
        // The prefix ends in a backslash, so the program folder itself is left out. Both sides are
        // lowered for the test, but the key is cut from the path as it was; this relies on lower()
        // keeping the length.
        if (fake::lower(path).rfind(prefix, 0) != 0) continue;
        const auto* node = files.node(path);
        std::string shown = node->directory ? "<dir>" : node->contents;
        if (!node->directory && node->attributes)
            shown += " [" + std::to_string(node->attributes) + "]";
        out[path.substr(prefix.size())] = shown;
    }
    return out;
}

// Builds the expected state through the same two functions as the actual one, so what both contain
// by construction cancels out and a difference comes from the installer's run. The order of the
// table does not matter, as a Snapshot is sorted.
Snapshot snapshot_of(const std::vector<Entry>& entries) {
    fake::FileSystem files;
    make_program_folder(files, entries);
    return snapshot(files);
}

// Keeps the order of the list, so comparing the result also checks the order in which staged files
// are reported.
std::vector<std::wstring> names(const std::vector<platform::DirEntry>& entries) {
    std::vector<std::wstring> out;
    for (const auto& e : entries) out.push_back(e.name);
    return out;
}

// --- The ordinary cases ----------------------------------------------------------------

struct Case {
    // Goes into SCOPED_TRACE and so names the row when a check fails.
    const char* what;
    std::vector<Entry> before;
    // The whole folder after the run, not just the changes. A staged file missing here must have
    // left klUtemp, and a temporary file or record folder left behind makes the comparison fail.
    std::vector<Entry> after;
    InstallResult result;
    // What was found in klUtemp, which is more than what was installed: the launcher is listed
    // although it stays, while hidden files, system files and folders are not. Files staged as
    // ro.dat, h.dat, new.txt are expected as h.dat, new.txt, ro.dat.
    std::vector<std::wstring> listed;  // the staged-file list, in the file system's order
};

TEST(UpdateInstaller, OrdinaryCases) {
    // The less obvious rows follow from one rule: when the target is a folder, the file goes
    // inside it under its own name. So Reports lands in Reports\Reports; klUtemp would land in
    // klUtemp\klUtemp, which is the staged file itself, so there is nothing to do; and X finds X\X
    // to be a folder too, so it has no place to go and a.dll, which could have been replaced, is
    // held back with it. Replaced files end with the staged file's attributes, not the old ones.
    const Case cases[] = {
        {"no staging folder",
         {{L"mercat.exe", "m", 0}},
         {{L"mercat.exe", "m", 0}},
         InstallResult::nothing_to_install,
         {}},
        {"only the launcher is staged, under any case",
         {{L"korvel.exe", "k-old", 0},
          {L"klUtemp", nullptr, 0},
          {L"klUtemp\\KORVEL.EXE", "k-new", 0}},
         {{L"korvel.exe", "k-old", 0},
          {L"klUtemp", nullptr, 0},
          {L"klUtemp\\KORVEL.EXE", "k-new", 0}},
         InstallResult::nothing_to_install,
         {L"KORVEL.EXE"}},
        {"three staged files replace their namesakes",
         {{L"a.dll", "a-old", 0},
          {L"b.dll", "b-old", 0},
          {L"mercat.exe", "m-old", 0},
          {L"klUtemp", nullptr, 0},
          {L"klUtemp\\a.dll", "a-new", 0},
          {L"klUtemp\\b.dll", "b-new", 0},
          {L"klUtemp\\mercat.exe", "m-new", 0}},
         {{L"a.dll", "a-new", 0},
          {L"b.dll", "b-new", 0},
          {L"mercat.exe", "m-new", 0},
          {L"klUtemp", nullptr, 0}},
         InstallResult::installed,
         {L"a.dll", L"b.dll", L"mercat.exe"}},
        {"a read-only or hidden namesake is replaced; a new file is added",
         {{L"ro.dat", "ro-old", read_only},
          {L"h.dat", "h-old", hidden},
          {L"klUtemp", nullptr, 0},
          {L"klUtemp\\ro.dat", "ro-new", 0},
          {L"klUtemp\\h.dat", "h-new", 0},
          {L"klUtemp\\new.txt", "n", 0}},
         {{L"ro.dat", "ro-new", 0},
          {L"h.dat", "h-new", 0},
          {L"new.txt", "n", 0},
          {L"klUtemp", nullptr, 0}},
         InstallResult::installed,
         {L"h.dat", L"new.txt", L"ro.dat"}},
        {"a read-only staged file is installed with its attributes and leaves klUtemp",
         {{L"klUtemp", nullptr, 0}, {L"klUtemp\\r.dll", "r", read_only}},
         {{L"r.dll", "r", read_only}, {L"klUtemp", nullptr, 0}},
         InstallResult::installed,
         {L"r.dll"}},
        {"hidden and system files and sub-folders of klUtemp are left alone",
         {{L"klUtemp", nullptr, 0},
          {L"klUtemp\\h.dll", "h", hidden},
          {L"klUtemp\\s.dll", "s", system},
          {L"klUtemp\\sub", nullptr, 0},
          {L"klUtemp\\sub\\x.dll", "x", 0},
          {L"klUtemp\\Korvel.exe", "k", 0},
          {L"klUtemp\\a.dll", "a", 0}},
         {{L"a.dll", "a", 0},
          {L"klUtemp", nullptr, 0},
          {L"klUtemp\\h.dll", "h", hidden},
          {L"klUtemp\\s.dll", "s", system},
          {L"klUtemp\\sub", nullptr, 0},
          {L"klUtemp\\sub\\x.dll", "x", 0},
          {L"klUtemp\\Korvel.exe", "k", 0}},
         InstallResult::installed,
         {L"a.dll", L"Korvel.exe"}},
        {"a folder bearing the staged file's name receives the file",
         {{L"Reports", nullptr, 0},
          {L"Reports\\Reports", "r-old", read_only},
          {L"Forms", nullptr, 0},
          {L"klUtemp", nullptr, 0},
          {L"klUtemp\\Reports", "r-new", 0},
          {L"klUtemp\\Forms", "f-new", 0}},
         {{L"Reports", nullptr, 0},
          {L"Reports\\Reports", "r-new", 0},
          {L"Forms", nullptr, 0},
          {L"Forms\\Forms", "f-new", 0},
          {L"klUtemp", nullptr, 0}},
         InstallResult::installed,
         {L"Forms", L"Reports"}},
        {"a file named klUtemp in klUtemp would land on itself and stays",
         {{L"klUtemp", nullptr, 0}, {L"klUtemp\\klUtemp", "x", 0}},
         {{L"klUtemp", nullptr, 0}, {L"klUtemp\\klUtemp", "x", 0}},
         InstallResult::nothing_to_install,
         {L"klUtemp"}},
        {"one file that cannot be installed keeps the whole batch back",
         {{L"a.dll", "a-old", 0},
          {L"X", nullptr, 0},
          {L"X\\X", nullptr, 0},
          {L"klUtemp", nullptr, 0},
          {L"klUtemp\\a.dll", "a-new", 0},
          {L"klUtemp\\X", "x", 0}},
         {{L"a.dll", "a-old", 0},
          {L"X", nullptr, 0},
          {L"X\\X", nullptr, 0},
          {L"klUtemp", nullptr, 0},
          {L"klUtemp\\a.dll", "a-new", 0},
          {L"klUtemp\\X", "x", 0}},
         InstallResult::not_installed,
         {L"a.dll", L"X"}},
        {"files that happen to bear the installer's own names are neither used nor lost",
         {{L"~korvel-new-0.tmp", "mine", 0},
          {L"~korvel-old-0.tmp", "mine too", 0},
          {L"a.dll", "a-old", 0},
          {L"klUtemp", nullptr, 0},
          {L"klUtemp\\a.dll", "a-new", 0},
          {L"klUtemp\\~korvel-new-1.tmp", "staged", 0}},
         {{L"~korvel-new-0.tmp", "mine", 0},
          {L"~korvel-old-0.tmp", "mine too", 0},
          {L"~korvel-new-1.tmp", "staged", 0},
          {L"a.dll", "a-new", 0},
          {L"klUtemp", nullptr, 0}},
         InstallResult::installed,
         {L"a.dll", L"~korvel-new-1.tmp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake::FileSystem files;
        make_program_folder(files, c.before);
        // Starts with an entry that no row expects, so the installer must replace the caller's
        // list rather than add to it, even where there is no staging folder and the list should
        // end empty.
        std::vector<platform::DirEntry> staged{{L"left over", L"", 0, 0}};
        EXPECT_EQ(install_staged_files(files, staged), c.result);
        EXPECT_EQ(snapshot(files), snapshot_of(c.after));
        EXPECT_EQ(names(staged), c.listed);
    }
}

TEST(UpdateInstaller, UsesTheShortFormOfTheCurrentDirectory) {
    fake::FileSystem files;
    make_program_folder(files, {{L"klUtemp", nullptr, 0}, {L"klUtemp\\a.dll", "a", 0}});
    // The files were added under the short path, so the run can find klUtemp only after turning
    // this long path into kFolder.
    files.cwd = L"C:\\Program Files\\Ostrel Korvel";
    std::vector<platform::DirEntry> staged;
    EXPECT_EQ(install_staged_files(files, staged), InstallResult::installed);
    EXPECT_EQ(files.contents(L"C:\\PROGRA~1\\OSTREL~1\\a.dll"), "a");
}

// A drive root already ends in a backslash, unlike the folders in the other tests, so joining
// names to it with one more would give a doubled separator. The folder is built by hand because
// make_program_folder works under kFolder.
TEST(UpdateInstaller, WorksInTheRootOfADrive) {
    fake::FileSystem files;
    files.add_folder(L"D:\\");
    files.add_folder(L"D:\\klUtemp");
    files.add_file(L"D:\\klUtemp\\a.dll", "a");
    files.cwd = L"D:\\";
    std::vector<platform::DirEntry> staged;
    EXPECT_EQ(install_staged_files(files, staged), InstallResult::installed);
    EXPECT_EQ(files.contents(L"D:\\a.dll"), "a");
    // The contents check alone would also pass if the staged file had been left behind, to be
    // installed again at the next start.
    EXPECT_FALSE(files.has(L"D:\\klUtemp\\a.dll"));
}

// On one volume a staged file is moved into place, a link excepted (moved, it would
// bring the link rather than the file it leads to); elsewhere every one is copied.
TEST(UpdateInstaller, MovesStagedFilesOnOneVolumeAndCopiesLinksAndTheRest) {
    // Four outcomes are checked: with one volume plain.dll is moved and link.dll copied, with two
    // volumes both are copied.
    for (const bool one_volume : {true, false}) {
        SCOPED_TRACE(one_volume ? "one volume" : "two volumes");
        fake::FileSystem files;
        files.one_volume = one_volume;
        make_program_folder(files, {{L"klUtemp", nullptr, 0},
                                    {L"klUtemp\\plain.dll", "p", 0},
                                    {L"klUtemp\\link.dll", "l", platform::attr::reparse_point}});
        // Lists and plans the batch directly, because whether an entry is moved or copied can be
        // read from the plan but not from the folder afterwards.
        install::RetryBudget listing(files);
        std::vector<platform::DirEntry> staged = *install::list_staged_files(kFolder, listing);
        install::PlanFailure failure;
        const auto entries = install::plan_batch(files, kFolder, staged, failure);
        // Stops the test here when planning fails, since the lines below dereference the result.
        ASSERT_TRUE(entries);
        ASSERT_EQ(entries->size(), 2u);
        for (const auto& entry : *entries)
            EXPECT_EQ(entry.moved, one_volume && entry.target == L"plain.dll")
                << std::string(entry.target.begin(), entry.target.end());
        // The real run lists and plans anew on the same file system. Moved or copied, the
        // installed contents must come out the same.
        EXPECT_EQ(install_staged_files(files, staged), InstallResult::installed);
        EXPECT_EQ(files.contents(std::wstring(kFolder) + L"\\plain.dll"), "p");
        EXPECT_EQ(files.contents(std::wstring(kFolder) + L"\\link.dll"), "l");
    }
}

// --- The record -------------------------------------------------------------------------

TEST(InstallRecord, RoundTripsAnyName) {
    // The tab matters most in the first name: the record separates its fields with tabs, so an
    // unprotected one would split the name in two. The second entry has the opposite value in each
    // flag and no attributes, so a decoder that returned a constant for one of them would fail on
    // one of the two.
    const std::vector<install::Entry> entries = {
        {L"klUtemp\\a b%c\tä€.dll", L"a b%c\tä€.dll", L"~korvel-new-0.tmp", L"~korvel-old-0.tmp",
         true, read_only | hidden, true},
        {L"klUtemp\\Reports", L"Reports\\Reports", L"Reports\\~korvel-new-1.tmp",
         L"Reports\\~korvel-old-1.tmp", false, 0, false},
    };
    const auto decoded = install::decode(install::encode(entries));
    ASSERT_TRUE(decoded);
    // Checked with ASSERT before the loop, which indexes the decoded entries by the size of the
    // original list.
    ASSERT_EQ(decoded->size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ((*decoded)[i].staged, entries[i].staged);
        EXPECT_EQ((*decoded)[i].target, entries[i].target);
        EXPECT_EQ((*decoded)[i].fresh, entries[i].fresh);
        EXPECT_EQ((*decoded)[i].aside, entries[i].aside);
        EXPECT_EQ((*decoded)[i].had_old, entries[i].had_old);
        EXPECT_EQ((*decoded)[i].old_attributes, entries[i].old_attributes);
        EXPECT_EQ((*decoded)[i].moved, entries[i].moved);
    }
}

TEST(InstallRecord, RejectsCutOrUnsafeRecords) {
    // First shows that the uncut record is accepted, so the refusals below come from the cut. Then
    // it tries each shorter prefix, from the empty string to the one lacking just the last byte.
    // If one were accepted, a half-written record would be acted on with entries missing or names
    // shortened.
    const std::string whole = install::encode({{L"klUtemp\\a", L"a", L"n", L"o", true, 1}});
    EXPECT_TRUE(install::decode(whole));
    for (std::size_t cut = 0; cut < whole.size(); ++cut)
        EXPECT_FALSE(install::decode(whole.substr(0, cut))) << "cut at " << cut;

    // Ways for a target to leave the program folder or to be malformed: climbing out, naming a
    // drive, starting at the root, an empty part, a bare dot. In a\..\..\b the first .. only
    // returns from a to the program folder and the second goes above it, so looking at the start
    // of the path is not enough. The other fields are those of the record accepted above, so the
    // target alone decides.
    const std::wstring unsafe[] = {
        L"..\\..\\windows\\win.ini", L"C:\\boot.ini", L"\\x", L"a\\..\\..\\b", L"a\\\\b", L"."};
    for (const auto& path : unsafe)
        EXPECT_FALSE(install::decode(install::encode({{L"klUtemp\\a", path, L"n", L"o", true, 1}})))
            << std::string(path.begin(), path.end());
}

// A batch left by a launcher that only copied, or that moved where the copy's name was the
// staged file's, is still ended; a record of a later version, whose rules this launcher
// does not know, is kept as it is.
TEST(InstallRecord, ReadsTheEarlierVersionsAndNoLaterOne) {
    // The fields are staged, target, fresh, aside, had_old and old_attributes; there is none for
    // moved. For these versions decode has to derive it: fresh is n here, a name of its own, so
    // the file was copied.
    const std::string copied = "entry\tklUtemp\\a\ta\tn\to\t1\t1\nend\n";
    // Here fresh is klUtemp\a, the same as staged, which means that the staged file itself was to
    // be moved.
    const std::string moved = "entry\tklUtemp\\a\ta\tklUtemp\\a\to\t1\t1\nend\n";
    for (const char* header : {"korvel update batch 1\n", "korvel update batch 2\n"}) {
        const auto one = install::decode(header + copied);
        ASSERT_TRUE(one);
        EXPECT_FALSE(one->front().moved);
        const auto other = install::decode(header + moved);
        ASSERT_TRUE(other);
        EXPECT_TRUE(other->front().moved);
    }
    // Written in the current format. The checks below keep everything from its first line break on
    // and put another header before it, so the version number is the one thing that changes.
    const std::string whole = install::encode({{L"klUtemp\\a", L"a", L"n", L"o", true, 1, true}});
    EXPECT_TRUE(install::decode(whole));
    EXPECT_FALSE(install::decode("korvel update batch 4" + whole.substr(whole.find('\n'))));
    // Version 3 entries say how they go into place, older ones do not.
    EXPECT_FALSE(install::decode("korvel update batch 3\n" + copied));
    // The reverse of the check above: entries that do say how they go into place are refused under
    // a version that has no such field. The shape of an entry must fit its header in both
    // directions.
    EXPECT_FALSE(install::decode("korvel update batch 2" + whole.substr(whole.find('\n'))));
}

}  // namespace
}  // namespace korvel::update

// --- In the run of the launcher --------------------------------------------------------

namespace korvel {
namespace {

// Runs the launcher's own start and main routine instead of calling the installer. The accounting
// program exists only in klUtemp at first, so a launch that looked for it before installing would
// not find it.
TEST(UpdateOnTheRoad, InstallsAndProvidesTheManifestBeforeTheLaunchLooksForTheProgram) {
    fake::World w;
    fake::add_installed_site(w);
    for (const wchar_t* folder :
         {L"C:\\PROGRA~1", L"C:\\PROGRA~1\\OSTREL~1", L"C:\\PROGRA~1\\OSTREL~1\\klUtemp"})
        w.files.add_folder(folder);
    // Only the staged copy of the accounting program is there, and the manifest's source
    // arrives with it.
    w.files.add_file(L"C:\\PROGRA~1\\OSTREL~1\\klUtemp\\mercat.exe", "new program");
    // Installed like other staged files, then needed under a second name: the run must provide its
    // contents as mercat.exe.manifest, which can work only once the batch is in place.
    w.files.add_file(L"C:\\PROGRA~1\\OSTREL~1\\klUtemp\\mercatmanifest.xml", "xml");
    w.files.add_file(L"C:\\PROGRA~1\\OSTREL~1\\klUtemp\\korvel.exe", "new launcher");
    w.window.source = [] { return platform::event::close_down; };  // end the wait at once
    ProgramState program;
    // Both calls share the same ProgramState, which start_program receives first and Main then
    // carries on with.
    start_program(w.platform, program);
    Main(w.platform, program);

    EXPECT_TRUE(w.dialogs.shown.empty()) << "the program was found";
    // Together with the absence of dialogs this shows that the launch went through: one process
    // was started, not none and not a second one.
    EXPECT_EQ(w.processes.starts.size(), 1u);
    EXPECT_EQ(w.files.contents(L"C:\\PROGRA~1\\OSTREL~1\\mercat.exe"), "new program");
    EXPECT_EQ(w.files.contents(L"C:\\PROGRA~1\\OSTREL~1\\mercat.exe.manifest"), "xml");
    // The launcher does not replace itself through the batch; its staged copy must still be in
    // klUtemp, unchanged, after the other files have left.
    EXPECT_EQ(w.files.contents(L"C:\\PROGRA~1\\OSTREL~1\\klUtemp\\korvel.exe"), "new launcher");
    // The run also notes the manifest in the user's settings file, under the program's section.
    EXPECT_EQ(w.profile.value(L"C:\\users\\u\\AppData\\Roaming\\Ostrel\\KLSetup.ini",
                              L"Ostrel Korvel", L"XPManifest"),
              L"1");
}

}  // namespace
}  // namespace korvel
