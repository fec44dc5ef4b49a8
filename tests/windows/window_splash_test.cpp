// The splash window against the real system: its frame, size and place, its controls at
// open, and the events it delivers.
#include <windows.h>
// windows.h first: the other system headers need its types.
#include <oleacc.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/win32/window/splash_window.h"
#include "ui/controls.h"
#include "window_capture.h"

namespace korvel::win32 {
namespace {

namespace event = platform::event;

// Public, so that the gestures in the tables below can use its helpers.
class SplashWindowTest : public ::testing::Test {
public:
    // GoogleTest builds a new fixture for each test, so each test starts with a window of its own.
    // The open event is taken here, which leaves the tests to start at the ticks; a fatal failure
    // here skips the test body.
    void SetUp() override {
        window_.open();
        ASSERT_TRUE(window_.is_open());
        ASSERT_EQ(window_.next_event(), event::open);
    }

    // The next event that is not a tick.
    int next_non_timer_event() {
        // Ticks keep coming while the window is open, so this returns only once something else is
        // queued: post an event first. A closed window ends the loop too, since next_event() then
        // gives event::none.
        for (;;) {
            const int e = window_.next_event();
            if (e != event::timer) return e;
        }
    }

    // Sends a close request (or a harmless gesture), then a marker event, and returns the
    // first event that is not a tick: the close event if the gesture asked to close.
    int event_after(void (*gesture)(SplashWindowTest&)) {
        // SendMessageW to a window of the same thread runs its window procedure before it returns,
        // so whatever the gesture queues stands ahead of the marker. When the close event comes
        // first, the marker is still queued and the caller has to take it.
        gesture(*this);
        window_.post_event(event::placement);
        return next_non_timer_event();
    }

    POINT centre_of(int control) const {
        const RECT r = window_.control_rect(control);
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    // `at` is in client pixels, as control_rect() gives them. wParam lists the buttons held during
    // the message, so the left button is in it for the press and gone for the release.
    void mouse(UINT message, POINT at) {
        SendMessageW(window_.handle(), message, message == WM_LBUTTONDOWN ? MK_LBUTTON : 0,
                     MAKELPARAM(at.x, at.y));
    }
    void key(UINT message, WPARAM vk) { SendMessageW(window_.handle(), message, vk, 0); }
    // How the bar looks now, against how it must look at `position`.
    int bar_amiss(int position) {
        // Paints any area still waiting for WM_PAINT now; otherwise the capture could show the bar
        // as it was before the last redisplay.
        UpdateWindow(window_.handle());
        return bar_pixels_amiss(Capture(window_.handle()),
                                window_.control_rect(ui::PERCENTCOMPLETE), position, window_.dpi());
    }

    Win32SplashWindow window_{GetModuleHandleW(nullptr)};
};

TEST_F(SplashWindowTest, HasTheDialogUnitSizeAPlainBorderAndNoTitleBar) {
    // 300 x 350 dialog units of 8-point "Microsoft Sans Serif" at 96 DPI.
    EXPECT_EQ(window_.base_units(), (ui::BaseUnits{6, 13}));
    RECT client{};
    ASSERT_TRUE(GetClientRect(window_.handle(), &client));
    // 300 * 6 / 4 = 450 across; 350 * 13 / 8 = 568.75 down, which rounds to 569.
    EXPECT_EQ(client.right, 450);
    EXPECT_EQ(client.bottom, 569);

    const LONG style = GetWindowLongW(window_.handle(), GWL_STYLE);
    const LONG ex_style = GetWindowLongW(window_.handle(), GWL_EXSTYLE);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_TRUE(style & WS_BORDER);
    // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so with the border present it is this bit
    // that tells a title bar from a plain frame.
    EXPECT_FALSE(style & WS_DLGFRAME) << "no title bar";
    EXPECT_FALSE(style & WS_THICKFRAME) << "not resizable";
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(ex_style & WS_EX_TOOLWINDOW) << "needs a taskbar button";
    EXPECT_EQ(GetWindowTextLengthW(window_.handle()), 0);
    EXPECT_TRUE(IsWindowVisible(window_.handle()));
    EXPECT_EQ(GetParent(window_.handle()), nullptr);
}

TEST_F(SplashWindowTest, OpensCentredOnTheWorkArea) {
    RECT work{}, outer{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    ASSERT_TRUE(GetWindowRect(window_.handle(), &outer));
    const LONG width = outer.right - outer.left, height = outer.bottom - outer.top;
    EXPECT_EQ(width, 452);  // one pixel of border on each side
    EXPECT_EQ(height, 571);
    // Centred, but not left of or above the work area when the window is larger than it. In a work
    // area from 0 to 1040 the top is (1040 - 571) / 2 = 234; from 0 to 500 the sum gives -35 and
    // the maximum makes it 0.
    EXPECT_EQ(outer.left, std::max(work.left, (work.left + work.right - width) / 2));
    EXPECT_EQ(outer.top, std::max(work.top, (work.top + work.bottom - height) / 2));
}

TEST_F(SplashWindowTest, OnlyTheCloseControlIsShownAtOpen) {
    EXPECT_TRUE(window_.is_shown(ui::CLOSE));
    for (int control : {ui::WORLDWIDEPROMPT_2, ui::COPYRIGHTLINE_2, ui::LOADINGPROMPT,
                        ui::PERCENTCOMPLETE, ui::IMAGE1})
        EXPECT_FALSE(window_.is_shown(control)) << control;
    window_.redisplay(0);
    window_.show(ui::PERCENTCOMPLETE);
    window_.show(ui::LOADINGPROMPT);
    EXPECT_TRUE(window_.is_shown(ui::PERCENTCOMPLETE));
    EXPECT_TRUE(window_.is_shown(ui::LOADINGPROMPT));
    // Everything is drawn by the window, the bar too: a lookup by point finds the window.
    EXPECT_EQ(GetWindow(window_.handle(), GW_CHILD), nullptr);
    // Showing two controls leaves one that was not asked for hidden.
    EXPECT_FALSE(window_.is_shown(ui::COPYRIGHTLINE_2));
}

TEST_F(SplashWindowTest, TicksFollowTheOpenEvent) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(window_.next_event(), event::timer);
}

TEST_F(SplashWindowTest, PostedEventsArriveInOrder) {
    window_.post_event(event::close);
    window_.post_event(event::placement);
    // Ticks may fall between the two posted events, so they are skipped; what counts is the order
    // of the posted ones.
    EXPECT_EQ(next_non_timer_event(), event::close);
    EXPECT_EQ(next_non_timer_event(), event::placement);
    EXPECT_TRUE(window_.is_open()) << "the close event does not close the window by itself";
}

TEST_F(SplashWindowTest, EveryCloseRequestBecomesTheCloseEvent) {
    struct Case {
        const char* what;
        void (*gesture)(SplashWindowTest&);
        int expected;
    };
    // The cases run in this order on one window, so each must leave the selection and the event
    // queue as the next one needs them. A gesture that must not close expects event::placement,
    // the marker from event_after().
    const Case cases[] = {
        {"WM_CLOSE", [](SplashWindowTest& t) { SendMessageW(t.window_.handle(), WM_CLOSE, 0, 0); },
         event::close},
        {"system menu close",
         [](SplashWindowTest& t) { SendMessageW(t.window_.handle(), WM_SYSCOMMAND, SC_CLOSE, 0); },
         event::close},
        {"click on ?CLOSE",
         [](SplashWindowTest& t) {
             t.mouse(WM_LBUTTONDOWN, t.centre_of(ui::CLOSE));
             t.mouse(WM_LBUTTONUP, t.centre_of(ui::CLOSE));
         },
         event::close},
        {"click in ?CLOSE's corner",
         [](SplashWindowTest& t) {
             const RECT r = t.window_.control_rect(ui::CLOSE);
             // A RECT's right and bottom lie just outside it, so - 1 gives the last pixel inside.
             // Press and release are in opposite corners: they need not share a point, as long as
             // both are on the control.
             t.mouse(WM_LBUTTONDOWN, {r.left, r.bottom - 1});
             t.mouse(WM_LBUTTONUP, {r.right - 1, r.top});
         },
         event::close},
        {"a screen reader's default action on ?CLOSE",
         [](SplashWindowTest& t) {
             com_ptr<IAccessible> reader;
             // A failed ASSERT_EQ leaves this lambda and not the test: event_after() still posts
             // its marker, and the case then fails on its expected event as well.
             ASSERT_EQ(AccessibleObjectFromWindow(t.window_.handle(),
                                                  static_cast<DWORD>(OBJID_CLIENT),
                                                  __uuidof(IAccessible),
                                                  reinterpret_cast<void**>(reader.put())),
                       S_OK);
             VARIANT close;
             VariantInit(&close);
             close.vt = VT_I4;
             // A child number is a place in ui::kAccessibleElements counted from 1, not a control
             // number: ui::CLOSE is control 1 but element 6, while control 6 is ui::IMAGE1.
             close.lVal = 6;  // the last element in reading order
             EXPECT_EQ(reader->accDoDefaultAction(close), S_OK);
         },
         event::close},
        {"Space on ?CLOSE",
         [](SplashWindowTest& t) {
             // No select() is needed first: the close control is the selected one from the time
             // the window opens.
             t.key(WM_KEYDOWN, VK_SPACE);
             t.key(WM_KEYUP, VK_SPACE);
         },
         event::close},
        {"pressed on ?CLOSE, released outside",
         [](SplashWindowTest& t) {
             t.mouse(WM_LBUTTONDOWN, t.centre_of(ui::CLOSE));
             t.mouse(WM_LBUTTONUP, {10, 300});
         },
         event::placement},
        {"pressed outside, released on ?CLOSE",
         [](SplashWindowTest& t) {
             t.mouse(WM_LBUTTONDOWN, {10, 300});
             t.mouse(WM_LBUTTONUP, t.centre_of(ui::CLOSE));
         },
         event::placement},
        {"click just left of ?CLOSE",
         [](SplashWindowTest& t) {
             const RECT r = t.window_.control_rect(ui::CLOSE);
             // The left edge belongs to the control, so r.left - 1 is the nearest column outside
             // it.
             t.mouse(WM_LBUTTONDOWN, {r.left - 1, r.top + 1});
             t.mouse(WM_LBUTTONUP, {r.left - 1, r.top + 1});
         },
         event::placement},
        {"Space with another control selected",
         [](SplashWindowTest& t) {
             t.window_.select(ui::COPYRIGHTLINE_2);
             t.key(WM_KEYDOWN, VK_SPACE);
             t.key(WM_KEYUP, VK_SPACE);
             // Gives the selection back; without this the Enter case below would run with another
             // control selected and prove nothing about the close control.
             t.window_.select(ui::CLOSE);
         },
         event::placement},
        {"Enter on ?CLOSE",
         [](SplashWindowTest& t) {
             t.key(WM_KEYDOWN, VK_RETURN);
             t.key(WM_KEYUP, VK_RETURN);
         },
         event::placement},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(event_after(c.gesture), c.expected) << c.what;
        if (c.expected == event::close) {
            // Takes the marker left behind by a close, which would otherwise be read as the next
            // case's result. It also shows that the gesture queued one close event: a second would
            // come before the marker.
            EXPECT_EQ(next_non_timer_event(), event::placement) << c.what;
        }
        EXPECT_TRUE(window_.is_open()) << c.what;
    }
}

TEST_F(SplashWindowTest, TheEndOfTheSessionIsTheCloseDownEvent) {
    EXPECT_EQ(SendMessageW(window_.handle(), WM_QUERYENDSESSION, 0, 0), TRUE);
    // wParam says whether the session is really ending. FALSE means that the shutdown was called
    // off after the query, so no event may come before the marker.
    EXPECT_EQ(event_after([](SplashWindowTest& t) {
                  SendMessageW(t.window_.handle(), WM_ENDSESSION, FALSE, 0);
              }),
              event::placement)
        << "a session that goes on";
    EXPECT_EQ(event_after([](SplashWindowTest& t) {
                  SendMessageW(t.window_.handle(), WM_ENDSESSION, TRUE, 0);
              }),
              event::close_down);
}

TEST_F(SplashWindowTest, TicksHandledByAModalLoopAreNotDelivered) {
    // Stand in for a message box: a loop of its own that dispatches everything, until it
    // has seen the window's tick several times.
    int ticks_dispatched = 0;
    // The limit on spins ends the loop if the ticks never come, so that the test fails at the
    // assertion below instead of hanging.
    for (int spins = 0; ticks_dispatched < 5 && spins < 100000; ++spins) {
        MSG msg;
        // PeekMessageW returns at once when the queue is empty. The wait of up to 50 ms keeps the
        // loop from using up its spins before the timer is due.
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            (void)MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
            continue;
        }
        // For WM_TIMER, wParam is the timer's id; the window's tick is timer 1.
        if (msg.message == WM_TIMER && msg.hwnd == window_.handle() && msg.wParam == 1)
            ++ticks_dispatched;
        DispatchMessageW(&msg);
    }
    ASSERT_GE(ticks_dispatched, 5);
    // No backlog: the next event is one posted now, not a tick saved up meanwhile.
    window_.post_event(event::placement);
    // Calls next_event() directly, because next_non_timer_event() would skip a saved-up tick and
    // hide it.
    EXPECT_EQ(window_.next_event(), event::placement);
}

TEST_F(SplashWindowTest, AfterCloseThereAreNoMoreEvents) {
    // Still queued when the window closes: it must be dropped, not delivered by the calls to
    // next_event() below.
    window_.post_event(event::placement);
    window_.close();
    EXPECT_FALSE(window_.is_open());
    EXPECT_EQ(window_.handle(), nullptr);
    EXPECT_EQ(window_.next_event(), event::none);
    EXPECT_EQ(window_.next_event(), event::none);
    window_.show(ui::LOADINGPROMPT);  // harmless once closed
    window_.redisplay(0);
}

TEST_F(SplashWindowTest, TheProgressBarShowsItsValueWithinItsRange) {
    // Set-up mode adds to the value and redisplays the bar on every tick, before and after
    // it shows the bar: the bar starts from the value reached.
    double value = 0.0;
    // The window keeps the variable's address, not its number: later assignments to `value` reach
    // the bar at the next redisplay without another binding.
    window_.bind_number(ui::PERCENTCOMPLETE, &value);
    value = 40.0;
    window_.redisplay(ui::PERCENTCOMPLETE);
    window_.show(ui::PERCENTCOMPLETE);
    EXPECT_EQ(bar_amiss(40), 0);
    struct Case {
        double value;
        int shown;
    };
    // Fractions are cut off, not rounded (2.7 shows as 2), values past either end stop at 0 or
    // 100, and NaN, which has no place in any range, shows as 0.
    const Case cases[] = {
        {2.7, 2},       {50.0, 50}, {100.0, 100},
        {100.018, 100}, {1e9, 100}, {-0.5, 0},
        {-1e9, 0},      {0.0, 0},   {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) {
        value = c.value;
        window_.redisplay(ui::PERCENTCOMPLETE);
        EXPECT_EQ(bar_amiss(c.shown), 0) << c.value;
        // NaN is unequal even to itself, so the comparison would fail although the variable was
        // left alone.
        if (!std::isnan(c.value)) {
            EXPECT_EQ(value, c.value) << "the variable keeps its value";
        }
    }
    value = 75.0;
    window_.redisplay(0);  // the whole window includes the bar
    EXPECT_EQ(bar_amiss(75), 0);
}

TEST_F(SplashWindowTest, TheBusyCursorStaysOverTheWindowUntilRestored) {
    RECT outer{};
    ASSERT_TRUE(GetWindowRect(window_.handle(), &outer));
    ASSERT_TRUE(SetCursorPos((outer.left + outer.right) / 2, (outer.top + outer.bottom) / 2));
    const HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
    const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    // Sends what the system sends when the pointer moves over the client area. As the arrow is set
    // just before, a wait cursor afterwards can only come from the window's answer to
    // WM_SETCURSOR.
    auto cursor_after_set_cursor = [&] {
        SetCursor(arrow);  // as another window under the pointer would
        SendMessageW(window_.handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(window_.handle()),
                     MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        return GetCursor();
    };
    window_.show_busy_cursor();
    EXPECT_EQ(GetCursor(), wait);
    EXPECT_EQ(cursor_after_set_cursor(), wait);
    window_.restore_cursor();
    // The arrow is back as soon as restore_cursor() returns, before the test sends another
    // WM_SETCURSOR.
    EXPECT_EQ(GetCursor(), arrow);
    SetCursor(wait);
    EXPECT_EQ(cursor_after_set_cursor(), arrow) << "the class cursor again";
}

TEST_F(SplashWindowTest, PlacementMovesTheWindowWhollyOntoTheDesktop) {
    RECT centred{};
    ASSERT_TRUE(GetWindowRect(window_.handle(), &centred));
    window_.move_onto_visible_desktop();
    RECT after{};
    ASSERT_TRUE(GetWindowRect(window_.handle(), &after));
    EXPECT_TRUE(EqualRect(&after, &centred)) << "a window already inside stays";

    RECT work{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    const int width = centred.right - centred.left, height = centred.bottom - centred.top;
    // Pushes the window out on two sides at once: 100 pixels past the left edge and about half its
    // height below the bottom. The zero width and height are ignored because of SWP_NOSIZE.
    ASSERT_TRUE(SetWindowPos(window_.handle(), nullptr, work.left - 100, work.bottom - height / 2,
                             0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
    window_.move_onto_visible_desktop();
    ASSERT_TRUE(GetWindowRect(window_.handle(), &after));
    // The window moves just far enough for the edges that stuck out to meet the work area's. With
    // a bottom at 1040 and a height of 571, the top goes from 755 to 469.
    EXPECT_EQ(after.left, work.left);
    EXPECT_EQ(after.bottom, work.bottom);
    EXPECT_EQ(after.right - after.left, width) << "not resized";
    EXPECT_EQ(after.bottom - after.top, height);
}

}  // namespace
}  // namespace korvel::win32
