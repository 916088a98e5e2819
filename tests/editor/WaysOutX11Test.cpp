// Every way out of every modal window of the editor means what the window's × means, on a private
// Xvfb server under openbox, taken as a user takes it: ×, 取消, Escape, Alt+F4, the window manager's
// close, and Return where the button it presses (the one the window opens with its focus on) means
// the × too. The export settings dialog's ways start no export and write nothing; the done
// box's open nothing; a notice's close it; the quit question's quit nothing; the progress box's all
// stop its export.
// One program (this one again, in a child that chooses the X11 display from its start) opens each
// window over one editor in turn.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "DialogTestSupport.h"
#include "EditorTestSupport.h"
#include "IncomingFilesFixture.h"
#include "base/StringHelpers.h"
#include "editor/mainwnd/MainWnd.h"
#include "ui/core/PaintManagerUI.h"
// After gtest and the framework: X11's macros (None, Bool ...) would clash with their names.
#include "support/XvfbSession.h"
#include "support/FakeInput.h"
#include "support/X11Windows.h"
#include "support/WaysOut.h"
#include "WindowManagerChild.h"

namespace {

using waysout::Way;
namespace fs = std::filesystem;

constexpr UINT kLeftOpen = 99;

// One modal window: its class, what its × means, the names of its × and its 取消 (empty: it has
// none), whether Return is one of its ways (it presses the button the window opens with its focus
// on: a way out only where that button means the ×, as a notice's 确定 or the progress box's 取消
// do; the export dialog's 立即导出 and a done box's 打开 do not), and how the editor opens it; `open`
// returns, once the window is gone, what the editor made of the way out.
struct ModalWindow {
    const char* what;
    const wchar_t* windowClass;
    std::string closeMeans;
    std::string closeButton;
    std::string cancelButton;
    bool takesReturn;
    std::function<std::string()> open;
};

std::vector<Way> WaysOutOf(const ModalWindow& window)
{
    std::vector<Way> ways;
    if (!window.closeButton.empty())
        ways.push_back(Way::CloseButton);
    if (!window.cancelButton.empty())
        ways.push_back(Way::CancelButton);
    ways.insert(ways.end(), { Way::Escape, Way::AltF4, Way::WindowManagerClose });
    if (window.takesReturn)
        ways.push_back(Way::Return);
    return ways;
}

// What a way out brought up (a job's progress box, its end's message) is closed, and noted, until
// the editor has its answer, so that a wrong way out ends too.
void CloseWhatComesUpUntil(const std::atomic<bool>& answered, std::string& problem)
{
    xvfbtest::Await([&] {
        for (const wchar_t* boxClass : { L"message_wnd", L"ShowProgress", L"about_wnd" })
            if (HWND box = ::FindWindow(boxClass, nullptr)) {
                problem += "a window came up after the way out; ";
                ::PostMessage(box, WM_CLOSE, kLeftOpen, 0);
            }
        return answered.load();
    }, std::chrono::seconds(300));
}

bool IsEmptyFolder(const std::string& folder)
{
    std::error_code ignored;
    return fs::is_empty(folder, ignored);
}

void LeaveEveryModalWindowEveryWay()
{
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // windows walked may go meanwhile
    ASSERT_TRUE(InstallLinkedSkins());
    const std::string dumps = FreshFolder("waysout-dumps");
    ::setenv("QUILL_CONTROL_RECTS", dumps.c_str(), 1);
    CMainWnd* main = OpenCutPageEditor("waysout");
    ASSERT_NE(main, nullptr);
    CMainWnd& w = *main;
    const std::string out = FreshFolder("waysout-out");
    w.m_strOutFolder = AnsiToWide(out);
    // As an earlier export left them: a way out taken for "立即导出" would export into `out`.
    w.m_exportInfo.folder = w.m_strOutFolder.c_str();
    w.m_exportInfo.name = L"片段";
    // A real source: an export started by a wrong way out would write its output.
    w.m_cutPage.m_strCutFile = incoming::VideoWithSound("waysout source.mp4", 1);
    ASSERT_FALSE(w.m_cutPage.m_strCutFile.empty());
    w.m_cutPage.m_nCutDurationMs = std::chrono::milliseconds(1000);
    w.ChangeHistory([](std::vector<HistoryRecord>& history) {
        history.push_back({ L"2024-1-1", L"a.mp4", L"b.mp4", L"/in/a.mp4", L"/out/b.mp4" });
    });
    SkinUI::CControlUI* palette = w.GetPaintManager().FindControl(L"palette");
    ASSERT_NE(palette, nullptr);
    ASSERT_TRUE(xvfbtest::PumpUntil([&] { return ::IsWindowVisible(w.GetHWND()); }, 60000, &SkinUI::CPaintManagerUI::TranslateMessage));

    JobStop progressStop;
    const ModalWindow windows[] = {
        { "the export settings", L"about_wnd", "no export", "closebtn", "", false,
          [&] { return w.LaunchExport(L"CutVideo") ? "an export started" : "no export"; } },
        { "a done box", L"message_wnd", "nothing opened", "closebtn", "btn_ok", false,
          [&] {
              const int answer = w.AskUser(L"您的视频文件已剪切完成，需要现在打开吗？", L"取消", L"打开");
              return answer == 1 ? "the output opened" : "nothing opened";
          } },
        { "a notice", L"message_wnd", "closed", "closebtn", "btn_cancel", true,  // its one button, 确定, closes it too
          [&] {
              w.ShowNotice(L"导出已取消");
              return "closed";
          } },
        { "the quit question", L"message_wnd", "the editor stays", "closebtn", "btn_cancel", true,
          [&] {
              ::SendMessage(w.GetHWND(), WM_CLOSE, 0, 0);
              return ::IsWindow(w.GetHWND()) ? "the editor stays" : "the editor quit";
          } },
        { "the history", L"historywnd", "the history kept", "closebtn", "", false,
          [&] {
              w.ShowHistoryWindow();
              return w.HistorySnapshot().size() == 1 ? "the history kept" : "the history changed";
          } },
        { "the subtitle list", L"subtitleMessage", "closed", "closebtn", "", false,  // a way that closes it is right
          [&] {
              w.ShowSubtitleList();
              return "closed";
          } },
        { "the progress box", L"ShowProgress", "the export stopped", "closebtn", "cancel", true,
          [&] {
              progressStop = JobStop();
              const JobStop stop = progressStop;
              w.RunWithProgressWindow(L"加载进度", stop, [stop] {
                  xvfbtest::Await([&] { return stop.Stopped() || !::FindWindow(L"ShowProgress", nullptr); });
                  return ExportResult::Cancelled();
              });
              // The job's finisher closes the progress box of its time: it runs before the next opens.
              xvfbtest::PumpUntil([&] { return w.RunningWorkers() == 0; }, 60000, &SkinUI::CPaintManagerUI::TranslateMessage);
              DispatchAsTheLoopDoes();
              return progressStop.Stopped() ? "the export stopped" : "the export went on";
          } },
        { "the colour chooser", L"historywnd", "no colour taken", "", "", false,
          [&] {
              const int colour = WatermarkSettings.textColor;
              w.OpenSubtitlePalette(palette);
              xvfbtest::PumpUntil([] { return !::FindWindow(L"historywnd", nullptr); }, 120000,
                                  &SkinUI::CPaintManagerUI::TranslateMessage);
              return WatermarkSettings.textColor == colour ? "no colour taken" : "a colour taken";
          } },
    };
    waysout::User user(dumps);
    ASSERT_TRUE(user.Usable()) << "the XTEST extension is not there";
    for (const ModalWindow& window : windows) {
        for (Way way : WaysOutOf(window)) {
            SCOPED_TRACE(std::string(window.what) + ", left by " + waysout::NameOf(way));
            const std::string button = way == Way::CloseButton ? window.closeButton : window.cancelButton;
            std::string problem;
            std::atomic<bool> answered { false };
            std::thread hand([&] {
                problem = user.Leave(window.windowClass, way, button, kLeftOpen);
                CloseWhatComesUpUntil(answered, problem);
            });
            const std::string answer = window.open();
            answered = true;
            hand.join();
            EXPECT_EQ(problem, "");
            ASSERT_TRUE(::IsWindow(w.GetHWND())) << "the editor is gone";
            EXPECT_EQ(answer, window.closeMeans);
            EXPECT_TRUE(IsEmptyFolder(out)) << "something was written into the output folder";
        }
    }
    ::DestroyWindow(w.GetHWND());
    const bool ended = main->WaitForWorkers(60000);
    EXPECT_TRUE(IsEmptyFolder(out)) << "an export wrote into the output folder";
    if (ended)
        delete main;
}

}  // namespace

TEST(WaysOutX11, EveryWayOutOfEveryModalWindowMeansItsClose)
{
    if (wmchild::InChild("QUILL_WAYSOUT_X11_CHILD"))
        return LeaveEveryModalWindowEveryWay();
    wmchild::RunUnderWindowManager("WaysOutX11.EveryWayOutOfEveryModalWindowMeansItsClose", "QUILL_WAYSOUT_X11_CHILD");
}
