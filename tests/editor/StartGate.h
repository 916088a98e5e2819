#pragma once
// A test's hold on the previews' opens, for what a window does while a preview opens.

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "media/AVPlayer.h"

// Holds every preview open just before libVLC starts its player, until released. The hold has a
// generous bound of its own, so a window that waited for the open shows as a failure, not a hang.
class StartGate {
public:
    StartGate()
    {
        CAVPlayer::SetStartHookForTesting([this] {
            std::unique_lock guard(m_lock);
            m_held = true;
            m_changed.notify_all();
            if (!m_changed.wait_for(guard, std::chrono::seconds(30), [this] { return m_released; }))
                m_timedOut = true;
        });
    }
    ~StartGate()
    {
        Release();
        CAVPlayer::SetStartHookForTesting({});
    }
    StartGate(const StartGate&) = delete;
    StartGate& operator=(const StartGate&) = delete;

    bool Held()
    {
        std::lock_guard guard(m_lock);
        return m_held;
    }
    // Releases the opens; false when one had to give up waiting first.
    bool Release()
    {
        std::lock_guard guard(m_lock);
        m_released = true;
        m_changed.notify_all();
        return !m_timedOut;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_held = false, m_released = false, m_timedOut = false;
};
