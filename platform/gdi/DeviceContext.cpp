#include "platform/gdi/DeviceContext.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace platform {

namespace {

struct DCTable {
    std::mutex lock;
    std::unordered_map<HDC, std::unique_ptr<DeviceContext>> contexts;
};

DCTable& Contexts()
{
    static DCTable* table = new DCTable;
    return *table;
}

// What a new memory DC holds until a bitmap is selected; shared, so selecting it back works.
std::shared_ptr<BitmapObject> StockBitmap()
{
    static HGDIOBJ stock = RegisterStockObject(BitmapObject::Create(1, 1, false));
    return FindBitmap(stock);
}

bool IsEmpty(const cairo_rectangle_int_t& r)
{
    return r.width <= 0 || r.height <= 0;
}

bool SameRect(const cairo_rectangle_int_t& a, const cairo_rectangle_int_t& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// True when intersecting the region with `bounds` would leave it as it is.
bool LiesWithin(const cairo_region_t* region, const cairo_rectangle_int_t& bounds)
{
    if (cairo_region_is_empty(region))
        return true;
    cairo_rectangle_int_t e;
    cairo_region_get_extents(region, &e);
    return e.x >= bounds.x && e.y >= bounds.y && e.x + e.width <= bounds.x + bounds.width
        && e.y + e.height <= bounds.y + bounds.height;
}

}  // namespace

// ---- Handle table -----------------------------------------------------------------------------

constinit thread_local RecentDCs g_recentDCs {};
constinit std::atomic<uint64_t> g_destroyedDCs { 0 };  // changes under the table's lock

// A DC not among this thread's last two (FromHandle answers those), or any DC once one has been
// destroyed since they were found: looked up in the table, under its lock.
DeviceContext* DeviceContext::FromHandleSlow(HDC hdc)
{
    if (!hdc)
        return nullptr;
    DCTable& table = Contexts();
    RecentDCs& recent = g_recentDCs;
    if (g_destroyedDCs.load(std::memory_order_acquire) != recent.destroyed)
        recent = {};
    std::lock_guard guard(table.lock);
    auto it = table.contexts.find(hdc);
    if (it == table.contexts.end())
        return nullptr;
    recent.found[1] = recent.found[0];
    recent.found[0] = { hdc, it->second.get() };
    recent.destroyed = g_destroyedDCs.load(std::memory_order_relaxed);
    return it->second.get();
}

HDC DeviceContext::Register(std::unique_ptr<DeviceContext> dc)
{
    HDC handle = reinterpret_cast<HDC>(dc.get());
    DCTable& table = Contexts();
    std::lock_guard guard(table.lock);
    table.contexts.emplace(handle, std::move(dc));
    return handle;
}

bool DeviceContext::Destroy(HDC hdc)
{
    std::unique_ptr<DeviceContext> doomed;
    DCTable& table = Contexts();
    std::lock_guard guard(table.lock);
    auto it = table.contexts.find(hdc);
    if (it == table.contexts.end())
        return false;
    doomed = std::move(it->second);
    table.contexts.erase(it);
    g_destroyedDCs.fetch_add(1, std::memory_order_release);
    return true;
}

// ---- Construction -----------------------------------------------------------------------------

DeviceContext::DeviceContext(cairo_surface_t* target, int originX, int originY, const RECT& clip)
    : m_originX(originX), m_originY(originY)
{
    m_systemClip = { clip.left, clip.top, std::max(0, clip.right - clip.left), std::max(0, clip.bottom - clip.top) };
    ResetTarget(target);
}

DeviceContext::DeviceContext() : m_memory(true)
{
    SelectBitmap(StockBitmap());
}

void DeviceContext::ResetTarget(cairo_surface_t* target)
{
    ImageFacts facts;
    if (IsImageSurface(target)) {
        facts = { true, HasAlphaChannel(target), cairo_image_surface_get_data(target),
                  cairo_image_surface_get_stride(target), cairo_image_surface_get_width(target),
                  cairo_image_surface_get_height(target) };
    }
    SetTarget(target, facts);
}

// A bitmap is always a 32-bit image with alpha, its facts known without asking cairo: a frame
// selects a picture into a DC and back for every picture it draws.
void DeviceContext::SelectBitmapTarget(const BitmapObject& bitmap)
{
    SetTarget(bitmap.Surface(), { true, true, bitmap.TopRow(), bitmap.RowStep(), bitmap.Width(), bitmap.Height() });
}

void DeviceContext::SetTarget(cairo_surface_t* target, const ImageFacts& facts)
{
    m_cairo.reset();
    m_target = ShareSurface(target);
    m_targetImage = facts;
    if (m_memory)
        m_systemClip = { 0, 0, TargetWidth(), TargetHeight() };
    InvalidateClip();
}

void DeviceContext::Place(cairo_surface_t* target, int originX, int originY, const RECT& clip)
{
    if (target != m_target.get())
        ResetTarget(target);
    m_originX = originX;
    m_originY = originY;
    m_systemClip = { clip.left, clip.top, std::max(0, clip.right - clip.left), std::max(0, clip.bottom - clip.top) };
    InvalidateClip();
}

int DeviceContext::TargetWidth() const
{
    return TargetIsImage() ? m_targetImage.width : m_systemClip.x + m_systemClip.width;
}

int DeviceContext::TargetHeight() const
{
    return TargetIsImage() ? m_targetImage.height : m_systemClip.y + m_systemClip.height;
}

void DeviceContext::SelectBitmap(std::shared_ptr<BitmapObject> bitmap)
{
    if (!bitmap)
        return;
    m_state.bitmap = std::move(bitmap);
    SelectBitmapTarget(*m_state.bitmap);
}

namespace {

template <class T>
HGDIOBJ Replace(std::shared_ptr<T>& current, std::shared_ptr<T>& deselected, std::shared_ptr<T> object)
{
    HGDIOBJ old = current.get();
    deselected = std::exchange(current, std::move(object));
    return old;
}

template <class T>
bool SwapBack(std::shared_ptr<T>& current, std::shared_ptr<T>& deselected, HGDIOBJ object, HGDIOBJ* old)
{
    if (!deselected || deselected.get() != object || !deselected->Registered())
        return false;
    *old = current.get();
    current.swap(deselected);
    return true;
}

}  // namespace

bool DeviceContext::SelectBack(HGDIOBJ object, HGDIOBJ* old)
{
    return SwapBack(m_state.font, m_deselected.font, object, old) || SwapBack(m_state.pen, m_deselected.pen, object, old)
        || SwapBack(m_state.brush, m_deselected.brush, object, old);
}

HGDIOBJ DeviceContext::SelectBrush(std::shared_ptr<BrushObject> brush)
{
    return Replace(m_state.brush, m_deselected.brush, std::move(brush));
}

HGDIOBJ DeviceContext::SelectPen(std::shared_ptr<PenObject> pen)
{
    return Replace(m_state.pen, m_deselected.pen, std::move(pen));
}

HGDIOBJ DeviceContext::SelectFont(std::shared_ptr<FontObject> font)
{
    return Replace(m_state.font, m_deselected.font, std::move(font));
}

// ---- Clipping ---------------------------------------------------------------------------------

SelectedClip SelectedClip::Share() const
{
    return { kind, rect, CairoPtr<cairo_region_t>(shape ? cairo_region_reference(shape.get()) : nullptr) };
}

CairoPtr<cairo_region_t> SelectedClip::Copy() const
{
    switch (kind) {
    case Kind::Rect: return CairoPtr<cairo_region_t>(cairo_region_create_rectangle(&rect));
    case Kind::Shape: return CairoPtr<cairo_region_t>(cairo_region_copy(shape.get()));
    case Kind::None: break;
    }
    return nullptr;
}

void DeviceContext::SelectClipRect(const cairo_rectangle_int_t& rect)
{
    const cairo_rectangle_int_t kept = IsEmpty(rect) ? cairo_rectangle_int_t {} : rect;
    SelectedClip& clip = m_state.clip;
    if (clip.kind == SelectedClip::Kind::Rect && SameRect(clip.rect, kept))
        return;
    clip = { SelectedClip::Kind::Rect, kept, nullptr };
    InvalidateClip();
}

// An empty region keeps its place (a combination leaves one where its first operand began), which
// the clip box reports, so only a region of exactly one rectangle becomes a rectangle.
void DeviceContext::SelectClipShape(CairoPtr<cairo_region_t> shape)
{
    if (cairo_region_num_rectangles(shape.get()) == 1) {
        cairo_rectangle_int_t rect;
        cairo_region_get_rectangle(shape.get(), 0, &rect);
        SelectClipRect(rect);
        return;
    }
    const SelectedClip& clip = m_state.clip;
    if (clip.kind == SelectedClip::Kind::Shape && cairo_region_equal(clip.shape.get(), shape.get()))
        return;
    m_state.clip = { SelectedClip::Kind::Shape, {}, std::move(shape) };
    InvalidateClip();
}

void DeviceContext::RemoveClip()
{
    m_state.clip = {};
    InvalidateClip();
}

void DeviceContext::InvalidateClip()
{
    m_targetClipValid = false;
    m_cairoClipValid = false;
}

CairoPtr<cairo_region_t> DeviceContext::ClipOrBounds() const
{
    if (m_state.clip.kind != SelectedClip::Kind::None)
        return m_state.clip.Copy();
    cairo_rectangle_int_t area = m_systemClip;
    area.x -= m_originX;
    area.y -= m_originY;
    return CairoPtr<cairo_region_t>(cairo_region_create_rectangle(&area));
}

const std::vector<cairo_rectangle_int_t>& DeviceContext::TargetClipRects()
{
    if (!m_targetClipValid)
        WorkOutTargetClip();
    return m_targetClipRects;
}

const cairo_rectangle_int_t& DeviceContext::TargetClipBox()
{
    if (!m_targetClipValid)
        WorkOutTargetClip();
    return m_targetClipBox;
}

bool DeviceContext::TargetClipContains(int x, int y)
{
    for (const cairo_rectangle_int_t& r : TargetClipRects())
        if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height)
            return true;
    return false;
}

cairo_rectangle_int_t DeviceContext::TargetBounds() const
{
    const int left = std::max(m_systemClip.x, 0), top = std::max(m_systemClip.y, 0);
    const int right = std::min(m_systemClip.x + m_systemClip.width, TargetWidth());
    const int bottom = std::min(m_systemClip.y + m_systemClip.height, TargetHeight());
    return { left, top, std::max(0, right - left), std::max(0, bottom - top) };
}

// A rectangle lands where cairo's region operations would put it: intersected with the bounds,
// and when nothing is left, an empty clip at the rectangle's moved corner (at {0, 0} when there is
// no selected clip and no bounds).
void DeviceContext::WorkOutTargetClip()
{
    m_targetClipValid = true;
    m_targetClipRects.clear();
    const cairo_rectangle_int_t bounds = TargetBounds();
    const SelectedClip& clip = m_state.clip;
    if (clip.kind == SelectedClip::Kind::Shape) {
        // Shared, not copied, when it already lies in the target where it stands.
        if (m_originX == 0 && m_originY == 0 && LiesWithin(clip.shape.get(), bounds))
            return TakeTargetClip(clip.shape.get());
        const CairoPtr<cairo_region_t> moved(cairo_region_copy(clip.shape.get()));
        cairo_region_translate(moved.get(), m_originX, m_originY);
        cairo_region_intersect_rectangle(moved.get(), &bounds);
        return TakeTargetClip(moved.get());
    }
    if (LandRectClip(bounds, &m_targetClipBox))
        m_targetClipRects.push_back(m_targetClipBox);
}

// Where a rectangle clip, or none, lands: false when nothing is left, with the box at the
// rectangle's moved corner.
bool DeviceContext::LandRectClip(const cairo_rectangle_int_t& bounds, cairo_rectangle_int_t* box) const
{
    const SelectedClip& clip = m_state.clip;
    cairo_rectangle_int_t area = bounds;
    if (clip.kind == SelectedClip::Kind::Rect)
        area = { clip.rect.x + m_originX, clip.rect.y + m_originY, clip.rect.width, clip.rect.height };
    if (RectsMeet(area, bounds, box))
        return true;
    *box = clip.kind == SelectedClip::Kind::Rect ? cairo_rectangle_int_t { area.x, area.y, 0, 0 } : cairo_rectangle_int_t {};
    return false;
}

int DeviceContext::TargetClipExtents(cairo_rectangle_int_t* box)
{
    if (m_targetClipValid || m_state.clip.kind == SelectedClip::Kind::Shape) {
        *box = TargetClipBox();
        return static_cast<int>(m_targetClipRects.size());
    }
    return LandRectClip(TargetBounds(), box) ? 1 : 0;
}

void DeviceContext::TakeTargetClip(const cairo_region_t* clip)
{
    cairo_region_get_extents(clip, &m_targetClipBox);
    m_targetClipRects.resize(cairo_region_num_rectangles(clip));
    for (size_t i = 0; i < m_targetClipRects.size(); ++i)
        cairo_region_get_rectangle(clip, static_cast<int>(i), &m_targetClipRects[i]);
}

cairo_t* DeviceContext::Cairo()
{
    if (!m_target)
        return nullptr;
    // A context cairo has put in an error (a singular transform, say) draws nothing ever again:
    // the DC starts a new one. A canvas still working on the old one holds its own reference.
    if (m_cairo && cairo_status(m_cairo.get()) != CAIRO_STATUS_SUCCESS)
        m_cairo.reset();
    if (!m_cairo) {
        m_cairo.reset(cairo_create(m_target.get()));
        m_cairoClipValid = false;
    }
    if (!m_cairoClipValid) {
        cairo_t* cr = m_cairo.get();
        cairo_reset_clip(cr);
        cairo_new_path(cr);
        for (const cairo_rectangle_int_t& r : TargetClipRects())
            cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        cairo_clip(cr);
        m_cairoClipValid = true;
    }
    return m_cairo.get();
}

// ---- Saved states -----------------------------------------------------------------------------

DeviceContext::State DeviceContext::CopyState(const State& state)
{
    return State { state.viewportOrg, state.windowOrg, state.currentPos, state.bitmap, state.brush, state.pen,
                   state.font, state.textColor, state.bkColor, state.bkMode, state.stretchMode, state.clip.Share() };
}

int DeviceContext::Save()
{
    m_saved.push_back(CopyState(m_state));
    return static_cast<int>(m_saved.size());
}

bool DeviceContext::Restore(int saved)
{
    const int count = static_cast<int>(m_saved.size());
    const int level = saved < 0 ? count + 1 + saved : saved;
    if (level < 1 || level > count)
        return false;
    State restored = std::move(m_saved[level - 1]);
    m_saved.resize(level - 1);
    const bool newBitmap = m_memory && restored.bitmap && restored.bitmap != m_state.bitmap;
    m_state = std::move(restored);
    if (newBitmap)
        SelectBitmapTarget(*m_state.bitmap);
    InvalidateClip();
    return true;
}

// ---- Canvas -----------------------------------------------------------------------------------

Canvas::Canvas(DeviceContext* dc)
{
    if (!dc)
        return;
    cairo_t* cr = dc->Cairo();
    // A finished target (a window's buffer replaced while one of its DCs is held) gives only
    // contexts in an error state: nothing to draw on.
    if (!cr || cairo_status(cr) != CAIRO_STATUS_SUCCESS || dc->TargetClipRects().empty())
        return;
    m_cairo.reset(cairo_reference(cr));
    m_saved.emplace(cr);
    cairo_translate(cr, dc->ToTargetX(0), dc->ToTargetY(0));
}

Canvas::~Canvas()
{
    if (!m_cairo)
        return;
    m_saved.reset();  // the state comes back before the pixels are flushed
    cairo_surface_flush(cairo_get_target(m_cairo.get()));
}

// ---- Pixels and the alpha rule ----------------------------------------------------------------

bool IsImageSurface(cairo_surface_t* surface)
{
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE)
        return false;
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    return format == CAIRO_FORMAT_ARGB32 || format == CAIRO_FORMAT_RGB24;
}

bool HasAlphaChannel(cairo_surface_t* surface)
{
    return IsImageSurface(surface) && cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32;
}

uint32_t* SurfaceRow(cairo_surface_t* surface, int y)
{
    return SurfaceRows(surface)[y];
}

namespace {

std::vector<std::unique_ptr<AlphaGuard::Scratch>>& SparePool()
{
    // In the static TLS block: the library is linked with the program, never opened later.
    __attribute__((tls_model("initial-exec"))) thread_local std::vector<std::unique_ptr<AlphaGuard::Scratch>> spare;
    return spare;
}

std::unique_ptr<AlphaGuard::Scratch> TakeScratch()
{
    auto& spare = SparePool();
    if (spare.empty())
        return std::make_unique<AlphaGuard::Scratch>();
    std::unique_ptr<AlphaGuard::Scratch> scratch = std::move(spare.back());
    spare.pop_back();
    scratch->rects.clear();
    scratch->before.clear();
    return scratch;
}

void GiveBack(std::unique_ptr<AlphaGuard::Scratch> scratch)
{
    SparePool().push_back(std::move(scratch));
}

// The parts of `area` (target coordinates) inside the clip, one per clip rectangle it meets.
void ClippedParts(const std::vector<cairo_rectangle_int_t>& clip, const cairo_rectangle_int_t& area,
                  std::vector<cairo_rectangle_int_t>& out)
{
    for (const cairo_rectangle_int_t& r : clip)
        if (cairo_rectangle_int_t part; RectsMeet(r, area, &part))
            out.push_back(part);
}

// The touched area of a GDI-style call: empty when the target has no alpha byte to fix.
bool TouchedParts(DeviceContext* dc, const RECT& bounds, std::vector<cairo_rectangle_int_t>& out)
{
    if (!dc || !dc->TargetHasAlpha())
        return false;
    const cairo_rectangle_int_t area { dc->ToTargetX(bounds.left), dc->ToTargetY(bounds.top), bounds.right - bounds.left,
                                       bounds.bottom - bounds.top };
    if (area.width <= 0 || area.height <= 0)
        return false;
    ClippedParts(dc->TargetClipRects(), area, out);
    return !out.empty();
}

// A whole frame is filled row by row at one store a cycle, so the loop's speed hung on where it
// happened to land in the code (a loop split across two fetch lines ran at half speed). Unrolled,
// each pass stores several vectors and the fill stays bound by memory wherever it lands.
void FillRow(uint32_t* row, int count, uint32_t pixel)
{
#pragma GCC unroll 8
    for (int x = 0; x < count; ++x)
        row[x] = pixel;
}

}  // namespace

AlphaGuard::AlphaGuard(DeviceContext* dc, const RECT& bounds, Mode mode) : m_dc(dc), m_mode(mode)
{
    std::unique_ptr<Scratch> scratch = TakeScratch();
    if (!TouchedParts(dc, bounds, scratch->rects)) {
        GiveBack(std::move(scratch));
        return;
    }
    m_scratch = std::move(scratch);
    if (mode == Mode::Whole)
        return;
    cairo_surface_t* surface = dc->Target();
    cairo_surface_flush(surface);
    std::vector<uint32_t>& before = m_scratch->before;
    const SurfaceRows rows(*dc);
    for (const cairo_rectangle_int_t& r : m_scratch->rects)
        for (int y = r.y; y < r.y + r.height; ++y) {
            const uint32_t* row = rows[y] + r.x;
            before.insert(before.end(), row, row + r.width);
        }
}

AlphaGuard::~AlphaGuard()
{
    if (!m_scratch)
        return;
    cairo_surface_t* surface = m_dc->Target();
    cairo_surface_flush(surface);
    const uint32_t* before = m_scratch->before.data();
    const SurfaceRows rows(*m_dc);
    for (const cairo_rectangle_int_t& r : m_scratch->rects) {
        for (int y = r.y; y < r.y + r.height; ++y) {
            uint32_t* row = rows[y] + r.x;
            if (m_mode == Mode::Whole) {
                for (int x = 0; x < r.width; ++x)
                    row[x] &= 0x00FFFFFFu;
                continue;
            }
            for (int x = 0; x < r.width; ++x)
                if (row[x] != before[x])
                    row[x] &= 0x00FFFFFFu;
            before += r.width;
        }
        cairo_surface_mark_dirty_rectangle(surface, r.x, r.y, r.width, r.height);
    }
    GiveBack(std::move(m_scratch));
}

bool FillWithoutAlpha(DeviceContext* dc, const RECT& rect, COLORREF color)
{
    return FillPixels(dc, rect, (GetRValue(color) << 16) | (GetGValue(color) << 8) | GetBValue(color));
}

bool FillPixels(DeviceContext* dc, const RECT& rect, uint32_t pixel)
{
    if (!dc || !dc->TargetHasAlpha())
        return false;
    std::unique_ptr<AlphaGuard::Scratch> scratch = TakeScratch();
    if (TouchedParts(dc, rect, scratch->rects)) {
        cairo_surface_t* surface = dc->Target();
        cairo_surface_flush(surface);
        const SurfaceRows rows(*dc);
        for (const cairo_rectangle_int_t& r : scratch->rects) {
            for (int y = r.y; y < r.y + r.height; ++y)
                FillRow(rows[y] + r.x, r.width, pixel);
            cairo_surface_mark_dirty_rectangle(surface, r.x, r.y, r.width, r.height);
        }
    }
    GiveBack(std::move(scratch));
    return true;
}

}  // namespace platform
