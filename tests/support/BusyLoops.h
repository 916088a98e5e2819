#pragma once
// Two processes that keep two cores busy while it lives, as other programs of a user's machine do:
// a preview held to what a user's two cores give beside busy work.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace testsupport {

class BusyLoops {
public:
    BusyLoops()
    {
        for (pid_t& loop : m_loops) {
            const char* argv[] = { "sh", "-c", "while :; do :; done", nullptr };
            EXPECT_EQ(posix_spawnp(&loop, "sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
        }
    }
    ~BusyLoops()
    {
        for (const pid_t loop : m_loops) {
            if (loop <= 0)
                continue;
            kill(loop, SIGKILL);
            waitpid(loop, nullptr, 0);
        }
    }
    BusyLoops(const BusyLoops&) = delete;
    BusyLoops& operator=(const BusyLoops&) = delete;

private:
    pid_t m_loops[2] { -1, -1 };
};

}  // namespace testsupport
