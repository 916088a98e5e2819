/*
 * Tests a zip reader driven through free functions on a ZipHandle: opening an archive from a file
 * or from memory, listing items by index, finding them by name, extracting them to memory (whole
 * or in pieces) or to files, and turning result codes into text. Each fixture test runs in a fresh
 * temporary folder holding copies of prebuilt archives, with the working directory and HOME moved
 * into it, so every extraction target stays inside that folder. Handles are owned by a unique_ptr
 * with ZipHandleCloser, and failures are read from returned codes or from ZipReaderGetLastResult.
 * Well-formed, hostile, damaged and encrypted archives are all covered.
 */
#include "ui/core/ZipArchiveReader.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace SkinUI;
namespace fs = std::filesystem;

namespace {

using ZipPtr = std::unique_ptr<ZipHandle, ZipHandleCloser>;

// Windows file attribute bits; the expected attributes below also use 0x20 (archive) and 0x400
// (reparse point), so 0x21 is archive plus read-only and 0x30 is archive plus directory.
constexpr DWORD kAttrReadOnly = 0x01;
constexpr DWORD kAttrDirectory = 0x10;

// Widens byte by byte, so the result only matches the intended path when the text is ASCII.
std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// Cuts each wide character down to one byte; it is used only for trace and failure messages.
std::string Narrow(const wchar_t* text)
{
    std::string out;
    for (; *text; ++text)
        out += static_cast<char>(*text);
    return out;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

int64_t UnixSeconds(const FILETIME& t)
{
    // FILETIME counts 100-nanosecond ticks; dividing by 10,000,000 gives seconds and subtracting
    // 11644473600 moves the origin to the Unix epoch, so a file time written for Unix time
    // 1600000000 comes back as 1600000000.
    const uint64_t ticks = (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    return static_cast<int64_t>(ticks / 10000000) - 11644473600LL;
}

// Every path under root, relative, so a test can show that nothing appeared outside its target.
std::set<std::string> Tree(const fs::path& root)
{
    std::set<std::string> out;
    // Folders are listed as well as files, so a stray empty folder also changes the set.
    for (const auto& entry : fs::recursive_directory_iterator(root))
        out.insert(fs::relative(entry.path(), root).string());
    return out;
}

// Each test gets a fresh folder with the fixtures made by the script, and runs inside it (a
// relative unzip target lies under the current directory).
class ZipReaderTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the trailing XXXXXX in place and creates the folder; a null return
        // stops the test before any other state is changed.
        std::string pattern = (fs::temp_directory_path() / "zipreader-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        m_fixtures = m_root / "fixtures";
        // Made by tests/ui/fixtures/make_zip_fixtures.py when the tests were built.
        fs::copy(QUILL_ZIP_FIXTURES, m_fixtures, fs::copy_options::recursive);
        // Stops early if the fixture copy is missing, so later failures are not blamed on the
        // reader.
        ASSERT_TRUE(fs::exists(m_fixtures / "basic.zip"));
        m_previous = fs::current_path();
        fs::create_directories(m_root / "work");
        // Relative targets such as "out\\x" and Tree(".") resolve under work, apart from the
        // fixtures.
        fs::current_path(m_root / "work");
        const char* home = std::getenv("HOME");
        m_previousHome = home ? home : "";
        // Drive-rooted targets end up under HOME, so pointing it at m_root/home keeps them inside
        // the test folder; the home folder itself is not created here.
        setenv("HOME", (m_root / "home").c_str(), 1);
    }

    void TearDown() override
    {
        // The working directory is restored before the folder holding it is removed.
        fs::current_path(m_previous);
        setenv("HOME", m_previousHome.c_str(), 1);
        std::error_code ec;
        // Write bits are added back first because extraction can leave read-only files, such as
        // readonly.txt, that would block remove_all; the error_code overloads keep TearDown from
        // throwing.
        fs::permissions(m_root, fs::perms::all, fs::perm_options::add, ec);
        for (const auto& entry : fs::recursive_directory_iterator(m_root, ec))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_root, ec);
    }

    ZipPtr OpenFile(const std::string& name, const char* password = nullptr)
    {
        // The name is joined to the fixtures folder, so an empty name gives the folder itself.
        return ZipPtr(ZipReaderOpenFile(Wide((m_fixtures / name).string()).c_str(), password));
    }

    // A memory archive must outlive its handle: keep the bytes in the test.
    ZipPtr OpenMemory(const std::string& name, const char* password = nullptr)
    {
        // Each call appends its own copy, so several memory handles in one test each keep separate
        // bytes.
        m_bytes.push_back(ReadFile(m_fixtures / name));
        return ZipPtr(ZipReaderOpenMemory(m_bytes.back().data(), m_bytes.back().size(), password));
    }

    // If GetItem fails the result is an empty string and *result holds that failure, so callers
    // must check result rather than the data.
    static std::string Extract(ZipHandle* zip, int index, DWORD* result)
    {
        ZipItemRecord record;
        *result = ZipReaderGetItem(zip, index, &record);
        if (*result != kZipOk)
            return {};
        // One spare byte keeps the buffer non-empty for a zero-length item; the resize below drops
        // it, so the returned size is the listed uncompressed size.
        std::string data(record.uncompressedSize + 1, '\0');
        *result = ZipReaderExtractToMemory(zip, index, data.data(), static_cast<DWORD>(data.size()));
        data.resize(record.uncompressedSize);
        return data;
    }

    static int Find(ZipHandle* zip, const wchar_t* name)
    {
        // A failed lookup leaves -1 here while the EXPECT records the name that was not found.
        int index = -1;
        EXPECT_EQ(ZipReaderFindItem(zip, name, false, &index, nullptr), kZipOk) << Narrow(name);
        return index;
    }

    fs::path m_root, m_fixtures, m_previous;
    // An unset HOME is later restored as an empty string rather than left unset.
    std::string m_previousHome;
    // Backing storage for OpenMemory archives, kept until the fixture is destroyed.
    std::vector<std::string> m_bytes;
};

TEST_F(ZipReaderTest, ListsItemsWithCleanNamesAttributesAndSizes)
{
    // want is indexed by item position in both archives.
    struct Want { const wchar_t* name; DWORD attributes; DWORD size; };
    const Want want[] = {
        { L"stored.txt", 0x20, 12 }, { L"deflated.txt", 0x20, 2500 }, { L"dir/", 0x30, 0 },
        { L"dir/sub/deep.txt", 0x20, 12 }, { L"empty.txt", 0x20, 0 }, { L"skin/main.xml", 0x20, 9 },
        { L"\u00e4.txt", 0x20, 9 }, { L"ut.txt", 0x20, 6 }, { L"readonly.txt", 0x21, 5 },
    };
    // A 2,000-byte comment ends the archive; the stub shifts every stored offset.
    for (const char* archive : { "basic.zip", "stub.zip" }) {
        for (bool inMemory : { false, true }) {
            SCOPED_TRACE(std::string(archive) + (inMemory ? " in memory" : " as file"));
            ZipPtr zip = inMemory ? OpenMemory(archive) : OpenFile(archive);
            ASSERT_TRUE(zip) << ZipReaderGetLastResult();
            ZipItemRecord record;
            // Index -1 asks for the count instead of an item: record.index becomes 9 and the name
            // is empty.
            ASSERT_EQ(ZipReaderGetItem(zip.get(), -1, &record), kZipOk);
            EXPECT_EQ(record.index, 9);
            EXPECT_STREQ(record.name, L"");
            for (int i = 8; i >= 0; --i) {  // backwards: every step walks from the first item
                ASSERT_EQ(ZipReaderGetItem(zip.get(), i, &record), kZipOk);
                EXPECT_EQ(record.index, i);
                EXPECT_STREQ(record.name, want[i].name);
                EXPECT_EQ(record.attributes, want[i].attributes) << i;
                EXPECT_EQ(record.uncompressedSize, want[i].size) << i;
            }
            // Valid indexes run from -1 to count-1, so 9 and -2 are both refused.
            EXPECT_EQ(ZipReaderGetItem(zip.get(), 9, &record), kZipBadArguments);
            EXPECT_EQ(ZipReaderGetItem(zip.get(), -2, &record), kZipBadArguments);
        }
    }
}

// The packer of the skins and of a release stores a symbolic link as an item that holds its target:
// it reads as a reparse point, what a link is on the platform, so that a reader can tell it from a
// file holding the same text.
TEST_F(ZipReaderTest, ALinkItemIsAReparsePoint)
{
    ZipPtr zip = OpenFile("links.zip");
    ASSERT_TRUE(zip) << ZipReaderGetLastResult();
    // 0x420 is archive plus reparse point, so only the second item is reported as a link.
    const struct { const wchar_t* name; DWORD attributes; } want[] = { { L"libq.so.1", 0x20 }, { L"libq.so", 0x420 } };
    for (int i = 0; i < 2; ++i) {
        ZipItemRecord record;
        ASSERT_EQ(ZipReaderGetItem(zip.get(), i, &record), kZipOk);
        EXPECT_STREQ(record.name, want[i].name);
        EXPECT_EQ(record.attributes, want[i].attributes) << i;
    }
}

TEST_F(ZipReaderTest, UnzipsStoredDeflatedAndDescriptorItemsToMemory)
{
    // head is compared with the start of the data only; every case is read both from a file and
    // from memory.
    struct Case { const char* archive; const wchar_t* item; size_t size; std::string head; };
    const Case cases[] = {
        { "basic.zip", L"stored.txt", 12, "stored text\n" },
        { "basic.zip", L"deflated.txt", 2500, "skin quill image" },
        { "basic.zip", L"dir/sub/deep.txt", 12, "deep inside\n" },
        { "basic.zip", L"empty.txt", 0, "" },
        { "stub.zip", L"deflated.txt", 2500, "skin quill image" },
        { "descriptor.zip", L"streamed.txt", 700000, "skin quill image" },
        { "cmake.zip", L"skin/main.xml", 3032, "<Window size=\"400,300\">skin" },
        { "cmake.zip", L"skin/img/dot.bin", 1024, std::string("\0\1\2\3", 4) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.archive) + " " + Narrow(c.item));
        for (bool inMemory : { false, true }) {
            ZipPtr zip = inMemory ? OpenMemory(c.archive) : OpenFile(c.archive);
            ASSERT_TRUE(zip);
            DWORD result = 0;
            // If Find fails it returns -1 and the EXPECT inside it reports the missing name.
            const std::string data = Extract(zip.get(), Find(zip.get(), c.item), &result);
            EXPECT_EQ(result, kZipOk);
            EXPECT_EQ(data.size(), c.size);
            EXPECT_EQ(data.substr(0, c.head.size()), c.head);
        }
    }
}

TEST_F(ZipReaderTest, PiecewiseUnzipReportsMoreUntilTheEnd)
{
    ZipPtr zip = OpenFile("basic.zip");
    ASSERT_TRUE(zip);
    DWORD result = 0;
    // Item 1 is deflated.txt, 2,500 bytes, which takes three calls through a 1,000-byte buffer.
    const std::string whole = Extract(zip.get(), 1, &result);
    ASSERT_EQ(result, kZipOk);

    std::string pieces;
    std::vector<DWORD> results;
    char buffer[1000];
    // Trace: 2,500 bytes give kZipMore, kZipMore, then kZipOk with 500 bytes, so the last append
    // takes whole.size() minus the 2,000 already collected; the cap of ten calls ends the loop if
    // kZipMore never stops.
    do {
        result = ZipReaderExtractToMemory(zip.get(), 1, buffer, sizeof buffer);
        results.push_back(result);
        pieces.append(buffer, result == kZipMore ? sizeof buffer : whole.size() - pieces.size());
    } while (result == kZipMore && results.size() < 10);
    EXPECT_EQ(results, (std::vector<DWORD> { kZipMore, kZipMore, kZipOk }));
    EXPECT_EQ(pieces, whole);

    // Any other call ends the open item: the next unzip starts from the first byte again.
    ASSERT_EQ(ZipReaderExtractToMemory(zip.get(), 1, buffer, sizeof buffer), kZipMore);
    ZipItemRecord record;
    // This GetItem is the other call that ends the half-read item.
    ASSERT_EQ(ZipReaderGetItem(zip.get(), 0, &record), kZipOk);
    ASSERT_EQ(ZipReaderExtractToMemory(zip.get(), 1, buffer, sizeof buffer), kZipMore);
    // Matching the first 1,000 bytes shows the read restarted instead of continuing at byte 1,000.
    EXPECT_EQ(std::string(buffer, sizeof buffer), whole.substr(0, sizeof buffer));
}

TEST_F(ZipReaderTest, FindsByStoredNameFoldingOnlyAsciiLetters)
{
    struct Case { std::wstring name; bool ignoreCase; DWORD result; int index; };
    // In basic.zip index 5 is skin/main.xml and index 6 is ä.txt.
    const Case cases[] = {
        { L"skin/main.xml", false, kZipOk, 5 },
        { L"SKIN/Main.XML", true, kZipOk, 5 },
        { L"SKIN/Main.XML", false, kZipNotFound, -1 },
        { L"\u00e4.txt", false, kZipOk, 6 },
        { L"\u00c4.txt", true, kZipNotFound, -1 },  // non-ASCII letters never fold
        { L"skin\\main.xml", true, kZipNotFound, -1 },  // callers turn "\" into "/" first
        { std::wstring(300, L'a'), false, kZipNotFound, -1 },
    };
    ZipPtr zip = OpenFile("basic.zip");
    ASSERT_TRUE(zip);
    for (const Case& c : cases) {
        // Narrows the first 20 characters only, so the 300-character name gives a short trace.
        SCOPED_TRACE(std::string(c.name.begin(), c.name.begin() + std::min<size_t>(c.name.size(), 20)));
        // Both outputs start as something other than -1, so the checks show that a miss writes -1
        // into both.
        int index = 99;
        ZipItemRecord record {};
        EXPECT_EQ(ZipReaderFindItem(zip.get(), c.name.c_str(), c.ignoreCase, &index, &record), c.result);
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(record.index, c.index);
    }
}

TEST_F(ZipReaderTest, ExtendedTimestampReplacesOnlyTheTimesItAnnounces)
{
    ZipPtr zip = OpenFile("basic.zip");
    ASSERT_TRUE(zip);
    ZipItemRecord plain, timed;
    // Item 0 has no extended timestamp; ut.txt has one that gives only its modification time,
    // 1600000000.
    ASSERT_EQ(ZipReaderGetItem(zip.get(), 0, &plain), kZipOk);
    ASSERT_EQ(ZipReaderGetItem(zip.get(), Find(zip.get(), L"ut.txt"), &timed), kZipOk);
    EXPECT_EQ(UnixSeconds(timed.modificationTime), 1600000000);
    // The DOS time 2020-05-17 10:30:42 is local time.
    std::tm local {};
    // tm_year counts from 1900 and tm_mon from 0, so 120 and 4 give the year and month of the
    // comment above; tm_isdst -1 lets mktime pick daylight saving itself.
    local.tm_year = 120, local.tm_mon = 4, local.tm_mday = 17, local.tm_hour = 10, local.tm_min = 30,
    local.tm_sec = 42, local.tm_isdst = -1;
    const int64_t dos = std::mktime(&local);
    // Times the extended field does not announce keep the DOS time, as do all times of the plain
    // item.
    for (const FILETIME& t : { plain.modificationTime, plain.accessTime, timed.accessTime, timed.creationTime })
        EXPECT_EQ(UnixSeconds(t), dos);

    // The backslash target becomes out/ut.txt with the missing out folder created, and the file
    // takes its modification time from the extended timestamp.
    ASSERT_EQ(ZipReaderExtractToFile(zip.get(), Find(zip.get(), L"ut.txt"), L"out\\ut.txt"), kZipOk);
    struct stat st {};
    ASSERT_EQ(stat("out/ut.txt", &st), 0);
    EXPECT_EQ(st.st_mtime, 1600000000);
}

TEST_F(ZipReaderTest, EncryptedItemNeedsTheRightPassword)
{
    // A wrong, missing or empty password all give kZipPassword.
    for (const char* password : { "wrong", static_cast<const char*>(nullptr), "" }) {
        SCOPED_TRACE(password ? password : "(none)");
        ZipPtr zip = OpenFile("encrypted.zip", password);
        ASSERT_TRUE(zip);
        char buffer[64] = "untouched";
        EXPECT_EQ(ZipReaderExtractToMemory(zip.get(), 0, buffer, sizeof buffer), kZipPassword);
        // The failed check writes nothing into the caller's buffer.
        EXPECT_STREQ(buffer, "untouched");
        // Rewritten on each pass so every password is checked against an existing file.
        WriteFile("secret.txt", "older");
        EXPECT_EQ(ZipReaderExtractToFile(zip.get(), 0, L"secret.txt"), kZipPassword);
        EXPECT_EQ(ReadFile("secret.txt"), "older");
        // Only secret.txt exists, so a failed extraction leaves no partial or temporary file
        // behind.
        EXPECT_EQ(Tree("."), (std::set<std::string> { "secret.txt" }));
    }
    // The same archive opens from memory with the right password and decrypts all 20 lines.
    ZipPtr zip = OpenMemory("encrypted.zip", "quill");
    DWORD result = 0;
    std::string expected;
    for (int i = 0; i < 20; ++i)
        expected += "the secret text of the skin\n";
    EXPECT_EQ(Extract(zip.get(), 0, &result), expected);
    EXPECT_EQ(result, kZipOk);
}

TEST_F(ZipReaderTest, UnzipsEveryItemToFilesWithFolders)
{
    ZipPtr zip = OpenFile("basic.zip");
    ASSERT_TRUE(zip);
    ZipItemRecord record;
    // record.index now holds the item count, 9, which bounds the loop.
    ASSERT_EQ(ZipReaderGetItem(zip.get(), -1, &record), kZipOk);
    for (int i = 0; i < record.index; ++i) {
        ZipItemRecord item;
        ASSERT_EQ(ZipReaderGetItem(zip.get(), i, &item), kZipOk);
        // A backslash join, as callers build targets; the reader turns it into folders.
        std::wstring target = L"out\\" + std::wstring(item.name);
        EXPECT_EQ(ZipReaderExtractToFile(zip.get(), i, target.c_str()), kZipOk) << i;
    }
    // Folders come both from the dir/ item and from the path of dir/sub/deep.txt.
    EXPECT_TRUE(fs::is_directory("out/dir/sub"));
    EXPECT_EQ(ReadFile("out/dir/sub/deep.txt"), "deep inside\n");
    EXPECT_EQ(ReadFile("out/stored.txt"), "stored text\n");
    EXPECT_EQ(fs::file_size("out/deflated.txt"), 2500u);
    EXPECT_TRUE(fs::is_regular_file("out/empty.txt"));
    EXPECT_EQ(fs::file_size("out/empty.txt"), 0u);
    // readonly.txt carries 0x21, so its owner write bit is cleared.
    EXPECT_EQ(fs::status("out/readonly.txt").permissions() & fs::perms::owner_write, fs::perms::none);
    // Nine items give eleven paths: dir is an item, while dir/sub and skin are made only as
    // parents of other items.
    EXPECT_EQ(Tree("out").size(), 11u) << "no temporary file is left beside the targets";

    // An existing file is replaced; an absolute target is used as it stands.
    WriteFile("out/stored.txt", "old");
    // The abs folder does not exist yet and is created by the extraction.
    const std::string absolute = (fs::current_path() / "abs/stored.txt").string();
    EXPECT_EQ(ZipReaderExtractToFile(zip.get(), 0, L"out/stored.txt"), kZipOk);
    EXPECT_EQ(ZipReaderExtractToFile(zip.get(), 0, Wide(absolute).c_str()), kZipOk);
    EXPECT_EQ(ReadFile("out/stored.txt"), "stored text\n");
    EXPECT_EQ(ReadFile(absolute), "stored text\n");
    // A target ending in a separator names no file and gives kZipNoFile.
    EXPECT_EQ(ZipReaderExtractToFile(zip.get(), 0, L"out/"), kZipNoFile);

    // A drive-rooted target lives in the home folder.
    EXPECT_EQ(ZipReaderExtractToFile(zip.get(), 0, L"C:\\drive\\stored.txt"), kZipOk);
    // SetUp pointed HOME at m_root/home, so the drive letter is dropped and the rest lands below
    // that folder.
    EXPECT_EQ(ReadFile(m_root / "home/drive/stored.txt"), "stored text\n");
}

TEST_F(ZipReaderTest, RefusesNamesThatLeaveTheTarget)
{
    // stored is the raw name inside hostile.zip and listed is what GetItem reports; every case but
    // the last is refused even when the listed name looks harmless, such as ok/../ok.txt listed as
    // ok.txt.
    struct Case { const char* stored; const wchar_t* listed; DWORD result; };
    const Case cases[] = {
        { "../x", L"../x", kZipUnsafeName },
        { "a/../../b", L"../b", kZipUnsafeName },
        { "/abs", L"abs", kZipUnsafeName },
        { "C:\\x", L"x", kZipUnsafeName },
        { "..\\y", L"..\\y", kZipUnsafeName },
        { "ok/../ok.txt", L"ok.txt", kZipUnsafeName },
        { "C:\\dir\\..\\x\\file.txt", L"x\\file.txt", kZipUnsafeName },
        { "/../../file.txt", L"file.txt", kZipUnsafeName },
        { "ok.txt", L"ok.txt", kZipOk },
    };
    fs::create_directories("target");
    // The snapshot is taken after target exists, so ok.txt is the only path allowed to appear.
    const std::set<std::string> before = Tree(m_root);
    ZipPtr zip = OpenFile("hostile.zip");
    ASSERT_TRUE(zip);
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.stored);
        ZipItemRecord record;
        ASSERT_EQ(ZipReaderGetItem(zip.get(), i, &record), kZipOk);
        EXPECT_STREQ(record.name, c.listed);
        // As the updater does: the target is a folder plus the listed name.
        const std::wstring target = L"target\\" + std::wstring(record.name);
        // Items are matched to cases by position in hostile.zip.
        EXPECT_EQ(ZipReaderExtractToFile(zip.get(), i, target.c_str()), c.result);
    }
    // A name that does not fit a record is refused too, but its data can still be read.
    const int overlong = static_cast<int>(std::size(cases));
    ZipItemRecord record;
    EXPECT_EQ(ZipReaderGetItem(zip.get(), overlong, &record), kZipUnsafeName);
    EXPECT_EQ(ZipReaderExtractToFile(zip.get(), overlong, L"target\\long.txt"), kZipUnsafeName);
    char buffer[64];
    // A 64-byte buffer is enough for the overlong item's data, so the read ends with kZipOk.
    EXPECT_EQ(ZipReaderExtractToMemory(zip.get(), overlong, buffer, sizeof buffer), kZipOk);

    std::set<std::string> after = Tree(m_root);
    // erase returns 1 only if ok.txt was written; the remainder must equal the snapshot, so
    // nothing appeared anywhere else.
    EXPECT_EQ(after.erase("work/target/ok.txt"), 1u);
    EXPECT_EQ(after, before);
}

TEST_F(ZipReaderTest, CrcMismatchFailsAndKeepsTheExistingFile)
{
    ZipPtr zip = OpenFile("badcrc.zip");
    ASSERT_TRUE(zip);
    DWORD result = 0;
    Extract(zip.get(), 0, &result);
    // Item 0 is intact, so a failure on item 1 is about that item alone.
    EXPECT_EQ(result, kZipOk);
    Extract(zip.get(), 1, &result);
    // A CRC mismatch is reported as kZipFlateError.
    EXPECT_EQ(result, kZipFlateError);
    fs::create_directories("out");
    WriteFile("out/bad.txt", "previous version");
    EXPECT_EQ(ZipReaderExtractToFile(zip.get(), 1, L"out/bad.txt"), kZipFlateError);
    // The old content is kept and Tree shows no leftover temporary file.
    EXPECT_EQ(ReadFile("out/bad.txt"), "previous version");
    EXPECT_EQ(Tree("out"), (std::set<std::string> { "bad.txt" }));
    EXPECT_EQ(ZipReaderExtractToFile(zip.get(), 0, L"out/good.txt"), kZipOk) << "the archive stays usable";
}

TEST_F(ZipReaderTest, DamagedOrMissingArchivesFailToOpen)
{
    // An empty name makes the path the fixtures folder itself, which must fail the same way as a
    // truncated or missing archive.
    for (const char* name : { "truncated.zip", "missing.zip", "" }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ZipReaderOpenFile(Wide((m_fixtures / name).string()).c_str(), nullptr), nullptr);
        EXPECT_EQ(ZipReaderGetLastResult(), kZipNoFile);
    }
    const std::string notZip = "just some text, no archive here";
    EXPECT_EQ(ZipReaderOpenMemory(notZip.data(), notZip.size(), nullptr), nullptr);
    // A null pointer with zero length is refused and sets kZipNoFile as the last result.
    EXPECT_EQ(ZipReaderOpenMemory(nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(ZipReaderGetLastResult(), kZipNoFile);
}

// Every prefix of an archive, and every single damaged byte of its directory and end record, either
// fails to open or gives a result code for every item: never a crash, a hang or a false success.
TEST_F(ZipReaderTest, DamagedBytesEndWithAResultCode)
{
    const std::string original = ReadFile(m_fixtures / "cmake.zip");
    // Any code outside this set, kZipBadArguments and kZipNoFile among them, fails the check.
    const std::set<DWORD> allowed { kZipOk, kZipMore, kZipCorrupt, kZipReadFailed, kZipUnsafeName, kZipFlateError, kZipPassword };
    // A failed open is acceptable; an archive that opens must report its count and give an allowed
    // code for every item, both when listed and when read.
    auto exercise = [&](const std::string& bytes) {
        ZipPtr zip(ZipReaderOpenMemory(bytes.data(), bytes.size(), nullptr));
        if (!zip)
            return;
        ZipItemRecord record;
        ASSERT_EQ(ZipReaderGetItem(zip.get(), -1, &record), kZipOk);
        char buffer[4096];
        for (int i = 0; i < record.index; ++i) {
            EXPECT_TRUE(allowed.count(ZipReaderGetItem(zip.get(), i, &record)));
            const DWORD result = ZipReaderExtractToMemory(zip.get(), i, buffer, sizeof buffer);
            EXPECT_TRUE(allowed.count(result)) << std::hex << result;
        }
    };
    // Every prefix, from zero bytes to one byte short of the whole file.
    for (size_t length = 0; length < original.size(); ++length)
        exercise(original.substr(0, length));
    // The inner rfind finds the last central-directory signature; searching again from one byte
    // before it finds the previous one, so the sweep covers the last two directory entries and the
    // end record.
    const size_t directory = original.rfind(std::string("PK\1\2", 4), original.rfind(std::string("PK\1\2", 4)) - 1);
    for (size_t at = directory; at < original.size(); ++at) {
        // Three masks per byte: the lowest bit, the highest bit and all bits.
        for (char flip : { '\x01', '\x80', '\xFF' }) {
            std::string damaged = original;
            damaged[at] = static_cast<char>(damaged[at] ^ flip);
            exercise(damaged);
        }
    }
    // A damaged data byte of a whole archive is caught by the CRC.
    std::string damaged = original;
    damaged[40 + 32 + 30] ^= 0x10;
    ZipPtr zip(ZipReaderOpenMemory(damaged.data(), damaged.size(), nullptr));
    DWORD result = 0;
    Extract(zip.get(), 0, &result);
    // Extraction runs to the end and the mismatch is reported as kZipFlateError, as for
    // badcrc.zip.
    EXPECT_EQ(result, kZipFlateError);
}

TEST_F(ZipReaderTest, RefusesNullAndForeignHandlesAndBadArguments)
{
    ZipItemRecord record;
    char buffer[8];
    // Every entry point refuses a null handle with kZipBadArguments.
    EXPECT_EQ(ZipReaderGetItem(nullptr, 0, &record), kZipBadArguments);
    EXPECT_EQ(ZipReaderFindItem(nullptr, L"x", true, nullptr, nullptr), kZipBadArguments);
    EXPECT_EQ(ZipReaderExtractToMemory(nullptr, 0, buffer, sizeof buffer), kZipBadArguments);
    EXPECT_EQ(ZipReaderExtractToFile(nullptr, 0, L"x"), kZipBadArguments);
    EXPECT_EQ(ZipReaderClose(nullptr), kZipBadArguments);
    // A handle whose first field is 2 is refused as the wrong kind rather than read.
    ZipHandle foreign { 2, nullptr };
    EXPECT_EQ(ZipReaderGetItem(&foreign, 0, &record), kZipWrongHandleKind);
    EXPECT_EQ(ZipReaderClose(&foreign), kZipWrongHandleKind);

    ZipPtr zip = OpenFile("basic.zip");
    ASSERT_TRUE(zip);
    // Index 9 is one past the last item of basic.zip; -1 is refused by ExtractToFile below
    // although GetItem accepts it.
    EXPECT_EQ(ZipReaderExtractToMemory(zip.get(), 9, buffer, sizeof buffer), kZipBadArguments);
    EXPECT_EQ(ZipReaderExtractToMemory(zip.get(), 0, nullptr, 8), kZipBadArguments);
    EXPECT_EQ(ZipReaderExtractToFile(zip.get(), -1, L"x"), kZipBadArguments);
    EXPECT_EQ(ZipReaderExtractToFile(zip.get(), 0, nullptr), kZipBadArguments);
    // The last result holds the most recent failure, here the null target.
    EXPECT_EQ(ZipReaderGetLastResult(), kZipBadArguments);
    // None of the refused calls created a file named x.
    EXPECT_FALSE(fs::exists("x"));
}

TEST(FormatZipMessage, CopiesTerminatedTextAndReturnsItsFullLength)
{
    // size is the buffer length in wide characters; length is the full message length whatever
    // size is.
    struct Case { DWORD code; unsigned size; const wchar_t* copied; unsigned length; };
    const Case cases[] = {
        { kZipMore, 6, L"Still", 24 },
        { kZipNotFound, 5, L"File", 29 },
        { kZipOk, 100, L"Success", 7 },
        { kZipFlateError, 100, L"Zip-bug: an internal error during flation", 41 },
        { 0x12345, 100, L"unknown zip result code", 23 },
        { kZipPassword, 1, L"", 25 },
    };
    for (const Case& c : cases) {
        wchar_t buffer[100];
        // The '#' fill shows that a terminator is always written within size.
        std::fill(std::begin(buffer), std::end(buffer), L'#');
        EXPECT_EQ(FormatZipMessage(c.code, buffer, c.size), c.length) << std::hex << c.code;
        EXPECT_STREQ(buffer, c.copied);
    }
    // With a null buffer only the length is returned.
    EXPECT_EQ(FormatZipMessage(kZipMore, nullptr, 10), 24u);
    // Closing a null handle sets the last result to kZipBadArguments, which kZipLastResult formats
    // below.
    ZipReaderClose(nullptr);
    wchar_t buffer[64];
    FormatZipMessage(kZipLastResult, buffer, 64);
    EXPECT_STREQ(buffer, L"Caller: faulty arguments");
}

}  // namespace
