#include "ui/core/UiThreadCheck.h"

#include <cstdio>
#include <cstdlib>

#include "platform/WinBase.h"
#include "ui/core/PaintManagerUI.h"

namespace SkinUI {

void CheckOwnerThread(DWORD owner, const char* function)
{
    const DWORD current = ::GetCurrentThreadId();
    if (owner == 0 || owner == current)
        return;
    std::fprintf(stderr, "SkinUI: %s ran on thread %lu; it belongs to its window's thread %lu\n", function,
                 static_cast<unsigned long>(current), static_cast<unsigned long>(owner));
    std::fflush(stderr);
    std::abort();
}

void CheckManagerThread(const CPaintManagerUI* manager, const char* function)
{
    if (manager != nullptr)
        CheckOwnerThread(manager->GetOwnerThread(), function);
}

}  // namespace SkinUI
