#pragma once
// The time of the picture a preview shows.
//
// libVLC tells its video callbacks no time, and its clock moves in steps of up to half a second,
// so the clock cannot say which frame is on screen. The picture itself can: the file's frames
// around the clock's time are decoded, and the one that looks most like the shown picture names
// the time. Of frames that look alike (a still scene), the one nearest the clock is taken, since
// any of them shows the same picture.
//
// Called on any thread; reads the file on its own, never through the player.

#include "media/MediaProbe.h"
#include "media/VideoFrameStore.h"

#include <functional>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A picture reduced to a square of cells, each the mean luminance (0 to 255) of its area.
inline constexpr int kShownGridSide = 16;
using LuminanceGrid = std::array<float, kShownGridSide * kShownGridSide>;

struct FrameCandidate {
    int64_t ms;  // the frame's time from the start of the file, rounded down
    LuminanceGrid grid;
};

LuminanceGrid GridOfShownFrame(const VideoFrame& frame);

// The index of the candidate that looks most like `shown` (their grids compared with their mean
// brightness taken out); among those nearly as alike as the best, the nearest to `clockMs`, unless
// one a little further looks closer still. -1 when there are none, or when none looks like `shown`.
int ClosestCandidate(const LuminanceGrid& shown, const std::vector<FrameCandidate>& candidates, int64_t clockMs);

// How far from the clock's time a shown picture is searched for by default.
inline constexpr int64_t kShownFrameReachMs = 1500;
// How far behind the clock a shown picture can be: on a busy machine libVLC shows its pictures late.
inline constexpr int64_t kShownFrameLateMs = PictureSequence::kFurthestBehindMs;

class FrameReader;
struct AVFrame;

// The picture a paused preview shows for a seek to `ms` on the measure's clock, decoded from the file
// `path` (UTF-8) itself: the first frame at or after `ms` (the last frame when `ms` is past it),
// fitted into `box` at the shape it is shown in (`aspect`, width over height, 0 for the stored
// shape) and turned upright, carrying its own time. Null when the file's pictures cannot be decoded.
// Reads the file: a worker's call.
std::shared_ptr<VideoFrame> DecodePictureAt(const std::string& path, int64_t ms, const StreamEnds& measured, SIZE box,
                                            double aspect);
// The same read by `reader`, kept open from one picture to the next: a place up to kReadOnMs past
// the frame it read last is read on to, without a seek. Null as soon as `abandoned` answers true
// (a newer place was asked meanwhile); only the picture taken is converted and scaled.
inline constexpr int64_t kReadOnMs = 1000;
std::shared_ptr<VideoFrame> DecodePictureAt(FrameReader& reader, int64_t ms, SIZE box, double aspect,
                                            const std::function<bool()>& abandoned = {});
// A decoded frame as the preview shows it: fitted into `box` at `aspect` (0: its stored shape),
// turned upright by `turn` degrees clockwise, an interlaced frame shown by its first field; its time
// is left to the caller. Null when it cannot be converted.
std::shared_ptr<VideoFrame> PictureOfFrame(const AVFrame& frame, int turn, SIZE box, double aspect);

// A frame of a file found to be a shown picture: its time in milliseconds, and whether it is the
// shown picture itself (as libVLC scaled and deinterlaced it) or only the one most like it.
struct ShownFrameMatch {
    int64_t ms;
    bool same;
};

// The frame of `path` (UTF-8) that `shown` is, searched within `reachMs` of `clockMs`, and where
// none there is that very picture (only alike, or not at all), further back too (up to
// kShownFrameLateMs): the picture of a preview that runs late; and on to `shown.clockMs` where that
// is further: the picture of a preview whose decoder dropped some. Nothing when the file's pictures
// cannot be decoded there, or none looks like `shown`. `measured` is the caller's measure of the
// file (where its clock starts, how it seeks); without one the file is measured here, which reads
// all of a file that states no length.
std::optional<ShownFrameMatch> MatchShownFrame(const std::string& path, const VideoFrame& shown, int64_t clockMs,
                                               int64_t reachMs = kShownFrameReachMs, const StreamEnds* measured = nullptr);
// The same read by `reader`, the caller's, wherever it stands; `turned` (90, 180 or 270) is how far
// clockwise a filter of the preview turns the picture besides turning it upright. Nothing as soon as
// `abandoned` answers true (the picture's time is no longer wanted).
std::optional<ShownFrameMatch> MatchShownFrame(FrameReader& reader, const VideoFrame& shown, int64_t clockMs,
                                               int64_t reachMs = kShownFrameReachMs, int turned = 0,
                                               const std::function<bool()>& abandoned = {});
// The time of a match; nothing for none.
inline std::optional<int64_t> TimeOf(const std::optional<ShownFrameMatch>& match)
{
    return match ? std::optional<int64_t>(match->ms) : std::nullopt;
}
