// The screenshot page's buttons: loading and changing the file, play and pause, the player's time
// into the strip's start and end, capturing (one frame, or a strip every few seconds), removing
// and clearing captures, and the export.
//
// A single capture takes the picture the preview shows, at that picture's own time (never the
// player's clock, which runs up to half a second apart from it); the single mode's time fields
// show that time. It runs its encoder on a counted worker with the page's buttons disabled, so the
// window keeps answering; the row appears only when the encoder wrote its picture. Captures are
// numbered for the life of the program, so no earlier picture is overwritten. "ScreenExport"
// takes input exactly while the list holds rows and no strip still adds to it. A strip works from a copy of the page taken when
// it starts; loading another file stops it, and nothing it or a capture made from the old file
// reaches the list after that.

#include <algorithm>
#include <cwchar>
#include <optional>

#include "base/FileHelpers.h"
#include "base/StringHelpers.h"
#include "editor/mainwnd/BoundPageView.h"
#include "editor/mainwnd/ControlAccess.h"
#include "editor/mainwnd/ListRowViews.h"
#include "editor/mainwnd/MainWnd.h"
#include "editor/mainwnd/PageCommands.h"
#include "editor/mainwnd/PageMedia.h"
#include "editor/mainwnd/PlayerTimeFields.h"
#include "editor/mainwnd/TimeFieldStepping.h"
#include "editor/mainwnd/WorkPictures.h"
#include "media/CommandText.h"
#include "media/MediaProbe.h"
#include "media/PictureSeek.h"
#include "media/SourceInput.h"
#include "media/PlayerUI.h"
#include "platform/Windows.h"

using namespace control_access;

namespace {

constexpr const wchar_t* kNoPictureNotice = L"抱歉！此文件没有可截取的画面。";
constexpr const wchar_t* kCaptureFailedNotice = L"截图失败，未能从视频中取出这一帧，请换一个时间再试。";
constexpr const wchar_t* kNothingToExportNotice = L"截图列表是空的，请先截取画面到列表再导出。";
constexpr const wchar_t* kStripStillFillingNotice = L"连续截图还在进行中，请等截图列表完成后再导出。";
constexpr const wchar_t* kStripOutOfOrderNotice =
    L"连续截图的结束时间（%s）必须晚于开始时间（%s），请重新设置。";

bool OptionSelected(CMainWnd& main, const wchar_t* name)
{
    return IsChecked(main.GetPaintManager().FindControl(name));
}

CAVPlayer* ShotPlayer(CMainWnd& main)
{
    return PlayerOf(main.m_pPicplayer);
}

void PlayShotPreview(CMainWnd& main, bool resume)
{
    PlayPreview(main.m_pScreenPicPlay, main.m_pScreenPicPause, main.m_pPicplayer, resume);
}

// The jobs read the page through the bound view and the capture list; both are taken now.
void PrepareJobViews(CMainWnd& main)
{
    if (main.m_pPageView == nullptr) {
        main.m_boundView = std::make_unique<BoundPageView>(main);
        main.m_pPageView = main.m_boundView.get();
    }
    if (main.m_boundView && main.m_pPageView == main.m_boundView.get())
        main.m_boundView->Capture();
    BoundScreenshotList& captures = main.RowViews().Screenshots();
    captures.Capture();
    if (main.m_pScreenshotList == nullptr)
        main.m_pScreenshotList = &captures;
}

// ---- the file and the player ----

// The measured file replaces the page's own: its captures, its strip and its preview.
void LoadMeasuredFile(CMainWnd& main, const std::wstring& path, const SourceMeasure& measure)
{
    const bool added = !IsShown(main.m_pPicVerPlayer);  // the page shows its empty state
    // A strip still at work on the old file stops at its next frame and adds nothing more; the
    // capture button it would have given back is given back now.
    main.m_shotPage.m_screenshotFile.request_stop();
    main.m_shotPage.m_screenshotFile = std::stop_source();
    if (added) {
        Show(main.m_pPicVer, false);
        Show(main.m_pPicVerPlayer, true);
    } else {
        const std::vector<std::wstring> shown = ShownWorkPictures(main.m_pListScreen);
        if (SkinUI::IContainerUI* rows = RowsOf(main.m_pListScreen))
            rows->RemoveAll();
        ForgetWorkPictures(main, shown);
        main.m_shotPage.m_bScreenshotStripFilling = false;  // a strip on the old file adds nothing more
        BoundScreenshotList::UpdateExportButton(main);
        Enable(main.m_pCutOutPic, true);
        Show(main.m_pScreenPicPlay, false);
        Show(main.m_pScreenPicPause, true);
    }
    main.m_shotPage.m_strScreenshotSource = path;
    main.LoadScreenshotPageFile(path, measure);
}

void LoadFile(CMainWnd& main, SkinUI::CControlUI*)
{
    const std::wstring path = main.ChooseLoadableVideo();
    if (!path.empty())
        GiveScreenshotPageFile(main, path);
}

void Pause(CMainWnd& main, SkinUI::CControlUI*)
{
    Show(main.m_pScreenPicPlay, true);
    Show(main.m_pScreenPicPause, false);
    if (CAVPlayer* player = ShotPlayer(main))
        player->PausePlayback();
}

// The whole seconds of the picture the preview stops at into the strip's start or end fields.
void TakePlayerTime(CMainWnd& main, SkinUI::CControlUI* sender)
{
    PlayShotPreview(main, false);
    const bool start = sender->GetName() == L"Picstart_bu";
    main.TakeShownPictureTime(main.m_pPicplayer, [&main, start](std::optional<std::chrono::milliseconds> shown) {
        const std::vector<std::wstring> parts = shown ? WholeSecondFields(shown->count()) : std::vector<std::wstring>();
        if (parts.empty())
            return;
        SkinUI::CControlUI* const fields[] = {
            start ? main.m_pstartPicHour : main.m_pOVerPictHour,
            start ? main.m_pstartPicMinute : main.m_pOVerPicMinute,
            start ? main.m_pstartPicsecound : main.m_pOVerPicsecound,
        };
        for (int i = 0; i < 3; ++i)
            if (fields[i])
                fields[i]->SetText(parts[i].c_str());
    });
}

// ---- capturing ----

// The capture button's own text, and what it says while a capture is being made: finding the
// picture's time and encoding it take a while on a large file, and the page shows it is at work.
constexpr const wchar_t* kCaptureText = L"截取到列表>>";
constexpr const wchar_t* kCapturingText = L"正在截取…";

void SetCaptureButtons(CMainWnd& main, bool usable)
{
    Enable(main.m_pCutOutPic, usable);
    SetText(main.m_pCutOutPic, usable ? kCaptureText : kCapturingText);
    Enable(main.m_pScreenChange, usable);
    if (usable)
        BoundScreenshotList::UpdateExportButton(main);
    else
        Enable(main.m_pScreenExport, false);
}

TimeGroup StripStart(CMainWnd& main)
{
    return { main.m_pstartPicHour, main.m_pstartPicMinute, main.m_pstartPicsecound, nullptr };
}

TimeGroup StripEnd(CMainWnd& main)
{
    return { main.m_pOVerPictHour, main.m_pOVerPicMinute, main.m_pOVerPicsecound, nullptr };
}

// The strip's fields as the strip reads them, shown in their format. A range that holds no time
// is refused with its reason; an interval longer than the range is brought down to the range's
// length where the user sees it, and the strip takes the range's first picture.
bool StripRangeUsable(CMainWnd& main)
{
    const TimeGroup start = StripStart(main), end = StripEnd(main);
    ShowGroupInFormat(start, nullptr);
    ShowGroupInFormat(end, nullptr);
    const long long from = GroupMilliseconds(start, nullptr) / 1000, to = GroupMilliseconds(end, nullptr) / 1000;
    if (to <= from) {
        main.ShowNotice(FormatWide(kStripOutOfOrderNotice, TimeGroupText(end, nullptr).c_str(),
                                   TimeGroupText(start, nullptr).c_str()));
        return false;
    }
    SkinUI::CControlUI* intervalField = main.GetPaintManager().FindControl(L"ScreenTimeInterval");
    const long long interval = std::min<long long>(IntervalSeconds(TextOf(intervalField)), to - from);
    SetText(intervalField, IntervalText(static_cast<int>(interval)));
    return true;
}

void CaptureStrip(CMainWnd& main)
{
    if (!StripRangeUsable(main))
        return;
    Enable(main.m_pCutOutPic, false);  // one strip at a time; the strip enables it again
    main.m_shotPage.m_bScreenshotStripFilling = true;  // and the export waits for the whole list
    Enable(main.m_pScreenExport, false);
    PrepareJobViews(main);
    main.StartWorker([w = &main, input = main.TakeScreenshotStripInput()] { w->BuildScreenshotStrip(input); });
}

// The moment a capture takes, in seconds: the row keeps hundredths and the export seeks to them,
// so the capture seeks there too, rounded down, which stays on the same picture (the encoder takes
// the first picture at or after the time asked).
float CaptureSeconds(int64_t ms)
{
    return static_cast<float>(std::max<int64_t>(0, ms) / 10) / 100.0f;
}

// The time the capture takes into the single mode's fields.
void ShowCaptureTime(CMainWnd& main, int64_t ms)
{
    const std::vector<std::wstring> parts = WholeSecondFields(ms);
    SkinUI::CControlUI* const fields[] = { main.m_pSelStartHour, main.m_pSelStartMinute, main.m_pSelStartsecound };
    for (size_t i = 0; i < parts.size() && i < 3; ++i)
        if (fields[i])
            fields[i]->SetText(parts[i].c_str());
}

// The frame at `shownMs`, 232 pixels wide at the shape it is shown in, on a worker; the row
// follows on the UI thread.
void CaptureFrameAt(CMainWnd& main, int64_t shownMs)
{
    ShowCaptureTime(main, shownMs);
    const ScreenshotPage& page = main.m_shotPage;
    const int number = ++main.m_shotPage.m_nScreenshotCounter;
    const std::wstring picture = JoinPath(main.m_strTempFolder, FormatWide(L"temp%d.png", number));
    const bool longPicture = OptionSelected(main, L"LongPic");
    // The capture seeks with the page's measure of the file.
    main.StartWorker([w = &main, shownMs, file = page.m_screenshotFile.get_token(),
                      encoder = std::wstring(main.m_strEncoder.GetData()), source = page.m_strScreenshotSource,
                      width = page.m_strScreenshotWidth, stored = page.m_strScreenshotHeight,
                      streams = page.FileStreams(), picture, longPicture] {
        const float seconds = CaptureSeconds(shownMs);
        ::DeleteFile(picture.c_str());  // only a picture written by this run counts
        CreateFolderWithParents(w->m_strTempFolder);
        // The time counts from the file's first packet, whatever its timestamps; the picture has the
        // shape it is shown in, whatever the shape of its stored pixels.
        const StreamEnds measured = streams ? *streams : MediaProbe::MeasureStreams(source);
        const SeekOptions seek = SeekToPicture(source, seconds, measured);
        const int height = ScreenshotThumbnailHeight(width, stored, measured.pixelAspect);
        // An interlaced picture's fields made one, as the preview shows it.
        w->RunEncoderAndWait(ReadingAsItPlays(FormatWide(
            L"%s %s -y -i \"%s\" %s%s -vframes 1 -f image2 -update 1 -s 232x%d -preset superfast \"%s\" ", encoder.c_str(),
            seek.input.c_str(), QuoteInsideArgument(EncoderPath(source)).c_str(), seek.output.c_str(),
            VideoFilterOption(DeinterlaceFilter(measured)).c_str(), height, QuoteInsideArgument(EncoderPath(picture)).c_str()),
            source, measured));
        const bool made = CMainWnd::FileExists(picture);
        w->PostUiTask([w, file, picture, seconds, height, longPicture, made] {
            if (made && !file.stop_requested())
                BoundScreenshotList::AddRow(*w, FormatWide(L"%.2f", static_cast<double>(seconds)), picture, height, longPicture);
            else
                ForgetWorkPictures(*w, { picture });  // taken from a file the page no longer shows
            SetCaptureButtons(*w, true);
            if (!made)
                w->ShowNotice(kCaptureFailedNotice);
        });
    });
}

// The picture the preview shows, at its own time, with the page's buttons held meanwhile.
void CaptureFrame(CMainWnd& main)
{
    const ScreenshotPage& page = main.m_shotPage;
    if (ScreenshotThumbnailHeight(page.m_strScreenshotWidth, page.m_strScreenshotHeight, 1) <= 0) {
        main.ShowNotice(kNoPictureNotice);
        return;
    }
    SetCaptureButtons(main, false);
    main.TakeShownPictureTime(main.m_pPicplayer, [&main](std::optional<std::chrono::milliseconds> shown) {
        if (shown)
            return CaptureFrameAt(main, shown->count());
        SetCaptureButtons(main, true);  // the page took another file: nothing of the old one is taken
    });
}

void Capture(CMainWnd& main, SkinUI::CControlUI*)
{
    if (OptionSelected(main, L"SingleScreen"))
        CaptureFrame(main);
    else
        CaptureStrip(main);
}

void RemoveRow(CMainWnd& main, SkinUI::CControlUI* sender)
{
    SkinUI::CControlUI* row = RowOfButton(sender);
    const std::vector<std::wstring> shown = ShownWorkPictures(row);
    if (SkinUI::IContainerUI* rows = RowsOf(main.m_pListScreen); rows && rows->Remove(row))
        ForgetWorkPictures(main, shown);
    BoundScreenshotList::UpdateExportButton(main);
}

void ClearRows(CMainWnd& main, SkinUI::CControlUI*)
{
    const std::vector<std::wstring> shown = ShownWorkPictures(main.m_pListScreen);
    if (SkinUI::IContainerUI* rows = RowsOf(main.m_pListScreen))
        rows->RemoveAll();
    ForgetWorkPictures(main, shown);
    BoundScreenshotList::UpdateExportButton(main);
}

void Export(CMainWnd& main, SkinUI::CControlUI*)
{
    SkinUI::IContainerUI* rows = RowsOf(main.m_pListScreen);
    if (rows == nullptr || rows->GetCount() == 0) {
        main.ShowNotice(kNothingToExportNotice);
        return;
    }
    if (main.m_shotPage.m_bScreenshotStripFilling) {
        main.ShowNotice(kStripStillFillingNotice);
        return;
    }
    PrepareJobViews(main);
    main.LaunchExport(L"ScreenExport");
}

const PageCommandTable& Commands()
{
    static const PageCommandTable commands = {
        { L"PicAddfile", LoadFile },
        { L"ScreenChange", LoadFile },
        { L"ScreenPicPlay", [](CMainWnd& m, SkinUI::CControlUI*) { PlayShotPreview(m, true); } },
        { L"ScreenPicPause", Pause },
        { L"CutOnTime", [](CMainWnd& m, SkinUI::CControlUI*) { PlayShotPreview(m, false); } },
        { L"Picstart_bu", TakePlayerTime },
        { L"PicOver_bu", TakePlayerTime },
        { L"CutOutPic", Capture },
        { L"screendelete", RemoveRow },
        { L"ClearScreen", ClearRows },
        { L"ScreenExport", Export },
    };
    return commands;
}

}  // namespace

void RunScreenshotPageCommand(CMainWnd& main, SkinUI::TNotifyUI& msg)
{
    RunPageCommand(Commands(), main, msg);
}

void GiveScreenshotPageFile(CMainWnd& main, const std::wstring& path)
{
    main.MeasurePageFile(CMainWnd::SourcePage::Screenshot, path, true,
                         [&main](const std::wstring& file, const SourceMeasure& measure) { LoadMeasuredFile(main, file, measure); });
}
