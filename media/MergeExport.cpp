// The merge export: joins the rows of the merge list, in order, into one file. Inputs of one
// extension are first joined by one concat-filter run; when that leaves no usable file, by the same
// run over copies of the inputs' streams in transport streams; when that fails too, by the pool's
// conversions of the inputs, joined as they are. Inputs of mixed extensions are always converted
// first. Every route of a path gives the file its first route would: the same canvas (decided by the
// rows' shapes as they are shown), each clip upright and at its shape, the same rate, sound and
// encoder settings; a route that cannot fails. Every row's file is measured once, when the job
// starts, and must still be the file its row was made from; a recording whose clock jumps is read
// as it plays. Each clip plays whole, from its first sound or picture to where its picture ends,
// its first frame held until its picture starts and its sound on the clip's clock (its gaps kept as
// silence). A join counts only when it is as long as its inputs together. Work files live in the
// private work folder and are removed after the join. Cancel removes the output; no history entry
// is written.

#include <algorithm>
#include <chrono>
#include <cwchar>
#include <vector>

#include "base/StringHelpers.h"
#include "editor/mainwnd/MainWnd.h"
#include "editor/mainwnd/OutputName.h"
#include "media/CommandText.h"
#include "media/FailureCause.h"
#include "media/MediaProbe.h"
#include "media/MergeExport.h"
#include "media/OutputCheck.h"
#include "media/OutputClaim.h"
#include "media/SourceInput.h"
#include "media/WorkFiles.h"
#include "platform/Windows.h"

std::atomic<int> g_nMergeTsCounter { 0 };
const MergeForm kJoinedForm { 30, L"" };
const MergeForm kConvertedForm { 24, L"-crf 24" };

namespace {

// Smaller than this, a joined file holds nothing worth the name.
constexpr long long kSmallestMergeBytes = 1024;
// How far a join may miss the inputs' total: the streams of each input end a little apart, and
// the join rounds each to its frames.
constexpr double kJoinSlackSeconds = 0.5;
constexpr double kJoinSlackPerInput = 0.15;

// Numbers the pool's converted files and the list files for the life of the process.
std::atomic<int> g_mergeWorkCounter { 0 };

// The joined file, judged as every output is, by what its encoder said of it and in bounded time:
// big enough and as long as its inputs' pictures together, each clip's sound cut or padded to its
// picture. An input that was left out, or something that was never an input, shows in the length.
bool OutputUsable(const std::wstring& path, double pictures, int rows, const EncoderAccount& account)
{
    ExpectedOutput joined;
    joined.seconds = pictures;
    joined.frameRate = kJoinedForm.rate;
    joined.slack = kJoinSlackSeconds + kJoinSlackPerInput * rows;
    joined.minimumBytes = kSmallestMergeBytes;
    return OutputPlaysAsExpected(path, joined, account);
}

// Every file was written and reads as media with some length.
bool AllReadable(const std::vector<std::wstring>& files)
{
    return std::all_of(files.begin(), files.end(), [](const std::wstring& file) {
        return !file.empty() && MediaProbe::DurationSeconds(file) > 0;
    });
}

// A row's copy holds its picture, and its sound where its file sounds: a stream the container
// cannot carry (VP9 in a transport stream) is left out of the copy without an error.
bool CopyHoldsTheRow(const std::wstring& copy, bool sounds)
{
    const StreamEnds held = MediaProbe::MeasureStreams(copy);
    return held.picture >= 0 && (!sounds || held.sound >= 0);
}

// An encoder writes over the claimed output with its own file; a strategy that failed before must
// not leave its broken file to be judged as the next one's, and the name stays claimed meanwhile.
void EmptyClaimedOutput(const std::wstring& path)
{
    HANDLE handle = ::CreateFile(path.c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE)
        ::CloseHandle(handle);
}

// One concat-demuxer line: the path single-quoted, a quote inside closed, escaped and reopened.
std::string ConcatListLine(const std::wstring& path)
{
    std::string line = "file '";
    for (char c : WideToUtf8(EncoderPath(path))) {
        if (c == '\'')
            line += "'\\''";
        else
            line += c;
    }
    return line + "'";
}

// Writes the list in UTF-8, one line per file, lines separated by a line feed.
bool WriteConcatList(const std::wstring& listPath, const std::vector<std::wstring>& files)
{
    std::string text;
    for (const std::wstring& file : files) {
        if (!text.empty())
            text += '\n';
        text += ConcatListLine(file);
    }
    ::DeleteFile(listPath.c_str());
    HANDLE handle = ::CreateFile(listPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok = ::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)
        && written == text.size();
    ::CloseHandle(handle);
    return ok;
}

}  // namespace

std::chrono::milliseconds MergeRowDuration(const MergeListView& list, int row)
{
    return std::chrono::milliseconds(std::max(0L, std::wcstol(list.RowDuration(row).GetData(), nullptr, 10)));
}

double ClipStartSeconds(const StreamEnds& measured)
{
    // A picture that starts within a tenth of a second of the sound (an encoder's delay) starts
    // the clip itself.
    constexpr double kLateSlack = 0.1;
    return measured.pictureStart > kLateSlack ? 0.0 : std::max(0.0, measured.pictureStart);
}

double MergeRowClipSeconds(const MergeListView& list, int row, const StreamEnds& measured)
{
    return measured.picture > 0 ? measured.picture - ClipStartSeconds(measured)
                                : std::chrono::duration<double>(MergeRowDuration(list, row)).count();
}

std::wstring PictureOnClipClock(const StreamEnds& measured)
{
    const double held = measured.pictureStart - ClipStartSeconds(measured);
    if (held <= 0)
        return L"setpts=PTS-STARTPTS";
    return FormatWide(L"setpts=PTS-STARTPTS,tpad=start_duration=%f:start_mode=clone", held);
}

std::wstring SoundOnClipClock(const StreamEnds& measured)
{
    const double start = std::max(0.0, measured.soundStart) - ClipStartSeconds(measured);
    return FormatWide(L"asetpts=PTS-STARTPTS%+f/TB,%s,", start, SoundOnItsTimestamps(measured).c_str());
}

bool ClipSounds(const StreamEnds& measured)
{
    return measured.sound >= 0;
}

std::wstring SoundInStereo(const StreamEnds& measured)
{
    return measured.soundChannels == 1 ? L"pan=stereo|c0=c0|c1=c0" : L"aformat=channel_layouts=stereo";
}

std::wstring FitInCanvas(const std::wstring& width, const std::wstring& height)
{
    const wchar_t* w = width.c_str();
    const wchar_t* h = height.c_str();
    return FormatWide(L"scale='round(min(%s,%s*dar)/2)*2':'round(min(%s/dar,%s)/2)*2',setsar=1:1,"
                      L"pad=%s:%s:trunc((%s-iw)/2):trunc((%s-ih)/2):black",
                      w, h, w, h, w, h, w, h);
}

std::wstring MergeRowShownSize(const MergeListView& list, int row, const StreamEnds& measured)
{
    const std::wstring listed = list.RowResolution(row).GetData();
    std::wstring width, height;
    if (!SplitSize(listed, width, height))
        return listed;
    return FormatWide(L"%ldx%s", ShownWidth(std::wcstol(width.c_str(), nullptr, 10), measured), height.c_str());
}

StreamEnds CMainWnd::MergeRowStreams(int row) const
{
    if (m_mergePage.m_mergeRowStreams.size() == static_cast<size_t>(m_mergePage.m_mergeInputs->RowCount()))
        return m_mergePage.m_mergeRowStreams[row];
    return MediaProbe::MeasureStreams(m_mergePage.m_mergeInputs->RowPath(row).GetData());
}

float CMainWnd::MergeTotalSeconds() const
{
    return std::chrono::duration<float>(m_mergePage.m_mergeTotal).count();
}

bool CMainWnd::MergeInputsShareFormat() const
{
    std::wstring first;
    for (int row = 0; m_mergePage.m_mergeInputs && row < m_mergePage.m_mergeInputs->RowCount(); ++row) {
        std::wstring name = m_mergePage.m_mergeInputs->RowPath(row).GetData(), extension;
        SplitFileNameW(name, extension);
        if (row == 0)
            first = extension;
        else if (extension != first)
            return false;
    }
    return true;
}

int CMainWnd::MergeInputsSizeAgreement() const
{
    bool widthsAgree = true, heightsAgree = true;
    std::wstring firstWidth, firstHeight;
    for (int row = 0; m_mergePage.m_mergeInputs && row < m_mergePage.m_mergeInputs->RowCount(); ++row) {
        std::wstring width, height;
        if (!SplitSize(MergeRowShownSize(*m_mergePage.m_mergeInputs, row, MergeRowStreams(row)), width, height))
            break;
        if (row == 0) {
            firstWidth = width;
            firstHeight = height;
            continue;
        }
        widthsAgree = widthsAgree && width == firstWidth;
        heightsAgree = heightsAgree && height == firstHeight;
    }
    if (widthsAgree && heightsAgree)
        return 2;
    return widthsAgree ? 0 : heightsAgree ? 1 : 3;
}

bool CMainWnd::NoteMergeRun(const EncoderRunEnd& end)
{
    const RunFailure why = end.Why();
    std::lock_guard lock(m_mergePage.m_csMergeLock);
    if (!CauseOfTheDrive(m_mergePage.m_mergeFailure.cause) && why.cause != FailureCause::Unknown)
        m_mergePage.m_mergeFailure = why;
    return !CauseOfTheDrive(m_mergePage.m_mergeFailure.cause);
}

RunFailure CMainWnd::MergeFailure()
{
    std::lock_guard lock(m_mergePage.m_csMergeLock);
    return m_mergePage.m_mergeFailure;
}

void CMainWnd::MergeCanvas(std::wstring& width, std::wstring& height) const
{
    width = L"1920";
    height = L"1080";
    if (!m_mergePage.m_mergeSettings.width.IsEmpty() && !m_mergePage.m_mergeSettings.height.IsEmpty()) {
        width = m_mergePage.m_mergeSettings.width.GetData();
        height = m_mergePage.m_mergeSettings.height.GetData();
    } else if (m_mergePage.m_nMergeSizeAgreement != 3) {
        long widest = 0, tallest = 0;
        for (int row = 0; row < m_mergePage.m_mergeInputs->RowCount(); ++row) {
            std::wstring w, h;
            if (!SplitSize(MergeRowShownSize(*m_mergePage.m_mergeInputs, row, MergeRowStreams(row)), w, h))
                continue;
            widest = std::max(widest, std::wcstol(w.c_str(), nullptr, 10));
            tallest = std::max(tallest, std::wcstol(h.c_str(), nullptr, 10));
        }
        if (widest > 0 && tallest > 0) {
            width = std::to_wstring(widest);
            height = std::to_wstring(tallest);
        }
    }
    MakeEvenSizeW(width, height);
}

bool CMainWnd::MergeByConcatFilter(const std::wstring& outputPath, const std::vector<std::wstring>& copies)
{
    const int rows = m_mergePage.m_mergeInputs->RowCount();
    std::wstring command = FormatWide(L"%s -y", m_strEncoder.GetData());
    std::wstring width, height;
    MergeCanvas(width, height);
    const std::wstring canvas = FitInCanvas(width, height);
    std::wstring graph, pairs;
    double pictures = 0;
    for (int row = 0; row < rows; ++row) {
        const StreamEnds measured = MergeRowStreams(row);
        // A copy is read as it is, and shown as its source is; a source as it plays.
        command += copies.empty() ? EncoderInputOption(m_mergePage.m_mergeInputs->RowPath(row).GetData(), measured)
                                  : FormatWide(L" -i \"%s\" ", EncoderArgument(copies[row]).c_str());
        // Each clip is joined whole, from its first sound or picture.
        graph += FormatWide(L"[%d:v]%s%s%s,%s[slice%d];", row, copies.empty() ? L"" : UprightPictureFilter(measured).c_str(),
                            DeinterlaceFilter(measured).c_str(), PictureOnClipClock(measured).c_str(), canvas.c_str(), row);
        // Each clip's sound lasts exactly as long as the clip, on its clock: silence stands in
        // for a clip without sound, and a sound track that starts late, pauses, is shorter or
        // longer is padded or cut, so the next clip's picture and sound start together where this
        // one's picture ends.
        const double seconds = MergeRowClipSeconds(*m_mergePage.m_mergeInputs, row, measured);
        pictures += seconds;
        graph += ClipSounds(measured)
            ? FormatWide(L"[%d:a]%s%s,apad,atrim=duration=%f[sound%d];", row, SoundOnClipClock(measured).c_str(),
                         SoundInStereo(measured).c_str(), seconds, row)
            : FormatWide(L"anullsrc=r=%d:cl=stereo,atrim=duration=%f[sound%d];", kMergeSampleRate, seconds, row);
        pairs += FormatWide(L"[slice%d][sound%d]", row, row);
    }
    // The joined picture is set to the form's rate by the filter, which shows at each output frame
    // the input frame nearest its time: the output's bare rate would show one some frames older (a
    // 59.94 fps clip's picture 50 ms behind its sound).
    command += FormatWide(L" -filter_complex \"%s%sconcat=n=%d:v=1:a=1[joined][a];[joined]fps=%d[v]\" -map [v] -map [a] "
                          L"-vcodec h264 -acodec aac -ar %d -preset superfast %s -pix_fmt yuv420p -r %d   -y   \"%s\"",
                          graph.c_str(), pairs.c_str(), rows, kJoinedForm.rate, kMergeSampleRate, kJoinedForm.quality,
                          kJoinedForm.rate, EncoderArgument(outputPath).c_str());
    EmptyClaimedOutput(outputPath);
    EncoderRunRequest run;
    run.command = command.c_str();
    run.outputPath = outputPath;
    run.durationSeconds = MergeTotalSeconds();
    run.partCount = copies.empty() ? 1 : 2;
    run.basePercent = copies.empty() ? 0 : 50;
    run.stop = m_mergePage.m_mergeStop;
    const EncoderRunEnd end = RunEncoder(run);
    NoteMergeRun(end);
    return !m_mergePage.m_mergeStop.Stopped() && !end.Failed() && OutputUsable(outputPath, pictures, rows, end.account);
}

bool CMainWnd::MergeThroughTransportStreams(const std::wstring& outputPath)
{
    std::vector<std::wstring> streams;
    bool copied = true;
    for (int row = 0; row < m_mergePage.m_mergeInputs->RowCount() && copied && !m_mergePage.m_mergeStop.Stopped(); ++row) {
        const std::wstring ts = ExportWorkFile(L"Videots", ++g_nMergeTsCounter, L"ts");
        streams.push_back(ts);
        ::DeleteFile(ts.c_str());  // only a file this run wrote is ever joined
        // The picture and the sound the join reads, as the row's file plays.
        EncoderRunRequest run;
        run.command = FormatWide(L"%s -y%s-map 0:v:0 -map 0:a:0? -c copy \"%s\" ", m_strEncoder.GetData(),
                                 EncoderInputOption(m_mergePage.m_mergeInputs->RowPath(row).GetData(), MergeRowStreams(row)).c_str(),
                                 EncoderArgument(ts).c_str()).c_str();
        run.outputPath = ts;
        run.durationSeconds = MergeTotalSeconds();
        run.partCount = 2;
        run.stop = m_mergePage.m_mergeStop;
        const EncoderRunEnd end = RunEncoder(run);
        // An input that cannot be copied whole ends this route: the join would leave it out.
        copied = NoteMergeRun(end) && !end.Failed() && CopyHoldsTheRow(ts, ClipSounds(MergeRowStreams(row)));
    }
    const bool joined = copied && !m_mergePage.m_mergeStop.Stopped() && MergeByConcatFilter(outputPath, streams);
    DeleteAll(streams);
    return joined;
}

bool CMainWnd::MergeConvertedFiles(const std::wstring& outputPath)
{
    std::vector<std::wstring> converted;
    for (int row = 0; row < m_mergePage.m_mergeInputs->RowCount(); ++row)
        converted.emplace_back(m_mergePage.m_mergeInputs->ConvertedPath(row).GetData());
    const std::wstring list = ExportWorkFile(L"convertedlist", ++g_mergeWorkCounter, L"txt");
    // A row the pool could not convert would be skipped by the join, not reported.
    if (m_mergePage.m_mergeStop.Stopped() || !AllReadable(converted) || !WriteConcatList(list, converted)) {
        ::DeleteFile(list.c_str());
        return false;
    }
    // The conversions are in the join's form already: their pictures are joined as they are (a
    // second encoding would only lose), their sound, kept as samples, is encoded once. MP4 files
    // cannot be joined byte by byte: the concat demuxer reads each one as a whole.
    EncoderRunRequest join;
    join.command = FormatWide(L"%s -y -f concat -safe 0 -i \"%s\"  -c:v copy -acodec aac  \"%s\" ", m_strEncoder.GetData(),
                              EncoderArgument(list).c_str(), EncoderArgument(outputPath).c_str()).c_str();
    join.outputPath = outputPath;
    join.durationSeconds = MergeTotalSeconds();
    join.partCount = 2;
    join.basePercent = 50;
    join.stop = m_mergePage.m_mergeStop;
    EmptyClaimedOutput(outputPath);
    const EncoderRunEnd end = RunEncoder(join);
    NoteMergeRun(end);
    ::DeleteFile(list.c_str());
    double pictures = 0;
    for (int row = 0; row < m_mergePage.m_mergeInputs->RowCount(); ++row)
        pictures += MergeRowClipSeconds(*m_mergePage.m_mergeInputs, row, MergeRowStreams(row));
    return !m_mergePage.m_mergeStop.Stopped() && !end.Failed() && OutputUsable(outputPath, pictures, m_mergePage.m_mergeInputs->RowCount(), end.account);
}

ExportResult CMainWnd::ExportMerged(const ExportJobInput& input)
{
    const MediaFileInfo& settings = input.settings;
    m_mergePage.m_mergeSettings = settings;
    m_mergePage.m_mergeInputs = input.mergeList;
    m_mergePage.m_mergeStop = input.stop;
    m_fJobPercent = 0;
    m_mergePage.m_mergeTotal = std::chrono::milliseconds(0);
    const int rows = m_mergePage.m_mergeInputs ? m_mergePage.m_mergeInputs->RowCount() : 0;
    for (int row = 0; row < rows; ++row)
        m_mergePage.m_mergeTotal += MergeRowDuration(*m_mergePage.m_mergeInputs, row);
    if (rows == 0 || m_mergePage.m_mergeTotal.count() <= 0)
        return ExportResult::Refused(L"没有可合并的视频（列表为空或总时长为0），请先添加视频！", L"取消");
    // Each row's file is measured once, by its row unless it changed since; one that is no longer the file its row was made from
    // (replaced, cut short) fails the job before anything runs.
    m_mergePage.m_mergeRowStreams.clear();
    for (int row = 0; row < rows; ++row)
        m_mergePage.m_mergeRowStreams.push_back(StreamsOf(m_mergePage.m_mergeInputs->RowSource(row), m_mergePage.m_mergeInputs->RowPath(row).GetData()));
    for (int row = 0; row < rows; ++row)
        if (!SourceIsAsLoaded(m_mergePage.m_mergeRowStreams[row], std::chrono::duration<double>(MergeRowDuration(*m_mergePage.m_mergeInputs, row)).count()))
            return ExportResult::Failed(FailureMessage(ExportFamily::Merge, FailureCause::Unknown));
    OutputClaim claim;
    if (!claim.Claim(settings.folder.GetData(), OutputFileName(settings.name, settings.format.GetData())))
        return ExportResult::Refused(claim.Failure(), L"");
    const std::wstring output = claim.WorkingPath();
    m_mergePage.m_nMergeSizeAgreement = MergeInputsSizeAgreement();
    {
        std::lock_guard lock(m_mergePage.m_csMergeLock);
        m_mergePage.m_mergeFailure = {};
    }
    // A strategy that failed for a cause the next one would meet too (a full drive) ends the job.
    const auto mayGoOn = [this] { return !m_mergePage.m_mergeStop.Stopped() && !CauseOfTheDrive(MergeFailure().cause); };

    bool usable = false;
    if (MergeInputsShareFormat()) {
        m_mergePage.m_bMergeSameFormat = 1;
        usable = MergeByConcatFilter(output) || (mayGoOn() && MergeThroughTransportStreams(output));
        if (!usable && mayGoOn()) {
            m_mergePage.m_bMergeSameFormat = 0;
            RunMergePool(kJoinedForm);
            usable = mayGoOn() && MergeConvertedFiles(output);
        }
    } else {
        m_mergePage.m_bMergeSameFormat = 0;
        RunMergePool(kConvertedForm);
        m_mergePage.m_bMergeSameFormat = 1;
        usable = mayGoOn() && MergeConvertedFiles(output);
    }
    for (int row = 0; row < rows; ++row)
        if (!m_mergePage.m_mergeInputs->ConvertedPath(row).IsEmpty())
            ::DeleteFile(m_mergePage.m_mergeInputs->ConvertedPath(row).GetData());
    if (m_mergePage.m_mergeStop.Stopped())
        return ExportResult::Cancelled();  // the claim goes with its working file
    if (!usable)
        return ExportResult::Failed(FailureMessage(ExportFamily::Merge, MergeFailure()));
    if (!claim.Commit())
        return ExportResult::Failed(FailureMessage(ExportFamily::Merge, claim.Cause()));
    ExportResult done = ExportResult::Succeeded(L"您的视频文件已合并完成，需要现在打开吗？", claim.Path());
    done.askedName = settings.name + L"." + settings.format.GetData();
    return done;
}
