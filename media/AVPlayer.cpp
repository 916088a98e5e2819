#include "media/AVPlayer.h"

#include "media/MediaLibraries.h"
#include "media/MediaProbe.h"
#include "media/PlayerLog.h"
#include "media/PlayerOutputWindow.h"
#include "media/ShownFrameTime.h"
#include "platform/WinBase.h"
#include "ui/core/BlockingCheck.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Called only where the table is known to be loaded: with an object the libraries made in hand, or
// once NewInstance made an instance.
const MediaLibraryCalls& Libraries()
{
    return *MediaLibraries();
}

constexpr libvlc_event_type_t kPlayerEvents[] = { libvlc_MediaPlayerPlaying, libvlc_MediaPlayerPositionChanged,
                                                   libvlc_MediaPlayerEndReached, libvlc_MediaPlayerTimeChanged };
static_assert(libvlc_MediaPlayerPlaying == CAVPlayer::kEventPlaying);
static_assert(libvlc_MediaPlayerPositionChanged == CAVPlayer::kEventPositionChanged);
static_assert(libvlc_MediaPlayerEndReached == CAVPlayer::kEventEndReached);
static_assert(libvlc_MediaPlayerTimeChanged == CAVPlayer::kEventTimeChanged);

// The furthest libVLC is asked to seek. It cannot seek to the very end of a file without an index
// (a Matroska file written to a pipe): that seek fails half-way and leaves the decoder on pictures
// whose references it never saw, a grey smear until the next key picture. Just short of the end is
// the end all the same: the media ends at once.
constexpr float kFurthestSeek = 0.99999f;

float SeekPosition(float permille)
{
    return std::min(permille / 1000.0f, kFurthestSeek);
}

// Always given to libVLC: it never gets a window of ours, and the file name must not be drawn over
// the preview. Subtitle text (a chosen .srt, a source's own text track) is drawn by libVLC's own
// text renderer about 1.3 times as large as the encoder's subtitle filter burns it into an export;
// scaled to 77 % it takes the same share of the picture on both. Late pictures are shown, not
// dropped: a pause reaches libVLC's picture output only once its decoder comes round, and the one
// picture a seek made meanwhile decodes for the paused preview reaches an output still playing,
// which finds it late; dropped there, the preview would stand on the old picture for good.
constexpr const char* kFixedArguments[] = { "--no-xlib", "--no-video-title-show", "--sub-text-scale=77",
                                            "--no-drop-late-frames" };

// Longer than libVLC's output takes to take a pause when it shows its picture again, also on a busy
// machine.
constexpr UINT kPauseLandsWithinMs = 500;

// A paused seek far into a large picture with few key pictures takes a second or more to decode on
// a busy machine; one made again before its picture came only starts that decoding over, so each
// wait is twice the one before, and the watch ends after the last.
constexpr UINT kFirstPausedSeekWaitMs = 1000;
constexpr UINT kLastPausedSeekWaitMs = 8000;

std::mutex& LivePlayersLock()
{
    static std::mutex lock;
    return lock;
}

std::mutex& StartHookLock()
{
    static std::mutex lock;
    return lock;
}

std::function<void()>& StartHookSlot()
{
    static std::function<void()> hook;
    return hook;
}

std::function<void()> StartHook()
{
    std::lock_guard guard(StartHookLock());
    return StartHookSlot();
}

std::set<const void*>& LivePlayers()
{
    static std::set<const void*> players;
    return players;
}

// A local path as a "file://" URI, every byte outside the unreserved set and "/" escaped.
std::string FileUri(const std::string& path)
{
    std::string uri = "file://";
    for (unsigned char c : path) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
                        || c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            uri += static_cast<char>(c);
            continue;
        }
        char escaped[4];
        std::snprintf(escaped, sizeof(escaped), "%%%02X", c);
        uri += escaped;
    }
    return uri;
}

// "W:H" with two positive numbers as W / H; 0 for anything else.
double ParseAspect(const std::string& text)
{
    double width = 0, height = 0;
    char colon = 0;
    if (std::sscanf(text.c_str(), "%lf%c%lf", &width, &colon, &height) != 3 || colon != ':')
        return 0;
    return width > 0 && height > 0 ? width / height : 0;
}

// Whether an option asks the "transform" filter for a quarter turn: libVLC then hands the frames
// over in the unturned shape unless asked for the turned one.
bool TurnsAQuarter(const std::string& option)
{
    return option.find("transform") != std::string::npos
        && (option.find("type=90") != std::string::npos || option.find("type=270") != std::string::npos);
}

// Sanitizer builds hold one idle instance for the whole run. libVLC unloads its plugins with its
// last instance; LeakSanitizer then looks for every frame of their process-long state among modules
// no longer mapped, re-reading the memory map each time, and a test program's exit took minutes.
// Held, the plugins stay mapped and their state stays reachable.
void HoldPluginsForTheRun()
{
#ifdef __SANITIZE_ADDRESS__
    // volatile: the pointer must stay in memory, where the leak check finds the instance from.
    [[maybe_unused]] static libvlc_instance_t* volatile const held = [] {
        libvlc_instance_t* instance = Libraries().libvlc_new(static_cast<int>(std::size(kFixedArguments)), kFixedArguments);
        player_log::Route(instance);
        return instance;
    }();
#endif
}

libvlc_instance_t* NewInstance(const std::string& option1, const std::string& option2)
{
    if (MediaLibraries() == nullptr)
        return nullptr;
    player_log::RouteFfmpeg();
    HoldPluginsForTheRun();
    std::vector<const char*> arguments(std::begin(kFixedArguments), std::end(kFixedArguments));
    for (const std::string* option : { &option1, &option2 })
        if (!option->empty())  // an empty argument would be taken for a file to play
            arguments.push_back(option->c_str());
    if (!player_log::SoundDeviceWorks())
        arguments.push_back("--aout=adummy");  // silent; else libVLC retries the device all through the preview
    libvlc_instance_t* instance = Libraries().libvlc_new(static_cast<int>(arguments.size()), arguments.data());
    player_log::Route(instance);
    return instance;
}

// Tells the page when what it shows beside the picture must change: the picture reached another
// second (the time label), or it changed while paused (a seek, or the last pictures of a pause).
// Runs on libVLC's video thread, so it only posts, as the event handlers do.
VideoFrameSource::ShownHandler ShownHandlerFor(CAVPlayer* player, unsigned open, std::shared_ptr<PictureClock> clock)
{
    return [player, open, clock = std::move(clock), lastSecond = int64_t { -1 }](const VideoFrame& frame) mutable {
        const int64_t second = frame.ms < 0 ? -1 : frame.ms / 1000;
        const bool newSecond = lastSecond >= 0 && second != lastSecond;
        lastSecond = second;
        if (newSecond || clock->Paused())
            player->NotifyPosition(open);
    };
}

// The output took a pause: the page's thread makes a seek held for it (PauseIfAsked).
VideoFrameSource::PausedHandler PausedHandlerFor(CAVPlayer* player, unsigned open)
{
    return [player, open] { player->NotifyPosition(open); };
}

void AttachEvents(libvlc_media_player_t* player, void* target)
{
    libvlc_event_manager_t* events = Libraries().libvlc_media_player_event_manager(player);
    for (libvlc_event_type_t type : kPlayerEvents)
        Libraries().libvlc_event_attach(events, type, CAVPlayer::DispatchEvent, target);
}

void DetachEvents(libvlc_media_player_t* player, void* target)
{
    libvlc_event_manager_t* events = Libraries().libvlc_media_player_event_manager(player);
    for (libvlc_event_type_t type : kPlayerEvents)
        Libraries().libvlc_event_detach(events, type, CAVPlayer::DispatchEvent, target);
}

}  // namespace

CAVPlayer::CAVPlayer()
    : m_frames(std::make_shared<VideoFrameStore>())
{
    std::lock_guard guard(LivePlayersLock());
    LivePlayers().insert(this);
}

CAVPlayer::~CAVPlayer()
{
    ShutdownEngine();  // first: libVLC's threads may call the handlers until it returns
    std::lock_guard guard(LivePlayersLock());
    LivePlayers().erase(this);
}

void CAVPlayer::SetStartHookForTesting(std::function<void()> hook)
{
    std::lock_guard guard(StartHookLock());
    StartHookSlot() = std::move(hook);
}

bool CAVPlayer::IsAlive(const void* player)
{
    std::lock_guard guard(LivePlayersLock());
    return LivePlayers().count(player) != 0;
}

bool CAVPlayer::OpenAndPlay(const std::string& path, int startPermille, const std::string& option1,
                            const std::string& option2, std::optional<PictureFacts> picture)
{
    SKINUI_CHECK_BLOCKING_ALLOWED();
    std::lock_guard opening(m_openLock);
    StopEngine();
    unsigned asks = 0;
    {
        std::lock_guard guard(m_lock);
        if (!m_openAwaited) {  // nothing asked for this open yet: the last media's asks are not its
            m_pauseAsked = false;
            m_seekWhilePauseAsked = {};
            m_seekAwaited = {};
        }
        m_openAwaited = true;
        asks = m_awaitAsks;
    }
    const auto fail = [this, asks] {
        std::lock_guard guard(m_lock);
        EndAwaiting(asks, nullptr);
        return false;
    };
    m_frames->SetDisplayAspect(0);  // a new media player shows the picture in its own shape
    if (path != m_shownPath) {
        m_frames->Clear();  // never another file's picture beside this file's time
        m_shownPath = path;
    }
    m_clock->Restart(startPermille > 0 && startPermille <= 1000 ? -1 : 0);
    m_framesBeforeOpen = m_frames->FramesPublished();
    const unsigned stops = m_stops;
    libvlc_instance_t* instance = NewInstance(option1, option2);
    libvlc_instance_t* previous = nullptr;
    {
        std::lock_guard guard(m_lock);
        previous = std::exchange(m_instance, instance);
    }
    if (previous)
        Libraries().libvlc_release(previous);  // a media player keeps its own reference to its instance
    std::error_code ignored;
    if (!instance || path.empty() || !std::filesystem::is_regular_file(path, ignored))
        return fail();  // nothing to play: no player, no events
    // libVLC "plays" some files it cannot decode (starts, then ends at once); those are refused here.
    if (!picture)
        picture = ReadPictureFacts(path);
    if (!picture)
        return fail();
    m_clock->EndAt(picture->lastMs);

    libvlc_media_t* media = Libraries().libvlc_media_new_path(instance, path.c_str());
    libvlc_media_player_t* player = media ? Libraries().libvlc_media_player_new_from_media(media) : nullptr;
    if (media)
        Libraries().libvlc_media_release(media);
    if (!player)
        return fail();  // no player: it answers as none, as before the open
    const unsigned open = ++m_opens;
    auto source = std::make_unique<VideoFrameSource>(m_frames, picture->aspect, TurnsAQuarter(option1) || TurnsAQuarter(option2),
                                                     m_clock, ShownHandlerFor(this, open, m_clock), PausedHandlerFor(this, open));
    Libraries().libvlc_video_set_callbacks(player, VideoFrameSource::Lock, nullptr, VideoFrameSource::Display, source.get());
    Libraries().libvlc_video_set_format_callbacks(player, VideoFrameSource::Setup, VideoFrameSource::Cleanup);
    auto target = std::make_unique<EventTarget>(EventTarget { this, open });
    AttachEvents(player, target.get());  // before starting, so that a quick "playing" is not missed

    // Started before it is published, while no other thread can reach it: no lock is held while
    // libVLC starts and calls back, and queries meanwhile answer for no player. The flag is set
    // first, so an end that comes at once is not undone.
    m_valid = true;
    m_open = open;
    if (const std::function<void()> hook = StartHook())
        hook();
    Libraries().libvlc_media_player_play(player);
    if (startPermille > 0 && startPermille <= 1000)
        Libraries().libvlc_media_player_set_position(player, SeekPosition(static_cast<float>(startPermille)));
    libvlc_media_player_t* released = player;  // this one, when a stop came meanwhile
    {
        std::lock_guard guard(m_lock);
        if (m_stops == stops) {
            released = std::exchange(m_player, player);
            std::swap(source, m_source);
            m_pauseLanding = false;
            m_seekHeld = {};
            EndPausedSeekWatch();
            std::swap(target, m_events);
            m_path = path;
            m_lastPictureMs = picture->lastMs;
            m_streams = picture->streams;
            EndAwaiting(asks, player);
        } else {
            m_valid = false;  // a stop asked while this open ran wins
            m_open = 0;
            EndAwaiting(asks, nullptr);
        }
    }
    const bool published = released != player;
    ReleaseEngine(released, std::move(source), std::move(target));
    return published;
}

void CAVPlayer::ReleaseEngine(libvlc_media_player_t* player, std::unique_ptr<VideoFrameSource> source,
                              std::unique_ptr<EventTarget> target)
{
    if (!player)
        return;
    SKINUI_CHECK_BLOCKING_ALLOWED();
    DetachEvents(player, target.get());  // waits for a callback in progress
    Libraries().libvlc_media_player_stop(player);
    Libraries().libvlc_media_player_release(player);
    source.reset();  // only now: libVLC's video thread is gone
}

void CAVPlayer::AwaitOpen()
{
    std::lock_guard guard(m_lock);
    ++m_awaitAsks;
    m_openAwaited = true;
    m_pauseAsked = false;
    m_seekWhilePauseAsked = {};
    m_seekAwaited = {};
}

void CAVPlayer::EndAwaiting(unsigned asks, libvlc_media_player_t* player)
{
    if (asks != m_awaitAsks)
        return;  // a newer open is asked: what was kept is for it
    m_openAwaited = false;
    const AwaitedSeek seek = std::exchange(m_seekAwaited, {});
    if (!player) {
        m_pauseAsked = false;
        m_seekWhilePauseAsked = {};
        return;
    }
    // The open restarted the clock; a pause kept for it holds from here, and PauseIfAsked gives it
    // to libVLC once the file shows its first picture.
    if (m_pauseAsked)
        m_clock->SetPaused(true, PictureClock::Clock::now());
    if (seek.ms >= 0)
        SeekMs(player, seek.ms);
    else if (seek.permille >= 0)
        SeekPermille(player, seek.permille);
}

void CAVPlayer::StopPlayback()
{
    {
        std::lock_guard guard(m_lock);
        m_openAwaited = false;
        m_pauseAsked = false;
        m_seekWhilePauseAsked = {};
        m_seekAwaited = {};
    }
    StopEngine();
}

void CAVPlayer::StopEngine()
{
    ++m_stops;
    m_valid = false;
    m_open = 0;
    libvlc_media_player_t* player = nullptr;
    std::unique_ptr<VideoFrameSource> source;
    std::unique_ptr<EventTarget> target;
    {
        std::lock_guard guard(m_lock);
        player = std::exchange(m_player, nullptr);
        source = std::move(m_source);
        m_pauseLanding = false;
        m_seekHeld = {};
        EndPausedSeekWatch();
        target = std::move(m_events);
    }
    ReleaseEngine(player, std::move(source), std::move(target));
}

void CAVPlayer::ShutdownEngine()
{
    std::lock_guard opening(m_openLock);
    StopEngine();
    libvlc_instance_t* instance = nullptr;
    {
        std::lock_guard guard(m_lock);
        instance = std::exchange(m_instance, nullptr);
    }
    if (instance)
        Libraries().libvlc_release(instance);
}

libvlc_media_player_t* CAVPlayer::ValidPlayer() const
{
    return m_valid ? m_player : nullptr;
}

void CAVPlayer::ResumePlayback()
{
    std::lock_guard guard(m_lock);
    if (!m_player && !m_openAwaited)
        return;
    m_pauseAsked = false;
    m_seekWhilePauseAsked = {};
    m_clock->SetPaused(false, PictureClock::Clock::now());
    if (!m_player)
        return;
    Libraries().libvlc_media_player_set_pause(m_player, 0);
    m_pauseLanding = false;
    MakeSeek(m_player, std::exchange(m_seekHeld, {}));
}

void CAVPlayer::PausePlayback()
{
    {
        std::lock_guard guard(m_lock);
        if (!m_player && !m_openAwaited)
            return;
        // An open that has not published its media player yet keeps the pause for it.
        m_pauseAsked = m_openAwaited || !CanPauseNow();
        if (!m_pauseAsked)
            PauseOutput();
        m_clock->SetPaused(true, PictureClock::Clock::now());
    }
    NotifyPosition();  // the page shows the time the picture stopped at
}

bool CAVPlayer::CanPauseNow() const
{
    return m_frames->FramesPublished() > m_framesBeforeOpen && Libraries().libvlc_media_player_can_pause(m_player);
}

void CAVPlayer::PauseOutput()
{
    Libraries().libvlc_media_player_set_pause(m_player, 1);
    m_holdTimer.Stop();  // a hold of an earlier pause must not end this one's
    if (!m_source)
        return;
    m_source->WatchPause();
    m_pauseLanding = true;
}

bool CAVPlayer::PauseLanding()
{
    if (m_pauseLanding && m_source && m_source->PauseTaken())
        m_pauseLanding = false;
    return m_pauseLanding;
}

void CAVPlayer::MakeHeldSeek()
{
    if (m_player && !PauseLanding())
        MakeSeek(m_player, std::exchange(m_seekHeld, {}));
}

void CAVPlayer::HoldAtMostAWhile()
{
    if (!m_holdTimer.Running())
        m_holdTimer.Start(kPauseLandsWithinMs);
}

void CAVPlayer::PlayerTimer::Start(UINT ms)
{
    m_id = ::SetTimer(nullptr, 0, ms, &CAVPlayer::OnPlayerTimer);
    m_thread = std::this_thread::get_id();
}

void CAVPlayer::PlayerTimer::Stop()
{
    if (m_id != 0 && m_thread == std::this_thread::get_id())
        ::KillTimer(nullptr, m_id);
    m_id = 0;
}

void CAVPlayer::OnPlayerTimer(HWND, UINT, UINT_PTR timer, DWORD)
{
    ::KillTimer(nullptr, timer);
    std::lock_guard guard(LivePlayersLock());  // no player goes meanwhile
    for (const void* live : LivePlayers()) {
        auto* player = static_cast<CAVPlayer*>(const_cast<void*>(live));
        player->EndHold(timer);
        player->CheckPausedSeek(timer);
    }
}

void CAVPlayer::EndHold(UINT_PTR timer)
{
    std::lock_guard guard(m_lock);
    if (!m_holdTimer.Is(timer))
        return;
    m_holdTimer = {};
    m_pauseLanding = false;
    MakeHeldSeek();
}

void CAVPlayer::PauseIfAsked()
{
    std::lock_guard guard(m_lock);
    MakeHeldSeek();
    if (!m_pauseAsked || m_openAwaited || !m_player || !CanPauseNow())
        return;
    m_pauseAsked = false;
    PauseOutput();
    // The file played on past a seek asked meanwhile: paused now, the same seek shows its picture.
    const SeekAsked seek = std::exchange(m_seekWhilePauseAsked, {});
    if (seek.ms < 0 && seek.position < 0)
        return;
    Seek(m_player, seek);
    // A seek by position asked before the file was open could not be placed on the clock then:
    // the file's length is known now that it shows a picture.
    const int64_t length = Libraries().libvlc_media_player_get_length(m_player);
    if (seek.ms >= 0)
        NoteSeek(seek.ms);
    else if (length > 0)
        NoteSeek(std::llround(seek.position * static_cast<double>(length)));
}

void CAVPlayer::Seek(libvlc_media_player_t* player, SeekAsked seek)
{
    if (m_pauseAsked)
        m_seekWhilePauseAsked = seek;
    if (PauseLanding()) {
        m_seekHeld = seek;
        HoldAtMostAWhile();
        return;
    }
    m_seekHeld = {};  // this seek is newer: one held for the pause must not follow it
    MakeSeek(player, seek);
}

void CAVPlayer::MakeSeek(libvlc_media_player_t* player, SeekAsked seek)
{
    if (SendSeek(player, seek))
        WatchPausedSeek(seek, kFirstPausedSeekWaitMs);
}

bool CAVPlayer::SendSeek(libvlc_media_player_t* player, SeekAsked seek)
{
    if (seek.ms >= 0)
        Libraries().libvlc_media_player_set_time(player, seek.ms);
    else if (seek.position >= 0)
        Libraries().libvlc_media_player_set_position(player, seek.position);
    else
        return false;
    return true;
}

void CAVPlayer::WatchPausedSeek(SeekAsked seek, UINT waitMs)
{
    EndPausedSeekWatch();  // a newer seek: the one watched is no longer asked
    if (!m_player || !m_clock->Paused() || waitMs > kLastPausedSeekWaitMs)
        return;
    m_pausedSeek = { seek, m_frames->FramesPublished(), waitMs, {} };
    m_pausedSeek.timer.Start(waitMs);
}

void CAVPlayer::CheckPausedSeek(UINT_PTR timer)
{
    std::lock_guard guard(m_lock);
    if (!m_pausedSeek.timer.Is(timer))
        return;
    const PausedSeekWatch watch = std::exchange(m_pausedSeek, {});
    if (!m_player || !m_clock->Paused() || m_frames->FramesPublished() != watch.framesAtSeek)
        return;  // playing again, or the picture came
    if (SendSeek(m_player, watch.seek))
        WatchPausedSeek(watch.seek, watch.waitMs * 2);
}

void CAVPlayer::EndPausedSeekWatch()
{
    m_pausedSeek.timer.Stop();
    m_pausedSeek = {};
}

void CAVPlayer::NotifyPosition()
{
    NotifyPosition(m_open.load());
}

void CAVPlayer::NotifyPosition(unsigned open)
{
    if (Handler handler = m_onPosition.load())
        handler(this, open);
}

bool CAVPlayer::SetSubtitleFile(const std::string& path)
{
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(path, ignored))
        return false;  // libVLC would take any name and fail later, silently
    std::lock_guard guard(m_lock);
    return m_player
        && Libraries().libvlc_media_player_add_slave(m_player, libvlc_media_slave_type_subtitle, FileUri(path).c_str(), true) == 0;
}

void CAVPlayer::SetVolumeLevel(int volume)
{
    if (volume < 0)
        return;
    std::lock_guard guard(m_lock);
    if (libvlc_media_player_t* player = ValidPlayer())
        Libraries().libvlc_audio_set_volume(player, volume);
}

int CAVPlayer::PositionPermille()
{
    std::lock_guard guard(m_lock);
    libvlc_media_player_t* player = ValidPlayer();
    if (!player)
        return 0;
    return std::max(0, static_cast<int>(Libraries().libvlc_media_player_get_position(player) * 1000));  // -1 before the media opens
}

void CAVPlayer::SetPositionPermille(float permille)
{
    if (!(permille >= 0 && permille <= 1000))
        return;
    std::lock_guard guard(m_lock);
    if (m_openAwaited) {
        m_seekAwaited = { .permille = permille };
        return;
    }
    if (libvlc_media_player_t* player = ValidPlayer())
        SeekPermille(player, permille);
}

void CAVPlayer::SeekPermille(libvlc_media_player_t* player, float permille)
{
    if (permille >= 1000 && m_lastPictureMs >= 0) {
        Seek(player, { .ms = static_cast<int>(m_lastPictureMs) });
        NoteSeek(m_lastPictureMs);
        return;
    }
    const float position = SeekPosition(permille);
    Seek(player, { .position = position });
    const int64_t length = Libraries().libvlc_media_player_get_length(player);
    if (length > 0)
        NoteSeek(std::llround(position * static_cast<double>(length)));
}

void CAVPlayer::NoteSeek(int64_t targetMs)
{
    // A paused player reports no new time for a seek (and libVLC takes the seek in its own time):
    // the pictures of the new place are placed there all the same.
    m_clock->Report(targetMs, PictureClock::Clock::now());
}

void CAVPlayer::SetPlaybackTimeMs(int ms)
{
    std::lock_guard guard(m_lock);
    if (m_openAwaited)
        m_seekAwaited = { .ms = std::max(0, ms) };
    else if (libvlc_media_player_t* player = ValidPlayer())
        SeekMs(player, ms);
}

void CAVPlayer::SeekMs(libvlc_media_player_t* player, int ms)
{
    Seek(player, { .ms = std::max(0, ms) });
    NoteSeek(std::max(0, ms));
}

void CAVPlayer::SetPlaybackRate(float rate)
{
    std::lock_guard guard(m_lock);
    libvlc_media_player_t* player = ValidPlayer();
    if (!player)
        return;
    Libraries().libvlc_media_player_set_rate(player, rate);
    m_clock->SetRate(rate, PictureClock::Clock::now());
}

bool CAVPlayer::ApplyAdjust(int option, float value)
{
    std::lock_guard guard(m_lock);
    libvlc_media_player_t* player = ValidPlayer();
    if (!player)
        return false;
    Libraries().libvlc_video_set_adjust_int(player, libvlc_adjust_Enable, 1);
    Libraries().libvlc_video_set_adjust_float(player, static_cast<unsigned>(option), value);
    return true;
}

void CAVPlayer::SetBrightnessLevel(float value)
{
    ApplyAdjust(libvlc_adjust_Brightness, value);
}

void CAVPlayer::SetContrastLevel(float value)
{
    ApplyAdjust(libvlc_adjust_Contrast, value);
}

void CAVPlayer::SetSaturationLevel(float value)
{
    ApplyAdjust(libvlc_adjust_Saturation, value);
}

void CAVPlayer::SetDisplayAspect(const std::string& aspect)
{
    std::lock_guard guard(m_lock);
    libvlc_media_player_t* player = ValidPlayer();
    if (!player)
        return;
    Libraries().libvlc_video_set_aspect_ratio(player, aspect.c_str());
    // The frames come through memory, where libVLC's own aspect does not reach: the paint applies it.
    m_frames->SetDisplayAspect(ParseAspect(aspect));
}

bool CAVPlayer::IsPlaybackActive()
{
    std::lock_guard guard(m_lock);
    libvlc_media_player_t* player = ValidPlayer();
    return player && Libraries().libvlc_media_player_is_playing(player) == 1;
}

int64_t CAVPlayer::MediaLengthMs()
{
    std::lock_guard guard(m_lock);
    libvlc_media_player_t* player = ValidPlayer();
    return player ? std::max<int64_t>(0, Libraries().libvlc_media_player_get_length(player)) : 0;
}

int64_t CAVPlayer::PlaybackTimeMs()
{
    std::lock_guard guard(m_lock);
    libvlc_media_player_t* player = ValidPlayer();
    return player ? std::max<int64_t>(0, Libraries().libvlc_media_player_get_time(player)) : 0;
}

int64_t CAVPlayer::ShownTimeMs()
{
    const std::shared_ptr<const VideoFrame> shown = m_frames->Latest();
    if (!shown)
        return PlaybackTimeMs();
    {
        std::lock_guard guard(m_lock);
        if (m_found.serial == shown->serial && m_found.ms >= 0)
            return m_found.ms;
    }
    return shown->ms >= 0 ? shown->ms : PlaybackTimeMs();
}

bool CAVPlayer::IsShownTimeSettled()
{
    const std::shared_ptr<const VideoFrame> shown = m_frames->Latest();
    std::lock_guard guard(m_lock);
    return !shown || m_found.serial == shown->serial;
}

int64_t CAVPlayer::ShownPictureTimeMs()
{
    return PictureTimeMs(m_frames->Latest());
}

int64_t CAVPlayer::PictureTimeMs(const std::shared_ptr<const VideoFrame>& shown)
{
    SKINUI_CHECK_BLOCKING_ALLOWED();
    if (!shown)
        return PlaybackTimeMs();
    std::string path;
    std::optional<StreamEnds> streams;
    {
        std::lock_guard guard(m_lock);
        if (m_found.serial == shown->serial && m_found.ms >= 0)
            return m_found.ms;
        // The picture stays on screen past its media's end and its stop (until another file
        // opens): it is found in the file it came from all the same.
        path = m_path;
        streams = m_streams;
    }
    // The file is measured once for all its pictures (a file written to a pipe is read to its end).
    if (!path.empty() && !streams) {
        streams = MediaProbe::MeasureStreams(platform::Utf8ToWide(path));
        std::lock_guard guard(m_lock);
        if (m_path == path)
            m_streams = streams;
    }
    const int64_t placed = shown->ms >= 0 ? shown->ms : PlaybackTimeMs();
    const std::optional<int64_t> found
        = path.empty() ? std::nullopt : ShownFrameTimeMs(path, *shown, placed, kShownFrameReachMs, &*streams);
    {
        std::lock_guard guard(m_lock);
        m_found = { shown->serial, found.value_or(-1) };
    }
    if (found && *found != placed)
        NotifyPosition();
    return found.value_or(placed);
}

bool CAVPlayer::SetOutputWindow(HWND hwnd)
{
    if (!IsWindow(hwnd))
        return false;
    m_outputWnd = hwnd;
    return PlayerOutputWindow::Attach(hwnd, m_frames);
}

void CAVPlayer::DispatchEvent(const libvlc_event_t* event, void* opaque)
{
    const auto* target = static_cast<const EventTarget*>(opaque);
    if (!target || !target->player || !event)
        return;
    CAVPlayer* player = target->player;
    Handler handler = nullptr;
    switch (event->type) {
    case libvlc_MediaPlayerPlaying: handler = player->m_onPlaying.load(); break;
    case libvlc_MediaPlayerPositionChanged: handler = player->m_onPosition.load(); break;
    case libvlc_MediaPlayerEndReached:
        if (player->m_open == target->open)  // the end of an earlier media leaves the next one valid
            player->m_valid = false;
        handler = player->m_onEndReached.load();
        break;
    case libvlc_MediaPlayerTimeChanged:
        // A seek while paused is noted by the seek itself; an earlier media's clock is not this one's.
        if (player->m_open == target->open)
            player->m_clock->ReportWhilePlaying(event->u.media_player_time_changed.new_time, PictureClock::Clock::now());
        return;
    default: return;
    }
    if (handler)
        handler(player, target->open);
}
