#include "media/VideoFrameStore.h"

#include "platform/WinBase.h"
#include "platform/WinUser.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>

uint64_t VideoFrameStore::PublishLocked(std::shared_ptr<VideoFrame> frame)
{
    const uint64_t serial = m_published.load() + 1;
    frame->serial = serial;
    m_latest = std::move(frame);
    m_published = serial;
    return serial;
}

void VideoFrameStore::InvalidateWindow() const
{
    if (HWND window = m_window.load())
        InvalidateRect(window, nullptr, FALSE);
}

uint64_t VideoFrameStore::Publish(std::shared_ptr<VideoFrame> frame)
{
    uint64_t serial = 0;
    {
        std::lock_guard guard(m_lock);
        serial = PublishLocked(std::move(frame));
    }
    InvalidateWindow();
    return serial;
}

uint64_t VideoFrameStore::PublishFromSource(std::shared_ptr<VideoFrame> frame)
{
    uint64_t serial = 0;
    {
        std::lock_guard guard(m_lock);
        if (m_sourcesHeld)
            return 0;
        serial = PublishLocked(std::move(frame));
    }
    InvalidateWindow();
    return serial;
}

void VideoFrameStore::HoldSources()
{
    std::lock_guard guard(m_lock);
    m_sourcesHeld = true;
}

void VideoFrameStore::ReleaseSources()
{
    std::lock_guard guard(m_lock);
    m_sourcesHeld = false;
}

void VideoFrameStore::SetOutputSize(SIZE size)
{
    const auto width = static_cast<uint32_t>(std::max<LONG>(0, size.cx)), height = static_cast<uint32_t>(std::max<LONG>(0, size.cy));
    m_outputSize = (static_cast<uint64_t>(width) << 32) | height;
}

SIZE VideoFrameStore::OutputSize() const
{
    const uint64_t packed = m_outputSize.load();
    return { static_cast<LONG>(packed >> 32), static_cast<LONG>(packed & 0xFFFFFFFFu) };
}

std::shared_ptr<const VideoFrame> VideoFrameStore::Latest() const
{
    std::lock_guard guard(m_lock);
    return m_latest;
}

void VideoFrameStore::Clear()
{
    {
        std::lock_guard guard(m_lock);
        m_latest.reset();
    }
    InvalidateWindow();
}

VideoFrameSource::VideoFrameSource(std::shared_ptr<VideoFrameStore> store, double aspect, bool quarterTurn,
                                   std::shared_ptr<PictureClock> clock, double frameMs, ShownHandler shown,
                                   PausedHandler paused)
    : m_store(std::move(store))
    , m_clock(std::move(clock))
    , m_sequence(frameMs)
    , m_shown(std::move(shown))
    , m_paused(std::move(paused))
    , m_aspect(aspect > 0 ? aspect : 0.0)
    , m_quarterTurn(quarterTurn)
{
    if (m_quarterTurn && m_aspect > 0)
        m_aspect = 1.0 / m_aspect;
}

SIZE VideoFrameSource::FitIntoWindow(unsigned width, unsigned height, const RECT& client)
{
    const long clientWidth = client.right - client.left, clientHeight = client.bottom - client.top;
    if (width == 0 || height == 0 || clientWidth <= 0 || clientHeight <= 0)
        return { static_cast<LONG>(width), static_cast<LONG>(height) };
    const double scale = std::min(static_cast<double>(clientWidth) / width, static_cast<double>(clientHeight) / height);
    return { static_cast<LONG>(std::max(1L, std::lround(width * scale))),
             static_cast<LONG>(std::max(1L, std::lround(height * scale))) };
}

unsigned VideoFrameSource::Setup(void** opaque, char* chroma, unsigned* width, unsigned* height, unsigned* pitches,
                                 unsigned* lines)
{
    auto* self = static_cast<VideoFrameSource*>(*opaque);
    const SIZE output = self->m_store->OutputSize();
    const RECT client { 0, 0, output.cx, output.cy };
    if (self->m_quarterTurn)
        std::swap(*width, *height);
    const SIZE size = FitIntoWindow(*width, *height, client);
    if (size.cx <= 0 || size.cy <= 0)
        return 0;
    std::memcpy(chroma, "RV32", 4);
    *width = static_cast<unsigned>(size.cx);
    *height = static_cast<unsigned>(size.cy);
    pitches[0] = *width * 4;
    lines[0] = *height;
    self->m_width = size.cx;
    self->m_height = size.cy;
    self->m_pool.clear();
    self->m_writing.reset();
    self->m_previous.reset();
    return 1;
}

void VideoFrameSource::Cleanup(void* opaque)
{
    auto* self = static_cast<VideoFrameSource*>(opaque);
    self->m_pool.clear();
    self->m_writing.reset();
    self->m_previous.reset();
}

// A frame that only the pool holds: neither the store nor a paint is looking at it. use_count reads
// the count without ordering; the fence orders the paint's last reads of the pixels, made before
// it let go of the frame, before this thread writes them again.
std::shared_ptr<VideoFrame> VideoFrameSource::FreeFrame()
{
    for (const auto& frame : m_pool)
        if (frame.use_count() == 1) {
            std::atomic_thread_fence(std::memory_order_acquire);
            return frame;
        }
    auto frame = std::make_shared<VideoFrame>();
    frame->width = m_width;
    frame->height = m_height;
    frame->aspect = m_aspect;
    frame->pixels.assign(static_cast<size_t>(m_width) * m_height, 0);
    m_pool.push_back(frame);
    return frame;
}

namespace {

bool SameLooks(const VideoFrame& a, const VideoFrame& b)
{
    return a.width == b.width && a.height == b.height && a.aspect == b.aspect && a.pixels == b.pixels;
}

// How far a picture's counted time can fall short of its own: each is rounded down.
constexpr int64_t kCountedShortMs = 3;

// libVLC shows its last picture again about 60 ms after it was last shown where no new one came.
constexpr std::chrono::milliseconds kRedisplayAfter { 50 };

std::atomic<bool> g_repeatsUnseen { false };
std::atomic<bool> g_picturesHeld { false };
std::atomic<int64_t> g_slowOutputMs { 0 };
std::atomic<bool> g_everyOtherUnshown { false };

}  // namespace

void VideoFrameSource::SetRepeatsUnseenForTesting(bool unseen)
{
    g_repeatsUnseen = unseen;
}

void VideoFrameSource::SetPicturesHeldForTesting(bool held)
{
    g_picturesHeld = held;
}

void VideoFrameSource::SetSlowOutputForTesting(std::chrono::milliseconds wait)
{
    g_slowOutputMs = wait.count();
}

void VideoFrameSource::SetEveryOtherPictureUnshownForTesting(bool unshown)
{
    g_everyOtherUnshown = unshown;
}

void VideoFrameSource::WatchPause()
{
    // A repeat cannot tell the pause taken where the file repeats its pictures itself.
    const bool stillScene = m_picturesRepeat.load();
    m_pauseTaken = stillScene;
    m_watchingPause = !stillScene;
}

void VideoFrameSource::NotePauseTaken()
{
    if (g_repeatsUnseen.load())
        return;
    if (m_clock && !m_clock->Paused())
        m_picturesRepeat = true;
    if (!m_watchingPause.exchange(false))
        return;
    m_pauseTaken = true;
    if (m_paused)
        m_paused();
}

void VideoFrameSource::ShowFrom(int64_t keyMs, int64_t ms, std::function<void()> reached)
{
    m_runFromMs = keyMs;
    m_showFromMs = ms;
    m_reached = std::move(reached);
}

void VideoFrameSource::CountFound(const VideoFrame& frame, int64_t foundMs)
{
    std::lock_guard guard(m_foundLock);
    // The place now: where the media was placed anew since the picture, the count drops the picture.
    m_found = Found { frame.counted, frame.ms, frame.clockMs, foundMs, frame.placing, m_clock ? m_clock->PlacedMs() : -1 };
}

void* VideoFrameSource::Lock(void* opaque, void** planes)
{
    auto* self = static_cast<VideoFrameSource*>(opaque);
    if (const int64_t slow = g_slowOutputMs.load(); slow > 0)
        Sleep(static_cast<DWORD>(slow));
    self->m_writing = self->FreeFrame();
    planes[0] = self->m_writing->pixels.data();
    return nullptr;
}

void VideoFrameSource::Display(void* opaque, void*)
{
    auto* self = static_cast<VideoFrameSource*>(opaque);
    if (!self->m_writing)
        return;
    if (g_everyOtherUnshown && (self->m_leftUnshown = !self->m_leftUnshown)) {
        self->m_writing.reset();
        return;
    }
    if (self->m_held || self->m_damaged || g_picturesHeld) {
        self->m_writing.reset();
        return;
    }
    std::shared_ptr<VideoFrame> frame = std::move(self->m_writing);
    const std::shared_ptr<VideoFrame> previous = std::exchange(self->m_previous, frame);
    const bool repeat = previous && SameLooks(*previous, *frame);  // compared once: frames are large
    if (repeat)
        self->NotePauseTaken();
    const auto now = PictureClock::Clock::now();
    const bool soon = now - std::exchange(self->m_previousAt, now) < kRedisplayAfter;
    const uint64_t placing = self->m_clock ? self->m_clock->Placings() : 0;
    const bool samePlacing = placing == std::exchange(self->m_previousPlacing, placing);
    // libVLC shows its last picture again when no new one came for a while: several times a second
    // while paused, and while playing on a machine too busy for its decoder. The same picture where
    // the media was not placed anew is no news then, and telling of it would have the page look for
    // its time again and again, or count it as the next picture. One that comes sooner is the
    // file's own next picture (a still scene), except in an unseen run to a place: libVLC shows the
    // key picture it starts at again at once while its clock starts, and counted, that repeat would
    // put every picture after it a frame ahead of itself.
    const bool unseenRun = self->m_showFromMs >= 0;
    if (repeat && samePlacing && (!soon || unseenRun || (self->m_clock && self->m_clock->Paused())))
        return;
    {
        std::lock_guard guard(self->m_foundLock);
        if (const std::optional<Found> found = std::exchange(self->m_found, std::nullopt))
            self->m_sequence.Found(found->number, found->countedMs, found->foundMs, found->clockMs, found->placing, found->placedMs);
    }
    // A picture kept off the screen was shown by libVLC all the same: the next one follows it.
    const int64_t clockMs = self->m_clock ? self->m_clock->At(now) : -1;
    frame->ms = !self->m_clock              ? -1
              : self->m_showFromMs >= 0 ? self->m_sequence.NextInRun(self->m_runFromMs, placing)
                                        : self->m_sequence.Next(clockMs, placing, now, self->m_clock->Rate(),
                                                                  self->m_clock->AfterLibVlcSeek());
    frame->clockMs = clockMs;
    frame->placing = placing;
    frame->counted = self->m_sequence.Number();
    frame->likeTheOneBefore = repeat;
    frame->followsClock = self->m_sequence.FollowsClock();
    ++self->m_come;
    if (self->m_showFromMs >= 0) {
        // Counted, a picture's time can fall a millisecond or two short of its own.
        if (frame->ms >= 0 && frame->ms < self->m_showFromMs - kCountedShortMs)
            return;
        self->m_showFromMs = -1;
        if (self->m_reached)
            self->m_reached();
    }
    if (self->m_store->PublishFromSource(frame) == 0)
        return;
    if (self->m_shown)
        self->m_shown(*frame);
}
