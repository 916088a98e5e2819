#pragma once
// Stepping of the main window's time fields: a time group is four small edits (hours, minutes,
// seconds, a fraction of a second) whose texts are read as decimal numbers. One step changes the
// given field by one unit and carries into, or borrows from, the larger fields. The arrow keys,
// the wheel and the spin buttons of every page use these rules; only the fraction's range, its
// wrap texts and one borrow detail differ between groups (FractionRule). The same rule reads a
// group's time and shows its fields, for the pages, their labels and their jobs alike.
//
// Rules: UI thread only (each write sets a control's text, which may notify at once); a field
// outside the group changes nothing; at a time of zero a step down changes nothing; hours have
// no upper bound and never go below 0.

#include <string>

#include "ui/core/ControlUI.h"

struct TimeGroup {
    SkinUI::CControlUI* hours { nullptr };
    SkinUI::CControlUI* minutes { nullptr };
    SkinUI::CControlUI* seconds { nullptr };
    SkinUI::CControlUI* fraction { nullptr };  // null: the group has none

    bool Holds(const SkinUI::CControlUI* field) const
    {
        return field != nullptr && (field == hours || field == minutes || field == seconds || field == fraction);
    }
};

// Writes the group's four texts; a field the group lacks is skipped.
void WriteTimeGroup(const TimeGroup& group, const std::wstring& hours, const std::wstring& minutes,
                    const std::wstring& seconds, const std::wstring& fraction);

struct FractionRule {
    int max;                 // 999 for milliseconds, 99 for hundredths, 9 for tenths
    const wchar_t* upWrap;   // written when the fraction passes its maximum
    const wchar_t* downWrap;
    bool borrowAtMax;        // a step down from max + 1 borrows instead of writing max
    int unitMs;              // milliseconds in one unit of the fraction
};

// The cut page's groups, the cover groups (whose upward wrap is two characters), the tenths of
// the music and subtitle groups, and the tenths as the keyboard steps them.
extern const FractionRule kCutMilliseconds;
extern const FractionRule kCoverMilliseconds;
extern const FractionRule kTenths;
extern const FractionRule kHundredths;  // the split page's groups, written with two digits
extern const FractionRule kKeyTenths;

enum class StepResult { Unchanged, Stepped, Refused };  // Refused: hours would go below 0

// A field's value: leading blanks and sign, then digits up to the first other character; none is 0.
int ReadFieldNumber(const SkinUI::CUIString& text);
// Hours, minutes and seconds: "0%d" below 10, else "%d".
std::wstring FormatClockField(int value);
// The fraction in its group's format: milliseconds padded to three digits, hundredths to two,
// tenths as "%d".
std::wstring FormatFraction(int value, const FractionRule& rule);

StepResult StepTimeField(const TimeGroup& group, SkinUI::CControlUI* field, bool up, const FractionRule& rule);

// One reading and one writing of a time group, shared by its fields, the labels that name its time
// and the jobs that use it, so that all three say the same time. A group without a fraction has a
// null rule and counts whole seconds. A field's value is its number, never below 0; a minute or
// second above 59 counts as that many. The skin lets a fraction field hold only its own digits.

// The group's time in milliseconds.
long long GroupMilliseconds(const TimeGroup& group, const FractionRule* rule);
// What the field shows once it is left: its value in its kind's format ("07", "007", "05", "7");
// an emptied field shows 0 that way. Empty for a field outside the group.
std::wstring FieldTextInFormat(const TimeGroup& group, const SkinUI::CControlUI* field, const FractionRule* rule);
// Rewrites the field (or every field of the group) in that format where its text differs.
void ShowFieldInFormat(const TimeGroup& group, SkinUI::CControlUI* field, const FractionRule* rule);
void ShowGroupInFormat(const TimeGroup& group, const FractionRule* rule);
// "hh:mm:ss.f" of the group as its fields show it in that format: the label of the group's time.
std::wstring TimeGroupText(const TimeGroup& group, const FractionRule* rule);

// The continuous capture's interval field: whole seconds followed by the unit "s". A text without
// a positive number is one second, as the capture takes it.
int IntervalSeconds(const std::wstring& text);
std::wstring IntervalText(int seconds);
