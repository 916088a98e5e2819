/*
 * Runs the crop mask. CCover takes the left-button press, drag and release on the mask and turns
 * them into a rubber band, and CMyVer draws that band as a shaded surround with an outline and
 * handle squares. A press hides the crop frame window and keeps a copy of the four crop edits.
 * Each drag step clamps the band, passes it to CMyVer through its rectA attribute and writes the
 * edits; the release moves the frame window onto the band, and Escape puts the copy back. CMyVer
 * also picks the sizing cursor from the handle or edge strip under the pointer, and the frame's
 * later moves return through SetSelectionRect, which reads the shared CropFrameRect.
 */
#include "editor/dialogs/CoverWnd.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>

#include "editor/dialogs/ConcealWnd.h"
#include "editor/dialogs/DialogDpi.h"
#include "editor/dialogs/OwnerDrop.h"
#include "editor/dialogs/WaterTextUI.h"
#include "editor/mainwnd/MainWnd.h"
#include "ui/core/DPI.h"
#include "ui/core/RenderEngine.h"

namespace {

constexpr DWORD kOutlineColor = 0xFF1885DD;
constexpr int kNear = 20;
constexpr int kBand = 4;
CDialogDpiDebounce CoverDpiTick;

// Writes value as decimal text into edit; a null edit is skipped, so any of the four crop edits
// may be absent.
void SetNumber(SkinUI::CControlUI* edit, int value)
{
    if (edit == nullptr)
        return;
    SkinUI::CUIString text;
    text.Format(L"%d", value);
    edit->SetText(text.GetData());
}

}  // namespace

// ---- CMyVer ----

const wchar_t* CMyVer::GetClass() const
{
    return L"MyVerUI";
}

void* CMyVer::GetInterface(const wchar_t* pstrName)
{
    if (pstrName != nullptr && ::wcscmp(pstrName, L"MyVer") == 0)
        return this;
    return CContainerUI::GetInterface(pstrName);
}

void CMyVer::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue)
{
    // rectA takes left,top,right,bottom as four comma-separated decimal numbers; any other count
    // leaves the selection unchanged, and a part that is not a number reads as 0.
    if (::wcscasecmp(pstrName, L"rectA") == 0) {
        const std::vector<SkinUI::CUIString> parts = SplitUIString(pstrValue, L",");
        if (parts.size() == 4) {
            int v[4];
            for (int i = 0; i < 4; ++i)
                v[i] = static_cast<int>(std::wcstol(parts[i].GetData(), nullptr, 10));
            m_rcSelection = { v[0], v[1], v[2], v[3] };
            Invalidate();
        }
    } else if (::wcscasecmp(pstrName, L"bkcolor") == 0 || ::wcscasecmp(pstrName, L"bkcolor1") == 0) {
        // Leading characters with codes 1 to 32 and one optional # are skipped before the hex
        // parse, so " #80102030" becomes 0x80102030.
        while (*pstrValue >= 1 && *pstrValue <= 32)
            ++pstrValue;
        if (*pstrValue == L'#')
            ++pstrValue;
        SetBkColor(static_cast<DWORD>(std::wcstoul(pstrValue, nullptr, 16)));
    }
    // Every attribute, including those handled above, also goes on to the container's own
    // handling.
    CContainerUI::SetAttribute(pstrName, pstrValue);
}

void CMyVer::PaintBkColor(HDC hDC)
{
    const RECT& s = m_rcSelection;
    const DWORD shade = GetBkColor();
    // An all-zero selection means none, so the whole control is shaded; otherwise four strips
    // (left, top, right and the full-width bottom) shade everything outside the selection, out to
    // the crop canvas size.
    if (s.left == 0 && s.top == 0 && s.right == 0 && s.bottom == 0) {
        SkinUI::CRenderEngine::DrawColor(hDC, m_rcItem, shade);
        return;
    }
    SkinUI::CRenderEngine::DrawColor(hDC, { 0, 0, s.left, s.bottom }, shade);
    SkinUI::CRenderEngine::DrawColor(hDC, { s.left, 0, s.right, s.top }, shade);
    SkinUI::CRenderEngine::DrawColor(hDC, { s.right, 0, CropCanvasWidth, s.bottom }, shade);
    SkinUI::CRenderEngine::DrawColor(hDC, { 0, s.bottom, CropCanvasWidth, CropCanvasHeight }, shade);
    // A border size of 0 still shows a one-pixel outline, as a zero-width pen draws.
    SkinUI::CRenderEngine::DrawRect(hDC, s, std::max(1, GetLeftBorderSize()), kOutlineColor);
    // The border colour fills the handle squares, and a colour whose top byte is 0 draws no
    // handles.
    const DWORD handles = GetBorderColor();
    if ((handles >> 24) == 0)
        return;
    // Handle 4 has an empty rectangle, so this loop draws eight squares.
    for (int i = 0; i < 9; ++i)
        SkinUI::CRenderEngine::DrawColor(hDC, GetHandleRect(i), handles);
}

RECT CMyVer::GetHandleRect(int i) const
{
    const RECT& s = m_rcSelection;
    // The inset's left value is half a handle's side. With size 2 and selection {10,10,50,30}, mx
    // is 30 and handle 1 is {28,10,32,14}.
    const int size = GetInset().left, d = 2 * size;
    const int mx = (s.left + s.right) / 2, my = (s.top + s.bottom) / 2;
    switch (i) {
    case 0: return { s.left, s.top, s.left + d, s.top + d };
    case 1: return { mx - size, s.top, mx + size, s.top + d };
    case 2: return { s.right - d, s.top, s.right, s.top + d };
    case 3: return { s.left, my - size, s.left + d, my + size };
    case 5: return { s.right - d, my - size, s.right, my + size };
    case 6: return { s.left, s.bottom - d, s.left + d, s.bottom };
    case 7: return { mx - size, s.bottom - d, mx + size, s.bottom };
    case 8: return { s.right - d, s.bottom - d, s.right, s.bottom };
    default: return {};
    }
}

int CMyVer::HitTestHandle(POINT pt, LPCWSTR* cursor)
{
    // The inset is fixed at 2, so every hit test and every later paint uses 4-pixel handle
    // squares.
    SetInset({ 2, 2, 2, 2 });
    static const LPCWSTR kCursors[9] = { IDC_SIZENWSE, IDC_SIZENS, IDC_SIZENESW, IDC_SIZEWE, IDC_SIZEALL,
                                         IDC_SIZEWE, IDC_SIZENESW, IDC_SIZENS, IDC_SIZENWSE };
    int handle = 4;
    // Scanning from 8 down means that where handles overlap on a small selection, the
    // higher-numbered one wins.
    for (int i = 8; i >= 0; --i) {
        const RECT rc = GetHandleRect(i);
        if (i != 4 && ::PtInRect(&rc, pt)) {
            handle = i;
            break;
        }
    }
    const RECT root = m_pManager != nullptr && m_pManager->GetRoot() != nullptr ? m_pManager->GetRoot()->GetPos() : m_rcItem;
    const RECT& c = m_rcItem;
    // Over the inside, a control edge lying within kNear (20) pixels of the root's matching edge
    // gets a kBand (4) pixel strip inside it that acts as that side's handle. The sides are
    // checked bottom, right, left, then top.
    if (handle == 4) {
        if (root.bottom - c.bottom <= kNear && pt.y >= c.bottom - kBand && pt.y <= c.bottom)
            handle = 7;
        else if (root.right - c.right <= kNear && pt.x >= c.right - kBand && pt.x <= c.right)
            handle = 5;
        else if (c.left - root.left <= kNear && pt.x >= c.left && pt.x <= c.left + kBand)
            handle = 3;
        else if (c.top - root.top <= kNear && pt.y >= c.top && pt.y <= c.top + kBand)
            handle = 1;
    }
    if (cursor != nullptr)
        *cursor = kCursors[handle];
    return handle;
}

void CMyVer::DoEvent(SkinUI::TEventUI& event)
{
    // Only set-cursor events are handled, and none is passed to the container; a disabled control
    // sets no cursor here.
    if (event.Type != SkinUI::UiEventSetCursor || !IsEnabled())
        return;
    LPCWSTR cursor = IDC_SIZEALL;
    HitTestHandle(event.ptMouse, &cursor);
    ::SetCursor(::LoadCursor(nullptr, cursor));
}

// ---- CCover ----

CCover::CCover(int maxWidth, int maxHeight, SkinUI::CControlUI* xEdit, SkinUI::CControlUI* yEdit,
               SkinUI::CControlUI* widthEdit, SkinUI::CControlUI* heightEdit)
    : m_nMaxWidth(maxWidth), m_nMaxHeight(maxHeight), m_pXEdit(xEdit), m_pYEdit(yEdit), m_pWidthEdit(widthEdit),
      m_pHeightEdit(heightEdit)
{
}

const wchar_t* CCover::GetWindowClassName() const
{
    return L"Cover";
}

UINT CCover::GetClassStyle() const
{
    return CS_DBLCLKS;
}

SkinUI::CUIString CCover::GetSkinFileName()
{
    return m_strSkin.c_str();
}

SkinUI::CControlUI* CCover::CreateControl(const wchar_t* pstrClass)
{
    // Only the MyVer class is created here; every other class gets nullptr.
    if (::wcscasecmp(pstrClass, L"MyVer") == 0)
        return new CMyVer();  // the skin's tree owns it
    return nullptr;
}

void CCover::InitWindow()
{
    m_pm.SetDPI(SkinUI::CDPI::GetMainMonitorDPI());
    AcceptDropsForOwner(m_hWnd);
    auto* hor = static_cast<SkinUI::CContainerUI*>(m_pm.FindControl(L"hor"));
    // The selection control is the first child of "hor", used only if it answers the MyVer
    // interface. Until it is found, m_pSelection stays null and every selection update is skipped.
    if (hor != nullptr && hor->GetCount() > 0)
        m_pSelection = static_cast<CMyVer*>(hor->GetItemAt(0)->GetInterface(L"MyVer"));
    if (m_pSelection != nullptr)
        m_pSelection->SetAttribute(L"rectA", L"0,0,0,0");
}

void CCover::OnFinalMessage(HWND hWnd)
{
    WindowImplBase::OnFinalMessage(hWnd);
    // The object frees itself after the base's final handling, so it must be created with new and
    // must not be used once its window is destroyed.
    delete this;
}

void CCover::SetSelectionRect(int bottom)
{
    if (m_pSelection == nullptr)
        return;
    SkinUI::CUIString text;
    // Left, top and right are read from CropFrameRect at call time, so the frame must update it
    // before calling; bottom comes from the caller.
    text.Format(L"%d,%d,%d,%d", CropFrameRect.left, CropFrameRect.top, CropFrameRect.right, bottom);
    m_pSelection->SetAttribute(L"rectA", text.GetData());
}

LRESULT CCover::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // Drop messages passed to the owner are answered here and go no further.
    if (PassDropToOwner(m_hWnd, uMsg, wParam))
        return 0;
    switch (uMsg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        OnPress(lParam);
        break;
    case WM_MOUSEMOVE:
        // A move counts only with the left button held during a press on this mask; every message
        // still reaches the base.
        if ((wParam & MK_LBUTTON) != 0 && m_nDrawing == 1)
            OnDrag(lParam);
        break;
    case WM_LBUTTONUP:
        OnRelease();
        break;
    case WM_KEYDOWN:
        // Escape while a band is drawn (the mask holds the mouse, so the key comes here) leaves
        // the crop as it was before the press, and goes no further.
        if (wParam == VK_ESCAPE && m_nDrawing == 1) {
            UndoBand();
            return 0;
        }
        break;
    case WM_DPICHANGED:
        CoverDpiTick.Rescale(m_pm, m_hWnd, wParam, lParam);
        break;
    default:
        break;
    }
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void CCover::OnPress(LPARAM lParam)
{
    // The press is kept in client and in screen coordinates, together with the window rectangle,
    // because OnDrag measures the band's left and top from the screen point and its right and
    // bottom from the client point.
    m_ptPressClient = { GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) };
    m_ptPressScreen = m_ptPressClient;
    ::ClientToScreen(m_hWnd, &m_ptPressScreen);
    ::GetWindowRect(m_hWnd, &m_rcWindow);
    // The frame window stays hidden for the whole drag and reappears in OnRelease or UndoBand.
    if (CropFrameWindow != nullptr)
        ::ShowWindow(CropFrameWindow, SW_HIDE);
    SkinUI::CControlUI* edits[4] = { m_pXEdit, m_pYEdit, m_pWidthEdit, m_pHeightEdit };
    // This copy is what Escape restores; a missing edit stores an empty string, and UndoBand skips
    // that edit.
    for (int i = 0; i < 4; ++i)
        m_editsAtPress[i] = edits[i] != nullptr ? edits[i]->GetText().GetData() : L"";
    m_nDrawing = 1;
    m_bBandDrawn = false;
}

void CCover::UndoBand()
{
    m_nDrawing = 0;
    m_nEndNow = 0;
    m_bBandDrawn = false;
    // Capture is released only when this window holds it.
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    SkinUI::CControlUI* edits[4] = { m_pXEdit, m_pYEdit, m_pWidthEdit, m_pHeightEdit };
    for (int i = 0; i < 4; ++i)
        if (edits[i] != nullptr)
            edits[i]->SetText(m_editsAtPress[i].c_str());
    // The selection returns to the frame's published rectangle, with the bottom stored in
    // CropFrameRect.
    SetSelectionRect(CropFrameRect.bottom);
    if (CropFrameWindow != nullptr)
        ::SetWindowPos(CropFrameWindow, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
}

void CCover::OnDrag(LPARAM lParam)
{
    const POINT c { GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) };
    // A move back onto the press point draws nothing, so a click without motion leaves
    // m_bBandDrawn false.
    if (c.x == m_ptPressClient.x && c.y == m_ptPressClient.y)
        return;
    POINT p = c;
    ::ClientToScreen(m_hWnd, &p);
    RECT band;
    // Left and top are the smaller of pointer and press, taken relative to the window rectangle
    // and at least 0. Right and bottom are the larger of the two in client coordinates, capped at
    // the maximum.
    band.left = std::max(0, static_cast<int>(std::min(p.x, m_ptPressScreen.x) - m_rcWindow.left));
    band.top = std::max(0, static_cast<int>(std::min(p.y, m_ptPressScreen.y) - m_rcWindow.top));
    band.right = std::min(static_cast<int>(std::max(c.x, m_ptPressClient.x)), m_nMaxWidth);
    band.bottom = std::min(static_cast<int>(std::max(c.y, m_ptPressClient.y)), m_nMaxHeight);
    // The bottom is remembered only while the band does not start at x 0; the branch below reuses
    // it.
    if (band.left != 0)
        m_nRememberedBottom = band.bottom;
    // With the pointer one pixel left of the window, the band runs from the press point to the
    // maximum width and the remembered bottom, and a posted button-up ends the drag.
    if (p.x == m_rcWindow.left - 1) {
        band = { m_ptPressScreen.x - m_rcWindow.left, m_ptPressScreen.y - m_rcWindow.top, m_nMaxWidth,
                 m_nRememberedBottom };
        m_nEndNow = 1;
    }
    // Clamping comes before every use, so the selection, the edits and the frame's size all see
    // the same band.
    m_rcBand = ClampBand(band);
    SkinUI::CUIString text;
    text.Format(L"%d,%d,%d,%d", m_rcBand.left, m_rcBand.top, m_rcBand.right, m_rcBand.bottom);
    if (m_pSelection != nullptr)
        m_pSelection->SetAttribute(L"rectA", text.GetData());
    SetNumber(m_pWidthEdit, m_rcBand.right - m_rcBand.left);
    SetNumber(m_pHeightEdit, m_rcBand.bottom - m_rcBand.top);
    SetNumber(m_pXEdit, m_rcBand.left);
    SetNumber(m_pYEdit, m_rcBand.top);
    // The band's screen position and size are kept for OnRelease, which places the frame window
    // there.
    m_ptFrame = { m_rcBand.left, m_rcBand.top };
    ::ClientToScreen(m_hWnd, &m_ptFrame);
    m_szFrame = { m_rcBand.right - m_rcBand.left, m_rcBand.bottom - m_rcBand.top };
    m_bBandDrawn = true;
    // Posting lets this drag step finish before OnRelease runs.
    if (m_nEndNow != 0)
        ::PostMessage(m_hWnd, WM_LBUTTONUP, 0, 0);
}

// At least 14 x 14, with the left and top edges on the canvas and the right and bottom edges
// within the maximum, whatever the pointer did.
RECT CCover::ClampBand(RECT band) const
{
    // Example: with canvas and maximum 100 x 80, the band {95,10,96,12} gets left 86 (100 - 14),
    // right clamped into [100, 100], top 10 and bottom lifted to 24, giving {86,10,100,24}.
    const int maxLeft = std::max(0, CropCanvasWidth - kMinimumBand);
    const int maxTop = std::max(0, CropCanvasHeight - kMinimumBand);
    band.left = std::clamp(static_cast<int>(band.left), 0, maxLeft);
    band.top = std::clamp(static_cast<int>(band.top), 0, maxTop);
    // The upper bound is raised to left + 14 when the maximum is smaller, so std::clamp's low
    // bound never exceeds its high bound.
    band.right = std::clamp(static_cast<int>(band.right), static_cast<int>(band.left) + kMinimumBand,
                            std::max(static_cast<int>(band.left) + kMinimumBand, m_nMaxWidth));
    band.bottom = std::clamp(static_cast<int>(band.bottom), static_cast<int>(band.top) + kMinimumBand,
                             std::max(static_cast<int>(band.top) + kMinimumBand, m_nMaxHeight));
    return band;
}

void CCover::OnRelease()
{
    m_nDrawing = 0;
    m_nEndNow = 0;
    // Without a frame window, only the drawing state is reset.
    if (CropFrameWindow == nullptr)
        return;
    // A press that drew no band shows the frame unchanged. A drawn band moves and sizes the frame
    // onto itself in screen coordinates, without activating it.
    if (!m_bBandDrawn) {
        ::SetWindowPos(CropFrameWindow, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
        return;
    }
    m_bBandDrawn = false;
    ::SetWindowPos(CropFrameWindow, HWND_TOP, m_ptFrame.x, m_ptFrame.y, m_szFrame.cx, m_szFrame.cy,
                   SWP_SHOWWINDOW | SWP_NOACTIVATE);
}
