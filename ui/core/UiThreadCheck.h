#pragma once
// A window, its paint manager and its controls belong to the thread that made the window (the UI
// thread, or a job's thread for the message box it shows); other threads hand their changes over
// as posted tasks. A method marked with SKINUI_CHECK_THREAD holds code to that in every build; a
// call from another thread follows the build's policy (platform/base/CheckPolicy.h): the test trees
// abort, naming the method, and a user's build reports each offending method once and goes on.
// A manager not yet bound to a window, and a control not yet in a manager's tree, belong to nobody:
// a tree may be built on one thread and attached on another.

#include "platform/WinTypes.h"
#include "platform/base/CheckPolicy.h"

namespace SkinUI {

class CPaintManagerUI;

using platform::BuiltOffThreadPolicy;
using platform::OffThreadPolicy;

// Applies the policy unless the calling thread is `owner`; an owner of 0 (none yet) passes. A
// report names the function and both threads; a function is reported once per process.
void CheckOwnerThread(DWORD owner, const char* function, OffThreadPolicy policy);
// The same under the build's policy.
void CheckOwnerThread(DWORD owner, const char* function);
// The same for the thread of the manager's window; a null manager passes.
void CheckManagerThread(const CPaintManagerUI* manager, const char* function);

}  // namespace SkinUI

#define SKINUI_CHECK_THREAD(manager) ::SkinUI::CheckManagerThread((manager), __PRETTY_FUNCTION__)
