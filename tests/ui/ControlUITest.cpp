// The control base: geometry and its units, state, search, event routing, skin attributes and the
// order and forms of its painting steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/WinGdi.h"
#include "ui/core/ContainerUI.h"
#include "ui/core/DPI.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/UIDefines.h"
#include "TestColours.h"

using namespace SkinUI;

namespace {

// Compares field by field, since RECT has no equality operator.
bool Same(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Records the events that reach it and handles only key-down.
class KeyTaker : public CContainerUI {
public:
    // Records every event type. All types except key-down go on to the container's own handling,
    // so key-down stops here while the others can travel further up.
    void DoEvent(tagTEventUI& event) override
    {
        seen.push_back(event.Type);
        if (event.Type != UiEventKeyDown)
            CContainerUI::DoEvent(event);
    }
    std::vector<int> seen;
};

}  // namespace

// The inverted rectangle is not swapped. Right and bottom are raised to left and top, giving
// 50,60,50,60: an empty rectangle with zero width and height.
TEST(Control, SetPosNormalisesInvertedRectangles)
{
    CControlUI control;
    control.SetPos(RECT { 50, 60, 10, 20 }, false);
    EXPECT_TRUE(Same(control.GetPos(), RECT { 50, 60, 50, 60 }));
    EXPECT_EQ(control.GetWidth(), 0);
    EXPECT_EQ(control.GetHeight(), 0);
}

// 144 DPI is a 150 % scale. Values are stored as given and scaled on read once a manager is
// attached: 100→150, 10→15, padding top 4→6, border 2→3. The tooltip width reads 450, which is 300
// at 150 %.
TEST(Control, SizesAreStoredInSkinUnitsAndReadScaled)
{
    CPaintManagerUI manager;
    manager.GetDPIObj()->SetScale(144);
    CControlUI control;
    control.SetFixedWidth(100);
    control.SetMinHeight(10);
    control.SetPadding(RECT { 2, 4, 6, 8 });
    control.SetBorderSize(2);
    EXPECT_EQ(control.GetFixedWidth(), 100) << "without a manager: as stored";
    control.SetManager(&manager, nullptr, false);
    EXPECT_EQ(control.GetFixedWidth(), 150);
    EXPECT_EQ(control.GetMinHeight(), 15);
    // 9999×1.5 = 14998.5, which rounds to 14999.
    EXPECT_EQ(control.GetMaxWidth(), 14999) << "9999 scaled by 150 % rounds half up";
    EXPECT_EQ(control.GetPadding().top, 6);
    EXPECT_EQ(control.GetBorderSize(), 3);
    EXPECT_EQ(control.GetToolTipWidth(), 450);

    // A negative fixed width leaves the previous 150 in place, while a negative minimum width is
    // stored as 0.
    control.SetFixedWidth(-1);
    EXPECT_EQ(control.GetFixedWidth(), 150) << "negative sizes are ignored";
    control.SetMinWidth(-3);
    EXPECT_EQ(control.GetMinWidth(), 0);
}

// Giving the parent a manager and a position leaves it not needing an update. Each setter below
// then either marks the parent for a new layout or leaves it alone.
TEST(Control, LayoutRequestsReachTheParent)
{
    CPaintManagerUI manager;
    CContainerUI parent;
    parent.SetManager(&manager, nullptr, false);
    auto* child = new CControlUI();
    parent.Add(child);
    parent.SetPos(RECT { 0, 0, 100, 100 }, false);
    ASSERT_FALSE(parent.IsUpdateNeeded());

    child->SetMinWidth(0);
    EXPECT_FALSE(parent.IsUpdateNeeded()) << "an unchanged minimum asks for nothing";
    child->SetFixedWidth(0);
    EXPECT_TRUE(parent.IsUpdateNeeded()) << "the fixed width asks even when unchanged";
    // Placing the parent again clears its flag, so the float change is checked on its own.
    parent.SetPos(parent.GetPos(), false);
    child->SetFloat(true);
    EXPECT_TRUE(parent.IsUpdateNeeded());
}

// A child reads as visible only when both its own flag and its parent are visible. Setting it
// visible under a hidden parent still reads false, and showing the parent brings it back.
TEST(Control, VisibilityFollowsTheParent)
{
    CContainerUI parent;
    auto* child = new CControlUI();
    parent.Add(child);
    parent.SetVisible(false);
    EXPECT_FALSE(child->IsVisible());
    child->SetVisible(true);
    EXPECT_FALSE(child->IsVisible()) << "its own flag cannot override the parent";
    parent.SetVisible(true);
    EXPECT_TRUE(child->IsVisible());
}

TEST(Control, TextsAndSmallProperties)
{
    CPaintManagerUI manager;
    CContainerUI outer;
    outer.SetManager(&manager, nullptr, false);  // the manager links each added child to its parent
    auto* inner = new CContainerUI();
    auto* leaf = new CControlUI();
    outer.Add(inner);
    inner->Add(leaf);
    EXPECT_EQ(leaf->GetVirtualWnd(), L"");
    outer.SetVirtualWnd(L"page");
    // The name is looked up through the ancestors and the first non-empty one wins, so the inner
    // container's name shadows the outer one.
    EXPECT_EQ(leaf->GetVirtualWnd(), L"page") << "inherited from the nearest ancestor with one";
    inner->SetVirtualWnd(L"tab");
    EXPECT_EQ(leaf->GetVirtualWnd(), L"tab");

    // "<n>" in a tooltip becomes a CR LF line break.
    leaf->SetToolTip(L"a<n>b");
    EXPECT_EQ(leaf->GetToolTip(), L"a\r\nb");
    leaf->SetText(L"plain");
    EXPECT_EQ(leaf->GetHotText(), L"plain") << "no hot text: the text";
    leaf->SetHotText(L"hot");
    EXPECT_EQ(leaf->GetHotText(), L"hot");
    // Interface names match in any letter case. A plain control answers for itself but not as a
    // container.
    EXPECT_EQ(leaf->GetInterface(L"CONTROL"), leaf);
    EXPECT_EQ(leaf->GetInterface(L"Container"), nullptr);
    EXPECT_EQ(outer.GetInterface(L"icontainer"), static_cast<IContainerUI*>(&outer));
    // Removing the outer manager reaches the leaf too, so the leaf can no longer start a timer.
    outer.SetManager(nullptr, nullptr, false);
    EXPECT_FALSE(leaf->SetTimer(1, 10)) << "no manager, no timer";
}

// FindHitTest skips a control whose mouse is switched off, though a search with no flags still
// finds it. FindEnabled skips a disabled control.
TEST(Control, HitSearchSkipsControlsWithoutMouse)
{
    CControlUI control;
    control.SetPos(RECT { 0, 0, 10, 10 }, false);
    const auto any = [](CControlUI* c, void*) -> CControlUI* { return c; };
    POINT inside { 5, 5 };
    EXPECT_EQ(control.FindControl(any, &inside, FindHitTest), &control);
    control.SetMouseEnabled(false);
    EXPECT_EQ(control.FindControl(any, &inside, FindHitTest), nullptr);
    EXPECT_EQ(control.FindControl(any, &inside, 0), &control);
    control.SetEnabled(false);
    EXPECT_EQ(control.FindControl(any, &inside, FindEnabled), nullptr);
}

namespace {

// A delegate that returns false, which stops an event before the control handles it.
bool Refuse(void*)
{
    return false;
}

}  // namespace

// Neither the leaf nor the middle container handles key-down, so it rises to top, which records it
// and keeps it. Set-focus is handled by the leaf itself and never reaches top.
TEST(Control, EventsTravelUpUntilHandled)
{
    CPaintManagerUI manager;
    KeyTaker top;
    top.SetManager(&manager, nullptr, false);
    auto* middle = new CContainerUI();
    auto* leaf = new CControlUI();
    top.Add(middle);
    middle->Add(leaf);

    tagTEventUI key {};
    key.Type = UiEventKeyDown;
    leaf->Event(key);
    tagTEventUI focus {};
    focus.Type = UiEventSetFocus;
    leaf->Event(focus);
    EXPECT_TRUE(leaf->IsFocused());
    EXPECT_EQ(top.seen, std::vector<int>({ UiEventKeyDown })) << "focus stays with the leaf";

    // Refuse runs before the leaf's own handling, so the kill-focus is dropped and the leaf keeps
    // its focus.
    leaf->EventDelegates += MakeDelegate(&Refuse);
    tagTEventUI blocked {};
    blocked.Type = UiEventKillFocus;
    leaf->Event(blocked);
    EXPECT_TRUE(leaf->IsFocused()) << "a delegate that returns false stops the event";
}

// Each case sets one attribute on a fresh control and reads it back as text. pos "10,20,110,50"
// gives x,y 10,20 and a size of 100×30 (110−10 by 50−20). With a left of −1 the width is 201
// (200+1) and the height 25. Two numbers leave the size at 0×0.
TEST(Control, AttributeValueForms)
{
    struct Case {
        const wchar_t* name;
        const wchar_t* value;
        std::wstring (*read)(CControlUI&);
        std::wstring want;
    };
    const auto xywh = [](CControlUI& c) {
        return std::to_wstring(c.GetFixedXY().cx) + L"," + std::to_wstring(c.GetFixedXY().cy) + L" "
               + std::to_wstring(c.GetFixedWidth()) + L"x" + std::to_wstring(c.GetFixedHeight());
    };
    // floatalign names match in any case. bkcolor accepts leading blanks, and bkcolor1 sets the
    // same colour from a 0x prefix, while bordercolor with a leading blank stays 0. 32649 is
    // IDC_HAND, and an unknown cursor name gives 0. " 42px" parses to 42 and "abc" to 0. visible
    // is true for "TRUE" but not for "1". shortcut keeps the first character. Three padding
    // numbers leave the bottom at 0, and an unknown name is kept as a custom attribute.
    const Case cases[] = {
        { L"pos", L"10,20,110,50", +xywh, L"10,20 100x30" },
        { L"pos", L"-1,5,200,30", +xywh, L"200,5 201x25" },
        { L"pos", L"10,20", +xywh, L"10,20 0x0" },  // negative extents are ignored
        { L"float", L"true", [](CControlUI& c) { return std::wstring(c.IsFloat() ? L"float" : L"flow"); }, L"float" },
        { L"float", L"0.5,0,0.5,0",
          [](CControlUI& c) { return std::to_wstring(c.GetFloatPercent().left).substr(0, 3) + (c.IsFloat() ? L" float" : L""); },
          L"0.5 float" },
        { L"floatalign", L"center,bottom", [](CControlUI& c) { return std::to_wstring(c.GetFloatAlign()); }, L"9" },
        { L"floatalign", L"right null", [](CControlUI& c) { return std::to_wstring(c.GetFloatAlign()); }, L"0" },
        { L"FloatAlign", L"right vcenter bogus", [](CControlUI& c) { return std::to_wstring(c.GetFloatAlign()); }, L"6" },
        { L"bkcolor", L"  #FF112233", [](CControlUI& c) { return std::to_wstring(c.GetBkColor()); }, std::to_wstring(0xFF112233u) },
        { L"bkcolor1", L"0x80FF0000", [](CControlUI& c) { return std::to_wstring(c.GetBkColor()); }, std::to_wstring(0x80FF0000u) },
        { L"bordercolor", L" #FF112233", [](CControlUI& c) { return std::to_wstring(c.GetBorderColor()); }, L"0" },
        { L"bordercolor", L"#FF112233", [](CControlUI& c) { return std::to_wstring(c.GetBorderColor()); }, std::to_wstring(0xFF112233u) },
        { L"bordersize", L"2",
          [](CControlUI& c) { return std::to_wstring(c.GetBorderSize()) + L"/" + std::to_wstring(c.GetBottomBorderSize()); }, L"2/2" },
        { L"bordersize", L"0,0,0,1",
          [](CControlUI& c) { return std::to_wstring(c.GetBorderSize()) + L"/" + std::to_wstring(c.GetBottomBorderSize()) + L"/" + std::to_wstring(c.GetTopBorderSize()); },
          L"0/1/0" },
        { L"borderround", L"4,6", [](CControlUI& c) { return std::to_wstring(c.GetBorderRound().cx) + L"," + std::to_wstring(c.GetBorderRound().cy); }, L"4,6" },
        { L"cursor", L"HAND", [](CControlUI& c) { return std::to_wstring(c.GetCursor()); }, L"32649" },
        { L"cursor", L"pointer", [](CControlUI& c) { return std::to_wstring(c.GetCursor()); }, L"0" },
        { L"width", L" 42px", [](CControlUI& c) { return std::to_wstring(c.GetFixedWidth()); }, L"42" },
        { L"height", L"abc", [](CControlUI& c) { return std::to_wstring(c.GetFixedHeight()); }, L"0" },
        { L"visible", L"TRUE", [](CControlUI& c) { return std::wstring(c.IsVisible() ? L"yes" : L"no"); }, L"yes" },
        { L"visible", L"1", [](CControlUI& c) { return std::wstring(c.IsVisible() ? L"yes" : L"no"); }, L"no" },
        { L"shortcut", L"save", [](CControlUI& c) { return std::wstring(1, c.GetShortcut()); }, L"s" },
        { L"padding", L"1,2,3", [](CControlUI& c) { return std::to_wstring(c.GetPadding().right) + L"," + std::to_wstring(c.GetPadding().bottom); }, L"3,0" },
        { L"foo", L"bar", [](CControlUI& c) { return std::wstring(c.GetCustomAttribute(L"foo")); }, L"bar" },
    };
    for (const Case& c : cases) {
        // Names are narrowed character by character for the trace message, which works for these
        // ASCII names.
        SCOPED_TRACE(testing::Message() << std::string(c.name, c.name + std::wcslen(c.name)) << "=");
        CControlUI control;
        control.SetAttribute(c.name, c.value);
        EXPECT_EQ(c.read(control), c.want);
    }
}

// Each list is parsed on a fresh control, and "-" stands for an attribute that was not stored. An
// unquoted value stops the parse before anything is stored, so neither a nor b exists.
TEST(Control, AttributeListsAndStyles)
{
    struct Case {
        const wchar_t* list;
        const wchar_t* wantA;
        const wchar_t* wantB;
    };
    const Case cases[] = {
        { L"a=\"1\",b=\"2\"", L"1", L"2" },
        { L"a=\"1\" b=\"2\"", L"1", L"2" },
        { L"a=\"1\";b=\"2\"", L"1", nullptr },  // a separator other than blank or comma ends the list
        { L"a=\"1\"  b=\"2\"", L"1", nullptr },  // the second blank starts the next name
        { L"a=\"&quot;x&quot;\"", nullptr, nullptr },  // the quote entity becomes a quote and ends the value
        { L"a=1 b=\"2\"", nullptr, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        CControlUI control;
        // The control itself is returned however far the parsing got.
        EXPECT_EQ(control.ApplyAttributeList(c.list), &control);
        const wchar_t* a = control.GetCustomAttribute(L"a");
        const wchar_t* b = control.GetCustomAttribute(L"b");
        EXPECT_EQ(a == nullptr ? std::wstring(L"-") : std::wstring(a), c.wantA ? std::wstring(c.wantA) : std::wstring(L"-"));
        EXPECT_EQ(b == nullptr ? std::wstring(L"-") : std::wstring(b), c.wantB ? std::wstring(c.wantB) : std::wstring(L"-"));
    }

    CControlUI control;
    // A second add under an existing name keeps the first value. An empty value is not stored at
    // all, and a remove reports whether the name was present.
    control.AddCustomAttribute(L"foo", L"first");
    control.AddCustomAttribute(L"foo", L"second");
    EXPECT_STREQ(control.GetCustomAttribute(L"foo"), L"first") << "the first value stays";
    control.AddCustomAttribute(L"empty", L"");
    EXPECT_EQ(control.GetCustomAttribute(L"empty"), nullptr);
    EXPECT_TRUE(control.RemoveCustomAttribute(L"foo"));
    EXPECT_FALSE(control.RemoveCustomAttribute(L"foo"));
    // innerstyle takes a whole attribute list and applies each entry, name included.
    control.SetAttribute(L"innerstyle", L"width=\"7\" name=\"inner\"");
    EXPECT_EQ(control.GetFixedWidth(), 7);
    EXPECT_EQ(control.GetName(), L"inner");
}

// A value that equals a style name registered with the manager is replaced by that style's
// attributes. So text="big" sets width 120 instead of the text, and ApplyAttributeList with the
// bare name applies the style as well.
TEST(Control, StyleNamedByAValueReplacesTheAttribute)
{
    CPaintManagerUI manager;
    manager.AddStyle(L"big", L"width=\"120\" height=\"40\"");
    CControlUI control;
    control.SetManager(&manager, nullptr, false);
    control.SetAttribute(L"text", L"big");
    EXPECT_EQ(control.GetText(), L"") << "the style is applied instead of the text";
    EXPECT_EQ(control.GetFixedWidth(), 120);
    control.ApplyAttributeList(L"big");
    EXPECT_EQ(control.GetFixedHeight(), 40);
}

namespace {

// A 40x40 top-down 32-bit memory surface to paint controls into and read pixels back.
class Surface {
public:
    // The negative height makes the DIB top-down, so row 0 is the top row and pixel x,y sits at
    // m_bits[y*kSize+x].
    Surface()
    {
        BITMAPINFO info {};
        info.bmiHeader = { sizeof(BITMAPINFOHEADER), kSize, -kSize, 1, 32, BI_RGB, 0, 0, 0, 0, 0 };
        m_dc = ::CreateCompatibleDC(nullptr);
        m_bitmap = ::CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&m_bits), nullptr, 0);
        m_old = ::SelectObject(m_dc, m_bitmap);
    }
    // The original bitmap is put back before deleting, because GDI will not delete a bitmap that
    // is still selected into a DC.
    ~Surface()
    {
        ::SelectObject(m_dc, m_old);
        ::DeleteObject(m_bitmap);
        ::DeleteDC(m_dc);
    }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    HDC dc() const { return m_dc; }
    // The pixel as 0xRRGGBB, alpha dropped.
    uint32_t rgb(int x, int y) const
    {
        ::GdiFlush();
        // GDI may batch drawing calls; the flush before this read makes sure the pixels have been
        // written.
        return m_bits[y * kSize + x] & 0xFFFFFF;
    }

    static constexpr int kSize = 40;

private:
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
    uint32_t* m_bits = nullptr;
};

}  // namespace

// Both colours paint the paint rectangle 0,0–20,20. Only the opaque one (alpha FF) stays inside
// it. The colour with alpha 0x80 also reaches 30,30, outside the paint rectangle but inside the
// 40×40 position.
TEST(ControlPaint, OpaqueBackgroundFillsOnlyThePaintRectangle)
{
    for (DWORD colour : { 0xFFFF0000u, 0x80FF0000u }) {
        SCOPED_TRACE(colour);
        Surface surface;
        CControlUI control;
        control.SetBkColor(colour);
        control.SetPos(RECT { 0, 0, 40, 40 }, false);
        control.DoPaint(surface.dc(), RECT { 0, 0, 20, 20 });
        EXPECT_NE(surface.rgb(5, 5), kBlack);
        if (colour >= 0xFF000000)
            EXPECT_EQ(surface.rgb(30, 30), kBlack) << "outside the paint rectangle";
        else
            EXPECT_NE(surface.rgb(30, 30), kBlack) << "a translucent colour covers the whole position";
    }
}

// The bottom-only border from the four-number bordersize is drawn over the red background.
// SetBorderSize(1) afterwards turns it into a border on all four sides.
TEST(ControlPaint, BorderIsPaintedLastAndPerSide)
{
    Surface surface;
    CControlUI control;
    control.SetAttribute(L"bkcolor", L"#FFFF0000");
    control.SetAttribute(L"bordercolor", L"#FF0000FF");
    control.SetAttribute(L"bordersize", L"0,0,0,1");
    control.SetPos(RECT { 0, 0, 40, 40 }, false);
    control.DoPaint(surface.dc(), RECT { 0, 0, 40, 40 });
    EXPECT_EQ(surface.rgb(20, 39), kBlue) << "the bottom line over the background";
    EXPECT_EQ(surface.rgb(20, 0), kRed) << "no top line";
    EXPECT_EQ(surface.rgb(0, 20), kRed) << "no left line";
    EXPECT_EQ(surface.rgb(20, 20), kRed);

    control.SetBorderSize(1);
    control.DoPaint(surface.dc(), RECT { 0, 0, 40, 40 });
    EXPECT_EQ(surface.rgb(20, 0), kBlue) << "a whole border after the size was set";
    EXPECT_EQ(surface.rgb(0, 20), kBlue);
}

// With 8,8 round corners the outline is drawn only at border size 1; size 0 draws nothing. In both
// cases the corner pixel 0,0 is left unpainted.
TEST(ControlPaint, RoundBorderNeedsASize)
{
    for (int size : { 0, 1 }) {
        SCOPED_TRACE(size);
        Surface surface;
        CControlUI control;
        control.SetBorderColor(0xFF0000FF);
        control.SetBorderRound(SIZE { 8, 8 });
        control.SetBorderSize(size);
        control.SetPos(RECT { 0, 0, 40, 40 }, false);
        control.DoPaint(surface.dc(), RECT { 0, 0, 40, 40 });
        EXPECT_EQ(surface.rgb(20, 0) == kBlue, size == 1) << "the straight part of the outline";
        EXPECT_EQ(surface.rgb(0, 0), kBlack) << "the corner stays outside the rounded outline";
    }
}

TEST(ControlPaint, HorizontalGradientRunsLeftToRight)
{
    Surface surface;
    CControlUI control;
    control.SetAttribute(L"bkcolor", L"#FFFF0000");
    control.SetAttribute(L"bkcolor2", L"#FF0000FF");
    control.SetAttribute(L"gradient", L"HOR");
    control.SetPos(RECT { 0, 0, 40, 40 }, false);
    control.DoPaint(surface.dc(), RECT { 0, 0, 40, 40 });
    // left>>16 is the red byte and right&0xFF the blue byte of 0xRRGGBB.
    const uint32_t left = surface.rgb(0, 20), right = surface.rgb(39, 20);
    EXPECT_GT(left >> 16, 0xC0u) << "red at the left";
    EXPECT_GT(right & 0xFF, 0xC0u) << "blue at the right";
    EXPECT_EQ(surface.rgb(20, 0), surface.rgb(20, 39)) << "constant down a column";
}

namespace {

// A solid opaque picture of the surface's size, registered with the window, which owns it.
void AddSolidImage(CPaintManagerUI& manager, const wchar_t* name, uint32_t rgb)
{
    // Uses the same top-down 32-bit layout as Surface. Every pixel gets alpha FF, so the picture
    // is opaque. The ASSERTs return from this helper only.
    constexpr int kSize = Surface::kSize;
    BITMAPINFO info {};
    info.bmiHeader = { sizeof(BITMAPINFOHEADER), kSize, -kSize, 1, 32, BI_RGB, 0, 0, 0, 0, 0 };
    uint32_t* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    std::fill_n(bits, kSize * kSize, 0xFF000000u | rgb);
    ASSERT_NE(manager.AddImage(name, bitmap, kSize, kSize, true), nullptr);
}

}  // namespace

// A control keeps the parsed images it painted with; each change below must still show on the
// next paint, never the picture painted before it.
TEST(ControlPaint, ARepaintShowsTheImageItIsGivenNow)
{
    // first has red.png and blue.png, while second maps blue.png to yellow, so the colour painted
    // shows whose picture was used.
    const RECT all { 0, 0, Surface::kSize, Surface::kSize };
    CPaintManagerUI first, second;
    AddSolidImage(first, L"red.png", kRed);
    AddSolidImage(first, L"blue.png", kBlue);
    AddSolidImage(second, L"blue.png", kYellow);
    CControlUI control;
    control.SetManager(&first, nullptr, false);
    control.SetPos(all, false);
    // Paints the whole control into a fresh surface and returns its centre pixel.
    const auto paintedMiddle = [&] {
        Surface surface;
        control.DoPaint(surface.dc(), all);
        return surface.rgb(20, 20);
    };

    // One picture through more modifiers than a control keeps, then the first modifier again.
    struct Step { const wchar_t* modify; POINT inside, outside; };
    const Step steps[] = {
        { L"dest='0,0,20,20'", { 5, 5 }, { 25, 25 } },
        { L"dest='20,0,40,20'", { 25, 5 }, { 5, 25 } },
        { L"dest='0,20,20,40'", { 5, 25 }, { 25, 5 } },
        { L"dest='20,20,40,40'", { 25, 25 }, { 5, 5 } },
        { L"dest='0,0,20,20'", { 5, 5 }, { 25, 25 } },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.modify);
        Surface surface;
        control.DoPaint(surface.dc(), all);  // no background image: only places the paint rectangle
        // dest places the red picture in one 20×20 quarter. The pixel inside that quarter must be
        // red and a pixel in the opposite quarter untouched, also on the fifth step, which repeats
        // the first modifier.
        EXPECT_TRUE(control.DrawImage(surface.dc(), L"file='red.png'", step.modify));
        EXPECT_EQ(surface.rgb(step.inside.x, step.inside.y), kRed);
        EXPECT_EQ(surface.rgb(step.outside.x, step.outside.y), kBlack);
    }

    control.SetBkImage(L"file='red.png'");
    // The same attribute painted twice must keep the red, and changing it to blue.png must show
    // blue on the very next paint.
    EXPECT_EQ(paintedMiddle(), kRed);
    EXPECT_EQ(paintedMiddle(), kRed) << "painted again";
    control.SetBkImage(L"file='blue.png'");
    EXPECT_EQ(paintedMiddle(), kBlue) << "a new attribute";

    first.GetDPIObj()->SetScale(144);
    first.ResetDPIAssets();  // drops the window's images and parsed attributes
    AddSolidImage(first, L"blue@150.png", kGreen);
    EXPECT_EQ(paintedMiddle(), kGreen) << "the new scale's own picture";

    // After the move to second, the same attribute resolves to second's blue.png, which is
    // registered yellow.
    control.SetManager(&second, nullptr, false);
    EXPECT_EQ(paintedMiddle(), kYellow) << "the picture of the window the control moved to, at its scale";

    control.SetManager(nullptr, nullptr, false);
    first.GetDPIObj()->SetScale(96);
    first.ResetDPIAssets();  // the shared fonts back at the usual scale for the tests after this one
}

// The notifier records the type and wParam of each notification the manager sends.
TEST(Control, TimerEventBecomesANotificationAndStops)
{
    class Log : public INotifyUI {
    public:
        void Notify(TNotifyUI& msg) override
        {
            types.push_back(std::wstring(msg.sType.GetData()) + L":" + std::to_wstring(msg.wParam));
        }
        std::vector<std::wstring> types;
    } log;
    CPaintManagerUI manager;
    manager.AddNotifier(&log);
    KeyTaker parent;
    parent.SetManager(&manager, nullptr, false);
    auto* leaf = new CControlUI();
    parent.Add(leaf);

    // The timer event becomes a "timer" notification carrying its id 7 in wParam. The parent's
    // record shows the event is not passed up.
    tagTEventUI timer {};
    timer.Type = UiEventTimer;
    timer.wParam = 7;
    leaf->Event(timer);
    tagTEventUI menu {};
    menu.Type = UiEventContextMenu;
    leaf->Event(menu);  // context menu not used: passed up, no notification
    // Once the control uses its context menu, the same event becomes a "menu" notification with
    // wParam 0, and the parent no longer sees it.
    leaf->SetContextMenuUsed(true);
    leaf->Event(menu);
    EXPECT_EQ(log.types, std::vector<std::wstring>({ L"timer:7", L"menu:0" })) << "the timer id travels in wParam";
    EXPECT_EQ(parent.seen, std::vector<int>({ UiEventContextMenu }));
}

namespace {

// A hidden headless window whose invalid region shows what the controls asked to repaint.
class PaintedWindow {
public:
    // Registers a class with the default window procedure and creates a 200×200 popup that is
    // never shown. The manager is tied to this window, so repaint requests from the controls
    // collect in its update region.
    PaintedWindow()
    {
        WNDCLASSEXW wc {};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = ::DefWindowProc;
        wc.lpszClassName = L"ControlUITestWnd";
        ::RegisterClassEx(&wc);  // a second registration fails harmlessly
        hwnd = ::CreateWindowEx(0, L"ControlUITestWnd", L"", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
        manager.Init(hwnd);
    }
    ~PaintedWindow() { ::DestroyWindow(hwnd); }

    // The bounding box of what was invalidated since the last call, all zero for nothing.
    RECT TakeDirty()
    {
        RECT rc {};
        // GetUpdateRect returns false when nothing is invalid. ValidateRect then empties the
        // region, so each call sees only what was invalidated after the previous one.
        if (!::GetUpdateRect(hwnd, &rc, FALSE))
            rc = RECT {};
        ::ValidateRect(hwnd, nullptr);
        return rc;
    }

    HWND hwnd = nullptr;
    CPaintManagerUI manager;
};

int g_sizeEvents = 0;

bool CountSizeAndMoveAgain(void* control)
{
    ++g_sizeEvents;
    static_cast<CControlUI*>(control)->SetPos(RECT { 0, 0, 5, 5 }, false);  // must not recurse
    return true;
}

}  // namespace

TEST(Control, SetPosRepaintsOldAndNewPlacesWithinItsAncestors)
{
    PaintedWindow window;
    CContainerUI root;
    root.SetManager(&window.manager, nullptr, false);
    root.SetPos(RECT { 0, 0, 60, 60 }, false);
    auto* child = new CControlUI();
    root.Add(child);
    // Discards what attaching and placing the root invalidated.
    window.TakeDirty();

    // From an empty position, only the new rectangle is invalidated.
    child->SetPos(RECT { 10, 10, 50, 50 }, true);
    EXPECT_TRUE(Same(window.TakeDirty(), RECT { 10, 10, 50, 50 })) << "the first placement repaints only the new place";
    // The old 10..50 and the new 30..80 join into 10..80, which the 60×60 parent cuts to
    // 10,10–60,60.
    child->SetPos(RECT { 30, 30, 80, 80 }, true);
    EXPECT_TRUE(Same(window.TakeDirty(), RECT { 10, 10, 60, 60 })) << "old and new joined, cut by the parent";
    child->SetPos(RECT { 100, 100, 120, 120 }, false);
    EXPECT_TRUE(Same(window.TakeDirty(), RECT {})) << "asked not to repaint";

    g_sizeEvents = 0;
    child->SizeDelegates += MakeDelegate(&CountSizeAndMoveAgain);
    // With the root hidden, SetPos still runs the size delegate, and only once even though the
    // delegate calls SetPos again.
    root.SetVisible(false);
    window.TakeDirty();
    child->SetPos(RECT { 10, 10, 20, 20 }, true);
    EXPECT_EQ(g_sizeEvents, 1) << "size delegates run once, also for a hidden control";
    EXPECT_TRUE(Same(window.TakeDirty(), RECT {})) << "nothing repaints under a hidden parent";
}

// Hiding the focused control clears both its own focused state and the manager's focus.
TEST(Control, HidingTheFocusedControlDropsTheFocus)
{
    PaintedWindow window;
    CContainerUI root;
    root.SetManager(&window.manager, nullptr, false);
    auto* child = new CControlUI();
    root.Add(child);
    child->SetFocus();
    ASSERT_EQ(window.manager.GetFocus(), child);
    ASSERT_TRUE(child->IsFocused());
    child->SetVisible(false);
    EXPECT_FALSE(child->IsFocused());
    EXPECT_EQ(window.manager.GetFocus(), nullptr);
}

// The four-number source 10,20–40,70 gives a fixed size of 30×50 once autobkimagesize is set, even
// when it is set to false.
TEST(Control, BackgroundImageSizesTheControl)
{
    CControlUI control;
    control.SetAttribute(L"bkimage", L"file='missing.png' source='10,20,40,70'");
    control.SetAttribute(L"autobkimagesize", L"false");
    EXPECT_EQ(control.GetFixedWidth(), 30) << "any value sizes from the source rectangle";
    EXPECT_EQ(control.GetFixedHeight(), 50);
    // SetAutoBkimageSize with a file that cannot be loaded leaves the width at 30. A three-number
    // source is not used, so the height stays 50.
    control.SetBkImage(L"file='missing.png'");
    control.SetAutoBkimageSize();
    EXPECT_EQ(control.GetFixedWidth(), 30) << "an image that cannot be loaded leaves the size";
    control.SetBkImage(L"source='1,2,3'");
    control.SetAutoBkimageSize();
    EXPECT_EQ(control.GetFixedHeight(), 50) << "a source needs four numbers";
}
