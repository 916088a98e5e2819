// The window shadow on the headless screen: computed and image shadows read back as composed
// pixels beside an invisible frame, its settings' ranges, and how it follows the frame.
#include "ui/core/ShadowUI.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "RenderEngineTest.h"
#include "SkinTestSupport.h"
#include "platform/headless/HeadlessScreen.h"
#include "ui/core/ControlUI.h"
#include "ui/core/DialogBuilder.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/RenderEngine.h"

using namespace SkinUI;
namespace hl = platform::headless;

namespace {

// A layered frame at alpha 0 with a rectangular region: the screen shows only its shadow, so the
// shadow's hole under the frame reads as the black desktop.
class Frame {
public:
    // The frame's size comes from the rectangle's edges. For { 300, 300, 500, 400 } that is a 200
    // by 100 popup at (300, 300). The result of RegisterClassEx is not checked, so frames built
    // after the first one still find the class by its name.
    explicit Frame(RECT at)
    {
        WNDCLASSEXW wc {};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = ::DefWindowProc;
        wc.lpszClassName = L"ShadowTestFrame";
        ::RegisterClassEx(&wc);
        // The region below is built in the window's own coordinates from (0, 0) to (w, h), so it
        // covers exactly the frame and nothing beyond it.
        const int w = at.right - at.left, h = at.bottom - at.top;
        m_hwnd = ::CreateWindowEx(WS_EX_LAYERED, L"ShadowTestFrame", L"frame", WS_POPUP, at.left, at.top, w, h,
                                  nullptr, nullptr, nullptr, nullptr);
        ::SetLayeredWindowAttributes(m_hwnd, 0, 0, LWA_ALPHA);
        ::SetWindowRgn(m_hwnd, ::CreateRectRgn(0, 0, w, h), FALSE);
    }
    // Copying is deleted, so no two Frame objects destroy the same window handle.
    ~Frame() { ::DestroyWindow(m_hwnd); }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
    HWND hwnd() const { return m_hwnd; }

private:
    HWND m_hwnd { nullptr };
};

// Shows the frame with its manager's shadow made by attaching a one-control tree.
void Attach(CPaintManagerUI& pm, HWND frame)
{
    // Init runs only when the manager has no window yet. A test that called Init itself before
    // adding an image keeps that binding, and so keeps the image.
    if (pm.GetPaintWindow() == nullptr)
        pm.Init(frame);
    ::ShowWindow(frame, SW_SHOWNOACTIVATE);
    pm.AttachDialog(new CControlUI());  // the manager owns it
    // Pending messages are handled before any pixel is read, so the screen shows the shadow as it
    // is after the attach.
    hl::PumpMessages();
}

uint32_t ScreenRgb(int x, int y)
{
    // The alpha byte is masked off, so the expected values are compared on red, green and blue
    // alone.
    return hl::PixelAt(x, y) & 0x00FFFFFFu;
}

// 0x8F8F8F at alpha a, premultiplied, over the black desktop.
uint32_t Grey(int alpha)
{
    // Integer division truncates. Grey(125) is 143 x 125 / 255 = 70.09, which gives 70, or
    // 0x464646. Grey(0) is 0.
    const uint32_t c = 0x8Fu * static_cast<uint32_t>(alpha) / 255;
    return (c << 16) | (c << 8) | c;
}

// This is a macro rather than a function so that SCOPED_TRACE reports the caller's line. The
// do-while makes it a single statement after an if.
#define ExpectNear(got, want) \
    do { SCOPED_TRACE(__LINE__); ExpectNearAt(got, want); } while (0)

void ExpectNearAt(uint32_t got, uint32_t want)
{
    // Each of the three channels is compared on its own within 1. The truncation in Grey then need
    // not match the composer's rounding exactly.
    for (int shift : { 0, 8, 16 }) {
        const int g = static_cast<int>((got >> shift) & 0xFF), w = static_cast<int>((want >> shift) & 0xFF);
        EXPECT_NEAR(g, w, 1) << std::hex << "got " << got << " want " << want;
    }
}

class ShadowTest : public testing::Test {
protected:
    // Every ShadowTest starts on the headless screen, which is where the pixels are read back.
    void SetUp() override { skintest::UseHeadless(); }
};

}  // namespace

TEST_F(ShadowTest, ComputedShadowFadesOutwardAndLeavesTheFrameClear)
{
    const RECT at { 300, 300, 500, 400 };
    Frame frame(at);
    CPaintManagerUI pm;
    CShadowUI* shadow = pm.GetShadow();
    shadow->ShowShadow(true);
    // Each setter returns false for a value out of its range, so these asserts stop the test
    // before a silently refused setting could skew the pixels.
    ASSERT_TRUE(shadow->SetSize(5));
    ASSERT_TRUE(shadow->SetSharpness(5));
    ASSERT_TRUE(shadow->SetDarkness(150));
    ASSERT_TRUE(shadow->SetColor(0x8F8F8F));
    Attach(pm, frame.hwnd());
    ASSERT_NE(shadow->GetShadowWindow(), nullptr);
    ASSERT_TRUE(::IsWindowVisible(shadow->GetShadowWindow()));

    // Each pixel k outside the outline: alpha (1 - k/6) x 150, cut toward zero; none from 6 on.
    for (int k = 1; k <= 8; ++k) {
        SCOPED_TRACE(k);
        // For k = 1 this is (5/6) x 150 = 125, which gives Grey 0x464646. For k = 5 it is 25,
        // which gives 143 x 25 / 255 = 14, or 0x0E0E0E. From k = 6 on it is 0.
        const int alpha = k < 6 ? static_cast<int>((1.0 - k / 6.0) * 150) : 0;
        ExpectNear(ScreenRgb(at.left - k, 350), Grey(alpha));    // left
        // RECT right and bottom are exclusive, so the frame's last column is 499 and k = 1 reads
        // column 500. The bottom edge reads row 400 in the same way.
        ExpectNear(ScreenRgb(at.right - 1 + k, 350), Grey(alpha));  // right
        ExpectNear(ScreenRgb(400, at.top - k), Grey(alpha));     // top
        ExpectNear(ScreenRgb(400, at.bottom - 1 + k), Grey(alpha));  // bottom
    }
    // These three points are the frame's first column, its centre, and its last pixel (499, 399),
    // all inside the frame.
    for (POINT inside : { POINT { at.left, 350 }, POINT { 400, 350 }, POINT { at.right - 1, at.bottom - 1 } })
        EXPECT_EQ(ScreenRgb(inside.x, inside.y), 0u) << "the frame's own area shows no shadow";
}

TEST_F(ShadowTest, ImageShadowIsANineGridBeyondEachEdgeWithAClearCentre)
{
    const RECT at { 200, 200, 400, 360 };
    Frame frame(at);
    CPaintManagerUI pm;
    pm.Init(frame.hwnd());  // before the image: binding a window starts the window's tables afresh
    // Shadow pictures carry alpha; an opaque one would be copied without it and show nothing.
    std::vector<uint32_t> red(64 * 64, rendertest::Rgba(255, 0, 0, 200));
    // The picture goes through the engine's own PNG loader, so the image reaches the manager in
    // the form the loader gives it.
    const std::vector<unsigned char> png = rendertest::EncodePng(64, 64, red);
    TImageInfo* image = CRenderEngine::LoadImageFromMemory(png.data(), png.size(), 0);
    ASSERT_NE(image, nullptr);
    ASSERT_NE(pm.AddImage(L"shadowtest.png", image->hBitmap, image->nX, image->nY, image->bAlpha), nullptr);
    image->hBitmap = nullptr;  // the manager owns the bitmap now
    CRenderEngine::FreeImage(image);
    CShadowUI* shadow = pm.GetShadow();
    shadow->ShowShadow(true);
    ASSERT_TRUE(shadow->SetImage(L"shadowtest.png"));
    ASSERT_TRUE(shadow->SetShadowCorner(RECT { 30, 30, 30, 30 }));
    ASSERT_TRUE(shadow->SetSize(25));
    ASSERT_TRUE(shadow->SetPosition(10, 10));  // offsets are ignored with an image
    Attach(pm, frame.hwnd());
    const uint32_t kRed = 0xC80000u;  // 255 at alpha 200, premultiplied, over black

    // With size 25 the shadow fills columns 175 to 199 on the left and 400 to 424 on the right,
    // and rows 175 to 199 above and 360 to 384 below. One pixel further out in each direction is
    // black.
    EXPECT_EQ(ScreenRgb(at.left - 25, 280), kRed);
    EXPECT_EQ(ScreenRgb(at.left - 26, 280), 0u);
    EXPECT_EQ(ScreenRgb(at.right + 24, 280), kRed);
    EXPECT_EQ(ScreenRgb(at.right + 25, 280), 0u);
    EXPECT_EQ(ScreenRgb(300, at.top - 25), kRed);
    EXPECT_EQ(ScreenRgb(300, at.bottom + 25), 0u);
    // The corners are 30 pixels wide. The 25 pixels outside plus 5 inside make columns 175 to 204,
    // so 204 is still red and 205 is the first column of the empty centre.
    EXPECT_EQ(ScreenRgb(at.left + 4, 280), kRed) << "the corners reach 30 pixels into the picture";
    EXPECT_EQ(ScreenRgb(at.left + 5, 280), 0u) << "the centre is left out";
    EXPECT_EQ(ScreenRgb(300, 280), 0u);
}

TEST(Shadow, SettersRefuseValuesOutOfRange)
{
    CShadowUI shadow;
    // These are the bounds the other tests stay within. Size accepts -50 but not 51 or -51,
    // sharpness accepts 20 but not 21, and position accepts up to 20 on each axis but not 21.
    EXPECT_FALSE(shadow.SetSize(51));
    EXPECT_FALSE(shadow.SetSize(-51));
    EXPECT_TRUE(shadow.SetSize(-50));
    EXPECT_FALSE(shadow.SetSharpness(21));
    EXPECT_TRUE(shadow.SetSharpness(20));
    EXPECT_FALSE(shadow.SetDarkness(256));
    EXPECT_TRUE(shadow.SetPosition(-20, 20));
    EXPECT_FALSE(shadow.SetPosition(21, 0));
    EXPECT_FALSE(shadow.SetPosition(0, -21));
    EXPECT_FALSE(shadow.SetImage(L""));
    EXPECT_FALSE(shadow.SetImage(nullptr));
    EXPECT_FALSE(shadow.SetShadowCorner(RECT { 0, -1, 0, 0 }));

    CShadowUI copy;
    // The flag is set after the refused calls, so a show flag in the copy can only have come
    // through CopyShadow.
    shadow.ShowShadow(true);
    ASSERT_TRUE(shadow.CopyShadow(&copy));
    EXPECT_TRUE(copy.IsShowShadow());
}

TEST_F(ShadowTest, BuilderAttributesConfigureTheShadow)
{
    Frame frame({ 100, 100, 300, 200 });
    CPaintManagerUI pm;
    pm.Init(frame.hwnd());
    CDialogBuilder builder;
    // The attributes repeat the computed test's settings, so the first pixel left of the frame at
    // x = 100 should carry alpha 125.
    CControlUI* root = builder.Create(L"<Window showshadow=\"true\" shadowsize=\"5\" shadowsharpness=\"5\" "
                                      L"shadowdarkness=\"150\" shadowcolor=\"#FF8F8F8F\" shadowposition=\"0,0\">"
                                      L"<Control/></Window>", nullptr, nullptr, &pm);
    ASSERT_NE(root, nullptr);
    // The builder applies the window's shadow attributes to the manager passed in, before any tree
    // is attached.
    EXPECT_TRUE(pm.GetShadow()->IsShowShadow());
    ::ShowWindow(frame.hwnd(), SW_SHOWNOACTIVATE);
    pm.AttachDialog(root);
    hl::PumpMessages();
    // Column 99 is k = 1 for a frame starting at 100, so the expected value is Grey(125) =
    // 0x464646.
    ExpectNear(ScreenRgb(99, 150), Grey(125));
}

TEST_F(ShadowTest, FollowsTheFrameAndHidesWhenMaximised)
{
    Frame frame({ 300, 300, 500, 400 });
    CPaintManagerUI pm;
    CShadowUI* shadow = pm.GetShadow();
    shadow->ShowShadow(true);
    shadow->SetSize(5);
    shadow->SetColor(0x8F8F8F);
    Attach(pm, frame.hwnd());
    HWND shadowWnd = shadow->GetShadowWindow();
    RECT rc {};

    ::SetWindowPos(frame.hwnd(), nullptr, 100, 120, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    hl::PumpMessages();
    ::GetWindowRect(shadowWnd, &rc);
    // The frame now starts at (100, 120), and the shadow window starts 5 pixels up and left of it,
    // which is the shadow size with no offset.
    EXPECT_EQ(rc.left, 95);
    EXPECT_EQ(rc.top, 115);
    // Row 170 lies within the frame's rows 120 to 219, and column 99 is the first one left of it.
    ExpectNear(ScreenRgb(99, 170), Grey(125));

    ::ShowWindow(frame.hwnd(), SW_MAXIMIZE);
    hl::PumpMessages();
    // A maximised frame has its shadow window hidden, and restoring the frame shows it again.
    EXPECT_FALSE(::IsWindowVisible(shadowWnd));
    ::ShowWindow(frame.hwnd(), SW_RESTORE);
    hl::PumpMessages();
    EXPECT_TRUE(::IsWindowVisible(shadowWnd));
    ::GetWindowRect(frame.hwnd(), &rc);
    // The frame's place after the restore is read back rather than assumed, and the first column
    // left of it is checked.
    ExpectNear(ScreenRgb(rc.left - 1, (rc.top + rc.bottom) / 2), Grey(125));

    shadow->DisableShadow(true);
    // DisableShadow hides the window at once, with no message pumping in between.
    EXPECT_FALSE(::IsWindowVisible(shadowWnd));
    RECT before {};
    ::GetWindowRect(shadowWnd, &before);
    ::SetWindowPos(frame.hwnd(), nullptr, 400, 400, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    hl::PumpMessages();
    ::GetWindowRect(shadowWnd, &rc);
    // The shadow stays where it was even though the frame moved to 400.
    EXPECT_EQ(rc.left, before.left) << "a disabled shadow lets the frame's messages pass untouched";
    shadow->DisableShadow(false);
    // Re-enabling shows the window again and moves it to the frame's current place without a pump:
    // 400 - 5 = 395.
    EXPECT_TRUE(::IsWindowVisible(shadowWnd));
    ::GetWindowRect(shadowWnd, &rc);
    EXPECT_EQ(rc.left, 395);
}

TEST_F(ShadowTest, NegativeSizesAndTinyFramesStayInsideTheBitmap)
{
    // Run under AddressSanitizer: spans that start left of the bitmap must not be written there.
    const struct {
        RECT at;
        int size, sharpness, x, y;
    } cases[] = {
        { { 100, 100, 101, 101 }, 5, 5, 0, 0 },
        { { 100, 100, 101, 101 }, -5, 0, 0, 0 },
        { { 100, 100, 140, 130 }, -3, 10, 20, -20 },
        { { 100, 100, 140, 130 }, -50, 20, -20, 20 },
        { { 100, 100, 140, 130 }, 50, 0, 20, 20 },
    };
    // Each case builds its own frame and manager, and both are destroyed at the end of the
    // iteration. Every shadow bitmap is therefore made from scratch for its own size.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        Frame frame(c.at);
        CPaintManagerUI pm;
        CShadowUI* shadow = pm.GetShadow();
        shadow->ShowShadow(true);
        // The results are not checked. Every value in the table lies inside the ranges the setters
        // accept.
        shadow->SetSize(c.size);
        shadow->SetSharpness(static_cast<unsigned>(c.sharpness));
        shadow->SetPosition(c.x, c.y);
        Attach(pm, frame.hwnd());
        EXPECT_NE(shadow->GetShadowWindow(), nullptr);
    }
}

TEST_F(ShadowTest, FramesOnTwoThreadsKeepTheirOwnShadows)
{
    // Message boxes run on job threads: each frame's shadow must be found without shared state.
    const auto run = [](int left, RECT* seen) {
        // The two frames are 500 pixels apart, each 100 wide, so their shadows never overlap on
        // the screen.
        Frame frame({ left, 100, left + 100, 200 });
        CPaintManagerUI pm;
        pm.GetShadow()->ShowShadow(true);
        pm.GetShadow()->SetSize(5);
        Attach(pm, frame.hwnd());
        // The last move puts each frame at left + 49, so its shadow should start at left + 44.
        for (int i = 0; i < 50; ++i) {
            ::SetWindowPos(frame.hwnd(), nullptr, left + i, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            hl::PumpMessages();
        }
        ::GetWindowRect(pm.GetShadow()->GetShadowWindow(), seen);
    };
    RECT first {}, second {};
    // Each thread owns its frame and its manager and pumps its own messages, and writes only its
    // own rectangle.
    std::thread a(run, 100, &first), b(run, 600, &second);
    // Both threads are joined before the rectangles they wrote are read.
    a.join();
    b.join();
    EXPECT_EQ(first.left, 100 + 49 - 5);
    EXPECT_EQ(second.left, 600 + 49 - 5);
}
