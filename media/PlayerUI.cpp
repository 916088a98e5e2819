#include "media/PlayerUI.h"

#include <cstdint>

CPlayerUI::~CPlayerUI()
{
    // A worker may still hold the player: it stops with the control all the same.
    m_player->ShutdownEngine();
}

int CPlayerUI::BindOutputWindow(HWND hwnd)
{
    if (!IsWindow(hwnd))
        return 0;
    m_hOutputWnd = hwnd;
    m_player->SetOutputWindow(hwnd);
    m_player->SetPlayingHandler([](CAVPlayer* player, unsigned open) { PostPlayerEvent(player, kMsgPlaying, open); });
    m_player->SetPositionHandler([](CAVPlayer* player, unsigned open) { PostPlayerEvent(player, kMsgPosition, open); });
    m_player->SetEndReachedHandler([](CAVPlayer* player, unsigned open) { PostPlayerEvent(player, kMsgEndReached, open); });
    return 1;
}

void CPlayerUI::SetPos(RECT rc, bool bNeedInvalidate)
{
    if (m_hOutputWnd)
        SetWindowPos(m_hOutputWnd, nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                     SWP_NOACTIVATE | SWP_NOZORDER);
    CControlUI::SetPos(rc, bNeedInvalidate);
}

void CPlayerUI::SetVisible(bool bVisible)
{
    CControlUI::SetVisible(bVisible);
    ShowOutputWindow();
}

void CPlayerUI::SetInternVisible(bool bVisible)
{
    CControlUI::SetInternVisible(bVisible);
    ShowOutputWindow();
}

void CPlayerUI::SetPictureAside(bool aside)
{
    m_bPictureAside = aside;
    ShowOutputWindow();
}

void CPlayerUI::ShowOutputWindow()
{
    // The picture is a window of its own: it shows only while the control is shown itself and
    // inside a shown page, so a hidden player stays hidden when its page comes back, and a player
    // shown again on a hidden page stays off the page in front.
    if (m_hOutputWnd)
        ShowWindow(m_hOutputWnd, IsVisible() && !m_bPictureAside ? SW_SHOWNORMAL : SW_HIDE);
}

BOOL CPlayerUI::PostPlayerEvent(CAVPlayer* player, UINT message)
{
    return player ? PostPlayerEvent(player, message, player->CurrentOpen()) : FALSE;
}

BOOL CPlayerUI::PostPlayerEvent(CAVPlayer* player, UINT message, unsigned open)
{
    if (!player)
        return FALSE;
    HWND output = player->GetOutputWindow(), parent = player->GetMessageWindow();
    if (!IsWindow(output) || !IsWindow(parent))
        return FALSE;
    return PostMessage(parent, message, reinterpret_cast<WPARAM>(player), static_cast<LPARAM>(open));
}
