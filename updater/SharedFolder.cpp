/*
 * Reads once whether a folder is group-shared (setgid and group-writable), then sets the group and
 * mode of the updater's files there and judges which file owners to trust.
 */
#include "updater/SharedFolder.h"

#include "updater/UpdaterSettings.h"

#include <unistd.h>

SharedFolder::SharedFolder(const std::string& folder)
{
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return;
    m_shared = (info.st_mode & S_ISGID) && (info.st_mode & S_IWGRP);
    m_group = info.st_gid;
}

bool SharedFolder::AdoptOwnFile(int fd) const
{
    if (!m_shared)
        return fchmod(fd, 0600) == 0;
    // A uid of -1 leaves the owner as it is, so only the group changes.
    return fchown(fd, static_cast<uid_t>(-1), m_group) == 0 && fchmod(fd, 0660) == 0;
}

bool SharedFolder::AdoptInstalledFile(const std::string& path) const
{
    return !m_shared || lchown(path.c_str(), static_cast<uid_t>(-1), m_group) == 0;
}

bool SharedFolder::Trusts(const struct stat& info) const
{
    return info.st_uid == UpdaterUserId() || (m_shared && info.st_gid == m_group);
}
