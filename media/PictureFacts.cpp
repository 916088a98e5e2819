#include "media/PictureFacts.h"

#include <algorithm>
#include <cmath>

#include "media/MediaLibraries.h"
#include "media/MediaProbe.h"
#include "ui/core/BlockingCheck.h"

namespace {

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

}  // namespace

std::optional<PictureFacts> ReadPictureFacts(const std::string& path)
{
    SKINUI_CHECK_BLOCKING_ALLOWED();
    const MediaLibraryCalls* libraries = MediaLibraries();
    if (libraries == nullptr)
        return std::nullopt;
    const MediaLibraryCalls& av = *libraries;
    AVFormatContext* format = nullptr;
    if (av.avformat_open_input(&format, path.c_str(), nullptr, nullptr) != 0)
        return std::nullopt;
    PictureFacts facts;
    if (av.avformat_find_stream_info(format, nullptr) >= 0) {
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
        }
    }
    av.avformat_close_input(&format);
    return facts;
}

