// The manager's life, its message dispatch, mouse and keyboard routing, focus and Tab order.

#include "ui/core/PaintManagerUI.h"

#include <cwctype>

#include "platform/GdiPlus.h"
#include "platform/WinBase.h"
#include "ui/core/ControlUI.h"
#include "ui/core/UiThreadCheck.h"

namespace SkinUI {

// Shared by every manager: these are the managers whose windows get pre-translation in
// TranslateMessage, and the destructor takes each one out.
CStdPtrArray CPaintManagerUI::m_aPreMessages;

namespace {

// Tab search state carried through a tree walk: pFocus is where the search starts, pLast is the
// latest tab stop passed, and bNextIsIt is set once a forward search has passed pFocus.
struct TabSearchState {
    CControlUI* pFocus;
    CControlUI* pLast;
    bool bForward;
    bool bNextIsIt;
};

// ch is the pressed key in upper case; bPickNext turns on at the control whose shortcut matches
// and then stays on, so the first eligible control from there is picked.
struct ShortcutSearchState {
    wchar_t ch;
    bool bPickNext;
};

POINT PointFromLParam(LPARAM lParam)
{
    // Goes through short so coordinates left of or above the client area keep their sign: a low
    // word of 0xFFFF gives x = -1.
    return { static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)) };
}

LPARAM LParamFromPoint(POINT pt)
{
    // The inverse packing: x = -1 goes back into the low word as 0xFFFF.
    return static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y))));
}

WORD MapKeyState()
{
    WORD state = 0;
    // GetKeyState reports a key as down by returning a negative value.
    if (::GetKeyState(VK_CONTROL) < 0)
        state |= MK_CONTROL;
    if (::GetKeyState(VK_LBUTTON) < 0)
        state |= MK_LBUTTON;
    if (::GetKeyState(VK_RBUTTON) < 0)
        state |= MK_RBUTTON;
    if (::GetKeyState(VK_SHIFT) < 0)
        state |= MK_SHIFT;
    if (::GetKeyState(VK_MENU) < 0)
        state |= MK_ALT;
    return state;
}

bool ClassContains(CControlUI* pControl, const wchar_t* part)
{
    const wchar_t* cls = pControl->GetClass();
    // Matches any class name that contains the text, not only an equal one.
    return cls && wcsstr(cls, part) != nullptr;
}

bool RemoveFirst(CStdPtrArray& list, void* item)
{
    // Removes only the first occurrence, and returns false when the item is absent.
    const int index = list.Find(item);
    return index >= 0 && list.Remove(index);
}

}  // namespace

CPaintManagerUI::CPaintManagerUI()
{
    // Only the first manager sets up the shared resources; each manager then copies the shared
    // default colours.
    if (!m_bSharedInitDone)
        InitSharedResources();
    m_ResInfo.m_dwDefaultDisabledColor = m_SharedResInfo.m_dwDefaultDisabledColor;
    m_ResInfo.m_dwDefaultFontColor = m_SharedResInfo.m_dwDefaultFontColor;
    m_ResInfo.m_dwDefaultLinkFontColor = m_SharedResInfo.m_dwDefaultLinkFontColor;
    m_ResInfo.m_dwDefaultLinkHoverFontColor = m_SharedResInfo.m_dwDefaultLinkHoverFontColor;
    m_ResInfo.m_dwDefaultSelectedBkColor = m_SharedResInfo.m_dwDefaultSelectedBkColor;
    Gdiplus::GdiplusStartupInput input {};
    input.GdiplusVersion = 1;
    // Each manager starts GDI+ itself and shuts it down in its destructor, so the calls stay
    // paired.
    Gdiplus::GdiplusStartup(&m_gdiplusToken, &input, nullptr);
}

CPaintManagerUI::~CPaintManagerUI()
{
    // Controls queued for delayed deletion and pending async notifications are freed first.
    for (int i = 0; i < m_aDelayedCleanup.GetSize(); ++i)
        delete static_cast<CControlUI*>(m_aDelayedCleanup[i]);
    m_aDelayedCleanup.Empty();
    for (int i = 0; i < m_aAsyncNotify.GetSize(); ++i)
        delete static_cast<TNotifyUI*>(m_aAsyncNotify[i]);
    m_aAsyncNotify.Empty();
    m_mNameHash.Resize(0);
    CControlUI* root = m_pRoot;
    // m_pRoot is cleared before the delete, so the manager no longer points at a tree being
    // destroyed.
    m_pRoot = nullptr;
    delete root;  // the manager owns its tree
    ClearWindowTables();
    RemoveAllTimers();
    RemoveAllDrawInfos();
    SetFontHandle(m_ResInfo.m_DefaultFontInfo, nullptr);
    if (m_hwndTooltip)
        ::DestroyWindow(m_hwndTooltip);
    for (int i = 0; i < m_aFonts.GetSize(); ++i)
        ::RemoveFontMemResourceEx(m_aFonts[i]);
    DropOffscreen();
    if (m_hDcPaint)
        ::ReleaseDC(m_hWndPaint, m_hDcPaint);
    // Leaves the shared pre-message list, so TranslateMessage no longer reaches this manager.
    RemoveFirst(m_aPreMessages, this);
    if (m_hWndPaint && ::IsWindow(m_hWndPaint))
        ::RevokeDragDrop(m_hWndPaint);
    // GDI+ is shut down only after the tree and the other resources above are gone.
    Gdiplus::GdiplusShutdown(m_gdiplusToken);
    delete m_pDPI;
}

SIZE CPaintManagerUI::GetClientSize() const
{
    RECT rc {};
    ::GetClientRect(m_hWndPaint, &rc);
    return { rc.right - rc.left, rc.bottom - rc.top };
}

void CPaintManagerUI::SetInitSize(int cx, int cy)
{
    m_szInitWindowSize = { cx, cy };
    // The window is resized only while it exists and has no root yet; otherwise the size is only
    // recorded.
    if (m_pRoot || !m_hWndPaint)
        return;
    ::SetWindowPos(m_hWndPaint, nullptr, 0, 0, cx, cy, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

void CPaintManagerUI::DeletePtr(void* ptr)
{
    ::operator delete(ptr);
}

// Delivers the event synchronously: pControl's handler runs before this returns.
void CPaintManagerUI::SendEvent(CControlUI* pControl, int type, POINT pt, WPARAM wParam, LPARAM lParam,
                                WORD keyState)
{
    TEventUI event;
    event.Type = type;
    event.pSender = pControl;
    event.dwTimestamp = ::GetTickCount();
    event.ptMouse = pt;
    event.wKeyState = keyState;
    event.wParam = wParam;
    event.lParam = lParam;
    pControl->Event(event);
}

void CPaintManagerUI::SendKeyEvent(CControlUI* pControl, int type, WPARAM wParam, LPARAM lParam)
{
    TEventUI event;
    event.Type = type;
    event.pSender = pControl;
    event.dwTimestamp = ::GetTickCount();
    // Key events carry the last recorded mouse position and the modifier state read at the moment
    // of sending.
    event.ptMouse = m_ptLastMousePos;
    event.chKey = static_cast<WCHAR>(wParam);
    event.wKeyState = MapKeyState();
    event.wParam = wParam;
    event.lParam = lParam;
    pControl->Event(event);
}

// ---- Filters, accelerators, notifiers ----

bool CPaintManagerUI::AddMessageFilter(IMessageFilterUI* pFilter)
{
    return m_aMessageFilters.Add(pFilter);
}

bool CPaintManagerUI::RemoveMessageFilter(IMessageFilterUI* pFilter)
{
    return RemoveFirst(m_aMessageFilters, pFilter);
}

bool CPaintManagerUI::AddPreMessageFilter(IMessageFilterUI* pFilter)
{
    return m_aPreMessageFilters.Add(pFilter);
}

bool CPaintManagerUI::RemovePreMessageFilter(IMessageFilterUI* pFilter)
{
    return RemoveFirst(m_aPreMessageFilters, pFilter);
}

bool CPaintManagerUI::AddTranslateAccelerator(ITranslateAccelerator* pTranslateAccelerator)
{
    return m_aTranslateAccelerator.Add(pTranslateAccelerator);
}

bool CPaintManagerUI::RemoveTranslateAccelerator(ITranslateAccelerator* pTranslateAccelerator)
{
    return RemoveFirst(m_aTranslateAccelerator, pTranslateAccelerator);
}

bool CPaintManagerUI::AddNotifier(INotifyUI* pControl)
{
    return m_aNotifiers.Add(pControl);
}

bool CPaintManagerUI::RemoveNotifier(INotifyUI* pControl)
{
    return RemoveFirst(m_aNotifiers, pControl);
}

bool CPaintManagerUI::TranslateAcceleratorW(MSG* pMsg)
{
    for (int i = 0; i < m_aTranslateAccelerator.GetSize(); ++i) {
        // An accelerator returning 0 has handled the message, and the first such one ends the
        // search.
        if (static_cast<ITranslateAccelerator*>(m_aTranslateAccelerator[i])->TranslateAcceleratorW(pMsg) == 0)
            return true;
    }
    return false;
}

// ---- Message loop ----

bool CPaintManagerUI::TranslateMessage(const MSG* pMsg)
{
    // For a child window's message, every registered manager whose window is the message's window
    // or one of its ancestors tries its accelerators and then its pre-message handler. Only an
    // accelerator can consume the message, since the pre-handler's result is ignored here.
    const bool child = (::GetWindowLongPtr(pMsg->hwnd, GWL_STYLE) & WS_CHILD) != 0;
    LRESULT lRes = 0;
    if (child) {
        for (int i = 0; i < m_aPreMessages.GetSize(); ++i) {
            auto* manager = static_cast<CPaintManagerUI*>(m_aPreMessages[i]);
            for (HWND parent = ::GetParent(pMsg->hwnd); parent; parent = ::GetParent(parent)) {
                const HWND window = manager->GetPaintWindow();
                if (window != pMsg->hwnd && window != parent)
                    continue;
                if (manager->TranslateAcceleratorW(const_cast<MSG*>(pMsg)))
                    return true;
                manager->PreMessageHandler(pMsg->message, pMsg->wParam, pMsg->lParam, lRes);
            }
        }
        return false;
    }
    // A top-level window's message goes only to the manager that owns the window; either an
    // accelerator or the pre-handler can consume it.
    for (int i = 0; i < m_aPreMessages.GetSize(); ++i) {
        auto* manager = static_cast<CPaintManagerUI*>(m_aPreMessages[i]);
        if (manager->GetPaintWindow() != pMsg->hwnd)
            continue;
        return manager->TranslateAcceleratorW(const_cast<MSG*>(pMsg)) ||
               manager->PreMessageHandler(pMsg->message, pMsg->wParam, pMsg->lParam, lRes);
    }
    return false;
}

void CPaintManagerUI::MessageLoop()
{
    MSG msg {};
    // GetMessage returns 0 for WM_QUIT and -1 on failure, and both end the loop.
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // A message the managers consumed skips translation and dispatch.
        if (TranslateMessage(&msg))
            continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

bool CPaintManagerUI::PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& /*lRes*/)
{
    // Pre-filters run first, and the first one that sets handled consumes the message.
    for (int i = 0; i < m_aPreMessageFilters.GetSize(); ++i) {
        bool handled = false;
        static_cast<IMessageFilterUI*>(m_aPreMessageFilters[i])->MessageHandler(uMsg, wParam, lParam, handled);
        if (handled)
            return true;
    }
    switch (uMsg) {
    case WM_KEYDOWN: {
        if (wParam != VK_TAB)
            return false;
        // A rich edit keeps the Tab it wants; a web view always keeps it.
        if (m_pFocus && m_pFocus->IsVisible() && m_pFocus->IsEnabled() &&
            ((ClassContains(m_pFocus, L"RichEditUI") && m_pFocus->IsWantTab()) || ClassContains(m_pFocus, L"WkeWebkitUI")))
            return false;
        // Marks the coming focus as keyboard focus, which is what makes PaintFocusMark draw its
        // ring; holding Shift steps backward.
        m_bFocusFromKeyboard = true;
        SetNextTabControl(::GetKeyState(VK_SHIFT) >= 0);
        return true;
    }
    case WM_SYSKEYDOWN: {
        if (!m_pFocus)
            return false;
        TEventUI event;
        event.Type = UiEventSysKey;
        event.chKey = static_cast<WCHAR>(wParam);
        event.ptMouse = m_ptLastMousePos;
        event.wKeyState = MapKeyState();
        event.dwTimestamp = ::GetTickCount();
        m_pFocus->Event(event);
        // The focused control sees Alt key presses, but the message still goes on to default
        // processing.
        return false;
    }
    case WM_SYSCHAR: {
        if (!m_pRoot)
            return false;
        // Alt plus a letter: both the key and each control's shortcut are upper-cased, so Alt+a
        // matches a shortcut 'A'.
        ShortcutSearchState fs { static_cast<wchar_t>(std::towupper(static_cast<wint_t>(wParam))), false };
        CControlUI* control = m_pRoot->FindControl(__FindControlFromShortcut, &fs,
                                                   FindEnabled | FindMeFirst | FindTopFirst);
        if (!control)
            return false;
        control->SetFocus();
        control->Activate();
        return true;
    }
    default:
        return false;
    }
}

// ---- The window's messages ----

bool CPaintManagerUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes)
{
    if (!m_hWndPaint)
        return false;
    if (uMsg == WM_DESTROY)
        m_rectDump.Remove();  // before the filters, which may keep the message to themselves
    // Message filters come before the manager's own handling, and a filter that sets handled
    // supplies lRes.
    for (int i = 0; i < m_aMessageFilters.GetSize(); ++i) {
        bool handled = false;
        const LRESULT result =
            static_cast<IMessageFilterUI*>(m_aMessageFilters[i])->MessageHandler(uMsg, wParam, lParam, handled);
        if (handled) {
            lRes = result;
            return true;
        }
    }
    switch (uMsg) {
    case DeferredWorkMessage:
        DoDeferredWork();
        return false;
    case WM_CLOSE:
        OnClose();
        return false;
    case WM_ERASEBKGND:
        // Reports the background as erased, so the system does not clear it; all drawing happens
        // on WM_PAINT.
        lRes = 1;
        return true;
    case WM_PAINT:
        OnPaint();
        return true;
    case WM_PRINTCLIENT:
        OnPrintClient(wParam, lParam);
        return false;
    case WM_GETMINMAXINFO: {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        if (!info)
            return false;
        // Only positive limits apply, and 0 keeps the system's value. A maximum caps the maximised
        // size as well as the tracking size.
        if (m_szMinWindow.cx > 0)
            info->ptMinTrackSize.x = m_szMinWindow.cx;
        if (m_szMinWindow.cy > 0)
            info->ptMinTrackSize.y = m_szMinWindow.cy;
        if (m_szMaxWindow.cx > 0)
            info->ptMaxTrackSize.x = info->ptMaxSize.x = m_szMaxWindow.cx;
        if (m_szMaxWindow.cy > 0)
            info->ptMaxTrackSize.y = info->ptMaxSize.y = m_szMaxWindow.cy;
        return false;
    }
    case WM_MOVE:
        m_rectDump.Update(*this);
        return false;
    case WM_SHOWWINDOW:
        if (wParam == FALSE) {
            m_rectDump.Remove();
            DeactivateTooltip();  // a tip never explains a window that is not there
        }
        return false;
    case WM_SIZE:
        if (wParam == SIZE_MINIMIZED)
            DeactivateTooltip();
        // The focused control hears of the new size, and the root is marked for a new layout.
        if (m_pFocus)
            SendEvent(m_pFocus, UiEventWindowSize, {}, 0, 0, 0);
        if (m_pRoot)
            m_pRoot->NeedUpdate();
        return true;
    case WM_TIMER:
        OnTimer(wParam);
        return false;
    case WM_SETFOCUS:
        if (m_pFocus)
            SendEvent(m_pFocus, UiEventSetFocus, {}, wParam, lParam, 0);
        return false;
    case WM_SETCURSOR: {
        if (LOWORD(lParam) != HTCLIENT)
            return false;
        // While the mouse is captured, the cursor is left as it is.
        if (m_bMouseCapture)
            return true;
        POINT pt {};
        ::GetCursorPos(&pt);
        ::ScreenToClient(m_hWndPaint, &pt);
        CControlUI* control = FindControl(pt);
        // Only controls that ask for it with ControlFlagSetCursor set the cursor; any other
        // control leaves it to default handling.
        if (!control || (control->GetControlFlags() & ControlFlagSetCursor) == 0)
            return false;
        SendEvent(control, UiEventSetCursor, pt, wParam, lParam, MapKeyState());
        return true;
    }
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (!header)
            return false;
        // Notifications are reflected back to the child that sent them, under OCM__BASE plus the
        // message.
        lRes = ::SendMessage(header->hwndFrom, OCM__BASE + uMsg, wParam, lParam);
        return true;
    }
    case WM_COMMAND:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
        if (lParam == 0)
            return false;
        lRes = ::SendMessage(reinterpret_cast<HWND>(lParam), OCM__BASE + uMsg, wParam, lParam);
        // Counted as handled only when the child returned non-zero.
        return lRes != 0;
    case WM_KEYDOWN:
        // Return or Space still held from when the window opened is ignored until released.
        // m_pEventKey remembers which control got the key down, so the key up goes there even if
        // the focus has moved meanwhile.
        if (m_pFocus && !HeldSinceOpen(wParam)) {
            SendKeyEvent(m_pFocus, UiEventKeyDown, wParam, lParam);
            m_pEventKey = m_pFocus;
        }
        return false;
    case WM_KEYUP:
        // Releasing Return or Space ends its hold, so the next press is delivered.
        if (wParam == VK_RETURN)
            m_bReturnHeldAtOpen = false;
        else if (wParam == VK_SPACE)
            m_bSpaceHeldAtOpen = false;
        if (m_pEventKey) {
            CControlUI* control = m_pEventKey;
            // Cleared before the event is sent, so the key up reaches the control once.
            m_pEventKey = nullptr;
            SendKeyEvent(control, UiEventKeyUp, wParam, lParam);
        }
        return false;
    case WM_CHAR:
        // Only Return and Space are mapped to their key codes; any other character passes 0, which
        // HeldSinceOpen never matches.
        if (m_pFocus && !HeldSinceOpen(wParam == L'\r' ? VK_RETURN : wParam == L' ' ? VK_SPACE : 0))
            SendKeyEvent(m_pFocus, UiEventChar, wParam, lParam);
        return false;
    default:
        // Every other message goes to mouse handling.
        return HandleMouseMessage(uMsg, wParam, lParam, lRes);
    }
}

bool CPaintManagerUI::HandleMouseMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& /*lRes*/)
{
    switch (uMsg) {
    case WM_MOUSEMOVE:
        OnMouseMove(wParam, lParam);
        return false;
    case WM_ACTIVATE:
        // A tip never stays above a window that took the activation, such as one its button opened.
        if (LOWORD(wParam) == WA_INACTIVE)
            DeactivateTooltip();
        return false;
    case WM_MOUSEHOVER:
        return OnMouseHover(wParam, lParam);
    case WM_MOUSELEAVE:
        OnMouseLeave();
        return false;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        // A mouse press means the next focus did not come from the keyboard, so no focus ring is
        // drawn.
        m_bFocusFromKeyboard = false;
        OnButtonPress(uMsg, wParam, lParam);
        return false;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
        OnButtonRelease(uMsg, wParam, lParam);
        return false;
    case WM_CONTEXTMENU:
        OnContextMenu(wParam, lParam);
        return false;
    case WM_MOUSEWHEEL:
        OnMouseWheel(wParam, lParam);
        return false;
    default:
        return false;
    }
}

void CPaintManagerUI::OnClose()
{
    const WORD keyState = MapKeyState();
    // Before closing, the hovered control gets a leave and the pressed one a button up, so neither
    // stays in its hot or pushed state.
    if (m_pEventHover) {
        CControlUI* hover = m_pEventHover;
        SendEvent(hover, UiEventMouseLeave, m_ptLastMousePos, 0, 0, keyState);
    }
    if (m_pEventClick) {
        CControlUI* pressed = m_pEventClick;
        SendEvent(pressed, UiEventButtonUp, m_ptLastMousePos, 0, 0, keyState);
    }
    SetFocus(nullptr);
    // If this window is active, the keyboard focus goes to its owner.
    if (::GetActiveWindow() == m_hWndPaint) {
        const HWND owner = ::GetWindow(m_hWndPaint, GW_OWNER);
        if (owner)
            ::SetFocus(owner);
    }
    if (m_hwndTooltip) {
        ::DestroyWindow(m_hwndTooltip);
        m_hwndTooltip = nullptr;
    }
}

void CPaintManagerUI::OnTimer(WPARAM wParam)
{
    if (wParam == CaretTimerId) {
        // The caret's rectangle is invalidated and its blink state flipped. A caret turned off
        // while shown gets one last flip, which hides it; after that both flags are false and
        // nothing happens.
        if (m_bCaretActive || m_bCaretShowing) {
            Invalidate(m_rtCaret);
            m_bCaretShowing = !m_bCaretShowing;
        }
        return;
    }
    for (int i = 0; i < m_aTimers.GetSize(); ++i) {
        const auto* timer = static_cast<const TimerRecord*>(m_aTimers[i]);
        // Timers are matched on the window and the low word of the timer id. Killed timers are
        // skipped, only the first match fires, and the event's wParam is the control's own timer
        // id.
        if (timer->hWnd != m_hWndPaint || timer->uWinTimer != LOWORD(wParam) || timer->bKilled)
            continue;
        TEventUI event;
        event.Type = UiEventTimer;
        event.pSender = timer->pSender;
        event.dwTimestamp = ::GetTickCount();
        event.ptMouse = m_ptLastMousePos;
        event.wKeyState = MapKeyState();
        event.wParam = timer->nLocalID;
        event.lParam = 0;
        timer->pSender->Event(event);
        return;
    }
}

CControlUI* CPaintManagerUI::PressTarget(POINT pt) const
{
    CControlUI* control = FindControl(pt);
    // A control hosted by another manager is not a target here.
    if (!control || control->GetManager() != this)
        return nullptr;
    return control;
}

void CPaintManagerUI::OnButtonPress(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // The window takes the keyboard before any control gets focus.
    TakeKeyboard();
    const POINT pt = PointFromLParam(lParam);
    m_ptLastMousePos = pt;
    // A double click captures the mouse even where no control lies.
    if (uMsg == WM_LBUTTONDBLCLK)
        SetCapture();
    CControlUI* control = PressTarget(pt);
    if (!control)
        return;
    const WORD keyState = static_cast<WORD>(wParam);
    if (uMsg == WM_LBUTTONDBLCLK) {
        m_pEventClick = control;
        SendEvent(control, UiEventDblClick, pt, wParam, lParam, keyState);
        return;
    }
    if (uMsg == WM_LBUTTONDOWN) {
        // The drag is only prepared here; OnMouseMove starts it once the pointer moves.
        PrepareDrag(control);
        SetCapture();
        m_pEventClick = control;
        control->SetFocus();
        // SetFocus runs focus handlers that can change m_pEventClick, so the button down is sent
        // only if this control is still the pressed one.
        if (m_pEventClick == control)
            SendEvent(control, UiEventButtonDown, pt, wParam, lParam, keyState);
        return;
    }
    // Right and middle presses focus the control before capturing the mouse.
    control->SetFocus();
    SetCapture();
    m_pEventClick = control;
    SendEvent(control, uMsg == WM_RBUTTONDOWN ? UiEventRButtonDown : UiEventMButtonDown, pt, wParam, lParam,
              keyState);
}

void CPaintManagerUI::OnButtonRelease(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    const POINT pt = PointFromLParam(lParam);
    m_ptLastMousePos = pt;
    // Releasing capture also drops a pending drag.
    ReleaseCapture();
    const WORD keyState = static_cast<WORD>(wParam);
    // A left release goes to the control that took the press, wherever the pointer is now, and
    // ends the press.
    if (uMsg == WM_LBUTTONUP) {
        CControlUI* pressed = m_pEventClick;
        if (!pressed)
            return;
        m_pEventClick = nullptr;
        SendEvent(pressed, UiEventButtonUp, pt, wParam, lParam, keyState);
        return;
    }
    CControlUI* control = FindControl(pt);
    // A right or middle release goes to the control under the pointer, which becomes m_pEventClick
    // so the WM_CONTEXTMENU that follows finds it.
    m_pEventClick = control;
    if (!control)
        return;
    SendEvent(control, uMsg == WM_RBUTTONUP ? UiEventRButtonUp : UiEventMButtonUp, pt, wParam, lParam, keyState);
}

void CPaintManagerUI::OnContextMenu(WPARAM wParam, LPARAM lParam)
{
    // The menu's point arrives in screen coordinates.
    POINT pt = PointFromLParam(lParam);
    ::ScreenToClient(m_hWndPaint, &pt);
    m_ptLastMousePos = pt;
    CControlUI* pressed = m_pEventClick;
    if (!pressed)
        return;
    ReleaseCapture();
    m_pEventClick = nullptr;
    // The event's lParam carries the control itself.
    SendEvent(pressed, UiEventContextMenu, pt, wParam, reinterpret_cast<LPARAM>(pressed),
              static_cast<WORD>(wParam));
}

void CPaintManagerUI::OnMouseWheel(WPARAM wParam, LPARAM lParam)
{
    POINT pt = PointFromLParam(lParam);
    ::ScreenToClient(m_hWndPaint, &pt);
    m_ptLastMousePos = pt;
    CControlUI* control = PressTarget(pt);
    if (!control)
        return;
    // The event's wParam is 1 for a turn toward the user (a negative delta) and 0 otherwise.
    const WPARAM down = GET_WHEEL_DELTA_WPARAM(wParam) < 0 ? 1 : 0;
    SendEvent(control, UiEventScrollWheel, pt, down, lParam, MapKeyState());
    // Hover states follow the content that scrolled under the pointer.
    ::SendMessage(m_hWndPaint, WM_MOUSEMOVE, 0, LParamFromPoint(m_ptLastMousePos));
}

void CPaintManagerUI::OnMouseMove(WPARAM wParam, LPARAM lParam)
{
    if (!m_bMouseTracking) {
        // Asks once per tracking period for hover and leave messages; the hover delay follows the
        // tooltip's initial delay, or 10 ms when there is no tooltip.
        TRACKMOUSEEVENT tme {};
        tme.cbSize = sizeof(tme);
        tme.dwFlags = TME_HOVER | TME_LEAVE;
        tme.hwndTrack = m_hWndPaint;
        tme.dwHoverTime = m_hwndTooltip
            ? static_cast<DWORD>(::SendMessage(m_hwndTooltip, TTM_GETDELAYTIME, TTDT_INITIAL, 0))
            : 10;
        ::TrackMouseEvent(&tme);
        m_bMouseTracking = true;
    }
    const POINT pt = PointFromLParam(lParam);
    // Compared before the last position is overwritten.
    const bool moved = pt.x != m_ptLastMousePos.x || pt.y != m_ptLastMousePos.y;
    m_ptLastMousePos = pt;
    CControlUI* control = FindControl(pt);
    if (control && control->GetManager() != this)
        return;
    // A drag starts only once the pointer has moved with exactly the left button down and no other
    // button or modifier.
    if (moved && m_bDragPending && wParam == MK_LBUTTON) {
        StartDrag();
        return;
    }
    // The old control's leave comes before the new control's enter.
    if (control != m_pEventHover && m_pEventHover) {
        CControlUI* old = m_pEventHover;
        m_pEventHover = nullptr;
        SendEvent(old, UiEventMouseLeave, pt, wParam, lParam, 0);
        DeactivateTooltip();
        // A leave handler may have removed controls: look again.
        control = FindControl(pt);
        if (control && control->GetManager() != this)
            return;
    }
    if (control != m_pEventHover && control) {
        m_pEventHover = control;
        SendEvent(control, UiEventMouseEnter, pt, wParam, lParam, 0);
    }
    // The move goes to the pressed control while a press lasts, otherwise to the hovered one.
    CControlUI* target = m_pEventClick ? m_pEventClick : m_pEventHover;
    if (target)
        SendEvent(target, UiEventMouseMove, pt, wParam, lParam, 0);
}

bool CPaintManagerUI::OnMouseHover(WPARAM wParam, LPARAM lParam)
{
    // A hover ends the tracking, so the next move asks for it again.
    m_bMouseTracking = false;
    const POINT pt = PointFromLParam(lParam);
    CControlUI* control = FindControl(pt);
    if (!control)
        return false;
    if (m_pEventHover)
        SendEvent(m_pEventHover, UiEventMouseHover, pt, wParam, lParam, MapKeyState());
    // Looked up again, since the hover handler may have changed the tree.
    control = FindControl(pt);
    if (control)
        ShowTooltip(control);
    return true;
}

void CPaintManagerUI::ShowTooltip(CControlUI* pControl)
{
    // Kept in a member, so the text pointer handed to the tooltip stays valid after this returns.
    m_sToolTipText = pControl->GetToolTip();
    if (m_sToolTipText.IsEmpty())
        return;
    m_ToolTip = {};
    m_ToolTip.cbSize = 48;
    m_ToolTip.uFlags = TTF_IDISHWND;
    m_ToolTip.hwnd = m_hWndPaint;
    m_ToolTip.uId = reinterpret_cast<UINT_PTR>(m_hWndPaint);
    m_ToolTip.hinst = m_hInstance;
    m_ToolTip.lpszText = const_cast<LPWSTR>(m_sToolTipText.GetData());
    m_ToolTip.rect = pControl->GetPos();
    const LPARAM info = reinterpret_cast<LPARAM>(&m_ToolTip);
    // The tooltip window is created on first use, and the tool is added once.
    if (!m_hwndTooltip) {
        m_hwndTooltip = ::CreateWindowEx(0, TOOLTIPS_CLASS, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                         CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_hWndPaint,
                                         nullptr, m_hInstance, nullptr);
        if (!m_hwndTooltip)
            return;
        ::SendMessage(m_hwndTooltip, TTM_ADDTOOLW, 0, info);
        ::SendMessage(m_hwndTooltip, TTM_SETMAXTIPWIDTH, 0, pControl->GetToolTipWidth());
    }
    // A tip already showing is left as it is.
    if (::IsWindowVisible(m_hwndTooltip))
        return;
    ::SendMessage(m_hwndTooltip, TTM_SETTOOLINFOW, 0, info);
    ::SendMessage(m_hwndTooltip, TTM_TRACKACTIVATE, TRUE, info);
}

void CPaintManagerUI::DeactivateTooltip()
{
    if (m_hwndTooltip)
        ::SendMessage(m_hwndTooltip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&m_ToolTip));
}

void CPaintManagerUI::OnMouseLeave()
{
    DeactivateTooltip();
    // The hover message ends the tracking, but the window still reports the leave: a control
    // hovered until then must lose its hot state, though no move came between.
    if (!m_bMouseTracking && m_pEventHover == nullptr)
        return;
    POINT pt {};
    ::GetCursorPos(&pt);
    // The window holds the cursor only when no other window lies over it there (an overlay of
    // its own, which never takes the activation): a move sent while the pointer rests on another
    // window would track the mouse, hear at once that it left, and come back here for ever.
    const bool inside = !::IsIconic(m_hWndPaint) && ::GetActiveWindow() == m_hWndPaint && ::WindowFromPoint(pt) == m_hWndPaint &&
                        ::SendMessage(m_hWndPaint, WM_NCHITTEST, 0, LParamFromPoint(pt)) == HTCLIENT;
    if (inside) {
        ::ScreenToClient(m_hWndPaint, &pt);
        ::SendMessage(m_hWndPaint, WM_MOUSEMOVE, 0, LParamFromPoint(pt));
    } else {
        PointerLeft();
    }
    // Either way the tracking is over until the next move.
    m_bMouseTracking = false;
}

// The hover ends where the pointer went, but no move is made up for it: a leave told before a
// press took the mouse arrives during the drag it began, and a made-up point would move what is
// dragged (the window's own drag, or the control that holds the press) to the window's corner.
void CPaintManagerUI::PointerLeft()
{
    // (-1, -1) marks the pointer as outside the window.
    m_ptLastMousePos = { -1, -1 };
    if (m_pEventHover == nullptr)
        return;
    CControlUI* old = m_pEventHover;
    m_pEventHover = nullptr;
    // The point (-1, -1) and an lParam of -1 set this leave apart from one sent during a move.
    SendEvent(old, UiEventMouseLeave, m_ptLastMousePos, 0, static_cast<LPARAM>(-1), 0);
}

// ---- Focus and capture ----

void CPaintManagerUI::SetCapture()
{
    SKINUI_CHECK_THREAD(this);
    ::SetCapture(m_hWndPaint);
    // Records the capture so WM_SETCURSOR leaves the cursor alone until ReleaseCapture.
    m_bMouseCapture = true;
}

void CPaintManagerUI::ReleaseCapture()
{
    ::ReleaseCapture();
    m_bMouseCapture = false;
    m_bDragPending = false;
}

void CPaintManagerUI::TakeKeyboard()
{
    // A window styled not to activate never takes the keyboard focus.
    if (!(::GetWindowLongPtr(m_hWndPaint, GWL_EXSTYLE) & WS_EX_NOACTIVATE))
        ::SetFocus(m_hWndPaint);
}

bool CPaintManagerUI::HeldSinceOpen(WPARAM key) const
{
    // True only for Return or Space that were held when the window opened and have not been
    // released since.
    return (key == VK_RETURN && m_bReturnHeldAtOpen) || (key == VK_SPACE && m_bSpaceHeldAtOpen);
}

void CPaintManagerUI::SetFocus(CControlUI* pControl)
{
    SKINUI_CHECK_THREAD(this);
    // Takes the keyboard only when the window lacks it and the focus is actually changing.
    if (::GetFocus() != m_hWndPaint && pControl != m_pFocus)
        TakeKeyboard();
    MoveFocus(pControl);
}

void CPaintManagerUI::SetDefaultFocus(CControlUI* pControl)
{
    SKINUI_CHECK_THREAD(this);
    MoveFocus(pControl);
    if (pControl == nullptr || m_pFocus != pControl)
        return;
    m_bFocusNeeded = false;  // the first paint keeps it, rather than looking for the first tab stop
    m_bFocusFromKeyboard = true;
}

void CPaintManagerUI::MoveFocus(CControlUI* pControl)
{
    if (pControl == m_pFocus)
        return;
    if (m_pFocus) {
        CControlUI* old = m_pFocus;
        TEventUI event;
        event.Type = UiEventKillFocus;
        event.pSender = pControl;  // the control that gains the focus
        event.dwTimestamp = ::GetTickCount();
        old->Event(event);
        // A kill-focus handler may have moved the focus itself, so the notification and the
        // clearing happen only if it did not.
        if (m_pFocus == old) {
            SendNotify(old, L"killfocus");
            m_pFocus = nullptr;
        }
    }
    if (!pControl)
        return;
    // A control of another manager, or one that is hidden or disabled, is not focused, and the
    // focus then stays empty.
    if (pControl->GetManager() != this || !pControl->IsVisible() || !pControl->IsEnabled())
        return;
    m_pFocus = pControl;
    TEventUI event;
    event.Type = UiEventSetFocus;
    event.pSender = pControl;
    event.dwTimestamp = ::GetTickCount();
    pControl->Event(event);
    // Notified only if the set-focus handler did not move the focus on.
    if (m_pFocus == pControl)
        SendNotify(pControl, L"setfocus");
}

void CPaintManagerUI::SetFocusNeeded(CControlUI* pControl)
{
    TakeKeyboard();
    if (!pControl)
        return;
    if (m_pFocus) {
        CControlUI* old = m_pFocus;
        TEventUI event;
        event.Type = UiEventKillFocus;
        event.pSender = pControl;
        event.dwTimestamp = ::GetTickCount();
        old->Event(event);
        if (m_pFocus == old)
            SendNotify(old, L"killfocus");
        m_pFocus = nullptr;
    }
    // A backward search from pControl: m_pFocus becomes the tab stop just before pControl in tree
    // order, or null when none precedes it. It is set directly, with no set-focus event.
    TabSearchState info { pControl, nullptr, false, false };
    m_pFocus = m_pRoot ? m_pRoot->FindControl(__FindControlFromTab, &info, FindVisible | FindEnabled | FindMeFirst)
                       : nullptr;
    m_bFocusNeeded = true;
    if (m_pRoot)
        m_pRoot->NeedUpdate();
}

bool CPaintManagerUI::SetNextTabControl(bool bForward)
{
    // While a layout is pending, a forward Tab is deferred: the flag is set and the window is
    // repainted instead of searching now.
    if (m_bUpdateNeeded && bForward) {
        m_bFocusNeeded = true;
        ::InvalidateRect(m_hWndPaint, nullptr, FALSE);
        return true;
    }
    if (!m_pRoot)
        return true;
    const UINT flags = FindVisible | FindEnabled | FindMeFirst;
    TabSearchState info1 { m_pFocus, nullptr, bForward, false };
    // Forward, with stops A, B, C and the focus on B, A and B return nothing and C is returned.
    // With the focus on C nothing follows, so a second search from no focus returns A.
    CControlUI* control = m_pRoot->FindControl(__FindControlFromTab, &info1, flags);
    if (!control) {
        if (bForward) {
            TabSearchState info2 { nullptr, nullptr, true, false };
            control = m_pRoot->FindControl(__FindControlFromTab, &info2, flags);
        } else {
            // Backward, with the focus on A, nothing precedes A, so the walk runs on and pLast
            // ends at C, the last stop; this wraps the focus to the end.
            control = info1.pLast;
        }
    }
    if (control)
        SetFocus(control);
    m_bFocusNeeded = false;
    return true;
}

CControlUI* CPaintManagerUI::__FindControlFromTab(CControlUI* pThis, void* pData)
{
    auto* info = static_cast<TabSearchState*>(pData);
    // The control that holds the focus matches even if it is not a tab stop, and a backward search
    // returns the stop before it.
    if (pThis == info->pFocus) {
        if (info->bForward)
            info->bNextIsIt = true;
        return info->bForward ? nullptr : info->pLast;
    }
    if ((pThis->GetControlFlags() & ControlFlagTabStop) == 0)
        return nullptr;
    info->pLast = pThis;
    // With no starting focus the first tab stop wins; forward, the first stop after the focus
    // wins.
    if (info->bNextIsIt || !info->pFocus)
        return pThis;
    return nullptr;
}

CControlUI* CPaintManagerUI::__FindControlFromShortcut(CControlUI* pThis, void* pData)
{
    if (!pThis->IsVisible())
        return nullptr;
    auto* fs = static_cast<ShortcutSearchState*>(pData);
    // A match sets the flag for this control and every later control in the walk.
    if (static_cast<wchar_t>(std::towupper(static_cast<wint_t>(pThis->GetShortcut()))) == fs->ch)
        fs->bPickNext = true;
    // A label is never picked: it hands the shortcut on to the next visible control, as with a
    // label followed by its edit box.
    if (ClassContains(pThis, L"LabelUI"))
        return nullptr;
    return fs->bPickNext ? pThis : nullptr;
}

}  // namespace SkinUI
