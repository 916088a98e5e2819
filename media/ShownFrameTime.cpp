#include "media/ShownFrameTime.h"

#include "media/FrameReader.h"
#include "media/MediaLibraries.h"
#include "media/MediaProbe.h"
#include "platform/WinBase.h"
#include "ui/core/BlockingCheck.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace {

// Samples per cell side: enough for a mean, few enough that a large frame costs little.
constexpr int kSamplesPerCell = 6;
// Grids this close (mean difference per cell) may show the same picture.
constexpr float kAlike = 0.5f;
// Of frames that may show the same picture, one a second nearer the clock has to look only this
// much less alike to be taken: in a still scene the frame nearest the clock is taken, but of two
// frames after one another that differ only a little (a number in a corner), the closer one is.
constexpr float kAlikePerClockSecond = 0.5f;
// A best candidate this far from the shown picture is not it (a turned or filtered preview).
constexpr float kUnlike = 16.0f;
// A candidate this close is the shown picture itself, as libVLC scaled and deinterlaced it; one
// further off near the clock may only look like it (a scene that moves slowly), where the picture
// itself runs seconds late.
constexpr float kSamePicture = 2.0f;

template <typename Sample>
LuminanceGrid MakeGrid(int width, int height, const Sample& sample)
{
    LuminanceGrid grid {};
    if (width <= 0 || height <= 0)
        return grid;
    constexpr int side = kShownGridSide * kSamplesPerCell;
    for (int cy = 0; cy < kShownGridSide; ++cy)
        for (int cx = 0; cx < kShownGridSide; ++cx) {
            float sum = 0;
            for (int sy = 0; sy < kSamplesPerCell; ++sy)
                for (int sx = 0; sx < kSamplesPerCell; ++sx) {
                    const int x = static_cast<int>((cx * kSamplesPerCell + sx + 0.5) * width / side);
                    const int y = static_cast<int>((cy * kSamplesPerCell + sy + 0.5) * height / side);
                    sum += sample(x, y);
                }
            grid[cy * kShownGridSide + cx] = sum / (kSamplesPerCell * kSamplesPerCell);
        }
    return grid;
}

float Distance(const LuminanceGrid& a, const LuminanceGrid& b)
{
    float meanA = 0, meanB = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        meanA += a[i];
        meanB += b[i];
    }
    meanA /= a.size();
    meanB /= b.size();
    float sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::fabs((a[i] - meanA) - (b[i] - meanB));
    return sum / a.size();
}

// The grid of a picture turned clockwise by `degrees` (a multiple of 90): the cells of a square
// grid land exactly on cells, as the picture's areas land on areas.
LuminanceGrid TurnedClockwise(const LuminanceGrid& grid, int degrees)
{
    LuminanceGrid turned = grid;
    constexpr int n = kShownGridSide;
    for (int quarter = 0; quarter < (degrees / 90) % 4; ++quarter) {
        const LuminanceGrid from = turned;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                turned[y * n + x] = from[(n - 1 - x) * n + y];  // the left column becomes the top row
    }
    return turned;
}

// The luminance plane of a decoded frame as a grid; nothing for pictures without one (RGB,
// palettes), which a video file practically never holds.
std::optional<LuminanceGrid> GridOfDecoded(const MediaLibraryCalls& av, const AVFrame& frame)
{
    const AVPixFmtDescriptor* format = av.av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
    if (format == nullptr || (format->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL))
        || format->nb_components == 0 || format->comp[0].plane != 0 || format->comp[0].depth > 16)
        return std::nullopt;
    const AVComponentDescriptor luma = format->comp[0];
    // Video range (16 to 235) is stretched to the full range the preview's RGB frames hold.
    const bool videoRange = frame.color_range != AVCOL_RANGE_JPEG;
    const float scale = videoRange ? 255.0f / 219.0f : 1.0f, offset = videoRange ? 16.0f : 0.0f;
    return MakeGrid(frame.width, frame.height, [&](int x, int y) {
        const uint8_t* at = frame.data[0] + static_cast<ptrdiff_t>(y) * frame.linesize[0] + x * luma.step + luma.offset;
        float value = luma.depth <= 8 ? at[0] : static_cast<float>(((at[0] | (at[1] << 8)) >> luma.shift) >> (luma.depth - 8));
        return (value - offset) * scale;
    });
}

// The decoded frames from `fromMs` to `toMs` as candidates, read by `reader`; nothing when the file's
// pictures cannot be decoded there, or once `abandoned` answers true.
std::optional<std::vector<FrameCandidate>> DecodeCandidates(const MediaLibraryCalls& av, FrameReader& reader,
                                                            int64_t fromMs, int64_t toMs, int turned,
                                                            const std::function<bool()>& abandoned)
{
    if (!reader.SeekToKeyBefore(fromMs))
        return std::nullopt;
    // Pictures no other refers to are not decoded before the span: nothing looks at them.
    reader.SkipUnreferencedBefore(fromMs);
    // The preview shows a picture stored on its side turned upright, and further as its filter
    // turns it: so are the candidates.
    const int turn = (reader.Turn() + turned) % 360;
    std::vector<FrameCandidate> candidates;
    int64_t ms = 0;
    for (const AVFrame* frame = reader.Next(ms); frame != nullptr && ms <= toMs; frame = reader.Next(ms)) {
        if (abandoned && abandoned())
            return std::nullopt;
        if (ms < fromMs)
            continue;
        const std::optional<LuminanceGrid> grid = GridOfDecoded(av, *frame);
        if (!grid)
            return std::nullopt;
        candidates.push_back({ ms, TurnedClockwise(*grid, turn) });
    }
    if (candidates.empty())
        return std::nullopt;
    return candidates;
}

struct ScalerFreer {
    void operator()(SwsContext* scaler) const { MediaLibraries()->sws_freeContext(scaler); }
};

// `pixels` (width x height) turned clockwise by `degrees`, a multiple of 90.
std::vector<uint32_t> TurnedPixels(const std::vector<uint32_t>& pixels, int width, int height, int degrees)
{
    const int quarters = (degrees / 90) % 4;
    if (quarters == 0)
        return pixels;
    std::vector<uint32_t> turned(pixels.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t pixel = pixels[static_cast<size_t>(y) * width + x];
            if (quarters == 1)
                turned[static_cast<size_t>(x) * height + (height - 1 - y)] = pixel;
            else if (quarters == 2)
                turned[static_cast<size_t>(height - 1 - y) * width + (width - 1 - x)] = pixel;
            else
                turned[static_cast<size_t>(width - 1 - x) * height + y] = pixel;
        }
    return turned;
}

// The frame scaled to `width` x `height` (before its turn) as 32-bit pixels, blue in the lowest byte.
// An interlaced frame holds two fields taken at different moments: only the one shown first (every
// other row) is scaled, so a moving picture comes out whole, as a player's deinterlaced one, not
// combed with the two moments woven together.
std::optional<std::vector<uint32_t>> Pixels(const MediaLibraryCalls& av, const AVFrame& frame, int width, int height)
{
    const bool fields = frame.interlaced_frame && frame.height >= 2;
    const int rows = fields ? frame.height / 2 : frame.height;
    const uint8_t* from[4] = {};
    int fromPitches[4] = {};
    for (int plane = 0; plane < 4; ++plane) {
        from[plane] = frame.data[plane];
        fromPitches[plane] = frame.linesize[plane];
        if (!fields || from[plane] == nullptr)
            continue;
        if (!frame.top_field_first)
            from[plane] += fromPitches[plane];
        fromPitches[plane] *= 2;
    }
    std::unique_ptr<SwsContext, ScalerFreer> scaler(av.sws_getContext(frame.width, rows, static_cast<AVPixelFormat>(frame.format),
                                                                      width, height, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr,
                                                                      nullptr, nullptr));
    if (!scaler)
        return std::nullopt;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    uint8_t* planes[4] = { reinterpret_cast<uint8_t*>(pixels.data()), nullptr, nullptr, nullptr };
    int pitches[4] = { width * 4, 0, 0, 0 };
    if (av.sws_scale(scaler.get(), from, fromPitches, 0, rows, planes, pitches) != height)
        return std::nullopt;
    return pixels;
}

}  // namespace

LuminanceGrid GridOfShownFrame(const VideoFrame& frame)
{
    if (frame.pixels.size() < static_cast<size_t>(frame.width) * frame.height)
        return {};
    return MakeGrid(frame.width, frame.height, [&](int x, int y) {
        const uint32_t pixel = frame.pixels[static_cast<size_t>(y) * frame.width + x];
        const float r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
        return 0.299f * r + 0.587f * g + 0.114f * b;
    });
}

int ClosestCandidate(const LuminanceGrid& shown, const std::vector<FrameCandidate>& candidates, int64_t clockMs)
{
    if (candidates.empty())
        return -1;
    std::vector<float> distances;
    for (const FrameCandidate& candidate : candidates)
        distances.push_back(Distance(shown, candidate.grid));
    const float best = *std::min_element(distances.begin(), distances.end());
    if (best > kUnlike)
        return -1;
    int chosen = -1;
    float chosenScore = 0;
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (distances[i] > best + kAlike)
            continue;
        const float score = distances[i] + kAlikePerClockSecond * static_cast<float>(std::llabs(candidates[i].ms - clockMs)) / 1000;
        if (chosen < 0 || score < chosenScore) {
            chosen = static_cast<int>(i);
            chosenScore = score;
        }
    }
    return chosen;
}

namespace {

bool IsSamePicture(const LuminanceGrid& shown, const FrameCandidate& candidate)
{
    return Distance(shown, candidate.grid) <= kSamePicture;
}

}  // namespace

std::optional<ShownFrameMatch> MatchShownFrame(FrameReader& reader, const VideoFrame& shown, int64_t clockMs, int64_t reachMs,
                                               int turned, const std::function<bool()>& abandoned)
{
    const MediaLibraryCalls* av = MediaLibraries();
    if (av == nullptr)
        return std::nullopt;
    const LuminanceGrid grid = GridOfShownFrame(shown);
    const auto decode = [&](int64_t fromMs, int64_t toMs) {
        return DecodeCandidates(*av, reader, fromMs, toMs, turned, abandoned).value_or(std::vector<FrameCandidate> {});
    };
    std::vector<FrameCandidate> candidates = decode(clockMs - reachMs, clockMs + reachMs);
    if (abandoned && abandoned())
        return std::nullopt;
    int chosen = ClosestCandidate(grid, candidates, clockMs);
    // Near the clock, the picture itself, or where it is not there, one that only looks like it:
    // the pictures further back, where a late preview shows its pictures, are looked at too, and
    // those on to where the player's clock stood when it was shown (a preview whose decoder dropped
    // pictures is further on than their count).
    if ((chosen < 0 || !IsSamePicture(grid, candidates[chosen])) && reachMs < kShownFrameLateMs) {
        std::vector<FrameCandidate> late = decode(clockMs - kShownFrameLateMs, clockMs - reachMs - 1);
        candidates.insert(candidates.begin(), late.begin(), late.end());
        if (shown.clockMs > clockMs + reachMs) {
            std::vector<FrameCandidate> further = decode(clockMs + reachMs + 1, shown.clockMs);
            candidates.insert(candidates.end(), further.begin(), further.end());
        }
        chosen = ClosestCandidate(grid, candidates, clockMs);
    }
    if (chosen < 0)
        return std::nullopt;
    return ShownFrameMatch { candidates[chosen].ms, IsSamePicture(grid, candidates[chosen]) };
}

std::optional<ShownFrameMatch> MatchShownFrame(const std::string& path, const VideoFrame& shown, int64_t clockMs,
                                               int64_t reachMs, const StreamEnds* measured)
{
    const MediaLibraryCalls* av = MediaLibraries();
    if (av == nullptr)
        return std::nullopt;
    const StreamEnds streams = measured ? *measured : MediaProbe::MeasureStreams(platform::Utf8ToWide(path));
    FrameReader reader(*av, path, streams);
    if (!reader.Open())
        return std::nullopt;
    return MatchShownFrame(reader, shown, clockMs, reachMs);
}

std::shared_ptr<VideoFrame> PictureOfFrame(const AVFrame& frame, int turn, SIZE box, double aspect)
{
    const MediaLibraryCalls* av = MediaLibraries();
    if (av == nullptr || box.cx <= 0 || box.cy <= 0)
        return nullptr;
    const bool upright = turn % 180 == 0;
    const double stored = frame.height > 0 ? static_cast<double>(frame.width) / frame.height : 1;
    const double shape = aspect > 0 ? aspect : upright ? stored : 1 / stored;
    const SIZE fitted = VideoFrameSource::FitIntoWindow(static_cast<unsigned>(std::lround(1000 * shape)), 1000,
                                                        { 0, 0, box.cx, box.cy });
    const int width = upright ? fitted.cx : fitted.cy, height = upright ? fitted.cy : fitted.cx;
    const std::optional<std::vector<uint32_t>> pixels = Pixels(*av, frame, width, height);
    if (!pixels)
        return nullptr;
    auto picture = std::make_shared<VideoFrame>();
    picture->pixels = TurnedPixels(*pixels, width, height, turn);
    picture->width = fitted.cx;
    picture->height = fitted.cy;
    picture->aspect = shape;
    return picture;
}

std::shared_ptr<VideoFrame> DecodePictureAt(FrameReader& reader, int64_t ms, SIZE box, double aspect,
                                            const std::function<bool()>& abandoned)
{
    SKINUI_CHECK_BLOCKING_ALLOWED();
    // A place just ahead of the picture read last is read on to; any other is sought.
    const int64_t read = reader.LastMs();
    const bool readOn = read >= 0 && read < ms && ms - read <= kReadOnMs;
    if (!readOn && !reader.SeekToKeyBefore(ms))
        return nullptr;
    reader.SkipUnreferencedBefore(ms);
    // The first frame at or after the time asked; past the last frame, the last one.
    const AVFrame* chosen = nullptr;
    int64_t at = 0, last = -1;
    while (chosen == nullptr) {
        if (abandoned && abandoned())
            return nullptr;
        const AVFrame* frame = reader.Next(at);
        if (frame == nullptr)
            break;
        last = at;
        if (at >= ms)
            chosen = frame;
    }
    if (chosen == nullptr && readOn && last < 0)
        return DecodePictureAt(reader, std::max<int64_t>(0, read), box, aspect, abandoned);  // it had read the last one
    if (chosen == nullptr)
        return last >= 0 && last < ms ? DecodePictureAt(reader, last, box, aspect, abandoned) : nullptr;
    std::shared_ptr<VideoFrame> picture = PictureOfFrame(*chosen, reader.Turn(), box, aspect);
    if (picture)
        picture->ms = last;
    return picture;
}

std::shared_ptr<VideoFrame> DecodePictureAt(const std::string& path, int64_t ms, const StreamEnds& measured, SIZE box,
                                            double aspect)
{
    SKINUI_CHECK_BLOCKING_ALLOWED();
    const MediaLibraryCalls* av = MediaLibraries();
    if (av == nullptr || box.cx <= 0 || box.cy <= 0)
        return nullptr;
    FrameReader reader(*av, path, measured);
    if (!reader.Open())
        return nullptr;
    return DecodePictureAt(reader, ms, box, aspect);
}
