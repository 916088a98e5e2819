// The split page's commands on the real skin: stepping the time groups and the count, the split
// rows as the export reads them, and a real split of a real clip probed afterwards.
#include <gtest/gtest.h>

#include "DialogTestSupport.h"
#include "PageCommandsFixture.h"
#include "editor/mainwnd/BoundPageView.h"
#include "editor/mainwnd/ControlAccess.h"
#include "editor/mainwnd/PlayerTimeFields.h"
#include "media/PlayerUI.h"
#include "ui/controls/ProgressUI.h"
#include "ui/core/RenderEngine.h"

namespace hl = platform::headless;

namespace {

// Each test starts on the split tab with the video list's page shown, the add-file panel hidden
// and the split panel shown, so the buttons and fields the tests use are laid out.
class SplitCommands : public pagecmd::PageCommandsFixture {
protected:
    void SetUp() override
    {
        pagecmd::PageCommandsFixture::SetUp();
        incoming::Select(window->m_ptabFenge);
        incoming::ShowPageOf(*window, window->m_pListVideo);
        window->m_pSegmentationAddfile->SetVisible(false);
        window->m_pSegmentationHor->SetVisible(true);
        // Pumping lets the tab selection and the visibility changes reach the layout before any
        // test reads positions or clicks a control.
        hl::PumpMessages();
    }
    // The split point's four fields, and the fixed length's.
    std::vector<SkinUI::CControlUI*> PointFields() const
    {
        return { window->m_pstartSegmenHour, window->m_pstartSegmenminute, window->m_pstartSegmensecond,
                 window->m_pstartSegmenMillsecond };
    }
    std::vector<SkinUI::CControlUI*> IntervalFields() const
    {
        return { window->m_pstartAverageHour, window->m_pstartAverageminute, window->m_pstartAveragesecond,
                 window->m_pstartAverageMillsecond };
    }
    // Fields are filled in order from `texts`. The iterator is advanced once per field with no
    // bound, so `texts` must hold at least as many entries as `fields`. Any extra entries are
    // ignored.
    void SetGroup(const std::vector<SkinUI::CControlUI*>& fields, std::initializer_list<const wchar_t*> texts)
    {
        auto text = texts.begin();
        for (SkinUI::CControlUI* field : fields)
            field->SetText(*text++);
    }
    // The fields' texts are joined with single spaces, so a whole group compares as one string.
    // For example, "00", "01", "00" and "50" give "00 01 00 50".
    std::wstring Group(const std::vector<SkinUI::CControlUI*>& fields)
    {
        std::wstring out;
        for (SkinUI::CControlUI* field : fields)
            out += (out.empty() ? L"" : L" ") + std::wstring(field->GetText().GetData());
        return out;
    }
    // A fresh BoundPageView is captured on every call, so the pairs reflect the list as it is now.
    // Each row gives its task string and its part name, which are what the export reads. A failed
    // SplitTask fails the test but still appends the empty strings it left.
    std::vector<std::pair<std::wstring, std::wstring>> Tasks()
    {
        BoundPageView view(*window);
        view.Capture();
        std::vector<std::pair<std::wstring, std::wstring>> tasks;
        for (int i = 0; i < view.SplitTaskCount(); ++i) {
            SkinUI::CUIString task, name;
            EXPECT_TRUE(view.SplitTask(i, task, name));
            tasks.emplace_back(task.GetData(), name.GetData());
        }
        return tasks;
    }
    bool ExportEnabled() { return window->m_pSegmenExport->IsEnabled(); }
    // The count label is looked up by its skin name, "SegmenCount", because the window does not
    // keep a member for it.
    std::wstring CountShown() { return window->GetPaintManager().FindControl(L"SegmenCount")->GetText().GetData(); }
    // The picture a split row shows, as the window loaded it when the row painted.
    const SkinUI::TImageInfo* RowThumbnail(int index)
    {
        ::UpdateWindow(window->GetHWND());
        // The window is updated first so the row has painted and its image is loaded. The row's
        // first child holds the image in its background-image text. The name between the first two
        // single quotes is looked up in the paint manager. With no quote at all, the result is
        // null.
        const std::wstring image = RowChild(Row(window->m_pListVideo, index), { 0 })->GetBkImage().GetData();
        const size_t open = image.find(L'\''), close = image.find(L'\'', open + 1);
        return open == std::wstring::npos ? nullptr : window->GetPaintManager().GetImage(image.substr(open + 1, close - open - 1).c_str());
    }
};

}  // namespace

// Hundredths are the milliseconds divided by ten and truncated. For example, 12345 ms is 12 s and
// 345 ms, shown as "12" "34". 3725400 ms is 1 h 2 min 5 s 400 ms, shown as "01" "02" "05" "40".
// Anything under 100 ms, or negative, gives no fields. The whole-second form drops the fraction
// and turns a negative time into zeros.
TEST(PlayerTimeFields, TimesBecomeFieldTextsFromTheNumber)
{
    EXPECT_EQ(SplitPointFields(12345), (std::vector<std::wstring> { L"00", L"00", L"12", L"34" }));
    EXPECT_EQ(SplitPointFields(3725400), (std::vector<std::wstring> { L"01", L"02", L"05", L"40" }));
    EXPECT_EQ(SplitPointFields(100), (std::vector<std::wstring> { L"00", L"00", L"00", L"10" }));
    EXPECT_TRUE(SplitPointFields(99).empty());
    EXPECT_TRUE(SplitPointFields(-5).empty());
    EXPECT_EQ(WholeSecondFields(3725400), (std::vector<std::wstring> { L"01", L"02", L"05" }));
    EXPECT_EQ(WholeSecondFields(-1), (std::vector<std::wstring> { L"00", L"00", L"00" }));
}

// Each case fills one group, picks the focused field and clicks one spin. Up on the hundredths of
// 58.99 carries into 59.00. Down on the seconds of 01:00:00.00 borrows down to 00:59:59.00. A
// group at zero stays at zero. A spin of the point group leaves the point unchanged while the
// focus sits in the interval group.
TEST_F(SplitCommands, SpinButtonsCarryBorrowAndStopAtTheirBounds)
{
    CMainWnd& w = *window;
    const auto point = { w.m_pstartSegmenHour, w.m_pstartSegmenminute, w.m_pstartSegmensecond, w.m_pstartSegmenMillsecond };
    const auto interval = { w.m_pstartAverageHour, w.m_pstartAverageminute, w.m_pstartAveragesecond, w.m_pstartAverageMillsecond };
    const struct {
        bool pointGroup;
        std::initializer_list<const wchar_t*> before;
        SkinUI::CControlUI* focus;
        const wchar_t* button;
        const wchar_t* after;
    } cases[] = {
        { true, { L"00", L"00", L"58", L"99" }, w.m_pstartSegmenMillsecond, L"startUpTime", L"00 00 59 00" },
        { true, { L"00", L"00", L"59", L"99" }, w.m_pstartSegmenMillsecond, L"startUpTime", L"00 01 00 00" },
        { true, { L"01", L"00", L"00", L"00" }, w.m_pstartSegmensecond, L"startDownTime", L"00 59 59 00" },
        { true, { L"01", L"00", L"00", L"00" }, w.m_pstartSegmenMillsecond, L"startDownTime", L"00 59 59 99" },
        { true, { L"00", L"00", L"00", L"00" }, w.m_pstartSegmenminute, L"startDownTime", L"00 00 00 00" },
        { true, { L"00", L"00", L"00", L"00" }, w.m_pstartSegmenMillsecond, L"startDownTime", L"00 00 00 00" },
        { true, { L"00", L"00", L"05", L"01" }, w.m_pstartSegmenMillsecond, L"startDownTime", L"00 00 05 00" },
        { true, { L"00", L"00", L"05", L"01" }, w.m_pstartAverageHour, L"startUpTime", L"00 00 05 01" },  // other group
        { false, { L"00", L"00", L"10", L"49" }, w.m_pstartAverageMillsecond, L"AverageUpTime", L"00 00 10 50" },
        { false, { L"00", L"00", L"10", L"50" }, w.m_pstartAverageMillsecond, L"AverageUpTime", L"00 00 10 00" },
        { false, { L"00", L"00", L"30", L"00" }, w.m_pstartSegmenHour, L"AverageUpTime", L"00 00 10 00" },  // capped all the same
    };
    // The group texts, the focus and the duration are all set again before every click, so no case
    // depends on the one before it.
    for (const auto& c : cases) {
        // A point past the file's end is pulled back to it; the interval cases use a 10,500 ms file.
        w.m_splitPage.m_nSplitDuration = std::chrono::milliseconds(c.pointGroup ? 10 * 3600 * 1000 : 10500);
        SetGroup(c.pointGroup ? point : interval, c.before);
        // The spins step whichever field m_pSplitFocus holds, so setting it chooses the unit each
        // case steps.
        w.m_pSplitFocus = c.focus;
        Click(c.button);
        // The button's name and the first field's text identify a failing case, because several
        // cases share their starting texts.
        EXPECT_EQ(Group(c.pointGroup ? point : interval), c.after) << WideToUtf8(c.button) << " from " << WideToUtf8(*c.before.begin());
    }
    // Without a focus the point's spins step its hundredths; the interval's do nothing.
    SetGroup(point, { L"00", L"00", L"00", L"00" });
    SetGroup(interval, { L"00", L"00", L"05", L"00" });
    // Clearing the focus checks the default the spins fall back to when no field has been clicked.
    w.m_pSplitFocus = nullptr;
    Click(L"AverageUpTime");
    EXPECT_EQ(Group(interval), L"00 00 05 00");
    Click(L"startUpTime");
    EXPECT_EQ(Group(point), L"00 00 00 01");

    // The count's down spin stops at 2. Text that is not a number is reset to 2. Nothing stops 99
    // from going up to 100, so the count is not limited to two digits.
    const struct { const wchar_t* before; const wchar_t* button; const wchar_t* after; } counts[] = {
        { L"2", L"DownNum", L"2" }, { L"x", L"DownNum", L"2" }, { L"5", L"DownNum", L"4" }, { L"99", L"UpNum", L"100" },
    };
    for (const auto& c : counts) {
        // m_pstartSegmen holds the number of equal parts that the count spins step.
        w.m_pstartSegmen->SetText(c.before);
        Click(c.button);
        EXPECT_EQ(std::wstring(w.m_pstartSegmen->GetText().GetData()), c.after) << WideToUtf8(c.before);
    }
}

// A field clicked by the user steps under the arrow keys and the wheel by its own unit, as under the
// spin buttons, which also step that field.
TEST_F(SplitCommands, ArrowKeysWheelAndSpinsStepTheClickedField)
{
    CMainWnd& w = *window;
    const auto point = { w.m_pstartSegmenHour, w.m_pstartSegmenminute, w.m_pstartSegmensecond, w.m_pstartSegmenMillsecond };
    const auto interval = { w.m_pstartAverageHour, w.m_pstartAverageminute, w.m_pstartAveragesecond, w.m_pstartAverageMillsecond };
    // A one-hour file keeps every step in this test well inside the bound, so no result is pulled
    // back to the file's end.
    w.m_splitPage.m_nSplitDuration = std::chrono::milliseconds(3600 * 1000);
    ::UpdateWindow(w.GetHWND());
    hl::PumpMessages();
    SetGroup(point, { L"00", L"00", L"58", L"50" });
    SetGroup(interval, { L"00", L"00", L"05", L"00" });
    // The click goes through the headless display at the field's centre, as a user's click would.
    // The rest of the test needs the focus it gives, hence the assertion that follows.
    const POINT seconds = ControlCentre(w.m_pstartSegmensecond);
    hl::Click(seconds.x, seconds.y);
    hl::PumpMessages();
    ASSERT_EQ(w.GetPaintManager().GetFocus(), w.m_pstartSegmensecond);
    // The first Up steps only the focused seconds field, from 58 to 59. The hundredths keep their
    // 50.
    hl::PressKey(VK_UP);
    hl::PumpMessages();
    EXPECT_EQ(Group(point), L"00 00 59 50");
    hl::PressKey(VK_UP);
    hl::PumpMessages();
    EXPECT_EQ(Group(point), L"00 01 00 50") << "the seconds carry into the minutes";
    ::SendMessage(w.GetHWND(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
    // A wheel notch of -120 steps the focused seconds back once, borrowing from the minutes:
    // 00:01:00.50 becomes 00:00:59.50. SendMessage is handled before it returns, so no pump is
    // needed.
    EXPECT_EQ(Group(point), L"00 00 59 50");
    Click(L"startDownTime");
    EXPECT_EQ(Group(point), L"00 00 58 50") << "the spin steps the clicked field, not the hundredths";

    // Clicking the interval's seconds moves the focus there. Down then steps the interval from 05
    // to 04, and the point keeps the 58.50 it had.
    const POINT average = ControlCentre(w.m_pstartAveragesecond);
    hl::Click(average.x, average.y);
    hl::PressKey(VK_DOWN);
    hl::PumpMessages();
    EXPECT_EQ(Group(interval), L"00 00 04 00");
    EXPECT_EQ(Group(point), L"00 00 58 50");
}

TEST_F(SplitCommands, RowsCarryTheirTasksAndTheExportFollowsTheList)
{
    CMainWnd& w = *window;
    // With the list empty, the export stays disabled until a row is added.
    EXPECT_FALSE(ExportEnabled());
    SetGroup({ w.m_pstartSegmenHour, w.m_pstartSegmenminute, w.m_pstartSegmensecond, w.m_pstartSegmenMillsecond },
             { L"00", L"00", L"05", L"50" });
    EXPECT_EQ(CountShown(), L"0");
    Click(L"AddSengenTime");
    EXPECT_TRUE(ExportEnabled());
    EXPECT_EQ(CountShown(), L"1");
    // A duplicate point is refused with a single notice and leaves the count at 1.
    Click(L"AddSengenTime");  // the same point again
    ASSERT_EQ(Notices().size(), 1u);
    EXPECT_EQ(Notices()[0], L"分割时间点相同，请勿重复截取。");
    EXPECT_EQ(CountShown(), L"1");
    // Selecting the average mode first makes AddSengenNum add a count row from the number in
    // m_pstartSegmen.
    incoming::Select(w.m_pAverage);
    w.m_pstartSegmen->SetText(L"3");
    Click(L"AddSengenNum");
    EXPECT_EQ(CountShown(), L"2");
    incoming::Select(w.m_pTimeAverage);
    SetGroup({ w.m_pstartAverageHour, w.m_pstartAverageminute, w.m_pstartAveragesecond, w.m_pstartAverageMillsecond },
             { L"00", L"00", L"05", L"00" });
    // Unlike points, equal lengths are not checked for duplicates. Both clicks add a row and no
    // new notice appears.
    Click(L"AddSengenTimeNum");
    Click(L"AddSengenTimeNum");  // the same length may be listed twice
    EXPECT_EQ(Notices().size(), 1u);
    EXPECT_EQ(CountShown(), L"4");
    // Each task is the mode number, a dash and a value. A point is written in seconds with six
    // decimals, so 00 00 05 50 becomes "1-5.500000". A count is written as a whole number, "2-3".
    // A length of 5 s is "3-5.000000". Every row starts with the same default part name.
    const std::vector<std::pair<std::wstring, std::wstring>> expected = {
        { L"1-5.500000", L"视频分割文件" }, { L"2-3", L"视频分割文件" }, { L"3-5.000000", L"视频分割文件" },
        { L"3-5.000000", L"视频分割文件" },
    };
    EXPECT_EQ(Tasks(), expected);
    // In a row, the child path {1, 1, 1} holds the range text and {1, 1, 0} holds the mode label.
    // A point row's range runs from the start of the file to the point.
    SkinUI::CControlUI* first = Row(w.m_pListVideo, 0);
    EXPECT_EQ(std::wstring(RowChild(first, { 1, 1, 1 })->GetText().GetData()), L"00:00:00-00:00:05.50");
    EXPECT_EQ(std::wstring(RowChild(first, { 1, 1, 0 })->GetText().GetData()), L"手动分割:");

    // A renamed part becomes a safe file name.
    Click(RowChild(first, { 1, 0, 2 }));
    // Clicking the pencil at {1, 0, 2} shows the editor at {1, 0, 1}, filled with the part's
    // current name.
    SkinUI::CControlUI* editor = RowChild(first, { 1, 0, 1 });
    ASSERT_TRUE(editor->IsVisible());
    EXPECT_EQ(std::wstring(editor->GetText().GetData()), L"视频分割文件");
    RowChild(first, { 1, 0, 0 })->SetText(L"a/b");  // what ending the edit commits
    // The slash in "a/b" is replaced with an underscore, so the task's name becomes "a_b".
    EXPECT_EQ(Tasks()[0].second, L"a_b");

    // Removing rows one by one, and clearing, leave the export disabled exactly when the list is empty.
    Click(RowChild(Row(w.m_pListVideo, 3), { 1, 0, 3 }));
    // The button at {1, 0, 3} of the fourth row removes only that row. The count label follows,
    // and with three rows left the export stays enabled.
    EXPECT_EQ(Count(w.m_pListVideo), 3);
    EXPECT_EQ(CountShown(), L"3");
    EXPECT_TRUE(ExportEnabled());
    Click(L"ClearVideo");
    EXPECT_EQ(Count(w.m_pListVideo), 0);
    EXPECT_EQ(CountShown(), L"0");
    EXPECT_FALSE(ExportEnabled());
    // The fields still hold 00 00 05 50. Since the list was cleared, that point is accepted again
    // rather than refused as a duplicate.
    Click(L"AddSengenTime");
    EXPECT_TRUE(ExportEnabled());
    // Removing the only row disables the export again, just as clearing the list did.
    Click(RowChild(Row(w.m_pListVideo, 0), { 1, 0, 3 }));
    EXPECT_FALSE(ExportEnabled());
}

// A task that would make a piece without content is refused where it is added, saying why: a point
// at the file's start, at or past its end, a length of 0.
TEST_F(SplitCommands, ATaskMakingAnEmptyPieceIsRefusedWhereItIsAdded)
{
    // A 10,000 ms file puts "10" seconds exactly at the end, which the second case uses.
    window->m_splitPage.m_nSplitDuration = std::chrono::milliseconds(10000);
    // Where the time is typed, what it is, and what the notice says about it.
    const std::tuple<bool, const wchar_t*, const wchar_t*> cases[] = {
        { true, L"00", L"开头之后" },  // a point at the start
        { true, L"10", L"结尾之前" },  // a point at the end
        { false, L"00", L"0.1秒" },    // a length of 0
    };
    for (const auto& [atPoint, seconds, why] : cases) {
        SCOPED_TRACE(WideToUtf8(why));
        // The notice count is taken before each case, so each case checks for exactly one new
        // notice and reads it with back().
        const size_t notices = Notices().size();
        // The mode's radio is selected before typing, so the matching add button takes its time
        // from the right group.
        incoming::Select(atPoint ? window->m_phandSegmen : window->m_pTimeAverage);
        SetGroup(atPoint ? PointFields() : IntervalFields(), { L"00", L"00", seconds, L"00" });
        Click(atPoint ? L"AddSengenTime" : L"AddSengenTimeNum");
        EXPECT_EQ(Count(window->m_pListVideo), 0);
        EXPECT_FALSE(ExportEnabled());
        ASSERT_EQ(Notices().size(), notices + 1);
        EXPECT_NE(Notices().back().find(why), std::wstring::npos) << WideToUtf8(Notices().back());
    }
    incoming::Select(window->m_phandSegmen);
    // 00:00:09.90 lies 100 ms before the 10 s end. That is still accepted as a point, and the list
    // gets its first row.
    SetGroup(PointFields(), { L"00", L"00", L"09", L"90" });  // the last tenth of a second is a piece
    Click(L"AddSengenTime");
    EXPECT_EQ(Count(window->m_pListVideo), 1);
}

// However a time was typed, its fields, its row's text and the task the split job reads say one
// time: the fraction holds hundredths and is shown with two digits.
TEST_F(SplitCommands, ARowSaysTheTimeItsTaskSplitsAt)
{
    CMainWnd& w = *window;
    // A ten-hour file keeps every typed time below the end, so no case is pulled back.
    w.m_splitPage.m_nSplitDuration = std::chrono::milliseconds(10 * 3600 * 1000);
    const auto point = { w.m_pstartSegmenHour, w.m_pstartSegmenminute, w.m_pstartSegmensecond, w.m_pstartSegmenMillsecond };
    const auto interval = { w.m_pstartAverageHour, w.m_pstartAverageminute, w.m_pstartAveragesecond, w.m_pstartAverageMillsecond };
    const struct {
        bool atPoint;
        std::initializer_list<const wchar_t*> typed;
        const wchar_t* fields;
        const wchar_t* text;
        const wchar_t* task;
    } cases[] = {
        { true, { L"00", L"00", L"2", L"5" }, L"00 00 02 05", L"00:00:00-00:00:02.05", L"1-2.050000" },
        { true, { L"", L"", L"7", L"" }, L"00 00 07 00", L"00:00:00-00:00:07.00", L"1-7.000000" },
        { true, { L"1", L"2", L"3", L"45" }, L"01 02 03 45", L"00:00:00-01:02:03.45", L"1-3723.450000" },
        { false, { L"00", L"00", L"3", L"5" }, L"00 00 03 05", L"00:00:03.05", L"3-3.050000" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.text));
        // Clearing first makes every case's row row 0 and keeps an equal point from being refused
        // as a duplicate.
        Click(L"ClearVideo");
        incoming::Select(c.atPoint ? w.m_phandSegmen : w.m_pTimeAverage);
        SetGroup(c.atPoint ? point : interval, c.typed);
        Click(c.atPoint ? L"AddSengenTime" : L"AddSengenTimeNum");
        ASSERT_EQ(Count(w.m_pListVideo), 1);
        EXPECT_EQ(Group(c.atPoint ? point : interval), c.fields);
        EXPECT_EQ(std::wstring(RowChild(Row(w.m_pListVideo, 0), { 1, 1, 1 })->GetText().GetData()), c.text);
        EXPECT_EQ(Tasks()[0].first, c.task);
    }
}

TEST_F(SplitCommands, ASplitAtPointsAndIntoEqualPartsWritesEveryPartInsideTheFolder)
{
    CMainWnd& w = *window;
    const std::wstring clip = incoming::VideoWithSound("split source.mp4", 3);
    ASSERT_FALSE(clip.empty());
    w.m_splitPage.m_strSplitFile = clip;  // as loading the file leaves it
    // The duration is set to match the clip, as loading it would, so the 1 s point and the halves
    // are measured against the clip's real length.
    w.m_splitPage.m_nSplitDuration = std::chrono::milliseconds(3000);
    SetGroup({ w.m_pstartSegmenHour, w.m_pstartSegmenminute, w.m_pstartSegmensecond, w.m_pstartSegmenMillsecond },
             { L"00", L"00", L"01", L"00" });
    Click(L"AddSengenTime");
    incoming::Select(w.m_pAverage);
    w.m_pstartSegmen->SetText(L"2");
    Click(L"AddSengenNum");
    // A part name containing ".." and slashes is renamed before export. Its files must begin with
    // "_at_point(", and nothing may be written into an "at" folder beside the output folder.
    RowChild(Row(w.m_pListVideo, 0), { 1, 0, 0 })->SetText(L"../at/point");
    RowChild(Row(w.m_pListVideo, 1), { 1, 0, 0 })->SetText(L"halves");
    const std::string out = FreshFolder("split-out");
    // The export's settings dialog is answered in advance with the fresh output folder, so the
    // click below does not wait on a user.
    AnswerSettings(CVideoPup::kExport, out);
    Click(L"SegmenExport");
    ASSERT_TRUE(Settle());

    const std::vector<std::string> files = FilesIn(out);
    // Four files are expected: two pieces from the single point and two from splitting into 2
    // equal parts.
    ASSERT_EQ(files.size(), 4u);
    double total = 0;
    int atPoint = 0, halves = 0;
    for (const std::string& name : files) {
        atPoint += name.rfind("_at_point(", 0) == 0;
        halves += name.rfind("halves(", 0) == 0;
        // Every part is probed with ffprobe, and each must keep the source's H.264 video at a
        // width of 320.
        const pagecmd::Probed part = pagecmd::FfProbe(out + "/" + name);
        EXPECT_EQ(part.videoCodec, "h264") << name;
        EXPECT_EQ(part.width, 320) << name;
        total += part.seconds;
    }
    EXPECT_EQ(atPoint, 2);
    EXPECT_EQ(halves, 2);
    // Both tasks split the same clip, so their pieces add up to twice its length, within half a
    // second.
    EXPECT_NEAR(total, 6.0, 0.5);  // each task covers the whole clip
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(out).parent_path() / "at"));
}

TEST_F(SplitCommands, ChangingTheFileEmptiesTheListAndMovesPointTimelineAndPlayerToTheNewFile)
{
    CMainWnd& w = *window;
    const std::wstring first = incoming::VideoWithSound("split first.mp4", 2);
    // The second clip is 320x180 and 5 s long, which makes it different from the first in both
    // length and shape.
    const std::wstring second = incoming::MakeMedia("split second.mp4", "-f lavfi -i testsrc=size=320x180:rate=25 -f lavfi "
                                                                       "-i sine -t 5" + incoming::kH264 + " -c:a aac");
    ASSERT_FALSE(first.empty() || second.empty());
    const auto point = { w.m_pstartSegmenHour, w.m_pstartSegmenminute, w.m_pstartSegmensecond, w.m_pstartSegmenMillsecond };
    // The player behind the split page's player control is taken here, so its media length can be
    // polled after the change.
    CAVPlayer* player = control_access::PlayerOf(w.m_pVideoSegmenPlayer);
    ASSERT_NE(player, nullptr);

    AnswerChooser({ first });
    Click(L"SegmenAddFile");
    ASSERT_TRUE(Settle());
    // Loading the file sets the point fields from that file, before anything is added.
    EXPECT_EQ(Group(point), L"00 00 01 50");
    Click(L"AddSengenTime");
    ASSERT_EQ(Count(w.m_pListVideo), 1);
    const auto* firstThumbnail = RowThumbnail(0);
    ASSERT_NE(firstThumbnail, nullptr);
    EXPECT_EQ(firstThumbnail->nY, 58);  // 4:3 in the 78 cell

    AnswerChooser({ second });
    Click(L"SegmenChangeVideo");
    ASSERT_TRUE(incoming::AwaitPageLoads(w));
    ::UpdateWindow(w.GetHWND());  // the emptied list lays the page out again
    // The point's marker stands half way along the timeline (511 wide from x 197).
    EXPECT_EQ(w.m_pSegmenCut->GetPos().left, 197 + 255);
    // Changing the file empties the list. The count returns to 0 and the export is disabled.
    EXPECT_EQ(Count(w.m_pListVideo), 0);
    EXPECT_EQ(CountShown(), L"0");
    EXPECT_FALSE(ExportEnabled());
    // After the change the new file is playing: the pause button is shown and the play button is
    // hidden.
    EXPECT_TRUE(w.m_pSegembtnPause->IsVisible());
    EXPECT_FALSE(w.m_pSegembtnPlay->IsVisible());
    EXPECT_EQ(w.m_splitPage.m_strSplitFile, second);
    EXPECT_EQ(w.m_splitPage.m_nSplitDuration.count(), 5000);
    ASSERT_TRUE(Settle());
    // Polling for a length over 4500 ms tells the 5 s file apart from the shorter first file.
    ASSERT_TRUE(incoming::PumpUntil([&] { return player->MediaLengthMs() > 4500; })) << "the player kept the old file";
    // The new point is half the new length: 5000 / 2 = 2500 ms, shown as 00 00 02 50.
    EXPECT_EQ(Group(point), L"00 00 02 50");
    // The time label takes the new length with the player's next position.
    EXPECT_TRUE(incoming::PumpUntil([&] {
        return std::wstring(w.m_pSegemshowtime->GetText().GetData()).find(L"/00:00:05") != std::wstring::npos;
    })) << WideToUtf8(w.m_pSegemshowtime->GetText().GetData());
    // A row added now shows the new file's picture.
    Click(L"AddSengenTime");
    ASSERT_EQ(Count(w.m_pListVideo), 1);
    const auto* secondThumbnail = RowThumbnail(0);
    ASSERT_NE(secondThumbnail, nullptr);
    EXPECT_EQ(secondThumbnail->nY, 43);  // 16:9 in the 78 cell
    // The new row's task uses the point taken from the new file, 2.5 s.
    EXPECT_EQ(Tasks()[0].first, L"1-2.500000");
}

TEST_F(SplitCommands, EachSourcesRowsShowThatSourcesPictureWhateverOtherPagesLoad)
{
    CMainWnd& w = *window;
    const std::wstring square = incoming::MakeMedia("split own 4x3.mp4", "-f lavfi -i testsrc=size=320x240:rate=25 -t 2" + incoming::kH264);
    const std::wstring wide = incoming::MakeMedia("split own 16x9.mp4", "-f lavfi -i testsrc=size=320x180:rate=25 -t 2" + incoming::kH264);
    ASSERT_FALSE(square.empty() || wide.empty());
    AnswerChooser({ square });
    Click(L"SegmenAddFile");
    ASSERT_TRUE(Settle());
    // Another page's file loaded after the split source must not become the split rows' picture.
    w.LoadAdjustPageFile(wide);
    ASSERT_TRUE(incoming::AwaitPageLoads(w));
    ASSERT_TRUE(Settle());
    Click(L"AddSengenTime");
    ASSERT_EQ(Count(w.m_pListVideo), 1);
    const SkinUI::TImageInfo* first = RowThumbnail(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->nY, 58);  // 4:3 in the 78 cell

    // A file dropped on the page keeps the rows: the old row keeps its picture, a new row shows the new one.
    w.m_splitPage.m_strSplitFile = wide;
    w.LoadSplitPageFile(wide);
    ASSERT_TRUE(incoming::AwaitPageLoads(w));
    ASSERT_TRUE(Settle());
    incoming::Select(w.m_pAverage);
    // AddSengenNum uses the count already in m_pstartSegmen, so a second row is added beside the
    // first.
    Click(L"AddSengenNum");
    ASSERT_EQ(Count(w.m_pListVideo), 2);
    const SkinUI::TImageInfo* second = RowThumbnail(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->nY, 43);  // 16:9 in the 78 cell
    EXPECT_EQ(RowThumbnail(0)->nY, 58);
}

TEST_F(SplitCommands, TheLongestTimeTextsFitTheirRowsBesideTheScrollBar)
{
    CMainWnd& w = *window;
    const auto point = { w.m_pstartSegmenHour, w.m_pstartSegmenminute, w.m_pstartSegmensecond, w.m_pstartSegmenMillsecond };
    const auto interval = { w.m_pstartAverageHour, w.m_pstartAverageminute, w.m_pstartAveragesecond, w.m_pstartAverageMillsecond };
    // The widest texts the fields take (the hundredths fields take three characters).
    SetGroup(point, { L"99", L"59", L"59", L"999" });
    Click(L"AddSengenTime");
    SetGroup(point, { L"00", L"00", L"05", L"50" });
    Click(L"AddSengenTime");
    incoming::Select(w.m_pTimeAverage);
    SetGroup(interval, { L"99", L"59", L"59", L"999" });
    Click(L"AddSengenTimeNum");
    incoming::Select(w.m_pAverage);
    w.m_pstartSegmen->SetText(L"999");
    // Six count rows plus the three time rows give nine rows, enough for the list to need its
    // scroll bar.
    for (int i = 0; i < 6; ++i)  // enough rows for the list to show its scroll bar
        Click(L"AddSengenNum");
    ::UpdateWindow(w.GetHWND());
    // A row ending left of the list's right edge shows the scroll bar has taken its width. Without
    // it, the fit below would not be tested.
    ASSERT_LT(Row(w.m_pListVideo, 0)->GetPos().right, w.m_pListVideo->GetPos().right) << "no scroll bar";
    HDC dc = w.GetPaintManager().GetPaintDC();
    // The first three rows are the two point rows and the interval row, the ones whose time texts
    // are longest.
    for (int i = 0; i < 3; ++i) {
        SkinUI::CControlUI* row = Row(w.m_pListVideo, i);
        auto* value = static_cast<SkinUI::CLabelUI*>(RowChild(row, { 1, 1, 1 })->GetInterface(L"Label"));
        ASSERT_NE(value, nullptr);
        SCOPED_TRACE(WideToUtf8(value->GetText().GetData()));
        // The text is measured with the label's own font on a single line, as the label draws it.
        const SIZE text = SkinUI::CRenderEngine::GetTextSize(dc, &w.GetPaintManager(), value->GetText().GetData(),
                                                             value->GetFont(), DT_SINGLELINE);
        const RECT box = value->GetPos();
        EXPECT_LE(box.right, row->GetPos().right);
        EXPECT_LE(text.cx, box.right - box.left) << "the time is cut off";
    }
}
