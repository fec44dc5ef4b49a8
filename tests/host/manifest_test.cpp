// The manifest step: what XPManifest asks for, and a manifest that is whole or absent,
// never cut off, whatever fails.
#include "handover/manifest.h"

#include <gtest/gtest.h>

#include <optional>

#include "tests/host/fakes.h"

namespace korvel::handover {
namespace {

constexpr wchar_t kFolder[] = L"C:\\PROGRA~1\\OSTREL~1";
constexpr wchar_t kSetup[] = L"C:\\users\\u\\AppData\\Roaming\\Ostrel\\KLSetup.ini";
constexpr wchar_t kSection[] = L"Ostrel Korvel";
const std::wstring kManifest = std::wstring(kFolder) + L"\\mercat.exe.manifest";
const std::wstring kSource = std::wstring(kFolder) + L"\\mercatmanifest.xml";
// 300 bytes, so that the disk limits of 1, 150 and 299 used below end inside the copy and 300 just
// holds it.
const std::string kXml(300, 'x');

struct Step : ::testing::Test {
    void SetUp() override {
        files.add_folder(L"C:\\");
        files.add_folder(L"C:\\Program Files");
        files.add_folder(L"C:\\Program Files\\Ostrel Korvel");
        files.add_folder(L"C:\\PROGRA~1");
        files.add_folder(kFolder);
        // The map is keyed by the long path in lower case.
        files.short_names[L"c:\\program files\\ostrel korvel"] = kFolder;
    }
    void run() { provide_manifest(files, profile, kSetup); }
    // An absent key comes back as nullopt, which keeps it apart from a key with an empty value.
    std::optional<std::wstring> key() const {
        return profile.value(kSetup, kSection, L"XPManifest");
    }
    // Nothing of the step's own stays in the program folder.
    void no_leftovers() const {
        for (const auto& path : files.paths())
            EXPECT_EQ(path.find(L"~korvel"), std::wstring::npos)
                << std::string(path.begin(), path.end());
    }

    fake::FileSystem files;
    fake::Profile profile;
};

TEST_F(Step, FollowsTheSetting) {
    struct Case {
        const char* what;
        std::optional<std::wstring> value;  // nullopt: no key
        bool manifest_before, source;
        std::optional<std::wstring> value_after;
        const char* manifest_after;  // nullptr: none
    };
    // Only an absent key or the number 5 is rewritten, to "1": " 5 " reads as 5 despite its
    // blanks, while 4294967301 (2^32 + 5) saturates, so its text stays and the manifest is
    // provided.
    const Case cases[] = {
        {"first run, no key", std::nullopt, false, true, L"1", "xml"},
        {"5 is undecided, like no key", L"5", false, true, L"1", "xml"},
        {"5 with a manifest there", L" 5 ", true, true, L"1", "mine"},
        {"0 withdraws the manifest", L"0", true, true, L"0", nullptr},
        {"0 without a manifest", L"0", false, true, L"0", nullptr},
        {"2 provides it", L"2", false, true, L"2", "xml"},
        {"-1 provides it", L"-1", false, true, L"-1", "xml"},
        {"a word counts as 0", L"yes", true, true, L"yes", nullptr},
        {"an empty value counts as 0, not as the default", L"", true, true, L"", nullptr},
        {"what follows the digits is ignored", L"1.5", false, true, L"1.5", "xml"},
        {"a leading number counts", L"2abc", false, true, L"2abc", "xml"},
        {"-0 is 0", L"-0", true, true, L"-0", nullptr},
        {"a number beyond 32 bits stays non-zero", L"99999999999999999999", false, true,
         L"99999999999999999999", "xml"},
        {"4294967301 does not wrap round to 5", L"4294967301", false, true, L"4294967301", "xml"},
        {"an existing manifest is never replaced", L"1", true, true, L"1", "mine"},
        {"no source, nothing made", L"1", false, false, L"1", nullptr},
        {"no source, the default still written", std::nullopt, false, false, L"1", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row needs a new disk and profile, or a manifest made by an earlier row would count
        // as existing. The framework calls SetUp once per test, so it is called again here to put
        // the folders back.
        files = fake::FileSystem();
        profile = fake::Profile();
        SetUp();
        // An empty string still creates the key; only nullopt leaves it out.
        if (c.value) profile.set(kSetup, kSection, L"XPManifest", *c.value);
        if (c.manifest_before) files.add_file(kManifest, "mine");
        if (c.source) files.add_file(kSource, "xml");
        run();
        EXPECT_EQ(key(), c.value_after);
        EXPECT_EQ(files.contents(kManifest), c.manifest_after ? c.manifest_after : "<missing>");
        EXPECT_EQ(files.has(kSource), c.source) << "the source is never touched";
        no_leftovers();
    }
}

// Whatever bears the manifest's name stops the step, file or folder, even with a source ready to
// copy.
TEST_F(Step, AFolderOfTheManifestsNameCountsAsPresent) {
    files.add_folder(kManifest);
    files.add_file(kSource, "xml");
    run();
    EXPECT_TRUE(files.node(kManifest)->directory);
    EXPECT_EQ(files.log.back(), L"exists " + kManifest);  // and nothing copied after it
}

// The current folder is set in its long form, while the source is added and the manifest looked up
// under the short one.
TEST_F(Step, UsesTheProgramFoldersShortForm) {
    files.cwd = L"C:\\Program Files\\Ostrel Korvel";
    files.add_file(kSource, "xml");
    run();
    EXPECT_EQ(files.contents(kManifest), "xml");
}

TEST_F(Step, AFullDiskLeavesNoCutOffManifest) {
    files.add_file(kSource, kXml);
    // The rounds share one disk, so each run also starts from whatever the failed one before it
    // left.
    for (long long space : {0LL, 1LL, 150LL, 299LL}) {
        SCOPED_TRACE(space);
        files.space_left = space;
        run();
        EXPECT_FALSE(files.has(kManifest));
        no_leftovers();
    }
    // Exactly the size of the source: the same disk, after four failures, still gets its manifest.
    files.space_left = 300;
    run();
    EXPECT_EQ(files.contents(kManifest), kXml);
}

TEST_F(Step, AnyFailureOrKillLeavesTheManifestWholeOrAbsent) {
    files.add_file(kSource, kXml);
    // An undisturbed run on a copy counts the operations, so the loop can strike at each of them.
    // It also leaves XPManifest at "1" in the shared profile, so the runs below start with the key
    // present.
    fake::FileSystem clean = files;
    provide_manifest(clean, profile, kSetup);
    for (int k = 0; k < clean.operations; ++k) {
        for (const bool kill : {false, true}) {
            SCOPED_TRACE((kill ? "killed at " : "failing ") + std::to_string(k));
            // A new copy for each case, with the source in place and no manifest yet.
            fake::FileSystem f = files;
            (kill ? f.crash_at : f.fail_at) = k;
            // A kill leaves the step as an exception, so none of its later operations run; a
            // failed operation has to be dealt with inside the step.
            try {
                provide_manifest(f, profile, kSetup);
            } catch (const fake::SimulatedCrash&) {
            }
            const std::string now = f.contents(kManifest);
            EXPECT_TRUE(now == kXml || now == "<missing>") << now.size() << " bytes";
            // The next start makes it and clears what a killed copy left behind.
            f.crashed = false;
            // Operations count from 0, so -1 matches none and the second run goes through
            // undisturbed on the disk the first one left.
            f.crash_at = f.fail_at = -1;
            provide_manifest(f, profile, kSetup);
            EXPECT_EQ(f.contents(kManifest), kXml);
            // Written out here because no_leftovers looks at the fixture's disk, not at this copy.
            for (const auto& path : f.paths()) EXPECT_EQ(path.find(L"~korvel"), std::wstring::npos);
        }
    }
}

}  // namespace
}  // namespace korvel::handover
