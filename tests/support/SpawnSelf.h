#pragma once
// Runs this test program again as a child process: one test by its filter, with `extraEnv` added to
// the environment and, when `stderrPath` (`stdoutPath`) is given, its standard error (output)
// written there.

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ChildEnvironment.h"

namespace testsupport {

// The child's pid, or -1 when it could not be started.
inline pid_t SpawnSelf(const std::string& filter, const std::vector<std::string>& extraEnv,
                       const std::string& stderrPath = {}, const std::string& stdoutPath = {})
{
    ChildEnvironment env(extraEnv);
    std::string self = "/proc/self/exe", filterArgument = "--gtest_filter=" + filter;
    char* argv[] = { self.data(), filterArgument.data(), nullptr };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!stderrPath.empty())
        posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!stdoutPath.empty())
        posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv, env.Pointers());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

}  // namespace testsupport
