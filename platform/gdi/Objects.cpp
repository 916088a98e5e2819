// DCs, bitmaps, brushes, pens and the object calls (select, delete, query, stock objects).

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/SurfaceDC.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

namespace platform {

// Fails with nullptr when the surface is null or already in an error state. Unlike
// CreateCompatibleDC, the context is registered without InitDefaults, so its brush, pen and font
// start as the DeviceContext constructor leaves them.
HDC CreateSurfaceDC(cairo_surface_t* target, int originX, int originY, const RECT& clip)
{
    if (!target || cairo_surface_status(target) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    return DeviceContext::Register(std::make_unique<DeviceContext>(target, originX, originY, clip));
}

// The result of Destroy is dropped, so deleting an unknown handle goes unnoticed.
void DeleteSurfaceDC(HDC hdc)
{
    DeviceContext::Destroy(hdc);
}

// Retargets a live context onto another surface, origin and clip; an unknown handle is ignored.
void PlaceSurfaceDC(HDC hdc, cairo_surface_t* target, int originX, int originY, const RECT& clip)
{
    if (DeviceContext* dc = DeviceContext::FromHandle(hdc))
        dc->Place(target, originX, originY, clip);
}

cairo_surface_t* SurfaceOfDC(HDC hdc)
{
    DeviceContext* dc = DeviceContext::FromHandle(hdc);
    if (!dc || !dc->Target())
        return nullptr;
    // Flushing first makes pending cairo drawing reach the pixels before the caller reads or
    // writes the surface memory itself.
    cairo_surface_flush(dc->Target());
    return dc->Target();
}

HFONT DefaultGuiFont();  // Font.cpp

namespace {

// One handle per stock index from 0 to DEFAULT_GUI_FONT. Slots the constructor does not fill stay
// null, so GetStockObject returns nullptr for them.
struct StockObjects {
    std::array<HGDIOBJ, DEFAULT_GUI_FONT + 1> handles {};
    StockObjects()
    {
        handles[WHITE_BRUSH] = RegisterStockObject(std::make_shared<BrushObject>(RGB(255, 255, 255), false));
        handles[LTGRAY_BRUSH] = RegisterStockObject(std::make_shared<BrushObject>(RGB(192, 192, 192), false));
        handles[GRAY_BRUSH] = RegisterStockObject(std::make_shared<BrushObject>(RGB(128, 128, 128), false));
        handles[DKGRAY_BRUSH] = RegisterStockObject(std::make_shared<BrushObject>(RGB(64, 64, 64), false));
        handles[BLACK_BRUSH] = RegisterStockObject(std::make_shared<BrushObject>(RGB(0, 0, 0), false));
        // The second argument marks this brush hollow, so BrushColor refuses it and DrawShape
        // skips the fill; its colour is never used.
        handles[NULL_BRUSH] = RegisterStockObject(std::make_shared<BrushObject>(RGB(0, 0, 0), true));
        handles[WHITE_PEN] = RegisterStockObject(std::make_shared<PenObject>(PS_SOLID, 1, RGB(255, 255, 255)));
        handles[BLACK_PEN] = RegisterStockObject(std::make_shared<PenObject>(PS_SOLID, 1, RGB(0, 0, 0)));
        handles[NULL_PEN] = RegisterStockObject(std::make_shared<PenObject>(PS_NULL, 1, RGB(0, 0, 0)));
        // SYSTEM_FONT and DEFAULT_GUI_FONT both hold the handle DefaultGuiFont returns.
        handles[SYSTEM_FONT] = DefaultGuiFont();
        handles[DEFAULT_GUI_FONT] = DefaultGuiFont();
    }
};

// Built once on first call (function-local statics initialise once even across threads), and
// deliberately never deleted, so the stock handles stay valid while other statics are destroyed.
const StockObjects& Stock()
{
    static const StockObjects* stock = new StockObjects;
    return *stock;
}

// Writes into the current state, so a fresh context draws with a white brush, a black pen and the
// system font until something else is selected.
void InitDefaults(DeviceContext& dc)
{
    const StockObjects& stock = Stock();
    DeviceContext::State& state = dc.Current();
    state.brush = FindBrush(stock.handles[WHITE_BRUSH]);
    state.pen = FindPen(stock.handles[BLACK_PEN]);
    state.font = FindFont(stock.handles[SYSTEM_FONT]);
}

HDC RegisterWithDefaults(std::unique_ptr<DeviceContext> dc)
{
    // Defaults go in before Register, so the handle is never visible with an empty state.
    InitDefaults(*dc);
    return DeviceContext::Register(std::move(dc));
}

}  // namespace

}  // namespace platform

using platform::DeviceContext;

HDC CreateCompatibleDC(HDC)
{
    // The argument is ignored: every context made here is a new default DeviceContext with the
    // stock defaults.
    return platform::RegisterWithDefaults(std::make_unique<DeviceContext>());
}

BOOL DeleteDC(HDC hdc)
{
    return DeviceContext::Destroy(hdc);
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height)
{
    // The DC argument is ignored. The last argument is false here, where CreateDIBSection passes
    // whether biHeight is positive.
    return static_cast<HBITMAP>(platform::RegisterGdiObject(platform::BitmapObject::Create(width, height, false)));
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD)
{
    // Cleared first, so every failure path leaves the caller's pointer null.
    if (bits)
        *bits = nullptr;
    // Only 32-bit uncompressed DIB_RGB_COLORS layouts with a non-zero height and no file section
    // are accepted.
    if (!info || usage != DIB_RGB_COLORS || section || info->bmiHeader.biBitCount != 32
        || info->bmiHeader.biCompression != BI_RGB || info->bmiHeader.biHeight == 0)
        return nullptr;
    const LONG height = info->bmiHeader.biHeight;
    // A negative biHeight means top-down rows. For example, biHeight -20 gives height 20 and
    // false, while biHeight 20 gives height 20 and true.
    auto bitmap = platform::BitmapObject::Create(info->bmiHeader.biWidth, height < 0 ? -height : height, height > 0);
    if (!bitmap)
        return nullptr;
    if (bits)
        *bits = bitmap->Bits();
    return static_cast<HBITMAP>(platform::RegisterGdiObject(std::move(bitmap)));
}

HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage)
{
    // Only 32-bit BI_RGB headers are accepted. The bitmap is made through CreateCompatibleBitmap.
    if (!header || header->biBitCount != 32 || header->biCompression != BI_RGB)
        return nullptr;
    BITMAPINFO top {};
    top.bmiHeader = *header;
    const LONG height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    top.bmiHeader.biHeight = -height;
    HBITMAP bitmap = CreateCompatibleBitmap(hdc, header->biWidth, height);
    auto object = platform::FindBitmap(bitmap);
    // Without CBM_INIT, source bits, DIB_RGB_COLORS usage and an info block, the bitmap is
    // returned without copying any pixels.
    if (!object || !(init & CBM_INIT) || !bits || usage != DIB_RGB_COLORS || !info)
        return bitmap;
    // Packed DIB rows are bottom-up unless the height is negative.
    const auto* source = static_cast<const uint8_t*>(bits);
    // Source rows are read at the bitmap's own row stride.
    const int rowBytes = object->RowBytes();
    for (int y = 0; y < height; ++y) {
        // For example, with a bottom-up height of 3, destination row 0 takes source row 2, and row
        // 2 takes source row 0.
        const int sourceRow = header->biHeight > 0 ? height - 1 - y : y;
        std::memcpy(object->Bits() + static_cast<size_t>(rowBytes) * y, source + static_cast<size_t>(rowBytes) * sourceRow, rowBytes);
    }
    // Tells cairo the pixels were changed behind its back, so it rereads them instead of using
    // anything it cached.
    cairo_surface_mark_dirty(object->Surface());
    return bitmap;
}

// Returns the number of bytes copied: the smaller of count and the whole image. For example, with
// RowBytes 40 and Height 10 the total is 400; a count of 100 copies rows 0 and 1 in full and the
// first 20 bytes of row 2.
LONG GetBitmapBits(HBITMAP bitmap, LONG count, LPVOID bits)
{
    auto object = platform::FindBitmap(bitmap);
    if (!object || !bits || count <= 0)
        return 0;
    // Flushing first means the copied bytes include any drawing cairo still had pending.
    cairo_surface_flush(object->Surface());
    const LONG total = object->RowBytes() * object->Height();
    const LONG n = count < total ? count : total;
    auto* out = static_cast<uint8_t*>(bits);
    for (LONG done = 0, y = 0; done < n; ++y) {  // top-down rows, whatever the memory order
        const LONG take = std::min<LONG>(object->RowBytes(), n - done);
        std::memcpy(out + done, platform::SurfaceRow(object->Surface(), y), take);
        done += take;
    }
    return n;
}

// This mirrors GetBitmapBits: rows are filled top-down from the buffer until the smaller of count
// and the image size is reached.
LONG SetBitmapBits(HBITMAP bitmap, DWORD count, const void* bits)
{
    auto object = platform::FindBitmap(bitmap);
    if (!object || !bits || count == 0)
        return 0;
    // Flushing before the write means pending cairo drawing cannot land on top of the new bytes
    // afterwards.
    cairo_surface_flush(object->Surface());
    const LONG total = object->RowBytes() * object->Height();
    const LONG n = static_cast<LONG>(count) < total ? static_cast<LONG>(count) : total;
    const auto* in = static_cast<const uint8_t*>(bits);
    for (LONG done = 0, y = 0; done < n; ++y) {
        const LONG take = std::min<LONG>(object->RowBytes(), n - done);
        std::memcpy(platform::SurfaceRow(object->Surface(), y), in + done, take);
        done += take;
    }
    cairo_surface_mark_dirty(object->Surface());
    return n;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object)
{
    DeviceContext* dc = DeviceContext::FromHandle(hdc);
    if (!dc)
        return nullptr;
    // SelectBack gets the raw handle first. When it reports success, its old value is returned and
    // the object registry is never consulted.
    if (HGDIOBJ old = nullptr; dc->SelectBack(object, &old))
        return old;
    auto found = platform::FindGdiObject(object);
    if (!found)
        return nullptr;
    DeviceContext::State& state = dc->Current();
    switch (found->Kind()) {
    case platform::GdiKind::Bitmap: {
        // Bitmaps can only go into memory contexts. The previous bitmap is read before
        // SelectBitmap replaces it, so the caller gets the old handle back.
        if (!dc->IsMemory())
            return nullptr;
        HGDIOBJ old = state.bitmap.get();
        dc->SelectBitmap(std::static_pointer_cast<platform::BitmapObject>(std::move(found)));
        return old;
    }
    case platform::GdiKind::Brush: return dc->SelectBrush(std::static_pointer_cast<platform::BrushObject>(std::move(found)));
    case platform::GdiKind::Pen: return dc->SelectPen(std::static_pointer_cast<platform::PenObject>(std::move(found)));
    case platform::GdiKind::Font: return dc->SelectFont(std::static_pointer_cast<platform::FontObject>(std::move(found)));
    case platform::GdiKind::Region: {
        const int kind = SelectClipRgn(hdc, static_cast<HRGN>(object));
        // A region selection returns SelectClipRgn's complexity code cast into the handle, not an
        // object handle.
        return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(kind));
    }
    }
    return nullptr;
}

BOOL DeleteObject(HGDIOBJ object)
{
    // TRUE when UnregisterGdiObject removed the handle, and also for a stock object.
    return platform::UnregisterGdiObject(object) || platform::IsStockObject(object);
}

DWORD GetObjectType(HGDIOBJ object)
{
    // Context handles are checked first. An object that is not a context reports its GdiKind value
    // as the type, and an unknown handle gives 0.
    if (DeviceContext* dc = DeviceContext::FromHandle(static_cast<HDC>(object)))
        return dc->IsMemory() ? OBJ_MEMDC : OBJ_DC;
    auto found = platform::FindGdiObject(object);
    return found ? static_cast<DWORD>(found->Kind()) : 0;
}

int GetObject(HGDIOBJ object, int size, LPVOID out)
{
    // PeekGdiObject gives a plain pointer with no ownership. Only bitmaps and fonts are described;
    // every other kind returns 0.
    const platform::GdiObject* found = platform::PeekGdiObject(object);
    if (!found)
        return 0;
    if (found->Kind() == platform::GdiKind::Bitmap) {
        const auto* bitmap = static_cast<const platform::BitmapObject*>(found);
        // A null buffer asks for the size only. A buffer smaller than the structure gets nothing
        // and 0.
        if (!out)
            return sizeof(BITMAP);
        if (size < static_cast<int>(sizeof(BITMAP)))
            return 0;
        // bmBits points at the live pixels; planes is 1 and bits per pixel is 32.
        BITMAP info { 0, bitmap->Width(), bitmap->Height(), bitmap->RowBytes(), 1, 32, bitmap->Bits() };
        std::memcpy(out, &info, sizeof info);
        return sizeof(BITMAP);
    }
    if (found->Kind() == platform::GdiKind::Font) {
        const auto* font = static_cast<const platform::FontObject*>(found);
        if (!out)
            return sizeof(LOGFONTW);
        if (size < static_cast<int>(sizeof(LOGFONTW)))
            return 0;
        std::memcpy(out, &font->LogFont(), sizeof(LOGFONTW));
        return sizeof(LOGFONTW);
    }
    return 0;
}

int GetObjectW(HGDIOBJ object, int size, LPVOID out)
{
    return GetObject(object, size, out);
}

HGDIOBJ GetStockObject(int index)
{
    // Indices outside the table give nullptr, and so do unfilled slots inside it.
    if (index < 0 || index > DEFAULT_GUI_FONT)
        return nullptr;
    return platform::Stock().handles[index];
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type)
{
    DeviceContext* dc = DeviceContext::FromHandle(hdc);
    if (!dc)
        return nullptr;
    const DeviceContext::State& state = dc->Current();
    switch (type) {
    // Handles come back as the raw pointers held in the current state. The result is null when
    // nothing of that type is selected or when the type is not one of these four.
    case OBJ_BITMAP: return state.bitmap.get();
    case OBJ_BRUSH: return state.brush.get();
    case OBJ_PEN: return state.pen.get();
    case OBJ_FONT: return state.font.get();
    default: return nullptr;
    }
}

int SaveDC(HDC hdc)
{
    DeviceContext* dc = DeviceContext::FromHandle(hdc);
    // 0 for an unknown context; otherwise whatever Save returns.
    return dc ? dc->Save() : 0;
}

BOOL RestoreDC(HDC hdc, int saved)
{
    DeviceContext* dc = DeviceContext::FromHandle(hdc);
    return dc && dc->Restore(saved);
}

BOOL GdiFlush()
{
    return TRUE;  // drawing is flushed to the pixels at the end of every call
}

int GetDeviceCaps(HDC hdc, int index)
{
    DeviceContext* dc = DeviceContext::FromHandle(hdc);
    // Only HORZRES and VERTRES need a live context. The other entries answer even for an unknown
    // handle, and unlisted indices give 0.
    switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;  // logical inch: the framework scales by its own DPI factor
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    // -1 is the value GDI reports for devices with more than 8 bits per pixel.
    case NUMCOLORS: return -1;
    case HORZRES: return dc ? dc->TargetWidth() : 0;
    case VERTRES: return dc ? dc->TargetHeight() : 0;
    default: return 0;
    }
}

// A fixed palette. Indices with no case, and indices outside the range, give black (0).
DWORD GetSysColor(int index)
{
    switch (index) {
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT:
    case COLOR_MENUTEXT:
    case COLOR_BTNTEXT:
    case COLOR_INFOTEXT:
    case COLOR_WINDOWFRAME: return RGB(0, 0, 0);
    case COLOR_HIGHLIGHT: return RGB(0, 120, 215);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_GRAYTEXT: return RGB(109, 109, 109);
    case COLOR_BTNSHADOW: return RGB(160, 160, 160);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    case COLOR_INFOBK: return RGB(255, 255, 225);
    case COLOR_MENU:
    case COLOR_BTNFACE: return RGB(240, 240, 240);
    case COLOR_SCROLLBAR: return RGB(200, 200, 200);
    case COLOR_BACKGROUND: return RGB(0, 0, 0);
    default: return 0;
    }
}

HBRUSH GetSysColorBrush(int index)
{
    static std::array<HBRUSH, COLOR_INFOBK + 1> brushes {};
    static std::once_flag made;
    // On first use, each index from 0 to COLOR_INFOBK gets one stock brush of its GetSysColor
    // value; indices with no colour case get a black brush. Later calls return the same handles,
    // and out-of-range indices give nullptr.
    std::call_once(made, [] {
        for (int i = 0; i <= COLOR_INFOBK; ++i)
            brushes[i] = static_cast<HBRUSH>(platform::RegisterStockObject(std::make_shared<platform::BrushObject>(GetSysColor(i), false)));
    });
    return index >= 0 && index <= COLOR_INFOBK ? brushes[index] : nullptr;
}

BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old)
{
    DeviceContext* dc = DeviceContext::FromHandle(hdc);
    if (!dc)
        return FALSE;
    // old receives the origin as it was before the change.
    if (old)
        *old = dc->Current().viewportOrg;
    dc->Current().viewportOrg = { x, y };
    return TRUE;
}

BOOL GetViewportOrgEx(HDC hdc, LPPOINT origin)
{
    DeviceContext* dc = DeviceContext::FromHandle(hdc);
    if (!dc || !origin)
        return FALSE;
    *origin = dc->Current().viewportOrg;
    return TRUE;
}

BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT old)
{
    DeviceContext* dc = DeviceContext::FromHandle(hdc);
    if (!dc)
        return FALSE;
    const POINT current = dc->Current().viewportOrg;
    // Delegates to SetViewportOrgEx, so old gets the pre-offset origin. For example, an origin of
    // (10,5) offset by (3,-2) becomes (13,3) and reports (10,5).
    return SetViewportOrgEx(hdc, current.x + dx, current.y + dy, old);
}

BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old)
{
    DeviceContext* dc = DeviceContext::FromHandle(hdc);
    if (!dc)
        return FALSE;
    // Same pattern as the viewport origin, on the window origin of the current state.
    if (old)
        *old = dc->Current().windowOrg;
    dc->Current().windowOrg = { x, y };
    return TRUE;
}

BOOL GetWindowOrgEx(HDC hdc, LPPOINT origin)
{
    DeviceContext* dc = DeviceContext::FromHandle(hdc);
    if (!dc || !origin)
        return FALSE;
    *origin = dc->Current().windowOrg;
    return TRUE;
}

HBRUSH CreateSolidBrush(COLORREF color)
{
    // Only the low 24 bits are kept. For example, 0x02FF8000 becomes 0x00FF8000, so flag bits in
    // the top byte never reach the brush.
    return static_cast<HBRUSH>(platform::RegisterGdiObject(std::make_shared<platform::BrushObject>(color & 0xFFFFFF, false)));
}

HPEN CreatePen(int style, int width, COLORREF color)
{
    // The colour is masked to 24 bits like the brush's. Style and width are stored as given;
    // UsePen draws any width below 1 as 1.
    return static_cast<HPEN>(platform::RegisterGdiObject(std::make_shared<platform::PenObject>(style, width, color & 0xFFFFFF)));
}
