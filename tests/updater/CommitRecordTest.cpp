#include "updater/CommitRecord.h"

#include "TestFolder.h"
#include "updater/UpdaterLog.h"

#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A record is read back only when every name in it stays inside the installation (a name that is
// not valid text is judged whole, never by the part before its first bad byte) and a file's aside
// and new names are its own working names. A file listed for removal that is not an aside name
// is dropped from the record, which is read all the same.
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
        { "F\tplugins/a.so\ta.so.vkold\ta.so.vknew", true, 0 },
        { "F\tplugins/a.so\ta.so.vkold2\ta.so.vknew13\t42", true, 0 },
        { "F\tplugins/a.so\t\ta.so.vknew", true, 0 },  // a file new to the installation
        { "F\tplugins/a.so\tb.so.vkold\ta.so.vknew", false, 0 },
        { "F\tplugins/a.so\ta.so.vkold\tQuillmoor", false, 0 },
        { "F\tplugins/a.so\ta.so.vkoldx\ta.so.vknew", false, 0 },
        { "F\tQuillmoor\tvkupdate\tQuillmoor.vknew", false, 0 },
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
        WriteText(folder / CommitRecord::kFileName, std::string("done\n") + c.line + "\n");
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
        WriteText(folder / CommitRecord::kFileName, "done\nR\treadme.txt.vkold\n");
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

}  // namespace
