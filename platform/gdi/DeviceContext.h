#pragma once
// The state behind an HDC. A DC draws into one target surface: the selected bitmap of a memory
// DC, or the surface a window handed to CreateSurfaceDC. Every drawing call goes through Canvas,
// which sets cairo's clip (system clip ∩ selected clip region) and the logical-to-target
// translation, and through AlphaGuard, which applies the GDI alpha-byte rule.

#include "platform/gdi/CairoPtr.h"
#include "platform/gdi/GdiObject.h"
#include "platform/gdi/ScopedCairoState.h"

#include <cairo.h>

#include <atomic>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

class DeviceContext;

// Where two rectangles meet: true when they share a pixel. *meet is the shared part, its width and
// height 0 (at the larger corner) when there is none.
inline bool RectsMeet(const cairo_rectangle_int_t& a, const cairo_rectangle_int_t& b, cairo_rectangle_int_t* meet)
{
    const int left = a.x > b.x ? a.x : b.x, top = a.y > b.y ? a.y : b.y;
    const int right = a.x + a.width < b.x + b.width ? a.x + a.width : b.x + b.width;
    const int bottom = a.y + a.height < b.y + b.height ? a.y + a.height : b.y + b.height;
    *meet = { left, top, right > left ? right - left : 0, bottom > top ? bottom - top : 0 };
    return right > left && bottom > top;
}

// The last two DCs this thread found by handle; they serve without the table's lock until any DC
// is destroyed (DeviceContext::FromHandle). Read straight from the thread's static block, not
// through a call each time: this library is always linked with the program, never opened at run
// time.
struct RecentDCs {
    struct Found {
        HDC handle;
        DeviceContext* context;
    } found[2];
    uint64_t destroyed;  // g_destroyedDCs when these were found
};
extern __attribute__((tls_model("initial-exec"))) constinit thread_local RecentDCs g_recentDCs;
extern constinit std::atomic<uint64_t> g_destroyedDCs;  // DCs destroyed so far

// The clip region selected into a DC, in device coordinates: none, a rectangle kept as one (as
// nearly every clip is, so selecting one and working out where it lands make no cairo region), or
// any other shape as a cairo region. A shape is never changed once selected, only replaced, so
// saved states share it.
struct SelectedClip {
    enum class Kind { None, Rect, Shape };
    Kind kind = Kind::None;
    cairo_rectangle_int_t rect {};  // Kind::Rect; an empty one is {0, 0, 0, 0}
    CairoPtr<cairo_region_t> shape;  // Kind::Shape

    SelectedClip Share() const;
    // A new cairo region of the same shape; null for none.
    CairoPtr<cairo_region_t> Copy() const;
};

class DeviceContext {
public:
    struct State {
        POINT viewportOrg { 0, 0 };
        POINT windowOrg { 0, 0 };  // device = logical - windowOrg + viewportOrg
        POINT currentPos { 0, 0 };
        std::shared_ptr<BitmapObject> bitmap;
        std::shared_ptr<BrushObject> brush;
        std::shared_ptr<PenObject> pen;
        std::shared_ptr<FontObject> font;
        COLORREF textColor = RGB(0, 0, 0);
        COLORREF bkColor = RGB(255, 255, 255);
        int bkMode = OPAQUE;
        int stretchMode = BLACKONWHITE;
        SelectedClip clip;
    };

    // Null when not a live DC. Every call of a paint looks its DC up: the last one found is
    // answered here, inline, and so is the one found before it (a picture's source DC and the
    // frame's take turns).
    static DeviceContext* FromHandle(HDC hdc)
    {
        RecentDCs& recent = g_recentDCs;
        if (!hdc || recent.destroyed != g_destroyedDCs.load(std::memory_order_acquire))
            return FromHandleSlow(hdc);
        if (recent.found[0].handle == hdc)
            return recent.found[0].context;
        if (recent.found[1].handle != hdc)
            return FromHandleSlow(hdc);
        std::swap(recent.found[0], recent.found[1]);
        return recent.found[0].context;
    }
    static HDC Register(std::unique_ptr<DeviceContext> dc);
    static bool Destroy(HDC hdc);

    DeviceContext(cairo_surface_t* target, int originX, int originY, const RECT& clip);  // surface DC
    DeviceContext();  // memory DC with the stock 1x1 bitmap
    ~DeviceContext() = default;

    bool IsMemory() const { return m_memory; }
    State& Current() { return m_state; }
    cairo_surface_t* Target() const { return m_target.get(); }
    int TargetWidth() const;
    int TargetHeight() const;
    // The target asked once, when it is set, for what the pixel routes ask on every call: a
    // 32-bit image in memory (IsImageSurface), with an alpha channel (HasAlphaChannel), and its rows.
    bool TargetIsImage() const { return m_targetImage.image; }
    bool TargetHasAlpha() const { return m_targetImage.alpha; }
    unsigned char* TargetData() const { return m_targetImage.data; }
    ptrdiff_t TargetStride() const { return m_targetImage.stride; }

    void SelectBitmap(std::shared_ptr<BitmapObject> bitmap);
    // Pen, brush and font: the one a selection replaces is kept as the last deselected of its kind,
    // and selecting that one back (as every scoped selection does when it ends) swaps the two,
    // with no lookup and no reference counted. SelectBack is false when `object` is not a live
    // last deselected one; otherwise *old is the handle it replaced.
    bool SelectBack(HGDIOBJ object, HGDIOBJ* old);
    HGDIOBJ SelectBrush(std::shared_ptr<BrushObject> brush);  // each returns the handle replaced
    HGDIOBJ SelectPen(std::shared_ptr<PenObject> pen);
    HGDIOBJ SelectFont(std::shared_ptr<FontObject> font);
    // Selecting a clip equal to the one in force keeps the clip the DC has worked out.
    void SelectClipRect(const cairo_rectangle_int_t& rect);
    void SelectClipShape(CairoPtr<cairo_region_t> shape);  // one rectangle is kept as a rectangle
    void RemoveClip();
    // A new region of the selected clip, or of the whole drawable area (device coordinates) when
    // there is none: the operand a combining clip call starts from.
    CairoPtr<cairo_region_t> ClipOrBounds() const;
    // The effective clip in target coordinates (system clip ∩ selected region ∩ target bounds) as
    // the rectangles the pixel routes walk on every call, and its extents, which for an empty
    // clip keep the place cairo's region operations leave an empty region at.
    const std::vector<cairo_rectangle_int_t>& TargetClipRects();
    const cairo_rectangle_int_t& TargetClipBox();
    bool TargetClipContains(int x, int y);  // a point in target coordinates
    // The same extents and how many rectangles the clip has. A rectangle clip is worked out here
    // without its list: a clip is often asked for its box and replaced at once.
    int TargetClipExtents(cairo_rectangle_int_t* box);

    int Save();
    bool Restore(int saved);

    // Logical → device (add) and device → target (add the origin) coordinates.
    int ToDeviceX(int x) const { return x - m_state.windowOrg.x + m_state.viewportOrg.x; }
    int ToDeviceY(int y) const { return y - m_state.windowOrg.y + m_state.viewportOrg.y; }
    int ToTargetX(int x) const { return ToDeviceX(x) + m_originX; }
    int ToTargetY(int y) const { return ToDeviceY(y) + m_originY; }
    int OriginX() const { return m_originX; }
    int OriginY() const { return m_originY; }
    // Moves a surface DC to its window's new place in the target (the window moved or resized).
    void Place(cairo_surface_t* target, int originX, int originY, const RECT& clip);

    // The cairo context with the clip applied and no transformation; the caller saves and
    // restores around its own transformations (Canvas does).
    cairo_t* Cairo();

private:
    static DeviceContext* FromHandleSlow(HDC hdc);
    struct ImageFacts {
        bool image = false;
        bool alpha = false;
        unsigned char* data = nullptr;
        ptrdiff_t stride = 0;
        int width = 0, height = 0;
    };

    void ResetTarget(cairo_surface_t* target);
    void SelectBitmapTarget(const BitmapObject& bitmap);
    void SetTarget(cairo_surface_t* target, const ImageFacts& facts);
    void InvalidateClip();  // the clip or where it lands changed: work it out anew when next used
    void WorkOutTargetClip();
    bool LandRectClip(const cairo_rectangle_int_t& bounds, cairo_rectangle_int_t* box) const;
    cairo_rectangle_int_t TargetBounds() const;
    void TakeTargetClip(const cairo_region_t* clip);
    static State CopyState(const State& state);

    struct Deselected {
        std::shared_ptr<BrushObject> brush;
        std::shared_ptr<PenObject> pen;
        std::shared_ptr<FontObject> font;
    };

    bool m_memory = false;
    CairoPtr<cairo_surface_t> m_target;
    ImageFacts m_targetImage;
    CairoPtr<cairo_t> m_cairo;
    int m_originX = 0, m_originY = 0;
    cairo_rectangle_int_t m_systemClip { 0, 0, 0, 0 };  // target coordinates
    State m_state;
    std::vector<State> m_saved;
    Deselected m_deselected;
    bool m_targetClipValid = false;
    std::vector<cairo_rectangle_int_t> m_targetClipRects;
    cairo_rectangle_int_t m_targetClipBox {};
    bool m_cairoClipValid = false;
};

// Scoped drawing on a DC: the cairo context clipped and translated so that user space is the
// DC's logical space. Valid() is false for a null DC or an empty clip.
class Canvas {
public:
    explicit Canvas(DeviceContext* dc);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    bool Valid() const { return m_cairo != nullptr; }
    cairo_t* operator->() const { return m_cairo.get(); }
    cairo_t* Get() const { return m_cairo.get(); }

private:
    CairoPtr<cairo_t> m_cairo;  // its own reference: the DC may replace its context meanwhile
    std::optional<ScopedCairoState> m_saved;
};

// Applies the GDI alpha-byte rule to a drawing call: the pixels inside `bounds` (logical
// coordinates) and the clip that the call changes end with alpha 0. With Mode::Whole every pixel
// of the area counts as touched (fills), otherwise the area is compared before and after.
class AlphaGuard {
public:
    enum class Mode { Whole, Changed };
    AlphaGuard(DeviceContext* dc, const RECT& bounds, Mode mode);
    ~AlphaGuard();
    AlphaGuard(const AlphaGuard&) = delete;
    AlphaGuard& operator=(const AlphaGuard&) = delete;

    // Buffers reused from one guard to the next on a thread: a frame makes thousands of calls.
    struct Scratch {
        std::vector<cairo_rectangle_int_t> rects;  // target coordinates
        std::vector<uint32_t> before;
    };

private:
    DeviceContext* m_dc;
    Mode m_mode;
    std::unique_ptr<Scratch> m_scratch;  // null: nothing to fix up
};

// Fills the rectangle (logical coordinates) the way a GDI fill does on a 32-bit surface with an
// alpha channel, the colour with alpha 0, in one pass over the pixels. False, with nothing drawn,
// when the target has no alpha channel: the caller then draws through cairo.
bool FillWithoutAlpha(DeviceContext* dc, const RECT& rect, COLORREF color);
// Sets every pixel of the rectangle (logical coordinates) inside the clip to `pixel`, all four
// bytes; false, with nothing drawn, when the target is not an ARGB32 image.
bool FillPixels(DeviceContext* dc, const RECT& rect, uint32_t pixel);

// The direct pixel routes for straight solid lines and two-colour gradient rectangles are on by
// default; turning them off sends those calls through cairo, so both routes can be compared.
void SetDirectPixelRoutes(bool on);
bool DirectPixelRoutes();
// The direct text route uses AVX2 where the processor has it; turning that off sends text through
// the portable vector routine, so it can be compared on any machine.
void SetAvx2TextRoute(bool on);

// Pixel access of an image surface: row y (top-down) of the surface as 32-bit pixels.
uint32_t* SurfaceRow(cairo_surface_t* surface, int y);

// The same for a loop over many rows: the surface's pixels and stride are asked for once.
class SurfaceRows {
public:
    explicit SurfaceRows(cairo_surface_t* surface)
        : m_data(cairo_image_surface_get_data(surface)), m_stride(cairo_image_surface_get_stride(surface)) { }
    explicit SurfaceRows(const DeviceContext& dc) : m_data(dc.TargetData()), m_stride(dc.TargetStride()) { }
    uint32_t* operator[](int y) const { return reinterpret_cast<uint32_t*>(m_data + m_stride * y); }

private:
    unsigned char* m_data;
    ptrdiff_t m_stride;
};

bool IsImageSurface(cairo_surface_t* surface);  // 32 bits per pixel in memory (ARGB32 or RGB24)
bool HasAlphaChannel(cairo_surface_t* surface);  // ARGB32: the alpha-byte rule applies

// Adds to the path an arc of the ellipse centred at (cx, cy) with radii (rx, ry), from angle
// `from` to `to`; the context's transformation is left as it was.
void EllipseArc(cairo_t* cr, double cx, double cy, double rx, double ry, double from, double to);

inline void SetSourceColor(cairo_t* cr, COLORREF color)
{
    cairo_set_source_rgb(cr, GetRValue(color) / 255.0, GetGValue(color) / 255.0, GetBValue(color) / 255.0);
}

}  // namespace platform
