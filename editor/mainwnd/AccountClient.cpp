/*
 * Holds the product code, version text and log folder it is given, and answers the window's
 * account calls: the logon and title windows show nothing (ShowLogonWnd returns 0), and of the
 * message boxes only the exit confirmation is shown. The signed-in user is one process-wide value
 * behind one mutex, shared by every AccountClient; in the code here only SetSignedInUserForTesting
 * writes it, and GetUserLogon copies it out.
 */
#include "editor/mainwnd/AccountClient.h"

#include <mutex>

#include "editor/dialogs/MessageWnd.h"
#include "platform/WinUser.h"

namespace {

// Function-local statics are built on first use, so no other static's initialisation order can
// reach them before they exist.
std::mutex& SignedInLock()
{
    static std::mutex lock;
    return lock;
}

AccountLogonInfo& SignedInUser()
{
    static AccountLogonInfo user;
    return user;
}

}  // namespace

AccountClient::AccountClient(HWND owner, bool)
    : m_owner(owner)
{
}

void AccountClient::Init(const std::string& productCode)
{
    m_productCode = productCode;
}

void AccountClient::SetVersionInfo(const std::wstring& version)
{
    m_version = version;
}

void AccountClient::SetLogPath(const std::wstring& folder)
{
    m_logPath = folder;
}

int AccountClient::ShowLogonWnd(bool)
{
    return 0;
}

void AccountClient::ShowTitleWndUI(int, POINT, int)
{
}

int AccountClient::MessageWndUI(int kind, bool)
{
    // Any other kind shows nothing and answers 0.
    if (kind != kExitConfirmation)
        return 0;
    // The program's own exit box (its skin holds the question and the two buttons), shown in the
    // window's turn for it.
    const int answer = CMessageWnd::Show(m_owner, { CMessageWnd::kExitQuestion, L"", L"确定", L"取消" });
    // Only an answer of 1 becomes kAnswerClose; any other answer from the box gives 0.
    return answer == 1 ? kAnswerClose : 0;
}

void AccountClient::GetUserLogon(AccountLogonInfo& info) const
{
    std::lock_guard lock(SignedInLock());
    // The copy is taken under the lock, so a reader never sees a user that a writer has only
    // partly assigned.
    info = SignedInUser();
}

void AccountClient::SetSignedInUserForTesting(const AccountLogonInfo& info)
{
    std::lock_guard lock(SignedInLock());
    SignedInUser() = info;
}
