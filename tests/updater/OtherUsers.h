#pragma once
// Tests that act as other users: the users and the group they take (no account needs to exist for
// them), whether this run can take them at all, and taking one in a child process.

#include <filesystem>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

constexpr uid_t kTestOwner = 61001, kTestMember = 61002;
constexpr gid_t kTestGroup = 61000;

// Why this run cannot act as other users in folder (it is not root, or a folder above it is closed
// to them); empty when it can, and the folder is then opened to them.
inline std::string WhyNoOtherUsers(const std::string& folder)
{
    if (geteuid() != 0)
        return "acting as other users needs root; not run as root here";
    for (std::filesystem::path up = std::filesystem::path(folder).parent_path(); up != up.parent_path(); up = up.parent_path()) {
        struct stat info {};
        if (stat(up.c_str(), &info) == 0 && (info.st_mode & S_IXOTH) == 0)
            return "the other users cannot enter " + up.string() + ", which holds the test's folder";
    }
    chmod(folder.c_str(), 0755);
    return std::string();
}

// For a child process: becomes user, a member of the test group; false when it cannot.
inline bool BecomeUser(uid_t user)
{
    const gid_t groups[] { kTestGroup };
    return setgroups(1, groups) == 0 && setgid(kTestGroup) == 0 && setuid(user) == 0;
}
