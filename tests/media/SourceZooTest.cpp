// Every export family over the shapes of files users bring: sound that outlasts the picture or
// stops short of it, no sound, an MKV written to a pipe (no length in its header), variable frame
// rate with B-frames, rotation metadata, an odd size, two sound tracks, a download cut off part
// way, WebM/VP9 and an MP3 with a cover picture. Each source is loaded as the pages load it and
// exported as a user exports it; the outcome is what the user expects: a file that plays what the
// source holds (measured here with ffprobe, apart from the engine's own reading), or a clear
// failure with nothing left behind.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

#include "MediaTestSupport.h"
#include "editor/mainwnd/MainWnd.h"
#include "media/MediaInfoLibrary.h"
#include "media/MediaProbe.h"
#include "media/MergeExport.h"
#include "media/ScreenshotStrip.h"

using namespace mediatest;

namespace {

constexpr double kLongestSource = 6.1;  // no shape lasts longer: a length past it is a misreading

struct Shape {
    const char* name;
    const char* file;
    double frameRate;    // the source's constant rate; 0 where it varies
    bool mayFail;        // a clear failure is as good an answer as a file of what the source holds
};

const std::string kPicture = "-f lavfi -i testsrc=size=160x120:rate=25:duration=";
const std::string kH264 = " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac ";

const Shape kShapes[] = {
    { "SoundLonger", "zoo long sound.mp4", 25, false },
    { "SoundSlightlyLonger", "zoo longer.mp4", 25, false },
    { "SoundShorter", "zoo short sound.mp4", 25, false },
    { "NoSound", "zoo silent.mp4", 25, false },
    { "MkvFromAPipe", "zoo pipe.mkv", 25, false },
    { "VariableRateWithBFrames", "zoo vfr.mp4", 0, false },
    { "Rotated", "zoo rotated.mp4", 25, false },
    { "OddSize", "zoo odd.mp4", 25, false },
    { "TwoSoundTracks", "zoo two tracks.mp4", 25, false },
    { "CutOffDownload", "zoo cut off.mp4", 25, true },
    { "WebmVp9", "zoo vp9.webm", 25, false },
};

std::string Quote(const std::string& path)
{
    return "'" + path + "'";
}

std::wstring Source(const std::string& file);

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
        { "zoo cover.mp3", "-f lavfi -i sine=duration=2 -f lavfi -i color=c=red:size=32x32:duration=0.1 -map 0:a "
                           "-map 1:v -frames:v 1 -c:v mjpeg -disposition:v:0 attached_pic -c:a libmp3lame " },
    };
    const std::string plain = Folder() + "zoo plain.mp4";
    if (file == "zoo pipe.mkv")  // a recorder writing to a pipe cannot go back to write the length
        return Shell(ffmpeg + kPicture + "3" + sine + "3" + kH264 + "-f matroska - > " + Quote(path));
    if (file == "zoo long sound pipe.mkv")
        return Shell(ffmpeg + "-i " + Quote(Narrow(Source("zoo long sound.mp4"))) + " -c copy -f matroska - > "
                     + Quote(path));
    if (file == "zoo rotated.mp4")  // the display matrix is written by a stream copy
        return Shell(ffmpeg + kPicture + "3" + sine + "3" + kH264 + Quote(plain))
            && Shell(ffmpeg + "-i " + Quote(plain) + " -c copy -metadata:s:v:0 rotate=90 " + Quote(path));
    if (file == "zoo cut off.mp4") {  // the index at the front promises 4 s; 60 % of the bytes arrived
        if (!Shell(ffmpeg + kPicture + "4" + sine + "4" + kH264 + "-movflags +faststart " + Quote(path)))
            return false;
        std::filesystem::resize_file(path, std::filesystem::file_size(path) * 6 / 10);
        return true;
    }
    const auto recipe = recipes.find(file);
    return recipe != recipes.end() && Shell(ffmpeg + recipe->second + Quote(path));
}

// Made once for the whole suite.
std::wstring Source(const std::string& file)
{
    static std::map<std::string, bool> made;
    const std::string path = Folder() + file;
    if (!made.count(file))
        made[file] = MakeSource(file, path);
    return made[file] ? Wide(path) : std::wstring();
}

std::vector<std::string> ShellLines(const std::string& command)
{
    std::vector<std::string> lines;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof(buffer), pipe))
            lines.emplace_back(buffer);
        pclose(pipe);
    }
    return lines;
}

// What a file plays, as ffprobe reads its packets: where the picture ends, where its last frame
// starts and where the sound ends (the shortest track), in seconds from its first packet; below 0
// for what it lacks.
struct Played {
    double picture = -1, lastFrame = -1, sound = -1;
};

Played Measure(const std::wstring& path)
{
    const std::string quoted = Quote(Narrow(path));
    std::map<int, std::string> kinds;  // stream index: "video", "audio", "cover"...
    for (const std::string& line : ShellLines("ffprobe -v error -show_entries stream=index,codec_type:"
                                              "stream_disposition=attached_pic -of csv=p=0 " + quoted)) {
        int index = 0, cover = 0;
        char kind[32] = {};
        if (std::sscanf(line.c_str(), "%d,%31[a-z],%d", &index, kind, &cover) == 3)
            kinds[index] = cover ? "cover" : kind;
    }
    std::map<int, std::pair<double, double>> spans;  // stream index: first start, last end
    double first = INFINITY, lastFrame = -1;
    for (const std::string& line : ShellLines("ffprobe -v error -show_entries packet=stream_index,pts_time,dts_time,"
                                              "duration_time -of csv=p=0 " + quoted)) {
        std::stringstream fields(line);
        std::string index, pts, dts, duration;
        std::getline(fields, index, ',');
        std::getline(fields, pts, ',');
        std::getline(fields, dts, ',');
        std::getline(fields, duration);
        const double start = std::atof((pts == "N/A" ? dts : pts).c_str());
        const int stream = std::atoi(index.c_str());
        if (kinds[stream] != "video" && kinds[stream] != "audio")
            continue;
        auto [at, fresh] = spans.try_emplace(stream, start, start);
        at->second.first = std::min(at->second.first, start);
        at->second.second = std::max(at->second.second, start + std::atof(duration.c_str()));
        first = std::min(first, start);
        if (kinds[stream] == "video")
            lastFrame = std::max(lastFrame, start);
    }
    Played played;
    for (const auto& [stream, span] : spans) {
        if (kinds[stream] == "video" && played.picture < 0)
            played.picture = span.second - first;
        if (kinds[stream] == "audio")
            played.sound = played.sound < 0 ? span.second - first : std::min(played.sound, span.second - first);
    }
    played.lastFrame = lastFrame < 0 ? -1 : lastFrame - first;
    return played;
}

double FrameRateOf(const std::wstring& path)
{
    const std::vector<std::string> lines = ShellLines("ffprobe -v error -select_streams v:0 -show_entries "
                                                      "stream=r_frame_rate -of csv=p=0 " + Quote(Narrow(path)));
    int num = 0, den = 1;
    return !lines.empty() && std::sscanf(lines[0].c_str(), "%d/%d", &num, &den) == 2 && den ? double(num) / den : 0;
}

std::vector<std::wstring> FilesIn(const std::wstring& folder)
{
    std::vector<std::wstring> files;
    for (const auto& entry : std::filesystem::directory_iterator(Narrow(folder)))
        files.push_back(Wide(entry.path().string()));
    std::sort(files.begin(), files.end());
    return files;
}

class ZooScreenshotList : public ScreenshotListView {
public:
    void AddThumbnailRow(const std::stop_token&, const std::wstring& time, const std::wstring&, int, bool) override { times.push_back(time); }
    int RowCount() const override { return static_cast<int>(times.size()); }
    std::wstring RowTime(int row) const override { return times[row]; }
    void SetButtonEnabled(const std::stop_token&, const wchar_t*, bool) override {}
    std::vector<std::wstring> times;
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

enum class Family { Cut, Split, Gif, Adjust, Merge, Screenshots };

const char* FamilyName(Family family)
{
    switch (family) {
    case Family::Cut: return "Cut";
    case Family::Split: return "Split";
    case Family::Gif: return "Gif";
    case Family::Adjust: return "Adjust";
    case Family::Merge: return "Merge";
    case Family::Screenshots: return "Screenshots";
    }
    return "";
}

class SourceZooTest : public testing::TestWithParam<std::tuple<Shape, Family>> {
protected:
    void SetUp() override
    {
        const auto& [shape, family] = GetParam();
        m_source = Source(shape.file);
        ASSERT_FALSE(m_source.empty()) << "fixture " << shape.file;
        static std::map<std::wstring, Played> held;  // each source measured once
        if (!held.count(m_source))
            held[m_source] = Measure(m_source);
        m_held = held[m_source];
        ASSERT_GT(m_held.picture, 0);
        const std::wstring name = Wide(std::string(shape.name) + " " + FamilyName(family));
        m_appFolder = WideFolder() + L"zoo app " + name + L"/";
        m_outFolder = WideFolder() + L"zoo out " + name;
        for (const std::wstring& folder : { m_appFolder + L"TempMerge", m_outFolder, m_appFolder + L"temp" })
            std::filesystem::create_directories(Narrow(folder));
        ASSERT_TRUE(Shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i anullsrc=r=44100:cl=stereo -t 0.2 -c:a aac "
                          + Quote(Narrow(m_appFolder) + "roreravconvert.aac")));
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

    // The picture the whole page's range holds.
    double WholePicture() const { return std::min(m_pageSeconds, m_held.picture); }

    // One output: it plays the picture wanted within a few frames, and its sound, where the source
    // has some, lasts as long as the picture or as long as the source's sound, whichever is less.
    void ExpectPlays(const std::wstring& output, double picture, double tolerance = 0.2) const
    {
        SCOPED_TRACE(Narrow(output));
        const Played played = Measure(output);
        EXPECT_NEAR(played.picture, picture, tolerance);
        if (m_held.sound > 0 && played.sound >= 0) {
            EXPECT_GE(played.sound, std::min(played.picture, m_held.sound) - tolerance);
        }
    }

    ExportOutcome Cut()
    {
        m_main.m_strCutFile = m_source;
        m_main.m_strCutInfo = m_details.frameRate;
        m_main.m_strCutWidth = m_details.width;
        m_main.m_strCutHeight = m_details.height;
        m_main.m_strCutViewWidth = L"400";  // the crop rectangle stays untouched
        m_main.m_strCutViewHeight = L"300";
        m_view.SetCutRange(0, m_pageSeconds);
        return m_main.FinishPageExport(m_main.ExportCut(m_main.TakeJobInput(m_main.m_exportInfo)));
    }

    ExportOutcome Split()
    {
        m_main.m_strSplitFile = m_source;
        m_main.m_nSplitDuration = std::wcstol(m_details.durationMs.c_str(), nullptr, 10);
        m_main.m_strSplitInfo = m_details.frameRate;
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
        item.frameRate = m_details.frameRate.c_str();
        item.rowName = L"Gif1";
        item.duration = m_details.durationMs;
        m_main.AddGifToQueue(item);
        m_main.m_bGifRunning = 1;
        return m_main.ExportGif(m_main.TakeJobInput(m_main.m_exportInfo));
    }

    ExportOutcome Adjust()
    {
        m_main.m_strAdjustSourcePath = m_source;
        m_main.m_nAdjustSourceMs = std::wcstol(m_details.durationMs.c_str(), nullptr, 10);
        m_view.fields = { { L"Comspin", L"原始" }, { L"VideoAcpect", L"原始" }, { L"Speed", L"1.0x" } };
        return m_main.FinishPageExport(m_main.ExportAdjusted(m_main.TakeJobInput(m_main.m_exportInfo)));
    }

    ExportOutcome Merge(ZooMergeList& list)
    {
        list.paths = { m_source, m_source };
        list.converted.resize(list.paths.size());
        list.duration = m_details.durationMs;
        list.resolution = m_details.width + L"x" + m_details.height;
        list.mute = m_details.noAudio != 0;
        m_main.m_pMergeList = &list;
        m_main.m_mergeSettings = m_main.m_exportInfo;
        return m_main.FinishPageExport(m_main.ExportMerged(m_main.TakeJobInput(m_main.m_mergeSettings)));
    }

    // The series over the whole page, a frame every two seconds, exported as separate pictures.
    ExportOutcome Screenshots(ZooScreenshotList& list)
    {
        m_main.m_pScreenshotList = &list;
        m_main.m_strScreenshotSource = m_source;
        m_main.m_strScreenshotWidth = m_details.width;
        m_main.m_strScreenshotHeight = m_details.height;
        m_view.fields[L"startPicsecound"] = L"0";
        m_view.fields[L"OVerPicsecound"] = std::to_wstring(static_cast<int>(m_pageSeconds));
        m_view.fields[L"ScreenTimeInterval"] = L"2";
        m_view.fields[L"PicScaling"] = L"50%";
        m_main.BuildScreenshotStrip(m_main.TakeScreenshotStripInput());
        return m_main.FinishPageExport(m_main.ExportScreenshots(m_main.TakeJobInput(m_main.m_exportInfo)));
    }

    std::wstring m_source, m_appFolder, m_outFolder;
    Played m_held;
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
    // The page reads the length the file holds, whether or not its header states one.
    EXPECT_GE(m_pageSeconds, m_held.picture - 0.1);
    ASSERT_LE(m_pageSeconds, kLongestSource);
    ZooMergeList mergeList;
    ZooScreenshotList shots;
    ExportOutcome outcome = ExportOutcome::Failed;
    switch (family) {
    case Family::Cut: outcome = Cut(); break;
    case Family::Split: outcome = Split(); break;
    case Family::Gif: outcome = Gif(); break;
    case Family::Adjust: outcome = Adjust(); break;
    case Family::Merge: outcome = Merge(mergeList); break;
    case Family::Screenshots: outcome = Screenshots(shots); break;
    }
    if (shape.mayFail && outcome != ExportOutcome::Succeeded) {
        EXPECT_EQ(outcome, ExportOutcome::Failed);  // said plainly, with nothing half-written left behind
        EXPECT_EQ(FilesIn(m_outFolder), std::vector<std::wstring>());
        return;
    }
    ASSERT_EQ(outcome, ExportOutcome::Succeeded);
    switch (family) {
    case Family::Cut:
    case Family::Adjust:
        ExpectPlays(m_outFolder + L"/out.mp4", WholePicture());
        break;
    case Family::Gif:
        ExpectPlays(m_outFolder + L"/anim.gif", WholePicture(), 0.3);
        break;
    case Family::Split: {
        const std::vector<std::wstring> pieces = FilesIn(m_outFolder);
        ASSERT_EQ(pieces.size(), 2u);
        double picture = 0;
        for (const std::wstring& piece : pieces) {
            picture += Measure(piece).picture;
            if (shape.frameRate > 0) {
                EXPECT_NEAR(FrameRateOf(piece), shape.frameRate, 0.01) << Narrow(piece);
            }
        }
        EXPECT_NEAR(picture, WholePicture(), 0.3);
        break;
    }
    case Family::Merge: {
        // Each copy's sound is cut or padded to its picture, so the second copy starts where the
        // first one's picture ends, picture and sound together. A download cut off half-way may be
        // held to the length its header promises, never shortened below what arrived.
        const Played played = Measure(m_outFolder + L"/out.mp4");
        if (std::get<0>(GetParam()).mayFail) {
            EXPECT_GE(played.picture, 2 * WholePicture() - 0.3);
            EXPECT_LE(played.picture, 2 * std::max(WholePicture(), m_pageSeconds) + 0.3);
        } else {
            EXPECT_NEAR(played.picture, 2 * WholePicture(), 0.3);
        }
        if (m_held.sound > 0 && std::get<0>(GetParam()).mayFail) {
            EXPECT_GE(played.sound, played.picture - 0.3) << "the sound never ends before the picture";
        } else if (m_held.sound > 0) {
            EXPECT_NEAR(played.sound, played.picture, 0.3);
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
        EXPECT_EQ(FilesIn(m_outFolder).size(), static_cast<size_t>(shots.RowCount()));
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(Zoo, SourceZooTest,
                         testing::Combine(testing::ValuesIn(kShapes),
                                          testing::Values(Family::Cut, Family::Split, Family::Gif, Family::Adjust,
                                                          Family::Merge, Family::Screenshots)),
                         [](const testing::TestParamInfo<std::tuple<Shape, Family>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_"
                                 + FamilyName(std::get<1>(info.param));
                         });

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
    const std::wstring piped = Source("zoo pipe.mkv");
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
