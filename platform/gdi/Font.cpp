// Fonts: LOGFONT records resolved to Pango font descriptions, their metrics, and fonts loaded
// from memory (written to a private folder and added to fontconfig for this process only).

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/FontconfigPtr.h"
#include "platform/gdi/TextEngine.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <string>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace platform {

namespace {

constexpr int kDefaultPixelHeight = 12;

std::wstring FaceName(const LOGFONTW& font)
{
    size_t length = 0;
    while (length < LF_FACESIZE && font.lfFaceName[length])
        ++length;
    return std::wstring(font.lfFaceName, length);
}

// Ascent + descent in pixels of a description at its current size.
double CellHeight(const PangoFontDescription* description)
{
    CairoPtr<PangoFontMetrics> metrics(pango_context_get_metrics(TextContext(true), description, nullptr));
    return (pango_font_metrics_get_ascent(metrics.get()) + pango_font_metrics_get_descent(metrics.get())) / double(PANGO_SCALE);
}

}  // namespace

// Builds the Pango description from the LOGFONT: the face, then weight and style, then the size;
// it computes the key last, once the description is final.
FontObject::FontObject(const LOGFONTW& logFont) : GdiObject(GdiKind::Font), m_logFont(logFont)
{
    m_description.reset(pango_font_description_new());
    PangoFontDescription* description = m_description.get();
    std::wstring face = FaceName(logFont);
    // A leading '@' is dropped before the family is set. An empty face after that becomes "Sans".
    if (!face.empty() && face.front() == L'@')
        face.erase(0, 1);  // vertical-writing variants of CJK faces draw as the face itself
    pango_font_description_set_family(description, face.empty() ? "Sans" : WideToUtf8(face).c_str());
    // A weight of zero or less means FW_NORMAL; any other value is clamped to 100..1000, so 50
    // becomes 100 and 1200 becomes 1000. Pango weights use the same numeric scale, so the value is
    // cast as it is.
    const LONG weight = logFont.lfWeight <= 0 ? FW_NORMAL : std::clamp<LONG>(logFont.lfWeight, 100, 1000);
    pango_font_description_set_weight(description, static_cast<PangoWeight>(weight));
    pango_font_description_set_style(description, logFont.lfItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    // Negative: the character (em) height. Positive: the cell height, ascent + descent.
    const int height = logFont.lfHeight == 0 ? kDefaultPixelHeight : std::abs(logFont.lfHeight);
    // The size is absolute, in Pango units of pixels. An lfHeight of -16 gives a 16-pixel em.
    pango_font_description_set_absolute_size(description, height * double { PANGO_SCALE });
    // A positive height is the cell height. The font is first sized with an em of that height, its
    // cell is measured, and the em is scaled so the cell comes out at the height: 20 with a
    // measured cell of 23.3 gives an em of 400 / 23.3 ≈ 17.17. A cell of 0 keeps the first size.
    if (logFont.lfHeight > 0) {
        // CellHeight uses the shared text context, which is only used under TextLock.
        std::lock_guard guard(TextLock());
        const double cell = CellHeight(description);
        if (cell > 0)
            pango_font_description_set_absolute_size(description, std::max(1.0, height * height / cell) * PANGO_SCALE);
    }
    // The key must follow the final size, since fonts with different sizes must not share layouts.
    UpdateKey();
}

namespace {

// The keys in use are few (a face, size and style each) and are kept for the life of the process,
// so two keys are the same exactly when they are at the same address.
const std::string* KeptKey(std::string key)
{
    // Heap objects that are never freed, so the returned pointers stay valid while statics are
    // torn down.
    static std::mutex* lock = new std::mutex;
    static auto* keys = new std::unordered_set<std::string>;
    std::lock_guard guard(*lock);
    // Inserting an equal string returns the element already there, and set elements do not move on
    // rehash, so one address serves each distinct key.
    return &*keys->insert(std::move(key)).first;
}

}  // namespace

// Fonts that lay out alike share one key, so the text cache serves fonts made anew per paint.
void FontObject::UpdateKey()
{
    // The string Pango returns is g_malloc'd, hence g_free once it is copied.
    char* description = pango_font_description_to_string(m_description.get());
    std::string key = description;
    g_free(description);
    // Three 0/1 digits follow the description: underline, strike-out and non-antialiased. An
    // underlined, antialiased font ends in "|100". These change drawing but are not in the
    // description.
    key += '|' + std::to_string(m_logFont.lfUnderline != 0) + std::to_string(m_logFont.lfStrikeOut != 0)
        + std::to_string(m_logFont.lfQuality == NONANTIALIASED_QUALITY);
    // Hashed before the move, while the string is still here.
    m_keyHash = std::hash<std::string>()(key);
    m_key = KeptKey(std::move(key));
}

// The first constructor's size, including any cell-height scaling, is replaced, so the key is
// computed again.
FontObject::FontObject(const LOGFONTW& logFont, double pixelSize) : FontObject(logFont)
{
    // Fractions are kept: 10.5 gives 10.5 * PANGO_SCALE. Sizes below 1 pixel become 1.
    pango_font_description_set_absolute_size(m_description.get(), std::max(1.0, pixelSize) * PANGO_SCALE);
    UpdateKey();
}

bool FontObject::CachedMetrics(unsigned generation, TEXTMETRICW* metrics) const
{
    // Generation 0 is the unmeasured state. A font-set change gives a new generation, so every
    // cached entry misses once.
    if (m_metricsGeneration != generation)
        return false;
    *metrics = m_metrics;
    return true;
}

void FontObject::CacheMetrics(unsigned generation, const TEXTMETRICW& metrics) const
{
    // The fields are mutable, so fonts reached through const pointers can still cache. Callers
    // hold TextLock.
    m_metrics = metrics;
    m_metricsGeneration = generation;
}

HFONT DefaultGuiFont()
{
    // Registered as a stock object, so it is never deleted; the em height is 12.
    LOGFONTW font {};
    font.lfHeight = -kDefaultPixelHeight;
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    // Copies at most LF_FACESIZE - 1 characters, so the zeroed last element keeps the name
    // terminated.
    std::wcsncpy(font.lfFaceName, L"宋体", LF_FACESIZE - 1);
    return static_cast<HFONT>(RegisterStockObject(std::make_shared<FontObject>(font)));
}

// The DC's font, or the system font: kept alive for the call by the DC or the stock objects, so
// no reference is taken (text calls run thousands of times a frame).
const FontObject* FontOfDC(DeviceContext* dc)
{
    // Only the current font is checked. A DC with no font, or a null dc, gets the stock system
    // font.
    if (dc && dc->Current().font)
        return dc->Current().font.get();
    return PeekFont(GetStockObject(SYSTEM_FONT));
}

namespace {

// Fonts added from memory: each is a file in a private folder that lives as long as its handle.
class MemoryFonts {
public:
    // Writes the bytes to a new file, checks that fontconfig can read it, then adds it to this
    // process's application fonts. The serial becomes the handle, starting at 1, so a success is
    // never null.
    HANDLE Add(const void* data, size_t size, DWORD* count)
    {
        std::lock_guard guard(TextLock());
        if (!EnsureFolder())
            return nullptr;
        // The serial advances even when a later step fails, so a file name is never used twice.
        const std::string path = m_folder + "/font" + std::to_string(++m_serial);
        if (!WriteFile(path, data, size))
            return nullptr;
        int faces = 0;
        // Queries face 0 only to check the file parses; faces receives the face count.
        const FontconfigPtr<FcPattern> readable(
            FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(path.c_str()), 0, nullptr, &faces));
        if (!readable) {
            std::remove(path.c_str());
            return nullptr;
        }
        FcConfigAppFontAddFile(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(path.c_str()));
        m_files.push_back(path);
        // Layouts made before this may have fallen back to another face.
        ClearLayoutCache();
        if (count)
            *count = static_cast<DWORD>(std::max(1, faces));
        return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(m_serial));
    }

    bool Remove(HANDLE handle)
    {
        std::lock_guard guard(TextLock());
        // The path is rebuilt from the serial in the handle, so an unknown or already removed
        // handle matches no file and gives false.
        const std::string path = m_folder + "/font" + std::to_string(reinterpret_cast<uintptr_t>(handle));
        auto it = std::find(m_files.begin(), m_files.end(), path);
        if (m_folder.empty() || it == m_files.end())
            return false;
        std::remove(path.c_str());
        m_files.erase(it);
        // fontconfig cannot drop one application font: start the set again with the others.
        FcConfigAppFontClear(FcConfigGetCurrent());
        for (const std::string& file : m_files)
            FcConfigAppFontAddFile(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(file.c_str()));
        // Text laid out with the removed face must be laid out again.
        ClearLayoutCache();
        return true;
    }

    ~MemoryFonts()
    {
        for (const std::string& file : m_files)
            std::remove(file.c_str());
        // rmdir succeeds only on an empty folder, which is why the files go first.
        if (!m_folder.empty())
            rmdir(m_folder.c_str());
    }

private:
    bool EnsureFolder()
    {
        // The folder is reused while it is still writable. Otherwise a new one is made under
        // TMPDIR, or /tmp when TMPDIR is unset or empty.
        if (!m_folder.empty() && access(m_folder.c_str(), W_OK) == 0)
            return true;
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quillfonts-XXXXXX";
        // mkdtemp replaces the XXXXXX in place, which is why pattern is passed as mutable data.
        if (!mkdtemp(pattern.data()))
            return false;
        m_folder = pattern;
        return true;
    }

    static bool WriteFile(const std::string& path, const void* data, size_t size)
    {
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file)
            return false;
        // A short write or a failed close removes the file, so a truncated font never stays.
        const bool written = std::fwrite(data, 1, size, file) == size;
        if (std::fclose(file) == 0 && written)
            return true;
        std::remove(path.c_str());
        return false;
    }

    std::string m_folder;
    // Paths of live fonts, in order added; Remove uses them to rebuild fontconfig's set.
    std::vector<std::string> m_files;
    // The last serial handed out; handles are these numbers.
    uintptr_t m_serial = 0;
};

MemoryFonts& Fonts()
{
    static MemoryFonts fonts;  // destroyed at exit: the private folder goes with it
    return fonts;
}

}  // namespace

}  // namespace platform

using platform::DeviceContext;

HFONT CreateFontIndirect(const LOGFONTW* font)
{
    // A null record gives a null handle. Other fonts are ordinary objects that can be deleted.
    if (!font)
        return nullptr;
    return static_cast<HFONT>(platform::RegisterGdiObject(std::make_shared<platform::FontObject>(*font)));
}

HFONT CreateFontIndirectW(const LOGFONTW* font)
{
    return CreateFontIndirect(font);
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                 DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                 DWORD pitchAndFamily, LPCWSTR face)
{
    // The arguments are packed into a LOGFONTW, with flag arguments reduced to 0 or 1.
    LOGFONTW font {};
    font.lfHeight = height;
    font.lfWidth = width;
    font.lfEscapement = escapement;
    font.lfOrientation = orientation;
    font.lfWeight = weight;
    font.lfItalic = static_cast<BYTE>(italic != 0);
    font.lfUnderline = static_cast<BYTE>(underline != 0);
    font.lfStrikeOut = static_cast<BYTE>(strikeOut != 0);
    font.lfCharSet = static_cast<BYTE>(charSet);
    font.lfOutPrecision = static_cast<BYTE>(outPrecision);
    font.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    font.lfQuality = static_cast<BYTE>(quality);
    font.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    // A null face leaves the name empty, which the font resolves to "Sans". Longer names are cut
    // to 31 characters.
    if (face)
        std::wcsncpy(font.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirect(&font);
}

BOOL GetTextMetrics(HDC hdc, TEXTMETRICW* metrics)
{
    DeviceContext* dc = DeviceContext::FromHandle(hdc);
    auto font = platform::FontOfDC(dc);
    // FontOfDC falls back to the system font, but a handle naming no DC still fails here.
    if (!dc || !font || !metrics)
        return FALSE;
    std::lock_guard guard(platform::TextLock());
    // Repeated calls for the same font return the copy measured earlier under the same generation.
    if (font->CachedMetrics(platform::FontGeneration(), metrics))
        return TRUE;
    // Measured with the same antialiasing the font draws with, since hinting can change the
    // metrics.
    PangoContext* context = platform::TextContext(font->LogFont().lfQuality != NONANTIALIASED_QUALITY);
    platform::CairoPtr<PangoFontMetrics> owned(pango_context_get_metrics(context, font->Description(), nullptr));
    PangoFontMetrics* fm = owned.get();
    // Rounds to the nearest pixel, with halves going away from zero, so 13.5 pixels gives 14.
    const auto pixels = [](int units) { return static_cast<LONG>(std::lround(units / double(PANGO_SCALE))); };
    *metrics = {};
    metrics->tmAscent = pixels(pango_font_metrics_get_ascent(fm));
    metrics->tmDescent = pixels(pango_font_metrics_get_descent(fm));
    // The sum of the rounded parts, which can be 1 pixel off the rounded cell.
    metrics->tmHeight = metrics->tmAscent + metrics->tmDescent;
    // The description's size is the em in Pango units. With an ascent of 13, a descent of 4 and an
    // em of 16, the internal leading is 1.
    const LONG em = pixels(pango_font_description_get_size(font->Description()));
    metrics->tmInternalLeading = std::max<LONG>(0, metrics->tmHeight - em);
    // The line height beyond the cell, never negative.
    metrics->tmExternalLeading = std::max<LONG>(0, pixels(pango_font_metrics_get_height(fm)) - metrics->tmHeight);
    metrics->tmAveCharWidth = std::max<LONG>(1, pixels(pango_font_metrics_get_approximate_char_width(fm)));
    metrics->tmMaxCharWidth = metrics->tmAveCharWidth;
    // The widest advance comes from the loaded cairo font, rounded up and never below the average.
    // If the font does not load, the average stands.
    if (platform::CairoPtr<PangoFont> loaded { pango_context_load_font(context, font->Description()) }) {
        cairo_font_extents_t extents;
        cairo_scaled_font_extents(pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(loaded.get())), &extents);
        metrics->tmMaxCharWidth = std::max(metrics->tmAveCharWidth, static_cast<LONG>(std::ceil(extents.max_x_advance)));
    }
    const LOGFONTW& lf = font->LogFont();
    // Reports the weight as given, not as clamped for Pango.
    metrics->tmWeight = lf.lfWeight <= 0 ? FW_NORMAL : lf.lfWeight;
    metrics->tmItalic = lf.lfItalic ? 1 : 0;
    metrics->tmUnderlined = lf.lfUnderline ? 1 : 0;
    metrics->tmStruckOut = lf.lfStrikeOut ? 1 : 0;
    metrics->tmCharSet = lf.lfCharSet;
    metrics->tmPitchAndFamily = lf.lfPitchAndFamily;
    metrics->tmFirstChar = 0x20;
    metrics->tmLastChar = 0xFFFC;
    metrics->tmDefaultChar = L'?';
    metrics->tmBreakChar = L' ';
    metrics->tmDigitizedAspectX = metrics->tmDigitizedAspectY = 96;
    // Stored under the current generation so later calls skip the measuring.
    font->CacheMetrics(platform::FontGeneration(), *metrics);
    return TRUE;
}

// A: the ink's start from the pen; B: the ink's width; C: what remains of the advance. A glyph
// without ink (a blank) is all advance: B is the advance, A and C are 0.
BOOL GetCharABCWidths(HDC hdc, UINT first, UINT last, ABC* widths)
{
    DeviceContext* dc = DeviceContext::FromHandle(hdc);
    auto font = platform::FontOfDC(dc);
    // The widths buffer must hold last - first + 1 entries.
    if (!dc || !font || !widths || last < first)
        return FALSE;
    std::lock_guard guard(platform::TextLock());
    // Each code is laid out alone through the layout cache, under the text lock.
    for (UINT c = first; c <= last; ++c) {
        const wchar_t text[1] = { static_cast<wchar_t>(c) };
        platform::LayoutRequest request;
        request.font = font;
        request.text = std::wstring_view(text, 1);
        PangoRectangle ink, logical;
        pango_layout_get_pixel_extents(platform::CachedLayout(request), &ink, &logical);
        ABC& abc = widths[c - first];
        if (ink.width <= 0) {
            abc = { 0, static_cast<UINT>(logical.width), 0 };
            continue;
        }
        abc.abcA = ink.x;
        abc.abcB = static_cast<UINT>(ink.width);
        // A and C can be negative where ink overhangs the pen. With a logical width of 8, ink.x of
        // 1 and an ink width of 9, C is -2.
        abc.abcC = logical.width - ink.x - ink.width;
    }
    return TRUE;
}

HANDLE AddFontMemResourceEx(PVOID data, DWORD size, PVOID, DWORD* count)
{
    // Zeroed first, so every failure reports no faces.
    if (count)
        *count = 0;
    if (!data || size == 0)
        return nullptr;
    return platform::Fonts().Add(data, size, count);
}

BOOL RemoveFontMemResourceEx(HANDLE handle)
{
    // A null handle gives FALSE without touching the font set.
    return handle && platform::Fonts().Remove(handle);
}
