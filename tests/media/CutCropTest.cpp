#include <gtest/gtest.h>

#include "media/CutCrop.h"

namespace {

CutCropInputs Normal1080(const wchar_t* left, const wchar_t* top, const wchar_t* width, const wchar_t* height)
{
    CutCropInputs in;
    in.left = left;
    in.top = top;
    in.width = width;
    in.height = height;
    in.shownWidth = L"640";
    in.shownHeight = L"360";
    in.sourceWidth = 1920;
    in.sourceHeight = 1080;
    in.aspect = 1920.0 / 1080.0;
    in.boxWidth = 977;
    in.boxHeight = 360;  // 1080 / 360: three source pixels per preview pixel
    return in;
}

}  // namespace

TEST(CutCrop, PreviewRectangleToSourcePixels)
{
    struct Case { const char* name; CutCropInputs in; CutCropRect want; };
    CutCropInputs oddSource = Normal1080(L"0", L"0", L"640", L"360");
    oddSource.sourceWidth = 1281;
    oddSource.sourceHeight = 721;
    CutCropInputs wide = Normal1080(L"10", L"0", L"100", L"100");
    wide.aspect = 3.0;  // wider than the box: scaled by the width
    CutCropInputs maximised = Normal1080(L"10", L"10", L"100", L"100");
    maximised.maximised = true;
    maximised.workArea = { 1968, 855 };  // preview 1920 x 540: two source pixels per preview pixel
    CutCropInputs noLayout = Normal1080(L"10", L"10", L"100", L"100");
    noLayout.boxHeight = 0;
    // 1440x1080 shown 16:9: a preview pixel covers three stored rows but only 2.25 stored columns.
    CutCropInputs anamorphic = Normal1080(L"320", L"0", L"320", L"360");
    anamorphic.sourceWidth = 1440;
    anamorphic.pixelAspect = 4.0 / 3.0;
    // 1440x480 shown 4:1, wider than the box: fitted by its width, a stored row covers more.
    CutCropInputs wideAnamorphic = Normal1080(L"10", L"10", L"100", L"100");
    wideAnamorphic.sourceWidth = 1440;
    wideAnamorphic.sourceHeight = 480;
    wideAnamorphic.aspect = 4.0;
    wideAnamorphic.pixelAspect = 4.0 / 3.0;
    const Case cases[] = {
        { "untouched: no crop, the source size", Normal1080(L"0", L"0", L"640", L"360"), { false, 1920, 1080, 0, 0 } },
        { "untouched odd source: even size", oddSource, { false, 1280, 720, 0, 0 } },
        { "a part", Normal1080(L"10", L"20", L"100", L"50"), { true, 300, 150, 30, 60 } },
        { "odd width lowered", Normal1080(L"0", L"0", L"107", L"100"), { true, 320, 300, 0, 0 } },
        { "wider than the source: clamped", Normal1080(L"0", L"0", L"700", L"400"), { true, 1920, 1080, 0, 0 } },
        { "reaching past the edge: moved inside", Normal1080(L"600", L"300", L"100", L"100"), { true, 300, 300, 1620, 780 } },
        { "wide picture", wide, { true, 196, 196, 19, 0 } },
        { "maximised layout", maximised, { true, 200, 200, 20, 20 } },
        { "no layout yet: no crop", noLayout, { false, 1920, 1080, 0, 0 } },
        { "anamorphic: the right half's stored columns", anamorphic, { true, 720, 1080, 720, 0 } },
        { "anamorphic wider than the box", wideAnamorphic, { true, 146, 196, 14, 19 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CutCropRect got = ComputeCutCrop(c.in);
        EXPECT_FALSE(got.refused);
        EXPECT_EQ(got.crop, c.want.crop);
        EXPECT_EQ(got.width, c.want.width);
        EXPECT_EQ(got.height, c.want.height);
        EXPECT_EQ(got.left, c.want.left);
        EXPECT_EQ(got.top, c.want.top);
    }
}

// A crop that covers fewer than 14 stored pixels a side is refused rather than exported as a file
// of a few pixels, however many preview pixels it spans; the smallest crop itself is taken.
TEST(CutCrop, CropUnderTheSmallestIsRefused)
{
    // 320x240 shown 480x360: a preview pixel covers two thirds of a stored pixel.
    const auto small = [](const wchar_t* width, const wchar_t* height) {
        CutCropInputs in = Normal1080(L"10", L"10", width, height);
        in.shownWidth = L"480";
        in.sourceWidth = 320;
        in.sourceHeight = 240;
        in.aspect = 4.0 / 3.0;
        return in;
    };
    CutCropInputs tinySource = small(L"480", L"360");
    tinySource.sourceWidth = 12;  // a source smaller than the smallest crop: its own side
    tinySource.sourceHeight = 10;
    struct Case {
        const char* name;
        CutCropInputs in;
        bool refused;
    };
    const Case cases[] = {
        { "14 x 14 on the preview: 8 x 8 stored", small(L"14", L"14"), true },
        { "20 x 20 on the preview: 13 x 13 stored, one short", small(L"20", L"20"), true },
        { "narrow only", small(L"20", L"100"), true },
        { "low only", small(L"100", L"20"), true },
        { "zero", small(L"0", L"100"), true },
        { "5 x 4 on a 1080p preview: 14 x 12 stored", Normal1080(L"10", L"10", L"5", L"4"), true },
        { "the smallest: 14 x 14 stored", small(L"21", L"21"), false },
        { "23 x 23 on the preview: 15 x 15 stored, an even 14 taken", small(L"23", L"23"), false },
        { "13 preview pixels of 1080p: 38 stored", Normal1080(L"10", L"10", L"13", L"13"), false },
        { "source smaller than the smallest: its own side", tinySource, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CutCropRect got = ComputeCutCrop(c.in);
        EXPECT_EQ(got.refused, c.refused);
        if (c.refused)
            EXPECT_FALSE(got.crop);
        else
            EXPECT_TRUE(got.crop && got.width >= std::min(14, c.in.sourceWidth - c.in.sourceWidth % 2) && got.height > 0);
    }
}
