// The clipboard, and drags and drops between our windows and other programs'.

#include "platform/x11/X11Internal.h"

#include "platform/x11/XMessages.h"

#include <X11/Xatom.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace platform {

namespace {

// A drag out of our windows as the drag loop drives it: each step takes the X lock.
class XdndTransport final : public DragTransport {
public:
    // Holds only references, so the backend's X lock and its drag source must outlive the
    // transport. Each step locks m_x just for its one call, so the drag loop never holds it
    // between steps and the event thread can read events in between.
    XdndTransport(std::mutex& x, XdndSource& source) : m_x(x), m_source(source) {}
    // Destruction always calls Cancel, so a transport that is dropped without an explicit Cancel
    // still passes a cancel to the source.
    ~XdndTransport() override { Cancel(); }
    void Move(POINT screen, DWORD keyState) override
    {
        std::lock_guard guard(m_x);
        m_source.Move(screen, keyState);
    }
    void Drop() override
    {
        std::lock_guard guard(m_x);
        m_source.Drop();
    }
    void Cancel() override
    {
        std::lock_guard guard(m_x);
        m_source.Cancel();
    }
    State Poll() override
    {
        std::lock_guard guard(m_x);
        return m_source.Poll();
    }

private:
    std::mutex& m_x;
    XdndSource& m_source;
};

}  // namespace

// The helper window takes CLIPBOARD and the text is kept here. AnswerSelection serves it to
// programs that ask later, and SelectionClear resets m_ownClipboard once another owner takes over.
void X11Backend::SetClipboardText(const std::wstring& text)
{
    std::lock_guard guard(m_x);
    m_clipText = text;
    m_ownClipboard = true;
    XSetSelectionOwner(m_display, AtomOf("CLIPBOARD"), m_helper, CurrentTime);
    XFlush(m_display);
}

bool X11Backend::ForeignClipboardText(std::wstring& text)
{
    std::unique_lock lock(m_x);
    const ::Window owner = XGetSelectionOwner(m_display, AtomOf("CLIPBOARD"));
    // Nothing to fetch when nobody owns the clipboard or our own helper does.
    if (owner == None || owner == m_helper)
        return false;
    m_selectionWaiting = true;
    m_selectionGot = false;
    // The owner is asked to write UTF-8 into the helper's QUILL_CLIPBOARD property. Its answer
    // comes as a SelectionNotify that HandleSelection reads on the event thread.
    XConvertSelection(m_display, AtomOf("CLIPBOARD"), AtomOf("UTF8_STRING"), AtomOf("QUILL_CLIPBOARD"), m_helper, CurrentTime);
    XFlush(m_display);
    // The event thread takes the answer; a program that never answers costs half a second.
    m_selectionDone.wait_for(lock, std::chrono::milliseconds(500), [this] { return !m_selectionWaiting; });
    // Cleared here as well, because after a timeout the event thread never cleared it.
    m_selectionWaiting = false;
    if (!m_selectionGot)
        return false;
    text = m_selectionText;
    return true;
}

std::unique_ptr<DragTransport> X11Backend::StartDrag(Window& source, std::shared_ptr<const DragOffer> offer)
{
    std::lock_guard guard(m_x);
    auto* native = static_cast<NativeWindow*>(source.native);
    if (!native)
        return nullptr;
    // The transport refers to the backend's single drag source, so only the drag begun last is
    // driven.
    m_dragSource->Begin(std::move(offer), native->xid);
    return std::make_unique<XdndTransport>(m_x, *m_dragSource);
}

// Clipboard and drag-and-drop traffic, in both directions; false for any other event.
bool X11Backend::HandleSelection(XEvent& event, Reports& reports)
{
    // The drag source answers the requests it recognises. Every other request falls to
    // AnswerSelection, which serves the clipboard.
    if (event.type == SelectionRequest) {
        if (!m_dragSource->OnSelectionRequest(event.xselectionrequest))
            AnswerSelection(event.xselectionrequest);
        return true;
    }
    if (event.type == ClientMessage && m_dragSource->OnClientMessage(event.xclient))
        return true;
    // Not consumed: the drag source is told, and the event still falls through to return false, so
    // the caller handles it too.
    if (event.type == DestroyNotify)
        m_dragSource->OnDestroyed(event.xdestroywindow.window);
    // The answer to ForeignClipboardText. A property of None means the owner refused the
    // conversion, and m_selectionGot stays false.
    if (event.type == SelectionNotify && event.xselection.requestor == m_helper) {
        m_selectionGot = false;
        if (event.xselection.property != None) {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            // Reads up to 1<<22 32-bit units of any type, deleting the property as it reads
            // (True), and takes the bytes as UTF-8.
            if (XGetWindowProperty(m_display, m_helper, event.xselection.property, 0, 1 << 22, True, AnyPropertyType, &type,
                                   &format, &count, &after, &data) == Success && data) {
                m_selectionText = Utf8ToWide(std::string(reinterpret_cast<char*>(data), count));
                m_selectionGot = true;
            }
            if (data)
                XFree(data);
        }
        m_selectionWaiting = false;
        m_selectionDone.notify_all();
        return true;
    }
    // Any other SelectionNotify is drop data. It is reported only when the drop target finished
    // with data and the requestor is one of our windows.
    if (event.type == SelectionNotify) {
        std::shared_ptr<const DroppedData> dropped;
        POINT at {};
        if (m_xdnd.OnSelection(event.xselection, dropped, at) && dropped) {
            if (NativeWindow* native = NativeOf(event.xselection.requestor)) {
                const HWND hwnd = native->hwnd;
                reports.push_back([hwnd, at, dropped] { WindowManager::Get().DeliverDropped(hwnd, at, dropped); });
            }
        }
        return true;
    }
    if (event.type == SelectionClear) {
        m_ownClipboard = false;
        return true;
    }
    return false;
}

void X11Backend::AnswerSelection(const XSelectionRequestEvent& request)
{
    // For a target other than TARGETS, UTF8_STRING or STRING, the answer stays None, which tells
    // the requestor the conversion failed.
    Atom answered = None;
    const Atom utf8 = AtomOf("UTF8_STRING"), targets = AtomOf("TARGETS");
    if (request.target == targets) {
        Atom offered[] = { targets, utf8, XA_STRING };
        XChangeProperty(m_display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(offered), 3);
        answered = request.property;
    } else if (request.target == utf8 || request.target == XA_STRING) {
        const std::string text = WideToUtf8(m_clipText);
        XChangeProperty(m_display, request.requestor, request.property, request.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
        answered = request.property;
    }
    SendSelectionNotify(m_display, request, answered);
}

}  // namespace platform
