/*
 * Lays out vertical and horizontal boxes through one code path: an Axis value maps the stacking
 * and cross axes onto rectangle and size fields, Gather measures each visible child once and
 * shares the main extent, MeasureUnderScrollBars settles the bars around that measurement, and
 * Place sets every child's rectangle from the plan. A box may also carry a separator band on one
 * edge that the user drags to resize the box. The drag state lives in the box's BoxSeparator, and
 * unless immediate mode is on, the new edge is only previewed through post-paint until the button
 * is released.
 */
#include "ui/core/BoxLayoutUI.h"

#include <algorithm>
#include <vector>

#include "ui/core/DPI.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/RenderEngine.h"
#include "ui/core/ScrollBarUI.h"
#include "ui/core/UIDefines.h"

namespace SkinUI {

namespace {

// Bit in the separator's button state that marks a drag in progress.
constexpr UINT kSeparatorCaptured = 0x40;
// Fill colour of the preview band drawn during a drag that is not immediate.
constexpr DWORD kSeparatorPreviewColor = 0xAA000000;

// One axis of a box: "main" is the stacking axis, "cross" the other one. Every helper reads the
// same accessors for both boxes, so the two layouts cannot drift apart.
struct Axis {
    bool vertical;

    int Main(SIZE s) const { return vertical ? s.cy : s.cx; }
    int Cross(SIZE s) const { return vertical ? s.cx : s.cy; }
    // Make takes the main extent first: on a vertical axis Make(30, 100) is 100 wide and 30 high.
    SIZE Make(int main, int cross) const { return vertical ? SIZE { cross, main } : SIZE { main, cross }; }
    int MainBefore(const RECT& r) const { return vertical ? r.top : r.left; }
    int MainAfter(const RECT& r) const { return vertical ? r.bottom : r.right; }
    int CrossBefore(const RECT& r) const { return vertical ? r.left : r.top; }
    int CrossAfter(const RECT& r) const { return vertical ? r.right : r.bottom; }
    RECT Rect(int mainStart, int mainEnd, int crossStart, int crossEnd) const
    {
        return vertical ? RECT { crossStart, mainStart, crossEnd, mainEnd } : RECT { mainStart, crossStart, mainEnd, crossEnd };
    }

    int FixedMain(const CControlUI* c) const { return vertical ? c->GetFixedHeight() : c->GetFixedWidth(); }
    int FixedCross(const CControlUI* c) const { return vertical ? c->GetFixedWidth() : c->GetFixedHeight(); }
    int MinMain(const CControlUI* c) const { return vertical ? c->GetMinHeight() : c->GetMinWidth(); }
    int MaxMain(const CControlUI* c) const { return vertical ? c->GetMaxHeight() : c->GetMaxWidth(); }
    int MinCross(const CControlUI* c) const { return vertical ? c->GetMinWidth() : c->GetMinHeight(); }
    int MaxCross(const CControlUI* c) const { return vertical ? c->GetMaxWidth() : c->GetMaxHeight(); }
    // A fixed size wins over the maximum as the bound a child is measured against.
    int MainLimit(const CControlUI* c) const { return FixedMain(c) > 0 ? FixedMain(c) : MaxMain(c); }
    int CrossLimit(const CControlUI* c) const { return FixedCross(c) > 0 ? FixedCross(c) : MaxCross(c); }

    // The main bar scrolls along the stacking axis, so a vertical box's main bar is its vertical
    // one.
    CScrollBarUI* MainBar(const CContainerUI& box) const
    {
        return vertical ? box.OwnVerticalScrollBar() : box.OwnHorizontalScrollBar();
    }
    CScrollBarUI* CrossBar(const CContainerUI& box) const
    {
        return vertical ? box.OwnHorizontalScrollBar() : box.OwnVerticalScrollBar();
    }
};

bool Shown(const CScrollBarUI* bar)
{
    return bar != nullptr && bar->IsVisible();
}

// When the minimum exceeds the maximum, the maximum wins: ClampExtent(5, 40, 30) is 30.
int ClampExtent(int value, int minimum, int maximum)
{
    return std::min(std::max(value, minimum), maximum);
}

// The scroll state a box's placement reads, taken when its children are measured.
struct BarState {
    int mainPos { 0 };
    int crossRange { 0 };
    int crossPos { 0 };
};

// One child as measured: its index, padding and single estimate, and its extent on the stack.
struct StackEntry {
    int index { 0 };
    RECT pad {};
    SIZE estimate {};
    int extent { 0 };
};

// Everything a box's placement needs, gathered once before any child is placed.
struct StackPlan {
    RECT inner {};
    int availMain { 0 };
    int availCross { 0 };
    BarState bars;
    std::vector<StackEntry> stacked;  // the visible, non-float children in order
    std::vector<int> floating;        // indices of the visible float children
    SIZE needed {};
};

// The cross-axis span of a child of the given extent, by the box's alignment and cross scroll bar.
void PlaceCross(const Axis& axis, const CContainerUI& box, const StackPlan& plan, const RECT& padding, int extent,
                int* start, int* end)
{
    const RECT& inner = plan.inner;
    const int range = plan.bars.crossRange, pos = plan.bars.crossPos;
    // A vertical box aligns children across by its horizontal alignment, a horizontal box by its
    // vertical alignment.
    const UINT align = axis.vertical ? box.GetChildAlign() : box.GetChildVAlign();
    const bool centre = axis.vertical ? align == DT_CENTER : align == DT_VCENTER;
    const bool atEnd = axis.vertical ? align == DT_RIGHT : align == DT_BOTTOM;
    if (centre) {
        // Centred on the middle of the whole scrollable cross extent, shifted by the scroll
        // position: inner 0 to 100, range 40 and position 10 give a middle of 60.
        const int middle = (axis.CrossBefore(inner) + axis.CrossAfter(inner)) / 2 + (range / 2 - pos);
        *start = middle - extent / 2;
        *end = *start + extent;
    } else if (atEnd) {
        // End alignment counts back from the far end of the scrollable extent, less the child's
        // end padding.
        const int edge = axis.CrossAfter(inner) + (range - pos);
        *end = edge - axis.CrossAfter(padding);
        *start = *end - extent;
    } else {
        // Start alignment is taken for every other alignment value.
        const int edge = axis.CrossBefore(inner) - pos;
        *start = edge + axis.CrossBefore(padding);
        *end = *start + extent;
    }
}

// The inner rectangle, the available size over the whole scrollable extent and the scroll state.
void MeasureFrame(const CContainerUI& box, const Axis& axis, StackPlan* plan)
{
    const RECT& item = box.GetPos();
    const RECT inset = box.GetInset();
    RECT& inner = plan->inner;
    inner = RECT { item.left + inset.left, item.top + inset.top, item.right - inset.right, item.bottom - inset.bottom };
    const CScrollBarUI* vbar = box.OwnVerticalScrollBar();
    const CScrollBarUI* hbar = box.OwnHorizontalScrollBar();
    // Shown bars take their size from the inner rectangle.
    if (Shown(vbar))
        inner.right -= vbar->GetFixedWidth();
    if (Shown(hbar))
        inner.bottom -= hbar->GetFixedHeight();
    SIZE available { inner.right - inner.left, inner.bottom - inner.top };
    // The available size grows by each bar's range, so children are measured against the whole
    // content, not only the visible part: a 200-pixel view with range 300 offers 500.
    if (Shown(hbar))
        available.cx += hbar->GetScrollRange();
    if (Shown(vbar))
        available.cy += vbar->GetScrollRange();
    plan->availMain = axis.Main(available);
    plan->availCross = axis.Cross(available);
    const CScrollBarUI* mainBar = axis.MainBar(box);
    const CScrollBarUI* crossBar = axis.CrossBar(box);
    plan->bars.mainPos = Shown(mainBar) ? mainBar->GetScrollPos() : 0;
    plan->bars.crossRange = Shown(crossBar) ? crossBar->GetScrollRange() : 0;
    plan->bars.crossPos = Shown(crossBar) ? crossBar->GetScrollPos() : 0;
}

// Children of a fixed extent, each scaled and rounded on its own, can overrun by a pixel or two
// the box they filled exactly unscaled (two 12-pixel buttons in a 24-pixel column make 17 + 17 in
// 33 at 138 %). When the overrun is only rounding, the last of them give it back, a pixel each.
void TrimRoundingOverrun(const CContainerUI& box, int available, const std::vector<ExtentRequest>& requests,
                         std::vector<int>* extents)
{
    CPaintManagerUI* manager = box.GetManager();
    // At 100 % no size is rounded, so there is nothing to give back.
    if (manager == nullptr || manager->GetDPIObj()->GetScale() == 100)
        return;
    const CDPI& dpi = *manager->GetDPIObj();
    // overrun starts at minus the space, so after the loop it holds the excess; fixed counts the
    // children with an estimate.
    int overrun = -available, unscaled = 0, fixed = 0;
    for (size_t k = 0; k < extents->size(); ++k) {
        overrun += (*extents)[k];
        unscaled += dpi.ScaleBack((*extents)[k]);
        fixed += requests[k].estimate != 0;
    }
    // Trims only when the excess is at most a pixel per fixed child and the unscaled sizes still
    // fit the unscaled space; a larger excess is a real overflow and stays.
    if (overrun <= 0 || overrun > fixed || unscaled > dpi.ScaleBack(available))
        return;
    // From the last child backwards, a pixel each, skipping sharing children and any already at
    // their minimum or at one pixel.
    for (size_t k = extents->size(); k-- > 0 && overrun > 0;) {
        int& extent = (*extents)[k];
        if (requests[k].estimate == 0 || extent <= requests[k].minimum || extent <= 1)
            continue;
        --extent;
        --overrun;
    }
}

// Measures every child once with the scroll bars as they stand and shares the stacking extent.
StackPlan Gather(const CContainerUI& box, const Axis& axis)
{
    StackPlan plan;
    MeasureFrame(box, axis, &plan);
    const int availMain = plan.availMain;
    // With no children only the frame is measured and the needed size stays zero.
    if (box.OwnCount() == 0)
        return plan;

    std::vector<ExtentRequest> requests;
    requests.reserve(static_cast<size_t>(box.OwnCount()));
    plan.stacked.reserve(requests.capacity());
    int pads = 0, neededCross = 0;
    for (int i = 0; i < box.OwnCount(); ++i) {
        CControlUI* child = box.OwnItemAt(i);
        // Hidden children take no space and are not measured.
        if (!child->IsVisible())
            continue;
        if (child->IsFloat()) {
            plan.floating.push_back(i);
            continue;
        }
        const RECT pad = child->GetPadding();
        const int crossPads = axis.CrossBefore(pad) + axis.CrossAfter(pad);
        // Each child is estimated once against the main space and the cross space less its cross
        // padding, both capped by its fixed or maximum size.
        const SIZE est = child->EstimateSize(axis.Make(std::min(availMain, axis.MainLimit(child)),
                                                       std::min(plan.availCross - crossPads, axis.CrossLimit(child))));
        plan.stacked.push_back(StackEntry { i, pad, est, 0 });
        // A zero main estimate marks a child that shares the leftover space in ShareExtent.
        requests.push_back(ExtentRequest { axis.Main(est), axis.MinMain(child), axis.MaxMain(child) });
        pads += axis.MainBefore(pad) + axis.MainAfter(pad);
        // A negative cross estimate counts as 0 before clamping to the child's own limits.
        const int cross = ClampExtent(std::max(axis.Cross(est), 0), axis.MinCross(child), axis.MaxCross(child));
        neededCross = std::max(neededCross, cross + crossPads);
    }
    // Child padding goes only between stacked children: three children have two gaps.
    const int gaps = box.GetChildPadding() * (static_cast<int>(plan.stacked.size()) - 1);
    std::vector<int> extents = ShareExtent(availMain - pads - gaps, requests);
    // Trimming works on the same space the sharing used, so both agree on what fits.
    TrimRoundingOverrun(box, availMain - pads - gaps, requests, &extents);
    int neededMain = pads + gaps;
    for (size_t k = 0; k < extents.size(); ++k) {
        plan.stacked[k].extent = extents[k];
        neededMain += extents[k];
    }
    // The needed size is the summed main extents with pads and gaps, and the widest cross extent
    // with its padding.
    plan.needed = axis.Make(neededMain, neededCross);
    return plan;
}

// Places every child once from the plan: the stacked ones along the axis, the float ones by
// their own rules.
void Place(CBoxLayoutUI& box, const Axis& axis, const StackPlan& plan)
{
    // Float children are placed first by their own rules and take no part in the stack.
    for (int index : plan.floating)
        box.OwnItemAt(index)->SetPos(box.ChildPos(index, box.FloatPos(index)), false);
    const int childPadding = box.GetChildPadding();
    // The cursor starts at the inner edge moved back by the main scroll position, so scrolling
    // shifts every stacked child alike.
    int cursor = axis.MainBefore(plan.inner) - plan.bars.mainPos;
    for (const StackEntry& entry : plan.stacked) {
        CControlUI* child = box.OwnItemAt(entry.index);
        // A missing child stops placement, leaving the rest where they were.
        if (child == nullptr)
            return;
        const RECT& pad = entry.pad;
        const int crossPads = axis.CrossBefore(pad) + axis.CrossAfter(pad);
        int cross = axis.Cross(entry.estimate);
        // Without a fixed cross size a child fills the cross space less padding, within its
        // minimum and maximum; with one it keeps its estimate.
        if (axis.FixedCross(child) <= 0)
            cross = std::max(std::min(plan.availCross - crossPads, axis.MaxCross(child)), axis.MinCross(child));
        int crossStart = 0, crossEnd = 0;
        PlaceCross(axis, box, plan, pad, cross, &crossStart, &crossEnd);
        const int mainStart = cursor + axis.MainBefore(pad);
        child->SetPos(box.ChildPos(entry.index, axis.Rect(mainStart, mainStart + entry.extent, crossStart, crossEnd)),
                      false);
        // Advances past the child, its padding on both sides and the gap before the next.
        cursor += entry.extent + axis.MainBefore(pad) + axis.MainAfter(pad) + childPadding;
    }
}

// Lays out a box whose own rectangle is already stored: measure, decide the scroll bars, place.
void LayoutBox(CBoxLayoutUI& box, const Axis& axis)
{
    // Measurement is handed over as a callable, and the plan MeasureUnderScrollBars returns is
    // what Place uses.
    Place(box, axis, box.MeasureUnderScrollBars([&box, &axis] { return Gather(box, axis); }));
}

// ---- separator ----

RECT SeparatorBand(const Axis& axis, const BoxSeparator& sep, const RECT& item, bool useNew)
{
    // During a drag with useNew the band follows the dragged rectangle; otherwise it follows the
    // box's own.
    const RECT base = ((sep.buttonState & kSeparatorCaptured) != 0 && useNew) ? sep.newPos : item;
    const int t = sep.thickness;
    RECT band = base;
    if (axis.vertical) {
        // Positive thickness puts the band on the bottom or right edge, negative on the top or
        // left, its absolute value as size; a vertical band is kept inside the box, so thickness
        // -4 with top 10 ends at 14 or the box bottom.
        if (t > 0)
            band.top = std::max(base.top, base.bottom - t);
        else if (t < 0)
            band.bottom = std::min(base.bottom, base.top - t);
        return band;
    }
    if (t > 0)
        band.left = base.right - t;
    else if (t < 0)
        band.right = base.left - t;
    return band;
}

// Moves one edge of the candidate by d within the box's min and max extent; false when the move
// is to be ignored.
bool DragEdge(const Axis& axis, const CControlUI& box, const BoxSeparator& sep, int at, int d, RECT* candidate)
{
    const RECT& now = sep.newPos;
    const int t = sep.thickness;
    const int nowStart = axis.MainBefore(now), nowEnd = axis.MainAfter(now);
    // A move is ignored when the pointer sits on the wrong side of the current edge for the
    // direction it moves.
    if (t > 0) {
        const int growLimit = axis.vertical ? nowEnd + t : nowEnd - t;
        if ((d > 0 && at < growLimit) || (d < 0 && at > nowEnd))
            return false;
    } else {
        const int growLimit = axis.vertical ? nowStart + t : nowStart - t;
        if ((d > 0 && at < nowStart) || (d < 0 && at > growLimit))
            return false;
    }
    LONG& start = axis.vertical ? candidate->top : candidate->left;
    LONG& end = axis.vertical ? candidate->bottom : candidate->right;
    (t > 0 ? end : start) += d;
    const int minimum = axis.vertical ? box.GetMinHeight() : box.GetMinWidth();
    const int maximum = axis.vertical ? box.GetMaxHeight() : box.GetMaxWidth();
    const int nowExtent = nowEnd - nowStart;
    // Going to the minimum or below snaps to the minimum unless the box is already there, in which
    // case the move is dropped; the maximum works the same. With minimum 50, start 0 and end
    // pushed to 40, the end becomes 50.
    if (end - start <= minimum) {
        if (nowExtent <= minimum)
            return false;
        (t > 0 ? end : start) = t > 0 ? start + minimum : end - minimum;
    }
    if (end - start >= maximum) {
        if (nowExtent >= maximum)
            return false;
        (t > 0 ? end : start) = t > 0 ? start + maximum : end - maximum;
    }
    return true;
}

// Runs the separator drag for one event; true when the event was consumed.
bool HandleSeparator(const Axis& axis, CContainerUI& box, RECT& item, BoxSeparator& sep, tagTEventUI& event)
{
    // Zero thickness means no separator, so every event goes on to the container.
    if (sep.thickness == 0)
        return false;
    CPaintManagerUI* manager = box.GetManager();
    const POINT pt = event.ptMouse;
    const bool captured = (sep.buttonState & kSeparatorCaptured) != 0;
    const RECT band = SeparatorBand(axis, sep, item, false);
    switch (event.Type) {
    case UiEventButtonDown:
        // A press inside the band starts the drag from the box's current rectangle; in preview
        // mode the box joins post-paint so the band is drawn over other controls.
        if (!box.IsEnabled() || !::PtInRect(&band, pt))
            return false;
        sep.buttonState |= kSeparatorCaptured;
        sep.lastMouse = pt;
        sep.newPos = item;
        if (!sep.immediate && manager != nullptr)
            manager->AddPostPaint(&box);
        return true;
    case UiEventButtonUp:
        if (!captured)
            return false;
        // Release commits the dragged rectangle and asks the parent to lay out again.
        sep.buttonState &= ~kSeparatorCaptured;
        item = sep.newPos;
        if (!sep.immediate && manager != nullptr)
            manager->RemovePostPaint(&box);
        box.NeedParentUpdate();
        return true;
    case UiEventMouseMove: {
        if (!captured)
            return false;
        const int at = axis.vertical ? pt.y : pt.x;
        // The delta is taken from the last pointer position, which is updated even when the move
        // is then ignored.
        const int d = at - (axis.vertical ? sep.lastMouse.y : sep.lastMouse.x);
        sep.lastMouse = pt;
        RECT candidate = sep.newPos;
        if (!DragEdge(axis, box, sep, at, d, &candidate))
            return true;
        // The repaint area starts with the band where the previous move drew it.
        RECT dirty = SeparatorBand(axis, sep, item, true);
        sep.newPos = candidate;
        const int extent = axis.vertical ? candidate.bottom - candidate.top : candidate.right - candidate.left;
        // The fixed extent is kept in skin units like every other size.
        const int stored = manager != nullptr ? manager->GetDPIObj()->ScaleBack(extent) : extent;
        // Storing the fixed size keeps the new extent through later layouts.
        axis.vertical ? box.SetFixedHeight(stored) : box.SetFixedWidth(stored);
        // Immediate mode applies the rectangle at once instead of drawing a preview.
        if (sep.immediate) {
            item = sep.newPos;
            box.NeedParentUpdate();
            return true;
        }
        // Repaints the union of the previous preview, the new preview and the band at the box's
        // real place.
        const RECT nowBand = SeparatorBand(axis, sep, item, true);
        const RECT oldBand = SeparatorBand(axis, sep, item, false);
        ::UnionRect(&dirty, &dirty, &nowBand);
        ::UnionRect(&dirty, &dirty, &oldBand);
        if (manager != nullptr)
            manager->Invalidate(dirty);
        return true;
    }
    case UiEventSetCursor:
        if (!box.IsEnabled() || !::PtInRect(&band, pt))
            return false;
        ::SetCursor(::LoadCursor(nullptr, axis.vertical ? IDC_SIZENS : IDC_SIZEWE));
        return true;
    default:
        return false;
    }
}

void SetImmediate(CContainerUI& box, BoxSeparator& sep, bool immediate)
{
    if (sep.immediate == immediate)
        return;
    // Leaving preview mode during a drag takes the box out of post-paint, where only preview mode
    // draws.
    if ((sep.buttonState & kSeparatorCaptured) != 0 && !sep.immediate && box.GetManager() != nullptr)
        box.GetManager()->RemovePostPaint(&box);
    sep.immediate = immediate;
}

void PaintPreview(HDC hDC, const Axis& axis, const BoxSeparator& sep, const RECT& item)
{
    // The preview band is drawn only while a drag in preview mode is active.
    if ((sep.buttonState & kSeparatorCaptured) != 0 && !sep.immediate)
        CRenderEngine::DrawColor(hDC, SeparatorBand(axis, sep, item, true), kSeparatorPreviewColor);
}

}  // namespace

// Children with a nonzero estimate get it clamped to their limits; the rest split what remains
// equally, each clamped, and the last sharer takes everything left. With 100 available, one fixed
// child of 30 and three sharers, each gets 23 and the last 100 - 30 - 23 - 23 = 24.
std::vector<int> ShareExtent(int available, const std::vector<ExtentRequest>& children)
{
    std::vector<int> out(children.size(), 0);
    int taken = 0, sharers = 0;
    for (size_t i = 0; i < children.size(); ++i) {
        const ExtentRequest& c = children[i];
        if (c.estimate == 0) {
            ++sharers;
            continue;
        }
        out[i] = ClampExtent(c.estimate, c.minimum, c.maximum);
        taken += out[i];
    }
    if (sharers == 0)
        return out;
    // A negative leftover is treated as 0, so sharers then get only their minimum.
    const int each = std::max(0, (available - taken) / sharers);
    int seen = 0;
    for (size_t i = 0; i < children.size(); ++i) {
        const ExtentRequest& c = children[i];
        if (c.estimate != 0)
            continue;
        if (++seen < sharers) {
            out[i] = ClampExtent(each, c.minimum, c.maximum);
            taken += out[i];
            continue;
        }
        // The last sharer takes whatever rounding and clamping left over.
        out[i] = ClampExtent(std::max(0, available - taken), c.minimum, c.maximum);
    }
    return out;
}

// ---- both boxes ----

UINT CBoxLayoutUI::GetControlFlags() const
{
    // The box asks for cursor messages only while enabled and with a separator.
    return IsEnabled() && m_sep.thickness != 0 ? ControlFlagSetCursor : 0;
}

void CBoxLayoutUI::SetSepImmMode(bool bImmediately)
{
    SetImmediate(*this, m_sep, bImmediately);
}

RECT CBoxLayoutUI::GetThumbRect(bool bUseNew) const
{
    return SeparatorBand(Axis { m_vertical }, m_sep, m_rcItem, bUseNew);
}

void CBoxLayoutUI::SetPos(RECT rc, bool bNeedInvalidate)
{
    // The rectangle is stored first because the layout reads it back through GetPos.
    CControlUI::SetPos(rc, bNeedInvalidate);
    LayoutBox(*this, Axis { m_vertical });
}

void CBoxLayoutUI::DoEvent(tagTEventUI& event)
{
    // The separator sees each event first; only events it does not consume go to the container.
    if (!HandleSeparator(Axis { m_vertical }, *this, m_rcItem, m_sep, event))
        CContainerUI::DoEvent(event);
}

void CBoxLayoutUI::SetBoxAttribute(const wchar_t* pstrThicknessName, const wchar_t* pstrName, const wchar_t* pstrValue)
{
    // The thickness attribute name differs by box, sepimm sets immediate mode, and every other
    // attribute goes to the container.
    if (pstrName != nullptr && NameIs(pstrName, pstrThicknessName))
        m_sep.thickness = ReadInt(pstrValue);
    else if (pstrName != nullptr && NameIs(pstrName, L"sepimm"))
        SetSepImmMode(ReadBool(pstrValue));
    else
        CContainerUI::SetAttribute(pstrName, pstrValue);
}

void CBoxLayoutUI::DoPostPaint(HDC hDC, const RECT& rcPaint)
{
    PaintPreview(hDC, Axis { m_vertical }, m_sep, m_rcItem);
    CControlUI::DoPostPaint(hDC, rcPaint);  // a layout dragged in layout-edit mode
}

// ---- vertical ----

CControlUI* CVerticalLayoutUI::CreateControl()
{
    return new CVerticalLayoutUI();
}

const wchar_t* CVerticalLayoutUI::GetClass() const
{
    return L"VerticalLayoutUI";
}

void* CVerticalLayoutUI::GetInterface(const wchar_t* pstrName)
{
    if (pstrName != nullptr && NameIs(pstrName, L"VerticalLayout"))
        return static_cast<CVerticalLayoutUI*>(this);
    return CContainerUI::GetInterface(pstrName);
}

void CVerticalLayoutUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue)
{
    // A vertical box sets its separator thickness through sepheight.
    SetBoxAttribute(L"sepheight", pstrName, pstrValue);
}

// ---- horizontal ----

CControlUI* CHorizontalLayoutUI::CreateControl()
{
    return new CHorizontalLayoutUI();
}

const wchar_t* CHorizontalLayoutUI::GetClass() const
{
    return L"HorizontalLayoutUI";
}

void* CHorizontalLayoutUI::GetInterface(const wchar_t* pstrName)
{
    if (pstrName != nullptr && NameIs(pstrName, L"HorizontalLayout"))
        return static_cast<CHorizontalLayoutUI*>(this);
    return CContainerUI::GetInterface(pstrName);
}

void CHorizontalLayoutUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue)
{
    // A horizontal box sets its separator thickness through sepwidth.
    SetBoxAttribute(L"sepwidth", pstrName, pstrValue);
}

}  // namespace SkinUI
