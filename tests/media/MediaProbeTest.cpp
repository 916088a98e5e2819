#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>

#include "MediaTestSupport.h"
#include "media/MediaProbe.h"

using namespace mediatest;

namespace {

constexpr int kUntouched = -7;

struct ProbeOutputs {
    int result = 0, frameRate = kUntouched, durationMs = kUntouched, width = kUntouched, height = kUntouched;
    uint8_t subtitles = 0;
};

ProbeOutputs ProbeFixture(const std::string& name)
{
    ProbeOutputs out;
    MediaProbe probe;
    out.result = probe.Open(Narrow(Fixture(name)).c_str(), out.frameRate, out.subtitles, out.durationMs, out.width,
                            out.height);
    probe.Close();
    return out;
}

}  // namespace

TEST(MediaProbe, ResultsAndOutputsOverFixtures)
{
    MediaProbe::RegisterFormats();
    struct Case { std::string name; int result, frameRate, durationMs, width, height; uint8_t subtitles; };
    const Case cases[] = {
        { "in put.mp4", MediaProbe::kOpened, 25, 4000, 320, 240, 0 },
        { "silent.mp4", MediaProbe::kNoAudio, 24, kUntouched, kUntouched, kUntouched, 0 },
        { "ntsc.mp4", MediaProbe::kOpened, 29, 1000, 160, 120, 0 },        // 30000/1001 gives 29
        { "film.mp4", MediaProbe::kOpened, 23, 10010, 160, 120, 0 },       // 24000/1001 gives 23
        { "[a] b'c.mkv", MediaProbe::kOpened, 25, 3000, 320, 240, 1 },
        { "clip.webm", MediaProbe::kOpened, 25, 2000, 160, 120, 0 },
        { "fast.mp4", MediaProbe::kOpened, 24, 1000, 160, 120, 0 },        // 240 fps is not believed
        { "tone.m4a", MediaProbe::kOpened, 24, kUntouched, kUntouched, kUntouched, 0 },  // sound only
        { "twovideo.mkv", MediaProbe::kOpened, 25, 1000, 160, 120, 0 },    // the last video stream
        { "notmedia.mp4", MediaProbe::kOpenFailed, kUntouched, kUntouched, kUntouched, kUntouched, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProbeOutputs out = ProbeFixture(c.name);
        EXPECT_EQ(out.result, c.result);
        EXPECT_EQ(out.frameRate, c.frameRate);
        EXPECT_EQ(out.width, c.width);
        EXPECT_EQ(out.height, c.height);
        EXPECT_EQ(out.subtitles, c.subtitles);
        if (c.durationMs == kUntouched)
            EXPECT_EQ(out.durationMs, kUntouched);
        else
            EXPECT_NEAR(out.durationMs, c.durationMs, 100);
    }
}

TEST(MediaProbe, MissingFileAndReopen)
{
    MediaProbe probe;
    int rate = 0, duration = 0, width = 0, height = 0;
    uint8_t subtitles = 0;
    EXPECT_EQ(probe.Open((Folder() + "missing.mp4").c_str(), rate, subtitles, duration, width, height),
              MediaProbe::kOpenFailed);
    EXPECT_EQ(probe.Open(nullptr, rate, subtitles, duration, width, height), MediaProbe::kOpenFailed);
    // One probe opens file after file; each Open closes what the last one left open.
    EXPECT_EQ(probe.Open(Narrow(Fixture("small.mp4")).c_str(), rate, subtitles, duration, width, height),
              MediaProbe::kOpened);
    EXPECT_EQ(probe.Open(Narrow(Fixture("in put.mp4")).c_str(), rate, subtitles, duration, width, height),
              MediaProbe::kOpened);
    EXPECT_EQ(width, 320);
    probe.Close();
    probe.Close();
}

// The probe reports the picture size, not the decoder's coded size: an H.264 picture 120 rows
// high is coded in 128 rows, and crop limits and output sizes are about the picture.
TEST(MediaProbe, SizeIsThePictureNotTheCodedSize)
{
    const std::string path = Narrow(Fixture("small.mp4"));
    AVFormatContext* format = nullptr;
    ASSERT_EQ(avformat_open_input(&format, path.c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(format, nullptr), 0);
    const int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    ASSERT_GE(video, 0);
    const AVCodec* codec = avcodec_find_decoder(format->streams[video]->codecpar->codec_id);
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    ASSERT_GE(avcodec_parameters_to_context(decoder, format->streams[video]->codecpar), 0);
    ASSERT_EQ(avcodec_open2(decoder, codec, nullptr), 0);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool decoded = false;
    while (!decoded && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == video && avcodec_send_packet(decoder, packet) >= 0)
            decoded = avcodec_receive_frame(decoder, frame) == 0;
        av_packet_unref(packet);
    }
    EXPECT_EQ(decoder->coded_height, 128);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);

    ProbeOutputs out = ProbeFixture("small.mp4");
    EXPECT_EQ(out.width, 160);
    EXPECT_EQ(out.height, 120);
}

// Where each stream starts and ends is read from the packets: sound or picture that starts 2 s
// late, a download whose header promises 8 s of which the bytes hold less, a long file whose ends
// are read from its last packets after one seek, and an MKV whose sound stops long before that
// tail (its seek finds none of the sound), which is then read whole. The probe's duration is what
// the streams hold.
TEST(MediaProbe, StreamsAreMeasuredFromTheirPackets)
{
    const std::string longPicture = Folder() + "early sound end.mkv";
    ASSERT_TRUE(Shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=10:duration=30 -f lavfi "
                      "-i sine=duration=5 -c:v libx264 -preset ultrafast -g 10 -pix_fmt yuv420p -c:a aac '" + longPicture + "'"));
    struct Case {
        std::wstring path;
        double pictureStart, picture, soundStart, sound;
    } cases[] = {
        { Fixture("late sound.mp4"), 0, 5, 1.98, 5 },
        { Fixture("late picture.mp4"), 2, 5, 0, 5 },
        { Fixture("long.mp4"), 0, 40, 0, 40 },
        { Wide(longPicture), 0, 30, 0, 5 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.path));
        const StreamEnds ends = MediaProbe::MeasureStreams(c.path);
        EXPECT_NEAR(ends.pictureStart, c.pictureStart, 0.05);
        EXPECT_NEAR(ends.picture, c.picture, 0.05);
        EXPECT_NEAR(ends.soundStart, c.soundStart, 0.05);
        EXPECT_NEAR(ends.sound, c.sound, 0.05);
        EXPECT_NEAR(ends.PictureSeconds(), c.picture - c.pictureStart, 0.05);
        EXPECT_NEAR(MediaProbe::DurationSeconds(c.path), std::max(c.picture, c.sound), 0.05);
    }
    // The download's packets end where its bytes do, well before the 8 s its header promises.
    const StreamEnds download = MediaProbe::MeasureStreams(Fixture("download.mp4"));
    EXPECT_GT(download.picture, 3.0);
    EXPECT_LT(download.picture, 6.0);
    EXPECT_NEAR(download.sound, download.picture, 0.1);
    int rate = 0, durationMs = 0, width = 0, height = 0;
    uint8_t subtitles = 0;
    MediaProbe probe;
    ASSERT_EQ(probe.Open(Narrow(Fixture("download.mp4")).c_str(), rate, subtitles, durationMs, width, height),
              MediaProbe::kOpened);
    probe.Close();
    EXPECT_NEAR(durationMs / 1000.0, download.Seconds(), 0.01);
}

// A recording whose clock wraps (MPEG-TS counts 2^33 ticks of 90 kHz) between its first sound and its
// first picture, which the libraries read on the two sides of the wrap: the measure runs on across
// it, with the sound first, the picture a moment later and both as long as the file.
TEST(MediaProbe, AClockThatWrapsBetweenTheFirstSoundAndPictureRunsOn)
{
    const std::string path = Folder() + "wraps between sound and picture.ts";
    ASSERT_TRUE(Shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=black:size=160x120:rate=25 -f lavfi -i sine -t 1 "
                      "-c:v libx264 -preset ultrafast -g 12 -pix_fmt yuv420p -c:a aac -output_ts_offset 95442.33 -f mpegts '"
                      + path + "'"));
    // Read apart by the libraries (otherwise they would run on across the wrap themselves).
    AVFormatContext* format = nullptr;
    ASSERT_EQ(avformat_open_input(&format, path.c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(format, nullptr), 0);
    double first = 0, last = 0;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const double start = format->streams[i]->start_time * av_q2d(format->streams[i]->time_base);
        first = i == 0 ? start : std::min(first, start);
        last = i == 0 ? start : std::max(last, start);
    }
    avformat_close_input(&format);
    ASSERT_GT(last - first, 95000) << "the libraries read both streams on one side of the wrap";

    const StreamEnds ends = MediaProbe::MeasureStreams(Wide(path));
    EXPECT_NEAR(ends.soundStart, 0, 0.001);
    EXPECT_NEAR(ends.pictureStart, 0.023, 0.005);
    EXPECT_NEAR(ends.picture, 1.023, 0.05);
    EXPECT_NEAR(ends.sound, 1.0, 0.05);
    EXPECT_NEAR(ends.Seconds(), 1.023, 0.05);
}

// The whole-number rate is the probe's; the encoder gets the source's exact rate when the whole
// number is the source's own, and the whole number as it stands when it is not. A measure of the
// source taken before (as a page's) gives the same rate without reading the file again.
TEST(MediaProbe, EncoderGetsTheExactRate)
{
    struct Case { std::string fixture; std::wstring wholeRate, encoderRate; } cases[] = {
        { "film.mp4", L"23", L"24000/1001" },
        { "ntsc.mp4", L"29", L"30000/1001" },
        { "in put.mp4", L"25", L"25/1" },
        { "fast.mp4", L"24", L"24" },        // the probe's stand-in for 240 fps
        { "in put.mp4", L"30", L"30" },      // not the source's own rate
        { "in put.mp4", L"", L"" },
        { "notmedia.mp4", L"25", L"25" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MediaProbe::EncoderFrameRate(Fixture(c.fixture), c.wholeRate), c.encoderRate) << c.fixture;
        EXPECT_EQ(MediaProbe::EncoderFrameRate(MediaProbe::MeasureStreams(Fixture(c.fixture)), c.wholeRate), c.encoderRate)
            << c.fixture << ", measured";
    }
    EXPECT_NEAR(MediaProbe::DurationSeconds(Fixture("small.mp4")), 1.0, 0.05);
    EXPECT_LT(MediaProbe::DurationSeconds(Fixture("notmedia.mp4")), 0);
    EXPECT_LT(MediaProbe::DurationSeconds(WideFolder() + L"missing.mp4"), 0);
}

// What the pages may load: a picture stream, whether or not there is sound or a known duration;
// a file named like a video with no picture in it is not one.
TEST(MediaProbe, OnlyFilesWithAPictureStreamCountAsVideo)
{
    struct Case { std::string fixture; bool video; } cases[] = {
        { "in put.mp4", true },
        { "silent.mp4", true },
        { "clip.webm", true },
        { "[a] b'c.mkv", true },
        { "stream.h264", true },      // no duration: the page assumes one
        { "tone.m4a", false },
        { "cover.m4a", false },       // its one picture is the cover, not a video
        { "notmedia.mp4", false },
        { "empty.mp4", false },
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(Fixture(c.fixture).empty()) << c.fixture;
        EXPECT_EQ(MediaProbe::HasVideoStream(Fixture(c.fixture)), c.video) << c.fixture;
    }
    EXPECT_FALSE(MediaProbe::HasVideoStream(WideFolder() + L"missing.mp4"));
}

// A measure nobody waits for any more (the page or row that asked dropped its ticket) stops
// reading at once and answers nothing: a file written to a pipe, which is read to its end, and a
// recording whose clock may jump, whose every packet is walked. Asked after each packet it reads,
// the measure stops within a few asks of the first no.
TEST(MediaProbe, AMeasureNobodyWaitsForStopsReading)
{
    const std::string piped = Folder() + "long pipe.mkv", stream = Folder() + "long stream.ts";
    const std::string picture = "-f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine -t 20 -c:v libx264 -preset "
                                "ultrafast -pix_fmt yuv420p -c:a aac ";
    ASSERT_TRUE(Shell("ffmpeg -nostdin -loglevel error -y " + picture + "-f matroska - > " + ShellQuoted(piped)));
    ASSERT_TRUE(Shell("ffmpeg -nostdin -loglevel error -y " + picture + ShellQuoted(stream)));
    constexpr int kAnswered = 200;  // past the opening, well into the packets
    for (const std::string& path : { piped, stream }) {
        SCOPED_TRACE(path);
        int asked = 0;
        const StreamEnds whole = MediaProbe::MeasureStreams(Wide(path), [&] { return ++asked > 0; });
        ASSERT_NEAR(whole.Seconds(), 20, 0.1);
        ASSERT_GT(asked, 2 * kAnswered) << "the measure reads more than this";
        asked = 0;
        const StreamEnds given = MediaProbe::MeasureStreams(Wide(path), [&] { return ++asked <= kAnswered; });
        EXPECT_LT(given.Seconds(), 0) << "a measure nobody waits for gave an answer";
        EXPECT_LE(asked, kAnswered + 4) << "it read on after nobody waited for it";
    }
}

// A file written to a pipe whose first seconds make the libraries guess a length a fraction of its
// own (a 4 GB recording "of 30 s"): its length is what its packets hold.
TEST(MediaProbe, APipedFileIsAsLongAsItsPacketsNotAsItsGuessedLength)
{
    const std::string piece = Folder() + "piece.mkv", piped = Folder() + "piped five times.mkv";
    ASSERT_TRUE(Shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=160x120:rate=25 -f lavfi -i sine -t 4 "
                      "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac " + ShellQuoted(piece)));
    ASSERT_TRUE(Shell("ffmpeg -nostdin -loglevel error -stream_loop 4 -i " + ShellQuoted(piece) + " -c copy -f matroska - | cat > "
                      + ShellQuoted(piped)));
    // Each copy of the piece plays a little past 4 s: its sound's last frame.
    const StreamEnds ends = MediaProbe::MeasureStreams(Wide(piped));
    EXPECT_NEAR(ends.Seconds(), 20, 0.25);
    EXPECT_NEAR(ends.lastPicture, 20, 0.25);
}
