#pragma once
// One place where an answer is awaited: the measure of a page's file, a replacement video or a
// music file a sub-page reads, a row's thumbnail. Each ask takes a ticket no other ask in the
// process has held; a newer ask, or Drop, leaves every earlier ticket stale, so an answer that
// arrives late is applied only when its ticket still stands, and only where it was asked.
// Lock-free: any thread may ask, drop or answer.

#include <atomic>

class TicketSlot {
public:
    using Ticket = unsigned;

    TicketSlot() = default;
    TicketSlot(const TicketSlot&) = delete;
    TicketSlot& operator=(const TicketSlot&) = delete;

    // A new ask; the one before it, if any, goes stale.
    Ticket Ask();
    // No ask stands any more: whatever comes back is dropped.
    void Drop() { m_standing = 0; }
    // The ask is the one that stands, unanswered.
    bool Stands(Ticket ticket) const { return ticket != 0 && m_standing == ticket; }
    // Takes the answer of `ticket`: true when it stood (none stands after it), false for a stale one.
    bool Answer(Ticket ticket);
    // An ask stands, unanswered.
    bool Waiting() const { return m_standing != 0; }

private:
    std::atomic<Ticket> m_standing { 0 };
};
