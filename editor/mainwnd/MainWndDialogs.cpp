// The main window's side of its dialogs: the jobs' questions.

#include "editor/dialogs/MessageWnd.h"
#include "editor/mainwnd/MainWnd.h"
#include "platform/Windows.h"

int CMainWnd::AskUser(const std::wstring& message, const std::wstring& fourthText, const std::wstring& fifthText)
{
    return CMessageWnd::Ask(m_hWnd, message, L"", fourthText, fifthText);
}
