#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "MediaTestSupport.h"
#include "PageExportSetup.h"
#include "editor/mainwnd/MainWnd.h"
#include "media/CommandText.h"
#include "media/MediaProbe.h"
#include "media/MergeExport.h"
#include "media/MergeWorkerPool.h"
#include "media/WorkFiles.h"
#include "platform/WinBase.h"

using namespace mediatest;

namespace {

struct MergeRow {
    MergeRow(std::wstring p, std::wstring d = L"", std::wstring r = L"", bool m = false)
        : path(std::move(p)), durationMs(std::move(d)), resolution(std::move(r)), mute(m) {}
    std::wstring path, durationMs, resolution;
    bool mute = false;
    std::wstring converted;
};

class FakeMergeList : public MergeListView {
public:
    int RowCount() const override { return static_cast<int>(rows.size()); }
    SkinUI::CUIString RowPath(int row) const override { return rows[row].path.c_str(); }
    SkinUI::CUIString RowDuration(int row) const override { return rows[row].durationMs.c_str(); }
    SkinUI::CUIString RowResolution(int row) const override { return rows[row].resolution.c_str(); }
    bool RowIsMute(int row) const override { return rows[row].mute; }
    SkinUI::CUIString ConvertedPath(int row) const override
    {
        std::lock_guard guard(lock);
        return rows[row].converted.c_str();
    }
    void SetConvertedPath(int row, const SkinUI::CUIString& path) override
    {
        std::lock_guard guard(lock);
        rows[row].converted = path.GetData();
        ++conversions;
    }

    std::vector<MergeRow> rows;
    mutable std::mutex lock;
    int conversions = 0;
};

// The list as the running merge's rows, for a strategy run on its own; the test keeps it alive.
std::shared_ptr<MergeListView> AsMergeInputs(MergeListView& list)
{
    return std::shared_ptr<MergeListView>(std::shared_ptr<MergeListView>(), &list);
}

std::string Quoted(const std::string& path)
{
    std::string out = "'";
    for (char c : path)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A one-second clip of one colour; "" as tone gives a clip without sound.
std::wstring Clip(const std::string& name, const std::string& size, const std::string& colour, const std::string& tone)
{
    const std::string path = Folder() + name;
    if (!Exists(Wide(path))) {
        const std::string sound = tone.empty() ? "" : " -f lavfi -i sine=frequency=" + tone + ":sample_rate=44100 -c:a aac";
        const std::string escaped = Quoted(path);
        EXPECT_TRUE(Shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=" + colour + ":size=" + size
                          + ":rate=24" + sound + " -t 1 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -shortest "
                          + escaped));
    }
    return Wide(path);
}

// The mean colour of a small square in the middle of the first frame at or after each of the
// given seconds, read in one run of the encoder (its start-up costs more than the decoding). The
// one-frame pieces lie closer than a frame apart: each is written as it comes, none dropped.
std::vector<std::array<int, 3>> CentreColours(const std::wstring& path, const std::vector<double>& seconds)
{
    std::string inputs, graph, joined;
    for (size_t i = 0; i < seconds.size(); ++i) {
        char input[64];
        std::snprintf(input, sizeof(input), " -ss %.3f -i ", seconds[i]);
        inputs += input + Quoted(Narrow(path));
        const std::string at = std::to_string(i);
        graph += "[" + at + ":v]trim=end_frame=1,setpts=N,crop=16:16:(iw-16)/2:(ih-16)/2,scale=1:1,format=rgb24[c" + at + "];";
        joined += "[c" + at + "]";
    }
    const std::string command = "ffmpeg -nostdin -loglevel error" + inputs + " -filter_complex '" + graph + joined
        + "concat=n=" + std::to_string(seconds.size()) + "' -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -";
    std::vector<std::array<int, 3>> colours(seconds.size(), { -1, -1, -1 });
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return colours;
    for (std::array<int, 3>& rgb : colours) {
        unsigned char bytes[3] {};
        if (std::fread(bytes, 1, 3, pipe) != 3)
            break;
        rgb = { bytes[0], bytes[1], bytes[2] };
    }
    pclose(pipe);
    return colours;
}

std::array<int, 3> CentreColour(const std::wstring& path, double seconds)
{
    return CentreColours(path, { seconds }).front();
}

// A clip of `seconds` of one colour at 25 fps, 160x120, with `soundSeconds` of a tone (none: no
// sound stream). Picture and sound may end apart, as in recordings.
std::wstring ShapedClip(const std::string& name, const std::string& colour, double seconds, double soundSeconds)
{
    const std::string path = Folder() + name;
    if (!Exists(Wide(path))) {
        char command[1024];
        std::snprintf(command, sizeof(command),
                      "ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=%s:size=160x120:rate=25:duration=%.3f %s "
                      "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac %s",
                      colour.c_str(), seconds,
                      soundSeconds > 0 ? ("-f lavfi -i sine=frequency=440:duration=" + std::to_string(soundSeconds)).c_str() : "",
                      Quoted(path).c_str());
        EXPECT_TRUE(Shell(command));
    }
    return Wide(path);
}

// The loudest sample of the sound in each stretch (start, length in seconds), in dB (-91: silence),
// read in one run of the encoder; 0 for a stretch it gave no reading of.
std::vector<double> MaxVolumes(const std::wstring& path, const std::vector<std::pair<double, double>>& stretches)
{
    // The graph's filters are numbered in order: the split is 0, then each stretch's trim and
    // reading, so stretch i's reading is filter 2 + 2i, whatever order the readings come out in.
    std::string graph = "[0:a]asplit=" + std::to_string(stretches.size());
    for (size_t i = 0; i < stretches.size(); ++i)
        graph += "[s" + std::to_string(i) + "]";
    std::string outputs;
    for (size_t i = 0; i < stretches.size(); ++i) {
        char stretch[160];
        std::snprintf(stretch, sizeof(stretch), ";[s%zu]atrim=start=%.3f:duration=%.3f,volumedetect[o%zu]", i,
                      stretches[i].first, stretches[i].second, i);
        graph += stretch;
        outputs += " -map '[o" + std::to_string(i) + "]'";
    }
    const std::string command = "ffmpeg -nostdin -hide_banner -i " + Quoted(Narrow(path)) + " -filter_complex '" + graph
        + "'" + outputs + " -f null - 2>&1";
    std::vector<double> loudest(stretches.size(), 0);
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return loudest;
    char line[512];
    while (std::fgets(line, sizeof(line), pipe)) {
        const char* filter = std::strstr(line, "Parsed_volumedetect_");
        const char* at = std::strstr(line, "max_volume:");
        if (!filter || !at)
            continue;
        const long index = (std::strtol(filter + 20, nullptr, 10) - 2) / 2;
        if (index >= 0 && index < static_cast<long>(loudest.size()))
            loudest[static_cast<size_t>(index)] = std::strtod(at + 11, nullptr);
    }
    pclose(pipe);
    return loudest;
}

int Dominant(const std::array<int, 3>& rgb)
{
    if (rgb[0] < 0)
        return -1;
    return static_cast<int>(std::max_element(rgb.begin(), rgb.end()) - rgb.begin());
}

class MergeExportTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_appFolder = TestOwnFolder(L"程序 ") + L"/";
        m_outFolder = TestOwnFolder(L"合并 [out] ");
        std::filesystem::create_directories(Narrow(m_appFolder + L"TempMerge"));
        ASSERT_TRUE(ShipSilentTrack(m_appFolder));
        m_main.m_strEncoder = L"ffmpeg.exe";
        m_main.m_strAppFolder = m_appFolder;
        m_main.m_strDataFolder = m_appFolder;
        m_main.m_mergePage.m_pMergeList = &m_list;  // what a launch takes
        m_main.m_mergePage.m_mergeInputs = AsMergeInputs(m_list);
        m_main.m_mergePage.m_mergeSettings.folder = m_outFolder.c_str();
        m_main.m_mergePage.m_mergeSettings.name = L"视频合并";
        m_main.m_mergePage.m_mergeSettings.format = L"mp4";
        m_earlierWorkFiles = MergeWorkFiles();
    }

    // Red 1280x720 with a 440 Hz tone, green 640x480 without sound, blue 720x480 with 1000 Hz.
    void AddThreeClips(const char* first, const char* second, const char* third)
    {
        m_list.rows = {
            { Clip(first, "1280x720", "red", "440"), L"1000", L"1280x720" },
            { Clip(second, "640x480", "green", ""), L"1000", L"640x480", true },
            { Clip(third, "720x480", "blue", "1000"), L"1000", L"720x480" },
        };
    }

    std::wstring Output() const { return m_outFolder + L"/视频合并.mp4"; }

    // Three seconds with sound all through, and red, green, blue in that order.
    void ExpectJoinedInOrder(const std::wstring& output, int width, int height)
    {
        const OutputInfo info = Probe(output);
        ASSERT_TRUE(info.opened);
        EXPECT_NEAR(info.durationSeconds, 3.0, 0.35);
        EXPECT_NEAR(info.audioSeconds, info.videoSeconds, 0.05);  // silence stands in for the mute clip
        EXPECT_EQ(info.videoCodec, "h264");
        EXPECT_EQ(info.audioCodec, "aac");
        if (width > 0) {
            EXPECT_EQ(info.width, width);
            EXPECT_EQ(info.height, height);
        }
        const std::vector<std::array<int, 3>> colours = CentreColours(output, { 0.5, 1.5, 2.5 });
        for (int clip = 0; clip < 3; ++clip) {
            const std::array<int, 3>& rgb = colours[clip];
            EXPECT_EQ(Dominant(rgb), clip) << "clip " << clip << ": " << rgb[0] << "," << rgb[1] << "," << rgb[2];
        }
    }

    // The merge's work files in the private work folder, but those an earlier test left.
    std::vector<std::string> MergeWorkFiles() const
    {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(Narrow(platform::PrivateWorkFolder()))) {
            const std::string name = entry.path().filename().string();
            for (const char* stem : { "Videots-", "merge-row-", "convertedlist-" })
                if (name.rfind(stem, 0) == 0 && std::count(m_earlierWorkFiles.begin(), m_earlierWorkFiles.end(), name) == 0)
                    files.push_back(name);
        }
        return files;
    }

    std::wstring m_appFolder, m_outFolder;
    std::vector<std::string> m_earlierWorkFiles;
    FakeMergeList m_list;
    MessageRecorder m_messages;
    CMainWnd m_main;
};

}  // namespace

TEST(MergeChecks, SizeAgreementAndSharedFormat)
{
    struct Case {
        std::vector<std::wstring> resolutions;
        int agreement;
    } cases[] = {
        { { L"1920x1080", L"1280x720" }, 3 },
        { { L"1920x1080", L"1920x800" }, 0 },
        { { L"640x480", L"720x480" }, 1 },
        { { L"640x480", L"640x480" }, 2 },
        { { L"640x480", L"bad", L"720x360" }, 2 },  // the scan stops at a size it cannot read
        { {}, 2 },
    };
    for (const Case& c : cases) {
        FakeMergeList list;
        for (const std::wstring& resolution : c.resolutions)
            list.rows.push_back({ L"a.mp4", L"1000", resolution });
        CMainWnd main;
        main.m_mergePage.m_mergeInputs = AsMergeInputs(list);
        EXPECT_EQ(main.MergeInputsSizeAgreement(), c.agreement) << c.resolutions.size();
    }
    FakeMergeList list;
    CMainWnd main;
    main.m_mergePage.m_mergeInputs = AsMergeInputs(list);
    list.rows = { { L"/x/a.MP4" }, { L"/y/b.mp4" } };
    EXPECT_TRUE(main.MergeInputsShareFormat());
    list.rows = { { L"/x/a.mp4" }, { L"/y/b.mkv" } };
    EXPECT_FALSE(main.MergeInputsShareFormat());
    EXPECT_GE(CMainWnd::ComputeWorkerCount(), 2);
}

TEST_F(MergeExportTest, SameExtensionJoinsInOneRunWithSilenceForTheMuteClip)
{
    AddThreeClips("m red.mp4", "m green.MP4", "m blue.mp4");
    EXPECT_EQ(m_main.FinishPageExport(m_main.ExportMerged(m_main.TakeJobInput(m_main.m_mergePage.m_mergeSettings))), ExportOutcome::Succeeded);
    ExpectJoinedInOrder(Output(), 1920, 1080);  // widths and heights both differ
    EXPECT_NEAR(Probe(Output()).frameRate, 30.0, 0.01);  // the one run sets the common rate
    EXPECT_EQ(m_main.m_mergePage.m_bMergeSameFormat, 1);
    EXPECT_FLOAT_EQ(m_main.m_fJobPercent.load(), 100.0f);
    ASSERT_EQ(m_messages.Messages().size(), 1u);
    EXPECT_EQ(m_messages.Messages()[0], L"您的视频文件已合并完成，需要现在打开吗？");
    EXPECT_TRUE(m_main.HistorySnapshot().empty());
}

TEST_F(MergeExportTest, ExportSizeIsMadeEvenAndWins)
{
    AddThreeClips("m red.mp4", "m green.MP4", "m blue.mp4");
    m_main.m_mergePage.m_mergeSettings.width = L"321";
    m_main.m_mergePage.m_mergeSettings.height = L"240";
    m_main.m_mergePage.m_mergeTotal = std::chrono::seconds(3);
    m_main.m_mergePage.m_nMergeSizeAgreement = m_main.MergeInputsSizeAgreement();
    ASSERT_TRUE(m_main.MergeByConcatFilter(Output()));
    ExpectJoinedInOrder(Output(), 320, 240);
}

TEST_F(MergeExportTest, TransportStreamCopiesOfAwkwardNamesAreJoined)
{
    m_list.rows = {
        { Clip("it's [a].mp4", "320x240", "red", "440"), L"1000", L"320x240" },
        { Clip("b, c; d.mp4", "320x240", "lime", "660"), L"1000", L"320x240" },
        { Clip("\"e\".mp4", "320x240", "blue", "1000"), L"1000", L"320x240" },
    };
    m_main.m_mergePage.m_mergeTotal = std::chrono::seconds(3);
    const int before = g_nMergeTsCounter;
    ASSERT_TRUE(m_main.MergeThroughTransportStreams(Output()));
    ExpectJoinedInOrder(Output(), 320, 240);
    EXPECT_EQ(g_nMergeTsCounter, before + 3);
    EXPECT_TRUE(MergeWorkFiles().empty());  // the stream files are gone after the join

    // Sizes that differ and a clip without sound: joined on the one run's canvas.
    AddThreeClips("m red.mp4", "m green.MP4", "m blue.mp4");
    m_main.m_mergePage.m_mergeSettings.width = L"480";
    m_main.m_mergePage.m_mergeSettings.height = L"270";
    ASSERT_TRUE(m_main.MergeThroughTransportStreams(Output()));
    ExpectJoinedInOrder(Output(), 480, 270);
}

TEST_F(MergeExportTest, PoolConvertsEveryRowWithSoundAndTheJoinKeepsOrder)
{
    AddThreeClips("m red.mp4", "m green.MP4", "m blue.mp4");
    m_list.rows.push_back({ Clip("m red.mp4", "1280x720", "red", "440"), L"1000", L"1280x720" });
    m_main.m_mergePage.m_nMergeWorkerCount = 3;
    m_main.m_mergePage.m_mergeTotal = std::chrono::seconds(4);
    m_main.m_mergePage.m_mergeSettings.width = L"640";
    m_main.m_mergePage.m_mergeSettings.height = L"360";
    m_main.m_mergePage.m_nMergeSizeAgreement = 2;
    m_main.RunMergePool(kConvertedForm);
    EXPECT_EQ(m_list.conversions, 4);
    EXPECT_NEAR(m_main.m_fJobPercent.load(), 50.0f, 0.5f);  // the pool fills the first half
    for (int row = 0; row < 4; ++row) {
        const std::wstring converted = EncoderPath(m_list.rows[row].converted);
        const OutputInfo info = Probe(converted);
        EXPECT_EQ(info.audioCodec, "pcm_s16le") << row;
        EXPECT_EQ(info.width, 640) << row;
        EXPECT_EQ(info.height, 360) << row;
        EXPECT_NEAR(info.durationSeconds, 1.0, 0.2) << row;
    }
    EXPECT_NE(m_list.rows[0].converted, m_list.rows[3].converted);  // the same input twice
    m_list.rows.pop_back();
    m_main.m_mergePage.m_mergeTotal = std::chrono::seconds(3);
    ASSERT_TRUE(m_main.MergeConvertedFiles(Output()));
    ExpectJoinedInOrder(Output(), 640, 360);
    EXPECT_FLOAT_EQ(m_main.m_fJobPercent.load(), 100.0f);
}

TEST_F(MergeExportTest, MixedExtensionsArePreConvertedAndJoined)
{
    AddThreeClips("m red.mp4", "m green.mkv", "m blue.MP4");
    m_main.m_mergePage.m_mergeSettings.width = L"480";
    m_main.m_mergePage.m_mergeSettings.height = L"270";
    EXPECT_EQ(m_main.FinishPageExport(m_main.ExportMerged(m_main.TakeJobInput(m_main.m_mergePage.m_mergeSettings))), ExportOutcome::Succeeded);
    // The size the export names, as every route gives it.
    ExpectJoinedInOrder(Output(), 480, 270);
    EXPECT_TRUE(MergeWorkFiles().empty());  // the converted files are gone after the join
}

// The points of the first picture's edges (corners and the middle of each side) that are not
// white: a bar of black leaves some, however thin.
std::vector<std::string> DarkEdgePoints(const std::wstring& path)
{
    const OutputInfo info = Probe(path);
    const int w = info.width, h = info.height;
    const std::pair<int, int> points[] = { { 0, 0 },     { w / 2, 0 },     { w - 1, 0 },     { 0, h / 2 },
                                           { w - 1, h / 2 }, { 0, h - 1 }, { w / 2, h - 1 }, { w - 1, h - 1 } };
    std::vector<std::string> dark;
    for (const auto& [x, y] : points) {
        Rgb colour;
        if (!PixelAt(path, x, y, colour) || colour.r + colour.g + colour.b < 3 * 200)
            dark.push_back(std::to_string(x) + "," + std::to_string(y));
    }
    return dark;
}

// Clips whose pixels are not square, each merged with itself by the one run over the originals
// (one extension) and through the pool (mixed extensions): the joined file is shown at the clips'
// shape, 16:9, its picture to every edge. HDV's 1440x1080 shown 16:9 (here at a sixth) boxed inside
// a 4:3 canvas of its stored size; 16:9 DV's 720x480 (here at half) inside a 3:2 one, and in a
// canvas of its shown size (852x480) it was rounded down to 852x478, a bar at the top and bottom.
TEST_F(MergeExportTest, AnamorphicClipsFillAFrameOfTheirShownShape)
{
    struct Case {
        const char* name;
        const char* size;
        const char* pixelAspect;
        int shownWidth, height;
    };
    const Case cases[] = { { "hdv", "240x180", "4/3", 320, 180 }, { "wide dv", "360x240", "32/27", 426, 240 } };
    for (const Case& c : cases) {
        const std::string clip = Folder() + c.name + ".mp4", copy = Folder() + c.name + ".mov";
        ASSERT_TRUE(Shell(std::string("ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=white:size=") + c.size
                          + ":rate=25:duration=1,setsar=" + c.pixelAspect + " -f lavfi -i sine=duration=1 -c:v libx264 "
                          "-preset ultrafast -pix_fmt yuv420p -c:a aac " + Quoted(clip)));
        ASSERT_TRUE(Shell("ffmpeg -nostdin -loglevel error -y -i " + Quoted(clip) + " -c copy " + Quoted(copy)));
        for (const bool pool : { false, true }) {
            SCOPED_TRACE(std::string(c.name) + (pool ? " through the pool" : " in one run"));
            m_list.rows = { { Wide(clip), L"1000", Wide(c.size) }, { Wide(pool ? copy : clip), L"1000", Wide(c.size) } };
            std::filesystem::remove(Narrow(Output()));
            ASSERT_EQ(m_main.FinishPageExport(m_main.ExportMerged(m_main.TakeJobInput(m_main.m_mergePage.m_mergeSettings))),
                      ExportOutcome::Succeeded);
            const OutputInfo info = Probe(Output());
            EXPECT_EQ(info.width, c.shownWidth);
            EXPECT_EQ(info.height, c.height);
            EXPECT_NEAR(ShownAspect(Output()), 16.0 / 9, 0.01);
            EXPECT_EQ(DarkEdgePoints(Output()), std::vector<std::string>());
        }
    }
}

// The colour names ("red", "black" ...) at the points of the picture shown at `seconds`.
std::vector<std::string> ColoursAt(const std::wstring& path, double seconds, const std::vector<std::pair<int, int>>& points)
{
    const std::string picture = Narrow(path) + " at " + std::to_string(seconds) + ".png";
    std::vector<std::string> names;
    if (!Shell("ffmpeg -nostdin -loglevel error -y -ss " + std::to_string(seconds) + " -i " + Quoted(Narrow(path))
               + " -frames:v 1 " + Quoted(picture)))
        return names;
    for (const auto& [x, y] : points) {
        Rgb colour;
        names.push_back(PixelAt(Wide(picture), x, y, colour) ? ColourName(colour) : "unreadable");
    }
    std::filesystem::remove(picture);
    return names;
}

// The first sound stream's codec, rate and channels, "aac,44100,2".
std::string SoundForm(const std::wstring& path)
{
    const std::vector<std::string> lines = ShellLines("ffprobe -v error -select_streams a:0 -show_entries "
                                                      "stream=codec_name,sample_rate,channels -of csv=p=0 "
                                                      + Quoted(Narrow(path)));
    return lines.empty() ? "" : lines.front().substr(0, lines.front().find_last_not_of("\r\n") + 1);
}

// The settings the H.264 encoder wrote into the file's picture ("cabac=1 ref=1 ... crf=23.0 ...").
std::string EncoderSettings(const std::wstring& path)
{
    std::ifstream file(Narrow(path), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t core = bytes.find("x264 - core");
    const size_t options = core == std::string::npos ? core : bytes.find("options: ", core);
    if (options == std::string::npos)
        return "";
    return bytes.substr(options + 9, bytes.find('\0', options) - options - 9);
}

// A stand-in for the encoder whose first `deaths` one-run joins die as an out-of-memory kill ends
// them, each noted in `count`; every other run is the real encoder's.
std::wstring JoinKiller(const std::string& count, int deaths)
{
    const std::string path = Folder() + "join-killer-" + std::to_string(deaths) + ".sh";
    std::ofstream(path) << "#!/bin/sh\ncase \"$*\" in *concat=n=*)\n"
                        << "  if [ \"$(cat " << ShellQuoted(count) << " 2>/dev/null | wc -l)\" -lt " << deaths << " ]; then\n"
                        << "    echo died >> " << ShellQuoted(count) << "\n"
                        << "    for last; do :; done; printf 'partial' > \"$last\"; kill -9 $$\n  fi ;;\nesac\n"
                        << "exec ffmpeg \"$@\"\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return Wide(path);
}

// Every route a merge can take, over a phone's upright recording (stored on its side, turned by its
// file) beside a landscape clip, and over 4:3 and 16:9 DV (pixels narrower and wider than square):
// the file the first route gives, whichever route makes it. The same canvas (the rows' shapes as
// shown decide it: 16:9 DV's 427x240 and 4:3 DV's 320x240 on a 426x240 one, not 1920x240), each clip
// upright at its own shape, the same rate, sound and encoder settings; the job finishes by the
// route after its first one's encoder is killed. Inputs of mixed extensions are converted at their
// own rate and quality, on the same canvas.
TEST_F(MergeExportTest, EveryRouteGivesTheFileOfTheFirst)
{
    const std::string phoneStored = Folder() + "phone stored.mp4", phone = Folder() + "phone upright.mp4";
    ASSERT_TRUE(Shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i \"color=c=red:size=160x180:rate=25:duration=1[l];"
                      "color=c=lime:size=160x180:rate=25:duration=1[r];[l][r]hstack\" -f lavfi -i sine=duration=1 "
                      "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac " + Quoted(phoneStored)));
    // This encoder writes no turn while encoding: a copy adds it.
    ASSERT_TRUE(Shell("ffmpeg -nostdin -loglevel error -y -i " + Quoted(phoneStored) + " -c copy -metadata:s:v:0 rotate=90 "
                      + Quoted(phone)));
    const auto dv = [](const std::string& name, const std::string& colour, const std::string& pixelAspect) {
        const std::string path = Folder() + name;
        EXPECT_TRUE(Shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=" + colour + ":size=360x240:rate=25:duration=1,"
                          "setsar=" + pixelAspect + " -f lavfi -i sine=duration=1 -c:v libx264 -preset ultrafast "
                          "-pix_fmt yuv420p -c:a aac " + Quoted(path)));
        return path;
    };
    const auto mkv = [](const std::string& path) {
        EXPECT_TRUE(Shell("ffmpeg -nostdin -loglevel error -y -i " + Quoted(path) + " -c copy " + Quoted(path + ".mkv")));
        return path + ".mkv";
    };
    const std::string landscape = Narrow(Clip("landscape.mp4", "320x180", "blue", "440"));
    const std::string narrow = dv("dv 4x3.mp4", "red", "8/9"), wide = dv("dv 16x9.mp4", "lime", "32/27");
    struct Pair {
        const char* name;
        std::vector<MergeRow> rows;
        std::string secondAsMkv;
        const wchar_t *exportWidth, *exportHeight;
        int width, height;
        // The colours at the left edge, the top and the bottom of the middle, of each clip's picture:
        // the phone's turned a quarter counter-clockwise, as its file says (the stored right half on
        // top), and pillarboxed; 4:3 DV pillarboxed on the 16:9 canvas.
        std::vector<std::string> first, second;
    } pairs[] = {
        { "phone and landscape",
          { { Wide(phone), L"1000", L"180x320" }, { Wide(landscape), L"1000", L"320x180" } },
          mkv(landscape), L"320", L"180", 320, 180,
          { "black", "green", "red" }, { "blue", "blue", "blue" } },
        { "4:3 and 16:9 DV",
          { { Wide(narrow), L"1000", L"360x240" }, { Wide(wide), L"1000", L"360x240" } },
          mkv(wide), L"", L"", 426, 240,
          { "black", "red", "red" }, { "green", "green", "green" } },
    };
    // The job finishes by its first route, by the one after it when the first one's encoder is
    // killed, by the last when the first two are; a row of another extension sends it the other way.
    struct Way {
        const char* name;
        int deaths;
        bool mixed;
    } const ways[] = { { "the one run", 0, false }, { "through transport streams", 1, false },
                       { "converted and joined", 2, false }, { "of mixed extensions", 0, true } };
    for (const Pair& pair : pairs) {
        std::string firstSettings;
        for (const Way& way : ways) {
            SCOPED_TRACE(testing::Message() << pair.name << ", " << way.name);
            m_list.rows = pair.rows;
            if (way.mixed)
                m_list.rows[1].path = Wide(pair.secondAsMkv);
            m_main.m_mergePage.m_mergeSettings.width = pair.exportWidth;
            m_main.m_mergePage.m_mergeSettings.height = pair.exportHeight;
            const std::string deaths = Folder() + "join deaths " + std::to_string(way.deaths);
            std::filesystem::remove(deaths);
            m_main.m_strEncoder = way.deaths > 0 ? JoinKiller(deaths, way.deaths).c_str() : L"ffmpeg.exe";
            std::filesystem::remove(Narrow(Output()));
            ASSERT_EQ(m_main.FinishPageExport(m_main.ExportMerged(m_main.TakeJobInput(m_main.m_mergePage.m_mergeSettings))),
                      ExportOutcome::Succeeded);
            EXPECT_EQ(LineCount(deaths), way.deaths);
            const OutputInfo info = Probe(Output());
            EXPECT_EQ(info.width, pair.width);
            EXPECT_EQ(info.height, pair.height);
            EXPECT_NEAR(info.frameRate, way.mixed ? kConvertedForm.rate : kJoinedForm.rate, 0.01);
            EXPECT_NEAR(info.videoSeconds, 2.0, 0.1);
            EXPECT_EQ(SoundForm(Output()), "aac,44100,2");
            const std::vector<std::pair<int, int>> points = { { 4, pair.height / 2 }, { pair.width / 2, pair.height / 6 },
                                                              { pair.width / 2, pair.height * 5 / 6 } };
            EXPECT_EQ(ColoursAt(Output(), 0.5, points), pair.first);
            EXPECT_EQ(ColoursAt(Output(), 1.5, points), pair.second);
            const std::string settings = EncoderSettings(Output());
            if (way.deaths == 0 && !way.mixed)
                firstSettings = settings;
            if (way.mixed)
                EXPECT_NE(settings.find(" crf=24.0 "), std::string::npos) << settings;
            else
                EXPECT_EQ(settings, firstSettings);
            EXPECT_TRUE(MergeWorkFiles().empty());
        }
    }
    m_main.m_strEncoder = L"ffmpeg.exe";
}

// Clips of uneven lengths whose sound ends before, with or after their picture, by both routes:
// the one run over clips of one extension, and the pre-conversion and join of mixed ones. Each clip
// starts where the ones before it end, picture and sound together, within a frame.
TEST_F(MergeExportTest, EveryClipStartsWhereTheOnesBeforeItEnd)
{
    struct Shape { const char* colour; double seconds, soundSeconds; int dominant; };
    const Shape shapes[] = {
        { "red", 1.0, 1.0, 0 }, { "lime", 0.6, 0, 1 }, { "blue", 0.8, 1.1, 2 }, { "red", 0.7, 0.5, 0 },
    };
    for (const char* second : { ".mp4", ".mkv" }) {
        SCOPED_TRACE(second);
        m_list.rows.clear();
        for (size_t i = 0; i < std::size(shapes); ++i) {
            const Shape& shape = shapes[i];
            const std::string name = "shaped " + std::to_string(i) + (i == 1 ? second : ".mp4");
            const std::wstring clip = ShapedClip(name, shape.colour, shape.seconds, shape.soundSeconds);
            const long ms = std::lround(std::max(shape.seconds, shape.soundSeconds) * 1000);
            m_list.rows.push_back({ clip, std::to_wstring(ms), L"160x120", shape.soundSeconds == 0 });
        }
        ASSERT_EQ(m_main.FinishPageExport(m_main.ExportMerged(m_main.TakeJobInput(m_main.m_mergePage.m_mergeSettings))), ExportOutcome::Succeeded);
        const OutputInfo info = Probe(Output());
        EXPECT_NEAR(info.videoSeconds, 3.1, 0.05);
        EXPECT_NEAR(info.audioSeconds, 3.1, 0.05);
        // The picture shown from just after each clip's start, and from a frame before its end; its
        // sound (or silence) just after its start and just before its sound or picture ends.
        std::vector<double> moments;
        std::vector<std::pair<double, double>> stretches;
        double start = 0;
        for (const Shape& shape : shapes) {
            moments.push_back(start + 0.05);
            moments.push_back(start + shape.seconds - 0.1);
            const double soundEnd = std::min(shape.seconds, shape.soundSeconds > 0 ? shape.soundSeconds : 1.0);
            stretches.push_back({ start + 0.03, 0.1 });
            stretches.push_back({ start + soundEnd - 0.13, 0.1 });
            start += shape.seconds;
        }
        const std::vector<std::array<int, 3>> colours = CentreColours(Output(), moments);
        const std::vector<double> loudest = MaxVolumes(Output(), stretches);
        for (size_t i = 0; i < std::size(shapes); ++i) {
            SCOPED_TRACE(moments[2 * i]);
            EXPECT_EQ(Dominant(colours[2 * i]), shapes[i].dominant);
            EXPECT_EQ(Dominant(colours[2 * i + 1]), shapes[i].dominant);
            const bool sounding = shapes[i].soundSeconds > 0;
            EXPECT_EQ(loudest[2 * i] > -40, sounding) << loudest[2 * i] << " dB";
            EXPECT_EQ(loudest[2 * i + 1] > -40, sounding) << loudest[2 * i + 1] << " dB";
        }
        std::filesystem::remove(Narrow(Output()));
    }
}

// Fourteen clips of seven rates (each rate twice), every fourth without sound, some of another
// extension so that the pool converts them all to 24 fps: each clip starts where the pictures of
// the ones before it end, its picture (a flash on its first frames) and its sound (a beep under the
// flash) together, within a frame, however many clips came before. Each clip's length is chosen to
// fall about half a 24 fps frame past a frame of that rate, where rounding every clip on its own
// adds up: three clips' rounding already passes a frame.
TEST_F(MergeExportTest, FourteenClipsOfSevenRatesFollowOneAnotherWithinAFrame)
{
    const std::pair<int, int> rates[] = { { 15, 1 }, { 24000, 1001 }, { 24, 1 }, { 25, 1 }, { 30000, 1001 }, { 30, 1 }, { 50, 1 } };
    constexpr int kClips = 14;
    m_list.rows.clear();
    std::vector<double> pictures;  // how long each clip's picture plays
    for (int k = 0; k < kClips; ++k) {
        const auto [num, den] = rates[k % 7];
        int frames = 12;
        for (int n = 12; n <= 36; ++n) {
            const double onGrid = n * 24.0 * den / num;
            if (std::fabs(onGrid - std::floor(onGrid) - 0.55) < std::fabs(frames * 24.0 * den / num
                                                                            - std::floor(frames * 24.0 * den / num) - 0.55))
                frames = n;
        }
        const double seconds = frames * static_cast<double>(den) / num;
        const bool mute = k % 4 == 3;
        const std::string path = Folder() + "drift " + std::to_string(k) + (k % 5 == 2 ? ".mkv" : ".mp4");
        char command[2048];
        std::snprintf(command, sizeof(command),
                      "ffmpeg -nostdin -loglevel error -y -f lavfi -i \"color=c=black:size=160x120:rate=%d/%d,"
                      "drawbox=c=white:t=fill:enable='lt(t,0.12)'\" %s -frames:v %d -c:v libx264 -preset ultrafast "
                      "-pix_fmt yuv420p -c:a aac %s",
                      num, den,
                      mute ? "" : ("-f lavfi -i \"aevalsrc='0.8*sin(2*PI*1000*t)*lt(t,0.1)':s=44100:d="
                                   + std::to_string(seconds) + "\"").c_str(),
                      frames, ShellQuoted(path).c_str());
        ASSERT_TRUE(Shell(command)) << k;
        pictures.push_back(seconds);
        m_list.rows.push_back({ Wide(path), std::to_wstring(std::lround(seconds * 1000)), L"160x120", mute });
    }
    ASSERT_EQ(m_main.FinishPageExport(m_main.ExportMerged(m_main.TakeJobInput(m_main.m_mergePage.m_mergeSettings))),
              ExportOutcome::Succeeded);
    const Moments moments = FlashesAndBeeps(Output());
    ASSERT_EQ(moments.flashes.size(), static_cast<size_t>(kClips));
    const double frame = 1.0 / 24 + 0.01;
    double start = 0;
    size_t beep = 0;
    for (int k = 0; k < kClips; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(moments.flashes[k], start, frame);
        if (k % 4 != 3) {
            ASSERT_LT(beep, moments.beeps.size());
            EXPECT_NEAR(moments.beeps[beep++], moments.flashes[k], frame);
        }
        start += pictures[k];
    }
    EXPECT_EQ(beep, moments.beeps.size());
    EXPECT_NEAR(Probe(Output()).durationSeconds, start, frame);
}

TEST_F(MergeExportTest, ClipsShorterThanASecondAreJoined)
{
    m_list.rows = { { ShapedClip("short red.mp4", "red", 0.4, 0.4), L"400", L"160x120" },
                    { ShapedClip("short blue.mp4", "blue", 0.4, 0.4), L"400", L"160x120" } };
    EXPECT_EQ(m_main.FinishPageExport(m_main.ExportMerged(m_main.TakeJobInput(m_main.m_mergePage.m_mergeSettings))), ExportOutcome::Succeeded);
    EXPECT_NEAR(Probe(Output()).durationSeconds, 0.8, 0.1);
    EXPECT_EQ(Dominant(CentreColour(Output(), 0.6)), 2);
}

TEST_F(MergeExportTest, NothingToJoinIsRefused)
{
    EXPECT_EQ(m_main.FinishPageExport(m_main.ExportMerged(m_main.TakeJobInput(m_main.m_mergePage.m_mergeSettings))), ExportOutcome::Refused);
    m_list.rows = { { Clip("m red.mp4", "1280x720", "red", "440"), L"0", L"1280x720" } };
    EXPECT_EQ(m_main.FinishPageExport(m_main.ExportMerged(m_main.TakeJobInput(m_main.m_mergePage.m_mergeSettings))), ExportOutcome::Refused);
    EXPECT_EQ(m_messages.Messages().size(), 2u);
    EXPECT_FALSE(Exists(Output()));
}

TEST_F(MergeExportTest, BrokenInputsEndWithTheFailureMessageAndNoOutput)
{
    m_list.rows = { { Fixture("notmedia.mp4"), L"1000", L"320x240" }, { Fixture("notmedia.mp4"), L"1000", L"320x240" } };
    EXPECT_EQ(m_main.FinishPageExport(m_main.ExportMerged(m_main.TakeJobInput(m_main.m_mergePage.m_mergeSettings))), ExportOutcome::Failed);
    ASSERT_EQ(m_messages.Messages().size(), 1u);
    EXPECT_EQ(m_messages.Messages()[0], L"视频文件合并失败，请您联系客服处理！");
    EXPECT_FALSE(Exists(Output()));
}

// A row that cannot be read, or whose picture its copy cannot carry, is never left out of a join
// that then reports success, and a stream
// file an earlier run left at the very name this run is about to use is never joined: every
// strategy fails, or the join holds the inputs and nothing else.
TEST_F(MergeExportTest, UnreadableRowsAndLeftoverStreamFilesNeverReachTheOutput)
{
    // The leftovers of a fake earlier run: a red clip at the next stream files' names.
    const std::wstring leftover = Clip("l red.mp4", "320x240", "red", "440");
    std::vector<std::string> planted;
    auto plantLeftovers = [&](int count) {
        for (int n = g_nMergeTsCounter + 1; n <= g_nMergeTsCounter + count; ++n) {
            planted.push_back(Narrow(EncoderPath(ExportWorkFile(L"Videots", n, L"ts"))));
            ASSERT_TRUE(Shell("ffmpeg -nostdin -loglevel error -y -i " + Quoted(Narrow(leftover)) + " -c copy -f mpegts "
                              + Quoted(planted.back())));
        }
    };
    const std::wstring blue = Clip("l blue.mp4", "320x240", "blue", "1000");
    const std::wstring green = Clip("l green.mp4", "320x240", "green", "660");
    // A transport stream cannot carry VP9: its copy holds the sound alone.
    const std::string vp9 = Folder() + "l vp9.webm";
    ASSERT_TRUE(Shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=red:size=320x240:rate=25:duration=1 -f lavfi "
                      "-i sine=duration=1 -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -c:a libopus " + Quoted(vp9)));
    struct Case {
        const char* name;
        std::vector<MergeRow> rows;
        bool whole;  // run the whole job, else the route through transport streams alone
        bool joined;
    } cases[] = {
        { "job", { { blue, L"1000", L"320x240" }, { Fixture("notmedia.mp4"), L"0", L"" } }, true, false },
        { "transport streams", { { blue, L"1000", L"320x240" }, { Fixture("notmedia.mp4"), L"0", L"" } }, false, false },
        { "transport streams of VP9", { { blue, L"1000", L"320x240" }, { Wide(vp9), L"1000", L"320x240" } }, false, false },
        { "transport streams of two clips", { { blue, L"1000", L"320x240" }, { green, L"1000", L"320x240" } }, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_list.rows = c.rows;
        m_main.m_mergePage.m_mergeTotal = std::chrono::seconds(c.rows.size());
        plantLeftovers(static_cast<int>(c.rows.size()));
        if (c.whole)
            EXPECT_EQ(m_main.FinishPageExport(m_main.ExportMerged(m_main.TakeJobInput(m_main.m_mergePage.m_mergeSettings))), ExportOutcome::Failed);
        else
            EXPECT_EQ(m_main.MergeThroughTransportStreams(Output()), c.joined);
        EXPECT_EQ(Exists(Output()), c.joined);
        for (const std::string& file : planted)  // those past the row that ended the strategy
            std::filesystem::remove(file);
        EXPECT_TRUE(MergeWorkFiles().empty());
        if (!c.joined)
            continue;
        const OutputInfo info = Probe(Output());
        EXPECT_NEAR(info.durationSeconds, 2.0, 0.2);
        const std::vector<std::array<int, 3>> colours = CentreColours(Output(), { 0.5, 1.5 });
        EXPECT_EQ(Dominant(colours[0]), 2);
        EXPECT_EQ(Dominant(colours[1]), 1);
    }
    EXPECT_EQ(m_messages.Messages(), std::vector<std::wstring>({ L"视频文件合并失败，请您联系客服处理！" }));
}

TEST_F(MergeExportTest, CancelDuringThePoolLeavesNothing)
{
    m_main.m_strEncoder = RealTimeEncoder().c_str();
    AddThreeClips("m red.mp4", "m green.mkv", "m blue.MP4");
    m_main.m_mergePage.m_nMergeWorkerCount = 2;
    const ExportJobInput input = m_main.TakeJobInput(m_main.m_mergePage.m_mergeSettings);
    std::atomic<bool> finished { false };
    std::thread user([&] {
        while (!finished && m_main.m_fJobPercent.load() <= 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        input.stop.Stop();
    });
    const ExportOutcome outcome = m_main.FinishPageExport(m_main.ExportMerged(input));
    finished = true;
    user.join();
    EXPECT_EQ(outcome, ExportOutcome::Cancelled);
    EXPECT_FALSE(Exists(Output()));
    EXPECT_TRUE(MergeWorkFiles().empty());
    EXPECT_EQ(ChildProcessCount(), 0);
    EXPECT_TRUE(m_messages.Messages().empty());
}

// The merge's progress is the sum of its rows' weighted shares, and it only rises: a row whose
// encoder reports a lower figure, or a sum taken before another row's newer share, never takes
// the bar back.
TEST(MergeProgress, TheJobsFigureOnlyRises)
{
    MergePoolShares shares(2);
    std::atomic<float> job { 0 };
    MergeRowProgress first(shares, 0, 0.5f, job), second(shares, 1, 0.5f, job);
    first.ShowProgress(60, L"");
    second.ShowProgress(40, L"");
    EXPECT_FLOAT_EQ(job.load(), 50);
    first.ShowProgress(20, L"");  // the encoder's figure went back
    EXPECT_FLOAT_EQ(job.load(), 50);
    second.ShowProgress(100, L"");
    EXPECT_FLOAT_EQ(job.load(), 80);
}
