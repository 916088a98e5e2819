// The editor program itself, as a desktop starts it, with its own entry point (the test programs
// run under a test entry point of their own).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "EditorTestSupport.h"
#include "support/ChildEnvironment.h"
#include "support/XvfbSession.h"

namespace {

// Starts the program with its standard output and error on outputFd, extra entries before the
// inherited environment, and SIGPIPE at its default, as a desktop starts it (this test program
// ignores it, and an ignored signal stays ignored across exec); its id, or -1.
pid_t SpawnWithOutput(const std::string& program, const std::vector<std::string>& extraEnv, int outputFd)
{
    testsupport::ChildEnvironment env(extraEnv);
    std::string path = program;
    char* argv[] = { path.data(), nullptr };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
    posix_spawn_file_actions_adddup2(&actions, outputFd, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t pipeOnly;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &pipeOnly);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, env.Pointers());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60))
{
    for (const auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

}  // namespace

// Started from a launcher or terminal that has gone, the editor's standard output and error are a
// pipe nobody reads; then its display goes away. Every write it makes there fails instead of ending
// it by SIGPIPE, and it ends the way it ends on losing its display, by its own exit.
TEST(EditorProgramX11, AClosedOutputPipeAndALostDisplayDoNotEndItBySigpipe)
{
    if (!xvfbtest::XvfbInstalled())
        GTEST_SKIP() << "Xvfb is not installed";
    xvfbtest::XvfbSession server(200, 500, "1600x1000x24");
    ASSERT_GE(server.Number(), 0) << "Xvfb did not start";
    const std::string home = FreshFolder("editor-program-home"), rects = home + "/rects";
    std::filesystem::create_directories(rects);
    int output[2];
    ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
    close(output[0]);  // the reader has gone
    const pid_t editor = SpawnWithOutput(std::string(QUILL_BINARY_DIR) + "/bin/Quillmoor",
                                         { "DISPLAY=" + server.Name(), "QUILL_BACKEND=x11", "HOME=" + home, "TMPDIR=" + home,
                                           "XDG_DATA_HOME=" + home + "/data", "QUILL_CONTROL_RECTS=" + rects },
                                         output[1]);
    close(output[1]);
    ASSERT_GT(editor, 0);
    int status = 0;
    bool gone = false;
    const auto ended = [&] {
        gone = gone || waitpid(editor, &status, WNOHANG) == editor;
        return gone;
    };
    const bool shown = WaitUntil([&] { return !std::filesystem::is_empty(rects) || ended(); });
    ASSERT_TRUE(shown) << "the main window did not show";
    ASSERT_FALSE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << "ended by SIGPIPE while starting";
    server.EndServer();
    if (!WaitUntil(ended)) {
        kill(editor, SIGKILL);
        waitpid(editor, &status, 0);
        FAIL() << "the editor did not end when its display went away";
    }
    EXPECT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
}
