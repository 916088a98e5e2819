#include "editor/mainwnd/MainWnd.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <thread>

#include "editor/dialogs/EditorButtonsUI.h"
#include "editor/dialogs/TimelineHandleUI.h"
#include "media/PlayerOutputWindow.h"
#include "media/PlayerUI.h"

#include "base/StringHelpers.h"
#include "editor/mainwnd/BoundPageView.h"
#include "editor/mainwnd/ListRowViews.h"
#include "editor/mainwnd/PageCommands.h"
#include "editor/dialogs/MessageWnd.h"
#include "media/ExportPageView.h"
#include "platform/Windows.h"
#include "ui/core/BlockingCheck.h"

CMainWnd* MainWindowPointer = nullptr;
HWND MainWindowHandle = nullptr;
std::wstring PageKey;
float ScreenScale = 1.0f;
int VideoRectangle[4] = { 0, 0, 0, 0 };
int PictureWatermarkLayout = 0;
std::atomic<uint8_t> WatermarkRefitFlag { 0 };
uint8_t WatermarkRecenterFlag = 0;
uint8_t TextWatermarkTiled = 0;
int EndHandleLimit = 816;
int CropCanvasWidth = 0;
int CropCanvasHeight = 0;

namespace {

void SplitNameAndExtension(std::wstring& path, std::wstring& extension)
{
    const size_t slash = path.find_last_of(L"\\/");
    if (slash != std::wstring::npos)
        path.erase(0, slash + 1);
    const size_t dot = path.rfind(L'.');
    extension.clear();
    if (dot == std::wstring::npos)
        return;
    extension = path.substr(dot + 1);
    path.erase(dot);
    for (wchar_t& c : extension)
        c = static_cast<wchar_t>(std::towlower(c));
}

// An odd size is lowered by one: the encoder's 4:2:0 output needs even sides.
void LowerOddSize(std::wstring& size)
{
    const long value = std::wcstol(size.c_str(), nullptr, 10);
    if (value % 2 != 0)
        size = FormatWide(L"%d", static_cast<int>(value - 1));
}

}  // namespace

CMainWnd::CMainWnd()
{
    MainWindowPointer = this;
    VideoRectangle[0] = VideoRectangle[1] = VideoRectangle[2] = VideoRectangle[3] = 0;
    PictureWatermarkLayout = 0;
    WatermarkRefitFlag = 0;
    WatermarkRecenterFlag = 0;
    TextWatermarkTiled = 0;
    EndHandleLimit = 816;
    m_listViews = std::make_unique<ListRowViews>(*this);
}

CMainWnd::~CMainWnd()
{
    // A worker holds the object until it ends (start-up waits for them before it deletes the
    // window; an object kept without one, as tests keep it, waits here).
    if (!WaitForWorkers(kWorkerWaitMs))
        printf("Main window: deleted with %d worker(s) still running\n", RunningWorkers());
    if (MainWindowPointer == this)
        MainWindowPointer = nullptr;
}

const wchar_t* CMainWnd::GetWindowClassName() const
{
    return L"Quillmoor";
}

SkinUI::CUIString CMainWnd::GetSkinFileName()
{
    return L"main.xml";
}

LRESULT CMainWnd::ResponseDefaultKeyEvent(WPARAM wParam)
{
    // Escape while the mouse drags in this window (a slider's thumb) belongs to the drag, not to closing;
    // one that reaches this window while a window it owns drags (an overlay's item, the crop frame)
    // goes on to that window, which undoes its drag.
    if (wParam == VK_ESCAPE && (::GetKeyState(VK_LBUTTON) & 0x8000)) {
        const HWND dragging = ::GetCapture();
        if (dragging == m_hWnd)
            return 1;
        if (dragging != nullptr && IsOwnedBy(dragging, m_hWnd)) {
            ::SendMessage(dragging, WM_KEYDOWN, VK_ESCAPE, 0);
            return 1;
        }
    }
    // While a list row is being renamed, Return and Escape belong to the rename.
    if (SkinUI::CControlUI* renaming = OpenRowRenameEditor(*this)) {
        if (wParam == VK_RETURN || wParam == VK_ESCAPE)
            EndRowRename(*this, renaming, wParam == VK_RETURN);
        return wParam == VK_ESCAPE || wParam == VK_RETURN ? 1 : 0;
    }
    // In the watermark or subtitle text, Escape leaves the text and goes no further.
    if (wParam == VK_ESCAPE && FreeTextEditHasFocus()) {
        m_pm.SetFocus(nullptr);
        return 1;
    }
    // Escape asks as the close button does: the close request carries the confirmation.
    if (wParam == VK_ESCAPE)
        Close(2);
    return wParam == VK_ESCAPE || wParam == VK_RETURN ? 1 : 0;
}

SkinUI::CControlUI* CMainWnd::CreateControl(const wchar_t* pstrClass)
{
    if (pstrClass == nullptr)
        return nullptr;
    if (::wcscasecmp(pstrClass, L"player") == 0)
        return CreatePlayer();
    return CreateEditorControl(pstrClass);
}

SkinUI::CControlUI* CMainWnd::CreatePlayer()
{
    HWND output = PlayerOutputWindow::Create(m_hWnd);
    if (output == nullptr)
        return nullptr;  // the element is dropped
    auto* player = new CPlayerUI();  // the skin's tree owns it
    player->BindOutputWindow(output);
    m_pLastPlayer = player;
    m_hMediaWnd = output;
    return player;
}

SkinUI::CControlUI* CMainWnd::BindControls()
{
    SkinUI::CControlUI* last = nullptr;
#define QUILL_BIND(name, iface) \
    m_p##name = FindBoundControl(L## #name, iface); \
    if (m_p##name) \
        last = m_p##name;
    QUILL_MAINWND_BOUND_CONTROLS(QUILL_BIND)
#undef QUILL_BIND
    return last;
}

SkinUI::CControlUI* CMainWnd::FindBoundControl(const wchar_t* name, const wchar_t* iface)
{
    SkinUI::CControlUI* control = m_pm.FindControl(name);
    if (control == nullptr || ControlHasInterface(control, iface))
        return control;
    printf("Main window: control \"%ls\" is a %ls, not a %ls; left unbound\n", name, control->GetClass(), iface);
    return nullptr;
}

SkinUI::CControlUI* CMainWnd::CreateEditorControl(const wchar_t* tag)
{
    // The skin's tree owns what is made here.
    if (::wcscasecmp(tag, L"VerticalLayoutEx") == 0)
        return new CVerticalLayoutExUI();
    if (::wcscasecmp(tag, L"ButtonExtUI") == 0)
        return new CButtonExtUI();
    if (::wcscasecmp(tag, L"MyButton") == 0)
        return new CMyButtonUI();
    if (::wcscasecmp(tag, L"MyButtonEnd") == 0)
        return new CMyButtonEndUI();
    if (::wcscasecmp(tag, L"MoveButton") == 0)
        return new CMoveButtonUI();
    if (::wcscasecmp(tag, L"ButtonMouse") == 0)
        return new CButtonMouseUI();
    return nullptr;
}

bool ControlHasInterface(SkinUI::CControlUI* control, const wchar_t* iface)
{
    if (::wcscmp(iface, L"Player") == 0)
        return dynamic_cast<CPlayerUI*>(control) != nullptr;
    return control->GetInterface(iface) != nullptr;
}

void CMainWnd::Notify(SkinUI::TNotifyUI& msg)
{
    if (m_nBlockedNotify > 0 || m_bShutDown)
        return;  // held back, or the window is going: nothing its controls say is acted on
    if (msg.sType == L"windowinit")
        ::PostMessage(m_hWnd, kMsgStartUpdater, 0, 0);  // started once the first paint is on the screen
    else if (!HandlePageNotify(msg))
        return;
    WindowImplBase::Notify(msg);
}

void CMainWnd::OnFinalMessage(HWND hWnd)
{
    WindowImplBase::OnFinalMessage(hWnd);
}

int CMainWnd::ScaleByDpi(int length)
{
    return m_pm.GetDPIObj()->Scale(length);
}

void CMainWnd::StartWorker(std::function<void()> task)
{
    {
        std::lock_guard lock(m_workerLock);
        ++m_nWorkers;
    }
    std::thread([this, task = std::move(task)]() mutable {
        task();
        task = nullptr;  // what it holds goes while it still counts: its values may need the window
        std::lock_guard lock(m_workerLock);
        --m_nWorkers;
        m_workersEnded.NotifyAll();  // under the lock: the window may be deleted once it is released
    }).detach();
}

int CMainWnd::RunningWorkers() const
{
    std::lock_guard lock(m_workerLock);
    return m_nWorkers;
}

bool CMainWnd::WaitForWorkers(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock lock(m_workerLock);
    for (;;) {
        // A short wait for the last worker, then the messages workers sent meanwhile.
        if (m_workersEnded.WaitFor(lock, std::chrono::milliseconds(kSentMessageSliceMs), [this] { return m_nWorkers == 0; }))
            return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        lock.unlock();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        // No wake mask: this only answers sent messages, nothing posted is taken.
        ::MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(std::min<long long>(left, kSentMessageSliceMs)), 0, 0);
        lock.lock();
    }
}

bool CMainWnd::SleepUnlessClosing(int milliseconds)
{
    std::unique_lock lock(m_workerLock);
    return !m_closingStarted.WaitFor(lock, std::chrono::milliseconds(milliseconds), [this] { return m_bClosing.load(); });
}

bool CMainWnd::FileExists(const std::wstring& path)
{
    WIN32_FIND_DATA data {};
    HANDLE found = ::FindFirstFile(path.c_str(), &data);
    if (found == INVALID_HANDLE_VALUE)
        return false;
    ::FindClose(found);
    return true;
}

void CMainWnd::SplitFileNameW(std::wstring& path, std::wstring& extension)
{
    SplitNameAndExtension(path, extension);
}

void CMainWnd::MakeEvenSize(SkinUI::CUIString& width, SkinUI::CUIString& height)
{
    std::wstring w = width.GetData(), h = height.GetData();
    MakeEvenSizeW(w, h);
    width = w.c_str();
    height = h.c_str();
}

void CMainWnd::MakeEvenSizeW(std::wstring& width, std::wstring& height)
{
    LowerOddSize(width);
    LowerOddSize(height);
}

void CMainWnd::ShowOverlayWindows(bool show)
{
    if (m_pPageView)
        m_pPageView->ShowCropOverlays(show);  // what was asked; the windows below follow the page
    m_cutPage.overlays.m_bAsked = show;
    FollowOverlayWindows();
}

bool CMainWnd::OverlayWindowsStand() const
{
    // The crop pair belongs to the cut page's file: it shows only while that page does, and not
    // while the page reads another file. It stands over the page the user works on, never over a
    // box of the window's (a question, a notice, a dialog), which it would cover and take the
    // clicks of: while one is up the window is disabled, and while one waits its turn it is about to
    // come. Once the window is going, nothing of it shows.
    return m_cutPage.overlays.m_bAsked && IsPageShown(SourcePage::Cut) && !m_cutPage.measureAsked.Waiting()
        && ::IsWindowEnabled(m_hWnd) && !m_boxes.Waiting() && !m_bShutDown;
}

void CMainWnd::FollowOverlayWindows()
{
    const int command = OverlayWindowsStand() ? SW_SHOWNOACTIVATE : SW_HIDE;  // the main window keeps the keys
    if (m_cutPage.overlays.m_hCover)
        ::ShowWindow(m_cutPage.overlays.m_hCover, command);
    if (m_cutPage.overlays.m_hConceal)
        ::ShowWindow(m_cutPage.overlays.m_hConceal, command);
}

void CMainWnd::SetProgressWindow(HWND handle)
{
    m_hProgressWnd = handle;
}

void CMainWnd::CloseProgressWindow()
{
    // Whoever takes the handle first closes the window; everyone else finds it gone.
    HWND handle = m_hProgressWnd.exchange(nullptr);
    if (handle)
        ::PostMessage(handle, WM_CLOSE, 0, 0);
}

void CMainWnd::AddGifToQueue(const GifListItem& item)
{
    std::lock_guard lock(m_gifQueueLock);
    m_vecGifQueue.push_back(item);
}

std::vector<HistoryRecord> CMainWnd::HistorySnapshot() const
{
    std::lock_guard lock(m_historyLock);
    return m_vecHistory;
}
