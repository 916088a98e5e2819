#pragma once
// What this process has spent, as the system counts it: its memory and what it has read. Tests
// bound what work costs by these, never by how long it took.

#include <cstdint>
#include <fstream>
#include <string>
#include <sys/types.h>

// A line of /proc/self/status ("VmRSS", "VmHWM"), in kB.
inline long StatusKb(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    }
    return -1;
}

// The bytes a process (this one, by default) has read from files and pipes so far.
inline uint64_t BytesReadBy(const std::string& process = "self")
{
    std::ifstream io("/proc/" + process + "/io");
    for (std::string field; io >> field;) {
        uint64_t value = 0;
        io >> value;
        if (field == "rchar:")
            return value;
    }
    return 0;
}

inline uint64_t BytesReadBy(pid_t process)
{
    return BytesReadBy(std::to_string(process));
}

inline uint64_t BytesReadByThisProcess()
{
    return BytesReadBy();
}
