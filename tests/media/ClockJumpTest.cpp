// Recordings whose clock jumps: two MPEG-TS recordings joined byte by byte, the second written with
// a later clock (a jump forward) or an earlier one (a jump back). They are measured, pictured and
// exported as they play, as ffmpeg reads them: one recording after the other.

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "JumpingRecordings.h"
#include "MediaTestSupport.h"
#include "PageExportSetup.h"
#include "base/StringHelpers.h"
#include "editor/mainwnd/MainWnd.h"
#include "media/MediaProbe.h"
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

// The pages' exports of a source, into a folder of the test's own.
class ClockJumpExport : public PageExportTest {
protected:
    ClockJumpExport() : PageExportTest(L"app ", L"out ") {}

    std::wstring Output() const { return m_outFolder + L"/out.mp4"; }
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
        EXPECT_NEAR(second.playStart, ends.segments[0].seconds, 1e-9);
        EXPECT_NEAR(second.playStart, kRecordingFrames * kFrame, 2 * kFrame);
        EXPECT_GT(second.firstByte, 0);
        EXPECT_EQ(ends.segments[0].endByte, second.firstByte);
        EXPECT_NEAR(std::fmod(second.fileStart, ends.clockWrap), c.stamped + 1.4, 0.1);  // the muxer's 1.4 s delay
        EXPECT_EQ(FramePlayTimes(path, ends).size(), 2u * kRecordingFrames);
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
            const std::optional<int64_t> found = ShownFrameTimeMs(Narrow(path), *picture, ms, kShownFrameReachMs, &ends);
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
    m_main.m_cutPage.m_strCutFile = source;
    LoadCutSource(m_main, L"160", L"120");
    m_view.SetCutRange(4.5, 6.0);
    m_view.fields[L"cut_width"] = L"400";
    m_view.fields[L"cut_height"] = L"300";
    m_view.sliders[L"SoundSlider"] = 50;
    ASSERT_EQ(m_main.FinishPageExport(m_main.ExportCut(m_main.TakeJobInput(m_main.m_exportInfo))), ExportOutcome::Succeeded)
        << (m_messages.Messages().empty() ? "" : Narrow(m_messages.Messages().back()));
    const std::vector<double> times = FramePlayTimes(source, ends);
    EXPECT_EQ(NumberInFirstPicture(Output()), FrameAt(times, 4.5));
    const OutputInfo info = Probe(Output());
    EXPECT_NEAR(info.videoSeconds, 1.5, 2 * kFrame);
    EXPECT_NEAR(info.audioSeconds, 1.5, 2 * kFrame);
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
