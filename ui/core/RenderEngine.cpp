// Image drawing (nine-grid blits, image attributes, icon images) and the plain drawing primitives.

#include "ui/core/RenderEngine.h"

#include "platform/GdiPlus.h"
#include "platform/GdiPtr.h"
#include "platform/WinUser.h"
#include "ui/core/UIGeometry.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace SkinUI {

namespace {

int Width(const RECT& rc)
{
    return rc.right - rc.left;
}

int Height(const RECT& rc)
{
    return rc.bottom - rc.top;
}

COLORREF GdiColour(DWORD argb)
{
    return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

bool IsZero(const RECT& rc)
{
    return rc.left == 0 && rc.top == 0 && rc.right == 0 && rc.bottom == 0;
}


// The memory DC a picture is selected into while it is drawn: one a thread, kept, since a frame
// draws hundreds of pictures. It holds no picture between draws.
HDC PictureSourceDc()
{
    // In the static TLS block: the library is linked with the program, never opened later.
    __attribute__((tls_model("initial-exec"))) thread_local MemoryDc dc(::CreateCompatibleDC(nullptr));
    return dc.get();
}

// Borders are drawn line by line for every control on every paint; creating and deleting a pen
// per line cost more than the line itself. The few pens a skin uses are kept for the thread's
// life (never left selected: callers select them only for the call), in a short list: a skin
// has a handful, and a look along it beats a tree.
HPEN CachedPen(int style, int size, COLORREF colour)
{
    struct Kept {
        int style, size;
        COLORREF colour;
        GdiPtr<HPEN> pen;
    };
    // In the static TLS block: the library is linked with the program, never opened later.
    __attribute__((tls_model("initial-exec"))) thread_local std::vector<Kept> pens;
    for (const Kept& kept : pens)
        if (kept.colour == colour && kept.size == size && kept.style == style)
            return kept.pen.get();
    if (pens.size() >= 64)
        pens.clear();
    GdiPtr<HPEN> pen(::CreatePen(style, size, colour));
    if (!pen)
        return nullptr;
    return pens.emplace_back(Kept { style, size, colour, std::move(pen) }).pen.get();
}

// Draws the pieces of one nine-grid from a bitmap selected into a memory DC.
class PieceBlitter {
public:
    PieceBlitter(HDC target, HDC source, const RECT& paint, bool blend, BYTE fade)
        : m_target(target), m_source(source), m_paint(paint), m_blend(blend), m_fade(fade) { }

    // A piece is drawn whole when its destination meets the paint rectangle.
    void Piece(const RECT& dst, int sx, int sy, int sw, int sh) const
    {
        RECT meet;
        if (sw <= 0 || sh <= 0 || !::IntersectRect(&meet, &dst, &m_paint))
            return;
        const int w = Width(dst), h = Height(dst);
        if (m_blend) {
            const BLENDFUNCTION bf { AC_SRC_OVER, 0, m_fade, AC_SRC_ALPHA };
            ::AlphaBlend(m_target, dst.left, dst.top, w, h, m_source, sx, sy, sw, sh, bf);
        } else if (w == sw && h == sh) {
            ::BitBlt(m_target, dst.left, dst.top, w, h, m_source, sx, sy, SRCCOPY);
        } else {
            ::StretchBlt(m_target, dst.left, dst.top, w, h, m_source, sx, sy, sw, sh, SRCCOPY);
        }
    }

    // The middle: stretched, or tiled along x, y or both. A tile cut by the middle's right or
    // bottom edge shows the left or top part of the source, unscaled.
    void Middle(const RECT& mid, int sx, int sy, int tw, int th, bool xtiled, bool ytiled) const
    {
        if ((xtiled && tw <= 0) || (ytiled && th <= 0))
            return;  // nothing to repeat
        if (!xtiled && !ytiled) {
            Piece(mid, sx, sy, tw, th);
            return;
        }
        const int columns = xtiled ? (Width(mid) + tw - 1) / tw : 1;
        const int rows = ytiled ? (Height(mid) + th - 1) / th : 1;
        for (int j = 0; j < rows; ++j) {
            RECT dst = mid;
            int sh = th;
            if (ytiled) {
                dst.top = mid.top + j * th;
                dst.bottom = std::min(dst.top + th, mid.bottom);
                sh = Height(dst);
            }
            for (int i = 0; i < columns; ++i) {
                int sw = tw;
                if (xtiled) {
                    dst.left = mid.left + i * tw;
                    dst.right = std::min(dst.left + tw, mid.right);
                    sw = Width(dst);
                }
                Piece(dst, sx, sy, sw, sh);
            }
        }
    }

private:
    HDC m_target;
    HDC m_source;
    RECT m_paint;
    bool m_blend;
    BYTE m_fade;
};

// The source part of a 32-bit top-down image resampled bilinearly to w2 x h2 (both at least 2).
// End pixels of each row and column fall exactly on the source's end pixels.
// One source column's or row's neighbours and weight, the same for every row or column.
struct Tap {
    int64_t first, second, weight;
};

std::vector<Tap> Taps(int from, int to)
{
    std::vector<Tap> taps(to);
    const int64_t last = to - 1;
    for (int i = 0; i < to; ++i) {
        const int64_t first = int64_t(i) * (from - 1) / last, weight = int64_t(i) * (from - 1) % last;
        taps[i] = { first, weight ? first + 1 : first, weight };
    }
    return taps;
}

// Division by one divisor for every channel of a picture, as a multiply and a shift: exact for
// every numerator below 2^31 (the multiplier is 2^(31 + l) / d rounded up, 2^l >= d).
class FixedDivisor {
public:
    explicit FixedDivisor(uint32_t divisor)
    {
        while ((uint64_t(1) << m_shift) < divisor)
            ++m_shift;
        m_shift += 31;
        m_magic = ((uint64_t(1) << m_shift) + divisor - 1) / divisor;
    }
    uint32_t operator()(uint32_t n) const { return static_cast<uint32_t>((n * m_magic) >> m_shift); }

private:
    uint64_t m_magic = 0;
    int m_shift = 0;
};

template <class Int, class Divide>
void ResampleRows(const BYTE* src, int stride, const std::vector<Tap>& columns, const std::vector<Tap>& rows, BYTE* dst,
                  Divide divide)
{
    const Int t = static_cast<Int>(columns.size() - 1), g = static_cast<Int>(rows.size() - 1);
    const Int half = g * t / 2;
    for (const Tap& row : rows) {
        const BYTE* top = src + row.first * stride;
        const BYTE* bottom = src + row.second * stride;
        const Int ry = static_cast<Int>(row.weight);
        for (const Tap& column : columns) {
            const Int rx = static_cast<Int>(column.weight);
            const Int wtl = (t - rx) * (g - ry), wtr = rx * (g - ry), wbl = (t - rx) * ry, wbr = rx * ry;
            const BYTE* tl = top + column.first * 4;
            const BYTE* tr = top + column.second * 4;
            const BYTE* bl = bottom + column.first * 4;
            const BYTE* br = bottom + column.second * 4;
            for (int c = 0; c < 4; ++c)
                *dst++ = static_cast<BYTE>(divide(tl[c] * wtl + tr[c] * wtr + bl[c] * wbl + br[c] * wbr + half));
        }
    }
}

void ResampleBilinear(const BYTE* src, int stride, int w, int h, BYTE* dst, int w2, int h2)
{
    const std::vector<Tap> columns = Taps(w, w2), rows = Taps(h, h2);
    const int64_t whole = int64_t(w2 - 1) * (h2 - 1);
    // The weighted sum stays below 256 * whole: small pictures fit 32-bit sums below 2^31,
    // divided by a multiply and a shift; larger ones take 64-bit sums and a real division.
    if (whole < (int64_t(1) << 23)) {
        ResampleRows<uint32_t>(src, stride, columns, rows, dst, FixedDivisor(static_cast<uint32_t>(whole)));
        return;
    }
    ResampleRows<int64_t>(src, stride, columns, rows, dst, [whole](int64_t n) { return n / whole; });
}

HBITMAP CreateTopDownBitmap(int width, int height, void** bits)
{
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

// Pictures drawn at a size other than their own are resampled to that size first. A frame draws
// the same small pictures at the same sizes again and again (a list's icons, a toolbar's), so the
// last few results are kept for the thread, each with a copy of the source pixels it was made
// from: a result serves again only while its source part still holds exactly those pixels, and a
// picture whose pixels changed is resampled afresh. Large pictures are resampled for the call.
class PrescaledPictures {
public:
    // The source part (sw x sh pixels from origin, rows stride bytes apart) resampled to
    // width x height; null when no bitmap can be made. A bitmap made for the call goes to
    // `madeForCall`.
    HBITMAP Get(const BYTE* origin, int stride, int sw, int sh, int width, int height, GdiPtr<HBITMAP>& madeForCall)
    {
        if (int64_t(width) * height > kKeptPixels || int64_t(sw) * sh > kKeptPixels) {
            void* bits = nullptr;
            madeForCall.reset(CreateTopDownBitmap(width, height, &bits));
            if (!madeForCall || !bits)
                return nullptr;
            ResampleBilinear(origin, stride, sw, sh, static_cast<BYTE*>(bits), width, height);
            return madeForCall.get();
        }
        ++m_clock;
        for (Entry& entry : m_entries)
            if (entry.Holds(origin, stride, sw, sh, width, height)) {
                entry.lastUse = m_clock;
                return entry.bitmap.get();
            }
        Entry* entry = Fresh(int64_t(width) * height + int64_t(sw) * sh);
        if (!entry->Make(width, height)) {
            m_entries.pop_back();
            return nullptr;
        }
        entry->Fill(origin, stride, sw, sh);
        entry->lastUse = m_clock;
        return entry->bitmap.get();
    }

private:
    static constexpr int64_t kKeptPixels = 64 * 1024;  // a result or a source part, each
    static constexpr int64_t kBudget = 4 * kKeptPixels;  // all results and source copies together
    static constexpr size_t kEntries = 8;

    struct Entry {
        GdiPtr<HBITMAP> bitmap;
        BYTE* bits = nullptr;
        int width = 0, height = 0, sw = 0, sh = 0;
        std::vector<BYTE> source;  // the source part's rows, sw * 4 bytes each
        uint64_t lastUse = 0;

        int64_t Pixels() const { return bitmap ? int64_t(width) * height + int64_t(sw) * sh : 0; }
        bool Holds(const BYTE* origin, int stride, int w, int h, int w2, int h2) const
        {
            if (!bitmap || width != w2 || height != h2 || sw != w || sh != h)
                return false;
            const size_t row = size_t(w) * 4;
            if (size_t(stride) == row)  // whole rows: the part is one block
                return std::memcmp(origin, source.data(), row * h) == 0;
            for (int y = 0; y < h; ++y)
                if (std::memcmp(origin + ptrdiff_t(y) * stride, source.data() + row * y, row) != 0)
                    return false;
            return true;
        }
        bool Make(int w2, int h2)
        {
            void* made = nullptr;
            bitmap.reset(CreateTopDownBitmap(w2, h2, &made));
            bits = static_cast<BYTE*>(made);
            width = w2;
            height = h2;
            return bitmap && bits;
        }
        void Fill(const BYTE* origin, int stride, int w, int h)
        {
            sw = w;
            sh = h;
            const size_t row = size_t(w) * 4;
            source.resize(row * h);
            for (int y = 0; y < h; ++y)
                std::memcpy(source.data() + row * y, origin + ptrdiff_t(y) * stride, row);
            ResampleBilinear(origin, stride, w, h, bits, width, height);
        }
    };

    // A new entry, after the least recently used ones have gone until it has room.
    Entry* Fresh(int64_t pixels)
    {
        const auto byAge = [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; };
        int64_t kept = 0;
        for (const Entry& entry : m_entries)
            kept += entry.Pixels();
        while (!m_entries.empty() && (m_entries.size() >= kEntries || kept + pixels > kBudget)) {
            auto oldest = std::min_element(m_entries.begin(), m_entries.end(), byAge);
            kept -= oldest->Pixels();
            m_entries.erase(oldest);
        }
        return &m_entries.emplace_back();
    }

    std::vector<Entry> m_entries;
    uint64_t m_clock = 0;
};

// Pre-scaling: only the source part is resampled to the item's size, so a part of a strip drawn at
// another size shows that part, not the whole strip.
bool DrawPrescaled(HDC hDC, const TImageInfo& image, const RECT& item, const RECT& rcPaint, const RECT& source,
                   bool alpha, const ImageDrawParams& params)
{
    BITMAP bm {};
    if (!::GetObject(image.hBitmap, sizeof(bm), &bm) || !bm.bmBits)
        return false;
    const int w2 = Width(item), h2 = Height(item);
    const int stride = image.nX * 4;
    const BYTE* origin = static_cast<const BYTE*>(bm.bmBits) + source.top * stride + source.left * 4;
    // In the static TLS block: the library is linked with the program, never opened later.
    __attribute__((tls_model("initial-exec"))) thread_local PrescaledPictures prescaled;
    GdiPtr<HBITMAP> madeForCall;
    HBITMAP scaled = prescaled.Get(origin, stride, Width(source), Height(source), w2, h2, madeForCall);
    if (!scaled)
        return false;
    const RECT part { 0, 0, w2, h2 }, corners {};
    CRenderEngine::DrawImage(hDC, scaled, item, rcPaint, part, corners, alpha, params.uFade, params.bHole,
                             params.bTiledX, params.bTiledY);
    return true;
}

// ---- the icon image string ----

const wchar_t* SkipBlanks(const wchar_t* p)
{
    while (*p != L'\0' && *p <= L' ')
        ++p;
    return p;
}

// One key='value' pair; false when the pair is malformed (which ends the string).
bool NextPair(const wchar_t*& p, CUIString& key, CUIString& value)
{
    p = SkipBlanks(p);
    if (*p == L'\0')
        return false;
    const wchar_t* start = p;
    while (*p != L'\0' && *p != L'=' && *p > L' ')
        ++p;
    key.Assign(start, static_cast<int>(p - start));
    p = SkipBlanks(p);
    if (*p++ != L'=')
        return false;
    p = SkipBlanks(p);
    if (*p++ != L'\'')
        return false;
    start = p;
    while (*p != L'\0' && *p != L'\'')
        ++p;
    if (*p != L'\'')
        return false;
    value.Assign(start, static_cast<int>(p - start));
    ++p;
    return true;
}

RECT ReadRect(const wchar_t* text)
{
    RECT rc {};
    wchar_t* end = nullptr;
    rc.left = ReadSkinNumber(text, &end);
    rc.top = ReadSkinNumber(end + (*end == L',' ? 1 : 0), &end);
    rc.right = ReadSkinNumber(end + (*end == L',' ? 1 : 0), &end);
    rc.bottom = ReadSkinNumber(end + (*end == L',' ? 1 : 0), &end);
    return rc;
}

SIZE ReadSize(const wchar_t* text)
{
    wchar_t* end = nullptr;
    SIZE size {};
    size.cx = ReadSkinNumber(text, &end);
    size.cy = ReadSkinNumber(end + (*end == L',' ? 1 : 0), &end);
    return size;
}

RECT RelativeDest(const RECT& control, const RECT& dest)
{
    RECT rc;
    rc.left = control.left + dest.left;
    rc.top = control.top + dest.top;
    rc.right = std::min<LONG>(control.right, control.left + dest.right);
    rc.bottom = std::min<LONG>(control.bottom, control.top + dest.bottom);
    return rc;
}

struct IconImage {
    ImageDrawParams params;
    RECT dest {};
    SIZE iconSize {};
};

}  // namespace

// ---- images ----

void CRenderEngine::DrawImage(HDC hDC, HBITMAP hBitmap, const RECT& rc, const RECT& rcPaint, const RECT& rcBmpPart,
                              const RECT& rcCorners, bool bAlpha, BYTE uFade, bool hole, bool xtiled, bool ytiled)
{
    if (!hDC || !hBitmap)
        return;
    HDC source = PictureSourceDc();
    if (!source)
        return;
    ScopedSelect selected(source, hBitmap);
    const int oldMode = ::SetStretchBltMode(hDC, HALFTONE);
    const RECT& D = rc;
    const RECT& S = rcBmpPart;
    const RECT& C = rcCorners;
    const bool blend = bAlpha || uFade < 255;
    const PieceBlitter blit(hDC, source, rcPaint, blend, uFade);

    if (!blend && Width(D) == Width(S) && Height(D) == Height(S) && IsZero(C)) {
        RECT meet;
        if (::IntersectRect(&meet, &D, &rcPaint))
            ::BitBlt(hDC, meet.left, meet.top, Width(meet), Height(meet), source, S.left + meet.left - D.left,
                     S.top + meet.top - D.top, SRCCOPY);
        ::SetStretchBltMode(hDC, oldMode);
        return;
    }
    const int sw = Width(S), sh = Height(S);
    if (!hole) {
        const RECT mid { D.left + C.left, D.top + C.top, D.right - C.right, D.bottom - C.bottom };
        blit.Middle(mid, S.left + C.left, S.top + C.top, sw - C.left - C.right, sh - C.top - C.bottom, xtiled,
                    ytiled);
    }
    if (C.left > 0 && C.top > 0)
        blit.Piece({ D.left, D.top, D.left + C.left, D.top + C.top }, S.left, S.top, C.left, C.top);
    if (C.top > 0)
        blit.Piece({ D.left + C.left, D.top, D.right - C.right, D.top + C.top }, S.left + C.left, S.top,
                   sw - C.left - C.right, C.top);
    if (C.right > 0 && C.top > 0)
        blit.Piece({ D.right - C.right, D.top, D.right, D.top + C.top }, S.right - C.right, S.top, C.right, C.top);
    if (C.left > 0)
        blit.Piece({ D.left, D.top + C.top, D.left + C.left, D.bottom - C.bottom }, S.left, S.top + C.top, C.left,
                   sh - C.top - C.bottom);
    if (C.right > 0)
        blit.Piece({ D.right - C.right, D.top + C.top, D.right, D.bottom - C.bottom }, S.right - C.right,
                   S.top + C.top, C.right, sh - C.top - C.bottom);
    if (C.left > 0 && C.bottom > 0)
        blit.Piece({ D.left, D.bottom - C.bottom, D.left + C.left, D.bottom }, S.left, S.bottom - C.bottom, C.left,
                   C.bottom);
    if (C.bottom > 0)
        blit.Piece({ D.left + C.left, D.bottom - C.bottom, D.right - C.right, D.bottom }, S.left + C.left,
                   S.bottom - C.bottom, sw - C.left - C.right, C.bottom);
    if (C.right > 0 && C.bottom > 0)
        blit.Piece({ D.right - C.right, D.bottom - C.bottom, D.right, D.bottom }, S.right - C.right,
                   S.bottom - C.bottom, C.right, C.bottom);
    ::SetStretchBltMode(hDC, oldMode);
}

bool CRenderEngine::DrawImageParams(HDC hDC, IRenderHost& host, const RECT& rcItem, const RECT& rcPaint,
                                    const ImageDrawParams& params)
{
    if (!hDC)
        return false;
    const RECT item = IsZero(params.rcDest) ? rcItem : RelativeDest(rcItem, params.rcDest);
    if (params.sImageName.IsEmpty())
        return false;
    const TImageInfo* image = host.GetImage(params.sImageName,
                                            params.sResType.IsEmpty() ? nullptr : params.sResType.GetData(),
                                            params.dwMask);
    if (!image || !image->hBitmap)
        return false;
    RECT source = IsZero(params.rcSource) ? RECT { 0, 0, image->nX, image->nY } : params.rcSource;
    // Never read outside the bitmap, whatever the attribute says.
    source.right = std::min<LONG>(source.right, image->nX);
    source.bottom = std::min<LONG>(source.bottom, image->nY);
    source.left = std::clamp<LONG>(source.left, 0, source.right);
    source.top = std::clamp<LONG>(source.top, 0, source.bottom);
    RECT meet;
    if (!::IntersectRect(&meet, &item, &rcItem) || !::IntersectRect(&meet, &item, &rcPaint))
        return true;
    const bool alpha = host.IsLayered() || image->bAlpha;
    const bool direct = (Width(item) == Width(source) && Height(item) == Height(source)) || Width(item) <= 1
        || Height(item) <= 1 || !IsZero(params.rcCorner);
    if (direct || Width(source) <= 0 || Height(source) <= 0) {
        DrawImage(hDC, image->hBitmap, item, rcPaint, source, params.rcCorner, alpha, params.uFade, params.bHole,
                  params.bTiledX, params.bTiledY);
        return true;
    }
    DrawPrescaled(hDC, *image, item, rcPaint, source, alpha, params);
    return true;
}

bool CRenderEngine::DrawIconImageString(HDC hDC, IRenderHost& host, const RECT& rcItem, const RECT& rcPaint,
                                        const wchar_t* pStrImage, const wchar_t* pStrModify)
{
    IconImage icon;
    icon.params.bTiledX = icon.params.bTiledY = true;
    icon.dest = rcItem;
    bool haveName = false;
    auto flush = [&] {
        const RECT relative { icon.dest.left - rcItem.left, icon.dest.top - rcItem.top,
                              icon.dest.right - rcItem.left, icon.dest.bottom - rcItem.top };
        ImageDrawParams params = icon.params;
        params.rcDest = relative;
        DrawImageParams(hDC, host, rcItem, rcPaint, params);
    };
    for (const wchar_t* text : { pStrImage, pStrModify }) {
        if (!text)
            continue;
        const wchar_t* p = text;
        CUIString key, value;
        while (NextPair(p, key, value)) {
            if (value.IsEmpty())
                continue;
            const bool names = key == L"file" || key == L"res" || key == L"restype";
            if (names && haveName)
                flush();
            if (key == L"file" || key == L"res") {
                icon.params.sImageName = value;
                haveName = true;
            } else if (key == L"restype") {
                icon.params.sResType = value;
                haveName = true;
            } else if (key == L"dest") {
                icon.dest = RelativeDest(rcItem, ReadRect(value));
            } else if (key == L"source") {
                icon.params.rcSource = ReadRect(value);
            } else if (key == L"corner") {
                icon.params.rcCorner = ReadRect(value);
            } else if (key == L"mask") {
                icon.params.dwMask = wcstoul(value.GetData() + (value[0] == L'#' ? 1 : 0), nullptr, 16);
            } else if (key == L"fade") {
                icon.params.uFade = static_cast<BYTE>(wcstoul(value, nullptr, 10));
            } else if (key == L"hole") {
                icon.params.bHole = value.CompareNoCase(L"true") == 0;
            } else if (key == L"xtiled") {
                icon.params.bTiledX = value.CompareNoCase(L"true") == 0;
            } else if (key == L"ytiled") {
                icon.params.bTiledY = value.CompareNoCase(L"true") == 0;
            } else if (key == L"iconsize") {
                icon.iconSize = ReadSize(value);
            } else if (key == L"iconalign") {
                MakeFitIconDest(icon.dest, icon.iconSize, value, icon.dest);
            }
        }
    }
    flush();
    return true;
}

bool CRenderEngine::MakeFitIconDest(const RECT& rcControl, const SIZE& szIcon, const CUIString& sAlign,
                                    RECT& rcDest)
{
    const RECT area = rcControl;  // rcDest may be rcControl itself
    const LONG dx = (Width(area) - szIcon.cx) / 2, dy = (Height(area) - szIcon.cy) / 2;
    bool place = true;
    if (sAlign == L"left") {
        rcDest.left = area.left;
        rcDest.top = area.top;
    } else if (sAlign == L"center") {
        rcDest.left = area.left + dx;
        rcDest.top = area.top + dy;
    } else if (sAlign == L"vcenter") {
        rcDest.left = area.left;
        rcDest.top = area.top + dy;
    } else if (sAlign == L"hcenter") {
        rcDest.left = area.left + dx;
        rcDest.top = area.top;
    } else {
        place = false;
    }
    if (place) {
        rcDest.right = rcDest.left + szIcon.cx;
        rcDest.bottom = rcDest.top + szIcon.cy;
    }
    rcDest.right = std::min(rcDest.right, area.right);
    rcDest.bottom = std::min(rcDest.bottom, area.bottom);
    return true;
}

// ---- primitives ----

void CRenderEngine::DrawColor(HDC hDC, const RECT& rc, DWORD color)
{
    if ((color >> 24) == 0 || !hDC)
        return;
    Gdiplus::Graphics graphics(hDC);
    Gdiplus::SolidBrush brush { Gdiplus::Color(color) };
    graphics.FillRectangle(&brush, static_cast<INT>(rc.left), static_cast<INT>(rc.top), Width(rc), Height(rc));
}

void CRenderEngine::DrawGradient(HDC hDC, const RECT& rc, DWORD dwFirst, DWORD dwSecond, bool bVertical, int)
{
    const BYTE alpha = static_cast<BYTE>(((dwFirst >> 24) + (dwSecond >> 24)) / 2);
    if (alpha == 0 || !hDC || Width(rc) <= 0 || Height(rc) <= 0)
        return;
    HDC target = hDC;
    RECT area = rc;
    MemoryDc memory;
    GdiPtr<HBITMAP> bitmap;
    if (alpha < 255) {
        memory.reset(::CreateCompatibleDC(hDC));
        if (memory)
            bitmap.reset(::CreateCompatibleBitmap(hDC, Width(rc), Height(rc)));
        if (!bitmap)
            return;
        target = memory.get();
        area = { 0, 0, Width(rc), Height(rc) };
    }
    {
        std::optional<ScopedSelect> selected;
        if (bitmap)
            selected.emplace(memory.get(), bitmap.get());
        TRIVERTEX vertices[2] {};
        vertices[0] = { area.left, area.top, static_cast<COLOR16>(((dwFirst >> 16) & 0xFF) << 8),
                        static_cast<COLOR16>(((dwFirst >> 8) & 0xFF) << 8),
                        static_cast<COLOR16>((dwFirst & 0xFF) << 8), 0xFF00 };
        vertices[1] = { area.right, area.bottom, static_cast<COLOR16>(((dwSecond >> 16) & 0xFF) << 8),
                        static_cast<COLOR16>(((dwSecond >> 8) & 0xFF) << 8),
                        static_cast<COLOR16>((dwSecond & 0xFF) << 8), 0xFF00 };
        GRADIENT_RECT mesh { 0, 1 };
        ::GradientFill(target, vertices, 2, &mesh, 1, bVertical ? GRADIENT_FILL_RECT_V : GRADIENT_FILL_RECT_H);
        if (bitmap) {
            const BLENDFUNCTION bf { AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA };
            ::AlphaBlend(hDC, rc.left, rc.top, Width(rc), Height(rc), target, 0, 0, Width(rc), Height(rc), bf);
        }
    }
}

void CRenderEngine::DrawLine(HDC hDC, const RECT& rc, int nSize, DWORD dwPenColor, int nStyle)
{
    if (!hDC)
        return;
    ScopedSelect selected(hDC, CachedPen(nStyle, nSize, GdiColour(dwPenColor)));
    ::MoveToEx(hDC, rc.left, rc.top, nullptr);
    ::LineTo(hDC, rc.right, rc.bottom);
}

void CRenderEngine::DrawRect(HDC hDC, const RECT& rc, int nSize, DWORD dwPenColor, int)
{
    if (!hDC)
        return;
    Gdiplus::Graphics graphics(hDC);
    Gdiplus::Pen pen(Gdiplus::Color(dwPenColor), static_cast<Gdiplus::REAL>(nSize));
    pen.SetAlignment(Gdiplus::PenAlignmentInset);
    graphics.DrawRectangle(&pen, static_cast<INT>(rc.left), static_cast<INT>(rc.top), Width(rc) - 1, Height(rc) - 1);
}

void CRenderEngine::DrawRoundRect(HDC hDC, const RECT& rc, int nSize, int width, int height, DWORD dwPenColor,
                                  int nStyle)
{
    if (!hDC)
        return;
    ScopedSelect selectedBrush(hDC, ::GetStockObject(NULL_BRUSH));
    ScopedSelect selectedPen(hDC, CachedPen(nStyle, nSize, GdiColour(dwPenColor)));
    ::RoundRect(hDC, rc.left, rc.top, rc.right, rc.bottom, width, height);
}

void CRenderEngine::CheckAlphaColor(DWORD& dwColor)
{
    if ((dwColor & 0x00FFFFFF) == 0)
        dwColor += 1;
}

HBITMAP CRenderEngine::CreateARGB32Bitmap(HDC hDC, int cx, int cy, BYTE** pBits)
{
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = cx;
    info.bmiHeader.biHeight = cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biSizeImage = static_cast<DWORD>(cx) * static_cast<DWORD>(cy) * 4;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(hDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (pBits)
        *pBits = static_cast<BYTE*>(bits);
    return bitmap;
}

}  // namespace SkinUI
