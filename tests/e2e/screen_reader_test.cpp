// The splash window as a screen reader meets it: from another process, through the
// window's accessible object (MSAA), listening to the events a reader listens to.
#include <windows.h>
// windows.h first: the other system headers need its types.
#include <oleacc.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "screen.h"
#include "tests/support/dialog_driver.h"

namespace korvel::e2e {
namespace {

using namespace drive;  // the dialog driver

// Element ids, in reading order.
constexpr long kStatus = 1, kCopyright = 2, kWorldwide = 3, kBar = 4, kLoader = 5, kClose = 6;

VARIANT child(long id) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = id;
    return v;
}

std::wstring take(BSTR text) {
    std::wstring s = text ? std::wstring(text, SysStringLen(text)) : L"<none>";
    SysFreeString(text);
    return s;
}

// What a reader learns of one element.
struct Element {
    std::wstring name, action, value;
    long role = 0, state = 0;
    RECT place{};
    bool invisible() const { return state & STATE_SYSTEM_INVISIBLE; }
};

struct Event {
    DWORD event;
    HWND window;
    LONG object, child;
    DWORD process;  // the window's, when the event was heard
};

// A small MSAA client: it gets the window's object as a reader does
// (AccessibleObjectFromWindow, which sends the window WM_GETOBJECT), and hears object
// events out of context, as messages of this thread.
class Reader {
public:
    Reader() {
        com_ok_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        heard_ = &events_;
        hook_ = SetWinEventHook(EVENT_OBJECT_SHOW, EVENT_OBJECT_VALUECHANGE, nullptr, &Reader::hear,
                                0, 0, WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
    }
    ~Reader() {
        if (hook_) UnhookWinEvent(hook_);
        heard_ = nullptr;
        object_.reset();
        if (com_ok_) CoUninitialize();
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    bool listening() const { return hook_ != nullptr; }
    HRESULT attach(HWND window) {
        return AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT),
                                          __uuidof(IAccessible),
                                          reinterpret_cast<void**>(object_.put()));
    }
    IAccessible* object() const { return object_.get(); }

    Element read(long id) const {
        Element e;
        BSTR text = nullptr;
        (void)object_->get_accName(child(id), &text);
        e.name = take(text);
        text = nullptr;
        (void)object_->get_accDefaultAction(child(id), &text);
        e.action = take(text);
        text = nullptr;
        (void)object_->get_accValue(child(id), &text);
        e.value = take(text);
        VARIANT v;
        VariantInit(&v);
        if (SUCCEEDED(object_->get_accRole(child(id), &v)) && v.vt == VT_I4) e.role = v.lVal;
        VariantInit(&v);
        if (SUCCEEDED(object_->get_accState(child(id), &v)) && v.vt == VT_I4) e.state = v.lVal;
        long x = 0, y = 0, w = 0, h = 0;
        if (SUCCEEDED(object_->accLocation(&x, &y, &w, &h, child(id)))) e.place = {x, y, x + w, y + h};
        return e;
    }

    // What lies at a point of the screen: an element's id, 0 for the window, -1 for nothing.
    long hit(POINT at) const {
        VARIANT v;
        VariantInit(&v);
        if (FAILED(object_->accHitTest(at.x, at.y, &v))) return -2;
        return v.vt == VT_I4 ? v.lVal : -1;
    }

    // Takes this thread's messages, and with them the events, until `ready` or the timeout.
    template <typename Ready>
    bool listen_until(Ready ready, std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            if (ready()) return true;
            if (std::chrono::steady_clock::now() >= end) return false;
            (void)MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        }
    }
    void listen() {
        listen_until([] { return false; }, std::chrono::milliseconds(0));
    }

    // The children of the window's client area that an event of this kind named, in order.
    std::vector<LONG> heard(DWORD event, HWND window) const {
        std::vector<LONG> children;
        for (const Event& e : events_)
            if (e.event == event && e.window == window && e.object == OBJID_CLIENT)
                children.push_back(e.child);
        return children;
    }
    // Every event of this kind about a client area of any window of `process`, in order: a
    // control that is a window of its own tells of itself with its own window.
    std::vector<Event> heard_from(DWORD event, DWORD process) const {
        std::vector<Event> heard;
        for (const Event& e : events_)
            if (e.event == event && e.process == process && e.object == OBJID_CLIENT)
                heard.push_back(e);
        return heard;
    }

private:
    static void CALLBACK hear(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child,
                              DWORD, DWORD) {
        DWORD process = 0;
        if (window) (void)GetWindowThreadProcessId(window, &process);
        if (heard_) heard_->push_back({event, window, object, child, process});
    }

    static inline std::vector<Event>* heard_ = nullptr;
    bool com_ok_ = false;
    std::vector<Event> events_;
    HWINEVENTHOOK hook_ = nullptr;
    win32::com_ptr<IAccessible> object_;
};

POINT centre(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

bool inside(const RECT& outer, const RECT& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom && inner.right > inner.left && inner.bottom > inner.top;
}

using ScreenReaderHeldTest = HeldSplashTest;

// Before the 150th tick: the window held by the missing-program message, nothing revealed.
TEST_F(ScreenReaderHeldTest, ReadsEveryElementWithItsWordsAndPlaceAndOnlyTheCloseXVisible) {
    ASSERT_NO_FATAL_FAILURE(open_held_by_message());
    Reader reader;
    ASSERT_EQ(reader.attach(splash_), S_OK);

    const RECT client = client_rect_on_screen(splash_);
    const Element window = reader.read(CHILDID_SELF);
    EXPECT_EQ(window.name, L"Korvel");
    EXPECT_EQ(window.role, ROLE_SYSTEM_CLIENT);
    EXPECT_TRUE(EqualRect(&window.place, &client)) << "the client area on the screen";
    HWND found = nullptr;
    EXPECT_EQ(WindowFromAccessibleObject(reader.object(), &found), S_OK);
    EXPECT_EQ(found, splash_);

    // Every element, in reading order, as AccessibleChildren lists them.
    long count = 0;
    ASSERT_EQ(reader.object()->get_accChildCount(&count), S_OK);
    ASSERT_EQ(count, 6);
    VARIANT children[6];
    long got = 0;
    ASSERT_EQ(AccessibleChildren(reader.object(), 0, 6, children, &got), S_OK);
    ASSERT_EQ(got, 6);
    for (long i = 0; i < got; ++i) {
        EXPECT_EQ(children[i].vt, VT_I4);
        EXPECT_EQ(children[i].lVal, i + 1);
        VariantClear(&children[i]);
    }

    struct Expected {
        long id;
        long role;
        std::wstring name;  // empty: checked below
        bool invisible;
        std::wstring action;
    };
    const std::wstring status = L"Loading, Please Wait ...";
    const Expected expected[] = {
        {kStatus, ROLE_SYSTEM_STATICTEXT, status, true, L"<none>"},
        {kCopyright, ROLE_SYSTEM_STATICTEXT, L"", true, L"<none>"},
        {kWorldwide, ROLE_SYSTEM_STATICTEXT, L"All rights reserved worldwide.", true, L"<none>"},
        {kBar, ROLE_SYSTEM_PROGRESSBAR, status, true, L"<none>"},
        {kLoader, ROLE_SYSTEM_ANIMATION, status, true, L"<none>"},
        {kClose, ROLE_SYSTEM_PUSHBUTTON, L"Close", false, L"Press"},
    };
    for (const auto& x : expected) {
        SCOPED_TRACE("element " + std::to_string(x.id));
        const Element e = reader.read(x.id);
        EXPECT_EQ(e.role, x.role);
        if (!x.name.empty()) {
            EXPECT_EQ(e.name, x.name);
        }
        EXPECT_EQ(e.invisible(), x.invisible);
        EXPECT_EQ(e.action, x.action);
        EXPECT_TRUE(inside(client, e.place)) << "not on the window";
    }
    // The line the launcher built, as a sighted user will see it.
    EXPECT_EQ(reader.read(kCopyright).name.rfind(L"Copyright \u00A9 ", 0), 0u)
        << win32::to_utf8(reader.read(kCopyright).name);
    EXPECT_EQ(reader.read(kBar).value, L"0%");

    // The close X where a user sees it: the top right corner. The message holds the window,
    // so a reader is told that it cannot be pressed now, and pressing it does nothing.
    const Element close = reader.read(kClose);
    EXPECT_GE(close.place.left, client.right - 30);
    EXPECT_LE(close.place.top, client.top + 5);
    EXPECT_TRUE(close.state & STATE_SYSTEM_UNAVAILABLE);
    EXPECT_TRUE(FAILED(reader.object()->accDoDefaultAction(child(kClose))));

    EXPECT_EQ(reader.hit(centre(close.place)), kClose);
    EXPECT_EQ(reader.hit(centre(reader.read(kStatus).place)), CHILDID_SELF) << "hidden there";
    EXPECT_EQ(reader.hit({client.left - 5, client.top + 5}), -1) << "off the window";

    VARIANT first;
    VariantInit(&first);
    EXPECT_EQ(reader.object()->accNavigate(NAVDIR_FIRSTCHILD, child(CHILDID_SELF), &first), S_OK);
    EXPECT_EQ(first.vt == VT_I4 ? first.lVal : -1, kClose) << "the one element shown";
    // The window's thread has answered every call since the press, each a message behind
    // any the press could have posted: a close it had been given would have ended the run.
    EXPECT_TRUE(launcher_.running()) << "the refused press closed the launcher";
}

using ScreenReaderTest = WaitingLauncherTest;

TEST_F(ScreenReaderTest, HearsTheRevealPressesCloseAndIsRefusedOnceTheWindowHasGone) {
    Reader reader;
    ASSERT_TRUE(reader.listening()) << "no event hook";
    ASSERT_NO_FATAL_FAILURE(start_waiting());
    ASSERT_EQ(reader.attach(splash_), S_OK);

    // Whenever the reader asks, the state agrees with what it has heard: invisible until
    // the status text's reveal has been told, visible after.
    const bool invisible_first = reader.read(kStatus).invisible();
    reader.listen();
    const bool told_first = !reader.heard(EVENT_OBJECT_SHOW, splash_).empty();
    EXPECT_EQ(invisible_first, !told_first);

    ASSERT_TRUE(reader.listen_until(
        [&] {
            // The last of the reveal's events; they come as messages, one after the other.
            const auto shown = reader.heard(EVENT_OBJECT_SHOW, splash_);
            return std::find(shown.begin(), shown.end(), kWorldwide) != shown.end();
        },
        kStartTimeout))
        << "the reveal was not told";
    // Normal mode: the loader image, then the status text and the two lines, once each.
    EXPECT_EQ(reader.heard(EVENT_OBJECT_SHOW, splash_),
              (std::vector<LONG>{kLoader, kStatus, kCopyright, kWorldwide}));
    const Element status = reader.read(kStatus);
    EXPECT_FALSE(status.invisible());
    EXPECT_EQ(status.name, L"Loading, Please Wait ...");
    EXPECT_FALSE(reader.read(kCopyright).invisible());
    EXPECT_FALSE(reader.read(kWorldwide).invisible());
    EXPECT_FALSE(reader.read(kLoader).invisible());
    EXPECT_TRUE(reader.read(kBar).invisible()) << "normal mode shows no bar";
    EXPECT_TRUE(reader.heard(EVENT_OBJECT_VALUECHANGE, splash_).empty());
    ASSERT_TRUE(wait_for_record("show_window", kStartTimeout)) << "the stand-in was not started";

    // "Close" pressed through the reader ends the run as a click does, while the reader
    // holds the window's object.
    EXPECT_FALSE(reader.read(kClose).state & STATE_SYSTEM_UNAVAILABLE);
    ASSERT_EQ(reader.object()->accDoDefaultAction(child(kClose)), S_OK);
    expect_closed_without_asking();

    // The reader still holds the object of a window that has gone: every call fails, none
    // crashes or hangs.
    BSTR name = nullptr;
    EXPECT_TRUE(FAILED(reader.object()->get_accName(child(CHILDID_SELF), &name)));
    EXPECT_EQ(name, nullptr);
    long count = -1;
    EXPECT_TRUE(FAILED(reader.object()->get_accChildCount(&count)));
    EXPECT_TRUE(FAILED(reader.object()->accDoDefaultAction(child(kClose))));
    long x = 0, y = 0, w = 0, h = 0;
    EXPECT_TRUE(FAILED(reader.object()->accLocation(&x, &y, &w, &h, child(kClose))));
}

// Set-up mode (the settings folder cannot be made, so the wait shows the progress bar): the
// bar is one element of the window's own object, named by the status text, found by
// walking the window's elements and by pointing at it, and told of from there alone.
TEST_F(ScreenReaderTest, FindsOneNamedProgressBarByWalkingAndByPointAndHearsItFromThereAlone) {
    write_file(settings_folder(), "a file where the settings folder belongs");
    Reader reader;
    ASSERT_TRUE(reader.listening()) << "no event hook";
    add_stand_in();
    launcher_ = start_launcher(L"", L"sleep:60000");
    ASSERT_TRUE(launcher_);
    splash_ = wait_for_splash_window(launcher_.pid(), launcher_.handle(), kStartTimeout);
    ASSERT_NE(splash_, nullptr) << "no splash window";
    ASSERT_EQ(reader.attach(splash_), S_OK);
    // The bar moves a whole percent about every 55 ticks: a few changes after the reveal.
    ASSERT_TRUE(reader.listen_until(
        [&] { return reader.heard(EVENT_OBJECT_VALUECHANGE, splash_).size() >= 3; }, kStartTimeout))
        << "the bar's changes were not told";

    // Every event of a client area in the launcher's process came from the window's own
    // object: the bar's reveal with the status text and the lines, then its values.
    const auto from_launcher = [&](DWORD event) {
        std::vector<LONG> children;
        for (const Event& e : reader.heard_from(event, launcher_.pid())) {
            EXPECT_EQ(e.window, splash_) << "an event of another window of the launcher";
            children.push_back(e.child);
        }
        return children;
    };
    EXPECT_EQ(from_launcher(EVENT_OBJECT_SHOW),
              (std::vector<LONG>{kBar, kStatus, kCopyright, kWorldwide}));
    const std::vector<LONG> values = from_launcher(EVENT_OBJECT_VALUECHANGE);
    EXPECT_EQ(std::count(values.begin(), values.end(), kBar), static_cast<long>(values.size()));

    // Walking: the bar, shown, named by the status text, with its whole percentage.
    const Element bar = reader.read(kBar);
    EXPECT_EQ(bar.role, ROLE_SYSTEM_PROGRESSBAR);
    const std::wstring status = reader.read(kStatus).name;
    EXPECT_EQ(status.rfind(L"Please be patient", 0), 0u) << win32::to_utf8(status);
    EXPECT_EQ(bar.name, status);
    EXPECT_FALSE(bar.invisible());
    EXPECT_EQ(bar.value.back(), L'%') << win32::to_utf8(bar.value);
    EXPECT_GE(std::stoi(bar.value), 3) << win32::to_utf8(bar.value);
    EXPECT_TRUE(reader.read(kLoader).invisible()) << "set-up mode shows no loader image";
    EXPECT_TRUE(inside(client_rect_on_screen(splash_), bar.place));
    EXPECT_EQ(GetWindow(splash_, GW_CHILD), nullptr) << "a window of its own besides";

    // By point, as a reader's mouse or touch exploration finds it: the same element.
    const POINT middle = centre(bar.place);
    EXPECT_EQ(WindowFromPoint(middle), splash_);
    EXPECT_EQ(reader.hit(middle), kBar);
    win32::com_ptr<IAccessible> pointed;
    VARIANT id;
    VariantInit(&id);
    ASSERT_EQ(AccessibleObjectFromPoint(middle, pointed.put(), &id), S_OK);
    ASSERT_EQ(id.vt, VT_I4);
    EXPECT_EQ(id.lVal, kBar);
    BSTR name = nullptr;
    EXPECT_EQ(pointed->get_accName(id, &name), S_OK);
    EXPECT_EQ(take(name), status);
    VARIANT role;
    VariantInit(&role);
    EXPECT_EQ(pointed->get_accRole(id, &role), S_OK);
    EXPECT_EQ(role.vt == VT_I4 ? role.lVal : 0, ROLE_SYSTEM_PROGRESSBAR);

    pointed.reset();
    ASSERT_EQ(reader.object()->accDoDefaultAction(child(kClose)), S_OK);
    expect_closed_without_asking();
}

}  // namespace
}  // namespace korvel::e2e
