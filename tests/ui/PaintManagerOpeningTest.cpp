// A window as it opens: the control it opens with the focus on keeps it through the first paint,
// marked as a keyboard focus, so what Return and Space press can be seen at once; and Return or
// Space held on whatever opened the window presses nothing in it until it has been let go.

#include "tests/ui/PaintManagerTest.h"

#include <gmock/gmock.h>

namespace pmtest {
namespace {

using testing::ElementsAre;

class PaintManagerOpening : public ManagedWindow {
protected:
    void SetUp() override
    {
        ManagedWindow::SetUp();
        m_a = AddLeaf(L"A", { 10, 10, 60, 40 });
        m_b = AddLeaf(L"B", { 70, 10, 120, 40 });
        // Attached but not painted yet: the window is still starting.
        m_manager->AttachDialog(m_box);
        m_attached = true;
    }
    Leaf *m_a = nullptr, *m_b = nullptr;
};

TEST_F(PaintManagerOpening, TheDefaultFocusHoldsThroughTheFirstPaintMarkedUntilAClick)
{
    m_manager->SetDefaultFocus(m_b);
    EXPECT_EQ(m_manager->GetFocus(), m_b) << "before the first paint too: a key may come before it";
    Pump();  // the first paint, which otherwise focuses the first tab stop
    EXPECT_EQ(m_manager->GetFocus(), m_b);
    EXPECT_TRUE(m_manager->IsFocusFromKeyboard()) << "its mark does not show";
    const POINT a = Screen(30, 20);
    hl::Click(a.x, a.y);
    Pump();
    EXPECT_EQ(m_manager->GetFocus(), m_a);
    EXPECT_FALSE(m_manager->IsFocusFromKeyboard()) << "a click's focus is shown unmarked";
}

TEST_F(PaintManagerOpening, ADefaultThatCannotTakeTheFocusLeavesTheFirstTabStopToTakeItUnmarked)
{
    m_b->SetVisible(false);
    m_manager->SetDefaultFocus(m_b);
    Pump();
    EXPECT_EQ(m_manager->GetFocus(), m_a);
    EXPECT_FALSE(m_manager->IsFocusFromKeyboard());
}

// A second window of the same kind, opened now: what a Return on the first one would open.
struct OpenedWindow {
    Log log;
    CPaintManagerUI manager;
    Box* box = new Box;
    Leaf* button = nullptr;
    HWND hwnd = nullptr;

    OpenedWindow()
    {
        hwnd = ::CreateWindowEx(0, L"PaintManagerTestWnd", nullptr, WS_POPUP | WS_VISIBLE, 400, 100, 200, 100, nullptr,
                                nullptr, nullptr, nullptr);
        ::SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&manager));
        manager.Init(hwnd, L"opened");
        button = new Leaf(&log, L"default", { 10, 10, 60, 40 });
        box->Add(button);
        manager.AttachDialog(box);  // the manager owns the tree
        manager.SetDefaultFocus(button);
        ::SetActiveWindow(hwnd);
        ::SetFocus(hwnd);
    }
    ~OpenedWindow()
    {
        ::SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
        ::DestroyWindow(hwnd);
    }
};

TEST_F(PaintManagerOpening, AKeyHeldWhenTheWindowOpenedPressesNothingThereUntilItIsLetGo)
{
    Pump();
    for (int key : { VK_RETURN, VK_SPACE }) {
        SCOPED_TRACE(key == VK_RETURN ? "Return" : "Space");
        ::SetActiveWindow(m_hwnd);
        ::SetFocus(m_hwnd);
        hl::KeyDown(key);  // on the first window: its press opens the second
        Pump();
        OpenedWindow opened;
        Pump();
        opened.log.clear();
        hl::KeyDown(key);  // held: the key repeats
        Pump();
        EXPECT_THAT(opened.log, ElementsAre()) << "the held key pressed the new window's default";
        hl::KeyUp(key);
        hl::PressKey(key);  // pressed anew, it presses
        Pump();
        EXPECT_THAT(opened.log, ElementsAre(L"default:keydown", L"default:char", L"default:keyup"));
    }
}

}  // namespace
}  // namespace pmtest
