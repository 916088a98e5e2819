#pragma once
// A hook a test sets to watch or steer the code under test (a slow drive's reads, a clock): set
// from the test's thread, read under its lock and called outside it by the thread that works.
// Empty until a test sets one.

#include <mutex>
#include <utility>

template <typename Hook>
class TestHook {
public:
    void Set(Hook hook)
    {
        std::lock_guard guard(m_lock);
        m_hook = std::move(hook);
    }
    Hook Get()
    {
        std::lock_guard guard(m_lock);
        return m_hook;
    }

private:
    std::mutex m_lock;
    Hook m_hook;
};
