// The range markers on the pages' timelines, the cut page's play range and the preview sliders.
//
// Timeline positions are permille of the media (0..1000); lengths written at 100 % are scaled by
// the window's DPI where used (S) and scaled back (SB) for values written into "pos". Every
// timeline starts at client x S(197). A page whose media length is unknown (0: no media, an
// unreadable file) keeps its markers at the origin: no position is ever computed by dividing by
// zero. UI thread only.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>

#include "base/StringHelpers.h"
#include "editor/dialogs/ChildWnd.h"
#include "editor/dialogs/TimelineHandleUI.h"
#include "editor/dialogs/WaterFloatWnd.h"
#include "editor/mainwnd/ControlAccess.h"
#include "editor/mainwnd/MainWnd.h"
#include "editor/mainwnd/PageMedia.h"
#include "editor/mainwnd/PreviewScale.h"
#include "editor/mainwnd/SelectedTextItem.h"
#include "editor/mainwnd/TimeFieldStepping.h"
#include "media/PlayerUI.h"
#include "platform/Windows.h"
#include "ui/controls/LabelUI.h"
#include "ui/controls/ProgressUI.h"
#include "ui/controls/SliderUI.h"
#include "ui/core/ContainerUI.h"
#include "ui/core/DPI.h"

using namespace control_access;

namespace {

constexpr int kOrigin = 197;
constexpr int kMarkerWidth = 6;
constexpr int kSplitMarkerWidth = 12;

// One range timeline: its controls and its numbers at 100 %.
struct Timeline {
    SkinUI::CControlUI* start;
    SkinUI::CControlUI* end;
    SkinUI::CControlUI* bar;
    SkinUI::CControlUI* slider;
    SkinUI::CControlUI* progress;
    SkinUI::CControlUI* player;
    SkinUI::CControlUI* label;
    TimeGroup startEdits;
    TimeGroup endEdits;
    int width;          // W
    int endLeft;        // the end marker at the end of the media
    int endRight;
    int threshold;      // a dragged position at or above it seeks to the very end
    int endOrigin;      // O: where the end marker's fraction is measured from
    int fractionDigits;
    // The page's measured length, whatever the player holds (a sub-page's preview may still hold
    // another row's clip, and libVLC reads some files' lengths wrong).
    std::chrono::milliseconds length;
};

// The open clip's probed length; 0 while no sub-page is open.
std::chrono::milliseconds ClipLength(const CMainWnd& w)
{
    return w.m_clipEdit ? w.m_clipEdit->clipDuration : std::chrono::milliseconds(0);
}

}  // namespace

namespace {

struct Ranges {
    CMainWnd& w;
    int S(int v) const { return w.ScaleByDpi(v); }
    int SB(int v) const { return w.GetPaintManager().GetDPIObj()->ScaleBack(v); }

    // A page shown just now (a file loaded brings its timeline out) is laid out at the next paint:
    // lay it out before its markers' boxes are read, or they are placed from empty ones.
    void LayOutFirst() const
    {
        SkinUI::CPaintManagerUI& manager = w.GetPaintManager();
        if (manager.IsUpdateNeeded() && !manager.IsPainting())
            ::UpdateWindow(w.GetHWND());
    }

    Timeline Cut() const
    {
        return { w.m_pstart, w.m_pend, w.m_plabel, w.m_psliderPlay, w.m_pprogress, w.m_pVideoCutPlayer, w.m_pshowtime,
                 { w.m_pstartHour, w.m_pstartMinute, w.m_pstartsecound, w.m_pstartmillsecond },
                 { w.m_pOVertHour, w.m_pOVerMinute, w.m_pOVersecound, w.m_pOVermillsecond },
                 608, 811, 817, 999, 197, 3, w.m_cutPage.Length() };
    }
    Timeline Music() const
    {
        return { w.m_pMusicStart, w.m_pMusicEnd, w.m_pMusiclabel, w.m_pMusicTrackSlider, w.m_pMusicTrackProgress,
                 w.m_pMusicTrackPlayer, w.m_pMusicTrackshowtime,
                 { w.m_pVideoTimerHour, w.m_pVideoTimerminute, w.m_pVideoTimersecond, w.m_pVideoTimerMillsecond },
                 { w.m_pVideoOverHour, w.m_pVideoOverminute, w.m_pVideoOversecond, w.m_pVideoOverMillsecond },
                 795, 997, 1003, 998, 192, 1, ClipLength(w) };
    }
    Timeline Subtitle() const
    {
        return { w.m_psubtitlestart, w.m_psubtitleend, w.m_psubtitlelabel, w.m_psubtitleSlider, w.m_psubtitleprogress,
                 w.m_psubtitlePlayer, w.m_psubtitleshowtime,
                 { w.m_psubtitleTimerHour, w.m_psubtitleTimerminute, w.m_psubtitleTimersecond, w.m_psubtitleTimerMillsecond },
                 { w.m_psubtitleOverHour, w.m_psubtitleOverminute, w.m_psubtitleOversecond, w.m_psubtitleOverMillsecond },
                 482, 683, 689, 998, 192, 1, ClipLength(w) };
    }
    Timeline Screen() const
    {
        return { w.m_pPicstart, w.m_pPicend, w.m_pScreenlabel, w.m_pScreenSlider, w.m_pScreenprogress, w.m_pPicplayer,
                 w.m_pScreenshowtime, { w.m_pstartPicHour, w.m_pstartPicMinute, w.m_pstartPicsecound, nullptr },
                 { w.m_pOVerPictHour, w.m_pOVerPicMinute, w.m_pOVerPicsecound, nullptr }, 400, 604, 610, 0, 197, 0,
                 w.m_shotPage.Length() };
    }

    static PreviewScale Scale(const Timeline& t) { return PreviewScale(t.length, PlayerOf(t.player)); }
    static long long LengthMs(const Timeline& t) { return Scale(t).LengthMs(); }
    static long long LengthSeconds(const Timeline& t) { return LengthMs(t) / 1000; }

    void SetRangeBar(const Timeline& t, int a, int b, bool hideWhenTouching) const
    {
        if (t.bar == nullptr)
            return;
        if (hideWhenTouching)
            t.bar->SetVisible(a != b);
        t.bar->SetAttribute(L"pos", FormatWide(L"%d,8,%d,12", a, b).c_str());
    }

    // A marker was dragged on the cut, music or subtitle page; the time it stands for comes back
    // (-1 when it stands for none).
    long long MarkerMoved(const Timeline& t, bool isStart, bool cutPage) const
    {
        if (t.start == nullptr || t.end == nullptr)
            return -1;
        const RECT s = t.start->GetPos(), e = t.end->GetPos();
        CAVPlayer* player = PlayerOf(t.player);
        long long nowMs = player ? player->PlaybackTimeMs() : 0;
        if (t.bar && t.slider) {
            SetRangeBar(t, SB(s.right - S(kOrigin)), SB(e.left - S(kOrigin)), true);
            const int left = isStart ? s.left : e.left;
            double f = (left - S(isStart ? kOrigin : t.endOrigin)) * 1.0 / S(t.width);
            if (cutPage && w.m_bMaximized)
                f = (left - 191) * 1.0 / (608 * ScreenScale);
            const int v = static_cast<int>(f * 1000);
            SetBarValue(t.slider, v);
            SetBarValue(t.progress, BarValue(t.slider));
            // The preview goes to the time the marker stands for, which the fields take (not the
            // time of the picture on screen until the seek's picture comes). From the threshold on
            // the marker stands for the end.
            const double place = v <= 0 ? 0.0 : v >= t.threshold ? 1000.0 : std::min(f, 1.0) * 1000;
            Scale(t).Seek(place);
            nowMs = Scale(t).TimeAt(place);
        }
        TellPreviewTime(t.label, player, nowMs, LengthMs(t));
        const TimeGroup& g = isStart ? t.startEdits : t.endEdits;
        const std::vector<std::wstring> parts = SplitAt(ClockText(nowMs / 1000), L':');
        if (parts.size() == 3) {
            SetText(g.hours, parts[0]);
            SetText(g.minutes, parts[1]);
            SetText(g.seconds, parts[2]);
        }
        if (g.fraction == nullptr)
            return nowMs;
        const std::wstring seconds = FormatWide(L"%f", nowMs * 1.0 / 1000);
        const size_t dot = seconds.find(L'.');
        if (dot != std::wstring::npos)
            SetText(g.fraction, seconds.substr(dot + 1, static_cast<size_t>(t.fractionDigits)));
        return nowMs;
    }

    // The screenshot or split marker was dragged: position from its left edge over the track.
    void PointMarkerMoved(SkinUI::CControlUI* marker, const Timeline& t, bool withBar) const
    {
        if (marker == nullptr)
            return;
        const float pos = static_cast<float>((marker->GetPos().left - S(kOrigin)) * 1.0 / S(t.width) * 1000);
        SetBarValue(t.slider, static_cast<int>(pos));
        Scale(t).Seek(pos);
        SetBarValue(t.progress, static_cast<int>(pos));
        // The time the marker stands for: the preview shows its picture only some time after the seek.
        const long long now = Scale(t).TimeAt(pos) / 1000;
        const std::vector<std::wstring> parts = SplitAt(CMainWnd::FormatDuration(FormatWide(L"%lld", now)), L':');
        const TimeGroup& g = marker == t.end ? t.endEdits : t.startEdits;
        if (parts.size() >= 3) {
            SetText(g.hours, parts[0]);
            SetText(g.minutes, parts[1]);
            SetText(g.seconds, parts[2]);
        }
        TellPreviewTime(t.label, PlayerOf(t.player), Scale(t).TimeAt(pos), LengthMs(t));
        if (withBar && t.start && t.end)
            SetRangeBar(t, SB(t.start->GetPos().right - S(kOrigin)), SB(t.end->GetPos().left - S(kOrigin)), true);
    }

    // A marker placed from a typed time (ms), on the cut, music or subtitle page. The time the
    // preview was moved to comes back, -1 when it was not moved.
    long long Place(const Timeline& t, double denominator, float time, int seek, bool isStart, bool cutPage,
                    bool subtitlePage, bool hideWhenTouching) const
    {
        if (t.start == nullptr || t.end == nullptr)
            return -1;
        long long moved = -1;
        LayOutFirst();
        double pos = denominator > 0 ? time * 1.0 / denominator * 1000 : 0;
        if (pos > 999.0)
            pos = 1000.0;
        RECT s = t.start->GetPos(), e = t.end->GetPos();
        const RECT endBefore = e;
        CAVPlayer* player = PlayerOf(t.player);
        const bool seekOff = (subtitlePage && w.m_bSubtitleSeekOff) || (cutPage && w.m_cutPage.previewStays);
        // The slider, the bar and the label tell where the preview is: a marker placed without
        // sending it there (a file's own fields written as it loads, before its first picture)
        // leaves them with the preview's picture.
        const bool sent = player && !seekOff && (isStart || w.m_cutPage.m_bCutLoaded);
        if (!player || sent) {
            SetBarValue(t.slider, static_cast<int>(pos));
            SetBarValue(t.progress, static_cast<int>(pos));
        }
        if (sent) {
            player->SetPlaybackTimeMs(static_cast<int>(time));
            moved = static_cast<long long>(time);
        }
        const int x = static_cast<int>(S(t.width) * pos / 1000);
        const bool limits = !(subtitlePage && w.m_bSubtitleClampOff);
        if (isStart) {
            s.left = S(kOrigin) + x;
            s.right = s.left + S(kMarkerWidth);
            if (limits && s.right > e.left) {
                s.right = e.left;
                s.left = s.right - S(kMarkerWidth);
            }
            StartHandleRect = s;
            CTimelineHandleUI::Place(t.start, s);
        } else {
            if (pos == 1000.0) {
                e = { S(t.endLeft), s.top, S(t.endRight), s.bottom };
            } else {
                e.left = cutPage ? S(kOrigin) + x + S(kMarkerWidth) : S(203) + x;
                e.right = e.left + S(kMarkerWidth);
                e.top = s.top;
                e.bottom = s.bottom;
            }
            if (limits && e.left < s.right) {
                if (seek != 0 && player) {
                    player->SetPlaybackTimeMs(seek);
                    moved = seek;
                    SetBarValue(t.slider, static_cast<int>(pos));
                    SetBarValue(t.progress, static_cast<int>(pos));
                }
                e.left = s.right;
                e.right = e.left + S(kMarkerWidth);
            }
            EndHandleRect = e;
            CTimelineHandleUI::Place(t.end, e);
        }
        const int a = SB(s.right - S(kOrigin));
        const int b = SB((isStart ? t.end->GetPos().left : e.left) - S(kOrigin));
        const bool touching = SB((isStart ? endBefore.left : e.left) - S(kOrigin)) == a;
        if (t.bar) {
            if (hideWhenTouching)
                t.bar->SetVisible(!touching);
            t.bar->SetAttribute(L"pos", FormatWide(L"%d,8,%d,12", a, b).c_str());
        }
        if (!player || moved >= 0)
            TellPreviewTime(t.label, player, moved >= 0 ? moved : static_cast<long long>(time), LengthMs(t));
        return moved;
    }
};

// Runs a marker update with the page's edit-sync flag down, so the edits it writes stay put.
template <typename F>
void WithoutSync(uint8_t& flag, F update)
{
    flag = 0;
    update();
    flag = 1;
}

}  // namespace

void CMainWnd::OnMarkerNotify(SkinUI::TNotifyUI& msg)
{
    if (msg.sType == L"playvideo") {
        UpdateCutPlayRange();
        return;
    }
    const bool isStart = msg.sType == L"progresspos";
    if (!isStart && !MarkerPlayerReady())
        return;
    if (PageKey == L"tabFenge" && isStart)
        OnSplitMarkerMoved();
    else if (PageKey == L"VideoScreen")
        WithoutSync(m_shotPage.m_bShotSync, [&] { OnScreenMarkerMoved(isStart); });
    else if (PageKey == L"VideoAddMusic")
        WithoutSync(m_bMusicSync, [&] { OnMusicMarkerMoved(isStart); });
    else if (PageKey == L"VideoAddSubTitle")
        WithoutSync(m_bMusicSync, [&] { OnSubtitleMarkerMoved(isStart); });
    else
        WithoutSync(m_cutPage.m_bCutSync, [&] { OnCutMarkerMoved(isStart); });
}

void CMainWnd::OnCutMarkerMoved(bool isStart)
{
    Ranges r { *this };
    r.MarkerMoved(r.Cut(), isStart, true);
}

void CMainWnd::OnMusicMarkerMoved(bool isStart)
{
    Ranges r { *this };
    r.MarkerMoved(r.Music(), isStart, false);
}

void CMainWnd::OnSubtitleMarkerMoved(bool isStart)
{
    Ranges r { *this };
    if (const long long now = r.MarkerMoved(r.Subtitle(), isStart, false); now >= 0)
        ShowTextItemsAt(now);
}

void CMainWnd::OnScreenMarkerMoved(bool isStart)
{
    Ranges r { *this };
    const Timeline t = r.Screen();
    r.PointMarkerMoved(isStart ? t.start : t.end, t, true);
}

void CMainWnd::OnSplitMarkerMoved()
{
    Ranges r { *this };
    const Timeline t { m_pSegmenCut, nullptr, nullptr, m_pSegmenSliderPlay, m_pSegmenProgress, m_pVideoSegmenPlayer,
                       m_pSegemshowtime, { m_pstartSegmenHour, m_pstartSegmenminute, m_pstartSegmensecond, nullptr },
                       {}, 511, 0, 0, 0, 197, 0, m_splitPage.Length() };
    r.PointMarkerMoved(m_pSegmenCut, t, false);
}

void CMainWnd::PlaceCutMarker(float time, int seekTime, bool isStart)
{
    Ranges r { *this };
    r.Place(r.Cut(), static_cast<double>(m_cutPage.Length().count()), time, seekTime, isStart, true, false, true);
}

void CMainWnd::PlaceMusicMarker(float time, int seekTime, bool isStart)
{
    Ranges r { *this };
    const Timeline t = r.Music();
    r.Place(t, static_cast<double>(Ranges::LengthMs(t)), time, seekTime, isStart, false, false, true);
}

void CMainWnd::PlaceSubtitleMarker(float time, int seekTime, bool isStart)
{
    Ranges r { *this };
    const Timeline t = r.Subtitle();
    if (const long long moved = r.Place(t, static_cast<double>(Ranges::LengthMs(t)), time, seekTime, isStart, false, true,
                                        false);
        moved >= 0)
        ShowTextItemsAt(moved);
}

void CMainWnd::PlaceScreenMarker(float seconds, bool isStart)
{
    Ranges r { *this };
    const Timeline t = r.Screen();
    if (t.start == nullptr || t.end == nullptr)
        return;
    r.LayOutFirst();
    const long long length = Ranges::LengthSeconds(t);
    double pos = length > 0 ? seconds * 1.0 / length * 1000 : 0;
    if (pos > 999.0)
        pos = 1000.0;
    // The preview goes to the typed time itself, and its slider with it; the end of the timeline is
    // the last picture. A file's own fields written as it loads leave its preview at its start.
    if (!m_shotPage.previewStays) {
        SetBarValue(t.slider, static_cast<int>(pos));
        SetBarValue(t.progress, static_cast<int>(pos));
        if (CAVPlayer* player = PlayerOf(t.player); player && length > 0 && pos >= 1000.0)
            player->SetPositionPermille(1000.0f);
        else if (player && length > 0)
            player->SetPlaybackTimeMs(static_cast<int>(seconds * 1000));
    }
    const int x = static_cast<int>(r.S(t.width) * pos / 1000);
    RECT s = t.start->GetPos(), e = t.end->GetPos();
    if (isStart) {
        s.left = r.S(kOrigin) + x;
        s.right = s.left + r.S(kMarkerWidth);
        CTimelineHandleUI::Place(t.start, s);
    } else {
        if (pos == 1000.0) {
            e = { r.S(t.endLeft), s.top, r.S(t.endRight), s.bottom };
        } else {
            e.left = r.S(203) + x;
            e.right = e.left + r.S(kMarkerWidth);
            e.top = s.top;
            e.bottom = s.bottom;
        }
        CTimelineHandleUI::Place(t.end, e);
    }
    r.SetRangeBar(t, r.SB(s.right - r.S(kOrigin)), r.SB((isStart ? t.end->GetPos().left : e.left) - r.S(kOrigin)),
                  false);
}

void CMainWnd::UpdateCutPlayRange()
{
    SkinUI::CControlUI* edits[] = { m_pstartHour, m_pstartMinute, m_pstartsecound, m_pstartmillsecond,
                                    m_pOVertHour, m_pOVerMinute, m_pOVersecound, m_pOVermillsecond };
    for (int i = 0; i < 4; ++i) {
        m_cutPage.m_playRange.start[i] = edits[i] ? edits[i]->GetText() : SkinUI::CUIString();
        m_cutPage.m_playRange.end[i] = edits[i + 4] ? edits[i + 4]->GetText() : SkinUI::CUIString();
    }
    m_cutPage.m_vecPlayRanges.push_back(m_cutPage.m_playRange);
}

namespace {

// A seek slider: the page's scale, and whether its bar follows before the seek or after it.
struct SeekSlider {
    const wchar_t* name;
    SkinUI::CControlUI* CMainWnd::*progress;
    SkinUI::CControlUI* CMainWnd::*player;
    SkinUI::CControlUI* CMainWnd::*label;
    std::chrono::milliseconds (*length)(const CMainWnd&);  // the page's measured length
    bool progressFirst;
};

const SeekSlider kSeekSliders[] = {
    { L"sliderPlay", &CMainWnd::m_pprogress, &CMainWnd::m_pVideoCutPlayer, &CMainWnd::m_pshowtime,
      [](const CMainWnd& w) { return w.m_cutPage.Length(); }, false },
    { L"SegmenSliderPlay", &CMainWnd::m_pSegmenProgress, &CMainWnd::m_pVideoSegmenPlayer, &CMainWnd::m_pSegemshowtime,
      [](const CMainWnd& w) { return w.m_splitPage.Length(); }, false },
    { L"OptimizationSlider", &CMainWnd::m_pOptimizationProgress, &CMainWnd::m_pOptimizationPlayer,
      &CMainWnd::m_pOptimizationshowtime, [](const CMainWnd& w) { return w.m_adjustPage.Length(); }, true },
    { L"ScreenSlider", &CMainWnd::m_pScreenprogress, &CMainWnd::m_pPicplayer, &CMainWnd::m_pScreenshowtime,
      [](const CMainWnd& w) { return w.m_shotPage.Length(); }, true },
    { L"SoundTrackSlider", &CMainWnd::m_pSoundTrackProgress, &CMainWnd::m_pSoundTrackPlayer,
      &CMainWnd::m_pSoundTrackshowtime, ClipLength, true },
    { L"MusicTrackSlider", &CMainWnd::m_pMusicTrackProgress, &CMainWnd::m_pMusicTrackPlayer,
      &CMainWnd::m_pMusicTrackshowtime, ClipLength, true },
    { L"WaterMakerSlider", &CMainWnd::m_pWaterMakerProgress, &CMainWnd::m_pWaterMakerPlayer,
      &CMainWnd::m_pWaterMakershowtime, ClipLength, true },
    { L"subtitleSlider", &CMainWnd::m_psubtitleprogress, &CMainWnd::m_psubtitlePlayer, &CMainWnd::m_psubtitleshowtime,
      ClipLength, false },
};

// The preview goes where the thumb stands on the page's scale; the picture there comes a moment
// later, and its position message then moves the thumb, the bar and the label to its own time.
void SeekSliderChanged(CMainWnd& w, const SeekSlider& row, int v)
{
    const PreviewScale scale(row.length(w), PlayerOf(w.*row.player));
    SkinUI::CControlUI* progress = w.*row.progress;
    if (row.progressFirst)
        SetBarValue(progress, v);
    scale.Seek(v);
    if (!row.progressFirst)
        SetBarValue(progress, v);
    TellPreviewTime(w.*row.label, PlayerOf(w.*row.player), scale.TimeAt(v), scale.LengthMs());
}

bool VolumeSliderChanged(CMainWnd& w, SkinUI::CControlUI* slider, int v)
{
    const SkinUI::CUIString name = slider->GetName();
    if (name == L"SoundSlider") {
        SkinUI::CControlUI* grandparent = slider->GetParent() ? slider->GetParent()->GetParent() : nullptr;
        SkinUI::CControlUI* item = ChildAt(grandparent, 1);
        if (auto* label = item ? static_cast<SkinUI::CLabelUI*>(item->GetInterface(L"Label")) : nullptr) {
            label->SetText(FormatWide(L"%d", v).c_str());
            label->SetTextPadding({ static_cast<int>(35 + v * 140 / 200), 0, 0, 0 });
        }
        SetBarValue(w.m_pSoundPro, v);
        if (CAVPlayer* player = PlayerOf(w.m_pVideoCutPlayer))
            player->SetVolumeLevel(v);
        w.m_cutPage.m_nCutVolume = v;
        return true;
    }
    if (name == L"VideoSlider" || name == L"MusicSlider") {
        const bool video = name == L"VideoSlider";
        SetBarValue(video ? w.m_pVideoPro : w.m_pMusicPro, v);
        SkinUI::CControlUI* label = video ? w.m_pVideoValue : w.m_pMusicValue;
        if (label) {
            const int x = static_cast<int>(v * 0.01 / 2.0 * 144 + 82);
            label->SetAttribute(L"pos", FormatWide(L"%d,0,%d,20", x, x + 26).c_str());
            label->SetText(FormatWide(L"%d", v).c_str());
            label->SetFixedWidth(26);
        }
        return true;
    }
    if (name == L"MusicVSlider") {
        // The popup's own controls, found through the slider's manager: the menu may be gone by
        // the time anything else would look for it.
        SkinUI::CPaintManagerUI* menu = slider->GetManager();
        SetBarValue(menu ? menu->FindControl(L"MusicVPro") : nullptr, v);
        SetText(menu ? menu->FindControl(L"MusicVSInfo") : nullptr, FormatWide(L"%d%%", v));
        if (CAVPlayer* player = PlayerOf(w.m_pVideoSegmenPlayer))
            player->SetVolumeLevel(v);
        return true;
    }
    return false;
}

bool PictureSliderChanged(CMainWnd& w, SkinUI::CControlUI* slider, int v)
{
    struct Row { const wchar_t* name; SkinUI::CControlUI* bar; SkinUI::CControlUI* box; double divisor; void (CAVPlayer::*set)(float); };
    const Row rows[] = {
        { L"brightSlider", w.m_pbrightPro, w.m_pbrighRich, 100.0, &CAVPlayer::SetBrightnessLevel },
        { L"saturationSlider", w.m_psaturationPro, w.m_psaturationRich, 66.67, &CAVPlayer::SetSaturationLevel },
        { L"duibiProSlider", w.m_pduibiPro, w.m_pduibiRich, 100.0, &CAVPlayer::SetContrastLevel },
    };
    for (const Row& row : rows) {
        if (slider->GetName() != row.name)
            continue;
        SetBarValue(row.bar, v);
        const std::wstring text = FormatWide(L"%d", BarValue(row.bar));
        SetText(row.box, text);
        w.ApplyPreviewLevel(row.set, BarValue(row.bar), row.divisor);
        return true;
    }
    return false;
}

std::wstring PercentOfAlpha(int v)
{
    return FormatWide(L"%d%%", static_cast<int>(v / 2.55));
}

bool WatermarkSliderChanged(CMainWnd& w, SkinUI::CControlUI* slider, int v)
{
    const SkinUI::CUIString name = slider->GetName();
    CChildWnd* overlay = w.WatermarkOverlay();
    if (name == L"MarkSlider") {
        SetBarValue(w.m_pMarkPro, v);
        WatermarkSettings.textAlpha = v;
        SetText(w.m_pMaskInfo, PercentOfAlpha(v));
    } else if (name == L"WaterSpinSlider") {
        SetBarValue(w.m_pWaterSpinPro, v);
        WatermarkSettings.textAngle = v;
        // A turned text gets a box high enough for it, which its drags then keep.
        if (overlay && !IsChecked(w.m_pTiled))
            overlay->FitTextItemToAngle();
        SetText(w.m_pSpinInfo, FormatWide(L"%d°", v));
    } else if (name == L"PicSizeSlider") {
        SetBarValue(w.m_pPicSizePro, v);
        if (overlay)
            overlay->ScalePictureItem(v);
        SetText(w.m_pPicSize, FormatWide(L"%d%%", v));
    } else if (name == L"PicSpinSlider") {
        SetBarValue(w.m_pPicSpinPro, v);
        WatermarkSettings.pictureAngle = v;
        SetText(w.m_pPicSpinInfo, FormatWide(L"%d°", v));
    } else if (name == L"PicMarkSlider") {
        SetBarValue(w.m_pPicMarkPro, v);
        WatermarkSettings.pictureAlpha = v;
        SetText(w.m_pPicMarkInfo, PercentOfAlpha(v));
    } else {
        return false;
    }
    if (w.m_pWatermarkWnd)
        ::InvalidateRect(w.m_pWatermarkWnd->GetHWND(), nullptr, FALSE);
    return true;
}

bool TextItemSliderChanged(CMainWnd& w, SkinUI::CControlUI* slider, int v)
{
    const SkinUI::CUIString name = slider->GetName();
    SelectedTextItem selected = FindSelectedTextItem(w);
    if (name == L"SubtitleMarkSlider") {
        SetBarValue(w.m_pSubtitleMarkPro, v);
        SetText(w.m_pSubtitleMarkInfo, PercentOfAlpha(v));
        (selected.record ? selected.record->alpha : WatermarkSettings.textAlpha) = 255 - v;
    } else if (name == L"SubtitleSizeSlider") {
        SetBarValue(w.m_pSubtitleSizePro, v);
        SetText(w.m_pSubtitleSize, FormatWide(L"%d%%", v));
        const int size = static_cast<int>(
            (w.m_pSubtitleFontSize ? ReadFieldNumber(w.m_pSubtitleFontSize->GetText()) : 0) * v * 0.01);
        if (selected.record)
            selected.record->sizeText = FormatWide(L"%d", size);
        else
            WatermarkSettings.size = size;
    } else if (name == L"SubtitleSpinSlider") {
        SetBarValue(w.m_pSubtitleSpinPro, v);
        SetText(w.m_pSubtitleSpinInfo, FormatWide(L"%d°", v));
        (selected.record ? selected.record->angle : WatermarkSettings.textAngle) = v;
    } else {
        return false;
    }
    RerenderSelected(selected);
    return true;
}

}  // namespace

bool CMainWnd::SliderPlayerReady(SkinUI::CControlUI* slider)
{
    const SkinUI::CUIString name = slider->GetName();
    for (const SeekSlider& row : kSeekSliders)
        if (name == row.name)
            return true;
    SkinUI::CControlUI* player = nullptr;
    if (name == L"SoundSlider")
        player = m_pVideoCutPlayer;
    else if (name == L"MusicVSlider")
        player = m_pVideoSegmenPlayer;
    else if (name == L"brightSlider" || name == L"saturationSlider" || name == L"duibiProSlider")
        player = m_pOptimizationPlayer;
    const PreviewSlot* slot = SlotFor(player);
    return slot == nullptr || slot->m_bPlayerReady;
}

bool CMainWnd::MarkerPlayerReady()
{
    SkinUI::CControlUI* player = PageKey == L"VideoScreen"        ? m_pPicplayer
                               : PageKey == L"VideoAddMusic"      ? m_pMusicTrackPlayer
                               : PageKey == L"VideoAddSubTitle"   ? m_psubtitlePlayer
                                                                  : m_pVideoCutPlayer;
    const PreviewSlot* slot = SlotFor(player);
    return slot == nullptr || slot->m_bPlayerReady;
}

bool CMainWnd::OnSliderChanged(SkinUI::TNotifyUI& msg)
{
    SkinUI::CControlUI* slider = msg.pSender;
    if (!SliderPlayerReady(slider))
        return true;
    auto* control = static_cast<SkinUI::CProgressUI*>(slider->GetInterface(L"Progress"));
    if (control == nullptr)
        return true;
    const int v = control->GetValue();
    for (const SeekSlider& row : kSeekSliders)
        if (slider->GetName() == row.name) {
            SeekSliderChanged(*this, row, v);
            // The subtitle layer shows the items of the moment the preview went to, playing or not.
            if (slider == m_psubtitleSlider)
                ShowTextItemsAt(PreviewScale(ClipLength(*this), PlayerOf(m_psubtitlePlayer)).TimeAt(v));
            return true;
        }
    if (VolumeSliderChanged(*this, slider, v) || PictureSliderChanged(*this, slider, v)
        || WatermarkSliderChanged(*this, slider, v))
        return true;
    TextItemSliderChanged(*this, slider, v);
    return slider->GetName() != L"SubtitleSizeSlider";
}
