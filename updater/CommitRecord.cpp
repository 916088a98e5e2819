#include "updater/CommitRecord.h"

#include "updater/ApplyZipUpdate.h"
#include "updater/FileUtil.h"
#include "updater/SharedFolder.h"
#include "updater/UpdaterLog.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kStateNames[] = { "prepare", "commit", "done" };

std::string FolderPart(const std::string& relative)
{
    const size_t slash = relative.rfind('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash + 1);
}

bool Stat(const std::string& path, struct stat& info)
{
    return lstat(path.c_str(), &info) == 0;
}

bool Exists(const std::string& path)
{
    struct stat info {};
    return Stat(path, info);
}

// A name that cannot be there (too long, or under something that is not a folder) is not there.
bool RemoveIfThere(const std::string& path)
{
    if (unlink(path.c_str()) == 0 || errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG)
        return true;
    LOG(ERROR) << path << " cannot be removed: " << std::strerror(errno);
    return false;
}

// A name read back from the record must stay inside the installation, like an item's name. It is
// judged whole: a name that is not valid text would be judged by the part before its first bad
// byte only, so it is refused.
bool SafeRelative(const std::string& name)
{
    const std::wstring wide = AnsiToWide(name);
    return WideToAnsi(wide) == name && IsSafeItemName(wide);
}

bool SafeLeaf(const std::string& name)
{
    return name.empty() || (SafeRelative(name) && name.find('/') == std::string::npos);
}

bool WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

// An "F" line of an older updater has no fifth field: its new files are known by name only.
bool ReadFileLine(const std::vector<std::string>& fields, CommitRecord& record)
{
    if ((fields.size() != 4 && fields.size() != 5) || !SafeRelative(fields[1]) || !SafeLeaf(fields[2])
        || !SafeLeaf(fields[3]) || fields[3].empty())
        return false;
    CommitRecord::File file { fields[1], fields[2], fields[3] };
    if (fields.size() == 5) {
        char* end = nullptr;
        file.freshId = std::strtoull(fields[4].c_str(), &end, 10);
        if (fields[4].empty() || *end != '\0')
            return false;
    }
    record.files.push_back(std::move(file));
    return true;
}

bool ReadLine(const std::vector<std::string>& fields, CommitRecord& record)
{
    if (fields.empty())
        return false;
    if (fields[0] == "F")
        return ReadFileLine(fields, record);
    if (fields.size() != 2 || !SafeRelative(fields[1]))
        return false;
    if (fields[0] == "D")
        record.createdFolders.push_back(fields[1]);
    else if (fields[0] == "R")
        record.removeLater.push_back(fields[1]);
    else
        return false;
    return true;
}

}  // namespace

bool CommitRecord::Write(const std::string& installFolder) const
{
    std::ostringstream text;
    text << kStateNames[static_cast<int>(state)] << "\n";
    for (const std::string& folder : createdFolders)
        text << "D\t" << folder << "\n";
    for (const File& file : files)
        text << "F\t" << file.target << "\t" << file.aside << "\t" << file.fresh << "\t" << file.freshId << "\n";
    for (const std::string& name : removeLater)
        text << "R\t" << name << "\n";
    const std::string path = installFolder + "/" + kFileName;
    const std::string temporary = path + ".tmp";
    unlink(temporary.c_str());
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = SharedFolder(installFolder).AdoptOwnFile(fd) && WriteAll(fd, text.str()) && fsync(fd) == 0;
    const int error = errno;
    close(fd);
    if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
        const int failure = written ? errno : error;
        unlink(temporary.c_str());
        errno = failure;
        return false;
    }
    const int folder = open(installFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return true;
}

bool CommitRecord::Read(const std::string& installFolder, CommitRecord& record, std::string& why)
{
    std::string content;
    const std::string path = installFolder + "/" + kFileName;
    struct stat info {};
    if (!Stat(path, info)) {
        why = path + " cannot be read: " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode) || !SharedFolder(installFolder).Trusts(info)) {
        why = path + (S_ISREG(info.st_mode) ? " belongs to another user" : " is not a file");
        return false;
    }
    if (!ReadWholeFile(path, content)) {
        why = path + " cannot be read: " + std::strerror(errno);
        return false;
    }
    std::istringstream lines(content);
    std::string line;
    std::getline(lines, line);
    record = CommitRecord {};
    bool known = false;
    for (int state = 0; state < 3; ++state) {
        if (line == kStateNames[state]) {
            record.state = static_cast<State>(state);
            known = true;
        }
    }
    while (known && std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, '\t');)
            fields.push_back(field);
        if (line.size() && line.back() == '\t')
            fields.push_back(std::string());
        known = ReadLine(fields, record);
    }
    if (!known)
        why = path + " is not a record of an update";
    return known;
}

bool CommitRecord::Remove(const std::string& installFolder)
{
    const std::string path = installFolder + "/" + kFileName;
    return RemoveIfThere(path + ".tmp") && RemoveIfThere(path);  // the first: a write that was cut short
}

bool CommitRecord::Settle(const std::string& installFolder) const
{
    if (state != State::kDone)
        return Undo(installFolder);
    bool complete = true;
    for (const std::string& name : LeftToRemove(installFolder))
        complete = RemoveIfThere(installFolder + "/" + name) && complete;
    return complete;
}

std::vector<std::string> CommitRecord::LeftToRemove(const std::string& installFolder) const
{
    std::vector<std::string> left;
    for (const File& file : files) {
        const std::string aside = FolderPart(file.target) + file.aside;
        if (!file.aside.empty() && Exists(installFolder + "/" + aside))
            left.push_back(aside);
    }
    for (const std::string& name : removeLater) {
        if (Exists(installFolder + "/" + name))
            left.push_back(name);
    }
    return left;
}

bool CommitRecord::Undo(const std::string& installFolder) const
{
    bool complete = true;
    for (auto it = files.rbegin(); it != files.rend(); ++it)
        complete = UndoFile(installFolder, *it) && complete;
    for (auto it = createdFolders.rbegin(); it != createdFolders.rend(); ++it)
        rmdir((installFolder + "/" + *it).c_str());
    return complete;
}

bool CommitRecord::UndoFile(const std::string& installFolder, const File& file) const
{
    const std::string folder = installFolder + "/" + FolderPart(file.target);
    const std::string target = installFolder + "/" + file.target, fresh = folder + file.fresh;
    const std::string aside = file.aside.empty() ? std::string() : folder + file.aside;
    struct stat installed {}, written {}, old {};
    const bool hasTarget = Stat(target, installed), hasFresh = Stat(fresh, written);
    const bool hasAside = !aside.empty() && Stat(aside, old);
    // Known by its inode, the new file is placed once it is at the target; a record without
    // inodes moved the old file away first, so its new file was placed once its name was gone.
    const bool placed = state == State::kCommit
        && (file.freshId ? hasTarget && installed.st_ino == file.freshId : !hasFresh);
    if (placed && aside.empty())
        return RemoveIfThere(target);
    if (placed) {
        // Right after the exchange the old file is still under the fresh name.
        const bool oldUnderFresh = file.freshId && hasFresh && written.st_ino != file.freshId;
        const std::string& from = oldUnderFresh ? fresh : aside;
        if (!oldUnderFresh && !hasAside)
            errno = ENOENT;
        else if (rename(from.c_str(), target.c_str()) == 0)
            return true;
        LOG(ERROR) << target << " restore fail " << errno << ": the old file is kept as " << from;
        return false;
    }
    bool complete = true;
    if (hasFresh && (file.freshId == 0 || written.st_ino == file.freshId))
        complete = RemoveIfThere(fresh);
    if (!hasAside)
        return complete;
    if (hasTarget && installed.st_ino == old.st_ino)
        return RemoveIfThere(aside) && complete;  // a second name of the old file
    // Something else took the target's place: the old file stays aside rather than be lost.
    if (hasTarget || rename(aside.c_str(), target.c_str()) != 0) {
        LOG(ERROR) << target << " restore fail " << (hasTarget ? EEXIST : errno) << ": the old file is kept as " << aside;
        return false;
    }
    return complete;
}
