// The clip-list export's cover stage. A cover shown for less than 0.2 s becomes the output's
// attached picture while the clip's streams are copied; a longer one becomes a still video of that
// length joined in front of the clip, both halves fitted into the larger size of the two (the
// clip's as it is shown, in square pixels). The still is silent for exactly its length; the clip
// follows it whole at the clip's own rate, from its first sound or picture, its first frame held
// until its picture starts and its whole sound on the clip's clock.

#include <chrono>
#include <cwchar>
#include <cwctype>

#include "base/FileHelpers.h"
#include "base/StringHelpers.h"
#include "editor/mainwnd/MainWnd.h"
#include "media/CommandText.h"
#include "media/MediaLibraries.h"
#include "media/MediaProbe.h"
#include "media/MergeExport.h"
#include "media/SourceInput.h"
#include "media/WorkFiles.h"
#include "platform/Windows.h"

namespace {

constexpr std::chrono::milliseconds kShortestStillCover { 200 };
constexpr long kLargestCoverSide = 4000;

long Number(const std::wstring& text)
{
    return std::wcstol(text.c_str(), nullptr, 10);
}

}  // namespace

bool PictureSize(const std::wstring& path, long& width, long& height)
{
    const MediaLibraryCalls* av = MediaLibraries();
    AVFormatContext* format = nullptr;
    if (!av || av->avformat_open_input(&format, WideToUtf8(path).c_str(), nullptr, nullptr) != 0)
        return false;
    width = height = 0;
    if (av->avformat_find_stream_info(format, nullptr) >= 0) {
        for (unsigned i = 0; i < format->nb_streams && width == 0; ++i) {
            const AVCodecParameters* codec = format->streams[i]->codecpar;
            if (codec->codec_type == AVMEDIA_TYPE_VIDEO) {
                width = codec->width;
                height = codec->height;
            }
        }
    }
    av->avformat_close_input(&format);
    return width > 0 && height > 0;
}


double ClipCoverLeadSeconds(const ClipExportEntry& entry)
{
    if (entry.kind != kClipCover || entry.coverDuration < kShortestStillCover)
        return 0;
    return std::chrono::duration<double>(entry.coverDuration).count();
}

EncoderRunEnd CMainWnd::ExportClipCover(const ClipExportEntry& entry, const StreamEnds& clip, const std::wstring& outputPath)
{
    const float clipSeconds = static_cast<float>(Number(entry.durationMsText) / 1000);
    EncoderRunRequest run;
    run.job = EncoderJobKind::ClipList;
    run.row = entry.row;
    const double coverSeconds = std::chrono::duration<double>(entry.coverDuration).count();
    if (entry.coverDuration < kShortestStillCover) {
        run.command = ReadingAsItPlays(
            FormatWide(L"%s -y -i \"%s\" -i \"%s\" -map 0 -map 1 -c copy -disposition:v:1 attached_pic  %s  \"%s\" ",
                       m_strEncoder.GetData(), EncoderArgument(entry.clipPath).c_str(), EncoderArgument(entry.coverPicture).c_str(),
                       m_strEncoderExtra.GetData(), EncoderArgument(outputPath).c_str()),
            entry.clipPath, clip).c_str();
        run.outputPath = outputPath;
        run.durationSeconds = clipSeconds;
        return RunEncoder(run);
    }

    std::wstring clipWidth, clipHeight;
    const bool clipSized = entry.row && SplitSize(entry.row->Resolution(), clipWidth, clipHeight);
    long coverWidth = 0, coverHeight = 0;
    if (!clipSized || !PictureSize(entry.coverPicture, coverWidth, coverHeight))
        return {};
    // The clip as it is shown: a canvas of its stored size would bar a clip whose pixels are not
    // square (DV's 720x480 shown 4:3, PAL's 720x576 shown 16:9) and lose its lines.
    clipWidth = std::to_wstring(ShownWidth(Number(clipWidth), clip));
    // A very large cover takes the clip's width (landscape) or height (portrait), keeping its aspect.
    if (coverWidth > kLargestCoverSide || coverHeight > kLargestCoverSide) {
        if (coverWidth > coverHeight) {
            coverHeight = static_cast<long>(static_cast<double>(coverHeight) * Number(clipWidth) / coverWidth);
            coverWidth = Number(clipWidth);
        } else {
            coverWidth = static_cast<long>(static_cast<double>(coverWidth) * Number(clipHeight) / coverHeight);
            coverHeight = Number(clipHeight);
        }
    }
    std::wstring w = std::to_wstring(coverWidth), h = std::to_wstring(coverHeight);
    MakeEvenSizeW(w, h);
    // One still video per export and clip: another clip's cover is never overwritten.
    const std::wstring mergeFolder = SessionFolderIn(JoinPath(m_strDataFolder, L"TempMerge"));
    const std::wstring segment = JoinPath(mergeFolder, FormatWide(L"tempCorver-%s.mp4", RandomDigits(10).GetData()));
    CreateFolderWithParents(mergeFolder);
    run.command = FormatWide(L"%s  -loop 1 -f image2 -pattern_type none  -y -i \"%s\"  -t  %f -vcodec h264  -s %sx%s  -preset superfast "
                             L"-pix_fmt yuv420p %s  \"%s\" ",
                             m_strEncoder.GetData(), EncoderArgument(entry.coverPicture).c_str(),
                             coverSeconds, w.c_str(), h.c_str(),
                             m_strEncoderExtra.GetData(), EncoderArgument(segment).c_str()).c_str();
    run.outputPath = segment;
    run.durationSeconds = static_cast<float>(coverSeconds);
    run.partCount = 2;
    const EncoderRunEnd still = RunEncoder(run);
    if (still.Failed() || still.stopped) {
        ::DeleteFile(segment.c_str());
        return still;
    }

    std::wstring targetWidth = Number(w) > Number(clipWidth) ? w : clipWidth;
    std::wstring targetHeight = Number(h) > Number(clipHeight) ? h : clipHeight;
    MakeEvenSizeW(targetWidth, targetHeight);
    const std::wstring canvas = FitInCanvas(targetWidth, targetHeight);
    const std::wstring silence = EncoderArgument(m_strAppFolder + L"roreravconvert.aac");
    std::wstring graph;
    for (int j = 0; j < 2; ++j)
        graph += FormatWide(L"[%d:v]%s,%s[slice%d];", j,
                            j == 0 ? L"setpts=PTS-STARTPTS" : (DeinterlaceFilter(clip) + PictureOnClipClock(clip)).c_str(),
                            canvas.c_str(), j);
    // The cover half is silent for exactly its length (the silent file's own length is not the
    // cover's); so is the clip half of a clip without sound, for as long as its picture.
    graph += FormatWide(L"[2:a]apad,atrim=duration=%f[sound0];", coverSeconds);
    graph += ClipSounds(clip)
        ? FormatWide(L"[1:a]%s%s[sound1];", SoundOnClipClock(clip).c_str(), SoundInStereo(clip).c_str())
        : FormatWide(L"[3:a]apad,atrim=duration=%f[sound1];", std::max(0.0, clip.picture - ClipStartSeconds(clip)));
    graph += L"[slice0][sound0][slice1][sound1]";
    const std::wstring exactRate = MediaProbe::EncoderFrameRate(clip, entry.frameRate);
    // The joined picture is set to the clip's rate by the filter, which shows at each output frame
    // the input frame nearest its time, as the merge does: the output's bare rate shows the clip's
    // pictures up to a frame before their sound, and the still a frame short. Without a rate to
    // keep (one that varies) every frame keeps its own time: the joined halves have no common rate,
    // and a constant one the encoder would guess repeats frames without end.
    const std::wstring rate = exactRate.empty() ? L" -fps_mode:v vfr " : L" -r " + exactRate;
    graph += exactRate.empty() ? L"concat=n=2:v=1:a=1[v][a]"
                               : FormatWide(L"concat=n=2:v=1:a=1[joined][a];[joined]fps=%s[v]", exactRate.c_str());
    run.command = ReadingAsItPlays(
        FormatWide(L"%s -y -i \"%s\" -i \"%s\"  -i \"%s\" -i \"%s\"  -filter_complex \"%s\" "
                   L"-map [v] -map [a] -vcodec h264 -acodec aac -preset superfast -pix_fmt yuv420p  %s %s   \"%s\"",
                   m_strEncoder.GetData(), EncoderArgument(segment).c_str(), EncoderArgument(entry.clipPath).c_str(), silence.c_str(),
                   silence.c_str(), graph.c_str(), rate.c_str(), m_strEncoderExtra.GetData(), EncoderArgument(outputPath).c_str()),
        entry.clipPath, clip).c_str();
    run.outputPath = outputPath;
    run.durationSeconds = clipSeconds + static_cast<float>(coverSeconds);
    run.partCount = 2;
    run.basePercent = 50;
    const EncoderRunEnd joined = RunEncoder(run);
    ::DeleteFile(segment.c_str());
    return joined;
}
