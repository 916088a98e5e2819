// The blocking check at the calls that wait (the event waits, Sleep, the checked condition variable
// and join): a window's thread that waits while its window answers a message is stopped (a test
// tree aborts), whichever way the message came; a poll, a wait that pumps
// the window's input, the window's last message and a wait allowed by design go on, and so does
// every wait outside a window's message.

#include "platform/WinBase.h"
#include "platform/WinUser.h"
#include "platform/base/BlockingCheck.h"
#include "platform/base/CheckedWaits.h"
#include "platform/headless/HeadlessScreen.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <thread>

namespace {

constexpr UINT kRunWork = WM_USER + 40;
// What the window does when it gets kRunWork, and when it gets its last message.
std::function<void()> g_work;
std::function<void()> g_atLastMessage;

LRESULT WorkingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == kRunWork && g_work)
        g_work();
    if (msg == WM_NCDESTROY && g_atLastMessage)
        g_atLastMessage();
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

HWND MakeWorkingWindow()
{
    WNDCLASSEXW wc {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = WorkingProc;
    wc.lpszClassName = L"BlockingCheckWnd";
    RegisterClassEx(&wc);
    return CreateWindowEx(0, L"BlockingCheckWnd", nullptr, WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr,
                          nullptr, nullptr);
}

// Posted, then taken and dispatched as a message loop does.
void PostAndDispatch(HWND window)
{
    PostMessage(window, kRunWork, 0, 0);
    MSG msg {};
    while (PeekMessage(&msg, window, kRunWork, kRunWork, PM_REMOVE))
        DispatchMessage(&msg);
}

// Something the window does while it answers a message.
struct Work {
    const char* name;
    std::function<void()> run;
};

DWORD WINAPI EndAtOnce(LPVOID)
{
    return 0;
}

class BlockingCheck : public testing::Test {
protected:
    void SetUp() override
    {
        if (platform::BuiltOffThreadPolicy() != platform::OffThreadPolicy::kAbort)
            GTEST_SKIP() << "this tree reports a breach and goes on (QUILL_UI_THREAD_CHECKS off)";
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        ASSERT_TRUE(platform::headless::Use());
        m_window = MakeWorkingWindow();
        ASSERT_NE(m_window, nullptr);
        m_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_ended = CreateThread(nullptr, 0, EndAtOnce, nullptr, 0, nullptr);
        ASSERT_EQ(WaitForSingleObject(m_ended, 10000), WAIT_OBJECT_0);  // outside any message: allowed
    }
    void TearDown() override
    {
        g_work = nullptr;
        g_atLastMessage = nullptr;
        if (m_window)
            DestroyWindow(m_window);
        CloseHandle(m_event);
        CloseHandle(m_ended);
    }

    HWND m_window { nullptr };
    HANDLE m_event { nullptr };
    HANDLE m_ended { nullptr };
};

}  // namespace

TEST_F(BlockingCheck, AWaitWhileAWindowAnswersAMessageIsStopped)
{
    const Work cases[] = {
        { "Sleep", [] { Sleep(1); } },
        { "WaitForSingleObject", [this] { WaitForSingleObject(m_event, 1); } },
        { "WaitForMultipleObjects", [this] { WaitForMultipleObjects(1, &m_event, FALSE, 1); } },
        { "a thread's join, though it has ended", [this] { WaitForSingleObject(m_ended, INFINITE); } },
        { "a message wait that takes no input", [] { MsgWaitForMultipleObjectsEx(0, nullptr, 1, 0, 0); } },
        { "a condition variable's wait, woken at once", [] {
             std::mutex lock;
             platform::ConditionVariable condition;
             std::unique_lock held(lock);
             // The waker gets the lock only once the wait has let it go, so its notice is not lost.
             std::thread waker([&] {
                 const std::lock_guard woken(lock);
                 condition.NotifyAll();
             });
             condition.Wait(held);
             held.unlock();
             waker.join();
         } },
        { "a condition variable's wait for what holds already", [] {
             std::mutex lock;
             platform::ConditionVariable condition;
             std::unique_lock held(lock);
             condition.Wait(held, [] { return true; });
         } },
        { "a condition variable's wait, though it is ready", [] {
             std::mutex lock;
             platform::ConditionVariable condition;
             std::unique_lock held(lock);
             condition.WaitFor(held, std::chrono::milliseconds(1), [] { return true; });
         } },
        { "a condition variable's wait for a deadline", [] {
             std::mutex lock;
             platform::ConditionVariable condition;
             std::unique_lock held(lock);
             condition.WaitUntil(held, std::chrono::steady_clock::now() + std::chrono::hours(1), [] { return true; });
         } },
        { "a join of a thread that has ended", [] {
             std::thread ended([] {});
             platform::JoinThread(ended);
         } },
    };
    for (const Work& c : cases) {
        SCOPED_TRACE(c.name);
        g_work = c.run;
        EXPECT_DEATH(SendMessage(m_window, kRunWork, 0, 0), "waits on thread .* while it answers a window's message");
    }
    g_work = [] { Sleep(1); };
    EXPECT_DEATH(PostAndDispatch(m_window), "Sleep waits on thread");
}

TEST_F(BlockingCheck, PollsPumpingWaitsAllowedWaitsAndTheLastMessageGoOn)
{
    const Work cases[] = {
        { "Sleep(0), a yield", [] { Sleep(0); } },
        { "a poll", [this] { WaitForSingleObject(m_event, 0); } },
        { "a message wait that takes input", [] { MsgWaitForMultipleObjectsEx(0, nullptr, 1, QS_ALLINPUT, MWMO_INPUTAVAILABLE); } },
        { "a condition variable's poll", [] {
             std::mutex lock;
             platform::ConditionVariable condition;
             std::unique_lock held(lock);
             condition.WaitFor(held, std::chrono::milliseconds(0), [] { return false; });
             condition.WaitUntil(held, std::chrono::steady_clock::now() - std::chrono::seconds(1));
         } },
        { "a wait allowed by design", [] {
             const platform::ScopedBlockingAllowed ending;
             Sleep(1);
         } },
    };
    for (const Work& c : cases) {
        SCOPED_TRACE(c.name);
        g_work = c.run;
        SendMessage(m_window, kRunWork, 0, 0);
        PostAndDispatch(m_window);
        EXPECT_TRUE(platform::IsBlockingAllowed()) << "the mark ends with the message";
    }
    bool joined = false;
    g_atLastMessage = [this, &joined] { joined = WaitForSingleObject(m_ended, INFINITE) == WAIT_OBJECT_0; };
    DestroyWindow(m_window);
    m_window = nullptr;
    EXPECT_TRUE(joined) << "what the window held is waited for at its last message";
}
