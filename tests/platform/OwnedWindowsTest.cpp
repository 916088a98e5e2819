// Windows that belong to a window (its overlays, the overlays' own frames, its tips) go off the
// screen when it is minimised and come back with its restore, without taking the activation;
// one the program hid or showed meanwhile is left as the program decided.

#include "platform/WinUser.h"
#include "platform/headless/HeadlessScreen.h"

#include <gtest/gtest.h>

#include <string>

namespace hl = platform::headless;

namespace {

class OwnedWindows : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(hl::Use());
        WNDCLASSEXW wc {};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = L"OwnedWindowsTest";
        RegisterClassEx(&wc);
        m_owner = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, nullptr);
        m_overlay = Make(WS_VISIBLE, WS_EX_NOACTIVATE, m_owner);
        m_frame = Make(WS_VISIBLE, WS_EX_NOACTIVATE, m_overlay);  // owned by the overlay, as the crop frame is
        m_hidden = Make(WS_POPUP, WS_EX_TOOLWINDOW, m_owner);
        SetActiveWindow(m_owner);
        hl::PumpMessages();
        ASSERT_EQ(GetActiveWindow(), m_owner);
    }
    void TearDown() override
    {
        for (HWND hwnd : { m_frame, m_overlay, m_hidden, m_owner })
            DestroyWindow(hwnd);
        hl::PumpMessages();
    }
    HWND Make(DWORD style, DWORD exStyle, HWND owner)
    {
        return CreateWindowEx(exStyle, L"OwnedWindowsTest", nullptr, style, 100, 100, 300, 200, owner, nullptr, nullptr,
                              nullptr);
    }
    std::string Shown() const
    {
        std::string shown;
        for (HWND hwnd : { m_overlay, m_frame, m_hidden })
            shown += IsWindowVisible(hwnd) ? '1' : '0';
        return shown;
    }

    HWND m_owner = nullptr, m_overlay = nullptr, m_frame = nullptr, m_hidden = nullptr;
};

TEST_F(OwnedWindows, GoWithAMinimisedOwnerAndComeBackWithItsRestore)
{
    struct Case {
        const char* name;
        int restore;
        void (*meanwhile)(HWND overlay, HWND hidden);
        const char* minimised;  // overlay, frame, hidden
        const char* restored;
    };
    const Case cases[] = {
        { "left alone", SW_RESTORE, [](HWND, HWND) {}, "000", "110" },
        { "restored without the activation", SW_SHOWNOACTIVATE, [](HWND, HWND) {}, "000", "110" },
        { "the program hid the overlay", SW_RESTORE, [](HWND overlay, HWND) { ShowWindow(overlay, SW_HIDE); }, "000", "010" },
        { "the program showed another", SW_RESTORE, [](HWND, HWND hidden) { ShowWindow(hidden, SW_SHOWNA); }, "001", "111" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowWindow(m_owner, SW_MINIMIZE);
        c.meanwhile(m_overlay, m_hidden);
        hl::PumpMessages();
        EXPECT_EQ(Shown(), c.minimised);
        ShowWindow(m_owner, c.restore);
        hl::PumpMessages();
        EXPECT_EQ(Shown(), c.restored);
        EXPECT_NE(GetActiveWindow(), m_overlay);
        EXPECT_NE(GetActiveWindow(), m_frame);
        for (HWND hwnd : { m_overlay, m_frame })
            ShowWindow(hwnd, SW_SHOWNA);
        ShowWindow(m_hidden, SW_HIDE);
        SetActiveWindow(m_owner);
    }
}

}  // namespace
