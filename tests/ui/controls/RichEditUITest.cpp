/*
 * Tests the rich edit control through real windows, injected keys and mouse input, and the test
 * hooks for popup menus and for the factory that makes text services. After each test,
 * RichEditTest resets both hooks so that one test's failing factory or menu answer does not reach
 * the next. Open builds a window, clicks the named field to give it focus and clears the log. Type
 * sends each character as text, Press sends a full key stroke, and Held keeps a modifier down for
 * the length of a scope. Every input step is followed by Settle, so the assertions that come next
 * see the queued messages already handled.
 */
#include "ui/controls/RichEditUI.h"

#include <gtest/gtest.h>

#include "ControlTestSupport.h"
#include "ui/controls/TxtWinHost.h"
#include "ui/core/ControlFactory.h"
#include "ui/core/ScrollBarUI.h"

using namespace ctltest;

namespace {

// Builds the tag for a 60-pixel-high rich edit. For example, Edit(L"readonly=\"true\"", L"ro")
// gives <RichEdit name="ro" height="60" readonly="true"/>.
std::wstring Edit(const std::wstring& attributes, const std::wstring& name = L"edit")
{
    return L"<RichEdit name=\"" + name + L"\" height=\"60\" " + attributes + L"/>";
}

// Counts only lines that match the given line exactly.
int CountLines(const std::vector<std::wstring>& log, const std::wstring& line)
{
    return static_cast<int>(std::count(log.begin(), log.end(), line));
}

// Holds the modifier for the length of a scope, as a user's finger does.
class Held {
public:
    // The key goes down in the constructor and comes up in the destructor, and each is followed by
    // Settle. A Press made inside the scope therefore arrives with the modifier down.
    explicit Held(int vk) : m_vk(vk)
    {
        hl::KeyDown(vk);
        SkinHost::Settle();
    }
    ~Held()
    {
        hl::KeyUp(m_vk);
        SkinHost::Settle();
    }

private:
    int m_vk;
};

class RichEditTest : public ControlTest {
protected:
    // Puts back the default text-services factory and clears the menu hook, even when a test
    // failed partway through.
    void TearDown() override
    {
        CTxtWinHost::SetTextServicesFactory(nullptr);
        hl::SetPopupMenuAnswer(nullptr);
    }
    // Opens a window with the body, clicks into the named rich edit and clears the log.
    std::unique_ptr<SkinHost> Open(const std::wstring& body, const wchar_t* focus = L"edit")
    {
        // EXPECT rather than ASSERT, so the host is still returned and the test can report its own
        // failures. A null focus leaves every field unfocused.
        auto host = std::make_unique<SkinHost>(Skin(body));
        EXPECT_TRUE(host->Open(400, 300));
        if (focus)
            host->Click(focus);
        host->log.clear();
        return host;
    }
    static void Type(const std::wstring& text)
    {
        for (wchar_t c : text) {
            // Key 0 with the character given as text, so any character can be sent, including ones
            // that need a surrogate pair.
            hl::KeyDown(0, std::wstring(1, c));
            SkinHost::Settle();
        }
    }
    static void Press(int vk)
    {
        hl::PressKey(vk);
        SkinHost::Settle();
    }
    // Tab as the message loop sees it: the window's manager may take it to move the focus.
    static void PressTab(HWND hwnd)
    {
        // The fields are the window, the message, VK_TAB as wParam, then zero lParam, time and
        // point. Only when the manager declines the message is a real Tab key injected.
        MSG msg { hwnd, WM_KEYDOWN, VK_TAB, 0, 0, {} };
        if (!CPaintManagerUI::TranslateMessage(&msg))
            Press(VK_TAB);
        SkinHost::Settle();
    }
};

}  // namespace

// An enabled edit is a tab stop and sets the cursor, while a disabled one reports no flags. Before
// DoInit no text services exist, so reads come back empty and the format call fails.
TEST_F(RichEditTest, MadeByItsTagWithItsClassAndFlags)
{
    std::unique_ptr<CControlUI> made(CControlFactory::GetInstance()->CreateControl(L"CRichEditUI"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(std::wstring(made->GetClass()), L"RichEditUI");
    EXPECT_EQ(made->GetInterface(L"RichEdit"), made.get());
    EXPECT_NE(made->GetInterface(L"Container"), nullptr);
    EXPECT_EQ(made->GetControlFlags(), ControlFlagTabStop | ControlFlagSetCursor);
    made->SetEnabled(false);
    EXPECT_EQ(made->GetControlFlags(), 0u);
    auto* edit = static_cast<CRichEditUI*>(made.get());
    EXPECT_TRUE(edit->IsWantTab());
    EXPECT_TRUE(edit->IsMultiLine());
    EXPECT_EQ(edit->GetText(), L"");  // no text services before DoInit: empty results
    // make_unique value-initialises the structure, so a zeroed CHARFORMAT2W is passed.
    EXPECT_FALSE(edit->SetDefaultCharFormat(*std::make_unique<CHARFORMAT2W>()));
}

// Each case uses a new edit, so style bits never add up between cases. The default style already
// carries ES_MULTILINE, so every expected style keeps it except where multiline is set to false.
TEST_F(RichEditTest, AttributesSetStyleBitsAndFields)
{
    const struct {
        const wchar_t* key;
        const wchar_t* value;
        DWORD style;
    } cases[] = {
        { L"vscrollbar", L"true", ES_MULTILINE | WS_VSCROLL | ES_DISABLENOSCROLL },
        { L"autohscroll", L"TRUE", ES_MULTILINE | ES_AUTOHSCROLL },
        { L"multiline", L"true", ES_MULTILINE },  // only "false" changes it
        { L"multiline", L"false", 0 },
        { L"readonly", L"true", ES_MULTILINE | ES_READONLY },
        { L"password", L"true", ES_MULTILINE | ES_PASSWORD },
        { L"align", L"left center", ES_MULTILINE | ES_CENTER },  // checked left, center, right
        { L"align", L"right", ES_MULTILINE | ES_RIGHT },
    };
    for (const auto& c : cases) {
        CRichEditUI edit;
        edit.SetAttribute(c.key, c.value);
        EXPECT_EQ(edit.GetWinStyle(), c.style) << std::string(c.key, c.key + wcslen(c.key));
    }
    CRichEditUI edit;
    // "0,4" sets left to 0 and top to 4.
    edit.SetAttribute(L"textpadding", L"0,4");
    EXPECT_EQ(edit.GetTextPadding().top, 4);
    EXPECT_EQ(edit.GetTextPadding().left, 0);
    // Leading spaces before the colour are accepted.
    edit.SetAttribute(L"textcolor", L"  #FF102030");
    EXPECT_EQ(edit.GetTextColor(), 0xFF102030u);
    // With "left right", the later word wins, and DT_SINGLELINE is always added.
    edit.SetAttribute(L"tipvaluealign", L"left right");
    EXPECT_EQ(edit.GetTipValueAlign(), static_cast<UINT>(DT_SINGLELINE | DT_RIGHT));
    edit.SetAttribute(L"wanttab", L"false");
    EXPECT_FALSE(edit.IsWantTab());
}

// SetText raises one textchanged before it returns, even when the text is unchanged. Each typed
// character raises one more: three for the three typed characters, one of them a surrogate pair.
// Committed input-method text of two characters adds two more, bringing the count to five.
TEST_F(RichEditTest, TextChangedOnSetTextAndOnEveryTypedCharacter)
{
    auto host = Open(Edit(L"multiline=\"false\""));
    auto* edit = host->Find<CRichEditUI>(L"edit");
    // The length is read inside the handler, which shows the new text is already in place when the
    // notification is sent.
    int during = -1;
    host->onNotify = [&](TNotifyUI& msg) {
        if (msg.sType == L"textchanged")
            during = static_cast<int>(edit->GetText().GetLength());
    };
    edit->SetText(L"12");
    EXPECT_EQ(CountLines(host->log, L"textchanged:edit"), 1);  // exactly one, before SetText returns
    EXPECT_EQ(during, 2);
    edit->SetText(L"12");
    EXPECT_EQ(CountLines(host->log, L"textchanged:edit"), 2);
    host->log.clear();
    edit->SetSelAll();
    Type(L"中😀x");
    EXPECT_EQ(edit->GetText(), L"中😀x");
    EXPECT_EQ(CountLines(host->log, L"textchanged:edit"), 3);
    hl::CommitText(L"文字");
    SkinHost::Settle();
    EXPECT_EQ(edit->GetText(), L"中😀x文字");  // input-method text arrives once, not twice
    EXPECT_EQ(CountLines(host->log, L"textchanged:edit"), 5);
}

// maxchar 3 keeps "abc" of the six typed keys. Changing the drop flag must not clear ENM_CHANGE,
// so Backspace still notifies. A read-only edit refuses typing, and a password edit still returns
// its plain text through GetText.
TEST_F(RichEditTest, LimitReadOnlyPasswordAndTheKeptEventMask)
{
    auto host = Open(Edit(L"maxchar=\"3\"", L"edit") + Edit(L"readonly=\"true\"", L"ro")
                     + Edit(L"password=\"true\"", L"pw"));
    auto* edit = host->Find<CRichEditUI>(L"edit");
    Type(L"abcdef");
    EXPECT_EQ(edit->GetText(), L"abc");  // refused past the limit; what was typed stays
    EXPECT_TRUE(edit->SetDropAcceptFile(false) == false);  // the mask held ENM_CHANGE before
    host->log.clear();
    Press(VK_BACK);
    EXPECT_EQ(edit->GetText(), L"ab");
    EXPECT_EQ(CountLines(host->log, L"textchanged:edit"), 1);  // still raised after changing the drop bits
    EXPECT_TRUE(edit->GetEventMask() & ENM_CHANGE);

    auto* ro = host->Find<CRichEditUI>(L"ro");
    ro->SetText(L"log");
    host->Click(L"ro");
    Type(L"x");
    EXPECT_EQ(ro->GetText(), L"log");

    auto* pw = host->Find<CRichEditUI>(L"pw");
    host->Click(L"pw");
    Type(L"secret");
    EXPECT_EQ(pw->GetText(), L"secret");
}

// The notifies flag means the key is reported as "return" and no character is inserted; otherwise
// "\r" is inserted. With wantreturn false, both plain Return and Ctrl+Return notify. By default,
// plain Return inserts. With wantctrlreturn false, only Ctrl+Return notifies.
TEST_F(RichEditTest, ReturnAndCtrlReturnFollowTheWantFlags)
{
    const struct {
        const wchar_t* attributes;
        bool ctrl;
        bool notifies;
    } cases[] = {
        { L"wantreturn=\"false\"", false, true },
        { L"wantreturn=\"false\"", true, true },
        { L"", false, false },
        { L"wantctrlreturn=\"false\"", true, true },
        { L"wantctrlreturn=\"false\"", false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.attributes, c.attributes + wcslen(c.attributes)) << " ctrl " << c.ctrl);
        auto host = Open(Edit(c.attributes));
        auto* edit = host->Find<CRichEditUI>(L"edit");
        edit->SetText(L"ab");
        host->log.clear();
        {
            // The Held lives inside the inner block, so Ctrl is released before the log is
            // checked.
            std::unique_ptr<Held> ctrl = c.ctrl ? std::make_unique<Held>(VK_CONTROL) : nullptr;
            Press(VK_RETURN);
        }
        EXPECT_EQ(CountLines(host->log, L"return:edit"), c.notifies ? 1 : 0);
        EXPECT_EQ(edit->GetText(), c.notifies ? L"ab" : L"ab\r");  // the caret was after the set text
    }
}

// A two-character field as the time editors use it: the editing keys act, the focus selects the
// whole text so a new value is typed over it, and a full field refuses more characters.
TEST_F(RichEditTest, AFullFieldTakesEditingKeysAndANewValueOverItsSelection)
{
    // SelectAll is sent as Ctrl+A; every other step is a single key.
    enum Step { Back, Delete, Home, End, SelectAll };
    const struct {
        const char* name;
        std::vector<Step> keys;
        const wchar_t* typed;
        const wchar_t* want;
    } cases[] = {
        { "backspace empties the selected field", { Back }, L"34", L"34" },
        { "select all then digits", { SelectAll }, L"12", L"12" },
        { "home then a digit is refused", { Home }, L"7", L"58" },
        { "home, delete", { Home, Delete }, L"", L"8" },
        { "a digit at the end of a full field is refused", { Home, End }, L"4", L"58" },
        { "typing over the focus's selection", {}, L"96", L"96" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new host with the focus on "other", so the click below moves the focus
        // into the full field. For example, Back removes the selected "58" and "34" then fits,
        // while Home followed by Delete removes the '5' and leaves "8".
        auto host = Open(Edit(L"maxchar=\"2\" multiline=\"false\" text=\"58\"") + Edit(L"", L"other"), L"other");
        host->Click(L"edit");  // the click into it selects "58"
        auto* edit = host->Find<CRichEditUI>(L"edit");
        for (Step key : c.keys) {
            if (key == SelectAll) {
                Held ctrl(VK_CONTROL);
                Press('A');
                continue;
            }
            Press(key == Back ? VK_BACK : key == Delete ? VK_DELETE : key == Home ? VK_HOME : VK_END);
        }
        Type(c.typed);
        EXPECT_EQ(edit->GetText(), c.want);
    }
}

// A click into a one-line field with room places the caret where it lands; into a full one (a
// time field's digits) it selects them all, to be typed over. Tab offers the whole text either way.
TEST_F(RichEditTest, AClickPlacesTheCaretUnlessTheFieldIsFullAndTabSelectsAll)
{
    const struct {
        const char* name;
        const wchar_t* attributes;
        bool byTab;
        long wantMin, wantMax;  // -1: the caret, anywhere in the first two characters
    } cases[] = {
        { "a name with room, clicked", L"multiline=\"false\" text=\"holiday clip\"", false, -1, -1 },
        { "a full field, clicked", L"maxchar=\"2\" multiline=\"false\" text=\"58\"", false, 0, 2 },
        { "a name with room, by Tab", L"multiline=\"false\" text=\"holiday clip\"", true, 0, 12 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // "other" does not want Tab, so the Tab moves the focus on to "edit".
        auto host = Open(Edit(L"wanttab=\"false\"", L"other") + Edit(c.attributes), L"other");
        auto* edit = host->Find<CRichEditUI>(L"edit");
        if (c.byTab) {
            PressTab(host->GetHWND());
        } else {
            const RECT rc = edit->GetPos();
            // Clicks 8 pixels in from the left edge, inside the first characters.
            host->ClickAt({ rc.left + 8, (rc.top + rc.bottom) / 2 });
        }
        ASSERT_EQ(host->GetPaintManager().GetFocus(), edit);
        // Both values start at -9, so a GetSel that writes nothing fails the checks below.
        long start = -9, end = -9;
        edit->GetSel(start, end);
        if (c.wantMin < 0) {
            EXPECT_EQ(start, end) << "a range was selected";
            EXPECT_LE(end, 2);
        } else {
            EXPECT_EQ(start, c.wantMin);
            EXPECT_EQ(end, c.wantMax);
        }
    }
}

// "edit" wants Tab by default, so the Tab becomes a "\t" character and the focus stays put.
// "other" does not want Tab, so its Tab moves the focus on to "third" and inserts nothing.
TEST_F(RichEditTest, TabStaysInAWantTabFieldAndMovesFromOthers)
{
    auto host = Open(Edit(L"", L"edit") + Edit(L"wanttab=\"false\"", L"other") + Edit(L"", L"third"));
    PressTab(host->GetHWND());
    EXPECT_EQ(host->Find<CRichEditUI>(L"edit")->GetText(), L"\t");
    EXPECT_EQ(host->GetPaintManager().GetFocus(), host->Find(L"edit"));
    host->Click(L"other");
    PressTab(host->GetHWND());
    EXPECT_EQ(host->Find<CRichEditUI>(L"other")->GetText(), L"");
    EXPECT_EQ(host->GetPaintManager().GetFocus(), host->Find(L"third"));
}

// An end of -1 means the whole text, and an end past the length is cut back: (6, 500) gives
// "world". A start after the end gives an empty range. GetLine returns nothing for a length of
// zero or below, and "hello" for 5. A zoom of 65/1 is refused, while 2/1 is taken.
TEST_F(RichEditTest, HostileRangesAreBounded)
{
    auto host = Open(Edit(L""));
    auto* edit = host->Find<CRichEditUI>(L"edit");
    edit->SetText(L"hello world");
    EXPECT_EQ(edit->GetTextRange(0, -1), L"hello world");
    EXPECT_EQ(edit->GetTextRange(6, 500), L"world");
    EXPECT_EQ(edit->GetTextRange(5, 2), L"");
    EXPECT_EQ(edit->GetLine(0, 0), L"");
    EXPECT_EQ(edit->GetLine(0, -4), L"");
    EXPECT_EQ(edit->GetLine(0, 5), L"hello");
    EXPECT_FALSE(edit->SetZoom(65, 1));
    EXPECT_TRUE(edit->SetZoom(2, 1));
}

// yHeight is in twips, and 180 equals 12 × 15, which fits a 12-pixel size at 96 dpi. A later
// regular SetFont must clear CFE_BOLD rather than keep the effect from before.
TEST_F(RichEditTest, FontsSetAndClearEffectsAndFollowTheDpi)
{
    auto host = Open(Edit(L"font=\"0\""), nullptr);
    auto* edit = host->Find<CRichEditUI>(L"edit");
    CHARFORMAT2W cf {};
    edit->SetFont(L"DejaVu Sans", 12, true, false, false);
    edit->GetDefaultCharFormat(cf);
    EXPECT_EQ(cf.yHeight, 180);
    EXPECT_TRUE(cf.dwEffects & CFE_BOLD);
    edit->SetFont(L"DejaVu Sans", 12, false, false, false);
    edit->GetDefaultCharFormat(cf);
    EXPECT_FALSE(cf.dwEffects & CFE_BOLD);  // a regular font after a bold one is regular

    // SetFont(-1) takes the manager's default font. Raising the dpi to 144 scales it by 144/96 =
    // 3/2.
    edit->SetFont(-1);
    edit->GetDefaultCharFormat(cf);
    const LONG before = cf.yHeight;
    host->GetPaintManager().SetDPI(144);
    SkinHost::Settle();
    edit->GetDefaultCharFormat(cf);
    EXPECT_EQ(cf.yHeight, before * 3 / 2);  // the font index was taken again at the new size
}

TEST_F(RichEditTest, TipShowsAgainOnceAnEmptiedFieldLosesFocus)
{
    auto host = Open(Edit(L"tipvalue=\"Type here\" tipvaluecolor=\"#FFFF0000\"", L"edit") + Edit(L"", L"other"));
    // Counts pixels whose red channel is above 0x80 and green below 0x40, which is how the red tip
    // colour shows.
    auto red = [&] {
        const RECT rc = host->Find(L"edit")->GetPos();
        int count = 0;
        for (uint32_t px : hl::Capture(rc))
            count += ((px >> 16) & 0xFF) > 0x80 && ((px >> 8) & 0xFF) < 0x40;  // reddish ink
        return count;
    };
    EXPECT_EQ(red(), 0);  // focused: no tip
    // The edit ends up empty again, but only losing the focus brings the tip back.
    Type(L"a");
    Press(VK_BACK);
    host->Click(L"other");
    EXPECT_EQ(host->Find<CRichEditUI>(L"edit")->GetText(), L"");
    EXPECT_GT(red(), 0);
}

TEST_F(RichEditTest, ScrollBarShowsOnlyForTallerContent)
{
    // Short text leaves the scroll bar hidden. Forty lines overflow the 80-pixel height, so it
    // shows with a range.
    auto host = Open(Edit(L"vscrollbar=\"true\" height=\"80\""));
    auto* edit = host->Find<CRichEditUI>(L"edit");
    edit->SetText(L"one");
    SkinHost::Settle();
    ASSERT_NE(edit->GetVerticalScrollBar(), nullptr);
    EXPECT_FALSE(edit->GetVerticalScrollBar()->IsVisible());
    std::wstring lines;
    for (int i = 0; i < 40; ++i)
        lines += L"line " + std::to_wstring(i) + L"\r\n";
    edit->SetText(lines.c_str());
    SkinHost::Settle();
    EXPECT_TRUE(edit->GetVerticalScrollBar()->IsVisible());
    EXPECT_GT(edit->GetVerticalScrollBar()->GetScrollRange(), 0);
    const POINT centre = host->Centre(L"edit");
    hl::Wheel(-120, centre.x, centre.y);
    SkinHost::Settle();
    EXPECT_GT(edit->GetVerticalScrollBar()->GetScrollPos(), 0);  // the wheel without Ctrl scrolls
    int num = 0, den = 0;
    {
        Held ctrl(VK_CONTROL);
        hl::Wheel(120, centre.x, centre.y);
        SkinHost::Settle();
    }
    edit->GetZoom(num, den);
    // This is num > den, a zoom above 1:1 after Ctrl and the wheel.
    EXPECT_GT(num * 10, den * 10);  // with Ctrl it zooms
}

// The hook stands in for the popup. It records which of commands 101 to 107 are greyed, checks the
// item count and returns answer as the chosen command, where 0 chooses nothing. The greyed list is
// taken as the menu opens, before the chosen command runs.
TEST_F(RichEditTest, EditMenuGreysByStateAndEachCommandActs)
{
    auto host = Open(Edit(L""));
    auto* edit = host->Find<CRichEditUI>(L"edit");
    std::vector<UINT> greyed;
    UINT answer = 0;
    hl::SetPopupMenuAnswer([&](HMENU menu, POINT) {
        greyed.clear();
        for (UINT id = 101; id <= 107; ++id)
            if (GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED)
                greyed.push_back(id);
        EXPECT_EQ(GetMenuItemCount(menu), 9);
        return answer;
    });
    auto rightClick = [&](UINT command) {
        answer = command;
        const POINT pt = host->Centre(L"edit");
        hl::Click(pt.x, pt.y, hl::Right);
        SkinHost::Settle();
    };
    rightClick(0);
    // An empty edit has nothing to undo, cut, copy, clear or redo.
    EXPECT_EQ(greyed, (std::vector<UINT> { 101, 102, 103, 105, 107 }));  // Paste stays enabled
    Type(L"abc def");
    rightClick(106);  // select all
    EXPECT_EQ(edit->GetSelText(), L"abc def");
    rightClick(102);  // cut
    EXPECT_EQ(edit->GetText(), L"");
    rightClick(104);  // paste through the real clipboard
    EXPECT_EQ(edit->GetText(), L"abc def");
    rightClick(101);  // undo the paste
    EXPECT_EQ(edit->GetText(), L"");
    // Greyed as the undo menu opened: the paste left no selection and nothing to redo.
    EXPECT_EQ(greyed, (std::vector<UINT> { 102, 103, 105, 107 }));
    rightClick(107);  // redo
    EXPECT_EQ(edit->GetText(), L"abc def");
    edit->SetSel(0, 3);
    rightClick(105);  // clear empties everything, not only the selection
    EXPECT_EQ(edit->GetText(), L"");
}

// In a read-only edit with everything selected, only copy and select all stay enabled. While the
// IsAscii field has the focus, the window has no input-method context. Focusing any other edit
// gives the context back.
TEST_F(RichEditTest, ReadOnlyMenuAndAsciiFieldKeepTheInputMethodOfOthers)
{
    auto host = Open(Edit(L"readonly=\"true\"", L"edit") + Edit(L"IsAscii=\"true\"", L"ascii"));
    std::vector<UINT> greyed;
    hl::SetPopupMenuAnswer([&](HMENU menu, POINT) {
        for (UINT id = 101; id <= 107; ++id)
            if (GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED)
                greyed.push_back(id);
        return 0u;
    });
    host->Find<CRichEditUI>(L"edit")->SetText(L"x");
    host->Find<CRichEditUI>(L"edit")->SetSelAll();
    const POINT pt = host->Centre(L"edit");
    hl::Click(pt.x, pt.y, hl::Right);
    SkinHost::Settle();
    EXPECT_EQ(greyed, (std::vector<UINT> { 101, 102, 104, 105, 107 }));

    HWND hwnd = host->GetHWND();
    EXPECT_NE(ImmGetContext(hwnd), nullptr);
    host->Click(L"ascii");
    EXPECT_EQ(ImmGetContext(hwnd), nullptr);  // off while the ASCII field has the focus
    host->Click(L"edit");
    EXPECT_NE(ImmGetContext(hwnd), nullptr);  // and back for the others
}

// The factory fails and hands back null, so the control has no text services. Setting text,
// reading ranges, undo and typing then all come to nothing, and no notification is sent.
TEST_F(RichEditTest, WithoutTextServicesTheControlIsInert)
{
    CTxtWinHost::SetTextServicesFactory([](IUnknown*, ITextHost*, IUnknown** made) -> HRESULT {
        *made = nullptr;
        return E_FAIL;
    });
    auto host = Open(Edit(L"tipvalue=\"tip\""), nullptr);
    auto* edit = host->Find<CRichEditUI>(L"edit");
    edit->SetText(L"abc");
    EXPECT_EQ(edit->GetText(), L"");
    EXPECT_EQ(edit->GetTextRange(0, -1), L"");
    EXPECT_FALSE(edit->CanUndo());
    host->Click(L"edit");
    Type(L"x");
    EXPECT_EQ(edit->GetText(), L"");
    EXPECT_TRUE(host->log.empty());
}
