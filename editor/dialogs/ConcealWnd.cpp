#include "editor/dialogs/ConcealWnd.h"

#include <algorithm>

#include "editor/dialogs/CoverWnd.h"
#include "editor/dialogs/DialogDpi.h"
#include "editor/dialogs/OwnerDrop.h"
#include "editor/mainwnd/MainWnd.h"
#include "media/CutCrop.h"
#include "ui/core/DPI.h"

RECT CropFrameRect {};
HWND CropFrameWindow = nullptr;
RECT CropDragBounds {};

namespace {

CDialogDpiDebounce ConcealDpiTick;

int Width(const RECT& rc)
{
    return rc.right - rc.left;
}

int Height(const RECT& rc)
{
    return rc.bottom - rc.top;
}

}  // namespace

CConceal::CConceal(CCover* cover, CMainWnd* main, int maxWidth, int maxHeight, SkinUI::CControlUI* xEdit,
                   SkinUI::CControlUI* yEdit, SkinUI::CControlUI* widthEdit, SkinUI::CControlUI* heightEdit)
    : m_nMaxWidth(maxWidth), m_nMaxHeight(maxHeight), m_pXEdit(xEdit), m_pYEdit(yEdit), m_pWidthEdit(widthEdit),
      m_pHeightEdit(heightEdit), m_pCover(cover), m_pMain(main)
{
}

const wchar_t* CConceal::GetWindowClassName() const
{
    return L"conceal";
}

UINT CConceal::GetClassStyle() const
{
    return CS_DBLCLKS;
}

SkinUI::CUIString CConceal::GetSkinFileName()
{
    return m_strSkin.c_str();
}

void CConceal::InitWindow()
{
    m_pm.SetDPI(SkinUI::CDPI::GetMainMonitorDPI());
    CropFrameWindow = m_hWnd;
    AcceptDropsForOwner(m_hWnd);
}

void CConceal::Notify(SkinUI::TNotifyUI& msg)
{
    if (msg.sType == L"windowinit")
        ::SetTimer(m_hWnd, kReadyTimer, 1000, nullptr);
    WindowImplBase::Notify(msg);
}

LRESULT CConceal::HandleCustomMessage(UINT, WPARAM, LPARAM, bool& bHandled)
{
    bHandled = false;
    return 0;
}

void CConceal::OnFinalMessage(HWND hWnd)
{
    if (CropFrameWindow == hWnd)
        CropFrameWindow = nullptr;
    WindowImplBase::OnFinalMessage(hWnd);
    delete this;
}

RECT CConceal::Publish(const RECT& cover, const RECT& frame)
{
    CropFrameRect.left = frame.left - cover.left;
    CropFrameRect.top = frame.top - cover.top;
    CropFrameRect.right = CropFrameRect.left + Width(frame);
    CropFrameRect.bottom = CropFrameRect.top + Height(frame);
    if (m_pCover != nullptr)
        m_pCover->SetSelectionRect(CropFrameRect.bottom);
    return CropFrameRect;
}

// The part of the frame over the cover, within the maximum; a frame off the cover writes 0 x 0.
void CConceal::WriteEdits(const RECT& cover, const RECT& frame)
{
    RECT visible {};
    ::IntersectRect(&visible, &frame, &cover);
    const int x = std::max(0, static_cast<int>(frame.left - cover.left));
    const int y = std::max(0, static_cast<int>(frame.top - cover.top));
    const int width = std::max(0, std::min(Width(visible), m_nMaxWidth));
    const int height = std::max(0, std::min(Height(visible), m_nMaxHeight));
    m_strX = std::to_wstring(x);
    m_strY = std::to_wstring(y);
    m_strWidth = std::to_wstring(width);
    m_strHeight = std::to_wstring(height);
    SkinUI::CControlUI* edits[4] = { m_pXEdit, m_pYEdit, m_pWidthEdit, m_pHeightEdit };
    const std::wstring* texts[4] = { &m_strX, &m_strY, &m_strWidth, &m_strHeight };
    for (int i = 0; i < 4; ++i) {
        if (edits[i] != nullptr)
            edits[i]->SetText(texts[i]->c_str());
    }
}

void CConceal::WarpPointer(int x, int y) const
{
    if (m_bReady != 0)
        ::SetCursorPos(x, y);
}

// The first rule that fits puts the frame back inside the cover and the maximum. A size the crop
// edits gave is not grown: the user may be typing its first digits, and the field settles it.
void CConceal::CorrectSize(const RECT& cover, const RECT& frame, const RECT& published, bool fromEdits)
{
    POINT pointer {};
    ::GetCursorPos(&pointer);
    if (published.top < 0) {
        const int height = std::max(1, std::min(static_cast<int>(frame.bottom - cover.top), m_nMaxHeight));
        ::MoveWindow(m_hWnd, frame.left, cover.top, Width(frame), height, TRUE);
        WarpPointer(pointer.x, cover.top);
    } else if (published.bottom > m_nMaxHeight) {
        const int height = std::max(1, std::min(static_cast<int>(cover.top + m_nMaxHeight - frame.top), m_nMaxHeight));
        ::MoveWindow(m_hWnd, frame.left, frame.top, Width(frame), height, TRUE);
        WarpPointer(pointer.x, cover.bottom);
    } else if (published.left < 0) {
        ::MoveWindow(m_hWnd, cover.left, frame.top, std::max(1, static_cast<int>(frame.right - cover.left)),
                     Height(frame), TRUE);
        WarpPointer(cover.left, pointer.y);
    } else if (frame.right > cover.left + m_nMaxWidth) {
        ::MoveWindow(m_hWnd, frame.left, frame.top, std::max(1, static_cast<int>(cover.left + m_nMaxWidth - frame.left)),
                     Height(frame), TRUE);
        WarpPointer(cover.right, pointer.y);
    } else if (!fromEdits) {
        GrowToSmallestCrop(cover, frame);
    }
}

// A frame under the smallest crop would name a crop the export refuses: it grows back to it,
// keeping its left and top unless that would take it past the cover's right or bottom.
void CConceal::GrowToSmallestCrop(const RECT& cover, const RECT& frame)
{
    const int width = std::max(Width(frame), std::min(kSmallestCutCrop, Width(cover)));
    const int height = std::max(Height(frame), std::min(kSmallestCutCrop, Height(cover)));
    if (width == Width(frame) && height == Height(frame))
        return;
    const int left = std::max(static_cast<int>(cover.left), std::min(static_cast<int>(frame.left), static_cast<int>(cover.right) - width));
    const int top = std::max(static_cast<int>(cover.top), std::min(static_cast<int>(frame.top), static_cast<int>(cover.bottom) - height));
    ::MoveWindow(m_hWnd, left, top, width, height, TRUE);
}

// Where the pointer was when the message came, not where it is now: on a busy machine the pointer
// has gone on by the time a press is handled, and a press point read then would leave the frame
// behind the hand for the whole drag.
POINT CConceal::PointerInMainClient(LPARAM lParam) const
{
    POINT pt { GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) };
    ::ClientToScreen(m_hWnd, &pt);
    if (m_pMain != nullptr && m_pMain->GetHWND() != nullptr)
        ::ScreenToClient(m_pMain->GetHWND(), &pt);
    return pt;
}

// The frame follows the pointer, kept inside the drag bounds: a drag past an edge puts it against
// that edge, however fast the pointer went, and a frame at an edge moves along it or away.
void CConceal::OnDragMove(LPARAM lParam)
{
    const POINT pt = PointerInMainClient(lParam);
    m_rcDrag = m_rcPress;
    const RECT drag = KeptInside(m_rcPress, pt.x - m_ptPress.x, pt.y - m_ptPress.y, CropDragBounds);
    RECT now {};
    ::GetWindowRect(m_hWnd, &now);
    if (!::EqualRect(&now, &drag))
        ::MoveWindow(m_hWnd, drag.left, drag.top, Width(drag), Height(drag), TRUE);
}

void CConceal::UndoDrag()
{
    m_bDragging = 0;
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    ::MoveWindow(m_hWnd, m_rcPress.left, m_rcPress.top, Width(m_rcPress), Height(m_rcPress), TRUE);
}

// The user's hand moves the frame now, not the crop fields last typed into: the edits the frame
// writes must not move it back to the fields' older values one field at a time.
void CConceal::TakeFromEdits()
{
    if (m_pMain == nullptr)
        return;
    m_pMain->m_cutPage.overlays.m_bCropByUser = 1;
    m_pMain->m_cutPage.overlays.m_bCropFromEdits = 0;
}

void CConceal::StopAtPicture(RECT& frame, const RECT& cover) const
{
    frame.left = std::max(frame.left, cover.left);
    frame.top = std::max(frame.top, cover.top);
    frame.right = std::min(frame.right, std::min<LONG>(cover.right, cover.left + m_nMaxWidth));
    frame.bottom = std::min(frame.bottom, std::min<LONG>(cover.bottom, cover.top + m_nMaxHeight));
}

RECT CConceal::KeptInside(const RECT& frame, int dx, int dy, const RECT& bounds)
{
    const int left = std::max(static_cast<int>(bounds.left), std::min(static_cast<int>(frame.left) + dx, static_cast<int>(bounds.right) - Width(frame)));
    const int top = std::max(static_cast<int>(bounds.top), std::min(static_cast<int>(frame.top) + dy, static_cast<int>(bounds.bottom) - Height(frame)));
    return { left, top, left + Width(frame), top + Height(frame) };
}

LRESULT CConceal::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (PassDropToOwner(m_hWnd, uMsg, wParam))
        return 0;
    const bool byUser = m_pMain == nullptr || m_pMain->m_cutPage.overlays.m_bCropByUser != 0;
    RECT cover {}, frame {};
    if (m_pCover != nullptr && m_pCover->GetHWND() != nullptr)
        ::GetWindowRect(m_pCover->GetHWND(), &cover);
    ::GetWindowRect(m_hWnd, &frame);
    switch (uMsg) {
    case WM_MOVE:
        if (byUser) {
            Publish(cover, frame);
            WriteEdits(cover, frame);
        }
        break;
    case WM_SIZE: {
        const bool fromEdits = m_pMain != nullptr && m_pMain->m_cutPage.overlays.m_bCropFromEdits != 0;
        if (m_pMain != nullptr)
            m_pMain->m_cutPage.overlays.m_bCropFromEdits = 0;
        const RECT published = Publish(cover, frame);
        // While the user sizes the frame, the sizing loop sets each size from where the drag
        // began (kept on the picture by WM_SIZING below): a correction made meanwhile would be
        // overwritten by the next step, or fought. The frame is corrected once the sizing ends.
        if (m_bSizing == 0)
            CorrectSize(cover, frame, published, fromEdits);
        // Written as the frame now stands: a correction's own size change has written it
        // already, and the size read before it must not overwrite that.
        ::GetWindowRect(m_hWnd, &frame);
        WriteEdits(cover, frame);
        break;
    }
    case WM_SIZING:
        // Each size the user drags it to stops at the picture's edges and at the largest crop,
        // so a drag past an edge, however quick, leaves the frame against it.
        if (!::IsRectEmpty(&cover))
            StopAtPicture(*reinterpret_cast<RECT*>(lParam), cover);
        return TRUE;
    case WM_ENTERSIZEMOVE:
        m_bSizing = 1;
        TakeFromEdits();
        break;
    case WM_EXITSIZEMOVE:
        m_bSizing = 0;
        CorrectSize(cover, frame, Publish(cover, frame), false);
        ::GetWindowRect(m_hWnd, &frame);
        WriteEdits(cover, frame);
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        TakeFromEdits();
        m_bDragging = 1;
        m_ptPress = PointerInMainClient(lParam);
        m_rcDrag = m_rcPress = frame;
        ::SetCapture(m_hWnd);  // a quick drag leaves the frame at once: its moves must still come here
        break;
    case WM_MOUSEMOVE:
        if (m_bDragging != 0) {
            if (m_pMain != nullptr)
                m_pMain->m_cutPage.overlays.m_bCropByUser = 1;
            OnDragMove(lParam);
        }
        break;
    case WM_LBUTTONUP:
        m_bDragging = 0;
        if (::GetCapture() == m_hWnd)
            ::ReleaseCapture();
        break;
    case WM_KEYDOWN:
        // Escape while the frame is dragged (it holds the mouse, so the key comes here) puts it
        // back where the press found it, and goes no further.
        if (wParam == VK_ESCAPE && m_bDragging != 0) {
            UndoDrag();
            return 0;
        }
        break;
    case WM_CAPTURECHANGED:
        m_bDragging = 0;
        break;
    case WM_TIMER:
        if (wParam == kReadyTimer) {
            m_bReady = 1;
            ::KillTimer(m_hWnd, kReadyTimer);
        }
        break;
    case WM_GETMINMAXINFO: {
        // The sizing loop stops at the smallest crop rather than going under it and growing back.
        const LRESULT result = WindowImplBase::HandleMessage(uMsg, wParam, lParam);
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        limits->ptMinTrackSize.x = std::max<LONG>(limits->ptMinTrackSize.x, kSmallestCutCrop);
        limits->ptMinTrackSize.y = std::max<LONG>(limits->ptMinTrackSize.y, kSmallestCutCrop);
        return result;
    }
    case kMsgCropMaximum:
        m_nMaxWidth = static_cast<int>(wParam);
        m_nMaxHeight = static_cast<int>(lParam);
        break;
    case WM_DPICHANGED:
        ConcealDpiTick.Rescale(m_pm, m_hWnd, wParam, lParam);
        break;
    default:
        break;
    }
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}
