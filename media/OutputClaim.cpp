#include "media/OutputClaim.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/StringHelpers.h"
#include "editor/mainwnd/OutputName.h"
#include "media/WorkFiles.h"
#include "platform/base/Path.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMostNumbers = 9999;
constexpr size_t kNameLimitFallback = 255;
constexpr const char kRecordPrefix[] = "output-";
constexpr const char kRecordSuffix[] = ".claim";
constexpr const char kClaimSuffix[] = ".claim";
constexpr const char kWorkingInfix[] = ".part";
// A record's last line while the commit holds the output's name with an empty file of its own.
constexpr const char kPlaceholderLine[] = "placeholder";
const wchar_t kWorkFolderNotice[] = L"无法写入程序的工作目录：\n%s\n请检查临时目录是否可以写入，然后再导出。";

std::mutex g_hooksLock;
OutputClaim::FileSystemCalls g_calls;
std::function<void()> g_removalHook;

struct NameParts {
    std::string folder, stem, extension;  // extension with its dot, or empty
};

NameParts Split(const std::string& path)
{
    const size_t slash = path.rfind('/');
    NameParts parts;
    parts.folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    parts.stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    parts.extension = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
    return parts;
}

std::string Join(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

size_t NameLimit(const std::string& folder)
{
    const long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<size_t>(limit) : kNameLimitFallback;
}

// Sixteen hex digits of the name, its ASCII letters folded: a drive that ignores case (FAT, exFAT)
// takes "A.mp4" and "a.mp4" for one file, so their claims must be one file there too.
std::string Digest(const std::string& name)
{
    unsigned long long hash = 14695981039346656037ull;  // 64-bit FNV-1a
    for (unsigned char c : name) {
        hash ^= (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
        hash *= 1099511628211ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", hash);
    return text;
}

// At most `bytes` of the text, never cutting a UTF-8 character.
std::string Prefix(const std::string& text, size_t bytes)
{
    if (text.size() <= bytes)
        return text;
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80)
        --bytes;
    return text.substr(0, bytes);
}

// "." + base + tail, or, where that passes the folder's limit, the base shortened and marked with
// the digest of the output's whole name, so it stays the one name of that output's claim.
std::string BesideName(const std::string& base, const std::string& tail, const std::string& fileName, size_t limit)
{
    std::string name(1, '.');
    if (1 + base.size() + tail.size() <= limit)
        return name.append(base).append(tail);
    std::string mark(1, '~');
    mark += Digest(fileName);
    const size_t fixed = 1 + mark.size() + tail.size();
    return name.append(Prefix(base, limit > fixed ? limit - fixed : 0)).append(mark).append(tail);
}

struct BesideNames {
    std::string marker, working;
};

// The encoder picks its container by the extension, so the working name keeps it last.
BesideNames NamesBeside(const std::string& path)
{
    const NameParts parts = Split(path);
    const std::string fileName = parts.stem + parts.extension;
    const size_t limit = NameLimit(parts.folder);
    return { Join(parts.folder, BesideName(fileName, kClaimSuffix, fileName, limit)),
             Join(parts.folder, BesideName(parts.stem, kWorkingInfix + parts.extension, fileName, limit)) };
}

// 1 when something stands at the path, 0 when nothing does, -1 with errno when the folder cannot
// tell (a name too long for it, a folder that is not one).
int Occupied(const std::string& path)
{
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0)
        return 1;
    return errno == ENOENT ? 0 : -1;
}

// The folders between the nearest existing one and `folder`, outermost first.
std::vector<std::string> MissingFolders(std::string folder)
{
    std::vector<std::string> missing;
    while (!folder.empty() && folder != "/" && folder != "." && Occupied(folder) == 0) {
        missing.insert(missing.begin(), folder);
        const size_t slash = folder.rfind('/');
        folder = slash == std::string::npos ? std::string() : folder.substr(0, slash);
    }
    return missing;
}

// False with errno when one cannot be made; `made` holds those that were.
bool MakeFolders(const std::string& folder, std::vector<std::string>& made)
{
    for (const std::string& missing : MissingFolders(folder)) {
        if (mkdir(missing.c_str(), 0777) == 0)
            made.push_back(missing);
        else if (errno != EEXIST)
            return false;
    }
    return true;
}

void RemoveMadeFolders(std::vector<std::string>& made)
{
    for (auto folder = made.rbegin(); folder != made.rend(); ++folder)
        rmdir(folder->c_str());  // only when nothing else is in it
    made.clear();
}

// The commit's calls, unless a test stands in for one.
int Call(std::function<int(const char*, const char*)> OutputClaim::FileSystemCalls::*call,
         int (*real)(const char*, const char*), const char* from, const char* to)
{
    std::function<int(const char*, const char*)> standIn;
    {
        std::lock_guard lock(g_hooksLock);
        standIn = g_calls.*call;
    }
    return standIn ? standIn(from, to) : real(from, to);
}

int RenameNoReplace(const char* from, const char* to)
{
    return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

// The answers of a file system that does not offer the call at all (FAT, exFAT, shares), as opposed
// to refusing it here.
bool NotOffered(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EPERM;
}

bool WriteWhole(const std::string& path, const std::string& text, int flags)
{
    const int fd = open(path.c_str(), flags | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    const ssize_t written = write(fd, text.data(), text.size());
    const int error = written < 0 ? errno : ENOSPC;  // a short write: the disk is full
    if (close(fd) != 0)
        return false;
    if (written == static_cast<ssize_t>(text.size()))
        return true;
    errno = error;
    return false;
}

// The record of a claim: its marker's, its working file's and its output's paths, and, while the
// commit holds the output's name with an empty file of its own, a last line saying so.
std::string RecordText(const std::string& marker, const std::string& working, const std::string& output, bool placeholder)
{
    return marker + '\n' + working + '\n' + output + '\n' + (placeholder ? std::string(kPlaceholderLine) + '\n' : "");
}

// Replaced whole, never seen half-written: a record cut short would leave its claim to nobody.
bool WriteRecord(const std::string& record, const std::string& text)
{
    const std::string fresh = record + ".new";
    if (WriteWhole(fresh, text, O_CREAT | O_TRUNC) && rename(fresh.c_str(), record.c_str()) == 0)
        return true;
    const int error = errno;
    unlink(fresh.c_str());
    errno = error;
    return false;
}

std::string NewRecordPath()
{
    static std::atomic<int> counter { 0 };
    const std::wstring session = SessionWorkFolder();
    if (session.empty())
        return {};
    return Join(platform::ToPosixPath(session), kRecordPrefix + std::to_string(++counter) + kRecordSuffix);
}

bool IsEmptyFile(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0;
}

// Earlier versions made the marker a symbolic link to the session's name; a run of theirs killed
// before an update leaves such a marker to this version's first start.
bool MarkerNames(const std::string& marker, const std::string& sessionName)
{
    char target[256] = {};
    const ssize_t length = readlink(marker.c_str(), target, sizeof target - 1);
    return length >= 0 && std::string(target, static_cast<size_t>(length)) == sessionName;
}

void RunRemovalHook()
{
    std::function<void()> hook;
    {
        std::lock_guard lock(g_hooksLock);
        hook = g_removalHook;
    }
    if (hook)
        hook();
}

// A record taken by a remover is renamed "<record>.taken-<the remover's session>-<number>": a name
// no other remover, here or in another process, picks, and which tells whether its remover still
// runs. An earlier version named the remover by its process id alone.
constexpr const char kTakenInfix[] = ".taken-";

std::string TakenName(const std::string& record)
{
    static std::atomic<int> counter { 0 };
    return record.substr(0, record.find(kTakenInfix)) + kTakenInfix + SessionFolderName() + "-" + std::to_string(++counter);
}

// A record some remover took and, killed before it removed it, left: its remover has ended.
bool TakenByEndedRemover(const std::string& name)
{
    const size_t infix = name.find(kTakenInfix), last = name.rfind('-');
    if (infix == std::string::npos || last == std::string::npos || last < infix + sizeof kTakenInfix - 1)
        return false;
    const std::string remover = name.substr(infix + sizeof kTakenInfix - 1, last - (infix + sizeof kTakenInfix - 1));
    if (remover.rfind("session-", 0) == 0)
        return NamesEndedSession(remover);
    const int pid = remover.find_first_not_of("0123456789") == std::string::npos && !remover.empty() ? std::atoi(remover.c_str()) : 0;
    return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH;
}

bool IsRecordName(const std::string& name)
{
    if (name.rfind(kRecordPrefix, 0) != 0)
        return false;
    return name.ends_with(kRecordSuffix) || (name.find(std::string(kRecordSuffix) + kTakenInfix) != std::string::npos && TakenByEndedRemover(name));
}

// Removes a claim's marker, and first what the claim guards (`guarded`), when the marker's text
// satisfies `ended`. The marker is held locked meanwhile (a lock of this computer's, which the
// system lets go when its holder ends), and it must still be the very file read when it goes: so
// two removers never act on one marker, and a marker made afresh by a living job after an ended
// one went is never taken for it. False when it was not removed (busy, replaced, or not ended).
bool RemoveEndedMarker(const std::string& marker, const std::function<bool(const std::string&)>& ended,
                       const std::function<void()>& guarded)
{
    const int fd = open(marker.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat held {}, named {};
    std::string text(256, '\0');
    bool removed = false;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0) {
        const ssize_t length = pread(fd, text.data(), text.size(), 0);
        text.resize(length > 0 ? static_cast<size_t>(length) : 0);
        removed = lstat(marker.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino
            && ended(text);
        if (removed) {
            guarded();
            unlink(marker.c_str());
        }
    }
    close(fd);
    return removed;
}

// A claim a run of this computer made, and which it left when it ended: its working file and marker
// go. A claim of another computer, or an earlier version's, is left (the README says what such a
// hidden file is).
bool ClearEndedClaim(const BesideNames& beside)
{
    const auto ended = [](const std::string& text) {
        return !text.empty() && text.back() == '\n' && NamesEndedSessionOfThisComputer(text.substr(0, text.size() - 1));
    };
    return RemoveEndedMarker(beside.marker, ended, [&] { unlink(beside.working.c_str()); });
}

}  // namespace

void OutputClaim::SetFileSystemCallsForTesting(FileSystemCalls calls)
{
    std::lock_guard lock(g_hooksLock);
    g_calls = std::move(calls);
}

void SetEndedOutputRemovalHookForTesting(std::function<void()> hook)
{
    std::lock_guard lock(g_hooksLock);
    g_removalHook = std::move(hook);
}

OutputClaim::~OutputClaim()
{
    Release();
}

OutputClaim::OutputClaim(OutputClaim&& other) noexcept
{
    *this = std::move(other);
}

OutputClaim& OutputClaim::operator=(OutputClaim&& other) noexcept
{
    if (this == &other)
        return *this;
    Release();
    m_wanted = std::move(other.m_wanted);
    m_path = std::move(other.m_path);
    m_working = std::move(other.m_working);
    m_failure = std::move(other.m_failure);
    m_cause = other.m_cause;
    m_marker = std::move(other.m_marker);
    m_record = std::move(other.m_record);
    m_madeFolders = std::move(other.m_madeFolders);
    other.m_path.clear();
    other.m_working.clear();
    other.m_failure.clear();
    other.Forget();
    return *this;
}

bool OutputClaim::Claim(const std::wstring& wanted)
{
    Release();
    m_wanted = wanted;
    m_failure.clear();
    m_cause = FailureCause::Unknown;
    const std::string posix = platform::ToPosixPath(wanted);
    const NameParts parts = Split(posix);
    if (parts.stem.empty()) {
        Fail(EINVAL, posix);
        return false;
    }
    if (!MakeFolders(parts.folder, m_madeFolders)) {
        Fail(errno, posix);
        RemoveMadeFolders(m_madeFolders);
        return false;
    }
    for (int n = 0; n <= kMostNumbers; ++n) {
        const std::string name = n == 0 ? parts.stem : parts.stem + "(" + std::to_string(n) + ")";
        if (ClaimName(Join(parts.folder, name + parts.extension)))
            return true;
        if (!m_failure.empty())
            break;
    }
    if (m_failure.empty())
        Fail(EEXIST, posix);
    RemoveMadeFolders(m_madeFolders);
    return false;
}

bool OutputClaim::Claim(const std::wstring& folder, const std::wstring& fileName)
{
    Release();
    m_failure.clear();
    m_cause = FailureCause::Unknown;
    if (folder.empty())
        m_failure = OutputPlaceNotice(OutputPlace::kNoFolder, folder, fileName);
    else if (!IsRootedFolder(folder))
        m_failure = OutputPlaceNotice(OutputPlace::kFolderNotWritable, folder, fileName);
    else if (HoldsNameBackslash(folder))
        m_failure = OutputPlaceNotice(OutputPlace::kBackslashInFolder, folder, fileName);
    else if (fileName.find(L'\\') != std::wstring::npos)
        m_failure = OutputPlaceNotice(OutputPlace::kBackslashInName, folder, fileName);
    return m_failure.empty() && Claim(JoinPath(folder, fileName));
}

// True with the name claimed; else false, with Failure() set when the folder refuses and empty when
// the name is taken.
bool OutputClaim::ClaimName(const std::string& path)
{
    // The output's own name must fit before anything is made for it.
    const int before = Occupied(path);
    if (before != 0) {
        if (before < 0)
            Fail(errno, path);
        return false;
    }
    const BesideNames beside = NamesBeside(path);
    // Recorded first: a kill between the two leaves a record whose marker names someone else, or
    // nobody, and the next start leaves that alone.
    const std::string record = NewRecordPath();
    if (record.empty() || !WriteRecord(record, RecordText(beside.marker, beside.working, path, false))) {
        m_failure = FormatWide(kWorkFolderNotice, platform::ToNativePath(SessionWorkFolderPath()).c_str());
        return false;
    }
    int made = open(beside.marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // A claim whose run on this computer has ended, and whose record is gone with its work folder
    // (a temporary folder emptied at boot), would keep the name for good: it goes, and the name is
    // tried once more.
    if (made < 0 && errno == EEXIST) {
        if (ClearEndedClaim(beside))
            made = open(beside.marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        else
            errno = EEXIST;
    }
    if (made < 0) {
        if (errno != EEXIST)
            Fail(errno, path);
        unlink(record.c_str());
        return false;
    }
    close(made);
    // The marker names this run only once it is whole; a kill before leaves an empty marker, which
    // names nobody.
    if (!WriteWhole(beside.marker, SessionFolderName() + '\n', O_TRUNC)) {
        Fail(errno, path);
        unlink(beside.marker.c_str());
        unlink(record.c_str());
        return false;
    }
    // Another job may have just moved its whole file here and let its claim go.
    const int occupied = Occupied(path);
    int fd = occupied != 0 ? -1 : open(beside.working.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // The working name is the claim's alone: one standing without its claim is nobody's leftover,
    // never a file under a name the user chose, and must not make the output pass its name. Made
    // afresh, so a writer that may still hold the old one writes nothing into this output.
    if (occupied == 0 && fd < 0 && errno == EEXIST && unlink(beside.working.c_str()) == 0)
        fd = open(beside.working.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        const bool taken = occupied == 1 || errno == EEXIST;
        if (!taken)
            Fail(errno, path);
        unlink(beside.marker.c_str());
        unlink(record.c_str());
        return false;
    }
    close(fd);
    m_path = platform::ToWidePath(path);
    m_working = platform::ToWidePath(beside.working);
    m_marker = beside.marker;
    m_record = record;
    return true;
}

// The working file to the claimed name, never over a file someone else put there (false with errno
// EEXIST then). A folder without a rename that refuses to replace, and without hard links, gets the
// name made exclusively first, as an empty file of this claim's own, and the working file renamed
// over it; the record says so meanwhile, so that a kill in between leaves the next start to remove
// that empty file.
bool OutputClaim::MoveToClaimedName(const std::string& working, const std::string& path)
{
    using Calls = FileSystemCalls;
    if (Call(&Calls::renameNoReplace, RenameNoReplace, working.c_str(), path.c_str()) == 0)
        return true;
    if (!NotOffered(errno))
        return false;
    if (Call(&Calls::link, ::link, working.c_str(), path.c_str()) == 0) {
        unlink(working.c_str());
        return true;
    }
    if (!NotOffered(errno))
        return false;
    if (!WriteRecord(m_record, RecordText(m_marker, working, path, true)))
        return false;
    const int placeholder = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (placeholder < 0) {
        const int error = errno;
        WriteRecord(m_record, RecordText(m_marker, working, path, false));
        errno = error;
        return false;
    }
    close(placeholder);
    if (Call(&Calls::renameReplacing, ::rename, working.c_str(), path.c_str()) == 0)
        return true;
    const int error = errno;
    unlink(path.c_str());
    errno = error;
    return false;
}

bool OutputClaim::Commit()
{
    if (!Claimed())
        return false;
    const std::string working = platform::ToPosixPath(m_working);
    if (MoveToClaimedName(working, platform::ToPosixPath(m_path))) {
        unlink(m_marker.c_str());
        unlink(m_record.c_str());
        Forget();
        return true;
    }
    if (errno != EEXIST) {
        Fail(errno, platform::ToPosixPath(m_path));
        Release();
        return false;
    }
    // Someone's file took the name by other means: the output goes under the next free name,
    // claimed like the first.
    OutputClaim next;
    if (!next.Claim(m_wanted)) {
        m_failure = next.m_failure;
        m_cause = next.m_cause;
        Release();
        return false;
    }
    if (rename(working.c_str(), platform::ToPosixPath(next.m_working).c_str()) != 0) {
        Fail(errno, platform::ToPosixPath(next.m_path));
        Release();
        return false;
    }
    Release();
    if (!next.Commit()) {
        m_failure = next.m_failure;
        m_cause = next.m_cause;
        return false;
    }
    m_path = next.m_path;
    return true;
}

void OutputClaim::Release()
{
    if (!Claimed())
        return;
    unlink(platform::ToPosixPath(m_working).c_str());
    unlink(m_marker.c_str());
    unlink(m_record.c_str());
    RemoveMadeFolders(m_madeFolders);
    m_path.clear();
    Forget();
}

void OutputClaim::Fail(int error, const std::string& path)
{
    const NameParts parts = Split(path);
    const std::wstring name = platform::ToWidePath(parts.stem + parts.extension);
    m_cause = CauseOfError(error, name, DriveEvidence(path));
    m_failure = OutputWriteNotice(error, m_cause, platform::ToWidePath(parts.folder), name);
}

// The claim is settled: what stays is the file under Path(), if any.
void OutputClaim::Forget()
{
    m_working.clear();
    m_marker.clear();
    m_record.clear();
    m_madeFolders.clear();
}

void RemoveEndedRunOutputs(const std::string& sessionFolder, const std::string& sessionName)
{
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(sessionFolder, error)) {
        const std::string record = entry.path().string();
        if (!IsRecordName(entry.path().filename().string()))
            continue;
        std::ifstream lines(record);
        std::string marker, working, output, placeholder;
        if (!std::getline(lines, marker) || !std::getline(lines, working))
            continue;
        std::getline(lines, output);  // not in an earlier version's record
        std::getline(lines, placeholder);
        // Taken whole, in one step only one remover wins: a second start at the same moment finds
        // the record gone and leaves the claim, which by then may be a living job's.
        const std::string taken = TakenName(record);
        if (rename(record.c_str(), taken.c_str()) != 0)
            continue;
        RunRemovalHook();
        const auto guarded = [&] {
            unlink(working.c_str());
            if (placeholder == kPlaceholderLine && IsEmptyFile(output))
                unlink(output.c_str());
        };
        const auto names = [&](const std::string& text) { return text == sessionName + '\n'; };
        if (!RemoveEndedMarker(marker, names, guarded) && MarkerNames(marker, sessionName)) {
            guarded();  // an earlier version's marker, a symbolic link
            unlink(marker.c_str());
        }
        unlink(taken.c_str());
    }
}
