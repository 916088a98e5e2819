// The system "Edit" class: typing, selection, modes, clipboard, undo and its notifications.

#include "platform/WinUser.h"
#include "platform/headless/HeadlessScreen.h"
#include "support/HeadlessTyping.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hl = platform::headless;

namespace {

// Notification codes (the high word of each WM_COMMAND wParam) that the host received from its
// child edit; SetUp clears it and MakeEdit clears it again, so a test counts only what happens
// after its edit exists.
std::vector<WORD> g_codes;

// Host window procedure: it records the notification code of every WM_COMMAND, then hands every
// message, WM_COMMAND included, to DefWindowProc.
LRESULT HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COMMAND)
        g_codes.push_back(HIWORD(wParam));
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Reads at most 255 characters plus the terminator, which is enough for the short strings these
// tests type.
std::wstring TextOf(HWND hwnd)
{
    wchar_t buffer[256] {};
    GetWindowText(hwnd, buffer, 256);
    return buffer;
}

// EM_GETSEL writes the start and end positions through the two pointers; with only a caret, both
// hold the caret position.
std::pair<DWORD, DWORD> Selection(HWND edit)
{
    DWORD from = 0, to = 0;
    SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    return { from, to };
}

class EditControl : public testing::Test {
protected:
    // The registration result is not checked because the class may already exist from an earlier
    // test in the same process; CreateWindowEx finds it by name either way.
    void SetUp() override
    {
        ASSERT_TRUE(hl::Use());
        g_codes.clear();
        WNDCLASSEXW wc {};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = HostProc;
        wc.lpszClassName = L"EditHostWnd";
        RegisterClassEx(&wc);
        m_host = CreateWindowEx(0, L"EditHostWnd", nullptr, WS_POPUP | WS_VISIBLE, 0, 0, 400, 100, nullptr, nullptr, nullptr, nullptr);
        hl::PumpMessages();
    }
    void TearDown() override { DestroyWindow(m_host); }
    // Creates the edit as child id 7 inside the host and gives it the focus so that typed keys
    // reach it. It clears the codes last, so notifications from creation and focusing are not
    // counted.
    HWND MakeEdit(DWORD style = 0, const wchar_t* text = L"")
    {
        HWND edit = CreateWindowEx(0, L"Edit", text, WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | style, 10, 10, 300, 24, m_host,
                                   reinterpret_cast<HMENU>(7), nullptr, nullptr);
        SetFocus(edit);
        hl::PumpMessages();
        g_codes.clear();
        return edit;
    }
    HWND m_host = nullptr;
};

TEST_F(EditControl, TypingEditsAndTellsTheParent)
{
    HWND edit = MakeEdit();
    ASSERT_NE(edit, nullptr);
    TypeText(L"Hello 世界");
    EXPECT_EQ(TextOf(edit), L"Hello 世界");
    // One EN_CHANGE for each typed character: "Hello " is 6 characters plus 2 CJK characters,
    // giving 8.
    EXPECT_EQ(std::count(g_codes.begin(), g_codes.end(), EN_CHANGE), 8);
    // Backspace removes 界, Home moves the caret to the start and Delete removes "H", which leaves
    // "ello 世".
    hl::PressKey(VK_BACK);
    hl::PressKey(VK_HOME);
    hl::PressKey(VK_DELETE);
    hl::PumpMessages();
    EXPECT_EQ(TextOf(edit), L"ello 世");
    EXPECT_EQ(SendMessage(edit, EM_GETMODIFY, 0, 0), TRUE);
    // Setting the text puts the caret at 0 and clears the modified flag that typing had set.
    SetWindowText(edit, L"fresh");
    EXPECT_EQ(Selection(edit), (std::pair<DWORD, DWORD> { 0, 0 }));
    EXPECT_EQ(SendMessage(edit, EM_GETMODIFY, 0, 0), FALSE);
}

TEST_F(EditControl, SelectionIsReplacedAndExtendedByShiftArrows)
{
    HWND edit = MakeEdit(0, L"abcdef");
    // An end of -1 selects through the end of the text, which gives {0, 6} for the 6 characters.
    SendMessage(edit, EM_SETSEL, 0, -1);
    EXPECT_EQ(Selection(edit), (std::pair<DWORD, DWORD> { 0, 6 }));
    // Typing with a selection replaces the whole selected text.
    TypeText(L"x");
    EXPECT_EQ(TextOf(edit), L"x");
    SetWindowText(edit, L"one two");
    hl::PressKey(VK_END);
    hl::KeyDown(VK_SHIFT);
    hl::KeyDown(VK_CONTROL);
    hl::PressKey(VK_LEFT);  // a word to the left
    hl::KeyUp(VK_CONTROL);
    hl::KeyUp(VK_SHIFT);
    hl::PumpMessages();
    // From the caret at 7 (after "two"), a word to the left is position 4, the start of "two". The
    // pair is reported lower end first.
    EXPECT_EQ(Selection(edit), (std::pair<DWORD, DWORD> { 4, 7 }));
    // A wParam of TRUE makes the replacement undoable, so EM_UNDO can bring back "one two".
    SendMessage(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"three"));
    EXPECT_EQ(TextOf(edit), L"one three");
    EXPECT_TRUE(SendMessage(edit, EM_UNDO, 0, 0));
    EXPECT_EQ(TextOf(edit), L"one two");
}

TEST_F(EditControl, ModesLimitWhatCanBeTyped)
{
    struct Case {
        DWORD style;
        WPARAM limit;
        std::wstring typed, want;
    };
    const Case cases[] = {
        { ES_NUMBER, 0, L"a1b2", L"12" },        // digits only
        { 0, 3, L"abcdef", L"abc" },             // the length limit
        { ES_READONLY, 0, L"abc", L"" },         // nothing typed in
        { ES_PASSWORD, 0, L"pw", L"pw" },        // shown masked, kept as typed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << c.style);
        HWND edit = MakeEdit(c.style);
        // A limit of 0 means the case sends no EM_LIMITTEXT.
        if (c.limit)
            SendMessage(edit, EM_LIMITTEXT, c.limit, 0);
        TypeText(c.typed);
        EXPECT_EQ(TextOf(edit), c.want);
        // Each case's edit is destroyed so that the next edit is the only child left to take the
        // focus.
        DestroyWindow(edit);
    }
}

TEST_F(EditControl, ClipboardCopyAndPasteByKeys)
{
    HWND edit = MakeEdit(0, L"copy me");
    SetFocus(edit);
    // Ctrl+A selects "copy me" and Ctrl+C copies it. End collapses the selection to a caret after
    // the text, a space is typed, and Ctrl+V pastes the copy after it.
    hl::KeyDown(VK_CONTROL);
    hl::PressKey('A');
    hl::PressKey('C');
    hl::KeyUp(VK_CONTROL);
    hl::PressKey(VK_END);
    TypeText(L" ");
    hl::KeyDown(VK_CONTROL);
    hl::PressKey('V');
    hl::KeyUp(VK_CONTROL);
    hl::PumpMessages();
    EXPECT_EQ(TextOf(edit), L"copy me copy me");
}

TEST_F(EditControl, ClickPlacesTheCaretAndSuperclassesChainToTheClass)
{
    HWND edit = MakeEdit(0, L"abc");
    // The edit spans x 10 to 310 in a host placed at 0,0. At x 300 the click falls far right of
    // the 3 characters, so the caret goes to 3.
    hl::Click(300, 20);  // right of the text
    hl::PumpMessages();
    EXPECT_EQ(Selection(edit), (std::pair<DWORD, DWORD> { 3, 3 }));
    // x 11 is one pixel inside the edit's left edge, which is before "a", so the caret goes to 0.
    hl::Click(11, 20);  // before the first character
    hl::PumpMessages();
    EXPECT_EQ(Selection(edit), (std::pair<DWORD, DWORD> { 0, 0 }));

    WNDCLASSEXW base {};
    ASSERT_TRUE(GetClassInfoEx(nullptr, L"Edit", &base));
    // The variable is static so that the captureless lambda below can reach it; only a lambda
    // without captures converts to a WNDPROC.
    static WNDPROC s_base = base.lpfnWndProc;
    base.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) { return CallWindowProc(s_base, h, m, w, l); };
    base.lpszClassName = L"EditWnd";
    ASSERT_TRUE(RegisterClassEx(&base));
    // The window name is passed as creation text, and the base procedure, reached through the
    // forwarding lambda, stores it as the window text.
    HWND derived = CreateWindowEx(0, L"EditWnd", L"inherited", WS_CHILD, 0, 0, 100, 20, m_host, nullptr, nullptr, nullptr);
    EXPECT_EQ(TextOf(derived), L"inherited");
    DestroyWindow(derived);
}

}  // namespace
