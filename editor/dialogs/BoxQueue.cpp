#include "editor/dialogs/BoxQueue.h"

#include <utility>

BoxQueue::BoxQueue(std::function<bool()> boxUp, std::function<void()> wake)
    : m_boxUp(std::move(boxUp))
    , m_wake(std::move(wake))
{
}

bool BoxQueue::Raise(Turn turn)
{
    if (m_closed)
        return false;  // dropped here, as the window's going drops the waiting ones
    if (!Busy() && m_waiting.empty()) {
        Run(turn);
        RunWaiting();  // what was raised while it ran: its boxes are gone, so the next may come up
        return true;
    }
    m_waiting.push_back(std::move(turn));
    if (!Busy())
        m_wake();  // nothing is up: the ones before it just have not been woken yet
    return false;
}

void BoxQueue::RunWaiting()
{
    while (!m_waiting.empty() && !Busy() && !m_closed) {
        Turn turn = std::move(m_waiting.front());
        m_waiting.pop_front();
        Run(turn);
    }
}

void BoxQueue::Close()
{
    m_closed = true;
    std::deque<Turn> dropped;
    dropped.swap(m_waiting);  // destroyed here, after the queue no longer holds them
}

bool BoxQueue::Busy() const
{
    return m_running || m_boxUp();
}

void BoxQueue::Run(Turn& turn)
{
    m_running = true;
    turn();
    m_running = false;
}
