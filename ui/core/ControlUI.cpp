/*
 * Implements the base control's identity, texts, geometry, state, repainting and event routing on
 * top of its window's paint manager. Geometry setters store skin-unit values and call
 * NeedParentUpdate so the parent lays the control out again. The parent then passes the resulting
 * device-pixel rectangle to SetPos, which runs the size delegates and repaints the old and new
 * areas clipped by the ancestors. Getters scale through ScaleValue, so without a manager they
 * return raw values, and timers, focus and repaints are skipped. Events pass EventDelegates before
 * DoEvent, which handles a few types and sends the rest to layout-edit mode, then the parent.
 */
#include "ui/core/ControlUI.h"

#include "ui/core/DPI.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/UIDefines.h"
#include "ui/core/UiThreadCheck.h"

namespace SkinUI {

CControlUI::CControlUI() = default;

CControlUI::~CControlUI()
{
    // Destroy delegates run first, while every field is still intact; the custom attribute strings
    // are freed next, and last the manager, if any, receives this pointer through ReapObjects.
    if (DestroyDelegates)
        DestroyDelegates(this);
    RemoveAllCustomAttribute();
    if (m_pManager != nullptr)
        m_pManager->ReapObjects(this);
}

CControlUI* CControlUI::CreateControl()
{
    // Returns a new heap object; the caller, normally the container it is added to, owns it.
    return new CControlUI();
}

CUIString CControlUI::GetName() const
{
    return m_sName;
}

void CControlUI::SetName(const wchar_t* pstrName)
{
    m_sName = pstrName;
}

const wchar_t* CControlUI::GetClass() const
{
    return L"ControlUI";
}

void* CControlUI::GetInterface(const wchar_t* pstrName)
{
    // Only "Control" is answered, in any case; a null or any other name gives null.
    if (pstrName != nullptr && CUIString(pstrName).CompareNoCase(L"Control") == 0)
        return this;
    return nullptr;
}

UINT CControlUI::GetControlFlags() const
{
    return 0;
}

bool CControlUI::Activate()
{
    // A control takes activation only when both visibility flags are set and it is enabled.
    return IsVisible() && IsEnabled();
}

CPaintManagerUI* CControlUI::GetManager() const
{
    return m_pManager;
}

void CControlUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit)
{
    // A builder hands a control its manager only while applying its attributes; a tab layout
    // selecting a page then may focus the page before any tree is attached.
    if (m_pManager != nullptr && m_pManager != pManager)
        m_pManager->DropInputTargets(this);
    m_pManager = pManager;
    m_pParent = pParent;
    // Init runs only when bInit is set and a parent is given, so a control attached as the root,
    // or with bInit false, is not initialised by this call.
    if (bInit && m_pParent != nullptr)
        Init();
}

CControlUI* CControlUI::GetParent() const
{
    return m_pParent;
}

void CControlUI::Init()
{
    // The derived control's own setup finishes before any init listener sees it.
    DoInit();
    if (InitDelegates)
        InitDelegates(this);
}

void CControlUI::DoInit()
{
}

// ---- texts ----

namespace {

CUIString ResolveTokens(const CUIString& text, bool resource)
{
    // Only resource text gets its multi-language tokens processed, and on a copy, so the stored
    // text keeps its tokens and is resolved again on every read.
    if (!resource)
        return text;
    CUIString copy = text;
    CPaintManagerUI::ProcessMultiLanguageTokens(copy);
    return copy;
}

}  // namespace

CUIString CControlUI::GetText() const
{
    return ResolveTokens(m_sText, m_bResourceText);
}

void CControlUI::SetText(const wchar_t* pstrText)
{
    SKINUI_CHECK_THREAD(m_pManager);
    // Setting the same text again skips the repaint.
    if (m_sText == pstrText)
        return;
    m_sText = pstrText;
    Invalidate();
}

CUIString CControlUI::GetHotText() const
{
    // An empty hot text falls back to the normal text, and the resource flag applies to whichever
    // one was chosen.
    return ResolveTokens(m_sHotText.IsEmpty() ? m_sText : m_sHotText, m_bResourceText);
}

void CControlUI::SetHotText(const wchar_t* pstrText)
{
    if (m_sHotText == pstrText)
        return;
    m_sHotText = pstrText;
    Invalidate();
}

bool CControlUI::IsResourceText() const
{
    return m_bResourceText;
}

void CControlUI::SetResourceText(bool bResource)
{
    if (m_bResourceText == bResource)
        return;
    // Switching the flag changes what GetText returns, so the control repaints.
    m_bResourceText = bResource;
    Invalidate();
}

bool CControlUI::IsDragEnabled() const
{
    return m_bDragEnabled;
}

void CControlUI::SetDragEnable(bool bDrag)
{
    m_bDragEnabled = bDrag;
}

bool CControlUI::IsDropEnabled() const
{
    return m_bDropEnabled;
}

void CControlUI::SetDropEnable(bool bDrop)
{
    m_bDropEnabled = bDrop;
}

CUIString CControlUI::GetToolTip() const
{
    return ResolveTokens(m_sToolTip, m_bResourceText);
}

void CControlUI::SetToolTip(const wchar_t* pstrText)
{
    CUIString text = pstrText;
    // The "<n>" markers are turned into line breaks when stored, so "Save<n>Ctrl+S" is read back
    // as two lines.
    text.Replace(L"<n>", L"\r\n");
    m_sToolTip = text;
}

void CControlUI::SetToolTipWidth(int nWidth)
{
    m_nTooltipWidth = nWidth;
}

int CControlUI::GetToolTipWidth() const
{
    // The width is kept in skin units, 300 by default, and returned scaled by the manager's DPI.
    return ScaleValue(m_nTooltipWidth);
}

WORD CControlUI::GetCursor() const
{
    return m_wCursor;
}

void CControlUI::SetCursor(WORD wCursor)
{
    m_wCursor = wCursor;
    Invalidate();
}

wchar_t CControlUI::GetShortcut() const
{
    return m_chShortcut;
}

void CControlUI::SetShortcut(wchar_t ch)
{
    m_chShortcut = ch;
}

bool CControlUI::IsContextMenuUsed() const
{
    return m_bMenuUsed;
}

void CControlUI::SetContextMenuUsed(bool bMenuUsed)
{
    m_bMenuUsed = bMenuUsed;
}

const CUIString& CControlUI::GetUserData() const
{
    return m_sUserData;
}

void CControlUI::SetUserData(const wchar_t* pstrText)
{
    SKINUI_CHECK_THREAD(m_pManager);
    m_sUserData = pstrText;
}

UINT_PTR CControlUI::GetTag() const
{
    return m_pTag;
}

void CControlUI::SetTag(UINT_PTR pTag)
{
    m_pTag = pTag;
}

CUIString CControlUI::GetVirtualWnd() const
{
    // Walks up the parents until one names a virtual window; an empty string when none does.
    if (!m_sVirtualWnd.IsEmpty())
        return m_sVirtualWnd;
    if (m_pParent != nullptr)
        return m_pParent->GetVirtualWnd();
    return CUIString();
}

void CControlUI::SetVirtualWnd(const wchar_t* pstrValue)
{
    m_sVirtualWnd = pstrValue;
    // The manager is told that virtual windows are in use.
    if (m_pManager != nullptr)
        m_pManager->UsedVirtualWnd(true);
}

bool CControlUI::SetTimer(UINT nTimerID, UINT nElapse)
{
    // Without a manager no timer can be set and false is returned; a running timer comes back as
    // UiEventTimer in DoEvent.
    if (m_pManager == nullptr)
        return false;
    return m_pManager->SetTimer(this, nTimerID, nElapse);
}

void CControlUI::KillTimer(UINT nTimerID)
{
    if (m_pManager != nullptr)
        m_pManager->KillTimer(this, nTimerID);
}

// ---- geometry ----

int CControlUI::ScaleValue(int value) const
{
    // Like the two overloads below, the stored value is returned unchanged until a manager is
    // attached.
    return m_pManager != nullptr ? m_pManager->GetDPIObj()->Scale(value) : value;
}

RECT CControlUI::ScaleValue(RECT rc) const
{
    return m_pManager != nullptr ? m_pManager->GetDPIObj()->Scale(rc) : rc;
}

SIZE CControlUI::ScaleValue(SIZE sz) const
{
    return m_pManager != nullptr ? m_pManager->GetDPIObj()->Scale(sz) : sz;
}

const RECT& CControlUI::GetPos() const
{
    return m_rcItem;
}

RECT CControlUI::GetRelativePos() const
{
    // A root control gets an all-zero rectangle rather than its own position.
    if (m_pParent == nullptr)
        return RECT {};
    const RECT& parent = m_pParent->GetPos();
    RECT rc = m_rcItem;
    ::OffsetRect(&rc, -parent.left, -parent.top);
    return rc;
}

RECT CControlUI::GetClientPos() const
{
    return m_rcItem;
}

int CControlUI::GetWidth() const
{
    return m_rcItem.right - m_rcItem.left;
}

int CControlUI::GetHeight() const
{
    return m_rcItem.bottom - m_rcItem.top;
}

int CControlUI::GetX() const
{
    return m_rcItem.left;
}

int CControlUI::GetY() const
{
    return m_rcItem.top;
}

namespace {

bool IsEmptyArea(const RECT& rc)
{
    // A rectangle of zero width or height counts as empty.
    return rc.right <= rc.left || rc.bottom <= rc.top;
}

}  // namespace

void CControlUI::SetPos(RECT rc, bool bNeedInvalidate)
{
    SKINUI_CHECK_THREAD(m_pManager);
    // An inverted rectangle collapses to zero width or height at its left or top edge: left 10,
    // right 5 becomes right 10.
    if (rc.right < rc.left)
        rc.right = rc.left;
    if (rc.bottom < rc.top)
        rc.bottom = rc.top;
    // On the first placement the old rectangle is empty, so only the new one is repainted;
    // otherwise the old one is later united with the new, so both the vacated and the new area are
    // repainted.
    RECT invalidate = IsEmptyArea(m_rcItem) ? rc : m_rcItem;
    m_rcItem = rc;
    // Without a manager the position is stored, but no delegates run and nothing is repainted.
    if (m_pManager == nullptr)
        return;
    // The guard keeps a size delegate that calls SetPos on this control again from running the
    // delegates recursively.
    if (!m_bSetPos) {
        m_bSetPos = true;
        if (SizeDelegates)
            SizeDelegates(this);
        m_bSetPos = false;
    }
    // The layout this call completes clears the pending update flag.
    m_bUpdateNeeded = false;
    if (!bNeedInvalidate || !IsVisible())
        return;
    ::UnionRect(&invalidate, &invalidate, &m_rcItem);
    // The repaint area is cut to each ancestor in turn; a hidden ancestor, or one it does not
    // overlap, stops the repaint altogether.
    for (CControlUI* parent = m_pParent; parent != nullptr; parent = parent->GetParent()) {
        RECT cut;
        if (!parent->IsVisible() || !::IntersectRect(&cut, &invalidate, &parent->GetPos()))
            return;
        invalidate = cut;
    }
    m_pManager->Invalidate(invalidate);
}

void CControlUI::Move(SIZE szOffset, bool)
{
    // The offset goes into the skin-unit fixed position; the pixel rectangle changes only when the
    // parent lays the control out again.
    m_cXY.cx += szOffset.cx;
    m_cXY.cy += szOffset.cy;
    NeedParentUpdate();
}

RECT CControlUI::GetPadding() const
{
    return ScaleValue(m_rcPadding);
}

void CControlUI::SetPadding(RECT rcPadding)
{
    m_rcPadding = rcPadding;
    NeedParentUpdate();
}

SIZE CControlUI::GetFixedXY() const
{
    return ScaleValue(m_cXY);
}

void CControlUI::SetFixedXY(SIZE szXY)
{
    m_cXY = szXY;
    NeedParentUpdate();
}

SIZE CControlUI::GetFixedSize() const
{
    return ScaleValue(m_cxyFixed);
}

int CControlUI::GetFixedWidth() const
{
    return ScaleValue(static_cast<int>(m_cxyFixed.cx));
}

void CControlUI::SetFixedWidth(int cx)
{
    // A negative width is ignored, while zero is stored as a fixed width of zero.
    if (cx < 0)
        return;
    m_cxyFixed.cx = cx;
    NeedParentUpdate();
}

int CControlUI::GetFixedHeight() const
{
    return ScaleValue(static_cast<int>(m_cxyFixed.cy));
}

void CControlUI::SetFixedHeight(int cy)
{
    if (cy < 0)
        return;
    m_cxyFixed.cy = cy;
    NeedParentUpdate();
}

namespace {

// The min/max setters ignore negative and unchanged values; true when the value was stored.
bool StoreLimit(LONG& member, int value)
{
    if (value < 0 || member == value)
        return false;
    member = value;
    return true;
}

}  // namespace

int CControlUI::GetMinWidth() const
{
    // The min and max limits compare and store raw skin units; they are scaled only when read.
    return ScaleValue(static_cast<int>(m_cxyMin.cx));
}

void CControlUI::SetMinWidth(int cx)
{
    if (StoreLimit(m_cxyMin.cx, cx))
        NeedParentUpdate();
}

int CControlUI::GetMaxWidth() const
{
    return ScaleValue(static_cast<int>(m_cxyMax.cx));
}

void CControlUI::SetMaxWidth(int cx)
{
    if (StoreLimit(m_cxyMax.cx, cx))
        NeedParentUpdate();
}

int CControlUI::GetMinHeight() const
{
    return ScaleValue(static_cast<int>(m_cxyMin.cy));
}

void CControlUI::SetMinHeight(int cy)
{
    if (StoreLimit(m_cxyMin.cy, cy))
        NeedParentUpdate();
}

int CControlUI::GetMaxHeight() const
{
    return ScaleValue(static_cast<int>(m_cxyMax.cy));
}

void CControlUI::SetMaxHeight(int cy)
{
    if (StoreLimit(m_cxyMax.cy, cy))
        NeedParentUpdate();
}

TPercentInfo CControlUI::GetFloatPercent() const
{
    return m_piFloatPercent;
}

void CControlUI::SetFloatPercent(TPercentInfo piFloatPercent)
{
    m_piFloatPercent = piFloatPercent;
    NeedParentUpdate();
}

void CControlUI::SetFloatAlign(UINT uAlign)
{
    m_uFloatAlign = uAlign;
    NeedParentUpdate();
}

UINT CControlUI::GetFloatAlign() const
{
    return m_uFloatAlign;
}

SIZE CControlUI::EstimateSize(SIZE)
{
    // The available size is not consulted: the scaled fixed size is returned, so an unset
    // dimension estimates as zero.
    return GetFixedSize();
}

// ---- state ----

bool CControlUI::IsVisible() const
{
    // The container drives the intern flag, so a control shows only when both its own flag and the
    // container's flag are set.
    return m_bVisible && m_bInternVisible;
}

void CControlUI::SetVisible(bool bVisible)
{
    SKINUI_CHECK_THREAD(m_pManager);
    if (m_bVisible == bVisible)
        return;
    // The combined visibility is saved before the change so that a relayout happens only when that
    // combined value really changes.
    const bool wasVisible = IsVisible();
    m_bVisible = bVisible;
    // Any change of the own flag clears the focused mark.
    if (m_bFocused)
        m_bFocused = false;
    // Hiding the focused control leaves the window with no focused control.
    if (!bVisible && m_pManager != nullptr && m_pManager->GetFocus() == this)
        m_pManager->SetFocus(nullptr);
    // Showing a control whose intern flag is false changes nothing visible, so no relayout is
    // requested.
    if (IsVisible() != wasVisible)
        NeedParentUpdate();
}

void CControlUI::SetInternVisible(bool bVisible)
{
    // Unlike SetVisible, this neither checks for a change nor requests a relayout; it only drops
    // the focus when the control is hidden.
    m_bInternVisible = bVisible;
    if (!bVisible && m_pManager != nullptr && m_pManager->GetFocus() == this)
        m_pManager->SetFocus(nullptr);
}

bool CControlUI::IsEnabled() const
{
    return m_bEnabled;
}

void CControlUI::SetEnabled(bool bEnabled)
{
    SKINUI_CHECK_THREAD(m_pManager);
    if (m_bEnabled == bEnabled)
        return;
    m_bEnabled = bEnabled;
    Invalidate();
}

bool CControlUI::IsMouseEnabled() const
{
    return m_bMouseEnabled;
}

void CControlUI::SetMouseEnabled(bool bEnabled)
{
    m_bMouseEnabled = bEnabled;
}

bool CControlUI::IsKeyboardEnabled() const
{
    return m_bKeyboardEnabled;
}

void CControlUI::SetKeyboardEnabled(bool bEnabled)
{
    m_bKeyboardEnabled = bEnabled;
}

bool CControlUI::IsFocused() const
{
    return m_bFocused;
}

void CControlUI::SetFocus()
{
    // Focus is requested through the manager; m_bFocused is set only when the manager delivers
    // UiEventSetFocus.
    if (m_pManager != nullptr)
        m_pManager->SetFocus(this);
}

bool CControlUI::IsFloat() const
{
    return m_bFloat;
}

void CControlUI::SetFloat(bool bFloat)
{
    if (m_bFloat == bFloat)
        return;
    m_bFloat = bFloat;
    NeedParentUpdate();
}

bool CControlUI::IsWantTab() const
{
    return false;
}

DWORD CControlUI::GetCaretColor() const
{
    return 0;
}

void CControlUI::OnDPIChanged() { }

// ---- invalidation ----

void CControlUI::Invalidate()
{
    SKINUI_CHECK_THREAD(m_pManager);
    // Hidden controls are not repainted.
    if (!IsVisible())
        return;
    RECT area = m_rcItem;
    // The control's rectangle is cut to each ancestor's rectangle; once nothing is left, no
    // repaint is requested. Unlike SetPos, ancestors' visibility is not checked here.
    for (CControlUI* parent = m_pParent; parent != nullptr; parent = parent->GetParent()) {
        RECT cut;
        if (!::IntersectRect(&cut, &area, &parent->GetPos()))
            return;
        area = cut;
    }
    if (m_pManager != nullptr)
        m_pManager->Invalidate(area);
}

void CControlUI::NeedUpdate()
{
    SKINUI_CHECK_THREAD(m_pManager);
    // A hidden control is neither flagged nor repainted.
    if (!IsVisible())
        return;
    // The flag marks this control for the next layout pass, which the manager is then asked to
    // run.
    m_bUpdateNeeded = true;
    Invalidate();
    if (m_pManager != nullptr)
        m_pManager->NeedUpdate();
}

void CControlUI::NeedParentUpdate()
{
    SKINUI_CHECK_THREAD(m_pManager);
    // A geometry change alters the parent's layout, so the parent is flagged and repainted; a root
    // control flags itself.
    if (m_pParent != nullptr) {
        m_pParent->NeedUpdate();
        m_pParent->Invalidate();
    } else {
        NeedUpdate();
    }
    if (m_pManager != nullptr)
        m_pManager->NeedUpdate();
}

// ---- search and events ----

CControlUI* CControlUI::FindControl(FINDCONTROLPROC Proc, void* pData, UINT uFlags)
{
    // The filters run in order (visibility, enabled, hit test) before Proc sees the control.
    // FindHitTest requires pData to point at a POINT, and a mouse-disabled control never passes a
    // hit test.
    if ((uFlags & FindVisible) != 0 && !IsVisible())
        return nullptr;
    if ((uFlags & FindEnabled) != 0 && !IsEnabled())
        return nullptr;
    if ((uFlags & FindHitTest) != 0
        && (!m_bMouseEnabled || !::PtInRect(&m_rcItem, *static_cast<const POINT*>(pData))))
        return nullptr;
    return Proc(this, pData);
}

void CControlUI::Event(tagTEventUI& event)
{
    // A false result from the event delegates consumes the event and DoEvent is not called.
    if (EventDelegates(&event))
        DoEvent(event);
}

void CControlUI::DoEvent(tagTEventUI& event)
{
    switch (event.Type) {
    case UiEventSetCursor: {
        // A zero cursor falls back to 32512, the id the skin's cursor table names "arrow".
        const WORD cursor = m_wCursor != 0 ? m_wCursor : 32512;
        ::SetCursor(::LoadCursor(nullptr, MAKEINTRESOURCE(cursor)));
        return;
    }
    case UiEventSetFocus:
        // The focus flag changes the control's paint, so it repaints.
        m_bFocused = true;
        Invalidate();
        return;
    case UiEventKillFocus:
        m_bFocused = false;
        Invalidate();
        return;
    case UiEventTimer:
        // Timer events are handed on as a "timer" notification carrying the event's parameters,
        // and they stop here.
        if (m_pManager != nullptr)
            m_pManager->SendNotify(this, L"timer", event.wParam, event.lParam);
        return;
    case UiEventContextMenu:
        // Only controls with the menu enabled send the "menu" notification; for the others the
        // event goes on to be forwarded like any unhandled one.
        if (m_bMenuUsed) {
            if (m_pManager != nullptr)
                m_pManager->SendNotify(this, L"menu", event.wParam, event.lParam);
            return;
        }
        break;
    default:
        break;
    }
    // Layout-edit mode may consume the event before it reaches the parent.
    if (DoLayoutEditEvent(event))
        return;
    // Unhandled events bubble up through the parent's DoEvent, not its Event, so the parent's
    // event delegates are not consulted.
    if (m_pParent != nullptr)
        m_pParent->DoEvent(event);
}

}  // namespace SkinUI
