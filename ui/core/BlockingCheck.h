#pragma once
// The UI framework's names for the platform's blocking check (platform/base/BlockingCheck.h): a
// window's thread does not wait while it answers a message. Code that reads media or waits in ways
// the platform cannot see checks first with SKINUI_CHECK_BLOCKING_ALLOWED; what waits by design at
// a window's end allows it with ScopedBlockingAllowed.

#include "platform/base/BlockingCheck.h"
#include "ui/core/UiThreadCheck.h"

namespace SkinUI {

using platform::CheckBlockingAllowed;
using platform::IsBlockingAllowed;
using platform::ScopedBlockingAllowed;
using platform::ScopedBlockingDisallowed;
using platform::ScopedBlockingMark;

}  // namespace SkinUI

#define SKINUI_CHECK_BLOCKING_ALLOWED() ::platform::CheckBlockingAllowed(__PRETTY_FUNCTION__)
