#include "updater/InterruptedUpdate.h"

#include "updater/CommitRecord.h"
#include "updater/EarlierLibraries.h"
#include "updater/EndSignals.h"
#include "updater/FileUtil.h"
#include "updater/InstallationLock.h"
#include "updater/LeftoverNote.h"
#include "updater/SealedFile.h"
#include "updater/SharedFolder.h"
#include "updater/UpdaterLog.h"
#include "updater/WorkingFiles.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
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

std::string FolderPart(const std::string& relative)
{
    const size_t slash = relative.rfind('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash + 1);
}

std::string LeafPart(const std::string& relative)
{
    return relative.substr(relative.rfind('/') + 1);  // npos + 1 is 0
}

// The working files a record's text names as the update's own: the aside and new names of each of
// its files, and the names it lists for removal, each read from its own line, so that a record
// damaged elsewhere still tells which files are the update's and which a user's (a user's
// "notes.vkold" beside "notes" is named by no record), and which new file is which.
struct NamedByRecord {
    std::set<std::string> names;             // relative
    std::map<std::string, ino_t> freshIds;   // relative new name: the inode of the update's new file
};

// Read a line at a time, whatever the record's size, and only what names one of the working files
// there is kept. A record that is not this user's (or the group's) names nothing.
NamedByRecord NamesIn(const std::string& install, const std::vector<WorkingFile>& working)
{
    std::set<std::string> present;
    for (const WorkingFile& file : working)
        present.insert(file.name);
    NamedByRecord named;
    const auto take = [&](const std::string& line) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, '\t');)
            fields.push_back(field);
        const auto name = [&](const std::string& relative) { return present.count(relative) && named.names.insert(relative).first != named.names.end(); };
        if (fields.size() == 2 && fields[0] == "R" && CommitRecord::IsAsideName(fields[1]))
            name(fields[1]);
        if ((fields.size() != 5 && fields.size() != 7) || fields[0] != "F")  // with a digest or without
            return true;
        const std::string folder = FolderPart(fields[1]), leaf = LeafPart(fields[1]);
        if (!fields[2].empty() && StemOfWorkingName(fields[2]) == leaf)
            name(folder + fields[2]);
        if (StemOfWorkingName(fields[3]) == leaf && name(folder + fields[3]))
            named.freshIds[folder + fields[3]] = static_cast<ino_t>(std::strtoull(fields[4].c_str(), nullptr, 10));
        return true;
    };
    OwnLines lines;
    std::string unread;
    if (ReadOwnLines(install, CommitRecord::kFileName, CommitRecord::kLongestLine, take, lines, unread))
        take(lines.last);
    return named;
}

// The working files of the installation that the record names: those of the update it records,
// and nothing else.
std::vector<WorkingFile> LeftByTheUpdate(const std::string& install, const NamedByRecord& named)
{
    std::vector<WorkingFile> left;
    for (WorkingFile& file : WorkingFilesIn(install)) {
        if (named.names.count(file.name))
            left.push_back(std::move(file));
    }
    return left;
}

// The same bytes, or for two links the same target.
bool SameContent(const std::string& a, const std::string& b)
{
    struct stat first {}, second {};
    if (lstat(a.c_str(), &first) != 0 || lstat(b.c_str(), &second) != 0)
        return false;
    if (S_ISLNK(first.st_mode) || S_ISLNK(second.st_mode)) {
        std::error_code error;
        return S_ISLNK(first.st_mode) && S_ISLNK(second.st_mode)
            && std::filesystem::read_symlink(a, error) == std::filesystem::read_symlink(b, error) && !error;
    }
    if (!S_ISREG(first.st_mode) || !S_ISREG(second.st_mode) || first.st_size != second.st_size)
        return false;
    std::ifstream one(a, std::ios::binary), other(b, std::ios::binary);
    char left[65536], right[65536];
    while (one && other) {
        one.read(left, sizeof left);
        other.read(right, sizeof right);
        if (one.gcount() != other.gcount() || std::memcmp(left, right, static_cast<size_t>(one.gcount())) != 0)
            return false;
    }
    return one.eof() && other.eof();
}

// A working file that may hold the only copy of something: not a second name of its installed file,
// not the update's own new file (the inode its record gave it, or a new file of a name that is not
// installed), and not the same as the installed file beside it. Only such a file needs the record.
bool HoldsWhatIsNotInstalled(const std::string& install, const WorkingFile& file, const NamedByRecord& named)
{
    if (file.SecondName())
        return false;
    if (file.Fresh()) {
        const auto written = named.freshIds.find(file.name);
        if (!file.beside || (written != named.freshIds.end() && written->second == file.self.st_ino))
            return false;
    }
    const std::string stem = install + "/" + FolderPart(file.name) + StemOfWorkingName(LeafPart(file.name));
    return !(file.beside && SameContent(install + "/" + file.name, stem));
}

// Keeps every later update out: reported, and what the record names of the files left noted, so
// that once the user has removed the record the next start can take those away.
bool Refuse(const std::string& install, const std::string& why, const std::vector<WorkingFile>& left)
{
    ReportUnsettled(install, why);
    leftover_note::Write(install, left);
    return false;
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

// A record that cannot be settled (unreadable, or its files no longer as it left them: a copy of
// the program unpacked over them) is needed only while a file the update may have left holds
// something the installation does not: otherwise it goes with the working files it names, which the
// installation holds too. Where the record's names may be incomplete (it cannot be read whole),
// every working file beside an installed file may be the update's, and keeps the record while it
// holds something of its own; only those the record names are ever removed. Another user's record
// is none of this run's. Otherwise it stays, reported.
bool RemoveUnlessNeeded(const std::string& install, const std::string& why, bool trusted, bool namesWhole)
{
    std::vector<WorkingFile> working = WorkingFilesIn(install);
    const NamedByRecord named = NamesIn(install, working);
    std::vector<WorkingFile> left;
    for (WorkingFile& file : working) {
        const bool ours = named.names.count(file.name) > 0;
        if (!ours && (namesWhole || !file.beside))
            continue;
        // A new file that is a second name of its target is a file the update placed where none
        // stood, which stays or goes by the record's state; one the record no longer names, it
        // can no longer account for.
        const bool placed = file.SecondName() && (file.Fresh() || !ours);
        if (placed || HoldsWhatIsNotInstalled(install, file, named))
            return Refuse(install, why + ", and " + install + "/" + file.name + " is left from an update", LeftByTheUpdate(install, named));
        if (ours)
            left.push_back(std::move(file));
    }
    if (!trusted)
        return Refuse(install, why, left);
    if (!RemoveLeft(install, left))
        return Refuse(install, why + ", and it cannot be removed", left);
    LOG(WARNING) << why << ": no copy of an installed file is left in " << install
                 << " that the installation does not hold too, so it was removed"
                 << (left.empty() ? "" : " with the working files of the update");
    return true;
}

// Settles a record that can be read; true when the installation is whole again.
bool SettleRecord(const std::string& install, const CommitRecord& record, std::vector<std::string>& carried,
                  std::string& why)
{
    const bool finish = record.state == CommitRecord::State::kDone;
    LOG(WARNING) << "an update of " << install << " was interrupted: "
                 << (finish ? "removing the old files it replaced" : "putting the old files back");
    const bool settled = record.Settle(install);
    if (finish)  // the update is whole: what earlier builds left of its libraries may go
        RemoveEarlierLibraries(install, record.Targets(), EndRequested);
    if (settled) {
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
    why = install + "/" + CommitRecord::kFileName + " cannot be settled: some old files could not be put back (see above)";
    return false;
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
    const bool trusted = SharedFolder(install).Trusts(recordInfo);
    CommitRecord record;
    std::string why;
    if (!CommitRecord::Read(install, record, why))
        return RemoveUnlessNeeded(install, why, trusted, false);
    if (!record.sealed && !record.ProvenByFiles(install, why))
        return Refuse(install, why + " (a record of the previous release, which has no end line, is settled only where the files show it whole)",
                      LeftByTheUpdate(install, NamesIn(install, WorkingFilesIn(install))));
    // A user who cannot read a file that the update placed cannot tell whether it was changed since:
    // nothing is touched, and the record waits for one who can.
    if (const std::string reason = record.LeftToAReader(install); !reason.empty()) {
        ReportUnsettled(install, reason);
        return false;
    }
    if (SettleRecord(install, record, carried, why))
        return true;
    return RemoveUnlessNeeded(install, why, trusted, true);
}

std::string UnsettledUpdateAdvice(const std::string& install)
{
    const std::string record = install + "/" + CommitRecord::kFileName;
    return "No update is applied until the installation is whole. To repair it, unpack a clean copy of the release that "
           "was installed before the update over " + install + ": the next start of the updater then removes " + record
        + " and the .vkold and .vknew files the interrupted update left, once each holds what is installed. Where the "
          "installation is known to be whole, removing " + record + " is enough: the next start of the updater then "
          "removes those files";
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
