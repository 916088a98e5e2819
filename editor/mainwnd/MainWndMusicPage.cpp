// The music sub-page of the multi-clip page: a music file, the part of it to use, where in the
// clip it sounds, whether it repeats, and the volumes of the clip and of the music. The save only
// records the texts and numbers; the clip-list export mixes them. UI thread, except the read of
// the music file's length, which a worker does when the file is chosen.

#include <algorithm>
#include <chrono>
#include <cwchar>

#include "base/StringHelpers.h"
#include "editor/mainwnd/ClipSubPage.h"
#include "editor/mainwnd/ControlAccess.h"
#include "editor/mainwnd/MainWnd.h"
#include "editor/mainwnd/PageMedia.h"
#include "editor/mainwnd/TimeFieldStepping.h"
#include "media/MediaInfoLibrary.h"
#include "media/PlayerUI.h"
#include "platform/Windows.h"
#include "ui/controls/OptionUI.h"
#include "ui/controls/ProgressUI.h"

using namespace control_access;

namespace {

constexpr const wchar_t* kMusicPatterns = L"*.mp3;*.aac;*.ac3;*.wav;*.flac;*.wma;*.ogg;";
constexpr const wchar_t* kChooseTitle = L"请选择要添加的文件:";
constexpr int kVolumeMaximum = 200;

SkinUI::COptionUI* Loop(SkinUI::CPaintManagerUI& pm)
{
    return OptionOf(pm.FindControl(L"Musiccycle"));
}

TimeGroup MusicStart(const CMainWnd& w)
{
    return { w.m_pStartMusicHour, w.m_pStartMusicMinute, w.m_pStartMusicSecond, w.m_pStartMusicMillSecond };
}

TimeGroup MusicEnd(const CMainWnd& w)
{
    return { w.m_pOverMusicHour, w.m_pOverMusicMinute, w.m_pOverMusicSecond, w.m_pOverMusicMillSecond };
}

TimeGroup PlaceStart(const CMainWnd& w)
{
    return { w.m_pVideoTimerHour, w.m_pVideoTimerminute, w.m_pVideoTimersecond, w.m_pVideoTimerMillsecond };
}

TimeGroup PlaceEnd(const CMainWnd& w)
{
    return { w.m_pVideoOverHour, w.m_pVideoOverminute, w.m_pVideoOversecond, w.m_pVideoOverMillsecond };
}

void WriteGroup(const TimeGroup& g, const SkinUI::CUIString (&texts)[4])
{
    WriteTimeGroup(g, texts[0].GetData(), texts[1].GetData(), texts[2].GetData(), texts[3].GetData());
}

void ReadGroup(const TimeGroup& g, SkinUI::CUIString (&texts)[4])
{
    SkinUI::CControlUI* fields[] = { g.hours, g.minutes, g.seconds, g.fraction };
    for (int i = 0; i < 4; ++i)
        texts[i] = TextOf(fields[i]).c_str();
}

}  // namespace

void CMainWnd::OpenMusicPage(SkinUI::CControlUI* row)
{
    const ClipRowFacts facts = BeginClipEdit(*this, row, kClipMusic);
    const ClipEditSession& edit = *m_clipEdit;
    OpenPagePlayer(m_pMusicTrackPlayer, facts.path);
    ShowClipList(false);
    Show(m_pMusicTrack, true);
    TakeSubPageTimeline(*this);
    const ClipRecord record = EditedClipRecord(*this);
    // A clip's record kept by another sub-page holds no placement: the music page starts fresh.
    const bool restored = !record.positionEnd[0].IsEmpty();
    {
        NotificationBlocker restoring(*this);
        if (SkinUI::COptionUI* loop = Loop(m_pm))
            loop->Selected(restored && record.musicLoop != 0);
        SetText(m_pAddMusicPath, restored ? record.musicPath.GetData() : L"");
        if (restored) {
            WriteGroup(MusicStart(*this), record.musicStart);
            WriteGroup(MusicEnd(*this), record.musicEnd);
        } else {
            WriteTimeGroup(MusicStart(*this), L"00", L"00", L"00", L"0");
            WriteTimeGroup(MusicEnd(*this), L"00", L"00", L"00", L"0");
        }
    }
    Enable(m_pMusicExport, false);
    if (!restored) {
        const std::vector<std::wstring> end = ClockParts(edit.DurationClock());
        FillMusicPlacementEdits(false, 100, 100, { L"", L"", L"", L"", end[0], end[1], end[2], edit.DurationTenths() });
        return;
    }
    ReadMusicLength(record.musicPath.GetData(), false);  // a saved placement can be saved again once it is read
    std::vector<std::wstring> texts;
    for (const auto* group : { &record.positionStart, &record.positionEnd })
        for (const SkinUI::CUIString& text : *group)
            texts.emplace_back(text.GetData());
    FillMusicPlacementEdits(true, record.videoVolume, record.musicVolume, std::move(texts));
}

void CMainWnd::FillMusicPlacementEdits(bool hasSavedPlacement, int clipVolume, int musicVolume,
                                       std::vector<std::wstring> texts)
{
    if (!m_clipEdit)
        return;
    m_clipEdit->musicPlacement = { hasSavedPlacement, clipVolume, musicVolume, std::move(texts) };
    ::SetTimer(m_hWnd, kTimerMusicPlacement, 200, nullptr);
}

// The placement the opening left waiting: the eight fields and the two volumes as one restore,
// then the markers where the fields say. Nothing when the page's edit has gone meanwhile.
void CMainWnd::RunMusicPlacementFill()
{
    ::KillTimer(m_hWnd, kTimerMusicPlacement);
    if (!m_clipEdit || m_clipEdit->clipSubPage != kClipMusic)
        return;
    const MusicPlacement& p = m_clipEdit->musicPlacement;
    const auto text = [&p](size_t i) { return i < p.texts.size() ? p.texts[i] : std::wstring(); };
    {
        NotificationBlocker filling(*this);
        if (p.hasSaved)
            WriteTimeGroup(PlaceStart(*this), text(0), text(1), text(2), text(3));
        else
            WriteTimeGroup(PlaceStart(*this), L"00", L"00", L"00", L"0");
        WriteTimeGroup(PlaceEnd(*this), text(4), text(5), text(6), text(7));
        SetBarValue(m_pVideoSlider, p.clipVolume);
        SetBarValue(m_pMusicSlider, p.musicVolume);
    }
    StepClipVolume(false, 0);  // each volume's bar and label show its slider
    StepClipVolume(true, 0);
    PlaceMusicMarkersFromFields();
}

void CMainWnd::PlaceMusicMarkersFromFields()
{
    // The start goes to the origin first, so that neither marker is held back by where the other
    // stood before; the preview then goes to the start, as typing the start takes it there.
    const auto ms = [](const TimeGroup& g) { return static_cast<float>(GroupMilliseconds(g, &kTenths)); };
    PlaceMusicMarker(0, 0, true);
    PlaceMusicMarker(ms(PlaceEnd(*this)), 0, false);
    PlaceMusicMarker(ms(PlaceStart(*this)), 0, true);
}

void CMainWnd::ChooseMusicFile()
{
    const std::wstring path = ChooseOneFile(m_hWnd, kChooseTitle, kMusicPatterns);
    if (path.empty() || !m_clipEdit)
        return;
    SetText(m_pAddMusicPath, path);
    ReadMusicLength(path, true);
}

void CMainWnd::ReadMusicLength(const std::wstring& path, bool fillEnd)
{
    const TicketSlot::Ticket ticket = m_clipEdit->musicRead.Ask();
    Enable(m_pMusicExport, false);  // the save checks the times against the music's length
    StartWorker([this, path, fillEnd, ticket] {
        if (m_bClosing)
            return;
        const long long ms = DurationMsOf(MediaInfoLibrary::Details(path, [this] { return !m_bClosing; }).duration);
        PostUiTask([this, path, fillEnd, ticket, ms] {
            if (!m_clipEdit || !m_clipEdit->musicRead.Answer(ticket))
                return;  // a newer music file, or the sub-page's end, came first
            ClipEditSession& edit = *m_clipEdit;
            edit.musicFile = path;
            edit.musicLength = std::chrono::milliseconds(ms);
            Enable(m_pMusicExport, true);
            if (fillEnd)
                FillMusicEnd(ms);
        });
    });
}

void CMainWnd::FillMusicEnd(long long ms)
{
    const std::vector<std::wstring> parts = ClockParts(FormatDuration(FormatWide(L"%lld", ms / 1000)));
    if (parts.size() != 3)
        return;
    SetText(m_pOverMusicHour, parts[0]);
    SetText(m_pOverMusicMinute, parts[1]);
    SetText(m_pOverMusicSecond, parts[2]);
    if (ms > 0)
        SetText(m_pOverMusicMillSecond, DurationTenthsText(ms));
}

void CMainWnd::StepMusicTime(const std::wstring& spin)
{
    const TimeGroup musicStart = MusicStart(*this), musicEnd = MusicEnd(*this);
    const TimeGroup placeStart = PlaceStart(*this), placeEnd = PlaceEnd(*this);
    struct Spin { const wchar_t* name; bool up; };
    const Spin spins[] = { { L"MusicTimeUpTime", true }, { L"MusicTimeDownTime", false },
                           { L"VideoTimerstartUpTime", true }, { L"VideoTimerstartDownTime", false },
                           { L"VideoOverUpTime", true }, { L"VideoOverDownTime", false } };
    for (const Spin& s : spins) {
        if (spin != s.name)
            continue;
        const std::wstring name = s.name;
        const auto step = s.up ? &CMainWnd::StepTimeEditsUp : &CMainWnd::StepTimeEditsDown;
        const auto stepGroup = [&](const TimeGroup& g, SkinUI::CControlUI* focus) {
            (this->*step)(g.hours, g.minutes, g.seconds, g.fraction, focus);
        };
        if (name.rfind(L"Music", 0) == 0) {
            if (SkinUI::CControlUI* focus = m_pMusicFocus.Get())
                stepGroup(musicStart.Holds(focus) ? musicStart : musicEnd, focus);
        } else if (name.rfind(L"VideoTimer", 0) == 0) {
            stepGroup(placeStart, m_pMusicPlaceFocus.Get());
        } else {
            stepGroup(placeEnd, m_pMusicPlaceEndFocus.Get());
        }
    }
}

void CMainWnd::StepClipVolume(bool music, int delta)
{
    SkinUI::CProgressUI* slider = BarOf(music ? m_pMusicSlider : m_pVideoSlider);
    if (slider == nullptr)
        return;
    const int v = std::clamp(slider->GetValue() + delta, 0, kVolumeMaximum);
    if (SkinUI::CProgressUI* bar = BarOf(music ? m_pMusicPro : m_pVideoPro))
        bar->SetValue(v);
    slider->SetValue(v);
    SkinUI::CControlUI* label = music ? m_pMusicValue : m_pVideoValue;
    if (label == nullptr)
        return;
    // The value rides above the slider's thumb: 82 at 0 to 226 at 200.
    const int x = static_cast<int>(static_cast<float>(slider->GetValue() * 0.01 / 2 * 144)) + 82;
    label->SetText(FormatWide(L"%d", slider->GetValue()).c_str());
    label->SetAttribute(L"pos", FormatWide(L"%d,0,%d,20", x, x + 26).c_str());
    label->SetFixedWidth(26);
}

void CMainWnd::SaveMusicPage()
{
    if (!m_clipEdit || m_clipEdit->musicRead.Waiting())
        return;  // the save waits for the music's length (its button is disabled meanwhile)
    if (SaveAfterVideoRead([this] { SaveMusicPage(); }))
        return;
    const ClipEditSession& edit = *m_clipEdit;
    ClipRecord work = EditedClipRecord(*this);
    const auto time = [](const TimeGroup& g) { return std::chrono::milliseconds(GroupMilliseconds(g, &kTenths)); };
    MusicTimes times;
    times.musicStart = time(MusicStart(*this));
    times.musicEnd = time(MusicEnd(*this));
    // No music chosen counts as of no length, as an unreadable one does.
    times.musicLength = edit.musicFile == TextOf(m_pAddMusicPath) ? edit.musicLength : std::chrono::milliseconds(0);
    times.placeStart = time(PlaceStart(*this));
    times.placeEnd = time(PlaceEnd(*this));
    times.clipLength = edit.clipDuration;
    if (const std::wstring problem = MusicTimesProblem(times); !problem.empty()) {
        ShowNotice(problem);
        return;
    }
    work.kind = kClipMusic;
    work.musicPath = TextOf(m_pAddMusicPath).c_str();
    ReadGroup(MusicStart(*this), work.musicStart);
    ReadGroup(MusicEnd(*this), work.musicEnd);
    ReadGroup(PlaceStart(*this), work.positionStart);
    ReadGroup(PlaceEnd(*this), work.positionEnd);
    if (SkinUI::CProgressUI* slider = BarOf(m_pVideoSlider))
        work.videoVolume = slider->GetValue();
    if (SkinUI::CProgressUI* slider = BarOf(m_pMusicSlider))
        work.musicVolume = slider->GetValue();
    SkinUI::COptionUI* loop = Loop(m_pm);
    work.musicLoop = loop && loop->IsSelected() ? 1 : 0;
    StopPagePlayer(m_pMusicTrackPlayer);
    if (const ListRow* row = m_clipRows.Find(edit.clipRow))
        work.mute = row->Mute() ? 1 : 0;
    KeepSubPageSave(*this, work, kClipMusic, m_pMusicTrack);
}

void CMainWnd::ChangeMusicVideo()
{
    ChangeClipVideo([this](const std::wstring& path, const RowMeasure& measure) { TakeMusicPageVideo(path, measure); });
}

void CMainWnd::TakeMusicPageVideo(const std::wstring& path, const RowMeasure& measure)
{
    StopPagePlayer(m_pMusicTrackPlayer);
    Show(m_pMusicTrackbtnPlay, false);
    Show(m_pMusicTrackbtnPause, true);
    // A placement fill the opening left waiting belongs to the old file: it runs now, so that the
    // new file's times written below are the last word.
    if (::KillTimer(m_hWnd, kTimerMusicPlacement))
        RunMusicPlacementFill();
    ReplaceClipVideo(m_pMusicTrackPlayer, path, measure);
    const ClipEditSession& edit = *m_clipEdit;
    {
        NotificationBlocker restarting(*this);
        const std::vector<std::wstring> end = ClockParts(edit.DurationClock());
        WriteTimeGroup(PlaceStart(*this), L"00", L"00", L"00", L"0");
        WriteTimeGroup(PlaceEnd(*this), end[0], end[1], end[2], edit.DurationTenths());
    }
    PlaceMusicMarkersFromFields();
}
