// Hostile skins: archive items that declare huge sizes, skin files that include themselves,
// numbers past any screen and pictures that decode to gigabytes are refused, not obeyed.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "RenderEngineTest.h"
#include "SkinTestSupport.h"
#include "ui/core/ContainerUI.h"
#include "ui/core/DialogBuilder.h"
#include "ui/core/Markup.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/RenderEngine.h"
#include "ui/core/ScrollBarUI.h"
#include "ui/core/SkinArchiveItem.h"
#include "ui/core/UIGeometry.h"

using namespace SkinUI;

namespace {

// The value is written least significant byte first: byte i takes bits 8i to 8i + 7, so 0xFFFFFFF0
// becomes F0 FF FF FF.
void PutLe32(std::vector<unsigned char>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// A stored archive whose only item declares far more bytes than it holds, in both the local
// header and the central directory.
std::vector<unsigned char> ArchiveDeclaringHugeItem(const std::string& name)
{
    std::vector<unsigned char> zip = rendertest::StoredZip({ { name, std::vector<unsigned char>(64, 'x') } });
    // Offset 22 of a ZIP local header is the uncompressed size. Only that field is changed, and
    // the compressed size stays 64.
    PutLe32(zip, 22, 0xFFFFFFF0u);
    // The central directory follows the 30-byte local header, the name and the 64 stored bytes.
    // For "huge.ttf" that is 30 + 8 + 64 = 102, and its uncompressed size field sits 24 bytes in.
    const size_t central = 30 + name.size() + 64;
    PutLe32(zip, central + 24, 0xFFFFFFF0u);
    return zip;
}

// Installs a memory archive for one test and takes it away again, so the tests after it see the
// program's own archive state.
class MemoryArchive {
public:
    // Any archive already installed is cleared first. The bytes are kept in the member, and the
    // destructor uninstalls the archive before the member vector is destroyed.
    explicit MemoryArchive(std::vector<unsigned char> bytes) : m_bytes(std::move(bytes))
    {
        CPaintManagerUI::SetResourceZip(L"", false);
        CPaintManagerUI::SetResourceZip(m_bytes.data(), static_cast<unsigned>(m_bytes.size()));
    }
    ~MemoryArchive() { CPaintManagerUI::SetResourceZip(L"", false); }
    MemoryArchive(const MemoryArchive&) = delete;
    MemoryArchive& operator=(const MemoryArchive&) = delete;

private:
    std::vector<unsigned char> m_bytes;
};

// PNG stores lengths and sizes most significant byte first.
void PutBe32(std::vector<unsigned char>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

void PutChunk(std::vector<unsigned char>& png, const char* type, const std::vector<unsigned char>& data)
{
    // The length counts only the data. The CRC taken below covers the type and the data from
    // start, leaving out the length field.
    PutBe32(png, static_cast<uint32_t>(data.size()));
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    PutBe32(png, static_cast<uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

// A black grey-scale PNG: a few kilobytes however large the picture it declares.
std::vector<unsigned char> BlackPng(uint32_t width, uint32_t height)
{
    // This is the eight-byte PNG signature.
    std::vector<unsigned char> png = { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A };
    std::vector<unsigned char> header;
    PutBe32(header, width);
    PutBe32(header, height);
    // These are bit depth 8, colour type 0 (grey-scale), and default compression, filter and
    // interlace.
    header.insert(header.end(), { 8, 0, 0, 0, 0 });
    PutChunk(png, "IHDR", header);
    // Each row is one filter byte (0, none) followed by width zero samples. For 4100 x 4100 that
    // is 4100 x 4101 = 16,814,100 bytes, which compress to very little.
    const std::vector<unsigned char> raw(static_cast<size_t>(height) * (width + 1), 0);
    // compressBound gives the worst-case output size, and the buffer is then cut to the size
    // compress2 actually wrote.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<unsigned char> packed(packedSize);
    compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 1);
    packed.resize(packedSize);
    PutChunk(png, "IDAT", packed);
    PutChunk(png, "IEND", {});
    return png;
}

}  // namespace

TEST(SkinHardening, ArchiveItemsDeclaringHugeSizesAreRefusedByEveryReader)
{
    skintest::UseHeadless();
    const MemoryArchive archive(ArchiveDeclaringHugeItem("huge.ttf"));
    // The vector starts out non-empty, so the check below shows that a refusal also empties it.
    std::vector<BYTE> bytes { 1 };
    EXPECT_EQ(ReadSkinArchiveItem(L"huge.ttf", &bytes), SkinItemResult::TooLarge);
    EXPECT_TRUE(bytes.empty());
    // A missing item gives a different result from an oversized one.
    EXPECT_EQ(ReadSkinArchiveItem(L"missing.ttf", &bytes), SkinItemResult::NotFound);

    CPaintManagerUI manager;
    // No expectation follows: the call only has to return.
    manager.AddFontArray(L"huge.ttf");  // used to ask for four gigabytes and abort
    CMarkup doc;
    EXPECT_FALSE(doc.LoadFromFile(L"huge.ttf"));
    wchar_t error[100] = {};
    doc.GetLastErrorMessage(error, 100);
    EXPECT_STREQ(error, L"File too large");
    // The image loader refuses the same item by returning null.
    EXPECT_EQ(CRenderEngine::LoadImageW(L"huge.ttf"), nullptr);
}

TEST(SkinHardening, SkinFilesThatIncludeThemselvesAreBuiltOnce)
{
    ASSERT_TRUE(InstallLinkedSkins());
    CDialogBuilder builder;
    std::unique_ptr<CControlUI> root(builder.Create(L"selfinclude.xml"));
    ASSERT_NE(root, nullptr);
    auto* box = static_cast<CContainerUI*>(root->GetInterface(L"Container"));
    // The root's Container interface is used to count what the file added.
    ASSERT_EQ(box->GetCount(), 1) << "the include of the file being built adds nothing";
    EXPECT_EQ(std::wstring(box->GetItemAt(0)->GetName().GetData()), L"once");
}

TEST(SkinHardening, ChildLayoutsThatReferBackStopAtTheRepeat)
{
    skintest::UseHeadless();
    ASSERT_TRUE(InstallLinkedSkins());
    skintest::PlainWindow window;
    CPaintManagerUI pm;
    pm.Init(window.hwnd());
    CDialogBuilder builder;
    CControlUI* root = builder.Create(L"<Window><VerticalLayout><ChildLayout name=\"top\" xmlfile=\"cyclea.xml\"/>"
                                      L"</VerticalLayout></Window>", nullptr, nullptr, &pm);
    ASSERT_NE(root, nullptr);
    pm.AttachDialog(root);  // a -> b -> a: the second a is refused
    auto* a = static_cast<CContainerUI*>(pm.FindControl(L"a"));
    auto* b = static_cast<CContainerUI*>(pm.FindControl(L"b"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // a holds b, and b's reference back to a is the repeat that is refused, so b stays empty.
    EXPECT_EQ(a->GetCount(), 1);
    EXPECT_EQ(b->GetCount(), 0);
}

TEST(SkinHardening, NestingDeeperThanTheBoundIsRefusedWithAReason)
{
    std::vector<std::unique_ptr<CSkinNestingGuard>> chain;
    std::vector<std::wstring> names;
    // Exactly kMaxSkinNumber names are made, so the chain below fills the bound.
    for (int i = 0; i < CSkinNestingGuard::kMaxSkinNesting; ++i)
        names.push_back(L"level" + std::to_wstring(i) + L".xml");
    for (const std::wstring& name : names) {
        chain.push_back(std::make_unique<CSkinNestingGuard>(name.c_str()));
        ASSERT_TRUE(chain.back()->Entered());
    }
    // The guard one past the bound is refused because the chain is too deep.
    const CSkinNestingGuard deeper(L"one-more.xml");
    EXPECT_FALSE(deeper.Entered());
    EXPECT_STREQ(deeper.Refusal(), L"Skin files nested too deeply");
    // Popping one guard frees a slot, so the next refusal cannot be about depth. LEVEL0.XML still
    // matches level0.xml on the chain.
    chain.pop_back();
    const CSkinNestingGuard again(L"LEVEL0.XML");
    EXPECT_FALSE(again.Entered()) << "names compare without regard to case";
    EXPECT_STREQ(again.Refusal(), L"Skin file includes itself");
    // Clearing the chain releases every guard before the builder runs.
    chain.clear();
    CDialogBuilder builder;
    ASSERT_TRUE(InstallLinkedSkins());
    // The outer guard holds row.xml while the builder builds row.xml, so the builder sees the file
    // including itself.
    const CSkinNestingGuard outer(L"row.xml");
    EXPECT_EQ(builder.Create(L"row.xml"), nullptr);
    wchar_t error[100] = {};
    builder.GetLastErrorMessage(error, 100);
    EXPECT_STREQ(error, L"Skin file includes itself");
}

TEST(SkinHardening, ExtremeNumbersAreClampedWhereTheyAreRead)
{
    // Under UBSan each of these overflowed an int somewhere between the skin and the screen.
    skintest::UseHeadless();
    skintest::PlainWindow window;
    CPaintManagerUI pm;
    pm.Init(window.hwnd());
    CDialogBuilder builder;
    CControlUI* root = builder.Create(
        L"<Window><Font id=\"0\" name=\"Sans\" size=\"2147483647\"/><VerticalLayout vscrollbar=\"true\">"
        L"<Control name=\"wide\" float=\"true\" pos=\"-2147483648,0,2147483647,99999999999\"/>"
        L"<Control name=\"tall\" height=\"2147483647\" width=\"-2147483648\"/>"
        L"<ScrollBar name=\"bar\" range=\"2147483647\" pos=\"0,0,10,2147483647\"/>"
        L"<Control name=\"frac\" float=\"nan,1e300,-5,0.5\"/>"
        L"<Control name=\"img\" bkimage=\"file='x.png' source='0,0,2147483647,2147483647' corner='2147483647,0,0,0'\"/>"
        L"</VerticalLayout></Window>",
        nullptr, nullptr, &pm);
    ASSERT_NE(root, nullptr);
    pm.AttachDialog(root);
    // The float position runs from the int minimum to the int maximum. It is clamped on both
    // sides, so its width is twice the limit.
    EXPECT_EQ(pm.FindControl(L"wide")->GetFixedWidth(), 2 * kMaxSkinNumber);
    EXPECT_EQ(pm.FindControl(L"tall")->GetFixedHeight(), kMaxSkinNumber);
    EXPECT_EQ(pm.GetFontInfo(0)->iSize, kMaxSkinFontSize);
    const TPercentInfo fractions = pm.FindControl(L"frac")->GetFloatPercent();
    // The fractions are kept between 0 and 1. NaN and -5 become 0, 1e300 becomes 1, and 0.5 is
    // kept.
    EXPECT_EQ(fractions.left, 0.0);
    EXPECT_EQ(fractions.top, 1.0);
    EXPECT_EQ(fractions.right, 0.0);
    EXPECT_EQ(fractions.bottom, 0.5);
    // The tree is laid out and painted at scale 96 and at 192, so the extreme values also pass
    // through the doubled, scaled paths.
    for (const int dpi : { 96, 192 }) {
        pm.GetDPIObj()->SetScale(dpi);
        root->SetPos(RECT { 0, 0, 300, 200 }, false);
        RECT paint { 0, 0, 300, 200 };
        HDC dc = ::GetDC(window.hwnd());
        root->DoPaint(dc, paint);
        ::ReleaseDC(window.hwnd(), dc);
    }
    // The scroll bar's range of 2147483647 is held to the skin limit.
    EXPECT_LE(static_cast<CScrollBarUI*>(pm.FindControl(L"bar"))->GetScrollRange(), kMaxSkinNumber);
}

TEST(SkinHardening, PicturesOverThePixelCapAreRefusedBeforeDecoding)
{
    const std::vector<unsigned char> small = BlackPng(64, 32);
    TImageInfo* fine = CRenderEngine::LoadImageFromMemory(small.data(), small.size(), 0);
    ASSERT_NE(fine, nullptr) << "the hand-made PNG must decode, or the refusal below proves nothing";
    EXPECT_EQ(fine->nX, 64);
    CRenderEngine::FreeImage(fine);
    const std::vector<unsigned char> huge = BlackPng(4100, 4100);  // 16.8 million pixels
    // The file stays under 100000 bytes, so the refusal below is about the declared picture size
    // and not the file size.
    EXPECT_LT(huge.size(), 100000u);
    EXPECT_EQ(CRenderEngine::LoadImageFromMemory(huge.data(), huge.size(), 0), nullptr);
}
