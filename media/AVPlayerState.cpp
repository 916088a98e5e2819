/*
 * NextPlayerStep maps a status and an event to the next status and the action bits the player
 * carries out, with no side effects. Open and Stop get the same answer in every state. Any other
 * event goes to the From function for the current state, and Stopped and Failed keep their status.
 * Statuses are built fresh with Is, so a flag that a step does not copy is reset. NextPlayerStep
 * then carries ownPictures through every step, and keeps damaged unless the step releases or
 * starts the media.
 */
#include "media/AVPlayerState.h"

namespace {

using namespace player_action;

PlayerStep Stay(const PlayerStatus& status)
{
    return { status, 0 };
}

// Every flag starts false, so a step that returns this drops pauseAsked, seekKept, landing and the
// rest unless it copies them.
PlayerStatus Is(PlayerState state)
{
    PlayerStatus status;
    status.state = state;
    return status;
}

PlayerStatus EndedWhilePaused()
{
    // FromEnded acts only while endHeld is set, so an end reached while paused stays silent until
    // Play or Seek.
    PlayerStatus ended = Is(PlayerState::Ended);
    ended.endHeld = true;
    return ended;
}

// The media starts again where it stands, playing (a seek kept for the pause goes once it plays).
PlayerStep PlayAgainWhereItStands(const PlayerStatus& status)
{
    PlayerStatus again = Is(PlayerState::Opening);
    // A seek kept for the pause is carried into Opening, where FirstPicture makes it with kSeek.
    again.seekKept = status.seekKept;
    again.restarting = true;
    return { again, kReleaseMedia | kStartMedia | kKeepPlace };
}

// A paused seek: made at once, unless it must wait for the pause to land.
PlayerStep PausedSeek(const PlayerStatus& status)
{
    if (status.damaged && !status.ownPictures) {
        // libVLC's picture of the seek would be one of its damaged ones: the media starts again,
        // paused at the seek, as after an end held.
        PlayerStatus again = Is(PlayerState::Opening);
        again.pauseAsked = true;
        again.seekKept = true;
        return { again, kReleaseMedia | kStartMedia };
    }
    // While the pause is still landing, the status stays Paused with seekKept set, and a later
    // PauseTaken turns it into Seeking with kSeek and kWatchSeek.
    if (status.landing && !status.ownPictures) {
        PlayerStatus held = status;
        held.seekKept = true;
        return { held, kHoldSeek };
    }
    // Is clears landing and seekKept, because the seek is made and watched now.
    return { Is(PlayerState::Seeking), kSeek | kWatchSeek };
}

PlayerStep FromOpening(const PlayerStatus& status, PlayerEvent event)
{
    // Play, Pause and Seek while opening only change flags on this copy, so restarting and any
    // kept seek survive.
    PlayerStatus next = status;
    switch (event) {
    case PlayerEvent::OpenFailed: return { Is(PlayerState::Failed), kReleaseMedia | kInvalidate };
    case PlayerEvent::Error: return { Is(PlayerState::Failed), kReleaseMedia | kInvalidate };
    case PlayerEvent::Play: next.pauseAsked = false; return { next, 0 };
    case PlayerEvent::Pause: next.pauseAsked = true; return { next, 0 };
    case PlayerEvent::Seek: next.seekKept = true; return { next, 0 };
    case PlayerEvent::EndReached:
        // An end after a pause was asked is held quietly; otherwise queries are invalidated and
        // the page is told.
        return status.pauseAsked ? PlayerStep { EndedWhilePaused(), 0 } : PlayerStep { Is(PlayerState::Ended), kInvalidate | kTellEnd };
    // The status stays Opening with its pause and seek kept, and NextPlayerStep drops damaged
    // because the media is released and started.
    case PlayerEvent::PicturesDamaged: return { status, kReleaseMedia | kStartMedia | kKeepPlace };
    case PlayerEvent::OtherStretch: return { status, kReleaseMedia | kStartMedia };
    case PlayerEvent::FirstPicture:
        // For example, pauseAsked false with seekKept true gives Playing plus kSeek, and
        // pauseAsked true with restarting true and no seek gives Paused, landing and damaged, with
        // kPauseOutput only.
        if (!status.pauseAsked)
            return { Is(PlayerState::Playing), status.seekKept ? kSeek : 0u };
        // The pause first; the seek kept goes once the output has taken it (or at once, where the
        // player shows the seek's picture itself).
        next = Is(PlayerState::Paused);
        next.landing = true;
        next.seekKept = status.seekKept;
        // Paused at the picture on screen while the media started again further on: it starts
        // again there when it plays (a seek kept moves the media to its picture instead).
        next.damaged = status.restarting && !status.seekKept;
        // With its own pictures the seek does not wait for the pause to land, so the step goes
        // straight to Seeking alongside the pause.
        if (status.seekKept && status.ownPictures)
            return { Is(PlayerState::Seeking), kPauseOutput | kSeek | kWatchSeek };
        return { next, kPauseOutput | (status.seekKept ? kHoldSeek : 0u) };
    default: return Stay(status);
    }
}

PlayerStep FromPlaying(const PlayerStatus& status, PlayerEvent event)
{
    switch (event) {
    case PlayerEvent::Pause: {
        PlayerStatus paused = Is(PlayerState::Paused);
        paused.landing = true;
        return { paused, kPauseOutput };
    }
    // A seek while playing keeps the status and is not watched.
    case PlayerEvent::Seek: return { status, kSeek };
    case PlayerEvent::EndReached: return { Is(PlayerState::Ended), kInvalidate | kTellEnd };
    case PlayerEvent::Error: return { Is(PlayerState::Failed), kReleaseMedia | kInvalidate };
    case PlayerEvent::PicturesDamaged: return PlayAgainWhereItStands(status);
    // Unlike damaged pictures, another stretch starts a fresh Opening without kKeepPlace.
    case PlayerEvent::OtherStretch: return { Is(PlayerState::Opening), kReleaseMedia | kStartMedia };
    default: return Stay(status);
    }
}

// The state and every flag are kept and only damaged is set; nothing happens until Play restarts
// the media through PlayAgainWhereItStands.
PlayerStep Damaged(PlayerStatus status)
{
    status.damaged = true;
    return { status, 0 };
}

PlayerStep FromPaused(const PlayerStatus& status, PlayerEvent event)
{
    switch (event) {
    case PlayerEvent::Play:
        if (status.damaged)
            return PlayAgainWhereItStands(status);
        // A seek still held for a landing pause is made now, together with the resume.
        return { Is(PlayerState::Playing), kResumeOutput | (status.seekKept ? kSeek : 0u) };
    case PlayerEvent::PicturesDamaged:
    case PlayerEvent::OtherStretch:
    case PlayerEvent::LeftBehind: return Damaged(status);
    case PlayerEvent::Seek: return PausedSeek(status);
    case PlayerEvent::PauseTaken:
        // A PauseTaken that comes after the pause has already landed changes nothing.
        if (!status.landing)
            return Stay(status);
        if (status.seekKept)
            return { Is(PlayerState::Seeking), kSeek | kWatchSeek };
        // Is clears landing, and NextPlayerStep carries damaged back because this step names no
        // release or start.
        return { Is(PlayerState::Paused), 0 };
    case PlayerEvent::EndReached: return { EndedWhilePaused(), 0 };
    case PlayerEvent::Error: return { Is(PlayerState::Failed), kReleaseMedia | kInvalidate };
    case PlayerEvent::Rest:
        // A rest waits until the pause has landed; a rested player is marked damaged so that Play
        // restarts it.
        if (status.landing)
            return Stay(status);
        return { Damaged(status).next, kRestMedia };
    default: return Stay(status);
    }
}

PlayerStep FromSeeking(const PlayerStatus& status, PlayerEvent event)
{
    switch (event) {
    case PlayerEvent::Play:
        if (status.damaged)
            return PlayAgainWhereItStands(status);
        return { Is(PlayerState::Playing), kResumeOutput };
    case PlayerEvent::Seek: return { status, kSeek | kWatchSeek };  // the newer seek replaces the one watched
    // The picture came, so the status becomes Paused without landing, and a later PauseTaken is
    // ignored.
    case PlayerEvent::SeekShown: return { Is(PlayerState::Paused), 0 };
    // The same seek is made and watched again.
    case PlayerEvent::SeekLost: return { status, kSeek | kWatchSeek };
    case PlayerEvent::EndReached: return { EndedWhilePaused(), 0 };
    case PlayerEvent::Error: return { Is(PlayerState::Failed), kReleaseMedia | kInvalidate };
    case PlayerEvent::PicturesDamaged:
    case PlayerEvent::OtherStretch:
    case PlayerEvent::LeftBehind: return Damaged(status);
    default: return Stay(status);
    }
}

PlayerStep FromEnded(const PlayerStatus& status, PlayerEvent event)
{
    if (!status.endHeld)
        return Stay(status);  // the page has heard of the end and opens the media again
    switch (event) {
    // The page hears now, and endHeld is cleared, so every later event stays in Ended.
    case PlayerEvent::Play: return { Is(PlayerState::Ended), kInvalidate | kTellEnd };
    case PlayerEvent::Seek: {
        PlayerStatus again = Is(PlayerState::Opening);
        again.pauseAsked = true;
        again.seekKept = true;
        return { again, kReleaseMedia | kStartMedia };
    }
    default: return Stay(status);
    }
}

PlayerStep Unowned(const PlayerStatus& status, PlayerEvent event)
{
    switch (event) {
    case PlayerEvent::Open: return { Is(PlayerState::Opening), kReleaseMedia | kStartMedia };
    case PlayerEvent::Stop: return { Is(PlayerState::Stopped), kReleaseMedia | kInvalidate };
    default: break;
    }
    switch (status.state) {
    case PlayerState::Opening: return FromOpening(status, event);
    case PlayerState::Playing: return FromPlaying(status, event);
    case PlayerState::Paused: return FromPaused(status, event);
    case PlayerState::Seeking: return FromSeeking(status, event);
    case PlayerState::Ended: return FromEnded(status, event);
    // Stopped and Failed fall through to Stay.
    case PlayerState::Stopped:
    case PlayerState::Failed: break;
    }
    return Stay(status);
}

}  // namespace

PlayerStep NextPlayerStep(const PlayerStatus& status, PlayerEvent event)
{
    PlayerStep step = Unowned(status, event);
    // ownPictures is copied because the Is calls reset it.
    step.next.ownPictures = status.ownPictures;
    // Damaged pictures belong to the media player: they go only with it.
    if (!(step.actions & (kReleaseMedia | kStartMedia)))
        step.next.damaged = status.damaged || step.next.damaged;
    return step;
}

// Gives a fixed lowercase name, and "?" only for a value outside the enumerators.
const char* PlayerStateName(PlayerState state)
{
    switch (state) {
    case PlayerState::Stopped: return "stopped";
    case PlayerState::Opening: return "opening";
    case PlayerState::Playing: return "playing";
    case PlayerState::Paused: return "paused";
    case PlayerState::Seeking: return "seeking";
    case PlayerState::Ended: return "ended";
    case PlayerState::Failed: return "failed";
    }
    return "?";
}

// Same pattern as PlayerStateName, one fixed name for each event.
const char* PlayerEventName(PlayerEvent event)
{
    switch (event) {
    case PlayerEvent::Open: return "open";
    case PlayerEvent::OpenFailed: return "open failed";
    case PlayerEvent::FirstPicture: return "first picture";
    case PlayerEvent::Play: return "play";
    case PlayerEvent::Pause: return "pause";
    case PlayerEvent::Seek: return "seek";
    case PlayerEvent::PauseTaken: return "pause taken";
    case PlayerEvent::SeekShown: return "seek shown";
    case PlayerEvent::SeekLost: return "seek lost";
    case PlayerEvent::EndReached: return "end reached";
    case PlayerEvent::Error: return "error";
    case PlayerEvent::Stop: return "stop";
    case PlayerEvent::PicturesDamaged: return "pictures damaged";
    case PlayerEvent::OtherStretch: return "other stretch";
    case PlayerEvent::Rest: return "rest";
    case PlayerEvent::LeftBehind: return "left behind";
    }
    return "?";
}
