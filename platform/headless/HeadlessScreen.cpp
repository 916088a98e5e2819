/*
 * Carries the test calls of the headless display into the window manager. Mouse, key, text, close
 * and expose calls become RawInput records or direct deliveries to WindowManager. Key calls also
 * keep a private table of held and toggled keys, so the default text of a key follows the
 * modifiers injected before it. Monitor and DPI calls edit wm.monitorOverride under wm.lock.
 * Screen reads compose a fresh surface under the same lock and copy pixels out of it. The message
 * box answer and last text sit behind a mutex of their own.
 */
#include "platform/headless/HeadlessScreen.h"

#include "platform/headless/HeadlessBackend.h"
#include "platform/window/DragDrop.h"
#include "platform/window/UserInternal.h"

#include <cwctype>
#include <mutex>

namespace platform::headless {

namespace {

// Guards g_boxAnswer and g_boxText, so that the setters and AnswerMessageBox never read and write
// them at the same time.
std::mutex g_boxLock;
int g_boxAnswer = 0;
std::wstring g_boxText;

// Builds one mouse record in screen coordinates; button and delta stay 0 for the kinds that do not
// use them.
void Deliver(RawInput::Kind kind, int x, int y, int button = 0, int delta = 0)
{
    RawInput input;
    input.kind = kind;
    input.screen = { x, y };
    input.button = button;
    input.delta = delta;
    WindowManager::Get().DeliverInput(input);
}

// The keys as the injected input leaves them, ahead of the queue: the text of a key depends on
// the modifiers injected before it, whether or not those were taken from the queue yet.
BYTE g_injected[256] {};

// Bit 0x80 marks a held key; masking with 0xFF keeps any int inside the 256-entry table.
bool Down(int vk) { return g_injected[vk & 0xFF] & 0x80; }

// Bit 0 flips only on a press of a key that was up, so repeated KeyDown calls without KeyUp toggle
// it once, like a real auto-repeat; DefaultText reads that bit for Caps Lock.
void Note(int vk, bool down)
{
    BYTE& state = g_injected[vk & 0xFF];
    if (down && !(state & 0x80))
        state ^= 1;
    state = static_cast<BYTE>(down ? (state | 0x80) : (state & ~0x80));
    // The left and right variants also set the generic code, so Down(VK_SHIFT) sees either Shift;
    // the generic codes map to nothing further, so the recursion stops after one level.
    if (vk == VK_LSHIFT || vk == VK_RSHIFT)
        Note(VK_SHIFT, down);
    if (vk == VK_LCONTROL || vk == VK_RCONTROL)
        Note(VK_CONTROL, down);
    if (vk == VK_LMENU || vk == VK_RMENU)
        Note(VK_MENU, down);
}

// Ctrl+C gives character 3, since 'C' - 'A' + 1 = 3. Shift with Caps Lock toggled gives lowercase,
// because true != true is false. Digits type only without Shift. Numpad digits type whatever Shift
// is. Any other key, shifted digits included, gives empty text.
std::wstring DefaultText(int vk)
{
    if (vk >= 'A' && vk <= 'Z') {
        // Ctrl together with Alt does not make a control character; the letter falls through to
        // the case rules below.
        if (Down(VK_CONTROL) && !Down(VK_MENU))
            return std::wstring(1, static_cast<wchar_t>(vk - 'A' + 1));
        const bool upper = Down(VK_SHIFT) != static_cast<bool>(g_injected[VK_CAPITAL] & 1);
        return std::wstring(1, static_cast<wchar_t>(upper ? vk : std::towlower(static_cast<wint_t>(vk))));
    }
    if (vk >= '0' && vk <= '9' && !Down(VK_SHIFT))
        return std::wstring(1, static_cast<wchar_t>(vk));
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
        return std::wstring(1, static_cast<wchar_t>('0' + vk - VK_NUMPAD0));
    switch (vk) {
    case VK_SPACE: return L" ";
    case VK_RETURN: return L"\r";
    case VK_BACK: return L"\b";
    case VK_TAB: return L"\t";
    case VK_ESCAPE: return L"\x1B";
    case VK_OEM_PERIOD: case VK_DECIMAL: return L".";
    default: return L"";
    }
}

}  // namespace

bool Use() { return WindowManager::UseHeadless(); }

// Reads the current monitors before the clear, so each new monitor keeps the DPI of the monitor at
// its index; extra monitors start at 96. For example, {0,0,1920,1080} with taskbar 40 has a work
// area bottom of 1040.
void SetMonitors(const std::vector<RECT>& monitors, int taskbar)
{
    WindowManager& wm = WindowManager::Get();
    std::lock_guard guard(wm.lock);
    const std::vector<MonitorDesc> before = wm.Monitors();
    wm.monitorOverride.clear();
    for (size_t i = 0; i < monitors.size(); ++i) {
        RECT work = monitors[i];
        work.bottom -= taskbar;
        wm.monitorOverride.push_back({ monitors[i], work, i < before.size() ? before[i].dpi : 96 });
    }
}

// Collects the changes under wm.lock and sends them after the lock is released, so the window
// procedures that SendMessage runs never run while the lock is held.
void SetMonitorDpi(UINT dpi, int monitor)
{
    WindowManager& wm = WindowManager::Get();
    struct Change {
        HWND hwnd;
        RECT suggested;
    };
    std::vector<Change> changes;
    {
        std::lock_guard guard(wm.lock);
        // The first DPI change starts the override list from a copy of the monitors in force.
        if (wm.monitorOverride.empty())
            wm.monitorOverride = wm.Monitors();
        if (monitor < 0 || monitor >= static_cast<int>(wm.monitorOverride.size()))
            return;
        MonitorDesc& desc = wm.monitorOverride[static_cast<size_t>(monitor)];
        const UINT old = desc.dpi;
        desc.dpi = dpi;
        for (Window* window : wm.topLevels) {
            if (wm.MonitorIndexOfRect(window->rect, true) != monitor)
                continue;
            RECT r = window->rect;
            // Keeps the top-left corner and scales the size: 800 wide at 96 DPI becomes 1200 at
            // 144. An old DPI of 0 counts as 96, and the 64-bit product cannot overflow.
            r.right = r.left + static_cast<LONG>(static_cast<long long>(window->Width()) * dpi / (old ? old : 96));
            r.bottom = r.top + static_cast<LONG>(static_cast<long long>(window->Height()) * dpi / (old ? old : 96));
            changes.push_back({ window->handle, r });
        }
    }
    // The suggested rectangles live in `changes` until after every send; the new DPI goes in both
    // halves of wParam.
    for (Change& change : changes)
        SendMessage(change.hwnd, WM_DPICHANGED, MAKEWPARAM(static_cast<WORD>(dpi), static_cast<WORD>(dpi)),
                    reinterpret_cast<LPARAM>(&change.suggested));
}

void MoveMouse(int x, int y) { Deliver(RawInput::MouseMove, x, y); }
void PressButton(Button button, int x, int y) { Deliver(RawInput::ButtonDown, x, y, button); }
void ReleaseButton(Button button, int x, int y) { Deliver(RawInput::ButtonUp, x, y, button); }

void Click(int x, int y, Button button)
{
    // The move comes first, so the press and release land on a pointer already at (x, y).
    MoveMouse(x, y);
    PressButton(button, x, y);
    ReleaseButton(button, x, y);
}

void Wheel(int delta, int x, int y) { Deliver(RawInput::Wheel, x, y, 0, delta); }

void LeaveScreen()
{
    RawInput input;
    input.kind = RawInput::MouseLeft;
    input.screen = { -1, -1 };
    WindowManager& wm = WindowManager::Get();
    {
        std::lock_guard guard(wm.lock);
        // The cursor is set off screen before the leave is delivered.
        wm.cursor = { -1, -1 };
    }
    wm.DeliverInput(input);
}

// DefaultText is evaluated before the inner KeyDown notes this key, so the key's own press does
// not change its text.
void KeyDown(int vk) { KeyDown(vk, DefaultText(vk)); }

void KeyDown(int vk, const std::wstring& text)
{
    // Noted at injection rather than at dispatch, so a later KeyDown sees this key even before
    // anyone pumps.
    Note(vk, true);
    RawInput input;
    input.kind = RawInput::KeyDown;
    input.vk = vk;
    input.text = text;
    WindowManager::Get().DeliverInput(input);
}

void KeyUp(int vk)
{
    Note(vk, false);
    RawInput input;
    input.kind = RawInput::KeyUp;
    input.vk = vk;
    WindowManager::Get().DeliverInput(input);
}

void PressKey(int vk)
{
    KeyDown(vk);
    KeyUp(vk);
}

void CommitText(const std::wstring& text)
{
    RawInput input;
    input.kind = RawInput::Text;
    input.text = text;
    WindowManager::Get().DeliverInput(input);
}

void RequestClose(HWND hwnd) { WindowManager::Get().DeliverClose(hwnd); }

void Expose(HWND top, const RECT& area) { WindowManager::Get().DeliverExposed(top, area); }

int PresentCount(HWND top)
{
    WindowManager& wm = WindowManager::Get();
    std::lock_guard guard(wm.lock);
    // HeadlessPresents needs wm.lock held, as its declaration states.
    return HeadlessPresents(wm, top);
}

void Advance(unsigned ms) { WindowManager::Get().Advance(ms); }

void HoldClock(bool hold) { WindowManager::Get().Hold(hold); }

void DropFiles(int x, int y, const std::vector<std::wstring>& files, DWORD keyState)
{
    platform::DroppedData data;
    data.files = files;
    platform::DeliverDrop(POINT { x, y }, keyState, data);
}

void DropBmp(int x, int y, const std::vector<BYTE>& bmpFile, DWORD keyState)
{
    platform::DroppedData data;
    data.bmp = bmpFile;
    platform::DeliverDrop(POINT { x, y }, keyState, data);
}

int PumpMessages()
{
    // A procedure that never validates its window would be painted for ever: stop somewhere.
    constexpr int kLimit = 100000;
    int count = 0;
    MSG msg;
    while (count < kLimit && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // WM_QUIT is posted again and not counted, so the caller's own message loop still sees it.
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        TranslateMessage(&msg);
        DispatchMessage(&msg);
        ++count;
    }
    return count;
}

uint32_t PixelAt(int x, int y)
{
    const std::vector<uint32_t> one = Capture({ x, y, x + 1, y + 1 });
    // Reads a one-pixel rectangle; an off-screen point reads 0.
    return one.empty() ? 0 : one.front();
}

// The pixels come row by row. Points outside the composed screen read 0, and an empty or inverted
// rectangle gives an empty vector. wm.lock is held while the surface is composed and read.
std::vector<uint32_t> Capture(const RECT& area)
{
    WindowManager& wm = WindowManager::Get();
    std::lock_guard guard(wm.lock);
    const CairoPtr<cairo_surface_t> owned = ComposeHeadlessScreen(wm);
    cairo_surface_t* screen = owned.get();
    // Rows are addressed by stride, which can be wider than width * 4.
    const int width = cairo_image_surface_get_width(screen), height = cairo_image_surface_get_height(screen);
    const int stride = cairo_image_surface_get_stride(screen);
    const unsigned char* data = cairo_image_surface_get_data(screen);
    std::vector<uint32_t> out;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            out.push_back(x >= 0 && y >= 0 && x < width && y < height
                              ? *reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride + x * 4)
                              : 0);
    return out;
}

bool SavePng(const std::string& path)
{
    WindowManager& wm = WindowManager::Get();
    std::lock_guard guard(wm.lock);
    // The composed surface is a temporary that is freed at the end of this statement, after the
    // write.
    return cairo_surface_write_to_png(ComposeHeadlessScreen(wm).get(), path.c_str()) == CAIRO_STATUS_SUCCESS;
}

void SetMessageBoxAnswer(int answer)
{
    std::lock_guard guard(g_boxLock);
    g_boxAnswer = answer;
}

std::wstring LastMessageBoxText()
{
    std::lock_guard guard(g_boxLock);
    return g_boxText;
}

// Used by MessageBox on the headless display.
int AnswerMessageBox(const std::wstring& text)
{
    std::lock_guard guard(g_boxLock);
    g_boxText = text;
    return g_boxAnswer;
}

}  // namespace platform::headless
