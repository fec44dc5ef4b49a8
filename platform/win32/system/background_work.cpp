#include "platform/win32/system/background_work.h"

#include <exception>

#include "platform/win32/unique_any.h"

namespace korvel::win32 {

namespace {

// Lives on the caller's stack: the caller never returns before the worker has ended.
struct Running {
    const platform::BackgroundWork::Job* job = nullptr;
    std::atomic<bool> closed{false};
    std::exception_ptr failure;
};

DWORD WINAPI work(void* parameter) noexcept {
    auto& running = *static_cast<Running*>(parameter);
    try {
        (*running.job)(running.closed);
    } catch (...) {
        running.failure = std::current_exception();  // nothing may leave a thread
    }
    return 0;
}

}  // namespace

bool Win32BackgroundWork::run(const Job& job) {
    Running running;
    running.job = &job;
    const unique_handle worker(CreateThread(nullptr, 0, &work, &running, 0, nullptr));
    if (!worker) {
        job(running.closed);  // no thread to be had: the window waits, as it did before
        return false;
    }
    bool closed = false;
    if (wait_(worker.get(), INFINITE) != WaitEnd::signalled) {
        closed = true;
        running.closed = true;
        if (wait_to_end_(worker.get(), INFINITE) != WaitEnd::signalled)
            (void)WaitForSingleObject(worker.get(), INFINITE);  // a wait that failed
    }
    if (running.failure) std::rethrow_exception(running.failure);
    return closed;
}

namespace {

// Long enough for the end of any update on a local disk; a disk that takes longer leaves
// the rest to the next start.
constexpr DWORD kBehindBoundMs = 60000;

DWORD WINAPI work_behind(void* parameter) noexcept {
    try {
        (*static_cast<std::function<void()>*>(parameter))();
    } catch (...) {
        // Nothing may leave a thread; what was not done is done by the next start.
    }
    return 0;
}

}  // namespace

void Win32BackgroundWork::run_behind(std::function<void()> rest) {
    finish();  // one at a time
    rest_ = std::make_unique<std::function<void()>>(std::move(rest));
    behind_.reset(CreateThread(nullptr, 0, &work_behind, rest_.get(), 0, nullptr));
    if (!behind_) (void)work_behind(rest_.get());  // no thread to be had: now, then
}

void Win32BackgroundWork::finish() {
    if (behind_ && WaitForSingleObject(behind_.get(), kBehindBoundMs) != WAIT_OBJECT_0) {
        // Still at work: it keeps what it works on until the process ends.
        (void)rest_.release();
        behind_.reset();
        return;
    }
    behind_.reset();
    rest_.reset();
}

}  // namespace korvel::win32
