// The two levels of resource tables (shared by the process, and the window's own) for images,
// parsed image attributes, styles, default attribute lists and default colours; the window's
// custom attributes; the colour shift of images; and control plugins.

#include "ui/core/PaintManagerUI.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cwctype>

#include "platform/WinBase.h"
#include "ui/core/ControlUI.h"
#include "ui/core/RenderEngine.h"

namespace SkinUI {

// Holds resources on two levels, the process-wide m_SharedResInfo and each window's m_ResInfo.
// TableFor chooses the level a write goes to, and lookups try the window level before the shared
// one. Images are loaded by name, optionally colour-shifted with the process-wide H, S and L
// values, and stored by name; reloads rewrite existing records in place. Parsed image attributes
// are cached per window, and each removal from that cache takes a new number from a process-wide
// generation counter. Styles, default attribute lists and custom attributes are heap strings owned
// by their maps, and plugin entry points are collected from loaded modules.
TResInfo CPaintManagerUI::m_SharedResInfo;
CStdPtrArray CPaintManagerUI::m_aPlugins;
// Colour-shift state shared by every window; SetHSL clamps H to 0..360 and S and L to 0..200.
bool CPaintManagerUI::m_bUseHSL = false;
short CPaintManagerUI::m_H = 180;
short CPaintManagerUI::m_S = 100;
short CPaintManagerUI::m_L = 100;

namespace {

// Every data pointer of a map, gathered first so the map can be emptied after.
template <class T>
void ForEachData(const CStdStringPtrMap& table, auto&& visit)
{
    // Null keys are skipped. The map must not gain or lose entries during the walk, which is why
    // ReloadImageTable removes its failed entries afterwards.
    for (int i = 0; i < table.GetSize(); ++i) {
        const wchar_t* key = table.GetAt(i);
        if (key)
            visit(key, static_cast<T*>(table.Find(key, false)));
    }
}

bool HasType(const wchar_t* type)
{
    // A null or empty type means a file image loaded by name.
    return type && *type;
}

TImageInfo* LoadByName(const wchar_t* bitmap, const wchar_t* type, DWORD mask, HINSTANCE instance, bool* overLimit)
{
    if (!HasType(type))
        return CRenderEngine::LoadImageW(bitmap, nullptr, mask, instance, overLimit);
    // "130" loads resource 130; wcstol stops at the first non-digit, so "12abc" loads resource 12.
    if (!std::iswdigit(static_cast<wint_t>(bitmap[0])))
        return nullptr;  // a resource image is named by its numeric id
    return CRenderEngine::LoadImageW(static_cast<UINT>(wcstol(bitmap, nullptr, 10)), type, mask, instance, overLimit);
}

// At a scale other than 100 a skin may ship "name@150.png" for that one scale (asked for first),
// "name@.png" for every other scale, or only the plain "name.png": that one is enlarged to the
// scale, so that a picture never vanishes at a scale its skin did not draw it for.
TImageInfo* LoadScaledVariant(const wchar_t* bitmap, DWORD mask, HINSTANCE instance, const CDPI& dpi, bool* overLimit)
{
    CUIString variant;
    variant.Format(L"@%d.", dpi.GetScale());
    CUIString shared(bitmap);
    shared.Replace(variant, L"@.");
    if (TImageInfo* data = CRenderEngine::LoadImageW(shared.GetData(), nullptr, mask, instance, overLimit))
        return data;
    CUIString plain(bitmap);
    if (plain.Replace(variant, L".") == 0)
        return nullptr;
    TImageInfo* original = CRenderEngine::LoadImageW(plain.GetData(), nullptr, mask, instance, overLimit);
    if (!original)
        return nullptr;
    TImageInfo* scaled = CRenderEngine::ResizeImage(original, dpi.Scale(original->nX), dpi.Scale(original->nY));
    // The unscaled original is freed and only the resized copy is returned, which is null if the
    // resize failed.
    CRenderEngine::FreeImage(original);
    return scaled;
}

TImageInfo* LoadForScale(const wchar_t* bitmap, const wchar_t* type, DWORD mask, HINSTANCE instance, const CDPI* dpi,
                         bool* overLimit = nullptr)
{
    // The exact name is always tried first. Variants are tried only for file images, only with a
    // DPI object, and only at a scale other than 100.
    TImageInfo* data = LoadByName(bitmap, type, mask, instance, overLimit);
    if (!data && !HasType(type) && dpi && dpi->GetScale() != 100)
        data = LoadScaledVariant(bitmap, mask, instance, *dpi, overLimit);
    return data;
}

std::wstring RefusalKey(const wchar_t* bitmap, const wchar_t* type)
{
    // Joins name and type with a newline, as in "a.png\n" or "130\nPNG", so the same name with
    // another type is refused separately.
    return std::wstring(bitmap) + L'\n' + (HasType(type) ? type : L"");
}

void KeepSourceBits(TImageInfo* data)
{
    // Any earlier copy is dropped first, so a reload never keeps stale source pixels.
    delete[] data->pSrcBits;
    data->pSrcBits = nullptr;
    // Only colour-shifted images that have a bitmap and a positive size keep a copy.
    if (!data->bUseHSL || !data->hBitmap || data->nX <= 0 || data->nY <= 0)
        return;
    // Uses four bytes a pixel, so a 10 by 20 image keeps 800 bytes.
    const size_t bytes = static_cast<size_t>(data->nX) * static_cast<size_t>(data->nY) * 4;
    data->pSrcBits = new BYTE[bytes];
    // The pixels come from pBits when the image has them and otherwise from the bitmap itself.
    if (data->pBits)
        memcpy(data->pSrcBits, data->pBits, bytes);
    else
        ::GetBitmapBits(data->hBitmap, static_cast<LONG>(bytes), data->pSrcBits);
}

void SetOwnedString(CStdStringPtrMap& table, const wchar_t* key, const wchar_t* value, bool replace)
{
    // With replace false an existing value is kept; with true it is overwritten in place, so the
    // map's pointer stays the same.
    auto* old = static_cast<CUIString*>(table.Find(key));
    if (old && !replace)
        return;
    if (old) {
        *old = value;
        return;
    }
    auto* copy = new CUIString(value);
    // A failed insert deletes the copy, and nothing is stored.
    if (!table.Insert(key, copy))
        delete copy;
}

bool RemoveOwnedString(CStdStringPtrMap& table, const wchar_t* key)
{
    auto* old = static_cast<CUIString*>(table.Find(key));
    if (!old)
        return false;
    delete old;
    // The string is deleted before its key is removed, and the result is Remove's.
    return table.Remove(key);
}

const wchar_t* FindString(const CStdStringPtrMap& mine, const CStdStringPtrMap& shared, const wchar_t* key)
{
    // Tries the window level and then the shared one; returns null when the key is null or found
    // in neither.
    if (!key)
        return nullptr;
    auto* text = static_cast<CUIString*>(mine.Find(key));
    if (!text)
        text = static_cast<CUIString*>(shared.Find(key));
    return text ? text->GetData() : nullptr;
}

struct ImageKeys {
    CUIString name;
    CUIString type;
    DWORD mask = 0;
};

void ReadImageKey(void* context, const CUIString& key, const CUIString& value)
{
    auto* keys = static_cast<ImageKeys*>(context);
    // "file" and "res" both name the image, and whichever comes later wins.
    if (key == L"file" || key == L"res")
        keys->name = value;
    else if (key == L"restype")
        keys->type = value;
    else if (key == L"mask")
        keys->mask = static_cast<DWORD>(wcstoul(value.GetData() + (value[0] == L'#' ? 1 : 0), nullptr, 16));
}

}  // namespace

TResInfo& CPaintManagerUI::TableFor(bool bShared)
{
    // m_bForceUseSharedRes sends every window-level request to the shared level.
    return bShared || m_bForceUseSharedRes ? m_SharedResInfo : m_ResInfo;
}

void CPaintManagerUI::FreeImageTable(CStdStringPtrMap& table)
{
    // Each record is freed before all keys are dropped in one RemoveAll.
    ForEachData<TImageInfo>(table, [](const wchar_t*, TImageInfo* data) { CRenderEngine::FreeImage(data); });
    table.RemoveAll();
}

// A level owns the strings of its styles and default attribute lists. A window's level has
// usually freed them already; the shared level lasts as long as the process and frees them here.
tagTResInfo::~tagTResInfo()
{
    for (CStdStringPtrMap* table : { &m_StyleHash, &m_AttrHash })
        ForEachData<CUIString>(*table, [](const wchar_t*, CUIString* text) { delete text; });
}

void CPaintManagerUI::FreeStringTable(CStdStringPtrMap& table)
{
    ForEachData<CUIString>(table, [](const wchar_t*, CUIString* text) { delete text; });
    table.RemoveAll();
}

void CPaintManagerUI::ClearWindowTables()
{
    // Empties the window's fonts, images, styles, default attribute lists, custom attributes and
    // option groups.
    RemoveAllFonts();
    FreeImageTable(m_ResInfo.m_ImageHash);
    FreeStringTable(m_ResInfo.m_StyleHash);
    FreeStringTable(m_ResInfo.m_AttrHash);
    FreeStringTable(m_mWindowCustomAttrHash);
    RemoveAllOptionGroups();
}

// ---- Images ----

const TImageInfo* CPaintManagerUI::GetImage(const wchar_t* bitmap)
{
    if (!bitmap)
        return nullptr;
    // Only looks up and never loads; a window image shadows a shared image of the same name.
    auto* data = static_cast<TImageInfo*>(m_ResInfo.m_ImageHash.Find(bitmap));
    if (!data)
        data = static_cast<TImageInfo*>(m_SharedResInfo.m_ImageHash.Find(bitmap));
    return data;
}

const TImageInfo* CPaintManagerUI::GetImageEx(const wchar_t* bitmap, const wchar_t* type, DWORD mask, bool bUseHSL,
                                              HINSTANCE instance)
{
    const TImageInfo* data = GetImage(bitmap);
    if (data)
        return data;
    // A miss is loaded into the window level, never into the shared one.
    return AddImage(bitmap, type, mask, bUseHSL, false, instance);
}

const TImageInfo* CPaintManagerUI::AddImage(const wchar_t* bitmap, const wchar_t* type, DWORD mask, bool bUseHSL,
                                            bool bShared, HINSTANCE instance)
{
    if (!bitmap || !*bitmap)
        return nullptr;
    TResInfo& level = TableFor(bShared);
    const std::wstring refusalKey = RefusalKey(bitmap, type);
    // A name and type once refused for being over the size limit are not loaded again until a
    // reload clears the set.
    if (level.m_RefusedImages.count(refusalKey))
        return nullptr;
    bool overLimit = false;
    TImageInfo* data = LoadForScale(bitmap, type, mask, instance, GetDPIObj(), &overLimit);
    if (!data) {
        // Only over-limit failures are remembered; a missing file is tried again on the next call.
        if (overLimit)
            level.m_RefusedImages.insert(refusalKey);
        return nullptr;
    }
    data->bUseHSL = bUseHSL;
    if (HasType(type))
        data->sResType = type;
    data->dwMask = mask;
    // Source pixels are copied before the shift, so the copy holds the unshifted image.
    KeepSourceBits(data);
    // AdjustImage is called for each newly loaded image while the process-wide shift is on.
    if (m_bUseHSL)
        CRenderEngine::AdjustImage(true, data, m_H, m_S, m_L);
    CStdStringPtrMap& table = level.m_ImageHash;
    // A record with the same name is freed and replaced, so pointers to the old record must not be
    // used after this.
    if (auto* old = static_cast<TImageInfo*>(table.Find(bitmap))) {
        CRenderEngine::FreeImage(old);
        table.Remove(bitmap);
    }
    if (!table.Insert(bitmap, data)) {
        CRenderEngine::FreeImage(data);
        return nullptr;
    }
    return data;
}

const TImageInfo* CPaintManagerUI::AddImage(const wchar_t* bitmap, HBITMAP hBitmap, int iWidth, int iHeight,
                                            bool bAlpha, bool bShared)
{
    if (!bitmap || !*bitmap || !hBitmap || iWidth < 1 || iHeight < 1)
        return nullptr;
    // On success the record takes the caller's bitmap; no pixels are copied, and no source copy or
    // colour shift is made.
    auto* data = new TImageInfo;
    data->hBitmap = hBitmap;
    data->nX = iWidth;
    data->nY = iHeight;
    data->bAlpha = bAlpha;
    if (!TableFor(bShared).m_ImageHash.Insert(bitmap, data)) {
        data->hBitmap = nullptr;  // the caller keeps its bitmap when nothing was registered
        CRenderEngine::FreeImage(data);
        return nullptr;
    }
    return data;
}

void CPaintManagerUI::RemoveImage(const wchar_t* bitmap, bool bShared)
{
    CStdStringPtrMap& table = TableFor(bShared).m_ImageHash;
    // Unknown names are ignored; pointers to a removed record are invalid afterwards.
    auto* data = static_cast<TImageInfo*>(table.Find(bitmap));
    if (!data)
        return;
    CRenderEngine::FreeImage(data);
    table.Remove(bitmap);
}

void CPaintManagerUI::RemoveAllImages(bool bShared)
{
    FreeImageTable(TableFor(bShared).m_ImageHash);
}

const TImageInfo* CPaintManagerUI::GetImageString(const wchar_t* pStrImage, const wchar_t* pStrModify)
{
    ImageKeys keys;
    // The whole string serves as the name unless a file or res attribute names one. Attributes in
    // pStrModify are read last, so they override those in pStrImage.
    keys.name = pStrImage;
    ForEachImageAttribute(pStrImage, ReadImageKey, &keys);
    ForEachImageAttribute(pStrModify, ReadImageKey, &keys);
    return GetImageEx(keys.name, keys.type, keys.mask);
}

// Reloads every image of a table into its existing record, so pointers to the records stay valid.
void CPaintManagerUI::ReloadImageTable(CStdStringPtrMap& table, bool dropFailed, const CDPI* dpi)
{
    CStdPtrArray failed;
    ForEachData<TImageInfo>(table, [&](const wchar_t* key, TImageInfo* data) {
        // Each image is loaded again by its key with its stored type and mask, from the default
        // instance.
        TImageInfo* fresh = LoadForScale(key, data->sResType, data->dwMask, nullptr, dpi);
        if (!fresh) {
            if (dropFailed)
                failed.Add(new CUIString(key));
            return;
        }
        // The old pixels are freed while the record itself stays. The fresh pointers are moved in
        // and then cleared in fresh, so freeing fresh leaves them alone.
        CRenderEngine::FreeImage(data, false);
        data->hBitmap = fresh->hBitmap;
        data->pBits = fresh->pBits;
        data->pSrcBits = fresh->pSrcBits;
        data->nX = fresh->nX;
        data->nY = fresh->nY;
        data->bAlpha = fresh->bAlpha;
        fresh->hBitmap = nullptr;
        fresh->pBits = nullptr;
        fresh->pSrcBits = nullptr;
        CRenderEngine::FreeImage(fresh);
        // A new source copy and the shift follow, as in AddImage.
        KeepSourceBits(data);
        if (m_bUseHSL)
            CRenderEngine::AdjustImage(true, data, m_H, m_S, m_L);
    });
    // Failed entries are removed only after the walk; without dropFailed, a failed image keeps its
    // old pixels.
    for (int i = 0; i < failed.GetSize(); ++i) {
        auto* key = static_cast<CUIString*>(failed[i]);
        CRenderEngine::FreeImage(static_cast<TImageInfo*>(table.Find(*key)));
        table.Remove(*key);
        delete key;
    }
}

void CPaintManagerUI::ReloadImages()
{
    // Draw infos are dropped first and are parsed again on demand; clearing the refused set lets
    // over-limit images be tried again.
    RemoveAllDrawInfos();
    m_ResInfo.m_RefusedImages.clear();
    ReloadImageTable(m_ResInfo.m_ImageHash, true, GetDPIObj());
    if (m_pRoot)
        m_pRoot->Invalidate();
}

void CPaintManagerUI::ReloadSharedImages()
{
    // Shared images reload without a DPI object, so no scaled variant is tried for them.
    m_SharedResInfo.m_RefusedImages.clear();
    ReloadImageTable(m_SharedResInfo.m_ImageHash, false, nullptr);  // shared by windows of any scale
}

void CPaintManagerUI::ReloadSkin()
{
    // Reloads shared images first, then each window's own images at that window's scale.
    ReloadSharedImages();
    for (int i = 0; i < m_aPreMessages.GetSize(); ++i)
        static_cast<CPaintManagerUI*>(m_aPreMessages[i])->ReloadImages();
}

// ---- Colour shift ----

void CPaintManagerUI::SetHSL(bool bUseHSL, short H, short S, short L)
{
    // Nothing happens while the shift is off and stays off.
    if (!m_bUseHSL && !bUseHSL)
        return;
    m_bUseHSL = bUseHSL;
    // If H, S and L equal the current values, only the flag changes and no image is adjusted.
    if (H == m_H && S == m_S && L == m_L)
        return;
    // For example, H 400 is stored as 360 and S -5 as 0.
    m_H = std::clamp<short>(H, 0, 360);
    m_S = std::clamp<short>(S, 0, 200);
    m_L = std::clamp<short>(L, 0, 200);
    // Adjusts shared images first, then each window's images, and each window repaints.
    AdjustSharedImagesHSL();
    for (int i = 0; i < m_aPreMessages.GetSize(); ++i)
        static_cast<CPaintManagerUI*>(m_aPreMessages[i])->AdjustImagesHSL();
}

bool CPaintManagerUI::GetHSL(short* H, short* S, short* L)
{
    *H = m_H;
    *S = m_S;
    *L = m_L;
    return m_bUseHSL;
}

void CPaintManagerUI::AdjustImageTable(CStdStringPtrMap& table)
{
    ForEachData<TImageInfo>(table, [](const wchar_t*, TImageInfo* data) {
        // Only images added with bUseHSL are touched. The current flag is passed, so switching the
        // shift off also goes through AdjustImage.
        if (data && data->bUseHSL)
            CRenderEngine::AdjustImage(m_bUseHSL, data, m_H, m_S, m_L);
    });
}

void CPaintManagerUI::AdjustImagesHSL()
{
    AdjustImageTable(m_ResInfo.m_ImageHash);
    // Only this window repaints; AdjustSharedImagesHSL repaints nothing.
    Invalidate();
}

void CPaintManagerUI::AdjustSharedImagesHSL()
{
    AdjustImageTable(m_SharedResInfo.m_ImageHash);
}

// ---- Parsed image attributes ----

// Windows on several threads draw their generations from one counter, so a number is never
// reused, not even by a window made later at a freed window's address.
uint64_t CPaintManagerUI::NewDrawInfoGeneration()
{
    // The counter starts at 0 and is incremented before it is returned, so 1 is the first number
    // and 0 is never issued.
    static std::atomic<uint64_t> last { 0 };
    return ++last;
}

const TDrawInfo* CPaintManagerUI::GetDrawInfo(const wchar_t* pStrImage, const wchar_t* pStrModify)
{
    CUIString key(pStrImage);
    // The cache key is the two strings joined, so "a.png" and "dest='0,0,8,8'" give
    // "a.pngdest='0,0,8,8'"; two empty strings give null.
    key += pStrModify;
    if (key.IsEmpty())
        return nullptr;
    // Draw infos are cached per window only, and adding an entry takes no new generation.
    if (auto* info = static_cast<TDrawInfo*>(m_ResInfo.m_DrawInfoHash.Find(key)))
        return info;
    auto* info = new TDrawInfo;
    info->Parse(pStrImage, pStrModify, this);
    // A failed insert deletes the parsed info and returns null.
    if (!m_ResInfo.m_DrawInfoHash.Insert(key, info)) {
        delete info;
        return nullptr;
    }
    return info;
}

void CPaintManagerUI::RemoveDrawInfo(const wchar_t* pStrImage, const wchar_t* pStrModify)
{
    CUIString key(pStrImage);
    key += pStrModify;
    auto* info = static_cast<TDrawInfo*>(m_ResInfo.m_DrawInfoHash.Find(key));
    if (!info)
        return;
    delete info;
    m_ResInfo.m_DrawInfoHash.Remove(key);
    // Each removal takes a new number from the process-wide counter.
    m_drawInfoGeneration = NewDrawInfoGeneration();
}

void CPaintManagerUI::RemoveAllDrawInfos()
{
    ForEachData<TDrawInfo>(m_ResInfo.m_DrawInfoHash, [](const wchar_t*, TDrawInfo* info) { delete info; });
    m_ResInfo.m_DrawInfoHash.RemoveAll();
    m_drawInfoGeneration = NewDrawInfoGeneration();
}

// ---- Styles, default attribute lists, custom attributes ----

void CPaintManagerUI::AddStyle(const wchar_t* pName, const wchar_t* pStyle, bool bShared)
{
    // A null name or style is ignored.
    if (!pName || !pStyle)
        return;
    SetOwnedString(TableFor(bShared).m_StyleHash, pName, pStyle, false);  // the first one stays
}

const wchar_t* CPaintManagerUI::GetStyle(const wchar_t* pName) const
{
    return FindString(m_ResInfo.m_StyleHash, m_SharedResInfo.m_StyleHash, pName);
}

CStdStringPtrMap* CPaintManagerUI::GetStyles(bool bShared)
{
    return &TableFor(bShared).m_StyleHash;
}

bool CPaintManagerUI::RemoveStyle(const wchar_t* pName, bool bShared)
{
    return pName && RemoveOwnedString(TableFor(bShared).m_StyleHash, pName);
}

void CPaintManagerUI::RemoveAllStyle(bool bShared)
{
    FreeStringTable(TableFor(bShared).m_StyleHash);
}

void CPaintManagerUI::AddDefaultAttributeList(const wchar_t* pStrControlName, const wchar_t* pStrControlAttrList,
                                              bool bShared)
{
    if (!pStrControlName || !pStrControlAttrList)
        return;
    SetOwnedString(TableFor(bShared).m_AttrHash, pStrControlName, pStrControlAttrList, true);  // the last wins
}

const wchar_t* CPaintManagerUI::GetDefaultAttributeList(const wchar_t* pStrControlName) const
{
    return FindString(m_ResInfo.m_AttrHash, m_SharedResInfo.m_AttrHash, pStrControlName);
}

bool CPaintManagerUI::RemoveDefaultAttributeList(const wchar_t* pStrControlName, bool bShared)
{
    return pStrControlName && RemoveOwnedString(TableFor(bShared).m_AttrHash, pStrControlName);
}

void CPaintManagerUI::RemoveAllDefaultAttributeList(bool bShared)
{
    FreeStringTable(TableFor(bShared).m_AttrHash);
}

void CPaintManagerUI::AddWindowCustomAttribute(const wchar_t* pstrName, const wchar_t* pstrAttr)
{
    // Null or empty names and values are ignored, and the first value stored for a name stays.
    if (!pstrName || !*pstrName || !pstrAttr || !*pstrAttr)
        return;
    SetOwnedString(m_mWindowCustomAttrHash, pstrName, pstrAttr, false);
}

const wchar_t* CPaintManagerUI::GetWindowCustomAttribute(const wchar_t* pstrName) const
{
    if (!pstrName || !*pstrName)
        return nullptr;
    // Looks only in the window's own table, with no shared fallback.
    auto* value = static_cast<CUIString*>(m_mWindowCustomAttrHash.Find(pstrName));
    return value ? value->GetData() : nullptr;
}

bool CPaintManagerUI::RemoveWindowCustomAttribute(const wchar_t* pstrName)
{
    return pstrName && RemoveOwnedString(m_mWindowCustomAttrHash, pstrName);
}

void CPaintManagerUI::RemoveAllWindowCustomAttribute()
{
    FreeStringTable(m_mWindowCustomAttrHash);
}

// ---- Default colours ----

// A window that chose its own colour keeps it when the shared one changes.
void CPaintManagerUI::SetDefaultColor(DWORD tagTResInfo::*field, DWORD dwColor, bool bShared)
{
    if (bShared) {
        // If the shared and window colours are both X, setting the shared one to Y moves the
        // window to Y as well; a window holding Z keeps Z. With bShared false only the window
        // changes.
        const DWORD old = m_SharedResInfo.*field;
        m_SharedResInfo.*field = dwColor;
        if (m_ResInfo.*field != old)
            return;
    }
    m_ResInfo.*field = dwColor;
}

void CPaintManagerUI::SetDefaultDisabledColor(DWORD dwColor, bool bShared)
{
    SetDefaultColor(&tagTResInfo::m_dwDefaultDisabledColor, dwColor, bShared);
}

void CPaintManagerUI::SetDefaultFontColor(DWORD dwColor, bool bShared)
{
    SetDefaultColor(&tagTResInfo::m_dwDefaultFontColor, dwColor, bShared);
}

void CPaintManagerUI::SetDefaultLinkFontColor(DWORD dwColor, bool bShared)
{
    SetDefaultColor(&tagTResInfo::m_dwDefaultLinkFontColor, dwColor, bShared);
}

void CPaintManagerUI::SetDefaultLinkHoverFontColor(DWORD dwColor, bool bShared)
{
    SetDefaultColor(&tagTResInfo::m_dwDefaultLinkHoverFontColor, dwColor, bShared);
}

void CPaintManagerUI::SetDefaultSelectedBkColor(DWORD dwColor, bool bShared)
{
    SetDefaultColor(&tagTResInfo::m_dwDefaultSelectedBkColor, dwColor, bShared);
}

// ---- Plugins ----

bool CPaintManagerUI::LoadPlugin(const wchar_t* pstrModuleName)
{
    if (!pstrModuleName)
        return false;
    HMODULE module = ::LoadLibraryW(pstrModuleName);
    if (!module)
        return false;
    // The module must export CreateControl; otherwise false is returned.
    void* create = reinterpret_cast<void*>(::GetProcAddress(module, "CreateControl"));
    if (!create)
        return false;
    // Each entry point is stored once, and loading an already known module again still returns
    // true.
    if (m_aPlugins.Find(create) < 0)
        m_aPlugins.Add(create);
    return true;
}

CStdPtrArray* CPaintManagerUI::GetPlugins()
{
    // Returns a pointer to the process-wide list that all windows share.
    return &m_aPlugins;
}

}  // namespace SkinUI
