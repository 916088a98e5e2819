#pragma once
// The states of a preview player and what each event does in each of them, as one pure function:
// the player's own thread looks every event up here and carries out the actions it names, so the
// rules can be read, and walked by a test, without libVLC.
//
// Opening: a media was asked of libVLC and has not shown its first picture yet. libVLC stops a
//   media it cannot pause yet, and paused before its first picture it shows none, not even for a
//   seek: a pause and one seek asked meanwhile are kept and taken with the first picture.
// Playing.
// Paused: libVLC was given the pause. While `landing` its output has not yet shown that it took
//   it, and a seek made then can leave a picture decoded before the seek on screen: a seek waits
//   for the pause to land (at most a while), unless the player shows its own pictures for seeks.
// Seeking: paused, a seek was made and its picture has not come yet.
// Ended: the media played to its end. An end that comes while paused (a seek to the very end) is
//   held: the picture stands, the player stays valid with its time, the page hears of the end only
//   when it plays again, and a seek starts the media again, paused at the place asked.
// Failed: libVLC could not start the media, or reported an error while it played.
// Stopped: nothing is open.
// Only an open and a stop leave Stopped and Failed; every other event leaves them as they are.
//
// Damaged pictures: libVLC's decoder, late for seconds on a busy machine, drops pictures undecoded,
// and every picture decoded after one of them is a smear until the next key picture. From then on
// none of libVLC's pictures is shown, and the media starts again where it stands, with what was set
// for it (a fresh decoder starts from a key picture): at once while it plays or opens, and when it
// plays again while it is paused (the paused picture is the last whole one, or the player's own).
// A pause asked while it starts again is taken at the picture on screen, the last whole one: the
// media started again pauses at its first picture, which stays off the screen, and starts again
// where the picture on screen stands when it plays.
//
// Resting: paused on a picture whose time is known, libVLC's media player is let go (libVLC,
// paused, goes on drawing its picture again several times a second), and the media starts again at
// the picture on screen when it plays, as it does where libVLC was left behind by paused seeks the
// player showed itself. A paused seek of a resting player that shows libVLC's pictures (a filter,
// subtitles) starts the media again paused at the seek.
//
// Another stretch: a file whose clock goes back is given to libVLC one stretch of one clock at a
// time. When the place to play lies in another stretch than libVLC's media (its stretch played to
// its end, or a seek went past it), the media of that stretch starts at the place: at once while it
// plays or opens, and when it plays again while it is paused (meanwhile a paused seek shows the
// player's own picture, or starts the media again as for damaged pictures).

enum class PlayerState { Stopped, Opening, Playing, Paused, Seeking, Ended, Failed };

enum class PlayerEvent {
    Open,          // a media is asked
    OpenFailed,    // libVLC could not start it
    FirstPicture,  // it shows its first picture and can pause
    Play,
    Pause,
    Seek,
    PauseTaken,  // libVLC's output took the pause, or a seek has waited for it long enough
    SeekShown,   // the picture of a paused seek came
    SeekLost,    // a paused seek's picture has not come within its wait
    EndReached,
    Error,
    Stop,
    PicturesDamaged,  // libVLC's decoder dropped a picture undecoded
    OtherStretch,     // the place to play lies in another stretch of the file than libVLC's media
    Rest,             // paused on a picture whose time is known: libVLC is not needed until it plays
    LeftBehind,       // a paused seek's picture is the player's own: libVLC's media was not sent there
};

inline constexpr PlayerEvent kEveryPlayerEvent[] = {
    PlayerEvent::Open,  PlayerEvent::OpenFailed, PlayerEvent::FirstPicture, PlayerEvent::Play,
    PlayerEvent::Pause, PlayerEvent::Seek,       PlayerEvent::PauseTaken,   PlayerEvent::SeekShown,
    PlayerEvent::SeekLost, PlayerEvent::EndReached, PlayerEvent::Error,     PlayerEvent::Stop,
    PlayerEvent::PicturesDamaged, PlayerEvent::OtherStretch, PlayerEvent::Rest,
    PlayerEvent::LeftBehind,
};
inline constexpr PlayerState kEveryPlayerState[] = { PlayerState::Stopped, PlayerState::Opening, PlayerState::Playing,
                                                     PlayerState::Paused,  PlayerState::Seeking, PlayerState::Ended,
                                                     PlayerState::Failed };

// What the player does for a step, in this order.
namespace player_action {
enum : unsigned {
    kReleaseMedia = 1u << 0,  // stop and release libVLC's media player
    kStartMedia = 1u << 1,    // start the media asked (again)
    kInvalidate = 1u << 2,    // queries answer 0 from here
    kPauseOutput = 1u << 3,
    kResumeOutput = 1u << 4,
    kSeek = 1u << 5,       // give libVLC the seek asked (the one kept, or the newest)
    kHoldSeek = 1u << 6,   // keep the seek until the pause is taken, at most a while
    kWatchSeek = 1u << 7,  // see that the paused seek's picture is shown
    kTellEnd = 1u << 8,    // the page hears of the end
    kKeepPlace = 1u << 9,  // the media started starts where the one released stood, with what was set for it
    kRestMedia = 1u << 10,  // let libVLC's media player go, the open, its picture and its time kept
};
}

struct PlayerStatus {
    PlayerState state = PlayerState::Stopped;
    bool pauseAsked = false;   // Opening: a pause to take with the first picture
    bool seekKept = false;     // Opening: a seek for the first picture; Paused: one waiting for the pause
    bool landing = false;      // Paused: the output has not taken the pause yet
    bool endHeld = false;      // Ended: it came while paused, and the page has not heard of it
    bool ownPictures = false;  // the player shows paused seeks' pictures itself; kept across every step
    // Paused, Seeking: libVLC's pictures are damaged, its media is of another stretch than the
    // place, it was left behind by paused seeks, or it rests; kept until the media starts again.
    bool damaged = false;
    // Opening: the media starts again where it stood (its pictures were damaged); the picture on
    // screen is its last whole one.
    bool restarting = false;

    bool operator==(const PlayerStatus&) const = default;
};

struct PlayerStep {
    PlayerStatus next;
    unsigned actions = 0;
};

PlayerStep NextPlayerStep(const PlayerStatus& status, PlayerEvent event);

const char* PlayerStateName(PlayerState state);
const char* PlayerEventName(PlayerEvent event);
