// The split page's buttons: loading and changing the file, play and pause, the player's time into
// the split point, the spin buttons of the two time groups and of the number of parts, and the
// split list: adding (one row per instruction), renaming, removing, clearing, exporting.
//
// A split row is built here, not from a skin, and the split export reads it by position: child 1
// holds the name line (child 0 the part name, child 1 its editor, then rename and remove) and the
// value line (child 0 the mode label, child 1 the value with the task text "1-%f", "2-%d" or
// "3-%f" as user data). "SegmenExport" takes input exactly while the list holds rows, and the
// header's count shows how many rows it holds.

#include <cwchar>
#include <limits>

#include "base/StringHelpers.h"
#include "editor/mainwnd/ControlAccess.h"
#include "editor/mainwnd/ListRowViews.h"
#include "editor/mainwnd/MainWnd.h"
#include "editor/mainwnd/PageCommands.h"
#include "editor/mainwnd/PageMedia.h"
#include "editor/mainwnd/PlayerTimeFields.h"
#include "editor/mainwnd/TimeFieldStepping.h"
#include "media/PlayerUI.h"
#include "media/SplitPlan.h"
#include "platform/GdiPlus.h"
#include "platform/Windows.h"
#include "ui/controls/ButtonUI.h"
#include "ui/controls/EditUI.h"
#include "ui/controls/ListElementUI.h"
#include "ui/controls/TextUI.h"
#include "ui/core/BoxLayoutUI.h"

using namespace control_access;

namespace {

constexpr const wchar_t* kDuplicatePointNotice = L"分割时间点相同，请勿重复截取。";
constexpr int kThumbCell = 78;
// The row's texts on the dark list: the part name bright, the mode label muted.
constexpr DWORD kNameColour = 0xFFE6E8EE;
constexpr DWORD kLabelColour = 0xFF9AA0AC;
constexpr int kValueFont = 2;

void PlaySplitPreview(CMainWnd& main, bool resume)
{
    PlayPreview(main.m_pSegembtnPlay, main.m_pSegembtnPause, main.m_pVideoSegmenPlayer, resume);
}

int Number(SkinUI::CControlUI* field)
{
    return field ? ReadFieldNumber(field->GetText()) : 0;
}

TimeGroup PointGroup(CMainWnd& main)
{
    return { main.m_pstartSegmenHour, main.m_pstartSegmenminute, main.m_pstartSegmensecond, main.m_pstartSegmenMillsecond };
}

TimeGroup IntervalGroup(CMainWnd& main)
{
    return { main.m_pstartAverageHour, main.m_pstartAverageminute, main.m_pstartAveragesecond,
             main.m_pstartAverageMillsecond };
}

// A time group as a row takes it: its fields shown in their format first, so that the fields,
// the row's text and the task the split job reads are one time.
struct GroupTime {
    double seconds;
    std::wstring text;
};

GroupTime TakeGroupTime(const TimeGroup& group)
{
    ShowGroupInFormat(group, &kHundredths);
    return { static_cast<double>(GroupMilliseconds(group, &kHundredths)) / 1000.0, TimeGroupText(group, &kHundredths) };
}

// After every change of the list: the export takes input while there are rows, and the header
// counts them.
void FollowRows(CMainWnd& main)
{
    SkinUI::IContainerUI* rows = RowsOf(main.m_pListVideo);
    const int count = rows ? rows->GetCount() : 0;
    if (main.m_pSegmenExport)
        main.m_pSegmenExport->SetEnabled(count > 0);
    if (SkinUI::CControlUI* shown = main.GetPaintManager().FindControl(L"SegmenCount"))
        shown->SetText(FormatWide(L"%d", count).c_str());
}

// ---- the file and the player ----

// The measured file replaces the page's own: its rows, its thumbnail and its preview.
void LoadMeasuredFile(CMainWnd& main, const std::wstring& path, const SourceMeasure& measure)
{
    const bool added = IsShown(main.m_pSegmentationAddfile);  // the page shows its empty state
    if (added) {
        Show(main.m_pSegmentationAddfile, false);
        Show(main.m_pSegmentationHor, true);
    } else {
        Show(main.m_pSegembtnPlay, false);
        Show(main.m_pSegembtnPause, true);
        if (SkinUI::IContainerUI* rows = RowsOf(main.m_pListVideo))
            rows->RemoveAll();
        FollowRows(main);
    }
    // No row shows the old source's picture any more; the new source gets a picture of its own.
    if (!main.m_splitPage.thumbnail.empty()) {
        main.GetPaintManager().RemoveImage(main.m_splitPage.thumbnail.c_str());
        ::DeleteFileW(main.m_splitPage.thumbnail.c_str());
    }
    main.m_splitPage.m_strSplitFile = path;
    main.LoadSplitPageFile(path, measure);
}

void LoadFile(CMainWnd& main, SkinUI::CControlUI*)
{
    const std::wstring path = main.ChooseLoadableVideo();
    if (!path.empty())
        GiveSplitPageFile(main, path);
}

// The preview stops, and the time of the picture it stops on goes into the split point. Under
// 100 ms there is no time to take.
void TakePlayerTime(CMainWnd& main, SkinUI::CControlUI*)
{
    PlaySplitPreview(main, false);
    main.TakeShownPictureTime(main.m_pVideoSegmenPlayer, [&main](std::optional<std::chrono::milliseconds> shown) {
        const std::vector<std::wstring> texts = shown ? SplitPointFields(shown->count()) : std::vector<std::wstring>();
        if (texts.empty())
            return;
        const TimeGroup point = PointGroup(main);
        SkinUI::CControlUI* const fields[] = { point.hours, point.minutes, point.seconds, point.fraction };
        const PreviewStaysWhile stays(main.m_splitPage);  // it shows that picture already
        for (int i = 0; i < 4; ++i)
            if (fields[i])
                fields[i]->SetText(texts[i].c_str());
    });
}

// ---- spin buttons ----

void StepPoint(CMainWnd& main, bool up)
{
    const TimeGroup point = PointGroup(main);
    if (!main.m_pSplitFocus)
        main.m_pSplitFocus = point.fraction;
    if (point.hours == nullptr || !point.hours->IsMouseEnabled())
        return;
    StepTimeField(point, main.m_pSplitFocus.Get(), up, kHundredths);
}

// A part longer than the file is cut back to the file's whole seconds.
void KeepIntervalWithinFile(CMainWnd& main)
{
    const TimeGroup interval = IntervalGroup(main);
    const long long length = main.m_splitPage.m_nSplitDuration.count();
    if (GroupMilliseconds(interval, &kHundredths) <= length)
        return;
    const std::vector<std::wstring> parts = ClockParts(CMainWnd::FormatDuration(FormatWide(L"%lld", length / 1000)));
    if (parts.size() != 3)
        return;
    SkinUI::CControlUI* const fields[] = { interval.hours, interval.minutes, interval.seconds };
    for (int i = 0; i < 3; ++i)
        if (fields[i])
            fields[i]->SetText(parts[i].c_str());
    if (interval.fraction)
        interval.fraction->SetText(L"00");
}

void StepInterval(CMainWnd& main, bool up)
{
    if (!main.m_pSplitFocus)
        return;
    StepTimeField(IntervalGroup(main), main.m_pSplitFocus.Get(), up, kHundredths);
    if (up)
        KeepIntervalWithinFile(main);
}

void StepCount(CMainWnd& main, bool up)
{
    SkinUI::CControlUI* count = main.m_pstartSegmen;
    if (count == nullptr)
        return;
    const int n = Number(count);
    count->SetText(FormatWide(L"%d", up ? n + 1 : std::max(n, 3) - 1).c_str());
}

// ---- rows ----

// The split source's picture placed in the 78 x 78 cell by its own picture size.
std::wstring ThumbnailCellImage(const std::wstring& file)
{
    if (file.empty())
        return {};
    Gdiplus::Bitmap picture(file.c_str());
    const int w = picture.GetLastStatus() == Gdiplus::Ok ? static_cast<int>(picture.GetWidth()) : 0;
    const int h = picture.GetLastStatus() == Gdiplus::Ok ? static_cast<int>(picture.GetHeight()) : 0;
    if (h < w)
        return FormatWide(L"file='%s' dest='0,%d,78,%d'", file.c_str(), (kThumbCell - h) / 2, (kThumbCell - h) / 2 + h);
    if (h > w)
        return FormatWide(L"file='%s' dest='%d,0,%d,78'", file.c_str(), (kThumbCell - w) / 2, (kThumbCell - w) / 2 + w);
    return FormatWide(L"file='%s' ", file.c_str());
}

struct SplitInstruction {
    std::wstring task;     // "1-%f", "2-%d" or "3-%f"
    std::wstring display;  // what the value line shows
    const wchar_t* label;  // the mode label
};

SplitInstruction InstructionFromPage(CMainWnd& main)
{
    if (IsChecked(main.m_phandSegmen)) {
        const GroupTime point = TakeGroupTime(PointGroup(main));
        return { FormatWide(L"1-%f", point.seconds), L"00:00:00-" + point.text, L"手动分割:" };
    }
    if (IsChecked(main.m_pTimeAverage)) {
        const GroupTime length = TakeGroupTime(IntervalGroup(main));
        return { FormatWide(L"3-%f", length.seconds), length.text, L"时间段分割:" };
    }
    return { FormatWide(L"2-%d", Number(main.m_pstartSegmen)), TextOf(main.m_pstartSegmen), L"平均分割:" };
}

bool PointAlreadyListed(CMainWnd& main, const std::wstring& task)
{
    SkinUI::IContainerUI* rows = RowsOf(main.m_pListVideo);
    const std::wstring point = task.substr(2);
    for (int i = 0; rows && i < rows->GetCount(); ++i) {
        SkinUI::CControlUI* value = RowChild(rows->GetItemAt(i), { 1, 1, 1 });
        const std::wstring listed = value ? value->GetUserData().GetData() : L"";
        const size_t dash = listed.find(L'-');
        if (dash != std::wstring::npos && listed.substr(dash + 1) == point)
            return true;
    }
    return false;
}

SkinUI::CControlUI* MakeNameLine()
{
    auto* line = new SkinUI::CHorizontalLayoutUI;
    line->SetFixedHeight(38);
    auto* name = new SkinUI::CButtonUI;
    name->SetText(L"视频分割文件");
    name->SetFont(5);
    name->SetTextColor(kNameColour);
    name->SetFixedWidth(140);
    name->SetAttribute(L"endellipsis", L"true");
    name->SetAttribute(L"align", L"left");
    name->SetAttribute(L"cursor", L"hand");
    name->SetPadding({ 8, 17, 0, 0 });
    line->Add(name);  // each parent owns what it holds
    auto* editor = new SkinUI::CEditUI;
    editor->SetName(L"EditName");
    editor->SetFont(5);
    editor->SetFixedWidth(140);
    editor->SetAttribute(L"autovscroll", L"true");
    editor->SetBorderColor(0xFFD7D7D7);
    editor->SetBorderSize(1);
    editor->SetVisible(false);
    editor->SetPadding({ 8, 17, 0, 0 });
    line->Add(editor);
    auto* rename = new SkinUI::CButtonUI;
    rename->SetName(L"TextChange");
    rename->SetFixedWidth(14);
    rename->SetFixedHeight(16);
    rename->SetNormalImage(L"file='images/bianji-1.png'  dest='0,0,14,15'");
    rename->SetHotImage(L"file='images/bianji-2.png'  dest='0,1,14,16'");
    rename->SetPushedImage(L"file='images/bianji-3.png'  dest='0,0,14,15' ");
    rename->SetAttribute(L"cursor", L"hand");
    rename->SetPadding({ 0, 17, 0, 0 });
    line->Add(rename);
    line->Add(MakeRemoveRowButton(L"VideoClose", { 10, 6, 0, 0 }));
    return line;
}

SkinUI::CControlUI* MakeValueLine(const SplitInstruction& instruction)
{
    auto* line = new SkinUI::CHorizontalLayoutUI;
    line->SetAttribute(L"padding", L"0,18");
    line->SetFixedHeight(24);
    auto* label = new SkinUI::CTextUI;
    label->SetAttribute(L"align", L"left");
    label->SetPadding({ 8, 0, 0, 0 });
    label->SetFont(5);
    label->SetAutoCalcWidth(true);
    label->SetText(instruction.label);
    label->SetTextColor(kLabelColour);
    line->Add(label);
    auto* value = new SkinUI::CTextUI;
    value->SetUserData(instruction.task.c_str());
    value->SetFixedHeight(24);
    value->SetText(instruction.display.c_str());
    // The longest time the fields can hold must fit beside the list's scroll bar, and whatever
    // does not fit ends in an ellipsis inside the row instead of running past it.
    value->SetFont(kValueFont);
    value->SetAttribute(L"endellipsis", L"true");
    value->SetTextColor(0xFF347AEB);
    value->SetTextPadding({ 0, 2, 0, 0 });
    line->Add(value);
    return line;
}

void AddRow(CMainWnd& main, SkinUI::CControlUI*)
{
    SkinUI::IContainerUI* rows = RowsOf(main.m_pListVideo);
    if (rows == nullptr)
        return;
    const SplitInstruction instruction = InstructionFromPage(main);
    if (instruction.task[0] == L'1' && PointAlreadyListed(main, instruction.task)) {
        main.ShowNotice(kDuplicatePointNotice);
        return;
    }
    // A task that would make an empty piece is refused now, saying why; a file not measured yet
    // cannot rule out a point past its end, which its export then refuses.
    const long long length = main.m_splitPage.m_nSplitDuration.count();
    const int known = length > 0 ? static_cast<int>(length) : std::numeric_limits<int>::max();
    if (const SplitPlan plan = PlanSplitTask(instruction.task, known); plan.status == SplitPlan::Status::Refused) {
        main.ShowNotice(plan.refusal);
        return;
    }
    auto* row = new SkinUI::CListContainerElementUI;
    row->SetFixedHeight(92);
    row->SetAttribute(L"bottombordersize", L"1");
    row->SetBorderColor(0xFFD7D7D7);
    if (rows->GetCount() == 0)
        row->SetAttribute(L"topbordersize", L"1");
    auto* thumbnail = new SkinUI::CLabelUI;
    thumbnail->SetFixedWidth(kThumbCell);
    thumbnail->SetFixedHeight(kThumbCell);
    thumbnail->SetPadding({ 7, 7, 0, 0 });
    thumbnail->SetBkImage(ThumbnailCellImage(main.m_splitPage.thumbnail).c_str());
    row->Add(thumbnail);
    auto* lines = new SkinUI::CVerticalLayoutUI;
    row->Add(lines);
    lines->Add(MakeNameLine());
    lines->Add(MakeValueLine(instruction));
    if (!rows->Add(row)) {
        delete row;
        return;
    }
    FollowRows(main);
}

void RemoveRow(CMainWnd& main, SkinUI::CControlUI* sender)
{
    SkinUI::IContainerUI* rows = RowsOf(main.m_pListVideo);
    if (rows == nullptr || !rows->Remove(RowOfButton(sender)))
        return;
    FollowRows(main);
}

void ClearRows(CMainWnd& main, SkinUI::CControlUI*)
{
    if (SkinUI::IContainerUI* rows = RowsOf(main.m_pListVideo))
        rows->RemoveAll();
    FollowRows(main);
}

void Export(CMainWnd& main, SkinUI::CControlUI*)
{
    main.LaunchExport(L"SegmenExport");
}

const PageCommandTable& Commands()
{
    static const PageCommandTable commands = {
        { L"SegmenAddFile", LoadFile },
        { L"SegmenChangeVideo", LoadFile },
        { L"SegembtnPlay", [](CMainWnd& m, SkinUI::CControlUI*) { PlaySplitPreview(m, true); } },
        { L"SegembtnPause", [](CMainWnd& m, SkinUI::CControlUI*) { PlaySplitPreview(m, false); } },
        { L"CutSegmenTime", TakePlayerTime },
        { L"startUpTime", [](CMainWnd& m, SkinUI::CControlUI*) { StepPoint(m, true); } },
        { L"startDownTime", [](CMainWnd& m, SkinUI::CControlUI*) { StepPoint(m, false); } },
        { L"AverageUpTime", [](CMainWnd& m, SkinUI::CControlUI*) { StepInterval(m, true); } },
        { L"AverageDownTime", [](CMainWnd& m, SkinUI::CControlUI*) { StepInterval(m, false); } },
        { L"UpNum", [](CMainWnd& m, SkinUI::CControlUI*) { StepCount(m, true); } },
        { L"DownNum", [](CMainWnd& m, SkinUI::CControlUI*) { StepCount(m, false); } },
        { L"AddSengenTime", AddRow },
        { L"AddSengenNum", AddRow },
        { L"AddSengenTimeNum", AddRow },
        { L"TextChange", StartRowRename },
        { L"VideoClose", RemoveRow },
        { L"ClearVideo", ClearRows },
        { L"SegmenExport", Export },
    };
    return commands;
}

}  // namespace

bool StepSplitField(CMainWnd& main, SkinUI::CControlUI* field, bool up)
{
    const bool point = PointGroup(main).Holds(field);
    if (!point && !IntervalGroup(main).Holds(field))
        return false;
    main.m_pSplitFocus = field;
    if (point)
        StepPoint(main, up);
    else
        StepInterval(main, up);
    return true;
}

void RunSplitPageCommand(CMainWnd& main, SkinUI::TNotifyUI& msg)
{
    RunPageCommand(Commands(), main, msg);
}

void GiveSplitPageFile(CMainWnd& main, const std::wstring& path)
{
    main.MeasurePageFile(CMainWnd::SourcePage::Split, path, true,
                         [&main](const std::wstring& file, const SourceMeasure& measure) { LoadMeasuredFile(main, file, measure); });
}
