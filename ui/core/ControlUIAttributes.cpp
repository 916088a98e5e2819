/*
 * Turns skin attribute strings into calls on the control's setters. SetAttribute first swaps a
 * value that names a manager style for that style's attribute list. Otherwise it matches the name,
 * in any case, against the names it knows, converts the value to the form that setter takes and
 * calls it; unknown names become custom attributes. ApplyAttributeList and ApplyAttributePairs
 * split name="value" lists and feed each pair back through SetAttribute, so style and innerstyle
 * values nest. Custom attribute values are heap strings the control owns through its map, freed on
 * removal and in the destructor.
 */
#include <algorithm>
#include <cmath>
#include <cwchar>
#include <cwctype>
#include <limits>

#include "platform/GdiPlus.h"
#include "ui/core/ControlUI.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/RenderEngine.h"
#include "ui/core/UIGeometry.h"

namespace SkinUI {

namespace {

// The C run time's wide atoi: leading blanks, an optional sign, digits up to the first other
// character; out-of-range values saturate instead of wrapping.
int ReadIntAt(const wchar_t* p, const wchar_t** end)
{
    wchar_t* stop = nullptr;
    const int value = ReadSkinNumber(p, &stop);
    // The stop position is reported only when the caller asks for it; ReadNumberList uses it to
    // walk from one number to the next.
    if (end != nullptr)
        *end = stop;
    return value;
}

// Skips exactly one separator character, never the terminator.
const wchar_t* SkipSeparator(const wchar_t* p)
{
    // Because the terminator is never skipped, a short list leaves the remaining reads at the end
    // of the string.
    return *p != L'\0' ? p + 1 : p;
}

DWORD ReadHex(const wchar_t* p)
{
    // Text that is not hexadecimal reads as 0; reading ends at the first non-hex character.
    return static_cast<DWORD>(std::wcstoul(p, nullptr, 16));
}

DWORD ParseColor(const wchar_t* p)
{
    // Any character up to and including the space counts as a blank, so control characters are
    // skipped too. With them and one "#" skipped, "  #FF00FF00" reads as 0xFF00FF00.
    while (*p != L'\0' && *p <= L' ')
        ++p;
    if (*p == L'#')
        ++p;
    return ReadHex(p);
}

// The border colours skip a "#" only in the first position.
DWORD ReadBorderColor(const wchar_t* p)
{
    return ReadHex(*p == L'#' ? p + 1 : p);
}

// Fractions of the parent's size, so kept within 0..1: a huge or non-numeric one ("nan", "1e99")
// would overflow the pixel positions made from it.
TPercentInfo ReadFractions(const wchar_t* p)
{
    double values[4] = {};
    for (double& v : values) {
        wchar_t* stop = nullptr;
        const double read = std::wcstod(p, &stop);
        // A missing number reads as 0 and an out-of-range one is clamped: "0.5,1.5" gives {0.5, 1,
        // 0, 0}.
        v = std::isfinite(read) ? std::clamp(read, 0.0, 1.0) : 0.0;
        p = SkipSeparator(stop);
    }
    return TPercentInfo { values[0], values[1], values[2], values[3] };
}

bool HasComma(const wchar_t* p)
{
    // The "float" and "bordersize" attributes choose between their single-value and list forms by
    // the presence of a comma.
    return std::wcschr(p, L',') != nullptr;
}

struct CursorWord {
    const wchar_t* word;
    WORD id;
};

// Cursor words a skin may use, matched in any case; the ids are passed as resources to LoadCursor
// in DoEvent.
constexpr CursorWord kCursorWords[] = {
    { L"arrow", 32512 }, { L"ibeam", 32513 }, { L"wait", 32514 }, { L"cross", 32515 },
    { L"uparrow", 32516 }, { L"size", 32640 }, { L"icon", 32641 }, { L"sizenwse", 32642 },
    { L"sizenesw", 32643 }, { L"sizewe", 32644 }, { L"sizens", 32645 }, { L"sizeall", 32646 },
    { L"no", 32648 }, { L"hand", 32649 },
};

UINT ApplyFloatAlignWord(UINT align, const CUIString& word)
{
    // Each word changes only its own axis, except "null", which clears both, so the words that
    // follow start again from 0.
    if (word.CompareNoCase(L"null") == 0)
        return 0;
    // Bits 0x1 and 0x2 hold the horizontal choice and 0x4 and 0x8 the vertical one; an unknown
    // word leaves the alignment unchanged.
    if (word.CompareNoCase(L"left") == 0)
        return align & ~0x3u;
    if (word.CompareNoCase(L"center") == 0)
        return (align | 0x1u) & ~0x2u;
    if (word.CompareNoCase(L"right") == 0)
        return (align | 0x2u) & ~0x1u;
    if (word.CompareNoCase(L"top") == 0)
        return align & ~0xCu;
    if (word.CompareNoCase(L"vcenter") == 0)
        return (align | 0x4u) & ~0x8u;
    if (word.CompareNoCase(L"bottom") == 0)
        return (align | 0x8u) & ~0x4u;
    return align;
}

UINT ReadFloatAlign(UINT align, const wchar_t* p)
{
    CUIString word;
    for (;; ++p) {
        // Words end at a blank, a comma or the terminator and are applied in order to the current
        // alignment: "right,bottom" on 0 gives 0x2, then (0x2|0x8)&~0x4 = 0xA.
        if (*p == L' ' || *p == L',' || *p == L'\0') {
            if (!word.IsEmpty())
                align = ApplyFloatAlignWord(align, word);
            word.Empty();
            if (*p == L'\0')
                return align;
            continue;
        }
        word += *p;
    }
}

}  // namespace

bool CControlUI::ReadBool(const wchar_t* pstrValue)
{
    // Only "true" in any case counts; null, "1" or "yes" read as false.
    return pstrValue != nullptr && CUIString(pstrValue).CompareNoCase(L"true") == 0;
}

int CControlUI::ReadInt(const wchar_t* pstrValue)
{
    return pstrValue != nullptr ? ReadIntAt(pstrValue, nullptr) : 0;
}

RECT CControlUI::ReadNumberList(const wchar_t* pstrValue)
{
    int values[4] = {};
    const wchar_t* p = pstrValue != nullptr ? pstrValue : L"";
    for (int& v : values) {
        const wchar_t* stop = p;
        // Each number starts where the one before stopped, one separator later: "10,20" gives {10,
        // 20, 0, 0}.
        v = ReadIntAt(p, &stop);
        p = SkipSeparator(stop);
    }
    return RECT { values[0], values[1], values[2], values[3] };
}

DWORD CControlUI::ReadColor(const wchar_t* pstrValue)
{
    return pstrValue != nullptr ? ParseColor(pstrValue) : 0;
}

namespace {

wchar_t FoldCase(wchar_t c)
{
    // ASCII characters are folded directly; only the rest go through the C run time's towlower.
    if (c < 0x80)
        return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + (L'a' - L'A')) : c;
    return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
}

}  // namespace

// Every attribute of every control of a skin is matched against each name a control knows, so the
// match copies nothing and folds the case only where two characters differ.
bool CControlUI::NameIs(const wchar_t* pstrName, const wchar_t* key)
{
    const wchar_t* a = pstrName ? pstrName : L"";
    const wchar_t* b = key ? key : L"";
    for (;; ++a, ++b) {
        // The loop ends false at the first pair that still differs after folding, and true only
        // when both strings reach their terminator together; a null name or key matches only an
        // empty string.
        if (*a != *b && FoldCase(*a) != FoldCase(*b))
            return false;
        if (*a == 0)
            return true;
    }
}

void CControlUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue)
{
    // A null name or value sets nothing.
    if (pstrName == nullptr || pstrValue == nullptr)
        return;
    if (m_pManager != nullptr) {
        // Any value that names a style known to the manager is replaced by the style's own list,
        // whatever the attribute name, and that list is applied instead.
        if (const wchar_t* style = m_pManager->GetStyle(pstrValue)) {
            ApplyAttributeList(style);
            return;
        }
    }
    if (NameIs(pstrName, L"pos")) {
        const RECT rc = ReadNumberList(pstrValue);
        // A negative left or top takes the right or bottom value as the fixed position.
        // "10,20,110,60" gives position (10,20), width 100 and height 40; a negative width or
        // height is ignored by the setters.
        SetFixedXY(SIZE { rc.left >= 0 ? rc.left : rc.right, rc.top >= 0 ? rc.top : rc.bottom });
        SetFixedWidth(rc.right - rc.left);
        SetFixedHeight(rc.bottom - rc.top);
    } else if (NameIs(pstrName, L"float")) {
        // Without a comma the value is a bool; with one it is a list of fractions, and the control
        // floats.
        if (!HasComma(pstrValue)) {
            SetFloat(ReadBool(pstrValue));
        } else {
            SetFloatPercent(ReadFractions(pstrValue));
            SetFloat(true);
        }
    } else if (NameIs(pstrName, L"floatalign")) {
        SetFloatAlign(ReadFloatAlign(GetFloatAlign(), pstrValue));
    } else if (NameIs(pstrName, L"padding")) {
        SetPadding(ReadNumberList(pstrValue));
    } else if (NameIs(pstrName, L"gradient")) {
        SetGradient(pstrValue);
    } else if (NameIs(pstrName, L"bkcolor") || NameIs(pstrName, L"bkcolor1")) {
        SetBkColor(ReadColor(pstrValue));
    } else if (NameIs(pstrName, L"bkcolor2")) {
        SetBkColor2(ReadColor(pstrValue));
    } else if (NameIs(pstrName, L"bkcolor3")) {
        SetBkColor3(ReadColor(pstrValue));
    } else if (NameIs(pstrName, L"forecolor")) {
        SetForeColor(ReadColor(pstrValue));
    } else if (NameIs(pstrName, L"bordercolor")) {
        SetBorderColor(ReadBorderColor(pstrValue));
    } else if (NameIs(pstrName, L"focusbordercolor")) {
        SetFocusBorderColor(ReadBorderColor(pstrValue));
    } else if (NameIs(pstrName, L"colorhsl")) {
        SetColorHSL(ReadBool(pstrValue));
    } else if (NameIs(pstrName, L"bordersize")) {
        if (!HasComma(pstrValue))
            SetBorderSize(ReadInt(pstrValue));
        else
            SetBorderSize(ReadNumberList(pstrValue));
    } else if (NameIs(pstrName, L"leftbordersize")) {
        SetLeftBorderSize(ReadInt(pstrValue));
    } else if (NameIs(pstrName, L"topbordersize")) {
        SetTopBorderSize(ReadInt(pstrValue));
    } else if (NameIs(pstrName, L"rightbordersize")) {
        SetRightBorderSize(ReadInt(pstrValue));
    } else if (NameIs(pstrName, L"bottombordersize")) {
        SetBottomBorderSize(ReadInt(pstrValue));
    } else if (NameIs(pstrName, L"borderstyle")) {
        SetBorderStyle(ReadInt(pstrValue));
    } else if (NameIs(pstrName, L"borderround")) {
        const RECT rc = ReadNumberList(pstrValue);
        // Only the first two numbers are used, as the round's width and height.
        SetBorderRound(SIZE { rc.left, rc.top });
    } else if (NameIs(pstrName, L"bkimage")) {
        SetBkImage(pstrValue);
    } else if (NameIs(pstrName, L"foreimage")) {
        SetForeImage(pstrValue);
    } else if (NameIs(pstrName, L"width")) {
        SetFixedWidth(ReadInt(pstrValue));
    } else if (NameIs(pstrName, L"height")) {
        SetFixedHeight(ReadInt(pstrValue));
    } else if (NameIs(pstrName, L"minwidth")) {
        SetMinWidth(ReadInt(pstrValue));
    } else if (NameIs(pstrName, L"minheight")) {
        SetMinHeight(ReadInt(pstrValue));
    } else if (NameIs(pstrName, L"maxwidth")) {
        SetMaxWidth(ReadInt(pstrValue));
    } else if (NameIs(pstrName, L"maxheight")) {
        SetMaxHeight(ReadInt(pstrValue));
    } else if (NameIs(pstrName, L"name")) {
        SetName(pstrValue);
    } else if (NameIs(pstrName, L"drag")) {
        SetDragEnable(ReadBool(pstrValue));
    } else if (NameIs(pstrName, L"drop")) {
        SetDropEnable(ReadBool(pstrValue));
    } else if (NameIs(pstrName, L"resourcetext")) {
        SetResourceText(ReadBool(pstrValue));
    } else if (NameIs(pstrName, L"text")) {
        SetText(pstrValue);
    } else if (NameIs(pstrName, L"hottext")) {
        SetHotText(pstrValue);
    } else if (NameIs(pstrName, L"tooltip")) {
        SetToolTip(pstrValue);
    } else if (NameIs(pstrName, L"userdata")) {
        SetUserData(pstrValue);
    } else if (NameIs(pstrName, L"enabled")) {
        SetEnabled(ReadBool(pstrValue));
    } else if (NameIs(pstrName, L"mouse")) {
        SetMouseEnabled(ReadBool(pstrValue));
    } else if (NameIs(pstrName, L"keyboard")) {
        SetKeyboardEnabled(ReadBool(pstrValue));
    } else if (NameIs(pstrName, L"visible")) {
        SetVisible(ReadBool(pstrValue));
    } else if (NameIs(pstrName, L"shortcut")) {
        // Only the first character is kept, so an empty value sets the shortcut to 0.
        SetShortcut(pstrValue[0]);
    } else if (NameIs(pstrName, L"menu")) {
        SetContextMenuUsed(ReadBool(pstrValue));
    } else if (NameIs(pstrName, L"cursor")) {
        // An unknown cursor word leaves the current cursor unchanged.
        for (const CursorWord& c : kCursorWords) {
            if (CUIString(pstrValue).CompareNoCase(c.word) == 0) {
                SetCursor(c.id);
                break;
            }
        }
    } else if (NameIs(pstrName, L"virtualwnd")) {
        SetVirtualWnd(pstrValue);
    } else if (NameIs(pstrName, L"innerstyle")) {
        // Unlike ApplyAttributeList, the value is not looked up as a style name first.
        ApplyAttributePairs(pstrValue);
    } else if (NameIs(pstrName, L"autobkimagesize")) {
        SetAutoBkimageSize();
    } else if (NameIs(pstrName, L"showline")) {
        SetShowLine(ReadBool(pstrValue));
    } else if (NameIs(pstrName, L"showlinecolor")) {
        ShwoLineColor(ReadColor(pstrValue));
    } else {
        // Any other name is kept as a custom attribute; a repeated name keeps its first value.
        AddCustomAttribute(pstrName, pstrValue);
    }
}

CControlUI* CControlUI::ApplyAttributeList(const wchar_t* pstrList)
{
    // Returning this lets a caller chain the call after creating a control.
    if (pstrList == nullptr)
        return this;
    if (m_pManager != nullptr) {
        // A list that is itself a style name is replaced by the style's list, which is looked up
        // again in turn.
        if (const wchar_t* style = m_pManager->GetStyle(pstrList))
            return ApplyAttributeList(style);
    }
    ApplyAttributePairs(pstrList);
    return this;
}

void CControlUI::ApplyAttributePairs(const wchar_t* pstrList)
{
    CUIString list = pstrList;
    // Quotes written as "&quot;" are turned into real quotes before the pairs are split.
    list.Replace(L"&quot;", L"\"");
    const wchar_t* p = list.GetData();
    while (*p != L'\0') {
        const wchar_t* nameEnd = p;
        while (*nameEnd != L'\0' && *nameEnd != L'=')
            ++nameEnd;
        // Each pair must be a name, "=", a quote, the value and a closing quote; pairs applied
        // before a malformed one stay applied.
        if (nameEnd[0] != L'=' || nameEnd[1] != L'"')
            return;
        const CUIString name(p, static_cast<int>(nameEnd - p));
        const wchar_t* valueStart = nameEnd + 2;
        const wchar_t* valueEnd = std::wcschr(valueStart, L'"');
        if (valueEnd == nullptr)
            return;
        const CUIString value(valueStart, static_cast<int>(valueEnd - valueStart));
        SetAttribute(name, value);
        p = valueEnd + 1;
        if (*p == L'\0')
            return;
        // Pairs are separated by exactly one blank or comma: in width="20" height="30" the blank
        // is skipped and the next name starts at "height".
        if (*p != L' ' && *p != L',')
            return;
        ++p;
    }
}

void CControlUI::AddCustomAttribute(const wchar_t* pstrName, const wchar_t* pstrAttr)
{
    // Empty names and empty values are not stored.
    if (pstrName == nullptr || pstrName[0] == L'\0' || pstrAttr == nullptr || pstrAttr[0] == L'\0')
        return;
    if (m_mCustomAttrHash.Find(pstrName) != nullptr)
        return;
    // The value is a heap copy owned by the control, deleted in RemoveCustomAttribute or
    // RemoveAllCustomAttribute.
    m_mCustomAttrHash.Insert(pstrName, new CUIString(pstrAttr));  // the map keeps the owned copy
}

const wchar_t* CControlUI::GetCustomAttribute(const wchar_t* pstrName) const
{
    if (pstrName == nullptr || pstrName[0] == L'\0')
        return nullptr;
    const auto* value = static_cast<const CUIString*>(m_mCustomAttrHash.Find(pstrName));
    return value != nullptr ? value->GetData() : nullptr;
}

bool CControlUI::RemoveCustomAttribute(const wchar_t* pstrName)
{
    if (pstrName == nullptr || pstrName[0] == L'\0')
        return false;
    auto* value = static_cast<CUIString*>(m_mCustomAttrHash.Find(pstrName));
    if (value == nullptr)
        return false;
    // The owned string is deleted before its entry leaves the map.
    delete value;
    return m_mCustomAttrHash.Remove(pstrName);
}

void CControlUI::RemoveAllCustomAttribute()
{
    // Each stored string is deleted through its key before the map is resized.
    for (int i = 0; i < m_mCustomAttrHash.GetSize(); ++i)
        delete static_cast<CUIString*>(m_mCustomAttrHash.Find(m_mCustomAttrHash.GetAt(i), false));
    m_mCustomAttrHash.Resize(83);
}

void CControlUI::SetAutoBkimageSize()
{
    SetImageSize(GetBkImage());
}

namespace {

// The text between the first quote after `key` and the quote that follows it; empty when absent.
CUIString QuotedAfter(const CUIString& text, const wchar_t* key)
{
    const int keyAt = text.Find(key);
    if (keyAt < 0)
        return CUIString();
    const int open = text.Find(L'\'', keyAt);
    if (open < 0)
        return CUIString();
    const int close = text.Find(L'\'', open + 1);
    if (close < 0)
        return CUIString();
    return text.Mid(open + 1, close - open - 1);
}

}  // namespace

void CControlUI::SetImageSize(CUIString image)
{
    if (image.IsEmpty())
        return;
    // An image with a source part takes its size from the source rectangle, but only when that
    // rectangle has all four numbers: source='0,0,32,16' gives width 32 and height 16.
    if (image.Find(L"source") >= 0) {
        const CUIString source = QuotedAfter(image, L"source");
        int commas = 0;
        for (int i = 0; i < source.GetLength(); ++i)
            commas += source[i] == L',';
        if (commas != 3)
            return;
        const RECT rc = ReadNumberList(source);
        SetFixedWidth(rc.right - rc.left);
        SetFixedHeight(rc.bottom - rc.top);
        return;
    }
    CUIString file = image;
    // Without a quoted file part, the whole description is used as the file name.
    if (image.Find(L"file") >= 0 && image.Find(L'=') >= 0 && image.Find(L'\'') >= 0)
        file = QuotedAfter(image, L"file");
    Gdiplus::Image* picture = CRenderEngine::GdiplusLoadImage(file);
    if (picture == nullptr)
        return;  // a missing image leaves the fixed size as it was
    // The picture's pixel size is stored as skin units, and the loaded image is deleted once read.
    SetFixedWidth(static_cast<int>(picture->GetWidth()));
    SetFixedHeight(static_cast<int>(picture->GetHeight()));
    delete picture;
}

}  // namespace SkinUI
