#include "media/AVPlayer.h"

#include "media/ByteRangeMedia.h"
#include "media/MediaLibraries.h"
#include "media/MediaProbe.h"
#include "media/PlayerLog.h"
#include "media/PlayerOutputWindow.h"
#include "media/ShownFrameTime.h"
#include "platform/WinBase.h"
#include "ui/core/BlockingCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <set>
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
                                                   libvlc_MediaPlayerEndReached, libvlc_MediaPlayerTimeChanged,
                                                   libvlc_MediaPlayerEncounteredError };
static_assert(libvlc_MediaPlayerPlaying == CAVPlayer::kEventPlaying);
static_assert(libvlc_MediaPlayerPositionChanged == CAVPlayer::kEventPositionChanged);
static_assert(libvlc_MediaPlayerEndReached == CAVPlayer::kEventEndReached);
static_assert(libvlc_MediaPlayerEncounteredError == CAVPlayer::kEventError);
static_assert(libvlc_MediaPlayerTimeChanged == CAVPlayer::kEventTimeChanged);

// The furthest libVLC is asked to seek by position. It cannot seek to the very end of a file
// without an index (a Matroska file written to a pipe): that seek fails half-way and leaves the
// decoder on pictures whose references it never saw, a grey smear until the next key picture. Just
// short of the end is the end all the same: the media ends at once.
constexpr float kFurthestSeek = 0.99999f;

// Always given to libVLC: it never gets a window of ours, and the file name must not be drawn over
// the preview. Subtitle text (a chosen .srt, a source's own text track) is drawn by libVLC's own
// text renderer about 1.3 times as large as the encoder's subtitle filter burns it into an export;
// scaled to 77 % it takes the same share of the picture on both. Late pictures are shown, not
// dropped: a pause reaches libVLC's picture output only once its decoder comes round, and the one
// picture a seek made meanwhile decodes for the paused preview reaches an output still playing,
// which finds it late; dropped there, the preview would stand on the old picture for good.
// Nor are pictures decoded in part or skipped when the decoder runs late (on a busy machine): a
// picture decoded from one that was skipped comes out block-smeared until the next key picture.
// Nor is a picture shown that was decoded without the pictures it refers to (after a seek that
// landed between key pictures): the last whole picture stays until the next key picture.
// Told not to hurry, though, the decoder goes on skipping the pictures no other picture refers to
// once a seek of libVLC's own decoded its way to a place from the key picture before it: about one
// picture in three of a file with B-pictures then goes unshown for as long as the media plays, which
// the count of pictures allows for (PictureClock::AfterLibVlcSeek).
constexpr const char* kFixedArguments[] = { "--no-xlib",          "--no-video-title-show",  "--sub-text-scale=77",
                                            "--no-drop-late-frames", "--no-avcodec-hurry-up", "--no-avcodec-corrupted" };

// Longer than libVLC's output takes to take a pause when it shows its picture again, also on a busy
// machine.
constexpr std::chrono::milliseconds kPauseLandsWithin { 500 };

// A paused seek far into a large picture with few key pictures takes a second or more to decode on
// a busy machine; one made again before its picture came only starts that decoding over, so each
// wait is twice the one before, and the watch ends after the last.
constexpr unsigned kFirstPausedSeekWaitMs = 1000;
// A picture libVLC shows for a paused seek is found by its looks this near the place asked; one
// further away is a picture its output showed late for the pause (or for an earlier seek).
constexpr std::chrono::milliseconds kSeekLandsWithin { PictureClock::kSeekLandsWithinMs };
constexpr unsigned kLastPausedSeekWaitMs = 8000;

std::atomic<int> g_pausedSeeksToLose { 0 };

// How long a paused player keeps libVLC's paused media before it lets it go.
constexpr std::chrono::milliseconds kRestAfter { 2000 };

// libVLC's volume where none was set.
constexpr int kFullVolume = 100;

std::mutex& LivePlayersLock()
{
    static std::mutex lock;
    return lock;
}

std::set<const void*>& LivePlayers()
{
    static std::set<const void*> players;
    return players;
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

std::function<void(std::chrono::milliseconds)>& SeekWatchHookSlot()
{
    static std::function<void(std::chrono::milliseconds)> hook;
    return hook;
}

std::function<void()>& FindHookSlot()
{
    static std::function<void()> hook;
    return hook;
}

std::function<void(const std::function<bool()>&)>& CountLookHookSlot()
{
    static std::function<void(const std::function<bool()>&)> hook;
    return hook;
}

std::function<void()>& OwnPictureHookSlot()
{
    static std::function<void()> hook;
    return hook;
}

std::function<void()>& StandInWaitHookSlot()
{
    static std::function<void()> hook;
    return hook;
}

// A copy of a test hook, taken under the hooks' lock.
template <typename Hook>
Hook HookOf(Hook& slot)
{
    std::lock_guard guard(StartHookLock());
    return slot;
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
// How long each of the file's pictures lasts, for counting the pictures libVLC shows: as its header
// says, else as its pictures were measured. The measure's gaps are read at the file's start and
// end only, where a recording's stored order can leave one of two frames.
double FrameMs(const PictureFacts& picture)
{
    if (picture.frameMs > 0 || !picture.streams)
        return picture.frameMs;
    return picture.streams->longestFrame * 1000;
}

// How far clockwise a transform filter turns the picture: 0, 90, 180 or 270.
int FilterTurn(const std::string& option)
{
    if (option.find("transform") == std::string::npos)
        return 0;
    for (const int turn : { 90, 180, 270 })
        if (option.find("type=" + std::to_string(turn)) != std::string::npos)
            return turn;
    return 0;
}

// Whether an option has libVLC filter the picture (its own pictures of paused seeks would not be).
bool FiltersPicture(const std::string& option)
{
    return option.find("filter") != std::string::npos;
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

libvlc_instance_t* NewInstance(const std::string& option1, const std::string& option2,
                               const player_log::MediaListener* listener)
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
    player_log::Route(instance, listener);
    return instance;
}

// libVLC's option that has a media start `ms` into it, by its own clock.
std::string StartTimeOption(int64_t ms)
{
    char option[64];
    std::snprintf(option, sizeof(option), ":start-time=%.3f", static_cast<double>(std::max<int64_t>(0, ms)) / 1000.0);
    return option;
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

// Whether the file's clock goes back somewhere (two recordings joined byte by byte, the second
// stamped earlier): libVLC, reading the whole file, takes the earlier times for ones it played
// already and loops. A clock that only jumps forward plays through.
bool ClockGoesBack(const std::optional<StreamEnds>& streams)
{
    if (!streams)
        return false;
    const std::vector<ClockSegment>& stretches = streams->segments;
    for (size_t i = 1; i < stretches.size(); ++i)
        if (stretches[i].fileStart < stretches[i - 1].fileStart)
            return true;
    return false;
}

int64_t Milliseconds(double seconds)
{
    return std::llround(seconds * 1000);
}

// Whether the recording measured `measured` at `path`, whose clock jumps, is given to libVLC whole
// as if on one clock (ByteRangeMedia): an MPEG-TS whose measure names the parts of its stretches.
bool PlaysOnOneClock(const StreamEnds& measured, const std::string& path)
{
    return measured.ClockJumps() && !measured.parts.empty() && ByteRangeMedia::ReadsAsPackets(path);
}

// The key picture `key` that a reader of the measure's parts joined found (its byte counted from the
// start of its part) with its byte in the file: the part is the last that reads the picture stream
// `id` and plays from at or before the picture. Nothing where the part's bytes do not hold it.
std::optional<FrameReader::KeyFrame> InFile(const FrameReader::KeyFrame& key, int id, const StreamEnds& measured)
{
    const StretchPart* in = nullptr;
    for (const StretchPart& part : measured.parts)
        if (Milliseconds(part.playStart) <= key.ms + 1
            && std::find(part.streamIds.begin(), part.streamIds.end(), id) != part.streamIds.end())
            in = &part;
    if (in == nullptr || key.byte < 0)
        return std::nullopt;
    const int64_t byte = in->firstByte + key.byte;
    if (in->endByte >= 0 && byte >= in->endByte)
        return std::nullopt;
    return FrameReader::KeyFrame { key.dts, key.ms, byte };
}

// The stretch that plays at `ms` on the file's clock: the last one that starts at or before it.
size_t StretchAt(const std::vector<ClockSegment>& stretches, int64_t ms)
{
    size_t at = 0;
    for (size_t i = 1; i < stretches.size() && Milliseconds(stretches[i].playStart) <= ms; ++i)
        at = i;
    return at;
}

bool StandsPaused(const PlayerStatus& status)
{
    return status.state == PlayerState::Paused || status.state == PlayerState::Seeking
        || (status.state == PlayerState::Opening && status.pauseAsked) || (status.state == PlayerState::Ended && status.endHeld);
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
    m_ending = true;
    std::lock_guard guard(LivePlayersLock());
    LivePlayers().erase(this);
}

void CAVPlayer::SetStartHookForTesting(std::function<void()> hook)
{
    std::lock_guard guard(StartHookLock());
    StartHookSlot() = std::move(hook);
}

void CAVPlayer::LoseNextPausedSeeksForTesting(int count)
{
    g_pausedSeeksToLose = count;
}

void CAVPlayer::SetSeekWatchHookForTesting(std::function<void(std::chrono::milliseconds)> hook)
{
    std::lock_guard guard(StartHookLock());
    SeekWatchHookSlot() = std::move(hook);
}

void CAVPlayer::SetFindHookForTesting(std::function<void()> hook)
{
    std::lock_guard guard(StartHookLock());
    FindHookSlot() = std::move(hook);
}

void CAVPlayer::SetCountLookHookForTesting(std::function<void(const std::function<bool()>&)> hook)
{
    std::lock_guard guard(StartHookLock());
    CountLookHookSlot() = std::move(hook);
}

void CAVPlayer::SetOwnPictureHookForTesting(std::function<void()> hook)
{
    std::lock_guard guard(StartHookLock());
    OwnPictureHookSlot() = std::move(hook);
}

void CAVPlayer::SetStandInWaitHookForTesting(std::function<void()> hook)
{
    std::lock_guard guard(StartHookLock());
    StandInWaitHookSlot() = std::move(hook);
}

bool CAVPlayer::IsAlive(const void* player)
{
    std::lock_guard guard(LivePlayersLock());
    return LivePlayers().count(player) != 0;
}

void CAVPlayer::RunAndWait(const std::function<void()>& task)
{
    if (m_thread.IsCurrent()) {
        task();
        return;
    }
    std::mutex lock;
    platform::ConditionVariable ran;
    bool done = false;
    m_thread.Post([&task, &lock, &ran, &done] {
        task();
        std::lock_guard guard(lock);
        done = true;
        ran.NotifyAll();  // under the lock: the waiter's locals go once it has seen `done`
    });
    std::unique_lock guard(lock);
    ran.Wait(guard, [&done] { return done; });
}

// ---- what the other threads ask ----

unsigned CAVPlayer::AskOpen(Media media)
{
    const unsigned open = ++m_asks;
    m_asked = open;
    m_pausedAsked = false;
    m_thread.Post([this, media = std::move(media), open]() mutable { TakeOpen(std::move(media), open); });
    return open;
}

bool CAVPlayer::WaitForOpen(unsigned open)
{
    std::unique_lock guard(m_waitLock);
    m_opensDone.Wait(guard, [this, open] { return m_openDone >= open; });
    return m_openDone == open && m_openPlays;
}

bool CAVPlayer::OpenAndPlay(const std::string& path, int startPermille, const std::string& option1,
                            const std::string& option2, std::optional<PictureFacts> picture)
{
    Media media;
    media.path = path;
    media.startPermille = startPermille;
    media.option1 = option1;
    media.option2 = option2;
    media.picture = std::move(picture);
    return WaitForOpen(AskOpen(std::move(media)));
}

void CAVPlayer::AskStop()
{
    m_asked = ++m_asks;
    m_pausedAsked = false;
    m_thread.Post([this] { TakeStop(std::nullopt, false); });
}

void CAVPlayer::StopOpen(unsigned open)
{
    m_thread.Post([this, open] { TakeStop(open, false); });
}

void CAVPlayer::StopPlayback()
{
    m_asked = ++m_asks;
    m_pausedAsked = false;
    RunAndWait([this] { TakeStop(std::nullopt, false); });
}

void CAVPlayer::ShutdownEngine()
{
    m_asked = ++m_asks;
    m_pausedAsked = false;
    RunAndWait([this] { TakeStop(std::nullopt, true); });
}

void CAVPlayer::ResumePlayback()
{
    m_pausedAsked = false;
    TellPictureReplaced();  // a take waiting for a paused picture's stand-in waits no more
    m_thread.Post([this] {
        Apply(PlayerEvent::Play);
        if (m_status.state == PlayerState::Opening)
            m_frames->ReleaseSources();  // a pause asked while it started again held its pictures
    });
}

void CAVPlayer::PausePlayback()
{
    m_pausedAsked = true;
    // The picture on screen now is the one paused on: libVLC's output, late on a busy machine, goes
    // on showing pictures until the pause reaches it, and those stay off the screen. So does the
    // first picture of a media started again where its pictures were damaged, further on.
    if (m_state.load() == PlayerState::Playing || m_restarting.load())
        m_frames->HoldSources();
    m_thread.Post([this] {
        Apply(PlayerEvent::Pause);
        // It may have started again meanwhile, or opened: a new media's first picture shows.
        if (m_status.state == PlayerState::Opening && m_status.restarting)
            m_frames->HoldSources();
        else if (m_status.state == PlayerState::Opening)
            m_frames->ReleaseSources();
        NotifyPosition(m_mediaOpen);  // the page shows the time the picture stopped at
    });
}

void CAVPlayer::SetPositionPermille(float permille)
{
    if (!(permille >= 0 && permille <= 1000))
        return;
    AskSeek({ .position = permille / 1000.0f }, static_cast<int>(permille));
}

void CAVPlayer::SetPlaybackTimeMs(int ms)
{
    const int64_t length = MediaLengthMs();
    AskSeek({ .ms = std::max(0, ms) }, length > 0 ? static_cast<int>(std::clamp<int64_t>(ms * 1000LL / length, 0, 1000)) : -1);
}

void CAVPlayer::AskSeek(SeekAsked seek, int permille)
{
    {
        std::lock_guard guard(m_lock);
        m_askedSeek = { m_frames->FramesPublished(), permille };
    }
    const uint64_t serial = ++m_seeks;
    m_thread.Post([this, seek, serial] { TakeSeek(seek, serial); });
}

bool CAVPlayer::SetSubtitleFile(const std::string& path)
{
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(path, ignored))
        return false;  // libVLC would take any name and fail later, silently
    bool taken = false;
    RunAndWait([this, &path, &taken] {
        // A resting player (paused, libVLC let go) gives it to the media player it starts when it plays.
        const bool resting = !m_player && m_valid && m_status.damaged;
        taken = resting
             || (m_player
                 && Libraries().libvlc_media_player_add_slave(m_player, libvlc_media_slave_type_subtitle, FileUri(path).c_str(), true) == 0);
        if (!taken)
            return;
        m_media.subtitleFile = path;  // a media player started again for the media shows it too
        SetOwnPictures(false);  // the player's own pictures would show no subtitles
    });
    return taken;
}

void CAVPlayer::SetVolumeLevel(int volume)
{
    if (volume < 0)
        return;
    m_thread.Post([this, volume] {
        // Kept for a media player started again (a resting player has none until it plays).
        if (!m_valid)
            return;
        m_settings.volume = volume;
        if (m_player)
            Libraries().libvlc_audio_set_volume(m_player, volume);
    });
}

void CAVPlayer::SetPlaybackRate(float rate)
{
    m_thread.Post([this, rate] {
        if (!m_valid)
            return;
        m_settings.rate = rate;
        m_clock->SetRate(rate, PictureClock::Clock::now());
        if (m_player)
            Libraries().libvlc_media_player_set_rate(m_player, rate);
    });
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

void CAVPlayer::ApplyAdjust(int option, float value)
{
    m_thread.Post([this, option, value] {
        if (!m_valid)
            return;
        m_settings.adjust[static_cast<unsigned>(option)] = value;
        if (m_player) {
            Libraries().libvlc_video_set_adjust_int(m_player, libvlc_adjust_Enable, 1);
            Libraries().libvlc_video_set_adjust_float(m_player, static_cast<unsigned>(option), value);
        }
        SetOwnPictures(false);  // the player's own pictures would show the picture unadjusted
    });
}

void CAVPlayer::SetDisplayAspect(const std::string& aspect)
{
    m_thread.Post([this, aspect] {
        if (!m_valid)
            return;
        if (m_player)
            Libraries().libvlc_video_set_aspect_ratio(m_player, aspect.c_str());
        // The frames come through memory, where libVLC's own aspect does not reach: the paint applies it.
        m_frames->SetDisplayAspect(ParseAspect(aspect));
    });
}

// ---- queries ----

bool CAVPlayer::IsPlaybackActive()
{
    return m_active.load();
}

int64_t CAVPlayer::MediaLengthMs()
{
    return m_valid ? m_lengthMs.load() : 0;
}

int64_t CAVPlayer::PlaybackTimeMs()
{
    return m_valid ? ShownTimeMs() : 0;
}

int CAVPlayer::PositionPermille()
{
    const int64_t length = MediaLengthMs();
    if (length <= 0)
        return 0;
    // Where a seek asked since the picture shown goes: its picture comes a moment later.
    {
        std::lock_guard guard(m_lock);
        if (m_askedSeek.permille >= 0 && m_askedSeek.framesAtAsk == m_frames->FramesPublished())
            return m_askedSeek.permille;
    }
    return static_cast<int>(std::clamp<int64_t>(ShownTimeMs() * 1000 / length, 0, 1000));
}

int64_t CAVPlayer::ShownTimeMs()
{
    const std::shared_ptr<const VideoFrame> shown = m_frames->Latest();
    if (!shown)
        return std::max<int64_t>(0, m_clock->Peek(PictureClock::Clock::now()));
    return FoundTimeOf(*shown).value_or(std::max<int64_t>(0, shown->ms));
}

bool CAVPlayer::AwaitSeekShown(std::chrono::milliseconds patience)
{
    SKINUI_CHECK_BLOCKING_ALLOWED();
    std::unique_lock lock(m_waitLock);
    return m_pictureReplaced.WaitFor(lock, patience, [&] { return IsSeekShown() || m_ending.load(); });
}

void CAVPlayer::SeekShownUpTo(uint64_t seek)
{
    uint64_t shown = m_seeksShown.load();
    while (shown < seek && !m_seeksShown.compare_exchange_weak(shown, seek)) {
    }
    TellPictureReplaced();
}

bool CAVPlayer::IsShownTimeSettled()
{
    const std::shared_ptr<const VideoFrame> shown = m_frames->Latest();
    std::lock_guard guard(m_lock);
    return !shown || m_found.serial == shown->serial;
}

int64_t CAVPlayer::ShownPictureTimeMs()
{
    const std::shared_ptr<const VideoFrame> shown = m_frames->Latest();
    if (!shown)
        return 0;
    return PictureTimeMs(shown).value_or(std::max<int64_t>(0, shown->ms));
}

std::optional<int64_t> CAVPlayer::FoundTimeOf(const VideoFrame& shown) const
{
    std::lock_guard guard(m_lock);
    if (m_found.serial == shown.serial && m_found.ms >= 0)
        return m_found.ms;
    return std::nullopt;
}

std::optional<ShownFrameMatch> CAVPlayer::LooksUpTime(const VideoFrame& shown, int64_t placedMs,
                                                      const std::function<bool()>& abandoned)
{
    std::string path;
    {
        // The picture stays on screen past its media's end and its stop (until another file
        // opens): it is found in the file it came from all the same.
        std::lock_guard guard(m_lock);
        path = m_path;
    }
    std::optional<ShownFrameMatch> match;
    if (!path.empty())
        WithReader(path, [&](FrameReader& reader) {
            match = MatchShownFrame(reader, shown, placedMs, kShownFrameReachMs, m_filterTurn.load(), abandoned);
        });
    return match;
}

bool CAVPlayer::WithReader(const std::string& path, const std::function<void(FrameReader&)>& use)
{
    SKINUI_CHECK_BLOCKING_ALLOWED();
    const MediaLibraryCalls* av = MediaLibraries();
    if (av == nullptr)
        return false;
    std::lock_guard guard(m_readerLock);
    if (!m_reader || m_readerPath != path) {
        m_reader.reset();
        auto reader = std::make_unique<FrameReader>(*av, path, MeasuredStreams(path));
        if (!reader->Open())
            return false;
        m_reader = std::move(reader);
        m_readerPath = path;
    }
    use(*m_reader);
    return true;
}

std::optional<int64_t> CAVPlayer::PictureTimeMs(const std::shared_ptr<const VideoFrame>& shown)
{
    SKINUI_CHECK_BLOCKING_ALLOWED();
    if (!shown)
        return std::nullopt;
    if (const std::optional<int64_t> known = FoundTimeOf(*shown))
        return known;
    const int64_t placed = std::max<int64_t>(0, shown->ms);
    if (const auto hook = HookOf(FindHookSlot()))
        hook();
    const std::optional<int64_t> found = TimeOf(LooksUpTime(*shown, placed));
    {
        std::lock_guard guard(m_lock);
        m_found = { shown->serial, found.value_or(-1) };
    }
    if (found && *found != placed)
        NotifyPosition();
    return found;
}

bool CAVPlayer::AwaitStandIn(uint64_t serial, std::chrono::milliseconds patience)
{
    SKINUI_CHECK_BLOCKING_ALLOWED();
    if (const auto hook = HookOf(StandInWaitHookSlot()))
        hook();
    std::unique_lock lock(m_waitLock);
    return m_pictureReplaced.WaitFor(lock, patience, [&] {
        const std::shared_ptr<const VideoFrame> shown = m_frames->Latest();
        return !m_pausedAsked || !m_showsOwnPictures || !shown || shown->serial != serial;
    });
}

void CAVPlayer::SetOwnPictures(bool on)
{
    m_status.ownPictures = on;
    {
        std::lock_guard guard(m_waitLock);
        m_showsOwnPictures = on;
    }
    m_pictureReplaced.NotifyAll();  // no picture of its own stands in once they are off
}

void CAVPlayer::TellPictureReplaced()
{
    {
        std::lock_guard guard(m_waitLock);  // a waiter between its check and its wait hears of it
    }
    m_pictureReplaced.NotifyAll();
}

bool CAVPlayer::SetOutputWindow(HWND hwnd)
{
    if (!IsWindow(hwnd))
        return false;
    m_outputWnd = hwnd;
    m_messageWnd = ::GetParent(hwnd);
    return PlayerOutputWindow::Attach(hwnd, m_frames);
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

// ---- libVLC's events ----

void CAVPlayer::DispatchEvent(const libvlc_event_t* event, void* opaque)
{
    const auto* target = static_cast<const EventTarget*>(opaque);
    if (!target || !target->player || !event)
        return;
    CAVPlayer* player = target->player;
    const unsigned open = target->open;
    switch (event->type) {
    case libvlc_MediaPlayerPlaying:
        if (Handler handler = player->m_onPlaying.load())
            handler(player, open);
        break;
    case libvlc_MediaPlayerPositionChanged:
        if (Handler handler = player->m_onPosition.load())
            handler(player, open);
        break;
    case libvlc_MediaPlayerTimeChanged:
        // libVLC's clock on the file's clock. A seek while paused is noted by the seek itself; an
        // earlier media's clock is not this one's.
        if (player->m_open == open)
            player->ReportTime(event->u.media_player_time_changed.new_time + player->m_clockStartMs);
        return;
    case libvlc_MediaPlayerEndReached:
    case libvlc_MediaPlayerEncounteredError: break;
    default: return;
    }
    const int type = event->type;
    player->m_thread.Post([player, type, open] { player->OnNotice(type, open, 0); });
}

void CAVPlayer::ReportTime(int64_t ms)
{
    int64_t from = m_timesFromMs.load();
    if (from >= 0 && ms < from)
        return;
    if (from >= 0)
        m_timesFromMs.compare_exchange_strong(from, -1);
    m_clock->ReportWhilePlaying(ms, PictureClock::Clock::now());
}

void CAVPlayer::DispatchEventForTesting(int type, unsigned open, int64_t value)
{
    libvlc_event_t event {};
    event.type = type;
    if (type == kEventTimeChanged)
        event.u.media_player_time_changed.new_time = value;
    EventTarget target { this, open };
    DispatchEvent(&event, &target);
}

// ---- the player's thread ----

void CAVPlayer::TakeOpen(Media media, unsigned open)
{
    // Replaced before it ran by a newer open or a stop, or a stand-in for nothing asked that came
    // after something was.
    if (open != m_asked.load() || (media.firstAskOnly && open != 1)) {
        FinishOpen(open, false);
        return;
    }
    const int start = media.startPermille;
    m_media = std::move(media);
    m_mediaOpen = open;
    m_settings = {};  // a media asked anew starts as libVLC starts it, in the picture's own shape
    m_frames->SetDisplayAspect(0);
    m_startAgainMs = -1;
    SetOwnPictures(!FiltersPicture(m_media.option1) && !FiltersPicture(m_media.option2) && m_media.subtitleFile.empty());
    m_filterTurn = FilterTurn(m_media.option1) + FilterTurn(m_media.option2);
    m_timesFromMs = start > 0 && start <= 1000 ? std::numeric_limits<int64_t>::max() : -1;
    Apply(PlayerEvent::Open);
    if (m_status.state == PlayerState::Opening && start > 0 && start <= 1000) {
        m_seek = { .position = static_cast<float>(start) / 1000.0f };
        Apply(PlayerEvent::Seek);
    }
    // A stop or an open asked while this one ran wins: it is taken next.
    FinishOpen(open, m_status.state != PlayerState::Failed && m_status.state != PlayerState::Stopped && open == m_asked.load());
}

void CAVPlayer::FinishOpen(unsigned open, bool plays)
{
    {
        std::lock_guard guard(m_waitLock);
        m_openDone = std::max(m_openDone, open);
        m_openPlays = m_openDone == open && plays;
    }
    m_opensDone.NotifyAll();
}

void CAVPlayer::TakeStop(std::optional<unsigned> open, bool releaseInstance)
{
    if (open && *open != m_mediaOpen)
        return;  // another media plays since
    Apply(PlayerEvent::Stop);
    {
        std::lock_guard guard(m_readerLock);  // its decoder holds pictures of the file: it goes with it
        m_reader.reset();
    }
    if (releaseInstance && m_instance) {
        Libraries().libvlc_release(m_instance);
        m_instance = nullptr;
    }
}

void CAVPlayer::TakeSeek(SeekAsked seek, uint64_t serial)
{
    if (serial != m_seeks.load())
        return;  // a newer seek was asked: it replaces this one
    m_seek = seek;
    m_seekSerial = serial;
    Apply(PlayerEvent::Seek);
}

void CAVPlayer::Apply(PlayerEvent event)
{
    const PlayerStep step = NextPlayerStep(m_status, event);
    // Where it stands, as the state it stood in tells it: paused, the picture on screen.
    if (step.actions & player_action::kKeepPlace)
        m_startAgainMs = PlaceNow();
    m_status = step.next;
    ApplyActions(step.actions, event);
    PublishState();
    // The last picture may have come before the pause took hold: none comes after it to have its
    // time found.
    SettlePausedPicture();
    RestWhenSettled();
}

void CAVPlayer::ApplyActions(unsigned actions, PlayerEvent event)
{
    using namespace player_action;
    if (actions & kReleaseMedia)
        ReleaseMedia();
    if (actions & kRestMedia)
        RestMedia();
    if ((actions & kStartMedia) && !StartMedia()) {
        Apply(PlayerEvent::OpenFailed);
        return;
    }
    if (actions & kInvalidate)
        m_valid = false;
    if ((actions & kPauseOutput) && m_player) {
        Libraries().libvlc_media_player_set_pause(m_player, 1);
        ++m_holdGeneration;  // a hold of an earlier pause must not end this one's
        // libVLC's output goes on showing what its decoder had ready until the pause lands, a
        // picture or two past the one on screen: those stay off the screen, also for a pause
        // asked before the first picture.
        m_frames->HoldSources();
        if (m_source)
            m_source->WatchPause();
    }
    if ((actions & kResumeOutput) && m_player) {
        Libraries().libvlc_media_player_set_pause(m_player, 0);
        ++m_seekGeneration;  // what was done for a paused seek ends
        m_frames->ReleaseSources();
        if (m_source)
            m_source->SetHeld(false);
    }
    if (actions & kSeek)
        SendSeek();
    if (actions & kHoldSeek)
        HoldSeek();
    if (actions & kWatchSeek)
        WatchSeek(event);
    if (actions & kTellEnd)
        if (Handler handler = m_onEndReached.load())
            handler(this, m_mediaOpen);
}

void CAVPlayer::PublishState()
{
    m_state = m_status.state;
    m_restarting = m_status.state == PlayerState::Opening && m_status.restarting;
    m_active = m_status.state == PlayerState::Playing && m_valid;
    m_clock->SetPaused(StandsPaused(m_status), PictureClock::Clock::now());
}

bool CAVPlayer::StartMedia()
{
    const unsigned open = m_mediaOpen;
    const std::string& path = m_media.path;
    const int64_t startAgainMs = std::exchange(m_startAgainMs, -1);
    m_frames->ReleaseSources();  // a pause of the media before holds none of this one's pictures
    if (path != m_shownPath) {
        m_frames->Clear();  // never another file's picture beside this file's time
        m_shownPath = path;
    }
    const bool startsLater = m_media.startPermille > 0 && m_media.startPermille <= 1000;
    m_clock->Restart(startAgainMs >= 0 ? startAgainMs : startsLater ? -1 : 0);
    if (startAgainMs < 0)
        m_lengthMs = 0;
    libvlc_instance_t* instance = NewInstance(m_media.option1, m_media.option2, &m_mediaListener);
    if (m_instance)
        Libraries().libvlc_release(m_instance);  // a media player keeps its own reference to its instance
    m_instance = instance;
    std::error_code ignored;
    if (!instance || path.empty() || !std::filesystem::is_regular_file(path, ignored))
        return false;  // nothing to play: no player, no events
    // libVLC "plays" some files it cannot decode (starts, then ends at once); those are refused here.
    std::optional<PictureFacts> picture = m_media.picture ? m_media.picture : ReadPictureFacts(path);
    if (!picture)
        return false;
    m_clock->EndAt(picture->LastPictureMs());

    libvlc_media_t* media = NewMedia(instance, *picture, startAgainMs >= 0 ? startAgainMs : KeptSeekMs(), startAgainMs >= 0);
    if (media && m_startsAtMs >= 0) {
        // It starts at the key picture before the place: its pictures are counted from there, and
        // its times from before that picture are of its clock settling.
        m_clock->Restart(m_startsAtMs);
        m_clock->EndAt(picture->LastPictureMs());
        m_timesFromMs = m_startsAtMs;
    } else if (media && startAgainMs >= 0 && (m_stretches.empty() || startAgainMs > Milliseconds(m_stretches[m_stretch].playStart))) {
        // libVLC's clock reads 0 where the file's reads m_clockStartMs. Its times from before the
        // place are of the start, before the start's seek went.
        // libVLC starts a picture short of the time asked: half a picture on, it starts at the picture
        // of the place.
        const auto half = std::llround(FrameMs(*picture) / 2);
        Libraries().libvlc_media_add_option(media, StartTimeOption(startAgainMs - m_clockStartMs + half).c_str());
        m_clock->MarkLibVlcSeek();
        m_timesFromMs = std::max<int64_t>(0, startAgainMs - kSeekLandsWithin.count());
    } else if (media && !m_stretches.empty() && m_timesFromMs.load() < 0) {
        // A stretch's media tells times from before its first picture while its clock settles:
        // those are not of the stretch's pictures.
        m_timesFromMs = Milliseconds(m_stretches[m_stretch].playStart);
    }
    libvlc_media_player_t* player = media ? Libraries().libvlc_media_player_new_from_media(media) : nullptr;
    if (media)
        Libraries().libvlc_media_release(media);
    if (!player)
        return false;
    // Each new picture tells the page when what it shows beside the picture must change (it
    // reached another second, or it changed while paused), and the player's thread that it came.
    // A media started at a seek's place shows the pictures of every seek taken before it; one playing
    // shows those of the seeks given to libVLC (a paused one's is confirmed by its looks).
    m_seekSent = m_seekSerial;
    const unsigned started = ++m_mediaStarts;
    auto shown = [this, open, started, lastSecond = int64_t { -1 }](const VideoFrame& frame) mutable {
        // The first picture of a media started again (at a seek's place) is news too.
        const int64_t second = frame.ms < 0 ? -1 : frame.ms / 1000;
        const bool newSecond = second != lastSecond;
        lastSecond = second;
        if (newSecond || m_clock->Paused())
            NotifyPosition(open);
        m_thread.Post([this, open, started] { OnPictureShown(open, started); });
    };
    auto paused = [this, open] {
        NotifyPosition(open);
        m_thread.Post([this, open] {
            if (open == m_mediaOpen)
                Apply(PlayerEvent::PauseTaken);
        });
    };
    m_source = std::make_unique<VideoFrameSource>(m_frames, picture->aspect, m_filterTurn % 180 != 0,
                                                  m_clock, FrameMs(*picture), std::move(shown), std::move(paused));
    // Started at a key picture before the place, it goes there unseen and unheard.
    const bool goesUnseen = m_startsAtMs >= 0 && startAgainMs > m_startsAtMs;
    if (goesUnseen)
        m_source->ShowFrom(m_startsAtMs, startAgainMs, [this, source = m_source.get()] {
            m_thread.Post([this, source] {
                if (source == m_source.get() && m_player)
                    Libraries().libvlc_audio_set_volume(m_player, m_settings.volume >= 0 ? m_settings.volume : kFullVolume);
            });
        });
    m_liveSource = m_source.get();
    Libraries().libvlc_video_set_callbacks(player, VideoFrameSource::Lock, nullptr, VideoFrameSource::Display, m_source.get());
    Libraries().libvlc_video_set_format_callbacks(player, VideoFrameSource::Setup, VideoFrameSource::Cleanup);
    m_events = std::make_unique<EventTarget>(EventTarget { this, open });
    AttachEvents(player, m_events.get());  // before starting, so that a quick "playing" is not missed
    m_player = player;
    {
        std::lock_guard guard(m_lock);
        m_path = path;
        m_lastPictureMs = picture->LastPictureMs();
        m_streams = picture->streams;
    }
    m_pictureAspect = picture->aspect;
    // The flag is set first, so an end that comes at once is not undone.
    m_valid = true;
    m_open = open;
    if (const std::function<void()> hook = StartHook())
        hook();
    // What was set holds for the media started again, wherever it starts (a paused seek of a resting
    // or damaged player starts it at the seek).
    ApplySettings();
    if (Libraries().libvlc_media_player_play(player) != 0)
        return false;
    if (!m_media.subtitleFile.empty())
        Libraries().libvlc_media_player_add_slave(player, libvlc_media_slave_type_subtitle, FileUri(m_media.subtitleFile).c_str(), true);
    if (goesUnseen)
        Libraries().libvlc_audio_set_volume(player, 0);
    else if (m_settings.volume >= 0)
        Libraries().libvlc_audio_set_volume(player, m_settings.volume);
    return true;
}

libvlc_media_t* CAVPlayer::NewMedia(libvlc_instance_t* instance, const PictureFacts& picture, int64_t placeMs, bool atKey)
{
    m_fileClockStartMs = picture.clockStartMs;
    m_clockStartMs = picture.clockStartMs;
    m_startsAtMs = -1;
    m_startsAtKeys = picture.streams && picture.streams->seeksByClock;
    const bool joined = picture.streams && PlaysOnOneClock(*picture.streams, m_media.path);
    m_stretches = !joined && ClockGoesBack(picture.streams) ? picture.streams->segments : std::vector<ClockSegment> {};
    if (!m_stretches.empty()) {
        m_stretch = StretchAt(m_stretches, placeMs);
        m_stretchesMs = Milliseconds(picture.streams->Seconds());
    }
    const bool inStretch = !m_stretches.empty();
    const ClockSegment whole {};
    const ClockSegment& stretch = inStretch ? m_stretches[m_stretch] : whole;
    const std::optional<FrameReader::KeyFrame> key = atKey && m_startsAtKeys && placeMs > Milliseconds(stretch.playStart)
                                                         ? KeyFrameIn(stretch, inStretch, *picture.streams, placeMs)
                                                         : std::nullopt;
    if (!inStretch && !key && !joined)
        return Libraries().libvlc_media_new_path(instance, m_media.path.c_str());
    // libVLC reads the stretch's bytes alone (from the key picture on), as a file of one clock that
    // starts where they start; or the whole recording (from the key picture on), its clock joined.
    const int64_t startMs = key ? key->ms : Milliseconds(stretch.playStart);
    m_clockStartMs = startMs + picture.clockStartMs;
    m_startsAtMs = key ? key->ms : -1;
    if (joined)
        m_stretchBytes = std::make_unique<ByteRangeMedia>(m_media.path, key ? key->byte : 0, *picture.streams);
    else
        m_stretchBytes = std::make_unique<ByteRangeMedia>(m_media.path, key ? key->byte : stretch.firstByte,
                                                          inStretch ? stretch.endByte : -1, stretch.firstByte);
    return m_stretchBytes->NewMedia(instance);
}

std::optional<FrameReader::KeyFrame> CAVPlayer::KeyFrameIn(const ClockSegment& stretch, bool inStretch,
                                                           const StreamEnds& measured, int64_t ms)
{
    // A reader of its own: the player's kept reader may be busy with the looks of a picture.
    std::optional<FrameReader::KeyFrame> key;
    if (!inStretch && (!measured.ClockJumps() || PlaysOnOneClock(measured, m_media.path)) && MediaLibraries() != nullptr) {
        // A recording whose clock jumps is read as its parts joined: the key picture's byte counts
        // from the start of the part it lies in.
        FrameReader reader(*MediaLibraries(), m_media.path, measured);
        if (reader.Open())
            key = reader.KeyFrameBefore(ms);
        if (key && !measured.parts.empty())
            key = InFile(*key, reader.StreamId(), measured);
    } else if (inStretch && MediaLibraries() != nullptr) {
        // The stretch's bytes read alone, as libVLC reads them: their times run from the stretch's start.
        StreamEnds alone;
        alone.seeksByClock = true;
        const std::string bytes = "subfile,,start," + std::to_string(stretch.firstByte) + ",end,"
                                + std::to_string(std::max<int64_t>(0, stretch.endByte)) + ",,:file:" + m_media.path;
        FrameReader reader(*MediaLibraries(), bytes, alone);
        if (reader.Open()) {
            // The bytes count from their container's start; the stretch's own timestamp at its start
            // is where it plays on the measure's clock.
            double offsetMs = reader.ContainerStartMs() - stretch.fileStart * 1000;
            if (measured.clockWrap > 0)
                offsetMs -= measured.clockWrap * 1000 * std::round(offsetMs / (measured.clockWrap * 1000));
            const int64_t from = Milliseconds(stretch.playStart) + std::llround(offsetMs);
            key = reader.KeyFrameBefore(ms - from);
            if (key)
                key = FrameReader::KeyFrame { key->dts, key->ms + from, key->byte + stretch.firstByte };
        }
    }
    // A key picture whose bytes are not known, or at the start, is no place to start from.
    if (key && (key->byte <= stretch.firstByte || key->ms <= Milliseconds(stretch.playStart)))
        return std::nullopt;
    return key;
}

int64_t CAVPlayer::KeptSeekMs() const
{
    if (!m_status.seekKept)
        return 0;
    if (m_seek.ms >= 0)
        return m_seek.ms;
    return m_seek.position > 0 ? std::llround(std::min(m_seek.position, 1.0f) * static_cast<double>(m_stretchesMs)) : 0;
}

void CAVPlayer::SeekInStretches()
{
    if (StretchAt(m_stretches, m_seekMs) == m_stretch) {
        Libraries().libvlc_media_player_set_time(m_player, std::max<int64_t>(0, m_seekMs - m_clockStartMs));
        return;
    }
    m_startAgainMs = m_seekMs;
    Apply(PlayerEvent::OtherStretch);
}

void CAVPlayer::ApplySettings()
{
    Libraries().libvlc_media_player_set_rate(m_player, m_settings.rate);
    m_clock->SetRate(m_settings.rate, PictureClock::Clock::now());
    if (m_settings.adjust.empty())
        return;
    Libraries().libvlc_video_set_adjust_int(m_player, libvlc_adjust_Enable, 1);
    for (const auto& [option, value] : m_settings.adjust)
        Libraries().libvlc_video_set_adjust_float(m_player, option, value);
}

int64_t CAVPlayer::PlaceNow() const
{
    // Paused, the picture on screen, where its time is known.
    if (const std::shared_ptr<const VideoFrame> shown = m_frames->Latest(); shown && StandsPaused(m_status))
        if (const std::optional<int64_t> known = FoundTimeOf(*shown))
            return *known;
    // libVLC's clock, where the sound is: its pictures run seconds behind it when they were dropped.
    return m_clock->Peek(PictureClock::Clock::now());
}

void CAVPlayer::DecoderDropped(void* target)
{
    auto* self = static_cast<CAVPlayer*>(target);
    VideoFrameSource* source = self->m_liveSource.load();
    // From now on none of this media player's pictures is shown: the ones to come are smears.
    if (source == nullptr || !source->MarkDamaged())
        return;
    const unsigned open = self->m_open.load();
    self->m_thread.Post([self, source, open] {
        if (source == self->m_source.get() && open == self->m_mediaOpen)
            self->Apply(PlayerEvent::PicturesDamaged);
    });
}

void CAVPlayer::SeekRefused(void* target)
{
    auto* self = static_cast<CAVPlayer*>(target);
    if (self->m_open.load() == 0)
        return;
    // Its reports tell where it plays, also those far from the place asked: none is left out.
    self->m_timesFromMs = -1;
    self->m_clock->SeekRefused();
}

void CAVPlayer::ReleaseMedia()
{
    m_resting = false;
    m_open = 0;
    ++m_seekGeneration;
    ++m_holdGeneration;
    if (!m_player)
        return;
    SKINUI_CHECK_BLOCKING_ALLOWED();
    DetachEvents(m_player, m_events.get());  // waits for a callback in progress
    Libraries().libvlc_media_player_stop(m_player);
    Libraries().libvlc_media_player_release(m_player);
    m_player = nullptr;
    m_liveSource = nullptr;
    m_source.reset();  // only now: libVLC's video and decoder threads are gone
    m_stretchBytes.reset();  // and its input thread
    m_events.reset();
}

void CAVPlayer::RestMedia()
{
    const unsigned open = m_open.load();
    ReleaseMedia();
    m_open = open;  // the page's messages of this open still count: it is paused, not gone
    m_resting = true;
}

bool CAVPlayer::MayRest() const
{
    if (m_status.state != PlayerState::Paused || m_status.landing || !m_player || m_ownPending || m_ending)
        return false;
    const std::shared_ptr<const VideoFrame> shown = m_frames->Latest();
    if (!shown)
        return false;
    if (FoundTimeOf(*shown))
        return true;
    // libVLC's filtered picture (turned, its contrast changed) seldom looks like any of the file's:
    // looked for in vain, it plays again from the paused clock, which it shows.
    std::lock_guard guard(m_lock);
    return !m_status.ownPictures && m_found.serial == shown->serial;
}

void CAVPlayer::RestWhenSettled()
{
    if (m_restPending || !MayRest())
        return;
    // Not at once: a pause played on again soon goes on from libVLC's paused media at once.
    m_restPending = true;
    m_thread.PostAfter(kRestAfter, [this] {
        m_restPending = false;
        if (MayRest())
            Apply(PlayerEvent::Rest);
    });
}

int64_t CAVPlayer::LengthOnThread() const
{
    if (!m_stretches.empty())
        return m_player ? m_stretchesMs : 0;  // libVLC knows the length of the stretch it plays only
    if (m_startsAtMs >= 0)
        return m_lengthMs.load();  // libVLC knows the length of the bytes from the key picture on only
    return m_player ? std::max<int64_t>(0, Libraries().libvlc_media_player_get_length(m_player)) : 0;
}

void CAVPlayer::NoteLength()
{
    if (const int64_t length = LengthOnThread(); length > 0)
        m_lengthMs = length;
}

void CAVPlayer::SendSeek()
{
    // A seek to the very end goes to the last picture's time, where the file's measure knows it.
    int64_t lastPicture = -1;
    {
        std::lock_guard guard(m_lock);
        lastPicture = m_lastPictureMs;
    }
    if (m_seek.position >= 1 && lastPicture >= 0)
        m_seek = { .ms = static_cast<int>(lastPicture) };
    const int64_t length = m_player ? LengthOnThread() : m_lengthMs.load();
    const float position = std::min(m_seek.position, kFurthestSeek);
    // A file played stretch by stretch counts its positions on its own clock.
    const int64_t positionStart = m_stretches.empty() ? m_fileClockStartMs : 0;
    m_seekMs = m_seek.ms >= 0 ? m_seek.ms
             : length > 0     ? std::max<int64_t>(0, std::llround(position * static_cast<double>(length)) + positionStart)
                              : -1;
    ++m_seekGeneration;
    m_framesAtSeek = m_frames->FramesPublished();
    m_frames->ReleaseSources();  // the picture of the place asked shows
    const bool paused = StandsPaused(m_status);
    m_seekLeftMs = m_seekMs >= 0 ? ShownTimeMs() : -1;
    const bool measured = m_startsAtKeys || (m_media.picture && m_media.picture->streams);
    if (!paused && m_player && m_seekMs >= 0 && measured) {
        // A seek while playing a file whose measure the page took starts the media again at the
        // place, as play after a paused seek does. libVLC's own seek by time lands a second or more
        // from the place in a file that seeks by its clock (such a file starts at the key picture
        // before the place, and goes there unseen), and in any file its output then shows the
        // pictures now on time, now a frame late, while its clock runs ahead of them: which picture
        // is on screen could not be told from the beat of the pictures. Until the place's first
        // picture the pictures of the place left go on, with their time. (Without a measure, the
        // place may lie past a last picture no header tells of: libVLC's own seek ends there.)
        m_startAgainMs = m_seekMs;
        Apply(PlayerEvent::OtherStretch);
        return;
    }
    // The clock is placed before libVLC hears of the seek, which it may refuse at once (SeekRefused).
    // A paused player reports no new time for a seek (and libVLC takes the seek in its own time):
    // the pictures of the new place are placed there all the same.
    if (m_seekMs >= 0)
        m_clock->Report(m_seekMs, PictureClock::Clock::now());
    // libVLC takes a seek in its own time and tells the times before it meanwhile: those of an open's
    // start are left out until one near the start asked comes (libVLC lands a second away at worst).
    if (m_timesFromMs.load() >= 0)
        m_timesFromMs = m_seekMs >= 0 ? std::max<int64_t>(0, m_seekMs - kSeekLandsWithin.count()) : -1;
    // Paused, a preview that shows its own pictures leaves libVLC where it stands (or at rest): its
    // decoding of the place would only take the processor from the player's own picture. The media
    // starts again at the picture on screen when it plays.
    if (paused && m_status.ownPictures && m_seekMs >= 0) {
        Apply(PlayerEvent::LeftBehind);
        return;
    }
    if (!m_player)
        return;
    m_seekSent = m_seekSerial;  // a picture shown from here on is of the place
    if (paused && g_pausedSeeksToLose.load() > 0) {
        --g_pausedSeeksToLose;  // a test's: libVLC lost this one
    } else if (!m_stretches.empty() && m_seekMs >= 0) {
        SeekInStretches();
    } else if (m_seek.ms >= 0) {
        Libraries().libvlc_media_player_set_time(m_player, std::max<int64_t>(0, m_seek.ms - m_clockStartMs));
    } else {
        m_clock->MarkLibVlcSeek();  // also where the length, and so the place, is not known yet
        Libraries().libvlc_media_player_set_position(m_player, position);
    }
}

void CAVPlayer::HoldSeek()
{
    const unsigned hold = ++m_holdGeneration;
    // libVLC does not always show its picture again once paused: a seek held longer than a pause
    // takes to land goes then.
    m_thread.PostAfter(kPauseLandsWithin, [this, hold] {
        if (hold == m_holdGeneration && !m_ending)
            Apply(PlayerEvent::PauseTaken);
    });
}

void CAVPlayer::WatchSeek(PlayerEvent event)
{
    if (m_status.ownPictures) {
        DecodeOwnPicture();
        return;
    }
    // Now and then libVLC's decoder pauses before it reaches the place asked and shows nothing, for
    // good (a still clip sent far on, paused and sent elsewhere at once, on a quiet machine); the
    // same seek made again shows it.
    m_watchMs = event == PlayerEvent::SeekLost ? m_watchMs * 2 : kFirstPausedSeekWaitMs;
    if (m_watchMs > kLastPausedSeekWaitMs)
        return;
    if (const auto hook = HookOf(SeekWatchHookSlot()))
        hook(std::chrono::milliseconds(m_watchMs));
    const unsigned seek = m_seekGeneration;
    m_thread.PostAfter(std::chrono::milliseconds(m_watchMs), [this, seek] {
        if (seek == m_seekGeneration && !m_ending)
            Apply(PlayerEvent::SeekLost);  // still seeking: its picture has not come
    });
}

void CAVPlayer::DecodeOwnPicture()
{
    const unsigned seek = m_seekGeneration;
    if (m_seekMs < 0 || m_ending)
        return;  // its place is not known: libVLC's picture shows
    if (m_source)
        m_source->SetHeld(true);  // libVLC's pictures of this seek (or of before it) stay off the screen
    m_ownPending = true;
    // The output's size as its window last told it: this thread never asks the window.
    const SIZE output = m_frames->OutputSize();
    const SIZE box { output.cx > 0 ? output.cx : 640, output.cy > 0 ? output.cy : 360 };
    std::string path;
    {
        std::lock_guard guard(m_lock);
        path = m_path;
    }
    m_decoding.Post([this, seek, asked = m_seeks.load(), ms = m_seekMs, path, box, aspect = m_pictureAspect] {
        if (seek != m_seekGeneration.load())
            return;  // a newer seek came before this one was decoded
        if (const auto hook = HookOf(OwnPictureHookSlot()))
            hook();
        // A decode that a newer seek replaced is given up: the newer one's picture is the one wanted.
        const auto replaced = [this, seek] { return seek != m_seekGeneration.load() || m_ending.load(); };
        std::shared_ptr<VideoFrame> picture;
        WithReader(path, [&](FrameReader& reader) { picture = DecodePictureAt(reader, ms, box, aspect, replaced); });
        m_thread.Post([this, seek, asked, picture = std::move(picture)]() mutable {
            OnOwnPicture(seek, asked, std::move(picture));
        });
    });
}

void CAVPlayer::OnOwnPicture(unsigned seek, uint64_t asked, std::shared_ptr<VideoFrame> picture)
{
    const bool seeking = m_status.state == PlayerState::Seeking;
    if (seek != m_seekGeneration || !(seeking || m_status.state == PlayerState::Paused))
        return;
    m_ownPending = false;
    // A seek asked meanwhile (a slider click just after a pause) is on its way to this thread: the
    // picture of the place left would show for a moment, and the page's thumb and label with it,
    // and be taken for the place asked. The seek's own picture comes instead.
    if (asked != m_seeks.load())
        return;
    if (!picture) {
        if (m_source)
            m_source->SetHeld(false);  // libVLC's picture, when it comes, is the one shown
        return;
    }
    const int64_t ms = picture->ms;
    m_ownSerial = m_frames->Publish(std::move(picture));
    {
        std::lock_guard guard(m_lock);
        m_found = { m_ownSerial, ms };
    }
    SeekShownUpTo(asked);
    if (seeking)
        Apply(PlayerEvent::SeekShown);
    NotifyPosition(m_mediaOpen);
}

void CAVPlayer::ShowOwnPausedPicture()
{
    if (!m_status.ownPictures || m_status.state != PlayerState::Paused || m_ownPending)
        return;
    const std::shared_ptr<const VideoFrame> shown = m_frames->Latest();
    if (!shown || shown->serial == m_ownSerial)
        return;
    {
        std::lock_guard guard(m_lock);
        // Its time is being found by its looks (this runs again then), or was: the picture the
        // user paused on stays.
        if (m_found.serial != shown->serial || m_found.ms >= 0)
            return;
    }
    m_seekMs = std::max<int64_t>(0, shown->ms);
    ++m_seekGeneration;  // a paused seek made later replaces this picture
    DecodeOwnPicture();
}

void CAVPlayer::OnNotice(int type, unsigned open, int64_t)
{
    if (open != m_mediaOpen || !m_player)
        return;  // an event of a media this player no longer plays
    switch (type) {
    case libvlc_MediaPlayerPlaying:
    case libvlc_MediaPlayerPositionChanged:
        NoteLength();
        TryFirstPicture();
        break;
    case libvlc_MediaPlayerEndReached:
        if (m_stretch + 1 < m_stretches.size()) {
            m_startAgainMs = Milliseconds(m_stretches[m_stretch + 1].playStart);  // the file plays on
            Apply(PlayerEvent::OtherStretch);
            break;
        }
        Apply(PlayerEvent::EndReached);
        break;
    case libvlc_MediaPlayerEncounteredError: Apply(PlayerEvent::Error); break;
    default: break;
    }
}

void CAVPlayer::OnPictureShown(unsigned open, unsigned started)
{
    if (open != m_mediaOpen)
        return;
    // A picture of a media player let go since (the media started again at a seek's place) is of
    // the place left, not of the seek.
    if (!StandsPaused(m_status) && started == m_mediaStarts)
        SeekShownUpTo(m_seekSent);
    TryFirstPicture();
    ConfirmSeekPicture();
    SettlePausedPicture();
    PlaceTheCount();
}

// The first picture after an open or a seek is counted from where the clock stands when it comes;
// on a busy machine it comes seconds late, and every picture after it would be counted that far
// ahead of itself. Its looks tell where it is, where they name the picture itself. Just after a seek
// libVLC can still show pictures of the place it left: one found before the place the media was put
// at is such a picture, and the next is looked at. So is the next where a picture's looks name
// none; a few at most. Once placed, a picture is looked at again where the count strays further
// from the clock: libVLC's output can leave pictures unshown without a word, and the count then
// falls behind the pictures (on a busy machine it is the pictures that do).
void CAVPlayer::PlaceTheCount()
{
    const std::shared_ptr<const VideoFrame> shown = m_frames->Latest();
    const uint64_t placing = m_clock->Placings();
    if (m_status.state != PlayerState::Playing || m_ending || m_placingCount || !shown || shown->placing != placing
        || shown->ms < 0 || shown->clockMs < 0)
        return;
    if (placing != m_countPlacing) {
        m_countPlacing = placing;
        m_countTries = 0;
        m_countStrayMs = kCountStrayMs;
    }
    const bool placed = m_countTries >= kCountTries;
    if (placed && !LooksAgainAt(*shown))
        return;
    if (!placed)
        ++m_countTries;
    m_placingCount = true;
    // A picture looked at again is near its count (a few seconds behind it where the pictures now
    // come late), or on towards the clock: further away, another picture of the file looks the same.
    const int64_t from = placed ? shown->ms - PictureSequence::kFurthestBehindMs / 2 : m_clock->PlacedMs() - kSeekLandsWithin.count();
    const int64_t to = placed ? shown->clockMs + kSeekLandsWithin.count() : std::numeric_limits<int64_t>::max();
    m_decoding.Post([this, shown, placing, placed, from, to, placedMs = m_clock->PlacedMs(), open = m_mediaOpen] {
        // Paused, the count waits: the paused picture's own time is looked for on this thread, and
        // a look at a picture before it would only keep the user waiting for that; so would a look
        // at a picture of the place a seek left, while the seek's first picture waits for its own.
        const auto abandoned = [this, placing] {
            return m_ending.load() || m_pausedAsked.load() || m_clock->Placings() != placing;
        };
        if (const auto hook = HookOf(CountLookHookSlot()))
            hook(abandoned);
        const std::optional<ShownFrameMatch> found = abandoned() ? std::nullopt : LooksUpTime(*shown, shown->ms, abandoned);
        const bool places = found && found->ms >= from && found->ms <= to && (placed || !OfThePlaceLeft(found->ms, placedMs))
                          && (found->same || (placed && LeftUnshown(*shown, found->ms)));
        m_thread.Post([this, shown, placing, foundMs = places ? found->ms : -1, open, looked = found || !abandoned()] {
            m_placingCount = false;
            if (looked && open == m_mediaOpen && m_source && placing == m_countPlacing)
                CountLookedAt(*shown, foundMs);
        });
    });
}

bool CAVPlayer::OfThePlaceLeft(int64_t foundMs, int64_t placedMs) const
{
    const int64_t left = m_seekLeftMs.load();
    return left >= 0 && placedMs >= 0 && std::llabs(foundMs - left) < std::llabs(foundMs - placedMs);
}

bool CAVPlayer::LeftUnshown(const VideoFrame& shown, int64_t foundMs)
{
    return foundMs >= shown.ms + PictureSequence::kUnshownMs && foundMs <= shown.clockMs + PictureSequence::kUnshownMs;
}

bool CAVPlayer::LooksAgainAt(const VideoFrame& shown) const
{
    // A still scene's pictures all look the same: looks cannot tell which of them one is, and the
    // count of a still scene strays as libVLC's output shows fewer of them (the same picture again
    // is not counted unless it comes at once).
    if (shown.likeTheOneBefore)
        return false;
    if (std::llabs(shown.clockMs - shown.ms - m_countBehindMs) >= m_countStrayMs)
        return true;
    // Pictures placed by the clock cannot stray from it: now and then one is looked at, in case
    // libVLC's output now shows every picture late rather than some not at all.
    return shown.followsClock && shown.clockMs - m_countLookedAtMs >= 4 * m_countStrayMs;
}

void CAVPlayer::CountLookedAt(const VideoFrame& shown, int64_t foundMs)
{
    const bool placed = m_countTries >= kCountTries;
    if (foundMs >= 0) {
        m_countTries = kCountTries;
        m_source->CountFound(shown, foundMs);
    }
    if (m_countTries < kCountTries)
        return;  // the next picture is looked at
    // Found where it was counted (or not found), the pictures came late, not unshown: looking again
    // each time the count strays as far would only load a busy machine further.
    const bool moved = foundMs >= 0 && 2 * std::llabs(foundMs - shown.ms) >= m_countStrayMs;
    if (placed)
        m_countStrayMs = moved ? kCountStrayMs : std::min(2 * m_countStrayMs, PictureSequence::kFurthestBehindMs);
    m_countBehindMs = shown.clockMs - (foundMs >= 0 ? foundMs : shown.ms);
    m_countLookedAtMs = shown.clockMs;
}

void CAVPlayer::ConfirmSeekPicture()
{
    if (m_status.state != PlayerState::Seeking || m_ownPending || m_frames->FramesPublished() <= m_framesAtSeek)
        return;
    const std::shared_ptr<const VideoFrame> shown = m_frames->Latest();
    bool found = false;
    int64_t foundMs = -1;
    {
        std::lock_guard guard(m_lock);
        found = shown && m_found.serial == shown->serial;
        foundMs = m_found.ms;
    }
    if (m_seekMs >= 0 && !found)
        return;  // its time is being found by its looks: this runs again then
    // One its looks do not name near the place asked is not its picture: the watch makes it again.
    if (m_seekMs < 0 || (foundMs >= 0 && std::llabs(foundMs - m_seekMs) <= kSeekLandsWithin.count())) {
        SeekShownUpTo(m_seekSerial);
        Apply(PlayerEvent::SeekShown);
    }
}

void CAVPlayer::TryFirstPicture()
{
    if (m_status.state != PlayerState::Opening || !m_player || !m_source || m_source->PicturesCome() == 0
        || !Libraries().libvlc_media_player_can_pause(m_player))
        return;
    NoteLength();
    Apply(PlayerEvent::FirstPicture);
}

// The file is measured once for all its pictures (a file written to a pipe is read to its end).
StreamEnds CAVPlayer::MeasuredStreams(const std::string& path)
{
    std::lock_guard measuring(m_measureLock);
    {
        std::lock_guard guard(m_lock);
        if (m_path == path && m_streams)
            return *m_streams;
    }
    const StreamEnds streams = MediaProbe::MeasureStreams(platform::Utf8ToWide(path));
    std::lock_guard guard(m_lock);
    if (m_path == path)
        m_streams = streams;
    return streams;
}

void CAVPlayer::SettlePausedPicture()
{
    if (!StandsPaused(m_status) || m_status.state == PlayerState::Opening || m_ending || IsShownTimeSettled()
        || m_settling.exchange(true))
        return;
    m_decoding.Post([this] {
        // A picture that came while this one was found (a seek made while paused) is found too.
        do {
            if (!m_ending) {
                ShownPictureTimeMs();
                m_thread.Post([this] {
                    ConfirmSeekPicture();
                    ShowOwnPausedPicture();
                    RestWhenSettled();
                });
            }
            m_settling = false;
        } while (!m_ending && m_pausedAsked && !IsShownTimeSettled() && !m_settling.exchange(true));
    });
}
