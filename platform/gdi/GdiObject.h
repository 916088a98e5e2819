#pragma once
// The objects behind GDI handles (bitmaps, brushes, pens, fonts, regions) and the process-wide
// table that maps handles to them. A handle is the object's address; the table holds a shared
// reference, and a DC holds another for each object it has selected, so deleting an object that
// is still selected only invalidates the handle: the DC keeps drawing with it until it is
// replaced. Stock objects are never deleted. Objects are immutable once made, except a bitmap's
// pixels and a region's shape, which only the thread using them changes.

#include "platform/WinGdi.h"
#include "platform/gdi/CairoPtr.h"

#include <atomic>
#include <memory>
#include <string>

namespace platform {

enum class GdiKind { Pen = OBJ_PEN, Brush = OBJ_BRUSH, Font = OBJ_FONT, Bitmap = OBJ_BITMAP, Region = OBJ_REGION };

class GdiObject {
public:
    explicit GdiObject(GdiKind kind) : m_kind(kind) { }
    virtual ~GdiObject() = default;
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;
    GdiKind Kind() const { return m_kind; }
    // True from registering until the handle is deleted; read without the table's lock.
    bool Registered() const { return m_registered.load(std::memory_order_acquire); }
    void SetRegistered(bool registered) { m_registered.store(registered, std::memory_order_release); }
    // Set once, before a stock object's handle is handed out.
    bool IsStock() const { return m_stock; }
    void SetStock() { m_stock = true; }

private:
    GdiKind m_kind;
    std::atomic<bool> m_registered { false };
    bool m_stock = false;
};

// A 32-bit premultiplied ARGB pixel buffer. A bottom-up DIB keeps its rows bottom-up in memory
// (the caller's bits pointer), and cairo sees them top-down through a negative stride.
class BitmapObject : public GdiObject {
public:
    static std::shared_ptr<BitmapObject> Create(int width, int height, bool bottomUp);
    ~BitmapObject() override;

    cairo_surface_t* Surface() const { return m_surface.get(); }
    uint8_t* Bits() const { return m_bits; }  // first byte in memory order
    // The top row and the distance to the next one down (negative for a bottom-up DIB), as the
    // surface has them.
    unsigned char* TopRow() const { return cairo_image_surface_get_data(m_surface.get()); }
    ptrdiff_t RowStep() const { return m_rowStep; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int RowBytes() const { return m_width * 4; }

private:
    BitmapObject() : GdiObject(GdiKind::Bitmap) { }
    CairoPtr<cairo_surface_t> m_surface;
    uint8_t* m_bits = nullptr;
    int m_width = 0, m_height = 0;
    ptrdiff_t m_rowStep = 0;
};

class BrushObject : public GdiObject {
public:
    BrushObject(COLORREF color, bool hollow) : GdiObject(GdiKind::Brush), color(color), hollow(hollow) { }
    const COLORREF color;
    const bool hollow;
};

class PenObject : public GdiObject {
public:
    PenObject(int style, int width, COLORREF color) : GdiObject(GdiKind::Pen), style(style), width(width), color(color) { }
    bool IsNull() const { return (style & PS_STYLE_MASK) == PS_NULL; }
    const int style;
    const int width;
    const COLORREF color;
};

class FontObject : public GdiObject {
public:
    explicit FontObject(const LOGFONTW& logFont);
    FontObject(const LOGFONTW& logFont, double pixelSize);  // em size in pixels, fractions kept
    const LOGFONTW& LogFont() const { return m_logFont; }
    // Resolved face with the size in Pango units of pixels; owned by the font.
    const PangoFontDescription* Description() const { return m_description.get(); }
    // The same for fonts that lay out alike: one kept string, so keys compare by address.
    const std::string* Key() const { return m_key; }
    size_t KeyHash() const { return m_keyHash; }  // the key's hash, found once
    // Metrics measured once per font and font set (see TextEngine.h); the text lock must be held.
    bool CachedMetrics(unsigned generation, TEXTMETRICW* metrics) const;
    void CacheMetrics(unsigned generation, const TEXTMETRICW& metrics) const;

private:
    void UpdateKey();
    LOGFONTW m_logFont;
    CairoPtr<PangoFontDescription> m_description;
    const std::string* m_key = nullptr;
    size_t m_keyHash = 0;
    mutable TEXTMETRICW m_metrics {};
    mutable unsigned m_metricsGeneration = 0;  // 0: not measured
};

// A region that is one rectangle, as nearly every clip is, is kept as that rectangle: setting,
// selecting and measuring it make no cairo region. The cairo region is made when a caller asks
// for it, and from then on it is the shape (a caller may change it in place) until the region is
// set to a rectangle again. An empty rectangle is kept as {0, 0, 0, 0}, where cairo puts the
// region it makes from one.
class RegionObject : public GdiObject {
public:
    explicit RegionObject(const cairo_rectangle_int_t& rect) : GdiObject(GdiKind::Region) { SetRect(rect); }
    explicit RegionObject(CairoPtr<cairo_region_t> region) : GdiObject(GdiKind::Region), m_region(std::move(region)) { }
    // The rectangle while the region is kept as one; null once it is a cairo region.
    const cairo_rectangle_int_t* Rect() const { return m_region ? nullptr : &m_rect; }
    cairo_region_t* Region();
    void SetRect(const cairo_rectangle_int_t& rect);
    void Replace(CairoPtr<cairo_region_t> region) { m_region = std::move(region); }

private:
    cairo_rectangle_int_t m_rect {};
    CairoPtr<cairo_region_t> m_region;  // null while m_rect is the shape
};

// The handle table. Register returns the new handle; Find returns null for a handle that is not
// (or no longer) a live object of the kind asked for. A drawing thread looks the same few handles
// up thousands of times a frame, so each thread keeps the objects it made or found last and asks
// the locked table only when a handle is not among them or has been deleted since.
HGDIOBJ RegisterGdiObject(std::shared_ptr<GdiObject> object);
std::shared_ptr<GdiObject> FindGdiObject(HGDIOBJ handle);
// The same without taking a reference, for the rest of one call on this thread: the object stays
// alive until this thread has made or found four more objects it did not have at hand, so a call
// may peek at up to four handles. A reference costs two atomic operations, and a paint looks up
// thousands of handles.
GdiObject* PeekGdiObject(HGDIOBJ handle);
bool UnregisterGdiObject(HGDIOBJ handle);  // false for stock objects and unknown handles
bool IsStockObject(HGDIOBJ handle);
HGDIOBJ RegisterStockObject(std::shared_ptr<GdiObject> object);  // never unregistered

template <class T>
std::shared_ptr<T> FindGdiObjectAs(HGDIOBJ handle, GdiKind kind)
{
    auto object = FindGdiObject(handle);
    if (!object || object->Kind() != kind)
        return nullptr;
    return std::static_pointer_cast<T>(std::move(object));
}

inline std::shared_ptr<BitmapObject> FindBitmap(HGDIOBJ h) { return FindGdiObjectAs<BitmapObject>(h, GdiKind::Bitmap); }
inline std::shared_ptr<BrushObject> FindBrush(HGDIOBJ h) { return FindGdiObjectAs<BrushObject>(h, GdiKind::Brush); }
inline std::shared_ptr<PenObject> FindPen(HGDIOBJ h) { return FindGdiObjectAs<PenObject>(h, GdiKind::Pen); }
inline std::shared_ptr<FontObject> FindFont(HGDIOBJ h) { return FindGdiObjectAs<FontObject>(h, GdiKind::Font); }
inline std::shared_ptr<RegionObject> FindRegion(HGDIOBJ h) { return FindGdiObjectAs<RegionObject>(h, GdiKind::Region); }

template <class T>
T* PeekGdiObjectAs(HGDIOBJ handle, GdiKind kind)
{
    GdiObject* object = PeekGdiObject(handle);
    return object && object->Kind() == kind ? static_cast<T*>(object) : nullptr;
}

inline BitmapObject* PeekBitmap(HGDIOBJ h) { return PeekGdiObjectAs<BitmapObject>(h, GdiKind::Bitmap); }
inline FontObject* PeekFont(HGDIOBJ h) { return PeekGdiObjectAs<FontObject>(h, GdiKind::Font); }
inline RegionObject* PeekRegion(HGDIOBJ h) { return PeekGdiObjectAs<RegionObject>(h, GdiKind::Region); }

}  // namespace platform
