// The GIF export: converts the queued GIF list items one by one, each row showing its own
// progress, then its open button or its failure note. A GIF holds the picture from where it
// starts, at the rate the row asks (the source's own at "原始"), and is judged against the source
// the row was made from. No progress window and no stop of a page export: clearing the GIF list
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
#include "media/OutputCheck.h"
#include "media/OutputClaim.h"
#include "platform/Windows.h"

namespace {

// A GIF smaller than this holds no picture worth the name.
constexpr long long kSmallestGifBytes = 1024;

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
        MakeEvenSize(item.width, item.height);
        const std::wstring size = item.height.IsEmpty()
            ? std::wstring()
            : FormatWide(L" -s %sx%s ", item.width.GetData(), item.height.GetData());
        const std::wstring source = item.filePath.GetData();
        const std::wstring exactRate = MediaProbe::EncoderFrameRate(source, item.frameRate.GetData());
        const std::wstring rate = exactRate.empty() ? std::wstring() : FormatWide(L"-r %s", exactRate.c_str());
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
        run.command = FormatWide(L"%s -y -i  \"%s\" %s %s -b:v 2k  -vcodec gif  -pix_fmt yuv420p \"%s\"",
                                 input.m_strEncoder.GetData(), QuoteInsideArgument(EncoderPath(item.filePath.GetData())).c_str(),
                                 rate.c_str(), size.c_str(), QuoteInsideArgument(EncoderPath(output)).c_str()).c_str();
        run.outputPath = output;
        run.durationSeconds = static_cast<float>(std::wcstod(item.duration.c_str(), nullptr) / 1000.0);
        run.job = EncoderJobKind::GifList;
        run.row = row;
        if (claimed)
            RunEncoderWithProgress(run);
        if (!m_bGifRunning) {
            claim.Release();
            std::printf("gif: cancelled\n");
            outcome = ExportOutcome::Cancelled;
            continue;  // the next turn finishes
        }
        // A GIF cut short (a full disk) still has a size; its frames do not reach the end.
        ExpectedOutput expected;
        expected.seconds = run.durationSeconds;
        expected.source = measured;
        expected.frameRate = std::wcstod(item.frameRate.GetData(), nullptr);
        expected.minimumBytes = kSmallestGifBytes;
        const bool converted = claimed && OutputPlaysAsExpected(output, expected) && claim.Commit();
        if (converted) {
            PostHistoryEntry(item.filePath.GetData(), claim.Path());
        } else {
            claim.Release();
            outcome = ExportOutcome::Failed;
        }
        if (row)
            row->FinishRun(converted ? claim.Path() : output, converted);
    }
    {
        std::lock_guard lock(m_gifQueueLock);
        --m_nGifJobsInside;
    }
    m_gifJobLeft.notify_all();
    return outcome;
}
