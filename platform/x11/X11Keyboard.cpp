// Keys and the input method: X key events as virtual keys and text, composed input per window.

#include "platform/x11/X11Internal.h"

#include <X11/keysym.h>

#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

namespace platform {

namespace {

// The input method opens on the event thread while the program goes on (see OpenInputMethod). Xlib
// takes down its own locks when the program exits, so a program that ends before the method is open
// waits for it first (a hung input method server is not waited for long). Never destroyed: the wait
// runs during the exit.
struct InputMethodOpening {
    std::mutex lock;
    std::condition_variable settled;
    bool opening = true;
};

InputMethodOpening& Opening()
{
    static auto* opening = new InputMethodOpening;
    return *opening;
}

void InputMethodSettled()
{
    const std::lock_guard guard(Opening().lock);
    Opening().opening = false;
    Opening().settled.notify_all();
}

void AwaitInputMethod()
{
    std::unique_lock lock(Opening().lock);
    Opening().settled.wait_for(lock, std::chrono::seconds(5), [] { return !Opening().opening; });
}

// Virtual keys of the keys the framework and the editor handle; letters and digits map directly.
int VirtualKeyOf(KeySym sym)
{
    if (sym >= XK_a && sym <= XK_z)
        return static_cast<int>(sym - XK_a + 'A');
    if (sym >= XK_A && sym <= XK_Z)
        return static_cast<int>(sym);
    if (sym >= XK_0 && sym <= XK_9)
        return static_cast<int>(sym);
    if (sym >= XK_F1 && sym <= XK_F24)
        return static_cast<int>(VK_F1 + (sym - XK_F1));
    if (sym >= XK_KP_0 && sym <= XK_KP_9)
        return static_cast<int>(VK_NUMPAD0 + (sym - XK_KP_0));
    static const std::map<KeySym, int> table {
        { XK_BackSpace, VK_BACK }, { XK_Tab, VK_TAB }, { XK_ISO_Left_Tab, VK_TAB }, { XK_Return, VK_RETURN },
        { XK_KP_Enter, VK_RETURN }, { XK_Shift_L, VK_SHIFT }, { XK_Shift_R, VK_SHIFT }, { XK_Control_L, VK_CONTROL },
        { XK_Control_R, VK_CONTROL }, { XK_Alt_L, VK_MENU }, { XK_Alt_R, VK_MENU }, { XK_Pause, VK_PAUSE },
        { XK_Caps_Lock, VK_CAPITAL }, { XK_Escape, VK_ESCAPE }, { XK_space, VK_SPACE }, { XK_Prior, VK_PRIOR },
        { XK_Next, VK_NEXT }, { XK_End, VK_END }, { XK_Home, VK_HOME }, { XK_Left, VK_LEFT }, { XK_Up, VK_UP },
        { XK_Right, VK_RIGHT }, { XK_Down, VK_DOWN }, { XK_Insert, VK_INSERT }, { XK_Delete, VK_DELETE },
        { XK_KP_Decimal, VK_DECIMAL }, { XK_KP_Add, VK_ADD }, { XK_KP_Subtract, VK_SUBTRACT },
        { XK_KP_Multiply, VK_MULTIPLY }, { XK_KP_Divide, VK_DIVIDE }, { XK_Num_Lock, VK_NUMLOCK },
        { XK_period, VK_OEM_PERIOD }, { XK_comma, VK_OEM_COMMA }, { XK_minus, VK_OEM_MINUS }, { XK_equal, VK_OEM_PLUS },
        { XK_semicolon, VK_OEM_1 }, { XK_slash, VK_OEM_2 }, { XK_grave, VK_OEM_3 }, { XK_bracketleft, VK_OEM_4 },
        { XK_backslash, VK_OEM_5 }, { XK_bracketright, VK_OEM_6 }, { XK_apostrophe, VK_OEM_7 }, { XK_Menu, VK_APPS },
    };
    auto it = table.find(sym);
    return it == table.end() ? 0 : it->second;
}

}  // namespace

ModifierKeys ModifiersOf(unsigned int state)
{
    return { (state & ShiftMask) != 0, (state & ControlMask) != 0, (state & Mod1Mask) != 0 };
}

// The locale the input method composes in, and the wait for it at the program's exit.
void X11Backend::PrepareInputMethod()
{
    std::setlocale(LC_CTYPE, "");
    XSetLocaleModifiers("");
    std::atexit(AwaitInputMethod);
}

// Callers hold m_x. Without an input method yet, the window gets its context when the method opens.
void X11Backend::MakeInputContext(NativeWindow& native)
{
    if (m_im)
        native.ic = XCreateIC(m_im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, native.xid,
                              XNFocusWindow, native.xid, nullptr);
}

// Opening the input method reads the locale's whole compose table, the longest step between the
// program's start and its first window on the screen; the event thread does it while the program
// builds that window. It reads no event before the method is open and every window made so far has
// its context, so no key is ever looked up without them.
void X11Backend::OpenInputMethod()
{
    UseInputMethod(XOpenIM(m_display, nullptr, nullptr, nullptr));
    InputMethodSettled();
}

// Gives every window made so far its context, and the one with the keyboard the method's focus.
void X11Backend::UseInputMethod(XIM im)
{
    if (!im)
        return;
    std::lock_guard guard(m_x);
    m_im = im;
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(m_display, &focus, &revert);
    for (auto& [xid, native] : m_byXid) {
        MakeInputContext(*native);
        if (xid == focus && native->ic && !native->inputMethodOff)
            XSetICFocus(native->ic);
    }
}

void X11Backend::SetInputMethod(Window& window, bool on)
{
    std::lock_guard guard(m_x);
    auto* native = static_cast<NativeWindow*>(window.native);
    if (!native)
        return;
    native->inputMethodOff = !on;
    if (native->ic)
        on ? XSetICFocus(native->ic) : XUnsetICFocus(native->ic);
    XFlush(m_display);
}

void X11Backend::HandleKey(XKeyEvent& event, NativeWindow* native, Reports& reports)
{
    KeySym sym = 0;
    char buffer[64] {};
    int length = 0;
    Status status = 0;
    if (event.type == KeyPress && native->ic)
        length = Xutf8LookupString(native->ic, &event, buffer, sizeof(buffer) - 1, &sym, &status);
    else
        length = XLookupString(&event, buffer, sizeof(buffer) - 1, &sym, nullptr);
    const std::wstring text = length > 0 ? Utf8ToWide(std::string(buffer, static_cast<size_t>(length))) : std::wstring();
    const int vk = VirtualKeyOf(sym);
    RawInput input;
    if (vk == 0 && event.type == KeyPress && !text.empty()) {
        input.kind = RawInput::Text;  // an input method's committed text
        input.text = text;
    } else if (vk != 0) {
        input.kind = event.type == KeyPress ? RawInput::KeyDown : RawInput::KeyUp;
        input.vk = vk;
        input.modifiers = ModifiersOf(event.state);
        // Control characters come from the key itself (Return, Tab, Backspace, Escape, Ctrl+letter).
        input.text = event.type == KeyPress ? text : std::wstring();
    } else {
        return;
    }
    reports.push_back([input] { WindowManager::Get().DeliverInput(input); });
}

}  // namespace platform
