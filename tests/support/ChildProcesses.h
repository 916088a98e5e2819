#pragma once
// The children of a process, read from /proc: for tests that must know what a program they drive
// (or the code under test) left running.

#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace testprocs {

// The first line of a /proc file, without its line end.
inline std::string ProcLine(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// The process ids of a process's children whose command is `command` (any when empty); zombies
// included.
inline std::vector<pid_t> ChildrenOf(pid_t parent, const std::string& command = {})
{
    std::vector<pid_t> found;
    std::error_code ignored;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(parent) + "/task", ignored)) {
        std::ifstream children(task.path() / "children");
        pid_t pid = 0;
        while (children >> pid)
            if (command.empty() || ProcLine("/proc/" + std::to_string(pid) + "/comm") == command)
                found.push_back(pid);
    }
    return found;
}

// "R", "S", "Z" ...: the state of a process; empty once it is gone (reaped).
inline std::string ProcessState(pid_t pid)
{
    const std::string stat = ProcLine("/proc/" + std::to_string(pid) + "/stat");
    const size_t nameEnd = stat.rfind(')');  // the name in parentheses may hold blanks
    return nameEnd == std::string::npos || nameEnd + 2 >= stat.size() ? std::string() : stat.substr(nameEnd + 2, 1);
}

}  // namespace testprocs
