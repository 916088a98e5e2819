/*
 * Hands out tickets from one process-wide atomic counter and keeps the standing ticket for each
 * slot. Answer clears the slot atomically.
 */
#include "editor/mainwnd/TicketSlot.h"

namespace {

std::atomic<TicketSlot::Ticket> NextTicket { 0 };

}  // namespace

TicketSlot::Ticket TicketSlot::Ask()
{
    Ticket ticket = ++NextTicket;
    if (ticket == 0)  // 0 means "none"; a wrap skips it
        ticket = ++NextTicket;
    m_standing = ticket;
    return ticket;
}

bool TicketSlot::Answer(Ticket ticket)
{
    Ticket expected = ticket;
    // The compare-exchange clears the slot only while it still holds this ticket, so of two
    // answers to one ticket only the first returns true.
    return ticket != 0 && m_standing.compare_exchange_strong(expected, 0);
}
