/*
 * Implements the row controls of lists and combo boxes: a mixin that adds index, owner, selection
 * and hot state to a plain control or a horizontal box, plus the label, text and container rows
 * built on it. Rows turn clicks into Select, SelectMulti or SelectRange calls and send itemclick
 * and itemactivate notifications through the paint manager. Events a row does not handle go to its
 * owner. Every colour, image, padding and column rectangle used in painting comes from the owner's
 * TListInfoUI, so a row without an owner paints no background or text. Repaints go through
 * InvalidateListRow, which clips the row to what its parent container and every ancestor show.
 */
#include "ui/controls/ListElementUI.h"

#include <algorithm>

#include "ui/controls/ListHeaderUI.h"
#include "ui/core/ControlFactory.h"
#include "ui/core/DPI.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/RenderEngine.h"
#include "ui/core/ResourceManager.h"
#include "ui/core/ScrollBarUI.h"

namespace SkinUI {

namespace {

// Each registration ties a markup class name to that row's CreateControl; the constants are never
// read afterwards.
const CControlRegistration kListLabelElement(L"CListLabelElementUI", &CListLabelElementUI::CreateControl);
const CControlRegistration kListTextElement(L"CListTextElementUI", &CListTextElementUI::CreateControl);
const CControlRegistration kListContainerElement(L"CListContainerElementUI", &CListContainerElementUI::CreateControl);

// The flag value every row reports from GetControlFlags; the text row adds the cursor flag to it.
constexpr UINT kWantReturn = 4;

bool IsMouseEvent(const TEventUI& event)
{
    // The bounds are strict, so the Begin and End markers themselves are not mouse events.
    return event.Type > UiEventMouseBegin && event.Type < UiEventMouseEnd;
}

bool CtrlHeld()
{
    // GetKeyState sets the high bit, which makes the SHORT negative, while the key is down; the
    // low toggle bit is ignored.
    return ::GetKeyState(VK_CONTROL) < 0;
}

bool ShiftHeld()
{
    return ::GetKeyState(VK_SHIFT) < 0;
}

bool Meets(const RECT& a, const RECT& b)
{
    RECT out;
    // Only whether the rectangles overlap matters; the intersection itself is thrown away.
    return ::IntersectRect(&out, &a, &b) != FALSE;
}

RECT Deflated(RECT rc, const RECT& by)
{
    // Shrinks each side by the matching side of `by`, e.g. {0,0,100,20} deflated by {4,2,4,2}
    // gives {4,2,96,18}.
    rc.left += by.left;
    rc.top += by.top;
    rc.right -= by.right;
    rc.bottom -= by.bottom;
    return rc;
}

RECT ScaledPadding(CPaintManagerUI* pManager, const RECT& rc)
{
    // Without a manager the padding stays in skin units, unscaled.
    return pManager != nullptr ? pManager->GetDPIObj()->Scale(rc) : rc;
}

DWORD StateColor(const TListInfoUI& info, UINT state, bool selected, bool enabled)
{
    // Later checks win: a hot selected row takes the selected colour, and a disabled row takes the
    // disabled colour whatever else holds.
    DWORD color = info.dwTextColor;
    if ((state & kStateHot) != 0)
        color = info.dwHotTextColor;
    if (selected)
        color = info.dwSelectedTextColor;
    if (!enabled)
        color = info.dwDisabledTextColor;
    return color;
}

// One text in a row rectangle, tagged or plain, in the list's style.
void DrawRowText(HDC hDC, CPaintManagerUI* pManager, RECT rc, const TListInfoUI& info, const wchar_t* pstrText,
                 DWORD color)
{
    // The null link arrays and a link capacity of 0 mean no link rectangles are collected by this
    // helper.
    if (info.bShowHtml) {
        int links = 0;
        CRenderEngine::DrawHtmlText(hDC, pManager, rc, pstrText, color, nullptr, nullptr, links, info.uTextStyle);
    } else {
        CRenderEngine::DrawTextW(hDC, pManager, rc, pstrText, color, info.nFont, info.uTextStyle);
    }
}

}  // namespace

// ---- shared row helpers ----

void InvalidateListRow(CControlUI& row)
{
    // Hidden rows repaint nothing.
    if (!row.IsVisible())
        return;
    CControlUI* pParent = row.GetParent();
    // The parent counts as a container only if it answers the Container interface; otherwise, or
    // without a manager, the whole row is invalidated by the base control code.
    auto* pContainer = pParent != nullptr ? static_cast<CContainerUI*>(pParent->GetInterface(L"Container")) : nullptr;
    CPaintManagerUI* pManager = row.GetManager();
    if (pContainer == nullptr || pManager == nullptr) {
        // The qualified call runs the base control's invalidation directly, not any row override
        // that would lead back here.
        row.CControlUI::Invalidate();
        return;
    }
    // The visible area is the container's rectangle less its inset and less any shown scroll bar,
    // e.g. a 200-wide body with a 2-pixel inset and a 12-pixel bar leaves 184 pixels.
    RECT visible = Deflated(pContainer->GetPos(), pContainer->GetInset());
    if (CScrollBarUI* vbar = pContainer->GetVerticalScrollBar(); vbar != nullptr && vbar->IsVisible())
        visible.right -= vbar->GetFixedWidth();
    if (CScrollBarUI* hbar = pContainer->GetHorizontalScrollBar(); hbar != nullptr && hbar->IsVisible())
        visible.bottom -= hbar->GetFixedHeight();
    RECT rc;
    // A row scrolled entirely out of the body repaints nothing.
    if (!::IntersectRect(&rc, &row.GetPos(), &visible))
        return;
    // Each further ancestor clips the rectangle again, and the first empty intersection stops
    // without invalidating anything.
    for (CControlUI* p = pParent->GetParent(); p != nullptr; p = p->GetParent()) {
        // IntersectRect writes into rc, so the previous value is copied first to keep source and
        // destination apart.
        const RECT inner = rc;
        if (!::IntersectRect(&rc, &inner, &p->GetPos()))
            return;
    }
    pManager->Invalidate(rc);
}

void DrawListRowBk(HDC hDC, CControlUI& row, IListOwnerUI* pOwner, int iIndex, UINT uButtonState, bool bSelected)
{
    // Without an owner there is no appearance record, so nothing is drawn.
    if (pOwner == nullptr)
        return;
    const TListInfoUI& info = *pOwner->GetListInfo();
    const RECT& rcItem = row.GetPos();
    // With alternating backgrounds, odd rows get no base colour. An index of -1 counts as even,
    // because -1 % 2 is -1.
    const bool oddPlain = info.bAlternateBk && iIndex % 2 == 1;
    const bool hot = (uButtonState & kStateHot) != 0;
    // Colour precedence is base, then hot, selected and disabled, the later one winning; a final 0
    // means no fill.
    DWORD color = oddPlain ? 0 : info.dwBkColor;
    if (hot)
        color = info.dwHotBkColor;
    if (bSelected)
        color = info.dwSelectedBkColor;
    if (!row.IsEnabled())
        color = info.dwDisabledBkColor;
    if (color != 0)
        CRenderEngine::DrawColor(hDC, rcItem, row.GetAdjustColor(color));

    // State images are tried in the order disabled, selected, hot. The chain stops at the first
    // image that is set and that DrawImage reports as drawn, so a failing image falls through to
    // the next state and then to the background images.
    const bool painted = (!row.IsEnabled() && !info.sDisabledImage.IsEmpty() && row.DrawImage(hDC, info.sDisabledImage))
        || (bSelected && !info.sSelectedImage.IsEmpty() && row.DrawImage(hDC, info.sSelectedImage))
        || (hot && !info.sHotImage.IsEmpty() && row.DrawImage(hDC, info.sHotImage));
    if (!painted) {
        // A row with its own background image never uses the list-wide one; on odd alternate rows
        // its own image is skipped too, leaving that row without an image.
        if (!row.GetBkImage().IsEmpty()) {
            if (!oddPlain)
                row.DrawImage(hDC, row.GetBkImage());
        } else if (!info.sBkImage.IsEmpty()) {
            row.DrawImage(hDC, info.sBkImage);
        }
    }

    // A line colour of 0 turns off both the row line and the column lines.
    if (info.dwLineColor == 0)
        return;
    // The row line lies on the last pixel row inside the item, e.g. a bottom of 40 draws at y 39.
    if (info.bShowRowLine)
        CRenderEngine::DrawLine(hDC, { rcItem.left, rcItem.bottom - 1, rcItem.right, rcItem.bottom - 1 }, 1,
                                row.GetAdjustColor(info.dwLineColor));
    if (info.bShowColumnLine) {
        // Draws one vertical line at the last pixel column of each column rectangle; rcColumn must
        // hold nColumns entries.
        for (int i = 0; i < info.nColumns; ++i) {
            const int x = info.rcColumn[i].right - 1;
            CRenderEngine::DrawLine(hDC, { x, rcItem.top, x, rcItem.bottom }, 1, row.GetAdjustColor(info.dwLineColor));
        }
    }
}

// ---- the shared list-item half ----

template <class TBase>
void* CListItemBaseUI<TBase>::GetInterface(const wchar_t* pstrName)
{
    // A null name returns null and is not passed on to the base.
    if (pstrName == nullptr)
        return nullptr;
    // The cast gives the address of the IListItemUI subobject, not `this` as a TBase.
    if (CControlUI::NameIs(pstrName, L"ListItem"))
        return static_cast<IListItemUI*>(this);
    return TBase::GetInterface(pstrName);
}

template <class TBase>
UINT CListItemBaseUI<TBase>::GetControlFlags() const
{
    // Both instantiations report only this flag; the text row adds the cursor flag itself.
    return kWantReturn;
}

template <class TBase>
void CListItemBaseUI<TBase>::SetOwner(CControlUI* pOwner)
{
    // The owner is kept only if the control exposes IListOwner; otherwise the row is ownerless,
    // which stops background painting and every owner call.
    m_pOwner = pOwner != nullptr ? static_cast<IListOwnerUI*>(pOwner->GetInterface(L"IListOwner")) : nullptr;
}

template <class TBase>
bool CListItemBaseUI<TBase>::Activate()
{
    // If the base refuses activation, no itemactivate is sent.
    if (!CControlUI::Activate())
        return false;
    if (this->m_pManager != nullptr)
        this->m_pManager->SendNotify(this, L"itemactivate");
    return true;
}

template <class TBase>
void CListItemBaseUI<TBase>::SetVisible(bool bVisible)
{
    // Hiding a selected row deselects it and calls SelectItem(-1) on the owner; showing the row
    // again does not reselect it.
    TBase::SetVisible(bVisible);
    if (!this->IsVisible() && m_bSelected) {
        m_bSelected = false;
        if (m_pOwner != nullptr)
            m_pOwner->SelectItem(-1);
    }
}

template <class TBase>
void CListItemBaseUI<TBase>::SetEnabled(bool bEnable)
{
    TBase::SetEnabled(bEnable);
    // Disabling clears the hot and other button bits, so a re-enabled row does not start out hot.
    if (!this->IsEnabled())
        m_uButtonState = 0;
}

template <class TBase>
void CListItemBaseUI<TBase>::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue)
{
    // The value is not read: the attribute's presence alone selects the row.
    if (CControlUI::NameIs(pstrName, L"selected"))
        Select();
    else
        TBase::SetAttribute(pstrName, pstrValue);
}

template <class TBase>
bool CListItemBaseUI<TBase>::Select(bool bSelect)
{
    // Disabled rows neither select nor deselect, and they report failure.
    if (!this->IsEnabled())
        return false;
    if (m_pOwner != nullptr && m_bSelected)
        m_pOwner->UnSelectItem(m_iIndex, true);
    if (bSelect == m_bSelected)
        return true;
    m_bSelected = bSelect;
    // Only a newly selected row calls SelectItem; a deselect through Select tells the owner
    // nothing beyond the UnSelectItem call above.
    if (bSelect && m_pOwner != nullptr)
        m_pOwner->SelectItem(m_iIndex);
    Invalidate();
    return true;
}

template <class TBase>
bool CListItemBaseUI<TBase>::SelectMulti(bool bSelect)
{
    if (!this->IsEnabled())
        return false;
    // An unchanged state makes no owner call, unlike Select.
    if (bSelect == m_bSelected)
        return true;
    m_bSelected = bSelect;
    // Both ways are reported, so the owner never keeps a row it no longer shows selected.
    if (m_pOwner != nullptr) {
        if (bSelect)
            m_pOwner->SelectMultiItem(m_iIndex);
        else
            m_pOwner->UnSelectItem(m_iIndex);
    }
    Invalidate();
    return true;
}

template <class TBase>
void CListItemBaseUI<TBase>::Invalidate()
{
    InvalidateListRow(*this);
}

template <class TBase>
void CListItemBaseUI<TBase>::DrawItemBk(HDC hDC, const RECT&)
{
    // The background uses the row's own position; the rectangle passed in is ignored.
    DrawListRowBk(hDC, *this, m_pOwner, m_iIndex, m_uButtonState, m_bSelected);
}

// Explicit instantiations for the two bases; the extern declarations in the header keep other
// files from instantiating them again.
template class CListItemBaseUI<CControlUI>;
template class CListItemBaseUI<CHorizontalLayoutUI>;

// ---- plain element ----

const wchar_t* CListElementUI::GetClass() const
{
    return L"ListElementUI";
}

void* CListElementUI::GetInterface(const wchar_t* pstrName)
{
    if (pstrName != nullptr && NameIs(pstrName, L"ListElement"))
        return static_cast<CListElementUI*>(this);
    return CListItemBaseUI::GetInterface(pstrName);
}

void CListElementUI::DoEvent(TEventUI& event)
{
    // With mouse input off, mouse events go to the owner so the list still sees them; without an
    // owner, plain control handling runs.
    if (!IsMouseEnabled() && IsMouseEvent(event)) {
        if (m_pOwner != nullptr)
            m_pOwner->DoEvent(event);
        else
            CControlUI::DoEvent(event);
        return;
    }
    // A double click or Return activates an enabled row; everything else, including these two on a
    // disabled row, goes to the owner.
    const bool activates = event.Type == UiEventDblClick || (event.Type == UiEventKeyDown && event.chKey == VK_RETURN);
    if (activates && IsEnabled()) {
        Activate();
        Invalidate();
        return;
    }
    if (m_pOwner != nullptr)
        m_pOwner->DoEvent(event);
    else
        CControlUI::DoEvent(event);
}

// ---- label element ----

CControlUI* CListLabelElementUI::CreateControl()
{
    return new CListLabelElementUI();
}

const wchar_t* CListLabelElementUI::GetClass() const
{
    return L"ListLabelElementUI";
}

void* CListLabelElementUI::GetInterface(const wchar_t* pstrName)
{
    if (pstrName != nullptr && NameIs(pstrName, L"ListLabelElement"))
        return static_cast<CListLabelElementUI*>(this);
    return CListElementUI::GetInterface(pstrName);
}

void CListLabelElementUI::DoEvent(TEventUI& event)
{
    if (!IsMouseEnabled() && IsMouseEvent(event)) {
        if (m_pOwner != nullptr)
            m_pOwner->DoEvent(event);
        else
            CListElementUI::DoEvent(event);
        return;
    }
    switch (event.Type) {
    case UiEventButtonDown:
        if (!IsEnabled())
            break;
        // Ctrl-click toggles this row within a multi-selection; a plain click goes through Select.
        if (CtrlHeld())
            SelectMulti(!IsSelected());
        else
            Select();
        return;
    case UiEventButtonUp:
        if (!IsEnabled())
            break;
        if (m_pManager != nullptr)
            m_pManager->SendNotify(this, L"itemclick");
        return;
    // Mouse moves stop here and never reach the owner.
    case UiEventMouseMove:
        return;
    case UiEventMouseEnter:
        if (!IsEnabled())
            break;
        m_uButtonState |= kStateHot;
        Invalidate();
        return;
    case UiEventMouseLeave:
        // Leave is handled only when the row was hot; otherwise it falls through to the owner.
        if ((m_uButtonState & kStateHot) == 0)
            break;
        m_uButtonState &= ~kStateHot;
        Invalidate();
        return;
    default:
        break;
    }
    // Unhandled events, and the disabled cases above, continue to the plain element handling
    // (activation, then the owner).
    CListElementUI::DoEvent(event);
}

SIZE CListLabelElementUI::EstimateSize(SIZE)
{
    // Without an owner or a manager there is no font or padding to measure with, so the row asks
    // for no space.
    if (m_pOwner == nullptr || m_pManager == nullptr)
        return { 0, 0 };
    const TListInfoUI& info = *m_pOwner->GetListInfo();
    const RECT padding = ScaledPadding(m_pManager, info.rcTextPadding);
    SIZE cXY = GetFixedSize();
    // Height is the font height plus 8 plus the vertical padding, e.g. a 15-pixel font with
    // padding 2 and 2 gives 27.
    if (cXY.cy == 0)
        cXY.cy = m_pManager->GetFontInfo(info.nFont)->tm.tmHeight + 8 + padding.top + padding.bottom;
    // Width is measured only when it is not fixed and a paint DC exists. The text is laid out on
    // one line in a 9999-wide box with horizontal alignment removed, so DT_CALCRECT gives its
    // natural width; e.g. 60 pixels plus padding 4 and 4 makes 68.
    if (cXY.cx == 0 && m_pManager->GetPaintDC() != nullptr) {
        const CUIString text = GetText();
        RECT rcText { 0, 0, 9999, cXY.cy };
        const UINT style = (info.uTextStyle & ~(DT_CENTER | DT_RIGHT)) | DT_CALCRECT | DT_SINGLELINE;
        if (info.bShowHtml) {
            int links = 0;
            CRenderEngine::DrawHtmlText(m_pManager->GetPaintDC(), m_pManager, rcText, text, 0, nullptr, nullptr, links, style);
        } else {
            CRenderEngine::DrawTextW(m_pManager->GetPaintDC(), m_pManager, rcText, text, 0, info.nFont, style);
        }
        cXY.cx = rcText.right - rcText.left + padding.left + padding.right;
    }
    return cXY;
}

void CListLabelElementUI::DoPaint(HDC hDC, const RECT& rcPaint)
{
    // Stores the clipped area in m_rcPaint; a row outside the dirty area paints nothing.
    if (!::IntersectRect(&m_rcPaint, &rcPaint, &m_rcItem))
        return;
    DrawItemBk(hDC, m_rcItem);
    DrawItemText(hDC, m_rcItem);
}

DWORD CListLabelElementUI::StateTextColor(const TListInfoUI& info) const
{
    return StateColor(info, m_uButtonState, IsSelected(), IsEnabled());
}

void CListLabelElementUI::DrawItemText(HDC hDC, const RECT& rcItem)
{
    if (m_pOwner == nullptr)
        return;
    const CUIString text = GetText();
    if (text.IsEmpty())
        return;
    const TListInfoUI& info = *m_pOwner->GetListInfo();
    DrawRowText(hDC, m_pManager, Deflated(rcItem, ScaledPadding(m_pManager, info.rcTextPadding)), info, text,
                StateTextColor(info));
}

// ---- text element ----

CControlUI* CListTextElementUI::CreateControl()
{
    return new CListTextElementUI();
}

const wchar_t* CListTextElementUI::GetClass() const
{
    return L"ListTextElementUI";
}

void* CListTextElementUI::GetInterface(const wchar_t* pstrName)
{
    if (pstrName != nullptr && NameIs(pstrName, L"ListTextElement"))
        return static_cast<CListTextElementUI*>(this);
    return CListLabelElementUI::GetInterface(pstrName);
}

UINT CListTextElementUI::GetControlFlags() const
{
    // The cursor flag is added only while the row is enabled and its last paint found links.
    return kWantReturn | (IsEnabled() && m_nLinks > 0 ? ControlFlagSetCursor : 0);
}

void CListTextElementUI::SetOwner(CControlUI* pOwner)
{
    CListElementUI::SetOwner(pOwner);
    // Keeps a second view of the same owner through IList, for the column texts and the text
    // callback; an owner without IList leaves the row unable to store texts.
    m_pOwnerList = pOwner != nullptr ? static_cast<IListUI*>(pOwner->GetInterface(L"IList")) : nullptr;
}

const wchar_t* CListTextElementUI::GetText(int iIndex) const
{
    // Columns out of range, or never given a text, return null; a text that is set but empty
    // returns an empty string, not null.
    if (iIndex < 0 || iIndex >= static_cast<int>(m_aTexts.size()) || !m_aTexts[static_cast<size_t>(iIndex)])
        return nullptr;
    const CUIString& text = *m_aTexts[static_cast<size_t>(iIndex)];
    // With resource texts on, the stored string is looked up in the resource manager; a null
    // lookup returns the stored string itself.
    if (IsResourceText()) {
        // The resource manager keeps its texts for the process, so the pointer stays valid.
        if (const wchar_t* resource = CResourceManager::GetInstance()->GetText(text))
            return resource;
    }
    // The pointer points into m_aTexts, so it stays valid only until that column's text is set
    // again or the vector grows.
    return text;
}

void CListTextElementUI::SetText(int iIndex, const wchar_t* pstrText)
{
    // Texts can be set only once an IList owner supplies the column count.
    if (m_pOwnerList == nullptr)
        return;
    const int columns = m_pOwnerList->GetListInfo()->nColumns;
    if (iIndex < 0 || iIndex >= columns)
        return;
    // The vector grows to the column count on demand and never shrinks.
    if (static_cast<int>(m_aTexts.size()) < columns)
        m_aTexts.resize(static_cast<size_t>(columns));
    std::optional<CUIString>& slot = m_aTexts[static_cast<size_t>(iIndex)];
    // Setting null on a column without text keeps it null; on a column with text it becomes an
    // empty string, which still counts as set.
    if (!slot && pstrText == nullptr)
        return;
    const CUIString text(pstrText != nullptr ? pstrText : L"");
    // Unchanged text causes no repaint.
    if (slot && *slot == text)
        return;
    slot = text;
    Invalidate();
}

CUIString* CListTextElementUI::GetLinkContent(int iIndex)
{
    // Only indices below the link count from the last paint are valid.
    return iIndex >= 0 && iIndex < m_nLinks ? &m_sLinks[iIndex] : nullptr;
}

int CListTextElementUI::HitLink(POINT pt) const
{
    // The first matching rectangle wins; -1 means no link is under the point.
    for (int i = 0; i < m_nLinks; ++i) {
        if (::PtInRect(&m_rcLinks[i], pt))
            return i;
    }
    return -1;
}

void CListTextElementUI::DoEvent(TEventUI& event)
{
    if (!IsMouseEnabled() && IsMouseEvent(event)) {
        if (m_pOwnerList != nullptr)
            m_pOwnerList->DoEvent(event);
        else
            CListLabelElementUI::DoEvent(event);
        return;
    }
    // Hit-tests against the rectangles from the last DrawItemText, so links are found only after
    // the row has been painted.
    const int link = HitLink(event.ptMouse);
    if (event.Type == UiEventSetCursor && link >= 0) {
        ::SetCursor(::LoadCursor(nullptr, IDC_HAND));
        return;
    }
    if (event.Type == UiEventButtonUp && IsEnabled() && link >= 0) {
        if (m_pManager != nullptr)
            m_pManager->SendNotify(this, L"link", static_cast<WPARAM>(link));
        return;
    }
    // Repaints when the hovered link changes.
    if (event.Type == UiEventMouseMove && m_nLinks > 0 && link != m_nHoverLink) {
        Invalidate();
        m_nHoverLink = link;
    }
    if (event.Type == UiEventMouseLeave && m_nLinks > 0 && m_nHoverLink != -1) {
        Invalidate();
        m_nHoverLink = -1;
    }
    // All events except a set-cursor or a button-up over a link continue to the label handling for
    // selection and hot state.
    CListLabelElementUI::DoEvent(event);
}

SIZE CListTextElementUI::EstimateSize(SIZE)
{
    SIZE cXY = GetFixedSize();
    // Only the height is computed; a set fixed height or a missing manager returns the fixed size
    // unchanged.
    if (cXY.cy != 0 || m_pManager == nullptr)
        return cXY;
    // Without an owner, font index -1 and zero padding are used.
    const int font = m_pOwner != nullptr ? m_pOwner->GetListInfo()->nFont : -1;
    const RECT padding = m_pOwner != nullptr ? ScaledPadding(m_pManager, m_pOwner->GetListInfo()->rcTextPadding) : RECT {};
    cXY.cy = m_pManager->GetFontInfo(font)->tm.tmHeight + 8 + padding.top + padding.bottom;
    return cXY;
}

void CListTextElementUI::DrawItemText(HDC hDC, const RECT& rcItem)
{
    if (m_pOwner == nullptr)
        return;
    const TListInfoUI& info = *m_pOwner->GetListInfo();
    const DWORD color = StateTextColor(info);
    IListCallbackUI* pCallback = m_pOwnerList != nullptr ? m_pOwnerList->GetTextCallback() : nullptr;
    const RECT padding = ScaledPadding(m_pManager, info.rcTextPadding);
    // Links are collected anew on each paint, filling the slots across the columns in order until
    // kMaxLinks are used.
    m_nLinks = 0;
    for (int i = 0; i < info.nColumns; ++i) {
        // Each cell spans its column's horizontal range and the row's vertical range.
        const RECT rcColumn { info.rcColumn[i].left, rcItem.top, info.rcColumn[i].right, rcItem.bottom };
        RECT rc = Deflated(rcColumn, padding);
        UINT style = info.uTextStyle;
        PrepareCell(hDC, i, rcColumn, rc, style);
        CUIString text;
        // A text callback on the list overrides the stored texts for every cell.
        if (pCallback != nullptr)
            text = pCallback->GetCellText(this, m_iIndex, i);
        else if (const wchar_t* stored = GetText(i))
            text = stored;
        if (info.bShowHtml) {
            // The renderer gets only the free slots as capacity and reports how many links it
            // wrote; the clamp keeps the total within 8, e.g. 6 used and 5 reported adds only 2.
            int found = kMaxLinks - m_nLinks;
            CRenderEngine::DrawHtmlText(hDC, m_pManager, rc, text, color, &m_rcLinks[m_nLinks], &m_sLinks[m_nLinks], found,
                                        style);
            m_nLinks += std::clamp(found, 0, kMaxLinks - m_nLinks);
        } else {
            CRenderEngine::DrawTextW(hDC, m_pManager, rc, text, color, info.nFont, style);
        }
    }
    // Unused slots are emptied, so no rectangle or text from an earlier paint stays beyond the
    // current count.
    for (int i = m_nLinks; i < kMaxLinks; ++i) {
        ::SetRectEmpty(&m_rcLinks[i]);
        m_sLinks[i].Empty();
    }
}

// ---- container element ----

CControlUI* CListContainerElementUI::CreateControl()
{
    return new CListContainerElementUI();
}

const wchar_t* CListContainerElementUI::GetClass() const
{
    return L"ListContainerElementUI";
}

void* CListContainerElementUI::GetInterface(const wchar_t* pstrName)
{
    if (pstrName != nullptr && NameIs(pstrName, L"ListContainerElement"))
        return static_cast<CListContainerElementUI*>(this);
    return CListItemBaseUI::GetInterface(pstrName);
}

CListHeaderUI* CListContainerElementUI::ColumnHeader() const
{
    // Only an owner of list type 0 that is also an IListUI with a visible header supplies column
    // positions; any other owner keeps the box layout.
    if (m_pOwner == nullptr || m_pOwner->GetListType() != 0)
        return nullptr;
    auto* pList = dynamic_cast<IListUI*>(m_pOwner);
    CListHeaderUI* pHeader = pList != nullptr ? pList->GetHeader() : nullptr;
    return pHeader != nullptr && pHeader->IsVisible() ? pHeader : nullptr;
}

RECT CListContainerElementUI::ChildPos(int iIndex, const RECT& rcBox) const
{
    CListHeaderUI* pHeader = ColumnHeader();
    // Children beyond the header's item count keep their box position.
    if (pHeader == nullptr || iIndex >= pHeader->GetCount())
        return rcBox;
    const RECT rcHeader = pHeader->GetItemAt(iIndex)->GetPos();
    // A header item whose left and right are both 0 leaves the box position.
    if (rcHeader.left == 0 && rcHeader.right == 0)
        return rcBox;
    return { rcHeader.left, rcBox.top, rcHeader.right, rcBox.bottom };
}

void CListContainerElementUI::SetPos(RECT rc, bool bNeedInvalidate)
{
    CHorizontalLayoutUI::SetPos(rc, bNeedInvalidate);
    // The box skips hidden children; they follow the columns as well, so they appear in place.
    for (int i = 0; i < GetCount(); ++i) {
        CControlUI* pChild = GetItemAt(i);
        if (pChild->IsVisible())
            continue;
        const RECT rcChild = pChild->GetPos();
        const RECT rcColumn = ChildPos(i, rcChild);
        // A child is moved only when its column rectangle differs from where it is now.
        if (::EqualRect(&rcChild, &rcColumn) == FALSE)
            pChild->SetPos(rcColumn, true);
    }
}

void CListContainerElementUI::DoEvent(TEventUI& event)
{
    if (!IsMouseEnabled() && IsMouseEvent(event)) {
        if (m_pOwner != nullptr)
            m_pOwner->DoEvent(event);
        else
            CContainerUI::DoEvent(event);
        return;
    }
    switch (event.Type) {
    case UiEventDblClick:
        if (!IsEnabled())
            break;
        Activate();
        Invalidate();
        return;
    case UiEventKeyDown:
        if (!IsEnabled() || event.chKey != VK_RETURN)
            break;
        Activate();
        Invalidate();
        return;
    case UiEventButtonDown:
        if (!IsEnabled())
            break;
        // Ctrl toggles the row and wins over Shift; Shift-click passes the range to the owner with
        // SelectRange(m_iIndex); a plain click selects.
        if (CtrlHeld())
            SelectMulti(!IsSelected());
        else if (!ShiftHeld())
            Select();
        else if (m_pOwner != nullptr)
            m_pOwner->SelectRange(m_iIndex);
        return;
    case UiEventButtonUp:
        if (!IsEnabled())
            break;
        if (m_pManager != nullptr)
            m_pManager->SendNotify(this, L"itemclick");
        return;
    case UiEventMouseMove:
        return;
    case UiEventMouseEnter:
        if (!IsEnabled())
            break;
        // Entering and leaving are also reported as notifications that carry the event's
        // parameters.
        if (m_pManager != nullptr)
            m_pManager->SendNotify(this, L"enterlistcontain", event.wParam, event.lParam);
        m_uButtonState |= kStateHot;
        Invalidate();
        return;
    case UiEventMouseLeave:
        if ((m_uButtonState & kStateHot) == 0)
            break;
        if (m_pManager != nullptr)
            m_pManager->SendNotify(this, L"leavelistcontain", event.wParam, event.lParam);
        m_uButtonState &= ~kStateHot;
        Invalidate();
        return;
    case UiEventTimer:
        // Timer events become a timer notification and are not passed on.
        if (m_pManager != nullptr)
            m_pManager->SendNotify(this, L"timer", event.wParam, event.lParam);
        return;
    case UiEventContextMenu:
        // A context menu is reported only when the control has it turned on; otherwise the event
        // goes to the owner.
        if (!IsContextMenuUsed())
            break;
        if (m_pManager != nullptr)
            m_pManager->SendNotify(this, L"menu", event.wParam, event.lParam);
        return;
    default:
        break;
    }
    if (m_pOwner != nullptr)
        m_pOwner->DoEvent(event);
    else
        CControlUI::DoEvent(event);
}

void CListContainerElementUI::DoPaint(HDC hDC, const RECT& rcPaint)
{
    if (!Meets(rcPaint, m_rcItem))
        return;
    // The background is drawn first, then the box paints its children over it.
    DrawItemBk(hDC, m_rcItem);
    CHorizontalLayoutUI::DoPaint(hDC, rcPaint);
}

void CListContainerElementUI::DrawItemText(HDC hDC, const RECT& rcItem)
{
    if (m_pOwner == nullptr)
        return;
    const CUIString text = GetText();
    if (text.IsEmpty())
        return;
    const TListInfoUI& info = *m_pOwner->GetListInfo();
    // Same colour rules as the label row, taken straight from the mixin's state.
    DrawRowText(hDC, m_pManager, Deflated(rcItem, ScaledPadding(m_pManager, info.rcTextPadding)), info, text,
                StateColor(info, m_uButtonState, m_bSelected, IsEnabled()));
}

}  // namespace SkinUI
