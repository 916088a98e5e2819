#include "media/MediaProbe.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <limits>
#include <vector>

#include "base/StringHelpers.h"
#include "media/CommandText.h"
#include "media/MediaLibraries.h"

namespace {

constexpr int kUnknownFrameRate = 24;
constexpr int kHighestFrameRate = 120;

// The stream's base rate, whole frames per second. Some files store it the wrong way round
// (1/25), so the larger of the two numbers is divided by the smaller.
int WholeRate(AVRational rate)
{
    if (rate.den != 0 && rate.num != 0)
        return rate.num < rate.den ? rate.den / rate.num : rate.num / rate.den;
    return rate.num;
}

int WholeFrameRate(AVRational rate)
{
    const int fps = WholeRate(rate);
    return fps >= kHighestFrameRate ? kUnknownFrameRate : fps;
}

// Opens the file with its stream information read, or returns null.
AVFormatContext* OpenWithStreams(const MediaLibraryCalls* av, const std::wstring& path)
{
    AVFormatContext* format = nullptr;
    if (!av || av->avformat_open_input(&format, WideToUtf8(EncoderPath(path)).c_str(), nullptr, nullptr) != 0)
        return nullptr;
    if (av->avformat_find_stream_info(format, nullptr) < 0)
        av->avformat_close_input(&format);
    return format;
}

bool IsPicture(const AVStream* stream)
{
    return stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC);
}

// One stream's packets: the earliest time one starts and the latest times one starts and ends.
struct PacketSpan {
    double first = std::numeric_limits<double>::infinity();
    double lastStart = -std::numeric_limits<double>::infinity();
    double end = -std::numeric_limits<double>::infinity();
    bool Seen() const { return end > -std::numeric_limits<double>::infinity(); }
};

// A packet's time: AVI and ASF carry no presentation time on pictures that B-frames reorder, only
// the decoding time, which orders the same frames from the same start.
void Note(PacketSpan& span, const AVPacket& packet, const AVStream& stream)
{
    const int64_t time = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
    if (time == AV_NOPTS_VALUE)
        return;
    const double start = time * av_q2d(stream.time_base);
    double length = packet.duration * av_q2d(stream.time_base);
    if (length <= 0 && stream.avg_frame_rate.num > 0 && stream.avg_frame_rate.den > 0)
        length = av_q2d(av_inv_q(stream.avg_frame_rate));
    span.first = std::min(span.first, start);
    span.lastStart = std::max(span.lastStart, start);
    span.end = std::max(span.end, start + std::max(0.0, length));
}

// Reads every packet left in the open file. The picture is the first picture stream (attached
// cover pictures are not one); the sound is the shortest sound track, so that a job is never held
// to more sound than the track the encoder took.
StreamEnds ReadStreamEnds(const MediaLibraryCalls* av, AVFormatContext* format)
{
    int picture = -1;
    for (unsigned i = 0; i < format->nb_streams && picture < 0; ++i)
        if (IsPicture(format->streams[i]))
            picture = static_cast<int>(i);
    std::vector<PacketSpan> spans(format->nb_streams);
    AVPacket* packet = av->av_packet_alloc();
    while (packet && av->av_read_frame(format, packet) >= 0) {
        const unsigned index = static_cast<unsigned>(packet->stream_index);
        if (index < spans.size())
            Note(spans[index], *packet, *format->streams[index]);
        av->av_packet_unref(packet);
    }
    av->av_packet_free(&packet);

    double origin = std::numeric_limits<double>::infinity();
    std::vector<unsigned> sound;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const bool isSound = format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
        if ((static_cast<int>(i) != picture && !isSound) || !spans[i].Seen())
            continue;
        origin = std::min(origin, spans[i].first);
        if (isSound)
            sound.push_back(i);
    }
    StreamEnds ends;
    if (picture >= 0 && spans[picture].Seen()) {
        ends.picture = spans[picture].end - origin;
        ends.lastPicture = spans[picture].lastStart - origin;
    }
    for (unsigned i : sound)
        ends.sound = ends.sound < 0 ? spans[i].end - origin : std::min(ends.sound, spans[i].end - origin);
    return ends;
}

// The length a stream's header states: its own duration, or the "DURATION" tag ("00:00:04.023000000")
// a Matroska track carries instead; below 0 when it states none.
double StatedSeconds(const MediaLibraryCalls* av, const AVStream& stream)
{
    if (stream.duration != AV_NOPTS_VALUE && stream.duration > 0)
        return stream.duration * av_q2d(stream.time_base);
    const AVDictionaryEntry* tag = av->av_dict_get(stream.metadata, "DURATION", nullptr, 0);
    unsigned hours = 0, minutes = 0;
    double seconds = 0;
    if (!tag || std::sscanf(tag->value, "%u:%u:%lf", &hours, &minutes, &seconds) != 3)
        return -1;
    return hours * 3600.0 + minutes * 60.0 + seconds;
}

// Where the last of the picture and the sound ends; below 0 when the file has neither.
double LastPacketEnd(const StreamEnds& ends)
{
    return std::max(ends.picture, ends.sound);
}

}  // namespace

std::wstring MediaProbe::EncoderFrameRate(const std::wstring& sourcePath, const std::wstring& wholeRate)
{
    if (wholeRate.empty())
        return {};
    const MediaLibraryCalls* av = MediaLibraries();
    AVFormatContext* format = OpenWithStreams(av, sourcePath);
    if (!format)
        return wholeRate;
    std::wstring exact;
    const int video = av->av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video >= 0) {
        AVRational rate = format->streams[video]->r_frame_rate;
        if (rate.num != 0 && rate.den != 0 && WholeRate(rate) == std::wcstol(wholeRate.c_str(), nullptr, 10)) {
            if (rate.num < rate.den)
                rate = av_inv_q(rate);
            exact = FormatWide(L"%d/%d", rate.num, rate.den);
        }
    }
    av->avformat_close_input(&format);
    return exact.empty() ? wholeRate : exact;
}

double MediaProbe::DurationSeconds(const std::wstring& path)
{
    const MediaLibraryCalls* av = MediaLibraries();
    AVFormatContext* format = OpenWithStreams(av, path);
    if (!format)
        return -1;
    const double seconds = format->duration == AV_NOPTS_VALUE ? LastPacketEnd(ReadStreamEnds(av, format))
                                                              : format->duration / double(AV_TIME_BASE);
    av->avformat_close_input(&format);
    return seconds;
}

bool MediaProbe::HasVideoStream(const std::wstring& path)
{
    const MediaLibraryCalls* av = MediaLibraries();
    AVFormatContext* format = OpenWithStreams(av, path);
    if (!format)
        return false;
    bool found = false;
    for (unsigned i = 0; i < format->nb_streams && !found; ++i) {
        const AVStream* stream = format->streams[i];
        found = IsPicture(stream) && stream->codecpar->width > 0 && stream->codecpar->height > 0;
    }
    av->avformat_close_input(&format);
    return found;
}

double MediaProbe::PictureSeconds(const std::wstring& path)
{
    const MediaLibraryCalls* av = MediaLibraries();
    AVFormatContext* format = OpenWithStreams(av, path);
    if (!format)
        return -1;
    double seconds = -1;
    for (unsigned i = 0; i < format->nb_streams && seconds < 0; ++i)
        if (IsPicture(format->streams[i]))
            seconds = StatedSeconds(av, *format->streams[i]);
    if (seconds < 0 && format->duration != AV_NOPTS_VALUE)
        seconds = format->duration / double(AV_TIME_BASE);
    if (seconds < 0)
        seconds = ReadStreamEnds(av, format).picture;
    av->avformat_close_input(&format);
    return seconds;
}

StreamEnds MediaProbe::MeasureStreams(const std::wstring& path)
{
    const MediaLibraryCalls* av = MediaLibraries();
    AVFormatContext* format = OpenWithStreams(av, path);
    if (!format)
        return {};
    const StreamEnds ends = ReadStreamEnds(av, format);
    av->avformat_close_input(&format);
    return ends;
}

MediaProbe::~MediaProbe()
{
    Close();
}

void MediaProbe::RegisterFormats()
{
}

int MediaProbe::Open(const char* utf8Path, int& frameRate, uint8_t& hasSubtitles, int& durationMs,
                     int& width, int& height)
{
    Close();
    const MediaLibraryCalls* av = MediaLibraries();
    if (!utf8Path || !av || av->avformat_open_input(&m_format, utf8Path, nullptr, nullptr) != 0) {
        m_format = nullptr;
        return kOpenFailed;
    }
    if (av->avformat_find_stream_info(m_format, nullptr) < 0)
        return kNoStreamInfo;

    int audio = -1, video = -1;
    for (unsigned i = 0; i < m_format->nb_streams; ++i) {
        const AVMediaType type = m_format->streams[i]->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_SUBTITLE)
            hasSubtitles = 1;
        else if (type == AVMEDIA_TYPE_AUDIO)
            audio = static_cast<int>(i);
        else if (type == AVMEDIA_TYPE_VIDEO)
            video = static_cast<int>(i);
    }
    frameRate = kUnknownFrameRate;
    if (audio < 0)
        return kNoAudio;
    if (video >= 0) {
        const AVStream* stream = m_format->streams[video];
        // The picture size, not the decoder's coded size: an H.264 picture 120 rows high is coded
        // in 128, and every export crops and scales by the picture.
        width = stream->codecpar->width;
        height = stream->codecpar->height;
        durationMs = m_format->duration == AV_NOPTS_VALUE
            ? static_cast<int>(std::max(0.0, LastPacketEnd(ReadStreamEnds(av, m_format))) * 1000)
            : static_cast<int>(m_format->duration / 1000);
        frameRate = WholeFrameRate(stream->r_frame_rate);
    }
    return kOpened;
}

void MediaProbe::Close()
{
    if (m_format)  // only a loaded table opens one
        MediaLibraries()->avformat_close_input(&m_format);
}
