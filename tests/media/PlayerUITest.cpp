// The player control and its output window without libVLC: binding, the window following the
// control's place and visibility, posting player events, and frames painted with their shape kept.

#include "media/PlayerOutputWindow.h"
#include "media/PlayerUI.h"
#include "media/VideoFrameStore.h"
#include "platform/WinUser.h"
#include "platform/headless/HeadlessScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>

namespace hl = platform::headless;

namespace {

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kBlack = 0x000000;

class PlayerControl : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(hl::Use());
        WNDCLASSEXW wc {};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = L"PlayerControlHost";
        RegisterClassEx(&wc);
        m_host = CreateWindowEx(0, L"PlayerControlHost", L"host", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                                nullptr, nullptr);
        ASSERT_NE(m_host, nullptr);
        m_output = PlayerOutputWindow::Create(m_host);
        ASSERT_NE(m_output, nullptr);
    }
    void TearDown() override { DestroyWindow(m_host); }

    RECT PlaceInHost(HWND hwnd) const
    {
        RECT r {};
        GetWindowRect(hwnd, &r);
        MapWindowPoints(nullptr, m_host, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }

    HWND m_host { nullptr };
    HWND m_output { nullptr };
};

// Left half red, right half blue.
std::shared_ptr<VideoFrame> TwoColourFrame(int width, int height)
{
    auto frame = std::make_shared<VideoFrame>();
    frame->width = width;
    frame->height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            frame->pixels.push_back(x < width / 2 ? 0xFFFF0000u : 0xFF0000FFu);
    return frame;
}

TEST_F(PlayerControl, OutputWindowIsAHiddenDialogChildNamedForTheVideo)
{
    wchar_t text[64] = {};
    GetClassName(m_output, text, 64);
    EXPECT_STREQ(text, L"#32770");
    GetWindowText(m_output, text, 64);
    EXPECT_STREQ(text, L"WndMediaDisplay");
    EXPECT_EQ(GetParent(m_output), m_host);
    EXPECT_FALSE(IsWindowVisible(m_output));
    EXPECT_EQ(PlayerOutputWindow::Create(nullptr), nullptr);  // a child needs a parent
}

TEST_F(PlayerControl, BindsOnlyAWindowAndTheWindowFollowsTheControl)
{
    CPlayerUI control;
    EXPECT_EQ(control.BindOutputWindow(nullptr), 0);
    EXPECT_EQ(control.GetOutputWindow(), nullptr);
    EXPECT_FALSE(control.Player().SetOutputWindow(reinterpret_cast<HWND>(0x7777)));
    ASSERT_EQ(control.BindOutputWindow(m_output), 1);
    EXPECT_EQ(control.GetOutputWindow(), m_output);
    EXPECT_EQ(control.Player().GetOutputWindow(), m_output);

    for (RECT place : { RECT { 10, 20, 330, 260 }, RECT { 50, 0, 150, 100 } }) {
        control.SetPos(place, false);
        const RECT got = PlaceInHost(m_output);
        EXPECT_TRUE(EqualRect(&got, &place)) << got.left << "," << got.top << "," << got.right << "," << got.bottom;
        EXPECT_TRUE(EqualRect(&control.GetPos(), &place));
    }
    control.SetVisible(true);
    EXPECT_TRUE(IsWindowVisible(m_output));
    control.SetInternVisible(false);  // its page is hidden
    EXPECT_FALSE(IsWindowVisible(m_output));
    control.SetInternVisible(true);
    EXPECT_TRUE(IsWindowVisible(m_output));
    control.SetVisible(false);
    EXPECT_FALSE(IsWindowVisible(m_output));
    EXPECT_FALSE(control.IsVisible());
    control.SetInternVisible(true);  // a player hidden itself stays hidden when its page comes back
    EXPECT_FALSE(IsWindowVisible(m_output));
    control.SetInternVisible(false);
    control.SetVisible(true);  // and one shown on a hidden page stays off the page in front
    EXPECT_FALSE(IsWindowVisible(m_output));
}

TEST_F(PlayerControl, PlayerEventsArePostedToTheOutputWindowsParent)
{
    CPlayerUI control;
    CAVPlayer unbound;
    EXPECT_FALSE(CPlayerUI::PostPlayerEvent(nullptr, CPlayerUI::kMsgPlaying));
    EXPECT_FALSE(CPlayerUI::PostPlayerEvent(&unbound, CPlayerUI::kMsgPlaying));  // no output window
    ASSERT_EQ(control.BindOutputWindow(m_output), 1);
    ASSERT_TRUE(CPlayerUI::PostPlayerEvent(&control.Player(), CPlayerUI::kMsgPosition));
    MSG msg {};
    ASSERT_TRUE(PeekMessage(&msg, m_host, CPlayerUI::kMsgPlaying, CPlayerUI::kMsgEndReached, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 2));
    EXPECT_EQ(msg.wParam, reinterpret_cast<WPARAM>(&control.Player()));
    EXPECT_EQ(msg.lParam, 0);
    // Without a parent there is nobody to tell.
    HWND alone = CreateWindowEx(0, L"PlayerControlHost", nullptr, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    CAVPlayer orphan;
    ASSERT_TRUE(orphan.SetOutputWindow(alone));
    EXPECT_FALSE(CPlayerUI::PostPlayerEvent(&orphan, CPlayerUI::kMsgEndReached));
    DestroyWindow(alone);
}

TEST(PlayerFrames, DecodedSizeFitsTheWindowWithTheShapeKept)
{
    const struct {
        unsigned width, height;
        RECT client;
        SIZE want;
    } cases[] = {
        { 1920, 1080, { 0, 0, 977, 360 }, { 640, 360 } },
        { 320, 240, { 0, 0, 977, 360 }, { 480, 360 } },  // smaller pictures are scaled up
        { 240, 320, { 0, 0, 320, 240 }, { 180, 240 } },
        { 320, 240, { 0, 0, 0, 0 }, { 320, 240 } },       // no window size yet: the picture's own
        { 0, 0, { 0, 0, 977, 360 }, { 0, 0 } },
    };
    for (const auto& c : cases) {
        const SIZE got = VideoFrameSource::FitIntoWindow(c.width, c.height, c.client);
        EXPECT_EQ(got.cx, c.want.cx) << c.width << "x" << c.height;
        EXPECT_EQ(got.cy, c.want.cy) << c.width << "x" << c.height;
    }
}

// A 4x2 frame source of one colour per picture, as libVLC drives it: what it publishes and tells.
class ShownPictures {
public:
    explicit ShownPictures(std::shared_ptr<PictureClock> clock, double frameMs = 0)
        : m_clock(std::move(clock))
        , m_source(m_store, 0, false, m_clock, frameMs, [this](const VideoFrame&) { ++told; }, [this] { ++pausesTold; })
    {
        void* opaque = &m_source;
        char chroma[5] = "I420";
        unsigned pitches = 0, lines = 0;
        EXPECT_EQ(VideoFrameSource::Setup(&opaque, chroma, &m_width, &m_height, &pitches, &lines), 1u);
    }
    ~ShownPictures() { VideoFrameSource::Cleanup(&m_source); }
    ShownPictures(const ShownPictures&) = delete;
    ShownPictures& operator=(const ShownPictures&) = delete;

    void Show(uint32_t colour)
    {
        void* planes[1] = {};
        VideoFrameSource::Lock(&m_source, planes);
        std::fill_n(static_cast<uint32_t*>(planes[0]), m_width * m_height, colour);
        VideoFrameSource::Display(&m_source, nullptr);
    }
    VideoFrameStore& Store() { return *m_store; }
    VideoFrameSource& Source() { return m_source; }

    int told = 0;
    int pausesTold = 0;

private:
    std::shared_ptr<VideoFrameStore> m_store { std::make_shared<VideoFrameStore>() };
    std::shared_ptr<PictureClock> m_clock;
    VideoFrameSource m_source;
    unsigned m_width = 4, m_height = 2;
};

// libVLC shows a paused picture again and again: only a new picture, or the same one at another
// time (a seek while paused), is published and told of. A watched pause counts as taken at the
// first picture shown again unchanged, not at a new one decoded before the pause took.
TEST(PlayerFrames, APausedPictureShownAgainIsNotPublishedAgain)
{
    auto clock = std::make_shared<PictureClock>();
    clock->Restart(0);
    clock->SetPaused(true, PictureClock::Clock::now());
    clock->Report(500, PictureClock::Clock::now());
    ShownPictures pictures(clock);
    const struct {
        const char* what;
        uint32_t colour;
        int64_t seekMs;  // below 0: none
        bool watch;      // a pause is given to libVLC before the picture
        uint64_t published;
        bool pauseTaken;
    } steps[] = {
        { "the first picture", 0x102030, -1, false, 1, false },
        { "the same picture again, no pause watched", 0x102030, -1, false, 1, false },
        { "a new picture after a pause was given", 0x405060, -1, true, 2, false },
        { "that picture again", 0x405060, -1, false, 2, true },
        { "the same picture after a seek", 0x405060, 1500, false, 3, true },
        { "and again", 0x405060, -1, false, 3, true },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.watch)
            pictures.Source().WatchPause();
        if (step.seekMs >= 0)
            clock->Report(step.seekMs, PictureClock::Clock::now());
        pictures.Show(step.colour);
        EXPECT_EQ(pictures.Store().FramesPublished(), step.published);
        EXPECT_EQ(pictures.told, static_cast<int>(step.published));
        EXPECT_EQ(pictures.Store().Latest()->pixels.front(), step.colour);
        EXPECT_EQ(pictures.Source().PauseTaken(), step.pauseTaken);
        EXPECT_EQ(pictures.pausesTold, step.pauseTaken ? 1 : 0);
    }
    EXPECT_EQ(pictures.Store().Latest()->ms, 1500);
}

// A file that showed the same picture twice in a row while playing (a still scene) can show a
// repeat before libVLC has taken the pause, so a repeat tells nothing there: the pause counts as
// taken at once.
TEST(PlayerFrames, AfterAStillSceneAPauseCountsAsTakenAtOnce)
{
    auto clock = std::make_shared<PictureClock>();
    clock->Restart(0);
    ShownPictures pictures(clock);
    pictures.Show(0x102030);
    pictures.Show(0x405060);
    pictures.Source().WatchPause();
    EXPECT_FALSE(pictures.Source().PauseTaken()) << "pictures that all differ: the pause waits for a repeat";
    pictures.Show(0x405060);
    EXPECT_TRUE(pictures.Source().PauseTaken());
    pictures.Show(0x405060);  // playing again: the same picture twice in a row
    pictures.Source().WatchPause();
    EXPECT_TRUE(pictures.Source().PauseTaken()) << "after a still scene";
    EXPECT_EQ(pictures.pausesTold, 1);
}

// A pause holds the picture on screen at the click: what libVLC shows until the pause reaches its
// output stays off the screen, but counts, so that once the preview plays on, its next picture is
// placed after them. Paused, libVLC's picture shown again is its pause taken.
TEST(PlayerFrames, APauseHoldsThePictureOnScreenAndThePicturesAfterItCount)
{
    auto clock = std::make_shared<PictureClock>();
    clock->Restart(0);
    ShownPictures pictures(clock, 40);
    pictures.Show(0x010101);
    clock->ReportWhilePlaying(3000, PictureClock::Clock::now());  // the pictures run late
    pictures.Show(0x020202);
    EXPECT_EQ(pictures.Store().Latest()->ms, 40);
    pictures.Store().HoldSources();
    pictures.Source().WatchPause();
    pictures.Show(0x030303);
    pictures.Show(0x040404);
    clock->SetPaused(true, PictureClock::Clock::now());
    pictures.Show(0x040404);
    EXPECT_TRUE(pictures.Source().PauseTaken());
    EXPECT_EQ(pictures.Store().FramesPublished(), 2u);
    EXPECT_EQ(pictures.Store().Latest()->pixels.front(), 0x020202u) << "the picture on screen at the pause";
    pictures.Store().ReleaseSources();
    clock->SetPaused(false, PictureClock::Clock::now());
    pictures.Show(0x050505);
    EXPECT_EQ(pictures.Store().Latest()->pixels.front(), 0x050505u);
    EXPECT_EQ(pictures.Store().Latest()->ms, 160) << "four pictures after the second";
}

// libVLC, its decoder late, shows its last picture again while it waits for the next one: that is
// not the file's next picture, and the picture after it is counted a frame on from the first.
TEST(PlayerFrames, APictureShownAgainWhileTheNextIsLateIsNotCounted)
{
    auto clock = std::make_shared<PictureClock>();
    clock->Restart(0);
    ShownPictures pictures(clock, 40);
    pictures.Show(0x010101);
    clock->ReportWhilePlaying(3000, PictureClock::Clock::now());
    pictures.Show(0x020202);
    std::this_thread::sleep_for(std::chrono::milliseconds(80));  // longer than libVLC waits to show it again
    pictures.Show(0x020202);
    EXPECT_EQ(pictures.Store().FramesPublished(), 2u);
    pictures.Show(0x030303);
    EXPECT_EQ(pictures.Store().Latest()->ms, 80);
}

TEST(PlayerFrames, PictureIsCentredWithItsShapeKept)
{
    const struct {
        RECT client;
        double aspect;
        RECT want;
    } cases[] = {
        { { 0, 0, 400, 300 }, 16.0 / 9, { 0, 37, 400, 263 } },   // bars above and below: the cut half of 75 each
        { { 0, 0, 400, 300 }, 0.75, { 87, 0, 312, 300 } },       // bars left and right
        { { 0, 0, 975, 360 }, 0.5625, { 386, 0, 588, 360 } },   // 202.5 wide: cut, as the crop frame takes it
        { { 10, 10, 330, 250 }, 4.0 / 3, { 10, 10, 330, 250 } },  // same shape: fills
        { { 0, 0, 400, 300 }, 0.0, { 0, 0, 400, 300 } },
        { { 0, 0, 400, 300 }, 1000.0, { 0, 149, 400, 151 } },    // never thinner than a pixel
    };
    for (const auto& c : cases) {
        const RECT got = PlayerOutputWindow::FitRect(c.client, c.aspect);
        EXPECT_TRUE(EqualRect(&got, &c.want))
            << c.aspect << ": " << got.left << "," << got.top << "," << got.right << "," << got.bottom;
    }
}

TEST_F(PlayerControl, OutputWindowPaintsTheLatestFrameWithBlackBars)
{
    auto store = std::make_shared<VideoFrameStore>();
    ASSERT_TRUE(PlayerOutputWindow::Attach(m_output, store));
    SetWindowPos(m_output, nullptr, 0, 0, 400, 300, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    hl::PumpMessages();
    EXPECT_EQ(hl::PixelAt(200, 150) & 0xFFFFFF, kBlack);  // nothing decoded yet

    store->Publish(TwoColourFrame(32, 18));  // 16:9 into 4:3, scaled up
    hl::PumpMessages();
    const struct {
        int x, y;
        uint32_t want;
    } probes[] = { { 100, 150, kRed }, { 300, 150, kBlue }, { 200, 20, kBlack }, { 200, 280, kBlack } };
    for (const auto& p : probes)
        EXPECT_EQ(hl::PixelAt(p.x, p.y) & 0xFFFFFF, p.want) << p.x << "," << p.y;

    store->SetDisplayAspect(1.0);  // shown square: bars beside it instead
    store->Publish(TwoColourFrame(32, 18));
    hl::PumpMessages();
    EXPECT_EQ(hl::PixelAt(30, 150) & 0xFFFFFF, kBlack);
    EXPECT_EQ(hl::PixelAt(100, 150) & 0xFFFFFF, kRed);
    EXPECT_EQ(hl::PixelAt(150, 20) & 0xFFFFFF, kRed);
    EXPECT_EQ(hl::PixelAt(250, 280) & 0xFFFFFF, kBlue);
    EXPECT_EQ(store->FramesPublished(), 2u);
}

}  // namespace
