#include "platform/gdi/TextEngine.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace platform {

namespace {

// The skins name Windows faces; each maps to an installed font with the glyphs it needs. CJK
// faces go to the CJK font first (its Latin glyphs match the face's look better than a mix).
constexpr const char* kFontAliases = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <alias binding="same"><family>微软雅黑</family><prefer><family>WenQuanYi Micro Hei</family><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>Microsoft YaHei</family><prefer><family>WenQuanYi Micro Hei</family><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>Microsoft YaHei UI</family><prefer><family>WenQuanYi Micro Hei</family><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>宋体</family><prefer><family>WenQuanYi Micro Hei</family><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>SimSun</family><prefer><family>WenQuanYi Micro Hei</family><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>新宋体</family><prefer><family>WenQuanYi Micro Hei</family><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>黑体</family><prefer><family>WenQuanYi Micro Hei</family><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>SimHei</family><prefer><family>WenQuanYi Micro Hei</family><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>楷体</family><prefer><family>WenQuanYi Micro Hei</family><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>仿宋</family><prefer><family>WenQuanYi Micro Hei</family><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>Arial</family><prefer><family>DejaVu Sans</family><family>WenQuanYi Micro Hei</family></prefer></alias>
  <alias binding="same"><family>Tahoma</family><prefer><family>DejaVu Sans</family><family>WenQuanYi Micro Hei</family></prefer></alias>
  <alias binding="same"><family>Verdana</family><prefer><family>DejaVu Sans</family><family>WenQuanYi Micro Hei</family></prefer></alias>
  <alias binding="same"><family>Segoe UI</family><prefer><family>DejaVu Sans</family><family>WenQuanYi Micro Hei</family></prefer></alias>
  <alias binding="same"><family>Calibri</family><prefer><family>DejaVu Sans</family><family>WenQuanYi Micro Hei</family></prefer></alias>
  <alias binding="same"><family>MS Shell Dlg</family><prefer><family>DejaVu Sans</family><family>WenQuanYi Micro Hei</family></prefer></alias>
  <alias binding="same"><family>MS Shell Dlg 2</family><prefer><family>DejaVu Sans</family><family>WenQuanYi Micro Hei</family></prefer></alias>
  <alias binding="same"><family>Times New Roman</family><prefer><family>DejaVu Serif</family><family>WenQuanYi Micro Hei</family></prefer></alias>
  <alias binding="same"><family>Courier New</family><prefer><family>DejaVu Sans Mono</family><family>WenQuanYi Micro Hei Mono</family></prefer></alias>
  <alias binding="same"><family>Consolas</family><prefer><family>DejaVu Sans Mono</family><family>WenQuanYi Micro Hei Mono</family></prefer></alias>
</fontconfig>
)";

struct TextState {
    PangoFontMap* fontMap = nullptr;
    PangoContext* contexts[2][2] = {};  // [typographic][antialias]
};

PangoContext* MakeContext(PangoFontMap* fontMap, bool antialias, bool typographic)
{
    PangoContext* context = pango_font_map_create_context(fontMap);
    const CairoPtr<cairo_font_options_t> options(cairo_font_options_create());
    cairo_font_options_set_antialias(options.get(), antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_style(options.get(), typographic ? CAIRO_HINT_STYLE_NONE : CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options.get(), typographic ? CAIRO_HINT_METRICS_OFF : CAIRO_HINT_METRICS_ON);
    pango_cairo_context_set_font_options(context, options.get());
    return context;
}

// What shapes a layout: the font's key, the text as given and the request's settings. The cache
// is searched with a view of these, so a hit builds no string. Keys compare by address; the key's
// hash, the font's, only feeds the lookup's hash.
struct LayoutKeyView {
    const std::string* font;
    size_t fontHash;
    std::wstring_view text;
    int width, height;
    uint32_t settings;
};

// Texts are short labels, so the text is hashed here, inline, two characters a step; each step
// folds the high half down so the table's low bits depend on every character.
uint64_t TextHash(std::wstring_view text)
{
    constexpr uint64_t kMultiplier = 0xFF51AFD7ED558CCDull;
    uint64_t h = text.size() * 0x9E3779B97F4A7C15ull;
    size_t i = 0;
    for (; i + 2 <= text.size(); i += 2) {
        uint64_t pair;
        std::memcpy(&pair, text.data() + i, sizeof pair);
        h = (h ^ pair) * kMultiplier;
        h ^= h >> 32;
    }
    if (i < text.size())
        h = (h ^ static_cast<uint32_t>(text[i])) * kMultiplier;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
}

size_t HashOf(const LayoutKeyView& k)
{
    size_t h = TextHash(k.text);
    for (const size_t part : { k.fontHash, size_t(uint32_t(k.width)) << 32 | uint32_t(k.height), size_t(k.settings) })
        h ^= part + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
}

LayoutKeyView KeyOf(const LayoutRequest& r)
{
    const uint32_t settings = uint32_t(r.wrap) | uint32_t(r.wrapLines) << 4 | uint32_t(r.ellipsize) << 5
        | uint32_t(r.alignment) << 8 | uint32_t(r.prefix) << 11 | uint32_t(r.singleLine) << 12 | uint32_t(r.flavor) << 13;
    return { r.font->Key(), r.font->KeyHash(), r.text, r.width, r.height, settings };
}

// A key's text, kept inside the entry when it is short (as labels are), so a lookup compares it
// without going to another block of memory.
class KeyText {
public:
    explicit KeyText(std::wstring_view text) : m_size(text.size())
    {
        if (text.size() > kShort)
            m_long = std::make_unique<wchar_t[]>(text.size());
        std::copy(text.begin(), text.end(), m_long ? m_long.get() : m_short);
    }
    std::wstring_view View() const { return { m_long ? m_long.get() : m_short, m_size }; }

private:
    static constexpr size_t kShort = 12;
    size_t m_size;
    wchar_t m_short[kShort];
    std::unique_ptr<wchar_t[]> m_long;
};

// Least recently used layouts, keyed by everything that shapes them, in an open-addressed table
// of hashes and entries. A frame finds hundreds of layouts: a lookup reads the table, small enough
// to stay in the processor's cache, and then the one entry, which holds its text and what drawing
// asks of its layout. A hit only stamps its entry; the oldest entry is looked for when one must
// go, which only a new layout (far dearer than the search) brings about.
class LayoutCache {
public:
    const LaidOutText* Find(const LayoutKeyView& key, size_t hash)
    {
        for (size_t i = hash & kMask;; i = (i + 1) & kMask) {
            Slot& slot = m_slots[i];
            if (!slot.entry)
                return nullptr;
            if (slot.hash != hash)
                continue;
            // A hit reads all three of the entry's lines: they are asked for together.
            const char* lines = reinterpret_cast<const char*>(slot.entry.get());
            __builtin_prefetch(lines + 64);
            __builtin_prefetch(lines + 128);
            if (slot.entry->Matches(key)) {
                slot.entry->lastUse = ++m_clock;
                return &slot.entry->text;
            }
        }
    }
    const LaidOutText& Add(const LayoutKeyView& key, size_t hash, CairoPtr<PangoLayout> layout)
    {
        if (m_count >= kCapacity)
            Erase(Oldest());
        size_t i = hash & kMask;
        while (m_slots[i].entry)
            i = (i + 1) & kMask;
        m_slots[i] = { hash, std::make_unique<Entry>(key, LaidOutText(std::move(layout)), ++m_clock) };
        ++m_count;
        return m_slots[i].entry->text;
    }
    void Clear()
    {
        for (Slot& slot : m_slots)
            slot = {};
        m_count = 0;
    }

private:
    // Three cache lines, in the order a hit reads them: the key, then what drawing needs.
    struct alignas(64) Entry {
        Entry(const LayoutKeyView& key, LaidOutText laidOut, uint64_t stamp)
            : lastUse(stamp), width(key.width), height(key.height), settings(key.settings),
              keyText(key.text), font(key.font), text(std::move(laidOut))
        {
        }
        bool Matches(const LayoutKeyView& k) const
        {
            return width == k.width && height == k.height && settings == k.settings && font == k.font
                && keyText.View() == k.text;
        }
        uint64_t lastUse;
        int width, height;
        uint32_t settings;
        KeyText keyText;
        const std::string* font;
        LaidOutText text;
    };
    static_assert(sizeof(Entry) <= 3 * 64);
    struct Slot {
        size_t hash = 0;
        std::unique_ptr<Entry> entry;
    };
    static constexpr size_t kCapacity = 1024;
    static constexpr size_t kMask = 2 * kCapacity - 1;  // at most half the slots are taken

    size_t Oldest() const
    {
        size_t oldest = 0;
        uint64_t stamp = UINT64_MAX;
        for (size_t i = 0; i < m_slots.size(); ++i)
            if (m_slots[i].entry && m_slots[i].entry->lastUse < stamp) {
                oldest = i;
                stamp = m_slots[i].entry->lastUse;
            }
        return oldest;
    }
    // Empties slot i and moves later entries of its run back, so no search stops short of them.
    void Erase(size_t i)
    {
        m_slots[i] = {};
        --m_count;
        for (size_t j = (i + 1) & kMask; m_slots[j].entry; j = (j + 1) & kMask) {
            const size_t home = m_slots[j].hash & kMask;
            if (((j - home) & kMask) < ((j - i) & kMask))
                continue;  // its search never passes the emptied slot
            m_slots[i] = std::move(m_slots[j]);
            i = j;
        }
    }

    std::vector<Slot> m_slots = std::vector<Slot>(kMask + 1);
    size_t m_count = 0;
    uint64_t m_clock = 0;
};

LayoutCache& Cache()
{
    static LayoutCache* cache = new LayoutCache;
    return *cache;
}

// Made on first use and kept for the life of the process (text may be drawn until exit).
TextState& State()
{
    static TextState* state = [] {
        FcInit();
        FcConfigParseAndLoadFromMemory(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(kFontAliases), FcTrue);
        auto* made = new TextState;
        made->fontMap = pango_cairo_font_map_new();
        for (int typographic = 0; typographic < 2; ++typographic)
            for (int antialias = 0; antialias < 2; ++antialias)
                made->contexts[typographic][antialias] = MakeContext(made->fontMap, antialias, typographic);
        return made;
    }();
    return *state;
}

// The text as Pango gets it, with the prefix marks taken out (their byte offsets returned).
std::string PrepareText(const LayoutRequest& request, std::vector<std::pair<int, int>>* underlined)
{
    std::string out;
    out.reserve(request.text.size());
    const std::wstring_view text = request.text;
    for (size_t i = 0; i < text.size(); ++i) {
        wchar_t c = text[i];
        if (c == 0)
            c = L' ';  // Pango stops at a 0 byte; GDI draws the character cell
        if (request.singleLine && (c == L'\r' || c == L'\n'))
            c = L' ';
        if (request.prefix && c == L'&' && i + 1 < text.size()) {
            ++i;
            const int start = static_cast<int>(out.size());
            AppendUtf8(out, static_cast<char32_t>(text[i]));
            if (text[i] != L'&')
                underlined->emplace_back(start, static_cast<int>(out.size()));
            continue;
        }
        if (!request.singleLine && c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')
            continue;  // CR LF is one break
        AppendUtf8(out, static_cast<char32_t>(c));
    }
    return out;
}

CairoPtr<PangoAttrList> FontAttributes(const FontObject& font, const std::vector<std::pair<int, int>>& underlined)
{
    CairoPtr<PangoAttrList> owned(pango_attr_list_new());
    PangoAttrList* attrs = owned.get();
    if (font.LogFont().lfUnderline)
        pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (font.LogFont().lfStrikeOut)
        pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
    for (const auto& [start, end] : underlined) {
        PangoAttribute* attr = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
        attr->start_index = start;
        attr->end_index = end;
        pango_attr_list_insert(attrs, attr);
    }
    return owned;
}

}  // namespace

std::recursive_mutex& TextLock()
{
    static std::recursive_mutex* lock = new std::recursive_mutex;
    return *lock;
}

PangoContext* TextContext(bool antialias, bool typographic)
{
    return State().contexts[typographic][antialias];
}

std::wstring_view WideView(LPCWSTR text, int count)
{
    if (!text)
        return {};
    return count < 0 ? std::wstring_view(text) : std::wstring_view(text, static_cast<size_t>(count));
}

const LaidOutText& CachedText(const LayoutRequest& request)
{
    const LayoutKeyView key = KeyOf(request);
    const size_t hash = HashOf(key);
    if (const LaidOutText* found = Cache().Find(key, hash))
        return *found;
    std::vector<std::pair<int, int>> underlined;
    const std::string utf8 = PrepareText(request, &underlined);
    const FontObject& font = *request.font;
    const bool typographic = request.flavor != TextFlavor::Gdi;
    const bool antialias = typographic ? request.flavor == TextFlavor::Smooth : font.LogFont().lfQuality != NONANTIALIASED_QUALITY;
    CairoPtr<PangoLayout> owned(pango_layout_new(TextContext(antialias, typographic)));
    PangoLayout* layout = owned.get();
    pango_layout_set_font_description(layout, font.Description());
    pango_layout_set_attributes(layout, FontAttributes(font, underlined).get());
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
    pango_layout_set_alignment(layout, request.alignment);
    // Without a width Pango aligns the lines among themselves; the caller places the block.
    if (request.width >= 0 && (request.wrapLines || request.ellipsize != PANGO_ELLIPSIZE_NONE))
        pango_layout_set_width(layout, std::max(1, request.width) * PANGO_SCALE);
    if (request.wrapLines)
        pango_layout_set_wrap(layout, request.wrap);
    pango_layout_set_ellipsize(layout, request.ellipsize);
    if (request.ellipsize != PANGO_ELLIPSIZE_NONE)
        pango_layout_set_height(layout, request.wrapLines && request.height >= 0 ? request.height * PANGO_SCALE : -1);
    return Cache().Add(key, hash, std::move(owned));
}

PangoLayout* CachedLayout(const LayoutRequest& request)
{
    return CachedText(request).Layout();
}

namespace {

unsigned g_fontGeneration = 1;  // guarded by the text lock

int64_t g_maxMaskPixels = 64 * 1024;  // guarded by the text lock
// The ink is kept on the layout under a quark: found by number, not by comparing names.
GQuark InkQuark()
{
    static const GQuark quark = g_quark_from_static_string("quill-ink-mask");
    return quark;
}

}  // namespace

struct Ink {
    CairoPtr<cairo_surface_t> mask;
    PangoRectangle extents {};
};

namespace {

void FreeInk(gpointer data)
{
    delete static_cast<Ink*>(data);
}

// The layout's coverage over the ink rectangle `e`.
CairoPtr<cairo_surface_t> RenderMask(PangoLayout* layout, const PangoRectangle& e)
{
    CairoPtr<cairo_surface_t> mask(cairo_image_surface_create(CAIRO_FORMAT_A8, e.width, e.height));
    {
        const CairoPtr<cairo_t> cr(cairo_create(mask.get()));
        cairo_move_to(cr.get(), -e.x, -e.y);
        pango_cairo_show_layout(cr.get(), layout);
    }
    cairo_surface_flush(mask.get());
    return mask;
}

// The layout's coverage over its ink rectangle, made on first use; a layout too large (or with no
// ink) keeps an entry without a mask so it is measured once.
const Ink& InkOf(PangoLayout* layout)
{
    if (auto* ink = static_cast<Ink*>(g_object_get_qdata(G_OBJECT(layout), InkQuark())))
        return *ink;
    auto* ink = new Ink;
    pango_layout_get_pixel_extents(layout, &ink->extents, nullptr);
    const PangoRectangle& e = ink->extents;
    if (e.width > 0 && e.height > 0 && static_cast<int64_t>(e.width) * e.height <= g_maxMaskPixels) {
        ink->mask = RenderMask(layout, e);
    }
    g_object_set_qdata_full(G_OBJECT(layout), InkQuark(), ink, FreeInk);
    return *ink;
}

void ShowGlyphs(cairo_t* cr, PangoLayout* layout, int x, int y)
{
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
}

bool TranslatesByWholePixels(cairo_t* cr, int x, int y)
{
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (m.xx != 1 || m.yy != 1 || m.xy != 0 || m.yx != 0)
        return false;
    const double dx = m.x0 + x, dy = m.y0 + y;
    return dx == static_cast<double>(static_cast<int64_t>(dx)) && dy == static_cast<double>(static_cast<int64_t>(dy));
}

}  // namespace

unsigned FontGeneration()
{
    return g_fontGeneration;
}

void ShowLayout(cairo_t* cr, PangoLayout* layout, int x, int y)
{
    if (!TranslatesByWholePixels(cr, x, y)) {
        ShowGlyphs(cr, layout, x, y);
        return;
    }
    const Ink& ink = InkOf(layout);
    if (ink.mask)
        cairo_mask_surface(cr, ink.mask.get(), x + ink.extents.x, y + ink.extents.y);
    else if (ink.extents.width > 0 && ink.extents.height > 0)
        ShowGlyphs(cr, layout, x, y);
}

cairo_surface_t* InkMask(PangoLayout* layout, PangoRectangle* extents)
{
    const Ink& ink = InkOf(layout);
    *extents = ink.extents;
    return ink.mask.get();
}

LaidOutText::LaidOutText(CairoPtr<PangoLayout> layout) : m_layout(std::move(layout))
{
    pango_layout_get_pixel_extents(m_layout.get(), nullptr, &m_logical);
}

const unsigned char* LaidOutText::MaskPixels(PangoRectangle* extents, int* stride) const
{
    if (!m_inkFound) {
        const Ink& ink = InkOf(m_layout.get());
        m_inkExtents = ink.extents;
        m_maskPixels = ink.mask ? cairo_image_surface_get_data(ink.mask.get()) : nullptr;
        m_maskStride = ink.mask ? cairo_image_surface_get_stride(ink.mask.get()) : 0;
        m_inkFound = true;
    }
    *extents = m_inkExtents;
    *stride = m_maskStride;
    return m_maskPixels;
}

int64_t SetInkMaskLimit(int64_t pixels)
{
    std::lock_guard guard(TextLock());
    const int64_t old = g_maxMaskPixels;
    g_maxMaskPixels = pixels;
    return old;
}

void ClearLayoutCache()
{
    std::lock_guard guard(TextLock());
    ++g_fontGeneration;
    Cache().Clear();
    pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(State().fontMap));
}

}  // namespace platform

// fontconfig keeps its patterns' pointers as offsets, which LeakSanitizer cannot follow, so the
// font database it holds for the whole run would be reported as lost. libVLC's plugins keep
// process-long state that is unreachable once their modules are unloaded, and the EBML library
// under its Matroska reader loses a string when a damaged file's header fails to read. Sanitizer
// builds only ask.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libvlccore.so\nleak:libebml.so\n";
}
