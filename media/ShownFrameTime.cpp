#include "media/ShownFrameTime.h"

#include "media/MediaLibraries.h"
#include "media/MediaProbe.h"
#include "platform/WinBase.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Samples per cell side: enough for a mean, few enough that a large frame costs little.
constexpr int kSamplesPerCell = 6;
// Grids this close (mean difference per cell) show the same picture.
constexpr float kAlike = 0.5f;
// A best candidate this far from the shown picture is not it (a turned or filtered preview).
constexpr float kUnlike = 16.0f;
// Beyond an MPEG-TS clock's lead on the pictures it carries (a second or so) and a key frame's reach.
constexpr int64_t kClockSeekLeadMs = 5000;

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

struct InputCloser {
    void operator()(AVFormatContext* format) const { MediaLibraries()->avformat_close_input(&format); }
};
struct DecoderFreer {
    void operator()(AVCodecContext* decoder) const { MediaLibraries()->avcodec_free_context(&decoder); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { MediaLibraries()->av_frame_free(&frame); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { MediaLibraries()->av_packet_free(&packet); }
};

// The decoded frames of `path` from `fromMs` to `toMs` as candidates; nothing when the file's
// pictures cannot be decoded.
std::optional<std::vector<FrameCandidate>> DecodeCandidates(const std::string& path, const StreamEnds& measured,
                                                            int64_t fromMs, int64_t toMs)
{
    const MediaLibraryCalls* av = MediaLibraries();
    if (av == nullptr)
        return std::nullopt;
    AVFormatContext* opened = nullptr;
    if (av->avformat_open_input(&opened, path.c_str(), nullptr, nullptr) != 0)
        return std::nullopt;
    std::unique_ptr<AVFormatContext, InputCloser> format(opened);
    if (av->avformat_find_stream_info(format.get(), nullptr) < 0)
        return std::nullopt;
    const AVCodec* codec = nullptr;
    const int index = av->av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0 || codec == nullptr)
        return std::nullopt;
    const AVStream* stream = format->streams[index];
    // The preview shows a picture stored on its side turned upright: so are the candidates.
    const int turn = UprightTurnDegrees(*stream);
    std::unique_ptr<AVCodecContext, DecoderFreer> decoder(av->avcodec_alloc_context3(codec));
    if (!decoder || av->avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0)
        return std::nullopt;
    decoder->thread_count = 0;  // as many as the machine has
    if (av->avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return std::nullopt;

    // Times count from the file's first packet, whatever its timestamps: the container's start is
    // at `containerStart` on that clock, and a clock that wraps (MPEG-TS) runs on past its wrap.
    const int64_t startMs = format->start_time == AV_NOPTS_VALUE ? 0 : format->start_time / 1000;
    const int64_t containerMs = std::llround(measured.containerStart * 1000);
    const double tick = av_q2d(stream->time_base) * 1000.0;
    const double wrapMs = stream->pts_wrap_bits > 0 && stream->pts_wrap_bits < 63
        ? std::ldexp(1.0, stream->pts_wrap_bits) * tick : 0;
    const auto onClock = [&](int64_t pts) {
        double ms = pts * tick - startMs;
        if (wrapMs > 0)
            ms -= wrapMs * std::round(ms / wrapMs);
        return static_cast<int64_t>(std::floor(ms + 1e-6)) + containerMs;
    };
    // A file that seeks by its clock lands after the time asked: it is asked for an earlier one.
    const int64_t lead = measured.seeksByClock ? kClockSeekLeadMs : 0;
    const int64_t seekTo = static_cast<int64_t>((std::max<int64_t>(0, fromMs - containerMs - lead) + startMs) / tick);
    av->av_seek_frame(format.get(), index, seekTo, AVSEEK_FLAG_BACKWARD);  // from the start when it fails

    std::unique_ptr<AVPacket, PacketFreer> packet(av->av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(av->av_frame_alloc());
    if (!packet || !frame)
        return std::nullopt;
    std::vector<FrameCandidate> candidates;
    bool past = false, readable = true;
    const auto takeFrames = [&] {
        while (av->avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            const int64_t pts = frame->best_effort_timestamp;
            if (pts == AV_NOPTS_VALUE)
                continue;
            const int64_t ms = onClock(pts);
            past = past || ms > toMs;
            if (ms < fromMs || ms > toMs)
                continue;
            const std::optional<LuminanceGrid> grid = GridOfDecoded(*av, *frame);
            readable = readable && grid.has_value();
            if (grid)
                candidates.push_back({ ms, TurnedClockwise(*grid, turn) });
        }
    };
    while (!past && readable && av->av_read_frame(format.get(), packet.get()) >= 0) {
        if (packet->stream_index == index)
            av->avcodec_send_packet(decoder.get(), packet.get());
        av->av_packet_unref(packet.get());
        takeFrames();
    }
    if (!past && readable) {
        av->avcodec_send_packet(decoder.get(), nullptr);  // the frames still held back
        takeFrames();
    }
    if (!readable || candidates.empty())
        return std::nullopt;
    return candidates;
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
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (distances[i] > best + kAlike)
            continue;
        if (chosen < 0 || std::llabs(candidates[i].ms - clockMs) < std::llabs(candidates[chosen].ms - clockMs))
            chosen = static_cast<int>(i);
    }
    return chosen;
}

std::optional<int64_t> ShownFrameTimeMs(const std::string& path, const VideoFrame& shown, int64_t clockMs,
                                        int64_t reachMs, const StreamEnds* measured)
{
    const StreamEnds streams = measured ? *measured : MediaProbe::MeasureStreams(platform::Utf8ToWide(path));
    const std::optional<std::vector<FrameCandidate>> candidates
        = DecodeCandidates(path, streams, clockMs - reachMs, clockMs + reachMs);
    if (!candidates)
        return std::nullopt;
    const int chosen = ClosestCandidate(GridOfShownFrame(shown), *candidates, clockMs);
    if (chosen < 0)
        return std::nullopt;
    return (*candidates)[chosen].ms;
}
