// Message queues: posting, sending, getting and dispatching messages, timers and waits.

#include "platform/WinBase.h"
#include "platform/base/BlockingCheck.h"
#include "platform/window/UserInternal.h"

#include <algorithm>
#include <chrono>
#include <optional>

using platform::MessageQueue;
using platform::QueuedMessage;
using platform::SentMessage;
using platform::Window;
using platform::WindowManager;

namespace platform {

// Every message a window is given reaches its procedure here: the thread answers its window, and
// may not wait meanwhile (platform/base/BlockingCheck.h). The last one is the exception: the window
// is gone by then, and what it held (a preview's engine, a worker) ends and is waited for there.
LRESULT Answer(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!proc)
        return 0;
    // The mark lasts until the procedure returns, so any wait made inside it is checked; its
    // argument is true only for WM_NCDESTROY.
    const ScopedBlockingMark answering(msg == WM_NCDESTROY);
    return proc(hwnd, msg, wParam, lParam);
}

LRESULT CallProcedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WindowManager& wm = WindowManager::Get();
    WNDPROC proc = nullptr;
    {
        // The procedure is read under the lock and called after the lock is released, because
        // wm.lock is a plain mutex and a procedure that sends, posts or finds windows would take
        // it again.
        std::lock_guard guard(wm.lock);
        Window* window = wm.Find(hwnd);
        if (window)
            proc = window->proc;
    }
    return Answer(proc, hwnd, msg, wParam, lParam);
}

bool PostLocked(WindowManager& wm, Window* window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Fails for a null window, a window without a queue, or one whose queue is no longer alive;
    // callers choose the error to report.
    if (!window || !window->queue || !window->queue->alive)
        return false;
    QueuedMessage queued;
    // The time and the cursor point are stamped when the message is posted, not when it is taken.
    queued.msg = { window->handle, msg, wParam, lParam, static_cast<DWORD>(wm.Now()), wm.cursor };
    window->queue->posted.push_back(std::move(queued));
    // Every waiter on that queue is woken: FetchMessage, MsgWaitForMultipleObjectsEx and a sender
    // waiting in SendAcross all sleep on their own queue's wake.
    window->queue->wake.notify_all();
    return true;
}

}  // namespace platform

namespace {

// Walks up the parent chain starting at the window itself, so a window counts as its own
// descendant; a null window, or an ancestor not on the chain, gives false.
bool IsDescendant(const Window* ancestor, const Window* window)
{
    for (; window; window = window->parent)
        if (window == ancestor)
            return true;
    return false;
}

bool Matches(WindowManager& wm, const MSG& msg, HWND filter, UINT min, UINT max)
{
    // A filter of -1 takes only messages that have no window (thread messages).
    if (filter == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) {
        if (msg.hwnd)
            return false;
    } else if (filter && msg.hwnd != filter && !IsDescendant(wm.Find(filter), wm.Find(msg.hwnd))) {
        return false;
    }
    // A range of 0..0 means no range: min=max=0 accepts every message, WM_QUIT included, while
    // WM_KEYFIRST..WM_KEYLAST accepts key messages only.
    return (min == 0 && max == 0) || (msg.message >= min && msg.message <= max);
}

// The same range rule without a window, so WM_PAINT and WM_TIMER can be ruled out before any
// window is looked for.
bool InRange(UINT msg, UINT min, UINT max) { return (min == 0 && max == 0) || (msg >= min && msg <= max); }

// Answers the first message sent to this thread; the lock is released while the procedure runs.
void AnswerOneSend(MessageQueue& queue, std::unique_lock<std::mutex>& lock)
{
    // The caller makes sure `incoming` is not empty.
    SentMessage* sent = queue.incoming.front();
    queue.incoming.pop_front();
    // The outer send is saved and restored, so a send answered while another is being answered
    // leaves InSendMessage right for the outer one afterwards.
    SentMessage* outer = queue.currentSend;
    queue.currentSend = sent;
    lock.unlock();
    // The procedure runs unlocked; CallProcedure takes wm.lock itself, and the procedure may send
    // to or post to other threads.
    const LRESULT result = platform::CallProcedure(sent->hwnd, sent->message, sent->wParam, sent->lParam);
    lock.lock();
    queue.currentSend = outer;
    sent->result = result;
    sent->done = true;
    // A notify message sits on the heap and belongs to the receiver, which deletes it here; a
    // reply-wanted one lives on the sender's stack in SendAcross, and `done`, set under the lock,
    // is what ends the sender's wait.
    if (!sent->replyWanted) {
        delete sent;
        return;
    }
    // The sender sleeps on its own queue's wake, so that is the one notified.
    if (sent->sender)
        sent->sender->wake.notify_all();
}

// The first window of this thread, parents before children, that needs painting.
Window* FindPaintable(const std::vector<Window*>& windows, const MessageQueue& queue, HWND filter, WindowManager& wm)
{
    // Depth-first with a parent before its children, and the windows in list order, so the first
    // match in that order is painted first.
    for (Window* window : windows) {
        // A hidden window's whole subtree is skipped, since the check comes before the recursion.
        if (!window->visible)
            continue;
        const bool mine = window->queue.get() == &queue;
        const bool wanted = !filter || window->handle == filter || IsDescendant(wm.Find(filter), window);
        // Minimised windows are not painted even with a pending update rectangle.
        if (mine && wanted && !(window->style & WS_MINIMIZE) && !platform::RectEmpty(window->update))
            return window;
        // Children are searched even when their parent is not this thread's or does not match the
        // filter, so a matching child under such a parent is still found.
        if (Window* child = FindPaintable(window->children, queue, filter, wm))
            return child;
    }
    return nullptr;
}

void NoteTaken(MessageQueue& queue, const QueuedMessage& taken)
{
    // Read back by GetMessageTime and GetMessagePos; only messages that are removed pass through
    // here.
    queue.lastTime = taken.msg.time;
    queue.lastPos = taken.msg.pt;
    if (taken.msg.message == WM_KEYDOWN || taken.msg.message == WM_SYSKEYDOWN) {
        // TranslateMessage works from this saved text of the last key-down taken, using from its
        // MSG only the window, lParam, time and point.
        queue.keyText = taken.input.text;
        queue.keyWasSys = taken.msg.message == WM_SYSKEYDOWN;
    }
}

enum class Fetch { Message, Quit, Nothing };

// The heart of GetMessage and PeekMessage: sent messages, posted and input messages, WM_QUIT,
// WM_PAINT, WM_TIMER, in that order.
Fetch FetchMessage(MSG* out, HWND filter, UINT min, UINT max, bool remove, bool wait, DWORD timeoutMs = INFINITE)
{
    WindowManager& wm = WindowManager::Get();
    // The shared_ptr keeps the queue alive through the unlocked stretches below.
    std::shared_ptr<MessageQueue> queue = wm.CurrentQueue();
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock lock(wm.lock);
    for (;;) {
        if (!queue->incoming.empty()) {
            // After each answer the scan starts again, because the queue may have changed while
            // the lock was released.
            AnswerOneSend(*queue, lock);
            continue;
        }
        bool converted = false;
        for (size_t i = 0; i < queue->posted.size(); ++i) {
            QueuedMessage& item = queue->posted[i];
            // A raw record is converted when it is reached, whatever the filter; the lock is
            // dropped because ConvertInput takes it and may pass input to another thread's queue.
            if (item.raw) {
                // Copied before the erase, which would leave `item` dangling.
                const platform::RawInput input = item.input;
                queue->posted.erase(queue->posted.begin() + static_cast<long>(i));
                lock.unlock();
                std::vector<QueuedMessage> made = platform::ConvertInput(*queue, input);
                lock.lock();
                // Others may have posted or taken messages while the lock was released, so the
                // index is clamped. The messages made take the raw record's place: posted [A, raw,
                // B] with i=1 becomes [A, made..., B].
                const size_t at = std::min(i, queue->posted.size());
                queue->posted.insert(queue->posted.begin() + static_cast<long>(at), made.begin(), made.end());
                converted = true;
                // The indexes have shifted, so the scan starts over from the front.
                break;
            }
            // A message the filter rejects stays where it is for a later call.
            if (!Matches(wm, item.msg, filter, min, max))
                continue;
            *out = item.msg;
            if (remove) {
                NoteTaken(*queue, item);
                queue->posted.erase(queue->posted.begin() + static_cast<long>(i));
            }
            // A WM_QUIT posted as an ordinary message also ends GetMessage.
            return out->message == WM_QUIT ? Fetch::Quit : Fetch::Message;
        }
        if (converted)
            continue;
        // The quit flag is seen only after every posted message has been scanned, and the filter
        // does not apply to it; a peek without removing leaves it set.
        if (queue->quit) {
            *out = { nullptr, WM_QUIT, static_cast<WPARAM>(queue->quitCode), 0, static_cast<DWORD>(wm.Now()), wm.cursor };
            if (remove)
                queue->quit = false;
            return Fetch::Quit;
        }
        const uint64_t nowNs = wm.NowNs();
        const uint64_t now = nowNs / WindowManager::kNsPerMs;
        // WM_PAINT is never removed; it keeps coming for a window until its update rectangle is
        // empty.
        if (InRange(WM_PAINT, min, max)) {
            // Top-level windows are searched before message-only ones.
            Window* paint = FindPaintable(wm.topLevels, *queue, filter, wm);
            if (!paint)
                paint = FindPaintable(wm.messageOnly, *queue, filter, wm);
            if (paint) {
                *out = { paint->handle, WM_PAINT, 0, 0, static_cast<DWORD>(now), wm.cursor };
                return Fetch::Message;
            }
        }
        // The earliest future deadline of timers and hover, which bounds the wait below.
        uint64_t deadlineNs = UINT64_MAX;
        if (InRange(WM_TIMER, min, max)) {
            for (platform::TimerRecord& timer : queue->timers) {
                // lParam carries the timer procedure, so DispatchMessage can call it instead of
                // the window procedure.
                const MSG candidate { timer.hwnd, WM_TIMER, timer.id, reinterpret_cast<LPARAM>(timer.proc),
                                      static_cast<DWORD>(now), wm.cursor };
                // Timers not yet due only shorten the wait.
                if (timer.dueNs > nowNs) {
                    deadlineNs = std::min(deadlineNs, timer.dueNs);
                    continue;
                }
                if (!Matches(wm, candidate, filter, min, max))
                    continue;
                *out = candidate;
                if (remove)
                    timer.dueNs = nowNs + uint64_t { timer.elapse } * WindowManager::kNsPerMs;
                return Fetch::Message;
            }
        }
        WindowManager::Tracking& tracking = wm.tracking;
        Window* tracked = wm.Find(tracking.hwnd);
        // Hover counts only for a tracked window of this thread with TME_HOVER set.
        if (tracked && tracked->queue == queue && (tracking.flags & TME_HOVER)) {
            if (tracking.hoverDue <= now) {
                platform::DeliverDueHover(wm, tracked);
                // The loop starts over so the scans above look again.
                continue;
            }
            // hoverDue is in milliseconds; the deadline is in nanoseconds.
            deadlineNs = std::min(deadlineNs, tracking.hoverDue * WindowManager::kNsPerMs);
        }
        // PeekMessage ends here when nothing is found.
        if (!wait)
            return Fetch::Nothing;
        auto until = std::chrono::steady_clock::time_point::max();
        if (deadlineNs != UINT64_MAX)
            until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(deadlineNs - std::min(deadlineNs, wm.NowNs()));
        if (timeoutMs != INFINITE)
            until = std::min(until, start + std::chrono::milliseconds(timeoutMs));
        if (until == std::chrono::steady_clock::time_point::max())
            queue->wake.wait(lock);
        else if (queue->wake.wait_until(lock, until) == std::cv_status::timeout && timeoutMs != INFINITE
                 && std::chrono::steady_clock::now() >= start + std::chrono::milliseconds(timeoutMs))
            return Fetch::Nothing;
    }
}

DWORD StatusBits(WindowManager& wm, MessageQueue& queue)
{
    DWORD bits = 0;
    for (const QueuedMessage& item : queue.posted) {
        const UINT msg = item.msg.message;
        // Raw kinds from Geometry upward count as posted messages; KeyDown through Text count as
        // keys; every other raw kind counts as a mouse button.
        if (item.raw && item.input.kind >= platform::RawInput::Geometry)
            bits |= QS_POSTMESSAGE;
        else if (item.raw)
            bits |= (item.input.kind >= platform::RawInput::KeyDown && item.input.kind <= platform::RawInput::Text) ? QS_KEY : QS_MOUSEBUTTON;
        else if (msg == WM_MOUSEMOVE)
            bits |= QS_MOUSEMOVE;
        else if (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST)
            bits |= QS_MOUSEBUTTON;
        else if (msg >= WM_KEYFIRST && msg <= WM_KEYLAST)
            bits |= QS_KEY;
        else
            bits |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
    }
    if (queue.quit)
        bits |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
    if (!queue.incoming.empty())
        bits |= QS_SENDMESSAGE;
    const uint64_t nowNs = wm.NowNs();
    for (const platform::TimerRecord& timer : queue.timers)
        if (timer.dueNs <= nowNs)
            bits |= QS_TIMER;
    // Paint is looked for across all of this thread's windows, with no window filter.
    if (FindPaintable(wm.topLevels, queue, nullptr, wm) || FindPaintable(wm.messageOnly, queue, nullptr, wm))
        bits |= QS_PAINT;
    return bits;
}

}  // namespace

BOOL GetMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax)
{
    MSG local;
    // A null MSG pointer still fetches and removes the message, into a local.
    if (!msg)
        msg = &local;
    // FALSE only for WM_QUIT. It waits with no timeout and never returns -1.
    return FetchMessage(msg, hwnd, filterMin, filterMax, true, true) == Fetch::Quit ? FALSE : TRUE;
}

BOOL PeekMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    MSG local;
    if (!msg)
        msg = &local;
    // WM_QUIT also gives TRUE here. Of removeFlags, only PM_REMOVE is read.
    return FetchMessage(msg, hwnd, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0, false) == Fetch::Nothing ? FALSE : TRUE;
}

BOOL TranslateMessage(const MSG* msg)
{
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
        return FALSE;
    WindowManager& wm = WindowManager::Get();
    std::shared_ptr<MessageQueue> queue = wm.CurrentQueue();
    std::lock_guard guard(wm.lock);
    // Empty when the key had no text, when it was only peeked and not removed, or when it was
    // already translated.
    if (queue->keyText.empty())
        return FALSE;
    // An Alt-key down (WM_SYSKEYDOWN) gives WM_SYSCHAR characters.
    const UINT charMsg = queue->keyWasSys ? WM_SYSCHAR : WM_CHAR;
    Window* window = wm.Find(msg->hwnd);
    if (!window)
        return FALSE;
    // The characters are posted messages, which come before input still waiting: they go next.
    std::vector<QueuedMessage> chars;
    for (wchar_t c : queue->keyText) {
        QueuedMessage item;
        // The low 24 bits of the key's lParam (repeat count and scan code) are kept for each
        // character.
        item.msg = { msg->hwnd, charMsg, static_cast<WPARAM>(c), msg->lParam & 0xFFFFFF, msg->time, msg->pt };
        chars.push_back(item);
    }
    window->queue->posted.insert(window->queue->posted.begin(), chars.begin(), chars.end());
    // Cleared so that a second translate of the same key posts nothing.
    queue->keyText.clear();
    return TRUE;
}

LRESULT DispatchMessage(const MSG* msg)
{
    if (!msg)
        return 0;
    // A WM_TIMER carrying a timer procedure calls that procedure rather than the window procedure,
    // with the message time as its last argument.
    if (msg->message == WM_TIMER && msg->lParam) {
        // A window's timer answers its window; a thread's own timer (no window) is no message of one.
        std::optional<platform::ScopedBlockingDisallowed> answering;
        if (msg->hwnd)
            answering.emplace();
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
        return 0;
    }
    // Thread messages without a window are not dispatched.
    if (!msg->hwnd)
        return 0;
    WindowManager& wm = WindowManager::Get();
    WNDPROC proc = nullptr;
    {
        std::lock_guard guard(wm.lock);
        Window* window = wm.Find(msg->hwnd);
        // Only windows of the calling thread are answered; a message for another thread's window
        // gives 0.
        if (!window || window->threadId != GetCurrentThreadId())
            return 0;
        proc = window->proc;
    }
    return platform::Answer(proc, msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL WaitMessage()
{
    // TRUE once any QS_ALLINPUT status bit is set; FALSE only when the wait fails.
    return MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE) != WAIT_FAILED;
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, DWORD wakeMask)
{
    return MsgWaitForMultipleObjectsEx(count, handles, milliseconds, wakeMask, waitAll ? MWMO_WAITALL : 0);
}

DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wakeMask, DWORD flags)
{
    // More than MAXIMUM_WAIT_OBJECTS handles, or a count with a null array, fails at once.
    if (count > MAXIMUM_WAIT_OBJECTS || (count && !handles))
        return WAIT_FAILED;
    // A wait that input ends keeps the window answering; one that takes no input blocks it.
    if (milliseconds != 0 && !(wakeMask & QS_INPUT))
        QUILL_CHECK_BLOCKING_ALLOWED("MsgWaitForMultipleObjectsEx");
    WindowManager& wm = WindowManager::Get();
    std::shared_ptr<MessageQueue> queue = wm.CurrentQueue();
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock lock(wm.lock);
    for (;;) {
        if (count) {
            // Kernel objects cannot wake the queue, so they are polled between short waits.
            lock.unlock();
            // Each handle poll uses a zero timeout and is made with the lock released.
            const DWORD got = (flags & MWMO_WAITALL) ? WaitForMultipleObjects(count, handles, TRUE, 0)
                                                    : WaitForMultipleObjects(count, handles, FALSE, 0);
            lock.lock();
            // Only a signalled handle's result (below WAIT_OBJECT_0 + count) ends the wait here,
            // and the handles are checked before the queue.
            if (got < WAIT_OBJECT_0 + count)
                return got;
        }
        if (StatusBits(wm, *queue) & wakeMask)
            return WAIT_OBJECT_0 + count;
        // Due timers and hover need no wake-up from outside: look again by then.
        uint64_t deadlineNs = UINT64_MAX;
        // The earliest due time of all timers, whatever the mask.
        for (const platform::TimerRecord& timer : queue->timers)
            deadlineNs = std::min(deadlineNs, timer.dueNs);
        auto until = start + std::chrono::milliseconds(milliseconds == INFINITE ? 0 : milliseconds);
        if (milliseconds == INFINITE)
            until = std::chrono::steady_clock::time_point::max();
        if (deadlineNs != UINT64_MAX)
            until = std::min(until, std::chrono::steady_clock::now() + std::chrono::nanoseconds(deadlineNs - std::min(deadlineNs, wm.NowNs())));
        // With handles present, the thread wakes at least every 5 ms to poll them again.
        if (count)
            until = std::min(until, std::chrono::steady_clock::now() + std::chrono::milliseconds(5));
        // This check comes after the status check, so a zero timeout still looks at the handles
        // and the queue once.
        if (milliseconds != INFINITE && std::chrono::steady_clock::now() >= start + std::chrono::milliseconds(milliseconds))
            return WAIT_TIMEOUT;
        if (until == std::chrono::steady_clock::time_point::max())
            queue->wake.wait(lock);
        else
            queue->wake.wait_until(lock, until);
        // Sent messages are answered while waiting, as Windows does for a thread in a wait.
        while (!queue->incoming.empty() && !(wakeMask & QS_SENDMESSAGE))
            AnswerOneSend(*queue, lock);
    }
}

DWORD GetQueueStatus(UINT flags)
{
    WindowManager& wm = WindowManager::Get();
    std::shared_ptr<MessageQueue> queue = wm.CurrentQueue();
    std::lock_guard guard(wm.lock);
    const DWORD bits = StatusBits(wm, *queue) & flags;
    // The same bits fill both halves; the low word is not limited to what arrived since an earlier
    // call.
    return (bits << 16) | bits;
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!hwnd)
        return PostThreadMessage(GetCurrentThreadId(), msg, wParam, lParam);
    // nullopt means the handle is not another program's window, so our own windows are tried next.
    if (const auto foreign = platform::ForeignPostMessage(hwnd, msg, wParam, lParam))
        return *foreign;
    WindowManager& wm = WindowManager::Get();
    std::lock_guard guard(wm.lock);
    if (hwnd == HWND_BROADCAST) {
        // Broadcast goes to our top-level windows only, ignores failures and always gives TRUE.
        for (Window* window : wm.topLevels)
            platform::PostLocked(wm, window, msg, wParam, lParam);
        return TRUE;
    }
    if (!platform::PostLocked(wm, wm.Find(hwnd), msg, wParam, lParam)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WindowManager& wm = WindowManager::Get();
    if (threadId == GetCurrentThreadId())
        wm.CurrentQueue();
    std::lock_guard guard(wm.lock);
    std::shared_ptr<MessageQueue> queue = wm.QueueOf(threadId);
    // No queue for that thread, or a thread whose queue has ended, gives ERROR_INVALID_PARAMETER.
    if (!queue || !queue->alive) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    QueuedMessage queued;
    queued.msg = { nullptr, msg, wParam, lParam, static_cast<DWORD>(wm.Now()), wm.cursor };
    queue->posted.push_back(std::move(queued));
    queue->wake.notify_all();
    return TRUE;
}

namespace {

LRESULT SendAcross(WindowManager& wm, std::unique_lock<std::mutex>& lock, MessageQueue& me, Window* target, UINT msg,
                   WPARAM wParam, LPARAM lParam)
{
    // The message lives on this stack; this function returns only after the receiver has set
    // `done` under the lock, in AnswerOneSend.
    SentMessage sent;
    sent.hwnd = target->handle;
    sent.message = msg;
    sent.wParam = wParam;
    sent.lParam = lParam;
    sent.sender = &me;
    // The copy keeps the receiving queue alive while the message is pushed and signalled.
    std::shared_ptr<MessageQueue> theirs = target->queue;
    theirs->incoming.push_back(&sent);
    theirs->wake.notify_all();
    // While waiting, answer what others send us: two threads sending to each other both go on.
    while (!sent.done) {
        if (!me.incoming.empty()) {
            AnswerOneSend(me, lock);
            continue;
        }
        // Woken by AnswerOneSend on the receiving thread, or by anything posted or sent to this
        // thread.
        me.wake.wait(lock);
    }
    (void)wm;
    return sent.result;
}

}  // namespace

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WindowManager& wm = WindowManager::Get();
    std::shared_ptr<MessageQueue> me = wm.CurrentQueue();
    std::unique_lock lock(wm.lock);
    Window* target = wm.Find(hwnd);
    if (!target) {
        lock.unlock();
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // On the same thread the procedure is called directly, not through `incoming`, so
    // InSendMessage stays false.
    if (target->queue == me) {
        WNDPROC proc = target->proc;
        lock.unlock();
        return platform::Answer(proc, hwnd, msg, wParam, lParam);
    }
    // A window whose thread has ended answers 0.
    if (!target->queue || !target->queue->alive)
        return 0;
    return SendAcross(wm, lock, *me, target, msg, wParam, lParam);
}

BOOL SendNotifyMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WindowManager& wm = WindowManager::Get();
    std::shared_ptr<MessageQueue> me = wm.CurrentQueue();
    std::unique_lock lock(wm.lock);
    Window* target = wm.Find(hwnd);
    if (!target)
        return FALSE;
    // On the same thread it is an ordinary send, answered before returning.
    if (target->queue == me) {
        lock.unlock();
        SendMessage(hwnd, msg, wParam, lParam);
        return TRUE;
    }
    // A heap copy with no sender: AnswerOneSend on the receiving thread deletes it after
    // answering, and this call returns without waiting.
    auto* sent = new SentMessage { hwnd, msg, wParam, lParam, 0, false, false, nullptr };
    target->queue->incoming.push_back(sent);
    target->queue->wake.notify_all();
    return TRUE;
}

void PostQuitMessage(int exitCode)
{
    WindowManager& wm = WindowManager::Get();
    std::shared_ptr<MessageQueue> queue = wm.CurrentQueue();
    std::lock_guard guard(wm.lock);
    // Quit is a flag, not a posted message: a second call only replaces the code, and it is
    // fetched after every posted message.
    queue->quit = true;
    queue->quitCode = exitCode;
    queue->wake.notify_all();
}

BOOL InSendMessage()
{
    WindowManager& wm = WindowManager::Get();
    std::shared_ptr<MessageQueue> queue = wm.CurrentQueue();
    std::lock_guard guard(wm.lock);
    // True only while AnswerOneSend is answering a message sent from another thread.
    return queue->currentSend != nullptr;
}

// No message filter runs; always FALSE.
BOOL CallMsgFilter(LPMSG, int) { return FALSE; }

DWORD GetMessageTime()
{
    WindowManager& wm = WindowManager::Get();
    std::shared_ptr<MessageQueue> queue = wm.CurrentQueue();
    std::lock_guard guard(wm.lock);
    // Only messages removed from `posted` update this value; WM_PAINT and WM_TIMER leave it as it
    // was.
    return queue->lastTime;
}

DWORD GetMessagePos()
{
    WindowManager& wm = WindowManager::Get();
    std::shared_ptr<MessageQueue> queue = wm.CurrentQueue();
    std::lock_guard guard(wm.lock);
    // Each coordinate is cut to 16 bits: x = -5 gives 0xFFFB in the low word.
    return static_cast<DWORD>(MAKELONG(static_cast<WORD>(queue->lastPos.x), static_cast<WORD>(queue->lastPos.y)));
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc)
{
    WindowManager& wm = WindowManager::Get();
    std::shared_ptr<MessageQueue> queue = wm.CurrentQueue();
    std::lock_guard guard(wm.lock);
    std::shared_ptr<MessageQueue> owner = queue;
    // A window's timer goes to that window's thread's queue. A thread timer gets a new id from the
    // queue's counter, and the id passed in is ignored.
    if (hwnd) {
        Window* window = wm.Find(hwnd);
        if (!window) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        owner = window->queue;
    } else {
        id = ++queue->nextThreadTimerId;
    }
    // Short intervals are raised to USER_TIMER_MINIMUM, so 0 becomes that minimum.
    elapse = std::max(elapse, USER_TIMER_MINIMUM);
    const uint64_t due = wm.NowNs() + uint64_t { elapse } * WindowManager::kNsPerMs;
    for (platform::TimerRecord& timer : owner->timers) {
        // The same window and id replaces the old record, restarting the period and taking the new
        // procedure.
        if (timer.hwnd == hwnd && timer.id == id) {
            timer = { hwnd, id, elapse, due, proc };
            owner->wake.notify_all();
            // A zero id is stored as zero but reported as 1, so the result is never 0.
            return id ? id : 1;
        }
    }
    owner->timers.push_back({ hwnd, id, elapse, due, proc });
    owner->wake.notify_all();
    return id ? id : 1;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id)
{
    WindowManager& wm = WindowManager::Get();
    std::shared_ptr<MessageQueue> queue = wm.CurrentQueue();
    std::lock_guard guard(wm.lock);
    std::shared_ptr<MessageQueue> owner = queue;
    if (hwnd) {
        Window* window = wm.Find(hwnd);
        if (!window)
            return FALSE;
        // Without a window, only the calling thread's queue is searched, with the id SetTimer
        // returned.
        owner = window->queue;
    }
    auto& timers = owner->timers;
    // A timer is matched by both window and id.
    auto it = std::find_if(timers.begin(), timers.end(), [&](const platform::TimerRecord& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == timers.end())
        return FALSE;
    timers.erase(it);
    // A WM_TIMER already taken out stays; none is generated any more.
    return TRUE;
}
