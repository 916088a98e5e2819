// Window classes, creation and destruction, window data, properties, text and the window tree.

#include "platform/WinBase.h"
#include "platform/WinGdi.h"
#include "platform/window/UserInternal.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

using platform::Window;
using platform::WindowClass;
using platform::WindowManager;

namespace {

// Geometry used for CW_USEDEFAULT on top-level windows; children get zero instead.
constexpr int kDefaultX = 100, kDefaultY = 80, kDefaultWidth = 800, kDefaultHeight = 600;

// The handle GetDesktopWindow returns; functions here compare against it directly instead of
// looking it up.
HWND const kDesktop = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10000));

// The last error of a failed call, set after the lock is released.
BOOL Fail(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

// Rejects missing names, atom names and missing procedures. A name counts as taken when an
// existing class has it with the same instance, or is a system class, one registered with a null
// instance. Negative extra sizes become zero, and atoms come from a counter in the manager.
ATOM Register(const WNDCLASSEXW& wc)
{
    if (!wc.lpszClassName || IS_INTRESOURCE(wc.lpszClassName) || !wc.lpfnWndProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    WindowManager& wm = WindowManager::Get();
    std::unique_lock lock(wm.lock);
    for (const auto& cls : wm.classes) {
        // wcscasecmp folds case, so "Edit" and "EDIT" clash.
        if (wcscasecmp(cls->name.c_str(), wc.lpszClassName) == 0 && (cls->instance == wc.hInstance || cls->system)) {
            lock.unlock();
            SetLastError(ERROR_CLASS_ALREADY_EXISTS);
            return 0;
        }
    }
    auto cls = std::make_shared<WindowClass>();
    cls->name = wc.lpszClassName;
    cls->style = wc.style;
    cls->proc = wc.lpfnWndProc;
    cls->classExtra = std::max(0, wc.cbClsExtra);
    cls->windowExtra = std::max(0, wc.cbWndExtra);
    cls->instance = wc.hInstance;
    cls->icon = wc.hIcon;
    cls->smallIcon = wc.hIconSm;
    cls->cursor = wc.hCursor;
    cls->background = wc.hbrBackground;
    cls->system = wc.hInstance == nullptr;
    cls->atom = wm.nextAtom++;
    wm.classes.push_back(cls);
    return cls->atom;
}

DWORD CurrentThread() { return GetCurrentThreadId(); }

}  // namespace

ATOM RegisterClassEx(const WNDCLASSEXW* wc)
{
    if (!wc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return Register(*wc);
}

// Builds the extended form with cbSize set and no small icon, then registers it the same way.
ATOM RegisterClass(const WNDCLASSW* wc)
{
    if (!wc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    WNDCLASSEXW ex { sizeof(WNDCLASSEXW), wc->style, wc->lpfnWndProc, wc->cbClsExtra, wc->cbWndExtra, wc->hInstance,
                     wc->hIcon, wc->hCursor, wc->hbrBackground, wc->lpszMenuName, wc->lpszClassName, nullptr };
    return Register(ex);
}

// A class of another instance found by name is removed only when it is a system class; a class
// still held by a window stays and the call fails with ERROR_CLASS_HAS_WINDOWS.
BOOL UnregisterClass(LPCWSTR className, HINSTANCE instance)
{
    WindowManager& wm = WindowManager::Get();
    std::unique_lock lock(wm.lock);
    std::shared_ptr<WindowClass> cls = wm.FindClass(className, instance);
    if (!cls || (cls->instance != instance && !cls->system)) {
        lock.unlock();
        return Fail(ERROR_CLASS_DOES_NOT_EXIST);
    }
    if (cls.use_count() > 2) {  // the list and `cls` itself: anything more is a window
        lock.unlock();
        return Fail(ERROR_CLASS_HAS_WINDOWS);
    }
    wm.classes.erase(std::find(wm.classes.begin(), wm.classes.end(), cls));
    return TRUE;
}

// Fills wc from the class, handing back the caller's own className pointer and no menu name.
BOOL GetClassInfoEx(HINSTANCE instance, LPCWSTR className, WNDCLASSEXW* wc)
{
    if (!className || !wc)
        return Fail(ERROR_INVALID_PARAMETER);
    WindowManager& wm = WindowManager::Get();
    std::unique_lock lock(wm.lock);
    std::shared_ptr<WindowClass> cls = wm.FindClass(className, instance);
    if (!cls || (cls->instance != instance && !cls->system)) {
        lock.unlock();
        return Fail(ERROR_CLASS_DOES_NOT_EXIST);
    }
    *wc = { sizeof(WNDCLASSEXW), cls->style, cls->proc, cls->classExtra, cls->windowExtra, cls->instance, cls->icon,
            cls->cursor, cls->background, nullptr, className, cls->smallIcon };
    return TRUE;
}

int GetClassName(HWND hwnd, LPWSTR buffer, int size)
{
    WindowManager& wm = WindowManager::Get();
    std::lock_guard guard(wm.lock);
    Window* window = wm.Find(hwnd);
    if (!window || !buffer || size <= 0)
        return 0;
    // Copies at most size - 1 characters and always terminates; size 4 and a six-letter name copy
    // three characters and return 3.
    const int n = std::min<int>(size - 1, static_cast<int>(window->cls->name.size()));
    std::wmemcpy(buffer, window->cls->name.c_str(), n);
    buffer[n] = 0;
    return n;
}

namespace {

// The creation arguments other than the class and title, bundled for MakeWindow.
struct CreateRequest {
    DWORD exStyle;
    DWORD style;
    int x, y, width, height;
    HWND parent;
    HMENU menu;
    HINSTANCE instance;
};

// Makes the record and links it into the tree; null when the class or parent is wrong.
HWND MakeWindow(WindowManager& wm, const std::shared_ptr<WindowClass>& cls, LPCWSTR title, const CreateRequest& req,
                DWORD& error)
{
    // The record is held here until Adopt takes it, so an early return frees it with nothing
    // linked.
    auto window = std::make_unique<Window>();
    window->cls = cls;
    window->proc = cls->proc;
    // WS_VISIBLE is left out; the window becomes visible only through the ShowWindow call in
    // CreateWindowEx.
    window->style = req.style & ~WS_VISIBLE;
    window->exStyle = req.exStyle;
    window->title = title ? title : L"";
    window->instance = req.instance;
    window->extra.assign(static_cast<size_t>(cls->windowExtra), 0);
    window->threadId = CurrentThread();
    window->queue = wm.QueueOf(window->threadId);
    // HWND_MESSAGE makes a message-only window: it gets no parent, owner or buffer and is kept in
    // its own list.
    window->messageOnly = req.parent == HWND_MESSAGE;
    Window* parent = window->messageOnly ? nullptr : wm.Find(req.parent);
    // A parent that is given, is not the desktop and is not found fails; null and the desktop mean
    // a top-level window.
    if (req.parent && !window->messageOnly && req.parent != kDesktop && !parent) {
        error = ERROR_INVALID_WINDOW_HANDLE;
        return nullptr;
    }
    if ((req.style & WS_CHILD) && !parent && !window->messageOnly) {
        error = ERROR_INVALID_PARAMETER;  // a child needs a parent
        return nullptr;
    }
    const bool child = (req.style & WS_CHILD) && parent;
    int x = req.x, y = req.y, width = req.width, height = req.height;
    // Defaults come in pairs: CW_USEDEFAULT in x also replaces y, and in width also replaces
    // height. A top-level with both gets {100, 80, 900, 680}.
    if (x == CW_USEDEFAULT) {
        x = child ? 0 : kDefaultX;
        y = child ? 0 : kDefaultY;
    }
    if (width == CW_USEDEFAULT) {
        width = child ? 0 : kDefaultWidth;
        height = child ? 0 : kDefaultHeight;
    }
    // Negative sizes are taken as zero.
    window->rect = { x, y, x + std::max(0, width), y + std::max(0, height) };
    window->normalRect = window->rect;
    if (child) {
        window->parent = parent;
        // For a child the menu argument is its id.
        window->id = reinterpret_cast<LONG_PTR>(req.menu);
        // New children go to the front of the list, which GetWindow reports for GW_CHILD and
        // GW_HWNDFIRST.
        parent->children.insert(parent->children.begin(), window.get());
    } else if (parent) {
        // A non-child created with a parent is owned by that parent's top-level instead.
        window->owner = wm.TopLevelOf(parent);
    }
    Window* raw = window.get();
    HWND hwnd = wm.Adopt(std::move(window));
    if (raw->messageOnly) {
        wm.messageOnly.push_back(raw);
    } else if (!child) {
        // Only top-level windows get a place among top-levels, a back buffer of their own size and
        // a backend window; children draw into their top-level's buffer.
        wm.PlaceTopLevel(raw, nullptr);
        raw->buffer = std::make_unique<platform::BackBuffer>(raw->Width(), raw->Height());
        wm.backend->TopLevelCreated(*raw);
    }
    return hwnd;
}

}  // namespace

// Finds the class and builds the record under the lock, then with the lock released sends
// WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE and WM_MOVE, and shows the window when WS_VISIBLE
// was asked for. A zero from WM_NCCREATE or -1 from WM_CREATE destroys the window and returns
// null.
HWND CreateWindowEx(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y, int width, int height,
                    HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    InitCommonControls();  // the system's own classes are there for every program
    WindowManager& wm = WindowManager::Get();
    wm.CurrentQueue();
    HWND hwnd = nullptr;
    {
        std::unique_lock lock(wm.lock);
        // Looked up by name and instance; a missing class name fails the same way as an unknown
        // one.
        std::shared_ptr<WindowClass> cls = className ? wm.FindClass(className, instance) : nullptr;
        if (!cls) {
            lock.unlock();
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        DWORD error = 0;
        hwnd = MakeWindow(wm, cls, title, { exStyle, style, x, y, width, height, parent, menu, instance }, error);
        if (!hwnd) {
            lock.unlock();
            SetLastError(error);
            return nullptr;
        }
    }
    // Filled from the arguments first; position and size are then replaced by what MakeWindow
    // settled on, so handlers see defaults already resolved.
    CREATESTRUCTW cs { param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style), title, className, exStyle };
    {
        std::lock_guard guard(wm.lock);
        if (Window* window = wm.Find(hwnd)) {
            cs.x = window->rect.left;
            cs.y = window->rect.top;
            cs.cx = window->Width();
            cs.cy = window->Height();
        }
    }
    if (!SendMessage(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        DestroyWindow(hwnd);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    RECT client {};
    // The window rectangle is sent in, and what the handler writes back is not used.
    GetWindowRect(hwnd, &client);
    SendMessage(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&client));
    if (SendMessage(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    // A WM_CREATE handler may destroy the window itself while still returning success.
    if (!IsWindow(hwnd))
        return nullptr;
    RECT rect {};
    GetClientRect(hwnd, &rect);
    // Only the low 16 bits of each size go into lParam.
    SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(rect.right), static_cast<WORD>(rect.bottom)));
    {
        std::lock_guard guard(wm.lock);
        if (Window* window = wm.Find(hwnd))
            rect = window->rect;
    }
    // WM_MOVE carries the window rectangle's top-left, read again after WM_SIZE handlers have run.
    SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(rect.left), static_cast<WORD>(rect.top)));
    if (style & WS_VISIBLE) {
        // Children and WS_EX_NOACTIVATE windows are shown without taking activation.
        const bool noActivate = (style & WS_CHILD) || (exStyle & WS_EX_NOACTIVATE);
        ShowWindow(hwnd, noActivate ? SW_SHOWNA : SW_SHOW);
    }
    // The handle is returned only if the window is still there after being shown.
    return IsWindow(hwnd) ? hwnd : nullptr;
}

namespace {

// Lists the window, then each child's subtree in turn: parents always come before their children,
// so the reversed list has children first.
void CollectForDestroy(Window* window, std::vector<HWND>& order)
{
    order.push_back(window->handle);
    for (Window* child : window->children)
        CollectForDestroy(child, order);
}

}  // namespace

// Only the owning thread may destroy a window. Messages are sent with the lock released, and
// records are dropped at the end through Forget, deepest first; the handle itself returns TRUE
// even if handlers already destroyed parts of the tree.
BOOL DestroyWindow(HWND hwnd)
{
    WindowManager& wm = WindowManager::Get();
    std::vector<HWND> owned;
    std::vector<HWND> tree;
    bool wasVisible = false;
    {
        std::unique_lock lock(wm.lock);
        Window* window = wm.Find(hwnd);
        if (!window) {
            lock.unlock();
            return Fail(ERROR_INVALID_WINDOW_HANDLE);
        }
        if (window->threadId != CurrentThread()) {
            lock.unlock();
            return Fail(ERROR_WINDOW_OF_OTHER_THREAD);
        }
        // A second call while destruction is under way, as from a WM_DESTROY handler, returns at
        // once instead of repeating the steps.
        if (window->destroying)
            return TRUE;
        window->destroying = true;
        wasVisible = window->visible;
        // Only top-level windows can be owned, so only that list is searched.
        for (Window* top : wm.topLevels)
            if (top->owner == window)
                owned.push_back(top->handle);
        CollectForDestroy(window, tree);
    }
    // Owned windows go first, then the window hides; WM_DESTROY runs parent first and
    // WM_NCDESTROY children first.
    for (HWND other : owned)
        DestroyWindow(other);
    if (wasVisible)
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (GetCapture() == hwnd)
        ReleaseCapture();
    for (HWND each : tree)
        SendMessage(each, WM_DESTROY, 0, 0);
    {
        std::lock_guard guard(wm.lock);
        for (HWND each : tree) {
            Window* window = wm.Find(each);
            if (!window)
                continue;
            // Focus inside a going window leaves it without sending to it any more.
            if (wm.focus == each)
                wm.focus = nullptr;
            // Timers of the window are removed from its thread's queue so none fire for the gone
            // handle.
            auto& timers = window->queue->timers;
            timers.erase(std::remove_if(timers.begin(), timers.end(), [&](const platform::TimerRecord& t) { return t.hwnd == each; }),
                         timers.end());
        }
    }
    for (auto it = tree.rbegin(); it != tree.rend(); ++it)
        SendMessage(*it, WM_NCDESTROY, 0, 0);
    {
        std::lock_guard guard(wm.lock);
        for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
            Window* window = wm.Find(*it);
            if (!window)
                continue;
            // Only windows with a backend side, a buffer or a native window, are reported to the
            // backend.
            if (window->buffer || window->native)
                wm.backend->TopLevelDestroyed(*window);
            window->region.reset();
            window->destroyed = true;
            // A parentless window that is its own top-level and the active one leaves no active
            // window.
            if (!window->parent) {
                if (Window* top = wm.TopLevelOf(window); top == window && wm.active == *it)
                    wm.active = nullptr;
            }
            wm.Forget(*window);
        }
    }
    platform::DeactivateIfGone(hwnd);
    return TRUE;
}

BOOL IsWindow(HWND hwnd)
{
    WindowManager& wm = WindowManager::Get();
    std::lock_guard guard(wm.lock);
    Window* window = wm.Find(hwnd);
    return window != nullptr;
}

// Walks up the parent chain, so grandchildren count too, a window is never its own child, and
// owners are not followed.
BOOL IsChild(HWND parent, HWND hwnd)
{
    WindowManager& wm = WindowManager::Get();
    std::lock_guard guard(wm.lock);
    Window* ancestor = wm.Find(parent);
    Window* window = wm.Find(hwnd);
    if (!ancestor || !window)
        return FALSE;
    for (Window* w = window->parent; w; w = w->parent)
        if (w == ancestor)
            return TRUE;
    return FALSE;
}

// A child returns its parent; a top-level returns its owner only when it has WS_POPUP, else null.
HWND GetParent(HWND hwnd)
{
    WindowManager& wm = WindowManager::Get();
    std::lock_guard guard(wm.lock);
    Window* window = wm.Find(hwnd);
    if (!window)
        return nullptr;
    if (window->parent)
        return window->parent->handle;
    return (window->style & WS_POPUP) && window->owner ? window->owner->handle : nullptr;
}

// Only child windows are moved, and only under a known window. The child goes to the front of the
// new parent's children; the old parent is invalidated over the child's rectangle and the child in
// full. Returns the old parent.
HWND SetParent(HWND hwnd, HWND parent)
{
    WindowManager& wm = WindowManager::Get();
    std::lock_guard guard(wm.lock);
    Window* window = wm.Find(hwnd);
    Window* newParent = wm.Find(parent);
    if (!window || !window->parent || !newParent)
        return nullptr;  // only child windows move between parents here
    Window* old = window->parent;
    old->children.erase(std::remove(old->children.begin(), old->children.end(), window), old->children.end());
    window->parent = newParent;
    newParent->children.insert(newParent->children.begin(), window);
    wm.Invalidate(old, &window->rect, true);
    wm.Invalidate(window, nullptr, true);
    return old->handle;
}

HWND GetAncestor(HWND hwnd, UINT flags)
{
    WindowManager& wm = WindowManager::Get();
    std::lock_guard guard(wm.lock);
    Window* window = wm.Find(hwnd);
    if (!window)
        return nullptr;
    switch (flags) {
    case GA_PARENT:
        // Top-level windows report the desktop as their parent.
        return window->parent ? window->parent->handle : kDesktop;
    case GA_ROOT:
        return wm.TopLevelOf(window)->handle;
    case GA_ROOTOWNER: {
        Window* root = wm.TopLevelOf(window);
        // Follows the owner chain to its end, starting from the window's top-level.
        while (root->owner)
            root = root->owner;
        return root->handle;
    }
    default:
        return nullptr;
    }
}

// GW_OWNER and GW_CHILD read the window itself; the other commands look in its sibling list, which
// is the parent's children or, without a parent, the top-level list.
HWND GetWindow(HWND hwnd, UINT cmd)
{
    WindowManager& wm = WindowManager::Get();
    std::lock_guard guard(wm.lock);
    Window* window = wm.Find(hwnd);
    if (!window)
        return nullptr;
    if (cmd == GW_OWNER)
        return window->owner ? window->owner->handle : nullptr;
    if (cmd == GW_CHILD)
        return window->children.empty() ? nullptr : window->children.front()->handle;
    const std::vector<Window*>& siblings = window->parent ? window->parent->children : wm.topLevels;
    if (siblings.empty())
        return nullptr;
    auto it = std::find(siblings.begin(), siblings.end(), window);
    switch (cmd) {
    case GW_HWNDFIRST:
        return siblings.front()->handle;
    case GW_HWNDLAST:
        return siblings.back()->handle;
    case GW_HWNDNEXT:
        // A window not found in the list has no next or previous window.
        return (it == siblings.end() || it + 1 == siblings.end()) ? nullptr : (*(it + 1))->handle;
    case GW_HWNDPREV:
        return (it == siblings.end() || it == siblings.begin()) ? nullptr : (*(it - 1))->handle;
    default:
        return nullptr;
    }
}

// Null or the desktop gives the first top-level window; any other handle gives its first child.
HWND GetTopWindow(HWND hwnd)
{
    if (!hwnd || hwnd == kDesktop) {
        WindowManager& wm = WindowManager::Get();
        std::lock_guard guard(wm.lock);
        return wm.topLevels.empty() ? nullptr : wm.topLevels.front()->handle;
    }
    return GetWindow(hwnd, GW_CHILD);
}

HWND GetDesktopWindow() { return kDesktop; }

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId)
{
    WindowManager& wm = WindowManager::Get();
    std::lock_guard guard(wm.lock);
    Window* window = wm.Find(hwnd);
    if (!window)
        return 0;
    // Every window here belongs to the current process.
    if (processId)
        *processId = GetCurrentProcessId();
    return window->threadId;
}

// Takes a snapshot of the top-level handles under the lock and calls proc without it, skipping
// windows destroyed meanwhile; a FALSE from proc stops the walk and is returned.
BOOL EnumWindows(WNDENUMPROC proc, LPARAM param)
{
    std::vector<HWND> handles;
    {
        WindowManager& wm = WindowManager::Get();
        std::lock_guard guard(wm.lock);
        for (Window* window : wm.topLevels)
            handles.push_back(window->handle);
    }
    for (HWND hwnd : handles)
        if (IsWindow(hwnd) && !proc(hwnd, param))
            return FALSE;
    return TRUE;
}

// Searches one list: message-only windows for HWND_MESSAGE, the top-levels for null or the
// desktop, else the parent's children.
HWND FindWindowEx(HWND parent, HWND after, LPCWSTR className, LPCWSTR title)
{
    WindowManager& wm = WindowManager::Get();
    std::lock_guard guard(wm.lock);
    const std::vector<Window*>* list = &wm.topLevels;
    if (parent == HWND_MESSAGE) {
        list = &wm.messageOnly;
    } else if (parent && parent != kDesktop) {
        Window* p = wm.Find(parent);
        if (!p)
            return nullptr;
        list = &p->children;
    }
    // The search begins just past after: reaching it sets started, and continue skips it. If after
    // is not in the list nothing is found.
    bool started = after == nullptr;
    for (Window* window : *list) {
        if (!started) {
            started = window->handle == after;
            continue;
        }
        // An atom matches the class atom, a string the class name ignoring case; the title must
        // match exactly, case included.
        const bool classOk = !className
            || (IS_INTRESOURCE(className) ? window->cls->atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(className))
                                          : wcscasecmp(window->cls->name.c_str(), className) == 0);
        const bool titleOk = !title || window->title == title;
        if (classOk && titleOk)
            return window->handle;
    }
    return nullptr;
}

// Windows of this program are searched first, then FindForeignWindow is asked.
HWND FindWindow(LPCWSTR className, LPCWSTR title)
{
    if (HWND mine = FindWindowEx(nullptr, nullptr, className, title))
        return mine;
    return platform::FindForeignWindow(className, title);
}

// Reads the named fields or, for a non-negative index, sizeof(LONG_PTR) bytes of the extra area at
// that byte offset; unknown windows and out-of-range offsets give 0 with an error set.
LONG_PTR GetWindowLongPtr(HWND hwnd, int index)
{
    WindowManager& wm = WindowManager::Get();
    std::unique_lock lock(wm.lock);
    Window* window = wm.Find(hwnd);
    if (!window) {
        lock.unlock();
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (index) {
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(window->proc);
    case GWLP_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(window->instance);
    case GWLP_HWNDPARENT:
        return reinterpret_cast<LONG_PTR>(window->parent ? window->parent->handle : window->owner ? window->owner->handle : nullptr);
    case GWLP_ID:
        return window->id;
    case GWL_STYLE:
        // The stored style never holds WS_VISIBLE, so it is added from the visible flag.
        return static_cast<LONG_PTR>(window->style | (window->visible ? WS_VISIBLE : 0));
    case GWL_EXSTYLE:
        return static_cast<LONG_PTR>(window->exStyle);
    case GWLP_USERDATA:
        return window->userData;
    default:
        break;
    }
    // With an 8-byte LONG_PTR and 16 extra bytes, offsets 0 to 8 are read and 9 fails, since 9 + 8
    // = 17 exceeds 16.
    if (index < 0 || static_cast<size_t>(index) + sizeof(LONG_PTR) > window->extra.size()) {
        lock.unlock();
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    LONG_PTR value = 0;
    // memcpy allows offsets that are not aligned.
    std::memcpy(&value, window->extra.data() + index, sizeof(value));
    return value;
}

namespace {

// Sends WM_STYLECHANGING with the old and proposed styles outside the lock, applies styleNew as
// the handler left it, then sends WM_STYLECHANGED. The window is looked up again after each
// message since it may be gone.
void ChangeStyle(HWND hwnd, int index, DWORD value)
{
    WindowManager& wm = WindowManager::Get();
    STYLESTRUCT change {};
    {
        std::lock_guard guard(wm.lock);
        Window* window = wm.Find(hwnd);
        if (!window)
            return;
        // The old style includes WS_VISIBLE, matching what GetWindowLongPtr reports.
        change.styleOld = index == GWL_STYLE ? (window->style | (window->visible ? WS_VISIBLE : 0)) : window->exStyle;
    }
    change.styleNew = value;
    SendMessage(hwnd, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&change));
    {
        std::lock_guard guard(wm.lock);
        Window* window = wm.Find(hwnd);
        if (!window)
            return;
        if (index == GWL_STYLE) {
            // Visibility changes only through ShowWindow and SetWindowPos.
            window->style = change.styleNew & ~WS_VISIBLE;
        } else {
            const bool wasLayered = window->exStyle & WS_EX_LAYERED;
            window->exStyle = change.styleNew;
            // Dropping WS_EX_LAYERED returns the window to plain, fully opaque drawing and
            // repaints all of it.
            if (wasLayered && !(window->exStyle & WS_EX_LAYERED)) {
                window->layer = platform::LayerMode::None;
                window->constantAlpha = 255;
                wm.Invalidate(window, nullptr, true);
            }
        }
        // Only top-level windows that are not message-only have a backend side to update.
        if (!window->parent && !window->messageOnly)
            wm.backend->TopLevelChanged(*window, platform::ChangeStyle | platform::ChangeLayer);
    }
    SendMessage(hwnd, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&change));
}

}  // namespace

// Style changes go through ChangeStyle and return the previous value as GetWindowLongPtr reported
// it; other indexes are set under the lock and return the old value, or 0 with an error set for an
// unknown window or an out-of-range offset.
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value)
{
    if (index == GWL_STYLE || index == GWL_EXSTYLE) {
        const LONG_PTR old = GetWindowLongPtr(hwnd, index);
        if (IsWindow(hwnd))
            ChangeStyle(hwnd, index, static_cast<DWORD>(value));
        return old;
    }
    WindowManager& wm = WindowManager::Get();
    std::unique_lock lock(wm.lock);
    Window* window = wm.Find(hwnd);
    if (!window) {
        lock.unlock();
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    LONG_PTR old = 0;
    switch (index) {
    case GWLP_WNDPROC:
        old = reinterpret_cast<LONG_PTR>(window->proc);
        window->proc = reinterpret_cast<WNDPROC>(value);
        return old;
    case GWLP_HINSTANCE:
        old = reinterpret_cast<LONG_PTR>(window->instance);
        window->instance = reinterpret_cast<HINSTANCE>(value);
        return old;
    case GWLP_HWNDPARENT:
        // For a top-level window this sets the owner, as on Windows.
        old = reinterpret_cast<LONG_PTR>(window->owner ? window->owner->handle : nullptr);
        // Child windows keep their owner, though the old owner is still returned; otherwise the
        // new owner is the top-level of the given window.
        if (!window->parent)
            window->owner = wm.TopLevelOf(wm.Find(reinterpret_cast<HWND>(value)));
        return old;
    case GWLP_ID:
        old = window->id;
        window->id = value;
        return old;
    case GWLP_USERDATA:
        old = window->userData;
        window->userData = value;
        return old;
    default:
        break;
    }
    if (index < 0 || static_cast<size_t>(index) + sizeof(LONG_PTR) > window->extra.size()) {
        lock.unlock();
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Old bytes are read before new ones are written, with the same bounds as GetWindowLongPtr.
    std::memcpy(&old, window->extra.data() + index, sizeof(old));
    std::memcpy(window->extra.data() + index, &value, sizeof(value));
    return old;
}

LONG GetWindowLong(HWND hwnd, int index) { return static_cast<LONG>(GetWindowLongPtr(hwnd, index)); }

LONG SetWindowLong(HWND hwnd, int index, LONG value)
{
    // Styles are widened through DWORD so the high bit is not sign-extended: WS_POPUP (0x80000000)
    // stays positive instead of becoming negative; other indexes keep their sign.
    const LONG_PTR wide = (index == GWL_STYLE || index == GWL_EXSTYLE) ? static_cast<LONG_PTR>(static_cast<DWORD>(value)) : value;
    return static_cast<LONG>(SetWindowLongPtr(hwnd, index, wide));
}

BOOL SetProp(HWND hwnd, LPCWSTR name, HANDLE value)
{
    // Only string names are kept; atom names are refused. Setting a name again replaces its value.
    if (!name || IS_INTRESOURCE(name))
        return FALSE;
    WindowManager& wm = WindowManager::Get();
    std::lock_guard guard(wm.lock);
    Window* window = wm.Find(hwnd);
    if (!window)
        return FALSE;
    window->props[name] = value;
    return TRUE;
}

namespace {

// Looks a named property of a window up under the manager's lock and hands it to use; nullptr
// for a missing window, an atom or absent name, or a property the window does not have.
template <class Use>
HANDLE WithProp(HWND hwnd, LPCWSTR name, Use use)
{
    if (!name || IS_INTRESOURCE(name))
        return nullptr;
    WindowManager& wm = WindowManager::Get();
    std::lock_guard guard(wm.lock);
    Window* window = wm.Find(hwnd);
    if (!window)
        return nullptr;
    auto it = window->props.find(name);
    // use gets the map and the found entry, so it can also erase it, all while the lock is held.
    return it == window->props.end() ? nullptr : use(window->props, it);
}

}  // namespace

HANDLE GetProp(HWND hwnd, LPCWSTR name)
{
    return WithProp(hwnd, name, [](auto&, auto it) { return it->second; });
}

HANDLE RemoveProp(HWND hwnd, LPCWSTR name)
{
    return WithProp(hwnd, name, [](auto& props, auto it) {
        HANDLE value = it->second;
        props.erase(it);
        return value;
    });
}

// The text goes to the window procedure through WM_SETTEXT, which decides whether it is stored;
// null is sent as an empty string.
BOOL SetWindowText(HWND hwnd, LPCWSTR text)
{
    if (!IsWindow(hwnd))
        return FALSE;
    return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : L"")) ? TRUE : FALSE;
}

int GetWindowText(HWND hwnd, LPWSTR buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    // The buffer starts empty so a window procedure that writes nothing still leaves a valid
    // string.
    buffer[0] = 0;
    return static_cast<int>(SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND hwnd) { return static_cast<int>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0)); }

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // A null procedure yields 0 without calling anything.
    return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}
