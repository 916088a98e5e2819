// Other programs' top-level windows, as the window functions reach them: FindWindow finds them by
// class and title when none of ours matches, and IsIconic, ShowWindow and PostMessage pass on to
// the desktop what is asked of them. A second start of the editor finds the first this way; a
// desktop dialog's hook reads and moves the dialog's window through GetWindowRect and SetWindowPos.

#include "platform/WinUser.h"
#include "platform/window/UserInternal.h"

#include <string>

namespace platform {

HWND FindForeignWindow(LPCWSTR className, LPCWSTR title)
{
    if (!className || IS_INTRESOURCE(className) || !title)
        return nullptr;
    WindowManager& wm = WindowManager::Get();
    std::lock_guard guard(wm.lock);
    const unsigned long id = wm.backend->FindForeignWindow(className, title);
    return id ? wm.ForeignHandle(id) : nullptr;
}

namespace {

// Runs `ask` with the desktop's id of another program's window; nothing when `hwnd` is not one.
template <class Ask>
std::optional<BOOL> AskForeign(HWND hwnd, Ask ask)
{
    WindowManager& wm = WindowManager::Get();
    std::lock_guard guard(wm.lock);
    const unsigned long id = wm.ForeignId(hwnd);
    if (!id)
        return std::nullopt;
    return ask(*wm.backend, id) ? TRUE : FALSE;
}

}  // namespace

std::optional<BOOL> ForeignIsIconic(HWND hwnd)
{
    return AskForeign(hwnd, [](Backend& backend, unsigned long id) { return backend.ForeignIsIconic(id); });
}

std::optional<BOOL> ForeignShowWindow(HWND hwnd, int cmd)
{
    return AskForeign(hwnd, [cmd](Backend& backend, unsigned long id) { return backend.ShowForeignWindow(id, cmd); });
}

std::optional<BOOL> ForeignPostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return AskForeign(hwnd, [=](Backend& backend, unsigned long id) {
        // Only the program's own messages without parameters travel: a parameter may be a pointer
        // in the other program's eyes.
        if (msg < WM_USER || msg > 0x7FFF || wParam != 0 || lParam != 0) {
            SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
        return backend.PostToForeignWindow(id, msg);
    });
}

std::optional<BOOL> ForeignWindowRect(HWND hwnd, RECT* rect)
{
    return AskForeign(hwnd, [rect](Backend& backend, unsigned long id) { return rect && backend.ForeignWindowRect(id, *rect); });
}

std::optional<BOOL> ForeignMoveWindow(HWND hwnd, POINT topLeft)
{
    return AskForeign(hwnd, [topLeft](Backend& backend, unsigned long id) { return backend.MoveForeignWindow(id, topLeft); });
}

}  // namespace platform
