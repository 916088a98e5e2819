/*
 * Holds a control's paint attributes and draws them. Most setters store the raw value and
 * invalidate only when it changed; the per-side border setters, the style, the round corner and
 * the RECT border overload invalidate every time. Getters return sizes scaled by the window's DPI.
 * DoPaint limits drawing to the dirty part of the item, adds a rounded clip when a corner is set,
 * then runs the paint steps in a fixed order from background colour to border, so each later layer
 * covers the earlier ones. Colours pass through GetAdjustColor, and images are looked up through
 * the control's DrawInfoMemo.
 */
#include "ui/core/ControlUI.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/RenderClip.h"
#include "ui/core/RenderEngine.h"
#include "ui/core/UIGeometry.h"
#include "ui/core/UiThreadCheck.h"

namespace SkinUI {

namespace {

bool IsEmptyArea(const RECT& rc)
{
    // A rectangle with zero or negative width or height counts as empty; right and bottom are
    // exclusive, so left 5 with right 5 is empty.
    return rc.right <= rc.left || rc.bottom <= rc.top;
}

}  // namespace

void CControlUI::SetBkColor(DWORD dwBackColor)
{
    if (m_dwBackColor == dwBackColor)
        return;
    m_dwBackColor = dwBackColor;
    Invalidate();
}

void CControlUI::SetBkColor2(DWORD dwBackColor)
{
    if (m_dwBackColor2 == dwBackColor)
        return;
    m_dwBackColor2 = dwBackColor;
    Invalidate();
}

void CControlUI::SetBkColor3(DWORD dwBackColor)
{
    if (m_dwBackColor3 == dwBackColor)
        return;
    m_dwBackColor3 = dwBackColor;
    Invalidate();
}

void CControlUI::SetForeColor(DWORD dwForeColor)
{
    if (m_dwForeColor == dwForeColor)
        return;
    m_dwForeColor = dwForeColor;
    Invalidate();
}

void CControlUI::SetBorderColor(DWORD dwBorderColor)
{
    if (m_dwBorderColor == dwBorderColor)
        return;
    m_dwBorderColor = dwBorderColor;
    Invalidate();
}

void CControlUI::SetFocusBorderColor(DWORD dwBorderColor)
{
    if (m_dwFocusBorderColor == dwBorderColor)
        return;
    m_dwFocusBorderColor = dwBorderColor;
    Invalidate();
}

void CControlUI::SetColorHSL(bool bColorHSL)
{
    if (m_bColorHSL == bColorHSL)
        return;
    m_bColorHSL = bColorHSL;
    Invalidate();
}

void CControlUI::SetGradient(const wchar_t* pStrImage)
{
    if (m_sGradient == pStrImage)
        return;
    m_sGradient = pStrImage;
    // Only the text "hor", in any letter case, selects a horizontal gradient; any other value,
    // including an empty one, leaves it vertical.
    m_bHorizontalGradient = m_sGradient.CompareNoCase(L"hor") == 0;
    Invalidate();
}

void CControlUI::SetBkImage(const wchar_t* pStrImage)
{
    SKINUI_CHECK_THREAD(m_pManager);
    // Drop the window's cached copy first, so the next paint loads the image again.
    if (m_pManager != nullptr)
        m_pManager->RemoveImage(pStrImage, false);
    if (m_sBkImage == pStrImage)
        return;
    m_sBkImage = pStrImage;
    Invalidate();
}

void CControlUI::SetForeImage(const wchar_t* pStrImage)
{
    if (m_sForeImage == pStrImage)
        return;
    m_sForeImage = pStrImage;
    Invalidate();
}

int CControlUI::GetBorderSize() const
{
    // Returns the DPI-scaled size, while m_nBorderSize keeps the unscaled value the setter was
    // given.
    return ScaleValue(m_nBorderSize);
}

void CControlUI::SetBorderSize(int nSize)
{
    if (m_nBorderSize == nSize)
        return;
    m_nBorderSize = nSize;
    // A single size also sets all four sides, so the per-side getters agree with it afterwards.
    m_rcBorderSize = RECT { nSize, nSize, nSize, nSize };
    Invalidate();
}

void CControlUI::SetBorderSize(RECT rc)
{
    m_rcBorderSize = rc;
    Invalidate();
}

int CControlUI::GetLeftBorderSize() const
{
    return ScaleValue(static_cast<int>(m_rcBorderSize.left));
}

void CControlUI::SetLeftBorderSize(int nSize)
{
    m_rcBorderSize.left = nSize;
    Invalidate();
}

int CControlUI::GetTopBorderSize() const
{
    return ScaleValue(static_cast<int>(m_rcBorderSize.top));
}

void CControlUI::SetTopBorderSize(int nSize)
{
    m_rcBorderSize.top = nSize;
    Invalidate();
}

int CControlUI::GetRightBorderSize() const
{
    return ScaleValue(static_cast<int>(m_rcBorderSize.right));
}

void CControlUI::SetRightBorderSize(int nSize)
{
    m_rcBorderSize.right = nSize;
    Invalidate();
}

int CControlUI::GetBottomBorderSize() const
{
    return ScaleValue(static_cast<int>(m_rcBorderSize.bottom));
}

void CControlUI::SetBottomBorderSize(int nSize)
{
    m_rcBorderSize.bottom = nSize;
    Invalidate();
}

void CControlUI::SetBorderStyle(int nStyle)
{
    m_nBorderStyle = nStyle;
    Invalidate();
}

SIZE CControlUI::GetBorderRound() const
{
    return ScaleValue(m_cxyBorderRound);
}

void CControlUI::SetBorderRound(SIZE cxyRound)
{
    m_cxyBorderRound = cxyRound;
    Invalidate();
}

DWORD CControlUI::GetAdjustColor(DWORD dwColor) const
{
    if (!m_bColorHSL)
        return dwColor;
    // Applied only when the control enables HSL; the shared shift is read from the paint manager
    // and applied to the colour.
    short hue = 180, saturation = 100, lightness = 100;
    CPaintManagerUI::GetHSL(&hue, &saturation, &lightness);
    return CRenderEngine::AdjustColor(dwColor, hue, saturation, lightness);
}

bool CControlUI::DrawImage(HDC hDC, const wchar_t* pStrImage, const wchar_t* pStrModify)
{
    if (!hDC || !m_pManager)
        return false;
    // Looks up the parsed attribute through the control's memo, then draws into the item rectangle
    // limited to the current paint rectangle.
    return CRenderEngine::DrawImageInfo(hDC, m_pManager, m_rcItem, m_rcPaint,
                                        m_drawInfos.Find(*m_pManager, pStrImage, pStrModify), m_instance);
}

void CControlUI::DoPaint(HDC hDC, const RECT& rcPaint)
{
    // RectsMeet stores the overlap of the dirty area and the item in m_rcPaint, which the paint
    // steps below use; a control outside the dirty area paints nothing.
    if (!RectsMeet(rcPaint, m_rcItem, &m_rcPaint))
        return;
    // Declared outside the branch so the round clip stays alive until every paint step below has
    // run.
    CRenderClip roundClip;
    // Scaling keeps a size's sign, so only a positive corner is scaled.
    if (m_cxyBorderRound.cx > 0 || m_cxyBorderRound.cy > 0) {
        const SIZE round = GetBorderRound();
        CRenderClip::GenerateRoundClip(hDC, m_rcPaint, m_rcItem, round.cx, round.cy, roundClip);
    }
    // Later steps draw over earlier ones, so the border ends up on top of fill, images and text.
    PaintBkColor(hDC);
    PaintBkImage(hDC);
    PaintStatusImage(hDC);
    PaintForeColor(hDC);
    PaintForeImage(hDC);
    PaintText(hDC);
    PaintBorder(hDC);
}

void CControlUI::PaintBkColor(HDC hDC)
{
    // A zero background colour means no background at all.
    if (m_dwBackColor == 0)
        return;
    if (m_dwBackColor2 == 0) {
        // With one colour only, an opaque colour (alpha byte 0xFF) fills just the part being
        // repainted, while a translucent one fills the whole item rectangle.
        const RECT& area = m_dwBackColor >= 0xFF000000 ? m_rcPaint : m_rcItem;
        CRenderEngine::DrawColor(hDC, area, GetAdjustColor(m_dwBackColor));
        return;
    }
    const bool vertical = !m_bHorizontalGradient;
    // Three colours split the item at its vertical midpoint: with top 10 and bottom 31 the halves
    // meet at 20, the upper blending colour 1 into 2 and the lower colour 2 into 3.
    if (m_dwBackColor3 != 0) {
        RECT upper = m_rcItem, lower = m_rcItem;
        upper.bottom = lower.top = (m_rcItem.top + m_rcItem.bottom) / 2;
        CRenderEngine::DrawGradient(hDC, upper, GetAdjustColor(m_dwBackColor), GetAdjustColor(m_dwBackColor2),
                                    vertical, 8);
        CRenderEngine::DrawGradient(hDC, lower, GetAdjustColor(m_dwBackColor2), GetAdjustColor(m_dwBackColor3),
                                    vertical, 8);
        return;
    }
    // Two colours blend across the whole item.
    CRenderEngine::DrawGradient(hDC, m_rcItem, GetAdjustColor(m_dwBackColor), GetAdjustColor(m_dwBackColor2),
                                vertical, 16);
}

void CControlUI::PaintBkImage(HDC hDC)
{
    if (!m_sBkImage.IsEmpty())
        DrawImage(hDC, m_sBkImage);
}

void CControlUI::PaintStatusImage(HDC)
{
}

void CControlUI::PaintForeColor(HDC hDC)
{
    if ((m_dwForeColor >> 24) == 0)
        return;  // draws nothing: a colour shift keeps the alpha
    CRenderEngine::DrawColor(hDC, m_rcItem, GetAdjustColor(m_dwForeColor));
}

void CControlUI::PaintForeImage(HDC hDC)
{
    if (!m_sForeImage.IsEmpty())
        DrawImage(hDC, m_sForeImage);
}

void CControlUI::PaintText(HDC)
{
}

void CControlUI::PaintBorder(HDC hDC)
{
    PaintBorderLines(hDC);
    PaintGuideLines(hDC);
}

// A control the keyboard moved the focus to shows a ring just inside its edge, so Tab never leaves
// the user guessing; a click gives the focus without the ring. The ring is a light line with a
// dark one inside it, so it stands out on every fill, the blue of a primary button as the dark of
// the pages.
void CControlUI::PaintFocusMark(HDC hDC)
{
    constexpr DWORD kFocusMarkLight = 0xFFF5F7FA, kFocusMarkDark = 0xFF101114;
    if (m_pManager == nullptr || !m_pManager->IsFocusFromKeyboard() || !IsFocused())
        return;
    // At least one pixel wide, even if the scale would round one pixel down to zero.
    const int line = std::max(1, ScaleValue(1));
    const DWORD colours[] = { kFocusMarkLight, kFocusMarkDark };
    for (int i = 0; i < 2; ++i) {
        const int inset = line * (i + 1);
        const RECT ring { m_rcItem.left + inset, m_rcItem.top + inset, m_rcItem.right - inset, m_rcItem.bottom - inset };
        if (IsEmptyArea(ring))
            return;
        CRenderEngine::DrawRect(hDC, ring, line, colours[i]);
    }
}

void CControlUI::PaintBorderLines(HDC hDC)
{
    // Nothing is drawn when neither border colour is set.
    if (m_dwBorderColor == 0 && m_dwFocusBorderColor == 0)
        return;
    const int size = GetBorderSize();
    const SIZE round = GetBorderRound();
    // The focus colour replaces the normal one only while the control is focused and only when a
    // focus colour is set.
    const bool focusColour = IsFocused() && m_dwFocusBorderColor != 0;
    // A positive size with any rounded corner draws one round rectangle in the chosen colour, and
    // the per-side sizes are not used.
    if (size >= 1 && (round.cx >= 1 || round.cy >= 1)) {
        const DWORD colour = focusColour ? m_dwFocusBorderColor : m_dwBorderColor;
        CRenderEngine::DrawRoundRect(hDC, m_rcItem, size, round.cx, round.cy, GetAdjustColor(colour),
                                     m_nBorderStyle);
        return;
    }
    // Focused without round corners, the border is a plain rectangle in the focus colour, as long
    // as the stored uniform size is positive.
    if (focusColour && m_nBorderSize > 0) {
        CRenderEngine::DrawRect(hDC, m_rcItem, size, GetAdjustColor(m_dwFocusBorderColor), m_nBorderStyle);
        return;
    }
    const RECT sides { GetLeftBorderSize(), GetTopBorderSize(), GetRightBorderSize(), GetBottomBorderSize() };
    // When no side has its own size, this falls back to one rectangle of the uniform size in the
    // normal colour.
    if (sides.left <= 0 && sides.top <= 0 && sides.right <= 0 && sides.bottom <= 0) {
        if (size >= 1)
            CRenderEngine::DrawRect(hDC, m_rcItem, size, GetAdjustColor(m_dwBorderColor), m_nBorderStyle);
        return;
    }
    // Otherwise each side with a positive size is drawn as its own line.
    const DWORD colour = GetAdjustColor(m_dwBorderColor);
    const RECT& r = m_rcItem;
    if (sides.left > 0)
        CRenderEngine::DrawLine(hDC, RECT { r.left, r.top, r.left, r.bottom }, sides.left, colour, m_nBorderStyle);
    if (sides.top > 0)
        CRenderEngine::DrawLine(hDC, RECT { r.left, r.top, r.right, r.top }, sides.top, colour, m_nBorderStyle);
    // Right and bottom are exclusive edges, so those lines run on the last column and the last row
    // inside the item.
    if (sides.right > 0)
        CRenderEngine::DrawLine(hDC, RECT { r.right - 1, r.top, r.right - 1, r.bottom }, sides.right, colour,
                                m_nBorderStyle);
    if (sides.bottom > 0)
        CRenderEngine::DrawLine(hDC, RECT { r.left, r.bottom - 1, r.right, r.bottom - 1 }, sides.bottom, colour,
                                m_nBorderStyle);
}

}  // namespace SkinUI
