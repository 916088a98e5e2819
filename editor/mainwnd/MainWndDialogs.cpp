// The main window's side of its boxes: one at a time, each raised as a turn (BoxQueue.h), and the
// jobs' questions.

#include "editor/dialogs/MessageWnd.h"
#include "editor/mainwnd/MainWnd.h"
#include "platform/Windows.h"

bool CMainWnd::RaiseBox(std::function<void()> turn)
{
    SKINUI_CHECK_THREAD(&m_pm);
    if (!m_boxes.Raise(std::move(turn)))
        return false;
    FollowOverlayWindows();  // kept hidden while turns waited behind this one
    return true;
}

void CMainWnd::RunWaitingBoxes()
{
    m_boxes.RunWaiting();
    FollowOverlayWindows();
}

bool CMainWnd::BoxUp() const
{
    // No window yet (a window being built, a test's): nothing can be up, and a box shows without it.
    return m_hWnd != nullptr && !::IsWindowEnabled(m_hWnd);
}

void CMainWnd::EndBoxes()
{
    m_boxes.Close();
    CMessageWnd::EndQuestionsOf(m_hWnd);
}

void CMainWnd::ShowNotice(const std::wstring& text, std::function<void()> then)
{
    RaiseBox([this, text, then = std::move(then)] {
        CMessageWnd::Show(m_hWnd, { text, L"", L"", L"确定" });
        if (then)
            then();
    });
}

void CMainWnd::AskUserThen(const std::wstring& message, const std::wstring& fourthText, const std::wstring& fifthText,
                           std::function<void(int answer)> answered)
{
    RaiseBox([this, message, fourthText, fifthText, answered = std::move(answered)] {
        answered(CMessageWnd::Show(m_hWnd, { message, L"", fourthText, fifthText }));
    });
}

int CMainWnd::AskUser(const std::wstring& message, const std::wstring& fourthText, const std::wstring& fifthText)
{
    return CMessageWnd::Ask(m_hWnd, message, L"", fourthText, fifthText);
}
