/*
 * Tests file helpers and two small classes, with Windows-style calls from platform/WinBase.h
 * running beside POSIX calls. The file helpers cover video-extension checks, a recursive file walk
 * from the current folder, killing processes by name and showing the program a command line
 * starts. The classes are SDKInstance, which loads modules and caches the exports it finds, and
 * CBindCallback, which turns download progress into a percentage. Child "sleep.exe" processes come
 * from CreateProcessW, while one unrelated sleep is started by a double fork so that kill-by-name
 * can be shown to spare it. Tests that change the current folder restore it, and tests that create
 * folders remove them.
 */
#include "base/BindCallback.h"
#include "base/FileHelpers.h"
#include "base/SDKInstance.h"

#include "platform/WinBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

fs::path FreshFolder()
{
    // TMPDIR is used only when it is set and non-empty, otherwise /tmp. mkdtemp fills in the six
    // X's inside pattern's own buffer, so pattern then names the created folder. An empty path
    // means failure, and callers assert on that.
    const char* outer = getenv("TMPDIR");
    std::string pattern = std::string(outer && *outer ? outer : "/tmp") + "/quill-files-XXXXXX";
    return mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
}

HANDLE StartSleep()
{
    // CreateProcessW takes a writable command-line buffer, so the line lives in a wstring rather
    // than a literal.
    std::wstring line = L"sleep.exe 30";
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info {};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return nullptr;
    // Only the process handle is needed for waiting and exit codes, so the thread handle is closed
    // at once; the caller closes the process handle.
    CloseHandle(info.hThread);
    return info.hProcess;
}

// A "sleep" that is not our descendant: started through a short-lived middle process in a session
// of its own, so it belongs to init (or a subreaper), the way another program's process would.
pid_t StartOutsiderSleep()
{
    // The pipe carries the grandchild's pid from the middle process back to the test.
    int link[2];
    if (pipe(link) != 0)
        return -1;
    const pid_t middle = fork();
    if (middle == 0) {
        // The middle process is the one that calls setsid, so the grandchild forked next is in
        // that new session, not the test's.
        setsid();
        const pid_t outsider = fork();
        if (outsider == 0) {
            execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
            _exit(127);
        }
        // The middle process reports the pid and exits at once, which leaves the grandchild
        // without its parent.
        const ssize_t ignored = write(link[1], &outsider, sizeof outsider);
        _exit(ignored == sizeof outsider ? 0 : 1);
    }
    close(link[1]);
    pid_t outsider = -1;
    // A short or failed read yields -1, which the caller's ASSERT_GT rejects.
    if (read(link[0], &outsider, sizeof outsider) != sizeof outsider)
        outsider = -1;
    close(link[0]);
    // The middle process is reaped here so it does not linger as a zombie of the test.
    waitpid(middle, nullptr, 0);
    return outsider;
}

bool IsRunning(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    // The state letter follows the command name in parentheses; rfind copes with a name that
    // itself holds ')'. For "123 (sleep) S ...", close is 10 and line[12] is 'S'. A zombie ('Z')
    // or an unreadable stat file counts as not running.
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// Counts how often the platform is asked for an export.
class CountingInstance : public testdll::SDKInstance {
public:
    CountingInstance()
    {
        // Each lookup bumps asked. The object's own address answers "found", so a found name
        // yields a non-null pointer that can be compared across calls.
        m_resolver = [this](const char* name) -> void* {
            ++asked;
            return std::string(name) == "found" ? this : nullptr;
        };
    }
    int asked = 0;
};

struct Progress : ProgressDisplay {
    // -1 marks a setter that was never called.
    int maximum = -1, value = -1;
    void SetMaxValue(int m) override { maximum = m; }
    void SetValue(int v) override { value = v; }
};

struct Label : TextDisplay {
    std::wstring text;
    void SetText(const wchar_t* t) override { text = t; }
};

}  // namespace

TEST(FileHelpers, VideoFilesByExtension)
{
    struct Case {
        const wchar_t* path;
        bool video;
    };
    // These cases expect the extension to be matched without regard to case and taken only from
    // the last path component. A bare trailing dot, a missing extension or a longer one like
    // ".tsx" do not count.
    const Case cases[] = {
        { L"D:\\clips\\A.MKV", true }, { L"movie.TS", true }, { L"/home/u/x.qsv", true },
        { L"movie.tsx", false }, { L"movie", false }, { L"movie.", false },
        { L"D:\\dir.mp4\\readme", false }, { L"C:\\v\\a.M2TS", true }, { L"/v/tape.M2T", true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsVideoFileName(c.path), c.video) << fs::path(c.path).string();
    EXPECT_FALSE(ExtensionListedIn(nullptr, kVideoFileFilter));
    EXPECT_FALSE(ExtensionListedIn(L"a.mp4", nullptr));
    EXPECT_TRUE(ExtensionListedIn(L"a.PNG", L"*.png;*.bmp;"));
}

TEST(FileHelpers, CollectFilesWalksTheTreeAndComesBack)
{
    const fs::path root = FreshFolder();
    ASSERT_FALSE(root.empty());
    fs::create_directories(root / "a" / "b");
    fs::create_directories(root / "empty");
    for (const fs::path& file : { root / "top.mp4", root / "a" / "one.mkv", root / "a" / "b" / "deep.ts" })
        std::ofstream(file) << "x";
    // The link points back up the tree. The expected list holds each file once, so the walk must
    // not follow it.
    fs::create_directory_symlink(root / "a", root / "a" / "b" / "loop");  // would walk in circles

    const fs::path previous = fs::current_path();
    fs::current_path(root);
    // The entry already in the vector must survive, since collected paths are appended.
    std::vector<std::wstring> files { L"kept" };
    CollectFilesRecursively(files);
    // The comparison uses canonical because the temporary folder may be reached through a symlink,
    // while current_path reports the resolved folder.
    EXPECT_EQ(fs::current_path(), fs::canonical(root)) << "the walk ends where it started";
    fs::current_path(previous);

    // The walk's order is not part of the contract, so both lists are sorted before comparing.
    std::sort(files.begin(), files.end());
    const std::wstring base = fs::canonical(root).wstring();
    const std::vector<std::wstring> want { base + L"/a/b/deep.ts", base + L"/a/one.mkv", base + L"/top.mp4", L"kept" };
    EXPECT_EQ(files, want);
    fs::remove_all(root);
}

TEST(FileHelpers, KillByNameReachesOnlyOurOwnProcesses)
{
    HANDLE first = StartSleep(), second = StartSleep();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const pid_t outsider = StartOutsiderSleep();
    ASSERT_GT(outsider, 0);
    ASSERT_TRUE(IsRunning(outsider));

    // The name is given in another case, and the filter is empty. Both children must end, but the
    // outsider, which runs the same program, must not.
    EXPECT_TRUE(KillProcessesByName(L"SLEEP.EXE", L""));
    const HANDLE both[] = { first, second };
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 10000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(first, &code);
    EXPECT_EQ(code, 0u) << "terminated with exit code 0";
    EXPECT_TRUE(IsRunning(outsider)) << "another program's process must survive";
    // With nothing of ours left to match, the call reports false.
    EXPECT_FALSE(KillProcessesByName(L"sleep.exe")) << "nothing of ours is left";
    EXPECT_FALSE(KillProcessesByName(L""));

    kill(outsider, SIGKILL);  // the test ends the process it started, by id
    CloseHandle(first);
    CloseHandle(second);
}

TEST(FileHelpers, KillByNameHonoursThePathFilterAndIdZero)
{
    HANDLE child = StartSleep();
    ASSERT_NE(child, nullptr);
    // A filter that no process path matches ends nothing, and a zero-timeout wait shows the child
    // still running.
    EXPECT_FALSE(KillProcessesByName(L"sleep.exe", L"/no/such/folder/"));
    EXPECT_EQ(WaitForSingleObject(child, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(KillProcessesByName(L"sleep.exe", L"sleep"));
    EXPECT_EQ(WaitForSingleObject(child, 10000), WAIT_OBJECT_0);
    EXPECT_FALSE(TerminateProcessById(0));
    CloseHandle(child);
}

TEST(FileHelpers, KillByNameMatchesTheWholeNameOnly)
{
    HANDLE child = StartSleep();
    ASSERT_NE(child, nullptr);
    // A prefix, a longer name and a suffix of "sleep.exe" must each be refused.
    for (const wchar_t* near : { L"slee", L"sleep.exe.old", L"leep.exe" }) {
        EXPECT_FALSE(KillProcessesByName(near)) << near << " was taken for sleep.exe";
        EXPECT_EQ(WaitForSingleObject(child, 0), WAIT_TIMEOUT) << near << " ended the sleep child";
    }
    EXPECT_TRUE(KillProcessesByName(L"Sleep.EXE"));
    EXPECT_EQ(WaitForSingleObject(child, 10000), WAIT_OBJECT_0);
    CloseHandle(child);
}

// The program of a command line is read as starting it reads it, and named by the file that runs;
// the rest of the line stays as it was.
TEST(FileHelpers, CommandLineAsRunNamesTheProgramThatStarts)
{
    const fs::path folder = FreshFolder();
    ASSERT_FALSE(folder.empty());
    const std::string spaced = (folder / "my tools").string();
    fs::create_directories(spaced);
    std::ofstream(spaced + "/enc") << "#!/bin/sh\n";
    // owner_all makes the script executable, so it counts as the file that runs.
    fs::permissions(spaced + "/enc", fs::perms::owner_all);
    const std::wstring wideSpaced = std::wstring(spaced.begin(), spaced.end());
    struct Case { std::wstring line, shown; };
    // A quoted ".exe" name whose file exists without the extension is shown by the real file, with
    // its leading spaces and arguments kept. An unknown program and a blank line come back
    // unchanged.
    const Case cases[] = {
        { L"  \"" + wideSpaced + L"/enc.exe\" -i \"a b.mp4\"", L"  \"" + wideSpaced + L"/enc\" -i \"a b.mp4\"" },
        { L"\"" + wideSpaced + L"/enc\"", L"\"" + wideSpaced + L"/enc\"" },
        { L"no-such-program-here.exe -y", L"no-such-program-here.exe -y" },
        { L"   ", L"   " },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommandLineAsRun(c.line), c.shown);
    fs::remove_all(folder);
}

TEST(SDKInstance, LoadsFromTheProgramFolderAndCachesFoundFunctions)
{
    testdll::SDKInstance missing;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(missing.LoadModule(".\\no-such-helper.dll"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "LoadLibraryA error: 126\n");
    EXPECT_EQ(missing.FindFunction("http_init"), nullptr);
    EXPECT_FALSE(missing.LoadModule(""));

    testdll::SDKInstance loader;
    ASSERT_TRUE(loader.LoadModule(".\\quilltestlib.dll"));
    void* answer = loader.FindFunction("quill_test_answer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(reinterpret_cast<int (*)()>(answer)(), 42);
    // A repeated lookup returns the same pointer.
    EXPECT_EQ(loader.FindFunction("quill_test_answer"), answer);
    EXPECT_EQ(loader.FindFunction("absent"), nullptr);
    EXPECT_EQ(loader.FindFunction("absent"), nullptr);
}

TEST(SDKInstance, MissingNamesAreAskedAgainFoundOnesOnce)
{
    CountingInstance instance;
    EXPECT_EQ(instance.FindFunction("absent"), nullptr);
    EXPECT_EQ(instance.FindFunction("absent"), nullptr);
    // A missing name is asked of the resolver again on each call.
    EXPECT_EQ(instance.asked, 2);
    void* found = instance.FindFunction("found");
    EXPECT_NE(found, nullptr);
    EXPECT_EQ(instance.FindFunction("found"), found);
    // The second lookup of "found" was served from the cache, so the count rose by one only.
    EXPECT_EQ(instance.asked, 3);
}

TEST(BindCallback, ProgressShowsThePercentage)
{
    CBindCallback callback;
    EXPECT_EQ(callback.OnProgress(1, 2, 0, nullptr), S_OK) << "without controls nothing happens";
    Progress bar;
    Label label;
    callback.SetProgressControl(&bar);
    // With only the bar set, the maximum becomes 100 and the value is left alone.
    EXPECT_EQ(callback.OnProgress(1500, 3000, 0, nullptr), S_OK);
    EXPECT_EQ(bar.maximum, 100);
    EXPECT_EQ(bar.value, -1) << "without a label only the maximum is set";
    callback.SetLabelControl(&label);
    struct Case {
        ULONG progress, maximum;
        int value;
        const wchar_t* text;
    };
    // Each value is progress * 100 / maximum, truncated, so 2999/3000 gives 99. For 4000000000 of
    // 4000000000 the product exceeds 32 bits yet still gives 100. A zero maximum gives 0%.
    const Case cases[] = {
        { 1500, 3000, 50, L"50%" }, { 2999, 3000, 99, L"99%" }, { 3000, 3000, 100, L"100%" },
        { 4000000000u, 4000000000u, 100, L"100%" }, { 10, 0, 0, L"0%" },  // size not known yet
    };
    for (const Case& c : cases) {
        callback.OnProgress(c.progress, c.maximum, 0, nullptr);
        EXPECT_EQ(bar.value, c.value);
        EXPECT_EQ(label.text, c.text);
    }
    void* object = &callback;
    // An unknown interface is refused, and the out pointer is cleared.
    EXPECT_EQ(callback.QueryInterface(IID {}, &object), E_NOTIMPL);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(callback.OnStopBinding(S_OK, nullptr), E_NOTIMPL);
    EXPECT_EQ(callback.AddRef(), 0u);
}
