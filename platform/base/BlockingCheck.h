#pragma once
// A window's thread never waits while it answers a message: the window would stop painting and
// answering until the wait ended. The layer marks the thread for as long as a window procedure
// runs (a message dispatched, sent from the same thread, or sent from another and answered while
// the thread waits for its own); the calls that wait check the mark: Sleep, the waits on kernel
// objects (joining a thread is one), the checked condition variable and join of CheckedWaits.h, a
// message wait that takes no input, the editor's file lock, and the calls that read media. A wait of no time (a poll, Sleep(0)) passes, and so does all that
// pumps the window's messages while it waits (a modal loop, GetMessage, a message wait for input).
// Outside a window procedure every thread may wait: a job's thread that shows a message box is
// held only while the box answers a message.
// A breach follows the build's policy (CheckPolicy.h), reported by what waits and where it was
// called from. What waits by design once the window is ending (its shut-down waiting, bounded,
// for its workers) allows waiting again with ScopedBlockingAllowed. Each thread keeps its own mark.

#include "platform/base/CheckPolicy.h"

namespace platform {

bool IsBlockingAllowed();
// Applies the policy when the calling thread does not allow waiting: `work` names what would wait,
// `site` is where it was asked for (a return address, named in the report), or null.
void CheckBlockingAllowed(const char* work, OffThreadPolicy policy, const void* site = nullptr);
void CheckBlockingAllowed(const char* work, const void* site = nullptr);

// The calling thread allows waiting (or not) until the scope ends, then as before.
class ScopedBlockingMark {
public:
    explicit ScopedBlockingMark(bool allowed);
    ~ScopedBlockingMark();
    ScopedBlockingMark(const ScopedBlockingMark&) = delete;
    ScopedBlockingMark& operator=(const ScopedBlockingMark&) = delete;

private:
    bool m_previous;
};

class ScopedBlockingDisallowed : public ScopedBlockingMark {
public:
    ScopedBlockingDisallowed() : ScopedBlockingMark(false) {}
};

class ScopedBlockingAllowed : public ScopedBlockingMark {
public:
    ScopedBlockingAllowed() : ScopedBlockingMark(true) {}
};

}  // namespace platform

// In a function that waits: the breach is reported at the function's caller.
#define QUILL_CHECK_BLOCKING_ALLOWED(work) ::platform::CheckBlockingAllowed((work), __builtin_return_address(0))
