// A recording as a recorder writes it, in one muxer run whose clock jumps on, back and on, the
// picture's clock and the sound's jumping at their own bytes, exported by every family: every
// picture of what was asked, once and in order, and the sound under its picture (each flash with
// its beep), as the recording plays on its measure's clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>

#include "JumpingRecordings.h"
#include "MediaTestSupport.h"
#include "PageExportSetup.h"
#include "base/StringHelpers.h"
#include "editor/mainwnd/MainWnd.h"
#include "media/MediaProbe.h"
#include "media/MergeExport.h"

using namespace mediatest;

namespace {

constexpr double kFrame = 0.04;

enum class JumpFamily { Cut, Split, Gif, Adjust, Merge, CopyMerge, PoolMerge, Cover, Music, Watermark, Screenshots };

const char* JumpFamilyName(JumpFamily family)
{
    static const char* const names[] = { "Cut",   "Split", "Gif",   "Adjust",    "Merge",      "CopyMerge",
                                         "PoolMerge", "Cover", "Music", "Watermark", "Screenshots" };
    return names[static_cast<int>(family)];
}

// The recording, its measure and when each of its frames plays, made and read once a process.
struct MeasuredRecording {
    std::wstring path;
    StreamEnds ends;
    std::vector<double> frames;
    std::wstring lengthMs;
};

const MeasuredRecording& TheRecording()
{
    static const MeasuredRecording recording = [] {
        MeasuredRecording made;
        made.path = RecorderJumps();
        made.ends = MediaProbe::MeasureStreams(made.path);
        made.frames = FramePlayTimes(made.path, made.ends);
        made.lengthMs = std::to_wstring(std::lround(made.ends.Seconds() * 1000));
        return made;
    }();
    return recording;
}

class RecorderJumpExport : public PageExportTest, public testing::WithParamInterface<JumpFamily> {
protected:
    RecorderJumpExport() : PageExportTest(L"app ", L"out ") {}
    void SetUp() override
    {
        PageExportTest::SetUp();
        ASSERT_FALSE(TheRecording().path.empty());
        ASSERT_EQ(TheRecording().frames.size(), static_cast<size_t>(kRecorderFrames));
        ASSERT_TRUE(ShipSilentTrack(m_appFolder));
        std::filesystem::create_directories(Narrow(m_appFolder + L"TempMerge"));
    }

    std::wstring Output() const { return m_outFolder + L"/out.mp4"; }
    // Where each flash plays on the recording's clock.
    static std::vector<double> Marks()
    {
        std::vector<double> marks;
        for (const double at : kRecorderMarks)
            marks.push_back(TheRecording().ends.pictureStart + at);
        return marks;
    }
    // The first frame that plays at or after `seconds` of the recording.
    static int FrameAt(double seconds) { return mediatest::FrameAt(TheRecording().frames, seconds); }
    // Where a clip of the recording starts in a join: at its picture, which starts within an
    // encoder's delay of its sound.
    static double ClipStart() { return ClipStartSeconds(TheRecording().ends); }
    static double Clip() { return TheRecording().ends.picture - ClipStart(); }

    // Each picture of `path` from its `skip`th on shows the frames `first`, first + step, ... up to
    // `last`, each once (a picture repeated to fill a faster rate counts once), in order.
    static void ExpectPictures(const std::wstring& path, int first, int last, int step = 1, size_t skip = 0)
    {
        std::vector<int> shown = NumbersShown(path);
        ASSERT_GT(shown.size(), skip) << Narrow(path);
        shown.erase(shown.begin(), shown.begin() + static_cast<long>(skip));
        shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
        std::vector<int> wanted;
        for (int frame = first; frame <= last; frame += step)
            wanted.push_back(frame % 256);
        const auto differ = std::mismatch(shown.begin(), shown.end(), wanted.begin(), wanted.end());
        EXPECT_EQ(shown, wanted) << Narrow(path) << ": from picture " << differ.first - shown.begin() << ", "
                                 << (differ.first == shown.end() ? -1 : *differ.first) << " where "
                                 << (differ.second == wanted.end() ? -1 : *differ.second) << " was wanted";
    }
    // The output flashes at each of `at` seconds, within a frame of `rate`, with a beep under
    // each flash where it has sound.
    static void ExpectMarks(const std::wstring& path, const std::vector<double>& at, double rate, bool sound = true)
    {
        const Moments moments = FlashesAndBeeps(path);
        const double frame = 1 / rate + 0.01;
        ASSERT_EQ(moments.flashes.size(), at.size()) << Narrow(path);
        ASSERT_EQ(moments.beeps.size(), sound ? at.size() : 0u) << Narrow(path);
        for (size_t i = 0; i < at.size(); ++i) {
            EXPECT_NEAR(moments.flashes[i], at[i], frame) << Narrow(path) << " flash " << i;
            if (sound) {
                EXPECT_NEAR(moments.beeps[i], moments.flashes[i], frame) << Narrow(path) << " beep " << i;
            }
        }
    }
    // The marks of the recording between `from` and `to` on its clock, from `from` on.
    static std::vector<double> MarksWithin(double from, double to, double after = 0)
    {
        std::vector<double> within;
        for (const double mark : Marks())
            if (mark >= from && mark < to)
                within.push_back(after + mark - from);
        return within;
    }

    ExportOutcome Merge(MergeRows& rows, bool mixed)
    {
        if (mixed) {
            rows.paths[1] = m_appFolder + L"copy.other";
            std::filesystem::create_symlink(Narrow(TheRecording().path), Narrow(rows.paths[1]));
        }
        m_main.m_mergePage.m_pMergeList = &rows;
        return m_main.FinishPageExport(m_main.ExportMerged(m_main.TakeJobInput(m_main.m_exportInfo)));
    }

    static ClipExportEntry Entry(int kind) { return ClipEntry(kind, TheRecording().path, TheRecording().lengthMs); }
    // A picture made by the encoder from `input`.
    std::wstring Picture(const std::string& name, const std::string& input)
    {
        const std::string path = Narrow(m_appFolder) + name;
        EXPECT_TRUE(Shell("ffmpeg -nostdin -loglevel error -y " + input + " -frames:v 1 " + ShellQuoted(path)));
        return Wide(path);
    }
};

}  // namespace

TEST_P(RecorderJumpExport, EveryPictureAndItsSoundInPlace)
{
    const std::wstring& source = TheRecording().path;
    const double pictureStart = TheRecording().ends.pictureStart;
    switch (GetParam()) {
    case JumpFamily::Cut: {  // across all three jumps
        m_main.m_cutPage.m_strCutFile = source;
        LoadCutSource(m_main, L"160", L"120");
        m_main.m_cutPage.m_nCutDurationMs = std::chrono::milliseconds(std::wcstol(TheRecording().lengthMs.c_str(), nullptr, 10));
        m_view.SetCutRange(1.0, 5.6);
        m_view.sliders[L"SoundSlider"] = 50;
        ASSERT_EQ(m_main.FinishPageExport(m_main.ExportCut(m_main.TakeJobInput(m_main.m_exportInfo))), ExportOutcome::Succeeded);
        ExpectPictures(Output(), FrameAt(1.0), FrameAt(5.6) - 1);
        ExpectMarks(Output(), MarksWithin(1.0, 5.6), 25);
        break;
    }
    case JumpFamily::Split: {
        const int lengthMs = std::wcstol(TheRecording().lengthMs.c_str(), nullptr, 10);
        m_main.m_splitPage.m_strSplitFile = source;
        m_main.m_splitPage.m_nSplitDuration = std::chrono::milliseconds(lengthMs);
        m_main.m_splitPage.m_strSplitInfo = L"25";
        m_view.splitTasks = { { L"2-2", L"half" } };
        ASSERT_EQ(m_main.FinishPageExport(m_main.ExportSplit(m_main.TakeJobInput(m_main.m_exportInfo))), ExportOutcome::Succeeded);
        const std::map<int, std::wstring> parts = NumberedFiles(m_outFolder);
        ASSERT_EQ(parts.size(), 2u);
        const double half = (lengthMs / 2) / 1000.0;
        ExpectPictures(parts.begin()->second, 0, FrameAt(half) - 1);
        ExpectPictures(parts.rbegin()->second, FrameAt(half), kRecorderFrames - 1);
        ExpectMarks(parts.begin()->second, MarksWithin(0, half), 25);
        ExpectMarks(parts.rbegin()->second, MarksWithin(half, 2 * half), 25);
        break;
    }
    case JumpFamily::Gif: {  // from where the picture starts, every frame; no sound
        FakeGifRow row;
        PageExport gif(m_appFolder, m_appFolder, m_outFolder);
        gif.QueueGif(row, source, L"25", TheRecording().lengthMs);
        ASSERT_EQ(gif.main.ExportGif(gif.Input()), ExportOutcome::Succeeded);
        const std::wstring output = m_outFolder + L"/anim.gif";
        ExpectPictures(output, 0, kRecorderFrames - 1);
        ExpectMarks(output, MarksWithin(pictureStart, 100), 25, false);
        break;
    }
    case JumpFamily::Adjust: {  // at twice the speed: every other frame
        m_main.m_adjustPage.m_strAdjustSourcePath = source;
        m_main.m_adjustPage.m_strAdjustWidth = L"160";
        m_main.m_adjustPage.m_strAdjustHeight = L"120";
        m_main.m_adjustPage.m_nAdjustDuration = std::chrono::milliseconds(std::wcstol(TheRecording().lengthMs.c_str(), nullptr, 10));
        m_view.fields = { { L"Comspin", L"原始" }, { L"VideoAcpect", L"原始" }, { L"Speed", L"2.0x" } };
        ASSERT_EQ(m_main.FinishPageExport(m_main.ExportAdjusted(m_main.TakeJobInput(m_main.m_exportInfo))), ExportOutcome::Succeeded);
        const std::vector<int> shown = NumbersShown(Output());
        ASSERT_FALSE(shown.empty());
        ExpectPictures(Output(), shown.front(), kRecorderFrames - 1 - (kRecorderFrames - 1 - shown.front()) % 2, 2);
        std::vector<double> marks = Marks();
        for (double& mark : marks)
            mark /= 2;
        ExpectMarks(Output(), marks, 25);
        break;
    }
    case JumpFamily::Merge:
    case JumpFamily::CopyMerge:
    case JumpFamily::PoolMerge: {  // two copies, each whole from its picture, at the join's rate
        MergeRows rows({ source, source }, TheRecording().lengthMs);
        if (GetParam() == JumpFamily::CopyMerge) {
            m_main.m_mergePage.m_mergeInputs = std::shared_ptr<MergeListView>(std::shared_ptr<MergeListView>(), &rows);  // not owned
            m_main.m_mergePage.m_mergeTotal = std::chrono::milliseconds(2 * std::wcstol(TheRecording().lengthMs.c_str(), nullptr, 10));
            ASSERT_TRUE(m_main.MergeThroughTransportStreams(Output()));
        } else {
            ASSERT_EQ(Merge(rows, GetParam() == JumpFamily::PoolMerge), ExportOutcome::Succeeded);
        }
        const double rate = GetParam() == JumpFamily::PoolMerge ? kConvertedForm.rate : kJoinedForm.rate;
        std::vector<double> marks = MarksWithin(ClipStart(), 100);
        for (const double mark : MarksWithin(ClipStart(), 100, Clip()))
            marks.push_back(mark);
        ExpectMarks(Output(), marks, rate);
        if (GetParam() == JumpFamily::PoolMerge)
            break;  // 24 pictures a second hold some of the recording's 25, not every one
        std::vector<int> shown = NumbersShown(Output());
        shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
        std::vector<int> wanted;
        for (int copy = 0; copy < 2; ++copy)
            for (int frame = 0; frame < kRecorderFrames; ++frame)
                wanted.push_back(frame);
        EXPECT_EQ(shown, wanted);
        break;
    }
    case JumpFamily::Cover: {  // a second of a grey picture, then the clip whole from its picture
        FakeClipRow row(L"160x120", false);
        ClipExportEntry entry = Entry(kClipCover);
        entry.coverDuration = std::chrono::seconds(1);
        entry.coverPicture = Picture("cover.png", "-f lavfi -i color=c=gray:size=160x120");
        ASSERT_TRUE(ExportClipRow(row, entry));
        ExpectPictures(row.output, 0, kRecorderFrames - 1, 1, 25);
        ExpectMarks(row.output, MarksWithin(ClipStart(), 100, 1), 25);
        break;
    }
    case JumpFamily::Music: {  // a quiet tone laid over a second of the clip
        FakeClipRow row(L"160x120", false);
        ClipExportEntry entry = Entry(kClipMusic);
        entry.musicPath = Picture("music.wav", "-f lavfi -i \"aevalsrc='0.02*sin(2*PI*6000*t)':s=44100:d=3\"");
        entry.musicStart = 0;
        entry.musicEnd = 3;
        entry.placeStart = 0.5f;
        entry.placeEnd = 1.5f;
        ASSERT_TRUE(ExportClipRow(row, entry));
        ExpectPictures(row.output, 0, kRecorderFrames - 1);
        ExpectMarks(row.output, Marks(), 25);
        break;
    }
    case JumpFamily::Watermark: {  // a small mark in a corner, away from the frames' numbers
        FakeClipRow row(L"160x120", false);
        ClipExportEntry entry = Entry(kClipWatermark);
        entry.watermarkPicture = Picture("mark.png", "-f lavfi -i \"color=c=black@0:size=160x120,format=rgba,"
                                                     "drawbox=x=4:y=4:w=12:h=12:c=red:t=fill\"");
        ASSERT_TRUE(ExportClipRow(row, entry));
        ExpectPictures(row.output, 0, kRecorderFrames - 1);
        ExpectMarks(row.output, Marks(), 25);
        break;
    }
    case JumpFamily::Screenshots: {  // a picture just after each jump, and one before the first
        const double at[] = { 0.5, 1.6, 3.1, 4.6, 5.9 };
        std::vector<std::wstring> times;
        for (const double seconds : at)
            times.push_back(FormatWide(L"%.2f", seconds));
        FramesList list(times);
        m_main.m_pScreenshotList = &list;
        m_main.m_shotPage.m_strScreenshotSource = source;
        m_main.m_shotPage.m_strScreenshotWidth = L"160";
        m_main.m_shotPage.m_strScreenshotHeight = L"120";
        m_view.fields[L"PicScaling"] = L"100%";
        ASSERT_EQ(m_main.FinishPageExport(m_main.ExportScreenshots(m_main.TakeJobInput(m_main.m_exportInfo))), ExportOutcome::Succeeded);
        std::map<int, std::wstring> pictures;  // "image<n>.png" by n
        for (const auto& entry : std::filesystem::directory_iterator(Narrow(m_outFolder)))
            pictures[std::atoi(entry.path().filename().string().c_str() + 5)] = Wide(entry.path().string());
        ASSERT_EQ(pictures.size(), std::size(at));
        size_t i = 0;
        for (const auto& [number, picture] : pictures) {
            EXPECT_EQ(NumberInFirstPicture(picture), FrameAt(at[i])) << at[i] << " s";
            ++i;
        }
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(Families, RecorderJumpExport,
                         testing::Values(JumpFamily::Cut, JumpFamily::Split, JumpFamily::Gif, JumpFamily::Adjust, JumpFamily::Merge,
                                         JumpFamily::CopyMerge, JumpFamily::PoolMerge, JumpFamily::Cover, JumpFamily::Music,
                                         JumpFamily::Watermark, JumpFamily::Screenshots),
                         [](const testing::TestParamInfo<JumpFamily>& info) { return std::string(JumpFamilyName(info.param)); });
