/*
 * Stop sets the shared flag first, then, under the lock, ends whichever encoder SetEncoder
 * registered last; null clears it.
 */
#include "media/JobStop.h"

#include "platform/Windows.h"

JobStop::JobStop()
    : m_state(std::make_shared<State>())
{
}

void JobStop::Stop() const
{
    m_state->stopped = true;
    std::lock_guard lock(m_state->lock);
    if (m_state->encoder)
        ::TerminateProcess(m_state->encoder, 0);
}

void JobStop::SetEncoder(HANDLE process) const
{
    std::lock_guard lock(m_state->lock);
    m_state->encoder = process;
}
