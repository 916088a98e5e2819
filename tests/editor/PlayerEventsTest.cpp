// The preview players as the main window drives them: a page's file opens in its player, the end
// of the media reopens it, and events from other players or from players that are gone change
// nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "IncomingFilesFixture.h"
#include "StartGate.h"
#include "editor/dialogs/WaterFloatWnd.h"
#include "media/PlayerUI.h"
#include "support/NumberedFrames.h"
#include "ui/controls/ComboUI.h"
#include "ui/controls/OptionUI.h"
#include "ui/controls/ProgressUI.h"

namespace {

// Counts the player messages the window receives while it lives; it leaves the window's filters
// however the test ends, so a failed assertion never leaves the window a dead filter to call.
struct EventCounter : SkinUI::IMessageFilterUI {
    explicit EventCounter(CMainWnd& window) : m_manager(window.GetPaintManager()) { m_manager.AddMessageFilter(this); }
    ~EventCounter() { m_manager.RemoveMessageFilter(this); }
    EventCounter(const EventCounter&) = delete;
    EventCounter& operator=(const EventCounter&) = delete;

    SkinUI::CPaintManagerUI& m_manager;
    int ends = 0;
    int positions = 0;
    LRESULT MessageHandler(UINT uMsg, WPARAM, LPARAM, bool&) override
    {
        ends += uMsg == CPlayerUI::kMsgEndReached;
        positions += uMsg == CPlayerUI::kMsgPosition;
        return 0;
    }
};

// A first open loads libVLC's plug-ins, which is slow under the sanitizers on a busy machine.
constexpr int kFirstOpenMs = 60000;
// Later answers from libVLC (a pause, a resume, the end) on such a machine.
constexpr int kWaitMs = 20000;

class PlayerEvents : public incoming::MainWindowFixture {
protected:
    CPlayerUI& CutPlayer() { return *dynamic_cast<CPlayerUI*>(window->m_pVideoCutPlayer); }
    CAVPlayer& AdjustPlayer() { return dynamic_cast<CPlayerUI*>(window->m_pOptimizationPlayer)->Player(); }
    // Shows the adjust page once the start-up's work is over; its clip is one plain colour, empty
    // when the encoder failed.
    std::wstring ShowAdjustPage()
    {
        EXPECT_TRUE(Settle());
        incoming::Select(window->m_ptabAdjust);
        incoming::ShowPageOf(*window, window->m_pOptimizationbtnPause);
        return incoming::MakeMedia("plain colour.mp4", "-f lavfi -i color=c=0x3060C0:size=160x120:rate=25 -t 10"
                                                           + incoming::kH264);
    }
};

}  // namespace

TEST_F(PlayerEvents, EndOfMediaReopensTheSelectedPagesPreview)
{
    const std::wstring clip = incoming::VideoWithSound("one second.mp4", 1);
    ASSERT_FALSE(clip.empty());
    CMainWnd& w = *window;
    incoming::Select(w.m_ptabVideoCut);
    EventCounter counter(w);
    w.m_cutPage.m_strCutFile = clip;
    w.LoadCutPageFile(clip);
    ASSERT_TRUE(incoming::AwaitPageLoads(w));
    ASSERT_TRUE(incoming::PumpUntil([&] { return counter.positions > 0; }, kFirstOpenMs));
    EXPECT_NE(std::wstring(w.m_pshowtime->GetText().GetData()).find(L"/00:00:01"), std::wstring::npos);
    ASSERT_TRUE(incoming::PumpUntil([&] { return counter.ends > 0; }));
    // The end clears the player; the reopen makes it play the file again from the start.
    EXPECT_TRUE(incoming::PumpUntil([&] { return CutPlayer().Player().IsValid() && w.m_cutPage.preview.m_bPlayerReady == 1; }));

    // The label and the bar start again with the picture, not where the last position left them.
    w.m_pshowtime->SetText(L"00:00:09/00:00:01");
    ::SendMessage(w.GetHWND(), CPlayerUI::kMsgEndReached, reinterpret_cast<WPARAM>(&CutPlayer().Player()),
                  CutPlayer().Player().CurrentOpen());
    EXPECT_EQ(std::wstring(w.m_pshowtime->GetText().GetData()), L"00:00:00/00:00:01");

    // A burst of ends while one reopen runs: one reopen at a time, and the player ends up playing.
    const unsigned open = CutPlayer().Player().CurrentOpen();
    for (int i = 0; i < 10; ++i)
        ::SendMessage(w.GetHWND(), CPlayerUI::kMsgEndReached, reinterpret_cast<WPARAM>(&CutPlayer().Player()), open);
    EXPECT_TRUE(Settle());
    EXPECT_TRUE(incoming::PumpUntil([&] { return CutPlayer().Player().IsValid(); }));
    CutPlayer().Player().StopPlayback();
}

TEST_F(PlayerEvents, EventsOfOtherPlayersAndOtherPagesChangeNothing)
{
    const std::wstring clip = incoming::VideoWithSound();
    ASSERT_FALSE(clip.empty());
    CMainWnd& w = *window;
    w.m_cutPage.m_strCutFile = clip;
    auto* split = dynamic_cast<CPlayerUI*>(w.m_pVideoSegmenPlayer);
    const WPARAM cut = reinterpret_cast<WPARAM>(&CutPlayer().Player());
    int gone = 0;
    struct Case { const char* name; SkinUI::CControlUI* tab; WPARAM player; };
    const Case cases[] = {
        { "GIF page", w.m_ptabGIF, cut },
        { "merge page", w.m_ptabmerge, cut },
        { "another page's player", w.m_ptabVideoCut, reinterpret_cast<WPARAM>(&split->Player()) },
        { "a player that is gone", w.m_ptabVideoCut, reinterpret_cast<WPARAM>(&gone) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        incoming::Select(c.tab);
        w.m_pshowtime->SetText(L"untouched");
        ::SendMessage(w.GetHWND(), CPlayerUI::kMsgEndReached, c.player, 0);
        ::SendMessage(w.GetHWND(), CPlayerUI::kMsgPosition, c.player, 0);
        EXPECT_TRUE(Settle());
        EXPECT_FALSE(CutPlayer().Player().IsValid());  // nothing reopened the cut preview
        EXPECT_EQ(std::wstring(w.m_pshowtime->GetText().GetData()), L"untouched");
    }
}

TEST_F(PlayerEvents, SubtitlePreviewShowsEachTextItemInsideItsTimes)
{
    CMainWnd& w = *window;
    CWaterFloatWnd layer;
    ASSERT_NE(layer.Create(nullptr, L"", WS_VISIBLE | WS_POPUP, 0), nullptr);
    ::MoveWindow(layer.GetHWND(), 0, 0, 724, 360, TRUE);
    platform::headless::PumpMessages();
    w.m_pTextLayerWnd = &layer;
    w.m_clipEdit.emplace().clipDuration = std::chrono::milliseconds(30000);  // a 30 s clip's edit
    ASSERT_NE(layer.AddItem(L"Index1001", L"", L"DejaVu Sans", 20, 0xFFFFFF, false), nullptr);
    ASSERT_NE(layer.AddItem(L"Index1002", L"", L"DejaVu Sans", 20, 0xFFFFFF, false), nullptr);
    TextItem other;
    other.name = L"Index1001";
    other.startText = L"00:00:05.0";
    other.endText = L"00:00:06.0";
    TextItem selected;
    selected.name = L"Index1002";  // the layer's current item: the one added last
    selected.startText = L"00:00:02.5";
    selected.endText = L"00:00:04.0";
    selected.alpha = 128;
    selected.sizeText = L"20";
    selected.bold = 1;
    selected.strokeOn = 1;
    selected.strokeColor = 0xFF00FF00;
    w.m_clipEdit->textItems = { other, selected };
    // The item being typed (the default one) has a control but no record; it follows its own times
    // while the selected item is not shown.
    ASSERT_NE(layer.AddItem(L"Index1003", L"", L"DejaVu Sans", 20, 0xFFFFFF, false), nullptr);
    w.m_clipEdit->defaultTextItem.name = L"Index1003";
    w.m_clipEdit->defaultTextItem.startText = L"00:00:03.0";
    w.m_clipEdit->defaultTextItem.endText = L"00:00:05.5";
    layer.m_strCurrentName = L"Index1002";

    struct Case { long long t; bool otherShown, selectedShown, typedShown; };
    const Case cases[] = { { 2499, false, false, false }, { 2500, false, true, false }, { 3500, false, true, false },
                           { 4000, false, true, false }, { 4001, false, false, true }, { 5500, true, false, true },
                           { 5600, true, false, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        w.ShowTextItemsAt(c.t);
        EXPECT_EQ(layer.FindItem(L"Index1001")->IsVisible(), c.otherShown);
        EXPECT_EQ(layer.FindItem(L"Index1002")->IsVisible(), c.selectedShown);
        EXPECT_EQ(layer.FindItem(L"Index1003")->IsVisible(), c.typedShown);
    }

    // Shown, the selected item brought the style controls and its times into the edits.
    auto text = [](SkinUI::CControlUI* control) { return std::wstring(control->GetText().GetData()); };
    EXPECT_EQ(text(w.m_pSubtitleFontSize), L"20");
    EXPECT_EQ(static_cast<SkinUI::CProgressUI*>(w.m_pSubtitleMarkSlider->GetInterface(L"Progress"))->GetValue(), 127);
    EXPECT_EQ(text(w.m_pSubtitleMarkInfo), L"49%");
    EXPECT_TRUE(static_cast<SkinUI::COptionUI*>(w.m_pSubtitleBlod->GetInterface(L"Option"))->IsSelected());
    EXPECT_TRUE(static_cast<SkinUI::COptionUI*>(w.m_pStrokeOp->GetInterface(L"Option"))->IsSelected());
    EXPECT_EQ(w.m_clipEdit->textItems[1].strokeColor, 0xFF00FF00) << "the swatch took the item's colour before the option";
    EXPECT_EQ(text(w.m_psubtitleTimersecond) + L"." + text(w.m_psubtitleTimerMillsecond), L"02.5");
    EXPECT_EQ(text(w.m_psubtitleOversecond) + L"." + text(w.m_psubtitleOverMillsecond), L"04.0");
    // The item's seconds read the tenths digit as tenths.
    EXPECT_FLOAT_EQ(w.m_clipEdit->textItems[1].startSeconds, 2.5f);
    EXPECT_FLOAT_EQ(w.m_clipEdit->textItems[1].endSeconds, 4.0f);
    EXPECT_EQ(w.m_clipEdit->textItems[1].startText, L"00:00:02.5");

    w.m_pTextLayerWnd = nullptr;
    ::DestroyWindow(layer.GetHWND());
    platform::headless::PumpMessages();
    WatermarkSettings = WatermarkStyle();
}

TEST_F(PlayerEvents, ATabSwitchPausesThePlayingPreviewAndTheSliderReachesTheEnd)
{
    const std::wstring clip = incoming::VideoWithSound("ten seconds.mp4", 10);
    ASSERT_FALSE(clip.empty());
    CMainWnd& w = *window;
    ASSERT_TRUE(Settle());  // the start-up's warm-up of the cut preview is over
    incoming::ShowPageOf(w, w.m_pVideoCutShow);
    incoming::Select(w.m_ptabVideoCut);
    EventCounter counter(w);
    w.m_cutPage.m_strCutFile = clip;
    w.LoadCutPageFile(clip);
    ASSERT_TRUE(incoming::AwaitPageLoads(w));
    CAVPlayer& player = CutPlayer().Player();
    ASSERT_TRUE(incoming::PumpUntil([&] { return player.IsPlaybackActive(); }, kFirstOpenMs));

    // Another page pauses the cut preview; back on the cut page it plays on while its pause
    // button shows.
    incoming::Select(w.m_ptabmerge);
    EXPECT_TRUE(incoming::PumpUntil([&] { return !player.IsPlaybackActive(); }, kWaitMs));
    w.m_pbtnPause->SetVisible(true);
    incoming::Select(w.m_ptabVideoCut);
    EXPECT_TRUE(incoming::PumpUntil([&] { return player.IsPlaybackActive(); }, kWaitMs));

    // The seek slider: its middle is the middle of the file, its last step the very end. The middle
    // is looked at paused, so the time stays there however slowly a loaded machine comes round.
    player.PausePlayback();
    ASSERT_TRUE(incoming::PumpUntil([&] { return !player.IsPlaybackActive(); }, kWaitMs));
    auto* slider = static_cast<SkinUI::CProgressUI*>(w.m_psliderPlay->GetInterface(L"Progress"));
    slider->SetValue(500);
    w.GetPaintManager().SendNotify(w.m_psliderPlay, L"valuechanged");
    EXPECT_TRUE(incoming::PumpUntil([&] { return std::abs(player.PlaybackTimeMs() - 5000) < 1000; }, kWaitMs))
        << player.PlaybackTimeMs();
    player.ResumePlayback();
    const int endsBefore = counter.ends;
    slider->SetValue(1000);
    w.GetPaintManager().SendNotify(w.m_psliderPlay, L"valuechanged");
    EXPECT_TRUE(incoming::PumpUntil([&] { return counter.ends > endsBefore; }, kWaitMs)) << "the end was not reached";
    EXPECT_TRUE(Settle());
    player.StopPlayback();
}

TEST_F(PlayerEvents, EachPagesPlayAndPauseButtonsFollowItsPreviewAfterALoad)
{
    const std::wstring clip = incoming::VideoWithSound("ten seconds.mp4", 10);
    ASSERT_FALSE(clip.empty());
    const std::string broken = FreshFolder("not media") + "/not a video.mp4";
    WriteFileText(broken, "no pictures in here");
    CMainWnd& w = *window;
    ASSERT_TRUE(Settle());  // the start-up's warm-up of the cut preview is over
    struct Case {
        const char* page;
        SkinUI::CControlUI* player;
        SkinUI::CControlUI* play;
        SkinUI::CControlUI* pause;
        void (CMainWnd::*load)(const std::wstring&);
    };
    const Case cases[] = {
        { "cut", w.m_pVideoCutPlayer, w.m_pbtnPlay, w.m_pbtnPause, &CMainWnd::LoadCutPageFile },
        { "split", w.m_pVideoSegmenPlayer, w.m_pSegembtnPlay, w.m_pSegembtnPause, &CMainWnd::LoadSplitPageFile },
        { "adjust", w.m_pOptimizationPlayer, w.m_pOptimizationbtnPlay, w.m_pOptimizationbtnPause,
          &CMainWnd::LoadAdjustPageFile },
        { "screenshot", w.m_pPicplayer, w.m_pScreenPicPlay, w.m_pScreenPicPause, &CMainWnd::LoadScreenshotPageFile },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        incoming::ShowPageOf(w, c.pause);
        for (SkinUI::CControlUI* box = c.pause->GetParent(); box && box != w.m_ptab_Tran; box = box->GetParent())
            box->SetVisible(true);
        ASSERT_TRUE(c.play->IsVisible());
        ASSERT_FALSE(c.pause->IsVisible());
        CAVPlayer& player = dynamic_cast<CPlayerUI*>(c.player)->Player();

        // A freshly loaded clip plays at once, so its page offers pause.
        (w.*c.load)(clip);
        ASSERT_TRUE(incoming::AwaitPageLoads(w));
        EXPECT_TRUE(incoming::PumpUntil([&] { return player.IsPlaybackActive(); }, kFirstOpenMs));
        EXPECT_TRUE(Settle());
        EXPECT_TRUE(c.pause->IsVisible());
        EXPECT_FALSE(c.play->IsVisible());

        // A file the preview cannot play leaves it standing, and the page offers play again.
        w.CloseOverlayWindows();
        (w.*c.load)(AnsiToWide(broken));
        ASSERT_TRUE(incoming::AwaitPageLoads(w));
        EXPECT_TRUE(Settle());
        EXPECT_FALSE(player.IsValid());
        EXPECT_TRUE(c.play->IsVisible());
        EXPECT_FALSE(c.pause->IsVisible());
    }
}

TEST_F(PlayerEvents, TheWarmUpNeverStopsOrReplacesAFileGivenToTheCutPreview)
{
    const std::wstring loading = incoming::MakeMedia("warm-up.mp4", "-f lavfi -i testsrc=size=160x120:rate=25 -t 1"
                                                                        + incoming::kH264);
    const std::wstring clip = incoming::VideoWithSound("ten seconds.mp4", 10);
    ASSERT_FALSE(loading.empty());
    ASSERT_FALSE(clip.empty());
    CMainWnd& w = *window;
    ASSERT_TRUE(Settle());  // the start-up's own warm-up, which found no clip, is over
    std::filesystem::copy_file(WideToUtf8(loading), WideToUtf8(w.m_strAppFolder + L"Loading.mp4"));
    CAVPlayer& player = CutPlayer().Player();
    const auto playingMs = [&player] { return player.IsValid() ? player.MediaLengthMs() : 0; };

    // The user's file comes while the warm-up clip plays (or, on a slow machine, right after it).
    std::atomic<bool> warmUpEnded { false };
    std::thread warmUp([&] {
        w.WarmUpPlayer(CutPlayer().WeakPlayer());
        warmUpEnded = true;
    });
    incoming::PumpUntil([&] { return warmUpEnded || (playingMs() > 0 && playingMs() < 2000); }, kFirstOpenMs);
    w.OpenPagePlayer(w.m_pVideoCutPlayer, clip);
    warmUp.join();
    EXPECT_TRUE(Settle());
    EXPECT_TRUE(incoming::PumpUntil([&] { return playingMs() > 5000; }, kFirstOpenMs))
        << "the warm-up stopped the user's preview";

    // A warm-up that comes after the user's file leaves it playing.
    w.WarmUpPlayer(CutPlayer().WeakPlayer());
    EXPECT_GT(playingMs(), 5000) << "the warm-up replaced the user's preview";
    player.StopPlayback();
}

// The adjust preview keeps the picture rows' levels when a rotation reopens it, as the export
// applies both.
TEST_F(PlayerEvents, ARotatedAdjustPreviewKeepsTheBrightnessAndContrast)
{
    const std::wstring clip = ShowAdjustPage();
    ASSERT_FALSE(clip.empty());
    CMainWnd& w = *window;
    w.m_adjustPage.m_strAdjustSourcePath = clip;
    w.LoadAdjustPageFile(clip);
    ASSERT_TRUE(incoming::AwaitPageLoads(w));
    CAVPlayer& player = AdjustPlayer();
    const auto centre = [&player] {
        const std::shared_ptr<const VideoFrame> frame = player.Frames()->Latest();
        return frame ? frame->pixels[frame->pixels.size() / 2 + frame->width / 2] : 0u;
    };
    // Blue well above red: the plain colour. Brightened and with more contrast, red and green rise.
    const auto plain = [](uint32_t p) { return p != 0 && ((p >> 16) & 0xFF) < 0x60 && (p & 0xFF) > 0xA0; };
    const auto adjusted = [](uint32_t p) { return ((p >> 16) & 0xFF) > 0x90 && ((p >> 8) & 0xFF) > 0xC0; };
    ASSERT_TRUE(incoming::PumpUntil([&] { return plain(centre()); }, kFirstOpenMs)) << std::hex << centre();
    w.m_pbrighRich->SetText(L"150");
    w.m_pduibiRich->SetText(L"150");
    ASSERT_TRUE(incoming::PumpUntil([&] { return adjusted(centre()); }, kWaitMs)) << std::hex << centre();

    incoming::Select(w.m_pSpin);
    // 90°: the preview is opened again, turned.
    static_cast<SkinUI::CComboUI*>(w.GetPaintManager().FindControl(L"Comspin")->GetInterface(L"Combo"))->SelectItem(1, false);
    // The reopen runs on a worker: pictures of the unturned media may come first.
    const auto turned = [&player] {
        const std::shared_ptr<const VideoFrame> frame = player.Frames()->Latest();
        return frame && frame->width < frame->height;
    };
    ASSERT_TRUE(incoming::PumpUntil(turned, kWaitMs)) << "not turned";
    EXPECT_TRUE(adjusted(centre())) << std::hex << centre();
}

// The UI thread never waits for a preview's open: while one is held just before libVLC starts its
// player, the window turns the preview (another open, queued behind it) and runs a posted task.
TEST_F(PlayerEvents, TheWindowKeepsAnsweringWhileAPreviewOpens)
{
    const std::wstring clip = ShowAdjustPage();
    ASSERT_FALSE(clip.empty());
    CMainWnd& w = *window;
    CAVPlayer& player = AdjustPlayer();
    StartGate gate;
    w.m_adjustPage.m_strAdjustSourcePath = clip;
    w.LoadAdjustPageFile(clip);
    ASSERT_TRUE(incoming::AwaitPageLoads(w));
    ASSERT_TRUE(incoming::PumpUntil([&] { return gate.Held(); }, kFirstOpenMs));

    w.ApplyPreviewRotation(L"90°");
    bool ran = false;
    w.PostUiTask([&ran] { ran = true; });
    EXPECT_TRUE(incoming::PumpUntil([&] { return ran; }));
    EXPECT_TRUE(gate.Release()) << "the window waited for the held open";

    // Released, the newer open wins: the preview plays turned.
    EXPECT_TRUE(incoming::PumpUntil([&] {
        const std::shared_ptr<const VideoFrame> frame = player.Frames()->Latest();
        return player.IsPlaybackActive() && frame && frame->width < frame->height;
    }, kFirstOpenMs));
    EXPECT_TRUE(Settle());
    player.StopPlayback();
}

namespace {

// A picture that shows its own frame number (read back by NumberShown), as an encoder input.
const std::string kNumberedPicture = "\"color=c=gray:size=160x120:rate=25,geq=lum=if(bitand(N\\,pow(2\\,floor(X/20)))"
                                     "\\,235\\,16):cb=128:cr=128\"";

// The seconds of the time before the "/" of a time label ("00:01:05/00:02:00" gives 65).
long LabelSeconds(SkinUI::CControlUI* label)
{
    unsigned hours = 0, minutes = 0, seconds = 0;
    if (std::swscanf(label->GetText().GetData(), L"%u:%u:%u/", &hours, &minutes, &seconds) != 3)
        return -1;
    return static_cast<long>(hours * 3600 + minutes * 60 + seconds);
}

}  // namespace

// The preview loops: the adjust page seeks back before the end, the screenshot page opens the file
// again at its end. After the loop, the paused picture's time is what the time label, the slider
// and (on the screenshot page) the current-position fields show.
TEST_F(PlayerEvents, AfterALoopThePageShowsTheTimeOfThePictureOnThePreview)
{
    constexpr int kFrameMs = 40;
    const std::wstring clip = incoming::MakeMedia(
        "numbered two seconds.mp4",
        "-f lavfi -i " + kNumberedPicture + " -t 2" + incoming::kH264);
    ASSERT_FALSE(clip.empty());
    ASSERT_TRUE(Settle());
    CMainWnd& w = *window;
    struct Page {
        const char* name;
        SkinUI::CControlUI* tab;
        SkinUI::CControlUI* shown;  // a control of the page's loaded state
        void (CMainWnd::*load)(const std::wstring&);
        std::wstring* path;
        SkinUI::CControlUI* player;
        SkinUI::CControlUI* pause;
        SkinUI::CControlUI* label;
        SkinUI::CControlUI* slider;
    };
    const Page pages[] = {
        { "adjust", w.m_ptabAdjust, w.m_pOptimizationbtnPause, &CMainWnd::LoadAdjustPageFile,
          &w.m_adjustPage.m_strAdjustSourcePath, w.m_pOptimizationPlayer, w.m_pOptimizationbtnPause,
          w.m_pOptimizationshowtime, w.m_pOptimizationSlider },
        { "screenshot", w.m_ptabScreen, w.m_pListScreen, &CMainWnd::LoadScreenshotPageFile,
          &w.m_shotPage.m_strScreenshotSource, w.m_pPicplayer, w.m_pScreenPicPause, w.m_pScreenshowtime,
          w.m_pScreenSlider },
    };
    for (const Page& page : pages) {
        SCOPED_TRACE(page.name);
        incoming::Select(page.tab);
        incoming::ShowPageOf(w, page.shown);
        CAVPlayer& player = dynamic_cast<CPlayerUI*>(page.player)->Player();
        const uint64_t before = player.Frames()->FramesPublished();
        *page.path = clip;
        (w.*page.load)(clip);
        ASSERT_TRUE(incoming::AwaitPageLoads(w));
        // A loop: a picture from the start comes after one from near the end.
        int highest = 0;
        ASSERT_TRUE(incoming::PumpUntil([&] {
            const std::shared_ptr<const VideoFrame> frame = player.Frames()->Latest();
            if (!frame || player.Frames()->FramesPublished() <= before)
                return false;
            const int number = NumberShown(*frame);
            highest = std::max(highest, number);
            return highest > 35 && number < 10;
        }, kFirstOpenMs)) << "no loop";
        // Paused just past a second, where a time label running behind the picture shows the second before.
        ASSERT_TRUE(incoming::PumpUntil([&] { return NumberShown(*player.Frames()->Latest()) >= 26; }, kWaitMs));

        w.GetPaintManager().SendNotify(page.pause, L"click");
        ASSERT_TRUE(incoming::PumpUntil([&] { return !player.IsPlaybackActive(); }, kWaitMs));
        // Once the paused picture's time is found, the page shows it (a picture still on its way
        // when the pause came has its time found in turn).
        long ms = -1, label = -1, seconds = -1;
        int permille = -1;
        const bool shot = page.player == w.m_pPicplayer;
        EXPECT_TRUE(incoming::PumpUntil([&] {
            ms = NumberShown(*player.Frames()->Latest()) * kFrameMs;
            label = LabelSeconds(page.label);
            permille = static_cast<SkinUI::CProgressUI*>(page.slider->GetInterface(L"Progress"))->GetValue();
            seconds = shot ? std::wcstol(w.m_pSelStartsecound->GetText().GetData(), nullptr, 10) : ms / 1000;
            return w.RunningWorkers() == 0 && player.IsShownTimeSettled() && label == ms / 1000
                && std::abs(permille - ms * 1000 / player.MediaLengthMs()) <= 1 && seconds == ms / 1000;
        }, kWaitMs)) << "picture at " << ms << " ms; label " << WideToUtf8(page.label->GetText().GetData()) << ", slider "
                       << permille << ", field " << seconds;
        if (shot) {  // the strip's start taken from the preview is the paused picture's second too
            w.GetPaintManager().SendNotify(w.GetPaintManager().FindControl(L"Picstart_bu"), L"click");
            // The time is found on a worker and comes back to the page a moment later.
            EXPECT_TRUE(incoming::PumpUntil([&] {
                return std::wcstol(w.m_pstartPicsecound->GetText().GetData(), nullptr, 10) == ms / 1000;
            }, kWaitMs)) << "picture at " << ms << " ms, field " << WideToUtf8(w.m_pstartPicsecound->GetText().GetData());
        }
        player.StopPlayback();
    }
}

// The user pauses the adjust page's preview, and the page seeks it, while its open still waits on
// the worker: once the open publishes its player, the preview stands paused at the picture asked
// for, the page offers play, and its time label shows that picture's time.
TEST_F(PlayerEvents, APauseAndASeekAskedWhileTheWorkerOpensAreTakenWhenItPublishes)
{
    constexpr int kFrameMs = 40;
    const std::wstring clip = incoming::MakeMedia(
        "numbered ten seconds.mp4",
        "-f lavfi -i " + kNumberedPicture + " -t 10" + incoming::kH264);
    ASSERT_FALSE(clip.empty());
    ASSERT_TRUE(Settle());
    CMainWnd& w = *window;
    incoming::Select(w.m_ptabAdjust);
    incoming::ShowPageOf(w, w.m_pOptimizationbtnPause);
    for (SkinUI::CControlUI* box = w.m_pOptimizationbtnPause->GetParent(); box && box != w.m_ptab_Tran; box = box->GetParent())
        box->SetVisible(true);
    CAVPlayer& player = AdjustPlayer();
    StartGate gate;
    w.m_adjustPage.m_strAdjustSourcePath = clip;
    w.LoadAdjustPageFile(clip);
    ASSERT_TRUE(incoming::AwaitPageLoads(w));
    ASSERT_TRUE(incoming::PumpUntil([&] { return gate.Held(); }, kFirstOpenMs));

    w.GetPaintManager().SendNotify(w.m_pOptimizationbtnPause, L"click");
    player.SetPositionPermille(500);  // as the page's slider seeks
    EXPECT_TRUE(player.IsPaused());
    ASSERT_TRUE(gate.Release());

    // On a loaded machine libVLC may stand up to a second past a seek taken as it starts (seen:
    // eleven pictures); a seek that was lost stands at the start, five seconds and more away.
    constexpr int kNearMs = 25 * kFrameMs;
    int number = -1;
    EXPECT_TRUE(incoming::PumpUntil([&] {
        const std::shared_ptr<const VideoFrame> frame = player.Frames()->Latest();
        number = frame ? NumberShown(*frame) : -1;
        return player.IsValid() && !player.IsPlaybackActive() && std::abs(number * kFrameMs - 5000) <= kNearMs
            && w.RunningWorkers() == 0 && player.IsShownTimeSettled() && LabelSeconds(w.m_pOptimizationshowtime) == number * kFrameMs / 1000;
    }, kFirstOpenMs)) << "it shows picture " << number << ", " << (player.IsPlaybackActive() ? "playing" : "paused") << "; label "
                      << WideToUtf8(w.m_pOptimizationshowtime->GetText().GetData());
    EXPECT_TRUE(player.IsPaused());
    EXPECT_TRUE(w.m_pOptimizationbtnPlay->IsVisible());
    EXPECT_FALSE(w.m_pOptimizationbtnPause->IsVisible());
    player.StopPlayback();
}

// The sound plays on past the end of the picture, and libVLC shows the last picture again and
// again: the page shows that picture's time, not the sound's.
TEST_F(PlayerEvents, ThePictureThatStandsWhileTheSoundPlaysOnShowsItsOwnTime)
{
    constexpr int kFrameMs = 40;
    const std::wstring clip = incoming::MakeMedia(
        "numbered picture two seconds sound four.mp4",
        "-f lavfi -t 2 -i " + kNumberedPicture + " -f lavfi -t 4 -i sine" + incoming::kH264 + " -c:a aac");
    ASSERT_FALSE(clip.empty());
    ASSERT_TRUE(Settle());
    CMainWnd& w = *window;
    incoming::Select(w.m_ptabVideoCut);
    incoming::ShowPageOf(w, w.m_pVideoCutShow);
    CAVPlayer& player = CutPlayer().Player();
    w.m_cutPage.m_strCutFile = clip;
    w.LoadCutPageFile(clip);
    ASSERT_TRUE(incoming::AwaitPageLoads(w));
    // Once the sound has gone on past the picture's end by a few position messages, the label
    // shows the second of the last picture.
    EventCounter counter(w);
    long ms = -1;
    int positionsAtLast = -1;
    EXPECT_TRUE(incoming::PumpUntil([&] {
        const std::shared_ptr<const VideoFrame> frame = player.Frames()->Latest();
        ms = frame ? NumberShown(*frame) * kFrameMs : -1;
        if (ms == 1960 && positionsAtLast < 0)
            positionsAtLast = counter.positions;
        return positionsAtLast >= 0 && counter.positions > positionsAtLast + 3 && LabelSeconds(w.m_pshowtime) == ms / 1000;
    }, kFirstOpenMs)) << "picture at " << ms << " ms; label " << WideToUtf8(w.m_pshowtime->GetText().GetData());
    player.StopPlayback();
}

// An end of the previous media that reaches the window after the next file opened in the same
// player (it was queued while the user loaded the new file) is dropped: it neither reopens nor
// stops the new file, which plays on.
TEST_F(PlayerEvents, ALateEndOfThePreviousMediaLeavesTheNewOnePlaying)
{
    const std::wstring first = incoming::VideoWithSound("late end first.mp4", 1);
    const std::wstring second = incoming::VideoWithSound("late end second.mp4", 4);
    ASSERT_FALSE(first.empty() || second.empty());
    CMainWnd& w = *window;
    incoming::Select(w.m_ptabVideoCut);
    CAVPlayer& player = CutPlayer().Player();
    w.m_cutPage.m_strCutFile = first;
    w.LoadCutPageFile(first);
    ASSERT_TRUE(incoming::AwaitPageLoads(w));
    ASSERT_TRUE(incoming::PumpUntil([&] { return player.IsValid() && player.MediaLengthMs() > 0; }, kFirstOpenMs));
    const unsigned previous = player.CurrentOpen();

    w.m_cutPage.m_strCutFile = second;
    w.LoadCutPageFile(second);
    ASSERT_TRUE(incoming::AwaitPageLoads(w));
    ASSERT_TRUE(incoming::PumpUntil([&] { return player.MediaLengthMs() > 3500 && player.CurrentOpen() != previous; },
                                    kFirstOpenMs));
    player.PausePlayback();  // the new file's own end must not come meanwhile
    ASSERT_TRUE(Settle());
    const unsigned now = player.CurrentOpen();
    ::SendMessage(w.GetHWND(), CPlayerUI::kMsgEndReached, reinterpret_cast<WPARAM>(&player), previous);
    ::SendMessage(w.GetHWND(), CPlayerUI::kMsgPosition, reinterpret_cast<WPARAM>(&player), previous);
    ASSERT_TRUE(Settle());  // a reopen, had one started, has ended here
    EXPECT_EQ(player.CurrentOpen(), now) << "the late end reopened the new file";
    EXPECT_TRUE(player.IsValid());
    EXPECT_GT(player.MediaLengthMs(), 3500);
    player.StopPlayback();
}
