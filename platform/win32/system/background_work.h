#pragma once
// The update's worker: a thread of its own that the window's thread waits for in a pumping
// wait, always to its end (it changes program files, so it is never abandoned).
#include <windows.h>

#include <functional>
#include <memory>

#include "platform/background_work.h"
#include "platform/win32/pumping_wait.h"
#include "platform/win32/unique_any.h"

namespace korvel::win32 {

class Win32BackgroundWork final : public platform::BackgroundWork {
public:
    // `wait` ends when the user closes the window; `wait_to_end` only when the object is
    // signalled.
    Win32BackgroundWork(PumpingWait wait, PumpingWait wait_to_end)
        : wait_(std::move(wait)), wait_to_end_(std::move(wait_to_end)) {}
    ~Win32BackgroundWork() override { finish(); }

    bool run(const Job& job) override;
    void run_behind(std::function<void()> rest) override;
    void finish() override;

private:
    PumpingWait wait_;
    PumpingWait wait_to_end_;
    std::unique_ptr<std::function<void()>> rest_;  // run behind, on `behind_`
    unique_handle behind_;
};

}  // namespace korvel::win32
