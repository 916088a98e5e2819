#include "updater/InterruptedUpdate.h"

#include "updater/CommitRecord.h"
#include "updater/FileUtil.h"
#include "updater/InstallationLock.h"
#include "updater/LeftoverNote.h"
#include "updater/SealedFile.h"
#include "updater/SharedFolder.h"
#include "updater/UpdaterLog.h"
#include "updater/WorkingFiles.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Exists(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// A record that cannot be settled is reported once per run, however often it is met.
void ReportUnsettled(const std::string& install, const std::string& why)
{
    static std::mutex lock;
    static std::set<std::string> reported;
    std::lock_guard hold(lock);
    if (reported.insert(install + "\n" + why).second)
        LOG(ERROR) << "the interrupted update of " << install << " cannot be settled: " << why << ". "
                   << UnsettledUpdateAdvice(install);
}

// True when text holds name as a whole field of a record line (a file's working name, or the last
// part of a name listed for removal).
bool NamedIn(const std::string& text, const std::string& name)
{
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        const size_t after = at + name.size();
        if (at > 0 && (text[at - 1] == '\t' || text[at - 1] == '/')
            && (after == text.size() || text[after] == '\t' || text[after] == '\n'))
            return true;
    }
    return false;
}

std::string LeafOf(const std::string& relative)
{
    return relative.substr(relative.rfind('/') + 1);  // npos + 1 is 0
}

// Keeps every later update out: reported, and what the record names of the files left noted, so
// that once the user has removed the record the next start can take those away.
bool Refuse(const std::string& install, const std::string& why, const std::vector<WorkingFile>& left,
            const std::string& recordText)
{
    ReportUnsettled(install, why);
    std::vector<WorkingFile> named;
    for (const WorkingFile& file : left) {
        if (NamedIn(recordText, LeafOf(file.name)))
            named.push_back(file);
    }
    leftover_note::Write(install, named);
    return false;
}

// The working files of what an update left: those beside the installed file they stand for, and
// those the record names. A file of the user's that merely ends like one ("notes.vkold" with no
// "notes", which no record names) is none of them.
std::vector<WorkingFile> LeftByAnUpdate(const std::string& install, const std::string& recordText)
{
    std::vector<WorkingFile> left;
    for (WorkingFile& file : WorkingFilesIn(install)) {
        if (file.beside || NamedIn(recordText, LeafOf(file.name)))
            left.push_back(std::move(file));
    }
    return left;
}

// A working file that may hold the only copy of an installed file: an old file set aside, or one
// just exchanged; not a second name of the installed file, nor a new copy of a file that is not
// installed.
bool MayHoldACopy(const WorkingFile& file)
{
    return !file.SecondName() && !(file.Fresh() && !file.beside);
}

// True when a reinstall has gone over what the update left: each working file that may hold a copy
// stands beside its installed file, which was written after it and after the record.
bool ReinstalledOver(const std::vector<WorkingFile>& left, const struct stat& record)
{
    bool copies = false;
    for (const WorkingFile& file : left) {
        if (!MayHoldACopy(file))
            continue;
        if (!file.beside || !S_ISREG(file.stem.st_mode) || !ChangedAfter(file.stem.st_ctim, file.self.st_ctim)
            || !ChangedAfter(file.stem.st_ctim, record.st_ctim))
            return false;
        copies = true;
    }
    return copies;
}

// Removes the record and the working files (each is one of those the interrupted update left) once
// nothing can need them; true when every one has gone.
bool RemoveLeft(const std::string& install, const std::vector<WorkingFile>& left)
{
    bool complete = true;
    for (const WorkingFile& file : left) {
        const std::string path = install + "/" + file.name;
        if (unlink(path.c_str()) != 0 && errno != ENOENT) {
            LOG(ERROR) << path << " cannot be removed: " << std::strerror(errno);
            complete = false;
        }
    }
    const std::string record = install + "/" + CommitRecord::kFileName;
    if (unlink(record.c_str()) != 0 && rmdir(record.c_str()) != 0 && errno != ENOENT) {
        LOG(ERROR) << record << " cannot be removed: " << std::strerror(errno);
        return false;
    }
    return CommitRecord::Remove(install) && leftover_note::Remove(install) && complete;
}

// A record that cannot be read tells nothing: where no working file that may hold a copy of an
// installed file is left, nothing can be lost and the record goes with what the update left;
// otherwise it stays, reported.
bool SettleUnreadable(const std::string& install, const std::string& why, const std::vector<WorkingFile>& left,
                      const std::string& recordText)
{
    for (const WorkingFile& file : left) {
        if (MayHoldACopy(file))
            return Refuse(install, why + ", and " + install + "/" + file.name + " is left from an update", left, recordText);
    }
    if (!RemoveLeft(install, left))
        return Refuse(install, why + ", and it cannot be removed", left, recordText);
    LOG(WARNING) << why << ": no copy of an installed file is left in " << install << ", so it was removed"
                 << (left.empty() ? "" : " with the working files of the update");
    return true;
}

bool SettleRecord(const std::string& install, const CommitRecord& record, std::vector<std::string>& carried,
                  const std::vector<WorkingFile>& left, const std::string& recordText)
{
    const bool finish = record.state == CommitRecord::State::kDone;
    LOG(WARNING) << "an update of " << install << " was interrupted: "
                 << (finish ? "removing the old files it replaced" : "putting the old files back");
    if (record.Settle(install)) {
        CommitRecord::Remove(install);
        leftover_note::Prune(install);
        LOG(INFO) << "the installation " << install << " is whole again";
        return true;
    }
    if (finish) {
        leftover_note::Prune(install);
        carried = record.LeftToRemove(install);
        LOG(WARNING) << "the installation " << install << " is whole; " << carried.size()
                     << " old file(s) cannot be removed yet and stay listed";
        return true;
    }
    return Refuse(install, "some old files could not be put back (see above)", left, recordText);
}

}  // namespace

bool SettleLeftovers(const std::string& install, std::vector<std::string>& carried)
{
    const std::string path = install + "/" + CommitRecord::kFileName;
    struct stat recordInfo {};
    if (lstat(path.c_str(), &recordInfo) != 0) {
        // A note without its record: the user removed the record, as the log advises where the
        // installation is known to be whole, and what that update left beside it can go.
        leftover_note::RemoveBesideInstalled(install);
        return CommitRecord::Remove(install);  // at most a record cut short while it was written
    }
    std::string text, unread;
    ReadOwnFile(install, CommitRecord::kFileName, text, unread);  // to know what it names, where it can be read at all
    const std::vector<WorkingFile> left = LeftByAnUpdate(install, text);
    // Another user's record is none of this run's, whatever was written since.
    if (SharedFolder(install).Trusts(recordInfo) && ReinstalledOver(left, recordInfo)) {
        if (!RemoveLeft(install, left))
            return Refuse(install, path + " is left from an update that a reinstall has gone over, and not all of it can be removed", left, text);
        LOG(WARNING) << path << " and " << left.size() << " working file(s) were left from an interrupted update that a "
                     << "reinstall has since gone over (each installed file beside them was written later): removed";
        return true;
    }
    CommitRecord record;
    std::string why;
    if (!CommitRecord::Read(install, record, why))
        return SettleUnreadable(install, why, left, text);
    if (!record.sealed && !record.ProvenByFiles(install, why))
        return Refuse(install, why + " (a record of the previous release, which has no end line, is settled only where the files show it whole)", left, text);
    return SettleRecord(install, record, carried, left, text);
}

std::string UnsettledUpdateAdvice(const std::string& install)
{
    const std::string record = install + "/" + CommitRecord::kFileName;
    return "No update is applied until the installation is whole. To repair it, unpack a clean copy of the program over "
        + install + ": the next start of the updater then removes " + record
        + " and the .vkold and .vknew files the interrupted update left. Where the installation is known to be whole, "
          "removing " + record + " is enough: the next start of the updater then removes those files";
}

bool RecoverInterruptedUpdate(const std::wstring& installFolder)
{
    const std::string install = WideToAnsi(installFolder);
    // A lock file alone is what a run killed before its commit leaves: taking and releasing the
    // lock removes it.
    const std::string record = install + "/" + CommitRecord::kFileName;
    if (!Exists(record) && !Exists(record + ".tmp") && !Exists(install + "/" + InstallationLock::kFileName)
        && !Exists(install + "/" + leftover_note::kFileName))
        return true;
    InstallationLock lock(install);
    if (!lock.Held()) {
        LOG(WARNING) << "the installation is not checked for an interrupted update: " << lock.Reason();
        return true;  // the holder settles it
    }
    std::vector<std::string> carried;
    return SettleLeftovers(install, carried);
}
