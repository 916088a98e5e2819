/*
 * Runs posted tasks on one owned thread. Post and PostAfter add a task under m_lock and wake the
 * thread. Run moves due delayed tasks to the back of the queue, then runs one task at a time with
 * the lock released, and otherwise sleeps until woken or until the earliest due time. The
 * destructor sets m_ending and joins, and Run returns only once the queue is empty.
 */
#include "media/AVPlayerThread.h"

#include <utility>

AVPlayerThread::AVPlayerThread()
    : m_thread([this] { Run(); })
{
}

AVPlayerThread::~AVPlayerThread()
{
    {
        std::lock_guard guard(m_lock);
        m_ending = true;
    }
    m_wake.NotifyAll();
    platform::JoinThread(m_thread);
}

void AVPlayerThread::Post(Task task)
{
    {
        std::lock_guard guard(m_lock);
        m_tasks.push_back(std::move(task));
    }
    m_wake.NotifyAll();
}

void AVPlayerThread::PostAfter(std::chrono::milliseconds delay, Task task)
{
    {
        std::lock_guard guard(m_lock);
        m_delayed.emplace(Clock::now() + delay, std::move(task));
    }
    m_wake.NotifyAll();
}

void AVPlayerThread::Run()
{
    std::unique_lock guard(m_lock);
    for (;;) {
        // Due delayed tasks join the queue behind what was posted before they fell due.
        const Clock::time_point now = Clock::now();
        // The multimap keeps tasks with equal due times in the order they were posted, so they
        // join the queue in that order.
        while (!m_delayed.empty() && m_delayed.begin()->first <= now) {
            m_tasks.push_back(std::move(m_delayed.begin()->second));
            m_delayed.erase(m_delayed.begin());
        }
        if (!m_tasks.empty()) {
            Task task = std::move(m_tasks.front());
            m_tasks.pop_front();
            guard.unlock();
            task();
            task = nullptr;  // its captures go before the lock is taken again
            guard.lock();
            continue;
        }
        if (m_ending)
            return;
        if (m_delayed.empty())
            m_wake.Wait(guard);
        else
            m_wake.WaitUntil(guard, m_delayed.begin()->first);
    }
}
