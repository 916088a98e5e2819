#pragma once
// Callbacks the main window hands to the platform's dialogs and window enumeration.

#include "platform/Windows.h"

// A colour dialog's hook: on WM_INITDIALOG it moves the dialog beside the control given as the
// dialog structure's caller data (its right edge at the control's left, centred on the control and
// then 200 pixels higher; on the control's right when that would leave the screen's left), kept
// inside the work area. Always 0, so the dialog's own handling goes on.
UINT_PTR ColorDialogHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Sends WM_CLOSE to the window; TRUE, so an enumeration goes on with the next window.
BOOL CloseWindowCallback(HWND window, LPARAM data);
