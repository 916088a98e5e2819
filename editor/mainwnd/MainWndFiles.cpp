// Loading a file into one of the four single-file pages: its media details, the page's preview,
// the page's members and time fields, and the cut page's crop overlay place. Only the split page
// makes a first-frame thumbnail, as only its output rows show one.
// The file is measured once on a worker (the probe, MediaInfo, its packets and its picture's
// shape); the page takes the measure on the UI thread, and its preview opens with it on a worker.

#include <cstdio>
#include <cwchar>

#include "base/FileHelpers.h"
#include "base/StringHelpers.h"
#include "editor/dialogs/ConcealWnd.h"
#include "editor/dialogs/CoverWnd.h"
#include "editor/mainwnd/ClipSubPage.h"
#include "editor/mainwnd/ControlAccess.h"
#include "editor/mainwnd/LoadingSign.h"
#include "editor/mainwnd/MainWnd.h"
#include "media/CommandText.h"
#include "media/MediaProbe.h"
#include "media/PlayerUI.h"
#include "platform/Windows.h"

using namespace control_access;

namespace {

void SetTexts(SkinUI::CControlUI* const* edits, const std::vector<std::wstring>& texts)
{
    for (size_t i = 0; i < texts.size(); ++i)
        if (edits[i])
            edits[i]->SetText(texts[i].c_str());
}

// The clock parts ("hh", "mm", "ss") of whole seconds.
std::vector<std::wstring> SecondsParts(long long seconds)
{
    return ClockParts(CMainWnd::FormatDuration(FormatWide(L"%lld", seconds)));
}

long long Milliseconds(const MediaDetails& details)
{
    return std::wcstoll(details.durationMs.c_str(), nullptr, 10);
}

}  // namespace

MediaDetails CMainWnd::ReadMediaDetails(const std::wstring& path, bool startThumbnail, const std::wstring& picture,
                                        StreamEnds* streams)
{
    MediaProbe probe;  // its own: loaders and row builders read files on different threads at once
    ProbeFacts facts;
    int width = 0, height = 0;
    facts.result = probe.Open(WideToUtf8(EncoderPath(path)).c_str(), facts.frameRate, facts.hasSubtitles,
                              facts.durationMs, width, height);
    if (streams)
        *streams = probe.MeasuredStreams().Seconds() > 0 ? probe.MeasuredStreams() : MediaProbe::MeasureStreams(path);
    if (facts.result != MediaProbe::kOpenFailed)
        probe.Close();
    MediaDetails details = ComposeMediaDetails(path, facts, MediaInfoLibrary::Details(path));
    if (startThumbnail)
        StartPageThumbnail(details, path, picture);
    return details;
}

void CMainWnd::StartPageThumbnail(const MediaDetails& details, const std::wstring& path, const std::wstring& picture)
{
    const int w = std::wcstol(details.width.c_str(), nullptr, 10);
    const int h = std::wcstol(details.height.c_str(), nullptr, 10);
    StartWorker([this, w, h, path, made = picture]() mutable { MakeFirstFrameThumbnail(w, h, path, made, false); });
}

void CMainWnd::MeasurePageFile(SourcePage page, const std::wstring& path, bool refuseUnloadable,
                               std::function<void(const std::wstring& path, const SourceMeasure& measure)> load)
{
    const TicketSlot::Ticket ticket = Page(page).measureAsked.Ask();
    ShowPageLoading(page, true);
    StartWorker([this, page, path, refuseUnloadable, ticket, load = std::move(load)] {
        if (m_bClosing)
            return;
        // A file given to the page after this one, or the window's end, leaves this read to nobody:
        // it stops.
        const StillWanted wanted = [this, page, ticket] { return !m_bClosing && Page(page).measureAsked.Stands(ticket); };
        PostUiTask([this, page, path, refuseUnloadable, ticket, load, measure = MeasureSource(path, wanted)] {
            PageRecord& record = Page(page);
            if (!record.measureAsked.Answer(ticket))
                return;  // a newer file was given to the page meanwhile: its measure decides
            ShowPageLoading(page, false);
            if (refuseUnloadable && !measure.loadable) {
                ResumeAfterRefusedFile(page);
                return ShowUnloadableNotice(path);
            }
            record.pausedForLoad = false;
            load(path, measure);
        });
    });
}

namespace {

// Each single-file page: its container in "tab_Tran", what it shows before its first file, its
// preview and the preview's controls.
struct PageControls {
    const wchar_t* container;
    SkinUI::CControlUI* CMainWnd::*placeholder;
    SkinUI::CControlUI* CMainWnd::*player;
    SkinUI::CControlUI* CMainWnd::*play;
    SkinUI::CControlUI* CMainWnd::*pause;
    SkinUI::CControlUI* CMainWnd::*slider;
};

const PageControls& ControlsOf(CMainWnd::SourcePage page)
{
    static const PageControls kPages[] = {
        { L"cutPage", &CMainWnd::m_pVideoCutAddFile, &CMainWnd::m_pVideoCutPlayer, &CMainWnd::m_pbtnPlay,
          &CMainWnd::m_pbtnPause, &CMainWnd::m_psliderPlay },
        { L"splitPage", &CMainWnd::m_pSegmentationAddfile, &CMainWnd::m_pVideoSegmenPlayer, &CMainWnd::m_pSegembtnPlay,
          &CMainWnd::m_pSegembtnPause, &CMainWnd::m_pSegmenSliderPlay },
        { L"adjustPage", &CMainWnd::m_pOptimization, &CMainWnd::m_pOptimizationPlayer, &CMainWnd::m_pOptimizationbtnPlay,
          &CMainWnd::m_pOptimizationbtnPause, &CMainWnd::m_pOptimizationSlider },
        { L"shotPage", &CMainWnd::m_pPicVer, &CMainWnd::m_pPicplayer, &CMainWnd::m_pScreenPicPlay,
          &CMainWnd::m_pScreenPicPause, &CMainWnd::m_pScreenSlider },
    };
    return kPages[static_cast<int>(page)];
}

}  // namespace

PageRecord& CMainWnd::Page(SourcePage page)
{
    PageRecord* const pages[] = { &m_cutPage, &m_splitPage, &m_adjustPage, &m_shotPage };
    return *pages[static_cast<int>(page)];
}

const PageRecord& CMainWnd::Page(SourcePage page) const
{
    const PageRecord* const pages[] = { &m_cutPage, &m_splitPage, &m_adjustPage, &m_shotPage };
    return *pages[static_cast<int>(page)];
}

SkinUI::CControlUI* CMainWnd::PagePlayer(SourcePage page) const
{
    return this->*ControlsOf(page).player;
}

bool CMainWnd::IsPageShown(SourcePage page) const
{
    const SkinUI::CControlUI* container = m_pm.FindControl(ControlsOf(page).container);
    return container && container->IsVisible() && m_pctnClient && m_pctnClient->IsVisible();
}

void CMainWnd::ShowPageLoading(SourcePage page, bool loading)
{
    // The preview and its buttons act on the file being replaced: the preview holds still under
    // the sign and the buttons wait for the new file.
    const PageControls& controls = ControlsOf(page);
    SkinUI::CControlUI* player = this->*controls.player;
    CAVPlayer* av = PlayerOf(player);
    if (loading && av && av->IsPlaybackActive() && !av->IsPaused()) {
        Page(page).pausedForLoad = true;
        av->PausePlayback();
        ShowPreviewPlaying(player, false);
    }
    for (SkinUI::CControlUI* CMainWnd::*member : { controls.player, controls.play, controls.pause, controls.slider })
        Enable(this->*member, !loading);
    // Over the page's empty state while it has no file yet, else over the preview.
    SkinUI::CControlUI* placeholder = this->*controls.placeholder;
    const bool empty = placeholder && placeholder->IsVisible();
    CLoadingSignUI::Show(loading && empty ? placeholder : player, loading);
    if (!loading)
        CLoadingSignUI::Show(placeholder, false);
    if (loading && page == SourcePage::Cut)
        ShowOverlayWindows(false);  // the crop pair is the file's being replaced
}

void CMainWnd::ResumeAfterRefusedFile(SourcePage page)
{
    if (page == SourcePage::Cut)
        ShowOverlayWindows(true);  // the page keeps its file, and its crop
    if (!std::exchange(Page(page).pausedForLoad, false))
        return;
    SkinUI::CControlUI* player = this->*ControlsOf(page).player;
    if (CAVPlayer* av = PlayerOf(player); av && IsPageShown(page)) {
        av->ResumePlayback();
        ShowPreviewPlaying(player, true);
    }
}

void CMainWnd::OpenPagePreview(SourcePage page, const std::wstring& path, std::optional<PictureFacts> picture)
{
    SkinUI::CControlUI* player = this->*ControlsOf(page).player;
    if (IsPageShown(page))
        return OpenPagePlayer(player, path, picture);
    // A file that arrives while its page is hidden waits there, paused at its start, until the
    // user comes back and plays it: nothing plays behind the page shown. The open ends on a
    // worker, after the pause was asked, and shows the pause button if the picture moved then:
    // the page offers play again, or coming back to it would play on.
    const auto holdPaused = [this, player] {
        if (CAVPlayer* av = PlayerOf(player))
            av->PausePlayback();
        ShowPreviewPlaying(player, false);
    };
    StartPlayerOpen(player, { .path = path, .opened = holdPaused, .picture = picture });
    holdPaused();
}

bool CMainWnd::MakeFirstFrameThumbnail(int width, int height, const std::wstring& source, std::wstring& picture,
                                       bool listRow, ThumbnailSize* fitted)
{
    ThumbnailSize size;
    if (!FitThumbnail(width, height, listRow, size))
        return false;
    std::wstring copy;
    if (listRow || picture.empty()) {
        // A fresh name in the private work folder: the shared temporary folder is open to other
        // users and instances, and a row keeps showing its picture while others are made.
        picture = NewWorkPicturePath(L"VkFile", L".jpg");
        if (picture.empty())
            return false;
        copy = picture.substr(0, picture.size() - 4) + L"@.jpg";
    }
    ::DeleteFileW(picture.c_str());
    if (!copy.empty())
        ::DeleteFileW(copy.c_str());
    // Both paths go inside quotes escaped as arguments: a name holding a quote stays one argument.
    const std::wstring command = FormatWide(
        L"%s -ss 0.0001 -y -i  \"%s\"  -vframes 1 -f image2 -s %dx%d -preset ultrafast  \"%s\" ",
        m_strEncoder.GetData(), QuoteInsideArgument(EncoderPath(source)).c_str(), size.width, size.height,
        QuoteInsideArgument(EncoderPath(picture)).c_str());
    printf("%s\n", WideToAnsi(CommandLineAsRun(command)).c_str());
    RunEncoderAndWait(command);
    if (!copy.empty())
        ::CopyFileW(picture.c_str(), copy.c_str(), TRUE);
    if (fitted)
        *fitted = size;
    return FileExists(picture);
}

void CMainWnd::NoteSourceName(const std::wstring& path, PageSource& page)
{
    std::wstring name = path, extension;
    SplitFileNameW(name, extension);
    page = { name, extension };
}

void CMainWnd::LoadCutPageFile(const std::wstring& path)
{
    MeasurePageFile(SourcePage::Cut, path, false, [this](const std::wstring& file, const SourceMeasure& measure) {
        LoadCutPageFile(file, measure);
    });
}

void CMainWnd::LoadCutPageFile(const std::wstring& path, const SourceMeasure& measure)
{
    Show(m_pVideoCutShow, true);
    Show(m_pVideoCutAddFile, false);
    const MediaDetails& details = measure.details;
    m_cutPage.measure = measure.source;
    m_cutPage.m_strCutInfo = details.frameRate;
    m_cutPage.m_strCutAspect = details.aspect;
    m_cutPage.m_bCutInfo1 = details.hasSubtitles;
    m_cutPage.m_bCutInfo2 = details.noAudio;
    m_cutPage.m_strCutHeight = details.height;
    m_cutPage.m_strCutWidth = details.width;
    OpenPagePreview(SourcePage::Cut, path, measure.picture);
    m_cutPage.m_nCutDurationMs = std::chrono::milliseconds(Milliseconds(details));
    NoteSourceName(path, m_cutPage.names);
    LayCutOverlay();

    {
        const PreviewStaysWhile stays(m_cutPage);
        SkinUI::CControlUI* const starts[] = { m_pstartHour, m_pstartMinute, m_pstartsecound, m_pstartmillsecond };
        SetTexts(starts, { L"00", L"00", L"00", L"000" });
        const std::vector<std::wstring> parts = SecondsParts(Milliseconds(details) / 1000);
        SkinUI::CControlUI* const ends[] = { m_pOVertHour, m_pOVerMinute, m_pOVersecound };
        SetTexts(ends, parts);
        const std::wstring& ms = details.durationMs;
        if (m_pOVermillsecond)
            m_pOVermillsecond->SetText(ms.size() >= 3 ? ms.substr(ms.size() - 3).c_str() : L"");
    }
    ShowPreviewStart(SourcePage::Cut);
    m_cutPage.m_bCutLoaded = 1;
}

void CMainWnd::LayCutOverlay()
{
    POINT origin { ScaleByDpi(24), ScaleByDpi(130) };
    ::ClientToScreen(m_hWnd, &origin);
    const OverlayPlace place = PlaceCutOverlay(std::wcstod(m_cutPage.m_strCutAspect.c_str(), nullptr), m_nPreviewWidth,
                                               m_nPreviewHeight, origin.x, origin.y);
    CropCanvasWidth = place.width;
    CropCanvasHeight = place.height;
    // Both windows delete themselves with their native windows. The frame is owned by the mask,
    // so that whoever closes the mask (the page, the window's own end) closes the frame first: the
    // frame speaks to its mask until its very last message.
    // Neither takes the activation: the keys stay with the page the user types into. A file that
    // arrives while another page shows, or while a box of the window's is up, lays its pair hidden;
    // the pair shows once it may stand.
    m_cutPage.overlays.m_bAsked = true;
    const DWORD style = (OverlayWindowsStand() ? WS_VISIBLE : 0) | WS_OVERLAPPEDWINDOW;
    auto* cover = new CCover(place.width, place.height, m_pXwidth, m_pYheight, m_pcut_width, m_pcut_height);
    CutOverlays& crop = m_cutPage.overlays;
    crop.m_hCover = cover->Create(m_hWnd, L"", style, WS_EX_WINDOWEDGE | WS_EX_NOACTIVATE);
    crop.m_hConceal = nullptr;
    if (crop.m_hCover) {
        ::MoveWindow(crop.m_hCover, place.x, place.y, place.width, place.height, TRUE);
        auto* frame = new CConceal(cover, this, place.width, place.height, m_pXwidth, m_pYheight, m_pcut_width,
                                   m_pcut_height);
        crop.m_hConceal = frame->Create(crop.m_hCover, L"", style, WS_EX_WINDOWEDGE | WS_EX_NOACTIVATE);
    }
    crop.m_strCutViewWidth = FormatWide(L"%d", place.width);
    crop.m_strCutViewHeight = FormatWide(L"%d", place.height);
    if (crop.m_hConceal)
        ::MoveWindow(crop.m_hConceal, place.x, place.y, place.width, place.height, TRUE);
    crop.m_rcCropOverlay = { place.x, place.y, place.x + place.width, place.y + place.height };
    CropDragBounds = crop.m_rcCropOverlay;
}

void CMainWnd::LoadSplitPageFile(const std::wstring& path)
{
    MeasurePageFile(SourcePage::Split, path, false, [this](const std::wstring& file, const SourceMeasure& measure) {
        LoadSplitPageFile(file, measure);
    });
}

void CMainWnd::LoadSplitPageFile(const std::wstring& path, const SourceMeasure& measure)
{
    Show(m_pSegmentationAddfile, false);
    Show(m_pSegmentationHor, true);
    m_splitPage.thumbnail = NewWorkPicturePath(L"split-thumbnail", L".jpg");
    const MediaDetails& details = measure.details;
    if (!m_splitPage.thumbnail.empty())
        StartPageThumbnail(details, path, m_splitPage.thumbnail);
    m_splitPage.measure = measure.source;
    m_splitPage.m_strSplitInfo = details.frameRate;
    OpenPagePreview(SourcePage::Split, path, measure.picture);
    m_splitPage.m_nSplitDuration = std::chrono::milliseconds(Milliseconds(details));
    SkinUI::CControlUI* const point[] = { m_pstartSegmenHour, m_pstartSegmenminute, m_pstartSegmensecond };
    SetTexts(point, SecondsParts(Milliseconds(details) / 1000 / 2));
    if (m_pstartSegmenMillsecond)
        m_pstartSegmenMillsecond->SetText(L"50");
}

void CMainWnd::LoadAdjustPageFile(const std::wstring& path)
{
    MeasurePageFile(SourcePage::Adjust, path, false, [this](const std::wstring& file, const SourceMeasure& measure) {
        LoadAdjustPageFile(file, measure);
    });
}

void CMainWnd::LoadAdjustPageFile(const std::wstring& path, const SourceMeasure& measure)
{
    const MediaDetails& details = measure.details;
    m_adjustPage.measure = measure.source;
    m_adjustPage.m_strAdjustHeight = details.height;
    m_adjustPage.m_strAdjustWidth = details.width;
    m_adjustPage.levelsOnPreview = false;  // the new file's preview starts with its own picture
    OpenPagePreview(SourcePage::Adjust, path, measure.picture);
    m_adjustPage.m_nAdjustDuration = std::chrono::milliseconds(Milliseconds(details));
    NoteSourceName(path, m_adjustPage.names);
    ShowPreviewStart(SourcePage::Adjust);
}

void CMainWnd::LoadScreenshotPageFile(const std::wstring& path)
{
    MeasurePageFile(SourcePage::Screenshot, path, false, [this](const std::wstring& file, const SourceMeasure& measure) {
        LoadScreenshotPageFile(file, measure);
    });
}

void CMainWnd::LoadScreenshotPageFile(const std::wstring& path, const SourceMeasure& measure)
{
    const MediaDetails& details = measure.details;
    m_shotPage.measure = measure.source;
    m_shotPage.m_strScreenshotHeight = details.height;
    m_shotPage.m_strScreenshotWidth = details.width;
    OpenPagePreview(SourcePage::Screenshot, path, measure.picture);
    // Frames are taken from the picture, which may end before the sound.
    const double picture = measure.source.streams.picture;
    const long long ms = picture > 0 ? static_cast<long long>(picture * 1000) : Milliseconds(details);
    m_shotPage.m_nShotDuration = std::chrono::milliseconds(ms);
    NoteSourceName(path, m_shotPage.names);
    {
        const PreviewStaysWhile stays(m_shotPage);
        SkinUI::CControlUI* const ends[] = { m_pOVerPictHour, m_pOVerPicMinute, m_pOVerPicsecound };
        SetTexts(ends, SecondsParts(ms / 1000));
    }
    ShowPreviewStart(SourcePage::Screenshot);
}
