// Text changes of the main window's edit fields, focus and combo choices.
//
// Time groups: a change keeps the group behind its partner (an end never before its start) and
// within the page's duration, then moves the page's marker. Every write re-enters this handling
// at once; the rules write only texts that differ, so each re-entry settles. While a marker drag
// writes a page's edits, the page's sync flag is 0 and the markers are not moved back.
// UI thread only.

#include <algorithm>
#include <cwchar>

#include "base/StringHelpers.h"
#include "base/ThreadRegistry.h"
#include "editor/dialogs/ChildWnd.h"
#include "editor/dialogs/WaterFloatWnd.h"
#include "editor/mainwnd/ControlAccess.h"
#include "editor/mainwnd/MainWnd.h"
#include "editor/mainwnd/PageCommands.h"
#include "editor/mainwnd/PageMedia.h"
#include "editor/mainwnd/PreviewScale.h"
#include "editor/mainwnd/SelectedTextItem.h"
#include "editor/mainwnd/TimeFieldStepping.h"
#include "media/PlayerUI.h"
#include "platform/Windows.h"
#include "ui/controls/OptionUI.h"
#include "ui/controls/ProgressUI.h"
#include "ui/controls/RichEditUI.h"
#include "ui/controls/SliderUI.h"
#include "ui/core/ContainerUI.h"

using namespace control_access;

namespace {

constexpr const wchar_t* kCutStartAfterEnd = L"剪切的结束时间必须晚于开始时间，请重新设置开始时间。";

enum class Page { Cut, Screen, Music, Subtitle };

struct RangeGroups {
    Page page;
    TimeGroup start;
    TimeGroup end;
    const FractionRule* rule;  // null: whole seconds
};

constexpr int kAdjustMaximum = 200;
constexpr int kCropMinimum = 14;

void Put(SkinUI::CControlUI* field, const wchar_t* text)
{
    if (field && field->GetText() != text)
        field->SetText(text);
}

void Put(SkinUI::CControlUI* field, const std::wstring& text)
{
    Put(field, text.c_str());
}

int NumberOf(SkinUI::CControlUI* field)
{
    return field ? ReadFieldNumber(field->GetText()) : 0;
}

// The split point moves the split preview, its slider, progress, label and marker. Its fraction
// holds hundredths, as everything else on the split page reads and writes it.
void SplitPointChanged(CMainWnd& w)
{
    const TimeGroup g { w.m_pstartSegmenHour, w.m_pstartSegmenminute, w.m_pstartSegmensecond, w.m_pstartSegmenMillsecond };
    long long t = GroupMilliseconds(g, &kHundredths);
    const long long length = w.m_splitPage.m_nSplitDuration.count();
    if (length <= 0)
        return;  // nothing loaded: no position to give
    CAVPlayer* player = PlayerOf(w.m_pVideoSegmenPlayer);
    if (t > length) {
        const std::wstring d = FormatWide(L"%lld", length);
        if (d.size() < 3)
            return;
        const std::vector<std::wstring> parts = SplitAt(CMainWnd::FormatDuration(d.substr(0, d.size() - 3)), L':');
        if (parts.size() != 3)
            return;
        Put(g.hours, parts[0]);
        Put(g.minutes, parts[1]);
        Put(g.seconds, parts[2]);
        Put(g.fraction, d.substr(d.size() - 3, 2));  // the milliseconds digit is dropped
        t = GroupMilliseconds(g, &kHundredths);  // the label and the marker show the clamped time
    }
    float p = static_cast<float>(t) / static_cast<float>(length) * 1000.0f;
    if (p > 999.0f)
        p = 1000.0f;
    // The preview goes to the point itself (the end of the timeline is the last picture), and the
    // slider, the bar and the label with it; a file's own fields written as it loads leave them with
    // the preview's picture.
    if (!player || !w.m_splitPage.previewStays) {
        SetBarValue(w.m_pSegmenSliderPlay, static_cast<int>(p));
        SetBarValue(w.m_pSegmenProgress, static_cast<int>(p));
        if (player)
            p >= 1000.0f ? player->SetPositionPermille(1000.0f) : player->SetPlaybackTimeMs(static_cast<int>(t));
        TellPreviewTime(w.m_pSegemshowtime, player, t, length);
    }
    if (w.m_pSegmenCut == nullptr)
        return;
    const int x = static_cast<int>(w.ScaleByDpi(511) * p * 0.001f) + w.ScaleByDpi(197);
    RECT rc = w.m_pSegmenCut->GetPos();
    if (rc.left != 0 || rc.right != 0)
        w.m_pSegmenCut->SetPos({ x, rc.top, x + 12, rc.bottom });
    // The marker floats in the timeline: its place is also kept as its position in the timeline,
    // so the next layout there (a list emptied by a change of file, a resize) leaves it on the point.
    SkinUI::CControlUI* timeline = w.m_pSegmenCut->GetParent();
    const int left = w.GetPaintManager().GetDPIObj()->ScaleBack(x - (timeline ? timeline->GetPos().left : 0));
    w.m_pSegmenCut->SetAttribute(L"pos", FormatWide(L"%d,2,%d,25", left, left + 12).c_str());
}

void CoverTimeChanged(CMainWnd& w)
{
    CAVPlayer* player = PlayerOf(w.m_pSoundTrackPlayer);
    if (player && player->IsPlaybackActive()) {
        if (w.m_pSoundTrackbtnPlay)
            w.m_pSoundTrackbtnPlay->SetVisible(true);
        if (w.m_pSoundTrackbtnPause)
            w.m_pSoundTrackbtnPause->SetVisible(false);
        player->PausePlayback();
    }
    const TimeGroup g { w.m_pCorverHour, w.m_pCorverminute, w.m_pCorversecond, w.m_pCorverMillsecond };
    const long long t = GroupMilliseconds(g, &kCoverMilliseconds);
    const long long clipMs = w.m_clipEdit ? w.m_clipEdit->DurationMs() : 0;
    if (t > clipMs) {
        const std::vector<std::wstring> parts =
            SplitAt(CMainWnd::FormatDuration(FormatWide(L"%lld", clipMs / 1000)), L':');
        if (parts.size() == 3) {
            Put(g.hours, parts[0]);
            Put(g.minutes, parts[1]);
            Put(g.seconds, parts[2]);
        }
        const std::wstring ms = FormatWide(L"%lld", clipMs);
        Put(g.fraction, ms.size() > 3 ? ms.substr(ms.size() - 3) : ms);
    }
    if (player == nullptr)
        return;
    const long long shown = std::min(t, clipMs);
    player->SetPlaybackTimeMs(static_cast<int>(shown));
    // The preview shows that moment a little later: the page shows it now, on the clip's scale.
    if (w.m_pSoundTrackshowtime)
        w.m_pSoundTrackshowtime->SetText(
            FormatWide(L"%s/%s", ClockText(shown / 1000).c_str(), ClockText(clipMs / 1000).c_str()).c_str());
    const int permille = PreviewScale(std::chrono::milliseconds(clipMs), player).PermilleAt(shown);
    SetBarValue(w.m_pSoundTrackProgress, permille);
    SetBarValue(w.m_pSoundTrackSlider, permille);
}

// The crop frame lies over the picture, which the crop mask window covers exactly (the relayout
// puts it there): the fields' rectangle is measured from the mask's corner, as the frame's own
// moves write the fields from it.
void PlaceCropFrame(CMainWnd& w, int x, int y, int width, int height)
{
    RECT picture {};
    const CutOverlays& crop = w.m_cutPage.overlays;
    if (crop.m_hConceal == nullptr || crop.m_hCover == nullptr || !::GetWindowRect(crop.m_hCover, &picture))
        return;
    ::MoveWindow(crop.m_hConceal, picture.left + x, picture.top + y, width, height, TRUE);
}

// Whether the field holds a number at all: an emptied field is no value while the user types anew.
bool HoldsNumber(SkinUI::CControlUI* field)
{
    const std::wstring text = TextOf(field);
    return std::any_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

// One axis of the typed crop kept inside the picture's `extent`: a typed position leaves room for
// the smallest crop, a typed size moves the position back. Each write re-enters the field's change.
void KeepCropAxisInside(SkinUI::CControlUI* sender, SkinUI::CControlUI* position, SkinUI::CControlUI* size, int extent)
{
    const int at = NumberOf(position), length = NumberOf(size);
    auto put = [](SkinUI::CControlUI* field, int value) { Put(field, FormatWide(L"%d", value)); };
    if (sender == position) {
        if (at > extent - kCropMinimum) {
            put(position, std::max(0, extent - kCropMinimum));
            put(size, std::min(kCropMinimum, extent));
        } else if (at + length > extent) {
            put(size, extent - at);
        }
    } else if (sender == size) {
        if (length > extent) {
            put(position, 0);
            put(size, extent);
        } else if (at + length > extent) {
            put(position, extent - length);
        }
    }
}

// Crop edits keep the rectangle on the canvas. A canvas smaller than the minimum crop (no picture
// size known) never yields a negative place. While a field is empty nothing follows: a frame moved
// to a zero size would write its corrected rectangle over every field.
void CropFieldChanged(CMainWnd& w, SkinUI::CControlUI* sender)
{
    if (!w.m_cutPage.overlays.m_bCropFromEdits)
        return;
    for (SkinUI::CControlUI* field : { w.m_pXwidth, w.m_pYheight, w.m_pcut_width, w.m_pcut_height })
        if (!HoldsNumber(field))
            return;
    w.m_cutPage.overlays.m_bCropByUser = 1;
    KeepCropAxisInside(sender, w.m_pXwidth, w.m_pcut_width, std::max(0, CropCanvasWidth));
    KeepCropAxisInside(sender, w.m_pYheight, w.m_pcut_height, std::max(0, CropCanvasHeight));
    // The innermost re-entry moved the frame first; this level moves it with the values it wrote.
    PlaceCropFrame(w, NumberOf(w.m_pXwidth), NumberOf(w.m_pYheight), NumberOf(w.m_pcut_width), NumberOf(w.m_pcut_height));
}

void AdjustBoxChanged(CMainWnd& w, SkinUI::CControlUI* sender)
{
    if (NumberOf(sender) > kAdjustMaximum) {
        Put(sender, L"200");
        return;  // the rewrite above handled the row with "200"
    }
    SkinUI::CControlUI* row = sender->GetParent();
    const int value = NumberOf(sender);
    SetBarValue(ChildAt(row, 2), value);
    SetBarValue(ChildAt(row, 1), value);
    w.ApplyAdjustPreviewAspect();  // a level moved from or back to 100 changes where the export names the aspect
    if (sender == w.m_psaturationRich)
        w.ApplyPreviewLevel(&CAVPlayer::SetSaturationLevel, value, 66.67);
    else if (sender == w.m_pbrighRich)
        w.ApplyPreviewLevel(&CAVPlayer::SetBrightnessLevel, value, 100.0);
    else
        w.ApplyPreviewLevel(&CAVPlayer::SetContrastLevel, value, 100.0);
}

// The unit stays the last character, with the caret before it, so digits typed into an emptied or
// fully selected field land in front of the unit. Digits typed after a leading "s" move in front of
// it; after a "%" they are cut.
void SuffixFieldChanged(SkinUI::CControlUI* sender, wchar_t unit)
{
    const std::wstring text = TextOf(sender);
    const size_t at = text.find(unit);
    std::wstring kept = text;
    if (unit == L'%' && at != std::wstring::npos)
        kept = text.substr(0, at + 1);
    else if (at == std::wstring::npos || at + 1 < text.size()) {
        std::erase(kept, unit);
        kept += unit;
    }
    if (kept == text)
        return;
    Put(sender, kept);
    if (auto* edit = static_cast<SkinUI::CRichEditUI*>(sender->GetInterface(L"RichEdit")))
        edit->SetSel(static_cast<long>(kept.size()) - 1, static_cast<long>(kept.size()) - 1);
}

void OtherFieldChanged(CMainWnd& w, SkinUI::CControlUI* sender)
{
    const TimeGroup split { w.m_pstartSegmenHour, w.m_pstartSegmenminute, w.m_pstartSegmensecond, w.m_pstartSegmenMillsecond };
    const TimeGroup cover { w.m_pCorverHour, w.m_pCorverminute, w.m_pCorversecond, w.m_pCorverMillsecond };
    const SkinUI::CUIString name = sender->GetName();
    if (split.Holds(sender))
        SplitPointChanged(w);
    else if (cover.Holds(sender))
        CoverTimeChanged(w);
    else if (sender == w.m_pXwidth || sender == w.m_pYheight || sender == w.m_pcut_width || sender == w.m_pcut_height)
        CropFieldChanged(w, sender);
    else if (sender == w.m_psaturationRich || sender == w.m_pbrighRich || sender == w.m_pduibiRich)
        AdjustBoxChanged(w, sender);
    else if (name == L"ScreenTimeInterval")
        SuffixFieldChanged(sender, L's');
    else if (name == L"PicScaling")
        SuffixFieldChanged(sender, L'%');
    else if (sender == w.m_pWaterTextRich) {
        WatermarkRefitFlag = 1;
        WatermarkSettings.text = sender->GetText();
        w.ClearRefitFlagLater();
        if (w.m_pWaterExport)
            w.m_pWaterExport->SetEnabled(!sender->GetText().IsEmpty());
        // The overlay's text item shows the text, re-centred, and only while there is one.
        if (CChildWnd* overlay = w.WatermarkOverlay()) {
            WatermarkRecenterFlag = 1;
            overlay->InvalidateTextItem();
            overlay->FitTextItemToAngle();
            overlay->ShowTextItem(!sender->GetText().IsEmpty());
        }
    } else if (sender == w.m_psubtitleText) {
        SelectedTextItem selected = FindSelectedTextItem(w);
        CWaterTextUI* item = selected.layer ? selected.layer->FindSelectedItem() : nullptr;
        if (item == nullptr)
            return;
        selected.layer->m_strCurrentName = item->GetName();
        item->SetItemText(sender->GetText());
        item->m_bRenderPending = true;
        item->Invalidate();
        item->FitToText(sender->GetText());
    } else if (sender == w.m_pSubTitlePath) {
        if (!sender->GetText().IsEmpty())
            return;
        if (w.m_clipEdit)
            w.m_clipEdit->subtitleFilePath.clear();  // the preview's next open shows no file
        if (w.m_pInsertSubtitle)
            w.m_pInsertSubtitle->SetEnabled(true);
        if (w.m_psubtitleText)
            w.m_psubtitleText->SetEnabled(true);
    } else if (name == L"str_input_name") {
        if (SkinUI::CControlUI* button = ChildAt(sender->GetParent(), 0))
            button->SetText(sender->GetText());
    }
}

struct RuledGroup {
    TimeGroup group;
    const FractionRule* rule;  // null: whole seconds
};

// Every time group the user types into, with the rule its fraction is read and shown by.
std::vector<RuledGroup> TypedTimeGroups(CMainWnd& w)
{
    return {
        { { w.m_pstartHour, w.m_pstartMinute, w.m_pstartsecound, w.m_pstartmillsecond }, &kCutMilliseconds },
        { { w.m_pOVertHour, w.m_pOVerMinute, w.m_pOVersecound, w.m_pOVermillsecond }, &kCutMilliseconds },
        { { w.m_pstartSegmenHour, w.m_pstartSegmenminute, w.m_pstartSegmensecond, w.m_pstartSegmenMillsecond }, &kHundredths },
        { { w.m_pstartAverageHour, w.m_pstartAverageminute, w.m_pstartAveragesecond, w.m_pstartAverageMillsecond },
          &kHundredths },
        { { w.m_pstartPicHour, w.m_pstartPicMinute, w.m_pstartPicsecound, nullptr }, nullptr },
        { { w.m_pOVerPictHour, w.m_pOVerPicMinute, w.m_pOVerPicsecound, nullptr }, nullptr },
        { { w.m_pCorverHour, w.m_pCorverminute, w.m_pCorversecond, w.m_pCorverMillsecond }, &kCoverMilliseconds },
        { { w.m_pCorverTimerHour, w.m_pCorverTimerminute, w.m_pCorverTimersecond, w.m_pCorverTimerMillsecond },
          &kCoverMilliseconds },
        { { w.m_pStartMusicHour, w.m_pStartMusicMinute, w.m_pStartMusicSecond, w.m_pStartMusicMillSecond }, &kTenths },
        { { w.m_pOverMusicHour, w.m_pOverMusicMinute, w.m_pOverMusicSecond, w.m_pOverMusicMillSecond }, &kTenths },
        { { w.m_pVideoTimerHour, w.m_pVideoTimerminute, w.m_pVideoTimersecond, w.m_pVideoTimerMillsecond }, &kTenths },
        { { w.m_pVideoOverHour, w.m_pVideoOverminute, w.m_pVideoOversecond, w.m_pVideoOverMillsecond }, &kTenths },
        { { w.m_psubtitleTimerHour, w.m_psubtitleTimerminute, w.m_psubtitleTimersecond, w.m_psubtitleTimerMillsecond },
          &kTenths },
        { { w.m_psubtitleOverHour, w.m_psubtitleOverminute, w.m_psubtitleOversecond, w.m_psubtitleOverMillsecond },
          &kTenths },
    };
}

// A field left shows its value in its own format ("7" becomes "07", an emptied field "00"), so
// that what it shows is what the page's labels and jobs read from it.
void ShowLeftFieldInFormat(CMainWnd& w, SkinUI::CControlUI* field)
{
    if (field != nullptr && field->GetName() == L"ScreenTimeInterval") {
        Put(field, IntervalText(IntervalSeconds(TextOf(field))));
        return;
    }
    for (const RuledGroup& g : TypedTimeGroups(w))
        if (g.group.Holds(field))
            ShowFieldInFormat(g.group, field, g.rule);
}

}  // namespace

void CMainWnd::OnTextChanged(SkinUI::TNotifyUI& msg)
{
    SkinUI::CControlUI* sender = msg.pSender;
    const RangeGroups ranges[] = {
        { Page::Cut, { m_pstartHour, m_pstartMinute, m_pstartsecound, m_pstartmillsecond },
          { m_pOVertHour, m_pOVerMinute, m_pOVersecound, m_pOVermillsecond }, &kCutMilliseconds },
        { Page::Screen, { m_pstartPicHour, m_pstartPicMinute, m_pstartPicsecound, nullptr },
          { m_pOVerPictHour, m_pOVerPicMinute, m_pOVerPicsecound, nullptr }, nullptr },
        { Page::Music, { m_pVideoTimerHour, m_pVideoTimerminute, m_pVideoTimersecond, m_pVideoTimerMillsecond },
          { m_pVideoOverHour, m_pVideoOverminute, m_pVideoOversecond, m_pVideoOverMillsecond }, &kTenths },
        { Page::Subtitle, { m_psubtitleTimerHour, m_psubtitleTimerminute, m_psubtitleTimersecond, m_psubtitleTimerMillsecond },
          { m_psubtitleOverHour, m_psubtitleOverminute, m_psubtitleOversecond, m_psubtitleOverMillsecond },
          &kTenths },
    };
    for (const RangeGroups& range : ranges) {
        const bool start = range.start.Holds(sender);
        if (!start && !range.end.Holds(sender))
            continue;
        uint8_t* sync = range.page == Page::Cut      ? &m_cutPage.m_bCutSync
                      : range.page == Page::Screen ? &m_shotPage.m_bShotSync
                                                   : &m_bMusicSync;
        auto place = [this, page = range.page](long long time, int seek, bool isStart) {
            switch (page) {
            case Page::Cut: PlaceCutMarker(static_cast<float>(time), seek, isStart); break;
            case Page::Screen: PlaceScreenMarker(static_cast<float>(time / 1000), isStart); break;
            case Page::Music: PlaceMusicMarker(static_cast<float>(time), seek, isStart); break;
            case Page::Subtitle: PlaceSubtitleMarker(static_cast<float>(time), seek, isStart); break;
            }
        };
        if (range.page == Page::Subtitle && m_bSubtitleClampOff) {
            // The layer or the subtitle list fills the times from an item: no checks, and the
            // item's seconds take the tenths as tenths.
            const TimeGroup& g = start ? range.start : range.end;
            place(GroupMilliseconds(g, &kTenths), 0, start);
            SelectedTextItem selected = FindSelectedTextItem(*this);
            const float seconds = static_cast<float>(GroupMilliseconds(g, &kTenths)) / 1000.0f;
            if (selected.record) {
                (start ? selected.record->startSeconds : selected.record->endSeconds) = seconds;
                (start ? selected.record->startText : selected.record->endText) = TimeGroupText(g, &kTenths);
            } else if (m_clipEdit) {
                TextItem& composed = m_clipEdit->defaultTextItem;
                (start ? composed.startText : composed.endText) = TimeGroupText(g, &kTenths);
            }
            return;
        }
        const TimeGroup& s = range.start;
        const TimeGroup& e = range.end;
        const long long startTime = GroupMilliseconds(s, range.rule), endTime = GroupMilliseconds(e, range.rule);
        TextItem* composed = range.page == Page::Subtitle && m_clipEdit && FindSelectedTextItem(*this).record == nullptr
                                 ? &m_clipEdit->defaultTextItem
                                 : nullptr;
        // A subtitle time keeps what is typed, keystroke by keystroke: the other time follows it
        // once the field is left (SettleSubtitleOrder), so a start then an end can be typed in
        // either order.
        const bool subtitle = range.page == Page::Subtitle;
        if (subtitle && m_clipEdit)
            m_clipEdit->startChangedLast = start;
        if (start) {
            const bool needsFile = range.page == Page::Cut || range.page == Page::Music;
            // A cut start is typed digit by digit and judged once its field is left (SettleCutStart).
            if (endTime < startTime && range.page == Page::Cut)
                return;
            if (endTime < startTime && !subtitle && (!needsFile || m_cutPage.m_bCutLoaded)) {
                Put(s.hours, TextOf(e.hours));
                Put(s.minutes, TextOf(e.minutes));
                Put(s.seconds, TextOf(e.seconds));
                if (s.fraction)
                    Put(s.fraction, TextOf(e.fraction));
                if (*sync)
                    place(endTime, 0, true);
                return;
            }
            if (sender == s.hours && !subtitle && NumberOf(sender) > NumberOf(e.hours))
                Put(sender, TextOf(e.hours));
            else if ((sender == s.minutes || sender == s.seconds) && NumberOf(sender) > 60)
                Put(sender, L"59");
            if (*sync)
                place(startTime, 0, true);
            if (composed)
                composed->startText = TimeGroupText(s, &kTenths);
            return;
        }
        const std::wstring clipClock = m_clipEdit ? m_clipEdit->DurationClock() : std::wstring();
        const std::wstring durationText = range.page == Page::Cut    ? m_cutPage.DurationClock()
                                          : range.page == Page::Screen ? m_shotPage.DurationClock()
                                                                       : clipClock;
        const std::vector<std::wstring> parts = SplitAt(durationText, L':');
        if (range.page == Page::Cut && parts.size() != 3)
            return;
        if (startTime > endTime) {
            // The end marker goes to the start; the cut end fields say so once they are left
            // (SettleCutEnd), so that an end is typed digit by digit.
            if (range.page != Page::Screen && *sync)
                place(startTime, static_cast<int>(startTime), false);
            return;
        }
        if (parts.size() != 3)
            return;
        long long duration = (ReadFieldNumber(parts[0].c_str()) * 3600LL + ReadFieldNumber(parts[1].c_str()) * 60LL
                              + ReadFieldNumber(parts[2].c_str())) * 1000;
        std::wstring fractionText;
        if (range.page == Page::Cut) {
            const int ms = static_cast<int>(m_cutPage.m_nCutDurationMs.count() % 1000);
            fractionText = FormatFraction(ms, kCutMilliseconds);
            duration += ms;
        } else if (range.rule == &kTenths) {
            fractionText = m_clipEdit ? m_clipEdit->DurationTenths() : std::wstring();
            duration += ReadFieldNumber(fractionText.c_str()) * 100LL;
        }
        if (duration < endTime) {
            Put(e.hours, parts[0]);
            Put(e.minutes, parts[1]);
            Put(e.seconds, parts[2]);
            if (e.fraction)
                Put(e.fraction, fractionText);
            return;
        }
        if (sender == e.hours && NumberOf(sender) > ReadFieldNumber(parts[0].c_str()))
            Put(sender, parts[0]);
        else if ((sender == e.minutes || sender == e.seconds) && NumberOf(sender) > 60)
            Put(sender, L"59");
        if (*sync)
            place(endTime, 0, false);
        if (composed)
            composed->endText = TimeGroupText(e, &kTenths);
        return;
    }
    OtherFieldChanged(*this, sender);
}

void CMainWnd::OnFieldFocus(SkinUI::TNotifyUI& msg)
{
    SkinUI::CControlUI* sender = msg.pSender;
    struct Remembered { SkinUI::CControlHandle CMainWnd::*member; std::vector<SkinUI::CControlUI*> edits; };
    const Remembered groups[] = {
        { &CMainWnd::m_pSplitFocus, { m_pstartSegmenHour, m_pstartSegmenminute, m_pstartSegmensecond, m_pstartSegmenMillsecond,
                                      m_pstartAverageHour, m_pstartAverageminute, m_pstartAveragesecond, m_pstartAverageMillsecond } },
        { &CMainWnd::m_pCoverFocus, { m_pCorverHour, m_pCorverminute, m_pCorversecond, m_pCorverMillsecond,
                                      m_pCorverTimerHour, m_pCorverTimerminute, m_pCorverTimersecond, m_pCorverTimerMillsecond } },
        { &CMainWnd::m_pMusicFocus, { m_pStartMusicHour, m_pStartMusicMinute, m_pStartMusicSecond, m_pStartMusicMillSecond,
                                      m_pOverMusicHour, m_pOverMusicMinute, m_pOverMusicSecond, m_pOverMusicMillSecond } },
        { &CMainWnd::m_pMusicPlaceFocus, { m_pVideoTimerHour, m_pVideoTimerminute, m_pVideoTimersecond, m_pVideoTimerMillsecond } },
        { &CMainWnd::m_pMusicPlaceEndFocus, { m_pVideoOverHour, m_pVideoOverminute, m_pVideoOversecond, m_pVideoOverMillsecond } },
        { &CMainWnd::m_pSubtitleStartFocus, { m_psubtitleTimerHour, m_psubtitleTimerminute, m_psubtitleTimersecond,
                                              m_psubtitleTimerMillsecond } },
        { &CMainWnd::m_pSubtitleEndFocus, { m_psubtitleOverHour, m_psubtitleOverminute, m_psubtitleOversecond,
                                            m_psubtitleOverMillsecond } },
    };
    for (const Remembered& g : groups)
        for (SkinUI::CControlUI* edit : g.edits)
            if (edit != nullptr && edit == sender)
                this->*g.member = sender;
    const TimeGroup cutStart { m_pstartHour, m_pstartMinute, m_pstartsecound, m_pstartmillsecond };
    if (cutStart.Holds(sender)) {
        SkinUI::CControlUI* const fields[] = { cutStart.hours, cutStart.minutes, cutStart.seconds, cutStart.fraction };
        for (int i = 0; i < 4; ++i)
            m_cutPage.m_cutStartKept[i] = TextOf(fields[i]);
    }
}

void CMainWnd::SettleCutStart()
{
    const TimeGroup start { m_pstartHour, m_pstartMinute, m_pstartsecound, m_pstartmillsecond };
    const TimeGroup end { m_pOVertHour, m_pOVerMinute, m_pOVersecound, m_pOVermillsecond };
    if (!m_cutPage.m_bCutLoaded
        || GroupMilliseconds(start, &kCutMilliseconds) <= GroupMilliseconds(end, &kCutMilliseconds))
        return;
    const std::wstring* kept = m_cutPage.m_cutStartKept;
    WriteTimeGroup(start, kept[0], kept[1], kept[2], kept[3]);
    // Told once the focus has settled: a box run from inside a focus change would take it midway.
    PostUiTask([this] { ShowNotice(kCutStartAfterEnd); });
}

namespace {

bool AllDigits(SkinUI::CControlUI* field)
{
    const std::wstring text = TextOf(field);
    return !text.empty() && text.size() <= 6
        && std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

}  // namespace

bool CMainWnd::CropFieldsHoldACrop() const
{
    if (m_cutPage.overlays.m_hConceal == nullptr)
        return true;
    for (SkinUI::CControlUI* field : { m_pXwidth, m_pYheight, m_pcut_width, m_pcut_height })
        if (field == nullptr || !AllDigits(field))
            return false;
    const int x = NumberOf(m_pXwidth), y = NumberOf(m_pYheight), w = NumberOf(m_pcut_width), h = NumberOf(m_pcut_height);
    const int canvasW = CropCanvasWidth, canvasH = CropCanvasHeight;
    if (w < std::min(kCropMinimum, std::max(1, canvasW)) || h < std::min(kCropMinimum, std::max(1, canvasH)))
        return false;
    return canvasW <= 0 || canvasH <= 0 || (x + w <= canvasW && y + h <= canvasH);
}

void CMainWnd::SettleCutEnd()
{
    const TimeGroup start { m_pstartHour, m_pstartMinute, m_pstartsecound, m_pstartmillsecond };
    const TimeGroup end { m_pOVertHour, m_pOVerMinute, m_pOVersecound, m_pOVermillsecond };
    if (GroupMilliseconds(end, &kCutMilliseconds) >= GroupMilliseconds(start, &kCutMilliseconds))
        return;
    WriteTimeGroup(end, TextOf(start.hours), TextOf(start.minutes), TextOf(start.seconds), TextOf(start.fraction));
}

void CMainWnd::OnSubtitleTimeLeft(SkinUI::CControlUI* field)
{
    const TimeGroup start { m_psubtitleTimerHour, m_psubtitleTimerminute, m_psubtitleTimersecond, m_psubtitleTimerMillsecond };
    const TimeGroup end { m_psubtitleOverHour, m_psubtitleOverminute, m_psubtitleOversecond, m_psubtitleOverMillsecond };
    if (start.Holds(field) || end.Holds(field))
        SettleSubtitleOrder(start.Holds(field));
}

void CMainWnd::OnFieldKillFocus(SkinUI::TNotifyUI& msg)
{
    ShowLeftFieldInFormat(*this, msg.pSender);
    OnSubtitleTimeLeft(msg.pSender);
    const TimeGroup cutEnd { m_pOVertHour, m_pOVerMinute, m_pOVersecound, m_pOVermillsecond };
    if (cutEnd.Holds(msg.pSender))
        SettleCutEnd();
    const TimeGroup cutStart { m_pstartHour, m_pstartMinute, m_pstartsecound, m_pstartmillsecond };
    if (cutStart.Holds(msg.pSender))
        SettleCutStart();
    EndRowRename(*this, msg.pSender, true);
}

void CMainWnd::OnItemSelect(SkinUI::TNotifyUI& msg)
{
    SkinUI::CControlUI* sender = msg.pSender;
    const std::wstring text = sender->GetText().GetData();
    CAVPlayer* adjust = PlayerOf(m_pOptimizationPlayer);
    if (sender == m_pVideoAcpect) {
        ApplyAdjustPreviewAspect();
    } else if (sender->GetName() == L"Comspin") {
        if (IsChecked(m_pSpin))
            ApplyPreviewRotation(text);
    } else if (sender == m_pSpeed) {
        const std::wstring rate = text.empty() ? text : text.substr(0, text.size() - 1);
        if (adjust)
            adjust->SetPlaybackRate(rate == L"原始" ? 1.0f : std::wcstof(rate.c_str(), nullptr));
    } else if (sender->GetName() == L"Corver") {
        const bool single = text == L"添加单张封面图";
        SkinUI::CControlUI* coverPath = m_pCoverPath;
        if (m_pAddCoverPic)
            m_pAddCoverPic->SetVisible(single);
        if (m_pCorverPic)
            m_pCorverPic->SetVisible(!single);
        if (m_pCorverVideoExport && (!single || (coverPath && coverPath->GetText().IsEmpty())))
            m_pCorverVideoExport->SetEnabled(!single);
    } else if (sender == m_pwaterFontSize || sender == m_pWaterFont) {
        if (m_pWatermarkWnd == nullptr)
            return;
        if (sender == m_pwaterFontSize)
            WatermarkSettings.size = ReadFieldNumber(sender->GetText());
        else
            WatermarkSettings.font = sender->GetText();
        WatermarkRefitFlag = 1;
        ClearRefitFlagLater();
        if (CChildWnd* overlay = WatermarkOverlay()) {
            overlay->InvalidateTextItem();
            if (sender == m_pwaterFontSize)
                overlay->FitTextItemToAngle();
        }
    } else if (sender == m_pSubtitleFont || sender == m_pSubtitleFontSize) {
        SelectedTextItem selected = FindSelectedTextItem(*this);
        if (selected.layer == nullptr || selected.layer->m_pCurrentItem == nullptr)
            return;
        const bool font = sender == m_pSubtitleFont;
        if (selected.record && font)
            selected.record->font = text;
        else if (selected.record)
            selected.record->sizeText = text;
        else if (font)
            WatermarkSettings.font = text.c_str();
        else
            WatermarkSettings.size = ReadFieldNumber(text.c_str());
        RerenderSelected(selected);
    } else {
        // A GIF row's frame rate: "原始" keeps the file's, as far as a GIF can time it.
        if (ListRow* row = m_gifRows.FindByControl(sender)) {
            row->outputRate = text == L"原始" ? std::wstring() : text;
            ShowGifRowRate(*row);
        }
    }
}

bool CMainWnd::OnTextItemPosition(WPARAM x, LPARAM y)
{
    SelectedTextItem selected = FindSelectedTextItem(*this);
    if (selected.layer == nullptr || selected.layer->m_pCurrentItem == nullptr || !m_clipEdit)
        return false;
    TextItem& item = selected.record ? *selected.record : m_clipEdit->defaultTextItem;
    const int left = static_cast<int>(x), top = static_cast<int>(y);
    item.xText = FormatWide(L"%d", left);
    item.yText = FormatWide(L"%d", top);
    item.centerXText = FormatWide(L"%d", left + ReadFieldNumber(item.widthText.c_str()) / 2);
    item.secondYText = item.yText;
    return true;
}

void CMainWnd::ApplyChosenColor(DWORD colour, bool textColour)
{
    const std::wstring hex = FormatWide(L"%02x%02x%02x", colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    SelectedTextItem selected = FindSelectedTextItem(*this);
    if (textColour) {
        if (selected.record) {
            selected.record->colorText = hex;
            selected.record->color = colour;
        } else {
            WatermarkSettings.textColor = static_cast<int>(colour);
        }
        if (SkinUI::CControlUI* target = m_pColorTarget.Get())
            target->SetBkColor(colour);
        RerenderSelected(selected);
        return;
    }
    SkinUI::CControlUI* swatch = m_pColorTarget ? ChildAt(m_pColorTarget->GetParent(), 0) : nullptr;
    if (swatch == nullptr)
        return;
    swatch->SetBkColor(colour);
    struct Target { const wchar_t* swatch; std::wstring TextItem::*text; int64_t TextItem::*value; int WatermarkStyle::*fallback; };
    const Target targets[] = {
        { L"StrokeColor", &TextItem::strokeColorText, &TextItem::strokeColor, &WatermarkStyle::strokeColor },
        { L"borderColor", &TextItem::borderColorText, &TextItem::borderColor, &WatermarkStyle::boxColor },
        { L"shadowColor", &TextItem::shadowColorText, &TextItem::shadowColor, &WatermarkStyle::shadowColor },
    };
    for (const Target& t : targets) {
        if (swatch->GetName() != t.swatch)
            continue;
        if (selected.record) {
            selected.record->*t.text = hex;
            selected.record->*t.value = colour;
        } else {
            WatermarkSettings.*t.fallback = static_cast<int>(colour);
        }
    }
    RerenderSelected(selected);
}
