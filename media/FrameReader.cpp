/*
 * Decodes a file's picture stream in order through the FFmpeg calls in m_av and gives each frame a
 * time on the measure's clock through OnClock. Open builds the container, decoder, packet and
 * frame and resets the reading state. Seek, SeekBefore and SeekToKeyBefore place the reader, and
 * Next reads packets and frames from wherever it stands. Three flags join these calls: m_fresh
 * lets Rewind skip a reopen, m_pending hands the frame SeekBefore already decoded to the next
 * Next, and m_skipToKeyDts makes Next pass packets over until a key frame. Open must succeed
 * before any other call uses m_objects.
 */
#include "media/FrameReader.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "media/SourceInput.h"

namespace {

// Frames that show this near a picture asked are all decoded (the picture itself may be one that no
// other refers to).
constexpr int64_t kDecodeAllWithinMs = 200;
// How long before a key frame a seek to it is asked for.
constexpr double kKeySeekMarginMs = 1000;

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

}  // namespace

// Members are destroyed in reverse order: frame and packet are freed first, then the container is
// closed, and the decoder is freed last.
struct FrameReader::Libraries {
    std::unique_ptr<AVCodecContext, DecoderFreer> decoder;
    std::unique_ptr<AVFormatContext, InputCloser> format;
    std::unique_ptr<AVPacket, PacketFreer> packet;
    std::unique_ptr<AVFrame, FrameFreer> frame;
};

FrameReader::FrameReader(const MediaLibraryCalls& av, std::string path, const StreamEnds& measured)
    : m_av(av)
    , m_path(std::move(path))
    , m_measured(measured)
{
}

FrameReader::~FrameReader() = default;

bool FrameReader::Open()
{
    // A new set replaces any earlier one and frees its objects, so calling Open again reopens the
    // file at its start.
    m_objects = std::make_unique<Libraries>();
    AVFormatContext* opened = nullptr;
    // A recording whose clock jumps is read as it plays: its stretches joined on the measure's clock.
    const SourceInput input = SourceInputOf(m_path, m_measured);
    AVDictionary* options = nullptr;
    for (const auto& [name, value] : input.options)
        m_av.av_dict_set(&options, name.c_str(), value.c_str(), 0);
    // An empty format name passes null, which leaves the container format to FFmpeg's probe.
    const AVInputFormat* reader = input.format.empty() ? nullptr : m_av.av_find_input_format(input.format.c_str());
    const bool failed = m_av.avformat_open_input(&opened, input.url.c_str(), reader, &options) != 0;
    // The dictionary is freed whether or not the open succeeded.
    m_av.av_dict_free(&options);
    if (failed)
        return false;
    Libraries& objects = *m_objects;
    // From here the context is owned, so each early return below still closes it.
    objects.format.reset(opened);
    if (m_av.avformat_find_stream_info(opened, nullptr) < 0)
        return false;
    const AVCodec* codec = nullptr;
    m_index = m_av.av_find_best_stream(opened, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (m_index < 0 || codec == nullptr)
        return false;
    m_stream = opened->streams[m_index];
    objects.decoder.reset(m_av.avcodec_alloc_context3(codec));
    if (!objects.decoder || m_av.avcodec_parameters_to_context(objects.decoder.get(), m_stream->codecpar) < 0)
        return false;
    objects.decoder->thread_count = 0;  // as many as the machine has
    if (m_av.avcodec_open2(objects.decoder.get(), codec, nullptr) < 0)
        return false;
    objects.packet.reset(m_av.av_packet_alloc());
    objects.frame.reset(m_av.av_frame_alloc());
    // start_time is in AV_TIME_BASE units (microseconds), so dividing by 1000 gives milliseconds.
    m_startMs = opened->start_time == AV_NOPTS_VALUE ? 0 : opened->start_time / 1000.0;
    // Milliseconds per stream tick: a 1/90000 time base gives 1/90 ms.
    m_tick = av_q2d(m_stream->time_base) * 1000.0;
    // The wrap period in milliseconds, or 0 for no unwrapping. With 33 bits at 1/90000 it is
    // 2^33/90, about 95,443,718 ms (about 26.5 hours).
    m_wrapMs = m_stream->pts_wrap_bits > 0 && m_stream->pts_wrap_bits < 63 ? std::ldexp(1.0, m_stream->pts_wrap_bits) * m_tick : 0;
    m_ended = m_flushed = m_pending = false;
    m_fresh = true;
    m_skipToKeyDts = -1;
    m_lastMs = -1;
    m_skipUnreferencedBeforeMs = -1;
    return objects.packet && objects.frame;
}

bool FrameReader::Seek(int64_t ms)
{
    const int64_t containerMs = std::llround(m_measured.containerStart * 1000);
    // This undoes OnClock: take the time from the container's start, add the file's own start,
    // then convert to ticks. For example, containerStart 0, m_startMs 1400, ms 5000 and a 1/90 ms
    // tick give (5000 + 1400) × 90 = 576000.
    const auto target = static_cast<int64_t>((std::max<int64_t>(0, ms - containerMs) + m_startMs) / m_tick);
    if (m_av.av_seek_frame(m_objects->format.get(), m_index, target, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    // Without the flush, frames decoded at the old position would come out before the new ones.
    m_av.avcodec_flush_buffers(m_objects->decoder.get());
    m_ended = m_flushed = m_pending = m_fresh = false;
    m_skipToKeyDts = -1;
    m_lastMs = -1;
    m_skipUnreferencedBeforeMs = -1;
    return true;
}

bool FrameReader::Rewind()
{
    return m_fresh || Open();
}

std::optional<FrameReader::KeyFrame> FrameReader::LastKeyUpTo(int64_t ms)
{
    AVPacket* packet = m_objects->packet.get();
    std::optional<KeyFrame> key;
    while (m_av.av_read_frame(m_objects->format.get(), packet) >= 0) {
        // Only packets of the chosen stream that carry a dts count; the rest are read past.
        const bool picture = packet->stream_index == m_index && packet->dts != AV_NOPTS_VALUE;
        // Values are copied out before the unref below clears the packet.
        const int64_t dts = packet->dts, pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : dts, byte = packet->pos;
        const bool isKey = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        m_av.av_packet_unref(packet);
        if (!picture)
            continue;
        // Packets come in decoding order, and a frame is shown no earlier than it is decoded.
        if (OnClock(dts) > ms)
            break;
        // Each later key frame that shows in time replaces the earlier one, so the last one is
        // kept.
        if (isKey && OnClock(pts) <= ms)
            key = KeyFrame { dts, OnClock(pts), byte };
    }
    return key;
}

std::optional<FrameReader::KeyFrame> FrameReader::KeyFrameBefore(int64_t ms)
{
    // The scan window doubles (1500, 3000, 6000 ms…) until a key frame turns up or the scan starts
    // at 0, where finding nothing is final.
    for (int64_t lead = kKeyScanLeadMs;; lead *= 2) {
        const int64_t from = std::max<int64_t>(0, ms - lead);
        if (!(from == 0 ? Rewind() : Seek(from)))
            return std::nullopt;
        // Packets are about to be read, so the reader no longer stands at its start and a later
        // Rewind must reopen it.
        m_fresh = false;
        m_lastMs = -1;
        if (const std::optional<KeyFrame> key = LastKeyUpTo(ms))
            return key;
        if (from == 0)
            return std::nullopt;
    }
}

bool FrameReader::SeekToKeyBefore(int64_t ms)
{
    if (!m_measured.seeksByClock)
        return SeekBefore(ms);
    const std::optional<KeyFrame> key = KeyFrameBefore(ms);
    if (!key)
        return Open();  // no key frame before the time: decoding starts at the file's start
    // A seek by the packets' clock lands near the time asked, now and then on the packet after it:
    // it is asked for a while before the key frame, and what lies between is passed over undecoded.
    const auto margin = static_cast<int64_t>(kKeySeekMarginMs / m_tick);
    if (m_av.av_seek_frame(m_objects->format.get(), m_index, key->dts - margin, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    m_av.avcodec_flush_buffers(m_objects->decoder.get());
    m_ended = m_flushed = m_pending = m_fresh = false;
    // Next drops this stream's packets until a key frame with this dts or a later one arrives.
    m_skipToKeyDts = key->dts;
    m_lastMs = -1;
    m_skipUnreferencedBeforeMs = -1;
    return true;
}

bool FrameReader::SeekBefore(int64_t ms)
{
    // An indexed file first seeks straight to ms; if that overshoots, the lead becomes 5000 ms and
    // then doubles.
    int64_t lead = m_measured.seeksByClock ? kClockSeekLeadMs : 0;
    for (;;) {
        const int64_t from = std::max<int64_t>(0, ms - lead);
        const bool ready = from == 0 ? (m_fresh || Open()) : Seek(from);
        if (!ready)
            return false;
        int64_t first = 0;
        const AVFrame* frame = Next(first);
        if (frame == nullptr && from == 0)
            return false;
        // The frame is accepted if it shows at or before ms, or if the search already began at the
        // file's start, since nothing lies earlier.
        if (frame != nullptr && (first <= ms || from == 0)) {
            // The decoded frame stays in m_objects->frame, and the next Next returns it instead of
            // decoding again.
            m_pending = true;
            m_pendingMs = first;
            m_lastMs = -1;
            return true;
        }
        lead = lead == 0 ? kClockSeekLeadMs : lead * 2;
    }
}

const AVFrame* FrameReader::Next(int64_t& ms)
{
    m_fresh = false;
    Libraries& objects = *m_objects;
    if (m_pending) {
        m_pending = false;
        ms = m_lastMs = m_pendingMs;
        return objects.frame.get();
    }
    for (;;) {
        // Frames already held by the decoder are drained before another packet is read.
        while (m_av.avcodec_receive_frame(objects.decoder.get(), objects.frame.get()) == 0) {
            const int64_t pts = objects.frame->best_effort_timestamp;
            // A frame with no usable timestamp cannot be placed on the clock and is dropped.
            if (pts == AV_NOPTS_VALUE)
                continue;
            ms = m_lastMs = OnClock(pts);
            return objects.frame.get();
        }
        if (m_flushed)
            return nullptr;
        if (!m_ended && m_av.av_read_frame(objects.format.get(), objects.packet.get()) >= 0) {
            const AVPacket& packet = *objects.packet;
            if (packet.stream_index == m_index && m_skipToKeyDts >= 0 && (packet.flags & AV_PKT_FLAG_KEY) != 0
                && packet.dts != AV_NOPTS_VALUE && packet.dts >= m_skipToKeyDts)
                m_skipToKeyDts = -1;
            if (packet.stream_index == m_index && m_skipToKeyDts < 0) {
                const int64_t shows = packet.pts != AV_NOPTS_VALUE ? OnClock(packet.pts) : -1;
                // While m_skipUnreferencedBeforeMs is -1, no shown time counts as far before. At
                // 10000, a picture at 9700 is decoded only if referenced (9700 < 9800), while one
                // at 9850 is fully decoded.
                const bool farBefore = shows >= 0 && shows < m_skipUnreferencedBeforeMs - kDecodeAllWithinMs;
                objects.decoder->skip_frame = farBefore ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
                m_av.avcodec_send_packet(objects.decoder.get(), objects.packet.get());
            }
            // Packets of other streams, and skipped ones, are released here as well.
            m_av.av_packet_unref(objects.packet.get());
            continue;
        }
        // At the end of input or on a read error, a null packet drains the decoder; m_flushed then
        // makes an empty receive return null.
        m_ended = m_flushed = true;
        m_av.avcodec_send_packet(objects.decoder.get(), nullptr);  // the frames still held back
    }
}

int FrameReader::Turn() const
{
    // Returns 0 until a stream is open.
    return m_stream ? UprightTurnDegrees(*m_stream) : 0;
}

int64_t FrameReader::OnClock(int64_t pts) const
{
    double ms = pts * m_tick - m_startMs;
    if (m_wrapMs > 0)
        ms -= m_wrapMs * std::round(ms / m_wrapMs);
    // The 1e-6 keeps a time that is exact up to rounding error from flooring one millisecond low.
    return static_cast<int64_t>(std::floor(ms + 1e-6)) + std::llround(m_measured.containerStart * 1000);
}
