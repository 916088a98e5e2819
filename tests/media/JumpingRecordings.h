#pragma once
// Recordings whose clock jumps, made at test time: small MPEG-TS recordings joined byte by byte, the
// second written with another clock; and recordings as recorders write them, in one muxer run whose
// clock jumps, each stream's jump at its own byte. Their frames are numbered (frame n shows n in
// eight bars across, tests/support/NumberedFrames.h) on through every stretch, so a picture taken
// anywhere names its place.

#include <string>
#include <vector>

#include "media/MediaProbe.h"

namespace mediatest {

inline constexpr int kRecordingFrames = 100;  // 4 s at 25 fps, each recording
inline constexpr double kRecordingFrame = 0.04;

// Frames 0 to 199 under a quiet tone: the first 100 stamped from 1000 s, the next 100 from 4000 s.
std::wstring JumpsForward();
// The same, stamped from 100 s, then from 10 s: the clock goes back at 4 s of play.
std::wstring JumpsBack();
// The same, stamped from 100 s, then from 103.5 s: the clock goes back half a second at 4 s of play,
// as a recorder's clock set back by a little does.
std::wstring JumpsBackHalfASecond();
// Frames 0 to 199 under a quiet tone with a gap of 9.5 s in both after the first 100 (a recorder's
// pause, which its clock runs on through): the first 100 stamped from 100 s, the next from 113.5 s.
std::wstring PausedFor9Seconds();
// Two recordings of 1 s each, under a tone, one stamped from 100 s and one from 4000 s, joined byte
// by byte one after the other 250 times: 500 stretches, in a file whose name is as long as some
// recorders and users make them.
std::wstring HundredsOfStretches();
// Frames 0 to 299: the first 100 stamped from 100 s, the next 100 from 4000 s, the last 100 from
// 10 s: the clock jumps forward at 4 s of play and back at 8 s.
std::wstring JumpsForwardThenBack();
// A dark picture and a quiet sound of 4 s stamped from 100 s, then 4 s stamped from 10 s with a
// white flash and a beep at 1 s of its own.
std::wstring FlashAfterAJumpBack();

// Frames 0 to 149 (6 s at 25 fps), their numbers in a band across the middle rows (50 to 69 of 120)
// of a dark picture, under a quiet tone, written by one muxer run as a recorder writes: its clock
// stamps 100 s at the start, jumps on to 4000 s at 1.5 s of play, back to 1000 s at 3 s (on past the
// wrap of the 33-bit clock, which the file holds as a step back) and on to 7000 s at 4.5 s. The
// muxer holds the sound behind the picture: each stream's clock jumps at its own byte. The whole
// picture flashes white, with a beep, at each of kRecorderMarks seconds of play. With `bFrames`,
// coded as a camcorder codes it, with B-frames and a key frame where the clock jumps: the frames
// held back to be reordered are coded after the jump, their decoding times still on the old clock.
std::wstring RecorderJumps(bool bFrames = false);
inline constexpr double kRecorderMarks[] = { 1.0, 2.2, 3.6, 5.2 };
inline constexpr int kRecorderFrames = 150;
// 500 s of a grey picture under a tone, written by one muxer run whose clock goes from 100 s on to
// 4000 s and back every second: 500 stretches, each stream's jump at its own byte.
std::wstring RecorderOfHundredsOfStretches();

// When each frame of the numbered recording `path` plays on the clock of its measure `measured`,
// frame by frame from its packets' own timestamps, each read in the stretch its bytes lie in.
std::vector<double> FramePlayTimes(const std::wstring& path, const StreamEnds& measured);
// The number of the first frame that plays at or after `seconds`.
int FrameAt(const std::vector<double>& playTimes, double seconds);

// The number each picture of a video file shows, in the order they are shown.
std::vector<int> NumbersShown(const std::wstring& path);

// The number a picture file or the first (or last) picture of a video file shows; -1 when unreadable.
int NumberInFirstPicture(const std::wstring& path);
int NumberInLastPicture(const std::wstring& path);

}  // namespace mediatest
