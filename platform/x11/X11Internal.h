#pragma once
// The X11 display, shared by the files that make it up: one X window per top-level window, with a
// 32-bit ARGB visual where the server has one (per-pixel alpha then needs a compositing manager)
// and override-redirect for owned popups (menus, lists, shadows). Every X call goes through `m_x`:
// the window manager calls in with its own lock held and then takes `m_x`; the event thread takes
// `m_x` only to read events and never holds it while it reports them, so the two locks are always
// taken in that order.
//
// X11Backend.cpp makes, changes and ends the X windows; X11Stacking.cpp keeps their z-order and
// the keyboard focus; X11MoveSize.cpp the window manager's moves and sizes; X11Keyboard.cpp keys
// and the input method; X11Composition.cpp the pixels shown; X11Selections.cpp the clipboard and
// drags; X11ForeignWindows.cpp other programs' windows; X11Events.cpp the event thread.

#include "platform/window/UserInternal.h"
#include "platform/x11/XdndSource.h"
#include "platform/x11/XdndTarget.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

struct NativeWindow {
    ::Window xid = 0;
    HWND hwnd = nullptr;
    GC gc = nullptr;
    XIC ic = nullptr;
    bool inputMethodOff = false;  // a focused control asked for no composed input
    bool overrideRedirect = false;
    bool mapped = false;
    int ownMapChanges = 0;  // map and unmap notifications still due for our own requests
    bool framed = false;    // a window manager reparented it into a frame
    std::optional<bool> decorated;  // what the desktop was last asked for; unset before the first ask
    std::optional<bool> takesFocus;  // the same for whether the desktop may give it the keyboard
    bool keptBehind = false;         // restored without the activation: not raised until activated
    bool moveSizeAsked = false;      // the window manager was asked to move or size it with the button
    // Asked of the window manager to minimise it, not yet taken off the screen; and restored
    // meanwhile, so it is put back once the window manager has done so.
    bool iconifyPending = false, remapWhenIconified = false;
    bool toldMinimized = false;     // what the minimised mark other programs read last said
    RECT rect {};  // as last set or reported
    // The geometry the server last confirmed, then those we asked for since, oldest first. The
    // server reports each one late, so a report matching one of them is an echo of our own
    // request, not a move by the desktop.
    std::vector<RECT> pendingGeometry;
    std::vector<uint32_t> scratch;  // a band of pixels on their way to the server
};

using Reports = std::vector<std::function<void()>>;

// Remembers a geometry asked of the server, so that its report is known for an echo.
void RememberRequest(NativeWindow& native, const RECT& rect);
ModifierKeys ModifiersOf(unsigned int state);

class X11Backend final : public Backend {
public:
    explicit X11Backend(Display* display) : m_display(display), m_xdnd(display) { Setup(); }

    std::vector<MonitorDesc> Monitors() override;
    void TopLevelCreated(Window& window) override;
    void TopLevelDestroyed(Window& window) override;
    void TopLevelChanged(Window& window, unsigned what) override;
    void Present(Window& window, const RECT& dirty) override;
    void Activate(Window& window) override;
    bool FocusReportCurrent(unsigned long asked) override;
    void SetCursorShape(Window* window, int idc) override;
    void SetInputMethod(Window& window, bool on) override;
    bool BeginMoveSize(Window& window, int edge, POINT screen) override;
    void SetClipboardText(const std::wstring& text) override;
    bool ForeignClipboardText(std::wstring& text) override;
    bool WarpPointer(POINT point) override;
    std::unique_ptr<DragTransport> StartDrag(Window& source, std::shared_ptr<const DragOffer> offer) override;
    unsigned long NativeId(const Window& window) override;
    bool TendForeignDialog(Window& owner, long pid) override;
    void ForeignDialogEnded() override;
    unsigned long ForeignDialogId() override;
    bool ForeignWindowRect(unsigned long id, RECT& rect) override;
    bool MoveForeignWindow(unsigned long id, POINT topLeft) override;
    void SetProgramIcon(const std::vector<unsigned long>& pixels) override;
    unsigned long FindForeignWindow(const std::wstring& className, const std::wstring& title) override;
    bool ForeignIsIconic(unsigned long id) override;
    bool ShowForeignWindow(unsigned long id, int cmd) override;
    bool PostToForeignWindow(unsigned long id, UINT msg) override;
    // While a popup that takes the focus is mapped, the pointer is grabbed (our own windows
    // still get their events), so a press outside the program reaches us and closes it.
    void UpdatePopupGrab();

private:
    void Setup();
    void EventLoop();
    void PrepareInputMethod();
    void OpenInputMethod();
    void UseInputMethod(XIM im);
    void MakeInputContext(NativeWindow& native);
    void Handle(XEvent& event, Reports& reports);
    bool HandleSelection(XEvent& event, Reports& reports);
    void HandleConfigure(const XConfigureEvent& event, NativeWindow& native, Reports& reports);
    void ReportMove(int x, int y, unsigned state, Reports& reports);
    void HearReleaseDuringMoveSize(Reports& reports);
    void CurrentGeometry(::Window xid, int& x, int& y, int& width, int& height);
    void HandleKey(XKeyEvent& event, NativeWindow* native, Reports& reports);
    void AnswerSelection(const XSelectionRequestEvent& request);
    void Restack(const Window& changed, bool raise);
    void RestackFramed(HWND hwnd);
    void RestackUnmanaged(const std::vector<NativeWindow*>& order, bool bringUp);
    void RestackUnderManager(const std::vector<NativeWindow*>& order, bool bringUp);
    ::Window RootChildOf(::Window xid);
    void RaiseFramedGroup(const Window& window);
    void CancelMoveSize(NativeWindow& native);
    std::vector<::Window> OtherTopLevels();
    std::string TitleOf(::Window xid);
    void HandleRemoteRequest(const XClientMessageEvent& message, HWND hwnd, Reports& reports);
    ::Window FindForeignDialog(::Window owner, long pid);
    void ShowProgramIcon(::Window xid);
    void PlaceForeignDialog(::Window dialog, const RECT& owner);
    void RequestFocus(::Window window);
    void TakeKeyboard(NativeWindow& native);
    void KeepBelowForeignDialog();
    void StackAboveLowest(const std::vector<NativeWindow*>& order);
    bool UserWorksElsewhere();
    bool FocusInAnotherProgram();
    void NoteUserInput(NativeWindow& native, Time time, bool press);
    void NoteFocusChange(bool in);
    void SetUserTime(NativeWindow& native, std::optional<Time> time);
    long CardinalOf(::Window xid, const char* property);
    void SetInputShape(const Window& window);
    bool CompositorRunning();
    void PresentLayersAbove(const Window& window, const RECT& dirty);
    void PutPixels(NativeWindow& native, const RECT& area);
    void SetWindowType(const Window& window, NativeWindow& native);
    void SetDecorations(const Window& window, NativeWindow& native);
    void SetFocusHints(const Window& window, NativeWindow& native);
    NativeWindow* NativeOf(::Window xid);
    Atom AtomOf(const char* name) { return XInternAtom(m_display, name, False); }
    bool Supports(const char* name);

    Display* m_display;
    std::mutex m_x;
    int m_screen = 0;
    ::Window m_root = 0;
    ::Window m_helper = 0;  // owns the clipboard
    Visual* m_visual = nullptr;
    int m_depth = 24;
    Colormap m_colormap = 0;
    XIM m_im = nullptr;  // set once by the event thread, under m_x
    UINT m_dpi = 96;
    std::unordered_map<::Window, NativeWindow*> m_byXid;
    bool m_popupGrab = false;
    bool m_leftButtonDown = false;  // as the events read so far tell
    // Another program's dialog shown for one of our windows, and the root's child that holds it
    // (the window manager's frame, or the dialog itself when there is no window manager): it is
    // kept above our windows while it is up.
    ::Window m_foreignDialog = 0, m_foreignTop = 0;
    std::vector<unsigned long> m_programIcon;
    // The serial of our last focus request: focus events the server made before it are stale.
    unsigned long m_focusRequest = 0;
    // How many focus requests we have made: a report read before our latest one is stale when its
    // thread takes it, even if it was fresh when read.
    unsigned long m_focusRequests = 0;
    // Whether the user works in another program (UserWorksElsewhere): the program has held the
    // keyboard, and no press on one of its windows came since the keyboard went elsewhere.
    bool m_hadKeyboard = false;
    bool m_pressedHere = false;
    // The server's time of the user's last key or button press on one of our windows, once there
    // was one: what a window shown now was asked for at.
    std::optional<Time> m_lastUserTime;
    std::map<unsigned, Cursor> m_cursors;
    // Whether a compositing manager blends per-pixel-alpha windows; asked again now and then.
    bool m_compositor = false;
    std::chrono::steady_clock::time_point m_compositorAsked {};

    std::wstring m_clipText;
    bool m_ownClipboard = false;
    std::condition_variable_any m_selectionDone;
    bool m_selectionWaiting = false, m_selectionGot = false;
    std::wstring m_selectionText;

    XdndTarget m_xdnd;
    std::unique_ptr<XdndSource> m_dragSource;  // made with the helper window
};

}  // namespace platform
