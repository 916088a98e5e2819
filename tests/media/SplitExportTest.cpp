#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cwchar>
#include <filesystem>
#include <thread>

#include "MediaTestSupport.h"
#include "PageExportSetup.h"
#include "media/FailureCause.h"
#include "media/SplitPlan.h"
#include "editor/dialogs/ShowProgress.h"
#include "editor/mainwnd/MainWnd.h"

using namespace mediatest;

namespace {

const std::wstring kSplitDone = L"您的视频文件已分割完成，需要现在打开吗？";

class SplitExportTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_outFolder = TestOwnFolder(L"分割 out");
        m_main.m_strEncoder = L"ffmpeg.exe";
        m_main.m_pPageView = &m_view;
        m_main.m_splitPage.m_strSplitFile = Fixture("in put.mp4");
        m_main.m_splitPage.m_nSplitDuration = std::chrono::milliseconds(4000);
        m_main.m_splitPage.m_strSplitInfo = L"25";
        m_main.m_exportInfo.folder = m_outFolder.c_str();
        m_main.m_exportInfo.format = L"mp4";
    }

    std::map<int, std::wstring> Outputs() const { return NumberedFiles(m_outFolder); }

    std::wstring m_outFolder;
    FakePageView m_view;
    MessageRecorder m_messages;
    CMainWnd m_main;
};

}  // namespace

TEST_F(SplitExportTest, ByPointEqualPartsAndLength)
{
    m_view.splitTasks = { { L"1-1.500000", L"点" }, { L"2-2", L"B" }, { L"3-1.500000", L"C" } };
    ASSERT_EQ(m_main.FinishPageExport(m_main.ExportSplit(m_main.TakeJobInput(m_main.m_exportInfo))), ExportOutcome::Succeeded);
    const std::map<int, std::wstring> files = Outputs();
    ASSERT_EQ(files.size(), 7u);
    const double want[] = { 1.5, 2.5, 2.0, 2.0, 1.5, 1.5, 1.0 };
    int i = 0;
    int first = files.begin()->first;
    for (const auto& [number, path] : files) {
        SCOPED_TRACE(Narrow(path));
        EXPECT_EQ(number, first + i);  // numbered on, file after file
        const OutputInfo out = Probe(path);
        EXPECT_EQ(out.videoCodec, "h264");
        EXPECT_EQ(out.audioCodec, "aac");
        EXPECT_NEAR(out.durationSeconds, want[i], 0.1);
        ++i;
    }
    EXPECT_NE(files.begin()->second.find(L"点("), std::wstring::npos);
    EXPECT_EQ(m_main.m_hProgressWnd.load(), nullptr);

    // A second split job goes on counting from the last number.
    m_view.splitTasks = { { L"2-2", L"D" } };
    ASSERT_EQ(m_main.FinishPageExport(m_main.ExportSplit(m_main.TakeJobInput(m_main.m_exportInfo))), ExportOutcome::Succeeded);
    const std::map<int, std::wstring> after = Outputs();
    ASSERT_EQ(after.size(), 9u);
    EXPECT_EQ(after.rbegin()->first, first + 8);
    EXPECT_EQ(m_messages.Messages(), std::vector<std::wstring>({ kSplitDone, kSplitDone }));
}

// Another file loaded into the page after the launch, before the job has read anything: the job
// splits the file, length and rate it was launched with.
TEST_F(SplitExportTest, ReadsTheSourceAndLengthTakenAtItsLaunch)
{
    m_view.splitTasks = { { L"2-2", L"launched" } };
    const ExportJobInput input = m_main.TakeJobInput(m_main.m_exportInfo);
    m_main.m_splitPage.m_strSplitFile = Fixture("small.mp4");
    m_main.m_splitPage.m_nSplitDuration = std::chrono::milliseconds(1000);
    m_main.m_splitPage.m_strSplitInfo = L"30";
    ASSERT_EQ(m_main.FinishPageExport(m_main.ExportSplit(input)), ExportOutcome::Succeeded);
    const std::map<int, std::wstring> files = Outputs();
    ASSERT_EQ(files.size(), 2u);
    for (const auto& [number, path] : files) {
        SCOPED_TRACE(Narrow(path));
        const OutputInfo out = Probe(path);
        EXPECT_NEAR(out.durationSeconds, 2.0, 0.1);
        EXPECT_EQ(out.width, 320);
    }
}

// The refusal names the row whose task makes an empty piece, and says why.
TEST_F(SplitExportTest, ImpossibleTaskIsRefusedBeforeAnyRun)
{
    for (const wchar_t* bad : { L"2-0", L"3-0.000000", L"1-9.000000", L"1-0.000000" }) {
        SCOPED_TRACE(Narrow(bad));
        m_view.splitTasks = { { L"2-2", L"good" }, { bad, L"bad" } };
        EXPECT_EQ(m_main.FinishPageExport(m_main.ExportSplit(m_main.TakeJobInput(m_main.m_exportInfo))), ExportOutcome::Refused);
        EXPECT_TRUE(Outputs().empty());
        const std::wstring message = m_messages.Messages().back();
        EXPECT_NE(message.find(L"第2个分割任务（bad）"), std::wstring::npos) << Narrow(message);
        const int known = static_cast<int>(m_main.m_splitPage.m_nSplitDuration.count());
        EXPECT_NE(message.find(PlanSplitTask(bad, known).refusal), std::wstring::npos) << Narrow(message);
    }
    EXPECT_EQ(m_messages.Messages().size(), 4u);
    EXPECT_EQ(ChildProcessCount(), 0);
}

TEST_F(SplitExportTest, FailedPiecesAreCheckedAndRemoved)
{
    m_main.m_splitPage.m_strSplitFile = Fixture("notmedia.mp4");
    m_view.splitTasks = { { L"2-2", L"broken" } };
    EXPECT_EQ(m_main.FinishPageExport(m_main.ExportSplit(m_main.TakeJobInput(m_main.m_exportInfo))), ExportOutcome::Failed);
    EXPECT_TRUE(Outputs().empty());
    EXPECT_EQ(m_messages.Messages(), std::vector<std::wstring>({ L"视频文件分割失败，请您联系客服处理！" }));
}

TEST_F(SplitExportTest, CancelRemovesEveryFileOfTheJob)
{
    // One second, then 39: the cancel comes while the second file is made.
    m_main.m_strEncoder = RealTimeEncoder().c_str();
    m_main.m_splitPage.m_strSplitFile = Fixture("long.mp4");
    m_main.m_splitPage.m_nSplitDuration = std::chrono::milliseconds(40000);
    m_view.splitTasks = { { L"1-1.000000", L"long" } };
    const ExportJobInput input = m_main.TakeJobInput(m_main.m_exportInfo);
    CShowProgress progress(&m_main, input.stop);
    std::atomic<bool> finished { false };
    std::thread user([&] {
        while (!finished && m_main.m_fJobPercent.load() <= 51)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!finished)
            progress.Cancel();
    });
    const ExportOutcome outcome = m_main.FinishPageExport(m_main.ExportSplit(input));
    finished = true;
    user.join();
    EXPECT_EQ(outcome, ExportOutcome::Cancelled);
    EXPECT_TRUE(Outputs().empty());
    EXPECT_EQ(ChildProcessCount(), 0);
    EXPECT_TRUE(m_messages.Messages().empty());
}

// The first piece comes out; the second outgrows what the disk takes. The job fails as a whole,
// and the good first piece goes with it: a user would take it for the whole split.
TEST_F(SplitExportTest, FailedSplitLeavesNoneOfItsPieces)
{
    m_main.m_strEncoder = SizeLimitedEncoder(30000).c_str();
    m_view.splitTasks = { { L"1-0.500000", L"full disk" } };
    EXPECT_EQ(m_main.FinishPageExport(m_main.ExportSplit(m_main.TakeJobInput(m_main.m_exportInfo))), ExportOutcome::Failed);
    EXPECT_TRUE(Outputs().empty());
    // The encoder met the limit on its files' size, and said so.
    EXPECT_EQ(m_messages.Messages(), std::vector<std::wstring>({ FailureMessage(ExportFamily::Split, FailureCause::FileTooLarge) }));
}

// Sources whose shape the encoder does not take as it is: an odd picture size (H.264 in 4:2:0
// needs even sides) and a 25 fps source without sound, whose page shows the stand-in rate 24; and
// an odd size the settings name for the output. Every piece comes out, even-sized, at the
// source's own rate.
TEST_F(SplitExportTest, OddSizesAndSilentSourcesSplitAtTheirOwnRate)
{
    struct Case {
        std::string fixture;
        int durationMs;
        std::wstring pageRate;
        const wchar_t *namedWidth, *namedHeight;  // the settings' size, empty: the source's
        int width, height;
    } cases[] = {
        { "silent.mp4", 4000, L"24", L"", L"", 320, 240 },
        { "odd.mp4", 2000, L"25", L"", L"", 320, 240 },
        { "in put.mp4", 4000, L"25", L"161", L"121", 160, 120 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        std::filesystem::remove_all(Narrow(m_outFolder));
        std::filesystem::create_directories(Narrow(m_outFolder));
        m_main.m_splitPage.m_strSplitFile = Fixture(c.fixture);
        m_main.m_splitPage.m_nSplitDuration = std::chrono::milliseconds(c.durationMs);
        m_main.m_splitPage.m_strSplitInfo = c.pageRate;
        m_main.m_exportInfo.width = c.namedWidth;
        m_main.m_exportInfo.height = c.namedHeight;
        m_view.splitTasks = { { L"2-2", L"shape" } };
        EXPECT_EQ(m_main.FinishPageExport(m_main.ExportSplit(m_main.TakeJobInput(m_main.m_exportInfo))), ExportOutcome::Succeeded);
        const std::map<int, std::wstring> files = Outputs();
        EXPECT_EQ(files.size(), 2u);
        for (const auto& [number, path] : files) {
            const OutputInfo out = Probe(path);
            EXPECT_EQ(out.width, c.width);
            EXPECT_EQ(out.height, c.height);
            EXPECT_NEAR(out.frameRate, 25.0, 0.01);
            EXPECT_NEAR(out.durationSeconds, c.durationMs / 2000.0, 0.1);
        }
    }
}
