// A window's resource side: image attribute strings, the image cache's DPI file names, styles and
// attribute lists, fonts per window and shared, multi-language tokens, and a DPI change.

#include "tests/ui/PaintManagerTest.h"

#include "ui/core/RenderEngine.h"

#include <gmock/gmock.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

namespace pmtest {
namespace {

// One expected parse per row: the scale in percent, the draw and optional modify attribute
// strings, then the image name, rectangles, mask, fade and flags that GetDrawInfo should produce.
struct DrawCase {
    UINT scale;
    const wchar_t* draw;
    const wchar_t* modify;
    const wchar_t* name;
    RECT dest, source, corner;
    DWORD mask;
    BYTE fade;
    bool hole, xtiled, ytiled;
};

// RECT has no operator==, so the tests compare this "left,top,right,bottom" text instead, and a
// failure prints all four coordinates.
std::wstring RectText(const RECT& rc)
{
    return std::to_wstring(rc.left) + L"," + std::to_wstring(rc.top) + L"," + std::to_wstring(rc.right) + L"," +
           std::to_wstring(rc.bottom);
}

// Every test in this fixture stops at once unless hl::Use() returns true.
class PaintManagerResources : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(hl::Use()); }
};

TEST_F(PaintManagerResources, ImageAttributeStringsParseIntoDrawInfo)
{
    // At scale 150 each coordinate is multiplied by 1.5 and rounded half up: corner 2,2,28,2
    // becomes 3,3,42,3, and source 7 and 19 become 10.5 and 28.5, giving 11 and 29. A fade of 300
    // wraps in the byte to 300 - 256 = 44. A mask is read as hex with or without '#'. Unquoted
    // values or a tab separator stop the parse, leaving the whole string or only the file. A
    // dotted name gets the scale suffix before each dot.
    const DrawCase cases[] = {
        { 100, L"file='14-1.png'  corner='2,2,28,2' ", nullptr, L"14-1.png", {}, {}, { 2, 2, 28, 2 }, 0, 255, false,
          false, false },
        { 150, L"file='14-1.png'  corner='2,2,28,2' ", nullptr, L"14-1@150.png", {}, {}, { 3, 3, 42, 3 }, 0, 255,
          false, false, false },
        { 150, L"file='lianjie.png' source='0,10,7,19' ", nullptr, L"lianjie@150.png", {}, { 0, 15, 11, 29 }, {}, 0,
          255, false, false, false },
        { 100, L"Finish.png", nullptr, L"Finish.png", {}, {}, {}, 0, 255, false, false, false },
        { 100, L"file='a.png' mask='#FF00FF00' hole='TRUE' fade='300'", nullptr, L"a.png", {}, {}, {}, 0xFF00FF00, 44,
          true, false, false },
        { 100, L"file='a.png' mask='ff00ff00' xtiled='true' ytiled='no'", nullptr, L"a.png", {}, {}, {}, 0xFF00FF00,
          255, false, true, false },
        // Reading ends at a pair followed by anything but one space and more text.
        { 100, L"file='a.png' dest='1,2,3,4',source='5,6,7,8'", nullptr, L"a.png", { 1, 2, 3, 4 }, {}, {}, 0, 255,
          false, false, false },
        { 100, L"file='a.png'\tsource='5,6,7,8'", nullptr, L"a.png", {}, {}, {}, 0, 255, false, false, false },
        { 100, L"file=a.png source='5,6,7,8'", nullptr, L"file=a.png source='5,6,7,8'", {}, {}, {}, 0, 255, false,
          false, false },
        // Empty values are skipped; the modify string overrides the draw string.
        { 100, L"file='' source='0,0,10,10'", L"source='10,0,20,10'", L"file='' source='0,0,10,10'", {},
          { 10, 0, 20, 10 }, {}, 0, 255, false, false, false },
        { 100, L"file='a.png' dest='1,2'", nullptr, L"a.png", { 1, 2, 0, 0 }, {}, {}, 0, 255, false, false, false },
        { 150, L"file='a.b.png'", nullptr, L"a@150.b@150.png", {}, {}, {}, 0, 255, false, false, false },
    };
    // Each case gets a fresh manager, so no window's cached parse carries over into the next case.
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.draw << " at " << c.scale);
        CPaintManagerUI manager;
        // The percentage is turned into a DPI first: 150 gives 150 * 96 / 100 = 144.
        manager.GetDPIObj()->SetScale(c.scale * 96 / 100);  // takes a DPI
        const TDrawInfo* info = manager.GetDrawInfo(c.draw, c.modify);
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->sImageName.GetData(), c.name);
        EXPECT_EQ(RectText(info->rcDest), RectText(c.dest));
        EXPECT_EQ(RectText(info->rcSource), RectText(c.source));
        EXPECT_EQ(RectText(info->rcCorner), RectText(c.corner));
        EXPECT_EQ(info->dwMask, c.mask);
        EXPECT_EQ(info->uFade, c.fade);
        EXPECT_EQ(info->bHole, c.hole);
        EXPECT_EQ(info->bTiledX, c.xtiled);
        EXPECT_EQ(info->bTiledY, c.ytiled);
        // A second call with the same strings must return the same pointer, so the parse is cached
        // in the window and not repeated.
        EXPECT_EQ(manager.GetDrawInfo(c.draw, c.modify), info);  // parsed once per window
    }
    CPaintManagerUI manager;
    // An empty draw string yields no draw info at all.
    EXPECT_EQ(manager.GetDrawInfo(L"", nullptr), nullptr);
}

// A solid opaque red picture of width x height as a .bmp file (the decoder reads it by content
// whatever the file is called), so a test can tell which file served a name by its size.
std::string SolidBmp(int width, int height)
{
    // Rows are 4 bytes per pixel at 32 bits, so no padding is needed; the 54 bytes are the 14-byte
    // file header plus the 40-byte info header, so 10 x 10 gives 54 + 400 = 454 bytes.
    const int stride = width * 4;
    const int size = 54 + stride * height;
    std::string bmp(static_cast<size_t>(size), '\0');
    // Writes value little-endian into the four bytes at offset at, as the BMP headers require.
    auto put32 = [&](int at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bmp[static_cast<size_t>(at + i)] = static_cast<char>(value >> (8 * i));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    // Offset 2 holds the file size, 10 where the pixels start, 14 the info header size, 18 and 22
    // width and height, 26 the plane count and 28 the bit depth.
    put32(2, static_cast<uint32_t>(size));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    bmp[26] = 1;
    bmp[28] = 32;
    // Each pixel is stored blue, green, red, alpha; blue and green stay zero from the string's
    // fill, so only red and alpha become 0xFF.
    for (int i = 54; i < size; i += 4) {
        bmp[static_cast<size_t>(i + 2)] = '\xff';  // blue, green, red, alpha
        bmp[static_cast<size_t>(i + 3)] = '\xff';
    }
    return bmp;
}

// Each test gets a fresh temporary folder of solid pictures whose sides differ, so the loaded size
// shows which file served a name.
class PaintManagerImageCache : public PaintManagerResources {
protected:
    void SetUp() override
    {
        PaintManagerResources::SetUp();
        const char* base = std::getenv("TMPDIR");
        // mkdtemp rewrites the XXXXXX in place, which is why templ is copied into m_dir only after
        // it succeeds.
        std::string templ = std::string(base && *base ? base : "/tmp") + "/pmimagesXXXXXX";
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        m_dir = templ;
        const std::pair<const char*, int> files[] = {
            { "p.png", 10 }, { "q.png", 10 }, { "q@.png", 7 }, { "r.png", 10 }, { "r@150.png", 4 }, { "Finish.png", 1 },
        };
        for (const auto& [name, side] : files) {
            std::ofstream out(m_dir + "/" + name, std::ios::binary);
            out << SolidBmp(side, side);
        }
        // Pictures come from the folder alone, whatever archive an earlier test installed.
        CPaintManagerUI::SetResourceZip(L"", false);
        CPaintManagerUI::SetResourcePath(std::filesystem::path(m_dir).wstring().c_str());
    }
    void TearDown() override
    {
        // The resource path is shared state, so it is cleared before the folder is removed to keep
        // later tests from looking there.
        CPaintManagerUI::SetResourcePath(L"");
        std::filesystem::remove_all(m_dir);
    }
    std::string m_dir;
};

// The name asked for at a scale other than 100 is "name@<scale>.png"; then "name@.png" serves
// every other scale; a skin with only the plain picture gets it enlarged to the scale.
TEST_F(PaintManagerImageCache, HighDpiNamesFallBackToTheSharedVariantThenToThePlainPictureScaled)
{
    // side is the expected width and height of the loaded picture.
    struct Case {
        UINT scale;
        const wchar_t* attribute;
        int side;  // 0: no image
    };
    const Case cases[] = {
        { 100, L"file='p.png'", 10 },
        { 125, L"file='p.png'", 13 },  // only p.png: enlarged as the skin's rectangles are
        { 150, L"file='p.png'", 15 },
        { 200, L"file='p.png'", 20 },
        { 100, L"file='q.png'", 10 },
        { 125, L"file='q.png'", 7 },   // q@.png serves every scale but 100
        { 200, L"file='q.png'", 7 },
        { 150, L"file='r.png'", 4 },   // the variant for this one scale first
        { 125, L"file='r.png'", 13 },
        { 150, L"file='missing.png'", 0 },
        { 100, L"Finish.png", 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.attribute << " at " << c.scale);
        CPaintManagerUI manager;
        manager.GetDPIObj()->SetScale(c.scale * 96 / 100);  // takes a DPI
        // The name carries the scale suffix from GetDrawInfo, and GetImageEx resolves the
        // fallbacks from it.
        const CUIString name = manager.GetDrawInfo(c.attribute, nullptr)->sImageName;
        const TImageInfo* image = manager.GetImageEx(name);
        ASSERT_EQ(image != nullptr, c.side != 0);
        if (!image)
            continue;
        EXPECT_EQ(image->nX, c.side);
        EXPECT_EQ(image->nY, c.side);
        EXPECT_EQ(manager.GetImage(name), image);  // cached under the asked name
        // GetBitmapBits returns 32-bit pixels as 0xAARRGGBB, so red at full alpha reads 0xFFFF0000
        // both at the first pixel and in the middle after any scaling.
        std::vector<uint32_t> pixels(static_cast<size_t>(c.side * c.side));
        ::GetBitmapBits(image->hBitmap, static_cast<LONG>(pixels.size() * 4), pixels.data());
        EXPECT_EQ(pixels.front(), 0xFFFF0000u);  // the edge keeps its colour and stays opaque
        EXPECT_EQ(pixels[pixels.size() / 2], 0xFFFF0000u);
        // After the reload the same TImageInfo object is expected under the same name, with the
        // same size.
        manager.ReloadImages();  // reloaded by the same lookup, not dropped
        EXPECT_EQ(manager.GetImage(name), image);
        EXPECT_EQ(image->nX, c.side);
    }
    CPaintManagerUI manager;
    // A bare file name and the file='' form must produce the same image name.
    EXPECT_STREQ(manager.GetDrawInfo(L"Finish.png", nullptr)->sImageName.GetData(),
                 manager.GetDrawInfo(L"file='Finish.png'", nullptr)->sImageName.GetData());
    EXPECT_EQ(manager.AddImage(L"7", L"PNG"), nullptr);        // no such resource
    EXPECT_EQ(manager.AddImage(L"p.png", L"PNG"), nullptr);    // a resource image is named by number
}

// A window paints each picture of its controls again and again: one refused for its size is
// opened (and refused, with its line on standard error) once, and again only after a reload.
TEST_F(PaintManagerImageCache, APictureRefusedForItsSizeIsOpenedOnceUntilTheImagesAreReloaded)
{
    {
        // Only the header is read before the refusal: it declares 5000 x 5000 pixels.
        std::ofstream out(m_dir + "/huge.png", std::ios::binary);
        // Only the signature and the IHDR chunk header are written, which is enough for the size
        // check to refuse the picture.
        const unsigned char header[] = { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                         0, 0, 0x13, 0x88, 0, 0, 0x13, 0x88, 8, 6, 0, 0, 0, 0, 0, 0, 0 };
        out.write(reinterpret_cast<const char*>(header), sizeof header);
    }
    // Counts every "over the limit" line in the captured standard error, overlapping starts
    // included.
    auto refusals = [](const std::string& text) {
        size_t count = 0;
        for (size_t at = text.find("over the limit"); at != std::string::npos; at = text.find("over the limit", at + 1))
            ++count;
        return count;
    };
    CPaintManagerUI manager;
    testing::internal::CaptureStderr();
    // Four paints over two attribute strings make eight lookups of huge.png; all fail and exactly
    // one refusal line is expected.
    for (int paint = 0; paint < 4; ++paint)
        for (const wchar_t* control : { L"file='huge.png'", L"file='huge.png' dest='0,0,10,10'" })
            EXPECT_EQ(manager.GetImageString(control, nullptr), nullptr);
    EXPECT_EQ(refusals(testing::internal::GetCapturedStderr()), 1u) << "2 controls, 4 paints";

    testing::internal::CaptureStderr();
    // The reload forgets the refusal, so the next lookup opens the file once more, and the lookup
    // after it is answered without opening it again.
    manager.ReloadImages();
    EXPECT_EQ(manager.GetImageEx(L"huge.png"), nullptr);
    EXPECT_EQ(manager.GetImageEx(L"huge.png"), nullptr);
    EXPECT_EQ(refusals(testing::internal::GetCapturedStderr()), 1u) << "opened again once after the reload";
    EXPECT_NE(manager.GetImageEx(L"p.png"), nullptr) << "other pictures still load";
}

TEST(RenderEngineResize, BlendsBetweenPixelsAndRefusesEmptySizes)
{
    // Two premultiplied pixels, opaque black and transparent, doubled: the middle two blend.
    const uint32_t two[] = { 0xFF000000u, 0x00000000u };
    // A negative height makes the DIB top-down, so the first value in two is the left pixel of the
    // single row.
    BITMAPINFO bi {};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = 2;
    bi.bmiHeader.biHeight = -1;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    TImageInfo source;
    source.hBitmap = ::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bits, nullptr);
    std::memcpy(bits, two, sizeof(two));
    source.nX = 2;
    source.nY = 1;
    source.bAlpha = true;
    // Doubling 2 pixels to 4 keeps the ends and blends the middle two from both sources.
    TImageInfo* wide = CRenderEngine::ResizeImage(&source, 4, 1);
    ASSERT_NE(wide, nullptr);
    uint32_t out[4] = {};
    ::GetBitmapBits(wide->hBitmap, sizeof(out), out);
    EXPECT_EQ(out[0], 0xFF000000u);
    // 0xBF is 191, about three quarters of 255, and 0x40 is 64, about one quarter, as each middle
    // pixel sits nearer one source pixel.
    EXPECT_EQ(out[1] >> 24, 0xBFu);  // three quarters of the way to the opaque pixel
    EXPECT_EQ(out[2] >> 24, 0x40u);
    EXPECT_EQ(out[3], 0u);
    EXPECT_TRUE(wide->bAlpha);
    CRenderEngine::FreeImage(wide);
    // A zero width and a 25-million-pixel size both yield no image.
    EXPECT_EQ(CRenderEngine::ResizeImage(&source, 0, 1), nullptr);
    EXPECT_EQ(CRenderEngine::ResizeImage(&source, 5000, 5000), nullptr);  // over the pixel limit
    CRenderEngine::FreeImage(&source, false);
}

// AddStyle keeps the first value under a name, AddDefaultAttributeList the last one, and custom
// window attributes the first, with an empty name never stored.
TEST_F(PaintManagerResources, StylesKeepTheFirstListAndAttributeListsTheLast)
{
    CPaintManagerUI manager;
    manager.AddStyle(L"s", L"first");
    manager.AddStyle(L"s", L"second");
    EXPECT_STREQ(manager.GetStyle(L"s"), L"first");
    manager.AddDefaultAttributeList(L"Button", L"first");
    manager.AddDefaultAttributeList(L"Button", L"second");
    EXPECT_STREQ(manager.GetDefaultAttributeList(L"Button"), L"second");
    // The trailing true puts the style into the shared table, which this window's own table does
    // not shadow.
    manager.AddStyle(L"shared-only", L"x", true);
    EXPECT_STREQ(manager.GetStyle(L"shared-only"), L"x");  // the window's table first, then the shared one
    EXPECT_TRUE(manager.RemoveStyle(L"shared-only", true));
    EXPECT_EQ(manager.GetStyle(L"shared-only"), nullptr);
    manager.AddWindowCustomAttribute(L"k", L"1");
    manager.AddWindowCustomAttribute(L"k", L"2");
    manager.AddWindowCustomAttribute(L"", L"3");
    EXPECT_STREQ(manager.GetWindowCustomAttribute(L"k"), L"1");
    EXPECT_EQ(manager.GetWindowCustomAttribute(L""), nullptr);
}

TEST_F(PaintManagerResources, SharedColourFollowsIntoWindowsThatKeptIt)
{
    // own gets a colour of its own; kept keeps following the shared default.
    CPaintManagerUI kept, own;
    own.SetDefaultLinkFontColor(0xFF123456);
    const DWORD shared = kept.GetDefaultLinkFontColor();
    // Setting the shared value reaches kept, which has no colour of its own.
    kept.SetDefaultLinkFontColor(0xFF00FF00, true);
    EXPECT_EQ(kept.GetDefaultLinkFontColor(), 0xFF00FF00u);
    // own keeps its own colour even though the shared value changed.
    own.SetDefaultLinkFontColor(0xFFAAAAAA, true);
    EXPECT_EQ(own.GetDefaultLinkFontColor(), 0xFF123456u);
    kept.SetDefaultLinkFontColor(shared, true);
}

TEST_F(PaintManagerResources, HslShiftIsLimited)
{
    // The shift is stored clamped: hue 400 becomes 360, saturation -5 becomes 0, and lightness 100
    // stays.
    CPaintManagerUI::SetHSL(true, 400, -5, 100);
    short h = 0, s = 0, l = 0;
    EXPECT_TRUE(CPaintManagerUI::GetHSL(&h, &s, &l));
    EXPECT_EQ(h, 360);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(l, 100);
    // With the shift turned off, GetHSL returns false; this also leaves the shared HSL state off
    // for later tests.
    CPaintManagerUI::SetHSL(false, 180, 100, 100);
    EXPECT_FALSE(CPaintManagerUI::GetHSL(&h, &s, &l));
}

// Reads the logical font behind a handle so the tests can compare weight, height and quality.
LOGFONTW LogFontOf(HFONT font)
{
    LOGFONTW lf {};
    ::GetObjectW(font, sizeof(lf), &lf);
    return lf;
}

TEST_F(PaintManagerResources, FontsReplaceByIdAndFallBackToTheDefault)
{
    CPaintManagerUI manager;
    // Bold gives weight 700, and a size of 12 is stored as height -12, the GDI form for a
    // character height.
    HFONT first = manager.AddFont(1, L"DejaVu Sans", 12, true, false, false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(LogFontOf(first).lfWeight, 700);
    EXPECT_EQ(LogFontOf(first).lfHeight, -12);
    HFONT second = manager.AddFont(1, L"DejaVu Sans", 14, false, true, false);
    EXPECT_EQ(manager.GetFont(1), second);
    // Replacing font id 1 deletes the old handle, so GDI no longer knows its type.
    EXPECT_EQ(::GetObjectType(first), 0u);  // the replaced font is deleted
    EXPECT_EQ(manager.GetFontIndex(second), 1);
    EXPECT_EQ(manager.GetFontIndex(first), -1);
    EXPECT_EQ(manager.GetFont(L"DejaVu Sans", 14, false, true, false), second);
    // A lookup by attributes must match the size too; 12 finds nothing after the replacement.
    EXPECT_EQ(manager.GetFont(L"DejaVu Sans", 12, false, true, false), nullptr);

    // Unknown ids and negative ids give the default font, the shared one until the window sets its own.
    CPaintManagerUI other;
    // A negative id and an id never added both give the default font, which is the shared one
    // while this window sets none.
    EXPECT_EQ(manager.GetFont(-1), other.GetDefaultFontInfo()->hFont);
    EXPECT_EQ(manager.GetFont(99), manager.GetFont(-1));
    manager.SetDefaultFont(L"DejaVu Serif", 20, false, false, false);
    EXPECT_NE(manager.GetFont(-1), other.GetFont(-1));
    EXPECT_STREQ(manager.GetFontInfo(99)->sFontName.GetData(), L"DejaVu Serif");

    manager.RemoveFont(second);
    // Removing the only custom font leaves the count at zero.
    EXPECT_EQ(manager.GetCustomFontCount(), 0u);
}

TEST_F(PaintManagerResources, LanguageTokensAreReplacedEverywhere)
{
    // The token table is static, so it is cleared first and again at the end so no other test sees
    // these strings.
    CPaintManagerUI::RemoveAllMultiLanguageString();
    CPaintManagerUI::AddMultiLanguageString(L"greet", L"Hello");
    struct Case {
        const wchar_t* text;
        const wchar_t* want;
    };
    // An unknown id is replaced by the id itself, an unclosed "%[" and any lone "%" stay as they
    // are, and "%%[greet]" keeps the first '%'.
    const Case cases[] = {
        { L"%[greet], %[greet]!", L"Hello, Hello!" },
        { L"%[nope]", L"nope" },
        { L"100% done", L"100% done" },
        { L"%[open", L"%[open" },
        { L"a%[greet]b%", L"aHellob%" },
        { L"%%[greet]", L"%Hello" },
    };
    for (const Case& c : cases) {
        CUIString text(c.text);
        CPaintManagerUI::ProcessMultiLanguageTokens(text);
        EXPECT_STREQ(text.GetData(), c.want) << "from " << c.text;
    }

    // Only String elements are read, their attributes in any order and any case; the Other element
    // adds nothing.
    EXPECT_TRUE(CPaintManagerUI::LoadLanguage(
        L"<Language><String text=\"Hi\" id=\"h\"/><Other id=\"x\" text=\"y\"/>"
        L"<String ID=\"n\" TEXT=\"No\"/></Language>"));
    EXPECT_STREQ(CPaintManagerUI::GetMultiLanguageString(L"h"), L"Hi");
    EXPECT_STREQ(CPaintManagerUI::GetMultiLanguageString(L"n"), L"No");
    EXPECT_STREQ(CPaintManagerUI::GetMultiLanguageString(L"x"), L"");
    EXPECT_STREQ(CPaintManagerUI::GetMultiLanguageString(L"greet"), L"");  // a load replaces the table
    // Malformed XML returns false and leaves the table loaded before it untouched.
    EXPECT_FALSE(CPaintManagerUI::LoadLanguage(L"<Language><String"));
    EXPECT_STREQ(CPaintManagerUI::GetMultiLanguageString(L"h"), L"Hi");
    CPaintManagerUI::RemoveAllMultiLanguageString();
}

// The tests use m_manager, m_hwnd, m_box and Attach from ManagedWindow.
class PaintManagerDpiChange : public ManagedWindow {};

// At 144 DPI, which is 150 percent, the font is recreated with height -10 * 1.5 = -15 and the
// window grows from 200 x 100 to 300 x 150.
TEST_F(PaintManagerDpiChange, RescalesTheWindowAndFontsAndTellsTheWindow)
{
    HFONT before = m_manager->AddFont(3, L"DejaVu Sans", 10, true, false, false);
    const LONG heightBefore = m_manager->GetFontInfo(3)->tm.tmHeight;
    ASSERT_GT(heightBefore, 0) << "a font's metrics are there when it is first asked for";
    // The expected weight is derived from the stock GUI font so the test holds whatever weight the
    // platform gives it.
    const LONG stockWeight = LogFontOf(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT))).lfWeight;
    Attach();
    m_manager->SetDPI(144);
    // The metrics are checked after the change, within 2 pixels of one and a half times the height
    // before.
    EXPECT_NEAR(m_manager->GetFontInfo(3)->tm.tmHeight, heightBefore * 3 / 2, 2) << "the metrics are of the new size";
    RECT rc {};
    ::GetWindowRect(m_hwnd, &rc);
    EXPECT_EQ(RectText(rc), RectText({ 100, 100, 400, 250 }));
    const LOGFONTW lf = LogFontOf(m_manager->GetFont(3));
    EXPECT_NE(m_manager->GetFont(3), before);
    EXPECT_EQ(lf.lfHeight, -15);
    EXPECT_EQ(lf.lfWeight, stockWeight + 700);
    EXPECT_EQ(lf.lfQuality, CLEARTYPE_QUALITY);
    EXPECT_TRUE(m_box->IsUpdateNeeded());
    MSG msg {};
    // The DPI change also posts WM_USER + 200 to the window; PM_REMOVE takes it from the queue.
    EXPECT_TRUE(::PeekMessage(&msg, m_hwnd, WM_USER + 200, WM_USER + 200, PM_REMOVE));
    // Going back to 96 DPI leaves the window as the other tests expect.
    m_manager->SetDPI(96);
}

TEST_F(PaintManagerDpiChange, StopsWhereTheWindowWouldPassTheWorkArea)
{
    // At 300 percent the window would be 600 x 300, wider and taller than the 500 x 260 work area.
    hl::SetMonitors({ { 0, 0, 500, 300 } });  // a work area of 500 x 260
    Attach();
    m_manager->SetDPI(288);
    RECT rc {};
    ::GetWindowRect(m_hwnd, &rc);
    // The scale stops at 250 percent, giving 500 x 250, which still fits the work area.
    EXPECT_EQ(RectText(rc), RectText({ 100, 100, 600, 350 })) << "250 %, not 300 %";
    EXPECT_EQ(m_manager->GetDPIObj()->GetScale(), 250u);
    m_manager->SetDPI(96);
    // The monitor list is shared, so it is put back for later tests.
    hl::SetMonitors({ { 0, 0, 1920, 1080 } });
}

}  // namespace
}  // namespace pmtest
