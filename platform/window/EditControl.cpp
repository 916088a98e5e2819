// The system "Edit" class, single-line: typing, caret and selection by keys and mouse, clipboard,
// one level of undo, a length limit, read-only, password and digits-only modes, alignment and
// horizontal scrolling. It tells its parent (the owner, for a popup) EN_CHANGE / EN_UPDATE /
// EN_SETFOCUS / EN_KILLFOCUS through WM_COMMAND and asks it for colours with WM_CTLCOLOREDIT,
// and paints itself on WM_PRINT too, so a layered host can copy it into its own picture.

#include "platform/GdiPtr.h"
#include "platform/WinGdi.h"
#include "platform/window/PaintedClass.h"
#include "platform/window/UserInternal.h"

#include <algorithm>
#include <cwctype>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Upper bound for the length limit: EM_LIMITTEXT maps both 0 and any larger request to this value.
constexpr int kMaxLimit = 0x7FFFFFFE;

// Per-window state, created on WM_NCCREATE, kept in extra window slot 0 and deleted on
// WM_NCDESTROY. The caret is the moving end of the selection and the anchor is the fixed end; when
// they are equal there is no selection. Both are indexes from 0 to text.size().
struct EditState {
    std::wstring text;
    int anchor = 0, caret = 0;  // the selection runs between them
    // ReplaceSelection cuts insertions to fit this many characters. WM_SETTEXT and the creation
    // text are not checked against it.
    int limit = 30000;
    // Drawn once per character while ES_PASSWORD is set. EM_SETPASSWORDCHAR with 0 restores '*'
    // and clears the style.
    wchar_t password = L'*';
    bool modified = false;
    // The whole text as it was before the last undoable change, and the caret at that time.
    // WM_SETTEXT drops it by clearing canUndo.
    std::wstring undoText;
    int undoCaret = 0;
    bool canUndo = false;
    int leftMargin = 1, rightMargin = 1;
    // PlaceCaret keeps this between 0 and max(0, text width - room), so no blank space is scrolled
    // in past the end of the text.
    int scroll = 0;  // pixels of text scrolled out on the left
    HFONT font = nullptr;
    bool focused = false;
    // Set from button down to button up; while it is set, mouse moves move the caret and keep the
    // anchor.
    bool dragging = false;
};

// Returns null before WM_NCCREATE and after WM_NCDESTROY; EditProc sends those messages to
// DefWindowProc.
EditState* StateOf(HWND hwnd) { return reinterpret_cast<EditState*>(GetWindowLongPtr(hwnd, 0)); }
DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE)); }

// The low word of wParam is the control's id and the high word is the code; lParam is the control.
// Nothing is sent without a parent.
void Notify(HWND hwnd, WORD code)
{
    HWND parent = GetParent(hwnd);
    if (parent)
        SendMessage(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetWindowLongPtr(hwnd, GWLP_ID)), code),
                    reinterpret_cast<LPARAM>(hwnd));
}

// The masked form has the same length as the text, so offsets and selection indexes line up with
// either form.
std::wstring Shown(HWND hwnd, const EditState& edit)
{
    return (StyleOf(hwnd) & ES_PASSWORD) ? std::wstring(edit.text.size(), edit.password) : edit.text;
}

// Pixel offsets of every caret position in the shown text, measured with the control's font.
std::vector<int> Offsets(HWND hwnd, const EditState& edit)
{
    const std::wstring shown = Shown(hwnd, edit);
    // x[0] is 0 and x[i] is the width of the first i characters. For "ab", x is {0, width("a"),
    // width("ab")}. Each prefix is measured whole, so pairs of characters are measured together
    // rather than summed one by one.
    std::vector<int> x(shown.size() + 1, 0);
    HDC dc = GetDC(hwnd);
    {
        // The inner block ends the ScopedSelect before ReleaseDC returns the DC.
        ScopedSelect font(dc, platform::FontOrDefault(edit.font));
        for (size_t i = 1; i <= shown.size(); ++i) {
            SIZE size {};
            GetTextExtentPoint32(dc, shown.c_str(), static_cast<int>(i), &size);
            x[i] = size.cx;
        }
    }
    ReleaseDC(hwnd, dc);
    return x;
}

int TextHeight(HWND hwnd, const EditState& edit)
{
    HDC dc = GetDC(hwnd);
    TEXTMETRICW metrics {};
    {
        ScopedSelect font(dc, platform::FontOrDefault(edit.font));
        GetTextMetrics(dc, &metrics);
    }
    ReleaseDC(hwnd, dc);
    // Falls back to 16 when the metrics report no height, for example when the zeroed struct is
    // left as it was.
    return metrics.tmHeight > 0 ? metrics.tmHeight : 16;
}

// Where the text starts in the client area, by alignment, before scrolling.
int TextOrigin(HWND hwnd, const EditState& edit, int textWidth)
{
    RECT client;
    GetClientRect(hwnd, &client);
    // The width available for text: the client width minus both margins.
    const int room = client.right - edit.leftMargin - edit.rightMargin;
    const DWORD style = StyleOf(hwnd);
    // Text as wide as the room, or wider, always starts at the left margin. Alignment then has no
    // effect and only scrolling moves it. With room 100 and text 40 wide, ES_CENTER gives
    // leftMargin+30 and ES_RIGHT gives leftMargin+60.
    if (textWidth >= room || !(style & (ES_CENTER | ES_RIGHT)))
        return edit.leftMargin;
    return edit.leftMargin + ((style & ES_CENTER) ? (room - textWidth) / 2 : room - textWidth);
}

// Scrolls so the caret is in view and moves the system caret there.
void PlaceCaret(HWND hwnd, EditState& edit)
{
    const std::vector<int> x = Offsets(hwnd, edit);
    RECT client;
    GetClientRect(hwnd, &client);
    // Kept at least 1 so that a zero-width window does not produce a negative room.
    const int room = std::max(1, static_cast<int>(client.right) - edit.leftMargin - edit.rightMargin);
    const int at = x[static_cast<size_t>(edit.caret)];
    // If the caret lies past the right edge, scroll until it sits on that edge. With room 100,
    // caret at 150 and scroll 20: 130 > 100, so scroll becomes 50.
    if (at - edit.scroll > room)
        edit.scroll = at - room;
    // If the caret lies left of the view, scroll until it sits on the left edge.
    if (at < edit.scroll)
        edit.scroll = at;
    // Re-clamp after the text shrinks. If the text is narrower than the room, the scroll is always
    // 0.
    edit.scroll = std::max(0, std::min(edit.scroll, std::max(0, x.back() - room)));
    // Only a focused control has a system caret, because WM_SETFOCUS creates it. The caret is
    // centred vertically like the painted text.
    if (edit.focused) {
        const int height = TextHeight(hwnd, edit);
        SetCaretPos(TextOrigin(hwnd, edit, x.back()) + at - edit.scroll, std::max(0, (static_cast<int>(client.bottom) - height) / 2));
    }
}

// Order matters here. The scroll is corrected before EN_UPDATE, and the repaint is queued before
// EN_CHANGE. The parent reads the new text in both notifications.
void Changed(HWND hwnd, EditState& edit)
{
    edit.modified = true;
    PlaceCaret(hwnd, edit);
    Notify(hwnd, EN_UPDATE);
    InvalidateRect(hwnd, nullptr, TRUE);
    Notify(hwnd, EN_CHANGE);
}

// Both ends are clamped to 0..length, so callers may pass caret-1 at the start or caret+1 at the
// end. The repaint does not erase.
void Select(HWND hwnd, EditState& edit, int anchor, int caret)
{
    const int length = static_cast<int>(edit.text.size());
    edit.anchor = std::clamp(anchor, 0, length);
    edit.caret = std::clamp(caret, 0, length);
    PlaceCaret(hwnd, edit);
    InvalidateRect(hwnd, nullptr, FALSE);
}

// Replaces the selection with `insert` (cut to the limit); false when nothing changed.
bool ReplaceSelection(HWND hwnd, EditState& edit, std::wstring insert, bool keepUndo)
{
    // The room is the limit minus what remains once the selection is removed. With limit 10, 8
    // characters and 3 selected, 5 remain and the room is 5, so "abcdefg" is cut to "abcde". Text
    // already past the limit gives a room of 0.
    const int from = std::min(edit.anchor, edit.caret), to = std::max(edit.anchor, edit.caret);
    const size_t room = static_cast<size_t>(std::max(0, edit.limit - (static_cast<int>(edit.text.size()) - (to - from))));
    if (insert.size() > room)
        insert.resize(room);
    // With nothing to insert and nothing to remove, no undo snapshot is taken and no notification
    // is sent.
    if (insert.empty() && from == to)
        return false;
    // The snapshot is taken only when something will change, and it replaces the previous one.
    if (keepUndo) {
        edit.undoText = edit.text;
        edit.undoCaret = edit.caret;
        edit.canUndo = true;
    }
    edit.text.replace(static_cast<size_t>(from), static_cast<size_t>(to - from), insert);
    // The selection collapses to just after the inserted text.
    edit.anchor = edit.caret = from + static_cast<int>(insert.size());
    Changed(hwnd, edit);
    return true;
}

// Returns the real characters, never the masked ones.
std::wstring SelectedText(const EditState& edit)
{
    const int from = std::min(edit.anchor, edit.caret), to = std::max(edit.anchor, edit.caret);
    return edit.text.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
}

void Copy(HWND hwnd, const EditState& edit)
{
    const std::wstring text = SelectedText(edit);
    // An empty selection leaves the clipboard untouched, and a password control never copies.
    if (text.empty() || (StyleOf(hwnd) & ES_PASSWORD) || !OpenClipboard(hwnd))
        return;
    EmptyClipboard();
    SetClipboardData(CF_UNICODETEXT, const_cast<wchar_t*>(text.c_str()));
    CloseClipboard();
}

void Paste(HWND hwnd, EditState& edit)
{
    if ((StyleOf(hwnd) & ES_READONLY) || !OpenClipboard(hwnd))
        return;
    std::wstring text;
    // Without Unicode text on the clipboard, the text stays empty and the paste only removes the
    // selection.
    if (const auto* data = static_cast<const wchar_t*>(GetClipboardData(CF_UNICODETEXT)))
        text = data;
    CloseClipboard();
    // One line: the text up to the first line break.
    text = text.substr(0, text.find_first_of(L"\r\n"));
    ReplaceSelection(hwnd, edit, text, true);
}

// Backward, skips blanks and then the rest of the word, landing at a word start. Forward, skips
// the rest of the word and then the blanks, landing at the next word start. In "ab  cd", from 5
// backward gives 4, and from 1 forward gives 4.
int WordEdge(const std::wstring& text, int from, int step)
{
    int i = from;
    const int length = static_cast<int>(text.size());
    auto blank = [&](int k) { return std::iswspace(static_cast<wint_t>(text[static_cast<size_t>(k)])) != 0; };
    if (step < 0) {
        while (i > 0 && blank(i - 1))
            --i;
        while (i > 0 && !blank(i - 1))
            --i;
    } else {
        while (i < length && !blank(i))
            ++i;
        while (i < length && blank(i))
            ++i;
    }
    return i;
}

// Returns the nearest caret position, switching midway between neighbouring offsets. With
// x={0,10,20}, a local x of 4 gives 0 and a local x of 6 gives 1. Anything left of the text gives
// 0; anything right of it gives the length.
int PositionAt(HWND hwnd, const EditState& edit, int clientX)
{
    const std::vector<int> x = Offsets(hwnd, edit);
    const int local = clientX - TextOrigin(hwnd, edit, x.back()) + edit.scroll;
    for (size_t i = 1; i < x.size(); ++i)
        if (local < (x[i - 1] + x[i]) / 2)
            return static_cast<int>(i - 1);
    return static_cast<int>(x.size() - 1);
}

void OnKey(HWND hwnd, EditState& edit, WPARAM key)
{
    // GetKeyState sets the sign bit while a key is down.
    const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
    const int length = static_cast<int>(edit.text.size());
    int caret = edit.caret;
    switch (key) {
    // caret-1 can reach -1 and caret+1 can pass the end; Select clamps both.
    case VK_LEFT: caret = ctrl ? WordEdge(edit.text, caret, -1) : caret - 1; break;
    case VK_RIGHT: caret = ctrl ? WordEdge(edit.text, caret, 1) : caret + 1; break;
    case VK_HOME: caret = 0; break;
    case VK_END: caret = length; break;
    // With no selection, Delete selects the one character after the caret so ReplaceSelection
    // removes it. At the end of the text it does nothing.
    case VK_DELETE:
        if (StyleOf(hwnd) & ES_READONLY)
            return;
        if (edit.anchor == edit.caret) {
            if (edit.caret >= length)
                return;
            edit.anchor = edit.caret + 1;
        }
        ReplaceSelection(hwnd, edit, L"", true);
        return;
    // Typed characters arrive through WM_CHAR, not here.
    default:
        return;
    }
    // Without Shift an arrow first collapses a selection to its side.
    if (!shift && edit.anchor != edit.caret && (key == VK_LEFT || key == VK_RIGHT) && !ctrl)
        caret = key == VK_LEFT ? std::min(edit.anchor, edit.caret) : std::max(edit.anchor, edit.caret);
    // With Shift the anchor stays and the selection grows; without Shift both ends move together.
    Select(hwnd, edit, shift ? edit.anchor : caret, caret);
}

// The Ctrl+letter codes are handled before the read-only check, so select-all and copy still work
// when read-only. Paste makes its own check.
void OnChar(HWND hwnd, EditState& edit, wchar_t c)
{
    const DWORD style = StyleOf(hwnd);
    switch (c) {
    case 0x01:  // Ctrl+A
        Select(hwnd, edit, 0, static_cast<int>(edit.text.size()));
        return;
    case 0x03:  // Ctrl+C
        Copy(hwnd, edit);
        return;
    case 0x16:  // Ctrl+V
        Paste(hwnd, edit);
        return;
    case 0x18:  // Ctrl+X
        if (!(style & ES_READONLY) && !(style & ES_PASSWORD)) {
            Copy(hwnd, edit);
            ReplaceSelection(hwnd, edit, L"", true);
        }
        return;
    case 0x1A:  // Ctrl+Z
        // Sent through the window procedure so that Ctrl+Z and EM_UNDO share the same path.
        SendMessage(hwnd, EM_UNDO, 0, 0);
        return;
    default:
        break;
    }
    if (style & ES_READONLY)
        return;
    // With no selection, the character before the caret is selected first. At caret 0 nothing is
    // selected and ReplaceSelection changes nothing.
    if (c == L'\b') {
        if (edit.anchor == edit.caret && edit.caret > 0)
            edit.anchor = edit.caret - 1;
        ReplaceSelection(hwnd, edit, L"", true);
        return;
    }
    // Other control characters and DEL are dropped without a beep.
    if (c < 0x20 || c == 0x7F)
        return;
    // Only typed characters are checked for digits here.
    if ((style & ES_NUMBER) && !(c >= L'0' && c <= L'9')) {
        MessageBeep(0);
        return;
    }
    ReplaceSelection(hwnd, edit, std::wstring(1, c), true);
}

void Paint(HWND hwnd, EditState& edit, HDC dc)
{
    RECT client;
    GetClientRect(hwnd, &client);
    ScopedSelect font(dc, platform::FontOrDefault(edit.font));
    SetTextColor(dc, IsWindowEnabled(hwnd) ? RGB(0, 0, 0) : RGB(109, 109, 109));
    SetBkColor(dc, RGB(255, 255, 255));
    SetBkMode(dc, OPAQUE);
    // The parent may choose colours and the background brush.
    HWND parent = GetParent(hwnd);
    // The parent may set colours on the DC and return a brush; a null result falls back to white.
    auto brush = parent ? reinterpret_cast<HBRUSH>(SendMessage(parent, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
                                                                reinterpret_cast<LPARAM>(hwnd)))
                        : nullptr;
    if (brush != nullptr)
        FillRect(dc, &client, brush);
    else
        FillSolidRect(dc, client, RGB(255, 255, 255));
    const std::wstring shown = Shown(hwnd, edit);
    const std::vector<int> x = Offsets(hwnd, edit);
    const int origin = TextOrigin(hwnd, edit, x.back()) - edit.scroll;
    const int height = TextHeight(hwnd, edit);
    const int top = std::max(0, (static_cast<int>(client.bottom) - height) / 2);
    // Transparent so the text lies over the brush fill. The selection is then painted over it as a
    // band, with white text at the same offsets.
    SetBkMode(dc, TRANSPARENT);
    TextOut(dc, origin, top, shown.c_str(), static_cast<int>(shown.size()));
    const int from = std::min(edit.anchor, edit.caret), to = std::max(edit.anchor, edit.caret);
    // The selection band is painted only while focused.
    if (edit.focused && from != to) {
        RECT band { origin + x[static_cast<size_t>(from)], top, origin + x[static_cast<size_t>(to)], top + height };
        FillSolidRect(dc, band, RGB(0, 120, 215));
        SetTextColor(dc, RGB(255, 255, 255));
        TextOut(dc, band.left, top, shown.c_str() + from, to - from);
    }
}

LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    EditState* edit = StateOf(hwnd);
    // The state exists before any other message arrives. The window name becomes the first text.
    // TRUE is returned without DefWindowProc.
    if (msg == WM_NCCREATE) {
        auto* state = new EditState();
        SetWindowLongPtr(hwnd, 0, reinterpret_cast<LONG_PTR>(state));
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        if (cs && cs->lpszName)
            state->text = cs->lpszName;
        return TRUE;
    }
    if (!edit)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    switch (msg) {
    // The slot is cleared before the delete, so any later message finds no state.
    case WM_NCDESTROY:
        SetWindowLongPtr(hwnd, 0, 0);
        delete edit;
        return 0;
    // Changed sends the notifications and sets modified. The flag is then cleared, because setting
    // the text is not counted as an edit.
    case WM_SETTEXT:
        edit->text = lParam ? reinterpret_cast<const wchar_t*>(lParam) : L"";
        edit->anchor = edit->caret = 0;
        edit->scroll = 0;
        edit->canUndo = false;
        Changed(hwnd, *edit);
        edit->modified = false;
        return TRUE;
    case WM_GETTEXT: {
        auto* out = reinterpret_cast<wchar_t*>(lParam);
        if (!out || wParam == 0)
            return 0;
        // Copies at most wParam-1 characters and a terminator, and returns the count without the
        // terminator. With wParam 4 and "hello" it writes "hel" and returns 3.
        const size_t n = std::min<size_t>(wParam - 1, edit->text.size());
        std::copy_n(edit->text.c_str(), n, out);
        out[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(edit->text.size());
    case WM_SETFONT:
        edit->font = reinterpret_cast<HFONT>(wParam);
        // Character widths change with the font, so the scroll and caret are recomputed. lParam
        // asks for a repaint.
        PlaceCaret(hwnd, *edit);
        if (lParam)
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(edit->font);
    case EM_GETSEL: {
        const DWORD from = static_cast<DWORD>(std::min(edit->anchor, edit->caret));
        const DWORD to = static_cast<DWORD>(std::max(edit->anchor, edit->caret));
        if (wParam)
            *reinterpret_cast<DWORD*>(wParam) = from;
        if (lParam)
            *reinterpret_cast<DWORD*>(lParam) = to;
        return MAKELONG(static_cast<WORD>(from), static_cast<WORD>(to));
    }
    case EM_SETSEL: {
        const int length = static_cast<int>(edit->text.size());
        // wParam becomes the anchor and lParam the caret, so (5,2) leaves the caret at 2. A
        // negative or too large end means the end of the text, so (0,-1) selects everything.
        int from = static_cast<int>(static_cast<intptr_t>(wParam)), to = static_cast<int>(lParam);
        if (from < 0) {  // -1: no selection, the caret stays
            Select(hwnd, *edit, edit->caret, edit->caret);
            return 0;
        }
        if (to < 0 || to > length)
            to = length;
        Select(hwnd, *edit, from, to);
        return 0;
    }
    case EM_REPLACESEL:
        // A nonzero wParam makes the replacement undoable.
        if (lParam)
            ReplaceSelection(hwnd, *edit, reinterpret_cast<const wchar_t*>(lParam), wParam != 0);
        return 0;
    case EM_LIMITTEXT:
        edit->limit = wParam ? static_cast<int>(std::min<WPARAM>(wParam, kMaxLimit)) : kMaxLimit;
        return 0;
    case EM_SETREADONLY:
        // Only the style bit changes; each edit path reads it.
        SetWindowLongPtr(hwnd, GWL_STYLE, wParam ? (StyleOf(hwnd) | ES_READONLY) : (StyleOf(hwnd) & ~ES_READONLY));
        return TRUE;
    case EM_SETPASSWORDCHAR:
        edit->password = wParam ? static_cast<wchar_t>(wParam) : L'*';
        SetWindowLongPtr(hwnd, GWL_STYLE, wParam ? (StyleOf(hwnd) | ES_PASSWORD) : (StyleOf(hwnd) & ~ES_PASSWORD));
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case EM_SETMODIFY:
        edit->modified = wParam != 0;
        return 0;
    case EM_GETMODIFY:
        return edit->modified;
    case EM_SETMARGINS:
        // The left margin comes from the low word and the right from the high word. Only a repaint
        // follows, so the scroll is not recomputed here.
        if (wParam & EC_LEFTMARGIN)
            edit->leftMargin = LOWORD(static_cast<uintptr_t>(lParam));
        if (wParam & EC_RIGHTMARGIN)
            edit->rightMargin = HIWORD(static_cast<uintptr_t>(lParam));
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case EM_CANUNDO:
        return edit->canUndo;
    case EM_UNDO:
    case WM_UNDO: {
        if (!edit->canUndo)
            return FALSE;
        // One level, and undoing again redoes.
        std::swap(edit->text, edit->undoText);
        const int caret = edit->undoCaret;
        edit->undoCaret = edit->caret;
        edit->anchor = edit->caret = std::min(caret, static_cast<int>(edit->text.size()));
        Changed(hwnd, *edit);
        return TRUE;
    }
    case WM_COPY:
        Copy(hwnd, *edit);
        return 0;
    case WM_CUT:
        // Uses the Ctrl+X path with its read-only and password checks.
        OnChar(hwnd, *edit, 0x18);
        return 0;
    case WM_PASTE:
        Paste(hwnd, *edit);
        return 0;
    case WM_CLEAR:
        if (!(StyleOf(hwnd) & ES_READONLY))
            ReplaceSelection(hwnd, *edit, L"", true);
        return 0;
    case WM_CHAR:
        OnChar(hwnd, *edit, static_cast<wchar_t>(wParam));
        return 0;
    case WM_KEYDOWN:
        OnKey(hwnd, *edit, wParam);
        return 0;
    case WM_GETDLGCODE:
        // Asks the dialog manager for arrows and characters; Tab and the like stay with the
        // dialog.
        return 0x0001 | 0x0080;  // DLGC_WANTARROWS | DLGC_WANTCHARS
    case WM_LBUTTONDOWN: {
        SetFocus(hwnd);
        // Shift+click keeps the old anchor. Capture keeps mouse moves coming while the pointer is
        // outside the control.
        const int at = PositionAt(hwnd, *edit, GET_X_LPARAM(lParam));
        Select(hwnd, *edit, (wParam & MK_SHIFT) ? edit->anchor : at, at);
        edit->dragging = true;
        SetCapture(hwnd);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (edit->dragging)
            Select(hwnd, *edit, edit->anchor, PositionAt(hwnd, *edit, GET_X_LPARAM(lParam)));
        return 0;
    case WM_LBUTTONUP:
        if (edit->dragging) {
            edit->dragging = false;
            ReleaseCapture();
        }
        return 0;
    case WM_LBUTTONDBLCLK: {
        const int at = PositionAt(hwnd, *edit, GET_X_LPARAM(lParam));
        // Selects from the start of the word to the start of the next one, so trailing blanks are
        // included. In "ab cd", a click at 1 selects 0..3.
        Select(hwnd, *edit, WordEdge(edit->text, at, -1), WordEdge(edit->text, at, 1));
        return 0;
    }
    case WM_SETFOCUS:
        edit->focused = true;
        // The caret is one pixel wide and one line high. It must exist before PlaceCaret positions
        // it.
        CreateCaret(hwnd, nullptr, 1, TextHeight(hwnd, *edit));
        PlaceCaret(hwnd, *edit);
        ShowCaret(hwnd);
        InvalidateRect(hwnd, nullptr, FALSE);
        Notify(hwnd, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        edit->focused = false;
        DestroyCaret();
        // The repaint hides the selection band, which is drawn only while focused.
        InvalidateRect(hwnd, nullptr, FALSE);
        Notify(hwnd, EN_KILLFOCUS);
        return 0;
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_SIZE:
        PlaceCaret(hwnd, *edit);
        return 0;
    case WM_PAINT:
    case WM_PRINTCLIENT:
    case WM_ERASEBKGND:
        return platform::AnswerPaint(hwnd, msg, wParam, [&](HDC dc) { Paint(hwnd, *edit, dc); });
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

}  // namespace

namespace platform {

void RegisterEditClass()
{
    // CS_DBLCLKS is what makes WM_LBUTTONDBLCLK arrive at all.
    RegisterPaintedClass(L"Edit", EditProc, CS_DBLCLKS | CS_PARENTDC, IDC_IBEAM);
}

}  // namespace platform
