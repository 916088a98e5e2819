#pragma once
// Work that waits (reading a media file, joining a thread, sleeping) must not run while a window's
// thread answers a message: the window stops painting and answering until the work ends. A window
// marks the time its thread spends answering a message with ScopedBlockingDisallowed; code that
// waits checks first with SKINUI_CHECK_BLOCKING_ALLOWED, which applies the build's off-thread
// policy (UiThreadCheck.h): the test trees abort, naming the work, so a test finds the next such
// call; a user's build reports each one once and goes on. Shut-down, which waits for its workers
// by design, allows waiting again with ScopedBlockingAllowed. Each thread keeps its own mark.

#include "ui/core/UiThreadCheck.h"

namespace SkinUI {

bool IsBlockingAllowed();
// Applies the policy when the calling thread does not allow waiting; `work` names what would wait.
void CheckBlockingAllowed(const char* work, OffThreadPolicy policy);
void CheckBlockingAllowed(const char* work);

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

}  // namespace SkinUI

#define SKINUI_CHECK_BLOCKING_ALLOWED() ::SkinUI::CheckBlockingAllowed(__PRETTY_FUNCTION__)
