// The shell's "open": what it asks the desktop to run, and that showing a file in the file manager
// never waits on the caller's thread, which may be a window's answering a message.

#include "platform/WinBase.h"
#include "platform/base/BlockingCheck.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

template <class Done>
bool WaitUntil(Done done, std::chrono::seconds limit = std::chrono::seconds(20))
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Records what the shell would run and answers with the prepared results, in order. The file
// manager is asked on a thread of the shell's own, so the records are read under the lock, once
// there are as many as expected.
class ShellTest : public testing::Test {
protected:
    void SetUp() override
    {
        platform::SetShellCommandHook([this](const std::vector<std::string>& command) {
            std::lock_guard lock(m_lock);
            m_commands.push_back(command);
            const bool answer = m_answers.empty() ? true : m_answers.front();
            if (!m_answers.empty())
                m_answers.erase(m_answers.begin());
            return answer;
        });
    }
    void TearDown() override { platform::SetShellCommandHook(nullptr); }

    static intptr_t Result(HINSTANCE instance) { return reinterpret_cast<intptr_t>(instance); }

    // The commands once `count` have come (fewer when they never do).
    std::vector<std::vector<std::string>> Commands(size_t count)
    {
        WaitUntil([&] {
            std::lock_guard lock(m_lock);
            return m_commands.size() >= count;
        });
        std::lock_guard lock(m_lock);
        return m_commands;
    }

    std::mutex m_lock;
    std::vector<std::vector<std::string>> m_commands;  // guarded by m_lock
    std::vector<bool> m_answers;                       // guarded by m_lock
};

}  // namespace

TEST_F(ShellTest, ExplorerSelectAsksTheFileManagerOverDBus)
{
    const HINSTANCE result = ShellExecuteW(nullptr, L"open", L"explorer",
        L" /select, \"/home/u/Tessaly/out 1,中.mp4\"", nullptr, 10);
    EXPECT_GT(Result(result), 32);
    const std::vector<std::vector<std::string>> commands = Commands(1);
    ASSERT_EQ(commands.size(), 1u);
    const std::vector<std::string>& call = commands[0];
    ASSERT_GE(call.size(), 3u);
    EXPECT_EQ(call[0], "dbus-send");
    EXPECT_EQ(call[call.size() - 3], "org.freedesktop.FileManager1.ShowItems");
    EXPECT_EQ(call[call.size() - 2], "array:string:file:///home/u/Tessaly/out%201%2C%E4%B8%AD.mp4")
        << "blank, comma and non-ASCII are escaped, so dbus-send sees one item";
}

TEST_F(ShellTest, FileManagerFailureFallsBackToOpeningTheFolder)
{
    m_answers = { false, true };
    EXPECT_GT(Result(ShellExecuteW(nullptr, L"open", L"explorer", L" /select, \"/data/clips/a.mp4\"", nullptr, 10)), 32);
    const std::vector<std::vector<std::string>> commands = Commands(2);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[1], (std::vector<std::string> { "xdg-open", "/data/clips" }));
}

TEST_F(ShellTest, VerbsAndTargets)
{
    EXPECT_LE(Result(ShellExecuteW(nullptr, L"runas", L"/tmp/setup.exe", L"", nullptr, 1)), 32) << "no elevation on Linux";
    EXPECT_LE(Result(ShellExecuteW(nullptr, L"print", L"/tmp/a.txt", nullptr, nullptr, 1)), 32);
    EXPECT_TRUE(m_commands.empty()) << "refused verbs run nothing";

    EXPECT_GT(Result(ShellExecuteW(nullptr, L"open", L"https://example.org/a", nullptr, nullptr, 1)), 32);
    EXPECT_GT(Result(ShellExecuteW(nullptr, nullptr, L"C:\\clips\\a.mp4", nullptr, nullptr, 1)), 32);
    EXPECT_GT(Result(ShellExecuteW(nullptr, L"open", L"sleep.exe", L"1 \"two words\"", nullptr, 1)), 32);
    ASSERT_EQ(m_commands.size(), 3u);
    EXPECT_EQ(m_commands[0], (std::vector<std::string> { "xdg-open", "https://example.org/a" }));
    EXPECT_EQ(m_commands[1][0], "xdg-open");
    EXPECT_EQ(m_commands[1][1].substr(m_commands[1][1].size() - 12), "/clips/a.mp4");
    ASSERT_EQ(m_commands[2].size(), 3u) << "a program is started with its split parameters";
    EXPECT_NE(m_commands[2][0].find("sleep"), std::string::npos);
    EXPECT_EQ(m_commands[2][2], "two words");
}

TEST(Shell, StartsAProgramAndKeepsItsHandle)
{
    SHELLEXECUTEINFOW info {};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = L"open";
    info.lpFile = L"true.exe";
    ASSERT_TRUE(ShellExecuteExW(&info));
    ASSERT_NE(info.hProcess, nullptr);
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 10000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(info.hProcess, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(info.hProcess);
}

// The desktop's own commands, stood in for by scripts first on PATH: a file manager that answers
// only once the test lets it, and then says it cannot show the file, and an xdg-open that notes
// what it opens. Asked as a window's thread answering a message asks (where a test tree aborts at
// any wait), the shell hands the request on: it returns while the file manager has not answered,
// and the folder opens once it has failed.
TEST(Shell, ShowingAFileInTheFileManagerNeverWaitsForIt)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("shell-stand-ins-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path asked = folder / "asked", gate = folder / "gate", opened = folder / "opened";
    std::ofstream(folder / "dbus-send") << "#!/bin/sh\necho asked > '" << asked.string() << "'\n"
                                        << "i=0; while [ ! -e '" << gate.string() << "' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n"
                                        << "exit 1\n";
    std::ofstream(folder / "xdg-open") << "#!/bin/sh\necho \"$@\" > '" << opened.string() << ".part'\n"
                                       << "mv '" << opened.string() << ".part' '" << opened.string() << "'\n";
    for (const char* name : { "dbus-send", "xdg-open" })
        fs::permissions(folder / name, fs::perms::owner_all);
    const char* oldPath = std::getenv("PATH");
    const std::string keptPath = oldPath ? oldPath : "/usr/bin:/bin";
    setenv("PATH", (folder.string() + ":" + keptPath).c_str(), 1);

    const std::wstring parameters = L" /select, \"" + (folder / "clip 1.mp4").wstring() + L"\"";
    HINSTANCE result = nullptr;
    {
        const platform::ScopedBlockingDisallowed answering;  // as a window answering a message
        result = ShellExecuteW(nullptr, L"open", L"explorer", parameters.c_str(), nullptr, 10);
    }
    EXPECT_GT(reinterpret_cast<intptr_t>(result), 32);
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(asked); })) << "the file manager was never asked";
    EXPECT_FALSE(fs::exists(opened)) << "the shell waited for the file manager's answer";
    std::ofstream(gate) << "answer";
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(opened); })) << "the folder never opened after the file manager failed";
    std::ifstream text(opened);
    std::string line;
    std::getline(text, line);
    EXPECT_EQ(line, folder.string());
    setenv("PATH", keptPath.c_str(), 1);
    fs::remove_all(folder);
}
