#include "handover/handover_wait.h"

#include "config/keys.h"
#include "platform/text.h"
#include "ui/controls.h"

namespace korvel::handover {

namespace {

// The key, taken into its width (the table's), is exactly the signal.
bool signal_is(WaitContext& m, const config::IniKey& key, const wchar_t* signal) {
    return config::read_key(m.profile, m.setup_file, key) == signal;
}

// CloseDown reads "1": answer it with "0" and end the wait.
bool close_down_signalled(WaitContext& m, HandoverEnd& end) {
    if (!signal_is(m, config::keys::kCloseDown, L"1")) return false;
    config::write_key(m.profile, m.setup_file, config::keys::kCloseDown, L"0");
    end = HandoverEnd::close_requested;
    return true;
}

void reveal(WaitContext& m) {
    if (m.setup_mode) {
        m.window.set_text(ui::LOADINGPROMPT, kSetupStatusText);
        m.window.show(ui::PERCENTCOMPLETE);
    } else {
        m.window.show(ui::IMAGE1);
    }
    m.window.show(ui::LOADINGPROMPT);
    m.window.show(ui::COPYRIGHTLINE_2);
    m.window.show(ui::WORLDWIDEPROMPT_2);
}

}  // namespace

bool is_running(platform::ProbeResult probe) {
    return probe == platform::ProbeResult::exists || probe == platform::ProbeResult::access_denied;
}

bool on_timer(WaitContext& m, HandoverEnd& end) {
    ++m.tick_counter;
    if (m.tick_counter == kRevealTick) reveal(m);
    if (m.setup_mode) {
        m.progress_value += kProgressStep;
        m.window.redisplay(ui::PERCENTCOMPLETE);
    }
    // The signals are read after the look and decide first: a program that wrote one and
    // ended is answered as always; its end alone counts only once the grace is over.
    if (m.program) m.program->look();
    if (is_running(m.mutexes.probe(kRunningMutex))) {
        end = HandoverEnd::running;
        return true;
    }
    if (close_down_signalled(m, end)) return true;
    if (signal_is(m, config::keys::kSelector, L"!")) {
        // The accounting program may have written both keys at once after the first read:
        // close-down still wins.
        if (close_down_signalled(m, end)) return true;
        (void)m.dialogs.show(not_installed_message());
        end = HandoverEnd::not_installed;
        return true;
    }
    // Gone, and no process of its own took over: the splash would otherwise stay for good.
    if (m.program && m.program->grace_over()) {
        end = HandoverEnd::program_ended;
        return true;
    }
    return false;
}

HandoverEnd wait_for_handover(WaitContext& m, platform::FileSystem& files) {
    m.setup_mode = !files.exists(m.setup_file);
    m.window.show_busy_cursor();
    HandoverEnd end = HandoverEnd::window_closed;
    for (;;) {
        const int event = m.window.next_event();
        if (event == platform::event::none || event == platform::event::close ||
            event == platform::event::close_down)
            return HandoverEnd::window_closed;
        if (event == platform::event::timer && on_timer(m, end)) return end;
    }
}

platform::Message not_installed_message() {
    platform::Message message;
    message.text = kNotInstalledText;
    message.cancellable = false;  // it ends only through its OK
    return message;
}

}  // namespace korvel::handover
