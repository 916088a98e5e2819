#pragma once
// Typing on the headless display: each character as a key that only types it (VK_PACKET), then the
// queued messages handled, so the next check sees what the typing did.

#include <string>

#include "platform/Windows.h"
#include "platform/headless/HeadlessScreen.h"

inline void TypeText(const std::wstring& text)
{
    for (wchar_t c : text)
        platform::headless::KeyDown(VK_PACKET, std::wstring(1, c));
    platform::headless::PumpMessages();
}
