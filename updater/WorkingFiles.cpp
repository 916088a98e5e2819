#include "updater/WorkingFiles.h"

#include "updater/InstallationWalk.h"

#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr const char* kSuffixes[] = { ".vkold", ".vknew" };

// The suffix of a working name ("<name>.vkold3" gives ".vkold"), or null.
const char* WorkingSuffix(const std::string& leaf)
{
    const size_t end = leaf.find_last_not_of("0123456789") + 1;
    for (const char* suffix : kSuffixes) {
        const size_t length = std::strlen(suffix);
        if (end > length && leaf.compare(end - length, length, suffix) == 0)
            return suffix;
    }
    return nullptr;
}

}  // namespace

std::string StemOfWorkingName(const std::string& leaf)
{
    const char* suffix = WorkingSuffix(leaf);
    if (!suffix)
        return std::string();
    return leaf.substr(0, leaf.find_last_not_of("0123456789") + 1 - std::strlen(suffix));
}

bool WorkingFile::Fresh() const
{
    const char* suffix = WorkingSuffix(fs::path(name).filename().string());
    return suffix && std::strcmp(suffix, ".vknew") == 0;
}

std::vector<WorkingFile> WorkingFilesIn(const std::string& installFolder)
{
    std::vector<WorkingFile> found;
    // Links to folders are not followed, and a link itself is never one of the apply's files. A
    // folder that cannot be listed holds none that can be seen: the walk goes on past it.
    WalkFolder(installFolder, [&](const std::string& relative, const struct stat& info) {
        const std::string leaf = fs::path(relative).filename().string(), stem = StemOfWorkingName(leaf);
        if (stem.empty() || !(S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)))
            return true;
        WorkingFile file { relative, info };
        file.beside = lstat((fs::path(installFolder) / relative).parent_path().append(stem).c_str(), &file.stem) == 0;
        found.push_back(std::move(file));
        return true;
    });
    return found;
}
