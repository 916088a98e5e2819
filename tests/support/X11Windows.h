#pragma once
// What a test reads of the windows on a private X server: the window tree, which window a name
// belongs to, where windows stand and in which order, and what the window manager and the server
// take for active and focused; and the parent side of a test whose window side runs in a child on
// such a server. Include after gtest and the framework's headers, as support/XvfbSession.h.

#include "support/XvfbSession.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace xvfbtest {

// Waits, without pumping messages, until condition() holds; false when `limit` went by first.
template <typename Condition>
bool Await(Condition condition, std::chrono::seconds limit = std::chrono::seconds(30))
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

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

// The root's child that holds `window` (its window manager's frame, or the window itself); 0 when
// the window is gone.
inline ::Window TopOf(Display* display, ::Window window)
{
    for (;;) {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count))
            return 0;
        if (children)
            XFree(children);
        if (parent == root || parent == 0)
            return window;
        window = parent;
    }
}

// Where the root's child holding `window` stands among the root's children, bottom first; -1 when
// it is not there.
inline int StackIndex(Display* display, ::Window window)
{
    const ::Window top = TopOf(display, window);
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!top || !XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return -1;
    const int at = static_cast<int>(std::find(children, children + count, top) - children);
    if (children)
        XFree(children);
    return at < static_cast<int>(count) ? at : -1;
}

// Whether `upper` stands above `lower` on the screen.
inline bool StackedAbove(Display* display, ::Window upper, ::Window lower)
{
    const int lowerAt = StackIndex(display, lower);
    return lowerAt >= 0 && StackIndex(display, upper) > lowerAt;
}

// The window's rectangle on the screen (empty when it is gone).
inline RECT ScreenRect(Display* display, ::Window window)
{
    XWindowAttributes attributes {};
    int x = 0, y = 0;
    ::Window child = 0;
    if (!XGetWindowAttributes(display, window, &attributes)
        || !XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
        return {};
    return { x, y, x + attributes.width, y + attributes.height };
}

inline POINT CentreOf(Display* display, ::Window window)
{
    const RECT r = ScreenRect(display, window);
    return { (r.left + r.right) / 2, (r.top + r.bottom) / 2 };
}

// Whether the window manager (when there is one) has framed the window: a press on it reaches the
// program only once it has.
inline bool Framed(Display* display, ::Window window, bool windowManager)
{
    return !windowManager || (ParentOf(display, window) != 0 && ParentOf(display, window) != DefaultRootWindow(display));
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
inline ::Window FindShown(Display* display, const std::string& name, bool windowManager = false)
{
    for (::Window w : AllWindows(display)) {
        if (NamedAs(display, w, name) && Viewable(display, w)
            && (!windowManager || ParentOf(display, w) != DefaultRootWindow(display)))
            return w;
    }
    return 0;
}

// Whether a window of the program named `program` (its WM_CLASS name), or a window manager's frame
// holding one, is shown above `window`; the first such root child, or 0.
inline ::Window ProgramWindowAbove(Display* display, ::Window window, const std::string& program)
{
    const ::Window top = TopOf(display, window);
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!top || !XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return 0;
    std::vector<::Window> above;
    for (unsigned i = count; i-- > 0 && children[i] != top;)
        above.push_back(children[i]);
    if (children)
        XFree(children);
    for (::Window candidate : above) {
        if (!Viewable(display, candidate))
            continue;
        std::vector<::Window> inside { candidate };
        for (size_t i = 0; i < inside.size(); ++i) {
            XClassHint hint {};
            bool ours = false;
            if (XGetClassHint(display, inside[i], &hint)) {
                ours = hint.res_name && program == hint.res_name;
                XFree(hint.res_name);
                XFree(hint.res_class);
            }
            if (ours)
                return candidate;
            ::Window r = 0, p = 0, *kids = nullptr;
            unsigned n = 0;
            if (XQueryTree(display, inside[i], &r, &p, &kids, &n) && kids) {
                inside.insert(inside.end(), kids, kids + n);
                XFree(kids);
            }
        }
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

// How the parent side runs a test's window side: the child is this program again, running the
// same test with QUILL_X11_CHILD=1, the X11 backend, and HOME and TMPDIR in a fresh folder.
struct WindowSide {
    explicit WindowSide(bool underWindowManager = false, std::string screenSize = "1024x768x24", int first = 40)
        : windowManager(underWindowManager), screen(std::move(screenSize)), firstDisplay(first)
    {
    }
    bool windowManager;
    std::string screen;
    int firstDisplay;  // display numbers are tried from here (tests spread out over them)
    std::vector<std::string> env;  // besides the above
    // Makes what the child needs in its home before it starts; gives more environment entries.
    std::function<std::vector<std::string>(const std::string& home)> prepareHome;
};

// The running test as a filter that selects it alone.
inline std::string CurrentTestFilter()
{
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

// Runs the current test's window side on a private Xvfb server (under openbox when asked) and
// expects it to pass; removes what it left in its home. Skips when Xvfb or openbox is missing.
inline void RunWindowSide(const WindowSide& side)
{
    if (!XvfbInstalled())
        GTEST_SKIP() << "Xvfb is not installed";
    XvfbSession server(side.firstDisplay, side.firstDisplay + 360, side.screen);
    ASSERT_GE(server.Number(), 0) << "Xvfb did not start";
    if (side.windowManager && !server.StartWindowManager())
        GTEST_SKIP() << "openbox is not installed";
    const TempHome home("quill-x11");
    ASSERT_TRUE(home.Made());
    std::vector<std::string> env { "QUILL_X11_CHILD=1", "HOME=" + home.Path(), "TMPDIR=" + home.Path() };
    env.insert(env.end(), side.env.begin(), side.env.end());
    if (side.prepareHome) {
        const std::vector<std::string> more = side.prepareHome(home.Path());
        env.insert(env.end(), more.begin(), more.end());
    }
    int status = -1;
    const bool ran = server.RunSelf(CurrentTestFilter(), env, status);
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(home.Path(), ignored))
        std::filesystem::remove_all(entry.path(), ignored);
    ASSERT_TRUE(ran) << "the window side could not be started";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the window side failed; status " << status;
}

}  // namespace xvfbtest
