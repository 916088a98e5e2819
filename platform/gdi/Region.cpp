// Regions as cairo regions (sets of pixel rectangles), and the DC clip calls.

#include "platform/gdi/Region.h"

#include "platform/gdi/DeviceContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

namespace {

// A null or empty region is NULLREGION, one rectangle is SIMPLEREGION, and more rectangles are
// COMPLEXREGION.
int Complexity(const cairo_region_t* region)
{
    if (!region || cairo_region_is_empty(region))
        return NULLREGION;
    return cairo_region_num_rectangles(region) == 1 ? SIMPLEREGION : COMPLEXREGION;
}

int Complexity(const cairo_rectangle_int_t& rect)
{
    // A rectangle counts as simple only with positive width and height.
    return rect.width > 0 && rect.height > 0 ? SIMPLEREGION : NULLREGION;
}

int Complexity(RegionObject& region)
{
    const cairo_rectangle_int_t* rect = region.Rect();
    // A region still kept as a rectangle is classified without building its cairo region.
    return rect ? Complexity(*rect) : Complexity(region.Region());
}

cairo_rectangle_int_t Rect(int left, int top, int right, int bottom)
{
    // Accepts corners in any order. For example, Rect(10,20,4,8) gives x 4, y 8, width 6, height
    // 12.
    return { std::min(left, right), std::min(top, bottom), std::abs(right - left), std::abs(bottom - top) };
}

CairoPtr<cairo_region_t> RectRegion(int left, int top, int right, int bottom)
{
    const cairo_rectangle_int_t r = Rect(left, top, right, bottom);
    return CairoPtr<cairo_region_t>(cairo_region_create_rectangle(&r));
}

HRGN Wrap(CairoPtr<cairo_region_t> region)
{
    return static_cast<HRGN>(RegisterGdiObject(std::make_shared<RegionObject>(std::move(region))));
}

// Combines `result` with `operand` the way a region mode says; false for an unknown mode.
bool Combine(cairo_region_t* result, const cairo_region_t* operand, int mode)
{
    switch (mode) {
    case RGN_AND: cairo_region_intersect(result, operand); return true;
    case RGN_OR: cairo_region_union(result, operand); return true;
    case RGN_DIFF: cairo_region_subtract(result, operand); return true;
    case RGN_XOR: cairo_region_xor(result, operand); return true;
    // RGN_COPY also lands here as unknown. The callers handle copying before they reach Combine.
    default: return false;
    }
}

// Horizontal inset of a row of an ellipse-cornered box: how far the curve of a corner of radius
// (rx, ry) lies inside the straight edge at distance dy (pixel centre) from the corner's top.
int CornerInset(double rx, double ry, double dy)
{
    // A row at or past the corner's straight part (dy ≤ 0) is not pulled in.
    if (dy <= 0 || ry <= 0)
        return 0;
    // Clamping at 0 makes rows beyond the radius take the full inset rx. For example, rx = ry = 4
    // and dy = 3.5 give t = 0.234, a square root of 0.484, and an inset of lround(2.06) = 2.
    const double t = std::max(0.0, 1.0 - (dy / ry) * (dy / ry));
    return static_cast<int>(std::lround(rx - rx * std::sqrt(t)));
}

}  // namespace

cairo_region_t* RegionObject::Region()
{
    // The cairo region is built lazily from the rectangle on first need and cached until SetRect
    // drops it.
    if (!m_region)
        m_region.reset(cairo_region_create_rectangle(&m_rect));
    return m_region.get();
}

void RegionObject::SetRect(const cairo_rectangle_int_t& rect)
{
    m_region.reset();
    // A rectangle without positive width and height is stored as the empty one.
    m_rect = rect.width > 0 && rect.height > 0 ? rect : cairo_rectangle_int_t {};
}

const cairo_region_t* RegionOf(HRGN region)
{
    RegionObject* object = PeekRegion(region);
    // Forces the cairo form to exist, even for a region held as a rectangle.
    return object ? object->Region() : nullptr;
}

// A region kept as a rectangle is read as one, without making its cairo region: the window
// system reads a window's region here.
std::vector<RECT> RegionRects(HRGN region)
{
    std::vector<RECT> rects;
    RegionObject* object = PeekRegion(region);
    if (!object)
        return rects;
    if (const cairo_rectangle_int_t* r = object->Rect()) {
        // An empty rectangle form yields no rectangles.
        if (r->width > 0)
            rects.push_back({ r->x, r->y, r->x + r->width, r->y + r->height });
        return rects;
    }
    const cairo_region_t* shape = object->Region();
    for (int i = 0, n = cairo_region_num_rectangles(shape); i < n; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(shape, i, &r);
        rects.push_back({ r.x, r.y, r.x + r.width, r.y + r.height });
    }
    return rects;
}

HRGN CreateRegionFrom(const cairo_region_t* shape)
{
    // Copies the shape, so the caller keeps its own. A null shape gives an empty region.
    return Wrap(CairoPtr<cairo_region_t>(shape ? cairo_region_copy(shape) : cairo_region_create()));
}

}  // namespace platform

using platform::DeviceContext;

HRGN CreateRectRgn(int left, int top, int right, int bottom)
{
    const cairo_rectangle_int_t rect = platform::Rect(left, top, right, bottom);
    // Stays in rectangle form; no cairo region is made until an operation needs one.
    return static_cast<HRGN>(platform::RegisterGdiObject(std::make_shared<platform::RegionObject>(rect)));
}

HRGN CreateRectRgnIndirect(const RECT* rect)
{
    // A null RECT gives a null handle rather than an empty region.
    return rect ? CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom) : nullptr;
}

// Each row of the box is one span, pulled in at the four corners along the corner ellipse
// (width x height), the way the box's outline would cut the row's pixel centres.
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height)
{
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
    // Each radius is half the corner ellipse, clamped so corners never overlap past the box's
    // middle.
    const double rx = std::min(std::abs(width), right - left) / 2.0;
    const double ry = std::min(std::abs(height), bottom - top) / 2.0;
    platform::CairoPtr<cairo_region_t> region(cairo_region_create());
    for (int y = top; y < bottom; ++y) {
        const double centre = y + 0.5;
        // fromTop is positive only in rows of the top corner band, and fromBottom only in the
        // bottom band. The max picks whichever corner the row lies in. For example, with top 0,
        // bottom 10 and ry 3, row 0 has dy 2.5, while row 4 has dy ≤ 0 and no inset.
        const double fromTop = top + ry - centre, fromBottom = centre - (bottom - ry);
        const int inset = platform::CornerInset(rx, ry, std::max(fromTop, fromBottom));
        // One pixel row per span. When the insets cross, the width clamps to 0 and the row is
        // skipped.
        const cairo_rectangle_int_t row { left + inset, y, std::max(0, right - left - 2 * inset), 1 };
        if (row.width > 0)
            cairo_region_union_rectangle(region.get(), &row);
    }
    return platform::Wrap(std::move(region));
}

namespace platform {
namespace {

// Copying a rectangle, or intersecting two that meet, gives a rectangle: made without cairo
// regions. 0 when the combination needs them (an empty intersection keeps its place in cairo's
// region, where the first operand began).
int CombineRects(RegionObject* target, RegionObject* first, RegionObject* second, int mode)
{
    const cairo_rectangle_int_t* a = first->Rect();
    // Only copies and intersections with a rectangle as the first operand take the shortcut.
    if (!a || (mode != RGN_COPY && mode != RGN_AND))
        return 0;
    if (mode == RGN_COPY) {
        target->SetRect(*a);
        return Complexity(*a);
    }
    const cairo_rectangle_int_t* b = second->Rect();
    cairo_rectangle_int_t meet;
    if (!b || !RectsMeet(*a, *b, &meet))
        return 0;
    target->SetRect(meet);
    return SIMPLEREGION;
}

}  // namespace
}  // namespace platform

int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode)
{
    platform::RegionObject* target = platform::PeekRegion(dest);
    platform::RegionObject* first = platform::PeekRegion(src1);
    platform::RegionObject* second = platform::PeekRegion(src2);
    // src2 may be missing only for RGN_COPY. Any unknown handle gives ERROR.
    if (!target || !first || (mode != RGN_COPY && !second))
        return ERROR;
    if (const int kind = platform::CombineRects(target, first, second, mode))
        return kind;
    // When dest is also src2, this route is skipped, so cairo never combines a region with itself
    // while writing it.
    if (mode != RGN_COPY && target == first && second != target) {  // combined in place: no copy
        if (!platform::Combine(target->Region(), second->Region(), mode))
            return ERROR;
        return platform::Complexity(target->Region());
    }
    // The result is built apart and swapped in only on success, so an unknown mode leaves dest
    // unchanged.
    platform::CairoPtr<cairo_region_t> result(cairo_region_copy(first->Region()));
    if (mode != RGN_COPY && !platform::Combine(result.get(), second->Region(), mode))
        return ERROR;
    const int kind = platform::Complexity(result.get());
    target->Replace(std::move(result));
    return kind;
}

int OffsetRgn(HRGN region, int dx, int dy)
{
    platform::RegionObject* object = platform::PeekRegion(region);
    if (!object)
        return ERROR;
    // A non-empty rectangle just moves, with no cairo region made.
    if (const cairo_rectangle_int_t* rect = object->Rect(); rect && rect->width > 0) {
        object->SetRect({ rect->x + dx, rect->y + dy, rect->width, rect->height });
        return SIMPLEREGION;
    }
    cairo_region_translate(object->Region(), dx, dy);  // an empty region moves its place too
    return platform::Complexity(object->Region());
}

int GetRgnBox(HRGN region, LPRECT box)
{
    platform::RegionObject* object = platform::PeekRegion(region);
    if (!object || !box)
        return ERROR;
    cairo_rectangle_int_t r;
    // The rectangle form gives the box directly. Otherwise cairo's extents are used, so an empty
    // region reports its place as a zero-size box.
    if (const cairo_rectangle_int_t* rect = object->Rect())
        r = *rect;
    else
        cairo_region_get_extents(object->Region(), &r);
    *box = { r.x, r.y, r.x + r.width, r.y + r.height };
    return platform::Complexity(*object);
}

DWORD GetRegionData(HRGN region, DWORD size, LPRGNDATA data)
{
    if (!platform::PeekRegion(region))
        return 0;
    const std::vector<RECT> rects = platform::RegionRects(region);
    const size_t rectBytes = rects.size() * sizeof(RECT);
    const DWORD needed = static_cast<DWORD>(sizeof(RGNDATAHEADER) + rectBytes);
    // With no buffer, or one too small, nothing is written and the needed size is returned. For
    // example, 3 rectangles need sizeof(RGNDATAHEADER) + 3 × sizeof(RECT).
    if (!data || size < needed)
        return needed;
    data->rdh.dwSize = sizeof(RGNDATAHEADER);
    data->rdh.iType = RDH_RECTANGLES;
    data->rdh.nCount = static_cast<DWORD>(rects.size());
    data->rdh.nRgnSize = static_cast<DWORD>(rectBytes);
    // The bounding box comes from GetRgnBox, so it matches what that call reports.
    GetRgnBox(region, &data->rdh.rcBound);
    if (!rects.empty())
        std::memcpy(data->Buffer, rects.data(), rectBytes);
    return needed;
}

BOOL PtInRegion(HRGN region, int x, int y)
{
    platform::RegionObject* object = platform::PeekRegion(region);
    // Forces the cairo form even for a rectangle region.
    return object && cairo_region_contains_point(object->Region(), x, y);
}

BOOL RectInRegion(HRGN region, const RECT* rect)
{
    platform::RegionObject* object = platform::PeekRegion(region);
    if (!object || !rect)
        return FALSE;
    const cairo_rectangle_int_t r { rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top };
    // The RECT is not normalised, so an inverted or empty one gives FALSE. Partial overlap already
    // counts as TRUE.
    return r.width > 0 && r.height > 0 && cairo_region_contains_rectangle(object->Region(), &r) != CAIRO_REGION_OVERLAP_OUT;
}

BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom)
{
    platform::RegionObject* object = platform::PeekRegion(region);
    if (!object)
        return FALSE;
    // Corners are normalised, and any cached cairo region is dropped.
    object->SetRect(platform::Rect(left, top, right, bottom));
    return TRUE;
}

int SelectClipRgn(HDC hdc, HRGN region)
{
    return ExtSelectClipRgn(hdc, region, RGN_COPY);
}

int ExtSelectClipRgn(HDC hdc, HRGN region, int mode)
{
    DeviceContext* dc = DeviceContext::FromHandle(hdc);
    if (!dc)
        return ERROR;
    platform::RegionObject* object = platform::PeekRegion(region);
    // A null region with RGN_COPY removes the clip and reports SIMPLEREGION. An unknown handle, or
    // a null one with any other mode, is ERROR.
    if (!object) {
        if (region || mode != RGN_COPY)
            return ERROR;
        dc->RemoveClip();
        return SIMPLEREGION;
    }
    if (mode == RGN_COPY) {
        // A rectangle region is selected as a rectangle, keeping the context's clip free of cairo
        // regions.
        if (const cairo_rectangle_int_t* rect = object->Rect()) {
            dc->SelectClipRect(*rect);
            return platform::Complexity(*rect);
        }
        // The context gets its own copy, so later changes to the region object do not move the
        // clip.
        dc->SelectClipShape(platform::CairoPtr<cairo_region_t>(cairo_region_copy(object->Region())));
        return platform::Complexity(object->Region());
    }
    // Other modes combine the region with what ClipOrBounds returns, then select the result.
    platform::CairoPtr<cairo_region_t> result = dc->ClipOrBounds();
    if (!platform::Combine(result.get(), object->Region(), mode))
        return ERROR;
    const int kind = platform::Complexity(result.get());
    dc->SelectClipShape(std::move(result));
    return kind;
}

namespace {

int CombineClipRect(HDC hdc, int left, int top, int right, int bottom, bool intersect)
{
    DeviceContext* dc = DeviceContext::FromHandle(hdc);
    if (!dc)
        return ERROR;
    // Logical coordinates go through ToDeviceX/ToDeviceY first, so the origins set on the context
    // apply. RectRegion accepts the corners in any order.
    const platform::CairoPtr<cairo_region_t> area =
        platform::RectRegion(dc->ToDeviceX(left), dc->ToDeviceY(top), dc->ToDeviceX(right), dc->ToDeviceY(bottom));
    platform::CairoPtr<cairo_region_t> result = dc->ClipOrBounds();
    // Only AND or DIFF reach Combine here, so its result is not checked.
    platform::Combine(result.get(), area.get(), intersect ? RGN_AND : RGN_DIFF);
    const int kind = platform::Complexity(result.get());
    dc->SelectClipShape(std::move(result));
    return kind;
}

}  // namespace

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom)
{
    return CombineClipRect(hdc, left, top, right, bottom, true);
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom)
{
    return CombineClipRect(hdc, left, top, right, bottom, false);
}

int GetClipBox(HDC hdc, LPRECT box)
{
    DeviceContext* dc = DeviceContext::FromHandle(hdc);
    if (!dc || !box)
        return ERROR;
    cairo_rectangle_int_t r;
    const int rects = dc->TargetClipExtents(&r);
    // The extents come in target coordinates; subtracting ToTargetX(0) and ToTargetY(0) brings
    // them back to this context. For example, with ToTargetX(0) at 100, a clip at x 120 of width
    // 50 gives left 20 and right 70.
    const int dx = rects == 0 ? 0 : dc->ToTargetX(0), dy = rects == 0 ? 0 : dc->ToTargetY(0);  // empty: its place as it is
    *box = { r.x - dx, r.y - dy, r.x + r.width - dx, r.y + r.height - dy };
    return rects == 0 ? NULLREGION : rects == 1 ? SIMPLEREGION : COMPLEXREGION;
}

int GetClipRgn(HDC hdc, HRGN region)
{
    DeviceContext* dc = DeviceContext::FromHandle(hdc);
    platform::RegionObject* object = platform::PeekRegion(region);
    // Returns -1 for an unknown context or region, 0 when no clip is selected (the region is left
    // untouched), and 1 after copying the clip into the region.
    if (!dc || !object)
        return -1;
    const platform::SelectedClip& clip = dc->Current().clip;
    if (clip.kind == platform::SelectedClip::Kind::None)
        return 0;
    // A rectangle clip keeps the region in rectangle form. A shaped clip is copied, so the region
    // and the context never share one cairo region.
    if (clip.kind == platform::SelectedClip::Kind::Rect)
        object->SetRect(clip.rect);
    else
        object->Replace(clip.Copy());
    return 1;
}
