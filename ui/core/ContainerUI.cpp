/*
 * Implements the base container control, which owns an ordered list of child controls and keeps
 * their paint manager, visibility and enabled state in step with its own. Children are laid out,
 * painted, given events and hit-tested through the container. Adding a child first checks how deep
 * the tree would nest. Removing a child either deletes it or queues it with the paint manager.
 * Layout starts from the item rectangle shrunk by the DPI-scaled inset. Optional vertical and
 * horizontal scroll bars narrow the inner rectangle and shift the client rectangle by their scroll
 * position, and SetScrollPos moves the non-float children by the actual change. Float children are
 * placed against the whole item rectangle instead. The sub-control helpers find controls by name
 * through the paint manager.
 */
#include "ui/core/ContainerUI.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <utility>
#include <vector>

#include "ui/core/DPI.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/RenderClip.h"
#include "ui/core/ScrollBarUI.h"
#include "ui/core/UIGeometry.h"
#include "ui/core/UIDefines.h"
#include "ui/core/UiThreadCheck.h"

namespace SkinUI {

namespace {

// Shrinks rc by each side of the inset, with no clamping: {0,0,100,50} with inset {4,2,4,2} gives
// {4,2,96,48}.
RECT Deflate(RECT rc, const RECT& inset)
{
    rc.left += inset.left;
    rc.top += inset.top;
    rc.right -= inset.right;
    rc.bottom -= inset.bottom;
    return rc;
}

// Levels from a control up to its root, the control included.
int LevelsAbove(const CControlUI* control)
{
    // The control itself counts, so a root with no parent gives 1 and its direct child gives 2.
    int levels = 0;
    for (; control != nullptr; control = control->GetParent())
        ++levels;
    return levels;
}

}  // namespace

// Measures the depth of the subtree rooted at pControl, counting pControl as level 1, and gives 0
// for null. The walk uses an explicit stack of (control, level) pairs rather than recursion. A
// container deeper than kMaxNestingDepth is recorded but not expanded, so the result is at most
// kMaxNestingDepth + 1, which is still enough for AddAt to reject the subtree.
int CContainerUI::NestingDepth(CControlUI* pControl)
{
    int deepest = 0;
    std::vector<std::pair<CControlUI*, int>> pending;
    if (pControl != nullptr)
        pending.emplace_back(pControl, 1);
    while (!pending.empty()) {
        const auto [control, level] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, level);
        // Only controls that answer "IContainer" have children to visit; every other control is a
        // leaf here.
        auto* container = static_cast<IContainerUI*>(control->GetInterface(L"IContainer"));
        if (container == nullptr || level > kMaxNestingDepth)
            continue;
        for (int i = 0; i < container->GetCount(); ++i)
            if (CControlUI* child = container->GetItemAt(i))
                pending.emplace_back(child, level + 1);
    }
    return deepest;
}

CContainerUI::CContainerUI() = default;

CContainerUI::~CContainerUI()
{
    // With delayed destroy off, RemoveAll deletes auto-destroyed children at once rather than
    // queuing them with a paint manager that would outlive this container.
    m_bDelayedDestroy = false;
    RemoveAll();
    // The scroll bars are created by EnableScrollBar and owned here, not kept in the child list.
    delete m_pVerticalScrollBar;
    delete m_pHorizontalScrollBar;
}

CControlUI* CContainerUI::CreateControl()
{
    return new CContainerUI();
}

const wchar_t* CContainerUI::GetClass() const
{
    return L"ContainerUI";
}

void* CContainerUI::GetInterface(const wchar_t* pstrName)
{
    // "IContainer" yields the interface view and "Container" the class view. Any other name, null
    // included, goes to the base control.
    if (pstrName != nullptr && NameIs(pstrName, L"IContainer"))
        return static_cast<IContainerUI*>(this);
    if (pstrName != nullptr && NameIs(pstrName, L"Container"))
        return static_cast<CContainerUI*>(this);
    return CControlUI::GetInterface(pstrName);
}

// ---- children ----

CControlUI* CContainerUI::GetItemAt(int iIndex) const
{
    // An out-of-range index yields null rather than failing, and RemoveAt relies on that.
    if (iIndex < 0 || iIndex >= m_items.GetSize())
        return nullptr;
    return static_cast<CControlUI*>(m_items[iIndex]);
}

int CContainerUI::GetItemIndex(CControlUI* pControl) const
{
    return m_items.Find(pControl);
}

bool CContainerUI::SetItemIndex(CControlUI* pControl, int iIndex)
{
    // iIndex is the final position. With 3 children, moving the child at 0 to index 2 removes it,
    // leaving 2 items, and InsertAt(2) appends it.
    const int current = m_items.Find(pControl);
    // An index outside the children (moving the first one up, the last one down) keeps the child
    // where it is: taking it out first and failing to put it back would lose it.
    if (current < 0 || iIndex < 0 || iIndex >= m_items.GetSize())
        return false;
    NeedUpdate();
    m_items.Remove(current);
    return m_items.InsertAt(iIndex, pControl);
}

int CContainerUI::GetCount() const
{
    return m_items.GetSize();
}

bool CContainerUI::Add(CControlUI* pControl)
{
    SKINUI_CHECK_THREAD(m_pManager);
    // Appending is AddAt at the current count, so both the thread check and the depth check apply.
    return AddAt(pControl, m_items.GetSize());
}

bool CContainerUI::AddAt(CControlUI* pControl, int iIndex)
{
    SKINUI_CHECK_THREAD(m_pManager);
    if (pControl == nullptr)
        return false;
    // LevelsAbove counts this container and its ancestors; NestingDepth counts the new subtree. A
    // container at level 3 taking a subtree 2 deep gives 5, which is accepted only when
    // kMaxNestingDepth is at least 5.
    if (LevelsAbove(this) + NestingDepth(pControl) > kMaxNestingDepth) {
        std::fprintf(stderr, "SkinUI container: adding \"%ls\" would nest controls more than %d levels deep; not added\n",
                     pControl->GetName().GetData(), kMaxNestingDepth);
        return false;  // the caller keeps the control
    }
    // The manager is given the new subtree, with this container as parent, before the child joins
    // the list.
    if (m_pManager != nullptr)
        m_pManager->InitControls(pControl, this);
    // Under a visible container only a relayout is requested. Under a hidden one the child's
    // inherited visibility is cleared instead.
    if (IsVisible())
        NeedUpdate();
    else
        pControl->SetInternVisible(false);
    return m_items.InsertAt(iIndex, pControl);  // the container owns it from here
}

void CContainerUI::DestroyChild(CControlUI* pControl)
{
    // Delayed destruction needs a manager to queue with. Without one, the child is deleted at once
    // even in delayed mode.
    if (m_bDelayedDestroy && m_pManager != nullptr)
        m_pManager->AddDelayedCleanup(pControl);
    else
        delete pControl;
}

// Returns false and deletes nothing for null or for a control that is not a child. Without
// auto-destroy, the removed child goes back to the caller to own.
bool CContainerUI::Remove(CControlUI* pControl)
{
    SKINUI_CHECK_THREAD(m_pManager);
    if (pControl == nullptr)
        return false;
    const int index = m_items.Find(pControl);
    if (index < 0)
        return false;
    NeedUpdate();
    m_items.Remove(index);
    if (m_bAutoDestroy)
        DestroyChild(pControl);
    return true;
}

bool CContainerUI::RemoveAt(int iIndex)
{
    SKINUI_CHECK_THREAD(m_pManager);
    // An invalid index gives null from GetItemAt, so RemoveAt returns false without touching the
    // list.
    CControlUI* control = GetItemAt(iIndex);
    return control != nullptr && Remove(control);
}

void CContainerUI::RemoveAll()
{
    SKINUI_CHECK_THREAD(m_pManager);
    // Take the children out first: a destructor may look at its former parent.
    CStdPtrArray children(m_items);
    m_items.Empty();
    if (m_bAutoDestroy) {
        for (int i = 0; i < children.GetSize(); ++i)
            DestroyChild(static_cast<CControlUI*>(children[i]));
    }
    // The relayout is requested even when auto-destroy is off and the children were only detached.
    NeedUpdate();
}

// ---- settings ----

namespace {

// One axis of a fixed extent split into near inset, inside and far inset, each scaled so that the
// three add up to the scaled whole and the inside is the scaled inside. Rounding the whole and
// each inset on its own can leave the inside a pixel short of the children that filled it
// unscaled (44 - 6 - 6 = 32 pixels for a 33-pixel field at 138 %). The near inset keeps its own
// scaled value where it can; the far one takes what rounding leaves over.
void FitInsetsToExtent(const CDPI& dpi, int extent, LONG nearInset, LONG farInset, LONG* scaledNear, LONG* scaledFar)
{
    // Example at a scale that doubles: extent 30 with insets 5 and 5 leaves an inside of 20. The
    // border is 60 - 40 = 20, the near inset stays at 10 and the far inset becomes 10. Either way,
    // near + far + scaled inside equals the scaled whole.
    const int inside = extent - nearInset - farInset;
    // A non-fixed extent (0), a negative inset, or insets that fill the whole extent leave the
    // independently scaled values as they are.
    if (extent <= 0 || inside <= 0 || nearInset < 0 || farInset < 0)
        return;
    const int border = dpi.Scale(extent) - dpi.Scale(inside);
    *scaledNear = std::min(*scaledNear, static_cast<LONG>(border));
    *scaledFar = border - *scaledNear;
}

// A float control laid up to its box's far edge stays inside the box when scaled: its offset,
// extent and the box each rounded on their own can put its end a pixel past the box's.
int FitFloatExtent(const CDPI& dpi, int offset, int extent, int box)
{
    // The extent is kept when it ends inside the box. It is also kept when the unscaled values
    // overshoot the unscaled box too, since that overshoot was there at design size. Otherwise it
    // is cut to end at the box edge, and never below 1 pixel.
    if (offset + extent <= box || dpi.ScaleBack(offset) + dpi.ScaleBack(extent) > dpi.ScaleBack(box))
        return extent;
    return std::max(1, box - offset);
}

}  // namespace

RECT CContainerUI::GetInset() const
{
    // Without a manager there is no DPI object to refit against, so the plainly scaled inset is
    // returned.
    RECT scaled = ScaleValue(m_rcInset);
    if (m_pManager == nullptr)
        return scaled;
    const CDPI& dpi = *m_pManager->GetDPIObj();
    // Only an axis with a positive fixed extent is refitted; FitInsetsToExtent returns early for
    // 0.
    FitInsetsToExtent(dpi, m_cxyFixed.cx, m_rcInset.left, m_rcInset.right, &scaled.left, &scaled.right);
    FitInsetsToExtent(dpi, m_cxyFixed.cy, m_rcInset.top, m_rcInset.bottom, &scaled.top, &scaled.bottom);
    return scaled;
}

void CContainerUI::SetInset(RECT rcInset)
{
    m_rcInset = rcInset;
    NeedUpdate();
}

int CContainerUI::GetChildPadding() const
{
    // The padding is stored unscaled and scaled on every read, so a DPI change needs no new value.
    return ScaleValue(m_iChildPadding);
}

void CContainerUI::SetChildPadding(int iPadding)
{
    m_iChildPadding = iPadding;
    NeedUpdate();
}

UINT CContainerUI::GetChildAlign() const
{
    return m_iChildAlign;
}

void CContainerUI::SetChildAlign(UINT iAlign)
{
    m_iChildAlign = iAlign;
    NeedUpdate();
}

UINT CContainerUI::GetChildVAlign() const
{
    return m_iChildVAlign;
}

void CContainerUI::SetChildVAlign(UINT iVAlign)
{
    m_iChildVAlign = iVAlign;
    NeedUpdate();
}

bool CContainerUI::IsAutoDestroy() const
{
    return m_bAutoDestroy;
}

void CContainerUI::SetAutoDestroy(bool bAuto)
{
    // No relayout is needed here: the flag only decides what later removals do with a child.
    m_bAutoDestroy = bAuto;
}

bool CContainerUI::IsDelayedDestroy() const
{
    return m_bDelayedDestroy;
}

void CContainerUI::SetDelayedDestroy(bool bDelayed)
{
    m_bDelayedDestroy = bDelayed;
}

bool CContainerUI::IsMouseChildEnabled() const
{
    return m_bMouseChildEnabled;
}

void CContainerUI::SetMouseChildEnabled(bool bEnable)
{
    m_bMouseChildEnabled = bEnable;
}

void CContainerUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit)
{
    // Children and scroll bars get the manager with this container as parent before the
    // container's own base state is updated.
    for (int i = 0; i < m_items.GetSize(); ++i)
        OwnItemAt(i)->SetManager(pManager, this, bInit);
    if (m_pVerticalScrollBar != nullptr)
        m_pVerticalScrollBar->SetManager(pManager, this, bInit);
    if (m_pHorizontalScrollBar != nullptr)
        m_pHorizontalScrollBar->SetManager(pManager, this, bInit);
    CControlUI::SetManager(pManager, pParent, bInit);
}

void CContainerUI::SetVisible(bool bVisible)
{
    // Returns early when the flag does not change. Otherwise each child gets this container's
    // resulting IsVisible() as its inherited visibility.
    if (m_bVisible == bVisible)
        return;
    CControlUI::SetVisible(bVisible);
    for (int i = 0; i < m_items.GetSize(); ++i)
        OwnItemAt(i)->SetInternVisible(IsVisible());
}

void CContainerUI::SetInternVisible(bool bVisible)
{
    // Unlike SetVisible there is no early return, so every call passes the resulting visibility on
    // to all children.
    CControlUI::SetInternVisible(bVisible);
    for (int i = 0; i < m_items.GetSize(); ++i)
        OwnItemAt(i)->SetInternVisible(IsVisible());
}

void CContainerUI::SetEnabled(bool bEnabled)
{
    if (m_bEnabled == bEnabled)
        return;
    m_bEnabled = bEnabled;
    // Each child's own enabled flag is set to the same value, so enabling the container also
    // enables children that were disabled on their own.
    for (int i = 0; i < m_items.GetSize(); ++i)
        OwnItemAt(i)->SetEnabled(bEnabled);
    Invalidate();
}

void CContainerUI::SetMouseEnabled(bool bEnabled)
{
    // The scroll bars follow the container's mouse setting; children keep their own.
    if (m_pVerticalScrollBar != nullptr)
        m_pVerticalScrollBar->SetMouseEnabled(bEnabled);
    if (m_pHorizontalScrollBar != nullptr)
        m_pHorizontalScrollBar->SetMouseEnabled(bEnabled);
    CControlUI::SetMouseEnabled(bEnabled);
}

void CContainerUI::Move(SIZE szOffset, bool bNeedInvalidate)
{
    CControlUI::Move(szOffset, bNeedInvalidate);
    if (IsBarVisible(m_pVerticalScrollBar))
        m_pVerticalScrollBar->Move(szOffset, false);
    if (IsBarVisible(m_pHorizontalScrollBar))
        m_pHorizontalScrollBar->Move(szOffset, false);
    // Hidden children are not moved. They get a fresh position at the next SetPos.
    for (int i = 0; i < m_items.GetSize(); ++i) {
        CControlUI* child = OwnItemAt(i);
        if (child->IsVisible())
            child->Move(szOffset, false);
    }
}

// ---- geometry ----

bool CContainerUI::IsBarVisible(const CScrollBarUI* pBar) const
{
    return pBar != nullptr && pBar->IsVisible();
}

RECT CContainerUI::GetInnerRect() const
{
    // This is the viewport: the item rectangle minus the inset, then minus the thickness of each
    // visible bar. Painting clips non-float children to it, and hit tests check against it.
    RECT rc = Deflate(m_rcItem, GetInset());
    if (IsBarVisible(m_pVerticalScrollBar))
        rc.right -= m_pVerticalScrollBar->GetFixedWidth();
    if (IsBarVisible(m_pHorizontalScrollBar))
        rc.bottom -= m_pHorizontalScrollBar->GetFixedHeight();
    return rc;
}

// Gives the content rectangle in view coordinates. Example: item top 0, height 100, no inset,
// vertical position 30 and range 200 give top -30 and bottom 100 - 30 + 200 = 270. The content is
// 300 tall, and rows 30 to 130 of it are shown.
RECT CContainerUI::GetClientPos() const
{
    RECT rc = Deflate(m_rcItem, GetInset());
    if (IsBarVisible(m_pVerticalScrollBar)) {
        rc.top -= m_pVerticalScrollBar->GetScrollPos();
        rc.bottom -= m_pVerticalScrollBar->GetScrollPos();
        rc.bottom += m_pVerticalScrollBar->GetScrollRange();
        rc.right -= m_pVerticalScrollBar->GetFixedWidth();
    }
    if (IsBarVisible(m_pHorizontalScrollBar)) {
        rc.left -= m_pHorizontalScrollBar->GetScrollPos();
        rc.right -= m_pHorizontalScrollBar->GetScrollPos();
        rc.right += m_pHorizontalScrollBar->GetScrollRange();
        rc.bottom -= m_pHorizontalScrollBar->GetFixedHeight();
    }
    return rc;
}

void CContainerUI::SetPos(RECT rc, bool bNeedInvalidate)
{
    CControlUI::SetPos(rc, bNeedInvalidate);
    if (m_items.IsEmpty())
        return;
    // The base container stacks nothing: every visible non-float child starts at the client's
    // top-left and fills the client, clamped to its own limits.
    const RECT client = GetClientPos();
    for (int i = 0; i < m_items.GetSize(); ++i) {
        CControlUI* child = OwnItemAt(i);
        if (!child->IsVisible())
            continue;
        if (child->IsFloat()) {
            SetFloatPos(i);
            continue;
        }
        // A client 200 wide with a child whose maximum is 150 gives 150. A minimum larger than the
        // client makes the child overflow it.
        int width = std::max(static_cast<int>(client.right - client.left), child->GetMinWidth());
        width = std::min(width, child->GetMaxWidth());
        int height = std::max(static_cast<int>(client.bottom - client.top), child->GetMinHeight());
        height = std::min(height, child->GetMaxHeight());
        child->SetPos(RECT { client.left, client.top, client.left + width, client.top + height }, false);
    }
}

void CContainerUI::SetFloatPos(int iIndex)
{
    CControlUI* child = OwnItemAt(iIndex);
    // Hidden and non-float children are left where they are.
    if (child == nullptr || !child->IsVisible() || !child->IsFloat())
        return;
    child->SetPos(FloatPos(iIndex), false);
}

RECT CContainerUI::FloatPos(int iIndex) const
{
    const CControlUI* child = OwnItemAt(iIndex);
    const SIZE xy = child->GetFixedXY();
    const int boxWidth = m_rcItem.right - m_rcItem.left, boxHeight = m_rcItem.bottom - m_rcItem.top;
    int width = child->GetFixedWidth(), height = child->GetFixedHeight();
    // A zero or negative fixed width or height means the child spans the whole box on that axis.
    if (width <= 0)
        width = boxWidth;
    if (height <= 0)
        height = boxHeight;
    const UINT align = child->GetFloatAlign();
    RECT rc;
    // With float-align bits set, 0x1 centres horizontally and 0x2 right-aligns, while 0x4 centres
    // vertically and 0x8 bottom-aligns. An axis with neither bit keeps its fixed offset. A 50-wide
    // child centred in a 200-wide box gets dx = 75.
    if (align != 0) {
        int dx = xy.cx, dy = xy.cy;
        if ((align & 0x1) != 0)
            dx = (boxWidth - width) / 2;
        else if ((align & 0x2) != 0)
            dx = boxWidth - width;
        if ((align & 0x4) != 0)
            dy = (boxHeight - height) / 2;
        else if ((align & 0x8) != 0)
            dy = boxHeight - height;
        rc = RECT { m_rcItem.left + dx, m_rcItem.top + dy, m_rcItem.left + dx + width, m_rcItem.top + dy + height };
    } else {
        const TPercentInfo pct = child->GetFloatPercent();
        // The DPI fit runs only when no edge follows a fraction of the box, since fractional edges
        // move with the box anyway.
        const bool fixedPlace = pct.left == 0 && pct.top == 0 && pct.right == 0 && pct.bottom == 0;
        if (fixedPlace && m_pManager != nullptr) {
            width = FitFloatExtent(*m_pManager->GetDPIObj(), xy.cx, width, boxWidth);
            height = FitFloatExtent(*m_pManager->GetDPIObj(), xy.cy, height, boxHeight);
        }
        const double w = boxWidth, h = boxHeight;
        // Each edge moves by its own fraction of the box plus the fixed offset. Box 200, left
        // fraction 0.5, right fraction 0.5, offset 10 and width 40 give left +110 and right +150.
        rc.left = m_rcItem.left + static_cast<int>(w * pct.left) + xy.cx;
        rc.top = m_rcItem.top + static_cast<int>(h * pct.top) + xy.cy;
        rc.right = m_rcItem.left + static_cast<int>(w * pct.right) + xy.cx + width;
        rc.bottom = m_rcItem.top + static_cast<int>(h * pct.bottom) + xy.cy + height;
    }
    return rc;
}

// ---- painting ----

void CContainerUI::DoPaint(HDC hDC, const RECT& rcPaint)
{
    RECT outer;
    // Nothing is painted when the paint rectangle misses the item; outer is the overlap the clip
    // is built from.
    if (!RectsMeet(rcPaint, m_rcItem, &outer))
        return;
    CRenderClip clip;
    CRenderClip::GenerateClip(hDC, outer, clip);
    CControlUI::DoPaint(hDC, rcPaint);

    if (!m_items.IsEmpty()) {
        const RECT inner = GetInnerRect();
        RECT innerPaint;
        const bool innerMet = RectsMeet(rcPaint, inner, &innerPaint);
        CRenderClip childClip;
        // childClip is built only when the paint rectangle meets the inner rectangle. Non-float
        // children are painted only then.
        if (innerMet)
            CRenderClip::GenerateClip(hDC, innerPaint, childClip);
        for (int i = 0; i < m_items.GetSize(); ++i) {
            CControlUI* child = OwnItemAt(i);
            // The next child's PrefetchPaintFields is called before the current child is tested,
            // even when the current child is skipped.
            if (i + 1 < m_items.GetSize())
                OwnItemAt(i + 1)->PrefetchPaintFields();
            if (!child->IsVisible() || !RectsMeet(rcPaint, child->GetPos()))
                continue;
            // A float child must meet the item rectangle, not the inner one, and is painted
            // between UseOldClipBegin and UseOldClipEnd around childClip.
            if (child->IsFloat()) {
                if (!RectsMeet(m_rcItem, child->GetPos()))
                    continue;
                if (innerMet)
                    CRenderClip::UseOldClipBegin(hDC, childClip);
                child->DoPaint(hDC, rcPaint);
                if (innerMet)
                    CRenderClip::UseOldClipEnd(hDC, childClip);
            } else if (innerMet && RectsMeet(inner, child->GetPos())) {
                child->DoPaint(hDC, rcPaint);
            }
        }
    }
    // The bars are painted after all children, so they cover any child that reaches under them.
    if (IsBarVisible(m_pVerticalScrollBar) && RectsMeet(rcPaint, m_pVerticalScrollBar->GetPos()))
        m_pVerticalScrollBar->DoPaint(hDC, rcPaint);
    if (IsBarVisible(m_pHorizontalScrollBar) && RectsMeet(rcPaint, m_pHorizontalScrollBar->GetPos()))
        m_pHorizontalScrollBar->DoPaint(hDC, rcPaint);
}

// ---- events and search ----

namespace {

bool IsMouseEvent(int type)
{
    // This depends on the mouse event values running contiguously from UiEventMouseMove to
    // UiEventScrollWheel.
    return type >= UiEventMouseMove && type <= UiEventScrollWheel;
}

}  // namespace

void CContainerUI::DoEvent(tagTEventUI& event)
{
    // A container that ignores the mouse passes mouse events to its parent. Only the root falls
    // back to the base handler.
    if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
        if (m_pParent != nullptr)
            m_pParent->DoEvent(event);
        else
            CControlUI::DoEvent(event);
        return;
    }
    if (event.Type == UiEventSetFocus) {
        m_bFocused = true;
        return;
    }
    if (event.Type == UiEventKillFocus) {
        m_bFocused = false;
        return;
    }
    if (IsEditRightClickOnChild(event))
        return;  // in layout-edit mode only the innermost control under the mouse toggles
    // In a wheel event, the low word of wParam gives the direction: 0 scrolls up or left and 1
    // scrolls down or right. Any other value goes to the base handler.
    const bool wheel = event.Type == UiEventScrollWheel;
    const bool key = event.Type == UiEventKeyDown;
    const int wheelDir = static_cast<int>(LOWORD(event.wParam));
    // The vertical bar takes keys and the wheel when it is visible and enabled. The horizontal bar
    // is used only when the vertical one is not, and then Up and Down scroll left and right.
    if (m_pVerticalScrollBar != nullptr && m_pVerticalScrollBar->IsVisible() && m_pVerticalScrollBar->IsEnabled()) {
        if (key) {
            switch (event.chKey) {
            case VK_PRIOR: PageUp(); return;
            case VK_NEXT: PageDown(); return;
            case VK_END: EndDown(); return;
            case VK_HOME: HomeUp(); return;
            case VK_UP: LineUp(); return;
            case VK_DOWN: LineDown(); return;
            default: break;
            }
        } else if (wheel && (wheelDir == 0 || wheelDir == 1)) {
            wheelDir == 0 ? LineUp() : LineDown();
            return;
        }
    } else if (m_pHorizontalScrollBar != nullptr && m_pHorizontalScrollBar->IsVisible()
               && m_pHorizontalScrollBar->IsEnabled()) {
        if (key) {
            switch (event.chKey) {
            case VK_PRIOR: PageLeft(); return;
            case VK_NEXT: PageRight(); return;
            case VK_END: EndRight(); return;
            case VK_HOME: HomeLeft(); return;
            case VK_UP: LineLeft(); return;
            case VK_DOWN: LineRight(); return;
            default: break;
            }
        } else if (wheel && (wheelDir == 0 || wheelDir == 1)) {
            wheelDir == 0 ? LineLeft() : LineRight();
            return;
        }
    }
    CControlUI::DoEvent(event);
}

bool CContainerUI::IsEditRightClickOnChild(const tagTEventUI& event) const
{
    // This applies only to a right-button release inside the container while the manager shows
    // layout lines.
    if (event.Type != UiEventRButtonUp || m_pManager == nullptr || !m_pManager->GetShowLine()
        || !::PtInRect(&m_rcItem, event.ptMouse))
        return false;
    for (int i = 0; i < m_items.GetSize(); ++i) {
        // Any child rectangle counts, hidden children included; a hit means the child handles the
        // click, so the container stops here.
        if (::PtInRect(&static_cast<CControlUI*>(m_items[i])->GetPos(), event.ptMouse))
            return true;
    }
    return false;
}

CControlUI* CContainerUI::FindControl(FINDCONTROLPROC Proc, void* pData, UINT uFlags)
{
    // The flags are checked cheapest first; a hit test reads pData as the POINT being tested.
    if ((uFlags & FindVisible) != 0 && !IsVisible())
        return nullptr;
    if ((uFlags & FindEnabled) != 0 && !IsEnabled())
        return nullptr;
    const bool hitTest = (uFlags & FindHitTest) != 0;
    if (hitTest && !::PtInRect(&m_rcItem, *static_cast<const POINT*>(pData)))
        return nullptr;
    // With FindUpdateTest, a non-null result from Proc for this container skips its whole subtree.
    if ((uFlags & FindUpdateTest) != 0 && Proc(this, pData) != nullptr)
        return nullptr;
    // During a hit test, a container that ignores the mouse neither returns itself nor searches
    // its bars. Its children are still searched when the mousechild setting allows it.
    const bool selfAllowed = !hitTest || IsMouseEnabled();
    if ((uFlags & FindMeFirst) != 0 && selfAllowed) {
        if (CControlUI* found = Proc(this, pData))
            return found;
    }
    if (selfAllowed) {
        for (CScrollBarUI* bar : { m_pVerticalScrollBar, m_pHorizontalScrollBar }) {
            if (bar == nullptr)
                continue;
            if (CControlUI* found = bar->FindControl(Proc, pData, uFlags))
                return found;
        }
    }
    if (!hitTest || m_bMouseChildEnabled) {
        const RECT client = GetInnerRect();
        const bool topFirst = (uFlags & FindTopFirst) != 0;
        const int count = m_items.GetSize();
        for (int n = 0; n < count; ++n) {
            // FindTopFirst walks from the last child added, which is the one painted last and so
            // on top.
            CControlUI* child = OwnItemAt(topFirst ? count - 1 - n : n);
            CControlUI* found = child->FindControl(Proc, pData, uFlags);
            if (found == nullptr)
                continue;
            // A non-float hit outside the inner rectangle, for example in the inset band, is
            // discarded and the search continues with the next child.
            if (hitTest && !found->IsFloat() && !::PtInRect(&client, *static_cast<const POINT*>(pData)))
                continue;
            return found;
        }
    }
    // Without FindMeFirst, the container itself is offered last, after every child has had the
    // chance to match.
    if ((uFlags & FindMeFirst) == 0 && selfAllowed)
        return Proc(this, pData);
    return nullptr;
}

int CContainerUI::FindSelectable(int iIndex, bool bForward) const
{
    const int count = m_items.GetSize();
    if (count == 0)
        return -1;
    // An out-of-range start is clamped: -3 becomes 0, and 99 with 5 children becomes 4.
    iIndex = std::clamp(iIndex, 0, count - 1);
    const auto selectable = [this](int i) {
        CControlUI* child = OwnItemAt(i);
        // A child is selectable when it answers "ListItem" and is both visible and enabled.
        return child->GetInterface(L"ListItem") != nullptr && child->IsVisible() && child->IsEnabled();
    };
    if (bForward) {
        for (int i = iIndex; i < count; ++i) {
            if (selectable(i))
                return i;
        }
        return -1;
    }
    for (int i = iIndex; i >= 0; --i) {
        if (selectable(i))
            return i;
    }
    // If nothing is found going backward, a forward scan runs from 0. With 5 children, a backward
    // search from 2 where only child 4 qualifies returns 4.
    return FindSelectable(0, true);
}

// ---- scrolling ----

SIZE CContainerUI::GetScrollPos() const
{
    SIZE sz {};
    // A hidden or absent bar counts as position 0.
    if (IsBarVisible(m_pVerticalScrollBar))
        sz.cy = m_pVerticalScrollBar->GetScrollPos();
    if (IsBarVisible(m_pHorizontalScrollBar))
        sz.cx = m_pHorizontalScrollBar->GetScrollPos();
    return sz;
}

SIZE CContainerUI::GetScrollRange() const
{
    SIZE sz {};
    if (IsBarVisible(m_pVerticalScrollBar))
        sz.cy = m_pVerticalScrollBar->GetScrollRange();
    if (IsBarVisible(m_pHorizontalScrollBar))
        sz.cx = m_pHorizontalScrollBar->GetScrollRange();
    return sz;
}

void CContainerUI::SetScrollPos(SIZE szPos, bool bMsg)
{
    int dx = 0, dy = 0;
    if (IsBarVisible(m_pVerticalScrollBar)) {
        const int before = m_pVerticalScrollBar->GetScrollPos();
        m_pVerticalScrollBar->SetScrollPos(szPos.cy);
        // The change is measured after the bar has taken the new position, so if the bar adjusts
        // the value, children move only by the change that actually happened.
        dy = m_pVerticalScrollBar->GetScrollPos() - before;
    }
    if (IsBarVisible(m_pHorizontalScrollBar)) {
        const int before = m_pHorizontalScrollBar->GetScrollPos();
        m_pHorizontalScrollBar->SetScrollPos(szPos.cx);
        dx = m_pHorizontalScrollBar->GetScrollPos() - before;
    }
    if (dx == 0 && dy == 0)
        return;
    for (int i = 0; i < m_items.GetSize(); ++i) {
        CControlUI* child = OwnItemAt(i);
        // Float children are placed against the item rectangle, so scrolling leaves them where
        // they are.
        if (!child->IsVisible() || child->IsFloat())
            continue;
        RECT rc = child->GetPos();
        ::OffsetRect(&rc, -dx, -dy);
        child->SetPos(rc, true);
    }
    Invalidate();
    if (m_pVerticalScrollBar == nullptr || m_pManager == nullptr || !bMsg)
        return;
    // A line size of 0 or less would divide by zero; count in single pixels then.
    const int line = m_pVerticalScrollBar->GetLineSize() > 0 ? m_pVerticalScrollBar->GetLineSize() : 1;
    // The notification carries a 1-based line number. With a line size of 20, position 0 gives 1
    // and position 45 gives (45 + 20) / 20 = 3. Only the vertical bar is reported.
    m_pManager->SendNotify(this, L"scroll", static_cast<WPARAM>((m_pVerticalScrollBar->GetScrollPos() + line) / line), 0);
}

void CContainerUI::SetScrollStepSize(int nSize)
{
    // A zero or negative size is ignored and the previous step is kept.
    if (nSize > 0)
        m_nScrollStepSize = nSize;
}

int CContainerUI::GetScrollStepSize() const
{
    return ScaleValue(m_nScrollStepSize);
}

int CContainerUI::LineStep(bool vertical) const
{
    int step = GetScrollStepSize();
    if (step != 0)
        return step;
    // A step of 0 falls back to 8 pixels, plus the default font height when scrolling vertically;
    // a 16-pixel font gives a step of 24.
    step = 8;
    if (vertical && m_pManager != nullptr)
        step += m_pManager->GetDefaultFontInfo()->tm.tmHeight;
    return step;
}

int CContainerUI::PageHeight() const
{
    const RECT inset = GetInset();
    // A page is the viewport height inside the inset, less a visible horizontal bar.
    int page = m_rcItem.bottom - m_rcItem.top - inset.top - inset.bottom;
    if (IsBarVisible(m_pHorizontalScrollBar))
        page -= m_pHorizontalScrollBar->GetFixedHeight();
    return page;
}

int CContainerUI::PageWidth() const
{
    const RECT inset = GetInset();
    int page = m_rcItem.right - m_rcItem.left - inset.left - inset.right;
    if (IsBarVisible(m_pVerticalScrollBar))
        page -= m_pVerticalScrollBar->GetFixedWidth();
    return page;
}

void CContainerUI::ScrollBy(int dx, int dy)
{
    // The step is relative to the current positions, and the result goes through SetScrollPos with
    // notification on.
    SIZE pos = GetScrollPos();
    pos.cx += dx;
    pos.cy += dy;
    SetScrollPos(pos, true);
}

void CContainerUI::LineUp()
{
    ScrollBy(0, -LineStep(true));
}

void CContainerUI::LineDown()
{
    ScrollBy(0, LineStep(true));
}

void CContainerUI::LineLeft()
{
    ScrollBy(-LineStep(false), 0);
}

void CContainerUI::LineRight()
{
    ScrollBy(LineStep(false), 0);
}

void CContainerUI::PageUp()
{
    ScrollBy(0, -PageHeight());
}

void CContainerUI::PageDown()
{
    ScrollBy(0, PageHeight());
}

void CContainerUI::PageLeft()
{
    ScrollBy(-PageWidth(), 0);
}

void CContainerUI::PageRight()
{
    ScrollBy(PageWidth(), 0);
}

void CContainerUI::HomeUp()
{
    SIZE pos = GetScrollPos();
    pos.cy = 0;
    SetScrollPos(pos, true);
}

void CContainerUI::EndDown()
{
    SIZE pos = GetScrollPos();
    // Only the vertical position moves; the horizontal one is kept.
    pos.cy = GetScrollRange().cy;
    SetScrollPos(pos, true);
}

void CContainerUI::HomeLeft()
{
    SIZE pos = GetScrollPos();
    pos.cx = 0;
    SetScrollPos(pos, true);
}

void CContainerUI::EndRight()
{
    SIZE pos = GetScrollPos();
    pos.cx = GetScrollRange().cx;
    SetScrollPos(pos, true);
}

void CContainerUI::EnableScrollBar(bool bEnableVertical, bool bEnableHorizontal)
{
    // Disabling deletes the bar along with its position and range. Enabling creates a bar only
    // when there is none, so an existing bar keeps its state.
    if (!bEnableVertical) {
        delete m_pVerticalScrollBar;
        m_pVerticalScrollBar = nullptr;
    } else if (m_pVerticalScrollBar == nullptr) {
        m_pVerticalScrollBar = new CScrollBarUI();
        m_pVerticalScrollBar->SetOwner(this);
        // The new bar gets the manager without a parent and has the container as its owner. The
        // manager's default "VScrollBar" attribute list is then applied, if there is one.
        m_pVerticalScrollBar->SetManager(m_pManager, nullptr, false);
        if (m_pManager != nullptr) {
            if (const wchar_t* list = m_pManager->GetDefaultAttributeList(L"VScrollBar"))
                m_pVerticalScrollBar->ApplyAttributeList(list);
        }
    }
    if (!bEnableHorizontal) {
        delete m_pHorizontalScrollBar;
        m_pHorizontalScrollBar = nullptr;
    } else if (m_pHorizontalScrollBar == nullptr) {
        m_pHorizontalScrollBar = new CScrollBarUI();
        // The horizontal bar is marked horizontal before its default "HScrollBar" attribute list
        // is applied.
        m_pHorizontalScrollBar->SetHorizontal(true);
        m_pHorizontalScrollBar->SetOwner(this);
        m_pHorizontalScrollBar->SetManager(m_pManager, nullptr, false);
        if (m_pManager != nullptr) {
            if (const wchar_t* list = m_pManager->GetDefaultAttributeList(L"HScrollBar"))
                m_pHorizontalScrollBar->ApplyAttributeList(list);
        }
    }
    NeedUpdate();
}

CScrollBarUI* CContainerUI::GetVerticalScrollBar() const
{
    return m_pVerticalScrollBar;
}

CScrollBarUI* CContainerUI::GetHorizontalScrollBar() const
{
    return m_pHorizontalScrollBar;
}

bool CContainerUI::FitScrollBars(RECT rc, int cxRequired, int cyRequired)
{
    // Content that fits the whole view needs no bar. Asked one bar at a time, two shown bars would
    // keep each other: each takes the room that makes the other seem needed.
    const bool vShown = m_pVerticalScrollBar != nullptr && m_pVerticalScrollBar->IsVisible();
    const bool hShown = m_pHorizontalScrollBar != nullptr && m_pHorizontalScrollBar->IsVisible();
    // rc excludes the shown bars, so each bar's thickness is added back. Example: rc is 290 wide
    // beside a shown 10-wide vertical bar, so fullWidth is 300; content 295 × 180 in a 200-tall
    // view fits, and both bars are hidden.
    const int fullWidth = rc.right - rc.left + (vShown ? m_pVerticalScrollBar->GetFixedWidth() : 0);
    const int fullHeight = rc.bottom - rc.top + (hShown ? m_pHorizontalScrollBar->GetFixedHeight() : 0);
    if ((vShown || hShown) && cxRequired <= fullWidth && cyRequired <= fullHeight) {
        for (CScrollBarUI* bar : { m_pVerticalScrollBar, m_pHorizontalScrollBar }) {
            if (bar == nullptr || !bar->IsVisible())
                continue;
            bar->SetVisible(false);
            bar->SetScrollPos(0);
            bar->SetScrollRange(0);
        }
        return true;
    }
    // Once one bar has changed, the other is fitted on the next measure, against the new inner
    // rectangle; fitting it now would place it with this measure's stale one.
    if (m_pHorizontalScrollBar != nullptr
        && FitScrollBar(m_pHorizontalScrollBar, rc.right - rc.left, cxRequired,
                        RECT { rc.left, rc.bottom, rc.right, rc.bottom + m_pHorizontalScrollBar->GetFixedHeight() }))
        return true;
    return m_pVerticalScrollBar != nullptr
           && FitScrollBar(m_pVerticalScrollBar, rc.bottom - rc.top, cyRequired,
                           RECT { rc.right, rc.top, rc.right + m_pVerticalScrollBar->GetFixedWidth(), rc.bottom });
}

// Shows, hides or re-ranges one bar for a view of the given extent; true when that moves the
// content, so the children must be measured again.
bool CContainerUI::FitScrollBar(CScrollBarUI* bar, int view, int required, const RECT& barPos)
{
    // Example: view 200 and required 350 give a range of 150. A hidden bar is shown at position 0
    // and true is returned.
    const int range = required - view;
    if (required > view && !bar->IsVisible()) {
        bar->SetVisible(true);
        bar->SetScrollRange(range);
        bar->SetScrollPos(0);
        return true;
    }
    if (!bar->IsVisible())
        return false;
    if (range <= 0) {
        bar->SetVisible(false);
        bar->SetScrollPos(0);
        bar->SetScrollRange(0);
        return true;
    }
    // A bar that stays visible is placed along the view edge; a bar just shown gets its place on
    // the next measure.
    bar->SetPos(barPos, true);
    if (bar->GetScrollRange() == range)
        return false;
    const int before = bar->GetScrollPos();
    bar->SetScrollRange(range);
    // Only a position pulled back by the new range moves the content. A bar at 40 whose range goes
    // from 150 to 100 keeps its place and returns false.
    return bar->GetScrollPos() < before;
}

// ---- attributes ----

void CContainerUI::ApplyBarStyle(CScrollBarUI* pBar, const wchar_t* pstrStyle)
{
    // The value is looked up as a named style first. When no style has that name, the value is
    // used as an attribute list itself.
    const wchar_t* style = m_pManager != nullptr ? m_pManager->GetStyle(pstrStyle) : nullptr;
    pBar->ApplyAttributeList(style != nullptr ? style : pstrStyle);
}

void CContainerUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue)
{
    // A null name or value is ignored.
    if (pstrName == nullptr || pstrValue == nullptr)
        return;
    if (NameIs(pstrName, L"inset")) {
        SetInset(ReadNumberList(pstrValue));
    } else if (NameIs(pstrName, L"mousechild")) {
        SetMouseChildEnabled(ReadBool(pstrValue));
    } else if (NameIs(pstrName, L"vscrollbar")) {
        // Switching one bar on or off keeps the other bar as it is.
        EnableScrollBar(ReadBool(pstrValue), m_pHorizontalScrollBar != nullptr);
    } else if (NameIs(pstrName, L"vscrollbarstyle")) {
        // The style name is remembered, the bar is created if needed, and the style is applied to
        // it at once.
        m_sVerticalScrollBarStyle = pstrValue;
        EnableScrollBar(true, m_pHorizontalScrollBar != nullptr);
        ApplyBarStyle(m_pVerticalScrollBar, pstrValue);
    } else if (NameIs(pstrName, L"hscrollbar")) {
        EnableScrollBar(m_pVerticalScrollBar != nullptr, ReadBool(pstrValue));
    } else if (NameIs(pstrName, L"hscrollbarstyle")) {
        m_sHorizontalScrollBarStyle = pstrValue;
        EnableScrollBar(m_pVerticalScrollBar != nullptr, true);
        ApplyBarStyle(m_pHorizontalScrollBar, pstrValue);
    } else if (NameIs(pstrName, L"childpadding")) {
        SetChildPadding(ReadInt(pstrValue));
    } else if (std::wcscmp(pstrName, L"childalign") == 0) {
        if (std::wcscmp(pstrValue, L"left") == 0)
            m_iChildAlign = 0;
        else if (std::wcscmp(pstrValue, L"center") == 0)
            m_iChildAlign = 1;
        else if (std::wcscmp(pstrValue, L"right") == 0)
            m_iChildAlign = 2;
    } else if (std::wcscmp(pstrName, L"childvalign") == 0) {
        if (std::wcscmp(pstrValue, L"top") == 0)
            m_iChildVAlign = 0;
        else if (std::wcscmp(pstrValue, L"vcenter") == 0)
            m_iChildVAlign = 4;
        else if (std::wcscmp(pstrValue, L"bottom") == 0)
            m_iChildVAlign = 8;
    } else if (NameIs(pstrName, L"scrollstepsize")) {
        SetScrollStepSize(ReadInt(pstrValue));
    } else {
        CControlUI::SetAttribute(pstrName, pstrValue);
    }
}

// ---- sub-controls ----

CControlUI* CContainerUI::FindSubControl(const wchar_t* pstrSubControlName)
{
    // Without a manager there is nothing to search by name, so null is returned.
    if (m_pManager == nullptr)
        return nullptr;
    return m_pManager->FindSubControlByName(this, pstrSubControlName);
}

namespace {

// Applies a change to a sub-control that was found; false when there is none.
template <class Change>
bool ChangeControl(CControlUI* control, Change change)
{
    // Runs change only when the lookup found a control, so each setter returns false for a missing
    // name.
    if (control == nullptr)
        return false;
    change(*control);
    return true;
}

}  // namespace

CUIString CContainerUI::GetSubControlText(const wchar_t* pstrSubControlName)
{
    CControlUI* control = FindSubControl(pstrSubControlName);
    // A missing sub-control yields an empty string; the size getters below yield -1 instead.
    return control != nullptr ? control->GetText() : CUIString();
}

bool CContainerUI::SetSubControlText(const wchar_t* pstrSubControlName, const wchar_t* pstrText)
{
    return ChangeControl(FindSubControl(pstrSubControlName), [&](CControlUI& control) { control.SetText(pstrText); });
}

CUIString CContainerUI::GetSubControlUserData(const wchar_t* pstrSubControlName)
{
    CControlUI* control = FindSubControl(pstrSubControlName);
    return control != nullptr ? control->GetUserData() : CUIString();
}

bool CContainerUI::SetSubControlUserData(const wchar_t* pstrSubControlName, const wchar_t* pstrText)
{
    return ChangeControl(FindSubControl(pstrSubControlName), [&](CControlUI& control) { control.SetUserData(pstrText); });
}

int CContainerUI::GetSubControlFixedHeight(const wchar_t* pstrSubControlName)
{
    CControlUI* control = FindSubControl(pstrSubControlName);
    return control != nullptr ? control->GetFixedHeight() : -1;
}

bool CContainerUI::SetSubControlFixedHeight(const wchar_t* pstrSubControlName, int cy)
{
    return ChangeControl(FindSubControl(pstrSubControlName), [&](CControlUI& control) { control.SetFixedHeight(cy); });
}

int CContainerUI::GetSubControlFixedWdith(const wchar_t* pstrSubControlName)
{
    CControlUI* control = FindSubControl(pstrSubControlName);
    return control != nullptr ? control->GetFixedWidth() : -1;
}

bool CContainerUI::SetSubControlFixedWdith(const wchar_t* pstrSubControlName, int cx)
{
    return ChangeControl(FindSubControl(pstrSubControlName), [&](CControlUI& control) { control.SetFixedWidth(cx); });
}

}  // namespace SkinUI
