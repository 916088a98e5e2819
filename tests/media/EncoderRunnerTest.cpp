#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "MediaTestSupport.h"
#include "editor/mainwnd/MainWnd.h"
#include "platform/Windows.h"

using namespace mediatest;

namespace {

// A stand-in encoder: prints status lines the way the real one does, in pieces.
std::wstring FakeEncoder()
{
    const std::string path = Folder() + "fake-encoder.sh";
    if (!std::filesystem::exists(path)) {
        std::ofstream(path) << R"SH(#!/bin/sh
case "$1" in
split)
  printf 'ffmpeg version fake\n  Duration: 00:00:04.00, start: 0.000000, bitrate: 10 kb/s\n'
  printf 'frame=1 time=00:0'; sleep 0.1; printf '0:01.00 bitrate=1k\r'
  sleep 0.1; printf 'frame=2 time=00:00:02.00 bit'; sleep 0.1; printf 'rate=1k\r'
  printf 'frame=3 time=00:00:03.00 bitrate=1k\r' ;;
past) printf 'frame=1 time=00:00:02.00 bitrate=1k\rframe=2 time=00:00:06.00 bitrate=1k\r'
  sleep 0.1; printf 'frame=3 time=00:00:09.00 bitrate=1k\r' ;;
na) printf 'frame=0 size=N/A time=N/A bitrate=N/A\rframe=0 time=00:00:00.00 bitrate=N/A\r' ;;
slow) printf 'frame=1 time=00:00:00.20 bitrate=1k\r'; sleep 0.1; printf 'frame=2 time=00:00:00.50 bitrate=1k\r' ;;
sized) printf 'frame=1 size=      12kB time=00:00:01.00 bitrate=1k\rframe=2 Lsize=      20kB time=00:00:02.50 bitrate=1k\n' ;;
fail) echo 'in.mp4: No such file or directory' >&2; exit 1 ;;
term) printf 'frame=1 time=00:00:01.00 bitrate=1k\r'; echo 'Exiting normally, received signal 15.' >&2; exit 255 ;;
full) printf 'frame=1 time=00:00:01.00 bitrate=1k\r'; echo 'av_interleaved_write_frame(): No space left on device' >&2
  echo 'Conversion failed!' >&2; exit 1 ;;
trailer) printf 'frame=9 time=00:00:03.00 bitrate=1k\r'; echo "Error writing trailer of $2: File too large" >&2
  i=0; while [ $i -lt 20 ]; do echo "[libx264 @ 0x1] statistics line $i" >&2; i=$((i+1)); done; exit 0 ;;
crash) printf 'frame=1 time=00:00:01.00 bitrate=1k\r'; kill -9 $$ ;;
stdin) [ "$(readlink /proc/$$/fd/0)" = /dev/null ] && printf 'time=00:00:01.00 bitrate=1k\r' ;;
hang) echo $$ > "$2"; printf 'time=00:00:01.00 bitrate=1k\r'; exec sleep 3600 ;;
esac
)SH";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    return Wide(path);
}

EncoderRunRequest FakeRun(const std::wstring& mode, EncoderJobKind job = EncoderJobKind::Page)
{
    EncoderRunRequest request;
    request.command = (L"\"" + FakeEncoder() + L"\" " + mode).c_str();
    request.durationSeconds = 4;
    request.job = job;
    return request;
}

// A GIF row that clears the GIF list as soon as its first percentage arrives.
class ClearingRow : public FakeGifRow {
public:
    explicit ClearingRow(CMainWnd& main) : m_main(main) {}
    void ShowProgress(float percent, const std::wstring& text) override
    {
        FakeGifRow::ShowProgress(percent, text);
        m_main.m_bGifRunning = 0;
    }

private:
    CMainWnd& m_main;
};

}  // namespace

TEST(EncoderRunner, ResultsOfFakeEncoder)
{
    CMainWnd main;
    struct Case { std::wstring mode; int want; };
    const Case cases[] = {
        { L"split", kEncoderRunProgressed },
        { L"na", kEncoderRunNoProgress },
        { L"fail", kEncoderRunNoProgress },
        { L"stdin", kEncoderRunProgressed },  // the encoder's input is the null device
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.mode));
        EXPECT_EQ(main.RunEncoderWithProgress(FakeRun(c.mode)), c.want);
    }
    EncoderRunRequest missing;
    missing.command = (WideFolder() + L"no-such-encoder -version").c_str();
    EXPECT_EQ(main.RunEncoderWithProgress(missing), kEncoderRunNotStarted);
    EXPECT_EQ(ChildProcessCount(), 0);
}

// How the encoder ended, as a job names a failure from it: its exit status (a signal counts) and the
// last lines it printed, among them an error met writing the file's end, after which it exits 0; an
// encoder a signal ended (killed, crashed, or stopped by one it caught) without naming a cause ended
// without finishing, and says how. And what it said of its file: how far it got, and how many bytes
// it wrote.
TEST(EncoderRunner, RecordsHowTheEncoderEnded)
{
    CMainWnd main;
    struct Case { std::wstring mode; int exitCode; bool failed; RunFailure why; EncoderAccount account; };
    const Case cases[] = {
        { L"split", 0, false, {}, { 3, -1 } },
        { L"sized", 0, false, {}, { 2.5, 20 * 1024 } },
        { L"na", 0, false, {}, { 0, -1 } },
        { L"fail", 1, true, {}, {} },  // it refused its command
        { L"term", 255, true, { FailureCause::EncoderEnded, L"详细信息：编码器以退出状态 255 结束" }, { 1, -1 } },
        { L"full", 1, true, { FailureCause::NoRoom, L"" }, { 1, -1 } },
        { L"trailer /stick/out.gif", 0, true, { FailureCause::FileTooLarge, L"" }, { 3, -1 } },
        { L"crash", 128 + SIGKILL, true, { FailureCause::EncoderEnded, L"详细信息：编码器被信号 9 (SIGKILL) 结束" }, { 1, -1 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.mode));
        EncoderRunRequest request = FakeRun(c.mode);
        request.outputPath = L"/stick/out.gif";
        const EncoderRunEnd end = main.RunEncoder(request);
        EXPECT_EQ(end.exitCode, c.exitCode);
        EXPECT_EQ(end.Failed(), c.failed);
        EXPECT_EQ(end.Why().cause, c.why.cause);
        EXPECT_EQ(end.Why().details, c.why.details);
        EXPECT_FLOAT_EQ(static_cast<float>(end.account.seconds), static_cast<float>(c.account.seconds));
        EXPECT_EQ(end.account.bytes, c.account.bytes);
        EXPECT_FALSE(end.stopped);
    }
    // A run its job stopped has not failed, whatever its encoder's end.
    const std::string pidFile = Folder() + "stopped.pid";
    EncoderRunRequest request = FakeRun(L"hang " + Wide(pidFile));
    request.stop.Stop();
    const EncoderRunEnd stopped = main.RunEncoder(request);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_FALSE(stopped.Failed());
    EncoderRunRequest missing;
    missing.command = (WideFolder() + L"no-such-encoder -version").c_str();
    EXPECT_TRUE(main.RunEncoder(missing).Failed());
    EXPECT_EQ(main.RunEncoder(missing).Why().cause, FailureCause::Unknown);  // it never ran: it did not end
    EXPECT_EQ(ChildProcessCount(), 0);
}

TEST(EncoderRunner, PercentagesOfOneShareOfTheJob)
{
    CMainWnd main;
    main.m_bGifRunning = 1;
    FakeGifRow row;
    EncoderRunRequest request = FakeRun(L"split", EncoderJobKind::GifList);
    request.partCount = 2;
    request.basePercent = 50;
    request.row = &row;
    ASSERT_EQ(main.RunEncoderWithProgress(request), kEncoderRunProgressed);
    // 1, 2 and 3 of 4 seconds in the second half, then the finished run completes its share.
    EXPECT_EQ(row.percents, std::vector<float>({ 62.5f, 75.0f, 87.5f, 100.0f }));
    EXPECT_EQ(row.lastText, L"100.00%");
    EXPECT_EQ(main.m_fJobPercent.load(), 0.0f);  // a row's run leaves the page percentage alone

    request.job = EncoderJobKind::Page;
    request.partCount = 1;
    request.basePercent = 0;
    ASSERT_EQ(main.RunEncoderWithProgress(request), kEncoderRunProgressed);
    EXPECT_EQ(main.m_fJobPercent.load(), 100.0f);

    // An encoder that reports past the expected length (a slowed-down run) stays in its share:
    // the second quarter of the job ends at 50 and never goes back.
    FakeGifRow slowed;
    request = FakeRun(L"past", EncoderJobKind::GifList);
    request.partCount = 4;
    request.basePercent = 25;
    request.row = &slowed;
    ASSERT_EQ(main.RunEncoderWithProgress(request), kEncoderRunProgressed);
    ASSERT_FALSE(slowed.percents.empty());
    EXPECT_EQ(slowed.percents.front(), 37.5f);
    EXPECT_TRUE(std::is_sorted(slowed.percents.begin(), slowed.percents.end()));
    EXPECT_EQ(*std::max_element(slowed.percents.begin(), slowed.percents.end()), 50.0f);

    // A slow encoder's positions under its first whole second move the percentage.
    FakeGifRow slow;
    request = FakeRun(L"slow", EncoderJobKind::GifList);
    request.row = &slow;
    ASSERT_EQ(main.RunEncoderWithProgress(request), kEncoderRunProgressed);
    EXPECT_EQ(slow.percents, std::vector<float>({ 5.0f, 12.5f, 100.0f }));
}

TEST(EncoderRunner, StoppedRunKillsAndReapsItsEncoder)
{
    // The GIF list is cleared after the first position; a cancel comes before any position.
    struct Case { const char* name; EncoderJobKind job; int want; };
    const Case cases[] = {
        { "GIF list cleared", EncoderJobKind::GifList, kEncoderRunProgressed },
        { "cancelled", EncoderJobKind::Page, kEncoderRunNoProgress },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMainWnd main;
        main.m_bGifRunning = 1;
        const std::string pidFile = Folder() + "hang.pid";
        std::filesystem::remove(pidFile);
        EncoderRunRequest request = FakeRun(L"hang " + Wide(pidFile), c.job);
        ClearingRow row(main);
        request.row = &row;
        const HWND progress = StandInProgressWindow();
        ASSERT_NE(progress, nullptr);
        main.SetProgressWindow(progress);
        if (c.job == EncoderJobKind::Page)
            request.stop.Stop();
        EXPECT_EQ(main.RunEncoderWithProgress(request), c.want);
        pid_t pid = 0;
        std::ifstream(pidFile) >> pid;
        // A cancel that came first ends the encoder as soon as it is started, maybe before it
        // wrote its id; a cleared list stops one that is running.
        if (c.job == EncoderJobKind::GifList) {
            ASSERT_GT(pid, 0);
        }
        if (pid > 0) {
            EXPECT_EQ(kill(pid, 0), -1);  // gone, and not left as a zombie either
            EXPECT_EQ(errno, ESRCH);
        }
        EXPECT_EQ(ChildProcessCount(), 0);
        // A cancel closes the progress window; a cleared GIF list has none to close.
        EXPECT_EQ(main.m_hProgressWnd.load() == nullptr, c.job == EncoderJobKind::Page);
        DestroyWindow(progress);
    }
}

// Two page jobs' runs side by side: stopping one job ends its own encoder at once (it is waiting
// for no status line) and leaves the other job's run going.
TEST(EncoderRunner, AStopReachesOnlyTheRunsOfItsOwnJob)
{
    CMainWnd main;
    struct Job {
        std::string pidFile;
        EncoderRunRequest request;
        std::thread thread;
        std::atomic<bool> ended { false };
        pid_t pid = 0;
    } jobs[2];
    for (int i = 0; i < 2; ++i) {
        Job& job = jobs[i];
        job.pidFile = Folder() + "own-stop-" + std::to_string(i) + ".pid";
        std::filesystem::remove(job.pidFile);
        job.request = FakeRun(L"hang " + Wide(job.pidFile));
        job.thread = std::thread([&main, &job] {
            main.RunEncoderWithProgress(job.request);
            job.ended = true;
        });
    }
    for (Job& job : jobs) {
        for (int i = 0; i < 1500 && job.pid <= 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::ifstream(job.pidFile) >> job.pid;
        }
        EXPECT_GT(job.pid, 0) << "an encoder never started";
    }
    jobs[0].request.stop.Stop();
    jobs[0].thread.join();
    EXPECT_EQ(kill(jobs[0].pid, 0), -1) << "the stopped job's encoder is gone";
    EXPECT_FALSE(jobs[1].ended) << "the other job's run was stopped too";
    EXPECT_EQ(kill(jobs[1].pid, 0), 0);
    jobs[1].request.stop.Stop();
    jobs[1].thread.join();
    EXPECT_EQ(ChildProcessCount(), 0);
}

// The job thread closes the progress window by posting WM_CLOSE to its handle, once, however
// many runs and clean-ups ask for it.
TEST(EncoderRunner, ProgressWindowIsClosedByHandleOnce)
{
    HWND window = StandInProgressWindow();
    ASSERT_NE(window, nullptr);
    CMainWnd main;
    main.SetProgressWindow(window);
    EncoderRunRequest request = FakeRun(L"split");
    request.closeProgressAtEnd = true;
    std::thread job([&] {
        main.RunEncoderWithProgress(request);
        main.CloseProgressWindow();  // the job's own clean-up finds it closed already
    });
    job.join();
    EXPECT_EQ(main.m_hProgressWnd.load(), nullptr);
    int closes = 0;
    MSG message {};
    while (PeekMessage(&message, window, 0, 0, PM_REMOVE))
        closes += message.message == WM_CLOSE;
    EXPECT_EQ(closes, 1);
    DestroyWindow(window);
}

TEST(EncoderRunner, RunAndWaitFinishesTheCommand)
{
    CMainWnd main;
    const std::wstring frame = WideFolder() + L"frame 1.png";
    main.RunEncoderAndWait(L"ffmpeg.exe -y -i \"" + Fixture("small.mp4") + L"\" -vframes 1 -f image2 \"" + frame + L"\"");
    EXPECT_TRUE(Exists(frame));
    EXPECT_EQ(ChildProcessCount(), 0);
}

// The line printed for a run names the program that ran: the program folder's encoder when one
// lies there, else the one on PATH, never a path where nothing lies.
TEST(EncoderRunner, PrintedCommandNamesTheProgramThatRuns)
{
    const std::string programFolder = Folder() + "printed/";
    std::filesystem::remove_all(programFolder);
    std::filesystem::create_directories(programFolder + "Encoder");
    std::string onPath;
    std::istringstream folders(std::getenv("PATH"));
    for (std::string folder; onPath.empty() && std::getline(folders, folder, ':');)
        if (access((folder + "/ffmpeg").c_str(), X_OK) == 0)
            onPath = folder + "/ffmpeg";
    ASSERT_FALSE(onPath.empty());
    const std::string ran = programFolder + "ran.txt";
    const auto printedFor = [&] {
        CMainWnd main;
        EncoderRunRequest request;
        request.command = (L"\"" + Wide(programFolder) + L"Encoder/ffmpeg.exe\" -hide_banner -version").c_str();
        request.durationSeconds = 1;
        testing::internal::CaptureStdout();
        main.RunEncoderWithProgress(request);
        std::fflush(stdout);
        return testing::internal::GetCapturedStdout();
    };
    EXPECT_EQ(printedFor(), onPath + " -hide_banner -version\n");

    const std::string own = programFolder + "Encoder/ffmpeg";
    std::ofstream(own) << "#!/bin/sh\necho \"$0\" > '" << ran << "'\n";
    std::filesystem::permissions(own, std::filesystem::perms::owner_all);
    const std::string printed = printedFor();
    std::ifstream ranFile(ran);
    std::string logged;
    std::getline(ranFile, logged);
    ASSERT_FALSE(logged.empty()) << "the program folder's encoder did not run";
    EXPECT_EQ(printed, logged + " -hide_banner -version\n");
}

TEST(EncoderRunner, RealEncoderPercentagesRiseToHundred)
{
    const std::wstring input = Fixture("in put.mp4");
    ASSERT_FALSE(input.empty());
    CMainWnd main;
    main.m_bGifRunning = 1;
    FakeGifRow row;
    EncoderRunRequest request;
    request.command = (L"\"" + RealTimeEncoder() + L"\" -y -i \"" + input + L"\" -f null -").c_str();
    request.durationSeconds = 4;
    request.job = EncoderJobKind::GifList;
    request.row = &row;
    ASSERT_EQ(main.RunEncoderWithProgress(request), kEncoderRunProgressed);
    ASSERT_GE(row.percents.size(), 3u);
    EXPECT_TRUE(std::is_sorted(row.percents.begin(), row.percents.end()));
    EXPECT_GT(row.percents.front(), 0.0f);
    EXPECT_EQ(row.percents.back(), 100.0f);
}

TEST(JobConventions, HistoryEntryNamesAndPaths)
{
    CMainWnd main;
    main.RecordHistoryEntry(L"D:\\clips\\Holiday.MP4", L"/home/u/Tessaly\\Holiday(1).gif");
    const std::vector<HistoryRecord> history = main.HistorySnapshot();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].sourceName, L"Holiday.mp4");
    EXPECT_EQ(history[0].outputName, L"Holiday(1).gif");
    EXPECT_EQ(history[0].sourcePath, L"D:\\clips\\Holiday.MP4");
    EXPECT_EQ(history[0].outputPath, L"/home/u/Tessaly\\Holiday(1).gif");
    int year = 0, month = 0, day = 0;
    ASSERT_EQ(swscanf(history[0].date.c_str(), L"%d-%d-%d", &year, &month, &day), 3);
    EXPECT_GE(year, 2024);
    EXPECT_TRUE(month >= 1 && month <= 12 && day >= 1 && day <= 31);
}

TEST(JobConventions, EvenSizesAndRandomDigits)
{
    struct Case { std::wstring width, height, wantWidth, wantHeight; };
    const Case cases[] = {
        { L"481", L"271", L"480", L"270" },
        { L"480", L"", L"480", L"" },
        { L"1", L"2", L"0", L"2" },
    };
    for (const Case& c : cases) {
        std::wstring w = c.width, h = c.height;
        CMainWnd::MakeEvenSizeW(w, h);
        EXPECT_EQ(w, c.wantWidth);
        EXPECT_EQ(h, c.wantHeight);
    }
    CMainWnd main;
    const SkinUI::CUIString digits = main.RandomDigits(6);
    ASSERT_EQ(digits.GetLength(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(digits[i] >= L'0' && digits[i] <= L'9');
}
