/*
 * Gives the timeline handles their drag behaviour. A press on an enabled handle sets the shared
 * drag bit, records the press point, copies the handle's rectangle into m_rcDrag and installs a
 * low-level mouse hook. Each later move goes through TakeStep and then the subclass's OnDragMove,
 * which clamps the rectangle or commits it with a move notification. A release stores m_rcDrag,
 * places the handle there and reports the move and "playvideo". The hook clears the drag bit on
 * any left-button release, so a drag released outside the window ends too.
 */
#include "editor/dialogs/TimelineHandleUI.h"

#include <cstdlib>
#include <cwchar>

#include "editor/mainwnd/MainWnd.h"
#include "ui/core/DPI.h"
#include "ui/core/PaintManagerUI.h"

// CMyButtonUI's constructor writes these same values again each time one is built.
RECT StartHandleRect { 197, 440, 203, 454 };
RECT EndHandleRect { 811, 440, 817, 712 };
unsigned HandleDragFlags = 0;
HHOOK DragMouseHook = nullptr;

namespace {

// The handles answer their own interface name exactly, then the button's.
bool Is(const wchar_t* asked, const wchar_t* name)
{
    // A null name never matches. Otherwise the names must match exactly.
    return asked != nullptr && ::wcscmp(asked, name) == 0;
}

// The timeline's left end and the split page's cut range, at 96 DPI.
constexpr int kTimelineLeft = 197;
constexpr int kSplitRange = 523;
constexpr int kHandleWidth = 6;
constexpr int kCutHandleWidth = 12;
// A single mouse step wider than this many pixels ends the drag in TakeStep.
constexpr int kJumpLimit = 1000;

// The main window's DPI before any handle has a manager (the constructors' initial values).
int ScaleByMainWindow(int x)
{
    return MainWindowPointer != nullptr ? MainWindowPointer->ScaleByDpi(x) : x;
}

}  // namespace

bool InstallDragMouseHook()
{
    // Removing first keeps at most one hook installed.
    RemoveDragMouseHook();
    DragMouseHook = ::SetWindowsHookEx(WH_MOUSE_LL, DragMouseHookProc, nullptr, 0);
    return DragMouseHook != nullptr;
}

bool RemoveDragMouseHook()
{
    if (DragMouseHook == nullptr)
        return false;
    ::UnhookWindowsHookEx(DragMouseHook);
    DragMouseHook = nullptr;
    return true;
}

LRESULT DragMouseHookProc(int code, WPARAM wParam, LPARAM lParam)
{
    // The handle is kept because RemoveDragMouseHook below clears DragMouseHook.
    const HHOOK self = DragMouseHook;
    // Any left-button release removes the hook, but only a release during a drag clears the bit
    // and posts to the main window.
    if (code == HC_ACTION && wParam == WM_LBUTTONUP) {
        RemoveDragMouseHook();
        if ((HandleDragFlags & HandleDragging) != 0) {
            HandleDragFlags &= ~HandleDragging;
            if (MainWindowHandle != nullptr)
                ::PostMessage(MainWindowHandle, kMsgHandleDragEnded, 0, 0);
        }
    }
    return ::CallNextHookEx(self, code, wParam, lParam);
}

int CTimelineHandleUI::S(int x) const
{
    // With no paint manager yet, the value is used unscaled.
    return m_pManager != nullptr ? m_pManager->GetDPIObj()->Scale(x) : x;
}

UINT CTimelineHandleUI::CurrentScale() const
{
    return m_pManager != nullptr ? m_pManager->GetDPIObj()->GetScale() : 100;
}

void CTimelineHandleUI::Place(SkinUI::CControlUI* handle, const RECT& rc)
{
    if (auto* timelineHandle = dynamic_cast<CTimelineHandleUI*>(handle))
        timelineHandle->PlaceAt(rc);
    else if (handle != nullptr)
        handle->SetPos(rc);
}

void CTimelineHandleUI::PlaceAt(const RECT& rc)
{
    if (m_pParent != nullptr) {
        // Kept in pixels, not in the skin's units: a round trip through those would move the
        // handle by a pixel at some scales each time the timeline is laid out.
        const RECT box = m_pParent->GetPos();
        // The offset from the parent's corner is stored together with the scale it was taken at.
        // With no parent, only the position is set.
        m_placedOffset = { rc.left - box.left, rc.top - box.top };
        m_placedScale = CurrentScale();
        m_bPlaced = true;
    }
    SetPos(rc);
}

SIZE CTimelineHandleUI::GetFixedXY() const
{
    if (!m_bPlaced)
        return CButtonUI::GetFixedXY();
    const UINT scale = CurrentScale();
    if (scale == m_placedScale)
        return m_placedOffset;
    // At a new scale the offset is rescaled: 30 pixels placed at 100 read as 45 at 150.
    return { ::MulDiv(m_placedOffset.cx, static_cast<int>(scale), static_cast<int>(m_placedScale)),
             ::MulDiv(m_placedOffset.cy, static_cast<int>(scale), static_cast<int>(m_placedScale)) };
}

void CTimelineHandleUI::SetFixedXY(SIZE szXY)
{
    m_bPlaced = false;
    CButtonUI::SetFixedXY(szXY);
}

void CTimelineHandleUI::DoEvent(SkinUI::TEventUI& event)
{
    switch (event.Type) {
    case SkinUI::UiEventButtonDown:
    case SkinUI::UiEventDblClick:  // a quick second press is a press too
        // Returning here keeps the press away from the button's own handling, so no click is
        // reported.
        if (IsEnabled() && ::PtInRect(&m_rcItem, event.ptMouse)) {
            OnPress(event.ptMouse);
            return;
        }
        break;
    case SkinUI::UiEventMouseMove:
        // A drag bit left over by another handle (or a lost hook) does not move this one.
        if ((HandleDragFlags & HandleDragging) != 0 && m_bPressed) {
            OnDragMove(event.ptMouse);
            return;
        }
        break;
    case SkinUI::UiEventButtonUp:
        if (m_bPressed) {
            OnRelease();
            return;
        }
        break;
    case SkinUI::UiEventSetCursor:
        if (IsEnabled()) {
            ::SetCursor(::LoadCursor(nullptr, IDC_SIZEWE));
            return;
        }
        break;
    default:
        break;
    }
    CButtonUI::DoEvent(event);
}

void CTimelineHandleUI::OnPress(POINT pt)
{
    HandleDragFlags |= HandleDragging;
    m_bPressed = true;
    m_ptPress = pt;
    // The drag rectangle starts from the handle's current place, and each step shifts it.
    m_rcDrag = m_rcItem;
    InstallDragMouseHook();
}

void CTimelineHandleUI::OnRelease()
{
    m_bPressed = false;
    HandleDragFlags &= ~HandleDragging;
    // The shared rectangle is written before the notifications, so the main window reads the final
    // place.
    StoredRect() = m_rcDrag;
    if (m_pManager != nullptr)
        m_pManager->Invalidate(m_rcDrag);
    PlaceAt(m_rcDrag);
    if (m_pManager == nullptr)
        return;
    m_pManager->SendNotify(this, MoveNotification());
    m_pManager->SendNotify(this, L"playvideo");
}

bool CTimelineHandleUI::TakeStep(POINT pt, int& dx)
{
    // dx is measured from the last accepted point, because each step moves m_ptPress.
    dx = pt.x - m_ptPress.x;
    // After a jump the drag bit is off, so later moves are ignored. The release still stores
    // m_rcDrag, because m_bPressed stays true.
    if (std::abs(dx) > kJumpLimit) {
        HandleDragFlags &= ~HandleDragging;
        return false;
    }
    m_ptPress = pt;
    return true;
}

void CTimelineHandleUI::Commit()
{
    // Unlike the release, a drag step sends no "playvideo".
    PlaceAt(m_rcDrag);
    StoredRect() = m_rcDrag;
    if (m_pManager != nullptr)
        m_pManager->SendNotify(this, MoveNotification());
}

CMyButtonUI::CMyButtonUI()
{
    StartHandleRect = { 197, 440, 203, 454 };
    EndHandleRect = { 811, 440, 817, 712 };
}

const wchar_t* CMyButtonUI::GetClass() const
{
    return L"MyButtonUI";
}

void* CMyButtonUI::GetInterface(const wchar_t* pstrName)
{
    return Is(pstrName, L"MyButton") ? this : CButtonUI::GetInterface(pstrName);
}

// A limited step parks the drag rectangle at the limit without moving the handle; the release
// puts the handle there.
void CMyButtonUI::OnDragMove(POINT pt)
{
    int dx = 0;
    if (!TakeStep(pt, dx))
        return;
    // At 96 DPI left is 197. On the tabFenge page right is 720, so a push past it parks m_rcDrag
    // at 708 to 720.
    RECT candidate = m_rcDrag;
    ::OffsetRect(&candidate, dx, 0);
    const int left = S(kTimelineLeft);
    if (PageKey == L"tabFenge") {
        const int right = left + S(kSplitRange);
        if (candidate.left < left) {
            // Past the left end, the tabFenge handle is parked 6 pixels in and is 12 wide: 203 to
            // 215 at 96 DPI.
            m_rcDrag.left = left + S(kHandleWidth);
            m_rcDrag.right = m_rcDrag.left + S(kCutHandleWidth);
            return;
        }
        if (candidate.right > right) {
            m_rcDrag.right = right;
            m_rcDrag.left = right - S(kCutHandleWidth);
            return;
        }
    } else {
        if (candidate.left < left) {
            m_rcDrag.left = left;
            m_rcDrag.right = left + S(kHandleWidth);
            return;
        }
        // The start handle stops at the end handle's left edge.
        if (candidate.right >= EndHandleRect.left) {
            m_rcDrag.right = EndHandleRect.left;
            m_rcDrag.left = EndHandleRect.left - S(kHandleWidth);
            return;
        }
    }
    m_rcDrag = candidate;
    Commit();
}

const wchar_t* CMyButtonEndUI::GetClass() const
{
    return L"MyButtonEndUI";
}

void* CMyButtonEndUI::GetInterface(const wchar_t* pstrName)
{
    return Is(pstrName, L"MyButtonEnd") ? this : CButtonUI::GetInterface(pstrName);
}

void CMyButtonEndUI::OnDragMove(POINT pt)
{
    int dx = 0;
    if (!TakeStep(pt, dx))
        return;
    RECT candidate = m_rcDrag;
    ::OffsetRect(&candidate, dx, 0);
    // EndHandleLimit is scaled here like the other 96 DPI limits.
    const int limit = S(EndHandleLimit);
    if (candidate.right >= limit) {
        m_rcDrag.left = limit - S(kHandleWidth);
        m_rcDrag.right = limit;
        return;
    }
    // The end handle stops at the start handle's right edge.
    if (candidate.left <= StartHandleRect.right) {
        m_rcDrag.left = StartHandleRect.right;
        m_rcDrag.right = StartHandleRect.right + S(kHandleWidth);
        return;
    }
    m_rcDrag = candidate;
    Commit();
}

CMoveButtonUI::CMoveButtonUI()
{
    // Only the x values are scaled; the top and bottom stay 440 and 453.
    StartHandleRect = { ScaleByMainWindow(38), 440, ScaleByMainWindow(46), 453 };
}

const wchar_t* CMoveButtonUI::GetClass() const
{
    return L"MoveButtonUI";
}

void* CMoveButtonUI::GetInterface(const wchar_t* pstrName)
{
    return Is(pstrName, L"MoveButton") ? this : CButtonUI::GetInterface(pstrName);
}
