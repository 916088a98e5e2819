/*
 * Steps time fields by reading each field's text as a number, changing it, and writing the new
 * text back. StepTimeField picks the path by which field was stepped. Carries go up through
 * CarrySecond and CarryMinute, and borrows go down through CanTakeSecond and TakeSecond. Every
 * value is read again from the controls, so later reads within a step see the writes made before
 * them. A second set of functions reads a group as milliseconds and rewrites its fields in the
 * group's format.
 */
#include "editor/mainwnd/TimeFieldStepping.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>

#include "base/StringHelpers.h"

const FractionRule kCutMilliseconds { 999, L"000", L"999", false, 1 };
// Differs from kCutMilliseconds only in its upward wrap, which is "00".
const FractionRule kCoverMilliseconds { 999, L"00", L"999", false, 1 };
const FractionRule kTenths { 9, L"0", L"9", false, 100 };
const FractionRule kHundredths { 99, L"00", L"99", false, 10 };
// Like kTenths except for the borrow: a field reading 10 steps down by writing "9" and taking a
// second, where kTenths just writes 9.
const FractionRule kKeyTenths { 9, L"0", L"9", true, 100 };

namespace {

int Read(SkinUI::CControlUI* field)
{
    return field ? ReadFieldNumber(field->GetText()) : 0;
}

void Write(SkinUI::CControlUI* field, const std::wstring& text)
{
    if (field)
        field->SetText(text.c_str());
}

// One more minute, carried into the hours past 59. The minutes are written first, then wrapped.
void CarryMinute(const TimeGroup& g)
{
    // The incremented minutes are written even past 59, then overwritten: from 59, "60" is
    // written, then "00", and the hours gain one.
    const int minutes = Read(g.minutes) + 1;
    Write(g.minutes, FormatClockField(minutes));
    if (minutes <= 59)
        return;
    Write(g.minutes, L"00");
    Write(g.hours, FormatClockField(Read(g.hours) + 1));
}

void CarrySecond(const TimeGroup& g)
{
    const int seconds = Read(g.seconds) + 1;
    if (seconds <= 59) {
        Write(g.seconds, FormatClockField(seconds));
        return;
    }
    // Seconds wrap to "00" before the minute carries, so 00:59:59 plus one second becomes 01:00:00
    // through CarryMinute.
    Write(g.seconds, L"00");
    CarryMinute(g);
}

// Whether one second can be taken from the group (directly or by a minute or an hour lending).
bool CanTakeSecond(const TimeGroup& g)
{
    const int s = Read(g.seconds) - 1, m = Read(g.minutes), h = Read(g.hours);
    // At 01:00:00, s is -1 and m is 0, but the hour can lend. At 00:00:00 nothing can, and minutes
    // above 59 cannot lend.
    return (s >= 0 && s <= 59) || (m >= 1 && m <= 59) || h >= 1;
}

// Takes one second; the lending field is written first, the seconds' "59" last.
void TakeSecond(const TimeGroup& g)
{
    const int s = Read(g.seconds) - 1, m = Read(g.minutes), h = Read(g.hours);
    if (s >= 0 && s <= 59) {
        Write(g.seconds, FormatClockField(s));
        return;
    }
    // Minutes from 1 to 59 lend one; otherwise an hour lends and the minutes become 59.
    if (m >= 1 && m <= 59) {
        Write(g.minutes, FormatClockField(m - 1));
    } else {
        Write(g.hours, FormatClockField(h - 1));
        Write(g.minutes, L"59");
    }
    Write(g.seconds, L"59");
}

StepResult StepUp(const TimeGroup& g, SkinUI::CControlUI* field, const FractionRule& rule)
{
    if (field == g.hours) {
        const int hours = Read(g.hours) + 1;
        // Only a field holding -2 or less is still negative after the step, so only then is it
        // refused.
        if (hours < 0)
            return StepResult::Refused;
        Write(g.hours, FormatClockField(hours));
    } else if (field == g.minutes) {
        // Any minute value of 59 or more wraps to "00" and adds an hour, so 75 also becomes 00.
        if (Read(g.minutes) >= 59) {
            Write(g.minutes, L"00");
            Write(g.hours, FormatClockField(Read(g.hours) + 1));
        } else {
            Write(g.minutes, FormatClockField(Read(g.minutes) + 1));
        }
    } else if (field == g.seconds) {
        CarrySecond(g);
    } else {
        const int value = Read(g.fraction);
        // Below max the fraction just grows, so 998 ms becomes 999. At max it becomes upWrap and a
        // second carries.
        if (value < rule.max) {
            Write(g.fraction, FormatFraction(value + 1, rule));
            return StepResult::Stepped;
        }
        Write(g.fraction, rule.upWrap);
        CarrySecond(g);
    }
    return StepResult::Stepped;
}

StepResult StepDown(const TimeGroup& g, SkinUI::CControlUI* field, const FractionRule& rule)
{
    const int h = Read(g.hours), m = Read(g.minutes);
    if (field == g.hours) {
        // Only hours report Refused. Minutes, seconds and the fraction report Unchanged when
        // nothing can lend.
        if (h - 1 < 0)
            return StepResult::Refused;
        Write(g.hours, FormatClockField(h - 1));
    } else if (field == g.minutes) {
        // From 00 with an hour to lend, 01:00 becomes 00:59.
        if (m - 1 >= 0 && m - 1 <= 59) {
            Write(g.minutes, FormatClockField(m - 1));
        } else if (h - 1 >= 0) {
            Write(g.hours, FormatClockField(h - 1));
            Write(g.minutes, L"59");
        } else {
            return StepResult::Unchanged;
        }
    } else if (field == g.seconds) {
        if (!CanTakeSecond(g))
            return StepResult::Unchanged;
        TakeSecond(g);
    } else {
        const int d = Read(g.fraction) - 1;
        // With kCutMilliseconds at 000, d is -1, so the fraction is written as "999" and a second
        // is taken, but only when CanTakeSecond allows it.
        if (d >= 0 && d <= (rule.borrowAtMax ? rule.max - 1 : rule.max)) {
            Write(g.fraction, FormatFraction(d, rule));
            return StepResult::Stepped;
        }
        if (!CanTakeSecond(g))
            return StepResult::Unchanged;
        Write(g.fraction, rule.downWrap);
        TakeSecond(g);
    }
    return StepResult::Stepped;
}

}  // namespace

int ReadFieldNumber(const SkinUI::CUIString& text)
{
    const wchar_t* p = text.GetData();
    while (std::iswspace(*p))
        ++p;
    // wcstol reads a sign and digits and stops at the first other character. The clamp keeps the
    // value within int range with room for a step of one either way.
    const long value = std::wcstol(p, nullptr, 10);
    constexpr long kLimit = 1000000000;  // far beyond any time, and room for a step either way
    return static_cast<int>(value > kLimit ? kLimit : value < -kLimit ? -kLimit : value);
}

std::wstring FormatClockField(int value)
{
    // 5 gives "05" and 123 gives "123".
    return FormatWide(value < 10 ? L"0%d" : L"%d", value);
}

std::wstring FormatFraction(int value, const FractionRule& rule)
{
    if (rule.max < 10)
        return FormatWide(L"%d", value);
    if (rule.max < 100)
        return FormatClockField(value);
    // Milliseconds: 7 gives "007" and 45 gives "045".
    return FormatWide(value < 10 ? L"00%d" : value < 100 ? L"0%d" : L"%d", value);
}

StepResult StepTimeField(const TimeGroup& group, SkinUI::CControlUI* field, bool up, const FractionRule& rule)
{
    if (!group.Holds(field))
        return StepResult::Unchanged;
    return up ? StepUp(group, field, rule) : StepDown(group, field, rule);
}


void WriteTimeGroup(const TimeGroup& group, const std::wstring& hours, const std::wstring& minutes,
                    const std::wstring& seconds, const std::wstring& fraction)
{
    // The two arrays pair each field with its text by index.
    SkinUI::CControlUI* const fields[] = { group.hours, group.minutes, group.seconds, group.fraction };
    const std::wstring* const texts[] = { &hours, &minutes, &seconds, &fraction };
    for (int i = 0; i < 4; ++i)
        if (fields[i])
            fields[i]->SetText(texts[i]->c_str());
}

namespace {

int Value(const SkinUI::CControlUI* field)
{
    // Negative numbers count as 0 here, unlike in ReadFieldNumber.
    return field ? std::max(0, ReadFieldNumber(field->GetText())) : 0;
}

}  // namespace

long long GroupMilliseconds(const TimeGroup& group, const FractionRule* rule)
{
    // 01:02:03 with a fraction of 4 under kTenths is 3723 s plus 400 ms, which is 3723400 ms.
    const long long seconds = Value(group.hours) * 3600LL + Value(group.minutes) * 60LL + Value(group.seconds);
    const long long fraction = rule && group.fraction ? static_cast<long long>(Value(group.fraction)) * rule->unitMs : 0;
    return seconds * 1000 + fraction;
}

std::wstring FieldTextInFormat(const TimeGroup& group, const SkinUI::CControlUI* field, const FractionRule* rule)
{
    if (!group.Holds(field))
        return {};
    if (field != group.fraction)
        return FormatClockField(Value(field));
    // Without a rule the fraction's text is returned as it stands.
    return rule ? FormatFraction(Value(field), *rule) : std::wstring(field->GetText().GetData());
}

void ShowFieldInFormat(const TimeGroup& group, SkinUI::CControlUI* field, const FractionRule* rule)
{
    const std::wstring text = FieldTextInFormat(group, field, rule);
    // The field is rewritten only when its text differs, so an unchanged field triggers no
    // SetText.
    if (!text.empty() && field->GetText() != text.c_str())
        field->SetText(text.c_str());
}

void ShowGroupInFormat(const TimeGroup& group, const FractionRule* rule)
{
    for (SkinUI::CControlUI* field : { group.hours, group.minutes, group.seconds, group.fraction })
        ShowFieldInFormat(group, field, rule);
}

std::wstring TimeGroupText(const TimeGroup& group, const FractionRule* rule)
{
    std::wstring text = FieldTextInFormat(group, group.hours, rule) + L":" + FieldTextInFormat(group, group.minutes, rule)
        + L":" + FieldTextInFormat(group, group.seconds, rule);
    // The fraction is added only when both a rule and a fraction field exist; otherwise the text
    // is "hh:mm:ss".
    if (rule && group.fraction)
        text += L"." + FieldTextInFormat(group, group.fraction, rule);
    return text;
}

int IntervalSeconds(const std::wstring& text)
{
    std::wstring digits;
    // Every 's' is dropped wherever it appears and the rest is read as a number: "15s" gives 15,
    // while "0s" or "" gives 1.
    for (wchar_t c : text)
        if (c != L's')
            digits += c;
    const int seconds = ReadFieldNumber(digits.c_str());
    return seconds > 0 ? seconds : 1;
}

std::wstring IntervalText(int seconds)
{
    return FormatWide(L"%ds", seconds);
}
