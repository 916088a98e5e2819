#include "updater/WorkingFiles.h"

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
    std::error_code error;
    // Links to folders are not followed, and a link itself is never one of the apply's files.
    for (fs::recursive_directory_iterator it(installFolder, error), end; !error && it != end; it.increment(error)) {
        const std::string leaf = it->path().filename().string();
        const std::string stem = StemOfWorkingName(leaf);
        WorkingFile file;
        if (stem.empty() || lstat(it->path().c_str(), &file.self) != 0 || !(S_ISREG(file.self.st_mode) || S_ISLNK(file.self.st_mode)))
            continue;
        file.name = it->path().lexically_relative(installFolder).string();
        file.beside = lstat((it->path().parent_path() / stem).c_str(), &file.stem) == 0;
        found.push_back(std::move(file));
    }
    return found;
}
