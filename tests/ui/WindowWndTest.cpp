/*
 * Tests CWindowWnd on the headless platform: modal runs and their results, disabling the owner and
 * passing on WM_QUIT, centring in the work area, client resizing and subclassing. It then tests
 * CNotifyPump message maps, with rows for an exact sender versus any sender, chaining to a base
 * map and virtual windows, and the message names from UI__TraceMsg. TestWnd answers two private
 * messages, so a test can post a close before ShowModal starts and the modal loop itself handles
 * it. Each case creates its window before posting to it.
 */
#include "ui/core/WindowWnd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SkinTestSupport.h"
#include "ui/core/ControlUI.h"

using namespace SkinUI;

namespace {

// Messages above WM_APP cannot collide with system messages; this one closes with its wParam as
// the result.
constexpr UINT kCloseWithResult = WM_APP + 5;   // wParam: result for Close
// Closes through WM_SYSCOMMAND SC_CLOSE instead of Close, which carries no result.
constexpr UINT kCloseBySystemMenu = WM_APP + 6;

// `owner` is set by the test; `ownerWasDisabled` is sampled while the modal loop runs;
// `finalMessages` counts OnFinalMessage calls.
class TestWnd : public CWindowWnd {
public:
    HWND owner { nullptr };
    bool ownerWasDisabled { false };
    int finalMessages { 0 };

protected:
    const wchar_t* GetWindowClassName() const override { return L"WindowWndTest"; }
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override
    {
        if (uMsg == kCloseWithResult) {
            // Sampled before Close, while the modal loop still holds the owner disabled.
            ownerWasDisabled = owner != nullptr && !::IsWindowEnabled(owner);
            Close(static_cast<UINT>(wParam));
            return 0;
        }
        if (uMsg == kCloseBySystemMenu) {
            SendMessageW(WM_SYSCOMMAND, SC_CLOSE, 0);
            return 0;
        }
        return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
    }
    void OnFinalMessage(HWND) override { ++finalMessages; }
};

class WindowWndTest : public testing::Test {
protected:
    void SetUp() override { skintest::UseHeadless(); }
};

}  // namespace

// The posted close runs inside ShowModal, which returns its result, clears the HWND and triggers
// OnFinalMessage exactly once.
TEST_F(WindowWndTest, ShowModalReturnsThePostedCloseResult)
{
    TestWnd dialog;
    ASSERT_NE(dialog.Create(nullptr, L"dialog", WS_POPUP, 0, 10, 10, 200, 100), nullptr);
    dialog.PostMessageW(kCloseWithResult, 2);
    EXPECT_EQ(dialog.ShowModal(), 2u);
    EXPECT_EQ(dialog.GetHWND(), nullptr);
    EXPECT_EQ(dialog.finalMessages, 1);

    TestWnd other;
    ASSERT_NE(other.Create(nullptr, L"other", WS_POPUP | WS_SYSMENU, 0, 10, 10, 200, 100), nullptr);
    other.PostMessageW(kCloseBySystemMenu);
    EXPECT_EQ(other.ShowModal(), 0u);  // a sent WM_CLOSE carries no result
    EXPECT_EQ(other.ShowModal(), 0u);  // no window: returns at once
}

// A dialog that deletes itself once its window is gone, as the update dialog does: the modal loop
// ends without touching the deleted object (the sanitizer tree reports a read of it).
TEST_F(WindowWndTest, ShowModalOfADialogThatDeletesItselfEndsWithItsResult)
{
    // Deletes itself in OnFinalMessage; the counter lives in the test, so it can still be read
    // after the object is gone.
    class SelfDeleting : public TestWnd {
    public:
        explicit SelfDeleting(int& deleted) : m_deleted(deleted) { }

    protected:
        void OnFinalMessage(HWND) override
        {
            ++m_deleted;
            delete this;
        }

    private:
        int& m_deleted;
    };
    int deleted = 0;
    auto* dialog = new SelfDeleting(deleted);
    ASSERT_NE(dialog->Create(nullptr, L"self", WS_POPUP, 0, 10, 10, 200, 100), nullptr);
    dialog->PostMessageW(kCloseWithResult, 4);
    EXPECT_EQ(dialog->ShowModal(), 4u);
    EXPECT_EQ(deleted, 1);
}

// The owner is disabled during the modal run and enabled again afterwards. A WM_QUIT posted before
// the run ends it with 0 and leaves the dialog alive, and the quit is posted again with its code
// 7.
TEST_F(WindowWndTest, ShowModalDisablesTheOwnerAndPassesQuitOn)
{
    skintest::PlainWindow owner;
    TestWnd dialog;
    dialog.owner = owner.hwnd();
    ASSERT_NE(dialog.Create(owner.hwnd(), L"owned", WS_POPUP, 0, 10, 10, 200, 100), nullptr);
    dialog.PostMessageW(kCloseWithResult, 5);
    EXPECT_EQ(dialog.ShowModal(), 5u);
    EXPECT_TRUE(dialog.ownerWasDisabled);
    EXPECT_TRUE(::IsWindowEnabled(owner.hwnd()));

    TestWnd quitting;
    ASSERT_NE(quitting.Create(owner.hwnd(), L"quit", WS_POPUP, 0, 10, 10, 200, 100), nullptr);
    ::PostQuitMessage(7);
    EXPECT_EQ(quitting.ShowModal(), 0u);
    EXPECT_TRUE(::IsWindow(quitting.GetHWND()));
    EXPECT_TRUE(::IsWindowEnabled(owner.hwnd()));
    MSG msg {};
    ASSERT_TRUE(::PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));  // re-posted for the outer loop
    EXPECT_EQ(msg.wParam, 7u);
    ::DestroyWindow(quitting.GetHWND());
}

// Centring in the 1920 by 1040 work area gives (1920 - 400) / 2 = 760 and (1040 - 300) / 2 = 370;
// a window larger than the area goes to its top-left corner. An owned window centres on its owner
// instead: (200 - 100) / 2 = 50 and (100 - 60) / 2 = 20.
TEST_F(WindowWndTest, CenterWindowStaysInTheWorkArea)
{
    const struct {
        int width, height;
        POINT want;
    } cases[] = {
        { 400, 300, { 760, 370 } },   // 1920 x 1040 work area
        { 2000, 1200, { 0, 0 } },     // larger than the work area: its left and top
    };
    for (const auto& c : cases) {
        TestWnd wnd;
        ASSERT_NE(wnd.Create(nullptr, L"centre", WS_POPUP, 0, 5, 5, c.width, c.height), nullptr);
        wnd.CenterWindow();
        RECT rc {};
        ::GetWindowRect(wnd.GetHWND(), &rc);
        EXPECT_EQ(rc.left, c.want.x);
        EXPECT_EQ(rc.top, c.want.y);
        EXPECT_EQ(rc.right - rc.left, c.width);
        ::DestroyWindow(wnd.GetHWND());
    }
    skintest::PlainWindow owner(200, 100);  // at 0,0
    TestWnd owned;
    ASSERT_NE(owned.Create(owner.hwnd(), L"owned", WS_POPUP, 0, 500, 500, 100, 60), nullptr);
    owned.CenterWindow();
    RECT rc {};
    ::GetWindowRect(owned.GetHWND(), &rc);
    EXPECT_EQ(rc.left, 50);
    EXPECT_EQ(rc.top, 20);
    ::DestroyWindow(owned.GetHWND());
}

// A dimension given as -1 keeps its current value: the width stays and only the height becomes
// 300.
TEST_F(WindowWndTest, ResizeClientKeepsTheDimensionGivenAsMinusOne)
{
    TestWnd wnd;
    ASSERT_NE(wnd.Create(nullptr, L"resize", WS_OVERLAPPEDWINDOW, 0, 0, 0, 500, 400), nullptr);
    RECT before {};
    ::GetClientRect(wnd.GetHWND(), &before);
    wnd.ResizeClient(-1, 300);
    RECT after {};
    ::GetClientRect(wnd.GetHWND(), &after);
    EXPECT_EQ(after.right, before.right);
    EXPECT_EQ(after.bottom, 300);
    ::DestroyWindow(wnd.GetHWND());
}

// Subclass returns the window it took over; afterwards messages sent to that window reach TestWnd,
// and after Unsubclass they no longer do.
TEST_F(WindowWndTest, SubclassRoutesAnExistingWindowUntilUndone)
{
    skintest::PlainWindow plain;
    TestWnd wnd;
    ASSERT_EQ(wnd.Subclass(plain.hwnd()), plain.hwnd());
    ::SendMessage(plain.hwnd(), kCloseWithResult, 0, 0);  // reaches HandleMessage, which posts WM_CLOSE
    MSG msg {};
    EXPECT_TRUE(::PeekMessage(&msg, plain.hwnd(), WM_CLOSE, WM_CLOSE, PM_REMOVE));
    wnd.Unsubclass();
    ::SendMessage(plain.hwnd(), kCloseWithResult, 0, 0);
    EXPECT_FALSE(::PeekMessage(&msg, plain.hwnd(), WM_CLOSE, WM_CLOSE, PM_REMOVE));
}

// ---- message maps ----

namespace {

// "select" has two any-sender rows (A, then C), and "click" has an any-sender row plus an exact
// row for "closebtn". The _WL row passes wParam and lParam straight to Params.
class MapPump : public CNotifyPump {
public:
    std::vector<std::wstring> calls;
    void A(TNotifyUI&) { calls.push_back(L"A"); }
    void B(TNotifyUI&) { calls.push_back(L"B"); }
    void C(TNotifyUI&) { calls.push_back(L"C"); }
    void Params(WPARAM w, LPARAM l) { calls.push_back(L"P" + std::to_wstring(w) + L"," + std::to_wstring(l)); }
    UI_DECLARE_MESSAGE_MAP()
};

UI_BEGIN_MESSAGE_MAP(MapPump, CNotifyPump)
UI_ON_MSGTYPE(L"click", MapPump::A)
UI_ON_CLICK_CTRNAME(L"closebtn", MapPump::B)
UI_ON_MSGTYPE(L"select", MapPump::A)
UI_ON_MSGTYPE(L"select", MapPump::C)
UI_ON_MSGTYPE_WL(L"value", MapPump::Params)
UI_END_MESSAGE_MAP()

// Only a base map: the chain is followed.
class DerivedPump : public MapPump {
public:
    UI_DECLARE_MESSAGE_MAP()
};

// Adds only "other"; every other type is found by following the chain to MapPump's map.
UI_BEGIN_MESSAGE_MAP(DerivedPump, MapPump)
UI_ON_MSGTYPE(L"other", MapPump::B)
UI_END_MESSAGE_MAP()

}  // namespace

// A fresh pump for each case, and at most one handler may run: an exact sender beats the
// any-sender row, and of two any-sender rows the later one wins.
TEST(NotifyPump, ExactSenderRowWinsElseTheLastAnySenderRow)
{
    CControlUI closeButton, otherButton;
    closeButton.SetName(L"closebtn");
    otherButton.SetName(L"okbtn");
    const struct {
        const wchar_t* type;
        CControlUI* sender;
        const wchar_t* want;
    } cases[] = {
        { L"click", &closeButton, L"B" },  { L"click", &otherButton, L"A" }, { L"select", &otherButton, L"C" },
        { L"value", &otherButton, L"P3,4" }, { L"Click", &otherButton, L"" },  // types are case-sensitive
        { L"click", nullptr, L"" },  // no sender matches no row
        { L"other", &otherButton, L"B" },
    };
    for (const auto& c : cases) {
        // The trace shows the type's length, since the wide string cannot be streamed as it is.
        SCOPED_TRACE(testing::Message() << std::wstring(c.type).size());
        DerivedPump pump;
        TNotifyUI msg;
        msg.sType = c.type;
        msg.pSender = c.sender;
        msg.wParam = 3;
        msg.lParam = 4;
        pump.NotifyPump(msg);
        EXPECT_EQ(pump.calls.empty() ? std::wstring() : pump.calls.front(), c.want);
        EXPECT_LE(pump.calls.size(), 1u);
    }
}

// A second registration under the same name is refused. The virtual-window name matches regardless
// of case ("PAGE" finds "page"), and an unregistered name falls back to the main map. Removing a
// name twice fails the second time.
TEST(NotifyPump, VirtualWindowsTakeTheirOwnNotifications)
{
    MapPump main, page;
    EXPECT_TRUE(main.AddVirtualWnd(L"page", &page));
    EXPECT_FALSE(main.AddVirtualWnd(L"page", &main));
    CControlUI sender;
    sender.SetName(L"closebtn");
    TNotifyUI msg;
    msg.sType = L"click";
    msg.pSender = &sender;
    msg.sVirtualWnd = L"PAGE";
    main.NotifyPump(msg);
    EXPECT_EQ(page.calls, std::vector<std::wstring> { L"B" });
    EXPECT_TRUE(main.calls.empty());

    msg.sVirtualWnd = L"unregistered";
    main.NotifyPump(msg);
    EXPECT_EQ(main.calls, std::vector<std::wstring> { L"B" });
    EXPECT_TRUE(main.RemoveVirtualWnd(L"page"));
    EXPECT_FALSE(main.RemoveVirtualWnd(L"page"));
}

// Known messages are named; others are shown as 0x with at least four uppercase hex digits, so
// 0x12 becomes "0x0012".
TEST(TraceMsg, NamesKnownMessagesAndFormatsOthers)
{
    const struct {
        UINT msg;
        const wchar_t* want;
    } cases[] = {
        { WM_PAINT, L"WM_PAINT" }, { WM_GETTEXTLENGTH, L"WM_GETTEXTLENGTH" }, { WM_NCHITTEST, L"WM_NCHITTEST" },
        { 0x8001, L"0x8001" },     { 0x12, L"0x0012" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::wstring(UI__TraceMsg(c.msg)), c.want);
}
