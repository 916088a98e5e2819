#pragma once
// Decoded preview frames on their way from libVLC to the player's output window.
//
// libVLC never draws into a window here: each media player decodes into memory through its video
// callbacks (a VideoFrameSource, one per libVLC media player, called on libVLC's video thread),
// and every finished frame that is a new picture (not the paused one shown again) is published
// to the player's VideoFrameStore, unless a pause holds the picture on screen; the store keeps only
// the latest one and invalidates the output window (the player itself may publish a picture it
// decoded too). The window's paint (UI thread) takes the latest
// frame and draws it. Frames are shared, never copied between threads: a frame handed out stays
// untouched while anyone holds it, and the source writes only into frames nobody else holds.

#include "media/PictureClock.h"
#include "platform/WinTypes.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// One picture as 32-bit pixels, blue in the lowest byte, rows top down without padding. `aspect`
// is the width over height it is shown at (0: its own shape); `ms` the media time it stands for,
// as its source placed it when it was shown (below 0: not known); `serial` its number among the
// pictures its store has shown.
struct VideoFrame {
    int width { 0 };
    int height { 0 };
    double aspect { 0.0 };
    int64_t ms { -1 };
    uint64_t serial { 0 };
    uint64_t placing { 0 };  // the player's clock's placing it was counted in (PictureClock::Placings)
    uint64_t counted { 0 };  // its number among the pictures counted in that placing (PictureSequence::Number)
    bool likeTheOneBefore { false };  // it looks the same as the picture libVLC showed before it (a still scene)
    bool followsClock { false };  // placed by the clock (PictureSequence::FollowsClock)
    int64_t clockMs { -1 };  // where the player's clock stood when it was shown: it is not later than that
    std::vector<uint32_t> pixels;
};

class VideoFrameStore {
public:
    // The window repainted for each new frame (invalidating is safe from any thread).
    void SetWindow(HWND hwnd) { m_window.store(hwnd); }
    // The client size of that window, told by the window itself on its own thread whenever it
    // changes: the frames are decoded to fit it, and no other thread asks the window for it. 0 x 0
    // until it has one.
    void SetOutputSize(SIZE size);
    SIZE OutputSize() const;

    // Makes `frame` the latest, numbered after the frames published before it; returns its number.
    uint64_t Publish(std::shared_ptr<VideoFrame> frame);
    // The same for a picture libVLC shows; 0, and nothing published, while the sources are held.
    uint64_t PublishFromSource(std::shared_ptr<VideoFrame> frame);
    std::shared_ptr<const VideoFrame> Latest() const;
    void Clear();
    uint64_t FramesPublished() const { return m_published.load(); }

    // From this call no picture of a source is shown until the sources are released: the picture
    // on screen at a pause stays the paused one, however many pictures libVLC's output shows
    // before the pause reaches it. Called where the pause is asked, at once: once it returns, the
    // latest picture stays until the release.
    void HoldSources();
    void ReleaseSources();

    // Width over height that the picture is shown at; 0 shows it at the frame's own shape.
    void SetDisplayAspect(double ratio) { m_aspect.store(ratio); }
    double DisplayAspect() const { return m_aspect.load(); }

private:
    uint64_t PublishLocked(std::shared_ptr<VideoFrame> frame);  // lock held
    void InvalidateWindow() const;

    mutable std::mutex m_lock;
    std::shared_ptr<const VideoFrame> m_latest;  // guarded by m_lock
    bool m_sourcesHeld { false };                // guarded by m_lock
    std::atomic<HWND> m_window { nullptr };
    std::atomic<uint64_t> m_outputSize { 0 };  // width in the high half, height in the low one
    std::atomic<uint64_t> m_published { 0 };
    std::atomic<double> m_aspect { 0.0 };
};

// The video callbacks of one libVLC media player. The frame size is chosen when libVLC starts
// its video: libVLC's picture size fitted into the store's output size (its own size while the
// window has none), so libVLC does the scaling and the paint mostly copies. libVLC's size can include
// the decoder's padding rows, and libVLC fills a frame of that shape with the visible picture, so
// each frame is marked with the picture's real shape for the paint.
class VideoFrameSource {
public:
    // Called on libVLC's video thread with each frame just published.
    using ShownHandler = std::function<void(const VideoFrame& frame)>;
    // Called on libVLC's video thread when a watched pause has been taken (see WatchPause).
    using PausedHandler = std::function<void()>;

    // `aspect`: the picture's shape as the file states it, width over height (0: libVLC's shape);
    // `quarterTurn`: a filter turns the picture by 90 or 270 degrees, which libVLC does not tell
    // its video callbacks, so width and height are swapped here. Each frame is stamped with its
    // time: a frame (`frameMs` long, 0 when not known) after the one before, never past the time
    // `clock` gives when it is shown (PictureSequence).
    VideoFrameSource(std::shared_ptr<VideoFrameStore> store, double aspect, bool quarterTurn,
                     std::shared_ptr<PictureClock> clock, double frameMs, ShownHandler shown,
                     PausedHandler paused = {});
    VideoFrameSource(const VideoFrameSource&) = delete;
    VideoFrameSource& operator=(const VideoFrameSource&) = delete;

    // libVLC's video output takes a pause some time after the media player is asked for it (up to
    // a picture's time, more on a busy machine) and shows what was decoded meanwhile; once paused,
    // it shows its picture again, unchanged, and again several times a second. From this call, that
    // picture shown again counts as the pause taken: PauseTaken answers true and the paused handler
    // is called, once. Where the file itself has shown the same picture twice in a row while
    // playing (a still scene), a repeat can be the next picture and tells nothing: the pause counts
    // as taken at once, as it did before it was watched.
    void WatchPause();
    bool PauseTaken() const { return m_pauseTaken.load(); }
    // While held, the frames libVLC decodes are not shown (the player shows its own meanwhile).
    void SetHeld(bool held) { m_held = held; }
    // The media starts at a key picture of the time `keyMs`, before the place `ms` it is to play
    // from: its pictures are counted from that picture on, and those before `ms` are not shown (it
    // goes there unseen). `reached` is called on libVLC's video thread with the first picture shown.
    // Called before libVLC starts.
    void ShowFrom(int64_t keyMs, int64_t ms, std::function<void()> reached);
    // `frame`, a picture of this source, was found at `foundMs` by its looks: the next ones are
    // counted on from there (PictureSequence::Found).
    void CountFound(const VideoFrame& frame, int64_t foundMs);
    // libVLC's decoder dropped a picture undecoded: no frame of this source is shown from now on
    // (the player starts its media again meanwhile). True the first time it is called.
    bool MarkDamaged() { return !m_damaged.exchange(true); }
    // How many pictures libVLC has shown, also those kept off the screen by the store's hold.
    uint64_t PicturesCome() const { return m_come.load(); }
    // While set, no source sees a picture shown again, as when libVLC's output, paused, does not
    // show its picture again at all: a watched pause then never counts as taken.
    static void SetRepeatsUnseenForTesting(bool unseen);
    // While set, no source shows a picture libVLC decodes, as when none comes: the last picture
    // shown stays, and nothing more happens for a new one.
    static void SetPicturesHeldForTesting(bool held);
    // Each picture libVLC decodes waits this long before it is shown (0: none), on libVLC's video
    // thread, as on a machine too busy to keep up: libVLC's decoder falls behind the media's clock.
    static void SetSlowOutputForTesting(std::chrono::milliseconds wait);
    // While set, every other picture libVLC decodes is left unshown, telling of none, as its output
    // does after a seek in some files.
    static void SetEveryOtherPictureUnshownForTesting(bool unshown);

    // The size a width x height picture is decoded at for a window of the given client size.
    static SIZE FitIntoWindow(unsigned width, unsigned height, const RECT& client);

    // libVLC's callbacks; `opaque` is the source.
    static unsigned Setup(void** opaque, char* chroma, unsigned* width, unsigned* height, unsigned* pitches,
                          unsigned* lines);
    static void Cleanup(void* opaque);
    static void* Lock(void* opaque, void** planes);
    static void Display(void* opaque, void* picture);

private:
    std::shared_ptr<VideoFrame> FreeFrame();
    // The frame being shown repeats the latest one: a watched pause is taken (or, while the clock
    // runs, the file repeats its pictures itself).
    void NotePauseTaken();

    std::shared_ptr<VideoFrameStore> m_store;
    std::shared_ptr<PictureClock> m_clock;
    PictureSequence m_sequence;  // video thread only
    std::mutex m_foundLock;
    struct Found {
        uint64_t number;
        int64_t countedMs;
        int64_t clockMs;
        int64_t foundMs;
        uint64_t placing;
        int64_t placedMs;
    };
    std::optional<Found> m_found;  // a picture found, told to the count with the next; guarded by m_foundLock
    ShownHandler m_shown;
    PausedHandler m_paused;
    int64_t m_showFromMs { -1 };       // video thread only once libVLC starts
    int64_t m_runFromMs { -1 };        // the key picture's time the pictures are counted from
    std::function<void()> m_reached;  // called when the pictures reach it
    std::atomic<bool> m_watchingPause { false };
    std::atomic<bool> m_pauseTaken { false };
    std::atomic<bool> m_picturesRepeat { false };  // a picture was shown twice in a row while playing
    std::atomic<bool> m_held { false };
    std::atomic<bool> m_damaged { false };
    std::atomic<uint64_t> m_come { 0 };
    double m_aspect { 0.0 };  // the picture's real shape as shown, 0 when unknown
    bool m_quarterTurn { false };
    int m_width { 0 };
    int m_height { 0 };
    std::vector<std::shared_ptr<VideoFrame>> m_pool;  // video thread only
    std::shared_ptr<VideoFrame> m_writing;
    // The last picture libVLC showed, also one kept off the screen: libVLC's paused output shows it
    // again, and a repeat is told by it.
    std::shared_ptr<VideoFrame> m_previous;
    uint64_t m_previousPlacing { 0 };
    bool m_leftUnshown { false };  // the last picture was left unshown for a test (video thread only)
    std::chrono::steady_clock::time_point m_previousAt {};
};
