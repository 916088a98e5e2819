// Recordings whose clock jumps: two MPEG-TS recordings joined byte by byte, the second written with
// a later clock (a jump forward) or an earlier one (a jump back). They are measured, pictured and
// exported as they play, as ffmpeg reads them: one recording after the other.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

#include "JumpingRecordings.h"
#include "MediaTestSupport.h"
#include "PageExportSetup.h"
#include "base/StringHelpers.h"
#include "editor/mainwnd/MainWnd.h"
#include "media/CommandText.h"
#include "media/MediaProbe.h"
#include "media/MergeExport.h"
#include "media/ShownFrameTime.h"
#include "support/NumberedFrames.h"

using namespace mediatest;

namespace {

constexpr double kFrame = kRecordingFrame;

// How long ffmpeg plays the file: where its reading of every stream ends.
double EncoderReadSeconds(const std::wstring& path)
{
    const std::vector<std::string> lines = ShellLines("ffmpeg -nostdin -i " + ShellQuoted(Narrow(path))
                                                      + " -map 0 -f null - 2>&1 | tr '\\r' '\\n' | grep -o 'time=[0-9:.]*' | tail -1");
    int hours = 0, minutes = 0;
    double seconds = 0;
    if (lines.empty() || std::sscanf(lines.back().c_str(), "time=%d:%d:%lf", &hours, &minutes, &seconds) != 3)
        return -1;
    return hours * 3600 + minutes * 60 + seconds;
}

// When ffmpeg shows each picture of the file, in seconds from its first packet, in the order it
// decodes them. Read with its sound: a picture read alone counts from its own first packet.
std::vector<double> EncoderFrameTimes(const std::wstring& path)
{
    std::vector<double> times;
    for (const std::string& line : ShellLines("ffmpeg -nostdin -hide_banner -i " + ShellQuoted(Narrow(path))
                                              + " -vf showinfo -f null - 2>&1 | grep -o 'pts_time:[0-9.]*'"))
        times.push_back(std::atof(line.c_str() + 9));
    return times;
}

// The pages' exports of a source, into a folder of the test's own.
class ClockJumpExport : public PageExportTest {
protected:
    ClockJumpExport() : PageExportTest(L"app ", L"out ") {}

    std::wstring Output() const { return m_outFolder + L"/out.mp4"; }
    // The picture and the sound of `path` each last `seconds`, within two frames.
    static void ExpectBothLast(const std::wstring& path, double seconds)
    {
        const OutputInfo info = Probe(path);
        EXPECT_NEAR(info.videoSeconds, seconds, 2 * kFrame) << Narrow(path);
        EXPECT_NEAR(info.audioSeconds, seconds, 2 * kFrame) << Narrow(path);
    }
    // The cut page's export of `source` (width x height, 4:3 at 25 fps) from `start` to `end`
    // seconds, with its sound.
    void ExportCut(const std::wstring& source, const wchar_t* width, const wchar_t* height, double start, double end)
    {
        m_main.m_cutPage.m_strCutFile = source;
        LoadCutSource(m_main, width, height);
        m_view.SetCutRange(start, end);
        m_view.sliders[L"SoundSlider"] = 50;
        ASSERT_EQ(m_main.FinishPageExport(m_main.ExportCut(m_main.TakeJobInput(m_main.m_exportInfo))), ExportOutcome::Succeeded)
            << (m_messages.Messages().empty() ? "" : Narrow(m_messages.Messages().back()));
    }
};

}  // namespace

TEST(ClockJump, ARecordingIsMeasuredAsItPlaysAcrossAJumpEitherWay)
{
    struct Case {
        std::wstring path;
        double stamped;  // where the second recording's clock starts
    };
    // Half a second back is a jump too: the encoder starts its clock again there.
    for (const Case& c : { Case { JumpsForward(), 4000 }, Case { JumpsBack(), 10 }, Case { JumpsBackHalfASecond(), 103.5 } }) {
        const std::wstring& path = c.path;
        SCOPED_TRACE(Narrow(path));
        ASSERT_FALSE(path.empty());
        const StreamEnds ends = MediaProbe::MeasureStreams(path);
        ASSERT_EQ(ends.segments.size(), 2u);
        EXPECT_TRUE(ends.ClockJumps());
        const double read = EncoderReadSeconds(path);
        EXPECT_NEAR(ends.Seconds(), read, 2 * kFrame) << "ffmpeg reads " << read << " s";
        // Every frame, and at most the first recording's sound playing on past its last picture.
        EXPECT_GE(ends.PictureSeconds(), 2 * kRecordingFrames * kFrame - 0.001);
        EXPECT_LE(ends.PictureSeconds(), 2 * kRecordingFrames * kFrame + 2 * kFrame);
        // The second recording plays where the first ends, from its own first timestamp.
        const ClockSegment& second = ends.segments[1];
        EXPECT_NEAR(second.playStart, kRecordingFrames * kFrame, 2 * kFrame);
        // Each picture plays when ffmpeg plays it: the picture, whose packet shows the jump first,
        // runs on without a gap, though the first recording's sound ends after its last picture
        // and the second's starts before its first (together a frame apart).
        const std::vector<double> measured = FramePlayTimes(path, ends), encoder = EncoderFrameTimes(path);
        ASSERT_EQ(measured.size(), encoder.size());
        for (size_t i = 0; i < measured.size(); ++i)
            ASSERT_NEAR(measured[i], encoder[i], 0.001) << "frame " << i;
        EXPECT_NEAR(measured[kRecordingFrames] - measured[kRecordingFrames - 1], kFrame, 0.001);
        EXPECT_GT(second.firstByte, 0);
        EXPECT_EQ(ends.segments[0].endByte, second.firstByte);
        EXPECT_NEAR(std::fmod(second.fileStart, ends.clockWrap), c.stamped + 1.4, 0.1);  // the muxer's 1.4 s delay
        EXPECT_EQ(FramePlayTimes(path, ends).size(), 2u * kRecordingFrames);
    }
}

// A recording as a recorder writes it, in one muxer run whose clock jumps on, back and on, the
// picture's clock and the sound's jumping at their own bytes: every picture plays one frame after
// the one before, across each jump, and the sound with it; the encoder reads it by parts of one
// clock each, none starting before the one before it.
TEST(ClockJump, ARecordingAsARecorderWritesItIsMeasuredAsItPlays)
{
    for (const bool bFrames : { false, true }) {
        SCOPED_TRACE(bFrames ? "with B-frames" : "without B-frames");
        const std::wstring path = RecorderJumps(bFrames);
        ASSERT_FALSE(path.empty());
        const StreamEnds ends = MediaProbe::MeasureStreams(path);
        ASSERT_EQ(ends.segments.size(), 4u);
        // Some bytes hold one stream's packets of a stretch among the other's of the stretch before.
        EXPECT_TRUE(std::any_of(ends.parts.begin(), ends.parts.end(), [](const StretchPart& part) { return part.streamIds.size() == 1; }));
        const std::vector<double> times = FramePlayTimes(path, ends);
        ASSERT_EQ(times.size(), static_cast<size_t>(kRecorderFrames));
        for (size_t i = 1; i < times.size(); ++i)
            ASSERT_NEAR(times[i] - times[i - 1], kFrame, 0.001) << "frame " << i;
        EXPECT_NEAR(ends.PictureSeconds(), kRecorderFrames * kFrame, 0.001);
        // The sound starts a moment before the picture, as the encoder's priming puts it, and
        // keeps that distance through every stretch.
        EXPECT_NEAR(ends.pictureStart - ends.soundStart, 0.023, 0.002);
        EXPECT_NEAR(ends.sound - ends.soundStart, kRecorderFrames * kFrame, 2 * kFrame);
        for (size_t j = 1; j < ends.parts.size(); ++j)
            EXPECT_GE(ends.parts[j].playStart, ends.parts[j - 1].playStart) << "part " << j;
    }
}

// The picture a paused preview shows for a time, and the time of a shown picture, are found in the
// recording the time plays in: after a jump back, 5.0 s is frame 124 or so of the second recording,
// not the first recording's picture at its own timestamp.
TEST(ClockJump, APictureDecodedAtATimeIsThePictureThatPlaysThen)
{
    for (const std::wstring& path : { JumpsForward(), JumpsBack() }) {
        SCOPED_TRACE(Narrow(path));
        const StreamEnds ends = MediaProbe::MeasureStreams(path);
        const std::vector<double> times = FramePlayTimes(path, ends);
        ASSERT_EQ(times.size(), 2u * kRecordingFrames);
        for (const double seconds : { 1.5, 4.5, 5.02, 7.3 }) {
            SCOPED_TRACE(seconds);
            const int64_t ms = std::llround(seconds * 1000);
            const std::shared_ptr<VideoFrame> picture = DecodePictureAt(Narrow(path), ms, ends, { 160, 120 }, 0);
            ASSERT_NE(picture, nullptr);
            const int frame = FrameAt(times, ms / 1000.0);
            EXPECT_EQ(NumberShown(*picture), frame);
            EXPECT_NEAR(picture->ms, times[frame] * 1000, 1.0);
            const std::optional<int64_t> found = TimeOf(MatchShownFrame(Narrow(path), *picture, ms, kShownFrameReachMs, &ends));
            ASSERT_TRUE(found.has_value());
            EXPECT_NEAR(*found, times[frame] * 1000, 1.0);
        }
    }
}

// A cut of 4.5 to 6 s of the file whose clock goes back at 4 s starts at the picture that plays at
// 4.5 s and lasts 1.5 s, its sound with it.
TEST_F(ClockJumpExport, ACutAfterAJumpBackStartsAtThePictureChosen)
{
    const std::wstring source = JumpsBack();
    const StreamEnds ends = MediaProbe::MeasureStreams(source);
    ExportCut(source, L"160", L"120", 4.5, 6.0);
    if (HasFatalFailure())
        return;
    const std::vector<double> times = FramePlayTimes(source, ends);
    EXPECT_EQ(NumberInFirstPicture(Output()), FrameAt(times, 4.5));
    ExpectBothLast(Output(), 1.5);
}

// Split in two, the file whose clock goes back gives two whole halves: the first from frame 0, the
// second from the picture that plays at the half, on to the last frame.
TEST_F(ClockJumpExport, ASplitInTwoAcrossAJumpBackGivesTwoWholeParts)
{
    const std::wstring source = JumpsBack();
    const StreamEnds ends = MediaProbe::MeasureStreams(source);
    const int lengthMs = static_cast<int>(std::lround(ends.Seconds() * 1000));
    m_main.m_splitPage.m_strSplitFile = source;
    m_main.m_splitPage.m_nSplitDuration = std::chrono::milliseconds(lengthMs);
    m_main.m_splitPage.m_strSplitInfo = L"25";
    m_view.splitTasks = { { L"2-2", L"half" } };
    ASSERT_EQ(m_main.FinishPageExport(m_main.ExportSplit(m_main.TakeJobInput(m_main.m_exportInfo))), ExportOutcome::Succeeded)
        << (m_messages.Messages().empty() ? "" : Narrow(m_messages.Messages().back()));
    const std::map<int, std::wstring> parts = NumberedFiles(m_outFolder);
    ASSERT_EQ(parts.size(), 2u);
    const std::wstring first = parts.begin()->second, second = parts.rbegin()->second;
    const double half = (lengthMs / 2) / 1000.0;
    const std::vector<double> times = FramePlayTimes(source, ends);
    EXPECT_EQ(NumberInFirstPicture(first), 0);
    EXPECT_EQ(NumberInFirstPicture(second), FrameAt(times, half));
    EXPECT_EQ(NumberInLastPicture(second), 2 * kRecordingFrames - 1);
    for (const std::wstring& part : { first, second }) {
        const OutputInfo info = Probe(part);
        EXPECT_NEAR(info.videoSeconds, half, 2 * kFrame) << Narrow(part);
        EXPECT_NEAR(info.audioSeconds, half, 2 * kFrame) << Narrow(part);
    }
}

// At twice the speed, the flash and the beep one second after the jump back stay together, at half
// the time they play at in the source.
TEST_F(ClockJumpExport, AnAdjustAtTwiceTheSpeedKeepsTheBeepUnderTheFlashAfterAJump)
{
    const std::wstring source = FlashAfterAJumpBack();
    const StreamEnds ends = MediaProbe::MeasureStreams(source);
    ASSERT_TRUE(ends.ClockJumps());
    const Moments before = FlashesAndBeeps(source);
    ASSERT_EQ(before.flashes.size(), 1u);
    m_main.m_adjustPage.m_strAdjustSourcePath = source;
    m_main.m_adjustPage.m_strAdjustWidth = L"160";
    m_main.m_adjustPage.m_strAdjustHeight = L"120";
    m_main.m_adjustPage.m_nAdjustDuration = std::chrono::milliseconds(std::lround(ends.Seconds() * 1000));
    m_view.fields = { { L"Comspin", L"原始" }, { L"VideoAcpect", L"原始" }, { L"Speed", L"2.0x" } };
    ASSERT_EQ(m_main.FinishPageExport(m_main.ExportAdjusted(m_main.TakeJobInput(m_main.m_exportInfo))), ExportOutcome::Succeeded);
    const Moments after = FlashesAndBeeps(Output());
    ASSERT_EQ(after.flashes.size(), 1u);
    ASSERT_EQ(after.beeps.size(), 1u);
    EXPECT_NEAR(after.beeps[0], after.flashes[0], kFrame);
    EXPECT_NEAR(after.flashes[0], before.flashes[0] / 2, 2 * kFrame);
    EXPECT_NEAR(Probe(Output()).videoSeconds, ends.PictureSeconds() / 2, 2 * kFrame);
}

// A recording of 500 stretches is read as it plays through a list of them too long to be one of the
// encoder's arguments (the system refuses one of 128 KiB): a cut of 10 s of it is 10 s of picture and
// sound.
TEST_F(ClockJumpExport, ACutOfARecordingOfHundredsOfStretches)
{
    const std::wstring source = HundredsOfStretches();
    ASSERT_FALSE(source.empty());
    const StreamEnds ends = MediaProbe::MeasureStreams(source);
    EXPECT_EQ(ends.segments.size(), 500u);
    EXPECT_GE(ends.Seconds(), 500);  // each a second of picture, its sound a little longer
    ExportCut(source, L"64", L"48", 300.5, 310.5);
    if (!HasFatalFailure())
        ExpectBothLast(Output(), 10);
}

// A recording of 500 stretches as a recorder writes it, each stream's clock jumping at its own
// byte: the merge joins it whole, every second of its picture with its sound.
TEST_F(ClockJumpExport, AMergeOfARecordingOfHundredsOfStretchesAsARecorderWritesIt)
{
    const std::wstring source = RecorderOfHundredsOfStretches();
    ASSERT_FALSE(source.empty());
    const StreamEnds ends = MediaProbe::MeasureStreams(source);
    EXPECT_EQ(ends.segments.size(), 500u);
    EXPECT_NEAR(ends.PictureSeconds(), 500, kFrame);
    MergeRows row({ source }, std::to_wstring(std::lround(ends.Seconds() * 1000)), L"64x48");
    m_main.m_mergePage.m_pMergeList = &row;
    ASSERT_EQ(m_main.FinishPageExport(m_main.ExportMerged(m_main.TakeJobInput(m_main.m_exportInfo))), ExportOutcome::Succeeded)
        << (m_messages.Messages().empty() ? "" : Narrow(m_messages.Messages().back()));
    ExpectBothLast(Output(), ends.picture - ClipStartSeconds(ends));
}

// A merge of two copies of the recording whose clock goes back, and a cover row of it after a 1 s
// cover, play it as the pages do: its flash and beep one second after the jump, in each copy and
// past the cover, together.
TEST_F(ClockJumpExport, AMergeAndACoverRowPlayTheRecordingAsThePagesDo)
{
    const std::wstring source = FlashAfterAJumpBack();
    const StreamEnds ends = MediaProbe::MeasureStreams(source);
    ASSERT_TRUE(ends.ClockJumps());
    ASSERT_TRUE(ShipSilentTrack(m_appFolder));
    const std::wstring lengthMs = std::to_wstring(std::lround(ends.Seconds() * 1000));
    // Where the flash plays on the clip's clock (from its first sound or picture), and how long the
    // clip plays in a join.
    const double flash = ends.segments[1].playStart + 1 - ClipStartSeconds(ends);
    const double clip = ends.picture - ClipStartSeconds(ends);
    // Each flash within a frame of its place, and its beep within half a frame of it (and the
    // sound's 10 ms reading): read whole, the recording's picture came a frame before its sound.
    const auto expectTogether = [](const std::wstring& output, double frame, const std::vector<double>& at) {
        const Moments moments = FlashesAndBeeps(output);
        ASSERT_EQ(moments.flashes.size(), at.size());
        ASSERT_EQ(moments.beeps.size(), at.size());
        for (size_t i = 0; i < at.size(); ++i) {
            EXPECT_NEAR(moments.flashes[i], at[i], frame + 0.01) << i;
            EXPECT_NEAR(moments.beeps[i], moments.flashes[i], frame / 2 + 0.01) << i;
        }
    };
    MergeRows rows({ source, source }, lengthMs);
    m_main.m_mergePage.m_pMergeList = &rows;
    ASSERT_EQ(m_main.FinishPageExport(m_main.ExportMerged(m_main.TakeJobInput(m_main.m_exportInfo))), ExportOutcome::Succeeded);
    expectTogether(Output(), 1.0 / kJoinedForm.rate, { flash, clip + flash });

    FakeClipRow row(L"160x120", false);
    ExportCoverRow(row, source, lengthMs, L"25", std::chrono::seconds(1), Fixture("red.png"));
    ASSERT_TRUE(row.succeeded);
    expectTogether(EncoderPath(row.output), kFrame, { 1 + flash });
}
