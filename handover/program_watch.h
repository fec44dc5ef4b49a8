#pragma once
// The started accounting program, watched during the hand-over wait. A program may hand
// over to a process of its own and end before that one signals, so its end alone does not
// end the wait: a grace time after it does.
#include <cstdint>
#include <optional>

#include "platform/process.h"
#include "platform/system.h"

namespace korvel::handover {

inline constexpr std::uint64_t kEndedProgramGraceMs = 3000;
// How often the system is asked: each ask is a round trip to it (about 40 us under wine).
// The grace counts from the end the system reports, so fewer asks do not lengthen it.
inline constexpr std::uint64_t kProgramLookPeriodMs = 100;

class ProgramWatch {
public:
    // Watching begins now: the program is known to have run until this moment.
    ProgramWatch(platform::StartedProcess& process, platform::System& clock);

    // Takes the time; asks the system whether the program has ended when the last ask is
    // a look period ago, and never again once it has.
    void look();
    // Takes the time and asks at once, whatever the period: at the wait's end, so that the
    // log names an end that came just before the signal.
    void look_now();
    bool has_ended() const { return ended_at_.has_value(); }
    // When the system told it.
    std::optional<std::uint32_t> exit_code() const { return exit_code_; }
    // How long after the watch began the program ended (0 while it runs).
    std::uint64_t ended_after_ms() const { return ended_at_ ? *ended_at_ - watched_since_ : 0; }
    // At the last look, the program had ended at least the grace time before.
    bool grace_over() const;

private:
    platform::StartedProcess& process_;
    platform::System& clock_;
    std::uint64_t watched_since_;
    std::uint64_t seen_running_at_;
    std::uint64_t looked_at_;
    std::optional<std::uint64_t> asked_at_;
    std::optional<std::uint64_t> ended_at_;
    std::optional<std::uint32_t> exit_code_;

    void ask();
};

}  // namespace korvel::handover
