// The walk through an installation: every entry is seen, links as links and never followed, and a
// folder this user cannot list is told and passed by while the walk goes on with the rest.
#include "updater/InstallationWalk.h"

#include "InChild.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <grp.h>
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
    if (geteuid() != 0)
        GTEST_SKIP() << "a folder root cannot list needs another user; not run as root here";
    for (std::filesystem::path up = folder.Path(); up != up.parent_path(); up = up.parent_path()) {
        struct stat info {};
        if (stat(up.c_str(), &info) == 0 && (info.st_mode & S_IXOTH) == 0 && up != std::filesystem::path(folder.Path()))
            GTEST_SKIP() << "another user cannot enter " << up << ", which holds the test's folder";
    }
    chmod(folder.Path().c_str(), 0755);
    chmod((root + "/b-private").c_str(), 0700);
    // As another user, whose answer comes back as the child's exit code: all seen but the folder it
    // cannot list, which is told once.
    const int code = InChild([&] {
        if (setgroups(0, nullptr) != 0 || setgid(61000) != 0 || setuid(61002) != 0)
            return 3;
        seen.clear();
        const bool walked = walk();
        const std::set<std::string> want { "a", "a/x.so", "b-private", "c", "c/d", "c/d/y", "link@", "z" };
        return walked && seen == want && unlisted == std::set<std::string> { "b-private:" + std::to_string(EACCES) } ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
}
