#pragma once
// Every way a user leaves a window, taken as a user takes it on a private X server under a window
// manager: the window's close button (×), its cancel button (取消), Escape, Return, Alt+F4 (the
// window manager's key) and the window manager's close (_NET_CLOSE_WINDOW, what `wmctrl -c` sends).
// TakeWay takes one on a window of any program; User, for a test whose window side is this
// process, finds the window and runs on a thread of its own while the program's side runs the
// window modally. Where to click comes from the program's own dump of its controls
// (QUILL_CONTROL_RECTS, see ui/core/ControlRectDump.h). Include after support/X11Windows.h and
// support/FakeInput.h.

#include <X11/keysym.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace waysout {

enum class Way { CloseButton, CancelButton, Escape, Return, AltF4, WindowManagerClose };

inline const char* NameOf(Way way)
{
    switch (way) {
    case Way::CloseButton: return "its close button";
    case Way::CancelButton: return "its cancel button";
    case Way::Escape: return "Escape";
    case Way::Return: return "Return";
    case Way::AltF4: return "Alt+F4";
    case Way::WindowManagerClose: return "the window manager's close";
    }
    return "?";
}

// Takes `way` out of the window that holds the keys (`window`, the X window that has them) as a
// user does; a button way clicks at `button`, the middle of that button on the screen.
inline void TakeWay(xvfbtest::FakeInput& input, Way way, ::Window window, POINT button)
{
    switch (way) {
    case Way::CloseButton:
    case Way::CancelButton: return input.Click(button);
    case Way::Escape: return input.Type(XK_Escape);
    case Way::Return: return input.Type(XK_Return);
    case Way::AltF4: {
        const unsigned int alt = XKeysymToKeycode(input.display, XK_Alt_L);
        input.key(input.display, alt, 1, 0);
        input.Type(XK_F4);
        input.key(input.display, alt, 0, 0);
        XFlush(input.display);
        return;
    }
    case Way::WindowManagerClose: {
        // What `wmctrl -c` does: the window manager closes the window by its WM_DELETE_WINDOW.
        XEvent request {};
        request.xclient.type = ClientMessage;
        request.xclient.window = window;
        request.xclient.message_type = XInternAtom(input.display, "_NET_CLOSE_WINDOW", False);
        request.xclient.format = 32;
        request.xclient.data.l[0] = CurrentTime;
        request.xclient.data.l[1] = 2;  // from a pager: what the user asked for
        XSendEvent(input.display, DefaultRootWindow(input.display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &request);
        XFlush(input.display);
        return;
    }
    }
}

inline POINT MiddleOf(const RECT& rect)
{
    return { (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2 };
}

// A window as the program last dumped it: its screen rectangle and its visible named controls.
struct Dump {
    RECT frame {};
    std::map<std::string, RECT> controls;
};

inline bool ReadDump(const std::string& folder, HWND window, Dump& dump)
{
    std::ifstream file(folder + "/" + std::to_string(reinterpret_cast<uintptr_t>(window)) + ".rects");
    std::string line;
    if (!std::getline(file, line) || line.rfind("window\t", 0) != 0)
        return false;
    const auto rectAfterTab = [](const std::string& text) {
        RECT rect {};
        std::istringstream(text.substr(text.rfind('\t') + 1)) >> rect.left >> rect.top >> rect.right >> rect.bottom;
        return rect;
    };
    dump = {};
    dump.frame = rectAfterTab(line);
    while (std::getline(file, line))
        if (const size_t tab = line.find('\t'); tab != std::string::npos)
            dump.controls.emplace(line.substr(0, tab), rectAfterTab(line));
    return true;
}

// The user: finds the program's window of a class once it is on the screen with the keys, and
// leaves it by a way.
class User {
public:
    explicit User(std::string dumpFolder) : m_dumps(std::move(dumpFolder)) { }

    bool Usable() const { return m_input.Usable(); }

    // Waits (generously) until a window of `windowClass` shows, holding the keys, with `button`
    // (when given) on the screen; its handle, or null.
    HWND AwaitWindow(const wchar_t* windowClass, const std::string& button = {})
    {
        HWND window = nullptr;
        xvfbtest::Await([&] {
            window = ::FindWindow(windowClass, nullptr);
            Dump dump;
            if (window == nullptr || !ReadDump(m_dumps, window, dump) || (!button.empty() && !dump.controls.count(button)))
                return false;
            m_focused = xvfbtest::FocusOf(m_input.display);
            const RECT shown = xvfbtest::ScreenRect(m_input.display, m_focused);
            return ::EqualRect(&shown, &dump.frame) != FALSE;
        }, std::chrono::seconds(60));
        return window && ::IsWindow(window) ? window : nullptr;
    }

    // Takes `way` out of the window (`button` names the control a button way clicks) until the
    // window goes, as a user tries again when the first try came before the window listened. Empty
    // when it went; else what went wrong, and the window is closed the program's own way (a posted
    // WM_CLOSE with `leftOpen`), so that the run goes on.
    std::string Leave(const wchar_t* windowClass, Way way, const std::string& button, UINT leftOpen)
    {
        const HWND window = AwaitWindow(windowClass, button);
        if (window == nullptr)
            return "the window never came up with the keys";
        for (int attempt = 0; attempt < 3 && ::IsWindow(window); ++attempt) {
            Take(window, way, button);
            if (xvfbtest::Await([&] { return !::IsWindow(window); }, std::chrono::seconds(5)))
                return {};
        }
        ::PostMessage(window, WM_CLOSE, leftOpen, 0);
        xvfbtest::Await([&] { return !::IsWindow(window); });
        return std::string(NameOf(way)) + " left the window open";
    }

    // One try of `way` on the window found last; a button way clicks only while the button shows.
    void Take(HWND window, Way way, const std::string& button)
    {
        Dump dump;
        POINT at {};
        if (way == Way::CloseButton || way == Way::CancelButton) {
            if (!ReadDump(m_dumps, window, dump) || !dump.controls.count(button) || !::IsWindowVisible(window))
                return;
            at = MiddleOf(dump.controls[button]);
        }
        TakeWay(m_input, way, m_focused, at);
    }

private:
    std::string m_dumps;
    xvfbtest::FakeInput m_input;
    ::Window m_focused = 0;  // the X window that had the keys when the window was found
};

}  // namespace waysout
