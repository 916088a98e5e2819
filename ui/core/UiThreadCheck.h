#pragma once
// A window, its paint manager and its controls belong to the thread that made the window (the UI
// thread, or a job's thread for the message box it shows); other threads hand their changes over
// as posted tasks. A method marked with SKINUI_CHECK_THREAD holds code to that in every build; what
// a call from another thread does depends on how the build was configured:
//   - the test trees (CMake option QUILL_UI_THREAD_CHECKS, on in every tree the test scripts
//     build) abort, naming the method, so a race fails the test that runs into it;
//   - a user's build (scripts/run.sh turns the option off) reports each offending method once on
//     standard error and goes on: a race that is mostly harmless must not end the user's session,
//     and the export running in it.
// A manager not yet bound to a window, and a control not yet in a manager's tree, belong to nobody:
// a tree may be built on one thread and attached on another.

#include "platform/WinTypes.h"

namespace SkinUI {

class CPaintManagerUI;

enum class OffThreadPolicy { kAbort, kReportOnce };

// The policy this build was configured with.
OffThreadPolicy BuiltOffThreadPolicy();

// Applies the policy unless the calling thread is `owner`; an owner of 0 (none yet) passes. A
// report names the function and both threads; a function is reported once per process.
void CheckOwnerThread(DWORD owner, const char* function, OffThreadPolicy policy);
// The same under the build's policy.
void CheckOwnerThread(DWORD owner, const char* function);
// The same for the thread of the manager's window; a null manager passes.
void CheckManagerThread(const CPaintManagerUI* manager, const char* function);

}  // namespace SkinUI

#define SKINUI_CHECK_THREAD(manager) ::SkinUI::CheckManagerThread((manager), __PRETTY_FUNCTION__)
