// The splash window's accessible object inside the process: what the window tells readers
// when it changes, and an object held on to after the window has gone.
#include <windows.h>
// windows.h first: the other system headers need its types.
#include <oleacc.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <string>
#include <vector>

#include "platform/win32/window/splash_window.h"
#include "ui/controls.h"

namespace korvel::win32 {
namespace {

// Element ids, in reading order.
constexpr LONG kStatus = 1, kCopyright = 2, kBar = 4, kLoader = 5, kClose = 6;

// Wraps an element id as the VT_I4 variant that IAccessible calls take; CHILDID_SELF (0) names the
// object itself. Such a variant owns no memory, so callers need not clear it.
VARIANT child(LONG id) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = id;
    return v;
}

struct Heard {
    DWORD event;
    LONG child;
    bool operator==(const Heard& o) const { return event == o.event && child == o.child; }
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in Heard's namespace. The
// stream is set back to decimal for the child id: a show event of the status text prints as
// {0x8002, 1}.
void PrintTo(const Heard& h, std::ostream* os) {
    *os << std::hex << "{0x" << h.event << std::dec << ", " << h.child << "}";
}

// A WinEvent callback gets no user data, so the running test leaves its list and window here. The
// list belongs to the fixture; null means that nobody is listening.
std::vector<Heard>* heard_now = nullptr;
HWND heard_window = nullptr;

// Called on the thread that set the hook, while that thread fetches messages, so the list needs no
// lock. Events about other windows, or about parts other than the client area, are dropped.
void CALLBACK hear(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG id, DWORD,
                   DWORD) {
    if (heard_now && window == heard_window && object == OBJID_CLIENT)
        heard_now->push_back({event, id});
}

class SplashReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_.open();
        ASSERT_TRUE(window_.is_open());
        UpdateWindow(window_.handle());
        heard_now = &heard_;
        heard_window = window_.handle();
        // The hook is set after the window has opened and painted, so events from opening it are
        // not recorded. The range from show to value change also takes in name changes. Out of
        // context means that events are queued to this thread and arrive only while told() pumps
        // messages.
        hook_ = SetWinEventHook(EVENT_OBJECT_SHOW, EVENT_OBJECT_VALUECHANGE, nullptr, hear,
                                GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
        ASSERT_NE(hook_, nullptr);
    }
    void TearDown() override {
        // TearDown also runs when SetUp failed early, in which case there is no hook to remove.
        if (hook_) UnhookWinEvent(hook_);
        heard_now = nullptr;
    }

    // What was told since the last call. The events come as messages of this thread, later
    // on a busy machine: a marker raised last has come once all before it have.
    std::vector<Heard> told() {
        // Lies outside the element ids, so no real event can be mistaken for the marker.
        constexpr LONG kMarker = 9999;
        NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, window_.handle(), OBJID_CLIENT, kMarker);
        const Heard marker{EVENT_OBJECT_VALUECHANGE, kMarker};
        const ULONGLONG give_up = GetTickCount64() + 20000;  // a test that waits so long has failed
        // Out-of-context events arrive in the order they were raised, so the marker's arrival
        // proves that all earlier ones are in. Each wait lasts at most 50 ms, so the deadline is
        // looked at even when no message comes.
        while (std::find(heard_.begin(), heard_.end(), marker) == heard_.end() &&
               GetTickCount64() < give_up) {
            (void)MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        }
        // Takes the events and leaves heard_ empty, so the next call reports only what came after
        // this one.
        std::vector<Heard> heard = std::exchange(heard_, {});
        const auto at = std::find(heard.begin(), heard.end(), marker);
        EXPECT_NE(at, heard.end()) << "the marker never came";
        if (at != heard.end()) heard.erase(at);
        return heard;
    }

    // On failure the expectation is recorded and the pointer comes back null, so callers must test
    // it before use.
    com_ptr<IAccessible> object() {
        com_ptr<IAccessible> object;
        EXPECT_EQ(AccessibleObjectFromWindow(window_.handle(), static_cast<DWORD>(OBJID_CLIENT),
                                             __uuidof(IAccessible),
                                             reinterpret_cast<void**>(object.put())),
                  S_OK);
        return object;
    }

    std::wstring value_of(IAccessible* object, LONG id) {
        BSTR text = nullptr;
        if (FAILED(object->get_accValue(child(id), &text)) || !text) return L"<none>";
        std::wstring value(text, SysStringLen(text));
        SysFreeString(text);
        return value;
    }

    Win32SplashWindow window_{GetModuleHandleW(nullptr)};
    HWINEVENTHOOK hook_ = nullptr;
    std::vector<Heard> heard_;
};

TEST_F(SplashReaderTest, EachRevealAndNewTextIsToldOnce) {
    (void)told();
    window_.show(ui::LOADINGPROMPT);
    // Showing what is already shown must not raise a second event.
    window_.show(ui::LOADINGPROMPT);
    EXPECT_EQ(told(), (std::vector<Heard>{{EVENT_OBJECT_SHOW, kStatus}}));

    // The status text names the bar and the loader image too.
    window_.set_text(ui::LOADINGPROMPT, L"Loading, Please Wait ...");
    EXPECT_EQ(told(), std::vector<Heard>{}) << "the same text";
    window_.set_text(ui::LOADINGPROMPT, L"Please be patient");
    // The bar and the loader are not shown in this test, yet their new names are told: hiding
    // holds back the bar's value events, not its name.
    EXPECT_EQ(told(), (std::vector<Heard>{{EVENT_OBJECT_NAMECHANGE, kStatus},
                                          {EVENT_OBJECT_NAMECHANGE, kBar},
                                          {EVENT_OBJECT_NAMECHANGE, kLoader}}));

    std::wstring line = L"Copyright \u00a9 2030 Ostrel";
    window_.bind_text(ui::COPYRIGHTLINE_2, &line);
    window_.redisplay(0);
    window_.redisplay(0);
    // The bound line is picked up by the first redisplay; the second finds the same text and stays
    // silent.
    EXPECT_EQ(told(), (std::vector<Heard>{{EVENT_OBJECT_NAMECHANGE, kCopyright}}));
}

TEST_F(SplashReaderTest, TheBarsValueIsToldOnlyWhenItsWholePercentageChanges) {
    const com_ptr<IAccessible> reader = object();
    ASSERT_TRUE(reader);
    double value = 0.0;
    window_.bind_number(ui::PERCENTCOMPLETE, &value);
    (void)told();
    // Set-up mode's steps: 100 while the bar is hidden, then 500 after it shows.
    for (int tick = 0; tick < 100; ++tick) {
        value += 0.018;
        window_.redisplay(ui::PERCENTCOMPLETE);
    }
    EXPECT_EQ(told(), std::vector<Heard>{}) << "nothing is told of a hidden bar";
    // 100 steps of 0.018 make 1.8, and the fraction is dropped, not rounded. A reader can ask for
    // the value even while the bar is hidden.
    EXPECT_EQ(value_of(reader.get(), kBar), L"1%");
    window_.show(ui::PERCENTCOMPLETE);
    EXPECT_EQ(told(), (std::vector<Heard>{{EVENT_OBJECT_SHOW, kBar}}));
    int changes = 0;
    for (int tick = 0; tick < 500; ++tick) {
        // From 1.8 to 10.8 in 500 steps the whole percentage passes 2, 3 and so on to 10: nine
        // changes. Emptying the list at each tick checks every event as it comes.
        value += 0.018;
        window_.redisplay(ui::PERCENTCOMPLETE);
        for (const Heard& h : told()) {
            EXPECT_EQ(h, (Heard{EVENT_OBJECT_VALUECHANGE, kBar}));
            ++changes;
        }
    }
    EXPECT_EQ(changes, 9) << "1% to 10%";
    EXPECT_EQ(value_of(reader.get(), kBar), L"10%");
    // Both values lie above 100 and are reported as 100%, so the step from 250 to 300 changes
    // nothing a reader would hear.
    value = 250.0;
    window_.redisplay(ui::PERCENTCOMPLETE);
    value = 300.0;
    window_.redisplay(ui::PERCENTCOMPLETE);
    EXPECT_EQ(told(), (std::vector<Heard>{{EVENT_OBJECT_VALUECHANGE, kBar}})) << "full once";
    EXPECT_EQ(value_of(reader.get(), kBar), L"100%");
}

// The launcher's window object itself is gone too, as at the end of a run.
TEST_F(SplashReaderTest, AnObjectHeldAfterTheWindowHasGoneRefusesEveryCall) {
    // A window of its own, because the fixture's window_ lives until after the test body and could
    // not be destroyed here.
    auto window = std::make_unique<Win32SplashWindow>(GetModuleHandleW(nullptr));
    window->open();
    ASSERT_TRUE(window->is_open());
    UpdateWindow(window->handle());
    com_ptr<IAccessible> reader;
    ASSERT_EQ(AccessibleObjectFromWindow(window->handle(), static_cast<DWORD>(OBJID_CLIENT),
                                         __uuidof(IAccessible),
                                         reinterpret_cast<void**>(reader.put())),
              S_OK);
    BSTR name = nullptr;
    ASSERT_EQ(reader->get_accName(child(CHILDID_SELF), &name), S_OK);
    SysFreeString(name);
    HWND found = nullptr;
    EXPECT_EQ(WindowFromAccessibleObject(reader.get(), &found), S_OK);
    EXPECT_EQ(found, window->handle());

    // Destroys the window while reader still holds its reference: the object must outlive the
    // window and answer with failures, not reach into what has gone.
    window.reset();
    // The earlier string has been freed. Starting from null shows that a failed call hands out no
    // new one.
    name = nullptr;
    EXPECT_TRUE(FAILED(reader->get_accName(child(CHILDID_SELF), &name)));
    EXPECT_EQ(name, nullptr);
    long count = 0;
    EXPECT_TRUE(FAILED(reader->get_accChildCount(&count)));
    EXPECT_TRUE(FAILED(reader->accDoDefaultAction(child(kClose))));
    VARIANT at;
    VariantInit(&at);
    EXPECT_TRUE(FAILED(reader->accHitTest(10, 10, &at)));
    // The variant stays empty on failure, so the caller has nothing to release.
    EXPECT_EQ(at.vt, VT_EMPTY);
    found = nullptr;
    // The same lookup succeeded on this object before the window was destroyed.
    EXPECT_TRUE(FAILED(WindowFromAccessibleObject(reader.get(), &found)));
}

}  // namespace
}  // namespace korvel::win32
