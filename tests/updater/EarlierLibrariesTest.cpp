// The libraries of earlier builds that a whole update leaves: each goes once it is, by what it holds,
// an earlier build of a library the update brings and nothing of the installation needs it; nothing
// else goes, and nothing goes while a file this user cannot read might need it. Files are read only
// where the loader reads them, and a stop ends the clean-up at once.
#include "updater/EarlierLibraries.h"

#include "ElfFixture.h"
#include "InChild.h"
#include "OtherUsers.h"
#include "TestFolder.h"
#include "updater/UpdaterLog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string kNew = "libSkinUI.so.2222222222222222", kOld = "libSkinUI.so.1111111111111111";
const std::string kNewModule = "libquillmedia.so.2222222222222222", kOldModule = "libquillmedia.so.1111111111111111";

// The bytes of text in wide characters, ended by a wide zero, as a program's texts hold it.
std::string WideText(const std::string& text)
{
    const std::wstring wide(text.begin(), text.end());
    return std::string(reinterpret_cast<const char*>(wide.c_str()), (wide.size() + 1) * sizeof(wchar_t));
}

// A program of the installation that needs the libraries named, with texts of its own.
std::string InstalledProgram(const std::vector<std::string>& libraries, const std::string& text = "", const std::string& trailer = "")
{
    ElfShape shape { libraries, "", "$ORIGIN", "", ThisMachinesInterpreter(), {}, {} };
    shape.text = text;
    shape.trailer = trailer;
    return MakeElf(shape);
}

// A build of a library kept under the name soname, needing the libraries named.
std::string LibraryBuild(const std::string& soname, const std::vector<std::string>& needed = {})
{
    return MakeElf({ needed, soname, "$ORIGIN", "", "", { "skin_entry" }, {} });
}

class EarlierLibrariesTest : public testing::Test {
protected:
    void SetUp() override
    {
        WriteText(Install() + "/vkupdate", InstalledProgram({ kNew }, kNewModule + '\0'));
        WriteText(Install() + "/" + kNew, LibraryBuild(kNew));
        WriteText(Install() + "/" + kNewModule, LibraryBuild(kNewModule));
    }

    std::string Install() const { return m_folder / "install"; }

    void Remove(const std::function<bool()>& stopped = [] { return false; })
    {
        RemoveEarlierLibraries(Install(), { "vkupdate", kNew, kNewModule }, stopped);
    }

    TestFolder m_folder;
};

}  // namespace

TEST_F(EarlierLibrariesTest, EachGoesOnceNothingOfTheInstallationNeedsIt)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> installed;  // besides the update's program and libraries
        std::set<std::string> kept;                    // of installed
    };
    // The editor of the earlier build: it loads that build's module by name, the name in its texts.
    const std::string oldEditor = InstalledProgram({ kOld }, "media module: " + kOldModule + '\0');
    // The same text laid across the boundary between two chunks of the reading.
    const std::string acrossChunks = InstalledProgram({}, std::string(65536 - 700, 'x') + '\0' + kOldModule + '\0');
    const Case cases[] = {
        { "an earlier build nothing needs", { { kOld, LibraryBuild(kOld) } }, {} },
        { "an earlier build the editor still needs", { { kOld, LibraryBuild(kOld) }, { "Quillmoor.old", oldEditor }, { kOldModule, LibraryBuild(kOldModule) } },
          { kOld, "Quillmoor.old", kOldModule } },
        { "an older release's library under its plain name", { { "libSkinUI.so", LibraryBuild("libSkinUI.so") } }, {} },
        { "... an older release's, a link to it", { { "libSkinUI.so.1.9", LibraryBuild("libSkinUI.so.1.9") }, { "libSkinUI.so", "@link:libSkinUI.so.1.9" } },
          { "libSkinUI.so.1.9", "libSkinUI.so" } },
        { "one earlier build needed only by another that nothing needs",
          { { kOld, LibraryBuild(kOld, { "libSkinUI.so.1.9" }) }, { "libSkinUI.so.1.9", LibraryBuild("libSkinUI.so.1.9") } }, {} },
        { "... and by another that a program needs",
          { { kOld, LibraryBuild(kOld, { "libSkinUI.so.1.9" }) }, { "libSkinUI.so.1.9", LibraryBuild("libSkinUI.so.1.9") }, { "tool", InstalledProgram({ kOld }) } },
          { kOld, "libSkinUI.so.1.9", "tool" } },
        { "a module loaded by name, its name across two chunks", { { kOldModule, LibraryBuild(kOldModule) }, { "tool", acrossChunks } },
          { kOldModule, "tool" } },
        { "a module loaded by its name in wide characters, as the editor names it",
          { { kOldModule, LibraryBuild(kOldModule) }, { "tool", InstalledProgram({}, WideText(kOldModule)) } }, { kOldModule, "tool" } },
        { "named only past the part the loader maps", { { kOldModule, LibraryBuild(kOldModule) }, { "tool", InstalledProgram({}, "", kOldModule + '\0') } },
          { "tool" } },
        { "named by a text only", { { kOld, LibraryBuild(kOld) }, { "readme.txt", "needs " + kOld + std::string(1, '\0') } }, { "readme.txt" } },
        // Named as a build but none by what they hold: a user's note, a copy of this build's library,
        // another build's library under a name not its own, a library of another machine.
        { "files that are no earlier build",
          { { "libSkinUI.so.bad", "my notes" }, { "libSkinUI.so.1", LibraryBuild(kNew) }, { "libSkinUI.so.1.9", LibraryBuild(kOld) },
            { "libSkinUI.so.3333", MakeOtherClassElf(false) }, { kOld + ".vkold", LibraryBuild(kOld + ".vkold") } },
          { "libSkinUI.so.bad", "libSkinUI.so.1", "libSkinUI.so.1.9", "libSkinUI.so.3333", kOld + ".vkold" } },
    };
    TestFolder logs;
    InitUpdaterLog("earlier", logs.Path() + "/", kLogInfo, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Install());
        SetUp();
        for (const auto& [name, content] : c.installed) {
            if (content.rfind("@link:", 0) == 0)
                fs::create_symlink(content.substr(6), Install() + "/" + name);
            else
                WriteText(Install() + "/" + name, content);
        }
        Remove();
        for (const auto& [name, content] : c.installed)
            EXPECT_EQ(fs::is_symlink(Install() + "/" + name) || fs::exists(Install() + "/" + name), c.kept.count(name) > 0) << name;
        for (const std::string& name : { std::string("vkupdate"), kNew, kNewModule })
            EXPECT_TRUE(fs::exists(Install() + "/" + name)) << name;
    }
    ShutdownUpdaterLog();
    EXPECT_NE(ReadText(logs / "earlier.log").find(kOld + " removed: a library of an earlier build"), std::string::npos);
}

// Files of gigabytes (sparse here): a program with gigabytes after the part the loader maps, and a
// data file that starts like an ELF file. The clean-up reads what the loader would of them, not the
// files.
TEST_F(EarlierLibrariesTest, HugeFilesAreReadOnlyWhereTheLoaderReads)
{
    constexpr off_t kHuge = off_t(4) << 30;
    WriteText(Install() + "/" + kOld, LibraryBuild(kOld));
    WriteText(Install() + "/tool", InstalledProgram({ kOld }));
    WriteText(Install() + "/movie.dat", "\x7f" "ELF");
    for (const char* name : { "tool", "movie.dat" })
        ASSERT_EQ(truncate((Install() + "/" + name).c_str(), kHuge), 0);
    const uint64_t before = BytesReadByThisProcess();
    Remove();
    EXPECT_LT(BytesReadByThisProcess() - before, uint64_t(4) << 20);
    EXPECT_TRUE(fs::exists(Install() + "/" + kOld));  // the program still needs it
}

// A stop asked for ends the clean-up within the file it reads: here a program whose loaded part the
// loader maps is gigabytes long (sparse), read in chunks, each after a look for a stop.
TEST_F(EarlierLibrariesTest, AStopEndsTheCleanUpWithinAFile)
{
    constexpr uint64_t kHuge = uint64_t(3) << 30;
    WriteText(Install() + "/" + kOld, LibraryBuild(kOld));
    std::string tool = InstalledProgram({});
    const uint64_t size = kHuge;
    std::memcpy(tool.data() + sizeof(ElfW(Ehdr)) + offsetof(ElfW(Phdr), p_filesz), &size, sizeof size);
    WriteText(Install() + "/tool", tool);
    ASSERT_EQ(truncate((Install() + "/tool").c_str(), static_cast<off_t>(kHuge)), 0);
    int asked = 0;
    const uint64_t before = BytesReadByThisProcess();
    Remove([&] { return ++asked > 40; });
    EXPECT_LT(BytesReadByThisProcess() - before, uint64_t(64) << 20) << "read on past the stop";
    EXPECT_TRUE(fs::exists(Install() + "/" + kOld));  // left for the next whole update
}

// An installation shared by a group, updated by a member who cannot read all of it: another member's
// program only its owner may read, or a folder only its owner may list, may need an earlier build,
// so none goes, and the log says why; its owner, who can read it all, removes what nothing needs.
TEST_F(EarlierLibrariesTest, WhatThisUserCannotReadKeepsEveryEarlierBuild)
{
    if (const std::string why = WhyNoOtherUsers(m_folder.Path()); !why.empty())
        GTEST_SKIP() << why;
    const std::string logs = m_folder / "logs/";
    fs::create_directories(logs);
    chmod(logs.c_str(), 01777);
    const auto share = [&] {
        for (const auto& entry : fs::recursive_directory_iterator(Install()))
            lchown(entry.path().c_str(), kTestOwner, kTestGroup);
        chown(Install().c_str(), kTestOwner, kTestGroup);
        chmod(Install().c_str(), 02775);
    };
    const auto removeAs = [&](uid_t user) {
        return InChild([&] {
            if (!BecomeUser(user))
                return 3;
            InitUpdaterLog("earlier" + std::to_string(user), logs, kLogInfo, 10);
            Remove();
            ShutdownUpdaterLog();
            return 0;
        });
    };
    struct Case {
        const char* name;
        std::function<void()> shape;
        std::string logged;  // by the member
    };
    const Case cases[] = {
        { "a program only its owner may read",
          [&] {
              WriteText(Install() + "/tool", InstalledProgram({ kOld }));
              share();
              chmod((Install() + "/tool").c_str(), 0700);
          },
          Install() + "/tool cannot be read by user " + std::to_string(kTestMember) },
        { "a folder only its owner may list, before the rest",
          [&] {
              WriteText(Install() + "/a-private/notes.txt", "mine");
              WriteText(Install() + "/z-tool", InstalledProgram({}));
              share();
              chmod((Install() + "/a-private").c_str(), 0700);
          },
          "the folder " + Install() + "/a-private cannot be listed by user " + std::to_string(kTestMember) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Install());
        SetUp();
        WriteText(Install() + "/" + kOld, LibraryBuild(kOld));
        c.shape();
        const std::string memberLog = logs + "earlier" + std::to_string(kTestMember) + ".log";
        fs::remove(memberLog);
        EXPECT_EQ(removeAs(kTestMember), 0);
        EXPECT_TRUE(fs::exists(Install() + "/" + kOld));
        EXPECT_NE(ReadText(memberLog).find(c.logged), std::string::npos) << ReadText(memberLog);
        EXPECT_NE(ReadText(memberLog).find("the libraries of earlier builds in " + Install() + " stay"), std::string::npos);
    }
    // The owner reads the folder, finds nothing there that needs the earlier build, and removes it.
    EXPECT_EQ(removeAs(kTestOwner), 0);
    EXPECT_FALSE(fs::exists(Install() + "/" + kOld));
}
