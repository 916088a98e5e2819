// The GIF export: converts the queued GIF list items one by one, each row showing its own
// progress, then its open button or its failure note, which says what failed. A GIF holds the
// picture from where it starts, at the rate the row asks (the source's own at "原始") as far as
// GIF can time it, at the shape the source is shown in with its fields made whole pictures, and
// is judged against the source the row was made from. No progress window and no stop of a page export: clearing the GIF list
// (m_bGifRunning = 0) stops the job, which then removes the partial file. Each converted file's
// history entry is written by the UI thread.
// The launcher sets m_bGifRunning before the job starts; the job clears it under the queue's lock
// in the same step that finds no item left, so a row queued meanwhile is either taken here or
// starts a new export.

#include <cstdio>
#include <cwchar>

#include "base/StringHelpers.h"
#include "editor/mainwnd/MainWnd.h"
#include "media/CommandText.h"
#include "media/ExportPageView.h"
#include "media/FailureCause.h"
#include "media/OutputCheck.h"
#include "media/OutputClaim.h"
#include "media/SourceInput.h"
#include "platform/Windows.h"

namespace {

// A GIF smaller than this holds no picture worth the name.
constexpr long long kSmallestGifBytes = 1024;

// What the row's failure note says where no cause the user can act on is known, by what failed.
const wchar_t kSourceChanged[] = L"转换失败：视频文件已改变，请重新添加";
const wchar_t kNothingWritten[] = L"转换失败：没有写出GIF，请联系客服！";
const wchar_t kNotWhole[] = L"转换失败：GIF没有写完整，请联系客服！";

// The row's note for a known cause, else the given one.
std::wstring RowFailure(const RunFailure& failure, const wchar_t* otherwise)
{
    return failure.cause == FailureCause::Unknown ? otherwise : FailureMessage(ExportFamily::Gif, failure);
}

// What a GIF is judged against: the source's picture from where it starts, with the encoder's
// account of it. Its packets are not read (see ExpectedOutput::readThrough).
ExpectedOutput ExpectedGif(const StreamEnds& source, double seconds)
{
    ExpectedOutput expected;
    expected.seconds = seconds;
    expected.source = source;
    expected.minimumBytes = kSmallestGifBytes;
    expected.readThrough = false;
    return expected;
}

// A name the folder did not let the row claim: for a cause of no other kind, the folder's.
std::wstring RefusedClaim(const OutputClaim& claim)
{
    const FailureCause cause = claim.Cause();
    return FailureMessage(ExportFamily::Gif, cause == FailureCause::Unknown ? FailureCause::FolderNotWritable : cause);
}

// The size option: the row's size (the source's stored size unless another was asked) at the
// shape the source is shown in, its pixels square: viewers ignore GIF's own pixel aspect. Sides
// are even; empty without a height.
std::wstring GifSizeOption(const GifListItem& item, const StreamEnds& source)
{
    if (item.height.IsEmpty())
        return L"";
    const long shown = ShownWidth(std::wcstol(item.width.GetData(), nullptr, 10), source);
    SkinUI::CUIString width = FormatWide(L"%ld", shown).c_str(), height = item.height;
    CMainWnd::MakeEvenSize(width, height);
    return FormatWide(L" -s %sx%s ", width.GetData(), height.GetData());
}

// The encoder's command for the item: the source at the rate a GIF can time, its fields made
// whole pictures, at its shown shape.
std::wstring GifCommand(const std::wstring& encoder, const GifListItem& item, const StreamEnds& source,
                        const std::wstring& output)
{
    const std::wstring rate = GifFrameRate(source, item.frameRate.GetData());
    const std::wstring options = (rate.empty() ? std::wstring() : FormatWide(L"-r %s", rate.c_str()))
        + VideoFilterOption(ShownPictureFilter(source));
    const std::wstring command = FormatWide(L"%s -y -i  \"%s\" %s %s -b:v 2k  -vcodec gif  -pix_fmt yuv420p \"%s\"",
                                            encoder.c_str(), QuoteInsideArgument(EncoderPath(item.filePath.GetData())).c_str(),
                                            options.c_str(), GifSizeOption(item, source).c_str(),
                                            QuoteInsideArgument(EncoderPath(output)).c_str());
    return ReadingAsItPlays(command, item.filePath.GetData(), source);
}

}  // namespace

ExportOutcome CMainWnd::ExportGif(const ExportJobInput& input)
{
    ExportPageView& page = *input.view;
    {
        std::lock_guard lock(m_gifQueueLock);
        ++m_nGifJobsInside;
    }
    page.SetGifListBusy(true);
    ExportOutcome outcome = ExportOutcome::Succeeded;
    // Items queued while the job runs are converted by this job, in order. The queue holds only the
    // waiting items, so a row deleted meanwhile takes its items out and they are never written.
    for (;;) {
        GifListItem item;
        {
            std::lock_guard lock(m_gifQueueLock);
            if (!m_bGifRunning || m_vecGifQueue.empty()) {
                // From here a row's export launches a new job, which this one must not touch.
                m_vecGifQueue.clear();
                m_bGifRunning = 0;
                page.SetGifListBusy(false);
                break;
            }
            item = m_vecGifQueue.front();
            m_vecGifQueue.erase(m_vecGifQueue.begin());
        }
        const std::wstring source = item.filePath.GetData();
        const StreamEnds measured = StreamsOf(item.source, source);
        // A file that is no longer the one the row was made from is not converted: the row fails.
        const bool asLoaded = SourceIsAsLoaded(measured, std::wcstod(item.duration.c_str(), nullptr) / 1000.0);
        // A folder that cannot be written fails the row before its encoder runs.
        OutputClaim claim;
        const bool claimed = asLoaded
            && claim.Claim(input.settings.folder.GetData(), FormatWide(L"%s.gif", item.outputName.GetData()));
        const std::wstring output = claim.WorkingPath();
        GifRowView* row = page.FindGifRow(item.rowName);
        if (row)
            row->BeginRun();

        EncoderRunRequest run;
        run.command = GifCommand(input.m_strEncoder.GetData(), item, measured, output).c_str();
        run.outputPath = output;
        run.durationSeconds = static_cast<float>(std::wcstod(item.duration.c_str(), nullptr) / 1000.0);
        run.job = EncoderJobKind::GifList;
        run.row = row;
        EncoderRunEnd end;
        if (claimed)
            end = RunEncoder(run);
        if (!m_bGifRunning) {
            claim.Release();
            std::printf("gif: cancelled\n");
            outcome = ExportOutcome::Cancelled;
            continue;  // the next turn finishes
        }
        // An encoder that ended with an error failed the row at once; a GIF is judged by its head,
        // its end and its encoder's account, never by reading it whole.
        if (row && claimed && !end.Failed())
            row->ShowProgress(100.0f, kRowJudging);
        const std::wstring failure = !asLoaded  ? kSourceChanged
            : !claimed                          ? RefusedClaim(claim)
            : end.Failed()                      ? RowFailure(end.Why(), kNothingWritten)
            : !OutputPlaysAsExpected(output, ExpectedGif(measured, run.durationSeconds), end.account) ? kNotWhole
            : !claim.Commit()                   ? RowFailure({ claim.Cause(), {} }, kNotWhole)
                                                : L"";
        const bool converted = failure.empty();
        if (converted) {
            PostHistoryEntry(item.filePath.GetData(), claim.Path());
        } else {
            std::printf("gif: %s: %s\n", WideToUtf8(source).c_str(), WideToUtf8(failure).c_str());
            claim.Release();
            outcome = ExportOutcome::Failed;
        }
        if (row)
            row->FinishRun(converted ? claim.Path() : output, converted, failure);
    }
    LeaveGifJob();
    return outcome;
}
