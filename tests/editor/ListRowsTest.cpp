// The list rows of the merge, GIF and multi-clip pages, and files dropped on the window: rows are
// built from the row skins in queue order with their texts, records and connectors, and a drop
// reaches the page that is showing.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "BuildIdentity.h"
#include "IncomingFilesFixture.h"
#include "editor/mainwnd/ListRowViews.h"
#include "media/FailureCause.h"
#include "media/MediaLibraries.h"

namespace {

SkinUI::IContainerUI* Rows(SkinUI::CControlUI* list)
{
    return static_cast<SkinUI::IContainerUI*>(list->GetInterface(L"IContainer"));
}

// Copies of one made clip under distinct names.
std::vector<std::wstring> Copies(const std::wstring& clip, const std::string& stem, int count)
{
    std::vector<std::wstring> paths;
    for (int i = 0; i < count; ++i) {
        const std::string path = EditorScratchFolder() + "/media/" + stem + std::to_string(i) + ".mp4";
        std::filesystem::copy_file(WideToUtf8(clip), path, std::filesystem::copy_options::overwrite_existing);
        paths.push_back(AnsiToWide(path));
    }
    return paths;
}

class ListRows : public incoming::MainWindowFixture {
protected:
    void Queue(CMainWnd::RowPage page, const std::vector<std::wstring>& paths)
    {
        window->ShowRowList(page);
        window->AddListFiles(page, paths);
    }
};

}  // namespace

// Files added to every page while the pages' readers already run each get one row, at once and in
// the order added; the records follow their rows, and each row is listed once read. What is tested
// is the rows and their readers, not the encoder: the thumbnails come from a stand-in that copies
// one made picture.
TEST_F(ListRows, FilesAddedWhileTheReadersRunEachGetOneRowAtOnceInOrder)
{
    constexpr int kFiles = 6;
    constexpr CMainWnd::RowPage kPages[] = { CMainWnd::RowPage::Merge, CMainWnd::RowPage::Gif, CMainWnd::RowPage::Clip };
    const std::wstring clip = incoming::VideoWithSound("row.mp4", 1);
    ASSERT_FALSE(clip.empty());
    const std::wstring thumbnails = incoming::ThumbnailMakerStandIn();
    ASSERT_FALSE(thumbnails.empty());
    const std::vector<std::wstring> files = Copies(clip, "many ", kFiles);
    CMainWnd& w = *window;
    w.m_strEncoder = thumbnails.c_str();
    for (CMainWnd::RowPage page : kPages)
        w.ShowRowList(page);
    for (int i = 0; i < kFiles; ++i) {
        for (CMainWnd::RowPage page : kPages)
            w.AddListFiles(page, { files[i] });
        platform::headless::PumpMessages();  // earlier rows' results come in between
    }
    for (SkinUI::CControlUI* list : { w.m_pVideoMergeL, w.m_pVideoGif, w.m_pVideoAddfileL })
        EXPECT_EQ(Rows(list)->GetCount(), kFiles) << "a row shows from the moment its file is added";
    // A thumbnail run a row on each page, each seconds at most on a loaded sanitizer build.
    ASSERT_TRUE(Settle(kFiles * 3 * 5000));
    for (CMainWnd::RowPage page : kPages) {
        SkinUI::CControlUI* list = page == CMainWnd::RowPage::Merge ? w.m_pVideoMergeL
            : page == CMainWnd::RowPage::Gif                        ? w.m_pVideoGif
                                                                    : w.m_pVideoAddfileL;
        SCOPED_TRACE(WideToUtf8(list->GetName().GetData()));
        ASSERT_EQ(Rows(list)->GetCount(), kFiles);
        ASSERT_EQ(w.ListOf(page).Size(), static_cast<size_t>(kFiles));
        int i = 0;
        for (const auto& row : w.ListOf(page)) {  // the records follow their rows, in the order added
            EXPECT_EQ(row->controls.row, Rows(list)->GetItemAt(i));
            EXPECT_EQ(row->path, files[i]);
            EXPECT_TRUE(row->Listed());
            ++i;
        }
    }
    for (const auto& row : w.m_gifRows)
        EXPECT_EQ(std::wstring(At(row->controls.row, { 0 })->GetUserData().GetData()), row->gifTag);
    EXPECT_EQ(w.m_bMergeRowsBusy, 0);
}

TEST_F(ListRows, RowsCarryTheirTextsAndTheMergeConnectors)
{
    const std::wstring clip = incoming::VideoWithSound("wide.mp4", 1);
    const std::wstring silent = incoming::MakeMedia("mute.mp4", "-f lavfi -i testsrc=size=320x240 -t 1" + incoming::kH264);
    ASSERT_FALSE(clip.empty());
    CMainWnd& w = *window;
    Queue(CMainWnd::RowPage::Merge, { clip, silent, clip });
    Queue(CMainWnd::RowPage::Clip, { clip, clip, silent });
    Queue(CMainWnd::RowPage::Gif, { clip, clip });
    ASSERT_TRUE(Settle());

    ASSERT_EQ(Rows(w.m_pVideoMergeL)->GetCount(), 3);
    incoming::ShowPageOf(w, w.m_pVideoMergeL);
    ASSERT_EQ(Rows(w.m_pVideoAddfileL)->GetCount(), 2);  // a clip is listed once
    ASSERT_EQ(Rows(w.m_pVideoGif)->GetCount(), 2);
    SkinUI::CControlUI* first = Rows(w.m_pVideoMergeL)->GetItemAt(0);
    EXPECT_TRUE(first->IsVisible());
    EXPECT_EQ(TextOf(At(first, { 2, 0, 1 })), L"wide");
    EXPECT_EQ(TextOf(At(first, { 2, 1, 0 })), L"格式:MP4");
    EXPECT_EQ(TextOf(At(first, { 2, 1, 1 })), L"时长:00:00:01");
    EXPECT_EQ(TextOf(At(first, { 2, 2, 1 })), L"分辨率:320x240");
    EXPECT_EQ(std::wstring(At(first, { 2, 2, 1 })->GetUserData().GetData()), L"320x240");
    EXPECT_EQ(TextOf(At(first, { 2, 2, 0 })).rfind(L"大小: 0.0", 0), 0u);
    EXPECT_EQ(std::wstring(At(first, { 3 })->GetUserData().GetData()), L"");
    EXPECT_EQ(std::wstring(At(Rows(w.m_pVideoMergeL)->GetItemAt(1), { 3 })->GetUserData().GetData()), L"mute");
    // Connectors and move buttons: first row only "Down", last only "up", the middle both.
    struct Want { bool down, up; std::wstring upper, lower; };
    const Want wants[] = { { true, false, L"", L"file='images/lianjie_01.png' " },
                           { true, true, L"file='images/lianjie_02.png' ", L"file='images/lianjie_01.png' " },
                           { false, true, L"file='images/lianjie_02.png' ", L"" } };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        SkinUI::CControlUI* row = Rows(w.m_pVideoMergeL)->GetItemAt(i);
        EXPECT_EQ(At(row, { 5, 1, 1 })->IsVisible(), wants[i].down);
        EXPECT_EQ(At(row, { 5, 1, 2 })->IsVisible(), wants[i].up);
        EXPECT_EQ(std::wstring(At(row, { 4, 0 })->GetBkImage().GetData()), wants[i].upper);
        EXPECT_EQ(std::wstring(At(row, { 2, 3 })->GetBkImage().GetData()), wants[i].lower);
    }
    SkinUI::CControlUI* gif = Rows(w.m_pVideoGif)->GetItemAt(0);
    EXPECT_EQ(TextOf(At(gif, { 2, 4, 0, 0 })), L"wide");
    EXPECT_EQ(TextOf(At(gif, { 2, 4, 1, 3 })), L"320x240");
    EXPECT_EQ(TextOf(At(gif, { 2, 4, 2, 1 })), L"00:00:01");
    EXPECT_EQ(std::wstring(At(gif, { 2, 4, 2, 3 })->GetUserData().GetData()), L"25");
    EXPECT_NE(std::wstring(At(gif, { 1, 0 })->GetForeImage().GetData()).find(L"dest='11,0,117,80'"), std::wstring::npos);
    SkinUI::CControlUI* clipRow = Rows(w.m_pVideoAddfileL)->GetItemAt(1);
    EXPECT_EQ(std::wstring(At(clipRow, { 2 })->GetUserData().GetData()), L"mute");
    EXPECT_EQ(TextOf(At(clipRow, { 2, 0, 0, 0 })), L"mute");
    EXPECT_TRUE(notices.empty());
}

// A row's thumbnail is its own file in the private work folder: the shared temporary folder is
// never written (a name planted there, here a link, is left alone), and no two rows share a picture.
TEST_F(ListRows, ThumbnailsArePrivateFilesOfTheirOwn)
{
    const std::wstring clip = incoming::VideoWithSound("thumb.mp4", 1);
    ASSERT_FALSE(clip.empty());
    const std::string shared = EditorScratchFolder();
    const std::string victim = FreshFolder("victim") + "/kept.txt";
    WriteFileText(victim, "kept");
    for (const char* name : { "/VkFile.jpg", "/VkFile1.jpg", "/VkFile2.jpg" }) {
        std::filesystem::remove(shared + name);
        std::filesystem::create_symlink(victim, shared + name);
    }
    CMainWnd& w = *window;
    Queue(CMainWnd::RowPage::Gif, Copies(clip, "thumb ", 2));
    ASSERT_TRUE(Settle());
    ASSERT_EQ(Rows(w.m_pVideoGif)->GetCount(), 2);

    const std::string folder = WideToUtf8(platform::PrivateWorkFolder()) + "/";
    std::set<std::string> pictures;
    for (int i = 0; i < 2; ++i) {
        const std::string image = WideToUtf8(At(Rows(w.m_pVideoGif)->GetItemAt(i), { 1, 0 })->GetForeImage().GetData());
        const size_t start = image.find("file='") + 6;
        const std::string picture = image.substr(start, image.find('\'', start) - start);
        EXPECT_EQ(picture.rfind(folder, 0), 0u) << picture;
        EXPECT_TRUE(std::filesystem::is_regular_file(picture)) << picture;
        pictures.insert(picture);
    }
    EXPECT_EQ(pictures.size(), 2u);
    for (const auto& entry : std::filesystem::directory_iterator(shared)) {
        if (entry.path().filename().string().rfind("VkFile", 0) == 0) {
            EXPECT_TRUE(entry.is_symlink()) << entry.path() << " was written in the shared folder";
        }
    }
    EXPECT_EQ(ReadFileText(victim), "kept");
    for (const char* name : { "/VkFile.jpg", "/VkFile1.jpg", "/VkFile2.jpg" })
        EXPECT_TRUE(std::filesystem::remove(shared + name)) << name << " was left alone";
}

TEST_F(ListRows, BadFilesGiveNoticesAndNoRows)
{
    const std::wstring clip = incoming::VideoWithSound("good.mp4", 1);
    const std::string broken = EditorScratchFolder() + "/media/broken one.mp4";
    WriteFileText(broken, "not a video");
    CMainWnd& w = *window;
    Queue(CMainWnd::RowPage::Gif, { clip, AnsiToWide(broken), clip });
    ASSERT_TRUE(Settle());
    ASSERT_EQ(Rows(w.m_pVideoGif)->GetCount(), 2);
    const std::wstring first = (*w.m_gifRows.begin())->gifTag, second = (*std::next(w.m_gifRows.begin()))->gifTag;
    const int a = std::stoi(WideToUtf8(first).substr(3));
    EXPECT_EQ(second, FormatWide(L"Gif%d", a + 2));  // a number skipped
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], L"抱歉！此文件可能为损坏文件！\nbroken one.mp4");  // named as every list names it

    notices.clear();
    Queue(CMainWnd::RowPage::Merge, { AnsiToWide(broken), L"/v/x.qsv", clip });
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Rows(w.m_pVideoMergeL)->GetCount(), 0);  // the refused format ends the batch
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0], L"抱歉！此视频文件格式暂不支持。");  // when it is added
    EXPECT_EQ(notices[1], L"抱歉！此文件可能为损坏文件！\nbroken one.mp4");  // once it is read
}

// Another build's media module beside the program (or none) opens no file at all: the user is told
// so once, naming the program's own part, and no sound file is called damaged.
TEST_F(ListRows, AMediaModuleOfAnotherBuildIsNamedOnceAndNoFileIsBlamed)
{
    const std::wstring clip = incoming::VideoWithSound("sound.mp4", 1);
    ASSERT_FALSE(clip.empty());
    CMainWnd& w = *window;
    SetMediaModuleProblemForTesting(MediaModuleProblem::OtherBuild);
    Queue(CMainWnd::RowPage::Gif, Copies(clip, "sound ", 2));
    const bool settled = Settle();
    Queue(CMainWnd::RowPage::Merge, { clip });
    const bool settledAgain = Settle();
    SetMediaModuleProblemForTesting(MediaModuleProblem::None);
    ASSERT_TRUE(settled && settledAgain);
    EXPECT_EQ(Rows(w.m_pVideoGif)->GetCount(), 0);
    EXPECT_EQ(Rows(w.m_pVideoMergeL)->GetCount(), 0);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], MediaModuleNotice(MediaModuleProblem::OtherBuild, AnsiToWide(QUILL_MEDIA_MODULE)));
    EXPECT_NE(notices[0].find(AnsiToWide(QUILL_MEDIA_MODULE)), std::wstring::npos);

    notices.clear();  // with the module sound, the same file loads
    Queue(CMainWnd::RowPage::Gif, { clip });
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Rows(w.m_pVideoGif)->GetCount(), 1);
    EXPECT_TRUE(notices.empty());
}

TEST_F(ListRows, DropsReachTheShowingPage)
{
    // A list page lists every video of a drop, a single-file page loads the first; whatever else
    // the drop holds, every file that can be taken is taken, folders are passed over, and one
    // notice names the files of a format no page takes.
    const std::wstring clip = incoming::VideoWithSound("drop.mp4", 1);
    ASSERT_FALSE(clip.empty());
    const std::string folder = EditorScratchFolder() + "/media";
    const std::wstring upper = AnsiToWide(folder + "/UPPER.MP4"), other = AnsiToWide(folder + "/mk1.mkv");
    std::filesystem::copy_file(WideToUtf8(clip), WideToUtf8(upper), std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(WideToUtf8(clip), WideToUtf8(other), std::filesystem::copy_options::overwrite_existing);
    const std::string text = folder + "/notes.txt", refused = folder + "/a.qsv";
    WriteFileText(text, "x");
    WriteFileText(refused, "x");
    CMainWnd& w = *window;

    incoming::Select(w.m_ptabGIF);
    DropOnWindow({ clip, clip, clip });
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Rows(w.m_pVideoGif)->GetCount(), 3);
    EXPECT_FALSE(w.m_pVideoVerGif->IsVisible());
    EXPECT_TRUE(notices.empty());

    incoming::Select(w.m_ptabmerge);
    DropOnWindow({ upper, AnsiToWide(text), AnsiToWide(folder), other, AnsiToWide(refused) });
    ASSERT_TRUE(Settle());
    ASSERT_EQ(Rows(w.m_pVideoMergeL)->GetCount(), 2) << "a file after the text file was left out";
    EXPECT_NE(w.m_mergeRows.FindByPath(upper), nullptr);
    EXPECT_NE(w.m_mergeRows.FindByPath(other), nullptr);
    EXPECT_EQ(notices, std::vector<std::wstring> { L"抱歉！此视频文件格式暂不支持。\nnotes.txt\na.qsv" });
    notices.clear();

    incoming::Select(w.m_ptabVideoCut);
    DropOnWindow({ AnsiToWide(folder), AnsiToWide(refused), AnsiToWide(text), clip, other });
    ASSERT_TRUE(Settle());  // a page measures what it loads on a worker
    EXPECT_EQ(w.m_cutPage.m_strCutFile, clip) << "the page takes the first video";
    EXPECT_EQ(notices, std::vector<std::wstring> { L"抱歉！此视频文件格式暂不支持。\na.qsv\nnotes.txt" });
    // A name far longer than the old 260-character buffer arrives whole.
    std::string deep = folder;
    while (deep.size() < 300)
        deep += "/" + std::string(40, 'd');
    std::filesystem::create_directories(deep);
    const std::string longName = deep + "/clip.mp4";
    std::filesystem::copy_file(WideToUtf8(clip), longName);
    DropOnWindow({ AnsiToWide(longName), clip });
    ASSERT_TRUE(Settle());
    EXPECT_EQ(w.m_cutPage.m_strCutFile, AnsiToWide(longName));  // only the first is loaded
    EXPECT_EQ(w.m_cutPage.m_bCutLoaded, 1);
}

namespace {

// What a clip row shows of its export: the done mark, its start, open and progress controls, the
// percentage, and whether its four sub-page buttons take the mouse.
struct ClipRowLook {
    bool done, start, startEnabled, open, progress, fill, subPages;
    std::wstring percent, output;
    bool operator==(const ClipRowLook&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ClipRowLook& l)
{
    return out << "done " << l.done << ", start " << l.start << (l.startEnabled ? "" : " (disabled)") << ", open "
               << l.open << " on '" << WideToUtf8(l.output) << "', progress " << l.progress << " '"
               << WideToUtf8(l.percent) << "', fill " << l.fill << ", sub-pages usable " << l.subPages;
}

ClipRowLook LookOf(SkinUI::CControlUI* row)
{
    bool subPages = true;
    for (int i = 0; i < 4; ++i)
        subPages = subPages && At(row, { 2, 5, i })->IsMouseEnabled();
    SkinUI::CControlUI* buttons = At(row, { 2, 6 });
    return { At(row, { 1, 1 })->IsVisible(), At(buttons, { 1 })->IsVisible(), At(buttons, { 1 })->IsEnabled(),
             At(buttons, { 2 })->IsVisible(), At(buttons, { 3 })->IsVisible(), At(row, { 0 })->IsVisible(), subPages,
             TextOf(At(buttons, { 3, 0 })), At(buttons, { 2 })->GetUserData().GetData() };
}

}  // namespace

// A clip row changes when its own export starts, and only then: the settings dialog that a cancel
// closes leaves every row as it was, a row queued behind a running export keeps what it shows until
// its turn, and its turn starts from no figure and no done mark of the run before.
TEST_F(ListRows, AClipRowChangesOnlyWhenItsExportStarts)
{
    const std::wstring clip = incoming::VideoWithSound("exported row.mp4", 1);
    ASSERT_FALSE(clip.empty());
    CMainWnd& w = *window;
    incoming::ShowPageOf(w, w.m_pVideoAddfileL);
    Queue(CMainWnd::RowPage::Clip, { clip });
    ASSERT_TRUE(Settle());
    ASSERT_EQ(Rows(w.m_pVideoAddfileL)->GetCount(), 1);
    SkinUI::CControlUI* row = Rows(w.m_pVideoAddfileL)->GetItemAt(0);
    ClipRecord record;
    record.kind = kClipMusic;
    record.path = clip.c_str();
    ASSERT_TRUE(incoming::KeepClipRecord(w, record));
    // An export of the row finished earlier: its done mark and its open button on the output.
    ClipRowView* earlier = w.RowViews().ClipRow(w.m_clipRows.FindByPath(clip)->id, false, L"320x240");
    earlier->BeginRun();
    earlier->FinishRun(L"/out/first.mp4", true, L"");
    platform::headless::PumpMessages();
    const ClipRowLook finished = LookOf(row);
    ASSERT_TRUE(finished.done && finished.open && !finished.start && !finished.progress && finished.subPages) << finished;

    for (const wchar_t* button : { L"AllVideoAddExport", L"OptimizeStart" }) {
        SCOPED_TRACE(WideToUtf8(button));
        ClipRowLook inDialog {};
        CMainWnd::SetSettingsDialogHook([&](CMainWnd&, const std::wstring&) {
            inDialog = LookOf(row);
            return 1;  // Escape or the close button
        });
        SkinUI::CControlUI* sender = std::wstring(button) == L"OptimizeStart" ? At(row, { 2, 6, 1 })
                                                                               : w.GetPaintManager().FindControl(button);
        w.GetPaintManager().SendNotify(sender, L"click");
        EXPECT_EQ(inDialog, finished) << "the row changed before anything was exported";
        EXPECT_EQ(LookOf(row), finished) << "the cancelled dialog changed the row";
    }
    CMainWnd::SetSettingsDialogHook(nullptr);
    EXPECT_TRUE(notices.empty());

    // Queued behind a running export, the row keeps its look; it cannot be queued twice, and its
    // sub-pages wait.
    w.m_bClipRunning = 1;
    w.GetPaintManager().SendNotify(w.GetPaintManager().FindControl(L"AllVideoAddExport"), L"click");
    ASSERT_EQ(w.m_vecExportQueue.size(), 1u);
    ClipRowLook queued = finished;
    queued.startEnabled = false;
    queued.subPages = false;
    EXPECT_EQ(LookOf(row), queued);
    // Its turn: the figure starts at zero, the earlier run's mark and output step aside.
    w.m_vecExportQueue[0].row->BeginRun();
    platform::headless::PumpMessages();
    const ClipRowLook running = LookOf(row);
    EXPECT_FALSE(running.done);
    EXPECT_FALSE(running.open);
    EXPECT_FALSE(running.start);
    EXPECT_TRUE(running.progress);
    EXPECT_EQ(running.percent, L"00.00%");
    EXPECT_FALSE(running.subPages);
    w.m_vecExportQueue[0].row->FinishRun(L"/out/second.mp4", true, L"");
    platform::headless::PumpMessages();
    ClipRowLook again = finished;
    again.output = L"/out/second.mp4";
    EXPECT_EQ(LookOf(row), again);
    w.m_vecExportQueue.clear();
    w.m_bClipRunning = 0;
}

// A row is narrow: a failure's first line is its note, and the whole of it the note's tooltip.
TEST_F(ListRows, AFailedClipRowNamesItsCauseInBriefAndWholeInTheTooltip)
{
    const std::wstring clip = incoming::VideoWithSound("failed row.mp4", 1);
    ASSERT_FALSE(clip.empty());
    CMainWnd& w = *window;
    incoming::ShowPageOf(w, w.m_pVideoAddfileL);
    Queue(CMainWnd::RowPage::Clip, { clip });
    ASSERT_TRUE(Settle());
    SkinUI::CControlUI* row = Rows(w.m_pVideoAddfileL)->GetItemAt(0);
    ClipRowView* view = w.RowViews().ClipRow(w.m_clipRows.FindByPath(clip)->id, false, L"320x240");
    view->BeginRun();
    view->FinishRun(L"/out/.failed row.part.mp4", false, FailureMessage(ExportFamily::ClipList, FailureCause::NoRoom));
    platform::headless::PumpMessages();
    SkinUI::CControlUI* note = At(row, { 2, 6, 5 });
    EXPECT_TRUE(note->IsVisible());
    EXPECT_EQ(TextOf(note), L"转换失败：磁盘已满");
    EXPECT_EQ(std::wstring(note->GetToolTip().GetData()), L"转换失败：磁盘已满\n导出目录所在的磁盘已满，请清理磁盘或选择其他导出目录。");
}
