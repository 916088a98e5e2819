// A window that destroys itself from inside its own WM_KILLFOCUS, as in-place editors do: the
// focus still reaches its new owner and nothing touches the destroyed window afterwards.

#include "platform/WinUser.h"
#include "platform/headless/HeadlessScreen.h"

#include <gtest/gtest.h>

#include <vector>

namespace hl = platform::headless;

namespace {

// Counts the WM_NCDESTROY messages the editor received; a clean teardown gives exactly 1.
int g_finalMessages = 0;
// Messages the editor's procedure received after its WM_NCDESTROY. The expected result is none.
std::vector<UINT> g_afterDeath;
// Set by WM_NCDESTROY. From then on, EditorProc records every further message it receives.
bool g_dead = false;

// Editor procedure. On WM_KILLFOCUS it runs the default handling and then closes itself with a
// synchronous WM_CLOSE, so it is destroyed while still inside the focus change.
LRESULT EditorProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (g_dead)
        g_afterDeath.push_back(msg);
    if (msg == WM_KILLFOCUS) {
        // The default handling runs first, while the window is still alive; the close comes after
        // it.
        DefWindowProc(hwnd, msg, wParam, lParam);
        SendMessage(hwnd, WM_CLOSE, 0, 0);  // the default WM_CLOSE destroys the window
        return 0;
    }
    // WM_NCDESTROY is counted and answered here without being passed on to DefWindowProc.
    if (msg == WM_NCDESTROY) {
        ++g_finalMessages;
        g_dead = true;
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Takes the focus on a press, as a skinned window's paint manager does.
LRESULT FocusOnClickProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_LBUTTONDOWN)
        SetFocus(hwnd);
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

class FocusLoss : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(hl::Use());
        g_finalMessages = 0;
        g_afterDeath.clear();
        g_dead = false;
        WNDCLASSEXW wc {};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = FocusOnClickProc;
        wc.lpszClassName = L"FocusLossHost";
        RegisterClassEx(&wc);
        wc.lpfnWndProc = EditorProc;
        wc.lpszClassName = L"FocusLossEditor";
        RegisterClassEx(&wc);
        // Layout: the host is 300x200 at 0,0, the other child covers x 200 to 300 and y 0 to 100,
        // and the editor covers x 10 to 110 and y 10 to 34.
        m_host = CreateWindowEx(0, L"FocusLossHost", nullptr, WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
        m_other = CreateWindowEx(0, L"FocusLossHost", nullptr, WS_CHILD | WS_VISIBLE, 200, 0, 100, 100, m_host, nullptr, nullptr, nullptr);
        m_editor = CreateWindowEx(0, L"FocusLossEditor", nullptr, WS_CHILD | WS_VISIBLE, 10, 10, 100, 24, m_host, nullptr, nullptr, nullptr);
        // Every test starts with the editor holding the focus; the assertion below stops a test
        // early if it does not.
        SetFocus(m_editor);
        hl::PumpMessages();
        ASSERT_EQ(GetFocus(), m_editor);
    }
    void TearDown() override
    {
        DestroyWindow(m_host);
        hl::PumpMessages();
    }
    void ExpectEditorGoneCleanly()
    {
        // Pumping first lets any messages queued by the destruction arrive before the checks.
        hl::PumpMessages();
        EXPECT_FALSE(IsWindow(m_editor));
        EXPECT_EQ(g_finalMessages, 1);
        // gtest builds the streamed message only when the expectation fails, that is, when the
        // list has an element, so front() is read only in that case.
        EXPECT_TRUE(g_afterDeath.empty()) << "first message after death: 0x" << std::hex << g_afterDeath.front();
    }
    HWND m_host = nullptr, m_other = nullptr, m_editor = nullptr;
};

}  // namespace

TEST_F(FocusLoss, FocusMovedByCodeReachesTheNewWindow)
{
    SetFocus(m_other);
    EXPECT_EQ(GetFocus(), m_other);
    ExpectEditorGoneCleanly();
}

TEST_F(FocusLoss, FocusTakenByAClickOnTheHost)
{
    // The point 150,150 is inside the host but outside both children, so the press goes to the
    // host, whose procedure takes the focus.
    hl::Click(150, 150);
    hl::PumpMessages();
    EXPECT_EQ(GetFocus(), m_host);
    ExpectEditorGoneCleanly();
}

TEST_F(FocusLoss, FocusClearedWhenAnotherWindowIsActivated)
{
    // This second top-level popup covers x 400 to 500, away from the host, so the click at 450,50
    // lands on it and activates it.
    HWND second = CreateWindowEx(0, L"FocusLossHost", nullptr, WS_POPUP | WS_VISIBLE, 400, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    hl::Click(450, 50);
    hl::PumpMessages();
    EXPECT_EQ(GetActiveWindow(), second);
    ExpectEditorGoneCleanly();
    DestroyWindow(second);
}

TEST_F(FocusLoss, HostDestroyedWhileTheEditorHasTheFocus)
{
    // Destroying the host also destroys its focused editor child; afterwards no window holds the
    // focus.
    DestroyWindow(m_host);
    // Cleared so that TearDown does not act on the destroyed host.
    m_host = nullptr;
    EXPECT_EQ(GetFocus(), nullptr);
    ExpectEditorGoneCleanly();
}
