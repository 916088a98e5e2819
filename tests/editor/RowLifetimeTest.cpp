// What the window keeps of a list row never outlives the row: every list page (and the split page's
// parts) driven in the orders a user takes, renaming, removing, clearing, pressing Escape, clicking
// elsewhere, dropping and adding again, with freed memory overwritten at once so that a stale
// pointer into a removed row fails here and not some time later. And a drop while a page cannot
// take one leaves that page as it was, saying why.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "PageCommandsFixture.h"
#include "editor/mainwnd/ControlAccess.h"
#include "editor/mainwnd/PageCommands.h"
#include "ui/core/ContainerUI.h"

namespace hl = platform::headless;

namespace {

// Freed memory is filled with a pattern while it lives, as MALLOC_PERTURB_=165 fills it.
class PerturbedAllocator {
public:
    PerturbedAllocator() { mallopt(M_PERTURB, 165); }
    ~PerturbedAllocator() { mallopt(M_PERTURB, 0); }
    PerturbedAllocator(const PerturbedAllocator&) = delete;
    PerturbedAllocator& operator=(const PerturbedAllocator&) = delete;
};

SkinUI::CControlUI* Named(SkinUI::CControlUI* row, const wchar_t* name)
{
    auto* box = row ? static_cast<SkinUI::CContainerUI*>(row->GetInterface(L"Container")) : nullptr;
    return box ? box->FindSubControl(name) : nullptr;
}

// One list page as a user reaches it: its tab, its list, how a row is added, removed and renamed.
struct Page {
    const char* name;
    SkinUI::CControlUI* CMainWnd::*tab;
    SkinUI::CControlUI* CMainWnd::*list;
    const wchar_t* remove;   // the row's ✕
    const wchar_t* clear;    // the page's clear button
    const wchar_t* rename;   // the row's pencil, or null
    const wchar_t* nameBox;  // the name the pencil edits
};

const Page kGif { "GIF", &CMainWnd::m_ptabGIF, &CMainWnd::m_pVideoGif, L"CloseGifList", L"clearList", L"transfrom_Text_pic",
                  L"ptransfrom_name" };
const Page kMerge { "merge", &CMainWnd::m_ptabmerge, &CMainWnd::m_pVideoMergeL, L"CloseList", L"clearList", nullptr, nullptr };
const Page kClip { "batch", &CMainWnd::m_ptabAdd, &CMainWnd::m_pVideoAddfileL, L"CloseVideoAdd", L"clearList", nullptr, nullptr };
const Page kSplit { "split", &CMainWnd::m_ptabFenge, &CMainWnd::m_pListVideo, L"VideoClose", L"ClearVideo", L"TextChange",
                    nullptr };

class RowLifetime : public pagecmd::PageCommandsFixture {
protected:
    void Open(const Page& page)
    {
        incoming::Select(window->*page.tab);
        incoming::ShowPageOf(*window, window->*page.list);
        hl::PumpMessages();
    }
    SkinUI::CControlUI* List(const Page& page) { return window->*page.list; }
    std::vector<std::wstring> NoticesSince(size_t before)
    {
        const std::vector<std::wstring> all = Notices();
        return std::vector<std::wstring>(all.begin() + static_cast<long>(std::min(before, all.size())), all.end());
    }
    SkinUI::CControlUI* LastRow(const Page& page)
    {
        const int count = Count(List(page));
        return count > 0 ? Row(List(page), count - 1) : nullptr;
    }
    // A row for the clip, as the page's own add button makes it (a part of the loaded file on the
    // split page).
    void Add(const Page& page, const std::wstring& clip)
    {
        if (&page == &kSplit) {
            if (window->m_splitPage.File().empty()) {
                AnswerChooser({ clip });
                Click(L"SegmenAddFile");
                ASSERT_TRUE(Settle());
            }
            Click(L"AddSengenTime");
            return;
        }
        AnswerChooser({ clip });
        Click(L"addFile");
        ASSERT_TRUE(Settle());
    }
    void Drop(const std::wstring& clip)
    {
        DropOnWindow({ clip });
        hl::PumpMessages();
        ASSERT_TRUE(Settle());
    }
    // Whatever the steps left, the window answers as before, and a rename edits only a row that is
    // there.
    void ExpectWholeWindow(const Page& page)
    {
        ASSERT_TRUE(::IsWindow(window->GetHWND()));
        if (SkinUI::CControlUI* button = window->m_pRenameButton.Get()) {
            SkinUI::CControlUI* row = button;
            while (row && row->GetParent() != List(page) && row->GetParent() != nullptr)
                row = row->GetParent();
            EXPECT_EQ(row ? row->GetParent() : nullptr, List(page)) << "the rename names a row not in the list";
        }
    }
};

}  // namespace

TEST_F(RowLifetime, NoStepOrderLeavesTheWindowPointingIntoARemovedRow)
{
    const std::wstring c1 = incoming::VideoWithSound("c1.mp4", 1), c2 = incoming::VideoWithSound("c2.mp4", 1);
    ASSERT_FALSE(c1.empty() || c2.empty());
    // Each step as a user takes it: "rename" clicks the row's pencil and types; "return" and
    // "escape" are keys; "click" presses the page's empty area, away from any rename; "remove" is
    // the row's ✕, "clear" the page's clear button; "add" and "drop" bring another row.
    struct Case {
        const Page* page;
        const char* steps;
        int rowsLeft;
    };
    const Case cases[] = {
        { &kGif, "rename return remove escape", 0 },  // the crash as it was met
        { &kGif, "rename return clear escape", 0 },
        { &kGif, "rename remove escape click", 0 },    // removed while its name is edited
        { &kGif, "rename clear click escape", 0 },
        { &kGif, "rename remove add rename escape", 1 },  // the next row's rename is its own
        { &kGif, "rename return remove drop rename return escape", 1 },
        { &kMerge, "remove escape click", 0 },
        { &kMerge, "clear drop escape", 1 },
        { &kClip, "remove escape click", 0 },
        { &kClip, "clear drop escape", 1 },
        { &kSplit, "rename return remove escape", 0 },
        { &kSplit, "rename clear escape click", 0 },
        { &kSplit, "rename drop escape", 0 },  // another file replaces the parts
    };
    const PerturbedAllocator perturbed;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.page->name << ": " << c.steps);
        const Page& page = *c.page;
        Open(page);
        Add(page, c1);
        ASSERT_EQ(Count(List(page)), 1);
        std::istringstream steps(c.steps);
        for (std::string step; steps >> step;) {
            SCOPED_TRACE(step);
            SkinUI::CControlUI* row = LastRow(page);
            if (step == "rename") {
                ASSERT_NE(page.rename, nullptr);
                ASSERT_NE(row, nullptr);
                ::UpdateWindow(window->GetHWND());  // a part added just now is laid out before it is clicked
                ClickControl(Named(row, page.rename));
                hl::PumpMessages();
                ASSERT_NE(OpenRowRenameEditor(*window), nullptr);
                hl::CommitText(L"typed");
                hl::PumpMessages();
            } else if (step == "return" || step == "escape") {
                incoming::PressFocusedKey(step == "return" ? VK_RETURN : VK_ESCAPE);
                hl::PumpMessages();
            } else if (step == "click") {
                // The page's own list, away from every row: as a click beside the name ends a rename.
                const RECT list = List(page)->GetPos();
                hl::Click((list.left + list.right) / 2, list.bottom - 5);
                hl::PumpMessages();
            } else if (step == "remove") {
                ASSERT_NE(row, nullptr);
                Click(Named(row, page.remove));
                hl::PumpMessages();  // the row's control is deleted here
            } else if (step == "clear") {
                Click(page.clear);
                ASSERT_TRUE(Settle());
            } else if (step == "add") {
                Add(page, c2);
            } else if (step == "drop") {
                Drop(c2);
            }
            ExpectWholeWindow(page);
        }
        EXPECT_EQ(Count(List(page)), c.rowsLeft);
        EXPECT_EQ(OpenRowRenameEditor(*window), nullptr) << "a rename is still open";
        Click(page.clear);
        ASSERT_TRUE(Settle());
    }
}

// The batch page's sub-pages hold one clip's edit over the list: a drop while one is open neither
// lists the file over it nor loses the edit; it says why and leaves everything as it was. So does a
// drop on home, where no page shows.
TEST_F(RowLifetime, ADropWhileAPageCannotTakeItSaysWhyAndChangesNothing)
{
    const std::wstring c1 = incoming::VideoWithSound("sub c1.mp4", 1), c2 = incoming::VideoWithSound("sub c2.mp4", 1);
    ASSERT_FALSE(c1.empty() || c2.empty());
    Open(kClip);
    Add(kClip, c1);
    ASSERT_EQ(Count(List(kClip)), 1);
    struct SubPage {
        const wchar_t* button;
        SkinUI::CControlUI* CMainWnd::*page;
    };
    const SubPage subPages[] = {
        { L"VideoWater", &CMainWnd::m_pWaterMaker },
        { L"VideoCover", &CMainWnd::m_pSoundTrack },
        { L"AddMusic", &CMainWnd::m_pMusicTrack },
        { L"VideoZimu", &CMainWnd::m_psubtitleVer },
    };
    for (const SubPage& s : subPages) {
        SCOPED_TRACE(WideToUtf8(s.button));
        Click(Named(LastRow(kClip), s.button));
        ASSERT_TRUE(Settle());
        ASSERT_TRUE(window->m_clipEdit.has_value());
        ASSERT_TRUE(control_access::IsShown(window->*s.page));
        const unsigned editedRow = window->m_clipEdit->clipRow;
        const size_t before = Notices().size();
        Drop(c2);
        ASSERT_EQ(Notices().size(), before + 1);
        EXPECT_NE(Notices().back().find(L"保存并返回"), std::wstring::npos) << WideToUtf8(Notices().back());
        EXPECT_EQ(Count(List(kClip)), 1) << "the dropped file was listed";
        EXPECT_FALSE(control_access::IsShown(List(kClip))) << "the list came up over the sub-page";
        EXPECT_TRUE(control_access::IsShown(window->*s.page));
        ASSERT_TRUE(window->m_clipEdit.has_value()) << "the edit was lost";
        EXPECT_EQ(window->m_clipEdit->clipRow, editedRow);
        window->ReturnFromPage();  // the sub-page's way back to the list
        hl::PumpMessages();
        EXPECT_TRUE(control_access::IsShown(List(kClip)));
    }

    // Home shows no page: the batch tab is still the selected one, but nothing goes to it unseen.
    window->ReturnFromPage();
    hl::PumpMessages();
    ASSERT_FALSE(control_access::IsShown(window->m_pctnClient));
    const size_t before = Notices().size();
    Drop(c2);
    EXPECT_EQ(Notices().size(), before + 1);
    EXPECT_EQ(Count(List(kClip)), 1);
}

// A file dropped on a single-file page that holds one takes its place as the page's change button
// does, on every such page: the split page's parts of the old file go with it.
TEST_F(RowLifetime, ADropOnAPageThatHoldsAFileReplacesItAsItsChangeButtonDoes)
{
    const std::wstring c1 = incoming::VideoWithSound("held c1.mp4", 1), c2 = incoming::VideoWithSound("held c2.mp4", 2);
    ASSERT_FALSE(c1.empty() || c2.empty());
    struct Held {
        const char* name;
        SkinUI::CControlUI* CMainWnd::*tab;
        SkinUI::CControlUI* CMainWnd::*onPage;
        const wchar_t* add;
        SourcePage page;
    };
    const Held pages[] = {
        { "cut", &CMainWnd::m_ptabVideoCut, &CMainWnd::m_pVideoCutShow, L"TranAddFile", SourcePage::Cut },
        { "split", &CMainWnd::m_ptabFenge, &CMainWnd::m_pSegmentationHor, L"SegmenAddFile", SourcePage::Split },
        { "adjust", &CMainWnd::m_ptabAdjust, &CMainWnd::m_pOptimizationSet, L"OptimizationAddFile", SourcePage::Adjust },
        { "screenshot", &CMainWnd::m_ptabScreen, &CMainWnd::m_pPicVerPlayer, L"PicAddfile", SourcePage::Screenshot },
    };
    for (const Held& h : pages) {
        SCOPED_TRACE(h.name);
        incoming::Select(window->*h.tab);
        incoming::ShowPageOf(*window, window->*h.onPage);
        hl::PumpMessages();
        AnswerChooser({ c1 });
        Click(h.add);
        ASSERT_TRUE(Settle());
        ASSERT_EQ(window->Page(h.page).File(), c1);
        if (h.page == SourcePage::Split)
            Click(L"AddSengenTime");
        const size_t notices = Notices().size();
        Drop(c2);
        EXPECT_EQ(window->Page(h.page).File(), c2) << "the dropped file was not taken";
        EXPECT_EQ(window->Page(h.page).Length().count(), 2000);
        EXPECT_EQ(Notices().size(), notices);
        if (h.page == SourcePage::Split) {
            EXPECT_EQ(Count(window->m_pListVideo), 0) << "parts of the old file stayed";
        }
    }
}

// A file that is gone by the time it is read is named as gone, the same way on every list and page,
// and not as damaged; a file that cannot be read is named by its whole name everywhere.
TEST_F(RowLifetime, AFileGoneOrDamagedIsNamedOneWayEverywhere)
{
    const std::string folder = FreshFolder("named files");
    const std::wstring gone = AnsiToWide(folder + "/gone clip.mp4");
    const std::wstring damaged = AnsiToWide(folder + "/damaged.mp4");
    WriteFileText(WideToUtf8(damaged), "not a video");
    const std::wstring goneNotice = L"抱歉！此文件已不存在（可能已被删除、移走或改名）：\ngone clip.mp4";
    const std::wstring damagedNotice = L"抱歉！此文件可能为损坏文件！\ndamaged.mp4";
    for (const Page* page : { &kGif, &kMerge, &kClip }) {
        SCOPED_TRACE(page->name);
        Open(*page);
        const CMainWnd::RowPage rows = page == &kGif ? CMainWnd::RowPage::Gif
            : page == &kMerge                        ? CMainWnd::RowPage::Merge
                                                     : CMainWnd::RowPage::Clip;
        const size_t before = Notices().size();
        window->ShowRowList(rows);
        window->AddListFiles(rows, { gone, damaged });
        ASSERT_TRUE(Settle());
        EXPECT_EQ(NoticesSince(before), (std::vector<std::wstring> { goneNotice, damagedNotice }));
        EXPECT_EQ(Count(List(*page)), 0);
    }
    incoming::Select(window->m_ptabVideoCut);
    incoming::ShowPageOf(*window, window->m_pVideoCutShow);
    const size_t before = Notices().size();
    window->GiveCutPageFile(gone);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(NoticesSince(before), std::vector<std::wstring> { goneNotice });
}

// A clip row waiting for its turn in the list's export says so, not that it has no settings; its
// run's end gives it back the tip of a clip with saved settings.
TEST_F(RowLifetime, AQueuedClipRowsTipFitsItsState)
{
    const std::wstring clip = incoming::VideoWithSound("tip clip.mp4", 1);
    ASSERT_FALSE(clip.empty());
    Open(kClip);
    Add(kClip, clip);
    SkinUI::CControlUI* start = Named(LastRow(kClip), L"OptimizeStart");
    ASSERT_NE(start, nullptr);
    const std::wstring notSet = L"请先进行添加设置";
    EXPECT_EQ(std::wstring(start->GetToolTip().GetData()), notSet);
    ClipRecord record;
    record.kind = kClipMusic;
    record.path = clip.c_str();
    record.durationMsText = L"1000";
    ASSERT_TRUE(incoming::KeepClipRecord(*window, record));

    window->m_bClipRunning = 1;  // a job of the list runs: the row's press hands it the clip
    Click(start);
    ASSERT_EQ(window->m_vecExportQueue.size(), 1u);
    EXPECT_FALSE(start->IsEnabled());
    EXPECT_EQ(std::wstring(start->GetToolTip().GetData()), L"已在导出队列中，等待导出…");
    ClipRowView* view = window->m_vecExportQueue.front().row;
    ASSERT_NE(view, nullptr);
    window->m_bClipRunning = 0;
    window->ClearClipQueue();
    view->FinishRun(L"", false, L"");
    hl::PumpMessages();
    EXPECT_TRUE(start->IsEnabled());
    const std::wstring tip = start->GetToolTip().GetData();
    EXPECT_NE(tip, notSet);
    EXPECT_NE(tip.find(L"导出"), std::wstring::npos) << WideToUtf8(tip);
}
