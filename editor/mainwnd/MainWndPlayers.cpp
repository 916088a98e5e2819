// The preview players of the pages: opening a page's file, reopening at the end of the media so
// the preview loops, and turning position events into the page's slider, bar and time label.
//
// Each player takes its opens, stops, pauses and seeks on its own thread, in the order they are
// asked, so the window asks and never waits; a counted worker waits for each open and hands its
// outcome back to the window's thread. Each player has a slot: the open the page asked last (an
// outcome of an older one changes nothing), and whether an end of media is being answered already
// (it starts no second reopen). Events come from libVLC's threads as posted messages; a message is
// acted on only when its player still exists and is the selected page's player.

#include <algorithm>
#include <array>
#include <charconv>
#include <cwchar>

#include "base/StringHelpers.h"
#include "editor/dialogs/WaterFloatWnd.h"
#include "editor/mainwnd/ControlAccess.h"
#include "editor/mainwnd/MainWnd.h"
#include "editor/mainwnd/PreviewScale.h"
#include "media/ClipListExport.h"
#include "media/CommandText.h"
#include "media/PlayerUI.h"
#include "platform/Windows.h"
#include "ui/controls/ComboUI.h"
#include "ui/controls/OptionUI.h"
#include "ui/controls/ProgressUI.h"
#include "ui/controls/SliderUI.h"

using namespace control_access;

namespace {

constexpr int kLoopBeforeEndMs = 500;
constexpr int kAdjustSettleMs = 500;
// How long a take waits for the player's own picture to stand in for a paused one whose time its
// looks did not name: the player decodes one picture of the file for it, slowly on a busy machine.
constexpr std::chrono::seconds kStandInWithin { 15 };
// A window that closes meanwhile waits no longer than a spell for such a take.
constexpr std::chrono::milliseconds kStandInSpell { 100 };

enum class PreviewKind { Cut, Split, Adjust, Screenshot, Clip };

void AwaitStandIn(CAVPlayer& player, uint64_t serial, const std::atomic<bool>& closing)
{
    const auto until = std::chrono::steady_clock::now() + kStandInWithin;
    while (!closing && std::chrono::steady_clock::now() < until && !player.AwaitStandIn(serial, kStandInSpell)) {
    }
}

// A take asked while the picture of a seek has not come yet (取当前 right after a slider click) is of
// that picture: the one on screen is of the place the user left.
void AwaitSeekPicture(CAVPlayer& player, const std::atomic<bool>& closing)
{
    const auto until = std::chrono::steady_clock::now() + kStandInWithin;
    while (!closing && std::chrono::steady_clock::now() < until && !player.AwaitSeekShown(kStandInSpell)) {
    }
}

struct PreviewPage {
    PreviewKind kind = PreviewKind::Cut;
    SkinUI::CControlUI* player = nullptr;
    SkinUI::CControlUI* slider = nullptr;
    SkinUI::CControlUI* progress = nullptr;
    SkinUI::CControlUI* label = nullptr;
    std::chrono::milliseconds length { 0 };  // the page's measured length: its timeline's scale
    std::wstring path;
};

// The page's time label, seek bar and (on the screenshot page) its current-position fields show
// the time `t` in milliseconds of the picture on the preview and its position in per mille.
void ShowPreviewTime(CMainWnd& w, const PreviewPage& page, long long t, int permille)
{
    if (page.kind == PreviewKind::Screenshot) {
        const std::vector<std::wstring> parts = ClockParts(CMainWnd::FormatDuration(FormatWide(L"%lld", t / 1000)));
        SkinUI::CControlUI* const fields[] = { w.m_pSelStartHour, w.m_pSelStartMinute, w.m_pSelStartsecound };
        for (size_t i = 0; i < parts.size() && i < std::size(fields); ++i)
            if (fields[i])
                fields[i]->SetText(parts[i].c_str());
    }
    if (auto* slider = dynamic_cast<SkinUI::CSliderUI*>(page.slider))
        slider->SetValue(permille);
    if (auto* bar = dynamic_cast<SkinUI::CProgressUI*>(page.progress))
        bar->SetValue(permille);
    if (page.label)
        page.label->SetText(
            FormatWide(L"%s/%s", ClockText(t / 1000).c_str(), ClockText(page.length.count() / 1000).c_str()).c_str());
}

// The preview of the multi-clip page's open sub-page.
bool SelectedClipPreview(CMainWnd& w, const ClipEditSession& edit, PreviewPage& page)
{
    const std::chrono::milliseconds ms = edit.clipDuration;
    if (edit.clipSubPage == kClipCover)
        page = { PreviewKind::Clip, w.m_pSoundTrackPlayer, w.m_pSoundTrackSlider, w.m_pSoundTrackProgress,
                 w.m_pSoundTrackshowtime, ms, edit.clipVideoPath };
    else if (edit.clipSubPage == kClipMusic)
        page = { PreviewKind::Clip, w.m_pMusicTrackPlayer, w.m_pMusicTrackSlider, w.m_pMusicTrackProgress,
                 w.m_pMusicTrackshowtime, ms, edit.clipVideoPath };
    else if (edit.clipSubPage == kClipWatermark)
        page = { PreviewKind::Clip, w.m_pWaterMakerPlayer, w.m_pWaterMakerSlider, w.m_pWaterMakerProgress,
                 w.m_pWaterMakershowtime, ms, edit.clipVideoPath };
    else
        page = { PreviewKind::Clip, w.m_psubtitlePlayer, w.m_psubtitleSlider, w.m_psubtitleprogress,
                 w.m_psubtitleshowtime, ms, edit.clipVideoPath };
    return page.player != nullptr;
}

// What the page shows beside the preview follows the picture on it, placed on the page's scale. The
// picture it names is put on the screen first: a window is painted only once no posted message
// waits, and its parent before it, so a label and a thumb told of a picture the preview has just
// been given were painted before the picture itself, a few frames ahead of it on a busy machine.
void ShowShownTime(CMainWnd& w, const PreviewPage& page, CAVPlayer& player)
{
    if (const HWND output = player.GetOutputWindow())
        ::UpdateWindow(output);
    const long long shown = player.ShownTimeMs();
    ShowPreviewTime(w, page, shown, PreviewScale(page.length, &player).PermilleAt(shown));
}

// The preview of a single-file page.
PreviewPage SourcePreview(CMainWnd& w, SourcePage source)
{
    switch (source) {
    case SourcePage::Cut:
        return { PreviewKind::Cut, w.m_pVideoCutPlayer, w.m_psliderPlay, w.m_pprogress, w.m_pshowtime,
                 w.m_cutPage.Length(), w.m_cutPage.File() };
    case SourcePage::Split:
        return { PreviewKind::Split, w.m_pVideoSegmenPlayer, w.m_pSegmenSliderPlay, w.m_pSegmenProgress,
                 w.m_pSegemshowtime, w.m_splitPage.Length(), w.m_splitPage.File() };
    case SourcePage::Adjust:
        return { PreviewKind::Adjust, w.m_pOptimizationPlayer, w.m_pOptimizationSlider, w.m_pOptimizationProgress,
                 w.m_pOptimizationshowtime, w.m_adjustPage.Length(), w.m_adjustPage.File() };
    case SourcePage::Screenshot: break;
    }
    return { PreviewKind::Screenshot, w.m_pPicplayer, w.m_pScreenSlider, w.m_pScreenprogress, w.m_pScreenshowtime,
             w.m_shotPage.Length(), w.m_shotPage.File() };
}

// The player of the selected page (the multi-clip page's open sub-page); false on other pages.
bool SelectedPreview(CMainWnd& w, PreviewPage& page)
{
    const std::pair<SkinUI::CControlUI*, SourcePage> tabs[] = { { w.m_ptabVideoCut, SourcePage::Cut },
                                                                { w.m_ptabFenge, SourcePage::Split },
                                                                { w.m_ptabAdjust, SourcePage::Adjust },
                                                                { w.m_ptabScreen, SourcePage::Screenshot } };
    for (const auto& [tab, source] : tabs)
        if (IsChecked(tab)) {
            page = SourcePreview(w, source);
            return page.player != nullptr;
        }
    if (IsChecked(w.m_ptabAdd) && w.m_clipEdit)
        return SelectedClipPreview(w, *w.m_clipEdit, page);
    return false;
}

// The selected page's player when the event's player is that one and still exists.
CPlayerUI* EventPlayer(CMainWnd& w, WPARAM wParam, PreviewPage& page)
{
    const auto* sender = reinterpret_cast<const CAVPlayer*>(wParam);
    if (!CAVPlayer::IsAlive(sender) || !SelectedPreview(w, page))
        return nullptr;
    auto* player = dynamic_cast<CPlayerUI*>(page.player);
    return player && &player->Player() == sender ? player : nullptr;
}

std::wstring ComboText(CMainWnd& w, const wchar_t* name)
{
    SkinUI::CControlUI* combo = w.GetPaintManager().FindControl(name);
    return combo ? std::wstring(combo->GetText().GetData()) : std::wstring();
}

// The transform for the adjust page's rotation combo; false for a text that names none.
bool RotationFilter(const std::wstring& text, std::string& filter)
{
    if (text == L"原始")
        filter.clear();
    else if (text == L"90°" || text == L"180°" || text == L"270°")
        filter = "transform{type=" + WideToAnsi(text.substr(0, text.size() - 1)) + "}";
    else
        return false;
    return true;
}

// A text item's "h:m:s.t" in milliseconds, the tenths read as tenths; false unless the part
// before the point has three pieces.
bool TextItemTimeMs(const std::wstring& text, float& ms)
{
    const size_t dot = text.find(L'.');
    const std::vector<std::wstring> parts = ClockParts(text.substr(0, dot));
    if (parts.size() != 3)
        return false;
    const long tenths = dot != std::wstring::npos ? std::wcstol(text.substr(dot + 1, 1).c_str(), nullptr, 10) : 0;
    ms = static_cast<float>(std::wcstol(parts[0].c_str(), nullptr, 10) * 3600000LL
                            + std::wcstol(parts[1].c_str(), nullptr, 10) * 60000LL
                            + std::wcstol(parts[2].c_str(), nullptr, 10) * 1000LL + tenths * 100LL);
    return true;
}

// The combo shows its first entry of that text, unless it shows the text already.
void ShowComboText(SkinUI::CControlUI* control, const std::wstring& text)
{
    SkinUI::CComboUI* combo = ComboOf(control);
    if (combo == nullptr || text == combo->GetText().GetData())
        return;
    for (int i = 0; i < combo->GetCount(); ++i)
        if (text == combo->GetItemAt(i)->GetText().GetData()) {
            combo->SelectItem(i, false);
            return;
        }
}

// Each preview's play and pause buttons: exactly one shows, the pause button while it plays.
struct PlayPauseButtons {
    SkinUI::CControlUI* CMainWnd::*player;
    SkinUI::CControlUI* CMainWnd::*play;
    SkinUI::CControlUI* CMainWnd::*pause;
};

const PlayPauseButtons kPlayPauseButtons[] = {
    { &CMainWnd::m_pVideoCutPlayer, &CMainWnd::m_pbtnPlay, &CMainWnd::m_pbtnPause },
    { &CMainWnd::m_pVideoSegmenPlayer, &CMainWnd::m_pSegembtnPlay, &CMainWnd::m_pSegembtnPause },
    { &CMainWnd::m_pOptimizationPlayer, &CMainWnd::m_pOptimizationbtnPlay, &CMainWnd::m_pOptimizationbtnPause },
    { &CMainWnd::m_pPicplayer, &CMainWnd::m_pScreenPicPlay, &CMainWnd::m_pScreenPicPause },
    { &CMainWnd::m_pSoundTrackPlayer, &CMainWnd::m_pSoundTrackbtnPlay, &CMainWnd::m_pSoundTrackbtnPause },
    { &CMainWnd::m_pMusicTrackPlayer, &CMainWnd::m_pMusicTrackbtnPlay, &CMainWnd::m_pMusicTrackbtnPause },
    { &CMainWnd::m_pWaterMakerPlayer, &CMainWnd::m_pWaterMakerbtnPlay, &CMainWnd::m_pWaterMakerbtnPause },
    { &CMainWnd::m_psubtitlePlayer, &CMainWnd::m_psubtitlePlay, &CMainWnd::m_psubtitlePause },
};

void SetBackground(SkinUI::CControlUI* control, int64_t colour)
{
    if (control)
        control->SetBkColor(static_cast<DWORD>(colour));
}

}  // namespace

void CMainWnd::ShowPreviewStart(SourcePage page)
{
    ShowPreviewTime(*this, SourcePreview(*this, page), 0, 0);
}

PreviewSlot* CMainWnd::SlotFor(SkinUI::CControlUI* player)
{
    if (player == nullptr)
        return nullptr;
    for (SourcePage page : { SourcePage::Cut, SourcePage::Split, SourcePage::Adjust, SourcePage::Screenshot })
        if (PagePlayer(page) == player)
            return &Page(page).preview;
    SkinUI::CControlUI* const clipPlayers[] = { m_pSoundTrackPlayer, m_pMusicTrackPlayer, m_pWaterMakerPlayer,
                                                m_psubtitlePlayer };
    for (size_t i = 0; i < std::size(clipPlayers); ++i)
        if (clipPlayers[i] == player)
            return &m_clipPreviews[i];
    return nullptr;
}

void CMainWnd::OpenPagePlayer(SkinUI::CControlUI* player, const std::wstring& path, std::optional<PictureFacts> picture)
{
    // A loaded file plays at once, so its page offers pause; an open that fails shows play again.
    ShowPreviewPlaying(player, true);
    StartPlayerOpen(player, { .path = path, .picture = picture });
}

void CMainWnd::StopPagePlayer(SkinUI::CControlUI* control)
{
    auto* player = dynamic_cast<CPlayerUI*>(control);
    PreviewSlot* slot = SlotFor(control);
    if (player == nullptr || slot == nullptr)
        return;
    slot->asked = 0;
    player->Player().AskStop();  // an open asked before it that has not run is dropped
}

std::string CMainWnd::PreviewSubtitleFile(SkinUI::CControlUI* player) const
{
    if (player == nullptr || player != m_psubtitlePlayer || !m_clipEdit || m_clipEdit->subtitleFilePath.empty())
        return {};
    return WideToUtf8(EncoderPath(m_clipEdit->subtitleFilePath));
}

void CMainWnd::ShowPreviewSubtitles(SkinUI::CControlUI* control)
{
    auto* player = dynamic_cast<CPlayerUI*>(control);
    std::string file = PreviewSubtitleFile(control);
    if (player == nullptr || file.empty())
        return;
    // After the player's opens asked before: one still to run would replace the media it is given to.
    StartWorker([this, preview = player->WeakPlayer(), file = std::move(file)] {
        if (const std::shared_ptr<CAVPlayer> held = preview.lock(); held && !m_bClosing)
            held->SetSubtitleFile(file);
    });
}

void CMainWnd::ShowPreviewPlaying(SkinUI::CControlUI* player, bool playing)
{
    for (const PlayPauseButtons& buttons : kPlayPauseButtons) {
        if (player == nullptr || this->*buttons.player != player)
            continue;
        Show(this->*buttons.pause, playing);
        Show(this->*buttons.play, !playing);
    }
}

void CMainWnd::TakeShownPictureTime(SkinUI::CControlUI* control, ShownTimeTaker take, int retakes)
{
    auto* player = dynamic_cast<CPlayerUI*>(control);
    PreviewSlot* slot = SlotFor(control);
    if (player == nullptr || slot == nullptr)
        return take(std::nullopt);
    std::shared_ptr<const VideoFrame> shown = player->Player().Frames()->Latest();
    const bool seekPending = !player->Player().IsSeekShown();
    StartWorker([this, control, preview = player->WeakPlayer(), slot, file = slot->files, shown, seekPending, retakes,
                 take = std::move(take)]() mutable {
        const std::shared_ptr<CAVPlayer> held = preview.lock();
        if (m_bClosing || !held)
            return;
        if (seekPending) {
            AwaitSeekPicture(*held, m_bClosing);
            shown = held->Frames()->Latest();
        }
        // A picture whose own time is not known gives no time: the time the clock placed it at
        // would be written as its own. Before any picture shows, the preview stands at its clock.
        const std::optional<int64_t> found = shown ? held->PictureTimeMs(shown) : held->PlaybackTimeMs();
        // Paused, the player puts its own picture of the place in the stead of one whose time was
        // not found, with its time: the answer is of that picture, asked for once it shows.
        if (shown && !found && held->IsPaused())
            AwaitStandIn(*held, shown->serial, m_bClosing);
        PostUiTask([this, control, preview, slot, file, shown, retakes, found, take] {
            const std::shared_ptr<CAVPlayer> av = preview.lock();
            if (!av || slot->files != file)
                return take(std::nullopt);  // the picture was of the file the preview showed before
            const std::shared_ptr<const VideoFrame> now = av->Frames()->Latest();
            if (retakes > 0 && av->IsPaused() && now && (!shown || now->serial != shown->serial))
                return TakeShownPictureTime(control, take, retakes - 1);  // the paused picture came after the ask
            if (!found)
                return take(std::nullopt);
            take(std::chrono::milliseconds(*found));
        });
    });
}

void CMainWnd::StartPlayerOpen(SkinUI::CControlUI* control, PlayerOpenRequest request)
{
    auto* player = dynamic_cast<CPlayerUI*>(control);
    PreviewSlot* slot = SlotFor(control);
    if (player == nullptr || slot == nullptr)
        return;
    if (request.reopen && slot->reopenPending.exchange(true))
        return;  // this end of media is being answered already
    if (!request.reopen)
        ++slot->files;
    if (request.picture) {
        slot->measuredPath = request.path;
        slot->measuredPicture = request.picture;
    } else if (request.path == slot->measuredPath) {
        request.picture = slot->measuredPicture;
    }
    // Every open of the clip starts a new media, which shows the page's subtitle file only when given it.
    CAVPlayer::Media media;
    media.path = WideToUtf8(EncoderPath(request.path));
    media.startPermille = request.permille;
    media.option1 = request.filter.empty() ? "" : "--video-filter";
    media.option2 = request.filter;
    media.picture = request.picture;
    media.subtitleFile = PreviewSubtitleFile(control);
    const unsigned open = player->Player().AskOpen(std::move(media));
    slot->asked = open;
    const bool replacing = request.reopen && request.filter.empty();
    StartWorker([this, player, preview = player->WeakPlayer(), slot, open, replacing, reopen = request.reopen,
                 then = std::move(request.opened)] {
        if (replacing)
            slot->m_bPlayerReady = 0;  // the page's sliders leave the player alone while its media is replaced
        const std::shared_ptr<CAVPlayer> held = preview.lock();
        const bool opened = held && held->WaitForOpen(open);
        if (replacing)
            slot->m_bPlayerReady = 1;
        if (reopen)
            slot->reopenPending = false;
        PostUiTask([this, player, preview, slot, open, opened, reopen, then] {
            if (slot->asked != open)
                return;  // a newer file has been given to it since, or it was stopped
            const std::shared_ptr<CAVPlayer> shown = preview.lock();
            if (!reopen)  // a pause asked while it opened holds
                ShowPreviewPlaying(player, opened && shown && !shown->IsPaused());
            if (opened && then)
                then();
        });
    });
}

void CMainWnd::OpenPlayerAt(SkinUI::CControlUI* player, const std::wstring& path, int permille, const std::string& filter,
                            std::function<void()> opened)
{
    StartPlayerOpen(player, { .path = path, .filter = filter, .permille = permille, .opened = std::move(opened) });
}

void CMainWnd::OnPlayerEndReached(WPARAM wParam)
{
    PreviewPage page;
    CPlayerUI* player = EventPlayer(*this, wParam, page);
    if (player == nullptr)
        return;
    // The last picture stays on until the reopened preview shows its first, which then moves the
    // page's time back to the start.
    ShowShownTime(*this, page, player->Player());
    if (page.kind != PreviewKind::Adjust) {
        StartPlayerOpen(page.player, { .path = page.path, .reopen = true });
        return;
    }
    std::string filter;
    if (IsChecked(m_pSpin) && !RotationFilter(ComboText(*this, L"Comspin"), filter))
        return;
    // The reopened preview takes the aspect and rate again once it settles.
    StartPlayerOpen(page.player, { .path = page.path, .filter = AdjustPreviewFilter(filter), .reopen = true,
                                   .opened = [this] { ::SetTimer(m_hWnd, kTimerAdjustAfterReopen, kAdjustSettleMs, nullptr); } });
}

std::string CMainWnd::AdjustPreviewFilter(const std::string& rotation)
{
    // Each row's slider as the preview's setters take it: 100 is neutral.
    struct Level { const wchar_t* slider; const char* name; double scale; };
    static constexpr Level kLevels[] = { { L"brightSlider", "brightness", 100.0 },
                                         { L"duibiProSlider", "contrast", 100.0 },
                                         { L"saturationSlider", "saturation", 66.67 } };
    std::string terms;
    bool moved = false;
    for (const Level& level : kLevels) {
        SkinUI::CControlUI* control = m_pm.FindControl(level.slider);
        auto* slider = control ? static_cast<SkinUI::CSliderUI*>(control->GetInterface(L"Slider")) : nullptr;
        const int value = slider ? slider->GetValue() : 100;
        moved = moved || value != 100;
        char number[32];
        const auto written = std::to_chars(number, number + sizeof number, value / level.scale, std::chars_format::fixed, 4);
        terms += std::string(terms.empty() ? "" : ",") + level.name + "=" + std::string(number, written.ptr);
    }
    if (!moved)
        return rotation;
    return rotation + (rotation.empty() ? "" : ":") + "adjust{" + terms + "}";
}

void CMainWnd::ApplyAdjustAfterReopen()
{
    auto* player = dynamic_cast<CPlayerUI*>(m_pOptimizationPlayer);
    if (player == nullptr)
        return;
    ApplyAdjustPreviewAspect();
    const std::wstring speed = ComboText(*this, L"Speed");
    if (!speed.empty() && speed != L"1.0x")
        player->Player().SetPlaybackRate(std::wcstof(speed.substr(0, speed.size() - 1).c_str(), nullptr));
}

void CMainWnd::OnPlayerPosition(WPARAM wParam)
{
    PreviewPage page;
    CPlayerUI* player = EventPlayer(*this, wParam, page);
    if (player == nullptr)
        return;
    CAVPlayer& av = player->Player();
    const long long t = av.PlaybackTimeMs();
    if (page.kind == PreviewKind::Adjust && page.length.count() - t < kLoopBeforeEndMs)
        av.SetPositionPermille(0);
    if (page.player == m_psubtitlePlayer)
        ShowTextItemsAt(av.ShownTimeMs());
    ShowShownTime(*this, page, av);
}

void CMainWnd::ShowTextItemsAt(long long t)
{
    auto* layer = dynamic_cast<CWaterFloatWnd*>(m_pTextLayerWnd);
    if (!m_clipEdit || layer == nullptr || !layer->IsOpen())
        return;
    m_clipEdit->previewTime = std::chrono::milliseconds(t);
    const float now = static_cast<float>(t);
    const auto inRange = [now](const TextItem& item) {
        float start = 0, end = 0;
        return TextItemTimeMs(item.startText, start) && TextItemTimeMs(item.endText, end) && start <= now && now <= end;
    };
    // Copies: bringing the controls in line with the selected item rewrites the records.
    const std::vector<TextItem> items = m_clipEdit->textItems;
    const TextItem composed = m_clipEdit->defaultTextItem;
    const TextItem* selected = nullptr;
    std::vector<std::pair<std::wstring, bool>> shown;
    for (const TextItem& item : items) {
        shown.emplace_back(item.name, inRange(item));
        if (shown.back().second && layer->m_strCurrentName == item.name.c_str())
            selected = &item;
    }
    // The item being composed follows its own times while no filed item it was chosen over shows.
    shown.emplace_back(composed.name, selected == nullptr && inRange(composed));
    bool changes = false;
    for (const auto& [name, visible] : shown) {
        const CWaterTextUI* control = layer->FindItem(name.c_str());
        changes = changes || (control && control->IsVisible() != visible);
    }
    if (changes) {
        layer->PinItemPositions();
        for (const auto& [name, visible] : shown)
            if (CWaterTextUI* control = layer->FindItem(name.c_str()))
                control->SetVisible(visible);
    }
    if (selected)
        FollowSelectedTextItem(*selected);
}

void CMainWnd::FollowSelectedTextItem(const TextItem& item)
{
    Check(m_pSubtitleBlod, item.bold != 0);
    Check(m_pSubtitleItalic, item.italic != 0);
    Check(m_pBootomUndline, item.bottomUnderline != 0);
    Check(m_pCenterUndline, item.centerUnderline != 0);
    ShowComboText(m_pSubtitleFont, item.font);
    ShowComboText(m_pSubtitleFontSize, item.sizeText);
    SetBackground(m_pSubtitlepalette, item.color);
    const int transparency = 255 - item.alpha;
    if (BarValue(m_pSubtitleMarkSlider) != transparency) {
        SetBarValue(m_pSubtitleMarkSlider, transparency);
        SetBarValue(m_pSubtitleMarkPro, transparency);
        if (m_pSubtitleMarkInfo)
            m_pSubtitleMarkInfo->SetText(FormatWide(L"%d%%", static_cast<int>(transparency / 2.55)).c_str());
    }
    if (BarValue(m_pSubtitleSpinSlider) != item.angle) {
        SetBarValue(m_pSubtitleSpinPro, item.angle);
        SetBarValue(m_pSubtitleSpinSlider, item.angle);
        if (m_pSubtitleSpinInfo)
            m_pSubtitleSpinInfo->SetText(FormatWide(L"%d°", item.angle).c_str());
    }
    // The swatches first: an effect option that turns on takes its colour from its swatch.
    SetBackground(m_pborderColor, item.borderColor);
    SetBackground(m_pStrokeColor, item.strokeColor);
    SetBackground(m_pshadowColor, item.shadowColor);
    Check(m_pBorderOp, item.borderOn != 0);
    Check(m_pStrokeOp, item.strokeOn != 0);
    Check(m_pShadowOp, item.shadowOn != 0);
    // The edits show the item's times as they are: no checks, and the preview is not moved to
    // them while it plays.
    m_bSubtitleClampOff = 1;
    m_bSubtitleSeekOff = 1;
    const std::pair<const std::wstring*, std::array<SkinUI::CControlUI*, 4>> groups[] = {
        { &item.endText, { m_psubtitleOverHour, m_psubtitleOverminute, m_psubtitleOversecond, m_psubtitleOverMillsecond } },
        { &item.startText,
          { m_psubtitleTimerHour, m_psubtitleTimerminute, m_psubtitleTimersecond, m_psubtitleTimerMillsecond } },
    };
    for (const auto& [time, edits] : groups) {
        const size_t dot = time->find(L'.');
        std::vector<std::wstring> parts = ClockParts(time->substr(0, dot));
        parts.push_back(dot != std::wstring::npos ? time->substr(dot + 1) : std::wstring());
        bool differs = false;
        for (size_t i = 0; i < edits.size(); ++i)
            differs = differs || (edits[i] && parts[i] != edits[i]->GetText().GetData());
        for (size_t i = 0; differs && i < edits.size(); ++i)
            if (edits[i])
                edits[i]->SetText(parts[i].c_str());
    }
    m_bSubtitleClampOff = 0;
    m_bSubtitleSeekOff = 0;
}
