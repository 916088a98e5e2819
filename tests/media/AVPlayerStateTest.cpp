// The preview player's states, walked event by event without libVLC.
#include <gtest/gtest.h>

#include <string>

#include "media/AVPlayerState.h"

namespace {

using namespace player_action;

PlayerStatus In(PlayerState state)
{
    PlayerStatus status;
    status.state = state;
    return status;
}

PlayerStatus With(PlayerStatus status, bool PlayerStatus::*flag)
{
    status.*flag = true;
    return status;
}

std::string Named(const PlayerStatus& status, PlayerEvent event)
{
    std::string name = std::string(PlayerStateName(status.state)) + " + " + PlayerEventName(event);
    for (const auto& [flag, text] : { std::pair { status.pauseAsked, " (pause asked)" }, std::pair { status.seekKept, " (seek kept)" },
                                      std::pair { status.landing, " (landing)" }, std::pair { status.endHeld, " (end held)" },
                                      std::pair { status.ownPictures, " (own pictures)" }, std::pair { status.damaged, " (damaged)" },
                                      std::pair { status.restarting, " (restarting)" } })
        if (flag)
            name += text;
    return name;
}

}  // namespace

// Every event in every state: an open and a stop from anywhere, and nothing but those from a
// player with nothing open or one that failed.
TEST(PlayerStates, AnOpenAndAStopWorkFromEveryStateAndNothingElseMovesAStoppedOrFailedPlayer)
{
    for (PlayerState state : kEveryPlayerState)
        for (PlayerEvent event : kEveryPlayerEvent) {
            const PlayerStatus from = In(state);
            SCOPED_TRACE(Named(from, event));
            const PlayerStep step = NextPlayerStep(from, event);
            if (event == PlayerEvent::Open) {
                EXPECT_EQ(step.next, In(PlayerState::Opening));
                EXPECT_EQ(step.actions, kReleaseMedia | kStartMedia);
            } else if (event == PlayerEvent::Stop) {
                EXPECT_EQ(step.next, In(PlayerState::Stopped));
                EXPECT_EQ(step.actions, kReleaseMedia | kInvalidate);
            } else if (state == PlayerState::Stopped || state == PlayerState::Failed) {
                EXPECT_EQ(step.next, from);
                EXPECT_EQ(step.actions, 0u);
            }
            // Only an end, or a play once an end was held, tells the page of an end.
            EXPECT_FALSE((step.actions & kTellEnd) && event != PlayerEvent::EndReached && event != PlayerEvent::Play);
        }
}

// The steps that matter, each from the state and flags it starts in.
TEST(PlayerStates, EachEventMovesThePlayerAsTheTableSays)
{
    const PlayerStatus opening = In(PlayerState::Opening), playing = In(PlayerState::Playing);
    const PlayerStatus paused = In(PlayerState::Paused), seeking = In(PlayerState::Seeking);
    const PlayerStatus landing = With(paused, &PlayerStatus::landing);
    const PlayerStatus pauseAsked = With(opening, &PlayerStatus::pauseAsked);
    const PlayerStatus pauseAndSeekAsked = With(pauseAsked, &PlayerStatus::seekKept);
    const PlayerStatus endHeld = With(In(PlayerState::Ended), &PlayerStatus::endHeld);
    PlayerStatus pausedAtSeek = pauseAndSeekAsked;
    pausedAtSeek.state = PlayerState::Paused;
    pausedAtSeek.pauseAsked = false;
    pausedAtSeek.landing = true;
    PlayerStatus restarted = pauseAndSeekAsked;
    const PlayerStatus restarting = With(opening, &PlayerStatus::restarting);
    struct Case {
        PlayerStatus from;
        PlayerEvent event;
        PlayerStatus to;
        unsigned actions;
    };
    const Case cases[] = {
        // Opening: a pause and a seek wait for the first picture; a play takes the pause back.
        { opening, PlayerEvent::Seek, With(opening, &PlayerStatus::seekKept), 0 },
        { opening, PlayerEvent::Pause, pauseAsked, 0 },
        { pauseAsked, PlayerEvent::Play, opening, 0 },
        { With(opening, &PlayerStatus::seekKept), PlayerEvent::FirstPicture, playing, kSeek },
        { opening, PlayerEvent::FirstPicture, playing, 0 },
        { pauseAndSeekAsked, PlayerEvent::FirstPicture, pausedAtSeek, kPauseOutput | kHoldSeek },
        { With(pauseAndSeekAsked, &PlayerStatus::ownPictures), PlayerEvent::FirstPicture,
          With(seeking, &PlayerStatus::ownPictures), kPauseOutput | kSeek | kWatchSeek },
        { opening, PlayerEvent::OpenFailed, In(PlayerState::Failed), kReleaseMedia | kInvalidate },
        { opening, PlayerEvent::Error, In(PlayerState::Failed), kReleaseMedia | kInvalidate },
        { opening, PlayerEvent::EndReached, In(PlayerState::Ended), kInvalidate | kTellEnd },
        { pauseAsked, PlayerEvent::EndReached, endHeld, 0 },
        { opening, PlayerEvent::SeekLost, opening, 0 },
        // Playing.
        { playing, PlayerEvent::Pause, landing, kPauseOutput },
        { playing, PlayerEvent::Seek, playing, kSeek },
        { playing, PlayerEvent::Play, playing, 0 },
        { playing, PlayerEvent::EndReached, In(PlayerState::Ended), kInvalidate | kTellEnd },
        { playing, PlayerEvent::Error, In(PlayerState::Failed), kReleaseMedia | kInvalidate },
        { playing, PlayerEvent::SeekShown, playing, 0 },
        // Paused: a seek waits for the pause to land, at most a while, unless the player shows
        // its own picture.
        { landing, PlayerEvent::Seek, With(landing, &PlayerStatus::seekKept), kHoldSeek },
        { With(landing, &PlayerStatus::ownPictures), PlayerEvent::Seek, With(seeking, &PlayerStatus::ownPictures),
          kSeek | kWatchSeek },
        { With(landing, &PlayerStatus::seekKept), PlayerEvent::PauseTaken, seeking, kSeek | kWatchSeek },
        { landing, PlayerEvent::PauseTaken, paused, 0 },
        { paused, PlayerEvent::PauseTaken, paused, 0 },
        { paused, PlayerEvent::Seek, seeking, kSeek | kWatchSeek },
        { paused, PlayerEvent::Pause, paused, 0 },
        { paused, PlayerEvent::Play, playing, kResumeOutput },
        { With(landing, &PlayerStatus::seekKept), PlayerEvent::Play, playing, kResumeOutput | kSeek },
        { paused, PlayerEvent::EndReached, endHeld, 0 },
        { paused, PlayerEvent::Error, In(PlayerState::Failed), kReleaseMedia | kInvalidate },
        // Seeking: a pause while seeking changes nothing, a newer seek replaces the one watched.
        { seeking, PlayerEvent::Pause, seeking, 0 },
        { seeking, PlayerEvent::Seek, seeking, kSeek | kWatchSeek },
        { seeking, PlayerEvent::SeekLost, seeking, kSeek | kWatchSeek },
        { seeking, PlayerEvent::SeekShown, paused, 0 },
        { seeking, PlayerEvent::Play, playing, kResumeOutput },
        { seeking, PlayerEvent::PauseTaken, seeking, 0 },
        { seeking, PlayerEvent::EndReached, endHeld, 0 },
        // Ended: an end held while paused (the player stays valid) is told when the page plays
        // again, and a seek starts the media again paused at the seek; an end told leaves the rest
        // to the page.
        { endHeld, PlayerEvent::Play, In(PlayerState::Ended), kInvalidate | kTellEnd },
        { endHeld, PlayerEvent::Seek, restarted, kReleaseMedia | kStartMedia },
        { endHeld, PlayerEvent::Pause, endHeld, 0 },
        { In(PlayerState::Ended), PlayerEvent::Seek, In(PlayerState::Ended), 0 },
        { In(PlayerState::Ended), PlayerEvent::Play, In(PlayerState::Ended), 0 },
        { In(PlayerState::Ended), PlayerEvent::EndReached, In(PlayerState::Ended), 0 },
        // Failed: only an open or a stop.
        { In(PlayerState::Failed), PlayerEvent::Play, In(PlayerState::Failed), 0 },
        // Damaged pictures: playing or opening, the media starts again at once where it stands;
        // paused or seeking, once it plays again (a paused seek whose picture would be libVLC's
        // starts it again paused at the seek); an end, a stop or an open forget them.
        { playing, PlayerEvent::PicturesDamaged, restarting, kReleaseMedia | kStartMedia | kKeepPlace },
        { pauseAndSeekAsked, PlayerEvent::PicturesDamaged, pauseAndSeekAsked, kReleaseMedia | kStartMedia | kKeepPlace },
        { landing, PlayerEvent::PicturesDamaged, With(landing, &PlayerStatus::damaged), 0 },
        { seeking, PlayerEvent::PicturesDamaged, With(seeking, &PlayerStatus::damaged), 0 },
        { With(landing, &PlayerStatus::damaged), PlayerEvent::PauseTaken, With(paused, &PlayerStatus::damaged), 0 },
        { With(seeking, &PlayerStatus::damaged), PlayerEvent::SeekShown, With(paused, &PlayerStatus::damaged), 0 },
        { With(paused, &PlayerStatus::damaged), PlayerEvent::Play, restarting, kReleaseMedia | kStartMedia | kKeepPlace },
        { With(seeking, &PlayerStatus::damaged), PlayerEvent::Play, restarting, kReleaseMedia | kStartMedia | kKeepPlace },
        { With(With(landing, &PlayerStatus::seekKept), &PlayerStatus::damaged), PlayerEvent::Play,
          With(restarting, &PlayerStatus::seekKept), kReleaseMedia | kStartMedia | kKeepPlace },
        // A pause asked while it starts again stays at the picture on screen, which is not where
        // the media started again: it starts again there when it plays. A seek kept moves it.
        { With(restarting, &PlayerStatus::pauseAsked), PlayerEvent::FirstPicture, With(landing, &PlayerStatus::damaged),
          kPauseOutput },
        { With(With(restarting, &PlayerStatus::pauseAsked), &PlayerStatus::seekKept), PlayerEvent::FirstPicture,
          pausedAtSeek, kPauseOutput | kHoldSeek },
        { restarting, PlayerEvent::FirstPicture, playing, 0 },
        { With(paused, &PlayerStatus::damaged), PlayerEvent::Seek, restarted, kReleaseMedia | kStartMedia },
        { With(With(paused, &PlayerStatus::damaged), &PlayerStatus::ownPictures), PlayerEvent::Seek,
          With(With(seeking, &PlayerStatus::damaged), &PlayerStatus::ownPictures), kSeek | kWatchSeek },
        { With(paused, &PlayerStatus::damaged), PlayerEvent::Stop, In(PlayerState::Stopped), kReleaseMedia | kInvalidate },
        { With(paused, &PlayerStatus::damaged), PlayerEvent::Error, In(PlayerState::Failed), kReleaseMedia | kInvalidate },
        { endHeld, PlayerEvent::PicturesDamaged, endHeld, 0 },
        // Another stretch of a file whose clock goes back: playing or opening, its media starts at
        // once (at the place the player set); paused or seeking, once it plays again.
        { playing, PlayerEvent::OtherStretch, opening, kReleaseMedia | kStartMedia },
        { pauseAndSeekAsked, PlayerEvent::OtherStretch, pauseAndSeekAsked, kReleaseMedia | kStartMedia },
        { landing, PlayerEvent::OtherStretch, With(landing, &PlayerStatus::damaged), 0 },
        { seeking, PlayerEvent::OtherStretch, With(seeking, &PlayerStatus::damaged), 0 },
        { endHeld, PlayerEvent::OtherStretch, endHeld, 0 },
        // A paused seek whose picture is the player's own leaves libVLC behind: it starts again at
        // the picture on screen when it plays.
        { With(seeking, &PlayerStatus::ownPictures), PlayerEvent::LeftBehind,
          With(With(seeking, &PlayerStatus::ownPictures), &PlayerStatus::damaged), 0 },
        { With(paused, &PlayerStatus::ownPictures), PlayerEvent::LeftBehind,
          With(With(paused, &PlayerStatus::ownPictures), &PlayerStatus::damaged), 0 },
        { playing, PlayerEvent::LeftBehind, playing, 0 },
        // Paused, libVLC is let go until it plays again, also where its pictures are the ones shown
        // paused (a filter, subtitles); not before the pause has landed.
        { With(paused, &PlayerStatus::ownPictures), PlayerEvent::Rest,
          With(With(paused, &PlayerStatus::ownPictures), &PlayerStatus::damaged), kRestMedia },
        { With(With(paused, &PlayerStatus::ownPictures), &PlayerStatus::damaged), PlayerEvent::Rest,
          With(With(paused, &PlayerStatus::ownPictures), &PlayerStatus::damaged), kRestMedia },
        { With(landing, &PlayerStatus::ownPictures), PlayerEvent::Rest, With(landing, &PlayerStatus::ownPictures), 0 },
        { paused, PlayerEvent::Rest, With(paused, &PlayerStatus::damaged), kRestMedia },
        { landing, PlayerEvent::Rest, landing, 0 },
        { With(seeking, &PlayerStatus::ownPictures), PlayerEvent::Rest, With(seeking, &PlayerStatus::ownPictures), 0 },
        { playing, PlayerEvent::Rest, playing, 0 },
        { With(With(paused, &PlayerStatus::ownPictures), &PlayerStatus::damaged), PlayerEvent::Play,
          With(restarting, &PlayerStatus::ownPictures), kReleaseMedia | kStartMedia | kKeepPlace },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Named(c.from, c.event));
        const PlayerStep step = NextPlayerStep(c.from, c.event);
        EXPECT_EQ(PlayerStateName(step.next.state), std::string(PlayerStateName(c.to.state)));
        EXPECT_EQ(step.next, c.to);
        EXPECT_EQ(step.actions, c.actions);
    }
}

// Whether the player shows its own pictures for paused seeks belongs to its media: no step drops it.
TEST(PlayerStates, EveryStepKeepsWhetherThePlayerShowsItsOwnPictures)
{
    for (PlayerState state : kEveryPlayerState)
        for (PlayerEvent event : kEveryPlayerEvent)
            for (bool own : { false, true }) {
                PlayerStatus from = In(state);
                from.ownPictures = own;
                SCOPED_TRACE(Named(from, event));
                EXPECT_EQ(NextPlayerStep(from, event).next.ownPictures, own);
            }
}
