// No exception leaves the splash window's procedure: allocations refused while the system
// calls it (as when memory runs out) are absorbed there, and the window works on.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/win32/window/splash_window.h"

namespace {

// Allocations of this test program can be refused, on this thread only.
thread_local bool refuse_allocations = false;
std::atomic<int> refused_allocations{0};

}  // namespace

void* operator new(std::size_t size) {
    if (refuse_allocations) {
        ++refused_allocations;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size != 0 ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace korvel::win32 {
namespace {

namespace event = platform::event;

class RefusedAllocations {
public:
    RefusedAllocations() { refuse_allocations = true; }
    ~RefusedAllocations() { refuse_allocations = false; }
    RefusedAllocations(const RefusedAllocations&) = delete;
    RefusedAllocations& operator=(const RefusedAllocations&) = delete;
};

int next_non_timer_event(Win32SplashWindow& window) {
    for (;;) {
        const int e = window.next_event();
        if (e != event::timer) return e;
    }
}

TEST(WindowProcedureBoundary, RefusedAllocationsInsideItDropEventsAndNothingElse) {
    Win32SplashWindow window{GetModuleHandleW(nullptr)};
    window.open();
    ASSERT_TRUE(window.is_open());
    ASSERT_EQ(window.next_event(), event::open);

    // The window procedure queues each posted event; every so many the queue needs memory,
    // which is refused from then on. The animations' timers run meanwhile too.
    constexpr int kPosted = 600;
    int delivered[kPosted];
    int count = 0;
    refused_allocations = 0;
    {
        const RefusedAllocations refused;
        for (int i = 0; i < kPosted; ++i) {
            window.post_event(10000 + i);
            const int e = window.next_event();  // a tick when the event was dropped
            if (e >= 10000) delivered[count++] = e;
        }
    }
    ASSERT_GT(refused_allocations.load(), 0) << "the test never reached a refused allocation";
    EXPECT_LT(count, kPosted);
    for (int k = 1; k < count; ++k) EXPECT_LT(delivered[k - 1], delivered[k]);

    // With memory again the window is whole: it delivers events and closes on request.
    ASSERT_TRUE(window.is_open());
    window.post_event(event::placement);
    int e = next_non_timer_event(window);
    while (e >= 10000) e = next_non_timer_event(window);
    EXPECT_EQ(e, event::placement);
    SendMessageW(window.handle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(next_non_timer_event(window), event::close);
    window.close();
}

}  // namespace
}  // namespace korvel::win32
