/*
 * Implements the record helpers and defines the process-wide watermark style. A text item derives
 * its font-style bits from four flag bytes and keeps its layer placement as decimal texts, which
 * Place reads back. The layer's size and scale are both worked out against the 724 x 360 box. A
 * saved clip record becomes the clip-list export's entry.
 */
#include "editor/mainwnd/EditingRecords.h"

#include <cwchar>

#include "media/PlayerOutputWindow.h"

WatermarkStyle WatermarkSettings;

void TextItem::SyncFontStyle()
{
    // centerUnderline maps to strikeout and bottomUnderline to underline; bold with
    // centerUnderline gives 1 | 8 = 9.
    fontStyle = (bold ? kFontBold : 0) | (italic ? kFontItalic : 0) | (bottomUnderline ? kFontUnderline : 0)
        | (centerUnderline ? kFontStrikeout : 0);
}

void TextItem::KeepPlace(const RECT& rc)
{
    xText = std::to_wstring(rc.left);
    yText = std::to_wstring(rc.top);
    widthText = std::to_wstring(rc.right - rc.left);
    heightText = std::to_wstring(rc.bottom - rc.top);
    // Integer halving: left 10 and width 101 give 10 + 50 = 60.
    centerXText = std::to_wstring(rc.left + (rc.right - rc.left) / 2);
    secondYText = yText;
}

RECT TextItem::Place() const
{
    // wcstol yields 0 for empty or non-numeric text, so an item never placed reads back as { 0, 0,
    // 0, 0 }.
    const auto n = [](const std::wstring& text) { return static_cast<int>(std::wcstol(text.c_str(), nullptr, 10)); };
    const int x = n(xText), y = n(yText);
    return { x, y, x + n(widthText), y + n(heightText) };
}

namespace {

constexpr double kBoxAspect = static_cast<double>(kTextLayerBoxWidth) / kTextLayerBoxHeight;

float SecondsOf(const SkinUI::CUIString (&time)[4])
{
    return ClipTimeSeconds(time[0].GetData(), time[1].GetData(), time[2].GetData(), time[3].GetData());
}

}  // namespace

TextLayerSize TextLayerSizeFor(double aspect)
{
    // A non-positive aspect gives a 0 x 0 layer.
    if (aspect <= 0)
        return {};
    const RECT fitted = PlayerOutputWindow::FitRect({ 0, 0, kTextLayerBoxWidth, kTextLayerBoxHeight }, aspect);  // as previewed
    return { fitted.right - fitted.left, fitted.bottom - fitted.top };
}

float TextLayerScale(int pictureWidth, int pictureHeight)
{
    // An empty picture gives scale 0 instead of a division by zero.
    if (pictureWidth <= 0 || pictureHeight <= 0)
        return 0;
    const double aspect = static_cast<double>(pictureWidth) / pictureHeight;
    // 1920 x 1080 (1.78) is narrower than the box (about 2.01), so it goes by height: 1080 / 360 =
    // 3.0; 2560 x 1000 goes by width: 2560 / 724, about 3.54.
    if (aspect > kBoxAspect)
        return static_cast<float>(pictureWidth) / kTextLayerBoxWidth;
    return static_cast<float>(pictureHeight) / kTextLayerBoxHeight;
}

ClipExportEntry MakeClipExportEntry(const ClipRecord& clip, const std::wstring& videoWidth,
                                    const std::wstring& videoHeight, const std::wstring& frameRate)
{
    ClipExportEntry entry;
    entry.kind = clip.kind;
    entry.clipPath = clip.path.GetData();
    entry.durationMsText = clip.durationMsText.GetData();
    entry.frameRate = frameRate;
    entry.coverDuration = clip.coverDuration;
    entry.coverPicture = clip.coverFile;
    entry.musicPath = clip.musicPath.GetData();
    entry.musicStart = SecondsOf(clip.musicStart);
    entry.musicEnd = SecondsOf(clip.musicEnd);
    entry.placeStart = SecondsOf(clip.positionStart);
    entry.placeEnd = SecondsOf(clip.positionEnd);
    entry.soundVolume = clip.videoVolume;
    entry.musicVolume = clip.musicVolume;
    entry.loopMusic = clip.musicLoop != 0;
    entry.videoWidth = videoWidth;
    entry.videoHeight = videoHeight;
    entry.watermarkPicture = clip.watermarkPng;
    // The subtitle file counts only when the flag is set and a path is present.
    entry.useSubtitleFile = clip.hasSubtitleFile && !clip.subtitleFile.empty();
    entry.subtitleFile = clip.subtitleFile;
    // Each text item passes only its PNG path and its start and end seconds.
    for (const TextItem& item : clip.textItems)
        entry.subtitles.push_back({ item.pngPath, item.startSeconds, item.endSeconds });
    return entry;
}
