/*
 * Test support for the media tests: it makes media fixtures in a private temporary folder, reads
 * them back, and gives fakes that stand in for page and row views. Folder() creates that folder
 * once per process and points HOME and TMPDIR into it, so each later file, including those that
 * ffmpeg child processes write, lands there. Fixture() either copies a file the build already made
 * or runs the matching ffmpeg recipe, and it remembers each name it got. Results are read back in
 * two ways. Probe, Demux and WithFirstFrame open files through libavformat. FlashesAndBeeps,
 * Combing and ShownAspect run ffmpeg through the shell and parse the per-frame values it prints.
 */
#include "MediaTestSupport.h"

#include "media/PlayerOutputWindow.h"
#include "platform/WinBase.h"
#include "platform/WinUser.h"
#include "tests/support/GatedEncoder.h"
#include "tests/support/SilentTrack.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <sstream>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace mediatest {
namespace {

// Wraps the text in single quotes and turns each embedded quote into '\'' (close, escaped quote,
// reopen), so "[a] b'c.mkv" becomes '[a] b'\''c.mkv' and the shell passes it as one argument.
std::string ShellQuote(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Removes the process's folder when the test program ends.
struct FolderOwner {
    std::string path;
    // remove_all takes an error_code so that a failure during static destruction at exit cannot
    // throw; an empty path, meaning Folder() never ran, removes nothing.
    ~FolderOwner()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
};

// Maps each single-command fixture name to its ffmpeg input and encode arguments. The static map
// is built on the first call only. Names that need several steps or no ffmpeg at all are handled
// in MakeFixture before this table is consulted.
const std::map<std::string, std::string>& FixtureRecipes()
{
    const std::string encode = " -c:v libx264 -preset ultrafast -pix_fmt yuv420p";
    static const std::map<std::string, std::string> recipes = {
        { "in put.mp4", "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440 -t 4" + encode + " -c:a aac" },
        { "silent.mp4", "-f lavfi -i testsrc=size=320x240:rate=25 -t 4" + encode + " -an" },
        { "ntsc.mp4", "-f lavfi -i testsrc=size=160x120:rate=30000/1001 -f lavfi -i sine -t 1" + encode + " -c:a aac" },
        { "clip.webm", "-f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine -t 2 -c:v libvpx -deadline realtime "
                       "-cpu-used 8 -c:a libvorbis" },
        { "tone.m4a", "-f lavfi -i sine -t 2 -c:a aac" },
        { "long.mp4", "-f lavfi -i testsrc=size=160x120:rate=10 -f lavfi -i sine -t 40" + encode + " -c:a aac" },
        { "fast.mp4", "-f lavfi -i testsrc=size=160x120:rate=240 -f lavfi -i sine -t 1" + encode + " -c:a aac" },
        { "film.mp4", "-f lavfi -i testsrc=size=160x120:rate=24000/1001 -f lavfi -i sine -t 10" + encode + " -c:a aac" },
        { "small.mp4", "-f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine -t 1" + encode + " -c:a aac" },
        { "short.mp4", "-f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine -t 2" + encode + " -c:a aac" },
        { "twovideo.mkv", "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i testsrc=size=160x120:rate=25 "
                          "-f lavfi -i sine -t 1 -map 0 -map 1 -map 2" + encode + " -c:a aac" },
        { "cover.m4a", "-f lavfi -i sine -f lavfi -i color=c=red:size=32x32 -t 1 -map 0:a -map 1:v -frames:v 1 "
                       "-c:v mjpeg -disposition:v:0 attached_pic -c:a aac" },
        { "red.png", "-f lavfi -i color=c=red:size=160x120 -frames:v 1" },
        { "odd.mp4", "-f lavfi -i testsrc=size=321x241:rate=25 -f lavfi -i sine -t 2 -c:v libx264 -preset ultrafast "
                     "-pix_fmt yuv444p -c:a aac" },
        { "stream.h264", "-f lavfi -i testsrc=size=160x120:rate=25 -t 1" + encode + " -f h264" },
        // Noise keeps a flat colour from compressing below the size a picture must have.
        { "rgb.mp4", "-filter_complex 'color=c=red:size=160x120:rate=25:duration=1[r];color=c=lime:size=160x120:rate=25:"
                     "duration=1[g];color=c=blue:size=160x120:rate=25:duration=1[b];[r][g][b]concat=n=3,"
                     "noise=alls=12:allf=t'" + encode },
        { "red.mp4", "-f lavfi -i color=c=red:size=160x120:rate=25,noise=alls=12:allf=t -t 3" + encode },
        { "blue.mp4", "-f lavfi -i color=c=blue:size=160x120:rate=25,noise=alls=12:allf=t -f lavfi -i sine -t 6"
                      + encode + " -c:a aac" },
        { "shortsound.mp4", "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440:duration=2 -t 4"
                            + encode + " -c:a aac" },
        // A phone's clip in the dark: 30 fps for a second, then 12 fps for two (54 frames).
        { "phone.mp4", "-f lavfi -i testsrc=size=160x120:rate=60:duration=3 -vf \"select='if(lt(t\\,1)\\,not(mod(n\\,2))\\,"
                       "not(mod(n\\,5)))'\" -fps_mode vfr" + encode + " -an" },
        { "corner.mp4", "-f lavfi -i color=c=black:size=320x240:rate=25,drawbox=x=0:y=0:w=80:h=60:color=red:t=fill "
                        "-f lavfi -i sine -t 1" + encode + " -c:a aac" },
    };
    return recipes;
}

// A dark picture with a white flash at `at` seconds of its own, and a sound with a beep at `at`.
std::string Flash(const std::string& seconds, const std::string& at)
{
    // An lavfi input of a black 160x120 picture at 25 fps lasting `seconds`, with a white fill
    // enabled for 0.19 s from `at` and noise added. Both arguments are spliced into filter
    // expressions, so they must be numeric text; the leading and trailing spaces let the result be
    // concatenated directly.
    return " -f lavfi -i \"color=c=black:size=160x120:rate=25:duration=" + seconds + ",drawbox=c=white:t=fill:enable='between(t,"
        + at + "," + at + "+0.19)',noise=alls=12:allf=t\" ";
}

std::string Beep(const std::string& seconds, const std::string& at)
{
    // A 1 kHz sine at amplitude 0.8, multiplied by between() so it is audible only for the 0.2 s
    // from `at`, at 44.1 kHz for `seconds`.
    return " -f lavfi -i \"aevalsrc='0.8*sin(2*PI*1000*t)*between(t," + at + "," + at + "+0.2)':s=44100:d=" + seconds + "\" ";
}

// Builds the fixture `name` at `path`, checking the special cases first and then the recipe table;
// an unknown name returns false.
bool MakeFixture(const std::string& name, const std::string& path)
{
    const std::string ffmpeg = "ffmpeg -nostdin -loglevel error -y ";
    const std::string h264 = " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac ";
    // Recordings whose sound, or picture, starts 2 s after the other (an edit list), flash and beep at 3 s.
    if (name == "late sound.mp4")
        return Shell(ffmpeg + Flash("5", "3") + "-itsoffset 2" + Beep("3", "1") + h264 + ShellQuote(path));
    // Here the offset moves the 3 s picture, so its flash at 1 s plays at 3 s, with the beep at 3
    // s of the 5 s sound.
    if (name == "late picture.mp4")  // passed through: the picture is not held back to 0
        return Shell(ffmpeg + "-itsoffset 2" + Flash("3", "1") + Beep("5", "3") + h264 + "-fps_mode:v passthrough "
                     + ShellQuote(path));
    // The select keeps every frame between 1.5 s and 2.49 s and every sixth frame elsewhere, so
    // the 30 fps source gives about 5 fps outside that window and 30 fps inside it. -fps_mode vfr
    // keeps those gaps instead of duplicating frames.
    if (name == "screen.webm")  // a screen recorder: 5 fps, 30 for the second around the flash, stamped 30 fps
        return Shell(ffmpeg + " -f lavfi -i \"color=c=black:size=160x120:rate=30:duration=6,drawbox=c=white:t=fill:"
                     "enable='between(t,2,2.19)',noise=alls=12:allf=t,select='if(between(t\\,1.5\\,2.49)\\,1\\,"
                     "not(mod(n\\,6)))'\"" + Beep("6", "2") + "-fps_mode vfr -c:v libvpx-vp9 -deadline realtime -cpu-used 8 "
                     "-b:v 200k -c:a libopus " + ShellQuote(path));
    // The 24-pixel bar moves 400 pixels a second and wraps at the 160-pixel width, so each field
    // shows it in a different place.
    if (name == "interlaced.mp4")  // a camcorder's fields, the top one first, of a bar crossing at 50 fields a second
        return Shell(ffmpeg + " -f lavfi -i \"color=c=black:size=160x120:rate=50:duration=3[bg];color=c=white:size=24x120:"
                     "rate=50[bar];[bg][bar]overlay=x='mod(t*400,160)':shortest=1,drawbox=c=white:t=fill:"
                     "enable='between(t,2,2.19)',interlace=scan=tff\"" + Beep("3", "2") + h264
                     + "-flags +ildct+ilme -x264-params tff=1 " + ShellQuote(path));
    if (name == "pipe.mkv")  // a recorder writing to a pipe cannot go back to write the length
        return Shell(ffmpeg + Flash("3", "1") + Beep("3", "1") + h264 + "-f matroska - > " + ShellQuote(path));
    if (name == "download.mp4") {  // the index at the front promises 8 s; 60 % of the bytes arrived
        if (!Shell(ffmpeg + "-f lavfi -i testsrc=size=160x120:rate=25:duration=8 -f lavfi -i sine=duration=8" + h264
                   + "-movflags +faststart " + ShellQuote(path)))
            return false;
        // Truncates to six tenths of the written size in integer bytes, so 100000 becomes 60000.
        // -movflags +faststart put the index at the front, so the cut file still opens and
        // promises 8 s.
        std::filesystem::resize_file(path, std::filesystem::file_size(path) * 6 / 10);
        return true;
    }
    if (name == "notmedia.mp4") {
        // A temporary stream writes one line of plain text, so the file has an .mp4 name but no
        // media in it.
        std::ofstream(path) << "this is a note, not a video\n";
        return true;
    }
    if (name == "empty.mp4") {
        // Constructing the stream creates a zero-byte file, and it is closed at scope end; true is
        // returned without checking the open.
        std::ofstream file(path);
        return true;
    }
    if (name == "timedtext.mp4") {  // an MP4 with a timed-text track shown from 0.5 to 5.5 s
        // The subtitle source is written into Folder(), whatever folder `path` is in, and is muxed
        // as an MP4 timed-text track.
        const std::string srt = Folder() + "timed.srt";
        std::ofstream(srt) << "1\n00:00:00,500 --> 00:00:05,500\nHELLO\n\n";
        return Shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine -i "
                     + ShellQuote(srt) + " -t 6 -map 0:v -map 1:a -map 2:s -c:v libx264 -preset ultrafast "
                     "-pix_fmt yuv420p -c:a aac -c:s mov_text " + ShellQuote(path));
    }
    // The brackets, space and quote in this name exercise the shell quoting and the probe's path
    // handling; the file carries one SRT subtitle stream.
    if (name == "[a] b'c.mkv") {
        const std::string srt = Folder() + "subs.srt";
        std::ofstream(srt) << "1\n00:00:00,000 --> 00:00:01,000\nHELLO HELLO HELLO\n\n";
        return Shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=black:size=320x240:rate=25 -f lavfi -i sine -i "
                     + ShellQuote(srt) + " -t 3 -map 0:v -map 1:a -map 2:s -c:v libx264 -preset ultrafast "
                     "-pix_fmt yuv420p -c:a aac -c:s srt " + ShellQuote(path));
    }
    // Fallback for the plain recipes; a name in no table makes nothing and returns false.
    const auto recipe = FixtureRecipes().find(name);
    return recipe != FixtureRecipes().end()
        && Shell("ffmpeg -nostdin -loglevel error -y " + recipe->second + " " + ShellQuote(path));
}

// The colour of one pixel of a decoded frame, from the layouts our outputs use.
bool FramePixel(const AVFrame* frame, int x, int y, Rgb& colour)
{
    // Rounds to the nearest integer after clamping to 0..255, so values outside that range from
    // the conversion saturate.
    const auto clamp = [](double v) { return static_cast<int>(std::lround(std::fmin(255.0, std::fmax(0.0, v)))); };
    switch (frame->format) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P: {
        // In 4:2:0 the chroma planes are half size in both directions, so one chroma sample at
        // (x/2, y/2) serves a 2x2 block of luma; each row is addressed through linesize because
        // planes may be padded.
        const double luma = frame->data[0][y * frame->linesize[0] + x];
        const double u = frame->data[1][(y / 2) * frame->linesize[1] + x / 2] - 128.0;
        const double v = frame->data[2][(y / 2) * frame->linesize[2] + x / 2] - 128.0;
        // Plain YUV420P is limited range: luma 16..235 is stretched to 0..255, so 235 gives (235 -
        // 16) * 255 / 219 = 255, and chroma is scaled by 255/224. The J variant is full range and
        // is used as stored. The coefficients are BT.601.
        const double l = frame->format == AV_PIX_FMT_YUVJ420P ? luma : (luma - 16) * 255.0 / 219.0;
        const double k = frame->format == AV_PIX_FMT_YUVJ420P ? 1.0 : 255.0 / 224.0;
        colour = { clamp(l + 1.402 * k * v), clamp(l - 0.344 * k * u - 0.714 * k * v), clamp(l + 1.772 * k * u) };
        return true;
    }
    case AV_PIX_FMT_RGB24:
    case AV_PIX_FMT_RGBA: {
        // RGB24 has 3 bytes per pixel and RGBA has 4; the alpha byte is ignored.
        const uint8_t* p = frame->data[0] + y * frame->linesize[0] + x * (frame->format == AV_PIX_FMT_RGB24 ? 3 : 4);
        colour = { p[0], p[1], p[2] };
        return true;
    }
    default:
        // Any other layout returns false and leaves `colour` unchanged.
        return false;
    }
}

}  // namespace

// Creates the folder exactly once per process through call_once, even with concurrent callers.
// mkdtemp replaces the X's with a unique suffix; the process aborts if that fails, since every
// fixture path depends on it.
const std::string& Folder()
{
    static FolderOwner owner;
    static std::once_flag once;
    std::call_once(once, [] {
        std::string base = std::filesystem::temp_directory_path().string() + "/quill-media-XXXXXX";
        if (!mkdtemp(base.data()))
            std::abort();
        // The stored path ends in "/" so callers append file names directly, as in Folder() +
        // "missing.mp4".
        owner.path = base + "/";
        std::filesystem::create_directories(owner.path + "tmp");
        // Everything the code under test writes stays in here.
        setenv("HOME", base.c_str(), 1);
        setenv("TMPDIR", (owner.path + "tmp").c_str(), 1);
    });
    return owner.path;
}

std::wstring WideFolder()
{
    return Wide(Folder());
}

std::string Narrow(const std::wstring& text)
{
    return platform::WideToUtf8(text);
}

std::wstring Wide(const std::string& text)
{
    return platform::Utf8ToWide(text);
}

// std::system returns 0 only when the shell ran and the command exited with status 0; a failed
// ffmpeg or a missing program gives false.
bool Shell(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

// Runs the command and collects its standard output. Each entry is one fgets read of at most 511
// characters, keeping its newline, so a longer line arrives split across entries. If popen fails,
// the list is empty.
std::vector<std::string> ShellLines(const std::string& command)
{
    std::vector<std::string> lines;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof(buffer), pipe))
            lines.emplace_back(buffer);
        pclose(pipe);
    }
    return lines;
}

std::string ShellQuoted(const std::string& path)
{
    return ShellQuote(path);
}

// Finds the moments a picture turns bright and a sound turns loud. ffmpeg prints each video
// frame's average luma and the RMS level of each 441-sample audio block, which is 10 ms at the
// 44.1 kHz that Beep uses. Its stderr is read through 2>&1.
Moments FlashesAndBeeps(const std::wstring& path)
{
    Moments moments;
    double time = 0;
    bool bright = false, loud = false;
    for (const std::string& line : ShellLines("ffmpeg -nostdin -hide_banner -i " + ShellQuote(Narrow(path))
                                              + " -vf signalstats,metadata=print:key=lavfi.signalstats.YAVG -af "
                                                "asetnsamples=n=441:p=0,astats=metadata=1:reset=1,"
                                                "ametadata=print:key=lavfi.astats.Overall.RMS_level -f null - 2>&1")) {
        // Each pts_time line updates the current time, and the YAVG or RMS value printed after it
        // is stamped with that time; 9, 5 and 10 are the lengths of the key texts being skipped.
        if (const size_t at = line.find("pts_time:"); at != std::string::npos)
            time = std::atof(line.c_str() + at + 9);
        if (const size_t at = line.find("YAVG="); at != std::string::npos) {
            const bool now = std::atof(line.c_str() + at + 5) > 128;
            // Only rising edges are recorded: a 0.19 s flash at 25 fps covers about five bright
            // frames but adds one entry, at the time of its first bright frame.
            if (now && !bright)
                moments.flashes.push_back(time);
            bright = now;
        }
        if (const size_t at = line.find("RMS_level="); at != std::string::npos) {
            const std::string level = line.substr(at + 10);
            // A silent block prints an RMS level of -inf, which counts as quiet; anything above
            // -30 dB counts as loud.
            const bool now = level.find("inf") == std::string::npos && std::atof(level.c_str()) > -30;
            if (now && !loud)
                moments.beeps.push_back(time);
            loud = now;
        }
    }
    return moments;
}

// Returns the display aspect ratio of the first frame. That frame is written next to the input
// with its width scaled by its sample aspect ratio and the height kept: 720x576 with sar 16/15
// becomes 768x576, giving 1.333. The result is 0 when ffmpeg fails or the height reads as 0.
double ShownAspect(const std::wstring& path)
{
    const std::string shown = Narrow(path) + " shown.png";
    if (!Shell("ffmpeg -nostdin -loglevel error -y -i " + ShellQuote(Narrow(path))
               + " -frames:v 1 -vf 'scale=trunc(iw*sar):ih' " + ShellQuote(shown)))
        return 0;
    const OutputInfo info = Probe(Wide(shown));
    return info.height > 0 ? double(info.width) / info.height : 0;
}

// Measures line-to-line differences from `from` seconds on. The vertical kernel gives each gray
// pixel twice itself minus the pixels above and below, so rows that alternate between two fields
// give large values while smooth pictures stay near 0. The result is the mean luma of that
// filtered picture over all frames read, or -1 when no frame was printed.
double Combing(const std::wstring& path, double from)
{
    double sum = 0;
    int frames = 0;
    for (const std::string& line : ShellLines("ffmpeg -nostdin -hide_banner -ss " + std::to_string(from) + " -i "
                                              + ShellQuote(Narrow(path)) + " -vf \"format=gray,convolution=0m='0 -1 0 0 2 0 "
                                              "0 -1 0':0rdiv=1:0bias=0,signalstats,metadata=print:key=lavfi.signalstats.YAVG\" "
                                              "-f null - 2>&1")) {
        if (const size_t at = line.find("YAVG="); at != std::string::npos) {
            sum += std::atof(line.c_str() + at + 5);
            ++frames;
        }
    }
    return frames > 0 ? sum / frames : -1;
}

// The fixtures the build made once (tests/fixtures/MakeMediaFixtures.cpp) are copied, not made
// again by every test process; one it did not make is made here.
bool CopyMadeFixture(const std::string& name, const std::string& path)
{
    // copy_file takes an error_code, so a file the build did not make returns false instead of
    // throwing, and MakeFixture is tried next.
    std::error_code error;
    return std::filesystem::copy_file(std::string(QUILL_MEDIA_FIXTURES) + "/" + name, path,
                                      std::filesystem::copy_options::overwrite_existing, error);
}

// Returns the fixture's path in Folder(), or an empty string when it could be neither copied nor
// made.
std::wstring Fixture(const std::string& name)
{
    // The lock serializes callers, so two threads asking for the same name do not write the file
    // at once.
    static std::mutex lock;
    static std::map<std::string, bool> made;
    std::lock_guard guard(lock);
    const std::string path = Folder() + name;
    // Only a success is remembered: a failed name stays false and is tried again on the next call.
    if (!made[name])
        made[name] = CopyMadeFixture(name, path) || MakeFixture(name, path);
    return made[name] ? Wide(path) : std::wstring();
}

// Makes every fixture into `folder` and stops at the first that fails. The multi-step names are
// listed by hand because they are not in the recipe table. The two subtitle fixtures still write
// their text files into Folder().
bool MakeEveryFixture(const std::string& folder)
{
    std::vector<std::string> names { "late sound.mp4", "late picture.mp4", "screen.webm", "interlaced.mp4", "pipe.mkv",
                                     "download.mp4", "notmedia.mp4", "empty.mp4", "timedtext.mp4", "[a] b'c.mkv" };
    for (const auto& [name, recipe] : FixtureRecipes())
        names.push_back(name);
    for (const std::string& name : names)
        if (!MakeFixture(name, folder + "/" + name))
            return false;
    return true;
}

// A script that runs ffmpeg with -re, so the input is read at its own playing speed, passing
// through every argument. It is written only when no executable script is there yet and is made
// owner-only rwx.
std::wstring RealTimeEncoder()
{
    const std::string path = Folder() + "realtime-encoder.sh";
    if (access(path.c_str(), X_OK) != 0) {
        std::ofstream(path) << "#!/bin/sh\nexec ffmpeg -re \"$@\"\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    return Wide(path);
}

// The atomic counter gives each call its own script name, so scripts made for different counts or
// gates never overwrite each other.
std::wstring GatedEncoder(const std::string& count, const std::string& gate, int heldFrom)
{
    static std::atomic<int> made { 0 };
    const std::string path = Folder() + "gated-encoder-" + std::to_string(++made) + ".sh";
    return Wide(testsupport::WriteGatedEncoder(path, count, gate, heldFrom));
}

// Counts getline reads; a file that cannot be opened gives 0.
int LineCount(const std::string& path)
{
    std::ifstream file(path);
    int lines = 0;
    for (std::string line; std::getline(file, line);)
        ++lines;
    return lines;
}

std::wstring SizeLimitedEncoder(long bytes)
{
    // The limit is set on the encoder's own process (prlimit calls setrlimit(RLIMIT_FSIZE) there),
    // not on the test. Its signal is ignored, so a write past the limit fails as on a full disk.
    const std::string path = Folder() + "limited-encoder-" + std::to_string(bytes) + ".sh";
    // One script per byte limit, named by that limit, and written only when no executable script
    // of that name exists.
    if (access(path.c_str(), X_OK) != 0) {
        std::ofstream(path) << "#!/bin/sh\ntrap '' XFSZ\nexec prlimit --fsize=" << bytes << " ffmpeg \"$@\"\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    return Wide(path);
}

namespace {

// Opens `path` for reading; a picture's name is its name, not a numbered pattern
// ("shots 100%d/image1.png"). Null when it cannot be opened.
AVFormatContext* OpenByName(const std::wstring& path)
{
    AVFormatContext* format = nullptr;
    AVDictionary* options = nullptr;
    // pattern_type belongs to the image reader; other readers leave it unused in the dictionary,
    // which is freed right after opening.
    av_dict_set(&options, "pattern_type", "none", 0);
    const int opened = avformat_open_input(&format, Narrow(path).c_str(), nullptr, &options);
    av_dict_free(&options);
    return opened == 0 ? format : nullptr;
}

}  // namespace

// Decodes the first picture of the best video stream and hands it to `use` only on success. The
// frame is freed on return, so `use` must not keep a reference to it. The result is false when the
// file will not open, has no video stream, or yields no frame.
bool WithFirstFrame(const std::wstring& path, const std::function<void(const AVFrame&)>& use)
{
    AVFormatContext* format = OpenByName(path);
    if (!format)
        return false;
    // The result is not checked; av_find_best_stream works on whatever streams were found.
    avformat_find_stream_info(format, nullptr);
    const int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    bool decoded = false;
    if (video >= 0) {
        const AVCodec* codec = avcodec_find_decoder(format->streams[video]->codecpar->codec_id);
        AVCodecContext* decoder = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoder, format->streams[video]->codecpar);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        if (avcodec_open2(decoder, codec, nullptr) == 0) {
            while (!decoded && av_read_frame(format, packet) >= 0) {
                if (packet->stream_index == video && avcodec_send_packet(decoder, packet) >= 0)
                    decoded = avcodec_receive_frame(decoder, frame) == 0;
                av_packet_unref(packet);
            }
            // Sending a null packet starts draining, which returns frames the decoder still holds
            // after input ends.
            if (!decoded && avcodec_send_packet(decoder, nullptr) >= 0)  // a one-frame file is held back
                decoded = avcodec_receive_frame(decoder, frame) == 0;
        }
        if (decoded)
            use(*frame);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
    }
    avformat_close_input(&format);
    return decoded;
}

// Coordinates outside the decoded frame, such as x = 160 in a 160-pixel-wide frame, or an
// unsupported pixel layout leave `found` false.
bool PixelAt(const std::wstring& path, int x, int y, Rgb& colour)
{
    bool found = false;
    WithFirstFrame(path, [&](const AVFrame& frame) {
        if (x >= 0 && y >= 0 && x < frame.width && y < frame.height)
            found = FramePixel(&frame, x, y, colour);
    });
    return found;
}

// Reports the first video stream and the first audio stream, and counts every subtitle stream.
// opened is true only once stream info was read. An attached cover picture is a video stream here
// too.
OutputInfo Probe(const std::wstring& path)
{
    OutputInfo info;
    AVFormatContext* format = OpenByName(path);
    if (!format)
        return info;
    if (avformat_find_stream_info(format, nullptr) >= 0) {
        info.opened = true;
        // AV_TIME_BASE counts microseconds, so 4000000 gives 4.0 s; an unknown duration gives 0.
        info.durationSeconds = format->duration == AV_NOPTS_VALUE ? 0 : format->duration / double(AV_TIME_BASE);
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            const AVStream* stream = format->streams[i];
            const AVCodecParameters* codec = stream->codecpar;
            if (codec->codec_type == AVMEDIA_TYPE_VIDEO && info.videoCodec.empty()) {
                info.videoCodec = avcodec_get_name(codec->codec_id);
                info.width = codec->width;
                info.height = codec->height;
                info.videoFrames = stream->nb_frames;
                // avg_frame_rate as a double, so 30000/1001 gives 29.97.
                info.frameRate = av_q2d(stream->avg_frame_rate);
                if (stream->duration != AV_NOPTS_VALUE)
                    info.videoSeconds = stream->duration * av_q2d(stream->time_base);
            } else if (codec->codec_type == AVMEDIA_TYPE_AUDIO && info.audioCodec.empty()) {
                info.audioCodec = avcodec_get_name(codec->codec_id);
                if (stream->duration != AV_NOPTS_VALUE)
                    info.audioSeconds = stream->duration * av_q2d(stream->time_base);
            } else if (codec->codec_type == AVMEDIA_TYPE_SUBTITLE) {
                ++info.subtitleStreams;
            }
        }
    }
    avformat_close_input(&format);
    return info;
}

// Lists each stream's kind and then walks every packet of the file. A stream is "cover" when
// marked as an attached picture, and otherwise takes the library's type name. The first video
// stream's index and its r_frame_rate are kept.
Demuxed Demux(const std::wstring& path)
{
    Demuxed demuxed;
    AVFormatContext* format = OpenByName(path);
    if (!format)
        return demuxed;
    if (avformat_find_stream_info(format, nullptr) < 0) {
        avformat_close_input(&format);
        return demuxed;
    }
    demuxed.opened = true;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        const AVMediaType type = stream->codecpar->codec_type;
        const char* name = av_get_media_type_string(type);
        demuxed.kinds.push_back((stream->disposition & AV_DISPOSITION_ATTACHED_PIC) ? "cover" : name ? name : "");
        if (type == AVMEDIA_TYPE_VIDEO && demuxed.firstPicture < 0) {
            demuxed.firstPicture = static_cast<int>(i);
            demuxed.frameRate = av_q2d(stream->r_frame_rate);
        }
    }
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(format, packet) >= 0) {
        const AVStream* stream = format->streams[packet->stream_index];
        // Counting happens before the timing check, so packets of the first picture stream with no
        // time or with the discard flag are counted but not listed.
        if (packet->stream_index == demuxed.firstPicture)
            ++demuxed.firstPicturePackets;
        // The presentation time is used, falling back to the decode time; both are converted to
        // seconds through the packet's stream time base.
        const int64_t time = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (time != AV_NOPTS_VALUE && !(packet->flags & AV_PKT_FLAG_DISCARD))
            demuxed.packets.push_back({ packet->stream_index, time * av_q2d(stream->time_base),
                                        packet->duration * av_q2d(stream->time_base) });
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    return demuxed;
}

// Sorted file names, not paths, from the private work folder and all folders below it. Passing an
// error_code makes a missing folder yield an empty list.
std::vector<std::string> WorkFolderFiles()
{
    std::vector<std::string> names;
    std::error_code missing;
    // A run keeps its files in a folder of its own inside: the files count, not the folders.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Narrow(platform::PrivateWorkFolder()), missing))
        if (!entry.is_directory())
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// File names in directory order, unsorted; without an error_code a missing folder throws
// filesystem_error.
std::vector<std::string> FileNamesIn(const std::wstring& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Narrow(folder)))
        names.push_back(entry.path().filename().string());
    return names;
}

// Keys each file by the number after the last '(' in its name, so "clip (3).mp4" maps 3 to its
// full path. Names without '(' are skipped. wcstol gives 0 when no digits follow, and a later file
// with the same key replaces the earlier one.
std::map<int, std::wstring> NumberedFiles(const std::wstring& folder)
{
    std::map<int, std::wstring> files;
    for (const auto& entry : std::filesystem::directory_iterator(Narrow(folder))) {
        const std::wstring name = Wide(entry.path().filename().string());
        const size_t open = name.rfind(L'(');
        if (open != std::wstring::npos)
            files[static_cast<int>(std::wcstol(name.c_str() + open + 1, nullptr, 10))] = Wide(entry.path().string());
    }
    return files;
}

bool ShipSilentTrack(const std::wstring& programFolder)
{
    return CopySilentTrack(Narrow(programFolder));
}

// Channels at 160 or more count as high and at 90 or less as low: (200, 40, 30) is red, while a
// mid grey such as (120, 120, 120) is "other".
std::string ColourName(const Rgb& c)
{
    const auto high = [](int v) { return v >= 160; };
    const auto low = [](int v) { return v <= 90; };
    if (high(c.r) && low(c.g) && low(c.b))
        return "red";
    if (low(c.r) && high(c.g) && low(c.b))
        return "green";
    if (low(c.r) && low(c.g) && high(c.b))
        return "blue";
    if (low(c.r) && low(c.g) && low(c.b))
        return "black";
    if (high(c.r) && high(c.g) && high(c.b))
        return "white";
    return "other";
}

bool Exists(const std::wstring& path)
{
    std::error_code ignored;
    // The error_code makes an unreadable path report false instead of throwing.
    return std::filesystem::exists(Narrow(path), ignored);
}

// Counts direct child processes through Linux /proc. Each thread's children file lists the pids it
// started, so the per-thread lists are summed. The dot entries are skipped, and -1 means the task
// folder could not be opened.
int ChildProcessCount()
{
    int count = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return -1;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream children(std::string("/proc/self/task/") + entry->d_name + "/children");
        int pid = 0;
        while (children >> pid)
            ++count;
    }
    closedir(tasks);
    return count;
}

void FakeGifRow::ShowProgress(float percent, const std::wstring& text)
{
    // Each of FakeGifRow's methods takes the lock, so a test can read what was recorded while
    // another thread reports; every percent is kept in order.
    std::lock_guard guard(lock);
    percents.push_back(percent);
    lastText = text;
}

void FakeGifRow::BeginRun()
{
    std::lock_guard guard(lock);
    ++begun;
}

void FakeGifRow::FinishRun(const std::wstring& outputPath, bool ok, const std::wstring& failed)
{
    std::lock_guard guard(lock);
    ++finished;
    succeeded = ok;
    output = outputPath;
    failure = failed;
    // Keeps the progress text that was showing when the run finished.
    textAtFinish = lastText;
}

void FakeClipRow::ShowProgress(float percent, const std::wstring& text)
{
    lastPercent = percent;
    lastText = text;
    // The hook fires only for positive percents, so a report of 0 does not trigger it.
    if (percent > 0 && onProgress)
        onProgress();
}

void FakeClipRow::FinishRun(const std::wstring& path, bool ok, const std::wstring& failed)
{
    output = path;
    succeeded = ok;
    failure = failed;
    textAtFinish = lastText;
    ++finished;
}

SkinUI::CUIString FakePageView::FieldText(const wchar_t* controlName) const
{
    const auto found = fields.find(controlName);
    // An unknown control reads as empty text.
    return SkinUI::CUIString(found == fields.end() ? L"" : found->second.c_str());
}

int FakePageView::SliderValue(const wchar_t* controlName) const
{
    const auto found = sliders.find(controlName);
    // A slider the test never set reads as 100.
    return found == sliders.end() ? 100 : found->second;
}

bool FakePageView::SplitTask(int row, SkinUI::CUIString& task, SkinUI::CUIString& baseName) const
{
    // A row outside splitTasks returns false and leaves both outputs as they were.
    if (row < 0 || row >= static_cast<int>(splitTasks.size()))
        return false;
    task = splitTasks[row].first.c_str();
    baseName = splitTasks[row].second.c_str();
    return true;
}

GifRowView* FakePageView::FindGifRow(const SkinUI::CUIString& rowId)
{
    const auto found = gifRows.find(rowId.GetData());
    // Null when no row with that id was registered.
    return found == gifRows.end() ? nullptr : found->second;
}

void FakePageView::SetCutRange(double start, double end)
{
    // Splits seconds into the four fields after rounding to whole milliseconds: 3725.5 s is
    // 3725500 ms, giving 1 hour, 2 minutes, 5 seconds and 500 ms.
    auto split = [this](double seconds, const wchar_t* h, const wchar_t* m, const wchar_t* s, const wchar_t* ms) {
        const long total = std::lround(seconds * 1000);
        fields[h] = std::to_wstring(total / 3600000);
        fields[m] = std::to_wstring(total / 60000 % 60);
        fields[s] = std::to_wstring(total / 1000 % 60);
        fields[ms] = std::to_wstring(total % 1000);
    };
    split(start, L"startHour", L"startMinute", L"startsecound", L"startmillsecond");
    split(end, L"OVertHour", L"OVerMinute", L"OVersecound", L"OVermillsecond");
    // The crop is set to start at 0,0 with a size of 400x300 alongside the cut range.
    fields[L"Xwidth"] = L"0";
    fields[L"Yheight"] = L"0";
    fields[L"cut_width"] = L"400";
    fields[L"cut_height"] = L"300";
}

MessageRecorder::MessageRecorder(int answer)
{
    // The answerer records each dialog's text under m_lock and returns the fixed answer. It
    // captures this, so the recorder must outlive any dialog shown while it is installed.
    CMessageWnd::SetAnswerer([this, answer](const CMessageWnd& dialog) {
        std::lock_guard guard(m_lock);
        m_messages.push_back(dialog.GetMessageText());
        return answer;
    });
}

MessageRecorder::~MessageRecorder()
{
    // An empty function removes the answerer this recorder installed.
    CMessageWnd::SetAnswerer({});
}

std::vector<std::wstring> MessageRecorder::Messages()
{
    std::lock_guard guard(m_lock);
    // Returns a copy taken under the lock, so the caller can read it while dialogs keep arriving.
    return m_messages;
}

// A message-only window (HWND_MESSAGE), never shown, of class "ShowProgress" with the default
// window procedure.
HWND StandInProgressWindow()
{
    WNDCLASSEXW windowClass {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = DefWindowProc;
    windowClass.lpszClassName = L"ShowProgress";
    RegisterClassEx(&windowClass);
    return CreateWindowEx(0, L"ShowProgress", L"", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr, nullptr, nullptr);
}

HWND PreviewHostWindow(const wchar_t* className, int width, int height, WNDPROC proc)
{
    WNDCLASSEXW windowClass {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = proc;
    windowClass.lpszClassName = className;
    RegisterClassEx(&windowClass);
    // A visible popup at the screen origin, of the given size, driven by the caller's procedure.
    return CreateWindowEx(0, className, L"host", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr, nullptr, nullptr);
}

std::unique_ptr<CPlayerUI> PreviewIn(HWND host, RECT area)
{
    auto control = std::make_unique<CPlayerUI>();
    // Null unless binding the output window returns 1; only then is the control placed in `area`
    // and shown.
    if (control->BindOutputWindow(PlayerOutputWindow::Create(host)) != 1)
        return nullptr;
    control->SetPos(area, false);
    control->SetVisible(true);
    return control;
}

}  // namespace mediatest
