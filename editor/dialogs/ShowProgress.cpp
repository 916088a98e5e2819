/*
 * Runs a modal progress box that reads the main window's atomic job percentage on a timer and
 * shows it as a bar and as text. InitWindow finds the bar and the label by name and starts the
 * refresh timer, and each tick goes through ShowPercent. Every way the user can close the box
 * (cancel, the close button, Escape, Alt+F4) goes through CancelAndClose, which stops the job,
 * kills the timer and closes with result 1.
 */
#include "editor/dialogs/ShowProgress.h"

#include "base/StringHelpers.h"
#include "editor/dialogs/DialogDpi.h"
#include "editor/mainwnd/MainWnd.h"
#include "platform/Windows.h"
#include "ui/controls/ProgressUI.h"
#include "ui/core/DPI.h"

namespace {

// One debouncer is shared by every progress window in this file and is used only for
// WM_DPICHANGED.
CDialogDpiDebounce g_progressDpiDebounce;

}  // namespace

CShowProgress::CShowProgress(CMainWnd* mainWnd, JobStop stop)
    : m_pMainWnd(mainWnd)
    , m_stop(std::move(stop))
{
}

int CShowProgress::BarValue() const
{
    // The cast truncates toward zero, so 99.99 gives the bar 99.
    return static_cast<int>(m_pMainWnd->m_fJobPercent.load());
}

std::wstring CShowProgress::PercentText() const
{
    return FormatWide(L"%.2f%%", static_cast<double>(m_pMainWnd->m_fJobPercent.load()));
}

void CShowProgress::Cancel()
{
    m_stop.Stop();
}

const wchar_t* CShowProgress::GetWindowClassName() const
{
    return L"ShowProgress";
}

SkinUI::CUIString CShowProgress::GetSkinFileName()
{
    return L"ShowProgress.xml";
}

void CShowProgress::InitWindow()
{
    m_pm.SetDPI(SkinUI::CDPI::GetMainMonitorDPI());
    CenterWindow();
    m_pProgressBar = m_pm.FindControl(L"progressbar");
    m_pPercentLabel = m_pm.FindControl(L"progress");
    m_pm.SetDefaultFocus(m_pm.FindControl(L"cancel"));  // Return cancels, as the window shows
    ::SetTimer(m_hWnd, kRefreshTimer, kRefreshMs, nullptr);
}

void CShowProgress::ShowPercent()
{
    // The bar is updated only when the control named "progressbar" exists and answers the Progress
    // interface.
    if (auto* bar = m_pProgressBar ? static_cast<SkinUI::CProgressUI*>(m_pProgressBar->GetInterface(L"Progress")) : nullptr)
        bar->SetValue(BarValue());
    if (m_pPercentLabel)
        m_pPercentLabel->SetText(PercentText().c_str());
}

void CShowProgress::OnClick(SkinUI::TNotifyUI& msg)
{
    const SkinUI::CUIString name = msg.pSender ? msg.pSender->GetName() : SkinUI::CUIString();
    if (name == L"cancel" || name == L"closebtn")
        CancelAndClose();
}

void CShowProgress::CancelAndClose()
{
    Cancel();
    ::KillTimer(m_hWnd, kRefreshTimer);
    Close(1);
}

LRESULT CShowProgress::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // The user's close (Alt+F4, the desktop's close) is the close button's: the export ends with
    // the box. Only the job closes it otherwise, by posting WM_CLOSE.
    if (uMsg == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE) {
        CancelAndClose();
        return 0;
    }
    // A WM_CLOSE posted by the job only stops the refresh timer here. It does not cancel, because
    // CancelAndClose is not called.
    if (uMsg == WM_TIMER && wParam == kRefreshTimer)
        ShowPercent();
    else if (uMsg == WM_CLOSE)
        ::KillTimer(m_hWnd, kRefreshTimer);
    else if (uMsg == WM_DPICHANGED)
        g_progressDpiDebounce.Rescale(m_pm, m_hWnd, wParam, lParam);
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

LRESULT CShowProgress::ResponseDefaultKeyEvent(WPARAM wParam)
{
    if (wParam != VK_ESCAPE)
        return FALSE;
    CancelAndClose();
    return TRUE;
}

LRESULT CShowProgress::HandleCustomMessage(UINT, WPARAM, LPARAM, bool& bHandled)
{
    // No custom message is claimed, so all of them go on to the base handling.
    bHandled = false;
    return 0;
}
