// A window's controls and paint manager belong to the window's thread: touched from another thread
// they abort, naming the method; a tree not yet in a window may be built on any thread.
#include "PaintManagerTest.h"

#include <functional>
#include <thread>

namespace {

using namespace pmtest;

class UiThreadCheck : public ManagedWindow {};

void OnAnotherThread(const std::function<void()>& touch)
{
    std::thread(touch).join();
}

}  // namespace

#ifdef QUILL_UI_THREAD_CHECKS

TEST_F(UiThreadCheck, AWindowsControlsAndManagerAbortWhenTouchedFromAnotherThread)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Leaf* leaf = AddLeaf(L"leaf", { 0, 0, 50, 20 });
    Attach();
    struct Case { const char* touched; std::function<void()> touch; const char* says; };
    const Case cases[] = {
        { "text", [leaf] { leaf->SetText(L"elsewhere"); }, "CControlUI::SetText" },
        { "visibility", [leaf] { leaf->SetVisible(false); }, "CControlUI::SetVisible" },
        { "repaint", [leaf] { leaf->Invalidate(); }, "CControlUI::Invalidate" },
        { "lookup", [this] { m_manager->FindControl(L"leaf"); }, "CPaintManagerUI::FindControl" },
        { "timer", [this, leaf] { m_manager->SetTimer(leaf, 1, 100); }, "CPaintManagerUI::SetTimer" },
        { "notification", [this, leaf] { m_manager->SendNotify(leaf, L"click"); }, "CPaintManagerUI::SendNotify" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.touched);
        EXPECT_DEATH(OnAnotherThread(c.touch), c.says);
    }
    leaf->SetText(L"here");  // the window's own thread
    EXPECT_EQ(std::wstring(leaf->GetText().GetData()), L"here");
}

#endif

TEST_F(UiThreadCheck, ATreeIsBuiltOnAnyThreadBeforeItJoinsAWindow)
{
    OnAnotherThread([this] {
        Leaf* leaf = AddLeaf(L"built", { 0, 0, 50, 20 });
        leaf->SetText(L"made elsewhere");
        leaf->SetVisible(true);
    });
    Attach();
    CControlUI* built = m_manager->FindControl(L"built");
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(std::wstring(built->GetText().GetData()), L"made elsewhere");
}
