/*
 * Compares a window's recorded owner thread with the calling thread and, on a mismatch, hands
 * platform::ReportBreach the function's name and a message naming both thread ids. The overloads
 * supply the build's policy or read the owner from a paint manager.
 */
#include "ui/core/UiThreadCheck.h"

#include <string>

#include "platform/WinBase.h"
#include "ui/core/PaintManagerUI.h"

namespace SkinUI {

void CheckOwnerThread(DWORD owner, const char* function, OffThreadPolicy policy)
{
    const DWORD current = ::GetCurrentThreadId();
    // An owner of 0 means the window is not bound yet, so any thread passes.
    if (owner == 0 || owner == current)
        return;
    platform::ReportBreach(function,
                           std::string("SkinUI: ") + function + " ran on thread " + std::to_string(current)
                               + "; it belongs to its window's thread " + std::to_string(owner),
                           policy);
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
