// The main window's native messages: the close request and the ordered shut-down, the overlay
// windows that follow the window's moves, minimise, restore and DPI changes, the key and character
// filter of its rich edits, its timers and its custom messages.

#include <cstdio>
#include <cwchar>

#include "base/FileHelpers.h"
#include "base/StringHelpers.h"
#include "editor/dialogs/ConcealWnd.h"
#include "editor/dialogs/MessageWnd.h"
#include "editor/dialogs/OverlayShared.h"
#include "editor/mainwnd/ClipSubPage.h"
#include "editor/mainwnd/MainWnd.h"
#include "editor/mainwnd/PageCommands.h"
#include "media/PlayerUI.h"
#include "media/WorkFiles.h"
#include "platform/Windows.h"
#include "ui/core/BlockingCheck.h"

namespace {

constexpr int kRecentreDelayMs = 300;
constexpr int kRestoreDelayMs = 200;
constexpr DWORD kDpiDebounceMs = 100;

POINT PointFromLParam(LPARAM lParam)
{
    return { static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam)) };
}

void MoveKeepingSize(HWND window, POINT to)
{
    RECT rc {};
    ::GetWindowRect(window, &rc);
    ::MoveWindow(window, to.x, to.y, rc.right - rc.left, rc.bottom - rc.top, TRUE);
}

bool IsDigitKey(WPARAM key)
{
    return key >= 0x30 && key <= 0x39;
}

// Select all, copy, cut, undo and redo: none of them can bring a letter into a number field.
bool IsEditShortcut(WPARAM key)
{
    return ::GetKeyState(VK_CONTROL) < 0 && (key == 'A' || key == 'C' || key == 'X' || key == 'Z' || key == 'Y');
}

// The player of a player message, when it still exists and still plays the open the message
// belongs to; null for a message of a media that has been replaced or stopped since.
CAVPlayer* CurrentEventPlayer(WPARAM sender, LPARAM open)
{
    if (!CAVPlayer::IsAlive(reinterpret_cast<const void*>(sender)))
        return nullptr;
    auto* player = reinterpret_cast<CAVPlayer*>(sender);
    return open != 0 && player->CurrentOpen() == static_cast<unsigned>(open) ? player : nullptr;
}

}  // namespace

LRESULT CMainWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_NCLBUTTONDOWN)
        OnCaptionPress(lParam);
    // However the window goes, its controls go with it: the workers that touch them end first,
    // and a question one of them asks meanwhile gets no box on a window that is going.
    if (uMsg == WM_DESTROY) {
        const SkinUI::ScopedBlockingAllowed closing;  // the window's end waits for its workers
        m_bShutDown = true;
        EndBoxes();
        if (!WaitForWorkers(kWorkerWaitMs))
            printf("Main window: destroyed with %d worker(s) still running\n", RunningWorkers());
        SetUiTaskWindow(nullptr);  // the window's tasks go with it
    }
    if (!StepFocusedField(uMsg, wParam))
        return 0;
    if (uMsg == WM_PAINT && !m_bWarmUpStarted)
        return PaintThenWarmUp(wParam, lParam);
    switch (uMsg) {
    case WM_CLOSE:
        // The quit question is a box too, asked in its turn. A close asked for while a box of the
        // window's is up (the window is disabled then, as on a desktop whose owner windows take no
        // close meanwhile) asks nothing: that box is the one to answer first.
        if (!m_bShutDown && !BoxUp())
            RaiseBox([this] {
                if (!m_bShutDown && ConfirmClose())
                    ShutDown();
            });
        return 0;  // the window may be gone: nothing may handle the message further
    case kMsgQuitSignal:
        if (!m_bShutDown)
            ShutDown();
        return 0;
    case WM_KEYDOWN:
        if (!KeyPassesFilter(wParam))
            return 0;
        if (wParam == VK_BACK || wParam == VK_DELETE)
            NoteCropTyping();
        break;
    case WM_CHAR:
        if (!CharPassesFilter(wParam))
            return 0;
        NoteCropTyping();
        break;
    case WM_MOVE:
        OnMainWindowMoved();
        break;
    case WM_ENABLE:
        FollowOverlayWindows();  // a box of the window's came up, or went
        if (wParam && m_boxes.Waiting())
            PostUiTask([this] { RunWaitingBoxes(); });  // from the loop, once the box's window is gone
        break;
    case kMsgRefreshAccount:
        ShowSignedInAccount();
        break;
    case WM_LBUTTONUP:
        ::SetTimer(m_hWnd, kTimerRecentre, kRecentreDelayMs, nullptr);
        break;
    case kMsgUiTasks:
        RunDueUiTasks();
        return 0;
    case kMsgTextItemPosition:
        if (!OnTextItemPosition(wParam, lParam))
            return 0;  // no text item selected on the layer
        break;
    case kMsgTextItemText:
        if (m_clipEdit && m_psubtitleText && m_psubtitleText->GetText() != m_clipEdit->defaultTextItem.text.c_str())
            m_psubtitleText->SetText(m_clipEdit->defaultTextItem.text.c_str());
        break;
    default:
        break;
    }
    if (uMsg == WM_DPICHANGED && !OnDpiChanged(wParam, lParam))
        return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
    if (uMsg == kMsgStartUpdater)
        StartUpdater();
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

bool CMainWnd::ConfirmClose()
{
    const bool onCutPage = IsCutTabSelected();
    if (onCutPage)
        ShowOverlayWindows(false);
    const int answer = m_pAccount ? m_pAccount->MessageWndUI(AccountClient::kExitConfirmation, false)
                                  : AccountClient::kAnswerClose;
    if (answer == AccountClient::kAnswerClose)
        return true;
    if (onCutPage)
        ShowOverlayWindows(true);
    return false;
}

void CMainWnd::ShutDown()
{
    const SkinUI::ScopedBlockingAllowed closing;  // the window's end waits for its workers and players
    m_bShutDown = true;
    EndBoxes();
    // The quit is answered at once: the window goes before anything it waits for (a read of a
    // large file, a worker, a player, the history, the work files) is even asked to stop.
    TakeWindowsAway();
    {
        std::lock_guard lock(m_workerLock);
        m_bClosing = true;
    }
    m_closingStarted.NotifyAll();
    m_pageJobStop.Stop();
    m_bGifRunning = 0;
    m_bClipRunning = 0;
    KillProcessesByName(L"ffmpeg.exe", L"");
    if (!WaitForWorkers(kWorkerWaitMs))
        printf("Main window: %d worker(s) still running after %d ms\n", RunningWorkers(), kWorkerWaitMs);
    if (m_pWatermarkWnd)
        m_pWatermarkWnd->Close(1);
    SkinUI::CControlUI* players[] = { m_pVideoCutPlayer, m_pVideoSegmenPlayer, m_pOptimizationPlayer, m_pPicplayer,
                                      m_pSoundTrackPlayer, m_pMusicTrackPlayer, m_pWaterMakerPlayer };
    for (SkinUI::CControlUI* control : players)
        if (auto* player = dynamic_cast<CPlayerUI*>(control))
            player->Player().ShutdownEngine();
    SaveHistory();
    DeleteWorkFiles();
    ::DestroyWindow(m_hWnd);
}

bool IsOwnedBy(HWND window, HWND owner)
{
    for (HWND up = ::GetWindow(window, GW_OWNER); up; up = ::GetWindow(up, GW_OWNER))
        if (up == owner)
            return true;
    return false;
}

namespace {

// The windows of this thread that `owner` owns, directly or through another it owns.
std::vector<HWND> OwnedWindowsOf(HWND owner)
{
    struct Search {
        HWND owner;
        DWORD thread;
        std::vector<HWND> found;
    } search { owner, ::GetCurrentThreadId(), {} };
    ::EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(data);
            if (::GetWindowThreadProcessId(window, nullptr) == s.thread && IsOwnedBy(window, s.owner))
                s.found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace

void CMainWnd::TakeWindowsAway()
{
    // No shadow, overlay or other window of this one lingers after it.
    m_pm.GetShadow()->SetShadowCorner({ 0, 0, 0, 0 });
    m_pm.GetShadow()->SetImage(L"");
    for (HWND owned : OwnedWindowsOf(m_hWnd))
        ::ShowWindow(owned, SW_HIDE);
    ::ShowWindow(m_hWnd, SW_HIDE);
}

void CMainWnd::DeleteWorkFiles()
{
    // This run's own folders, whole: a second editor's files stay where they are.
    RemoveSessionFolders(WorkFolderParents());
}

bool CMainWnd::IsCutTabSelected() const
{
    return m_pVideoCutShow && m_pVideoCutShow->IsVisible();
}

void CMainWnd::OnCaptionPress(LPARAM lParam)
{
    if (m_cutPage.overlays.m_hCover && m_pVideoCutPlayer)
        m_cutPage.overlays.m_bCropByUser = 0;
    CommitRename(lParam);
}

void CMainWnd::NoteWindowOrigin()
{
    POINT origin {};
    ::ClientToScreen(m_hWnd, &origin);
    m_cutPage.overlays.m_ptWindowOrigin = origin;
}

void CMainWnd::CommitRename(LPARAM lParam)
{
    SkinUI::CControlUI* editor = OpenRowRenameEditor(*this);
    if (editor == nullptr)
        return;
    POINT pt = PointFromLParam(lParam);
    ::ScreenToClient(m_hWnd, &pt);
    const RECT rc = editor->GetPos();
    if (!::PtInRect(&rc, pt))
        EndRowRename(*this, editor, true);
}

LRESULT CMainWnd::OnMainWindowMoved()
{
    CutOverlays& crop = m_cutPage.overlays;
    const POINT was = crop.m_ptWindowOrigin;
    NoteWindowOrigin();
    if (m_pVideoCutPlayer == nullptr)
        return 0;
    crop.m_bCropByUser = 0;
    const POINT shift { crop.m_ptWindowOrigin.x - was.x, crop.m_ptWindowOrigin.y - was.y };
    if (crop.m_hCover) {
        for (const HWND window : { crop.m_hConceal, crop.m_hCover }) {
            RECT rc {};
            if (window && ::GetWindowRect(window, &rc))
                MoveKeepingSize(window, { rc.left + shift.x, rc.top + shift.y });
        }
        ::GetWindowRect(crop.m_hCover, &CropDragBounds);  // the frame is dragged within the mask where it now lies
    }
    // The overlays lie centred on their preview controls, as the sub-pages placed them.
    const std::pair<SkinUI::CWindowWnd*, SkinUI::CControlUI*> overlays[] = { { m_pWatermarkWnd, m_pWaterMakerPlayer },
                                                                            { m_pTextLayerWnd, m_psubtitlePlayer } };
    for (const auto& [window, preview] : overlays)
        if (window)
            PlaceOverlay(window, preview, window == m_pTextLayerWnd);
    return 0;
}

// What is typed into a crop field moves the crop frame, as the spin buttons' steps do.
void CMainWnd::NoteCropTyping()
{
    SkinUI::CControlUI* focus = m_pm.GetFocus();
    if (focus != nullptr && (focus == m_pXwidth || focus == m_pYheight || focus == m_pcut_width || focus == m_pcut_height))
        m_cutPage.overlays.m_bCropByUser = m_cutPage.overlays.m_bCropFromEdits = 1;
}

bool CMainWnd::FreeTextEditHasFocus() const
{
    SkinUI::CControlUI* focus = m_pm.GetFocus();
    return focus != nullptr && (focus == m_pWaterTextRich || focus == m_psubtitleText);
}

bool CMainWnd::KeyPassesFilter(WPARAM key) const
{
    switch (key) {
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN: case VK_BACK:
    case VK_HOME: case VK_END: case VK_DELETE:  // the usual editing keys work in every field
    case VK_ESCAPE: case VK_RETURN:  // the window's own keys: Escape asks to close
    case VK_SPACE:  // presses a focused button; a field takes no space from it (its character is filtered)
    case VK_F4:     // opens a focused drop-down list
        return true;
    default:
        return IsDigitKey(key) || IsEditShortcut(key) || FreeTextEditHasFocus();
    }
}

bool CMainWnd::CharPassesFilter(WPARAM ch) const
{
    return (ch >= L'0' && ch <= L'9') || FreeTextEditHasFocus();
}

bool CMainWnd::OnDpiChanged(WPARAM wParam, LPARAM lParam)
{
    const DWORD now = ::GetTickCount();
    if (m_bDpiTickSet && now - m_dwDpiTick < kDpiDebounceMs)
        return false;
    m_dwDpiTick = now;
    m_bDpiTickSet = true;
    m_pm.SetDPI(LOWORD(wParam));
    m_pm.ResetDPIAssets();
    const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
    if (suggested)
        ::SetWindowPos(m_hWnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    // The rectangle lives only as long as this message: the crop windows get the new DPI alone and
    // take their place from the window they cover, hidden with their page or not.
    if (m_cutPage.overlays.m_hCover) {
        ::PostMessage(m_cutPage.overlays.m_hCover, WM_DPICHANGED, wParam, 0);
        if (m_cutPage.overlays.m_hConceal)
            ::PostMessage(m_cutPage.overlays.m_hConceal, WM_DPICHANGED, wParam, 0);
    }
    if (SkinUI::CControlUI* root = m_pm.GetRoot())
        root->NeedUpdate();
    return true;
}

LRESULT CMainWnd::OnSysCommand(UINT, WPARAM wParam, LPARAM, bool& bHandled)
{
    bHandled = false;
    // The overlays go off the screen with the minimised window and come back with its restore,
    // however it is restored (this command, the desktop, another editor's start): the window
    // system takes them along.
    if (wParam == SC_RESTORE) {
        printf("还原\n");
        ::SetTimer(m_hWnd, kTimerRestoreOverlays, kRestoreDelayMs, nullptr);
    } else if (wParam == SC_MINIMIZE) {
        printf("最小化\n");
        CutOverlays& crop = m_cutPage.overlays;
        if (crop.m_hCover)
            ::GetWindowRect(crop.m_hCover, &crop.m_rcCover);
        if (crop.m_hConceal)
            ::GetWindowRect(crop.m_hConceal, &crop.m_rcConceal);
        printf("m_rcCover:%d,%d\nm_rcConceal:%d,%d\n", static_cast<int>(crop.m_rcCover.left),
               static_cast<int>(crop.m_rcCover.top), static_cast<int>(crop.m_rcConceal.left),
               static_cast<int>(crop.m_rcConceal.top));
    }
    return 1;
}

LRESULT CMainWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled)
{
    bHandled = false;
    switch (uMsg) {
    case CMessageWnd::kMsgAsk: {
        bHandled = true;
        // A question comes up in its turn among the window's boxes. Once the user has chosen to
        // quit, it gets no box: its turn is dropped unrun, which answers it as a box closed
        // unanswered, so the job ends instead of waiting for a click.
        std::function<void()> question = CMessageWnd::TakeAsked(m_hWnd, lParam);
        if (!m_bShutDown)
            RaiseBox(std::move(question));
        return 0;
    }
    case WM_TIMER:
        bHandled = OnTimer(wParam) == 0;
        return 0;
    case WM_DROPFILES:
        bHandled = true;  // the drop handle is released: nothing after us may read it
        return OnDropFiles(reinterpret_cast<HDROP>(wParam));
    case CPlayerUI::kMsgPlaying:
        return 1;
    case CPlayerUI::kMsgPosition:
        if (CurrentEventPlayer(wParam, lParam))
            OnPlayerPosition(wParam);
        return 0;
    case CPlayerUI::kMsgEndReached:
        if (CurrentEventPlayer(wParam, lParam))
            OnPlayerEndReached(wParam);
        return 0;
    default:
        return 0;
    }
}

LRESULT CMainWnd::OnTimer(UINT_PTR id)
{
    switch (id) {
    case kTimerRecentre:
        PictureRecenterFlag = 1;  // the size slider scales about the picture's centre as it is now
        ::KillTimer(m_hWnd, kTimerRecentre);
        break;
    case kTimerShotHours:
        for (SkinUI::CControlUI* edit : { m_pstartPicHour, m_pOVerPictHour })
            if (edit)
                edit->SetText(SkinUI::CUIString(edit->GetText()));
        break;
    case kTimerRestoreOverlays: {
        const CutOverlays& crop = m_cutPage.overlays;
        const RECT& cover = crop.m_rcCover;
        const RECT& frame = crop.m_rcConceal;
        if (crop.m_hCover
            && ::MoveWindow(crop.m_hCover, cover.left, cover.top, cover.right - cover.left, cover.bottom - cover.top, TRUE))
            CropDragBounds = cover;
        if (crop.m_hConceal)
            ::MoveWindow(crop.m_hConceal, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
        break;
    }
    case kTimerAdjustAfterReopen:
        ApplyAdjustAfterReopen();
        break;
    case kTimerUiTasks:
        ::KillTimer(m_hWnd, id);
        RunDueUiTasks();  // arms the timer again for the next task
        return 0;
    default:
        if (OnPageTimer(id))
            return 0;
        return 1;  // not ours: the controls' timers go on to the paint manager
    }
    ::KillTimer(m_hWnd, id);
    return 0;
}

void CMainWnd::GetWorkAreaSize(SIZE& size) const
{
    size = { ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN) };
    MONITORINFO info {};
    info.cbSize = sizeof info;
    if (::GetMonitorInfo(::MonitorFromPoint({ 1, 1 }, MONITOR_DEFAULTTOPRIMARY), &info))
        size = { info.rcWork.right - info.rcWork.left, info.rcWork.bottom - info.rcWork.top };
}

int CMainWnd::GetOsVersionClass()
{
    return 4;  // not Windows 5.x or 6.0
}

void CMainWnd::EnableSubtitleSave(bool enable)
{
    if (m_pSubtitleExport)
        m_pSubtitleExport->SetEnabled(enable);
}
