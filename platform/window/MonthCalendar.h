#pragma once
// The month calendar a date picker drops down: a popup under the picker showing one month as a
// grid of days, Sunday first. It takes the keyboard focus while it is open (so the picker sees
// WM_KILLFOCUS, as its owner expects while the calendar is down) and tells the picker by message:
// kCalendarChose when a day was chosen (by click, Return or Space), then kCalendarClosed when it
// goes, chosen or not (Escape, a click on another window, the focus leaving). Arrow keys move the
// day, Page Up/Down and the arrows in its title step the month; only a choice changes the date.

#include "platform/WinUser.h"

namespace platform {

constexpr UINT kCalendarChose = WM_USER + 0x7A0;   // lParam: const SYSTEMTIME* of the chosen day
constexpr UINT kCalendarClosed = WM_USER + 0x7A1;

constexpr const wchar_t* kMonthCalendarClass = L"QuillMonthCalendar";

void RegisterMonthCalendarClass();

// Opens the calendar under `picker` (above it when the screen ends below), showing `date`'s month
// with `date` marked, drawn in `font`; the popup, or null when it could not be made.
HWND OpenMonthCalendar(HWND picker, const SYSTEMTIME& date, HFONT font);

}  // namespace platform
