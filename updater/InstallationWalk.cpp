#include "updater/InstallationWalk.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

// The folder's entries, each with its status; false (errno set) when it cannot be listed whole.
bool ListFolder(int fd, const std::function<bool(const std::string& name, const struct stat& info)>& visit, bool& ended)
{
    DIR* folder = fdopendir(fd);
    if (!folder) {
        const int error = errno;
        close(fd);
        errno = error;
        return false;
    }
    errno = 0;
    while (const dirent* entry = readdir(folder)) {
        struct stat info {};
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0
            || fstatat(dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            errno = 0;  // gone since it was listed: nothing to visit
            continue;
        }
        if (!visit(entry->d_name, info)) {
            ended = true;
            break;
        }
        errno = 0;
    }
    const int error = errno;
    closedir(folder);
    errno = error;
    return error == 0;
}

}  // namespace

bool WalkFolder(const std::string& folder, const std::function<bool(const std::string&, const struct stat&)>& visit,
                const std::function<void(const std::string&, int)>& unlisted)
{
    std::vector<std::string> pending { std::string() };
    while (!pending.empty()) {
        const std::string relative = std::move(pending.back());
        pending.pop_back();
        // The folder itself may be reached through a link; every folder below it is entered only
        // as the folder it was listed as.
        const int fd = open(relative.empty() ? folder.c_str() : (folder + "/" + relative).c_str(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC | (relative.empty() ? 0 : O_NOFOLLOW));
        std::vector<std::string> subfolders;
        bool ended = false;
        const bool listed = fd >= 0 && ListFolder(fd, [&](const std::string& name, const struct stat& info) {
            const std::string child = relative.empty() ? name : relative + "/" + name;
            if (S_ISDIR(info.st_mode))
                subfolders.push_back(child);
            return visit(child, info);
        }, ended);
        if (ended)
            return false;
        if (!listed && unlisted)
            unlisted(relative, errno);
        pending.insert(pending.end(), subfolders.rbegin(), subfolders.rend());
    }
    return true;
}
