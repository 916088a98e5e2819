#include "updater/CommitRecord.h"

#include "InChild.h"
#include "OtherUsers.h"
#include "PreviousRelease.h"
#include "TestFolder.h"
#include "ZipFixture.h"
#include "updater/ApplyZipUpdate.h"
#include "updater/InterruptedUpdate.h"
#include "updater/InstallationLock.h"
#include "updater/LeftoverNote.h"
#include "updater/UpdaterLog.h"

#include <gtest/gtest.h>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// A record is read back only when every name in it stays inside the installation (a name that is
// not valid text is judged whole, never by the part before its first bad byte), a file's aside
// and new names are its own working names, and, once its new files are written, each file line
// carries its new file's inode. A file listed for removal that is not an aside name is dropped
// from the record, which is read all the same; so is one that is not there, or listed again, and a
// folder made that is not there: nothing is left to do about them.
TEST(CommitRecord, ReadKeepsOnlyNamesTheApplyWrites)
{
    TestFolder folder;
    InitUpdaterLog("record", folder.Path() + "/", kLogInfo, 10);
    for (const char* name : { "readme.txt.vkold", "plugins/5e0f2a_old.so.vkold3" })
        WriteText(folder / name, "old");
    struct Case {
        const char* line;
        bool read;
        size_t listedForRemoval;
    };
    const Case cases[] = {
        { "F\tplugins/a.so\ta.so.vkold\ta.so.vknew\t7", true, 0 },
        { "F\tplugins/a.so\ta.so.vkold2\ta.so.vknew13\t42", true, 0 },
        { "F\tplugins/a.so\t\ta.so.vknew\t7", true, 0 },  // a file new to the installation
        { "F\tplugins/a.so\ta.so.vkold\ta.so.vknew", false, 0 },  // no inode: an earlier updater's line
        { "F\tplugins/a.so\ta.so.vkold\ta.so.vknew\t0", false, 0 },  // its new file not written when done
        { "F\tplugins/a.so\ta.so.vkold\ta.so.vknew\t-7", false, 0 },
        { "F\tplugins/a.so\tb.so.vkold\ta.so.vknew\t7", false, 0 },
        { "F\tplugins/a.so\ta.so.vkold\tQuillmoor\t7", false, 0 },
        { "F\tplugins/a.so\ta.so.vkoldx\ta.so.vknew\t7", false, 0 },
        { "F\tQuillmoor\tvkupdate\tQuillmoor.vknew\t7", false, 0 },
        { "D\tplugins", true, 0 },
        { "D\t../escaped", false, 0 },
        { "D\tok\xFF/../../escaped", false, 0 },
        { "F\tok\xC0/../../x\tx.vkold\tx.vknew", false, 0 },
        { "R\treadme.txt.vkold", true, 1 },
        { "R\tplugins/5e0f2a_old.so.vkold3", true, 1 },
        { "R\tvkupdate", true, 0 },
        { "R\tlibSkinUI.so", true, 0 },
        { "R\tplugins/.vkold", true, 0 },
        { "R\treadme.txt.vkold.txt", true, 0 },
        { "R\t../outside.vkold", false, 0 },
        { "R\t/etc/passwd.vkold", false, 0 },
        { "R\tgone.txt.vkold", true, 0 },
        { "R\treadme.txt.vkold\nR\treadme.txt.vkold", true, 1 },
        { "D\tnowhere", true, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        WriteText(folder / CommitRecord::kFileName, CommitRecord::Sealed(std::string("done\n") + c.line + "\n"));
        CommitRecord record;
        std::string why;
        EXPECT_EQ(CommitRecord::Read(folder.Path(), record, why), c.read) << why;
        if (c.read) {
            EXPECT_EQ(record.removeLater.size(), c.listedForRemoval);
            EXPECT_EQ(record.createdFolders.size(), std::string(c.line) == "D\tplugins" ? 1u : 0u);
        }
    }
    ShutdownUpdaterLog();
}

// From the commit on, each new file's line is followed by its digest (size and CRC-32): written and
// read back as it was. A digest line with half of it, with either part malformed, on no file's line,
// twice for one, or for a file not yet written, is no line of ours; so is a line of the updater before
// this one (which gave the digest two more fields of the file's line) malformed the same ways.
TEST(CommitRecord, DigestOfEachNewFileIsReadBackExactly)
{
    TestFolder folder;
    InitUpdaterLog("digest", folder.Path() + "/", kLogInfo, 10);
    CommitRecord written;
    written.state = CommitRecord::State::kCommit;
    written.files = { { "data/notes", "notes.vkold", "notes.vknew", 42, FileDigest { 9, 0x0a1b2c3d } },
                      { "readme.txt", "readme.txt.vkold", "readme.txt.vknew", 43, FileDigest { 0, 0 } },
                      { "Quillmoor", "Quillmoor.vkold", "Quillmoor.vknew", 44, std::nullopt } };
    ASSERT_TRUE(written.Write(folder.Path()));
    EXPECT_NE(ReadText(folder / CommitRecord::kFileName)
                  .find("F\tdata/notes\tnotes.vkold\tnotes.vknew\t42\nD\t.vkupdate-commit/digest/9/0a1b2c3d\n"),
              std::string::npos);
    CommitRecord read;
    std::string why;
    ASSERT_TRUE(CommitRecord::Read(folder.Path(), read, why)) << why;
    ASSERT_EQ(read.files.size(), 3u);
    for (size_t i = 0; i < read.files.size(); ++i) {
        EXPECT_EQ(read.files[i].freshId, written.files[i].freshId);
        EXPECT_EQ(read.files[i].freshDigest, written.files[i].freshDigest);
    }
    const std::string line = "F\tplugins/a.so\ta.so.vkold\ta.so.vknew\t7";
    for (const std::string tail : { "\t10", "\t10\t0000beef\tsha256:0f1e", "\t\t0000beef", "\t-1\t0000beef", "\t10\tbeef",
                                     "\t10\t0000BEEF", "\t10\t0000beefs", "\t99999999999999999999\t0000beef" }) {
        SCOPED_TRACE(tail);
        WriteText(folder / CommitRecord::kFileName, CommitRecord::Sealed("commit\n" + line + tail + "\n"));
        EXPECT_FALSE(CommitRecord::Read(folder.Path(), read, why));
    }
    for (const std::string digest : { "10", "10/", "/0000beef", "10/beef", "10/0000BEEF", "-1/0000beef", "10/0000beef/1",
                                      "99999999999999999999/0000beef" }) {
        SCOPED_TRACE(digest);
        WriteText(folder / CommitRecord::kFileName, CommitRecord::Sealed("commit\n" + line + "\nD\t.vkupdate-commit/digest/" + digest + "\n"));
        EXPECT_FALSE(CommitRecord::Read(folder.Path(), read, why));
    }
    const std::string digestLine = "D\t.vkupdate-commit/digest/10/0000beef\n";
    for (const std::string& body : std::vector<std::string> { "commit\n" + digestLine + line + "\n", "commit\n" + line + "\n" + digestLine + digestLine,
                                    "prepare\nF\tplugins/a.so\t\ta.so.vknew\t0\n" + digestLine,
                                    "prepare\nF\tplugins/a.so\t\ta.so.vknew\t0\t10\t0000beef\n",
                                    "commit\n" + line + "\nD\t.vkupdate-commit/sha256/0f1e\n" }) {
        SCOPED_TRACE(body);
        WriteText(folder / CommitRecord::kFileName, CommitRecord::Sealed(body));
        EXPECT_FALSE(CommitRecord::Read(folder.Path(), read, why));
    }
    ShutdownUpdaterLog();
}

// The most files an archive lists (65535: the zip reader has no zip64), each under a name of a
// hundred characters with the largest inode and size: their record, digests and all, stays within
// the limit. One past the limit is never written, and the record under its name is left as it was.
TEST(CommitRecord, RecordOfTheLargestArchiveFitsAndALargerOneIsNeverWritten)
{
    TestFolder folder;
    CommitRecord record;
    record.state = CommitRecord::State::kCommit;
    const std::string folderName = std::string(80, 'p') + "/";
    for (int i = 0; i < 65535; ++i) {
        char leaf[32];
        std::snprintf(leaf, sizeof leaf, "module-%05d.so", i);
        record.files.push_back({ folderName + leaf, std::string(leaf) + ".vkold", std::string(leaf) + ".vknew", UINT64_MAX,
                                 FileDigest { UINT64_MAX, 0xffffffffu } });
    }
    ASSERT_TRUE(record.Write(folder.Path())) << std::strerror(errno);
    const std::string before = ReadText(folder / CommitRecord::kFileName);
    record.files.resize(1);
    record.files[0].target = std::string(CommitRecord::kLargestSize, 'x');
    errno = 0;
    EXPECT_FALSE(record.Write(folder.Path()));
    EXPECT_EQ(errno, EFBIG);
    EXPECT_EQ(ReadText(folder / CommitRecord::kFileName), before);
    EXPECT_FALSE(std::filesystem::exists(folder / (std::string(CommitRecord::kFileName) + ".tmp")));
}

// Undoing a commit whose new files carry their digests: a placed file still as the update wrote it
// goes back to the old one, as ever; one the user changed since, in place or by saving a file or a
// link under its name, is the user's and stays, and the file it replaced stays aside (moved there
// from the new file's name after a kill right at the exchange), unless it holds just what stands
// at the target now. A record of the previous release, without digests, cannot tell: the old file
// is put back and the placed one is kept beside it, unless the two hold the same.
TEST(CommitRecord, RollbackKeepsAFileTheUserChangedSinceTheUpdatePlacedIt)
{
    struct Case {
        const char* name;
        bool isNew;          // a file new to the installation: its target a second name of its new file
        bool oldUnderFresh;  // killed right at the exchange: the old file still under the new one's name
        bool withDigest;
        std::function<void(const std::string& target)> change;  // what the user did since
        std::map<std::string, std::string> expected;              // the installation afterwards (a link by its target)
        bool endsAsLink { false };
    };
    const auto append = [](const std::string& target) { std::ofstream(target, std::ios::binary | std::ios::app) << " and mine"; };
    const auto saveAnew = [](const std::string& target) {
        WriteText(target + ".swp", "mine");
        std::filesystem::rename(target + ".swp", target);
    };
    const Case cases[] = {
        { "unchanged", false, false, true, [](const std::string&) {}, { { "notes", "notes 1.0" } } },
        { "edited in place", false, false, true, append, { { "notes", "notes 2.0 and mine" }, { "notes.vkold", "notes 1.0" } } },
        { "edited in place, right at the exchange", false, true, true, append,
          { { "notes", "notes 2.0 and mine" }, { "notes.vkold", "notes 1.0" } } },
        { "saved anew", false, false, true, saveAnew, { { "notes", "mine" }, { "notes.vkold", "notes 1.0" } } },
        { "saved anew, right at the exchange", false, true, true, saveAnew, { { "notes", "mine" }, { "notes.vkold", "notes 1.0" } } },
        { "a link saved in its place", false, false, true,
          [](const std::string& target) {
              WriteText(target + ".mine", "mine");
              std::filesystem::remove(target);
              std::filesystem::create_symlink("notes.mine", target);
          },
          { { "notes.mine", "mine" }, { "notes.vkold", "notes 1.0" } }, true },
        { "the old release's copy unpacked over it", false, false, true,
          [](const std::string& target) {
              std::filesystem::remove(target);
              WriteText(target, "notes 1.0");
          },
          { { "notes", "notes 1.0" } } },
        // A record of the previous release cannot tell an edit from the update's file: both are kept.
        { "unchanged, a record of the previous format", false, false, false, [](const std::string&) {},
          { { "notes", "notes 1.0" }, { "notes.kept", "notes 2.0" } } },
        { "edited in place, a record of the previous format", false, false, false, append,
          { { "notes", "notes 1.0" }, { "notes.kept", "notes 2.0 and mine" } } },
        { "saved anew, right at the exchange, a record of the previous format", false, true, false, saveAnew,
          { { "notes", "notes 1.0" }, { "notes.kept", "mine" } } },
        { "the old release's copy unpacked over it, a record of the previous format", false, false, false,
          [](const std::string& target) {
              std::filesystem::remove(target);
              WriteText(target, "notes 1.0");
          },
          { { "notes", "notes 1.0" } } },
        { "a new file unchanged", true, false, true, [](const std::string&) {}, {} },
        { "a new file edited in place", true, false, true, append, { { "notes", "notes 2.0 and mine" } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder folder;
        const std::string install = folder / "install", target = install + "/notes";
        InitUpdaterLog("rollback", folder.Path() + "/", kLogInfo, 10);
        if (!c.isNew)
            WriteText(target, "notes 1.0");
        WriteText(target + ".vknew", "notes 2.0");
        CommitRecord record;
        record.state = CommitRecord::State::kCommit;
        CommitRecord::File file { "notes", c.isNew ? "" : "notes.vkold", "notes.vknew" };
        struct stat written {};
        ASSERT_EQ(stat((target + ".vknew").c_str(), &written), 0);
        file.freshId = written.st_ino;
        if (c.withDigest)
            file.freshDigest = FileDigest { 9, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>("notes 2.0"), 9)) };
        record.files.push_back(file);
        // The new file placed as the apply places it, its old one under the new one's name, then aside.
        if (c.isNew) {
            ASSERT_EQ(link((target + ".vknew").c_str(), target.c_str()), 0);
        } else {
            std::filesystem::rename(target, target + ".old");
            std::filesystem::rename(target + ".vknew", target);
            std::filesystem::rename(target + ".old", target + (c.oldUnderFresh ? ".vknew" : ".vkold"));
        }
        c.change(target);
        EXPECT_TRUE(record.Settle(install));
        EXPECT_EQ(Snapshot(install), c.expected);
        EXPECT_EQ(std::filesystem::is_symlink(target), c.endsAsLink);
        ShutdownUpdaterLog();
    }
}

// A sealed record whose body was damaged, had two lines swapped or a line doubled while its end line
// stayed: its checksum no longer matches, so it is refused whole, and never read as a record of the
// previous release either (those have no end line at all).
TEST(CommitRecord, SealedRecordWithItsBodyChangedIsRefused)
{
    TestFolder folder;
    InitUpdaterLog("sealed", folder.Path() + "/", kLogInfo, 10);
    const std::string first = "F\tQuillmoor\tQuillmoor.vkold\tQuillmoor.vknew\t11\n";
    const std::string second = "F\treadme.txt\treadme.txt.vkold\treadme.txt.vknew\t12\n";
    const std::string body = "commit\n" + first + second;
    const std::string endLine = CommitRecord::Sealed(body).substr(body.size());
    struct Case {
        const char* name;
        std::string body;
        bool read;
    };
    const Case cases[] = {
        { "whole", body, true },
        { "a byte damaged", "commit\n" + first + "F\treadme.txt\treadme.txt.vkold\treadme.txt.vknew\t13\n", false },
        { "two lines swapped", "commit\n" + second + first, false },
        { "a line doubled", body + second, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(folder / CommitRecord::kFileName, c.body + endLine);
        CommitRecord record;
        std::string why;
        EXPECT_EQ(CommitRecord::Read(folder.Path(), record, why), c.read) << why;
        if (!c.read) {
            EXPECT_NE(why.find("its checksum does not match its end line"), std::string::npos) << why;
        }
    }
    ShutdownUpdaterLog();
}

// The test build of the updater takes itself for another user while this lives, so that a test
// run by any user, without privileges, has a record of "another user" at hand: its own.
class ActingAsAnotherUser {
public:
    ActingAsAnotherUser() { setenv("QUILL_UPDATE_USER_ID", std::to_string(getuid() + 1).c_str(), 1); }
    ~ActingAsAnotherUser() { unsetenv("QUILL_UPDATE_USER_ID"); }
    ActingAsAnotherUser(const ActingAsAnotherUser&) = delete;
    ActingAsAnotherUser& operator=(const ActingAsAnotherUser&) = delete;
};

// A record is the updater's own only when its user wrote it or, in an installation shared by a
// group, when it is of that group: one that another user planted is never read, so nothing it
// lists is acted on.
TEST(CommitRecord, ReadOnlyWhenWrittenByThisUserOrTheSharedGroup)
{
    struct Case {
        const char* name;
        bool anotherUser;
        bool shared;
        bool read;
    };
    const Case cases[] = {
        { "this user's", false, false, true },
        { "another user's", true, false, false },
        { "another user's of the shared installation's group", true, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder folder;
        if (c.shared) {  // the folder's group is this user's own, so no privileges are needed
            ASSERT_EQ(chmod(folder.Path().c_str(), 02770), 0);
            struct stat info {};
            ASSERT_EQ(stat(folder.Path().c_str(), &info), 0);
            ASSERT_TRUE(info.st_mode & S_ISGID);
        }
        WriteText(folder / CommitRecord::kFileName, CommitRecord::Sealed("done\nR\treadme.txt.vkold\n"));
        WriteText(folder / "readme.txt.vkold", "old readme");
        std::optional<ActingAsAnotherUser> actingAs;
        if (c.anotherUser)
            actingAs.emplace();
        CommitRecord record;
        std::string why;
        EXPECT_EQ(CommitRecord::Read(folder.Path(), record, why), c.read) << why;
        if (c.read) {
            EXPECT_EQ(record.removeLater, std::vector<std::string> { "readme.txt.vkold" });
        } else {
            EXPECT_EQ(why, folder / CommitRecord::kFileName + " belongs to another user");
        }
    }
}

// An installation as the apply tests know it: the editor, a plugin and a readme.
void MakeOldInstallation(const std::string& install)
{
    std::filesystem::remove_all(install);
    WriteText(install + "/Quillmoor", "editor 1.9");
    WriteText(install + "/plugins/old.so", "old plugin");
    WriteText(install + "/readme.txt", "old readme");
}

// A record of the updater's own larger than any it writes (an earlier updater's, or one padded since)
// is read a line at a time and settled all the same, whatever its size: here a finished update's
// record that lists sixteen MiB of files no longer there before the old file it could not remove.
// A file under the record's name that holds no line of a record (gigabytes of zeros, sparse) is
// refused at its first line, never read on.
TEST(CommitRecord, RecordOfAnySizeIsReadALineAtATime)
{
    TestFolder folder;
    const std::string install = folder / "install", record = install + "/" + CommitRecord::kFileName;
    MakeOldInstallation(install);
    WriteText(install + "/readme.txt.vkold", "old readme");
    std::string body = "done\n";
    for (int i = 0; body.size() <= CommitRecord::kLargestSize; ++i)
        body += "R\tplugins/" + std::string(220, 'g') + std::to_string(i) + ".so.vkold\n";
    WriteText(record, CommitRecord::Sealed(body + "R\treadme.txt.vkold\n"));
    InitUpdaterLog("padded", folder.Path() + "/", kLogInfo, 10);
    EXPECT_TRUE(RecoverInterruptedUpdate(Wide(install)));
    ShutdownUpdaterLog();
    EXPECT_FALSE(std::filesystem::exists(install + "/readme.txt.vkold"));
    EXPECT_FALSE(std::filesystem::exists(record));
    WriteText(record, "");
    ASSERT_EQ(truncate(record.c_str(), off_t(4) << 30), 0);  // sparse: no room taken
    CommitRecord read;
    std::string why;
    const uint64_t before = BytesReadByThisProcess();
    EXPECT_FALSE(CommitRecord::Read(install, read, why));
    EXPECT_LT(BytesReadByThisProcess() - before, uint64_t(1) << 20);
    EXPECT_NE(why.find("holds a line longer than any the updater writes"), std::string::npos) << why;
}

bool IsWorkingLeaf(const std::string& name)
{
    const std::string leaf = name.substr(name.rfind('/') + 1);
    const size_t end = leaf.find_last_not_of("0123456789") + 1;
    return (end > 6 && (leaf.compare(end - 6, 6, ".vkold") == 0 || leaf.compare(end - 6, 6, ".vknew") == 0));
}

// The installed files and their contents: no folders, no working names of an update, no lock, no
// note of what an update left, no copy an undoing kept.
std::map<std::string, std::string> InstalledFilesIn(const std::string& install)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(install)) {
        const std::string name = entry.path().string().substr(install.size() + 1);
        if (!entry.is_directory() && !IsWorkingLeaf(name) && name != InstallationLock::kFileName
            && name != leftover_note::kFileName && name.find(".kept") == std::string::npos)
            files[name] = ReadText(entry.path().string());
    }
    return files;
}

// The working files, the record and the note left in an installation, by name.
std::vector<std::string> LeftoversIn(const std::string& install)
{
    std::vector<std::string> left;
    for (const auto& [name, content] : Snapshot(install)) {
        if (IsWorkingLeaf(name) || name.find(".vkupdate") != std::string::npos)
            left.push_back(name);
    }
    return left;
}

// The copies an undoing kept of placed files its record could not tell from edits: each holds the
// update's own file for its name (by updated, the installed files once updated).
bool KeptOnlyCopiesOfTheUpdate(const std::string& install, const std::map<std::string, std::string>& updated)
{
    bool only = true;
    for (const auto& [name, content] : Snapshot(install)) {
        const size_t kept = name.rfind(".kept");
        if (kept != std::string::npos && name.find_first_not_of("0123456789", kept + 5) == std::string::npos) {
            const auto stem = updated.find(name.substr(0, kept));
            EXPECT_TRUE(stem != updated.end() && stem->second == content) << name << " kept: " << content;
            only = only && stem != updated.end() && stem->second == content;
        }
    }
    return only;
}

// An apply killed after the given change of its commit, in a child process: true when it was
// killed, false when the apply ended first.
bool ApplyKilledAtStep(const std::string& archive, const std::string& work, const std::string& install, int step,
                       bool withoutExchange = false)
{
    const pid_t child = fork();
    if (child == 0) {
        InitUpdaterLog("killed", work, kLogInfo, 10);
        ApplyZipOptions options;
        options.withoutExchange = withoutExchange;
        options.afterCommitStep = [step](int now) {
            if (now == step)
                kill(getpid(), SIGKILL);
        };
        _exit(ApplyZipUpdate(Wide(archive), Wide(work), Wide(install), options) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFSIGNALED(status);
}

// A real record, left by an apply killed in its commit and then cut short at every length (or
// damaged in its last byte): the next run never reads such a record in part. It either keeps it,
// and with it every file as it was, or finds that no change of an update is left and drops it;
// either way the installed files are then all old or all new, never some of each. The whole
// record always settles the installation.
TEST(CommitRecord, RecordCutAtEveryLengthIsKeptOrSettledWhole)
{
    TestFolder folder;
    const std::string install = folder / "install", record = install + "/" + CommitRecord::kFileName;
    ASSERT_TRUE(MakeZip(folder / "update.zip", { { "plugins/new.so", "new plugin" }, { "lib/x.so", "new library" },
                                                 { "Quillmoor", "editor 2.0" }, { "readme.txt", "new readme" } }));
    MakeOldInstallation(install);
    const auto before = InstalledFilesIn(install);
    auto after = before;
    after["Quillmoor"] = "editor 2.0";
    after["plugins/new.so"] = "new plugin";
    after["lib/x.so"] = "new library";
    after["readme.txt"] = "new readme";
    // The commit's changes: 1 record, 2 folder lib, 3-6 new files beside, 7 record "commit", 8-9
    // the new plugin and library placed, 10-11 the editor exchanged and its old file aside, 12-13
    // the same for the readme, 14 record "done", 15-18 old files and second names gone.
    struct Case {
        int step;
        const char* state;
    };
    const Case cases[] = {
        { 4, "prepare" },
        { 8, "commit" },  // only a file new to the installation placed
        { 10, "commit" },  // the old editor still under its new file's name
        { 13, "commit" },  // everything placed
        { 16, "done" },
    };
    InitUpdaterLog("cut", folder.Path() + "/", kLogInfo, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "killed at step " << c.step);
        MakeOldInstallation(install);
        ASSERT_TRUE(ApplyKilledAtStep(folder / "update.zip", folder.Path() + "/", install, c.step));
        const std::string whole = ReadText(record);
        ASSERT_EQ(whole.rfind(std::string(c.state) + "\n", 0), 0u) << whole;
        std::vector<std::string> damaged;
        for (size_t length = 0; length < whole.size(); ++length)
            damaged.push_back(whole.substr(0, length));
        damaged.push_back(whole.substr(0, whole.size() - 2) + (whole[whole.size() - 2] == '0' ? "1\n" : "0\n"));
        for (const std::string& text : damaged) {
            SCOPED_TRACE(testing::Message() << "record of " << text.size() << " bytes: " << text);
            WriteText(record, text);
            const auto left = InstalledFilesIn(install);
            const bool settled = RecoverInterruptedUpdate(Wide(install));
            const auto now = InstalledFilesIn(install);
            EXPECT_EQ(std::filesystem::exists(record), !settled);
            if (settled) {
                EXPECT_TRUE(now == before || now == after) << "some files new, some old";
            } else {
                EXPECT_EQ(now, left);
            }
        }
        WriteText(record, whole);
        EXPECT_TRUE(RecoverInterruptedUpdate(Wide(install)));
        const auto now = InstalledFilesIn(install);
        EXPECT_TRUE(now == (std::string(c.state) == "done" ? after : before)) << "some files new, some old";
        // Copies of the update's files that a cut record could not tell from edits may stay; nothing else.
        EXPECT_EQ(LeftoversIn(install), std::vector<std::string>());
        EXPECT_TRUE(KeptOnlyCopiesOfTheUpdate(install, after));
        EXPECT_FALSE(std::filesystem::exists(record));
        EXPECT_FALSE(std::filesystem::exists(install + "/" + leftover_note::kFileName));
    }
    ShutdownUpdaterLog();
}

// A record that cannot be read keeps updates out only while a change of an update is left in the
// installation: an old file aside, or a new file's second name, beside the file it belongs to.
// Files of the user's that merely end like such names (with nothing beside them that they would
// belong to) do not. A record that keeps updates out is named in the log with what to do.
TEST(CommitRecord, UnreadableRecordIsKeptOnlyBesideWhatAnUpdateLeft)
{
    struct Case {
        const char* name;
        std::vector<std::string> files;  // besides the installation's own
        bool kept;
    };
    const Case cases[] = {
        { "the user's look-alikes", { "notes.vkold", "draft.vknew", "plugins/old.dll.vkold2", "docs/a.txt.vknew" }, false },
        { "an old file aside", { "notes.vkold", "readme.txt.vkold" }, true },
        { "a new copy beside its file", { "plugins/old.so.vknew3" }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder folder;
        const std::string install = folder / "install", record = install + "/" + CommitRecord::kFileName;
        MakeOldInstallation(install);
        for (const std::string& name : c.files)
            WriteText(install + "/" + name, "the user's");
        WriteText(record, "commit\nF\treadme.txt\treadme.txt.vkold\treadme.txt.vk");  // cut short
        const auto left = Snapshot(install);
        InitUpdaterLog("unreadable", folder.Path() + "/", kLogInfo, 10);
        EXPECT_EQ(RecoverInterruptedUpdate(Wide(install)), !c.kept);
        ShutdownUpdaterLog();
        auto expected = left;
        if (!c.kept)
            expected.erase(CommitRecord::kFileName);  // the record alone goes
        EXPECT_EQ(WithoutNote(Snapshot(install)), expected);
        const std::string log = ReadText(folder / "unreadable.log");
        EXPECT_EQ(log.find(UnsettledUpdateAdvice(install)) != std::string::npos, c.kept) << log;
    }
}

// The previous release's updater applying an update, stopped after each change of its commit, by
// both of its routes: today's updater settles the record it left (which has no end line), since the
// files on disk show it whole. The replaced files are all old before the record says "done" and all
// new from then on; a file new to the installation that it had already put in place (with nothing
// beside it that proves where it came from) stays, and is the update's own. No working file, record
// or note is left but the copies of the update's files it had placed, which the record cannot tell
// from edits, and the update then applies whole.
TEST(CommitRecord, PreviousReleaseRecordOfEachStepIsSettledAndTheUpdateApplies)
{
    TestFolder folder;
    const std::string install = folder / "install";
    const ZipItems items { { "Quillmoor", "editor 2.0" }, { "data/new.dat", "new data" }, { "readme.txt", "new readme" } };
    ASSERT_TRUE(MakeZip(folder / "update.zip", items));
    std::filesystem::create_directories(folder / "work");
    MakeOldInstallation(install);
    const auto before = InstalledFilesIn(install);
    auto withNewFile = before, after = before;
    withNewFile["data/new.dat"] = "new data";
    for (const auto& [name, content] : items)
        after[name] = content;
    InitUpdaterLog("previous", folder.Path() + "/", kLogInfo, 10);
    for (const bool withoutExchange : { false, true }) {
        MakeOldInstallation(install);
        const int steps = previous_release::Commit(install, items, 0, withoutExchange);
        ASSERT_EQ(InstalledFilesIn(install), after);
        for (int step = 1; step <= steps; ++step) {
            SCOPED_TRACE(testing::Message() << (withoutExchange ? "second names, " : "") << "stopped at step " << step << " of "
                                            << steps);
            MakeOldInstallation(install);
            ASSERT_EQ(previous_release::Commit(install, items, step, withoutExchange), step);
            const std::string record = ReadText(install + "/" + CommitRecord::kFileName);
            ASSERT_EQ(record.find("end\t"), std::string::npos) << record;
            EXPECT_TRUE(RecoverInterruptedUpdate(Wide(install))) << record << ReadText(folder / "previous.log");
            const auto settled = InstalledFilesIn(install);
            if (record.rfind("done", 0) == 0) {
                EXPECT_EQ(settled, after);
            } else {
                EXPECT_TRUE(settled == before || settled == withNewFile) << testing::PrintToString(settled);
            }
            EXPECT_EQ(LeftoversIn(install), std::vector<std::string>()) << record;
            EXPECT_TRUE(KeptOnlyCopiesOfTheUpdate(install, after));
            EXPECT_TRUE(ApplyZipUpdate(Wide(folder / "update.zip"), Wide(folder / "work/"), Wide(install), {}));
            EXPECT_EQ(InstalledFilesIn(install), after);
            EXPECT_EQ(LeftoversIn(install), std::vector<std::string>());
        }
    }
    ShutdownUpdaterLog();
}

// An update that brings the previous release's updater back may be killed once that updater is in
// place: the next start is then that release's, which must read and settle the record this one left.
// Stopped after each change of its commit, by both routes, every record this updater leaves is one
// that release reads, and its settling leaves the installed files all old or all new. (What it
// leaves besides are the new copies of files new to the installation, which it knows by one name
// only: nothing of the installation's own is lost.)
TEST(CommitRecord, EveryRecordThisUpdaterLeavesThePreviousReleaseSettles)
{
    TestFolder folder;
    const std::string install = folder / "install", record = install + "/" + CommitRecord::kFileName;
    const ZipItems items { { "Quillmoor", "editor 2.0" }, { "data/new.dat", "new data" }, { "plugins/new.so", "new plugin" },
                           { "readme.txt", "new readme" } };
    ASSERT_TRUE(MakeZip(folder / "update.zip", items));
    MakeOldInstallation(install);
    const auto before = InstalledFilesIn(install);
    auto after = before;
    for (const auto& [name, content] : items)
        after[name] = content;
    InitUpdaterLog("previous", folder.Path() + "/", kLogInfo, 10);
    for (const bool withoutExchange : { false, true }) {
        bool killed = true;
        for (int step = 1; killed; ++step) {
            SCOPED_TRACE(testing::Message() << (withoutExchange ? "second names, " : "") << "killed at step " << step);
            MakeOldInstallation(install);
            killed = ApplyKilledAtStep(folder / "update.zip", folder.Path() + "/", install, step, withoutExchange);
            if (!killed)
                break;  // past the last change
            const std::string text = ReadText(record);
            ASSERT_TRUE(previous_release::Read(text)) << text;
            ASSERT_TRUE(previous_release::Settle(install)) << text;
            const auto settled = InstalledFilesIn(install);
            EXPECT_TRUE(settled == (text.rfind("done", 0) == 0 ? after : before)) << text << testing::PrintToString(settled);
            for (const std::string& left : LeftoversIn(install))
                EXPECT_TRUE(left == "data/new.dat.vknew" || left == "plugins/new.so.vknew") << left << " left\n" << text;
        }
    }
    ShutdownUpdaterLog();
}

// The previous release's updater stopped once it had replaced the user's notes (or was about to),
// the user then editing them in place: its record has no digests to tell that edit from the
// update's own notes, so the undoing keeps both, the notes it replaced back in place and the edited
// ones beside them. Nothing the user wrote is lost.
TEST(CommitRecord, PreviousReleaseRecordKeepsAnEditItCannotTell)
{
    TestFolder folder;
    const std::string install = folder / "install", notes = install + "/data/notes";
    const ZipItems items { { "Quillmoor", "editor 2.0" }, { "data/notes", "notes 2.0" }, { "readme.txt", "new readme" } };
    // Its commit's changes: 1 record, 2-4 new files beside, 5 record "commit", 6-7 the editor
    // exchanged and aside, 8-9 the same for the notes, 10-11 for the readme, 12 record "done".
    InitUpdaterLog("edited", folder.Path() + "/", kLogInfo, 10);
    for (const int step : { 8, 9, 11 }) {
        SCOPED_TRACE(testing::Message() << "stopped at step " << step);
        MakeOldInstallation(install);
        WriteText(notes, "notes 1.0");
        std::filesystem::remove(notes + ".kept");
        ASSERT_EQ(previous_release::Commit(install, items, step), step);
        ASSERT_EQ(ReadText(notes), "notes 2.0");
        std::ofstream(notes, std::ios::binary | std::ios::app) << " and mine";
        EXPECT_TRUE(RecoverInterruptedUpdate(Wide(install)));
        EXPECT_EQ(ReadText(notes), "notes 1.0");
        EXPECT_EQ(ReadText(notes + ".kept"), "notes 2.0 and mine");
        EXPECT_EQ(ReadText(install + "/Quillmoor"), "editor 1.9");
        EXPECT_FALSE(std::filesystem::exists(install + "/" + CommitRecord::kFileName));
    }
    ShutdownUpdaterLog();
    EXPECT_NE(ReadText(folder / "edited.log").find(notes + " may hold an edit that its record cannot tell from the update's file"),
              std::string::npos);
}

// Records of the previous release that the files on disk do not show whole are refused: the
// installation stays as it is, the log says why and what to do, and what the record names of the
// files left is noted for the update that follows the user's repair.
TEST(CommitRecord, PreviousReleaseRecordTheFilesDoNotProveIsRefused)
{
    TestFolder folder;
    std::string install, record;  // one installation a case: each run reports a record once
    const ZipItems items { { "Quillmoor", "editor 2.0" }, { "readme.txt", "new readme" } };
    // Another file put in the place of an installed one, as a copy does (written, then renamed).
    const auto replace = [&](const std::string& name) {
        WriteText(install + "/" + name + ".copy", "someone's " + name);
        std::filesystem::rename(install + "/" + name + ".copy", install + "/" + name);
    };
    const auto edit = [&](const std::string& from, const std::string& to) {
        std::string text = ReadText(record);
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << text;
        WriteText(record, text.replace(at, from.size(), to));
    };
    const auto line = [&](const std::string& start) {
        const std::string text = ReadText(record);
        const size_t at = text.find(start);
        return text.substr(at, text.find('\n', at) + 1 - at);
    };
    // The commit's changes: 1 record, 2-3 new files beside, 4 record "commit", 5-6 the editor
    // exchanged and aside, 7-8 the same for the readme, 9 record "done".
    struct Case {
        const char* name;
        int step;
        std::function<void()> change;
        const char* why;
    };
    const Case cases[] = {
        { "a line missing", 8, [&] { edit(line("F\treadme.txt"), ""); }, "does not name " },
        { "a state its files never had", 8, [&] { edit("commit\n", "prepare\n"); }, "does not match the files of " },
        { "an installed file replaced since", 6, [&] { replace("Quillmoor"); }, "does not match the files of " },
        { "a file named twice", 8, [&] { edit(line("F\tQuillmoor"), line("F\tQuillmoor") + line("F\tQuillmoor")); }, "names Quillmoor twice" },
        { "done, but its new file not in place", 9, [&] { replace("readme.txt"); }, "does not match the files of " },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        install = folder / ("install-" + std::to_string(&c - cases));
        record = install + "/" + CommitRecord::kFileName;
        MakeOldInstallation(install);
        ASSERT_EQ(previous_release::Commit(install, items, c.step), c.step);
        c.change();
        const auto left = Snapshot(install);
        InitUpdaterLog("unproven", folder.Path() + "/", kLogInfo, 10);
        EXPECT_FALSE(RecoverInterruptedUpdate(Wide(install)));
        ShutdownUpdaterLog();
        EXPECT_EQ(WithoutNote(Snapshot(install)), left);
        const std::string log = ReadText(folder / "unproven.log");
        EXPECT_NE(log.find(c.why), std::string::npos) << log;
        EXPECT_NE(log.find(UnsettledUpdateAdvice(install)), std::string::npos) << log;
        EXPECT_NE(ReadText(install + "/" + leftover_note::kFileName).find("Quillmoor.vkold\t"), std::string::npos);
    }
    // The user then removes the last case's record, the log's advice where the installation is
    // whole: the next start removes what that update left beside the installed files, and keeps a
    // noted file whose installed file is missing, as it may hold the only copy.
    std::filesystem::remove(record);
    std::filesystem::remove(install + "/readme.txt");
    InitUpdaterLog("removed", folder.Path() + "/", kLogInfo, 10);
    EXPECT_TRUE(RecoverInterruptedUpdate(Wide(install)));
    ShutdownUpdaterLog();
    EXPECT_EQ(LeftoversIn(install), (std::vector<std::string> { leftover_note::kFileName, "readme.txt.vkold" }))
        << ReadText(folder / "removed.log");
    EXPECT_EQ(ReadText(install + "/Quillmoor"), "editor 2.0");
}

}  // namespace

// A record proves that the update put a file in place (so that undoing it may take the file away,
// or put an old one back over it) only of a file that the record's own writer wrote: another member
// of an installation shared by a group can write a record there, list someone else's files in it
// with their inodes and digests and give them second names, but cannot make those files theirs. The
// owner's start of the updater then leaves the owner's program and readme as they are; a member's
// genuine record is settled by any member as ever (as SharedInstallationIsSettledByAnyMember shows).
TEST(CommitRecord, AProofByHardLinkHoldsOnlyForTheRecordsWriter)
{
    TestFolder folder;
    if (const std::string why = WhyNoOtherUsers(folder.Path()); !why.empty())
        GTEST_SKIP() << why;
    const std::string install = folder / "install", logs = folder / "logs/";
    WriteText(install + "/vkupdate", "the owner's updater");
    chmod((install + "/vkupdate").c_str(), 0755);
    WriteText(install + "/readme.txt", "the owner's readme");
    std::filesystem::create_directories(logs);
    chmod(logs.c_str(), 01777);
    for (const char* name : { "", "/vkupdate", "/readme.txt" })
        chown((install + name).c_str(), kTestOwner, kTestGroup);
    chmod(install.c_str(), 02775);
    // The member's record: the owner's updater listed as a file the update brought (its second name
    // made beside it), and the owner's readme as one it replaced, with the member's file as the old.
    const auto line = [&](const std::string& name, const std::string& aside) {
        struct stat info {};
        stat((install + "/" + name).c_str(), &info);
        FileDigest digest;
        const int fd = open(install.c_str(), O_RDONLY | O_DIRECTORY);
        FileDigest::Of(fd, name, digest);
        close(fd);
        return "F\t" + name + "\t" + aside + "\t" + name + ".vknew\t" + std::to_string(info.st_ino) + "\nD\t.vkupdate-commit/digest/"
            + digest.Text() + "\n";
    };
    const std::string forged = CommitRecord::Sealed("commit\n" + line("vkupdate", "") + line("readme.txt", "readme.txt.vkold"));
    ASSERT_EQ(link((install + "/vkupdate").c_str(), (install + "/vkupdate.vknew").c_str()), 0);
    const auto asUser = [&](uid_t user, const std::function<int()>& work) {
        return InChild([&] {
            if (!BecomeUser(user))
                return 3;
            umask(002);
            return work();
        });
    };
    EXPECT_EQ(asUser(kTestMember, [&] {
        WriteText(install + "/readme.txt.vkold", "the member's readme");
        WriteText(install + "/" + CommitRecord::kFileName, forged);
        return 0;
    }), 0);
    EXPECT_EQ(asUser(kTestOwner, [&] {
        InitUpdaterLog("owner", logs, kLogInfo, 10);
        RecoverInterruptedUpdate(Wide(install));
        ShutdownUpdaterLog();
        return 0;
    }), 0);
    EXPECT_EQ(ReadText(install + "/vkupdate"), "the owner's updater");
    EXPECT_EQ(ReadText(install + "/readme.txt"), "the owner's readme");
    EXPECT_EQ(ReadText(install + "/readme.txt.vkold"), "the member's readme");  // nothing of anyone's is lost
}
