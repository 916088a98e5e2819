#pragma once
// The standard library's waits, checked: a condition variable and a thread join that ask the
// blocking check (platform/base/BlockingCheck.h) before they wait, as the event waits and Sleep do.
// A window's thread that would wait while it answers a message is caught whether or not this wait
// would have ended at once (a join of a thread that has ended, a predicate that holds already), so
// a test finds it every time, not only on a slow machine. A wait of no time (a time-out of zero,
// a deadline gone by) is a poll and passes.
//
// The program's own code (ui/, editor/, media/, base/, updater/) waits only through these and the
// platform's other waits: a std:: wait there is one the check cannot see, and a test that reads
// those folders refuses it. Sleep (WinBase.h) is the checked sleep.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform {

// Applies the blocking check for `work`, naming the function that called the caller as the site.
void CheckWaitAllowed(const char* work);

// std::condition_variable with the check: the same waits under their own names.
class ConditionVariable {
public:
    void NotifyOne() noexcept { m_condition.notify_one(); }
    void NotifyAll() noexcept { m_condition.notify_all(); }

    void Wait(std::unique_lock<std::mutex>& lock)
    {
        CheckWaitAllowed("ConditionVariable::Wait");
        m_condition.wait(lock);
    }

    template <class Ready>
    void Wait(std::unique_lock<std::mutex>& lock, Ready ready)
    {
        CheckWaitAllowed("ConditionVariable::Wait");
        m_condition.wait(lock, std::move(ready));
    }

    // True when `ready` holds at the end (as std::condition_variable::wait_for).
    template <class Rep, class Period, class Ready>
    bool WaitFor(std::unique_lock<std::mutex>& lock, const std::chrono::duration<Rep, Period>& time, Ready ready)
    {
        if (time > std::chrono::duration<Rep, Period>::zero())
            CheckWaitAllowed("ConditionVariable::WaitFor");
        return m_condition.wait_for(lock, time, std::move(ready));
    }

    template <class Clock, class Duration>
    std::cv_status WaitUntil(std::unique_lock<std::mutex>& lock, const std::chrono::time_point<Clock, Duration>& until)
    {
        if (until > Clock::now())
            CheckWaitAllowed("ConditionVariable::WaitUntil");
        return m_condition.wait_until(lock, until);
    }

    template <class Clock, class Duration, class Ready>
    bool WaitUntil(std::unique_lock<std::mutex>& lock, const std::chrono::time_point<Clock, Duration>& until, Ready ready)
    {
        if (until > Clock::now())
            CheckWaitAllowed("ConditionVariable::WaitUntil");
        return m_condition.wait_until(lock, until, std::move(ready));
    }

private:
    std::condition_variable m_condition;
};

// Joins `thread` (which must be joinable), after the check.
void JoinThread(std::thread& thread);

}  // namespace platform
