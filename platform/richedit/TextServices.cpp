/*
 * Implements a windowless rich edit service over a TextDocument for an ITextHost, which supplies
 * properties, the DC, caret, scroll bars, capture and notifications. TxSendMessage routes window
 * and EM_ messages to helpers for editing, selection, scrolling, formats and streams. Edits pass
 * through ReplaceSelection, then Apply, which changes the document and records undo, then Changed,
 * which refreshes scroll bars, scroll, caret and paint and sends EN_CHANGE. Laid builds each
 * paragraph's Pango layout on demand and caches it with byteOf, a map from character to UTF-8 byte
 * offsets. Any change to fonts, wrap width, zoom, masking or alignment drops those layouts.
 */
#include "platform/richedit/TextServices.h"

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/ScopedCairoState.h"
#include "platform/gdi/TextEngine.h"
#include "platform/richedit/RichTextStream.h"

#include <algorithm>
#include <cwctype>
#include <mutex>

const GUID IID_IUnknown = { 0x00000000, 0x0000, 0x0000, { 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46 } };
const GUID IID_ITextHost = { 0xC5BDD8D0, 0xD26E, 0x11CE, { 0xA8, 0x9E, 0x00, 0xAA, 0x00, 0x6C, 0xAD, 0xC5 } };
const GUID IID_ITextServices = { 0x8D33F740, 0xCF58, 0x11CE, { 0xA8, 0x9D, 0x00, 0xAA, 0x00, 0x6C, 0xAD, 0xC5 } };

namespace platform::richedit {

namespace {

// Drawn in place of every character in password mode when the host gives no password character.
constexpr wchar_t kBullet = 0x25CF;
// The length limit when the host reports none, and after EM_LIMITTEXT or EM_EXLIMITTEXT with a
// limit of 0 or less.
constexpr LONG kDefaultLimit = 32767;

// Word moves and double-click selection stop where the class changes between neighbouring
// characters.
enum class CharClass { Space, Word, Mark };

// Classes: '\r' and whitespace are Space; '_', letters, digits and any code unit from 0x2E80 up
// are Word; the rest are Mark. So "foo.bar" forms three runs.
CharClass ClassOf(wchar_t c)
{
    if (c == L'\r' || std::iswspace(static_cast<wint_t>(c)))
        return CharClass::Space;
    if (c == L'_' || c >= 0x2E80 || std::iswalnum(static_cast<wint_t>(c)))
        return CharClass::Word;
    return CharClass::Mark;
}

int CharOfByte(const std::vector<int>& byteOf, int byte)
{
    // byteOf is ascending, so the last entry not above `byte` is the character holding it. With
    // byteOf {0,1,3,4}, byte 2 gives upper_bound at index 2, so the result is character 1.
    auto it = std::upper_bound(byteOf.begin(), byteOf.end(), byte);
    return static_cast<int>(it - byteOf.begin()) - 1;
}

PangoAlignment PangoAlign(WORD align)
{
    // Any other alignment value, justify included, lays out left.
    return align == PFA_CENTER ? PANGO_ALIGN_CENTER : align == PFA_RIGHT ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT;
}

void CopyOut(const std::wstring& text, LPWSTR buffer)
{
    // The buffer must have room for the text plus a terminating zero.
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
}

}  // namespace

TextServices::TextServices(ITextHost* host) : m_host(host)
{
    // Host properties are read at once; they are read again on in-place activation and on
    // property-bit changes.
    ReadHost();
}

TextServices::~TextServices() = default;

// ---- IUnknown ----------------------------------------------------------------------------------

HRESULT TextServices::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_INVALIDARG;
    // Both identifiers hand out the same ITextServices pointer, with a reference added for the
    // caller; any other identifier, ITextHost included, gets E_NOINTERFACE.
    if (riid == IID_ITextServices || riid == IID_IUnknown) {
        *object = static_cast<ITextServices*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG TextServices::AddRef()
{
    return ++m_refs;
}

ULONG TextServices::Release()
{
    // The count is copied before the delete, so nothing is read from the freed object.
    const ULONG left = --m_refs;
    if (left == 0)
        delete this;
    return left;
}

// ---- Host properties ---------------------------------------------------------------------------

void TextServices::ReadHost()
{
    DWORD bits = 0;
    // Asks for every property bit at once. Values the host fails to give keep their previous
    // state: the length limit, the client rectangle and, if the host leaves them alone, the scroll
    // bars, background style and password character.
    m_host->TxGetPropertyBits(0xFFFFFFFF, &bits);
    m_bits = bits;
    DWORD limit = kDefaultLimit;
    if (SUCCEEDED(m_host->TxGetMaxLength(&limit)))
        m_maxLength = limit;
    m_host->TxGetScrollBars(&m_scrollBars);
    TXTBACKSTYLE style = TXTBACK_TRANSPARENT;
    m_host->TxGetBackStyle(&style);
    m_opaque = style == TXTBACK_OPAQUE;
    m_host->TxGetPasswordChar(&m_password);
    // The DPI is read here only; Describe scales every font by it.
    m_dpi = Dpi();
    RECT client {};
    if (SUCCEEDED(m_host->TxGetClientRect(&client)))
        m_client = client;
    ReadDefaultFormats();
}

void TextServices::ReadDefaultFormats()
{
    const CHARFORMAT2W* cf = nullptr;
    // Only the fields named in dwMask replace those of format 0.
    if (SUCCEEDED(m_host->TxGetCharFormat(&cf)) && cf) {
        CharFormat format = m_doc.Format(0);
        if (cf->dwMask & CFM_FACE)
            format.face.assign(cf->szFaceName, wcsnlen(cf->szFaceName, LF_FACESIZE));
        if (cf->dwMask & CFM_SIZE)
            format.height = cf->yHeight;
        const DWORD effects = CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE | CFE_STRIKEOUT;
        // If effects hold bold and italic and the host masks bold and underline with only
        // underline set, the result is italic and underline.
        format.effects = (format.effects & ~(cf->dwMask & effects)) | (cf->dwEffects & cf->dwMask & effects);
        // CFE_AUTOCOLOR takes the system window-text colour in place of crTextColor.
        if (cf->dwMask & CFM_COLOR)
            format.color = (cf->dwEffects & CFE_AUTOCOLOR) ? m_host->TxGetSysColor(COLOR_WINDOWTEXT) : cf->crTextColor;
        if (cf->dwMask & CFM_CHARSET)
            format.charSet = cf->bCharSet;
        format.pitchAndFamily = cf->bPitchAndFamily;
        m_doc.SetDefaultFormat(format);
    }
    const PARAFORMAT2* pf = nullptr;
    // An alignment change drops every layout, because Laid builds the alignment into each one.
    if (SUCCEEDED(m_host->TxGetParaFormat(&pf)) && pf && (pf->dwMask & PFM_ALIGNMENT) && pf->wAlignment != m_defaultAlign) {
        m_defaultAlign = pf->wAlignment;
        m_doc.DropLayouts();
    }
}

int TextServices::Dpi() const
{
    HDC dc = m_host->TxGetDC();
    // Uses LOGPIXELSY of the host's DC, and 96 when there is no DC or the answer is not positive;
    // the DC is handed back either way.
    const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    m_host->TxReleaseDC(dc);
    return dpi > 0 ? dpi : 96;
}

// ---- Editing -----------------------------------------------------------------------------------

bool TextServices::ReplaceSelection(std::wstring_view text, Origin origin, bool canUndo, bool typing)
{
    // Read-only mode blocks user edits only; program edits such as EM_REPLACESEL and TxSetText
    // still go through.
    if (origin == Origin::User && Has(TXTBIT_READONLY))
        return false;
    std::wstring clean = NormalizeBreaks(text);
    if (!MultiLine())
        clean.resize(std::min(clean.size(), clean.find(L'\r')));
    const int from = SelMin(), to = SelMax();
    const LONG kept = m_doc.Length() - (to - from);
    // Room is the limit minus the text left outside the selection: limit 10, length 8, selection 2
    // leaves room 4, so "abcdef" inserts as "abcd". A limit below the kept length gives 0.
    const size_t room = static_cast<size_t>(std::max<LONG>(0, static_cast<LONG>(m_maxLength) - kept));
    if (clean.size() > room)
        clean.resize(room);
    // Inserting nothing over an empty selection changes nothing. A program call still counts as a
    // change and returns true; a user edit returns false.
    if (clean.empty() && from == to) {
        if (origin == Origin::Program)
            Changed();
        return origin == Origin::Program;
    }
    // New text takes the format found at the start of the selection; paragraph breaks get format
    // 0.
    const uint16_t format = m_doc.FormatAt(from);
    Piece insert { clean, std::vector<uint16_t>(clean.size(), format) };
    for (size_t i = 0; i < clean.size(); ++i)
        if (clean[i] == L'\r')
            insert.formats[i] = 0;
    Apply(from, to, insert, canUndo, typing);
    // The selection collapses to just after the inserted text.
    m_anchor = m_caret = from + static_cast<int>(clean.size());
    Changed();
    return true;
}

void TextServices::Apply(int from, int to, const Piece& insert, bool canUndo, bool typing)
{
    // Any new edit clears redo. A non-undoable edit also wipes the undo history and closes any
    // typing group.
    Piece removed = m_doc.Replace(from, to, insert);
    m_redo.clear();
    if (!canUndo) {
        m_undo.clear();
        m_undoOpen = false;
        return;
    }
    // Typed characters join the last step when that step was typing, nothing was removed and the
    // new text starts where its inserted text ends: "a" at 5 then "b" at 6 give 5 + 1 == 6, so one
    // step inserts "ab".
    const bool joins = typing && m_undoOpen && !m_undo.empty() && m_undo.back().typing && removed.text.empty()
        && m_undo.back().at + static_cast<int>(m_undo.back().inserted.text.size()) == from;
    if (joins) {
        m_undo.back().inserted.text += insert.text;
        m_undo.back().inserted.formats.insert(m_undo.back().inserted.formats.end(), insert.formats.begin(),
                                              insert.formats.end());
    } else {
        PushUndo({ from, std::move(removed), insert, typing });
    }
    // A later typed character joins only if it follows a typing edit directly; Select, Undo and
    // Redo close the group too.
    m_undoOpen = typing;
}

void TextServices::PushUndo(UndoStep step)
{
    // A limit of 0 turns recording off; beyond the limit the oldest step is dropped.
    if (m_undoLimit == 0)
        return;
    m_undo.push_back(std::move(step));
    if (m_undo.size() > m_undoLimit)
        m_undo.erase(m_undo.begin());
}

void TextServices::Changed()
{
    m_modified = true;
    // Forgets the column kept for up and down moves, so the next one starts from the new caret.
    m_goalX = -1;
    // Scroll bars come first, so that ScrollToCaret clamps against the new content size; the caret
    // is then placed with the final scroll.
    UpdateScrollBars();
    ScrollToCaret();
    PlaceCaret();
    Invalidate();
    if (m_eventMask & ENM_CHANGE)
        m_host->TxNotify(EN_CHANGE, nullptr);
}

void TextServices::Select(int anchor, int caret, bool keepGoal)
{
    const int length = m_doc.Length();
    // Both ends are clamped to [0, length]; the anchor may lie after the caret for a backward
    // selection.
    anchor = std::clamp(anchor, 0, length);
    caret = std::clamp(caret, 0, length);
    // Every call closes a typing undo group, even one that leaves the selection as it was.
    m_undoOpen = false;
    if (!keepGoal)
        m_goalX = -1;
    // An unchanged selection skips the scroll, repaint and EN_SELCHANGE.
    if (anchor == m_anchor && caret == m_caret)
        return;
    m_anchor = anchor;
    m_caret = caret;
    ScrollToCaret();
    PlaceCaret();
    Invalidate();
    if (m_eventMask & ENM_SELCHANGE) {
        SELCHANGE change {};
        change.nmhdr.code = EN_SELCHANGE;
        change.chrg = { SelMin(), SelMax() };
        change.seltyp = SelMin() == SelMax() ? SEL_EMPTY : SEL_TEXT;
        m_host->TxNotify(EN_SELCHANGE, &change);
    }
}

bool TextServices::Undo()
{
    if (m_undo.empty())
        return false;
    UndoStep step = std::move(m_undo.back());
    m_undo.pop_back();
    // Puts the removed text back over the inserted text and selects it. A step at 3 that removed
    // "xy" and inserted "abc" turns 3..6 back into "xy" and selects 3..5.
    m_doc.Replace(step.at, step.at + static_cast<int>(step.inserted.text.size()), step.removed);
    m_anchor = step.at;
    m_caret = step.at + static_cast<int>(step.removed.text.size());
    m_redo.push_back(std::move(step));
    m_undoOpen = false;
    Changed();
    return true;
}

bool TextServices::Redo()
{
    if (m_redo.empty())
        return false;
    UndoStep step = std::move(m_redo.back());
    m_redo.pop_back();
    // The inverse of Undo; the caret lands after the inserted text, with no selection.
    m_doc.Replace(step.at, step.at + static_cast<int>(step.removed.text.size()), step.inserted);
    m_anchor = m_caret = step.at + static_cast<int>(step.inserted.text.size());
    m_undo.push_back(std::move(step));
    m_undoOpen = false;
    Changed();
    return true;
}

int TextServices::MoveWord(int from, bool forward) const
{
    const int length = m_doc.Length();
    // Positions outside the text read as '\r', a Space, so the scans stop at both ends.
    auto at = [this](int cp) {
        const std::wstring c = m_doc.Text(cp, cp + 1);
        return ClassOf(c.empty() ? L'\r' : c[0]);
    };
    int cp = from;
    // Forward: skip the rest of the current run unless it is space, then any spaces. In "foo  bar"
    // from 1 this skips "oo" to 3, then the spaces to 5.
    if (forward) {
        if (cp >= length)
            return length;
        const CharClass first = at(cp);
        while (cp < length && first != CharClass::Space && at(cp) == first)
            ++cp;
        while (cp < length && at(cp) == CharClass::Space)
            ++cp;
        return cp == from ? cp + 1 : cp;
    }
    // Backward: skip the spaces behind, then the run of whatever class comes before them. From 5
    // in "foo  bar" this returns 0.
    while (cp > 0 && at(cp - 1) == CharClass::Space)
        --cp;
    if (cp == 0)
        return 0;
    const CharClass word = at(cp - 1);
    while (cp > 0 && at(cp - 1) == word)
        --cp;
    return cp;
}

void TextServices::SelectWordAt(int cp)
{
    const int length = m_doc.Length();
    if (length == 0)
        return;
    // A position at or past the end probes the last character, so a click past the text selects
    // the last run.
    const int probe = std::min(cp, length - 1);
    auto at = [this](int i) {
        const std::wstring c = m_doc.Text(i, i + 1);
        return ClassOf(c.empty() ? L'\r' : c[0]);
    };
    const CharClass kind = at(probe);
    // Grows one run of the probe's class both ways; a run of spaces is selected as a run too.
    int start = probe, end = probe + 1;
    while (start > 0 && at(start - 1) == kind)
        --start;
    while (end < length && at(end) == kind)
        ++end;
    Select(start, end);
}

bool TextServices::Copy() const
{
    // Nothing is copied with an empty selection or in password mode; the copied text has CRLF
    // breaks, the flag GetTextEx passes for GT_USECRLF.
    if (SelMin() == SelMax() || Has(TXTBIT_USEPASSWORD))
        return false;
    const std::wstring text = m_doc.Text(SelMin(), SelMax(), true);
    if (!OpenClipboard(nullptr))
        return false;
    EmptyClipboard();
    SetClipboardData(CF_UNICODETEXT, const_cast<wchar_t*>(text.c_str()));
    CloseClipboard();
    return true;
}

bool TextServices::Paste()
{
    // Read-only mode refuses before the clipboard is opened.
    if (Has(TXTBIT_READONLY) || !OpenClipboard(nullptr))
        return false;
    const auto* data = static_cast<const wchar_t*>(GetClipboardData(CF_UNICODETEXT));
    // The text is copied before CloseClipboard, since the clipboard's data is only good while it
    // is open.
    const std::wstring text = data ? data : L"";
    CloseClipboard();
    // A paste is a user edit that can be undone, and it never joins a typing group.
    return !text.empty() && ReplaceSelection(text, Origin::User, true);
}

// ---- Layout ------------------------------------------------------------------------------------

CairoPtr<PangoFontDescription> TextServices::Describe(const CharFormat& format) const
{
    CairoPtr<PangoFontDescription> owned(pango_font_description_new());
    PangoFontDescription* description = owned.get();
    // The converted face lives until the end of the call, which is long enough for Pango to read
    // it; an empty face becomes "Sans".
    pango_font_description_set_family(description, format.face.empty() ? "Sans" : WideToUtf8(format.face).c_str());
    // Heights are in twips. The default of 180 twips at 96 DPI gives 180 * 96 / 1440 = 12 pixels,
    // and zoom 3/2 makes that 18; the size never falls below 1 pixel.
    double pixels = (format.height > 0 ? format.height : 180) * m_dpi / 1440.0;
    if (m_zoomNum > 0 && m_zoomDen > 0)
        pixels = pixels * m_zoomNum / m_zoomDen;
    pango_font_description_set_absolute_size(description, std::max(1.0, pixels) * PANGO_SCALE);
    pango_font_description_set_weight(description, (format.effects & CFE_BOLD) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(description, (format.effects & CFE_ITALIC) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return owned;
}

Paragraph& TextServices::Laid(int index)
{
    Paragraph& p = m_doc.ParagraphAt(index);
    // A cached layout is reused until something resets it or drops all layouts.
    if (p.layout)
        return p;
    // Pango work here, as everywhere in this file, runs under TextLock.
    std::lock_guard guard(TextLock());
    std::string utf8;
    utf8.reserve(p.text.size());
    // There is one entry per character plus one for the end, so the end-of-paragraph offset maps
    // to the total byte length.
    p.byteOf.resize(p.text.size() + 1);
    const bool masked = Has(TXTBIT_USEPASSWORD);
    for (size_t i = 0; i < p.text.size(); ++i) {
        p.byteOf[i] = static_cast<int>(utf8.size());
        // Masking swaps every character for one symbol, so the layout never holds the real text;
        // NUL lays out as a space.
        wchar_t c = masked ? (m_password ? m_password : kBullet) : p.text[i];
        AppendUtf8(utf8, static_cast<char32_t>(c == 0 ? L' ' : c));
    }
    p.byteOf[p.text.size()] = static_cast<int>(utf8.size());

    LayoutPtr owned(pango_layout_new(TextContext(true)));
    PangoLayout* layout = owned.get();
    const CharFormat& base = m_doc.Format(0);
    pango_layout_set_font_description(layout, Describe(base).get());
    const CairoPtr<PangoAttrList> ownedAttrs(pango_attr_list_new());
    PangoAttrList* attrs = ownedAttrs.get();
    auto addEffects = [&](const CharFormat& format, guint start, guint end) {
        if (format.effects & CFE_UNDERLINE) {
            PangoAttribute* a = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
            a->start_index = start, a->end_index = end;
            pango_attr_list_insert(attrs, a);
        }
        if (format.effects & CFE_STRIKEOUT) {
            PangoAttribute* a = pango_attr_strikethrough_new(TRUE);
            a->start_index = start, a->end_index = end;
            pango_attr_list_insert(attrs, a);
        }
    };
    // The default format's underline and strikeout cover the whole paragraph; the layout's base
    // font carries its face and size.
    addEffects(base, 0, static_cast<guint>(utf8.size()));
    // Walks runs of equal format index. Formats {0,0,3,3,3,0} give [0,2), which is skipped, then
    // [2,5), which gets format 3's font, colour and effects, then [5,6), which is skipped.
    // Format-0 text takes its colour from the Cairo source in DrawParagraph.
    for (size_t i = 0; i < p.formats.size();) {
        size_t j = i;
        while (j < p.formats.size() && p.formats[j] == p.formats[i])
            ++j;
        if (p.formats[i] != 0) {
            const CharFormat& run = m_doc.Format(p.formats[i]);
            const guint start = static_cast<guint>(p.byteOf[i]), end = static_cast<guint>(p.byteOf[j]);
            PangoAttribute* font = pango_attr_font_desc_new(Describe(run).get());
            font->start_index = start, font->end_index = end;
            pango_attr_list_insert(attrs, font);
            // Multiplying by 257 spreads 0..255 over Pango's 0..65535, since 255 * 257 = 65535.
            PangoAttribute* color = pango_attr_foreground_new(GetRValue(run.color) * 257, GetGValue(run.color) * 257,
                                                              GetBValue(run.color) * 257);
            color->start_index = start, color->end_index = end;
            pango_attr_list_insert(attrs, color);
            addEffects(run, start, end);
        }
        i = j;
    }
    // Pango keeps its own reference to the list, so the local owner may release it.
    pango_layout_set_attributes(layout, attrs);
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
    pango_layout_set_alignment(layout, PangoAlign(p.align ? p.align : m_defaultAlign));
    // A wrapping layout is given the client width, at least 1 pixel, and handles its own
    // alignment; otherwise XOffset aligns the paragraph by hand.
    if (Wraps()) {
        pango_layout_set_width(layout, std::max(1, ClientWidth()) * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    }
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    p.height = logical.height;
    // The width runs to the right edge of the logical rectangle, its x offset included.
    p.width = logical.x + logical.width;
    p.layout = std::move(owned);
    return p;
}

int TextServices::ContentHeight()
{
    int height = 0;
    // Lays out every paragraph that is not cached yet.
    for (int i = 0; i < m_doc.ParagraphCount(); ++i)
        height += Laid(i).height;
    return height;
}

int TextServices::ContentWidth()
{
    int width = 0;
    for (int i = 0; i < m_doc.ParagraphCount(); ++i)
        width = std::max(width, Laid(i).width);
    return width;
}

int TextServices::ParagraphTop(int index)
{
    int top = 0;
    // Sums the heights of the paragraphs above; this costs one pass over them per call.
    for (int i = 0; i < index; ++i)
        top += Laid(i).height;
    return top;
}

int TextServices::XOffset(int index)
{
    const Paragraph& p = Laid(index);
    const WORD align = p.align ? p.align : m_defaultAlign;
    // Aligns by hand only when not wrapping and narrower than the client: client 200, paragraph
    // 120, centred gives 40.
    const int room = ClientWidth() - p.width;
    if (Wraps() || room <= 0)
        return 0;
    return align == PFA_CENTER ? room / 2 : align == PFA_RIGHT ? room : 0;
}

int TextServices::LineHeight()
{
    // The height of the caret's line, at least 1; it is the step for line scrolling and wheel
    // scrolling.
    const RECT box = CaretBox(m_caret);
    return std::max<LONG>(1, box.bottom - box.top);
}

RECT TextServices::CaretBox(int cp)
{
    const TextDocument::Position at = m_doc.Locate(cp);
    Paragraph& p = Laid(at.paragraph);
    PangoRectangle strong;
    {
        std::lock_guard guard(TextLock());
        // Uses the strong cursor. The box is in content coordinates, without the client origin or
        // scrolling, and 1 pixel wide.
        pango_layout_get_cursor_pos(p.layout.get(), p.byteOf[static_cast<size_t>(at.offset)], &strong, nullptr);
    }
    const int x = XOffset(at.paragraph) + PANGO_PIXELS(strong.x);
    const int y = ParagraphTop(at.paragraph) + PANGO_PIXELS(strong.y);
    return { x, y, x + 1, y + std::max(1, PANGO_PIXELS(strong.height)) };
}

int TextServices::HitTest(POINT client)
{
    // Moves the client point into content coordinates. The paragraph walk stops at the last
    // paragraph, so points below the text fall into it, and y above the paragraph is clamped to 0.
    const int x = client.x - m_client.left + m_scrollX;
    const int y = client.y - m_client.top + m_scrollY;
    int top = 0, index = 0;
    for (; index < m_doc.ParagraphCount() - 1; ++index) {
        const int height = Laid(index).height;
        if (y < top + height)
            break;
        top += height;
    }
    Paragraph& p = Laid(index);
    int byte = 0, trailing = 0;
    {
        std::lock_guard guard(TextLock());
        pango_layout_xy_to_index(p.layout.get(), (x - XOffset(index)) * PANGO_SCALE, std::max(0, y - top) * PANGO_SCALE,
                                 &byte, &trailing);
    }
    // `trailing` counts the characters past the hit one, so a hit on the right half of a character
    // gives the next offset; the result is kept within the paragraph.
    const int offset = std::min(CharOfByte(p.byteOf, byte) + trailing, static_cast<int>(p.text.size()));
    return m_doc.StartOf(index) + std::max(0, offset);
}

int TextServices::DisplayLineCount()
{
    int count = 0;
    std::lock_guard guard(TextLock());
    for (int i = 0; i < m_doc.ParagraphCount(); ++i)
        count += pango_layout_get_line_count(Laid(i).layout.get());
    return count;
}

int TextServices::DisplayLineStart(int line)
{
    // Lines are counted across paragraphs; a negative line, or one past the last, gives -1.
    if (line < 0)
        return -1;
    std::lock_guard guard(TextLock());
    for (int i = 0; i < m_doc.ParagraphCount(); ++i) {
        Paragraph& p = Laid(i);
        const int lines = pango_layout_get_line_count(p.layout.get());
        if (line < lines) {
            PangoLayoutLine* l = pango_layout_get_line_readonly(p.layout.get(), line);
            return m_doc.StartOf(i) + CharOfByte(p.byteOf, l->start_index);
        }
        line -= lines;
    }
    return -1;
}

int TextServices::DisplayLineOf(int cp)
{
    const TextDocument::Position at = m_doc.Locate(cp);
    std::lock_guard guard(TextLock());
    int line = 0;
    for (int i = 0; i < at.paragraph; ++i)
        line += pango_layout_get_line_count(Laid(i).layout.get());
    Paragraph& p = Laid(at.paragraph);
    int inner = 0, x = 0;
    // The line within the paragraph, added to the lines of every paragraph before it.
    pango_layout_index_to_line_x(p.layout.get(), p.byteOf[static_cast<size_t>(at.offset)], FALSE, &inner, &x);
    return line + inner;
}

void TextServices::ScrollToCaret()
{
    // A client area with no size is never scrolled.
    if (ClientHeight() == 0 || ClientWidth() == 0)
        return;
    const RECT box = CaretBox(m_caret);
    int x = m_scrollX, y = m_scrollY;
    // Scrolls just far enough to show the caret box: client height 100, scroll 0, box 120..135
    // gives y = 35.
    if (box.top < y)
        y = box.top;
    else if (box.bottom > y + ClientHeight())
        y = box.bottom - ClientHeight();
    if (!Wraps()) {
        if (box.left < x)
            x = box.left;
        else if (box.right > x + ClientWidth())
            x = box.right - ClientWidth();
    }
    SetScroll(x, y);
}

void TextServices::SetScroll(int x, int y)
{
    // Horizontal scrolling is off while wrapping. Its range has one extra pixel for the caret at
    // the line end: content 300 and client 200 allow x up to 101.
    x = Wraps() ? 0 : std::clamp(x, 0, std::max(0, ContentWidth() + 1 - ClientWidth()));
    y = std::clamp(y, 0, std::max(0, ContentHeight() - ClientHeight()));
    if (x == m_scrollX && y == m_scrollY)
        return;
    const bool vertical = y != m_scrollY, horizontal = x != m_scrollX;
    m_scrollX = x;
    m_scrollY = y;
    // The host's bars are told only once UpdateScrollBars has made them.
    if (vertical && m_vbarMade)
        m_host->TxSetScrollPos(SB_VERT, y, TRUE);
    if (horizontal && m_hbarMade)
        m_host->TxSetScrollPos(SB_HORZ, x, TRUE);
    PlaceCaret();
    Invalidate();
}

void TextServices::UpdateScrollBars()
{
    // Scroll bars are kept only while in place.
    if (!m_inPlace)
        return;
    if (MultiLine() && (m_scrollBars & WS_VSCROLL)) {
        // The first call makes the bar and disables both arrows.
        if (!m_vbarMade) {
            m_vbarMade = true;
            m_host->TxEnableScrollBar(SB_VERT, ESB_DISABLE_BOTH);
        }
        const int height = ContentHeight();
        // The range is sent only when the content or client size differs from the last report.
        if (height != m_reportedHeight || ClientHeight() != m_reportedClientH) {
            m_reportedHeight = height;
            m_reportedClientH = ClientHeight();
            m_host->TxSetScrollRange(SB_VERT, 0, height, TRUE);
        }
    }
    if (!Wraps() && (m_scrollBars & WS_HSCROLL)) {
        if (!m_hbarMade) {
            m_hbarMade = true;
            m_host->TxEnableScrollBar(SB_HORZ, ESB_DISABLE_BOTH);
        }
        const int width = ContentWidth();
        if (width != m_reportedWidth || ClientWidth() != m_reportedClientW) {
            m_reportedWidth = width;
            m_reportedClientW = ClientWidth();
            m_host->TxSetScrollRange(SB_HORZ, 0, width, TRUE);
        }
    }
    // Clamps the current scroll again, since the content may have shrunk.
    SetScroll(m_scrollX, m_scrollY);
}

void TextServices::PlaceCaret()
{
    if (!m_focused)
        return;
    const RECT box = CaretBox(m_caret);
    const int height = box.bottom - box.top;
    // The caret is made again only when its height changes; WM_SETFOCUS resets the height to force
    // this.
    if (height != m_caretHeight) {
        m_caretHeight = height;
        m_host->TxCreateCaret(nullptr, 1, height);
        m_host->TxShowCaret(TRUE);
    }
    // Turns content coordinates into client coordinates by adding the client origin and taking off
    // the scroll.
    m_host->TxSetCaretPos(m_client.left + box.left - m_scrollX, m_client.top + box.top - m_scrollY);
}

void TextServices::Invalidate()
{
    if (m_inPlace)
        m_host->TxInvalidateRect(nullptr, FALSE);
}

// ---- Drawing -----------------------------------------------------------------------------------

void TextServices::DrawParagraph(cairo_t* cr, int index, int x, int y, bool showSelection)
{
    Paragraph& p = Laid(index);
    const int start = m_doc.StartOf(index);
    // The selection is clamped to this paragraph, so a selection spanning paragraphs lights only
    // the part inside each.
    const int from = std::clamp(SelMin() - start, 0, static_cast<int>(p.text.size()));
    const int to = std::clamp(SelMax() - start, 0, static_cast<int>(p.text.size()));
    // The whole layout is drawn first in the default colour; runs with their own format carry a
    // colour attribute.
    SetSourceColor(cr, m_doc.Format(0).color);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, p.layout.get());
    if (!showSelection || from >= to)
        return;
    // The saved state restores the clip set below when this function returns.
    ScopedCairoState saved(cr);
    const CairoPtr<PangoLayoutIter> owned(pango_layout_get_iter(p.layout.get()));
    PangoLayoutIter* iter = owned.get();
    do {
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
        int top = 0, bottom = 0;
        pango_layout_iter_get_line_yrange(iter, &top, &bottom);
        int* ranges = nullptr;
        int count = 0;
        // Ranges come in Pango units as start and end pairs for the selected bytes on this line;
        // Pango allocates the array, so it is freed with g_free.
        pango_layout_line_get_x_ranges(line, p.byteOf[static_cast<size_t>(from)], p.byteOf[static_cast<size_t>(to)], &ranges,
                                       &count);
        for (int i = 0; i < count; ++i)
            cairo_rectangle(cr, x + PANGO_PIXELS(ranges[2 * i]), y + PANGO_PIXELS(top),
                            PANGO_PIXELS(ranges[2 * i + 1] - ranges[2 * i]), PANGO_PIXELS(bottom - top));
        g_free(ranges);
    } while (pango_layout_iter_next_line(iter));
    // Clips to the selected pieces, fills them with the highlight colour and draws the layout
    // again in highlight-text colour, so only the selected glyphs change.
    cairo_clip(cr);
    SetSourceColor(cr, m_host->TxGetSysColor(COLOR_HIGHLIGHT));
    cairo_paint(cr);
    SetSourceColor(cr, m_host->TxGetSysColor(COLOR_HIGHLIGHTTEXT));
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, p.layout.get());
}

HRESULT TextServices::TxDraw(DWORD, LONG, void*, void*, HDC hdcDraw, HDC, LPCRECT lprcBounds, LPCRECT, LPRECT lprcUpdate,
                             void*, DWORD, LONG)
{
    DeviceContext* dc = DeviceContext::FromHandle(hdcDraw);
    if (!dc)
        return E_INVALIDARG;
    // Bounds that differ from the client rectangle become the new one; while wrapping, a width
    // change drops every layout.
    if (lprcBounds && (lprcBounds->left != m_client.left || lprcBounds->top != m_client.top
                       || lprcBounds->right != m_client.right || lprcBounds->bottom != m_client.bottom)) {
        const int oldWidth = ClientWidth();
        m_client = *lprcBounds;
        if (Wraps() && oldWidth != ClientWidth())
            m_doc.DropLayouts();
    }
    RECT area = m_client;
    // Drawing is limited to the update area inside the client; an empty intersection draws
    // nothing.
    if (lprcUpdate && !IntersectRect(&area, &m_client, lprcUpdate))
        return S_OK;
    std::lock_guard guard(TextLock());
    AlphaGuard alpha(dc, area, AlphaGuard::Mode::Changed);
    Canvas canvas(dc);
    if (!canvas.Valid())
        return S_OK;
    cairo_t* cr = canvas.Get();
    cairo_rectangle(cr, area.left, area.top, area.right - area.left, area.bottom - area.top);
    cairo_clip(cr);
    if (m_opaque) {
        SetSourceColor(cr, m_host->TxGetSysColor(COLOR_WINDOW));
        cairo_paint(cr);
    }
    // A focused control always shows its selection; an unfocused one hides it when the host
    // property bit or EM_HIDESELECTION asks.
    const bool showSelection = m_focused || !(Has(TXTBIT_HIDESELECTION) || m_selectionHidden);
    int y = m_client.top - m_scrollY;
    // Paragraphs above the area are skipped, and the loop stops once y passes its bottom.
    for (int i = 0; i < m_doc.ParagraphCount() && y < area.bottom; ++i) {
        const int height = Laid(i).height;
        if (y + height > area.top)
            DrawParagraph(cr, i, m_client.left + XOffset(i) - m_scrollX, y, showSelection);
        y += height;
    }
    return S_OK;
}

// ---- Messages ----------------------------------------------------------------------------------

bool TextServices::OnKeyDown(WPARAM key)
{
    // Modifier state comes from GetKeyState, the state as of the message being handled.
    const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
    const int length = m_doc.Length();
    // With Shift held, the anchor stays put and only the caret moves.
    auto moveTo = [&](int cp, bool keepGoal = false) { Select(shift ? m_anchor : cp, cp, keepGoal); };
    // Keeps one goal x across up and down moves. It aims one pixel above the caret box or just
    // below it, and a page step moves by the client height. A target outside the content does
    // nothing.
    auto vertical = [&](int dy) {
        const RECT box = CaretBox(m_caret);
        if (m_goalX < 0)
            m_goalX = box.left;
        const int y = dy < 0 ? box.top + dy : box.bottom - 1 + dy;
        if (y < 0 || y >= ContentHeight())
            return;
        const int goal = m_goalX;
        moveTo(HitTest({ m_client.left + goal - m_scrollX, m_client.top + y - m_scrollY }), true);
        m_goalX = goal;
    };
    switch (key) {
    case VK_LEFT:
        // Without Shift, a selection collapses to its start; otherwise the caret moves one
        // character or one word back, and -1 at the start is clamped by Select.
        moveTo(!shift && SelMin() != SelMax() ? SelMin() : ctrl ? MoveWord(m_caret, false) : m_caret - 1);
        return true;
    case VK_RIGHT:
        moveTo(!shift && SelMin() != SelMax() ? SelMax() : ctrl ? MoveWord(m_caret, true) : m_caret + 1);
        return true;
    case VK_UP:
        vertical(-1);
        return true;
    case VK_DOWN:
        vertical(1);
        return true;
    case VK_PRIOR:
        vertical(-std::max(1, ClientHeight()));
        return true;
    case VK_NEXT:
        vertical(std::max(1, ClientHeight()));
        return true;
    case VK_HOME:
        moveTo(ctrl ? 0 : DisplayLineStart(DisplayLineOf(m_caret)));
        return true;
    case VK_END: {
        if (ctrl) {
            moveTo(length);
            return true;
        }
        // Goes to one before the start of the next display line, or to the paragraph end when that
        // line is in a later paragraph or there is none. With a wrapped line starting at 18, End
        // from 5 goes to 17.
        const int next = DisplayLineStart(DisplayLineOf(m_caret) + 1);
        const TextDocument::Position at = m_doc.Locate(m_caret);
        const int paragraphEnd = m_doc.StartOf(at.paragraph) + static_cast<int>(m_doc.ParagraphAt(at.paragraph).text.size());
        moveTo(next < 0 || next > paragraphEnd ? paragraphEnd : next - 1);
        return true;
    }
    case VK_BACK:
    case VK_DELETE: {
        // Shift+Delete cuts.
        if (key == VK_DELETE && shift) {
            if (Copy())
                ReplaceSelection(L"", Origin::User, true);
            return true;
        }
        if (Has(TXTBIT_READONLY))
            return true;
        // With no selection, the anchor is pushed one character or word toward the deleted side.
        // At the start of the text Backspace gets edge -1, and at the end Delete gets length + 1,
        // so nothing is deleted.
        if (SelMin() == SelMax()) {
            const int edge = key == VK_BACK ? (ctrl ? MoveWord(m_caret, false) : m_caret - 1)
                                            : (ctrl ? MoveWord(m_caret, true) : m_caret + 1);
            if (edge < 0 || edge > length)
                return true;
            m_anchor = edge;
        }
        ReplaceSelection(L"", Origin::User, true);
        return true;
    }
    case VK_RETURN:
        // A single-line control swallows Return without inserting anything.
        if (MultiLine())
            ReplaceSelection(L"\r", Origin::User, true);
        return true;
    // Ctrl+Insert copies and Shift+Insert pastes.
    case VK_INSERT:
        if (ctrl)
            Copy();
        else if (shift)
            Paste();
        return true;
    default:
        break;
    }
    // Keys not handled return false, which TxSendMessage turns into S_FALSE for the host.
    if (!ctrl)
        return false;
    switch (key) {
    case 'A':
        Select(0, length);
        return true;
    case 'C':
        Copy();
        return true;
    case 'X':
        if (!Has(TXTBIT_READONLY) && Copy())
            ReplaceSelection(L"", Origin::User, true);
        return true;
    case 'V':
        Paste();
        return true;
    case 'Z':
        Undo();
        return true;
    case 'Y':
        Redo();
        return true;
    default:
        return false;
    }
}

bool TextServices::OnChar(wchar_t c)
{
    // Control characters other than Tab, and DEL, are left to the caller; Backspace and Return are
    // handled as keys in OnKeyDown.
    if ((c < 0x20 && c != L'\t') || c == 0x7F)
        return false;
    if (Has(TXTBIT_READONLY))
        return true;
    // Marked as typing, so runs of typed characters undo as one step.
    ReplaceSelection(std::wstring_view(&c, 1), Origin::User, true, true);
    return true;
}

void TextServices::OnMouse(UINT msg, WPARAM wparam, LPARAM lparam)
{
    const POINT pt { GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam) };
    switch (msg) {
    case WM_LBUTTONDOWN: {
        const int cp = HitTest(pt);
        // Shift+click extends from the anchor. A press starts a drag with mouse capture that lasts
        // until the button comes up or focus is lost.
        Select((wparam & MK_SHIFT) ? m_anchor : cp, cp);
        m_dragging = true;
        m_host->TxSetCapture(TRUE);
        break;
    }
    case WM_MOUSEMOVE:
        if (m_dragging)
            Select(m_anchor, HitTest(pt));
        break;
    case WM_LBUTTONUP:
        if (m_dragging) {
            m_dragging = false;
            m_host->TxSetCapture(FALSE);
        }
        break;
    case WM_LBUTTONDBLCLK:
        SelectWordAt(HitTest(pt));
        break;
    case WM_RBUTTONDOWN: {
        const int cp = HitTest(pt);
        // A right click inside the selection keeps it; outside, the caret moves there.
        if (cp < SelMin() || cp > SelMax())
            Select(cp, cp);
        break;
    }
    default:
        break;
    }
}

void TextServices::OnScroll(bool vertical, WPARAM wparam)
{
    // A line step is the caret's line height and a page step is the client size; every result is
    // clamped by SetScroll.
    const int line = LineHeight();
    const int page = vertical ? std::max(1, ClientHeight()) : std::max(1, ClientWidth());
    int pos = vertical ? m_scrollY : m_scrollX;
    switch (LOWORD(wparam)) {
    case SB_LINEUP: pos -= line; break;
    case SB_LINEDOWN: pos += line; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_THUMBPOSITION:
    // Thumb positions come from the 16-bit HIWORD.
    case SB_THUMBTRACK: pos = HIWORD(wparam); break;
    case SB_TOP: pos = 0; break;
    // Goes to the content size, and SetScroll clamps that to the last full page.
    case SB_BOTTOM: pos = vertical ? ContentHeight() : ContentWidth(); break;
    // Other scroll codes are ignored.
    default: return;
    }
    if (vertical)
        SetScroll(m_scrollX, pos);
    else
        SetScroll(pos, m_scrollY);
}

LRESULT TextServices::GetTextEx(const GETTEXTEX* request, LPWSTR buffer) const
{
    if (!request || !buffer)
        return 0;
    const bool crlf = request->flags & GT_USECRLF;
    const std::wstring text = (request->flags & GT_SELECTION) ? m_doc.Text(SelMin(), SelMax(), crlf)
                                                              : m_doc.Text(0, m_doc.Length(), crlf);
    // Any code page other than Unicode gets UTF-8. cb counts bytes, and at most cb - 1 are copied
    // before the terminator.
    if (request->codepage != CP_UNICODE_TEXT) {
        const std::string utf8 = WideToUtf8(text);
        if (request->cb == 0)
            return 0;
        const size_t count = std::min<size_t>(utf8.size(), request->cb - 1);
        std::copy_n(utf8.begin(), count, reinterpret_cast<char*>(buffer));
        reinterpret_cast<char*>(buffer)[count] = 0;
        return static_cast<LRESULT>(count);
    }
    // cb is in bytes, so cb 10 gives room for 5 wide characters: 4 of text and the terminator. The
    // count returned leaves out the terminator.
    const size_t room = request->cb / sizeof(wchar_t);
    if (room == 0)
        return 0;
    const size_t count = std::min(text.size(), room - 1);
    CopyOut(text.substr(0, count), buffer);
    return static_cast<LRESULT>(count);
}

LRESULT TextServices::GetLine(int line, LPWSTR buffer) const
{
    // Laying out fills the layout cache, so the const method calls through a non-const pointer.
    auto* self = const_cast<TextServices*>(this);
    const int start = self->DisplayLineStart(line);
    if (!buffer || start < 0)
        return 0;
    // As EM_GETLINE asks, the first element gives the buffer's size in characters. No terminator
    // is written, and the text ends at the next display line or the paragraph end, leaving out the
    // break.
    const size_t room = static_cast<size_t>(buffer[0]);
    const int next = self->DisplayLineStart(line + 1);
    const TextDocument::Position at = m_doc.Locate(start);
    const int paragraphEnd = m_doc.StartOf(at.paragraph) + static_cast<int>(m_doc.ParagraphAt(at.paragraph).text.size());
    const int end = next < 0 || next > paragraphEnd ? paragraphEnd : next;
    std::wstring text = m_doc.Text(start, end);
    text.resize(std::min(text.size(), room));
    std::copy(text.begin(), text.end(), buffer);
    return static_cast<LRESULT>(text.size());
}

LRESULT TextServices::CharFormatMessage(UINT msg, WPARAM wparam, CHARFORMAT2W* cf)
{
    if (!cf)
        return 0;
    const DWORD all = CFM_SIZE | CFM_COLOR | CFM_FACE | CFM_CHARSET | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT;
    if (msg == EM_GETCHARFORMAT) {
        // The default format, or, with a selection, FormatAt(SelMin() + 1), the same index the set
        // loop below reads for the first selected character; with no selection, FormatAt at the
        // caret.
        const CharFormat& f = m_doc.Format(wparam == SCF_DEFAULT ? 0 : m_doc.FormatAt(SelMin() + (SelMin() < SelMax())));
        // The whole structure is reset but cbSize is kept, and every supported field is reported
        // as valid.
        const UINT size = cf->cbSize;
        *cf = {};
        cf->cbSize = size;
        cf->dwMask = all;
        cf->dwEffects = f.effects;
        cf->yHeight = f.height;
        cf->crTextColor = f.color;
        cf->bCharSet = f.charSet;
        cf->bPitchAndFamily = f.pitchAndFamily;
        const size_t n = std::min<size_t>(f.face.size(), LF_FACESIZE - 1);
        std::copy_n(f.face.begin(), n, cf->szFaceName);
        cf->szFaceName[n] = 0;
        return cf->dwMask;
    }
    // Only masked fields change. CFM_WEIGHT also sets or clears bold: a weight of FW_BOLD or more
    // sets it.
    auto merged = [cf](CharFormat f) {
        if (cf->dwMask & CFM_FACE)
            f.face.assign(cf->szFaceName, wcsnlen(cf->szFaceName, LF_FACESIZE));
        if (cf->dwMask & CFM_SIZE)
            f.height = cf->yHeight;
        if (cf->dwMask & CFM_COLOR)
            f.color = cf->crTextColor;
        if (cf->dwMask & CFM_CHARSET)
            f.charSet = cf->bCharSet;
        const DWORD bits = cf->dwMask & (CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT);
        f.effects = (f.effects & ~bits) | (cf->dwEffects & bits);
        if (cf->dwMask & CFM_WEIGHT)
            f.effects = cf->wWeight >= FW_BOLD ? (f.effects | CFE_BOLD) : (f.effects & ~CFE_BOLD);
        return f;
    };
    if (wparam == SCF_DEFAULT) {
        m_doc.SetDefaultFormat(merged(m_doc.Format(0)));
    } else {
        // SCF_WORD with no selection first selects the run at the caret; SCF_ALL covers the whole
        // text.
        if ((wparam & SCF_WORD) && SelMin() == SelMax())
            SelectWordAt(m_caret);
        const int from = (wparam & SCF_ALL) ? 0 : SelMin(), to = (wparam & SCF_ALL) ? m_doc.Length() : SelMax();
        for (int cp = from; cp < to; ++cp) {
            // Each character is merged with its own format. A result equal to the default is
            // stored as 0, so later default changes reach it; any other result is interned. Format
            // changes bypass Changed, so they are not undoable and send no EN_CHANGE.
            const CharFormat f = merged(m_doc.Format(m_doc.FormatAt(cp + 1)));
            m_doc.SetFormats(cp, cp + 1, f == m_doc.Format(0) ? 0 : m_doc.Intern(f));
        }
    }
    UpdateScrollBars();
    PlaceCaret();
    Invalidate();
    return 1;
}

LRESULT TextServices::ParaFormatMessage(UINT msg, PARAFORMAT2* pf)
{
    if (!pf)
        return 0;
    // Only alignment is supported. Get reports the first selected paragraph, and set changes every
    // paragraph the selection touches.
    const TextDocument::Position first = m_doc.Locate(SelMin()), last = m_doc.Locate(SelMax());
    if (msg == EM_GETPARAFORMAT) {
        const WORD align = m_doc.ParagraphAt(first.paragraph).align;
        const UINT size = pf->cbSize;
        *pf = {};
        pf->cbSize = size;
        pf->dwMask = PFM_ALIGNMENT;
        pf->wAlignment = align ? align : m_defaultAlign;
        return pf->dwMask;
    }
    // A set without PFM_ALIGNMENT changes nothing and still reports success.
    if (!(pf->dwMask & PFM_ALIGNMENT))
        return 1;
    for (int i = first.paragraph; i <= last.paragraph; ++i) {
        m_doc.ParagraphAt(i).align = pf->wAlignment;
        // A fresh layout is needed, since the alignment is built into it.
        m_doc.ParagraphAt(i).layout.reset();
    }
    UpdateScrollBars();
    PlaceCaret();
    Invalidate();
    return 1;
}

HRESULT TextServices::TxSendMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* plresult)
{
    // S_OK means the message was consumed, S_FALSE lets the host apply its default; the result is
    // written only when asked for.
    LRESULT result = 0;
    HRESULT handled = S_OK;
    switch (msg) {
    case WM_CHAR:
    case WM_IME_CHAR:
        // An IME character is inserted like a typed one, one UTF-16 unit per message.
        handled = OnChar(static_cast<wchar_t>(wparam)) ? S_OK : S_FALSE;
        break;
    case WM_KEYDOWN:
        handled = OnKeyDown(wparam) ? S_OK : S_FALSE;
        break;
    case WM_MOUSEMOVE:
        // Hovering is left to the window (enter, leave, cursor); only a drag selects.
        handled = m_dragging ? S_OK : S_FALSE;
        OnMouse(msg, wparam, lparam);
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
        OnMouse(msg, wparam, lparam);
        break;
    case WM_RBUTTONUP:
        handled = S_FALSE;  // the window turns it into WM_CONTEXTMENU
        break;
    case WM_MOUSEWHEEL: {
        // Whole notches only: a delta of 60 gives 0 steps.
        const int steps = static_cast<SHORT>(HIWORD(wparam)) / WHEEL_DELTA;
        if (LOWORD(wparam) & MK_CONTROL) {
            // Zoom is counted in tenths, 10 meaning none: zoom 3/2 is 15, one notch up gives 16,
            // sent as 16/10, within 1..64.
            int tenths = (m_zoomNum > 0 && m_zoomDen > 0) ? m_zoomNum * 10 / m_zoomDen : 10;
            tenths = std::clamp(tenths + steps, 1, 64);
            TxSendMessage(EM_SETZOOM, static_cast<WPARAM>(tenths), 10, nullptr);
        } else {
            // Three lines per notch; a positive delta, away from the user, scrolls up.
            SetScroll(m_scrollX, m_scrollY - steps * 3 * LineHeight());
        }
        break;
    }
    case WM_SETCURSOR:
        m_host->TxSetCursor(LoadCursor(nullptr, IDC_IBEAM), TRUE);
        break;
    case WM_SETFOCUS:
        m_focused = true;
        // Forces PlaceCaret to make the caret again.
        m_caretHeight = 0;
        PlaceCaret();
        Invalidate();
        break;
    case WM_KILLFOCUS:
        m_focused = false;
        m_dragging = false;
        m_host->TxShowCaret(FALSE);
        Invalidate();
        break;
    case WM_TIMER:
        break;
    case WM_VSCROLL:
    case WM_HSCROLL:
        OnScroll(msg == WM_VSCROLL, wparam);
        break;
    case WM_SETTEXT:
        TxSetText(reinterpret_cast<LPCWSTR>(lparam));
        result = TRUE;
        break;
    case WM_GETTEXT: {
        // wparam is a count of characters and becomes cb in bytes; the text has CRLF breaks.
        const GETTEXTEX request { static_cast<DWORD>(wparam * sizeof(wchar_t)), GT_USECRLF, CP_UNICODE_TEXT, nullptr, nullptr };
        result = GetTextEx(&request, reinterpret_cast<LPWSTR>(lparam));
        break;
    }
    case WM_GETTEXTLENGTH:
        // Counted with CRLF breaks, to match WM_GETTEXT.
        result = static_cast<LRESULT>(m_doc.Text(0, m_doc.Length(), true).size());
        break;
    case WM_COPY:
        Copy();
        break;
    case WM_CUT:
        if (!Has(TXTBIT_READONLY) && Copy())
            ReplaceSelection(L"", Origin::User, true);
        break;
    case WM_PASTE:
        Paste();
        break;
    case WM_CLEAR:
        ReplaceSelection(L"", Origin::User, true);
        break;
    case EM_GETTEXTEX:
        result = GetTextEx(reinterpret_cast<const GETTEXTEX*>(wparam), reinterpret_cast<LPWSTR>(lparam));
        break;
    case EM_GETTEXTLENGTHEX: {
        const auto* request = reinterpret_cast<const GETTEXTLENGTHEX*>(wparam);
        const bool crlf = request && (request->flags & GTL_USECRLF);
        // With CRLF each of the ParagraphCount - 1 breaks adds one: "a\rb" has length 3 and 2
        // paragraphs, so 4.
        result = static_cast<LRESULT>(m_doc.Length() + (crlf ? m_doc.ParagraphCount() - 1 : 0));
        break;
    }
    case EM_GETLINE:
        result = GetLine(static_cast<int>(wparam), reinterpret_cast<LPWSTR>(lparam));
        break;
    case EM_GETLINECOUNT:
        result = DisplayLineCount();
        break;
    case EM_LINEINDEX:
        // A negative index means the caret's line.
        result = DisplayLineStart(static_cast<int>(wparam) < 0 ? DisplayLineOf(m_caret) : static_cast<int>(wparam));
        break;
    case EM_LINELENGTH: {
        const int cp = static_cast<int>(wparam) < 0 ? m_caret : static_cast<int>(wparam);
        const int line = DisplayLineOf(cp);
        const int start = DisplayLineStart(line), next = DisplayLineStart(line + 1);
        const TextDocument::Position at = m_doc.Locate(start);
        const int end = m_doc.StartOf(at.paragraph) + static_cast<int>(m_doc.ParagraphAt(at.paragraph).text.size());
        // The length of a display line, not counting its break; a negative position means the
        // caret's line.
        result = (next < 0 || next > end ? end : next) - start;
        break;
    }
    case EM_EXLINEFROMCHAR:
        // This message takes the position in lparam, unlike EM_LINEFROMCHAR.
        result = DisplayLineOf(static_cast<int>(lparam));
        break;
    case EM_LINEFROMCHAR:
        result = DisplayLineOf(static_cast<int>(wparam) < 0 ? m_caret : static_cast<int>(wparam));
        break;
    case EM_LINESCROLL:
        // Horizontal steps are half a line height each; vertical steps are whole lines.
        SetScroll(m_scrollX + static_cast<int>(wparam) * LineHeight() / 2, m_scrollY + static_cast<int>(lparam) * LineHeight());
        result = TRUE;
        break;
    case EM_SCROLLCARET:
        ScrollToCaret();
        break;
    case EM_EXGETSEL:
        if (auto* range = reinterpret_cast<CHARRANGE*>(lparam))
            *range = { SelMin(), SelMax() };
        break;
    case EM_GETSEL:
        if (auto* start = reinterpret_cast<DWORD*>(wparam))
            *start = static_cast<DWORD>(SelMin());
        if (auto* end = reinterpret_cast<DWORD*>(lparam))
            *end = static_cast<DWORD>(SelMax());
        // Both values are packed into 16 bits, each capped at 0xFFFF.
        result = MAKELONG(static_cast<WORD>(std::min(SelMin(), 0xFFFF)), static_cast<WORD>(std::min(SelMax(), 0xFFFF)));
        break;
    case EM_EXSETSEL:
    case EM_SETSEL: {
        CHARRANGE range {};
        if (msg == EM_SETSEL)
            range = { static_cast<LONG>(wparam), static_cast<LONG>(lparam) };
        else if (lparam)
            range = *reinterpret_cast<const CHARRANGE*>(lparam);
        const int length = m_doc.Length();
        // A negative cpMin collapses the selection: to the end when cpMax is negative too,
        // otherwise at the selection end. A cpMax below 0 or past the end selects to the end, so
        // (0, -1) selects everything.
        if (range.cpMin < 0) {
            const int at = range.cpMax < 0 ? length : SelMax();
            Select(at, at);
        } else {
            Select(range.cpMin, range.cpMax < 0 || range.cpMax > length ? length : range.cpMax);
        }
        result = SelMax();
        break;
    }
    case EM_GETSELTEXT:
        if (auto* buffer = reinterpret_cast<LPWSTR>(lparam)) {
            const std::wstring text = m_doc.Text(SelMin(), SelMax());
            CopyOut(text, buffer);
            result = static_cast<LRESULT>(text.size());
        }
        break;
    case EM_GETTEXTRANGE:
        if (auto* range = reinterpret_cast<TEXTRANGEW*>(lparam); range && range->lpstrText) {
            const int length = m_doc.Length();
            // A negative cpMax means the end, and cpMin is clamped; an empty or inverted range
            // still writes a terminating zero.
            const int to = range->chrg.cpMax < 0 ? length : std::min<int>(range->chrg.cpMax, length);
            const int from = std::clamp<int>(range->chrg.cpMin, 0, length);
            const std::wstring text = from < to ? m_doc.Text(from, to) : std::wstring();
            CopyOut(text, range->lpstrText);
            result = static_cast<LRESULT>(text.size());
        }
        break;
    case EM_SELECTIONTYPE:
        result = SelMin() == SelMax() ? SEL_EMPTY : (SEL_TEXT | (SelMax() - SelMin() > 1 ? SEL_MULTICHAR : 0));
        break;
    case EM_REPLACESEL:
        // Program origin, so read-only mode does not block it; a nonzero wparam makes the change
        // undoable.
        ReplaceSelection(lparam ? reinterpret_cast<LPCWSTR>(lparam) : L"", Origin::Program, wparam != 0);
        break;
    case EM_CANUNDO:
        result = !m_undo.empty();
        break;
    case EM_CANREDO:
        result = !m_redo.empty();
        break;
    case EM_UNDO:
        result = Undo();
        break;
    case EM_REDO:
        result = Redo();
        break;
    case EM_EMPTYUNDOBUFFER:
        m_undo.clear();
        m_redo.clear();
        m_undoOpen = false;
        break;
    case EM_SETUNDOLIMIT:
        m_undoLimit = wparam;
        // Lowering the limit drops the oldest steps; 0 empties the history and stops recording.
        if (m_undo.size() > m_undoLimit)
            m_undo.erase(m_undo.begin(), m_undo.begin() + static_cast<long>(m_undo.size() - m_undoLimit));
        result = static_cast<LRESULT>(wparam);
        break;
    case EM_CANPASTE:
        result = IsClipboardFormatAvailable(CF_UNICODETEXT) ? 1 : 0;
        break;
    case EM_GETMODIFY:
        result = m_modified;
        break;
    case EM_SETMODIFY:
        m_modified = wparam != 0;
        break;
    case EM_HIDESELECTION:
        m_selectionHidden = wparam != 0;
        Invalidate();
        break;
    case EM_CHARFROMPOS:
        if (const auto* pt = reinterpret_cast<const POINT*>(lparam))
            result = HitTest(*pt);
        break;
    case EM_POSFROMCHAR:
        if (auto* pt = reinterpret_cast<POINT*>(wparam)) {
            const RECT box = CaretBox(static_cast<int>(lparam));
            *pt = { m_client.left + box.left - m_scrollX, m_client.top + box.top - m_scrollY };
        }
        break;
    case EM_GETZOOM:
        if (auto* num = reinterpret_cast<int*>(wparam))
            *num = m_zoomNum;
        if (auto* den = reinterpret_cast<int*>(lparam))
            *den = m_zoomDen;
        result = TRUE;
        break;
    case EM_SETZOOM: {
        const int num = static_cast<int>(wparam), den = static_cast<int>(lparam);
        const bool off = num == 0 && den == 0;
        // 0/0 turns zoom off. Any other pair must be positive with a ratio from 1/64 to 64, so
        // 1/65 is rejected.
        if (!off && (num <= 0 || den <= 0 || num > 64 * den || den > 64 * num))
            break;
        m_zoomNum = num;
        m_zoomDen = den;
        // Zoom scales the font sizes in Describe, so every layout is rebuilt.
        m_doc.DropLayouts();
        UpdateScrollBars();
        PlaceCaret();
        Invalidate();
        result = TRUE;
        break;
    }
    case EM_AUTOURLDETECT:
        m_autoUrl = wparam != 0;
        break;
    case EM_GETAUTOURLDETECT:
        result = m_autoUrl;
        break;
    case EM_GETEVENTMASK:
        result = m_eventMask;
        break;
    case EM_SETEVENTMASK:
        // Returns the old mask.
        result = m_eventMask;
        m_eventMask = static_cast<DWORD>(lparam);
        break;
    case EM_GETCHARFORMAT:
    case EM_SETCHARFORMAT:
        result = CharFormatMessage(msg, wparam, reinterpret_cast<CHARFORMAT2W*>(lparam));
        break;
    case EM_GETPARAFORMAT:
    case EM_SETPARAFORMAT:
        result = ParaFormatMessage(msg, reinterpret_cast<PARAFORMAT2*>(lparam));
        break;
    case EM_STREAMIN:
    case EM_STREAMOUT:
        result = Stream(msg == EM_STREAMIN, wparam, reinterpret_cast<EDITSTREAM*>(lparam));
        break;
    case EM_LIMITTEXT:
    case EM_EXLIMITTEXT: {
        const LPARAM limit = msg == EM_LIMITTEXT ? static_cast<LPARAM>(wparam) : lparam;
        // A limit of 0 or less restores the default. Text already longer than a new limit stays;
        // only later inserts are cut.
        m_maxLength = limit > 0 ? static_cast<DWORD>(limit) : kDefaultLimit;
        break;
    }
    case EM_SETREADONLY:
        m_bits = wparam ? (m_bits | TXTBIT_READONLY) : (m_bits & ~TXTBIT_READONLY);
        result = TRUE;
        break;
    case EM_SETLANGOPTIONS:
        break;
    case EM_REQUESTRESIZE: {
        REQRESIZE request {};
        request.nmhdr.code = EN_REQUESTRESIZE;
        // Reports the content size from (0, 0), and only when ENM_REQUESTRESIZE is in the mask.
        request.rc = { 0, 0, ContentWidth(), ContentHeight() };
        if (m_eventMask & ENM_REQUESTRESIZE)
            m_host->TxNotify(EN_REQUESTRESIZE, &request);
        break;
    }
    default:
        handled = S_FALSE;
        break;
    }
    if (plresult)
        *plresult = result;
    return handled;
}

LRESULT TextServices::Stream(bool in, WPARAM format, EDITSTREAM* stream)
{
    if (!stream || !stream->pfnCallback)
        return 0;
    const bool selection = format & SFF_SELECTION;
    if (!in) {
        // Writes the selection or the whole text, with one alignment per paragraph covered, the
        // default in place of 0; plain text gets CRLF breaks.
        const int from = selection ? SelMin() : 0, to = selection ? SelMax() : m_doc.Length();
        std::vector<WORD> aligns;
        const TextDocument::Position a = m_doc.Locate(from), b = m_doc.Locate(to);
        for (int i = a.paragraph; i <= b.paragraph; ++i)
            aligns.push_back(m_doc.ParagraphAt(i).align ? m_doc.ParagraphAt(i).align : m_defaultAlign);
        const std::string bytes = (format & SF_RTF) ? WriteRtf(m_doc, m_doc.Copy(from, to), aligns)
                                                    : WritePlain(m_doc.Text(from, to, true), format & SF_UNICODE);
        return static_cast<LRESULT>(WriteStream(*stream, bytes));
    }
    std::string bytes;
    // A failed read leaves the document as it was and returns 0.
    if (!ReadStream(*stream, &bytes))
        return 0;
    // Without SFF_SELECTION the stream replaces the whole text. The insert cannot be undone, so it
    // also wipes the undo history.
    if (!selection)
        Select(0, m_doc.Length());
    if (!(format & SF_RTF)) {
        const std::wstring text = ReadPlain(bytes, format & SF_UNICODE);
        ReplaceSelection(text, Origin::Program, false);
        return static_cast<LRESULT>(text.size());
    }
    RtfContent content = ReadRtf(bytes, m_doc.Format(0), m_doc);
    const int from = SelMin();
    ReplaceSelection(content.piece.text, Origin::Program, false);
    // Formats and alignments are applied only when the whole text went in, that is when neither
    // the length limit nor single-line mode cut it.
    if (SelMax() - from == static_cast<int>(content.piece.text.size())) {
        for (size_t i = 0; i < content.piece.formats.size(); ++i)
            m_doc.SetFormats(from + static_cast<int>(i), from + static_cast<int>(i) + 1, content.piece.formats[i]);
        const int first = m_doc.Locate(from).paragraph;
        // Alignments go to paragraphs in order from the one where the insert starts, stopping at
        // the last paragraph.
        for (size_t i = 0; i < content.aligns.size() && first + static_cast<int>(i) < m_doc.ParagraphCount(); ++i)
            m_doc.ParagraphAt(first + static_cast<int>(i)).align = content.aligns[i];
        m_doc.DropLayouts();
        UpdateScrollBars();
        Invalidate();
    }
    return static_cast<LRESULT>(content.piece.text.size());
}

// ---- The rest of ITextServices -----------------------------------------------------------------

HRESULT TextServices::TxGetHScroll(LONG* plMin, LONG* plMax, LONG* plPos, LONG* plPage, BOOL* pfEnabled)
{
    if (plMin) *plMin = 0;
    if (plMax) *plMax = ContentWidth();
    if (plPos) *plPos = m_scrollX;
    if (plPage) *plPage = ClientWidth();
    // Enabled only when the content is wider than the client.
    if (pfEnabled) *pfEnabled = ContentWidth() > ClientWidth();
    return S_OK;
}

HRESULT TextServices::TxGetVScroll(LONG* plMin, LONG* plMax, LONG* plPos, LONG* plPage, BOOL* pfEnabled)
{
    if (plMin) *plMin = 0;
    if (plMax) *plMax = ContentHeight();
    if (plPos) *plPos = m_scrollY;
    if (plPage) *plPage = ClientHeight();
    if (pfEnabled) *pfEnabled = ContentHeight() > ClientHeight();
    return S_OK;
}

HRESULT TextServices::OnTxSetCursor(DWORD, LONG, void*, void*, HDC, HDC, LPCRECT lprcClient, INT x, INT y)
{
    const RECT area = lprcClient ? *lprcClient : m_client;
    const POINT pt { x, y };
    // The I-beam is set only inside the client rectangle, either the one passed or the stored one.
    if (PtInRect(&area, pt))
        m_host->TxSetCursor(LoadCursor(nullptr, IDC_IBEAM), TRUE);
    return S_OK;
}

HRESULT TextServices::OnTxInPlaceActivate(LPCRECT prcClient)
{
    // Activation reads the host again; a rectangle passed in replaces the host's client rectangle.
    ReadHost();
    if (prcClient)
        m_client = *prcClient;
    // Scroll bars and invalidation reach the host only from here on.
    m_inPlace = true;
    UpdateScrollBars();
    Invalidate();
    return S_OK;
}

HRESULT TextServices::OnTxInPlaceDeactivate()
{
    if (m_focused)
        m_host->TxShowCaret(FALSE);
    // Once out of place, UpdateScrollBars and Invalidate do nothing.
    m_inPlace = false;
    return S_OK;
}

HRESULT TextServices::TxGetText(std::wstring* text)
{
    if (!text)
        return E_INVALIDARG;
    *text = m_doc.Text(0, m_doc.Length());
    return S_OK;
}

HRESULT TextServices::TxSetText(LPCWSTR pszText)
{
    // Selects the whole text and replaces it as a program edit that cannot be undone, which wipes
    // the undo history; a null text empties the control.
    m_anchor = 0;
    m_caret = m_doc.Length();
    ReplaceSelection(pszText ? pszText : L"", Origin::Program, false);
    // Undoes what ReplaceSelection's Changed did: the caret goes back to 0, the control is
    // unmodified and the scroll is reset.
    m_anchor = m_caret = 0;
    m_modified = false;
    m_scrollX = m_scrollY = 0;
    UpdateScrollBars();
    PlaceCaret();
    return S_OK;
}

HRESULT TextServices::TxGetNaturalSize(DWORD, HDC, HDC, void*, DWORD, const SIZEL*, LONG* pwidth, LONG* pheight)
{
    if (!pwidth || !pheight)
        return E_INVALIDARG;
    // *pwidth holds the width to measure for on entry. Without wrapping, or at the client width,
    // the cached sizes are used; any other width is measured on a copy, so the cache is left
    // alone.
    const int width = *pwidth;
    LONG height = 0, widest = 0;
    std::lock_guard guard(TextLock());
    for (int i = 0; i < m_doc.ParagraphCount(); ++i) {
        Paragraph& p = Laid(i);
        if (!Wraps() || width == ClientWidth()) {
            height += p.height;
            widest = std::max<LONG>(widest, p.width);
            continue;
        }
        const LayoutPtr copy(pango_layout_copy(p.layout.get()));
        pango_layout_set_width(copy.get(), std::max(1, width) * PANGO_SCALE);
        PangoRectangle logical;
        pango_layout_get_pixel_extents(copy.get(), nullptr, &logical);
        height += logical.height;
        widest = std::max<LONG>(widest, logical.x + logical.width);
    }
    *pwidth = widest;
    *pheight = height;
    return S_OK;
}

HRESULT TextServices::TxGetDropTarget(void** ppDropTarget)
{
    if (ppDropTarget)
        *ppDropTarget = nullptr;
    // There is no drop target; the out pointer is set to null.
    return E_NOTIMPL;
}

HRESULT TextServices::OnTxPropertyBitsChange(DWORD, DWORD)
{
    const int oldWidth = ClientWidth();
    const DWORD oldBits = m_bits;
    const WCHAR oldPassword = m_password;
    ReadHost();
    const DWORD shaping = TXTBIT_WORDWRAP | TXTBIT_MULTILINE | TXTBIT_USEPASSWORD;
    // Layouts are dropped only when the wrap width changed, when a wrap, multi-line or password
    // bit flipped (the XOR of old and new bits), or when the password character changed.
    if ((Wraps() && oldWidth != ClientWidth()) || ((oldBits ^ m_bits) & shaping) || oldPassword != m_password)
        m_doc.DropLayouts();
    UpdateScrollBars();
    PlaceCaret();
    Invalidate();
    return S_OK;
}

}  // namespace platform::richedit

HRESULT CreateTextServices(IUnknown* punkOuter, ITextHost* pITextHost, IUnknown** ppUnk)
{
    if (!ppUnk)
        return E_INVALIDARG;
    *ppUnk = nullptr;
    // Aggregation and a missing host are refused, and *ppUnk stays null on every failure.
    if (punkOuter || !pITextHost)
        return E_INVALIDARG;  // no aggregation: the host uses the services as they are
    *ppUnk = new platform::richedit::TextServices(pITextHost);
    return S_OK;
}
