// A list row's failure note in its narrow column: it shows what fits whole, wrapped where needed
// and shortened with "…" only where the whole cannot fit (a file's name in its middle, so that
// its start and extension still show), at every scale; its tooltip holds the whole text.
#include "editor/mainwnd/RowNote.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "IncomingFilesFixture.h"
#include "MainWndFixture.h"
#include "editor/mainwnd/ListRowViews.h"
#include "ui/controls/LabelUI.h"
#include "ui/core/RenderEngine.h"

namespace hl = platform::headless;

namespace {

// Fits when the text has at most `room` characters.
TextFits UpTo(size_t room)
{
    return [room](const std::wstring& text) { return text.size() <= room; };
}

}  // namespace

TEST(RowNote, ShortensAsLittleAsFits)
{
    struct AtEnd { const wchar_t* text; size_t room; const wchar_t* shown; };
    const AtEnd atEnd[] = {
        { L"转换失败：没有写出GIF", 12, L"转换失败：没有写出GIF" },  // 12 characters
        { L"转换失败：没有写出GIF", 11, L"转换失败：没有写出G…" },
        { L"abc", 0, L"…" },  // nothing fits: the mark alone
    };
    for (const AtEnd& c : atEnd)
        EXPECT_EQ(FitAtEnd(c.text, UpTo(c.room)), c.shown) << c.room;

    const std::wstring prefix = L"源：", name = L"a rather long name.mp4";  // 2 and 22 characters
    struct WithName { size_t room; std::wstring shown; };
    const WithName withName[] = {
        { 24, prefix + name },
        { 23, prefix + L"a rather l…g name.mp4" },  // one character less, from the middle
        { 13, prefix + L"a rat…e.mp4" },            // the end keeps the larger half
        { 3, prefix + L"…" },
        { 2, L"源…" },  // not even the prefix and the mark: the whole, shortened at its end
    };
    for (const WithName& c : withName)
        EXPECT_EQ(FitWithName(prefix, name, UpTo(c.room)), c.shown) << c.room;
}

namespace {

class RowNotes : public MainWndFixture, public testing::WithParamInterface<UINT> {};

// The height and width the text takes when the note draws it in its laid-out place.
SIZE DrawnSize(SkinUI::CControlUI* note, const std::wstring& text)
{
    auto* label = static_cast<SkinUI::CLabelUI*>(note->GetInterface(L"Label"));
    const RECT place = note->GetPos();
    RECT measured { 0, 0, place.right - place.left, 0x7FFF };
    SkinUI::CPaintManagerUI* manager = note->GetManager();
    SkinUI::CRenderEngine::DrawTextW(manager->GetPaintDC(), manager, measured, text.c_str(), 0, label->GetFont(),
                                     (label->GetTextStyle() & ~(DT_CENTER | DT_RIGHT | DT_VCENTER)) | DT_CALCRECT);
    return { measured.right - measured.left, measured.bottom - measured.top };
}

}  // namespace

// A GIF row's and a batch row's failure notes, for a failure the job names and for a file that went
// away after it was listed: each shows whole in the place the row lays it out at.
TEST_P(RowNotes, AFailureNoteShowsWholeInItsPlaceWithTheWholeTextAsItsTooltip)
{
    const std::wstring clip = incoming::VideoWithSound("note row.mp4", 1);
    ASSERT_FALSE(clip.empty());
    const std::string gone = EditorScratchFolder() + "/media/a rather long recording name 2024-05-01.mp4";
    std::filesystem::copy_file(WideToUtf8(clip), gone, std::filesystem::copy_options::overwrite_existing);
    CMainWnd& w = Open(GetParam());
    const std::wstring gifFailure = L"转换失败：没有写出GIF，请联系客服！";
    const std::wstring clipFailure = L"导出失败：磁盘空间不足，请清理出空间后再试。\n输出文件夹：/media/out";
    for (const auto& [page, tab] : { std::pair { CMainWnd::RowPage::Gif, w.m_ptabGIF }, std::pair { CMainWnd::RowPage::Clip, w.m_ptabAdd } }) {
        incoming::Select(tab);
        w.ShowRowList(page);
        w.AddListFiles(page, { clip, AnsiToWide(gone) });
    }
    ASSERT_TRUE(incoming::PumpUntil([&] { return w.RunningWorkers() == 0 && incoming::AllRowsListed(w); }));
    ASSERT_TRUE(std::filesystem::remove(gone));

    struct Case {
        CMainWnd::RowPage page;
        SkinUI::CControlUI* tab;
        std::wstring file, failure, tooltip;
    };
    const std::wstring goneNote = L"源文件不存在或无法读取：" + AnsiToWide(gone);
    const Case cases[] = {
        { CMainWnd::RowPage::Gif, w.m_ptabGIF, clip, gifFailure, gifFailure },
        { CMainWnd::RowPage::Gif, w.m_ptabGIF, AnsiToWide(gone), gifFailure, goneNote },
        { CMainWnd::RowPage::Clip, w.m_ptabAdd, clip, clipFailure, clipFailure },
        { CMainWnd::RowPage::Clip, w.m_ptabAdd, AnsiToWide(gone), clipFailure, goneNote },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.file) + (c.page == CMainWnd::RowPage::Gif ? " (GIF row)" : " (batch row)"));
        incoming::Select(c.tab);
        const ListRow* row = w.ListOf(c.page).FindByPath(c.file);
        ASSERT_NE(row, nullptr);
        if (c.page == CMainWnd::RowPage::Gif)
            w.RowViews().GifRow(row->gifTag)->FinishRun(L"", false, c.failure);
        else
            w.RowViews().ClipRow(row->id, false, L"")->FinishRun(L"", false, c.failure);
        hl::PumpMessages();
        ::UpdateWindow(w.GetHWND());  // laid out and drawn as the user sees it
        hl::PumpMessages();
        SkinUI::CControlUI* note = row->controls.failure;
        ASSERT_TRUE(note && note->IsVisible());
        const std::wstring shown = note->GetText().GetData();
        const RECT place = note->GetPos();
        const SIZE drawn = DrawnSize(note, shown);
        EXPECT_LE(drawn.cx, place.right - place.left) << "cut at its sides: " << WideToUtf8(shown);
        EXPECT_LE(drawn.cy, place.bottom - place.top) << "its last lines cut off: " << WideToUtf8(shown);
        EXPECT_EQ(std::wstring(note->GetToolTip().GetData()), c.tooltip);
        if (c.tooltip == goneNote) {
            EXPECT_EQ(shown.rfind(L"源文件不存在或无法读取：a", 0), 0u) << WideToUtf8(shown);
            EXPECT_EQ(shown.substr(shown.size() - 4), L".mp4") << "the name's end was lost: " << WideToUtf8(shown);
        }
    }
    // The GIF row's note is short enough to show whole.
    EXPECT_EQ(std::wstring(w.ListOf(CMainWnd::RowPage::Gif).FindByPath(clip)->controls.failure->GetText().GetData()), gifFailure);
}

INSTANTIATE_TEST_SUITE_P(Scales, RowNotes, testing::Values(96u, 144u),
                         [](const testing::TestParamInfo<UINT>& info) { return std::to_string(info.param * 100 / 96); });
