// Painting: device contexts on a window's back buffer, the invalid area and WM_PAINT, window
// regions, and layered windows.

#include "platform/WinBase.h"
#include "platform/WinGdi.h"
#include "platform/gdi/CairoPtr.h"
#include "platform/gdi/SurfaceDC.h"
#include "platform/window/UserInternal.h"

#include <algorithm>
#include <map>

using platform::Window;
using platform::WindowManager;

namespace {

// A window DC handed out and not yet released or ended. A DC from GetDC covers the whole window
// and follows it when it moves or resizes; one from BeginPaint stays on its update area.
struct HeldDC {
    // The window the DC was handed out for; ReleaseDC and PlaceWindowDCsLocked look it up again by
    // this handle, so a window destroyed since then is simply skipped.
    HWND hwnd = nullptr;
    // True for DCs from GetDC and GetWindowDC, false for BeginPaint DCs and for scratch DCs, so
    // only the first kind is moved by PlaceWindowDCsLocked.
    bool follows = false;
};

// Window DCs with their window (guarded by the lock).
std::map<HDC, HeldDC>& WindowDCs()
{
    // A function-local static, so the map exists on first use whatever order globals are set up
    // in.
    static std::map<HDC, HeldDC> dcs;
    return dcs;
}

// The area of the top-level buffer where `window`'s client area can be seen (lock held).
RECT VisibleInTop(WindowManager& wm, Window* window)
{
    // Example: a window at offset (10, 20) that is 50 by 30 starts as {10, 20, 60, 50}; each
    // ancestor's own rectangle in buffer coordinates then trims whatever part lies outside it.
    const POINT offset = wm.OffsetInTop(window);
    RECT visible { offset.x, offset.y, offset.x + window->Width(), offset.y + window->Height() };
    // Every ancestor up to the top-level is applied, so a child reaching past any of them keeps
    // only the part all of them show.
    for (Window* up = window->parent; up; up = up->parent) {
        const POINT o = wm.OffsetInTop(up);
        visible = platform::RectIntersect(visible, { o.x, o.y, o.x + up->Width(), o.y + up->Height() });
    }
    return visible;
}

// A DC for windows without pixels (no window, message-only windows): one small surface.
HDC ScratchDC()
{
    // The 1x1 surface is made once and shared; each call still wraps it in a new DC, which
    // ReleaseDC or EndPaint deletes like any other.
    static cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    return platform::CreateSurfaceDC(surface, 0, 0, { 0, 0, 1, 1 });
}

// Makes a DC that draws straight into the back buffer of the window's top-level, with its origin
// moved to the window's client origin; onlyClient, in window coordinates, narrows the clip further
// (BeginPaint passes the update area). Null and the desktop get an unrecorded scratch DC, an
// unknown handle gets null, and a top-level with no buffer gets a scratch DC that is still
// recorded. Other DCs made here are recorded under the lock so ReleaseDC can present what was
// drawn.
HDC WindowDC(HWND hwnd, const RECT* onlyClient)
{
    WindowManager& wm = WindowManager::Get();
    std::lock_guard guard(wm.lock);
    Window* window = wm.Find(hwnd);
    // Checked after the lookup so that null and the desktop handle, which are not windows, get a
    // scratch DC instead of failing.
    if (!hwnd || hwnd == GetDesktopWindow())
        return ScratchDC();
    if (!window)
        return nullptr;
    Window* top = wm.TopLevelOf(window);
    if (!top->buffer) {
        HDC dc = ScratchDC();
        // Recorded with follows false so ReleaseDC still finds it while PlaceWindowDCsLocked
        // leaves it alone.
        WindowDCs()[dc] = { hwnd, false };
        return dc;
    }
    const POINT offset = wm.OffsetInTop(window);
    RECT clip = VisibleInTop(wm, window);
    // Example: an update area {0, 0, 50, 30} of a window at offset (10, 20) becomes {10, 20, 60,
    // 50} in buffer coordinates before the intersection.
    if (onlyClient)
        clip = platform::RectIntersect(clip, platform::RectOffset(*onlyClient, offset.x, offset.y));
    HDC dc = platform::CreateSurfaceDC(top->buffer->Surface(), offset.x, offset.y, clip);
    if (dc)
        WindowDCs()[dc] = { hwnd, !onlyClient };
    return dc;
}

// Shows on screen what was drawn through a window DC (lock held).
void PresentDrawn(WindowManager& wm, HWND hwnd, const RECT* area)
{
    // The window may have been destroyed since the DC was made; then nothing is shown.
    Window* window = wm.Find(hwnd);
    if (!window)
        return;
    Window* top = wm.TopLevelOf(window);
    const POINT offset = wm.OffsetInTop(window);
    // The dirty area is limited to what can be seen of the window and, when area is given in
    // window coordinates, to that area moved into buffer coordinates.
    RECT dirty = VisibleInTop(wm, window);
    if (area)
        dirty = platform::RectIntersect(dirty, platform::RectOffset(*area, offset.x, offset.y));
    platform::PresentLocked(wm, top, dirty);
}

// Replaces the pixels of `target` (width x height) with those of `source` from `from` on.
void CopyPixels(cairo_surface_t* target, cairo_surface_t* source, POINT from, int width, int height)
{
    {
        // The context is held only within this block, which ends before the flush below.
        const platform::CairoPtr<cairo_t> owned(cairo_create(target));
        cairo_t* cr = owned.get();
        cairo_rectangle(cr, 0, 0, width, height);
        cairo_clip(cr);
        // SOURCE replaces the target's pixels, alpha included, instead of blending over what the
        // buffer held.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        // Offsetting the source by -from puts source pixel from at the target's origin; from (5,
        // 5) copies source pixels from (5, 5) onward into (0, 0).
        cairo_set_source_surface(cr, source, -from.x, -from.y);
        cairo_paint(cr);
    }
    cairo_surface_flush(target);
}

}  // namespace

namespace platform {

// Moves each DC that follows its window (from GetDC or GetWindowDC) to the window's current offset
// and visible area in its top-level's buffer, so later drawing through it lands where the window
// is now.
void PlaceWindowDCsLocked(WindowManager& wm)
{
    for (const auto& [dc, held] : WindowDCs()) {
        Window* window = held.follows ? wm.Find(held.hwnd) : nullptr;
        // Paint DCs, DCs of windows gone since, and windows whose top-level has no buffer keep
        // their current placement.
        if (!window || !wm.TopLevelOf(window)->buffer)
            continue;
        const POINT offset = wm.OffsetInTop(window);
        platform::PlaceSurfaceDC(dc, wm.TopLevelOf(window)->buffer->Surface(), offset.x, offset.y,
                                 VisibleInTop(wm, window));
    }
}

// Hands the part of dirty that lies inside the top-level's buffer to the backend to show; a
// missing top-level, one without a buffer, a hidden one or an empty result does nothing. Example:
// dirty {-5, 0, 20, 10} on a window 15 wide is shown as {0, 0, 15, 10}.
void PresentLocked(WindowManager& wm, Window* top, const RECT& dirty)
{
    if (!top || !top->buffer || !top->visible)
        return;
    const RECT area = RectIntersect(dirty, { 0, 0, top->Width(), top->Height() });
    if (!RectEmpty(area))
        wm.backend->Present(*top, area);
}

}  // namespace platform

HDC GetDC(HWND hwnd) { return WindowDC(hwnd, nullptr); }

HDC GetWindowDC(HWND hwnd) { return WindowDC(hwnd, nullptr); }

// Presents the whole visible window for a DC found in the table, then deletes the DC outside the
// lock whether or not it was found; any non-null DC gives 1.
int ReleaseDC(HWND, HDC hdc)
{
    if (!hdc)
        return 0;
    WindowManager& wm = WindowManager::Get();
    {
        std::lock_guard guard(wm.lock);
        auto it = WindowDCs().find(hdc);
        if (it != WindowDCs().end()) {
            PresentDrawn(wm, it->second.hwnd, nullptr);
            WindowDCs().erase(it);
        }
    }
    platform::DeleteSurfaceDC(hdc);
    return 1;
}

// Takes the window's update area and erase flag and clears them under the lock before anything is
// drawn, so invalidations made while painting wait for the next WM_PAINT. The DC is clipped to
// that area and does not follow the window. fErase ends up true only when an erase was pending and
// the window's WM_ERASEBKGND handler returned zero, leaving the erasing to the painter.
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps)
{
    if (!ps)
        return nullptr;
    *ps = {};
    WindowManager& wm = WindowManager::Get();
    RECT update {};
    bool erase = false;
    {
        std::lock_guard guard(wm.lock);
        Window* window = wm.Find(hwnd);
        if (!window)
            return nullptr;
        update = window->update;
        erase = window->erase;
        window->update = {};
        window->erase = false;
    }
    HDC dc = WindowDC(hwnd, &update);
    if (!dc)
        return nullptr;
    ps->hdc = dc;
    ps->rcPaint = update;
    // WM_ERASEBKGND is sent with the paint DC, after the lock is released.
    ps->fErase = erase && !SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    return dc;
}

// Unregisters the paint DC, presents only rcPaint of the window and deletes the DC outside the
// lock; hwnd must be the window BeginPaint was called for, since rcPaint is placed by that
// window's offset.
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps)
{
    if (!ps || !ps->hdc)
        return FALSE;
    WindowManager& wm = WindowManager::Get();
    {
        std::lock_guard guard(wm.lock);
        WindowDCs().erase(ps->hdc);
        PresentDrawn(wm, hwnd, &ps->rcPaint);
    }
    platform::DeleteSurfaceDC(ps->hdc);
    return TRUE;
}

// Null or the desktop handle invalidates every top-level window in full and ignores rect; how the
// area is merged is left to the manager's Invalidate.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase)
{
    WindowManager& wm = WindowManager::Get();
    std::lock_guard guard(wm.lock);
    if (!hwnd || hwnd == GetDesktopWindow()) {
        for (Window* window : wm.topLevels)
            wm.Invalidate(window, nullptr, erase);
        return TRUE;
    }
    Window* window = wm.Find(hwnd);
    if (!window)
        return FALSE;
    wm.Invalidate(window, rect, erase);
    return TRUE;
}

// Only the region's bounding box is invalidated, so space between separate parts of the region
// becomes invalid too.
BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase)
{
    if (!region)
        return InvalidateRect(hwnd, nullptr, erase);
    RECT box {};
    GetRgnBox(region, &box);
    return InvalidateRect(hwnd, &box, erase);
}

BOOL ValidateRect(HWND hwnd, const RECT* rect)
{
    WindowManager& wm = WindowManager::Get();
    std::lock_guard guard(wm.lock);
    Window* window = wm.Find(hwnd);
    if (!window)
        return FALSE;
    // Without rect the whole area and the pending erase are dropped.
    if (!rect) {
        window->update = {};
        window->erase = false;
        return TRUE;
    }
    // The invalid area is kept as one rectangle: a validation trims whole sides off it.
    RECT rest {};
    // When the subtraction leaves a rectangle it becomes the new area; when it reports none and
    // rest is empty, rect covered the whole area; otherwise the area stays as it was.
    if (SubtractRect(&rest, &window->update, rect))
        window->update = rest;
    else if (platform::RectEmpty(rest))
        window->update = {};
    return TRUE;
}

// Copies the update area out when asked and returns whether anything is invalid; the erase
// argument is not used.
BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL)
{
    WindowManager& wm = WindowManager::Get();
    std::lock_guard guard(wm.lock);
    Window* window = wm.Find(hwnd);
    if (!window)
        return FALSE;
    if (rect)
        *rect = window->update;
    return !platform::RectEmpty(window->update);
}

// Collects, breadth first, each visible window in the subtree with a non-empty update area,
// skipping hidden windows together with all their descendants, then sends WM_PAINT to them in that
// order, parents before children, once the lock is released.
BOOL UpdateWindow(HWND hwnd)
{
    WindowManager& wm = WindowManager::Get();
    std::vector<HWND> pending;
    {
        std::lock_guard guard(wm.lock);
        Window* window = wm.Find(hwnd);
        if (!window)
            return FALSE;
        std::vector<Window*> walk { window };
        for (size_t i = 0; i < walk.size(); ++i) {
            if (!walk[i]->visible)
                continue;
            if (!platform::RectEmpty(walk[i]->update))
                pending.push_back(walk[i]->handle);
            walk.insert(walk.end(), walk[i]->children.begin(), walk[i]->children.end());
        }
    }
    // Each window is checked again because an earlier WM_PAINT handler may have validated or
    // destroyed it.
    for (HWND each : pending)
        if (GetUpdateRect(each, nullptr, FALSE))
            SendMessage(each, WM_PAINT, 0, 0);
    return TRUE;
}

// Acts on the invalidate, validate and update flags in that order, so RDW_INVALIDATE |
// RDW_UPDATENOW invalidates first and then paints at once; a region whose box can be read replaces
// rect. Always returns TRUE.
BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags)
{
    RECT box {};
    if (region && GetRgnBox(region, &box))
        rect = &box;
    if (flags & RDW_INVALIDATE)
        InvalidateRect(hwnd, rect, (flags & RDW_ERASE) != 0);
    if (flags & RDW_VALIDATE)
        ValidateRect(hwnd, rect);
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW))
        UpdateWindow(hwnd);
    return TRUE;
}

// Keeps region for the window, replacing the previous one, tells the backend when the window is a
// top-level that is not message-only, and with redraw presents the window's area of its top-level.
// Any known window gives 1.
int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw)
{
    WindowManager& wm = WindowManager::Get();
    std::lock_guard guard(wm.lock);
    Window* window = wm.Find(hwnd);
    if (!window)
        return 0;
    // The same handle is skipped so the region held is not replaced by itself.
    if (window->region.get() != region)
        window->region.reset(region);
    if (!window->parent && !window->messageOnly)
        wm.backend->TopLevelChanged(*window, platform::ChangeRegion);
    if (redraw)
        platform::PresentLocked(wm, wm.TopLevelOf(window), { 0, 0, window->Width(), window->Height() });
    return 1;
}

// Copies the window's region into the caller's region and returns CombineRgn's result; ERROR when
// the window is unknown, has no region or no target is given.
int GetWindowRgn(HWND hwnd, HRGN region)
{
    WindowManager& wm = WindowManager::Get();
    std::lock_guard guard(wm.lock);
    Window* window = wm.Find(hwnd);
    if (!window || !window->region || !region)
        return ERROR;
    return CombineRgn(region, window->region.get(), nullptr, RGN_COPY);
}

// Validates under the lock, moves or resizes through SetWindowPos with the lock released, then
// locks again to copy the picture and set the layer mode; the window is looked up a second time
// since it may be gone by then. Only layered top-level windows are accepted; the colour key and
// the destination DC are not used.
BOOL UpdateLayeredWindow(HWND hwnd, HDC, POINT* dstPoint, SIZE* size, HDC srcDC, POINT* srcPoint, COLORREF,
                         BLENDFUNCTION* blend, DWORD flags)
{
    WindowManager& wm = WindowManager::Get();
    {
        std::lock_guard guard(wm.lock);
        Window* window = wm.Find(hwnd);
        if (!window || window->parent || !(window->exStyle & WS_EX_LAYERED) || (size && (size->cx < 0 || size->cy < 0))) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    }
    if (dstPoint || size) {
        // Example: a new position with no size gives SWP_NOSIZE, so only the window moves.
        const UINT keep = (dstPoint ? 0 : SWP_NOMOVE) | (size ? 0 : SWP_NOSIZE);
        SetWindowPos(hwnd, nullptr, dstPoint ? dstPoint->x : 0, dstPoint ? dstPoint->y : 0, size ? size->cx : 0,
                     size ? size->cy : 0, keep | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    std::lock_guard guard(wm.lock);
    Window* window = wm.Find(hwnd);
    if (!window || !window->buffer)
        return FALSE;
    if (srcDC) {
        cairo_surface_t* source = platform::SurfaceOfDC(srcDC);
        if (!source)
            return FALSE;
        const POINT from = srcPoint ? *srcPoint : POINT {};
        // The whole buffer is cleared first, so parts the source does not cover end up cleared
        // rather than keeping the old picture.
        window->buffer->Clear({ 0, 0, window->Width(), window->Height() });
        CopyPixels(window->buffer->Surface(), source, from, window->Width(), window->Height());
    }
    // Per-pixel alpha needs ULW_ALPHA, a blend and AC_SRC_ALPHA; otherwise the layer is constant
    // alpha, at SourceConstantAlpha when ULW_ALPHA and a blend are given and at 255 otherwise.
    const bool perPixel = (flags & ULW_ALPHA) && blend && (blend->AlphaFormat & AC_SRC_ALPHA);
    window->constantAlpha = ((flags & ULW_ALPHA) && blend) ? blend->SourceConstantAlpha : 255;
    window->layer = perPixel ? platform::LayerMode::PerPixel : platform::LayerMode::ConstantAlpha;
    window->update = {};  // the picture is given, not painted
    wm.backend->TopLevelChanged(*window, platform::ChangeLayer);
    platform::PresentLocked(wm, window, { 0, 0, window->Width(), window->Height() });
    return TRUE;
}

// Switches the window to constant alpha, at alpha with LWA_ALPHA and 255 without; the colour key
// is not used.
BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF, BYTE alpha, DWORD flags)
{
    WindowManager& wm = WindowManager::Get();
    std::lock_guard guard(wm.lock);
    Window* window = wm.Find(hwnd);
    if (!window || window->parent || !(window->exStyle & WS_EX_LAYERED)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const bool wasGiven = window->layer == platform::LayerMode::PerPixel;
    window->layer = platform::LayerMode::ConstantAlpha;
    window->constantAlpha = (flags & LWA_ALPHA) ? alpha : 255;
    // The window is painted again in the usual way from now on.
    if (wasGiven)
        wm.Invalidate(window, nullptr, true);
    wm.backend->TopLevelChanged(*window, platform::ChangeLayer);
    platform::PresentLocked(wm, window, { 0, 0, window->Width(), window->Height() });
    return TRUE;
}

// Succeeds only for windows in constant-alpha mode, so a window given per-pixel alpha through
// UpdateLayeredWindow reports FALSE; the key is reported as zero and the flags as LWA_ALPHA.
BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* key, BYTE* alpha, DWORD* flags)
{
    WindowManager& wm = WindowManager::Get();
    std::lock_guard guard(wm.lock);
    Window* window = wm.Find(hwnd);
    if (!window || window->layer != platform::LayerMode::ConstantAlpha)
        return FALSE;
    if (key)
        *key = 0;
    if (alpha)
        *alpha = window->constantAlpha;
    if (flags)
        *flags = LWA_ALPHA;
    return TRUE;
}
