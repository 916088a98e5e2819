// The direct pixel routes for straight lines, gradient rectangles, text, unscaled blits and
// opaque GDI+ boxes must leave exactly the pixels cairo's general route leaves: each scene is
// drawn both ways and compared pixel by pixel.

#include "platform/GdiPlus.h"
#include "platform/WinGdi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

namespace platform {
void SetDirectPixelRoutes(bool on);
void SetAvx2TextRoute(bool on);
}

namespace {

constexpr int kWidth = 61, kHeight = 47;

// Turns the direct routes off for its lifetime.
struct GeneralRouteOnly {
    GeneralRouteOnly() { platform::SetDirectPixelRoutes(false); }
    ~GeneralRouteOnly() { platform::SetDirectPixelRoutes(true); }
};

// Runs `draw` on a fresh top-down 32-bit DIB section filled with noise (opaque, transparent and
// in-between alpha bytes) and returns the pixels.
std::vector<uint32_t> Render(const std::function<void(HDC)>& draw)
{
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = kWidth;
    info.bmiHeader.biHeight = -kHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC dc = CreateCompatibleDC(nullptr);
    uint32_t* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    std::mt19937 noise(7);
    const uint32_t alphas[] = { 0x00000000u, 0xFF000000u, 0x80000000u };
    for (int i = 0; i < kWidth * kHeight; ++i) {
        const uint32_t alpha = alphas[noise() % 3];
        // Alpha-premultiplied-valid values: colour bytes never above the alpha byte unless alpha is 0.
        bits[i] = alpha == 0x80000000u ? alpha | (noise() & 0x007F7F7Fu) : alpha | (noise() & 0x00FFFFFFu);
    }
    draw(dc);
    std::vector<uint32_t> pixels(bits, bits + kWidth * kHeight);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return pixels;
}

void ExpectSameBothWays(const std::function<void(HDC)>& draw)
{
    const std::vector<uint32_t> direct = Render(draw);
    std::vector<uint32_t> general;
    {
        GeneralRouteOnly off;
        general = Render(draw);
    }
    ASSERT_NE(general, Render([](HDC) {})) << "the scene draws nothing";
    for (int i = 0; i < kWidth * kHeight; ++i)
        ASSERT_EQ(direct[i], general[i]) << "pixel (" << i % kWidth << ", " << i / kWidth << ")";
}

// A clip with a hole, so lines and fills cross several clip rectangles, and shifted origins.
void ClipAndShift(HDC dc)
{
    HRGN clip = CreateRectRgn(3, 2, 55, 44);
    HRGN hole = CreateRectRgn(20, 15, 31, 29);
    CombineRgn(clip, clip, hole, RGN_DIFF);
    SelectClipRgn(dc, clip);
    DeleteObject(clip);
    DeleteObject(hole);
    SetWindowOrgEx(dc, 4, -3, nullptr);
    SetViewportOrgEx(dc, 1, 2, nullptr);
}

TEST(GdiFastPath, StraightLinesMatchTheGeneralRoute)
{
    std::mt19937 pick(11);
    std::uniform_int_distribution<int> coord(-12, 70);
    std::vector<POINT> ends;
    for (int i = 0; i < 400; ++i) {
        const int a = coord(pick), b = coord(pick), c = coord(pick);
        ends.push_back({ a, b });
        ends.push_back(i % 2 ? POINT { a, c } : POINT { c, b });  // vertical, horizontal
    }
    // Edge cases: one pixel long, both directions along an edge, zero length, and a pixel that
    // already holds the opaque pen colour (the noise has some; white on white is forced here).
    for (POINT p : { POINT { 0, 0 }, POINT { 1, 0 }, POINT { 60, 46 }, POINT { 60, 0 }, POINT { 0, 46 }, POINT { 0, 0 },
                     POINT { 5, 5 }, POINT { 5, 5 } })
        ends.push_back(p);
    for (int width : { 0, 1 }) {
        SCOPED_TRACE(width);
        for (bool clipped : { false, true }) {
            SCOPED_TRACE(clipped);
            ExpectSameBothWays([&](HDC dc) {
                if (clipped)
                    ClipAndShift(dc);
                for (size_t i = 0; i + 1 < ends.size(); i += 2) {
                    HPEN pen = CreatePen(PS_SOLID, width, i % 3 ? RGB(i % 256, 40, 200) : RGB(255, 255, 255));
                    HGDIOBJ old = SelectObject(dc, pen);
                    MoveToEx(dc, ends[i].x, ends[i].y, nullptr);
                    LineTo(dc, ends[i + 1].x, ends[i + 1].y);
                    SelectObject(dc, old);
                    DeleteObject(pen);
                }
            });
        }
    }
}

TEST(GdiFastPath, OpaquePenColourAlreadyThereKeepsItsAlpha)
{
    // The pixel comparison of the alpha rule sees no change where the opaque colour already was.
    ExpectSameBothWays([](HDC dc) {
        // An opaque band of the pen colour (gradients write the alpha byte) under half the line.
        TRIVERTEX v[2] = { { 0, 0, 0xC800, 0x0A00, 0x0A00, 0xFF00 }, { kWidth / 2, kHeight, 0xC800, 0x0A00, 0x0A00, 0xFF00 } };
        GRADIENT_RECT mesh { 0, 1 };
        GradientFill(dc, v, 2, &mesh, 1, GRADIENT_FILL_RECT_H);
        HPEN pen = CreatePen(PS_SOLID, 1, RGB(200, 10, 10));
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, 0, 3, nullptr);
        LineTo(dc, kWidth, 3);
        SelectObject(dc, old);
        DeleteObject(pen);
    });
}

TEST(GdiFastPath, TextMatchesTheGeneralRoute)
{
    // Noise under the text has every kind of alpha byte; an opaque band of the text colour
    // (gradients write the alpha byte) shows that a pixel the glyphs leave as it was keeps its alpha.
    struct Case { const wchar_t* text; COLORREF color; UINT format; RECT box; };
    const Case cases[] = {
        { L"Clip 12 视频", RGB(200, 10, 10), DT_SINGLELINE | DT_VCENTER, { 2, 2, 60, 30 } },
        { L"Wrapped words of text", RGB(255, 255, 255), DT_WORDBREAK, { -3, 0, 40, 46 } },
        { L"Ellipsis cut short", RGB(0, 0, 0), DT_SINGLELINE | DT_END_ELLIPSIS, { 5, 20, 45, 40 } },
        { L"No clip past the edges", RGB(20, 200, 90), DT_SINGLELINE | DT_NOCLIP, { 30, 30, 35, 33 } },
    };
    // Both vector routines of the direct route: the AVX2 one, and the portable one other
    // processors use.
    for (bool avx2 : { true, false }) {
        platform::SetAvx2TextRoute(avx2);
        for (bool clipped : { false, true })
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message() << (avx2 ? "" : "portable, ") << (clipped ? "clipped, " : "") << "case "
                                                << &c - cases);
                ExpectSameBothWays([&](HDC dc) {
                    const COLOR16 r = GetRValue(c.color) << 8, g = GetGValue(c.color) << 8, b = GetBValue(c.color) << 8;
                    TRIVERTEX v[2] = { { 0, 10, r, g, b, 0xFF00 }, { kWidth, 20, r, g, b, 0xFF00 } };
                    GRADIENT_RECT mesh { 0, 1 };
                    GradientFill(dc, v, 2, &mesh, 1, GRADIENT_FILL_RECT_H);
                    if (clipped)
                        ClipAndShift(dc);
                    HFONT font = CreateFont(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"DejaVu Sans");
                    HGDIOBJ old = SelectObject(dc, font);
                    SetBkMode(dc, TRANSPARENT);
                    SetTextColor(dc, c.color);
                    RECT box = c.box;
                    DrawTextW(dc, c.text, -1, &box, c.format);
                    SelectObject(dc, old);
                    DeleteObject(font);
                });
            }
    }
    platform::SetAvx2TextRoute(true);
}

TEST(GdiFastPath, UnscaledBlendsAndCopiesMatchTheGeneralRoute)
{
    // The source: a 24 x 20 DIB of noise with every kind of alpha byte, drawn from at offsets.
    struct Case { BYTE constant; BYTE format; bool copy; int x, y, srcX, srcY, width, height; };
    const Case cases[] = {
        { 255, AC_SRC_ALPHA, false, 3, 4, 0, 0, 24, 20 },
        { 128, AC_SRC_ALPHA, false, -5, 30, 2, 3, 20, 15 },  // past the left and bottom edges
        { 77, 0, false, 40, 1, 4, 0, 18, 20 },  // no per-pixel alpha: the source counts as opaque
        { 255, 0, false, 10, 10, 0, 0, 24, 20 },
        { 255, AC_SRC_ALPHA, true, 50, 35, 0, 0, 24, 20 },  // BitBlt, cut at the right and bottom
        { 255, AC_SRC_ALPHA, true, 12, 8, 5, 6, 12, 10 },
    };
    for (bool avx2 : { true, false })
    for (bool clipped : { false, true })
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (avx2 ? "" : "portable, ") << (clipped ? "clipped, " : "") << "case " << &c - cases);
            platform::SetAvx2TextRoute(avx2);
            ExpectSameBothWays([&](HDC dc) {
                BITMAPINFO info {};
                info.bmiHeader = { sizeof(BITMAPINFOHEADER), 24, -20, 1, 32, BI_RGB, 0, 0, 0, 0, 0 };
                uint32_t* bits = nullptr;
                HBITMAP picture = CreateDIBSection(dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
                std::mt19937 noise(3);
                for (int i = 0; i < 24 * 20; ++i) {
                    const uint32_t alpha = noise() % 3 == 0 ? 0 : noise() % 2 ? 0xFF : 0x60;
                    const uint32_t cap = alpha ? alpha : 0xFF;  // colour bytes above alpha only where alpha is 0
                    bits[i] = alpha << 24 | (noise() % (cap + 1)) << 16 | (noise() % (cap + 1)) << 8 | noise() % (cap + 1);
                }
                HDC source = CreateCompatibleDC(dc);
                HGDIOBJ old = SelectObject(source, picture);
                if (clipped)
                    ClipAndShift(dc);
                if (c.copy)
                    BitBlt(dc, c.x, c.y, c.width, c.height, source, c.srcX, c.srcY, SRCCOPY);
                else
                    AlphaBlend(dc, c.x, c.y, c.width, c.height, source, c.srcX, c.srcY, c.width, c.height,
                               BLENDFUNCTION { AC_SRC_OVER, 0, c.constant, c.format });
                SelectObject(source, old);
                DeleteDC(source);
                DeleteObject(picture);
            });
        }
}

TEST(GdiFastPath, OpaqueGdiPlusBoxesMatchTheGeneralRoute)
{
    // Whole-pixel boxes take the direct route; a fraction, a translucent colour or a scaled world
    // sends a box through cairo, and each must leave what cairo leaves.
    struct Case { Gdiplus::REAL x, y, width, height; Gdiplus::ARGB color; Gdiplus::REAL dx, dy, scale; };
    const Case cases[] = {
        { 2, 3, 30, 20, 0xFF336699, 0, 0, 1 },
        { -6, -4, 80, 70, 0xFFFFFFFF, 0, 0, 1 },  // past every edge
        { 5, 5, 10, 10, 0xFF102030, 7, -3, 1 },  // a translated world
        { 5.5f, 5, 10, 10, 0xFF102030, 0, 0, 1 },
        { 5, 5, 10, 10, 0x80FF0000, 0, 0, 1 },
        { 5, 5, 10, 10, 0xFF00FF00, 0, 0, 2 },
        { 20, 20, 0, 10, 0xFF00FF00, 0, 0, 1 },  // nothing to fill
    };
    for (bool avx2 : { true, false })
    for (bool clipped : { false, true })
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (avx2 ? "" : "portable, ") << (clipped ? "clipped, " : "") << "case " << &c - cases);
            platform::SetAvx2TextRoute(avx2);
            ExpectSameBothWays([&](HDC dc) {
                if (clipped)
                    ClipAndShift(dc);
                HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));  // something drawn whatever the case
                HGDIOBJ old = SelectObject(dc, pen);
                MoveToEx(dc, 0, 1, nullptr);
                LineTo(dc, kWidth, 1);
                SelectObject(dc, old);
                DeleteObject(pen);
                Gdiplus::Graphics graphics(dc);
                graphics.TranslateTransform(c.dx, c.dy);
                graphics.ScaleTransform(c.scale, c.scale);
                Gdiplus::SolidBrush brush { Gdiplus::Color(c.color) };
                ASSERT_EQ(graphics.FillRectangle(&brush, c.x, c.y, c.width, c.height), Gdiplus::Ok);
            });
        }
}

}  // namespace

TEST(GdiFastPath, GradientRectanglesMatchTheGeneralRoute)
{
    struct Case {
        RECT box;
        COLOR16 from[4], to[4];  // red, green, blue, alpha
    };
    const Case cases[] = {
        { { 2, 3, 40, 20 }, { 0xFF00, 0, 0, 0xFF00 }, { 0, 0, 0xFF00, 0xFF00 } },
        { { -5, -7, 70, 60 }, { 0x1200, 0x3400, 0x5600, 0xFF00 }, { 0xFE00, 0xDC00, 0xBA00, 0xFF00 } },
        { { 10, 10, 11, 30 }, { 0x8000, 0x8000, 0x8000, 0xFF00 }, { 0x1000, 0x2000, 0x3000, 0xFF00 } },  // one pixel across
        { { 10, 10, 30, 11 }, { 0x8000, 0x8000, 0x8000, 0xFF00 }, { 0x1000, 0x2000, 0x3000, 0xFF00 } },
        { { 30, 40, 5, 1 }, { 0x4000, 0x9000, 0x2000, 0x8000 }, { 0xF000, 0x1000, 0xA000, 0x2000 } },  // swapped corners, alpha
        { { 0, 0, 61, 47 }, { 0x7700, 0x7700, 0x7700, 0x0000 }, { 0x7700, 0x7700, 0x7700, 0x0000 } },  // transparent
        { { 4, 4, 57, 43 }, { 0xFFFF, 0x00FF, 0x7F7F, 0xFFFF }, { 0x0101, 0xFEFE, 0x8080, 0xC0C0 } },  // low bytes ignored
    };
    for (ULONG mode : { GRADIENT_FILL_RECT_H, GRADIENT_FILL_RECT_V })
        for (bool clipped : { false, true })
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message() << "mode " << mode << (clipped ? ", clipped" : "") << ", case " << &c - cases);
                ExpectSameBothWays([&](HDC dc) {
                    if (clipped)
                        ClipAndShift(dc);
                    TRIVERTEX v[2] = { { c.box.left, c.box.top, c.from[0], c.from[1], c.from[2], c.from[3] },
                                       { c.box.right, c.box.bottom, c.to[0], c.to[1], c.to[2], c.to[3] } };
                    GRADIENT_RECT mesh { 0, 1 };
                    ASSERT_TRUE(GradientFill(dc, v, 2, &mesh, 1, mode));
                });
            }
}

TEST(GdiFastPath, LinesDrawTheirFirstPixelAndLeaveOutTheLastInEveryDirection)
{
    struct Case { POINT from, to; };
    const Case cases[] = {
        { { 5, 3 }, { 15, 3 } }, { { 15, 3 }, { 5, 3 } },  // right, left
        { { 4, 5 }, { 4, 20 } }, { { 4, 20 }, { 4, 5 } },  // down, up
        { { 5, 5 }, { 25, 15 } }, { { 25, 15 }, { 5, 5 } },  // diagonal, both ways
    };
    for (bool general : { false, true }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (general ? "general " : "direct ") << c.from.x << "," << c.from.y
                                            << " to " << c.to.x << "," << c.to.y);
            std::vector<uint32_t> pixels;
            const auto draw = [&](HDC dc) {
                HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
                HGDIOBJ old = SelectObject(dc, pen);
                MoveToEx(dc, c.from.x, c.from.y, nullptr);
                LineTo(dc, c.to.x, c.to.y);
                SelectObject(dc, old);
                DeleteObject(pen);
            };
            if (general) {
                GeneralRouteOnly off;
                pixels = Render(draw);
            } else {
                pixels = Render(draw);
            }
            const std::vector<uint32_t> before = Render([](HDC) {});
            const auto touched = [&](POINT p) { return pixels[p.y * kWidth + p.x] != before[p.y * kWidth + p.x]; };
            EXPECT_TRUE(touched(c.from)) << "first pixel";
            EXPECT_FALSE(touched(c.to)) << "last pixel";
            if (c.from.x != c.to.x && c.from.y != c.to.y)
                continue;  // a diagonal's width is cairo's business; its ends are what must match
            int count = 0;
            for (size_t i = 0; i < pixels.size(); ++i)
                count += pixels[i] != before[i];
            EXPECT_EQ(count, std::abs(c.to.x - c.from.x) + std::abs(c.to.y - c.from.y));
        }
    }
}
