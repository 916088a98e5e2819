#include "ui/core/UiThreadCheck.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

#include "platform/WinBase.h"
#include "ui/core/PaintManagerUI.h"

namespace SkinUI {

namespace {

// True the first time a function is reported: a breach in a paint path would otherwise repeat on
// every frame.
bool FirstReportOf(const char* function)
{
    static std::mutex lock;
    static std::set<std::string> reported;
    std::lock_guard guard(lock);
    return reported.insert(function).second;
}

}  // namespace

OffThreadPolicy BuiltOffThreadPolicy()
{
#ifdef QUILL_UI_THREAD_CHECKS_ABORT
    return OffThreadPolicy::kAbort;
#else
    return OffThreadPolicy::kReportOnce;
#endif
}

void CheckOwnerThread(DWORD owner, const char* function, OffThreadPolicy policy)
{
    const DWORD current = ::GetCurrentThreadId();
    if (owner == 0 || owner == current)
        return;
    if (policy == OffThreadPolicy::kReportOnce && !FirstReportOf(function))
        return;
    std::fprintf(stderr, "SkinUI: %s ran on thread %lu; it belongs to its window's thread %lu\n", function,
                 static_cast<unsigned long>(current), static_cast<unsigned long>(owner));
    std::fflush(stderr);
    if (policy == OffThreadPolicy::kAbort)
        std::abort();
}

void CheckOwnerThread(DWORD owner, const char* function)
{
    CheckOwnerThread(owner, function, BuiltOffThreadPolicy());
}

void CheckManagerThread(const CPaintManagerUI* manager, const char* function)
{
    if (manager != nullptr)
        CheckOwnerThread(manager->GetOwnerThread(), function);
}

}  // namespace SkinUI
