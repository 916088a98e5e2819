#include "updater/TipWnd.h"

#include "updater/ApplyZipUpdate.h"
#include "updater/EditorProcesses.h"
#include "updater/FileUtil.h"
#include "updater/ReleaseNotesUI.h"
#include "updater/UpdateWorker.h"
#include "updater/UpdaterIds.h"
#include "updater/UpdaterLog.h"
#include "platform/Resource.h"
#include "platform/WinBase.h"
#include "platform/base/CheckedWaits.h"
#include "ui/controls/ButtonUI.h"
#include "ui/controls/LabelUI.h"
#include "ui/controls/ProgressUI.h"
#include "ui/controls/RichEditUI.h"
#include "ui/core/DPI.h"

#include <unistd.h>

using namespace SkinUI;

namespace {

constexpr UINT kApplyDelayMs = 3000;
constexpr int kEditorStopWaitMs = 5000;
constexpr UINT kIconResource = 108;  // the editor's icon, linked into the updater too
constexpr const wchar_t* kDownloadFailed = L"下载失败，请检查网络后重试。";
constexpr const wchar_t* kApplyFailed = L"更新失败，请稍后重试。";
// Retrying cannot help here either: the user must make the folder writable, or update as its owner.
constexpr const wchar_t* kFolderNotWritable = L"更新失败：程序所在的文件夹不可写入。请确认有写入权限后重试。";
// Retrying cannot help here: the files of an interrupted update cannot be put back in order.
constexpr const wchar_t* kUpdateBlocked = L"无法更新：上次更新中断，程序文件未能恢复。请将完整的程序重新解压到安装文件夹，再启动程序。";

template <typename T>
T* FindAs(CPaintManagerUI& pm, const wchar_t* name)
{
    return static_cast<T*>(pm.FindControl(name));
}

}  // namespace

TipWnd::TipWnd() = default;  // here, where the worker's type is complete

TipWnd::~TipWnd()
{
    // The jobs cannot outlive the object that waits for their results.
    for (std::thread& job : m_jobs)
        platform::JoinThread(job);
}

const wchar_t* TipWnd::GetWindowClassName() const
{
    return kUpdaterGuid;
}

void TipWnd::OnFinalMessage(HWND hWnd)
{
    WindowImplBase::OnFinalMessage(hWnd);
    delete this;
}

CUIString TipWnd::GetSkinFileName()
{
    return L"main.xml";
}

CControlUI* TipWnd::CreateControl(const wchar_t* pstrClass)
{
    if (std::wstring(pstrClass) == ReleaseNotesUI::kTag)
        return new ReleaseNotesUI();  // the skin's tree owns it
    return WindowImplBase::CreateControl(pstrClass);
}

LRESULT TipWnd::ResponseDefaultKeyEvent(WPARAM wParam)
{
    // Return needs nothing here: it reaches the focused button, which presses it.
    if (wParam == VK_ESCAPE)
        Close(1);  // "later"; refused while the update is applied, as every close is
    return 0;
}

void TipWnd::InitWindow()
{
    LOG(INFO) << "tip_wnd init begin";
    m_currentDpi = static_cast<int>(CDPI::GetMainMonitorDPI());
    LOG(INFO) << "init cur dpi" << m_currentDpi;
    m_pm.SetDPI(m_currentDpi);
    SetIcon(kIconResource);
    m_closeButton = FindAs<CButtonUI>(m_pm, L"closebtn");
    m_updateButton = FindAs<CButtonUI>(m_pm, L"update");
    m_rebootButton = FindAs<CButtonUI>(m_pm, L"reboot");
    m_content = FindAs<CRichEditUI>(m_pm, L"content");
    m_currentVersionLabel = FindAs<CLabelUI>(m_pm, L"curver");
    m_updateVersionLabel = FindAs<CLabelUI>(m_pm, L"updatever");
    m_logo = FindAs<CLabelUI>(m_pm, L"logo");
    m_productName = FindAs<CLabelUI>(m_pm, L"upname");
    m_progressRow = m_pm.FindControl(L"v_process");
    m_progress = FindAs<CProgressUI>(m_pm, L"jindu");
    m_status = FindAs<CLabelUI>(m_pm, L"status");
    if (m_updateButton)
        m_pm.SetFocusNeeded(m_updateButton);  // the action a user opened the dialog for
    if (m_currentVersionLabel)
        m_currentVersionLabel->SetText((L"当前版本：" + m_currentVersion).c_str());
    if (m_updateVersionLabel)
        m_updateVersionLabel->SetText((L"更新版本：" + m_updateVersion).c_str());
    // A timer comes after the first paint: the window shows before the notes are laid out.
    ::SetTimer(m_hWnd, kNotesTimer, 0, nullptr);
    if (m_blocked)
        ShowBlocked();
}

void TipWnd::ShowBlocked()
{
    ShowState(false, false, false);
    if (m_status)
        m_status->SetText(kUpdateBlocked);
    m_pm.SetFocusNeeded(m_closeButton);
}

void TipWnd::OnClick(TNotifyUI& msg)
{
    const CUIString name = msg.pSender->GetName();
    if (name == L"update" && !m_blocked)
        StartDownload();
    else if (name == L"reboot")
        Reboot();
    else if (name == L"closebtn")
        Close(1);
}

void TipWnd::StartDownload()
{
    DropWorker();
    // A file left by an earlier attempt would look complete to the worker, which would then
    // download nothing and report nothing.
    unlink(WideToAnsi(m_downloadPath).c_str());
    m_downloadComplete = false;
    m_worker = std::make_unique<UpdateWorker>(m_url, WideToAnsi(m_downloadPath), UpdateWorker::kDownload);
    m_worker->PostReportsTo(m_hWnd);
    m_worker->SetSkip(true);
    m_worker->Start();
    if (m_progress)
        m_progress->SetValue(0);
    if (m_status)
        m_status->SetText(L"");
    m_pm.SetFocus(nullptr);  // nothing to press while it downloads; Escape still ends it
    ShowState(false, true, false);
}

void TipWnd::OnDownloadProgress(int percent)
{
    if (percent != 100) {
        // A download only moves forward; the framework's 0 after a DPI change must not reset
        // the bar (a new download starts it at 0 itself).
        if (m_progress && percent > m_progress->GetValue())
            m_progress->SetValue(percent);
        return;
    }
    if (m_downloadComplete)
        return;
    m_downloadComplete = true;
    if (m_progress)
        m_progress->SetValue(100);
    ::SetTimer(m_hWnd, kApplyTimer, kApplyDelayMs, nullptr);
}

void TipWnd::OnDownloadFailed()
{
    if (!m_worker)
        return;  // the failure of a worker already let go
    LOG(ERROR) << "download failed: the update can be started again";
    ShowResult(false, kDownloadFailed);
}

void TipWnd::OnTimer(UINT_PTR id, bool& bHandled)
{
    if (id == kNotesTimer) {
        ::KillTimer(m_hWnd, kNotesTimer);
        if (m_content) {
            m_content->SetText(ReleaseNotesUI::NotesText(m_changeLog).c_str());
            m_content->HomeUp();  // the notes are read from their first line
        }
        return;
    }
    if (id != kApplyTimer) {
        bHandled = false;  // a control's timer: the paint manager's business
        return;
    }
    ::KillTimer(m_hWnd, kApplyTimer);
    if (!m_downloadComplete || m_applying || !m_worker)
        return;
    const int verified = m_worker->VerifiedFile();
    if (verified < 0) {
        ShowResult(false, kDownloadFailed);
        return;
    }
    m_applying = true;
    m_editorBeforeApply = FileIdentityOf(WideToAnsi(m_exePath));
    m_jobs.emplace_back(ApplyUpdateJob, m_hWnd, HeldFilePath(verified), m_tempDir, m_installDir, m_updateType);
}

void TipWnd::ApplyUpdateJob(HWND dialog, std::wstring archive, std::wstring tempDir, std::wstring installDir,
                            std::wstring updateType)
{
    bool applied = true;
    if (updateType == L"zip") {
        ApplyZipOptions options;
        options.logUnit = "tip_wnd";
        options.logDeleteFailure = false;
        options.copyFailureWithCode = false;
        applied = ApplyZipUpdate(archive, tempDir, installDir, options);
    }
    ::PostMessageW(dialog, WM_UPDATE_APPLIED, applied ? 1 : 0, applied ? 0 : ::GetLastError());
}

void TipWnd::OnApplyResult(bool applied, DWORD error)
{
    m_applying = false;
    if (!applied)
        LOG(ERROR) << "update not applied: the installation is unchanged";
    ShowResult(applied, applied ? L"" : error == ERROR_ACCESS_DENIED ? kFolderNotWritable : kApplyFailed);
}

void TipWnd::ShowResult(bool applied, const wchar_t* failure)
{
    ShowState(!applied, false, applied);
    if (m_status)
        m_status->SetText(failure);
    m_pm.SetFocus(applied ? m_rebootButton : m_updateButton);
    DropWorker();
}

// A worker let go has ended its transfer (or is told to end it now); its thread is waited for
// when the dialog goes, not here on the UI thread.
void TipWnd::DropWorker()
{
    if (m_worker) {
        m_worker->Stop();
        m_droppedWorkers.push_back(std::move(m_worker));
    }
    m_downloadComplete = false;
}

void TipWnd::ShowState(bool update, bool progress, bool reboot)
{
    if (m_updateButton)
        m_updateButton->SetVisible(update);
    if (m_progressRow)
        m_progressRow->SetVisible(progress);
    if (m_rebootButton)
        m_rebootButton->SetVisible(reboot);
}

void TipWnd::Reboot()
{
    if (m_updateType != L"zip") {
        // Installers would run elevated, which this system does not do: nothing is started.
        LOG(INFO) << WideToAnsi(m_downloadPath) << " is an installer: not run on this system";
        Close(1);
        return;
    }
    if (m_rebooting)
        return;
    m_rebooting = true;
    ShowState(false, false, false);  // nothing to press while the editor is stopped and started
    m_jobs.emplace_back(RebootJob, m_hWnd, WideToAnsi(m_exePath), m_editorBeforeApply, m_exePath);
}

// The running editor may take seconds to stop (a forced end comes only after a wait), so this runs
// beside the dialog, which closes once it hears that the new editor was started.
void TipWnd::RebootJob(HWND dialog, std::string editorPath, FileIdentity formerEditor, std::wstring exePath)
{
    StopEditorProcesses(editorPath, kEditorStopWaitMs, { formerEditor });
    ::ShellExecuteW(nullptr, L"open", exePath.c_str(), L"", nullptr, SW_SHOWNORMAL);
    ::PostMessageW(dialog, WM_UPDATE_REBOOTED, 0, 0);
}

LRESULT TipWnd::OnClose(UINT, WPARAM, LPARAM, bool& bHandled)
{
    if (m_applying || m_rebooting) {
        LOG(INFO) << (m_applying ? "close refused: the update is being applied" : "close refused: the editor is being restarted");
        return 0;  // handled: the window stays
    }
    bHandled = false;
    return 0;
}

void TipWnd::OnDpiChanged(WPARAM wParam, LPARAM lParam)
{
    const auto now = static_cast<int32_t>(::GetTickCount());
    if (m_lastDpiChange != -1 && now - m_lastDpiChange < 100)
        return;
    m_lastDpiChange = now;
    const int dpi = LOWORD(wParam);
    LOG(INFO) << "change scale" << static_cast<double>(dpi) / m_baseDpi;
    m_currentDpi = dpi;
    m_pm.SetDPI(dpi);
    m_pm.ResetDPIAssets();
    if (const auto* suggested = reinterpret_cast<const RECT*>(lParam)) {
        ::SetWindowPos(m_hWnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    m_pm.GetShadow()->DisableShadow(false);
    if (CControlUI* root = m_pm.GetRoot())
        root->NeedUpdate();
}

LRESULT TipWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled)
{
    switch (uMsg) {
    case WM_TIMER:
        OnTimer(wParam, bHandled);
        return 0;
    case WM_DPICHANGED:
        OnDpiChanged(wParam, lParam);
        bHandled = false;
        return 0;
    case WM_UPDATE_PROGRESS:
        OnDownloadProgress(static_cast<int>(wParam));
        return 0;
    case WM_UPDATE_DOWNLOAD_FAILED:
        OnDownloadFailed();
        return 0;
    case WM_UPDATE_APPLIED:
        OnApplyResult(wParam == 1, static_cast<DWORD>(lParam));
        return 0;
    case WM_UPDATE_REBOOTED:
        m_rebooting = false;
        Close(1);
        return 0;
    default:
        return WindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
    }
}

LRESULT TipWnd::OnNcHitTest(UINT, WPARAM, LPARAM lParam, bool&)
{
    POINT pt { GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) };
    ::ScreenToClient(m_hWnd, &pt);
    RECT client {};
    ::GetClientRect(m_hWnd, &client);
    const RECT caption = m_pm.GetCaptionRect();
    const LONG bottom = caption.bottom == -1 ? client.bottom : caption.bottom;
    const bool inBand = pt.x >= client.left + caption.left && pt.x < client.right - caption.right
        && pt.y >= caption.top && pt.y < bottom;
    return inBand && IsInStaticControl(m_pm.FindControl(pt)) ? HTCAPTION : HTCLIENT;
}

bool LoadUpdaterSkin()
{
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    HRSRC resource = ::FindResource(instance, MAKEINTRESOURCE(131), L"ZIP");
    if (!resource)
        return false;
    HGLOBAL loaded = ::LoadResource(instance, resource);
    CPaintManagerUI::SetResourceZip(::LockResource(loaded), ::SizeofResource(instance, resource));
    return true;
}
