#include "platform/WinBase.h"
#include "platform/base/Path.h"
#include "platform/headless/HeadlessScreen.h"
#include "platform/window/Zenity.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Started {
    PROCESS_INFORMATION info {};
    ~Started()
    {
        if (info.hProcess) {
            TerminateProcess(info.hProcess, 0);
            CloseHandle(info.hProcess);
            CloseHandle(info.hThread);
        }
    }
};

bool Start(const std::wstring& commandLine, Started& out, HANDLE output = nullptr, DWORD flags = 0)
{
    std::wstring line = commandLine;
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    if (output) {
        startup.dwFlags |= STARTF_USESTDHANDLES;
        startup.hStdOutput = startup.hStdError = output;
    }
    return CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP | flags, nullptr,
        nullptr, &startup, &out.info);
}

// Runs the command with standard output and error on one pipe; returns everything it printed.
std::string RunAndRead(const std::wstring& commandLine, DWORD* exitCode, DWORD flags = 0)
{
    SECURITY_ATTRIBUTES inherit { sizeof inherit, nullptr, TRUE };
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    EXPECT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 0));
    Started run;
    const bool started = Start(commandLine, run, writeEnd, flags);
    CloseHandle(writeEnd);  // only the child writes now, so the read end sees the end of its output
    std::string output;
    char chunk[2048];
    DWORD got = 0;
    while (started && ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr))
        output.append(chunk, got);
    EXPECT_TRUE(!started || GetLastError() == ERROR_BROKEN_PIPE);
    CloseHandle(readEnd);
    if (started) {
        EXPECT_EQ(WaitForSingleObject(run.info.hProcess, 10000), WAIT_OBJECT_0);
        GetExitCodeProcess(run.info.hProcess, exitCode);
    }
    return output;
}

// A child started to end with its caller starts as every other child does.
constexpr DWORD kStartKinds[] = { 0, CREATE_ENDS_WITH_CALLER };

// Whether the "SigIgn" line of a program's /proc status says it ignores SIGPIPE; none without it.
std::optional<bool> IgnoresSigpipe(const std::string& status)
{
    const size_t at = status.find("SigIgn:");
    if (at == std::string::npos)
        return std::nullopt;
    const unsigned long long ignored = std::strtoull(status.c_str() + at + 7, nullptr, 16);
    return (ignored & (1ull << (SIGPIPE - 1))) != 0;
}

}  // namespace

TEST(CommandLine, SplitsByWindowsRules)
{
    struct Case {
        const wchar_t* line;
        std::vector<std::wstring> want;
    };
    const Case cases[] = {
        { L"ffmpeg.exe -i in.mp4 out.mp4", { L"ffmpeg.exe", L"-i", L"in.mp4", L"out.mp4" } },
        { L"  prog   a\t b  ", { L"prog", L"a", L"b" } },
        { L"\"C:\\Program Files\\x.exe\" \"two words\"", { L"C:\\Program Files\\x.exe", L"two words" } },
        { L"p a\\\\\\\"b \"c\\\\\" d", { L"p", L"a\\\"b", L"c\\", L"d" } },  // 2n+1 and 2n backslashes before a quote
        { L"p a\\\\b c\\", { L"p", L"a\\\\b", L"c\\" } },                   // backslashes not before a quote stay
        { L"p \"\" x \"\"\"\"", { L"p", L"", L"x", L"\"" } },               // empty argument; "" inside quotes
        { L"p \"a\"\"b\" say\\\"hi\\\"", { L"p", L"a\"b", L"say\"hi\"" } },
        { L"p ab\"c d\"e", { L"p", L"abc de" } },                           // quotes inside an argument
        { L"\"C:\\dir\\\" next", { L"C:\\dir\\", L"next" } },               // the program takes no backslash rules
        { L"ffmpeg -i \"D:\\视频\\剪辑 1.mp4\" -vf \"scale=320:-2\"", { L"ffmpeg", L"-i", L"D:\\视频\\剪辑 1.mp4", L"-vf", L"scale=320:-2" } },
        { L"   ", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line index " << (&c - cases));
        EXPECT_EQ(platform::SplitCommandLine(c.line), c.want);
    }
}

TEST(Processes, FfmpegVersionThroughThePipe)
{
    DWORD exitCode = 1;
    const std::string output = RunAndRead(L"ffmpeg.exe -version", &exitCode);
    EXPECT_NE(output.find("ffmpeg version"), std::string::npos) << output;
    EXPECT_EQ(exitCode, 0u);
}

TEST(Processes, OutputAndErrorShareThePipeAndExitCodeIsKept)
{
    for (DWORD flags : kStartKinds) {
        SCOPED_TRACE(flags);
        DWORD exitCode = 0;
        const std::string output = RunAndRead(L"sh -c \"echo out; echo err >&2; exit 3\"", &exitCode, flags);
        EXPECT_NE(output.find("out\n"), std::string::npos) << output;
        EXPECT_NE(output.find("err\n"), std::string::npos) << output;
        EXPECT_EQ(exitCode, 3u);
    }
}

TEST(Processes, ChildSeesOnlyItsStandardHandles)
{
    const int leaked = open("/dev/null", O_RDONLY);  // no close-on-exec: the layer must still keep it back
    ASSERT_GE(leaked, 3);
    const std::wstring probe = L"sh -c \"[ -e /proc/$$/fd/" + std::to_wstring(leaked)
        + L" ] && echo leaked; readlink /proc/$$/fd/0\"";
    for (DWORD flags : kStartKinds) {
        SCOPED_TRACE(flags);
        DWORD exitCode = 1;
        EXPECT_EQ(RunAndRead(probe, &exitCode, flags), "/dev/null\n");
    }
    close(leaked);
}

TEST(Processes, MissingProgramFailsCleanly)
{
    for (DWORD flags : kStartKinds) {
        SCOPED_TRACE(flags);
        Started run;
        EXPECT_FALSE(Start(L"no-such-encoder-4711.exe -version", run, nullptr, flags));
        EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(run.info.hProcess, nullptr);
        EXPECT_FALSE(Start(L"", run, nullptr, flags));
    }
}

// This program ignores SIGPIPE as the editor does; what it starts must not: an encoder (started
// to end with its caller) or a desktop dialog that writes to a reader gone ends as it would anywhere.
TEST(Processes, StartedProgramsAndDialogsGetSigpipeBackAtItsDefault)
{
    struct sigaction ours {};
    ASSERT_EQ(sigaction(SIGPIPE, nullptr, &ours), 0);
    ASSERT_EQ(ours.sa_handler, SIG_IGN) << "the test program's main ignores SIGPIPE, as the editor's does";
    const std::string probe = "grep SigIgn /proc/$$/status";
    for (DWORD flags : kStartKinds) {
        SCOPED_TRACE(flags);
        DWORD exitCode = 1;
        const std::string status = RunAndRead(L"sh -c \"" + std::wstring(probe.begin(), probe.end()) + L"\"", &exitCode, flags);
        EXPECT_EQ(IgnoresSigpipe(status), false) << status;
    }
    ASSERT_TRUE(platform::headless::Use());  // the dialog's runner serves the thread's messages meanwhile
    std::string status;
    ASSERT_EQ(platform::RunZenity({ "sh", "-c", probe }, &status), 0);
    EXPECT_EQ(IgnoresSigpipe(status), false) << "a dialog: " << status;
}

// A child started to end with its caller dies with it however the caller ends, a kill included;
// any other child lives on. The caller here is a death test's own process, killed with both
// children running.
TEST(Processes, AChildStartedToEndWithItsCallerDiesWithIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The death test's process runs this test again from its start: it finds the folder by name.
    if (getenv("QUILL_ORPHAN_TEST_FOLDER") == nullptr) {
        std::string made = (std::filesystem::temp_directory_path() / "quill-orphan-XXXXXX").string();
        ASSERT_NE(mkdtemp(made.data()), nullptr);
        setenv("QUILL_ORPHAN_TEST_FOLDER", made.c_str(), 1);
    }
    const std::string folder = getenv("QUILL_ORPHAN_TEST_FOLDER");
    const std::string pids = folder + "/pids";
    const auto startBothAndDie = [&pids] {
        Started ending;
        Started living;
        if (Start(L"sleep.exe 300", ending, nullptr, CREATE_ENDS_WITH_CALLER) && Start(L"sleep.exe 300", living))
            std::ofstream(pids) << ending.info.dwProcessId << " " << living.info.dwProcessId << std::endl;
        raise(SIGKILL);
    };
    EXPECT_EXIT(startBothAndDie(), testing::KilledBySignal(SIGKILL), "");
    pid_t ending = 0, living = 0;
    std::ifstream(pids) >> ending >> living;
    ASSERT_GT(ending, 0);
    ASSERT_GT(living, 0);
    // Orphans go to init, which may be slow to reap them (or never, in a container): a zombie is gone.
    const auto runs = [](pid_t pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string id, name, state;
        return static_cast<bool>(stat >> id >> name >> state) && state != "Z";
    };
    bool ended = false;
    for (int i = 0; i < 1000 && !ended; ++i) {
        ended = !runs(ending);
        if (!ended)
            Sleep(10);
    }
    EXPECT_TRUE(ended) << "the child meant to end with its caller outlived it";
    EXPECT_TRUE(runs(living)) << "a child not started so ended with its caller";
    for (pid_t left : { ending, living })
        if (runs(left))
            kill(left, SIGKILL);  // started by this test, through its killed process
    std::filesystem::remove_all(folder);
    unsetenv("QUILL_ORPHAN_TEST_FOLDER");
}

// An empty PATH entry (a leading, doubled or trailing ":") means the current folder to a shell;
// to our lookup it means nothing, so a program of the encoder's name that happens to lie in the
// current folder is never run in its place.
TEST(Processes, EmptyPathEntriesAreNotTheCurrentFolder)
{
    std::string folder = (std::filesystem::temp_directory_path() / "quill-path-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string program = folder + "/quill-lookup-4711";
    std::ofstream(program) << "#!/bin/sh\nexit 0\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const std::string savedPath = getenv("PATH") ? getenv("PATH") : "";
    const std::filesystem::path savedFolder = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    for (const char* path : { "/usr/bin::/bin", ":/usr/bin:/bin", "/usr/bin:/bin:" }) {
        SCOPED_TRACE(path);
        setenv("PATH", path, 1);
        Started run;
        EXPECT_FALSE(Start(L"quill-lookup-4711.exe", run));
    }
    setenv("PATH", ("/usr/bin:" + folder).c_str(), 1);  // named, the same folder is searched
    Started found;
    EXPECT_TRUE(Start(L"quill-lookup-4711.exe", found));
    EXPECT_EQ(WaitForSingleObject(found.info.hProcess, 10000), WAIT_OBJECT_0);
    setenv("PATH", savedPath.c_str(), 1);
    std::filesystem::current_path(savedFolder);
    std::filesystem::remove_all(folder);
}

// What each PATH entry adds to the lookup: an empty one (leading, doubled, trailing, or the whole
// value) adds nothing, neither the current folder nor the root folder, while "/" itself is searched
// as any named folder is.
TEST(Processes, EmptyPathEntriesAddNoFolderWhileTheRootIsSearched)
{
    const std::string program = platform::ProgramFolder();
    struct Case {
        const char* path;
        std::vector<std::string> folders;  // after the program folder
    };
    const Case cases[] = {
        { "", {} },
        { ":", {} },
        { "/usr/bin::/bin", { "/usr/bin/", "/bin/" } },
        { ":/usr/bin", { "/usr/bin/" } },
        { "/usr/bin:", { "/usr/bin/" } },
        { "/", { "//" } },
        { "/::/opt", { "//", "/opt/" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("PATH=\"") + c.path + "\"");
        std::vector<std::string> want { program };
        want.insert(want.end(), c.folders.begin(), c.folders.end());
        EXPECT_EQ(platform::ProgramSearchFolders(c.path), want);
    }
    const std::vector<std::string> unset { program, "/usr/local/bin/", "/usr/bin/", "/bin/" };
    EXPECT_EQ(platform::ProgramSearchFolders(nullptr), unset);
}

TEST(Processes, TerminateSetsTheExitCodeOnce)
{
    Started run;
    ASSERT_TRUE(Start(L"sleep.exe 30", run));
    EXPECT_EQ(WaitForSingleObject(run.info.hProcess, 0), WAIT_TIMEOUT);
    DWORD code = 0;
    GetExitCodeProcess(run.info.hProcess, &code);
    EXPECT_EQ(code, STILL_ACTIVE);

    HANDLE byId = OpenProcess(PROCESS_TERMINATE, FALSE, run.info.dwProcessId);
    ASSERT_NE(byId, nullptr);
    EXPECT_TRUE(TerminateProcess(byId, 9));
    CloseHandle(byId);
    EXPECT_EQ(WaitForSingleObject(run.info.hProcess, 10000), WAIT_OBJECT_0);
    GetExitCodeProcess(run.info.hProcess, &code);
    EXPECT_EQ(code, 9u);
    EXPECT_FALSE(TerminateProcess(run.info.hProcess, 1)) << "an ended process cannot be terminated";
}

TEST(Processes, ChildrenAreReapedWithoutAWait)
{
    Started run;
    ASSERT_TRUE(Start(L"true", run));
    const std::string proc = "/proc/" + std::to_string(run.info.dwProcessId);
    CloseHandle(run.info.hProcess);
    CloseHandle(run.info.hThread);
    run.info.hProcess = nullptr;
    struct stat info {};
    bool gone = false;
    for (int i = 0; i < 500 && !gone; ++i) {
        gone = stat(proc.c_str(), &info) != 0;
        if (!gone)
            Sleep(10);
    }
    EXPECT_TRUE(gone) << "the exited child stayed a zombie";
}

TEST(Processes, SnapshotHoldsOnlyOurDescendants)
{
    Started run;
    ASSERT_TRUE(Start(L"sleep 30", run));
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
    PROCESSENTRY32W entry {};
    entry.dwSize = sizeof entry;
    std::set<DWORD> family { GetCurrentProcessId() };
    bool sawChild = false;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        EXPECT_TRUE(family.count(entry.th32ParentProcessID)) << "pid " << entry.th32ProcessID << " is not ours";
        family.insert(entry.th32ProcessID);
        if (entry.th32ProcessID == run.info.dwProcessId) {
            sawChild = true;
            EXPECT_STREQ(entry.szExeFile, L"sleep.exe");
        }
    }
    EXPECT_TRUE(sawChild);
    EXPECT_EQ(family.count(static_cast<DWORD>(getppid())), 0u);
    CloseHandle(snapshot);
}

// The family is found whichever of our threads started it, even one that has ended since, and
// down to the children of our children.
TEST(Processes, SnapshotHoldsGrandchildrenAndChildrenOfEndedThreads)
{
    SECURITY_ATTRIBUTES inherit { sizeof inherit, nullptr, TRUE };
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 0));
    Started shell;
    bool started = false;
    std::thread([&] { started = Start(L"sh -c \"sleep 30 & echo $!; wait\"", shell, writeEnd); }).join();
    CloseHandle(writeEnd);
    ASSERT_TRUE(started);
    char text[32] = {};
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(readEnd, text, sizeof text - 1, &got, nullptr));
    CloseHandle(readEnd);
    const DWORD grandchild = static_cast<DWORD>(atoi(text));
    ASSERT_GT(grandchild, 0u);

    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
    PROCESSENTRY32W entry {};
    entry.dwSize = sizeof entry;
    std::map<DWORD, DWORD> parentOf;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        parentOf[entry.th32ProcessID] = entry.th32ParentProcessID;
    CloseHandle(snapshot);
    EXPECT_EQ(parentOf[shell.info.dwProcessId], GetCurrentProcessId()) << "the child of an ended thread is missing";
    EXPECT_EQ(parentOf[grandchild], shell.info.dwProcessId) << "the grandchild is missing";

    HANDLE opened = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, grandchild);
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(TerminateProcess(opened, 0));
    EXPECT_EQ(WaitForSingleObject(opened, 10000), WAIT_OBJECT_0);
    CloseHandle(opened);
}

TEST(Processes, GrandchildrenOpenedByIdCanBeWaitedForAndEnded)
{
    SECURITY_ATTRIBUTES inherit { sizeof inherit, nullptr, TRUE };
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 0));
    Started shell;
    ASSERT_TRUE(Start(L"sh -c \"sleep 30 & echo $!; wait\"", shell, writeEnd));
    CloseHandle(writeEnd);
    char text[32] = {};
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(readEnd, text, sizeof text - 1, &got, nullptr));
    const DWORD grandchild = static_cast<DWORD>(atoi(text));
    ASSERT_GT(grandchild, 0u);

    HANDLE opened = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, grandchild);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(WaitForSingleObject(opened, 30), WAIT_TIMEOUT);
    EXPECT_TRUE(TerminateProcess(opened, 5));
    EXPECT_EQ(WaitForSingleObject(opened, 10000), WAIT_OBJECT_0) << "the end of a process we did not start is seen too";
    DWORD code = 0;
    GetExitCodeProcess(opened, &code);
    EXPECT_EQ(code, 5u);
    CloseHandle(opened);
    EXPECT_EQ(WaitForSingleObject(shell.info.hProcess, 10000), WAIT_OBJECT_0) << "the shell ends once its child is gone";
    CloseHandle(readEnd);

    EXPECT_EQ(OpenProcess(PROCESS_TERMINATE, FALSE, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}
