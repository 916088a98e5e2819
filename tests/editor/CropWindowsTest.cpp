// The crop mask and frame on the headless display: rubber bands near every edge at 100 and 150 %,
// a click without a band, and the frame's publishing, corrections, edits and drag bounds.
#include "editor/dialogs/ConcealWnd.h"
#include "editor/dialogs/CoverWnd.h"

#include <gtest/gtest.h>

#include "OverlayTestSupport.h"
#include "editor/mainwnd/MainWnd.h"

using namespace overlaytest;

namespace {

constexpr int kCoverX = 100, kCoverY = 100;

class CropWindowsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(hl::Use());
        ASSERT_TRUE(InstallLinkedSkins());
        hl::SetMonitors({ { 0, 0, 1920, 1080 } });
        m_main = std::make_unique<CMainWnd>();  // no window: the crop flags the frame reads
        m_edits = std::make_unique<SkinHost>(
            L"<Window size=\"400,40\"><HorizontalLayout><Label name=\"x\"/><Label name=\"y\"/>"
            L"<Label name=\"w\"/><Label name=\"h\"/></HorizontalLayout></Window>",
            [](const wchar_t*) -> SkinUI::CControlUI* { return nullptr; });
        ASSERT_TRUE(m_edits->Open(400, 40));
        ::SetWindowPos(m_edits->GetHWND(), nullptr, 1400, 900, 400, 40, SWP_NOZORDER);
    }
    void TearDown() override
    {
        ClosePair();
        m_edits.reset();
        m_main.reset();
        hl::SetMonitorDpi(96);
        CropCanvasWidth = CropCanvasHeight = 0;
    }
    void ClosePair()
    {
        if (m_conceal != nullptr && ::IsWindow(m_conceal))
            ::DestroyWindow(m_conceal);
        if (m_cover != nullptr && ::IsWindow(m_cover->GetHWND()))
            ::DestroyWindow(m_cover->GetHWND());
        hl::PumpMessages();
        m_conceal = nullptr;
        m_cover = nullptr;
        m_frame = nullptr;
    }
    // The cover over a canvas of w x h at (100, 100), and the frame on it.
    void OpenPair(int w, int h, DWORD exStyle = 0)
    {
        CropCanvasWidth = w;
        CropCanvasHeight = h;
        m_cover = new CCover(w, h, Edit(L"x"), Edit(L"y"), Edit(L"w"), Edit(L"h"));  // deletes itself
        ASSERT_NE(m_cover->Create(nullptr, L"", WS_VISIBLE | WS_POPUP, exStyle), nullptr);
        ::MoveWindow(m_cover->GetHWND(), kCoverX, kCoverY, w, h, TRUE);
        m_frame = new CConceal(m_cover, m_main.get(), w, h, Edit(L"x"), Edit(L"y"), Edit(L"w"), Edit(L"h"));
        m_conceal = m_frame->Create(nullptr, L"", WS_VISIBLE | WS_POPUP, exStyle);
        ASSERT_NE(m_conceal, nullptr);
        ::MoveWindow(m_conceal, kCoverX + 20, kCoverY + 20, 100, 80, TRUE);
        CropDragBounds = { kCoverX, kCoverY, kCoverX + w, kCoverY + h };
        SkinHost::Settle();
    }
    SkinUI::CControlUI* Edit(const wchar_t* name) { return m_edits->Find(name); }
    std::vector<std::wstring> Edits()
    {
        std::vector<std::wstring> out;
        for (const wchar_t* name : { L"x", L"y", L"w", L"h" })
            out.emplace_back(Edit(name)->GetText().GetData());
        return out;
    }
    static std::vector<std::wstring> Numbers(int x, int y, int w, int h)
    {
        return { std::to_wstring(x), std::to_wstring(y), std::to_wstring(w), std::to_wstring(h) };
    }
    RECT FrameRect() const
    {
        RECT rc {};
        ::GetWindowRect(m_conceal, &rc);
        return rc;
    }
    // A press, one move and a release on the mask, in its client coordinates.
    void Band(POINT from, POINT to)
    {
        hl::MoveMouse(kCoverX + from.x, kCoverY + from.y);
        hl::PressButton(hl::Left, kCoverX + from.x, kCoverY + from.y);
        SkinHost::Settle();
        hl::MoveMouse(kCoverX + to.x, kCoverY + to.y);
        SkinHost::Settle();
        hl::ReleaseButton(hl::Left, kCoverX + to.x, kCoverY + to.y);
        SkinHost::Settle();
    }

    std::unique_ptr<CMainWnd> m_main;
    std::unique_ptr<SkinHost> m_edits;
    CCover* m_cover { nullptr };
    CConceal* m_frame { nullptr };
    HWND m_conceal { nullptr };
};

}  // namespace

TEST_F(CropWindowsTest, RubberBandStaysOnTheCanvasNearEveryEdge)
{
    struct Case {
        POINT from, to;
        RECT want;  // the selection, at 100 %
    };
    const Case cases[] = {
        { { 100, 100 }, { 300, 200 }, { 100, 100, 300, 200 } },
        { { 300, 200 }, { 100, 100 }, { 100, 100, 300, 200 } },  // right to left: the same band
        { { 100, 100 }, { 105, 103 }, { 100, 100, 114, 114 } },  // grows to 14 x 14
        { { 638, 100 }, { 639, 120 }, { 626, 100, 640, 120 } },  // never past the right edge
        { { 100, 355 }, { 130, 358 }, { 100, 346, 130, 360 } },  // never inside out at the bottom
        { { 100, 340 }, { 300, 359 }, { 100, 340, 300, 359 } },  // may end on the last rows
        { { 500, 300 }, { 700, 420 }, { 500, 300, 640, 360 } },  // pointer beyond the canvas
        { { 20, 80 }, { 1, 50 }, { 1, 50, 20, 80 } },  // (the top 40 rows are the mask's caption)
    };
    for (const int dpi : { 96, 144 }) {
        const double s = dpi / 96.0;
        auto S = [s](long v) { return static_cast<int>(v * s); };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "dpi " << dpi << " from " << c.from.x << "," << c.from.y);
            OpenPair(S(640), S(360));
            ::ShowWindow(m_conceal, SW_HIDE);  // the press goes to the mask, as beside the frame
            const RECT want { S(c.want.left), S(c.want.top), S(c.want.right), S(c.want.bottom) };
            const bool grown = c.want.right - c.want.left == 14 || c.want.bottom - c.want.top == 14;
            Band({ S(c.from.x), S(c.from.y) }, { S(c.to.x), S(c.to.y) });
            const RECT got = m_cover->GetSelectionControl()->GetSelection();
            EXPECT_GE(got.left, 0);
            EXPECT_GE(got.top, 0);
            EXPECT_LE(got.right, S(640));
            EXPECT_LE(got.bottom, S(360));
            EXPECT_GE(got.right - got.left, 14);
            EXPECT_GE(got.bottom - got.top, 14);
            if (!grown) {
                EXPECT_EQ(got.left, want.left);
                EXPECT_EQ(got.top, want.top);
                EXPECT_EQ(got.right, want.right);
                EXPECT_EQ(got.bottom, want.bottom);
            }
            EXPECT_EQ(Edits(), Numbers(got.left, got.top, got.right - got.left, got.bottom - got.top));
            const RECT frame = FrameRect();
            EXPECT_TRUE(::IsWindowVisible(m_conceal));
            EXPECT_EQ(frame.left, kCoverX + got.left);
            EXPECT_EQ(frame.top, kCoverY + got.top);
            EXPECT_EQ(frame.right - frame.left, got.right - got.left);
            ClosePair();
        }
    }
}

TEST_F(CropWindowsTest, ClickWithoutABandKeepsTheFrameAndTheEdits)
{
    OpenPair(640, 360);
    ::MoveWindow(m_conceal, kCoverX + 20, kCoverY + 20, 100, 80, TRUE);
    const RECT before = FrameRect();
    Edit(L"x")->SetText(L"kept");
    Band({ 400, 300 }, { 400, 300 });
    EXPECT_TRUE(::IsWindowVisible(m_conceal));
    const RECT after = FrameRect();
    EXPECT_TRUE(::EqualRect(&before, &after));
    EXPECT_EQ(Edits()[0], L"kept");

    // "rectA" takes exactly four numbers; three leave the selection.
    CMyVer* selection = m_cover->GetSelectionControl();
    selection->SetAttribute(L"rectA", L"10,20,30,40");
    selection->SetAttribute(L"rectA", L"1,2,3");
    const RECT want { 10, 20, 30, 40 };
    EXPECT_TRUE(::EqualRect(&selection->GetSelection(), &want));
}

TEST_F(CropWindowsTest, FramePublishesItsPlaceAndWritesWhatIsOverTheCover)
{
    OpenPair(640, 360);
    struct Case {
        int x, y, w, h;  // the frame relative to the cover
        std::vector<std::wstring> edits;
    };
    const Case cases[] = {
        { 50, 40, 200, 100, Numbers(50, 40, 200, 100) },
        { -30, 40, 200, 100, Numbers(0, 40, 170, 100) },  // partly left: x 0, the visible width
        { 600, 300, 200, 100, Numbers(600, 300, 40, 60) },
        { 900, 500, 50, 50, Numbers(900, 500, 0, 0) },     // off the cover: nothing visible
    };
    m_main->m_cutPage.overlays.m_bCropByUser = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        ::SetWindowPos(m_conceal, nullptr, kCoverX + c.x, kCoverY + c.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        ::SetWindowPos(m_conceal, nullptr, 0, 0, c.w, c.h, SWP_NOMOVE | SWP_NOZORDER);
        SkinHost::Settle();
        if (c.x >= 0 && c.x + c.w <= 640 && c.y + c.h <= 360) {
            EXPECT_EQ(Edits(), c.edits);
        }
        const RECT sel = m_cover->GetSelectionControl()->GetSelection();
        const RECT frame = FrameRect();
        EXPECT_EQ(sel.left, frame.left - kCoverX);
        EXPECT_EQ(sel.top, frame.top - kCoverY);
        EXPECT_EQ(sel.right - sel.left, frame.right - frame.left);
        if (c.x < 0 || c.x + c.w > 640 || c.y + c.h > 360) {  // sizing corrects these: the visible width
            EXPECT_EQ(Edits()[2], std::to_wstring(std::max(0L, std::min<long>(frame.right, kCoverX + 640)
                                                                    - std::max<long>(frame.left, kCoverX))));
        }
    }

    // Carried along by the main window (the flag cleared): the edits stay.
    Edit(L"x")->SetText(L"kept");
    m_main->m_cutPage.overlays.m_bCropByUser = 0;
    ::SetWindowPos(m_conceal, nullptr, kCoverX + 10, kCoverY + 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SkinHost::Settle();
    EXPECT_EQ(Edits()[0], L"kept");
}

TEST_F(CropWindowsTest, SizingIsCorrectedIntoTheCoverAndTheMaximum)
{
    OpenPair(640, 360);
    m_main->m_cutPage.overlays.m_bCropByUser = 1;
    // The top pulled above the cover: the top snaps to the cover's, the bottom stays.
    ::SetWindowPos(m_conceal, nullptr, kCoverX + 20, kCoverY - 30, 100, 130, SWP_NOZORDER);
    SkinHost::Settle();
    RECT rc = FrameRect();
    EXPECT_EQ(rc.top, kCoverY);
    EXPECT_EQ(rc.bottom, kCoverY + 100);
    EXPECT_EQ(m_main->m_cutPage.overlays.m_bCropFromEdits, 0);

    // Beyond the maximum height: the bottom lies at the cover's top plus the maximum.
    ::SendMessage(m_conceal, CConceal::kMsgCropMaximum, 640, 300);
    ::SetWindowPos(m_conceal, nullptr, kCoverX + 20, kCoverY + 100, 100, 250, SWP_NOZORDER);
    SkinHost::Settle();
    rc = FrameRect();
    EXPECT_EQ(rc.bottom, kCoverY + 300);

    // A maximum smaller than the frame's offset never gives a height below 1.
    ::SendMessage(m_conceal, CConceal::kMsgCropMaximum, 640, 100);
    ::SetWindowPos(m_conceal, nullptr, kCoverX + 20, kCoverY + 200, 100, 50, SWP_NOZORDER);
    SkinHost::Settle();
    rc = FrameRect();
    EXPECT_GE(rc.bottom - rc.top, 1);
    EXPECT_EQ(m_frame->GetMaxHeight(), 100);

    // Past the maximum width on the right: cut at the cover's left plus the maximum.
    ::SendMessage(m_conceal, CConceal::kMsgCropMaximum, 400, 360);
    ::SetWindowPos(m_conceal, nullptr, kCoverX + 300, kCoverY + 20, 200, 80, SWP_NOZORDER);
    SkinHost::Settle();
    rc = FrameRect();
    EXPECT_EQ(rc.right, kCoverX + 400);
    EXPECT_GE(std::stoi(Edits()[2]), 0);
}

// While the user sizes the frame, each size offered stops at the picture's edges and within the
// largest crop, so a border dragged past them leaves the frame against them before the release.
TEST_F(CropWindowsTest, EachSizeOfferedWhileSizingStaysOnThePictureAndWithinTheMaximum)
{
    OpenPair(640, 360);
    ::SendMessage(m_conceal, CConceal::kMsgCropMaximum, 600, 300);
    struct Case {
        int edge;
        RECT offered, kept;  // relative to the cover
    };
    const Case cases[] = {
        { WMSZ_TOPLEFT, { -50, -40, 120, 100 }, { 0, 0, 120, 100 } },
        { WMSZ_BOTTOMRIGHT, { 20, 20, 700, 420 }, { 20, 20, 600, 300 } },
        { WMSZ_RIGHT, { 20, 20, 300, 100 }, { 20, 20, 300, 100 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edge);
        RECT offered = c.offered;
        ::OffsetRect(&offered, kCoverX, kCoverY);
        EXPECT_EQ(::SendMessage(m_conceal, WM_SIZING, static_cast<WPARAM>(c.edge), reinterpret_cast<LPARAM>(&offered)), TRUE);
        ::OffsetRect(&offered, -kCoverX, -kCoverY);
        EXPECT_TRUE(::EqualRect(&offered, &c.kept)) << offered.left << "," << offered.top << "," << offered.right << "," << offered.bottom;
    }
}

// The frame never names a crop under the smallest (14 x 14) the export takes: sized under it, it
// grows back, keeping its corner unless that would take it past the cover; the sizing loop stops there.
TEST_F(CropWindowsTest, FrameSizedUnderTheSmallestCropGrowsBackToIt)
{
    OpenPair(640, 360);
    m_main->m_cutPage.overlays.m_bCropByUser = 1;
    struct Case {
        int x, y, w, h;    // the frame relative to the cover, as sized
        RECT want;         // where it settles
    };
    const Case cases[] = {
        { 100, 50, 5, 4, { 100, 50, 114, 64 } },
        { 100, 50, 200, 4, { 100, 50, 300, 64 } },
        { 635, 356, 5, 4, { 626, 346, 640, 360 } },  // at the cover's corner: moved inside
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
        ::SetWindowPos(m_conceal, nullptr, kCoverX + c.x, kCoverY + c.y, c.w, c.h, SWP_NOZORDER);
        SkinHost::Settle();
        const RECT got = FrameRect();
        const RECT want { kCoverX + c.want.left, kCoverY + c.want.top, kCoverX + c.want.right, kCoverY + c.want.bottom };
        EXPECT_TRUE(::EqualRect(&got, &want)) << "frame " << got.left << "," << got.top << "," << got.right << "," << got.bottom;
        EXPECT_EQ(Edits(), Numbers(c.want.left, c.want.top, c.want.right - c.want.left, c.want.bottom - c.want.top));
    }

    // Its bottom-right corner dragged to leave 5 x 4: the loop holds it at 14 x 14.
    ::MoveWindow(m_conceal, kCoverX + 100, kCoverY + 50, 100, 80, TRUE);
    SkinHost::Settle();
    const POINT corner { kCoverX + 199, kCoverY + 129 };
    hl::MoveMouse(corner.x, corner.y);
    SkinHost::Settle();
    hl::PressButton(hl::Left, corner.x, corner.y);
    hl::MoveMouse(corner.x - 95, corner.y - 76);
    hl::ReleaseButton(hl::Left, corner.x - 95, corner.y - 76);
    SkinHost::Settle();
    EXPECT_EQ(Edits(), Numbers(100, 50, 14, 14));
}

TEST_F(CropWindowsTest, DragPastTheBoundsLiesAgainstThemAndFollowsThePointerBack)
{
    OpenPair(640, 360);
    const RECT start = FrameRect();  // (120, 120) 100 x 80
    const POINT grab { start.left + 50, start.top + 40 };
    hl::MoveMouse(grab.x, grab.y);
    hl::PressButton(hl::Left, grab.x, grab.y);
    SkinHost::Settle();
    hl::MoveMouse(grab.x + 30, grab.y + 10);
    SkinHost::Settle();
    EXPECT_EQ(FrameRect().left, start.left + 30);
    hl::MoveMouse(grab.x - 40, grab.y + 300);  // past the bounds' left and bottom: against them
    SkinHost::Settle();
    EXPECT_EQ(FrameRect().left, kCoverX);
    EXPECT_EQ(FrameRect().bottom, kCoverY + 360);
    hl::MoveMouse(grab.x - 10, grab.y + 5);
    SkinHost::Settle();
    EXPECT_EQ(FrameRect().left, start.left - 10);
    EXPECT_EQ(FrameRect().top, start.top + 5);
    hl::ReleaseButton(hl::Left, grab.x - 10, grab.y + 5);
    SkinHost::Settle();
    EXPECT_EQ(Edits(), Numbers(10, 25, 100, 80));
    EXPECT_EQ(m_main->m_cutPage.overlays.m_bCropByUser, 1);
}

namespace {

WNDPROC g_frameProc = nullptr;
POINT g_pointerGoesOnTo {};

// The frame's own procedure, behind one that has the pointer go on before the frame hears of a
// press: a busy program takes the press while the desktop already tells of the moves after it.
LRESULT CALLBACK PressHeardLateProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_LBUTTONDOWN)
        hl::MoveMouse(g_pointerGoesOnTo.x, g_pointerGoesOnTo.y);
    return ::CallWindowProc(g_frameProc, hwnd, msg, wParam, lParam);
}

}  // namespace

// The frame heard of the press only once the pointer had gone on: it is dragged from where it was
// pressed, so it follows the pointer as far as the pointer went.
TEST_F(CropWindowsTest, APressHeardLateDragsTheFrameFromWhereItWasPressed)
{
    OpenPair(640, 360);
    const RECT start = FrameRect();  // (120, 120) 100 x 80
    const POINT grab { start.left + 50, start.top + 40 };
    g_pointerGoesOnTo = { grab.x + 30, grab.y + 10 };
    hl::MoveMouse(grab.x, grab.y);
    SkinHost::Settle();
    g_frameProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtr(m_conceal, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PressHeardLateProc)));
    hl::PressButton(hl::Left, grab.x, grab.y);
    SkinHost::Settle();
    ::SetWindowLongPtr(m_conceal, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_frameProc));
    hl::ReleaseButton(hl::Left, g_pointerGoesOnTo.x, g_pointerGoesOnTo.y);
    SkinHost::Settle();
    const RECT moved = FrameRect();
    EXPECT_EQ(moved.left - start.left, 30);
    EXPECT_EQ(moved.top - start.top, 10);
    EXPECT_EQ(Edits(), Numbers(50, 30, 100, 80));
}

// A full frame (over the whole picture, its edges on the cover's): a press on each outermost corner
// pixel resizes from that corner, at 100 and 150 %. Dragged inward, the corner moves on both axes
// and the opposite edges stay.
TEST_F(CropWindowsTest, CornerPixelsOfAFullFrameResizeFromTheCorner)
{
    struct Case {
        bool right, bottom;
        LRESULT zone;
    };
    const Case cases[] = {
        { false, false, HTTOPLEFT },
        { true, false, HTTOPRIGHT },
        { false, true, HTBOTTOMLEFT },
        { true, true, HTBOTTOMRIGHT },
    };
    for (const int dpi : { 96, 144 }) {
        hl::SetMonitorDpi(dpi);
        const int w = 640 * dpi / 96, h = 360 * dpi / 96;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "dpi " << dpi << (c.bottom ? " bottom" : " top") << (c.right ? " right" : " left"));
            OpenPair(w, h);
            m_main->m_cutPage.overlays.m_bCropByUser = 1;
            ::MoveWindow(m_conceal, kCoverX, kCoverY, w, h, TRUE);
            SkinHost::Settle();
            const POINT at { kCoverX + (c.right ? w - 1 : 0), kCoverY + (c.bottom ? h - 1 : 0) };
            EXPECT_EQ(::SendMessage(m_conceal, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y)), c.zone);
            const int dx = c.right ? -30 : 30, dy = c.bottom ? -20 : 20;
            hl::MoveMouse(at.x, at.y);
            SkinHost::Settle();
            // Press, move and release queued together: the sizing loop takes them as it runs.
            hl::PressButton(hl::Left, at.x, at.y);
            hl::MoveMouse(at.x + dx, at.y + dy);
            hl::ReleaseButton(hl::Left, at.x + dx, at.y + dy);
            SkinHost::Settle();
            const RECT want { kCoverX + (c.right ? 0 : dx), kCoverY + (c.bottom ? 0 : dy), kCoverX + w + (c.right ? dx : 0),
                              kCoverY + h + (c.bottom ? dy : 0) };
            const RECT got = FrameRect();
            EXPECT_TRUE(::EqualRect(&got, &want)) << "frame " << got.left << "," << got.top << "," << got.right << "," << got.bottom;
            EXPECT_EQ(Edits(), Numbers(want.left - kCoverX, want.top - kCoverY, want.right - want.left, want.bottom - want.top));
            ClosePair();
        }
    }
}

namespace {

int g_escapesHeard = 0;

LRESULT CALLBACK KeyboardProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if ((msg == WM_KEYDOWN && wParam == VK_ESCAPE) || (msg == WM_CHAR && wParam == 0x1B))
        ++g_escapesHeard;
    return ::DefWindowProc(hwnd, msg, wParam, lParam);
}

// The window with the keyboard while the crop is dragged, as the main window is (its Escape asks
// to quit): it counts the Escapes it hears.
HWND OpenKeyboardWindow()
{
    WNDCLASSEXW wc {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = KeyboardProc;
    wc.lpszClassName = L"CropTestKeyboard";
    ::RegisterClassEx(&wc);
    HWND window = ::CreateWindowEx(0, L"CropTestKeyboard", nullptr, WS_POPUP | WS_VISIBLE, 1000, 700, 200, 100, nullptr,
                                   nullptr, nullptr, nullptr);
    ::SetActiveWindow(window);
    ::SetFocus(window);
    return window;
}

}  // namespace

// Escape while the frame is dragged by its inside or sized by a corner, or while a band is drawn
// on the mask, puts the frame, the selection and the edits back as the press found them; the
// window with the keyboard never hears it. The two windows take no activation, as in the editor.
TEST_F(CropWindowsTest, EscapeDuringADragPutsTheCropBackAndGoesNoFurther)
{
    struct Case {
        const char* name;
        POINT from, to;  // relative to the cover
    };
    const Case cases[] = {
        { "moving the frame by its inside", { 70, 60 }, { 170, 130 } },
        { "sizing the frame by its corner", { 119, 99 }, { 200, 170 } },
        { "drawing a band on the mask", { 300, 200 }, { 400, 300 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenPair(640, 360, WS_EX_NOACTIVATE);
        m_main->m_cutPage.overlays.m_bCropByUser = 1;
        const HWND keyboard = OpenKeyboardWindow();
        SkinHost::Settle();
        const RECT before = FrameRect();
        const std::vector<std::wstring> edits = Edits();
        const RECT selection = m_cover->GetSelectionControl()->GetSelection();
        g_escapesHeard = 0;
        const POINT from { kCoverX + c.from.x, kCoverY + c.from.y }, to { kCoverX + c.to.x, kCoverY + c.to.y };
        hl::MoveMouse(from.x, from.y);
        SkinHost::Settle();
        // Queued together, as a quick hand gives them: the sizing loop takes them as it runs.
        hl::PressButton(hl::Left, from.x, from.y);
        hl::MoveMouse(to.x, to.y);
        hl::PressKey(VK_ESCAPE);
        hl::ReleaseButton(hl::Left, to.x, to.y);
        SkinHost::Settle();
        const RECT after = FrameRect();
        EXPECT_TRUE(::EqualRect(&after, &before)) << "frame " << after.left << "," << after.top << "," << after.right << ","
                                                  << after.bottom;
        EXPECT_TRUE(::IsWindowVisible(m_conceal));
        EXPECT_EQ(Edits(), edits);
        const RECT selectionAfter = m_cover->GetSelectionControl()->GetSelection();
        EXPECT_TRUE(::EqualRect(&selectionAfter, &selection));
        EXPECT_EQ(g_escapesHeard, 0) << "the Escape reached the window with the keyboard";
        ::DestroyWindow(keyboard);
        ClosePair();
    }
}
