#pragma once
// Work a test runs in a child process of its own: a user's rights taken, a limit set or gigabytes
// spent there never reach the test itself. The child's exit code comes back, and what it reports
// through a pipe: a text, and how far its resident memory rose while the work ran.

#include "ProcessMeasures.h"

#include <cstdio>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// Runs fn in a child process; its exit code, or -1 when it was killed.
inline int InChild(const std::function<int()>& fn)
{
    const pid_t child = fork();
    if (child == 0)
        _exit(fn());
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct ChildReport {
    bool ended { false };     // the child ended by itself, having reported
    std::string text;         // what fn returned
    long peakGrowthKb { -1 };  // its resident memory's highest mark over what it held before fn ran
};

// Runs fn in a child process and brings back what it returned and the memory it took.
inline ChildReport ReportFromChild(const std::function<std::string()>& fn)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        const long before = StatusKb("VmRSS");
        const std::string text = fn();
        const std::string report = std::to_string(StatusKb("VmHWM") - before) + "\n" + text;
        const bool written = write(pipeFds[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
        _exit(written ? 0 : 1);
    }
    close(pipeFds[1]);
    std::string report;
    char chunk[4096];
    for (ssize_t got; (got = read(pipeFds[0], chunk, sizeof chunk)) > 0;)
        report.append(chunk, static_cast<size_t>(got));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ChildReport result;
    const size_t line = report.find('\n');
    result.ended = WIFEXITED(status) && WEXITSTATUS(status) == 0 && line != std::string::npos;
    if (result.ended) {
        result.peakGrowthKb = std::stol(report.substr(0, line));
        result.text = report.substr(line + 1);
    }
    return result;
}
