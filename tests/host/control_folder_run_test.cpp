// Control folder resolution within a whole run against fakes: how the step's end ends
// the run, and that the launch still happens in the program folder.
#include "config/control_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "app/launcher.h"
#include "config/control_folder_messages.h"
#include "tests/host/control_folder_fixture.h"

namespace korvel::config {
namespace {

using namespace control_folder_fixture;

// Runs the whole program, through start_program and Main, against a fake world whose configured
// control folder is missing, and checks how the run ends. A test queues the user's answers first
// and then calls run(), which turns the fake exit into a code to compare. Stopping must leave no
// launch; a chosen folder must leave the launch in the program folder. The test with two endings
// builds a separate world for each, so nothing of one run reaches the next.
class RunWithControlFolder : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto& folder :
             {L"C:\\", L"C:\\windows", L"C:\\users", L"C:\\users\\u", L"C:\\users\\u\\AppData",
              L"C:\\users\\u\\AppData\\Roaming", L"C:\\users\\u\\AppData\\Roaming\\Ostrel",
              L"C:\\Program Files", L"D:\\"})
            w.files.add_folder(folder);
        w.files.add_folder(kProgram);
        w.files.add_folder(kOther);
        w.files.add_file(kOther + L"\\control.dat");
        w.files.short_names[fake::lower(kProgram)] = kProgramShort;
        // Stored under the short path although the current directory is the long one; the
        // short_names entry above ties the two forms together.
        w.files.add_file(kProgramShort + L"\\mercat.exe");
        w.files.cwd = kProgram;
        w.profile.set(kSetup, kSetupSection, L"ControlPath", kNetwork);
        w.mutexes.fallback = platform::ProbeResult::exists;  // the program takes over at once
    }
    // True when Main left through the fake exit, whose code is then in exit_code; false when it
    // returned by itself. An exit thrown by start_program would not be caught here, as it runs
    // before the try.
    bool run() {
        ProgramState program;
        start_program(w.platform, program);
        try {
            Main(w.platform, program);
        } catch (const fake::System::Exit& exit) {
            exit_code = exit.code;
            return true;
        }
        return false;
    }
    fake::World w;
    int exit_code = -1;
};

TEST_F(RunWithControlFolder, StoppingEndsTheProcessBeforeTheStandardOpenHandling) {
    w.dialogs.answers = {close_program};
    EXPECT_TRUE(run());
    EXPECT_EQ(exit_code, 0);
    const auto& log = w.window.log;
    EXPECT_EQ(std::find(log.begin(), log.end(), L"select 1"), log.end());
    EXPECT_EQ(std::find(log.begin(), log.end(), L"post 513"), log.end());
    EXPECT_TRUE(w.processes.starts.empty());
    // The world is fresh, so a value here could only come from this run.
    EXPECT_FALSE(w.profile.value(kSetup, kHandoverSection, L"Selector"));
    EXPECT_EQ(w.files.cwd, kProgram);
}

TEST_F(RunWithControlFolder, EndsWithoutLaunchingWhenTheWayBackFailsOrTheWindowIsClosed) {
    struct Case {
        const char* what;
        bool way_back_fails;
        int exit_code;
    } cases[] = {{"the way back fails", true, 1}, {"the window is closed", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake::World world;
        for (const auto& folder : {L"C:\\", L"C:\\users", L"C:\\users\\u"}) world.files.add_folder(folder);
        world.files.add_folder(kProgram);
        world.files.add_folder(kOther);
        world.files.add_file(kProgram + L"\\mercat.exe");
        world.files.cwd = kProgram;
        world.profile.set(kSetup, kSetupSection, L"ControlPath", kNetwork);
        // Used up only in the first case: in the second the very first folder test says stopped,
        // before any message is shown.
        world.dialogs.answers = {change_folder};
        world.dialogs.folders = {kOther};
        world.files.add_file(kOther + L"\\control.dat");
        // The shell leaves another folder current, and the program folder is gone meanwhile.
        if (c.way_back_fails) world.dialogs.on_choose = [&world] {
            world.files.cwd = kOther;
            // The way back is the directory current at the start, here the long form, so that is
            // the path to block.
            world.files.unenterable.push_back(kProgram);
        };
        else world.folder_tests.answer = [](const std::wstring&) {
            return std::optional<platform::FolderAnswer>(platform::FolderAnswer::stopped);
        };
        ProgramState program;
        start_program(world.platform, program);
        // Differs from both expected codes, so a run that returns without an exit fails either
        // way.
        int code = -1;
        try {
            Main(world.platform, program);
        } catch (const fake::System::Exit& exit) {
            code = exit.code;
        }
        EXPECT_EQ(code, c.exit_code);
        EXPECT_TRUE(world.processes.starts.empty());
    }
}

TEST_F(RunWithControlFolder, AChosenFolderLeavesTheLaunchInTheProgramFolder) {
    w.dialogs.answers = {change_folder};
    w.dialogs.folders = {kOther};
    EXPECT_FALSE(run());
    EXPECT_EQ(w.profile.value(kSetup, kSetupSection, L"ControlPath"), kOther);
    ASSERT_EQ(w.processes.starts.size(), 1u);  // mercat.exe was found in the program folder
    EXPECT_EQ(w.dialogs.shown.size(), 1u);     // only the missing-folder message
}

}  // namespace
}  // namespace korvel::config
