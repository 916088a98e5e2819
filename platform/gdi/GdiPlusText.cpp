// Gdiplus start-up, font families, fonts and string formats.

#include "platform/GdiPlus.h"

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/FontconfigPtr.h"
#include "platform/gdi/TextEngine.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <set>

namespace Gdiplus {

Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput*)
{
    if (!token || !input)
        return InvalidParameter;
    // Only version 1 is accepted. The token is always 1, and `GdiplusShutdown` ignores it.
    if (input->GdiplusVersion != 1)
        return UnsupportedGdiplusVersion;
    *token = 1;  // nothing to start: the services are ready whenever they are called
    return Ok;
}

void GdiplusShutdown(ULONG_PTR)
{
}

FontFamily::FontFamily(const WCHAR* name, const void*)
{
    if (!name || !*name) {
        m_status = InvalidParameter;
        return;
    }
    m_name = name;
}

Status FontFamily::GetFamilyName(WCHAR name[LF_FACESIZE], WORD) const
{
    if (!name)
        return InvalidParameter;
    // At most LF_FACESIZE − 1 wide characters are copied, and the last slot is always zeroed, so a
    // longer name is truncated but still terminated.
    std::wcsncpy(name, m_name.c_str(), LF_FACESIZE - 1);
    name[LF_FACESIZE - 1] = 0;
    return Ok;
}

InstalledFontCollection::InstalledFontCollection()
{
    std::lock_guard guard(platform::TextLock());
    platform::TextContext(true);  // fontconfig set up, fonts added from memory included
    // The empty pattern matches every font. The std::set drops the repeats that come from listing
    // one entry per face and sorts the names. If `FcFontList` returns null, the list stays empty.
    const platform::FontconfigPtr<FcPattern> pattern(FcPatternCreate());
    const platform::FontconfigPtr<FcObjectSet> objects(FcObjectSetBuild(FC_FAMILY, nullptr));
    const platform::FontconfigPtr<FcFontSet> fonts(FcFontList(nullptr, pattern.get(), objects.get()));
    std::set<std::wstring> names;
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcChar8* family = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch)
            names.insert(platform::Utf8ToWide(reinterpret_cast<const char*>(family)));
    }
    m_names.assign(names.begin(), names.end());
}

std::wstring InstalledFontCollection::DrawnFamily(const std::wstring& family)
{
    std::lock_guard guard(platform::TextLock());
    platform::TextContext(true);  // fontconfig set up with the Windows faces' aliases
    const platform::FontconfigPtr<FcPattern> pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_FAMILY,
                       reinterpret_cast<const FcChar8*>(platform::WideToUtf8(family).c_str()));
    // Both substitution steps run before `FcFontMatch`, as fontconfig expects, so aliases and
    // defaults take part in the match. If nothing matches, the requested name is returned
    // unchanged.
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    const platform::FontconfigPtr<FcPattern> match(FcFontMatch(nullptr, pattern.get(), &result));
    FcChar8* name = nullptr;
    if (match && FcPatternGetString(match.get(), FC_FAMILY, 0, &name) == FcResultMatch)
        return platform::Utf8ToWide(reinterpret_cast<const char*>(name));
    return family;
}

Status InstalledFontCollection::GetFamilies(INT wanted, FontFamily* families, INT* found) const
{
    if (!families || !found || wanted < 0)
        return InvalidParameter;
    // The count is capped by both `wanted` and the number of families; a `wanted` of 0 reports 0
    // found. `families` must hold at least `wanted` entries.
    const INT count = std::min<INT>(wanted, GetFamilyCount());
    for (INT i = 0; i < count; ++i)
        families[i].m_name = m_names[i];
    *found = count;
    return Ok;
}

namespace {

REAL PixelsPerUnit(Unit unit)
{
    // At 96 px per inch, 12 pt becomes 16 px, and 1 mm about 3.78 px. Pixel, World and any other
    // unit count as pixels.
    switch (unit) {
    case UnitPoint: return 96.0f / 72.0f;
    case UnitInch: return 96.0f;
    case UnitDocument: return 96.0f / 300.0f;
    case UnitMillimeter: return 96.0f / 25.4f;
    default: return 1.0f;
    }
}

INT StyleOf(const LOGFONTW& font)
{
    // Only weights of FW_BOLD or heavier count as bold, so a semibold weight becomes regular.
    return (font.lfWeight >= FW_BOLD ? FontStyleBold : 0) | (font.lfItalic ? FontStyleItalic : 0)
        | (font.lfUnderline ? FontStyleUnderline : 0) | (font.lfStrikeOut ? FontStyleStrikeout : 0);
}

LOGFONTW LogFontOf(const WCHAR* family, INT style)
{
    // Zero initialisation leaves the face name terminated after truncation, and empty when
    // `family` is null.
    LOGFONTW font {};
    font.lfWeight = (style & FontStyleBold) ? FW_BOLD : FW_NORMAL;
    font.lfItalic = (style & FontStyleItalic) ? 1 : 0;
    font.lfUnderline = (style & FontStyleUnderline) ? 1 : 0;
    font.lfStrikeOut = (style & FontStyleStrikeout) ? 1 : 0;
    if (family)
        std::wcsncpy(font.lfFaceName, family, LF_FACESIZE - 1);
    return font;
}

}  // namespace

void Font::Make(LOGFONTW font, REAL pixelSize)
{
    // Written as a negated test so that NaN is rejected along with zero and negative sizes.
    if (!(pixelSize > 0)) {
        m_status = InvalidParameter;
        return;
    }
    // The negative height follows the LOGFONT convention for character height. The height is
    // rounded (16.4 becomes −16), while `m_pixelSize` keeps the unrounded value.
    font.lfHeight = -static_cast<LONG>(std::lround(pixelSize));
    m_pixelSize = pixelSize;
    m_font = std::make_shared<platform::FontObject>(font, pixelSize);
}

Font::Font(HDC hdc) : Font(hdc, static_cast<HFONT>(GetCurrentObject(hdc, OBJ_FONT)))
{
}

Font::Font(HDC, HFONT font)
{
    LOGFONTW logFont {};
    if (!font || GetObject(font, sizeof logFont, &logFont) != static_cast<int>(sizeof logFont)) {
        m_status = InvalidParameter;
        return;
    }
    m_style = StyleOf(logFont);
    m_unit = UnitPixel;
    m_font = std::make_shared<platform::FontObject>(logFont);
    // The size is read back from the description Pango built and divided by PANGO_SCALE; with the
    // unit set to pixels, size and pixel size are the same value.
    m_pixelSize = m_size = static_cast<REAL>(pango_font_description_get_size(m_font->Description())) / PANGO_SCALE;
}

Font::Font(HDC, const LOGFONTW* font)
{
    if (!font) {
        m_status = InvalidParameter;
        return;
    }
    m_style = StyleOf(*font);
    m_unit = UnitPixel;
    m_font = std::make_shared<platform::FontObject>(*font);
    m_pixelSize = m_size = static_cast<REAL>(pango_font_description_get_size(m_font->Description())) / PANGO_SCALE;
}

// A family that is not installed falls back to what fontconfig finds closest.
Font::Font(const WCHAR* family, REAL emSize, INT style, Unit unit, const void*) : m_style(style), m_size(emSize), m_unit(unit)
{
    Make(LogFontOf(family, style), emSize * PixelsPerUnit(unit));
}

Font::Font(const FontFamily* family, REAL emSize, INT style, Unit unit) : m_style(style), m_size(emSize), m_unit(unit)
{
    if (!family) {
        m_status = InvalidParameter;
        return;
    }
    Make(LogFontOf(family->Name().c_str(), style), emSize * PixelsPerUnit(unit));
}

Font::~Font() = default;

StringFormat::StringFormat(const StringFormat* format)
{
    // A null pointer copies nothing and leaves the defaults.
    if (format)
        *this = *format;
}

const StringFormat* StringFormat::GenericDefault()
{
    // Built once on first use and shared: every call returns the same object.
    static const StringFormat format;
    return &format;
}

// Typographic: no trimming and no room kept around the text.
const StringFormat* StringFormat::GenericTypographic()
{
    static const StringFormat format = [] {
        // NoClip makes `DrawString` skip its clip for this format, and clearing `m_padded` means
        // no padding is added around the text.
        StringFormat made(StringFormatFlagsNoFitBlackBox | StringFormatFlagsLineLimit | StringFormatFlagsNoClip);
        made.SetTrimming(StringTrimmingNone);
        made.m_padded = false;
        return made;
    }();
    return &format;
}

}  // namespace Gdiplus
