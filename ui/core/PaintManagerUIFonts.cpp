// Fonts (per window and shared, by numeric id), fonts from font files, the process-wide table of
// multi-language strings with its "%[id]" tokens, and the change of a window's DPI.

#include "ui/core/PaintManagerUI.h"

#include <cwchar>
#include <memory>
#include <vector>

#include "platform/Resource.h"
#include "platform/WinBase.h"
#include "ui/core/ControlUI.h"
#include "ui/core/Markup.h"
#include "ui/core/RenderEngine.h"
#include "ui/core/SkinArchiveItem.h"

namespace SkinUI {

// Keeps font records (TFontInfo) in two tables keyed by the decimal text of a numeric id, with a
// window's own level searched before the process-wide shared level. Each level also has a default
// font, which is the fallback for lookups by id or by handle. A record is built from its requested
// name, size and style by CreateFontFromInfo at the current DPI scale, owns its GDI handle, and is
// measured against the paint DC the first time it is asked for. Multi-language strings live in one
// process-wide map that LoadLanguage refills and ProcessMultiLanguageTokens reads, and registered
// windows are posted a message when the language changes. SetDPI sets the new scale before it
// rebuilds fonts, drops draw infos and images, and resizes the window.
bool CPaintManagerUI::m_bSharedInitDone = false;

namespace {

using Bytes = std::vector<BYTE>;

// Process-wide, used on the UI thread only.
CStdStringPtrMap& MultiLanguageStrings()
{
    // Each value is a heap CUIString owned by the map: AddMultiLanguageString allocates it, and
    // the remove functions delete it before they remove the key.
    static CStdStringPtrMap strings(83);
    return strings;
}

CStdPtrArray& LanguageNotifiers()
{
    // Window handles that ChangeLanguage posts LanguageChangedMessage to; AddLanguageNotifier
    // keeps each handle at most once.
    static CStdPtrArray windows;
    return windows;
}

LOGFONTW StockLogFont()
{
    // Zero-initialised, so every field stays zero if GetObjectW fails. All font creation here
    // starts from this stock description and overrides only what a request names.
    LOGFONTW lf {};
    ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
    return lf;
}

void CopyFaceName(LOGFONTW& lf, const wchar_t* face)
{
    // A null or empty face leaves the stock face in place, so a request without a name gets the
    // stock typeface.
    if (!face || !*face)
        return;
    // Copies at most LF_FACESIZE-1 characters and then terminates explicitly, because wcsncpy does
    // not terminate a source that fills the count.
    wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    lf.lfFaceName[LF_FACESIZE - 1] = 0;
}

CUIString FontKey(int id)
{
    CUIString key;
    // Tables key font records by the decimal text of the id, so 12 becomes "12"; GetFontIndex
    // turns a key back into the id with wcstol.
    key.Format(L"%d", id);
    return key;
}

Bytes ReadDiskFile(const wchar_t* path)
{
    // Returns an empty vector when the file can't be opened, is empty, is larger than
    // kMaxSkinItemBytes or is read short; callers treat empty as not found.
    HANDLE file = ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    Bytes bytes;
    LARGE_INTEGER size {};
    // The size is checked before resize, which bounds the allocation and keeps the DWORD cast for
    // ReadFile exact.
    if (::GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart <= kMaxSkinItemBytes) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        // A partial read discards everything rather than returning a truncated file.
        if (!::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) || read != bytes.size())
            bytes.clear();
    }
    ::CloseHandle(file);
    return bytes;
}

// The description of a font a caller asks for, before it is made and measured.
TFontInfo FontRequest(const wchar_t* name, int size, bool bold, bool underline, bool italic)
{
    // Only the description fields are set; hFont and tm keep TFontInfo's defaults until the caller
    // fills them.
    TFontInfo wanted;
    wanted.sFontName = name;
    wanted.iSize = size;
    wanted.bBold = bold;
    wanted.bUnderline = underline;
    wanted.bItalic = italic;
    return wanted;
}

}  // namespace

void CPaintManagerUI::InitSharedResources()
{
    m_bSharedInitDone = true;
    m_SharedResInfo.m_dwDefaultDisabledColor = 0xFFA7A6AA;
    m_SharedResInfo.m_dwDefaultFontColor = 0xFF000000;
    m_SharedResInfo.m_dwDefaultLinkFontColor = 0xFF0000FF;
    m_SharedResInfo.m_dwDefaultLinkHoverFontColor = 0xFFD3215F;
    m_SharedResInfo.m_dwDefaultSelectedBkColor = 0xFFBAE4FF;
    // The shared default font copies the stock GUI font, changing only the charset to
    // DEFAULT_CHARSET.
    LOGFONTW lf = StockLogFont();
    lf.lfCharSet = DEFAULT_CHARSET;
    TFontInfo& font = m_SharedResInfo.m_DefaultFontInfo;
    font.hFont = ::CreateFontIndirectW(&lf);
    font.sFontName = lf.lfFaceName;
    // iSize stores the negated LOGFONT height, matching CreateFontFromInfo, which sets lfHeight to
    // the negated scaled iSize.
    font.iSize = -lf.lfHeight;
    // Bold means a weight of at least FW_BOLD; underline and italic count only when the LOGFONT
    // byte is exactly 1.
    font.bBold = lf.lfWeight >= FW_BOLD;
    font.bUnderline = lf.lfUnderline == 1;
    font.bItalic = lf.lfItalic == 1;
    // Zero metrics mark the record as unmeasured, so the first GetDefaultFontInfo call measures
    // it.
    font.tm = {};
}

HFONT CPaintManagerUI::CreateFontFromInfo(const TFontInfo& info, bool stockWeightPlusBold, bool clearType)
{
    LOGFONTW lf = StockLogFont();
    CopyFaceName(lf, info.sFontName);
    lf.lfCharSet = DEFAULT_CHARSET;
    // The height is the negated DPI-scaled size, so a DPI change needs the handle made again
    // through RebuildFont.
    lf.lfHeight = -GetDPIObj()->Scale(info.iSize);
    if (info.bBold)
        lf.lfWeight = stockWeightPlusBold ? lf.lfWeight + FW_BOLD : FW_BOLD;
    if (info.bUnderline)
        lf.lfUnderline = TRUE;
    if (info.bItalic)
        lf.lfItalic = TRUE;
    // Only RebuildFont asks for ClearType quality; other handles keep the stock quality.
    if (clearType)
        lf.lfQuality = CLEARTYPE_QUALITY;
    return ::CreateFontIndirectW(&lf);
}

// A record's metrics are measured when it is first asked for (the getters below): a skin names more
// fonts than its first page draws, and a DPI change makes them all again before any is used.
void CPaintManagerUI::MeasureFont(TFontInfo* pFontInfo)
{
    // With no paint DC or no handle nothing is measured and tmHeight stays 0, so the next getter
    // tries again.
    if (!pFontInfo || !m_hDcPaint || !pFontInfo->hFont)
        return;
    // GetTextMetrics reports the font selected into the DC, so the record's font has to be
    // selected before the call.
    ScopedSelect font(m_hDcPaint, pFontInfo->hFont);
    ::GetTextMetrics(m_hDcPaint, &pFontInfo->tm);
}

void CPaintManagerUI::SetFontHandle(TFontInfo& info, HFONT hFont)
{
    // The old handle moves into a scoped GdiPtr that ends with this call. FreeFontRecord,
    // SetDefaultFont and RebuildFont all let go of a record's previous handle through this swap.
    const GdiPtr<HFONT> old(info.hFont);
    info.hFont = hFont;
}

void CPaintManagerUI::FreeFontRecord(TFontInfo* info)
{
    if (info == nullptr)
        return;
    // The handle is released before the record is deleted, since the record owns it.
    SetFontHandle(*info, nullptr);
    delete info;
}

HFONT CPaintManagerUI::AddFont(int id, const wchar_t* pStrFontName, int nSize, bool bBold, bool bUnderline,
                               bool bItalic, bool bShared)
{
    const TFontInfo wanted = FontRequest(pStrFontName, nSize, bBold, bUnderline, bItalic);
    // The font is made before any table change, so a failed creation leaves an existing record for
    // this id untouched.
    HFONT hFont = CreateFontFromInfo(wanted, false, false);
    if (!hFont)
        return nullptr;
    LOGFONTW lf {};
    ::GetObjectW(hFont, sizeof(lf), &lf);
    auto* info = new TFontInfo(wanted);
    info->hFont = hFont;  // the record owns it from here
    // The stored name is the face actually put into the LOGFONT. For an empty request name it is
    // the stock face, and lookups by name compare against that face.
    info->sFontName = lf.lfFaceName;
    CStdStringPtrMap& table = TableFor(bShared).m_CustomFonts;
    const CUIString key = FontKey(id);
    // A duplicate id replaces the earlier record and releases its handle, so HFONTs returned for
    // that id earlier belong to no record any more.
    if (auto* old = static_cast<TFontInfo*>(table.Find(key))) {
        FreeFontRecord(old);
        table.Remove(key);
    }
    // If insertion fails, the new record and its handle are released and null is returned.
    if (!table.Insert(key, info)) {
        FreeFontRecord(info);
        return nullptr;
    }
    return hFont;
}

void CPaintManagerUI::AddFontArray(const wchar_t* pstrPath)
{
    if (!pstrPath)
        return;
    Bytes bytes;
    // With no skin archive the path is read relative to m_pStrResourcePath; otherwise it is read
    // from the archive. In both cases an empty result falls back to pstrPath as given.
    if (m_pStrResourceZip.IsEmpty())
        bytes = ReadDiskFile(m_pStrResourcePath + pstrPath);
    else
        ReadSkinArchiveItem(pstrPath, &bytes);
    if (bytes.empty())
        bytes = ReadDiskFile(pstrPath);
    DWORD count = 0;
    // AddFontMemResourceEx makes the fonts private to this process, and the returned handle is
    // kept in m_aFonts.
    HANDLE font = ::AddFontMemResourceEx(bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &count);
    if (font)
        m_aFonts.Add(font);
}

HFONT CPaintManagerUI::GetFont(int id)
{
    // GetFontInfo never returns null here, because an unknown id falls back to a default font
    // record.
    return GetFontInfo(id)->hFont;
}

HFONT CPaintManagerUI::GetFont(const wchar_t* pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic)
{
    // The window level is searched before the shared one and the first exact match wins. No record
    // is made, measured or defaulted, so a miss returns null.
    for (CStdStringPtrMap* table : { &m_ResInfo.m_CustomFonts, &m_SharedResInfo.m_CustomFonts }) {
        for (int i = 0; i < table->GetSize(); ++i) {
            const wchar_t* key = table->GetAt(i);
            auto* info = key ? static_cast<TFontInfo*>(table->Find(key, false)) : nullptr;
            if (info && info->sFontName == pStrFontName && info->iSize == nSize && info->bBold == bBold &&
                info->bUnderline == bUnderline && info->bItalic == bItalic)
                return info->hFont;
        }
    }
    return nullptr;
}

// Searches only the one level chosen by TableFor and returns the id parsed from the key, or -1
// when no record holds the handle.
int CPaintManagerUI::GetFontIndex(HFONT hFont, bool bShared)
{
    CStdStringPtrMap& table = TableFor(bShared).m_CustomFonts;
    for (int i = 0; i < table.GetSize(); ++i) {
        const wchar_t* key = table.GetAt(i);
        auto* info = key ? static_cast<TFontInfo*>(table.Find(key, false)) : nullptr;
        if (info && info->hFont == hFont)
            return static_cast<int>(wcstol(key, nullptr, 10));
    }
    return -1;
}

int CPaintManagerUI::GetFontIndex(const wchar_t* pStrFontName, int nSize, bool bBold, bool bUnderline,
                                  bool bItalic, bool bShared)
{
    // Uses the same match as GetFont by description, but on one level only; -1 means no match.
    CStdStringPtrMap& table = TableFor(bShared).m_CustomFonts;
    for (int i = 0; i < table.GetSize(); ++i) {
        const wchar_t* key = table.GetAt(i);
        auto* info = key ? static_cast<TFontInfo*>(table.Find(key, false)) : nullptr;
        if (info && info->sFontName == pStrFontName && info->iSize == nSize && info->bBold == bBold &&
            info->bUnderline == bUnderline && info->bItalic == bItalic)
            return static_cast<int>(wcstol(key, nullptr, 10));
    }
    return -1;
}

void CPaintManagerUI::RemoveFont(HFONT hFont, bool bShared)
{
    CStdStringPtrMap& table = TableFor(bShared).m_CustomFonts;
    for (int i = 0; i < table.GetSize(); ++i) {
        // Only the first record holding hFont is freed, and the return ends the walk right after
        // the map changes.
        const CUIString key = table.GetAt(i);
        auto* info = static_cast<TFontInfo*>(table.Find(key, false));
        if (!info || info->hFont != hFont)
            continue;
        FreeFontRecord(info);
        table.Remove(key);
        return;
    }
}

void CPaintManagerUI::RemoveFont(int id, bool bShared)
{
    CStdStringPtrMap& table = TableFor(bShared).m_CustomFonts;
    const CUIString key = FontKey(id);
    auto* info = static_cast<TFontInfo*>(table.Find(key));
    // Unknown ids are ignored.
    if (!info)
        return;
    FreeFontRecord(info);
    table.Remove(key);
}

void CPaintManagerUI::FreeFontTable(CStdStringPtrMap& table)
{
    // Each record and its handle are freed first, and RemoveAll then drops every key in one step,
    // so the walk never sees a changing map.
    for (int i = 0; i < table.GetSize(); ++i) {
        const wchar_t* key = table.GetAt(i);
        auto* info = key ? static_cast<TFontInfo*>(table.Find(key, false)) : nullptr;
        FreeFontRecord(info);
    }
    table.RemoveAll();
}

void CPaintManagerUI::RemoveAllFonts(bool bShared)
{
    FreeFontTable(TableFor(bShared).m_CustomFonts);
}

DWORD CPaintManagerUI::GetCustomFontCount(bool bShared) const
{
    // Makes the same choice as TableFor: m_bForceUseSharedRes sends a window's count to the shared
    // table as well.
    const TResInfo& table = bShared || m_bForceUseSharedRes ? m_SharedResInfo : m_ResInfo;
    return static_cast<DWORD>(table.m_CustomFonts.GetSize());
}

TFontInfo* CPaintManagerUI::GetDefaultFontInfo()
{
    // A window's default font counts as set only while its name is non-empty; otherwise the shared
    // default is used.
    TFontInfo* info = m_ResInfo.m_DefaultFontInfo.sFontName.IsEmpty() ? &m_SharedResInfo.m_DefaultFontInfo
                                                                      : &m_ResInfo.m_DefaultFontInfo;
    // tmHeight 0 means the font is not measured yet, so it is measured here on first use.
    if (info->tm.tmHeight == 0)
        MeasureFont(info);
    return info;
}

TFontInfo* CPaintManagerUI::GetFontInfo(int id)
{
    TFontInfo* info = nullptr;
    // A negative id skips both tables and yields the default font.
    if (id >= 0) {
        const CUIString key = FontKey(id);
        info = static_cast<TFontInfo*>(m_ResInfo.m_CustomFonts.Find(key));
        // A window record shadows a shared record that has the same id.
        if (!info)
            info = static_cast<TFontInfo*>(m_SharedResInfo.m_CustomFonts.Find(key));
    }
    if (!info)
        return GetDefaultFontInfo();
    if (info->tm.tmHeight == 0)
        MeasureFont(info);
    return info;
}

TFontInfo* CPaintManagerUI::GetFontInfo(HFONT hFont)
{
    // Unlike GetFont by description, a miss here yields the default font record rather than null.
    for (CStdStringPtrMap* table : { &m_ResInfo.m_CustomFonts, &m_SharedResInfo.m_CustomFonts }) {
        for (int i = 0; i < table->GetSize(); ++i) {
            const wchar_t* key = table->GetAt(i);
            auto* info = key ? static_cast<TFontInfo*>(table->Find(key, false)) : nullptr;
            if (!info || info->hFont != hFont)
                continue;
            if (info->tm.tmHeight == 0)
                MeasureFont(info);
            return info;
        }
    }
    return GetDefaultFontInfo();
}

void CPaintManagerUI::SetDefaultFont(const wchar_t* pStrFontName, int nSize, bool bBold, bool bUnderline,
                                     bool bItalic, bool bShared)
{
    const TFontInfo wanted = FontRequest(pStrFontName, nSize, bBold, bUnderline, bItalic);
    // The new handle is made first, so a failure leaves the current default untouched.
    HFONT hFont = CreateFontFromInfo(wanted, true, false);
    if (!hFont)
        return;
    TFontInfo& target = TableFor(bShared).m_DefaultFontInfo;
    SetFontHandle(target, nullptr);
    // The record takes the requested description. An empty name at the window level therefore
    // leaves GetDefaultFontInfo on the shared default, even though a handle was made.
    target = wanted;
    target.hFont = hFont;
    // Cleared metrics make the next getter measure the new handle.
    target.tm = {};
}

void CPaintManagerUI::RebuildFont(TFontInfo* pFontInfo)
{
    if (!pFontInfo)
        return;
    // Remakes the handle from the record's stored description at the current DPI, with ClearType
    // quality and the stock-plus-bold weight; SetFontHandle releases the old handle.
    SetFontHandle(*pFontInfo, CreateFontFromInfo(*pFontInfo, true, true));
    pFontInfo->tm = {};
}

// ---- Multi-language strings ----

bool CPaintManagerUI::LoadLanguage(const STRINGorID& xml, const wchar_t* type)
{
    CMarkup markup;
    bool loaded = false;
    // A string source that starts with '<' is parsed as XML text and any other string as a file
    // path. An integer id is read as a resource of the given type from GetResourceDll's module.
    if (!IS_INTRESOURCE(xml.m_lpstr)) {
        loaded = xml.m_lpstr[0] == L'<' ? markup.Load(xml.m_lpstr) : markup.LoadFromFile(xml.m_lpstr, 0);
    } else {
        HRSRC resource = ::FindResource(GetResourceDll(), xml.m_lpstr, type);
        HGLOBAL global = resource ? ::LoadResource(GetResourceDll(), resource) : nullptr;
        const void* data = global ? ::LockResource(global) : nullptr;
        if (data)
            loaded = markup.LoadFromMem(static_cast<const BYTE*>(data), ::SizeofResource(GetResourceDll(), resource), 0);
    }
    // The current strings are dropped only after a document has parsed, so a failed load keeps the
    // old language.
    if (!loaded || !markup.IsValid())
        return false;
    RemoveAllMultiLanguageString();
    CMarkupNode root = markup.GetRoot();
    for (CMarkupNode node = root.GetChild(); node.IsValid(); node = node.GetSibling()) {
        // Only root children named exactly "String" count; the attribute names id and text are
        // matched in any case.
        if (wcscmp(node.GetName(), L"String") != 0 || !node.HasAttributes())
            continue;
        CUIString id, text;
        bool haveId = false, haveText = false;
        for (int i = 0; i < node.GetAttributeCount(); ++i) {
            const wchar_t* name = node.GetAttributeName(i);
            if (wcscasecmp(name, L"id") == 0) {
                id = node.GetAttributeValue(i);
                haveId = true;
            } else if (wcscasecmp(name, L"text") == 0) {
                text = node.GetAttributeValue(i);
                haveText = true;
            }
            // An entry is added as soon as both attributes have been seen. Later attributes are
            // then ignored, and an element that lacks either one adds nothing.
            if (haveId && haveText) {
                AddMultiLanguageString(id, text);
                break;
            }
        }
    }
    // Returns true even if no entry was added.
    return true;
}

void CPaintManagerUI::AddMultiLanguageString(const wchar_t* id, const wchar_t* pStrMultiLanguage)
{
    if (!id || !pStrMultiLanguage)
        return;
    CStdStringPtrMap& strings = MultiLanguageStrings();
    // A duplicate id overwrites the existing text in place.
    if (auto* old = static_cast<CUIString*>(strings.Find(id))) {
        *old = pStrMultiLanguage;
        return;
    }
    auto* copy = new CUIString(pStrMultiLanguage);
    // If insertion fails, the copy is deleted and nothing is stored.
    if (!strings.Insert(id, copy))
        delete copy;
}

const wchar_t* CPaintManagerUI::GetMultiLanguageString(const wchar_t* id)
{
    auto* text = id ? static_cast<CUIString*>(MultiLanguageStrings().Find(id)) : nullptr;
    // An unknown or null id gives an empty string, never null. The pointer belongs to the table
    // and lasts until that entry is changed or removed.
    return text ? text->GetData() : L"";
}

bool CPaintManagerUI::RemoveMultiLanguageString(const wchar_t* id)
{
    CStdStringPtrMap& strings = MultiLanguageStrings();
    auto* text = id ? static_cast<CUIString*>(strings.Find(id)) : nullptr;
    if (!text)
        return false;
    delete text;
    return strings.Remove(id);
}

void CPaintManagerUI::RemoveAllMultiLanguageString()
{
    CStdStringPtrMap& strings = MultiLanguageStrings();
    for (int i = 0; i < strings.GetSize(); ++i) {
        const wchar_t* key = strings.GetAt(i);
        if (key)
            delete static_cast<CUIString*>(strings.Find(key, false));
    }
    strings.RemoveAll();
}

void CPaintManagerUI::ProcessMultiLanguageTokens(CUIString& pStrMultiLanguage)
{
    // With greet mapped to "Hello", "Hi %[greet]!" becomes "Hi Hello!". An unmapped id is written
    // without its brackets, so "%[x]" becomes "x".
    for (int start = pStrMultiLanguage.Find(L'%'); start >= 0;
         start = pStrMultiLanguage.Find(L'%', start + 1)) {
        // A '%' that isn't followed by '[' is left as text.
        if (pStrMultiLanguage.GetAt(start + 1) != L'[')
            continue;
        const int end = pStrMultiLanguage.Find(L']', start + 2);
        // An unterminated token ends processing, and the text after it stays as it is.
        if (end < 0)
            return;
        const CUIString token = pStrMultiLanguage.Mid(start, end - start + 1);
        const CUIString id = pStrMultiLanguage.Mid(start + 2, end - start - 2);
        const wchar_t* text = GetMultiLanguageString(id);
        // Replace rewrites every copy of the token at once. The scan then resumes just after this
        // '%', which is inside the inserted text.
        pStrMultiLanguage.Replace(token, *text ? text : id.GetData());
    }
}

void CPaintManagerUI::AddLanguageNotifier(HWND hWnd)
{
    // Adding an already registered handle does nothing.
    if (LanguageNotifiers().Find(hWnd) < 0)
        LanguageNotifiers().Add(hWnd);
}

void CPaintManagerUI::DelLanguageNotifier(HWND hWnd)
{
    const int index = LanguageNotifiers().Find(hWnd);
    if (index >= 0)
        LanguageNotifiers().Remove(index);
}

void CPaintManagerUI::ChangeLanguage()
{
    CStdPtrArray& windows = LanguageNotifiers();
    // PostMessage only queues the message, so each window handles the change later from its own
    // message loop.
    for (int i = 0; i < windows.GetSize(); ++i)
        ::PostMessage(static_cast<HWND>(windows[i]), LanguageChangedMessage, 0, 0);
}

void CPaintManagerUI::UpdateLanguage()
{
    // Invalidating the root makes the whole control tree repaint.
    if (m_pRoot)
        m_pRoot->Invalidate();
}

// ---- DPI ----

CDPI* CPaintManagerUI::GetDPIObj()
{
    // Made on first use, so scale queries and font creation work even before SetDPI is called.
    if (!m_pDPI)
        m_pDPI = new CDPI;
    return m_pDPI;
}

void CPaintManagerUI::SetDPI(int iDPI)
{
    // The old scale is kept for the ratio below; a value of 0 or less skips both the fit and the
    // resize.
    const int oldScale = static_cast<int>(GetDPIObj()->GetScale());
    RECT rc {};
    ::GetWindowRect(m_hWndPaint, &rc);
    MONITORINFO monitor {};
    monitor.cbSize = sizeof monitor;
    // A window never grows past its screen's work area: the DPI stops where it would.
    if (m_hWndPaint && !::IsZoomed(m_hWndPaint) && oldScale > 0
        && ::GetMonitorInfo(::MonitorFromWindow(m_hWndPaint, MONITOR_DEFAULTTONEAREST), &monitor)) {
        // The size at scale 100 is computed here, so a width of 1200 pixels at scale 150 gives
        // 800.
        const SIZE unscaled { ::MulDiv(rc.right - rc.left, 100, oldScale), ::MulDiv(rc.bottom - rc.top, 100, oldScale) };
        const SIZE work { monitor.rcWork.right - monitor.rcWork.left, monitor.rcWork.bottom - monitor.rcWork.top };
        iDPI = static_cast<int>(DpiThatFits(static_cast<UINT>(iDPI), unscaled, work));
    }
    // The scale is set before ResetDPIAssets because CreateFontFromInfo reads it when the fonts
    // are rebuilt.
    GetDPIObj()->SetScale(static_cast<UINT>(iDPI));
    // The scale is read back from the DPI object rather than derived from iDPI, so the ratio uses
    // the scale actually in effect.
    const int newScale = static_cast<int>(GetDPIObj()->GetScale());
    ResetDPIAssets();
    // A maximised window keeps its rectangle. Otherwise width and height follow the ratio with the
    // top-left corner fixed, so 800 wide at scale 100 becomes 1200 at scale 150.
    if (!::IsZoomed(m_hWndPaint) && oldScale > 0) {
        rc.right = rc.left + (rc.right - rc.left) * newScale / oldScale;
        rc.bottom = rc.top + (rc.bottom - rc.top) * newScale / oldScale;
    }
    ::SetWindowPos(m_hWndPaint, nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    // Layout is redone at the new scale, and DpiChangedMessage is posted for the window to handle
    // later.
    if (m_pRoot)
        m_pRoot->NeedUpdate();
    ::PostMessage(m_hWndPaint, DpiChangedMessage, 0, 0);
}

void CPaintManagerUI::SetAllDPI(int iDPI)
{
    // Each manager in m_aPreMessages is set to the same DPI in turn.
    for (int i = 0; i < m_aPreMessages.GetSize(); ++i)
        static_cast<CPaintManagerUI*>(m_aPreMessages[i])->SetDPI(iDPI);
}

void CPaintManagerUI::RebuildFontTable(CStdStringPtrMap& table)
{
    for (int i = 0; i < table.GetSize(); ++i) {
        const wchar_t* key = table.GetAt(i);
        // Null data passes straight through, because RebuildFont returns on null.
        RebuildFont(key ? static_cast<TFontInfo*>(table.Find(key, false)) : nullptr);
    }
}

// Draw infos and images hold DPI-dependent names and rectangles: drop them, to be parsed and
// loaded again on demand; fonts are made again at the new size.
void CPaintManagerUI::ResetDPIAssets()
{
    RemoveAllDrawInfos();
    // Only the window's images are freed; shared images stay.
    FreeImageTable(m_ResInfo.m_ImageHash);
    RebuildFontTable(m_ResInfo.m_CustomFonts);
    // The window default is rebuilt only if it has a handle. The shared default is always rebuilt,
    // and like all shared fonts it is rebuilt at this window's scale.
    if (m_ResInfo.m_DefaultFontInfo.hFont)
        RebuildFont(&m_ResInfo.m_DefaultFontInfo);
    RebuildFontTable(m_SharedResInfo.m_CustomFonts);
    RebuildFont(&m_SharedResInfo.m_DefaultFontInfo);
    // FindControl serves only as a walk over the tree here, calling the callback for the controls
    // it visits.
    if (m_pRoot)
        m_pRoot->FindControl(__FindControlsFromDPIChange, nullptr, 0);
}

CControlUI* CPaintManagerUI::__FindControlsFromDPIChange(CControlUI* pThis, void*)
{
    // Returns nullptr so that no control is reported as found.
    pThis->OnDPIChanged();
    return nullptr;
}

}  // namespace SkinUI
