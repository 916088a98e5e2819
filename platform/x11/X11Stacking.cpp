// Our X windows' z-order among themselves and other programs' windows, and the keyboard focus.

#include "platform/x11/X11Internal.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <vector>

namespace platform {

void X11Backend::UpdatePopupGrab()
{
    bool popupShown = false;
    for (const auto& [xid, native] : m_byXid) {
        const Window* window = native->hwnd ? WindowManager::Get().Find(native->hwnd) : nullptr;
        // A click-through window (a shadow, a tip) takes no input, so it never holds the pointer:
        // while it is shown, other programs' windows must still get their clicks. Nor does a
        // dialog whose owner it disables: it may stay up for the length of an export.
        if (native->overrideRedirect && native->mapped && window
            && !(window->exStyle & (WS_EX_NOACTIVATE | WS_EX_TRANSPARENT))
            && !(window->owner && (window->owner->style & WS_DISABLED)))
            popupShown = true;
    }
    if (popupShown == m_popupGrab)
        return;
    if (popupShown) {
        m_popupGrab = XGrabPointer(m_display, m_root, True, ButtonPressMask | ButtonReleaseMask, GrabModeAsync,
                                   GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
        // The keys too, while the popup has them: a window manager's own keys would otherwise act
        // on a window the popup does not belong to as the manager sees it (its Alt+F4 closes the
        // window it holds active, or nothing), and the popup, the one the user is in, hears nothing.
        if (m_popupGrab)
            XGrabKeyboard(m_display, m_root, True, GrabModeAsync, GrabModeAsync, CurrentTime);
    } else {
        XUngrabPointer(m_display, CurrentTime);
        XUngrabKeyboard(m_display, CurrentTime);
        m_popupGrab = false;
    }
    XFlush(m_display);
}

void X11Backend::Restack(const Window& changed, bool raise)
{
    // The manager's z-order of our mapped windows, top first, told to the server at once. Our
    // windows are raised over other programs' windows only when the changed window is brought up
    // with what it owns: hiding a tip or a menu must not lift the window below it over a dialog
    // that came later.
    WindowManager& wm = WindowManager::Get();
    std::vector<NativeWindow*> order;
    const Window* top = nullptr;
    for (Window* window : wm.topLevels) {
        auto* native = static_cast<NativeWindow*>(window->native);
        if (!native || !native->mapped)
            continue;
        order.push_back(native);
        top = top ? top : window;
    }
    if (order.empty())
        return;
    bool behind = false;
    for (const Window* w = &changed; w && !behind; w = w->owner)
        behind = w->native && static_cast<const NativeWindow*>(w->native)->keptBehind;
    bool topIsOwned = false;
    for (const Window* w = top; w && !topIsOwned; w = w->owner)
        topIsOwned = w == &changed;
    // While the user works in another program, nothing of ours comes up over its window.
    const bool bringUp = raise && !behind && topIsOwned && !UserWorksElsewhere();
    // A window restored behind others goes down as before, with requests a manager reads as lowerings.
    const bool managed = std::any_of(order.begin(), order.end(), [](const NativeWindow* n) { return n->framed; });
    if (managed && !behind)
        RestackUnderManager(order, bringUp);
    else if (managed || bringUp)
        RestackUnmanaged(order, bringUp);
    else
        StackAboveLowest(order);
    KeepBelowForeignDialog();
}

// The window manager framed a window of ours: late, after the program had shown it and placed
// its popups, or anew, a manager restarted while it is up. Popups placed next to it before (its
// shadow, the shadow of a dialog over it) stood next to the window itself, which has now left the
// root for its frame, while the manager stacks the frame where it likes: a dialog framed after its
// shadow was placed came up under that shadow, which shows what lies below the dialog, so the
// dialog looked hidden behind its owner. They are placed again, next to the frames. The window may
// be unmapped for the moment (a mapped window is unmapped to be framed): our mapped ones are placed.
void X11Backend::RestackFramed(HWND hwnd)
{
    WindowManager& wm = WindowManager::Get();
    std::lock_guard windows(wm.lock);
    const Window* window = wm.Find(hwnd);
    std::lock_guard guard(m_x);
    if (!window || !window->native)
        return;
    Restack(*window, false);
    XFlush(m_display);
}

void X11Backend::RestackUnmanaged(const std::vector<NativeWindow*>& order, bool bringUp)
{
    std::vector<::Window> ids;
    for (const NativeWindow* native : order)
        ids.push_back(native->xid);
    if (bringUp)
        XRaiseWindow(m_display, ids.front());
    XRestackWindows(m_display, ids.data(), static_cast<int>(ids.size()));
}

// With no window manager, our windows not brought up stay where the lowest of them stands, each
// right above the one below it: a window shown now goes above its owner, not over a window of
// another program that lies above them.
void X11Backend::StackAboveLowest(const std::vector<NativeWindow*>& order)
{
    for (size_t i = order.size() - 1; i-- > 0;) {
        XWindowChanges changes {};
        changes.sibling = order[i + 1]->xid;
        changes.stack_mode = Above;
        XConfigureWindow(m_display, order[i]->xid, CWSibling | CWStackMode, &changes);
    }
}

// A window manager takes every stacking request for the windows it frames, and one may read
// "below that sibling" as "to the bottom" (openbox does), so our framed windows are left where it
// puts them: it raises a window it activates or maps, and we raise them only with an activation
// of our own (Activate). Windows it does not frame (menus, shadows) we place ourselves, next to
// their neighbour's frame, or on top when our windows are brought up.
void X11Backend::RestackUnderManager(const std::vector<NativeWindow*>& order, bool bringUp)
{
    std::vector<::Window> tops;
    for (const NativeWindow* native : order)
        tops.push_back(native->overrideRedirect ? native->xid : RootChildOf(native->xid));
    bool framedBelow = false;
    for (size_t i = order.size(); i-- > 0;) {
        const NativeWindow& native = *order[i];
        if (!native.overrideRedirect) {
            framedBelow = true;
            continue;
        }
        const bool overFrames = framedBelow && std::none_of(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(i),
                                                            [](const NativeWindow* n) { return !n->overrideRedirect; });
        if (bringUp && overFrames) {
            XRaiseWindow(m_display, native.xid);
            continue;
        }
        const bool bottom = i + 1 == order.size();
        if (bottom && i == 0)
            continue;
        XWindowChanges changes {};
        changes.sibling = bottom ? tops[i - 1] : tops[i + 1];
        changes.stack_mode = bottom ? Below : Above;
        XConfigureWindow(m_display, native.xid, CWSibling | CWStackMode, &changes);
    }
}

// The root's child that holds `xid`: the window manager's frame, or the window itself.
::Window X11Backend::RootChildOf(::Window xid)
{
    for (::Window at = xid;;) {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(m_display, at, &root, &parent, &children, &count))
            return xid;
        if (children)
            XFree(children);
        if (parent == root || parent == 0)
            return at;
        at = parent;
    }
}

// A window manager keeps the dialog above the window it is attached to, but not above our own
// popups (menus, overlays), which it does not manage: those go right below it, in their order.
// With no window manager the dialog is simply raised.
void X11Backend::KeepBelowForeignDialog()
{
    if (!m_foreignDialog)
        return;
    if (m_foreignTop == m_foreignDialog) {
        XRaiseWindow(m_display, m_foreignDialog);
        return;
    }
    const std::vector<Window*>& order = WindowManager::Get().topLevels;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        auto* native = static_cast<NativeWindow*>((*it)->native);
        if (!native || !native->mapped || !native->overrideRedirect)
            continue;
        XWindowChanges changes {};
        changes.sibling = m_foreignTop;
        changes.stack_mode = Below;
        XConfigureWindow(m_display, native->xid, CWSibling | CWStackMode, &changes);
    }
}

void X11Backend::Activate(Window& window)
{
    std::lock_guard guard(m_x);
    auto* native = static_cast<NativeWindow*>(window.native);
    // Activated by the program itself while the user works in another program (a box that comes
    // up at the end of an export), the window is active among ours only: the keys stay with the
    // window the user works in, and it stays on top.
    if (!native || !native->mapped || UserWorksElsewhere())
        return;
    // The manager has just restacked the window with its owned windows above it; a window manager
    // is asked to raise the framed ones, from the bottom up, so the window on top is the one with
    // the keys and what it owns stays above it in its order.
    if (native->framed)
        RaiseFramedGroup(window);
    TakeKeyboard(*native);
    XFlush(m_display);
}

// Callers hold m_x and the window manager's lock.
void X11Backend::RaiseFramedGroup(const Window& window)
{
    const std::vector<Window*>& order = WindowManager::Get().topLevels;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        auto* native = static_cast<NativeWindow*>((*it)->native);
        bool owned = false;
        for (const Window* w = *it; w && !owned; w = w->owner)
            owned = w == &window;
        if (owned && native && native->mapped && native->framed)
            XRaiseWindow(m_display, native->xid);
    }
}

// Callers hold m_x.
void X11Backend::TakeKeyboard(NativeWindow& native)
{
    RequestFocus(native.xid);
    if (native.ic && !native.inputMethodOff)
        XSetICFocus(native.ic);
}

bool X11Backend::FocusReportCurrent(unsigned long asked)
{
    std::lock_guard guard(m_x);
    return asked == m_focusRequests;
}

// Callers hold m_x.
void X11Backend::RequestFocus(::Window window)
{
    m_focusRequest = NextRequest(m_display);
    ++m_focusRequests;
    XSetInputFocus(m_display, window, RevertToParent, CurrentTime);
}

// Whether the user works in another program's window: the keyboard went there after the program
// had it, and no press on one of our windows came since. The program's own activations then
// leave the keys and the top of the screen to that window. Callers hold m_x.
bool X11Backend::UserWorksElsewhere()
{
    return m_hadKeyboard && !m_pressedHere && FocusInAnotherProgram();
}

// Whether the X focus lies in a shown window of another program: not ours, nor a window manager's
// frame holding one of ours, nor a desktop dialog we started, nor the window manager's own
// (unmanaged) windows or the root. Callers hold m_x.
bool X11Backend::FocusInAnotherProgram()
{
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(m_display, &focus, &revert);
    if (focus == None || focus == PointerRoot || focus == m_root || focus == m_foreignDialog)
        return false;
    ::Window top = focus;
    for (::Window at = focus; at && at != m_root;) {
        if (NativeOf(at))
            return false;
        top = at;
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(m_display, at, &root, &parent, &children, &count))
            return false;
        if (children)
            XFree(children);
        at = parent;
    }
    XWindowAttributes attributes {};
    if (top == m_foreignTop || !XGetWindowAttributes(m_display, top, &attributes) || attributes.override_redirect
        || attributes.map_state != IsViewable)
        return false;
    return std::none_of(m_byXid.begin(), m_byXid.end(),
                        [&](const auto& entry) { return entry.second->framed && RootChildOf(entry.first) == top; });
}

// A key or button press on one of our windows: the user works here. The window tells the desktop
// when the user last used it, so that another program's window shown later does not take the
// keys from under the user's hands. Callers hold m_x.
void X11Backend::NoteUserInput(NativeWindow& native, Time time, bool press)
{
    m_lastUserTime = time;
    if (press)
        m_pressedHere = true;
    if (!native.overrideRedirect)
        SetUserTime(native, time);
}

// The keyboard came to one of our windows, or left one: where it went decides whether the user
// still works in this program. Callers hold m_x.
void X11Backend::NoteFocusChange(bool in)
{
    if (in)
        m_hadKeyboard = true;
    else if (FocusInAnotherProgram())
        m_pressedHere = false;
}

// The desktop's record of the user's last use of a window (none: not known). Callers hold m_x.
void X11Backend::SetUserTime(NativeWindow& native, std::optional<Time> time)
{
    const Atom property = AtomOf("_NET_WM_USER_TIME");
    if (!time) {
        XDeleteProperty(m_display, native.xid, property);
        return;
    }
    long value = static_cast<long>(*time);
    XChangeProperty(m_display, native.xid, property, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&value), 1);
}

}  // namespace platform
