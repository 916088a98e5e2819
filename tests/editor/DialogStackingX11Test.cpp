// When a dialog of the main window closes, on a private Xvfb server with openbox and another
// program's window behind the editor, the editor comes back on top with its crop overlays above it
// in their order, and it has the keys: the quit question, the export settings dialog and a message
// box, each answered with Escape. The other way round, with and without a window manager: once the
// user has turned to another program, the export's progress box and the box that comes up at its
// end stay with their editor, below that program's window, which keeps the keys; a click back on
// the editor gives the box the keys. The window lives in a child process (this program again) so
// that it chooses the X11 display from its start.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "DialogTestSupport.h"
#include "EditorTestSupport.h"
#include "base/StringHelpers.h"
#include "editor/mainwnd/MainWnd.h"
#include "ui/controls/OptionUI.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/TabLayoutUI.h"
// After gtest and the framework: X11's macros (None, Bool ...) would clash with their names.
#include "support/XvfbSession.h"
#include <X11/Xatom.h>
#include "support/FakeInput.h"
#include "support/X11Windows.h"
#include "WindowManagerChild.h"

namespace {

using xvfbtest::Await;
using xvfbtest::FindShown;
using xvfbtest::FocusOf;
using xvfbtest::ManagerActive;
using xvfbtest::ScreenRect;
using xvfbtest::StackIndex;
using xvfbtest::StackedAbove;

template <class Done>
bool PumpUntil(Done done, int ms = 30000)
{
    return xvfbtest::PumpUntil(done, ms, &SkinUI::CPaintManagerUI::TranslateMessage);
}

// Presses Escape, once, as soon as a window other than those given has the keys: the dialog the
// main thread is running modally.
class EscapeTheDialog {
public:
    EscapeTheDialog(std::vector<::Window> notDialogs) : m_notDialogs(std::move(notDialogs))
    {
        m_thread = std::thread([this] { Run(); });
    }
    ~EscapeTheDialog() { m_thread.join(); }
    bool Pressed() const { return m_pressed; }

private:
    void Run()
    {
        xvfbtest::FakeInput input;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (input.Usable() && std::chrono::steady_clock::now() < until) {
            const ::Window focus = FocusOf(input.display);
            const bool dialog = focus > PointerRoot && focus != DefaultRootWindow(input.display)
                && std::find(m_notDialogs.begin(), m_notDialogs.end(), focus) == m_notDialogs.end();
            if (dialog) {
                input.Type("Escape");
                m_pressed = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    std::vector<::Window> m_notDialogs;
    std::atomic<bool> m_pressed { false };
    std::thread m_thread;
};

struct Stacking {
    ::Window other = 0, main = 0, cover = 0, conceal = 0;
    // The editor above the other program, its overlays above it in their order, and the keys
    // with the editor for the window manager, the server and the program.
    std::string Wrong(Display* display, HWND mainHandle) const
    {
        const int o = StackIndex(display, other), m = StackIndex(display, main), c = StackIndex(display, cover),
                  k = StackIndex(display, conceal);
        if (!(o < m && m < c && c < k))
            return "stacked other " + std::to_string(o) + ", editor " + std::to_string(m) + ", cover " + std::to_string(c)
                + ", conceal " + std::to_string(k);
        if (FocusOf(display) != main || ManagerActive(display) != main || ::GetActiveWindow() != mainHandle)
            return "the keys are not with the editor";
        return {};
    }
};

void KeepTheEditorOnTopAfterEachDialog()
{
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // windows walked may go meanwhile
    ASSERT_TRUE(InstallLinkedSkins());
    xvfbtest::ScreenShot server;
    ASSERT_TRUE(server.Connected());
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    Stacking stack;
    // Another program's window, larger than the editor and behind it.
    stack.other = XCreateSimpleWindow(display, DefaultRootWindow(display), 20, 20, 1560, 960, 0, 0, 0);
    XStoreName(display, stack.other, "other program");
    XMapWindow(display, stack.other);
    XSync(display, False);
    ASSERT_TRUE(PumpUntil([&] { return FindShown(display, "other program", true) != 0; }, 120000));

    CMainWnd* main = OpenCutPageEditor("stacking");
    ASSERT_NE(main, nullptr);
    CMainWnd& w = *main;
    w.m_strOutFolder = AnsiToWide(FreshFolder("stacking-out"));
    ASSERT_TRUE(PumpUntil([&] { return (stack.main = FindShown(display, "Tessaly", true)) != 0; }, 120000));
    w.LayCutOverlay();
    ASSERT_TRUE(PumpUntil([&] {
        stack.cover = FindShown(display, "Cover", true);
        stack.conceal = FindShown(display, "conceal", true);
        return stack.cover && stack.conceal && stack.Wrong(display, w.GetHWND()).empty();
    })) << "the editor never came up with its overlays: " << stack.Wrong(display, w.GetHWND());

    const std::pair<const char*, std::function<void()>> dialogs[] = {
        { "the quit question", [&] { ::PostMessage(w.GetHWND(), WM_CLOSE, 0, 0); } },
        { "the export settings", [&] { w.LaunchExport(L"CutVideo"); } },
        { "a message box", [&] { w.AskUser(L"您的视频文件已剪切完成，需要现在打开吗？", L"打开", L"取消"); } },
    };
    for (const auto& [name, open] : dialogs) {
        SCOPED_TRACE(name);
        {
            EscapeTheDialog escape({ stack.other, stack.main, stack.cover, stack.conceal });
            open();
            ASSERT_TRUE(PumpUntil([&] { return escape.Pressed() && ::GetActiveWindow() == w.GetHWND(); }, 60000))
                << "the dialog never had the keys, or the editor never got them back";
        }
        ASSERT_TRUE(::IsWindow(w.GetHWND())) << "Escape closed the editor";
        EXPECT_TRUE(PumpUntil([&] { return stack.Wrong(display, w.GetHWND()).empty(); })) << stack.Wrong(display, w.GetHWND());
        ASSERT_TRUE(xvfbtest::ManagerCaughtUp(display));
        EXPECT_TRUE(PumpUntil([&] { return stack.Wrong(display, w.GetHWND()).empty(); }, 60000))
            << "once the window manager caught up: " << stack.Wrong(display, w.GetHWND());
    }

    ::DestroyWindow(w.GetHWND());
    if (main->WaitForWorkers(60000))
        delete main;
    XDestroyWindow(display, stack.other);
    XCloseDisplay(display);
}

// The editor's windows and another program's, as the server has them.
struct Scene {
    bool windowManager = false;
    ::Window other = 0, main = 0, cover = 0, conceal = 0;

    // Empty while the other program holds the keys and the top, no window of the editor's above
    // it, and `box` above its editor; else what is wrong.
    std::string BoxWrong(Display* display, ::Window box) const
    {
        if (FocusOf(display) != other || (windowManager && ManagerActive(display) != other))
            return "the keys left the other program";
        if (const ::Window above = xvfbtest::ProgramWindowAbove(display, other, program_invocation_short_name))
            return "a window of the editor's (" + std::to_string(above) + ") stands above the other program";
        if (!StackedAbove(display, box, main) || !StackedAbove(display, cover, main))
            return "the box or an overlay fell below its editor";
        return {};
    }
};

// The other program comes to the front with the keys, as a click on it gives them: the window
// manager focuses and raises it; with none, the program does so itself.
void TurnToOther(xvfbtest::FakeInput& input, const Scene& scene)
{
    const RECT other = ScreenRect(input.display, scene.other), main = ScreenRect(input.display, scene.main);
    if (!scene.windowManager) {
        XRaiseWindow(input.display, scene.other);
        XSetInputFocus(input.display, scene.other, RevertToParent, CurrentTime);
        XSync(input.display, False);
        return;
    }
    // Right of the editor, or below it: the other program's window reaches the screen's edges.
    const bool right = other.right - main.right > 40;
    input.Click(right ? POINT { main.right + 20, (other.top + other.bottom) / 2 } : POINT { (other.left + other.right) / 2, main.bottom + 20 });
}

// Waits until the other program holds the keys and the top over `box` and its editor; then, once
// the window manager has caught up with everything asked so far, whether that still holds. Empty
// when it does, else what is wrong.
std::string StaysBelowTheOther(Display* display, const Scene& scene, ::Window box)
{
    std::string wrong;
    if (!Await([&] { return (wrong = scene.BoxWrong(display, box)).empty(); }))
        return wrong;
    if (scene.windowManager && !xvfbtest::ManagerCaughtUp(display))
        return "the window manager never caught up";
    XSync(display, False);
    return scene.BoxWrong(display, box);
}

// What the watcher saw: empty where all was right.
struct BoxesSeen {
    std::string progress = "not looked at", done = "not looked at", turnedBack = "not looked at";
};

// Closes whatever box is still up until the export's run has returned, so that a run that went
// wrong ends too.
void CloseBoxesUntil(const std::atomic<bool>& returned)
{
    Await([&] {
        for (const wchar_t* cls : { L"message_wnd", L"ShowProgress" })
            if (HWND box = ::FindWindow(cls, nullptr))
                ::PostMessage(box, WM_CLOSE, 0, 0);
        return returned.load();
    }, std::chrono::seconds(120));
}

// The user's side while the main thread runs an export's progress box: turns to the other program
// while the box is up, lets the job end, looks at the box that comes up then, turns back to the
// editor with a click and leaves the box with Escape.
void WatchTheBoxes(const Scene& scene, std::atomic<bool>& jobMayEnd, BoxesSeen& seen)
{
    xvfbtest::FakeInput input;
    Display* display = input.display;
    ::Window progress = 0, done = 0;
    const bool progressUp = input.Usable() && Await([&] {
        return (progress = FindShown(display, "ShowProgress")) && FocusOf(display) == progress;
    });
    if (progressUp) {
        TurnToOther(input, scene);
        seen.progress = StaysBelowTheOther(display, scene, progress);
    } else {
        seen.progress = "the progress box never came up with the keys";
    }
    jobMayEnd = true;
    if (!Await([&] { return (done = FindShown(display, "message_wnd")) != 0; })) {
        seen.done = "the box never came up";
        return;
    }
    seen.done = StaysBelowTheOther(display, scene, done);
    // Back to the editor: a click on it, left of its overlays and the box, where the other
    // program's window leaves it uncovered.
    const RECT main = ScreenRect(display, scene.main);
    input.Click({ main.left + 8, (main.top + main.bottom) / 2 });
    if (!Await([&] { return FocusOf(display) == done && StackedAbove(display, done, scene.other); }))
        seen.turnedBack = "the box did not come up with the keys";
    input.Type("Escape");
    if (Await([&] { return !xvfbtest::Viewable(display, done); }))
        seen.turnedBack.clear();
    else if (seen.turnedBack == "not looked at")
        seen.turnedBack = "Escape did not reach the box";
}

void KeepBoxesWithTheirEditor(bool windowManager)
{
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // windows walked may go meanwhile
    ASSERT_TRUE(InstallLinkedSkins());
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    Scene scene;
    scene.windowManager = windowManager;
    scene.other = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 400, 300, 0, 0, 0);
    XStoreName(display, scene.other, "other program");
    XMapWindow(display, scene.other);
    XSync(display, False);
    ASSERT_TRUE(PumpUntil([&] { return FindShown(display, "other program", windowManager) != 0; }, 120000));

    CMainWnd* main = OpenCutPageEditor("boxes");
    ASSERT_NE(main, nullptr);
    CMainWnd& w = *main;
    ASSERT_TRUE(PumpUntil([&] { return (scene.main = FindShown(display, "Tessaly", windowManager)) && FocusOf(display) == scene.main; }, 120000))
        << "the editor never came up with the keys";
    w.LayCutOverlay();
    ASSERT_TRUE(PumpUntil([&] {
        scene.cover = FindShown(display, "Cover", windowManager);
        scene.conceal = FindShown(display, "conceal", windowManager);
        return scene.cover && scene.conceal;
    })) << "the crop overlays never came up";
    // The other program's window now lies over the editor's right part and reaches the screen's
    // right and bottom edges; the editor's left part stays uncovered.
    const RECT editor = ScreenRect(display, scene.main);
    XMoveResizeWindow(display, scene.other, editor.left + (editor.right - editor.left) * 2 / 5, editor.top + 60,
                      1600 - editor.left - (editor.right - editor.left) * 2 / 5, 1000 - editor.top - 60);
    XSync(display, False);
    if (windowManager) {
        ASSERT_TRUE(xvfbtest::ManagerCaughtUp(display));  // a click meanwhile would go unheard
    }

    std::atomic<bool> jobMayEnd { false }, watched { false }, returned { false };
    BoxesSeen seen;
    std::thread watcher([&] {
        WatchTheBoxes(scene, jobMayEnd, seen);
        jobMayEnd = true;
        watched = true;
        CloseBoxesUntil(returned);
    });
    w.RunWithProgressWindow(L"加载进度", JobStop(), [&] {
        Await([&] { return jobMayEnd.load(); }, std::chrono::seconds(180));
        return ExportResult::Succeeded(L"您的视频文件已剪切完成，需要现在打开吗？", L"/nonexistent/out.mp4");
    });
    // The done box comes up in its turn, from the window's loop, once the progress box has gone.
    PumpUntil([&] { return watched.load(); }, 300000);
    returned = true;
    watcher.join();
    EXPECT_EQ(seen.progress, "") << "after the user turned to another program while the progress box was up";
    EXPECT_EQ(seen.done, "") << "with the box that came up while the user worked in another program";
    EXPECT_EQ(seen.turnedBack, "") << "when the user turned back to the editor";
    EXPECT_TRUE(::IsWindow(w.GetHWND())) << "the Escape closed the editor";

    ::DestroyWindow(w.GetHWND());
    if (main->WaitForWorkers(60000))
        delete main;
    XDestroyWindow(display, scene.other);
    XCloseDisplay(display);
}

}  // namespace

TEST(DialogStackingX11, TheEditorAndItsOverlaysComeBackOnTopWithTheKeys)
{
    if (wmchild::InChild("QUILL_STACKING_X11_CHILD"))
        return KeepTheEditorOnTopAfterEachDialog();
    wmchild::RunUnderWindowManager("DialogStackingX11.TheEditorAndItsOverlaysComeBackOnTopWithTheKeys",
                                   "QUILL_STACKING_X11_CHILD");
}

class BoxesX11 : public testing::TestWithParam<bool> {};

TEST_P(BoxesX11, StayWithTheirEditorBelowAProgramTheUserTurnedTo)
{
    if (wmchild::InChild("QUILL_BOXES_X11_CHILD"))
        return KeepBoxesWithTheirEditor(GetParam());
    wmchild::RunUnderWindowManager(xvfbtest::CurrentTestFilter(), "QUILL_BOXES_X11_CHILD", GetParam());
}

INSTANTIATE_TEST_SUITE_P(Windows, BoxesX11, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Openbox" : "NoWindowManager"; });
