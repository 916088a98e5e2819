// Single-style text: through GDI, or through Gdiplus for layered windows and windows that ask for
// Gdiplus text.

#include "ui/core/RenderEngine.h"

#include "platform/GdiPlus.h"
#include "platform/GdiPtr.h"

#include <cwchar>
#include <string>

namespace SkinUI {

namespace {

// Drops alpha and repacks 0xAARRGGBB into a GDI COLORREF.
COLORREF GdiColour(DWORD argb)
{
    return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

bool EndsWithNoCase(const std::wstring& text, wchar_t ch)
{
    // Compares the last character without regard to case; an empty text never matches.
    return !text.empty() && towlower(text.back()) == towlower(ch);
}

// A text holding "&#x" names one character by its hexadecimal code: an icon font's glyph. Only
// the first four characters after it count, less a trailing blank and then a trailing ";".
// Where "&#x" first appears; every text drawn is searched, and most have no "&" at all.
const wchar_t* FindIconMark(const wchar_t* text)
{
    // Each "&" found is checked in turn; if p[1] is the terminator, the test fails before p[2] is
    // read.
    for (const wchar_t* p = wcschr(text, L'&'); p; p = wcschr(p + 1, L'&'))
        if (p[1] == L'#' && p[2] == L'x')
            return p;
    return nullptr;
}

bool IconCharacter(const wchar_t* text, wchar_t& out)
{
    const wchar_t* found = FindIconMark(text);
    if (!found)
        return false;
    // At most four characters are taken, for example "&#xe6;" gives "e6;", and stripping the ";"
    // leaves "e6".
    std::wstring code(found + 3, wcsnlen(found + 3, 4));
    if (EndsWithNoCase(code, L' '))
        code.pop_back();
    if (EndsWithNoCase(code, L';'))
        code.pop_back();
    // wcstoul stops at the first character that is not hexadecimal, so "e6" gives 0xE6.
    out = static_cast<wchar_t>(wcstoul(code.c_str(), nullptr, 16));
    return true;
}

// Translates DrawText style bits into a Gdiplus StringFormat and draws the text with a solid
// brush.
void DrawGdiplusText(HDC hDC, HFONT hFont, RECT& rc, const wchar_t* pstrText, DWORD dwTextColor, UINT uStyle,
                     int textRenderingHint)
{
    Gdiplus::Graphics graphics(hDC);
    Gdiplus::Font font(hDC, hFont);
    // Hints from 1 to 5 are used as given; any other value falls back to the system default.
    const bool knownHint = textRenderingHint >= 1 && textRenderingHint <= 5;
    graphics.SetTextRenderingHint(knownHint ? static_cast<Gdiplus::TextRenderingHint>(textRenderingHint)
                                            : Gdiplus::TextRenderingHintSystemDefault);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    // Alpha 254, whatever was asked: the layered-window fix-up treats 255 as untouched by GDI.
    Gdiplus::SolidBrush brush { Gdiplus::Color((dwTextColor & 0x00FFFFFF) | 0xFE000000) };

    Gdiplus::StringFormat format(Gdiplus::StringFormat::GenericTypographic());
    if (uStyle & DT_END_ELLIPSIS)
        format.SetTrimming(Gdiplus::StringTrimmingEllipsisCharacter);
    int flags = 0;
    if (uStyle & DT_NOCLIP)
        flags |= Gdiplus::StringFormatFlagsNoClip;
    if (uStyle & DT_SINGLELINE)
        flags |= Gdiplus::StringFormatFlagsNoWrap;
    format.SetFormatFlags(flags);
    // DT_CENTER takes precedence over DT_RIGHT, and DT_VCENTER over DT_BOTTOM.
    format.SetAlignment((uStyle & DT_CENTER) ? Gdiplus::StringAlignmentCenter
                            : (uStyle & DT_RIGHT) ? Gdiplus::StringAlignmentFar
                                                  : Gdiplus::StringAlignmentNear);
    format.SetLineAlignment((uStyle & DT_VCENTER) ? Gdiplus::StringAlignmentCenter
                                : (uStyle & DT_BOTTOM) ? Gdiplus::StringAlignmentFar
                                                       : Gdiplus::StringAlignmentNear);
    const Gdiplus::RectF layout(static_cast<Gdiplus::REAL>(rc.left), static_cast<Gdiplus::REAL>(rc.top),
                                static_cast<Gdiplus::REAL>(rc.right - rc.left),
                                static_cast<Gdiplus::REAL>(rc.bottom - rc.top));
    // Measuring only: rc is resized to the text bounds plus one pixel each way to cover truncated
    // fractions, and nothing is drawn.
    if (uStyle & DT_CALCRECT) {
        Gdiplus::RectF bounds;
        graphics.MeasureString(pstrText, -1, &font, layout, &format, &bounds);
        rc.bottom = rc.top + static_cast<LONG>(bounds.Height) + 1;
        rc.right = rc.left + static_cast<LONG>(bounds.Width) + 1;
        return;
    }
    graphics.DrawString(pstrText, -1, &font, layout, &format, &brush);
}

void DrawGdiText(HDC hDC, RECT& rc, const wchar_t* pstrText, DWORD dwTextColor, UINT uStyle)
{
    ::SetBkMode(hDC, TRANSPARENT);
    ::SetTextColor(hDC, GdiColour(dwTextColor));
    wchar_t icon = 0;
    // When an icon code is found, only that one character is drawn and the rest of the text is
    // ignored.
    if (IconCharacter(pstrText, icon)) {
        ::DrawText(hDC, &icon, 1, &rc, uStyle);
        return;
    }
    ::DrawText(hDC, pstrText, -1, &rc, uStyle);
}

}  // namespace

void CRenderEngine::DrawPlainText(HDC hDC, HFONT hFont, RECT& rc, const wchar_t* pstrText, DWORD dwTextColor,
                                  UINT uStyle, bool bGdiplus, int textRenderingHint)
{
    // A null DC or text draws nothing.
    if (!hDC || !pstrText)
        return;
    // The font stays selected into the DC for the whole drawing call and is deselected when it
    // returns.
    const ScopedSelect selected(hDC, hFont);
    if (bGdiplus)
        DrawGdiplusText(hDC, hFont, rc, pstrText, dwTextColor, uStyle, textRenderingHint);
    else
        DrawGdiText(hDC, rc, pstrText, dwTextColor, uStyle);
}

}  // namespace SkinUI
