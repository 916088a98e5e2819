// The merge, GIF and multi-clip pages' commands on the real skin, with rows built from real clips
// and real exports probed afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unistd.h>

#include "DialogTestSupport.h"
#include "PageCommandsFixture.h"
#include "editor/mainwnd/ClipSubPage.h"
#include "editor/mainwnd/ControlAccess.h"
#include "editor/mainwnd/OutputName.h"
#include "editor/mainwnd/PageCommands.h"
#include "media/CommandText.h"
#include "media/MediaProbe.h"
#include "media/WorkFiles.h"
#include "ui/core/BlockingCheck.h"
#include "ui/core/RenderEngine.h"

namespace hl = platform::headless;
using pagecmd::FfProbe;
using pagecmd::RealTimeEncoderScript;

namespace {

std::wstring ClipOf(const std::string& name, const std::string& size, double seconds)
{
    return incoming::MakeMedia(name, "-f lavfi -i testsrc=size=" + size + ":rate=25 -f lavfi -i sine -t "
                                         + std::to_string(seconds) + incoming::kH264 + " -c:a aac");
}

// How many pictures the file's first picture stream holds, as its packets count them.
double PictureCount(const std::string& path)
{
    const std::string command = "ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets "
                                "-of csv=p=0 '" + path + "' 2>/dev/null";
    double count = 0;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char line[64] = {};
        if (std::fgets(line, sizeof line, pipe))
            count = std::strtod(line, nullptr);
        ::pclose(pipe);
    }
    return count;
}

class ListCommands : public pagecmd::PageCommandsFixture {
protected:
    // Rows for the files on a page, built as the add button's builder builds them.
    void AddRows(CMainWnd::RowPage page, SkinUI::CControlUI* list, const std::vector<std::wstring>& files)
    {
        const int before = Count(list);
        window->ShowRowList(page);
        window->AddListFiles(page, files);
        EXPECT_EQ(Count(list), before + static_cast<int>(files.size())) << "a row shows from the moment its file is added";
        ASSERT_TRUE(incoming::PumpUntil([&] { return window->ListOf(page).AllListed(); }));
        Settle();
    }
    void OpenTab(SkinUI::CControlUI* tab, SkinUI::CControlUI* list)
    {
        incoming::Select(tab);
        incoming::ShowPageOf(*window, list);
        hl::PumpMessages();
    }
    // The batch page with one row of `clip`, whose record burns in a subtitle file (one line, from the
    // start), exported through the real-time encoder stand-in; the page's list.
    SkinUI::CControlUI* AddSubtitledClipRow(const std::wstring& clip, const char* srtName, const wchar_t* durationMs)
    {
        const std::string srt = EditorScratchFolder() + "/media/" + srtName;
        WriteFileText(srt, "1\n00:00:00,000 --> 00:00:01,000\nHello\n");
        window->m_strEncoder = RealTimeEncoderScript().c_str();
        SkinUI::CControlUI* list = window->m_pVideoAddfileL;
        OpenTab(window->m_ptabAdd, list);
        AddRows(CMainWnd::RowPage::Clip, list, { clip });
        ClipRecord record;
        record.kind = kClipSubtitles;
        record.path = clip.c_str();
        record.durationMsText = durationMs;
        record.subtitleFile = AnsiToWide(srt);
        EXPECT_TRUE(incoming::KeepClipRecord(*window, record));
        return list;
    }
    std::vector<std::wstring> MergeOrder()
    {
        std::vector<std::wstring> paths;
        for (int i = 0; i < Count(window->m_pVideoMergeL); ++i)
            paths.emplace_back(Row(window->m_pVideoMergeL, i)->GetUserData().GetData());
        return paths;
    }
    // Column 6 of a GIF or clip row: 1 export, 2 open, 3 progress box.
    SkinUI::CControlUI* RowButton(SkinUI::CControlUI* row, int which) { return RowChild(row, { 2, 6, which }); }
    SkinUI::CControlUI* GifName(SkinUI::CControlUI* row) { return RowChild(row, { 2, 4, 0, 0 }); }
    // The file's row on the page, exported through its own button into `folder`: its open button
    // shows, named `openName`.
    // A clip row is given `saved` as its sub-pages' settings.
    SkinUI::CControlUI* ExportOneRow(SkinUI::CControlUI* tab, SkinUI::CControlUI* list, CMainWnd::RowPage page,
                                     const std::wstring& file, const std::string& folder, const wchar_t* openName,
                                     const ClipRecord* saved = nullptr)
    {
        OpenTab(tab, list);
        AddRows(page, list, { file });
        if (saved) {
            EXPECT_TRUE(incoming::KeepClipRecord(*window, *saved));
        }
        AnswerSettings(CVideoPup::kExport, folder);
        SkinUI::CControlUI* row = Row(list, 0);
        Click(RowButton(row, 1));
        EXPECT_TRUE(Settle());
        EXPECT_TRUE(RowButton(row, 2)->IsVisible());
        EXPECT_EQ(std::wstring(RowButton(row, 2)->GetName().GetData()), openName);
        return row;
    }

    void TearDown() override
    {
        platform::SetShellCommandHook(nullptr);
        pagecmd::PageCommandsFixture::TearDown();
    }
    // The desktop's commands are recorded instead of run; the file manager answers or not. The
    // shell asks the file manager on a thread of its own, so they are read once `count` came.
    void RecordDesktopCommands()
    {
        platform::SetShellCommandHook([this](const std::vector<std::string>& command) {
            std::lock_guard lock(desktopLock);
            desktop.push_back(command);
            return command.front() != "dbus-send" || fileManagerAnswers;
        });
    }
    std::vector<std::vector<std::string>> DesktopCommands(size_t count)
    {
        incoming::PumpUntil([&] {
            std::lock_guard lock(desktopLock);
            return desktop.size() >= count;
        });
        std::lock_guard lock(desktopLock);
        return desktop;
    }
    std::mutex desktopLock;
    std::vector<std::vector<std::string>> desktop;  // guarded by desktopLock
    std::atomic<bool> fileManagerAnswers { true };
};

}  // namespace

TEST(OutputName, TypedNamesStayInsideTheOutputFolder)
{
    const struct { const wchar_t* typed; const wchar_t* safe; } cases[] = {
        { L"holiday", L"holiday" },
        { L"a/b", L"a_b" },
        { L"../x", L"_x" },
        { L"..\\..\\evil", L"_.._evil" },
        { L"c:*?\"<>|d", L"c_______d" },
        { L"  spaced name. ", L"spaced name" },
        { L"", L"fallback" },
        { L"...", L"fallback" },
        { L"line\nbreak", L"line_break" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(SafeOutputName(c.typed, L"fallback"), c.safe) << WideToUtf8(c.typed);
}

// A GIF row shows what its GIF will be: the thumbnail and the size of a clip whose pixels are not
// square at the shape it is shown in (240x180 shown 16:9), and the rate of a clip faster than a
// GIF can time as the 50 fps it is written at.
TEST_F(ListCommands, AGifRowShowsTheShapeAndRateItsGifIsWrittenAt)
{
    OpenTab(window->m_ptabGIF, window->m_pVideoGif);
    const std::string sound = " -f lavfi -i sine -t 1" + std::string(incoming::kH264) + " -c:a aac";
    AddRows(CMainWnd::RowPage::Gif, window->m_pVideoGif,
            { incoming::MakeMedia("gif anamorphic.mp4", "-f lavfi -i testsrc=size=240x180:rate=25,setsar=4/3" + sound),
              incoming::MakeMedia("gif fast.mp4", "-f lavfi -i testsrc=size=160x120:rate=60" + sound) });
    SkinUI::CControlUI* anamorphic = Row(window->m_pVideoGif, 0);
    SkinUI::CControlUI* fast = Row(window->m_pVideoGif, 1);
    const std::wstring image = RowChild(anamorphic, { 1, 0 })->GetForeImage().GetData();
    const size_t open = image.find(L'\''), close = image.find(L'\'', open + 1);
    const SkinUI::TImageInfo* thumbnail = window->GetPaintManager().GetImage(image.substr(open + 1, close - open - 1).c_str());
    ASSERT_NE(thumbnail, nullptr) << WideToUtf8(image);
    EXPECT_NEAR(double(thumbnail->nX) / thumbnail->nY, 16.0 / 9, 0.05);
    EXPECT_EQ(std::wstring(RowChild(anamorphic, { 2, 4, 1, 3 })->GetText().GetData()), L"320x180");
    EXPECT_EQ(std::wstring(RowChild(anamorphic, { 2, 4, 2, 3 })->GetText().GetData()), L"原始");
    EXPECT_EQ(std::wstring(RowChild(fast, { 2, 4, 2, 3 })->GetText().GetData()), L"50");
    ASSERT_EQ(window->m_gifRows.Size(), 2u);
    EXPECT_EQ((*std::next(window->m_gifRows.begin()))->outputRate, L"50") << "the GIF is not written at the rate shown";
}

// Every rate a GIF row's box offers is the rate its GIF is written at. A GIF times its frames in
// hundredths of a second and plays no faster than 50 fps: the box offers no faster rate, and "原始"
// of a 60 fps clip shows the 50 it is written at. Nor does a GIF hold more pictures than its clip:
// the box of a 25 fps clip offers nothing faster than 25, nor does that of a clip whose pace falls
// from 25 to 12.5 (its GIF keeps each frame at its own time). The GIF of the fastest rate offered
// plays at it, or no faster where the clip's pace varies.
TEST_F(ListCommands, EveryRateAGifRowOffersIsTheRateItsGifIsWrittenAt)
{
    OpenTab(window->m_ptabGIF, window->m_pVideoGif);
    const std::string sound = " -f lavfi -i sine -t 1" + std::string(incoming::kH264) + " -c:a aac";
    const struct { const char* name; const char* picture; const char* pace; double fastest; } clips[] = {
        { "gif sixty.mp4", "testsrc=size=160x120:rate=60", "", 50 },
        { "gif twenty-five.mp4", "testsrc=size=160x120:rate=25", "", 25 },
        { "gif varying.mp4", "\"testsrc=size=160x120:rate=25,setpts='if(lt(N,10),N,2*N-10)/25/TB'\"", " -fps_mode vfr", 25 },
    };
    std::vector<std::wstring> files;
    for (const auto& clip : clips)
        files.push_back(incoming::MakeMedia(clip.name, std::string("-f lavfi -i ") + clip.picture + sound + clip.pace));
    AddRows(CMainWnd::RowPage::Gif, window->m_pVideoGif, files);
    ASSERT_EQ(window->m_gifRows.Size(), std::size(clips));
    for (int k = 0; k < static_cast<int>(std::size(clips)); ++k) {
        const auto& clip = clips[k];
        SCOPED_TRACE(clip.name);
        ListRow& row = **std::next(window->m_gifRows.begin(), k);
        SkinUI::CComboUI* box = control_access::ComboOf(row.controls.rate);
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(row.measure.has_value());
        int fastest = -1;
        for (int i = 0; i < box->GetCount(); ++i) {
            box->SelectItem(i, true);  // as the user's choice in the open box
            const std::wstring offered = TextOf(box->GetItemAt(i)), shown = TextOf(box);
            SCOPED_TRACE(WideToUtf8(offered));
            const std::wstring asked = row.outputRate.empty() ? row.FrameRate() : row.outputRate;
            EXPECT_NEAR(GifPicturesPerSecond(row.measure->source.streams, asked), FramesPerSecond(shown == L"原始" ? row.FrameRate() : shown), 0.01);
            if (offered != L"原始" && (fastest < 0 || std::wcstod(offered.c_str(), nullptr) > std::wcstod(TextOf(box->GetItemAt(fastest)).c_str(), nullptr)))
                fastest = i;
        }
        ASSERT_GE(fastest, 0);
        EXPECT_EQ(std::wcstod(TextOf(box->GetItemAt(fastest)).c_str(), nullptr), clip.fastest);
        box->SelectItem(fastest, true);
        const std::string out = FreshFolder(std::string("gif-rates-") + std::to_string(k));
        AnswerSettings(CVideoPup::kExport, out);
        Click(RowButton(Row(window->m_pVideoGif, k), 1));
        ASSERT_TRUE(Settle());
        const std::vector<std::string> written = FilesIn(out);
        ASSERT_EQ(written.size(), 1u);
        const double rate = std::wcstod(TextOf(box).c_str(), nullptr);
        const std::string gif = out + "/" + written[0];
        const double pictures = PictureCount(gif) / FfProbe(gif).seconds;
        if (clip.pace[0] == '\0')
            EXPECT_NEAR(pictures, rate, rate * 0.02) << "the GIF is not written at the rate shown";
        else  // its slow part repeats each picture, which the GIF holds once
            EXPECT_LE(pictures, rate * 1.02) << "the GIF holds more pictures than the rate shown";
    }
}

// The GIF row's rename box as the user meets it: it takes the focus when it opens; Return or a click
// elsewhere keeps the typed name and closes it; Escape brings the old name back.
TEST_F(ListCommands, ARowRenameTakesTheFocusAndEndsOnReturnEscapeOrAClickElsewhere)
{
    OpenTab(window->m_ptabGIF, window->m_pVideoGif);
    AddRows(CMainWnd::RowPage::Gif, window->m_pVideoGif, { ClipOf("rename me.mp4", "160x120", 1) });
    SkinUI::CControlUI* row = Row(window->m_pVideoGif, 0);
    SkinUI::CControlUI* name = GifName(row);
    SkinUI::CControlUI* editor = RowChild(name->GetParent(), { 1 });
    SkinUI::CControlUI* pencil = RowChild(name->GetParent(), { 2 });
    const std::wstring before = name->GetText().GetData();
    enum class End { Return, Escape, ClickElsewhere };
    const struct { End end; const wchar_t* want; } cases[] = {
        { End::Return, L"first" }, { End::Escape, L"first" }, { End::ClickElsewhere, L"second" },
    };
    const wchar_t* typed[] = { L"first", L"never", L"second" };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        ClickControl(pencil);
        hl::PumpMessages();
        ASSERT_TRUE(editor->IsVisible());
        EXPECT_EQ(window->GetPaintManager().GetFocus(), editor) << "the box opens with the keyboard focus";
        hl::KeyDown(VK_CONTROL);
        hl::PressKey('A');
        hl::KeyUp(VK_CONTROL);
        hl::CommitText(typed[i]);
        hl::PumpMessages();
        if (cases[i].end == End::ClickElsewhere) {
            ClickControl(RowChild(row, { 2, 0, 0, 0 }));  // the row's title
        } else {
            incoming::PressFocusedKey(cases[i].end == End::Return ? VK_RETURN : VK_ESCAPE);
        }
        hl::PumpMessages();
        EXPECT_FALSE(editor->IsVisible());
        EXPECT_TRUE(name->IsVisible());
        EXPECT_EQ(std::wstring(name->GetText().GetData()), cases[i].want);
        EXPECT_TRUE(::IsWindow(window->GetHWND())) << "Escape ends the rename, not the program";
    }
    EXPECT_NE(before, L"first");
}

// A GIF row renamed to a name no output file can have (with its "(n)" and ".gif") is told at once,
// naming it, and keeps the name it had, so its export never fails for it; a name whose claim marker
// has exactly as many bytes as the folder's file system takes is kept.
TEST_F(ListCommands, ARowRenamedTooLongIsToldAndKeepsItsName)
{
    const std::string folder = EditorScratchFolder() + "/rename out";
    window->m_strOutFolder = AnsiToWide(folder);
    const long limit = pathconf(EditorScratchFolder().c_str(), _PC_NAME_MAX);
    ASSERT_GT(limit, 40);
    // An output may need its number, "name(9999).gif": ten bytes around the name; each "长"
    // takes three. What is written beside it meanwhile fits whatever this fits.
    const auto named = [](long bytes) { return std::wstring(10, L'长') + std::wstring(bytes - 30, L'z'); };
    struct Case {
        std::wstring typed;
        bool kept;
    };
    const Case cases[] = { { std::wstring(300, L'z'), false },
                           { named(limit - 9), false },
                           { named(limit - 10), true } };
    OpenTab(window->m_ptabGIF, window->m_pVideoGif);
    AddRows(CMainWnd::RowPage::Gif, window->m_pVideoGif, { ClipOf("rename long.mp4", "160x120", 1) });
    SkinUI::CControlUI* name = GifName(Row(window->m_pVideoGif, 0));
    SkinUI::CControlUI* editor = RowChild(name->GetParent(), { 1 });
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << WideToUtf8(c.typed).size() << " bytes");
        const std::wstring before = name->GetText().GetData();
        ClickControl(RowChild(name->GetParent(), { 2 }));
        hl::PumpMessages();
        ASSERT_TRUE(editor->IsVisible());
        editor->SetText(c.typed.c_str());
        const size_t notices = Notices().size();
        incoming::PressFocusedKey(VK_RETURN);
        hl::PumpMessages();
        EXPECT_FALSE(editor->IsVisible());
        if (c.kept) {
            EXPECT_EQ(std::wstring(name->GetText().GetData()), c.typed);
            EXPECT_EQ(Notices().size(), notices);
            continue;
        }
        EXPECT_EQ(std::wstring(name->GetText().GetData()), before);
        ASSERT_EQ(Notices().size(), notices + 1);
        EXPECT_EQ(Notices().back().rfind(L"导出名称太长", 0), 0u) << WideToUtf8(Notices().back());
        EXPECT_NE(Notices().back().find(c.typed.substr(0, 24)), std::wstring::npos);
    }
}

TEST_F(ListCommands, MovesKeepEveryRowAndRemovingTheLastBringsBackTheEmptyPage)
{
    const std::wstring clip = ClipOf("move.mp4", "160x120", 1);
    ASSERT_FALSE(clip.empty());
    std::vector<std::wstring> files;
    for (const char* name : { "m0.mp4", "m1.mp4", "m2.mp4" }) {
        const std::string path = EditorScratchFolder() + "/media/" + name;
        std::filesystem::copy_file(WideToUtf8(clip), path, std::filesystem::copy_options::overwrite_existing);
        files.push_back(AnsiToWide(path));
    }
    OpenTab(window->m_ptabmerge, window->m_pVideoMergeL);
    AddRows(CMainWnd::RowPage::Merge, window->m_pVideoMergeL, files);
    const std::wstring a = files[0], b = files[1], c = files[2];
    // "up" is child 2 and "Down" child 1 of the row's move box (child 5, child 1).
    const auto press = [&](int row, int button) { Click(RowChild(Row(window->m_pVideoMergeL, row), { 5, 1, button })); };
    const struct { int row, button; std::vector<std::wstring> order; } moves[] = {
        { 0, 2, { a, b, c } },  // up on the first row
        { 2, 1, { a, b, c } },  // down on the last row
        { 1, 1, { a, c, b } },  // down in the middle
        { 1, 2, { c, a, b } },  // up in the middle
    };
    for (const auto& m : moves) {
        press(m.row, m.button);
        EXPECT_EQ(MergeOrder(), m.order) << "row " << m.row << " button " << m.button;
    }
    // The connectors follow the order: the first row offers no "up", the last no "Down".
    EXPECT_FALSE(RowChild(Row(window->m_pVideoMergeL, 0), { 5, 1, 2 })->IsVisible());
    EXPECT_TRUE(RowChild(Row(window->m_pVideoMergeL, 0), { 5, 1, 1 })->IsVisible());
    EXPECT_FALSE(RowChild(Row(window->m_pVideoMergeL, 2), { 5, 1, 1 })->IsVisible());

    for (int left = 3; left > 0; --left)
        Click(RowChild(Row(window->m_pVideoMergeL, 0), { 5, 0, 1 }));
    EXPECT_EQ(Count(window->m_pVideoMergeL), 0);
    EXPECT_TRUE(window->m_pVideoMergeAddFile->IsVisible());
    EXPECT_FALSE(window->m_pHorOut->IsVisible());
}

TEST_F(ListCommands, MergeJoinsThreeSizesInTheOrderTheMovesGave)
{
    const std::vector<std::wstring> files = { ClipOf("merge a.mp4", "320x240", 1), ClipOf("merge b.mp4", "160x120", 2),
                                              ClipOf("merge c.mp4", "240x180", 1) };
    for (const std::wstring& f : files)
        ASSERT_FALSE(f.empty());
    OpenTab(window->m_ptabmerge, window->m_pVideoMergeL);
    AddRows(CMainWnd::RowPage::Merge, window->m_pVideoMergeL, files);
    Click(RowChild(Row(window->m_pVideoMergeL, 2), { 5, 1, 2 }));  // c up: a, c, b
    const std::string out = FreshFolder("merge-out");
    AnswerSettings(CVideoPup::kExport, out);
    Click(L"AllMerge");
    ASSERT_TRUE(Settle());

    ASSERT_NE(window->m_mergePage.m_mergeInputs, nullptr);
    ASSERT_EQ(window->m_mergePage.m_mergeInputs->RowCount(), 3);
    EXPECT_EQ(std::wstring(window->m_mergePage.m_mergeInputs->RowPath(1).GetData()), files[2]) << "the job reads the moved order";
    EXPECT_EQ(std::wstring(window->m_mergePage.m_mergeInputs->RowResolution(0).GetData()), L"320x240");
    const std::vector<std::string> written = FilesIn(out);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0], "视频合并.mp4");
    const pagecmd::Probed merged = FfProbe(out + "/" + written[0]);
    EXPECT_NEAR(merged.seconds, 4.0, 0.3);
    EXPECT_GT(merged.width, 0);
    EXPECT_TRUE(merged.sound);
}

// A list's "export all" pressed while its rows are still being read waits for them, its button
// saying so, and then goes on by itself: every file the user added is in what it makes, and no
// dialog comes before the last row is read. The batch list's rows keep saved settings (a picture
// laid over each) from the moment they are added: each of them is exported.
TEST_F(ListCommands, ExportingAListWhileItsRowsAreReadWaitsAndTakesEveryRow)
{
    const std::vector<std::wstring> files = { ClipOf("read a.mp4", "160x120", 1), ClipOf("read b.mp4", "160x120", 1),
                                              ClipOf("read c.mp4", "160x120", 1) };
    for (const std::wstring& file : files)
        ASSERT_FALSE(file.empty());
    const std::wstring mark = incoming::MakeMedia("read mark.png", "-f lavfi -i color=c=white:size=16x16 -frames:v 1");
    ASSERT_FALSE(mark.empty());
    const struct {
        CMainWnd::RowPage page;
        SkinUI::CControlUI* tab;
        SkinUI::CControlUI* list;
        const wchar_t* button;
    } lists[] = {
        { CMainWnd::RowPage::Merge, window->m_ptabmerge, window->m_pVideoMergeL, L"AllMerge" },
        { CMainWnd::RowPage::Gif, window->m_ptabGIF, window->m_pVideoGif, L"AllGif" },
        { CMainWnd::RowPage::Clip, window->m_ptabAdd, window->m_pVideoAddfileL, L"AllVideoAddExport" },
    };
    for (const auto& l : lists) {
        SCOPED_TRACE(WideToUtf8(l.button));
        OpenTab(l.tab, l.list);
        const std::string out = FreshFolder("read then " + WideToUtf8(l.button));
        AnswerSettings(CVideoPup::kExport, out);
        const size_t dialogs = modes.size();
        window->ShowRowList(l.page);
        window->AddListFiles(l.page, files);  // read on a worker: nothing of them has come back yet
        ASSERT_EQ(Count(l.list), 3);
        for (const std::wstring& file : l.page == CMainWnd::RowPage::Clip ? files : std::vector<std::wstring>()) {
            ClipRecord record;
            record.kind = kClipWatermark;
            record.path = file.c_str();
            record.durationMsText = L"1000";
            record.watermarkPng = mark;
            ASSERT_TRUE(incoming::KeepClipRecord(*window, record));
        }
        SkinUI::CControlUI* button = Find(l.button);
        Click(button);
        EXPECT_EQ(modes.size(), dialogs) << "the export went on before its rows were read";
        EXPECT_FALSE(button->IsEnabled());
        EXPECT_EQ(TextOf(button), L"读取完成后导出…");
        ASSERT_TRUE(Settle());
        EXPECT_EQ(modes.size(), dialogs + 1) << "the waiting export never went on";
        EXPECT_TRUE(button->IsEnabled());
        EXPECT_EQ(TextOf(button), L"全部导出");
        const std::vector<std::string> written = FilesIn(out);
        if (l.page == CMainWnd::RowPage::Merge) {
            ASSERT_EQ(written.size(), 1u);
            EXPECT_NEAR(FfProbe(out + "/" + written[0]).seconds, 3.0, 0.3) << "a row still read was left out";
        } else if (l.page == CMainWnd::RowPage::Gif) {
            EXPECT_EQ(written, (std::vector<std::string> { "read a.gif", "read b.gif", "read c.gif" }));
        } else {
            EXPECT_EQ(written.size(), 3u) << "a row still read was left out";
        }
        Click(L"clearList");
    }
}

TEST_F(ListCommands, GifRowsExportUnderTheirSafeNamesAndACancelledRowIsNotExportedLater)
{
    const std::wstring first = ClipOf("gif a.mp4", "160x120", 1), second = ClipOf("gif b.mp4", "160x120", 1);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    OpenTab(window->m_ptabGIF, window->m_pVideoGif);
    AddRows(CMainWnd::RowPage::Gif, window->m_pVideoGif, { first, second });
    SkinUI::CControlUI* rowA = Row(window->m_pVideoGif, 0);
    SkinUI::CControlUI* rowB = Row(window->m_pVideoGif, 1);
    const std::string out = FreshFolder("gif-out");

    // Row A is renamed in place to a name that tries to leave the folder, then its dialog is cancelled.
    Click(RowChild(rowA, { 2, 4, 0, 2 }));
    SkinUI::CControlUI* editor = RowChild(rowA, { 2, 4, 0, 1 });
    ASSERT_TRUE(editor->IsVisible());
    editor->SetText(L"../escape");
    EndRowRename(*window, editor, true);  // as Return does
    EXPECT_EQ(TextOf(RowChild(rowA, { 2, 4, 0, 0 })), L"_escape") << "the row names the file it writes";
    AnswerSettings(1);
    Click(RowButton(rowA, 1));
    EXPECT_TRUE(RowButton(rowA, 1)->IsVisible()) << "a cancelled dialog puts the row back";
    EXPECT_FALSE(RowButton(rowA, 3)->IsVisible());

    AnswerSettings(CVideoPup::kExport, out);
    Click(RowButton(rowB, 1));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(FilesIn(out), std::vector<std::string>({ "gif b.gif" })) << "row A's cancelled export came along";
    EXPECT_TRUE(RowButton(rowB, 2)->IsVisible());
    EXPECT_EQ(std::wstring(RowButton(rowB, 2)->GetUserData().GetData()), AnsiToWide(out) + L"/gif b.gif");

    Click(RowButton(rowA, 1));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(FilesIn(out), std::vector<std::string>({ "_escape.gif", "gif b.gif" }));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(out).parent_path() / "escape.gif"));
    const pagecmd::Probed gif = FfProbe(out + "/_escape.gif");
    EXPECT_EQ(gif.videoCodec, "gif");
    EXPECT_EQ(gif.width, 160);
    EXPECT_NEAR(gif.seconds, 1.0, 0.2);
}

// A GIF row named after a source whose name holds characters a drive refuses (a recorder's
// "rec 12:00:00.mp4") exports through the queue's own naming, under the name its row shows; a write
// that failed first leaves nothing that the next export numbers its file past, and neither does a
// working file of that name that no claim holds: a name is numbered only past files that exist.
TEST_F(ListCommands, AGifRowOfARefusedNameIsWrittenUnderItsSafeNameAndNumberedOnlyPastFilesThatExist)
{
    const std::wstring clip = ClipOf("rec 12:00:00.mp4", "160x120", 1);
    ASSERT_FALSE(clip.empty());
    OpenTab(window->m_ptabGIF, window->m_pVideoGif);
    AddRows(CMainWnd::RowPage::Gif, window->m_pVideoGif, { clip });
    SkinUI::CControlUI* row = Row(window->m_pVideoGif, 0);
    EXPECT_EQ(TextOf(GifName(row)), L"rec 12:00:00") << "the row names its source as it is";
    const std::string out = FreshFolder("refused name out");
    AnswerSettings(CVideoPup::kExport, out);

    // An encoder that writes part of a file and fails.
    const std::string failing = EditorScratchFolder() + "/failing-encoder.sh";
    WriteFileText(failing, "#!/bin/sh\nfor last; do :; done\nprintf partial > \"$last\"\nexit 1\n");
    std::filesystem::permissions(failing, std::filesystem::perms::owner_all);
    const SkinUI::CUIString encoder = window->m_strEncoder;
    window->m_strEncoder = (L"\"" + AnsiToWide(failing) + L"\"").c_str();
    Click(RowButton(row, 1));
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(RowChild(row, { 2, 6, 5 })->IsVisible()) << "the failed write was not told";
    EXPECT_EQ(FilesIn(out), std::vector<std::string>()) << "the failed write left something";

    WriteFileText(out + "/.rec 12_00_00.part.gif", "nobody's");
    window->m_strEncoder = encoder;
    Click(RowButton(row, 1));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(FilesIn(out), std::vector<std::string>({ "rec 12_00_00.gif" }));
    EXPECT_EQ(std::wstring(RowButton(row, 2)->GetUserData().GetData()), AnsiToWide(out) + L"/rec 12_00_00.gif");
    EXPECT_EQ(FfProbe(out + "/rec 12_00_00.gif").videoCodec, "gif");
}

// A list job hands each converted file's history entry to the UI thread: nothing is written while
// the UI thread is busy elsewhere, and the entry comes once it serves its tasks.
TEST_F(ListCommands, AGifsHistoryEntryIsWrittenOnTheUiThread)
{
    const std::wstring clip = ClipOf("gif history.mp4", "160x120", 1);
    ASSERT_FALSE(clip.empty());
    const std::string out = FreshFolder("gif-history");
    GifListItem item;
    item.filePath = clip.c_str();
    item.outputName = L"history";
    item.rowName = L"Gif0";
    item.duration = L"1000";
    window->AddGifToQueue(item);
    window->m_bGifRunning = 1;  // as the launcher does
    MediaFileInfo settings;
    settings.folder = AnsiToWide(out).c_str();
    const ExportJobInput input = window->TakeJobInput(settings);
    const size_t before = window->HistorySnapshot().size();
    std::thread job([&] { window->ExportGif(input); });
    job.join();  // the UI thread serves nothing meanwhile
    ASSERT_EQ(FilesIn(out), std::vector<std::string>({ "history.gif" }));
    EXPECT_EQ(window->HistorySnapshot().size(), before) << "the job wrote the history from its own thread";
    ASSERT_TRUE(incoming::PumpUntil([&] { return window->HistorySnapshot().size() == before + 1; }));
    EXPECT_EQ(window->HistorySnapshot().front().sourcePath, clip);
    EXPECT_EQ(window->HistorySnapshot().front().outputPath, AnsiToWide(out) + L"/history.gif");
}

TEST_F(ListCommands, ARowPressedWhileAGifExportsIsTakenByThatExport)
{
    const std::wstring slow = ClipOf("gif slow.mp4", "160x120", 3), quick = ClipOf("gif quick.mp4", "160x120", 1);
    ASSERT_FALSE(slow.empty());
    ASSERT_FALSE(quick.empty());
    window->m_strEncoder = RealTimeEncoderScript().c_str();
    OpenTab(window->m_ptabGIF, window->m_pVideoGif);
    AddRows(CMainWnd::RowPage::Gif, window->m_pVideoGif, { slow, quick });
    const std::string out = FreshFolder("gif-taken");
    AnswerSettings(CVideoPup::kExport, out);
    Click(RowButton(Row(window->m_pVideoGif, 0), 1));
    ASSERT_EQ(window->m_bGifRunning.load(), 1);
    Click(RowButton(Row(window->m_pVideoGif, 1), 1));  // while the first converts
    ASSERT_TRUE(Settle());
    {
        std::lock_guard lock(m_lock);
        EXPECT_EQ(modes.size(), 1u) << "the second row started no second export";
    }
    EXPECT_EQ(FilesIn(out), std::vector<std::string>({ "gif quick.gif", "gif slow.gif" }));
    for (int row = 0; row < 2; ++row) {
        EXPECT_TRUE(RowButton(Row(window->m_pVideoGif, row), 2)->IsVisible()) << row;
        EXPECT_FALSE(RowButton(Row(window->m_pVideoGif, row), 3)->IsVisible()) << "left in progress: " << row;
    }
}

TEST_F(ListCommands, ClearingTheGifListWhileItExportsLeavesNoRowNoJobAndNoFile)
{
    const std::wstring slow = ClipOf("gif long.mp4", "160x120", 8);
    ASSERT_FALSE(slow.empty());
    window->m_strEncoder = RealTimeEncoderScript().c_str();
    OpenTab(window->m_ptabGIF, window->m_pVideoGif);
    AddRows(CMainWnd::RowPage::Gif, window->m_pVideoGif, { slow, ClipOf("gif b.mp4", "160x120", 1) });
    const std::string out = FreshFolder("gif-cleared");
    AnswerSettings(CVideoPup::kExport, out);
    Click(L"AllGif");
    SkinUI::CControlUI* fill = RowChild(Row(window->m_pVideoGif, 0), { 0 });
    ASSERT_TRUE(incoming::PumpUntil([&] { return fill->IsVisible(); })) << "no progress shown";

    {
        const SkinUI::ScopedBlockingDisallowed answering;  // as the window answers the click: no wait
        Click(L"clearList");
    }
    EXPECT_EQ(window->m_bGifRunning.load(), 0);
    EXPECT_EQ(Count(window->m_pVideoGif), 2) << "the clear waited for the job on the UI thread";
    // The rows go once the job has stopped its encoder and removed its file.
    ASSERT_TRUE(incoming::PumpUntil([&] { return Count(window->m_pVideoGif) == 0; })) << "the rows never went";
    EXPECT_TRUE(window->m_gifRows.Empty());
    EXPECT_TRUE(window->m_pVideoVerGif->IsVisible());
    EXPECT_TRUE(FilesIn(out).empty()) << "a half-written GIF was left";
    ASSERT_TRUE(Settle());  // the job's last row updates find no row
    EXPECT_TRUE(FilesIn(out).empty());
}

TEST_F(ListCommands, ARowDeletedWhileQueuedIsNeverWrittenAndAnExportAgainStartsAtZero)
{
    const std::wstring slow = ClipOf("gif first.mp4", "160x120", 3);
    const std::wstring dropped = ClipOf("gif dropped.mp4", "160x120", 1), kept = ClipOf("gif kept.mp4", "160x120", 1);
    ASSERT_FALSE(slow.empty() || dropped.empty() || kept.empty());
    window->m_strEncoder = RealTimeEncoderScript().c_str();
    OpenTab(window->m_ptabGIF, window->m_pVideoGif);
    AddRows(CMainWnd::RowPage::Gif, window->m_pVideoGif, { slow, dropped, kept });
    const auto deleteButton = [this](int row) { return RowChild(Row(window->m_pVideoGif, row), { 2, 6, 0 }); };
    const std::string out = FreshFolder("gif-deleted");
    AnswerSettings(CVideoPup::kExport, out);
    Click(L"AllGif");
    SkinUI::CControlUI* fill = RowChild(Row(window->m_pVideoGif, 0), { 0 });
    ASSERT_TRUE(incoming::PumpUntil([&] { return fill->IsVisible(); })) << "no progress shown";
    EXPECT_TRUE(incoming::PumpUntil([&] {
        return !deleteButton(0)->IsMouseEnabled() && !deleteButton(1)->IsMouseEnabled() && !deleteButton(2)->IsMouseEnabled();
    })) << "a row can be deleted while the job runs";

    Click(deleteButton(1));  // what a delete of the queued row does, were it let through
    ASSERT_EQ(Count(window->m_pVideoGif), 2);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(FilesIn(out), std::vector<std::string>({ "gif first.gif", "gif kept.gif" }));
    std::vector<std::wstring> sources;
    for (const HistoryRecord& record : window->HistorySnapshot())
        sources.push_back(record.sourcePath);
    EXPECT_EQ(sources, std::vector<std::wstring>({ kept, slow }));  // newest first
    for (int row = 0; row < 2; ++row)
        EXPECT_TRUE(deleteButton(row)->IsMouseEnabled()) << "row " << row << " stays undeletable";

    // Exported again, the row starts from "00.00%", not from the last run's figure; a dialog
    // cancelled before the run leaves the row as it was.
    SkinUI::CControlUI* percent = RowChild(Row(window->m_pVideoGif, 1), { 2, 6, 3, 0 });
    percent->SetText(L"100.00%");  // as the last run left it
    CMainWnd::SetSettingsDialogHook([](CMainWnd&, const std::wstring&) { return 1; });
    Click(RowChild(Row(window->m_pVideoGif, 1), { 2, 6, 1 }));
    EXPECT_FALSE(RowChild(Row(window->m_pVideoGif, 1), { 2, 6, 3 })->IsVisible());
    const std::wstring rowId = RowChild(Row(window->m_pVideoGif, 1), { 2, 4, 0, 0 })->GetUserData().GetData();
    window->RowViews().GifRow(rowId)->BeginRun();
    platform::headless::PumpMessages();
    EXPECT_TRUE(RowChild(Row(window->m_pVideoGif, 1), { 2, 6, 3 })->IsVisible());
    EXPECT_EQ(std::wstring(percent->GetText().GetData()), L"00.00%");
}

TEST_F(ListCommands, ClipRowsQueueTheirSavedSettingsAndStayUsable)
{
    const std::wstring clip = ClipOf("clip row.mp4", "320x240", 1);
    ASSERT_FALSE(clip.empty());
    OpenTab(window->m_ptabAdd, window->m_pVideoAddfileL);
    AddRows(CMainWnd::RowPage::Clip, window->m_pVideoAddfileL, { clip });
    SkinUI::CControlUI* row = Row(window->m_pVideoAddfileL, 0);
    SkinUI::CControlUI* start = RowButton(row, 1);
    const auto subPagesUsable = [&] {
        for (int i = 0; i < 4; ++i)
            if (!RowChild(row, { 2, 5, i })->IsMouseEnabled())
                return false;
        return true;
    };

    Click(start);  // nothing saved for this clip yet
    ASSERT_EQ(Notices().size(), 1u);
    EXPECT_EQ(Notices()[0], L"抱歉！您未进行添加设置请先进行添加设置\n");
    EXPECT_TRUE(subPagesUsable());

    ClipRecord record;
    record.kind = kClipMusic;
    record.path = clip.c_str();
    record.durationMsText = L"1000";
    record.musicStart[2] = L"01";
    record.musicStart[3] = L"5";
    record.musicVolume = 150;
    ASSERT_TRUE(incoming::KeepClipRecord(*window, record));
    // The size is the clip's as its row measured it, whatever a label of the row shows.
    RowChild(row, { 2, 0, 2, 1 })->SetUserData(L"999x99");
    const struct { const wchar_t* resolution; const wchar_t* width; const wchar_t* height; } sizes[] = {
        { L"320x240", L"320", L"240" },
    };
    for (const auto& size : sizes) {
        std::vector<ClipExportEntry> queued;
        CMainWnd::SetSettingsDialogHook([&queued](CMainWnd& main, const std::wstring&) {
            queued = main.m_vecExportQueue;  // filled before the dialog; the job has not started
            return 1;
        });
        Click(start);
        ASSERT_EQ(queued.size(), 1u) << WideToUtf8(size.resolution);
        EXPECT_EQ(queued[0].kind, kClipMusic);
        EXPECT_EQ(queued[0].clipPath, clip);
        EXPECT_FLOAT_EQ(queued[0].musicStart, 1.5f);
        EXPECT_EQ(queued[0].musicVolume, 150);
        EXPECT_EQ(queued[0].videoWidth, size.width);
        EXPECT_EQ(queued[0].videoHeight, size.height);
        ASSERT_NE(queued[0].row, nullptr);
        EXPECT_EQ(queued[0].row->Resolution(), size.resolution);
        // The cancel empties the queue and gives the row back, sub-page buttons included.
        EXPECT_TRUE(window->m_vecExportQueue.empty());
        EXPECT_TRUE(start->IsVisible());
        EXPECT_FALSE(RowButton(row, 3)->IsVisible());
        EXPECT_TRUE(subPagesUsable());
    }
    EXPECT_EQ(Notices().size(), 1u);
}

TEST_F(ListCommands, RefusedFormatsAreNamedAndNeverQueued)
{
    OpenTab(window->m_ptabGIF, window->m_pVideoGif);
    const struct { const wchar_t* chosen; bool refused; } cases[] = {
        { L"/v/a.QLV", true }, { L"/v/a.qsv", true }, { L"/v/a.kux", true }, { L"/v/a.mp4", false }, { L"/v/a", false },
    };
    const std::wstring companion = ClipOf("refused companion.mp4", "160x120", 1);
    ASSERT_FALSE(companion.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.chosen));
        AnswerChooser({ companion, c.chosen });
        const size_t before = Notices().size();
        Click(L"GIFAddFile");
        const std::vector<std::wstring> seen = Notices();
        const bool named = std::find(seen.begin() + before, seen.end(), L"抱歉！此视频文件格式暂不支持。") != seen.end();
        EXPECT_EQ(named, c.refused);
        // A refused file gets no row; the file chosen with it is listed all the same.
        if (c.refused) {
            EXPECT_EQ(incoming::RowOf(*window, CMainWnd::RowPage::Gif, c.chosen), nullptr);
        }
        EXPECT_NE(incoming::RowOf(*window, CMainWnd::RowPage::Gif, companion), nullptr);
        ASSERT_TRUE(Settle());
    }
}

// An HDV tape's ".m2t" (MPEG-2 in a transport stream, 1440x1080 shown 16:9, here at a sixth) is
// listed on every list, chosen or dropped, as the pages take it. A chosen or dropped file that the
// lists do not take is named in a notice instead of vanishing, and a page given nothing it takes
// keeps its empty state.
TEST_F(ListCommands, AnHdvTapeIsListedOnEveryListAndAFileNotTakenIsNamed)
{
    const std::wstring tape = incoming::MakeMedia("hdv tape.m2t", "-f lavfi -i testsrc=size=240x180:rate=25,setsar=4/3 "
                                                                   "-f lavfi -i sine -t 1 -c:v mpeg2video -c:a mp2 -f mpegts");
    ASSERT_FALSE(tape.empty());
    const std::string notes = EditorScratchFolder() + "/media/tape notes.txt";
    WriteFileText(notes, "tape 1\n");
    const std::wstring named = L"抱歉！此视频文件格式暂不支持。\ntape notes.txt";
    const auto noticesSince = [this](size_t before) {
        const std::vector<std::wstring> all = Notices();
        return std::vector<std::wstring>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    };
    const struct {
        CMainWnd::RowPage page;
        SkinUI::CControlUI* tab;
        SkinUI::CControlUI* list;
        SkinUI::CControlUI* placeholder;
        const wchar_t* add;
    } lists[] = {
        { CMainWnd::RowPage::Merge, window->m_ptabmerge, window->m_pVideoMergeL, window->m_pVideoMergeAddFile, L"AddMergeFile" },
        { CMainWnd::RowPage::Gif, window->m_ptabGIF, window->m_pVideoGif, window->m_pVideoVerGif, L"GIFAddFile" },
        { CMainWnd::RowPage::Clip, window->m_ptabAdd, window->m_pVideoAddfileL, window->m_pVideoAddfile, L"VideoBuAddFile" },
    };
    for (const auto& l : lists) {
        SCOPED_TRACE(WideToUtf8(l.add));
        OpenTab(l.tab, l.list);
        AnswerChooser({ AnsiToWide(notes) });
        size_t before = Notices().size();
        Click(l.add);
        ASSERT_TRUE(Settle());
        EXPECT_EQ(noticesSince(before), std::vector<std::wstring> { named });
        EXPECT_EQ(Count(l.list), 0);
        EXPECT_TRUE(l.placeholder->IsVisible()) << "the page left its empty state for nothing";

        AnswerChooser({ tape, AnsiToWide(notes) });
        before = Notices().size();
        Click(l.add);
        ASSERT_TRUE(Settle());
        EXPECT_NE(incoming::ListedRowOf(*window, l.page, tape), nullptr) << "the tape was not listed";
        EXPECT_EQ(noticesSince(before), std::vector<std::wstring> { named });

        Click(L"clearList");
        before = Notices().size();
        DropOnWindow({ tape, AnsiToWide(notes) });
        // The drop's notice comes first, from the window's loop; the page takes the tape after it.
        EXPECT_TRUE(incoming::PumpUntil([&] { return incoming::ListedRowOf(*window, l.page, tape) != nullptr; }))
            << "the dropped tape was not listed";
        ASSERT_TRUE(Settle());
        EXPECT_EQ(noticesSince(before), std::vector<std::wstring> { named });
        Click(L"clearList");
    }
}

TEST_F(ListCommands, OpenButtonsShowTheExportedFileOrElseItsFolder)
{
    const std::wstring clip = ClipOf("open me.mp4", "160x120", 1);
    const std::wstring mark = incoming::MakeMedia("open mark.png", "-f lavfi -i color=c=white:size=16x16 -frames:v 1");
    ASSERT_FALSE(clip.empty() || mark.empty());
    RecordDesktopCommands();
    const auto showItem = [](const std::string& path) {
        std::string uri = "array:string:file://";
        for (char c : path)
            uri += c == ' ' ? std::string("%20") : std::string(1, c);
        return std::vector<std::string> { "dbus-send", "--session", "--print-reply", "--type=method_call",
                                          "--dest=org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                          "org.freedesktop.FileManager1.ShowItems", uri, "string:" };
    };

    // A GIF row: the file manager shows the GIF selected.
    const std::string gifOut = FreshFolder("open-gif");
    SkinUI::CControlUI* gifRow = ExportOneRow(window->m_ptabGIF, window->m_pVideoGif, CMainWnd::RowPage::Gif, clip, gifOut,
                                              L"GifOpen");
    ASSERT_FALSE(HasFailure());
    Click(RowButton(gifRow, 2));
    std::vector<std::vector<std::string>> asked = DesktopCommands(1);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], showItem(gifOut + "/open me.gif"));
    EXPECT_TRUE(std::filesystem::exists(gifOut + "/open me.gif"));

    // A clip row, with no file manager on the desktop: its folder opens instead.
    ClipRecord record;
    record.kind = kClipWatermark;
    record.path = clip.c_str();
    record.durationMsText = L"1000";
    record.watermarkPng = mark;
    const std::string clipOut = FreshFolder("open-clip");
    SkinUI::CControlUI* clipRow = ExportOneRow(window->m_ptabAdd, window->m_pVideoAddfileL, CMainWnd::RowPage::Clip, clip,
                                               clipOut, L"Open", &record);
    ASSERT_FALSE(HasFailure());
    const std::vector<std::string> outputs = FilesIn(clipOut);
    ASSERT_EQ(outputs.size(), 1u);
    fileManagerAnswers = false;
    {
        std::lock_guard lock(desktopLock);
        desktop.clear();
    }
    Click(RowButton(clipRow, 2));
    asked = DesktopCommands(2);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], showItem(clipOut + "/" + outputs[0]));
    EXPECT_EQ(asked[1], (std::vector<std::string> { "xdg-open", clipOut }));
}

// While a clip-list job runs, every row's delete button is disabled, and drawn so: the rows there
// when it started and a row added while it runs. When the job ends they work again.
TEST_F(ListCommands, ClipRowDeletesAreDisabledForTheWholeJob)
{
    const std::wstring slow = ClipOf("clip slow.mp4", "160x120", 3), late = ClipOf("clip late.mp4", "160x120", 1);
    ASSERT_FALSE(slow.empty() || late.empty());
    SkinUI::CControlUI* list = AddSubtitledClipRow(slow, "slow words.srt", L"3000");
    window->m_clipRows.FindByPath(slow)->clip->hasSubtitleFile = 1;
    // The job's encoder runs on the slow clip end only once the gate is open, after the late row is
    // in, so the job surely outlasts it; the late row's own runs pass.
    const std::string gate = EditorScratchFolder() + "/deletes.open", script = EditorScratchFolder() + "/deletes.sh";
    WriteFileText(script, "#!/bin/sh\nffmpeg \"$@\"; status=$?\ncase \"$*\" in *'clip slow.mp4'*)\n"
                          "  i=0; while [ ! -e '" + gate + "' ] && [ $i -lt 3600 ]; do sleep 0.05; i=$((i+1)); done ;;\n"
                          "esac\nexit $status\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    window->m_strEncoder = AnsiToWide(script).c_str();
    const auto deleteButton = [this, list](int row) {
        return static_cast<SkinUI::CButtonUI*>(RowChild(Row(list, row), { 2, 6, 0 }));
    };
    AnswerSettings(CVideoPup::kExport, FreshFolder("clip-deletes"));
    Click(RowButton(Row(list, 0), 1));
    SkinUI::CControlUI* fill = RowChild(Row(list, 0), { 0 });
    ASSERT_TRUE(incoming::PumpUntil([&] { return fill->IsVisible(); })) << "no progress shown";

    window->AddListFiles(CMainWnd::RowPage::Clip, { late });
    ASSERT_TRUE(incoming::PumpUntil([&] { return Count(list) == 2; }));
    ASSERT_TRUE(window->m_bClipRunning) << "the job ended before the row came: no row was added during it";
    const auto deletable = [&](int row) { return deleteButton(row)->IsEnabled() || deleteButton(row)->IsMouseEnabled(); };
    EXPECT_TRUE(incoming::PumpUntil([&] { return !deletable(0) && !deletable(1); }))
        << "a row can be deleted while the job runs";
    EXPECT_FALSE(deleteButton(1)->GetDisabledImage().IsEmpty()) << "a disabled delete looks like a live one";

    std::ofstream(gate) << "open";
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(deleteButton(0)->IsEnabled() && deleteButton(0)->IsMouseEnabled());
    EXPECT_TRUE(deleteButton(1)->IsEnabled() && deleteButton(1)->IsMouseEnabled());
}

// A GIF row added while the GIF job runs is as undeletable as the rows the job started with: its
// delete is disabled and a click on it leaves the row. When the job ends, that click removes it.
TEST_F(ListCommands, AGifRowAddedWhileTheJobRunsCannotBeDeletedUntilItEnds)
{
    const std::wstring slow = ClipOf("gif held.mp4", "160x120", 2), late = ClipOf("gif late.mp4", "160x120", 1);
    ASSERT_FALSE(slow.empty() || late.empty());
    // The job's encoder ends its runs on the held clip only once the gate is open, after the late
    // row is in, so the job surely outlasts it.
    const std::string gate = EditorScratchFolder() + "/gif-deletes.open", script = EditorScratchFolder() + "/gif-deletes.sh";
    WriteFileText(script, "#!/bin/sh\nffmpeg \"$@\"; status=$?\ncase \"$*\" in *'gif held.mp4'*)\n"
                          "  i=0; while [ ! -e '" + gate + "' ] && [ $i -lt 3600 ]; do sleep 0.05; i=$((i+1)); done ;;\n"
                          "esac\nexit $status\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    SkinUI::CControlUI* list = window->m_pVideoGif;
    OpenTab(window->m_ptabGIF, list);
    AddRows(CMainWnd::RowPage::Gif, list, { slow });
    window->m_strEncoder = AnsiToWide(script).c_str();  // the row's picture is made by then
    const auto deleteButton = [this, list](int row) { return RowChild(Row(list, row), { 2, 6, 0 }); };
    AnswerSettings(CVideoPup::kExport, FreshFolder("gif-deletes"));
    Click(RowButton(Row(list, 0), 1));
    SkinUI::CControlUI* fill = RowChild(Row(list, 0), { 0 });
    ASSERT_TRUE(incoming::PumpUntil([&] { return fill->IsVisible(); })) << "no progress shown";

    window->AddListFiles(CMainWnd::RowPage::Gif, { late });
    ASSERT_TRUE(incoming::PumpUntil([&] { return Count(list) == 2; }));
    ASSERT_EQ(window->m_bGifRunning.load(), 1) << "the job ended before the row came: no row was added during it";
    const auto deletable = [&](int row) { return deleteButton(row)->IsEnabled() || deleteButton(row)->IsMouseEnabled(); };
    EXPECT_TRUE(incoming::PumpUntil([&] { return !deletable(0) && !deletable(1); }))
        << "a row can be deleted while the job runs";
    ClickControl(deleteButton(1));
    hl::PumpMessages();
    EXPECT_EQ(Count(list), 2) << "a click removed the row added during the job";

    std::ofstream(gate) << "open";
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(deletable(1));
    ClickControl(deleteButton(1));
    hl::PumpMessages();
    EXPECT_EQ(Count(list), 1) << "the same click, once the job is over, leaves the row";
}

// A removed clip row takes its record with it: the records match the rows, and the file added
// again has a record of its own, with no settings saved for the removed row.
TEST_F(ListCommands, ARemovedClipRowLeavesNoRecordBehind)
{
    const std::wstring first = ClipOf("clip first.mp4", "160x120", 1), second = ClipOf("clip second.mp4", "160x120", 1);
    ASSERT_FALSE(first.empty() || second.empty());
    SkinUI::CControlUI* list = window->m_pVideoAddfileL;
    OpenTab(window->m_ptabAdd, list);
    AddRows(CMainWnd::RowPage::Clip, list, { first, second });
    ClipRecord saved;
    saved.kind = kClipMusic;
    saved.path = first.c_str();
    ASSERT_TRUE(incoming::KeepClipRecord(*window, saved));
    const auto infoPaths = [this] {
        std::vector<std::wstring> paths;
        for (const auto& row : window->m_clipRows)
            paths.push_back(row->path);
        return paths;
    };
    ASSERT_EQ(infoPaths(), (std::vector<std::wstring> { first, second }));

    Click(RowChild(Row(list, 0), { 2, 6, 0 }));
    ASSERT_EQ(Count(list), 1);
    EXPECT_EQ(infoPaths(), std::vector<std::wstring> { second });
    EXPECT_TRUE(incoming::SavedClips(*window).empty());

    AddRows(CMainWnd::RowPage::Clip, list, { first });
    EXPECT_EQ(infoPaths(), (std::vector<std::wstring> { second, first }));
    const size_t before = Notices().size();
    Click(RowButton(Row(list, 1), 1));  // the re-added row has nothing saved
    ASSERT_EQ(Notices().size(), before + 1);
    EXPECT_EQ(Notices().back(), L"抱歉！您未进行添加设置请先进行添加设置\n");
}

namespace {

// The files in this run's work folder whose names start with `stem`.
std::set<std::string> WorkFilesNamed(const std::string& stem)
{
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(WideToUtf8(SessionWorkFolder())))
        if (entry.path().filename().string().rfind(stem, 0) == 0)
            found.insert(entry.path().string());
    return found;
}

SkinUI::CControlUI* NamedIn(SkinUI::CControlUI* control, const std::wstring& name)
{
    if (control == nullptr || control->GetName() == name.c_str())
        return control;
    auto* children = static_cast<SkinUI::IContainerUI*>(control->GetInterface(L"IContainer"));
    for (int i = 0; children && i < children->GetCount(); ++i)
        if (SkinUI::CControlUI* found = NamedIn(children->GetItemAt(i), name))
            return found;
    return nullptr;
}

}  // namespace

// A GIF row whose file was deleted after it was listed fails naming that file in its note (the
// whole note, with the file's whole path, in its tooltip), not with the note for every other failure.
TEST_F(ListCommands, ARowWhoseFileIsGoneSaysWhichFile)
{
    const std::string copy = EditorScratchFolder() + "/media/soon gone.mp4";
    std::filesystem::copy_file(WideToUtf8(ClipOf("gone later.mp4", "160x120", 1)), copy,
                               std::filesystem::copy_options::overwrite_existing);
    OpenTab(window->m_ptabGIF, window->m_pVideoGif);
    AddRows(CMainWnd::RowPage::Gif, window->m_pVideoGif, { AnsiToWide(copy) });
    ASSERT_TRUE(std::filesystem::remove(copy));
    SkinUI::CControlUI* row = Row(window->m_pVideoGif, 0);
    AnswerSettings(CVideoPup::kExport, FreshFolder("gone gif out"));
    Click(RowButton(row, 1));
    ASSERT_TRUE(Settle());
    SkinUI::CControlUI* note = RowChild(row, { 2, 6, 5 });
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->IsVisible());
    const std::wstring text = note->GetText().GetData();
    EXPECT_EQ(text.rfind(L"源文件不存在或无法读取", 0), 0u) << WideToUtf8(text);
    EXPECT_NE(text.find(L"soon gone.mp4"), std::wstring::npos) << WideToUtf8(text);
    EXPECT_EQ(std::wstring(note->GetToolTip().GetData()), L"源文件不存在或无法读取：" + AnsiToWide(copy));
}

// A row's thumbnail (and its copy) goes with the row, by its delete button or the list's clear; a
// removed clip takes the pictures its record's saves rendered along, never a picture the user chose.
TEST_F(ListCommands, ARowsPicturesGoWithTheRow)
{
    const std::wstring a = ClipOf("pictures a.mp4", "160x120", 1), b = ClipOf("pictures b.mp4", "160x120", 1);
    ASSERT_FALSE(a.empty() || b.empty());
    const struct {
        CMainWnd::RowPage page;
        SkinUI::CControlUI* tab;
        SkinUI::CControlUI* list;
        const wchar_t* close;
    } pages[] = {
        { CMainWnd::RowPage::Merge, window->m_ptabmerge, window->m_pVideoMergeL, L"CloseList" },
        { CMainWnd::RowPage::Gif, window->m_ptabGIF, window->m_pVideoGif, L"CloseGifList" },
        { CMainWnd::RowPage::Clip, window->m_ptabAdd, window->m_pVideoAddfileL, L"CloseVideoAdd" },
    };
    const std::string chosen = EditorScratchFolder() + "/media/chosen cover.png";
    WriteFileText(chosen, "the user's own");
    for (const auto& p : pages) {
        SCOPED_TRACE(WideToUtf8(p.close));
        const std::set<std::string> earlier = WorkFilesNamed("VkFile");
        OpenTab(p.tab, p.list);
        AddRows(p.page, p.list, { a, b });
        const auto made = [&] {
            std::set<std::string> now = WorkFilesNamed("VkFile");
            for (const std::string& old : earlier)
                now.erase(old);
            return now.size();
        };
        ASSERT_EQ(made(), 4u) << "a thumbnail and its copy per row";
        std::string rendered;
        if (p.page == CMainWnd::RowPage::Clip) {
            rendered = WideToUtf8(NewWorkPicturePath(L"watermark", L".png"));
            WriteFileText(rendered, "png");
            ClipRecord record;
            record.kind = kClipWatermark;
            record.path = a.c_str();
            record.watermarkPng = AnsiToWide(rendered);
            record.coverFile = AnsiToWide(chosen);
            ASSERT_TRUE(incoming::KeepClipRecord(*window, record));
        }
        Click(NamedIn(Row(p.list, 0), p.close));
        ASSERT_EQ(Count(p.list), 1);
        EXPECT_EQ(made(), 2u);
        if (!rendered.empty()) {
            EXPECT_FALSE(std::filesystem::exists(rendered)) << "the removed clip's rendered watermark";
            EXPECT_TRUE(std::filesystem::exists(chosen));
        }
        Click(L"clearList");
        ASSERT_EQ(Count(p.list), 0);
        EXPECT_EQ(made(), 0u);
    }
}

namespace {

// Relative luminance of an ARGB colour, for the contrast ratio of text over a background.
double Luminance(DWORD argb)
{
    const auto channel = [](DWORD c) {
        const double v = static_cast<double>(c & 0xFF) / 255;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(argb >> 16) + 0.7152 * channel(argb >> 8) + 0.0722 * channel(argb);
}

double Contrast(DWORD a, DWORD b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

// A clip row exported a second time: while it runs, its title stays readable over the progress
// fill and the first run's done mark is gone; the finished run shows it again.
TEST_F(ListCommands, AClipRowExportedAgainShowsItsRunReadably)
{
    const std::wstring clip = ClipOf("clip twice.mp4", "160x120", 2);
    ASSERT_FALSE(clip.empty());
    SkinUI::CControlUI* list = AddSubtitledClipRow(clip, "twice.srt", L"2000");
    SkinUI::CControlUI* row = Row(list, 0);
    SkinUI::CControlUI* fill = RowChild(row, { 0 });
    SkinUI::CControlUI* done = RowChild(row, { 1, 1 });
    auto* title = static_cast<SkinUI::CButtonUI*>(RowChild(row, { 2, 0, 0, 0 }));
    ASSERT_EQ(std::wstring(title->GetName().GetData()), L"title");
    EXPECT_GE(Contrast(title->GetTextColor(), fill->GetBkColor()), 4.5) << "the title is unreadable over the fill";

    AnswerSettings(CVideoPup::kExport, FreshFolder("clip-twice"));
    Click(RowButton(row, 1));
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(done->IsVisible()) << "the first run did not finish";
    Click(RowButton(row, 1));
    ASSERT_TRUE(incoming::PumpUntil([&] { return fill->IsVisible(); })) << "no progress shown";
    EXPECT_FALSE(done->IsVisible()) << "a run under way shows the last run's done mark";
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(done->IsVisible());
}

// A list job (clip list, GIF, merge) takes its sources' streams from the rows' measures and does
// not read a file again, unless the file has changed since: a file replaced after its row was made
// is measured anew, and its other length fails the export.
TEST_F(ListCommands, ListJobsTakeTheRowsMeasureAndMeasureAFileChangedSince)
{
    const std::wstring made = ClipOf("row measured.mp4", "160x120", 1);
    const std::wstring longer = ClipOf("row measured longer.mp4", "160x120", 3);
    ASSERT_FALSE(made.empty() || longer.empty());
    const std::string folder = FreshFolder("row-sources");  // its own: the test replaces a file
    const std::string clipSource = folder + "/clip.mp4", gifSource = folder + "/gif.mp4";
    std::filesystem::copy_file(WideToUtf8(made), clipSource);
    std::filesystem::copy_file(WideToUtf8(made), gifSource);
    std::mutex lock;
    std::map<std::string, int> opened;
    MediaProbe::SetOpenHookForTesting([&](const std::string& path) {
        std::lock_guard guard(lock);
        ++opened[path];
    });
    struct HookReset {
        ~HookReset() { MediaProbe::SetOpenHookForTesting({}); }
    } resetHook;
    const auto opens = [&](const std::string& path) {
        std::lock_guard guard(lock);
        return opened[path];
    };

    SkinUI::CControlUI* clipRow = Row(AddSubtitledClipRow(AnsiToWide(clipSource), "row measured.srt", L"1000"), 0);
    const int measured = opens(clipSource);
    EXPECT_GT(measured, 0) << "the row's measure opens its file";
    AnswerSettings(CVideoPup::kExport, FreshFolder("row-measured-clip"));
    Click(RowButton(clipRow, 1));
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(RowChild(clipRow, { 1, 1 })->IsVisible()) << "the clip's export did not finish";
    EXPECT_EQ(opens(clipSource), measured) << "the clip's export read its file again";

    // A GIF's and a merge's exports may read a file's header: they measure it only once replaced.
    const auto exportReads = [&](const std::string& source, SkinUI::CControlUI* button, const std::string& out) {
        const int before = opens(source);
        AnswerSettings(CVideoPup::kExport, out);
        Click(button);
        EXPECT_TRUE(Settle());
        return opens(source) - before;
    };
    const auto expectMeasuredOnceReplaced = [&](const std::string& source, SkinUI::CControlUI* button) {
        const std::string asMeasured = FreshFolder("row-measured"), replaced = FreshFolder("row-replaced");
        const int unchangedReads = exportReads(source, button, asMeasured);
        EXPECT_EQ(FilesIn(asMeasured).size(), 1u);
        std::filesystem::copy_file(WideToUtf8(longer), source, std::filesystem::copy_options::overwrite_existing);
        EXPECT_GT(exportReads(source, button, replaced), unchangedReads) << "the replaced source was not measured again";
        EXPECT_TRUE(FilesIn(replaced).empty()) << "a replaced source passed for the one its row measured";
    };
    OpenTab(window->m_ptabGIF, window->m_pVideoGif);
    AddRows(CMainWnd::RowPage::Gif, window->m_pVideoGif, { AnsiToWide(gifSource) });
    expectMeasuredOnceReplaced(gifSource, RowButton(Row(window->m_pVideoGif, 0), 1));

    const std::string mergeSource = folder + "/merge.mp4";
    std::filesystem::copy_file(WideToUtf8(made), mergeSource);
    OpenTab(window->m_ptabmerge, window->m_pVideoMergeL);
    AddRows(CMainWnd::RowPage::Merge, window->m_pVideoMergeL, { AnsiToWide(mergeSource), made });
    expectMeasuredOnceReplaced(mergeSource, Find(L"AllMerge"));
}
