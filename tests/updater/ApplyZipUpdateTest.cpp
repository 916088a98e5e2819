#include "updater/ApplyZipUpdate.h"
#include "updater/InterruptedUpdate.h"
#include "updater/LoaderSearch.h"

#include "BuildIdentity.h"
#include "ElfFixture.h"
#include "InChild.h"
#include "ReadOnlyFolder.h"
#include "TestFolder.h"
#include "updater/CommitRecord.h"
#include "updater/InstallationLock.h"
#include "ZipFixture.h"
#include "support/SampledSteps.h"
#include "updater/FileUtil.h"
#include "updater/UpdaterLog.h"
#include "ui/core/ZipArchiveReader.h"
#include "platform/WinBase.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cwchar>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <sched.h>
#include <thread>
#include <unistd.h>

namespace {

class ApplyZipUpdateTest : public testing::Test {
protected:
    void SetUp() override
    {
        WriteText(m_folder / "install/Quillmoor", "editor 1.9");
        WriteText(m_folder / "install/plugins/old.so", "old plugin");
        WriteText(m_folder / "install/readme.txt", "old readme");
        chmod((m_folder / "install/Quillmoor").c_str(), 0755);
        std::filesystem::create_directories(m_folder / "tmp");
    }

    bool Apply(const ZipItems& items, ApplyZipOptions options = {})
    {
        EXPECT_TRUE(MakeZip(m_folder / "tmp/update.zip", items));
        return ApplyZipUpdate(Wide(m_folder / "tmp/update.zip"), Wide(m_folder / "tmp/"), Wide(Install()), options);
    }

    std::string Install() const { return m_folder / "install"; }

    TestFolder m_folder;
};

TEST_F(ApplyZipUpdateTest, ReplacesAndAddsFilesKeepingPermissions)
{
    ASSERT_TRUE(Apply({ { "Quillmoor", "editor 2.0" }, { "plugins/", "" }, { "plugins/new.so", "new plugin" },
                        { "lib/deep/x.so", "no folder item" }, { "win\\style.txt", "backslashes" } }));
    const std::map<std::string, std::string> want {
        { "Quillmoor", "editor 2.0" }, { "plugins/", "" }, { "plugins/old.so", "old plugin" },
        { "plugins/new.so", "new plugin" }, { "readme.txt", "old readme" }, { "lib/", "" }, { "lib/deep/", "" },
        { "lib/deep/x.so", "no folder item" }, { "win/", "" }, { "win/style.txt", "backslashes" },
    };
    EXPECT_EQ(Snapshot(Install()), want);  // nothing aside or half-copied left behind
    struct stat info {};
    ASSERT_EQ(stat((Install() + "/Quillmoor").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);  // the editor stays executable
    EXPECT_FALSE(std::filesystem::exists(m_folder / "tmp/unpack"));
    EXPECT_TRUE(std::filesystem::exists(m_folder / "tmp/update.zip"));
}

TEST_F(ApplyZipUpdateTest, ReadOnlyTargetIsReplaced)
{
    chmod((Install() + "/readme.txt").c_str(), 0444);
    ASSERT_TRUE(Apply({ { "readme.txt", "new readme" } }));
    EXPECT_EQ(ReadText(Install() + "/readme.txt"), "new readme");
}

TEST_F(ApplyZipUpdateTest, RefusedOrBrokenArchivesChangeNothing)
{
    struct Case {
        const char* name;
        ZipItems items;
    };
    const Case cases[] = {
        { "parent component", { { "Quillmoor", "evil" }, { "../escaped.txt", "outside" } } },
        { "nested parent", { { "plugins/../../escaped.txt", "outside" }, { "readme.txt", "x" } } },
        { "absolute", { { "/tmp-escaped.txt", "outside" } } },
        { "drive prefix", { { "C:evil.txt", "x" } } },
        { "file over folder", { { "readme.txt", "new" }, { "plugins", "a file where a folder is" } } },
        // The updater's own names: lost to the record or the lock, or a lock replaced while held.
        { "record name", { { "readme.txt", "new" }, { ".vkupdate-commit", "x" } } },
        { "record's temporary name", { { "readme.txt", "new" }, { ".vkupdate-commit.tmp", "x" } } },
        { "lock name", { { "readme.txt", "new" }, { ".vkupdate.lock", "x" } } },
        { "under the record's name", { { "readme.txt", "new" }, { ".vkupdate-commit/x", "x" } } },
        // Names whose working names (".vknew" and the like added) pass the 255-byte limit.
        { "250-byte name", { { "readme.txt", "new" }, { std::string(250, 'n'), "x" } } },
        { "84 Chinese characters", { { "readme.txt", "new" }, { [] { std::string n; for (int i = 0; i < 84; ++i) n += "\xE6\x96\x87"; return n; }(), "x" } } },
        { "256-byte folder", { { "readme.txt", "new" }, { std::string(256, 'd') + "/a", "x" } } },
        // The reader would write a file holding the link's target: no library a program could load.
        { "link item", { { "readme.txt", "new" }, { "libq.so", "@link:libq.so.1" }, { "libq.so.1", "library" } } },
    };
    InitUpdaterLog("refused", m_folder.Path() + "/", kLogInfo, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = Snapshot(m_folder.Path() + "/install");
        EXPECT_FALSE(Apply(c.items));
        EXPECT_EQ(Snapshot(Install()), before);
        EXPECT_FALSE(std::filesystem::exists(m_folder / "escaped.txt"));
        EXPECT_FALSE(std::filesystem::exists(m_folder / "tmp/unpack"));
    }
    // Nothing was left that would keep a later, valid update out.
    EXPECT_TRUE(Apply({ { "readme.txt", "new readme" } }));
    ShutdownUpdaterLog();
    const std::string log = ReadText(m_folder / "refused.log");
    EXPECT_NE(log.find(".vkupdate.lock refused: a name the updater keeps"), std::string::npos) << log;
    EXPECT_NE(log.find(" refused: its name is too long for the file system"), std::string::npos) << log;
    EXPECT_NE(log.find("libq.so refused: a link, which the updater does not make"), std::string::npos) << log;
    EXPECT_EQ(log.find("could not be put back"), std::string::npos) << log;
    EXPECT_EQ(ReadText(Install() + "/readme.txt"), "new readme");
    EXPECT_FALSE(std::filesystem::exists(Install() + "/.vkupdate-commit"));
}

// The updater program of this build as a release whose library is named otherwise would have it:
// it asks the loader for that library.
std::string ProgramNeeding(const std::string& library, const std::string& at)
{
    std::string bytes = ReadText(QUILL_BINARY_DIR "/bin/vkupdate");
    const std::string own = QUILL_SKINUI_LIBRARY;
    EXPECT_EQ(library.size(), own.size());
    for (size_t found = bytes.find(own); found != std::string::npos; found = bytes.find(own, found + 1))
        bytes.replace(found, library.size(), library);
    WriteText(at, bytes);
    return "@file:" + at;
}

// A program an update brings must start where the loader will find its libraries once the update is
// in place: beside it (its run path, "$LIB" and all, as this machine's loader has it), where the
// update's files and the installation's count, or in the system's folders, each at the versions it
// needs. One that would not start (a library nobody brings, a library in another folder, a text
// where the loader looks first, a file marked to run that only looks like a program, an updater made
// on a newer system than this one, which could never be updated again) refuses the update before
// anything is changed, and the log names the program and the cause. A data file that merely starts
// like a program is data, and so is a library of another class, whatever its mode.
TEST_F(ApplyZipUpdateTest, ProgramsThatWouldNotStartRefuseTheUpdate)
{
    std::string other = QUILL_SKINUI_LIBRARY;
    other.back() = other.back() == '0' ? '1' : '0';
    const std::string program = ProgramNeeding(other, m_folder / "program");
    const std::string library = "@file:" QUILL_BINARY_DIR "/bin/" QUILL_SKINUI_LIBRARY;  // any library: only its name is asked for
    // This build's updater as made on a newer system: its newest need of the C library renamed to a
    // version no system has.
    std::string updater = ReadText(QUILL_BINARY_DIR "/bin/vkupdate"), newest = "GLIBC_2.2.5";
    for (int minor = 2; minor < 60; ++minor) {
        if (updater.find("GLIBC_2." + std::to_string(minor) + '\0') != std::string::npos)
            newest = "GLIBC_2." + std::to_string(minor);
    }
    for (size_t at = updater.find(newest + '\0'); at != std::string::npos; at = updater.find(newest + '\0', at + 1))
        updater[at + 6] = '9';  // GLIBC_9.<minor>
    WriteText(m_folder / "newer-vkupdate", updater);
    // A program that looks first in "$ORIGIN/$LIB", as this machine's loader names that folder.
    const std::string lib = ThisMachinesLoader().lib;
    WriteText(m_folder / "app", MakeElf({ { "libq.so" }, "", "$ORIGIN/$LIB:$ORIGIN", "", ThisMachinesInterpreter(), {}, { "q_entry" } }));
    WriteText(m_folder / "libq.so", MakeElf({ {}, "libq.so", "", "", "", { "q_entry" }, {} }));
    WriteText(m_folder / "lib32.so", MakeOtherClassElf(false));
    WriteText(m_folder / "program32", MakeOtherClassElf(true));
    const std::string app = "@exec:@file:" + m_folder / "app", libq = "@file:" + m_folder / "libq.so";
    struct Case {
        const char* name;
        ZipItems items;
        const char* installed;  // the file of a library already in the installation, or null
        bool applies;
        std::string logged;
    };
    const Case cases[] = {
        { "the library nobody brings", { { "vkupdate", program }, { "readme.txt", "new" } }, nullptr, false,
          "vkupdate needs " + other + ", which neither the update, nor the installation" },
        { "another release's library", { { "vkupdate", program }, { QUILL_SKINUI_LIBRARY, library } }, nullptr, false,
          "vkupdate needs " + other },
        { "the library in another folder", { { "bin/vkupdate", program }, { other, library } }, nullptr, false,
          "bin/vkupdate needs " + other },
        // The editor is marked to run: in its place, a file that only starts like a program would not.
        { "a file that only looks like a program", { { "Quillmoor", "\x7f" "ELF\x02\x01\x01 cut short" } }, nullptr, false,
          "Quillmoor cannot be read as a program" },
        { "a data file that starts like a program", { { "sample.elf", "\x7f" "ELF\x02\x01\x01 cut short" } }, nullptr, true, "" },
        { "the library brought beside it", { { "vkupdate", program }, { other, library } }, nullptr, true, "" },
        { "the library brought beside it, listed after it", { { "bin/", "" }, { "bin/vkupdate", program }, { "bin/" + other, library } },
          nullptr, true, "" },
        { "the library installed beside it", { { "vkupdate", program } }, QUILL_BINARY_DIR "/bin/" QUILL_SKINUI_LIBRARY, true, "" },
        { "the updater made on a newer system", { { QUILL_SKINUI_LIBRARY, library }, { "vkupdate", "@exec:@file:" + m_folder / "newer-vkupdate" } },
          nullptr, false, "vkupdate needs version GLIBC_9." + newest.substr(8) + " of libc.so.6, which /" },
        { "the library only in $LIB", { { "app", app }, { lib + "/libq.so", libq } }, nullptr, true, "" },
        { "a text in $LIB, the library beside", { { "app", app }, { lib + "/libq.so", "not a library" }, { "libq.so", libq } }, nullptr, false,
          "app needs libq.so, and the file it would load, " + lib + "/libq.so, is no library it can load" },
        { "a library of another class, packed to run", { { "lib32/libx.so", "@exec:@file:" + m_folder / "lib32.so" } }, nullptr, true, "" },
        { "a program of another class, packed to run", { { "tool32", "@exec:@file:" + m_folder / "program32" } }, nullptr, false,
          "tool32 cannot be read as a program (it is an ELF file of another class)" },
    };
    InitUpdaterLog("libraries", m_folder.Path() + "/", kLogInfo, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(Install());
        SetUp();
        if (c.installed)
            std::filesystem::copy_file(c.installed, Install() + "/" + other);
        const auto before = Snapshot(Install());
        EXPECT_EQ(Apply(c.items), c.applies);
        if (!c.applies) {
            EXPECT_TRUE(Snapshot(Install()) == before) << "the installation changed";
        }
        EXPECT_FALSE(std::filesystem::exists(m_folder / "tmp/unpack"));
        ShutdownUpdaterLog();
        const std::string log = ReadText(m_folder / "libraries.log");
        EXPECT_EQ(log.find("update not applied: " + c.logged) != std::string::npos, !c.applies) << log;
        InitUpdaterLog("libraries", m_folder.Path() + "/", kLogInfo, 10);
        std::filesystem::remove(m_folder / "libraries.log");
    }
    ShutdownUpdaterLog();
}

// A request to end the updater that comes while the check of what the programs load is working
// through a long table is honoured at once: here a program needing twenty thousand symbols that a
// library it loads defines at the far end of one chain of sixty thousand, which the check walks for
// each of them as the loader would (minutes of work). The run ends by the signal, long before the
// check would have, and the installation is as it was.
TEST_F(ApplyZipUpdateTest, AnEndRequestedDuringTheCheckIsHonouredAtOnce)
{
    ElfShape library { {}, "libq.so", "", "", "", {}, {} };
    for (int i = 0; i < 60000; ++i)
        library.defines.push_back("q_defined_" + std::to_string(i));
    ElfShape program { { "libq.so" }, "", "$ORIGIN", "", ThisMachinesInterpreter(), {}, {} };
    for (int i = 0; i < 20000; ++i)
        program.uses.push_back("q_defined_" + std::to_string(i));
    WriteText(m_folder / "libq.so", MakeElf(library));
    WriteText(m_folder / "app", MakeElf(program));
    ASSERT_TRUE(MakeZip(m_folder / "tmp/update.zip", { { "libq.so", "@file:" + m_folder / "libq.so" }, { "app", "@exec:@file:" + m_folder / "app" } }));
    const auto before = Snapshot(Install());
    for (const int signal : { SIGTERM, SIGINT }) {
        SCOPED_TRACE(strsignal(signal));
        const pid_t child = fork();
        if (child == 0) {
            InitUpdaterLog("ended", m_folder.Path() + "/", kLogInfo, 10);
            _exit(ApplyZipUpdate(Wide(m_folder / "tmp/update.zip"), Wide(m_folder / "tmp/"), Wide(Install()), {}) ? 0 : 1);
        }
        // The check well into its walks: it has read the library's symbols again and again.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (BytesReadBy(child) < (uint64_t(64) << 20) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        kill(child, signal);
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (waitpid(child, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            ADD_FAILURE() << "the request to end was not honoured within 30 s";
        }
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal);
        EXPECT_EQ(Snapshot(Install()), before);
        EXPECT_NE(ReadText(m_folder / "ended.log").find(std::string("ended by SIG") + sigabbrev_np(signal)), std::string::npos);
        std::filesystem::remove(m_folder / "ended.log");
    }
}

// The earlier build's library that an update's own library takes the place of goes with the update,
// once it is whole; an update refused, or undone, leaves it where the installation still needs it.
TEST_F(ApplyZipUpdateTest, AnEarlierBuildsLibraryGoesWithAWholeUpdateOnly)
{
    const std::string earlier = "libSkinUI.so.1111111111111111", brought = "libSkinUI.so.2222222222222222";
    WriteText(Install() + "/" + earlier, MakeElf({ {}, earlier, "", "", "", { "skin_entry" }, {} }));
    InitUpdaterLog("earlier", m_folder.Path() + "/", kLogInfo, 10);
    ApplyZipOptions killed;  // a SIGTERM in the commit undoes it
    killed.afterCommitStep = [](int step) {
        if (step == 3)
            kill(getpid(), SIGTERM);
    };
    const pid_t child = fork();
    if (child == 0)
        _exit(Apply({ { brought, "this build's library" }, { "readme.txt", "new readme" } }, killed) ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(std::filesystem::exists(Install() + "/" + earlier));
    EXPECT_FALSE(Apply({ { brought, "this build's library" }, { "../readme.txt", "refused" } }));
    EXPECT_TRUE(std::filesystem::exists(Install() + "/" + earlier));
    EXPECT_TRUE(Apply({ { brought, "this build's library" }, { "readme.txt", "new readme" } }));
    EXPECT_FALSE(std::filesystem::exists(Install() + "/" + earlier));
    EXPECT_EQ(ReadText(Install() + "/" + brought), "this build's library");
    ShutdownUpdaterLog();
}

TEST_F(ApplyZipUpdateTest, MissingArchiveFailsWithoutChanges)
{
    const auto before = Snapshot(Install());
    EXPECT_FALSE(ApplyZipUpdate(Wide(m_folder / "tmp/none.zip"), Wide(m_folder / "tmp/"), Wide(Install()), {}));
    WriteText(m_folder / "tmp/garbage.zip", "not a zip archive at all");
    EXPECT_FALSE(ApplyZipUpdate(Wide(m_folder / "tmp/garbage.zip"), Wide(m_folder / "tmp/"), Wide(Install()), {}));
    EXPECT_EQ(Snapshot(Install()), before);
}

TEST_F(ApplyZipUpdateTest, CopyFailureMidwayRollsEverythingBack)
{
    const auto before = Snapshot(Install());
    int copies = 0;
    ApplyZipOptions options;
    options.copyFile = [&](const std::wstring& from, const std::wstring& to) {
        if (++copies == 3) {
            errno = ENOSPC;
            return false;
        }
        std::error_code error;
        std::filesystem::copy_file(WideToAnsi(from), WideToAnsi(to), error);
        return !error;
    };
    EXPECT_FALSE(Apply({ { "Quillmoor", "editor 2.0" }, { "newdir/", "" }, { "newdir/a.so", "a" },
                         { "readme.txt", "new readme" }, { "plugins/old.so", "never reached" } }, options));
    EXPECT_EQ(copies, 3);
    EXPECT_EQ(Snapshot(Install()), before);
}

// Staging on another file system: every file is copied, never renamed, into place.
bool CopyAcrossDevices(const std::wstring& from, const std::wstring& to)
{
    std::error_code error;
    std::filesystem::copy_file(WideToAnsi(from), WideToAnsi(to), error);
    errno = error.value();
    return !error;
}

// Two items for one target would have the second one's aside overwrite the first one's, so
// the rollback could no longer bring the installed file back: such archives are refused whole.
TEST_F(ApplyZipUpdateTest, DuplicateItemNamesAreRefused)
{
    ApplyZipOptions options;
    options.copyFile = CopyAcrossDevices;
    const ZipItems cases[] = {
        { { "readme.txt", "first" }, { "readme.txt", "second" }, { "../fail", "" } },
        { { "readme.txt", "first" }, { "README.TXT", "second" } },
        { { "plugins/old.so", "first" }, { "Plugins\\OLD.so", "second" } },
        { { "plugins/", "" }, { "plugins", "" } },
    };
    const auto before = Snapshot(Install());
    for (const ZipItems& items : cases) {
        SCOPED_TRACE(items[1].first);
        EXPECT_FALSE(Apply(items, options));
        EXPECT_EQ(Snapshot(Install()), before);
    }
}

// A rollback that cannot put a file back says so, and the old file survives under its aside
// name instead of being lost.
TEST_F(ApplyZipUpdateTest, RollbackThatCannotRestoreSaysSo)
{
    InitUpdaterLog("apply", m_folder.Path() + "/", kLogInfo, 10);
    ApplyZipOptions options;
    options.afterCommitStep = [&](int) {
        // Once the old file is aside, something takes its place with a folder that the old file
        // cannot be renamed over, and the next file's new copy goes missing, so the apply fails.
        if (std::filesystem::is_regular_file(Install() + "/readme.txt") && std::filesystem::exists(Install() + "/readme.txt.vkold")) {
            std::filesystem::remove(Install() + "/readme.txt");
            WriteText(Install() + "/readme.txt/blocker", "x");
            std::filesystem::remove(Install() + "/Quillmoor.vknew");
        }
    };
    EXPECT_FALSE(Apply({ { "readme.txt", "new readme" }, { "Quillmoor", "editor 2.0" } }, options));
    ShutdownUpdaterLog();
    const std::string log = ReadText(m_folder / "apply.log");
    EXPECT_EQ(log.find("every replaced file was put back"), std::string::npos) << log;
    EXPECT_NE(log.find("some files could not be put back"), std::string::npos) << log;
    EXPECT_NE(log.find("readme.txt restore fail"), std::string::npos) << log;
    EXPECT_EQ(ReadText(Install() + "/readme.txt.vkold"), "old readme");
    EXPECT_EQ(ReadText(Install() + "/Quillmoor"), "editor 1.9");
}

TEST_F(ApplyZipUpdateTest, AsideNamesNeverOverwriteAFile)
{
    WriteText(Install() + "/readme.txt.vkold", "someone's file");
    ASSERT_TRUE(Apply({ { "readme.txt", "new readme" } }));
    EXPECT_EQ(ReadText(Install() + "/readme.txt"), "new readme");
    EXPECT_EQ(ReadText(Install() + "/readme.txt.vkold"), "someone's file");
}

TEST_F(ApplyZipUpdateTest, MissingInstallFolderIsCreated)
{
    std::filesystem::remove_all(Install());
    ASSERT_TRUE(Apply({ { "Quillmoor", "fresh" } }));
    EXPECT_EQ(ReadText(Install() + "/Quillmoor"), "fresh");
}

mode_t ModeOf(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

// Shapes an installation may have: each update ends with sane modes (no file of the update
// writable by others, none taking a link's own 0777), and nothing outside the installation
// written, or is refused whole.
TEST_F(ApplyZipUpdateTest, InstallationShapes)
{
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::function<void(const std::string& install, const std::string& outside)> shape;
        ZipItems items;
        bool applied;
        std::map<std::string, mode_t> modes;  // of the files afterwards, by name
    };
    const Case cases[] = {
        { "file over a link to a file inside",
          [](const std::string& install, const std::string&) {
              WriteText(install + "/lib.so.1", "lib 1");
              chmod((install + "/lib.so.1").c_str(), 0755);
              fs::create_symlink("lib.so.1", install + "/lib.so");
          },
          { { "lib.so", "lib 2" } }, true, { { "lib.so", S_IFREG | 0755 }, { "lib.so.1", S_IFREG | 0755 } } },
        { "file over a link to a file outside, writable by all",
          [](const std::string& install, const std::string& outside) {
              WriteText(outside + "/shared.so", "theirs");
              chmod((outside + "/shared.so").c_str(), 0666);
              fs::create_symlink(outside + "/shared.so", install + "/ext.so");
          },
          { { "ext.so", "ours" } }, true, { { "ext.so", S_IFREG | 0644 } } },
        { "file over a dangling link",
          [](const std::string& install, const std::string&) { fs::create_symlink("gone", install + "/tool"); },
          { { "tool", "tool" } }, true, { { "tool", S_IFREG | 0644 } } },
        { "item through a linked folder",
          [](const std::string& install, const std::string& outside) {
              fs::create_directories(outside + "/dir");
              fs::create_directory_symlink(outside + "/dir", install + "/linked");
          },
          { { "readme.txt", "new" }, { "linked/evil.so", "x" } }, false, {} },
        { "folder item over a linked folder",
          [](const std::string& install, const std::string& outside) {
              fs::create_directories(outside + "/dir");
              fs::create_directory_symlink(outside + "/dir", install + "/linked");
          },
          { { "linked/", "" }, { "linked/sub/", "" }, { "linked/sub/a.so", "x" } }, false, {} },
        { "read-only file",
          [](const std::string& install, const std::string&) { chmod((install + "/readme.txt").c_str(), 0444); },
          { { "readme.txt", "new readme" } }, true, { { "readme.txt", S_IFREG | 0444 } } },
        { "aside and new names taken, one a link outside",
          [](const std::string& install, const std::string& outside) {
              WriteText(install + "/readme.txt.vkold", "mine");
              WriteText(install + "/readme.txt.vknew", "mine too");
              WriteText(outside + "/target", "theirs");
              fs::create_symlink(outside + "/target", install + "/readme.txt.vknew1");
          },
          { { "readme.txt", "new readme" } }, true, { { "readme.txt", S_IFREG | 0644 }, { "readme.txt.vkold", S_IFREG | 0644 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder folder;
        const std::string install = folder / "install", outside = folder / "outside";
        WriteText(install + "/readme.txt", "old readme");
        chmod((install + "/readme.txt").c_str(), 0644);
        fs::create_directories(outside);
        fs::create_directories(folder / "tmp");
        c.shape(install, outside);
        const auto before = Snapshot(install), outsideBefore = Snapshot(outside);
        ASSERT_TRUE(MakeZip(folder / "tmp/update.zip", c.items));
        EXPECT_EQ(ApplyZipUpdate(Wide(folder / "tmp/update.zip"), Wide(folder / "tmp/"), Wide(install), {}), c.applied);
        EXPECT_EQ(Snapshot(outside), outsideBefore);
        EXPECT_FALSE(fs::exists(folder / "tmp/unpack"));
        if (!c.applied) {
            EXPECT_EQ(Snapshot(install), before);
        }
        for (const auto& [name, content] : c.items) {
            if (c.applied && name.back() != '/') {
                EXPECT_EQ(ReadText(install + "/" + name), content) << name;
            }
        }
        for (const auto& [name, mode] : c.modes)
            EXPECT_EQ(ModeOf(install + "/" + name), mode) << name << " " << std::oct << ModeOf(install + "/" + name);
        for (const auto& entry : fs::recursive_directory_iterator(install)) {
            const std::string name = entry.path().filename().string();
            EXPECT_EQ(name.find(".vkupdate"), std::string::npos) << name;  // no lock or record left
        }
    }
}

// The apply in a child process, stopped by a signal after its commit's step-th change; the
// child's exit status.
int ApplyStoppedAt(const std::string& archive, const std::string& work, const std::string& install, int step, int signal,
                   bool withoutExchange)
{
    const pid_t child = fork();
    if (child == 0) {
        ApplyZipOptions options;
        options.withoutExchange = withoutExchange;
        options.afterCommitStep = [&](int reached) {
            if (reached == step)
                kill(getpid(), signal);
        };
        _exit(ApplyZipUpdate(Wide(archive), Wide(work), Wide(install), options) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

// The apply in a child process, run whole; the number of changes its commit made, or -1 when the
// apply failed.
int CommitStepsOfAWholeApply(const std::string& archive, const std::string& work, const std::string& install,
                             bool withoutExchange)
{
    const pid_t child = fork();
    if (child == 0) {
        ApplyZipOptions options;
        options.withoutExchange = withoutExchange;
        int reached = 0;
        options.afterCommitStep = [&](int step) { reached = step; };
        const bool applied = ApplyZipUpdate(Wide(archive), Wide(work), Wide(install), options);
        _exit(applied ? std::min(reached, 254) : 255);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) != 255 ? WEXITSTATUS(status) : -1;
}

// Each route's kills a test run: a few of its commit's steps, drawn afresh each run.
constexpr int kKillsARoute = 5;

// A kill (or SIGTERM) at a step of the commit, then the next run: the installation is whole, all
// old or all new, with no record, lock or aside file left. So it is, too, where the file system
// cannot exchange two names and each old file gets a second name before the new one is renamed
// over it.
TEST_F(ApplyZipUpdateTest, KillAtEachCommitStepLeavesTheNextRunAWholeInstallation)
{
    const unsigned seed = testsupport::TestSeed();
    SCOPED_TRACE(testsupport::SeedTrace(seed));
    const ZipItems items { { "Quillmoor", "editor 2.0" }, { "plugins/new/", "" }, { "plugins/new/a.so", "new plugin" },
                           { "readme.txt", "new readme" } };
    ASSERT_TRUE(MakeZip(m_folder / "tmp/update.zip", items));
    const auto before = Snapshot(Install());
    auto after = before;
    after["Quillmoor"] = "editor 2.0";
    after["plugins/new/"] = "";
    after["plugins/new/a.so"] = "new plugin";
    after["readme.txt"] = "new readme";
    const auto putBack = [&] {  // the old installation for the next run
        std::filesystem::remove_all(Install());
        for (const auto& [name, content] : before)
            if (name.back() != '/')
                WriteText(Install() + "/" + name, content);
        chmod((Install() + "/Quillmoor").c_str(), 0755);
        std::filesystem::remove_all(m_folder / "tmp/unpack");
    };
    struct Route {
        int signal;
        bool withoutExchange;
    };
    const Route routes[] = { { SIGKILL, false }, { SIGTERM, false }, { SIGKILL, true }, { SIGTERM, true } };
    for (const auto [signal, withoutExchange] : routes) {
        SCOPED_TRACE(testing::Message() << "signal " << signal << (withoutExchange ? " without exchange" : ""));
        const int steps = CommitStepsOfAWholeApply(m_folder / "tmp/update.zip", m_folder / "tmp/", Install(),
                                                   withoutExchange);
        ASSERT_GT(steps, 0);
        EXPECT_TRUE(Snapshot(Install()) == after) << testing::PrintToString(Snapshot(Install()));
        putBack();
        for (const int step : testsupport::SampledSteps(steps, kKillsARoute, seed)) {
            SCOPED_TRACE(testing::Message() << "at step " << step << " of " << steps);
            const int status = ApplyStoppedAt(m_folder / "tmp/update.zip", m_folder / "tmp/", Install(), step, signal,
                                              withoutExchange);
            ASSERT_TRUE(WIFSIGNALED(status)) << "the apply ended before its last step";
            EXPECT_EQ(WTERMSIG(status), signal);
            if (signal == SIGTERM) {  // undone by the run itself, unless it was all but done
                EXPECT_TRUE(Snapshot(Install()) == before || Snapshot(Install()) == after);
            }
            EXPECT_TRUE(RecoverInterruptedUpdate(Wide(Install())));
            const auto now = Snapshot(Install());
            EXPECT_TRUE(now == before || now == after) << testing::PrintToString(now);
            putBack();
        }
    }
}

// Waits until a file written now gets a later status change time than every file of folder has, so
// that a file touched then is known to be newer (the clock behind those times is coarse).
bool WaitUntilTheClockPasses(const std::string& folder)
{
    const auto later = [](const timespec& a, const timespec& b) { return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec; };
    timespec latest {};
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        struct stat info {};
        if (lstat(entry.path().c_str(), &info) == 0 && later(info.st_ctim, latest))
            latest = info.st_ctim;
    }
    const std::string probe = folder + "/../clock-probe";
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30); std::chrono::steady_clock::now() < until;) {
        WriteText(probe, "now");
        struct stat info {};
        if (stat(probe.c_str(), &info) == 0 && later(info.st_ctim, latest))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// What an interrupted update left goes only where its record proves it the update's and nothing is
// lost with it: a user's own "data/notes.vkold" (there before the update, which therefore set the
// old notes aside as "notes.vkold1") is never taken for one of the update's files; touching the
// installed files makes no reinstall of them (the record settles the installation, every old file
// back); a link the update set aside goes like a file; notes the user edited after the update put
// its own there stay as edited, and the notes they replaced stay aside. A damaged record cannot
// tell the user's backup from an old file it set aside, so it keeps updates out until the user
// removes it, as the log advises; the next start then removes the update's files only.
TEST_F(ApplyZipUpdateTest, WhatAnInterruptedUpdateLeftGoesOnlyWhereItsRecordProvesIt)
{
    const std::string userBackup = Install() + "/data/notes.vkold";
    const auto oldInstallation = [&] {
        std::filesystem::remove_all(Install());
        SetUp();
        WriteText(Install() + "/data/notes", "my notes");
        WriteText(userBackup, "my own backup");
        WriteText(Install() + "/libfoo.so.1", "foo 1");
        std::filesystem::create_symlink("libfoo.so.1", Install() + "/libfoo.so");
    };
    // A clean copy of the release installed before: new files under the old names.
    const auto cleanCopy = [&](bool withNotes) {
        for (const char* name : { "Quillmoor", "readme.txt", "plugins/old.so", "libfoo.so.1", "libfoo.so" })
            std::filesystem::remove(Install() + "/" + name);
        WriteText(Install() + "/Quillmoor", "editor 1.9");
        chmod((Install() + "/Quillmoor").c_str(), 0755);
        WriteText(Install() + "/readme.txt", "old readme");
        WriteText(Install() + "/plugins/old.so", "old plugin");
        WriteText(Install() + "/libfoo.so.1", "foo 1");
        std::filesystem::create_symlink("libfoo.so.1", Install() + "/libfoo.so");
        if (withNotes)
            WriteText(Install() + "/data/notes", "my notes");
    };
    // The commit's changes: 1 record, 2-5 new files beside, 6 record "commit", then an exchange and
    // an aside name for each: 7-8 the notes, 9-10 the link, 11-12 the editor, 13-14 the readme.
    const ZipItems items { { "data/notes", "shipped notes" }, { "libfoo.so", "foo 2, a file" }, { "Quillmoor", "editor 2.0" },
                           { "readme.txt", "new readme" } };
    ASSERT_TRUE(MakeZip(m_folder / "tmp/update.zip", items));
    struct Case {
        const char* name;
        int step;
        std::function<void()> meanwhile;
        bool wholeAsBefore;  // else: the clean copy, the notes as the user left them
        bool recordRemovedAsAdvised;
        const char* notesKeptAside;  // what the old notes hold, kept aside beside an edit; nullptr: nothing kept
    };
    const Case cases[] = {
        { "the installed files touched", 12,
          [&] {
              ASSERT_TRUE(WaitUntilTheClockPasses(Install()));
              for (const char* name : { "Quillmoor", "readme.txt", "plugins/old.so", "data/notes", "libfoo.so", "libfoo.so.1" })
                  utimensat(AT_FDCWD, (Install() + "/" + name).c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
          },
          true, false, nullptr },
        { "the notes edited, then a clean copy unpacked", 12,
          [&] {
              ASSERT_TRUE(WaitUntilTheClockPasses(Install()));
              WriteText(Install() + "/data/notes", "my notes, edited");
              cleanCopy(false);
          },
          false, false, "my notes" },
        { "the record damaged, then a clean copy unpacked", 10,
          [&] {
              std::string record = ReadText(Install() + "/.vkupdate-commit");
              WriteText(Install() + "/.vkupdate-commit", record.replace(0, 6, "commiT"));
              ASSERT_TRUE(WaitUntilTheClockPasses(Install()));
              cleanCopy(true);
          },
          true, true, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        oldInstallation();
        const auto before = Snapshot(Install());
        const int status = ApplyStoppedAt(m_folder / "tmp/update.zip", m_folder / "tmp/", Install(), c.step, SIGKILL, false);
        ASSERT_TRUE(WIFSIGNALED(status));
        ASSERT_EQ(ReadText(Install() + "/Quillmoor"), c.step >= 11 ? "editor 2.0" : "editor 1.9");
        ASSERT_TRUE(std::filesystem::is_symlink(Install() + "/libfoo.so.vkold"));
        ASSERT_EQ(ReadText(Install() + "/data/notes.vkold1"), "my notes");
        c.meanwhile();
        if (c.recordRemovedAsAdvised) {
            EXPECT_FALSE(RecoverInterruptedUpdate(Wide(Install())));
            std::filesystem::remove(Install() + "/.vkupdate-commit");
        }
        EXPECT_TRUE(RecoverInterruptedUpdate(Wide(Install())));
        EXPECT_EQ(ReadText(userBackup), "my own backup") << "the user's own file was taken for the update's";
        const auto now = Snapshot(Install());
        std::vector<std::string> left;  // by their own names (a snapshot names a link by its target)
        for (const auto& entry : std::filesystem::recursive_directory_iterator(Install())) {
            const std::string name = entry.path().lexically_relative(Install()).string();
            if (name != "data/notes.vkold" && (!c.notesKeptAside || name != "data/notes.vkold1")
                && (name.find(".vkold") != std::string::npos || name.find(".vknew") != std::string::npos
                                               || name.rfind(".vkupdate", 0) == 0))
                left.push_back(name);
        }
        EXPECT_EQ(left, std::vector<std::string>());
        EXPECT_TRUE(std::filesystem::is_symlink(Install() + "/libfoo.so"));
        if (c.wholeAsBefore) {
            EXPECT_TRUE(now == before) << testing::PrintToString(now);
        }
        if (c.notesKeptAside) {
            EXPECT_EQ(ReadText(Install() + "/data/notes"), "my notes, edited");
            EXPECT_EQ(ReadText(Install() + "/data/notes.vkold1"), c.notesKeptAside);
        }
        EXPECT_EQ(ReadText(Install() + "/Quillmoor"), "editor 1.9");
        EXPECT_EQ(ReadText(Install() + "/readme.txt"), "old readme");
    }
}

// What a killed run (or something else) leaves where the record goes. What shows that nothing was
// changed is cleared by the next run; a record that cannot be read beside files of an apply, or
// that cannot be removed, is left alone and the log says why.
TEST_F(ApplyZipUpdateTest, NextRunSettlesOrReportsWhatItFinds)
{
    const std::string record = Install() + "/.vkupdate-commit";
    struct Case {
        const char* name;
        std::function<void()> leave;
        bool settled;
        const char* logLine;  // nullptr: none needed
    };
    const Case cases[] = {
        { "lock only", [&] { WriteText(Install() + "/" + InstallationLock::kFileName, ""); }, true, nullptr },
        { "record cut short", [&] { WriteText(record + ".tmp", "prep"); }, true, nullptr },
        // An item's new copy could not even be named: the undo finds nothing to put back.
        { "prepare with a name too long",
          [&] {
              WriteText(record, CommitRecord::Sealed("prepare\nF\treadme.txt\treadme.txt.vkold\treadme.txt.vknew" + std::string(300, '1') + "\t0\n"));
          },
          true, nullptr },
        { "garbage", [&] { WriteText(record, "\x01\x02 not a record"); }, true, "is not whole: it has no end line" },
        { "empty folder", [&] { std::filesystem::create_directories(record); }, true, "is not a file: no copy of an installed file is left" },
        { "garbage beside an aside file",
          [&] {
              WriteText(record, "");
              WriteText(Install() + "/plugins/old.so.vkold2", "old");
          },
          false, "cannot be settled: " },
        { "folder with files", [&] { WriteText(record + "/x", "x"); }, false, "is not a file, and it cannot be removed" },
        { "commit whose old file cannot be put back",
          [&] {
              WriteText(record, CommitRecord::Sealed("commit\nF\tplugins/old.so\told.so.vkold2\told.so.vknew\t1\n"));
              WriteText(Install() + "/plugins/old.so.vkold2", "older plugin");
              std::filesystem::remove(Install() + "/plugins/old.so");
              WriteText(Install() + "/plugins/old.so/x", "a folder in its place");
          },
          false, "plugins/old.so restore fail" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder logs;
        InitUpdaterLog("settle", logs.Path() + "/", kLogInfo, 10);
        const auto before = Snapshot(Install());
        c.leave();
        const auto left = Snapshot(Install());
        EXPECT_EQ(RecoverInterruptedUpdate(Wide(Install())), c.settled);
        EXPECT_EQ(WithoutNote(Snapshot(Install())), c.settled ? before : left);
        if (!c.settled) {  // nor does an update go over it: its record would replace the one left
            EXPECT_FALSE(Apply({ { "readme.txt", "new readme" } }));
            EXPECT_EQ(WithoutNote(Snapshot(Install())), left);
        }
        ShutdownUpdaterLog();
        if (c.logLine) {
            EXPECT_NE(ReadText(logs / "settle.log").find(c.logLine), std::string::npos) << ReadText(logs / "settle.log");
        }
        std::filesystem::remove_all(record);
        std::filesystem::remove(Install() + "/plugins/old.so.vkold2");
        std::filesystem::remove(Install() + "/.vkupdate-left");
        if (std::filesystem::is_directory(Install() + "/plugins/old.so")) {
            std::filesystem::remove_all(Install() + "/plugins/old.so");
            WriteText(Install() + "/plugins/old.so", "old plugin");
        }
    }
}

// A record that another user left in an installation that is not shared is none of this run's: it
// is reported, and neither it nor the old file it lists for removal is touched (nor does an update
// go over it).
TEST_F(ApplyZipUpdateTest, RecordOfAnotherUserIsNotActedOn)
{
    const std::string record = Install() + "/.vkupdate-commit";
    WriteText(record, "done\nR\treadme.txt.vkold\n");
    WriteText(Install() + "/readme.txt.vkold", "older readme");
    if (chown(record.c_str(), 65534, 65534) != 0 || getuid() == 65534)
        GTEST_SKIP() << "handing a file to another user needs privileges";
    const auto left = Snapshot(Install());
    InitUpdaterLog("owner", m_folder.Path() + "/", kLogInfo, 10);
    EXPECT_FALSE(RecoverInterruptedUpdate(Wide(Install())));
    EXPECT_FALSE(Apply({ { "readme.txt", "new readme" } }));
    ShutdownUpdaterLog();
    EXPECT_EQ(Snapshot(Install()), left);
    EXPECT_NE(ReadText(m_folder / "owner.log").find(record + " belongs to another user"), std::string::npos)
        << ReadText(m_folder / "owner.log");
}

// Another updater holds the installation: this one leaves it alone and says why.
TEST_F(ApplyZipUpdateTest, SecondUpdaterLeavesAHeldInstallationAlone)
{
    InitUpdaterLog("apply", m_folder.Path() + "/", kLogInfo, 10);
    const auto before = Snapshot(Install());
    {
        InstallationLock held(Install());
        ASSERT_TRUE(held.Held());
        EXPECT_FALSE(InstallationLock(Install()).Held());
        EXPECT_FALSE(Apply({ { "Quillmoor", "editor 2.0" } }));
        auto now = Snapshot(Install());
        now.erase(InstallationLock::kFileName);
        EXPECT_EQ(now, before);
    }
    EXPECT_TRUE(Apply({ { "Quillmoor", "editor 2.0" } }));
    ShutdownUpdaterLog();
    EXPECT_NE(ReadText(m_folder / "apply.log").find("another updater is applying an update to " + Install()), std::string::npos);
    EXPECT_EQ(ReadText(Install() + "/Quillmoor"), "editor 2.0");
}

// The lock file is this user's own and never followed through a link.
TEST_F(ApplyZipUpdateTest, LockFileThatIsALinkIsRefused)
{
    WriteText(m_folder / "elsewhere", "theirs");
    std::filesystem::create_symlink(m_folder / "elsewhere", Install() + "/" + InstallationLock::kFileName);
    InstallationLock lock(Install());
    EXPECT_FALSE(lock.Held());
    EXPECT_EQ(ReadText(m_folder / "elsewhere"), "theirs");
}

// Sets the declared uncompressed size of the archive's first item (local and central header).
void DeclareFirstItemSize(const std::string& archive, uint32_t size)
{
    std::string bytes = ReadText(archive);
    const auto put = [&](size_t at) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<char>((size >> (8 * i)) & 0xff);
    };
    put(bytes.find("PK\x03\x04") + 22);
    put(bytes.find("PK\x01\x02") + 24);
    std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;
}

// What an archive unpacks to is capped before anything is written, an item that holds more
// than it declares is refused, and a write error ends the apply: each leaves the installation
// and the work folder as they were, and the log names the cause.
TEST_F(ApplyZipUpdateTest, CapsAndWriteErrorsLeaveEverythingClean)
{
    const auto before = Snapshot(Install());
    struct Case {
        const char* name;
        ZipItems items;
        int64_t cap;
        uint32_t declareFirst;  // 0: as written
        rlim_t fileSizeLimit;   // 0: none
        const char* logLine;
    };
    const Case cases[] = {
        { "declared bomb", { { "readme.txt", "new" }, { "big.bin", "@zeros:20000000" } }, 1 << 20, 0, 0, "more than the limit" },
        { "many items over the cap", { { "a", "@zeros:600000" }, { "b", "@zeros:600000" } }, 1 << 20, 0, 0, "more than the limit" },
        { "item larger than declared", { { "readme.txt", "@zeros:100000" } }, 0, 1000, 0, "the item's data is damaged" },
        { "file-size limit", { { "readme.txt", "new" }, { "big.bin", "@zeros:2000000" } }, 0, 0, 1 << 20, "File too large" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(MakeZip(m_folder / "tmp/update.zip", c.items));
        if (c.declareFirst)
            DeclareFirstItemSize(m_folder / "tmp/update.zip", c.declareFirst);
        const std::string log = m_folder / "caps.log";
        std::filesystem::remove(log);
        const pid_t child = fork();  // the file-size limit and the log belong to the child alone
        if (child == 0) {
            signal(SIGXFSZ, SIG_IGN);
            if (c.fileSizeLimit) {
                const rlimit limit { c.fileSizeLimit, c.fileSizeLimit };
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            InitUpdaterLog("caps", m_folder.Path() + "/", kLogInfo, 10);
            ApplyZipOptions options;
            options.maxUnpackedBytes = c.cap;
            const bool applied = ApplyZipUpdate(Wide(m_folder / "tmp/update.zip"), Wide(m_folder / "tmp/"), Wide(Install()), options);
            ShutdownUpdaterLog();
            _exit(applied ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        EXPECT_NE(ReadText(log).find(c.logLine), std::string::npos) << ReadText(log);
        EXPECT_EQ(Snapshot(Install()), before);
        EXPECT_EQ(Snapshot(m_folder / "tmp"), (std::map<std::string, std::string> { { "update.zip", ReadText(m_folder / "tmp/update.zip") } }));
    }
}

// A full installation disk (a small tmpfs, where this test may mount one): the files already
// written beside their targets are removed, and the log says there is no space.
TEST_F(ApplyZipUpdateTest, FullInstallationDiskLeavesNothingBehind)
{
    ASSERT_TRUE(MakeZip(m_folder / "tmp/update.zip", { { "readme.txt", "new" }, { "big.bin", "@zeros:3000000" } }));
    const std::string small = m_folder / "small";
    std::filesystem::create_directories(small);
    const std::string result = m_folder / "result";
    const pid_t child = fork();
    if (child == 0) {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || mount("tmpfs", small.c_str(), "tmpfs", 0, "size=8m") != 0)
            _exit(77);
        const std::string install = small + "/install";
        WriteText(install + "/readme.txt", "old readme");
        const auto before = Snapshot(install);
        InitUpdaterLog("full", m_folder.Path() + "/", kLogInfo, 10);
        ApplyZipOptions options;
        options.afterCommitStep = [&](int step) {
            if (step == 1)  // the check of the free space passed; now the disk fills up
                std::system(("dd if=/dev/zero of=" + small + "/filler bs=1M count=16 status=none 2>/dev/null").c_str());
        };
        const bool applied = ApplyZipUpdate(Wide(m_folder / "tmp/update.zip"), Wide(m_folder / "tmp/"), Wide(install), options);
        ShutdownUpdaterLog();
        WriteText(result, std::string(applied ? "applied" : "refused") + (Snapshot(install) == before ? " unchanged" : " changed"));
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "this test may not mount a tmpfs here";
    EXPECT_EQ(ReadText(result), "refused unchanged");
    const std::string log = ReadText(m_folder / "full.log");
    EXPECT_NE(log.find(" not written: No space left on device"), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(m_folder / "tmp/unpack"));
}

// The texts the apply step logs for the zip reader's result codes.
TEST(ZipResultTexts, EveryCode)
{
    struct Case {
        DWORD code;
        const wchar_t* text;
    };
    const Case cases[] = {
        { 0, L"Success" }, { 0x100, L"Culdn't duplicate handle" }, { 0x200, L"Couldn't create/open file" },
        { 0x300, L"Failed to allocate memory" }, { 0x400, L"Error writing to file" },
        { 0x500, L"File not found in the zipfile" }, { 0x600, L"Still more data to unzip" },
        { 0x700, L"Zipfile is corrupt or not a zipfile" }, { 0x800, L"Error reading file" },
        { 0x1000, L"Correct password required" }, { 0x10000, L"Caller: faulty arguments" },
        { 0x20000, L"Caller: can only get memory of a memory zipfile" },
        { 0x30000, L"Caller: not enough space allocated for memory zipfile" },
        { 0x40000, L"Caller: there was a previous error" },
        { 0x50000, L"Caller: additions to the zip have already been ended" },
        { 0x60000, L"Zip-bug: the anticipated size turned out wrong" },
        { 0x70000, L"Caller: the file had already been partially unzipped" },
        { 0x80000, L"Caller: mixing creation and opening of zip" },
        { 0x1000000, L"Zip-bug: internal initialisation not completed" },
        { 0x2000000, L"Zip-bug: trying to seek the unseekable" },
        { 0x4000000, L"Zip-bug: tried to change mind, but not allowed" },
        { 0x5000000, L"Zip-bug: an internal error during flation" }, { 0x42, L"unknown zip result code" },
    };
    for (const Case& c : cases) {
        wchar_t buffer[80];
        EXPECT_EQ(SkinUI::FormatZipMessage(c.code, buffer, 80), std::wcslen(c.text)) << std::hex << c.code;
        EXPECT_STREQ(buffer, c.text);
    }
}

TEST(SafeItemNames, Table)
{
    struct Case {
        const wchar_t* name;
        bool safe;
    };
    const Case cases[] = {
        { L"a.dll", true }, { L"plugins/a.dll", true }, { L"a..b/c", true }, { L"..a", true },
        { L"", false }, { L"..", false }, { L"../a", false }, { L"a/../b", false }, { L"a\\..\\b", false },
        { L"/etc/passwd", false }, { L"\\x", false }, { L"C:x", false }, { L"c:/x", false }, { L"a/..", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSafeItemName(c.name), c.safe) << WideToAnsi(c.name);
}

}  // namespace

namespace {

// An old file that cannot be removed once the update is in place (a mount over it, so that it can
// be neither removed nor renamed, whoever runs the test) keeps the commit record, which lists it;
// the next start of the updater removes it and settles the record.
TEST_F(ApplyZipUpdateTest, OldFileThatCannotBeRemovedGoesAtTheNextStart)
{
    ASSERT_TRUE(MakeZip(m_folder / "tmp/update.zip", { { "readme.txt", "new readme" }, { "Quillmoor", "editor 2.0" } }));
    WriteText(m_folder / "blocker", "");
    const std::string record = Install() + "/.vkupdate-commit", aside = Install() + "/readme.txt.vkold";
    const int code = InChild([&] {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return 77;
        bool mounted = false;
        ApplyZipOptions options;
        options.afterCommitStep = [&](int) {
            if (!mounted && ReadText(record).rfind("done", 0) == 0)
                mounted = mount((m_folder / "blocker").c_str(), aside.c_str(), nullptr, MS_BIND, nullptr) == 0;
        };
        InitUpdaterLog("later", m_folder.Path() + "/", kLogInfo, 10);
        const bool applied = ApplyZipUpdate(Wide(m_folder / "tmp/update.zip"), Wide(m_folder / "tmp/"), Wide(Install()), options);
        const bool listed = ReadText(record).find("\treadme.txt.vkold\t") != std::string::npos;
        const bool kept = std::filesystem::exists(aside);
        umount2(aside.c_str(), 0);
        const bool settled = RecoverInterruptedUpdate(Wide(Install()));
        ShutdownUpdaterLog();
        WriteText(m_folder / "result", std::string(mounted ? "mounted" : "not mounted") + (applied ? " applied" : "")
                                           + (listed ? " listed" : "") + (kept ? " kept" : "") + (settled ? " settled" : ""));
        return 0;
    });
    if (code == 77)
        GTEST_SKIP() << "this test may not mount here";
    EXPECT_EQ(ReadText(m_folder / "result"), "mounted applied listed kept settled");
    EXPECT_FALSE(std::filesystem::exists(aside));
    EXPECT_FALSE(std::filesystem::exists(record));
    EXPECT_EQ(ReadText(Install() + "/readme.txt"), "new readme");
    const std::string log = ReadText(m_folder / "later.log");
    EXPECT_NE(log.find("the next start of the updater removes them"), std::string::npos) << log;
    EXPECT_NE(log.find("is whole again"), std::string::npos) << log;
}

// An update that would write in a folder of the installation that cannot be written (the
// installation's own, or one an item goes into) is refused before anything changes, and the caller
// is told so (ERROR_ACCESS_DENIED), not only that the update failed.
TEST_F(ApplyZipUpdateTest, UnwritableFolderIsToldAndNothingChanges)
{
    struct Case {
        const char* name;
        std::string folder;
        std::string logLine;
    };
    const Case cases[] = {
        { "the installation's folder", Install(), Install() + "/.vkupdate.lock cannot be opened" },
        { "a folder an item goes into", Install() + "/plugins", "the folder " + Install() + "/plugins cannot be written" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = Snapshot(Install());
        std::filesystem::remove(m_folder / "unwritable.log");
        const int code = InChild([&] {
            const ReadOnlyFolder readOnly(c.folder);
            if (!readOnly.Made())
                return 77;
            InitUpdaterLog("unwritable", m_folder.Path() + "/", kLogInfo, 10);
            const bool applied = Apply({ { "readme.txt", "new readme" }, { "plugins/new.so", "new plugin" } });
            const DWORD error = GetLastError();
            ShutdownUpdaterLog();
            return applied ? 1 : error == ERROR_ACCESS_DENIED ? 0 : 2;
        });
        if (code == 77)
            GTEST_SKIP() << "a read-only folder cannot be made here";
        EXPECT_EQ(code, 0);
        EXPECT_EQ(Snapshot(Install()), before);
        const std::string log = ReadText(m_folder / "unwritable.log");
        EXPECT_NE(log.find(c.logLine), std::string::npos) << log;
    }
}

// The free room an update needs on a file system is its own size and a margin of 1 MiB for the log
// and the record: an update that would leave less is refused, and the log gives both.
TEST_F(ApplyZipUpdateTest, RoomCheckKeepsAMarginAndSaysSo)
{
    const std::string small = m_folder / "small";
    std::filesystem::create_directories(small);
    const int code = InChild([&] {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || mount("tmpfs", small.c_str(), "tmpfs", 0, "size=4m") != 0)
            return 77;
        const std::string install = small + "/install";
        WriteText(install + "/readme.txt", "old readme");
        struct statvfs room {};
        statvfs(install.c_str(), &room);
        const uint64_t free = uint64_t(room.f_bavail) * room.f_frsize;  // the update fits, the margin not
        if (!MakeZip(m_folder / "tmp/update.zip", { { "big.bin", "@zeros:" + std::to_string(free - (256 << 10)) } }))
            return 3;
        InitUpdaterLog("room", m_folder.Path() + "/", kLogInfo, 10);
        const bool applied = ApplyZipUpdate(Wide(m_folder / "tmp/update.zip"), Wide(m_folder / "tmp/"), Wide(install), {});
        ShutdownUpdaterLog();
        return applied ? 1 : 0;
    });
    if (code == 77)
        GTEST_SKIP() << "this test may not mount a tmpfs here";
    EXPECT_EQ(code, 0);
    const std::string log = ReadText(m_folder / "room.log");
    EXPECT_NE(log.find("bytes and a margin of 1048576 bytes (1 MiB) for its log and record, and " + small + "/install has "),
              std::string::npos) << log;
}

// Every later unlink of this process fails with EBUSY, as for a file the system holds, while it
// may still rename: a filter on its own system calls, which needs no privileges. False when the
// filter cannot be set here.
bool RefuseUnlinks()
{
#if defined(__x86_64__)
    constexpr uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
    return false;
#endif
#ifdef __NR_unlink
    constexpr uint32_t kUnlink = __NR_unlink;
#else
    constexpr uint32_t kUnlink = __NR_unlinkat;
#endif
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kUnlink, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_unlinkat, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EBUSY & SECCOMP_RET_DATA)),
    };
    sock_fprog program { static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter };
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// An old file that cannot be removed once the update is in place but can still be renamed (an
// unlink refused, as for a file the system holds): it is renamed aside to a tick-count name, which
// the record lists, and the next start of the updater removes it and the record. Needs no
// privileges.
TEST_F(ApplyZipUpdateTest, OldFileRenamedAsideIsListedAndGoesAtTheNextStart)
{
    ASSERT_TRUE(MakeZip(m_folder / "tmp/update.zip", { { "readme.txt", "new readme" }, { "Quillmoor", "editor 2.0" } }));
    const std::string record = Install() + "/.vkupdate-commit";
    const int code = InChild([&] {
        bool refused = false;
        ApplyZipOptions options;
        options.afterCommitStep = [&](int) {
            if (!refused && ReadText(record).rfind("done", 0) == 0)
                refused = RefuseUnlinks();
        };
        InitUpdaterLog("aside", m_folder.Path() + "/", kLogInfo, 10);
        const bool applied = ApplyZipUpdate(Wide(m_folder / "tmp/update.zip"), Wide(m_folder / "tmp/"), Wide(Install()), options);
        ShutdownUpdaterLog();
        return !refused ? 77 : applied ? 0 : 1;
    });
    if (code == 77)
        GTEST_SKIP() << "this system call filter cannot be set here";
    EXPECT_EQ(code, 0);
    const std::string listed = ReadText(record);
    std::vector<std::string> aside;
    for (const auto& entry : std::filesystem::directory_iterator(Install())) {
        const std::string name = entry.path().filename().string();
        if (name.find("_") != std::string::npos && name.find(".vkold") != std::string::npos)
            aside.push_back(name);
    }
    EXPECT_EQ(aside.size(), 2u) << Snapshot(Install()).size();  // the old readme and editor
    for (const std::string& name : aside)
        EXPECT_NE(listed.find("\nR\t" + name + "\n"), std::string::npos) << name << "\n" << listed;
    EXPECT_EQ(ReadText(Install() + "/readme.txt"), "new readme");

    InitUpdaterLog("next", m_folder.Path() + "/", kLogInfo, 10);
    EXPECT_TRUE(RecoverInterruptedUpdate(Wide(Install())));
    ShutdownUpdaterLog();
    const std::map<std::string, std::string> want {
        { "Quillmoor", "editor 2.0" }, { "plugins/", "" }, { "plugins/old.so", "old plugin" }, { "readme.txt", "new readme" },
    };
    EXPECT_EQ(Snapshot(Install()), want);  // nothing aside, no record, no lock
    EXPECT_NE(ReadText(m_folder / "aside.log").find("the next start of the updater removes them"), std::string::npos)
        << ReadText(m_folder / "aside.log");
}

// A shared installation (group-writable, setgid) of one user, updated by another member of its
// group whose own group is another: the lock and the record take the installation's group and
// group permission, so that when the member's update is killed the owner can settle it; new files
// take the installation's group. The other way round, the owner's update of a file only the owner
// may read, killed once it is placed: the member cannot tell whether it was changed since, so it
// touches nothing, says so, and the installation stays not whole until the owner settles it.
TEST_F(ApplyZipUpdateTest, SharedInstallationIsSettledByAnyMember)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "acting as two users of one group needs root; not run as root here";
    namespace fs = std::filesystem;
    for (fs::path up = fs::path(m_folder.Path()).parent_path(); up != up.parent_path(); up = up.parent_path()) {
        struct stat folder {};
        if (stat(up.c_str(), &folder) == 0 && (folder.st_mode & S_IXOTH) == 0)
            GTEST_SKIP() << "the other users cannot enter " << up << ", which holds the test's folder";
    }
    constexpr uid_t kOwner = 61001, kMember = 61002;
    constexpr gid_t kGroup = 61000, kMemberOwn = 61003;
    fs::permissions(m_folder.Path(), fs::perms(0755));
    ASSERT_TRUE(MakeZip(m_folder / "tmp/update.zip", { { "Quillmoor", "editor 2.0" }, { "plugins/new.so", "new" }, { "readme.txt", "new readme" } }));
    chmod((m_folder / "tmp").c_str(), 0755);
    chmod((m_folder / "tmp/update.zip").c_str(), 0644);
    for (const auto& entry : fs::recursive_directory_iterator(Install()))
        lchown(entry.path().c_str(), kOwner, kGroup);
    chown(Install().c_str(), kOwner, kGroup);
    chmod(Install().c_str(), 02775);
    chmod((Install() + "/plugins").c_str(), 02775);
    for (const uid_t user : { kOwner, kMember }) {
        fs::create_directories(m_folder / ("work" + std::to_string(user)));
        chown((m_folder / ("work" + std::to_string(user))).c_str(), user, kGroup);
    }
    const auto asUser = [&](uid_t user, gid_t primary, int stopAt) {
        const gid_t groups[] { primary, kGroup };
        if (setgroups(2, groups) != 0 || setgid(primary) != 0 || setuid(user) != 0)
            return 3;
        umask(022);
        ApplyZipOptions options;
        options.afterCommitStep = [&](int step) {
            if (step == stopAt)
                kill(getpid(), SIGKILL);
        };
        const std::string work = m_folder / ("work" + std::to_string(user) + "/");
        if (stopAt < 0) {
            InitUpdaterLog("recover", work, kLogInfo, 10);
            return RecoverInterruptedUpdate(Wide(Install())) ? 0 : 1;
        }
        return ApplyZipUpdate(Wide(m_folder / "tmp/update.zip"), Wide(work), Wide(Install()), options) ? 0 : 1;
    };
    const auto before = Snapshot(Install());
    EXPECT_EQ(InChild([&] { return asUser(kMember, kMemberOwn, 6); }), -1);  // killed with the editor exchanged
    struct stat record {}, lock {};
    ASSERT_EQ(stat((Install() + "/.vkupdate-commit").c_str(), &record), 0);
    ASSERT_EQ(stat((Install() + "/.vkupdate.lock").c_str(), &lock), 0);
    for (const struct stat* own : { &record, &lock }) {
        EXPECT_EQ(own->st_gid, kGroup);
        EXPECT_EQ(own->st_mode & 0777, 0660u);
    }
    EXPECT_EQ(InChild([&] { return asUser(kOwner, kGroup, -1); }), 0);  // the owner settles it
    EXPECT_EQ(Snapshot(Install()), before);
    EXPECT_EQ(InChild([&] { return asUser(kMember, kMemberOwn, 0); }), 0);  // a whole update
    EXPECT_EQ(ReadText(Install() + "/plugins/new.so"), "new");
    struct stat added {};
    ASSERT_EQ(stat((Install() + "/plugins/new.so").c_str(), &added), 0);
    EXPECT_EQ(added.st_gid, kGroup);
    EXPECT_FALSE(fs::exists(Install() + "/.vkupdate-commit"));

    // The commit's changes: 1 record, 2-4 new files beside, 5 record "commit", 6 the new plugin
    // placed (already there now, so replaced: 6-7), 8-9 the editor, 10-11 the readme, owner-only.
    chmod((Install() + "/readme.txt").c_str(), 0600);
    const auto ownersBefore = Snapshot(Install());
    EXPECT_EQ(InChild([&] { return asUser(kOwner, kGroup, 11); }), -1);
    auto left = Snapshot(Install());
    left.erase(InstallationLock::kFileName);  // the lock the killed run held: the next run's goes with it
    ASSERT_EQ(ReadText(Install() + "/readme.txt"), "new readme");
    EXPECT_EQ(InChild([&] { return asUser(kMember, kMemberOwn, -1); }), 1);  // not whole, and not settled by the member
    EXPECT_EQ(Snapshot(Install()), left);
    const std::string memberLog = ReadText(m_folder / ("work" + std::to_string(kMember) + "/recover.log"));
    EXPECT_NE(memberLog.find(Install() + "/readme.txt cannot be read by user " + std::to_string(kMember)), std::string::npos) << memberLog;
    EXPECT_NE(memberLog.find("left to a user who can read it (its owner, user " + std::to_string(kOwner) + ")"), std::string::npos)
        << memberLog;
    EXPECT_EQ(memberLog.find("whole again"), std::string::npos) << memberLog;
    EXPECT_EQ(InChild([&] { return asUser(kOwner, kGroup, -1); }), 0);  // the owner settles it
    EXPECT_EQ(Snapshot(Install()), ownersBefore);
}

}  // namespace
