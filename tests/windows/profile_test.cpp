/*
 * Checks how INI values are read and written through Win32Profile, on real files in a scratch
 * folder that is new for each test. The reading tests put raw bytes on disk and read them back
 * through the profile. The writing test goes the other way and also looks at the raw bytes,
 * because reading back alone would not show a key stored twice.
 */
#include "platform/win32/system/profile.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace korvel::win32 {
namespace {

using test::TempFolder;

class ProfileTest : public ::testing::Test {
protected:
    TempFolder dir;
    // Built from dir, so it must stay declared after it: members are initialised in the order of
    // their declaration.
    std::wstring ini = dir / L"KLSetup.ini";
    Win32Profile profile;
};

TEST_F(ProfileTest, ReadsValuesAsTheProfileFunctionsGiveThem) {
    test::write_bytes(ini,
                      "[Ostrel Korvel]\r\n"
                      "Empty=\r\n"
                      "Quoted=\"C:\\Program Files\\Mercat\"\r\n"
                      "Single='a b'\r\n"
                      "Padded=   padded value   \r\n"
                      "MixedCase=yes\r\n"
                      "ControlPath #.##=\\\\server\\share\\data\r\n"
                      "[Accounting Program]\r\n"
                      "Selector=K\r\n");
    // Where a fallback is empty the expected value is not, so a key that was not found cannot pass
    // for one that was read.
    struct Case {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* fallback;
        const wchar_t* expected;
    };
    const Case cases[] = {
        // A key that is there with nothing after "=" is empty, not the default.
        {L"Ostrel Korvel", L"Empty", L"default", L""},
        {L"Ostrel Korvel", L"Missing", L"default", L"default"},
        {L"No Such Section", L"Empty", L"default", L"default"},
        {L"Ostrel Korvel", L"Quoted", L"", L"C:\\Program Files\\Mercat"},
        {L"Ostrel Korvel", L"Single", L"", L"a b"},
        {L"Ostrel Korvel", L"Padded", L"", L"padded value"},
        {L"OSTREL KORVEL", L"mixedcase", L"", L"yes"},
        {L"accounting program", L"SELECTOR", L"", L"K"},
        {L"Ostrel Korvel", L"ControlPath #.##", L"", L"\\\\server\\share\\data"},
        // Callers strip padding; what still comes padded is stripped here.
        {L"Ostrel Korvel   ", L"Quoted  ", L"", L"C:\\Program Files\\Mercat"},
        {L"Ostrel Korvel", L"Missing", L"K    ", L"K"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "[" << c.section << "] " << c.key);
        EXPECT_EQ(profile.read(ini, c.section, c.key, c.fallback), c.expected);
    }
    // Trailing blanks on the file's path are dropped too, as they are for section and key.
    EXPECT_EQ(profile.read(ini + L"  ", L"Ostrel Korvel", L"MixedCase", L""), L"yes");
}

TEST_F(ProfileTest, MissingFileGivesTheDefault) {
    EXPECT_EQ(profile.read(dir / L"none.ini", L"Accounting Program", L"CloseDown", L"0"), L"0");
    // Here the folder is missing as well as the file, which still gives the default and no error.
    EXPECT_EQ(profile.read(dir / L"no folder\\none.ini", L"S", L"K", L""), L"");
}

TEST_F(ProfileTest, ValuesAreCutTo1023Characters) {
    // The value is longer than the limit: of 2000 characters the first 1023 come back, rather than
    // the default or an empty string.
    test::write_bytes(ini, "[S]\r\nLong=" + std::string(2000, 'x') + "\r\n");
    EXPECT_EQ(profile.read(ini, L"S", L"Long", L""), std::wstring(1023, L'x'));
}

TEST_F(ProfileTest, WriteCreatesFileSectionAndKeyAndReplacesTheValue) {
    profile.write(ini, L"Accounting Program", L"Selector", L"K");
    profile.write(ini, L"Accounting Program", L"CloseDown", L"0");
    EXPECT_EQ(profile.read(ini, L"Accounting Program", L"Selector", L"?"), L"K");

    // Section and key are found whatever their case, so this replaces the K written above as
    // Selector.
    profile.write(ini, L"accounting program", L"SELECTOR", L"!");
    EXPECT_EQ(profile.read(ini, L"Accounting Program", L"Selector", L"?"), L"!");
    const auto text = test::read_bytes(ini);
    ASSERT_TRUE(text);
    // Replaced in place, not added a second time under another spelling.
    EXPECT_NE(text->find("Selector=!"), std::string::npos);
    // The first and the last match are at the same place only if the new value stands in the file
    // once. CloseDown=0 does not match.
    EXPECT_EQ(text->find("=!"), text->rfind("=!"));
    EXPECT_EQ(text->find("SELECTOR"), std::string::npos);

    // An empty value keeps the key, which then reads as empty rather than the default.
    profile.write(ini, L"Ostrel Korvel", L"TempControlPath", L"");
    EXPECT_EQ(profile.read(ini, L"Ostrel Korvel", L"TempControlPath", L"default"), L"");
    // text still holds the bytes from before the empty value was written, so a different size
    // shows that the write reached the file.
    EXPECT_NE(text->size(), test::read_bytes(ini)->size());
}

// The profile functions look for a bare file name in the Windows folder, so the leading dot and
// backslash are what lead to the current directory. The fixture's TempFolder puts that directory
// back.
TEST_F(ProfileTest, DotBackslashMeansTheCurrentDirectory) {
    test::write_bytes(dir / L"korvel.INI", "[AnyFont]\r\nFontName=Tahoma\r\n");
    ASSERT_TRUE(SetCurrentDirectoryW(dir.path().c_str()));
    EXPECT_EQ(profile.read(L".\\korvel.INI", L"AnyFont", L"FontName", L""), L"Tahoma");
}

}  // namespace
}  // namespace korvel::win32
