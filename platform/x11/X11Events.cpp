// The event thread: reads the server's events under the X lock and reports them to the window
// manager once the lock is let go.

#include "platform/x11/X11Internal.h"

#include <poll.h>

#include <optional>
#include <vector>

namespace platform {

void X11Backend::Handle(XEvent& event, Reports& reports)
{
    if (HandleSelection(event, reports))
        return;
    if (event.xany.window == m_root && event.type == ButtonPress && event.xbutton.button <= Button3) {
        // Outside every window of ours, reported only while a popup holds the grab.
        RawInput input;
        input.kind = RawInput::ButtonDown;
        input.screen = { event.xbutton.x_root, event.xbutton.y_root };
        input.button = event.xbutton.button == Button1 ? 0 : event.xbutton.button == Button3 ? 1 : 2;
        reports.push_back([input] { WindowManager::Get().DeliverInput(input); });
        return;
    }
    NativeWindow* native = NativeOf(event.xany.window);
    if (!native)
        return;
    const HWND hwnd = native->hwnd;
    switch (event.type) {
    case MotionNotify:
        ReportMove(event.xmotion.x_root, event.xmotion.y_root, event.xmotion.state, reports);
        break;
    case EnterNotify:
        // The window manager let go of the pointer after moving or sizing a window of ours: the
        // button's release went to it, and only this tells that the button is up.
        if (event.xcrossing.mode == NotifyUngrab && m_leftButtonDown && (event.xcrossing.state & Button1Mask) == 0)
            ReportMove(event.xcrossing.x_root, event.xcrossing.y_root, event.xcrossing.state, reports);
        break;
    case ButtonPress:
    case ButtonRelease: {
        const unsigned button = event.xbutton.button;
        RawInput input;
        input.screen = { event.xbutton.x_root, event.xbutton.y_root };
        if (button == Button4 || button == Button5) {
            if (event.type == ButtonRelease)
                break;
            input.kind = RawInput::Wheel;
            input.delta = button == Button4 ? WHEEL_DELTA : -WHEEL_DELTA;
        } else if (button <= Button3) {
            if (event.type == ButtonPress)
                NoteUserInput(*native, event.xbutton.time, true);
            if (button == Button1) {
                m_leftButtonDown = event.type == ButtonPress;
                if (std::exchange(native->moveSizeAsked, false) && event.type == ButtonRelease)
                    CancelMoveSize(*native);
            }
            input.kind = event.type == ButtonPress ? RawInput::ButtonDown : RawInput::ButtonUp;
            input.button = button == Button1 ? 0 : button == Button3 ? 1 : 2;
        } else {
            break;
        }
        reports.push_back([input] { WindowManager::Get().DeliverInput(input); });
        break;
    }
    case LeaveNotify:
        if (event.xcrossing.mode == NotifyNormal && event.xcrossing.detail != NotifyInferior) {
            RawInput input;
            input.kind = RawInput::MouseLeft;
            input.screen = { event.xcrossing.x_root, event.xcrossing.y_root };  // where it went
            reports.push_back([input] { WindowManager::Get().DeliverInput(input); });
        }
        break;
    case KeyPress:
    case KeyRelease:
        if (event.type == KeyPress)
            NoteUserInput(*native, event.xkey.time, false);
        HandleKey(event.xkey, native, reports);
        break;
    case Expose: {
        const RECT area { event.xexpose.x, event.xexpose.y, event.xexpose.x + event.xexpose.width,
                          event.xexpose.y + event.xexpose.height };
        // The back buffer already holds the picture: show it again without asking the program.
        reports.push_back([hwnd, area] { WindowManager::Get().DeliverExposed(hwnd, area); });
        break;
    }
    case ConfigureNotify:
        HandleConfigure(event.xconfigure, *native, reports);
        break;
    case ReparentNotify:
        native->framed = event.xreparent.parent != m_root;
        if (native->framed)
            reports.push_back([this, hwnd] { RestackFramed(hwnd); });
        break;
    case MapNotify:
    case UnmapNotify: {
        // Maps and unmaps we did not ask for are the desktop's minimise and restore.
        const bool mapped = event.type == MapNotify;
        if (!mapped && native->iconifyPending) {
            native->iconifyPending = false;  // the minimise we asked for
            if (std::exchange(native->remapWhenIconified, false)) {
                XMapWindow(m_display, native->xid);
                ++native->ownMapChanges;
            }
            break;
        }
        if (native->ownMapChanges > 0) {
            --native->ownMapChanges;
            break;
        }
        if (native->overrideRedirect || mapped == native->mapped)
            break;
        native->mapped = mapped;
        reports.push_back([hwnd, mapped] { WindowManager::Get().DeliverIconic(hwnd, !mapped); });
        break;
    }
    case ClientMessage:
        if (m_xdnd.OnClientMessage(event.xclient))
            break;
        if (event.xclient.message_type == AtomOf("_QUILL_REMOTE")) {
            HandleRemoteRequest(event.xclient, hwnd, reports);
            break;
        }
        if (static_cast<Atom>(event.xclient.data.l[0]) == AtomOf("WM_DELETE_WINDOW"))
            reports.push_back([hwnd] { WindowManager::Get().DeliverClose(hwnd); });
        break;
    case FocusIn:
    case FocusOut:
        if (event.xfocus.mode == NotifyNormal || event.xfocus.mode == NotifyWhileGrabbed)
            NoteFocusChange(event.type == FocusIn);
        // A report older than our own last focus request would take the focus back from where we
        // just put it, and the two would chase each other for ever.
        if (event.xfocus.serial < m_focusRequest)
            break;
        if (event.xfocus.mode == NotifyNormal || event.xfocus.mode == NotifyWhileGrabbed) {
            const bool on = event.type == FocusIn;
            if (native->ic)
                on && !native->inputMethodOff ? XSetICFocus(native->ic) : XUnsetICFocus(native->ic);
            // The keys held now: a modifier let go while another window had the keyboard is up.
            std::optional<ModifierKeys> modifiers;
            ::Window root = 0, child = 0;
            int rootX = 0, rootY = 0, x = 0, y = 0;
            unsigned int mask = 0;
            if (on && XQueryPointer(m_display, m_root, &root, &child, &rootX, &rootY, &x, &y, &mask))
                modifiers = ModifiersOf(mask);
            reports.push_back([hwnd, on, asked = m_focusRequests, modifiers] {
                WindowManager::Get().DeliverActivation(hwnd, on, asked, modifiers);
            });
        }
        break;
    default:
        break;
    }
}

void X11Backend::EventLoop()
{
    OpenInputMethod();
    const int fd = ConnectionNumber(m_display);
    for (;;) {
        pollfd wait { fd, POLLIN, 0 };
        poll(&wait, 1, 100);
        Reports reports;
        {
            std::lock_guard guard(m_x);
            while (XPending(m_display)) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (XFilterEvent(&event, None))
                    continue;  // the input method took it
                Handle(event, reports);
            }
            HearReleaseDuringMoveSize(reports);
        }
        for (auto& report : reports)
            report();
    }
}

}  // namespace platform
