// The rows of the merge, GIF and multi-clip lists (ListRow.h). A file added to a list becomes its
// row at once, on the UI thread: built from the page's row skin, it shows the file's name and that
// the file is being read. The page's reader, a counted worker, takes one read at a time from the
// page's queue, measures every waiting file before it makes any thumbnail, and hands each result
// to the UI thread, where it finds its row by id; a row removed meanwhile drops it. The reader ends
// when it finds the queue empty, clearing the page's busy flag under the queue's lock, so a read
// queued at that moment starts a new reader instead of being left behind.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <utility>

#include "base/FileHelpers.h"
#include "base/StringHelpers.h"
#include "editor/mainwnd/ControlAccess.h"
#include "editor/mainwnd/ListRowViews.h"
#include "editor/mainwnd/MainWnd.h"
#include "editor/mainwnd/PageCommands.h"
#include "editor/mainwnd/PageMedia.h"
#include "editor/mainwnd/TextFile.h"
#include "editor/mainwnd/WorkPictures.h"
#include "media/CommandText.h"
#include "media/MediaLibraries.h"
#include "platform/Windows.h"
#include "ui/core/ScrollBarUI.h"
#include "ui/core/SkinArchiveItem.h"

using namespace control_access;

namespace {

constexpr const wchar_t* kUnsupportedNotice = L"抱歉！此视频文件格式暂不支持。";
constexpr const wchar_t* kDamagedNotice = L"抱歉！此文件可能为损坏文件！\n%s";
constexpr const wchar_t* kReading = L"读取中…";
constexpr const wchar_t* kExportWaits = L"读取完成后导出…";
constexpr const wchar_t* kExportWaitsTip = L"列表中还有文件正在读取，读取完成后即开始导出。";
constexpr int kRowScrollStep = 100;

std::atomic<int> GifRowCounter { 0 };  // names GIF rows "Gif%d" for the life of the process

void SetUserData(SkinUI::CControlUI* control, const std::wstring& data)
{
    if (control)
        control->SetUserData(data.c_str());
}

uint64_t FileBytes(const std::wstring& path)
{
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(WideToUtf8(EncoderPath(path)), error);
    return error ? 0 : static_cast<uint64_t>(size);
}

// A GIF holds no more pictures than its clip: asked for a faster rate, the encoder merges the
// repeated pictures and the GIF plays at the clip's own rate. The box offers no rate faster than
// the most pictures a second "原始" writes (`limit`, when that is known), and a choice of one is
// taken back.
void DropRatesFasterThan(ListRow& row, double limit)
{
    constexpr double kSameRate = 0.01;
    SkinUI::CComboUI* combo = ComboOf(row.controls.rate);
    if (!combo || limit <= 0)
        return;
    if (!row.outputRate.empty() && FramesPerSecond(row.outputRate) > limit + kSameRate)
        row.outputRate.clear();
    for (int i = combo->GetCount() - 1; i >= 0; --i)
        if (std::wcstod(combo->GetItemAt(i)->GetText().GetData(), nullptr) > limit + kSameRate)
            combo->RemoveAt(i);
}

int ToInt(const std::wstring& text)
{
    return static_cast<int>(std::wcstol(text.c_str(), nullptr, 10));
}

std::wstring Upper(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towupper(c));
    return text;
}

// The row skin's text from the program's skin archive, which carries the row skins with the rest.
std::wstring RowSkinText(const wchar_t* name)
{
    std::vector<BYTE> bytes;
    if (SkinUI::ReadSkinArchiveItem(name, &bytes) != SkinUI::SkinItemResult::Ok)
        return name;  // the builder reports the missing skin
    return WideFromUtf8(std::string(bytes.begin(), bytes.end()));
}

void ScrollToEnd(SkinUI::CControlUI* list)
{
    auto* container = list ? static_cast<SkinUI::CContainerUI*>(list->GetInterface(L"Container")) : nullptr;
    SkinUI::CScrollBarUI* bar = container ? container->GetVerticalScrollBar() : nullptr;
    if (bar)
        bar->SetScrollPos(container->GetCount() * kRowScrollStep);
}

// Each list page's controls and row skin.
struct ListPage {
    SkinUI::CControlUI* CMainWnd::*list;
    SkinUI::CControlUI* CMainWnd::*placeholder;
    SkinUI::CControlUI* CMainWnd::*footer;
    const wchar_t* skin;
    const wchar_t* exportAll;
};

const ListPage& PageOf(RowPage page)
{
    static const ListPage kPages[] = {
        { &CMainWnd::m_pVideoMergeL, &CMainWnd::m_pVideoMergeAddFile, &CMainWnd::m_pHorOut, L"ListQVideoQMerge.xml", L"AllMerge" },
        { &CMainWnd::m_pVideoGif, &CMainWnd::m_pVideoVerGif, &CMainWnd::m_phorGifInfo, L"List2QVideoQGi2f.xml", L"AllGif" },
        { &CMainWnd::m_pVideoAddfileL, &CMainWnd::m_pVideoAddfile, &CMainWnd::m_pHorAddfileOut, L"ListQVideoQOptimize.xml",
          L"AllVideoAddExport" },
    };
    return kPages[static_cast<int>(page)];
}

}  // namespace

CMainWnd::PendingRows& CMainWnd::PendingFor(RowPage page)
{
    return page == RowPage::Merge ? m_mergePending : page == RowPage::Gif ? m_gifPending : m_clipPending;
}

std::atomic<uint8_t>& CMainWnd::RowsBusyFlag(RowPage page)
{
    return page == RowPage::Merge ? m_bMergeRowsBusy : page == RowPage::Gif ? m_bGifRowsBusy : m_bClipRowsBusy;
}

RowRecords& CMainWnd::ListOf(RowPage page)
{
    return page == RowPage::Merge ? m_mergeRows : page == RowPage::Gif ? m_gifRows : m_clipRows;
}

void CMainWnd::AddListFiles(RowPage page, const std::vector<std::wstring>& paths)
{
    bool added = false, refused = false;
    std::vector<std::wstring> unlisted;  // named in one notice, not dropped without a word
    for (const std::wstring& path : paths) {
        if (IsRefusedVideoFormat(path)) {
            refused = true;
            break;  // the batch ends here
        }
        if (!IsVideoFileName(path.c_str())) {
            unlisted.push_back(path);
            continue;
        }
        if (page == RowPage::Clip && m_clipRows.FindByPath(path))
            continue;  // a clip is listed once: its sub-pages' settings are kept by its file
        if (const ListRow* row = AddListRow(page, path)) {
            QueueRowRead(page, { row->id, path });
            added = true;
        }
    }
    if (added)
        StartRowBuilder(page);
    if (ListOf(page).Empty())
        ShowRowList(page, false);  // nothing was taken: the page's empty state stays
    if (!unlisted.empty())
        ShowNotice(UnlistedFormatNotice(unlisted));
    if (refused)
        ShowNotice(kUnsupportedNotice);
}

void CMainWnd::QueueRowRead(RowPage page, RowRead read)
{
    PendingRows& pending = PendingFor(page);
    std::lock_guard lock(pending.lock);
    pending.reads.push_back(std::move(read));
}

void CMainWnd::StartRowBuilder(RowPage page)
{
    if (RowsBusyFlag(page).exchange(1))
        return;  // the running reader takes the new reads too
    StartWorker([this, page] { BuildRows(page); });
}

void CMainWnd::ShowRowList(RowPage page, bool shown)
{
    const ListPage& parts = PageOf(page);
    SkinUI::CControlUI* placeholder = this->*parts.placeholder;
    SkinUI::CControlUI* list = this->*parts.list;
    Show(placeholder, !shown);
    Show(list, shown);
    Show(this->*parts.footer, shown);
    // The page's work area that holds the list goes with it.
    if (list && placeholder && list->GetParent() && list->GetParent() != placeholder->GetParent())
        list->GetParent()->SetVisible(shown);
}

void CMainWnd::BuildRows(RowPage page)
{
    PendingRows& pending = PendingFor(page);
    for (;;) {
        RowRead read;
        {
            std::lock_guard lock(pending.lock);
            if (pending.reads.empty() || m_bClosing) {
                RowsBusyFlag(page) = 0;  // under the lock: a read queued now starts a new reader
                return;
            }
            // Every file is measured before any thumbnail is made: the rows show their details,
            // and the list's exports can go on, the sooner.
            auto next = std::find_if(pending.reads.begin(), pending.reads.end(), [](const RowRead& r) { return !r.thumbnail; });
            if (next == pending.reads.end())
                next = pending.reads.begin();
            read = std::move(*next);
            pending.reads.erase(next);
            pending.measuring = read.thumbnail ? 0 : read.id;
        }
        if (!read.thumbnail) {
            // The row's removal, or the window's end, leaves the read to nobody: it stops.
            const StillWanted wanted = [this, &pending, id = read.id] { return !m_bClosing && pending.measuring == id; };
            PostUiTask([this, page, id = read.id, measure = MeasureSource(read.path, wanted)] { TakeRowMeasure(page, id, measure); });
            continue;
        }
        std::wstring picture;
        ThumbnailSize fitted;
        const bool made = MakeFirstFrameThumbnail(read.width, read.height, read.path, picture, true, &fitted);
        PostUiTask([this, page, id = read.id, ticket = read.ticket, made, picture, fitted] {
            TakeRowThumbnail(page, id, ticket, made, picture, fitted);
        });
    }
}

void CMainWnd::ShowDamagedNotice(const std::wstring& shownName)
{
    const std::wstring moduleNotice = MediaLibrariesNotice();
    if (!moduleNotice.empty()) {
        if (!std::exchange(m_bMediaModuleTold, true))
            ShowNotice(moduleNotice);
        return;
    }
    ShowNotice(FormatWide(kDamagedNotice, shownName.c_str()));
}

ListRow* CMainWnd::AddListRow(RowPage page, const std::wstring& path)
{
    const ListPage& parts = PageOf(page);
    SkinUI::CControlUI* list = this->*parts.list;
    SkinUI::IContainerUI* rows = RowsOf(list);
    if (rows == nullptr)
        return nullptr;
    SkinUI::CDialogBuilder& builder = page == RowPage::Merge ? m_builderMergeRow
        : page == RowPage::Gif                              ? m_builderGifRow
                                                             : m_builderClipRow;
    // The skin is parsed once; later rows are built from the kept markup.
    SkinUI::CControlUI* control = builder.GetMarkup()->IsValid()
        ? builder.Create(this, &m_pm)
        : builder.Create(RowSkinText(parts.skin).c_str(), nullptr, this, &m_pm);
    if (control == nullptr) {
        wchar_t reason[256] = {};
        builder.GetLastErrorMessage(reason, 256);
        printf("Main window: row skin %s could not be built: %s\n", WideToUtf8(parts.skin).c_str(),
               WideToUtf8(reason).c_str());
        return nullptr;
    }
    control->SetUserData(path.c_str());
    if (!rows->Add(control)) {  // the list owns the row from here
        delete control;
        return nullptr;
    }
    ListRow& row = ListOf(page).Add(page, path);
    row.controls = BindRowControls(control, page);
    row.name = path;
    SplitFileNameW(row.name, row.extension);
    if (page == RowPage::Gif) {
        row.gifTag = FormatWide(L"Gif%d", ++GifRowCounter);
        row.outputName = row.name;
    }
    ShowRowFile(row);
    // A row added while its list's job runs is as undeletable as the others until the job ends.
    if ((page == RowPage::Gif && m_bGifRunning) || (page == RowPage::Clip && m_bClipRunning))
        EnableRowDelete(row.controls, false);
    if (page == RowPage::Merge)
        UpdateMergeLinkIcons();
    else
        list->NeedParentUpdate();
    if (page != RowPage::Clip)
        ScrollToEnd(list);
    return &row;
}

void CMainWnd::ShowRowFile(ListRow& row)
{
    const RowControls& c = row.controls;
    SetText(c.title, row.name);
    SetText(c.format, FormatWide(L"格式:%s", Upper(row.extension).c_str()));
    SetText(c.duration, FormatWide(L"时长:%s", kReading));
    SetText(c.size, SizeText(FileBytes(row.path)));
    SetText(c.resolution, ResolutionText(L"", L""));
    SetUserData(c.fill, row.gifTag);
    SetText(c.outputName, row.outputName);
    SetUserData(c.outputName, row.gifTag);
    c.row->SetVisible(true);
    ShowRowListed(row);
}

void CMainWnd::ShowRowDetails(ListRow& row)
{
    const RowControls& c = row.controls;
    const MediaDetails& d = row.measure->details;
    SetUserData(c.duration, d.durationMs);
    SetText(c.duration, FormatWide(L"时长:%s", d.clockText.c_str()));
    SetText(c.resolution, ResolutionText(d.width, d.height));
    SetUserData(c.resolution, row.Resolution());
    SetUserData(c.muteHolder, d.noAudio ? L"mute" : L"");
    if (row.page == RowPage::Clip)
        SetUserData(c.aspectHolder, d.aspect);
    // A GIF is written at the shape shown; the exports of the other lists take the stored size.
    SetText(c.outputSize, row.page == RowPage::Gif ? FormatWide(L"%ldx%s", row.ShownWidth(), d.height.c_str()) : row.Resolution());
    SetText(c.outputLength, d.clockText);
    SetUserData(c.rate, d.frameRate);
    if (row.page == RowPage::Gif)
        ShowGifRowRate(row);
}

void CMainWnd::ShowGifRowRate(ListRow& row)
{
    if (!row.measure)
        return;
    const StreamEnds& streams = row.measure->source.streams;
    const std::wstring own = GifFrameRate(streams, row.FrameRate());
    DropRatesFasterThan(row, GifPicturesPerSecond(streams, row.FrameRate()));
    // "原始" of a clip faster than a GIF can time is written at the fastest rate a GIF plays: the
    // box shows that rate instead. The box offers no other rate a GIF cannot time.
    if (!row.outputRate.empty() || own != kFastestGifRate)
        return;
    row.outputRate = kFastestGifRate;
    SkinUI::CComboUI* combo = ComboOf(row.controls.rate);
    for (int i = 0; combo && i < combo->GetCount(); ++i)
        if (combo->GetItemAt(i)->GetText() == kFastestGifRate)
            combo->SelectItem(i, false);
}

void CMainWnd::ShowRowListed(ListRow& row)
{
    const bool listed = row.Listed();
    if (SkinUI::CControlUI* button = row.controls.exportButton)
        button->SetEnabled(listed);
    ShowExportTip(row, false);
    for (SkinUI::CControlUI* subPage : row.controls.subPages)
        Enable(subPage, listed);
}

void CMainWnd::TakeRowMeasure(RowPage page, RowId id, const SourceMeasure& measure)
{
    ListRow* row = ListOf(page).Find(id);
    if (row == nullptr)
        return;  // removed while it was read
    if (!measure.loadable) {
        const std::wstring path = row->path;
        RemoveListRow(page, id);  // first: the notice's own loop must find the row gone
        ShowUnloadableNotice(path);
        GoOnWithWaitingExport(page);  // the others, after the notice
        return;
    }
    row->measure = RowMeasure { measure.details, measure.source };
    ShowRowDetails(*row);
    QueueRowRead(page, { id, row->path, true, static_cast<int>(row->ShownWidth()), ToInt(measure.details.height), row->thumbnail.Ask() });
    StartRowBuilder(page);
}

void CMainWnd::TakeRowThumbnail(RowPage page, RowId id, TicketSlot::Ticket ticket, bool made, const std::wstring& picture,
                                ThumbnailSize fitted)
{
    ListRow* row = ListOf(page).Find(id);
    const bool asked = row && row->thumbnail.Answer(ticket);  // not for a file the row has let go of
    if (!asked || !made) {
        if (!picture.empty())
            ForgetWorkPictures(*this, { picture });
        // A file whose first picture cannot be made is damaged, and goes; a row that took another
        // file keeps the picture it had.
        if (asked && !row->pictured) {
            const std::wstring path = row->path;
            RemoveListRow(page, id);
            ShowUnloadableNotice(path);
            GoOnWithWaitingExport(page);
        }
        return;
    }
    // The old thumbnail goes once the new one shows.
    const std::vector<std::wstring> replaced = ShownWorkPictures(row->controls.picture);
    row->picture = picture;
    row->fitted = fitted;
    row->pictured = true;
    if (SkinUI::CControlUI* shown = row->controls.picture)
        shown->SetForeImage(ThumbnailImage(picture, static_cast<int>(row->ShownWidth()), ToInt(row->Height()), fitted).c_str());
    ForgetWorkPictures(*this, replaced);
    ShowRowListed(*row);
    GoOnWithWaitingExport(page);
}

void CMainWnd::RemoveListRow(RowPage page, RowId id)
{
    RowRecords& list = ListOf(page);
    ListRow* row = list.Find(id);
    if (row == nullptr)
        return;
    {
        PendingRows& pending = PendingFor(page);
        std::lock_guard lock(pending.lock);
        std::erase_if(pending.reads, [id](const RowRead& read) { return read.id == id; });
        RowId measured = id;
        pending.measuring.compare_exchange_strong(measured, 0);
    }
    if (page == RowPage::Gif)
        RemoveQueuedGif(row->gifTag);
    else if (page == RowPage::Clip)
        RemoveQueuedClip(row->path);
    std::vector<std::wstring> pictures = ShownWorkPictures(row->controls.row);
    if (row->clip)
        for (std::wstring& picture : RecordWorkPictures(*row->clip))
            pictures.push_back(std::move(picture));
    SkinUI::IContainerUI* rows = RowsOf(this->*PageOf(page).list);
    if (rows)
        rows->Remove(row->controls.row);  // the list deletes the control
    list.Remove(id);
    ForgetWorkPictures(*this, pictures);
    if (list.Empty())
        ShowRowList(page, false);
    if (page == RowPage::Merge)
        UpdateMergeLinkIcons();
}

bool CMainWnd::ExportWhenListed(RowPage page, const wchar_t* button)
{
    RowRecords& list = ListOf(page);
    if (list.AllListed())
        return false;
    list.waitingExport = button;
    if (SkinUI::CControlUI* exportAll = m_pm.FindControl(PageOf(page).exportAll)) {
        if (list.exportText.empty())
            list.exportText = exportAll->GetText().GetData();
        exportAll->SetText(kExportWaits);
        exportAll->SetToolTip(kExportWaitsTip);
        exportAll->SetEnabled(false);
    }
    return true;
}

std::wstring CMainWnd::StopWaitingExport(RowPage page)
{
    RowRecords& list = ListOf(page);
    const std::wstring button = std::exchange(list.waitingExport, std::wstring());
    SkinUI::CControlUI* exportAll = m_pm.FindControl(PageOf(page).exportAll);
    if (button.empty() || exportAll == nullptr)
        return button;
    exportAll->SetText(list.exportText.c_str());
    exportAll->SetToolTip(L"");
    exportAll->SetEnabled(true);
    return button;
}

void CMainWnd::GoOnWithWaitingExport(RowPage page)
{
    RowRecords& list = ListOf(page);
    if (list.waitingExport.empty() || !list.AllListed())
        return;
    const std::wstring button = StopWaitingExport(page);
    if (!list.Empty())
        RunListExport(*this, button.c_str());
}

void CMainWnd::RefillClipRow(ListRow& row, const std::wstring& path, const RowMeasure& measure)
{
    row.path = path;
    row.name = path;
    SplitFileNameW(row.name, row.extension);
    row.measure = measure;
    if (row.clip) {
        row.clip->path = path.c_str();
        row.clip->durationMsText = measure.details.durationMs.c_str();
    }
    row.controls.row->SetUserData(path.c_str());
    ShowRowFile(row);
    ShowRowDetails(row);
    // The old thumbnail stays until the new one is made.
    QueueRowRead(RowPage::Clip, { row.id, path, true, static_cast<int>(row.ShownWidth()), ToInt(row.Height()), row.thumbnail.Ask() });
    StartRowBuilder(RowPage::Clip);
}

void CMainWnd::ResetClipRowState()
{
    ListRow* row = m_clipEdit ? m_clipRows.Find(m_clipEdit->clipRow) : nullptr;
    if (row == nullptr)
        return;
    const RowControls& c = row->controls;
    Show(c.open, false);
    Show(c.exportButton, true);
    if (c.fill)
        c.fill->SetFixedWidth(0);
    Show(c.doneMark, false);  // the done mark belongs to an export of what the row held before
}

void CMainWnd::UpdateMergeLinkIcons()
{
    const int n = static_cast<int>(m_mergeRows.Size());
    int i = 0;
    for (const auto& row : m_mergeRows) {
        const bool first = i == 0, last = i == n - 1;
        ++i;
        const RowControls& c = row->controls;
        const wchar_t* upper = n == 1 || first ? L"" : L"file='images/lianjie_02.png' ";
        const wchar_t* lower = n == 1 || last ? L"" : L"file='images/lianjie_01.png' ";
        for (SkinUI::CControlUI* label : c.upper)
            if (label)
                label->SetBkImage(upper);
        for (SkinUI::CControlUI* label : c.lower)
            if (label)
                label->SetBkImage(lower);
        Show(c.down, n > 1 && !last);
        Show(c.up, n > 1 && !first);
    }
}
