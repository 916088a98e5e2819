// The common control "SysDateTimePick32": a date shown as "yyyy-MM-dd" whose year, month and day
// are chosen with Left/Right or the mouse, stepped with Up/Down or the wheel, or typed; its button
// (or Alt+Down, or F4) drops a month calendar down under it. Every change sends DTN_DATETIMECHANGE;
// the drop-down is announced with DTN_DROPDOWN and its end with DTN_CLOSEUP.

#include "platform/CommCtrl.h"
#include "platform/WinGdi.h"
#include "platform/GdiPtr.h"
#include "platform/ScopedDCState.h"
#include "platform/window/CalendarDates.h"
#include "platform/window/MonthCalendar.h"
#include "platform/window/PaintedClass.h"
#include "platform/window/UserInternal.h"

#include <algorithm>
#include <array>
#include <cwchar>
#include <string>

namespace {

// The order Year < Month < Day matters: Choose clamps to this range, and TypeDigit advances with
// ++active. The values also index kFieldChars.
enum FieldId { Year = 0, Month = 1, Day = 2 };

// One PickerState exists per control. It is allocated in WM_NCCREATE, kept in the window's extra
// slot 0, and deleted in WM_NCDESTROY.
struct PickerState {
    SYSTEMTIME date {};
    int active = Year;
    // This is cleared whenever the field changes, the date is stepped or set, the calendar drops
    // down, or the focus moves, so digits never carry over between fields.
    std::wstring typed;  // digits typed into the active field so far
    HFONT font = nullptr;
    HWND calendar = nullptr;  // the dropped-down month calendar, while it is open
};

// This returns null before WM_NCCREATE has stored the state and after WM_NCDESTROY has cleared it;
// PickerProc sends such messages to DefWindowProc.
PickerState* StateOf(HWND hwnd) { return reinterpret_cast<PickerState*>(GetWindowLongPtr(hwnd, 0)); }

using platform::DayOfWeek;
using platform::DaysInMonth;
using platform::IsValidDate;

void Store(SYSTEMTIME& st, int year, int month, int day) { platform::StoreDate(st, year, month, day); }

// StoreDate and IsValidDate keep the year within 1601–9999, so the text is always ten characters.
// Offsets and kFieldChars rely on that length.
std::wstring Shown(const SYSTEMTIME& st)
{
    wchar_t text[16];
    std::swprintf(text, 16, L"%04d-%02d-%02d", st.wYear, st.wMonth, st.wDay);
    return text;
}

// Character ranges of the three fields in the shown text.
constexpr std::array<std::pair<int, int>, 3> kFieldChars { { { 0, 4 }, { 5, 7 }, { 8, 10 } } };

// Nothing is sent when the control has no parent. The control's ID is passed both as wParam and in
// the header.
void Notify(HWND hwnd, UINT code)
{
    HWND parent = GetParent(hwnd);
    if (!parent)
        return;
    NMHDR header {};
    header.hwndFrom = hwnd;
    header.idFrom = static_cast<UINT_PTR>(GetWindowLongPtr(hwnd, GWLP_ID));
    header.code = code;
    SendMessage(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

// The control always repaints. The parent is then told with GDT_VALID and a copy of the date; the
// picker has no "no date" state.
void Changed(HWND hwnd, PickerState& state)
{
    InvalidateRect(hwnd, nullptr, FALSE);
    HWND parent = GetParent(hwnd);
    if (!parent)
        return;
    NMDATETIMECHANGE change {};
    change.nmhdr.hwndFrom = hwnd;
    change.nmhdr.idFrom = static_cast<UINT_PTR>(GetWindowLongPtr(hwnd, GWLP_ID));
    change.nmhdr.code = DTN_DATETIMECHANGE;
    change.dwFlags = static_cast<DWORD>(GDT_VALID);
    change.st = state.date;
    SendMessage(parent, WM_NOTIFY, change.nmhdr.idFrom, reinterpret_cast<LPARAM>(&change));
}

// The fields roll independently. For the year, StoreDate clamps to 1601–9999 and shortens the day,
// so stepping 2024-02-29 up one year gives 2025-02-28.
void Step(HWND hwnd, PickerState& state, int by)
{
    SYSTEMTIME& st = state.date;
    int year = st.wYear, month = st.wMonth, day = st.wDay;
    switch (state.active) {
    case Year:
        year += by;
        break;
    case Month:
        // Taking by % 12 keeps the sum non-negative before the final %. From January, a step of -1
        // gives (0 - 1 + 12) % 12 + 1 = 12, which is December of the same year.
        month = (month - 1 + by % 12 + 12) % 12 + 1;  // wraps within the year
        break;
    default: {
        const int days = DaysInMonth(year, month);
        // The day wraps within the current month. For example, 31 in a 31-day month stepped by 1
        // gives (30 + 1 + 31) % 31 + 1 = 1.
        day = (day - 1 + by % days + days) % days + 1;
        break;
    }
    }
    state.typed.clear();
    Store(st, year, month, day);
    Changed(hwnd, state);
}

void Choose(HWND hwnd, PickerState& state, int field)
{
    // Left on the year and Right on the day stay where they are.
    state.active = std::clamp(field, static_cast<int>(Year), static_cast<int>(Day));
    state.typed.clear();
    InvalidateRect(hwnd, nullptr, FALSE);
}

// A year is taken only once it has four digits; typing "0000" stores 1601. For a month, "1" is
// stored and waits for a second digit, so "12" then fills the field. A month of "13" is clamped to
// 12, and "4" fills a day at once. A lone "0" stores nothing but is kept.
void TypeDigit(HWND hwnd, PickerState& state, wchar_t digit)
{
    const size_t width = state.active == Year ? 4 : 2;
    state.typed += digit;
    const int value = std::stoi(state.typed);  // at most four digits
    SYSTEMTIME& st = state.date;
    // A year is taken once it has four digits; a month or day at once, kept in its range.
    if (state.active == Year && state.typed.size() == width)
        Store(st, value, st.wMonth, st.wDay);
    else if (state.active == Month && value > 0)
        Store(st, st.wYear, value, st.wDay);
    else if (state.active == Day && value > 0)
        Store(st, st.wYear, st.wMonth, value);
    // Move on when no further digit could make a valid value.
    const bool full = state.typed.size() >= width || (state.active == Month && value > 1) || (state.active == Day && value > 3);
    if (full) {
        state.typed.clear();
        if (state.active < Day)
            ++state.active;
    }
    // The parent is notified even when the digit stored nothing, such as a leading "0".
    Changed(hwnd, state);
}

// If the calendar is already open, nothing happens. If it fails to open, DTN_CLOSEUP follows at
// once, so each DTN_DROPDOWN is paired with a close.
void DropDown(HWND hwnd, PickerState& state)
{
    if (state.calendar)
        return;
    state.typed.clear();
    // Announced first, so the owner knows the focus is leaving for the calendar.
    Notify(hwnd, DTN_DROPDOWN);
    state.calendar = platform::OpenMonthCalendar(hwnd, state.date, state.font);
    if (!state.calendar)
        Notify(hwnd, DTN_CLOSEUP);
    InvalidateRect(hwnd, nullptr, FALSE);
}

// Page Up and Page Down move the year by ten and the other fields by one. Keys not listed are
// ignored.
void OnKey(HWND hwnd, PickerState& state, WPARAM vk)
{
    if (vk == VK_F4)
        return DropDown(hwnd, state);
    switch (vk) {
    case VK_LEFT: Choose(hwnd, state, state.active - 1); break;
    case VK_RIGHT: Choose(hwnd, state, state.active + 1); break;
    case VK_HOME: Choose(hwnd, state, Year); break;
    case VK_END: Choose(hwnd, state, Day); break;
    case VK_UP: Step(hwnd, state, 1); break;
    case VK_DOWN: Step(hwnd, state, -1); break;
    case VK_PRIOR: Step(hwnd, state, state.active == Year ? 10 : 1); break;
    case VK_NEXT: Step(hwnd, state, state.active == Year ? -10 : -1); break;
    default: break;
    }
}

// Pixel offsets of the shown text's characters, with the control's font.
std::array<int, 11> Offsets(HWND hwnd, const PickerState& state)
{
    const std::wstring text = Shown(state.date);
    std::array<int, 11> x {};
    HDC dc = GetDC(hwnd);
    {
        ScopedSelect font(dc, platform::FontOrDefault(state.font));
        for (int i = 1; i <= 10; ++i) {
            SIZE size {};
            GetTextExtentPoint32(dc, text.c_str(), i, &size);
            x[static_cast<size_t>(i)] = size.cx;
        }
    }
    ReleaseDC(hwnd, dc);
    return x;
}

// This left inset is shared by Paint and FieldAt, so clicks land on the field drawn there.
constexpr int kMargin = 3;

// The drop-down button at the right end: as wide as the field is high, at most a third of it.
RECT ButtonRect(HWND hwnd)
{
    RECT client;
    GetClientRect(hwnd, &client);
    // The button is as wide as the control is high, capped at a third of the control's width. A
    // 120×24 client gets a 24-pixel button spanning 96–120.
    const int width = std::min(client.bottom - client.top, (client.right - client.left) / 3);
    return { client.right - width, client.top, client.right, client.bottom };
}

void PaintButton(HWND hwnd, const PickerState& state, HDC dc)
{
    const RECT button = ButtonRect(hwnd);
    // The lighter blue face shows that the calendar is open.
    GdiPtr<HBRUSH> face(CreateSolidBrush(state.calendar ? RGB(214, 228, 245) : RGB(240, 240, 240)));
    FillRect(dc, &button, face.get());
    const int cx = (button.left + button.right) / 2, cy = (button.top + button.bottom) / 2;
    const int arm = std::max(3, (button.bottom - button.top) / 6);
    GdiPtr<HPEN> pen(CreatePen(PS_SOLID, 2, IsWindowEnabled(hwnd) ? RGB(80, 80, 80) : RGB(160, 160, 160)));
    // The saved state is restored before pen's destructor runs, so the pen is no longer selected
    // when it is deleted.
    ScopedDCState saved(dc);
    SelectObject(dc, pen.get());
    MoveToEx(dc, cx - arm, cy - arm / 2, nullptr);
    LineTo(dc, cx, cy + arm / 2);
    LineTo(dc, cx + arm, cy - arm / 2);
}

int FieldAt(HWND hwnd, const PickerState& state, int clientX)
{
    const std::array<int, 11> x = Offsets(hwnd, state);
    const int local = clientX - kMargin;
    // x[5] covers "yyyy-", so a click on the first dash, or left of the margin, picks the year.
    if (local < x[static_cast<size_t>(kFieldChars[Month].first)])
        return Year;
    return local < x[static_cast<size_t>(kFieldChars[Day].first)] ? Month : Day;
}

// The background and button are painted first. With focus, the active field's band is filled, the
// whole text is drawn, and then that field's characters are drawn again in white over the band.
void Paint(HWND hwnd, const PickerState& state, HDC dc)
{
    RECT client;
    GetClientRect(hwnd, &client);
    const bool enabled = IsWindowEnabled(hwnd);
    FillSolidRect(dc, client, enabled ? RGB(255, 255, 255) : RGB(240, 240, 240));
    PaintButton(hwnd, state, dc);
    ScopedSelect font(dc, platform::FontOrDefault(state.font));
    SetBkMode(dc, TRANSPARENT);
    const std::wstring text = Shown(state.date);
    const std::array<int, 11> x = Offsets(hwnd, state);
    if (GetFocus() == hwnd) {
        const auto [from, to] = kFieldChars[static_cast<size_t>(state.active)];
        RECT band { kMargin + x[static_cast<size_t>(from)], 2, kMargin + x[static_cast<size_t>(to)], client.bottom - 2 };
        FillSolidRect(dc, band, RGB(0, 120, 215));
    }
    SetTextColor(dc, enabled ? RGB(0, 0, 0) : RGB(109, 109, 109));
    RECT box { kMargin, 0, client.right, client.bottom };
    // The text box stops at the button so the date is never drawn under it.
    box.right = ButtonRect(hwnd).left;
    DrawText(dc, text.c_str(), static_cast<int>(text.size()), &box, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (GetFocus() == hwnd) {
        const auto [from, to] = kFieldChars[static_cast<size_t>(state.active)];
        SetTextColor(dc, RGB(255, 255, 255));
        RECT field { kMargin + x[static_cast<size_t>(from)], 0, client.right, client.bottom };
        // Only to - from characters are drawn, so the wide box still colours just the active
        // field.
        DrawText(dc, text.c_str() + from, to - from, &field, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
}

LRESULT PickerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    PickerState* state = StateOf(hwnd);
    // A new control starts at the local date and time.
    if (msg == WM_NCCREATE) {
        auto* fresh = new PickerState();
        GetLocalTime(&fresh->date);
        SetWindowLongPtr(hwnd, 0, reinterpret_cast<LONG_PTR>(fresh));
        return TRUE;
    }
    if (!state)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_NCDESTROY:
        SetWindowLongPtr(hwnd, 0, 0);
        if (state->calendar)
            DestroyWindow(state->calendar);  // its closing message finds no state: no notification
        delete state;
        return 0;
    // A null or invalid date from the calendar is ignored. StoreDate recomputes the weekday.
    case platform::kCalendarChose: {
        const auto* chosen = reinterpret_cast<const SYSTEMTIME*>(lParam);
        if (!chosen || !IsValidDate(*chosen))
            return 0;
        Store(state->date, chosen->wYear, chosen->wMonth, chosen->wDay);
        Changed(hwnd, *state);
        return 0;
    }
    case platform::kCalendarClosed:
        // Clearing this lets DropDown open a calendar again.
        state->calendar = nullptr;
        InvalidateRect(hwnd, nullptr, FALSE);
        Notify(hwnd, DTN_CLOSEUP);
        return 0;
    case DTM_GETSYSTEMTIME:
        // GDT_VALID is returned even when no buffer is given.
        if (lParam)
            *reinterpret_cast<SYSTEMTIME*>(lParam) = state->date;
        return static_cast<LRESULT>(GDT_VALID);
    case DTM_SETSYSTEMTIME: {
        const auto* st = reinterpret_cast<const SYSTEMTIME*>(lParam);
        // GDT_NONE and invalid dates are refused. A date set this way sends no DTN_DATETIMECHANGE,
        // and its weekday is recomputed rather than taken from the caller.
        if (wParam != GDT_VALID || !st || !IsValidDate(*st))
            return FALSE;
        state->date = *st;
        state->date.wDayOfWeek = DayOfWeek(st->wYear, st->wMonth, st->wDay);
        state->typed.clear();
        InvalidateRect(hwnd, nullptr, FALSE);
        return TRUE;
    }
    case WM_SETFONT:
        // The font is only recorded; WM_NCDESTROY does not delete it.
        state->font = reinterpret_cast<HFONT>(wParam);
        if (lParam)
            InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(state->font);
    case WM_KEYDOWN:
        OnKey(hwnd, *state, wParam);
        return 0;
    case WM_SYSKEYDOWN:
        // Only Alt+Down is handled here; every other system key goes to DefWindowProc.
        if (wParam != VK_DOWN)
            return DefWindowProc(hwnd, msg, wParam, lParam);
        DropDown(hwnd, *state);
        return 0;
    case WM_CHAR:
        if (wParam >= L'0' && wParam <= L'9')
            TypeDigit(hwnd, *state, static_cast<wchar_t>(wParam));
        else if (wParam == L'-' || wParam == L'/' || wParam == L'.')
            Choose(hwnd, *state, state->active + 1);
        return 0;
    case WM_MOUSEWHEEL:
        // The wheel steps once per message, whatever the size of the delta.
        Step(hwnd, *state, GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? 1 : -1);
        return 0;
    case WM_GETDLGCODE:
        return 0x0001 | 0x0080;  // DLGC_WANTARROWS | DLGC_WANTCHARS
    case WM_LBUTTONDOWN: {
        // A click on the button while the calendar is down only closes it (the focus comes back).
        const bool wasDown = state->calendar != nullptr;
        SetFocus(hwnd);
        const RECT button = ButtonRect(hwnd);
        if (GET_X_LPARAM(lParam) < button.left)
            Choose(hwnd, *state, FieldAt(hwnd, *state, GET_X_LPARAM(lParam)));
        else if (!wasDown)
            DropDown(hwnd, *state);
        return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // Partial typing is dropped, and the control repaints because the highlight band is drawn
        // only while it has the focus.
        state->typed.clear();
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_PAINT:
    case WM_PRINTCLIENT:
    case WM_ERASEBKGND:
        // Paint covers the whole client area, so erasing and printing share the same drawing.
        return platform::AnswerPaint(hwnd, msg, wParam, [&](HDC dc) { Paint(hwnd, *state, dc); });
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

}  // namespace

namespace platform {

void RegisterDateTimePickerClass()
{
    // The month calendar class is registered as well, because DropDown opens one.
    RegisterPaintedClass(DATETIMEPICK_CLASS, PickerProc, CS_PARENTDC, IDC_ARROW);
    RegisterMonthCalendarClass();
}

}  // namespace platform
