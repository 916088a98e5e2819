/*
 * Resolves a handle to its control. A shared Watch holds the control pointer and is cleared
 * through the control's DestroyDelegates. Get then hands the control out only while its topmost
 * ancestor is its manager's root.
 */
#include "ui/core/ControlHandle.h"

#include "ui/core/ControlUI.h"
#include "ui/core/PaintManagerUI.h"

namespace SkinUI {

// Shared by a handle's copies: cleared by the control's destruction, or unhooked from the control
// with the last copy.
struct CControlHandle::Watch {
    explicit Watch(CControlUI* watched) : control(watched) { control->DestroyDelegates += MakeDelegate(this, &Watch::Gone); }
    ~Watch()
    {
        if (control != nullptr)
            control->DestroyDelegates -= MakeDelegate(this, &Watch::Gone);
    }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    bool Gone(void*)
    {
        control = nullptr;
        return true;
    }

    CControlUI* control;
};

CControlHandle::CControlHandle(CControlUI* control)
{
    if (control != nullptr)
        m_watch = std::make_shared<Watch>(control);
}

CControlUI* CControlHandle::Get() const
{
    CControlUI* control = m_watch ? m_watch->control : nullptr;
    CPaintManagerUI* manager = control ? control->GetManager() : nullptr;
    if (manager == nullptr)
        return control;
    CControlUI* top = control;
    // A control taken out of the tree no longer climbs to its manager's root, so it reads as null
    // until it is put back or deleted.
    while (top->GetParent() != nullptr)
        top = top->GetParent();
    return top == manager->GetRoot() ? control : nullptr;
}

}  // namespace SkinUI
