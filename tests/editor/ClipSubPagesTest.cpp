// The multi-clip page's edit sub-pages on the headless window, driven by control names over real
// clip rows: what each save records, the files it makes, and what the clip-list export then
// makes of it with the real encoder.
#include <gtest/gtest.h>
#include "media/PlayerUI.h"

#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "DialogTestSupport.h"
#include "IncomingFilesFixture.h"
#include "MainWndFixture.h"
#include "StartGate.h"
#include "editor/dialogs/ChildWnd.h"
#include "editor/dialogs/OverlayShared.h"
#include "editor/dialogs/WaterFloatWnd.h"
#include "editor/mainwnd/ClipSubPage.h"
#include "media/CommandText.h"
#include "media/MediaProbe.h"
#include "platform/CommDlg.h"
#include "platform/headless/HeadlessScreen.h"
#include "tests/support/SilentTrack.h"
#include "ui/controls/ComboUI.h"
#include "ui/controls/ProgressUI.h"
#include "ui/core/TabLayoutUI.h"

namespace {

namespace fs = std::filesystem;

int Value(SkinUI::CControlUI* control)
{
    return static_cast<SkinUI::CProgressUI*>(control->GetInterface(L"Progress"))->GetValue();
}

std::vector<std::wstring> Texts(std::initializer_list<SkinUI::CControlUI*> controls)
{
    std::vector<std::wstring> texts;
    for (SkinUI::CControlUI* c : controls)
        texts.push_back(TextOf(c));
    return texts;
}

// Mean volume in dB of the audio between two times of a file, by the encoder's volume detector.
double MeanVolume(const std::wstring& path, double from, double length)
{
    char command[2048];
    std::snprintf(command, sizeof command,
                  "ffmpeg -nostdin -hide_banner -ss %.2f -t %.2f -i '%s' -af volumedetect -f null - 2>&1", from, length,
                  WideToUtf8(EncoderPath(path)).c_str());
    double mean = -1000;
    if (FILE* pipe = popen(command, "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, pipe))
            if (const char* at = std::strstr(line, "mean_volume:"))
                mean = std::atof(at + 12);
        pclose(pipe);
    }
    return mean;
}

// The row the clip-list export drives, standing in for the launcher's view of a list row.
class ExportRow : public ClipRowView {
public:
    explicit ExportRow(std::wstring size) : m_size(std::move(size)) {}
    void ShowProgress(float, const std::wstring&) override {}
    bool IsMute() const override { return false; }
    std::wstring Resolution() const override { return m_size; }
    void BeginRun() override {}
    void FinishRun(const std::wstring& path, bool ok, const std::wstring&) override
    {
        output = path;
        succeeded = ok;
    }
    std::wstring output;
    bool succeeded = false;

private:
    std::wstring m_size;
};

class ClipSubPages : public incoming::MainWindowFixture {
protected:
    void SetUp() override
    {
        incoming::MainWindowFixture::SetUp();
        window->m_strEncoder = L"ffmpeg.exe";
        incoming::ShowPageOf(*window, window->m_pVideoAddfileL);
    }
    void TearDown() override
    {
        platform::SetDesktopDialogHook(nullptr);
        incoming::MainWindowFixture::TearDown();
        platform::headless::SetMonitorDpi(96);
    }
    // The window again, on a screen of another scale, showing the multi-clip page.
    void ReopenAt(UINT dpi)
    {
        ::DestroyWindow(window->GetHWND());
        platform::headless::PumpMessages();
        ASSERT_TRUE(window->WaitForWorkers(60000));
        delete window;
        platform::headless::SetMonitorDpi(dpi);
        window = new CMainWnd();
        window->m_strAppFolder = AnsiToWide(FreshFolder("program")) + L"/";
        window->m_strDataFolder = AnsiToWide(FreshFolder("data")) + L"/";
        window->m_strEncoder = L"ffmpeg.exe";
        ASSERT_NE(window->Create(nullptr, L"Tessaly", WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE), nullptr);
        platform::headless::PumpMessages();
        incoming::ShowPageOf(*window, window->m_pVideoAddfileL);
    }
    // Rows for the clips, built as adding files builds them.
    std::vector<SkinUI::CControlUI*> AddRows(const std::vector<std::wstring>& clips)
    {
        window->ShowRowList(CMainWnd::RowPage::Clip);
        window->AddListFiles(CMainWnd::RowPage::Clip, clips);
        EXPECT_TRUE(Settle());
        std::vector<SkinUI::CControlUI*> rows;
        for (const std::wstring& clip : clips)
            rows.push_back(incoming::ListedRowOf(*window, CMainWnd::RowPage::Clip, clip));
        return rows;
    }
    void Click(SkinUI::CControlUI* control)
    {
        ASSERT_NE(control, nullptr);
        window->GetPaintManager().SendNotify(control, L"click");
    }
    void Click(const wchar_t* name) { Click(Named(name)); }
    // The click as the window answers it (a posted task), where reading media is caught.
    void ClickAnswering(const wchar_t* name)
    {
        bool clicked = false;
        window->PostUiTask([this, name, &clicked] {
            Click(name);
            clicked = true;
        });
        EXPECT_TRUE(incoming::PumpUntil([&clicked] { return clicked; }));
    }
    // A replacement video and a music file are read on a worker: pumps until the edit has them (the
    // sign over the sub-page's preview has gone, the music page's save waits for no music).
    bool ReadingClipFile() const
    {
        CMainWnd& w = *window;
        for (SkinUI::CControlUI* preview : { w.m_pSoundTrackPlayer, w.m_pMusicTrackPlayer, w.m_pWaterMakerPlayer, w.m_psubtitlePlayer })
            if (CLoadingSignUI::Shows(preview))
                return true;
        return w.m_pMusicTrack->IsVisible() && !TextOf(w.m_pAddMusicPath).empty() && !w.m_pMusicExport->IsEnabled();
    }
    bool AwaitClipReads() { return incoming::PumpUntil([this] { return !ReadingClipFile(); }); }
    void ClickAndRead(const wchar_t* name)
    {
        ClickAnswering(name);
        EXPECT_TRUE(AwaitClipReads());
    }
    SkinUI::CControlUI* Named(const wchar_t* name) { return window->GetPaintManager().FindControl(name); }
    // The row's edit button: 0 subtitle, 1 watermark, 2 cover, 3 music.
    static SkinUI::CControlUI* EditButton(SkinUI::CControlUI* row, int kind) { return At(row, { 2, 5, kind }); }
    // The clip's row opened on the cover sub-page of the selected multi-clip page (the preview's end
    // counts only there), with its clip playing; null when it does not play.
    CAVPlayer* PlayOnCoverPage(const std::wstring& clip)
    {
        SkinUI::CControlUI* row = AddRows({ clip })[0];
        if (row == nullptr)
            return nullptr;
        incoming::Select(window->m_ptabAdd);
        Click(EditButton(row, kClipCover));
        CAVPlayer& player = static_cast<CPlayerUI*>(window->m_pSoundTrackPlayer)->Player();
        if (!incoming::PumpUntil([&] { return player.IsPlaybackActive() && !player.IsPaused(); }))
            return nullptr;
        return &player;
    }
    void SelectItem(const wchar_t* combo, int index)
    {
        static_cast<SkinUI::CComboUI*>(Named(combo)->GetInterface(L"Combo"))->SelectItem(index);
    }
    // "Change video" to `choice` on each of the four sub-pages of the row is refused with the one
    // notice, and the row and the sub-page keep `kept`.
    void ExpectEveryChangeRefused(SkinUI::CControlUI* row, const std::wstring& choice, const std::wstring& notice,
                                  const std::wstring& kept)
    {
        const struct { int kind; const wchar_t* change; } pages[] = {
            { kClipCover, L"ChangeCorverVideo" }, { kClipMusic, L"ChangeMusicVideo" },
            { kClipWatermark, L"ChangeWaterVideo" }, { kClipSubtitles, L"ChangeSubtitleVideo" },
        };
        for (const auto& page : pages) {
            SCOPED_TRACE(WideToUtf8(page.change));
            Click(EditButton(row, page.kind));
            notices.clear();
            AnswerDialogsWith(choice);
            ClickAndRead(page.change);
            EXPECT_EQ(notices, std::vector<std::wstring> { notice });
            EXPECT_EQ(ReadClipRow(row).path, kept);
            EXPECT_EQ(window->m_clipEdit->clipVideoPath, kept);
            Click(L"returnMainWnd");
        }
    }
    void AnswerDialogsWith(const std::wstring& path)
    {
        const std::string output = WideToUtf8(path) + "\n";
        platform::SetDesktopDialogHook([output](const std::vector<std::string>&, std::string& out) {
            out = output;
            return 0;
        });
    }
    void Type(std::initializer_list<SkinUI::CControlUI*> group, std::initializer_list<const wchar_t*> texts)
    {
        auto text = texts.begin();
        for (SkinUI::CControlUI* field : group)
            field->SetText(*text++);
    }
    const ClipRecord* RecordOf(const std::wstring& path) const
    {
        const ListRow* row = window->m_clipRows.FindByPath(path);
        return row && row->clip ? &*row->clip : nullptr;
    }
    ClipRowFacts ReadClipRow(SkinUI::CControlUI* row) const { return incoming::ClipFacts(*window, row); }
    // Exports the saved clips through the clip-list job; the outputs in clip order.
    std::vector<std::wstring> ExportSaved(const std::vector<std::wstring>& clips)
    {
        // The cover stage pads a silent clip with the silence the build puts beside the program.
        EXPECT_TRUE(CopySilentTrack(WideToUtf8(window->m_strAppFolder)));
        std::vector<std::unique_ptr<ExportRow>> rows;
        for (const std::wstring& clip : clips) {
            const ClipRecord* record = RecordOf(clip);
            EXPECT_NE(record, nullptr);
            if (record == nullptr)
                return {};
            const ClipRowFacts facts = ReadClipRow(incoming::ListedRowOf(*window, CMainWnd::RowPage::Clip, clip));
            rows.push_back(std::make_unique<ExportRow>(facts.width + L"x" + facts.height));
            ClipExportEntry entry = MakeClipExportEntry(*record, facts.width, facts.height, L"25");
            entry.row = rows.back().get();
            window->QueueClipExport(entry);
        }
        MediaFileInfo settings;
        settings.folder = AnsiToWide(FreshFolder("clip outputs")).c_str();
        window->m_bClipRunning = 1;  // as the launcher sets it
        window->ExportClipList(1, window->TakeJobInput(settings));
        platform::headless::PumpMessages();  // the UI thread writes each exported clip's history
        std::vector<std::wstring> outputs;
        for (const auto& row : rows) {
            EXPECT_TRUE(row->succeeded) << WideToUtf8(row->output);
            outputs.push_back(row->output);
        }
        return outputs;
    }
};

// The greyscale brightness of one pixel of a decoded frame at a time.
int PixelAt(const std::wstring& path, double seconds, int x, int y)
{
    char command[2048];
    std::snprintf(command, sizeof command,
                  "ffmpeg -nostdin -loglevel error -ss %.2f -i '%s' -frames:v 1 -vf crop=2:2:%d:%d -f rawvideo "
                  "-pix_fmt gray -",
                  seconds, WideToUtf8(EncoderPath(path)).c_str(), x, y);
    int value = -1;
    if (FILE* pipe = popen(command, "r")) {
        value = std::fgetc(pipe);
        pclose(pipe);
    }
    return value;
}

}  // namespace

TEST(CoverRuns, EachChoiceRunsWhatItNeedsInOrder)
{
    int made = 0;
    const auto newPicture = [&made](const wchar_t* stem) { return FormatWide(L"/w/%s-%d.png", stem, ++made); };
    ClipRecord work;
    CoverChoice picture;
    picture.picture = L"/p/my cover.jpg";
    EXPECT_TRUE(PlanCoverRuns(L"ffmpeg.exe", L"/c/clip.mp4", StreamEnds(), picture, newPicture, work).empty());
    EXPECT_EQ(work.coverFile, L"/p/my cover.jpg");
    EXPECT_EQ(work.coverSinglePicture, 1);
    EXPECT_EQ(work.coverKeepRatio, 1);

    CoverChoice frame;
    frame.singlePicture = false;
    frame.frameTime = std::chrono::milliseconds(90500);
    frame.tile = true;
    frame.width = L"320";
    frame.height = L"240";
    frame.rotate = true;
    frame.rotation = L"270°";
    const std::vector<CoverRun> runs = PlanCoverRuns(L"ffmpeg.exe", L"/c/clip.mp4", StreamEnds(), frame, newPicture, work);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].command, L"ffmpeg.exe -ss 90.500 -y -i \"/c/clip.mp4\"  -vframes 1 -f image2   -preset superfast "
                               L"\"/w/cover-frame-1.png\" ");
    EXPECT_EQ(runs[1].command, L"ffmpeg.exe -y -i \"/w/cover-frame-1.png\"  -vframes 1 -f image2  -s 320x240 -preset "
                               L"superfast \"/w/cover-tiled-2.png\" ");
    EXPECT_EQ(runs[2].command, L"ffmpeg.exe  -y -i \"/w/cover-tiled-2.png\"  -vf \"transpose = 2\"  -preset superfast "
                               L"\"/w/cover-turned-3.png\" ");
    EXPECT_EQ(work.coverFile, runs[2].output);
    EXPECT_EQ(work.coverFrameTime, std::chrono::milliseconds(90500));
    EXPECT_EQ(work.coverKeepRatio, 0);
    EXPECT_EQ(std::wstring(work.coverRotation.GetData()), L"270°");

    // A frame of a clip whose timestamps start anywhere and seek by their clock (MPEG-TS) is taken
    // at its time from the clip's first packet, the last stretch decoded.
    StreamEnds transport;
    transport.containerStart = 0.5;
    transport.seeksByClock = true;
    frame.frameTime = std::chrono::milliseconds(8000);
    const SeekOptions seek = SeekTo(8, transport);
    EXPECT_EQ(PlanCoverRuns(L"ffmpeg.exe", L"/c/clip.ts", transport, frame, newPicture, work)[0].command,
              L"ffmpeg.exe" + seek.input + L"-y -i \"/c/clip.ts\" " + seek.output + L" -vframes 1 -f image2   -preset superfast "
              L"\"/w/cover-frame-4.png\" ");
    EXPECT_EQ(seek.output, L" -ss 5.000 ");

    // Without the clip's size a stretch cannot be made: the cover keeps its proportions.
    frame.width.clear();
    frame.rotate = false;
    EXPECT_EQ(PlanCoverRuns(L"ffmpeg.exe", L"/c/clip.mp4", StreamEnds(), frame, newPicture, work).size(), 1u);
    EXPECT_EQ(work.coverKeepRatio, 1);
}

TEST(ClipDurationTexts, ComeFromTheNumber)
{
    struct Case { long long ms; const wchar_t* tenths; const wchar_t* clock; };
    const Case cases[] = {
        { 83456, L"4", L"00:01:23" }, { 12345, L"3", L"00:00:12" }, { 999, L"9", L"00:00:00" },
        { 12, L"0", L"00:00:00" }, { 0, L"0", L"00:00:00" }, { 3723900, L"9", L"01:02:03" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(DurationTenthsText(c.ms), c.tenths);
        EXPECT_EQ(DurationClockText(c.ms), c.clock);
    }
    EXPECT_EQ(DurationMsOf(L""), 0);
    EXPECT_EQ(DurationMsOf(L"185000.000"), 185000);
}

TEST(PictureBox, FillsTheWidthOfAWideClipAndTheHeightOfAnyOther)
{
    struct Case { double aspect; int w, h, boxW, boxH; SIZE want; };
    const Case cases[] = {
        { 3.0, 0, 0, 975, 360, { 975, 326 } },      // pad 17 above and below
        { 2.708, 0, 0, 975, 360, { 974, 360 } },    // not wider than the box: full height
        { 1.777, 0, 0, 975, 360, { 639, 360 } },
        { 2.5, 0, 0, 724, 360, { 724, 290 } },      // pad 35
        { 2.011, 0, 0, 724, 360, { 723, 360 } },
        { 0, 640, 360, 724, 360, { 640, 360 } },    // no aspect: the clip's own shape
        { 0, 0, 0, 724, 360, { 724, 360 } },        // nothing known: the whole box
        { 3.0, 0, 0, 1462, 540, { 1462, 488 } },    // the same box at 150 %
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aspect);
        const SIZE got = FitPictureInBox(c.aspect, c.w, c.h, c.boxW, c.boxH);
        EXPECT_EQ(got.cx, c.want.cx);
        EXPECT_EQ(got.cy, c.want.cy);
    }
}

TEST_F(ClipSubPages, CoversOfTwoClipsAreTheirOwnAndReachTheExport)
{
    const std::wstring first = incoming::VideoWithSound("cover one.mp4", 2);
    const std::wstring second = incoming::MakeMedia("cover two.mp4", "-f lavfi -i color=c=black:size=320x240:rate=25 "
                                                                     "-f lavfi -i sine -t 2" + incoming::kH264 + " -c:a aac");
    const std::wstring white = incoming::MakeMedia("white cover.png", "-f lavfi -i color=c=white:size=160x120 -frames:v 1");
    ASSERT_FALSE(first.empty() || second.empty() || white.empty());
    const std::vector<SkinUI::CControlUI*> rows = AddRows({ first, second });
    ASSERT_TRUE(rows[0] && rows[1]);
    CMainWnd& w = *window;

    // First clip: a frame at 1 s, shown 1 s, stretched to the clip and turned.
    Click(EditButton(rows[0], kClipCover));
    ASSERT_TRUE(w.m_pSoundTrack->IsVisible());
    // The sub-page takes the whole page: the list's work area must not keep a share of it.
    const auto fillsPage = [&] {
        const RECT page = w.m_pSoundTrack->GetParent()->GetPos(), sub = w.m_pSoundTrack->GetPos();
        return sub.top == page.top && sub.bottom == page.bottom;
    };
    EXPECT_TRUE(incoming::PumpUntil(fillsPage));
    EXPECT_FALSE(w.m_pCorverVideoExport->IsEnabled());  // nothing chosen yet
    SelectItem(L"Corver", 1);
    EXPECT_TRUE(w.m_pCorverPic->IsVisible());
    EXPECT_TRUE(w.m_pCorverVideoExport->IsEnabled());
    Type({ w.m_pCorverHour, w.m_pCorverminute, w.m_pCorversecond, w.m_pCorverMillsecond }, { L"00", L"00", L"01", L"000" });
    Type({ w.m_pCorverTimerHour, w.m_pCorverTimerminute, w.m_pCorverTimersecond, w.m_pCorverTimerMillsecond },
         { L"00", L"00", L"01", L"000" });
    SelectItem(L"CorverType", 1);
    incoming::Select(Named(L"CoverSpin"));
    SelectItem(L"CorverComspin", 1);
    Click(L"CorverVideoExport");
    ASSERT_TRUE(incoming::PumpUntil([&] { return !w.m_pSoundTrack->IsVisible(); }));
    EXPECT_TRUE(w.m_pVideoAddfileL->IsVisible());

    // Second clip: a chosen picture in proportion, shown 1 s.
    Click(EditButton(rows[1], kClipCover));
    EXPECT_EQ(TextOf(w.m_pCorverHour), L"00");  // a clip without a record opens with the defaults
    AnswerDialogsWith(white);
    Click(L"SoundTrackbtnAdd");
    EXPECT_EQ(TextOf(w.m_pCoverPath), white);
    Type({ w.m_pCorverTimerHour, w.m_pCorverTimerminute, w.m_pCorverTimersecond, w.m_pCorverTimerMillsecond },
         { L"00", L"00", L"01", L"000" });
    Click(L"CorverVideoExport");
    EXPECT_FALSE(w.m_pSoundTrack->IsVisible());  // nothing to encode: saved at once

    ASSERT_EQ(incoming::SavedClips(w).size(), 2u);
    ASSERT_TRUE(RecordOf(first) && RecordOf(second));
    const ClipRecord a = *RecordOf(first), b = *RecordOf(second);
    EXPECT_EQ(a.kind, kClipCover);
    EXPECT_EQ(b.coverFile, white);
    EXPECT_NE(a.coverFile, b.coverFile);
    EXPECT_TRUE(fs::exists(WideToUtf8(a.coverFile)));
    EXPECT_EQ(a.coverDuration, std::chrono::seconds(1));
    EXPECT_EQ(std::wstring(a.durationMsText.GetData()), L"2000");
    auto* marked = static_cast<SkinUI::CLabelUI*>(EditButton(rows[0], kClipCover));
    EXPECT_EQ(marked->GetTextColor(), 0xFF347AEBu);
    EXPECT_EQ(static_cast<SkinUI::CLabelUI*>(EditButton(rows[0], kClipMusic))->GetTextColor(), kClipEditPlainColour);

    // Saving again keeps one record per clip, the newest last; reopening restores the page.
    Click(EditButton(rows[0], kClipCover));
    EXPECT_EQ(Texts({ w.m_pCorverHour, w.m_pCorverminute, w.m_pCorversecond, w.m_pCorverMillsecond }),
              (std::vector<std::wstring> { L"00", L"00", L"01", L"000" }));
    EXPECT_EQ(TextOf(Named(L"CorverComspin")), L"180°");
    Click(L"CorverVideoExport");
    ASSERT_TRUE(incoming::PumpUntil([&] { return !w.m_pSoundTrack->IsVisible(); }));
    ASSERT_EQ(incoming::SavedClips(w).size(), 2u);
    EXPECT_EQ(std::wstring(incoming::SavedClips(w).back().path.GetData()), first);
    EXPECT_NE(RecordOf(first)->coverFile, a.coverFile);  // a new file for a new save
    EXPECT_TRUE(fs::exists(WideToUtf8(RecordOf(first)->coverFile)));
    EXPECT_FALSE(fs::exists(WideToUtf8(a.coverFile))) << "the earlier cover goes once no record names it";

    // The export opens each clip with its own still: a white picture before the black clip, a
    // frame of the coloured test picture before the coloured one.
    const std::vector<std::wstring> outputs = ExportSaved({ first, second });
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_GT(PixelAt(outputs[1], 0.3, 80, 60), 200);   // white cover
    EXPECT_LT(PixelAt(outputs[1], 2.0, 80, 60), 40);    // then the black clip
    const int firstCover = PixelAt(outputs[0], 0.3, 160, 120);
    EXPECT_GE(firstCover, 0);
    EXPECT_LT(firstCover, 200);  // not the other clip's white cover
}

// The data folder removed while the program runs (as a brand-new account starts without one): the
// cover export makes its work folder again, succeeds, and the history keeps the export.
TEST_F(ClipSubPages, ACoverExportMakesTheFoldersItWritesInto)
{
    const std::wstring clip = incoming::VideoWithSound("fresh cover.mp4", 1);
    const std::wstring white = incoming::MakeMedia("white cover.png", "-f lavfi -i color=c=white:size=160x120 -frames:v 1");
    ASSERT_FALSE(clip.empty() || white.empty());
    const std::vector<SkinUI::CControlUI*> rows = AddRows({ clip });
    ASSERT_TRUE(rows[0]);
    CMainWnd& w = *window;
    Click(EditButton(rows[0], kClipCover));
    AnswerDialogsWith(white);
    Click(L"SoundTrackbtnAdd");
    Type({ w.m_pCorverTimerHour, w.m_pCorverTimerminute, w.m_pCorverTimersecond, w.m_pCorverTimerMillsecond },
         { L"00", L"00", L"01", L"000" });
    Click(L"CorverVideoExport");
    ASSERT_NE(RecordOf(clip), nullptr);

    const std::string data = WideToUtf8(w.m_strDataFolder);
    fs::remove_all(data);
    const std::vector<std::wstring> outputs = ExportSaved({ clip });
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0].find(L'\\'), std::wstring::npos) << WideToUtf8(outputs[0]);
    EXPECT_TRUE(fs::exists(WideToUtf8(outputs[0])));
    ASSERT_TRUE(w.WaitForWorkers(60000));  // the history is written by a worker
    EXPECT_NE(ReadFileText(data + "/Config/History.xml").find(WideToUtf8(outputs[0])), std::string::npos);
}

TEST_F(ClipSubPages, AFailedFrameGrabSavesNothingAndSaysSo)
{
    const std::wstring clip = incoming::VideoWithSound("vanishing.mp4", 1);
    const std::string copy = EditorScratchFolder() + "/media/gone soon.mp4";
    fs::copy_file(WideToUtf8(clip), copy, fs::copy_options::overwrite_existing);
    const std::vector<SkinUI::CControlUI*> rows = AddRows({ AnsiToWide(copy) });
    ASSERT_TRUE(rows[0]);
    CMainWnd& w = *window;
    Click(EditButton(rows[0], kClipCover));
    SelectItem(L"Corver", 1);
    fs::remove(copy);
    Click(L"CorverVideoExport");
    ASSERT_TRUE(incoming::PumpUntil([&] { return !notices.empty(); }));
    EXPECT_NE(notices.back().find(L"封面"), std::wstring::npos);
    EXPECT_TRUE(incoming::SavedClips(w).empty());
    EXPECT_TRUE(w.m_pSoundTrack->IsVisible());  // the page stays for another try
    EXPECT_TRUE(w.m_pCorverVideoExport->IsEnabled());
}

TEST_F(ClipSubPages, MusicPageOpensWithTheClipsLengthAndItsVolumes)
{
    const std::wstring clip = incoming::VideoWithSound("music clip.mp4", 1);
    const std::vector<SkinUI::CControlUI*> rows = AddRows({ clip });
    ASSERT_TRUE(rows[0]);
    CMainWnd& w = *window;
    ListRow* row = w.m_clipRows.FindByControl(rows[0]);
    ASSERT_TRUE(row && row->measure);
    const std::vector<SkinUI::CControlUI*> end { w.m_pVideoOverHour, w.m_pVideoOverminute, w.m_pVideoOversecond,
                                                 w.m_pVideoOverMillsecond };
    // Durations the row may carry; the short and unreadable ones show their own length, never the
    // row's before.
    struct Case { const wchar_t* ms; std::vector<std::wstring> end; };
    const Case cases[] = {
        { L"83456", { L"00", L"01", L"23", L"4" } },
        { L"999", { L"00", L"00", L"00", L"9" } },
        { L"12", { L"00", L"00", L"00", L"0" } },
        { L"", { L"00", L"00", L"00", L"0" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.ms));
        row->measure->details.durationMs = c.ms;
        static_cast<SkinUI::CProgressUI*>(w.m_pVideoSlider->GetInterface(L"Progress"))->SetValue(7);
        Click(EditButton(rows[0], kClipMusic));
        EXPECT_TRUE(w.m_pMusicTrack->IsVisible());
        EXPECT_FALSE(w.m_pMusicExport->IsEnabled());
        ASSERT_TRUE(incoming::PumpUntil([&] { return Value(w.m_pVideoSlider) == 100; }));
        EXPECT_EQ(Texts({ end[0], end[1], end[2], end[3] }), c.end);
        EXPECT_EQ(Value(w.m_pMusicSlider), 100);
        Click(L"returnMainWnd");
    }
}

// A clip whose record another sub-page kept (its subtitles, say) opens the music page with every
// time field filled, not with the record's empty music texts.
TEST_F(ClipSubPages, MusicPageOfAClipWithOtherSavedSettingsStartsWithTimes)
{
    const std::wstring clip = incoming::VideoWithSound("music after subtitles.mp4", 1);
    const std::vector<SkinUI::CControlUI*> rows = AddRows({ clip });
    ASSERT_TRUE(rows[0]);
    CMainWnd& w = *window;
    ClipRecord subtitles;
    subtitles.path = clip.c_str();
    subtitles.kind = kClipSubtitles;
    ASSERT_TRUE(incoming::KeepClipRecord(w, subtitles));
    Click(EditButton(rows[0], kClipMusic));
    ASSERT_TRUE(incoming::PumpUntil([&] { return !Texts({ w.m_pVideoOverHour }).front().empty(); }));
    EXPECT_EQ(Texts({ w.m_pVideoTimerHour, w.m_pVideoTimerminute, w.m_pVideoTimersecond, w.m_pVideoTimerMillsecond }),
              (std::vector<std::wstring> { L"00", L"00", L"00", L"0" }));
    EXPECT_EQ(Texts({ w.m_pStartMusicHour, w.m_pStartMusicMinute, w.m_pStartMusicSecond, w.m_pStartMusicMillSecond }),
              (std::vector<std::wstring> { L"00", L"00", L"00", L"0" }));
    Click(L"returnMainWnd");
}

TEST_F(ClipSubPages, VolumeButtonsStayInRangeAndCarryTheirLabel)
{
    CMainWnd& w = *window;
    struct Case { const wchar_t* button; SkinUI::CControlUI* slider; int from, want; SkinUI::CControlUI* label; };
    const Case cases[] = {
        { L"MusicSoundAdd", w.m_pMusicSlider, 200, 200, w.m_pMusicValue },
        { L"VideoSoundReduce", w.m_pVideoSlider, 0, 0, w.m_pVideoValue },
        { L"MusicSoundAdd", w.m_pMusicSlider, 100, 101, w.m_pMusicValue },
        { L"VideoSoundAdd", w.m_pVideoSlider, 100, 101, w.m_pVideoValue },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.button));
        static_cast<SkinUI::CProgressUI*>(c.slider->GetInterface(L"Progress"))->SetValue(c.from);
        Click(c.button);
        EXPECT_EQ(Value(c.slider), c.want);
        EXPECT_EQ(TextOf(c.label), std::to_wstring(c.want));
    }
    w.m_pMusicTrack->SetVisible(true);
    ::UpdateWindow(w.GetHWND());
    platform::headless::PumpMessages();
    const RECT box = w.m_pMusicValue->GetParent()->GetPos();
    EXPECT_EQ(w.m_pMusicValue->GetPos().left - box.left, 154);
    EXPECT_EQ(w.m_pMusicValue->GetPos().right - w.m_pMusicValue->GetPos().left, 26);
}

TEST_F(ClipSubPages, MusicIsHeardWhereItIsPlacedAndTheClipElsewhere)
{
    // A silent-sounding clip (its track is silence) and a loud tone of 185 s as the music.
    const std::wstring clip = incoming::MakeMedia("quiet clip.mp4", "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi "
                                                                    "-i anullsrc=r=44100:cl=stereo -t 4" + incoming::kH264
                                                                    + " -c:a aac -shortest");
    const std::wstring music = incoming::MakeMedia("long tone.m4a", "-f lavfi -i sine=frequency=440:sample_rate=8000 "
                                                                    "-t 185 -c:a aac -b:a 16k");
    ASSERT_FALSE(clip.empty() || music.empty());
    const std::vector<SkinUI::CControlUI*> rows = AddRows({ clip });
    ASSERT_TRUE(rows[0]);
    CMainWnd& w = *window;
    Click(EditButton(rows[0], kClipMusic));
    ASSERT_TRUE(incoming::PumpUntil([&] { return Value(w.m_pVideoSlider) == 100; }));
    AnswerDialogsWith(music);
    ClickAndRead(L"MusicbtnAdd");
    EXPECT_TRUE(w.m_pMusicExport->IsEnabled());
    EXPECT_EQ(Texts({ w.m_pOverMusicHour, w.m_pOverMusicMinute, w.m_pOverMusicSecond, w.m_pOverMusicMillSecond }),
              (std::vector<std::wstring> { L"00", L"03", L"05", L"0" }));
    // The music sounds from 1 s to 3 s of the clip, taken from its start.
    Type({ w.m_pOverMusicHour, w.m_pOverMusicMinute, w.m_pOverMusicSecond, w.m_pOverMusicMillSecond },
         { L"00", L"00", L"02", L"0" });
    Type({ w.m_pVideoOverHour, w.m_pVideoOverminute, w.m_pVideoOversecond, w.m_pVideoOverMillsecond },
         { L"00", L"00", L"03", L"0" });
    Type({ w.m_pVideoTimerHour, w.m_pVideoTimerminute, w.m_pVideoTimersecond, w.m_pVideoTimerMillsecond },
         { L"00", L"00", L"01", L"0" });
    Click(L"MusicSoundReduce");
    Click(L"MusicExport");
    EXPECT_FALSE(w.m_pMusicTrack->IsVisible());

    const ClipRecord* record = RecordOf(clip);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->kind, kClipMusic);
    EXPECT_EQ(std::wstring(record->musicPath.GetData()), music);
    EXPECT_EQ(record->musicVolume, 99);
    EXPECT_EQ(record->videoVolume, 100);
    EXPECT_EQ(record->musicLoop, 0);
    EXPECT_EQ(record->mute, 0);
    const ClipExportEntry entry = MakeClipExportEntry(*record, L"320", L"240", L"25");
    EXPECT_FLOAT_EQ(entry.placeStart, 1.0f);
    EXPECT_FLOAT_EQ(entry.placeEnd, 3.0f);
    EXPECT_FLOAT_EQ(entry.musicEnd, 2.0f);
    EXPECT_EQ(static_cast<SkinUI::CLabelUI*>(EditButton(rows[0], kClipMusic))->GetTextColor(), 0xFF347AEBu);

    const std::vector<std::wstring> outputs = ExportSaved({ clip });
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_GT(MeanVolume(outputs[0], 1.3, 1.4), -40.0);  // the tone
    EXPECT_LT(MeanVolume(outputs[0], 0.0, 0.8), -60.0);  // the clip's own silence
    EXPECT_LT(MeanVolume(outputs[0], 3.3, 0.6), -60.0);
}

namespace {

// The brightest greyscale value of the frame at a time.
int BrightestAt(const std::wstring& path, double seconds)
{
    char command[2048];
    std::snprintf(command, sizeof command,
                  "ffmpeg -nostdin -loglevel error -ss %.2f -i '%s' -frames:v 1 -f rawvideo -pix_fmt gray -", seconds,
                  WideToUtf8(EncoderPath(path)).c_str());
    int brightest = -1;
    if (FILE* pipe = popen(command, "r")) {
        for (int c = 0; (c = std::fgetc(pipe)) != EOF;)
            brightest = std::max(brightest, c);
        pclose(pipe);
    }
    return brightest;
}

// Alpha of a PNG's pixels: the number of opaque ones and the picture's size.
struct PngFacts {
    int width = 0, height = 0, opaque = 0, transparent = 0;
};
PngFacts ReadPng(const std::wstring& path)
{
    PngFacts facts;
    char command[2048];
    std::snprintf(command, sizeof command,
                  "ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 '%s'",
                  WideToUtf8(path).c_str());
    if (FILE* pipe = popen(command, "r")) {
        if (std::fscanf(pipe, "%d,%d", &facts.width, &facts.height) != 2)
            facts.width = facts.height = 0;
        pclose(pipe);
    }
    std::snprintf(command, sizeof command, "ffmpeg -nostdin -loglevel error -i '%s' -f rawvideo -pix_fmt rgba -",
                  WideToUtf8(path).c_str());
    if (FILE* pipe = popen(command, "r")) {
        unsigned char pixel[4];
        while (std::fread(pixel, 1, 4, pipe) == 4)
            (pixel[3] > 128 ? facts.opaque : facts.transparent) += 1;
        pclose(pipe);
    }
    return facts;
}

}  // namespace

TEST(PalettePlace, OpensBelowUnlessNearTheWorkAreasBottomOrRight)
{
    const RECT work { 0, 0, 1600, 960 };
    struct Case { POINT button; bool swatch; POINT want; };
    const Case cases[] = {
        { { 800, 500 }, false, { 800, 530 } },     // room below
        { { 800, 739 }, false, { 800, 518 } },     // 221 from the bottom: above
        { { 800, 738 }, false, { 800, 768 } },     // clamped: the popup stays inside
        { { 800, 500 }, true, { 747, 530 } },      // a swatch's button opens to the left
        { { 1300, 500 }, true, { 937, 279 } },     // near the right edge: above
        { { 10, 900 }, true, { 0, 679 } },         // never left of the work area
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.button.x << "," << c.button.y);
        const POINT at = PlacePalette(c.button, work, c.swatch, { 360, 190 });
        EXPECT_EQ(at.x, c.want.x);
        EXPECT_EQ(at.y, c.want.y);
    }
}

// A typed subtitle stays where the user can see and reach it, typed key by key and inserted (which
// pins every item's place and lays the layer out again): at the default size it lies on the
// picture; a text wider than the picture starts at its left edge, in the picture's height.
TEST_F(ClipSubPages, TypedSubtitlesStayOnThePicture)
{
    const std::wstring clip = incoming::MakeMedia("wide clip.mp4", "-f lavfi -i color=c=black:size=640x360:rate=25 -t 1"
                                                                   + incoming::kH264);
    ASSERT_FALSE(clip.empty());
    const std::vector<SkinUI::CControlUI*> rows = AddRows({ clip });
    ASSERT_TRUE(rows[0]);
    CMainWnd& w = *window;
    Click(EditButton(rows[0], kClipSubtitles));
    auto* layer = dynamic_cast<CWaterFloatWnd*>(w.m_pTextLayerWnd);
    ASSERT_NE(layer, nullptr);
    RECT client {};
    ::GetClientRect(layer->GetHWND(), &client);
    ASSERT_GT(client.right, 0);
    EXPECT_EQ(TextOf(w.m_pSubtitleFontSize), L"28");

    struct Case { const wchar_t* text; const wchar_t* size; bool wider; };
    const Case cases[] = { { L"Hello subtitles", nullptr, false },
                           { L"Hello subtitles, a line wider than the whole picture", L"90", true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.text));
        if (c.size != nullptr) {
            auto* sizes = static_cast<SkinUI::CComboUI*>(w.m_pSubtitleFontSize->GetInterface(L"Combo"));
            for (int i = 0; i < sizes->GetCount(); ++i)
                if (TextOf(sizes->GetItemAt(i)) == c.size)
                    sizes->SelectItem(i);
            ASSERT_EQ(TextOf(w.m_pSubtitleFontSize), c.size);
        }
        const std::wstring name = w.m_clipEdit->defaultTextItem.name;
        std::wstring typed;
        for (const wchar_t* key = c.text; *key != L'\0'; ++key) {
            typed += *key;
            w.m_psubtitleText->SetText(typed.c_str());
            platform::headless::PumpMessages();
        }
        Click(L"InsertSubtitle");
        ::UpdateWindow(layer->GetHWND());
        platform::headless::PumpMessages();
        CWaterTextUI* item = layer->FindItem(name.c_str());
        ASSERT_NE(item, nullptr);
        const RECT rc = item->GetPos();
        EXPECT_GE(rc.left, client.left);
        EXPECT_GE(rc.top, client.top);
        EXPECT_LE(rc.bottom, client.bottom);
        EXPECT_EQ(rc.right > client.right, c.wider);
        if (c.wider) {
            EXPECT_EQ(rc.left, client.left);
        }
    }
    // Another tab hides the layer with the page it lies on; the multi-clip tab shows it again.
    incoming::Select(w.m_ptabFenge);
    EXPECT_FALSE(::IsWindowVisible(layer->GetHWND()));
    incoming::Select(w.m_ptabAdd);
    EXPECT_TRUE(::IsWindowVisible(layer->GetHWND()));
}

TEST_F(ClipSubPages, TypedSubtitlesAreRenderedSavedAndShownInTheirTimes)
{
    const std::wstring clip = incoming::MakeMedia("dark clip.mp4", "-f lavfi -i color=c=black:size=320x240:rate=25 "
                                                                   "-f lavfi -i sine -t 3" + incoming::kH264 + " -c:a aac");
    ASSERT_FALSE(clip.empty());
    const std::vector<SkinUI::CControlUI*> rows = AddRows({ clip });
    ASSERT_TRUE(rows[0]);
    CMainWnd& w = *window;
    Click(EditButton(rows[0], kClipSubtitles));
    ASSERT_TRUE(w.m_psubtitleVer->IsVisible());
    ASSERT_NE(w.m_pTextLayerWnd, nullptr);
    EXPECT_EQ(Texts({ w.m_psubtitleOverHour, w.m_psubtitleOverminute, w.m_psubtitleOversecond, w.m_psubtitleOverMillsecond }),
              (std::vector<std::wstring> { L"00", L"00", L"03", L"0" }));
    const std::wstring first = w.m_clipEdit->defaultTextItem.name;
    EXPECT_EQ(first.rfind(L"Index", 0), 0u);
    // The layer lies on the picture: a 4:3 clip fills the preview's height, centred.
    const RECT player = w.m_psubtitlePlayer->GetPos();
    RECT layer {};
    ::GetWindowRect(w.m_pTextLayerWnd->GetHWND(), &layer);
    POINT origin { player.left, player.top };
    ::ClientToScreen(w.GetHWND(), &origin);
    EXPECT_EQ(layer.bottom - layer.top, player.bottom - player.top);
    EXPECT_EQ(layer.left - origin.x, (player.right - player.left - (layer.right - layer.left)) / 2);

    Click(L"InsertSubtitle");  // nothing typed: refused with its message
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices.back(), L"您还未填写字幕内容，请先添加字幕内容。");
    notices.clear();
    EXPECT_TRUE(w.m_clipEdit->textItems.empty());

    // Two items: "AAAA" from 0.5 s to 1.2 s, "BBBB" from 2.0 s to 2.6 s.
    struct Item { const wchar_t* text; const wchar_t* start[4]; const wchar_t* end[4]; };
    const Item items[] = { { L"AAAA", { L"00", L"00", L"00", L"5" }, { L"00", L"00", L"01", L"2" } },
                           { L"BBBB", { L"00", L"00", L"02", L"0" }, { L"00", L"00", L"02", L"6" } } };
    static_cast<SkinUI::CProgressUI*>(w.m_pSubtitleMarkSlider->GetInterface(L"Progress"))->SetValue(55);
    for (const Item& item : items) {
        w.m_psubtitleText->SetText(item.text);
        Type({ w.m_psubtitleOverHour, w.m_psubtitleOverminute, w.m_psubtitleOversecond, w.m_psubtitleOverMillsecond },
             { item.end[0], item.end[1], item.end[2], item.end[3] });
        Type({ w.m_psubtitleTimerHour, w.m_psubtitleTimerminute, w.m_psubtitleTimersecond, w.m_psubtitleTimerMillsecond },
             { item.start[0], item.start[1], item.start[2], item.start[3] });
        Click(L"InsertSubtitle");
    }
    ASSERT_EQ(w.m_clipEdit->textItems.size(), 2u);
    EXPECT_EQ(w.m_clipEdit->textItems[0].name, first);
    EXPECT_NE(w.m_clipEdit->defaultTextItem.name, w.m_clipEdit->textItems[1].name);  // the next item is under way
    EXPECT_FLOAT_EQ(w.m_clipEdit->textItems[0].startSeconds, 0.5f);
    EXPECT_FLOAT_EQ(w.m_clipEdit->textItems[1].endSeconds, 2.6f);
    EXPECT_EQ(w.m_clipEdit->textItems[0].alpha, 200);
    EXPECT_EQ(w.m_clipEdit->textItems[0].colorText, L"ffffff");
    EXPECT_TRUE(w.m_pSubtitleExport->IsEnabled());
    EXPECT_NE(w.m_clipEdit->textItems[0].pngPath, w.m_clipEdit->textItems[1].pngPath);

    Click(L"SubtitleExport");
    for (const std::wstring& n : notices) ADD_FAILURE() << WideToUtf8(n);
    EXPECT_FALSE(w.m_psubtitleVer->IsVisible());
    EXPECT_EQ(w.m_pTextLayerWnd, nullptr);
    ::SetWindowPos(w.GetHWND(), nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);  // no layer to carry
    platform::headless::PumpMessages();
    ASSERT_EQ(incoming::SavedClips(w).size(), 1u);
    const ClipRecord record = incoming::SavedClips(w).back();
    EXPECT_EQ(record.kind, kClipSubtitles);
    EXPECT_EQ(record.hasSubtitleFile, 0);
    ASSERT_EQ(record.textItems.size(), 2u);
    for (const TextItem& item : record.textItems) {
        SCOPED_TRACE(WideToUtf8(item.pngPath));
        const PngFacts png = ReadPng(item.pngPath);
        EXPECT_EQ(png.width, layer.right - layer.left);
        EXPECT_EQ(png.height, layer.bottom - layer.top);
        EXPECT_GT(png.opaque, 20);
        EXPECT_GT(png.transparent, png.opaque);
    }
    EXPECT_EQ(static_cast<SkinUI::CLabelUI*>(EditButton(rows[0], kClipSubtitles))->GetTextColor(), 0xFF347AEBu);

    const std::vector<std::wstring> outputs = ExportSaved({ clip });
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_LT(BrightestAt(outputs[0], 0.2), 60);   // before the first item: the black clip
    EXPECT_GT(BrightestAt(outputs[0], 0.8), 150);  // the first item's text
    EXPECT_LT(BrightestAt(outputs[0], 1.6), 60);
    EXPECT_GT(BrightestAt(outputs[0], 2.3), 150);  // the second
}

TEST_F(ClipSubPages, ASubtitleFileReplacesTheItemsAndIsKeptUntilItsPathIsEmptied)
{
    const std::wstring clip = incoming::VideoWithSound("file subtitles.mp4", 2);
    const std::string srt = EditorScratchFolder() + "/media/words.srt";
    WriteFileText(srt, "1\n00:00:00,000 --> 00:00:01,000\nHello\n");
    const std::vector<SkinUI::CControlUI*> rows = AddRows({ clip });
    ASSERT_TRUE(rows[0]);
    CMainWnd& w = *window;
    Click(EditButton(rows[0], kClipSubtitles));
    w.m_psubtitleText->SetText(L"typed");
    Click(L"InsertSubtitle");
    AnswerDialogsWith(AnsiToWide(srt));
    Click(L"AddSubtitle");
    EXPECT_TRUE(w.m_clipEdit->textItems.empty());
    EXPECT_FALSE(w.m_pInsertSubtitle->IsEnabled());
    EXPECT_FALSE(w.m_psubtitleText->IsEnabled());
    Click(L"SubtitleExport");
    ASSERT_EQ(incoming::SavedClips(w).size(), 1u);
    EXPECT_EQ(incoming::SavedClips(w)[0].hasSubtitleFile, 1);
    EXPECT_EQ(incoming::SavedClips(w)[0].subtitleFile, AnsiToWide(srt));
    EXPECT_TRUE(incoming::SavedClips(w)[0].textItems.empty());

    // Reopened: the file is still the row's, and saving again keeps it.
    Click(EditButton(rows[0], kClipSubtitles));
    EXPECT_EQ(TextOf(w.m_pSubTitlePath), AnsiToWide(srt));
    EXPECT_FALSE(w.m_pInsertSubtitle->IsEnabled());
    EXPECT_TRUE(w.m_pSubtitleExport->IsEnabled());
    Click(L"SubtitleExport");
    ASSERT_EQ(incoming::SavedClips(w).size(), 1u);
    EXPECT_EQ(incoming::SavedClips(w)[0].subtitleFile, AnsiToWide(srt));
    EXPECT_EQ(incoming::SavedClips(w)[0].hasSubtitleFile, 1);

    // With its path emptied, typing works again, and a save without a file records none.
    Click(EditButton(rows[0], kClipSubtitles));
    w.m_pSubTitlePath->SetText(L"");
    EXPECT_TRUE(w.m_pInsertSubtitle->IsEnabled());
    EXPECT_TRUE(w.m_psubtitleText->IsEnabled());
    Click(L"SubtitleExport");
    ASSERT_EQ(incoming::SavedClips(w).size(), 1u);
    EXPECT_EQ(incoming::SavedClips(w)[0].hasSubtitleFile, 0);
}

// Near-white pixels of the preview's newest frame, counted only once `after` frames have been
// published: the plain blue clip below has none, a line of subtitle text has many.
int WhiteInPreview(SkinUI::CControlUI* control, uint64_t after)
{
    const CAVPlayer& player = dynamic_cast<CPlayerUI*>(control)->Player();
    const std::shared_ptr<const VideoFrame> frame = player.Frames()->Latest();
    if (!frame || player.Frames()->FramesPublished() <= after)
        return 0;
    int white = 0;
    for (uint32_t pixel : frame->pixels)
        white += (pixel & 0xFF) > 200 && ((pixel >> 8) & 0xFF) > 200 && ((pixel >> 16) & 0xFF) > 200;
    return white;
}

// The preview shows the chosen subtitle file however the file and the preview's opens meet: taken
// before the clip's first open has run, after the preview started the clip again at its end, and
// on a new opening of the row's page.
TEST_F(ClipSubPages, TheSubtitleFileShowsOnThePreviewThroughEveryOpen)
{
    const std::wstring clip =
        incoming::MakeMedia("plain blue.mp4", "-f lavfi -i color=c=0x3060C0:size=320x240:rate=25 -t 20" + incoming::kH264);
    const std::string srt = EditorScratchFolder() + "/media/all along.srt";
    WriteFileText(srt, "1\n00:00:00,000 --> 00:01:00,000\nWHITE WORDS ALL ALONG\n");
    const std::vector<SkinUI::CControlUI*> rows = AddRows({ clip });
    ASSERT_TRUE(rows[0]);
    CMainWnd& w = *window;
    incoming::Select(w.m_ptabAdd);  // the preview's events count only on the selected page
    SkinUI::CControlUI* preview = w.m_psubtitlePlayer;
    Click(EditButton(rows[0], kClipSubtitles));
    AnswerDialogsWith(AnsiToWide(srt));
    Click(L"AddSubtitle");  // at once: the clip's open is still on its way
    EXPECT_TRUE(incoming::PumpUntil([&] { return WhiteInPreview(preview, 0) > 40; }));

    CAVPlayer& player = dynamic_cast<CPlayerUI*>(preview)->Player();
    ::SendMessage(w.GetHWND(), CPlayerUI::kMsgEndReached, reinterpret_cast<WPARAM>(&player), player.CurrentOpen());
    ASSERT_TRUE(Settle());
    const uint64_t reopened = player.Frames()->FramesPublished();
    EXPECT_TRUE(incoming::PumpUntil([&] { return WhiteInPreview(preview, reopened + 3) > 40; }))
        << "the preview started again without its subtitles";

    Click(L"SubtitleExport");
    Click(EditButton(rows[0], kClipSubtitles));
    ASSERT_TRUE(Settle());
    const uint64_t opened = player.Frames()->FramesPublished();
    EXPECT_TRUE(incoming::PumpUntil([&] { return WhiteInPreview(preview, opened + 3) > 40; }))
        << "the page opened again without the row's subtitles on its preview";
}

// Where near-white pixels lie in a picture, as shares of its width and height.
struct WhiteBox {
    double left = 1, top = 1, right = 0, bottom = 0;
    double Width() const { return right - left; }
    double Height() const { return bottom - top; }
};

template <typename IsWhite>
WhiteBox WhiteBoxOf(int width, int height, IsWhite isWhite)
{
    int left = width, top = height, right = -1, bottom = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (isWhite(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x + 1);
                top = std::min(top, y);
                bottom = std::max(bottom, y + 1);
            }
    if (right < 0)
        return {};
    return { static_cast<double>(left) / width, static_cast<double>(top) / height, static_cast<double>(right) / width,
             static_cast<double>(bottom) / height };
}

WhiteBox WhiteInLatestPreview(SkinUI::CControlUI* control)
{
    const std::shared_ptr<const VideoFrame> frame = dynamic_cast<CPlayerUI*>(control)->Player().Frames()->Latest();
    if (!frame || frame->width <= 0 || frame->height <= 0)
        return {};
    return WhiteBoxOf(frame->width, frame->height, [&](int x, int y) {
        const uint32_t pixel = frame->pixels[static_cast<size_t>(y) * frame->width + x];
        return (pixel & 0xFF) > 200 && ((pixel >> 8) & 0xFF) > 200 && ((pixel >> 16) & 0xFF) > 200;
    });
}

WhiteBox WhiteInExportAt(const std::wstring& path, double seconds, int width, int height)
{
    char command[2048];
    std::snprintf(command, sizeof command,
                  "ffmpeg -nostdin -loglevel error -ss %.2f -i '%s' -frames:v 1 -f rawvideo -pix_fmt gray -", seconds,
                  WideToUtf8(EncoderPath(path)).c_str());
    std::vector<unsigned char> grey(static_cast<size_t>(width) * height);
    if (FILE* pipe = popen(command, "r")) {
        if (std::fread(grey.data(), 1, grey.size(), pipe) != grey.size())
            grey.assign(grey.size(), 0);
        pclose(pipe);
    }
    return WhiteBoxOf(width, height, [&](int x, int y) { return grey[static_cast<size_t>(y) * width + x] > 200; });
}

// A subtitle file's words take the same share of the picture on the preview as in the export.
TEST_F(ClipSubPages, ASubtitleFileShowsOnThePreviewAtTheSizeItIsBurntIn)
{
    const std::wstring clip =
        incoming::MakeMedia("blue for words.mp4", "-f lavfi -i color=c=0x3060C0:size=640x480:rate=25 -t 3" + incoming::kH264);
    ASSERT_FALSE(clip.empty());
    const std::string srt = EditorScratchFolder() + "/media/sized words.srt";
    WriteFileText(srt, "1\n00:00:00,000 --> 00:01:00,000\nHELLO WORDS\n");
    const std::vector<SkinUI::CControlUI*> rows = AddRows({ clip });
    ASSERT_TRUE(rows[0]);
    CMainWnd& w = *window;
    incoming::Select(w.m_ptabAdd);
    Click(EditButton(rows[0], kClipSubtitles));
    AnswerDialogsWith(AnsiToWide(srt));
    Click(L"AddSubtitle");
    WhiteBox preview;
    ASSERT_TRUE(incoming::PumpUntil([&] { return (preview = WhiteInLatestPreview(w.m_psubtitlePlayer)).Height() > 0; }));
    Click(L"SubtitleExport");
    const std::vector<std::wstring> outputs = ExportSaved({ clip });
    ASSERT_EQ(outputs.size(), 1u);
    const WhiteBox burnt = WhiteInExportAt(outputs[0], 1.0, 640, 480);
    ASSERT_GT(burnt.Height(), 0);
    EXPECT_NEAR(preview.Height() / burnt.Height(), 1.0, 0.12) << "preview " << preview.Height() << ", export " << burnt.Height();
    EXPECT_NEAR(preview.Width() / burnt.Width(), 1.0, 0.12) << "preview " << preview.Width() << ", export " << burnt.Width();
}

// The screen point a user clicks to hit the control: its centre.
POINT ScreenCentre(HWND window, SkinUI::CControlUI* control)
{
    const RECT rc = control->GetPos();
    POINT at { (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2 };
    ::ClientToScreen(window, &at);
    return at;
}

// The markers stay at the times their fields show while the user clicks around the timeline:
// the time slider, pause and play (which lays the timeline out again), after typing the times and
// after dragging a marker, on the cut page and the subtitle sub-page alike.
TEST_F(ClipSubPages, TimeFieldsAndTheirMarkersAgreeThroughClicksOnTheTimeline)
{
    const std::wstring clip = incoming::VideoWithSound("eight seconds.mp4", 8);
    const std::vector<SkinUI::CControlUI*> rows = AddRows({ clip });
    ASSERT_TRUE(rows[0]);
    CMainWnd& w = *window;
    struct Page {
        const char* name;
        std::function<void()> open;
        SkinUI::CControlUI *tab, *startSeconds, *endSeconds, *start, *end, *slider, *pause, *play, *player;
    };
    const Page pages[] = {
        { "cut",
          [&] {
              incoming::Select(w.m_ptabVideoCut);
              incoming::ShowPageOf(w, w.m_pVideoCutShow);
              w.m_cutPage.m_strCutFile = clip;
              w.LoadCutPageFile(clip);
              ASSERT_TRUE(incoming::AwaitPageLoads(w));
          },
          w.m_ptabVideoCut, w.m_pstartsecound, w.m_pOVersecound, w.m_pstart, w.m_pend, w.m_psliderPlay, w.m_pbtnPause, w.m_pbtnPlay,
          w.m_pVideoCutPlayer },
        { "subtitle",
          [&] {
              incoming::Select(w.m_ptabAdd);
              incoming::ShowPageOf(w, w.m_pVideoAddfileL);
              Click(EditButton(rows[0], kClipSubtitles));
          },
          w.m_ptabAdd, w.m_psubtitleTimersecond, w.m_psubtitleOversecond, w.m_psubtitlestart, w.m_psubtitleend, w.m_psubtitleSlider,
          w.m_psubtitlePause, w.m_psubtitlePlay, w.m_psubtitlePlayer },
    };
    const HWND hwnd = w.GetHWND();
    const auto relaid = [&] {
        ::UpdateWindow(hwnd);
        platform::headless::PumpMessages();
    };
    for (const Page& page : pages) {
        SCOPED_TRACE(page.name);
        page.open();
        CAVPlayer& player = dynamic_cast<CPlayerUI*>(page.player)->Player();
        ASSERT_TRUE(incoming::PumpUntil(
            [&] { return player.MediaLengthMs() > 0 && w.SlotFor(page.player)->m_bPlayerReady == 1; }));
        relaid();
        page.startSeconds->SetText(L"02");
        page.endSeconds->SetText(L"05");
        relaid();
        const int startAt = page.start->GetPos().left, endAt = page.end->GetPos().left;
        ASSERT_LT(startAt, endAt);
        const auto expectInStep = [&](const char* after, int wantStart, const std::wstring& startText) {
            SCOPED_TRACE(after);
            relaid();
            EXPECT_EQ(page.start->GetPos().left, wantStart);
            EXPECT_EQ(page.end->GetPos().left, endAt);
            EXPECT_EQ(TextOf(page.startSeconds), startText);
            EXPECT_EQ(TextOf(page.endSeconds), L"05");
        };
        POINT at = ScreenCentre(hwnd, page.slider);
        platform::headless::Click(at.x, at.y);
        expectInStep("a click on the time slider", startAt, L"02");
        at = ScreenCentre(hwnd, page.pause);
        platform::headless::Click(at.x, at.y);
        expectInStep("pause", startAt, L"02");
        at = ScreenCentre(hwnd, page.play);
        platform::headless::Click(at.x, at.y);
        expectInStep("play", startAt, L"02");
        incoming::Select(w.m_ptabFenge);
        relaid();
        incoming::Select(page.tab);
        expectInStep("another page and back", startAt, L"02");

        // The start marker dragged back to the timeline's origin: the field follows, and the
        // marker stays there through pause.
        at = ScreenCentre(hwnd, page.start);
        platform::headless::PressButton(platform::headless::Left, at.x, at.y);
        for (int x = at.x; x > at.x - (startAt - page.slider->GetPos().left) - 20; x -= 10)
            platform::headless::MoveMouse(x, at.y);
        platform::headless::ReleaseButton(platform::headless::Left, at.x - 400, at.y);
        relaid();
        const int dragged = page.start->GetPos().left;
        EXPECT_LT(dragged, startAt);
        at = ScreenCentre(hwnd, page.pause);
        platform::headless::Click(at.x, at.y);
        expectInStep("a drag, then pause", dragged, L"00");
        player.StopPlayback();
    }
}

// Each row's sub-page measures its timeline by its own clip: opened one after the other in either
// order, rows of different lengths show their own length in the end fields with the end marker at
// the timeline's end, and a typed end stands where its share of that clip puts it, before and
// after the preview has the clip.
TEST_F(ClipSubPages, EachRowsTimelineIsMeasuredByItsOwnClipInEitherOrder)
{
    const std::wstring six = incoming::MakeMedia("six seconds.mp4", "-f lavfi -i testsrc=size=160x120:rate=25 -t 6" + incoming::kH264);
    const std::wstring five = incoming::MakeMedia("five seconds.mp4", "-f lavfi -i testsrc=size=160x120:rate=25 -t 5" + incoming::kH264);
    ASSERT_FALSE(six.empty() || five.empty());
    const std::vector<SkinUI::CControlUI*> rows = AddRows({ six, five });
    ASSERT_TRUE(rows[0] && rows[1]);
    CMainWnd& w = *window;
    incoming::Select(w.m_ptabAdd);
    struct Page {
        const char* name;
        int kind;
        SkinUI::CControlUI *end, *player;
        std::vector<SkinUI::CControlUI*> endFields;
        int origin, width, endRight;  // at 100 %: where a time's marker starts, the track's width, its end
    };
    const Page pages[] = {
        { "subtitle", kClipSubtitles, w.m_psubtitleend, w.m_psubtitlePlayer,
          { w.m_psubtitleOverHour, w.m_psubtitleOverminute, w.m_psubtitleOversecond, w.m_psubtitleOverMillsecond }, 203, 482, 689 },
        { "music", kClipMusic, w.m_pMusicEnd, w.m_pMusicTrackPlayer,
          { w.m_pVideoOverHour, w.m_pVideoOverminute, w.m_pVideoOversecond, w.m_pVideoOverMillsecond }, 203, 795, 1003 },
    };
    const struct { int row; const wchar_t* seconds; } openings[] = { { 0, L"06" }, { 1, L"05" }, { 0, L"06" } };
    for (const Page& page : pages) {
        SCOPED_TRACE(page.name);
        for (const auto& opening : openings) {
            SCOPED_TRACE(WideToUtf8(opening.seconds));
            const int lengthMs = opening.row == 0 ? 6000 : 5000;
            const std::vector<std::wstring> whole { L"00", L"00", opening.seconds, L"0" };
            Click(EditButton(rows[opening.row], page.kind));
            ASSERT_TRUE(incoming::PumpUntil([&] { return Texts({ page.endFields[0], page.endFields[1], page.endFields[2],
                                                                  page.endFields[3] }) == whole; }));
            ::UpdateWindow(w.GetHWND());
            EXPECT_EQ(page.end->GetPos().right, w.ScaleByDpi(page.endRight)) << "the end marker is not at the end";
            // The end typed at 3 s: three fifths or halves of the track, whether or not the preview
            // has the clip yet.
            for (bool opened : { false, true }) {
                SCOPED_TRACE(opened ? "preview opened" : "preview on its way");
                CAVPlayer& player = dynamic_cast<CPlayerUI*>(page.player)->Player();
                if (opened) {
                    ASSERT_TRUE(incoming::PumpUntil([&] { return std::abs(player.MediaLengthMs() - lengthMs) < 100; }));
                }
                page.endFields[2]->SetText(L"04");
                page.endFields[2]->SetText(L"03");
                page.endFields[3]->SetText(L"0");
                const int want = w.ScaleByDpi(page.origin) + w.ScaleByDpi(page.width) * 3000 / lengthMs;
                EXPECT_NEAR(page.end->GetPos().left, want, 2);
            }
            Click(L"returnMainWnd");
        }
    }
}

TEST(WatermarkPictureFit, TheLongerSideIsAtMost200)
{
    struct Case { int w, h; SIZE want; };
    const Case cases[] = { { 300, 150, { 200, 100 } }, { 150, 300, { 100, 200 } }, { 200, 200, { 200, 200 } },
                           { 201, 50, { 200, 49 } },   { 500, 500, { 200, 200 } }, { 120, 80, { 120, 80 } } };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        const SIZE got = FitWatermarkPicture(c.w, c.h);
        EXPECT_EQ(got.cx, c.want.cx);
        EXPECT_EQ(got.cy, c.want.cy);
    }
}

TEST_F(ClipSubPages, WatermarksOfTwoClipsAreTheirOwnAndReachTheExport)
{
    const std::wstring textClip = incoming::MakeMedia("text mark.mp4", "-f lavfi -i color=c=black:size=320x240:rate=25 "
                                                                       "-f lavfi -i sine -t 2" + incoming::kH264 + " -c:a aac");
    const std::wstring pictureClip = incoming::MakeMedia("picture mark.mp4", "-f lavfi -i color=c=black:size=320x180:"
                                                                             "rate=25 -f lavfi -i sine -t 2" + incoming::kH264
                                                                             + " -c:a aac");
    const std::wstring mark = incoming::MakeMedia("mark.png", "-f lavfi -i color=c=white:size=300x150 -frames:v 1");
    ASSERT_FALSE(textClip.empty() || pictureClip.empty() || mark.empty());
    const std::vector<SkinUI::CControlUI*> rows = AddRows({ textClip, pictureClip });
    ASSERT_TRUE(rows[0] && rows[1]);
    CMainWnd& w = *window;
    auto overlayShown = [&w] { return w.m_pWatermarkWnd && ::IsWindowVisible(w.m_pWatermarkWnd->GetHWND()); };

    // A text watermark at half opacity; "AFont" stops at the largest size.
    Click(EditButton(rows[0], kClipWatermark));
    ASSERT_TRUE(w.m_pWaterMaker->IsVisible());
    ASSERT_TRUE(overlayShown());
    EXPECT_FALSE(w.m_pWaterExport->IsEnabled());
    EXPECT_EQ(TextOf(w.m_pwaterFontSize), L"28");
    EXPECT_EQ(TextOf(w.m_pWaterFont), L"WenQuanYi Micro Hei");  // the face the default is drawn with
    w.m_pWaterTextRich->SetText(L"QUILL");
    EXPECT_TRUE(w.m_pWaterExport->IsEnabled());
    SelectItem(L"waterFontSize", 11);
    Click(L"AFont");
    EXPECT_EQ(TextOf(w.m_pwaterFontSize), L"72");
    // "Blod" repaints the text at once: the white text on the black clip lights more of the screen.
    auto lit = [&w] {
        RECT box {};
        ::GetWindowRect(w.m_pWatermarkWnd->GetHWND(), &box);
        int count = 0;
        for (uint32_t pixel : platform::headless::Capture(box))
            count += (pixel & 0xFF) > 200;
        return count;
    };
    Settle();
    const int regular = lit();
    EXPECT_GT(regular, 0);
    incoming::Select(Named(L"Blod"));
    Settle();
    EXPECT_GT(lit(), regular * 11 / 10);
    static_cast<SkinUI::COptionUI*>(Named(L"Blod")->GetInterface(L"Option"))->Selected(false);
    static_cast<SkinUI::CProgressUI*>(w.m_pMarkSlider->GetInterface(L"Progress"))->SetValue(128);
    // Another tab hides the overlay, the multi-clip tab shows it again.
    incoming::Select(w.m_ptabmerge);
    EXPECT_FALSE(overlayShown());
    incoming::Select(w.m_ptabAdd);
    EXPECT_TRUE(overlayShown());
    Click(L"WaterExport");
    EXPECT_EQ(w.m_pWatermarkWnd, nullptr);
    EXPECT_FALSE(w.m_pWaterMaker->IsVisible());

    // A picture watermark, fitted to 200 x 100 on the overlay.
    Click(EditButton(rows[1], kClipWatermark));
    EXPECT_EQ(TextOf(w.m_pWaterTextRich), L"");  // no record: the defaults
    incoming::Select(w.m_pPicWater);
    AnswerDialogsWith(mark);
    Click(L"WaterAdd");
    EXPECT_EQ(TextOf(w.m_pWaterPath), mark);
    ASSERT_NE(w.WatermarkOverlay(), nullptr);
    EXPECT_EQ(w.WatermarkOverlay()->GetPictureWidth(), 200);
    Click(L"WaterExport");

    // The text clip once more: its page comes back as it was saved.
    Click(EditButton(rows[0], kClipWatermark));
    EXPECT_TRUE(static_cast<SkinUI::COptionUI*>(w.m_pTextWater->GetInterface(L"Option"))->IsSelected());
    EXPECT_EQ(TextOf(w.m_pWaterTextRich), L"QUILL");
    EXPECT_EQ(TextOf(w.m_pMaskInfo), L"50%");
    EXPECT_EQ(TextOf(w.m_pwaterFontSize), L"72");
    const std::wstring firstPng = RecordOf(textClip)->watermarkPng;
    Click(L"WaterExport");

    ASSERT_EQ(incoming::SavedClips(w).size(), 2u);
    const ClipRecord text = *RecordOf(textClip), picture = *RecordOf(pictureClip);
    EXPECT_EQ(text.kind, kClipWatermark);
    EXPECT_EQ(picture.kind, kClipWatermark);
    EXPECT_EQ(text.watermarkAlpha, 128);
    EXPECT_EQ(picture.watermarkIsText, 0);
    for (const std::wstring& png : { text.watermarkPng, picture.watermarkPng })
        EXPECT_TRUE(fs::exists(WideToUtf8(png))) << WideToUtf8(png);
    EXPECT_NE(firstPng, text.watermarkPng);
    EXPECT_FALSE(fs::exists(WideToUtf8(firstPng))) << "the replaced rendering goes once no record names it";
    EXPECT_NE(text.watermarkPng, picture.watermarkPng);
    EXPECT_EQ(static_cast<SkinUI::CLabelUI*>(EditButton(rows[1], kClipWatermark))->GetTextColor(), 0xFF347AEBu);

    const std::vector<std::wstring> outputs = ExportSaved({ textClip, pictureClip });
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_GT(BrightestAt(outputs[0], 1.0), 60);          // the half-opaque text on the black clip
    EXPECT_GT(PixelAt(outputs[1], 1.0, 160, 90), 200);     // the white picture in the middle
    EXPECT_LT(PixelAt(outputs[1], 1.0, 4, 4), 40);         // and black around it
}

// A mouse event on an overlay item, as its window hands it over.
void SendMouse(CWndButton* item, int type, POINT at)
{
    SkinUI::TEventUI event;
    event.Type = type;
    event.ptMouse = at;
    item->DoEvent(event);
}

// The brightest greyscale pixel of a frame's region.
int BrightestIn(const std::wstring& path, double seconds, const RECT& region)
{
    char command[2048];
    std::snprintf(command, sizeof command,
                  "ffmpeg -nostdin -loglevel error -ss %.2f -i '%s' -frames:v 1 -vf crop=%d:%d:%d:%d -f rawvideo "
                  "-pix_fmt gray -",
                  seconds, WideToUtf8(EncoderPath(path)).c_str(), static_cast<int>(region.right - region.left),
                  static_cast<int>(region.bottom - region.top), static_cast<int>(region.left), static_cast<int>(region.top));
    int brightest = -1;
    if (FILE* pipe = popen(command, "r")) {
        for (int c = std::fgetc(pipe); c != EOF; c = std::fgetc(pipe))
            brightest = std::max(brightest, c);
        pclose(pipe);
    }
    return brightest;
}

// A saved text watermark comes back where it was saved at every opening of its page, whatever is
// saved on another row between and however often the overlay is laid out again (as the desktop
// does when it maps and places it), and the export has it there too.
TEST_F(ClipSubPages, ASavedTextWatermarkReopensAndIsExportedWhereItWasPlaced)
{
    const std::wstring marked = incoming::MakeMedia("placed mark.mp4", "-f lavfi -i color=c=black:size=320x240:rate=25 "
                                                                        "-f lavfi -i sine -t 2" + incoming::kH264 + " -c:a aac");
    const std::wstring other = incoming::VideoWithSound("row between.mp4", 1);
    ASSERT_FALSE(marked.empty() || other.empty());
    const std::vector<SkinUI::CControlUI*> rows = AddRows({ marked, other });
    ASSERT_TRUE(rows[0] && rows[1]);
    CMainWnd& w = *window;
    // Where the text's box lies: its width follows the text as it is fitted, its place stays.
    const auto itemPlace = [&w] {
        const RECT rc = w.WatermarkOverlay()->GetTextItemPos();
        return std::vector<LONG> { rc.left, rc.top };
    };
    // The overlay laid out again, then drawn.
    const auto relayout = [this, &w] {
        w.WatermarkOverlay()->GetTextItem()->GetParent()->NeedUpdate();
        Settle();
        ::UpdateWindow(w.WatermarkOverlay()->GetHWND());
    };
    Click(EditButton(rows[0], kClipWatermark));
    ASSERT_NE(w.WatermarkOverlay(), nullptr);
    w.m_pWaterTextRich->SetText(L"MARK");
    Click(L"WaterExport");

    // Reopened, the text is dragged to the upper left corner and saved there.
    Click(EditButton(rows[0], kClipWatermark));
    ASSERT_NE(w.WatermarkOverlay(), nullptr);
    relayout();
    CWndButton* item = w.WatermarkOverlay()->GetTextItem();
    const RECT start = item->GetPos();
    const POINT from { (start.left + start.right) / 2, (start.top + start.bottom) / 2 };
    const auto send = [item](int type, POINT at) { SendMouse(item, type, at); };
    send(SkinUI::UiEventButtonDown, from);
    for (int step = 1; step <= 20; ++step)
        send(SkinUI::UiEventMouseMove, { from.x - 20 * step, from.y - 20 * step });
    send(SkinUI::UiEventButtonUp, { from.x - 400, from.y - 400 });
    relayout();
    const std::vector<LONG> placed = itemPlace();
    ASSERT_LT(placed[0], start.left) << "the drag did not move the text";
    Click(L"WaterExport");
    const ClipRecord* saved = RecordOf(marked);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ((std::vector<LONG> { saved->watermarkRect[0], saved->watermarkRect[1] }), placed);

    for (int opening = 0; opening < 10; ++opening) {
        SCOPED_TRACE(opening);
        if (opening % 3 == 1) {  // the other row's subtitles saved between
            Click(EditButton(rows[1], kClipSubtitles));
            w.m_psubtitleText->SetText(L"between");
            Click(L"InsertSubtitle");
            Click(L"SubtitleExport");
        }
        Click(EditButton(rows[0], kClipWatermark));
        ASSERT_NE(w.WatermarkOverlay(), nullptr);
        relayout();
        EXPECT_EQ(itemPlace(), placed);
        Click(opening == 9 ? L"WaterExport" : L"returnMainWnd");
    }
    EXPECT_EQ(saved->watermarkRect[0], placed[0]) << "the last save moved the text";
    EXPECT_EQ(saved->watermarkRect[1], placed[1]);

    // The export shows the white text where it was placed, and nothing where the page puts a new one.
    const std::vector<std::wstring> outputs = ExportSaved({ marked });
    ASSERT_EQ(outputs.size(), 1u);
    const double scale = 320.0 / (VideoRectangle[2] - VideoRectangle[0]);
    const auto inVideo = [scale](LONG left, LONG top, LONG right, LONG bottom) {
        return RECT { static_cast<LONG>(left * scale), static_cast<LONG>(top * scale), static_cast<LONG>(right * scale),
                      static_cast<LONG>(bottom * scale) };
    };
    EXPECT_GT(BrightestIn(outputs[0], 1.0, inVideo(saved->watermarkRect[0], saved->watermarkRect[1], saved->watermarkRect[2],
                                                    saved->watermarkRect[3])),
              150);
    const LONG width = VideoRectangle[2] - VideoRectangle[0], height = VideoRectangle[3] - VideoRectangle[1];
    EXPECT_LT(BrightestIn(outputs[0], 1.0, inVideo(width / 3, 2 * (height / 3), width - 1, height - 1)), 60)
        << "the text is at the page's own place";
}

// The watermark page's colour button asks the desktop's chooser, starting at the text's colour;
// the colour chosen colours the button, the text on the overlay and the saved watermark, and
// starts the chooser when the page opens again. A cancelled chooser changes nothing.
TEST_F(ClipSubPages, ThePaletteButtonGivesTheTextTheChosenColour)
{
    const std::wstring clip = incoming::MakeMedia("coloured mark.mp4", "-f lavfi -i color=c=black:size=320x240:rate=25 "
                                                                       "-t 1" + incoming::kH264);
    ASSERT_FALSE(clip.empty());
    const std::vector<SkinUI::CControlUI*> rows = AddRows({ clip });
    ASSERT_TRUE(rows[0]);
    CMainWnd& w = *window;
    Click(EditButton(rows[0], kClipWatermark));
    ASSERT_NE(w.WatermarkOverlay(), nullptr);
    w.m_pWaterTextRich->SetText(L"QUILL");
    std::vector<std::string> starts;
    std::string answer;
    platform::SetDesktopDialogHook([&starts, &answer](const std::vector<std::string>& command, std::string& out) {
        for (const std::string& argument : command)
            if (argument.rfind("--color=", 0) == 0)
                starts.push_back(argument);
        out = answer;
        return answer.empty() ? 1 : 0;
    });
    const auto choose = [&](const char* colour) {
        answer = colour;
        ClickControl(Named(L"palette"));
        platform::headless::PumpMessages();
    };
    const auto buttonColour = [&] {
        return static_cast<SkinUI::CLabelUI*>(Named(L"palette")->GetInterface(L"Label"))->GetTextColor();
    };
    const auto orangeOnOverlay = [&w] {
        ::UpdateWindow(w.WatermarkOverlay()->GetHWND());
        RECT box {};
        ::GetWindowRect(w.WatermarkOverlay()->GetHWND(), &box);
        int count = 0;
        for (uint32_t pixel : platform::headless::Capture(box)) {
            const int red = (pixel >> 16) & 0xFF, green = (pixel >> 8) & 0xFF, blue = pixel & 0xFF;
            count += red > 230 && green > 100 && green < 156 && blue < 30;
        }
        return count;
    };
    Settle();
    ASSERT_EQ(orangeOnOverlay(), 0);

    choose("rgb(255,128,0)\n");
    ASSERT_EQ(starts, std::vector<std::string> { "--color=rgb(255,255,255)" }) << "the chooser starts at white text";
    EXPECT_EQ(buttonColour(), 0xFFFF8000u);
    Settle();
    EXPECT_GT(orangeOnOverlay(), 0) << "the overlay's text is not drawn in the chosen colour";
    choose("");  // cancelled
    EXPECT_EQ(starts.back(), "--color=rgb(255,128,0)");
    EXPECT_EQ(buttonColour(), 0xFFFF8000u);

    Click(L"WaterExport");
    ASSERT_NE(RecordOf(clip), nullptr);
    EXPECT_EQ(static_cast<uint32_t>(RecordOf(clip)->watermarkColor), 0xFFFF8000u);
    Click(EditButton(rows[0], kClipWatermark));
    EXPECT_EQ(buttonColour(), 0xFFFF8000u);
    choose("");
    EXPECT_EQ(starts.back(), "--color=rgb(255,128,0)") << "the page opened again forgot the colour";
    EXPECT_EQ(starts.size(), 3u);
}

class WatermarkAtHighDpi : public MainWndFixture {};

TEST_F(WatermarkAtHighDpi, TheOverlayLiesOnThePreviewsPicture)
{
    const std::wstring clip = incoming::VideoWithSound("dpi clip.mp4", 1);
    ASSERT_FALSE(clip.empty());
    CMainWnd& w = Open(144);
    incoming::ShowPageOf(w, w.m_pVideoAddfileL);
    w.ShowRowList(CMainWnd::RowPage::Clip);
    w.AddListFiles(CMainWnd::RowPage::Clip, { clip });
    ASSERT_TRUE(incoming::PumpUntil([&] { return incoming::ListedRowOf(w, CMainWnd::RowPage::Clip, clip) != nullptr; }));
    SkinUI::CControlUI* row = incoming::ListedRowOf(w, CMainWnd::RowPage::Clip, clip);
    w.GetPaintManager().SendNotify(At(row, { 2, 5, kClipWatermark }), L"click");
    ASSERT_NE(w.m_pWatermarkWnd, nullptr);
    Settle();
    RECT overlay {};
    ::GetWindowRect(w.m_pWatermarkWnd->GetHWND(), &overlay);
    const RECT player = w.m_pWaterMakerPlayer->GetPos();
    POINT origin { player.left, player.top };
    ::ClientToScreen(w.GetHWND(), &origin);
    EXPECT_GT(player.bottom - player.top, 500);  // the preview at 150 %
    // A 4:3 clip fills the preview's height and is centred across it.
    EXPECT_EQ(overlay.top, origin.y);
    EXPECT_EQ(overlay.bottom - overlay.top, player.bottom - player.top);
    EXPECT_NEAR(overlay.right - overlay.left, (player.bottom - player.top) * 4 / 3, 1);
    EXPECT_EQ(overlay.left - origin.x, (player.right - player.left - (overlay.right - overlay.left)) / 2);
    EXPECT_EQ(VideoRectangle[0], overlay.left);
    EXPECT_EQ(VideoRectangle[3], overlay.bottom);
}

namespace {

// The window rectangle lies on the preview control's picture: centred on it, filling its height,
// or its width for a picture wider than the preview.
void ExpectOnPicture(CMainWnd& w, HWND overlay, SkinUI::CControlUI* player, double aspect)
{
    RECT rc {};
    ASSERT_TRUE(::GetWindowRect(overlay, &rc));
    const RECT box = player->GetPos();
    POINT origin { box.left, box.top };
    ::ClientToScreen(w.GetHWND(), &origin);
    const SIZE want = FitPictureInBox(aspect, 0, 0, box.right - box.left, box.bottom - box.top);
    EXPECT_EQ(rc.right - rc.left, want.cx);
    EXPECT_EQ(rc.bottom - rc.top, want.cy);
    EXPECT_EQ(rc.left - origin.x, (box.right - box.left - want.cx) / 2);
    EXPECT_EQ(rc.top - origin.y, (box.bottom - box.top - want.cy) / 2);
}

}  // namespace

TEST_F(ClipSubPages, ChangingTheVideoOnEachSubPageCarriesTheNewFilesFactsToRowRecordAndPage)
{
    // A silent 4:3 clip of 1 s and a 16:9 clip of 3 s at 30 fps with sound take turns in the one row.
    struct Clip { std::wstring path; const wchar_t* ms; const wchar_t* width; const wchar_t* height; double aspect; bool mute; };
    const Clip square { incoming::MakeMedia("change square.mp4", "-f lavfi -i testsrc=size=320x240:rate=25 -t 1" + incoming::kH264),
                        L"1000", L"320", L"240", 4.0 / 3, true };
    const Clip wide { incoming::MakeMedia("change wide.mp4", "-f lavfi -i testsrc=size=320x180:rate=30 -f lavfi -i sine -t 3"
                                                             + incoming::kH264 + " -c:a aac"),
                      L"3000", L"320", L"180", 16.0 / 9, false };
    ASSERT_FALSE(square.path.empty() || wide.path.empty());
    const std::vector<SkinUI::CControlUI*> rows = AddRows({ wide.path });
    ASSERT_TRUE(rows[0]);
    SkinUI::CControlUI* row = rows[0];
    CMainWnd& w = *window;
    // A saved record, which the changes must carry along.
    Click(EditButton(row, kClipMusic));
    Type({ w.m_pOverMusicHour, w.m_pOverMusicMinute, w.m_pOverMusicSecond, w.m_pOverMusicMillSecond }, { L"00", L"00", L"01", L"0" });
    Click(L"MusicExport");
    ASSERT_NE(RecordOf(wide.path), nullptr);
    const std::wstring firstThumbnail = At(row, { 1, 0 })->GetForeImage().GetData();

    struct Step { int kind; const wchar_t* change; const Clip* from; const Clip* to; };
    const Step steps[] = { { kClipCover, L"ChangeCorverVideo", &wide, &square },
                           { kClipMusic, L"ChangeMusicVideo", &square, &wide },
                           { kClipWatermark, L"ChangeWaterVideo", &wide, &square },
                           { kClipSubtitles, L"ChangeSubtitleVideo", &square, &wide } };
    for (const Step& step : steps) {
        SCOPED_TRACE(WideToUtf8(step.change));
        const Clip& to = *step.to;
        Click(EditButton(row, step.kind));
        At(row, { 1, 1 })->SetVisible(true);  // the done mark of an earlier export of the row
        AnswerDialogsWith(to.path);
        ClickAndRead(step.change);
        EXPECT_FALSE(At(row, { 1, 1 })->IsVisible()) << "the done mark was the old file's";

        const ClipRowFacts facts = ReadClipRow(row);
        EXPECT_EQ(facts.path, to.path);
        EXPECT_EQ(facts.durationMs, to.ms);
        EXPECT_EQ(facts.width, to.width);
        EXPECT_EQ(facts.height, to.height);
        EXPECT_NEAR(facts.aspect, to.aspect, 0.01);
        EXPECT_EQ(facts.mute, to.mute);
        const std::wstring name = fs::path(WideToUtf8(to.path)).stem().wstring();
        EXPECT_EQ(TextOf(At(row, { 2, 0, 0, 0 })), name) << "the row still names the old file";
        EXPECT_EQ(TextOf(At(row, { 2, 0, 2, 1 })), std::wstring(L"分辨率:") + to.width + L"x" + to.height);
        EXPECT_EQ(w.m_clipEdit->clipVideoPath, to.path);
        EXPECT_EQ(w.m_clipEdit->clipVideoWidth, to.width);
        EXPECT_EQ(w.m_clipEdit->clipVideoHeight, to.height);
        EXPECT_EQ(RecordOf(step.from->path), nullptr);
        ASSERT_NE(RecordOf(to.path), nullptr);
        EXPECT_EQ(std::wstring(RecordOf(to.path)->durationMsText.GetData()), to.ms);

        const std::vector<std::wstring> endOfClip { L"00", L"00", to.ms[0] == L'1' ? L"01" : L"03", L"0" };
        if (step.kind == kClipMusic) {
            // The placement fill the opening schedules (200 ms) must not bring the old file's end back.
            incoming::PumpUntil([] { return false; }, 300);
            EXPECT_EQ(Texts({ w.m_pVideoOverHour, w.m_pVideoOverminute, w.m_pVideoOversecond, w.m_pVideoOverMillsecond }),
                      endOfClip);
        }
        if (step.kind == kClipWatermark) {
            ASSERT_NE(w.m_pWatermarkWnd, nullptr);
            ExpectOnPicture(w, w.m_pWatermarkWnd->GetHWND(), w.m_pWaterMakerPlayer, facts.aspect);
            RECT overlay {};
            ::GetWindowRect(w.m_pWatermarkWnd->GetHWND(), &overlay);
            EXPECT_EQ(VideoRectangle[0], overlay.left);
            EXPECT_EQ(VideoRectangle[3], overlay.bottom);
        }
        if (step.kind == kClipSubtitles) {
            ASSERT_NE(w.m_pTextLayerWnd, nullptr);
            ExpectOnPicture(w, w.m_pTextLayerWnd->GetHWND(), w.m_psubtitlePlayer, facts.aspect);
            EXPECT_EQ(Texts({ w.m_psubtitleOverHour, w.m_psubtitleOverminute, w.m_psubtitleOversecond,
                              w.m_psubtitleOverMillsecond }),
                      endOfClip);
            EXPECT_FLOAT_EQ(w.m_clipEdit->defaultTextItem.videoScale, TextLayerScale(320, 180));
        }
        Click(L"returnMainWnd");
    }

    // The row's export takes the file now in it, with that file's size and frame rate.
    std::vector<ClipExportEntry> queued;
    CMainWnd::SetSettingsDialogHook([&queued](CMainWnd& main, const std::wstring&) {
        queued = main.m_vecExportQueue;
        return 1;
    });
    Click(At(row, { 2, 6, 1 }));
    CMainWnd::SetSettingsDialogHook(nullptr);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].clipPath, wide.path);
    EXPECT_EQ(queued[0].durationMsText, L"3000");
    EXPECT_EQ(queued[0].videoHeight, L"180");
    EXPECT_EQ(queued[0].frameRate, L"30");
    EXPECT_EQ(queued[0].source.path, wide.path) << "the export measures the file again";
    EXPECT_NEAR(queued[0].source.streams.Seconds(), 3.0, 0.2);
    ASSERT_NE(queued[0].row, nullptr);
    EXPECT_FALSE(queued[0].row->IsMute());
    // The row's thumbnail is made anew for the file in it.
    ASSERT_TRUE(Settle());
    const std::wstring thumbnail = At(row, { 1, 0 })->GetForeImage().GetData();
    EXPECT_NE(thumbnail, firstThumbnail);
}

TEST_F(ClipSubPages, ChangingTheVideoToAFileOfAnotherRowIsRefusedOnEverySubPage)
{
    // Records are kept by path: a second row of one file would share and overwrite the other's.
    const std::wstring first = incoming::MakeMedia("listed first.mp4", "-f lavfi -i testsrc=size=320x240:rate=25 -t 1" + incoming::kH264);
    const std::wstring second = incoming::MakeMedia("listed second.mp4", "-f lavfi -i testsrc=size=320x180:rate=25 -t 2" + incoming::kH264);
    ASSERT_FALSE(first.empty() || second.empty());
    const std::vector<SkinUI::CControlUI*> rows = AddRows({ first, second });
    ASSERT_TRUE(rows[0] && rows[1]);
    CMainWnd& w = *window;
    Click(EditButton(rows[1], kClipMusic));
    Type({ w.m_pOverMusicHour, w.m_pOverMusicMinute, w.m_pOverMusicSecond, w.m_pOverMusicMillSecond }, { L"00", L"00", L"01", L"0" });
    Click(L"MusicExport");
    ASSERT_NE(RecordOf(second), nullptr);

    ExpectEveryChangeRefused(rows[0], second, L"该视频已在列表中，请选择其他视频。", first);
    EXPECT_EQ(ReadClipRow(rows[1]).path, second);
    ASSERT_NE(RecordOf(second), nullptr);
    EXPECT_EQ(std::wstring(RecordOf(second)->durationMsText.GetData()), L"2000");
    EXPECT_EQ(incoming::SavedClips(w).size(), 1u);
    // The row's own file is no duplicate: choosing it again goes through.
    notices.clear();
    Click(EditButton(rows[0], kClipCover));
    AnswerDialogsWith(first);
    ClickAndRead(L"ChangeCorverVideo");
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(ReadClipRow(rows[0]).path, first);
    Click(L"returnMainWnd");
}

TEST_F(ClipSubPages, AFileThatIsNoVideoLeavesEachSubPagesClipInPlace)
{
    const std::wstring clip = incoming::VideoWithSound("stays.mp4", 1);
    const std::string note = EditorScratchFolder() + "/media/note.mp4";
    WriteFileText(note, "this is a note, not a video\n");
    const std::vector<SkinUI::CControlUI*> rows = AddRows({ clip });
    ASSERT_TRUE(rows[0]);
    ExpectEveryChangeRefused(rows[0], AnsiToWide(note), L"抱歉！此文件可能为损坏文件！\nnote.mp4", clip);
    EXPECT_EQ(ReadClipRow(rows[0]).durationMs, L"1000");
}

namespace {

// Holds the threads that open one file (with the media libraries) until let through, and notes
// which threads they were. Its state outlives it: a worker may still hold the hook when it goes.
class OpenGate {
public:
    explicit OpenGate(const std::wstring& file) : m_state(std::make_shared<State>())
    {
        m_state->file = WideToUtf8(EncoderPath(file));
        MediaProbe::SetOpenHookForTesting([state = m_state](const std::string& path) { state->Arrive(path); });
    }
    ~OpenGate()
    {
        LetThrough(true);
        MediaProbe::SetOpenHookForTesting({});
    }
    OpenGate(const OpenGate&) = delete;
    OpenGate& operator=(const OpenGate&) = delete;
    void LetThrough(bool open)
    {
        {
            std::lock_guard guard(m_state->lock);
            m_state->open = open;
        }
        m_state->changed.notify_all();
    }
    int Waiting() const
    {
        std::lock_guard guard(m_state->lock);
        return m_state->waiting;
    }
    bool OpenedOn(std::thread::id thread) const
    {
        std::lock_guard guard(m_state->lock);
        return m_state->openers.count(thread) != 0;
    }

private:
    struct State {
        void Arrive(const std::string& path)
        {
            if (path != file)
                return;
            std::unique_lock guard(lock);
            openers.insert(std::this_thread::get_id());
            ++waiting;
            changed.wait(guard, [this] { return open; });
            --waiting;
        }
        std::string file;
        mutable std::mutex lock;
        std::condition_variable changed;
        bool open = false;
        int waiting = 0;
        std::set<std::thread::id> openers;
    };
    std::shared_ptr<State> m_state;
};

}  // namespace

// A replacement video is read on a worker: meanwhile the sub-page's preview waits and the clip is
// still its own. A newer choice, or leaving the sub-page, drops the read.
TEST_F(ClipSubPages, AReplacementVideoIsReadOnAWorkerAndALateReadIsDropped)
{
    const std::wstring clip = incoming::VideoWithSound("kept clip.mp4", 1);
    const std::wstring slow = incoming::MakeMedia("slow read.mp4", "-f lavfi -i testsrc=size=320x180:rate=25 -t 2" + incoming::kH264);
    const std::wstring quick = incoming::MakeMedia("quick read.mp4", "-f lavfi -i testsrc=size=160x120:rate=25 -t 3" + incoming::kH264);
    ASSERT_FALSE(clip.empty() || slow.empty() || quick.empty());
    SkinUI::CControlUI* row = AddRows({ clip })[0];
    ASSERT_TRUE(row);
    CMainWnd& w = *window;
    OpenGate gate(slow);
    Click(EditButton(row, kClipCover));
    AnswerDialogsWith(slow);
    ClickAnswering(L"ChangeCorverVideo");
    ASSERT_TRUE(incoming::PumpUntil([&] { return gate.Waiting() > 0; }));
    EXPECT_TRUE(ReadingClipFile());
    EXPECT_FALSE(w.m_pSoundTrackPlayer->IsEnabled());
    EXPECT_FALSE(w.m_pSoundTrackbtnPause->IsEnabled());
    EXPECT_EQ(w.m_clipEdit->clipVideoPath, clip);
    EXPECT_EQ(ReadClipRow(row).path, clip);

    // A second choice meanwhile is the one the clip takes, though the first read ends after it.
    AnswerDialogsWith(quick);
    ClickAndRead(L"ChangeCorverVideo");
    EXPECT_EQ(ReadClipRow(row).path, quick);
    EXPECT_TRUE(w.m_pSoundTrackPlayer->IsEnabled());
    gate.LetThrough(true);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(ReadClipRow(row).path, quick);
    EXPECT_EQ(w.m_clipEdit->clipVideoPath, quick);
    EXPECT_EQ(w.m_clipEdit->clipVideoWidth, L"160");

    // Leaving the sub-page while a choice is read drops it; the page's preview is live again.
    gate.LetThrough(false);
    AnswerDialogsWith(slow);
    ClickAnswering(L"ChangeCorverVideo");
    ASSERT_TRUE(incoming::PumpUntil([&] { return gate.Waiting() > 0; }));
    Click(L"returnMainWnd");
    EXPECT_FALSE(w.m_clipEdit.has_value());
    EXPECT_TRUE(w.m_pSoundTrackPlayer->IsEnabled());
    notices.clear();
    gate.LetThrough(true);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(ReadClipRow(row).path, quick);
    EXPECT_TRUE(notices.empty());

    // A save pressed while the choice is read waits for it, saying so, and saves the clip chosen.
    Click(EditButton(row, kClipCover));
    gate.LetThrough(false);
    ClickAnswering(L"ChangeCorverVideo");
    ASSERT_TRUE(incoming::PumpUntil([&] { return gate.Waiting() > 0; }));
    SelectItem(L"Corver", 1);
    Click(L"CorverVideoExport");
    EXPECT_TRUE(ReadingClipFile()) << "the save went on without the chosen video";
    EXPECT_EQ(RecordOf(slow), nullptr);
    gate.LetThrough(true);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(ReadClipRow(row).path, slow);
    ASSERT_NE(RecordOf(slow), nullptr);
    EXPECT_EQ(RecordOf(slow)->kind, kClipCover);
    EXPECT_EQ(std::wstring(RecordOf(slow)->path.GetData()), slow) << "the cover saved is of the clip before";
    EXPECT_EQ(RecordOf(quick), nullptr);
    EXPECT_FALSE(w.m_clipEdit.has_value()) << "the save did not end the sub-page";
    EXPECT_FALSE(gate.OpenedOn(std::this_thread::get_id())) << "the window's thread read the replacement";
}

// The music file's length is read on a worker when the file is chosen and when a saved page opens
// again; the save checks the music's end against it while the window answers.
TEST_F(ClipSubPages, TheMusicLengthIsReadOnAWorkerAndTheSaveChecksAgainstIt)
{
    const std::wstring clip = incoming::VideoWithSound("music length clip.mp4", 2);
    const std::wstring music = incoming::MakeMedia("four seconds.m4a", "-f lavfi -i sine -t 4 -c:a aac");
    ASSERT_FALSE(clip.empty() || music.empty());
    SkinUI::CControlUI* row = AddRows({ clip })[0];
    ASSERT_TRUE(row);
    CMainWnd& w = *window;
    const auto saveWithMusicEnd = [&](const wchar_t* seconds) {
        Type({ w.m_pOverMusicHour, w.m_pOverMusicMinute, w.m_pOverMusicSecond, w.m_pOverMusicMillSecond },
             { L"00", L"00", seconds, L"0" });
        notices.clear();
        ClickAnswering(L"MusicExport");
    };
    const std::vector<std::wstring> tooLong { L"配乐的结束时间超出了配乐的长度，请重新设置。" };
    Click(EditButton(row, kClipMusic));
    ASSERT_TRUE(incoming::PumpUntil([&] { return Value(w.m_pVideoSlider) == 100; }));  // the placement is filled
    AnswerDialogsWith(music);
    ClickAndRead(L"MusicbtnAdd");
    EXPECT_EQ(Texts({ w.m_pOverMusicHour, w.m_pOverMusicMinute, w.m_pOverMusicSecond, w.m_pOverMusicMillSecond }),
              (std::vector<std::wstring> { L"00", L"00", L"04", L"0" }));
    saveWithMusicEnd(L"05");
    EXPECT_EQ(notices, tooLong);
    saveWithMusicEnd(L"03");
    EXPECT_TRUE(notices.empty());
    ASSERT_NE(RecordOf(clip), nullptr);

    Click(EditButton(row, kClipMusic));
    EXPECT_FALSE(w.m_pMusicExport->IsEnabled()) << "the save was offered before the music was read";
    ASSERT_TRUE(AwaitClipReads());
    EXPECT_TRUE(w.m_pMusicExport->IsEnabled());
    saveWithMusicEnd(L"05");
    EXPECT_EQ(notices, tooLong);
    Click(L"returnMainWnd");
}

// A start typed before the preview knows its length still moves the start marker: the clip's
// probed length places it.
TEST_F(ClipSubPages, ATypedMusicStartMovesItsMarker)
{
    const std::wstring clip = incoming::VideoWithSound("music marker.mp4", 10);
    const std::vector<SkinUI::CControlUI*> rows = AddRows({ clip });
    CMainWnd& w = *window;
    Click(EditButton(rows[0], kClipMusic));
    ASSERT_TRUE(incoming::PumpUntil([&] { return !Texts({ w.m_pVideoOverHour }).front().empty(); }));
    ::UpdateWindow(w.GetHWND());
    platform::headless::PumpMessages();
    const int before = w.m_pMusicStart->GetPos().left;
    w.m_pVideoTimersecond->SetText(L"03");
    constexpr int kTimelineWidth = 795;  // the music timeline at 100 %
    EXPECT_NEAR(w.m_pMusicStart->GetPos().left - before, kTimelineWidth * 3 / 10, 8) << "3 s of a 10 s clip";
    Click(L"returnMainWnd");
}

namespace {

// The lit (> 128) pixels of one row of a frame (an even row: the frame's colour is kept per two
// rows): where they start and how many they are.
struct LitRun {
    int first = -1, count = 0;
};
LitRun LitInRow(const std::wstring& path, double seconds, int y, int width)
{
    char command[2048];
    std::snprintf(command, sizeof command,
                  "ffmpeg -nostdin -loglevel error -ss %.2f -i '%s' -frames:v 1 -vf crop=%d:2:0:%d -f rawvideo "
                  "-pix_fmt gray -",
                  seconds, WideToUtf8(EncoderPath(path)).c_str(), width, y & ~1);
    LitRun run;
    if (FILE* pipe = popen(command, "r")) {
        for (int x = 0, c = 0; x < width && (c = std::fgetc(pipe)) != EOF; ++x)
            if (c > 128) {
                run.first = run.first < 0 ? x : run.first;
                ++run.count;
            }
        pclose(pipe);
    }
    return run;
}

void Slide(CMainWnd& w, SkinUI::CControlUI* slider, int value)
{
    static_cast<SkinUI::CProgressUI*>(slider->GetInterface(L"Progress"))->SetValue(value);
    w.GetPaintManager().SendNotify(slider, L"valuechanged");
}

RECT Scaled(const RECT& rc, double f)
{
    return { static_cast<int>(rc.left * f), static_cast<int>(rc.top * f), static_cast<int>(rc.right * f),
             static_cast<int>(rc.bottom * f) };
}

std::string RectText(const RECT& q)
{
    return std::to_string(q.left) + "," + std::to_string(q.top) + "," + std::to_string(q.right) + "," + std::to_string(q.bottom);
}

// The box of the lit (> 128) pixels of the frame at a time; empty when none is lit.
RECT LitBox(const std::wstring& path, double seconds, int width, int height)
{
    char command[2048];
    std::snprintf(command, sizeof command,
                  "ffmpeg -nostdin -loglevel error -ss %.2f -i '%s' -frames:v 1 -f rawvideo -pix_fmt gray -", seconds,
                  WideToUtf8(EncoderPath(path)).c_str());
    RECT box { width, height, 0, 0 };
    if (FILE* pipe = popen(command, "r")) {
        for (int i = 0, c = 0; i < width * height && (c = std::fgetc(pipe)) != EOF; ++i)
            if (c > 128) {
                const LONG x = i % width, y = i / width;
                box = { std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1), std::max(box.bottom, y + 1) };
            }
        pclose(pipe);
    }
    return box.right > box.left ? box : RECT {};
}

}  // namespace

// While a replacement video is read, the cover sub-page keeps its layout: the preview keeps its
// place under the sign, and the settings stay in the column beside it (they were laid over the
// preview when the preview hid for the sign). The clip being replaced stands still, and plays on
// when the chosen file is refused. At 100 % and at 150 %.
TEST_F(ClipSubPages, WhileAReplacementIsReadTheCoverPageKeepsItsLayoutAndItsClipStandsStill)
{
    // Both play for a minute, which a loaded machine may take to reach a check of their playing:
    // the page plays a clip again from its start after its end.
    const std::wstring clip = incoming::VideoWithSound("standing clip.mp4", 60);
    const std::wstring slow = incoming::MakeMedia("slow cover read.mp4", "-f lavfi -i testsrc=size=160x90:rate=25 -t 60" + incoming::kH264);
    const std::string notVideo = EditorScratchFolder() + "/media/not a video.mp4";
    WriteFileText(notVideo, "no pictures here\n");
    ASSERT_FALSE(clip.empty() || slow.empty());
    for (const UINT dpi : { 96u, 144u }) {
        SCOPED_TRACE(dpi);
        if (dpi != 96)
            ReopenAt(dpi);
        CMainWnd& w = *window;
        CAVPlayer* const playing = PlayOnCoverPage(clip);
        ASSERT_TRUE(playing);
        CAVPlayer& player = *playing;
        SkinUI::CControlUI* const settings[] = { Named(L"Corver"), w.m_pCoverPath, Named(L"SoundTrackbtnAdd"),
                                                 w.m_pCorverTimerHour, Named(L"CorverType"), Named(L"CoverSpin") };
        const auto layout = [&] {
            ::UpdateWindow(w.GetHWND());
            std::vector<std::string> rects { RectText(w.m_pSoundTrackPlayer->GetPos()) };
            for (SkinUI::CControlUI* control : settings)
                rects.push_back(RectText(control->GetPos()));
            return rects;
        };
        const std::vector<std::string> before = layout();
        for (SkinUI::CControlUI* control : settings)
            EXPECT_GE(control->GetPos().left, w.m_pSoundTrackPlayer->GetPos().right) << WideToUtf8(control->GetName().GetData());

        OpenGate gate(slow);
        AnswerDialogsWith(slow);
        ClickAnswering(L"ChangeCorverVideo");
        ASSERT_TRUE(incoming::PumpUntil([&] { return gate.Waiting() > 0; }));
        EXPECT_TRUE(CLoadingSignUI::Shows(w.m_pSoundTrackPlayer));
        EXPECT_EQ(layout(), before) << "the page's layout changed while the video is read";
        SkinUI::CControlUI* sign = Named((w.m_pSoundTrackPlayer->GetName() + L"Loading").GetData());
        ASSERT_NE(sign, nullptr);
        EXPECT_EQ(RectText(sign->GetPos()), before[0]) << "the sign is not over the preview";
        EXPECT_TRUE(incoming::PumpUntil([&] { return player.IsPaused(); })) << "the clip being replaced plays on";
        EXPECT_TRUE(w.m_pSoundTrackbtnPlay->IsVisible());
        EXPECT_FALSE(w.m_pSoundTrackbtnPause->IsVisible());
        gate.LetThrough(true);
        ASSERT_TRUE(Settle());
        EXPECT_EQ(layout(), before);
        EXPECT_EQ(window->m_clipEdit->clipVideoPath, slow);

        // A file that is no video is refused: the clip kept plays on as it did.
        ASSERT_TRUE(incoming::PumpUntil([&] { return player.IsPlaybackActive() && !player.IsPaused(); }));
        AnswerDialogsWith(AnsiToWide(notVideo));
        ClickAndRead(L"ChangeCorverVideo");
        EXPECT_EQ(window->m_clipEdit->clipVideoPath, slow);
        EXPECT_TRUE(incoming::PumpUntil([&] { return player.IsPlaybackActive() && !player.IsPaused(); }));
        EXPECT_TRUE(w.m_pSoundTrackbtnPause->IsVisible());
        EXPECT_EQ(layout(), before);
        Click(L"returnMainWnd");
    }
}

// A replacement chosen while the clip opens again after its end: the clip stands still under the
// sign all the same once it is open, its play button showing, and it does not play on behind it.
TEST_F(ClipSubPages, AReplacementChosenWhileTheClipOpensAgainAfterItsEndStandsItStill)
{
    const std::wstring clip = incoming::VideoWithSound("ending clip.mp4", 2);
    const std::wstring slow = incoming::MakeMedia("slow read after an end.mp4", "-f lavfi -i testsrc=size=160x90:rate=25 -t 2" + incoming::kH264);
    ASSERT_FALSE(clip.empty() || slow.empty());
    CMainWnd& w = *window;
    CAVPlayer* const playing = PlayOnCoverPage(clip);
    ASSERT_TRUE(playing);
    CAVPlayer& player = *playing;
    StartGate reopen;
    ASSERT_TRUE(incoming::PumpUntil([&] { return reopen.Held(); })) << "the clip never opened again after its end";
    OpenGate read(slow);
    AnswerDialogsWith(slow);
    ClickAnswering(L"ChangeCorverVideo");
    ASSERT_TRUE(incoming::PumpUntil([&] { return read.Waiting() > 0; }));
    EXPECT_TRUE(reopen.Release());
    ASSERT_TRUE(incoming::PumpUntil([&] { return player.IsValid(); })) << "the clip did not open again";
    EXPECT_TRUE(player.IsPaused()) << "the clip being replaced plays on";
    EXPECT_TRUE(w.m_pSoundTrackbtnPlay->IsVisible());
    EXPECT_FALSE(w.m_pSoundTrackbtnPause->IsVisible());
    read.LetThrough(true);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(window->m_clipEdit->clipVideoPath, slow);
    Click(L"returnMainWnd");
}

// The white picture's box as the overlay shows it, inside `frame` (the overlay's client
// coordinates): its lit pixels' bounds.
RECT ShownWhiteBox(HWND overlay, const RECT& frame)
{
    POINT origin { frame.left, frame.top };
    ::ClientToScreen(overlay, &origin);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    const std::vector<uint32_t> pixels = platform::headless::Capture({ origin.x, origin.y, origin.x + width, origin.y + height });
    RECT box { width, height, 0, 0 };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
            if ((p & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200 && ((p >> 16) & 0xFF) > 200) {
                box = { std::min<LONG>(box.left, x), std::min<LONG>(box.top, y), std::max<LONG>(box.right, x + 1),
                        std::max<LONG>(box.bottom, y + 1) };
            }
        }
    }
    return box;
}

// The picture watermark's frame is the picture it holds, at 100 % and 150 %: chosen, after the size
// slider at 100 % and at 50 %; its first size is the picture's at the screen's scale, and the export
// holds the picture the frame shows. (The frame held a picture of less than half its width, and at
// 150 % the frame was first scaled twice, then shrank at the first touch of the slider.)
TEST_F(ClipSubPages, APicturesFrameIsThePictureItHoldsAtEveryScale)
{
    const std::wstring clip = incoming::MakeMedia("framed clip.mp4", "-f lavfi -i color=c=black:size=320x180:rate=25 "
                                                                     "-f lavfi -i sine -t 1" + incoming::kH264 + " -c:a aac");
    const std::wstring mark = incoming::MakeMedia("framed mark.png", "-f lavfi -i color=c=white:size=160x80 -frames:v 1");
    ASSERT_FALSE(clip.empty() || mark.empty());
    for (const UINT dpi : { 96u, 144u }) {
        SCOPED_TRACE(dpi);
        if (dpi != 96)
            ReopenAt(dpi);
        CMainWnd& w = *window;
        const std::vector<SkinUI::CControlUI*> rows = AddRows({ clip });
        ASSERT_TRUE(rows[0]);
        Click(EditButton(rows[0], kClipWatermark));
        incoming::Select(w.m_pPicWater);
        AnswerDialogsWith(mark);
        Click(L"WaterAdd");
        Settle();
        PictureRecenterFlag = 1;  // as the button's release does a moment later: the slider scales about the picture's centre
        CChildWnd* overlay = w.WatermarkOverlay();
        ASSERT_NE(overlay, nullptr);
        const RECT chosen = overlay->GetPictureItemPos();
        EXPECT_EQ(chosen.right - chosen.left, w.ScaleByDpi(160));
        EXPECT_EQ(chosen.bottom - chosen.top, w.ScaleByDpi(80));
        for (const int size : { 0, 100, 50 }) {
            SCOPED_TRACE(size);
            if (size != 0)
                Slide(w, w.m_pPicSizeSlider, size);
            Settle();
            ::UpdateWindow(overlay->GetHWND());
            const RECT frame = overlay->GetPictureItemPos();
            if (size != 0) {
                EXPECT_NEAR(frame.right - frame.left, (chosen.right - chosen.left) * size / 100, 1);
                EXPECT_NEAR(frame.bottom - frame.top, (chosen.bottom - chosen.top) * size / 100, 1);
            }
            // Within the frame's line of a pixel, and a pixel the picture's proportions may leave.
            const RECT shown = ShownWhiteBox(overlay->GetHWND(), frame);
            EXPECT_NEAR(shown.right - shown.left, frame.right - frame.left - 2, 2) << RectText(frame) << " holds " << RectText(shown);
            EXPECT_NEAR(shown.bottom - shown.top, frame.bottom - frame.top - 2, 2) << RectText(frame) << " holds " << RectText(shown);
        }
        const RECT frame = overlay->GetPictureItemPos();
        Click(L"WaterExport");
        const std::vector<std::wstring> outputs = ExportSaved({ clip });
        ASSERT_EQ(outputs.size(), 1u);
        const double toClip = 320.0 / (VideoRectangle[2] - VideoRectangle[0]);
        const LitRun run = LitInRow(outputs[0], 0.5, static_cast<int>((frame.top + frame.bottom) / 2 * toClip), 320);
        EXPECT_NEAR(run.count, (frame.right - frame.left - 2) * toClip, 3) << "the export holds another picture";
    }
}

TEST(WatermarkCells, PutThePictureInItsCellKeepingItsSize)
{
    const RECT from { 30, 40, 230, 140 };  // 200 x 100 on a 640 x 360 picture
    const RECT want[] = { { 0, 0, 200, 100 },     { 220, 0, 420, 100 },   { 440, 0, 640, 100 },
                          { 0, 130, 200, 230 },   { 220, 130, 420, 230 }, { 440, 130, 640, 230 },
                          { 0, 260, 200, 360 },   { 220, 260, 420, 360 }, { 440, 260, 640, 360 } };
    for (int cell = 1; cell <= 9; ++cell) {
        SCOPED_TRACE(cell);
        const RECT got = WatermarkCellRect(cell, from, 640, 360);
        EXPECT_EQ(got.left, want[cell - 1].left);
        EXPECT_EQ(got.top, want[cell - 1].top);
        EXPECT_EQ(got.right, want[cell - 1].right);
        EXPECT_EQ(got.bottom, want[cell - 1].bottom);
    }
    // Wider than the picture: the middle column keeps its place across.
    const RECT wide = WatermarkCellRect(5, { -10, 40, 690, 140 }, 640, 360);
    EXPECT_EQ(wide.left, -10);
    EXPECT_EQ(wide.top, 130);
    EXPECT_EQ(WatermarkCellNumber(L"BottomRight"), 9);
    EXPECT_EQ(WatermarkCellNumber(L"PicCorner"), 0);
}

// What the overlay shows of a picture watermark is what the save renders and the export burns in:
// its size slider, each of the nine cells, and the kind chosen last.
TEST_F(ClipSubPages, ThePictureWatermarkIsExportedAsTheOverlayShowsIt)
{
    const std::wstring clip = incoming::MakeMedia("grid clip.mp4", "-f lavfi -i color=c=black:size=320x180:rate=25 "
                                                                   "-f lavfi -i sine -t 1" + incoming::kH264 + " -c:a aac");
    const std::wstring mark = incoming::MakeMedia("grid mark.png", "-f lavfi -i color=c=white:size=300x150 -frames:v 1");
    ASSERT_FALSE(clip.empty() || mark.empty());
    const std::vector<SkinUI::CControlUI*> rows = AddRows({ clip });
    ASSERT_TRUE(rows[0]);
    CMainWnd& w = *window;
    const wchar_t* const cells[] = { L"TopLeft",    L"TopCenter",  L"TopRight",     L"CenterLeft", L"CenterCenter",
                                     L"CenterRight", L"BottomLeft", L"BottomCenter", L"BottomRight" };
    struct Case {
        const char* what;
        const wchar_t* text;  // typed, with the text kind chosen after the picture
        int size;             // the size slider, or 0 to leave it
        int cell;             // 1..9 for the nine-grid, or 0 for a free picture
        bool tiled = false;
    };
    std::vector<Case> cases = { { "free at 100 %", nullptr, 0, 0 }, { "free at 50 %", nullptr, 50, 0 },
                                { "the text chosen after the picture", L"QUILL", 0, 0 }, { "tiled", nullptr, 0, 0, true } };
    for (int cell = 1; cell <= 9; ++cell)
        cases.push_back({ "a cell", nullptr, 0, cell });
    int fullWidth = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << " " << c.cell);
        // Each case from a clip without a saved watermark, whose restore would move the picture
        // a moment after the page opens.
        for (const auto& row : w.m_clipRows)
            row->clip.reset();
        Click(EditButton(rows[0], kClipWatermark));
        CChildWnd* overlay = w.WatermarkOverlay();
        ASSERT_NE(overlay, nullptr);
        if (c.text)
            w.m_pWaterTextRich->SetText(c.text);
        incoming::Select(w.m_pPicWater);
        AnswerDialogsWith(mark);
        Click(L"WaterAdd");
        Settle();
        EXPECT_FALSE(overlay->GetTextItem()->IsVisible());  // only the kind chosen shows
        EXPECT_TRUE(overlay->GetPictureItem()->IsVisible());
        const int videoW = VideoRectangle[2] - VideoRectangle[0], videoH = VideoRectangle[3] - VideoRectangle[1];
        RECT want = overlay->GetPictureItemPos();
        if (c.size != 0) {
            Slide(w, w.m_pPicSizeSlider, c.size);
            EXPECT_EQ(TextOf(w.m_pPicSize), L"50%");
            const POINT centre { (want.left + want.right) / 2, (want.top + want.bottom) / 2 };
            // Half of 200 x 99 about its centre, each edge cut towards zero: 24.75 up, 24.75 down.
            want = { centre.x - 50, centre.y - 25, centre.x + 50, centre.y + 24 };
        }
        if (c.cell != 0) {
            incoming::Select(Named(L"PicCorner"));
            incoming::Select(Named(cells[c.cell - 1]));
            want = WatermarkCellRect(c.cell, want, videoW, videoH);
            EXPECT_FALSE(overlay->GetPictureItem()->IsMovable());
            EXPECT_FALSE(w.m_pPicSizeSlider->IsMouseEnabled());
        }
        if (c.tiled) {
            incoming::Select(Named(L"PicTiled"));
            EXPECT_FALSE(overlay->GetPictureItem()->IsMovable());
            EXPECT_FALSE(w.m_pPicSizeSlider->IsMouseEnabled());
        }
        if (c.text) {
            incoming::Select(w.m_pTextWater);
            EXPECT_TRUE(overlay->GetTextItem()->IsVisible());
            EXPECT_FALSE(overlay->GetPictureItem()->IsVisible());
        }
        Settle();
        ::UpdateWindow(overlay->GetHWND());
        if (c.tiled) {  // the preview shows the tiles across the picture, not only where it stood
            RECT box {};
            ::GetWindowRect(overlay->GetHWND(), &box);
            box.left += (box.right - box.left) * 3 / 4;
            int lit = 0;
            for (uint32_t pixel : platform::headless::Capture(box))
                lit += (pixel & 0xFF) > 200;
            EXPECT_GT(lit, 100);
        }
        if (!c.text && !c.tiled) {
            const RECT got = overlay->GetPictureItemPos();
            EXPECT_EQ(got.left, want.left);
            EXPECT_EQ(got.top, want.top);
            EXPECT_EQ(got.right, want.right);
            EXPECT_EQ(got.bottom, want.bottom);
        }
        Click(L"WaterExport");
        ASSERT_NE(RecordOf(clip), nullptr);
        EXPECT_EQ(RecordOf(clip)->watermarkIsText, c.text ? 1 : 0);
        EXPECT_EQ(RecordOf(clip)->watermarkPlacement, c.cell != 0 ? 2 : c.tiled ? 1 : 0);
        if (c.tiled) {  // the tile is the picture as it stood before it was tiled
            const int* tile = RecordOf(clip)->watermarkTileRect;
            EXPECT_EQ(std::vector<int>(tile, tile + 4), (std::vector<int> { want.left, want.top, want.right, want.bottom }));
        }
        const std::vector<std::wstring> outputs = ExportSaved({ clip });
        ASSERT_EQ(outputs.size(), 1u);
        // The clip is half the overlay's size: the picture's middle row, in the clip's pixels.
        const RECT inClip = Scaled(want, 320.0 / videoW);
        const LitRun run = LitInRow(outputs[0], 0.5, (inClip.top + inClip.bottom) / 2, 320);
        if (c.text) {
            EXPECT_EQ(run.count, 0) << "no picture where it stood";
            EXPECT_GT(BrightestAt(outputs[0], 0.5), 150);  // the text
            continue;
        }
        ASSERT_GT(run.count, 0);
        if (c.tiled) {
            EXPECT_LT(run.first, inClip.left) << "a tile left of where the picture stood";
            EXPECT_GT(run.count, 2 * fullWidth) << "and across";
            continue;
        }
        // The picture is drawn centred in its item.
        EXPECT_NEAR(run.first + run.count / 2.0, (inClip.left + inClip.right) / 2.0, 2);
        if (c.size == 0 && c.cell == 0)
            fullWidth = run.count;
        if (c.size == 50) {
            EXPECT_NEAR(run.count, fullWidth / 2.0, 2);
        }
    }
}

// A picture at half size in a cell keeps its shape and size through a visit to another sub-page of
// its row: moved to another cell as soon as the page opens again, and laid out again after, the
// overlay shows it and the export draws it as before, only in its new place.
TEST_F(ClipSubPages, APictureKeepsItsShapeThroughAVisitToAnotherSubPage)
{
    const std::wstring clip = incoming::MakeMedia("visit clip.mp4", "-f lavfi -i color=c=black:size=320x180:rate=25 "
                                                                    "-f lavfi -i sine -t 1" + incoming::kH264 + " -c:a aac");
    const std::wstring mark = incoming::MakeMedia("visit mark.png", "-f lavfi -i color=c=white:size=200x100 -frames:v 1");
    ASSERT_FALSE(clip.empty() || mark.empty());
    const std::vector<SkinUI::CControlUI*> rows = AddRows({ clip });
    ASSERT_TRUE(rows[0]);
    CMainWnd& w = *window;
    Click(EditButton(rows[0], kClipWatermark));
    incoming::Select(w.m_pPicWater);
    AnswerDialogsWith(mark);
    Click(L"WaterAdd");
    Settle();
    Slide(w, w.m_pPicSizeSlider, 50);
    incoming::Select(Named(L"PicCorner"));
    incoming::Select(Named(L"BottomRight"));
    Settle();
    const RECT saved = w.WatermarkOverlay()->GetPictureItemPos();
    Click(L"WaterExport");
    std::vector<std::wstring> outputs = ExportSaved({ clip });
    ASSERT_EQ(outputs.size(), 1u);
    const RECT before = LitBox(outputs[0], 0.5, 320, 180);
    ASSERT_GT(before.right - before.left, 0);

    Click(EditButton(rows[0], kClipSubtitles));
    Click(L"returnMainWnd");
    Click(EditButton(rows[0], kClipWatermark));
    CChildWnd* overlay = w.WatermarkOverlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(TextOf(w.m_pPicSize), L"50%");
    incoming::Select(Named(L"TopLeft"));  // at once, as a quick user does
    Settle();
    overlay->GetPictureItem()->NeedParentUpdate();  // and through a later layout of the overlay
    Settle();
    const RECT shown = overlay->GetPictureItemPos();
    const RECT want = WatermarkCellRect(1, saved, VideoRectangle[2] - VideoRectangle[0], VideoRectangle[3] - VideoRectangle[1]);
    EXPECT_EQ(RectText(shown), RectText(want)) << "the saved size, in the new cell";
    Click(L"WaterExport");
    outputs = ExportSaved({ clip });
    ASSERT_EQ(outputs.size(), 1u);
    const RECT after = LitBox(outputs[0], 0.5, 320, 180);
    EXPECT_NEAR(after.right - after.left, before.right - before.left, 1) << "width " << RectText(before) << " then " << RectText(after);
    EXPECT_NEAR(after.bottom - after.top, before.bottom - before.top, 1) << "height";
    EXPECT_LT(after.right, 160) << "on the left";
    EXPECT_LT(after.bottom, 90) << "at the top";
}

// On an upright clip a bold text wider than the picture is made smaller to fit it: its box never
// exceeds the picture, the preview shows the text whole, and the export shows it as the preview.
TEST_F(ClipSubPages, ATextWiderThanAnUprightPictureIsFittedToIt)
{
    const std::wstring clip = incoming::MakeMedia("upright clip.mp4", "-f lavfi -i color=c=black:size=180x320:rate=25 "
                                                                      "-f lavfi -i sine -t 1" + incoming::kH264 + " -c:a aac");
    ASSERT_FALSE(clip.empty());
    const std::vector<SkinUI::CControlUI*> rows = AddRows({ clip });
    ASSERT_TRUE(rows[0]);
    CMainWnd& w = *window;
    Click(EditButton(rows[0], kClipWatermark));
    CChildWnd* overlay = w.WatermarkOverlay();
    ASSERT_NE(overlay, nullptr);
    w.m_pWaterTextRich->SetText(L"QUILLMOOR WATERMARK");
    incoming::Select(Named(L"Blod"));
    Settle();
    ::UpdateWindow(overlay->GetHWND());
    ASSERT_TRUE(incoming::PumpUntil([] { return WatermarkRefitFlag == 0; }));  // the box has its size
    ::UpdateWindow(overlay->GetHWND());
    const int videoW = VideoRectangle[2] - VideoRectangle[0];
    const RECT box = overlay->GetTextItemPos();
    EXPECT_GE(box.left, 0);
    EXPECT_LE(box.right, videoW) << "the box " << RectText(box) << " lies on the " << videoW << "-pixel picture";

    // The text's white columns on the preview (the box's frame is blue, its ground dark).
    RECT screen {};
    ::GetWindowRect(overlay->GetHWND(), &screen);
    const std::vector<uint32_t> pixels = platform::headless::Capture(screen);
    const int width = screen.right - screen.left;
    int first = width, last = -1;
    for (size_t i = 0; i < pixels.size(); ++i)
        if (((pixels[i] >> 16) & 0xFF) > 200) {
            first = std::min(first, static_cast<int>(i % width));
            last = std::max(last, static_cast<int>(i % width));
        }
    ASSERT_GE(last, first) << "the text shows";
    EXPECT_GT(first, box.left);
    EXPECT_LT(last, box.right - 1) << "its last letter whole";

    Click(L"WaterExport");
    const std::vector<std::wstring> outputs = ExportSaved({ clip });
    ASSERT_EQ(outputs.size(), 1u);
    const RECT lit = LitBox(outputs[0], 0.5, 180, 320);
    EXPECT_GT(lit.left, 0);
    EXPECT_LT(lit.right, 180) << "nothing cut at the picture's edges";
    const double f = 180.0 / videoW;
    EXPECT_NEAR(lit.left, first * f, 4) << "the export shows the text where the preview does";
    EXPECT_NEAR(lit.right, (last + 1) * f, 4);
}

// The text watermark follows its controls on the overlay at once: a larger size widens its box, a
// turned text gets a box it fits (so that it can still be dragged), and tiling locks it.
TEST_F(ClipSubPages, TheTextWatermarksBoxFollowsSizeAngleAndPlacement)
{
    const std::wstring clip = incoming::VideoWithSound("turned text.mp4", 1);
    ASSERT_FALSE(clip.empty());
    const std::vector<SkinUI::CControlUI*> rows = AddRows({ clip });
    ASSERT_TRUE(rows[0]);
    CMainWnd& w = *window;
    Click(EditButton(rows[0], kClipWatermark));
    CChildWnd* overlay = w.WatermarkOverlay();
    ASSERT_NE(overlay, nullptr);
    CWndButton* item = overlay->GetTextItem();
    w.m_pWaterTextRich->SetText(L"QUILL");
    // A face with a bold cut of its own, wider than its regular one.
    SkinUI::CComboUI* fonts = static_cast<SkinUI::CComboUI*>(w.m_pWaterFont->GetInterface(L"Combo"));
    for (int i = 0; i < fonts->GetCount(); ++i)
        if (TextOf(fonts->GetItemAt(i)) == L"DejaVu Sans")
            fonts->SelectItem(i);
    ASSERT_EQ(WatermarkSettings.font.GetData(), std::wstring(L"DejaVu Sans"));
    auto paint = [&] {
        Settle();
        ::UpdateWindow(overlay->GetHWND());
    };
    paint();
    const int narrow = item->GetPos().right - item->GetPos().left;
    SelectItem(L"waterFontSize", 9);  // "36"
    paint();
    EXPECT_GT(narrow, 0);
    EXPECT_GE(item->GetPos().right - item->GetPos().left, static_cast<int>(item->MeasureWatermarkText().Width));
    // Bold italic is wider still: its box grows with it, and nothing of it is cut at the right.
    ASSERT_TRUE(incoming::PumpUntil([] { return WatermarkRefitFlag == 0; }));  // the size's refit is over
    incoming::Select(Named(L"Blod"));
    incoming::Select(Named(L"Italic"));
    paint();
    const Gdiplus::RectF box = item->MeasureWatermarkText();
    EXPECT_GE(item->GetPos().right - item->GetPos().left, static_cast<int>(box.Width));

    Slide(w, w.m_pWaterSpinSlider, 45);
    paint();
    const RECT turned = item->GetPos();
    const int e = TiltedTextHalfHeight(box.Width, 45, 36);
    EXPECT_EQ(turned.bottom - turned.top, 2 * e);
    // A drag of the turned text is taken: press in its middle, move in small steps, release.
    const POINT from { (turned.left + turned.right) / 2, (turned.top + turned.bottom) / 2 };
    const auto send = [item](int type, POINT at) { SendMouse(item, type, at); };
    send(SkinUI::UiEventButtonDown, from);
    for (int step = 1; step <= 5; ++step)
        send(SkinUI::UiEventMouseMove, { from.x - 2 * step, from.y - 6 * step });
    send(SkinUI::UiEventButtonUp, { from.x - 10, from.y - 30 });
    EXPECT_EQ(item->GetPos().left, turned.left - 10);
    const int pictureHeight = VideoRectangle[3] - VideoRectangle[1];
    int top = turned.top;  // each step kept in the picture: a box reaching below it slides up first
    for (int step = 1; step <= 5; ++step)
        top = std::min<int>(top - 6, pictureHeight - 2 * e);
    EXPECT_EQ(item->GetPos().top, top);

    incoming::Select(w.m_pTiled);
    EXPECT_FALSE(item->IsMovable());
    incoming::Select(w.m_pUserOp);
    EXPECT_TRUE(item->IsMovable());
}

// A clip's watermark page shows its own watermark, or the defaults: never the watermark of the
// clip saved before, which every later record of another kind carries along.
TEST_F(ClipSubPages, EachClipsWatermarkPageOpensWithItsOwnWatermark)
{
    const std::wstring first = incoming::VideoWithSound("marked first.mp4", 1);
    const std::wstring second = incoming::VideoWithSound("titled second.mp4", 1);
    ASSERT_FALSE(first.empty() || second.empty());
    const std::vector<SkinUI::CControlUI*> rows = AddRows({ first, second });
    ASSERT_TRUE(rows[0] && rows[1]);
    CMainWnd& w = *window;
    auto tab = [&w] { return static_cast<SkinUI::CTabLayoutUI*>(w.m_pWaterTab->GetInterface(L"TabLayout"))->GetCurSel(); };

    Click(EditButton(rows[1], kClipWatermark));  // the first opening: the skin's text kind
    EXPECT_TRUE(static_cast<SkinUI::COptionUI*>(w.m_pTextWater->GetInterface(L"Option"))->IsSelected());
    EXPECT_EQ(tab(), 0);
    EXPECT_TRUE(w.m_pWaterTextRich->IsVisible());
    Click(L"returnMainWnd");

    Click(EditButton(rows[0], kClipWatermark));
    w.m_pWaterTextRich->SetText(L"FIRST");
    incoming::Select(Named(L"Italic"));
    Click(L"WaterExport");
    Click(EditButton(rows[1], kClipSubtitles));
    w.m_psubtitleText->SetText(L"words");
    Click(L"InsertSubtitle");
    Click(L"SubtitleExport");
    ASSERT_EQ(RecordOf(second)->kind, kClipSubtitles);

    Click(EditButton(rows[1], kClipWatermark));
    EXPECT_EQ(TextOf(w.m_pWaterTextRich), L"");
    EXPECT_FALSE(static_cast<SkinUI::COptionUI*>(Named(L"Italic")->GetInterface(L"Option"))->IsSelected());
    EXPECT_EQ(WatermarkSettings.text.GetData(), std::wstring());
    EXPECT_EQ(WatermarkSettings.fontStyle, 0);
    EXPECT_EQ(tab(), 0);
    Click(L"returnMainWnd");

    Click(EditButton(rows[0], kClipWatermark));
    EXPECT_EQ(TextOf(w.m_pWaterTextRich), L"FIRST");
    EXPECT_TRUE(static_cast<SkinUI::COptionUI*>(Named(L"Italic")->GetInterface(L"Option"))->IsSelected());

    // Now a picture watermark is saved before the other clip's subtitles: that page still opens
    // on the text kind the skin selects.
    const std::wstring mark = incoming::MakeMedia("own mark.png", "-f lavfi -i color=c=white:size=80x40 -frames:v 1");
    ASSERT_FALSE(mark.empty());
    incoming::Select(w.m_pPicWater);
    AnswerDialogsWith(mark);
    Click(L"WaterAdd");
    Click(L"WaterExport");
    Click(EditButton(rows[1], kClipSubtitles));
    w.m_psubtitleText->SetText(L"more words");
    Click(L"InsertSubtitle");
    Click(L"SubtitleExport");
    Click(EditButton(rows[1], kClipWatermark));
    EXPECT_TRUE(static_cast<SkinUI::COptionUI*>(w.m_pTextWater->GetInterface(L"Option"))->IsSelected());
    EXPECT_EQ(tab(), 0);
    EXPECT_EQ(TextOf(w.m_pWaterPath), L"");
    EXPECT_FALSE(w.WatermarkOverlay()->GetPictureItem()->IsVisible());
}

// The times a filed subtitle item gets, lists and shows in the export are those its fields show.
// A time is typed keystroke by keystroke and then left; where the end would fall before the start,
// the time not typed last follows the one typed, at once, so the two can be typed in either order.
TEST_F(ClipSubPages, SubtitleItemsGetTheTimesTheirFieldsShow)
{
    const std::wstring clip = incoming::VideoWithSound("ten seconds.mp4", 10);
    ASSERT_FALSE(clip.empty());
    const std::vector<SkinUI::CControlUI*> rows = AddRows({ clip });
    ASSERT_TRUE(rows[0]);
    CMainWnd& w = *window;
    const std::vector<SkinUI::CControlUI*> start { w.m_psubtitleTimerHour, w.m_psubtitleTimerminute,
                                                    w.m_psubtitleTimersecond, w.m_psubtitleTimerMillsecond };
    const std::vector<SkinUI::CControlUI*> end { w.m_psubtitleOverHour, w.m_psubtitleOverminute,
                                                  w.m_psubtitleOversecond, w.m_psubtitleOverMillsecond };
    auto shown = [&](const std::vector<SkinUI::CControlUI*>& g) {
        return TextOf(g[0]) + L":" + TextOf(g[1]) + L":" + TextOf(g[2]) + L"." + TextOf(g[3]);
    };
    // One step: type the seconds of a group digit by digit and leave the field (or stay in it), or
    // press a spin.
    struct Step { const wchar_t* action; const wchar_t* seconds; int times; bool leave = true; };
    struct Case { const char* what; std::vector<Step> steps; const wchar_t* wantStart; const wchar_t* wantEnd; };
    const Case cases[] = {
        { "spins", { { L"startFocusSeconds", nullptr, 0 }, { L"subtitleTimerstartUpTime", nullptr, 8 },
                     { L"startFocusTenths", nullptr, 0 }, { L"subtitleTimerstartUpTime", nullptr, 5 },
                     { L"endFocusSeconds", nullptr, 0 }, { L"subtitleOverDownTime", nullptr, 1 },
                     { L"endFocusTenths", nullptr, 0 }, { L"subtitleOverUpTime", nullptr, 5 } },
          L"00:00:08.5", L"00:00:09.5" },
        { "a start past the end, then the end",
          { { L"end", L"04", 0 }, { L"start", L"05", 0 }, { L"end", L"08", 0 } }, L"00:00:05.0", L"00:00:08.0" },
        { "an end before the start, then the start",
          { { L"start", L"08", 0 }, { L"end", L"04", 0 }, { L"start", L"02", 0 } }, L"00:00:02.0", L"00:00:04.0" },
        { "the start past the end spun", { { L"end", L"03", 0 }, { L"startFocusSeconds", nullptr, 0 },
                                           { L"subtitleTimerstartUpTime", nullptr, 4 } },
          L"00:00:04.0", L"00:00:04.0" },
        // One digit typed into each seconds field: once left, both fields and the item read 02 and 07.
        { "one-digit seconds", { { L"end", L"7", 0 }, { L"start", L"2", 0 } }, L"00:00:02.0", L"00:00:07.0" },
        // Filed with the focus still in the end field: filing settles the order the typed end set.
        { "an end typed before the start and filed at once",
          { { L"start", L"08", 0 }, { L"end", L"04", 0, false } }, L"00:00:04.0", L"00:00:04.0" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Click(EditButton(rows[0], kClipSubtitles));
        ASSERT_EQ(shown(start), L"00:00:00.0");
        ASSERT_EQ(shown(end), L"00:00:10.0");
        for (const Step& step : c.steps) {
            const std::wstring action = step.action;
            if (action == L"startFocusSeconds" || action == L"startFocusTenths")
                w.m_pSubtitleStartFocus = action == L"startFocusSeconds" ? start[2] : start[3];
            else if (action == L"endFocusSeconds" || action == L"endFocusTenths")
                w.m_pSubtitleEndFocus = action == L"endFocusSeconds" ? end[2] : end[3];
            else if (action == L"start" || action == L"end") {
                SkinUI::CControlUI* field = (action == L"start" ? start : end)[2];
                w.GetPaintManager().SendNotify(field, L"setfocus");
                std::wstring typed;
                for (const wchar_t* key = step.seconds; *key; ++key) {
                    typed += *key;
                    field->SetText(typed.c_str());
                }
                EXPECT_EQ(TextOf(field), step.seconds) << "a typed time stays as typed";
                if (step.leave)
                    w.GetPaintManager().SendNotify(field, L"killfocus");
            } else {
                for (int i = 0; i < step.times; ++i)
                    Click(step.action);
            }
            if (step.leave) {
                EXPECT_LE(shown(start), shown(end)) << "a left field never shows an end before the start";
            }
        }
        w.m_psubtitleText->SetText(L"timed");
        Click(L"InsertSubtitle");
        EXPECT_EQ(shown(start), c.wantStart);
        EXPECT_EQ(shown(end), c.wantEnd);
        ASSERT_EQ(w.m_clipEdit->textItems.size(), 1u);
        const TextItem& item = w.m_clipEdit->textItems[0];
        EXPECT_EQ(item.startText, c.wantStart);
        EXPECT_EQ(item.endText, c.wantEnd);
        EXPECT_FLOAT_EQ(item.startSeconds, std::wcstof(c.wantStart + 6, nullptr));
        EXPECT_FLOAT_EQ(item.endSeconds, std::wcstof(c.wantEnd + 6, nullptr));
        Click(L"returnMainWnd");
    }
}

// The item being composed draws in the subtitle page's own style, as it is filed and exported:
// not in the colour and style the watermark page left behind.
TEST_F(ClipSubPages, TheComposedSubtitleLooksAsItIsExported)
{
    const std::wstring clip = incoming::MakeMedia("styled clip.mp4", "-f lavfi -i color=c=black:size=320x240:rate=25 "
                                                                     "-f lavfi -i sine -t 2" + incoming::kH264 + " -c:a aac");
    ASSERT_FALSE(clip.empty());
    const std::vector<SkinUI::CControlUI*> rows = AddRows({ clip });
    ASSERT_TRUE(rows[0]);
    CMainWnd& w = *window;
    WatermarkSettings.textColor = 0xFFFF00;  // a yellow bold italic watermark was edited last
    WatermarkSettings.fontStyle = kFontBold | kFontItalic;
    Click(EditButton(rows[0], kClipSubtitles));
    EXPECT_EQ(WatermarkSettings.textColor, 0xFFFFFF);  // the page's white swatch
    EXPECT_EQ(WatermarkSettings.fontStyle, 0);
    w.m_psubtitleText->SetText(L"WHITE WORDS");
    Settle();
    ::UpdateWindow(w.m_pTextLayerWnd->GetHWND());
    // The preview's brightest pixel is white, not yellow.
    RECT layer {};
    ::GetWindowRect(w.m_pTextLayerWnd->GetHWND(), &layer);
    uint32_t brightest = 0;
    for (uint32_t pixel : platform::headless::Capture(layer))
        if ((pixel & 0xFF) + ((pixel >> 8) & 0xFF) + ((pixel >> 16) & 0xFF)
            > (brightest & 0xFF) + ((brightest >> 8) & 0xFF) + ((brightest >> 16) & 0xFF))
            brightest = pixel;
    EXPECT_GT(brightest & 0xFF, 200u) << std::hex << brightest;  // blue as bright as red: white
    EXPECT_GT((brightest >> 16) & 0xFF, 200u);

    Click(L"InsertSubtitle");
    ASSERT_EQ(w.m_clipEdit->textItems.size(), 1u);
    EXPECT_EQ(w.m_clipEdit->textItems[0].colorText, L"ffffff");
    EXPECT_EQ(w.m_clipEdit->textItems[0].fontStyle, 0);
}

// Two rows, each with its own watermark, edited in turn: each row's page shows that row's record
// and no other, what it shows is what the overlay draws, and a reopened picture watermark can be
// changed and saved again. The watermark save also leaves the cover page a length in its own unit.
TEST_F(ClipSubPages, EachRowsWatermarkPageShowsAndSavesItsOwnRecord)
{
    const std::wstring textClip = incoming::VideoWithSound("own text.mp4", 2);
    const std::wstring pictureClip = incoming::VideoWithSound("own picture.mp4", 1);
    const std::wstring mark = incoming::MakeMedia("wide mark.png", "-f lavfi -i color=c=white:size=200x100 -frames:v 1");
    ASSERT_FALSE(textClip.empty() || pictureClip.empty() || mark.empty());
    const std::vector<SkinUI::CControlUI*> rows = AddRows({ textClip, pictureClip });
    ASSERT_TRUE(rows[0] && rows[1]);
    CMainWnd& w = *window;
    auto isSelected = [](SkinUI::CControlUI* option) {
        return static_cast<SkinUI::COptionUI*>(option->GetInterface(L"Option"))->IsSelected();
    };

    Click(EditButton(rows[0], kClipWatermark));
    ASSERT_GE(static_cast<SkinUI::CComboUI*>(w.m_pWaterFont->GetInterface(L"Combo"))->GetCount(), 2);
    SelectItem(L"WaterFont", 1);
    const std::wstring textFont = TextOf(w.m_pWaterFont);
    w.m_pWaterTextRich->SetText(L"ROW ONE");
    Click(L"WaterExport");

    Click(EditButton(rows[1], kClipWatermark));
    EXPECT_EQ(TextOf(w.m_pWaterTextRich), L"");  // nothing of the other row
    SelectItem(L"WaterFont", 0);
    EXPECT_NE(TextOf(w.m_pWaterFont), textFont);
    incoming::Select(w.m_pPicWater);
    AnswerDialogsWith(mark);
    Click(L"WaterAdd");
    Click(L"WaterExport");
    ASSERT_NE(RecordOf(pictureClip), nullptr);
    EXPECT_TRUE(RecordOf(pictureClip)->watermarkText.empty());

    // Row one again: its font in the box and in the drawing, and no picture behind its text.
    Click(EditButton(rows[0], kClipWatermark));
    EXPECT_TRUE(isSelected(w.m_pTextWater));
    EXPECT_EQ(TextOf(w.m_pWaterTextRich), L"ROW ONE");
    EXPECT_EQ(TextOf(w.m_pWaterFont), textFont);
    EXPECT_EQ(std::wstring(WatermarkSettings.font.GetData()), textFont);
    EXPECT_TRUE(w.m_pWaterExport->IsEnabled());
    incoming::Select(w.m_pPicWater);
    EXPECT_EQ(TextOf(w.m_pWaterPath), L"");
    EXPECT_FALSE(w.WatermarkOverlay()->GetPictureItem()->IsVisible());
    EXPECT_FALSE(w.m_pWaterExport->IsEnabled());
    Click(L"returnMainWnd");

    // Row two again: its picture, which can be put in a cell and saved at once.
    Click(EditButton(rows[1], kClipWatermark));
    EXPECT_TRUE(isSelected(w.m_pPicWater));
    EXPECT_EQ(TextOf(w.m_pWaterPath), mark);
    EXPECT_TRUE(w.WatermarkOverlay()->GetPictureItem()->IsVisible());
    incoming::Select(Named(L"PicCorner"));
    incoming::Select(Named(L"BottomRight"));
    EXPECT_TRUE(w.m_pWaterExport->IsEnabled());
    Click(L"WaterExport");
    EXPECT_EQ(RecordOf(pictureClip)->watermarkPlacement, 2);
    EXPECT_EQ(RecordOf(pictureClip)->watermarkCell, 9);
    EXPECT_EQ(RecordOf(textClip)->watermarkText, L"ROW ONE");  // untouched by the other row's save

    // The 2 s row's cover page offers the clip's length, not a thousand times it.
    Click(EditButton(rows[0], kClipCover));
    EXPECT_EQ(Texts({ w.m_pCorverTimerHour, w.m_pCorverTimerminute, w.m_pCorverTimersecond, w.m_pCorverTimerMillsecond }),
              (std::vector<std::wstring> { L"00", L"00", L"02", L"000" }));
}

// The exported watermark depends on the clip and the choices only: the same picture at the same
// size comes out the same on a screen at 100 % and at 150 %.
TEST_F(ClipSubPages, APictureWatermarkExportsAtOneSizeOnEveryScreenScale)
{
    const std::wstring clip = incoming::MakeMedia("scaled clip.mp4", "-f lavfi -i color=c=black:size=320x180:rate=25 "
                                                                     "-f lavfi -i sine -t 1" + incoming::kH264 + " -c:a aac");
    const std::wstring mark = incoming::MakeMedia("scaled mark.png", "-f lavfi -i color=c=white:size=300x150 -frames:v 1");
    ASSERT_FALSE(clip.empty() || mark.empty());
    std::vector<int> widths;
    for (UINT dpi : { 96u, 144u }) {
        SCOPED_TRACE(dpi);
        if (dpi != 96)
            ReopenAt(dpi);
        const std::vector<SkinUI::CControlUI*> rows = AddRows({ clip });
        ASSERT_TRUE(rows[0]);
        Click(EditButton(rows[0], kClipWatermark));
        incoming::Select(window->m_pPicWater);
        AnswerDialogsWith(mark);
        Click(L"WaterAdd");
        Settle();
        Click(L"WaterExport");
        const std::vector<std::wstring> outputs = ExportSaved({ clip });
        ASSERT_EQ(outputs.size(), 1u);
        widths.push_back(LitInRow(outputs[0], 0.5, 90, 320).count);
        EXPECT_GT(widths.back(), 0);
    }
    EXPECT_NEAR(widths[1], widths[0], 2);
}

// A row's typed subtitles come back when its page opens again: in the list, on the layer at the
// place they were saved at and drawn there, and a second save keeps them.
TEST_F(ClipSubPages, SavedSubtitlesComeBackOnReopeningAndASecondSaveKeepsThem)
{
    const std::wstring clip = incoming::MakeMedia("dark words.mp4", "-f lavfi -i color=c=black:size=320x240:rate=25 "
                                                                    "-f lavfi -i sine -t 2" + incoming::kH264 + " -c:a aac");
    ASSERT_FALSE(clip.empty());
    const std::vector<SkinUI::CControlUI*> rows = AddRows({ clip });
    ASSERT_TRUE(rows[0]);
    CMainWnd& w = *window;
    auto litOnLayer = [&w] {
        ::UpdateWindow(w.m_pTextLayerWnd->GetHWND());
        RECT box {};
        ::GetWindowRect(w.m_pTextLayerWnd->GetHWND(), &box);
        int lit = 0;
        for (uint32_t pixel : platform::headless::Capture(box))
            lit += (pixel & 0xFF) > 200;
        return lit;
    };
    Click(EditButton(rows[0], kClipSubtitles));
    w.m_psubtitleText->SetText(L"WORDS");
    Click(L"InsertSubtitle");
    Settle();
    const int litWhenTyped = litOnLayer();
    EXPECT_GT(litWhenTyped, 0);
    Click(L"SubtitleExport");
    ASSERT_NE(RecordOf(clip), nullptr);
    ASSERT_EQ(RecordOf(clip)->textItems.size(), 1u);
    const TextItem saved = RecordOf(clip)->textItems[0];

    Click(EditButton(rows[0], kClipSubtitles));
    ASSERT_EQ(w.m_clipEdit->textItems.size(), 1u);
    EXPECT_EQ(w.m_clipEdit->textItems[0].text, L"WORDS");
    auto* layer = dynamic_cast<CWaterFloatWnd*>(w.m_pTextLayerWnd);
    ASSERT_NE(layer, nullptr);
    CWaterTextUI* item = layer->FindItem(saved.name.c_str());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(std::wstring(item->GetItemText().GetData()), L"WORDS");
    Settle();
    const RECT place = saved.Place(), shown = item->GetPos();
    EXPECT_EQ(std::vector<LONG>({ shown.left, shown.top, shown.right, shown.bottom }),
              std::vector<LONG>({ place.left, place.top, place.right, place.bottom }));
    EXPECT_GE(litOnLayer(), litWhenTyped);
    EXPECT_TRUE(w.m_pSubtitleExport->IsEnabled());
    Click(L"SubtitleExport");
    ASSERT_EQ(RecordOf(clip)->textItems.size(), 1u);
    EXPECT_EQ(RecordOf(clip)->textItems[0].text, L"WORDS");
    const std::vector<std::wstring> outputs = ExportSaved({ clip });
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_GT(BrightestAt(outputs[0], 1.0), 150);
}

TEST(MusicTimes, AnImpossibleRangeIsNamedAtTheSave)
{
    using ms = std::chrono::milliseconds;
    struct Case { MusicTimes times; const wchar_t* problem; };
    const Case cases[] = {
        { { ms(0), ms(4000), ms(10000), ms(0), ms(2000), ms(2000) }, L"" },
        { { ms(12000), ms(0), ms(10000), ms(0), ms(2000), ms(2000) }, L"配乐的结束时间必须晚于开始时间，请重新设置。" },
        { { ms(3000), ms(3000), ms(10000), ms(0), ms(2000), ms(2000) }, L"配乐的结束时间必须晚于开始时间，请重新设置。" },
        { { ms(0), ms(10100), ms(10000), ms(0), ms(2000), ms(2000) }, L"配乐的结束时间超出了配乐的长度，请重新设置。" },
        { { ms(0), ms(10100), ms(0), ms(0), ms(2000), ms(2000) }, L"" },  // a music of unknown length
        { { ms(0), ms(4000), ms(10000), ms(2000), ms(1000), ms(3000) }, L"配乐在视频中的结束时间必须晚于开始时间，请重新设置。" },
        { { ms(0), ms(4000), ms(10000), ms(0), ms(2100), ms(2000) }, L"配乐在视频中的结束时间超出了视频的长度，请重新设置。" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.problem));
        EXPECT_EQ(MusicTimesProblem(c.times), c.problem);
    }
}

// The music page refuses a save it cannot export and says why; the page stays for a correction.
TEST_F(ClipSubPages, AnImpossibleMusicChoiceIsRefusedWithItsReason)
{
    const std::wstring clip = incoming::VideoWithSound("music refused.mp4", 2);
    const std::wstring music = incoming::MakeMedia("ten seconds.m4a", "-f lavfi -i sine -t 10 -c:a aac");
    ASSERT_FALSE(clip.empty() || music.empty());
    const std::vector<SkinUI::CControlUI*> rows = AddRows({ clip });
    ASSERT_TRUE(rows[0]);
    CMainWnd& w = *window;
    Click(EditButton(rows[0], kClipMusic));
    AnswerDialogsWith(music);
    ClickAndRead(L"MusicbtnAdd");
    Type({ w.m_pStartMusicHour, w.m_pStartMusicMinute, w.m_pStartMusicSecond, w.m_pStartMusicMillSecond }, { L"00", L"00", L"12", L"0" });
    Type({ w.m_pOverMusicHour, w.m_pOverMusicMinute, w.m_pOverMusicSecond, w.m_pOverMusicMillSecond }, { L"00", L"00", L"00", L"0" });
    notices.clear();
    Click(L"MusicExport");
    EXPECT_EQ(notices, std::vector<std::wstring> { L"配乐的结束时间必须晚于开始时间，请重新设置。" });
    EXPECT_EQ(RecordOf(clip), nullptr);
    EXPECT_TRUE(w.m_pMusicTrack->IsVisible());

    Type({ w.m_pStartMusicHour, w.m_pStartMusicMinute, w.m_pStartMusicSecond, w.m_pStartMusicMillSecond }, { L"00", L"00", L"01", L"0" });
    Type({ w.m_pOverMusicHour, w.m_pOverMusicMinute, w.m_pOverMusicSecond, w.m_pOverMusicMillSecond }, { L"00", L"00", L"03", L"0" });
    notices.clear();
    Click(L"MusicExport");
    EXPECT_TRUE(notices.empty());
    ASSERT_NE(RecordOf(clip), nullptr);
    const std::vector<std::wstring> outputs = ExportSaved({ clip });
    ASSERT_EQ(outputs.size(), 1u);
}

// The music's place in the clip is saved as its fields show it: the tenths field holds one digit,
// so "15" typed there stays "1" and the music starts at 1.1 s, not at 2.5 s.
TEST_F(ClipSubPages, TheMusicIsPlacedAtTheTimeItsFieldsShow)
{
    const std::wstring clip = incoming::VideoWithSound("placed music.mp4", 4);
    const std::wstring music = incoming::MakeMedia("placed tone.m4a", "-f lavfi -i sine -t 5 -c:a aac");
    ASSERT_FALSE(clip.empty() || music.empty());
    const std::vector<SkinUI::CControlUI*> rows = AddRows({ clip });
    ASSERT_TRUE(rows[0]);
    CMainWnd& w = *window;
    Click(EditButton(rows[0], kClipMusic));
    ASSERT_TRUE(incoming::PumpUntil([&] { return Value(w.m_pVideoSlider) == 100; }));  // the placement is filled
    AnswerDialogsWith(music);
    ClickAndRead(L"MusicbtnAdd");
    Type({ w.m_pVideoOverHour, w.m_pVideoOverminute, w.m_pVideoOversecond, w.m_pVideoOverMillsecond },
         { L"00", L"00", L"03", L"0" });
    Type({ w.m_pVideoTimerHour, w.m_pVideoTimerminute, w.m_pVideoTimersecond, w.m_pVideoTimerMillsecond },
         { L"00", L"00", L"01", L"15" });
    EXPECT_EQ(Texts({ w.m_pVideoTimerHour, w.m_pVideoTimerminute, w.m_pVideoTimersecond, w.m_pVideoTimerMillsecond }),
              (std::vector<std::wstring> { L"00", L"00", L"01", L"1" }));
    Click(L"MusicExport");
    const ClipRecord* record = RecordOf(clip);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(std::wstring(record->positionStart[3].GetData()), L"1");
    EXPECT_FLOAT_EQ(MakeClipExportEntry(*record, L"320", L"240", L"25").placeStart, 1.1f);
}

// The picture watermark's turn and opacity sliders, moved on the main window, reach the export:
// a half-transparent picture is grey on the black clip, a quarter-turned one is as narrow as it was high.
TEST_F(ClipSubPages, ThePictureSlidersTurnAndFadeTheExportedWatermark)
{
    const std::wstring clip = incoming::MakeMedia("slider clip.mp4", "-f lavfi -i color=c=black:size=320x180:rate=25 "
                                                                     "-f lavfi -i sine -t 1" + incoming::kH264 + " -c:a aac");
    const std::wstring mark = incoming::MakeMedia("slider mark.png", "-f lavfi -i color=c=white:size=300x150 -frames:v 1");
    ASSERT_FALSE(clip.empty() || mark.empty());
    const std::vector<SkinUI::CControlUI*> rows = AddRows({ clip });
    ASSERT_TRUE(rows[0]);
    CMainWnd& w = *window;
    struct Case { const char* what; int angle, alpha; };
    const Case cases[] = { { "as chosen", 0, 255 }, { "half transparent", 0, 128 }, { "a quarter turn", 90, 255 } };
    LitRun upright;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& row : w.m_clipRows)
            row->clip.reset();
        Click(EditButton(rows[0], kClipWatermark));
        incoming::Select(w.m_pPicWater);
        AnswerDialogsWith(mark);
        Click(L"WaterAdd");
        Slide(w, w.m_pPicSpinSlider, c.angle);
        Slide(w, w.m_pPicMarkSlider, c.alpha);
        Settle();
        Click(L"WaterExport");
        ASSERT_NE(RecordOf(clip), nullptr);
        EXPECT_EQ(RecordOf(clip)->watermarkAngle, c.angle);
        EXPECT_EQ(RecordOf(clip)->watermarkAlpha, c.alpha);
        const std::vector<std::wstring> outputs = ExportSaved({ clip });
        ASSERT_EQ(outputs.size(), 1u);
        const int centre = PixelAt(outputs[0], 0.5, 160, 90);
        if (c.alpha == 255)
            EXPECT_GT(centre, 200);
        else
            EXPECT_NEAR(centre, 128, 40);
        const LitRun run = LitInRow(outputs[0], 0.5, 90, 320);
        if (c.angle == 0 && c.alpha == 255) {
            upright = run;
            EXPECT_GT(upright.count, 0);
        } else if (c.angle == 90) {
            // A 2:1 picture stood on its end inside its frame: as high as the frame, so a quarter
            // of its upright width.
            EXPECT_NEAR(run.count, upright.count / 4.0, 3);
        }
    }
}

// The cover page's choices stay where they are when its mode changes, below the page's title and
// beside the preview, whichever rows the mode shows.
TEST_F(ClipSubPages, TheCoverModeChoiceKeepsEveryRowInItsPlace)
{
    const std::wstring clip = incoming::VideoWithSound("cover rows.mp4", 1);
    ASSERT_FALSE(clip.empty());
    const std::vector<SkinUI::CControlUI*> rows = AddRows({ clip });
    ASSERT_TRUE(rows[0]);
    CMainWnd& w = *window;
    Click(EditButton(rows[0], kClipCover));
    for (int mode : { 1, 0, 1, 0 }) {
        SCOPED_TRACE(mode);
        SelectItem(L"Corver", mode);
        Settle();
        ::UpdateWindow(w.GetHWND());
        const RECT player = w.m_pSoundTrackPlayer->GetPos(), combo = Named(L"Corver")->GetPos();
        SkinUI::CControlUI* shown = mode == 0 ? w.m_pAddCoverPic : w.m_pCorverPic;
        ASSERT_TRUE(shown->IsVisible());
        EXPECT_GE(combo.top, player.top);
        EXPECT_GT(shown->GetPos().top, combo.top);
        EXPECT_LT(shown->GetPos().bottom, player.bottom);
        EXPECT_GT(w.m_pCorverTimerHour->GetPos().top, shown->GetPos().top);
    }
}

// A row's saved music placement and volumes come back whole on its page, whatever the row before
// left in the fields: the restore is not checked field by field against that row's end.
TEST_F(ClipSubPages, AMusicPlacementComesBackAsSavedAfterAnotherRow)
{
    const std::wstring first = incoming::MakeMedia("six seconds.mp4", "-f lavfi -i testsrc=size=160x120:rate=25 -t 6" + incoming::kH264);
    const std::wstring second = incoming::MakeMedia("six more seconds.mp4", "-f lavfi -i testsrc2=size=160x120:rate=25 -t 6" + incoming::kH264);
    ASSERT_FALSE(first.empty() || second.empty());
    const std::vector<SkinUI::CControlUI*> rows = AddRows({ first, second });
    ASSERT_TRUE(rows[0] && rows[1]);
    CMainWnd& w = *window;
    ClipRecord saved;
    saved.kind = kClipMusic;
    saved.path = second.c_str();
    saved.musicPath = L"/music/tone.wav";
    const wchar_t* start[] = { L"00", L"00", L"04", L"0" };
    const wchar_t* end[] = { L"00", L"00", L"05", L"0" };
    for (int i = 0; i < 4; ++i) {
        saved.positionStart[i] = start[i];
        saved.positionEnd[i] = end[i];
    }
    saved.videoVolume = 150;
    saved.musicVolume = 60;
    ASSERT_TRUE(incoming::KeepClipRecord(w, saved));
    w.m_cutPage.m_bCutLoaded = 1;  // a file is loaded on the cut page too

    Click(EditButton(rows[0], kClipMusic));
    ASSERT_TRUE(incoming::PumpUntil([&] { return TextOf(w.m_pVideoOversecond) == L"06"; }));
    w.m_pVideoOversecond->SetText(L"03");  // the first row's music ends at 3 s
    Click(L"returnMainWnd");
    Click(EditButton(rows[1], kClipMusic));
    ASSERT_TRUE(incoming::PumpUntil([&] { return Value(w.m_pVideoSlider) == 150; }));
    EXPECT_EQ(Texts({ w.m_pVideoTimerHour, w.m_pVideoTimerminute, w.m_pVideoTimersecond, w.m_pVideoTimerMillsecond }),
              (std::vector<std::wstring> { L"00", L"00", L"04", L"0" }));
    EXPECT_EQ(Texts({ w.m_pVideoOverHour, w.m_pVideoOverminute, w.m_pVideoOversecond, w.m_pVideoOverMillsecond }),
              (std::vector<std::wstring> { L"00", L"00", L"05", L"0" }));
    EXPECT_EQ(Texts({ w.m_pVideoValue, w.m_pMusicValue }), (std::vector<std::wstring> { L"150", L"60" }));
    EXPECT_EQ(Value(w.m_pVideoPro), 150);
    EXPECT_EQ(Value(w.m_pMusicPro), 60);
    ASSERT_TRUE(AwaitClipReads());  // the save waits for the saved music's length
    EXPECT_TRUE(w.m_pMusicExport->IsEnabled());
    ::UpdateWindow(w.GetHWND());
    constexpr int kOrigin = 197, kTimelineWidth = 795;  // the music timeline at 100 %
    EXPECT_NEAR(w.m_pMusicStart->GetPos().left, w.ScaleByDpi(kOrigin) + w.ScaleByDpi(kTimelineWidth) * 4 / 6, 2);
    EXPECT_NEAR(w.m_pMusicEnd->GetPos().left, w.ScaleByDpi(203) + w.ScaleByDpi(kTimelineWidth) * 5 / 6, 2);
    Click(L"returnMainWnd");
}

namespace {

// The names of the subtitle layer's items that draw text now: the filed items shown, and the one
// being composed once it has a text.
std::set<std::wstring> DrawnItems(CMainWnd& w)
{
    std::set<std::wstring> drawn;
    auto* layer = dynamic_cast<CWaterFloatWnd*>(w.m_pTextLayerWnd);
    if (layer == nullptr)
        return drawn;
    for (const TextItem& item : w.m_clipEdit->textItems)
        if (CWaterTextUI* control = layer->FindItem(item.name.c_str()); control && control->IsVisible())
            drawn.insert(item.text);
    if (CWaterTextUI* control = layer->FindItem(w.m_clipEdit->defaultTextItem.name.c_str());
        control && control->IsVisible() && !TextOf(w.m_psubtitleText).empty())
        drawn.insert(TextOf(w.m_psubtitleText));
    return drawn;
}

}  // namespace

// The subtitle preview shows at each moment the items the export shows then: paused at a time
// the slider was clicked to, inside, between and after the items, and at every moment it reports
// while it plays; while the items are composed and after the page was opened again; and the
// export's frames agree.
TEST_F(ClipSubPages, ThePreviewShowsTheSubtitlesTheExportShowsAtEachMoment)
{
    const std::wstring clip =
        incoming::MakeMedia("three dark seconds.mp4", "-f lavfi -i color=c=black:size=320x240:rate=25 -t 3" + incoming::kH264);
    ASSERT_FALSE(clip.empty());
    const std::vector<SkinUI::CControlUI*> rows = AddRows({ clip });
    ASSERT_TRUE(rows[0]);
    CMainWnd& w = *window;
    incoming::Select(w.m_ptabAdd);
    Click(EditButton(rows[0], kClipSubtitles));
    CAVPlayer& player = dynamic_cast<CPlayerUI*>(w.m_psubtitlePlayer)->Player();
    ASSERT_TRUE(incoming::PumpUntil(
        [&] { return player.MediaLengthMs() > 0 && w.SlotFor(w.m_psubtitlePlayer)->m_bPlayerReady == 1; }));
    Click(L"subtitlePause");
    struct Item { const wchar_t* text; int from, to; };  // tenths of a second
    const Item items[] = { { L"ALPHA", 5, 12 }, { L"BRAVO", 16, 22 } };
    for (const Item& item : items) {
        w.m_psubtitleText->SetText(item.text);
        Type({ w.m_psubtitleOverHour, w.m_psubtitleOverminute, w.m_psubtitleOversecond, w.m_psubtitleOverMillsecond },
             { L"00", L"00", FormatWide(L"%02d", item.to / 10).c_str(), FormatWide(L"%d", item.to % 10).c_str() });
        Type({ w.m_psubtitleTimerHour, w.m_psubtitleTimerminute, w.m_psubtitleTimersecond, w.m_psubtitleTimerMillsecond },
             { L"00", L"00", FormatWide(L"%02d", item.from / 10).c_str(), FormatWide(L"%d", item.from % 10).c_str() });
        Click(L"InsertSubtitle");
    }
    ASSERT_EQ(w.m_clipEdit->textItems.size(), 2u);
    const auto drawnAt = [&](long long ms) {
        std::set<std::wstring> drawn;
        for (const Item& item : items)
            if (item.from * 100 <= ms && ms <= item.to * 100)
                drawn.insert(item.text);
        return drawn;
    };
    const double moments[] = { 0.8, 1.4, 1.9, 2.6 };
    const auto expectMoments = [&](const char* when) {
        SCOPED_TRACE(when);
        for (double seconds : moments) {
            SCOPED_TRACE(seconds);
            const long long target = static_cast<long long>(seconds * 1000);
            Slide(w, w.m_psubtitleSlider, static_cast<int>(seconds / 3 * 1000));
            // The layer follows the picture on the preview: once the paused preview shows the
            // picture of the moment asked, the layer shows that moment's items.
            EXPECT_TRUE(incoming::PumpUntil([&] {
                return std::llabs(player.ShownTimeMs() - target) <= 80 && player.IsShownTimeSettled();
            })) << "the preview never showed " << target << " ms; it shows " << player.ShownTimeMs();
            platform::headless::PumpMessages();
            EXPECT_EQ(DrawnItems(w), drawnAt(target));
        }
        // Playing from the start: whatever moment the preview reports, the layer shows its items.
        Slide(w, w.m_psubtitleSlider, 0);
        Click(L"subtitlePlay");
        std::vector<long long> wrong;
        EXPECT_TRUE(incoming::PumpUntil([&] {
            const long long now = w.m_clipEdit->previewTime.count();
            if (DrawnItems(w) != drawnAt(now))
                wrong.push_back(now);
            return now >= 2400;
        })) << "the preview never played past 2.4 s";
        EXPECT_TRUE(wrong.empty()) << "the layer disagreed with the export at " << wrong.size() << " moments, first at "
                                   << (wrong.empty() ? 0 : wrong[0]) << " ms";
        Click(L"subtitlePause");
    };
    expectMoments("composing");
    Click(L"SubtitleExport");
    Click(EditButton(rows[0], kClipSubtitles));
    ASSERT_EQ(w.m_clipEdit->textItems.size(), 2u);
    // Paused once it plays on: the preview of the first opening stands paused meanwhile.
    ASSERT_TRUE(incoming::PumpUntil([&] {
        return player.MediaLengthMs() > 0 && player.IsPlaybackActive() && player.ShownTimeMs() >= 200;
    }));
    Click(L"subtitlePause");
    expectMoments("opened again");
    Click(L"SubtitleExport");

    const std::vector<std::wstring> outputs = ExportSaved({ clip });
    ASSERT_EQ(outputs.size(), 1u);
    for (double seconds : moments) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(BrightestAt(outputs[0], seconds) > 150, !drawnAt(static_cast<long long>(seconds * 1000)).empty());
    }
}
