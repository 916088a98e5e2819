#include "media/MediaProbe.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <deque>
#include <limits>
#include <vector>

#include "base/StringHelpers.h"
#include "media/CommandText.h"
#include "media/MediaLibraries.h"
#include "media/StretchParts.h"
#include "media/TestHook.h"
#include "ui/core/BlockingCheck.h"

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

TestHook<std::function<void(const std::string&)>>& OpenHook()
{
    static TestHook<std::function<void(const std::string&)>> hook;
    return hook;
}

TestHook<std::function<void()>>& ReadHook()
{
    static TestHook<std::function<void()>> hook;
    return hook;
}

void NoteOpen(const std::string& utf8Path)
{
    if (const auto hook = OpenHook().Get())
        hook(utf8Path);
}

// The next packet of the open input, as av_read_frame reads it.
int ReadPacket(const MediaLibraryCalls* av, AVFormatContext* format, AVPacket* packet)
{
    if (const auto hook = ReadHook().Get())
        hook();
    return av->av_read_frame(format, packet);
}

bool Wanted(const StillWanted& wanted)
{
    return !wanted || wanted();
}

// The libraries ask this while they wait for a read: a read nobody waits for any more ends.
int GivenUp(void* wanted)
{
    return Wanted(*static_cast<const StillWanted*>(wanted)) ? 0 : 1;
}

// Opens the input at `url` (a UTF-8 path, or a part of a file, as the libraries take it), with the
// format flags `flags` ("+noparse" …) when not null; null when it cannot be opened. Its reads end
// once `wanted` says no, which must outlive the input.
AVFormatContext* OpenInput(const MediaLibraryCalls* av, const std::string& url, const StillWanted& wanted,
                           const char* flags = nullptr)
{
    SKINUI_CHECK_BLOCKING_ALLOWED();
    NoteOpen(url);
    AVFormatContext* format = av ? av->avformat_alloc_context() : nullptr;
    if (!format)
        return nullptr;
    StopReadsWhenUnwanted(*format, wanted);
    AVDictionary* options = nullptr;
    if (flags)
        av->av_dict_set(&options, "fflags", flags, 0);
    const bool opened = av->avformat_open_input(&format, url.c_str(), nullptr, &options) == 0;
    av->av_dict_free(&options);
    return opened ? format : nullptr;  // a failed open frees the context
}

// Opens the input with its stream information read, or returns null.
AVFormatContext* OpenWithStreams(const MediaLibraryCalls* av, const std::string& url, const StillWanted& wanted = {})
{
    AVFormatContext* format = OpenInput(av, url, wanted);
    if (format && av->avformat_find_stream_info(format, nullptr) < 0)
        av->avformat_close_input(&format);
    return format;
}

AVFormatContext* OpenWithStreams(const MediaLibraryCalls* av, const std::wstring& path, const StillWanted& wanted = {})
{
    return OpenWithStreams(av, WideToUtf8(EncoderPath(path)), wanted);
}

bool IsPicture(const AVStream* stream)
{
    return stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC);
}

// The gaps between one stream's frames in the order they are shown, from packets read in the
// order they are decoded: a picture that B-frames reorder comes at most a few packets early, so a
// short window of the latest starts puts them back in order.
class FrameGaps {
public:
    void Add(double start)
    {
        m_pending.push_back(start);
        if (m_pending.size() > kReorderWindow)
            TakeEarliest();
    }
    // The shortest and the longest gap between the frames added; 0 when fewer than two were.
    std::pair<double, double> Extremes() const
    {
        FrameGaps rest = *this;
        while (!rest.m_pending.empty())
            rest.TakeEarliest();
        return { rest.m_longest > 0 ? rest.m_shortest : 0, rest.m_longest };
    }

private:
    static constexpr size_t kReorderWindow = 16;

    void TakeEarliest()
    {
        const auto earliest = std::min_element(m_pending.begin(), m_pending.end());
        const double start = *earliest;
        m_pending.erase(earliest);
        if (start > m_last) {  // a repeated time is no frame of its own
            if (m_last > -std::numeric_limits<double>::infinity()) {
                m_shortest = std::min(m_shortest, start - m_last);
                m_longest = std::max(m_longest, start - m_last);
            }
            m_last = start;
        }
    }

    std::vector<double> m_pending;
    double m_last = -std::numeric_limits<double>::infinity();
    double m_shortest = std::numeric_limits<double>::infinity(), m_longest = 0;
};

// One stream's packets: the earliest time one starts and the latest times one starts and ends, on
// the file's unwrapped clock; the earliest one's time as the libraries read it; and the gaps
// between them.
struct PacketSpan {
    double first = std::numeric_limits<double>::infinity();
    double firstAsRead = 0;
    double lastStart = -std::numeric_limits<double>::infinity();
    double end = -std::numeric_limits<double>::infinity();
    int packets = 0;
    FrameGaps gaps;
    bool Seen() const { return end > -std::numeric_limits<double>::infinity(); }
};

// Seconds after which the stream's timestamps wrap around; 0 for timestamps that do not.
double WrapSeconds(const AVStream& stream)
{
    if (stream.pts_wrap_bits <= 0 || stream.pts_wrap_bits >= 63)
        return 0;
    return std::ldexp(1.0, stream.pts_wrap_bits) * av_q2d(stream.time_base);
}

// Timestamps that wrap around (MPEG-TS counts 2^33 ticks of 90 kHz, 26.5 hours) run on across the
// wrap: the first time seen is the reference, and every later one is moved by whole wrap-arounds to
// lie within half a wrap of it. The libraries do this themselves only when every stream starts on
// the same side of the wrap.
class Unwrapped {
public:
    double operator()(double seconds, const AVStream& stream)
    {
        if (std::isnan(m_reference))
            m_reference = seconds;
        const double wrap = WrapSeconds(stream);
        return wrap > 0 ? seconds - wrap * std::round((seconds - m_reference) / wrap) : seconds;
    }

private:
    double m_reference = std::numeric_limits<double>::quiet_NaN();
};

// A packet's time: AVI and ASF carry no presentation time on pictures that B-frames reorder, only
// the decoding time, which orders the same frames from the same start. A packet the file marks to
// be dropped (the encoder's priming samples before an MP4's edit list starts) is never played.
// Where the packet starts on the unwrapped clock; NaN for one that is not played.
double Note(PacketSpan& span, const AVPacket& packet, const AVStream& stream, Unwrapped& unwrapped)
{
    const int64_t time = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
    if (time == AV_NOPTS_VALUE || (packet.flags & AV_PKT_FLAG_DISCARD))
        return std::numeric_limits<double>::quiet_NaN();
    const double asRead = time * av_q2d(stream.time_base);
    const double start = unwrapped(asRead, stream);
    double length = packet.duration * av_q2d(stream.time_base);
    if (length <= 0 && stream.avg_frame_rate.num > 0 && stream.avg_frame_rate.den > 0)
        length = av_q2d(av_inv_q(stream.avg_frame_rate));
    if (start < span.first) {
        span.first = start;
        span.firstAsRead = asRead;
    }
    span.lastStart = std::max(span.lastStart, start);
    span.end = std::max(span.end, start + std::max(0.0, length));
    span.gaps.Add(start);
    ++span.packets;
    return start;
}

// The streams a measure follows: the first picture stream (attached cover pictures are not one)
// and every sound track.
struct Followed {
    int picture = -1;
    std::vector<unsigned> sounds;

    explicit Followed(const AVFormatContext* format)
    {
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            if (picture < 0 && IsPicture(format->streams[i]))
                picture = static_cast<int>(i);
            if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
                sounds.push_back(i);
        }
    }
    // Follows only the streams that `keep` takes.
    template <typename Keep>
    void KeepOnly(Keep keep)
    {
        if (picture >= 0 && !keep(static_cast<unsigned>(picture)))
            picture = -1;
        std::erase_if(sounds, [&](unsigned i) { return !keep(i); });
    }
    bool Has(unsigned index) const
    {
        return static_cast<int>(index) == picture || std::find(sounds.begin(), sounds.end(), index) != sounds.end();
    }
    template <typename Test>
    bool Every(Test test) const
    {
        return (picture < 0 || test(static_cast<unsigned>(picture))) && std::all_of(sounds.begin(), sounds.end(), test);
    }
};

// Packets enough of each stream to see its first one past pictures that B-frames reorder.
constexpr int kHeadPackets = 16;
// The tail read starts this far before the end the header states (the seek lands on the key frame
// before it).
constexpr int64_t kTailSeconds = 10;

// Reads packets into spans until `enough` holds, the file ends or the read is given up; false when
// the file ended (or the read was given up: the caller asks `wanted` again).
template <typename Enough>
bool ReadPackets(const MediaLibraryCalls* av, AVFormatContext* format, const Followed& followed,
                 std::vector<PacketSpan>& spans, Unwrapped& unwrapped, const StillWanted& wanted, Enough enough)
{
    AVPacket* packet = av->av_packet_alloc();
    bool more = packet != nullptr;
    while (more && !enough() && Wanted(wanted)) {
        more = ReadPacket(av, format, packet) >= 0;
        const unsigned index = static_cast<unsigned>(packet->stream_index);
        if (more && index < spans.size() && followed.Has(index))
            Note(spans[index], *packet, *format->streams[index], unwrapped);
        av->av_packet_unref(packet);
    }
    av->av_packet_free(&packet);
    return more;
}

// Frames per second of a rate, whichever way round the file stores it; 0 when unknown.
double PerSecond(AVRational rate)
{
    if (rate.num <= 0 || rate.den <= 0)
        return 0;
    const double perSecond = av_q2d(rate);
    return perSecond < 1 ? 1 / perSecond : perSecond;
}

// A rate varies when the pace the whole stream averages is not the base pace its timestamps are
// counted in (a constant 29.97 fps averages 29.97; 66 frames in 4 s over a base of 60 fps average
// 16.5).
bool RateVaries(const AVStream& stream)
{
    constexpr double kSameRate = 0.01;
    const double base = PerSecond(stream.r_frame_rate), average = PerSecond(stream.avg_frame_rate);
    return base > 0 && average > 0 && std::fabs(base / average - 1) > kSameRate;
}

// The frames' own gaps vary too much for one rate: a WebM states the pace its recorder was set to
// however seldom the picture changed. A gap may miss by a timestamp's rounding (MKV counts in
// milliseconds: 33 and 34 ms at 29.97 fps).
bool GapsVary(double shortest, double longest)
{
    constexpr double kRounding = 0.0015, kSameRate = 0.1;
    return shortest > 0 && longest - shortest > std::max(kRounding, shortest * kSameRate);
}

// The facts of the picture stream that do not come from its packets' times.
void NotePictureShape(const MediaLibraryCalls* av, AVFormatContext* format, int picture, StreamEnds& ends)
{
    AVStream* stream = format->streams[picture];
    ends.uprightTurn = UprightTurnDegrees(*stream);
    const AVRational stored = av->av_guess_sample_aspect_ratio(format, stream, nullptr);
    if (stored.num > 0 && stored.den > 0) {
        ends.pixelAspect = av_q2d(stored);
        if (ends.uprightTurn % 180 != 0)  // turned on its side: its pixels too
            ends.pixelAspect = 1 / ends.pixelAspect;
    }
    ends.variableRate = RateVaries(*stream) || GapsVary(ends.shortestFrame, ends.longestFrame);
    const AVFieldOrder order = stream->codecpar->field_order;
    ends.interlaced = order == AV_FIELD_TT || order == AV_FIELD_BB || order == AV_FIELD_TB || order == AV_FIELD_BT;
    ends.width = stream->codecpar->width;
    ends.height = stream->codecpar->height;
    ends.rateNum = stream->r_frame_rate.num;
    ends.rateDen = stream->r_frame_rate.den;
}

// The encoder's rate for a source picture of base rate `rate` (see EncoderFrameRate).
std::wstring RateForEncoder(AVRational rate, bool rateVaries, const std::wstring& wholeRate)
{
    const int whole = WholeRate(rate);
    const int page = static_cast<int>(std::wcstol(wholeRate.c_str(), nullptr, 10));
    const bool standIn = whole == page || (page == kUnknownFrameRate && whole > 0 && whole < kHighestFrameRate);
    // A rate that varies has no whole rate to stand in for: no rate keeps the source's frames.
    if (standIn && rateVaries)
        return {};
    if (rate.num == 0 || rate.den == 0 || !standIn)
        return wholeRate;
    if (rate.num < rate.den)
        rate = av_inv_q(rate);
    return FormatWide(L"%d/%d", rate.num, rate.den);
}

// The shortest and longest frame among those read at the file's start and at its end (one read
// when the whole file was read at once).
void NoteFrameGaps(const FrameGaps& head, const FrameGaps& tail, StreamEnds& ends)
{
    const auto [headShortest, headLongest] = head.Extremes();
    const auto [tailShortest, tailLongest] = &head == &tail ? std::pair(0.0, 0.0) : tail.Extremes();
    ends.shortestFrame = headShortest > 0 && tailShortest > 0 ? std::min(headShortest, tailShortest)
                                                              : std::max(headShortest, tailShortest);
    ends.longestFrame = std::max(headLongest, tailLongest);
}

StreamEnds EndsOf(const MediaLibraryCalls* av, AVFormatContext* format, const Followed& followed,
                  const std::vector<PacketSpan>& heads, const std::vector<PacketSpan>& tails)
{
    std::vector<int> channels;
    for (unsigned i = 0; i < format->nb_streams; ++i)
        channels.push_back(format->streams[i]->codecpar->ch_layout.nb_channels);
    double origin = std::numeric_limits<double>::infinity(), originAsRead = 0;
    followed.Every([&](unsigned i) {
        if (heads[i].Seen() && heads[i].first < origin) {
            origin = heads[i].first;
            originAsRead = heads[i].firstAsRead;
        }
        return true;
    });
    StreamEnds ends;
    if (followed.picture >= 0 && tails[followed.picture].Seen()) {
        ends.pictureStart = heads[followed.picture].first - origin;
        ends.picture = tails[followed.picture].end - origin;
        ends.lastPicture = tails[followed.picture].lastStart - origin;
        NoteFrameGaps(heads[followed.picture].gaps, tails[followed.picture].gaps, ends);
    }
    for (unsigned i : followed.sounds) {
        if (!tails[i].Seen())
            continue;
        if (ends.soundChannels == 0)
            ends.soundChannels = channels[i];
        const double start = heads[i].first - origin, end = tails[i].end - origin;
        ends.soundStart = ends.soundStart < 0 ? start : std::min(ends.soundStart, start);
        ends.sound = ends.sound < 0 ? end : std::min(ends.sound, end);
    }
    // The encoder counts from the container's start on the libraries' clock, which may differ
    // from the unwrapped one: placed by the stream the measure sets its times by.
    const int anchor = followed.picture >= 0 ? followed.picture : (followed.sounds.empty() ? -1 : int(followed.sounds[0]));
    if (anchor >= 0 && heads[anchor].Seen() && format->start_time != AV_NOPTS_VALUE)
        ends.containerStart = heads[anchor].first - origin
            - (heads[anchor].firstAsRead - format->start_time / static_cast<double>(AV_TIME_BASE));
    ends.seeksByClock = (format->iformat->flags & AVFMT_TS_DISCONT) != 0;
    if (followed.picture >= 0)
        NotePictureShape(av, format, followed.picture, ends);
    if (anchor >= 0)
        ends.clockWrap = WrapSeconds(*format->streams[anchor]);
    if (std::isfinite(origin))
        ends.segments.push_back({ 0, ends.Seconds(), originAsRead, 0, -1 });
    return ends;
}

// The file's first packets, then its last ones, from a seek near the end its header states.
// False when that does not find where every stream ends: the header states no end, the seek
// fails or lands past what the file holds (a download cut short), or a stream stopped before the
// tail the seek reaches.
bool MeasureHeadAndTail(const MediaLibraryCalls* av, AVFormatContext* format, const Followed& followed,
                        const StillWanted& wanted, StreamEnds& ends)
{
    std::vector<PacketSpan> heads(format->nb_streams), tails(format->nb_streams);
    Unwrapped unwrapped;
    const bool more = ReadPackets(av, format, followed, heads, unwrapped, wanted, [&] {
        return followed.Every([&](unsigned i) { return heads[i].packets >= kHeadPackets; });
    });
    if (!Wanted(wanted))
        return true;  // nobody waits for the answer: none is given
    if (!more) {  // the whole file was read
        ends = EndsOf(av, format, followed, heads, heads);
        return true;
    }
    if (format->duration == AV_NOPTS_VALUE || format->duration <= 0)
        return false;
    const int64_t start = format->start_time == AV_NOPTS_VALUE ? 0 : format->start_time;
    const int64_t tail = std::max(start, start + format->duration - kTailSeconds * AV_TIME_BASE);
    if (av->av_seek_frame(format, -1, tail, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    ReadPackets(av, format, followed, tails, unwrapped, wanted, [] { return false; });
    if (!Wanted(wanted))
        return true;
    if (!followed.Every([&](unsigned i) { return tails[i].Seen(); }))
        return false;
    ends = EndsOf(av, format, followed, heads, tails);
    return true;
}

// Every packet of the open file, from where it stands (the start, just after it was opened).
StreamEnds MeasureWhole(const MediaLibraryCalls* av, AVFormatContext* format, const StillWanted& wanted)
{
    const Followed followed(format);
    std::vector<PacketSpan> spans(format->nb_streams);
    Unwrapped unwrapped;
    ReadPackets(av, format, followed, spans, unwrapped, wanted, [] { return false; });
    return Wanted(wanted) ? EndsOf(av, format, followed, spans, spans) : StreamEnds {};
}

// The open input `format` of `url`, on one clock: its first packets and its last ones, or, where
// that does not find every stream's end, every packet. Closes it.
StreamEnds MeasureOnOneClock(const MediaLibraryCalls* av, const std::string& url, AVFormatContext* format,
                             const StillWanted& wanted)
{
    StreamEnds ends;
    const bool found = MeasureHeadAndTail(av, format, Followed(format), wanted, ends);
    av->avformat_close_input(&format);
    if (found || !Wanted(wanted))
        return Wanted(wanted) ? ends : StreamEnds {};
    format = OpenWithStreams(av, url, wanted);
    if (!format)
        return {};
    ends = MeasureWhole(av, format, wanted);
    av->avformat_close_input(&format);
    return ends;
}

// How far a clock steps from `before` to `after`, a whole number of wraps (after `wrap` seconds,
// where it wraps) being no step.
double ClockStep(double before, double after, double wrap)
{
    const double step = after - before;
    return wrap > 0 ? step - wrap * std::round(step / wrap) : step;
}

// A stream's clock jumps between two of its packets that follow each other, where the encoder takes
// a clock to jump in a file whose clock may (MPEG-TS, MPEG-PS): back by more than a tenth of a
// second, or on by more than ten seconds. A shorter step on is a gap in the stream (a recorder's
// pause), which plays as one; a wrap of the clock is no jump.
bool ClockJumpsBetween(double before, double after, double wrap)
{
    constexpr double kLongestGap = 10, kLongestStepBack = 0.1;
    const double step = ClockStep(before, after, wrap);
    return step > kLongestGap || step < -kLongestStepBack;
}

// One stream the measure follows, as the walk over the file's packets finds it: where its packets
// of each stretch start in the file's bytes (the first stretch's at the file's start), and where
// its last few packets of each stretch start.
struct WalkedStream {
    int id = 0;
    std::vector<int64_t> starts { 0 };
    std::vector<int64_t> lastOnes;
    // Its latest packets while walking: where each lies, and when it is shown.
    std::deque<std::pair<int64_t, double>> latest;
    double seconds = std::numeric_limits<double>::quiet_NaN();

    // Where its packets of stretch `k` start and end; kFileEnd where it has none there.
    int64_t Start(size_t k) const { return k < starts.size() ? starts[k] : kFileEnd; }
    int64_t End(size_t k) const { return k + 1 < starts.size() ? starts[k + 1] : kFileEnd; }
};

// How many of each stream's packets a stretch's read takes past the byte where the last of its
// streams' clocks jumped, and before the byte where the first jumps again: enough to read each
// stream alone as far as a recorder holds one back behind another (a second or more).
constexpr size_t kTailPackets = 64;
constexpr int kPastJumpPackets = 64;

// Starts the walked stream's next stretch at its latest packet, whose decoding time showed a jump
// of `jump` seconds; or before it, where a picture that B-frames reorder showed the jump in the time
// it is shown first (an encoder whose clock jumped while it held frames back to reorder them): at
// the first of its latest packets from which every one is shown on the new clock.
void NewStretch(WalkedStream& s, double jump, double wrap)
{
    const double shown = s.latest.back().second;
    const auto onNewClock = [&](const std::pair<int64_t, double>& packet) {
        return std::fabs(ClockStep(shown, packet.second, wrap)) < jump / 2;
    };
    size_t first = s.latest.size() - 1;
    while (first > 0 && onNewClock(s.latest[first - 1]))
        --first;
    s.lastOnes.push_back(first > 0 ? s.latest.front().first : s.starts.back());
    s.starts.push_back(s.latest[first].first);
    s.latest.erase(s.latest.begin(), s.latest.begin() + static_cast<long>(first));
}

// The streams `measured` follows, each with where its clock jumps in the file's bytes, from every
// packet of theirs in the order the file holds them. The packets are read as they are stored, not
// parsed into frames: a recording of gigabytes is walked in about the time it takes to read it. A
// recorder writes each stream's jump at its own byte. Empty where the walk cannot be made, or where
// the streams cannot be told apart by their ids.
std::vector<WalkedStream> WalkStreams(const MediaLibraryCalls* av, const std::string& url, const AVFormatContext& measured,
                                      const StillWanted& wanted)
{
    const Followed followed(&measured);
    std::vector<WalkedStream> walked;
    for (unsigned i = 0; i < measured.nb_streams; ++i)
        if (followed.Has(i))
            walked.emplace_back().id = measured.streams[i]->id;
    for (size_t i = 1; i < walked.size(); ++i)
        if (std::any_of(walked.begin(), walked.begin() + static_cast<long>(i), [&](const WalkedStream& s) { return s.id == walked[i].id; }))
            return {};
    AVFormatContext* format = OpenInput(av, url, wanted, "+noparse+nofillin");
    AVPacket* packet = format ? av->av_packet_alloc() : nullptr;
    while (packet && Wanted(wanted) && ReadPacket(av, format, packet) >= 0) {
        const unsigned index = static_cast<unsigned>(packet->stream_index);
        const int64_t time = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
        const AVStream* stream = index < format->nb_streams ? format->streams[index] : nullptr;
        const auto found = stream ? std::find_if(walked.begin(), walked.end(), [&](const WalkedStream& s) { return s.id == stream->id; })
                                  : walked.end();
        if (found != walked.end() && time != AV_NOPTS_VALUE && packet->pos >= 0) {
            WalkedStream& s = *found;
            const double now = time * av_q2d(stream->time_base);
            const double shown = packet->pts != AV_NOPTS_VALUE ? packet->pts * av_q2d(stream->time_base) : now;
            s.latest.emplace_back(packet->pos, shown);  // packets come out in the order they are stored, one stream at a time
            if (!std::isnan(s.seconds) && ClockJumpsBetween(s.seconds, now, WrapSeconds(*stream)))
                NewStretch(s, std::fabs(ClockStep(s.seconds, now, WrapSeconds(*stream))), WrapSeconds(*stream));
            s.seconds = now;
            if (s.latest.size() > kTailPackets)
                s.latest.pop_front();
        }
        av->av_packet_unref(packet);
    }
    av->av_packet_free(&packet);
    if (format)
        av->avformat_close_input(&format);
    for (WalkedStream& s : walked)
        s.lastOnes.push_back(s.latest.empty() ? s.starts.back() : s.latest.front().first);
    return walked;
}

size_t StretchCount(const std::vector<WalkedStream>& walked)
{
    size_t count = 0;
    for (const WalkedStream& s : walked)
        count = std::max(count, s.starts.size());
    return count;
}

// The bytes [from, to) of the file at `path` as an input of their own (to kFileEnd: the file's end).
std::string PartOfFile(const std::string& path, int64_t from, int64_t to)
{
    return "subfile,,start," + std::to_string(from) + ",end," + std::to_string(to == kFileEnd ? 0 : to) + ",,:file:" + path;
}

// One stretch as its own read measured it: its streams from its first packet, and each stream's
// packets near its start and its end (their times from the stretch's first packet).
struct StretchRead {
    StreamEnds ends;
    StretchStreams streams;
};

// Reads stretch `k` of the walked file: the bytes from where its first stream's clock jumps to
// where its last stream's clock jumps again, every stream's packets counted only where they are of
// the stretch. Its first packets of each stream, then its last ones from a seek to the bytes where
// they lie; read whole where that is as near. Empty ends where it cannot be read.
StretchRead ReadStretch(const MediaLibraryCalls* av, const std::string& path, const std::vector<WalkedStream>& walked,
                        size_t k, const StillWanted& wanted)
{
    int64_t from = kFileEnd, together = 0, to = 0, tailFrom = kFileEnd;
    for (const WalkedStream& s : walked) {
        if (s.Start(k) >= s.End(k))
            continue;
        from = std::min(from, s.Start(k));
        together = std::max(together, s.Start(k));
        to = std::max(to, s.End(k));
        tailFrom = std::min(tailFrom, s.lastOnes[k]);
    }
    StretchRead read;
    const std::string part = PartOfFile(path, from, to);
    AVFormatContext* format = from < to ? OpenWithStreams(av, part, wanted) : nullptr;
    if (!format)
        return read;
    // The stream of this reading that each walked stream is, by its id; counted where it is of the stretch.
    std::vector<const WalkedStream*> of(format->nb_streams, nullptr);
    for (unsigned i = 0; i < format->nb_streams; ++i)
        for (const WalkedStream& s : walked)
            if (s.id == format->streams[i]->id)
                of[i] = &s;
    Followed followed(format);
    followed.KeepOnly([&](unsigned i) { return of[i] != nullptr; });
    std::vector<PacketSpan> heads(format->nb_streams), tails(format->nb_streams);
    std::vector<std::vector<std::pair<int64_t, double>>> headMarks(format->nb_streams), tailMarks(format->nb_streams);
    std::vector<int> pastJumps(format->nb_streams, 0);
    // Where each stream's latest packet lies: a packet its parser took out of the one before it
    // (the sound's frames after the first of a packet the file stores) lies there too.
    std::vector<int64_t> latest(format->nb_streams, -1);
    Unwrapped unwrapped;
    const auto headsRead = [&] {
        return followed.Every([&](unsigned i) { return pastJumps[i] >= kPastJumpPackets; });
    };
    AVPacket* packet = av->av_packet_alloc();
    bool sought = false;
    while (packet && Wanted(wanted) && ReadPacket(av, format, packet) >= 0) {
        const unsigned i = static_cast<unsigned>(packet->stream_index);
        const bool known = i < format->nb_streams;
        const int64_t byte = packet->pos >= 0 ? from + packet->pos : known ? latest[i] : -1;
        if (known)
            latest[i] = byte;
        if (known && followed.Has(i) && byte >= of[i]->Start(k) && byte < of[i]->End(k)) {
            const bool head = !sought && !headsRead();
            const double start = Note(head ? heads[i] : tails[i], *packet, *format->streams[i], unwrapped);
            if (head && byte >= tailFrom)
                Note(tails[i], *packet, *format->streams[i], unwrapped);
            if (!std::isnan(start)) {
                if (head)
                    headMarks[i].push_back({ byte, start });
                if (byte >= tailFrom)
                    tailMarks[i].push_back({ byte, start });
                pastJumps[i] += byte >= together ? 1 : 0;
            }
        }
        av->av_packet_unref(packet);
        // The last packets lie far on: the bytes between are not read.
        if (!sought && headsRead() && byte >= 0 && byte < tailFrom) {
            sought = av->av_seek_frame(format, -1, tailFrom - from, AVSEEK_FLAG_BYTE) >= 0;
            std::fill(latest.begin(), latest.end(), -1);
            if (!sought)
                break;
        }
    }
    av->av_packet_free(&packet);
    const bool headIsAll = !sought && !headsRead();
    if (Wanted(wanted))
        read.ends = EndsOf(av, format, followed, heads, tails);
    av->avformat_close_input(&format);
    if (read.ends.segments.empty())
        return read;
    // The marks count from the stretch's first packet, on the clock the read ran on.
    double origin = std::numeric_limits<double>::infinity();
    followed.Every([&](unsigned i) {
        if (heads[i].Seen())
            origin = std::min(origin, heads[i].first);
        return true;
    });
    for (const WalkedStream& s : walked) {
        StretchStream stream { s.id, s.Start(k), s.End(k), {}, {}, headIsAll };
        for (unsigned i = 0; i < of.size(); ++i) {
            if (of[i] != &s || !followed.Has(i))
                continue;
            for (const auto& [byte, start] : headMarks[i])
                stream.head.push_back({ byte, start - origin });
            for (const auto& [byte, start] : tailMarks[i])
                stream.tail.push_back({ byte, start - origin });
        }
        read.streams.push_back(std::move(stream));
    }
    return read;
}

// Where a stretch measured on its own (its times from its own first packet) starts on the measure's
// clock, after the stretch `before` measured as `previous`: its first picture one frame after the
// last picture of the one before, its sound with it, as far from its picture as the stretch's
// clock puts it (a sound that ran on past the last picture overlaps the next stretch's by that
// much). Without a picture in both, the sound runs on from where it ended; with neither in both,
// the stretch starts where the longest stream of the one before ends.
double PlayStartAfter(const ClockSegment& before, const StreamEnds& previous, const StreamEnds& stretch)
{
    if (previous.picture >= 0 && stretch.picture >= 0)
        return before.playStart + previous.picture - stretch.pictureStart;
    if (previous.sound >= 0 && stretch.sound >= 0)
        return before.playStart + previous.sound - stretch.soundStart;
    return before.playStart + previous.Seconds();
}

// Puts a stretch measured on its own (its times from its own first packet) at `at` on the
// measure's clock, after the stretches before it; the first gives the picture's shape.
void Append(StreamEnds& joined, const StreamEnds& stretch, double at, int64_t firstByte, int64_t endByte)
{
    const bool first = joined.segments.empty();
    ClockSegment segment = stretch.segments.front();
    segment.playStart = at;
    segment.seconds = stretch.Seconds();
    segment.firstByte = firstByte;
    segment.endByte = endByte;
    if (first) {
        joined = stretch;
        joined.segments = { segment };
        return;
    }
    joined.segments.push_back(segment);
    if (stretch.picture >= 0) {
        if (joined.picture < 0)
            joined.pictureStart = at + stretch.pictureStart;
        joined.picture = at + stretch.picture;
        joined.lastPicture = at + stretch.lastPicture;
        if (stretch.shortestFrame > 0)
            joined.shortestFrame = joined.shortestFrame > 0 ? std::min(joined.shortestFrame, stretch.shortestFrame)
                                                            : stretch.shortestFrame;
        joined.longestFrame = std::max(joined.longestFrame, stretch.longestFrame);
        joined.variableRate = joined.variableRate || stretch.variableRate;
    }
    if (stretch.sound >= 0) {
        if (joined.sound < 0) {
            joined.soundStart = at + stretch.soundStart;
            joined.soundChannels = stretch.soundChannels;
        }
        joined.sound = at + stretch.sound;
    }
}

// The stretches of a file whose clock jumps, each read on its own and placed after the one before
// it (PlayStartAfter), and the parts the encoder reads them by. Empty where a stretch cannot be read.
StreamEnds MeasureStretches(const MediaLibraryCalls* av, const std::string& path, const std::vector<WalkedStream>& walked,
                            const StillWanted& wanted)
{
    StreamEnds joined, previous;
    std::vector<StretchStreams> stretches;
    const size_t count = StretchCount(walked);
    for (size_t k = 0; k < count && Wanted(wanted); ++k) {
        StretchRead read = ReadStretch(av, path, walked, k, wanted);
        if (read.ends.segments.empty())
            return {};
        const double at = joined.segments.empty() ? 0 : PlayStartAfter(joined.segments.back(), previous, read.ends);
        int64_t first = kFileEnd, next = kFileEnd;
        for (const WalkedStream& s : walked) {
            first = std::min(first, s.Start(k));
            next = std::min(next, s.Start(k + 1));
        }
        Append(joined, read.ends, at, first, next == kFileEnd ? -1 : next);
        previous = read.ends;
        for (StretchStream& stream : read.streams)
            for (std::vector<PacketMark>* marks : { &stream.head, &stream.tail })
                for (PacketMark& mark : *marks)
                    mark.plays += at;
        stretches.push_back(std::move(read.streams));
    }
    if (!Wanted(wanted))
        return {};
    joined.parts = PlanStretchParts(stretches);
    for (const WalkedStream& s : walked)
        joined.partStreams.push_back(s.id);
    // The encoder's clock starts where the first part it reads does.
    joined.containerStart = joined.parts.empty() ? 0 : joined.parts.front().playStart;
    return joined;
}

StreamEnds Measure(const MediaLibraryCalls* av, const std::string& path, const StillWanted& wanted = {})
{
    AVFormatContext* format = OpenWithStreams(av, path, wanted);
    if (!format)
        return {};
    if ((format->iformat->flags & AVFMT_TS_DISCONT) == 0)
        return MeasureOnOneClock(av, path, format, wanted);
    const std::vector<WalkedStream> walked = WalkStreams(av, path, *format, wanted);
    if (StretchCount(walked) < 2)
        return MeasureOnOneClock(av, path, format, wanted);
    const StreamEnds stretches = MeasureStretches(av, path, walked, wanted);
    if (!stretches.segments.empty() || !Wanted(wanted)) {
        av->avformat_close_input(&format);
        return stretches;
    }
    // A stretch its bytes alone do not read: the file as the encoder reads it whole.
    return MeasureOnOneClock(av, path, format, wanted);
}

}  // namespace

int UprightTurnDegrees(const AVStream& stream)
{
    const MediaLibraryCalls* av = MediaLibraries();
    size_t size = 0;
    const uint8_t* matrix = av ? av->av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size) : nullptr;
    if (matrix == nullptr || size < 9 * sizeof(int32_t))
        return 0;
    // The matrix states the turn counter-clockwise; what is shown turns the other way.
    const double counterClockwise = av->av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (std::isnan(counterClockwise))
        return 0;
    const long quarters = std::lround(-counterClockwise / 90.0);
    if (std::fabs(-counterClockwise - quarters * 90.0) > 1.0)
        return 0;
    return static_cast<int>(((quarters % 4) + 4) % 4) * 90;
}

SegmentTime StreamEnds::FileTimeAt(double playSeconds) const
{
    if (segments.empty())
        return { 0, playSeconds };
    size_t at = 0;
    while (at + 1 < segments.size() && segments[at + 1].playStart <= playSeconds)
        ++at;
    return { at, segments[at].fileStart + (playSeconds - segments[at].playStart) };
}

double StreamEnds::PlayTimeAt(const SegmentTime& at) const
{
    if (segments.empty())
        return at.fileSeconds;
    const ClockSegment& segment = segments[std::min(at.segment, segments.size() - 1)];
    double since = at.fileSeconds - segment.fileStart;
    if (clockWrap > 0)
        since -= clockWrap * std::round(since / clockWrap);
    return segment.playStart + since;
}

size_t StreamEnds::SegmentOfPacket(int64_t bytePosition, int streamId) const
{
    return PartOfPacket(bytePosition, streamId).value_or(SegmentAtByte(bytePosition));
}

std::optional<size_t> StreamEnds::PartOfPacket(int64_t bytePosition, int streamId) const
{
    for (const StretchPart& part : parts) {
        const bool holds = std::find(part.streamIds.begin(), part.streamIds.end(), streamId) != part.streamIds.end();
        if (holds && bytePosition >= part.firstByte && (part.endByte < 0 || bytePosition < part.endByte))
            return part.segment;
    }
    return std::nullopt;
}

// The stretches lie in the file in order: the last one that starts at or before the byte.
size_t StreamEnds::SegmentAtByte(int64_t bytePosition) const
{
    const auto after = std::partition_point(segments.begin() + std::min<size_t>(1, segments.size()), segments.end(),
                                            [&](const ClockSegment& s) { return s.firstByte <= bytePosition; });
    return after == segments.begin() ? 0 : static_cast<size_t>(after - segments.begin()) - 1;
}

std::wstring MediaProbe::EncoderFrameRate(const std::wstring& sourcePath, const std::wstring& wholeRate)
{
    if (wholeRate.empty())
        return {};
    const MediaLibraryCalls* av = MediaLibraries();
    AVFormatContext* format = OpenWithStreams(av, sourcePath);
    if (!format)
        return wholeRate;
    std::wstring rate = wholeRate;
    const int video = av->av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video >= 0)
        rate = RateForEncoder(format->streams[video]->r_frame_rate, RateVaries(*format->streams[video]), wholeRate);
    av->avformat_close_input(&format);
    return rate;
}

std::wstring MediaProbe::EncoderFrameRate(const StreamEnds& source, const std::wstring& wholeRate)
{
    if (wholeRate.empty() || source.picture < 0)
        return wholeRate;
    return RateForEncoder(AVRational { source.rateNum, source.rateDen }, source.variableRate, wholeRate);
}

double MediaProbe::DurationSeconds(const std::wstring& path)
{
    return MeasureStreams(path).Seconds();
}

void StopReadsWhenUnwanted(AVFormatContext& format, const StillWanted& wanted)
{
    if (wanted)
        format.interrupt_callback = { GivenUp, const_cast<StillWanted*>(&wanted) };
}

bool MediaProbe::HasVideoStream(const std::wstring& path, const StillWanted& wanted)
{
    const MediaLibraryCalls* av = MediaLibraries();
    AVFormatContext* format = OpenWithStreams(av, path, wanted);
    if (format && !Wanted(wanted))
        av->avformat_close_input(&format);  // the header's word alone, from a read cut short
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
    return MeasureStreams(path).PictureSeconds();
}

StreamEnds MediaProbe::MeasureStreams(const std::wstring& path, const StillWanted& wanted)
{
    return Measure(MediaLibraries(), WideToUtf8(EncoderPath(path)), wanted);
}

MediaProbe::~MediaProbe()
{
    Close();
}

void MediaProbe::RegisterFormats()
{
}

void MediaProbe::SetOpenHookForTesting(std::function<void(const std::string& utf8Path)> hook)
{
    OpenHook().Set(std::move(hook));
}

void MediaProbe::SetReadHookForTesting(std::function<void()> hook)
{
    ReadHook().Set(std::move(hook));
}

int MediaProbe::Open(const char* utf8Path, int& frameRate, uint8_t& hasSubtitles, int& durationMs,
                     int& width, int& height)
{
    SKINUI_CHECK_BLOCKING_ALLOWED();
    Close();
    m_measured = {};
    if (utf8Path)
        NoteOpen(utf8Path);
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
        // What the streams hold, not what the header promises: a download cut short keeps the
        // length of the whole file in its header, and a file written to a pipe states none.
        m_measured = Measure(av, utf8Path, m_wanted);
        const double held = m_measured.Seconds();
        durationMs = held > 0 || m_format->duration == AV_NOPTS_VALUE
            ? static_cast<int>(std::max(0.0, held) * 1000)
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
