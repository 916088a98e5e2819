// The subtitle sub-page of the multi-clip page: timed text items composed on a layer window that
// lies over the preview's picture, or a subtitle file the preview shows at once. The save renders
// every item into its own new PNG in the private work folder and records the items or the file in
// the clip's record. When the page closes, its layer goes and nothing points at it any more; the
// typed-subtitle controls are usable again on every opening. UI thread.

#include <chrono>
#include <cwchar>
#include <utility>

#include "base/FileHelpers.h"
#include "base/StringHelpers.h"
#include "editor/dialogs/ColorWnd.h"
#include "editor/dialogs/OverlayShared.h"
#include "editor/dialogs/SubtitleWnd.h"
#include "editor/dialogs/WaterFloatWnd.h"
#include "editor/mainwnd/ClipSubPage.h"
#include "editor/mainwnd/ControlAccess.h"
#include "editor/mainwnd/MainWnd.h"
#include "editor/mainwnd/PageMedia.h"
#include "editor/mainwnd/SelectedTextItem.h"
#include "editor/mainwnd/TimeFieldStepping.h"
#include "media/PlayerUI.h"
#include "platform/Windows.h"
#include "ui/controls/ComboUI.h"
#include "ui/controls/LabelUI.h"
#include "ui/controls/OptionUI.h"
#include "ui/controls/ProgressUI.h"

using namespace control_access;

namespace {

// Notice shown when an insert is asked with the text field empty.
constexpr const wchar_t* kEmptyText = L"您还未填写字幕内容，请先添加字幕内容。";
// Notice shown when a save cannot render every item's picture.
constexpr const wchar_t* kRenderFailed = L"字幕图片生成失败，请重试。";
// Semicolon-separated patterns for the subtitle file chooser.
constexpr const wchar_t* kSubtitlePatterns = L"*.ass;*.ssa;*.srt;*.sub;*.idx;*.smi;";
constexpr const wchar_t* kSubtitleTitle = L"请选择要添加的字幕文件:";
// Fallback palette size, used when the palette window's rectangle comes back empty.
constexpr SIZE kPaletteSize { 360, 220 };

// Milliseconds by the tenths rule divided by 1000. These are the values compared when settling
// start and end order and stored as an item's times.
float GroupSeconds(const TimeGroup& g)
{
    return static_cast<float>(GroupMilliseconds(g, &kTenths)) / 1000.0f;
}

TimeGroup StartTimes(const CMainWnd& w)
{
    return { w.m_psubtitleTimerHour, w.m_psubtitleTimerminute, w.m_psubtitleTimersecond, w.m_psubtitleTimerMillsecond };
}

TimeGroup EndTimes(const CMainWnd& w)
{
    return { w.m_psubtitleOverHour, w.m_psubtitleOverminute, w.m_psubtitleOversecond, w.m_psubtitleOverMillsecond };
}

// Drops the top byte. A missing swatch gives -1, which no 24-bit colour equals.
int RgbOf(SkinUI::CControlUI* swatch)
{
    return swatch ? static_cast<int>(swatch->GetBkColor() & 0x00FFFFFF) : -1;
}

// The items draw with the default style until they are filed, and are filed with the page's own
// style: so the default style is the page's, never what the watermark page left in it.
void TakePageStyle(const CMainWnd& w)
{
    WatermarkSettings.size = ReadFieldNumber(TextOf(w.m_pSubtitleFontSize).c_str());
    WatermarkSettings.font = TextOf(w.m_pSubtitleFont).c_str();
    WatermarkSettings.fontStyle = (IsChecked(w.m_pSubtitleBlod) ? kFontBold : 0) | (IsChecked(w.m_pSubtitleItalic) ? kFontItalic : 0)
                                  | (IsChecked(w.m_pBootomUndline) ? kFontUnderline : 0)
                                  | (IsChecked(w.m_pCenterUndline) ? kFontStrikeout : 0);
    WatermarkSettings.textColor = RgbOf(w.m_pSubtitlepalette);
    // The slider measures transparency: slider 0 gives alpha 255, which is fully opaque.
    WatermarkSettings.textAlpha = 255 - BarValue(w.m_pSubtitleMarkSlider);
    WatermarkSettings.textAngle = BarValue(w.m_pSubtitleSpinSlider);
    WatermarkSettings.strokeOn = IsChecked(w.m_pStrokeOp) ? 1 : 0;
    WatermarkSettings.strokeColor = RgbOf(w.m_pStrokeColor);
    WatermarkSettings.boxOn = IsChecked(w.m_pBorderOp) ? 1 : 0;
    WatermarkSettings.boxColor = RgbOf(w.m_pborderColor);
    WatermarkSettings.shadowOn = IsChecked(w.m_pShadowOp) ? 1 : 0;
    WatermarkSettings.shadowColor = RgbOf(w.m_pshadowColor);
}

// Holds the subtitle preview where it is while the page moves its markers.
class PreviewSeekHeld {
public:
    // Sets the flag to 1 and restores the value it had on destruction. A nested holder therefore
    // leaves an outer hold in place.
    explicit PreviewSeekHeld(uint8_t& flag) : m_flag(flag), m_was(std::exchange(flag, 1)) {}
    ~PreviewSeekHeld() { m_flag = m_was; }
    PreviewSeekHeld(const PreviewSeekHeld&) = delete;
    PreviewSeekHeld& operator=(const PreviewSeekHeld&) = delete;

private:
    uint8_t& m_flag;
    const uint8_t m_was;
};

// Milliseconds as a float, the unit the marker placement takes.
float GroupMs(const TimeGroup& g)
{
    return static_cast<float>(GroupMilliseconds(g, &kTenths));
}

// The lowest byte is written first. For example, 0x123456 gives "563412", and anything above the
// third byte is ignored.
std::wstring ColourText(int64_t colour)
{
    return FormatWide(L"%02x%02x%02x", static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                      static_cast<int>((colour >> 16) & 0xFF));
}

}  // namespace

// Null when no layer exists or the stored window is not a CWaterFloatWnd. The save clears the
// stored pointer, so this is null after a save.
CWaterFloatWnd* CMainWnd::TextLayer() const
{
    return dynamic_cast<CWaterFloatWnd*>(m_pTextLayerWnd);
}

// The counter rises on every call, even without a layer, so each item gets a fresh name such as
// Index1 or Index2. A missing palette colours the new layer item 0xFFFFFFFF.
void CMainWnd::StartTextItem(bool samePlace)
{
    if (!m_clipEdit)
        return;
    TextItem& item = m_clipEdit->defaultTextItem;
    item.name = FormatWide(L"Index%d", ++m_nTextItemIndex);
    item.text.clear();
    CWaterFloatWnd* layer = TextLayer();
    if (layer == nullptr)
        return;
    layer->AddItem(item.name.c_str(), L"", TextOf(m_pSubtitleFont).c_str(), ReadFieldNumber(TextOf(m_pSubtitleFontSize).c_str()),
                   m_pSubtitlepalette ? m_pSubtitlepalette->GetBkColor() : 0xFFFFFFFF, samePlace);
}

// The layer is made and fitted before the restore so restored items land on it. Field writes
// happen under the blocker so their change rules don't run. The player opens last.
void CMainWnd::OpenSubtitlePage(SkinUI::CControlUI* row, SkinUI::CControlUI* sender)
{
    // The sender's label text goes back to the plain colour.
    if (auto* button = sender ? static_cast<SkinUI::CLabelUI*>(sender->GetInterface(L"Label")) : nullptr)
        button->SetTextColor(kClipEditPlainColour);
    const ClipRowFacts facts = BeginClipEdit(*this, row, kClipSubtitles);
    ClipEditSession& edit = *m_clipEdit;
    ShowClipList(false);
    Show(m_psubtitleVer, true);
    TakeSubPageTimeline(*this);
    // The owner member holds the object, and m_pTextLayerWnd is a plain alias that fitting and the
    // save's close use.
    auto* layer = new CWaterFloatWnd;
    m_textLayer.reset(layer);  // a layer of an earlier opening goes with its object
    m_pTextLayerWnd = layer;
    layer->Create(m_hWnd, L"", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE);  // the page keeps the keys
    ::ShowWindow(layer->GetHWND(), SW_SHOWNA);
    FitOverlay(m_pTextLayerWnd, m_psubtitlePlayer, facts.aspect, true);
    // Read before the fields are cleared, so the restore sees the saved state.
    const ClipRecord record = EditedClipRecord(*this);
    {
        NotificationBlocker restoring(*this);
        FillFontCombo(m_pSubtitleFont, ListInstalledFonts(), L"微软雅黑");
        Enable(m_pInsertSubtitle, true);
        Enable(m_psubtitleText, true);
        Enable(m_pSubtitleExport, false);
        SetText(m_psubtitleText, L"");
        SetText(m_pSubTitlePath, L"");
        WriteTimeGroup(StartTimes(*this), L"00", L"00", L"00", L"0");
        // The end fields take the clip's duration, with its tenths as the fraction digit.
        const std::vector<std::wstring> end = ClockParts(edit.DurationClock());
        WriteTimeGroup(EndTimes(*this), end[0], end[1], end[2], edit.DurationTenths());
        RestoreTextItems(record);
    }
    // Taken after the blocker, so the style reads the settled controls.
    TakePageStyle(*this);
    edit.defaultTextItem.startText = TimeGroupText(StartTimes(*this), &kTenths);
    edit.defaultTextItem.endText = TimeGroupText(EndTimes(*this), &kTenths);
    // A non-numeric width or height parses to 0.
    edit.defaultTextItem.videoScale = TextLayerScale(std::wcstol(edit.clipVideoWidth.c_str(), nullptr, 10),
                                                     std::wcstol(edit.clipVideoHeight.c_str(), nullptr, 10));
    // false: the new empty item is not placed where the last one stood.
    StartTextItem(false);
    PlaceSubtitleMarkersFromFields();
    ShowTextItemsAt(0);
    OpenPagePlayer(m_psubtitlePlayer, facts.path);  // with the row's subtitle file, restored above
}

// The row's saved subtitles come back as they were saved: its items on the layer at their places
// and in the list, or its subtitle file in place of typing. A save without a change keeps them.
void CMainWnd::RestoreTextItems(const ClipRecord& record)
{
    // Items come from the record, and the file path is cleared first. A record without a file
    // therefore leaves the typing controls as the caller enabled them.
    if (!m_clipEdit)
        return;
    ClipEditSession& edit = *m_clipEdit;
    edit.textItems = record.textItems;
    edit.subtitleFilePath.clear();
    if (CWaterFloatWnd* layer = TextLayer())
        for (const TextItem& item : edit.textItems)
            layer->RestoreItem(item);
    if (!edit.textItems.empty())
        Enable(m_pSubtitleExport, true);
    // Both the flag and a non-empty path are needed before typing is disabled in favour of the
    // file.
    if (!record.hasSubtitleFile || record.subtitleFile.empty())
        return;
    edit.subtitleFilePath = record.subtitleFile;
    SetText(m_pSubTitlePath, record.subtitleFile);
    Enable(m_pInsertSubtitle, false);
    Enable(m_psubtitleText, false);
    Enable(m_pSubtitleExport, true);
}

void CMainWnd::PlaceSubtitleMarkersFromFields()
{
    // The start goes to the origin first, so that neither marker is held back by where the other
    // stood for the fields before.
    PreviewSeekHeld held(m_bSubtitleSeekOff);
    PlaceSubtitleMarker(0, 0, true);
    PlaceSubtitleMarker(GroupMs(EndTimes(*this)), 0, false);
    PlaceSubtitleMarker(GroupMs(StartTimes(*this)), 0, true);
}

void CMainWnd::ShowSubtitleList()
{
    // The list window lives on the lambda's stack until its modal loop returns.
    RaiseBox([this] {
        CSubtitleWnd list(this);
        list.Create(m_hWnd, L"", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW);
        list.CenterWindow();
        list.ShowModal();
    });
}

// Filling the default item, copying it into the list and then starting a new default item means
// each filed item keeps the name its layer control was added under.
void CMainWnd::InsertSubtitleItem()
{
    if (!m_clipEdit)
        return;
    // Nothing is filed with empty text.
    if (TextOf(m_psubtitleText).empty()) {
        ShowNotice(kEmptyText);
        return;
    }
    ClipEditSession& edit = *m_clipEdit;
    // The side changed last wins, so end >= start before the times are read below.
    SettleSubtitleOrder(edit.startChangedLast);
    const TimeGroup start = StartTimes(*this), end = EndTimes(*this);
    TextItem& item = edit.defaultTextItem;
    item.sizeText = TextOf(m_pSubtitleFontSize);
    // The item gets the times the fields show, and lists them as they show them.
    item.startSeconds = GroupSeconds(start);
    item.endSeconds = GroupSeconds(end);
    item.startText = TimeGroupText(start, &kTenths);
    item.endText = TimeGroupText(end, &kTenths);
    // Every insert gets a new picture path.
    item.pngPath = NewWorkPicturePath(item.name.c_str(), L".png");
    item.text = TextOf(m_psubtitleText);
    item.font = TextOf(m_pSubtitleFont);
    item.bold = IsChecked(m_pSubtitleBlod);
    item.italic = IsChecked(m_pSubtitleItalic);
    item.bottomUnderline = IsChecked(m_pBootomUndline);
    item.centerUnderline = IsChecked(m_pCenterUndline);
    item.alpha = 255 - BarValue(m_pSubtitleMarkSlider);
    item.angle = BarValue(m_pSubtitleSpinSlider);
    item.scale = static_cast<float>(BarValue(m_pSubtitleSizeSlider));
    item.borderOn = IsChecked(m_pBorderOp);
    item.strokeOn = IsChecked(m_pStrokeOp);
    item.shadowOn = IsChecked(m_pShadowOp);
    // A missing swatch gives 0, and the whole value is kept, unlike RgbOf, which drops the top
    // byte.
    const auto colour = [](SkinUI::CControlUI* c) { return static_cast<int64_t>(c ? c->GetBkColor() : 0); };
    item.borderColor = colour(m_pborderColor);
    item.shadowColor = colour(m_pshadowColor);
    item.strokeColor = colour(m_pStrokeColor);
    item.color = colour(m_pSubtitlepalette);
    item.colorText = ColourText(item.color);
    item.borderColorText = ColourText(item.borderColor);
    item.shadowColorText = ColourText(item.shadowColor);
    item.strokeColorText = ColourText(item.strokeColor);
    // Taken from the default style as last written, not from the check boxes read above.
    item.fontStyle = WatermarkSettings.fontStyle;
    edit.textItems.push_back(item);
    StartTextItem(true);
    SetText(m_psubtitleText, L"");
    Enable(m_pSubtitleExport, true);
    ShowTextItemsAt(edit.previewTime.count());  // the filed item shows only inside its times
}

// The current size is looked up from the last entry down, and the next entry is chosen, held at
// the last. For example, with three sizes and the current one at index 2, index 2 stays. A size
// not in the list selects index 0.
void CMainWnd::LargerSubtitleText()
{
    SkinUI::CComboUI* sizes = ComboOf(m_pSubtitleFontSize);
    if (sizes == nullptr || sizes->GetCount() == 0)
        return;
    const std::wstring current = TextOf(m_pSubtitleFontSize);
    int next = 0;
    for (int i = sizes->GetCount() - 1; i >= 0; --i)
        if (TextOf(sizes->GetItemAt(i)) == current) {
            next = std::min(i + 1, sizes->GetCount() - 1);
            break;
        }
    sizes->SelectItem(next, false);
    const std::wstring chosen = TextOf(sizes->GetItemAt(next));
    SelectedTextItem selected = FindSelectedTextItem(*this);
    // A selected filed item keeps the new size. Otherwise the default style takes it for new
    // items.
    if (selected.record)
        selected.record->sizeText = chosen;
    else
        WatermarkSettings.size = ReadFieldNumber(chosen.c_str());
    // The layer's current item is marked for a refit and repainted.
    if (selected.layer && selected.layer->m_pCurrentItem) {
        selected.layer->m_pCurrentItem->m_bFitPending = true;
        selected.layer->m_pCurrentItem->Invalidate();
    }
}

void CMainWnd::OpenSubtitlePalette(SkinUI::CControlUI* button)
{
    if (button == nullptr)
        return;
    // Remembers which button the palette's chosen colour goes to.
    m_pColorTarget = button;
    // The button's client position is turned into screen coordinates for placing the palette.
    POINT corner { button->GetPos().left, button->GetPos().top };
    ::ClientToScreen(m_hWnd, &corner);
    MONITORINFO monitor {};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfo(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &monitor);
    const bool swatchButton = button->GetName() == L"ColorBtn";
    auto* palette = new CColorWnd(this, swatchButton ? 0 : 1);  // deletes itself with its window
    HWND window = palette->CreateOwned(m_hWnd);
    RECT rc {};
    ::GetWindowRect(window, &rc);
    // An empty window rectangle falls back to kPaletteSize.
    const SIZE size = rc.right > rc.left ? SIZE { rc.right - rc.left, rc.bottom - rc.top } : kPaletteSize;
    const POINT at = PlacePalette(corner, monitor.rcWork, swatchButton, size);
    ::SetWindowPos(window, HWND_TOP, at.x, at.y, 0, 0, SWP_NOSIZE);  // above the page's overlays
}

// Each side remembers its last focused field. When that field is not in the group, for example
// before any focus, the fraction field steps. The stepped side then wins the order check.
void CMainWnd::StepSubtitleTime(bool start, bool up)
{
    const TimeGroup g = start ? StartTimes(*this) : EndTimes(*this);
    SkinUI::CControlHandle& focus = start ? m_pSubtitleStartFocus : m_pSubtitleEndFocus;
    if (!g.Holds(focus.Get()))
        focus = g.fraction;
    if (up)
        StepTimeEditsUp(g.hours, g.minutes, g.seconds, g.fraction, focus.Get());
    else
        StepTimeEditsDown(g.hours, g.minutes, g.seconds, g.fraction, focus.Get());
    SettleSubtitleOrder(start);
}

// Records which side changed last. When the clamp is on and end < start, the winning side's four
// texts are copied to the other. For example, start 00:00:05.0 with end 00:00:03.0 sets the end to
// 00:00:05.0 when the start wins, or the start to 00:00:03.0 otherwise.
void CMainWnd::SettleSubtitleOrder(bool startWins)
{
    if (!m_clipEdit)
        return;
    m_clipEdit->startChangedLast = startWins;
    const TimeGroup start = StartTimes(*this), end = EndTimes(*this);
    if (m_bSubtitleClampOff || GroupSeconds(end) >= GroupSeconds(start))
        return;
    const TimeGroup& from = startWins ? start : end;
    WriteTimeGroup(startWins ? end : start, TextOf(from.hours), TextOf(from.minutes), TextOf(from.seconds),
                   TextOf(from.fraction));
}

void CMainWnd::ChangeSubtitleVideo()
{
    ChangeClipVideo([this](const std::wstring& path, const RowMeasure& measure) { TakeSubtitleVideo(path, measure); });
}

void CMainWnd::TakeSubtitleVideo(const std::wstring& path, const RowMeasure& measure)
{
    // The player stops before the video is replaced, and play shows as paused.
    StopPagePlayer(m_psubtitlePlayer);
    Show(m_psubtitlePlay, false);
    Show(m_psubtitlePause, true);
    const ClipRowFacts facts = ReplaceClipVideo(m_psubtitlePlayer, path, measure);
    ClipEditSession& edit = *m_clipEdit;
    edit.defaultTextItem.videoScale = TextLayerScale(std::wcstol(facts.width.c_str(), nullptr, 10),
                                                     std::wcstol(facts.height.c_str(), nullptr, 10));
    FitOverlay(m_pTextLayerWnd, m_psubtitlePlayer, facts.aspect, true);
    // A new video drops the typed items, the subtitle file and the layer's controls alike.
    edit.textItems.clear();
    edit.subtitleFilePath.clear();
    if (CWaterFloatWnd* layer = TextLayer())
        layer->RemoveAllItems();
    // The comma-separated font list is split so the default family's position in the combo can be
    // found.
    std::vector<std::wstring> families;
    for (const SkinUI::CUIString& name : SplitUIString(ListInstalledFonts().c_str(), L","))
        families.emplace_back(name.GetData());
    {
        NotificationBlocker restarting(*this);
        if (SkinUI::CComboUI* fonts = ComboOf(m_pSubtitleFont))
            fonts->SelectItem(FontComboPosition(families, L"黑体"), false);
        Enable(m_pInsertSubtitle, true);
        Enable(m_psubtitleText, true);
        SetText(m_psubtitleText, L"");
        SetText(m_pSubTitlePath, L"");
        WriteTimeGroup(StartTimes(*this), L"00", L"00", L"00", L"0");
        const std::vector<std::wstring> end = ClockParts(edit.DurationClock());
        WriteTimeGroup(EndTimes(*this), end[0], end[1], end[2], edit.DurationTenths());
    }
    TakePageStyle(*this);
    edit.defaultTextItem.startText = TimeGroupText(StartTimes(*this), &kTenths);
    edit.defaultTextItem.endText = TimeGroupText(EndTimes(*this), &kTenths);
    StartTextItem(false);
    PlaceSubtitleMarkersFromFields();
    ShowTextItemsAt(0);
}

void CMainWnd::TakeSubtitleFile()
{
    const std::wstring path = ChooseOneFile(m_hWnd, kSubtitleTitle, kSubtitlePatterns);
    // A cancelled choice (empty path) or a missing session changes nothing.
    if (path.empty() || !m_clipEdit)
        return;
    ClipEditSession& edit = *m_clipEdit;
    edit.subtitleFilePath = path;
    edit.textItems.clear();
    edit.defaultTextItem.text.clear();
    // The file replaces the typed items: their controls leave the layer with them.
    if (CWaterFloatWnd* layer = TextLayer())
        layer->RemoveAllItems();
    {
        NotificationBlocker taking(*this);
        SetText(m_psubtitleText, L"");
        SetText(m_pSubTitlePath, path);
        WriteTimeGroup(StartTimes(*this), L"00", L"00", L"00", L"0");
        // The end is parsed from the default item's end text. For example, "00:01:30.5" writes 00,
        // 01, 30 and 5. Text without a point or three clock parts leaves the end fields as they
        // were, and only one digit after the point is taken.
        const std::wstring& endText = edit.defaultTextItem.endText;
        const size_t point = endText.find(L'.');
        const std::vector<std::wstring> parts = ClockParts(endText.substr(0, point));
        if (parts.size() == 3 && point != std::wstring::npos)
            WriteTimeGroup(EndTimes(*this), parts[0], parts[1], parts[2], endText.substr(point + 1, 1));
        Enable(m_pInsertSubtitle, false);
        Enable(m_psubtitleText, false);
    }
    // Only the start text is refreshed, since the end fields were written from the end text.
    edit.defaultTextItem.startText = TimeGroupText(StartTimes(*this), &kTenths);
    PlaceSubtitleMarkersFromFields();
    ShowPreviewSubtitles(m_psubtitlePlayer);
    Enable(m_pSubtitleExport, true);
}

// Each item's control is found by name and its place is kept. Any earlier file at the item's path
// is deleted, and the control is shown only while it renders. The first missing control or failed
// render returns false, leaving earlier items already rendered.
bool CMainWnd::RenderTextItems()
{
    CWaterFloatWnd* layer = TextLayer();
    // With no items the loop is empty and the result is true.
    if (!m_clipEdit)
        return false;
    for (TextItem& item : m_clipEdit->textItems) {
        CWaterTextUI* control = layer ? layer->FindItem(item.name.c_str()) : nullptr;
        if (control == nullptr)
            return false;
        item.KeepPlace(control->GetPos());
        layer->m_strCurrentName = item.name.c_str();
        layer->m_pCurrentItem = control;
        ::DeleteFileW(item.pngPath.c_str());
        control->SetVisible(true);
        control->SetImagePath(item.pngPath.c_str());
        control->m_bRenderPending = true;
        const bool written = control->RenderItem(layer->GetPaintContext());
        control->SetVisible(false);
        if (!written)
            return false;
    }
    return true;
}

void CMainWnd::SaveSubtitlePage()
{
    // When SaveAfterVideoRead returns true the save stops here. The lambda it gets calls this
    // method again.
    if (!m_clipEdit || SaveAfterVideoRead([this] { SaveSubtitlePage(); }))
        return;
    // A failed render leaves the page open with a notice.
    if (!RenderTextItems()) {
        ShowNotice(kRenderFailed);
        return;
    }
    Enable(m_pSubtitleExport, false);
    StopPagePlayer(m_psubtitlePlayer);
    const ClipEditSession& edit = *m_clipEdit;
    ClipRecord work = EditedClipRecord(*this);
    work.textItems = edit.textItems;
    work.coverDuration = edit.clipDuration;
    work.kind = kClipSubtitles;
    const std::wstring file = TextOf(m_pSubTitlePath);
    // The file comes from the path field, not from the session's stored path.
    work.hasSubtitleFile = file.empty() ? 0 : 1;
    if (!file.empty())
        work.subtitleFile = file;
    // The layer window is closed only while it still exists. The alias is cleared either way, so
    // TextLayer returns null afterwards.
    if (m_pTextLayerWnd && ::IsWindow(m_pTextLayerWnd->GetHWND()))
        m_pTextLayerWnd->Close(1);
    m_pTextLayerWnd = nullptr;
    Enable(m_pInsertSubtitle, true);
    Enable(m_psubtitleText, true);
    KeepSubPageSave(*this, work, kClipSubtitles, m_psubtitleVer);
}
