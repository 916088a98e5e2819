#pragma once
// The environment a test starts a child program with: its own entries first, then this process's
// (a program reading a name takes the first entry of it, so the test's entries win).

#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

class ChildEnvironment {
public:
    explicit ChildEnvironment(std::vector<std::string> entries) : m_entries(std::move(entries))
    {
        for (char** e = environ; *e; ++e)
            m_entries.emplace_back(*e);
        for (std::string& e : m_entries)
            m_pointers.push_back(e.data());
        m_pointers.push_back(nullptr);
    }
    ChildEnvironment(const ChildEnvironment&) = delete;
    ChildEnvironment& operator=(const ChildEnvironment&) = delete;

    // The entries as posix_spawn takes them, ending with a null; valid while this object lives.
    char** Pointers() { return m_pointers.data(); }

private:
    std::vector<std::string> m_entries;
    std::vector<char*> m_pointers;
};

}  // namespace testsupport
