#include "JumpingRecordings.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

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

// Ticks of the 90 kHz clock after which MPEG-TS timestamps wrap: a clock set on by this much less
// some seconds is, in the file, a clock set back by those seconds.
const std::string kWrapTicks = "8589934592";

// One encoder run whose input clock is set by `ticks` (an expression of the input's time T in
// seconds, in ticks of 90 kHz), as a recorder's: the muxer holds each stream's packets back by its
// own measure, so the picture's clock and the sound's jump at different bytes, and the clock of
// the programme (PCR) with the picture's. The picture is coded with `coding`'s options.
std::string OneMuxerRun(const std::string& picture, const std::string& sound, const std::string& ticks,
                        const std::string& coding = "-preset ultrafast")
{
    return "-f lavfi -i \"" + picture + ",settb=1/90000,setpts=PTS+" + ticks + "\" -f lavfi -i \"" + sound
        + ",asettb=1/90000,asetpts=PTS+" + ticks + "\" -c:v libx264 " + coding + " -g 25 -pix_fmt yuv420p -c:a aac "
          "-fps_mode passthrough -f mpegts ";
}

// The recording made by the encoder arguments `arguments`.
std::wstring Recorded(const std::string& name, const std::string& arguments)
{
    const std::string path = Folder() + name;
    if (!std::filesystem::exists(path)
        && (!Shell("ffmpeg -nostdin -loglevel error -y " + arguments + ShellQuoted(path + ".part"))
            || !Shell("mv " + ShellQuoted(path + ".part") + " " + ShellQuoted(path))))
        return L"";
    return Wide(path);
}

// The recordings made by the encoder arguments `parts`, joined byte by byte.
std::wstring Joined(const std::string& name, const std::vector<std::string>& parts)
{
    const std::string path = Folder() + name;
    if (std::filesystem::exists(path))
        return Wide(path);
    const std::string ffmpeg = "ffmpeg -nostdin -loglevel error -y ";
    {
        std::ofstream joined(path + ".joining", std::ios::binary);
        for (size_t i = 0; i < parts.size(); ++i) {
            const std::string part = path + "." + std::to_string(i + 1);
            if (!Shell(ffmpeg + parts[i] + ShellQuoted(part)))
                return L"";
            joined << std::ifstream(part, std::ios::binary).rdbuf();
            std::filesystem::remove(part);
        }
    }
    std::filesystem::rename(path + ".joining", path);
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
    return Joined("jumps forward.ts", { Numbered(0, "1000"), Numbered(kRecordingFrames, "4000") });
}

std::wstring JumpsBack()
{
    return Joined("jumps back.ts", { Numbered(0, "100"), Numbered(kRecordingFrames, "10") });
}

std::wstring JumpsForwardThenBack()
{
    return Joined("jumps forward then back.ts",
                  { Numbered(0, "100"), Numbered(kRecordingFrames, "4000"), Numbered(2 * kRecordingFrames, "10") });
}

std::wstring JumpsBackHalfASecond()
{
    return Joined("jumps back half a second.ts", { Numbered(0, "100"), Numbered(kRecordingFrames, "103.5") });
}

std::wstring PausedFor9Seconds()
{
    return Joined("paused.ts", { Numbered(0, "100"), Numbered(kRecordingFrames, "113.5") });
}

std::wstring HundredsOfStretches()
{
    const std::string path = Folder() + "a recording of many stretches whose name is long, as names of the files that "
                                        "recorders and their users write often are.ts";
    if (std::filesystem::exists(path))
        return Wide(path);
    const std::string early = path + ".1", late = path + ".2";
    const std::string recording = "ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=gray:size=64x48:rate=25:duration=1 "
                                  "-f lavfi -i sine=f=440:duration=1" + kTs + "-output_ts_offset ";
    if (!Shell(recording + "100 " + ShellQuoted(early)) || !Shell(recording + "4000 " + ShellQuoted(late)))
        return L"";
    {
        std::ofstream joined(path + ".joining", std::ios::binary);
        std::ifstream first(early, std::ios::binary), second(late, std::ios::binary);
        const std::string a((std::istreambuf_iterator<char>(first)), {}), b((std::istreambuf_iterator<char>(second)), {});
        for (int pair = 0; pair < 250; ++pair)
            joined << a << b;
    }
    std::filesystem::rename(path + ".joining", path);
    std::filesystem::remove(early);
    std::filesystem::remove(late);
    return Wide(path);
}

std::wstring FlashAfterAJumpBack()
{
    return Joined("flash after a jump back.ts", { Flashing("9", "100"), Flashing("1", "10") });
}

std::wstring RecorderJumps(bool bFrames)
{
    std::string flashes, beeps;
    for (const double at : kRecorderMarks) {
        const std::string from = std::to_string(at), to = std::to_string(at + 0.19);
        flashes += (flashes.empty() ? "" : "+") + std::string("between(T\\,") + from + "\\," + to + ")";
        beeps += "+0.8*sin(2*PI*1000*t)*between(t," + from + "," + std::to_string(at + 0.2) + ")";
    }
    const std::string picture = "color=c=black:size=160x120:rate=25:duration=6,geq=lum=if(between(Y\\,50\\,69)\\,"
                                "if(bitand(N\\,pow(2\\,floor(X/20)))\\,235\\,16)\\,if("
        + flashes + "\\,235\\,16)):cb=128:cr=128";
    const std::string sound = "aevalsrc='0.02*sin(2*PI*440*t)" + beeps + "':s=44100:d=6";
    const std::string ticks = "90000*100+gte(T\\,1.5)*90000*3900+gte(T\\,3)*(" + kWrapTicks
        + "-90000*3000)+gte(T\\,4.5)*90000*6000";
    // A camcorder's B-frames: the frames it holds back to reorder are coded after the clock jumped,
    // their decoding times still on the old clock; a new group of pictures where it jumped.
    const std::string coding = bFrames ? "-preset veryfast -force_key_frames 'expr:eq(n,38)+eq(n,75)+eq(n,113)'"
                                       : "-preset ultrafast";
    return Recorded(bFrames ? "recorder jumps with B-frames.ts" : "recorder jumps.ts", OneMuxerRun(picture, sound, ticks, coding));
}

std::wstring RecorderOfHundredsOfStretches()
{
    const std::string ticks = "90000*(100+3900*mod(floor(T)\\,2)-floor(T))+floor(floor(T)/2)*" + kWrapTicks;
    return Recorded("a recorder's many stretches.ts", OneMuxerRun("color=c=gray:size=64x48:rate=25:duration=500",
                                                                  "sine=f=440:duration=500", ticks));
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
                stretch = measured.SegmentOfPacket(packet->pos, format->streams[picture]->id);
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

std::vector<int> NumbersShown(const std::wstring& path)
{
    // Each picture's middle row, at the numbered recordings' size: the number's eight bars.
    std::vector<int> numbers;
    const std::string raw = Narrow(path) + ".rows";
    if (!Shell("ffmpeg -nostdin -loglevel error -y -i " + ShellQuoted(Narrow(path))
               + " -map 0:v:0 -vf scale=160:120,crop=160:1:0:60 -fps_mode passthrough -f rawvideo -pix_fmt gray "
               + ShellQuoted(raw)))
        return numbers;
    std::ifstream rows(raw, std::ios::binary);
    for (std::string row(160, '\0'); rows.read(row.data(), 160);) {
        int number = 0;
        for (int bit = 0; bit < 8; ++bit)
            number |= static_cast<unsigned char>(row[bit * 20 + 10]) > 128 ? 1 << bit : 0;
        numbers.push_back(number);
    }
    std::filesystem::remove(raw);
    return numbers;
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
