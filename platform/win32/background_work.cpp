#include "platform/win32/background_work.h"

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

}  // namespace korvel::win32
