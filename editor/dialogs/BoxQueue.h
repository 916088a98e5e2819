#pragma once
// One modal box at a time over a window. A box is any modal window over it: a notice, a question
// (a job's too), a done box, the export settings dialog with the progress window after it, the
// history, the subtitle list, the quit question, a desktop dialog. Every box the window raises is
// raised through its queue as a turn: code that shows its box (or boxes, one after another)
// modally and acts on the answer. A turn runs at once when nothing is up: no box, no other turn,
// and none waiting; the turns raised while it ran then follow it, before Raise returns. Otherwise
// it waits, and the waiting turns run in the order they were raised once what was up has gone. So
// a box never comes up over another one, hiding it and taking the keys meant for it, and what was
// raised first is answered first.
//
// A turn's own code shows its boxes directly (they are its turn); so does a box over its own boxes
// (a notice of the export dialog, owned by the dialog), which come up over it at once.
//
// UI thread only. The window says whether a box of its is up (it is disabled then, whoever showed
// the box) and wakes the queue from its own loop once one has gone; RunWaiting then runs what
// waits. When the window goes it closes the queue: the waiting turns are dropped unrun, and any
// raised later too, and whatever a turn holds learns so as it is destroyed (a job's question is
// answered as a box closed unanswered).

#include <deque>
#include <functional>

class BoxQueue {
public:
    using Turn = std::function<void()>;

    // `boxUp`: whether a box of the window is up now; `wake`: asks for RunWaiting soon, from the
    // window's loop (never from inside the caller).
    BoxQueue(std::function<bool()> boxUp, std::function<void()> wake);
    BoxQueue(const BoxQueue&) = delete;
    BoxQueue& operator=(const BoxQueue&) = delete;

    // Runs the turn now when nothing is up (and then the turns raised meanwhile), else keeps it
    // for its turn; true when it ran now.
    bool Raise(Turn turn);
    // Runs the waiting turns, oldest first, for as long as no box is up.
    void RunWaiting();
    // The window goes: waiting turns are dropped, and so is every turn raised from now on.
    void Close();

    // A box is up, or a turn runs: a turn raised now would wait.
    bool Busy() const;
    bool Waiting() const { return !m_waiting.empty(); }

private:
    void Run(Turn& turn);

    std::function<bool()> m_boxUp;
    std::function<void()> m_wake;
    std::deque<Turn> m_waiting;
    bool m_running { false };
    bool m_closed { false };
};
