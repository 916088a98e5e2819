#include "JumpingRecordings.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "MediaTestSupport.h"

namespace mediatest {

namespace {

const std::string kTs = " -c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p -c:a aac -f mpegts ";

// A numbered recording of 4 s whose first frame shows `first`, under a quiet tone, stamped from `offset` s.
std::string Numbered(int first, const std::string& offset)
{
    return "-f lavfi -i \"color=c=gray:size=160x120:rate=25:duration=4,geq=lum=if(bitand(N+" + std::to_string(first)
        + "\\,pow(2\\,floor(X/20)))\\,235\\,16):cb=128:cr=128\" -f lavfi -i \"sine=f=440:duration=4\"" + kTs
        + "-output_ts_offset " + offset + " ";
}

// A dark recording of 4 s with a white flash and a beep at `at` s of its own, stamped from `offset` s.
std::string Flashing(const std::string& at, const std::string& offset)
{
    return "-f lavfi -i \"color=c=black:size=160x120:rate=25:duration=4,drawbox=c=white:t=fill:enable='between(t," + at + ","
        + at + "+0.19)'\" -f lavfi -i \"aevalsrc='0.02*sin(2*PI*440*t)+0.8*sin(2*PI*1000*t)*between(t," + at + "," + at
        + "+0.2)':s=44100:d=4\"" + kTs + "-output_ts_offset " + offset + " ";
}

// The two recordings made by the encoder arguments `first` and `second`, joined byte by byte.
std::wstring Joined(const std::string& name, const std::string& first, const std::string& second)
{
    const std::string path = Folder() + name;
    if (std::filesystem::exists(path))
        return Wide(path);
    const std::string a = path + ".1", b = path + ".2";
    const std::string ffmpeg = "ffmpeg -nostdin -loglevel error -y ";
    if (!Shell(ffmpeg + first + ShellQuoted(a)) || !Shell(ffmpeg + second + ShellQuoted(b)))
        return L"";
    {
        std::ofstream joined(path + ".joining", std::ios::binary);
        joined << std::ifstream(a, std::ios::binary).rdbuf() << std::ifstream(b, std::ios::binary).rdbuf();
    }
    std::filesystem::rename(path + ".joining", path);
    std::filesystem::remove(a);
    std::filesystem::remove(b);
    return Wide(path);
}

int NumberInPicture(const std::wstring& picture)
{
    const OutputInfo info = Probe(picture);
    if (info.width <= 0 || info.height <= 0)
        return -1;
    int number = 0;
    for (int bit = 0; bit < 8; ++bit) {
        Rgb colour;
        if (!PixelAt(picture, (bit * 20 + 10) * info.width / 160, info.height / 2, colour))
            return -1;
        if (colour.g > 128)
            number |= 1 << bit;
    }
    return number;
}

}  // namespace

std::wstring JumpsForward()
{
    return Joined("jumps forward.ts", Numbered(0, "1000"), Numbered(kRecordingFrames, "4000"));
}

std::wstring JumpsBack()
{
    return Joined("jumps back.ts", Numbered(0, "100"), Numbered(kRecordingFrames, "10"));
}

std::wstring JumpsBackHalfASecond()
{
    return Joined("jumps back half a second.ts", Numbered(0, "100"), Numbered(kRecordingFrames, "103.5"));
}

std::wstring FlashAfterAJumpBack()
{
    return Joined("flash after a jump back.ts", Flashing("9", "100"), Flashing("1", "10"));
}

std::vector<double> FramePlayTimes(const std::wstring& path, const StreamEnds& measured)
{
    std::vector<double> times;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, Narrow(path).c_str(), nullptr, nullptr) != 0)
        return times;
    const int picture = avformat_find_stream_info(format, nullptr) >= 0
        ? av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) : -1;
    AVPacket* packet = av_packet_alloc();
    size_t stretch = 0;
    while (picture >= 0 && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == picture && packet->pts != AV_NOPTS_VALUE) {
            if (packet->pos >= 0)
                stretch = measured.SegmentAtByte(packet->pos);
            const double stamped = packet->pts * av_q2d(format->streams[picture]->time_base);
            times.push_back(measured.PlayTimeAt({ stretch, stamped }));
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    std::sort(times.begin(), times.end());
    return times;
}

int FrameAt(const std::vector<double>& playTimes, double seconds)
{
    const auto at = std::lower_bound(playTimes.begin(), playTimes.end(), seconds - 1e-6);
    return static_cast<int>(at - playTimes.begin());
}

int NumberInFirstPicture(const std::wstring& path)
{
    return NumberInPicture(path);
}

int NumberInLastPicture(const std::wstring& path)
{
    const std::string last = Narrow(path) + ".last.png";
    if (!Shell("ffmpeg -nostdin -loglevel error -y -sseof -0.3 -i " + ShellQuoted(Narrow(path)) + " -update 1 "
               + ShellQuoted(last)))
        return -1;
    const int number = NumberInPicture(Wide(last));
    std::filesystem::remove(last);
    return number;
}

}  // namespace mediatest
