// Files dragged from another program onto the real main window on a real X11 display: the drop
// comes in over XDND and reaches the showing page's list, and a quit while its notice is up ends
// the window's run. The window side runs in a child process
// on a private Xvfb server, the drag source is a second X client in that process.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "IncomingFilesFixture.h"
// After gtest and the framework: X11's macros (None, Bool ...) would clash with their names.
#include "support/XdndDragSource.h"
#include "support/XvfbSession.h"

namespace {

// A file URI of a local path, every byte but the unreserved ones escaped.
std::string FileUri(const std::string& path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri;
}

void PumpFor(int ms)
{
    MSG msg;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
    }
    ::MsgWaitForMultipleObjectsEx(0, nullptr, ms, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

// The main window on the real display with the merge page showing; the point to drop on.
CMainWnd* OpenOnTheMergePage(POINT& dropAt)
{
    ::setenv("QUILL_BACKEND", "x11", 1);  // the editor tests' environment chose the headless one
    HRSRC resource = ::FindResource(nullptr, MAKEINTRESOURCE(132), L"ZIP");
    if (resource == nullptr)
        return nullptr;
    SkinUI::CPaintManagerUI::SetResourceZip(::LockResource(::LoadResource(nullptr, resource)),
                                            ::SizeofResource(nullptr, resource));
    auto* window = new CMainWnd();
    window->m_strAppFolder = AnsiToWide(FreshFolder("program")) + L"/";
    window->m_strDataFolder = AnsiToWide(FreshFolder("data")) + L"/";
    if (window->Create(nullptr, L"Tessaly", WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE) == nullptr)
        return nullptr;
    ::SetWindowPos(window->GetHWND(), nullptr, 20, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    incoming::ShowPageOf(*window, window->m_pVideoMergeL);
    incoming::Select(window->m_ptabmerge);
    RECT rc {};
    ::GetWindowRect(window->GetHWND(), &rc);
    dropAt = { (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2 };
    return window;
}

void DropOnTheMergePage()
{
    std::vector<std::wstring> notices;
    CMessageWnd::SetAnswerer([&](const CMessageWnd& box) {
        notices.push_back(box.GetMessageText());
        return 1;
    });
    const std::wstring clip = incoming::VideoWithSound("dropped clip.mp4", 1);
    ASSERT_FALSE(clip.empty());
    POINT at {};
    CMainWnd* window = OpenOnTheMergePage(at);
    ASSERT_NE(window, nullptr);
    CMainWnd& w = *window;
    const int x = at.x, y = at.y;

    xvfbtest::DragSource source;
    ASSERT_TRUE(source.Connected());
    auto* rows = static_cast<SkinUI::IContainerUI*>(w.m_pVideoMergeL->GetInterface(L"IContainer"));
    ::Window target = 0;
    bool finished = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until && (!finished || rows->GetCount() == 0 || w.RunningWorkers() > 0)) {
        PumpFor(20);
        if (target == 0 && (target = source.TargetAt(x, y)) != 0)
            source.Begin(target, x, y);
        if (target != 0 && !finished)
            finished = source.Step(target, FileUri(WideToUtf8(clip)) + "\r\n");
    }
    EXPECT_NE(target, 0u) << "the main window never became a drop target";
    EXPECT_TRUE(source.finishedAccepted);
    EXPECT_EQ(rows->GetCount(), 1) << "the dropped file did not reach the merge list";
    EXPECT_FALSE(w.m_pVideoMergeAddFile->IsVisible()) << "the list shows in place of its placeholder";
    EXPECT_TRUE(notices.empty());
    ::DestroyWindow(w.GetHWND());
    PumpFor(0);
    if (w.WaitForWorkers(60000))
        delete window;
    CMessageWnd::SetAnswerer({});
}

// Runs the test's window side in a child of this program on a private display.
void RunWindowSide(const char* test)
{
    if (!xvfbtest::XvfbInstalled())
        GTEST_SKIP() << "Xvfb is not installed";
    xvfbtest::XvfbSession server(120, 500);
    ASSERT_GE(server.Number(), 0) << "Xvfb did not start";
    const xvfbtest::TempHome home("quill-editor-xdnd");
    ASSERT_TRUE(home.Made());
    int status = -1;
    ASSERT_TRUE(server.RunSelf(std::string("MainWndXdnd.") + test,
                               { "QUILL_X11_CHILD=1", "HOME=" + home.Path(), "TMPDIR=" + home.Path() }, status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the window side failed; status " << status;
}

}  // namespace

TEST(MainWndXdnd, AFileDraggedFromAnotherProgramReachesTheMergeList)
{
    if (std::getenv("QUILL_X11_CHILD"))
        return DropOnTheMergePage();
    RunWindowSide("AFileDraggedFromAnotherProgramReachesTheMergeList");
}

namespace {

// The user drops a clip and a text file on the merge list and quits while the notice that names the
// text file is up (a quit signal, or the desktop's close): the window's modal run ends, as it does
// for a quit at any other time. The drag source works on a thread of its own while the window's
// run holds this one.
void QuitWhileADropsNoticeIsUp()
{
    const std::wstring clip = incoming::VideoWithSound("dropped clip.mp4", 1);
    ASSERT_FALSE(clip.empty());
    const std::string notes = EditorScratchFolder() + "/media/dropped notes.txt";
    WriteFileText(notes, "x");
    POINT at {};
    CMainWnd* window = OpenOnTheMergePage(at);
    ASSERT_NE(window, nullptr);
    const HWND main = window->GetHWND();
    std::vector<std::wstring> notices;
    CMessageWnd::SetAnswerer([&](const CMessageWnd& box) {
        notices.push_back(box.GetMessageText());
        ::PostMessage(main, CMainWnd::kMsgQuitSignal, 0, 0);  // while the box is up
        for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             ::IsWindow(main) && std::chrono::steady_clock::now() < until;)
            PumpFor(20);
        return 1;
    });
    std::mutex lock;
    std::condition_variable ended;
    bool runEnded = false;
    std::thread watchdog([&] {
        std::unique_lock guard(lock);
        if (!ended.wait_for(guard, std::chrono::seconds(120), [&] { return runEnded; })) {
            std::fprintf(stderr, "the window's run went on after the quit\n");
            std::_Exit(3);
        }
    });
    std::thread dragger([&] {
        xvfbtest::DragSource source;
        ::Window target = 0;
        bool finished = !source.Connected();
        const std::string uris = FileUri(WideToUtf8(clip)) + "\r\n" + FileUri(notes) + "\r\n";
        for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             !finished && std::chrono::steady_clock::now() < until;) {
            if (target == 0 && (target = source.TargetAt(at.x, at.y)) != 0)
                source.Begin(target, at.x, at.y);
            finished = target != 0 && source.Step(target, uris);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    window->ShowModal();
    {
        std::lock_guard guard(lock);
        runEnded = true;
    }
    ended.notify_all();
    watchdog.join();
    dragger.join();
    EXPECT_FALSE(::IsWindow(main));
    EXPECT_EQ(notices, std::vector<std::wstring> { L"抱歉！此视频文件格式暂不支持。\ndropped notes.txt" });
    if (window->WaitForWorkers(20000))
        delete window;
    CMessageWnd::SetAnswerer({});
}

}  // namespace

TEST(MainWndXdnd, AQuitWhileADropsNoticeIsUpEndsTheWindowsRun)
{
    if (std::getenv("QUILL_X11_CHILD"))
        return QuitWhileADropsNoticeIsUp();
    RunWindowSide("AQuitWhileADropsNoticeIsUpEndsTheWindowsRun");
}
