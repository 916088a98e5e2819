// The merge, GIF and multi-clip pages' buttons and their rows' buttons: adding files and folders,
// renaming a row's output in place, removing and moving rows, clearing a list, opening an output,
// and the exports of the three lists.
//
// The GIF and clip-list exports show their progress in their rows, and a row's export pressed
// while such a job runs hands the row to that job. Clearing a list stops its job, and its rows go
// once the job has let go of them (the job hands that back to the UI thread, which never waits for
// it); the job's rows are reached only through views that look the row up again on the UI thread,
// so a removed row is never touched.

#include <algorithm>
#include <cwchar>
#include <functional>
#include <memory>
#include <utility>

#include "base/FileHelpers.h"
#include "base/StringHelpers.h"
#include "editor/dialogs/MessageWnd.h"
#include "editor/dialogs/WaterTextUI.h"
#include "editor/mainwnd/ControlAccess.h"
#include "editor/mainwnd/ListRowViews.h"
#include "editor/mainwnd/MainWnd.h"
#include "editor/mainwnd/OutputName.h"
#include "editor/mainwnd/PageCommands.h"
#include "editor/mainwnd/PageMedia.h"
#include "editor/mainwnd/WorkPictures.h"
#include "platform/Windows.h"

using namespace control_access;

namespace {

constexpr const wchar_t* kRowNotSetNotice = L"抱歉！您未进行添加设置请先进行添加设置\n";
constexpr const wchar_t* kNoneSetNotice = L"抱歉！您未进行添加设置请先进行添加设置！\n";
// A cleared list's rows go at the latest this long after the clear, whatever its job does.
constexpr int kJobStopWaitMs = 10000;

using RowPage = CMainWnd::RowPage;

// Items join a list export's queue only while it runs, under the queue's lock, so that an item is
// either taken by the running export or starts a new one.
template <class Item>
bool AppendWhileRunning(std::mutex& lock, const std::atomic<uint8_t>& running, std::vector<Item>& queue,
                        const std::vector<Item>& items)
{
    std::lock_guard guard(lock);
    if (!running)
        return false;
    queue.insert(queue.end(), items.begin(), items.end());
    return true;
}

template <class Item, class Matches>
void RemoveWaiting(std::mutex& lock, std::vector<Item>& queue, Matches matches)
{
    std::lock_guard guard(lock);
    queue.erase(std::remove_if(queue.begin(), queue.end(), matches), queue.end());
}

// Ends a list export. `then` runs on the UI thread (the caller's) once its job has let go of its
// rows, or after `timeoutMs`; the first of the two runs it, the other finds it run.
template <class Item>
void StopListJob(CMainWnd& main, std::mutex& lock, std::atomic<uint8_t>& running, std::vector<Item>& queue,
                 const int& inside, std::vector<std::function<void()>>& afterLeaving, int timeoutMs,
                 std::function<void()> then)
{
    auto pending = std::make_shared<std::function<void()>>(std::move(then));
    const auto runOnce = [pending] {
        if (std::function<void()> run = std::exchange(*pending, nullptr))
            run();
    };
    bool jobInside = false;
    {
        std::lock_guard guard(lock);
        running = 0;
        queue.clear();  // its rows are going: a later export starts from an empty queue
        jobInside = inside > 0;
        if (jobInside)
            afterLeaving.push_back(runOnce);
    }
    if (jobInside)
        main.PostUiTask(timeoutMs, runOnce);
    else
        runOnce();
}

// The last job to leave hands what waited for it to the UI thread.
void LeaveListJob(CMainWnd& main, std::mutex& lock, int& inside, std::vector<std::function<void()>>& afterLeaving)
{
    std::vector<std::function<void()>> waiting;
    {
        std::lock_guard guard(lock);
        if (--inside == 0)
            waiting.swap(afterLeaving);
    }
    for (std::function<void()>& task : waiting)
        main.PostUiTask(std::move(task));
}

RowPage SelectedListPage(CMainWnd& main)
{
    return IsChecked(main.m_ptabGIF) ? RowPage::Gif : IsChecked(main.m_ptabAdd) ? RowPage::Clip : RowPage::Merge;
}

std::wstring UserData(SkinUI::CControlUI* control)
{
    return control ? std::wstring(control->GetUserData().GetData()) : std::wstring();
}

// ---- adding ----

// The chosen files become rows of the selected list page. A refused last choice is named in its
// notice; the others are listed all the same.
void AddFiles(CMainWnd& main, SkinUI::CControlUI*)
{
    const size_t before = main.m_vecChosenFiles.size();
    const std::wstring last = main.ChooseMediaFiles(true).GetData();
    std::vector<std::wstring> chosen;
    for (size_t i = before; i < main.m_vecChosenFiles.size(); ++i)
        if (!(IsVideoFileName(main.m_vecChosenFiles[i].GetData()) && IsRefusedVideoFormat(main.m_vecChosenFiles[i].GetData())))
            chosen.emplace_back(main.m_vecChosenFiles[i].GetData());
    main.m_vecChosenFiles.resize(before);
    main.RefuseVideoFormat(last);
    if (chosen.empty())
        return;
    const RowPage page = SelectedListPage(main);
    main.ShowRowList(page);
    main.AddListFiles(page, chosen);
}

void AddFolder(CMainWnd& main, SkinUI::CControlUI*)
{
    const size_t before = main.m_vecChosenFiles.size();
    main.ChooseFolder();
    if (!main.ListOf(SelectedListPage(main)).Empty())
        main.ShowRowList(SelectedListPage(main));
    main.m_vecChosenFiles.resize(before);
}

// ---- clearing and removing ----

std::vector<RowId> RowIds(CMainWnd& main, RowPage page)
{
    std::vector<RowId> ids;
    for (const auto& row : main.ListOf(page))
        ids.push_back(row->id);
    return ids;
}

// The rows the clear was pressed for go; rows added since stay.
void ClearRows(CMainWnd& main, RowPage page, const std::vector<RowId>& ids)
{
    for (RowId id : ids)
        main.RemoveListRow(page, id);
    if (main.ListOf(page).Empty())
        main.ShowRowList(page, false);
}

void ClearList(CMainWnd& main, SkinUI::CControlUI*)
{
    const RowPage page = SelectedListPage(main);
    main.StopWaitingExport(page);  // there is nothing left to export
    auto clear = [&main, page, ids = RowIds(main, page)] { ClearRows(main, page, ids); };
    if (page == RowPage::Gif)
        main.StopGifJob(kJobStopWaitMs, std::move(clear));
    else if (page == RowPage::Clip)
        main.StopClipJob(kJobStopWaitMs, std::move(clear));
    else
        clear();
}

void RemoveRowOf(CMainWnd& main, RowPage page, SkinUI::CControlUI* sender)
{
    const ListRow* row = main.ListOf(page).FindByControl(sender);
    if (row == nullptr)
        return;
    main.RemoveListRow(page, row->id);
    main.GoOnWithWaitingExport(page);  // the row that was read is gone: the others may go
}

// A move past either end keeps the order: the row stays where it is.
void MoveMergeRow(CMainWnd& main, SkinUI::CControlUI* sender, int step)
{
    const ListRow* row = main.m_mergeRows.FindByControl(sender);
    SkinUI::IContainerUI* rows = RowsOf(main.m_pVideoMergeL);
    if (row == nullptr || rows == nullptr)
        return;
    if (main.m_mergeRows.Move(row->id, step))
        rows->SetItemIndex(row->controls.row, main.m_mergeRows.IndexOf(row->id));
    main.UpdateMergeLinkIcons();
}

void OpenOutput(CMainWnd&, SkinUI::CControlUI* sender)
{
    const std::wstring parameters = L" /select, \"" + UserData(sender) + L"\"";
    ::ShellExecuteW(nullptr, L"open", L"explorer", parameters.c_str(), nullptr, SW_SHOWDEFAULT);
}

// ---- GIF and clip-list exports ----

// How a list's export reaches its job (hand items to the running job, empty the queue, queue one
// item) and how its rows show that they wait for it.
template <typename Item>
struct RowExport {
    bool (CMainWnd::*offerToRunningJob)(const std::vector<Item>&);
    void (CMainWnd::*clearQueue)();
    void (CMainWnd::*queue)(const Item&);
    void (*showWaiting)(CMainWnd& main, RowId row);
};

// What an export of rows takes: each row's items, and the rows that show they wait for them; with
// nothing to take, the notice that says why (none: nothing is said).
template <typename Item>
struct RowBatch {
    std::vector<Item> items;
    std::vector<RowId> rows;
    const wchar_t* notice = nullptr;
};

// The rows' items go to their list's running job, or start the export `launch` with a queue of
// just these. The rows show that they wait only once an export has them: the settings dialog and
// its cancel leave every row as it was, and a cancel takes back what it queued, so a later export
// does not convert these rows. Each row shows its run when the job starts it (the row views).
// It all happens in the export's turn among the window's boxes, so its dialog never comes up over
// another box; the rows are gathered then, as they stand, so a row removed meanwhile is not taken.
template <typename Item>
void ExportRows(CMainWnd& main, const RowExport<Item>& list, std::function<RowBatch<Item>()> gather, const wchar_t* launch)
{
    main.RaiseBox([&main, list, gather = std::move(gather), launch] {
        const RowBatch<Item> batch = gather();
        if (batch.items.empty()) {
            if (batch.notice)
                CMessageWnd::Show(main.GetHWND(), { batch.notice, L"", L"", L"确定" });  // this turn's own box
            return;
        }
        const auto showWaiting = [&] {
            for (RowId row : batch.rows)
                list.showWaiting(main, row);
        };
        if ((main.*list.offerToRunningJob)(batch.items)) {
            showWaiting();
            return;
        }
        (main.*list.clearQueue)();
        for (const Item& item : batch.items)
            (main.*list.queue)(item);
        if (main.RunExportLaunch(launch)) {
            showWaiting();
            return;
        }
        (main.*list.clearQueue)();
    });
}

// A row waiting for its turn keeps what it shows (an earlier run's result included); only its
// export button stops taking presses, so it is not queued twice.
void ShowRowQueued(CMainWnd& main, RowId id)
{
    const ListRow* row = main.m_gifRows.Find(id);
    if (row == nullptr)
        row = main.m_clipRows.Find(id);
    if (row && row->controls.exportButton) {
        row->controls.exportButton->SetEnabled(false);
        ShowExportTip(*row, true);
    }
}

// The queued copy of a GIF row: its output name is the row's (an in-place rename counts), made
// safe for a file name.
GifListItem GifQueueItem(const ListRow& row)
{
    GifListItem item;
    item.filePath = row.path.c_str();
    item.outputName = SafeOutputName(row.outputName, row.name).c_str();
    item.frameRate = (row.outputRate.empty() ? row.FrameRate() : row.outputRate).c_str();
    item.rowName = row.gifTag.c_str();
    item.width = row.Width().c_str();
    item.height = row.Height().c_str();
    item.duration = row.DurationMs();
    if (row.measure)
        item.source = row.measure->source;
    return item;
}

constexpr RowExport<GifListItem> kGifExport { &CMainWnd::OfferGifToRunningJob, &CMainWnd::ClearGifQueue,
                                              &CMainWnd::AddGifToQueue, ShowRowQueued };

void ExportGifRow(CMainWnd& main, SkinUI::CControlUI* sender)
{
    const ListRow* pressed = main.m_gifRows.FindByControl(sender);
    if (pressed == nullptr)
        return;
    ExportRows<GifListItem>(main, kGifExport, [&main, id = pressed->id] {
        const ListRow* row = main.m_gifRows.Find(id);
        return row && row->Listed() ? RowBatch<GifListItem> { { GifQueueItem(*row) }, { id } } : RowBatch<GifListItem> {};
    }, L"VideoGIF");
}

// Every row of the list: a press while rows are read waits for them.
void ExportAllGifs(CMainWnd& main, SkinUI::CControlUI*)
{
    ExportRows<GifListItem>(main, kGifExport, [&main] {
        RowBatch<GifListItem> batch;
        if (main.ExportWhenListed(RowPage::Gif, L"AllGif"))
            return batch;
        for (const auto& row : main.m_gifRows) {
            batch.items.push_back(GifQueueItem(*row));
            batch.rows.push_back(row->id);
        }
        return batch;
    }, L"AllGif");
}

// ---- clip-list exports ----

void SetSubPageButtonsUsable(const ListRow& row, bool usable)
{
    for (SkinUI::CControlUI* button : row.controls.subPages)
        if (button)
            button->SetMouseEnabled(usable);
}

// The export entry of the clip in this row, when its sub-pages saved settings: its size and frame
// rate (no slower than 24), and the row's view for the job.
std::vector<ClipExportEntry> ClipEntries(CMainWnd& main, const ListRow& row)
{
    if (!row.clip || !row.measure)
        return {};
    const std::wstring rate = row.FrameRate();
    ClipExportEntry entry = MakeClipExportEntry(*row.clip, row.Width(), row.Height(),
                                                std::wcstol(rate.c_str(), nullptr, 10) < 24 ? L"24" : rate);
    entry.row = main.RowViews().ClipRow(row.id, row.Mute(), row.Resolution());
    entry.source = row.measure->source;
    return { std::move(entry) };
}

// A clip waiting for its export is not edited meanwhile: the export has its settings already.
void ShowClipRowWaiting(CMainWnd& main, RowId id)
{
    ShowRowQueued(main, id);
    if (const ListRow* row = main.m_clipRows.Find(id))
        SetSubPageButtonsUsable(*row, false);
}

constexpr RowExport<ClipExportEntry> kClipExport { &CMainWnd::OfferClipToRunningJob, &CMainWnd::ClearClipQueue,
                                                   &CMainWnd::QueueClipExport, ShowClipRowWaiting };

void ExportClipRow(CMainWnd& main, SkinUI::CControlUI* sender)
{
    const ListRow* row = main.m_clipRows.FindByControl(sender);
    if (row == nullptr)
        return;
    ExportRows<ClipExportEntry>(main, kClipExport, [&main, id = row->id] {
        const ListRow* now = main.m_clipRows.Find(id);
        if (now == nullptr)
            return RowBatch<ClipExportEntry> {};  // removed while the export waited its turn
        return RowBatch<ClipExportEntry> { ClipEntries(main, *now), { id }, kRowNotSetNotice };
    }, L"OptimizeStart");
}

// The clips with saved settings, in the order they were saved.
RowBatch<ClipExportEntry> SavedClips(CMainWnd& main)
{
    std::vector<const ListRow*> saved;
    for (const auto& row : main.m_clipRows)
        if (row->clip)
            saved.push_back(row.get());
    std::sort(saved.begin(), saved.end(), [](const ListRow* a, const ListRow* b) { return a->clipSaved < b->clipSaved; });
    RowBatch<ClipExportEntry> batch;
    for (const ListRow* row : saved) {
        for (ClipExportEntry& entry : ClipEntries(main, *row))
            batch.items.push_back(std::move(entry));
        batch.rows.push_back(row->id);
    }
    return batch;
}

// The clips with saved settings, in the order they were saved: a press while rows are read waits
// for them, as the merge and GIF lists do, so that none of them is left out.
void ExportAllClips(CMainWnd& main, SkinUI::CControlUI*)
{
    ExportRows<ClipExportEntry>(main, kClipExport, [&main] {
        if (main.ExportWhenListed(RowPage::Clip, L"AllVideoAddExport"))
            return RowBatch<ClipExportEntry> {};
        RowBatch<ClipExportEntry> batch = SavedClips(main);
        batch.notice = kNoneSetNotice;
        return batch;
    }, L"AllVideoAddExport");
}

// ---- merge export ----

// Every row of the list: a press while rows are read waits for them.
void ExportMerge(CMainWnd& main, SkinUI::CControlUI*)
{
    if (!main.ExportWhenListed(RowPage::Merge, L"AllMerge"))
        main.LaunchExport(L"AllMerge");  // the launch takes the rows
}

const PageCommandTable& Commands()
{
    static const PageCommandTable commands = {
        { L"addFile", AddFiles },
        { L"AddMergeFile", AddFiles },
        { L"GIFAddFile", AddFiles },
        { L"addFolder", AddFolder },
        { L"transfrom_Text_pic", StartRowRename },
        { L"clearList", ClearList },
        { L"CloseList", [](CMainWnd& m, SkinUI::CControlUI* s) { RemoveRowOf(m, RowPage::Merge, s); } },
        { L"Down", [](CMainWnd& m, SkinUI::CControlUI* s) { MoveMergeRow(m, s, 1); } },
        { L"up", [](CMainWnd& m, SkinUI::CControlUI* s) { MoveMergeRow(m, s, -1); } },
        { L"CloseGifList", [](CMainWnd& m, SkinUI::CControlUI* s) { RemoveRowOf(m, RowPage::Gif, s); } },
        { L"CloseVideoAdd", [](CMainWnd& m, SkinUI::CControlUI* s) { RemoveRowOf(m, RowPage::Clip, s); } },
        { L"GifOpen", OpenOutput },
        { L"Open", OpenOutput },
        { L"AllMerge", ExportMerge },
        { L"VideoGIF", ExportGifRow },
        { L"AllGif", ExportAllGifs },
        { L"OptimizeStart", ExportClipRow },
        { L"AllVideoAddExport", ExportAllClips },
    };
    return commands;
}

}  // namespace

void RunListPageCommand(CMainWnd& main, SkinUI::TNotifyUI& msg)
{
    RunPageCommand(Commands(), main, msg);
}

void RunListExport(CMainWnd& main, const wchar_t* button)
{
    const auto command = Commands().find(button);
    if (command != Commands().end())
        command->second(main, main.GetPaintManager().FindControl(button));
}

ListRowViews& CMainWnd::RowViews()
{
    return *m_listViews;
}

bool CMainWnd::OfferGifToRunningJob(const std::vector<GifListItem>& items)
{
    return AppendWhileRunning(m_gifQueueLock, m_bGifRunning, m_vecGifQueue, items);
}

bool CMainWnd::OfferClipToRunningJob(const std::vector<ClipExportEntry>& entries)
{
    return AppendWhileRunning(m_clipQueueLock, m_bClipRunning, m_vecExportQueue, entries);
}

void CMainWnd::ClearGifQueue()
{
    std::lock_guard lock(m_gifQueueLock);
    m_vecGifQueue.clear();
}

void CMainWnd::ClearClipQueue()
{
    std::lock_guard lock(m_clipQueueLock);
    m_vecExportQueue.clear();
}

void CMainWnd::RemoveQueuedGif(const std::wstring& rowName)
{
    RemoveWaiting(m_gifQueueLock, m_vecGifQueue,
                  [&rowName](const GifListItem& item) { return std::wstring(item.rowName.GetData()) == rowName; });
}

void CMainWnd::RemoveQueuedClip(const std::wstring& clipPath)
{
    RemoveWaiting(m_clipQueueLock, m_vecExportQueue,
                  [&clipPath](const ClipExportEntry& entry) { return entry.clipPath == clipPath; });
}

void CMainWnd::StopGifJob(int timeoutMs, std::function<void()> then)
{
    StopListJob(*this, m_gifQueueLock, m_bGifRunning, m_vecGifQueue, m_nGifJobsInside, m_afterGifJobs, timeoutMs,
                std::move(then));
}

void CMainWnd::StopClipJob(int timeoutMs, std::function<void()> then)
{
    StopListJob(*this, m_clipQueueLock, m_bClipRunning, m_vecExportQueue, m_nClipJobsInside, m_afterClipJobs, timeoutMs,
                std::move(then));
}

void CMainWnd::LeaveGifJob()
{
    LeaveListJob(*this, m_gifQueueLock, m_nGifJobsInside, m_afterGifJobs);
}

void CMainWnd::LeaveClipJob()
{
    LeaveListJob(*this, m_clipQueueLock, m_nClipJobsInside, m_afterClipJobs);
}
