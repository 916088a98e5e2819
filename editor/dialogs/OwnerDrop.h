#pragma once
// Files dropped on an overlay window go where a drop on the page beneath it goes.
//
// The overlays (the crop cover and frame, the watermark overlay, the text layer) are top-level
// windows of their own laid over a page of the window that owns them, so a drop over the page's
// preview often lands on one of them. Each accepts files and hands the drop to its owner, which
// handles it (or hands it on) and releases it.

#include "platform/WinUser.h"

// Call once the overlay's window exists.
void AcceptDropsForOwner(HWND overlay);
// True when `message` was a drop, now handed to the overlay's owner (or released when it has none).
bool PassDropToOwner(HWND overlay, UINT message, WPARAM wParam);
