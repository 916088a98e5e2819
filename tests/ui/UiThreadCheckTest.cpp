// A window's controls and paint manager belong to the window's thread. Touched from another thread
// they abort, naming the method, in the test trees; a user's build reports each method once on
// standard error and goes on. A tree not yet in a window may be built on any thread.
#include "PaintManagerTest.h"

#include <functional>
#include <thread>

#include "platform/WinBase.h"
#include "ui/core/BlockingCheck.h"
#include "ui/core/UiThreadCheck.h"

namespace {

using namespace pmtest;

class UiThreadCheck : public ManagedWindow {};

void OnAnotherThread(const std::function<void()>& touch)
{
    std::thread(touch).join();
}

std::string StandardErrorOf(const std::function<void()>& run)
{
    testing::internal::CaptureStderr();
    run();
    return testing::internal::GetCapturedStderr();
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

}  // namespace

// Under the build's own policy: the test trees abort; a tree configured as a user's reports.
TEST_F(UiThreadCheck, AWindowsControlsAndManagerAreHeldToTheirThread)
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
    if (BuiltOffThreadPolicy() == OffThreadPolicy::kAbort) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.touched);
            EXPECT_DEATH(OnAnotherThread(c.touch), c.says);
        }
    } else {
        // One method may call another checked one: every method is named once however often it ran.
        const std::string reports = StandardErrorOf([&] {
            for (int round = 0; round < 2; ++round)
                for (const Case& c : cases)
                    OnAnotherThread(c.touch);
        });
        for (const Case& c : cases)
            EXPECT_EQ(Count(reports, std::string(c.says) + "("), 1u) << c.touched << ":\n" << reports;
        m_manager->KillTimer(leaf, 1);
    }
    leaf->SetText(L"here");  // the window's own thread
    EXPECT_EQ(std::wstring(leaf->GetText().GetData()), L"here");
}

// Both policies in any tree: what a user's build does with a breach, and what a test tree does.
TEST(UiThreadCheckPolicy, AUsersBuildReportsEachFunctionOnceAndGoesOnATestTreeAborts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const DWORD owner = ::GetCurrentThreadId();
    DWORD elsewhere = 0;
    const std::string reports = StandardErrorOf([&] {
        OnAnotherThread([&] {
            elsewhere = ::GetCurrentThreadId();
            for (const char* function : { "void Quill::First()", "void Quill::Second()", "void Quill::First()" })
                CheckOwnerThread(owner, function, OffThreadPolicy::kReportOnce);
            CheckOwnerThread(0, "void Quill::Unbound()", OffThreadPolicy::kReportOnce);
        });
        CheckOwnerThread(owner, "void Quill::OnItsThread()", OffThreadPolicy::kReportOnce);
    });
    EXPECT_EQ(Count(reports, "\n"), 2u) << reports;
    EXPECT_EQ(Count(reports, "void Quill::First() ran on thread " + std::to_string(elsewhere)), 1u) << reports;
    EXPECT_EQ(Count(reports, "void Quill::Second()"), 1u) << reports;
    EXPECT_NE(reports.find("its window's thread " + std::to_string(owner)), std::string::npos) << reports;

    EXPECT_DEATH(OnAnotherThread([owner] { CheckOwnerThread(owner, "void Quill::Third()", OffThreadPolicy::kAbort); }),
                 "Quill::Third\\(\\) ran on thread");
}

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

// Work that waits is held off a thread while it answers a window's message: a user's build names
// each such work once and goes on, a test tree aborts. Outside a window's message, and inside a
// scope that allows it again (a window's shut-down), it passes.
TEST(BlockingCheck, WaitingWhileAnsweringAMessageIsReportedOnceOrAborts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_TRUE(IsBlockingAllowed());
    const std::string reports = StandardErrorOf([] {
        CheckBlockingAllowed("void Quill::Outside()", OffThreadPolicy::kReportOnce);
        const ScopedBlockingDisallowed answering;
        for (const char* work : { "void Quill::Read()", "void Quill::Join()", "void Quill::Read()" })
            CheckBlockingAllowed(work, OffThreadPolicy::kReportOnce);
        {
            const ScopedBlockingAllowed closing;
            CheckBlockingAllowed("void Quill::AtShutDown()", OffThreadPolicy::kReportOnce);
        }
        EXPECT_FALSE(IsBlockingAllowed());
        OnAnotherThread([] { CheckBlockingAllowed("void Quill::OnAWorker()", OffThreadPolicy::kReportOnce); });
    });
    EXPECT_TRUE(IsBlockingAllowed());
    EXPECT_EQ(Count(reports, "\n"), 2u) << reports;
    EXPECT_EQ(Count(reports, "void Quill::Read() waits on thread"), 1u) << reports;
    EXPECT_EQ(Count(reports, "void Quill::Join()"), 1u) << reports;

    EXPECT_DEATH(
        {
            const ScopedBlockingDisallowed answering;
            CheckBlockingAllowed("void Quill::Sleep()", OffThreadPolicy::kAbort);
        },
        "Quill::Sleep\\(\\) waits on thread");
}
