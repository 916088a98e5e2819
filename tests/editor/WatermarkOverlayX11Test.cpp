// The watermark overlay as a real layered X11 window under a compositing manager, over a painted
// frame: read back from the server, the half-transparent picture watermark shows the frame
// through it, and the overlay's empty parts show the frame unchanged. Over the watermark page of
// the editor, under openbox and with no window manager, with another program's window behind the
// editor, at 100 and 150 %: the overlay stays above the editor when the user clicks the page's
// text field and its picture-size slider, and Escape during a drag of its text only undoes the
// drag. The windows live in a child process (this program again) so that it chooses the X11
// display from its start.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "DialogTestSupport.h"
#include "EditorTestSupport.h"
#include "base/StringHelpers.h"
#include "editor/dialogs/ChildWnd.h"
#include "editor/dialogs/OverlayShared.h"
#include "editor/mainwnd/ClipSubPage.h"
#include "editor/mainwnd/MainWnd.h"
#include "ui/controls/OptionUI.h"
// After gtest and the framework: X11's macros (None, Bool ...) would clash with their names.
#include "support/XvfbSession.h"
#include "support/FakeInput.h"
#include "support/X11Windows.h"
#include "WindowManagerChild.h"

namespace {

constexpr int kScreenWidth = 800, kScreenHeight = 600;
constexpr int kVideoX = 100, kVideoY = 80, kVideoW = 400, kVideoH = 240;

// An opaque window of one colour standing for the video frame under the overlay.
class Frame : public SkinUI::WindowImplBase {
protected:
    const wchar_t* GetWindowClassName() const override { return L"WatermarkX11Frame"; }
    SkinUI::CUIString GetSkinFileName() override
    {
        return L"<Window size=\"640,420\"><VerticalLayout bkcolor=\"#FF2040C0\"/></Window>";
    }
};

// Waits until the screen shows `want` (within 6 per channel) at (x, y); reports what it saw.
void ExpectOnScreen(xvfbtest::ScreenShot& screen, int x, int y, unsigned long want, const char* what)
{
    unsigned long seen = 0;
    const auto near = [&] {
        for (int shift : { 0, 8, 16 })
            if (std::abs(static_cast<int>((seen >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF)) > 6)
                return false;
        return true;
    };
    const bool shown = xvfbtest::PumpUntil([&] {
        seen = screen.Grab(kScreenWidth, kScreenHeight) ? screen.Rgb(x, y) : 0xDEADBEEF;
        return near();
    });
    EXPECT_TRUE(shown) << what << ": want " << std::hex << want << ", the screen shows " << seen;
}

void ShowOverlayOnTheServer()
{
    ASSERT_TRUE(InstallLinkedSkins());
    xvfbtest::ScreenShot screen;
    ASSERT_TRUE(screen.Connected());
    CMainWnd main;  // no window: the watermark's settings and the overlay's pointer
    const std::string home = std::getenv("HOME");
    Gdiplus::Bitmap red(40, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            red.SetPixel(x, y, Gdiplus::Color(255, 255, 0, 0));
    const std::wstring picture = AnsiToWide(home + "/red.png");
    ASSERT_TRUE(SaveOverlayPng(red, picture));
    WatermarkSettings.picture = picture.c_str();
    WatermarkSettings.pictureAlpha = 128;
    VideoRectangle[0] = kVideoX;
    VideoRectangle[1] = kVideoY;
    VideoRectangle[2] = kVideoX + kVideoW;
    VideoRectangle[3] = kVideoY + kVideoH;

    Frame frame;
    ASSERT_NE(frame.Create(nullptr, L"frame", WS_POPUP | WS_VISIBLE, 0, 0, 0, 640, 420), nullptr);
    auto* overlay = new CChildWnd();  // deletes itself with its window
    main.m_pWatermarkWnd = overlay;
    ASSERT_NE(overlay->Create(frame.GetHWND(), L"", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW), nullptr);
    ::MoveWindow(overlay->GetHWND(), kVideoX, kVideoY, kVideoW, kVideoH, TRUE);
    overlay->ShowTextItem(false);
    overlay->SetPictureItemSize(200, 100);  // centred: the cell (100, 70)-(300, 170) of the overlay

    const int cx = kVideoX + 200, cy = kVideoY + 120;  // the middle of the picture
    ExpectOnScreen(screen, cx, cy, 0x902060, "red at alpha 128 over the frame");
    ExpectOnScreen(screen, kVideoX + 30, kVideoY + 30, 0x2040C0, "the overlay's empty part shows the frame");
    // Turned on its end, the picture leaves the sides of its cell to the item's unseen background.
    WatermarkSettings.pictureAngle = 90;
    overlay->InvalidatePictureItem();
    ExpectOnScreen(screen, kVideoX + 100 + 3, cy, 0x2040C0, "the picture item's unseen background");
    ExpectOnScreen(screen, cx, cy, 0x902060, "red at alpha 128 over the frame, turned");
    WatermarkSettings.pictureAngle = 0;

    overlay->CloseOverlay();
    xvfbtest::PumpUntil([&] { return main.m_pWatermarkWnd == nullptr; });
    EXPECT_EQ(main.m_pWatermarkWnd, nullptr);
    ::DestroyWindow(frame.GetHWND());
    screen.Close();
}

template <class Done>
bool PumpUntil(Done done, int ms = 30000)
{
    return xvfbtest::PumpUntil(done, ms, &SkinUI::CPaintManagerUI::TranslateMessage);
}

// A control's rectangle on the screen, once it is laid out.
RECT ScreenRectOf(SkinUI::CControlUI* control)
{
    RECT window {};
    ::GetWindowRect(control->GetManager()->GetPaintWindow(), &window);
    RECT pos = control->GetPos();
    ::OffsetRect(&pos, window.left, window.top);
    return pos;
}

void KeepTheOverlayAboveItsEditor(bool windowManager)
{
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // windows walked may go meanwhile
    ASSERT_TRUE(InstallLinkedSkins());
    xvfbtest::FakeInput input;
    ASSERT_TRUE(input.Usable()) << "the XTEST extension is not there";
    Display* display = input.display;
    // Another program's window behind the editor.
    const ::Window other = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 400, 300, 0, 0, 0);
    XStoreName(display, other, "other program");
    XMapWindow(display, other);
    XSync(display, False);
    ASSERT_TRUE(PumpUntil([&] { return xvfbtest::FindShown(display, "other program", windowManager) != 0; }, 120000));

    CMainWnd* main = OpenCutPageEditor("watermark-stacking");
    ASSERT_NE(main, nullptr);
    CMainWnd& w = *main;
    ShowPage(w.m_pWaterMaker);
    ::Window mainId = 0, overlayId = 0;
    ASSERT_TRUE(PumpUntil([&] { return (mainId = xvfbtest::FindShown(display, "Tessaly", windowManager)) && xvfbtest::FocusOf(display) == mainId; }, 120000))
        << "the editor never came up with the keys";
    // The overlay as the page lays it over its preview.
    ASSERT_TRUE(PumpUntil([&] { return !::IsRectEmpty(&w.m_pWaterMakerPlayer->GetPos()); }));
    const RECT video = PictureRectOnControl(w.GetHWND(), w.m_pWaterMakerPlayer, { 480, 270 });
    SetVideoRectangle(video);
    auto* overlay = new CChildWnd;  // deletes itself with its window and clears the pointer
    w.m_pWatermarkWnd = overlay;
    ASSERT_NE(overlay->Create(w.GetHWND(), L"", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, video.left, video.top,
                              480, 270),
              nullptr);
    ::MoveWindow(overlay->GetHWND(), video.left, video.top, 480, 270, TRUE);
    const auto aboveTheEditor = [&] {
        overlayId = xvfbtest::FindShown(display, "message_wnd");
        return overlayId && xvfbtest::StackedAbove(display, overlayId, mainId) && xvfbtest::StackedAbove(display, mainId, other)
            && xvfbtest::FocusOf(display) == mainId;
    };
    ASSERT_TRUE(PumpUntil(aboveTheEditor)) << "the overlay never came up above the editor";
    // The other program's window lies over the upper right of the overlay and of the editor, and
    // reaches the screen's top and right edges; the page's fields below the preview stay uncovered.
    const RECT editor = xvfbtest::ScreenRect(display, mainId);
    const int otherLeft = video.left + 40, otherBottom = video.top + 60;
    XMoveResizeWindow(display, other, otherLeft, 0, 1600 - otherLeft, otherBottom);
    XSync(display, False);
    if (windowManager) {
        ASSERT_TRUE(xvfbtest::ManagerCaughtUp(display));  // a click meanwhile would go unheard
    }

    // Where the other program's window shows beside the editor (right of it, or above it).
    const POINT elsewhere = editor.right < 1580 ? POINT { (editor.right + 1600) / 2, otherBottom / 2 }
                                                : POINT { (otherLeft + 1600) / 2, editor.top / 2 };
    // The user turns to the other program.
    const auto turnToOther = [&] {
        if (windowManager) {
            input.Click(elsewhere);
        } else {
            XRaiseWindow(display, other);
            XSetInputFocus(display, other, RevertToParent, CurrentTime);
        }
        EXPECT_TRUE(PumpUntil([&] { return xvfbtest::FocusOf(display) == other && xvfbtest::StackedAbove(display, other, mainId); }));
        EXPECT_EQ(xvfbtest::ProgramWindowAbove(display, other, program_invocation_short_name), 0u)
            << "a window of the editor's stays above the program the user turned to";
    };
    // A desktop dialog of the editor's comes up over it and is answered, as the picture chooser is:
    // Escape once it has the keys, again while it is still up.
    const auto answerADialog = [&] {
        std::atomic<bool> answered { false };
        std::thread answer([&] {
            xvfbtest::FakeInput keys;
            const auto dialogHasTheKeys = [&] {
                const ::Window focus = xvfbtest::FocusOf(keys.display);
                return focus > PointerRoot && focus != other && xvfbtest::TopOf(keys.display, focus) != xvfbtest::TopOf(keys.display, mainId);
            };
            while (keys.Usable() && !answered && xvfbtest::Await([&] { return answered || dialogHasTheKeys(); }, std::chrono::seconds(60))) {
                if (!answered)
                    keys.Type("Escape");
                xvfbtest::Await([&] { return answered.load(); }, std::chrono::seconds(2));
            }
        });
        ::MessageBox(w.GetHWND(), L"Choose the picture", L"Quill dialog check", MB_OK);
        answered = true;
        answer.join();
    };
    struct Click {
        const char* what;
        std::function<void()> before;
        SkinUI::CControlUI* kind;  // the option that shows the control
        SkinUI::CControlUI* control;
    };
    const Click clicks[] = {
        { "the text field, back from another program", turnToOther, w.m_pTextWater, w.m_pWaterTextRich },
        { "the picture-size slider, after a desktop dialog", answerADialog, w.m_pPicWater, w.m_pPicSizeSlider },
    };
    for (const Click& click : clicks) {
        SCOPED_TRACE(click.what);
        static_cast<SkinUI::COptionUI*>(click.kind->GetInterface(L"Option"))->Selected(true);
        ASSERT_TRUE(PumpUntil([&] { return click.control->IsVisible() && !::IsRectEmpty(&click.control->GetPos()); }));
        click.before();
        const RECT target = ScreenRectOf(click.control);
        ASSERT_GT(target.top, otherBottom) << "the other program's window covers the control";
        input.Click({ (target.left + target.right) / 2, (target.top + target.bottom) / 2 });
        ASSERT_TRUE(PumpUntil([] { return ::GetKeyState(VK_LBUTTON) >= 0; })) << "the click never ended";
        if (windowManager) {
            ASSERT_TRUE(xvfbtest::ManagerCaughtUp(display));
        }
        EXPECT_TRUE(PumpUntil(aboveTheEditor))
            << "the overlay over the editor: " << xvfbtest::StackedAbove(display, overlayId, mainId) << ", the editor over the other program: "
            << xvfbtest::StackedAbove(display, mainId, other) << ", the keys with the editor: " << (xvfbtest::FocusOf(display) == mainId) << " (" << xvfbtest::FocusOf(display) << ", the editor " << mainId << ", the other " << other << ")";
        EXPECT_TRUE(::IsWindowVisible(overlay->GetHWND()));
    }

    // A hand drags the text watermark and presses Escape before it lets go: the item goes back
    // where the press found it, and the overlay stays.
    static_cast<SkinUI::COptionUI*>(w.m_pTextWater->GetInterface(L"Option"))->Selected(true);
    WatermarkSettings.text = L"Quillmoor";
    overlay->ShowTextItem(true);
    overlay->InvalidateTextItem();
    CWndButton* text = overlay->GetTextItem();
    ASSERT_TRUE(PumpUntil([&] { return text->IsVisible() && !::IsRectEmpty(&text->GetPos()); }));
    const RECT item = ScreenRectOf(text);
    const POINT press { (item.left + item.right) / 2, (item.top + item.bottom) / 2 };
    ASSERT_GT(press.y, otherBottom) << "the other program's window covers the item";
    // A press that came before the server let the new item take the mouse is pressed again, as a
    // hand does.
    bool taken = false;
    for (int attempt = 0; attempt < 5 && !taken; ++attempt) {
        input.MoveTo(press);
        input.Press(true);
        taken = PumpUntil([&] { return text->IsDragging(); }, 5000);
        if (!taken) {
            input.Press(false);
            PumpUntil([] { return ::GetKeyState(VK_LBUTTON) >= 0; });
        }
    }
    ASSERT_TRUE(taken) << "the press never took the item";
    const RECT before = text->GetPos();  // as the press found it
    for (int step = 1; step <= 4; ++step)
        input.MoveTo({ press.x + 12 * step, press.y + 8 * step });
    ASSERT_TRUE(PumpUntil([&] { return !::EqualRect(&text->GetPos(), &before); })) << "the drag never moved the item";
    // The Escape of a drag goes to the window that holds the mouse while the button is down.
    ASSERT_TRUE(PumpUntil([&] { return ::GetCapture() == overlay->GetHWND() && ::GetKeyState(VK_LBUTTON) < 0; }))
        << "the overlay never held the mouse for the drag";
    input.Type("Escape");
    EXPECT_TRUE(PumpUntil([&] { return !text->IsDragging(); })) << "Escape did not end the drag";
    input.MoveTo({ press.x + 70, press.y + 50 });
    input.Press(false);
    ASSERT_TRUE(PumpUntil([] { return ::GetKeyState(VK_LBUTTON) >= 0; })) << "the release never came";
    // Its place; its size follows its text while the page refits it.
    const RECT after = text->GetPos();
    EXPECT_TRUE(after.left == before.left && after.top == before.top)
        << "the item stands at " << after.left << "," << after.top << ", not at " << before.left << "," << before.top;
    EXPECT_TRUE(::IsWindowVisible(overlay->GetHWND())) << "Escape hid the overlay";

    overlay->CloseOverlay();
    ::DestroyWindow(w.GetHWND());
    if (main->WaitForWorkers(60000))
        delete main;
    XDestroyWindow(display, other);
    XSync(display, False);
}

}  // namespace

struct StackingCase {
    const char* name;
    bool windowManager;
    const char* dpi;
};

class WatermarkOverlayStackingX11 : public testing::TestWithParam<StackingCase> {};

TEST_P(WatermarkOverlayStackingX11, StaysAboveTheEditorWhenThePagesFieldsAreClicked)
{
    if (wmchild::InChild("QUILL_WATERMARK_STACKING_X11_CHILD"))
        return KeepTheOverlayAboveItsEditor(GetParam().windowManager);
    wmchild::RunUnderWindowManager(xvfbtest::CurrentTestFilter(), "QUILL_WATERMARK_STACKING_X11_CHILD",
                                   GetParam().windowManager, { std::string("QUILL_DPI=") + GetParam().dpi });
}

INSTANTIATE_TEST_SUITE_P(Windows, WatermarkOverlayStackingX11,
                         testing::Values(StackingCase { "Openbox", true, "96" }, StackingCase { "OpenboxAt150", true, "144" },
                                         StackingCase { "NoWindowManager", false, "96" }),
                         [](const testing::TestParamInfo<StackingCase>& info) { return std::string(info.param.name); });

TEST(WatermarkOverlayX11, HalfTransparentPictureOverAPaintedFrame)
{
    if (std::getenv("QUILL_WATERMARK_X11_CHILD")) {
        // The editor tests' global set-up asks for the headless display; this process wants X11.
        ::setenv("QUILL_BACKEND", "x11", 1);
        ShowOverlayOnTheServer();
        return;
    }
    if (!xvfbtest::XvfbInstalled())
        GTEST_SKIP() << "Xvfb is not installed";
    xvfbtest::XvfbSession server(650, 900, "800x600x24");
    if (server.Number() < 0)
        GTEST_SKIP() << "Xvfb did not start";
    ASSERT_TRUE(server.StartCompositor()) << "xcompmgr (from the set-up script's packages) did not start";
    int status = -1;
    const std::string home = EditorScratchFolder();
    ASSERT_TRUE(server.RunSelf("WatermarkOverlayX11.HalfTransparentPictureOverAPaintedFrame",
                               { "QUILL_WATERMARK_X11_CHILD=1", "HOME=" + home, "TMPDIR=" + home,
                                 "XDG_DATA_HOME=" + home + "/data" },
                               status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the window side failed; status " << status;
}
