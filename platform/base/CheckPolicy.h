#pragma once
// What a broken thread rule does (a control touched off its window's thread, a wait while a window's
// thread answers a message) depends on how the build was configured:
//   - the test trees (CMake option QUILL_UI_THREAD_CHECKS, on in every tree the test scripts
//     build) abort, naming the breach and the stack that made it, so the test that runs into it
//     fails;
//   - a user's build (scripts/run.sh turns the option off) reports each breach once on standard
//     error and goes on: a breach that is mostly harmless must not end the user's session, and the
//     export running in it.
// The window checks of the UI framework and the blocking check of this layer report through here.

#include <string>

namespace platform {

enum class OffThreadPolicy { kAbort, kReportOnce };

// The policy this build was configured with.
OffThreadPolicy BuiltOffThreadPolicy();

// Writes `report` (one line) to standard error and applies the policy: kAbort then writes the
// calling stack and aborts; kReportOnce writes only the first report of each `key`.
void ReportBreach(const std::string& key, const std::string& report, OffThreadPolicy policy);

}  // namespace platform
