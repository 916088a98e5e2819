// The X11 display's X windows: made, changed and ended with the top-level windows they show.

#include "platform/x11/X11Backend.h"

#include "platform/WinBase.h"
#include "platform/gdi/Region.h"
#include "platform/x11/X11Internal.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xresource.h>
#include <X11/cursorfont.h>
#include <X11/extensions/shape.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

namespace {

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// The display went away (the server ended, the session closed): nothing can be shown any more. Xlib
// would call exit() from inside whatever X call noticed, with our window locks held, and the
// exit's own clean-up would wait on those locks for ever; end at once instead. The call that
// notices may be a write: each program's main ignores SIGPIPE, so the write fails and the loss is
// reported here rather than ending the program unlogged.
std::atomic<void (*)()> g_displayLostHandler { nullptr };

int DisplayLost(Display*)
{
    static constexpr char kMessage[] = "Quillmoor: the display connection was lost\n";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    // A second thread that notices waits here for the first to end the process.
    static std::mutex ending;
    const std::lock_guard hold(ending);
    if (void (*handler)() = g_displayLostHandler.exchange(nullptr))
        handler();
    _exit(1);
}

unsigned CursorShapeOf(int idc)
{
    switch (idc) {
    case 32513: return XC_xterm;
    case 32514: return XC_watch;
    case 32515: return XC_crosshair;
    case 32642: return XC_bottom_right_corner;
    case 32643: return XC_bottom_left_corner;
    case 32644: return XC_sb_h_double_arrow;
    case 32645: return XC_sb_v_double_arrow;
    case 32646: case 32640: return XC_fleur;
    case 32648: return XC_X_cursor;
    case 32649: return XC_hand2;
    case 32650: return XC_watch;
    case 32651: return XC_question_arrow;
    default: return XC_left_ptr;
    }
}

// Popups that live only while the user looks at them (menus, drop-down lists, tips, a window's
// shadow, an in-place editor) are placed by us: the desktop never frames, stacks or focuses them,
// and a click elsewhere ends them. Every other window, the program's dialogs, boxes and overlays
// included, is left to the window manager, which keeps an owned window above its owner and, with
// it, below a window of another program that the user activates.
bool PlacedByUs(const Window& window)
{
    if (!(window.style & WS_POPUP))
        return false;
    if (window.exStyle & (WS_EX_TOPMOST | WS_EX_TRANSPARENT))
        return true;
    const UINT classStyle = window.cls ? window.cls->style : 0;
    return (classStyle & (CS_SAVEBITS | CS_DROPSHADOW | CS_PARENTDC)) != 0;
}

}  // namespace

void X11Backend::Setup()
{
    XSetErrorHandler(IgnoreXError);
    XSetIOErrorHandler(DisplayLost);
    m_screen = DefaultScreen(m_display);
    m_root = RootWindow(m_display, m_screen);
    XVisualInfo info;
    if (XMatchVisualInfo(m_display, m_screen, 32, TrueColor, &info)) {
        m_visual = info.visual;
        m_depth = 32;
        m_colormap = XCreateColormap(m_display, m_root, m_visual, AllocNone);
    } else {
        m_visual = DefaultVisual(m_display, m_screen);
        m_depth = DefaultDepth(m_display, m_screen);
        m_colormap = DefaultColormap(m_display, m_screen);
    }
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(m_display, True, &detectable);
    PrepareInputMethod();
    m_helper = XCreateSimpleWindow(m_display, m_root, -10, -10, 1, 1, 0, 0, 0);
    m_dragSource = std::make_unique<XdndSource>(m_display, m_helper, [this](::Window xid) { return NativeOf(xid) != nullptr; });
    const char* env = std::getenv("QUILL_DPI");
    if (env && std::atoi(env) > 0) {
        m_dpi = static_cast<UINT>(std::atoi(env));
    } else if (const char* resources = XResourceManagerString(m_display)) {
        XrmInitialize();
        XrmDatabase db = XrmGetStringDatabase(resources);
        char* type = nullptr;
        XrmValue value;
        if (db && XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr)
            m_dpi = static_cast<UINT>(std::atoi(value.addr)) ? static_cast<UINT>(std::atoi(value.addr)) : 96;
        if (db)
            XrmDestroyDatabase(db);
    }
    std::thread([this] { EventLoop(); }).detach();
}

std::vector<MonitorDesc> X11Backend::Monitors()
{
    std::lock_guard guard(m_x);
    const RECT screen { 0, 0, DisplayWidth(m_display, m_screen), DisplayHeight(m_display, m_screen) };
    RECT work = screen;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(m_display, m_root, AtomOf("_NET_WORKAREA"), 0, 4, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success && data && count >= 4 && format == 32) {
        const long* v = reinterpret_cast<const long*>(data);
        work = RectIntersect(screen, { static_cast<LONG>(v[0]), static_cast<LONG>(v[1]), static_cast<LONG>(v[0] + v[2]),
                                       static_cast<LONG>(v[1] + v[3]) });
    }
    if (data)
        XFree(data);
    return { { screen, RectEmpty(work) ? screen : work, m_dpi } };
}

NativeWindow* X11Backend::NativeOf(::Window xid)
{
    auto it = m_byXid.find(xid);
    return it == m_byXid.end() ? nullptr : it->second;
}

bool X11Backend::Supports(const char* name)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(m_display, m_root, AtomOf("_NET_SUPPORTED"), 0, 4096, False, XA_ATOM, &type, &format, &count,
                           &after, &data) == Success && data) {
        const Atom wanted = AtomOf(name);
        const Atom* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count && !found; ++i)
            found = atoms[i] == wanted;
    }
    if (data)
        XFree(data);
    return found;
}

void X11Backend::TopLevelCreated(Window& window)
{
    std::lock_guard guard(m_x);
    auto* native = new NativeWindow();
    native->hwnd = window.handle;
    native->overrideRedirect = PlacedByUs(window);
    native->rect = window.rect;
    native->pendingGeometry.assign(1, window.rect);
    XSetWindowAttributes attributes {};
    attributes.colormap = m_colormap;
    attributes.border_pixel = 0;
    attributes.background_pixel = 0;
    attributes.override_redirect = native->overrideRedirect;
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask
        | KeyReleaseMask | EnterWindowMask | LeaveWindowMask | StructureNotifyMask | FocusChangeMask;
    native->xid = XCreateWindow(m_display, m_root, window.rect.left, window.rect.top, std::max(1, window.Width()),
                                std::max(1, window.Height()), 0, m_depth, InputOutput, m_visual,
                                CWColormap | CWBorderPixel | CWBackPixel | CWOverrideRedirect | CWEventMask, &attributes);
    native->gc = XCreateGC(m_display, native->xid, 0, nullptr);
    Atom protocols[] = { AtomOf("WM_DELETE_WINDOW") };
    XSetWMProtocols(m_display, native->xid, protocols, 1);
    SetDecorations(window, *native);
    SetFocusHints(window, *native);
    // Other programs find the window by its class (FindWindow) and read whether it is minimised.
    std::string className = WideToUtf8(window.cls ? window.cls->name : std::wstring());
    XClassHint classHint { program_invocation_short_name, className.data() };
    XSetClassHint(m_display, native->xid, &classHint);
    if (window.owner && window.owner->native)
        XSetTransientForHint(m_display, native->xid, static_cast<NativeWindow*>(window.owner->native)->xid);
    if (!native->overrideRedirect)
        SetWindowType(window, *native);
    XSizeHints size {};
    size.flags = PPosition | USPosition;
    size.x = window.rect.left;
    size.y = window.rect.top;
    XSetWMNormalHints(m_display, native->xid, &size);
    MakeInputContext(*native);
    m_xdnd.Advertise(native->xid);
    if (!m_programIcon.empty())
        ShowProgramIcon(native->xid);
    window.native = native;
    m_byXid[native->xid] = native;
    SetInputShape(window);
}

// What the window is to the desktop: an owned window that takes the keyboard is a dialog of its
// owner, one that never does (an overlay over the owner's picture) a utility window of it.
void X11Backend::SetWindowType(const Window& window, NativeWindow& native)
{
    const char* type = !window.owner                         ? "_NET_WM_WINDOW_TYPE_NORMAL"
        : (window.exStyle & WS_EX_NOACTIVATE) ? "_NET_WM_WINDOW_TYPE_UTILITY"
                                              : "_NET_WM_WINDOW_TYPE_DIALOG";
    Atom value = AtomOf(type);
    XChangeProperty(m_display, native.xid, AtomOf("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&value), 1);
}

void X11Backend::SetDecorations(const Window& window, NativeWindow& native)
{
    // Self-drawn frames ask the desktop for no decorations (Motif hints: flags, functions,
    // decorations). Windows usually drop their caption in WM_CREATE, after the X window exists,
    // so the hint follows every style change; a mapped window's manager reads it again.
    const bool captioned = window.style & WS_CAPTION;
    if (native.decorated.has_value() && *native.decorated == captioned)
        return;
    native.decorated = captioned;
    if (captioned) {
        XDeleteProperty(m_display, native.xid, AtomOf("_MOTIF_WM_HINTS"));
        return;
    }
    long hints[5] = { 2, 0, 0, 0, 0 };
    XChangeProperty(m_display, native.xid, AtomOf("_MOTIF_WM_HINTS"), AtomOf("_MOTIF_WM_HINTS"), 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(hints), 5);
}

// A window that never takes the activation (an overlay over the program's own window) tells the
// window manager to give it neither the keyboard, when it maps or is clicked, nor a place in its
// window switcher and task bar: the keys stay with the window the user works in.
void X11Backend::SetFocusHints(const Window& window, NativeWindow& native)
{
    const bool takesFocus = !(window.exStyle & WS_EX_NOACTIVATE);
    if (native.takesFocus.has_value() && *native.takesFocus == takesFocus)
        return;
    native.takesFocus = takesFocus;
    XWMHints hints {};
    hints.flags = InputHint;
    hints.input = takesFocus ? True : False;
    XSetWMHints(m_display, native.xid, &hints);
    if (takesFocus || native.mapped)
        return;  // a mapped window's state belongs to the window manager
    Atom states[] = { AtomOf("_NET_WM_STATE_SKIP_TASKBAR"), AtomOf("_NET_WM_STATE_SKIP_PAGER") };
    XChangeProperty(m_display, native.xid, AtomOf("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(states), 2);
}

void X11Backend::SetInputShape(const Window& window)
{
    // A click-through window takes no pointer input at all, so other programs' windows below
    // it get their clicks too.
    auto* native = static_cast<NativeWindow*>(window.native);
    if (window.exStyle & WS_EX_TRANSPARENT)
        XShapeCombineRectangles(m_display, native->xid, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    else
        XShapeCombineMask(m_display, native->xid, ShapeInput, 0, 0, None, ShapeSet);
}

void X11Backend::TopLevelDestroyed(Window& window)
{
    std::lock_guard guard(m_x);
    auto* native = static_cast<NativeWindow*>(window.native);
    if (!native)
        return;
    if (native->ic)
        XDestroyIC(native->ic);
    XFreeGC(m_display, native->gc);
    XDestroyWindow(m_display, native->xid);
    XFlush(m_display);
    m_byXid.erase(native->xid);
    delete native;
    window.native = nullptr;
    UpdatePopupGrab();
}

void X11Backend::TopLevelChanged(Window& window, unsigned what)
{
    std::lock_guard guard(m_x);
    auto* native = static_cast<NativeWindow*>(window.native);
    if (!native)
        return;
    if ((what & ChangeGeometry) && !EqualRect(&native->rect, &window.rect)) {
        native->rect = window.rect;
        RememberRequest(*native, window.rect);
        XMoveResizeWindow(m_display, native->xid, window.rect.left, window.rect.top, std::max(1, window.Width()),
                          std::max(1, window.Height()));
    }
    if ((what & ChangeZOrder) && !(what & ChangeVisibility))
        native->keptBehind = false;  // brought up (activated, or placed on top) by the program
    bool newlyMapped = false;
    if (what & (ChangeVisibility | ChangeStyle)) {
        const bool shown = window.visible && !(window.style & WS_MINIMIZE);
        // A window restored without the activation (another program asked) comes back where it
        // stood, with the windows it owns, not over the window the user works in.
        if (shown && !native->mapped && native->toldMinimized && WindowManager::Get().active != window.handle)
            native->keptBehind = true;
        newlyMapped = shown && !native->mapped;
        if (shown && !native->mapped && native->iconifyPending) {
            native->remapWhenIconified = true;  // mapped now, it would be taken off after all
        } else if (shown && !native->mapped) {
            // The window was asked for at the user's last press or key here: a window manager then
            // leaves it without the keys, and below the window the user turned to since, as it does
            // a window for which no time is known. (A time of 0 has openbox raise it without them.)
            if (!native->overrideRedirect)
                SetUserTime(*native, m_lastUserTime);
            XMapWindow(m_display, native->xid);
            ++native->ownMapChanges;
            // A window made active while hidden asked for the keyboard when it could not have it.
            // A popup is shown at once, so it asks now; a window manager focuses what it maps.
            if (native->overrideRedirect && WindowManager::Get().active == window.handle && !UserWorksElsewhere())
                TakeKeyboard(*native);
        } else if (!window.visible && native->mapped) {
            XUnmapWindow(m_display, native->xid);
            ++native->ownMapChanges;
        } else if ((window.style & WS_MINIMIZE) && native->mapped) {
            XIconifyWindow(m_display, native->xid, m_screen);  // its unmap matches `mapped` below
            native->iconifyPending = native->framed;  // only a window manager acts on the request
            native->remapWhenIconified = false;
        }
        native->mapped = shown;
    }
    if (what & (ChangeVisibility | ChangeStyle))
        UpdatePopupGrab();
    if (what & ChangeStyle) {
        SetInputShape(window);
        SetDecorations(window, *native);
        SetFocusHints(window, *native);
        if (const bool minimized = window.style & WS_MINIMIZE; minimized != native->toldMinimized) {
            native->toldMinimized = minimized;
            long mark = minimized;
            XChangeProperty(m_display, native->xid, AtomOf("_QUILL_MINIMIZED"), XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&mark), 1);
        }
    }
    if (what & ChangeTitle) {
        const std::string title = WideToUtf8(window.title);
        XChangeProperty(m_display, native->xid, AtomOf("_NET_WM_NAME"), AtomOf("UTF8_STRING"), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
        XStoreName(m_display, native->xid, title.c_str());
    }
    if (what & ChangeRegion) {
        std::vector<XRectangle> rects;
        for (const RECT& r : window.region ? RegionRects(window.region.get()) : std::vector<RECT> {})
            rects.push_back({ static_cast<short>(r.left), static_cast<short>(r.top), static_cast<unsigned short>(r.right - r.left),
                              static_cast<unsigned short>(r.bottom - r.top) });
        if (window.region)
            XShapeCombineRectangles(m_display, native->xid, ShapeBounding, 0, 0, rects.data(), static_cast<int>(rects.size()),
                                    ShapeSet, YXBanded);
        else
            XShapeCombineMask(m_display, native->xid, ShapeBounding, 0, 0, None, ShapeSet);
    }
    if (what & (ChangeZOrder | ChangeVisibility))
        Restack(window, newlyMapped || (what & ChangeZOrder));
    XFlush(m_display);
}

void X11Backend::SetCursorShape(Window* window, int idc)
{
    std::lock_guard guard(m_x);
    auto* native = window ? static_cast<NativeWindow*>(window->native) : nullptr;
    if (!native)
        return;
    const unsigned shape = CursorShapeOf(idc);
    auto it = m_cursors.find(shape);
    if (it == m_cursors.end())
        it = m_cursors.emplace(shape, XCreateFontCursor(m_display, shape)).first;
    XDefineCursor(m_display, native->xid, it->second);
    XFlush(m_display);
}

unsigned long X11Backend::NativeId(const Window& window)
{
    const auto* native = static_cast<const NativeWindow*>(window.native);
    return native ? native->xid : 0;
}

void X11Backend::SetProgramIcon(const std::vector<unsigned long>& pixels)
{
    std::lock_guard guard(m_x);
    if (pixels == m_programIcon)
        return;
    m_programIcon = pixels;
    for (const auto& [xid, native] : m_byXid)
        ShowProgramIcon(xid);
    XFlush(m_display);
}

bool X11Backend::WarpPointer(POINT point)
{
    std::lock_guard guard(m_x);
    XWarpPointer(m_display, None, m_root, 0, 0, 0, 0, point.x, point.y);
    XFlush(m_display);
    return true;
}

void SetDisplayLostHandler(void (*handler)())
{
    g_displayLostHandler = handler;
}

std::unique_ptr<Backend> CreateX11Backend()
{
    XInitThreads();
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    return std::make_unique<X11Backend>(display);
}

}  // namespace platform
