// Moves and sizes: the window manager's own, asked with the button held; the geometry the server
// reports, told from the echo of our own requests; the pointer's moves and the button's state.

#include "platform/x11/X11Internal.h"

#include "platform/x11/XMessages.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace platform {

namespace {

// True when `reported` is a geometry the server already confirmed or one we requested and the
// server is only now confirming; it reports them in the order we asked. The list starts with
// the last confirmed geometry, which stays as the server may report it again (restacks).
bool IsEchoOfRequest(NativeWindow& native, const RECT& reported)
{
    auto& pending = native.pendingGeometry;
    for (size_t i = 0; i < pending.size(); ++i) {
        if (!EqualRect(&pending[i], &reported))
            continue;
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
    }
    pending.assign(1, reported);  // the desktop moved or sized it: earlier requests are void
    return false;
}

}  // namespace

void RememberRequest(NativeWindow& native, const RECT& rect)
{
    // A window manager may refuse or merge requests; never let the list grow without bound.
    constexpr size_t kMostPending = 64;
    if (native.pendingGeometry.size() == kMostPending)
        native.pendingGeometry.erase(native.pendingGeometry.begin());
    native.pendingGeometry.push_back(rect);
}

bool X11Backend::BeginMoveSize(Window& window, int edge, POINT screen)
{
    std::lock_guard guard(m_x);
    auto* native = static_cast<NativeWindow*>(window.native);
    // A release read already (its report on the way) would never reach the window manager's move.
    if (!native || native->overrideRedirect || !m_leftButtonDown || !Supports("_NET_WM_MOVERESIZE"))
        return false;
    // _NET_WM_MOVERESIZE directions by WMSZ_ edge (index), 8 = move.
    static const long directions[] = { 8, 7, 3, 1, 0, 2, 5, 6, 4 };
    XUngrabPointer(m_display, CurrentTime);
    SendClientMessage(m_display, m_root, native->xid, AtomOf("_NET_WM_MOVERESIZE"),
                      { screen.x, screen.y, directions[edge >= 0 && edge <= 8 ? edge : 0], Button1, 1 },
                      SubstructureRedirectMask | SubstructureNotifyMask);
    native->moveSizeAsked = true;
    return true;
}

// The button came up before the window manager took the pointer for the move it was asked for:
// it would wait for a release that has already gone by and move the window until the next click.
// Callers hold m_x.
void X11Backend::CancelMoveSize(NativeWindow& native)
{
    constexpr long kMoveResizeCancel = 11;
    SendClientMessage(m_display, m_root, native.xid, AtomOf("_NET_WM_MOVERESIZE"), { 0, 0, kMoveResizeCancel, Button1, 1 },
                      SubstructureRedirectMask | SubstructureNotifyMask);
}

// While the window manager moves or sizes one of our windows it holds the pointer, and the
// button's release may reach no window of ours (the pointer outside them, nothing crossing): it is
// asked of the server now and then, so the program's move or size always ends with the release.
// Callers hold m_x.
void X11Backend::HearReleaseDuringMoveSize(Reports& reports)
{
    const bool underWay = m_leftButtonDown
        && std::any_of(m_byXid.begin(), m_byXid.end(), [](const auto& entry) { return entry.second->moveSizeAsked; });
    if (!underWay)
        return;
    ::Window root = 0, child = 0;
    int x = 0, y = 0, innerX = 0, innerY = 0;
    unsigned int state = 0;
    if (XQueryPointer(m_display, m_root, &root, &child, &x, &y, &innerX, &innerY, &state) && !(state & Button1Mask)) {
        for (auto& [xid, native] : m_byXid)
            native->moveSizeAsked = false;
        ReportMove(x, y, state, reports);
    }
}

// A window's place on the screen and size as the server has them now; left as they are when the
// window is gone.
void X11Backend::CurrentGeometry(::Window xid, int& x, int& y, int& width, int& height)
{
    ::Window root = 0, child = 0;
    int innerX = 0, innerY = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    if (!XGetGeometry(m_display, xid, &root, &innerX, &innerY, &w, &h, &border, &depth))
        return;
    if (!XTranslateCoordinates(m_display, xid, m_root, 0, 0, &x, &y, &child))
        return;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
}

void X11Backend::HandleConfigure(const XConfigureEvent& event, NativeWindow& native, Reports& reports)
{
    if (native.overrideRedirect)
        return;
    // In a window manager's frame the server's own notice has the place within the frame, so
    // the place on the screen is asked of the server. Asked now, it may be some steps ahead of
    // this notice while the manager sizes the window from its top or left; mixed with the
    // notice's older size it reads as a frame past the picture's edges. Place and size are
    // therefore both taken as the server has them now.
    int x = event.x, y = event.y;
    int width = event.width, height = event.height;
    if (native.framed && !event.send_event)
        CurrentGeometry(native.xid, x, y, width, height);
    const RECT rect { x, y, x + width, y + height };
    if (IsEchoOfRequest(native, rect) || EqualRect(&rect, &native.rect))
        return;
    native.rect = rect;
    reports.push_back([hwnd = native.hwnd, rect] { WindowManager::Get().DeliverGeometry(hwnd, rect); });
}

// A pointer move, with the left button's state as the event carries it: a release the window
// manager took while it moved or sized one of our windows shows here first.
void X11Backend::ReportMove(int x, int y, unsigned state, Reports& reports)
{
    RawInput input;
    input.kind = RawInput::MouseMove;
    input.screen = { x, y };
    input.leftUp = m_leftButtonDown && (state & Button1Mask) == 0;
    if (input.leftUp)
        m_leftButtonDown = false;
    reports.push_back([input] { WindowManager::Get().DeliverInput(input); });
}

}  // namespace platform
