// The tooltip window class ("tooltips_class32"): one tool, its text drawn on a pale box near the
// pointer while tracking is on. Click-through and never activated, so it never takes the focus
// or the mouse from the window it explains.

#include "platform/CommCtrl.h"
#include "platform/GdiPtr.h"
#include "platform/WinGdi.h"
#include "platform/window/UserInternal.h"

#include <algorithm>
#include <mutex>
#include <string>

namespace {

// Space in pixels between the box's one-pixel frame and the text, on every side; PlaceTip adds it
// twice to each dimension and PaintTip insets the text by it, so the two must agree.
constexpr int kPadding = 4;
// Offset below the pointer's hot spot when the tip follows the cursor rather than a tracked
// position.
constexpr int kBelowPointer = 20;

// Per-window state, allocated in WM_NCCREATE and freed in WM_NCDESTROY; a maxWidth of zero or less
// means one unwrapped line, and a trackAt.x below zero means place at the pointer.
struct TipState {
    std::wstring text;
    int maxWidth = -1;
    bool active = true;
    bool tracked = false;
    POINT trackAt { -1, -1 };
    UINT delays[4] { 500, 100, 5000, 500 };  // automatic, reshow, autopop, initial
};

// Null before WM_NCCREATE has stored the state and after WM_NCDESTROY has cleared it, which is why
// TooltipProc checks it before use.
TipState* StateOf(HWND hwnd) { return reinterpret_cast<TipState*>(GetWindowLongPtr(hwnd, GWLP_USERDATA)); }

// The box the text needs, at the pointer or the tracked position, kept on the screen.
RECT PlaceTip(HWND hwnd, const TipState& tip)
{
    HDC dc = GetDC(hwnd);
    // With no maximum width, a 10000-pixel limit is effectively unlimited, since DT_SINGLELINE
    // never wraps.
    RECT text { 0, 0, tip.maxWidth > 0 ? tip.maxWidth : 10000, 0 };
    {
        ScopedSelect font(dc, GetStockObject(DEFAULT_GUI_FONT));
        // DT_CALCRECT only measures, shrinking or growing `text` to fit; the font and flags match
        // PaintTip so the measured box is the one drawn in.
        DrawText(dc, tip.text.c_str(), -1, &text, DT_CALCRECT | DT_NOPREFIX | (tip.maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE));
    }
    ReleaseDC(hwnd, dc);
    POINT at = tip.trackAt;
    // Only x is tested, so any tracked point with a negative x falls back to the cursor.
    if (at.x < 0) {
        GetCursorPos(&at);
        at.y += kBelowPointer;
    }
    // For example, text measuring 120 by 16 gives a 128 by 24 box.
    const int width = text.right - text.left + 2 * kPadding, height = text.bottom - text.top + 2 * kPadding;
    MONITORINFO info { sizeof(info), {}, {}, 0 };
    GetMonitorInfo(MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST), &info);
    // The min keeps the right edge inside the work area and the max, applied last, wins when the
    // box is wider than it, pinning it to the left edge; with a work area ending at 1920 and width
    // 128, a pointer at x 1900 gives x 1792.
    at.x = std::max<LONG>(info.rcWork.left, std::min<LONG>(at.x, info.rcWork.right - width));
    at.y = std::max<LONG>(info.rcWork.top, std::min<LONG>(at.y, info.rcWork.bottom - height));
    return { at.x, at.y, at.x + width, at.y + height };
}

void PaintTip(HWND hwnd, const TipState& tip)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    FillSolidRect(dc, client, RGB(255, 255, 225));
    const GdiPtr<HBRUSH> frame(CreateSolidBrush(RGB(118, 118, 118)));
    FrameRect(dc, &client, frame.get());
    {
        ScopedSelect font(dc, GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0, 0, 0));
        // The text rectangle is the client area inset by kPadding, which PlaceTip sized to the
        // measured text.
        RECT text { kPadding, kPadding, client.right - kPadding, client.bottom - kPadding };
        DrawText(dc, tip.text.c_str(), -1, &text, DT_NOPREFIX | (tip.maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE));
    }
    EndPaint(hwnd, &ps);
}

void TakeTool(TipState& tip, LPARAM lParam)
{
    const auto* tool = reinterpret_cast<const TTTOOLINFOW*>(lParam);
    // LPSTR_TEXTCALLBACK (-1) asks the owner for the text, which no caller does here.
    if (tool && tool->lpszText && reinterpret_cast<intptr_t>(tool->lpszText) != -1)
        tip.text = tool->lpszText;
}

LRESULT TooltipProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    TipState* tip = StateOf(hwnd);
    switch (msg) {
    case WM_NCCREATE:
        SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new TipState()));
        // WS_EX_TRANSPARENT makes TopLevelAt and ChildAt skip the window for hit tests, and
        // WS_EX_NOACTIVATE keeps ActivateNextAfter from choosing it.
        SetWindowLongPtr(hwnd, GWL_EXSTYLE,
                         GetWindowLongPtr(hwnd, GWL_EXSTYLE) | WS_EX_TOPMOST | WS_EX_TRANSPARENT | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_NCDESTROY:
        // The pointer is cleared so any later message finds no state and goes to DefWindowProc.
        delete tip;
        SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
        return 0;
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case WM_PAINT:
        if (tip)
            PaintTip(hwnd, *tip);
        return 0;
    default:
        break;
    }
    // Messages below need the state; before WM_NCCREATE or after WM_NCDESTROY they get default
    // handling.
    if (!tip)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    switch (msg) {
    case TTM_ADDTOOLW:
    case TTM_SETTOOLINFOW:
    case TTM_UPDATETIPTEXTW:
        TakeTool(*tip, lParam);
        // Only a tracked tip may be on screen, so only then is a repaint needed for the new text.
        if (tip->tracked)
            InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case TTM_DELTOOLW:
        tip->text.clear();
        return 0;
    case TTM_ACTIVATE:
        // Deactivating hides at once; reactivating shows nothing until the next TTM_TRACKACTIVATE.
        tip->active = wParam != 0;
        if (!tip->active)
            ShowWindow(hwnd, SW_HIDE);
        return 0;
    case TTM_SETMAXTIPWIDTH: {
        const int old = tip->maxWidth;
        // The new width takes effect at the next placement and paint, not now.
        tip->maxWidth = static_cast<int>(lParam);
        return old;
    }
    case TTM_GETMAXTIPWIDTH:
        return tip->maxWidth;
    case TTM_GETDELAYTIME:
        // wParam is unsigned, so one test bounds the index to the four delays; larger indexes read
        // 0.
        return wParam <= TTDT_INITIAL ? tip->delays[wParam] : 0;
    case TTM_SETDELAYTIME:
        if (wParam <= TTDT_INITIAL)
            tip->delays[wParam] = static_cast<UINT>(LOWORD(static_cast<uintptr_t>(lParam)));
        return 0;
    case TTM_TRACKPOSITION:
        // GET_X_LPARAM sign-extends, so a negative x is kept and returns placement to the pointer;
        // the tip only moves at the next TTM_TRACKACTIVATE.
        tip->trackAt = { GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) };
        return 0;
    case TTM_TRACKACTIVATE:
        tip->tracked = wParam != 0;
        // Turning tracking on also takes the tool's text from lParam.
        if (wParam)
            TakeTool(*tip, lParam);
        if (!tip->tracked || !tip->active || tip->text.empty()) {
            ShowWindow(hwnd, SW_HIDE);
            return 0;
        }
        {
            const RECT box = PlaceTip(hwnd, *tip);
            // Showing goes through SetWindowPos with SWP_NOACTIVATE so the window being explained
            // keeps the focus.
            SetWindowPos(hwnd, HWND_TOPMOST, box.left, box.top, box.right - box.left, box.bottom - box.top,
                         SWP_SHOWWINDOW | SWP_NOACTIVATE);
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    case TTM_POP:
        // The tracked flag stays set, so text updates still invalidate the hidden window.
        ShowWindow(hwnd, SW_HIDE);
        return 0;
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

}  // namespace

void InitCommonControls()
{
    // The classes are registered once per process, whichever thread calls first.
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSEXW wc {};
        wc.cbSize = sizeof(wc);
        wc.style = CS_SAVEBITS;
        wc.lpfnWndProc = TooltipProc;
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = TOOLTIPS_CLASS;  // no instance: a system class
        // A failed registration is not reported to the caller.
        RegisterClassEx(&wc);
        platform::RegisterEditClass();
        platform::RegisterHotKeyClass();
        platform::RegisterIPAddressClass();
        platform::RegisterDateTimePickerClass();
    });
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init)
{
    // Only dwSize is checked; dwICC is not read, so every class is registered whatever it asks
    // for.
    if (!init || init->dwSize != sizeof(INITCOMMONCONTROLSEX))
        return FALSE;
    InitCommonControls();
    return TRUE;
}
