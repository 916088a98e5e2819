#pragma once
// The cut page's crop rectangle, from preview pixels (the crop edits) to source pixels. The preview
// shows the picture at its display aspect, so a source whose pixels are not square (1440x1080
// shown 16:9) has a preview pixel cover fewer stored columns than stored rows. The rectangle
// counts as untouched when it starts at 0,0 and covers the shown picture exactly; then
// nothing is cropped. A crop narrower or lower than the smallest crop, in the source's stored
// pixels, is refused, not exported: it would give a file of a few pixels. Pure, so a table can
// check it.

#include <string>

#include "platform/WinTypes.h"

// The smallest crop side, in the source's stored pixels (a 14-pixel frame on the preview of a
// 320x240 source covers 9 of them); a source smaller than that may be cropped to its own side.
constexpr int kSmallestCutCrop = 14;

struct CutCropInputs {
    std::wstring left, top, width, height;  // the crop edits "Xwidth", "Yheight", "cut_width", "cut_height"
    std::wstring shownWidth, shownHeight;   // the picture as shown in the current layout
    int sourceWidth = 0, sourceHeight = 0;
    double aspect = 0;                      // the source's display aspect ratio
    double pixelAspect = 1;                 // a stored pixel's width over its height as shown
    bool maximised = false;
    int boxWidth = 0, boxHeight = 0;        // the normal layout's preview box
    SIZE workArea {};                       // the screen less the taskbar (maximised layout)
};

struct CutCropRect {
    bool crop = false;
    int width = 0, height = 0, left = 0, top = 0;
    bool refused = false;  // the edits name a crop under the smallest: nothing may be exported
};

CutCropRect ComputeCutCrop(const CutCropInputs& in);
