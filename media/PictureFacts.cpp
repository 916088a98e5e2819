#include "media/PictureFacts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

#include "media/MediaLibraries.h"
#include "media/MediaProbe.h"
#include "ui/core/BlockingCheck.h"

namespace {

double FrameMs(AVRational rate)
{
    return rate.num > 0 && rate.den > 0 ? 1000.0 * rate.den / rate.num : 0;
}

int64_t LastPictureMs(const AVFormatContext& format, const AVStream& stream)
{
    if (stream.duration == AV_NOPTS_VALUE || stream.duration <= 0)
        return -1;
    const double tick = av_q2d(stream.time_base);
    const double start = stream.start_time == AV_NOPTS_VALUE ? 0 : stream.start_time * tick;
    const double fileStart = format.start_time == AV_NOPTS_VALUE ? 0 : format.start_time / double(AV_TIME_BASE);
    const double frame = stream.avg_frame_rate.num > 0 && stream.avg_frame_rate.den > 0 ? av_q2d(av_inv_q(stream.avg_frame_rate)) : 0;
    return std::max<int64_t>(0, std::llround((start - fileStart + stream.duration * tick - frame) * 1000));
}

// An MPEG-TS packet is 188 bytes; a Blu-ray or camcorder M2TS packet carries 4 bytes of its own
// before each.
constexpr size_t kTsPacket = 188;
constexpr size_t kM2tsPrefix = 4;
constexpr uint8_t kTsSync = 0x47;
// The clock reference comes within the first packets; the read stops well before a large file's end.
constexpr size_t kClockReferenceReach = 4 << 20;

// The first program clock reference of an MPEG-TS file, in seconds as the file counts them
// (before any wrap); nothing when none is found within the file's first megabytes.
std::optional<double> FirstClockReference(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> head(kClockReferenceReach);
    file.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(file.gcount()));
    const size_t prefix = head.size() > kM2tsPrefix && head[0] != kTsSync && head[kM2tsPrefix] == kTsSync ? kM2tsPrefix : 0;
    const size_t stride = kTsPacket + prefix;
    for (size_t at = prefix; at + kTsPacket <= head.size(); at += stride) {
        const uint8_t* packet = head.data() + at;
        if (packet[0] != kTsSync)
            return std::nullopt;  // not a transport stream we can walk
        const bool adaptation = (packet[3] & 0x20) != 0;
        const bool hasReference = adaptation && packet[4] >= 7 && (packet[5] & 0x10) != 0;
        if (!hasReference)
            continue;
        const uint8_t* pcr = packet + 6;
        const uint64_t base = (uint64_t { pcr[0] } << 25) | (uint64_t { pcr[1] } << 17) | (uint64_t { pcr[2] } << 9)
                            | (uint64_t { pcr[3] } << 1) | (pcr[4] >> 7);
        return static_cast<double>(base) / 90000.0;
    }
    return std::nullopt;
}

// `seconds` moved by whole wraps of a clock that wraps every `wrap` seconds to lie within half a wrap
// of `reference`.
double NearReference(double seconds, double reference, double wrap)
{
    return wrap > 0 ? seconds - wrap * std::round((seconds - reference) / wrap) : seconds;
}

// Where libVLC's clock starts for an MPEG-TS file, on the file's own clock (from the first picture
// or sound): its first clock reference against the earliest first time of the picture and sound.
int64_t TransportClockStartMs(const std::string& path, const AVFormatContext& format, const AVStream& picture)
{
    const std::optional<double> reference = FirstClockReference(path);
    if (!reference || picture.start_time == AV_NOPTS_VALUE)
        return 0;
    const double tick = av_q2d(picture.time_base);
    const double wrap = picture.pts_wrap_bits > 0 && picture.pts_wrap_bits < 63 ? std::ldexp(1.0, picture.pts_wrap_bits) * tick : 0;
    const double pictureStart = picture.start_time * tick;
    double origin = pictureStart;
    for (unsigned i = 0; i < format.nb_streams; ++i) {
        const AVStream& stream = *format.streams[i];
        if (stream.codecpar->codec_type == AVMEDIA_TYPE_AUDIO && stream.start_time != AV_NOPTS_VALUE)
            origin = std::min(origin, NearReference(stream.start_time * av_q2d(stream.time_base), pictureStart, wrap));
    }
    return std::llround((NearReference(*reference, origin, wrap) - origin) * 1000);
}

bool IsTransportStream(const AVFormatContext& format)
{
    return format.iformat != nullptr && std::strcmp(format.iformat->name, "mpegts") == 0;
}

}  // namespace

int64_t PictureFacts::LastPictureMs() const
{
    if (streams && streams->lastPicture >= 0)
        return std::llround(streams->lastPicture * 1000);
    return lastMs;
}

std::optional<PictureFacts> ReadPictureFacts(const std::string& path, const StillWanted& wanted)
{
    SKINUI_CHECK_BLOCKING_ALLOWED();
    const MediaLibraryCalls* libraries = MediaLibraries();
    if (libraries == nullptr)
        return std::nullopt;
    const MediaLibraryCalls& av = *libraries;
    AVFormatContext* format = av.avformat_alloc_context();
    if (format == nullptr)
        return std::nullopt;
    StopReadsWhenUnwanted(*format, wanted);
    if (av.avformat_open_input(&format, path.c_str(), nullptr, nullptr) != 0)
        return std::nullopt;  // a failed open frees the context
    PictureFacts facts;
    const bool found = av.avformat_find_stream_info(format, nullptr) >= 0;
    if (wanted && !wanted()) {
        av.avformat_close_input(&format);
        return std::nullopt;  // what it found may be cut short, and nobody waits for it
    }
    if (found) {
        const int index = av.av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (index >= 0) {
            AVStream* stream = format->streams[index];
            const AVRational sar = av.av_guess_sample_aspect_ratio(format, stream, nullptr);
            const double pixel = sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1.0;
            if (stream->codecpar->height > 0)
                facts.aspect = stream->codecpar->width * pixel / stream->codecpar->height;
            if (facts.aspect > 0 && UprightTurnDegrees(*stream) % 180 != 0)
                facts.aspect = 1.0 / facts.aspect;
            facts.lastMs = LastPictureMs(*format, *stream);
            facts.frameMs = std::max(FrameMs(stream->avg_frame_rate), FrameMs(stream->r_frame_rate));
            if (IsTransportStream(*format))
                facts.clockStartMs = TransportClockStartMs(path, *format, *stream);
        }
    }
    av.avformat_close_input(&format);
    return facts;
}

