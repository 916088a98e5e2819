/*
 * Implements a list control as a vertical box with two children, a header and a scrolling body.
 * Row calls go to the body, while the header control and its items go to the header. The list
 * keeps the selection bookkeeping: m_aSelItems holds selected row indexes in the order they were
 * recorded, m_iCurSel holds the current row and m_iExpandedItem the open one, and every insert,
 * removal, move and sort adjusts them. Rows call back into the list when they are selected, so the
 * selection methods tolerate re-entry. The body measures rows in two passes, fixed heights first
 * and then shared heights, places them, and shifts the header columns with its horizontal scroll.
 */
#include "ui/controls/ListUI.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>

#include "ui/core/ControlFactory.h"
#include "ui/core/DPI.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/ScrollBarUI.h"

namespace SkinUI {

namespace {

// Registers CreateControl with the control factory under the name CListUI during static
// initialisation, so a skin can create the control by that name.
const CControlRegistration kList(L"CListUI", &CListUI::CreateControl);

bool IsMouseEvent(const TEventUI& event)
{
    // Both bounds are strict, so the two marker values themselves are not treated as mouse events.
    return event.Type > UiEventMouseBegin && event.Type < UiEventMouseEnd;
}

bool IsHeaderItem(CControlUI* pControl)
{
    // This is a substring match, so any class name containing the text counts as a header item.
    return std::wcsstr(pControl->GetClass(), L"ListHeaderItemUI") != nullptr;
}

IListItemUI* AsListItem(CControlUI* pControl)
{
    // Returns null both for a null control and for one without the "ListItem" interface. Callers
    // treat such rows as not selectable and skip them.
    return pControl != nullptr ? static_cast<IListItemUI*>(pControl->GetInterface(L"ListItem")) : nullptr;
}

bool Shown(const CScrollBarUI* bar)
{
    // A missing bar and a hidden bar are treated alike, so neither its size nor its position is
    // counted.
    return bar != nullptr && bar->IsVisible();
}

int Clamp(int value, int minimum, int maximum)
{
    // If minimum exceeds maximum, maximum wins: Clamp(5, 10, 8) gives 8.
    return std::min(std::max(value, minimum), maximum);
}

}  // namespace

// ---- construction and identity ----

CListUI::CListUI()
{
    // The body keeps this list as its owner, so it can reach the header and the shared list info
    // during layout and scrolling.
    m_pList = new CListBodyUI(this);
    m_pHeader = new CListHeaderUI();
    // The container's own insert: this list's AddAt would send both into the body.
    CVerticalLayoutUI::AddAt(m_pHeader, 0);  // the list owns both, like any child
    CVerticalLayoutUI::AddAt(m_pList, 1);
}

CControlUI* CListUI::CreateControl()
{
    return new CListUI();
}

const wchar_t* CListUI::GetClass() const
{
    return L"ListUI";
}

// A null name yields null. Unknown names fall through to the box's own interfaces.
void* CListUI::GetInterface(const wchar_t* pstrName)
{
    if (pstrName == nullptr)
        return nullptr;
    if (NameIs(pstrName, L"List"))
        return static_cast<CListUI*>(this);
    if (NameIs(pstrName, L"IList"))
        return static_cast<IListUI*>(this);
    if (NameIs(pstrName, L"IListOwner"))
        return static_cast<IListOwnerUI*>(this);
    return CVerticalLayoutUI::GetInterface(pstrName);
}

UINT CListUI::GetControlFlags() const
{
    // A tab stop, so the list can take keyboard focus and receive the key handling in DoEvent.
    return ControlFlagTabStop;
}

CContainerUI* CListUI::GetList() const
{
    return m_pList;
}

bool CListUI::OnOwnThread(const char* pstrCall) const
{
    // With no manager or no paint window yet, there is no owning thread to compare against, so the
    // call is allowed.
    HWND hWnd = m_pManager != nullptr ? m_pManager->GetPaintWindow() : nullptr;
    if (hWnd == nullptr || ::GetWindowThreadProcessId(hWnd, nullptr) == ::GetCurrentThreadId())
        return true;
    // A call from another thread is logged to stderr and refused; callers then return false or do
    // nothing.
    std::fprintf(stderr, "SkinUI list \"%ls\": %s called from a thread that does not own its window, refused\n",
                 GetName().GetData(), pstrCall);
    return false;
}

// ---- selection ----

int CListUI::GetCurSel() const
{
    // Returns the first recorded index, not m_iCurSel. The two can differ after multi-selection,
    // which moves m_iCurSel to the latest row.
    return m_aSelItems.empty() ? -1 : m_aSelItems.front();
}

bool CListUI::IsRecorded(int iIndex) const
{
    // Linear scan; the vector holds only selected rows.
    return std::find(m_aSelItems.begin(), m_aSelItems.end(), iIndex) != m_aSelItems.end();
}

// A row's own Select calls back into SelectItem/SelectMultiItem, so the same index can arrive
// twice for one selection: it is recorded once.
void CListUI::RecordSelected(int iIndex)
{
    if (!IsRecorded(iIndex))
        m_aSelItems.push_back(iIndex);
}

bool CListUI::SelectItem(int iIndex, bool bTakeFocus)
{
    // The old selection is always cleared first, so a failing call still leaves nothing selected.
    // For example, SelectItem(-1) clears the selection and returns false.
    UnSelectAllItems();
    if (iIndex < 0)
        return false;
    CControlUI* pControl = GetItemAt(iIndex);
    IListItemUI* pListItem = AsListItem(pControl);
    // The row's Select may call back into this method. RecordSelected's duplicate check keeps that
    // from recording the row twice.
    if (pListItem == nullptr || !pListItem->Select(true))
        return false;
    // UnSelectAllItems has already set m_iCurSel to -1, so iOldSel differs from iIndex unless the
    // row's callback re-entered and set it. In that case the inner call has already sent the
    // notification and this outer one stays silent.
    const int iOldSel = m_iCurSel;
    m_iCurSel = iIndex;
    RecordSelected(iIndex);
    EnsureVisible(iIndex);
    if (bTakeFocus)
        pControl->SetFocus();
    if (m_pManager != nullptr && iOldSel != m_iCurSel)
        m_pManager->SendNotify(this, L"itemselect", static_cast<WPARAM>(iIndex), 0);
    return true;
}

bool CListUI::SelectMultiItem(int iIndex, bool bTakeFocus)
{
    // In single-selection mode this falls back to replacing the selection.
    if (!m_bMultiSel)
        return SelectItem(iIndex, bTakeFocus);
    if (m_bSelectingAll)
        return true;  // SelectAllItems records every row itself
    // A row that is already selected is not toggled off here; the call returns false.
    if (iIndex < 0 || IsRecorded(iIndex))
        return false;
    CControlUI* pControl = GetItemAt(iIndex);
    IListItemUI* pListItem = AsListItem(pControl);
    // SelectMulti may re-enter this method through the row's owner callback, which is why the
    // record is checked again afterwards.
    if (pListItem == nullptr || !pListItem->SelectMulti(true))
        return false;
    if (IsRecorded(iIndex))
        return true;  // the row's call back did the work and reported it
    m_iCurSel = iIndex;
    RecordSelected(iIndex);
    EnsureVisible(iIndex);
    if (bTakeFocus)
        pControl->SetFocus();
    // Unlike SelectItem, this notifies on every successful addition, because m_iCurSel always
    // moves to the new row.
    if (m_pManager != nullptr)
        m_pManager->SendNotify(this, L"itemselect", static_cast<WPARAM>(iIndex), 0);
    return true;
}

// The second parameter is ignored. The anchor is m_iCurSel, or row 0 when nothing is current. With
// m_iCurSel 2 and iIndex 5, rows 2 through 5 become selected.
bool CListUI::SelectRange(int iIndex, bool)
{
    if (iIndex == -1)
        return false;
    if (iIndex == m_iCurSel)
        return true;
    const int iCurSel = m_iCurSel;
    const int first = std::min(iCurSel < 0 ? 0 : iCurSel, iIndex);
    const int last = std::max(iCurSel < 0 ? 0 : iCurSel, iIndex);
    UnSelectAllItems();
    // The loop stops at the row count, so a range past the end selects only the existing rows.
    // Every row is given focus in turn, so the last one keeps it.
    for (int i = first; i <= last && i < GetCount(); ++i)
        SelectMultiItem(i, true);
    // Each SelectMultiItem moves m_iCurSel to its row, so the anchor is restored; a later range
    // call then extends from the same row.
    m_iCurSel = iCurSel;
    return true;
}

bool CListUI::UnSelectItem(int iIndex, bool bOthers)
{
    // Unselecting single rows is refused outside multi-selection mode.
    if (!m_bMultiSel)
        return false;
    // A row that is unselected reports back here; the entries are taken out by value, so a
    // report that arrives in the middle finds nothing more to do.
    if (bOthers) {
        const std::vector<int> others = m_aSelItems;
        for (auto it = others.rbegin(); it != others.rend(); ++it) {
            if (*it == iIndex)
                continue;
            CControlUI* pControl = GetItemAt(*it);
            IListItemUI* pListItem = AsListItem(pControl);
            // Disabled rows, and rows that refuse to change, stay recorded as selected. The call
            // still returns true.
            if (pListItem == nullptr || !pControl->IsEnabled() || !pListItem->SelectMulti(false))
                continue;
            std::erase(m_aSelItems, *it);
        }
        return true;
    }
    // Only a row that is recorded as selected can be unselected.
    if (iIndex < 0 || !IsRecorded(iIndex))
        return false;
    CControlUI* pControl = GetItemAt(iIndex);
    IListItemUI* pListItem = AsListItem(pControl);
    if (pListItem == nullptr || !pControl->IsEnabled() || !pListItem->SelectMulti(false))
        return false;
    // m_iCurSel is cleared only when it pointed at this row; otherwise it is left as it was.
    if (m_iCurSel == iIndex)
        m_iCurSel = -1;
    std::erase(m_aSelItems, iIndex);
    return true;
}

void CListUI::SelectAllItems()
{
    // While the flag is set, re-entrant SelectMultiItem calls from the rows return at once, so
    // rows are recorded only by this loop. No itemselect notification is sent.
    m_bSelectingAll = true;
    for (int i = 0; i < GetCount(); ++i) {
        CControlUI* pControl = GetItemAt(i);
        IListItemUI* pListItem = AsListItem(pControl);
        // Hidden and disabled rows are skipped and stay unselected.
        if (pListItem == nullptr || !pControl->IsVisible() || !pControl->IsEnabled() || !pListItem->SelectMulti(true))
            continue;
        RecordSelected(i);
        // m_iCurSel ends on the last row that accepted the selection.
        m_iCurSel = i;
    }
    m_bSelectingAll = false;
}

void CListUI::UnSelectAllItems()
{
    std::vector<int> selectedRows;
    // The swap empties m_aSelItems before any row is told, so callbacks made during the loop find
    // nothing to remove.
    selectedRows.swap(m_aSelItems);
    for (int selected : selectedRows) {
        CControlUI* pControl = GetItemAt(selected);
        IListItemUI* pListItem = AsListItem(pControl);
        // Disabled rows keep their own selected state but are dropped from the record.
        if (pListItem != nullptr && pControl->IsEnabled())
            pListItem->SelectMulti(false);
    }
    m_aSelItems.clear();  // rows whose state did not change are forgotten all the same
    m_iCurSel = -1;
}

// Walks the selection in recording order, not index order. With m_aSelItems {4, 1, 7}: -1 gives 4,
// 4 gives 1, 7 gives -1, and 3, which is not selected, gives -1.
int CListUI::GetNextSelItem(int nItem) const
{
    if (m_aSelItems.empty())
        return -1;
    if (nItem < 0)
        return m_aSelItems.front();
    const auto at = std::find(m_aSelItems.begin(), m_aSelItems.end(), nItem);
    if (at == m_aSelItems.end() || at + 1 == m_aSelItems.end())
        return -1;
    return *(at + 1);
}

int CListUI::GetMinSelItemIndex() const
{
    // The smallest and largest indexes are found by scanning, because recording order is not
    // sorted.
    return m_aSelItems.empty() ? -1 : *std::min_element(m_aSelItems.begin(), m_aSelItems.end());
}

int CListUI::GetMaxSelItemIndex() const
{
    return m_aSelItems.empty() ? -1 : *std::max_element(m_aSelItems.begin(), m_aSelItems.end());
}

bool CListUI::SelectItemActivate(int iIndex)
{
    if (!SelectItem(iIndex, true))
        return false;
    // m_iCurSelActivate is updated only when the selection succeeded.
    m_iCurSelActivate = iIndex;
    return true;
}

void CListUI::SetMultiSelect(bool bMultiSel)
{
    if (m_bMultiSel == bMultiSel)
        return;
    m_bMultiSel = bMultiSel;
    // Switching to single selection drops every selected row. Switching to multi-selection keeps
    // the current one.
    if (!bMultiSel)
        UnSelectAllItems();
}

bool CListUI::ExpandItem(int iIndex, bool bExpand)
{
    // When only one row may be open, the open row is collapsed first, even when this call only
    // asks to collapse.
    if (m_iExpandedItem >= 0 && !m_ListInfo.bMultiExpandable) {
        if (IListItemUI* pExpanded = AsListItem(GetItemAt(m_iExpandedItem)))
            pExpanded->Expand(false);
        m_iExpandedItem = -1;
    }
    if (bExpand) {
        CControlUI* pControl = GetItemAt(iIndex);
        IListItemUI* pListItem = AsListItem(pControl);
        if (pListItem == nullptr || !pControl->IsVisible())
            return false;
        // The index is set before the row's Expand runs, so it is in place during that call. It is
        // rolled back if the row refuses.
        m_iExpandedItem = iIndex;
        if (!pListItem->Expand(true)) {
            m_iExpandedItem = -1;
            return false;
        }
    }
    NeedUpdate();
    return true;
}

// ---- rows ----

CControlUI* CListUI::GetItemAt(int iIndex) const
{
    return m_pList->GetItemAt(iIndex);
}

int CListUI::GetCount() const
{
    return m_pList->GetCount();
}

// Three kinds of child are resolved: the header control by its place in the box, a header item by
// its column, and anything else as a body row.
int CListUI::GetItemIndex(CControlUI* pControl) const
{
    if (pControl->GetInterface(L"ListHeader") != nullptr)
        return CVerticalLayoutUI::GetItemIndex(pControl);
    if (IsHeaderItem(pControl))
        return m_pHeader != nullptr ? m_pHeader->GetItemIndex(pControl) : -1;
    return m_pList->GetItemIndex(pControl);
}

void CListUI::RenumberRows(int from, int to)
{
    // A negative 'to' means through the last row. Both ends are clamped, so from 3 with 5 rows
    // renumbers rows 3 and 4.
    const int last = to < 0 ? GetCount() - 1 : std::min(to, GetCount() - 1);
    for (int i = std::max(from, 0); i <= last; ++i) {
        if (IListItemUI* pListItem = AsListItem(GetItemAt(i)))
            pListItem->SetIndex(i);
    }
}

// Shifts every kept index at or after an inserted row. Selected {2, 5} with an insert at 3 becomes
// {2, 6}.
void CListUI::RowInserted(int iIndex)
{
    for (int& selected : m_aSelItems) {
        if (selected >= iIndex)
            ++selected;
    }
    if (m_iCurSel >= iIndex)
        ++m_iCurSel;
    if (m_iExpandedItem >= iIndex)
        ++m_iExpandedItem;
}

void CListUI::RowRemoved(int iIndex)
{
    // The removed row leaves the selection and later entries move up by one. m_iCurSel is left to
    // RemoveAt.
    std::erase(m_aSelItems, iIndex);
    for (int& selected : m_aSelItems) {
        if (selected > iIndex)
            --selected;
    }
    if (m_iExpandedItem == iIndex)
        m_iExpandedItem = -1;
    else if (m_iExpandedItem > iIndex)
        --m_iExpandedItem;
}

bool CListUI::SetItemIndex(CControlUI* pControl, int iIndex)
{
    if (pControl->GetInterface(L"ListHeader") != nullptr)
        return CVerticalLayoutUI::SetItemIndex(pControl, iIndex);
    if (IsHeaderItem(pControl))
        return m_pHeader != nullptr && m_pHeader->SetItemIndex(pControl, iIndex);
    // Returns -1 when the control is not a row of this body; that refusal is passed on.
    const int iOrginIndex = m_pList->GetItemIndex(pControl);
    if (iOrginIndex == -1)
        return false;
    if (iOrginIndex == iIndex)
        return true;
    // The rows behind each kept index are captured before the move, so they can be looked up again
    // afterwards. The order of m_aSelItems is preserved.
    std::vector<CControlUI*> selectedRows;
    for (int selected : m_aSelItems)
        selectedRows.push_back(GetItemAt(selected));
    CControlUI* pCurRow = GetItemAt(m_iCurSel);
    CControlUI* pExpandedRow = GetItemAt(m_iExpandedItem);
    if (!m_pList->SetItemIndex(pControl, iIndex))
        return false;
    // Only rows between the old and new positions change places, so only that span is renumbered.
    RenumberRows(std::min(iOrginIndex, iIndex), std::max(iOrginIndex, iIndex));
    // Every bookkept index follows its row to where it now stands.
    for (size_t i = 0; i < selectedRows.size(); ++i)
        m_aSelItems[i] = m_pList->GetItemIndex(selectedRows[i]);
    // A null captured row leaves the index at -1.
    m_iCurSel = pCurRow != nullptr ? m_pList->GetItemIndex(pCurRow) : -1;
    m_iExpandedItem = pExpandedRow != nullptr ? m_pList->GetItemIndex(pExpandedRow) : -1;
    return true;
}

bool CListUI::Add(CControlUI* pControl)
{
    if (pControl == nullptr || !OnOwnThread("Add"))
        return false;
    if (pControl->GetInterface(L"ListHeader") != nullptr) {
        // A new header replaces the current one only when the current one has no columns. Either
        // way the new control is inserted at the top of the box.
        if (m_pHeader != pControl && (m_pHeader == nullptr || m_pHeader->GetCount() == 0)) {
            if (m_pHeader != nullptr)
                CVerticalLayoutUI::Remove(m_pHeader);
            m_pHeader = static_cast<CListHeaderUI*>(pControl);
        }
        // The column count is capped at kMaxListColumns, the size of the column array in the list
        // info.
        m_ListInfo.nColumns = std::min(m_pHeader->GetCount(), kMaxListColumns);
        return CVerticalLayoutUI::AddAt(pControl, 0);
    }
    if (IsHeaderItem(pControl)) {
        // Header items need a header. After the header has been removed they are refused.
        if (m_pHeader == nullptr)
            return false;
        const bool added = m_pHeader->Add(pControl);
        m_ListInfo.nColumns = std::min(m_pHeader->GetCount(), kMaxListColumns);
        NeedUpdate();  // a hidden header asks for nothing itself, yet the columns changed
        return added;
    }
    if (IListItemUI* pListItem = AsListItem(pControl)) {
        // The row gets its owner and its final index, the current count, before it joins the body,
        // so callbacks made during the insertion can reach the list.
        pListItem->SetOwner(this);
        pListItem->SetIndex(GetCount());
    }
    if (!m_pList->Add(pControl))  // the body owns the row
        return false;
    // A row that was already selected when added is recorded at its new position.
    AdoptSelection(GetCount() - 1);
    return true;
}

// A row that arrives selected (a skin's "selected" runs before the row has an owner) becomes
// the list's selection.
void CListUI::AdoptSelection(int iIndex)
{
    IListItemUI* pListItem = AsListItem(GetItemAt(iIndex));
    if (pListItem == nullptr || !pListItem->IsSelected() || IsRecorded(iIndex))
        return;
    // In single-selection mode, a row that arrives selected displaces the existing selection
    // without a notification.
    if (!m_bMultiSel)
        UnSelectAllItems();
    m_iCurSel = iIndex;
    RecordSelected(iIndex);
}

bool CListUI::AddAt(CControlUI* pControl, int iIndex)
{
    if (pControl == nullptr || !OnOwnThread("AddAt"))
        return false;
    if (pControl->GetInterface(L"ListHeader") != nullptr)
        return Add(pControl);
    if (IsHeaderItem(pControl)) {
        if (m_pHeader == nullptr)
            return false;
        const bool added = m_pHeader->AddAt(pControl, iIndex);
        m_ListInfo.nColumns = std::min(m_pHeader->GetCount(), kMaxListColumns);
        NeedUpdate();
        return added;
    }
    if (!m_pList->AddAt(pControl, iIndex))
        return false;
    if (IListItemUI* pListItem = AsListItem(pControl)) {
        pListItem->SetOwner(this);
        pListItem->SetIndex(iIndex);
    }
    // Rows after the insert point move down by one, so their own indexes are refreshed.
    RenumberRows(iIndex + 1);
    // The kept indexes are shifted before AdoptSelection records the new row. Done the other way
    // round, the new row's entry would be bumped to iIndex + 1.
    RowInserted(iIndex);
    AdoptSelection(iIndex);
    return true;
}

bool CListUI::Remove(CControlUI* pControl)
{
    if (pControl == nullptr || !OnOwnThread("Remove"))
        return false;
    if (pControl->GetInterface(L"ListHeader") != nullptr) {
        // Forgetting the header makes later header-item insertions fail.
        if (pControl == m_pHeader)
            m_pHeader = nullptr;
        return CVerticalLayoutUI::Remove(pControl);
    }
    if (IsHeaderItem(pControl))
        return m_pHeader != nullptr && m_pHeader->Remove(pControl);
    const int iIndex = m_pList->GetItemIndex(pControl);
    if (iIndex == -1)
        return false;
    return RemoveAt(iIndex);
}

bool CListUI::RemoveAt(int iIndex)
{
    if (!OnOwnThread("RemoveAt") || !m_pList->RemoveAt(iIndex))
        return false;
    RenumberRows(iIndex);
    // The selection record and the expanded index are fixed before m_iCurSel is handled below.
    RowRemoved(iIndex);
    if (iIndex == m_iCurSel) {
        const int iSel = m_iCurSel;
        m_iCurSel = -1;
        // The removed row was current, so a replacement is selected from what the body's
        // FindSelectable returns for the old index. A negative result leaves nothing selected,
        // because SelectItem clears the selection before refusing it.
        SelectItem(m_pList->FindSelectable(iSel, false), false);
    } else if (iIndex < m_iCurSel) {
        --m_iCurSel;
    }
    return true;
}

void CListUI::RemoveAll()
{
    if (!OnOwnThread("RemoveAll"))
        return;
    // The bookkeeping is reset directly; the rows are not asked to unselect before the body drops
    // them.
    m_iCurSel = -1;
    m_iExpandedItem = -1;
    m_aSelItems.clear();
    m_pList->RemoveAll();
}

// ---- keys, wheel and scrolling ----

void CListUI::StepSelection(int iIndex, bool bForward)
{
    // The body's FindSelectable picks the row to move to, starting at iIndex in the given
    // direction.
    const int target = m_pList->FindSelectable(iIndex, bForward);
    // When the only selected row is already the target, nothing changes. When several rows are
    // selected, stepping onto the current one still collapses the selection to it.
    if (target < 0 || (target == m_iCurSel && m_aSelItems.size() == 1))
        return;  // nowhere to go: the selection stays as it is
    SelectItem(target, true);
}

void CListUI::DoPaint(HDC hDC, const RECT& rcPaint)
{
    CVerticalLayoutUI::DoPaint(hDC, rcPaint);
    // The focus mark is painted after the box and its children, so it lies on top.
    PaintFocusMark(hDC);
}

void CListUI::DoEvent(TEventUI& event)
{
    // When the list ignores the mouse, mouse events go to the parent instead, or to the base
    // handler when there is no parent.
    if (!IsMouseEnabled() && IsMouseEvent(event)) {
        if (m_pParent != nullptr)
            m_pParent->DoEvent(event);
        else
            CVerticalLayoutUI::DoEvent(event);
        return;
    }
    if (event.Type == UiEventSetFocus || event.Type == UiEventKillFocus) {
        // The focus flag only drives the focus mark drawn in DoPaint.
        m_bFocused = event.Type == UiEventSetFocus;
        Invalidate();  // its focus mark comes or goes
        return;
    }
    if (event.Type == UiEventKeyDown) {
        switch (event.chKey) {
        case VK_RETURN:
            // Enter activates the current row, if it still exists.
            if (m_iCurSel != -1 && GetItemAt(m_iCurSel) != nullptr)
                GetItemAt(m_iCurSel)->Activate();
            return;
        case VK_PRIOR:
            PageUp();
            return;
        case VK_NEXT:
            PageDown();
            return;
        case VK_HOME:
            // Home searches from row 0 with the same backwards flag as End.
            StepSelection(0, false);
            return;
        case VK_END:
            // Backwards, so a disabled last row leaves the selection on the last selectable one.
            StepSelection(GetCount() - 1, false);
            return;
        case VK_UP:
            // Up moves from the lowest selected row, not from m_iCurSel.
            if (!m_aSelItems.empty())
                StepSelection(GetMinSelItemIndex() - 1, false);
            return;
        case VK_DOWN:
            if (!m_aSelItems.empty())
                StepSelection(std::min(GetMaxSelItemIndex() + 1, GetCount() - 1), GetMaxSelItemIndex() + 1 < GetCount());
            return;
        case 'A':
            // Ctrl+A: a negative GetKeyState result means the key is down. It only works in
            // multi-selection mode.
            if (m_bMultiSel && ::GetKeyState(VK_CONTROL) < 0)
                SelectAllItems();
            return;
        default:
            break;
        }
    }
    if (event.Type == UiEventScrollWheel) {
        const WORD direction = LOWORD(event.wParam);
        // The wheel steps the selection only when scroll selection is on and one row at a time is
        // selectable. Otherwise it scrolls by a line.
        const bool stepsSelection = m_bScrollSelect && !m_bMultiSel;
        if (direction == SB_LINEUP) {
            if (stepsSelection)
                StepSelection(m_iCurSel - 1, false);
            else
                LineUp();
            return;
        }
        if (direction == SB_LINEDOWN) {
            if (stepsSelection)
                StepSelection(m_iCurSel + 1, true);
            else
                LineDown();
            return;
        }
    }
    // Other wheel directions, other keys and all remaining events go to the base box.
    CVerticalLayoutUI::DoEvent(event);
}

void CListUI::EnsureVisible(int iIndex)
{
    // Returns when there is no current selection, whatever iIndex is.
    if (m_iCurSel < 0)
        return;
    CControlUI* pControl = GetItemAt(iIndex);
    if (pControl == nullptr)
        return;
    const RECT rcItem = pControl->GetPos();
    // The visible band is the body minus its top and bottom inset and a shown horizontal bar.
    RECT rcList = m_pList->GetPos();
    const RECT inset = m_pList->GetInset();
    rcList.top += inset.top;
    rcList.bottom -= inset.bottom;
    if (CScrollBarUI* hbar = m_pList->GetHorizontalScrollBar(); Shown(hbar))
        rcList.bottom -= hbar->GetFixedHeight();
    if (rcItem.top >= rcList.top && rcItem.bottom < rcList.bottom)
        return;
    int dy = 0;
    if (rcItem.top < rcList.top)
        dy = rcItem.top - rcList.top;
    // With the band from 100 to 300 and a row from 320 to 340, dy is 40. A row taller than the
    // band is aligned by its bottom, because that test runs last.
    if (rcItem.bottom > rcList.bottom)
        dy = rcItem.bottom - rcList.bottom;
    Scroll(0, dy);
}

void CListUI::Scroll(int dx, int dy)
{
    if (dx == 0 && dy == 0)
        return;
    // The offset is added to the body's position. The body then measures how far its bars actually
    // moved.
    SIZE sz = m_pList->GetScrollPos();
    m_pList->SetScrollPos({ sz.cx + dx, sz.cy + dy });
}

bool CListUI::SortItems(PULVCompareFunc pfnCompare, UINT_PTR dwData)
{
    // Sorting works on the body's rows only; the header items stay in place.
    return m_pList != nullptr && m_pList->SortItems(pfnCompare, dwData);
}

// Padding and scrolling belong to the body, so these forward to it. The list's own box settings
// only arrange the header above the body.
int CListUI::GetChildPadding() const { return m_pList->GetChildPadding(); }
void CListUI::SetChildPadding(int iPadding) { m_pList->SetChildPadding(iPadding); }
bool CListUI::IsDelayedDestroy() const { return m_pList->IsDelayedDestroy(); }
void CListUI::SetDelayedDestroy(bool bDelayed) { m_pList->SetDelayedDestroy(bDelayed); }
SIZE CListUI::GetScrollPos() const { return m_pList->GetScrollPos(); }
SIZE CListUI::GetScrollRange() const { return m_pList->GetScrollRange(); }
void CListUI::SetScrollPos(SIZE szPos, bool bMsg) { m_pList->SetScrollPos(szPos, bMsg); }
void CListUI::LineUp() { m_pList->LineUp(); }
void CListUI::LineDown() { m_pList->LineDown(); }
void CListUI::PageUp() { m_pList->PageUp(); }
void CListUI::PageDown() { m_pList->PageDown(); }
void CListUI::HomeUp() { m_pList->HomeUp(); }
void CListUI::EndDown() { m_pList->EndDown(); }
void CListUI::LineLeft() { m_pList->LineLeft(); }
void CListUI::LineRight() { m_pList->LineRight(); }
void CListUI::PageLeft() { m_pList->PageLeft(); }
void CListUI::PageRight() { m_pList->PageRight(); }
void CListUI::HomeLeft() { m_pList->HomeLeft(); }
void CListUI::EndRight() { m_pList->EndRight(); }

void CListUI::EnableScrollBar(bool bEnableVertical, bool bEnableHorizontal)
{
    // The bars are created on the body, beside the rows they scroll.
    m_pList->EnableScrollBar(bEnableVertical, bEnableHorizontal);
}

CScrollBarUI* CListUI::GetVerticalScrollBar() const
{
    return m_pList->GetVerticalScrollBar();
}

CScrollBarUI* CListUI::GetHorizontalScrollBar() const
{
    return m_pList->GetHorizontalScrollBar();
}

// ---- layout ----

void CListUI::UpdateColumns()
{
    if (m_pHeader == nullptr)
        return;
    // Only the first kMaxListColumns header items give column rectangles.
    m_ListInfo.nColumns = std::min(m_pHeader->GetCount(), kMaxListColumns);
    for (int i = 0; i < m_ListInfo.nColumns; ++i) {
        CControlUI* pItem = m_pHeader->GetItemAt(i);
        // Hidden and floating header items keep whatever rectangle their column held before.
        if (pItem->IsVisible() && !pItem->IsFloat())
            m_ListInfo.rcColumn[i] = pItem->GetPos();
    }
}

// A hidden header is not placed by the box, yet it places its items first, so that the rows
// laid out after it keep their columns; a shown header is placed ahead of the body by the box
// itself, and the body moves it with its horizontal scroll. Either way the body is placed once.
void CListUI::SetPos(RECT rc, bool bNeedInvalidate)
{
    if (m_pHeader != nullptr && !m_pHeader->IsVisible())
        PlaceHiddenHeader(rc);
    CVerticalLayoutUI::SetPos(rc, bNeedInvalidate);
    if (m_pHeader != nullptr && m_pHeader->IsVisible())
        UpdateColumns();
}

void CListUI::PlaceHiddenHeader(const RECT& rc)
{
    // The items are made visible inside the layout only while the header lays them out, so their
    // positions exist without being drawn.
    for (int i = 0; i < m_pHeader->GetCount(); ++i)
        m_pHeader->GetItemAt(i)->SetInternVisible(true);
    // The rectangle has zero height at y 0, because only the horizontal extents are needed for the
    // columns.
    m_pHeader->SetPos({ rc.left, 0, rc.right, 0 }, false);
    UpdateColumns();
    for (int i = 0; i < m_pHeader->GetCount(); ++i)
        m_pHeader->GetItemAt(i)->SetInternVisible(false);
}

void CListUI::Move(SIZE szOffset, bool bNeedInvalidate)
{
    CVerticalLayoutUI::Move(szOffset, bNeedInvalidate);
    // The hidden header is moved here as well, so its items' positions stay in step with the rows.
    if (m_pHeader != nullptr && !m_pHeader->IsVisible())
        m_pHeader->Move(szOffset, false);
}

// ---- appearance ----

void CListUI::SetItemFont(int index)
{
    // Font, text style, padding and HTML text can change row sizes, so these request a new layout.
    // Colours, images and lines only repaint.
    m_ListInfo.nFont = index;
    NeedUpdate();
}

void CListUI::SetItemTextStyle(UINT uStyle)
{
    m_ListInfo.uTextStyle = uStyle;
    NeedUpdate();
}

void CListUI::SetItemTextPadding(RECT rc)
{
    m_ListInfo.rcTextPadding = rc;
    NeedUpdate();
}

RECT CListUI::GetItemTextPadding() const
{
    // The padding is stored unscaled and scaled for DPI on every read.
    return ScaleValue(m_ListInfo.rcTextPadding);
}

void CListUI::SetItemTextColor(DWORD dwTextColor)
{
    m_ListInfo.dwTextColor = dwTextColor;
    Invalidate();
}

void CListUI::SetItemBkColor(DWORD dwBkColor)
{
    m_ListInfo.dwBkColor = dwBkColor;
    Invalidate();
}

void CListUI::SetItemBkImage(const wchar_t* pStrImage)
{
    m_ListInfo.sBkImage = pStrImage;
    Invalidate();
}

void CListUI::SetAlternateBk(bool bAlternateBk)
{
    m_ListInfo.bAlternateBk = bAlternateBk;
    Invalidate();
}

void CListUI::SetSelectedItemTextColor(DWORD dwTextColor)
{
    m_ListInfo.dwSelectedTextColor = dwTextColor;
    Invalidate();
}

void CListUI::SetSelectedItemBkColor(DWORD dwBkColor)
{
    m_ListInfo.dwSelectedBkColor = dwBkColor;
    Invalidate();
}

void CListUI::SetSelectedItemImage(const wchar_t* pStrImage)
{
    m_ListInfo.sSelectedImage = pStrImage;
    Invalidate();
}

void CListUI::SetHotItemTextColor(DWORD dwTextColor)
{
    m_ListInfo.dwHotTextColor = dwTextColor;
    Invalidate();
}

void CListUI::SetHotItemBkColor(DWORD dwBkColor)
{
    m_ListInfo.dwHotBkColor = dwBkColor;
    Invalidate();
}

void CListUI::SetHotItemImage(const wchar_t* pStrImage)
{
    m_ListInfo.sHotImage = pStrImage;
    Invalidate();
}

void CListUI::SetDisabledItemTextColor(DWORD dwTextColor)
{
    m_ListInfo.dwDisabledTextColor = dwTextColor;
    Invalidate();
}

void CListUI::SetDisabledItemBkColor(DWORD dwBkColor)
{
    m_ListInfo.dwDisabledBkColor = dwBkColor;
    Invalidate();
}

void CListUI::SetDisabledItemImage(const wchar_t* pStrImage)
{
    m_ListInfo.sDisabledImage = pStrImage;
    Invalidate();
}

void CListUI::SetItemLineColor(DWORD dwLineColor)
{
    m_ListInfo.dwLineColor = dwLineColor;
    Invalidate();
}

void CListUI::SetItemShowRowLine(bool bShowLine)
{
    m_ListInfo.bShowRowLine = bShowLine;
    Invalidate();
}

void CListUI::SetItemShowColumnLine(bool bShowLine)
{
    m_ListInfo.bShowColumnLine = bShowLine;
    Invalidate();
}

void CListUI::SetItemShowHtml(bool bShowHtml)
{
    // Setting the value it already has causes no re-layout.
    if (m_ListInfo.bShowHtml == bShowHtml)
        return;
    m_ListInfo.bShowHtml = bShowHtml;
    NeedUpdate();
}

void CListUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue)
{
    using listvalues::ReadColor;
    // Any header value other than "hidden", compared without case, shows the header.
    if (NameIs(pstrName, L"header"))
        m_pHeader != nullptr ? m_pHeader->SetVisible(CUIString(pstrValue).CompareNoCase(L"hidden") != 0) : void();
    else if (NameIs(pstrName, L"headerbkimage"))
        m_pHeader != nullptr ? m_pHeader->SetBkImage(pstrValue) : void();
    else if (NameIs(pstrName, L"scrollselect"))
        SetScrollSelect(ReadBool(pstrValue));
    else if (NameIs(pstrName, L"multiexpanding"))
        SetMultiExpanding(ReadBool(pstrValue));
    else if (NameIs(pstrName, L"itemfont"))
        m_ListInfo.nFont = ReadInt(pstrValue);
    else if (NameIs(pstrName, L"itemalign"))
        m_ListInfo.uTextStyle = listvalues::ApplyAlign(m_ListInfo.uTextStyle, pstrValue);
    else if (NameIs(pstrName, L"itemvalign"))
        m_ListInfo.uTextStyle = listvalues::ApplyVAlign(m_ListInfo.uTextStyle, pstrValue);
    else if (NameIs(pstrName, L"itemendellipsis"))
        m_ListInfo.uTextStyle = ReadBool(pstrValue) ? (m_ListInfo.uTextStyle | DT_END_ELLIPSIS)
                                                    : (m_ListInfo.uTextStyle & ~DT_END_ELLIPSIS);
    else if (NameIs(pstrName, L"itemtextpadding"))
        SetItemTextPadding(ReadNumberList(pstrValue));
    else if (NameIs(pstrName, L"itemtextcolor"))
        SetItemTextColor(ReadColor(pstrValue));
    else if (NameIs(pstrName, L"itembkcolor"))
        SetItemBkColor(ReadColor(pstrValue));
    else if (NameIs(pstrName, L"itembkimage"))
        SetItemBkImage(pstrValue);
    else if (NameIs(pstrName, L"itemaltbk"))
        SetAlternateBk(ReadBool(pstrValue));
    else if (NameIs(pstrName, L"itemselectedtextcolor"))
        SetSelectedItemTextColor(ReadColor(pstrValue));
    else if (NameIs(pstrName, L"itemselectedbkcolor"))
        SetSelectedItemBkColor(ReadColor(pstrValue));
    else if (NameIs(pstrName, L"itemselectedimage"))
        SetSelectedItemImage(pstrValue);
    else if (NameIs(pstrName, L"itemhottextcolor"))
        SetHotItemTextColor(ReadColor(pstrValue));
    else if (NameIs(pstrName, L"itemhotbkcolor"))
        SetHotItemBkColor(ReadColor(pstrValue));
    else if (NameIs(pstrName, L"itemhotimage"))
        SetHotItemImage(pstrValue);
    else if (NameIs(pstrName, L"itemdisabledtextcolor"))
        SetDisabledItemTextColor(ReadColor(pstrValue));
    else if (NameIs(pstrName, L"itemdisabledbkcolor"))
        SetDisabledItemBkColor(ReadColor(pstrValue));
    else if (NameIs(pstrName, L"itemdisabledimage"))
        SetDisabledItemImage(pstrValue);
    else if (NameIs(pstrName, L"itemlinecolor"))
        SetItemLineColor(ReadColor(pstrValue));
    else if (NameIs(pstrName, L"itemshowrowline"))
        SetItemShowRowLine(ReadBool(pstrValue));
    else if (NameIs(pstrName, L"itemshowcolumnline"))
        SetItemShowColumnLine(ReadBool(pstrValue));
    else if (NameIs(pstrName, L"itemshowhtml"))
        SetItemShowHtml(ReadBool(pstrValue));
    else if (NameIs(pstrName, L"vscrollbar"))
        EnableScrollBar(ReadBool(pstrValue), GetHorizontalScrollBar() != nullptr);
    else if (NameIs(pstrName, L"hscrollbar"))
        EnableScrollBar(GetVerticalScrollBar() != nullptr, ReadBool(pstrValue));
    else if (std::wcscmp(pstrName, L"multiselect") == 0)
        SetMultiSelect(std::wcscmp(pstrValue, L"true") == 0);
    else
        CVerticalLayoutUI::SetAttribute(pstrName, pstrValue);
}

// ---- body ----

CListBodyUI::CListBodyUI(CListUI* pOwner) : m_pOwner(pOwner)
{
}

int CListBodyUI::GetScrollStepSize() const
{
    // The body uses the step size set on the owning list, so that one setting drives the
    // scrolling.
    return m_pOwner != nullptr ? m_pOwner->CContainerUI::GetScrollStepSize() : CContainerUI::GetScrollStepSize();
}

void CListBodyUI::SetScrollPos(SIZE szPos, bool bMsg)
{
    int dx = 0, dy = 0;
    // Only shown bars move. Each delta is measured from the bar itself, so a request beyond its
    // range moves only as far as the bar went.
    if (Shown(m_pVerticalScrollBar)) {
        const int before = m_pVerticalScrollBar->GetScrollPos();
        m_pVerticalScrollBar->SetScrollPos(szPos.cy);
        dy = m_pVerticalScrollBar->GetScrollPos() - before;
    }
    if (Shown(m_pHorizontalScrollBar)) {
        const int before = m_pHorizontalScrollBar->GetScrollPos();
        m_pHorizontalScrollBar->SetScrollPos(szPos.cx);
        dx = m_pHorizontalScrollBar->GetScrollPos() - before;
    }
    if (dx == 0 && dy == 0)
        return;
    // Header items shift by -dx even when the header is hidden, made visible inside the layout
    // just for the move. Their new rectangles become the column positions that the rows read.
    if (m_pOwner != nullptr && m_pOwner->GetHeader() != nullptr && dx != 0) {
        CListHeaderUI* pHeader = m_pOwner->GetHeader();
        TListInfoUI* pInfo = m_pOwner->GetListInfo();
        pInfo->nColumns = std::min(pHeader->GetCount(), kMaxListColumns);
        const bool hidden = !pHeader->IsVisible();
        for (int i = 0; i < pInfo->nColumns; ++i) {
            CControlUI* pItem = pHeader->GetItemAt(i);
            if (hidden)
                pItem->SetInternVisible(true);
            if (pItem->IsVisible() && !pItem->IsFloat()) {
                RECT rc = pItem->GetPos();
                ::OffsetRect(&rc, -dx, 0);
                pItem->SetPos(rc, false);
                pInfo->rcColumn[i] = pItem->GetPos();
            }
            if (hidden)
                pItem->SetInternVisible(false);
        }
        pHeader->Invalidate();
    }
    // Rows after the header: a container row takes its columns from the header items.
    for (int i = 0; i < m_items.GetSize(); ++i) {
        CControlUI* pControl = GetItemAt(i);
        // Every shown, non-floating row moves by both deltas without a re-layout.
        if (!pControl->IsVisible() || pControl->IsFloat())
            continue;
        RECT rc = pControl->GetPos();
        ::OffsetRect(&rc, -dx, -dy);
        pControl->SetPos(rc, false);
    }
    Invalidate();
    if (bMsg && m_pVerticalScrollBar != nullptr && m_pManager != nullptr) {
        // The notification carries a one-based line number: with line size 20, position 0 gives 1
        // and position 40 gives 3. A line size of 0 is treated as 1.
        const int line = m_pVerticalScrollBar->GetLineSize() > 0 ? m_pVerticalScrollBar->GetLineSize() : 1;
        m_pManager->SendNotify(this, L"scroll", static_cast<WPARAM>((m_pVerticalScrollBar->GetScrollPos() + line) / line), 0);
    }
}

void CListBodyUI::SetPos(RECT rc, bool bNeedInvalidate)
{
    // Only the control's own rectangle is set; the rows are placed by this class's two passes
    // instead of the container's layout.
    CControlUI::SetPos(rc, bNeedInvalidate);
    // MeasureRows is handed over as a callable rather than as a result.
    PlaceRows(MeasureUnderScrollBars([this] { return MeasureRows(); }));
}

CListBodyUI::RowPlan CListBodyUI::MeasureRows()
{
    RowPlan plan;
    const RECT inset = GetInset();
    // The usable area is the rectangle minus the inset and the width or height of any shown bars.
    plan.inner = { m_rcItem.left + inset.left, m_rcItem.top + inset.top, m_rcItem.right - inset.right,
                   m_rcItem.bottom - inset.bottom };
    if (Shown(m_pVerticalScrollBar))
        plan.inner.right -= m_pVerticalScrollBar->GetFixedWidth();
    if (Shown(m_pHorizontalScrollBar))
        plan.inner.bottom -= m_pHorizontalScrollBar->GetFixedHeight();
    const SIZE working { plan.inner.right - plan.inner.left, plan.inner.bottom - plan.inner.top };
    plan.available = working;
    // Rows are measured against the full scrollable width, so a horizontally scrolled list sizes
    // them to the content and not to the view.
    if (Shown(m_pHorizontalScrollBar))
        plan.available.cx += m_pHorizontalScrollBar->GetScrollRange();

    int sharers = 0, fixedSum = 0, counted = 0, cxNeeded = 0;
    plan.heights.assign(static_cast<size_t>(m_items.GetSize()), 0);
    for (int i = 0; i < m_items.GetSize(); ++i) {
        CControlUI* pControl = GetItemAt(i);
        if (!pControl->IsVisible() || pControl->IsFloat())
            continue;
        const SIZE sz = pControl->EstimateSize(plan.available);
        int height = sz.cy;
        // An estimated height of 0 marks a row that takes a share of the free height. It adds
        // nothing to fixedSum apart from its padding.
        if (height == 0)
            ++sharers;
        else
            height = Clamp(height, pControl->GetMinHeight(), pControl->GetMaxHeight());
        plan.heights[static_cast<size_t>(i)] = height;
        const RECT pad = pControl->GetPadding();
        fixedSum += height + pad.top + pad.bottom;
        cxNeeded = std::max(cxNeeded, Clamp(std::max<int>(sz.cx, 0), pControl->GetMinWidth(), pControl->GetMaxWidth()));
        ++counted;
    }
    if (counted > 0)
        fixedSum += GetChildPadding() * (counted - 1);

    // With a header, the rows are as wide as the header's columns.
    CListHeaderUI* pHeader = m_pOwner != nullptr ? m_pOwner->GetHeader() : nullptr;
    if (pHeader != nullptr && pHeader->GetCount() > 0)
        cxNeeded = std::max<int>(0, pHeader->EstimateSize(working).cx);
    plan.needed.cx = cxNeeded;
    ShareHeights(plan, sharers, fixedSum);
    return plan;
}

// Gives the rows that measured no height their share of what the others leave, the last one
// taking the rounding, and sums the height the rows need.
void CListBodyUI::ShareHeights(RowPlan& plan, int sharers, int fixedSum) const
{
    const int childPadding = GetChildPadding();
    // Example with available 301, rows A fixed 50, B sharing, C fixed 50, D sharing, child padding
    // 10 and no row padding: fixedSum is 130 and share is (301 - 130) / 2 = 85.
    const int share = sharers > 0 ? std::max(0, (plan.available.cy - fixedSum) / sharers) : 0;
    int remaining = plan.available.cy, fixedRemainder = fixedSum, placed = 0, sharer = 0, cyNeeded = 0;
    for (int i = 0; i < m_items.GetSize(); ++i) {
        CControlUI* pControl = GetItemAt(i);
        if (!pControl->IsVisible() || pControl->IsFloat())
            continue;
        const RECT pad = pControl->GetPadding();
        int& height = plan.heights[static_cast<size_t>(i)];
        remaining -= pad.top;
        fixedRemainder -= pad.top + pad.bottom + (++placed > 1 ? childPadding : 0) + height;
        if (height == 0) {
            // The last sharer takes whatever is left after the rows still to come, so rounding
            // lands on it. In the example, D gets 86 and the total is 301.
            height = (++sharer == sharers) ? std::max(0, remaining - pad.bottom - fixedRemainder) : share;
            height = Clamp(height, pControl->GetMinHeight(), pControl->GetMaxHeight());
        }
        cyNeeded += height + pad.top + pad.bottom;
        remaining -= height + pad.bottom + childPadding;
    }
    if (placed > 0)
        cyNeeded += childPadding * (placed - 1);
    // NeededHeight turns the summed row height into the height the plan records.
    plan.needed.cy = NeededHeight(cyNeeded);
}

// The header scrolls along with the rows.
void CListBodyUI::PlaceHeader(const RECT& inner)
{
    CListHeaderUI* pHeader = m_pOwner != nullptr ? m_pOwner->GetHeader() : nullptr;
    // The header is shifted only when it has items and the horizontal bar is shown.
    if (pHeader == nullptr || pHeader->GetCount() <= 0 || !Shown(m_pHorizontalScrollBar))
        return;
    RECT rcHeader = pHeader->GetPos();
    const int width = rcHeader.right - rcHeader.left;
    // The header keeps its width and starts at the inner left edge minus the scroll position, so
    // its columns line up with the rows.
    rcHeader.left = inner.left - m_pHorizontalScrollBar->GetScrollPos();
    rcHeader.right = rcHeader.left + width;
    pHeader->SetPos(rcHeader, false);
}

void CListBodyUI::PlaceRows(const RowPlan& plan)
{
    PlaceHeader(plan.inner);
    // When ArrangeRows reports the rows placed, the linear placement below is skipped.
    if (ArrangeRows())
        return;
    const int childPadding = GetChildPadding();
    // Rows start above the inner top by the vertical scroll position, so scrolled-off rows lie
    // outside the view.
    int y = plan.inner.top - (Shown(m_pVerticalScrollBar) ? m_pVerticalScrollBar->GetScrollPos() : 0);
    const int x = plan.inner.left - (Shown(m_pHorizontalScrollBar) ? m_pHorizontalScrollBar->GetScrollPos() : 0);
    for (int i = 0; i < m_items.GetSize(); ++i) {
        CControlUI* pControl = GetItemAt(i);
        if (!pControl->IsVisible())
            continue;
        if (pControl->IsFloat()) {
            SetFloatPos(i);
            continue;
        }
        const RECT pad = pControl->GetPadding();
        const int height = plan.heights[static_cast<size_t>(i)];
        // Each row is at least as wide as the needed width or the available width less its side
        // padding, whichever is larger, then clamped to its own limits.
        const int width = Clamp(std::max<int>(plan.needed.cx, plan.available.cx - pad.left - pad.right),
                                pControl->GetMinWidth(), pControl->GetMaxWidth());
        pControl->SetPos({ x + pad.left, y + pad.top, x + pad.left + width, y + pad.top + height + pad.bottom }, false);
        y += height + pad.top + pad.bottom + childPadding;
    }
}

void CListBodyUI::DoEvent(TEventUI& event)
{
    // When the body ignores the mouse, mouse events go to the owning list, which may pass them
    // further up.
    if (!IsMouseEnabled() && event.Type > UiEventMouseBegin && event.Type < UiEventMouseEnd && m_pOwner != nullptr) {
        m_pOwner->DoEvent(event);
        return;
    }
    CVerticalLayoutUI::DoEvent(event);
}

bool CListBodyUI::SortItems(PULVCompareFunc pfnCompare, UINT_PTR dwData)
{
    if (pfnCompare == nullptr)
        return false;
    // The function and data are kept in members, and the comparator lambda reads them from there.
    m_pCompareFunc = pfnCompare;
    m_compareData = dwData;
    void** rows = m_items.GetData();
    // The compare function receives the row control pointers as UINT_PTR, and a negative result
    // orders a before b. The stable sort keeps rows that compare equal in their old order.
    std::stable_sort(rows, rows + m_items.GetSize(), [this](void* a, void* b) {
        return m_pCompareFunc(reinterpret_cast<UINT_PTR>(a), reinterpret_cast<UINT_PTR>(b), m_compareData) < 0;
    });
    for (int i = 0; i < m_items.GetSize(); ++i) {
        if (IListItemUI* pListItem = AsListItem(GetItemAt(i))) {
            pListItem->SetIndex(i);
            // After sorting, every row is renumbered and unselected, because the old selection
            // indexes no longer match.
            pListItem->Select(false);
        }
    }
    if (m_pOwner != nullptr)
        m_pOwner->SelectItem(-1, false);
    if (m_pManager != nullptr) {
        // The rows are laid out again at their new places only when the body is attached to a
        // manager.
        SetPos(GetPos(), true);
        Invalidate();
    }
    return true;
}

}  // namespace SkinUI
