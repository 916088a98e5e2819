#include "updater/CommitRecord.h"

#include "TestFolder.h"
#include "ZipFixture.h"
#include "updater/ApplyZipUpdate.h"
#include "updater/InstallationLock.h"
#include "updater/UpdaterLog.h"

#include <gtest/gtest.h>
#include <csignal>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A record is read back only when every name in it stays inside the installation (a name that is
// not valid text is judged whole, never by the part before its first bad byte), a file's aside
// and new names are its own working names, and, once its new files are written, each file line
// carries its new file's inode. A file listed for removal that is not an aside name is dropped
// from the record, which is read all the same.
TEST(CommitRecord, ReadKeepsOnlyNamesTheApplyWrites)
{
    TestFolder folder;
    InitUpdaterLog("record", folder.Path() + "/", kLogInfo, 10);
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        WriteText(folder / CommitRecord::kFileName, CommitRecord::Sealed(std::string("done\n") + c.line + "\n"));
        CommitRecord record;
        std::string why;
        EXPECT_EQ(CommitRecord::Read(folder.Path(), record, why), c.read) << why;
        if (c.read) {
            EXPECT_EQ(record.removeLater.size(), c.listedForRemoval);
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

bool IsWorkingLeaf(const std::string& name)
{
    const std::string leaf = name.substr(name.rfind('/') + 1);
    const size_t end = leaf.find_last_not_of("0123456789") + 1;
    return (end > 6 && (leaf.compare(end - 6, 6, ".vkold") == 0 || leaf.compare(end - 6, 6, ".vknew") == 0));
}

// The installed files and their contents: no folders, no working names of an update, no lock.
std::map<std::string, std::string> InstalledFilesIn(const std::string& install)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(install)) {
        const std::string name = entry.path().string().substr(install.size() + 1);
        if (!entry.is_directory() && !IsWorkingLeaf(name) && name != InstallationLock::kFileName)
            files[name] = ReadText(entry.path().string());
    }
    return files;
}

// An apply killed after the given change of its commit, in a child process: true when it was
// killed, false when the apply ended first.
bool ApplyKilledAtStep(const std::string& archive, const std::string& work, const std::string& install, int step)
{
    const pid_t child = fork();
    if (child == 0) {
        InitUpdaterLog("killed", work, kLogInfo, 10);
        ApplyZipOptions options;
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
        for (const auto& entry : Snapshot(install))
            EXPECT_FALSE(IsWorkingLeaf(entry.first)) << entry.first << " left";
        EXPECT_FALSE(std::filesystem::exists(record));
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
        EXPECT_EQ(Snapshot(install), expected);
        const std::string log = ReadText(folder / "unreadable.log");
        const std::string advice = "reinstall the program, or remove " + record + " once the installation is known to be whole";
        EXPECT_EQ(log.find(advice) != std::string::npos, c.kept) << log;
    }
}

}  // namespace
