/*
 * Makes, names, finds and removes the folders each run keeps its work files in. A run's folder is
 * named session-<pid>-<start ticks>-<computer digest>, so a later run can tell from the name alone
 * whether the process that made it has gone: the pid now has another start time, or none. The name
 * and the computer digest are worked out once per process and kept. The folder is made only when
 * asked for, with mode 0700. It is removed at this run's quit by RemoveSessionFolders, or by a
 * later run through RemoveEndedSessionFolders.
 */
#include "media/WorkFiles.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "base/FileHelpers.h"
#include "base/StringHelpers.h"
#include "base/WorkNameRandom.h"
#include "media/OutputClaim.h"
#include "platform/WinBase.h"
#include "platform/base/BlockingCheck.h"
#include "platform/base/Path.h"

namespace {

namespace fs = std::filesystem;

// sizeof kSessionPrefix - 1 is the prefix's length without its terminating null, which
// ReadSessionName skips.
constexpr const char kSessionPrefix[] = "session-";

// Sixteen hex digits, drawn once per run.
const std::wstring& RunToken()
{
    static const std::wstring token =
        FormatWide(L"%016llx", static_cast<unsigned long long>(WorkNameRandomNumber()));
    return token;
}

// When the process started, in clock ticks since boot (/proc/<pid>/stat, field 22); 0 when there
// is no such process.
unsigned long long ProcessStart(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(file, line))
        return 0;
    const size_t nameEnd = line.rfind(')');  // the name in parentheses may hold blanks and parentheses
    if (nameEnd == std::string::npos)
        return 0;
    std::istringstream fields(line.substr(nameEnd + 1));  // from field 3 on
    std::string skipped;
    // The stream starts at field 3, so these nineteen reads leave field 22 as the next one read.
    for (int field = 3; field < 22; ++field)
        fields >> skipped;
    unsigned long long start = 0;
    // A missing process or an unreadable line gives 0, which no valid session's recorded start
    // matches, so such a session counts as ended.
    return fields >> start ? start : 0;
}

// A session's name, read: its process, and the computer it ran on (empty in an earlier version's).
struct SessionName {
    bool valid { false };
    unsigned long long pid { 0 }, start { 0 };
    std::string computer;
};

SessionName ReadSessionName(const std::string& name)
{
    SessionName read;
    if (name.rfind(kSessionPrefix, 0) != 0)
        return read;
    char computer[17] = {};
    char rest = 0;
    const char* fields = name.c_str() + sizeof kSessionPrefix - 1;
    // %c catches any text after the fields. "session-12-34" gives 2 and falls through to the older
    // form, valid with no computer. "session-12-34-abc" gives 3 with a short digest, and the
    // second scan then reads the '-' as rest and returns 3, so the name is refused.
    const int found = std::sscanf(fields, "%llu-%llu-%16[0-9a-f]%c", &read.pid, &read.start, computer, &rest);
    if (found == 3 && std::strlen(computer) == 16)
        read.computer = computer;
    else if (std::sscanf(fields, "%llu-%llu%c", &read.pid, &read.start, &rest) != 2)
        return read;
    // A pid of 0 marks the name invalid, so HasEnded never removes such a folder.
    read.valid = read.pid != 0;
    return read;
}

bool HasEnded(const SessionName& session)
{
    // Comparing start times, not just whether the pid exists, counts a session as ended when its
    // pid now belongs to another process.
    return session.valid && ProcessStart(static_cast<pid_t>(session.pid)) != session.start;
}

// 64-bit FNV-1a of the text, as sixteen hex digits.
std::string ComputerDigest(const std::string& text)
{
    unsigned long long hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", hash);
    return digits;
}

std::string MachineId()
{
    std::ifstream file("/etc/machine-id");
    std::string id;
    std::getline(file, id);
    // Only a line of at least 32 lowercase hex digits is taken; anything else makes
    // ComputerIdentity fall back to the host name.
    return id.size() >= 32 && id.find_first_not_of("0123456789abcdef") == std::string::npos ? id : std::string();
}

// This run's folder (mode 0700) inside the parent that `makeParent` makes and names. Another run's
// quit may remove the parent, left empty, just between the two: it is made again once.
std::wstring MakeSessionFolder(const std::function<std::wstring()>& makeParent)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::wstring parent = makeParent();
        if (parent.empty())
            return {};
        const std::string folder = platform::ToPosixPath(parent) + "/" + SessionFolderName();
        // EEXIST is accepted, so asking again in the same run returns the folder already made.
        if (mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST)
            return platform::ToWidePath(folder);
        // ENOENT means the parent vanished after makeParent, so the loop makes it again; any other
        // error gives up at once.
        if (errno != ENOENT)
            return {};
    }
    return {};
}

}  // namespace

const std::string& SessionFolderName()
{
    static const std::string name = kSessionPrefix + std::to_string(getpid()) + "-" + std::to_string(ProcessStart(getpid()))
        + "-" + ComputerIdentity();
    return name;
}

const std::string& ComputerIdentity()
{
    static const std::string identity = [] {
        const std::string machine = MachineId();
        // The machine id and the host name are hashed under different leading texts, so the two
        // kinds of input never form the same string.
        if (!machine.empty())
            return ComputerDigest("Quillmoor computer " + machine);
        char host[256] = {};
        // The buffer is zeroed and one byte is kept back, so the name stays terminated even if
        // gethostname fills the rest.
        gethostname(host, sizeof host - 1);
        return ComputerDigest(std::string("Quillmoor host ") + host);
    }();
    return identity;
}

bool NamesEndedSession(const std::string& name)
{
    const SessionName session = ReadSessionName(name);
    // A name without a computer digest is taken as this computer's. The second form below requires
    // the digest to match.
    return (session.computer.empty() || session.computer == ComputerIdentity()) && HasEnded(session);
}

bool NamesEndedSessionOfThisComputer(const std::string& name)
{
    const SessionName session = ReadSessionName(name);
    return session.computer == ComputerIdentity() && HasEnded(session);
}

std::wstring SessionWorkFolderPath()
{
    const std::wstring folder = platform::PrivateWorkFolder();
    // Only the path: nothing is made here.
    return folder.empty() ? std::wstring() : JoinPath(folder, platform::ToWidePath(SessionFolderName()));
}

std::wstring SessionWorkFolder()
{
    return MakeSessionFolder([] { return platform::PrivateWorkFolder(); });
}

std::wstring SessionFolderIn(const std::wstring& parent)
{
    const std::wstring made = MakeSessionFolder([&parent] { return CreateFolderWithParents(parent) ? parent : std::wstring(); });
    // Where it cannot be made, writes into it fail where they should have gone, never elsewhere.
    return made.empty() ? JoinPath(parent, platform::ToWidePath(SessionFolderName())) : made;
}

bool IsInSessionWorkFolder(const std::wstring& path)
{
    const std::wstring folder = platform::PrivateWorkFolder();
    if (folder.empty())
        return false;
    const std::string prefix = platform::ToPosixPath(folder) + "/" + SessionFolderName() + "/";
    const std::string posix = platform::ToPosixPath(path);
    // There must be something after the prefix. The search starts at the prefix's own trailing
    // slash, so a "/../" right after it is refused too.
    return posix.size() > prefix.size() && posix.compare(0, prefix.size(), prefix) == 0
        && posix.find("/../", prefix.size() - 1) == std::string::npos;
}

void RemoveSessionFolders(const std::vector<std::wstring>& parents)
{
    for (const std::wstring& parent : parents) {
        if (parent.empty())
            continue;
        const std::string folder = platform::ToPosixPath(parent);
        std::error_code ignored;
        RemoveEndedRunOutputs(folder + "/" + SessionFolderName(), SessionFolderName());  // what no job finished
        fs::remove_all(folder + "/" + SessionFolderName(), ignored);
        rmdir(folder.c_str());  // only when nothing else is left in it
    }
}

void RemoveEndedSessionFolders(const std::vector<std::wstring>& parents)
{
    QUILL_CHECK_BLOCKING_ALLOWED("removing ended runs' folders");  // a large folder takes a while
    for (const std::wstring& parent : parents) {
        std::error_code error;
        // Where the parent cannot be listed, the error ends its loop at once and the next parent
        // is tried.
        for (const fs::directory_entry& entry : fs::directory_iterator(platform::ToPosixPath(parent), error)) {
            std::error_code ignored;
            const std::string name = entry.path().filename().string();
            // Symlinks are skipped, so remove_all never follows one out of the parent.
            if (!entry.is_directory(ignored) || entry.is_symlink(ignored) || !NamesEndedSession(name))
                continue;
            RemoveEndedRunOutputs(entry.path().string(), name);
            fs::remove_all(entry.path(), ignored);
        }
    }
}

std::wstring ExportWorkFile(const wchar_t* stem, int number, const wchar_t* extension)
{
    const std::wstring folder = SessionWorkFolder();
    if (folder.empty())
        return {};
    // For stem "clip", number 3 and extension "mp4" this gives "clip-<run token>(3).mp4".
    return JoinPath(folder, FormatWide(L"%s-%s(%d).%s", stem, RunToken().c_str(), number, extension));
}

void DeleteAll(const std::vector<std::wstring>& files)
{
    for (const std::wstring& file : files)
        ::DeleteFile(file.c_str());
}

std::wstring NewExportWorkFile(const wchar_t* stem, const wchar_t* extension)
{
    static std::atomic<int> counter { 0 };
    // The first call numbers its file 1, and each later call in the run gets a new number.
    return ExportWorkFile(stem, ++counter, extension);
}
