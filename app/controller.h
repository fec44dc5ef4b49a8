#pragma once
// The splash window's controller: all launcher logic runs from its handling of the
// window's open event, in a fixed order.
#include <functional>
#include <string>

#include "app/launcher.h"
#include "app/window_manager.h"

namespace korvel {

// "Copyright © <year> Ostrel", the year as four digits: the open event's first step
// shows it.
std::wstring copyright_line(int year);

class WindowController : public WindowManager {
public:
    WindowController(Platform& platform, ProgramState& program, RunState& run);

protected:
    int Setup() override;
    int HandleEvent(int event) override;
    int HandleWindowEvent(int event) override;

private:
    void before_standard_open();
    void install_updates();  // ends the run when the user closed the window meanwhile
    void after_standard_open();
    void hand_over(const platform::StartResult& start);
    void end_run(int exit_code);  // does not return
    std::wstring setup_file() const;
    std::function<std::wstring(std::uint32_t)> describe_error() const;

    Platform& platform_;
    ProgramState& program_;
    RunState& run_;
};

}  // namespace korvel
