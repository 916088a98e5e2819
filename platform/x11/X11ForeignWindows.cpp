// Other programs' windows: the desktop dialogs we start, a second editor's window found by class
// and title, and requests between the two.

#include "platform/x11/X11Internal.h"

#include "platform/x11/XMessages.h"

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <strings.h>

#include <cstdlib>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace platform {

long X11Backend::CardinalOf(::Window xid, const char* property)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long value = -1;
    if (XGetWindowProperty(m_display, xid, AtomOf(property), 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success && data && count == 1 && format == 32)
        value = *reinterpret_cast<const long*>(data);
    if (data)
        XFree(data);
    return value;
}

namespace {

// The children of each window, asked all at once: a desktop holds hundreds of windows, and one
// question at a time would wait for the server as often.
std::vector<::Window> ChildrenOf(xcb_connection_t* connection, const std::vector<::Window>& parents)
{
    std::vector<xcb_query_tree_cookie_t> asked;
    asked.reserve(parents.size());
    for (::Window parent : parents)
        asked.push_back(xcb_query_tree(connection, static_cast<xcb_window_t>(parent)));
    std::vector<::Window> children;
    for (const xcb_query_tree_cookie_t& cookie : asked) {
        xcb_generic_error_t* error = nullptr;
        xcb_query_tree_reply_t* reply = xcb_query_tree_reply(connection, cookie, &error);
        std::free(error);  // a window gone meanwhile has no children
        if (!reply)
            continue;
        const xcb_window_t* inner = xcb_query_tree_children(reply);
        children.insert(children.end(), inner, inner + xcb_query_tree_children_length(reply));
        std::free(reply);
    }
    return children;
}

// The class each window names in its WM_CLASS (none when it has no such text), asked all at once.
std::vector<std::optional<std::string>> ClassesOf(xcb_connection_t* connection, const std::vector<::Window>& windows)
{
    std::vector<xcb_get_property_cookie_t> asked;
    asked.reserve(windows.size());
    for (::Window window : windows)
        asked.push_back(xcb_get_property(connection, 0, static_cast<xcb_window_t>(window), XCB_ATOM_WM_CLASS,
                                         XCB_ATOM_STRING, 0, 1024));
    std::vector<std::optional<std::string>> classes;
    for (const xcb_get_property_cookie_t& cookie : asked) {
        xcb_generic_error_t* error = nullptr;
        xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, &error);
        std::free(error);
        std::optional<std::string> name;
        if (reply && reply->type == XCB_ATOM_STRING && reply->format == 8) {
            // The instance's name, a 0 byte, then the class.
            const auto* value = static_cast<const char*>(xcb_get_property_value(reply));
            const std::string both(value, static_cast<size_t>(xcb_get_property_value_length(reply)));
            const size_t end = both.find('\0');
            name = end == std::string::npos ? std::string() : both.substr(end + 1, both.find('\0', end + 1) - end - 1);
        }
        std::free(reply);
        classes.push_back(std::move(name));
    }
    return classes;
}

}  // namespace

// The top-level windows of other programs: the desktop's client list names managed windows;
// without a window manager they are the root's own children. (The candidates may include a
// frame's inner windows, which carry no class or title of a program.)
std::vector<::Window> X11Backend::OtherTopLevels()
{
    std::vector<::Window> candidates;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(m_display, m_root, AtomOf("_NET_CLIENT_LIST"), 0, 4096, False, XA_WINDOW, &type, &format,
                           &count, &after, &data) == Success && data && format == 32)
        candidates.assign(reinterpret_cast<const ::Window*>(data), reinterpret_cast<const ::Window*>(data) + count);
    if (data)
        XFree(data);
    ::Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned int childCount = 0;
    if (XQueryTree(m_display, m_root, &rootReturn, &parent, &children, &childCount) && children) {
        const std::vector<::Window> tops(children, children + childCount);
        XFree(children);
        candidates.insert(candidates.end(), tops.begin(), tops.end());
        // A window manager frames a window before it lists it: look inside the frames too.
        const std::vector<::Window> inner = ChildrenOf(XGetXCBConnection(m_display), tops);
        candidates.insert(candidates.end(), inner.begin(), inner.end());
    }
    std::erase_if(candidates, [this](::Window xid) { return NativeOf(xid) || xid == m_helper; });
    return candidates;
}

// The shown top-level window of process `pid`, or one that declares itself a dialog of `owner`;
// 0 while there is none.
::Window X11Backend::FindForeignDialog(::Window owner, long pid)
{
    for (::Window candidate : OtherTopLevels()) {
        XWindowAttributes attributes {};
        if (!XGetWindowAttributes(m_display, candidate, &attributes) || attributes.map_state != IsViewable
            || attributes.override_redirect)
            continue;
        ::Window transientFor = 0;
        const bool attached = XGetTransientForHint(m_display, candidate, &transientFor) && transientFor == owner;
        if (attached || CardinalOf(candidate, "_NET_WM_PID") == pid)
            return candidate;
    }
    return 0;
}

// Without a window manager nobody places or focuses the dialog: centre it on its owner, on the
// screen, above everything, with the keyboard focus.
void X11Backend::PlaceForeignDialog(::Window dialog, const RECT& owner)
{
    XWindowAttributes attributes {};
    XGetWindowAttributes(m_display, dialog, &attributes);
    const int screenWidth = DisplayWidth(m_display, m_screen), screenHeight = DisplayHeight(m_display, m_screen);
    const int x = std::clamp<int>((owner.left + owner.right - attributes.width) / 2, 0,
                                  std::max(0, screenWidth - attributes.width));
    const int y = std::clamp<int>((owner.top + owner.bottom - attributes.height) / 2, 0,
                                  std::max(0, screenHeight - attributes.height));
    XMoveWindow(m_display, dialog, x, y);
    XRaiseWindow(m_display, dialog);
    RequestFocus(dialog);
}

bool X11Backend::TendForeignDialog(Window& owner, long pid)
{
    std::lock_guard guard(m_x);
    auto* native = static_cast<NativeWindow*>(owner.native);
    if (!native)
        return true;
    const ::Window dialog = FindForeignDialog(native->xid, pid);
    if (!dialog)
        return false;
    // Some dialogs (zenity's file chooser) ignore the owner they are given: attach them here.
    if (::Window transientFor = 0; !XGetTransientForHint(m_display, dialog, &transientFor) || transientFor != native->xid)
        XSetTransientForHint(m_display, dialog, native->xid);
    m_foreignDialog = m_foreignTop = dialog;
    for (::Window parent = 0;; m_foreignTop = parent) {
        ::Window root = 0, *children = nullptr;
        unsigned int childCount = 0;
        if (!XQueryTree(m_display, m_foreignTop, &root, &parent, &children, &childCount) || parent == 0)
            break;
        if (children)
            XFree(children);
        if (parent == m_root)
            break;
    }
    if (m_foreignTop == dialog) {
        PlaceForeignDialog(dialog, owner.rect);
    } else {
        // The window manager keeps a dialog above the window it is attached to; ask it for the
        // focus as the user would (source 2: a pager, not subject to focus-stealing rules).
        SendClientMessage(m_display, m_root, dialog, AtomOf("_NET_ACTIVE_WINDOW"),
                          { 2, CurrentTime, static_cast<long>(native->xid), 0, 0 },
                          SubstructureRedirectMask | SubstructureNotifyMask);
        KeepBelowForeignDialog();
    }
    XFlush(m_display);
    return true;
}

std::string X11Backend::TitleOf(::Window xid)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(m_display, xid, AtomOf("_NET_WM_NAME"), 0, 4096, False, AtomOf("UTF8_STRING"), &type, &format,
                           &count, &after, &data) == Success && data && format == 8) {
        title.assign(reinterpret_cast<const char*>(data), count);
    } else if (char* name = nullptr; XFetchName(m_display, xid, &name) && name) {
        title = name;
        XFree(name);
    }
    if (data)
        XFree(data);
    return title;
}

unsigned long X11Backend::FindForeignWindow(const std::wstring& className, const std::wstring& title)
{
    std::lock_guard guard(m_x);
    const std::string wantedClass = WideToUtf8(className), wantedTitle = WideToUtf8(title);
    const std::vector<::Window> candidates = OtherTopLevels();
    const std::vector<std::optional<std::string>> classes = ClassesOf(XGetXCBConnection(m_display), candidates);
    for (size_t i = 0; i < candidates.size(); ++i)
        if (classes[i] && strcasecmp(classes[i]->c_str(), wantedClass.c_str()) == 0 && TitleOf(candidates[i]) == wantedTitle)
            return candidates[i];
    return 0;
}

bool X11Backend::ForeignIsIconic(unsigned long id)
{
    std::lock_guard guard(m_x);
    return CardinalOf(id, "_QUILL_MINIMIZED") == 1;
}

// Requests to another program's window travel as a client message to the program that made it:
// 0 and a show command, or 1 and a message number.
bool X11Backend::ShowForeignWindow(unsigned long id, int cmd)
{
    std::lock_guard guard(m_x);
    SendClientMessage(m_display, id, id, AtomOf("_QUILL_REMOTE"), { 0, cmd, 0, 0, 0 });
    return true;
}

bool X11Backend::PostToForeignWindow(unsigned long id, UINT msg)
{
    std::lock_guard guard(m_x);
    SendClientMessage(m_display, id, id, AtomOf("_QUILL_REMOTE"), { 1, static_cast<long>(msg), 0, 0, 0 });
    return true;
}

void X11Backend::HandleRemoteRequest(const XClientMessageEvent& message, HWND hwnd, Reports& reports)
{
    const long kind = message.data.l[0], value = message.data.l[1];
    if (kind == 1 && value >= static_cast<long>(WM_USER) && value <= 0x7FFF) {
        reports.push_back([hwnd, value] { PostMessage(hwnd, static_cast<UINT>(value), 0, 0); });
        return;
    }
    if (kind != 0)
        return;
    // Shown or not, the window stays; only minimising and restoring change it.
    if (value == SW_RESTORE || value == SW_SHOWNORMAL)
        reports.push_back([hwnd] { WindowManager::Get().DeliverIconic(hwnd, false); });
    else if (value == SW_MINIMIZE || value == SW_SHOWMINIMIZED || value == SW_SHOWMINNOACTIVE)
        reports.push_back([hwnd] { WindowManager::Get().DeliverIconic(hwnd, true); });
}

unsigned long X11Backend::ForeignDialogId()
{
    std::lock_guard guard(m_x);
    return m_foreignDialog;
}

bool X11Backend::ForeignWindowRect(unsigned long id, RECT& rect)
{
    std::lock_guard guard(m_x);
    XWindowAttributes attributes {};
    int x = 0, y = 0;
    ::Window child = 0;
    if (!XGetWindowAttributes(m_display, id, &attributes)
        || !XTranslateCoordinates(m_display, id, m_root, 0, 0, &x, &y, &child))
        return false;
    rect = { x, y, x + attributes.width, y + attributes.height };
    return true;
}

// A window manager takes the move as a request and places the frame there; without one the
// window goes there itself.
bool X11Backend::MoveForeignWindow(unsigned long id, POINT topLeft)
{
    std::lock_guard guard(m_x);
    XMoveWindow(m_display, id, topLeft.x, topLeft.y);
    XFlush(m_display);
    return true;
}

void X11Backend::ForeignDialogEnded()
{
    std::lock_guard guard(m_x);
    m_foreignDialog = m_foreignTop = 0;
    m_pressedHere = true;  // the user answered the dialog: the keys come back to the window that asked
}

void X11Backend::ShowProgramIcon(::Window xid)
{
    if (m_programIcon.empty())
        XDeleteProperty(m_display, xid, AtomOf("_NET_WM_ICON"));
    else
        XChangeProperty(m_display, xid, AtomOf("_NET_WM_ICON"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(m_programIcon.data()), static_cast<int>(m_programIcon.size()));
}

}  // namespace platform
