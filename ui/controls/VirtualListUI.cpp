/*
 * Implements a virtual list: a body keeps a small set of reusable row controls and refills them
 * from a data provider as the vertical scroll position changes, and the list forwards selection,
 * removal, scrolling and keys to that body. The body asks the list for the provider on each use
 * instead of holding it. Rows are created by InitElement or RefreshElements, then placed and
 * refilled by Arrange, which both scrolling and layout reach. Selection is stored as data indices
 * in the body. While the body marks rows itself it raises an arranging flag, so the rows'
 * selection callbacks to the list return at once.
 */
#include "ui/controls/VirtualListUI.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "ui/core/ControlFactory.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/ScrollBarUI.h"

namespace SkinUI {

namespace {

// Static registration object that pairs the name CVirtualListUI with CreateControl; it is built
// during static initialisation.
const CControlRegistration kVirtualList(L"CVirtualListUI", &CVirtualListUI::CreateControl);

// A bar counts only when it exists and is visible; a hidden bar's position is ignored everywhere
// below.
bool Shown(const CScrollBarUI* bar)
{
    return bar != nullptr && bar->IsVisible();
}

}  // namespace

// ---- body ----

CVirListBodyUI::CVirListBodyUI(CVirtualListUI* pOwner) : CListBodyUI(pOwner), m_pVirtualOwner(pOwner)
{
}

// Asked from the owner on each use, so a provider that the list replaced or freed is never read
// through a kept copy here.
IVirtualDataProvider* CVirListBodyUI::Provider() const
{
    return m_pVirtualOwner->GetDataProvider();
}

// Zero when no provider is set, so every loop bounded by it does nothing.
int CVirListBodyUI::ElementCount() const
{
    return Provider() != nullptr ? Provider()->GetElementCount() : 0;
}

int CVirListBodyUI::GetTopIndex() const
{
    // A list whose element height was never set has no rows to count: everything is at the top.
    if (m_nElementHeight <= 0 || !Shown(m_pVerticalScrollBar))
        return 0;
    // Integer division rounds down: with 20-pixel rows and scroll position 55 the top row shows
    // data index 2, and the 15-pixel remainder is not shown as an offset.
    return m_pVerticalScrollBar->GetScrollPos() / m_nElementHeight;
}

// Null when there is no control at that row or it does not answer "ListItem".
IListItemUI* CVirListBodyUI::RowItem(int iRow) const
{
    CControlUI* pControl = GetItemAt(iRow);
    return pControl != nullptr ? static_cast<IListItemUI*>(pControl->GetInterface(L"ListItem")) : nullptr;
}

// Stores the row cap and creates at most that many rows, fewer when the data is shorter, filling
// them with data indices 0 upward whatever the scroll position.
void CVirListBodyUI::InitElement(int nMaxItemCount)
{
    m_nMaxItems = nMaxItemCount;
    IVirtualDataProvider* provider = Provider();
    if (provider == nullptr)
        return;
    // With a cap of 50 and 12 elements, 12 rows are made; with 1000 elements, 50.
    const int rows = std::min(nMaxItemCount, provider->GetElementCount());
    for (int i = 0; i < rows; ++i) {
        CControlUI* pControl = provider->CreateElement();
        // A null control is skipped without stopping the loop.
        if (pControl == nullptr)
            continue;
        provider->FillElement(pControl, i);
        Add(pControl);  // the body owns its rows
        if (IListItemUI* item = static_cast<IListItemUI*>(pControl->GetInterface(L"ListItem"))) {
            item->SetOwner(m_pVirtualOwner);
            item->SetIndex(i);
        }
    }
}

// Brings the row count to the smaller of the cap and the element count after the data changed,
// then refills: directly, row i with index i, when every element has a row, otherwise through
// Arrange from the current top index.
void CVirListBodyUI::RefreshElements()
{
    IVirtualDataProvider* provider = Provider();
    const int count = ElementCount();
    const int wanted = std::min(m_nMaxItems, count);
    // Rows are removed from the front; all rows are alike and are refilled below, so which ones go
    // does not matter.
    while (GetCount() > wanted)
        RemoveAt(0);
    while (provider != nullptr && GetCount() < wanted) {
        CControlUI* pControl = provider->CreateElement();
        // Adding stops when the provider makes no control, leaving fewer rows than wanted.
        if (pControl == nullptr)
            break;
        Add(pControl);
        if (IListItemUI* item = static_cast<IListItemUI*>(pControl->GetInterface(L"ListItem")))
            item->SetOwner(m_pVirtualOwner);
    }
    if (provider == nullptr || count <= 0)
        return;
    // Every data item has a row, so row i simply shows index i.
    if (GetCount() >= count) {
        for (int i = 0; i < GetCount(); ++i) {
            provider->FillElement(GetItemAt(i), i);
            if (IListItemUI* item = RowItem(i))
                item->SetIndex(i);
        }
        return;
    }
    // Fewer rows than data: the rows show a window that starts at the top index.
    Arrange();
    if (IsVisible())
        Invalidate();
}

bool CVirListBodyUI::Arrange()
{
    IVirtualDataProvider* provider = Provider();
    const int count = ElementCount();
    if (provider == nullptr || count <= 0 || m_nElementHeight <= 0)
        return false;
    // Raised so that the rows' Select calls below, which report back through the list, are
    // answered without touching the stored selection.
    m_bArranging = true;
    const int top = GetTopIndex();
    const RECT inset = GetInset();
    RECT area { m_rcItem.left + inset.left, m_rcItem.top + inset.top, m_rcItem.right - inset.right,
                m_rcItem.bottom - inset.bottom };
    // The vertical bar takes its width from the right so rows do not run under it.
    if (Shown(m_pVerticalScrollBar))
        area.right -= m_pVerticalScrollBar->GetFixedWidth();
    const int h = m_nElementHeight;
    // Row i sits in a fixed slot i*h below the inner top; scrolling never moves rows, only what
    // fills them. With h 20 and top index 7, row 0 spans 0 to 20 and shows index 7, row 3 spans 60
    // to 80 and shows index 10.
    for (int i = 0; i < GetCount(); ++i) {
        CControlUI* pControl = GetItemAt(i);
        pControl->SetPos({ area.left, area.top + i * h, area.right, area.top + (i + 1) * h }, false);
        if (top + i >= count)
            continue;  // rows past the data keep what they showed
        provider->FillElement(pControl, top + i);
        if (IListItemUI* item = RowItem(i)) {
            item->SetIndex(top + i);
            // Cleared first so a reused row does not keep the selected look of the item it showed
            // before.
            item->Select(false);
        }
    }
    // Stored data indices inside the window mark their rows again: index 12 with top 7 marks row
    // 5.
    for (int selected : m_aSelected) {
        if (IListItemUI* item = RowItem(selected - top); item != nullptr && selected >= top)
            item->SelectMulti(true);
    }
    m_bArranging = false;
    Invalidate();
    return true;
}

bool CVirListBodyUI::ArrangeRows()
{
    return Arrange();
}

// The measured size is ignored: the scroll extent comes from the element count, so a body with few
// rows still scrolls over every element; 1000 elements of 20 pixels need 20020.
int CVirListBodyUI::NeededHeight(int) const
{
    if (m_nElementHeight <= 0)
        return 0;
    // Room for one more row than the data, counted in 64 bits and kept within an int.
    const int64_t needed = (static_cast<int64_t>(ElementCount()) + 1) * m_nElementHeight;
    // Capped at half of INT_MAX; 200 million elements of 20 pixels would otherwise go past an int.
    return static_cast<int>(std::min<int64_t>(needed, INT_MAX / 2));
}

// Horizontal scrolling goes to the base with the current vertical position kept; vertical
// scrolling only moves the bar and refills the rows.
void CVirListBodyUI::SetScrollPos(SIZE szPos, bool bMsg)
{
    if (Shown(m_pHorizontalScrollBar))
        CListBodyUI::SetScrollPos({ szPos.cx, GetScrollPos().cy }, bMsg);
    if (!Shown(m_pVerticalScrollBar))
        return;
    m_nLastScrollPos = m_pVerticalScrollBar->GetScrollPos();
    // Clamped into the bar's range: a request of -5 becomes 0, one past the range becomes the
    // range.
    const int cy = std::clamp(static_cast<int>(szPos.cy), 0, m_pVerticalScrollBar->GetScrollRange());
    // An unchanged position needs no refill.
    if (cy == m_nLastScrollPos)
        return;
    // The rows stay where they are; only the data they show moves.
    m_pVerticalScrollBar->SetScrollPos(cy);
    Arrange();
}

// Used when the list is emptied, so the next data starts at the top.
void CVirListBodyUI::ResetScroll()
{
    if (m_pVerticalScrollBar != nullptr)
        m_pVerticalScrollBar->SetScrollPos(0);
    m_nLastScrollPos = 0;
}

// Sends itemselect from the list, not the body, with the data index as wParam; nothing is sent
// without a manager.
void CVirListBodyUI::Notify(int iIndex)
{
    if (m_pManager != nullptr)
        m_pManager->SendNotify(m_pVirtualOwner, L"itemselect", static_cast<WPARAM>(iIndex), 0);
}

// Single selection by data index: the stored selection is cleared first, then the row showing
// iIndex is marked. When no row answers for that index, nothing is stored and false is returned.
bool CVirListBodyUI::SelectItem(int iIndex, bool bTakeFocus)
{
    // Selecting the current index again does nothing and reports false.
    if (iIndex == m_iCurSel)
        return false;
    UnSelectAllItems();
    const int row = iIndex - GetTopIndex();
    IListItemUI* item = iIndex >= 0 ? RowItem(row) : nullptr;
    // The row's Select reports back to the list, which answers true at once while this flag is up
    // instead of calling back here.
    m_bArranging = true;
    const bool accepted = item != nullptr && item->Select(true);
    m_bArranging = false;
    if (!accepted)
        return false;
    m_aSelected.push_back(iIndex);
    m_iCurSel = iIndex;
    if (bTakeFocus)
        GetItemAt(row)->SetFocus();
    Notify(iIndex);
    return true;
}

// Records iIndex once, even when its row is off screen, and marks the row when one shows it;
// without multi-select it falls back to single selection.
bool CVirListBodyUI::SelectMultiItem(int iIndex, bool bTakeFocus)
{
    if (!m_pVirtualOwner->IsMultiSelect())
        return SelectItem(iIndex, bTakeFocus);
    if (iIndex < 0 || iIndex >= ElementCount())
        return false;
    if (std::find(m_aSelected.begin(), m_aSelected.end(), iIndex) == m_aSelected.end())
        m_aSelected.push_back(iIndex);
    const int row = iIndex - GetTopIndex();
    if (IListItemUI* item = RowItem(row)) {
        m_bArranging = true;
        const bool accepted = item->SelectMulti(true);
        m_bArranging = false;
        if (!accepted)
            return false;
        if (bTakeFocus)
            GetItemAt(row)->SetFocus();
    }
    Notify(iIndex);
    return true;
}

// Selects the inclusive run between the current selection, or 0 when none, and iIndex, storing
// every index in the run but marking only rows in view; from current 3 to 6 it stores 3, 4, 5 and
// 6. The current selection stays as the anchor.
bool CVirListBodyUI::SelectRange(int iIndex)
{
    if (iIndex == -1)
        return false;
    if (iIndex == m_iCurSel)
        return true;
    const int anchor = m_iCurSel < 0 ? 0 : m_iCurSel;
    UnSelectAllItems();
    const int top = GetTopIndex();
    m_bArranging = true;
    for (int d = std::min(anchor, iIndex); d <= std::max(anchor, iIndex); ++d) {
        if (IListItemUI* item = RowItem(d - top); item != nullptr && d >= top)
            item->SelectMulti(true);
        m_aSelected.push_back(d);
    }
    m_bArranging = false;
    return true;
}

// Marks rows until the first missing or refusing one, then stores every data index, so rows
// scrolled into view later are marked by Arrange.
void CVirListBodyUI::SelectAllItems()
{
    m_bArranging = true;
    for (int i = 0; i < GetCount(); ++i) {
        IListItemUI* item = RowItem(i);
        if (item == nullptr || !item->SelectMulti(true))
            break;
    }
    m_bArranging = false;
    m_aSelected.clear();
    for (int d = 0; d < ElementCount(); ++d)
        m_aSelected.push_back(d);
}

// Unmarks only rows in the window, then forgets every stored index, including those off screen.
void CVirListBodyUI::UnSelectAllItems()
{
    const int top = GetTopIndex();
    m_bArranging = true;
    for (int selected : m_aSelected) {
        if (IListItemUI* item = RowItem(selected - top); item != nullptr && selected >= top)
            item->SelectMulti(false);
    }
    m_bArranging = false;
    m_aSelected.clear();
}

// ---- list ----

CVirtualListUI::CVirtualListUI()
{
    // The base list's own m_pList is hidden, and the virtual body is added as the last child so it
    // is freed with the other children.
    m_pList->SetVisible(false);
    m_pVirBody = new CVirListBodyUI(this);
    CVerticalLayoutUI::AddAt(m_pVirBody, OwnCount());  // owned like any child
}

CVirtualListUI::~CVirtualListUI()
{
    // Only the provider is freed here; the body goes with the children.
    delete m_pDataProvider;
}

CControlUI* CVirtualListUI::CreateControl()
{
    return new CVirtualListUI();
}

const wchar_t* CVirtualListUI::GetClass() const
{
    return L"VirtualList";
}

void* CVirtualListUI::GetInterface(const wchar_t* pstrName)
{
    if (pstrName != nullptr && NameIs(pstrName, L"VirtualList"))
        return static_cast<CVirtualListUI*>(this);
    return CListUI::GetInterface(pstrName);
}

// Passing the current provider again is ignored so it is not deleted while in use; any other
// pointer replaces and deletes the old one.
void CVirtualListUI::SetDataProvider(IVirtualDataProvider* pDataProvider)
{
    if (pDataProvider == m_pDataProvider)
        return;
    delete m_pDataProvider;  // the list owns the provider it was given
    m_pDataProvider = pDataProvider;
}

void CVirtualListUI::SetElementHeight(int nHeight)
{
    // Kept in both places: the list reads its copy in GetDisplayCollection, the body uses its own
    // for layout and scrolling.
    m_nElementHeight = nHeight;
    m_pVirBody->SetElementHeight(nHeight);
}

void CVirtualListUI::InitElement(int nMaxItemCount)
{
    m_pVirBody->InitElement(nMaxItemCount);
}

void CVirtualListUI::GetDisplayCollection(std::vector<int>& collection) const
{
    collection.clear();
    const int count = m_pDataProvider != nullptr ? m_pDataProvider->GetElementCount() : 0;
    if (count <= 0 || m_nElementHeight <= 0 || m_pVirBody->GetCount() == 0)
        return;
    const int top = m_pVirBody->GetTopIndex();
    // Counts the whole rows that fit plus the partly shown one, capped at the last element: a
    // 110-pixel body with 20-pixel rows and top 7 gives 7 to 12.
    const int last = std::min(top + m_pVirBody->GetHeight() / m_nElementHeight, count - 1);
    for (int i = top; i <= last; ++i)
        collection.push_back(i);
}

bool CVirtualListUI::Remove(CControlUI* pControl)
{
    // Removal by control or by position acts on the body's rows, not on the data.
    return m_pVirBody->Remove(pControl);
}

bool CVirtualListUI::RemoveAt(int iIndex)
{
    return m_pVirBody->RemoveAt(iIndex);
}

void CVirtualListUI::RemoveAll()
{
    // Selection is cleared while the old rows still exist, then rows, scroll position and provider
    // go before the base list empties its own content.
    m_pVirBody->UnSelectAllItems();
    m_pVirBody->RemoveAll();
    m_pVirBody->ResetScroll();
    delete m_pDataProvider;  // freed here once; the body only ever asks the list for it
    m_pDataProvider = nullptr;
    m_bForceArrange = false;
    CListUI::RemoveAll();
}

// A row's own selection change reports here; while the body marks rows itself it is answered
// at once.
bool CVirtualListUI::SelectItem(int iIndex, bool bTakeFocus)
{
    return m_pVirBody->IsArranging() || m_pVirBody->SelectItem(iIndex, bTakeFocus);
}

bool CVirtualListUI::SelectMultiItem(int iIndex, bool bTakeFocus)
{
    return m_pVirBody->IsArranging() || m_pVirBody->SelectMultiItem(iIndex, bTakeFocus);
}

// Outside arranging a row's own unselection is refused; clearing goes through UnSelectAllItems.
bool CVirtualListUI::UnSelectItem(int, bool)
{
    return m_pVirBody->IsArranging();
}

bool CVirtualListUI::SelectRange(int iIndex, bool)
{
    return m_pVirBody->IsArranging() || m_pVirBody->SelectRange(iIndex);
}

void CVirtualListUI::SelectAllItems()
{
    m_pVirBody->SelectAllItems();
}

void CVirtualListUI::UnSelectAllItems()
{
    if (m_pVirBody != nullptr)
        m_pVirBody->UnSelectAllItems();
}

// Mouse events go to the parent when the list ignores the mouse; keys and the wheel drive the
// body's scrolling and selection; the rest goes straight to the vertical layout's handler rather
// than the list's.
void CVirtualListUI::DoEvent(TEventUI& event)
{
    if (!IsMouseEnabled() && event.Type > UiEventMouseBegin && event.Type < UiEventMouseEnd) {
        if (m_pParent != nullptr)
            m_pParent->DoEvent(event);
        else
            CVerticalLayoutUI::DoEvent(event);
        return;
    }
    switch (event.Type) {
    case UiEventSetFocus:
        m_bFocused = true;
        return;
    case UiEventKillFocus:
        m_bFocused = false;
        return;
    case UiEventKeyDown:
        switch (event.chKey) {
        case VK_HOME: HomeUp(); return;
        case VK_END: EndDown(); return;
        case VK_PRIOR: PageUp(); return;
        case VK_NEXT: PageDown(); return;
        case VK_UP: LineUp(); return;
        case VK_DOWN: LineDown(); return;
        case VK_RETURN:
            // Return activates the row showing the current selection when one does: current 12
            // with top 7 activates row 5.
            if (CControlUI* pControl = m_pVirBody->GetItemAt(m_pVirBody->GetCurSel() - m_pVirBody->GetTopIndex()))
                pControl->Activate();
            return;
        case 'A':
            // A negative GetKeyState value, its high bit set, means Ctrl is held.
            if (IsMultiSelect() && ::GetKeyState(VK_CONTROL) < 0)
                SelectAllItems();
            return;
        default:
            break;
        }
        break;
    case UiEventScrollWheel:
        // Only line steps of the wheel are acted on, each moving the body by a line.
        if (LOWORD(event.wParam) == SB_LINEUP)
            LineUp();
        else if (LOWORD(event.wParam) == SB_LINEDOWN)
            LineDown();
        return;
    default:
        break;
    }
    CVerticalLayoutUI::DoEvent(event);
}

void CVirtualListUI::EnableScrollBar(bool bEnableVertical, bool bEnableHorizontal)
{
    // Scroll bars belong to the body, so every bar query and setting is passed there.
    if (m_pVirBody != nullptr)
        m_pVirBody->EnableScrollBar(bEnableVertical, bEnableHorizontal);
}

CScrollBarUI* CVirtualListUI::GetVerticalScrollBar() const
{
    return m_pVirBody != nullptr ? m_pVirBody->GetVerticalScrollBar() : nullptr;
}

CScrollBarUI* CVirtualListUI::GetHorizontalScrollBar() const
{
    return m_pVirBody != nullptr ? m_pVirBody->GetHorizontalScrollBar() : nullptr;
}

SIZE CVirtualListUI::GetScrollPos() const { return m_pVirBody->GetScrollPos(); }
SIZE CVirtualListUI::GetScrollRange() const { return m_pVirBody->GetScrollRange(); }
void CVirtualListUI::SetScrollPos(SIZE szPos, bool bMsg) { m_pVirBody->SetScrollPos(szPos, bMsg); }
void CVirtualListUI::LineUp() { m_pVirBody->LineUp(); }
void CVirtualListUI::LineDown() { m_pVirBody->LineDown(); }
void CVirtualListUI::PageUp() { m_pVirBody->PageUp(); }
void CVirtualListUI::PageDown() { m_pVirBody->PageDown(); }
void CVirtualListUI::HomeUp() { m_pVirBody->HomeUp(); }
void CVirtualListUI::EndDown() { m_pVirBody->EndDown(); }

}  // namespace SkinUI
