// The cover sub-page of the multi-clip page: a picture file or a frame of the clip becomes the
// clip's cover, shown for a chosen time, kept in proportion or stretched to the clip's size, and
// optionally turned. A save that needs the encoder (frame grab, stretch, rotation) runs it on a
// counted worker while the page is busy; every run writes a new file in the private work folder
// and must leave it behind, or nothing is saved and the user is told. UI thread, except the worker.

#include <algorithm>
#include <chrono>
#include <cwchar>
#include <filesystem>
#include <map>

#include "base/FileHelpers.h"
#include "base/StringHelpers.h"
#include "editor/mainwnd/ClipSubPage.h"
#include "editor/mainwnd/ControlAccess.h"
#include "editor/mainwnd/LoadingSign.h"
#include "editor/mainwnd/MainWnd.h"
#include "editor/mainwnd/PageMedia.h"
#include "editor/mainwnd/TimeFieldStepping.h"
#include "editor/mainwnd/WorkPictures.h"
#include "media/CommandText.h"
#include "media/MediaProbe.h"
#include "media/PlayerUI.h"
#include "platform/Windows.h"
#include "ui/controls/ComboUI.h"
#include "ui/controls/OptionUI.h"

using namespace control_access;

namespace {

constexpr const wchar_t* kPicturePatterns = L"*.png;*.bmp;*.jpeg;*.jpg;";
constexpr const wchar_t* kChooseTitle = L"请选择要添加的文件:";
constexpr const wchar_t* kCoverFailed = L"封面图片生成失败，请检查视频文件后重试。";
constexpr const wchar_t* kAlreadyListed = L"该视频已在列表中，请选择其他视频。";
constexpr const wchar_t* kMakingCover = L"正在生成封面，请稍候…";
constexpr const wchar_t* kReadingVideo = CLoadingSignUI::kReading;
constexpr const wchar_t* kSavesAfterRead = L"正在读取视频，读完后即保存…";
const wchar_t* const kRotations[] = { L"90°", L"180°", L"270°" };

SkinUI::CComboUI* ComboNamed(SkinUI::CPaintManagerUI& pm, const wchar_t* name)
{
    return ComboOf(pm.FindControl(name));
}

SkinUI::COptionUI* OptionNamed(SkinUI::CPaintManagerUI& pm, const wchar_t* name)
{
    return OptionOf(pm.FindControl(name));
}

void Select(SkinUI::CComboUI* combo, int index)
{
    if (combo)
        combo->SelectItem(index);
}

int Selection(SkinUI::CComboUI* combo)
{
    return combo ? combo->GetCurSel() : -1;
}

std::chrono::milliseconds GroupDuration(const TimeGroup& g)
{
    const auto n = [](SkinUI::CControlUI* c) { return c ? ReadFieldNumber(c->GetText()) : 0; };
    return std::chrono::hours(n(g.hours)) + std::chrono::minutes(n(g.minutes)) + std::chrono::seconds(n(g.seconds))
        + std::chrono::milliseconds(n(g.fraction));
}

// A time into a cover group: the clock of its whole seconds and its milliseconds in three digits.
void WriteGroupDuration(const TimeGroup& g, std::chrono::milliseconds time)
{
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(time);
    const std::vector<std::wstring> parts =
        ClockParts(CMainWnd::FormatDuration(FormatWide(L"%lld", static_cast<long long>(whole.count()))));
    if (parts.size() == 3) {
        SetText(g.hours, parts[0]);
        SetText(g.minutes, parts[1]);
        SetText(g.seconds, parts[2]);
    }
    SetText(g.fraction, FormatWide(L"%03lld", static_cast<long long>((time - whole).count())));
}

void WriteGroupDefaults(const TimeGroup& g)
{
    SetText(g.hours, L"00");
    SetText(g.minutes, L"00");
    SetText(g.seconds, L"00");
    SetText(g.fraction, L"001");
}

// Each sub-page's preview and its play and pause buttons.
struct SubPagePreview {
    SkinUI::CControlUI* CMainWnd::*player;
    SkinUI::CControlUI* CMainWnd::*play;
    SkinUI::CControlUI* CMainWnd::*pause;
};

const SubPagePreview* PreviewOfSubPage(int subPage)
{
    static const std::map<int, SubPagePreview> kPreviews = {
        { kClipCover, { &CMainWnd::m_pSoundTrackPlayer, &CMainWnd::m_pSoundTrackbtnPlay, &CMainWnd::m_pSoundTrackbtnPause } },
        { kClipMusic, { &CMainWnd::m_pMusicTrackPlayer, &CMainWnd::m_pMusicTrackbtnPlay, &CMainWnd::m_pMusicTrackbtnPause } },
        { kClipWatermark, { &CMainWnd::m_pWaterMakerPlayer, &CMainWnd::m_pWaterMakerbtnPlay, &CMainWnd::m_pWaterMakerbtnPause } },
        { kClipSubtitles, { &CMainWnd::m_psubtitlePlayer, &CMainWnd::m_psubtitlePlay, &CMainWnd::m_psubtitlePause } },
    };
    const auto found = kPreviews.find(subPage);
    return found == kPreviews.end() ? nullptr : &found->second;
}

bool FileHasContent(const std::wstring& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(WideToUtf8(EncoderPath(path)), error);
    return !error && size > 0;
}

}  // namespace

std::vector<CoverRun> PlanCoverRuns(const std::wstring& encoder, const std::wstring& clip, const StreamEnds& clipStreams,
                                    const CoverChoice& choice,
                                    const std::function<std::wstring(const wchar_t*)>& newPicture, ClipRecord& work)
{
    std::vector<CoverRun> runs;
    work.coverSinglePicture = choice.singlePicture ? 1 : 0;
    if (choice.singlePicture) {
        work.coverFile = choice.picture;
        work.coverPictureCopy = choice.picture.c_str();
    } else {
        work.coverFrameTime = choice.frameTime;
        work.coverFile = newPicture(L"cover-frame");
        const SeekOptions seek = SeekTo(std::chrono::duration<double>(choice.frameTime).count(), clipStreams);
        // The frame as the clip is shown: square pixels, fields made one picture.
        const std::wstring filter = ShownPictureFilter(clipStreams);
        const std::wstring shown = filter.empty() ? filter : L" -vf " + filter;
        runs.push_back({ FormatWide(L"%s%s-y -i \"%s\" %s%s -vframes 1 -f image2   -preset superfast \"%s\" ", encoder.c_str(),
                                    seek.input.c_str(), EncoderArgument(clip).c_str(), seek.output.c_str(), shown.c_str(),
                                    EncoderArgument(work.coverFile).c_str()),
                         work.coverFile });
    }
    // Stretching needs the clip's size; without one the cover keeps its proportions.
    const bool tile = choice.tile && !choice.width.empty() && !choice.height.empty();
    work.coverKeepRatio = tile ? 0 : 1;
    if (tile) {
        const std::wstring output = newPicture(L"cover-tiled");
        runs.push_back({ FormatWide(L"%s -y -i \"%s\"  -vframes 1 -f image2  -s %sx%s -preset superfast \"%s\" ",
                                    encoder.c_str(), EncoderArgument(work.coverFile).c_str(), choice.width.c_str(),
                                    choice.height.c_str(), EncoderArgument(output).c_str()),
                         output });
        work.coverFile = output;
    }
    work.coverRotate = choice.rotate ? 1 : 0;
    if (!choice.rotate)
        return runs;
    work.coverRotation = choice.rotation.c_str();
    std::wstring command = FormatWide(L"%s  -y -i \"%s\" ", encoder.c_str(), EncoderArgument(work.coverFile).c_str());
    if (choice.rotation == L"90°")
        command = FormatWide(L"%s -vf \"transpose = 1\" ", command.c_str());
    else if (choice.rotation == L"180°")
        command = FormatWide(L"%s -vf \"transpose=2,transpose=2\" ", command.c_str());
    else if (choice.rotation == L"270°")
        command = FormatWide(L"%s -vf \"transpose = 2\" ", command.c_str());
    const std::wstring output = newPicture(L"cover-turned");
    runs.push_back({ FormatWide(L"%s -preset superfast \"%s\" ", command.c_str(), EncoderArgument(output).c_str()), output });
    work.coverFile = output;
    return runs;
}

void CMainWnd::OpenCoverPage(SkinUI::CControlUI* row)
{
    const ClipRowFacts facts = BeginClipEdit(*this, row, kClipCover);
    SkinUI::CComboUI* source = ComboNamed(m_pm, L"Corver");
    SkinUI::CComboUI* type = ComboNamed(m_pm, L"CorverType");
    SkinUI::CComboUI* rotation = ComboNamed(m_pm, L"CorverComspin");
    SkinUI::COptionUI* rotate = OptionNamed(m_pm, L"CoverSpin");
    const TimeGroup frame { m_pCorverHour, m_pCorverminute, m_pCorversecond, m_pCorverMillsecond };
    const TimeGroup length { m_pCorverTimerHour, m_pCorverTimerminute, m_pCorverTimersecond, m_pCorverTimerMillsecond };
    const ClipRecord record = EditedClipRecord(*this);
    const bool restored = record.kind != -1;  // the clip has a record, of whichever sub-page
    {
        NotificationBlocker restoring(*this);
        if (restored && record.coverSinglePicture) {
            Select(source, 0);
            SetText(m_pCoverPath, record.coverPictureCopy.GetData());
            WriteGroupDefaults(frame);
        } else if (restored) {
            Select(source, 1);
            WriteGroupDuration(frame, record.coverFrameTime);
        } else {
            Select(source, 0);
            WriteGroupDefaults(frame);
        }
        if (restored)
            WriteGroupDuration(length, record.coverDuration);
        else
            WriteGroupDefaults(length);
        Select(type, restored && !record.coverKeepRatio ? 1 : 0);
        if (rotate)
            rotate->Selected(restored && record.coverRotate != 0);
        Select(rotation, 0);
        for (int i = 0; restored && record.coverRotate && i < 3; ++i)
            if (record.coverRotation == kRotations[i])
                Select(rotation, i);
    }
    // The choices the controls now hold shape the page once: which cover controls show, and
    // whether the rotation can be chosen.
    if (source)
        m_pm.SendNotify(source, L"itemselect");
    if (rotation)
        rotation->SetMouseEnabled(rotate && rotate->IsSelected());
    if (!restored && m_pCorverVideoExport)
        m_pCorverVideoExport->SetEnabled(false);
    OpenPagePlayer(m_pSoundTrackPlayer, facts.path);
    ShowClipList(false);
    Show(m_pSoundTrack, true);
}

void CMainWnd::ChooseCoverPicture()
{
    const std::wstring path = ChooseOneFile(m_hWnd, kChooseTitle, kPicturePatterns);
    if (path.empty())
        return;
    if (m_pCorverVideoExport)
        m_pCorverVideoExport->SetEnabled(true);
    if (m_pCoverPath) {
        m_pCoverPath->SetText(path.c_str());
        m_pCoverPath->SetToolTip(path.c_str());
    }
}

void CMainWnd::StepCoverTime(bool frameGroup, bool up)
{
    const TimeGroup g = frameGroup
        ? TimeGroup { m_pCorverHour, m_pCorverminute, m_pCorversecond, m_pCorverMillsecond }
        : TimeGroup { m_pCorverTimerHour, m_pCorverTimerminute, m_pCorverTimersecond, m_pCorverTimerMillsecond };
    if (g.Holds(m_pCoverFocus.Get()))
        StepTimeField(g, m_pCoverFocus.Get(), up, kCoverMilliseconds);
}

void CMainWnd::SaveCoverPage()
{
    if (m_bCoverSaving || !m_clipEdit || SaveAfterVideoRead([this] { SaveCoverPage(); }))
        return;
    ClipRecord work = EditedClipRecord(*this);
    work.kind = kClipCover;
    work.coverDuration = GroupDuration({ m_pCorverTimerHour, m_pCorverTimerminute, m_pCorverTimersecond,
                                        m_pCorverTimerMillsecond });
    SkinUI::COptionUI* rotate = OptionNamed(m_pm, L"CoverSpin");
    CoverChoice choice;
    choice.singlePicture = Selection(ComboNamed(m_pm, L"Corver")) != 1;
    choice.picture = m_pCoverPath ? m_pCoverPath->GetText().GetData() : L"";
    choice.frameTime = GroupDuration({ m_pCorverHour, m_pCorverminute, m_pCorversecond, m_pCorverMillsecond });
    choice.tile = Selection(ComboNamed(m_pm, L"CorverType")) == 1;
    choice.width = m_clipEdit->clipVideoWidth;
    choice.height = m_clipEdit->clipVideoHeight;
    choice.rotate = rotate && rotate->IsSelected();
    if (SkinUI::CComboUI* rotation = ComboNamed(m_pm, L"CorverComspin"); rotation && rotation->GetCurSel() >= 0)
        choice.rotation = kRotations[std::min(rotation->GetCurSel(), 2)];
    const std::wstring encoder = m_strEncoder.GetData(), clip = m_clipEdit->clipVideoPath;
    const auto newPicture = [](const wchar_t* stem) { return NewWorkPicturePath(stem, L".png"); };
    // A frame grab is planned on the worker, which measures the clip for it.
    std::vector<CoverRun> runs;
    if (choice.singlePicture)
        runs = PlanCoverRuns(encoder, clip, StreamEnds(), choice, newPicture, work);
    StopPagePlayer(m_pSoundTrackPlayer);
    if (choice.singlePicture && runs.empty()) {
        KeepSubPageSave(*this, work, kClipCover, m_pSoundTrack);
        return;
    }
    m_bCoverSaving = true;
    if (m_pSoundTrack)
        m_pSoundTrack->SetEnabled(false);
    CLoadingSignUI::Show(m_pSoundTrackPlayer, true, kMakingCover);  // says why the page waits
    StartWorker([this, work, choice, encoder, clip, newPicture, runs = std::move(runs)]() mutable {
        if (!choice.singlePicture)  // the frame's time counts from the clip's first packet, whatever its timestamps
            runs = PlanCoverRuns(encoder, clip, MediaProbe::MeasureStreams(clip), choice, newPicture, work);
        bool made = true;
        for (const CoverRun& run : runs) {
            if (m_bClosing)
                return;
            RunEncoderAndWait(run.command);
            made = FileHasContent(run.output);
            if (!made)
                break;
        }
        // A step's picture feeds the next one; only the last is the cover, and only when all were made.
        std::vector<std::wstring> steps;
        for (const CoverRun& run : runs)
            if (!made || run.output != work.coverFile)
                steps.push_back(run.output);
        PostUiTask([this, work, made, steps] {
            ForgetWorkPictures(*this, steps);
            m_bCoverSaving = false;
            if (m_pSoundTrack)
                m_pSoundTrack->SetEnabled(true);
            CLoadingSignUI::Show(m_pSoundTrackPlayer, false);
            if (made) {
                KeepSubPageSave(*this, work, kClipCover, m_pSoundTrack);
                return;
            }
            ShowNotice(kCoverFailed);
        });
    });
}

void CMainWnd::ChangeCoverVideo()
{
    ChangeClipVideo([this](const std::wstring& path, const RowMeasure& measure) {
        Show(m_pSoundTrackbtnPlay, false);
        Show(m_pSoundTrackbtnPause, true);
        StopPagePlayer(m_pSoundTrackPlayer);
        ReplaceClipVideo(m_pSoundTrackPlayer, path, measure);
    });
}

void CMainWnd::ChangeClipVideo(std::function<void(const std::wstring& path, const RowMeasure& measure)> replace)
{
    if (!m_clipEdit)
        return;
    const std::wstring path = ChooseLoadableVideo();
    if (path.empty() || !m_clipEdit)
        return;
    // The list holds a file once and a clip's settings are kept with its file: a second row of the
    // same file would be the same clip twice.
    const ListRow* listed = m_clipRows.FindByPath(path);
    if (listed && listed->id != m_clipEdit->clipRow) {
        ShowNotice(kAlreadyListed);
        return;
    }
    const TicketSlot::Ticket ticket = m_clipEdit->videoRead.Ask();
    ShowClipVideoLoading(true);
    StartWorker([this, path, ticket, replace = std::move(replace)] {
        if (m_bClosing)
            return;
        const StillWanted wanted = [this] { return !m_bClosing; };  // the window's end stops the read
        PostUiTask([this, path, ticket, replace, measure = MeasureSource(path, wanted)] {
            if (!m_clipEdit || !m_clipEdit->videoRead.Answer(ticket))
                return;  // a newer choice, or the sub-page's end, came first
            ShowClipVideoLoading(false);
            std::function<void()> save = std::exchange(m_clipEdit->saveAfterRead, nullptr);
            const bool resume = std::exchange(m_clipEdit->pausedForRead, false);
            // A file that is no video is refused before the clip lets go of its own, which plays on
            // as it did; a save that waited for it is not made, and the notice says why.
            if (!measure.loadable) {
                if (const SubPagePreview* preview = PreviewOfSubPage(m_clipEdit->clipSubPage); preview && resume)
                    PlayPreview(this->*preview->play, this->*preview->pause, this->*preview->player, true);
                return ShowUnloadableNotice(path);
            }
            replace(path, RowMeasure { measure.details, measure.source });
            if (save)
                save();
        });
    });
}

void CMainWnd::ShowClipVideoLoading(bool loading)
{
    // The preview and its buttons act on the clip being replaced: they wait for the new one, the
    // clip paused under the sign (its time stands still). A save meanwhile is of the clip as it is,
    // and ends the edit, which drops the late read.
    const SubPagePreview* preview = m_clipEdit ? PreviewOfSubPage(m_clipEdit->clipSubPage) : nullptr;
    if (preview == nullptr)
        return;
    SkinUI::CControlUI* player = this->*preview->player;
    // A clip opening again after its end plays once it is open: it is paused as a playing one is.
    const PreviewSlot* slot = SlotFor(player);
    const bool reopening = slot != nullptr && slot->reopenPending;
    if (CAVPlayer* av = PlayerOf(player); loading && av && (av->IsPlaybackActive() || reopening) && !av->IsPaused()) {
        m_clipEdit->pausedForRead = true;
        PlayPreview(this->*preview->play, this->*preview->pause, player, false);
    }
    for (SkinUI::CControlUI* CMainWnd::*member : { preview->player, preview->play, preview->pause })
        Enable(this->*member, !loading);
    CLoadingSignUI::Show(player, loading, m_clipEdit->saveAfterRead ? kSavesAfterRead : kReadingVideo);
}

bool CMainWnd::SaveAfterVideoRead(std::function<void()> save)
{
    if (!m_clipEdit || !m_clipEdit->videoRead.Waiting())
        return false;
    m_clipEdit->saveAfterRead = std::move(save);
    ShowClipVideoLoading(true);  // the sign now says the save follows
    return true;
}

ClipRowFacts CMainWnd::ReplaceClipVideo(SkinUI::CControlUI* player, const std::wstring& path, const RowMeasure& measure)
{
    ClipEditSession& edit = *m_clipEdit;
    OpenPagePlayer(player, path);
    ResetClipRowState();  // an output of the old file is no longer this row's
    ListRow* row = m_clipRows.Find(edit.clipRow);
    if (row)
        RefillClipRow(*row, path, measure);
    ClipRowFacts facts;
    if (row)
        facts = ClipFactsOf(*row);
    edit.clipDuration = std::chrono::milliseconds(DurationMsOf(facts.durationMs));
    edit.clipVideoWidth = facts.width;
    edit.clipVideoHeight = facts.height;
    edit.clipVideoPath = path;
    return facts;
}
