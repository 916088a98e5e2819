#include "media/CutCrop.h"

#include <algorithm>
#include <cwchar>

namespace {

// The maximised layout's preview is the work area less the frame around it.
constexpr int kMaximisedFrameWidth = 48;
constexpr int kMaximisedFrameHeight = 315;
// Wider pictures than this fill the normal box's width; the rest its height.
constexpr double kNormalBoxAspect = 2.731;

int ToInt(const std::wstring& text)
{
    return static_cast<int>(std::wcstol(text.c_str(), nullptr, 10));
}

bool IsNumber(const std::wstring& text)
{
    return !text.empty() && text.find_first_not_of(L"0123456789") == std::wstring::npos;
}

int LowerToEven(int value)
{
    return value % 2 != 0 ? value - 1 : value;
}

// A side the edits give as a number that covers fewer stored pixels than the smallest crop (or
// than the source's own side, for a source smaller than that).
bool UnderSmallest(const std::wstring& typed, int stored, int sourceSide)
{
    return IsNumber(typed) && stored < std::min(kSmallestCutCrop, LowerToEven(sourceSide));
}

// Stored source pixels per preview pixel, across and down, or 0 when the layout has no size yet.
// The preview fits the shown picture into the box by its width or by its height; a preview pixel
// covers pixelAspect times as many stored rows as stored columns.
struct PreviewScale {
    double across = 0, down = 0;
};

PreviewScale ScaleOf(const CutCropInputs& in)
{
    double boxWidth = in.boxWidth, boxHeight = in.boxHeight, boxAspect = kNormalBoxAspect;
    if (in.maximised) {
        boxWidth = in.workArea.cx - kMaximisedFrameWidth;
        boxHeight = in.workArea.cy - kMaximisedFrameHeight;
        boxAspect = boxHeight > 0 ? boxWidth / boxHeight : 0;
    }
    if (boxWidth <= 0 || boxHeight <= 0)
        return {};
    const double pixelAspect = in.pixelAspect > 0 ? in.pixelAspect : 1;
    if (in.aspect > boxAspect) {
        const double across = in.sourceWidth / boxWidth;
        return { across, across * pixelAspect };
    }
    const double down = in.sourceHeight / boxHeight;
    return { down / pixelAspect, down };
}

}  // namespace

CutCropRect ComputeCutCrop(const CutCropInputs& in)
{
    CutCropRect out;
    out.width = LowerToEven(in.sourceWidth);
    out.height = LowerToEven(in.sourceHeight);
    const bool untouched = in.left == L"0" && in.top == L"0" && in.width == in.shownWidth && in.height == in.shownHeight;
    const PreviewScale scale = untouched ? PreviewScale {} : ScaleOf(in);
    if (scale.across <= 0 || scale.down <= 0)
        return out;
    int width = static_cast<int>(ToInt(in.width) * scale.across);
    int height = static_cast<int>(ToInt(in.height) * scale.down);
    width = LowerToEven(std::min(width, in.sourceWidth));
    height = LowerToEven(std::min(height, in.sourceHeight));
    if (UnderSmallest(in.width, width, in.sourceWidth) || UnderSmallest(in.height, height, in.sourceHeight)) {
        out.refused = true;
        return out;
    }
    if (width <= 0 || height <= 0)
        return out;
    out.crop = true;
    out.width = width;
    out.height = height;
    // Kept inside the picture: a rectangle reaching past the edge makes the encoder refuse the crop.
    out.left = std::clamp(static_cast<int>(ToInt(in.left) * scale.across), 0, in.sourceWidth - width);
    out.top = std::clamp(static_cast<int>(ToInt(in.top) * scale.down), 0, in.sourceHeight - height);
    return out;
}
