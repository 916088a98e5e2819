// Binding the window and its control tree, the name index and tree searches, control timers,
// notifications (at once or after the current message) and option groups.

#include "ui/core/PaintManagerUI.h"

#include <cstdio>
#include <cwchar>

#include "platform/WinBase.h"
#include "ui/core/ContainerUI.h"
#include "ui/core/ControlUI.h"
#include "ui/core/UiThreadCheck.h"

namespace SkinUI {

namespace {

// Window timer ids handed to control timers cycle through 0..kTimerIdRange-1.
constexpr UINT kTimerIdRange = 240;

// Carries a class search's wanted class name and the array that collects matches through the void*
// argument of the tree-walk callbacks.
struct ClassSearchState {
    const wchar_t* pstrClass;
    CStdPtrArray* found;
};

// The class "*" matches every control, even one whose GetClass returns null; any other name must
// equal the control's class exactly, with case counted.
bool ClassMatches(CControlUI* pThis, const wchar_t* pstrClass)
{
    if (wcscmp(pstrClass, L"*") == 0)
        return true;
    const wchar_t* cls = pThis->GetClass();
    return cls && wcscmp(cls, pstrClass) == 0;
}

}  // namespace

// Clears the name index and timers and takes the new name on every call, but when hWnd is already
// the attached window it returns before touching the DC, the owner thread, the manager list or
// drop registration.
void CPaintManagerUI::Init(HWND hWnd, const wchar_t* pstrName)
{
    m_mNameHash.Resize(83);
    ClearWindowTables();
    RemoveAllTimers();
    m_sName = pstrName;
    if (m_hWndPaint == hWnd)
        return;
    // The window system is reached only once a window is attached, so a manager can be made
    // (and tested) on a machine without a display.
    ::InitCommonControls();
    // A manager moved to another window lets the first window's DC go and stays listed once:
    // the destructor takes it out of the list once.
    if (m_hDcPaint)
        ::ReleaseDC(m_hWndPaint, m_hDcPaint);
    m_hWndPaint = hWnd;
    m_dwOwnerThread = ::GetWindowThreadProcessId(hWnd, nullptr);
    // The Return and Space key states are sampled once here, when the window is attached, and kept
    // in these two flags.
    m_bReturnHeldAtOpen = ::GetKeyState(VK_RETURN) < 0;
    m_bSpaceHeldAtOpen = ::GetKeyState(VK_SPACE) < 0;
    m_hDcPaint = ::GetDC(hWnd);
    // The Find check keeps a manager in the manager list once, however many times Init is called
    // for different windows.
    if (m_aPreMessages.Find(this) < 0)
        m_aPreMessages.Add(this);
    InitDragDrop();
}

// Returns false and attaches nothing when the tree nests deeper than the container limit;
// otherwise it returns what InitControls returns for the new root.
bool CPaintManagerUI::AttachDialog(CControlUI* pControl)
{
    SKINUI_CHECK_THREAD(this);
    if (CContainerUI::NestingDepth(pControl) > CContainerUI::kMaxNestingDepth) {
        std::fprintf(stderr, "SkinUI window: the tree of \"%ls\" nests controls more than %d levels deep; not attached\n",
                     pControl->GetName().GetData(), CContainerUI::kMaxNestingDepth);
        return false;  // the caller keeps the tree
    }
    m_shadow.Create(this);  // does nothing once made, or when the skin wants no shadow
    // Focus and the key, hover and click targets are cleared before the root changes, so none of
    // them points into the outgoing tree.
    SetFocus(nullptr);
    m_pEventKey = nullptr;
    m_pEventHover = nullptr;
    m_pEventClick = nullptr;
    // The old root is not deleted here: AddDelayedCleanup detaches it and queues it, and
    // DoDeferredWork deletes it after the posted message arrives. Post-paint entries are dropped
    // because they may belong to the old tree.
    if (m_pRoot) {
        m_aPostPaintControls.Empty();
        AddDelayedCleanup(m_pRoot);
    }
    m_pRoot = pControl;
    m_bUpdateNeeded = true;
    // These flags make the next layout and focus pass treat the new tree as never laid out.
    m_bFirstLayout = true;
    m_bFocusNeeded = true;
    return InitControls(pControl);
}

// When no parent is given, the control keeps its current parent.
bool CPaintManagerUI::InitControls(CControlUI* pControl, CControlUI* pParent)
{
    if (!pControl)
        return false;
    pControl->SetManager(this, pParent ? pParent : pControl->GetParent(), true);
    // Walks the whole tree to fill the name index. The callback always returns null, so the walk
    // never stops early and every named control is indexed.
    pControl->FindControl(__FindControlFromNameHash, this, 0);
    return true;
}

// Clears every pointer the manager holds to a control that is going away: input targets, root,
// timers, post-paint entry, name entry and queued notifications.
void CPaintManagerUI::ReapObjects(CControlUI* pControl)
{
    if (!pControl)
        return;
    DropInputTargets(pControl);
    if (pControl == m_pRoot)
        m_pRoot = nullptr;
    KillTimer(pControl);
    RemovePostPaint(pControl);
    const CUIString name = pControl->GetName();
    // The name entry is removed only when it still maps to this control. A later control with the
    // same name may have replaced it in the index.
    if (!name.IsEmpty() && m_mNameHash.Find(name) == pControl)
        m_mNameHash.Remove(name);
    // Queued notifications are kept, but their sender is nulled. DeliverNotify then skips the
    // sender's delegates and still informs the notifiers.
    for (int i = 0; i < m_aAsyncNotify.GetSize(); ++i) {
        auto* msg = static_cast<TNotifyUI*>(m_aAsyncNotify[i]);
        if (msg->pSender == pControl)
            msg->pSender = nullptr;
    }
}

void CPaintManagerUI::DropInputTargets(CControlUI* pControl)
{
    if (pControl == m_pEventKey)
        m_pEventKey = nullptr;
    if (pControl == m_pEventHover)
        m_pEventHover = nullptr;
    if (pControl == m_pEventClick)
        m_pEventClick = nullptr;
    if (pControl == m_pFocus)
        m_pFocus = nullptr;
    if (pControl == m_pCurrentCaretObject)
        m_pCurrentCaretObject = nullptr;
}

void CPaintManagerUI::AddDelayedCleanup(CControlUI* pControl)
{
    if (!pControl)
        return;
    // Detaching first means the control no longer reaches this manager while it waits in the
    // queue.
    pControl->SetManager(this, nullptr, false);
    m_aDelayedCleanup.Add(pControl);
    ::PostMessage(m_hWndPaint, DeferredWorkMessage, 0, 0);
}

CPaintManagerUI* CPaintManagerUI::GetPaintManager(const wchar_t* pstrName)
{
    // A null or empty name finds nothing, so unnamed managers are never returned.
    if (!pstrName || !*pstrName)
        return nullptr;
    for (int i = 0; i < m_aPreMessages.GetSize(); ++i) {
        auto* manager = static_cast<CPaintManagerUI*>(m_aPreMessages[i]);
        if (manager->GetName() == pstrName)
            return manager;
    }
    return nullptr;
}

CStdPtrArray* CPaintManagerUI::GetPaintManagers()
{
    return &m_aPreMessages;
}

// ---- Searches ----

CControlUI* CPaintManagerUI::FindControl(POINT pt) const
{
    return FindSubControlByPoint(nullptr, pt);
}

CControlUI* CPaintManagerUI::FindControl(const wchar_t* pstrName) const
{
    SKINUI_CHECK_THREAD(this);
    if (!pstrName)
        return nullptr;
    return static_cast<CControlUI*>(m_mNameHash.Find(pstrName));
}

CControlUI* CPaintManagerUI::FindSubControlByPoint(CControlUI* pParent, POINT pt) const
{
    // With no parent given, the search starts from the root; with neither, it returns null.
    CControlUI* from = pParent ? pParent : m_pRoot;
    if (!from)
        return nullptr;
    // The flags limit the walk to visible, hit-testable controls and visit top-most ones first.
    // The first control whose rectangle holds the point wins.
    return from->FindControl(__FindControlFromPoint, &pt, FindVisible | FindHitTest | FindTopFirst);
}

CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* pParent, const wchar_t* pstrName) const
{
    CControlUI* from = pParent ? pParent : m_pRoot;
    if (!from || !pstrName)
        return nullptr;
    // Unlike FindControl by name, which looks in the name index, this walks the subtree and
    // compares names without regard to case.
    return from->FindControl(__FindControlFromName, const_cast<wchar_t*>(pstrName), 0);
}

CControlUI* CPaintManagerUI::FindSubControlByClass(CControlUI* pParent, const wchar_t* pstrClass, int iIndex)
{
    CControlUI* from = pParent ? pParent : m_pRoot;
    // A negative index finds nothing.
    if (!from || !pstrClass || iIndex < 0)
        return nullptr;
    // One slot for each match up to the wanted one. For example, iIndex 2 gives three slots, and
    // the third match in walk order is returned.
    m_aFoundControls.Resize(iIndex + 1);
    ClassSearchState state { pstrClass, &m_aFoundControls };
    return from->FindControl(__FindControlFromClass, &state, 0);
}

CStdPtrArray* CPaintManagerUI::FindSubControlsByClass(CControlUI* pParent, const wchar_t* pstrClass)
{
    // The shared array is emptied on every call, so an earlier result read through the returned
    // pointer changes with this call.
    m_aFoundControls.Empty();
    CControlUI* from = pParent ? pParent : m_pRoot;
    if (!from || !pstrClass)
        return &m_aFoundControls;
    ClassSearchState state { pstrClass, &m_aFoundControls };
    from->FindControl(__FindControlsFromClass, &state, 0);
    return &m_aFoundControls;
}

CControlUI* CPaintManagerUI::__FindControlFromNameHash(CControlUI* pThis, void* pData)
{
    auto* manager = static_cast<CPaintManagerUI*>(pData);
    const CUIString name = pThis->GetName();
    if (name.IsEmpty())
        return nullptr;
    // Indexes each named control during InitControls. Among duplicates, the last one the walk
    // visits stays in the index.
    manager->m_mNameHash.Set(name, pThis);  // a later control of the same name replaces it
    return nullptr;
}

CControlUI* CPaintManagerUI::__FindControlFromCount(CControlUI* /*pThis*/, void* pData)
{
    ++*static_cast<int*>(pData);
    return nullptr;
}

CControlUI* CPaintManagerUI::__FindControlFromPoint(CControlUI* pThis, void* pData)
{
    const POINT* pt = static_cast<const POINT*>(pData);
    const RECT& pos = pThis->GetPos();
    return ::PtInRect(&pos, *pt) ? pThis : nullptr;
}

CControlUI* CPaintManagerUI::__FindControlFromName(CControlUI* pThis, void* pData)
{
    const auto* name = static_cast<const wchar_t*>(pData);
    const CUIString own = pThis->GetName();
    return !own.IsEmpty() && wcscasecmp(own.GetData(), name) == 0 ? pThis : nullptr;
}

CControlUI* CPaintManagerUI::__FindControlFromClass(CControlUI* pThis, void* pData)
{
    auto* state = static_cast<ClassSearchState*>(pData);
    if (!ClassMatches(pThis, state->pstrClass))
        return nullptr;
    CStdPtrArray& found = *state->found;
    int slot = 0;
    // Each match takes the first empty slot.
    while (found[slot])
        ++slot;
    found.SetAt(slot, pThis);
    // Only the match that fills the last slot is returned, and that ends the search. Earlier
    // matches return null so the walk goes on.
    return slot == found.GetSize() - 1 ? pThis : nullptr;
}

CControlUI* CPaintManagerUI::__FindControlsFromClass(CControlUI* pThis, void* pData)
{
    auto* state = static_cast<ClassSearchState*>(pData);
    if (ClassMatches(pThis, state->pstrClass))
        state->found->Add(pThis);
    return nullptr;
}

CControlUI* CPaintManagerUI::__FindControlsFromUpdate(CControlUI* pThis, void* pData)
{
    if (!pThis->IsUpdateNeeded())
        return nullptr;
    static_cast<CStdPtrArray*>(pData)->Add(pThis);
    return pThis;
}

// ---- Timers ----

bool CPaintManagerUI::SetTimer(CControlUI* pControl, UINT nTimerID, UINT uElapse)
{
    SKINUI_CHECK_THREAD(this);
    for (int i = 0; i < m_aTimers.GetSize(); ++i) {
        auto* timer = static_cast<TimerRecord*>(m_aTimers[i]);
        // A timer is keyed by control, window and the control's own id. Window ids are allocated
        // separately.
        if (timer->pSender != pControl || timer->hWnd != m_hWndPaint || timer->nLocalID != nTimerID)
            continue;
        // A running timer with the same key makes the call fail. A killed one is re-armed with its
        // old window id, which the record kept.
        if (!timer->bKilled)
            return false;
        if (!::SetTimer(m_hWndPaint, timer->uWinTimer, uElapse, nullptr))
            return false;
        timer->bKilled = false;
        return true;
    }
    // Never hand out a window id that a record (running or killed, which re-arms with it) holds.
    UINT id = m_uTimerID;
    bool free = false;
    // Tries at most kTimerIdRange ids, starting after the last one handed out and wrapping. For
    // example, with m_uTimerID 239 the first id tried is 0. The call fails when every id is held
    // by a record on this window.
    for (UINT tries = 0; tries < kTimerIdRange && !free; ++tries) {
        id = (id + 1) % kTimerIdRange;
        free = true;
        for (int i = 0; i < m_aTimers.GetSize() && free; ++i) {
            const auto* timer = static_cast<const TimerRecord*>(m_aTimers[i]);
            free = timer->hWnd != m_hWndPaint || timer->uWinTimer != id;
        }
    }
    if (!free)
        return false;
    m_uTimerID = id;
    if (!::SetTimer(m_hWndPaint, id, uElapse, nullptr))
        return false;
    auto* timer = new TimerRecord { pControl, nTimerID, m_hWndPaint, id, false };
    // If the record cannot be stored, the window timer just started is stopped, so no timer runs
    // without a record.
    if (!m_aTimers.Add(timer)) {
        ::KillTimer(m_hWndPaint, id);
        delete timer;
        return false;
    }
    return true;
}

bool CPaintManagerUI::KillTimer(CControlUI* pControl, UINT nTimerID)
{
    SKINUI_CHECK_THREAD(this);
    for (int i = 0; i < m_aTimers.GetSize(); ++i) {
        auto* timer = static_cast<TimerRecord*>(m_aTimers[i]);
        if (timer->pSender != pControl || timer->hWnd != m_hWndPaint || timer->nLocalID != nTimerID ||
            timer->bKilled)
            continue;
        if (::IsWindow(m_hWndPaint))
            ::KillTimer(timer->hWnd, timer->uWinTimer);
        // The record is kept, marked killed, so a later SetTimer with the same key reuses its
        // window id.
        timer->bKilled = true;
        return true;
    }
    return false;
}

void CPaintManagerUI::KillTimer(CControlUI* pControl)
{
    SKINUI_CHECK_THREAD(this);
    // Walks backwards so that Remove(i) does not skip the record that moves into slot i.
    for (int i = m_aTimers.GetSize() - 1; i >= 0; --i) {
        auto* timer = static_cast<TimerRecord*>(m_aTimers[i]);
        if (timer->pSender != pControl || timer->hWnd != m_hWndPaint)
            continue;
        // Killed records have no running window timer left to stop.
        if (!timer->bKilled)
            ::KillTimer(timer->hWnd, timer->uWinTimer);
        delete timer;
        m_aTimers.Remove(i);
    }
}

void CPaintManagerUI::RemoveAllTimers()
{
    for (int i = 0; i < m_aTimers.GetSize(); ++i) {
        auto* timer = static_cast<TimerRecord*>(m_aTimers[i]);
        // Records of other windows are freed without stopping their timers.
        if (timer->hWnd == m_hWndPaint && !timer->bKilled && ::IsWindow(m_hWndPaint))
            ::KillTimer(timer->hWnd, timer->uWinTimer);
        delete timer;
    }
    m_aTimers.Empty();
}

// ---- Notifications ----

void CPaintManagerUI::SendNotify(CControlUI* pControl, const wchar_t* pstrMessage, WPARAM wParam, LPARAM lParam,
                                 bool bAsync)
{
    TNotifyUI msg;
    msg.pSender = pControl;
    msg.sType = pstrMessage;
    msg.wParam = wParam;
    msg.lParam = lParam;
    SendNotify(msg, bAsync);
}

void CPaintManagerUI::SendNotify(TNotifyUI& Msg, bool bAsync)
{
    SKINUI_CHECK_THREAD(this);
    // Mouse position and timestamp are taken at send time, so a queued notification carries the
    // state from when it was sent, not from when it is delivered.
    Msg.ptMouse = m_ptLastMousePos;
    Msg.dwTimestamp = ::GetTickCount();
    if (m_bUsedVirtualWnd && Msg.pSender)
        Msg.sVirtualWnd = Msg.pSender->GetVirtualWnd();
    if (!bAsync) {
        DeliverNotify(Msg);
        return;
    }
    // The queued copy is owned by m_aAsyncNotify until DoDeferredWork delivers and deletes it.
    m_aAsyncNotify.Add(new TNotifyUI(Msg));
    ::PostMessage(m_hWndPaint, DeferredWorkMessage, 0, 0);
}

void CPaintManagerUI::DeliverNotify(TNotifyUI& Msg)
{
    // The sender's own delegates hear first, then every registered notifier in order.
    if (Msg.pSender && Msg.pSender->NotifyDelegates)
        Msg.pSender->NotifyDelegates(&Msg);
    for (int i = 0; i < m_aNotifiers.GetSize(); ++i)
        static_cast<INotifyUI*>(m_aNotifiers[i])->Notify(Msg);
}

void CPaintManagerUI::DoDeferredWork()
{
    // Swap first: a deleted control's destructor may queue more cleanup, handled at the next post.
    CStdPtrArray cleanup(m_aDelayedCleanup);
    m_aDelayedCleanup.Empty();
    for (int i = 0; i < cleanup.GetSize(); ++i)
        delete static_cast<CControlUI*>(cleanup[i]);
    // Each message is taken out of the queue before delivery, so notifications queued by a handler
    // are delivered in this same loop.
    while (!m_aAsyncNotify.IsEmpty()) {
        auto* msg = static_cast<TNotifyUI*>(m_aAsyncNotify[0]);
        m_aAsyncNotify.Remove(0);
        DeliverNotify(*msg);
        delete msg;
    }
}

// ---- Option groups ----

bool CPaintManagerUI::AddOptionGroup(const wchar_t* pStrGroupName, CControlUI* pControl)
{
    // A control already in the group is refused.
    auto* group = static_cast<CStdPtrArray*>(m_mOptionGroup.Find(pStrGroupName));
    if (group) {
        if (group->Find(pControl) >= 0)
            return false;
        return group->Add(pControl);
    }
    group = new CStdPtrArray(6);
    group->Add(pControl);
    // If the map refuses the new group, the group is freed and the call fails.
    if (!m_mOptionGroup.Insert(pStrGroupName, group)) {
        delete group;
        return false;
    }
    return true;
}

CStdPtrArray* CPaintManagerUI::GetOptionGroup(const wchar_t* pStrGroupName)
{
    return static_cast<CStdPtrArray*>(m_mOptionGroup.Find(pStrGroupName));
}

void CPaintManagerUI::RemoveOptionGroup(const wchar_t* pStrGroupName, CControlUI* pControl)
{
    auto* group = static_cast<CStdPtrArray*>(m_mOptionGroup.Find(pStrGroupName));
    if (!group)
        return;
    const int index = group->Find(pControl);
    if (index >= 0)
        group->Remove(index);
    // A group is deleted and its name removed once its last control leaves.
    if (!group->IsEmpty())
        return;
    delete group;
    m_mOptionGroup.Remove(pStrGroupName);
}

void CPaintManagerUI::RemoveAllOptionGroups()
{
    // Each group array is freed before the map is cleared, because the map holds only raw pointers
    // to them.
    for (int i = 0; i < m_mOptionGroup.GetSize(); ++i) {
        const wchar_t* key = m_mOptionGroup.GetAt(i);
        if (key)
            delete static_cast<CStdPtrArray*>(m_mOptionGroup.Find(key, false));
    }
    m_mOptionGroup.RemoveAll();
}

}  // namespace SkinUI
