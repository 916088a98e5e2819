// The one stepping engine of the time fields: carries, borrows, wrap texts and the do-nothing cases.
#include "editor/mainwnd/TimeFieldStepping.h"

#include <gtest/gtest.h>

#include "base/StringHelpers.h"

namespace {

// Four standalone controls act as the hours, minutes, seconds and fraction fields. Group hands out
// their addresses, so a group is valid only while this Fields object lives.
struct Fields {
    SkinUI::CControlUI h, m, s, f;
    TimeGroup Group() { return { &h, &m, &s, &f }; }
    void Set(const wchar_t* hours, const wchar_t* minutes, const wchar_t* seconds, const wchar_t* fraction)
    {
        h.SetText(hours);
        m.SetText(minutes);
        s.SetText(seconds);
        f.SetText(fraction);
    }
    // Joins the texts exactly as they stand, as "h:m:s.f", with no padding. Expected strings
    // therefore show the raw field texts, e.g. empty fields around "01" give "::01.".
    std::wstring Text()
    {
        return std::wstring(h.GetText().GetData()) + L":" + m.GetText().GetData() + L":" + s.GetText().GetData() + L"."
               + f.GetText().GetData();
    }
};

// Indexes the field array built in each case, so its order must stay hours, minutes, seconds,
// fraction. Its number also appears in the trace.
enum Which { H, M, S, F };

}  // namespace

TEST(TimeFieldStepping, CarriesBorrowsAndWrapTexts)
{
    // Each row gives the starting texts, the field stepped, the direction, the fraction rule, the
    // joined text after the step and the result. For example, 00:00:59.999 stepped up on the
    // fraction with kCutMilliseconds carries through the seconds into the minutes and gives
    // 00:01:00.000.
    struct Case {
        const wchar_t* from[4];
        Which field;
        bool up;
        const FractionRule* rule;
        const wchar_t* want;
        StepResult result;
    };
    // Short aliases for the rule constants, so each row can name its rule briefly.
    const FractionRule* ms = &kCutMilliseconds;
    const FractionRule* cover = &kCoverMilliseconds;
    const FractionRule* tenths = &kTenths;
    const FractionRule* keys = &kKeyTenths;
    // Stepping down at zero gives Unchanged for seconds, fraction and minutes but Refused for
    // hours. The two "10" rows show the rules differ: kTenths steps the fraction to 9 with no
    // borrow, while kKeyTenths borrows a second.
    const Case cases[] = {
        { { L"00", L"00", L"59", L"999" }, F, true, ms, L"00:01:00.000", StepResult::Stepped },
        { { L"00", L"00", L"58", L"999" }, F, true, ms, L"00:00:59.000", StepResult::Stepped },
        { { L"01", L"59", L"59", L"0" }, S, true, ms, L"02:00:00.0", StepResult::Stepped },
        { { L"99", L"00", L"00", L"0" }, H, true, ms, L"100:00:00.0", StepResult::Stepped },
        { { L"00", L"7", L"00", L"0" }, M, true, ms, L"00:08:00.0", StepResult::Stepped },
        { { L"00", L"59", L"00", L"0" }, M, true, ms, L"01:00:00.0", StepResult::Stepped },
        { { L"00", L"00", L"00", L"999" }, F, true, cover, L"00:00:01.00", StepResult::Stepped },
        { { L"00", L"00", L"05", L"9" }, F, true, ms, L"00:00:05.010", StepResult::Stepped },
        { { L"00", L"00", L"09", L"9" }, F, true, tenths, L"00:00:10.0", StepResult::Stepped },
        { { L"00", L"59", L"59", L"9" }, F, true, keys, L"01:00:00.0", StepResult::Stepped },
        { { L"00", L"01", L"00", L"0" }, S, false, ms, L"00:00:59.0", StepResult::Stepped },
        { { L"01", L"00", L"00", L"0" }, S, false, ms, L"00:59:59.0", StepResult::Stepped },
        { { L"00", L"00", L"00", L"000" }, S, false, ms, L"00:00:00.000", StepResult::Unchanged },
        { { L"00", L"00", L"00", L"000" }, F, false, ms, L"00:00:00.000", StepResult::Unchanged },
        { { L"00", L"00", L"00", L"0" }, M, false, tenths, L"00:00:00.0", StepResult::Unchanged },
        { { L"00", L"00", L"30", L"0" }, M, false, keys, L"00:00:30.0", StepResult::Unchanged },
        { { L"00", L"00", L"00", L"0" }, H, false, ms, L"00:00:00.0", StepResult::Refused },
        { { L"00", L"00", L"05", L"001" }, F, false, ms, L"00:00:05.000", StepResult::Stepped },
        { { L"00", L"00", L"05", L"000" }, F, false, ms, L"00:00:04.999", StepResult::Stepped },
        { { L"00", L"00", L"05", L"1" }, F, false, keys, L"00:00:05.0", StepResult::Stepped },
        { { L"00", L"00", L"05", L"0" }, F, false, keys, L"00:00:04.9", StepResult::Stepped },
        { { L"01", L"00", L"00", L"0" }, F, false, keys, L"00:59:59.9", StepResult::Stepped },
        { { L"00", L"00", L"05", L"10" }, F, false, tenths, L"00:00:05.9", StepResult::Stepped },  // no borrow
        { { L"00", L"00", L"05", L"10" }, F, false, keys, L"00:00:04.9", StepResult::Stepped },   // keys borrow
        { { L"", L"", L"abc", L"" }, S, true, ms, L"::01.", StepResult::Stepped },  // no digits read as 0
    };
    for (const Case& c : cases) {
        // A fresh set of fields per case, so no text carries over from the case before.
        Fields fields;
        fields.Set(c.from[0], c.from[1], c.from[2], c.from[3]);
        // Maps a Which value to the control passed as the stepped field. It must list the controls
        // in the same order as the enum.
        SkinUI::CControlUI* field[] = { &fields.h, &fields.m, &fields.s, &fields.f };
        // The trace is taken before stepping, so a failure reports the starting texts, the
        // direction and the field number.
        SCOPED_TRACE(WideToUtf8(fields.Text() + (c.up ? L" up " : L" down ") + std::to_wstring(c.field)));
        EXPECT_EQ(StepTimeField(fields.Group(), field[c.field], c.up, *c.rule), c.result);
        EXPECT_EQ(fields.Text(), c.want);
    }
}

TEST(TimeFieldStepping, AFieldOutsideTheGroupChangesNothing)
{
    Fields fields;
    fields.Set(L"01", L"02", L"03", L"4");
    SkinUI::CControlUI other;
    // A control outside the group and a null field both give Unchanged and leave all four texts as
    // set.
    EXPECT_EQ(StepTimeField(fields.Group(), &other, true, kTenths), StepResult::Unchanged);
    EXPECT_EQ(StepTimeField(fields.Group(), nullptr, false, kTenths), StepResult::Unchanged);
    EXPECT_EQ(fields.Text(), L"01:02:03.4");
}

TEST(TimeFieldStepping, TheMinutesAreWrittenBeforeTheyWrap)
{
    // Every write notifies at once: the minutes show "60" and then "00" on the way up.
    struct Recording : SkinUI::CControlUI {
        std::vector<std::wstring> seen;
        // Logs every write before passing it on, so the test sees intermediate texts and not just
        // the final one.
        void SetText(const wchar_t* text) override
        {
            seen.emplace_back(text);
            SkinUI::CControlUI::SetText(text);
        }
    } minutes;
    SkinUI::CControlUI h, s, f;
    h.SetText(L"01");
    minutes.SetText(L"59");
    s.SetText(L"59");
    // Drops the setup write of "59", so only the writes made by the step remain.
    minutes.seen.clear();
    // Stepping the seconds up from 01:59:59 carries into the minutes, which wrap and carry into
    // the hours.
    StepTimeField({ &h, &minutes, &s, &f }, &s, true, kCutMilliseconds);
    EXPECT_EQ(minutes.seen, (std::vector<std::wstring> { L"60", L"00" }));
    EXPECT_EQ(std::wstring(h.GetText().GetData()), L"02");
}

// One reading and one showing per field kind: what a label says of a group is the time a job reads.
TEST(TimeFieldRule, EachKindReadsAndShowsOneTime)
{
    // A null rule means a group with no fraction field. ms is the time the group reads and shown
    // is the text it displays. For example, 1:2:3.45 under kCutMilliseconds reads 3600000 + 120000
    // + 3000 + 45 = 3723045 and shows 01:02:03.045.
    struct Case {
        const wchar_t* texts[4];
        const FractionRule* rule;
        long long ms;
        const wchar_t* shown;
    };
    const Case cases[] = {
        { { L"1", L"2", L"3", L"45" }, &kCutMilliseconds, 3723045, L"01:02:03.045" },
        { { L"00", L"00", L"2", L"5" }, &kHundredths, 2050, L"00:00:02.05" },
        { { L"", L"", L"", L"7" }, &kTenths, 700, L"00:00:00.7" },
        { { L"00", L"75", L"00", L"9" }, nullptr, 4500000, L"00:75:00" },  // no fraction; 75 minutes count as 75
        { { L"-3", L"00", L"01", L"0" }, &kKeyTenths, 1000, L"00:00:01.0" },  // below zero reads as 0
        { { L"100", L"00", L"00", L"000" }, &kCoverMilliseconds, 360000000, L"100:00:00.000" },
    };
    for (const Case& c : cases) {
        Fields fields;
        fields.Set(c.texts[0], c.texts[1], c.texts[2], c.texts[3]);
        // The fractionless case builds its group with a null fourth pointer.
        const TimeGroup group = c.rule ? fields.Group() : TimeGroup { &fields.h, &fields.m, &fields.s, nullptr };
        SCOPED_TRACE(WideToUtf8(fields.Text()));
        EXPECT_EQ(GroupMilliseconds(group, c.rule), c.ms);
        EXPECT_EQ(TimeGroupText(group, c.rule), c.shown);
        // Rewrites the fields in the rule's format. The checks that follow require the shown text
        // and the milliseconds to survive that rewrite unchanged.
        ShowGroupInFormat(group, c.rule);
        EXPECT_EQ(TimeGroupText(group, c.rule), c.shown);
        EXPECT_EQ(GroupMilliseconds(group, c.rule), c.ms) << "shown in its format, the group keeps its time";
        // Only groups with a fraction are compared by raw text, since Fields::Text always appends
        // "." and the fraction text.
        if (c.rule) {
            EXPECT_EQ(fields.Text(), c.shown);
        }
    }
}

TEST(TimeFieldRule, TheIntervalIsAPositiveNumberOfSeconds)
{
    const struct { const wchar_t* text; int seconds; } cases[] = {
        { L"5s", 5 }, { L"12", 12 }, { L"s", 1 }, { L"0s", 1 }, { L"", 1 }, { L"s7", 7 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IntervalSeconds(c.text), c.seconds) << WideToUtf8(c.text);
        // Formatting the parsed count gives the number followed by "s", e.g. "s7" becomes "7s".
        EXPECT_EQ(IntervalText(IntervalSeconds(c.text)), std::to_wstring(c.seconds) + L"s");
    }
}
