#pragma once
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

// An installation shared by a group is a folder with the setgid bit that its group may write.
// What the updater makes there takes the folder's group, and its own files (the lock and the
// commit record) the group's read and write too, so that any member can finish or undo an update
// that another member's run left. Elsewhere the updater's own files stay private.
class SharedFolder {
public:
    explicit SharedFolder(const std::string& folder);

    bool Shared() const { return m_shared; }
    // Gives a file of the updater's own, open as fd, the folder's group and mode 0660 when the
    // folder is shared, else mode 0600. False with errno set.
    bool AdoptOwnFile(int fd) const;
    // Gives a new installed file the folder's group when the folder is shared (a moved file keeps
    // the group it was made with). False with errno set.
    bool AdoptInstalledFile(const std::string& path) const;
    // True when a file with this owner may be taken as one the updater made: this user's, or in a
    // shared folder one of the folder's group.
    bool Trusts(const struct stat& info) const;

private:
    bool m_shared { false };
    gid_t m_group { 0 };
};
