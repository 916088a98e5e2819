/*
 * Helpers for the multi-clip page's sub-pages. BeginClipEdit makes the single ClipEditSession from
 * a clip row, EditedClipRecord gives a save its starting record, and KeepSubPageSave writes the
 * result back to the row by id, then closes the sub-page through EndClipEdit. The remaining
 * functions parse and format durations, fit the clip's picture into a preview box, publish the
 * drag handles' timeline and the watermark's video area through globals, name new work files,
 * check music times, and fill the font combo and place the palette.
 */
#include "editor/mainwnd/ClipSubPage.h"

#include <algorithm>
#include <atomic>
#include <cwchar>

#include "base/StringHelpers.h"
#include "editor/mainwnd/ControlAccess.h"
#include "editor/mainwnd/ListRowViews.h"
#include "editor/mainwnd/MainWnd.h"
#include "editor/mainwnd/PageMedia.h"
#include "editor/mainwnd/TimeFieldStepping.h"
#include "editor/mainwnd/WorkPictures.h"
#include "media/ClipListExport.h"
#include "media/PlayerOutputWindow.h"
#include "media/WorkFiles.h"
#include "platform/GdiPlus.h"
#include "platform/Windows.h"
#include "editor/dialogs/TimelineHandleUI.h"
#include "editor/dialogs/WaterTextUI.h"
#include "ui/controls/ComboUI.h"
#include "ui/controls/LabelUI.h"
#include "ui/controls/ListElementUI.h"
#include "ui/core/ContainerUI.h"
#include "ui/core/PaintManagerUI.h"

using control_access::ChildAt;

namespace {

constexpr DWORD kMarkedColour = 0xFF347AEB;

}  // namespace

ClipRowFacts ClipFactsOf(const ListRow& row)
{
    ClipRowFacts facts;
    facts.path = row.path;
    facts.durationMs = row.DurationMs();
    facts.width = row.Width();
    facts.height = row.Height();
    facts.aspect = row.Aspect();
    facts.mute = row.Mute();
    return facts;
}

void MarkClipRowKind(const RowControls& row, int kind)
{
    // Covers the four sub-page buttons; a null one is skipped, and a kind outside 0 to 3 leaves
    // all four plain.
    for (int i = 0; i < 4; ++i)
        if (auto* button = static_cast<SkinUI::CLabelUI*>(row.subPages[i]))
            button->SetTextColor(i == kind ? kMarkedColour : kClipEditPlainColour);
}

ClipRowFacts BeginClipEdit(CMainWnd& main, SkinUI::CControlUI* control, int subPage)
{
    // The row is looked up before any earlier edit ends, so facts are taken from the clicked row;
    // a control of no row gives empty facts and clipRow 0.
    const ListRow* row = main.m_clipRows.FindByControl(control);
    const ClipRowFacts facts = row ? ClipFactsOf(*row) : ClipRowFacts {};
    // The old edit ends through EndClipEdit, which stops its timer and its loading state, before
    // emplace replaces it.
    if (main.m_clipEdit)
        main.EndClipEdit();
    ClipEditSession& edit = main.m_clipEdit.emplace();
    edit.clipSubPage = subPage;
    edit.clipRow = row ? row->id : 0;
    edit.clipVideoPath = facts.path;
    // An unparsable, zero or negative duration text becomes 0, meaning unknown.
    edit.clipDuration = std::chrono::milliseconds(DurationMsOf(facts.durationMs));
    edit.clipVideoWidth = facts.width;
    edit.clipVideoHeight = facts.height;
    // Only these two sub-pages get a pageKey; the others keep nullptr, so TakeSubPageTimeline
    // leaves the globals alone for them.
    if (subPage == kClipSubtitles) {
        edit.pageKey = L"VideoAddSubTitle";
        edit.endHandleLimit = 689;
    } else if (subPage == kClipMusic) {
        edit.pageKey = L"VideoAddMusic";
        edit.endHandleLimit = 1002;
    }
    return facts;
}

ClipRecord EditedClipRecord(CMainWnd& main)
{
    // The row is found by its id, so a row removed during the edit yields a fresh record carrying
    // only the edit's path.
    const ListRow* row = main.m_clipEdit ? main.m_clipRows.Find(main.m_clipEdit->clipRow) : nullptr;
    if (row)
        return row->ClipRecordOrNew();
    ClipRecord fresh;
    if (main.m_clipEdit)
        fresh.path = main.m_clipEdit->clipVideoPath.c_str();
    return fresh;
}

void KeepSubPageSave(CMainWnd& main, ClipRecord work, int kind, SkinUI::CControlUI* subPage)
{
    if (ListRow* row = main.m_clipEdit ? main.m_clipRows.Find(main.m_clipEdit->clipRow) : nullptr) {
        main.ResetClipRowState();
        work.durationMsText = row->DurationMs().c_str();
        MarkClipRowKind(row->controls, kind);
        // Must come before the row takes `work`: pictures named by the old record but not by the
        // new one are forgotten; afterwards the old record would be gone.
        ForgetWorkPictures(main, PicturesLeftBehind(row->ClipRecordOrNew(), work));
        row->clip = work;
        // Each save gets the next number of the window-wide counter.
        row->clipSaved = ++main.m_nClipSaves;
        ShowExportTip(*row, false);
    } else {
        ForgetWorkPictures(main, RecordWorkPictures(work));  // the row went while the save ran
    }
    control_access::Show(main.m_pVideoAddfile, false);
    main.ShowClipList(true);
    control_access::Show(subPage, false);
    main.EndClipEdit();
}

void CMainWnd::EndClipEdit()
{
    ::KillTimer(m_hWnd, kTimerMusicPlacement);  // a placement still waiting belongs to the edit
    if (m_clipEdit && m_clipEdit->videoRead.Waiting())
        ShowClipVideoLoading(false);  // the read is dropped with the edit; the preview is the page's again
    m_clipEdit.reset();
}

void TakeSubPageTimeline(CMainWnd& main)
{
    const auto shown = [](SkinUI::CControlUI* page) { return page && page->IsVisible(); };
    const ClipEditSession* edit = main.m_clipEdit ? &*main.m_clipEdit : nullptr;
    // With no edit, or a sub-page without markers, the globals keep their current timeline.
    if (edit == nullptr || edit->pageKey == nullptr)
        return;
    SkinUI::CControlUI *start = nullptr, *end = nullptr;
    if (edit->clipSubPage == kClipSubtitles && shown(main.m_psubtitleVer)) {
        start = main.m_psubtitlestart;
        end = main.m_psubtitleend;
    } else if (edit->clipSubPage == kClipMusic && shown(main.m_pMusicTrack)) {
        start = main.m_pMusicStart;
        end = main.m_pMusicEnd;
    }
    // A sub-page that is not visible changes nothing.
    if (start == nullptr || end == nullptr)
        return;
    PageKey = edit->pageKey;
    EndHandleLimit = edit->endHandleLimit;
    StartHandleRect = start->GetPos();
    EndHandleRect = end->GetPos();
}

long long DurationMsOf(const std::wstring& text)
{
    // wcstod reads the leading number and truncates it: "1234.9" gives 1234, while "abc", a
    // negative value or NaN give 0, since NaN fails `ms > 0`.
    const double ms = std::wcstod(text.c_str(), nullptr);
    return ms > 0 ? static_cast<long long>(ms) : 0;
}

std::wstring DurationTenthsText(long long ms)
{
    // For 83456 ms: 83456 / 100 = 834, and 834 % 10 gives the digit 4.
    return FormatWide(L"%lld", ms > 0 ? (ms / 100) % 10 : 0);
}

std::wstring DurationClockText(long long ms)
{
    // For 83456 ms, ClockText receives 83 whole seconds.
    return ClockText(ms > 0 ? ms / 1000 : 0);
}

SIZE FitPictureInBox(double aspect, int clipWidth, int clipHeight, int boxWidth, int boxHeight)
{
    // `!(aspect > 0)` also catches NaN; a 1920 by 1080 clip then gives an aspect of about 1.78.
    if (!(aspect > 0) && clipWidth > 0 && clipHeight > 0)
        aspect = static_cast<double>(clipWidth) / clipHeight;
    // With no usable aspect or an empty box, the whole box comes back.
    if (!(aspect > 0) || boxWidth <= 0 || boxHeight <= 0)
        return { boxWidth, boxHeight };
    const RECT fitted = PlayerOutputWindow::FitRect({ 0, 0, boxWidth, boxHeight }, aspect);  // as the preview paints it
    return { fitted.right - fitted.left, fitted.bottom - fitted.top };
}

RECT PictureRectOnControl(HWND window, SkinUI::CControlUI* preview, SIZE picture)
{
    if (preview == nullptr)
        return {};
    const RECT box = preview->GetPos();
    POINT origin { box.left, box.top };
    ::ClientToScreen(window, &origin);
    // Integer centring: for a 640 by 360 box and a 480 by 360 picture, left is 80 to the right of
    // the origin; a picture larger than the box gets a negative offset.
    const int left = origin.x + (box.right - box.left - picture.cx) / 2;
    const int top = origin.y + (box.bottom - box.top - picture.cy) / 2;
    return { left, top, left + picture.cx, top + picture.cy };
}

void SetVideoRectangle(const RECT& rc)
{
    // The array order is left, top, right, bottom.
    VideoRectangle[0] = rc.left;
    VideoRectangle[1] = rc.top;
    VideoRectangle[2] = rc.right;
    VideoRectangle[3] = rc.bottom;
}

SIZE PictureSizeOnControl(SkinUI::CControlUI* preview, double aspect, const std::wstring& clipWidth,
                          const std::wstring& clipHeight)
{
    // A page shown just now has not been laid out yet: lay it out before taking its box.
    if (preview && preview->GetManager() && ::IsRectEmpty(&preview->GetPos()))
        ::UpdateWindow(preview->GetManager()->GetPaintWindow());
    const RECT box = preview ? preview->GetPos() : RECT {};
    // Non-numeric size texts parse as 0, which FitPictureInBox treats as unknown.
    return FitPictureInBox(aspect, static_cast<int>(std::wcstol(clipWidth.c_str(), nullptr, 10)),
                           static_cast<int>(std::wcstol(clipHeight.c_str(), nullptr, 10)), box.right - box.left,
                           box.bottom - box.top);
}

std::wstring NewWorkPicturePath(const wchar_t* stem, const wchar_t* extension)
{
    // One atomic counter for the whole process, so two callers on any threads never draw the same
    // number.
    static std::atomic<unsigned> counter { 0 };
    const std::wstring folder = SessionWorkFolder();
    // With no work folder the result is empty, and no file name is made.
    if (folder.empty())
        return {};
    for (;;) {
        // The names have the form folder/stem-N plus the extension; a number whose file already
        // exists is skipped, and the loop tries the next.
        const std::wstring path = FormatWide(L"%s/%s-%u%s", folder.c_str(), stem, ++counter, extension);
        if (::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
            return path;
    }
}

std::wstring MusicTimesProblem(const MusicTimes& t)
{
    // Checked in this order, and only the first problem is reported; a length of 0 (unknown) skips
    // its check against the end.
    if (t.musicEnd <= t.musicStart)
        return L"配乐的结束时间必须晚于开始时间，请重新设置。";
    if (t.musicLength > std::chrono::milliseconds(0) && t.musicEnd > t.musicLength)
        return L"配乐的结束时间超出了配乐的长度，请重新设置。";
    if (t.placeEnd <= t.placeStart)
        return L"配乐在视频中的结束时间必须晚于开始时间，请重新设置。";
    if (t.clipLength > std::chrono::milliseconds(0) && t.placeEnd > t.clipLength)
        return L"配乐在视频中的结束时间超出了视频的长度，请重新设置。";
    return {};
}

int FontComboPosition(const std::vector<std::wstring>& families, const std::wstring& preferred)
{
    const int n = static_cast<int>(families.size());
    // Index 0 is never in the combo, so it gives 0, as a missing name does; for {a, b, c, d} the
    // combo lists d, c, b, and "c" (i = 2) is at 4 - 1 - 2 = 1.
    for (int i = n - 1; i >= 1; --i)
        if (families[static_cast<size_t>(i)] == preferred)
            return n - 1 - i;
    return 0;
}

void FillFontCombo(SkinUI::CControlUI* control, const std::wstring& familyList, const std::wstring& preferred)
{
    SkinUI::CComboUI* combo = control_access::ComboOf(control);
    if (combo == nullptr)
        return;
    std::vector<std::wstring> families;
    for (const SkinUI::CUIString& name : SplitUIString(familyList.c_str(), L","))
        families.emplace_back(name.GetData());
    combo->RemoveAll();
    // Adds from the last family down to index 1, the same order that FontComboPosition counts in;
    // an empty or one-entry list adds nothing.
    for (size_t i = families.size(); i-- > 1;) {
        auto* item = new SkinUI::CListLabelElementUI;
        item->SetText(families[i].c_str());
        item->SetFixedHeight(24);
        item->SetAttribute(L"endellipsis", L"true");
        combo->Add(item);  // the combo owns it
    }
    // A face that is not installed is drawn with its substitute: the combo shows that one.
    const bool installed = std::find(families.begin(), families.end(), preferred) != families.end();
    const std::wstring shown = installed ? preferred : Gdiplus::InstalledFontCollection::DrawnFamily(preferred);
    combo->SelectItem(FontComboPosition(families, shown), false);
}

POINT PlacePalette(POINT button, const RECT& workArea, bool swatchButton, SIZE popup)
{
    // The popup opens above when the button lies near the work area's bottom or right edge.
    const bool above = button.y + 221 >= workArea.bottom || button.x + 310 >= workArea.right;
    POINT at = button;
    at.x += swatchButton ? (above ? -363 : -53) : 0;
    at.y += above ? -221 : 30;
    // The clamp to the far edge runs first and the near edge wins, so a popup larger than the work
    // area sits at its left or top.
    at.x = std::max(workArea.left, std::min(at.x, workArea.right - popup.cx));
    at.y = std::max(workArea.top, std::min(at.y, workArea.bottom - popup.cy));
    return at;
}
