#pragma once
// A window, its paint manager and its controls belong to the thread that made the window (the UI
// thread, or a job's thread for the message box it shows); other threads hand their changes over
// as posted tasks. Builds with QUILL_UI_THREAD_CHECKS (the test trees) hold code to that: a method
// marked with SKINUI_CHECK_THREAD aborts, naming itself, when it runs on any other thread. A
// manager not yet bound to a window, and a control not yet in a manager's tree, belong to nobody:
// a tree may be built on one thread and attached on another.

#include "platform/WinTypes.h"

namespace SkinUI {

class CPaintManagerUI;

// Aborts with the function's name unless the calling thread is `owner`; an owner of 0 (none yet)
// passes.
void CheckOwnerThread(DWORD owner, const char* function);
// The same for the thread of the manager's window; a null manager passes.
void CheckManagerThread(const CPaintManagerUI* manager, const char* function);

}  // namespace SkinUI

#ifdef QUILL_UI_THREAD_CHECKS
#define SKINUI_CHECK_THREAD(manager) ::SkinUI::CheckManagerThread((manager), __PRETTY_FUNCTION__)
#else
#define SKINUI_CHECK_THREAD(manager) ((void)0)
#endif
