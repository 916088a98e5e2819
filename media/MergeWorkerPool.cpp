// The merge pre-conversion pool: up to m_mergePage.m_nMergeWorkerCount workers re-encode the merge rows into
// the form of the join they feed (its rate and encoder settings, 16-bit samples at 44100 Hz stereo,
// the merge's canvas), each taking the next row from the cursor under m_mergePage.m_csMergeLock. The lock
// covers only taking the row and naming its file; the command is built and the encoder started
// outside it, so the workers' encoders run side by side. Every worker thread is joined before the
// pool run returns.
//
// A converted clip is whole: from its first sound or picture, its first frame held until its
// picture starts and its sound on the clip's clock (a gap kept as silence); it ends on
// the form's frame grid where the pictures of it and the rows before it end together: rounded one by
// one, thirty clips would drift apart from the pictures they hold by several frames.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cwchar>
#include <thread>
#include <vector>

#include "base/StringHelpers.h"
#include "editor/mainwnd/MainWnd.h"
#include "media/CommandText.h"
#include "media/MergeExport.h"
#include "media/MergeWorkerPool.h"
#include "media/SourceInput.h"
#include "media/WorkFiles.h"
#include "platform/Windows.h"
#include "platform/base/CheckedWaits.h"

float MergePoolShares::Sum() const
{
    float sum = 0;
    for (int i = 0; i < count; ++i)
        sum += percents[i];
    return sum;
}

namespace {

// Numbers the converted files for the life of the process.
std::atomic<int> g_nMergeConvertCounter { 0 };

// Raises `value` to `candidate` unless it stands at least as high already. Workers publish their
// sums in any order: a sum taken before another worker's newer share was stored is lower than one
// that worker published, and a row's encoder may report a lower figure than it did before.
void RaiseTo(std::atomic<float>& value, float candidate)
{
    float current = value.load();
    while (candidate > current && !value.compare_exchange_weak(current, candidate)) {
    }
}

}  // namespace

void MergeRowProgress::ShowProgress(float percent, const std::wstring&)
{
    RaiseTo(m_shares.percents[m_row], percent * m_weight);
    RaiseTo(m_jobPercent, m_shares.Sum());
}

int CMainWnd::ComputeWorkerCount()
{
    SYSTEM_INFO info {};
    ::GetSystemInfo(&info);
    return info.dwNumberOfProcessors < 3 ? 2 : static_cast<int>(info.dwNumberOfProcessors - 1);
}

void CMainWnd::RunMergePool(const MergeForm& form)
{
    const int rows = m_mergePage.m_mergeInputs ? m_mergePage.m_mergeInputs->RowCount() : 0;
    if (m_mergePage.m_mergeRowStreams.size() != static_cast<size_t>(rows)) {  // a pool run on its own measures its rows
        m_mergePage.m_mergeRowStreams.clear();
        for (int row = 0; row < rows; ++row)
            m_mergePage.m_mergeRowStreams.push_back(MediaProbe::MeasureStreams(m_mergePage.m_mergeInputs->RowPath(row).GetData()));
    }
    MergePoolShares shares(rows);
    {
        std::lock_guard lock(m_mergePage.m_csMergeLock);
        m_mergePage.m_nMergeNextRow = 0;
    }
    std::vector<std::thread> workers;
    for (int i = 0; i < std::min(rows, m_mergePage.m_nMergeWorkerCount); ++i)
        workers.emplace_back([this, &shares, &form] { ConvertNextMergeInput(shares, form); });
    for (std::thread& worker : workers)
        platform::JoinThread(worker);
    std::lock_guard lock(m_mergePage.m_csMergeLock);
    m_mergePage.m_nMergeNextRow = 0;
}

void CMainWnd::ConvertNextMergeInput(MergePoolShares& shares, const MergeForm& form)
{
    for (;;) {
        EncoderRunRequest run;
        int row = 0;
        {
            std::lock_guard lock(m_mergePage.m_csMergeLock);
            // A conversion that met a full drive ends the pool: every other one would meet it too.
            if (m_mergePage.m_mergeStop.Stopped() || m_mergePage.m_nMergeNextRow >= m_mergePage.m_mergeInputs->RowCount() || CauseOfTheDrive(m_mergePage.m_mergeFailure.cause))
                return;
            row = m_mergePage.m_nMergeNextRow++;
            run.outputPath = ExportWorkFile(L"merge-row", ++g_nMergeConvertCounter, L"mov");
            ::DeleteFile(run.outputPath.c_str());  // only a file this run wrote is ever joined
            m_mergePage.m_mergeInputs->SetConvertedPath(row, run.outputPath.c_str());
        }
        run.command = MergeConversionCommand(row, run.outputPath, form).c_str();
        const float rowSeconds = std::chrono::duration<float>(MergeRowDuration(*m_mergePage.m_mergeInputs, row)).count();
        const float total = MergeTotalSeconds();
        MergeRowProgress progress(shares, row, total > 0 ? rowSeconds / total : 0.0f, m_fJobPercent);
        run.durationSeconds = rowSeconds;
        run.partCount = 2;
        run.job = EncoderJobKind::MergeRow;
        run.row = &progress;
        run.stop = m_mergePage.m_mergeStop;
        NoteMergeRun(RunEncoder(run));
    }
}

std::wstring CMainWnd::MergeConversionCommand(int row, const std::wstring& output, const MergeForm& form) const
{
    std::wstring width, height;
    MergeCanvas(width, height);
    const StreamEnds measured = MergeRowStreams(row);
    // The picture is framed and set to the form's rate by the filter (a bare output rate would
    // duplicate frames past the input's end), on the clip's clock, its last frame held on to
    // reach the grid; the sound is the input's on the clip's clock, padded, or silence for a
    // row without sound. Both end on the form's frame grid where the pictures of this row
    // and those before it end, and the sound is kept as samples (compressed sound is padded to
    // whole blocks, and every join would add the padding): so the joined clips follow one another
    // without a gap and without drifting apart.
    double before = 0;
    for (int earlier = 0; earlier < row; ++earlier)
        before += MergeRowClipSeconds(*m_mergePage.m_mergeInputs, earlier, MergeRowStreams(earlier));
    const double after = before + MergeRowClipSeconds(*m_mergePage.m_mergeInputs, row, measured);
    const double onGrid = std::max(1.0, std::round(after * form.rate) - std::round(before * form.rate)) / form.rate;
    const std::wstring sound = ClipSounds(measured)
        ? FormatWide(L"[0:a:0]%s%s,apad[a]", SoundOnClipClock(measured).c_str(), SoundInStereo(measured).c_str())
        : FormatWide(L"anullsrc=r=%d:cl=stereo[a]", kMergeSampleRate);
    const std::wstring graph = FormatWide(L"[0:v]%s%s,%s,fps=%d,tpad=stop_mode=clone:stop_duration=0.1[v];%s",
                                          DeinterlaceFilter(measured).c_str(), PictureOnClipClock(measured).c_str(),
                                          FitInCanvas(width, height).c_str(), form.rate, sound.c_str());
    return FormatWide(
        L"%s -y%s-vcodec h264 -acodec pcm_s16le -ar %d -r %d -ac 2 -preset superfast %s -pix_fmt yuv420p "
        L"-filter_complex \"%s\" -map [v] -map [a] -t %f \"%s\" ",
        m_strEncoder.GetData(), EncoderInputOption(m_mergePage.m_mergeInputs->RowPath(row).GetData(), measured).c_str(), kMergeSampleRate,
        form.rate, form.quality, graph.c_str(), onGrid, EncoderArgument(output).c_str());
}
