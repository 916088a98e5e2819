// Clips that are rectangles are kept, combined and worked out as rectangles, without cairo
// regions. Each scene runs twice: once as written, and once with every region given a one-pixel
// speck far outside the target, which makes it a shape for the general region route. Both runs
// must draw the same pixels and report the same clip boxes.

#include "platform/WinGdi.h"
#include "platform/gdi/SurfaceDC.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Every case draws past these bounds on purpose (Draw fills from -20 to 60), so only the clip
// decides which of the 1200 pixels change.
constexpr int kSurfaceWidth = 40, kSurfaceHeight = 30;

// Makes the regions of a scene: plain rectangles, or the same with the speck.
struct Regions {
    // When set, each region gets a square at -1000, which is far from anything Draw touches, so
    // the pixels a clip allows should stay the same while the region stops being a rectangle.
    bool speck = false;
    // Every region a case makes is kept here and deleted when the scene's regions go, so cases
    // never delete their own handles and may select one more than once.
    std::vector<HRGN> made;

    ~Regions()
    {
        for (HRGN region : made)
            DeleteObject(region);
    }
    // The square is ORed into the new region itself, so the helper square can be deleted at once;
    // callers get back the combined handle.
    HRGN Rect(int left, int top, int right, int bottom)
    {
        HRGN region = CreateRectRgn(left, top, right, bottom);
        if (speck) {
            HRGN far = CreateRectRgn(-1000, -1000, -999, -999);
            CombineRgn(region, region, far, RGN_OR);
            DeleteObject(far);
        }
        made.push_back(region);
        return region;
    }
};

struct Outcome {
    std::vector<uint32_t> pixels;
    std::vector<std::string> boxes;  // every clip box the scene asked for, with its kind
};

// Where the DC draws: a memory DC, or a surface DC placed at an origin inside a larger target
// with a system clip, as a child window's DC is.
struct Target {
    // False means a memory DC with a DIB section; origin and systemClip are read only when this is
    // true.
    bool surface = false;
    POINT origin {};
    RECT systemClip {};
};

class Scene {
public:
    // Both kinds of target start from the same pixel pattern, so the two runs of a case, and any
    // pixel left undrawn, can be compared value for value.
    Scene(const Target& where, Outcome& out) : m_out(out)
    {
        m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSurfaceWidth, kSurfaceHeight);
        uint32_t* bits = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(m_surface));
        for (int i = 0; i < kSurfaceWidth * kSurfaceHeight; ++i)
            bits[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
        // The bits were written behind cairo's back, so cairo must be told before the surface DC
        // draws on it.
        cairo_surface_mark_dirty(m_surface);
        if (where.surface) {
            m_dc = platform::CreateSurfaceDC(m_surface, where.origin.x, where.origin.y, where.systemClip);
            return;
        }
        BITMAPINFO info {};
        // The negative height makes the DIB top-down, so its rows are in the same order as the
        // cairo data copied into it.
        info.bmiHeader = { sizeof(BITMAPINFOHEADER), kSurfaceWidth, -kSurfaceHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0 };
        m_dc = CreateCompatibleDC(nullptr);
        m_bitmap = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&m_bits), nullptr, 0);
        std::copy(bits, bits + kSurfaceWidth * kSurfaceHeight, m_bits);
        m_old = SelectObject(m_dc, m_bitmap);
    }
    // Pixels are collected here, before the DC is torn down; the flush makes cairo's pending
    // drawing reach the data first.
    ~Scene()
    {
        cairo_surface_flush(m_surface);
        // Only a memory DC sets m_bits, so a surface DC's pixels are read from the cairo surface.
        const uint32_t* bits = m_bits ? m_bits : reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(m_surface));
        m_out.pixels.assign(bits, bits + kSurfaceWidth * kSurfaceHeight);
        if (m_bitmap) {
            SelectObject(m_dc, m_old);
            DeleteObject(m_bitmap);
            DeleteDC(m_dc);
        } else {
            platform::DeleteSurfaceDC(m_dc);
        }
        cairo_surface_destroy(m_surface);
    }
    HDC dc() const { return m_dc; }

    // Draws what every clip must limit (a fill, two lines, a text) and notes the clip box.
    void Draw(COLORREF colour)
    {
        HBRUSH brush = CreateSolidBrush(colour);
        // This rectangle overhangs the surface on all four sides, so the fill shows the whole
        // clip.
        const RECT all { -20, -20, 60, 60 };
        FillRect(m_dc, &all, brush);
        DeleteObject(brush);
        // The inverted colour keeps the lines apart from the fill; the lines cross at (17, 12) and
        // start and end outside the surface.
        HPEN pen = CreatePen(PS_SOLID, 1, colour ^ 0xFFFFFF);
        HGDIOBJ oldPen = SelectObject(m_dc, pen);
        MoveToEx(m_dc, -5, 12, nullptr);
        LineTo(m_dc, 50, 12);
        MoveToEx(m_dc, 17, -5, nullptr);
        LineTo(m_dc, 17, 50);
        SelectObject(m_dc, oldPen);
        DeleteObject(pen);
        SetBkMode(m_dc, TRANSPARENT);
        SetTextColor(m_dc, colour ^ 0x808080);
        RECT text { 0, 0, 40, 30 };
        // The text is centred in the full surface, so glyph edges fall across clip edges as well.
        DrawText(m_dc, L"Clip 视频", -1, &text, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
        NoteBox();
    }
    void NoteBox()
    {
        RECT box {};
        // The region kind is kept with the box, so a route that reports the right box with the
        // wrong kind still fails the comparison.
        const int kind = GetClipBox(m_dc, &box);
        m_out.boxes.push_back(std::to_string(kind) + ": " + std::to_string(box.left) + "," + std::to_string(box.top)
                              + "," + std::to_string(box.right) + "," + std::to_string(box.bottom));
    }

private:
    // The Outcome must outlive the scene, because the destructor writes the pixels into it.
    Outcome& m_out;
    cairo_surface_t* m_surface = nullptr;
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
    uint32_t* m_bits = nullptr;
};

struct Case {
    const char* name;
    Target where;
    std::function<void(Scene&, Regions&)> run;
};

const Target kMemory {};
// For an empty clip at region (5, 5, 5, 5), the origin puts the expected box at (6, 4).
const Target kChild { true, { 6, 4 }, { 3, 2, 36, 27 } };  // origin inside, system clip narrower

const Case kCases[] = {
    { "a rectangle", kMemory, [](Scene& s, Regions& r) {
         SelectClipRgn(s.dc(), r.Rect(4, 3, 30, 21));
         s.Draw(RGB(200, 30, 30));
     } },
    { "a rectangle partly outside the target", kMemory, [](Scene& s, Regions& r) {
         SelectClipRgn(s.dc(), r.Rect(-8, 20, 25, 45));
         s.Draw(RGB(20, 130, 30));
     } },
    { "a rectangle in a child's DC", kChild, [](Scene& s, Regions& r) {
         SelectClipRgn(s.dc(), r.Rect(-4, 1, 26, 30));
         s.Draw(RGB(20, 30, 170));
     } },
    { "viewport and window origins move drawing, not the clip", kChild, [](Scene& s, Regions& r) {
         // The origins are set before the clip is selected; the selected region stays in device
         // coordinates.
         SetViewportOrgEx(s.dc(), 3, -2, nullptr);
         SetWindowOrgEx(s.dc(), -1, 4, nullptr);
         SelectClipRgn(s.dc(), r.Rect(2, 2, 20, 25));
         s.Draw(RGB(120, 30, 170));
         // Logical (0, 0)-(12, 14) maps through window origin (-1, 4) and viewport origin (3, -2)
         // to device (4, -6)-(16, 8).
         IntersectClipRect(s.dc(), 0, 0, 12, 14);  // logical coordinates
         s.Draw(RGB(220, 130, 70));
     } },
    { "the same rectangle again, then another", kMemory, [](Scene& s, Regions& r) {
         SelectClipRgn(s.dc(), r.Rect(4, 3, 30, 21));
         // Selecting an equal rectangle twice tests keeping the clip in force; the narrower one
         // after it must replace it.
         SelectClipRgn(s.dc(), r.Rect(4, 3, 30, 21));
         s.Draw(RGB(90, 90, 20));
         SelectClipRgn(s.dc(), r.Rect(10, 3, 30, 21));
         s.Draw(RGB(190, 90, 220));
     } },
    { "a region changed after it was selected", kChild, [](Scene& s, Regions& r) {
         HRGN region = r.Rect(4, 3, 30, 21);
         SelectClipRgn(s.dc(), region);
         // SetRectRgn replaces the whole region, the speck included, so from here on both runs
         // select a plain rectangle.
         SetRectRgn(region, 0, 0, 5, 5);
         s.Draw(RGB(30, 190, 220));
         OffsetRgn(region, 10, 10);
         SelectClipRgn(s.dc(), region);
         OffsetRgn(region, 3, 0);
         s.Draw(RGB(230, 190, 20));
     } },
    { "saved and restored around another rectangle", kChild, [](Scene& s, Regions& r) {
         SelectClipRgn(s.dc(), r.Rect(1, 1, 25, 20));
         // The level returned here is what brings back the (1, 1, 25, 20) clip at the first
         // RestoreDC.
         const int saved = SaveDC(s.dc());
         SelectClipRgn(s.dc(), r.Rect(12, 5, 40, 40));
         s.Draw(RGB(60, 60, 220));
         IntersectClipRect(s.dc(), 0, 0, 20, 10);
         s.Draw(RGB(160, 60, 20));
         RestoreDC(s.dc(), saved);
         s.Draw(RGB(60, 220, 60));
         SaveDC(s.dc());
         SelectClipRgn(s.dc(), nullptr);
         // -1 undoes only the latest save, which removes the null selection made just before it.
         RestoreDC(s.dc(), -1);
         s.Draw(RGB(250, 250, 250));
     } },
    { "combining modes on a rectangle", kMemory, [](Scene& s, Regions& r) {
         const COLORREF colours[] = { RGB(200, 0, 0), RGB(0, 200, 0), RGB(0, 0, 200), RGB(200, 200, 0), RGB(0, 200, 200) };
         const int modes[] = { RGN_AND, RGN_OR, RGN_DIFF, RGN_XOR, RGN_COPY };
         for (int i = 0; i < 5; ++i) {
             // The base rectangle is selected again each round, because ExtSelectClipRgn leaves
             // the combined result as the clip.
             SelectClipRgn(s.dc(), r.Rect(3, 3, 25, 20));
             // The second rectangle moves right by one pixel each round, so every mode works on a
             // different overlap; RGN_COPY ignores the base.
             ExtSelectClipRgn(s.dc(), r.Rect(10 + i, 8, 35, 27), modes[i]);
             s.Draw(colours[i]);
         }
     } },
    { "combining modes with no clip in a child's DC", kChild, [](Scene& s, Regions& r) {
         const int modes[] = { RGN_AND, RGN_OR, RGN_DIFF, RGN_XOR };
         for (int i = 0; i < 4; ++i) {
             SelectClipRgn(s.dc(), nullptr);
             // With no clip selected, each mode combines with the whole DC rather than a
             // rectangle; both routes must agree on the result.
             ExtSelectClipRgn(s.dc(), r.Rect(5, 6 + i, 22, 24), modes[i]);
             s.Draw(RGB(40 * i, 250 - 40 * i, 90));
         }
     } },
    { "clip rectangles taken from and cut out of a rectangle", kChild, [](Scene& s, Regions& r) {
         SelectClipRgn(s.dc(), r.Rect(2, 2, 30, 24));
         // The rectangle reaches past the clip's right and bottom edges, so only its left and top
         // edges cut.
         IntersectClipRect(s.dc(), 5, 4, 40, 40);
         s.Draw(RGB(70, 140, 210));
         // The hole lies inside the clip, so this clip is no rectangle in either run.
         ExcludeClipRect(s.dc(), 10, 10, 14, 14);
         s.Draw(RGB(210, 140, 70));
     } },
    { "regions combined before they are selected", kMemory, [](Scene& s, Regions& r) {
         // out comes from Rect only so that it is deleted with the rest; CombineRgn overwrites its
         // shape, and in the speck run a and b both carry the speck.
         HRGN a = r.Rect(2, 2, 30, 24), b = r.Rect(8, 6, 38, 28), out = r.Rect(0, 0, 1, 1);
         CombineRgn(out, a, b, RGN_AND);
         SelectClipRgn(s.dc(), out);
         s.Draw(RGB(10, 180, 90));
         // With RGN_COPY the second source is unused, so b alone is copied into out.
         CombineRgn(out, b, nullptr, RGN_COPY);
         SelectClipRgn(s.dc(), out);
         s.Draw(RGB(180, 10, 90));
     } },
};

// The inner block ends the scene before the return, so its destructor has filled out.pixels by
// then; regions is declared later, so it is destroyed first.
Outcome RunCase(const Case& c, bool speck)
{
    Outcome out;
    {
        Scene scene(c.where, out);
        Regions regions { speck, {} };
        c.run(scene, regions);
    }
    return out;
}

TEST(GdiClip, RectangleClipsDrawAndMeasureAsTheGeneralRegionRoute)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Outcome fast = RunCase(c, false), general = RunCase(c, true);
        EXPECT_EQ(fast.boxes, general.boxes);
        ASSERT_EQ(fast.pixels.size(), general.pixels.size());
        int differing = 0;
        // The differing pixels are counted, so a failure reports one number instead of 1200
        // values.
        for (size_t i = 0; i < fast.pixels.size(); ++i)
            differing += fast.pixels[i] != general.pixels[i];
        EXPECT_EQ(differing, 0);
    }
}

// An empty clip draws nothing and keeps the place its region operations leave it at, which the
// clip box reports: where the rectangle landed when it missed the target, {0, 0} for an empty
// rectangle selected as such, moved with a child's origin.
TEST(GdiClip, EmptyRectangleClipsDrawNothingAndKeepTheirPlace)
{
    struct EmptyCase {
        const char* name;
        Target where;
        RECT region;
        RECT box;
    };
    // Beyond the target, (50, 35, 60, 40) misses the 40 by 30 surface and its box collapses to its
    // top-left corner; outside the child's system clip, (31, 1) plus origin (6, 4) gives (37, 5).
    const EmptyCase cases[] = {
        { "beyond the target", kMemory, { 50, 35, 60, 40 }, { 50, 35, 50, 35 } },
        { "before the target", kMemory, { -20, -10, -5, -2 }, { -20, -10, -20, -10 } },
        { "an empty rectangle", kMemory, { 9, 9, 9, 12 }, { 0, 0, 0, 0 } },
        { "outside a child's system clip", kChild, { 31, 1, 34, 20 }, { 37, 5, 37, 5 } },
        { "an empty rectangle in a child's DC", kChild, { 5, 5, 5, 5 }, { 6, 4, 6, 4 } },
    };
    for (const EmptyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome before, after;
        { Scene untouched(c.where, before); }
        {
            Scene scene(c.where, after);
            HRGN region = CreateRectRgn(c.region.left, c.region.top, c.region.right, c.region.bottom);
            // The expected kind is that of the selected region, not of the clip it leaves: a
            // non-empty rectangle that misses the target still returns SIMPLEREGION.
            EXPECT_EQ(SelectClipRgn(scene.dc(), region), c.region.right > c.region.left ? SIMPLEREGION : NULLREGION);
            DeleteObject(region);
            scene.Draw(RGB(255, 0, 0));
            RECT box {};
            EXPECT_EQ(GetClipBox(scene.dc(), &box), NULLREGION);
            EXPECT_EQ(box.left, c.box.left);
            EXPECT_EQ(box.top, c.box.top);
            EXPECT_EQ(box.right, c.box.right);
            EXPECT_EQ(box.bottom, c.box.bottom);
        }
        // Equal pixels show that drawing through an empty clip wrote nothing.
        EXPECT_EQ(before.pixels, after.pixels);
    }
}

// A rectangle clip's box asked for before anything is drawn is worked out on its own; it must be
// the box drawing then works with.
TEST(GdiClip, BoxAskedBeforeDrawingIsTheBoxDrawingUses)
{
    struct BoxCase {
        const char* name;
        Target where;
        // When false, the scene keeps the DC's default clip.
        bool select;
        RECT region;
    };
    const BoxCase cases[] = {
        { "no clip", kMemory, false, {} },
        { "no clip in a child's DC", kChild, false, {} },
        { "inside the target", kMemory, true, { 4, 3, 30, 21 } },
        { "partly outside a child's DC", kChild, true, { -4, 1, 26, 30 } },
        { "beyond the target", kMemory, true, { 50, 35, 60, 40 } },
        { "outside a child's system clip", kChild, true, { 31, 1, 34, 20 } },
        { "an empty rectangle in a child's DC", kChild, true, { 5, 5, 5, 5 } },
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome out;
        {
            Scene scene(c.where, out);
            if (c.select) {
                HRGN region = CreateRectRgnIndirect(&c.region);
                SelectClipRgn(scene.dc(), region);
                DeleteObject(region);
            }
            // This box is asked for before any drawing; Draw notes the box again when it ends, so
            // exactly two entries must match.
            scene.NoteBox();
            scene.Draw(RGB(255, 0, 0));  // notes the box again, as drawing worked it out
        }
        ASSERT_EQ(out.boxes.size(), 2u);
        EXPECT_EQ(out.boxes[0], out.boxes[1]);
    }
}

}  // namespace
