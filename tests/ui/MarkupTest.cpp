/*
 * Checks the markup parser from outside: each test loads text, raw bytes or a named file into a
 * CMarkup, then compares the resulting tree or the last error message and location with what it
 * expects. Dump flattens a parsed tree into one string, so a whole document can be checked with
 * one expectation. The byte inputs are built by hand: UTF-8, UTF-16 with a byte-order mark in
 * either order, or a minimal stored zip. The file tests change the paint manager's global resource
 * path and zip settings, so the fixture resets both before and after each test.
 */
#include "ui/core/Markup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/WinBase.h"
#include "ui/core/PaintManagerUI.h"

using SkinUI::CMarkup;
using SkinUI::CMarkupNode;

namespace {

// name[attr=value;...](text){child,child}: the whole tree in one comparable line.
std::wstring Dump(CMarkupNode node)
{
    // Dump expects a valid node, because an invalid node's name is null (see the declarations-only
    // test), so callers only dump the roots of documents that loaded with a root.
    std::wstring out = node.GetName();
    if (node.HasAttributes()) {
        out += L"[";
        for (int i = 0; i < node.GetAttributeCount(); ++i)
            out += std::wstring(i ? L";" : L"") + node.GetAttributeName(i) + L"=" + node.GetAttributeValue(i);
        out += L"]";
    }
    // An empty value adds no parentheses, but whitespace-only text still shows, as in "a(
    // ){b,c}".
    if (*node.GetValue())
        out += std::wstring(L"(") + node.GetValue() + L")";
    if (node.HasChildren()) {
        out += L"{";
        for (CMarkupNode child = node.GetChild(); child.IsValid(); child = child.GetSibling())
            out += Dump(child) + (child.HasSiblings() ? L"," : L"");
        out += L"}";
    }
    return out;
}

std::wstring ErrorOf(const CMarkup& doc)
{
    // 100 characters holds every message compared here; the truncation test shows that smaller
    // buffers cut the message and still terminate it.
    wchar_t message[100];
    doc.GetLastErrorMessage(message, 100);
    return message;
}

std::wstring LocationOf(const CMarkup& doc)
{
    // A 50-character buffer gives at most 49 characters plus the terminator, and the
    // error-location test checks exactly that length.
    wchar_t location[50];
    doc.GetLastErrorLocation(location, 50);
    return location;
}

std::string Utf8(const std::wstring& text)
{
    return platform::WideToUtf8(text);
}

std::string Utf16(const std::wstring& text, bool bigEndian)
{
    // The 0xFEFF mark goes first so the loader can tell the byte order of the units that follow.
    std::vector<uint16_t> units { 0xFEFF };
    for (wchar_t ch : text) {
        const auto c = static_cast<uint32_t>(ch);
        // When wchar_t holds a whole code point, astral characters are split into a surrogate
        // pair: U+1F600 - 0x10000 = 0xF600, the high unit is 0xD800 + 0x3D = 0xD83D and the low
        // unit is 0xDC00 + 0x200 = 0xDE00.
        if (c >= 0x10000) {
            units.push_back(static_cast<uint16_t>(0xD800 + ((c - 0x10000) >> 10)));
            units.push_back(static_cast<uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<uint16_t>(c));
        }
    }
    std::string out;
    for (uint16_t u : units) {
        // Each unit becomes two bytes; big-endian puts the high byte first, so the mark is written
        // as FE FF, and as FF FE otherwise.
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += bigEndian ? std::string { hi, lo } : std::string { lo, hi };
    }
    return out;
}

uint32_t ZipCrc32(const std::string& data)
{
    // This is the reflected CRC-32 that zip uses: it starts from all ones, XORs in each byte,
    // makes eight shift steps per byte and inverts at the end. The expression 0u - (crc & 1u) is
    // an all-ones mask when the low bit is set and zero when it is not, so the polynomial is
    // applied without a branch.
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A zip archive of stored items, enough for the skin loader.
std::string StoredSkinZip(const std::vector<std::pair<std::string, std::string>>& items)
{
    // Zip fields are little-endian: le appends the lowest `bytes` bytes of value, lowest first, so
    // 20 in two bytes becomes 0x14 0x00.
    auto le = [](std::string& out, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    std::string archive, directory;
    for (const auto& [name, data] : items) {
        // The offset is taken before the header is written, so the directory entry points at the
        // start of this item's local header.
        const auto offset = static_cast<uint32_t>(archive.size());
        const uint32_t crc = ZipCrc32(data);
        const auto size = static_cast<uint32_t>(data.size());
        const auto nameLength = static_cast<uint32_t>(name.size());
        // Local header: signature, version 20, no flags and method 0, so the data is stored
        // uncompressed; for that reason the compressed and uncompressed sizes written next are the
        // same.
        le(archive, 0x04034B50, 4); le(archive, 20, 2); le(archive, 0, 2); le(archive, 0, 2);
        le(archive, 0x00210000, 4); le(archive, crc, 4); le(archive, size, 4); le(archive, size, 4);
        le(archive, nameLength, 2); le(archive, 0, 2);
        // The name and the raw bytes follow the header directly, with no extra field.
        archive += name + data;
        // The central directory entry repeats the same fields after a made-by version, zeroes the
        // comment length, disk and attribute fields, and ends with the local header offset and the
        // name.
        le(directory, 0x02014B50, 4); le(directory, 20, 2); le(directory, 20, 2); le(directory, 0, 2);
        le(directory, 0, 2); le(directory, 0x00210000, 4); le(directory, crc, 4); le(directory, size, 4);
        le(directory, size, 4); le(directory, nameLength, 2); le(directory, 0, 2); le(directory, 0, 2);
        le(directory, 0, 2); le(directory, 0, 2); le(directory, 0, 4); le(directory, offset, 4);
        directory += name;
    }
    // The directory is placed after all item data, and its start offset goes into the end record;
    // an empty item list yields only the end record.
    const auto directoryOffset = static_cast<uint32_t>(archive.size());
    archive += directory;
    // End record: signature, zero disk numbers, the entry count for this disk and in total, the
    // directory size and offset, and no comment.
    le(archive, 0x06054B50, 4); le(archive, 0, 2); le(archive, 0, 2);
    le(archive, static_cast<uint32_t>(items.size()), 2); le(archive, static_cast<uint32_t>(items.size()), 2);
    le(archive, static_cast<uint32_t>(directory.size()), 4); le(archive, directoryOffset, 4); le(archive, 0, 2);
    return archive;
}

// The bytes are passed with an explicit size, so the input needs no terminator and may contain any
// byte values.
bool LoadBytes(CMarkup& doc, const std::string& bytes, int encoding = SkinUI::XMLFILE_ENCODING_UTF8)
{
    return doc.LoadFromMem(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), encoding);
}

}  // namespace

TEST(Markup, DocumentsParseToTreesOrFailWithTheirReason)
{
    // A null tree marks a case expected to fail; an empty error means the load must succeed with
    // no message left behind.
    struct Case { const wchar_t* xml; const wchar_t* tree; const wchar_t* error; };
    // Among other things, the cases show that unknown and numeric entities stay literal, only
    // double-quoted values are accepted, hyphens are rejected in attribute names, and only an
    // element may follow the root.
    const Case cases[] = {
        { L"<Window size=\"10,20\"><Button name=\"ok\" text=\"OK\"/><Label>hi</Label></Window>",
          L"Window[size=10,20]{Button[name=ok;text=OK],Label(hi)}", L"" },
        { L"<?xml version=\"1.0\"?>\n<!-- c --><a x = \"1\"\ty=\"2\" ><b></b></a>  ",
          L"a[x=1;y=2]{b}", L"" },
        { L"<a>  <!-- inside --> <b/><c/></a>", L"a(  ){b,c}", L"" },
        { L"<a>x<b/></a>", L"a(x){b}", L"" },
        { L"<a v=\"&lt;&amp;&gt;&quot;&apos;\">1 &amp; 2</a>", L"a[v=<&>\"'](1 & 2)", L"" },
        { L"<a v=\"&#65;&bogus;&\">&#x41;</a>", L"a[v=&#65;&bogus;&](&#x41;)", L"" },
        { L"<a v=\"x&amp;y\" w=\"2\"/>", L"a[v=x&y;w=2]", L"" },
        { L"<a:b c_d=\"\"/>", L"a:b[c_d=]", L"" },
        { L"<a><b>text", L"a{b(text)}", L"" },           // the root and a text-only child may stay open
        { L"<a><b/>", L"a{b}", L"" },
        { L"<a><b/></a><c/>", L"a{b}", L"" },               // the root's sibling follows it
        { L"<a><b><c>text", nullptr, L"Expected end-tag start" },
        { L"<a><b><c/>", nullptr, L"Expected start tag" },
        { L"text", nullptr, L"Expected start tag" },
        { L"<a/>junk", nullptr, L"Expected start tag" },
        { L"<a><b/>tail</a>", nullptr, L"Expected start tag" },
        { L"<a", nullptr, L"Error parsing element name" },
        { L"<a x=\"1\" $>", nullptr, L"Error while parsing attributes" },
        { L"<a x-y=\"1\"/>", nullptr, L"Error while parsing attributes" },
        { L"<a x='1'/>", nullptr, L"Expected attribute value" },
        { L"<a x=\"1", nullptr, L"Error while parsing attribute string" },
        { L"<a x=\"1\"", nullptr, L"Expected start-tag closing" },
        { L"<a x=\"1\" /", nullptr, L"Expected start-tag closing" },
        { L"<a></b>", nullptr, L"Unmatched closing tag" },
        { L"<a></a", nullptr, L"Unmatched closing tag" },
        { L"<abc></ab>", nullptr, L"Unmatched closing tag" },
    };
    // Each case gets a new CMarkup, so an earlier failure cannot affect a later expectation.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << Utf8(c.xml));
        CMarkup doc;
        const bool loaded = doc.Load(c.xml);
        // The load result must match whether a tree was expected, and IsValid must report the same
        // outcome.
        EXPECT_EQ(loaded, c.tree != nullptr);
        EXPECT_EQ(ErrorOf(doc), c.error);
        EXPECT_EQ(doc.IsValid(), loaded);
        if (loaded) {
            EXPECT_EQ(Dump(doc.GetRoot()), c.tree);
        }
    }
}

TEST(Markup, WhitespaceAfterASpaceIsDroppedOnlyWhenNotPreserved)
{
    const wchar_t* xml = L"<a v=\"x  \t y\">one  \n two</a>";
    CMarkup kept(xml);
    EXPECT_EQ(Dump(kept.GetRoot()), L"a[v=x  \t y](one  \n two)");
    CMarkup collapsed;
    // The option is set before Load. With it off, whitespace that follows a space is dropped, so
    // "x  \t y" becomes "x y" and "one  \n two" becomes "one two".
    collapsed.SetPreserveWhitespace(false);
    ASSERT_TRUE(collapsed.Load(xml));
    EXPECT_EQ(Dump(collapsed.GetRoot()), L"a[v=x y](one two)");
}

TEST(Markup, OnlyDeclarationsGiveAValidDocumentWithoutRoot)
{
    // A declaration plus a comment loads and counts as valid, yet the root is invalid, with a null
    // name and no attributes.
    CMarkup doc(L"<?xml version=\"1.0\" encoding=\"utf-8\"?><!-- nothing else -->");
    EXPECT_TRUE(doc.IsValid());
    EXPECT_FALSE(doc.GetRoot().IsValid());
    EXPECT_EQ(doc.GetRoot().GetName(), nullptr);
    EXPECT_EQ(doc.GetRoot().GetAttributeCount(), 0);
}

TEST(Markup, ErrorLocationIsTheTextFromTheFailurePoint)
{
    CMarkup doc;
    // Single quotes fail at the attribute value, and the location is the rest of the input from
    // the quote onward.
    ASSERT_FALSE(doc.Load(L"<a><b x='1'/></a>"));
    EXPECT_EQ(LocationOf(doc), L"'1'/></a>");
    // The mismatch is at </c>; the location starts at "c>" and the 80 y's are cut to fit the
    // 50-character buffer.
    ASSERT_FALSE(doc.Load((L"<a>" + std::wstring(80, L'x') + L"<b></c>" + std::wstring(80, L'y')).c_str()));
    EXPECT_EQ(LocationOf(doc).size(), 49u);
    EXPECT_EQ(LocationOf(doc).substr(0, 6), L"c>yyyy");
    EXPECT_FALSE(doc.IsValid());

    wchar_t tiny[6];
    // A 6-character buffer receives five characters plus the terminator.
    doc.GetLastErrorMessage(tiny, 6);
    EXPECT_STREQ(tiny, L"Unmat");  // cut, and still terminated
    // A successful load clears the previous error message.
    ASSERT_TRUE(doc.Load(L"<a/>"));
    EXPECT_EQ(ErrorOf(doc), L"");
}

TEST(Markup, NodesNavigateAndLookUpIgnoringCase)
{
    CMarkup doc(L"<Window><Font id=\"0\"/><Button Name=\"ok\" NAME=\"second\"/><Label/></Window>");
    CMarkupNode root = doc.GetRoot();
    ASSERT_TRUE(root.IsValid());
    EXPECT_FALSE(root.GetParent().IsValid());
    // Lookup ignores case, but the node keeps its name as it was written.
    CMarkupNode button = root.GetChild(L"button");
    ASSERT_TRUE(button.IsValid());
    EXPECT_STREQ(button.GetName(), L"Button");
    EXPECT_STREQ(button.GetParent().GetName(), L"Window");
    EXPECT_STREQ(button.GetSibling().GetName(), L"Label");
    EXPECT_FALSE(button.GetSibling().HasSiblings());
    EXPECT_STREQ(button.GetAttributeValue(L"name"), L"ok");  // the first of equal names
    EXPECT_TRUE(button.HasAttribute(L"NaMe"));
    EXPECT_FALSE(button.HasAttribute(L"text"));
    // A missing name or an out-of-range index gives an empty string, not null.
    EXPECT_STREQ(button.GetAttributeValue(L"text"), L"");
    EXPECT_STREQ(button.GetAttributeValue(5), L"");
    EXPECT_STREQ(button.GetAttributeName(-1), L"");
    EXPECT_FALSE(root.GetChild(L"Edit").IsValid());

    // A default-constructed node is invalid, and every query on it returns false, null or an
    // invalid node.
    CMarkupNode invalid;
    EXPECT_FALSE(invalid.GetChild().IsValid());
    EXPECT_FALSE(invalid.HasChildren());
    EXPECT_EQ(invalid.GetValue(), nullptr);
    EXPECT_FALSE(invalid.HasAttribute(L"x"));
}

TEST(Markup, AttributeCopiesAreAlwaysTerminated)
{
    CMarkup doc(L"<a long=\"abcdefgh\" short=\"xy\"/>");
    CMarkupNode node = doc.GetRoot();
    wchar_t buffer[5];
    // The buffer is filled with '#' so that any slot left unwritten shows up.
    std::fill(std::begin(buffer), std::end(buffer), L'#');
    ASSERT_TRUE(node.GetAttributeValue(L"long", buffer, 5));
    // A value that is too long is cut to four characters plus the terminator, and the call still
    // returns true.
    EXPECT_STREQ(buffer, L"abcd");
    std::fill(std::begin(buffer), std::end(buffer), L'#');
    ASSERT_TRUE(node.GetAttributeValue(1, buffer, 5));
    EXPECT_STREQ(buffer, L"xy");
    // Index 4 is past the end of "xy", yet it holds zero, so the unused tail is cleared.
    EXPECT_EQ(buffer[4], L'\0');  // padded
    // The call returns false for an unknown name or an index equal to the count.
    EXPECT_FALSE(node.GetAttributeValue(L"none", buffer, 5));
    EXPECT_FALSE(node.GetAttributeValue(2, buffer, 5));
}

TEST(Markup, AnElementShowsAtMost64Attributes)
{
    std::wstring xml = L"<a";
    // Seventy attributes, k0 to k69, each with the value v plus its number.
    for (int i = 0; i < 70; ++i)
        xml += L" k" + std::to_wstring(i) + L"=\"v" + std::to_wstring(i) + L"\"";
    xml += L"><b/></a>";
    CMarkup doc(xml.c_str());
    CMarkupNode node = doc.GetRoot();
    // Only the first 64 attributes are kept; k64 and later cannot be reached by index or by name,
    // and parsing still goes on to the child.
    EXPECT_EQ(node.GetAttributeCount(), 64);
    EXPECT_STREQ(node.GetAttributeValue(63), L"v63");
    EXPECT_STREQ(node.GetAttributeValue(L"k63"), L"v63");
    EXPECT_FALSE(node.HasAttribute(L"k64"));
    EXPECT_STREQ(node.GetChild().GetName(), L"b");
}

TEST(Markup, DeepNestingFailsInsteadOfExhaustingTheStack)
{
    std::wstring xml;
    // 200000 unclosed opening tags must produce the depth error instead of recursing without
    // limit.
    for (int i = 0; i < 200000; ++i)
        xml += L"<a>";
    CMarkup doc;
    EXPECT_FALSE(doc.Load(xml.c_str()));
    EXPECT_EQ(ErrorOf(doc), L"Elements nested too deeply");
}

TEST(Markup, EncodingsLoadTheSameTree)
{
    // The text mixes CJK, an astral emoji that needs a surrogate pair in UTF-16, and a Latin-1
    // letter.
    const std::wstring xml = L"<Window title=\"\u89C6\u9891 \U0001F600\"><Label text=\"caf\u00E9\"/></Window>";
    const std::wstring want = L"Window[title=\u89C6\u9891 \U0001F600]{Label[text=caf\u00E9]}";
    struct Case { const char* name; std::string bytes; int encoding; };
    // In the last case a big-endian mark is still decoded when UTF-8 is requested, so the mark
    // decides how the bytes are read.
    const Case cases[] = {
        { "utf-8", Utf8(xml), SkinUI::XMLFILE_ENCODING_UTF8 },
        { "utf-8 with mark", "\xEF\xBB\xBF" + Utf8(xml), SkinUI::XMLFILE_ENCODING_UTF8 },
        { "utf-16 le", Utf16(xml, false), SkinUI::XMLFILE_ENCODING_UNICODE },
        { "utf-16 be", Utf16(xml, true), SkinUI::XMLFILE_ENCODING_UNICODE },
        { "utf-16 be read as the default", Utf16(xml, true), SkinUI::XMLFILE_ENCODING_UTF8 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMarkup doc;
        ASSERT_TRUE(LoadBytes(doc, c.bytes, c.encoding)) << Utf8(ErrorOf(doc));
        EXPECT_EQ(Dump(doc.GetRoot()), want);
    }
    // GBK: the two characters are CA D3 C6 B5.
    CMarkup gbk;
    // With the ASNI setting, these bytes must decode to the same two characters used in the tree
    // above.
    ASSERT_TRUE(LoadBytes(gbk, "<a t=\"\xCA\xD3\xC6\xB5\"/>", SkinUI::XMLFILE_ENCODING_ASNI));
    EXPECT_STREQ(gbk.GetRoot().GetAttributeValue(L"t"), L"\u89C6\u9891");

    CMarkup empty;
    // The same object is reused, and each failure replaces the message left by the previous one.
    EXPECT_FALSE(LoadBytes(empty, ""));
    EXPECT_EQ(ErrorOf(empty), L"File is empty");
    EXPECT_FALSE(LoadBytes(empty, "<a><b"));
    EXPECT_EQ(ErrorOf(empty), L"Error parsing element name");
}

// Loading by name from the resource folder, or through the skin archive when one is set.
class MarkupFile : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "markup-XXXXXX").string();
        // mkdtemp rewrites the XXXXXX in place, which is why the string's writable data is passed.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        // Another test of this program may have left the linked skin archive installed.
        SkinUI::CPaintManagerUI::SetResourceZip(L"", false);
        SkinUI::CPaintManagerUI::SetResourcePath(std::filesystem::path(m_dir).wstring().c_str());
    }

    void TearDown() override
    {
        // Both globals are cleared before the directory is removed, so later tests in the process
        // never look at it.
        SkinUI::CPaintManagerUI::SetResourceZip(L"", false);
        SkinUI::CPaintManagerUI::SetResourcePath(L"");
        std::filesystem::remove_all(m_dir);
    }

    void Write(const std::string& name, const std::string& bytes)
    {
        // Binary mode writes the bytes unchanged, which keeps the marks and the GBK bytes exact.
        std::ofstream(std::filesystem::path(m_dir) / name, std::ios::binary) << bytes;
    }

    static std::wstring RootName(CMarkup& doc)
    {
        // The root is checked first because an invalid root's name is null.
        return doc.GetRoot().IsValid() ? doc.GetRoot().GetName() : L"";
    }

    std::string m_dir;
};

TEST_F(MarkupFile, ReadsFromTheResourceFolderWithoutAnArchive)
{
    // SetResourcePath was given a folder with no trailing separator, and a backslash has been
    // appended.
    EXPECT_EQ(SkinUI::CPaintManagerUI::GetResourcePath().GetData()[SkinUI::CPaintManagerUI::GetResourcePath().GetLength() - 1], L'\\');
    Write("skin.xml", "\xEF\xBB\xBF<Window/>");
    Write("empty.xml", "");
    // The file is 0x400000 + 1 bytes of spaces, just over 4 MiB, to trigger the size error.
    Write("big.xml", std::string(0x400001, ' '));
    Write("wide.xml", Utf16(L"<Wide t=\"\u89C6\u9891\"/>", true));
    Write("gbk.xml", "<Gbk t=\"\xCA\xD3\xC6\xB5\"/>");
    CMarkup doc;
    ASSERT_TRUE(doc.LoadFromFile(L"skin.xml"));
    EXPECT_EQ(RootName(doc), L"Window");
    ASSERT_TRUE(doc.LoadFromFile(L"wide.xml"));
    EXPECT_STREQ(doc.GetRoot().GetAttributeValue(L"t"), L"\u89C6\u9891");
    ASSERT_TRUE(doc.LoadFromFile(L"gbk.xml", SkinUI::XMLFILE_ENCODING_ASNI));
    EXPECT_STREQ(doc.GetRoot().GetAttributeValue(L"t"), L"\u89C6\u9891");
    struct Case { const wchar_t* name; const wchar_t* error; };
    const Case cases[] = {
        { L"missing.xml", L"Error opening file" },
        { L"empty.xml", L"File is empty" },
        { L"big.xml", L"File too large" },
    };
    // These failures happen before parsing, so they leave no location and an invalid document.
    for (const Case& c : cases) {
        EXPECT_FALSE(doc.LoadFromFile(c.name));
        EXPECT_EQ(ErrorOf(doc), c.error);
        EXPECT_EQ(LocationOf(doc), L"");
        EXPECT_FALSE(doc.IsValid());
    }
}

TEST_F(MarkupFile, ArchiveItemsAreFoundIgnoringCaseButListRowsComeFromDisk)
{
    // The archive holds a lower-case copy of the merge file, a nested path, an empty item, and an
    // optimize entry that a disk file shadows.
    const std::string archive = StoredSkinZip({
        { "listqvideoqmerge.xml", "<FromArchive/>" },
        { "sub/Dialog.xml", "<Dialog/>" },
        { "empty.xml", "" },
        { "ListQVideoQOptimize.xml", "<NotThisOne/>" },
    });
    Write("skins.zip", archive);
    Write("ListQVideoQMerge.xml", "<FromDisk/>");
    Write("ListQVideoQOptimize.xml", "<FromDiskToo/>");
    // The test runs twice: once with the archive kept open as a handle, and once reopened for each
    // read; the handle exists only when caching is on.
    for (bool cached : { false, true }) {
        SCOPED_TRACE(cached ? "cached" : "opened per read");
        SkinUI::CPaintManagerUI::SetResourceZip(L"skins.zip", cached);
        EXPECT_EQ(SkinUI::CPaintManagerUI::GetResourceZipHandle() != nullptr, cached);
        CMarkup doc;
        // An exact name that exists on disk is read from disk even though the archive has a
        // matching item; the upper-case name misses on disk and is found in the archive ignoring
        // case.
        ASSERT_TRUE(doc.LoadFromFile(L"ListQVideoQMerge.xml"));
        EXPECT_EQ(RootName(doc), L"FromDisk");
        ASSERT_TRUE(doc.LoadFromFile(L"LISTQVIDEOQMERGE.XML"));
        EXPECT_EQ(RootName(doc), L"FromArchive");
        ASSERT_TRUE(doc.LoadFromFile(L"ListQVideoQOptimize.xml"));
        EXPECT_EQ(RootName(doc), L"FromDiskToo");
        // Backslashes and a different case still find "sub/Dialog.xml".
        ASSERT_TRUE(doc.LoadFromFile(L"sub\\dialog.xml"));
        EXPECT_EQ(RootName(doc), L"Dialog");
        EXPECT_FALSE(doc.LoadFromFile(L"skin.xml"));
        EXPECT_EQ(ErrorOf(doc), L"Could not find ziped file");
        // The empty item is found but rejected as empty.
        EXPECT_FALSE(doc.LoadFromFile(L"empty.xml"));
        EXPECT_EQ(ErrorOf(doc), L"File is empty");
    }
    // With an archive that cannot be opened, names not on disk fail with the zip-opening error.
    SkinUI::CPaintManagerUI::SetResourceZip(L"missing.zip", false);
    CMarkup doc;
    EXPECT_FALSE(doc.LoadFromFile(L"sub/Dialog.xml"));
    EXPECT_EQ(ErrorOf(doc), L"Error opening zip file");

    // From memory: the first block given stays.
    std::string other = StoredSkinZip({ { "sub/Dialog.xml", "<Other/>" } });
    SkinUI::CPaintManagerUI::SetResourceZip(const_cast<char*>(archive.data()), static_cast<unsigned>(archive.size()));
    SkinUI::CPaintManagerUI::SetResourceZip(other.data(), static_cast<unsigned>(other.size()));
    // A memory archive reports its name as "membuffer".
    EXPECT_EQ(SkinUI::CPaintManagerUI::GetResourceZip(), L"membuffer");
    // The result is Dialog and not Other, so the second memory block was ignored.
    ASSERT_TRUE(doc.LoadFromFile(L"sub/Dialog.xml"));
    EXPECT_EQ(RootName(doc), L"Dialog");
}

TEST(PaintManagerResourceSettings, PathsKeepTheirSeparators)
{
    using SkinUI::CPaintManagerUI;
    // A path that already ends in '/' is kept as given, a path without a separator gets a
    // backslash, and an empty path stays empty.
    CPaintManagerUI::SetResourcePath(L"skins/");
    EXPECT_EQ(CPaintManagerUI::GetResourcePath(), L"skins/");
    CPaintManagerUI::SetResourcePath(L"C:\\skins");
    EXPECT_EQ(CPaintManagerUI::GetResourcePath(), L"C:\\skins\\");
    CPaintManagerUI::SetResourcePath(L"");
    EXPECT_TRUE(CPaintManagerUI::GetResourcePath().IsEmpty());

    EXPECT_TRUE(CPaintManagerUI::GetInstancePath().IsEmpty());
    // With the process module as instance, the instance path ends in '/' and exists; the instance
    // is reset to null right after so other tests start clean.
    CPaintManagerUI::SetInstance(::GetModuleHandleW(nullptr));
    const SkinUI::CUIString folder = CPaintManagerUI::GetInstancePath();
    CPaintManagerUI::SetInstance(nullptr);
    ASSERT_FALSE(folder.IsEmpty());
    EXPECT_EQ(folder[folder.GetLength() - 1], L'/');
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder.GetData())));
    EXPECT_EQ(CPaintManagerUI::GetResourceDll(), nullptr);
}
