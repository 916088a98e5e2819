// The keys of the editor's windows on the headless display: where Tab goes round the export
// dialog in each of its modes, a focused combo opened and stepped from the keyboard, what Space,
// Return and Escape do on each window's buttons, and Escape in the main window's free text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "EditorTestSupport.h"
#include "MainWndFixture.h"
#include "base/StringHelpers.h"
#include "editor/dialogs/HisToryWnd.h"
#include "editor/dialogs/MessageWnd.h"
#include "editor/dialogs/VideoPup.h"
#include "editor/mainwnd/MainWnd.h"
#include "platform/CommDlg.h"
#include "ui/controls/ComboUI.h"

namespace hl = platform::headless;

namespace {

constexpr UINT kExportAnswer = CVideoPup::kExport;

// Returns "(none)" when nothing has the focus, so a Tab that lands on no control still shows up as
// a name in the visited list.
std::wstring FocusName(SkinUI::CPaintManagerUI& pm)
{
    SkinUI::CControlUI* focus = pm.GetFocus();
    return focus ? std::wstring(focus->GetName().GetData()) : L"(none)";
}

// The controls Tab visits from no focus, until it comes round to the first again.
std::vector<std::wstring> TabRound(SkinUI::CPaintManagerUI& pm)
{
    // Clears the focus first so the first Tab goes to the first tab stop. The loop stops when the
    // first name comes round again, and that name is not added twice. For example, closebtn … Open
    // and then closebtn returns seven names. The twenty presses bound the loop if the ring never
    // closes.
    pm.SetFocus(nullptr);
    DispatchAsTheLoopDoes();
    std::vector<std::wstring> visited;
    for (int i = 0; i < 20; ++i) {
        hl::PressKey(VK_TAB);
        DispatchAsTheLoopDoes();
        const std::wstring name = FocusName(pm);
        if (!visited.empty() && name == visited.front())
            break;
        visited.push_back(name);
    }
    return visited;
}

SkinUI::CComboUI* ComboOf(SkinUI::CPaintManagerUI& pm, const wchar_t* name)
{
    // The name must exist: FindControl's result is used without a check, and the cast relies on
    // GetInterface(L"Combo") answering with the combo.
    return static_cast<SkinUI::CComboUI*>(pm.FindControl(name)->GetInterface(L"Combo"));
}

// A window that the key left open is closed with this result once everything the key started is
// done: a timer comes due only when no message is waiting.
constexpr UINT kLeftOpen = 99;
// Kills its timer before posting, so WM_CLOSE with kLeftOpen is posted once. A case that expects
// kLeftOpen therefore shows that the key itself did not close the window.
void CloseWhenIdle(HWND window)
{
    ::SetTimer(window, 0x5EED, 0, [](HWND hwnd, UINT, UINT_PTR id, DWORD) {
        ::KillTimer(hwnd, id);
        ::PostMessage(hwnd, WM_CLOSE, kLeftOpen, 0);
    });
}

class WindowKeys : public testing::Test {
protected:
    void SetUp() override
    {
        // hl::Use switches the tests to the headless display; every key and mouse event below goes
        // through it.
        ASSERT_TRUE(hl::Use());
        ASSERT_TRUE(InstallLinkedSkins());
        const std::string data = FreshFolder("keysdata");
        FreshFolder("keysdata/Config");
        // The data folder gets a Config subfolder and a trailing slash. The old output folder and
        // the name "clip" stand for an earlier export's settings that the export dialog starts
        // from.
        m_main.m_strDataFolder = AnsiToWide(data) + L"/";
        m_main.m_strOutFolder = L"/old/out";
        m_main.m_exportInfo.name = L"clip";
        // Every folder browser the dialogs open comes here instead, and is counted in m_browsers.
        platform::SetDesktopDialogHook([this](const std::vector<std::string>&, std::string&) {
            ++m_browsers;
            return 1;  // the user cancels the folder browser
        });
    }
    void TearDown() override
    {
        // Removes the hook so a later test's browser is not counted into this fixture once it is
        // gone. The pump then handles the messages the test left queued.
        platform::SetDesktopDialogHook(nullptr);
        hl::PumpMessages();
    }

    // Opens the export dialog in `mode`, lets `act` work on it, then runs it to its result.
    template <class Act>
    UINT RunExportDialog(const std::wstring& mode, Act act)
    {
        CVideoPup dialog(&m_main, mode);
        EXPECT_NE(dialog.CreateOwned(nullptr), nullptr);
        // Lets the new dialog handle its first messages before `act` sets focus or presses keys.
        DispatchAsTheLoopDoes();
        act(dialog.GetPaintManager());
        // Must come before ShowModal, which blocks. The modal result is whatever closed the dialog
        // first: the key that `act` pressed, or the idle close.
        CloseWhenIdle(dialog.GetHWND());
        return dialog.ShowModal();
    }

    // The fixture never opens this as a window. Dialogs are given its address and read or write
    // its fields, such as m_exportInfo.
    CMainWnd m_main;
    int m_browsers = 0;
};

}  // namespace

TEST_F(WindowKeys, TabGoesRoundEveryControlOfTheExportDialogInReadingOrder)
{
    struct Case {
        const char* name;
        std::wstring mode;
        bool customSize;
        std::vector<std::wstring> order;
    };
    const Case cases[] = {
        { "every row", L"", false, { L"closebtn", L"FileName", L"VideoFormat", L"Resolution", L"Dircte", L"Change", L"Open" } },
        { "a size of one's own", L"", true,
          { L"closebtn", L"FileName", L"VideoFormat", L"Resolution", L"Width", L"Height", L"Dircte", L"Change", L"Open" } },
        { "no name", L"SengVideo", false, { L"closebtn", L"VideoFormat", L"Resolution", L"Dircte", L"Change", L"Open" } },
        { "a GIF", L"gif", false, { L"closebtn", L"Dircte", L"Change", L"Open" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunExportDialog(c.mode, [&](SkinUI::CPaintManagerUI& pm) {
            if (c.customSize) {
                // Item 1 of Resolution is the size of one's own here. The dispatch lets Width and
                // Height appear before the Tab round starts.
                ComboOf(pm, L"Resolution")->SelectItem(1);
                DispatchAsTheLoopDoes();
            }
            EXPECT_EQ(TabRound(pm), c.order);
        });
    }
}

TEST_F(WindowKeys, AFocusedComboOpensWithF4OrAltDownAndStepsWithTheArrows)
{
    const UINT result = RunExportDialog(L"", [&](SkinUI::CPaintManagerUI& pm) {
        SkinUI::CComboUI* format = ComboOf(pm, L"VideoFormat");
        pm.SetFocus(format);
        // On the closed combo, Down steps from the first format (0) to 1 without opening the list.
        hl::PressKey(VK_DOWN);
        DispatchAsTheLoopDoes();
        EXPECT_EQ(format->GetCurSel(), 1) << "Down steps to the next format";
        struct Opening {
            const char* how;
            std::vector<int> keys;  // pressed in order, each let go before the next
            int close;
            int selectionAfter;
        };
        // F4 opens the list and Down moves to 2, which Return keeps. Alt+Down opens it again and
        // Down moves to 3, but Escape goes back to 2. That is why both openings expect 2.
        const Opening openings[] = {
            { "F4, Down, Return", { VK_F4 }, VK_RETURN, 2 },
            { "Alt+Down, Down, Escape", { VK_MENU, VK_DOWN }, VK_ESCAPE, 2 },  // Escape goes back to the one it opened on
        };
        for (const Opening& o : openings) {
            SCOPED_TRACE(o.how);
            // Keys go down in order and come up in reverse, so Alt is still held when Down is
            // pressed.
            for (int key : o.keys)
                hl::KeyDown(key);
            for (auto key = o.keys.rbegin(); key != o.keys.rend(); ++key)
                hl::KeyUp(*key);
            DispatchAsTheLoopDoes();
            ASSERT_TRUE(format->IsDropOpen()) << "the list did not open";
            hl::PressKey(VK_DOWN);
            hl::PressKey(o.close);
            // The list closes over later messages; the ten passes bound the wait if it never does.
            for (int i = 0; i < 10 && format->IsDropOpen(); ++i)
                DispatchAsTheLoopDoes();
            EXPECT_FALSE(format->IsDropOpen());
            EXPECT_EQ(format->GetCurSel(), o.selectionAfter);
            EXPECT_EQ(pm.GetFocus(), format) << "the focus came back to the combo";
        }
        pm.SetFocus(pm.FindControl(L"Open"));
        // Space on Open exports. The format written into m_exportInfo is the one at selection 2,
        // "mkv".
        hl::PressKey(VK_SPACE);
    });
    EXPECT_EQ(result, kExportAnswer);
    EXPECT_EQ(std::wstring(m_main.m_exportInfo.format.GetData()), L"mkv");
}

TEST_F(WindowKeys, SpaceAndReturnPressTheFocusedButtonAndEscapeCancelsInEveryWindow)
{
    enum Window { ExportDialog, QuestionBox, History };
    struct Case {
        Window window;
        const wchar_t* button;
        int key;
        UINT result;
        int browsers = 0;  // folder browsers the key opened
    };
    // The results are each window's ShowModal value for that button or key. Both Change cases
    // leave the dialog open (kLeftOpen) after one folder browser, which the hook cancels.
    const Case cases[] = {
        { ExportDialog, L"Open", VK_SPACE, kExportAnswer },
        { ExportDialog, L"Open", VK_RETURN, kExportAnswer },
        { ExportDialog, L"Open", VK_ESCAPE, 2 },
        { ExportDialog, L"closebtn", VK_SPACE, 1 },
        { ExportDialog, L"Change", VK_SPACE, kLeftOpen, 1 },
        { ExportDialog, L"Change", VK_RETURN, kLeftOpen, 1 },
        { QuestionBox, L"btn_ok", VK_SPACE, 1 },
        { QuestionBox, L"btn_cancel", VK_SPACE, 2 },
        { QuestionBox, L"btn_ok", VK_RETURN, 1 },
        { QuestionBox, L"btn_ok", VK_ESCAPE, 0 },
        { History, L"closebtn", VK_SPACE, 1 },
        { History, L"closebtn", VK_ESCAPE, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.button) + " key " + std::to_string(c.key) + " window " + std::to_string(c.window));
        m_browsers = 0;
        const auto press = [&](SkinUI::CPaintManagerUI& pm) {
            pm.SetFocus(pm.FindControl(c.button));
            // A failed ASSERT here only leaves the lambda. The window is still closed by
            // CloseWhenIdle, so the loop goes on.
            ASSERT_EQ(FocusName(pm), c.button);
            hl::PressKey(c.key);
        };
        UINT result = 0;
        if (c.window == ExportDialog) {
            result = RunExportDialog(L"", press);
        } else if (c.window == QuestionBox) {
            auto* box = new CMessageWnd(L"清空列表?", L"", L"", L"确定", L"取消", 1);  // deletes itself with its window
            ASSERT_NE(box->CreateOwned(nullptr), nullptr);
            DispatchAsTheLoopDoes();
            press(box->GetPaintManager());
            CloseWhenIdle(box->GetHWND());
            result = box->ShowModal();
        } else {
            // Lives on the stack for one case and is owned by the fixture's main object.
            CHisToryWnd history(&m_main);
            ASSERT_NE(history.CreateOwned(nullptr), nullptr);
            DispatchAsTheLoopDoes();
            press(history.GetPaintManager());
            CloseWhenIdle(history.GetHWND());
            result = history.ShowModal();
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(m_browsers, c.browsers);
    }
}

namespace {

class MainWindowKeys : public MainWndFixture {};

}  // namespace

TEST_F(MainWindowKeys, EscapeLeavesTheFreeTextAndAsksToQuitEverywhereElse)
{
    CMainWnd& w = Open();
    std::vector<std::wstring> asked;
    // Records each question asked and answers 0, so the editor stays open and the next case runs
    // on the same window.
    CMessageWnd::SetAnswerer([&](const CMessageWnd& box) {
        asked.push_back(box.GetMessageText());
        return 0;  // the user stays
    });
    struct Case {
        const char* where;
        SkinUI::CControlUI* field;
        bool asks;
    };
    const Case cases[] = {
        { "watermark text", w.m_pWaterTextRich, false },
        { "subtitle text", w.m_psubtitleText, false },
        { "a time field", w.m_pstartHour, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        // Reveal and the visible and enabled flags make the field focusable, so SetFocus can land
        // on it; the ASSERT checks that it did.
        Reveal(c.field);
        c.field->SetVisible(true);
        c.field->SetEnabled(true);
        Settle();
        asked.clear();
        w.GetPaintManager().SetFocus(c.field);
        ASSERT_EQ(w.GetPaintManager().GetFocus(), c.field);
        hl::PressKey(VK_ESCAPE);
        // A second pass lets a message posted while handling the Escape be handled too, before the
        // count of questions is read.
        DispatchAsTheLoopDoes();
        DispatchAsTheLoopDoes();
        EXPECT_EQ(asked.size(), c.asks ? 1u : 0u);
        EXPECT_TRUE(::IsWindow(w.GetHWND()));
        if (!c.asks) {
            EXPECT_NE(w.GetPaintManager().GetFocus(), c.field) << "Escape did not leave the text";
        }
    }
    // Clears the answerer so later boxes are not answered by a lambda that refers to this test's
    // `asked`.
    CMessageWnd::SetAnswerer({});
}

TEST_F(MainWindowKeys, F4OpensAFocusedListAndTabPassesByOneWaitingForItsOption)
{
    CMainWnd& w = Open();
    // The rotation box takes no input until its option is ticked: Tab does not stop there either.
    SkinUI::CControlUI* rotation = w.GetPaintManager().FindControl(L"Comspin");
    ASSERT_NE(rotation, nullptr);
    ASSERT_FALSE(rotation->IsMouseEnabled());
    // The rotation box is neither mouse-enabled nor a tab stop. Enabling the mouse makes it a tab
    // stop, which shows that the tab stop follows the mouse-enabled state.
    EXPECT_EQ(rotation->GetControlFlags() & SkinUI::ControlFlagTabStop, 0u);
    rotation->SetMouseEnabled(true);
    EXPECT_NE(rotation->GetControlFlags() & SkinUI::ControlFlagTabStop, 0u);

    auto* aspect = static_cast<SkinUI::CComboUI*>(w.m_pVideoAcpect->GetInterface(L"Combo"));
    ASSERT_NE(aspect, nullptr);
    Reveal(aspect);
    Settle();
    w.GetPaintManager().SetFocus(aspect);
    ASSERT_EQ(w.GetPaintManager().GetFocus(), aspect);
    hl::PressKey(VK_F4);
    DispatchAsTheLoopDoes();
    EXPECT_TRUE(aspect->IsDropOpen());
    hl::PressKey(VK_ESCAPE);
    for (int i = 0; i < 10 && aspect->IsDropOpen(); ++i)
        DispatchAsTheLoopDoes();
    EXPECT_FALSE(aspect->IsDropOpen());
}

// An Escape that reaches the main window while a window it owns drags (it took the mouse for an
// overlay's item or the crop frame, as a key read before the press was handled does) goes on to that
// drag, and the editor does not ask to quit.
TEST_F(MainWindowKeys, AnEscapeThatReachesTheMainWindowDuringAnOwnedWindowsDragGoesToTheDrag)
{
    // Takes the mouse capture on a left press, as a drag does, and counts each Escape it receives.
    class Dragging : public SkinUI::CWindowWnd {
    public:
        int escapes = 0;

    protected:
        const wchar_t* GetWindowClassName() const override { return L"WindowKeysDragging"; }
        LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override
        {
            if (uMsg == WM_LBUTTONDOWN)
                ::SetCapture(m_hWnd);
            if (uMsg == WM_KEYDOWN && wParam == VK_ESCAPE)
                ++escapes;
            return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
        }
    };
    CMainWnd& w = Open();
    std::vector<std::wstring> asked;
    CMessageWnd::SetAnswerer([&](const CMessageWnd& box) {
        asked.push_back(box.GetMessageText());
        return 0;
    });
    RECT main {};
    ::GetWindowRect(w.GetHWND(), &main);
    Dragging overlay;
    // An owned popup that does not take activation, 100 pixels into the main window and 200 by 150
    // in size. The press at main+150 lands 50 pixels into it.
    ASSERT_NE(overlay.Create(w.GetHWND(), L"", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE,
                             main.left + 100, main.top + 100, 200, 150),
              nullptr);
    Settle();
    hl::MoveMouse(main.left + 150, main.top + 150);
    hl::PressButton(hl::Left, main.left + 150, main.top + 150);
    DispatchAsTheLoopDoes();
    ASSERT_EQ(::GetCapture(), overlay.GetHWND());
    ::PostMessage(w.GetHWND(), WM_KEYDOWN, VK_ESCAPE, 0);
    DispatchAsTheLoopDoes();
    DispatchAsTheLoopDoes();
    // Exactly one Escape reaches the overlay, so the main window passed it on once and did not
    // also ask to quit.
    EXPECT_EQ(overlay.escapes, 1);
    EXPECT_TRUE(asked.empty()) << "the Escape asked to quit";
    // Ends the drag and destroys the overlay while the main window is still open. The answerer is
    // then reset as in the Escape test.
    hl::ReleaseButton(hl::Left, main.left + 150, main.top + 150);
    DispatchAsTheLoopDoes();
    ::DestroyWindow(overlay.GetHWND());
    CMessageWnd::SetAnswerer({});
}
