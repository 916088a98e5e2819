// Painting: the pending layout pass, "windowinit" and "windowsize", the off-screen surface, the
// alpha fix-up and presentation of per-pixel-alpha windows, post-paint controls, and the caret.

#include "ui/core/PaintManagerUI.h"

#include <algorithm>

#include "platform/ScopedDCState.h"
#include "platform/WinBase.h"
#include "ui/core/ControlUI.h"
#include "ui/core/RenderEngine.h"
#include "ui/core/UiThreadCheck.h"

namespace SkinUI {

namespace {

// The 32-bit pixel at (x, y) of a bottom-up DIB section of the given size.
BYTE* PixelOf(BYTE* bits, int width, int height, int x, int y)
{
    // Rows of a bottom-up DIB are stored last row first, so row y sits at stored row height-1-y.
    // With height 100, width 50 and (x, y) = (3, 0), the offset is (99 * 50 + 3) * 4 = 19812
    // bytes.
    return bits + (static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
}

// Zeroes all four bytes of every pixel in rc, so layered areas start fully transparent before they
// are repainted. rc must lie inside the surface, because no bounds are checked here.
void ClearPixels(BYTE* bits, int width, int height, const RECT& rc)
{
    for (int y = rc.top; y < rc.bottom; ++y)
        std::fill_n(PixelOf(bits, width, height, rc.left, y), static_cast<size_t>(rc.right - rc.left) * 4, 0);
}

// GetWindowRect gives screen coordinates; mapping the two corner points into the parent turns them
// into the parent's client coordinates.
RECT ChildRectInClient(HWND parent, HWND child)
{
    RECT rc {};
    ::GetWindowRect(child, &rc);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

}  // namespace

// The area is also added to m_rcLayeredUpdate, because OnPaint widens a layered window's paint
// rectangle by it before redrawing.
void CPaintManagerUI::Invalidate()
{
    SKINUI_CHECK_THREAD(this);
    if (!m_hWndPaint)
        return;
    RECT rcClient {};
    ::GetClientRect(m_hWndPaint, &rcClient);
    ::UnionRect(&m_rcLayeredUpdate, &m_rcLayeredUpdate, &rcClient);
    ::InvalidateRect(m_hWndPaint, nullptr, FALSE);
}

void CPaintManagerUI::Invalidate(RECT& rcItem)
{
    SKINUI_CHECK_THREAD(this);
    if (!m_hWndPaint)
        return;
    // Clamps the caller's rectangle in place: negative corners go to 0, and right/bottom never
    // fall below left/top. For example, {-5, 10, -2, 20} becomes {0, 10, 0, 20}, an empty strip.
    rcItem.left = std::max<LONG>(rcItem.left, 0);
    rcItem.top = std::max<LONG>(rcItem.top, 0);
    rcItem.right = std::max(rcItem.right, rcItem.left);
    rcItem.bottom = std::max(rcItem.bottom, rcItem.top);
    ::UnionRect(&m_rcLayeredUpdate, &m_rcLayeredUpdate, &rcItem);
    ::InvalidateRect(m_hWndPaint, &rcItem, FALSE);
}

// Nothing happens without a window or when the state does not change.
void CPaintManagerUI::SetLayered(bool bLayered)
{
    if (!m_hWndPaint || bLayered == m_bLayered)
        return;
    // Windows with WS_CHILD are never switched to layered painting.
    if (::GetWindowLongPtr(m_hWndPaint, GWL_STYLE) & WS_CHILD)
        return;
    m_bLayered = bLayered;
    // Marking the root makes the next paint run a full layout, which also drops the off-screen
    // surface.
    if (m_pRoot)
        m_pRoot->NeedUpdate();
    Invalidate();
}

// Applies one alpha to the whole window through the system's layered attributes, adding
// WS_EX_LAYERED first if it is missing.
void CPaintManagerUI::SetOpacity(BYTE nOpacity)
{
    m_nOpacity = nOpacity;
    if (!m_hWndPaint)
        return;
    const LONG_PTR exStyle = ::GetWindowLongPtr(m_hWndPaint, GWL_EXSTYLE);
    if ((exStyle & WS_EX_LAYERED) == 0)
        ::SetWindowLongPtr(m_hWndPaint, GWL_EXSTYLE, exStyle | WS_EX_LAYERED);
    ::SetLayeredWindowAttributes(m_hWndPaint, 0, nOpacity, LWA_ALPHA);
}

// Only stores the value; PresentLayered uses it as the constant alpha when it blends the surface,
// so a repaint is requested.
void CPaintManagerUI::SetLayeredOpacity(BYTE nOpacity)
{
    m_nOpacity = nOpacity;
    Invalidate();
}

void CPaintManagerUI::SetLayeredInset(RECT& rcLayeredInset)
{
    m_rcLayeredInset = rcLayeredInset;
    Invalidate();
}

// ---- Post-paint controls and painted child windows ----

bool CPaintManagerUI::AddPostPaint(CControlUI* pControl)
{
    // Each control appears in the list at most once; adding it again returns false.
    if (m_aPostPaintControls.Find(pControl) >= 0)
        return false;
    return m_aPostPaintControls.Add(pControl);
}

bool CPaintManagerUI::RemovePostPaint(CControlUI* pControl)
{
    const int index = m_aPostPaintControls.Find(pControl);
    return index >= 0 && m_aPostPaintControls.Remove(index);
}

bool CPaintManagerUI::IsPostPaint(CControlUI* pControl) const
{
    return m_aPostPaintControls.Find(pControl) >= 0;
}

// Removing first keeps the control unique, so iIndex refers to positions in the list after that
// removal.
bool CPaintManagerUI::SetPostPaintIndex(CControlUI* pControl, int iIndex)
{
    RemovePostPaint(pControl);
    return m_aPostPaintControls.InsertAt(iIndex, pControl);
}

bool CPaintManagerUI::AddPaintChildWnd(HWND hChildWnd)
{
    // The child's area is invalidated even when the window is already registered.
    RECT rc = ChildRectInClient(m_hWndPaint, hChildWnd);
    Invalidate(rc);
    if (m_aChildWnds.Find(hChildWnd) >= 0)
        return false;
    return m_aChildWnds.Add(hChildWnd);
}

bool CPaintManagerUI::RemovePaintChildWnd(HWND hChildWnd)
{
    const int index = m_aChildWnds.Find(hChildWnd);
    return index >= 0 && m_aChildWnds.Remove(index);
}

// ---- WM_PAINT ----

void CPaintManagerUI::DropOffscreen()
{
    // The next OnPaint recreates the surface at the current client size.
    m_hDcOffscreen.reset();
    m_hbmpOffscreen.reset();
    m_pOffscreenBits = nullptr;
}

void CPaintManagerUI::LayoutPass(const RECT& rcClient, bool& bResized)
{
    // Cleared before the layout work, so handlers that ask for another update set it again and
    // trigger the repaint near the end of OnPaint.
    m_bUpdateNeeded = false;
    // An empty or minimised client skips layout, and "windowinit" stays pending until a real
    // layout happens.
    if (::IsRectEmpty(&rcClient) || ::IsIconic(m_hWndPaint))
        return;
    // A root that needs an update lays out the whole tree at the new client rectangle; otherwise
    // only controls that report a pending update are positioned again.
    if (m_pRoot->IsUpdateNeeded()) {
        DropOffscreen();
        m_pRoot->SetPos(rcClient, true);
        bResized = true;
    } else {
        m_aFoundControls.Empty();
        m_pRoot->FindControl(__FindControlsFromUpdate, &m_aFoundControls, FindVisible | FindMeFirst | FindUpdateTest);
        for (int i = 0; i < m_aFoundControls.GetSize(); ++i) {
            // Positions are window coordinates for float controls too: a float control laid out
            // again keeps the place its parent gave it (its place relative to the parent would
            // move it by the parent's corner at every pass).
            auto* control = static_cast<CControlUI*>(m_aFoundControls[i]);
            control->SetPos(control->GetPos(), true);
        }
    }
    // "windowinit" is sent once, after the first layout that actually ran, and the shadow is
    // updated at that same point.
    if (m_bFirstLayout) {
        m_bFirstLayout = false;
        SendNotify(m_pRoot, L"windowinit", 0, 0, false);
        m_shadow.Update(m_hWndPaint);
    }
}

void CPaintManagerUI::OnPaint()
{
    RECT rcPaint {};
    // With nothing to update, no BeginPaint is needed.
    if (!::GetUpdateRect(m_hWndPaint, &rcPaint, FALSE))
        return;
    // Without a root, BeginPaint/EndPaint still validate the region so WM_PAINT is not sent again.
    if (!m_pRoot) {
        PAINTSTRUCT ps {};
        ::BeginPaint(m_hWndPaint, &ps);
        ::EndPaint(m_hWndPaint, &ps);
        return;
    }
    RECT rcClient {};
    ::GetClientRect(m_hWndPaint, &rcClient);
    m_bIsPainting = true;
    bool bResized = false;
    if (m_bUpdateNeeded)
        LayoutPass(rcClient, bResized);
    if (m_bFocusNeeded)
        SetNextTabControl(true);
    // The tree is checked again because SendNotify during the layout pass may have removed the
    // root.
    if (!m_pRoot) {  // a handler of the layout pass detached the tree
        m_bIsPainting = false;
        return;
    }
    // A layered window is presented whole by UpdateLayeredWindow, so every area invalidated since
    // the last paint is redrawn now. The result is clipped to the client's right and bottom, and
    // the pending area is reset.
    if (m_bLayered) {
        const LONG_PTR exStyle = ::GetWindowLongPtr(m_hWndPaint, GWL_EXSTYLE);
        if ((exStyle & WS_EX_LAYERED) == 0)
            ::SetWindowLongPtr(m_hWndPaint, GWL_EXSTYLE, exStyle | WS_EX_LAYERED);
        ::UnionRect(&rcPaint, &rcPaint, &m_rcLayeredUpdate);
        rcPaint.right = std::min(rcPaint.right, rcClient.right);
        rcPaint.bottom = std::min(rcPaint.bottom, rcClient.bottom);
        m_rcLayeredUpdate = {};
    }
    const int width = rcClient.right - rcClient.left;
    const int height = rcClient.bottom - rcClient.top;
    // The surface is made only when missing and keeps its size until DropOffscreen. A zero-sized
    // client gets no surface, so the paint only validates.
    if (!m_hbmpOffscreen && width > 0 && height > 0) {
        m_hDcOffscreen.reset(::CreateCompatibleDC(m_hDcPaint));
        m_hbmpOffscreen.reset(CRenderEngine::CreateARGB32Bitmap(m_hDcPaint, width, height, &m_pOffscreenBits));
    }
    PAINTSTRUCT ps {};
    ::BeginPaint(m_hWndPaint, &ps);
    if (m_hDcOffscreen && m_hbmpOffscreen) {
        HDC offscreen = m_hDcOffscreen.get();
        ScopedSelect selected(offscreen, m_hbmpOffscreen.get());
        {
            ScopedDCState saved(offscreen);
            ::IntersectRect(&rcPaint, &rcPaint, &rcClient);
            if (m_bLayered && m_pOffscreenBits)
                ClearPixels(m_pOffscreenBits, width, height, rcPaint);
            // Order sets stacking: tree, then caret, then post-paint controls on top, then alpha
            // repair and child windows last.
            m_pRoot->DoPaint(offscreen, rcPaint);
            DrawCaret(offscreen, rcPaint);
            for (int i = 0; i < m_aPostPaintControls.GetSize(); ++i)
                static_cast<CControlUI*>(m_aPostPaintControls[i])->DoPostPaint(offscreen, rcPaint);
            if (m_bLayered) {
                ::GdiFlush();
                FixLayeredAlpha(rcPaint);
                PaintChildWindows(rcPaint);
            }
        }
        // A layered window presents the whole client; an ordinary one copies only rcPaint to the
        // screen.
        if (m_bLayered)
            PresentLayered(rcClient);
        else
            ::BitBlt(m_hDcPaint, rcPaint.left, rcPaint.top, rcPaint.right - rcPaint.left,
                     rcPaint.bottom - rcPaint.top, offscreen, rcPaint.left, rcPaint.top, SRCCOPY);
        if (m_bShowUpdateRect)
            CRenderEngine::DrawRect(m_hDcPaint, rcPaint, 1, 0xFFFF0000);
    }
    ::EndPaint(m_hWndPaint, &ps);
    // A layout requested during painting gets its own paint pass.
    if (m_bUpdateNeeded)
        Invalidate();
    m_bIsPainting = false;
    // "windowsize" is sent only after a full layout, once m_bIsPainting is false.
    if (bResized && m_pRoot)
        SendNotify(m_pRoot, L"windowsize", 0, 0, true);
    m_rectDump.Update(*this);
}

// GDI drawing leaves alpha at 0: any coloured pixel becomes opaque, pure black stays transparent.
void CPaintManagerUI::FixLayeredAlpha(const RECT& rcPaint)
{
    if (!m_pOffscreenBits)
        return;
    // The client size must match the off-screen bitmap's size for PixelOf to address the right
    // rows.
    const SIZE size = GetClientSize();
    for (int y = rcPaint.top; y < rcPaint.bottom; ++y) {
        BYTE* pixel = PixelOf(m_pOffscreenBits, size.cx, size.cy, rcPaint.left, y);
        for (int x = rcPaint.left; x < rcPaint.right; ++x, pixel += 4) {
            // Only pixels with alpha 0 and some colour change: blue 10, green 0, red 0, alpha 0
            // becomes alpha 255. Pixels that already carry alpha from blending keep it.
            if (pixel[3] == 0 && (pixel[0] || pixel[1] || pixel[2]))
                pixel[3] = 255;
        }
    }
}

void CPaintManagerUI::PaintChildWindows(const RECT& rcPaint)
{
    // The index advances only when no window was removed, so destroyed windows are pruned without
    // skipping the next entry.
    for (int i = 0; i < m_aChildWnds.GetSize();) {
        HWND child = static_cast<HWND>(m_aChildWnds[i]);
        if (!::IsWindow(child)) {
            m_aChildWnds.Remove(i);
            continue;
        }
        ++i;
        if (!::IsWindowVisible(child))
            continue;
        const RECT rc = ChildRectInClient(m_hWndPaint, child);
        RECT meet {};
        if (!::IntersectRect(&meet, &rc, &rcPaint))
            continue;
        // The bitmap covers the child's whole window rectangle, which WM_PRINT fills starting at
        // (0, 0).
        const int cx = rc.right - rc.left, cy = rc.bottom - rc.top;
        BYTE* bits = nullptr;
        const GdiPtr<HBITMAP> bitmap(CRenderEngine::CreateARGB32Bitmap(m_hDcPaint, cx, cy, &bits));
        if (!bitmap)
            continue;
        const MemoryDc memory(::CreateCompatibleDC(m_hDcPaint));
        HDC dc = memory.get();
        ScopedSelect selected(dc, bitmap.get());
        ::SendMessage(child, WM_PRINT, reinterpret_cast<WPARAM>(dc),
                      PRF_CHECKVISIBLE | PRF_CLIENT | PRF_CHILDREN | PRF_OWNED);
        ::GdiFlush();
        // Any non-zero byte makes the pixel opaque; only all-zero pixels stay transparent. The
        // result then replaces the surface at the child's place.
        for (size_t p = 0; p < static_cast<size_t>(cx) * static_cast<size_t>(cy); ++p) {
            BYTE* px = bits + p * 4;
            if (px[0] || px[1] || px[2] || px[3])
                px[3] = 255;
        }
        ::BitBlt(m_hDcOffscreen.get(), rc.left, rc.top, cx, cy, dc, 0, 0, SRCCOPY);
    }
}

// The window keeps its screen position; the surface's top-left (0, 0) is shown at client size,
// blended with per-pixel alpha and m_nOpacity.
void CPaintManagerUI::PresentLayered(const RECT& rcClient)
{
    RECT rcWnd {};
    ::GetWindowRect(m_hWndPaint, &rcWnd);
    POINT ptPos { rcWnd.left, rcWnd.top };
    SIZE sizeWnd { rcClient.right - rcClient.left, rcClient.bottom - rcClient.top };
    POINT ptSrc {};
    BLENDFUNCTION blend { AC_SRC_OVER, 0, m_nOpacity, AC_SRC_ALPHA };
    ::UpdateLayeredWindow(m_hWndPaint, m_hDcPaint, &ptPos, &sizeWnd, m_hDcOffscreen.get(), &ptSrc, 0, &blend, ULW_ALPHA);
}

// Paints the whole tree into the caller's DC. With PRF_CHILDREN, each child window is also
// printed, including its non-client area, offset to its place through the window origin.
void CPaintManagerUI::OnPrintClient(WPARAM wParam, LPARAM lParam)
{
    if (!m_pRoot)
        return;
    HDC hDC = reinterpret_cast<HDC>(wParam);
    RECT rcClient {};
    ::GetClientRect(m_hWndPaint, &rcClient);
    {
        ScopedDCState saved(hDC);
        m_pRoot->DoPaint(hDC, rcClient);
    }
    if ((lParam & PRF_CHILDREN) == 0)
        return;
    const LPARAM flags = lParam | PRF_NONCLIENT;
    for (HWND child = ::GetWindow(m_hWndPaint, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        const RECT rc = ChildRectInClient(m_hWndPaint, child);
        ::SetWindowOrgEx(hDC, -rc.left, -rc.top, nullptr);
        ::SendMessage(child, WM_PRINT, wParam, flags);
    }
}

// ---- Caret ----

bool CPaintManagerUI::CreateCaret(HBITMAP hBmp, int nWidth, int nHeight)
{
    ::CreateCaret(m_hWndPaint, hBmp, nWidth, nHeight);
    // The caret keeps its current top-left corner and takes the new size.
    m_rtCaret.right = m_rtCaret.left + nWidth;
    m_rtCaret.bottom = m_rtCaret.top + nHeight;
    return true;
}

bool CPaintManagerUI::ShowCaret(bool bShow)
{
    // Asking for the current state again changes nothing and still returns true.
    if (bShow == m_bCaretActive)
        return true;
    m_bCaretActive = bShow;
    if (bShow) {
        ::SetTimer(m_hWndPaint, CaretTimerId, ::GetCaretBlinkTime(), nullptr);
        if (!m_bCaretShowing) {
            Invalidate(m_rtCaret);
            m_bCaretShowing = true;
        }
        return true;
    }
    ::KillTimer(m_hWndPaint, CaretTimerId);
    if (m_bCaretShowing) {
        Invalidate(m_rtCaret);
        m_bCaretShowing = false;
    }
    return true;
}

// The caret keeps its size and moves. Both old and new rectangles are invalidated, so the old
// caret is erased and the new one drawn: a 2x16 caret at (10, 5) moved to (40, 5) invalidates
// {10,5,12,21} and {40,5,42,21}. Copies are passed because Invalidate clamps its argument.
bool CPaintManagerUI::SetCaretPos(CControlUI* obj, int x, int y)
{
    if (!::SetCaretPos(x, y))
        return false;
    m_pCurrentCaretObject = obj;
    RECT old = m_rtCaret;
    const int w = m_rtCaret.right - m_rtCaret.left, h = m_rtCaret.bottom - m_rtCaret.top;
    m_rtCaret = { x, y, x + w, y + h };
    Invalidate(old);
    RECT now = m_rtCaret;
    Invalidate(now);
    return true;
}

void CPaintManagerUI::DrawCaret(HDC hDC, const RECT& rcPaint)
{
    // When the owning control loses focus or the window is not focused, blinking stops and a shown
    // caret is erased and marked hidden.
    if (m_pCurrentCaretObject && (!m_pCurrentCaretObject->IsFocused() || ::GetFocus() != m_hWndPaint)) {
        ::KillTimer(m_hWndPaint, CaretTimerId);
        if (m_bCaretShowing)
            Invalidate(m_rtCaret);
        m_bCaretShowing = false;
        return;
    }
    if (!m_bCaretShowing || !m_bCaretActive || !m_pCurrentCaretObject)
        return;
    RECT meet {};
    if (!::IntersectRect(&meet, &m_rtCaret, &rcPaint))
        return;
    const DWORD own = m_pCurrentCaretObject->GetCaretColor();
    // A caret colour of 0 falls back to the default font colour; DrawColor draws nothing for a
    // colour with zero alpha.
    CRenderEngine::DrawColor(hDC, meet, own != 0 ? own : m_ResInfo.m_dwDefaultFontColor);
}

}  // namespace SkinUI
