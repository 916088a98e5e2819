// The cut page's crop overlays on a private Xvfb server with openbox. Through the export settings
// dialog: the dialog refuses its output place twice (a message box each time, closed with Escape)
// and is then closed with Escape; afterwards the crop mask and frame are on the screen again and
// the crop fields still hold the crop the frame shows. Under openbox: a press on the corner pixel
// of a full frame sizes it from that corner step by step, and the release is heard. Under openbox
// and with no window manager, at 100 and 150 %: the frame dragged quickly past each corner of the
// picture by its middle, and by each of its corners, lies against the picture's edges, and a move
// after it moves it.
// The windows live in a child process (this program again) so that it chooses the X11 display
// from its start.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "DialogTestSupport.h"
#include "EditorTestSupport.h"
#include "base/StringHelpers.h"
#include "editor/mainwnd/MainWnd.h"
#include "ui/core/PaintManagerUI.h"
// After gtest and the framework: X11's macros (None, Bool ...) would clash with their names.
#include "support/XvfbSession.h"
#include <X11/Xatom.h>
#include "support/FakeInput.h"
#include "support/X11Windows.h"
#include "WindowManagerChild.h"

namespace {

using xvfbtest::FindShown;
using xvfbtest::FocusOf;

template <class Done>
bool PumpUntil(Done done, int ms = 30000)
{
    return xvfbtest::PumpUntil(done, ms, &SkinUI::CPaintManagerUI::TranslateMessage);
}

// Waits up to a minute for `done`; false when it never held.
template <class Done>
bool Await(Done done, int seconds = 60)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A user at the keyboard and mouse while the main thread runs the export dialog modally: presses
// "Open" twice, closing each refusal with Escape, then closes the dialog with Escape. Each step
// waits for the window it acts on to have the keys; a step that never comes is named, and Escape
// is then pressed until the export has returned, so the main thread always gets back.
class RefuseTwiceThenEscape {
public:
    RefuseTwiceThenEscape(CMainWnd& main, std::vector<::Window> notDialogs) : m_main(main), m_notDialogs(std::move(notDialogs))
    {
        m_thread = std::thread([this] { Run(); });
    }
    ~RefuseTwiceThenEscape() { m_thread.join(); }
    // Told by the main thread once the export has returned.
    void Returned() { m_returned = true; }
    bool Done() const { return m_done; }
    std::string Failed() const { return m_failed; }

private:
    // A window of the program other than the editor and its overlays has the keys, and it is not
    // the one given.
    ::Window NewFocus(Display* display, ::Window before) const
    {
        const ::Window focus = FocusOf(display);
        const bool known = std::find(m_notDialogs.begin(), m_notDialogs.end(), focus) != m_notDialogs.end();
        return focus > PointerRoot && focus != DefaultRootWindow(display) && !known && focus != before ? focus : 0;
    }
    // The screen point of the active window's "Open" button, asked of the UI thread (the dialog's
    // modal loop runs posted tasks).
    bool OpenButton(POINT& at)
    {
        auto answer = std::make_shared<std::atomic<int>>(0);
        auto point = std::make_shared<POINT>();
        m_main.PostUiTask([answer, point] {
            auto* window = reinterpret_cast<SkinUI::CWindowWnd*>(::GetWindowLongPtr(::GetActiveWindow(), GWLP_USERDATA));
            auto* dialog = dynamic_cast<SkinUI::WindowImplBase*>(window);
            SkinUI::CControlUI* open = dialog ? dialog->GetPaintManager().FindControl(L"Open") : nullptr;
            if (open)
                *point = ControlCentre(open);
            *answer = open ? 1 : -1;
        });
        if (!Await([&] { return *answer != 0; }) || *answer != 1)
            return false;
        at = *point;
        return true;
    }
    std::string Steps(xvfbtest::FakeInput& input)
    {
        Display* display = input.display;
        ::Window dialog = 0;
        if (!Await([&] { return (dialog = NewFocus(display, 0)) != 0; }))
            return "the export dialog never had the keys";
        for (int refusal = 1; refusal <= 2; ++refusal) {
            const std::string which = refusal == 1 ? "first" : "second";
            if (!Await([&] { return FocusOf(display) == dialog; }))
                return "the dialog did not have the keys before the " + which + " refusal";
            // A click the window manager meets before it has placed the dialog misses the button:
            // the user clicks again.
            bool refused = false;
            for (int click = 0; click < 10 && !refused; ++click) {
                POINT open {};
                if (!OpenButton(open))
                    return "the dialog's export button was not found";
                input.Click(open);
                refused = Await([&] { return NewFocus(display, dialog) != 0; }, 6);
            }
            if (!refused)
                return "the " + which + " refusal never had the keys";
            input.Type("Escape");
        }
        if (!Await([&] { return FocusOf(display) == dialog; }))
            return "the dialog did not get the keys back after the second refusal";
        input.Type("Escape");
        return {};
    }
    void Run()
    {
        xvfbtest::FakeInput input;
        m_failed = input.Usable() ? Steps(input) : "the XTEST extension is not there";
        m_done = true;
        while (!m_returned && input.Usable()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            if (!m_returned)
                input.Type("Escape");
        }
    }

    CMainWnd& m_main;
    std::vector<::Window> m_notDialogs;
    std::string m_failed;
    std::atomic<bool> m_done { false };
    std::atomic<bool> m_returned { false };
    std::thread m_thread;
};

std::wstring CropFields(CMainWnd& w)
{
    return TextOf(w.m_pXwidth) + L"," + TextOf(w.m_pYheight) + L"," + TextOf(w.m_pcut_width) + L"," + TextOf(w.m_pcut_height);
}

// The crop the frame shows, in the fields' terms: its place on the mask and its size.
std::wstring FrameCrop(CMainWnd& w)
{
    RECT cover {}, frame {};
    ::GetWindowRect(w.m_cutPage.overlays.m_hCover, &cover);
    ::GetWindowRect(w.m_cutPage.overlays.m_hConceal, &frame);
    return std::to_wstring(frame.left - cover.left) + L"," + std::to_wstring(frame.top - cover.top) + L","
        + std::to_wstring(frame.right - frame.left) + L"," + std::to_wstring(frame.bottom - frame.top);
}

// The editor on its cut page under openbox with its crop overlays up.
struct CutPageOnTheServer {
    Display* display = nullptr;
    CMainWnd* main = nullptr;
    ::Window mainId = 0, cover = 0, conceal = 0;

    void Open(const char* tag, bool windowManager = true)
    {
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // windows walked may go meanwhile
        ASSERT_TRUE(InstallLinkedSkins());
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        main = OpenCutPageEditor(tag);
        ASSERT_NE(main, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return (mainId = FindShown(display, "Tessaly", windowManager)) != 0; }, 120000));
        main->LayCutOverlay();
        ASSERT_TRUE(PumpUntil([&] {
            cover = FindShown(display, "Cover", windowManager);
            conceal = FindShown(display, "conceal", windowManager);
            return cover && conceal;
        })) << "the crop overlays never came up";
        if (windowManager) {
            ASSERT_TRUE(xvfbtest::ManagerCaughtUp(display));
        }
    }
    ~CutPageOnTheServer()
    {
        if (main) {
            ::DestroyWindow(main->GetHWND());
            if (main->WaitForWorkers(60000))
                delete main;
        }
        if (display)
            XCloseDisplay(display);
    }
};

void RefuseTwiceAndEscape()
{
    CutPageOnTheServer page;
    ASSERT_NO_FATAL_FAILURE(page.Open("crop-export"));
    CMainWnd& w = *page.main;
    Display* display = page.display;
    // An output "folder" inside a plain file: the dialog refuses it each time "Open" is pressed.
    const std::string blocker = FreshFolder("crop-export-out") + "/plain-file";
    WriteFileText(blocker, "not a folder");
    w.m_strOutFolder = AnsiToWide(blocker + "/out");
    ASSERT_TRUE(PumpUntil([&] { return CropFields(w) == FrameCrop(w); })) << "fields " << WideToUtf8(CropFields(w))
                                                                          << ", frame " << WideToUtf8(FrameCrop(w));
    const std::wstring crop = CropFields(w);

    {
        RefuseTwiceThenEscape user(w, { page.mainId, page.cover, page.conceal });
        EXPECT_FALSE(w.LaunchExport(L"CutVideo"));
        user.Returned();
        ASSERT_TRUE(PumpUntil([&] { return user.Done(); }, 240000));
        ASSERT_EQ(user.Failed(), "");
    }
    ASSERT_TRUE(xvfbtest::ManagerCaughtUp(display));
    EXPECT_TRUE(PumpUntil([&] {
        return ::IsWindowVisible(w.m_cutPage.overlays.m_hCover) && ::IsWindowVisible(w.m_cutPage.overlays.m_hConceal)
            && FindShown(display, "Cover", true)
            && FindShown(display, "conceal", true);
    })) << "the crop mask or frame stayed hidden";
    EXPECT_EQ(WideToUtf8(CropFields(w)), WideToUtf8(crop));
    EXPECT_EQ(WideToUtf8(FrameCrop(w)), WideToUtf8(crop));
}

RECT RectOf(HWND window)
{
    RECT rc {};
    ::GetWindowRect(window, &rc);
    return rc;
}

std::string Text(const RECT& rc)
{
    return std::to_string(rc.left) + "," + std::to_string(rc.top) + "," + std::to_string(rc.right) + ","
        + std::to_string(rc.bottom);
}

// A window's place on the screen and size as the X server has them.
RECT ServerRect(Display* display, ::Window xid)
{
    XWindowAttributes attributes {};
    int x = 0, y = 0;
    ::Window child = 0;
    if (!XGetWindowAttributes(display, xid, &attributes)
        || !XTranslateCoordinates(display, xid, DefaultRootWindow(display), 0, 0, &x, &y, &child))
        return {};
    return { x, y, x + attributes.width, y + attributes.height };
}

// The top-left corner pixel of a frame as large as the picture pressed and dragged in by 40 x 30
// in small steps, each taken once the server shows the frame where the step left it; the button
// comes up once the frame stands where the drag ends. A hand of its own moves the pointer: the
// program's sizing loop holds this thread until the release.
void SizeFromTheCornerPixel()
{
    CutPageOnTheServer page;
    ASSERT_NO_FATAL_FAILURE(page.Open("crop-corner"));
    CMainWnd& w = *page.main;
    const RECT cover = RectOf(w.m_cutPage.overlays.m_hCover);
    w.m_cutPage.overlays.m_bCropByUser = 1;
    ::MoveWindow(w.m_cutPage.overlays.m_hConceal, cover.left, cover.top, cover.right - cover.left,
                 cover.bottom - cover.top, TRUE);
    ASSERT_TRUE(PumpUntil([&] { const RECT now = RectOf(w.m_cutPage.overlays.m_hConceal); return ::EqualRect(&now, &cover); }));
    ASSERT_TRUE(xvfbtest::ManagerCaughtUp(page.display));
    const RECT want { cover.left + 40, cover.top + 30, cover.right, cover.bottom };

    std::atomic<bool> released { false };
    std::atomic<int> missed { 0 };
    std::string unusable;
    std::thread hand([&] {
        xvfbtest::FakeInput fingers;
        if (!fingers.Usable()) {
            unusable = "the XTEST extension is not there";
            released = true;
            return;
        }
        fingers.MoveTo({ cover.left, cover.top });
        fingers.Press(true);
        Await([] { return ::GetKeyState(VK_LBUTTON) < 0; });
        // On in small steps while the program is busy: the frame is sized at each step, and the
        // program reads the window manager's notices of them as they come. Each must read as the
        // size it was, not as a frame past the picture that the program then pulls back.
        for (int step = 1; step <= 20; ++step) {
            const POINT at { cover.left + 2 * step, cover.top + 3 * step / 2 };
            fingers.MoveTo(at);
            if (!Await([&] { return ServerRect(fingers.display, page.conceal).left == at.x; }, 30))
                ++missed;
        }
        Await([&] { const RECT now = RectOf(w.m_cutPage.overlays.m_hConceal); return ::EqualRect(&now, &want); });
        fingers.Press(false);
        released = true;
    });
    EXPECT_TRUE(PumpUntil([&] { return released && ::GetKeyState(VK_LBUTTON) >= 0; }, 120000)) << "the release was never heard";
    hand.join();
    ASSERT_EQ(unusable, "");
    EXPECT_EQ(missed, 0) << "steps the frame did not follow";
    const RECT sized = RectOf(w.m_cutPage.overlays.m_hConceal);
    EXPECT_TRUE(::EqualRect(&sized, &want)) << "the frame stands at " << Text(sized) << ", not " << Text(want);
    ASSERT_TRUE(xvfbtest::ManagerCaughtUp(page.display));
    EXPECT_EQ(WideToUtf8(CropFields(w)), WideToUtf8(FrameCrop(w)));
}

RECT Moved(RECT rc, int dx, int dy)
{
    ::OffsetRect(&rc, dx, dy);
    return rc;
}

// The frame, half the picture's size in its middle, dragged by its middle quickly (in two long
// steps) past each corner of the picture; then by a few pixels; then, from the middle each time,
// by each corner past the picture's; then by its middle again. After each drag it stands where
// it is wanted.
void DragThePastEdges(bool windowManager)
{
    CutPageOnTheServer page;
    ASSERT_NO_FATAL_FAILURE(page.Open("crop-drag", windowManager));
    CMainWnd& w = *page.main;
    xvfbtest::FakeInput input;
    ASSERT_TRUE(input.Usable()) << "the XTEST extension is not there";
    const RECT cover = RectOf(w.m_cutPage.overlays.m_hCover);
    const int width = (cover.right - cover.left) / 2, height = (cover.bottom - cover.top) / 2;
    const RECT middle { cover.left + width / 2, cover.top + height / 2, cover.left + width / 2 + width,
                        cover.top + height / 2 + height };
    w.m_cutPage.overlays.m_bCropByUser = 1;
    ::MoveWindow(w.m_cutPage.overlays.m_hConceal, middle.left, middle.top, width, height, TRUE);
    ASSERT_TRUE(PumpUntil([&] { const RECT now = RectOf(w.m_cutPage.overlays.m_hConceal); return ::EqualRect(&now, &middle); }));
    if (windowManager) {
        ASSERT_TRUE(xvfbtest::ManagerCaughtUp(page.display));
    }

    // A drag from `from` to `wanted` (kept on the screen) in two long steps, the button held, then
    // released where it ended. A hand of its own moves the pointer: the program's sizing loop
    // holds this thread until the release.
    const int screenWidth = DisplayWidth(page.display, 0), screenHeight = DisplayHeight(page.display, 0);
    const auto drag = [&](POINT from, POINT wanted) {
        const POINT to { std::clamp<LONG>(wanted.x, 0, screenWidth - 1), std::clamp<LONG>(wanted.y, 0, screenHeight - 1) };
        // The press goes to the window the server has under it: the frame's last move, sent on the
        // program's own connection, must have reached the server before the hand's press does.
        ASSERT_TRUE(PumpUntil([&] {
            const RECT placed = RectOf(w.m_cutPage.overlays.m_hConceal), served = xvfbtest::ScreenRect(page.display, page.conceal);
            return ::EqualRect(&placed, &served);
        })) << "the server never had the frame where the program put it";
        std::atomic<bool> released { false };
        std::thread hand([&] {
            const auto pointerAt = [](POINT p) { POINT at {}; ::GetCursorPos(&at); return at.x == p.x && at.y == p.y; };
            xvfbtest::FakeInput fingers;
            // A flick: the pointer is at the end before the program has even taken the press.
            fingers.MoveTo(from);
            fingers.Press(true);
            fingers.MoveTo({ (from.x + to.x) / 2, (from.y + to.y) / 2 });
            fingers.MoveTo(to);
            // Released once the program has taken the press and heard the pointer reach the end:
            // the moves may still wait in its queue, ahead of the release.
            Await([&] { return ::GetKeyState(VK_LBUTTON) < 0 && pointerAt(to); });
            fingers.Press(false);
            released = true;
        });
        EXPECT_TRUE(PumpUntil([&] { return released && ::GetKeyState(VK_LBUTTON) >= 0; }, 90000)) << "the release was never heard";
        hand.join();
    };
    const auto centre = [&] {
        const RECT now = RectOf(w.m_cutPage.overlays.m_hConceal);
        return POINT { (now.left + now.right) / 2, (now.top + now.bottom) / 2 };
    };
    const int far = 3 * std::max(width, height);
    struct Step {
        const char* what;
        POINT by;  // from the frame's middle
        RECT want;
    };
    const RECT topLeft { cover.left, cover.top, cover.left + width, cover.top + height };
    const RECT bottomRight { cover.right - width, cover.bottom - height, cover.right, cover.bottom };
    const Step steps[] = {
        { "past the top left", { -far, -far }, topLeft },
        { "past the top right", { far, -far }, { cover.right - width, cover.top, cover.right, cover.top + height } },
        { "past the bottom left", { -far, far }, { cover.left, cover.bottom - height, cover.left + width, cover.bottom } },
        { "past the bottom right", { far, far }, bottomRight },
        { "from the bottom right corner, a little", { -30, -20 }, Moved(bottomRight, -30, -20) },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const POINT from = centre();
        drag(from, { from.x + step.by.x, from.y + step.by.y });
        EXPECT_TRUE(PumpUntil([&] {
            const RECT now = RectOf(w.m_cutPage.overlays.m_hConceal);
            return ::EqualRect(&now, &step.want);
        }))
            << "the frame stands at " << Text(RectOf(w.m_cutPage.overlays.m_hConceal)) << ", not " << Text(step.want);
    }

    // By each corner pixel past the picture's corner, from the middle: that corner lies on the
    // picture's, the opposite one stays.
    struct Corner {
        const char* what;
        bool right, bottom;
    };
    // Each press far from the one before: two near presses in quick succession are a double click.
    const Corner corners[] = {
        { "the top left corner", false, false },
        { "the top right corner", true, false },
        { "the bottom left corner", false, true },
        { "the bottom right corner", true, true },
    };
    for (const Corner& corner : corners) {
        SCOPED_TRACE(corner.what);
        ::MoveWindow(w.m_cutPage.overlays.m_hConceal, middle.left, middle.top, width, height, TRUE);
        ASSERT_TRUE(PumpUntil([&] {
            const RECT now = RectOf(w.m_cutPage.overlays.m_hConceal);
            return ::EqualRect(&now, &middle);
        }));
        if (windowManager) {
            ASSERT_TRUE(xvfbtest::ManagerCaughtUp(page.display));
        }
        const POINT pixel { corner.right ? middle.right - 1 : middle.left, corner.bottom ? middle.bottom - 1 : middle.top };
        RECT grown = middle;
        (corner.right ? grown.right : grown.left) = corner.right ? cover.right : cover.left;
        (corner.bottom ? grown.bottom : grown.top) = corner.bottom ? cover.bottom : cover.top;
        drag(pixel, { pixel.x + (corner.right ? far : -far), pixel.y + (corner.bottom ? far : -far) });
        EXPECT_TRUE(PumpUntil([&] {
            const RECT now = RectOf(w.m_cutPage.overlays.m_hConceal);
            return ::EqualRect(&now, &grown);
        })) << "sized past the corner, the frame stands at " << Text(RectOf(w.m_cutPage.overlays.m_hConceal)) << ", not "
            << Text(grown);
    }
    const RECT sized = RectOf(w.m_cutPage.overlays.m_hConceal);
    const POINT from = centre();
    drag(from, { from.x - 25, from.y - 15 });
    const RECT want = Moved(sized, -25, -15);
    EXPECT_TRUE(PumpUntil([&] { const RECT now = RectOf(w.m_cutPage.overlays.m_hConceal); return ::EqualRect(&now, &want); }))
        << "moved after the sizing, the frame stands at " << Text(RectOf(w.m_cutPage.overlays.m_hConceal)) << ", not "
        << Text(want);
    EXPECT_TRUE(PumpUntil([&] { return CropFields(w) == FrameCrop(w); }))
        << "fields " << WideToUtf8(CropFields(w)) << ", frame " << WideToUtf8(FrameCrop(w));
}

}  // namespace

struct DragCase {
    const char* name;
    bool windowManager;
    const char* dpi;
};

class CropFrameDragX11 : public testing::TestWithParam<DragCase> {};

TEST_P(CropFrameDragX11, PastThePictureItLiesAgainstItsEdges)
{
    if (wmchild::InChild("QUILL_CROP_DRAG_X11_CHILD"))
        return DragThePastEdges(GetParam().windowManager);
    wmchild::RunUnderWindowManager(xvfbtest::CurrentTestFilter(), "QUILL_CROP_DRAG_X11_CHILD", GetParam().windowManager,
                                   { std::string("QUILL_DPI=") + GetParam().dpi });
}

INSTANTIATE_TEST_SUITE_P(Windows, CropFrameDragX11,
                         testing::Values(DragCase { "Openbox", true, "96" }, DragCase { "OpenboxAt150", true, "144" },
                                         DragCase { "NoWindowManager", false, "96" },
                                         DragCase { "NoWindowManagerAt150", false, "144" }),
                         [](const testing::TestParamInfo<DragCase>& info) { return std::string(info.param.name); });

TEST(CropOverlayExportX11, TheOverlaysAndTheCropOutliveTwoRefusalsAndEscape)
{
    if (wmchild::InChild("QUILL_CROP_EXPORT_X11_CHILD"))
        return RefuseTwiceAndEscape();
    wmchild::RunUnderWindowManager("CropOverlayExportX11.TheOverlaysAndTheCropOutliveTwoRefusalsAndEscape",
                                   "QUILL_CROP_EXPORT_X11_CHILD");
}

TEST(CropOverlayExportX11, TheCornerPixelSizesTheFrameAndItsReleaseIsHeard)
{
    if (wmchild::InChild("QUILL_CROP_CORNER_X11_CHILD"))
        return SizeFromTheCornerPixel();
    wmchild::RunUnderWindowManager("CropOverlayExportX11.TheCornerPixelSizesTheFrameAndItsReleaseIsHeard",
                                   "QUILL_CROP_CORNER_X11_CHILD");
}

