// The clip-list export: empties the export queue one entry at a time, each through the stage its
// setting names, with the progress drawn into the clip's row. No progress window and no messages:
// the row shows the result. A row is judged as every export is: the clip must still be the file
// its row was made from, and the output must play it as asked (its cover before it, for a cover
// row); a row that fails leaves nothing. Clearing the clip list (m_bClipRunning = 0) stops the
// job; the entry being exported then leaves no file and no history entry. Each exported clip's
// history entry is written by the UI thread. The launcher sets m_bClipRunning; the job clears it
// under the queue's lock when it finds no entry left.

#include <algorithm>
#include <cstdio>

#include "base/StringHelpers.h"
#include "editor/mainwnd/MainWnd.h"
#include "media/ExportPageView.h"
#include "media/FailureCause.h"
#include "media/MergeExport.h"
#include "media/OutputCheck.h"
#include "media/OutputClaim.h"
#include "platform/Windows.h"

namespace {

// Smaller than this, an exported clip holds nothing worth the name.
constexpr long long kSmallestClipBytes = 1024;

// The whole clip, as measured, after the cover the entry shows before it. A clip joined behind a
// cover, or given music, holds its first frame from its first sound until its picture starts: a
// still before its picture too.
ExpectedOutput ExpectedClip(const ClipExportEntry& entry, const StreamEnds& clip)
{
    ExpectedOutput expected;
    expected.seconds = clip.Seconds();
    expected.source = clip;
    expected.lead = ClipCoverLeadSeconds(entry);
    if (expected.lead > 0 || entry.kind == kClipMusic)
        expected.lead += std::max(0.0, clip.pictureStart - ClipStartSeconds(clip));
    expected.frameRate = std::wcstod(entry.frameRate.c_str(), nullptr);
    expected.minimumBytes = kSmallestClipBytes;
    return expected;
}

}  // namespace

void CMainWnd::QueueClipExport(const ClipExportEntry& entry)
{
    std::lock_guard lock(m_clipQueueLock);
    m_vecExportQueue.push_back(entry);
}

void CMainWnd::ExportClipList(int, const ExportJobInput& input)
{
    ExportPageView& page = *input.view;
    {
        std::lock_guard lock(m_clipQueueLock);
        ++m_nClipJobsInside;
    }
    page.SetClipListBusy(true);
    // The queue holds only the waiting entries: a clip deleted from the list meanwhile takes its
    // entries out, and they are never written.
    for (;;) {
        ClipExportEntry entry;
        {
            std::lock_guard lock(m_clipQueueLock);
            if (!m_bClipRunning || m_vecExportQueue.empty()) {
                // From here a row's start button launches a new job, which this one must not touch.
                m_vecExportQueue.clear();
                m_bClipRunning = 0;
                page.SetClipListBusy(false);
                break;
            }
            entry = m_vecExportQueue.front();
            m_vecExportQueue.erase(m_vecExportQueue.begin());
        }
        if (entry.row)
            entry.row->BeginRun();
        std::wstring name = entry.clipPath, extension;
        SplitFileNameW(name, extension);
        const StreamEnds clip = StreamsOf(entry.source, entry.clipPath);
        const bool asLoaded = SourceIsAsLoaded(clip, std::wcstod(entry.durationMsText.c_str(), nullptr) / 1000);
        // The stages always write MP4, whatever format the export settings name. Nothing is claimed,
        // and no folder made, for a clip that cannot be exported.
        OutputClaim claim;
        const bool claimed = asLoaded && claim.Claim(input.settings.folder.GetData(), name + L".mp4");
        const std::wstring output = claim.WorkingPath();
        EncoderRunEnd end;
        if (!asLoaded)
            std::printf("clip list: the clip is no longer the file its row was made from\n");
        else if (!claimed)
            std::printf("clip list: the output folder cannot be written\n");
        else if (entry.kind == kClipCover)
            end = ExportClipCover(entry, clip, output);
        else if (entry.kind == kClipMusic)
            end = ExportClipMusic(entry, clip, output);
        else if (entry.kind == kClipWatermark)
            end = ExportClipWatermark(entry, clip, output);
        else if (entry.kind == kClipSubtitles)
            end = ExportClipSubtitles(entry, clip, output);
        else
            std::printf("clip list: no stage for kind %d\n", entry.kind);
        if (!m_bClipRunning)
            continue;  // the next turn finishes; the claim goes with its working file
        // An encoder that ended with an error failed the row at once: its file is not read back.
        RunFailure failure = !claimed ? RunFailure { claim.Cause(), {} } : end.Why();
        const bool judged = claimed && !end.Failed();
        if (judged && entry.row)
            entry.row->ShowProgress(100.0f, kRowJudging);
        bool exported = judged && OutputPlaysAsExpected(output, ExpectedClip(entry, clip), end.account);
        if (exported && !claim.Commit()) {
            exported = false;
            failure = { claim.Cause(), {} };
        }
        if (exported)
            PostHistoryEntry(entry.clipPath, claim.Path());
        else
            claim.Release();
        if (entry.row)
            entry.row->FinishRun(exported ? claim.Path() : output, exported, FailureMessage(ExportFamily::ClipList, failure));
    }
    LeaveClipJob();
}
