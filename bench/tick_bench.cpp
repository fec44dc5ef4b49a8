// The hand-over wait's per-tick work on the real window engine and platform, in-process:
// 10,000 timer events of a set-up-mode wait with no signal (reveal, progress bar, a look
// at the started program, probe, two profile reads, painting). Prints the cost per tick, its parts, and the handles and
// GDI objects after 100 and after 10,000 ticks. Prints figures only.
#include <windows.h>

#include <commctrl.h>
#include <wincodec.h>

#include <cstdio>
#include <string>

#include "bench/bench_support.h"
#include "handover/handover_wait.h"
#include "platform/win32/gdi_objects_alive.h"
#include "platform/win32/system/file_system.h"
#include "platform/win32/system/mutex_probe.h"
#include "platform/win32/system/profile.h"
#include "platform/win32/system/started_process.h"
#include "platform/win32/system/system.h"
#include "platform/win32/unique_any.h"
#include "platform/win32/window/splash_window.h"
#include "ui/controls.h"

namespace {

using korvel::bench::ms;
using korvel::bench::now_100ns;

struct NoDialogs : korvel::platform::Dialogs {
    // Answers every question at once with 1, so a tick that asks something cannot hold the loop on
    // a modal box.
    int show(const korvel::platform::Message&) override { return 1; }
    korvel::platform::FolderChoice choose_folder(const std::wstring&,
                                                 const std::wstring&) override {
        return {};
    }
};

// GetCurrentProcess gives a pseudo-handle, which needs no closing and does not itself add to the
// count.
unsigned long own_handles() { return korvel::bench::handle_count(GetCurrentProcess()); }

// Average over a batch, since one call may be shorter than the clock can resolve: 2,000 calls
// taking 50 ms give 50 * 1000 / 2000 = 25 us. The loop's own overhead is included.
template <typename F>
double per_call_us(int calls, F&& f) {
    const auto t0 = now_100ns();
    for (int i = 0; i < calls; ++i) f();
    return ms(now_100ns() - t0) * 1000.0 / calls;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace korvel;
    const int total = argc > 1 ? std::atoi(argv[1]) : 10000;
    // COM must be up on this thread before CoCreateInstance below. Declared ahead of the window
    // and the factory, it is also destroyed after them.
    const win32::com_apartment com;
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);

    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // GetTempPathW ends its result with a backslash, so the name is appended directly.
    const std::wstring setup = std::wstring(temp) + L"korvel_tick_bench.ini";
    WritePrivateProfileStringW(L"Accounting Program", L"CloseDown", L"0", setup.c_str());
    WritePrivateProfileStringW(L"Accounting Program", L"Selector", L"K", setup.c_str());

    win32::Win32Profile profile;
    win32::Win32MutexProbe mutexes;
    win32::Win32FileSystem files;
    NoDialogs dialogs;
    // The imaging component's first use loads its DLLs: timed apart from the window.
    const std::int64_t wic_start = now_100ns();
    {
        // The inner scope releases the factory before the clock is read again, so the figure
        // covers creation and release.
        win32::com_ptr<IWICImagingFactory> factory;
        (void)CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                               IID_PPV_ARGS(factory.put()));
    }
    const double wic_ms = ms(now_100ns() - wic_start);
    const std::int64_t open_start = now_100ns();
    win32::Win32SplashWindow window(GetModuleHandleW(nullptr));
    std::wstring copyright = L"Copyright \u00A9 2026 Ostrel";
    double progress = 0.0;
    // The window is given the addresses of these variables, so they must outlive its use of them.
    // The wait below gets the same progress variable.
    window.bind_text(ui::COPYRIGHTLINE_2, &copyright);
    window.bind_number(ui::PERCENTCOMPLETE, &progress);
    window.open();
    // Sends a pending WM_PAINT straight to the window procedure instead of leaving it queued, so
    // open_ms includes the first painting.
    UpdateWindow(window.handle());
    const double open_ms = ms(now_100ns() - open_start);

    std::uint32_t ticks = 0;
    bool setup_mode = true;  // the busier mode: the progress bar moves every tick
    // The watched program: this process, which runs all through.
    HANDLE self = nullptr;
    // The pseudo-handle is turned into a real one that can be owned and closed, with just the
    // rights to wait on the process and query it.
    DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self,
                    SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, 0);
    win32::Win32StartedProcess program{win32::unique_handle(self)};
    win32::Win32System clock;
    handover::ProgramWatch watch(program, clock);
    handover::WaitContext monitor{window, mutexes,  profile,    dialogs, setup,
                                  ticks,  progress, setup_mode, &watch};

    unsigned long handles_100 = 0;
    long gdi_100 = 0;
    std::int64_t busy = 0;
    const std::int64_t start = now_100ns();
    // The loop body never changes ticks itself; the count advances through the monitor during
    // on_timer, and the loop's end depends on that.
    while (ticks < static_cast<std::uint32_t>(total)) {
        const int event = window.next_event();
        if (event == platform::event::none) break;
        if (event != platform::event::timer) continue;
        // Only on_timer counts towards busy; waiting for the timer and the work inside next_event
        // show up in wall alone.
        const std::int64_t t0 = now_100ns();
        handover::HandoverEnd end;
        (void)handover::on_timer(monitor, end);
        busy += now_100ns() - t0;
        // Compared with the count at the end, this shows growth apart from start-up costs: one
        // handle leaked per tick would add 9,900 by tick 10,000. A run of fewer than 100 ticks
        // leaves both figures at 0.
        if (ticks == 100) {
            handles_100 = own_handles();
            gdi_100 = win32::gdi_objects_alive;
        }
    }
    const double wall = ms(now_100ns() - start);
    // Counted before the separate timings below, so their calls cannot affect the comparison.
    const unsigned long handles_end = own_handles();
    const long gdi_end = win32::gdi_objects_alive;

    const double probe_us = per_call_us(2000, [&] { (void)mutexes.probe(handover::kRunningMutex); });
    const double read_us = per_call_us(2000, [&] {
        (void)profile.read(setup, L"Accounting Program", L"CloseDown", L"0");
    });
    const double sequence_us = per_call_us(2000, [&] {
        (void)mutexes.probe(handover::kRunningMutex);
        (void)profile.read(setup, L"Accounting Program", L"CloseDown", L"0");
        (void)profile.read(setup, L"Accounting Program", L"Selector", L"K");
    });
    const double look_us = per_call_us(2000, [&] { (void)program.end(); });
    const double redisplay_us = per_call_us(2000, [&] { window.redisplay(ui::PERCENTCOMPLETE); });
    // Closed while the bound variables still exist: they are declared after the window and so
    // destroyed before it.
    window.close();
    DeleteFileW(setup.c_str());

    std::printf("imaging component loaded:   %.1f ms\n", wic_ms);
    std::printf("window built, shown and painted in-process: %.1f ms\n", open_ms);
    std::printf("ticks: %u in %.1f s (%.2f ms per tick delivered)\n", ticks, wall / 1000.0,
                wall / ticks);
    // Divides by the ticks handled, not those requested, so a loop that ended early still averages
    // correctly: 500 ms over 10,000 ticks is 50 us.
    std::printf("per-tick work (on_timer): %.1f us average\n", ms(busy) * 1000.0 / ticks);
    std::printf("  mutex probe:            %.1f us\n", probe_us);
    std::printf("  one profile read:       %.1f us (two per tick)\n", read_us);
    std::printf("  probe + both reads:     %.1f us (outside the event loop)\n", sequence_us);
    std::printf("  look at the program:    %.1f us\n", look_us);
    std::printf("  progress redisplay:     %.1f us\n", redisplay_us);
    std::printf("handles after 100 / %u ticks:     %lu / %lu\n", ticks,
                handles_100, handles_end);
    std::printf("GDI objects after 100 / %u ticks: %ld / %ld\n", ticks, gdi_100, gdi_end);
    return 0;
}
