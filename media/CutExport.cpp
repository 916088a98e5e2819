// The cut export: the range between the cut page's start and end fields of one source into a new
// file, optionally cropped, with an MKV source's subtitles burnt in, muted by the volume slider,
// in the export settings' format, folder and size. The output keeps the source's rate and each
// stream's place: a recording whose sound or picture starts late is cut as it plays. The output
// is judged by the file it is, against the source the page loaded: it must read as media and last
// as long as the range. An encoder that ended with an error fails the cut at once, named by its
// cause; a re-encode that never got going is retried as a stream copy only where a copy is what
// was asked for.

#include <algorithm>
#include <cwchar>

#include "base/StringHelpers.h"
#include "editor/mainwnd/MainWnd.h"
#include "editor/mainwnd/OutputName.h"
#include "media/CommandText.h"
#include "media/CutCrop.h"
#include "media/ExportPageView.h"
#include "media/MeasuredSource.h"
#include "media/MediaInfoLibrary.h"
#include "media/MediaProbe.h"
#include "media/SourceInput.h"
#include "media/OutputCheck.h"
#include "media/OutputClaim.h"
#include "media/WorkFiles.h"
#include "platform/Windows.h"

namespace {

const wchar_t kCutDone[] = L"您的视频文件已剪切完成,需要现在打开吗？";
const wchar_t kCutCropTooSmall[] = L"裁剪区域太小：裁剪出的视频宽和高至少为 14 像素。请框选更大的区域后再导出。";
const wchar_t kCutBadRange[] = L"剪切的结束时间必须晚于开始时间，请修改时间后重新导出。";
const wchar_t kCutPastEnd[] = L"剪切的开始时间不在视频时长之内，请修改时间后重新导出。";

long FieldNumber(const ExportPageView* view, const wchar_t* name)
{
    return view ? std::wcstol(view->FieldText(name).GetData(), nullptr, 10) : 0;
}

float RangeSeconds(const ExportPageView* view, const wchar_t* hours, const wchar_t* minutes,
                   const wchar_t* seconds, const wchar_t* milliseconds)
{
    const double total = FieldNumber(view, hours) * 3600.0 + FieldNumber(view, minutes) * 60.0
        + FieldNumber(view, seconds) + FieldNumber(view, milliseconds) * 0.001;
    return static_cast<float>(total);
}

std::wstring FieldString(const ExportPageView* view, const wchar_t* name)
{
    return view ? std::wstring(view->FieldText(name).GetData()) : std::wstring();
}

// Where the range is taken: by seeking the input, or from the decoded streams where a seek would
// lose a stream's start (see SeekKeepsEveryStream).
struct CutRange {
    float start = 0, duration = 0;
    bool seekInput = true;
};

std::wstring RangedInput(const std::wstring& encoder, const CutRange& range, const std::wstring& source,
                         const std::wstring& format)
{
    if (range.seekInput)
        return FormatWide(L"%s -ss %f -t %f  -y -i \"%s\" ", encoder.c_str(), static_cast<double>(range.start),
                          static_cast<double>(range.duration), EncoderArgument(source).c_str());
    return FormatWide(L"%s -y -i \"%s\" %s", encoder.c_str(), EncoderArgument(source).c_str(),
                      DecodedRange(FormatWide(L"%f", static_cast<double>(range.start)),
                                   FormatWide(L"%f", static_cast<double>(range.duration)), format).c_str());
}

// The filter chain of the cut: an interlaced source's fields made whole pictures (before a crop
// could mix them up), the crop, then the source's own subtitles, drawn against the source's
// clock. A seeked input starts at the range's start, so its clock is set to the source's for the
// subtitles and then reset.
std::wstring CutFilterChain(const CutCropRect& crop, bool burnSubtitles, const CutRange& range, const std::wstring& source,
                            const StreamEnds& measured)
{
    std::wstring chain = DeinterlaceFilter(measured);
    if (crop.crop)
        chain += FormatWide(L"crop=%d:%d:%d:%d,", crop.width, crop.height, crop.left, crop.top);
    if (!burnSubtitles)
        return chain.empty() ? chain : chain.substr(0, chain.size() - 1);
    const std::wstring subtitles = FormatWide(L"subtitles=%s", QuoteInsideArgument(EscapeFilterPath(source)).c_str());
    chain += range.seekInput ? FormatWide(L"setpts=PTS+%f/TB,%s,setpts=PTS-STARTPTS", static_cast<double>(range.start),
                                          subtitles.c_str())
                             : subtitles;
    return chain;
}

ExpectedOutput ExpectedCut(const StreamEnds& source, const CutRange& range, const std::wstring& wholeRate)
{
    ExpectedOutput expected;
    expected.start = range.start;
    expected.seconds = range.duration;
    expected.source = source;
    expected.frameRate = std::wcstol(wholeRate.c_str(), nullptr, 10);
    return expected;
}

// The cut hides the crop pair for its dialog; however it ends, the pair comes back.
ExportResult CutResult(ExportResult result)
{
    result.restoreOverlays = true;
    return result;
}

}  // namespace

ExportResult CMainWnd::ExportCut(const ExportJobInput& input)
{
    m_fJobPercent = 0;
    const MediaFileInfo& settings = input.settings;
    const JobStop& stop = input.stop;
    const ExportPageView* view = input.view.get();
    const float start = RangeSeconds(view, L"startHour", L"startMinute", L"startsecound", L"startmillsecond");
    const float end = RangeSeconds(view, L"OVertHour", L"OVerMinute", L"OVersecound", L"OVermillsecond");
    const float duration = end - start;
    const std::wstring& source = input.m_strCutFile;
    // The page's measure of the source: its length, where its streams start, what the output holds.
    const StreamEnds measured = StreamsOf(input.cutMeasure, source);
    const double sourceSeconds = measured.Seconds();
    // A range that starts where the source has ended holds nothing, like an empty one.
    const bool pastEnd = sourceSeconds > 0 && start >= sourceSeconds;
    if (duration <= 0 || start < 0 || pastEnd)
        return CutResult(ExportResult::Refused(pastEnd ? kCutPastEnd : kCutBadRange, L""));
    if (!SourceIsAsLoaded(measured, input.m_nCutDurationMs / 1000.0))
        return CutResult(ExportResult::Failed(FailureMessage(ExportFamily::Cut, FailureCause::Unknown)));
    const std::wstring encoder = input.m_strEncoder.GetData();
    const CutRange range { start, duration, SeekKeepsEveryStream(start, measured) };
    std::wstring command = ReadingAsItPlays(RangedInput(encoder, range, source, settings.format.GetData()), source, measured);

    CutCropInputs cropInputs;
    cropInputs.left = FieldString(view, L"Xwidth");
    cropInputs.top = FieldString(view, L"Yheight");
    cropInputs.width = FieldString(view, L"cut_width");
    cropInputs.height = FieldString(view, L"cut_height");
    cropInputs.shownWidth = input.m_strCutViewWidth;
    cropInputs.shownHeight = input.m_strCutViewHeight;
    cropInputs.sourceWidth = static_cast<int>(std::wcstol(input.m_strCutWidth.c_str(), nullptr, 10));
    cropInputs.sourceHeight = static_cast<int>(std::wcstol(input.m_strCutHeight.c_str(), nullptr, 10));
    cropInputs.aspect = std::wcstod(input.m_strCutAspect.c_str(), nullptr);
    cropInputs.pixelAspect = measured.pixelAspect;
    cropInputs.maximised = input.m_bMaximized != 0;
    cropInputs.boxWidth = input.m_nPreviewWidth;
    cropInputs.boxHeight = input.m_nPreviewHeight;
    cropInputs.workArea = view ? view->WorkAreaSize() : SIZE {};
    const CutCropRect crop = ComputeCutCrop(cropInputs);
    if (crop.refused)
        return CutResult(ExportResult::Refused(kCutCropTooSmall, L""));
    std::wstring chain = CutFilterChain(crop, input.m_bCutInfo1 != 0, range, source, measured);
    // H.264 in 4:2:0 takes even sides only: a size the settings name is made even, else the chain
    // (or a scale of its own) rounds an odd source or crop down.
    const bool namedSize = !settings.width.IsEmpty() && !settings.height.IsEmpty();
    if (!chain.empty() && !namedSize)
        chain += FormatWide(L",%s", kEvenSizeFilter);
    if (!chain.empty())
        command += FormatWide(L" -filter_complex \"%s\" ", chain.c_str());
    const std::wstring rate = MediaProbe::EncoderFrameRate(measured, input.m_strCutInfo);
    if (!rate.empty())
        command += FormatWide(L" -r %s  ", rate.c_str());
    else  // a rate that varies: every frame at its own time, none repeated to fill a constant rate
        command += L" -fps_mode:v vfr ";

    OutputClaim claim;
    if (!claim.Claim(settings.folder.GetData(), OutputFileName(settings.name, settings.format.GetData())))
        return CutResult(ExportResult::Refused(claim.Failure(), L""));
    const std::wstring output = claim.WorkingPath();
    const std::wstring size = chain.empty() || namedSize
        ? EvenSizeOption(settings.width.GetData(), settings.height.GetData())
        : std::wstring();
    const bool mute = view && view->SliderValue(L"SoundSlider") == 0;

    // The file is the judge: a run shorter than a second never reports a position.
    const ExpectedOutput expected = ExpectedCut(measured, range, input.m_strCutInfo);
    ExpectedOutput copiedExpected = expected;
    copiedExpected.mayRunLonger = true;

    // The picture and sound are cut; a text track is not: it would be carried on past the range,
    // and a container may not take it at all (an MP4's timed text in MKV). The source's own extension decides the route, not that of whichever page loaded last.
    std::wstring sourceName = source, sourceExt, tempPath;
    SplitFileNameW(sourceName, sourceExt);
    bool written = false;
    RunFailure failure;
    if (sourceExt == L"webm") {
        // A name of this job's own: another job or editor cutting a WebM at the same time has its own.
        tempPath = NewExportWorkFile(L"vkEditTemp", L"ts");
        const wchar_t* tail = mute
            ? L"%s -sn -vcodec h264  -ar 44100  -crf 23 %s -preset superfast -pix_fmt yuv420p  -an -max_interleave_delta 0 \"%s\" "
            : L"%s -sn -vcodec h264 -acodec libmp3lame  -ar 44100 -ac 2 -crf 23 %s -preset superfast -pix_fmt yuv420p -max_interleave_delta 0 \"%s\" ";
        EncoderRunRequest pass1;
        pass1.command = FormatWide(tail, command.c_str(), size.c_str(), EncoderArgument(tempPath).c_str()).c_str();
        pass1.outputPath = tempPath;
        pass1.durationSeconds = duration;
        pass1.partCount = 2;
        pass1.closeProgressAtEnd = true;
        pass1.stop = stop;
        EncoderRunEnd first;
        if (!stop.Stopped())
            first = RunEncoder(pass1);  // judged by the file it wrote, not by its positions
        if (stop.Stopped())
            return CancelCut(tempPath);
        if (first.Failed() || !MediaInfoLibrary::OutputLooksValid(tempPath)) {
            ::DeleteFile(tempPath.c_str());
            return FinishCut(source, claim, false, first.Why());
        }
        EncoderRunRequest pass2;
        pass2.command = FormatWide(L"%s -y -i \"%s\" -c copy  \"%s\" ", encoder.c_str(), EncoderArgument(tempPath).c_str(),
                                   EncoderArgument(output).c_str()).c_str();
        pass2.outputPath = output;
        pass2.durationSeconds = duration;
        pass2.partCount = 2;
        pass2.basePercent = 50;
        pass2.closeProgressAtEnd = true;
        pass2.stop = stop;
        const EncoderRunEnd second = RunEncoder(pass2);
        failure = second.Why();
        written = !second.Failed() && OutputPlaysAsExpected(output, expected, second.account);
        ::DeleteFile(tempPath.c_str());
    } else if (!stop.Stopped()) {
        const wchar_t* tail = mute ? L"%s -sn -vcodec h264  %s -preset superfast -pix_fmt yuv420p -an \"%s\""
                                   : L"%s -sn -vcodec h264 -acodec aac  %s -preset superfast -pix_fmt yuv420p \"%s\"";
        EncoderRunRequest run;
        run.command = FormatWide(tail, command.c_str(), size.c_str(), EncoderArgument(output).c_str()).c_str();
        run.outputPath = output;
        run.durationSeconds = duration;
        run.stop = stop;
        const EncoderRunEnd reencoded = RunEncoder(run);
        failure = reencoded.Why();
        written = !reencoded.Failed() && OutputPlaysAsExpected(output, expected, reencoded.account);
        // A copy of the range stands in for a re-encode that never got going only where it makes
        // the file that was asked for: nothing cropped, scaled, burnt in, made whole from fields or
        // muted, and a failure that a copy can mend (never a full drive, a file past the drive's
        // largest, or a name or folder the drive refuses).
        const bool copyIsWhatWasAsked = chain.empty() && !namedSize && !mute;
        if (!written && !stop.Stopped() && reencoded.result == kEncoderRunNoProgress && copyIsWhatWasAsked
            && !CauseOfTheDrive(failure.cause)) {
            EncoderRunRequest copy;
            copy.command = ReadingAsItPlays(
                FormatWide(L"%s -ss %f -t %f  -y -i \"%s\" -c copy -map 0:v -map 0:a?  -max_muxing_queue_size 34500 \"%s\" ",
                           encoder.c_str(), static_cast<double>(start), static_cast<double>(duration),
                           EncoderArgument(source).c_str(), EncoderArgument(output).c_str()),
                source, measured).c_str();
            copy.outputPath = output;
            copy.durationSeconds = duration;
            copy.closeProgressAtEnd = true;
            copy.stop = stop;
            const EncoderRunEnd copied = RunEncoder(copy);
            if (copied.Failed())
                failure = copied.Why();  // else the re-encode's failure is the one to tell
            // A copy stands in for the re-encode that failed only where it was seen whole, in the
            // judge's time, with each stream the re-encode would have had.
            const Judgement judged = copied.Failed() ? Judgement {} : JudgeOutput(output, copiedExpected, copied.account);
            written = judged.whole && judged.readWhole
                && CopyHoldsTheRange(judged.seen, measured, start, duration, copiedExpected.frameRate);
        }
    }
    if (stop.Stopped())
        return CancelCut(tempPath);
    ExportResult result = FinishCut(source, claim, written, failure);
    result.askedName = settings.name + L"." + settings.format.GetData();
    return result;
}

// The claim, released as it goes, takes the working output with it.
ExportResult CMainWnd::CancelCut(const std::wstring& tempPath)
{
    if (!tempPath.empty())
        ::DeleteFile(tempPath.c_str());
    return CutResult(ExportResult::Cancelled());
}

ExportResult CMainWnd::FinishCut(const std::wstring& sourcePath, OutputClaim& claim, bool written, const RunFailure& failure)
{
    if (!written) {
        claim.Release();  // a broken output is not left behind
        return CutResult(ExportResult::Failed(FailureMessage(ExportFamily::Cut, failure)));
    }
    if (!claim.Commit())
        return CutResult(ExportResult::Failed(FailureMessage(ExportFamily::Cut, claim.Cause())));
    return CutResult(ExportResult::Succeeded(kCutDone, claim.Path(), sourcePath));
}
