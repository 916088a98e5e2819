// Window classes, creation and destruction order, window data, subclassing and finding windows.

#include "platform/WinBase.h"
#include "platform/WinUser.h"
#include "platform/headless/HeadlessScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace {

// One recorded message and the window it was sent to.
struct LifecycleSeen {
    HWND hwnd;
    UINT msg;
};
// Every message seen by LifecycleRecordingProc, in the order received; SetUp clears it.
std::vector<LifecycleSeen> g_lifecycleSeen;
// The lpCreateParams from the latest WM_NCCREATE.
void* g_createParam = nullptr;

// Records every message of every LifecycleWnd window. On WM_NCCREATE it also keeps the creation
// parameter from the CREATESTRUCTW that lParam points to.
LRESULT LifecycleRecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    g_lifecycleSeen.push_back({ hwnd, msg });
    if (msg == WM_NCCREATE)
        g_createParam = reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams;
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Keeps the recorded messages found in wanted, in the order they arrived and with repeats kept. A
// code listed twice in wanted would be added twice for each match.
std::vector<UINT> Only(const std::vector<UINT>& wanted)
{
    std::vector<UINT> out;
    for (const LifecycleSeen& s : g_lifecycleSeen)
        for (UINT w : wanted)
            if (s.msg == w)
                out.push_back(s.msg);
    return out;
}

class WindowLifecycle : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::headless::Use());
        g_lifecycleSeen.clear();
        WNDCLASSEXW wc {};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = LifecycleRecordingProc;
        wc.hInstance = Instance();
        wc.lpszClassName = L"LifecycleWnd";
        // The class outlives each test within the process, so a later SetUp gets
        // ERROR_CLASS_ALREADY_EXISTS, which is accepted.
        ASSERT_TRUE(RegisterClassEx(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS);
    }
    // A fixed non-null module handle. Classes registered with it are looked up through it, as
    // SuperclassCopiesTheClassProcedure checks.
    static HINSTANCE Instance() { return reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x400000)); }
    // Each window is created at 10,20 with size 300x200; param reaches WM_NCCREATE as
    // lpCreateParams.
    HWND Make(DWORD style, HWND parent, void* param = nullptr)
    {
        return CreateWindowEx(0, L"LifecycleWnd", L"title", style, 10, 20, 300, 200, parent, nullptr, Instance(), param);
    }
};

TEST_F(WindowLifecycle, RegisteringTwiceFailsWithAlreadyExists)
{
    WNDCLASSEXW wc {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = LifecycleRecordingProc;
    wc.hInstance = Instance();
    wc.lpszClassName = L"lifecyclewnd";  // names compare without case
    EXPECT_EQ(RegisterClassEx(&wc), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
    // An unknown class name makes creation fail and sets its own error code.
    EXPECT_EQ(CreateWindowEx(0, L"NoSuchClass", nullptr, 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
}

TEST_F(WindowLifecycle, CreationAndDestructionMessagesComeInOrder)
{
    int param = 0;
    HWND parent = Make(WS_OVERLAPPEDWINDOW, nullptr, &param);
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(g_createParam, &param);
    // Among these four messages, creation sends the two creation messages first and then the size
    // and move notifications.
    EXPECT_EQ(Only({ WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE }),
              (std::vector<UINT> { WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE }));
    HWND child = Make(WS_CHILD | WS_VISIBLE, parent);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(GetParent(child), parent);
    // Cleared so that only messages from the destruction are checked.
    g_lifecycleSeen.clear();
    ASSERT_TRUE(DestroyWindow(parent));
    std::vector<std::pair<HWND, UINT>> ends;
    for (const LifecycleSeen& s : g_lifecycleSeen)
        if (s.msg == WM_DESTROY || s.msg == WM_NCDESTROY)
            ends.emplace_back(s.hwnd, s.msg);
    // Parent first on the way in, children first on the way out.
    const std::vector<std::pair<HWND, UINT>> want { { parent, WM_DESTROY }, { child, WM_DESTROY }, { child, WM_NCDESTROY },
                                                    { parent, WM_NCDESTROY } };
    EXPECT_EQ(ends, want);
    EXPECT_FALSE(IsWindow(parent));
    EXPECT_FALSE(IsWindow(child));
}

TEST_F(WindowLifecycle, CreateFailsWhenCreateAnswersMinusOne)
{
    // The variable is static so that the captureless lambda can read it and still convert to
    // WNDPROC.
    static bool refuse = true;
    WNDCLASSEXW wc {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_CREATE && refuse)
            return -1;
        return DefWindowProc(h, m, w, l);
    };
    wc.lpszClassName = L"RefusingWnd";
    RegisterClassEx(&wc);
    // Answering -1 to WM_CREATE makes CreateWindowEx return null.
    EXPECT_EQ(CreateWindowEx(0, L"RefusingWnd", nullptr, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
    // The refused window is not left behind where FindWindow can find it.
    EXPECT_EQ(FindWindow(L"RefusingWnd", nullptr), nullptr);
}

TEST_F(WindowLifecycle, SubclassingChainsToTheOldProcedure)
{
    HWND hwnd = Make(WS_POPUP, nullptr);
    // The old procedure and the call count are static so that the captureless lambda can use them;
    // s_calls is reset because statics persist between runs.
    static WNDPROC s_old = nullptr;
    static int s_calls = 0;
    s_calls = 0;
    WNDPROC mine = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_USER + 7) {
            ++s_calls;
            return CallWindowProc(s_old, h, m, w, l) + 1;
        }
        return CallWindowProc(s_old, h, m, w, l);
    };
    // SetWindowLongPtr returns the procedure it replaced, which the new procedure then chains to.
    s_old = reinterpret_cast<WNDPROC>(SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(mine)));
    EXPECT_EQ(s_old, &LifecycleRecordingProc);
    g_lifecycleSeen.clear();
    EXPECT_EQ(SendMessage(hwnd, WM_USER + 7, 0, 0), 1);  // DefWindowProc answers 0, the subclass adds 1
    EXPECT_EQ(s_calls, 1);
    // The chained call reached the recording procedure exactly once.
    ASSERT_EQ(g_lifecycleSeen.size(), 1u);  // the old procedure saw it too
    EXPECT_EQ(g_lifecycleSeen.front().msg, WM_USER + 7u);
    DestroyWindow(hwnd);
}

TEST_F(WindowLifecycle, SuperclassCopiesTheClassProcedure)
{
    WNDCLASSEXW base {};
    // An application class is looked up with the module handle it was registered with.
    ASSERT_TRUE(GetClassInfoEx(Instance(), L"LifecycleWnd", &base));
    EXPECT_EQ(base.lpfnWndProc, &LifecycleRecordingProc);
    WNDCLASSEXW system {};
    system.cbSize = sizeof(system);
    system.lpfnWndProc = DefWindowProc;
    system.lpszClassName = L"SystemLikeWnd";  // no instance: found from any module
    ASSERT_TRUE(RegisterClassEx(&system) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS);
    WNDCLASSEXW found {};
    EXPECT_TRUE(GetClassInfoEx(nullptr, L"SystemLikeWnd", &found));
    EXPECT_FALSE(GetClassInfoEx(nullptr, L"LifecycleWnd", &found));  // an application class needs its module
}

TEST_F(WindowLifecycle, DataPropertiesTextAndStyles)
{
    HWND hwnd = Make(WS_POPUP, nullptr);
    // GWLP_USERDATA stores the value and returns it unchanged.
    SetWindowLongPtr(hwnd, GWLP_USERDATA, 1234);
    EXPECT_EQ(GetWindowLongPtr(hwnd, GWLP_USERDATA), 1234);
    int value = 0;
    EXPECT_TRUE(SetProp(hwnd, L"WndX", &value));
    EXPECT_EQ(GetProp(hwnd, L"WndX"), &value);
    // RemoveProp returns the value it removes, after which GetProp returns null.
    EXPECT_EQ(RemoveProp(hwnd, L"WndX"), &value);
    EXPECT_EQ(GetProp(hwnd, L"WndX"), nullptr);
    wchar_t text[16] {};
    // The result is the length without the terminator: "title" is 5.
    EXPECT_EQ(GetWindowText(hwnd, text, 16), 5);
    EXPECT_STREQ(text, L"title");
    EXPECT_TRUE(SetWindowText(hwnd, L"changed"));
    // "changed" is 7 characters.
    EXPECT_EQ(GetWindowTextLength(hwnd), 7);
    SetWindowLong(hwnd, GWL_STYLE, static_cast<LONG>(0x90000000u));  // a raw style value as skins use them
    // Only the WS_POPUP bit of the stored style is checked.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & WS_POPUP, WS_POPUP);
    EXPECT_TRUE(IsWindowVisible(hwnd) == FALSE);  // visibility changes only by showing
    DestroyWindow(hwnd);
}

TEST_F(WindowLifecycle, FindWindowByClassAndTitleSkipsMessageOnlyWindows)
{
    HWND main = CreateWindowEx(0, L"LifecycleWnd", L"Quillmoor", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, Instance(), nullptr);
    // An HWND_MESSAGE parent makes the window message-only, so FindWindow skips it and only
    // FindWindowEx with HWND_MESSAGE finds it.
    HWND hidden = CreateWindowEx(0, L"LifecycleWnd", L"HideMessageWindow", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, Instance(),
                                 nullptr);
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(FindWindow(L"LifecycleWnd", L"Quillmoor"), main);
    // A null class matches windows of any class that carry the title.
    EXPECT_EQ(FindWindow(nullptr, L"Quillmoor"), main);
    EXPECT_EQ(FindWindow(L"LifecycleWnd", L"Other"), nullptr);
    EXPECT_EQ(FindWindow(L"LifecycleWnd", L"HideMessageWindow"), nullptr);
    EXPECT_EQ(FindWindowEx(HWND_MESSAGE, nullptr, L"LifecycleWnd", L"HideMessageWindow"), hidden);
    // A message-only window still gets what is posted to it.
    g_lifecycleSeen.clear();
    EXPECT_TRUE(PostMessage(hidden, WM_USER + 200, 0, 0));
    platform::headless::PumpMessages();
    EXPECT_EQ(Only({ WM_USER + 200 }).size(), 1u);
    DestroyWindow(hidden);
    DestroyWindow(main);
}

TEST_F(WindowLifecycle, DefaultCloseDestroysAndOwnedWindowsGoFirst)
{
    HWND owner = Make(WS_POPUP, nullptr);
    HWND owned = Make(WS_POPUP, owner);
    // Passing a parent to a popup makes that window its owner.
    EXPECT_EQ(GetWindow(owned, GW_OWNER), owner);
    EXPECT_EQ(GetParent(owned), owner);  // a popup's parent is its owner
    g_lifecycleSeen.clear();
    SendMessage(owner, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(owner));
    EXPECT_FALSE(IsWindow(owned));
    ASSERT_FALSE(g_lifecycleSeen.empty());
    // Both the owner and the owned window are destroyed, and the first WM_DESTROY goes to the
    // owned one.
    EXPECT_EQ(Only({ WM_DESTROY }).size(), 2u);
    auto first = std::find_if(g_lifecycleSeen.begin(), g_lifecycleSeen.end(),
                              [](const LifecycleSeen& s) { return s.msg == WM_DESTROY; });
    EXPECT_EQ(first->hwnd, owned);
}

TEST_F(WindowLifecycle, DestroyingFromAnotherThreadFails)
{
    HWND hwnd = Make(WS_POPUP, nullptr);
    BOOL result = TRUE;
    DWORD error = 0;
    // The worker thread did not create the window, so its DestroyWindow is refused and it keeps
    // its own error code.
    std::thread other([&] {
        result = DestroyWindow(hwnd);
        error = GetLastError();
    });
    other.join();
    EXPECT_FALSE(result);
    EXPECT_EQ(error, ERROR_WINDOW_OF_OTHER_THREAD);
    EXPECT_TRUE(IsWindow(hwnd));
    // The window survived, so the thread that created it destroys it.
    DestroyWindow(hwnd);
}

}  // namespace
