#pragma once
// A thread of a preview player: it runs the tasks posted to it one at a time, in the order they
// were posted, and a task posted with a delay once the delay has passed (the player's timers).
// Posting is safe from any thread and never waits; a task that is no longer wanted when it runs
// checks that itself. The thread starts with the object and ends with it: the destructor lets the
// tasks already posted run, drops the delayed ones that are not due, and joins the thread, so it
// must not run on the thread itself.

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "platform/base/CheckedWaits.h"

class AVPlayerThread {
public:
    using Task = std::function<void()>;

    AVPlayerThread();
    ~AVPlayerThread();
    AVPlayerThread(const AVPlayerThread&) = delete;
    AVPlayerThread& operator=(const AVPlayerThread&) = delete;

    void Post(Task task);
    void PostAfter(std::chrono::milliseconds delay, Task task);
    bool IsCurrent() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    using Clock = std::chrono::steady_clock;
    void Run();

    std::mutex m_lock;
    platform::ConditionVariable m_wake;
    std::deque<Task> m_tasks;                   // guarded by m_lock
    std::multimap<Clock::time_point, Task> m_delayed;  // guarded by m_lock
    bool m_ending { false };                    // guarded by m_lock
    std::thread m_thread;                       // last: starts once the rest is built
};
