// One modal box at a time over the main window, on the headless display with the real windows:
// while each of the window's boxes is up, a notice from a late result, a done box and a job's
// question are raised; none comes up over it, and once it has gone they come up one after another
// in the order raised. Every box opens with its focus shown on the button Return presses, and
// Return answers the notice and the job's question through it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "IncomingFilesFixture.h"
#include "MainWndFixture.h"
#include "editor/dialogs/MessageWnd.h"
#include "platform/CommDlg.h"
#include "ui/core/StdArray.h"

namespace hl = platform::headless;

namespace {

constexpr UINT_PTR kUserTimer = 0xB0C5;
constexpr UINT kUserTickMs = 10;

// A box as the user sees it: its window class and, for a message box, its message.
struct Box {
    HWND window = nullptr;
    std::wstring name;
};

SkinUI::CPaintManagerUI* ManagerOf(HWND window)
{
    SkinUI::CStdPtrArray* managers = SkinUI::CPaintManagerUI::GetPaintManagers();
    for (int i = 0; i < managers->GetSize(); ++i)
        if (auto* pm = static_cast<SkinUI::CPaintManagerUI*>(managers->GetAt(i)); pm->GetPaintWindow() == window)
            return pm;
    return nullptr;
}

std::wstring ClassOf(HWND window)
{
    wchar_t name[64] {};
    ::GetClassName(window, name, 64);
    return name;
}

// The boxes of the main window on the screen now, by what the user reads on them.
std::vector<Box> BoxesUp(HWND main)
{
    struct Walk {
        HWND main;
        std::vector<Box> boxes;
    } walk { main, {} };
    ::EnumWindows([](HWND window, LPARAM data) -> BOOL {
        auto& w = *reinterpret_cast<Walk*>(data);
        if (!::IsWindowVisible(window) || !IsOwnedBy(window, w.main))
            return TRUE;
        const std::wstring windowClass = ClassOf(window);
        if (windowClass == L"Cover" || windowClass == L"conceal" || windowClass == L"VelkoShadowWnd")
            return TRUE;  // the crop pair and the boxes' shadows are no boxes
        Box box { window, windowClass };
        SkinUI::CPaintManagerUI* pm = ManagerOf(window);
        if (SkinUI::CControlUI* message = pm ? pm->FindControl(L"msg_text") : nullptr)
            box.name = message->GetText().GetData();
        w.boxes.push_back(box);
        return TRUE;
    }, reinterpret_cast<LPARAM>(&walk));
    return walk.boxes;
}

// The control a box opens with its focus on, as its class and message tell.
const wchar_t* DefaultOf(const std::wstring& windowClass)
{
    if (windowClass == L"about_wnd")
        return L"Open";
    if (windowClass == L"ShowProgress")
        return L"cancel";
    if (windowClass == L"historywnd")
        return L"FileList";
    if (windowClass == L"subtitleMessage")
        return L"subtitleList";
    return L"btn_cancel";  // a message box's answer; "取消" on the quit question
}

class OneBoxAtATime : public MainWndFixture {
protected:
    // The user at the screen, ticking on the window's thread inside whatever loop runs: notes each
    // box as it comes up and how many were up at once, raises the late boxes while the first one
    // is up, and answers each box once seen.
    void Watch(HWND main)
    {
        s_user = this;
        ::SetTimer(main, kUserTimer, kUserTickMs, [](HWND, UINT, UINT_PTR, DWORD) { s_user->Tick(); });
    }
    void Tick()
    {
        const std::vector<Box> up = BoxesUp(m_main);
        m_mostUpAtOnce = std::max(m_mostUpAtOnce, up.size());
        if (up.size() > 1) {
            for (const Box& box : up)  // one over another: each goes, so that the case ends
                ::PostMessage(box.window, WM_CLOSE, 0, 0);
            return;
        }
        if (up.empty() || up.front().window == m_lastSeen)
            return;
        const Box box = up.front();
        m_lastSeen = box.window;
        SkinUI::CPaintManagerUI* pm = ManagerOf(box.window);
        SkinUI::CControlUI* focus = pm ? pm->GetFocus() : nullptr;
        const bool defaultShown = focus && focus->GetName() == DefaultOf(ClassOf(box.window)) && pm->IsFocusFromKeyboard();
        m_seen.push_back(box.name.empty() ? ClassOf(box.window) : box.name);
        if (!defaultShown)
            m_focusWrong.push_back(m_seen.back() + L": " + (focus ? focus->GetName().GetData() : L"(none)"));
        if (std::exchange(m_closeWhileUp, false))
            ::SendMessage(m_main, WM_SYSCOMMAND, SC_CLOSE, 0);  // the desktop's close of the window
        if (std::exchange(m_destroyWhileUp, false)) {
            Main().StartWorker([this] { m_jobAnswer = Main().AskUser(kQuestion, L"", L"确定"); });
            Main().PostUiTask(20, [this] {
                ::DestroyWindow(m_main);  // waits for the window's workers, the asking job among them
                m_workersLeftAtDestroy = Main().RunningWorkers();
            });
            return;  // the notice stays up until the window goes
        }
        if (m_seen.size() == 1)  // as late results come: tasks that run in the box's loop
            Main().PostUiTask([this] { RaiseLateBoxes(); });
        // The first box and the done box are left with Escape; the notice and the question with
        // Return, which presses their answer.
        hl::PressKey(m_seen.back() == kNotice || m_seen.back() == kQuestion ? VK_RETURN : VK_ESCAPE);
    }
    void RaiseLateBoxes()
    {
        Main().ShowNotice(kNotice);
        Main().AskUserThen(kDoneBox, L"取消", L"打开", [this](int answer) { m_doneAnswer = answer; });
        m_job = std::thread([this] { m_jobAnswer = Main().AskUser(kQuestion, L"", L"确定"); });
    }
    // Serves the window until the job has its answer and nothing is up or waits.
    bool SettleAfter()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until) {
            DispatchAsTheLoopDoes();
            if (m_jobAnswer >= 0 && BoxesUp(m_main).empty() && ::IsWindowEnabled(m_main))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    CMainWnd& Main() { return *m_window; }

    static constexpr const wchar_t* kNotice = L"抱歉！此文件可能为损坏文件！\na_notvideo";
    static constexpr const wchar_t* kDoneBox = L"您的视频文件已剪切完成，需要现在打开吗？";
    static constexpr const wchar_t* kQuestion = L"任务的提问";
    static inline OneBoxAtATime* s_user = nullptr;

    HWND m_main = nullptr;
    HWND m_lastSeen = nullptr;
    size_t m_mostUpAtOnce = 0;
    bool m_closeWhileUp = false, m_destroyWhileUp = false;
    int m_workersLeftAtDestroy = -1;
    std::vector<std::wstring> m_seen, m_focusWrong;
    std::atomic<int> m_jobAnswer { -1 };
    int m_doneAnswer = -1;
    std::thread m_job;
};

}  // namespace

TEST_F(OneBoxAtATime, WhatIsRaisedWhileEachBoxIsUpWaitsForItAndComesUpAfterItOneAtATime)
{
    struct Case {
        const char* what;
        std::wstring firstSeen;  // the box as the user reads it
        std::function<void(CMainWnd&)> open;
    };
    JobStop progressStop;
    const Case cases[] = {
        { "a notice", L"抱歉！此视频文件格式暂不支持。", [](CMainWnd& w) { w.ShowNotice(L"抱歉！此视频文件格式暂不支持。"); } },
        { "a done box", L"您的视频文件已合并完成，需要现在打开吗？",
          [](CMainWnd& w) { w.AskUserThen(L"您的视频文件已合并完成，需要现在打开吗？", L"取消", L"打开", [](int) {}); } },
        { "the quit question", L"message_wnd", [](CMainWnd& w) { ::SendMessage(w.GetHWND(), WM_CLOSE, 0, 0); } },
        { "the export dialog", L"about_wnd", [](CMainWnd& w) { w.LaunchExport(L"CutVideo"); } },
        { "the progress window", L"ShowProgress", [&progressStop](CMainWnd& w) {
              progressStop = JobStop();
              // As a launch runs it: the progress window is its turn's second box.
              w.RaiseBox([&w, stop = progressStop] {
                  w.RunWithProgressWindow(L"加载进度", stop, [stop] {
                      for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                           !stop.Stopped() && std::chrono::steady_clock::now() < until;)
                          std::this_thread::sleep_for(std::chrono::milliseconds(5));
                      return ExportResult::Cancelled();
                  });
              });
          } },
        { "the history", L"historywnd", [](CMainWnd& w) { w.ShowHistoryWindow(); } },
        { "the subtitle list", L"subtitleMessage", [](CMainWnd& w) { w.ShowSubtitleList(); } },
    };
    CMainWnd& w = Open();
    m_main = w.GetHWND();
    Watch(m_main);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_lastSeen = nullptr;
        m_mostUpAtOnce = 0;
        m_seen.clear();
        m_focusWrong.clear();
        m_jobAnswer = -1;
        m_doneAnswer = -1;
        c.open(w);
        ASSERT_TRUE(SettleAfter()) << "the boxes never all came up and went";
        m_job.join();
        EXPECT_EQ(m_mostUpAtOnce, 1u) << "a box came up over another";
        EXPECT_EQ(m_seen, (std::vector<std::wstring> { c.firstSeen, kNotice, kDoneBox, kQuestion }));
        EXPECT_EQ(m_focusWrong, std::vector<std::wstring> {}) << "boxes that opened without their focus shown on their default";
        EXPECT_EQ(m_jobAnswer.load(), 1) << "Return in the job's question did not press its 确定";
        EXPECT_EQ(m_doneAnswer, 0) << "the done box's Escape";
        EXPECT_TRUE(::IsWindow(m_main)) << "the editor quit";
    }
    ::KillTimer(m_main, kUserTimer);
}

// A desktop dialog (a file chooser) is a box too: the window is disabled while it is up, and what is
// raised meanwhile comes up once it has gone.
TEST_F(OneBoxAtATime, WhatIsRaisedWhileADesktopDialogIsUpComesUpAfterIt)
{
    CMainWnd& w = Open();
    m_main = w.GetHWND();
    bool disabled = false;
    size_t seenMeanwhile = 0;
    platform::SetDesktopDialogHook([&](const std::vector<std::string>&, std::string&) {
        m_seen.push_back(L"file chooser");
        disabled = !::IsWindowEnabled(m_main);
        RaiseLateBoxes();  // nothing of them may come up while the chooser is up
        seenMeanwhile = m_seen.size() - 1;
        return 1;  // cancelled
    });
    Watch(m_main);
    w.ChooseMediaFiles(false);
    ASSERT_TRUE(SettleAfter());
    platform::SetDesktopDialogHook(nullptr);
    ::KillTimer(m_main, kUserTimer);
    m_job.join();
    EXPECT_TRUE(disabled) << "the window took input under the chooser";
    EXPECT_EQ(seenMeanwhile, 0u) << "boxes came up over the chooser";
    EXPECT_EQ(m_mostUpAtOnce, 1u);
    EXPECT_EQ(m_seen, (std::vector<std::wstring> { L"file chooser", kNotice, kDoneBox, kQuestion }));
    EXPECT_EQ(m_jobAnswer.load(), 1);
}

// The desktop's close of the window while a box is up asks nothing: the quit question would come
// up over the box. The box is the one to answer, and the editor stays.
TEST_F(OneBoxAtATime, ACloseAskedForWhileABoxIsUpAsksNothing)
{
    CMainWnd& w = Open();
    m_main = w.GetHWND();
    Watch(m_main);
    m_seen.push_back(L"");  // nothing of the late boxes: the tick only answers
    m_closeWhileUp = true;
    w.ShowNotice(kNotice);
    ASSERT_TRUE(incoming::PumpUntil([&] { return BoxesUp(m_main).empty(); }, 60000));
    DispatchAsTheLoopDoes();
    ::KillTimer(m_main, kUserTimer);
    EXPECT_EQ(m_mostUpAtOnce, 1u) << "the quit question came up over the notice";
    EXPECT_EQ(m_seen, (std::vector<std::wstring> { L"", kNotice }));
    EXPECT_TRUE(::IsWindow(m_main));
}

// A job that asks while a box is up waits for its turn; when the window goes first, the job is
// answered as by a box closed unanswered as the window goes, so the window's end finds it ended
// rather than waiting for it, and no box of it comes.
TEST_F(OneBoxAtATime, AJobsQuestionWaitingWhenTheWindowGoesIsAnsweredAsClosed)
{
    CMainWnd& w = Open();
    m_main = w.GetHWND();
    Watch(m_main);
    m_seen.push_back(L"");
    m_destroyWhileUp = true;
    w.ShowNotice(kNotice);  // the window goes while it is up, with the job's question waiting
    ASSERT_TRUE(incoming::PumpUntil([&] { return m_jobAnswer >= 0; }, 60000)) << "the job still waits";
    EXPECT_EQ(m_jobAnswer.load(), CMessageWnd::kNotAnswered);
    EXPECT_EQ(m_workersLeftAtDestroy, 0) << "the window's end waited for a job that waited for its box";
    EXPECT_FALSE(::IsWindow(m_main));
    EXPECT_EQ(m_seen, (std::vector<std::wstring> { L"", kNotice }));
}
