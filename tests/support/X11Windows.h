#pragma once
// What a test reads of the windows on a private X server: the window tree, which window a name
// belongs to, and what the window manager and the server take for active and focused. Include after
// gtest and the framework's headers, as support/XvfbSession.h.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace xvfbtest {

// The root and every window below it, parents before their children.
inline std::vector<::Window> AllWindows(Display* display)
{
    std::vector<::Window> found { DefaultRootWindow(display) };
    for (size_t i = 0; i < found.size(); ++i) {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, found[i], &root, &parent, &children, &count) && children) {
            found.insert(found.end(), children, children + count);
            XFree(children);
        }
    }
    return found;
}

inline ::Window ParentOf(Display* display, ::Window window)
{
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return 0;
    if (children)
        XFree(children);
    return parent;
}

inline bool Viewable(Display* display, ::Window window)
{
    XWindowAttributes attributes {};
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// Whether the window's class (WM_CLASS) or title is `name`.
inline bool NamedAs(Display* display, ::Window window, const std::string& name)
{
    XClassHint hint {};
    bool named = false;
    if (XGetClassHint(display, window, &hint)) {
        named = hint.res_class && name == hint.res_class;
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    char* title = nullptr;
    if (!named && XFetchName(display, window, &title) && title)
        named = name == title;
    if (title)
        XFree(title);
    return named;
}

// The shown window whose class or title is `name`, framed by the window manager when there is one
// (what it must have done before the window is on the screen for the user); 0 when there is none.
inline ::Window FindShown(Display* display, const std::string& name, bool windowManager)
{
    for (::Window w : AllWindows(display)) {
        if (NamedAs(display, w, name) && Viewable(display, w)
            && (!windowManager || ParentOf(display, w) != DefaultRootWindow(display)))
            return w;
    }
    return 0;
}

// The window the window manager counts as active (_NET_ACTIVE_WINDOW), 0 when it names none.
inline ::Window ManagerActive(Display* display)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ::Window active = 0;
    if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_ACTIVE_WINDOW", False), 0, 1,
                           False, XA_WINDOW, &type, &format, &count, &after, &data) == Success && data && count == 1)
        active = *reinterpret_cast<const ::Window*>(data);
    if (data)
        XFree(data);
    return active;
}

inline ::Window FocusOf(Display* display)
{
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return focus;
}

// Waits until the window manager has handled every request made before this call: it answers a
// frame-extents request for a probe window in its turn, after the program's earlier restacks.
inline bool ManagerCaughtUp(Display* display)
{
    const ::Window probe = XCreateSimpleWindow(display, DefaultRootWindow(display), -50, -50, 10, 10, 0, 0, 0);
    XSelectInput(display, probe, PropertyChangeMask);
    const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    XEvent request {};
    request.xclient.type = ClientMessage;
    request.xclient.window = probe;
    request.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    request.xclient.format = 32;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XSync(display, False);
    bool answered = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!answered && std::chrono::steady_clock::now() < until) {
        XEvent event {};
        if (XCheckTypedWindowEvent(display, probe, PropertyNotify, &event))
            answered = event.xproperty.atom == extents;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    XDestroyWindow(display, probe);
    XSync(display, False);
    return answered;
}

}  // namespace xvfbtest
