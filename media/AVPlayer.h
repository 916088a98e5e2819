#pragma once
// CAVPlayer: the libVLC player of one preview. One libVLC instance and one media player at a time;
// decoded frames go to the player's frame store, which its output window paints (libVLC never
// draws into a window). Paths and texts given to libVLC are UTF-8.
//
// Threads: a player is opened on a worker thread (an open decodes and starts libVLC: the UI
// thread never waits for one), and queried and driven from the UI thread; an internal lock keeps
// the libVLC objects whole while one thread replaces them and another queries them, and is never
// held while libVLC stops or starts: a new media player is started before it is published. A stop
// asked while an open runs wins: that open ends with nothing playing. Opens and shut-downs of one
// player take turns, so none releases the instance another is still building a media player on.
// libVLC calls DispatchEvent on its own threads; the handlers must only post messages. Each open
// has its own number, and every event and position notice carries the number of the open it came
// from: a receiver drops one whose open is no longer CurrentOpen (a message of the previous media
// still queued when the next one opened never acts on the next one).
//
// Shown time: each frame is stamped with the media time its picture stands for (PictureClock), and
// a position message is posted when the shown picture reaches another second or changes while
// paused, and at a pause, so that what the page shows beside the picture follows the picture.
// The frames of a file stay on screen through a reopen of that file (the preview loops without a
// black gap); another file starts from black.
//
// Validity: each player has its own flag. It is cleared by construction, by stopping (so also by
// every open) and by the end of the media, and set by a successful open. While it is clear every
// query answers 0 and every setter but pause, resume and subtitle file does nothing.
//
// Ownership: the player owns its libVLC instance and media player; stopping, shutting down and
// destruction detach its events before releasing them, so no event reaches a player that is gone.

#include "media/PictureClock.h"
#include "media/PictureFacts.h"
#include "media/VideoFrameStore.h"
#include "platform/WinTypes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct libvlc_instance_t;
struct libvlc_media_player_t;
struct libvlc_event_t;

class CAVPlayer {
public:
    // Called with the player and the number of the open the event belongs to.
    using Handler = void (*)(CAVPlayer* player, unsigned open);

    // libVLC event numbers the player listens to.
    static constexpr int kEventPlaying = 260;
    static constexpr int kEventPositionChanged = 268;
    static constexpr int kEventEndReached = 265;
    static constexpr int kEventTimeChanged = 267;  // only sets the picture clock

    CAVPlayer();
    ~CAVPlayer();
    CAVPlayer(const CAVPlayer&) = delete;
    CAVPlayer& operator=(const CAVPlayer&) = delete;

    // Stops what plays, starts `path` with a new libVLC instance made from the two options (empty
    // ones are left out) and, when `startPermille` is not 0, seeks there. True when a media player
    // was made and started; a missing file or one that is not media is refused before libVLC
    // sees it, so it sends no events. `picture` is what the caller's measure of the file found;
    // without it the open reads the file's header itself. Waits for libVLC: a worker's call.
    bool OpenAndPlay(const std::string& path, int startPermille, const std::string& option1, const std::string& option2,
                     std::optional<PictureFacts> picture = std::nullopt);
    // The page has asked for an open that a worker runs later. From here until that open (or a
    // later one) publishes its media player, a pause, a resume and a seek are kept for it and taken
    // as it publishes, not given to the media that is going or lost while none plays; one asked
    // before this call is forgotten, as the new media starts playing. An open that fails, or a
    // stop, forgets them. OpenAndPlay keeps them the same way while it runs.
    void AwaitOpen();
    // Both wait for libVLC's threads to end: a worker's call (or the window's, at its shut-down).
    void StopPlayback();    // the instance stays; forgets what AwaitOpen kept
    void ShutdownEngine();  // stop, then release the instance

    void ResumePlayback();
    // libVLC stops a file it cannot pause yet (one it is still opening), and paused before the
    // file's first picture it shows none, not even for a seek. So a pause asked before both is kept
    // and taken by PauseIfAsked; the preview counts as paused meanwhile.
    void PausePlayback();
    // On the thread the player's messages reach, for its "playing" and position messages: the pause
    // asked while the file was opening, once libVLC can take it and has shown the file's first
    // picture. A seek asked meanwhile is taken again, so the paused picture is the one asked for.
    // Also makes a seek held until libVLC's output took a pause (see Seek), once it has.
    void PauseIfAsked();
    bool SetSubtitleFile(const std::string& path);  // true when the file exists and libVLC took it

    void SetVolumeLevel(int volume);  // negative: ignored
    int PositionPermille();
    void SetPositionPermille(float permille);  // outside 0..1000: ignored
    void SetPlaybackTimeMs(int ms);
    void SetPlaybackRate(float rate);
    void SetBrightnessLevel(float value);
    void SetContrastLevel(float value);
    void SetSaturationLevel(float value);
    void SetDisplayAspect(const std::string& aspect);  // "16:9"; anything else shows the picture's own shape
    bool IsPlaybackActive();
    int64_t MediaLengthMs();
    int64_t PlaybackTimeMs();
    // The time of the picture on screen: what the page's time label, slider and fields show. The
    // time its picture was found at by ShownPictureTimeMs, else as the player's clock placed it
    // when it was shown (within a frame or two, more on a busy machine). A picture that stands
    // still (paused, or the sound playing on past the picture's end) keeps its time; without a
    // picture, the clock's.
    int64_t ShownTimeMs();
    // The time of the picture the preview shows, found by its looks in the file, and kept with the
    // picture (a position message tells the page when that changes what ShownTimeMs answered);
    // the placed time when the picture cannot be found, 0 when no picture was shown. A picture
    // still on screen after its media ended or stopped keeps its time. Decodes up to a few
    // seconds of the file: a worker's call (or a test's).
    int64_t ShownPictureTimeMs();
    // The same for a picture the preview showed (Frames()->Latest() taken when the user asked).
    int64_t PictureTimeMs(const std::shared_ptr<const VideoFrame>& shown);
    // Whether the picture on screen had its time found by its looks already (or could not have it).
    bool IsShownTimeSettled();
    // Paused by PausePlayback (and not resumed since this media opened).
    bool IsPaused() const { return m_clock->Paused(); }

    bool SetOutputWindow(HWND hwnd);  // true when it is a window; that window then shows the frames
    HWND GetOutputWindow() const { return m_outputWnd.load(); }
    const std::shared_ptr<VideoFrameStore>& Frames() const { return m_frames; }

    void SetPlayingHandler(Handler handler) { m_onPlaying.store(handler); }
    void SetPositionHandler(Handler handler) { m_onPosition.store(handler); }
    void SetEndReachedHandler(Handler handler) { m_onEndReached.store(handler); }

    bool IsValid() const { return m_valid.load(); }
    // The number of the open that plays now (or is starting); 0 when none does.
    unsigned CurrentOpen() const { return m_open.load(); }
    // Whether `player` is a player that exists now: a receiver of a posted player message checks
    // its wParam with this before using it.
    static bool IsAlive(const void* player);
    // Tests: runs on the opening thread just before libVLC starts a new media player, so a test
    // can hold an open there; empty for none.
    static void SetStartHookForTesting(std::function<void()> hook);

    // libVLC's event callback; `player` is the CAVPlayer.
    static void DispatchEvent(const libvlc_event_t* event, void* player);
    // Calls the position handler for the open that plays now (or for `open`), as a position event
    // does; from any thread.
    void NotifyPosition();
    void NotifyPosition(unsigned open);

private:
    // What libVLC's events are attached with: the player and the open they belong to.
    struct EventTarget {
        CAVPlayer* player;
        unsigned open;
    };
    void ReleaseEngine(libvlc_media_player_t* player, std::unique_ptr<VideoFrameSource> source,
                       std::unique_ptr<EventTarget> target);
    bool ApplyAdjust(int option, float value);
    libvlc_media_player_t* ValidPlayer() const;  // lock held
    void NoteSeek(int64_t targetMs);
    bool CanPauseNow() const;  // lock held
    struct SeekAsked {
        float position { -1 };  // below 0: none
        int ms { -1 };          // below 0: none; else it is the seek
    };
    // Seeks `player` (lock held), and keeps the seek for PauseIfAsked while a pause waits. While
    // libVLC's output has not yet taken a pause given to it, the seek is held and made once it has:
    // a seek made meanwhile can end with libVLC showing a picture decoded before it, and then none
    // of the place asked for.
    void Seek(libvlc_media_player_t* player, SeekAsked seek);
    // Gives libVLC the seek and, when paused, watches for its picture (lock held).
    void MakeSeek(libvlc_media_player_t* player, SeekAsked seek);
    static bool SendSeek(libvlc_media_player_t* player, SeekAsked seek);
    // A seek made while paused shows one picture. Now and then libVLC's decoder pauses before it
    // reaches the place asked and shows none, for good (a still clip sent far on, paused and sent
    // elsewhere at once, on a quiet machine); the same seek made again shows it. A paused seek whose
    // picture has not come after `waitMs` is made again, each time after twice as long, a few times
    // (lock held; the timer runs on the seeking thread).
    void WatchPausedSeek(SeekAsked seek, UINT waitMs);
    void CheckPausedSeek(UINT_PTR timer);
    void EndPausedSeekWatch();
    // Gives libVLC the pause and watches for its output taking it (lock held).
    void PauseOutput();
    // Whether a pause given to libVLC is not yet taken by its output (lock held).
    bool PauseLanding();
    // The seek held for the pause, once the pause is taken (lock held).
    void MakeHeldSeek();
    // libVLC does not always show its picture again once paused: a seek held longer than a pause
    // takes to land goes then, as it went before the watch (the timer runs on the seeking thread).
    void HoldAtMostAWhile();
    void EndHold(UINT_PTR timer);
    // The players' thread timers (the hold's and the paused seek's watch).
    static void OnPlayerTimer(HWND, UINT, UINT_PTR timer, DWORD);
    // The page's seeks by per mille and by time (lock held).
    void SeekPermille(libvlc_media_player_t* player, float permille);
    void SeekMs(libvlc_media_player_t* player, int ms);
    void StopEngine();  // StopPlayback without forgetting what AwaitOpen kept
    // What an open keeps for its media player (lock held): taken when the open that began at `asks`
    // publishes `player`, forgotten when it fails; left for a newer open asked meanwhile.
    void EndAwaiting(unsigned asks, libvlc_media_player_t* player);
    // A seek asked before the media player it is for was published: per mille of the page's
    // slider, or a time.
    struct AwaitedSeek {
        float permille { -1 };  // below 0: none
        int ms { -1 };          // below 0: none; else it is the seek
    };

    mutable std::mutex m_lock;
    std::mutex m_openLock;  // held for a whole open or shut-down; never taken by queries or handlers
    libvlc_instance_t* m_instance { nullptr };     // guarded by m_lock
    libvlc_media_player_t* m_player { nullptr };  // guarded by m_lock
    std::unique_ptr<VideoFrameSource> m_source;   // the callbacks of m_player; guarded by m_lock
    std::unique_ptr<EventTarget> m_events;         // m_player's events are attached with it; guarded by m_lock
    std::string m_path;                           // the file m_player plays; guarded by m_lock
    int64_t m_lastPictureMs { -1 };               // when m_path's last picture starts; below 0: unknown; guarded by m_lock
    std::optional<StreamEnds> m_streams;          // m_path's measure, once taken; guarded by m_lock
    std::string m_shownPath;                      // the file the frames came from; guarded by m_openLock
    struct FoundTime {
        uint64_t serial { 0 };  // the picture it is of
        int64_t ms { -1 };      // below 0: its looks did not name it
    } m_found;                  // guarded by m_lock
    std::shared_ptr<PictureClock> m_clock { std::make_shared<PictureClock>() };
    std::atomic<HWND> m_outputWnd { nullptr };  // read by libVLC's threads through the handlers
    std::atomic<Handler> m_onPlaying { nullptr };
    std::atomic<Handler> m_onPosition { nullptr };
    std::atomic<Handler> m_onEndReached { nullptr };
    std::atomic<bool> m_valid { false };
    std::atomic<unsigned> m_open { 0 };   // the open now playing or starting; 0 for none
    std::atomic<unsigned> m_opens { 0 };  // numbers the opens
    bool m_pauseAsked { false };  // guarded by m_lock
    bool m_openAwaited { false };  // an open is asked or runs, and has not published; guarded by m_lock
    unsigned m_awaitAsks { 0 };    // counts AwaitOpen calls; guarded by m_lock
    AwaitedSeek m_seekAwaited;     // the last seek asked while m_openAwaited; guarded by m_lock
    SeekAsked m_seekWhilePauseAsked;  // the last seek while m_pauseAsked; guarded by m_lock
    bool m_pauseLanding { false };    // a pause given to m_player, maybe not taken yet; guarded by m_lock
    SeekAsked m_seekHeld;             // the last seek asked while m_pauseLanding; guarded by m_lock
    // A thread timer calling OnPlayerTimer, known by its number and its thread: two threads' timers
    // can share a number.
    class PlayerTimer {
    public:
        bool Running() const { return m_id != 0; }
        void Start(UINT ms);
        bool Is(UINT_PTR timer) const { return m_id != 0 && timer == m_id && m_thread == std::this_thread::get_id(); }
        void Stop();  // killed when on its thread; forgotten in any case

    private:
        UINT_PTR m_id { 0 };
        std::thread::id m_thread;
    };
    PlayerTimer m_holdTimer;  // ends the hold; guarded by m_lock
    struct PausedSeekWatch {
        SeekAsked seek;
        uint64_t framesAtSeek { 0 };  // pictures published when it was made
        UINT waitMs { 0 };
        PlayerTimer timer;  // not running: no watch
    } m_pausedSeek;         // ended when m_player changes; guarded by m_lock
    std::atomic<uint64_t> m_framesBeforeOpen { 0 };  // pictures published before the file now open
    std::atomic<unsigned> m_stops { 0 };  // counts stops, so an open sees one that came while it ran
    std::shared_ptr<VideoFrameStore> m_frames;
};
