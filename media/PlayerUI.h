#pragma once
// CPlayerUI: the skin's "player" control. A plain control that owns the page's CAVPlayer, keeps
// the player's output window (a child window of the control's window, made by the host) over its
// own rectangle and shown with it, and turns the player's events into messages for that window's
// parent: WM_USER+1 playing, WM_USER+2 position changed, WM_USER+3 end reached, with the player in
// wParam and 0 in lParam. The messages are posted from libVLC's threads; the control itself lives
// on its window's thread.
//
// Workers that wait on the player (an open, a subtitle file, a capture's time) hold it by
// WeakPlayer, never by the control: a worker still waiting when the control has gone finds the
// player gone, or keeps it alive until it lets go. The control's destruction shuts the engine down.

#include "media/AVPlayer.h"
#include "ui/core/ControlUI.h"

#include <memory>

class CPlayerUI : public SkinUI::CControlUI {
public:
    static constexpr UINT kMsgPlaying = WM_USER + 1;
    static constexpr UINT kMsgPosition = WM_USER + 2;
    static constexpr UINT kMsgEndReached = WM_USER + 3;

    CPlayerUI() = default;
    ~CPlayerUI() override;

    // Keeps `hwnd` as the output window, gives it to the player and installs the handlers that
    // post the three messages; 0 when `hwnd` is not a window, else 1.
    int BindOutputWindow(HWND hwnd);
    HWND GetOutputWindow() const { return m_hOutputWnd; }
    CAVPlayer& Player() { return *m_player; }
    std::weak_ptr<CAVPlayer> WeakPlayer() const { return m_player; }

    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    void SetVisible(bool bVisible = true) override;
    void SetInternVisible(bool bVisible = true) override;
    // The picture steps aside (its window hides) while the control keeps its place in the layout,
    // so that what the page draws over the control shows; shown again with false.
    void SetPictureAside(bool aside);

    // Posts `message` to the parent of the player's output window (as it was when the window was
    // bound), with the player as wParam and the number of the open it belongs to as lParam (the
    // open that plays now when not given); what the post returns, or 0 when there is no player,
    // output window or parent. From any thread: it asks the windows nothing but whether they exist.
    static BOOL PostPlayerEvent(CAVPlayer* player, UINT message);
    static BOOL PostPlayerEvent(CAVPlayer* player, UINT message, unsigned open);

private:
    void ShowOutputWindow();

    std::shared_ptr<CAVPlayer> m_player { std::make_shared<CAVPlayer>() };
    HWND m_hOutputWnd { nullptr };
    bool m_bPictureAside { false };
};
