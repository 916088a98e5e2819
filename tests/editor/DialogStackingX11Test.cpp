// When a dialog of the main window closes, on a private Xvfb server with openbox and another
// program's window behind the editor, the editor comes back on top with its crop overlays above it
// in their order, and it has the keys: the quit question, the export settings dialog and a message
// box, each answered with Escape. The window lives in a child process (this program again) so that
// it chooses the X11 display from its start.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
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

using xvfbtest::FindShown;
using xvfbtest::FocusOf;
using xvfbtest::ManagerActive;
using xvfbtest::StackIndex;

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
        EXPECT_TRUE(PumpUntil([&] { return stack.Wrong(display, w.GetHWND()).empty(); }, 5000))
            << "once the window manager caught up: " << stack.Wrong(display, w.GetHWND());
    }

    ::DestroyWindow(w.GetHWND());
    if (main->WaitForWorkers(5000))
        delete main;
    XDestroyWindow(display, stack.other);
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
