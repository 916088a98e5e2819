/*
 * Starts, watches, signals and lists processes behind the Win32 process calls. CreateProcessW
 * splits the command line, finds the program and builds a SpawnRequest. StartProcess runs that
 * request with posix_spawn, or with its own fork and exec when the child must end with its caller.
 * Each started child gets a ProcessObject, a detached watcher thread that reaps it and records its
 * exit code, and an entry in the child registry so OpenProcess can share that object. Processes
 * that are not children are watched through a pidfd, or through kill(pid, 0) without one. Snapshot
 * handles list only this process's descendants, read from /proc.
 */
#include "platform/base/Process.h"

#include "platform/WinBase.h"
#include "platform/base/FileObject.h"
#include "platform/base/LastError.h"
#include "platform/base/Path.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <linux/close_range.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// Children receive this process's environment as it stands when they are started.
extern char** environ;

namespace {

using platform::ProcessObject;

// Children by pid while they run, so OpenProcess of a child shares its watched object.
struct ChildRegistry {
    std::mutex lock;
    // Weak pointers keep the registry from holding an object alive; the watcher erases the entry
    // after reaping.
    std::map<pid_t, std::weak_ptr<ProcessObject>> children;
};

ChildRegistry& Children()
{
    static ChildRegistry* registry = new ChildRegistry;  // watchers may outlive static destruction
    return *registry;
}

// Takes ownership of the heap copy StartWatcher made, which keeps the object alive until it is
// reaped.
void* WatchChild(void* argument)
{
    std::unique_ptr<std::shared_ptr<ProcessObject>> holder(static_cast<std::shared_ptr<ProcessObject>*>(argument));
    const std::shared_ptr<ProcessObject>& process = *holder;
    int status = 0;
    pid_t result;
    do
        result = waitpid(process->Pid(), &status, 0);
    while (result < 0 && errno == EINTR);
    {
        // The entry goes once the pid is reaped, because the number may then be given to another
        // process.
        std::lock_guard lock(Children().lock);
        Children().children.erase(process->Pid());
    }
    // A failed waitpid passes -1, which Reaped records as exit code 0.
    process->Reaped(result == process->Pid() ? status : -1);
    return nullptr;
}

// On a failed thread start the heap copy is freed here, since WatchChild never receives it.
bool StartWatcher(const std::shared_ptr<ProcessObject>& process)
{
    auto* holder = new std::shared_ptr<ProcessObject>(process);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attributes, 64 * 1024);
    pthread_t thread;
    const int error = pthread_create(&thread, &attributes, WatchChild, holder);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        delete holder;
        return false;
    }
    return true;
}

class SpawnSetup {
public:
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

// A negative descriptor sends that output to /dev/null.
void RouteOutput(posix_spawn_file_actions_t* actions, int fd, int target)
{
    if (fd >= 0)
        posix_spawn_file_actions_adddup2(actions, fd, target);
    else
        posix_spawn_file_actions_addopen(actions, target, "/dev/null", O_WRONLY, 0);
}

void Prepare(SpawnSetup& setup, const platform::SpawnRequest& request)
{
    // The child's standard input is always /dev/null; the dup2 actions run before the closefrom,
    // so an output descriptor of 3 or above is copied to 1 or 2 before it is closed.
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    RouteOutput(&setup.actions, request.standardOutput, 1);
    RouteOutput(&setup.actions, request.standardError, 2);
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
    if (!request.folder.empty())
        posix_spawn_file_actions_addchdir_np(&setup.actions, request.folder.c_str());

    // The child starts with every signal at its default and none blocked, whatever this program set.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setsigdefault(&setup.attributes, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    // Process group 0 makes the child the leader of a new group whose id is its own pid.
    if (request.newProcessGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&setup.attributes, 0);
    }
    posix_spawnattr_setflags(&setup.attributes, flags);
}

// What a forked child does up to its program, made before the fork: between fork and exec a
// threaded program may only make async-signal-safe calls.
struct ForkedStart {
    const char* program;
    char* const* argv;
    const char* folder;  // null keeps ours
    int standardOutput;
    int standardError;
    bool newProcessGroup;
    // Compared with getppid() in the child after it asks for the parent-death signal.
    pid_t parent;
    int report;  // the write end of a close-on-exec pipe: errno when the child cannot run the program
};

// Point target at fd, or at /dev/null opened with flags when fd is negative.
void RouteForked(int fd, int target, int flags)
{
    if (fd == target) {
        fcntl(target, F_SETFD, 0);  // a pipe end is close-on-exec; the child's own copy must not be
        return;
    }
    // open takes the lowest free descriptor, so if target is already closed, source equals target;
    // dup2 is then a no-op and the descriptor is kept open.
    const int source = fd >= 0 ? fd : open("/dev/null", flags);
    dup2(source, target);
    if (fd < 0 && source != target)
        close(source);
}

[[noreturn]] void RunForked(const ForkedStart& start)
{
    // Handlers set by this program survive the fork; they are reset while every signal is still
    // blocked by the parent's mask.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP)
            sigaction(sig, &standard, nullptr);
    // The parent check comes after prctl: a parent that died before the request would otherwise
    // leave the child running unwatched.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != start.parent)  // the caller ended before the child could ask
        _exit(127);
    RouteForked(-1, 0, O_RDONLY);
    RouteForked(start.standardOutput, 1, O_WRONLY);
    RouteForked(start.standardError, 2, O_WRONLY);
    // Every other descriptor closes at exec (the report pipe included, which says the exec worked).
    syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
    int error = 0;
    // A failed chdir skips the exec and reports its errno.
    if (start.folder && chdir(start.folder) != 0)
        error = errno;
    if (error == 0 && start.newProcessGroup)
        setpgid(0, 0);
    sigset_t none;
    sigemptyset(&none);
    // Signals are unblocked only now, after every handler is back to its default.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (error == 0) {
        execve(start.program, start.argv, environ);
        error = errno;
    }
    // The parent reads exactly sizeof(int) bytes as the failure; the child then always exits with
    // 127.
    const ssize_t ignored = write(start.report, &error, sizeof error);
    (void)ignored;
    _exit(127);
}

// posix_spawn cannot ask for the parent-death signal, so a child that must end with its caller is
// forked and asks for it itself before it runs the program. 0 or the errno of the failure.
int ForkEndingWithCaller(const platform::SpawnRequest& request, char* const* argv, pid_t& pid)
{
    int report[2];
    // The write end is close-on-exec, so a successful exec closes it and the parent's read returns
    // 0.
    if (pipe2(report, O_CLOEXEC) != 0)
        return errno;
    const ForkedStart start { request.program.c_str(), argv, request.folder.empty() ? nullptr : request.folder.c_str(),
                              request.standardOutput, request.standardError, request.newProcessGroup, getpid(),
                              report[1] };
    // No handler of ours may run in the child before it has put every signal back to its default.
    sigset_t all, previous;
    sigfillset(&all);
    // The child inherits this full mask, so no handler of ours runs before RunForked resets them.
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    pid = fork();
    if (pid == 0)
        RunForked(start);
    // Saved before pthread_sigmask and close can overwrite errno.
    const int forkError = errno;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // The parent's own write end must be closed, or the read below would never reach end of file.
    close(report[1]);
    if (pid < 0) {
        close(report[0]);
        return forkError;
    }
    int childError = 0;
    ssize_t got;
    do
        got = read(report[0], &childError, sizeof childError);
    while (got < 0 && errno == EINTR);
    close(report[0]);
    // 0 bytes means the exec worked; a full int is the child's errno, for example ENOENT from a
    // failed chdir.
    if (got != sizeof childError)
        return 0;  // the pipe closed at exec: the program runs
    // The failed child gets no watcher, so it is reaped here.
    waitpid(pid, nullptr, 0);
    return childError;
}

int StandardHandleFd(const STARTUPINFOW* info, HANDLE handle)
{
    // Standard handles count only with STARTF_USESTDHANDLES and only for file objects; -1 makes
    // the child's stream /dev/null.
    if (info == nullptr || !(info->dwFlags & STARTF_USESTDHANDLES))
        return -1;
    auto object = platform::LookupHandleAs<platform::FileObject>(handle);
    return object ? object->Fd() : -1;
}

// Through syscall(): the C library's own declarations lack C linkage in this glibc release.
int OpenPidfd(pid_t pid)
{
    // Returns -1 with errno set; OpenProcess treats ENOSYS as "no pidfds on this kernel".
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

int SignalPidfd(int pidfd, int signal)
{
    // Signal 0 sends nothing and only tests that the process exists and may be signaled.
    return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

// The first argument names the program and takes no backslash rules.
size_t ReadProgramName(std::wstring_view line, size_t pos, std::wstring& out)
{
    // A quoted name runs to the next quote, or to the end when none closes it; `"C:\My Apps\a.exe"
    // x` gives `C:\My Apps\a.exe` and resumes after the closing quote.
    if (line[pos] == L'"') {
        const size_t end = line.find(L'"', pos + 1);
        out = line.substr(pos + 1, end == std::wstring_view::npos ? std::wstring_view::npos : end - pos - 1);
        return end == std::wstring_view::npos ? line.size() : end + 1;
    }
    // Unquoted, the name ends at the first space or tab, and its backslashes stay literal.
    const size_t end = line.find_first_of(L" \t", pos);
    out = line.substr(pos, end == std::wstring_view::npos ? std::wstring_view::npos : end - pos);
    return end == std::wstring_view::npos ? line.size() : end;
}

size_t ReadArgument(std::wstring_view line, size_t pos, std::wstring& out)
{
    bool quoted = false;
    while (pos < line.size()) {
        const wchar_t c = line[pos];
        if (!quoted && (c == L' ' || c == L'\t'))
            break;
        // Backslashes count only before a quote: 2n backslashes give n and let the quote toggle
        // quoting; 2n+1 give n and a literal quote. Three backslashes and a quote in `a\\\"b` give
        // `a\"b`.
        if (c == L'\\') {
            size_t slashes = 0;
            while (pos < line.size() && line[pos] == L'\\')
                ++slashes, ++pos;
            if (pos < line.size() && line[pos] == L'"') {
                out.append(slashes / 2, L'\\');
                if (slashes % 2 == 1) {
                    out += L'"';
                    ++pos;
                }
            } else {
                out.append(slashes, L'\\');
            }
            continue;
        }
        if (c == L'"') {
            // Inside quotes a doubled quote is a literal quote and quoting continues: `"a""b"`
            // gives `a"b`.
            if (quoted && pos + 1 < line.size() && line[pos + 1] == L'"') {
                out += L'"';
                pos += 2;
                continue;
            }
            quoted = !quoted;
            ++pos;
            continue;
        }
        out += c;
        ++pos;
    }
    return pos;
}

size_t SkipBlanks(std::wstring_view line, size_t pos)
{
    while (pos < line.size() && (line[pos] == L' ' || line[pos] == L'\t'))
        ++pos;
    return pos;
}

struct ProcStat {
    pid_t pid = 0;
    pid_t parent = 0;
    std::string command;
};

// The line has the form "pid (command) state ppid ...". The search uses the last ')', since the
// command may contain ") ". Skipping four characters passes ") S ". For "42 (my) app) S 1 ...",
// the command is "my) app" and the parent is 1.
bool ReadProcStat(pid_t pid, ProcStat& out)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(file, line))
        return false;
    // "pid (command) state ppid ...": the command may itself contain ") ".
    const size_t open = line.find('('), close = line.rfind(')');
    // The length check makes sure at least one character of the parent field follows.
    if (open == std::string::npos || close == std::string::npos || close + 4 > line.size())
        return false;
    out.pid = pid;
    out.command = line.substr(open + 1, close - open - 1);
    out.parent = static_cast<pid_t>(atoi(line.c_str() + close + 4));
    return true;
}

std::vector<ProcStat> AllProcesses()
{
    std::vector<ProcStat> all;
    DIR* proc = opendir("/proc");
    if (!proc)
        return all;
    while (const dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = strtol(entry->d_name, &end, 10);
        ProcStat stat;
        // Non-numeric names and processes that end before their stat file is read are skipped.
        if (pid > 0 && *end == 0 && ReadProcStat(static_cast<pid_t>(pid), stat))
            all.push_back(stat);
    }
    closedir(proc);
    return all;
}

// When the executable link is readable, its last component is used, without a " (deleted)" suffix.
// The result always ends in ".exe", so "bash" becomes "bash.exe".
std::wstring ExecutableName(const ProcStat& process)
{
    std::string name = process.command;  // the kernel's name, cut to 15 bytes: only a fall-back
    char target[4096];
    const ssize_t size = readlink(("/proc/" + std::to_string(process.pid) + "/exe").c_str(), target, sizeof target - 1);
    if (size > 0) {
        std::string path(target, static_cast<size_t>(size));
        const std::string deleted = " (deleted)";
        if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
            path.resize(path.size() - deleted.size());
        // Without a slash rfind gives npos, and npos + 1 wraps to 0, keeping the whole text.
        name = path.substr(path.rfind('/') + 1);
    }
    if (name.size() < 4 || strcasecmp(name.c_str() + name.size() - 4, ".exe") != 0)
        name += ".exe";
    return platform::Utf8ToWide(name);
}

// Entries are fixed when the snapshot is taken; next is the cursor that Process32FirstW and
// Process32NextW move.
class SnapshotObject : public platform::KernelObject {
public:
    std::vector<PROCESSENTRY32W> entries;
    size_t next = 0;
};

// Whether the kernel lists each thread's children (/proc/PID/task/TID/children): a family is then
// read from those few lists, not from the record of every process on the machine.
bool KernelListsChildren()
{
    // Tested once per process run and then reused.
    static const bool lists = access("/proc/thread-self/children", R_OK) == 0;
    return lists;
}

// Each thread's file lists only the children that thread started, so every thread is read; a
// vanished process gives an empty list.
std::vector<pid_t> ListedChildren(pid_t pid)
{
    std::vector<pid_t> children;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* folder = opendir(tasks.c_str());
    if (!folder)
        return children;  // it has ended
    while (const dirent* entry = readdir(folder)) {
        // Skips "." and "..", which are the only non-numeric entries expected.
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        std::ifstream file(tasks + "/" + entry->d_name + "/children");
        for (pid_t child = 0; file >> child;)
            children.push_back(child);
    }
    closedir(folder);
    return children;
}

// The process's children, their children and so on, each after its parent.
std::vector<ProcStat> FamilyOf(pid_t root)
{
    std::vector<ProcStat> found;
    std::vector<pid_t> parents { root };
    // Breadth-first: parents grows while it is walked, so each child comes after its parent. The
    // root is never listed as its own descendant.
    if (KernelListsChildren()) {
        for (size_t i = 0; i < parents.size(); ++i) {
            for (pid_t child : ListedChildren(parents[i])) {
                ProcStat process;
                if (child == root || !ReadProcStat(child, process))
                    continue;
                found.push_back(process);
                parents.push_back(child);
            }
        }
        return found;
    }
    // Without the children lists, the whole process table is read once and scanned again for each
    // parent found.
    const std::vector<ProcStat> all = AllProcesses();
    for (size_t i = 0; i < parents.size(); ++i) {
        for (const ProcStat& process : all) {
            if (process.parent != parents[i] || process.pid == root)
                continue;
            found.push_back(process);
            parents.push_back(process.pid);
        }
    }
    return found;
}

std::vector<PROCESSENTRY32W> DescendantsOf(pid_t root)
{
    std::vector<PROCESSENTRY32W> found;
    for (const ProcStat& process : FamilyOf(root)) {
        PROCESSENTRY32W entry {};
        entry.dwSize = sizeof entry;
        entry.th32ProcessID = static_cast<DWORD>(process.pid);
        entry.th32ParentProcessID = static_cast<DWORD>(process.parent);
        entry.cntThreads = 1;
        // Names are cut to MAX_PATH - 1; the zeroed entry keeps szExeFile terminated.
        const std::wstring name = ExecutableName(process).substr(0, MAX_PATH - 1);
        wcsncpy(entry.szExeFile, name.c_str(), MAX_PATH - 1);
        found.push_back(entry);
    }
    return found;
}

BOOL NextSnapshotEntry(HANDLE snapshot, LPPROCESSENTRY32W entry, bool first)
{
    auto object = platform::LookupHandleAs<SnapshotObject>(snapshot);
    if (!object || entry == nullptr)
        return platform::FailWith(ERROR_INVALID_HANDLE);
    // A first-call reset puts the cursor back to 0; reading past the last entry fails with
    // ERROR_NO_MORE_FILES and leaves the cursor unchanged.
    std::lock_guard lock(platform::WaitLock());  // the cursor is shared by every handle holder
    if (first)
        object->next = 0;
    if (object->next >= object->entries.size())
        return platform::FailWith(ERROR_NO_MORE_FILES);
    *entry = object->entries[object->next++];
    return TRUE;
}

}  // namespace

namespace platform {

ProcessObject::~ProcessObject()
{
    if (m_pidfd >= 0)
        close(m_pidfd);
}

// For a child only the watcher's m_exited counts, because the watcher reaps it. A non-child's
// pidfd becomes readable when the process ends; without a pidfd, ESRCH from kill means the process
// is gone, while EPERM means it still runs.
bool ProcessObject::IsSignaled() const
{
    if (m_isChild || m_exited)
        return m_exited;
    if (m_pidfd >= 0) {
        pollfd poll_fd { m_pidfd, POLLIN, 0 };
        return poll(&poll_fd, 1, 0) > 0;
    }
    return kill(m_pid, 0) != 0 && errno == ESRCH;
}

// Only the first requested code is kept. Terminate(5) followed by Terminate(7) before the exit
// records 5. A process that has already ended returns false.
bool ProcessObject::Terminate(DWORD exitCode)
{
    std::lock_guard lock(WaitLock());
    if (IsSignaled())
        return false;
    const int result = m_pidfd >= 0 ? SignalPidfd(m_pidfd, SIGKILL) : kill(m_pid, SIGKILL);
    if (result != 0)
        return false;
    if (!m_terminateRequested) {
        m_terminateRequested = true;
        m_terminateCode = exitCode;
    }
    return true;
}

// A non-child that ended reports the code this object asked for, or 0.
DWORD ProcessObject::ExitCode() const
{
    std::lock_guard lock(WaitLock());
    if (m_isChild)
        return m_exitCode;
    if (!IsSignaled())
        return STILL_ACTIVE;
    return m_terminateRequested ? m_terminateCode : 0;  // another parent reaped it: status unknown
}

// A SIGKILL after a Terminate request records the requested code. A normal exit records its
// status. Death by another signal records 128 plus the signal, so SIGTERM (15) gives 143. Anything
// else records 0.
void ProcessObject::Reaped(int status)
{
    std::lock_guard lock(WaitLock());
    if (m_terminateRequested && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        m_exitCode = m_terminateCode;
    else if (status >= 0 && WIFEXITED(status))
        m_exitCode = static_cast<DWORD>(WEXITSTATUS(status));
    else if (status >= 0 && WIFSIGNALED(status))
        m_exitCode = 128u + static_cast<DWORD>(WTERMSIG(status));
    else
        m_exitCode = 0;
    m_exited = true;
    // Signal runs under WaitLock(), as WaitForObjects expects, waking threads waiting on this
    // process.
    Signal();
}

std::shared_ptr<ProcessObject> StartProcess(const SpawnRequest& request, DWORD* error)
{
    if (request.program.empty() || request.arguments.empty()) {
        *error = ERROR_FILE_NOT_FOUND;
        return nullptr;
    }
    // argv points into request.arguments, which outlives the spawn.
    std::vector<char*> argv;
    for (const std::string& argument : request.arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    SpawnSetup setup;
    Prepare(setup, request);
    pid_t pid = 0;
    // Hold the registry while spawning so the watcher cannot drop the entry before it is made.
    std::lock_guard lock(Children().lock);
    const int result = request.endsWithCaller
        ? ForkEndingWithCaller(request, argv.data(), pid)
        : posix_spawn(&pid, request.program.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
    if (result != 0) {
        *error = ErrorFromErrno(result);
        return nullptr;
    }
    // The pidfd may be -1; the object is marked as a child, so IsSignaled relies on the watcher.
    auto process = std::make_shared<ProcessObject>(pid, OpenPidfd(pid), true);
    Children().children[pid] = process;
    if (!StartWatcher(process)) {
        // Without a watcher nobody would reap it: end it here rather than leave a zombie.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        Children().children.erase(pid);
        *error = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    return process;
}

// The first word follows the program-name rules and the rest follow the argument rules; a blank
// line gives no arguments. `run "a b" c\d` gives run, a b, c\d.
std::vector<std::wstring> SplitCommandLine(std::wstring_view line)
{
    std::vector<std::wstring> arguments;
    size_t pos = SkipBlanks(line, 0);
    if (pos >= line.size())
        return arguments;
    std::wstring program;
    pos = ReadProgramName(line, pos, program);
    arguments.push_back(program);
    for (pos = SkipBlanks(line, pos); pos < line.size(); pos = SkipBlanks(line, pos)) {
        std::wstring argument;
        pos = ReadArgument(line, pos, argument);
        arguments.push_back(argument);
    }
    return arguments;
}

}  // namespace platform

BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
    DWORD flags, LPVOID, LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo, LPPROCESS_INFORMATION processInformation)
{
    std::vector<std::wstring> arguments = platform::SplitCommandLine(commandLine ? commandLine : L"");
    // Without a command line, the application name alone becomes the argument list.
    if (applicationName == nullptr && arguments.empty())
        return platform::FailWith(ERROR_INVALID_PARAMETER);
    if (arguments.empty())
        arguments.push_back(applicationName);
    platform::SpawnRequest request;
    request.program = platform::FindProgram(applicationName ? applicationName : arguments.front().c_str());
    if (request.program.empty())
        return platform::FailWith(ERROR_FILE_NOT_FOUND);
    // argv[0] is the resolved path, not the name as typed.
    request.arguments.push_back(request.program);
    for (size_t i = 1; i < arguments.size(); ++i)
        request.arguments.push_back(platform::WideToUtf8(arguments[i]));
    // A null directory maps to "", so the child keeps this process's folder.
    request.folder = platform::ToPosixPath(currentDirectory);
    request.standardOutput = StandardHandleFd(startupInfo, startupInfo ? startupInfo->hStdOutput : nullptr);
    request.standardError = StandardHandleFd(startupInfo, startupInfo ? startupInfo->hStdError : nullptr);
    // CREATE_NEW_CONSOLE also puts the child in its own process group.
    request.newProcessGroup = (flags & (CREATE_NEW_PROCESS_GROUP | CREATE_NEW_CONSOLE)) != 0;
    request.endsWithCaller = (flags & CREATE_ENDS_WITH_CALLER) != 0;
    DWORD error = ERROR_SUCCESS;
    auto process = platform::StartProcess(request, &error);
    if (!process)
        return platform::FailWith(error);
    if (processInformation) {
        // Process and thread are two separate handles to the same object, and the thread id is the
        // pid; each handle needs its own CloseHandle.
        processInformation->hProcess = platform::InsertHandle(process);
        processInformation->hThread = platform::InsertHandle(process);
        processInformation->dwProcessId = static_cast<DWORD>(process->Pid());
        processInformation->dwThreadId = static_cast<DWORD>(process->Pid());
    }
    return TRUE;
}

void GetStartupInfoW(LPSTARTUPINFOW startupInfo)
{
    // The structure is zeroed, so STARTF_USESTDHANDLES is never set.
    if (startupInfo == nullptr)
        return;
    *startupInfo = STARTUPINFOW {};
    startupInfo->cb = sizeof(STARTUPINFOW);
}

// Access rights and inheritance are ignored.
HANDLE OpenProcess(DWORD, BOOL, DWORD processId)
{
    const auto pid = static_cast<pid_t>(processId);
    if (pid <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    {
        std::lock_guard lock(Children().lock);
        auto found = Children().children.find(pid);
        // A running child shares its watched object, so waits see the watcher's reap.
        if (found != Children().children.end())
            if (auto child = found->second.lock())
                return platform::InsertHandle(child);
    }
    const int pidfd = OpenPidfd(pid);
    // ENOSYS leaves pidfd at -1, and IsSignaled falls back to kill.
    if (pidfd < 0 && errno != ENOSYS) {
        SetLastError(errno == ESRCH ? ERROR_INVALID_PARAMETER : platform::ErrorFromErrno(errno));
        return nullptr;
    }
    if (pidfd >= 0 && SignalPidfd(pidfd, 0) != 0 && errno == EPERM) {
        close(pidfd);
        SetLastError(ERROR_ACCESS_DENIED);  // another user's process
        return nullptr;
    }
    return platform::InsertHandle(std::make_shared<ProcessObject>(pid, pidfd, false));
}

BOOL TerminateProcess(HANDLE process, UINT exitCode)
{
    auto object = platform::LookupHandleAs<ProcessObject>(process);
    if (!object)
        return platform::FailWith(ERROR_INVALID_HANDLE);
    // Any failure to terminate, including a process that has already ended, reports
    // ERROR_ACCESS_DENIED.
    if (!object->Terminate(exitCode))
        return platform::FailWith(ERROR_ACCESS_DENIED);
    return TRUE;
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode)
{
    auto object = platform::LookupHandleAs<ProcessObject>(process);
    if (!object || exitCode == nullptr)
        return platform::FailWith(ERROR_INVALID_HANDLE);
    *exitCode = object->ExitCode();
    return TRUE;
}

DWORD GetProcessId(HANDLE process)
{
    if (process == GetCurrentProcess())
        return GetCurrentProcessId();
    auto object = platform::LookupHandleAs<ProcessObject>(process);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return static_cast<DWORD>(object->Pid());
}

HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD)
{
    if (!(flags & TH32CS_SNAPPROCESS)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return INVALID_HANDLE_VALUE;
    }
    auto snapshot = std::make_shared<SnapshotObject>();
    // Lists only descendants of this process, never the whole system; the process id argument is
    // ignored.
    snapshot->entries = DescendantsOf(getpid());
    return platform::InsertHandle(snapshot);
}

BOOL Process32FirstW(HANDLE snapshot, LPPROCESSENTRY32W entry)
{
    return NextSnapshotEntry(snapshot, entry, true);
}

BOOL Process32NextW(HANDLE snapshot, LPPROCESSENTRY32W entry)
{
    return NextSnapshotEntry(snapshot, entry, false);
}

// On input *size counts characters including the terminator; on output it excludes it.
// "/usr/bin/x" needs at least 11 and returns 10. The flags are ignored, and an unreadable link
// reports ERROR_ACCESS_DENIED.
BOOL QueryFullProcessImageNameW(HANDLE process, DWORD, LPWSTR name, LPDWORD size)
{
    auto object = platform::LookupHandleAs<ProcessObject>(process);
    if (!object || name == nullptr || size == nullptr)
        return platform::FailWith(ERROR_INVALID_HANDLE);
    char target[4096];
    const ssize_t length = readlink(("/proc/" + std::to_string(object->Pid()) + "/exe").c_str(), target, sizeof target - 1);
    if (length <= 0)
        return platform::FailWith(ERROR_ACCESS_DENIED);
    const std::wstring path = platform::Utf8ToWide(std::string_view(target, static_cast<size_t>(length)));
    if (path.size() + 1 > *size)
        return platform::FailWith(ERROR_INSUFFICIENT_BUFFER);
    std::copy(path.begin(), path.end(), name);
    name[path.size()] = 0;
    *size = static_cast<DWORD>(path.size());
    return TRUE;
}
