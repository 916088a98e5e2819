// Every page takes a time from the picture its preview shows, the same way: the time label, the
// slider, 取当前 and the capture name the picture on screen, also while the preview runs late on a
// busy machine, over the recordings cameras and pipes write. A click on a page's slider puts the
// thumb under the pointer and the picture at that place on the page's measured length.
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PageCommandsFixture.h"
#include "StartGate.h"
#include "support/GatedEncoder.h"
#include "editor/mainwnd/TimeFieldStepping.h"
#include "media/MediaProbe.h"
#include "media/PictureClock.h"
#include "media/PlayerOutputWindow.h"
#include "media/PlayerUI.h"
#include "platform/headless/HeadlessScreen.h"
#include "support/NumberedFrames.h"
#include "ui/controls/SliderUI.h"

namespace hl = platform::headless;

namespace shown_time {

constexpr int kFrameMs = 40;
constexpr int kOpenMs = 60000;
constexpr int kWaitMs = 30000;

// Frame n shows n in eight bars (NumberShown), 25 frames a second for eight seconds.
const std::string kNumbers = "\"color=c=gray:size=160x120:rate=25,geq=lum=if(bitand(N\\,pow(2\\,floor(X/20)))"
                             "\\,235\\,16):cb=128:cr=128\"";

struct Recording {
    const char* name;
    std::wstring path;
};

// The recordings people bring, each of the numbered frames: a plain MP4; a camcorder's M2TS, its
// picture interlaced top field first, with AC-3 sound and a clock that starts at 600 s; a Matroska
// file written to a pipe that goes on twice as long as its header says (its eight seconds copied
// twice over, so that its numbers come round again after 200 pictures).
std::vector<Recording> Recordings()
{
    // A key picture every half second, as recorders write them: a preview sent somewhere between two
    // shows its picture once the next one comes.
    const std::wstring piece = incoming::MakeMedia("shown numbers piece.mkv", "-f lavfi -i " + kNumbers
                                                       + " -f lavfi -i sine -t 8" + incoming::kH264 + " -g 12 -c:a aac");
    return {
        { "mp4", incoming::MakeMedia("shown numbers.mp4", "-f lavfi -i " + kNumbers + " -t 8" + incoming::kH264) },
        { "m2ts", incoming::MakeMedia("shown numbers.m2ts",
                                      "-f lavfi -i " + kNumbers + " -f lavfi -i sine -t 8 -vf setfield=tff"
                                      " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -flags +ilme+ildct -top 1"
                                      " -c:a ac3 -output_ts_offset 600 -mpegts_m2ts_mode 1 -f mpegts") },
        { "pipe mkv", piece.empty() ? piece
                                    : incoming::MakeMedia("shown numbers piped.mkv", "-stream_loop 1 -i '" + WideToUtf8(piece)
                                                                                         + "' -c copy -f matroska pipe:1 >") },
    };
}

constexpr int kNumbered = 200;  // the pictures of one pass of the numbers

// Where the picture of `number` stands on the file's own clock in the pass of the numbers nearest
// `near`. A file copied twice over shows its numbers twice: its second pass starts where its last
// picture, the last number of that pass, says (a little later than one pass's length).
long long PictureMs(const std::wstring& path, int number, long long near = 0)
{
    const StreamEnds measured = MediaProbe::MeasureStreams(path);
    const long long start = std::llround(std::max(0.0, measured.pictureStart) * 1000);
    const long long first = start + number * kFrameMs;
    const long long pass = std::llround(measured.lastPicture * 1000) - (kNumbered - 1) * kFrameMs - start;
    if (pass < kNumbered * kFrameMs / 2)
        return first;  // the numbers come once
    return first + std::max<long long>(0, (near - first + pass / 2) / pass) * pass;
}

// The number the first picture of a made file shows, read back through the encoder; -1 when unreadable.
int FirstPictureNumber(const std::string& path)
{
    const std::string command = "ffmpeg -nostdin -loglevel error -i '" + path
                              + "' -frames:v 1 -s 160x120 -f rawvideo -pix_fmt gray - 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return -1;
    std::vector<unsigned char> grey(160 * 120);
    const size_t read = std::fread(grey.data(), 1, grey.size(), pipe);
    ::pclose(pipe);
    if (read != grey.size())
        return -1;
    int number = 0;
    for (int bit = 0; bit < 8; ++bit)
        if (grey[60 * 160 + bit * 20 + 10] > 128)
            number |= 1 << bit;
    return number;
}

long LabelSeconds(SkinUI::CControlUI* label)
{
    unsigned hours = 0, minutes = 0, seconds = 0;
    if (std::swscanf(label->GetText().GetData(), L"%u:%u:%u/", &hours, &minutes, &seconds) != 3)
        return -1;
    return static_cast<long>(hours * 3600 + minutes * 60 + seconds);
}

int SliderValue(SkinUI::CControlUI* slider)
{
    return static_cast<SkinUI::CProgressUI*>(slider->GetInterface(L"Progress"))->GetValue();
}

// Every picture comes this far behind the clock while it lives, as on a machine too busy for the
// preview's decoder.
class LatePictures {
public:
    explicit LatePictures(int64_t ms) { PictureClock::LagPicturesForTesting(ms); }
    ~LatePictures() { PictureClock::LagPicturesForTesting(0); }
    LatePictures(const LatePictures&) = delete;
    LatePictures& operator=(const LatePictures&) = delete;
};

// While it lives, no picture the players decode reaches the screen.
class PicturesHeld {
public:
    PicturesHeld() { VideoFrameSource::SetPicturesHeldForTesting(true); }
    ~PicturesHeld() { VideoFrameSource::SetPicturesHeldForTesting(false); }
    PicturesHeld(const PicturesHeld&) = delete;
    PicturesHeld& operator=(const PicturesHeld&) = delete;
};

// While it lives, the paused pictures the players decode themselves wait until something waits
// for one to stand in for a picture (or until Release): a take that answered at once has answered
// before the picture on screen changed.
class OwnPicturesHeld {
public:
    OwnPicturesHeld()
    {
        CAVPlayer::SetOwnPictureHookForTesting([gate = m_gate] {
            std::unique_lock lock(gate->lock);
            gate->released.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] { return gate->open; });
        });
        CAVPlayer::SetStandInWaitHookForTesting([this] { Release(); });
    }
    ~OwnPicturesHeld()
    {
        Release();
        CAVPlayer::SetStandInWaitHookForTesting({});
        CAVPlayer::SetOwnPictureHookForTesting({});
    }
    OwnPicturesHeld(const OwnPicturesHeld&) = delete;
    OwnPicturesHeld& operator=(const OwnPicturesHeld&) = delete;
    void Release()
    {
        {
            std::lock_guard guard(m_gate->lock);
            m_gate->open = true;
        }
        m_gate->released.notify_all();
    }

private:
    struct Gate {
        std::mutex lock;
        std::condition_variable released;
        bool open = false;
    };
    std::shared_ptr<Gate> m_gate = std::make_shared<Gate>();
};

class PageShownTime : public pagecmd::PageCommandsFixture {
protected:
    // One page: its tab, a control of its loaded state, its button that adds a file, its preview
    // and what shows the preview's time.
    struct Page {
        const char* name;
        SkinUI::CControlUI* tab;
        SkinUI::CControlUI* shown;
        const wchar_t* add;
        SkinUI::CControlUI* player;
        SkinUI::CControlUI* slider;
        SkinUI::CControlUI* label;
        const wchar_t* pause;
        const PageRecord* record;
    };
    std::vector<Page> Pages()
    {
        CMainWnd& w = *window;
        return {
            { "cut", w.m_ptabVideoCut, w.m_pVideoCutShow, L"TranAddFile", w.m_pVideoCutPlayer, w.m_psliderPlay,
              w.m_pshowtime, L"btnPause", &w.m_cutPage },
            { "split", w.m_ptabFenge, w.m_pSegmentationHor, L"SegmenAddFile", w.m_pVideoSegmenPlayer,
              w.m_pSegmenSliderPlay, w.m_pSegemshowtime, L"SegembtnPause", &w.m_splitPage },
            { "screenshot", w.m_ptabScreen, w.m_pListScreen, L"PicAddfile", w.m_pPicplayer, w.m_pScreenSlider,
              w.m_pScreenshowtime, L"CutOnTime", &w.m_shotPage },
            { "adjust", w.m_ptabAdjust, w.m_pOptimizationbtnPause, L"OptimizationAddFile", w.m_pOptimizationPlayer,
              w.m_pOptimizationSlider, w.m_pOptimizationshowtime, L"OptimizationbtnPause", &w.m_adjustPage },
        };
    }
    static CAVPlayer& PlayerOf(const Page& page) { return dynamic_cast<CPlayerUI*>(page.player)->Player(); }

    // Loads the recording into the page, shown, as its add button does, and waits until it plays on
    // past its first 100 ms (whose pictures give a take no time to write).
    void Load(const Page& page, const std::wstring& path)
    {
        incoming::Select(page.tab);
        incoming::ShowPageOf(*window, page.shown);
        CAVPlayer& player = PlayerOf(page);
        player.StopPlayback();
        const uint64_t before = player.Frames()->FramesPublished();
        AnswerChooser({ path });
        Click(page.add);
        ASSERT_TRUE(incoming::AwaitPageLoads(*window));
        ASSERT_EQ(page.record->File(), path);
        ASSERT_TRUE(incoming::PumpUntil([&] {
            const std::shared_ptr<const VideoFrame> shown = player.Frames()->Latest();
            return player.Frames()->FramesPublished() > before + 25 && player.IsPlaybackActive() && shown
                && NumberShown(*shown) >= 3;
        }, kOpenMs)) << "the preview never played";
    }
    // The picture the paused preview stands on, once it has shown one after the `before`-th, the
    // page has taken its time and no worker of the window is still at work.
    int SettledPicture(const Page& page, uint64_t before = 0)
    {
        CAVPlayer& player = PlayerOf(page);
        EXPECT_TRUE(incoming::PumpUntil([&] {
            return player.Frames()->FramesPublished() > before && !player.IsPlaybackActive()
                && player.IsShownTimeSettled() && window->RunningWorkers() == 0;
        }, kWaitMs));
        hl::PumpMessages();
        return NumberShown(*player.Frames()->Latest());
    }
    // The plain MP4 of the numbered frames loaded into `page`, paused once it plays: its path, and
    // the picture it stands on.
    std::wstring LoadPlainPaused(const Page& page, int& paused)
    {
        const Recording recording = Recordings()[0];
        EXPECT_FALSE(recording.path.empty());
        Load(page, recording.path);
        Click(page.pause);
        paused = SettledPicture(page);
        return recording.path;
    }
    // The window's workers are done and what they left for the window's thread has run.
    void AwaitWorkers()
    {
        EXPECT_TRUE(incoming::PumpUntil([&] { return window->RunningWorkers() == 0; }, kWaitMs));
        hl::PumpMessages();
    }
    // A press and release of the left button on the page's slider where its thumb's centre stands
    // for `fraction` of the bar.
    POINT ClickSlider(const Page& page, double fraction)
    {
        auto* slider = static_cast<SkinUI::CSliderUI*>(page.slider->GetInterface(L"Slider"));
        const RECT bar = page.slider->GetPos();
        const int half = (slider->GetThumbRect().right - slider->GetThumbRect().left) / 2;
        POINT at { bar.left + half + static_cast<int>(std::lround(fraction * (bar.right - bar.left - 2 * half))),
                   (bar.top + bar.bottom) / 2 };
        POINT screen = at;
        ::ClientToScreen(window->GetHWND(), &screen);
        hl::Click(screen.x, screen.y);
        hl::PumpMessages();
        return at;
    }
};


// Paused just after playing on a machine whose preview shows its pictures seconds behind its clock,
// the picture on screen at the click stays, and each page takes it at once: the cut page's start (and
// the cut's first picture) and the split point to the millisecond they hold, the capture to its
// picture and its time fields to its second; and once the page settles, its label and slider name
// that picture too.
TEST_F(PageShownTime, APausedPageTakesThePictureOnScreenWhileThePreviewRunsLate)
{
    ASSERT_TRUE(Settle());
    const LatePictures late(2500);
    CMainWnd& w = *window;
    for (const Recording& recording : Recordings()) {
        SCOPED_TRACE(recording.name);
        ASSERT_FALSE(recording.path.empty());
        for (const Page& page : Pages()) {
            if (page.record == &w.m_adjustPage)
                continue;  // it takes no time from its preview
            SCOPED_TRACE(page.name);
            Load(page, recording.path);
            const auto take = [&] {
                if (page.record == &w.m_cutPage)
                    Click(L"start_bu");
                else if (page.record == &w.m_splitPage)
                    Click(L"CutSegmenTime");
                else
                    Click(L"CutOutPic");
            };
            // Paused, and taken before the paused picture's time is known.
            Click(page.pause);
            const int atClick = NumberShown(*PlayerOf(page).Frames()->Latest());
            take();
            const int number = SettledPicture(page);
            EXPECT_EQ(number, atClick) << "the picture on screen at the pause";
            const long long ms = PictureMs(recording.path, number, PlayerOf(page).PlaybackTimeMs());
            if (page.record == &w.m_cutPage) {
                const TimeGroup start { w.m_pstartHour, w.m_pstartMinute, w.m_pstartsecound, w.m_pstartmillsecond };
                EXPECT_NEAR(GroupMilliseconds(start, &kCutMilliseconds), ms, 1) << "picture " << number;
                const std::string out = FreshFolder("shown-cut");
                AnswerSettings(CVideoPup::kExport, out);
                Click(L"CutVideo");
                ASSERT_TRUE(Settle());
                const std::vector<std::string> made = FilesIn(out);
                ASSERT_EQ(made.size(), 1u) << (Notices().empty() ? "" : WideToUtf8(Notices().back()));
                EXPECT_EQ(FirstPictureNumber(out + "/" + made[0]), number) << "the cut's first picture";
            } else if (page.record == &w.m_splitPage) {
                const TimeGroup point { w.m_pstartSegmenHour, w.m_pstartSegmenminute, w.m_pstartSegmensecond,
                                        w.m_pstartSegmenMillsecond };
                EXPECT_NEAR(GroupMilliseconds(point, &kHundredths), ms, 10) << "picture " << number;
            } else {
                EXPECT_EQ(std::wcstol(w.m_pSelStartsecound->GetText().GetData(), nullptr, 10), ms / 1000 % 60)
                    << "picture " << number;
                ASSERT_TRUE(Settle());
                ASSERT_EQ(Count(w.m_pListScreen), 1) << (Notices().empty() ? "" : WideToUtf8(Notices().back()));
                EXPECT_EQ(std::wstring(Row(w.m_pListScreen, 0)->GetUserData().GetData()),
                          FormatWide(L"%.2f", static_cast<double>(ms / 10) / 100.0))
                    << "picture " << number;
                Click(L"ClearScreen");
            }
            // The player tells the page of the found time just after it counts it settled: the page
            // names it once that message is taken.
            const long long permille = ms * 1000 / page.record->Length().count();
            incoming::PumpUntil([&] {
                return LabelSeconds(page.label) == ms / 1000 && std::llabs(SliderValue(page.slider) - permille) <= 1;
            }, kWaitMs);
            EXPECT_EQ(LabelSeconds(page.label), ms / 1000) << "picture " << number;
            EXPECT_NEAR(SliderValue(page.slider), permille, 1) << "picture " << number;
            PlayerOf(page).StopPlayback();
        }
    }
}

// 取当前 on the cut page (start and end) and 取当前时间 on the split page write the time of the
// picture the paused preview shows, one field after another: the preview already shows that picture,
// so none of the fields sends it anywhere. Each partial value (the hours written, the seconds not
// yet) had sent it to another place, and a file written to a pipe, which libVLC cannot seek in
// exactly, then stood on its first picture beside the time taken.
TEST_F(PageShownTime, TakingThePicturesTimeLeavesThePausedPreviewOnIt)
{
    ASSERT_TRUE(Settle());
    CMainWnd& w = *window;
    const Recording recording = Recordings()[2];
    ASSERT_FALSE(recording.path.empty());
    const std::vector<Page> pages = Pages();
    struct Take {
        const Page& page;
        const wchar_t* button;
        TimeGroup fields;
        const FractionRule* rule;
        long long tolerance;
    };
    const Take takes[] = {
        { pages[0], L"start_bu", { w.m_pstartHour, w.m_pstartMinute, w.m_pstartsecound, w.m_pstartmillsecond },
          &kCutMilliseconds, 1 },
        { pages[0], L"Over_bu", { w.m_pOVertHour, w.m_pOVerMinute, w.m_pOVersecound, w.m_pOVermillsecond },
          &kCutMilliseconds, 1 },
        { pages[1], L"CutSegmenTime", { w.m_pstartSegmenHour, w.m_pstartSegmenminute, w.m_pstartSegmensecond,
                                        w.m_pstartSegmenMillsecond }, &kHundredths, 10 },
    };
    for (const Take& take : takes) {
        SCOPED_TRACE(WideToUtf8(take.button));
        Load(take.page, recording.path);
        Click(take.page.pause);
        const int paused = SettledPicture(take.page);
        // The pass of the numbers the preview stands in (a busy machine may have played past the first).
        const long long pausedMs = PictureMs(recording.path, paused, PlayerOf(take.page).PlaybackTimeMs());
        const uint64_t seeks = PlayerOf(take.page).SeeksAsked();
        const long long before = GroupMilliseconds(take.fields, take.rule);
        Click(take.button);
        // The take is done once it wrote the fields: an answer for a picture that was replaced after
        // the ask takes the time again, on another worker.
        incoming::PumpUntil([&] {
            return GroupMilliseconds(take.fields, take.rule) != before && window->RunningWorkers() == 0;
        }, kWaitMs);
        hl::PumpMessages();
        EXPECT_EQ(PlayerOf(take.page).SeeksAsked(), seeks) << "the preview was sent elsewhere";
        EXPECT_NEAR(GroupMilliseconds(take.fields, take.rule), pausedMs, take.tolerance);
        EXPECT_EQ(NumberShown(*PlayerOf(take.page).Frames()->Latest()), paused);
        PlayerOf(take.page).StopPlayback();
    }
}

// A paused picture whose looks name no picture of the file near where the clock placed it (a
// smear of a decoder late on a busy machine; here a clock seven seconds ahead of the pictures) has
// no time of its own: the player puts its own picture of that place in its stead, and 取当前时间
// writes that picture's time, not the clock's, even when the picture comes after the look.
TEST_F(PageShownTime, APictureWhoseTimeIsNotFoundGivesWayToOneWhoseTimeIsTaken)
{
    ASSERT_TRUE(Settle());
    // A picture is looked for from 6 s before its placed time to 1.5 s after it: neither it nor its
    // look-alikes 256 pictures away (the numbers have eight bits) are there.
    constexpr long long kLookAlikeMs = 256 * kFrameMs;
    const std::wstring path = incoming::MakeMedia("shown numbers long.mp4", "-f lavfi -i " + kNumbers + " -t 20" + incoming::kH264);
    ASSERT_FALSE(path.empty());
    const LatePictures late(7000);
    CMainWnd& w = *window;
    const Page page = Pages()[1];
    ASSERT_EQ(page.record, &w.m_splitPage);
    Load(page, path);
    CAVPlayer& player = PlayerOf(page);
    const TimeGroup point { w.m_pstartSegmenHour, w.m_pstartSegmenminute, w.m_pstartSegmensecond, w.m_pstartSegmenMillsecond };
    const long long before = GroupMilliseconds(point, &kHundredths);
    {
        OwnPicturesHeld held;
        Click(page.pause);
        Click(L"CutSegmenTime");
        EXPECT_TRUE(incoming::PumpUntil([&] {
            return GroupMilliseconds(point, &kHundredths) != before && window->RunningWorkers() == 0;
        }, kWaitMs)) << "no time was taken";
    }
    const int number = SettledPicture(page);
    const long long own = player.ShownTimeMs();
    const long long ms = number * kFrameMs + std::llround(static_cast<double>(own - number * kFrameMs) / kLookAlikeMs) * kLookAlikeMs;
    EXPECT_NEAR(GroupMilliseconds(point, &kHundredths), ms, 10) << "picture " << number;
    player.StopPlayback();
}

// A click on the screenshot page's slider while its preview is being opened again at the end of its
// media (slowly, on a busy machine) is not lost: the click sends the preview there, and the reopened
// preview goes where the click put the thumb.
TEST_F(PageShownTime, ASliderClickWhileThePreviewOpensAgainIsTaken)
{
    ASSERT_TRUE(Settle());
    CMainWnd& w = *window;
    const Recording recording = Recordings()[0];
    ASSERT_FALSE(recording.path.empty());
    const Page page = Pages()[2];
    ASSERT_EQ(page.record, &w.m_shotPage);
    Load(page, recording.path);
    CAVPlayer& player = PlayerOf(page);
    StartGate gate;
    ::SendMessage(w.GetHWND(), CPlayerUI::kMsgEndReached, reinterpret_cast<WPARAM>(&player), player.CurrentOpen());
    ASSERT_TRUE(incoming::PumpUntil([&] { return gate.Held() && w.m_shotPage.preview.m_bPlayerReady == 0; }, kWaitMs))
        << "the preview was not opened again";
    const uint64_t seeks = player.SeeksAsked();
    ClickSlider(page, 0.5);
    EXPECT_GT(player.SeeksAsked(), seeks) << "the click did not send the preview anywhere";
    ASSERT_TRUE(gate.Release());
    const int half = static_cast<int>(page.record->Length().count() / 2 / kFrameMs);
    EXPECT_TRUE(incoming::PumpUntil([&] {
        const int number = NumberShown(*player.Frames()->Latest());
        return number >= half - 5 && number <= half + 30;
    }, kOpenMs)) << "the preview never went to the half";
    player.StopPlayback();
}

// A file loaded into a page the user does not look at waits there, paused at its start: its load
// writes the page's fields (the cut's range, the strip's end at the file's end), and when the user
// comes to the page, its preview, slider, bar and label stand at the file's start, not at the end
// its fields name. A file of hours written to a pipe otherwise showed 01:59:59 beside its first
// picture, the thumb at the end.
TEST_F(PageShownTime, ALoadedFileStandsAtItsStartWhenItsPageShowsIt)
{
    ASSERT_TRUE(Settle());
    CMainWnd& w = *window;
    const Recording recording = Recordings()[0];
    ASSERT_FALSE(recording.path.empty());
    const std::vector<Page> pages = Pages();
    struct Case {
        const Page& page;
        void (CMainWnd::*load)(const std::wstring&);
    };
    for (const Case& c : { Case { pages[0], &CMainWnd::LoadCutPageFile }, Case { pages[2], &CMainWnd::LoadScreenshotPageFile } }) {
        SCOPED_TRACE(c.page.name);
        incoming::Select(pages[3].tab);  // another page shows meanwhile
        CAVPlayer& player = PlayerOf(c.page);
        player.StopPlayback();
        (w.*c.load)(recording.path);
        ASSERT_TRUE(incoming::AwaitPageLoads(w));
        EXPECT_TRUE(incoming::PumpUntil([&] {
            return player.Frames()->Latest() && player.IsPaused() && player.State() == PlayerState::Paused
                && window->RunningWorkers() == 0;
        }, kOpenMs)) << "the preview never stood paused";
        incoming::Select(c.page.tab);
        incoming::ShowPageOf(w, c.page.shown);
        hl::PumpMessages();
        // The first picture, or one a little after it where libVLC's pause landed on a busy machine:
        // within the file's first second, which the label names.
        const int number = NumberShown(*player.Frames()->Latest());
        EXPECT_LT(number * kFrameMs, 1000) << "the preview left the file's start";
        EXPECT_EQ(std::wstring(c.page.label->GetText().GetData()),
                  FormatWide(L"%s/%s", ClockText(0).c_str(), ClockText(c.page.record->Length().count() / 1000).c_str()));
        EXPECT_LE(SliderValue(c.page.slider), (number + 1) * kFrameMs * 1000 / c.page.record->Length().count());
        player.StopPlayback();
    }
}

// As a file loads, the cut page writes its own fields (the end at the file's end) without sending
// the preview there, and so does any field written while the preview stays: until the preview's
// first picture shows (held back here, as on a busy machine), the label, the slider and the bar stay
// at the start, where the preview opens, and never name the time of the field.
TEST_F(PageShownTime, ALoadedFilesOwnFieldsLeaveTheLabelAndSliderWithItsPreview)
{
    ASSERT_TRUE(Settle());
    CMainWnd& w = *window;
    const Recording recording = Recordings()[0];
    ASSERT_FALSE(recording.path.empty());
    const Page page = Pages()[0];
    incoming::Select(page.tab);
    CAVPlayer& player = PlayerOf(page);
    player.StopPlayback();
    player.Frames()->Clear();
    const PicturesHeld held;
    w.LoadCutPageFile(recording.path);
    ASSERT_TRUE(incoming::AwaitPageLoads(w));
    AwaitWorkers();
    ASSERT_FALSE(player.Frames()->Latest());
    const std::wstring atStart =
        FormatWide(L"%s/%s", ClockText(0).c_str(), ClockText(page.record->Length().count() / 1000).c_str());
    EXPECT_EQ(std::wstring(page.label->GetText().GetData()), atStart);
    {
        const PreviewStaysWhile stays(w.m_cutPage);
        w.m_pOVersecound->SetText(L"07");
    }
    hl::PumpMessages();
    EXPECT_EQ(std::wstring(page.label->GetText().GetData()), atStart);
    EXPECT_EQ(SliderValue(page.slider), 0);
    EXPECT_EQ(SliderValue(w.m_pprogress), 0);
    player.StopPlayback();
}

// A click at a fifth, a half and nine tenths of a paused page's slider puts its thumb under the
// pointer, and the preview on the picture at that share of the file as the page measured it: the
// MPEG-TS clock libVLC reads a length from, and the pipe-written Matroska file whose header states
// none, included.
TEST_F(PageShownTime, ASliderClickLandsWhereItIsOnEveryPage)
{
    ASSERT_TRUE(Settle());
    for (const Recording& recording : Recordings()) {
        if (recording.name == std::string("mp4"))
            continue;  // libVLC reads its length as the page measures it
        SCOPED_TRACE(recording.name);
        ASSERT_FALSE(recording.path.empty());
        for (const Page& page : Pages()) {
            SCOPED_TRACE(page.name);
            Load(page, recording.path);
            Click(page.pause);
            SettledPicture(page);
            const long long length = page.record->Length().count();
            ASSERT_GT(length, 7900);
            for (const double fraction : { 0.2, 0.5, 0.9 }) {
                SCOPED_TRACE(fraction);
                const uint64_t before = PlayerOf(page).Frames()->FramesPublished();
                const POINT pointer = ClickSlider(page, fraction);
                const int number = SettledPicture(page, before);
                const long long ms = PictureMs(recording.path, number, std::llround(fraction * length));
                EXPECT_NEAR(static_cast<double>(ms), fraction * length, 1.5 * kFrameMs) << "picture " << number;
                const RECT thumb = static_cast<SkinUI::CSliderUI*>(page.slider->GetInterface(L"Slider"))->GetThumbRect();
                EXPECT_NEAR((thumb.left + thumb.right) / 2, pointer.x, 2) << "the thumb left the pointer";
                EXPECT_EQ(LabelSeconds(page.label), ms / 1000);
            }
            PlayerOf(page).StopPlayback();
        }
    }
}

// A click on the paused cut page's slider sends the preview to the half, whose picture the player
// decodes itself (held back here, as on a busy machine): until it shows, the label, the thumb and
// the bar stay with the picture on screen, and 取当前 clicked meanwhile waits for the half's picture
// and takes its time, never that of the picture the user moved away from.
TEST_F(PageShownTime, UntilAPausedSeeksPictureComesThePageTellsThePictureOnScreen)
{
    ASSERT_TRUE(Settle());
    CMainWnd& w = *window;
    const Page page = Pages()[0];
    ASSERT_EQ(page.record, &w.m_cutPage);
    int paused = -1;
    const std::wstring path = LoadPlainPaused(page, paused);
    CAVPlayer& player = PlayerOf(page);
    const long long pausedMs = PictureMs(path, paused);
    const long long length = page.record->Length().count();
    const TimeGroup start { w.m_pstartHour, w.m_pstartMinute, w.m_pstartsecound, w.m_pstartmillsecond };
    const long long before = GroupMilliseconds(start, &kCutMilliseconds);
    {
        OwnPicturesHeld held;
        const uint64_t published = player.Frames()->FramesPublished();
        ClickSlider(page, 0.5);
        hl::PumpMessages();
        ASSERT_EQ(player.Frames()->FramesPublished(), published) << "the half's picture was not held back";
        EXPECT_EQ(LabelSeconds(page.label), pausedMs / 1000) << "the label left the picture on screen";
        EXPECT_NEAR(SliderValue(page.slider), pausedMs * 1000 / length, 1) << "the thumb left the picture on screen";
        Click(L"start_bu");
        held.Release();
        EXPECT_TRUE(incoming::PumpUntil([&] {
            return GroupMilliseconds(start, &kCutMilliseconds) != before && window->RunningWorkers() == 0;
        }, kWaitMs)) << "no time was taken";
    }
    const int half = SettledPicture(page);
    const long long halfMs = PictureMs(path, half);
    EXPECT_NEAR(static_cast<double>(halfMs), length / 2.0, 1.5 * kFrameMs) << "picture " << half;
    EXPECT_NEAR(GroupMilliseconds(start, &kCutMilliseconds), halfMs, 1) << "the take is not the half's picture";
    EXPECT_TRUE(incoming::PumpUntil([&] { return LabelSeconds(page.label) == halfMs / 1000; }, kWaitMs));
    player.StopPlayback();
}

// A capture says it is at work while it finds the picture's time and the encoder takes it (held at
// a gate here, as a large file holds it for minutes), and its button is back once the picture is
// listed.
TEST_F(PageShownTime, ACaptureSaysItIsAtWorkUntilItsPictureIsListed)
{
    ASSERT_TRUE(Settle());
    CMainWnd& w = *window;
    const Page page = Pages()[2];
    ASSERT_EQ(page.record, &w.m_shotPage);
    int paused = -1;
    LoadPlainPaused(page, paused);
    const std::string folder = FreshFolder("capture-at-work");  // the encoder path goes in unquoted
    const std::string count = folder + "/runs", gate = folder + "/gate";
    w.m_strEncoder = SkinUI::CUIString(AnsiToWide(testsupport::WriteGatedEncoder(folder + "/encoder.sh", count, gate, 1)).c_str());
    const std::wstring idle = w.m_pCutOutPic->GetText().GetData();
    Click(L"CutOutPic");
    EXPECT_NE(std::wstring(w.m_pCutOutPic->GetText().GetData()), idle) << "the capture does not say it is at work";
    EXPECT_FALSE(w.m_pCutOutPic->IsEnabled());
    ASSERT_TRUE(incoming::PumpUntil([&] { return std::filesystem::exists(count); }, kWaitMs)) << "the encoder never ran";
    EXPECT_NE(std::wstring(w.m_pCutOutPic->GetText().GetData()), idle);
    std::ofstream(gate) << "open";
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Count(w.m_pListScreen), 1);
    EXPECT_EQ(std::wstring(w.m_pCutOutPic->GetText().GetData()), idle);
    EXPECT_TRUE(w.m_pCutOutPic->IsEnabled());
    Click(L"ClearScreen");
    PlayerOf(page).StopPlayback();
}

// The number the preview's picture shows on the screen: the middle row of the picture fitted into
// the player's output window.
int NumberOnTheScreen(CAVPlayer& player)
{
    const HWND output = player.GetOutputWindow();
    RECT client {};
    ::GetClientRect(output, &client);
    const std::shared_ptr<const VideoFrame> latest = player.Frames()->Latest();
    const double aspect = player.Frames()->DisplayAspect() > 0 ? player.Frames()->DisplayAspect()
                                                               : static_cast<double>(latest->width) / latest->height;
    RECT picture = PlayerOutputWindow::FitRect(client, aspect);
    POINT corner { picture.left, picture.top };
    ::ClientToScreen(output, &corner);
    const int width = picture.right - picture.left, height = picture.bottom - picture.top;
    const std::vector<uint32_t> pixels = hl::Capture({ corner.x, corner.y, corner.x + width, corner.y + height });
    return NumberInPixels(pixels.data(), width, height);
}

// The thumb and the label name a picture only once it is on the screen. A window is painted once no
// posted message waits, and its parent (the page, with its thumb and label) before it: told of the
// pictures the preview was given while the window's thread was busy, they named a picture before
// it showed (six pictures here, and a few frames' time beside busy work).
TEST_F(PageShownTime, ThePageNamesOnlyThePictureOnTheScreen)
{
    ASSERT_TRUE(Settle());
    const Page page = Pages()[0];
    const std::wstring path = Recordings()[0].path;
    ASSERT_FALSE(path.empty());
    Load(page, path);
    CAVPlayer& player = PlayerOf(page);
    hl::PumpMessages();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Six pictures come while the window's thread does other work: their paint waits.
        const uint64_t published = player.Frames()->FramesPublished();
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (player.Frames()->FramesPublished() < published + 6 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_GE(player.Frames()->FramesPublished(), published + 6) << "the preview stopped";
        ASSERT_TRUE(CPlayerUI::PostPlayerEvent(&player, CPlayerUI::kMsgPosition));
        MSG message {};
        while (::PeekMessage(&message, nullptr, CPlayerUI::kMsgPosition, CPlayerUI::kMsgPosition, PM_REMOVE))
            ::DispatchMessage(&message);
        // The picture whose time the page took is the one on the screen (or the preview was given
        // one more meanwhile).
        const int named = NumberShown(*player.Frames()->Latest());
        const int shown = NumberOnTheScreen(player);
        EXPECT_LE(std::abs(named - shown), 2) << "the page named picture " << named << ", the screen shows " << shown;
    }
    player.StopPlayback();
}

}  // namespace shown_time
