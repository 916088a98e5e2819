#include "updater/CommitRecord.h"

#include "updater/ApplyZipUpdate.h"
#include "updater/FileUtil.h"
#include "updater/SealedFile.h"
#include "updater/SharedFolder.h"
#include "updater/UpdaterLog.h"
#include "updater/UpdaterSettings.h"
#include "updater/WorkingFiles.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kStateNames[] = { "prepare", "commit", "done" };
constexpr const char* kAsideSuffix = ".vkold";
constexpr const char* kFreshSuffix = ".vknew";
// Lines of this updater's own have the form of a folder line naming a folder inside the record's
// own name, which no folder can have: the previous release reads them as folders it created and
// passes over each, as it finds none there. Its end line, and the digest of the file line before.
constexpr const char* kOwnLinePrefix = ".vkupdate-commit/";
constexpr const char* kRecordEndMark = "D\t.vkupdate-commit/end/";
constexpr const char* kDigestPart = "digest/";
// No archive lists more files (the zip reader has no zip64): a record that does is none of an update.
constexpr size_t kMostFiles = 65535;
std::string FolderPart(const std::string& relative)
{
    const size_t slash = relative.rfind('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash + 1);
}

std::string LeafPart(const std::string& relative)
{
    return relative.substr(relative.rfind('/') + 1);  // npos + 1 is 0
}

// A name read back from the record must stay inside the installation, like an item's name. It is
// judged whole: a name that is not valid text would be judged by the part before its first bad
// byte only, so it is refused.
bool SafeRelative(const std::string& name)
{
    const std::wstring wide = AnsiToWide(name);
    return WideToAnsi(wide) == name && IsSafeItemName(wide);
}

// "<name><suffix>" with an optional number after it: a working name the apply gives beside name.
bool IsWorkingNameOf(const std::string& leaf, const std::string& name, const char* suffix)
{
    const std::string stem = name + suffix;
    return !name.empty() && leaf.size() >= stem.size() && leaf.compare(0, stem.size(), stem) == 0
        && leaf.find_first_not_of("0123456789", stem.size()) == std::string::npos;
}

// The last part of an aside name: a name, ".vkold" and an optional number, whatever stands before
// (a tick count and "_" when it was moved aside once more because it could not be removed).
bool EndsLikeAside(const std::string& leaf)
{
    const size_t end = leaf.find_last_not_of("0123456789") + 1;
    const size_t length = std::strlen(kAsideSuffix);
    return end > length && leaf.compare(end - length, length, kAsideSuffix) == 0;
}

// A folder of the installation, opened without following a link anywhere below the installation's
// own folder, so that what a record names is only ever changed inside the installation. A folder
// missing on the way holds nothing: its names read as absent and removing them succeeds.
class InstalledFolder {
public:
    InstalledFolder(const std::string& install, const std::string& relative)
    {
        m_fd = open(install.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (size_t start = 0; m_fd >= 0 && start < relative.size();) {
            const size_t end = std::min(relative.find('/', start), relative.size());
            const std::string part = relative.substr(start, end - start);
            start = end + 1;
            if (part.empty())
                continue;
            const int next = openat(m_fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            const int error = errno;
            close(m_fd);
            m_fd = next;
            errno = error;
        }
        m_error = m_fd >= 0 ? 0 : errno;
    }
    ~InstalledFolder()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    InstalledFolder(const InstalledFolder&) = delete;
    InstalledFolder& operator=(const InstalledFolder&) = delete;

    // A link, or something that is not a folder, stands on the way: nothing there is touched.
    bool Outside() const { return m_fd < 0 && m_error != ENOENT; }
    // The folder is there, reached without a link.
    bool Present() const { return m_fd >= 0; }

    bool Stat(const std::string& leaf, struct stat& info) const
    {
        return m_fd >= 0 && fstatat(m_fd, leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    }

    bool Exists(const std::string& leaf) const
    {
        struct stat info {};
        return Stat(leaf, info);
    }

    // True when nothing is left under the name (a name too long to exist is not there); shown
    // names the file in the log.
    bool Remove(const std::string& leaf, const std::string& shown) const
    {
        if (m_fd < 0 || unlinkat(m_fd, leaf.c_str(), 0) == 0 || errno == ENOENT || errno == ENAMETOOLONG)
            return true;
        LOG(ERROR) << shown << " cannot be removed: " << std::strerror(errno);
        return false;
    }

    bool RemoveFolder(const std::string& leaf) const
    {
        return m_fd >= 0 && unlinkat(m_fd, leaf.c_str(), AT_REMOVEDIR) == 0;
    }

    bool Rename(const std::string& from, const std::string& to, unsigned flags = 0) const
    {
        if (m_fd < 0) {
            errno = ENOENT;
            return false;
        }
        return renameat2(m_fd, from.c_str(), m_fd, to.c_str(), flags) == 0;
    }

    bool Digest(const std::string& leaf, FileDigest& digest) const
    {
        return m_fd >= 0 && FileDigest::Of(m_fd, leaf, digest);
    }

    // Gives the file leaf a second name that no file has yet, "<leaf>.kept" (with a number after it
    // from the second on), or where names cannot be shared copies it there: the name, or empty with
    // errno set. The name is none of an update's working names, which a later settling would weigh.
    std::string KeepUnder(const std::string& leaf) const
    {
        std::string name = leaf + ".kept";
        for (int n = 2; Exists(name); ++n)
            name = leaf + ".kept" + std::to_string(n);
        if (m_fd >= 0 && linkat(m_fd, leaf.c_str(), m_fd, name.c_str(), 0) == 0)
            return name;
        const int in = m_fd < 0 ? -1 : openat(m_fd, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        const int out = in < 0 ? -1 : openat(m_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        const bool copied = out >= 0 && CopyOpenFile(in, out);
        const int error = errno;
        for (const int fd : { in, out }) {
            if (fd >= 0)
                close(fd);
        }
        if (!copied && out >= 0)
            unlinkat(m_fd, name.c_str(), 0);
        errno = error;
        return copied ? name : std::string();
    }

    // Two regular files of the same bytes, or two links to the same target.
    bool SameContent(const std::string& first, const std::string& second) const
    {
        struct stat one {}, other {};
        if (!Stat(first, one) || !Stat(second, other) || (one.st_mode & S_IFMT) != (other.st_mode & S_IFMT))
            return false;
        if (S_ISLNK(one.st_mode))
            return LinkTarget(first) == LinkTarget(second) && !LinkTarget(first).empty();
        return S_ISREG(one.st_mode) && one.st_size == other.st_size && SameBytes(first, second);
    }

private:
    std::string LinkTarget(const std::string& leaf) const
    {
        char target[PATH_MAX];
        const ssize_t length = readlinkat(m_fd, leaf.c_str(), target, sizeof target);
        return length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string();
    }

    bool SameBytes(const std::string& first, const std::string& second) const
    {
        const int one = openat(m_fd, first.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        const int other = openat(m_fd, second.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        bool same = one >= 0 && other >= 0;
        char left[65536], right[65536];
        for (off_t at = 0; same;) {
            const ssize_t got = pread(one, left, sizeof left, at);
            same = got >= 0 && pread(other, right, sizeof right, at) == got && std::memcmp(left, right, static_cast<size_t>(got)) == 0;
            if (got <= 0)
                break;
            at += got;
        }
        for (const int fd : { one, other }) {
            if (fd >= 0)
                close(fd);
        }
        return same;
    }

    int m_fd { -1 };
    int m_error { 0 };
};

// What a placed file is to the update's own: as it wrote it; changed since (the user edited it, or
// something that is no regular file stands in its place); not to be told, as the record has no
// digest (the previous release's); or not to be told by this user, who cannot read it.
enum class Judgement { kAsWritten, kChanged, kUntold, kUnreadable };

Judgement Judge(const InstalledFolder& folder, const std::string& leaf, const CommitRecord::File& file)
{
    if (!file.freshDigest)
        return Judgement::kUntold;
    FileDigest now;
    if (folder.Digest(leaf, now))
        return now == *file.freshDigest ? Judgement::kAsWritten : Judgement::kChanged;
    return errno == EACCES || errno == EPERM ? Judgement::kUnreadable : Judgement::kChanged;
}

// Why this user leaves the settling of a file to another, who can read it.
std::string UnreadableReason(const InstalledFolder& folder, const std::string& leaf, const std::string& shown)
{
    struct stat info {};
    folder.Stat(leaf, info);
    return shown + " cannot be read by user " + std::to_string(UpdaterUserId())
        + " to tell whether it was changed after the update put it there: the settling is left to a user who can read it (its owner, user "
        + std::to_string(info.st_uid) + "), at the next start of the updater";
}

// A placed file the record cannot tell from the update's own may hold an edit: before the file it
// replaced is put back, it gets a name of its own beside it, unless it holds just what that file
// does (or that file is not there to be put back). False, with nothing changed, when it can be
// given none.
bool KeepUntoldFile(const InstalledFolder& folder, const CommitRecord::File& file, const std::string& oldName,
                    const std::string& installFolder)
{
    const std::string prefix = installFolder + "/" + FolderPart(file.target), shown = installFolder + "/" + file.target;
    const std::string target = LeafPart(file.target);
    if (!folder.Exists(oldName) || folder.SameContent(oldName, target))
        return true;  // nothing to put back in its place, or nothing of its own
    const std::string kept = folder.KeepUnder(target);
    if (kept.empty()) {
        LOG(ERROR) << shown << " may hold an edit that its record cannot tell from the update's file, and it cannot be kept ("
                   << std::strerror(errno) << "): it is left as it is";
        return false;
    }
    LOG(WARNING) << shown << " may hold an edit that its record cannot tell from the update's file (the previous release's "
                 << "record has no digests): the file it replaced is put back, and that file is kept as " << prefix << kept;
    return true;
}

// A placed file changed since is the user's: it stays, and so does the old copy it replaced, under
// its aside name (from the new file's name, where the kill came right after the exchange), which
// no record names any more, unless it holds just what now stands at the target (a copy of the
// release installed before was unpacked there), when it goes. Nothing is lost either way.
bool KeepChangedFile(const InstalledFolder& folder, const CommitRecord::File& file, const std::string& oldName,
                     const std::string& installFolder)
{
    const std::string prefix = installFolder + "/" + FolderPart(file.target), shown = installFolder + "/" + file.target;
    const std::string target = LeafPart(file.target);
    if (!folder.Exists(oldName)) {
        LOG(WARNING) << shown << " was changed after the update put it there: it is kept as it is";
        return true;
    }
    if (folder.SameContent(oldName, target)) {
        LOG(WARNING) << shown << " was changed after the update put it there, back to the file it replaced: it is kept";
        return folder.Remove(oldName, prefix + oldName);
    }
    std::string kept = oldName;
    if (oldName == file.fresh && folder.Rename(file.fresh, file.aside, RENAME_NOREPLACE))
        kept = file.aside;
    LOG(WARNING) << shown << " was changed after the update put it there: it is kept as it is, and the file it replaced is kept as "
                 << prefix << kept;
    return true;
}

// How one file of a record stands in the installation, read once.
struct Standing {
    bool hasTarget { false }, hasFresh { false }, hasAside { false };
    struct stat installed {}, written {}, old {};
    bool placed { false };         // the new file at the target
    bool secondName { false };     // the new file, known by its inode, under its new name
    bool oldUnderFresh { false };  // the old file under the new one's name, right after the exchange
    bool judged { false };         // a file the update placed, which the user may have changed since
    bool writersTarget { false };  // the file at the target is the record's writer's
};

// What a file the update placed is now (Judge): one that is not the record writer's own new file nor
// any of the writer's is someone else's, changed since whatever it holds, and is never replaced.
Judgement JudgePlaced(const InstalledFolder& folder, const std::string& leaf, const CommitRecord::File& file, const Standing& standing)
{
    return standing.placed || standing.writersTarget ? Judge(folder, leaf, file) : Judgement::kChanged;
}

// Whether the file is the update's new file, as the record knows it: of the inode the record gives it,
// and of the user who wrote the record, who wrote it. Another user with write access to the
// installation can give a file of someone else's a second name and list it so, but not make it theirs.
bool IsWrittenFile(const struct stat& info, const CommitRecord::File& file, uid_t writer)
{
    return file.freshId != 0 && info.st_ino == file.freshId && info.st_uid == writer;
}

Standing StandingOf(const InstalledFolder& folder, const CommitRecord::File& file, CommitRecord::State state, uid_t writer)
{
    Standing standing;
    standing.hasTarget = folder.Stat(LeafPart(file.target), standing.installed);
    standing.hasFresh = folder.Stat(file.fresh, standing.written);
    standing.hasAside = !file.aside.empty() && folder.Stat(file.aside, standing.old);
    // Known by its inode and its owner, the new file is placed once it is at the target.
    standing.placed = state == CommitRecord::State::kCommit && standing.hasTarget && IsWrittenFile(standing.installed, file, writer);
    standing.writersTarget = standing.hasTarget && standing.installed.st_uid == writer;
    // A file new to the installation is a second name of its new file until the record is done.
    standing.secondName = standing.hasFresh && IsWrittenFile(standing.written, file, writer);
    // Right after the exchange the old file is still under the fresh name.
    standing.oldUnderFresh = !file.aside.empty() && file.freshId && standing.hasFresh && standing.written.st_ino != file.freshId;
    // Old and new files stand apart only once the new one was placed: a target that no longer holds
    // what the update wrote, the new file changed in place or another file or link saved under its
    // name, is the user's. (Anything else there, such as a folder, is no edit of a file.)
    const bool aFile = standing.hasTarget && (S_ISREG(standing.installed.st_mode) || S_ISLNK(standing.installed.st_mode));
    const bool saved = standing.oldUnderFresh || (standing.hasAside && standing.installed.st_ino != standing.old.st_ino);
    standing.judged = file.aside.empty() ? standing.placed && standing.secondName : aFile && (standing.placed || saved);
    return standing;
}

// Undoes the placing of a file new to the installation.
bool UndoNewFile(const InstalledFolder& folder, const CommitRecord::File& file, const Standing& standing, const std::string& installFolder)
{
    const std::string prefix = installFolder + "/" + FolderPart(file.target);
    const std::string target = LeafPart(file.target), shownTarget = installFolder + "/" + file.target;
    // Without its new file beside it as a second name, nothing proves the apply put it there.
    if (!standing.secondName) {
        LOG(WARNING) << shownTarget << " is left alone: the record does not prove the update put it there (" << prefix << file.fresh
                     << " is not beside it)";
        return true;
    }
    switch (Judge(folder, target, file)) {
    case Judgement::kChanged:
        // The new file's name is a second name of the changed file: it holds nothing of its own.
        LOG(WARNING) << shownTarget << " was changed after the update put it there: it is kept as it is";
        return folder.Remove(file.fresh, prefix + file.fresh);
    case Judgement::kUnreadable:
        LOG(WARNING) << UnreadableReason(folder, target, shownTarget);
        return false;
    case Judgement::kUntold:
    case Judgement::kAsWritten:
        break;
    }
    return folder.Remove(target, shownTarget) && folder.Remove(file.fresh, prefix + file.fresh);
}

void LogLeftAlone(const std::string& installFolder, const std::string& relative)
{
    LOG(WARNING) << installFolder << "/" << relative
                 << " is not inside the installation (a link or a file stands on its way): left alone";
}

// A name that cannot be there (too long, or under something that is not a folder) is not there.
bool RemoveIfThere(const std::string& path)
{
    if (unlink(path.c_str()) == 0 || errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG)
        return true;
    LOG(ERROR) << path << " cannot be removed: " << std::strerror(errno);
    return false;
}

// The digest of the file line before: "<size>/<crc>", taken once its new file was written.
bool ReadDigestLine(const std::string& text, CommitRecord& record)
{
    const size_t slash = text.find('/');
    FileDigest digest;
    if (record.files.empty() || record.files.back().freshId == 0 || record.files.back().freshDigest || slash == std::string::npos
        || !FileDigest::Parse(text.substr(0, slash), text.substr(slash + 1), digest))
        return false;
    record.files.back().freshDigest = digest;
    return true;
}

// A line of this updater's own that the record's body holds: the digest of a file line; anything
// else (an end line inside the body, a line of a newer updater) is no line of this record.
bool ReadOwnLine(const std::string& name, CommitRecord& record)
{
    const std::string rest = name.substr(std::strlen(kOwnLinePrefix));
    return rest.rfind(kDigestPart, 0) == 0 && ReadDigestLine(rest.substr(std::strlen(kDigestPart)), record);
}

// The aside and new names of an "F" line are the working names of its target, which is all the
// settling ever touches. Once the new files are written (from the commit on) each line knows its
// new file's inode, by which the settling tells where that file is, and its digest on a line of
// its own, by which it tells whether that file has changed since (the updater before this one gave
// the digest two more fields of the line; the previous release wrote none).
bool ReadFileLine(const std::vector<std::string>& fields, CommitRecord& record)
{
    if ((fields.size() != 5 && fields.size() != 7) || !SafeRelative(fields[1]) || record.files.size() == kMostFiles)
        return false;
    const std::string leaf = LeafPart(fields[1]);
    if ((!fields[2].empty() && !IsWorkingNameOf(fields[2], leaf, kAsideSuffix)) || !IsWorkingNameOf(fields[3], leaf, kFreshSuffix))
        return false;
    CommitRecord::File file { fields[1], fields[2], fields[3] };
    char* end = nullptr;
    file.freshId = std::strtoull(fields[4].c_str(), &end, 10);
    if (fields[4].empty() || fields[4][0] == '-' || *end != '\0')
        return false;
    if (file.freshId == 0 && record.state != CommitRecord::State::kPrepare)
        return false;
    if (fields.size() == 7) {
        FileDigest digest;
        if (file.freshId == 0 || !FileDigest::Parse(fields[5], fields[6], digest))
            return false;  // a digest is only ever taken of a file written
        file.freshDigest = digest;
    }
    record.files.push_back(std::move(file));
    return true;
}

// A file listed for removal is removed only when the updater could have set it aside: anything
// else is no business of the record, and goes from it. One that is not there (or listed again) is
// nothing to remove.
void ReadRemoveLaterLine(const std::string& installFolder, const std::string& name, CommitRecord& record, std::set<std::string>& listed)
{
    if (CommitRecord::IsAsideName(name)) {
        if (InstalledFolder(installFolder, FolderPart(name)).Exists(LeafPart(name)) && listed.insert(name).second)
            record.removeLater.push_back(name);
        return;
    }
    LOG(WARNING) << installFolder << "/" << name
                 << " is listed for removal but is not a file the updater set aside: left alone and dropped from the record";
}

// A line of the record's body; false for one that is none of a record's.
bool ReadLine(const std::string& installFolder, const std::string& line, CommitRecord& record, std::set<std::string>& listed)
{
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, '\t');)
        fields.push_back(field);
    if (!line.empty() && line.back() == '\t')
        fields.push_back(std::string());
    if (fields.empty())
        return false;
    if (fields[0] == "F")
        return ReadFileLine(fields, record);
    if (fields.size() != 2 || !SafeRelative(fields[1]))
        return false;
    if (fields[0] == "D" && fields[1].rfind(kOwnLinePrefix, 0) == 0)
        return ReadOwnLine(fields[1], record);
    // A folder the apply made that is not there (any more, or yet) is nothing to take back.
    if (fields[0] == "D" && InstalledFolder(installFolder, fields[1]).Present())
        record.createdFolders.push_back(fields[1]);
    else if (fields[0] == "R")
        ReadRemoveLaterLine(installFolder, fields[1], record, listed);
    else if (fields[0] != "D")
        return false;
    return true;
}

// The record's first line: its state.
bool ReadState(const std::string& line, CommitRecord& record)
{
    for (int state = 0; state < 3; ++state) {
        if (line == kStateNames[state]) {
            record.state = static_cast<CommitRecord::State>(state);
            return true;
        }
    }
    return false;
}

bool IsEndLine(const std::string& line)
{
    return line.rfind(kRecordEndMark, 0) == 0 || line.rfind(kEndMark, 0) == 0;
}

}  // namespace

bool CommitRecord::IsAsideName(const std::string& relative)
{
    return SafeRelative(relative) && EndsLikeAside(LeafPart(relative));
}

std::string CommitRecord::Sealed(const std::string& body)
{
    return ::Sealed(body, kRecordEndMark);
}

bool CommitRecord::Write(const std::string& installFolder) const
{
    std::ostringstream text;
    text << kStateNames[static_cast<int>(state)] << "\n";
    for (const std::string& folder : createdFolders)
        text << "D\t" << folder << "\n";
    for (const File& file : files) {
        text << "F\t" << file.target << "\t" << file.aside << "\t" << file.fresh << "\t" << file.freshId << "\n";
        if (file.freshDigest)
            text << "D\t" << kOwnLinePrefix << kDigestPart << file.freshDigest->Text() << "\n";
    }
    for (const std::string& name : removeLater)
        text << "R\t" << name << "\n";
    return WriteSealedFile(installFolder, kFileName, text.str(), kRecordEndMark);
}

bool CommitRecord::Read(const std::string& installFolder, CommitRecord& record, std::string& why)
{
    const std::string path = installFolder + "/" + kFileName;
    record = CommitRecord {};
    bool stated = false, known = true, endLine = false;
    std::set<std::string> listed;
    // Read to its end whatever it holds, to know whether it is whole; parsed up to a line that is no
    // line of a record.
    const auto take = [&](const std::string& line) {
        endLine = endLine || IsEndLine(line);
        if (!stated)
            known = ReadState(line, record);
        else if (known)
            known = ReadLine(installFolder, line, record, listed);
        stated = true;
        return true;
    };
    OwnLines lines;
    if (!ReadOwnLines(installFolder, kFileName, kLongestLine, take, lines, why))
        return false;
    // This updater's end line, or the one the updater before it wrote.
    const bool sealed = SealsWith(lines.last, lines.checksum, kRecordEndMark) || SealsWith(lines.last, lines.checksum);
    if (!sealed && (endLine || IsEndLine(lines.last))) {
        why = path + " is not whole: its checksum does not match its end line (damaged)";
        return false;
    }
    // The previous release's record: every line it wrote ends in a newline.
    if (!sealed && !lines.lastEnded) {
        why = path + " is not whole: it has no end line, and its last line is cut short";
        return false;
    }
    if (!sealed)
        take(lines.last);  // no end line: the last line is one of the body
    record.sealed = sealed;
    record.writer = lines.owner;
    if (!stated || !known)
        why = path + (sealed ? " is not a record of an update" : " is not whole: it has no end line, and it is not a record of the previous release either");
    return stated && known;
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
    std::vector<std::string> names = AsideNames();
    const std::vector<std::string> second = SecondNamesLeft(installFolder);
    names.insert(names.end(), second.begin(), second.end());
    for (const std::string& name : names) {
        const InstalledFolder folder(installFolder, FolderPart(name));
        if (folder.Outside())
            LogLeftAlone(installFolder, name);
        else
            complete = folder.Remove(LeafPart(name), installFolder + "/" + name) && complete;
    }
    return complete;
}

std::vector<std::string> CommitRecord::Targets() const
{
    std::vector<std::string> targets;
    for (const File& file : files)
        targets.push_back(file.target);
    return targets;
}

std::vector<std::string> CommitRecord::LeftToRemove(const std::string& installFolder) const
{
    std::vector<std::string> left;
    for (const std::string& name : AsideNames()) {
        if (InstalledFolder(installFolder, FolderPart(name)).Exists(LeafPart(name)))
            left.push_back(name);
    }
    const std::vector<std::string> second = SecondNamesLeft(installFolder);
    left.insert(left.end(), second.begin(), second.end());
    return left;
}

std::vector<std::string> CommitRecord::SecondNamesLeft(const std::string& installFolder) const
{
    std::vector<std::string> left;
    for (const File& file : files) {
        struct stat written {};
        if (file.aside.empty() && InstalledFolder(installFolder, FolderPart(file.target)).Stat(file.fresh, written)
            && IsWrittenFile(written, file, writer))
            left.push_back(FolderPart(file.target) + file.fresh);
    }
    return left;
}

bool CommitRecord::ProvenByFiles(const std::string& installFolder, std::string& why) const
{
    const std::string path = installFolder + "/" + kFileName;
    std::set<std::string> named(removeLater.begin(), removeLater.end());
    for (const File& file : files) {
        if (!named.insert(file.target).second) {
            why = path + " names " + file.target + " twice";
            return false;
        }
        if (!file.aside.empty())
            named.insert(FolderPart(file.target) + file.aside);
        named.insert(FolderPart(file.target) + file.fresh);
        if (!ShowsAStepOf(installFolder, file)) {
            why = path + " does not match the files of " + installFolder + "/" + file.target;
            return false;
        }
    }
    for (const WorkingFile& left : WorkingFilesIn(installFolder)) {
        if (left.beside && !named.count(left.name)) {
            why = path + " does not name " + installFolder + "/" + left.name + ", which an update left";
            return false;
        }
    }
    return true;
}

// The states an apply leaves one file in, told by the inode of its new file: in "prepare" nothing
// is set aside yet; in "commit" the new file is still beside its target (with a second name of the
// old file aside where names cannot be exchanged), or at the target with the old file under the new
// one's name just after the exchange, or at the target with the old file aside (a file new to the
// installation: no old file, and now and then a second name of its own); in "done" the new file is
// at the target.
bool CommitRecord::ShowsAStepOf(const std::string& installFolder, const File& file) const
{
    const InstalledFolder folder(installFolder, FolderPart(file.target));
    struct stat target {}, fresh {}, aside {};
    const bool hasTarget = folder.Stat(LeafPart(file.target), target), hasFresh = folder.Stat(file.fresh, fresh);
    const bool hasAside = !file.aside.empty() && folder.Stat(file.aside, aside);
    const bool placed = hasTarget && IsWrittenFile(target, file, writer);
    const bool freshIsNew = hasFresh && IsWrittenFile(fresh, file, writer);
    switch (state) {
    case State::kPrepare:
        return !hasAside;
    case State::kCommit:
        if (!placed)
            return freshIsNew && (!hasAside || (hasTarget && aside.st_ino == target.st_ino));
        if (hasFresh && !freshIsNew)
            return !file.aside.empty() && !hasAside;
        return hasAside == !file.aside.empty();
    case State::kDone:
        return placed && (!hasFresh || (file.aside.empty() && freshIsNew));
    }
    return false;
}

std::vector<std::string> CommitRecord::AsideNames() const
{
    std::vector<std::string> names;
    for (const File& file : files) {
        if (!file.aside.empty())
            names.push_back(FolderPart(file.target) + file.aside);
    }
    names.insert(names.end(), removeLater.begin(), removeLater.end());
    return names;
}

std::string CommitRecord::LeftToAReader(const std::string& installFolder) const
{
    if (state == State::kDone)
        return std::string();  // finishing removes old files only, which needs no judging
    for (const File& file : files) {
        const InstalledFolder folder(installFolder, FolderPart(file.target));
        if (folder.Outside())
            continue;
        const Standing standing = StandingOf(folder, file, state, writer);
        if (standing.judged && JudgePlaced(folder, LeafPart(file.target), file, standing) == Judgement::kUnreadable)
            return UnreadableReason(folder, LeafPart(file.target), installFolder + "/" + file.target);
    }
    return std::string();
}

bool CommitRecord::Undo(const std::string& installFolder) const
{
    if (const std::string reason = LeftToAReader(installFolder); !reason.empty()) {
        LOG(WARNING) << reason;
        return false;
    }
    bool complete = true;
    for (auto it = files.rbegin(); it != files.rend(); ++it)
        complete = UndoFile(installFolder, *it) && complete;
    for (auto it = createdFolders.rbegin(); it != createdFolders.rend(); ++it) {
        const std::string folder = it->substr(0, it->find_last_not_of('/') + 1);
        InstalledFolder(installFolder, FolderPart(folder)).RemoveFolder(LeafPart(folder));
    }
    return complete;
}

bool CommitRecord::UndoFile(const std::string& installFolder, const File& file) const
{
    const InstalledFolder folder(installFolder, FolderPart(file.target));
    if (folder.Outside()) {
        LogLeftAlone(installFolder, file.target);
        return true;
    }
    const std::string prefix = installFolder + "/" + FolderPart(file.target);
    const std::string target = LeafPart(file.target), shownTarget = installFolder + "/" + file.target;
    const Standing standing = StandingOf(folder, file, state, writer);
    if (standing.placed && file.aside.empty())
        return UndoNewFile(folder, file, standing, installFolder);
    if (standing.judged) {
        const std::string& oldName = standing.oldUnderFresh ? file.fresh : file.aside;
        switch (JudgePlaced(folder, target, file, standing)) {
        case Judgement::kChanged:
            return KeepChangedFile(folder, file, oldName, installFolder);
        case Judgement::kUnreadable:
            LOG(WARNING) << UnreadableReason(folder, target, shownTarget);
            return false;
        case Judgement::kUntold:
            if (!KeepUntoldFile(folder, file, oldName, installFolder))
                return false;
            break;
        case Judgement::kAsWritten:
            break;
        }
        if (folder.Rename(oldName, target))
            return true;
        LOG(ERROR) << shownTarget << " restore fail " << errno << ": the old file is kept as " << prefix << oldName;
        return false;
    }
    bool complete = true;
    if (standing.hasFresh && standing.written.st_uid == writer && (file.freshId == 0 || standing.written.st_ino == file.freshId))
        complete = folder.Remove(file.fresh, prefix + file.fresh);
    if (!standing.hasAside)
        return complete;
    if (standing.hasTarget && standing.installed.st_ino == standing.old.st_ino)
        return folder.Remove(file.aside, prefix + file.aside) && complete;  // a second name of the old file
    // Something else took the target's place: the old file stays aside rather than be lost.
    if (standing.hasTarget || !folder.Rename(file.aside, target)) {
        LOG(ERROR) << shownTarget << " restore fail " << (standing.hasTarget ? EEXIST : errno) << ": the old file is kept as "
                   << prefix << file.aside;
        return false;
    }
    return complete;
}

