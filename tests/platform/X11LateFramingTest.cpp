// Our popups next to windows a window manager frames late, on a private Xvfb server. The manager
// here is the test's own, kept small so that it frames exactly when the test wants, the way
// openbox does: each frame right below the manager's own window that stays on top of what it
// manages, and no stacking request granted. It comes late in two ways. It holds every map request
// until the dialog's has come: a loaded machine gives openbox that order now and then, the program
// showing a dialog (and its shadow) before the manager has framed the owner. Or it starts while
// the windows are up, as a window manager restarted or replaced does, and frames them as it finds
// them.
#include "platform/WinUser.h"

#include <gtest/gtest.h>
// After gtest: X11's macros (None, Bool ...) would clash with its names.
#include "support/XvfbSession.h"
#include "support/X11Windows.h"

#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Frames the windows shown when it starts, bottom first, then every window mapped, once `hold`
// map requests have come, in the order they came.
class LateFramingManager {
public:
    LateFramingManager(const std::string& display, size_t hold)
        : m_display(XOpenDisplay(display.c_str()))
        , m_hold(hold)
    {
        if (!m_display)
            return;
        const ::Window root = DefaultRootWindow(m_display);
        XSelectInput(m_display, root, SubstructureRedirectMask | SubstructureNotifyMask);
        m_onTop = XCreateSimpleWindow(m_display, root, -100, -100, 1, 1, 0, 0, 0);
        XMapWindow(m_display, m_onTop);
        XSync(m_display, False);
        FrameShown();
        m_thread = std::thread([this] { Run(); });
    }
    ~LateFramingManager()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool Running() const { return m_display != nullptr; }

private:
    void Run()
    {
        std::vector<::Window> held;
        while (!m_stop) {
            pollfd wait { ConnectionNumber(m_display), POLLIN, 0 };
            poll(&wait, 1, 50);
            while (XPending(m_display)) {
                XEvent event {};
                XNextEvent(m_display, &event);
                if (event.type == ConfigureRequest)
                    Configure(event.xconfigurerequest);
                if (event.type != MapRequest)
                    continue;
                held.push_back(event.xmaprequest.window);
                if (held.size() < m_hold)
                    continue;
                for (::Window client : held)
                    Frame(client);
                held.clear();
            }
        }
    }

    void FrameShown()
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count))
            return;
        const std::vector<::Window> found(children, children + count);
        if (children)
            XFree(children);
        for (::Window window : found) {
            XWindowAttributes attributes {};
            if (window != m_onTop && XGetWindowAttributes(m_display, window, &attributes)
                && attributes.map_state == IsViewable && !attributes.override_redirect)
                Frame(window);
        }
    }

    // Moves and sizes as asked; every request to restack is left unanswered.
    void Configure(const XConfigureRequestEvent& request)
    {
        XWindowChanges changes {};
        changes.x = request.x;
        changes.y = request.y;
        changes.width = request.width;
        changes.height = request.height;
        XConfigureWindow(m_display, request.window,
                         static_cast<unsigned>(request.value_mask & (CWX | CWY | CWWidth | CWHeight)), &changes);
        XFlush(m_display);
    }

    void Frame(::Window client)
    {
        XWindowAttributes attributes {};
        if (!XGetWindowAttributes(m_display, client, &attributes))
            return;
        const ::Window frame = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), attributes.x - 2,
                                                   attributes.y - 20, static_cast<unsigned>(attributes.width + 4),
                                                   static_cast<unsigned>(attributes.height + 22), 0, 0, 0x404040);
        XWindowChanges changes {};
        changes.sibling = m_onTop;
        changes.stack_mode = Below;
        XConfigureWindow(m_display, frame, CWSibling | CWStackMode, &changes);
        XReparentWindow(m_display, client, frame, 2, 20);
        XMapWindow(m_display, client);
        XMapWindow(m_display, frame);
        XFlush(m_display);
    }

    Display* m_display;
    size_t m_hold;
    ::Window m_onTop = 0;
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};

HWND ShowOfClass(const wchar_t* cls, DWORD exStyle, DWORD style, RECT box, HWND owner, int show)
{
    WNDCLASSEXW wc {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = cls;
    RegisterClassEx(&wc);
    HWND hwnd = CreateWindowEx(exStyle, cls, cls, style, box.left, box.top, box.right - box.left, box.bottom - box.top,
                               owner, nullptr, nullptr, nullptr);
    if (hwnd)
        ShowWindow(hwnd, show);
    return hwnd;
}

// The window side: a window, then at once a dialog it owns with the dialog's shadow (a
// click-through window that we place ourselves), shown as a box shows them, shadow first. Once
// the manager has framed both, the shadow stands below the dialog, and above the owner.
void CheckShadowBelowLateFramedDialog()
{
    HWND owner = ShowOfClass(L"LateOwner", 0, WS_OVERLAPPEDWINDOW, { 100, 100, 500, 400 }, nullptr, SW_SHOW);
    HWND dialog = ShowOfClass(L"LateDialog", 0, WS_POPUP, { 200, 180, 400, 300 }, owner, SW_HIDE);
    HWND shadow = ShowOfClass(L"LateShadow", WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_NOACTIVATE, WS_POPUP,
                              { 194, 174, 406, 306 }, dialog, SW_SHOWNOACTIVATE);
    ASSERT_TRUE(owner && dialog && shadow);
    ShowWindow(dialog, SW_SHOW);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    ::Window ownerId = 0, dialogId = 0, shadowId = 0;
    const bool placed = xvfbtest::Await([&] {
        ownerId = xvfbtest::FindShown(display, "LateOwner", true);
        dialogId = xvfbtest::FindShown(display, "LateDialog", true);
        shadowId = xvfbtest::FindShown(display, "LateShadow");
        return ownerId && dialogId && shadowId && xvfbtest::StackedAbove(display, dialogId, shadowId)
            && xvfbtest::StackedAbove(display, shadowId, ownerId);
    }, std::chrono::seconds(60));
    EXPECT_TRUE(ownerId && dialogId && shadowId) << "the manager did not frame the windows, or the shadow is not shown";
    EXPECT_TRUE(placed) << "the shadow is not between the dialog's frame (below it) and the owner's (above it)";
    XCloseDisplay(display);
    DestroyWindow(owner);
}

// The window side waits for the windows to be framed; the manager comes at their map, or once
// they are up.
class X11LateFraming : public testing::TestWithParam<bool> {};

TEST_P(X11LateFraming, ADialogsShadowStaysBelowTheDialogFramedAfterIt)
{
    if (std::getenv("QUILL_X11_CHILD")) {
        CheckShadowBelowLateFramedDialog();
        return;
    }
    if (!xvfbtest::XvfbInstalled())
        GTEST_SKIP() << "Xvfb is not installed";
    xvfbtest::XvfbSession server(90, 450);
    ASSERT_GE(server.Number(), 0) << "Xvfb did not start";
    const bool startsWhileUp = GetParam();
    std::unique_ptr<LateFramingManager> manager;
    if (!startsWhileUp)
        manager = std::make_unique<LateFramingManager>(server.Name(), 2);
    const xvfbtest::TempHome home("quill-x11-late");
    ASSERT_TRUE(home.Made());
    std::thread startLate;
    if (startsWhileUp) {
        startLate = std::thread([&] {
            Display* display = XOpenDisplay(server.Name().c_str());
            const bool up = display && xvfbtest::Await([&] { return xvfbtest::FindShown(display, "LateDialog") != 0; },
                                                       std::chrono::seconds(60));
            if (display)
                XCloseDisplay(display);
            if (up)
                manager = std::make_unique<LateFramingManager>(server.Name(), 1);
        });
    }
    int status = -1;
    const bool ran = server.RunSelf(xvfbtest::CurrentTestFilter(),
                                    { "QUILL_X11_CHILD=1", "HOME=" + home.Path(), "TMPDIR=" + home.Path() }, status);
    if (startLate.joinable())
        startLate.join();
    ASSERT_TRUE(ran);
    EXPECT_TRUE(manager && manager->Running()) << "the window manager did not start";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the window side failed; status " << status;
}

INSTANTIATE_TEST_SUITE_P(Manager, X11LateFraming, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "StartsWhileTheyAreUp" : "FramesLate"; });

}  // namespace
