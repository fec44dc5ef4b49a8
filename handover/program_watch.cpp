#include "handover/program_watch.h"

#include <algorithm>

namespace korvel::handover {

ProgramWatch::ProgramWatch(platform::StartedProcess& process, platform::System& clock)
    : process_(process),
      clock_(clock),
      watched_since_(clock.steady_ms()),
      seen_running_at_(watched_since_),
      looked_at_(watched_since_) {}

void ProgramWatch::look() {
    looked_at_ = clock_.steady_ms();
    if (ended_at_ || (asked_at_ && looked_at_ - *asked_at_ < kProgramLookPeriodMs)) return;
    ask();
}

void ProgramWatch::look_now() {
    looked_at_ = clock_.steady_ms();
    if (!ended_at_) ask();
}

void ProgramWatch::ask() {
    asked_at_ = looked_at_;
    const auto end = process_.end();
    if (!end) {
        seen_running_at_ = looked_at_;
        return;
    }
    // The grace counts from the end itself, not from the tick that saw it; the system's
    // time of the end is believed no further back than the last look that saw it run.
    ended_at_ = looked_at_ - std::min(end->ms_ago, looked_at_ - seen_running_at_);
    exit_code_ = end->exit_code;
}

bool ProgramWatch::grace_over() const {
    return ended_at_ && looked_at_ - *ended_at_ >= kEndedProgramGraceMs;
}

}  // namespace korvel::handover
