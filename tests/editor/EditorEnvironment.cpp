// The editor tests run headless, with HOME, TMPDIR and the data folder in one scratch folder of
// their own, so nothing the main window writes (work folders, history, configuration) leaves it.
// A main window starts the real updater from the program folder as it comes up; the tests hold the
// updater's single-instance lock for the whole run, so those updaters end at once, as they do
// beside a running update, and never reach for the network or write after the scratch is gone.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

#include "EditorTestSupport.h"
#include "platform/system/System.h"
#include "support/ChildProcesses.h"
#include "updater/UpdaterIds.h"

namespace {

constexpr const wchar_t* kEditorProductCode = L"tmqrx";  // the code the main window starts the updater with

std::string& ScratchRoot()
{
    static std::string root;
    return root;
}

// The updaters the main windows started have all ended (they end at once: the lock is held).
void WaitForUpdaters()
{
    const auto running = [] {
        for (pid_t child : testprocs::ChildrenOf(getpid(), "vkupdate"))
            if (const std::string state = testprocs::ProcessState(child); !state.empty() && state != "Z")
                return true;
        return false;
    };
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         running() && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

class EditorEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quill-editor-XXXXXX";
        ScratchRoot() = mkdtemp(pattern.data()) ? pattern : std::string();
        ::setenv("QUILL_BACKEND", "headless", 1);
        ::setenv("HOME", ScratchRoot().c_str(), 1);
        ::setenv("TMPDIR", ScratchRoot().c_str(), 1);
        ::setenv("XDG_DATA_HOME", (ScratchRoot() + "/data").c_str(), 1);
        ::unsetenv("XDG_DESKTOP_DIR");
        ::unsetenv("XDG_CACHE_HOME");  // their defaults lie in the scratch HOME
        ::unsetenv("XDG_STATE_HOME");
        ::unsetenv("XDG_RUNTIME_DIR");  // the locks too lie in the scratch TMPDIR
        // Kept to the process's end: an updater started just before the tear-down finds it held.
        [[maybe_unused]] static const HANDLE updaterLock =
            ::CreateMutexW(nullptr, TRUE, (std::wstring(kUpdaterGuid) + kEditorProductCode).c_str());
    }
    void TearDown() override
    {
        WaitForUpdaters();
        std::error_code ignored;
        if (!ScratchRoot().empty())
            std::filesystem::remove_all(ScratchRoot(), ignored);
    }
};
[[maybe_unused]] testing::Environment* const kEditor = testing::AddGlobalTestEnvironment(new EditorEnvironment);

}  // namespace

std::string EditorScratchFolder()
{
    return ScratchRoot();
}

std::string FreshFolder(const std::string& name)
{
    const std::string folder = ScratchRoot() + "/" + name;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder);
    return folder;
}
