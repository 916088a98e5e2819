/*
 * Turns image attribute text into tagTDrawInfo records and lets a control reuse the records it
 * drew with. ForEachImageAttribute walks key='value' pairs and hands each one to ApplyPair, which
 * fills the record's fields. Parse runs it over the attribute and then over the modifier, so a key
 * in the modifier overrides the same key in the attribute. Rectangles are scaled by the window's
 * DPI as they are read, and the image name gets the scale inserted at its dot. DrawInfoMemo keeps
 * three borrowed pointers per control and drops them all when the window's draw info generation
 * changes.
 */
#include "ui/core/DrawInfo.h"

#include <cwchar>
#include <cwctype>

#include "ui/core/PaintManagerUI.h"
#include "ui/core/UIGeometry.h"

namespace SkinUI {

namespace {

bool IsBlank(wchar_t ch)
{
    // Any control character or space counts as blank, but the terminating zero does not, so the
    // skipping loops stop at the end of the text.
    return ch != 0 && ch <= 32;
}

// Up to four integers, each read from one character past the end of the previous one, so any
// single separator works. A list cut short leaves the rest 0 (never reads past the text's end).
RECT ReadRect(const wchar_t* value)
{
    LONG parts[4] = {};
    const wchar_t* p = value;
    for (int i = 0; i < 4; ++i) {
        wchar_t* end = nullptr;
        parts[i] = ReadSkinNumber(p, &end);
        if (*end == 0)
            break;
        p = end + 1;
    }
    return { parts[0], parts[1], parts[2], parts[3] };
}

bool ReadTrue(const CUIString& value)
{
    return wcscasecmp(value.GetData(), L"true") == 0;
}

DWORD ReadMask(const CUIString& value)
{
    // An optional leading '#' is skipped and the rest is read as hex: "#FF00FF00" gives
    // 0xFF00FF00.
    const wchar_t* p = value.GetData();
    if (*p == L'#')
        ++p;
    return static_cast<DWORD>(wcstoul(p, nullptr, 16));
}

struct ParseContext {
    tagTDrawInfo* info;
    CPaintManagerUI* manager;
};

RECT Scaled(RECT rc, CPaintManagerUI* manager)
{
    // Without a window the rectangle stays unscaled.
    if (manager)
        manager->GetDPIObj()->Scale(&rc);
    return rc;
}

void ApplyPair(void* context, const CUIString& key, const CUIString& value)
{
    auto* ctx = static_cast<ParseContext*>(context);
    tagTDrawInfo& info = *ctx->info;
    // Unknown keys are ignored; "file" and "res" both set the image name.
    if (key == L"file" || key == L"res")
        info.sImageName = value;
    else if (key == L"restype")
        info.sResType = value;
    else if (key == L"dest")
        info.rcDest = Scaled(ReadRect(value.GetData()), ctx->manager);
    else if (key == L"source")
        info.rcSource = Scaled(ReadRect(value.GetData()), ctx->manager);
    else if (key == L"corner")
        info.rcCorner = Scaled(ReadRect(value.GetData()), ctx->manager);
    else if (key == L"mask")
        info.dwMask = ReadMask(value);
    else if (key == L"fade")
        info.uFade = static_cast<BYTE>(wcstol(value.GetData(), nullptr, 10));
    else if (key == L"hole")
        info.bHole = ReadTrue(value);
    else if (key == L"xtiled")
        info.bTiledX = ReadTrue(value);
    else if (key == L"ytiled")
        info.bTiledY = ReadTrue(value);
    else if (key == L"hsl")
        info.bHSL = ReadTrue(value);
}

}  // namespace

void ForEachImageAttribute(const wchar_t* text,
                           void (*visit)(void* context, const CUIString& key, const CUIString& value), void* context)
{
    const wchar_t* p = text;
    while (p && *p) {
        while (IsBlank(*p))
            ++p;
        const wchar_t* keyStart = p;
        // A key ends at '=', at a blank or at the end of the text.
        while (*p && *p != L'=' && !IsBlank(*p))
            ++p;
        const CUIString key(keyStart, static_cast<int>(p - keyStart));
        while (IsBlank(*p))
            ++p;
        // A missing '=' or a missing opening quote ends the walk; pairs already visited keep their
        // effect.
        if (*p++ != L'=')
            return;
        while (IsBlank(*p))
            ++p;
        if (*p++ != L'\'')
            return;
        const wchar_t* valueStart = p;
        while (*p && *p != L'\'')
            ++p;
        if (*p != L'\'')
            return;
        const CUIString value(valueStart, static_cast<int>(p - valueStart));
        ++p;
        if (!value.IsEmpty())
            visit(context, key, value);
        // Pairs must be separated by a space, not another blank; a trailing space or any other
        // character ends the walk. "file='a.png' dest='0,0,1,1'" visits two pairs.
        if (*p != L' ' || p[1] == 0)
            return;
        ++p;
    }
}

tagTDrawInfo::tagTDrawInfo()
{
    Clear();
}

void tagTDrawInfo::Clear()
{
    sDrawString.Empty();
    sDrawModify.Empty();
    sImageName.Empty();
    rcDest = {};
    rcSource = {};
    rcCorner = {};
    dwMask = 0;
    uFade = 255;
    bHole = false;
    bTiledX = false;
    bTiledY = false;
    bHSL = false;
}

void tagTDrawInfo::Parse(const wchar_t* pStrImage, const wchar_t* pStrModify, CPaintManagerUI* pManager)
{
    sDrawString = pStrImage;
    sDrawModify = pStrModify;
    // Defaults to the whole text, so a bare name such as "a.png", which holds no '=', is kept as
    // the image name.
    sImageName = pStrImage;
    ParseContext context { this, pManager };
    ForEachImageAttribute(pStrImage, ApplyPair, &context);
    // Runs second, so the modifier's keys win over the attribute's.
    ForEachImageAttribute(pStrModify, ApplyPair, &context);
    if (!pManager)
        return;
    const UINT scale = pManager->GetDPIObj()->GetScale();
    // At 100 percent the plain name is used.
    if (scale == 100)
        return;
    // A skin ships "name@150.png" for one scale or "name@.png" for every other scale; the image
    // cache falls back to the plain name, enlarged.
    CUIString variant;
    variant.Format(L"@%d.", scale);
    sImageName.Replace(L".", variant);
}

namespace {

bool SameText(const CUIString& kept, const wchar_t* text)
{
    // A null text matches an empty kept string.
    return wcscmp(kept.GetData(), text ? text : L"") == 0;
}

}  // namespace

const TDrawInfo* DrawInfoMemo::Find(CPaintManagerUI& manager, const wchar_t* pStrImage, const wchar_t* pStrModify)
{
    const uint64_t generation = manager.GetDrawInfoGeneration();
    // A new generation means the window dropped its records, so every slot and the write position
    // are reset.
    if (generation != m_generation) {
        *this = {};
        m_generation = generation;
    }
    for (const TDrawInfo* info : m_infos)
        if (info && SameText(info->sDrawString, pStrImage) && SameText(info->sDrawModify, pStrModify))
            return info;
    const TDrawInfo* info = manager.GetDrawInfo(pStrImage, pStrModify);
    // A failed lookup is not stored.
    if (!info)
        return nullptr;
    // Slots are replaced round-robin, so the fourth distinct image overwrites the first.
    m_infos[m_next] = info;
    m_next = (m_next + 1) % kSlots;
    return info;
}

}  // namespace SkinUI
