// The walk through an installation: every entry is seen, links as links and never followed, and a
// folder this user cannot list is told and passed by while the walk goes on with the rest.
#include "updater/InstallationWalk.h"

#include "InChild.h"
#include "OtherUsers.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <set>
#include <unistd.h>

TEST(InstallationWalk, EveryEntryIsSeenPastAFolderThatCannotBeListed)
{
    const TestFolder folder;
    const std::string root = folder / "install";
    for (const char* file : { "a/x.so", "b-private/secret", "c/d/y", "z" })
        WriteText(root + "/" + file, "file");
    std::filesystem::create_symlink("c", root + "/link");
    std::set<std::string> seen, unlisted;
    const auto walk = [&] {
        return WalkFolder(root, [&](const std::string& relative, const struct stat& info) {
            seen.insert(relative + (S_ISLNK(info.st_mode) ? "@" : ""));
            return true;
        }, [&](const std::string& relative, int error) { unlisted.insert(relative + ":" + std::to_string(error)); });
    };
    ASSERT_TRUE(walk());
    EXPECT_EQ(seen, (std::set<std::string> { "a", "a/x.so", "b-private", "b-private/secret", "c", "c/d", "c/d/y", "link@", "z" }));
    EXPECT_TRUE(unlisted.empty());
    if (const std::string why = WhyNoOtherUsers(folder.Path()); !why.empty())
        GTEST_SKIP() << why;
    chmod((root + "/b-private").c_str(), 0700);
    // As another user, whose answer comes back as the child's exit code: all seen but the folder it
    // cannot list, which is told once.
    const int code = InChild([&] {
        if (!BecomeUser(kTestMember))
            return 3;
        seen.clear();
        const bool walked = walk();
        const std::set<std::string> want { "a", "a/x.so", "b-private", "c", "c/d", "c/d/y", "link@", "z" };
        return walked && seen == want && unlisted == std::set<std::string> { "b-private:" + std::to_string(EACCES) } ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
}
