#pragma once
// Gregorian date arithmetic shared by the date picker and its drop-down month calendar.

#include "platform/WinBase.h"

#include <algorithm>

namespace platform {

constexpr int kMinCalendarYear = 1601, kMaxCalendarYear = 9999;

inline bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

inline int DaysInMonth(int year, int month)
{
    static const int days[12] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Sunday = 0, by Zeller's congruence for the Gregorian calendar.
inline WORD DayOfWeek(int year, int month, int day)
{
    if (month < 3) {
        month += 12;
        --year;
    }
    const int k = year % 100, j = year / 100;
    const int h = (day + 13 * (month + 1) / 5 + k + k / 4 + j / 4 + 5 * j) % 7;  // Saturday = 0
    return static_cast<WORD>((h + 6) % 7);
}

inline bool IsValidDate(const SYSTEMTIME& st)
{
    return st.wYear >= kMinCalendarYear && st.wYear <= kMaxCalendarYear && st.wMonth >= 1 && st.wMonth <= 12
           && st.wDay >= 1 && st.wDay <= DaysInMonth(st.wYear, st.wMonth);
}

// Sets a date from parts, the day cut to the month's length, the weekday recomputed.
inline void StoreDate(SYSTEMTIME& st, int year, int month, int day)
{
    st.wYear = static_cast<WORD>(std::clamp(year, kMinCalendarYear, kMaxCalendarYear));
    st.wMonth = static_cast<WORD>(std::clamp(month, 1, 12));
    st.wDay = static_cast<WORD>(std::clamp(day, 1, DaysInMonth(st.wYear, st.wMonth)));
    st.wDayOfWeek = DayOfWeek(st.wYear, st.wMonth, st.wDay);
}

// Days since 1 January 1601 (day 0), so dates can be stepped across months and years.
inline long DayNumber(int year, int month, int day)
{
    const long y = year - 1601;
    long days = y * 365 + y / 4 - y / 100 + y / 400;
    for (int m = 1; m < month; ++m)
        days += DaysInMonth(year, m);
    return days + day - 1;
}

inline SYSTEMTIME DateOfDayNumber(long number)
{
    number = std::clamp(number, 0L, DayNumber(kMaxCalendarYear, 12, 31));
    int year = kMinCalendarYear + static_cast<int>(number / 366);  // never past the year wanted
    while (DayNumber(year + 1, 1, 1) <= number)
        ++year;
    long left = number - DayNumber(year, 1, 1);
    int month = 1;
    while (left >= DaysInMonth(year, month))
        left -= DaysInMonth(year, month++);
    SYSTEMTIME st {};
    StoreDate(st, year, month, static_cast<int>(left) + 1);
    return st;
}

}  // namespace platform
