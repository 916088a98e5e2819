/*
 * Implements the drop-down month popup. OpenMonthCalendar allocates a CalendarState and passes it
 * through CreateWindowEx, and WM_NCCREATE stores it in the window's extra bytes; the function then
 * sizes cells from the font, places the popup and takes the focus. CalendarProc turns keys, clicks
 * and the wheel into cursor moves or a choice, and each move repaints the grid. The grid is laid
 * out from cellWidth and cellHeight as a title row, a weekday row and six day rows. A choice sends
 * kCalendarChose before Close destroys the window, WM_DESTROY then sends kCalendarClosed, and
 * WM_NCDESTROY frees the state.
 */
#include "platform/window/MonthCalendar.h"

#include "platform/GdiPtr.h"
#include "platform/ScopedDCState.h"
#include "platform/WinGdi.h"
#include "platform/window/CalendarDates.h"
#include "platform/window/PaintedClass.h"

#include <algorithm>
#include <cwchar>

namespace {

using platform::DateOfDayNumber;
using platform::DayNumber;

// Owned by the window: stored at WM_NCCREATE and deleted at WM_NCDESTROY.
struct CalendarState {
    HWND picker = nullptr;
    HFONT font = nullptr;
    SYSTEMTIME marked {};  // the picker's date when the calendar opened
    SYSTEMTIME cursor {};  // the day the keys move; its month is the one shown
    int cellWidth = 0, cellHeight = 0;
    // Set by Close so a second Close does nothing, whether from the queued kCloseLater or the
    // WM_KILLFOCUS that Close's own SetFocus causes.
    bool closing = false;
};

// Posted to itself from WM_KILLFOCUS so the close runs after the focus change has finished.
constexpr UINT kCloseLater = WM_USER + 0x7A2;
constexpr int kColumns = 7, kRows = 6, kEdge = 5;  // border and padding around the grid
// Column 0 is Sunday, matching FirstCell's grid start.
const wchar_t* const kWeekdays[kColumns] = { L"日", L"一", L"二", L"三", L"四", L"五", L"六" };
constexpr COLORREF kAccent = RGB(0, 120, 215);

// Slot 0 of the extra bytes, null before WM_NCCREATE and after WM_NCDESTROY.
CalendarState* StateOf(HWND hwnd) { return reinterpret_cast<CalendarState*>(GetWindowLongPtr(hwnd, 0)); }

HFONT FontOf(const CalendarState& s)
{
    return s.font ? s.font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

void Measure(HWND hwnd, CalendarState& s)
{
    HDC dc = GetDC(hwnd);
    {
        ScopedDCState saved(dc);
        SelectObject(dc, FontOf(s));
        SIZE digits {}, han {};
        GetTextExtentPoint32(dc, L"88", 2, &digits);
        GetTextExtentPoint32(dc, kWeekdays[3], 1, &han);
        TEXTMETRICW metrics {};
        GetTextMetrics(dc, &metrics);
        // Widest of two digits and a weekday glyph, plus one line height as padding: digits 14,
        // glyph 12 and tmHeight 16 give 30; the height is 16 + 8 = 24.
        s.cellWidth = std::max(digits.cx, han.cx) + metrics.tmHeight;
        s.cellHeight = metrics.tmHeight + metrics.tmHeight / 2;
    }
    ReleaseDC(hwnd, dc);
}

SIZE WindowSize(const CalendarState& s)
{
    // With cells of 30 by 24 the popup is 10 + 210 = 220 wide and 10 + 8 * 24 = 202 tall.
    return { 2 * kEdge + kColumns * s.cellWidth, 2 * kEdge + (kRows + 2) * s.cellHeight };
}

// Title row (with the month arrows), weekday row, then six rows of days.
RECT RowRect(const CalendarState& s, int row)
{
    // Row 0 is the title, row 1 the weekdays, and rows 2 to 7 the days.
    const int top = kEdge + row * s.cellHeight;
    return { kEdge, top, kEdge + kColumns * s.cellWidth, top + s.cellHeight };
}

RECT CellRect(const CalendarState& s, int row, int column)
{
    const RECT line = RowRect(s, row);
    return { line.left + column * s.cellWidth, line.top, line.left + (column + 1) * s.cellWidth, line.bottom };
}

RECT PreviousArrow(const CalendarState& s) { return CellRect(s, 0, 0); }
RECT NextArrow(const CalendarState& s) { return CellRect(s, 0, kColumns - 1); }

// The day number of the grid's first cell: the Sunday on or before the shown month's first day.
long FirstCell(const SYSTEMTIME& shown)
{
    // If the first of the month has day-of-week 3, the grid starts three days earlier, in the
    // previous month.
    return DayNumber(shown.wYear, shown.wMonth, 1) - platform::DayOfWeek(shown.wYear, shown.wMonth, 1);
}

bool Inside(const RECT& rc, POINT pt) { return pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom; }

void MoveCursor(HWND hwnd, CalendarState& s, long dayNumber)
{
    s.cursor = DateOfDayNumber(dayNumber);
    InvalidateRect(hwnd, nullptr, FALSE);
}

void StepMonth(HWND hwnd, CalendarState& s, int by)
{
    // Months are counted from year 0: January 2024 stepped by -1 gives 24287, so year 2023 and
    // month 11 + 1 = December.
    const int months = s.cursor.wYear * 12 + (s.cursor.wMonth - 1) + by;
    SYSTEMTIME next = s.cursor;
    platform::StoreDate(next, months / 12, months % 12 + 1, s.cursor.wDay);
    MoveCursor(hwnd, s, DayNumber(next.wYear, next.wMonth, next.wDay));
}

void Close(HWND hwnd, CalendarState& s)
{
    if (s.closing)
        return;
    s.closing = true;
    // Hands the focus back only when the calendar still holds it, so a click that moved the focus
    // elsewhere keeps it there.
    if (GetFocus() == hwnd && IsWindow(s.picker))
        SetFocus(s.picker);
    DestroyWindow(hwnd);  // WM_DESTROY tells the picker; nothing of `s` is used after this
}

void Choose(HWND hwnd, CalendarState& s, long dayNumber)
{
    const SYSTEMTIME chosen = DateOfDayNumber(dayNumber);
    // SendMessage returns only after the picker has handled the message, so the pointer to the
    // local chosen stays valid while it reads.
    SendMessage(s.picker, platform::kCalendarChose, 0, reinterpret_cast<LPARAM>(&chosen));
    Close(hwnd, s);
}

void OnKey(HWND hwnd, CalendarState& s, WPARAM vk)
{
    // The day number of the cursor, not of the current date.
    const long today = DayNumber(s.cursor.wYear, s.cursor.wMonth, s.cursor.wDay);
    switch (vk) {
    case VK_LEFT: MoveCursor(hwnd, s, today - 1); break;
    case VK_RIGHT: MoveCursor(hwnd, s, today + 1); break;
    case VK_UP: MoveCursor(hwnd, s, today - 7); break;
    case VK_DOWN: MoveCursor(hwnd, s, today + 7); break;
    case VK_PRIOR: StepMonth(hwnd, s, -1); break;
    case VK_NEXT: StepMonth(hwnd, s, 1); break;
    // Home subtracts wDay - 1 to reach day 1; End on the 10th of a 30-day month adds 30 - 10 = 20,
    // reaching the 30th.
    case VK_HOME: MoveCursor(hwnd, s, today - (s.cursor.wDay - 1)); break;
    case VK_END:
        MoveCursor(hwnd, s, today + platform::DaysInMonth(s.cursor.wYear, s.cursor.wMonth) - s.cursor.wDay);
        break;
    case VK_RETURN:
    case VK_SPACE: Choose(hwnd, s, today); break;
    case VK_ESCAPE: Close(hwnd, s); break;
    default: break;
    }
}

void OnClick(HWND hwnd, CalendarState& s, POINT pt)
{
    if (Inside(PreviousArrow(s), pt))
        return StepMonth(hwnd, s, -1);
    if (Inside(NextArrow(s), pt))
        return StepMonth(hwnd, s, 1);
    // Rows are offset by 2 past the title and weekday rows; a click on a greyed cell chooses that
    // day of the neighbouring month.
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column)
            if (Inside(CellRect(s, row + 2, column), pt))
                return Choose(hwnd, s, FirstCell(s.cursor) + row * kColumns + column);
}

void DrawChevron(HDC dc, const RECT& cell, int direction)
{
    const int cx = (cell.left + cell.right) / 2, cy = (cell.top + cell.bottom) / 2;
    // Arms are at least 3 pixels; direction -1 puts the tip on the left for the previous arrow.
    const int arm = std::max(3, (cell.bottom - cell.top) / 6);
    GdiPtr<HPEN> pen(CreatePen(PS_SOLID, 2, RGB(80, 80, 80)));
    ScopedDCState saved(dc);
    SelectObject(dc, pen.get());
    MoveToEx(dc, cx - direction * arm / 2, cy - arm, nullptr);
    LineTo(dc, cx + direction * arm / 2, cy);
    LineTo(dc, cx - direction * arm / 2, cy + arm);
}

void DrawCentred(HDC dc, const std::wstring& text, RECT box, COLORREF colour)
{
    SetTextColor(dc, colour);
    DrawText(dc, text.c_str(), static_cast<int>(text.size()), &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void Paint(HWND hwnd, const CalendarState& s, HDC dc)
{
    RECT client;
    GetClientRect(hwnd, &client);
    // The whole client area and border are repainted each time, since AnswerPaint never erases the
    // background.
    FillSolidRect(dc, client, RGB(255, 255, 255));
    {
        GdiPtr<HBRUSH> border(CreateSolidBrush(RGB(170, 170, 170)));
        FrameRect(dc, &client, border.get());
    }
    ScopedDCState saved(dc);
    SelectObject(dc, FontOf(s));
    SetBkMode(dc, TRANSPARENT);
    wchar_t title[32];
    // The title is the year followed by 年 and the month followed by 月.
    std::swprintf(title, 32, L"%d年%d月", s.cursor.wYear, s.cursor.wMonth);
    DrawCentred(dc, title, RowRect(s, 0), RGB(30, 30, 30));
    DrawChevron(dc, PreviousArrow(s), -1);
    DrawChevron(dc, NextArrow(s), 1);
    for (int column = 0; column < kColumns; ++column)
        DrawCentred(dc, kWeekdays[column], CellRect(s, 1, column), RGB(110, 110, 110));
    const long first = FirstCell(s.cursor);
    const long cursor = DayNumber(s.cursor.wYear, s.cursor.wMonth, s.cursor.wDay);
    const long marked = DayNumber(s.marked.wYear, s.marked.wMonth, s.marked.wDay);
    for (int i = 0; i < kRows * kColumns; ++i) {
        const RECT cell = CellRect(s, i / kColumns + 2, i % kColumns);
        const SYSTEMTIME day = DateOfDayNumber(first + i);
        // Days outside the shown month are drawn grey.
        COLORREF colour = day.wMonth == s.cursor.wMonth ? RGB(30, 30, 30) : RGB(175, 175, 175);
        // When the cursor and the marked date are the same day, the filled cursor wins and no ring
        // is drawn.
        if (first + i == cursor) {
            FillSolidRect(dc, cell, kAccent);
            colour = RGB(255, 255, 255);
        } else if (first + i == marked) {
            GdiPtr<HBRUSH> ring(CreateSolidBrush(kAccent));
            FrameRect(dc, &cell, ring.get());
        }
        DrawCentred(dc, std::to_wstring(day.wDay), cell, colour);
    }
}

RECT WorkAreaOf(const RECT& near)
{
    MONITORINFO info {};
    info.cbSize = sizeof(info);
    GetMonitorInfo(MonitorFromRect(&near, MONITOR_DEFAULTTONEAREST), &info);
    return info.rcWork;
}

// Under the picker, or above it when the work area ends below; never past its sides.
void Place(HWND hwnd, HWND picker, SIZE size)
{
    RECT field {};
    GetWindowRect(picker, &field);
    const RECT work = WorkAreaOf(field);
    int y = field.bottom;
    // Flips above only when there is room above; otherwise it stays below even if it runs past the
    // bottom.
    if (y + size.cy > work.bottom && field.top - size.cy >= work.top)
        y = field.top - size.cy;
    // The max keeps the upper bound at or above work.left when the popup is wider than the work
    // area, which std::clamp requires; with a work area of 0 to 1920, a width of 220 and
    // field.left 1800, x is 1700.
    const int x = std::clamp<int>(field.left, work.left, std::max<int>(work.left, work.right - size.cx));
    SetWindowPos(hwnd, HWND_TOP, x, y, size.cx, size.cy, SWP_NOACTIVATE);
}

LRESULT CalendarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The state pointer arrives as the create parameter; messages before this one find no state
    // and go to DefWindowProc.
    if (msg == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtr(hwnd, 0, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return TRUE;
    }
    CalendarState* s = StateOf(hwnd);
    if (!s)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_NCDESTROY:
        // The slot is cleared before the delete, so any later message takes the DefWindowProc
        // path.
        SetWindowLongPtr(hwnd, 0, 0);
        delete s;
        return 0;
    case WM_DESTROY:
        // The picker may already have been destroyed.
        if (IsWindow(s->picker))
            SendMessage(s->picker, platform::kCalendarClosed, 0, 0);
        return 0;
    case WM_KEYDOWN:
        OnKey(hwnd, *s, wParam);
        return 0;
    case WM_LBUTTONDOWN:
        OnClick(hwnd, *s, { GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) });
        return 0;
    case WM_MOUSEWHEEL:
        // A positive delta (wheel up) shows the previous month.
        StepMonth(hwnd, *s, GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? -1 : 1);
        return 0;
    case WM_KILLFOCUS:
        // Not closed here: the focus is still moving. A click on another window ends the calendar.
        if (!s->closing)
            PostMessage(hwnd, kCloseLater, 0, 0);
        return 0;
    case kCloseLater:
        Close(hwnd, *s);
        return 0;
    case WM_PAINT:
    case WM_PRINTCLIENT:
    case WM_ERASEBKGND:
        // The paint runs for WM_PRINTCLIENT as well, on the DC it is given.
        return platform::AnswerPaint(hwnd, msg, wParam, [&](HDC dc) { Paint(hwnd, *s, dc); });
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

}  // namespace

namespace platform {

void RegisterMonthCalendarClass()
{
    RegisterPaintedClass(kMonthCalendarClass, CalendarProc, CS_SAVEBITS, IDC_ARROW);
}

HWND OpenMonthCalendar(HWND picker, const SYSTEMTIME& date, HFONT font)
{
    auto* state = new CalendarState();
    state->picker = picker;
    state->font = font;
    state->marked = state->cursor = date;
    // Owned by the picker's root window and created 1 by 1; the real size is set afterwards
    // because Measure needs the window's DC.
    HWND hwnd = CreateWindowEx(WS_EX_TOOLWINDOW, kMonthCalendarClass, L"", WS_POPUP, 0, 0, 1, 1,
                               GetAncestor(picker, GA_ROOT), nullptr, nullptr, state);
    if (!hwnd) {
        delete state;
        return nullptr;
    }
    Measure(hwnd, *state);
    Place(hwnd, picker, WindowSize(*state));
    ShowWindow(hwnd, SW_SHOWNORMAL);
    // Taking the focus is what sends the picker its WM_KILLFOCUS.
    SetFocus(hwnd);
    // The picker's window keeps its active look while its calendar is down.
    SendMessage(GetAncestor(picker, GA_ROOT), WM_NCACTIVATE, TRUE, 0);
    return hwnd;
}

}  // namespace platform
