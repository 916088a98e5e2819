// The screenshot export: every frame of the thumbnail list is grabbed again from the video at the
// page's format and scale, as separate pictures in the output folder or stitched top to bottom
// into one tall picture. No file is overwritten; cancel stops between frames and removes what this
// export wrote; only pictures that all came out count as a success. The tall picture's frames are
// work files, removed when the export ends.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cwchar>
#include <cwctype>
#include <vector>

#include "base/StringHelpers.h"
#include "editor/mainwnd/MainWnd.h"
#include "media/CommandText.h"
#include "media/ExportPageView.h"
#include "media/FailureCause.h"
#include "media/MeasuredSource.h"
#include "media/OutputCheck.h"
#include "media/MediaProbe.h"
#include "media/PictureSeek.h"
#include "media/SourceInput.h"
#include "media/OutputClaim.h"
#include "media/ScreenshotStrip.h"
#include "media/WorkFiles.h"
#include "platform/GdiPlus.h"
#include "platform/Windows.h"

std::atomic<int> g_nExportImageCounter { 0 };

namespace {

constexpr long long kSmallestTallPictureBytes = 1024;

bool SameTextIgnoringCase(const wchar_t* a, const wchar_t* b)
{
    for (; *a && *b; ++a, ++b)
        if (std::towlower(*a) != std::towlower(*b))
            return false;
    return *a == *b;
}

// Draws the frames into bands of height H, one below the other, and saves the canvas with the
// encoder of the picture type. A frame that cannot be read leaves its band empty. False, with
// errno set where writing the file failed (else 0), when it could not be saved.
bool SaveStitched(const std::vector<std::wstring>& frames, int width, int height, const std::wstring& output, bool jpeg)
{
    errno = 0;
    Gdiplus::Bitmap canvas(width, height * static_cast<int>(frames.size()), Gdiplus::PixelFormat32bppARGB);
    {
        Gdiplus::Graphics graphics(&canvas);
        graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
        for (size_t j = 0; j < frames.size(); ++j) {
            Gdiplus::Bitmap frame(frames[j].c_str());
            if (frame.GetLastStatus() == Gdiplus::Ok)
                graphics.DrawImage(&frame, 0, static_cast<int>(j) * height, width, height);
        }
    }
    UINT count = 0, size = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &size) != Gdiplus::Ok || size == 0)
        return false;
    std::vector<BYTE> buffer(size);
    auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (Gdiplus::GetImageEncoders(count, size, encoders) != Gdiplus::Ok)
        return false;
    const wchar_t* mime = jpeg ? L"image/jpeg" : L"image/png";
    for (UINT i = 0; i < count; ++i)
        if (SameTextIgnoringCase(encoders[i].MimeType, mime)) {
            errno = 0;
            return canvas.Save(output.c_str(), &encoders[i].Clsid) == Gdiplus::Ok;
        }
    return false;
}

// Every picture under its name, or none: the success message stands over all the user asked for.
// False with the cause of the picture that could not be put under its name.
bool CommitAll(std::vector<OutputClaim>& pictures, FailureCause& cause)
{
    for (size_t i = 0; i < pictures.size(); ++i) {
        if (pictures[i].Commit())
            continue;
        cause = pictures[i].Cause();
        for (size_t j = 0; j < i; ++j)
            ::DeleteFile(pictures[j].Path().c_str());
        return false;
    }
    return true;
}

// What a picture is judged against: a picture of at least `minimumBytes` that ends in its end mark.
ExpectedOutput ExpectedPicture(long long minimumBytes)
{
    ExpectedOutput expected;
    expected.minimumBytes = minimumBytes;
    expected.readThrough = false;
    return expected;
}

struct FramesRemover {
    const std::vector<std::wstring>* frames;
    ~FramesRemover()
    {
        if (frames)
            DeleteAll(*frames);
    }
};

}  // namespace

ExportResult CMainWnd::ExportScreenshots(const ExportJobInput& input)
{
    const ExportPageView& page = *input.view;
    const JobStop& stop = input.stop;
    const bool single = page.OptionSelected(L"SingleScreen");
    const bool jpeg = page.OptionSelected(single ? L"singJpg" : L"PIcJpg");
    const bool longPicture = page.OptionSelected(L"LongPic");
    const wchar_t* extension = jpeg ? L"jpg" : L"png";
    const std::wstring scaleField = page.FieldText(single ? L"SPictureScaling" : L"PicScaling").GetData();
    std::wstring scaleText;
    for (wchar_t c : scaleField)
        if (c != L'%')
            scaleText += c;
    const auto scale = static_cast<float>(std::wcstod(scaleText.c_str(), nullptr) * 0.01);
    // Each row's time counts from the file's first packet, whatever its timestamps.
    const StreamEnds source = StreamsOf(input.screenshotMeasure, input.m_strScreenshotSource);
    // A picture as the user sees it: a source whose pixels are not square (1440x1080 shown 16:9)
    // is written at its shown width, an interlaced one's fields made one picture.
    const double shownWidth = std::wcstol(input.m_strScreenshotWidth.c_str(), nullptr, 10) * source.pixelAspect;
    const int width = static_cast<int>(static_cast<float>(shownWidth) * scale);
    const int height = static_cast<int>(static_cast<float>(std::wcstol(input.m_strScreenshotHeight.c_str(), nullptr, 10)) * scale);
    const int rows = static_cast<int>(input.screenshotTimes.size());
    if (rows == 0)  // nothing written is no success
        return ExportResult::Refused(L"截图列表是空的，没有可导出的图片。", L"取消");
    if (width <= 0 || height <= 0)
        return ExportResult::Refused(L"截图尺寸无效，请检查缩放比例！", L"取消");
    const std::wstring folder = input.settings.folder.GetData();

    // The tall picture's name is claimed before its frames are taken, like every separate picture's.
    OutputClaim tall;
    if (longPicture && !tall.Claim(folder, FormatWide(L"视频截图.%s", extension)))
        return ExportResult::Refused(tall.Failure(), L"");
    // The long picture's frames are work files of this export (names no other export or editor
    // has), gone when it ends however it ends; separate pictures stay under their working names
    // until every one has come out.
    std::vector<std::wstring> written;
    std::vector<OutputClaim> pictures;
    const FramesRemover removeFrames { longPicture ? &written : nullptr };
    for (int k = 0; k < rows && !stop.Stopped(); ++k) {
        const int number = ++g_nExportImageCounter;
        if (!longPicture) {
            pictures.emplace_back();
            if (!pictures.back().Claim(folder, FormatWide(L"image%d.%s", number, extension)))
                return ExportResult::Refused(pictures.back().Failure(), L"");
        }
        const std::wstring path = longPicture ? NewExportWorkFile(L"image", extension) : pictures.back().WorkingPath();
        const SeekOptions seek = SeekToPicture(input.m_strScreenshotSource, std::wcstod(input.screenshotTimes[k].c_str(), nullptr), source);
        EncoderRunRequest run;
        run.command = ReadingAsItPlays(
            FormatWide(L"%s %s -y -i \"%s\" %s%s -vframes 1 -f image2 -update 1 -s %dx%d -preset superfast \"%s\" ",
                       input.m_strEncoder.GetData(), seek.input.c_str(), QuoteInsideArgument(EncoderPath(input.m_strScreenshotSource)).c_str(),
                       seek.output.c_str(), VideoFilterOption(DeinterlaceFilter(source)).c_str(), width, height,
                       QuoteInsideArgument(EncoderPath(path)).c_str()),
            input.m_strScreenshotSource, source).c_str();
        run.outputPath = path;
        run.stop = stop;
        const EncoderRunEnd end = RunEncoder(run);
        written.push_back(path);
        m_fJobPercent = k + 1 == rows ? 100.0f : static_cast<float>((k + 1) * (100.0 / rows));
        if (end.Failed())  // the frames after it would meet the same full drive
            return ExportResult::Failed(FailureMessage(ExportFamily::Pictures, end.Why()));
        if (!end.stopped && !OutputPlaysAsExpected(path, ExpectedPicture(1), end.account))
            return ExportResult::Failed(FailureMessage(ExportFamily::Pictures, FailureCause::Unknown));
    }
    if (stop.Stopped())
        return ExportResult::Cancelled();  // the claims go with their working files
    FailureCause cause = FailureCause::Unknown;
    if (longPicture) {  // every frame must have been taken; the tall picture is the output
        if (written.empty() || !SaveStitched(written, width, height, tall.WorkingPath(), jpeg))
            return ExportResult::Failed(
                FailureMessage(ExportFamily::Pictures, CauseOfError(errno, FormatWide(L"视频截图.%s", extension))));
        if (!OutputPlaysAsExpected(tall.WorkingPath(), ExpectedPicture(kSmallestTallPictureBytes)))
            return ExportResult::Failed(FailureMessage(ExportFamily::Pictures, FailureCause::Unknown));
        if (!tall.Commit())
            return ExportResult::Failed(FailureMessage(ExportFamily::Pictures, tall.Cause()));
    } else if (!CommitAll(pictures, cause)) {
        return ExportResult::Failed(FailureMessage(ExportFamily::Pictures, cause));
    }
    const std::wstring result = longPicture ? tall.Path() : folder;
    return ExportResult::Succeeded(L"您的视频文件已截图完成，需要现在打开吗？", result);
}
