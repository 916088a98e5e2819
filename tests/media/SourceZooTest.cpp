// Every export family over the shapes of files users bring: sound that outlasts the picture or
// stops short of it, sound or picture that starts 2 s after the other (with a flash and a beep at
// one moment), no sound, an MKV written to a pipe (no length in its header), variable frame rate
// with B-frames, rotation metadata, an odd size, two sound tracks, a download cut off half-way,
// WebM/VP9, an MP3 with a cover picture, sound that starts 2 s before the picture (MKV), sound with
// 2 s missing in the middle (its packets jump over them), picture and sound late by different
// amounts, and mono sound. Each source is loaded as the pages load it and
// exported as a user exports it; the outcome is a file that plays what the source holds, measured
// here with the demuxer's packets and ffmpeg's own filters, apart from the engine's reading: as long as the
// source's picture from where it starts, at the source's rate where the job keeps it, with the
// sound under the flash still under it.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iterator>
#include <map>
#include <tuple>

#include "MediaTestSupport.h"
#include "base/StringHelpers.h"
#include "editor/mainwnd/ClipSubPage.h"
#include "editor/mainwnd/MainWnd.h"
#include "media/CommandText.h"
#include "media/MediaInfoLibrary.h"
#include "media/MediaProbe.h"
#include "media/MergeExport.h"
#include "media/ScreenshotStrip.h"

using namespace mediatest;

namespace {

constexpr double kLongestSource = 6.1;  // no shape lasts longer: a length past it is a misreading

// Merge joins two copies of the source in one run; CopyMerge joins them by the same run over copies
// of their streams (the merge's second way, when the first leaves no usable file); PoolMerge joins a copy under another name
// through the pre-conversion pool; Cover puts a 1 s cover picture (the source's dark frame just
// before its flash) before the clip on the clip-list page; Adjust plays the source at twice its speed; Music lays a
// quiet 6 kHz tone over the clip from 0.5 s to 1.8 s, both volumes at 100.
enum class Family { Cut, Split, Gif, Adjust, Merge, CopyMerge, PoolMerge, Cover, Screenshots, Music };

const char* FamilyName(Family family)
{
    switch (family) {
    case Family::Cut: return "Cut";
    case Family::Split: return "Split";
    case Family::Gif: return "Gif";
    case Family::Adjust: return "Adjust";
    case Family::Merge: return "Merge";
    case Family::CopyMerge: return "CopyMerge";
    case Family::PoolMerge: return "PoolMerge";
    case Family::Cover: return "Cover";
    case Family::Screenshots: return "Screenshots";
    case Family::Music: return "Music";
    }
    return "";
}

constexpr unsigned Bit(Family family)
{
    return 1u << static_cast<unsigned>(family);
}

constexpr unsigned kEveryFamily = ~0u;

struct Shape {
    const char* name;
    const char* file;
    double frameRate;    // the source's constant rate; 0 where it varies
    bool flashAndBeep;   // a white flash and a beep at one moment, which every output keeps together
    unsigned families = kEveryFamily;  // the families the shape is exported through
    bool interlaced = false;           // fields of two moments woven into each stored frame
};

const std::string kPicture = "-f lavfi -i testsrc=size=160x120:rate=25:duration=";
const std::string kH264 = " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac ";

const Shape kShapes[] = {
    { "SoundLonger", "zoo long sound.mp4", 25, false },
    { "SoundSlightlyLonger", "zoo longer.mp4", 25, false },
    { "SoundShorter", "zoo short sound.mp4", 25, false },
    { "SoundStartsLate", "late sound.mp4", 25, true },
    { "PictureStartsLate", "late picture.mp4", 25, true },
    { "NoSound", "zoo silent.mp4", 25, false },
    { "MkvFromAPipe", "pipe.mkv", 25, true },
    { "VariableRateWithBFrames", "zoo vfr.mp4", 0, false },
    { "Rotated", "zoo rotated.mp4", 25, false },
    { "OddSize", "zoo odd.mp4", 25, false },
    { "TwoSoundTracks", "zoo two tracks.mp4", 25, false },
    { "CutOffDownload", "download.mp4", 25, false },
    // A transport stream cannot carry VP9: the route through copies of the streams fails, and the
    // next one makes the file.
    { "WebmVp9", "zoo vp9.webm", 25, false, kEveryFamily & ~Bit(Family::CopyMerge) },
    { "SoundLeadsInMkv", "zoo lead sound.mkv", 25, true },
    { "SoundWithAGap", "zoo gap sound.mkv", 25, true },
    { "BothLateApart", "zoo both late.mp4", 25, true },
    { "Mono", "zoo mono.mp4", 25, false },
};

// The shapes cameras and recorders write.
const Shape kCameraShapes[] = {
    { "Anamorphic", "zoo anamorphic.mp4", 25, true },
    { "TsStartsLate", "zoo late.ts", 25, true },
    { "TsWraps", "zoo wrap.ts", 25, true },
    { "VariableRateRotated", "zoo vfr rotated.mp4", 0, true },
};

// The shapes that broke one family or another, each through the families it broke and those that
// meet the same fact.
const Shape kRecorderShapes[] = {
    { "ScreenRecording", "screen.webm", 0, true, Bit(Family::Cut) | Bit(Family::Split) | Bit(Family::Gif) },
    { "Ntsc60", "zoo 59.94.mp4", 60000.0 / 1001, true, Bit(Family::Cut) | Bit(Family::Gif) | Bit(Family::Merge) },
    { "Dv", "zoo dv.mp4", 30000.0 / 1001, true, Bit(Family::Gif) | Bit(Family::Cover) },
    { "Pal", "zoo pal.mp4", 25, true, Bit(Family::Gif) | Bit(Family::Cover) },
    { "Interlaced", "interlaced.mp4", 25, true, kEveryFamily, true },
};

std::string Quote(const std::string& path)
{
    return "'" + path + "'";
}

// A dark picture of the size at `rate` with a white flash at 2 s, and a sound with a beep at 2 s,
// both lasting `seconds`; `then` filters the picture further.
std::string FlashAndBeep(const std::string& size, const std::string& rate, const std::string& seconds,
                         const std::string& then = "")
{
    return " -f lavfi -i \"color=c=black:size=" + size + ":rate=" + rate + ":duration=" + seconds
        + ",drawbox=c=white:t=fill:enable='between(t,2,2.19)',noise=alls=12:allf=t" + then
        + "\" -f lavfi -i \"aevalsrc='0.8*sin(2*PI*1000*t)*between(t,2,2.2)':s=44100:d=" + seconds + "\" ";
}

std::wstring Source(const std::string& file);

// A dark picture with a white flash at `at` seconds of its own, and a sound with a beep at `at`, as
// encoder inputs.
std::string FlashInput(const std::string& seconds, const std::string& at)
{
    return " -f lavfi -i \"color=c=black:size=160x120:rate=25:duration=" + seconds
        + ",drawbox=c=white:t=fill:enable='between(t," + at + "," + at + "+0.19)',noise=alls=12:allf=t\" ";
}

std::string BeepInput(const std::string& seconds, const std::string& at, const std::string& under = "0")
{
    return " -f lavfi -i \"aevalsrc='" + under + "+0.8*sin(2*PI*1000*t)*between(t," + at + "," + at
        + "+0.2)':s=44100:d=" + seconds + "\" ";
}

bool MakeSource(const std::string& file, const std::string& path)
{
    const std::string ffmpeg = "ffmpeg -nostdin -loglevel error -y ";
    const std::string sine = " -f lavfi -i sine=duration=";
    const std::map<std::string, std::string> recipes = {
        { "zoo long sound.mp4", kPicture + "4" + sine + "6" + kH264 },
        { "zoo longer.mp4", kPicture + "4" + sine + "4.3" + kH264 },
        { "zoo short sound.mp4", kPicture + "3" + sine + "1.5" + kH264 },
        { "zoo silent.mp4", kPicture + "3 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -an " },
        { "zoo vfr.mp4", kPicture + "3" + sine + "3 -vf \"select='lt(mod(n\\,5)\\,3)'\" -fps_mode vfr "
                         "-c:v libx264 -preset veryfast -bf 2 -pix_fmt yuv420p -c:a aac " },
        { "zoo odd.mp4", "-f lavfi -i testsrc=size=321x241:rate=25:duration=3" + sine
                         + "3 -c:v libx264 -preset ultrafast -pix_fmt yuv444p -c:a aac " },
        { "zoo two tracks.mp4", kPicture + "3" + sine + "3 -f lavfi -i sine=frequency=880:duration=2 -map 0 -map 1 "
                                "-map 2" + kH264 },
        { "zoo vp9.webm", kPicture + "3" + sine + "3 -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -b:v 200k "
                          "-pix_fmt yuv420p -c:a libopus " },
        // The shapes of cameras and recorders: 1440x1080 stored and shown 16:9 (here at a sixth of
        // the size); MPEG-TS with a key frame every half second, its clock starting at 95,000 s, or
        // wrapping past 2^33 ticks between the sound's first packet and the picture's (which the
        // libraries cannot read as one clock); a phone's 30 fps falling to 12 at 1 s (66 frames).
        { "zoo anamorphic.mp4", FlashAndBeep("240x180", "25", "3", ",setsar=4/3") + kH264 },
        { "zoo late.ts", FlashAndBeep("160x120", "25", "3") + kH264 + "-g 12 -output_ts_offset 95000 " },
        { "zoo wrap.ts", FlashAndBeep("160x120", "25", "3") + kH264 + "-g 12 -output_ts_offset 95442.33 " },
        // The picture held back 2 s behind the sound, and kept there.
        { "zoo lead sound.mkv", "-itsoffset 2" + FlashInput("3", "1") + BeepInput("5", "3") + kH264
                                + "-fps_mode:v passthrough " },
        // A quiet tone whose packets jump from 1.5 s to 3.5 s; the flash and the beep at 4 s.
        { "zoo gap sound.mkv", FlashInput("5", "4") + BeepInput("3", "2", "0.02*sin(2*PI*440*t)")
                               + "-filter_complex \"[1:a]asetpts='if(gte(T,1.5),PTS+2/TB,PTS)'[a]\" -map 0:v -map [a]"
                               + kH264 },
        // The picture from 1 s, the sound from 2.5 s; the flash and the beep at 4 s.
        { "zoo both late.mp4", "-itsoffset 1" + FlashInput("4", "3") + "-itsoffset 2.5" + BeepInput("2.5", "1.5")
                               + kH264 + "-fps_mode:v passthrough " },
        { "zoo mono.mp4", kPicture + "3" + sine + "3 -ac 1" + kH264 },
        { "zoo 59.94.mp4", FlashAndBeep("160x120", "60000/1001", "3") + kH264 },
        // DV's 720x480 shown 4:3 and PAL's 720x576 shown 16:9, at half their sizes.
        { "zoo dv.mp4", FlashAndBeep("360x240", "30000/1001", "3", ",setsar=8/9") + kH264 },
        { "zoo pal.mp4", FlashAndBeep("360x288", "25", "3", ",setsar=64/45") + kH264 },
        { "zoo music.wav", "-f lavfi -i \"aevalsrc='0.02*sin(2*PI*6000*t)':s=44100:d=3\" -ac 2 " },
        { "zoo cover.mp3", "-f lavfi -i sine=duration=2 -f lavfi -i color=c=red:size=32x32:duration=0.1 -map 0:a "
                           "-map 1:v -frames:v 1 -c:v mjpeg -disposition:v:0 attached_pic -c:a libmp3lame " },
    };
    const std::string plain = Folder() + "zoo plain.mp4";
    if (file == "zoo long sound pipe.mkv")
        return Shell(ffmpeg + "-i " + Quote(Narrow(Source("zoo long sound.mp4"))) + " -c copy -f matroska - > "
                     + Quote(path));
    if (file == "zoo rotated.mp4")  // the display matrix is written by a stream copy
        return Shell(ffmpeg + kPicture + "3" + sine + "3" + kH264 + Quote(plain))
            && Shell(ffmpeg + "-i " + Quote(plain) + " -c copy -metadata:s:v:0 rotate=90 " + Quote(path));
    if (file == "zoo vfr rotated.mp4")
        return Shell(ffmpeg + FlashAndBeep("160x120", "60", "4", ",select='if(lt(t\\,1)\\,not(mod(n\\,2))\\,not(mod(n\\,5)))'")
                     + "-fps_mode vfr" + kH264 + Quote(path + ".plain.mp4"))
            && Shell(ffmpeg + "-i " + Quote(path + ".plain.mp4") + " -c copy -metadata:s:v:0 rotate=90 " + Quote(path));
    const auto recipe = recipes.find(file);
    return recipe != recipes.end() && Shell(ffmpeg + recipe->second + Quote(path));
}

// Made once for the whole suite; the shapes the other suites share are their fixtures.
std::wstring Source(const std::string& file)
{
    static std::map<std::string, bool> made;
    const std::string path = Folder() + file;
    if (!made.count(file))
        made[file] = MakeSource(file, path);
    return made[file] ? Wide(path) : Fixture(file);
}

// What a file plays, as its demuxer reads its packets: where the picture starts and ends, where its
// last frame starts and where the sound starts and ends (the shortest track), in seconds from its
// first packet, with MPEG-TS timestamps read on across their wrap-around; below 0 for what it lacks.
struct Played {
    double pictureStart = -1, picture = -1, lastFrame = -1, soundStart = -1, sound = -1;
    double PictureSpan() const { return picture - pictureStart; }
};

Played Measure(const std::wstring& path)
{
    const Demuxed demuxed = Demux(path);
    std::map<int, std::pair<double, double>> spans;  // stream index: first start, last end
    double first = INFINITY, lastFrame = -1, reference = NAN;
    const double wrap = std::ldexp(1.0, 33) / 90000;
    for (const DemuxedPacket& packet : demuxed.packets) {
        double start = packet.start;
        if (std::isnan(reference))
            reference = start;
        start -= wrap * std::round((start - reference) / wrap);
        const std::string& kind = demuxed.kinds[static_cast<size_t>(packet.stream)];
        if (kind != "video" && kind != "audio")
            continue;
        auto [at, fresh] = spans.try_emplace(packet.stream, start, start);
        at->second.first = std::min(at->second.first, start);
        at->second.second = std::max(at->second.second, start + packet.duration);
        first = std::min(first, start);
        if (kind == "video")
            lastFrame = std::max(lastFrame, start);
    }
    Played played;
    for (const auto& [stream, span] : spans) {
        const std::string& kind = demuxed.kinds[static_cast<size_t>(stream)];
        if (kind == "video" && played.picture < 0) {
            played.pictureStart = span.first - first;
            played.picture = span.second - first;
        }
        if (kind == "audio") {
            played.sound = played.sound < 0 ? span.second - first : std::min(played.sound, span.second - first);
            played.soundStart = played.soundStart < 0 ? span.first - first : std::min(played.soundStart, span.first - first);
        }
    }
    played.lastFrame = lastFrame < 0 ? -1 : lastFrame - first;
    return played;
}

// Frames of the first picture stream, as its packets count them.
long FrameCount(const std::wstring& path)
{
    const Demuxed demuxed = Demux(path);
    return demuxed.firstPicture < 0 ? -1 : demuxed.firstPicturePackets;
}

double FrameRateOf(const std::wstring& path)
{
    return Demux(path).frameRate;
}

// The width over the height of the picture as stored: where a viewer ignores the pixel aspect a
// file states (GIF's aspect byte), it shows this.
double StoredAspect(const std::wstring& path)
{
    const OutputInfo info = Probe(path);
    return info.height > 0 ? double(info.width) / info.height : 0;
}

std::vector<std::wstring> PathsIn(const std::wstring& folder)
{
    std::vector<std::wstring> files;
    for (const auto& entry : std::filesystem::directory_iterator(Narrow(folder)))
        files.push_back(Wide(entry.path().string()));
    std::sort(files.begin(), files.end());
    return files;
}

class ZooScreenshotList : public ScreenshotListView {
public:
    void AddThumbnailRow(const std::stop_token&, const std::wstring& time, const std::wstring& picture, int height,
                         bool) override
    {
        times.push_back(time);
        thumbnails.emplace_back(picture, height);
    }
    int RowCount() const override { return static_cast<int>(times.size()); }
    std::wstring RowTime(int row) const override { return times[row]; }
    void SetButtonEnabled(const std::stop_token&, const wchar_t*, bool) override {}
    std::vector<std::wstring> times;
    std::vector<std::pair<std::wstring, int>> thumbnails;  // each row's picture and the height it is shown at
};

class ZooMergeList : public MergeListView {
public:
    int RowCount() const override { return static_cast<int>(paths.size()); }
    SkinUI::CUIString RowPath(int row) const override { return paths[row].c_str(); }
    SkinUI::CUIString RowDuration(int) const override { return duration.c_str(); }
    SkinUI::CUIString RowResolution(int) const override { return resolution.c_str(); }
    bool RowIsMute(int) const override { return mute; }
    SkinUI::CUIString ConvertedPath(int row) const override { return converted[row].c_str(); }
    void SetConvertedPath(int row, const SkinUI::CUIString& path) override { converted[row] = path.GetData(); }

    std::vector<std::wstring> paths;
    std::wstring duration, resolution;
    bool mute = false;
    std::vector<std::wstring> converted;  // one per row, made before the job: workers write distinct rows
};

// What a source holds, measured once a process: every family of its shape asks it again.
template <auto Measure>
const auto& MeasuredOnce(const std::wstring& source)
{
    static std::map<std::wstring, decltype(Measure(source))> known;
    auto at = known.find(source);
    if (at == known.end())
        at = known.emplace(source, Measure(source)).first;
    return at->second;
}

constexpr double kCoverSeconds = 1;
constexpr double kAdjustSpeed = 2;
constexpr float kMusicFrom = 0.5f, kMusicTo = 1.8f;

// The loudness of a file's first sound track above 5 kHz (where the music is and the sources' tones
// and beeps are not), every 10 ms: time and RMS level in dB.
std::vector<std::pair<double, double>> HighLevels(const std::wstring& path)
{
    std::vector<std::pair<double, double>> levels;
    double time = 0;
    for (const std::string& line : ShellLines("ffmpeg -nostdin -hide_banner -i " + Quote(Narrow(path))
                                              + " -map 0:a:0 -af highpass=f=5000,highpass=f=5000,highpass=f=5000,"
                                                "asetnsamples=n=441:p=0,astats=metadata=1:reset=1,"
                                                "ametadata=print:key=lavfi.astats.Overall.RMS_level -f null - 2>&1")) {
        if (const size_t at = line.find("pts_time:"); at != std::string::npos)
            time = std::atof(line.c_str() + at + 9);
        if (const size_t at = line.find("RMS_level="); at != std::string::npos) {
            const std::string level = line.substr(at + 10);
            levels.emplace_back(time, level.find("inf") != std::string::npos ? -200 : std::atof(level.c_str()));
        }
    }
    return levels;
}

// The loudest sample of a file's first sound track from `from` seconds on (its clock counted from
// its start), in dB; below -150 where it has none.
double PeakFrom(const std::wstring& path, double from)
{
    for (const std::string& line : ShellLines("ffmpeg -nostdin -hide_banner -ss " + std::to_string(from) + " -i "
                                              + Quote(Narrow(path)) + " -map 0:a:0 -af volumedetect -f null - 2>&1")) {
        if (const size_t at = line.find("max_volume:"); at != std::string::npos)
            return std::atof(line.c_str() + at + 11);
    }
    return -200;
}

// The mean loudness of a file's first sound track over `length` seconds from `from` (its clock
// counted from its start, every sample decoded), in dB; below -150 where it has none. The stretch is
// cut before it is measured: an output's -ss and -t cut after -af, which would average in all the
// sound before `from`.
double LevelOver(const std::wstring& path, double from, double length)
{
    for (const std::string& line : ShellLines("ffmpeg -nostdin -hide_banner -i " + Quote(Narrow(path))
                                              + " -map 0:a:0 -af atrim=start=" + std::to_string(from) + ":duration="
                                              + std::to_string(length) + ",volumedetect -f null - 2>&1")) {
        if (const size_t at = line.find("mean_volume:"); at != std::string::npos)
            return std::atof(line.c_str() + at + 12);
    }
    return -200;
}

class SourceZooTest : public testing::TestWithParam<std::tuple<Shape, Family>> {
protected:
    void SetUp() override
    {
        const auto& [shape, family] = GetParam();
        m_source = Source(shape.file);
        ASSERT_FALSE(m_source.empty()) << "fixture " << shape.file;
        m_held = Measure(m_source);
        ASSERT_GT(m_held.picture, 0);
        m_frames = FrameCount(m_source);
        if (shape.flashAndBeep) {
            const Moments& source = MeasuredOnce<FlashesAndBeeps>(m_source);
            ASSERT_EQ(source.flashes.size(), 1u);
            ASSERT_EQ(source.beeps.size(), 1u);
            m_flash = source.flashes[0];
        }
        const std::wstring name = Wide(std::string(shape.name) + " " + FamilyName(family));
        m_appFolder = WideFolder() + L"zoo app " + name + L"/";
        m_outFolder = WideFolder() + L"zoo out " + name;
        for (const std::wstring& folder : { m_appFolder + L"TempMerge", m_outFolder, m_appFolder + L"temp" })
            std::filesystem::create_directories(Narrow(folder));
        ASSERT_TRUE(ShipSilentTrack(m_appFolder));
        m_main.m_strEncoder = L"ffmpeg.exe";
        m_main.m_strAppFolder = m_appFolder;
        m_main.m_strDataFolder = m_appFolder;
        m_main.m_strTempFolder = m_appFolder + L"temp";
        m_main.m_pPageView = &m_view;
        m_main.m_exportInfo.folder = m_outFolder.c_str();
        m_main.m_exportInfo.name = L"out";
        m_main.m_exportInfo.format = L"mp4";
        m_details = m_main.ReadMediaDetails(m_source, false);
        m_pageSeconds = std::wcstod(m_details.durationMs.c_str(), nullptr) / 1000;
    }

    // How long the source's picture plays within the whole page's range, from where it starts.
    double WholePicture() const { return std::min(m_pageSeconds, m_held.picture) - m_held.pictureStart; }
    // Where a clip starts in a join: at its first sound or picture, or at its picture when that
    // starts within an encoder's delay (a tenth of a second) of the sound.
    double ClipStart() const { return m_held.pictureStart > 0.1 ? 0 : m_held.pictureStart; }
    // How long the clip plays in a join: from its start to where its picture ends.
    double WholeClip() const { return std::min(m_pageSeconds, m_held.picture) - ClipStart(); }

    // One output: its picture plays `picture` seconds from where it starts, within a few frames,
    // and its sound, where the source has some, lasts as long as the picture or as long as the
    // source's sound, whichever is less.
    void ExpectPlays(const std::wstring& output, double picture, double tolerance = 0.2, double speed = 1) const
    {
        SCOPED_TRACE(Narrow(output));
        const Played played = Measure(output);
        EXPECT_NEAR(played.PictureSpan(), picture, tolerance);
        if (m_held.sound > 0 && played.sound >= 0) {
            EXPECT_GE(played.sound - played.pictureStart,
                      std::min(played.PictureSpan(), (m_held.sound - m_held.pictureStart) / speed) - tolerance);
        }
    }

    // The source's first second of sound is as loud in the output, where the source's clock is
    // moved by `shift`. Judged on the shapes whose sound is one steady tone (mono, as the encoder's
    // tone source makes it), where a few milliseconds either way measure the same; the second lies
    // inside the sound however short it is beside the picture.
    void ExpectSoundLevel(const std::wstring& output, double shift) const
    {
        if (m_held.sound <= 0 || std::get<0>(GetParam()).flashAndBeep)
            return;
        const double from = m_held.soundStart + 0.1;
        ASSERT_LE(from + 1, m_held.sound) << "the sound is too short to judge a second of it";
        EXPECT_NEAR(LevelOver(output, from + shift, 1), LevelOver(m_source, from, 1), 1.0) << Narrow(output);
    }

    // The output runs at the source's own rate, or at the rate the job sets, within `tolerance`.
    void ExpectRate(const std::wstring& output, double set = 0, double tolerance = 0.01) const
    {
        const double rate = set > 0 ? set : std::get<0>(GetParam()).frameRate;
        if (rate > 0) {
            EXPECT_NEAR(FrameRateOf(output), rate, tolerance) << Narrow(output);
        }
    }

    // The output shows the source's flash at each of `at` seconds, within a frame, with the beep
    // under it (where the output has sound).
    void ExpectFlashAndBeep(const std::wstring& output, const std::vector<double>& at, double frameRate) const
    {
        if (!std::get<0>(GetParam()).flashAndBeep)
            return;
        SCOPED_TRACE(Narrow(output));
        const Moments moments = FlashesAndBeeps(output);
        const double frame = 1 / frameRate + 0.01;
        ASSERT_EQ(moments.flashes.size(), at.size());
        for (size_t i = 0; i < at.size(); ++i) {
            EXPECT_NEAR(moments.flashes[i], at[i], frame) << "flash " << i;
            if (i < moments.beeps.size()) {
                EXPECT_NEAR(moments.beeps[i], moments.flashes[i], frame) << "beep " << i;
            }
        }
        const bool sounding = Measure(output).sound > 0;
        EXPECT_EQ(moments.beeps.size(), sounding ? at.size() : 0u);
    }

    ExportOutcome Cut()
    {
        m_main.m_cutPage.m_strCutFile = m_source;
        m_main.m_cutPage.m_strCutInfo = m_details.frameRate;
        m_main.m_cutPage.m_strCutWidth = m_details.width;
        m_main.m_cutPage.m_strCutHeight = m_details.height;
        m_main.m_cutPage.overlays.m_strCutViewWidth = L"400";  // the crop rectangle stays untouched
        m_main.m_cutPage.overlays.m_strCutViewHeight = L"300";
        m_main.m_cutPage.m_nCutDurationMs = std::chrono::milliseconds(std::wcstol(m_details.durationMs.c_str(), nullptr, 10));
        m_view.SetCutRange(0, m_pageSeconds);
        return m_main.FinishPageExport(m_main.ExportCut(m_main.TakeJobInput(m_main.m_exportInfo)));
    }

    ExportOutcome Split()
    {
        m_main.m_splitPage.m_strSplitFile = m_source;
        m_main.m_splitPage.m_nSplitDuration = std::chrono::milliseconds(std::wcstol(m_details.durationMs.c_str(), nullptr, 10));
        m_main.m_splitPage.m_strSplitInfo = m_details.frameRate;
        m_view.splitTasks = { { L"2-2", L"piece" } };
        return m_main.FinishPageExport(m_main.ExportSplit(m_main.TakeJobInput(m_main.m_exportInfo)));
    }

    ExportOutcome Gif()
    {
        FakeGifRow row;
        m_view.gifRows = { { L"Gif1", &row } };
        GifListItem item;
        item.filePath = m_source.c_str();
        item.outputName = L"anim";
        item.frameRate = m_details.frameRate.c_str();  // the row's rate at "原始"
        item.rowName = L"Gif1";
        item.duration = m_details.durationMs;
        item.width = m_details.width.c_str();  // the row's size: the source's
        item.height = m_details.height.c_str();
        m_main.AddGifToQueue(item);
        m_main.m_bGifRunning = 1;
        return m_main.ExportGif(m_main.TakeJobInput(m_main.m_exportInfo));
    }

    ExportOutcome Adjust()
    {
        m_main.m_adjustPage.m_strAdjustSourcePath = m_source;
        m_main.m_adjustPage.m_nAdjustDuration = std::chrono::milliseconds(std::wcstol(m_details.durationMs.c_str(), nullptr, 10));
        m_view.fields = { { L"Comspin", L"原始" }, { L"VideoAcpect", L"原始" }, { L"Speed", L"2.0x" } };
        return m_main.FinishPageExport(m_main.ExportAdjusted(m_main.TakeJobInput(m_main.m_exportInfo)));
    }

    // Two copies of the source; through the pool when the second one's name has another extension.
    ExportOutcome Merge(ZooMergeList& list, bool pool)
    {
        std::wstring second = m_source;
        if (pool) {
            second = m_appFolder + L"copy.other";
            std::filesystem::create_symlink(Narrow(m_source), Narrow(second));
        }
        list.paths = { m_source, second };
        list.converted.resize(list.paths.size());
        list.duration = m_details.durationMs;
        list.resolution = m_details.width + L"x" + m_details.height;
        list.mute = m_details.noAudio != 0;
        m_main.m_mergePage.m_pMergeList = &list;
        m_main.m_mergePage.m_mergeSettings = m_main.m_exportInfo;
        return m_main.FinishPageExport(m_main.ExportMerged(m_main.TakeJobInput(m_main.m_mergePage.m_mergeSettings)));
    }

    // Two copies of the source joined by the one run over copies of their streams.
    ExportOutcome CopyMerge(ZooMergeList& list)
    {
        list.paths = { m_source, m_source };
        list.converted.resize(list.paths.size());
        list.duration = m_details.durationMs;
        list.resolution = m_details.width + L"x" + m_details.height;
        list.mute = m_details.noAudio != 0;
        m_main.m_mergePage.m_mergeInputs = std::shared_ptr<MergeListView>(std::shared_ptr<MergeListView>(), &list);  // not owned
        m_main.m_mergePage.m_mergeTotal = std::chrono::milliseconds(2 * std::wcstol(m_details.durationMs.c_str(), nullptr, 10));
        return m_main.MergeThroughTransportStreams(m_outFolder + L"/out.mp4") ? ExportOutcome::Succeeded : ExportOutcome::Failed;
    }

    // The frame at `seconds` of the source on its own clock, taken as the cover sub-page takes it.
    std::wstring CoverFrame(double seconds, const wchar_t* name)
    {
        CoverChoice choice;
        choice.singlePicture = false;
        choice.frameTime = std::chrono::milliseconds(std::lround(seconds * 1000));
        ClipRecord work;
        const std::vector<CoverRun> runs = PlanCoverRuns(
            L"ffmpeg.exe", m_source, MediaProbe::MeasureStreams(m_source), choice,
            [&](const wchar_t*) { return m_appFolder + name + L".png"; }, work);
        EXPECT_EQ(runs.size(), 1u);
        for (const CoverRun& run : runs)
            m_main.RunEncoderAndWait(run.command);
        // The frame as the clip is shown, in square pixels: the cover stage sizes a picture by them.
        EXPECT_NEAR(StoredAspect(work.coverFile), MeasuredOnce<ShownAspect>(m_source), 0.03) << Narrow(work.coverFile);
        return work.coverFile;
    }

    // A cover made of the source's dark frame 0.12 s before its flash (or at 0.5 s), shown for a
    // second before the clip. The frame 0.06 s into the flash is white: the time counts from the
    // file's start, whatever its timestamps.
    ExportOutcome Cover(FakeClipRow& row)
    {
        if (std::get<0>(GetParam()).flashAndBeep) {
            Rgb colour;
            EXPECT_TRUE(PixelAt(CoverFrame(m_flash + 0.06, L"in the flash"), 20, 20, colour));
            EXPECT_EQ(ColourName(colour), "white");
        }
        const std::wstring picture = CoverFrame(m_flash > 0 ? m_flash - 0.12 : 0.5, L"cover");
        ClipExportEntry entry;
        entry.kind = kClipCover;
        entry.coverDuration = std::chrono::milliseconds(static_cast<int>(kCoverSeconds * 1000));
        entry.coverPicture = picture;
        return ExportClipRow(entry, row);
    }

    // The music tone over 0.5 s to 1.8 s of the clip, mixed into the clip's own sound.
    ExportOutcome Music(FakeClipRow& row)
    {
        ClipExportEntry entry;
        entry.kind = kClipMusic;
        entry.musicPath = Source("zoo music.wav");
        entry.musicStart = 0;
        entry.musicEnd = 3;
        entry.placeStart = kMusicFrom;
        entry.placeEnd = kMusicTo;
        return ExportClipRow(entry, row);
    }

    // One batch row of the source, with what `entry` already holds, exported as the batch page does.
    ExportOutcome ExportClipRow(ClipExportEntry& entry, FakeClipRow& row)
    {
        entry.clipPath = m_source;
        entry.durationMsText = m_details.durationMs;
        entry.frameRate = m_details.frameRate;
        entry.videoWidth = m_details.width;
        entry.videoHeight = m_details.height;
        row.resolution = m_details.width + L"x" + m_details.height;
        row.mute = m_details.noAudio != 0;
        entry.row = &row;
        m_main.QueueClipExport(entry);
        m_main.m_bClipRunning = 1;
        m_main.ExportClipList(0, m_main.TakeJobInput(m_main.m_exportInfo));
        return row.succeeded ? ExportOutcome::Succeeded : ExportOutcome::Failed;
    }

    // The series over the whole page, a frame every two seconds, exported as separate pictures.
    ExportOutcome Screenshots(ZooScreenshotList& list)
    {
        m_main.m_pScreenshotList = &list;
        m_main.m_shotPage.m_strScreenshotSource = m_source;
        m_main.m_shotPage.m_strScreenshotWidth = m_details.width;
        m_main.m_shotPage.m_strScreenshotHeight = m_details.height;
        m_view.fields[L"startPicsecound"] = L"0";
        m_view.fields[L"OVerPicsecound"] = std::to_wstring(static_cast<int>(m_pageSeconds));
        m_view.fields[L"ScreenTimeInterval"] = L"2";
        m_view.fields[L"PicScaling"] = L"100%";
        m_main.BuildScreenshotStrip(m_main.TakeScreenshotStripInput());
        return m_main.FinishPageExport(m_main.ExportScreenshots(m_main.TakeJobInput(m_main.m_exportInfo)));
    }

    // Two rows added by hand and exported again: the picture 0.12 s before the flash is dark and
    // the one 0.06 s into it white, the times counted from the file's start whatever its timestamps.
    void ExpectPicturesAroundTheFlash(ZooScreenshotList& shots)
    {
        shots.times = { FormatWide(L"%.2f", m_flash - 0.12), FormatWide(L"%.2f", m_flash + 0.06) };
        const std::wstring folder = m_outFolder + L" flash";
        std::filesystem::create_directories(Narrow(folder));
        m_main.m_exportInfo.folder = folder.c_str();
        ASSERT_EQ(m_main.FinishPageExport(m_main.ExportScreenshots(m_main.TakeJobInput(m_main.m_exportInfo))),
                  ExportOutcome::Succeeded);
        std::vector<std::wstring> pictures = PathsIn(folder);
        ASSERT_EQ(pictures.size(), 2u);
        // Numbered in the order taken: image9.png before image10.png.
        std::sort(pictures.begin(), pictures.end(), [](const std::wstring& a, const std::wstring& b) {
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        });
        const char* const wanted[] = { "black", "white" };
        for (size_t i = 0; i < 2; ++i) {
            Rgb colour;
            ASSERT_TRUE(PixelAt(pictures[i], 20, 20, colour)) << Narrow(pictures[i]);
            EXPECT_EQ(ColourName(colour), wanted[i]) << Narrow(shots.times[i]) << " s";
        }
    }

    // A source whose rate varies keeps its own frames wherever the job keeps the source's rate.
    void ExpectOwnFrames(long frames) const
    {
        if (std::get<0>(GetParam()).frameRate == 0) {
            EXPECT_NEAR(frames, m_frames, 1);
        }
    }

    std::wstring m_source, m_appFolder, m_outFolder;
    Played m_held;
    long m_frames = 0;
    double m_flash = 0;  // where the source's flash and beep are, on its own clock
    MediaDetails m_details;
    double m_pageSeconds = 0;
    FakePageView m_view;
    MessageRecorder m_messages;
    CMainWnd m_main;
};

}  // namespace

TEST_P(SourceZooTest, ExportsWhatTheSourceHolds)
{
    const auto& [shape, family] = GetParam();
    // The page reads the length the file holds, whether or not its header states one, and
    // whatever more its header promises.
    EXPECT_NEAR(m_pageSeconds, std::max(m_held.picture, m_held.sound), 0.1);
    ASSERT_LE(m_pageSeconds, kLongestSource);
    ZooMergeList mergeList;
    ZooScreenshotList shots;
    FakeClipRow clipRow(L"", false);
    ExportOutcome outcome = ExportOutcome::Failed;
    switch (family) {
    case Family::Cut: outcome = Cut(); break;
    case Family::Split: outcome = Split(); break;
    case Family::Gif: outcome = Gif(); break;
    case Family::Adjust: outcome = Adjust(); break;
    case Family::Merge: outcome = Merge(mergeList, false); break;
    case Family::CopyMerge: outcome = CopyMerge(mergeList); break;
    case Family::PoolMerge: outcome = Merge(mergeList, true); break;
    case Family::Cover: outcome = Cover(clipRow); break;
    case Family::Music: outcome = Music(clipRow); break;
    case Family::Screenshots: outcome = Screenshots(shots); break;
    }
    ASSERT_EQ(outcome, ExportOutcome::Succeeded);
    const double rate = shape.frameRate > 0 ? shape.frameRate : 25;
    // The picture, the flash and the beep of a GIF start where the picture starts.
    const double flash = m_flash - m_held.pictureStart;
    switch (family) {
    case Family::Cut:
        ExpectPlays(m_outFolder + L"/out.mp4", WholePicture());
        ExpectRate(m_outFolder + L"/out.mp4");
        ExpectOwnFrames(FrameCount(m_outFolder + L"/out.mp4"));
        ExpectFlashAndBeep(m_outFolder + L"/out.mp4", { m_flash }, rate);
        break;
    case Family::Adjust:
        ExpectPlays(m_outFolder + L"/out.mp4", WholePicture() / kAdjustSpeed, 0.2, kAdjustSpeed);
        ExpectRate(m_outFolder + L"/out.mp4");
        ExpectFlashAndBeep(m_outFolder + L"/out.mp4", { m_flash / kAdjustSpeed }, rate);
        break;
    case Family::Gif: {
        const std::wstring gif = m_outFolder + L"/anim.gif";
        // GIF times its frames in hundredths of a second: a faster source is written at 50 fps.
        const double gifRate = std::min(rate, 50.0);
        ExpectPlays(gif, WholePicture(), 0.3);
        // GIF times its frames in hundredths: 29.97 fps reads as 30.
        ExpectRate(gif, shape.frameRate > 0 ? gifRate : 0, 0.05);
        if (shape.frameRate > 0) {  // every frame of the picture, or every one at the rate GIF can time
            EXPECT_NEAR(FrameCount(gif), WholePicture() * gifRate, 1);
        }
        ExpectOwnFrames(FrameCount(gif));
        ExpectFlashAndBeep(gif, { flash }, gifRate);
        // Square pixels at the shape the source is shown in: viewers ignore GIF's aspect byte.
        EXPECT_NEAR(StoredAspect(gif), MeasuredOnce<ShownAspect>(m_source), 0.03);
        break;
    }
    case Family::Split: {
        const std::vector<std::wstring> pieces = PathsIn(m_outFolder);
        ASSERT_EQ(pieces.size(), 2u);
        double picture = 0;
        long frames = 0;
        for (size_t i = 0; i < pieces.size(); ++i) {
            const Played played = Measure(pieces[i]);
            picture += played.PictureSpan();
            frames += FrameCount(pieces[i]);
            ExpectRate(pieces[i]);
            // Each piece starts at its share of the page; the flash is in the piece that holds it.
            const double start = i * m_pageSeconds / 2, end = start + m_pageSeconds / 2;
            std::vector<double> at;
            if (m_flash >= start && m_flash < end)
                at.push_back(m_flash - start);
            ExpectFlashAndBeep(pieces[i], at, rate);
        }
        EXPECT_NEAR(picture, WholePicture(), 0.3);
        ExpectOwnFrames(frames);
        break;
    }
    case Family::Merge:
    case Family::CopyMerge:
    case Family::PoolMerge: {
        // Each copy is whole, its first frame held until its picture starts, and its sound (gaps
        // kept as silence) cut or padded to where its picture ends: the second copy starts there,
        // picture and sound together. Upright, at the shape the source is shown in: the canvas is
        // the source's shown size.
        const std::wstring output = m_outFolder + L"/out.mp4";
        const Played played = Measure(output);
        EXPECT_NEAR(played.PictureSpan(), 2 * WholeClip(), 0.3);
        if (m_held.sound > 0) {
            EXPECT_NEAR(played.sound, played.picture, 0.3);
        }
        EXPECT_NEAR(ShownAspect(output), MeasuredOnce<ShownAspect>(m_source), 0.03);
        // The one run over the originals, or over copies of their streams, sets 30 frames a second;
        // the pool converts inputs of mixed extensions to 24.
        const double joinedRate = family == Family::PoolMerge ? 24 : 30;
        ExpectRate(output, joinedRate);
        // Each copy's sound keeps its level, mono or not.
        ExpectSoundLevel(output, -ClipStart());
        ExpectSoundLevel(output, WholeClip() - ClipStart());
        ExpectFlashAndBeep(output, { m_flash - ClipStart(), WholeClip() + m_flash - ClipStart() }, joinedRate);
        break;
    }
    case Family::Cover: {
        const std::wstring output = clipRow.output;
        ExpectPlays(output, kCoverSeconds + WholeClip());
        ExpectRate(output);
        // The canvas has the shape the clip is shown in, its cover taken from it: no bars.
        EXPECT_NEAR(ShownAspect(output), MeasuredOnce<ShownAspect>(m_source), 0.03);
        const Played played = Measure(output);
        if (m_held.sound > 0) {  // the clip's sound whole from its first sample, after the cover's silence
            EXPECT_GE(played.sound, kCoverSeconds + m_held.sound - 0.2);
            EXPECT_LE(played.sound, kCoverSeconds + m_pageSeconds + 0.2);
        }
        // After the cover's silence the clip's sound keeps its level, mono or not.
        ExpectSoundLevel(output, kCoverSeconds - ClipStart());
        ExpectFlashAndBeep(output, { kCoverSeconds + m_flash - ClipStart() }, rate);
        break;
    }
    case Family::Music: {
        const std::wstring output = clipRow.output;
        ExpectPlays(output, WholeClip());
        ExpectRate(output);
        ExpectOwnFrames(FrameCount(output));
        ExpectFlashAndBeep(output, { m_flash }, rate);
        // The music sounds where it was placed on the clip's clock, all along its place, and only
        // there. A stretch of the output that holds no sound at all measures no level: it is
        // counted missing too (a clip's late sound not put on its clock starts the output's
        // sound late, and the music with it).
        std::vector<double> missing, misplaced;
        int heard = 0;  // levels of 10 ms with the music, within its place
        for (const auto& [time, level] : HighLevels(output)) {
            const bool placed = time > kMusicFrom + 0.05 && time < kMusicTo - 0.05;
            if (placed && level < -50)
                missing.push_back(time);
            heard += placed && level >= -50;
            if ((time < kMusicFrom - 0.05 || (time > kMusicTo + 0.05 && time < kMusicTo + 0.6)) && level > -50)
                misplaced.push_back(time);
        }
        EXPECT_GE(heard, std::lround((kMusicTo - kMusicFrom - 0.1) / 0.01) - 2)
            << "the music is heard for " << heard * 10 << " ms of its place";
        EXPECT_TRUE(missing.empty()) << missing.size() << " quiet stretches of music, from " << missing[0] << " s";
        EXPECT_TRUE(misplaced.empty()) << misplaced.size() << " stretches of music heard off its place, from "
                                       << misplaced[0] << " s";
        // Past the music the clip's own sound keeps its level, mono or not.
        if (m_held.sound > kMusicTo + 0.2) {
            EXPECT_NEAR(PeakFrom(output, kMusicTo + 0.1), PeakFrom(m_source, kMusicTo + 0.1), 1.0);
        }
        break;
    }
    case Family::Screenshots: {
        // A frame every two seconds over the page's whole seconds, up to the picture's last frame,
        // however long the sound runs.
        int rows = 0;
        for (int t = 0; t < static_cast<int>(m_pageSeconds) && t <= m_held.lastFrame + 0.01; t += 2)
            ++rows;
        EXPECT_EQ(shots.RowCount(), rows);
        const std::vector<std::wstring> pictures = PathsIn(m_outFolder);
        EXPECT_EQ(pictures.size(), static_cast<size_t>(shots.RowCount()));
        // Each picture and each thumbnail has the shape the source is shown in, and each thumbnail's
        // row shows it at that shape.
        const double aspect = MeasuredOnce<ShownAspect>(m_source);
        for (const std::wstring& picture : pictures) {
            const OutputInfo info = Probe(picture);
            ASSERT_GT(info.height, 0) << Narrow(picture);
            EXPECT_NEAR(double(info.width) / info.height, aspect, 0.03) << Narrow(picture);
        }
        for (const auto& [thumbnail, height] : shots.thumbnails) {
            const OutputInfo info = Probe(EncoderPath(thumbnail));
            EXPECT_EQ(info.width, 232) << Narrow(thumbnail);
            EXPECT_EQ(info.height, height) << Narrow(thumbnail);
            EXPECT_NEAR(232.0 / height, aspect, 0.03) << Narrow(thumbnail);
            // The rows show an interlaced source's pictures whole, as the preview does.
            if (shape.interlaced) {
                EXPECT_LT(Combing(EncoderPath(thumbnail)), 1.0) << Narrow(thumbnail);
            }
        }
        if (shape.flashAndBeep)
            ExpectPicturesAroundTheFlash(shots);
        break;
    }
    }
    // An interlaced source's pictures are whole moments, as the preview shows them, never two
    // fields woven (the cover before a clip is the cover page's picture).
    if (!shape.interlaced)
        return;
    for (const std::wstring& output : PathsIn(m_outFolder)) {
        EXPECT_LT(Combing(output, family == Family::Cover ? kCoverSeconds : 0), 1.0) << Narrow(output);
    }
}

constexpr Family kFamilies[] = { Family::Cut,       Family::Split,     Family::Gif,   Family::Adjust,      Family::Merge,
                                  Family::CopyMerge, Family::PoolMerge, Family::Cover, Family::Screenshots, Family::Music };

// Every shape through every family. The sanitizer tree runs the same job code on the same encoder,
// whose runs take nearly all of each case's time: it exports each shape once, the families in turn,
// so every shape's reading and every family's job still run under the sanitizers.
template <size_t kShapeCount, size_t kFamilyCount>
std::vector<std::tuple<Shape, Family>> ZooCases(const Shape (&shapes)[kShapeCount], const Family (&families)[kFamilyCount])
{
#ifdef QUILL_SANITIZED_TREE
    constexpr bool kEveryPair = false;
#else
    constexpr bool kEveryPair = true;
#endif
    std::vector<std::tuple<Shape, Family>> cases;
    for (size_t shape = 0; shape < kShapeCount; ++shape) {
        std::vector<Family> own;
        for (Family family : families)
            if (shapes[shape].families & Bit(family))
                own.push_back(family);
        for (size_t family = 0; family < own.size(); ++family)
            if (kEveryPair || family == shape % own.size())
                cases.emplace_back(shapes[shape], own[family]);
    }
    return cases;
}

std::string ZooCaseName(const testing::TestParamInfo<std::tuple<Shape, Family>>& info)
{
    return std::string(std::get<0>(info.param).name) + "_" + FamilyName(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Zoo, SourceZooTest, testing::ValuesIn(ZooCases(kShapes, kFamilies)), ZooCaseName);
INSTANTIATE_TEST_SUITE_P(Cameras, SourceZooTest, testing::ValuesIn(ZooCases(kCameraShapes, kFamilies)),
                         ZooCaseName);
INSTANTIATE_TEST_SUITE_P(Recorders, SourceZooTest, testing::ValuesIn(ZooCases(kRecorderShapes, kFamilies)),
                         ZooCaseName);

// A sound file with a cover picture is no video: no page loads it, so no export can start on it.
TEST(SourceZoo, SoundWithACoverPictureIsNoVideo)
{
    const std::wstring source = Source("zoo cover.mp3");
    ASSERT_FALSE(source.empty());
    EXPECT_FALSE(MediaProbe::HasVideoStream(source));
}

// Every reader of a length agrees on what the file holds: a file with no length in its header is
// as long as its streams, and the picture's own length is kept apart from a longer sound's.
TEST(SourceZoo, LengthsAreReadFromTheStreamsWhereTheHeaderHasNone)
{
    const std::wstring piped = Source("pipe.mkv");
    const std::wstring longSound = Source("zoo long sound.mp4");
    ASSERT_FALSE(piped.empty());
    ASSERT_FALSE(longSound.empty());
    EXPECT_NEAR(MediaProbe::DurationSeconds(piped), 3.0, 0.1);
    EXPECT_NEAR(std::wcstod(MediaInfoLibrary::Details(piped).duration.c_str(), nullptr), 3000, 100);
    EXPECT_NEAR(MediaProbe::PictureSeconds(piped), 3.0, 0.1);
    EXPECT_NEAR(MediaProbe::PictureSeconds(longSound), 4.0, 0.1);
    const std::wstring pipedLongSound = Source("zoo long sound pipe.mkv");
    EXPECT_NEAR(MediaProbe::PictureSeconds(pipedLongSound), 4.0, 0.1);
    EXPECT_NEAR(MediaProbe::DurationSeconds(pipedLongSound), 6.0, 0.1);
    EXPECT_NEAR(MediaProbe::DurationSeconds(longSound), 6.0, 0.1);
}
