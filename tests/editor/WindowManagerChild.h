#pragma once
// Editor tests whose windows live on a private Xvfb server under openbox: the test runs itself in
// a child process (this program again, flagged by an environment variable) so that the child
// chooses the X11 display from its start. Include after support/XvfbSession.h.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "EditorTestSupport.h"

namespace wmchild {

// True in the child, which then uses the X11 backend.
inline bool InChild(const char* childFlag)
{
    if (!std::getenv(childFlag))
        return false;
    ::setenv("QUILL_BACKEND", "x11", 1);
    return true;
}

// Runs the test named `test` ("Suite.Name") in a child on a fresh server under openbox (or none),
// with a scratch home and the environment entries given, and expects it to pass.
inline void RunUnderWindowManager(const std::string& test, const char* childFlag, bool windowManager = true,
                                  const std::vector<std::string>& moreEnv = {})
{
    if (!xvfbtest::XvfbInstalled())
        GTEST_SKIP() << "Xvfb is not installed";
    xvfbtest::XvfbSession server(650, 900, "1600x1000x24");
    ASSERT_GE(server.Number(), 0) << "Xvfb did not start";
    if (windowManager && !server.StartWindowManager())
        GTEST_SKIP() << "openbox is not installed";
    const std::string home = EditorScratchFolder();
    std::vector<std::string> env { std::string(childFlag) + "=1", "HOME=" + home, "TMPDIR=" + home,
                                   "XDG_DATA_HOME=" + home + "/data" };
    env.insert(env.end(), moreEnv.begin(), moreEnv.end());
    int status = -1;
    ASSERT_TRUE(server.RunSelf(test, env, status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the window side failed; status " << status;
}

}  // namespace wmchild
