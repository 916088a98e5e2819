#include "editor/mainwnd/ListRowViews.h"

#include <algorithm>

#include "base/FileHelpers.h"
#include "base/StringHelpers.h"
#include "editor/mainwnd/ControlAccess.h"
#include "editor/mainwnd/MainWnd.h"
#include "editor/mainwnd/RowNote.h"
#include "editor/mainwnd/WorkPictures.h"
#include "platform/base/Path.h"
#include "ui/controls/ButtonUI.h"
#include "ui/controls/LabelUI.h"
#include "ui/controls/ListElementUI.h"
#include "ui/core/BoxLayoutUI.h"
#include "ui/core/ScrollBarUI.h"

using control_access::Show;

namespace {

constexpr int kCaptureWidth = 232;
constexpr int kCaptureBarHeight = 32;

// A row's progress fill: a floating label whose width is the row's share done. A fixed width of
// 0 would mean "the whole row", so the fill shows only once there is something to show.
void ShowFill(const RowControls& row, float percent)
{
    if (row.fill == nullptr)
        return;
    const RECT rc = row.row->GetPos();
    const int width = static_cast<int>((rc.right - rc.left) * std::clamp(percent, 0.0f, 100.0f) / 100.0f);
    row.fill->SetFixedWidth(std::max(1, width));
    row.fill->SetVisible(width > 0);
}

void HideFill(const RowControls& row)
{
    if (row.fill) {
        row.fill->SetFixedWidth(0);
        row.fill->SetVisible(false);
    }
}

std::wstring Text(SkinUI::CControlUI* control)
{
    return control ? std::wstring(control->GetUserData().GetData()) : std::wstring();
}

// A job's change to a row: on the UI thread, on the row's record found again by its key, if it is
// still there.
template <typename Key, typename Step>
void PostToRow(CMainWnd& main, ListRow* (*find)(CMainWnd&, const Key&), const Key& key, Step step)
{
    main.PostUiTask([main = &main, find, key, step] {
        if (ListRow* row = find(*main, key))
            step(*row);
    });
}

ListRow* GifRowOf(CMainWnd& main, const std::wstring& tag)
{
    return main.m_gifRows.FindByTag(tag);
}

ListRow* ClipRowOf(CMainWnd& main, const RowId& id)
{
    return main.m_clipRows.Find(id);
}

constexpr wchar_t kRowPercentAtStart[] = L"00.00%";
constexpr wchar_t kQueuedTip[] = L"已在导出队列中，等待导出…";
constexpr wchar_t kClipSavedTip[] = L"按保存的添加设置导出此视频";
constexpr wchar_t kClipNotSetTip[] = L"请先进行添加设置";
constexpr wchar_t kSourceGone[] = L"源文件不存在或无法读取：";

// The start of a row's run: export, open and failure note make way for the progress box, which
// starts from no figure.
void ShowRowStarted(const RowControls& row)
{
    HideFill(row);
    Show(row.exportButton, false);
    Show(row.open, false);
    Show(row.failure, false);
    Show(row.progressBox, true);
    Show(row.percent, true);
    if (row.percent)
        row.percent->SetText(kRowPercentAtStart);
}

void ShowRowProgress(const RowControls& row, float percent, const std::wstring& text)
{
    ShowFill(row, percent);
    if (row.percent)
        row.percent->SetText(text.c_str());
}

// A row whose file is gone or cannot be read says so in its failure note, naming the file; any
// other failure shows the first line of what its job said failed, or the skin's note. A row is
// narrow: the note shows what fits it whole (a long name shortened in its middle), and its tooltip
// the whole of it, with the file's whole path.
void NoteRowFailure(const std::wstring& source, SkinUI::CControlUI* note, const std::wstring& failure)
{
    if (note == nullptr)
        return;
    if (note->GetUserData().IsEmpty())
        note->SetUserData(note->GetText());  // the skin's own note
    const TextFits fits = [note](const std::wstring& text) { return FitsNoteBox(note, text); };
    if (source.empty() || FileReadable(source)) {
        const std::wstring whole = failure.empty() ? std::wstring(note->GetUserData().GetData()) : failure;
        note->SetText(FitAtEnd(whole.substr(0, whole.find(L'\n')), fits).c_str());
        note->SetToolTip(whole.c_str());
        return;
    }
    const size_t slash = source.find_last_of(L"\\/");
    const std::wstring name = slash == std::wstring::npos ? source : source.substr(slash + 1);
    note->SetText(FitWithName(kSourceGone, name, fits).c_str());
    note->SetToolTip((std::wstring(kSourceGone) + platform::ToNativePath(source)).c_str());
}

// The end of a row's run: fill and progress box go; a success shows the open button on the
// output, a failure the note and the export button, so the row can be exported again.
void ShowRowResult(const ListRow& row, const std::wstring& outputPath, bool succeeded, const std::wstring& failure)
{
    const RowControls& c = row.controls;
    HideFill(c);
    Show(c.progressBox, false);
    if (c.percent)
        c.percent->SetText(kRowPercentAtStart);
    if (c.exportButton)
        c.exportButton->SetEnabled(true);  // taken while the row waited for its turn
    ShowExportTip(row, false);
    if (succeeded) {
        if (c.open) {
            c.open->SetUserData(outputPath.c_str());
            c.open->SetVisible(true);
        }
        return;
    }
    NoteRowFailure(row.path, c.failure, failure);
    Show(c.failure, true);
    Show(c.exportButton, true);
}

}  // namespace

SkinUI::IContainerUI* RowsOf(SkinUI::CControlUI* list)
{
    return list ? static_cast<SkinUI::IContainerUI*>(list->GetInterface(L"IContainer")) : nullptr;
}

SkinUI::CControlUI* RowChild(SkinUI::CControlUI* control, std::initializer_list<int> path)
{
    for (int index : path) {
        SkinUI::IContainerUI* children = RowsOf(control);
        control = children ? children->GetItemAt(index) : nullptr;
    }
    return control;
}

void ShowExportTip(const ListRow& row, bool queued)
{
    SkinUI::CControlUI* button = row.controls.exportButton;
    if (button == nullptr)
        return;
    if (queued)
        button->SetToolTip(kQueuedTip);
    else if (row.page == RowPage::Clip)
        button->SetToolTip(row.clip ? kClipSavedTip : kClipNotSetTip);
    else
        button->SetToolTip(L"");
}

void EnableRowDelete(const RowControls& row, bool enabled)
{
    if (row.remove == nullptr)
        return;
    row.remove->SetEnabled(enabled);
    row.remove->SetMouseEnabled(enabled);
}

SkinUI::CButtonUI* MakeRemoveRowButton(const wchar_t* name, RECT padding)
{
    auto* remove = new SkinUI::CButtonUI;
    remove->SetName(name);
    remove->SetPadding(padding);
    remove->SetFixedWidth(12);
    remove->SetFixedHeight(12);
    remove->SetNormalImage(L"file='images/deleteList-1.png' ");
    remove->SetHotImage(L"file='images/deleteList-2.png' ");
    remove->SetPushedImage(L"file='images/deleteList-3.png' ");
    remove->SetAttribute(L"cursor", L"hand");
    return remove;
}

// ---- GIF rows: column 6 holds close, convert, open, the progress box and the failure note ----

void BoundGifRow::BeginRun()
{
    PostToRow(m_main, GifRowOf, m_rowId, [](ListRow& row) {
        Show(row.controls.doneMark, false);  // the done mark of an earlier run
        ShowRowStarted(row.controls);
    });
}

void BoundGifRow::ShowProgress(float percent, const std::wstring& text)
{
    PostToRow(m_main, GifRowOf, m_rowId,
              [percent, text](ListRow& row) { ShowRowProgress(row.controls, percent, text); });
}

void BoundGifRow::FinishRun(const std::wstring& outputPath, bool succeeded, const std::wstring& failure)
{
    PostToRow(m_main, GifRowOf, m_rowId, [outputPath, succeeded, failure](ListRow& row) {
        Show(row.controls.doneMark, succeeded);  // the done mark on the thumbnail
        ShowRowResult(row, outputPath, succeeded, failure);
    });
}

// ---- clip rows: the same column layout; a failure keeps an earlier run's done mark ----

constexpr const wchar_t* kEarlierRunDone = L"earlier run done";

void BoundClipRow::BeginRun()
{
    PostToRow(m_main, ClipRowOf, m_row, [](ListRow& row) {
        // A run under way has no result yet: an earlier run's done mark waits for its end.
        if (SkinUI::CControlUI* done = row.controls.doneMark; done && done->IsVisible()) {
            done->SetUserData(kEarlierRunDone);
            done->SetVisible(false);
        }
        ShowRowStarted(row.controls);
    });
}

void BoundClipRow::ShowProgress(float percent, const std::wstring& text)
{
    PostToRow(m_main, ClipRowOf, m_row, [percent, text](ListRow& row) { ShowRowProgress(row.controls, percent, text); });
}

void BoundClipRow::FinishRun(const std::wstring& outputPath, bool succeeded, const std::wstring& failure)
{
    PostToRow(m_main, ClipRowOf, m_row, [outputPath, succeeded, failure](ListRow& row) {
        for (SkinUI::CControlUI* subPage : row.controls.subPages)
            if (subPage)
                subPage->SetMouseEnabled(true);
        if (SkinUI::CControlUI* done = row.controls.doneMark) {
            done->SetVisible(succeeded || done->GetUserData() == kEarlierRunDone);
            done->SetUserData(L"");
        }
        ShowRowResult(row, outputPath, succeeded, failure);
    });
}

// ---- merge inputs ----

void BoundMergeList::Capture(CMainWnd& main)
{
    std::vector<Input> inputs;
    for (const auto& row : main.m_mergeRows) {
        Input input;
        input.path = row->path;
        input.durationMs = row->DurationMs();
        input.resolution = row->Resolution();
        input.mute = row->Mute();
        if (row->measure)
            input.source = row->measure->source;
        inputs.push_back(std::move(input));
    }
    std::lock_guard lock(m_lock);
    m_inputs = std::move(inputs);
}

const BoundMergeList::Input* BoundMergeList::At(int row) const
{
    return row >= 0 && row < static_cast<int>(m_inputs.size()) ? &m_inputs[row] : nullptr;
}

int BoundMergeList::RowCount() const
{
    std::lock_guard lock(m_lock);
    return static_cast<int>(m_inputs.size());
}

SkinUI::CUIString BoundMergeList::RowPath(int row) const
{
    std::lock_guard lock(m_lock);
    const Input* input = At(row);
    return input ? SkinUI::CUIString(input->path.c_str()) : SkinUI::CUIString();
}

SkinUI::CUIString BoundMergeList::RowDuration(int row) const
{
    std::lock_guard lock(m_lock);
    const Input* input = At(row);
    return input ? SkinUI::CUIString(input->durationMs.c_str()) : SkinUI::CUIString();
}

SkinUI::CUIString BoundMergeList::RowResolution(int row) const
{
    std::lock_guard lock(m_lock);
    const Input* input = At(row);
    return input ? SkinUI::CUIString(input->resolution.c_str()) : SkinUI::CUIString();
}

bool BoundMergeList::RowIsMute(int row) const
{
    std::lock_guard lock(m_lock);
    const Input* input = At(row);
    return input && input->mute;
}

MeasuredSource BoundMergeList::RowSource(int row) const
{
    std::lock_guard lock(m_lock);
    const Input* input = At(row);
    return input ? input->source : MeasuredSource {};
}

SkinUI::CUIString BoundMergeList::ConvertedPath(int row) const
{
    std::lock_guard lock(m_lock);
    const Input* input = At(row);
    return input ? SkinUI::CUIString(input->converted.c_str()) : SkinUI::CUIString();
}

void BoundMergeList::SetConvertedPath(int row, const SkinUI::CUIString& path)
{
    std::lock_guard lock(m_lock);
    if (row >= 0 && row < static_cast<int>(m_inputs.size()))
        m_inputs[row].converted = path.GetData();
}

// ---- the capture list ----

void BoundScreenshotList::Capture()
{
    std::vector<std::wstring> times;
    SkinUI::IContainerUI* rows = RowsOf(m_main.m_pListScreen);
    for (int i = 0; rows && i < rows->GetCount(); ++i)
        times.push_back(Text(rows->GetItemAt(i)));
    std::lock_guard lock(m_lock);
    m_times = std::move(times);
}

void BoundScreenshotList::AddRow(CMainWnd& main, const std::wstring& timeText, const std::wstring& picture,
                                 int thumbnailHeight, bool longPicture)
{
    SkinUI::IContainerUI* rows = RowsOf(main.m_pListScreen);
    if (rows == nullptr)
        return;
    auto* row = new SkinUI::CListContainerElementUI;
    row->SetUserData(timeText.c_str());
    row->SetFixedWidth(kCaptureWidth);
    row->SetFixedHeight(longPicture ? thumbnailHeight : thumbnailHeight + kCaptureBarHeight);
    row->SetPadding({ 6, 0, 0, 0 });
    auto* column = new SkinUI::CVerticalLayoutUI;
    row->Add(column);  // each parent owns what it holds
    auto* bar = new SkinUI::CHorizontalLayoutUI;
    bar->SetFixedHeight(kCaptureBarHeight);
    bar->SetVisible(!longPicture);
    column->Add(bar);
    bar->Add(new SkinUI::CButtonUI);
    bar->Add(MakeRemoveRowButton(L"screendelete", { 0, 10, 0, 0 }));
    auto* shot = new SkinUI::CLabelUI;
    shot->SetFixedWidth(kCaptureWidth);
    shot->SetFixedHeight(thumbnailHeight);
    shot->SetBkImage(FormatWide(L"file='%s' ", picture.c_str()).c_str());
    column->Add(shot);
    if (!rows->Add(row)) {
        delete row;
        return;
    }
    auto* list = static_cast<SkinUI::CContainerUI*>(main.m_pListScreen->GetInterface(L"Container"));
    if (SkinUI::CScrollBarUI* scroll = list ? list->GetVerticalScrollBar() : nullptr)
        scroll->SetScrollPos(rows->GetCount() * (thumbnailHeight + kCaptureBarHeight));
    main.m_pListScreen->NeedParentUpdate();
}

void BoundScreenshotList::UpdateExportButton(CMainWnd& main)
{
    SkinUI::IContainerUI* rows = RowsOf(main.m_pListScreen);
    if (main.m_pScreenExport)
        main.m_pScreenExport->SetEnabled(rows && rows->GetCount() > 0 && !main.m_shotPage.m_bScreenshotStripFilling);
}

void BoundScreenshotList::AddThumbnailRow(const std::stop_token& file, const std::wstring& timeText,
                                          const std::wstring& picture, int thumbnailHeight, bool longPicture)
{
    m_main.PostUiTask([main = &m_main, file, timeText, picture, thumbnailHeight, longPicture] {
        if (file.stop_requested()) {
            ForgetWorkPictures(*main, { picture });  // the page has another file now
            return;
        }
        AddRow(*main, timeText, picture, thumbnailHeight, longPicture);
        UpdateExportButton(*main);
    });
}

int BoundScreenshotList::RowCount() const
{
    std::lock_guard lock(m_lock);
    return static_cast<int>(m_times.size());
}

std::wstring BoundScreenshotList::RowTime(int row) const
{
    std::lock_guard lock(m_lock);
    return row >= 0 && row < static_cast<int>(m_times.size()) ? m_times[row] : std::wstring();
}

void BoundScreenshotList::SetButtonEnabled(const std::stop_token& file, const wchar_t* name, bool enabled)
{
    m_main.PostUiTask([main = &m_main, file, button = std::wstring(name), enabled] {
        if (file.stop_requested())
            return;  // the page's buttons belong to the file loaded since
        if (button == L"ScreenExport") {
            main->m_shotPage.m_bScreenshotStripFilling = !enabled;
            UpdateExportButton(*main);
            return;
        }
        if (SkinUI::CControlUI* control = main->GetPaintManager().FindControl(button.c_str()))
            control->SetEnabled(enabled);
    });
}

// ---- the views the window keeps ----

GifRowView* ListRowViews::GifRow(const std::wstring& rowId)
{
    std::lock_guard lock(m_lock);
    std::unique_ptr<BoundGifRow>& view = m_gifRows[rowId];
    if (!view)
        view = std::make_unique<BoundGifRow>(m_main, rowId);
    return view.get();
}

ClipRowView* ListRowViews::ClipRow(RowId row, bool mute, const std::wstring& resolution)
{
    std::lock_guard lock(m_lock);
    m_clipRows.push_back(std::make_unique<BoundClipRow>(m_main, row, mute, resolution));
    return m_clipRows.back().get();
}
