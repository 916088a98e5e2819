// The split export: every task of the split list cuts the split page's source into files, one
// encoder run per file, each stream kept in its place as the cut keeps it. Tasks are checked
// before anything runs, the source against the one the page loaded, each output like the cut's,
// and a cancel or a failure removes every file the job made.

#include <algorithm>
#include <atomic>
#include <cwchar>

#include "base/StringHelpers.h"
#include "editor/mainwnd/MainWnd.h"
#include "media/CommandText.h"
#include "media/ExportPageView.h"
#include "media/FailureCause.h"
#include "media/MeasuredSource.h"
#include "media/MediaProbe.h"
#include "media/SourceInput.h"
#include "media/OutputCheck.h"
#include "media/OutputClaim.h"
#include "media/SplitPlan.h"
#include "platform/Windows.h"

namespace {

const wchar_t kSplitDone[] = L"您的视频文件已分割完成，需要现在打开吗？";
// The row (counted from 1, with its output name) and why its task makes no files.
const wchar_t kSplitRefused[] = L"第%d个分割任务（%s）无效：%s请修改后重新导出。";

// Numbers the split outputs across every split job of this program run.
std::atomic<int> g_splitPartCounter { 0 };

struct SplitTask {
    std::wstring baseName;
    SplitPlan plan;
};

struct SplitOutput {
    OutputClaim claim;
    std::wstring path;  // the claim's working file
    EncoderRunEnd end;
    ExpectedOutput expected;
};

// The rate option of every piece. The page's whole rate is the source's own, or a stand-in for a
// rate the page could not read (a source without sound reads as 24): a stand-in is not forced on
// the pieces, which then keep the source's rate. A rate that varies keeps every frame at its own
// time.
std::wstring PieceRate(const StreamEnds& source, const std::wstring& pageRate)
{
    const std::wstring exact = MediaProbe::EncoderFrameRate(source, pageRate);
    if (exact.empty())
        return L"-fps_mode:v vfr";
    const bool sourcesOwn = exact.find(L'/') != std::wstring::npos;
    return sourcesOwn ? FormatWide(L"-r %s", exact.c_str()) : std::wstring();
}

void ReleaseAll(std::vector<SplitOutput>& outputs)
{
    for (SplitOutput& output : outputs)
        output.claim.Release();
}

// Every piece under its name, or none: a user would take the pieces that got there for the whole.
// False with the cause of the piece that could not be put under its name.
bool CommitAll(std::vector<SplitOutput>& outputs, FailureCause& cause)
{
    for (size_t i = 0; i < outputs.size(); ++i) {
        if (outputs[i].claim.Commit())
            continue;
        cause = outputs[i].claim.Cause();
        for (size_t j = 0; j < i; ++j)
            ::DeleteFile(outputs[j].claim.Path().c_str());
        return false;
    }
    return true;
}

}  // namespace

ExportResult CMainWnd::ExportSplit(const ExportJobInput& input)
{
    m_fJobPercent = 0;
    const MediaFileInfo& settings = input.settings;
    const JobStop& stop = input.stop;
    std::vector<SplitTask> tasks;
    const int rows = input.view->SplitTaskCount();
    for (int i = 0; i < rows; ++i) {
        SkinUI::CUIString task, baseName;
        if (!input.view->SplitTask(i, task, baseName))
            continue;
        tasks.push_back({ baseName.GetData(), PlanSplitTask(task.GetData(), input.m_nSplitDuration) });
        if (tasks.back().plan.status == SplitPlan::Status::Refused)
            return ExportResult::Refused(FormatWide(kSplitRefused, i + 1, baseName.GetData(), tasks.back().plan.refusal.c_str()), L"");
    }

    const StreamEnds sourceEnds = StreamsOf(input.splitMeasure, input.m_strSplitFile);
    if (!SourceIsAsLoaded(sourceEnds, input.m_nSplitDuration / 1000.0))
        return ExportResult::Failed(FailureMessage(ExportFamily::Split, FailureCause::Unknown));
    const std::wstring size = EvenSizeOption(settings.width.GetData(), settings.height.GetData(), DeinterlaceFilter(sourceEnds));
    const std::wstring rate = PieceRate(sourceEnds, input.m_strSplitInfo);
    const std::wstring source = QuoteInsideArgument(EncoderPath(input.m_strSplitFile));
    // Each piece's sound on the piece's clock: silence before a sound that starts late in it and
    // for a gap its packets jump over (a recorder's pause), up to the piece's end: a gap is silence
    // the piece holds, and the sound after it stays under its picture.
    const bool sounding = sourceEnds.sound >= 0;
    const float rowShare = tasks.empty() ? 0 : 100.0f / static_cast<float>(tasks.size());
    std::vector<SplitOutput> outputs;
    // A piece whose encoder ended with an error fails the job at once: the pieces after it would
    // only meet the same full drive or refusing folder.
    const auto failed = [&outputs] { return !outputs.empty() && outputs.back().end.Failed(); };
    for (size_t i = 0; i < tasks.size() && !stop.Stopped() && !failed(); ++i) {
        const std::vector<SplitPiece>& pieces = tasks[i].plan.pieces;
        const int rowBase = static_cast<int>(i * rowShare);
        for (size_t j = 0; j < pieces.size() && !stop.Stopped() && !failed(); ++j) {
            SplitOutput output;
            if (!output.claim.Claim(settings.folder.GetData(),
                                    FormatWide(L"%s(%d).%s", tasks[i].baseName.c_str(), ++g_splitPartCounter,
                                               settings.format.GetData()))) {
                return ExportResult::Refused(output.claim.Failure(), L"");
            }
            output.path = output.claim.WorkingPath();
            const std::wstring sink = QuoteInsideArgument(EncoderPath(output.path));
            const bool seek = SeekKeepsEveryStream(std::wcstod(pieces[j].start.c_str(), nullptr), sourceEnds);
            const std::wstring sound = sounding
                ? FormatWide(L" -af %s,apad -t %s ", SoundOnItsTimestamps(sourceEnds).c_str(), pieces[j].length.c_str()) : L"";
            EncoderRunRequest run;
            const std::wstring command = seek
                ? FormatWide(L"%s  -ss %s -t %s -y -i  \"%s\"  -vcodec h264 -acodec aac -preset superfast "
                             L"-pix_fmt yuv420p %s %s%s \"%s\" ",
                             input.m_strEncoder.GetData(), pieces[j].start.c_str(), pieces[j].length.c_str(),
                             source.c_str(), rate.c_str(), size.c_str(), sound.c_str(), sink.c_str())
                : FormatWide(L"%s -y -i  \"%s\" %s -vcodec h264 -acodec aac -preset superfast -pix_fmt yuv420p %s %s%s \"%s\" ",
                             input.m_strEncoder.GetData(), source.c_str(),
                             DecodedRange(pieces[j].start, pieces[j].length, settings.format.GetData()).c_str(), rate.c_str(), size.c_str(),
                             sound.c_str(), sink.c_str());
            run.command = ReadingAsItPlays(command, input.m_strSplitFile, sourceEnds).c_str();
            run.outputPath = output.path;
            run.durationSeconds = pieces[j].seconds;
            run.partCount = static_cast<int>(tasks.size() * pieces.size());
            run.basePercent = static_cast<int>(rowBase + j * rowShare / pieces.size());
            run.closeProgressAtEnd = i + 1 == tasks.size() && j + 1 == pieces.size();
            run.stop = stop;
            output.expected.start = std::wcstod(pieces[j].start.c_str(), nullptr);
            output.expected.seconds = pieces[j].seconds;
            output.expected.source = sourceEnds;
            output.expected.frameRate = std::wcstod(input.m_strSplitInfo.c_str(), nullptr);
            outputs.push_back(std::move(output));
            outputs.back().end = RunEncoder(run);
        }
    }

    if (stop.Stopped()) {
        ReleaseAll(outputs);
        return ExportResult::Cancelled();
    }
    // A piece shorter than a second never reports a position, so the file decides. One broken
    // piece fails the job, and a failed job leaves none of its pieces: a user would otherwise
    // take the good ones for the whole.
    RunFailure failure;
    const bool broken = failed() || std::any_of(outputs.begin(), outputs.end(), [](const SplitOutput& output) {
        return !OutputPlaysAsExpected(output.path, output.expected, output.end.account);
    });
    if (broken && !outputs.empty())
        failure = outputs.back().end.Why();
    if (broken || !CommitAll(outputs, failure.cause)) {
        ReleaseAll(outputs);
        return ExportResult::Failed(FailureMessage(ExportFamily::Split, failure));
    }
    return ExportResult::Succeeded(kSplitDone, settings.folder.GetData());
}
