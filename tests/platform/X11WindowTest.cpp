// The X11 display on a private Xvfb server: a window painted with a known pattern and text, and a
// half-transparent layered window over it, are read back from the server's screen. The test
// starts its own Xvfb (and xcompmgr, which composes the alpha) and ends them by their ids; the
// window side runs in a child process (this program again) so it gets a fresh window manager.

#include "platform/WinGdi.h"
#include "platform/WinUser.h"

#include <gtest/gtest.h>
// After gtest: X11's macros (None, Bool ...) would clash with its names.
#include "support/XvfbSession.h"
#include "support/X11Windows.h"

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

namespace {

constexpr int kLeft = 40, kTop = 30, kWidth = 200, kHeight = 120;

// A shown window of the named class, registered with `proc` on first use.
HWND ShowWindowOfClass(const wchar_t* cls, WNDPROC proc, DWORD exStyle, const wchar_t* title, DWORD style, RECT box,
                       HWND owner = nullptr, UINT classStyle = 0)
{
    WNDCLASSEXW wc {};
    wc.cbSize = sizeof(wc);
    wc.style = classStyle;
    wc.lpfnWndProc = proc;
    wc.lpszClassName = cls;
    RegisterClassEx(&wc);  // fails, harmlessly, when the class is already there
    return CreateWindowEx(exStyle, cls, title, style, box.left, box.top, box.right - box.left, box.bottom - box.top, owner,
                          nullptr, nullptr, nullptr);
}

// Reads until the answer is the wanted one or the time is up, and gives the last answer. The
// program's requests reach the server over another connection, so a change may show a moment late,
// and many moments on a loaded machine: the limit is one that only a fault reaches.
constexpr std::chrono::seconds kAnswerLimit { 60 };
template <typename Read>
auto AwaitAnswer(Read read, decltype(read()) wanted, std::chrono::seconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    auto answer = read();
    while (answer != wanted && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        answer = read();
    }
    return answer;
}

LRESULT GlassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg != WM_PAINT)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(dc, &client, red);
    DeleteObject(red);
    EndPaint(hwnd, &ps);
    return 0;
}

LRESULT PatternProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg != WM_PAINT)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    const struct {
        RECT rect;
        COLORREF colour;
    } fills[] = { { { 0, 0, 100, 80 }, RGB(255, 0, 0) }, { { 100, 0, 200, 80 }, RGB(0, 0, 255) },
                  { { 0, 80, 200, 120 }, RGB(255, 255, 255) } };
    for (const auto& fill : fills) {
        HBRUSH brush = CreateSolidBrush(fill.colour);
        FillRect(dc, &fill.rect, brush);
        DeleteObject(brush);
    }
    RECT text { 0, 80, 200, 120 };
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    DrawText(dc, L"汉字 Quill", -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    EndPaint(hwnd, &ps);
    return 0;
}

// Stripes ten rows high, blue and green (swapped: green and blue), down a window wider and taller
// than one step of a present.
constexpr RECT kStripes { 20, 160, 620, 460 };
bool g_stripesSwapped = false;

COLORREF StripeColour(int y) { return (y / 10) % 2 != g_stripesSwapped ? RGB(0, 255, 0) : RGB(0, 0, 255); }

// A colour as the server's screen reads back.
unsigned long ServerRgb(COLORREF c) { return static_cast<unsigned long>(GetRValue(c)) << 16 | GetGValue(c) << 8 | GetBValue(c); }

LRESULT StripesProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg != WM_PAINT)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    for (int y = 0; y < kStripes.bottom - kStripes.top; y += 10) {
        const RECT stripe { 0, y, kStripes.right - kStripes.left, y + 10 };
        HBRUSH brush = CreateSolidBrush(StripeColour(y));
        FillRect(dc, &stripe, brush);
        DeleteObject(brush);
    }
    EndPaint(hwnd, &ps);
    return 0;
}

// A large window reaches the server whole, row for row, and so does a caret in its middle.
void ShowStripesAndCheckScreen(xvfbtest::ScreenShot& screen)
{
    HWND hwnd = ShowWindowOfClass(L"X11StripesWnd", StripesProc, 0, L"stripes", WS_POPUP | WS_VISIBLE, kStripes);
    ASSERT_NE(hwnd, nullptr);
    const int height = kStripes.bottom - kStripes.top, column = kStripes.left + 300;
    const auto rowsRight = [&] {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
        if (!screen.Grab(640, 480))
            return -1;
        int wrong = 0;
        for (int y = 0; y < height; ++y) {
            wrong += screen.Rgb(column, kStripes.top + y) != ServerRgb(StripeColour(y));
        }
        return wrong;
    };
    EXPECT_EQ(AwaitAnswer(rowsRight, 0, kAnswerLimit), 0) << "rows of the window are wrong on the screen";
    ASSERT_TRUE(CreateCaret(hwnd, nullptr, 2, 16));
    SetCaretPos(300, 150);  // green rows, inverted to magenta
    ShowCaret(hwnd);
    const auto caretRow = [&] {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
        return screen.Grab(640, 480) ? screen.Rgb(column, kStripes.top + 155) : 0ul;
    };
    EXPECT_EQ(AwaitAnswer(caretRow, 0xFF00FFul, kAnswerLimit), 0xFF00FFul);
    // Painted again whole, the caret is inverted into the step of the present it falls in.
    g_stripesSwapped = true;
    InvalidateRect(hwnd, nullptr, FALSE);
    EXPECT_EQ(AwaitAnswer(caretRow, 0xFFFF00ul, kAnswerLimit), 0xFFFF00ul);
    g_stripesSwapped = false;
    DestroyCaret();
    DestroyWindow(hwnd);
}

// The window side, in the child process.
void ShowPatternAndCheckScreen()
{
    HWND hwnd = ShowWindowOfClass(L"X11PatternWnd", PatternProc, 0, L"pattern", WS_POPUP | WS_VISIBLE,
                                  { kLeft, kTop, kLeft + kWidth, kTop + kHeight });
    ASSERT_NE(hwnd, nullptr);
    // Half-transparent red over the white strip, right of the text.
    HWND glass = ShowWindowOfClass(L"X11GlassWnd", GlassProc, WS_EX_LAYERED, nullptr, WS_POPUP | WS_VISIBLE,
                                   { kLeft + 160, kTop + 85, kLeft + 195, kTop + 115 }, hwnd);
    ASSERT_NE(glass, nullptr);
    ASSERT_TRUE(SetLayeredWindowAttributes(glass, 0, 128, LWA_ALPHA));
    xvfbtest::ScreenShot screen;
    ASSERT_TRUE(screen.Connected());
    auto grab = [&] { return screen.Grab(320, 200); };
    auto rgb = [&](int x, int y) { return screen.Rgb(x, y); };
    // The server, and the compositor, show the windows a moment later: look until they do.
    auto shown = [&] {
        return grab() && rgb(kLeft + 150, kTop + 40) == 0x0000FFu && rgb(kLeft + 175, kTop + 100) == 0xFF7F7Fu;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    MSG msg;
    bool ready = false;
    while (std::chrono::steady_clock::now() < until && !(ready = shown())) {
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
        MsgWaitForMultipleObjectsEx(0, nullptr, 50, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
    // The checks read the picture that showed everything (a compositor repaints in steps).
    ASSERT_TRUE(ready || grab());
    EXPECT_EQ(rgb(kLeft + 10, kTop + 10), 0xFF0000u);
    EXPECT_EQ(rgb(kLeft + 150, kTop + 40), 0x0000FFu);
    EXPECT_EQ(rgb(kLeft + 2, kTop + 117), 0xFFFFFFu);
    EXPECT_NE(rgb(kLeft + kWidth + 5, kTop + 10), 0xFF0000u);  // nothing beyond the window
    int dark = 0;
    for (int y = kTop + 80; y < kTop + 120; ++y)
        for (int x = kLeft; x < kLeft + kWidth; ++x)
            dark += (rgb(x, y) & 0xFF) < 0x80;
    EXPECT_GT(dark, 40);  // the text's glyphs
    // Red at half alpha over white: blended by the compositing manager, or by us without one.
    EXPECT_EQ(rgb(kLeft + 175, kTop + 100), 0xFF7F7Fu);
    // A part the server lost is shown again from the back buffer, on the window's own thread.
    ASSERT_TRUE(screen.LoseArea("pattern", 0, 0, 60, 40));
    const auto reshown = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool back = false;
    while (std::chrono::steady_clock::now() < reshown && !(back = grab() && rgb(kLeft + 10, kTop + 10) == 0xFF0000u)) {
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
        MsgWaitForMultipleObjectsEx(0, nullptr, 50, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
    EXPECT_TRUE(back) << "the uncovered part stays black";
    // The caret is inverted into the pixels as they go to the server: once moved, nothing of it
    // may stay where it was.
    const auto becomes = [&](int x, int y, uint32_t want) {
        const auto end = std::chrono::steady_clock::now() + kAnswerLimit;
        while (grab() && rgb(x, y) != want && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return rgb(x, y) == want;
    };
    ASSERT_TRUE(CreateCaret(hwnd, nullptr, 2, 16));
    ShowCaret(hwnd);  // shown where it was created, before it is placed
    EXPECT_TRUE(becomes(kLeft, kTop + 2, 0x00FFFFu));
    SetCaretPos(60, 10);
    EXPECT_TRUE(becomes(kLeft + 60, kTop + 12, 0x00FFFFu));
    EXPECT_TRUE(becomes(kLeft, kTop + 2, 0xFF0000u));
    DestroyCaret();
    EXPECT_TRUE(becomes(kLeft + 60, kTop + 12, 0xFF0000u));
    ShowStripesAndCheckScreen(screen);
    screen.Close();
    DestroyWindow(hwnd);
}

TEST(X11Window, PaintedPatternAndTextReadBackFromTheServer)
{
    if (std::getenv("QUILL_X11_CHILD")) {
        ShowPatternAndCheckScreen();
        return;
    }
    if (!xvfbtest::XvfbInstalled())
        GTEST_SKIP() << "Xvfb is not installed";
    xvfbtest::XvfbSession server(90, 400);
    ASSERT_GE(server.Number(), 0) << "Xvfb did not start";
    const xvfbtest::TempHome home("quill-x11");
    ASSERT_TRUE(home.Made());
    // First with no compositing manager (the translucent window is blended by us), then with one.
    for (bool composited : { false, true }) {
        if (composited && !server.StartCompositor())
            break;
        SCOPED_TRACE(composited ? "composited" : "plain");
        int status = -1;
        ASSERT_TRUE(server.RunSelf("X11Window.PaintedPatternAndTextReadBackFromTheServer",
                                   { "QUILL_X11_CHILD=1", "HOME=" + home.Path(), "TMPDIR=" + home.Path() }, status));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the window side failed; status " << status;
    }
}

// What the desktop is asked for: true when the window carries no Motif hints (decorated), false
// when they ask for no decorations; nothing while the window is not found.
std::optional<bool> AskedForDecorations(Display* display, const char* title)
{
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return std::nullopt;
    std::optional<bool> found;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (!XFetchName(display, children[i], &name) || !name)
            continue;
        const bool match = std::string(name) == title;
        XFree(name);
        if (!match)
            continue;
        const Atom hints = XInternAtom(display, "_MOTIF_WM_HINTS", False);
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(display, children[i], hints, 0, 5, False, AnyPropertyType, &type, &format, &items, &after, &data);
        const long* values = reinterpret_cast<const long*>(data);
        found = !(data && items == 5 && (values[0] & 2) && values[2] == 0);
        if (data)
            XFree(data);
    }
    if (children)
        XFree(children);
    return found;
}

// The window side: a window that drops its caption after it exists (as skinned windows do in
// WM_CREATE) must lose the desktop's decorations, and get them back with its caption.
void CheckDecorationsFollowCaption()
{
    HWND hwnd = ShowWindowOfClass(L"X11DecorWnd", DefWindowProc, 0, L"decor", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                  { 10, 10, 130, 90 });
    ASSERT_NE(hwnd, nullptr);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    auto awaitAsked = [&](bool decorated) {
        return AwaitAnswer([&] { return AskedForDecorations(display, "decor"); }, decorated, kAnswerLimit);
    };
    EXPECT_EQ(awaitAsked(true), std::optional<bool>(true));
    SetWindowLong(hwnd, GWL_STYLE, GetWindowLong(hwnd, GWL_STYLE) & ~WS_CAPTION);
    EXPECT_EQ(awaitAsked(false), std::optional<bool>(false));
    SetWindowLong(hwnd, GWL_STYLE, GetWindowLong(hwnd, GWL_STYLE) | WS_CAPTION);
    EXPECT_EQ(awaitAsked(true), std::optional<bool>(true));
    XCloseDisplay(display);
    DestroyWindow(hwnd);
}

// Whether another client could take the pointer now: false while this program holds it.
bool PointerFree(Display* display)
{
    XSync(display, False);
    const int result = XGrabPointer(display, DefaultRootWindow(display), False, ButtonPressMask, GrabModeAsync,
                                    GrabModeAsync, 0, 0, CurrentTime);
    if (result == GrabSuccess)
        XUngrabPointer(display, CurrentTime);
    XSync(display, False);
    return result == GrabSuccess;
}

bool AwaitPointerFree(Display* display, bool wanted)
{
    return AwaitAnswer([display] { return PointerFree(display); }, wanted, kAnswerLimit);
}

// The window side: a shown popup that takes input and goes with a click elsewhere (a drop-down
// list, a menu) holds the pointer, so that the click elsewhere reaches it; a click-through one,
// such as a window's shadow, a drop-down that disables its owner, and a dialog, left to the
// desktop as every window but those popups (an export's progress may stay up for minutes), must
// leave it to other programs.
void CheckOnlyInputPopupsHoldThePointer()
{
    HWND owner = ShowWindowOfClass(L"X11GrabWnd", DefWindowProc, 0, L"owner", WS_POPUP | WS_VISIBLE, { 10, 10, 210, 160 });
    ASSERT_NE(owner, nullptr);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    struct Case {
        const char* name;
        const wchar_t* cls;
        DWORD exStyle;
        bool ownerDisabled;
        bool holds;
    };
    const Case cases[] = {
        { "drop-down list", L"X11DropWnd", WS_EX_TOOLWINDOW, false, true },
        { "menu", L"X11GrabWnd", WS_EX_TOOLWINDOW | WS_EX_TOPMOST, false, true },
        { "shadow", L"X11GrabWnd", WS_EX_LAYERED | WS_EX_TRANSPARENT, false, false },
        { "no-activate popup", L"X11DropWnd", WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, false, false },
        { "drop-down of a disabled window", L"X11DropWnd", WS_EX_TOOLWINDOW, true, false },
        { "owned dialog", L"X11GrabWnd", WS_EX_TOOLWINDOW, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UINT classStyle = std::wstring(c.cls) == L"X11DropWnd" ? CS_DROPSHADOW : 0;
        HWND popup = ShowWindowOfClass(c.cls, DefWindowProc, c.exStyle, nullptr, WS_POPUP | WS_VISIBLE, { 30, 30, 70, 70 },
                                       owner, classStyle);
        ASSERT_NE(popup, nullptr);
        EnableWindow(owner, !c.ownerDisabled);
        EXPECT_EQ(AwaitPointerFree(display, !c.holds), !c.holds);
        EnableWindow(owner, TRUE);
        DestroyWindow(popup);
        EXPECT_TRUE(AwaitPointerFree(display, true)) << "let go when the popup goes";
    }
    XCloseDisplay(display);
    DestroyWindow(owner);
}

int g_activations = 0;

LRESULT CountingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE)
        ++g_activations;
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

void PumpFor(std::chrono::milliseconds span)
{
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The window side: two activations in a row leave the server's focus reports of the first behind
// the second. Taken as fresh news, each would move the focus back and make new reports, and the
// windows would take turns for ever, eating every click on the way.
void CheckFocusReportsDoNotChaseOwnActivations()
{
    HWND first = ShowWindowOfClass(L"X11FocusWnd", CountingProc, 0, L"first", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                   { 10, 10, 160, 110 });
    HWND second = ShowWindowOfClass(L"X11FocusWnd", CountingProc, 0, L"second", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                    { 200, 10, 350, 110 });
    ASSERT_TRUE(first && second);
    PumpFor(std::chrono::milliseconds(300));
    for (int round = 0; round < 3; ++round) {
        SetActiveWindow(first);
        SetActiveWindow(second);
    }
    PumpFor(std::chrono::milliseconds(300));
    g_activations = 0;
    PumpFor(std::chrono::milliseconds(700));
    EXPECT_EQ(g_activations, 0) << "the windows still take the activation in turns";
    EXPECT_EQ(GetActiveWindow(), second);
    DestroyWindow(first);
    DestroyWindow(second);
}

TEST(X11Window, OnlyPopupsThatTakeInputHoldThePointer)
{
    if (std::getenv("QUILL_X11_CHILD")) {
        CheckOnlyInputPopupsHoldThePointer();
        return;
    }
    xvfbtest::RunWindowSide(xvfbtest::WindowSide(false, "640x480x24", 90));
}

TEST(X11Window, DesktopDecorationsFollowTheCaptionStyle)
{
    if (std::getenv("QUILL_X11_CHILD")) {
        CheckDecorationsFollowCaption();
        return;
    }
    xvfbtest::RunWindowSide(xvfbtest::WindowSide(false, "640x480x24", 90));
}

// The window side of a lost display: keeps changing a window, each change an X call made with the
// window manager's lock held, and says so in the file named by QUILL_X11_READY once it runs.
void ChangeWindowsUntilTheDisplayGoes()
{
    HWND window = ShowWindowOfClass(L"X11LostWnd", DefWindowProc, 0, L"lost", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                    { 10, 10, 160, 110 });
    ASSERT_NE(window, nullptr);
    std::FILE* ready = std::fopen(std::getenv("QUILL_X11_READY"), "w");
    ASSERT_NE(ready, nullptr);
    std::fclose(ready);
    for (int i = 0;; ++i) {
        SetWindowPos(window, nullptr, 10 + i % 50, 10, 150, 100, SWP_NOZORDER | SWP_NOACTIVATE);
        ShowWindow(window, i % 2 ? SW_SHOW : SW_MINIMIZE);
    }
}

// A display that goes away (the server ends, the session closes) ends the program: Xlib's own end
// ran exit() inside an X call made under the window lock, and exit's clean-up then waited on that
// lock for ever; and a window's write that met the closed connection raised SIGPIPE, which ended
// the program before it could log why.
TEST(X11Window, ALostDisplayEndsTheProgram)
{
    if (std::getenv("QUILL_X11_CHILD")) {
        ChangeWindowsUntilTheDisplayGoes();
        return;
    }
    if (!xvfbtest::XvfbInstalled())
        GTEST_SKIP() << "Xvfb is not installed";
    xvfbtest::XvfbSession server(90, 400);
    ASSERT_GE(server.Number(), 0) << "Xvfb did not start";
    const xvfbtest::TempHome home("quill-x11-lost");
    ASSERT_TRUE(home.Made());
    const std::string ready = home.Path() + "/ready";
    const pid_t child = xvfbtest::Spawn({ "/proc/self/exe", "--gtest_filter=X11Window.ALostDisplayEndsTheProgram" },
                                        { "QUILL_X11_CHILD=1", "QUILL_X11_READY=" + ready, "QUILL_BACKEND=x11",
                                          "DISPLAY=" + server.Name(), "HOME=" + home.Path(), "TMPDIR=" + home.Path() },
                                        true, true);
    ASSERT_GT(child, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (access(ready.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    server.EndServer();
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (ended == 0)
        xvfbtest::End(child);
    EXPECT_EQ(ended, child) << "the program hung when its display went away";
    // Through its own end (status 1), not killed by the write that met the closed connection.
    EXPECT_TRUE(ended == child && WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
}

TEST(X11Window, FocusReportsDoNotChaseTheProgramsOwnActivations)
{
    if (std::getenv("QUILL_X11_CHILD")) {
        CheckFocusReportsDoNotChaseOwnActivations();
        return;
    }
    xvfbtest::RunWindowSide(xvfbtest::WindowSide(false, "640x480x24", 90));
}

}  // namespace
