// The animated editor controls on the headless display: the feature button's rise and sink, the
// tab column's underline at 100 and 150 %, the selected tab's full underline, and the enter/leave
// button. Steps are driven by timer ticks given to the control, and the window's clock is held, so
// its own timers never add a tick while a slow machine pumps: counts do not depend on the pace.
#include "editor/dialogs/EditorButtonsUI.h"

#include <gtest/gtest.h>

#include <cwchar>

#include "OverlayTestSupport.h"
#include "ui/controls/OptionUI.h"

using namespace overlaytest;

namespace {

// Factory the skin host is given for tags the framework itself does not build; the match ignores
// case, and any other tag gets null.
SkinUI::CControlUI* MakeEditorControl(const wchar_t* tag)
{
    if (::wcscasecmp(tag, L"ButtonExtUI") == 0)
        return new CButtonExtUI();
    if (::wcscasecmp(tag, L"ButtonMouse") == 0)
        return new CButtonMouseUI();
    if (::wcscasecmp(tag, L"VerticalLayoutEx") == 0)
        return new CVerticalLayoutExUI();
    return nullptr;
}

// Two tab columns each carry a hidden 3-by-22 underline label named "xxx" under a 53-high option;
// the "bare" column has no underline, so it shows the case where nothing can animate; the last row
// holds the feature and mouse buttons.
const wchar_t* kButtonsSkin =
    L"<Window size=\"600,300\"><VerticalLayout bkcolor=\"#FF202020\">"
    L"<HorizontalLayout height=\"60\">"
    L"<VerticalLayoutEx name=\"tab1\" width=\"200\" childalign=\"center\">"
    L"<Option name=\"opt1\" group=\"caption\" height=\"53\"/><Label/>"
    L"<Label name=\"xxx\" height=\"3\" width=\"22\" bkcolor=\"#FF347AEB\" visible=\"false\"/></VerticalLayoutEx>"
    L"<VerticalLayoutEx name=\"tab2\" width=\"200\" childalign=\"center\">"
    L"<Option name=\"opt2\" group=\"caption\" height=\"53\"/><Label/>"
    L"<Label name=\"xxx\" height=\"3\" width=\"22\" bkcolor=\"#FF347AEB\" visible=\"false\"/></VerticalLayoutEx>"
    L"<VerticalLayoutEx name=\"bare\" width=\"100\"><Option name=\"opt3\" group=\"caption\" height=\"53\"/>"
    L"</VerticalLayoutEx>"
    L"</HorizontalLayout>"
    L"<HorizontalLayout height=\"100\" inset=\"20,20,20,20\">"
    L"<ButtonExtUI name=\"feature\" width=\"120\" height=\"60\"/>"
    L"<ButtonMouse name=\"mouse\" width=\"120\" height=\"60\"/></HorizontalLayout>"
    L"<Control/></VerticalLayout></Window>";

// The controls tell their timers apart by wParam, so each tick carries the id of the timer it
// stands for.
SkinUI::TEventUI Tick(UINT id)
{
    SkinUI::TEventUI event;
    event.Type = SkinUI::UiEventTimer;
    event.wParam = id;
    return event;
}

class EditorButtonsTest : public testing::Test {
protected:
    // The clock is held from here on, so only Ticks advances an animation; TearDown lets it run
    // again for the tests that follow.
    void SetUp() override
    {
        ASSERT_TRUE(hl::Use());
        ASSERT_TRUE(InstallLinkedSkins());
        hl::SetMonitors({ { 0, 0, 1920, 1080 } });
        hl::HoldClock(true);
    }
    void TearDown() override { hl::HoldClock(false); }
    static POINT Centre(SkinUI::CControlUI* c)
    {
        const RECT rc = c->GetPos();
        return { (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2 };
    }
    // Ticks go straight to the control's DoEvent, without the window's timer queue, so a count of
    // ticks is exactly a count of steps.
    static void Ticks(SkinUI::CControlUI* c, UINT id, int count)
    {
        for (int i = 0; i < count; ++i) {
            SkinUI::TEventUI tick = Tick(id);
            c->DoEvent(tick);
        }
    }
    // Every column in this skin is a container, so the cast holds; this returns null for the bare
    // column, which has no "xxx".
    static SkinUI::CControlUI* Line(SkinUI::CControlUI* column)
    {
        return static_cast<SkinUI::CContainerUI*>(column)->FindSubControl(L"xxx");
    }
    static int Width(SkinUI::CControlUI* c) { return c->GetPos().right - c->GetPos().left; }
};

}  // namespace

TEST_F(EditorButtonsTest, FeatureButtonRisesFourPixelsAndAlwaysSinksBackToRest)
{
    SkinHost host(kButtonsSkin, MakeEditorControl);
    ASSERT_TRUE(host.Open(600, 300));
    auto* button = host.Find<CButtonExtUI>(L"feature");
    const RECT rest = button->GetPos();
    const POINT in = Centre(button);

    hl::MoveMouse(in.x, in.y);
    host.Settle();
    EXPECT_TRUE(button->IsRising());
    // Ten ticks are more than the rise needs, so this checks that the button stops at 4 pixels
    // above rest and goes no higher.
    Ticks(button, CButtonExtUI::kRaiseTimer, 10);  // held under the mouse: 4 up, no further
    EXPECT_EQ(button->GetPos().top, rest.top - 4);
    EXPECT_EQ(button->GetPos().bottom, rest.bottom - 4);

    // Leave half-way through the sink, come back, leave again: it ends exactly on its rest place.
    hl::MoveMouse(5, 290);
    host.Settle();
    EXPECT_TRUE(button->IsSinking());
    Ticks(button, CButtonExtUI::kSinkTimer, 1);
    hl::MoveMouse(in.x, in.y);
    host.Settle();
    // Coming back part-way through the sink stops it without moving the rest rectangle, so the
    // next rise still starts from the original place.
    EXPECT_FALSE(button->IsSinking());
    EXPECT_TRUE(::EqualRect(&button->GetRestRect(), &rest));
    Ticks(button, CButtonExtUI::kRaiseTimer, 2);
    hl::MoveMouse(5, 290);
    host.Settle();
    // After a two-tick rise, ten sink ticks are more than enough; the button must land exactly on
    // rest and not overshoot.
    Ticks(button, CButtonExtUI::kSinkTimer, 10);
    EXPECT_FALSE(button->IsSinking());
    EXPECT_TRUE(::EqualRect(&button->GetPos(), &rest));
}

TEST_F(EditorButtonsTest, UnderlineGrowsAndShrinksInTenthSteps)
{
    struct Case {
        int dpi, rest, full, step;
    };
    // Each tick widens the line by step on each side. At 96 dpi that is (142 - 22) / 24 = 5 ticks.
    // At 144 dpi everything is 1.5 times as large, giving (213 - 33) / 36 = 5 ticks.
    for (const Case c : { Case { 96, 22, 142, 12 }, Case { 144, 33, 213, 18 } }) {
        SCOPED_TRACE(testing::Message() << "dpi " << c.dpi);
        SkinHost host(kButtonsSkin, MakeEditorControl);
        ASSERT_TRUE(host.Open(900, 400, c.dpi));
        auto* tab = host.Find<CVerticalLayoutExUI>(L"tab2");
        SkinUI::CControlUI* line = Line(tab);
        const POINT in = Centre(host.Find(L"opt2"));
        hl::MoveMouse(in.x, in.y);
        host.Settle();
        ASSERT_TRUE(line->IsVisible());
        const RECT column = tab->GetPos();
        int width = Width(line);
        // Settle may already have let some growth happen, but the width must stay a whole number
        // of ticks above rest.
        EXPECT_EQ((width - c.rest) % (2 * c.step), 0) << width;
        while (width < c.full) {
            Ticks(tab, CVerticalLayoutExUI::kGrowTimer, 1);
            EXPECT_EQ(Width(line), width + 2 * c.step);
            width = Width(line);
        }
        EXPECT_EQ(width, c.full);
        // The sums of left and right edges are compared, and a difference of 1 is allowed for an
        // odd leftover pixel.
        EXPECT_NEAR(line->GetPos().left + line->GetPos().right, column.left + column.right, 1);  // centred
        EXPECT_EQ(line->GetPos().bottom, column.bottom);
        // Ticks past full width must neither widen the line nor restart the growth.
        Ticks(tab, CVerticalLayoutExUI::kGrowTimer, 3);
        EXPECT_EQ(Width(line), c.full);
        EXPECT_FALSE(tab->IsGrowing());
        const RECT grown = line->GetPos();
        // The column is laid out again at the same place; this must not reset the underline to its
        // rest width.
        tab->SetPos(tab->GetPos(), false);
        EXPECT_TRUE(::EqualRect(&line->GetPos(), &grown)) << "a layout keeps the underline where the animation put it";

        // Leaving narrows it back to the rest width and hides it.
        hl::MoveMouse(5, 390);
        host.Settle();
        Ticks(tab, CVerticalLayoutExUI::kShrinkTimer, 10);
        EXPECT_FALSE(line->IsVisible());
        EXPECT_FALSE(tab->IsShrinking());
    }
}

TEST_F(EditorButtonsTest, SelectedTabUnderlineSpansTheColumnAndABareColumnAnimatesNothing)
{
    SkinHost host(kButtonsSkin, MakeEditorControl);
    ASSERT_TRUE(host.Open(600, 300));
    host.Find<SkinUI::COptionUI>(L"opt1")->Selected(true);
    // The invalidate and settle make sure a paint has happened before the pixel below is read.
    host.Manager().Invalidate();
    host.Settle();
    auto* tab = host.Find(L"tab1");
    SkinUI::CControlUI* line = Line(tab);
    EXPECT_TRUE(line->IsVisible());
    const RECT want { tab->GetPos().left, tab->GetPos().bottom - 3, tab->GetPos().right, tab->GetPos().bottom };
    EXPECT_TRUE(::EqualRect(&line->GetPos(), &want));
    // The pixel is read 2 rows above the bottom, inside the 3-row line; the mask drops the alpha
    // byte.
    EXPECT_EQ(hl::PixelAt((want.left + want.right) / 2, want.bottom - 2) & 0xFFFFFFu, 0x347AEBu);

    // The bare column has no underline, so hovering over it and leaving it must start neither
    // animation.
    auto* bare = host.Find<CVerticalLayoutExUI>(L"bare");
    const POINT in = Centre(host.Find(L"opt3"));
    hl::MoveMouse(in.x, in.y);
    host.Settle();
    EXPECT_FALSE(bare->IsGrowing());
    hl::MoveMouse(5, 290);
    host.Settle();
    EXPECT_FALSE(bare->IsShrinking());
}

TEST_F(EditorButtonsTest, MouseButtonReportsEnterAndLeave)
{
    SkinHost host(kButtonsSkin, MakeEditorControl);
    ASSERT_TRUE(host.Open(600, 300));
    const POINT in = Centre(host.Find(L"mouse"));
    hl::MoveMouse(in.x, in.y);
    host.Settle();
    hl::MoveMouse(5, 290);
    host.Settle();
    // The host's log records each notification as "type:name", in the order the notifications were
    // sent.
    EXPECT_EQ(host.log, (std::vector<std::wstring> { L"enterbutton:mouse", L"leavebutton:mouse" }));
}
