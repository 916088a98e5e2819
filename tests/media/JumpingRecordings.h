#pragma once
// Recordings whose clock jumps, made at test time: two small MPEG-TS recordings joined byte by byte,
// the second written with another clock. Their frames are numbered (frame n shows n in eight bars
// across, tests/support/NumberedFrames.h) on through both recordings, so a picture taken anywhere
// names its place.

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
// A dark picture and a quiet sound of 4 s stamped from 100 s, then 4 s stamped from 10 s with a
// white flash and a beep at 1 s of its own.
std::wstring FlashAfterAJumpBack();

// When each frame of the numbered recording `path` plays on the clock of its measure `measured`,
// frame by frame from its packets' own timestamps, each read in the stretch its bytes lie in.
std::vector<double> FramePlayTimes(const std::wstring& path, const StreamEnds& measured);
// The number of the first frame that plays at or after `seconds`.
int FrameAt(const std::vector<double>& playTimes, double seconds);

// The number a picture file or the first (or last) picture of a video file shows; -1 when unreadable.
int NumberInFirstPicture(const std::wstring& path);
int NumberInLastPicture(const std::wstring& path);

}  // namespace mediatest
