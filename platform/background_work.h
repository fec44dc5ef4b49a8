#pragma once
// Work that can take long (the update of the program files) runs off the window's
// thread, so that the window goes on painting and answering meanwhile.
#include <atomic>
#include <functional>

namespace korvel::platform {

class BackgroundWork {
public:
    // `closed` turns true once the user has closed the window while the job runs.
    using Job = std::function<void(const std::atomic<bool>& closed)>;

    virtual ~BackgroundWork() = default;
    // Runs `job` to its end while the window keeps answering. A close of the window does
    // not cut the job short: the job learns of it (and may stop waiting for what it has not
    // begun), and the result is true once the job has ended.
    virtual bool run(const Job& job) = 0;
    // Starts `rest`, work that nothing after it waits for (tidying up after the update),
    // and returns at once; finish() waits for it. Without a thread to run it, it runs now.
    virtual void run_behind(std::function<void()> rest) = 0;
    // Waits for the work run behind to end, before the process does; given up after a
    // bound, so that a stuck disk keeps no process alive (what was left is resumable).
    virtual void finish() = 0;
};

}  // namespace korvel::platform
