// GDI text: DrawText, TextOut, ExtTextOut and measuring, laid out by Pango. Drawing is
// GDI-style: the alpha byte of the touched pixels is left 0 (see WinGdi.h).

#include "platform/GdiPtr.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/PixelMath.h"
#include "platform/gdi/TextEngine.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace platform {

const FontObject* FontOfDC(DeviceContext* dc);  // Font.cpp

namespace {

struct Placed {
    const LaidOutText* text = nullptr;
    int x = 0, y = 0;  // where the layout's origin goes (logical coordinates)
    PangoRectangle logical {};  // pixel extents relative to the layout's origin
};

LayoutRequest RequestFor(const FontObject* font, std::wstring_view text, const RECT& rect, UINT format)
{
    LayoutRequest request;
    request.font = font;
    request.text = text;
    request.singleLine = (format & DT_SINGLELINE) != 0;
    request.wrapLines = !request.singleLine && (format & DT_WORDBREAK);
    request.wrap = (format & DT_EDITCONTROL) ? PANGO_WRAP_WORD_CHAR : PANGO_WRAP_WORD;
    request.prefix = !(format & DT_NOPREFIX);
    const int width = std::max<LONG>(0, rect.right - rect.left);
    if (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS))
        request.ellipsize = PANGO_ELLIPSIZE_END;
    else if (format & DT_PATH_ELLIPSIS)
        request.ellipsize = PANGO_ELLIPSIZE_MIDDLE;
    // Ellipses are only made while not measuring: DT_CALCRECT asks for the full text's size.
    if (format & DT_CALCRECT)
        request.ellipsize = PANGO_ELLIPSIZE_NONE;
    if (request.wrapLines || request.ellipsize != PANGO_ELLIPSIZE_NONE)
        request.width = width;
    if (request.wrapLines && request.ellipsize != PANGO_ELLIPSIZE_NONE)
        request.height = std::max<LONG>(0, rect.bottom - rect.top);
    request.alignment = (format & DT_CENTER) ? PANGO_ALIGN_CENTER : (format & DT_RIGHT) ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT;
    return request;
}

// Lays the text out in the rectangle the way DrawText places it. The text lock must be held.
Placed Place(const FontObject* font, std::wstring_view text, const RECT& rect, UINT format)
{
    const LayoutRequest request = RequestFor(font, text, rect, format);
    Placed placed;
    placed.text = &CachedText(request);
    placed.logical = placed.text->Logical();
    const int width = rect.right - rect.left;
    placed.x = rect.left;
    if (request.width < 0) {
        if (format & DT_CENTER)
            placed.x = rect.left + (width - placed.logical.width) / 2 - placed.logical.x;
        else if (format & DT_RIGHT)
            placed.x = rect.right - placed.logical.width - placed.logical.x;
    }
    placed.y = rect.top;
    if (format & DT_SINGLELINE) {  // vertical placement applies to a single line only
        if (format & DT_VCENTER)
            placed.y = rect.top + (rect.bottom - rect.top - placed.logical.height) / 2;
        else if (format & DT_BOTTOM)
            placed.y = rect.bottom - placed.logical.height;
    }
    return placed;
}

// The opaque text colour through coverage m over `before`, as cairo composes it. OVER needs no
// saturation here: a channel of the covered colour is at most m and a destination channel kept at
// 255 - m adds at most 255 - m, whatever the destination holds (GDI leaves colour under alpha 0).
template <class P>
inline P Covered(P colour, P m, P before)
{
    const P keep = 255 - m;
    const P low = MulPair<P>(colour & 0x00FF00FFu, m) + MulPair<P>(before & 0x00FF00FFu, keep);
    const P high = MulPair<P>((colour >> 8) & 0x00FF00FFu, m) + MulPair<P>((before >> 8) & 0x00FF00FFu, keep);
    return low | high << 8;
}

// Covered for eight pixels at once, the same sums in 16-bit halves (see MulPair): the coverage is
// spread to both halves of each pixel's channel pairs once, and 255 - m is taken in both at once.
inline Pixels8 CoveredEight(const Pixels8& colour, const Pixels8& m, const Pixels8& before)
{
    using Halves = uint16_t __attribute__((vector_size(32)));
    const auto halves = [](const Pixels8& p) { return reinterpret_cast<Halves>(p); };
    const auto divide = [](Halves t) {
        t += 0x80;
        return ((t >> 8) + t) >> 8;
    };
    const Halves m2 = halves(m | m << 16);
    const Halves keep2 = halves(Pixels8 {} + 0x00FF00FFu) - m2;
    const Halves low = divide(halves(colour & 0x00FF00FFu) * m2) + divide(halves(before & 0x00FF00FFu) * keep2);
    const Halves high = divide(halves((colour >> 8) & 0x00FF00FFu) * m2) + divide(halves((before >> 8) & 0x00FF00FFu) * keep2);
    return reinterpret_cast<Pixels8>(low) | reinterpret_cast<Pixels8>(high) << 8;
}

// Eight pixels of text drawn over `held`, the eight pixels they held; a pixel that changes gets
// alpha 0. Eight with no coverage keep every byte, so they are not read or written.
inline void CoverEight(uint32_t* pixels, const uint32_t* held, const unsigned char* coverage, const Pixels8& colour)
{
    uint64_t bytes;
    std::memcpy(&bytes, coverage, sizeof bytes);
    if (bytes == 0)
        return;
    Pixels8 before, cover;
    std::memcpy(&before, held, sizeof before);
    for (int i = 0; i < 8; ++i)
        cover[i] = coverage[i];
    const Pixels8 drawn = CoveredEight(colour, cover, before);
    const Pixels8 result = drawn != before ? drawn & 0x00FFFFFFu : before;
    std::memcpy(pixels, &result, sizeof result);
}

// CoverEight with AVX2 instructions. The rounded division by 255 of a product t (at most
// 255 x 255) is the high half of (t + 128) x 257, one multiply where the shifts and adds take three.
__attribute__((target("avx2"), always_inline)) inline __m256i DivideBy255(__m256i t)
{
    return _mm256_mulhi_epu16(_mm256_add_epi16(t, _mm256_set1_epi16(0x80)), _mm256_set1_epi16(257));
}

__attribute__((target("avx2"), always_inline)) inline void CoverEightAvx2(uint32_t* pixels, const uint32_t* held,
                                                           const unsigned char* coverage, __m256i colourLow,
                                                           __m256i colourHigh)
{
    uint64_t bytes;
    std::memcpy(&bytes, coverage, sizeof bytes);
    if (bytes == 0)
        return;
    const __m256i pairs = _mm256_set1_epi32(0x00FF00FF);
    const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(held));
    const __m256i m = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(bytes)));
    const __m256i m2 = _mm256_or_si256(m, _mm256_slli_epi32(m, 16));
    const __m256i keep2 = _mm256_sub_epi16(pairs, m2);
    const __m256i low = _mm256_add_epi16(DivideBy255(_mm256_mullo_epi16(colourLow, m2)),
                                         DivideBy255(_mm256_mullo_epi16(_mm256_and_si256(before, pairs), keep2)));
    const __m256i high = _mm256_add_epi16(
        DivideBy255(_mm256_mullo_epi16(colourHigh, m2)),
        DivideBy255(_mm256_mullo_epi16(_mm256_and_si256(_mm256_srli_epi32(before, 8), pairs), keep2)));
    const __m256i drawn = _mm256_or_si256(low, _mm256_slli_epi32(high, 8));
    const __m256i unchanged = _mm256_cmpeq_epi32(drawn, before);
    const __m256i result = _mm256_blendv_epi8(_mm256_and_si256(drawn, _mm256_set1_epi32(0x00FFFFFF)), before, unchanged);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels), result);
}

// A row of at most seven pixels, one by one.
void CoverFew(uint32_t* row, const unsigned char* coverage, int count, uint32_t source)
{
    for (int x = 0; x < count; ++x) {
        if (coverage[x] == 0)
            continue;
        const uint32_t drawn = Covered<uint32_t>(source, coverage[x], row[x]);
        if (drawn != row[x])
            row[x] = drawn & 0x00FFFFFFu;
    }
}

// The rows of text inside one clip rectangle: `width` x `height` pixels from (left, top) of the
// target, under the coverage from `coverage` on, rows `maskStride` bytes apart.
struct TextBlock {
    SurfaceRows rows;
    int left, top, width, height;
    const unsigned char* coverage;
    ptrdiff_t maskStride;
};

// A row of text. Text is most of a frame's pixel work: eight pixels at a time, in the widest
// vectors the processor has. A row of eight or more ends with the last eight pixels drawn as one
// more group, from the pixels they held before the row was drawn, so the pixels it shares with
// the group before come out the same again (each pixel's result depends only on its own pixel
// and coverage).
__attribute__((target("avx2"), always_inline)) inline void CoverRowAvx2(uint32_t* row, const unsigned char* coverage,
                                                                       int count, __m256i low, __m256i high)
{
    const int whole = count & ~7, last = count - 8;
    uint32_t lastHeld[8];
    std::memcpy(lastHeld, row + last, sizeof lastHeld);
    for (int x = 0; x < whole; x += 8)
        CoverEightAvx2(row + x, row + x, coverage + x, low, high);
    if (whole != count)
        CoverEightAvx2(row + last, lastHeld, coverage + last, low, high);
}

__attribute__((target("avx2"))) void CoverBlockAvx2(const TextBlock& block, uint32_t source)
{
    const __m256i colour = _mm256_set1_epi32(static_cast<int>(source));
    const __m256i low = _mm256_and_si256(colour, _mm256_set1_epi32(0x00FF00FF));
    const __m256i high = _mm256_and_si256(_mm256_srli_epi32(colour, 8), _mm256_set1_epi32(0x00FF00FF));
    for (int y = 0; y < block.height; ++y)
        CoverRowAvx2(block.rows[block.top + y] + block.left, block.coverage + y * block.maskStride, block.width, low, high);
}

// The same for processors without AVX2.
void CoverRowPortable(uint32_t* row, const unsigned char* coverage, int count, const Pixels8& colour)
{
    const int whole = count & ~7, last = count - 8;
    uint32_t lastHeld[8];
    std::memcpy(lastHeld, row + last, sizeof lastHeld);
    for (int x = 0; x < whole; x += 8)
        CoverEight(row + x, row + x, coverage + x, colour);
    if (whole != count)
        CoverEight(row + last, lastHeld, coverage + last, colour);
}

void CoverBlockPortable(const TextBlock& block, uint32_t source)
{
    const Pixels8 colour = Pixels8 {} + source;
    for (int y = 0; y < block.height; ++y)
        CoverRowPortable(block.rows[block.top + y] + block.left, block.coverage + y * block.maskStride, block.width, colour);
}

std::atomic<bool> g_avx2Text { true };

void CoverBlock(const TextBlock& block, uint32_t source)
{
    if (block.width < 8) {
        for (int y = 0; y < block.height; ++y)
            CoverFew(block.rows[block.top + y] + block.left, block.coverage + y * block.maskStride, block.width, source);
        return;
    }
    static const bool avx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    (avx2 && g_avx2Text.load(std::memory_order_relaxed) ? CoverBlockAvx2 : CoverBlockPortable)(block, source);
}

// Text without a background on an ARGB32 target, straight from the layout's coverage mask: the
// text colour through the mask over each pixel, as cairo composes it, and the alpha byte of each
// pixel that changed left 0. One pass over the pixels the glyphs can touch, where cairo and the
// alpha rule would take three. False when the general route must draw it.
bool PaintFromMask(DeviceContext* dc, const Placed& placed, const RECT* clip)
{
    if (!DirectPixelRoutes() || dc->Current().bkMode == OPAQUE || !dc->TargetHasAlpha())
        return false;
    PangoRectangle ink;
    int maskStride = 0;
    const unsigned char* coverage = placed.text->MaskPixels(&ink, &maskStride);
    if (!coverage)
        return false;
    const int maskX = dc->ToTargetX(placed.x + ink.x), maskY = dc->ToTargetY(placed.y + ink.y);
    RECT area { maskX, maskY, maskX + ink.width, maskY + ink.height };
    if (clip)
        area = { std::max<LONG>(area.left, dc->ToTargetX(clip->left)), std::max<LONG>(area.top, dc->ToTargetY(clip->top)),
                 std::min<LONG>(area.right, dc->ToTargetX(clip->right)), std::min<LONG>(area.bottom, dc->ToTargetY(clip->bottom)) };
    const COLORREF color = dc->Current().textColor;
    const uint32_t source = 0xFF000000u | (GetRValue(color) << 16) | (GetGValue(color) << 8) | GetBValue(color);
    cairo_surface_t* surface = dc->Target();
    cairo_surface_flush(surface);
    const SurfaceRows rows(*dc);
    for (const cairo_rectangle_int_t& c : dc->TargetClipRects()) {
        const int left = std::max<int>(area.left, c.x), right = std::min<int>(area.right, c.x + c.width);
        const int top = std::max<int>(area.top, c.y), bottom = std::min<int>(area.bottom, c.y + c.height);
        if (left >= right || top >= bottom)
            continue;
        const unsigned char* m = coverage + static_cast<ptrdiff_t>(top - maskY) * maskStride + (left - maskX);
        CoverBlock({ rows, left, top, right - left, bottom - top, m, maskStride }, source);
        cairo_surface_mark_dirty_rectangle(surface, left, top, right - left, bottom - top);
    }
    return true;
}

// Draws a placed layout in the DC's text colour, over its background when the mode is opaque.
void Paint(DeviceContext* dc, const Placed& placed, const RECT* clip)
{
    if (PaintFromMask(dc, placed, clip))
        return;
    const DeviceContext::State& state = dc->Current();
    RECT bounds { placed.x + placed.logical.x, placed.y + placed.logical.y, placed.x + placed.logical.x + placed.logical.width,
                  placed.y + placed.logical.y + placed.logical.height };
    PangoRectangle ink;
    pango_layout_get_pixel_extents(placed.text->Layout(), &ink, nullptr);
    bounds.left = std::min<LONG>(bounds.left, placed.x + ink.x);
    bounds.top = std::min<LONG>(bounds.top, placed.y + ink.y);
    bounds.right = std::max<LONG>(bounds.right, placed.x + ink.x + ink.width);
    bounds.bottom = std::max<LONG>(bounds.bottom, placed.y + ink.y + ink.height);
    if (clip) {
        bounds.left = std::max(bounds.left, clip->left);
        bounds.top = std::max(bounds.top, clip->top);
        bounds.right = std::min(bounds.right, clip->right);
        bounds.bottom = std::min(bounds.bottom, clip->bottom);
    }
    AlphaGuard alpha(dc, bounds, AlphaGuard::Mode::Changed);
    Canvas canvas(dc);
    if (!canvas.Valid())
        return;
    cairo_t* cr = canvas.Get();
    if (clip) {
        cairo_rectangle(cr, clip->left, clip->top, clip->right - clip->left, clip->bottom - clip->top);
        cairo_clip(cr);
    }
    if (state.bkMode == OPAQUE) {
        SetSourceColor(cr, state.bkColor);
        cairo_rectangle(cr, placed.x + placed.logical.x, placed.y + placed.logical.y, placed.logical.width, placed.logical.height);
        cairo_fill(cr);
    }
    SetSourceColor(cr, state.textColor);
    ShowLayout(cr, placed.text->Layout(), placed.x, placed.y);
}

// Like a multi-line edit control, show only the lines that fit whole: the bottom of the last
// line that ends inside the rectangle.
LONG BottomOfWholeLines(const Placed& placed, const RECT& rect)
{
    LONG bottom = rect.top;
    const CairoPtr<PangoLayoutIter> owned(pango_layout_get_iter(placed.text->Layout()));
    PangoLayoutIter* iter = owned.get();
    do {
        PangoRectangle line;
        pango_layout_iter_get_line_extents(iter, nullptr, &line);
        const LONG lineBottom = placed.y + (line.y + line.height) / PANGO_SCALE;
        if (lineBottom > rect.bottom)
            break;
        bottom = lineBottom;
    } while (pango_layout_iter_next_line(iter));
    return bottom;
}

}  // namespace

void SetAvx2TextRoute(bool on)
{
    g_avx2Text = on;
}

}  // namespace platform

using platform::DeviceContext;

int DrawText(HDC hdc, LPCWSTR text, int count, LPRECT rect, UINT format)
{
    DeviceContext* dc = DeviceContext::FromHandle(hdc);
    auto font = platform::FontOfDC(dc);
    if (!dc || !font || !rect || !text)
        return 0;
    const std::wstring_view view = platform::WideView(text, count);
    std::lock_guard guard(platform::TextLock());
    const platform::Placed placed = platform::Place(font, view, *rect, format);
    const int height = placed.logical.height;
    if (format & DT_CALCRECT) {
        rect->right = rect->left + (view.empty() ? 0 : placed.logical.width);
        rect->bottom = rect->top + height;
        return height;
    }
    RECT clip = *rect;
    if (format & DT_EDITCONTROL)
        clip.bottom = platform::BottomOfWholeLines(placed, *rect);
    platform::Paint(dc, placed, (format & DT_NOCLIP) && !(format & DT_EDITCONTROL) ? nullptr : &clip);
    if (format & DT_VCENTER || format & DT_BOTTOM)
        return placed.y - rect->top + height;
    return height;
}

int DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rect, UINT format)
{
    return DrawText(hdc, text, count, rect, format);
}

BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count, const INT*)
{
    DeviceContext* dc = DeviceContext::FromHandle(hdc);
    auto font = platform::FontOfDC(dc);
    if (!dc || !font)
        return FALSE;
    if (rect && (options & ETO_OPAQUE))
        FillSolidRect(hdc, *rect, dc->Current().bkColor);
    if (!text || count == 0)
        return TRUE;
    std::lock_guard guard(platform::TextLock());
    platform::LayoutRequest request;
    request.font = font;
    request.text = std::wstring_view(text, count);
    request.singleLine = true;
    platform::Placed placed;
    placed.text = &platform::CachedText(request);
    placed.logical = placed.text->Logical();
    placed.x = x;
    placed.y = y;
    platform::Paint(dc, placed, rect && (options & ETO_CLIPPED) ? rect : nullptr);
    return TRUE;
}

BOOL TextOut(HDC hdc, int x, int y, LPCWSTR text, int count)
{
    if (count < 0)
        return FALSE;
    return ExtTextOut(hdc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

BOOL GetTextExtentPoint32(HDC hdc, LPCWSTR text, int count, LPSIZE size)
{
    DeviceContext* dc = DeviceContext::FromHandle(hdc);
    auto font = platform::FontOfDC(dc);
    if (!dc || !font || !size || count < 0 || (!text && count > 0))
        return FALSE;
    std::lock_guard guard(platform::TextLock());
    platform::LayoutRequest request;
    request.font = font;
    request.text = std::wstring_view(text ? text : L"", count);
    request.singleLine = true;
    const PangoRectangle logical = platform::CachedText(request).Logical();
    TEXTMETRICW metrics {};
    GetTextMetrics(hdc, &metrics);
    size->cx = count == 0 ? 0 : logical.width;
    size->cy = std::max<LONG>(metrics.tmHeight, logical.height);
    return TRUE;
}

COLORREF SetTextColor(HDC hdc, COLORREF color)
{
    DeviceContext* dc = DeviceContext::FromHandle(hdc);
    if (!dc)
        return CLR_INVALID;
    const COLORREF old = dc->Current().textColor;
    dc->Current().textColor = color & 0xFFFFFF;
    return old;
}

COLORREF GetTextColor(HDC hdc)
{
    DeviceContext* dc = DeviceContext::FromHandle(hdc);
    return dc ? dc->Current().textColor : CLR_INVALID;
}

COLORREF SetBkColor(HDC hdc, COLORREF color)
{
    DeviceContext* dc = DeviceContext::FromHandle(hdc);
    if (!dc)
        return CLR_INVALID;
    const COLORREF old = dc->Current().bkColor;
    dc->Current().bkColor = color & 0xFFFFFF;
    return old;
}

COLORREF GetBkColor(HDC hdc)
{
    DeviceContext* dc = DeviceContext::FromHandle(hdc);
    return dc ? dc->Current().bkColor : CLR_INVALID;
}

int SetBkMode(HDC hdc, int mode)
{
    DeviceContext* dc = DeviceContext::FromHandle(hdc);
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE))
        return 0;
    const int old = dc->Current().bkMode;
    dc->Current().bkMode = mode;
    return old;
}

int GetBkMode(HDC hdc)
{
    DeviceContext* dc = DeviceContext::FromHandle(hdc);
    return dc ? dc->Current().bkMode : 0;
}
