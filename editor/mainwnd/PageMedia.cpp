/*
 * Derives what pages and list rows show for a loaded file. ComposeMediaDetails merges the FFmpeg
 * probe's facts with MediaInfo's details: it takes the probe's rate and duration when the probe
 * opened the file, prefers the report's stored sizes, and swaps the sides for a quarter turn.
 * FitThumbnail sizes a thumbnail, ThumbnailImage centres it in the 128 x 80 cell, and
 * PlaceCutOverlay fits the crop overlay into the preview box. The rest format clocks, sizes and
 * notices, and no state is kept between calls.
 */
#include "editor/mainwnd/PageMedia.h"

#include <cwchar>
#include <algorithm>
#include <cwctype>

#include "base/StringHelpers.h"
#include "media/MediaProbe.h"

namespace {

constexpr int kCellWidth = 128;
constexpr int kCellHeight = 80;
// Equals kCellWidth / kCellHeight (128 / 80), so the three must change together.
constexpr float kCellRatio = 1.6f;
constexpr float kPageThumbSide = 78.0f;
// Only an aspect above this one is fitted to the box's width in PlaceCutOverlay.
constexpr double kWideOverlayAspect = 2.731;
// A rate text longer than 8 characters is replaced by "48000", which shows as 48 kb/s.
constexpr size_t kLongestBitRate = 8;
constexpr const wchar_t* kOversizedBitRate = L"48000";

long ToLong(const std::wstring& text)
{
    // Text with no leading digits gives 0.
    return std::wcstol(text.c_str(), nullptr, 10);
}

std::wstring UpperLastThree(const std::wstring& path)
{
    // A path shorter than three characters is taken whole.
    std::wstring tail = path.size() >= 3 ? path.substr(path.size() - 3) : path;
    for (wchar_t& c : tail)
        c = static_cast<wchar_t>(std::towupper(c));
    return tail;
}

void LowerOdd(std::wstring& side)
{
    const long value = ToLong(side);
    // An odd side loses one, so "1081" becomes "1080". Text that is not a number reads as 0 and is
    // left as it is.
    if (value % 2 != 0)
        side = FormatWide(L"%d", static_cast<int>(value - 1));
}

// The report's value after `label`: from two characters past the next ':' to the blank before the
// next "pixels", blanks removed ("1 440" gives "1440"). Empty when the line is not there whole.
std::wstring StoredSide(const std::wstring& report, const wchar_t* label)
{
    const size_t at = report.find(label);
    if (at == std::wstring::npos)
        return {};
    const size_t colon = report.find(L':', at);
    if (colon == std::wstring::npos)
        return {};
    // Assumes exactly one blank after the colon.
    const size_t start = colon + 2;
    const size_t pixels = report.find(L"pixels", start);
    // The start + 1 test keeps the loop bound pixels - 1 from falling below start.
    if (pixels == std::wstring::npos || pixels < start + 1)
        return {};
    std::wstring value;
    for (size_t i = start; i < pixels - 1; ++i)
        if (report[i] != L' ')
            value += report[i];
    return value;
}

std::wstring BitRateKb(const MediaInfoDetails& info)
{
    // Prefers the video stream's rate and uses the audio's when there is none. Bits per second
    // become whole kb/s, cut toward zero: "2500000" gives "2500".
    std::wstring rate = info.videoBitRate.empty() ? info.audioBitRate : info.videoBitRate;
    if (rate.size() > kLongestBitRate)
        rate = kOversizedBitRate;  // a text that long is not a bit rate the encoder could use
    return FormatWide(L"%d", static_cast<int>(ToLong(rate) / 1000));
}

}  // namespace

std::wstring ClockText(long long seconds)
{
    // A negative length shows as 00:00:00, and 3725 gives 01:02:05.
    if (seconds < 0)
        seconds = 0;
    return FormatWide(L"%02lld:%02lld:%02lld", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
}

std::vector<std::wstring> ClockParts(const std::wstring& clock)
{
    std::vector<std::wstring> parts;
    for (size_t start = 0;;) {
        const size_t colon = clock.find(L':', start);
        // Empty parts are kept, so "1::3" gives three parts, the middle one empty.
        parts.push_back(clock.substr(start, colon == std::wstring::npos ? std::wstring::npos : colon - start));
        if (colon == std::wstring::npos)
            break;
        start = colon + 1;
    }
    if (parts.size() != 3)
        parts.clear();
    return parts;
}

MediaDetails ComposeMediaDetails(const std::wstring& path, const ProbeFacts& probe, const MediaInfoDetails& info)
{
    MediaDetails details;
    // Only a file that was opened, with or without sound, counts as probed.
    const bool probed = probe.result == MediaProbe::kOpened || probe.result == MediaProbe::kNoAudio;
    // A file the probe could not read reports no rate; 24 is what the probe itself assumes.
    details.frameRate = FormatWide(L"%d", probed && probe.frameRate > 0 ? probe.frameRate : 24);
    details.noAudio = probe.result == MediaProbe::kNoAudio ? 1 : 0;
    // Subtitles count only for a path ending in "mkv" in any case.
    details.hasSubtitles = probed && probe.hasSubtitles && UpperLastThree(path) == L"MKV" ? 1 : 0;

    // The probe's milliseconds when positive, otherwise MediaInfo's text with its decimals cut at
    // the dot: "12345.6" becomes "12345".
    details.durationMs = probed && probe.durationMs > 0 ? FormatWide(L"%d", probe.durationMs) : info.duration;
    const size_t dot = details.durationMs.find(L'.');
    if (dot != std::wstring::npos)
        details.durationMs.erase(dot);
    // With no duration from either library, 3600000 ms is used, shown as 01:00:00.
    if (details.durationMs.empty())
        details.durationMs = L"3600000";
    details.clockText = ClockText(std::wcstoll(details.durationMs.c_str(), nullptr, 10) / 1000);

    details.aspect = info.aspect;
    details.report = info.report;
    details.width = info.width;
    details.height = info.height;
    // Only MediaInfo's sides are made even; a stored size from the report replaces them exactly as
    // written.
    LowerOdd(details.width);
    LowerOdd(details.height);
    const std::wstring storedWidth = StoredSide(details.report, L"Original width");
    if (!storedWidth.empty())
        details.width = storedWidth;
    const std::wstring storedHeight = StoredSide(details.report, L"Original height");
    if (!storedHeight.empty())
        details.height = storedHeight;

    const bool quarterTurn = details.report.find(L"270°") != std::wstring::npos
        || details.report.find(L"90°") != std::wstring::npos;
    // Needs both "Rotation" and a 90° or 270° mark. After the swap, 1080 x 1920 gives an aspect of
    // 0.5625, and a zero height keeps MediaInfo's aspect.
    if (details.report.find(L"Rotation") != std::wstring::npos && quarterTurn) {
        std::swap(details.width, details.height);
        const long height = ToLong(details.height);
        if (height != 0)
            details.aspect = FormatWide(L"%f", static_cast<double>(static_cast<float>(ToLong(details.width))
                                                                   / static_cast<float>(height)));
    }
    details.bitRate = BitRateKb(info);
    return details;
}

bool FitThumbnail(int width, int height, bool listRow, ThumbnailSize& fitted)
{
    if (width <= 0 || height <= 0)
        return false;
    ThumbnailSize size;
    if (listRow) {
        const float ratio = static_cast<float>(width) / static_cast<float>(height);
        // 1920 x 1080 (ratio 1.78) fills the width as 128 x 72, while 1080 x 1920 (ratio 0.5625)
        // fills the height as 45 x 80.
        if (ratio > kCellRatio)
            size = { kCellWidth, static_cast<int>(kCellWidth / ratio) };
        else
            size = { static_cast<int>(kCellHeight * ratio), kCellHeight };
    } else {
        const int longer = std::max(width, height);
        const float scale = kPageThumbSide / static_cast<float>(longer);
        // 1920 x 1080 gives a scale of 78/1920, so the shorter side becomes 43.
        size = { static_cast<int>(width * scale), static_cast<int>(height * scale) };
    }
    // A sliver of a picture still gets one pixel: the encoder refuses a size of 0.
    fitted = { std::max(1, size.width), std::max(1, size.height) };
    return true;
}

std::wstring ThumbnailImage(const std::wstring& picture, int sourceWidth, int sourceHeight, ThumbnailSize fitted)
{
    // Uses the same 1.6 test as FitThumbnail's list form, so fitted must come from that form.
    // Fitted 128 x 72 gives top 4, with dest '0,4,128,76'.
    const double ratio = sourceHeight > 0 ? static_cast<double>(sourceWidth) / sourceHeight : 0.0;
    if (ratio > kCellRatio) {
        const int top = (kCellHeight - fitted.height) / 2;
        return FormatWide(L"file='%s' dest='0,%d,128,%d' ", picture.c_str(), top, top + fitted.height);
    }
    const int left = (kCellWidth - fitted.width) / 2;
    return FormatWide(L"file='%s' dest='%d,0,%d,80' ", picture.c_str(), left, left + fitted.width);
}

OverlayPlace PlaceCutOverlay(double aspect, int boxWidth, int boxHeight, int originX, int originY)
{
    OverlayPlace place { originX, originY, 0, boxHeight };
    // A negative or NaN aspect becomes 0, which gives a zero-width overlay at the box's horizontal
    // centre.
    if (!(aspect > 0))
        aspect = 0;
    // Aspect 1.0 in a 600 x 400 box fails this test, so the overlay is 400 wide at originX + 100.
    if (aspect > kWideOverlayAspect && boxWidth / aspect <= boxHeight) {
        place.width = boxWidth;
        place.height = static_cast<int>(boxWidth / aspect);
        place.y = static_cast<int>(originY + (boxHeight - boxWidth / aspect) / 2);
        return place;
    }
    const double width = boxHeight * aspect;
    place.width = static_cast<int>(width);
    place.x = static_cast<int>(originX + (boxWidth - width) / 2);
    return place;
}

std::wstring SizeText(uint64_t bytes)
{
    // 1572864 bytes give "1.500000", which is cut to "1.50".
    std::wstring megabytes = FormatWide(L"%f", static_cast<double>(bytes) / 1024.0 / 1024.0);
    megabytes.erase(megabytes.size() - 4);  // "%f" has six decimals: keep two, cut toward zero
    return FormatWide(L"大小: %s MB", megabytes.c_str());
}

std::wstring ResolutionText(const std::wstring& width, const std::wstring& height)
{
    if (width.empty() && height.empty())
        return L"分辨率:";
    // With only one side known the x is still written, as in "1920x".
    return FormatWide(L"分辨率:%sx%s", width.c_str(), height.c_str());
}

std::wstring UnlistedFormatNotice(const std::vector<std::wstring>& paths)
{
    std::wstring notice = L"抱歉！此视频文件格式暂不支持。";
    for (const std::wstring& path : paths) {
        std::wstring folder, name;
        // A path that cannot be split is shown whole.
        notice += L"\n" + (SplitFolderAndFileName(path, folder, name) ? name : path);
    }
    return notice;
}

bool IsRefusedVideoFormat(const std::wstring& path)
{
    // Only the last three characters count, so any path ending in "qlv" is refused.
    const std::wstring tail = ToLowerAsciiCopy(path.size() >= 3 ? path.substr(path.size() - 3) : path);
    return tail == L"qlv" || tail == L"qsv" || tail == L"kux";
}
