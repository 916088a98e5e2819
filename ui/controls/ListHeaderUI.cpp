/*
 * Lays out and drives a list's column header. The header places its shown, non-float items across
 * its width, sizing each by its estimated width or, as a scale header, by a percentage of its
 * width less the body's vertical scroll bar. Header items draw state images, a separator image and
 * a caption. Dragging the separator strip resizes a column: the drag sets the item's fixed width
 * and asks the parent to lay out again, which brings the new width back through SetPos. The
 * listvalues helpers parse colours and alignment words from markup.
 */
#include "ui/controls/ListHeaderUI.h"

#include <algorithm>
#include <cwchar>
#include <vector>

#include "ui/core/ControlFactory.h"
#include "ui/core/DPI.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/RenderEngine.h"
#include "ui/core/ScrollBarUI.h"

namespace SkinUI {

namespace {

const CControlRegistration kListHeader(L"CListHeaderUI", &CListHeaderUI::CreateControl);
const CControlRegistration kListHeaderItem(L"CListHeaderItemUI", &CListHeaderItemUI::CreateControl);

// The hit strip extends the separator 4 pixels into the item, so a 1-pixel separator gives a
// 5-pixel grab area.
constexpr int kSeparatorGrip = 4;

int Clamp(int value, int minimum, int maximum)
{
    // If minimum exceeds maximum, the maximum wins.
    return std::min(std::max(value, minimum), maximum);
}

}  // namespace

namespace listvalues {

DWORD ReadColor(const wchar_t* pstrValue)
{
    // A leading '#' is optional and the rest is read as hex, e.g. "#FF0000FF" gives 0xFF0000FF;
    // null or unparsable text gives 0.
    if (pstrValue == nullptr)
        return 0;
    if (*pstrValue == L'#')
        ++pstrValue;
    return static_cast<DWORD>(std::wcstoul(pstrValue, nullptr, 16));
}

UINT ApplyAlign(UINT style, const wchar_t* pstrValue)
{
    // Words are searched anywhere in the value and applied in the order left, center, right, so
    // "left right" ends up right-aligned; unknown words change nothing. pstrValue must not be
    // null.
    if (std::wcsstr(pstrValue, L"left") != nullptr)
        style &= ~(DT_CENTER | DT_RIGHT);
    if (std::wcsstr(pstrValue, L"center") != nullptr) {
        style &= ~DT_RIGHT;
        style |= DT_CENTER;
    }
    if (std::wcsstr(pstrValue, L"right") != nullptr) {
        style &= ~DT_CENTER;
        style |= DT_RIGHT;
    }
    return style;
}

UINT ApplyVAlign(UINT style, const wchar_t* pstrValue)
{
    // Same scheme for vertical alignment, applied in the order top, vcenter, bottom; pstrValue
    // must not be null.
    if (std::wcsstr(pstrValue, L"top") != nullptr)
        style &= ~(DT_VCENTER | DT_BOTTOM);
    if (std::wcsstr(pstrValue, L"vcenter") != nullptr) {
        style &= ~DT_BOTTOM;
        style |= DT_VCENTER;
    }
    if (std::wcsstr(pstrValue, L"bottom") != nullptr) {
        style &= ~DT_VCENTER;
        style |= DT_BOTTOM;
    }
    return style;
}

}  // namespace listvalues

// ---- header ----

CControlUI* CListHeaderUI::CreateControl()
{
    return new CListHeaderUI();
}

const wchar_t* CListHeaderUI::GetClass() const
{
    return L"ListHeaderUI";
}

void* CListHeaderUI::GetInterface(const wchar_t* pstrName)
{
    if (pstrName != nullptr && NameIs(pstrName, L"ListHeader"))
        return this;
    return CHorizontalLayoutUI::GetInterface(pstrName);
}

int CListHeaderUI::ScaleReference() const
{
    // The reference width for scale percentages is the header's own width, less the parent's
    // vertical scroll bar width whenever that bar exists, shown or not, e.g. 400 - 12 = 388.
    int width = m_rcItem.right - m_rcItem.left;
    auto* parent = m_pParent != nullptr ? static_cast<CContainerUI*>(m_pParent->GetInterface(L"Container")) : nullptr;
    if (parent != nullptr && parent->GetVerticalScrollBar() != nullptr)
        width -= parent->GetVerticalScrollBar()->GetFixedWidth();
    return width;
}

// Measures every shown item once (a scale header by its scale of the reference width), shares
// the width as the box layouts do, then places each item once.
void CListHeaderUI::SetPos(RECT rc, bool bNeedInvalidate)
{
    // Skips the horizontal layout's own placement; the items are placed below.
    CControlUI::SetPos(rc, bNeedInvalidate);
    const RECT inset = GetInset();
    const RECT inner { m_rcItem.left + inset.left, m_rcItem.top + inset.top, m_rcItem.right - inset.right,
                       m_rcItem.bottom - inset.bottom };
    // An empty header still takes its rectangle but places nothing.
    if (m_items.IsEmpty())
        return;
    const SIZE available { inner.right - inner.left, inner.bottom - inner.top };
    const int childPadding = GetChildPadding();
    const int reference = ScaleReference();

    std::vector<int> shared;  // the visible, non-float items in order
    std::vector<ExtentRequest> requests;
    int pads = 0;
    for (int i = 0; i < m_items.GetSize(); ++i) {
        CControlUI* item = GetItemAt(i);
        if (!item->IsVisible() || item->IsFloat())
            continue;
        auto* headerItem = static_cast<CListHeaderItemUI*>(item->GetInterface(L"ListHeaderItem"));
        // A scale item takes its percentage of the reference, truncated, e.g. 25 of 388 gives 97;
        // other items use their estimated width.
        const int width = m_bIsScaleHeader && headerItem != nullptr
            ? static_cast<int>(static_cast<float>(headerItem->GetScale()) * static_cast<float>(reference) / 100.0f)
            : item->EstimateSize(available).cx;
        shared.push_back(i);
        requests.push_back(ExtentRequest { width, item->GetMinWidth(), item->GetMaxWidth() });
        const RECT pad = item->GetPadding();
        pads += pad.left + pad.right;
    }
    // Gaps fall only between shared items, e.g. 3 items with a child padding of 2 take 4 pixels.
    const int gaps = requests.empty() ? 0 : childPadding * (static_cast<int>(requests.size()) - 1);
    // widths[k] is used for shared[k] below, so ShareExtent must return one width per request, in
    // the same order.
    const std::vector<int> widths = ShareExtent(available.cx - pads - gaps, requests);

    // Float items are placed by their own float rules and take no share of the width.
    for (int i = 0; i < m_items.GetSize(); ++i) {
        CControlUI* item = GetItemAt(i);
        if (item->IsVisible() && item->IsFloat())
            SetFloatPos(i);
    }
    int x = inner.left;
    for (size_t k = 0; k < shared.size(); ++k) {
        CControlUI* item = GetItemAt(shared[k]);
        const RECT pad = item->GetPadding();
        const int width = widths[k];
        int height = item->GetFixedHeight();
        // A zero fixed height fills the inner height less the vertical padding; the minimum and
        // maximum height then apply.
        if (height == 0)
            height = std::max(0, available.cy - pad.top - pad.bottom);
        height = Clamp(height, item->GetMinHeight(), item->GetMaxHeight());
        // The right padding lies inside the item's own rectangle.
        const RECT place { x + pad.left, inner.top + pad.top, x + pad.left + width + pad.right, inner.top + pad.top + height };
        // Passes false, so placing an item does not invalidate it.
        item->SetPos(place, false);
        // Advance by the width, both paddings and the child padding, e.g. x 0, width 97, padding 2
        // and 2, child padding 1 gives a next x of 102.
        x += width + pad.left + pad.right + childPadding;
    }
}

void CListHeaderUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue)
{
    if (NameIs(pstrName, L"scaleheader"))
        SetScaleHeader(ReadBool(pstrValue));
    else
        CHorizontalLayoutUI::SetAttribute(pstrName, pstrValue);
}

SIZE CListHeaderUI::EstimateSize(SIZE szAvailable)
{
    // Height is the fixed height, else the larger of the tallest item and the default font height
    // plus 6. Width is the sum of every item's estimate, hidden and float items included.
    SIZE size { 0, GetFixedHeight() };
    if (size.cy == 0 && m_pManager != nullptr) {
        for (int i = 0; i < m_items.GetSize(); ++i)
            size.cy = std::max<LONG>(size.cy, GetItemAt(i)->EstimateSize(szAvailable).cy);
        size.cy = std::max<LONG>(size.cy, m_pManager->GetDefaultFontInfo()->tm.tmHeight + 6);
    }
    for (int i = 0; i < m_items.GetSize(); ++i)
        size.cx += GetItemAt(i)->EstimateSize(szAvailable).cx;
    return size;
}

// ---- header item ----

template <class TBase>
CListHeaderItemBaseUI<TBase>::CListHeaderItemBaseUI()
{
    // Columns start with a 16-pixel minimum width, and a separator drag stops above it.
    this->SetMinWidth(16);
}

template <class TBase>
UINT CListHeaderItemBaseUI<TBase>::GetControlFlags() const
{
    // The cursor flag is set only while the item is enabled and has a nonzero separator.
    return this->IsEnabled() && m_iSepWidth != 0 ? ControlFlagSetCursor : 0;
}

template <class TBase>
void CListHeaderItemBaseUI<TBase>::SetEnabled(bool bEnable)
{
    TBase::SetEnabled(bEnable);
    if (!this->IsEnabled())
        m_uButtonState = 0;
}

template <class TBase>
void CListHeaderItemBaseUI<TBase>::SetDragable(bool bDragable)
{
    m_bDragable = bDragable;
    // Turning dragging off ends any drag in progress.
    if (!m_bDragable)
        m_uButtonState &= ~kStateCaptured;
}

template <class TBase>
void CListHeaderItemBaseUI<TBase>::SetTextStyle(UINT uStyle)
{
    m_uTextStyle = uStyle;
    this->Invalidate();
}

template <class TBase>
void CListHeaderItemBaseUI<TBase>::SetTextPadding(RECT rc)
{
    m_rcTextPadding = rc;
    this->Invalidate();
}

template <class TBase>
void CListHeaderItemBaseUI<TBase>::SetShowHtml(bool bShowHtml)
{
    // Unlike the other setters, an unchanged value causes no repaint.
    if (m_bShowHtml == bShowHtml)
        return;
    m_bShowHtml = bShowHtml;
    this->Invalidate();
}

template <class TBase>
void CListHeaderItemBaseUI<TBase>::SetImage(CUIString& slot, const wchar_t* pStrImage)
{
    // Assigns and repaints even when the value is unchanged.
    slot = pStrImage;
    this->Invalidate();
}

template <class TBase>
void CListHeaderItemBaseUI<TBase>::SetNormalImage(const wchar_t* pStrImage)
{
    SetImage(m_sNormalImage, pStrImage);
}

template <class TBase>
void CListHeaderItemBaseUI<TBase>::SetHotImage(const wchar_t* pStrImage)
{
    SetImage(m_sHotImage, pStrImage);
}

template <class TBase>
void CListHeaderItemBaseUI<TBase>::SetPushedImage(const wchar_t* pStrImage)
{
    SetImage(m_sPushedImage, pStrImage);
}

template <class TBase>
void CListHeaderItemBaseUI<TBase>::SetFocusedImage(const wchar_t* pStrImage)
{
    SetImage(m_sFocusedImage, pStrImage);
}

template <class TBase>
void CListHeaderItemBaseUI<TBase>::SetSepImage(const wchar_t* pStrImage)
{
    SetImage(m_sSepImage, pStrImage);
}

template <class TBase>
RECT CListHeaderItemBaseUI<TBase>::GetThumbRect() const
{
    // The sign picks the side: a positive width puts the separator at the right edge, a negative
    // one at the left, -m_iSepWidth wide, e.g. an item spanning 100..200 with -3 gives 100..103. A
    // width of 0 gives an empty rectangle at the right edge.
    if (m_iSepWidth >= 0)
        return { this->m_rcItem.right - m_iSepWidth, this->m_rcItem.top, this->m_rcItem.right, this->m_rcItem.bottom };
    return { this->m_rcItem.left, this->m_rcItem.top, this->m_rcItem.left - m_iSepWidth, this->m_rcItem.bottom };
}

template <class TBase>
RECT CListHeaderItemBaseUI<TBase>::HitStrip() const
{
    RECT strip = GetThumbRect();
    // The strip is always widened toward the item's inside.
    if (m_iSepWidth >= 0)
        strip.left -= kSeparatorGrip;
    else
        strip.right += kSeparatorGrip;
    return strip;
}

template <class TBase>
void CListHeaderItemBaseUI<TBase>::DoEvent(TEventUI& event)
{
    // With mouse input off, mouse events go to the parent.
    if (!this->IsMouseEnabled() && event.Type > UiEventMouseBegin && event.Type < UiEventMouseEnd) {
        if (this->m_pParent != nullptr)
            this->m_pParent->DoEvent(event);
        else
            TBase::DoEvent(event);
        return;
    }
    // Focus changes repaint for the focused image and then continue to the base.
    if (event.Type == UiEventSetFocus || event.Type == UiEventKillFocus)
        this->Invalidate();
    const RECT strip = HitStrip();
    switch (event.Type) {
    case UiEventButtonDown:
    case UiEventDblClick:
        if (!this->IsEnabled())
            return;
        // A press on the strip starts a drag only when the item is draggable and is never a click;
        // elsewhere the item becomes pushed and sends its click notification.
        if (::PtInRect(&strip, event.ptMouse)) {
            if (m_bDragable) {
                m_uButtonState |= kStateCaptured;
                m_ptLastMouse = event.ptMouse;
                // The drag starts from the current width in device pixels.
                m_nDragWidth = this->m_rcItem.right - this->m_rcItem.left;
            }
            return;
        }
        m_uButtonState |= kStatePushed;
        if (this->m_pManager != nullptr)
            this->m_pManager->SendNotify(this, ClickNotification());
        this->Invalidate();
        return;
    case UiEventButtonUp:
        if ((m_uButtonState & kStateCaptured) != 0) {
            m_uButtonState &= ~kStateCaptured;
            // At the end of a drag the parent lays out again with the new fixed width.
            this->NeedParentUpdate();
        } else if ((m_uButtonState & kStatePushed) != 0) {
            m_uButtonState &= ~kStatePushed;
            this->Invalidate();
        }
        return;
    case UiEventMouseMove: {
        if ((m_uButtonState & kStateCaptured) == 0)
            return;
        const int dx = event.ptMouse.x - m_ptLastMouse.x;
        // A left-side separator mirrors the motion, so moving the mouse left widens the column;
        // e.g. width 120 with the mouse 15 right of the right separator gives 135.
        const int width = m_iSepWidth >= 0 ? m_nDragWidth + dx : m_nDragWidth - dx;
        // Widths at or below the minimum are ignored without moving m_ptLastMouse, so later moves
        // still measure from the last accepted point.
        if (width <= this->GetMinWidth())
            return;
        // The drag runs in device pixels; the fixed width is kept in skin units.
        m_nDragWidth = width;
        m_ptLastMouse = event.ptMouse;
        this->SetFixedWidth(this->m_pManager != nullptr ? this->m_pManager->GetDPIObj()->ScaleBack(width) : width);
        this->NeedParentUpdate();
        return;
    }
    case UiEventSetCursor:
        // The sizing cursor appears only over the strip of an enabled, draggable item; otherwise
        // the base sets the cursor.
        if (this->IsEnabled() && m_bDragable && ::PtInRect(&strip, event.ptMouse)) {
            ::SetCursor(::LoadCursor(nullptr, IDC_SIZEWE));
            return;
        }
        break;
    case UiEventMouseEnter:
        if (this->IsEnabled()) {
            m_uButtonState |= kStateHot;
            this->Invalidate();
        }
        return;
    case UiEventMouseLeave:
        if (this->IsEnabled()) {
            m_uButtonState &= ~kStateHot;
            this->Invalidate();
        }
        return;
    default:
        break;
    }
    // Unhandled events and a set-cursor outside the strip go to the base control.
    TBase::DoEvent(event);
}

template <class TBase>
void CListHeaderItemBaseUI<TBase>::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue)
{
    // align and endellipsis change the text style without a repaint, unlike SetTextStyle.
    if (this->NameIs(pstrName, L"dragable"))
        SetDragable(this->ReadBool(pstrValue));
    else if (this->NameIs(pstrName, L"sepwidth"))
        this->SetSepWidth(this->ReadInt(pstrValue));
    else if (this->NameIs(pstrName, L"align"))
        m_uTextStyle = listvalues::ApplyAlign(m_uTextStyle, pstrValue);
    else if (this->NameIs(pstrName, L"endellipsis"))
        m_uTextStyle = this->ReadBool(pstrValue) ? (m_uTextStyle | DT_END_ELLIPSIS) : (m_uTextStyle & ~DT_END_ELLIPSIS);
    else if (this->NameIs(pstrName, L"font"))
        this->SetFont(this->ReadInt(pstrValue));
    else if (this->NameIs(pstrName, L"textcolor"))
        this->SetTextColor(listvalues::ReadColor(pstrValue));
    else if (this->NameIs(pstrName, L"textpadding"))
        SetTextPadding(this->ReadNumberList(pstrValue));
    else if (this->NameIs(pstrName, L"showhtml"))
        SetShowHtml(this->ReadBool(pstrValue));
    else if (this->NameIs(pstrName, L"normalimage"))
        SetNormalImage(pstrValue);
    else if (this->NameIs(pstrName, L"hotimage"))
        SetHotImage(pstrValue);
    else if (this->NameIs(pstrName, L"pushedimage"))
        SetPushedImage(pstrValue);
    else if (this->NameIs(pstrName, L"focusedimage"))
        SetFocusedImage(pstrValue);
    else if (this->NameIs(pstrName, L"sepimage"))
        SetSepImage(pstrValue);
    else
        TBase::SetAttribute(pstrName, pstrValue);
}

template <class TBase>
SIZE CListHeaderItemBaseUI<TBase>::EstimateSize(SIZE szAvailable)
{
    // With a fixed height or no manager the base estimate is used; otherwise the fixed width and
    // the default font height plus 14.
    if (this->GetFixedHeight() != 0 || this->m_pManager == nullptr)
        return TBase::EstimateSize(szAvailable);
    return { this->GetFixedWidth(), this->m_pManager->GetDefaultFontInfo()->tm.tmHeight + 14 };
}

template <class TBase>
void CListHeaderItemBaseUI<TBase>::PaintStatusImage(HDC hDC)
{
    // The focus bit is refreshed at paint time from the real focus.
    if (this->IsFocused())
        m_uButtonState |= kStateFocused;
    else
        m_uButtonState &= ~kStateFocused;
    const CUIString* state = nullptr;
    // Image precedence is pushed, then hot, then focused; a state whose image is empty draws the
    // normal image instead.
    if ((m_uButtonState & kStatePushed) != 0)
        state = &m_sPushedImage;
    else if ((m_uButtonState & kStateHot) != 0)
        state = &m_sHotImage;
    else if ((m_uButtonState & kStateFocused) != 0)
        state = &m_sFocusedImage;
    if (state != nullptr) {
        if (state->IsEmpty() && !m_sNormalImage.IsEmpty())
            this->DrawImage(hDC, m_sNormalImage);
        if (!state->IsEmpty())
            this->DrawImage(hDC, *state);
    } else if (!m_sNormalImage.IsEmpty()) {
        this->DrawImage(hDC, m_sNormalImage);
    }
    if (m_sSepImage.IsEmpty())
        return;
    // "dest" is read in skin units and scaled by the image drawing, so the strip goes back to
    // skin units here; written in device pixels it would land outside the item at other DPIs.
    RECT strip = GetThumbRect();
    ::OffsetRect(&strip, -this->m_rcItem.left, -this->m_rcItem.top);
    // The rectangle is made relative to the item, e.g. an item spanning 200..300 with separator
    // width 2 gives 98..100, before it is scaled back.
    if (this->m_pManager != nullptr)
        this->m_pManager->GetDPIObj()->ScaleBack(&strip);
    CUIString modifier;
    modifier.SmallFormat(L"dest='%d,%d,%d,%d'", strip.left, strip.top, strip.right, strip.bottom);
    this->DrawImage(hDC, m_sSepImage, modifier);
}

template <class TBase>
void CListHeaderItemBaseUI<TBase>::PaintText(HDC hDC)
{
    // No indent and no extra style here; PaintCaption accepts them for derived items.
    PaintCaption(hDC, 0, 0);
}

template <class TBase>
void CListHeaderItemBaseUI<TBase>::PaintCaption(HDC hDC, int indent, UINT extraStyle)
{
    if (this->m_pManager == nullptr)
        return;
    // A text colour of 0 is replaced with the manager's default, and that replacement is kept from
    // then on.
    if (m_dwTextColor == 0)
        m_dwTextColor = this->m_pManager->GetDefaultFontColor();
    const CUIString text = this->GetText();
    if (text.IsEmpty())
        return;
    // Padding is scaled to the DPI, and the indent adds to the left padding only.
    const RECT padding = this->ScaleValue(m_rcTextPadding);
    const RECT& item = this->m_rcItem;
    RECT rcText { item.left + padding.left + indent, item.top + padding.top, item.right - padding.right,
                  item.bottom - padding.bottom };
    const UINT style = m_uTextStyle | extraStyle;
    if (m_bShowHtml) {
        int links = 0;
        CRenderEngine::DrawHtmlText(hDC, this->m_pManager, rcText, text, m_dwTextColor, nullptr, nullptr, links, style);
    } else {
        CRenderEngine::DrawTextW(hDC, this->m_pManager, rcText, text, m_dwTextColor, m_iFont, style);
    }
}

// Explicit instantiations for the two bases header items are built on.
template class CListHeaderItemBaseUI<CContainerUI>;
template class CListHeaderItemBaseUI<CHorizontalLayoutUI>;

CControlUI* CListHeaderItemUI::CreateControl()
{
    return new CListHeaderItemUI();
}

const wchar_t* CListHeaderItemUI::GetClass() const
{
    return L"ListHeaderItemUI";
}

void* CListHeaderItemUI::GetInterface(const wchar_t* pstrName)
{
    if (pstrName != nullptr && NameIs(pstrName, L"ListHeaderItem"))
        return this;
    return CContainerUI::GetInterface(pstrName);
}

void CListHeaderItemUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue)
{
    // Sets the item's percentage of the reference width, used when the header is a scale header.
    if (NameIs(pstrName, L"scale"))
        SetScale(ReadInt(pstrValue));
    else
        CListHeaderItemBaseUI::SetAttribute(pstrName, pstrValue);
}

}  // namespace SkinUI
