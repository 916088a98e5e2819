#include "ui/core/BlockingCheck.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

#include "platform/WinBase.h"

namespace SkinUI {

namespace {

thread_local bool t_blockingAllowed = true;

// True the first time a piece of work is reported: the same wait would otherwise be reported at
// every message that runs into it.
bool FirstReportOf(const char* work)
{
    static std::mutex lock;
    static std::set<std::string> reported;
    std::lock_guard guard(lock);
    return reported.insert(work).second;
}

}  // namespace

bool IsBlockingAllowed()
{
    return t_blockingAllowed;
}

void CheckBlockingAllowed(const char* work, OffThreadPolicy policy)
{
    if (t_blockingAllowed)
        return;
    if (policy == OffThreadPolicy::kReportOnce && !FirstReportOf(work))
        return;
    std::fprintf(stderr, "SkinUI: %s waits on thread %lu while it answers a window's message\n", work,
                 static_cast<unsigned long>(::GetCurrentThreadId()));
    std::fflush(stderr);
    if (policy == OffThreadPolicy::kAbort)
        std::abort();
}

void CheckBlockingAllowed(const char* work)
{
    CheckBlockingAllowed(work, BuiltOffThreadPolicy());
}

ScopedBlockingMark::ScopedBlockingMark(bool allowed)
    : m_previous(t_blockingAllowed)
{
    t_blockingAllowed = allowed;
}

ScopedBlockingMark::~ScopedBlockingMark()
{
    t_blockingAllowed = m_previous;
}

}  // namespace SkinUI
