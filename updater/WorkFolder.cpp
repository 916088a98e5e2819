/*
 * Gives each run a fresh private folder under the temporary folder, and removes earlier runs'
 * folders that no run holds. Both paths go through LockFolder, which takes a non-blocking
 * exclusive flock on the opened folder. The constructor keeps that descriptor until the
 * destructor, so the folder stays locked while the run lives. A killed run's lock ends with its
 * process, which leaves its folder for the next start's clean-up.
 */
#include "updater/WorkFolder.h"

#include "updater/FileUtil.h"
#include "updater/UpdaterLog.h"
#include "platform/WinBase.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kPrefix = "vkupdate-";
constexpr size_t kNameLength = 15;  // the prefix and mkdtemp's six characters

bool IsPrivateFolder(const struct stat& info)
{
    return S_ISDIR(info.st_mode) && info.st_uid == getuid() && (info.st_mode & 0777) == 0700;
}

// Opens and locks the folder at path when it is this user's private folder and no run holds it;
// -1 otherwise.
int LockFolder(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat held {}, named {};
    if (fd < 0)
        return -1;
    // The lstat after the lock checks that the name still leads to the locked folder, not to a
    // link or another folder put there since the open.
    if (fstat(fd, &held) == 0 && IsPrivateFolder(held) && flock(fd, LOCK_EX | LOCK_NB) == 0
        && lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
        return fd;
    close(fd);
    return -1;
}

// The temporary folder, ending in "/"; empty when there is none.
std::string TempFolder()
{
    wchar_t buffer[MAX_PATH] = L"";
    const DWORD length = GetTempPathW(MAX_PATH, buffer);
    // A path that does not fit MAX_PATH is treated as having no temporary folder.
    return length == 0 || length >= MAX_PATH ? std::string() : WideToAnsi(buffer);
}

}  // namespace

void RemoveStaleWorkFolders()
{
    const std::string temp = TempFolder();
    DIR* folder = temp.empty() ? nullptr : opendir(temp.c_str());
    if (!folder)
        return;
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        // Only names of the prefix plus six more characters, such as "vkupdate-a1B2c3", are
        // candidates.
        if (name.size() != kNameLength || name.compare(0, std::strlen(kPrefix), kPrefix) != 0)
            continue;
        const int fd = LockFolder(temp + name);
        if (fd < 0)
            continue;
        std::error_code ignored;
        std::filesystem::remove_all(temp + name, ignored);
        close(fd);
    }
    closedir(folder);
}

WorkFolder::WorkFolder()
{
    const std::string temp = TempFolder();
    if (temp.empty())
        return;
    // Another run's clean-up may take a folder between its making and its locking: make another.
    for (int attempt = 0; attempt < 5 && m_fd < 0; ++attempt) {
        std::string pattern = temp + kPrefix + "XXXXXX";
        // Only a lost lock is retried; a failed mkdtemp ends the attempt at once.
        if (!mkdtemp(pattern.data())) {
            LOG(ERROR) << "no work folder: " << pattern << " cannot be made (" << std::strerror(errno) << ")";
            return;
        }
        m_fd = LockFolder(pattern);
        if (m_fd >= 0)
            m_path = AnsiToWide(pattern) + L"/";
    }
    if (m_fd < 0)
        LOG(ERROR) << "no work folder: none made in " << temp << " stays a private folder of this user";
}

WorkFolder::~WorkFolder()
{
    if (m_fd < 0)
        return;
    std::error_code ignored;
    // The folder is removed before its descriptor closes, so no other run can lock it in the
    // meantime.
    std::filesystem::remove_all(std::filesystem::path(WideToAnsi(m_path)), ignored);
    close(m_fd);
}
