#include "updater/LeftoverNote.h"

#include "updater/SealedFile.h"
#include "updater/UpdaterLog.h"

#include <cerrno>
#include <cstring>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Noted {
    std::string name;  // relative
    ino_t inode { 0 };
};

std::vector<Noted> ReadNote(const std::string& installFolder)
{
    std::vector<Noted> noted;
    std::string text, body, why;
    if (!ReadOwnFile(installFolder, leftover_note::kFileName, text, why) || !Unseal(text, body))
        return noted;
    std::istringstream lines(body);
    for (std::string line; std::getline(lines, line);) {
        const size_t tab = line.rfind('\t');
        if (tab == std::string::npos)
            continue;
        noted.push_back({ line.substr(0, tab), static_cast<ino_t>(std::strtoull(line.c_str() + tab + 1, nullptr, 10)) });
    }
    return noted;
}

void WriteNote(const std::string& installFolder, const std::vector<Noted>& noted)
{
    if (noted.empty()) {
        leftover_note::Remove(installFolder);
        return;
    }
    std::string body;
    for (const Noted& file : noted)
        body += file.name + "\t" + std::to_string(file.inode) + "\n";
    if (!WriteSealedFile(installFolder, leftover_note::kFileName, body))
        LOG(ERROR) << installFolder << "/" << leftover_note::kFileName << " cannot be written: " << std::strerror(errno);
}

// True while the noted file is still there, the very file noted.
bool StillThere(const std::string& installFolder, const Noted& file)
{
    struct stat info {};
    return lstat((installFolder + "/" + file.name).c_str(), &info) == 0 && (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode))
        && info.st_ino == file.inode;
}

std::string FolderOf(const std::string& relative)
{
    const size_t slash = relative.rfind('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash + 1);
}

// The installed file a noted one stands for: the stem of its working name, also for an old file
// moved aside once more, whose name then has a tick count and "_" before it.
std::string StemOfNoted(const std::string& leaf)
{
    const size_t mark = leaf.find('_');
    const bool movedAgain = mark != std::string::npos && mark > 0
        && leaf.find_first_not_of("0123456789abcdef") == mark;
    return StemOfWorkingName(movedAgain ? leaf.substr(mark + 1) : leaf);
}

// An installed file: a regular file, or a link where one stands at an item's name.
bool IsInstalledFile(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode));
}

// Removes each noted file that is still there, the very file noted, and whose installed file (its
// stem, relative) is one of those chosen; drops from the note what is gone.
template <typename Chosen>
void RemoveWhere(const std::string& installFolder, const Chosen& chosen, const char* why)
{
    std::vector<Noted> kept;
    for (const Noted& file : ReadNote(installFolder)) {
        if (!StillThere(installFolder, file))
            continue;
        const std::string folder = FolderOf(file.name);
        if (!chosen(folder + StemOfNoted(file.name.substr(folder.size())))) {
            kept.push_back(file);
            continue;
        }
        const std::string path = installFolder + "/" + file.name;
        if (unlink(path.c_str()) == 0) {
            LOG(INFO) << path << " removed: " << why;
        } else {
            LOG(ERROR) << path << " cannot be removed: " << std::strerror(errno);
            kept.push_back(file);
        }
    }
    WriteNote(installFolder, kept);
}

}  // namespace

namespace leftover_note {

void Write(const std::string& installFolder, const std::vector<WorkingFile>& files)
{
    std::vector<Noted> noted;
    for (const WorkingFile& file : files)
        noted.push_back({ file.name, file.self.st_ino });
    WriteNote(installFolder, noted);
}

void RemoveBeside(const std::string& installFolder, const std::vector<std::string>& targets)
{
    const std::set<std::string> placed(targets.begin(), targets.end());
    RemoveWhere(installFolder, [&](const std::string& installed) { return placed.count(installed) > 0; },
                "an interrupted update left it beside a file this update replaced");
}

void RemoveBesideInstalled(const std::string& installFolder)
{
    RemoveWhere(installFolder, [&](const std::string& installed) { return IsInstalledFile(installFolder + "/" + installed); },
                "an interrupted update left it beside the installed file, and its record has been removed");
}

void Prune(const std::string& installFolder)
{
    RemoveBeside(installFolder, {});
}

bool Remove(const std::string& installFolder)
{
    const std::string path = installFolder + "/" + kFileName;
    for (const std::string& name : { path + ".tmp", path }) {
        if (unlink(name.c_str()) != 0 && errno != ENOENT) {
            LOG(ERROR) << name << " cannot be removed: " << std::strerror(errno);
            return false;
        }
    }
    return true;
}

}  // namespace leftover_note
