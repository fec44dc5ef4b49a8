// The font override applied to the window: what the window and each control are given,
// when nothing happens, and where the step sits in Setup.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/launcher.h"
#include "config/settings_files.h"
#include "tests/host/fakes.h"
#include "ui/controls.h"
#include "config/font_override.h"

namespace korvel::ui {

// Stays in korvel::ui, outside the unnamed namespace below, because gtest finds PrintTo through
// the namespace of its argument. The closing std::dec matters: std::hex sticks to the stream and
// would turn later numbers into hex.
static void PrintTo(const FontAttributes& f, std::ostream* os) {
    *os << "{" << std::string(f.face.begin(), f.face.end()) << ", " << f.size << ", " << f.style
        << ", " << f.charset << ", " << std::hex << f.colour << std::dec << "}";
}

namespace {

// The high bit marks a system colour and the rest is its index, here 8 for COLOR_WINDOWTEXT. A
// value without that bit is a plain RGB colour.
constexpr std::uint32_t kWindowText = 0x80000008u;
const FontAttributes kWindow{L"Microsoft Sans Serif", 8, 400, 1, kWindowText};

// The tests compare whole vectors, so the order of the entries counts as much as the fonts. The
// two label controls share one font.
std::vector<ControlFont> text_controls(FontAttributes close, FontAttributes label,
                                       FontAttributes prompt) {
    return {{CLOSE, close},
            {WORLDWIDEPROMPT_2, label},
            {COPYRIGHTLINE_2, label},
            {LOADINGPROMPT, prompt}};
}

TEST(FontOverrideApplied, TheWindowAndEachControlGetTheirFonts) {
    struct Case {
        const char* name;
        FontOverride keys;
        FontAttributes window;
        std::vector<ControlFont> controls;
    };
    // The keys run name, size, colour, style, character set, while FontAttributes puts the colour
    // last. An empty name or -1 leaves that property alone: with only the size 12 set, the window
    // goes from 8, 400 to 12, 400. The controls keep their colours in every row, and the X stays
    // at 700 even in the last one, where the texts take 0x1800 | 400.
    const Case cases[] = {
        {"a larger size: every control grows, faces and colours stay",
         {L"", 12, -1, -1, -1},
         {L"Microsoft Sans Serif", 12, 400, 1, kWindowText},
         text_controls({L"Microsoft Sans Serif", 12, 700, 1, 0xFFFFFF},
                       {L"Segoe UI", 12, 400, 1, 0xFFFFFF}, {L"Segoe UI", 12, 400, 1, 0x0000FF})},
        {"a name: the X changes face, the texts keep theirs",
         {L"Arial", -1, -1, -1, -1},
         {L"Arial", 8, 400, 1, kWindowText},
         text_controls({L"Arial", 8, 700, 1, 0xFFFFFF}, {L"Segoe UI", 8, 400, 1, 0xFFFFFF},
                       {L"Segoe UI", 8, 400, 1, 0x0000FF})},
        {"bold: the texts become bold, the X stays so",
         {L"", -1, -1, 700, -1},
         {L"Microsoft Sans Serif", 8, 700, 1, kWindowText},
         text_controls({L"Microsoft Sans Serif", 8, 700, 1, 0xFFFFFF},
                       {L"Segoe UI", 8, 700, 1, 0xFFFFFF}, {L"Segoe UI", 8, 700, 1, 0x0000FF})},
        {"an RGB colour: only the window's own",
         {L"", -1, 0x00336699, -1, -1},
         {L"Microsoft Sans Serif", 8, 400, 1, 0x00336699},
         text_controls({L"Microsoft Sans Serif", 8, 700, 1, 0xFFFFFF},
                       {L"Segoe UI", 8, 400, 1, 0xFFFFFF}, {L"Segoe UI", 8, 400, 1, 0x0000FF})},
        {"a system colour written as its signed value",
         {L"", -1, -2147483643, -1, -1},  // COLOR_WINDOW | 0x80000000
         {L"Microsoft Sans Serif", 8, 400, 1, 0x80000005u},
         text_controls({L"Microsoft Sans Serif", 8, 700, 1, 0xFFFFFF},
                       {L"Segoe UI", 8, 400, 1, 0xFFFFFF}, {L"Segoe UI", 8, 400, 1, 0x0000FF})},
        {"everything: italic fixed pitch, another character set",
         {L"Courier New", 10, 0x000000FF, 0x1800 | 400, 238},
         {L"Courier New", 10, 0x1800 | 400, 238, 0x000000FF},
         text_controls({L"Courier New", 10, 700, 238, 0xFFFFFF},
                       {L"Segoe UI", 10, 0x1800 | 400, 238, 0xFFFFFF},
                       {L"Segoe UI", 10, 0x1800 | 400, 238, 0x0000FF})},
    };
    for (const auto& c : cases) {
        fake::Window window;
        apply_font_override(window, c.keys);
        EXPECT_EQ(window.refonts, 1) << c.name;
        EXPECT_EQ(window.font, c.window) << c.name;
        EXPECT_EQ(window.fonts, c.controls) << c.name;
    }
}

TEST(FontOverrideApplied, NothingHappensWhenDisabledOrWhenTheFontStays) {
    struct Case {
        const char* name;
        FontOverride keys;
    };
    // Disable is the sixth value and beats the other keys. The last row needs its cast because
    // 0x80000008 does not fit an int, and brace initialisation rejects a constant that would be
    // narrowed.
    const Case cases[] = {
        {"no keys", {L"", -1, -1, -1, -1}},
        {"disabled, other keys set", {L"Arial", 14, 255, 700, 0, 1}},
        {"disabled by any non-zero value", {L"", 14, -1, -1, -1, -7}},
        {"the window's own values",
         {L"Microsoft Sans Serif", 8, static_cast<int>(kWindowText), 400, 1}},
    };
    for (const auto& c : cases) {
        fake::Window window;
        apply_font_override(window, c.keys);
        EXPECT_EQ(window.refonts, 0) << c.name;
        EXPECT_EQ(window.font, kWindow) << c.name;
        EXPECT_EQ(window.fonts, fake::Window::description_control_fonts()) << c.name;
    }
}

class FontSetup : public ::testing::Test {
protected:
    // A run that goes straight through: the accounting program is there and takes over.
    void SetUp() override {
        fake::add_installed_site(w);
        w.files.add_file(L"C:\\PROGRA~1\\OSTREL~1\\mercat.exe");
        w.mutexes.fallback = platform::ProbeResult::exists;
    }
    // Keys have to be set before this call, since the font settings are read and applied within
    // it.
    void run() {
        start_program(w.platform, program);
        Main(w.platform, program);
    }
    // Where the window's log has `entry`; an entry that never came fails the test, and so
    // every order check that it is part of.
    std::ptrdiff_t at(const std::wstring& entry) const {
        const auto& log = w.window.log;
        const auto found = std::find(log.begin(), log.end(), entry);
        // The -1 alone would let a check such as at(L"open") < at(L"refont") pass with "open"
        // missing, so the failure is recorded here. std::find yields the first occurrence, which
        // matters for an entry logged more than once.
        if (found == log.end()) {
            ADD_FAILURE() << "no \"" << std::string(entry.begin(), entry.end()) << "\" in the log";
            return -1;
        }
        return found - log.begin();
    }
    void set_key(const wchar_t* key, const wchar_t* value) {
        w.profile.set(config::kFontFile, L"AnyFont", key, value);
    }
    fake::World w;
    ProgramState program;
};

TEST_F(FontSetup, TheOverrideFollowsTheOpeningOfTheWindowAndPrecedesItsEvents) {
    set_key(L"FontSize", L"12");
    run();
    EXPECT_EQ(w.window.refonts, 1);
    EXPECT_EQ(w.window.font.size, 12);
    EXPECT_LT(at(L"open"), at(L"refont"));
    EXPECT_LT(at(L"refont"), at(L"redisplay 0")) << "the open event ran before the override";
    // This asks for neighbours, not just for order: with the refont at position 6 the placement
    // has to be at 7, with nothing logged between them.
    EXPECT_EQ(at(L"place"), at(L"refont") + 1) << "the grown window is put back on the screen";
    // The disabled run below expects the same bit, so it does not tell whether a font was changed.
    EXPECT_EQ(program.font.state_flags & 4u, 4u);
}

TEST_F(FontSetup, DisableKeepsTheWindowButTheKeysAreRead) {
    set_key(L"FontName", L"Arial");
    set_key(L"FontSize", L"12");
    set_key(L"Disable", L"1");
    run();
    EXPECT_EQ(w.window.refonts, 0);
    EXPECT_EQ(w.window.font, kWindow);
    // Not moved before its events (the placement posted behind the close may never come).
    const auto& log = w.window.log;
    const std::ptrdiff_t first_event = at(L"redisplay 0");
    // Has to stop the test: a missing event gives -1, and log.begin() - 1 is not a valid iterator.
    ASSERT_GE(first_event, 0);
    const auto events = log.begin() + first_event;
    // The range ends at the first event, so getting its end back means that no placement came
    // earlier. A later one is allowed.
    EXPECT_EQ(std::find(log.begin(), events, L"place"), events) << "moved before its events";
    EXPECT_EQ(program.font.name, L"Arial");
    EXPECT_EQ(program.font.size, 12);
    EXPECT_EQ(program.font.disable, 1);
    EXPECT_EQ(program.font.state_flags & 4u, 4u);
}

}  // namespace
}  // namespace korvel::ui
