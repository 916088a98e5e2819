/*
 * Lets an overlay window accept dropped files and forwards each WM_DROPFILES it gets to the window
 * that owns it.
 */
#include "editor/dialogs/OwnerDrop.h"

#include "platform/Ole.h"

void AcceptDropsForOwner(HWND overlay)
{
    ::DragAcceptFiles(overlay, TRUE);
}

bool PassDropToOwner(HWND overlay, UINT message, WPARAM wParam)
{
    if (message != WM_DROPFILES)
        return false;
    HWND owner = ::GetWindow(overlay, GW_OWNER);
    // With no owner to take the drop, the drop handle is released here.
    if (owner == nullptr) {
        ::DragFinish(reinterpret_cast<HDROP>(wParam));
        return true;
    }
    ::SendMessage(owner, WM_DROPFILES, wParam, 0);  // the owner releases the drop
    return true;
}
