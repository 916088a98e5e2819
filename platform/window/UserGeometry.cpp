// Showing, moving, sizing and stacking windows; coordinates; monitors, DPI and system metrics.

#include "platform/WinBase.h"
#include "platform/WinGdi.h"
#include "platform/gdi/Region.h"
#include "platform/window/UserInternal.h"

#include <algorithm>
#include <cstdlib>

using platform::Window;
using platform::WindowManager;

namespace platform {

// Scans topLevels from the front, so the first match is the topmost hit; Restack's HWND_BOTTOM
// moves a window to the end of this list. Minimised, hidden and WS_EX_TRANSPARENT windows never
// match, and `screen` is in screen coordinates.
Window* TopLevelAt(WindowManager& wm, POINT screen)
{
    for (Window* window : wm.topLevels) {
        if (!window->visible || (window->style & WS_MINIMIZE) || (window->exStyle & WS_EX_TRANSPARENT))
            continue;
        if (screen.x < window->rect.left || screen.x >= window->rect.right || screen.y < window->rect.top
            || screen.y >= window->rect.bottom)
            continue;
        // Window-relative coordinates, used by both the region and the pixel buffer.
        const int x = screen.x - window->rect.left, y = screen.y - window->rect.top;
        if (window->region && !PtInRegion(window->region.get(), x, y))
            continue;
        // A per-pixel layered window lets the mouse through where it is fully transparent.
        if (window->layer == LayerMode::PerPixel && window->buffer && window->buffer->Data()) {
            // Four bytes per pixel with alpha at offset 3, rows Stride() bytes apart.
            const unsigned char* px = window->buffer->Data() + static_cast<size_t>(y) * window->buffer->Stride() + x * 4;
            if (px[3] == 0)
                continue;
        }
        return window;
    }
    return nullptr;
}

// Returns the deepest visible, non-transparent descendant under `client`, which is in `window`'s
// client coordinates; each level takes the first child in list order that contains the point, and
// with none, `window` itself.
Window* ChildAt(Window* window, POINT client)
{
    for (Window* child : window->children) {
        if (!child->visible || (child->exStyle & WS_EX_TRANSPARENT))
            continue;
        if (client.x >= child->rect.left && client.x < child->rect.right && client.y >= child->rect.top
            && client.y < child->rect.bottom)
            return ChildAt(child, { client.x - child->rect.left, client.y - child->rect.top });
    }
    return window;
}

}  // namespace platform

namespace {

// Handles are the monitor index plus one, so monitor 0, the primary, is never a null handle, and
// index -1 maps to null. MonitorIndex undoes this, turning null back into -1.
HMONITOR MonitorHandle(int index) { return index < 0 ? nullptr : reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(index + 1)); }
int MonitorIndex(HMONITOR monitor) { return static_cast<int>(reinterpret_cast<uintptr_t>(monitor)) - 1; }

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Moves `window` in its stacking list to the place `after` names; top-level windows go through the
// manager, children are reordered in their parent's list, where the front is the top as ChildAt
// scans it.
void Restack(WindowManager& wm, Window* window, HWND after)
{
    if (!window->parent) {
        if (after == HWND_TOPMOST) {
            window->exStyle |= WS_EX_TOPMOST;
            wm.RaiseTopLevel(window, true);
        } else if (after == HWND_NOTOPMOST) {
            window->exStyle &= ~WS_EX_TOPMOST;
            wm.RaiseTopLevel(window, true);
        } else if (after == HWND_TOP) {
            wm.RaiseTopLevel(window, true);
        } else if (after == HWND_BOTTOM) {
            // HWND_BOTTOM on a top-level window moves it to the end of topLevels, the last place
            // TopLevelAt looks.
            wm.topLevels.erase(std::remove(wm.topLevels.begin(), wm.topLevels.end(), window), wm.topLevels.end());
            wm.topLevels.push_back(window);
        } else if (Window* below = wm.Find(after); below && !below->parent && below != window) {
            wm.PlaceTopLevel(window, below);
        }
        return;
    }
    auto& siblings = window->parent->children;
    // The window is taken out first so the insertion point is found in the list without it.
    siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
    auto at = siblings.begin();
    // HWND_BOTTOM goes to the end; a sibling handle puts the window just after that sibling; any
    // other value leaves it at the front.
    if (after == HWND_BOTTOM)
        at = siblings.end();
    else if (Window* below = wm.Find(after); below && below->parent == window->parent)
        at = std::find(siblings.begin(), siblings.end(), below) + 1;
    siblings.insert(at, window);
    wm.Invalidate(window, nullptr, true);
}

// What ApplyPosLocked changed, read by SetWindowPos to choose the notifications; `top` marks a
// top-level, non-message-only window, the only kind reported to the backend.
struct PosResult {
    bool found = false, moved = false, sized = false, shown = false, hidden = false, restacked = false, top = false;
};

// Applies one position change with wm.lock held and without sending messages: it sets the new
// rectangle, visibility and stacking, invalidates what must repaint, and tells the backend about
// top-level changes. An unknown handle returns a result with found false.
PosResult ApplyPosLocked(WindowManager& wm, const WINDOWPOS& pos, UINT flags)
{
    PosResult r;
    Window* window = wm.Find(pos.hwnd);
    if (!window)
        return r;
    r.found = true;
    r.top = !window->parent && !window->messageOnly;
    const RECT old = window->rect;
    RECT next = old;
    // pos.x and pos.y are absolute, so the offset is the difference from the current corner.
    if (!(flags & SWP_NOMOVE))
        next = platform::RectOffset(next, pos.x - old.left, pos.y - old.top);
    if (!(flags & SWP_NOSIZE)) {
        // Negative sizes become zero.
        next.right = next.left + std::max(0, pos.cx);
        next.bottom = next.top + std::max(0, pos.cy);
    }
    r.moved = next.left != old.left || next.top != old.top;
    // kSwpForceSize counts as a size change even when the size is the same, which ShowWindow uses
    // for minimise and maximise.
    r.sized = (flags & platform::kSwpForceSize) || next.right - next.left != old.right - old.left
        || next.bottom - next.top != old.bottom - old.top;
    window->rect = next;
    // The restore rectangle follows the window only in its normal state, so a restore returns to
    // the last normal place.
    if (!(window->style & (WS_MINIMIZE | WS_MAXIMIZE)))
        window->normalRect = next;
    // Only top-level windows have their own back buffer; it is replaced when the new size no
    // longer fits, and the new one is fully invalidated below.
    const bool newBuffer = r.top && window->buffer && !window->buffer->Fits(window->Width(), window->Height());
    if (newBuffer)
        window->buffer = std::make_unique<platform::BackBuffer>(window->Width(), window->Height());
    // Any explicit show or hide ends the owner-driven hiding that FollowOwnerIconic records.
    if (flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW))
        window->hiddenWithOwner = false;
    if ((flags & SWP_SHOWWINDOW) && !window->visible) {
        window->visible = r.shown = true;
        // A newly shown top-level window is raised instead of restacked, so hwndInsertAfter is not
        // used for it.
        if (r.top && !(flags & SWP_NOZORDER))
            wm.RaiseTopLevel(window, true);
    }
    if ((flags & SWP_HIDEWINDOW) && window->visible) {
        window->visible = false;
        r.hidden = true;
    }
    if (!(flags & SWP_NOZORDER) && !r.shown) {
        Restack(wm, window, pos.hwndInsertAfter);
        r.restacked = true;
    }
    // A full repaint is needed when the window appears, gets a new buffer, or changes size with a
    // class that redraws on resize.
    const bool redrawAll = r.shown || newBuffer || (r.sized && (window->cls->style & (CS_HREDRAW | CS_VREDRAW)));
    if (redrawAll || (flags & SWP_FRAMECHANGED))
        wm.Invalidate(window, nullptr, true);
    else if (r.sized) {
        // Only what the window gained needs painting.
        const RECT right { old.right - old.left, 0, window->Width(), window->Height() };
        const RECT bottom { 0, old.bottom - old.top, window->Width(), window->Height() };
        wm.Invalidate(window, &right, true);
        wm.Invalidate(window, &bottom, true);
    }
    // Window DCs are repositioned on a resize, or when a child moves relative to the surface it
    // draws on.
    if (r.sized || (r.moved && window->parent))
        platform::PlaceWindowDCsLocked(wm);
    if (window->parent && (r.moved || r.sized || r.shown || r.hidden)) {
        // `old` and the new rect are in the parent's client coordinates, so both the vacated and
        // the covered areas of the parent repaint.
        wm.Invalidate(window->parent, &old, true);
        wm.Invalidate(window->parent, &window->rect, true);
        if (r.moved && !redrawAll)
            wm.Invalidate(window, nullptr, true);
    }
    if (r.top) {
        unsigned what = 0;
        // A change carrying kSwpFromDesktop is applied without a geometry report to the backend.
        what |= (r.moved || r.sized) && !(flags & platform::kSwpFromDesktop) ? unsigned(platform::ChangeGeometry) : 0u;
        what |= (r.shown || r.hidden) ? unsigned(platform::ChangeVisibility) : 0u;
        what |= (r.restacked || r.shown) ? unsigned(platform::ChangeZOrder) : 0u;
        if (what)
            wm.backend->TopLevelChanged(*window, what);
        // Without a compositing manager a translucent window carries what lay below it: it is
        // presented again where it now lies.
        if ((window->exStyle & WS_EX_LAYERED) && window->layer != platform::LayerMode::None && (r.moved || r.sized))
            platform::PresentLocked(wm, window, { 0, 0, window->Width(), window->Height() });
    }
    return r;
}

}  // namespace

// Sends WM_WINDOWPOSCHANGING, applies the change under the lock, then sends WM_NCCALCSIZE when the
// frame changed and WM_WINDOWPOSCHANGED when anything did. wm.lock is never held while a message
// is sent.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    WindowManager& wm = WindowManager::Get();
    // The internal flags are stripped from what the window's handlers see, but stay in `flags` for
    // ApplyPosLocked.
    WINDOWPOS pos { hwnd, insertAfter, x, y, cx, cy, flags & ~(platform::kSwpForceSize | platform::kSwpFromDesktop) };
    {
        std::unique_lock lock(wm.lock);
        Window* window = wm.Find(hwnd);
        if (!window) {
            // The lock is released before the foreign-window call.
            lock.unlock();
            // Another program's window only moves: its size and stacking stay its own.
            if (const auto foreign = platform::ForeignMoveWindow(hwnd, { x, y }); foreign && !(flags & SWP_NOMOVE))
                return *foreign;
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // With SWP_NOMOVE or SWP_NOSIZE, the current values are filled in so WM_WINDOWPOSCHANGING
        // shows the real place and size rather than the caller's zeros.
        if (flags & SWP_NOMOVE) {
            pos.x = window->rect.left;
            pos.y = window->rect.top;
        }
        if (flags & SWP_NOSIZE) {
            pos.cx = window->Width();
            pos.cy = window->Height();
        }
    }
    if (!(flags & SWP_NOSENDCHANGING)) {
        const WINDOWPOS asked = pos;
        // The handler may rewrite pos, and the rewritten values are the ones applied.
        SendMessage(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
        // A place the window changed is its own request, to be made on the desktop.
        if (pos.x != asked.x || pos.y != asked.y || pos.cx != asked.cx || pos.cy != asked.cy)
            flags &= ~platform::kSwpFromDesktop;
    }
    PosResult r;
    {
        std::lock_guard guard(wm.lock);
        r = ApplyPosLocked(wm, pos, flags);
    }
    // The window went away between the two locked sections.
    if (!r.found)
        return FALSE;
    if (flags & SWP_FRAMECHANGED) {
        NCCALCSIZE_PARAMS params {};
        GetWindowRect(hwnd, &params.rgrc[0]);
        params.lppos = &pos;
        SendMessage(hwnd, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params));
    }
    // Activation happens here, outside the lock, only for a visible top-level window that was
    // shown or restacked.
    if (r.top && !(flags & SWP_NOACTIVATE) && IsWindowVisible(hwnd) && (r.shown || r.restacked))
        platform::ActivateWindow(hwnd, false);
    if (r.moved || r.sized || r.shown || r.hidden || r.restacked || (flags & SWP_FRAMECHANGED)) {
        // NOMOVE and NOSIZE are set from what actually happened, not from what was asked.
        pos.flags = flags & ~(platform::kSwpForceSize | platform::kSwpFromDesktop | SWP_NOMOVE | SWP_NOSIZE);
        if (!r.moved)
            pos.flags |= SWP_NOMOVE;
        if (!r.sized)
            pos.flags |= SWP_NOSIZE;
        SendMessage(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    }
    // Run last, after WM_WINDOWPOSCHANGED, so activation moves on from a window that is now
    // hidden.
    if (r.hidden)
        platform::DeactivateIfGone(hwnd);
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint)
{
    return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

namespace {

// Asks the window, through WM_GETMINMAXINFO, where to maximise on its monitor; the defaults fill
// the work area, with the position relative to the monitor's corner.
RECT MaximizedRect(HWND hwnd)
{
    WindowManager& wm = WindowManager::Get();
    MONITORINFO info { sizeof(info), {}, {}, 0 };
    GetMonitorInfo(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info);
    MINMAXINFO mmi {};
    mmi.ptMaxPosition = { info.rcWork.left - info.rcMonitor.left, info.rcWork.top - info.rcMonitor.top };
    mmi.ptMaxSize = { info.rcWork.right - info.rcWork.left, info.rcWork.bottom - info.rcWork.top };
    mmi.ptMaxTrackSize = { GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN) };
    SendMessage(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    (void)wm;
    // The position is relative to the window's monitor, as for a window on the primary one.
    const int x = info.rcMonitor.left + mmi.ptMaxPosition.x, y = info.rcMonitor.top + mmi.ptMaxPosition.y;
    // On a monitor at x 1920 whose work area fills it, the default gives x 1920 and the work-area
    // size.
    return { x, y, x + mmi.ptMaxSize.x, y + mmi.ptMaxSize.y };
}

// Sets or clears WS_MINIMIZE / WS_MAXIMIZE; returns the rectangle to restore to.
RECT SetSizeState(HWND hwnd, DWORD set)
{
    WindowManager& wm = WindowManager::Get();
    std::lock_guard guard(wm.lock);
    Window* window = wm.Find(hwnd);
    if (!window)
        return {};
    if (!(window->style & (WS_MINIMIZE | WS_MAXIMIZE)))
        window->normalRect = window->rect;
    window->style = (window->style & ~(WS_MINIMIZE | WS_MAXIMIZE)) | set;
    if (!window->parent && !window->messageOnly)
        wm.backend->TopLevelChanged(*window, platform::ChangeStyle);
    return window->normalRect;
}

// Reads the style through GetWindowLongPtr, so it takes the lock itself and must be called without
// it.
DWORD SizeState(HWND hwnd)
{
    return static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE)) & (WS_MINIMIZE | WS_MAXIMIZE);
}

// Does something only when hwnd is the active window: prefers its owner, else the first qualifying
// top-level window in stacking order; with none, nullptr is passed to ActivateWindow.
void ActivateNextAfter(HWND hwnd)
{
    WindowManager& wm = WindowManager::Get();
    HWND next = nullptr;
    {
        std::lock_guard guard(wm.lock);
        if (wm.active != hwnd)
            return;
        // Never a window that takes no activation (an overlay, a tip): the keys would go nowhere.
        const auto takes = [](const Window* w) {
            return w->visible && !(w->style & WS_MINIMIZE) && !(w->exStyle & (WS_EX_NOACTIVATE | WS_EX_TRANSPARENT));
        };
        Window* window = wm.Find(hwnd);
        if (window && window->owner && takes(window->owner))
            next = window->owner->handle;
        for (Window* other : wm.topLevels)
            if (!next && other->handle != hwnd && !other->messageOnly && takes(other))
                next = other->handle;
    }
    platform::ActivateWindow(next, false);
}

// Whether `window` belongs to `owner`, directly or through its owner's owners (lock held).
bool OwnedBy(const Window* window, const Window* owner)
{
    // Walks up the owner chain; a window does not count as owned by itself.
    for (const Window* o = window->owner; o; o = o->owner)
        if (o == owner)
            return true;
    return false;
}

// A minimised window takes the windows it owns (overlays, tips, their own owned windows) off the
// screen with it, and its restore brings back those it took, without the activation.
void FollowOwnerIconic(HWND hwnd, bool minimised)
{
    WindowManager& wm = WindowManager::Get();
    std::vector<HWND> owned;
    {
        // Handles are collected under the lock and shown or hidden after it is released, since
        // ShowWindow takes wm.lock itself.
        std::lock_guard guard(wm.lock);
        const Window* owner = wm.Find(hwnd);
        for (const Window* top : wm.topLevels)
            if (owner && OwnedBy(top, owner) && (minimised ? top->visible : top->hiddenWithOwner))
                owned.push_back(top->handle);
    }
    for (HWND each : owned) {
        ShowWindow(each, minimised ? SW_HIDE : SW_SHOWNA);
        // The flag is set after ShowWindow because ShowWindow and SetWindowPos both clear it.
        std::lock_guard guard(wm.lock);
        if (Window* window = wm.Find(each))
            window->hiddenWithOwner = minimised;
    }
}

}  // namespace

// Returns whether the window was visible before. Size-state changes are made first through
// SetSizeState, the move and show go through SetWindowPos always with SWP_NOACTIVATE, and
// activation, owned windows and activation hand-off follow.
BOOL ShowWindow(HWND hwnd, int cmd)
{
    if (const auto foreign = platform::ForeignShowWindow(hwnd, cmd))
        return *foreign;
    {
        WindowManager& wm = WindowManager::Get();
        std::lock_guard guard(wm.lock);
        Window* window = wm.Find(hwnd);
        if (!window)
            return FALSE;
        window->hiddenWithOwner = false;  // the program decides again
    }
    // The WS_VISIBLE style also counts, so a window whose parent is hidden counts as visible here.
    const BOOL wasVisible = IsWindowVisible(hwnd) || (GetWindowLongPtr(hwnd, GWL_STYLE) & WS_VISIBLE);
    const DWORD state = SizeState(hwnd);
    // By default the place, size and stacking stay; the zero rect below is then ignored.
    UINT flags = SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE;
    RECT rect {};
    bool activate = false;
    switch (cmd) {
    case SW_HIDE:
        // Hiding a window that is not visible sends nothing.
        if (!wasVisible)
            return FALSE;
        SendMessage(hwnd, WM_SHOWWINDOW, FALSE, 0);
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, flags | SWP_HIDEWINDOW | SWP_NOACTIVATE);
        return wasVisible;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
        if (!(state & WS_MINIMIZE)) {
            SetSizeState(hwnd, WS_MINIMIZE);
            // The rectangle stays, but kSwpForceSize makes ApplyPosLocked treat the call as a
            // resize.
            flags |= platform::kSwpForceSize;
        }
        break;
    case SW_MAXIMIZE:
        if (!(state & WS_MAXIMIZE)) {
            SetSizeState(hwnd, WS_MAXIMIZE);
            rect = MaximizedRect(hwnd);
            flags = (flags & ~(SWP_NOMOVE | SWP_NOSIZE)) | SWP_FRAMECHANGED | platform::kSwpForceSize;
        }
        activate = true;
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
    case SW_SHOWNOACTIVATE:
        if (state) {
            // The restore rect returned by SetSizeState becomes the new place and size.
            rect = SetSizeState(hwnd, 0);
            flags = (flags & ~(SWP_NOMOVE | SWP_NOSIZE)) | SWP_FRAMECHANGED | platform::kSwpForceSize;
        }
        activate = cmd != SW_SHOWNOACTIVATE;
        break;
    case SW_SHOW:
        activate = true;
        break;
    // Every command not listed, SW_SHOWNA among them, shows without activating or changing the
    // size state.
    default:  // SW_SHOWNA
        break;
    }
    if (!wasVisible)
        SendMessage(hwnd, WM_SHOWWINDOW, TRUE, 0);
    SetWindowPos(hwnd, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 flags | SWP_SHOWWINDOW | SWP_NOACTIVATE);
    // Owned windows follow only when the minimised state actually changed.
    const bool minimized = SizeState(hwnd) & WS_MINIMIZE;
    if (minimized != ((state & WS_MINIMIZE) != 0))
        FollowOwnerIconic(hwnd, minimized);
    if (minimized)
        ActivateNextAfter(hwnd);
    else if (activate && !(GetWindowLongPtr(hwnd, GWL_STYLE) & WS_CHILD))
        platform::ActivateWindow(hwnd, false);
    return wasVisible;
}

BOOL IsWindowVisible(HWND hwnd)
{
    WindowManager& wm = WindowManager::Get();
    std::lock_guard guard(wm.lock);
    Window* window = wm.Find(hwnd);
    // Visible only when the window and every ancestor are; an unknown handle fails the final Find.
    for (; window; window = window->parent)
        if (!window->visible)
            return FALSE;
    return wm.Find(hwnd) != nullptr;
}

BOOL IsIconic(HWND hwnd)
{
    if (const auto foreign = platform::ForeignIsIconic(hwnd))
        return *foreign;
    return (SizeState(hwnd) & WS_MINIMIZE) != 0;
}
BOOL IsZoomed(HWND hwnd) { return (SizeState(hwnd) & WS_MAXIMIZE) != 0; }

BOOL EnableWindow(HWND hwnd, BOOL enable)
{
    WindowManager& wm = WindowManager::Get();
    bool wasDisabled = false, changed = false, loseFocus = false;
    {
        std::lock_guard guard(wm.lock);
        Window* window = wm.Find(hwnd);
        if (!window)
            return FALSE;
        wasDisabled = window->style & WS_DISABLED;
        // True when the request flips the state: disabled and asked to enable, or enabled and
        // asked to disable.
        changed = wasDisabled == static_cast<bool>(enable);
        if (enable)
            window->style &= ~WS_DISABLED;
        else
            window->style |= WS_DISABLED;
        if (changed && !window->parent && window->native)
            wm.backend->TopLevelChanged(*window, platform::ChangeStyle);  // whether its popups may hold the pointer
        Window* focus = wm.Find(wm.focus);
        // When disabling, the focus is dropped if it is on this window or any descendant; SetFocus
        // runs after the lock is released.
        for (Window* w = focus; w && !enable; w = w->parent)
            loseFocus = loseFocus || w == window;
    }
    if (loseFocus)
        SetFocus(nullptr);
    if (changed)
        SendMessage(hwnd, WM_ENABLE, enable, 0);
    // Returns the previous disabled state, not success.
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd)
{
    WindowManager& wm = WindowManager::Get();
    std::lock_guard guard(wm.lock);
    Window* window = wm.Find(hwnd);
    return window && !(window->style & WS_DISABLED);
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect)
{
    if (!rect)
        return FALSE;
    {
        WindowManager& wm = WindowManager::Get();
        std::lock_guard guard(wm.lock);
        if (hwnd == GetDesktopWindow()) {
            *rect = wm.Monitors().front().rect;
            return TRUE;
        }
        if (Window* window = wm.Find(hwnd)) {
            // The window rect is its client origin plus its size, so it equals the client area
            // placed on the screen.
            const POINT origin = wm.ClientOriginOnScreen(window);
            *rect = { origin.x, origin.y, origin.x + window->Width(), origin.y + window->Height() };
            return TRUE;
        }
    }
    const auto foreign = platform::ForeignWindowRect(hwnd, rect);
    return foreign ? *foreign : FALSE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect)
{
    if (!rect)
        return FALSE;
    WindowManager& wm = WindowManager::Get();
    std::lock_guard guard(wm.lock);
    if (hwnd == GetDesktopWindow()) {
        const RECT screen = wm.Monitors().front().rect;
        *rect = { 0, 0, screen.right - screen.left, screen.bottom - screen.top };
        return TRUE;
    }
    Window* window = wm.Find(hwnd);
    if (!window)
        return FALSE;
    // A minimised window has no client area.
    *rect = (window->style & WS_MINIMIZE) ? RECT {} : RECT { 0, 0, window->Width(), window->Height() };
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point)
{
    WindowManager& wm = WindowManager::Get();
    std::lock_guard guard(wm.lock);
    Window* window = wm.Find(hwnd);
    if (!window || !point)
        return FALSE;
    const POINT origin = wm.ClientOriginOnScreen(window);
    point->x += origin.x;
    point->y += origin.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point)
{
    WindowManager& wm = WindowManager::Get();
    std::lock_guard guard(wm.lock);
    Window* window = wm.Find(hwnd);
    if (!window || !point)
        return FALSE;
    const POINT origin = wm.ClientOriginOnScreen(window);
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count)
{
    WindowManager& wm = WindowManager::Get();
    std::lock_guard guard(wm.lock);
    Window* a = wm.Find(from);
    Window* b = wm.Find(to);
    // A handle that names no window counts as the screen, with origin (0,0).
    const POINT oa = a ? wm.ClientOriginOnScreen(a) : POINT {};
    const POINT ob = b ? wm.ClientOriginOnScreen(b) : POINT {};
    const int dx = oa.x - ob.x, dy = oa.y - ob.y;
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    // The offset is packed with dx in the low word and dy in the high: from an origin at (100,50)
    // to one at (30,20) gives dx 70, dy 30.
    return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

BOOL AdjustWindowRectEx(LPRECT rect, DWORD, BOOL, DWORD) { return rect ? TRUE : FALSE; }
BOOL AdjustWindowRect(LPRECT rect, DWORD, BOOL) { return rect ? TRUE : FALSE; }

HWND WindowFromPoint(POINT point)
{
    WindowManager& wm = WindowManager::Get();
    std::lock_guard guard(wm.lock);
    Window* top = platform::TopLevelAt(wm, point);
    if (!top)
        return nullptr;
    // The top-level rect is in screen coordinates, so subtracting its corner gives the point
    // ChildAt expects.
    return platform::ChildAt(top, { point.x - top->rect.left, point.y - top->rect.top })->handle;
}

// Looks only at direct children, in list order, with `point` in the parent's client coordinates;
// outside the parent gives nullptr, and no child under the point gives the parent.
HWND ChildWindowFromPoint(HWND parent, POINT point)
{
    WindowManager& wm = WindowManager::Get();
    std::lock_guard guard(wm.lock);
    Window* window = wm.Find(parent);
    if (!window || point.x < 0 || point.y < 0 || point.x >= window->Width() || point.y >= window->Height())
        return nullptr;
    for (Window* child : window->children)
        if (point.x >= child->rect.left && point.x < child->rect.right && point.y >= child->rect.top && point.y < child->rect.bottom)
            return child->handle;
    return parent;
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement)
{
    WindowManager& wm = WindowManager::Get();
    std::lock_guard guard(wm.lock);
    Window* window = wm.Find(hwnd);
    if (!window || !placement)
        return FALSE;
    placement->flags = 0;
    // Minimised wins over maximised, which wins over plain visibility.
    placement->showCmd = (window->style & WS_MINIMIZE) ? SW_SHOWMINIMIZED
        : (window->style & WS_MAXIMIZE)                 ? SW_SHOWMAXIMIZED
        : window->visible                               ? SW_SHOWNORMAL
                                                        : SW_HIDE;
    placement->ptMinPosition = { -1, -1 };
    placement->ptMaxPosition = { -1, -1 };
    placement->rcNormalPosition = window->normalRect;
    return TRUE;
}

BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom)
{
    if (!rect)
        return FALSE;
    *rect = { left, top, right, bottom };
    return TRUE;
}

BOOL SetRectEmpty(LPRECT rect) { return SetRect(rect, 0, 0, 0, 0); }

BOOL CopyRect(LPRECT dst, const RECT* src)
{
    if (!dst || !src)
        return FALSE;
    *dst = *src;
    return TRUE;
}

BOOL IsRectEmpty(const RECT* rect) { return !rect || platform::RectEmpty(*rect); }

BOOL EqualRect(const RECT* a, const RECT* b) { return a && b && SameRect(*a, *b); }

BOOL PtInRect(const RECT* rect, POINT p)
{
    // Right and bottom edges are exclusive: {0,0,10,10} holds (9,9) but not (10,0).
    return rect && p.x >= rect->left && p.x < rect->right && p.y >= rect->top && p.y < rect->bottom;
}

BOOL OffsetRect(LPRECT rect, int dx, int dy)
{
    if (!rect)
        return FALSE;
    *rect = platform::RectOffset(*rect, dx, dy);
    return TRUE;
}

BOOL InflateRect(LPRECT rect, int dx, int dy)
{
    if (!rect)
        return FALSE;
    *rect = { rect->left - dx, rect->top - dy, rect->right + dx, rect->bottom + dy };
    return TRUE;
}

BOOL IntersectRect(LPRECT dst, const RECT* a, const RECT* b)
{
    if (!dst || !a || !b)
        return FALSE;
    *dst = platform::RectIntersect(*a, *b);
    return !platform::RectEmpty(*dst);
}

BOOL UnionRect(LPRECT dst, const RECT* a, const RECT* b)
{
    if (!dst || !a || !b)
        return FALSE;
    *dst = platform::RectUnion(*a, *b);
    return !platform::RectEmpty(*dst);
}

BOOL SubtractRect(LPRECT dst, const RECT* a, const RECT* b)
{
    if (!dst || !a || !b)
        return FALSE;
    *dst = *a;
    // The result is `a` minus the part of `b` over it, but only when that part spans a whole side;
    // any other overlap leaves `a` unchanged.
    const RECT cut = platform::RectIntersect(*a, *b);
    // Only a cut across a whole side leaves a rectangle.
    if (cut.top == a->top && cut.bottom == a->bottom) {
        // For a = {0,0,100,50} and b = {0,0,30,50}, the cut runs full height from the left, so the
        // result is {30,0,100,50}; a `b` covering all of `a` leaves an empty result and FALSE.
        if (cut.left == a->left)
            dst->left = cut.right;
        else if (cut.right == a->right)
            dst->right = cut.left;
    } else if (cut.left == a->left && cut.right == a->right) {
        if (cut.top == a->top)
            dst->top = cut.bottom;
        else if (cut.bottom == a->bottom)
            dst->bottom = cut.top;
    }
    return !platform::RectEmpty(*dst);
}

HMONITOR MonitorFromPoint(POINT point, DWORD flags)
{
    WindowManager& wm = WindowManager::Get();
    std::lock_guard guard(wm.lock);
    // Only MONITOR_DEFAULTTONEAREST asks for the nearest monitor when none contains the point.
    const int index = wm.MonitorIndexAt(point, flags == MONITOR_DEFAULTTONEAREST);
    // With no match, MONITOR_DEFAULTTOPRIMARY gives the primary's handle and MONITOR_DEFAULTTONULL
    // gives null through MonitorHandle(-1).
    return MonitorHandle(index < 0 && flags == MONITOR_DEFAULTTOPRIMARY ? 0 : index);
}

HMONITOR MonitorFromRect(const RECT* rect, DWORD flags)
{
    if (!rect)
        return nullptr;
    WindowManager& wm = WindowManager::Get();
    std::lock_guard guard(wm.lock);
    const int index = wm.MonitorIndexOfRect(*rect, flags == MONITOR_DEFAULTTONEAREST);
    return MonitorHandle(index < 0 && flags == MONITOR_DEFAULTTOPRIMARY ? 0 : index);
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags)
{
    RECT rect {};
    // The monitor is chosen by the root window, so a child reports its top-level window's monitor.
    if (!GetWindowRect(GetAncestor(hwnd, GA_ROOT), &rect))
        return flags == MONITOR_DEFAULTTONULL ? nullptr : MonitorHandle(0);
    // A minimised window uses its restore rectangle, so it stays on the monitor it was restored
    // to.
    if (IsIconic(hwnd)) {
        WindowManager& wm = WindowManager::Get();
        std::lock_guard guard(wm.lock);
        if (Window* window = wm.Find(GetAncestor(hwnd, GA_ROOT)))
            rect = window->normalRect;
    }
    return MonitorFromRect(&rect, flags);
}

BOOL GetMonitorInfo(HMONITOR monitor, LPMONITORINFO info)
{
    if (!info)
        return FALSE;
    WindowManager& wm = WindowManager::Get();
    std::lock_guard guard(wm.lock);
    // Index 0 is reported as the primary monitor.
    const std::vector<platform::MonitorDesc> monitors = wm.Monitors();
    const int index = MonitorIndex(monitor);
    if (index < 0 || index >= static_cast<int>(monitors.size()))
        return FALSE;
    info->rcMonitor = monitors[static_cast<size_t>(index)].rect;
    info->rcWork = monitors[static_cast<size_t>(index)].work;
    info->dwFlags = index == 0 ? MONITORINFOF_PRIMARY : 0;
    return TRUE;
}

HRESULT GetDpiForMonitor(HMONITOR monitor, MONITOR_DPI_TYPE, UINT* dpiX, UINT* dpiY)
{
    WindowManager& wm = WindowManager::Get();
    std::lock_guard guard(wm.lock);
    const std::vector<platform::MonitorDesc> monitors = wm.Monitors();
    const int index = MonitorIndex(monitor);
    if (index < 0 || index >= static_cast<int>(monitors.size()) || !dpiX || !dpiY)
        return E_INVALIDARG;
    *dpiX = *dpiY = monitors[static_cast<size_t>(index)].dpi;
    return S_OK;
}

namespace {
// Only stored and returned, defaulting to per-monitor aware; SetProcessDpiAwareness accepts any
// value and always succeeds.
std::atomic<int> g_awareness { PROCESS_PER_MONITOR_DPI_AWARE };
}

HRESULT GetProcessDpiAwareness(HANDLE, PROCESS_DPI_AWARENESS* awareness)
{
    if (!awareness)
        return E_INVALIDARG;
    *awareness = static_cast<PROCESS_DPI_AWARENESS>(g_awareness.load());
    return S_OK;
}

HRESULT SetProcessDpiAwareness(PROCESS_DPI_AWARENESS awareness)
{
    g_awareness = awareness;
    return S_OK;
}

UINT GetDpiForWindow(HWND hwnd)
{
    // GetDpiForMonitor writes only on success, so 96 is returned for a window without a known
    // monitor.
    UINT x = 96, y = 96;
    GetDpiForMonitor(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), MDT_EFFECTIVE_DPI, &x, &y);
    return x;
}

int GetSystemMetrics(int index)
{
    WindowManager& wm = WindowManager::Get();
    std::lock_guard guard(wm.lock);
    const std::vector<platform::MonitorDesc> monitors = wm.Monitors();
    // The virtual screen is the union of all monitor rectangles; the screen and full-screen sizes
    // come from the primary monitor, the first listed.
    RECT all {};
    for (const platform::MonitorDesc& m : monitors)
        all = platform::RectUnion(all, m.rect);
    const RECT& primary = monitors.front().rect;
    const RECT& work = monitors.front().work;
    switch (index) {
    case SM_CXSCREEN: return primary.right - primary.left;
    case SM_CYSCREEN: return primary.bottom - primary.top;
    case SM_CXFULLSCREEN: case SM_CXMAXIMIZED: return work.right - work.left;
    case SM_CYFULLSCREEN: case SM_CYMAXIMIZED: return work.bottom - work.top;
    case SM_XVIRTUALSCREEN: return all.left;
    case SM_YVIRTUALSCREEN: return all.top;
    case SM_CXVIRTUALSCREEN: return all.right - all.left;
    case SM_CYVIRTUALSCREEN: return all.bottom - all.top;
    case SM_CMONITORS: return static_cast<int>(monitors.size());
    // The remaining metrics are fixed values, and any index not listed returns 0.
    case SM_CXVSCROLL: case SM_CYHSCROLL: return 17;
    case SM_CYCAPTION: return 23;
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXFRAME: case SM_CYFRAME: return 4;
    case SM_CXICON: case SM_CYICON: case SM_CXCURSOR: case SM_CYCURSOR: return 32;
    case SM_CXSMICON: case SM_CYSMICON: return 16;
    case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: case SM_CXDRAG: case SM_CYDRAG: return 4;
    default: return 0;
    }
}

BOOL SystemParametersInfo(UINT action, UINT, PVOID value, UINT)
{
    // Only SPI_GETWORKAREA is answered, with the primary monitor's work area; other actions return
    // FALSE.
    if (action != SPI_GETWORKAREA || !value)
        return FALSE;
    WindowManager& wm = WindowManager::Get();
    std::lock_guard guard(wm.lock);
    *static_cast<RECT*>(value) = wm.Monitors().front().work;
    return TRUE;
}
