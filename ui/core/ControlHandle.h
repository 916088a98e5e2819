#pragma once
// A control named by code that does not own it: a window's member, a record, a posted task. The
// handle gives the control only while the control is in its window: null once it is destroyed, and
// null while it is out of its window's tree (a removed list row waits there for its deferred
// deletion). So a holder never reads a control that has gone, whoever removed it.
//
// The handle hooks the control's DestroyDelegates and unhooks once its last copy goes. A control
// without a paint manager (not in any window yet) counts as present while it lives. UI thread
// only, as controls are.

#include <memory>

namespace SkinUI {

class CControlUI;

class CControlHandle {
public:
    CControlHandle() = default;
    CControlHandle(CControlUI* control);  // a control converts to a handle to it
    CControlHandle& operator=(CControlUI* control) { return *this = CControlHandle(control); }
    CControlHandle(const CControlHandle&) = default;
    CControlHandle& operator=(const CControlHandle&) = default;

    CControlUI* Get() const;
    CControlUI* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    void Reset() { m_watch.reset(); }

private:
    struct Watch;
    std::shared_ptr<Watch> m_watch;
};

}  // namespace SkinUI
