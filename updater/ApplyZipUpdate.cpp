#include "updater/ApplyZipUpdate.h"

#include "updater/CommitRecord.h"
#include "updater/EarlierLibraries.h"
#include "updater/EndSignals.h"
#include "updater/FileUtil.h"
#include "updater/InstallationLock.h"
#include "updater/InterruptedUpdate.h"
#include "updater/LeftoverNote.h"
#include "updater/ProgramLibraries.h"
#include "updater/SharedFolder.h"
#include "updater/UpdaterLog.h"
#include "updater/UpdaterSettings.h"
#include "ui/core/ZipArchiveReader.h"
#include "platform/WinBase.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <cwctype>
#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace SkinUI;

namespace {

constexpr DWORD kDirectoryAttribute = FILE_ATTRIBUTE_DIRECTORY;
// A link item: what the packer stores for a symbolic link.
constexpr DWORD kLinkAttribute = FILE_ATTRIBUTE_REPARSE_POINT;
// Room left on a file system beyond what the update itself needs (its log, the record).
constexpr uint64_t kSpareBytes = uint64_t(1) << 20;

struct ArchiveItem {
    int index { 0 };
    std::wstring name;    // "/" separated, no trailing "/"
    bool isFolder { false };
    bool isLink { false };
    uint64_t size { 0 };  // as the archive declares it
};

struct PlannedFile {
    std::string staged;
    mode_t mode { 0644 };
    bool existed { false };
};

void LogAs(const char* unit, int line, const std::string& text)
{
    google::LogMessage(unit, line, google::GLOG_INFO).stream() << text;
}

// The reader's text, and what it means where its own text names no cause.
std::string ZipText(DWORD code, int error = 0)
{
    wchar_t text[128];
    FormatZipMessage(code, text, 128);
    std::string line = WideToAnsi(text);
    if (code == kZipFlateError)
        line += " (the item's data is damaged: it does not match its checksum or cannot be inflated)";
    else if ((code == kZipWriteFailed || code == kZipNoFile) && error != 0)
        line += std::string(" (") + std::strerror(error) + ")";
    return line;
}

bool SameDevice(const std::string& a, const std::string& b)
{
    struct stat first {}, second {};
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev;
}

uint64_t FreeBytes(const std::string& folder)
{
    struct statvfs info {};
    if (statvfs(folder.c_str(), &info) != 0)
        return 0;
    return uint64_t(info.f_bavail) * info.f_frsize;
}

// Copies from into a new file to (never through a link); nothing is left at to on failure.
bool CopyNew(const std::string& from, const std::string& to)
{
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool ok = out >= 0 && CopyOpenFile(in, out);
    int error = errno;
    if (out >= 0 && close(out) != 0 && ok) {
        ok = false;
        error = errno;
    }
    close(in);
    if (!ok && out >= 0)
        unlink(to.c_str());
    errno = error;
    return ok;
}

// The staged file is not needed afterwards: moving it is enough where both folders share a file
// system, and copying covers the rest. Neither ever replaces a file at to.
bool MoveOrCopy(const std::wstring& from, const std::wstring& to)
{
    const std::string source = WideToAnsi(from), target = WideToAnsi(to);
    if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EXDEV)
        return false;
    return CopyNew(source, target);
}

// Names that land on one file (case and separators aside) give one key.
std::wstring ItemKey(const std::wstring& name)
{
    std::wstring key = name;
    for (wchar_t& ch : key)
        ch = ch == L'\\' ? L'/' : static_cast<wchar_t>(std::towlower(ch));
    return key;
}

// The longest name the apply gives a file beside its target: ".vknew" or ".vkold" with a number
// that keeps it unique, or a tick count and "_" before it when it cannot be removed.
constexpr size_t kWorkingNameSpare = 24;

// The names the updater keeps in the installation: an item there would be lost to the record or
// the lock, or would replace the lock while it is held.
bool IsOwnName(const std::wstring& name)
{
    const std::wstring first = name.substr(0, name.find(L'/'));
    for (const char* own : { CommitRecord::kFileName, leftover_note::kFileName }) {
        if (first == AnsiToWide(own) || first == AnsiToWide(own) + L".tmp")
            return true;
    }
    return first == AnsiToWide(InstallationLock::kFileName);
}

// Every name the apply works with for the item fits the file system: each folder and the file's
// working names within one name's limit, the whole paths within a path's.
bool NameFits(const std::wstring& name, size_t longestBase)
{
    const std::string narrow = WideToAnsi(name);
    if (longestBase + narrow.size() + kWorkingNameSpare >= PATH_MAX)
        return false;
    size_t start = 0;
    for (size_t end = narrow.find('/'); end != std::string::npos; start = end + 1, end = narrow.find('/', start)) {
        if (end - start > NAME_MAX)
            return false;
    }
    return narrow.size() - start + kWorkingNameSpare <= NAME_MAX;
}

// Why an item is refused, or nothing.
const char* RefusalOf(const ArchiveItem& item, size_t longestBase)
{
    const std::wstring& name = item.name;
    // The reader would write the link's target into a file of its name: a library or program
    // that is no library or program, which the loader refuses at every start.
    if (item.isLink)
        return "a link, which the updater does not make (a release packs the file it points to)";
    if (!IsSafeItemName(name))
        return "outside the installation folder";
    if (IsOwnName(name))
        return "a name the updater keeps in the installation for itself";
    if (!NameFits(name, longestBase))
        return "its name is too long for the file system";
    return nullptr;
}

// Lists and checks every item without unpacking anything; false when any item is refused.
bool ListItems(ZipHandle* archive, const ApplyZipOptions& options, size_t longestBase, std::vector<ArchiveItem>& items,
               uint64_t& total)
{
    ZipItemRecord record {};
    ZipReaderGetItem(archive, -1, &record);
    const int count = record.index;
    std::set<std::wstring> seen;
    total = 0;
    for (int index = 0; index < count; ++index) {
        if (ZipReaderGetItem(archive, index, &record) != kZipOk) {
            LogAs(options.logUnit, __LINE__, "item " + std::to_string(index) + " " + ZipText(kZipLastResult));
            return false;
        }
        ArchiveItem item { index, record.name, (record.attributes & kDirectoryAttribute) != 0,
                           (record.attributes & kLinkAttribute) != 0, record.uncompressedSize };
        ReplaceAllInPlace(L"\\", L"/", item.name);
        while (!item.name.empty() && item.name.back() == L'/')
            item.name.pop_back();
        if (const char* refusal = RefusalOf(item, longestBase)) {
            LogAs(options.logUnit, __LINE__, WideToAnsi(record.name) + " refused: " + refusal);
            return false;
        }
        // One target, one item: a second copy would replace the first one's aside file.
        if (!seen.insert(ItemKey(item.name)).second) {
            LogAs(options.logUnit, __LINE__, WideToAnsi(record.name) + " refused: the archive names it twice");
            return false;
        }
        total += item.isFolder ? 0 : item.size;
        items.push_back(std::move(item));
    }
    return true;
}

// The whole update must fit under the limit and into both file systems before it is unpacked.
bool CheckRoom(uint64_t total, const std::string& stage, const std::string& install, const ApplyZipOptions& options)
{
    const int64_t limit = options.maxUnpackedBytes > 0 ? options.maxUnpackedBytes : GetTransferLimits().maxUnpackedBytes;
    if (total > uint64_t(limit)) {
        LOG(ERROR) << "update not applied: the archive unpacks to " << total << " bytes, more than the limit of " << limit;
        return false;
    }
    for (const std::string& folder : { stage, install }) {
        const uint64_t free = FreeBytes(folder);
        if (free < total + kSpareBytes) {
            LOG(ERROR) << "update not applied: it needs " << total << " bytes and a margin of " << kSpareBytes
                       << " bytes (1 MiB) for its log and record, and " << folder << " has " << free
                       << " free (no space left on the device)";
            return false;
        }
        if (SameDevice(stage, install))
            break;  // staged files are moved, not copied: one file system needs the room once
    }
    return true;
}

// Unpacks every file item into the staging folder; the first failure ends it.
bool StageItems(ZipHandle* archive, const std::wstring& stageFolder, const ApplyZipOptions& options,
                const std::vector<ArchiveItem>& items)
{
    for (const ArchiveItem& item : items) {
        if (EndRequested())
            return false;
        if (item.isFolder)
            continue;
        errno = 0;
        const DWORD result = ZipReaderExtractToFile(archive, item.index, (stageFolder + item.name).c_str());
        const int error = errno;
        if (result != kZipOk) {
            LogAs(options.logUnit, __LINE__, WideToAnsi(item.name) + " " + ZipText(result, error));
            return false;
        }
    }
    return true;
}

bool Exists(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// "<leaf><suffix>", or with a number when that name is taken or planned: never an existing file.
std::string UniqueName(const std::string& folder, const std::string& leaf, const char* suffix, std::set<std::string>& taken)
{
    std::string name = leaf + suffix;
    for (int n = 1; Exists(folder + name) || taken.count(folder + name); ++n)
        name = leaf + suffix + std::to_string(n);
    taken.insert(folder + name);
    return name;
}

// The folders between the installation and an item must be real folders (never links, which
// would carry the item elsewhere); missing ones are planned for creation.
bool PlanFolders(const std::string& install, const std::string& relative, CommitRecord& record, std::set<std::string>& planned)
{
    size_t start = 0;
    while (start < relative.size()) {
        const size_t end = std::min(relative.find('/', start), relative.size());
        const std::string folder = relative.substr(0, end);
        start = end + 1;
        if (planned.count(folder))
            continue;
        struct stat info {};
        if (lstat((install + "/" + folder).c_str(), &info) != 0) {
            planned.insert(folder);
            record.createdFolders.push_back(folder);
            continue;
        }
        if (!S_ISDIR(info.st_mode)) {
            LOG(ERROR) << "update not applied: " << install << "/" << folder
                       << (S_ISLNK(info.st_mode) ? " is a link, which the update does not follow" : " is not a folder");
            return false;
        }
    }
    return true;
}

// The mode a new file gets: the installed file's (a link's target's, without write for others),
// or for a file new to the installation 0755 or 0644 by its executable bit.
bool PlanMode(const std::string& target, const std::string& staged, PlannedFile& planned)
{
    struct stat old {}, pointed {}, fresh {};
    const mode_t byDefault = stat(staged.c_str(), &fresh) == 0 && (fresh.st_mode & 0100) ? 0755 : 0644;
    planned.existed = lstat(target.c_str(), &old) == 0;
    if (!planned.existed) {
        planned.mode = byDefault;
        return true;
    }
    if (S_ISDIR(old.st_mode)) {
        LOG(ERROR) << "update not applied: " << target << " is a folder";
        return false;
    }
    if (S_ISLNK(old.st_mode))
        planned.mode = stat(target.c_str(), &pointed) == 0 && S_ISREG(pointed.st_mode) ? (pointed.st_mode & 0755) : byDefault;
    else
        planned.mode = old.st_mode & 0777;
    return true;
}

// Files new to the installation are placed first and, undone in reverse, taken back last: a
// program replaced later may need one of them (a release's library has a name of its own), so
// whichever program stands under its name has what it needs at every step.
bool PlanCommit(const std::string& install, const std::string& stage, const std::vector<ArchiveItem>& items,
                CommitRecord& record, std::vector<PlannedFile>& plans)
{
    std::vector<CommitRecord::File> replaced;
    std::vector<PlannedFile> replacedPlans;
    std::set<std::string> plannedFolders, takenNames;
    for (const ArchiveItem& item : items)
        takenNames.insert(install + "/" + WideToAnsi(item.name));
    for (const ArchiveItem& item : items) {
        const std::string name = WideToAnsi(item.name);
        const size_t slash = name.rfind('/');
        const std::string folder = item.isFolder ? name : (slash == std::string::npos ? "" : name.substr(0, slash));
        if (!PlanFolders(install, folder, record, plannedFolders))
            return false;
        if (item.isFolder)
            continue;
        PlannedFile plan { stage + name };
        if (!PlanMode(install + "/" + name, plan.staged, plan))
            return false;
        const std::string prefix = install + "/" + (folder.empty() ? "" : folder + "/");
        const std::string leaf = name.substr(slash + 1);
        CommitRecord::File file { name, plan.existed ? UniqueName(prefix, leaf, ".vkold", takenNames) : "",
                                  UniqueName(prefix, leaf, ".vknew", takenNames) };
        const bool existed = plan.existed;
        (existed ? replaced : record.files).push_back(std::move(file));
        (existed ? replacedPlans : plans).push_back(std::move(plan));
    }
    record.files.insert(record.files.end(), replaced.begin(), replaced.end());
    plans.insert(plans.end(), replacedPlans.begin(), replacedPlans.end());
    return true;
}

void LogCopyFailure(const ApplyZipOptions& options, const std::wstring& target, int error)
{
    wchar_t line[64];
    if (options.copyFailureWithCode)
        swprintf(line, 64, L" copy fail %d", error);
    else
        swprintf(line, 64, L" copy fail");
    LogWide((target + line).c_str(), kLogInfo);
    LOG(ERROR) << WideToAnsi(target) << " not written: " << std::strerror(error);
}

// Counts the commit's changes to the installation for the hooks; false once a SIGTERM came.
class CommitSteps {
public:
    explicit CommitSteps(const ApplyZipOptions& options) : m_options(options), m_stop(GetCommitStop()) { }

    bool Next()
    {
        ++m_step;
        if (m_options.afterCommitStep)
            m_options.afterCommitStep(m_step);
        else if (m_stop.step == m_step)
            kill(getpid(), m_stop.signal);
        return !EndRequested();
    }

private:
    const ApplyZipOptions& m_options;
    const CommitStop m_stop;
    int m_step { 0 };
};

// The folder (ending in "/") that holds an item of the installation.
std::string FolderOfTarget(const std::string& install, const std::string& relative)
{
    return install + "/" + relative.substr(0, relative.rfind('/') + 1);
}

// Syncs a written file and tells what it is: its inode, by which a later run knows it at its
// target, and its digest, read back from the file as written, by which that run tells whether it
// has changed since.
bool SyncFile(const std::string& path, CommitRecord::File& file)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {};
    FileDigest digest;
    const bool ok = fd >= 0 && fstat(fd, &info) == 0 && FileDigest::OfOpen(fd, digest) && fsync(fd) == 0;
    const int error = errno;
    if (fd >= 0)
        close(fd);
    file.freshId = info.st_ino;
    file.freshDigest = digest;
    errno = error;
    return ok;
}

// The names in every folder the commit writes to reach the disk before the record moves on.
void SyncFolders(const std::string& install, const CommitRecord& record)
{
    std::set<std::string> folders { install + "/" };
    for (const std::string& folder : record.createdFolders)
        folders.insert(FolderOfTarget(install, folder));
    for (const CommitRecord::File& file : record.files)
        folders.insert(FolderOfTarget(install, file.target));
    for (const std::string& folder : folders) {
        const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            fsync(fd);
            close(fd);
        }
    }
}

// Writes every new file beside its target, synced with its folder; nothing installed is touched
// yet.
bool PrepareFiles(const std::string& install, CommitRecord& record, const std::vector<PlannedFile>& plans,
                  const ApplyZipOptions& options, CommitSteps& steps)
{
    const SharedFolder sharing(install);
    for (const std::string& folder : record.createdFolders) {
        if (mkdir((install + "/" + folder).c_str(), 0755) != 0 || !sharing.AdoptInstalledFile(install + "/" + folder)) {
            LogCopyFailure(options, AnsiToWide(install + "/" + folder), errno);
            return false;
        }
        if (!steps.Next())
            return false;
    }
    const auto copy = options.copyFile ? options.copyFile : MoveOrCopy;
    for (size_t i = 0; i < plans.size(); ++i) {
        CommitRecord::File& file = record.files[i];
        const std::string fresh = FolderOfTarget(install, file.target) + file.fresh;
        if (!copy(AnsiToWide(plans[i].staged), AnsiToWide(fresh)) || !sharing.AdoptInstalledFile(fresh)
            || chmod(fresh.c_str(), plans[i].mode) != 0 || !SyncFile(fresh, file)) {
            const int error = errno;
            unlink(fresh.c_str());
            LogCopyFailure(options, AnsiToWide(install + "/" + file.target), error);
            return false;
        }
        if (!steps.Next())
            return false;
    }
    SyncFolders(install, record);
    return true;
}

// Exchanges two names in one step; false with EINVAL where the file system cannot, and so when the
// exchange is refused, so that both take one route.
bool ExchangeNames(const std::string& first, const std::string& second, bool refused)
{
    if (refused) {
        errno = EINVAL;
        return false;
    }
    return renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) == 0;
}

// Puts the new file at the target in one step, so that the target's name is never missing, and
// moves the old file to its aside name. A file system that cannot exchange two names gets a
// second name for the old file first, and the new one is renamed over the target.
bool ReplaceFile(const std::string& target, const std::string& fresh, const std::string& aside, bool exchangeRefused,
                 CommitSteps& steps)
{
    if (ExchangeNames(fresh, target, exchangeRefused)) {
        if (!steps.Next())
            return false;
        return renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0;
    }
    if (errno != EINVAL || link(target.c_str(), aside.c_str()) != 0)
        return false;
    if (!steps.Next())
        return false;
    return rename(fresh.c_str(), target.c_str()) == 0;
}

// Puts each new file in place, keeping each old one aside; never replaces a file it did not plan.
bool SwapFiles(const std::string& install, const CommitRecord& record, const ApplyZipOptions& options, CommitSteps& steps)
{
    const bool exchangeRefused = options.withoutExchange || NameExchangeRefused();
    for (const CommitRecord::File& file : record.files) {
        const std::string prefix = FolderOfTarget(install, file.target);
        const std::string target = install + "/" + file.target;
        // A file new to the installation gets its target as a second name: while the new file
        // stays beside it, the record proves the target is the update's to take back.
        const bool placed = file.aside.empty() ? link((prefix + file.fresh).c_str(), target.c_str()) == 0
                                               : ReplaceFile(target, prefix + file.fresh, prefix + file.aside, exchangeRefused, steps);
        if (!placed) {
            if (!EndRequested())
                LogCopyFailure(options, AnsiToWide(target), errno);
            return false;
        }
        LogWide((AnsiToWide(target) + L" copy ok").c_str(), kLogInfo);
        if (!steps.Next())
            return false;
    }
    return true;
}

// The old files go only once every item is in place. One that cannot be removed now stays listed
// in the record, which then stays for the next start of the updater to finish.
void DeleteOldFiles(const std::string& install, CommitRecord& record, const ApplyZipOptions& options, CommitSteps& steps)
{
    const std::wstring root = AnsiToWide(install + "/");
    RemovalLaterList later([&](const std::wstring& path) {
        if (path.compare(0, root.size(), root) != 0)
            return false;
        record.removeLater.push_back(WideToAnsi(path.substr(root.size())));
        return record.Write(install);
    });
    for (const CommitRecord::File& file : record.files) {
        if (file.aside.empty())
            continue;
        const std::wstring aside = AnsiToWide(FolderOfTarget(install, file.target) + file.aside);
        const bool deleted = DeleteFileOrMoveAside(aside, true);
        steps.Next();
        if (deleted || !options.logDeleteFailure)
            continue;
        wchar_t code[32];
        swprintf(code, 32, L" delfile fail %d", errno);
        LogWide((aside + code).c_str(), kLogInfo);
    }
    // The new files' second names: one that cannot go now stays listed in the record.
    for (const CommitRecord::File& file : record.files) {
        if (!file.aside.empty())
            continue;
        const std::string fresh = FolderOfTarget(install, file.target) + file.fresh;
        if (unlink(fresh.c_str()) != 0 && errno != ENOENT)
            LOG(ERROR) << fresh << " cannot be removed: " << std::strerror(errno);
        steps.Next();
    }
}

// Leaves the record of a finished commit only while it still lists files to remove.
void CloseRecord(const std::string& install, const CommitRecord& record)
{
    const std::vector<std::string> left = record.LeftToRemove(install);
    if (left.empty()) {
        CommitRecord::Remove(install);
        return;
    }
    if (!record.Write(install))
        LOG(ERROR) << "the record of " << install << " cannot be written: " << std::strerror(errno);
    LOG(WARNING) << left.size() << " replaced file(s) of " << install << " cannot be removed now, " << left.front()
                 << " the first: the next start of the updater removes them";
}

bool WriteRecord(const std::string& install, CommitRecord& record, CommitRecord::State state)
{
    const CommitRecord::State before = record.state;
    record.state = state;
    if (record.Write(install))
        return true;
    record.state = before;  // what the record on disk still says
    if (errno == EFBIG)
        LOG(ERROR) << "update not applied: the archive names too many files for one update (its record would be larger "
                   << "than " << CommitRecord::kLargestSize << " bytes)";
    else
        LOG(ERROR) << "update not applied: the record of the commit cannot be written in " << install << ": "
                   << std::strerror(errno);
    return false;
}

void UndoCommit(const std::string& install, const CommitRecord& record)
{
    if (!record.Settle(install)) {
        LOG(ERROR) << "update not applied, and some files could not be put back (see above)";
        return;  // the record stays for the next run to try again
    }
    CommitRecord rest;  // what an earlier update left to remove is still to go
    rest.state = CommitRecord::State::kDone;
    rest.removeLater = record.removeLater;
    CloseRecord(install, rest);
    LOG(ERROR) << "update not applied: every replaced file was put back";
}

bool CommitItems(const std::string& install, CommitRecord& record, const std::vector<PlannedFile>& plans,
                 const ApplyZipOptions& options)
{
    if (!WriteRecord(install, record, CommitRecord::State::kPrepare))
        return false;
    CommitSteps steps(options);
    if (!steps.Next() || !PrepareFiles(install, record, plans, options, steps)
        || !WriteRecord(install, record, CommitRecord::State::kCommit) || !steps.Next()
        || !SwapFiles(install, record, options, steps)) {
        UndoCommit(install, record);
        return false;
    }
    SyncFolders(install, record);
    if (!WriteRecord(install, record, CommitRecord::State::kDone)) {
        UndoCommit(install, record);
        return false;
    }
    steps.Next();
    DeleteOldFiles(install, record, options, steps);
    leftover_note::RemoveBeside(install, record.Targets());
    record.Settle(install);  // what an earlier update left to remove
    CloseRecord(install, record);
    return true;
}

// The archive's files as they will be installed (record.files and plans go together).
std::vector<BroughtFile> BroughtFiles(const CommitRecord& record, const std::vector<PlannedFile>& plans)
{
    std::vector<BroughtFile> brought;
    for (size_t i = 0; i < plans.size(); ++i)
        brought.push_back({ record.files[i].target, plans[i].staged, (plans[i].mode & 0111) != 0 });
    return brought;
}

// A write the system refuses for want of permission or on a read-only file system.
bool IsRefusedWrite(int error)
{
    return error == EACCES || error == EPERM || error == EROFS;
}

// The first folder of the installation that the update would write in but may not (read-only, or
// on a read-only file system), with errno set; empty when each one can be written.
std::string UnwritableFolder(const std::string& install, const std::vector<ArchiveItem>& items)
{
    std::set<std::string> folders { install };
    for (const ArchiveItem& item : items) {
        std::string folder = install + "/" + WideToAnsi(item.name);
        do  // the nearest folder on the item's way that exists: the first one written in
            folder.resize(folder.rfind('/'));
        while (folder.size() > install.size() && !FileExists(AnsiToWide(folder), true));
        folders.insert(folder);
    }
    for (const std::string& folder : folders) {
        if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0 && IsRefusedWrite(errno))
            return folder;
    }
    return std::string();
}

enum class Outcome { kApplied, kFailed, kNotWritable };

Outcome ApplyLocked(ZipHandle* archive, const std::wstring& stageFolder, const std::string& install,
                    const ApplyZipOptions& options)
{
    // What an earlier run left unsettled keeps every update out: a new record would take the
    // place of the one that still knows where the old files are.
    std::vector<std::string> carried;
    if (!SettleLeftovers(install, carried)) {
        LOG(ERROR) << "update not applied: an interrupted update of " << install
                   << " cannot be settled (see above), and the installation must be whole first";
        return Outcome::kFailed;
    }
    const std::string stage = WideToAnsi(stageFolder);
    std::vector<ArchiveItem> items;
    uint64_t total = 0;
    if (!ListItems(archive, options, std::max(install.size() + 1, stage.size()), items, total)) {
        LOG(ERROR) << "update not applied: the archive has items that cannot be unpacked";
        return Outcome::kFailed;
    }
    if (const std::string folder = UnwritableFolder(install, items); !folder.empty()) {
        LOG(ERROR) << "update not applied: the folder " << folder << " cannot be written (" << std::strerror(errno) << ")";
        return Outcome::kNotWritable;
    }
    const std::string work = fs::path(stage).parent_path().parent_path().string();  // the folder holding "unpack/"
    if (!CheckRoom(total, work, install, options))
        return Outcome::kFailed;
    if (!StageItems(archive, stageFolder, options, items)) {
        LOG(ERROR) << "update not applied: the archive has items that cannot be unpacked";
        return Outcome::kFailed;
    }
    CommitRecord record;
    record.removeLater = carried;
    std::vector<PlannedFile> plans;
    if (!PlanCommit(install, stage, items, record, plans))
        return Outcome::kFailed;
    const LibraryCheck check = CheckProgramLibraries(install, BroughtFiles(record, plans), ThisMachinesLoader(), EndRequested);
    if (check.stopped || !check.failure.empty()) {
        if (!check.stopped)
            LOG(ERROR) << "update not applied: " << check.failure;
        return Outcome::kFailed;
    }
    if (!CommitItems(install, record, plans, options))
        return Outcome::kFailed;
    RemoveEarlierLibraries(install, record.Targets(), EndRequested);
    return Outcome::kApplied;
}

}  // namespace

bool IsSafeItemName(const std::wstring& name)
{
    if (name.empty() || name[0] == L'/' || name[0] == L'\\' || (name.size() >= 2 && name[1] == L':'))
        return false;
    for (wchar_t ch : name) {
        if (ch < 0x20 || ch == 0x7f)
            return false;
    }
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of(L"/\\", start);
        if (end == std::wstring::npos)
            end = name.size();
        if (name.compare(start, end - start, L"..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

bool ApplyZipUpdate(const std::wstring& downloadPath, const std::wstring& tempFolder,
                    const std::wstring& installFolder, const ApplyZipOptions& options)
{
    WatchEndSignals();
    const ApplyGate gate;
    const std::string install = WideToAnsi(installFolder);
    if (!FileExists(installFolder, true))
        mkdir(install.c_str(), 0755);
    const std::unique_ptr<ZipHandle, ZipHandleCloser> archive(ZipReaderOpenFile(downloadPath.c_str(), nullptr));
    if (!archive) {
        LOG(ERROR) << WideToAnsi(downloadPath) << " cannot be opened: " << ZipText(kZipLastResult);
        SetLastError(ERROR_READ_FAULT);
        return false;
    }
    // A folder of its own, so that no item can overwrite the archive being read.
    const std::wstring stageFolder = tempFolder + L"unpack/";
    std::error_code ignored;
    fs::remove_all(fs::path(WideToAnsi(stageFolder)), ignored);
    Outcome outcome = Outcome::kFailed;
    {
        InstallationLock lock(install);
        if (!lock.Held()) {
            LOG(ERROR) << "update not applied: " << lock.Reason();
            outcome = IsRefusedWrite(lock.Error()) ? Outcome::kNotWritable : Outcome::kFailed;
        } else {
            outcome = ApplyLocked(archive.get(), stageFolder, install, options);
        }
    }
    fs::remove_all(fs::path(WideToAnsi(stageFolder)), ignored);
    EndIfRequested(outcome == Outcome::kApplied);
    SetLastError(outcome == Outcome::kApplied ? ERROR_SUCCESS
                 : outcome == Outcome::kNotWritable ? ERROR_ACCESS_DENIED : ERROR_WRITE_FAULT);
    return outcome == Outcome::kApplied;
}
