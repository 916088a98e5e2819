/*
 * Makes each missing folder along the user's log folder path with mode 0700, ignoring failures,
 * and returns that path ending in "/".
 */
#include "updater/StateFolder.h"

#include "base/UserFolders.h"
#include "platform/base/Path.h"

#include <sys/stat.h>

std::string UserStateFolder()
{
    const std::string folder = platform::ToPosixPath(UserFolderPath(UserFolder::kLog)) + "/";
    for (size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1))
        mkdir(folder.substr(0, slash).c_str(), 0700);
    return folder;
}
