/*
 * Answers screen readers and other accessibility clients about the window and the elements in it,
 * all through one object. A call names the window or an element by number in a VARIANT; fixed
 * facts come from the ui tables, while visibility, focus, places and the bar's position are read
 * from the window at that moment. Methods that look up a child first check and clear their out
 * parameters, if they have them, then check that the window still exists, and only then read the
 * child. The object is reference counted and may outlive the window; those calls then return
 * RPC_E_DISCONNECTED.
 */
#include "platform/win32/window/splash_accessible.h"

#include <cwchar>
#include <string_view>

#include "platform/win32/system_library.h"
#include "platform/win32/window/splash_window.h"
#include "ui/accessible_tree.h"

namespace korvel::win32 {
namespace {

// The child a VARIANT names: kSelf or an element; -1 for anything else.
int child_of(const VARIANT& child) {
    // Clients may pass an empty VARIANT or one holding an object; only a plain number is taken.
    // The callers test for a negative result, which keeps a bad child apart from the window
    // itself, whose id is 0.
    if (child.vt != VT_I4) return -1;
    const long id = child.lVal;
    return id == CHILDID_SELF || ui::is_child(id) ? static_cast<int>(id) : -1;
}

// Empty text gives S_FALSE and leaves `out` alone, so callers set it to null first. A string that
// is returned belongs to the client, who frees it.
HRESULT text_out(std::wstring_view text, BSTR* out) {
    if (text.empty()) return S_FALSE;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Writes nothing when there is no child, so the caller must have run VariantInit on `out`.
void child_out(std::optional<int> child, VARIANT* out) {
    if (!child) return;  // VT_EMPTY
    out->vt = VT_I4;
    out->lVal = *child;
}

long role_of(ui::AccessibleRole role) {
    switch (role) {
        case ui::AccessibleRole::static_text:
            return ROLE_SYSTEM_STATICTEXT;
        case ui::AccessibleRole::progress_bar:
            return ROLE_SYSTEM_PROGRESSBAR;
        case ui::AccessibleRole::animation:
            return ROLE_SYSTEM_ANIMATION;
        case ui::AccessibleRole::push_button:
            return ROLE_SYSTEM_PUSHBUTTON;
        // With no default label a compiler can warn when a role is added; a value not matched
        // above is reported as a client area.
        case ui::AccessibleRole::client:
            break;
    }
    return ROLE_SYSTEM_CLIENT;
}

ui::Direction direction_of(long direction) {
    switch (direction) {
        case NAVDIR_UP:
            return ui::Direction::up;
        case NAVDIR_DOWN:
            return ui::Direction::down;
        case NAVDIR_LEFT:
            return ui::Direction::left;
        case NAVDIR_RIGHT:
            return ui::Direction::right;
        case NAVDIR_NEXT:
            return ui::Direction::next;
        case NAVDIR_PREVIOUS:
            return ui::Direction::previous;
        case NAVDIR_FIRSTCHILD:
            return ui::Direction::first_child;
        // accNavigate has already refused values outside the NAVDIR range, so NAVDIR_LASTCHILD is
        // the one left for this label.
        default:
            return ui::Direction::last_child;
    }
}

}  // namespace

// The window is gone: a call fails as it will once the object is disconnected.
bool SplashAccessible::gone() const noexcept { return !window_ || !window_->handle(); }

HRESULT SplashAccessible::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    // IAccessible and IOleWindow each derive from IUnknown, and COM wants the same IUnknown
    // pointer every time, so that one always goes through IAccessible. IOleWindow needs its own
    // cast because it is a different base with its own vtable.
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IDispatch) || iid == __uuidof(IAccessible)) {
        *object = static_cast<IAccessible*>(this);
    } else if (iid == __uuidof(IOleWindow)) {
        *object = static_cast<IOleWindow*>(this);
    } else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

// Calls come on the window's thread, but COM may add and release references on its own.
ULONG SplashAccessible::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&references_)); }

ULONG SplashAccessible::Release() {
    // The decision rests on the value the decrement returned: reading references_ again could see
    // another thread's change, and after the delete the member no longer exists.
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

// There is no type information and the other IDispatch methods are not implemented, so clients
// have to call IAccessible directly and not by name.
HRESULT SplashAccessible::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}
HRESULT SplashAccessible::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info) *info = nullptr;
    return E_NOTIMPL;
}
HRESULT SplashAccessible::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
    return E_NOTIMPL;
}
HRESULT SplashAccessible::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                 UINT*) {
    return E_NOTIMPL;
}

HRESULT SplashAccessible::get_accParent(IDispatch** parent) {
    if (!parent) return E_POINTER;
    *parent = nullptr;
    if (gone()) return RPC_E_DISCONNECTED;
    // The system's object for the whole window, frame and all, as for any client area.
    using FromWindow = HRESULT(WINAPI*)(HWND, DWORD, REFIID, void**);
    // Looked up once and kept, a null result included: if the first look-up fails, later calls
    // return E_FAIL as well.
    static const auto from_window =
        system_function<FromWindow>(L"oleacc.dll", "AccessibleObjectFromWindow");
    if (!from_window) return E_FAIL;
    return from_window(window_->handle(), static_cast<DWORD>(OBJID_WINDOW),
                       __uuidof(IDispatch), reinterpret_cast<void**>(parent));
}

HRESULT SplashAccessible::get_accChildCount(long* count) {
    if (!count) return E_POINTER;
    if (gone()) return RPC_E_DISCONNECTED;
    *count = ui::kAccessibleChildren;
    return S_OK;
}

// An element gives S_FALSE with a null object, which tells the client to go on with this object
// and the element's number. The window's own id is an invalid argument here, like an unknown one.
HRESULT SplashAccessible::get_accChild(VARIANT child, IDispatch** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (gone()) return RPC_E_DISCONNECTED;
    // Every element is a simple one, with no object of its own.
    return child_of(child) > ui::kSelf ? S_FALSE : E_INVALIDARG;
}

HRESULT SplashAccessible::get_accName(VARIANT child, BSTR* name) {
    if (!name) return E_POINTER;
    *name = nullptr;
    if (gone()) return RPC_E_DISCONNECTED;
    const int id = child_of(child);
    if (id < 0) return E_INVALIDARG;
    if (id == ui::kSelf) return text_out(ui::kAccessibleWindowName, name);
    const ui::AccessibleElement& e = ui::element_of(id);
    // A fixed name wins; otherwise the name is the text the naming control has now, so it follows
    // changes to that text. If that control cannot be found the name is empty and the result
    // S_FALSE.
    if (!e.fixed_name.empty()) return text_out(e.fixed_name, name);
    const auto* named_by = window_->find(e.named_by);
    return text_out(named_by ? std::wstring_view(named_by->text) : std::wstring_view(), name);
}

HRESULT SplashAccessible::get_accValue(VARIANT child, BSTR* value) {
    if (!value) return E_POINTER;
    *value = nullptr;
    if (gone()) return RPC_E_DISCONNECTED;
    const int id = child_of(child);
    if (id < 0) return E_INVALIDARG;
    // Only the progress bar has a value; the window is tested first so that element_of is asked
    // about elements only.
    if (id == ui::kSelf || ui::element_of(id).role != ui::AccessibleRole::progress_bar)
        return DISP_E_MEMBERNOTFOUND;
    // Room for seven characters and the final null; a position of 42 gives "42%". swprintf returns
    // a negative number when the text does not fit, which becomes empty text and S_FALSE.
    wchar_t percent[8];
    const int length = swprintf(percent, 8, L"%d%%", window_->bar_position_);
    return text_out(std::wstring_view(percent, length > 0 ? length : 0), value);
}

HRESULT SplashAccessible::get_accDescription(VARIANT child, BSTR* description) {
    if (!description) return E_POINTER;
    *description = nullptr;
    if (gone()) return RPC_E_DISCONNECTED;
    // No element has a description: S_FALSE with a null string says so, while an unknown child is
    // still an error. get_accHelp and get_accKeyboardShortcut answer in the same way.
    return child_of(child) < 0 ? E_INVALIDARG : S_FALSE;
}

HRESULT SplashAccessible::get_accRole(VARIANT child, VARIANT* role) {
    if (!role) return E_POINTER;
    VariantInit(role);
    if (gone()) return RPC_E_DISCONNECTED;
    const int id = child_of(child);
    if (id < 0) return E_INVALIDARG;
    role->vt = VT_I4;
    role->lVal = id == ui::kSelf ? ROLE_SYSTEM_CLIENT : role_of(ui::element_of(id).role);
    return S_OK;
}

HRESULT SplashAccessible::get_accState(VARIANT child, VARIANT* state) {
    if (!state) return E_POINTER;
    VariantInit(state);
    if (gone()) return RPC_E_DISCONNECTED;
    const int id = child_of(child);
    if (id < 0) return E_INVALIDARG;
    const HWND hwnd = window_->handle();
    const bool enabled = IsWindowEnabled(hwnd) != FALSE;
    // The bits add up. For a visible, enabled button that is selected in the focused window with
    // the pointer over it, they are FOCUSABLE 0x100000, FOCUSED 0x4 and HOTTRACKED 0x80, together
    // 0x100084.
    long bits = 0;
    if (id == ui::kSelf) {
        bits = STATE_SYSTEM_FOCUSABLE;
        if (!IsWindowVisible(hwnd)) bits |= STATE_SYSTEM_INVISIBLE;
        if (!enabled) bits |= STATE_SYSTEM_UNAVAILABLE;
    } else {
        const ui::AccessibleElement& e = ui::element_of(id);
        // A control the window cannot find is reported as invisible, not as an error.
        const auto* c = window_->find(e.control);
        if (!c || !c->visible) bits |= STATE_SYSTEM_INVISIBLE;
        switch (e.role) {
            case ui::AccessibleRole::push_button:
                bits |= STATE_SYSTEM_FOCUSABLE;
                // The keyboard focus is the window's, so the button counts as focused only when
                // the window has the focus and also has this control selected.
                if (GetFocus() == hwnd && window_->selected_ == e.control)
                    bits |= STATE_SYSTEM_FOCUSED;
                // The hot and pressed flags belong to the close button, so this case takes the
                // push button role to mean that button; a second one would need flags of its own.
                if (window_->close_hot_) bits |= STATE_SYSTEM_HOTTRACKED;
                if (window_->close_pushed_) bits |= STATE_SYSTEM_PRESSED;
                // A modal message holds the window: a click cannot reach the control.
                if (!enabled) bits |= STATE_SYSTEM_UNAVAILABLE;
                break;
            case ui::AccessibleRole::animation:
                // A delay of 0 means no further frame is due, so the animation has stopped.
                if (window_->loader_ && window_->loader_->current_delay_ms())
                    bits |= STATE_SYSTEM_ANIMATED;
                break;
            default:
                bits |= STATE_SYSTEM_READONLY;
                break;
        }
    }
    state->vt = VT_I4;
    state->lVal = bits;
    return S_OK;
}

HRESULT SplashAccessible::get_accHelp(VARIANT child, BSTR* help) {
    if (!help) return E_POINTER;
    *help = nullptr;
    if (gone()) return RPC_E_DISCONNECTED;
    return child_of(child) < 0 ? E_INVALIDARG : S_FALSE;
}

// The answer does not depend on the window, so it is the same after the window has gone. Either
// out pointer may be null here.
HRESULT SplashAccessible::get_accHelpTopic(BSTR* file, VARIANT, long* topic) {
    if (file) *file = nullptr;
    if (topic) *topic = 0;
    return DISP_E_MEMBERNOTFOUND;
}

HRESULT SplashAccessible::get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) {
    if (!shortcut) return E_POINTER;
    *shortcut = nullptr;
    if (gone()) return RPC_E_DISCONNECTED;
    return child_of(child) < 0 ? E_INVALIDARG : S_FALSE;
}

HRESULT SplashAccessible::get_accFocus(VARIANT* focus) {
    if (!focus) return E_POINTER;
    VariantInit(focus);
    if (gone()) return RPC_E_DISCONNECTED;
    // A focus elsewhere leaves the VARIANT empty. Otherwise ui::child_of turns the selected
    // control into an element id; it is not the child_of above, which reads a VARIANT.
    if (GetFocus() != window_->handle()) return S_FALSE;  // VT_EMPTY: not here
    // The window keeps the keyboard focus for its selected control.
    const int child = ui::child_of(window_->selected_);
    focus->vt = VT_I4;
    focus->lVal = child;
    return S_OK;
}

HRESULT SplashAccessible::get_accSelection(VARIANT* selection) {
    if (!selection) return E_POINTER;
    VariantInit(selection);
    return DISP_E_MEMBERNOTFOUND;  // nothing here can be selected
}

HRESULT SplashAccessible::get_accDefaultAction(VARIANT child, BSTR* action) {
    if (!action) return E_POINTER;
    *action = nullptr;
    if (gone()) return RPC_E_DISCONNECTED;
    const int id = child_of(child);
    if (id < 0) return E_INVALIDARG;
    // Only the push button has a default action, the same one that accDoDefaultAction carries out.
    if (id == ui::kSelf || ui::element_of(id).role != ui::AccessibleRole::push_button)
        return S_FALSE;
    return text_out(ui::kCloseAction, action);
}

HRESULT SplashAccessible::accSelect(long flags, VARIANT child) {
    if (gone()) return RPC_E_DISCONNECTED;
    const int id = child_of(child);
    if (id < 0) return E_INVALIDARG;
    // The flags must be exactly this one; a combination that contains it is refused too.
    if (flags != SELFLAG_TAKEFOCUS) return DISP_E_MEMBERNOTFOUND;
    // The window and the button are both accepted and come to the same thing: the close control is
    // selected. The other elements cannot take the focus.
    if (id != ui::kSelf && ui::element_of(id).role != ui::AccessibleRole::push_button)
        return DISP_E_MEMBERNOTFOUND;
    window_->select(ui::CLOSE);
    return S_OK;
}

HRESULT SplashAccessible::accLocation(long* left, long* top, long* width, long* height,
                                      VARIANT child) {
    if (!left || !top || !width || !height) return E_POINTER;
    *left = *top = *width = *height = 0;
    if (gone()) return RPC_E_DISCONNECTED;
    const int id = child_of(child);
    if (id < 0) return E_INVALIDARG;
    // Filled in client pixels, then moved to the screen as two corner points. A control at 10,20
    // to 110,50 in a client area that starts at 300,200 on the screen gives left 310, top 220,
    // width 100 and height 30.
    RECT r{};
    if (id == ui::kSelf) {
        (void)GetClientRect(window_->handle(), &r);
    } else {
        r = window_->control_rect(ui::element_of(id).control);
    }
    // Client pixels to screen pixels.
    (void)MapWindowPoints(window_->handle(), nullptr, reinterpret_cast<POINT*>(&r), 2);
    *left = r.left;
    *top = r.top;
    *width = r.right - r.left;
    *height = r.bottom - r.top;
    return S_OK;
}

HRESULT SplashAccessible::accNavigate(long direction, VARIANT start, VARIANT* end) {
    if (!end) return E_POINTER;
    VariantInit(end);
    if (gone()) return RPC_E_DISCONNECTED;
    const int from = child_of(start);
    // NAVDIR_MIN and NAVDIR_MAX lie just outside the valid directions, so both are refused
    // themselves.
    if (from < 0 || direction <= NAVDIR_MIN || direction >= NAVDIR_MAX) return E_INVALIDARG;
    const auto to = ui::navigate(direction_of(direction), from, window_->element_places());
    child_out(to, end);
    // With nothing in that direction the VARIANT stays empty and S_FALSE says so.
    return to ? S_OK : S_FALSE;
}

HRESULT SplashAccessible::accHitTest(long x, long y, VARIANT* child) {
    if (!child) return E_POINTER;
    VariantInit(child);
    if (gone()) return RPC_E_DISCONNECTED;
    // The point arrives in screen pixels but the elements' places are in client pixels: 310,220 on
    // the screen is 10,20 in a client area that starts at 300,200.
    POINT at{x, y};
    (void)ScreenToClient(window_->handle(), &at);
    RECT client{};
    (void)GetClientRect(window_->handle(), &client);
    // A client rectangle starts at 0,0, so its right and bottom are the width and height.
    const auto hit = ui::hit_test(at.x, at.y, {client.right, client.bottom},
                                  window_->element_places());
    child_out(hit, child);
    return hit ? S_OK : S_FALSE;
}

HRESULT SplashAccessible::accDoDefaultAction(VARIANT child) {
    if (gone()) return RPC_E_DISCONNECTED;
    const int id = child_of(child);
    if (id < 0) return E_INVALIDARG;
    // Matches get_accDefaultAction, which names an action for the push button only.
    if (id == ui::kSelf || ui::element_of(id).role != ui::AccessibleRole::push_button)
        return DISP_E_MEMBERNOTFOUND;
    // Exactly what a click does; and, as for a click, nothing while a modal message holds
    // the window.
    if (!IsWindowEnabled(window_->handle())) return E_FAIL;
    window_->press_close();
    return S_OK;
}

// Names and values can be read but not set by a client.
HRESULT SplashAccessible::put_accName(VARIANT, BSTR) { return E_NOTIMPL; }
HRESULT SplashAccessible::put_accValue(VARIANT, BSTR) { return E_NOTIMPL; }

// Leads a client from this object back to the window it describes, through IOleWindow.
HRESULT SplashAccessible::GetWindow(HWND* window) {
    if (!window) return E_POINTER;
    *window = nullptr;
    if (gone()) return RPC_E_DISCONNECTED;
    *window = window_->handle();
    return S_OK;
}

HRESULT SplashAccessible::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }

}  // namespace korvel::win32
