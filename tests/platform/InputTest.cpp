// Mouse, keyboard, focus, capture, tracking, caption dragging and the clipboard on the headless
// display.

#include "platform/WinBase.h"
#include "platform/WinUser.h"
#include "platform/headless/HeadlessScreen.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace hl = platform::headless;

namespace {

// One logged message: the window it went to and its raw parameters, so tests can check both the
// order of messages and what they carried.
struct InputSeen {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};
// Shared by every test. SetUp clears it after the windows are created and pumped, and some tests
// clear it again between phases, so each expectation sees only the messages of its own steps.
std::vector<InputSeen> g_inputSeen;
// InputProc returns this for WM_NCHITTEST. SetUp resets it to HTCLIENT, so caption dragging and
// border sizing happen only in tests that set HTCAPTION or HTBOTTOMRIGHT.
LRESULT g_hitTest = HTCLIENT;
bool g_moveOnCaptionPress = false;  // the pointer goes on before the press reaches the window
RECT g_sizingBounds {};             // when not empty, each size the sizing loop offers is kept inside

// Leaves out hit testing, cursor, activation-by-mouse, painting and window-position messages that
// arrive as side effects. The tests compare exact sequences, and these would make those sequences
// depend on when the system sends them.
bool Recorded(UINT msg)
{
    return msg != WM_SETCURSOR && msg != WM_NCHITTEST && msg != WM_MOUSEACTIVATE && msg != WM_PAINT && msg != WM_ERASEBKGND
        && msg != WM_NCACTIVATE && msg != WM_GETMINMAXINFO && msg != WM_WINDOWPOSCHANGING && msg != WM_WINDOWPOSCHANGED;
}

// Window procedure for both registered classes. A left press takes the capture, a left release
// gives it up, and each mouse move re-arms leave tracking. Everything else the tests exercise goes
// to DefWindowProc.
LRESULT InputProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (Recorded(msg))
        g_inputSeen.push_back({ hwnd, msg, wParam, lParam });
    switch (msg) {
    case WM_NCHITTEST:
        return g_hitTest;
    case WM_SIZING: {
        // With no bounds set, default sizing applies.
        if (IsRectEmpty(&g_sizingBounds))
            return DefWindowProc(hwnd, msg, wParam, lParam);
        // Otherwise the offered rectangle is clipped in place, and TRUE reports the change. For
        // example, an offer reaching x 401 and y 301 becomes {0, 0, 250, 130}.
        auto* offered = reinterpret_cast<RECT*>(lParam);
        IntersectRect(offered, offered, &g_sizingBounds);
        return TRUE;
    }
    case WM_NCLBUTTONDOWN:
        // std::exchange reads and clears the flag in one step, so only the first caption press
        // after a test sets it replays the drag. The moves and the release arrive while this press
        // is still being handled, before DefWindowProc starts the move loop.
        if (std::exchange(g_moveOnCaptionPress, false)) {
            hl::MoveMouse(100, 40);
            hl::MoveMouse(160, 70);
            hl::ReleaseButton(hl::Left, 160, 70);
        }
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_LBUTTONDOWN:
        // Capturing on the press keeps later moves and the release with this window even when the
        // pointer is over another window.
        SetCapture(hwnd);
        return 0;
    case WM_LBUTTONUP:
        ReleaseCapture();
        return 0;
    case WM_MOUSEMOVE: {
        // A leave request is one-shot, so it is renewed on every move. After one WM_MOUSELEAVE,
        // the next leave is reported only once a move over this window has re-armed it.
        TRACKMOUSEEVENT track { sizeof(track), TME_LEAVE, hwnd, 0 };
        TrackMouseEvent(&track);
        return 0;
    }
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

// Returns the ids of the messages logged for hwnd, in arrival order, keeping only those listed in
// only. An empty list keeps every message.
std::vector<UINT> Messages(HWND hwnd, std::initializer_list<UINT> only)
{
    std::vector<UINT> out;
    for (const InputSeen& s : g_inputSeen)
        if (s.hwnd == hwnd && (only.size() == 0 || std::find(only.begin(), only.end(), s.msg) != only.end()))
            out.push_back(s.msg);
    return out;
}

const InputSeen* Last(HWND hwnd, UINT msg)
{
    // Scanning from the newest entry returns the most recent match. Returns nullptr when nothing
    // matched, which tests assert before dereferencing the result.
    for (auto it = g_inputSeen.rbegin(); it != g_inputSeen.rend(); ++it)
        if (it->hwnd == hwnd && it->msg == msg)
            return &*it;
    return nullptr;
}

// Two 200x100 popups from the same procedure: A at screen (0, 0) and B at (300, 0). Screen x 50
// lands on A and x 330 on B, and each window's client coordinates equal screen coordinates minus
// its left edge.
class Input : public testing::Test {
protected:
    void SetUp() override
    {
        // Everything below drives the headless display, so the test stops here if it cannot be
        // selected.
        ASSERT_TRUE(hl::Use());
        g_inputSeen.clear();
        g_hitTest = HTCLIENT;
        WNDCLASSEXW wc {};
        wc.cbSize = sizeof(wc);
        // Only this class receives double clicks. The plain class registered next differs in style
        // alone.
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = InputProc;
        wc.lpszClassName = L"InputWnd";
        RegisterClassEx(&wc);
        wc.style = 0;
        wc.lpszClassName = L"PlainInputWnd";
        RegisterClassEx(&wc);
        m_a = Make(L"InputWnd", 0, 0);
        m_b = Make(L"InputWnd", 300, 0);
        // Pumping and then clearing drops the creation, show and activation messages from the log.
        hl::PumpMessages();
        g_inputSeen.clear();
    }
    void TearDown() override
    {
        DestroyWindow(m_a);
        DestroyWindow(m_b);
        hl::PumpMessages();
    }
    static HWND Make(const wchar_t* cls, int x, int y, DWORD exStyle = 0)
    {
        return CreateWindowEx(exStyle, cls, nullptr, WS_POPUP | WS_VISIBLE, x, y, 200, 100, nullptr, nullptr, nullptr, nullptr);
    }
    HWND m_a = nullptr, m_b = nullptr;
};

TEST_F(Input, CaptureKeepsTheMouseAndLeaveComesOnceAfterRelease)
{
    hl::MoveMouse(50, 50);
    hl::PressButton(hl::Left, 50, 50);
    hl::MoveMouse(400, 50);  // over B, but A holds the capture
    hl::PumpMessages();
    EXPECT_EQ(GetCapture(), m_a);
    const InputSeen* move = Last(m_a, WM_MOUSEMOVE);
    ASSERT_NE(move, nullptr);
    // A's client origin is screen (0, 0), so screen x 400 stays 400 in A's coordinates, beyond its
    // 200-pixel width.
    EXPECT_EQ(GET_X_LPARAM(move->lParam), 400);  // client coordinates of A, outside it
    EXPECT_EQ(move->wParam & MK_LBUTTON, MK_LBUTTON);
    EXPECT_TRUE(Messages(m_b, { WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP }).empty());
    EXPECT_TRUE(Messages(m_a, { WM_MOUSELEAVE }).empty());

    hl::ReleaseButton(hl::Left, 400, 50);
    hl::PumpMessages();
    EXPECT_EQ(GetCapture(), nullptr);
    // ReleaseCapture in the WM_LBUTTONUP handler gives A exactly one WM_CAPTURECHANGED.
    EXPECT_EQ(Messages(m_a, { WM_CAPTURECHANGED }).size(), 1u);
    hl::MoveMouse(410, 50);
    hl::MoveMouse(420, 50);
    hl::PumpMessages();
    // With the capture gone, the move to 410 over B sends A its leave. A is not re-armed, so the
    // move to 420 adds no second one.
    EXPECT_EQ(Messages(m_a, { WM_MOUSELEAVE }).size(), 1u);  // one-shot
    EXPECT_EQ(Messages(m_b, { WM_MOUSEMOVE }).size(), 1u);   // the second move waited behind the first
}

TEST_F(Input, ADragRestingOverAnotherWindowHearsNoLeave)
{
    // Time moves only through Advance, so the hover falls due exactly when the test says.
    hl::HeldClock held;
    hl::MoveMouse(50, 50);
    hl::PumpMessages();
    TRACKMOUSEEVENT track { sizeof(track), TME_HOVER | TME_LEAVE, m_a, 100 };
    ASSERT_TRUE(TrackMouseEvent(&track));
    hl::PressButton(hl::Left, 50, 50);
    hl::MoveMouse(400, 50);  // over B, but A holds the capture
    hl::PumpMessages();
    // 500 ms is well past the 100 ms hover time requested above.
    hl::Advance(500);  // the hover comes due with the pointer resting there
    hl::PumpMessages();
    EXPECT_TRUE(Messages(m_a, { WM_MOUSELEAVE }).empty());
    hl::ReleaseButton(hl::Left, 400, 50);
    hl::MoveMouse(410, 50);
    hl::PumpMessages();
    EXPECT_EQ(Messages(m_a, { WM_MOUSELEAVE }).size(), 1u);
}

TEST_F(Input, AHoverDueOnAWindowAModalLoopDisabledIsALeave)
{
    hl::HeldClock held;
    hl::MoveMouse(20, 20);
    hl::PumpMessages();
    TRACKMOUSEEVENT track { sizeof(track), TME_HOVER | TME_LEAVE, m_a, 100 };
    ASSERT_TRUE(TrackMouseEvent(&track));
    EnableWindow(m_a, FALSE);  // the click opened a modal window elsewhere
    hl::Advance(500);
    hl::PumpMessages();
    EXPECT_TRUE(Messages(m_a, { WM_MOUSEHOVER }).empty()) << "no tip for a window that takes no input";
    EXPECT_EQ(Messages(m_a, { WM_MOUSELEAVE }).size(), 1u);
    EnableWindow(m_a, TRUE);
}

TEST_F(Input, HoverArrivesOnceAfterTheHoverTime)
{
    hl::HeldClock held;  // half the hover time must not pass while a slow machine pumps
    hl::MoveMouse(20, 20);
    hl::PumpMessages();
    TRACKMOUSEEVENT track { sizeof(track), TME_HOVER, m_a, 100 };
    ASSERT_TRUE(TrackMouseEvent(&track));
    // 50 ms is short of the 100 ms hover time. After another 60 ms (110 in all) the hover is due,
    // and the further 500 ms shows that it does not repeat.
    hl::Advance(50);
    hl::PumpMessages();
    EXPECT_TRUE(Messages(m_a, { WM_MOUSEHOVER }).empty());
    hl::Advance(60);
    hl::PumpMessages();
    hl::Advance(500);
    hl::PumpMessages();
    ASSERT_EQ(Messages(m_a, { WM_MOUSEHOVER }).size(), 1u);
    // The hover point is in client coordinates, and A sits at the screen origin, so the pointer's
    // screen x 20 stays 20.
    EXPECT_EQ(GET_X_LPARAM(Last(m_a, WM_MOUSEHOVER)->lParam), 20);
}

TEST_F(Input, DoubleClickNeedsTheClassStyleTheTimeAndTheDistance)
{
    HWND plain = Make(L"PlainInputWnd", 0, 200);
    struct Case {
        HWND hwnd;
        int secondX;
        unsigned pauseMs;
        bool doubled;
    };
    hl::HeldClock held;  // the pause is the one the case gives, not the machine's pace too
    const Case cases[] = {
        { m_a, 10, 100, true },
        { m_a, 10, 600, false },  // too slow
        { m_a, 20, 100, false },  // too far
        { plain, 10, 100, false },  // class without CS_DBLCLKS
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x=" << c.secondX << " pause=" << c.pauseMs);
        g_inputSeen.clear();
        RECT r;
        GetWindowRect(c.hwnd, &r);
        // The cases treat a 600 ms pause as too slow, so 1000 ms keeps one case's clicks from
        // pairing with the previous case's clicks.
        hl::Advance(1000);  // a fresh start for every case
        hl::Click(r.left + 10, r.top + 10);
        hl::PumpMessages();
        hl::Advance(c.pauseMs);
        hl::Click(r.left + c.secondX, r.top + 10);
        hl::PumpMessages();
        // In a double click, only the second press changes, arriving as WM_LBUTTONDBLCLK. Both
        // releases stay WM_LBUTTONUP.
        const std::vector<UINT> want = c.doubled ? std::vector<UINT> { WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP }
                                                 : std::vector<UINT> { WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP };
        EXPECT_EQ(Messages(c.hwnd, { WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK }), want);
    }
    DestroyWindow(plain);
}

TEST_F(Input, RightButtonReleaseAsksForAContextMenuInScreenCoordinates)
{
    // Screen x 330 falls on B, whose left edge is at 300.
    hl::Click(330, 40, hl::Right);
    hl::PumpMessages();
    EXPECT_EQ(Messages(m_b, { WM_RBUTTONDOWN, WM_RBUTTONUP, WM_CONTEXTMENU }),
              (std::vector<UINT> { WM_RBUTTONDOWN, WM_RBUTTONUP, WM_CONTEXTMENU }));
    const InputSeen* menu = Last(m_b, WM_CONTEXTMENU);
    // WM_CONTEXTMENU carries screen x 330, not B's client x 30. The y value is 40 either way,
    // because B's top is 0.
    EXPECT_EQ(GET_X_LPARAM(menu->lParam), 330);
    EXPECT_EQ(GET_Y_LPARAM(Last(m_b, WM_RBUTTONUP)->lParam), 40);
}

TEST_F(Input, WheelCarriesTheScreenPointAndTheDelta)
{
    // One notch toward the user, delivered to B, the window under (320, 30).
    hl::Wheel(-WHEEL_DELTA, 320, 30);
    hl::PumpMessages();
    const InputSeen* wheel = Last(m_b, WM_MOUSEWHEEL);
    ASSERT_NE(wheel, nullptr);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel->wParam), -120);
    // Wheel messages carry screen coordinates: 320 here, not B's client x 20.
    EXPECT_EQ(GET_X_LPARAM(wheel->lParam), 320);
}

TEST_F(Input, ClickActivatesAndFocusesDisabledAndClickThroughWindowsTakeNothing)
{
    // B was created and shown after A, so it starts out active.
    ASSERT_EQ(GetActiveWindow(), m_b);  // the last one shown
    hl::Click(50, 50);
    hl::PumpMessages();
    EXPECT_EQ(GetActiveWindow(), m_a);
    EXPECT_EQ(GetFocus(), m_a);
    ASSERT_NE(Last(m_a, WM_ACTIVATE), nullptr);
    EXPECT_EQ(LOWORD(Last(m_a, WM_ACTIVATE)->wParam), WA_CLICKACTIVE);
    ASSERT_NE(Last(m_b, WM_ACTIVATE), nullptr);
    EXPECT_EQ(LOWORD(Last(m_b, WM_ACTIVATE)->wParam), WA_INACTIVE);

    EnableWindow(m_a, FALSE);
    g_inputSeen.clear();
    hl::Click(50, 50);
    hl::PumpMessages();
    EXPECT_TRUE(Messages(m_a, { WM_LBUTTONDOWN, WM_LBUTTONUP }).empty());
    hl::PressKey('A');  // the focus stays on the window a modal dialog disabled: keys reach nothing
    hl::PumpMessages();
    EXPECT_TRUE(Messages(m_a, { WM_KEYDOWN, WM_CHAR, WM_KEYUP }).empty());
    EnableWindow(m_a, TRUE);
    hl::PressKey('A');
    hl::PumpMessages();
    EXPECT_EQ(Messages(m_a, { WM_KEYDOWN }).size(), 1u);

    HWND glass = Make(L"InputWnd", 0, 0, WS_EX_TRANSPARENT);  // over A, lets clicks through
    g_inputSeen.clear();
    hl::Click(60, 60);
    hl::PumpMessages();
    EXPECT_TRUE(Messages(glass, { WM_LBUTTONDOWN }).empty());
    EXPECT_EQ(Messages(m_a, { WM_LBUTTONDOWN }).size(), 1u);
    DestroyWindow(glass);
}

TEST_F(Input, KeysMakeCharactersAndKeyStateFollowsThem)
{
    SetFocus(m_a);
    g_inputSeen.clear();
    hl::KeyDown(VK_SHIFT);
    hl::PressKey('A');
    hl::PumpMessages();
    // A negative GetKeyState value means the high bit is set: Shift is down.
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    hl::KeyUp(VK_SHIFT);
    hl::KeyDown(VK_MENU);
    hl::PressKey('F');
    hl::KeyUp(VK_MENU);
    // The committed text is expected to show up both as WM_IME_CHAR and as WM_CHAR, one of each
    // per character, as the last two checks require.
    hl::CommitText(L"中文");
    hl::PumpMessages();
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    std::vector<std::pair<UINT, WPARAM>> got;
    for (const InputSeen& s : g_inputSeen)
        if (s.hwnd == m_a && (s.msg == WM_CHAR || s.msg == WM_SYSCHAR || s.msg == WM_SYSKEYDOWN || (s.msg == WM_KEYDOWN && s.wParam == 'A')))
            got.emplace_back(s.msg, s.wParam);
    const std::vector<std::pair<UINT, WPARAM>> want {
        { WM_KEYDOWN, 'A' }, { WM_CHAR, 'A' },                 // Shift+A
        { WM_SYSKEYDOWN, VK_MENU }, { WM_SYSKEYDOWN, 'F' }, { WM_SYSCHAR, 'f' },  // Alt+F
        { WM_CHAR, L'中' }, { WM_CHAR, L'文' },                // an input method's commit
    };
    EXPECT_EQ(got, want);
    EXPECT_EQ(Messages(m_a, { WM_IME_CHAR }).size(), 2u);
}

// Escape belongs to a drag: while a window holds the mouse with the left button down, Escape goes
// to that window, not to the focus (whose Escape may close a window). Other keys, and Escape once
// the button is up, go to the focus.
TEST_F(Input, EscapeDuringADragGoesToTheWindowThatDrags)
{
    const HWND dragged = Make(L"InputWnd", 600, 0, WS_EX_NOACTIVATE);  // takes the mouse, never the keys
    SetFocus(m_b);
    hl::PumpMessages();
    g_inputSeen.clear();
    hl::MoveMouse(650, 50);
    hl::PressButton(hl::Left, 650, 50);
    // The button is still down and the new window holds the capture, so the Escape pressed next
    // belongs to the drag.
    hl::MoveMouse(700, 80);
    hl::PressKey(VK_ESCAPE);
    hl::PressKey('A');
    hl::ReleaseButton(hl::Left, 700, 80);
    // The button is up now, so this Escape goes to the focus window, B.
    hl::PressKey(VK_ESCAPE);
    hl::PumpMessages();
    const auto keysOf = [](HWND hwnd) {
        std::vector<WPARAM> keys;
        for (const InputSeen& s : g_inputSeen)
            if (s.hwnd == hwnd && s.msg == WM_KEYDOWN)
                keys.push_back(s.wParam);
        return keys;
    };
    EXPECT_EQ(keysOf(dragged), std::vector<WPARAM> { VK_ESCAPE });
    EXPECT_EQ(keysOf(m_b), (std::vector<WPARAM> { 'A', VK_ESCAPE }));
    DestroyWindow(dragged);
}

TEST_F(Input, FocusMovesWithKillAndSetFocus)
{
    SetFocus(m_a);
    g_inputSeen.clear();
    // SetFocus returns the window that had the focus before the call.
    EXPECT_EQ(SetFocus(m_b), m_a);
    ASSERT_NE(Last(m_a, WM_KILLFOCUS), nullptr);
    // WM_KILLFOCUS names the window gaining the focus, and WM_SETFOCUS names the one losing it.
    EXPECT_EQ(reinterpret_cast<HWND>(Last(m_a, WM_KILLFOCUS)->wParam), m_b);
    EXPECT_EQ(reinterpret_cast<HWND>(Last(m_b, WM_SETFOCUS)->wParam), m_a);
    // Focusing B, a top-level window, also makes it the active window.
    EXPECT_EQ(GetActiveWindow(), m_b);
}

TEST_F(Input, CaptionDragMovesTheWindowAndBordersResizeIt)
{
    // A caption hit turns the press on A into DefWindowProc's move loop.
    g_hitTest = HTCAPTION;
    hl::PressButton(hl::Left, 50, 10);
    hl::MoveMouse(150, 60);
    hl::ReleaseButton(hl::Left, 150, 60);
    hl::PumpMessages();
    RECT r;
    GetWindowRect(m_a, &r);
    // The pointer went from (50, 10) to (150, 60), a shift of (100, 50), so A moves from (0, 0) to
    // (100, 50) and keeps its size.
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.top, 50);
    EXPECT_EQ(r.right - r.left, 200);
    EXPECT_EQ(Messages(m_a, { WM_ENTERSIZEMOVE, WM_EXITSIZEMOVE }), (std::vector<UINT> { WM_ENTERSIZEMOVE, WM_EXITSIZEMOVE }));

    // The whole drag came in while the press still waited (a busy program): the move counts from
    // where the press was, not from where the pointer already is.
    SetWindowPos(m_a, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // InputProc replays moves to (100, 40) and (160, 70) and then a release during this press. The
    // drag counts from the press at (60, 20), so the shift is again (100, 50).
    g_moveOnCaptionPress = true;
    hl::PressButton(hl::Left, 60, 20);  // not a double click
    hl::PumpMessages();
    GetWindowRect(m_a, &r);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.top, 50);

    g_hitTest = HTBOTTOMRIGHT;
    // A now spans (100, 50) to (300, 150), so (299, 149) is its bottom-right pixel. A move of (40,
    // 20) makes the window 240x120.
    hl::PressButton(hl::Left, 299, 149);
    hl::MoveMouse(339, 169);
    hl::ReleaseButton(hl::Left, 339, 169);
    hl::PumpMessages();
    GetWindowRect(m_a, &r);
    EXPECT_EQ(r.right - r.left, 240);
    EXPECT_EQ(r.bottom - r.top, 120);
    const InputSeen* size = Last(m_a, WM_SIZE);
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(LOWORD(size->lParam), 240);
}

// A window that answers WM_SIZING has the last word on each size the loop gives it: kept inside
// its bounds, it is never sized past them, not even while the button is still held.
TEST_F(Input, BorderSizingTakesEachSizeAsTheWindowAdjustsIt)
{
    g_hitTest = HTBOTTOMRIGHT;
    // The pointer ends at (420, 320), but WM_SIZING keeps the right edge at 250 and the bottom at
    // 130.
    g_sizingBounds = { 0, 0, 250, 130 };
    hl::PressButton(hl::Left, 199, 99);
    hl::MoveMouse(400, 300);
    hl::MoveMouse(420, 320);
    hl::ReleaseButton(hl::Left, 420, 320);
    hl::PumpMessages();
    // Reset here so no later test has its sizing clipped.
    g_sizingBounds = {};
    RECT r;
    GetWindowRect(m_a, &r);
    EXPECT_EQ(r.right, 250);
    EXPECT_EQ(r.bottom, 130);
    int sizes = 0;
    // Every WM_SIZE sent while the loop ran is checked, not just the final one, so no intermediate
    // size may pass the bounds.
    for (const InputSeen& s : g_inputSeen) {
        if (s.hwnd != m_a || s.msg != WM_SIZE)
            continue;
        ++sizes;
        EXPECT_LE(LOWORD(s.lParam), 250);
        EXPECT_LE(HIWORD(s.lParam), 130);
    }
    EXPECT_GT(sizes, 0);
}

TEST_F(Input, LowLevelMouseHookSeesTheReleaseFirstAndCanSwallowIt)
{
    // The hook procedure is a lambda without captures, so it reaches the log and its own handle
    // through these statics.
    static std::vector<WPARAM> s_hooked;
    static HHOOK s_hook = nullptr;
    s_hooked.clear();
    s_hook = SetWindowsHookEx(WH_MOUSE_LL, [](int code, WPARAM wParam, LPARAM lParam) -> LRESULT {
        s_hooked.push_back(wParam);
        if (code == HC_ACTION && wParam == WM_LBUTTONUP) {
            // Returning 1 swallows this release. Since the hook has removed itself, the second
            // click reaches the window with no hook involved.
            UnhookWindowsHookEx(s_hook);  // removes itself at the first release, as drag handles do
            return 1;
        }
        return CallNextHookEx(s_hook, code, wParam, lParam);
    }, nullptr, 0);
    ASSERT_NE(s_hook, nullptr);
    hl::Click(50, 50);
    hl::Click(60, 50);
    hl::PumpMessages();
    // The hook saw only the first click's move, press and release.
    EXPECT_EQ(s_hooked, (std::vector<WPARAM> { WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP }));
    // The swallowed release never reached the window; the next click did, without the hook.
    EXPECT_EQ(Messages(m_a, { WM_LBUTTONDOWN, WM_LBUTTONUP }), (std::vector<UINT> { WM_LBUTTONDOWN, WM_LBUTTONDOWN, WM_LBUTTONUP }));
    // A second hook id, 13, is expected to be refused: the call returns null.
    EXPECT_EQ(SetWindowsHookEx(13, [](int, WPARAM, LPARAM) -> LRESULT { return 0; }, nullptr, 0), nullptr);
}

TEST_F(Input, ClipboardKeepsWideText)
{
    ASSERT_TRUE(OpenClipboard(m_a));
    // EmptyClipboard removes every format, so no text is available until SetClipboardData runs.
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    const wchar_t text[] = L"剪贴板 text";
    EXPECT_NE(SetClipboardData(CF_UNICODETEXT, const_cast<wchar_t*>(text)), nullptr);
    EXPECT_TRUE(CloseClipboard());
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    // A different window, B, opens the clipboard and reads back what A stored. The strings are
    // compared by content.
    ASSERT_TRUE(OpenClipboard(m_b));
    auto* got = static_cast<const wchar_t*>(GetClipboardData(CF_UNICODETEXT));
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(got, text);
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), nullptr);  // closed
}

}  // namespace
