#pragma once
// CAVPlayer: the libVLC player of one preview. One libVLC instance and one media player at a time;
// decoded frames go to the player's frame store, which its output window paints (libVLC never
// draws into a window). Paths and texts given to libVLC are UTF-8.
//
// Threads: each player has a thread of its own that makes every libVLC call and owns the player's
// state (AVPlayerState.h): the open, the one seek asked last (a newer seek replaces one not yet
// made), the pause and the timers. The other threads ask and never wait: an open, a stop, a pause,
// a resume or a seek is queued for the player's thread, in the order asked, so what is asked
// after an open is for that open's media. Queries answer from what the player's thread last
// published. A second thread of the player decodes: the picture of a paused seek where the player
// shows its own, and the time of a paused picture found by its looks. libVLC calls DispatchEvent
// on its own threads: it only hands the event to the player's thread, which drops one of a media
// it no longer plays, and posts the page's messages. Each open has its own number, and every
// message carries the number of the open it came from: a receiver drops one whose open is no
// longer CurrentOpen.
//
// Shown time: each frame carries the time of the picture it shows, on the file's own clock (from
// its first picture or sound, whatever its timestamps). libVLC's clock, moved to that clock (an
// MPEG-TS file's runs ahead of its pictures), places a picture while it plays; once paused, the
// picture's time is found by its looks, and a picture the player decoded itself carries its own.
// A position message is posted when the shown picture reaches another second or changes while
// paused, and at a pause. The frames of a file stay on screen through a reopen of that file (the
// preview loops without a black gap); another file starts from black.
//
// A busy machine: libVLC's decoder, once it has been late for seconds, drops pictures undecoded,
// and those decoded after them are smears until the next key picture. The player hears of it from
// libVLC's log as it happens, shows none of that media player's pictures from then on (the last
// whole picture stays), and starts the media again where it stands, with its rate, volume, picture
// adjustment and subtitles: a fresh decoder starts from a key picture. Paused, it waits until it
// plays again.
//
// A file whose clock goes back (two recordings joined byte by byte, the second stamped earlier)
// cannot be played by libVLC as one media: it takes the earlier times for ones it has played and
// loops. An MPEG-TS whose clock jumps either way is given to libVLC whole, as if on one clock: each
// stretch's timestamps moved to where it plays (ByteRangeMedia), so libVLC's decoder goes on across
// the jumps (a recorder codes the pictures after a jump from those before it). Another such file is
// handed to libVLC one stretch of one clock at a time, its bytes read as a media of their own, with
// libVLC's clock moved by where the stretch plays in the file, the next stretch started at the end
// of one, and a seek sent to the stretch that holds its place.
//
// Paused seeks: libVLC cannot always show the picture of a seek made while paused (a file that
// seeks by its clock lands a second or more away and, between key pictures far apart, shows
// nothing or a smear; a file without an index has no way to its very end; now and then it loses
// such a seek). A preview without a video filter or a subtitle file shows the picture the player
// decodes itself for the place asked, with one reader kept open from seek to seek (from the key
// picture before the place; a decode a newer seek replaced is given up; only the picture shown is
// scaled), and leaves libVLC where it stands: its decoding would only slow the player's own. One
// with a filter or subtitles shows libVLC's picture, making the seek again when it does not come.
// Paused a while on a picture of known time, the player lets libVLC's media player go (libVLC,
// paused, draws its picture again several times a second), also one with a filter or subtitles,
// whose next paused seek starts the media again, paused at the place, with what was set for it.
//
// Where it plays from: played again after paused seeks (or after resting), the media starts again
// at the picture on screen. libVLC's own seek by time lands a second or more from the place in a
// file that seeks by its clock (MPEG-TS, M2TS, a recording whose clock jumps): there the media
// starts at the key picture before the place, read from its bytes (ByteRangeMedia), its pictures
// counted from that picture's known time and kept off the screen, its sound silent, until the
// place; a seek while it plays starts it again the same way. Elsewhere libVLC's start time is exact.
//
// Validity: each player has its own flag. It is cleared by construction, by stopping (so also by
// every open), by an error and by the end of the media, and set once libVLC plays an open. While
// it is clear every query answers 0 and every setter but pause, resume and subtitle file does
// nothing.
//
// Ownership: the player owns its libVLC instance, media player and threads; stopping, shutting
// down and destruction detach its events before releasing them, so no event reaches a player that
// is gone.

#include "media/AVPlayerState.h"
#include "media/ByteRangeMedia.h"
#include "media/AVPlayerThread.h"
#include "media/FrameReader.h"
#include "media/PictureClock.h"
#include "media/PictureFacts.h"
#include "media/PlayerLog.h"
#include "media/ShownFrameTime.h"
#include "media/VideoFrameStore.h"
#include "platform/WinTypes.h"
#include "platform/base/CheckedWaits.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct libvlc_instance_t;
struct libvlc_media_player_t;
struct libvlc_media_t;
struct libvlc_event_t;

class CAVPlayer {
public:
    // Called with the player and the number of the open the event belongs to.
    using Handler = void (*)(CAVPlayer* player, unsigned open);

    // libVLC event numbers the player listens to.
    static constexpr int kEventPlaying = 260;
    static constexpr int kEventPositionChanged = 268;
    static constexpr int kEventEndReached = 265;
    static constexpr int kEventError = 266;
    static constexpr int kEventTimeChanged = 267;  // only sets the picture clock

    // What an open asks for.
    struct Media {
        std::string path;  // UTF-8
        int startPermille = 0;  // where it starts, per mille of its length; 0 for its start
        std::string option1, option2;  // libVLC options; empty ones are left out
        // The caller's measure of the file; without it the open reads the file's header.
        std::optional<PictureFacts> picture;
        std::string subtitleFile;  // laid over once it plays; empty for none
        // Dropped when another open or a stop was asked of the player before it (a stand-in for
        // the time nothing else is asked).
        bool firstAskOnly = false;
    };

    CAVPlayer();
    ~CAVPlayer();
    CAVPlayer(const CAVPlayer&) = delete;
    CAVPlayer& operator=(const CAVPlayer&) = delete;

    // Asks for `media`: the player's thread stops what plays and starts it. Returns at once, with
    // the open's number. A file that is missing or not media is refused before libVLC sees it, so
    // it sends no events.
    unsigned AskOpen(Media media);
    // Waits until the open numbered `open` has started or failed, or a newer open or a stop has
    // replaced it; true when it plays (or stands paused). A worker's call.
    bool WaitForOpen(unsigned open);
    // AskOpen and WaitForOpen. When `startPermille` is not 0 it starts there.
    bool OpenAndPlay(const std::string& path, int startPermille, const std::string& option1, const std::string& option2,
                     std::optional<PictureFacts> picture = std::nullopt);
    // Stops what plays, and every open asked before that has not run yet. Returns at once.
    void AskStop();
    // Stops the media of the open numbered `open`, if it is the one that plays or starts then.
    void StopOpen(unsigned open);
    // Both wait for libVLC's threads to end: a worker's call (or the window's, at its shut-down).
    void StopPlayback();    // AskStop, and waits until it is done
    void ShutdownEngine();  // stop, then release the instance

    void ResumePlayback();
    void PausePlayback();
    // True when the file exists and libVLC took it (or will, resting, when it plays again); waits.
    bool SetSubtitleFile(const std::string& path);

    void SetVolumeLevel(int volume);  // negative: ignored
    // Of the picture shown; of the place a seek goes to until a picture comes after it.
    int PositionPermille();
    void SetPositionPermille(float permille);  // outside 0..1000: ignored; 1000 is the last picture
    void SetPlaybackTimeMs(int ms);
    void SetPlaybackRate(float rate);
    void SetBrightnessLevel(float value);
    void SetContrastLevel(float value);
    void SetSaturationLevel(float value);
    void SetDisplayAspect(const std::string& aspect);  // "16:9"; anything else shows the picture's own shape
    bool IsPlaybackActive();
    int64_t MediaLengthMs();
    // The time of the picture shown (ShownTimeMs) while the player is valid, else 0.
    int64_t PlaybackTimeMs();
    // The time of the picture on screen: what the page's time label, slider and fields show, and
    // what a page takes as the preview's time. Its own time where the player knows it (a paused
    // picture found by its looks, or one it decoded itself), else the time libVLC's clock placed
    // it at (within a frame or two, more on a busy machine). A picture that stands still (paused,
    // or the sound playing on past the picture's end, or after the media ended or stopped) keeps
    // its time; without a picture, the clock's.
    int64_t ShownTimeMs();
    // The time of the picture the preview shows, found by its looks in the file where the player
    // does not know it yet, and kept with the picture (a position message tells the page when that
    // changes what ShownTimeMs answered); the placed time when the picture cannot be found, 0 when
    // no picture was shown. Decodes up to a few seconds of the file: a worker's call (or a test's).
    int64_t ShownPictureTimeMs();
    // The own time of a picture the preview showed (Frames()->Latest() taken when the user asked),
    // found as ShownPictureTimeMs finds it; nothing when its looks name no picture of the file (a
    // smear of a decoder late on a busy machine): the time libVLC's clock placed it at is not its
    // own, and a paused player shows its own picture of that place in its stead, whose time may differ.
    std::optional<int64_t> PictureTimeMs(const std::shared_ptr<const VideoFrame>& shown);
    // Waits up to `patience` for the picture numbered `serial` to give way while the player stands
    // paused (to its own picture, where that one's time was not found); true when it did or the
    // player plays again. A worker's call.
    bool AwaitStandIn(uint64_t serial, std::chrono::milliseconds patience);
    // Whether the picture on screen has its own time already (or could not have it).
    bool IsShownTimeSettled();
    // Whether the picture of the place asked by the last seek is on screen (or no seek waits for one).
    bool IsSeekShown() const { return m_seeksShown.load() >= m_seeks.load(); }
    // Waits up to `patience` for the picture of the last seek asked; true when it shows. A worker's call.
    bool AwaitSeekShown(std::chrono::milliseconds patience);
    // Paused by PausePlayback, and not resumed nor opened again since.
    bool IsPaused() const { return m_pausedAsked.load(); }
    // What the player's thread last made of the events (tests and diagnostics).
    PlayerState State() const { return m_state.load(); }
    // Paused, it has let libVLC's media player go until it plays or seeks (tests and diagnostics).
    bool IsResting() const { return m_resting.load(); }
    // How many seeks were asked of the player so far (tests and diagnostics).
    uint64_t SeeksAsked() const { return m_seeks.load(); }

    // True when `hwnd` is a window; that window then shows the frames, and its parent (taken now,
    // on the window's thread) is where the player's messages go. No thread of the player asks the
    // window anything: what it needs of it is given here by value, and its size by the window.
    bool SetOutputWindow(HWND hwnd);
    HWND GetOutputWindow() const { return m_outputWnd.load(); }
    HWND GetMessageWindow() const { return m_messageWnd.load(); }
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

    // libVLC's event callback; `target` is what the player attached the events with.
    static void DispatchEvent(const libvlc_event_t* event, void* target);
    // Calls the position handler for the open that plays now (or for `open`), as a position event
    // does; from any thread.
    void NotifyPosition();
    void NotifyPosition(unsigned open);

    // Tests: runs on the player's thread just before libVLC starts a new media player, so a test
    // can hold an open there; empty for none.
    static void SetStartHookForTesting(std::function<void()> hook);
    // Tests: libVLC is not given the next `count` seeks made while paused, as when it loses them.
    static void LoseNextPausedSeeksForTesting(int count);
    // Tests: called on the player's thread with each wait the paused seek watch starts for libVLC's
    // picture of a seek; empty for none.
    static void SetSeekWatchHookForTesting(std::function<void(std::chrono::milliseconds)> hook);
    // Tests: runs just before a shown picture's time is looked for by its looks (on the thread
    // that looks), so a test can read what the player answers meanwhile; empty for none.
    static void SetFindHookForTesting(std::function<void()> hook);
    // Tests: runs on the decoding thread just before a picture that plays is looked at to check the
    // count, with what tells whether that look is still wanted; empty for none.
    static void SetCountLookHookForTesting(std::function<void(const std::function<bool()>&)> hook);
    // Tests: runs on the decoding thread just before the player decodes a paused picture of its own,
    // so a test can hold that picture back; empty for none.
    static void SetOwnPictureHookForTesting(std::function<void()> hook);
    // Tests: runs on the waiting thread as AwaitStandIn starts to wait; empty for none.
    static void SetStandInWaitHookForTesting(std::function<void()> hook);
    // Tests: an event of the given type as libVLC's callback hands it over for the open numbered
    // `open` (one that is over, or the one that plays).
    void DispatchEventForTesting(int type, unsigned open, int64_t value = 0);
    // Tests: libVLC's decoder of the media playing dropped a picture, as on a busy machine.
    void DropAPictureForTesting() { DecoderDropped(this); }

private:
    // What libVLC's events are attached with: the player and the open they belong to.
    struct EventTarget {
        CAVPlayer* player;
        unsigned open;
    };
    struct SeekAsked {
        float position { -1 };  // below 0: none
        int ms { -1 };          // below 0: none; else it is the seek
    };

    void AskSeek(SeekAsked seek, int permille);
    // Runs `task` on the player's thread and waits for it.
    void RunAndWait(const std::function<void()>& task);
    // The player's thread from here on.
    void TakeOpen(Media media, unsigned open);
    void TakeStop(std::optional<unsigned> open, bool releaseInstance);
    void TakeSeek(SeekAsked seek, uint64_t serial);
    void Apply(PlayerEvent event);
    void ApplyActions(unsigned actions, PlayerEvent event);
    bool StartMedia();
    void ReleaseMedia();
    void PublishState();
    void FinishOpen(unsigned open, bool plays);
    void SendSeek();
    // libVLC's time of the open playing (on libVLC's threads).
    void ReportTime(int64_t ms);
    void HoldSeek();
    void WatchSeek(PlayerEvent event);
    void DecodeOwnPicture();
    // `asked`: the seeks asked when its decoding was asked; one asked since replaces the picture.
    void OnOwnPicture(unsigned generation, uint64_t asked, std::shared_ptr<VideoFrame> picture);
    void SetOwnPictures(bool on);
    void TellPictureReplaced();
    // The pictures of the seeks up to the one numbered `seek` are shown.
    void SeekShownUpTo(uint64_t seek);
    // Paused, libVLC's picture gives way to the player's own of the same time, once its looks have
    // named that time: what is then shown, taken and captured is one picture, to the frame (neighbour
    // pictures of a slow scene look too alike to be told apart for sure).
    void ShowOwnPausedPicture();
    void OnNotice(int type, unsigned open, int64_t value);
    // `started`: the media player's start (m_mediaStarts) the picture came from.
    void OnPictureShown(unsigned open, unsigned started);
    // Finds the time of a picture shown since the clock was placed anew, once per placing and again
    // where the count strays from the clock, and moves the count of the pictures there.
    void PlaceTheCount();
    // Whether `shown`, a picture of the placed count, looked most like the frame at `foundMs`, tells
    // of pictures left unshown: that frame lies past its count, towards the clock where libVLC's
    // output shows the picture due. Its looks need not be the picture's very own then (libVLC scales
    // sharp edges otherwise than the player does): a late picture is its count's frame itself, which
    // looks most like it of all.
    static bool LeftUnshown(const VideoFrame& shown, int64_t foundMs);
    // Whether a picture found at `foundMs` after a seek to `placedMs` lies nearer the place the seek
    // left than the place asked: libVLC still shows a picture or two of the place left after its
    // seek, and one of a place left less than a second before the place asked was taken for the
    // seek's first (its count then fell that far behind every picture after it).
    bool OfThePlaceLeft(int64_t foundMs, int64_t placedMs) const;
    // Whether `shown`, a picture of the placed count, is to be looked at to check the count.
    bool LooksAgainAt(const VideoFrame& shown) const;
    // `shown` was found at `foundMs` by its looks (below 0: not found, or too far from its count).
    void CountLookedAt(const VideoFrame& shown, int64_t foundMs);
    // The time `shown`'s looks were found to name; nothing while not found, or where they named none.
    std::optional<int64_t> FoundTimeOf(const VideoFrame& shown) const;
    // Reads the file `shown` came from to find its time by its looks, placed at `placedMs`; nothing
    // as soon as `abandoned` answers true.
    std::optional<ShownFrameMatch> LooksUpTime(const VideoFrame& shown, int64_t placedMs,
                                               const std::function<bool()>& abandoned = {});
    // Runs `use` with the player's reader of `path` (opened, or opened again for another file, as
    // needed); false when the file cannot be read. Waits while another thread reads with it.
    bool WithReader(const std::string& path, const std::function<void(FrameReader&)>& use);
    void TryFirstPicture();
    // A picture shown after a paused seek of libVLC's is its picture once its time, found by its
    // looks, is near the place asked: then the seek has shown its picture.
    void ConfirmSeekPicture();
    void SettlePausedPicture();
    // m_path's measure, taken once: an asker meanwhile waits for it instead of measuring again.
    StreamEnds MeasuredStreams(const std::string& path);
    void NoteLength();
    void ApplyAdjust(int option, float value);
    // libVLC's decoder of the media playing dropped a picture (on its thread).
    static void DecoderDropped(void* target);
    // libVLC could not make the seek given last (on its input thread): the media plays on where it was.
    static void SeekRefused(void* target);
    // Where the media stands, on the file's clock, for it to start again there; below 0: not known.
    int64_t PlaceNow() const;
    // The rate, volume and picture adjustment set for the media player started again.
    void ApplySettings();
    // The media of m_media for libVLC, to play from `placeMs` on the file's clock: the file, or the
    // stretch of it that holds the place. Sets the stretch and where libVLC's clock starts.
    // `atKey`: a file that seeks by its clock starts at the key picture before the place, read from
    // its bytes (libVLC's own seek by time lands a second or more away in such a file).
    libvlc_media_t* NewMedia(libvlc_instance_t* instance, const PictureFacts& picture, int64_t placeMs, bool atKey);
    // The key picture at or before `ms` of the stretch (the whole file where it is not in a
    // stretch), its byte in the file; nothing where it is not found or lies at the stretch's start.
    std::optional<FrameReader::KeyFrame> KeyFrameIn(const ClockSegment& stretch, bool inStretch, const StreamEnds& measured,
                                                    int64_t ms);
    // Lets libVLC's media player go while paused; the open stays the page's.
    void RestMedia();
    // Paused on a picture of its own time, the player rests (PlayerEvent::Rest) a while later.
    void RestWhenSettled();
    bool MayRest() const;
    // Where a seek kept for the media started goes on the file's clock (0 for none).
    int64_t KeptSeekMs() const;
    // m_seekMs in the stretch that plays, or in the media of the stretch that holds it.
    void SeekInStretches();
    int64_t LengthOnThread() const;

    // The media asked last and where it stands (the player's thread).
    PlayerStatus m_status;
    Media m_media;
    unsigned m_mediaOpen { 0 };
    libvlc_instance_t* m_instance { nullptr };
    libvlc_media_player_t* m_player { nullptr };
    std::unique_ptr<VideoFrameSource> m_source;  // the callbacks of m_player
    // m_source while m_player decodes into it: libVLC's decoder thread tells it of dropped pictures.
    std::atomic<VideoFrameSource*> m_liveSource { nullptr };
    // What each of the player's libVLC instances tells in its messages (it outlives them).
    const player_log::MediaListener m_mediaListener { &CAVPlayer::DecoderDropped, &CAVPlayer::SeekRefused, this };
    std::unique_ptr<EventTarget> m_events;       // m_player's events are attached with it
    std::string m_shownPath;                     // the file the frames came from
    SeekAsked m_seek;                            // the seek asked last
    int64_t m_seekMs { -1 };                     // where it goes on the file's clock; below 0: not known
    std::atomic<int64_t> m_seekLeftMs { -1 };     // the time of the picture on screen when it was made; below 0: none
    int64_t m_fileClockStartMs { 0 };            // PictureFacts::clockStartMs of the file
    bool m_startsAtKeys { false };               // the file seeks by its clock: libVLC starts at key pictures
    int64_t m_startsAtMs { -1 };                 // the key picture libVLC's media starts at; below 0: none
    bool m_restPending { false };                // the player is to rest a while from now
    uint64_t m_framesAtSeek { 0 };               // pictures published when it was made
    unsigned m_holdGeneration { 0 };             // counts pauses and holds: a hold's timer ends with them
    unsigned m_watchMs { 0 };                    // the paused seek watch's wait
    bool m_ownPending { false };                 // the player is decoding a paused picture of its own
    static constexpr int kCountTries = 6;        // pictures looked at, at most, to place a placing's count
    uint64_t m_countPlacing { 0 };               // the clock's placing whose count is placed, or being placed
    int m_countTries { 0 };                      // pictures looked at for it (kCountTries once placed)
    static constexpr int64_t kCountStrayMs = 500;  // how far the count strays before a picture is looked at again
    int64_t m_countStrayMs { kCountStrayMs };    // that, in the placing (longer once a look found the count right)
    int64_t m_countBehindMs { 0 };               // how far behind the clock the count was when last looked at
    int64_t m_countLookedAtMs { 0 };             // where the clock stood at that picture
    bool m_placingCount { false };               // a picture's time is being found for it
    uint64_t m_ownSerial { 0 };                  // the number of the last picture of its own it showed
    double m_pictureAspect { 0 };                // the shape the media's picture is shown at
    int64_t m_startAgainMs { -1 };               // the place the next media started starts at; below 0: none
    // The file's stretches when its clock goes back, each played as a media of its own; empty when
    // libVLC plays the file as one.
    std::vector<ClockSegment> m_stretches;
    size_t m_stretch { 0 };                      // the one libVLC plays
    int64_t m_stretchesMs { 0 };                 // how long they play together
    std::unique_ptr<ByteRangeMedia> m_stretchBytes;  // what libVLC reads the stretch through
    // What was set for the media asked, given again to each media player started for it.
    struct Settings {
        float rate { 1.0f };
        int volume { -1 };  // below 0: libVLC's own
        std::map<unsigned, float> adjust;  // picture adjustment by libVLC's option number; empty: off
    } m_settings;

    // Shared with the other threads.
    mutable std::mutex m_lock;
    std::string m_path;                     // the file m_player plays; guarded by m_lock
    int64_t m_lastPictureMs { -1 };         // when m_path's last picture starts; below 0: unknown; guarded by m_lock
    std::optional<StreamEnds> m_streams;    // m_path's measure, once taken; guarded by m_lock
    std::mutex m_measureLock;               // held while m_streams is being taken
    // The reader the player decodes the file with itself (the pictures of paused seeks, the looks of
    // pictures shown), kept open from one use to the next: a paused seek after another reads on or
    // seeks from where it stands, with the file's stream tables read once.
    std::mutex m_readerLock;
    std::unique_ptr<FrameReader> m_reader;  // guarded by m_readerLock
    std::string m_readerPath;               // the file it reads; guarded by m_readerLock
    struct FoundTime {
        uint64_t serial { 0 };  // the picture it is of
        int64_t ms { -1 };      // below 0: its looks did not name it
    } m_found;                  // guarded by m_lock
    std::mutex m_waitLock;
    platform::ConditionVariable m_opensDone;
    platform::ConditionVariable m_pictureReplaced;  // the player showed its own picture
    bool m_showsOwnPictures { false };  // m_status.ownPictures for other threads; guarded by m_waitLock
    unsigned m_openDone { 0 };   // the last open the player's thread dealt with; guarded by m_waitLock
    bool m_openPlays { false };  // and whether it plays; guarded by m_waitLock
    std::shared_ptr<PictureClock> m_clock { std::make_shared<PictureClock>() };
    std::atomic<int64_t> m_clockStartMs { 0 };  // libVLC's clock is this far along the file's when it reads 0
    // An open that starts further on takes libVLC's times only from this far along the file's clock
    // (those before are of the file's start, before the start's seek went); below 0: every time.
    std::atomic<int64_t> m_timesFromMs { -1 };
    std::atomic<HWND> m_outputWnd { nullptr };  // read by libVLC's threads through the handlers
    std::atomic<HWND> m_messageWnd { nullptr };  // the output window's parent
    std::atomic<Handler> m_onPlaying { nullptr };
    std::atomic<Handler> m_onPosition { nullptr };
    std::atomic<Handler> m_onEndReached { nullptr };
    std::atomic<bool> m_valid { false };
    std::atomic<bool> m_active { false };
    std::atomic<bool> m_pausedAsked { false };
    std::atomic<PlayerState> m_state { PlayerState::Stopped };
    std::atomic<bool> m_resting { false };     // paused, libVLC's media player let go
    std::atomic<int> m_filterTurn { 0 };       // how far clockwise the media's filter turns its pictures
    std::atomic<bool> m_restarting { false };  // Opening, starting again where its pictures were damaged
    std::atomic<int64_t> m_lengthMs { 0 };
    std::atomic<unsigned> m_open { 0 };    // the open now playing or starting; 0 for none
    std::atomic<unsigned> m_asks { 0 };    // numbers the opens and stops asked
    std::atomic<unsigned> m_asked { 0 };   // the open or stop asked last
    std::atomic<uint64_t> m_seeks { 0 };   // numbers the seeks asked
    std::atomic<uint64_t> m_seeksShown { 0 };  // the last seek whose place's picture was shown
    uint64_t m_seekSent { 0 };             // the last seek given to libVLC (the player's thread)
    uint64_t m_seekSerial { 0 };           // the number of the seek in m_seek (the player's thread)
    unsigned m_mediaStarts { 0 };          // counts the media players started (the player's thread)
    struct AskedSeek {
        uint64_t framesAtAsk { 0 };  // pictures published when it was asked
        int permille { -1 };         // where it goes; below 0: not known
    } m_askedSeek;                   // the seek asked last; guarded by m_lock
    // Counts the seeks made and the resumes: what was done for an older paused seek ends (set on
    // the player's thread, read by the decoding thread).
    std::atomic<unsigned> m_seekGeneration { 0 };
    std::atomic<bool> m_settling { false };  // the decoding thread is finding a paused picture's time
    std::atomic<bool> m_ending { false };    // the player is being destroyed: nothing more is started
    std::shared_ptr<VideoFrameStore> m_frames;
    // Last: the threads end first, while what their tasks use is still there.
    AVPlayerThread m_thread;
    AVPlayerThread m_decoding;
};
