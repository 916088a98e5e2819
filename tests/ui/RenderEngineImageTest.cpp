/*
 * Supplies test helpers and the image tests of the render engine. Canvas is a 32-bit top-down DIB
 * section selected into a memory DC, so tests can read back what GDI drew. EncodePng turns pixel
 * values into PNG bytes in memory, ScratchDir owns a temporary folder that it deletes with its
 * contents, and StoredZip packs named byte blobs into an uncompressed ZIP archive. The tests feed
 * these into the engine's loaders: decoding, premultiplication and masks, lookup by folder,
 * archive, plain path or resource id, and hue/saturation/lightness adjustment.
 */
#include "RenderEngineTest.h"

#include <cstdlib>
#include <fstream>

#include "platform/Resource.h"
#include "ui/core/PaintManagerUI.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace rendertest {

Canvas::Canvas(int width, int height, uint32_t fill) : m_width(width), m_height(height)
{
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height makes the DIB top-down, so row 0 is the top row and At's y * width + x
    // indexing matches screen coordinates.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    m_dc = ::CreateCompatibleDC(nullptr);
    m_bitmap = ::CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    m_bits = static_cast<uint32_t*>(bits);
    // The previously selected object is kept so the destructor can put it back; the bitmap has to
    // leave the DC before DeleteObject can free it.
    m_old = ::SelectObject(m_dc, m_bitmap);
    Fill(fill);
}

Canvas::~Canvas()
{
    ::SelectObject(m_dc, m_old);
    ::DeleteObject(m_bitmap);
    ::DeleteDC(m_dc);
}

// GdiFlush makes any batched GDI drawing land in the bits before they are read; x must be in [0,
// width) and y in [0, height).
uint32_t Canvas::At(int x, int y) const
{
    ::GdiFlush();
    return m_bits[y * m_width + x];
}

// Flushing first stops queued drawing from landing on top of the fill afterwards; the value is
// written unchanged into every pixel.
void Canvas::Fill(uint32_t argb)
{
    ::GdiFlush();
    for (int i = 0; i < m_width * m_height; ++i)
        m_bits[i] = argb;
}

namespace {

// Callback for stbi_write_png_to_func: context is the output vector passed there, and each chunk
// the writer emits is appended in order.
void AppendBytes(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<unsigned char>*>(context);
    const auto* bytes = static_cast<const unsigned char*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

// Bitwise reflected CRC-32 with polynomial 0xEDB88320, an all-ones start and a final inversion, as
// ZIP entries need. 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
// polynomial is XORed in only for odd values, without a branch.
uint32_t Crc32(const std::vector<unsigned char>& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Little-endian: 0x1234 pushes 0x34, then 0x12; bits above 16 are dropped.
void Put16(std::vector<unsigned char>& out, uint32_t v)
{
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

// Low half first, so 0x04034b50 is written as the bytes 50 4b 03 04.
void Put32(std::vector<unsigned char>& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

}  // namespace

// Four channels per pixel with a stride of width * 4 bytes: each uint32_t supplies one pixel's
// four bytes in memory order. pixels must hold at least width * height values.
std::vector<unsigned char> EncodePng(int width, int height, const std::vector<uint32_t>& pixels)
{
    std::vector<unsigned char> out;
    stbi_write_png_to_func(AppendBytes, &out, width, height, 4, pixels.data(), width * 4);
    return out;
}

// The map owns every image it holds, and each one is released through the engine's own FreeImage.
ImageHost::~ImageHost()
{
    for (auto& [name, image] : m_images)
        SkinUI::CRenderEngine::FreeImage(image);
}

// The type and mask arguments are ignored, and an unknown name gives nullptr.
const SkinUI::TImageInfo* ImageHost::GetImage(const wchar_t* name, const wchar_t*, DWORD)
{
    const auto found = m_images.find(name);
    return found == m_images.end() ? nullptr : found->second;
}

// mkdtemp replaces the XXXXXX in place and creates a unique folder. On failure m_path stays empty,
// which the fixtures check before use.
ScratchDir::ScratchDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "render-XXXXXX").string();
    if (mkdtemp(pattern.data()))
        m_path = pattern;
}

// The error_code overload keeps cleanup from throwing during destruction.
ScratchDir::~ScratchDir()
{
    std::error_code ignored;
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, ignored);
}

// Parent folders are created first, so names with subfolders work. An empty vector leaves a
// zero-length file, which one test relies on.
void ScratchDir::Write(const std::string& name, const std::vector<unsigned char>& bytes) const
{
    std::filesystem::create_directories((m_path / name).parent_path());
    std::ofstream file(m_path / name, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Each item gets a local header followed by its raw bytes (method 0, stored, so compressed and
// uncompressed sizes are equal). A matching central directory entry is built alongside, pointing
// back at that header's offset. After the last item the directory is appended, then the end record
// with the entry count, directory size and directory start. Sizes and offsets are written as 32
// bits and counts and name lengths as 16 bits, so larger values are truncated.
std::vector<unsigned char> StoredZip(const std::vector<std::pair<std::string, std::vector<unsigned char>>>& items)
{
    std::vector<unsigned char> out, directory;
    for (const auto& [name, data] : items) {
        // Taken before the header is written, so it is the header's own offset, which the
        // directory entry records.
        const uint32_t offset = static_cast<uint32_t>(out.size());
        const uint32_t crc = Crc32(data), size = static_cast<uint32_t>(data.size());
        Put32(out, 0x04034b50);
        // Version needed 20, no flags, method 0, then the time and date fields.
        Put16(out, 20), Put16(out, 0), Put16(out, 0), Put16(out, 0), Put16(out, 0x21);
        Put32(out, crc), Put32(out, size), Put32(out, size);
        // Name length, then an extra-field length of 0.
        Put16(out, static_cast<uint32_t>(name.size())), Put16(out, 0);
        out.insert(out.end(), name.begin(), name.end());
        out.insert(out.end(), data.begin(), data.end());
        Put32(directory, 0x02014b50);
        // Version made by and version needed, then flags and method.
        Put16(directory, 20), Put16(directory, 20), Put16(directory, 0), Put16(directory, 0);
        Put16(directory, 0), Put16(directory, 0x21);
        Put32(directory, crc), Put32(directory, size), Put32(directory, size);
        // Name, extra and comment lengths, then disk number, internal attributes, external
        // attributes and the local header offset.
        Put16(directory, static_cast<uint32_t>(name.size())), Put16(directory, 0), Put16(directory, 0);
        Put16(directory, 0), Put16(directory, 0), Put32(directory, 0), Put32(directory, offset);
        directory.insert(directory.end(), name.begin(), name.end());
    }
    // The central directory starts right after the last item's data.
    const uint32_t start = static_cast<uint32_t>(out.size());
    out.insert(out.end(), directory.begin(), directory.end());
    Put32(out, 0x06054b50);
    // Both disk numbers are 0.
    Put16(out, 0), Put16(out, 0);
    // Entries on this disk and entries in total, the same count for a single-disk archive.
    Put16(out, static_cast<uint32_t>(items.size())), Put16(out, static_cast<uint32_t>(items.size()));
    // Directory size, directory offset, then a comment length of 0.
    Put32(out, static_cast<uint32_t>(directory.size())), Put32(out, start), Put16(out, 0);
    return out;
}

}  // namespace rendertest

// ---- tests ----

namespace {

using namespace rendertest;
using SkinUI::CRenderEngine;
using SkinUI::TImageInfo;

// Reads the loaded bitmap's DIB bits directly, assuming rows of exactly nX 32-bit pixels with no
// padding.
uint32_t PixelOf(const TImageInfo* image, int x, int y)
{
    BITMAP bm {};
    ::GetObject(image->hBitmap, sizeof(bm), &bm);
    return static_cast<const uint32_t*>(bm.bmBits)[y * image->nX + x];
}

// Round-trips through real PNG bytes, so the loader's decoder is exercised; mask is passed through
// to the loader.
TImageInfo* Decode(int width, int height, const std::vector<uint32_t>& pixels, DWORD mask = 0)
{
    const std::vector<unsigned char> png = EncodePng(width, height, pixels);
    return CRenderEngine::LoadImageFromMemory(png.data(), png.size(), mask);
}

// A solid w x h picture of one RGBA pixel value.
TImageInfo* Solid(int width, int height, uint32_t rgba)
{
    return Decode(width, height, std::vector<uint32_t>(static_cast<size_t>(width * height), rgba));
}

}  // namespace

TEST(RenderEngineImage, PixelsArePremultipliedAndMaskedAfterwards)
{
    // stored is the expected 32-bit value of pixel (1, 0) after loading; alpha is the expected
    // bAlpha flag.
    struct Case {
        const char* what;
        uint32_t rgba;
        DWORD mask;
        uint32_t stored;
        bool alpha;
    };
    // Half transparent: 200*128/255 = 100 (0x64), 100*128/255 = 50 (0x32), 50*128/255 = 25 (0x19),
    // giving 0x80643219. In the last case the premultiplied value is 0x80800080, which differs
    // from the mask, so it is kept.
    const Case cases[] = {
        { "half transparent", Rgba(200, 100, 50, 128), 0, 0x80643219, true },  // 50*128/255 = 25, truncated
        { "opaque", Rgba(200, 100, 50), 0, 0xFFC86432, false },
        { "opaque magenta under a magenta mask", Rgba(255, 0, 255), 0xFFFF00FF, 0, true },
        { "other colours keep their value", Rgba(255, 0, 254), 0xFFFF00FF, 0xFFFF00FE, false },
        { "the mask compares premultiplied values", Rgba(255, 0, 255, 128), 0xFFFF00FF, 0x80800080, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TImageInfo* image = Solid(2, 1, c.rgba);
        // Masked cases are decoded again with the mask; the unmasked image is freed first so it is
        // not leaked.
        if (c.mask)
            CRenderEngine::FreeImage(image), image = Decode(2, 1, { c.rgba, c.rgba }, c.mask);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->nX, 2);
        EXPECT_EQ(image->nY, 1);
        EXPECT_EQ(PixelOf(image, 1, 0), c.stored);
        EXPECT_EQ(image->bAlpha, c.alpha);
        // A plain load creates no HSL buffers; those appear only once AdjustImage works on source
        // bits.
        EXPECT_EQ(image->pBits, nullptr);
        EXPECT_EQ(image->pSrcBits, nullptr);
        CRenderEngine::FreeImage(image);
    }
}

// Unreadable bytes, null data with a nonzero size and a null name all give nullptr, and FreeImage
// accepts nullptr.
TEST(RenderEngineImage, BytesThatAreNoPictureGiveNull)
{
    const unsigned char junk[] = { 'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g' };
    EXPECT_EQ(CRenderEngine::LoadImageFromMemory(junk, sizeof junk, 0), nullptr);
    EXPECT_EQ(CRenderEngine::LoadImageFromMemory(nullptr, 10, 0), nullptr);
    EXPECT_EQ(CRenderEngine::LoadImageW(static_cast<const wchar_t*>(nullptr)), nullptr);
    CRenderEngine::FreeImage(nullptr);  // ignored
}

// Loading by name: the resource folder, the skin archive, then the name as a plain path.
class RenderEngineImageFile : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_dir.path().empty());
        // Pictures come from the folder alone, whatever archive an earlier test installed.
        SkinUI::CPaintManagerUI::SetResourceZip(L"", false);
        SkinUI::CPaintManagerUI::SetResourcePath(m_dir.path().wstring().c_str());
    }
    // Resource settings are process-wide, so both are reset for the tests that follow.
    void TearDown() override
    {
        SkinUI::CPaintManagerUI::SetResourceZip(L"", false);
        SkinUI::CPaintManagerUI::SetResourcePath(L"");
    }
    ScratchDir m_dir;
};

// The archive stores forward slashes and mixed case; the lookup uses backslashes and different
// case.
TEST_F(RenderEngineImageFile, ArchiveItemsAreFoundUnderSlashesInAnyCase)
{
    const std::vector<unsigned char> red = EncodePng(3, 2, std::vector<uint32_t>(6, Rgba(255, 0, 0)));
    m_dir.Write("skin.zip", StoredZip({ { "Images/Btn/Close.png", red } }));
    // Runs once with the archive reopened on each read and once with it cached.
    for (bool cached : { false, true }) {
        SCOPED_TRACE(cached ? "cached archive" : "archive opened per read");
        SkinUI::CPaintManagerUI::SetResourceZip(L"skin.zip", cached);
        TImageInfo* image = CRenderEngine::LoadImageW(L"images\\btn\\CLOSE.png");
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->nX, 3);
        EXPECT_EQ(PixelOf(image, 2, 1), 0xFFFF0000u);
        CRenderEngine::FreeImage(image);
        // A missing entry gives nullptr in both modes.
        EXPECT_EQ(CRenderEngine::LoadImageW(L"images\\missing.png"), nullptr);
    }
}

TEST_F(RenderEngineImageFile, ResourceFolderThenPlainPath)
{
    m_dir.Write("in folder.png", EncodePng(1, 1, { Rgba(0, 255, 0) }));
    // A second folder outside the resource path, reachable only as a full plain path.
    ScratchDir elsewhere;
    elsewhere.Write("outside.png", EncodePng(4, 1, std::vector<uint32_t>(4, Rgba(0, 0, 255))));

    TImageInfo* inFolder = CRenderEngine::LoadImageW(L"in folder.png");
    ASSERT_NE(inFolder, nullptr);
    EXPECT_EQ(PixelOf(inFolder, 0, 0), 0xFF00FF00u);
    CRenderEngine::FreeImage(inFolder);

    // Neither under the resource folder nor in an archive: tried once more as it stands.
    const std::wstring plain = (elsewhere.path() / "outside.png").wstring();
    TImageInfo* outside = CRenderEngine::LoadImageW(plain.c_str());
    ASSERT_NE(outside, nullptr);
    EXPECT_EQ(outside->nX, 4);
    CRenderEngine::FreeImage(outside);

    // An empty file under the resource folder is found but does not decode.
    m_dir.Write("empty.png", {});
    EXPECT_EQ(CRenderEngine::LoadImageW(L"empty.png"), nullptr);
    EXPECT_EQ(CRenderEngine::LoadImageW(L"nowhere.png"), nullptr);
    // A numeric id names a resource, never a file.
    EXPECT_EQ(CRenderEngine::LoadImageW(7u), nullptr);
}

TEST_F(RenderEngineImageFile, GdiplusImagesComeFromTheSameFolder)
{
    m_dir.Write("pic.png", EncodePng(5, 3, std::vector<uint32_t>(15, Rgba(1, 2, 3))));
    Gdiplus::Image* image = CRenderEngine::GdiplusLoadImage(L"pic.png");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 5u);
    EXPECT_EQ(image->GetHeight(), 3u);
    // The caller owns the returned Gdiplus image.
    delete image;
    m_dir.Write("bad.png", { 1, 2, 3 });
    EXPECT_EQ(CRenderEngine::GdiplusLoadImage(L"bad.png"), nullptr);
    EXPECT_EQ(CRenderEngine::GdiplusLoadImage(L"nowhere.png"), nullptr);
}

// Hue 180 with saturation and lightness at 100 is the neutral setting, so the three colours, alpha
// included, come back unchanged.
TEST(RenderEngineImage, AdjustColorShiftsHueSaturationLightness)
{
    for (DWORD colour : { 0x12345678u, 0xFF000000u, 0x80FF8040u })
        EXPECT_EQ(CRenderEngine::AdjustColor(colour, 180, 100, 100), colour);
    // Saturation 0: a grey of the same lightness, alpha kept. Red has L = 0.5 → 127.
    EXPECT_EQ(CRenderEngine::AdjustColor(0x80FF0000, 180, 0, 100), 0x807F7F7Fu);
    // A hue turn of 120 degrees takes red to green.
    EXPECT_EQ(CRenderEngine::AdjustColor(0xFFFF0000, 300, 100, 100) & 0x00FFFFFF, 0x0000FF00u);
    // Lightness 0 is black.
    EXPECT_EQ(CRenderEngine::AdjustColor(0xFF4080C0, 180, 100, 0), 0xFF000000u);
}

// AdjustImage only works when pSrcBits is set. With true it recolours from the source into pBits
// and the bitmap; with false it restores the source.
TEST(RenderEngineImage, AdjustImageRewritesTheBitmapFromTheSourceBits)
{
    TImageInfo* image = Solid(2, 2, Rgba(255, 0, 0));
    ASSERT_NE(image, nullptr);
    CRenderEngine::AdjustImage(true, image, 300, 100, 100);  // no source bits: nothing to do
    EXPECT_EQ(PixelOf(image, 0, 0), 0xFFFF0000u);

    image->bUseHSL = true;
    // 16 bytes = 2 × 2 pixels × 4 bytes, the whole bitmap.
    image->pSrcBits = new BYTE[16];
    ::GetBitmapBits(image->hBitmap, 16, image->pSrcBits);
    CRenderEngine::AdjustImage(true, image, 300, 100, 100);
    ASSERT_NE(image->pBits, nullptr);
    EXPECT_EQ(PixelOf(image, 1, 1), 0xFF00FF00u);
    CRenderEngine::AdjustImage(false, image, 300, 100, 100);  // back to the source
    EXPECT_EQ(PixelOf(image, 1, 1), 0xFFFF0000u);
    CRenderEngine::FreeImage(image);
}

TEST(RenderEngineImage, TypedResourcesLoadByIdOnly)
{
    // Registered for the life of the program, as linked resources are.
    static const std::vector<unsigned char> png = EncodePng(2, 3, std::vector<uint32_t>(6, Rgba(9, 8, 7)));
    // Static, so the registration and the bytes it points to outlive the test.
    static const platform::ResourceRegistration registration(L"PNG", 4711, png.data(), png.size());
    TImageInfo* image = CRenderEngine::LoadImageW(4711u, L"PNG");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->nY, 3);
    EXPECT_EQ(PixelOf(image, 1, 2), 0xFF090807u);
    CRenderEngine::FreeImage(image);
    // A wrong id, or the right id under another type, finds nothing.
    EXPECT_EQ(CRenderEngine::LoadImageW(4712u, L"PNG"), nullptr);
    EXPECT_EQ(CRenderEngine::LoadImageW(4711u, L"JPG"), nullptr);
}
