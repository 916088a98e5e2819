// Quit signals as a user sends them: the first asks for a quit, a second one while that quit still
// waits ends the program at once.
#include "editor/app/QuitSignals.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "EditorTestSupport.h"
#include "support/SpawnSelf.h"

// The child stands for an editor whose quit waits on a worker that never ends: it handles the
// signals as the editor does and then waits for good.
TEST(QuitSignals, ASecondSignalDuringAWaitingQuitEndsTheProgram)
{
    if (const char* ready = std::getenv("QUILL_QUIT_WAITS")) {
        WatchQuitSignals();
        std::ofstream(ready) << "handlers installed";
        for (;;)
            pause();
    }
    const std::string folder = FreshFolder("quitwaits");
    for (int signal : { SIGTERM, SIGINT }) {
        SCOPED_TRACE(signal);
        const testing::TestInfo& test = *testing::UnitTest::GetInstance()->current_test_info();
        const std::string ready = folder + "/ready" + std::to_string(signal);
        const pid_t child = testsupport::SpawnSelf(std::string(test.test_suite_name()) + "." + test.name(),
                                                   { "QUILL_QUIT_WAITS=" + ready }, folder + "/errors.txt");
        ASSERT_GT(child, 0);
        // A signal before the handlers would end it by default, as any program.
        for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             !std::filesystem::exists(ready) && std::chrono::steady_clock::now() < end;)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(std::filesystem::exists(ready)) << ReadFileText(folder + "/errors.txt");
        // The signal is sent again and again (one still pending merges with the next) until the
        // program ends; without the second taking effect it never does.
        int status = -1;
        bool ended = false;
        for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             !ended && std::chrono::steady_clock::now() < end;) {
            kill(child, signal);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ended = waitpid(child, &status, WNOHANG) == child;
        }
        if (!ended) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
        ASSERT_TRUE(ended) << "repeated signals did not end a program whose quit waits";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
    }
}
