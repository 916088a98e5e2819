#include "platform/base/CheckedWaits.h"

#include "platform/base/BlockingCheck.h"

namespace platform {

// Never inlined (files build in batches), so the return address is in the function that waits.
[[gnu::noinline]] void CheckWaitAllowed(const char* work)
{
    CheckBlockingAllowed(work, __builtin_return_address(0));
}

void JoinThread(std::thread& thread)
{
    QUILL_CHECK_BLOCKING_ALLOWED("JoinThread");
    thread.join();
}

}  // namespace platform
