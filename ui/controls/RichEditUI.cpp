/*
 * Wraps a windowless rich-text engine, reached through a CTxtWinHost and its text services, in a
 * framework control that paints the text, its scroll bars, any child controls and a tip shown
 * while the field is empty. DoInit creates the host once from the stored style and text and
 * registers the control as a message filter. After that, most calls become messages sent through
 * TxSendMessage, which returns S_FALSE and leaves every result untouched while there is no host.
 * Window messages reach the text through MessageHandler, and DoEvent handles the framework's
 * focus, hover, cursor and timer events. The engine's notices come back through OnTxNotify and
 * leave as a "textchanged" notify or a WM_NOTIFY to the window.
 */
#include "ui/controls/RichEditUI.h"

#include "platform/GdiPtr.h"
#include "ui/controls/TxtWinHost.h"
#include "ui/core/ControlFactory.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/RenderClip.h"
#include "ui/core/RenderEngine.h"
#include "ui/core/ScrollBarUI.h"

#include <algorithm>
#include <cwchar>
#include <vector>

namespace SkinUI {

namespace {

// Lets the control factory build this control from the class name "CRichEditUI".
const CControlRegistration kRichEdit(L"CRichEditUI", &CRichEditUI::CreateControl);

// Bits of m_uButtonState: focus and disabled are refreshed on every PaintStatusImage, and hot is
// set by mouse enter and cleared by mouse leave.
constexpr UINT kStateFocused = 0x01;
constexpr UINT kStateDisabled = 0x04;
constexpr UINT kStateHot = 0x08;

// Command ids of the context menu: ShowEditMenu puts them on the items and DoMenuCommand maps them
// back to the edit calls.
enum EditMenuCommand : UINT {
    kMenuUndo = 101,
    kMenuCut = 102,
    kMenuCopy = 103,
    kMenuPaste = 104,
    kMenuClear = 105,
    kMenuSelectAll = 106,
    kMenuRedo = 107,
};

bool IsMouseMessage(UINT msg)
{
    // The range also covers the three X-button messages that follow WM_MOUSEWHEEL, so those are
    // filtered as mouse input too.
    return msg >= WM_MOUSEFIRST && msg <= WM_MOUSEWHEEL + 3;  // 0x200 to 0x20D
}

bool Contains(const wchar_t* value, const wchar_t* part)
{
    // A null value contains nothing, so a null attribute value never matches.
    return value && std::wcsstr(value, part) != nullptr;
}

}  // namespace

CRichEditUI::CRichEditUI() = default;

CRichEditUI::~CRichEditUI()
{
    // The message filter is only added once a host exists (see DoInit), so without a host there is
    // nothing to release or remove.
    if (!m_pTwh)
        return;
    m_pTwh->Release();
    if (m_pManager)
        m_pManager->RemoveMessageFilter(this);
}

CControlUI* CRichEditUI::CreateControl()
{
    return new CRichEditUI();
}

const wchar_t* CRichEditUI::GetClass() const
{
    return L"RichEditUI";
}

void* CRichEditUI::GetInterface(const wchar_t* pstrName)
{
    // Only the exact name "RichEdit" gives this class; every other name is left to the container.
    if (pstrName && std::wcscmp(pstrName, L"RichEdit") == 0)
        return static_cast<CRichEditUI*>(this);
    return CContainerUI::GetInterface(pstrName);
}

UINT CRichEditUI::GetControlFlags() const
{
    // A disabled field takes neither the Tab focus nor cursor handling.
    return IsEnabled() ? ControlFlagTabStop | ControlFlagSetCursor : 0;
}

// ---- Fields ------------------------------------------------------------------------------------

bool CRichEditUI::IsMultiLine() const
{
    return (m_lTwhStyle & ES_MULTILINE) != 0;
}

void CRichEditUI::SetMultiLine(bool bMultiLine)
{
    // Only the style word changes: DoInit hands this word to the host when it creates it, and
    // IsMultiLine reads it directly.
    m_lTwhStyle = bMultiLine ? (m_lTwhStyle | ES_MULTILINE) : (m_lTwhStyle & ~static_cast<LONG>(ES_MULTILINE));
}

void CRichEditUI::SetRich(bool bRich)
{
    // The value is stored even without a host; a live host is told at once.
    m_bRich = bRich;
    if (m_pTwh)
        m_pTwh->SetRichTextFlag(bRich);
}

void CRichEditUI::SetReadOnly(bool bReadOnly)
{
    m_bReadOnly = bReadOnly;
    if (m_pTwh)
        m_pTwh->SetReadOnly(bReadOnly);
}

void CRichEditUI::SetWordWrap(bool bWordWrap)
{
    m_bWordWrap = bWordWrap;
    if (m_pTwh)
        m_pTwh->SetWordWrap(bWordWrap);
}

void CRichEditUI::SetFont(int index)
{
    // The index is kept so OnDPIChanged can fetch the same font again, and the host only gets it
    // when both the host and a paint manager exist.
    m_iFont = index;
    if (m_pTwh && m_pManager)
        m_pTwh->SetFont(m_pManager->GetFont(m_iFont));
}

void CRichEditUI::SetFont(const wchar_t* pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic)
{
    // Without a host this does nothing and nothing is stored, unlike the index overload.
    if (!m_pTwh)
        return;
    // Starts from the stock GUI font's description, so every field not set below keeps that font's
    // value.
    LOGFONTW lf {};
    ::GetObject(::GetStockObject(DEFAULT_GUI_FONT), sizeof(LOGFONTW), &lf);
    // The face name is cut to LF_FACESIZE - 1 characters so the terminating zero written below
    // always fits; a null name gives an empty face name.
    const size_t n = pStrFontName ? wcsnlen(pStrFontName, LF_FACESIZE - 1) : 0;
    std::copy_n(pStrFontName ? pStrFontName : L"", n, lf.lfFaceName);
    lf.lfFaceName[n] = 0;
    lf.lfCharSet = DEFAULT_CHARSET;
    // A negative height asks for a character height of nSize logical units rather than a cell
    // height.
    lf.lfHeight = -nSize;
    lf.lfWeight = bBold ? FW_BOLD : FW_NORMAL;
    lf.lfUnderline = bUnderline;
    lf.lfItalic = bItalic;
    const GdiPtr<HFONT> font(::CreateFontIndirect(&lf));  // the host keeps a copy of the format
    m_pTwh->SetFont(font.get());
}

DWORD CRichEditUI::GetWinStyle() const
{
    return static_cast<DWORD>(m_lTwhStyle);
}

void CRichEditUI::SetWinStyle(DWORD dwStyle)
{
    m_lTwhStyle = static_cast<LONG>(dwStyle);
}

void CRichEditUI::SetTextColor(DWORD dwTextColor)
{
    m_dwTextColor = dwTextColor;
    if (m_pTwh)
        m_pTwh->SetColor(dwTextColor);
}

void CRichEditUI::SetLimitText(int iChars)
{
    // m_iLimitText is also what MessageHandler compares the text length against when deciding
    // whether a one-line field is full.
    m_iLimitText = iChars;
    if (m_pTwh)
        m_pTwh->SetMaxLength(m_iLimitText);
}

RECT CRichEditUI::GetTextPadding() const
{
    // The padding is stored unscaled and scaled for the current DPI on each read; SetPos and the
    // tip drawing both use the scaled form.
    return ScaleValue(m_rcTextPadding);
}

void CRichEditUI::SetTextPadding(RECT rc)
{
    m_rcTextPadding = rc;
    Invalidate();
}

void CRichEditUI::SetTipValueColor(const wchar_t* pStrColor)
{
    // An optional leading '#' is skipped and the rest read as hexadecimal, so "#FF0000" and
    // "FF0000" give the same value; a null string gives 0.
    if (pStrColor && *pStrColor == L'#')
        ++pStrColor;
    m_dwTipValueColor = pStrColor ? static_cast<DWORD>(std::wcstoul(pStrColor, nullptr, 16)) : 0;
}

void CRichEditUI::SetTipValueAlign(UINT uAlign)
{
    m_uTipValueAlign = uAlign;
    // The tip is only painted while the text is empty, so only then does a new alignment need a
    // repaint.
    if (GetText().IsEmpty())
        Invalidate();
}

void CRichEditUI::SetNormalImage(const wchar_t* pStrImage)
{
    m_sNormalImage = pStrImage;
    Invalidate();
}

void CRichEditUI::SetHotImage(const wchar_t* pStrImage)
{
    m_sHotImage = pStrImage;
    Invalidate();
}

void CRichEditUI::SetFocusedImage(const wchar_t* pStrImage)
{
    m_sFocusedImage = pStrImage;
    Invalidate();
}

void CRichEditUI::SetDisabledImage(const wchar_t* pStrImage)
{
    m_sDisabledImage = pStrImage;
    Invalidate();
}

// ---- Text-services wrappers --------------------------------------------------------------------

void CRichEditUI::SendToText(UINT msg, WPARAM wparam, LPARAM lparam) const
{
    // The result and the HRESULT are dropped: this is for messages whose answer is not needed.
    TxSendMessage(msg, wparam, lparam, nullptr);
}

CUIString CRichEditUI::GetText() const
{
    if (!m_pTwh)
        return CUIString();
    // GetTextLength counts characters; one more slot is kept for the terminating zero, and the
    // size in GETTEXTEX is given in bytes.
    const long length = GetTextLength(GTL_DEFAULT);
    std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1, 0);
    GETTEXTEX request { static_cast<DWORD>(buffer.size() * sizeof(wchar_t)), GT_DEFAULT, CP_UNICODE_TEXT, nullptr, nullptr };
    TxSendMessage(EM_GETTEXTEX, reinterpret_cast<WPARAM>(&request), reinterpret_cast<LPARAM>(buffer.data()), nullptr);
    return CUIString(buffer.data());
}

void CRichEditUI::SetText(const wchar_t* pstrText)
{
    // The text is kept even without a host, because DoInit creates the host with m_sText as its
    // initial text.
    m_sText = pstrText;
    if (!m_pTwh)
        return;
    // The colour is applied first, then the whole text is selected and replaced without an undo
    // step, so the new text takes m_dwTextColor.
    m_pTwh->SetColor(m_dwTextColor);
    SetSel(0, -1);
    ReplaceSel(pstrText, false);
}

long CRichEditUI::GetTextLength(DWORD dwFlags) const
{
    GETTEXTLENGTHEX request { dwFlags, CP_UNICODE_TEXT };
    // Left at 0 when there is no host, because TxSendMessage then returns before filling it.
    LRESULT result = 0;
    TxSendMessage(EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&request), 0, &result);
    return static_cast<long>(result);
}

bool CRichEditUI::GetModify() const
{
    LRESULT result = 0;
    TxSendMessage(EM_GETMODIFY, 0, 0, &result);
    return result == 1;
}

void CRichEditUI::SetModify(bool bModified) const
{
    SendToText(EM_SETMODIFY, bModified);
}

void CRichEditUI::GetSel(CHARRANGE& cr) const
{
    // Cleared first so that without a host the range reads as 0 to 0.
    cr = {};
    SendToText(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&cr));
}

void CRichEditUI::GetSel(long& nStartChar, long& nEndChar) const
{
    CHARRANGE cr {};
    GetSel(cr);
    nStartChar = cr.cpMin;
    nEndChar = cr.cpMax;
}

int CRichEditUI::SetSel(CHARRANGE& cr)
{
    LRESULT result = 0;
    TxSendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&cr), &result);
    return static_cast<int>(result);
}

int CRichEditUI::SetSel(long nStartChar, long nEndChar)
{
    CHARRANGE cr { static_cast<LONG>(nStartChar), static_cast<LONG>(nEndChar) };
    return SetSel(cr);
}

void CRichEditUI::ReplaceSel(const wchar_t* lpszNewText, bool bCanUndo)
{
    SendToText(EM_REPLACESEL, bCanUndo, reinterpret_cast<LPARAM>(lpszNewText));
}

void CRichEditUI::ReplaceSelW(const wchar_t* lpszNewText, bool bCanUndo)
{
    ReplaceSel(lpszNewText, bCanUndo);
}

CUIString CRichEditUI::GetSelText() const
{
    if (!m_pTwh)
        return CUIString();
    CHARRANGE cr {};
    GetSel(cr);
    // The buffer holds the selection's span plus a terminating zero; a reversed or empty range
    // still gets one slot.
    std::vector<wchar_t> buffer(static_cast<size_t>(std::max<LONG>(0, cr.cpMax - cr.cpMin)) + 1, 0);
    SendToText(EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(buffer.data()));
    return CUIString(buffer.data());
}

int CRichEditUI::SetSelAll()
{
    // A range of 0 to -1 is the standard way to select all the text.
    return SetSel(0, -1);
}

int CRichEditUI::SetSelNone()
{
    // A start of -1 removes the selection instead of selecting characters.
    return SetSel(-1, 0);
}

WORD CRichEditUI::GetSelectionType() const
{
    LRESULT result = 0;
    TxSendMessage(EM_SELECTIONTYPE, 0, 0, &result);
    return static_cast<WORD>(result);
}

bool CRichEditUI::GetZoom(int& nNum, int& nDen) const
{
    LRESULT result = 0;
    TxSendMessage(EM_GETZOOM, reinterpret_cast<WPARAM>(&nNum), reinterpret_cast<LPARAM>(&nDen), &result);
    return result != 0;
}

bool CRichEditUI::SetZoom(int nNum, int nDen)
{
    // Both parts must lie in 0..64; SetZoom(3, 2) asks for 150 percent, while 0 and 0 switch the
    // zoom off as SetZoomOff does.
    if (nNum < 0 || nNum > 64 || nDen < 0 || nDen > 64)
        return false;
    LRESULT result = 0;
    TxSendMessage(EM_SETZOOM, static_cast<WPARAM>(nNum), nDen, &result);
    return result != 0;
}

bool CRichEditUI::SetZoomOff()
{
    LRESULT result = 0;
    TxSendMessage(EM_SETZOOM, 0, 0, &result);
    return result != 0;
}

bool CRichEditUI::GetAutoURLDetect() const
{
    LRESULT result = 0;
    TxSendMessage(EM_GETAUTOURLDETECT, 0, 0, &result);
    return result == 1;
}

bool CRichEditUI::SetAutoURLDetect(bool bAutoDetect)
{
    // Starts at 1 so that without a host the call reports failure; the message returns zero when
    // it succeeds.
    LRESULT result = 1;
    TxSendMessage(EM_AUTOURLDETECT, bAutoDetect, 0, &result);
    return result == 0;
}

DWORD CRichEditUI::GetEventMask() const
{
    LRESULT result = 0;
    TxSendMessage(EM_GETEVENTMASK, 0, 0, &result);
    return static_cast<DWORD>(result);
}

DWORD CRichEditUI::SetEventMask(DWORD dwEventMask)
{
    LRESULT result = 0;
    TxSendMessage(EM_SETEVENTMASK, 0, dwEventMask, &result);
    return static_cast<DWORD>(result);
}

CUIString CRichEditUI::GetTextRange(long nStartChar, long nEndChar) const
{
    if (!m_pTwh)
        return CUIString();
    const long length = GetTextLength(GTL_DEFAULT);
    // A negative end means the end of the text, and both ends are clamped to the length. With a
    // 10-character text, (3, -1) reads characters 3 to 10 and (8, 5) gives an empty string.
    const long end = nEndChar < 0 ? length : std::min(nEndChar, length);
    const long start = std::clamp(nStartChar, 0L, length);
    if (end <= start)
        return CUIString();
    std::vector<wchar_t> buffer(static_cast<size_t>(end - start) + 1, 0);
    TEXTRANGEW range { { static_cast<LONG>(start), static_cast<LONG>(end) }, buffer.data() };
    SendToText(EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range));
    return CUIString(buffer.data());
}

void CRichEditUI::HideSelection(bool bHide, bool bChangeStyle)
{
    SendToText(EM_HIDESELECTION, bHide, bChangeStyle);
}

void CRichEditUI::ScrollCaret()
{
    SendToText(EM_SCROLLCARET);
}

int CRichEditUI::InsertText(long nInsertAfterChar, const wchar_t* lpstrText, bool bCanUndo)
{
    // The empty range at the given position places the caret there, so ReplaceSel inserts instead
    // of overwriting; the result is SetSel's.
    const int result = SetSel(nInsertAfterChar, nInsertAfterChar);
    ReplaceSel(lpstrText, bCanUndo);
    return result;
}

int CRichEditUI::AppendText(const wchar_t* lpstrText, bool bCanUndo)
{
    // The selection is collapsed with -1, -1 before ReplaceSel, and the result returned is that of
    // SetSel.
    const int result = SetSel(-1, -1);
    ReplaceSel(lpstrText, bCanUndo);
    return result;
}

DWORD CRichEditUI::GetDefaultCharFormat(CHARFORMAT2W& cf) const
{
    cf.cbSize = sizeof(CHARFORMAT2W);
    LRESULT result = 0;
    TxSendMessage(EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&cf), &result);
    return static_cast<DWORD>(result);
}

bool CRichEditUI::SetDefaultCharFormat(CHARFORMAT2W& cf)
{
    if (!m_pTwh)
        return false;
    // cbSize is always overwritten, so callers need not fill it.
    cf.cbSize = sizeof(CHARFORMAT2W);
    LRESULT result = 0;
    TxSendMessage(EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&cf), &result);
    if (result != 1)
        return false;
    // After the default format changes, the selection's format is read back and handed to the host
    // so the host's own copy matches the engine.
    CHARFORMAT2W now {};
    now.cbSize = sizeof(CHARFORMAT2W);
    TxSendMessage(EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&now), nullptr);
    m_pTwh->SetCharFormat(now);
    return true;
}

DWORD CRichEditUI::GetSelectionCharFormat(CHARFORMAT2W& cf) const
{
    cf.cbSize = sizeof(CHARFORMAT2W);
    LRESULT result = 0;
    TxSendMessage(EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf), &result);
    return static_cast<DWORD>(result);
}

bool CRichEditUI::SetSelectionCharFormat(CHARFORMAT2W& cf)
{
    if (!m_pTwh)
        return false;
    // In a layered window both colours go through CRenderEngine::CheckAlphaColor before they reach
    // the engine.
    if (m_pManager && m_pManager->IsLayered()) {
        DWORD text = cf.crTextColor, back = cf.crBackColor;
        CRenderEngine::CheckAlphaColor(text);
        CRenderEngine::CheckAlphaColor(back);
        cf.crTextColor = text;
        cf.crBackColor = back;
    }
    cf.cbSize = sizeof(CHARFORMAT2W);
    LRESULT result = 0;
    TxSendMessage(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf), &result);
    return result == 1;
}

bool CRichEditUI::SetWordCharFormat(CHARFORMAT2W& cf)
{
    cf.cbSize = sizeof(CHARFORMAT2W);
    LRESULT result = 0;
    TxSendMessage(EM_SETCHARFORMAT, SCF_SELECTION | SCF_WORD, reinterpret_cast<LPARAM>(&cf), &result);
    return result == 1;
}

DWORD CRichEditUI::GetParaFormat(PARAFORMAT2& pf) const
{
    pf.cbSize = sizeof(PARAFORMAT2);
    LRESULT result = 0;
    TxSendMessage(EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf), &result);
    return static_cast<DWORD>(result);
}

bool CRichEditUI::SetParaFormat(PARAFORMAT2& pf)
{
    if (!m_pTwh)
        return false;
    pf.cbSize = sizeof(PARAFORMAT2);
    LRESULT result = 0;
    TxSendMessage(EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf), &result);
    if (result != 1)
        return false;
    // The host gets the same paragraph format only when the engine accepted it.
    m_pTwh->SetParaFormat(pf);
    return true;
}

bool CRichEditUI::CanUndo()
{
    LRESULT result = 0;
    TxSendMessage(EM_CANUNDO, 0, 0, &result);
    return result == 1;
}

bool CRichEditUI::CanRedo()
{
    LRESULT result = 0;
    TxSendMessage(EM_CANREDO, 0, 0, &result);
    return result == 1;
}

bool CRichEditUI::CanPaste()
{
    LRESULT result = 0;
    TxSendMessage(EM_CANPASTE, 0, 0, &result);
    return result == 1;
}

bool CRichEditUI::Redo()
{
    LRESULT result = 0;
    TxSendMessage(EM_REDO, 0, 0, &result);
    return result == 1;
}

bool CRichEditUI::Undo()
{
    LRESULT result = 0;
    TxSendMessage(EM_UNDO, 0, 0, &result);
    return result == 1;
}

void CRichEditUI::Clear()
{
    // The whole text is selected first, so WM_CLEAR empties the field, not only the current
    // selection.
    SetSel(0, -1);
    SendToText(WM_CLEAR);
}

void CRichEditUI::Copy()
{
    SendToText(WM_COPY);
}

void CRichEditUI::Cut()
{
    SendToText(WM_CUT);
}

void CRichEditUI::Paste()
{
    SendToText(WM_PASTE);
}

int CRichEditUI::GetLineCount() const
{
    LRESULT result = 0;
    TxSendMessage(EM_GETLINECOUNT, 0, 0, &result);
    return static_cast<int>(result);
}

CUIString CRichEditUI::GetLine(int nIndex, int nMaxLength) const
{
    if (!m_pTwh || nMaxLength <= 0)
        return CUIString();
    std::vector<wchar_t> buffer(static_cast<size_t>(nMaxLength) + 1, 0);
    // EM_GETLINE reads the buffer size from the first word of the buffer itself, so the limit is
    // written there before the call.
    buffer[0] = static_cast<wchar_t>(nMaxLength);
    LRESULT copied = 0;
    TxSendMessage(EM_GETLINE, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(buffer.data()), &copied);
    // The engine does not end the copied line with a zero, so one is written after the count of
    // copied characters, clamped to the buffer. A line "hello" with nMaxLength 10 copies 5
    // characters and buffer[5] becomes 0.
    buffer[static_cast<size_t>(std::clamp<LRESULT>(copied, 0, nMaxLength))] = 0;
    return CUIString(buffer.data());
}

int CRichEditUI::LineIndex(int nLine) const
{
    LRESULT result = 0;
    TxSendMessage(EM_LINEINDEX, static_cast<WPARAM>(nLine), 0, &result);
    return static_cast<int>(result);
}

int CRichEditUI::LineLength(int nLine) const
{
    LRESULT result = 0;
    TxSendMessage(EM_LINELENGTH, static_cast<WPARAM>(nLine), 0, &result);
    return static_cast<int>(result);
}

bool CRichEditUI::LineScroll(int nLines, int nChars)
{
    LRESULT result = 0;
    // EM_LINESCROLL takes the characters to scroll horizontally in wParam and the lines in lParam,
    // the reverse of this method's argument order.
    TxSendMessage(EM_LINESCROLL, static_cast<WPARAM>(nChars), nLines, &result);
    return result == 1;
}

CUIPoint CRichEditUI::GetCharPos(long lChar) const
{
    return PosFromChar(static_cast<UINT>(lChar));
}

long CRichEditUI::LineFromChar(long nIndex) const
{
    LRESULT result = 0;
    TxSendMessage(EM_EXLINEFROMCHAR, 0, nIndex, &result);
    return static_cast<long>(result);
}

CUIPoint CRichEditUI::PosFromChar(UINT nChar) const
{
    POINT pt {};
    TxSendMessage(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&pt), static_cast<LPARAM>(nChar), nullptr);
    return CUIPoint(pt.x, pt.y);
}

int CRichEditUI::CharFromPos(CUIPoint pt) const
{
    POINT point { pt.x, pt.y };
    LRESULT result = 0;
    TxSendMessage(EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&point), &result);
    return static_cast<int>(result);
}

void CRichEditUI::EmptyUndoBuffer()
{
    SendToText(EM_EMPTYUNDOBUFFER);
}

UINT CRichEditUI::SetUndoLimit(UINT nLimit)
{
    LRESULT result = 0;
    TxSendMessage(EM_SETUNDOLIMIT, nLimit, 0, &result);
    return static_cast<UINT>(result);
}

long CRichEditUI::StreamIn(int nFormat, EDITSTREAM& es)
{
    LRESULT result = 0;
    TxSendMessage(EM_STREAMIN, static_cast<WPARAM>(nFormat), reinterpret_cast<LPARAM>(&es), &result);
    return static_cast<long>(result);
}

long CRichEditUI::StreamOut(int nFormat, EDITSTREAM& es)
{
    LRESULT result = 0;
    TxSendMessage(EM_STREAMOUT, static_cast<WPARAM>(nFormat), reinterpret_cast<LPARAM>(&es), &result);
    return static_cast<long>(result);
}

bool CRichEditUI::SetDropAcceptFile(bool bAccept)
{
    // Only the drop and link bits change: the rest of the mask (the change notices that
    // "textchanged" rests on) stays as it is.
    const DWORD bits = ENM_DROPFILES | ENM_LINK;
    const DWORD old = GetEventMask();
    LRESULT result = 0;
    TxSendMessage(EM_SETEVENTMASK, 0, bAccept ? (old | bits) : (old & ~bits), &result);
    return result == 0;
}

void* CRichEditUI::GetTxDropTarget()
{
    void* target = nullptr;
    // Returns null both without a host and when the text services cannot give a drop target.
    if (!m_pTwh || FAILED(m_pTwh->GetTextServices()->TxGetDropTarget(&target)))
        return nullptr;
    return target;
}

// ---- Scrolling ---------------------------------------------------------------------------------

void CRichEditUI::SetScrollPos(SIZE szPos, bool)
{
    // Each visible bar is moved first; the bar clamps the position, so dx and dy are the distances
    // actually moved, and a bar that did not move sends nothing to the engine.
    int dx = 0, dy = 0;
    if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) {
        const int old = m_pVerticalScrollBar->GetScrollPos();
        m_pVerticalScrollBar->SetScrollPos(szPos.cy);
        dy = m_pVerticalScrollBar->GetScrollPos() - old;
    }
    if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible()) {
        const int old = m_pHorizontalScrollBar->GetScrollPos();
        m_pHorizontalScrollBar->SetScrollPos(szPos.cx);
        dx = m_pHorizontalScrollBar->GetScrollPos() - old;
    }
    if (dy != 0) {
        int remembered = 0;
        // For plain text (not rich) the position after a downward move is remembered: if the
        // engine's scroll then leaves the bar at or before that spot, the bar is put back there. A
        // bar set to 120 that the engine pulls back to 100 is set to 120 again.
        const bool plain = !m_bRich && m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible();
        if (plain)
            remembered = m_pVerticalScrollBar->GetScrollPos();
        SendToText(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(m_pVerticalScrollBar->GetScrollPos())));
        if (plain && dy > 0 && m_pVerticalScrollBar->GetScrollPos() <= remembered)
            m_pVerticalScrollBar->SetScrollPos(remembered);
    }
    if (dx != 0)
        SendToText(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(m_pHorizontalScrollBar->GetScrollPos())));
}

void CRichEditUI::LineUp()
{
    SendToText(WM_VSCROLL, SB_LINEUP);
}

void CRichEditUI::LineDown()
{
    // For plain text, a line down that leaves the visible bar where it was moves the bar to its
    // full range, the bottom.
    const int old = m_pVerticalScrollBar ? m_pVerticalScrollBar->GetScrollPos() : 0;
    SendToText(WM_VSCROLL, SB_LINEDOWN);
    if (!m_bRich && m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible() && m_pVerticalScrollBar->GetScrollPos() <= old)
        m_pVerticalScrollBar->SetScrollPos(m_pVerticalScrollBar->GetScrollRange());
}

void CRichEditUI::PageUp()
{
    SendToText(WM_VSCROLL, SB_PAGEUP);
}

void CRichEditUI::PageDown()
{
    SendToText(WM_VSCROLL, SB_PAGEDOWN);
}

void CRichEditUI::HomeUp()
{
    SendToText(WM_VSCROLL, SB_TOP);
}

void CRichEditUI::EndDown()
{
    SendToText(WM_VSCROLL, SB_BOTTOM);
}

void CRichEditUI::LineLeft()
{
    SendToText(WM_HSCROLL, SB_LINELEFT);
}

void CRichEditUI::LineRight()
{
    SendToText(WM_HSCROLL, SB_LINERIGHT);
}

void CRichEditUI::PageLeft()
{
    SendToText(WM_HSCROLL, SB_PAGELEFT);
}

void CRichEditUI::PageRight()
{
    SendToText(WM_HSCROLL, SB_PAGERIGHT);
}

void CRichEditUI::HomeLeft()
{
    SendToText(WM_HSCROLL, SB_LEFT);
}

void CRichEditUI::EndRight()
{
    SendToText(WM_HSCROLL, SB_RIGHT);
}

// ---- Life, layout and painting -----------------------------------------------------------------

void CRichEditUI::DoInit()
{
    // The host is created only once, even when DoInit is called again.
    if (m_bInited)
        return;
    m_bInited = true;
    CREATESTRUCT cs {};
    cs.style = m_lTwhStyle;
    cs.lpszName = m_sText.GetData();
    CTxtWinHost::CreateHost(this, &cs, &m_pTwh);
    if (!m_pTwh)
        return;
    m_pTwh->SetTransparent(true);
    // EM_SETLANGOPTIONS with 0 clears the engine's language options.
    SendToText(EM_SETLANGOPTIONS, 0, 0);
    // ENM_CHANGE makes the engine report EN_CHANGE, which OnTxNotify turns into "textchanged"; the
    // drop and link bits are the ones SetDropAcceptFile switches.
    SendToText(EM_SETEVENTMASK, 0, ENM_CHANGE | ENM_DROPFILES | ENM_LINK);
    m_pTwh->OnTxInPlaceActivate(nullptr);
    // As a message filter the control receives the window's messages in MessageHandler before the
    // framework's own handling.
    if (m_pManager)
        m_pManager->AddMessageFilter(this);
    // A field disabled before its host existed gets the manager's disabled colour now, as
    // SetEnabled would have given it.
    if (!m_bEnabled && m_pManager)
        m_pTwh->SetColor(m_pManager->GetDefaultDisabledColor());
}

SIZE CRichEditUI::EstimateSize(SIZE szAvailable)
{
    // The size comes from the base control and does not depend on the text.
    return CControlUI::EstimateSize(szAvailable);
}

LONG CRichEditUI::NaturalHeight(LONG width) const
{
    LONG height = 0;
    SIZEL extent { -1, -1 };
    HDC dc = m_pManager ? m_pManager->GetPaintDC() : nullptr;
    // Asks for the height the content needs at the given width; width is passed in and may be
    // changed by the call. Callers must make sure m_pTwh exists.
    m_pTwh->GetTextServices()->TxGetNaturalSize(DVASPECT_CONTENT, dc, nullptr, nullptr, TXTNS_FITTOCONTENT, &extent,
                                               &width, &height);
    return height;
}

void CRichEditUI::SetPos(RECT rc, bool bNeedInvalidate)
{
    CControlUI::SetPos(rc, bNeedInvalidate);
    rc = m_rcItem;
    const RECT inset = GetInset();
    RECT inner { rc.left + inset.left, rc.top + inset.top, rc.right - inset.right, rc.bottom - inset.bottom };
    // Visible bars take their width and height out of the inner rectangle before the text
    // rectangle is made from it.
    const bool vbarWasVisible = m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible();
    if (vbarWasVisible)
        inner.right -= m_pVerticalScrollBar->GetFixedWidth();
    if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible())
        inner.bottom -= m_pHorizontalScrollBar->GetFixedHeight();
    if (m_pTwh) {
        const RECT padding = GetTextPadding();
        RECT text { inner.left + padding.left, inner.top + padding.top, inner.right - padding.right,
                    inner.bottom - padding.bottom };
        m_pTwh->SetClientRect(&text);
        // The host may hide the vertical bar when it gets the new rectangle. The content is then
        // measured at the width it would have without the bar: if it is still taller, the bar is
        // forced back on at the top and m_bVScrollBarFixing is set; once it fits, a forced bar is
        // hidden again.
        if (vbarWasVisible && (!m_pVerticalScrollBar->IsVisible() || m_bVScrollBarFixing)) {
            const LONG height = NaturalHeight(text.right - text.left + m_pVerticalScrollBar->GetFixedWidth());
            if (height > text.bottom - text.top) {
                m_pVerticalScrollBar->SetVisible(true);
                m_pVerticalScrollBar->SetScrollPos(0);
                m_bVScrollBarFixing = true;
            } else if (m_bVScrollBarFixing) {
                m_pVerticalScrollBar->SetVisible(false);
                m_bVScrollBarFixing = false;
            }
        }
    }
    // The bars sit outside the inner rectangle: the vertical one to its right and the horizontal
    // one below it.
    if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible())
        m_pVerticalScrollBar->SetPos({ inner.right, inner.top, inner.right + m_pVerticalScrollBar->GetFixedWidth(), inner.bottom });
    if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible())
        m_pHorizontalScrollBar->SetPos({ inner.left, inner.bottom, inner.right, inner.bottom + m_pHorizontalScrollBar->GetFixedHeight() });

    // Children: floats where they ask, the others side by side across the inner rectangle.
    std::vector<int> flowing;
    // First pass: floating children are placed by SetFloatPos, while the others add their
    // estimated widths, and each with width 0 counts as a sharer of the free room.
    int fixedWidth = 0, sharers = 0;
    for (int i = 0; i < m_items.GetSize(); ++i) {
        CControlUI* child = GetItemAt(i);
        if (!child->IsVisible())
            continue;
        if (child->IsFloat()) {
            SetFloatPos(i);
            continue;
        }
        flowing.push_back(i);
        const SIZE size = child->EstimateSize({ inner.right - inner.left, inner.bottom - inner.top });
        fixedWidth += size.cx;
        sharers += size.cx == 0;
    }
    const int padding = GetChildPadding() * std::max(0, static_cast<int>(flowing.size()) - 1);
    // Free room is the inner width less the fixed widths and the child padding between flowing
    // children, never below 0. With inner width 300, a 100-wide child, an auto child and padding
    // 5, room is 195 and the auto child gets all of it.
    const int room = std::max(0, static_cast<int>(inner.right - inner.left) - fixedWidth - padding);
    int x = inner.left;
    for (int i : flowing) {
        CControlUI* child = GetItemAt(i);
        const RECT pad = child->GetPadding();
        SIZE size = child->EstimateSize({ inner.right - inner.left, inner.bottom - inner.top });
        int width = size.cx == 0 ? room / std::max(1, sharers) : size.cx;
        // The width is clamped to the child's minimum and maximum; a maximum below the minimum is
        // raised to the minimum.
        width = std::clamp(width, child->GetMinWidth(), std::max(child->GetMinWidth(), child->GetMaxWidth()));
        // A child without a fixed height fills the inner height less its own top and bottom
        // padding.
        const int height = size.cy > 0 ? size.cy : static_cast<int>(inner.bottom - inner.top) - pad.top - pad.bottom;
        child->SetPos({ x + pad.left, inner.top + pad.top, x + pad.left + width, inner.top + pad.top + height }, false);
        x += pad.left + width + pad.right + GetChildPadding();
    }
    // The child's own left and right padding are not part of room, so they can push the row past
    // the right edge. In the example above, a left padding of 10 on both children ends x at 325,
    // giving an excess of 20 and a horizontal bar with range 20.
    const int excess = x - GetChildPadding() - inner.right;
    if (!flowing.empty() && excess > 0) {
        // The horizontal bar is created on demand, keeping a vertical bar only if there already is
        // one.
        if (!m_pHorizontalScrollBar)
            EnableScrollBar(m_pVerticalScrollBar != nullptr, true);
        m_pHorizontalScrollBar->SetVisible(true);
        m_pHorizontalScrollBar->SetScrollRange(excess);
    }
}

void CRichEditUI::Move(SIZE szOffset, bool bNeedInvalidate)
{
    CContainerUI::Move(szOffset, bNeedInvalidate);
    if (!m_pTwh)
        return;
    // After a move the text rectangle is set to the control's inner rectangle.
    RECT rc = GetInnerRect();
    m_pTwh->SetClientRect(&rc);
}

void CRichEditUI::SetEnabled(bool bEnabled)
{
    // A repeated call with the same state changes nothing, so the colour is not reapplied.
    if (m_bEnabled == bEnabled)
        return;
    // The engine gets the disabled colour while disabled and m_dwTextColor back when enabled.
    if (m_pTwh && m_pManager)
        m_pTwh->SetColor(bEnabled ? m_dwTextColor : m_pManager->GetDefaultDisabledColor());
    CContainerUI::SetEnabled(bEnabled);
}

void CRichEditUI::OnDPIChanged()
{
    // Fetches the font at the same index again, so the host gets the font the manager now holds
    // for that index.
    SetFont(m_iFont);
}

void CRichEditUI::DoPaint(HDC hDC, const RECT& rcPaint)
{
    RECT temp {};
    if (!::IntersectRect(&temp, &rcPaint, &m_rcItem))
        return;
    // All painting is clipped to the part of the control that needs repainting; nothing is drawn
    // when the control lies outside rcPaint.
    CRenderClip clip;
    CRenderClip::GenerateClip(hDC, temp, clip);
    CControlUI::DoPaint(hDC, rcPaint);
    if (m_pTwh) {
        RECT update = rcPaint;
        // The engine draws the text into the host's client rectangle, limited to the update
        // region.
        m_pTwh->GetTextServices()->TxDraw(DVASPECT_CONTENT, 0, nullptr, nullptr, hDC, nullptr, m_pTwh->GetClientRect(),
                                          nullptr, &update, nullptr, 0, 0);
        // While the bar is being forced on, the content is measured again at the width without the
        // bar; once it fits, NeedUpdate asks for a new layout, in which SetPos hides the bar.
        if (m_bVScrollBarFixing && m_pVerticalScrollBar) {
            const RECT* client = m_pTwh->GetClientRect();
            const LONG height = NaturalHeight(client->right - client->left + m_pVerticalScrollBar->GetFixedWidth());
            if (height <= client->bottom - client->top)
                NeedUpdate();
        }
    }
    const RECT inner = GetInnerRect();
    RECT innerPaint {};
    // Child controls are painted under a second clip, the inner rectangle, so they never draw over
    // the bars or the border.
    if (m_items.GetSize() > 0 && ::IntersectRect(&innerPaint, &rcPaint, &inner)) {
        CRenderClip childClip;
        CRenderClip::GenerateClip(hDC, innerPaint, childClip);
        for (int i = 0; i < m_items.GetSize(); ++i) {
            CControlUI* child = GetItemAt(i);
            RECT meet {};
            if (child->IsVisible() && ::IntersectRect(&meet, &rcPaint, &child->GetPos()))
                child->DoPaint(hDC, rcPaint);
        }
    }
    for (CScrollBarUI* bar : { m_pVerticalScrollBar, m_pHorizontalScrollBar }) {
        RECT meet {};
        if (bar && bar->IsVisible() && ::IntersectRect(&meet, &rcPaint, &bar->GetPos()))
            bar->DoPaint(hDC, rcPaint);
    }
    // The tip is drawn only when the text is empty, the field does not have the focus and a tip is
    // set.
    if (!GetText().IsEmpty() || IsFocused() || m_sTipValue.IsEmpty())
        return;
    // The tip sits where the text would: inside the same DPI-scaled padding.
    const RECT padding = GetTextPadding();
    RECT tip { m_rcItem.left + padding.left, m_rcItem.top + padding.top, m_rcItem.right - padding.right,
               m_rcItem.bottom - padding.bottom };
    // A one-line field centres the tip vertically; a multi-line one keeps it at the top.
    const UINT style = m_uTipValueAlign | (IsMultiLine() ? 0 : DT_VCENTER);
    CRenderEngine::DrawTextW(hDC, m_pManager, tip, m_sTipValue.GetData(), m_dwTipValueColor, m_iFont, style);
}

void CRichEditUI::PaintStatusImage(HDC hDC)
{
    // Focus and disabled bits are refreshed from the control's state on every paint; the hot bit
    // is left as the mouse events set it.
    m_uButtonState = IsFocused() ? (m_uButtonState | kStateFocused) : (m_uButtonState & ~kStateFocused);
    m_uButtonState = !IsEnabled() ? (m_uButtonState | kStateDisabled) : (m_uButtonState & ~kStateDisabled);
    const CUIString* image = nullptr;
    // Disabled wins over focused, which wins over hot. A state image that is empty or fails to
    // draw falls back to the normal image.
    if (m_uButtonState & kStateDisabled)
        image = &m_sDisabledImage;
    else if (m_uButtonState & kStateFocused)
        image = &m_sFocusedImage;
    else if (m_uButtonState & kStateHot)
        image = &m_sHotImage;
    if (image && !image->IsEmpty() && DrawImage(hDC, image->GetData()))
        return;
    if (!m_sNormalImage.IsEmpty())
        DrawImage(hDC, m_sNormalImage.GetData());
}

// The text is drawn by the engine in DoPaint, so the base control's text painting is replaced by
// nothing.
void CRichEditUI::PaintText(HDC) { }

// ---- Events ------------------------------------------------------------------------------------

void CRichEditUI::DoEvent(TEventUI& event)
{
    // With the mouse turned off, mouse events go to the parent as if this control were not there.
    if (!IsMouseEnabled() && event.Type > UiEventMouseBegin && event.Type < UiEventMouseEnd) {
        if (m_pParent)
            m_pParent->DoEvent(event);
        else
            CControlUI::DoEvent(event);
        return;
    }
    switch (event.Type) {
    case UiEventSetCursor:
        // When the host sets the cursor the event is finished; otherwise the container sets its
        // own.
        if (IsEnabled() && m_pTwh && m_pTwh->DoSetCursor(nullptr, &event.ptMouse))
            return;
        break;
    case UiEventSetFocus:
    case UiEventKillFocus: {
        const bool gain = event.Type == UiEventSetFocus;
        if (m_pTwh) {
            // The host is activated again before the focus message, then the engine gets
            // WM_SETFOCUS or WM_KILLFOCUS.
            m_pTwh->OnTxInPlaceActivate(nullptr);
            SendToText(gain ? WM_SETFOCUS : WM_KILLFOCUS);
            // A one-line field entered by Tab offers its whole text to be typed over (a click
            // into one with room then places the caret instead).
            if (gain && !IsMultiLine())
                SetSelAll();
        }
        // An ASCII-only field turns the input method off for its window while it has the focus,
        // and gives it back when the focus leaves, so other fields keep theirs.
        if (m_bAscii && m_pManager && gain != m_bInputContextTaken) {
            // m_bInputContextTaken makes taking and giving back alternate, so a repeated focus
            // event cannot overwrite the saved input context.
            HWND hwnd = m_pManager->GetPaintWindow();
            if (gain)
                m_hTakenInputContext = ::ImmAssociateContext(hwnd, nullptr);
            else
                ::ImmAssociateContext(hwnd, m_hTakenInputContext);
            m_bInputContextTaken = gain;
        }
        m_bFocused = gain;
        Invalidate();
        return;
    }
    case UiEventTimer:
        // Timer events are passed on to the engine; the event itself ends here either way.
        if (m_pTwh)
            SendToText(WM_TIMER, event.wParam, event.lParam);
        return;
    case UiEventScrollWheel:
        // A Ctrl wheel stops here; MessageHandler hands that one to the engine. A plain wheel goes
        // on to the container's scrolling.
        if (event.wKeyState & MK_CONTROL)
            return;
        break;
    case UiEventButtonDown:
    case UiEventButtonUp:
    case UiEventDblClick:
    case UiEventMouseMove:
        // Presses, moves and double clicks stop here because the engine gets them as window
        // messages through MessageHandler.
        return;
    case UiEventMouseEnter:
    case UiEventMouseLeave:
        if (IsEnabled()) {
            m_uButtonState = event.Type == UiEventMouseEnter ? (m_uButtonState | kStateHot) : (m_uButtonState & ~kStateHot);
            Invalidate();
        }
        return;
    default:
        // Key events end here for the same reason: the keys reach the engine through
        // MessageHandler.
        if (event.Type > UiEventKeyBegin && event.Type < UiEventKeyEnd)
            return;
        break;
    }
    CContainerUI::DoEvent(event);
}

HRESULT CRichEditUI::TxSendMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* plresult) const
{
    if (!m_pTwh)
        return S_FALSE;
    // Enter reaches the engine only when m_bWantReturn is set and Ctrl is either up or allowed by
    // m_bWantCtrlReturn. Otherwise the field sends a "return" notify and reports S_OK as if the
    // engine had handled the key.
    if (msg == WM_KEYDOWN && LOWORD(wparam) == VK_RETURN) {
        const bool ctrl = ::GetKeyState(VK_CONTROL) < 0;
        if (!(m_bWantReturn && (!ctrl || m_bWantCtrlReturn))) {
            if (m_pManager)
                m_pManager->SendNotify(const_cast<CRichEditUI*>(this), L"return");
            return S_OK;
        }
    }
    // Every wrapper in the file ends here, so without a host none of them reaches the engine.
    return m_pTwh->GetTextServices()->TxSendMessage(msg, wparam, lparam, plresult);
}

bool CRichEditUI::OnTxViewChanged(bool)
{
    // Always reports true, whatever the argument.
    return true;
}

void CRichEditUI::OnTxNotify(DWORD iNotify, void* pv)
{
    // EN_CHANGE becomes the framework's "textchanged" notify and goes no further.
    if (iNotify == EN_CHANGE) {
        if (m_pManager)
            m_pManager->SendNotify(this, L"textchanged");
        return;
    }
    // Only the listed notices go on to the window; every other code is dropped here.
    switch (iNotify) {
    case EN_MSGFILTER:
    case EN_SELCHANGE:
    case EN_DROPFILES:
    case EN_PROTECTED:
    case EN_STOPNOUNDO:
    case EN_SAVECLIPBOARD:
    case EN_OLEOPFAILED:
    case EN_OBJECTPOSITIONS:
    case EN_LINK:
    case EN_DRAGDROPDONE:
        break;
    default:
        return;
    }
    if (!m_pManager)
        return;
    HWND hwnd = m_pManager->GetPaintWindow();
    const LONG_PTR id = ::GetWindowLongPtr(hwnd, GWL_ID);
    // When a header is given it is filled with the paint window, its id and the code before
    // WM_NOTIFY is sent to that window.
    if (auto* header = static_cast<NMHDR*>(pv)) {
        header->hwndFrom = hwnd;
        header->idFrom = static_cast<UINT_PTR>(id);
        header->code = iNotify;
    }
    ::SendMessage(hwnd, WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(pv));
}

void CRichEditUI::ShowEditMenu(POINT screen)
{
    HMENU menu = ::CreatePopupMenu();
    if (!menu)
        return;
    // An empty selection greys the commands that act on the selection: cut, copy and clear.
    const bool empty = GetSelectionType() == SEL_EMPTY;
    auto add = [menu](UINT id, const wchar_t* text, bool grey) {
        ::AppendMenuW(menu, MF_STRING | (grey ? MF_GRAYED : 0), id, text);
    };
    // Undo and redo are greyed when the engine has nothing to undo or redo.
    add(kMenuUndo, L"撤销(&U)", !CanUndo());
    add(kMenuRedo, L"重做(&R)", !CanRedo());
    ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    add(kMenuCut, L"剪切(&X)", m_bReadOnly || empty);
    add(kMenuCopy, L"复制(&C)", empty);
    // Paste is greyed only for a read-only field, not by the clipboard's contents.
    add(kMenuPaste, L"粘帖(&V)", m_bReadOnly);
    add(kMenuClear, L"清空(&L)", m_bReadOnly || empty);
    ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    // Select all is always available.
    add(kMenuSelectAll, L"全选(&A)", false);
    ::TrackPopupMenu(menu, TPM_RIGHTBUTTON, screen.x, screen.y, 0, m_pManager->GetPaintWindow(), nullptr);
    ::DestroyMenu(menu);
}

void CRichEditUI::DoMenuCommand(WPARAM id)
{
    // Only the low word of wParam holds the command id; ids this menu does not use are ignored.
    switch (LOWORD(id)) {
    case kMenuUndo: Undo(); break;
    case kMenuCut: Cut(); break;
    case kMenuCopy: Copy(); break;
    case kMenuPaste: Paste(); break;
    case kMenuClear: Clear(); break;
    case kMenuSelectAll: SetSelAll(); break;
    case kMenuRedo: Redo(); break;
    default: break;
    }
}

LRESULT CRichEditUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled)
{
    // Hidden, disabled or host-less fields, and those without a manager, ignore every message.
    if (!IsVisible() || !IsEnabled() || !m_pTwh || !m_pManager)
        return 0;
    if (!IsMouseEnabled() && IsMouseMessage(uMsg))
        return 0;
    // A wheel without Ctrl is left to DoEvent and the container's scrolling.
    if (uMsg == WM_MOUSEWHEEL && !(LOWORD(wParam) & MK_CONTROL))
        return 0;
    // During input-method composition the composition window is moved to the caret, and the
    // message is not passed to the engine.
    if (uMsg == WM_IME_COMPOSITION) {
        HWND hwnd = m_pManager->GetPaintWindow();
        if (HIMC himc = ::ImmGetContext(hwnd)) {
            POINT caret {};
            ::GetCaretPos(&caret);
            COMPOSITIONFORM form { CFS_POINT, caret, {} };
            ::ImmSetCompositionWindow(himc, &form);
            ::ImmReleaseContext(hwnd, himc);
        }
        return 0;
    }
    bool candidate = true;
    if (IsMouseMessage(uMsg) || uMsg == WM_SETCURSOR) {
        // Without a capture, a press is only taken when the topmost control at the point is this
        // one, so a control on top of the field keeps its clicks.
        if (!m_pTwh->IsCaptured() && uMsg >= WM_LBUTTONDOWN && uMsg <= WM_RBUTTONUP) {
            POINT pt { GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) };
            if (m_pManager->FindControl(pt) != this)
                return 0;
        }
        if (!m_pTwh->IsCaptured()) {
            POINT pt { GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) };
            // The wheel's point is in screen coordinates and WM_SETCURSOR has none, so both are
            // turned into client coordinates before the point is checked against the text
            // rectangle.
            if (uMsg == WM_MOUSEWHEEL)
                ::ScreenToClient(m_pManager->GetPaintWindow(), &pt);
            if (uMsg == WM_SETCURSOR) {
                ::GetCursorPos(&pt);
                ::ScreenToClient(m_pManager->GetPaintWindow(), &pt);
            }
            // A point outside the text rectangle, or a capture held by the manager, leaves the
            // message to others.
            if (!::PtInRect(m_pTwh->GetClientRect(), pt) || m_pManager->IsCaptured())
                return 0;
        }
        if (uMsg == WM_SETCURSOR) {
            // WM_SETCURSOR still goes to the engine, but bHandled stays as it was.
            candidate = false;
        } else if (uMsg == WM_LBUTTONDOWN || uMsg == WM_LBUTTONDBLCLK || uMsg == WM_RBUTTONDOWN) {
            // The press that brings the focus into a full one-line field (a time field's digits)
            // keeps the selection the focus made, so typing goes over it; in a field with room the
            // caret goes where the press lands.
            const bool entering = !IsFocused();
            SetFocus();
            // A first left press into a one-line field whose text has reached the limit is
            // consumed, so the select-all made by the focus event stays and typing replaces the
            // text.
            if (entering && uMsg == WM_LBUTTONDOWN && !IsMultiLine() && GetText().GetLength() >= m_iLimitText) {
                bHandled = true;
                return 0;
            }
        }
    } else if (uMsg >= WM_KEYFIRST && uMsg <= WM_KEYLAST) {
        // Keys go to the engine only while this field has the focus.
        if (!IsFocused())
            return 0;
    } else if (uMsg == WM_CONTEXTMENU) {
        POINT pt { GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) };
        POINT client = pt;
        ::ScreenToClient(m_pManager->GetPaintWindow(), &client);
        // The menu opens only when the click is over this field; the message then still goes on to
        // the engine.
        if (m_pManager->FindControl(client) != this)
            return 0;
        ShowEditMenu(pt);
    } else if (uMsg == WM_COMMAND) {
        // bHandled is cleared first, so WM_COMMAND is never reported handled; the menu's command
        // runs only while the field has the focus.
        bHandled = false;
        if (!IsFocused())
            return 0;
        DoMenuCommand(wParam);
    } else if (uMsg == WM_HELP) {
        // WM_HELP reaches the engine without being reported handled.
        candidate = false;
    } else if (uMsg != WM_IME_CHAR) {
        // Any other message is ignored; only WM_IME_CHAR, among the rest, falls through to the
        // engine.
        return 0;
    }
    LRESULT result = 0;
    const HRESULT sent = TxSendMessage(uMsg, wParam, lParam, &result);
    // Keys, IME characters and mouse messages during the host's capture count as handled even when
    // the engine does not return S_OK.
    const bool always = (uMsg >= WM_KEYFIRST && uMsg <= WM_KEYLAST) || uMsg == WM_IME_CHAR
        || (IsMouseMessage(uMsg) && m_pTwh->IsCaptured());
    if (sent == S_OK || always)
        bHandled = candidate;
    return result;
}

// ---- Attributes --------------------------------------------------------------------------------

void CRichEditUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue)
{
    if (!pstrName || !pstrValue)
        return;
    // Each boolean attribute reads its value once here; the style bits set below are read when
    // DoInit creates the host.
    const bool on = ReadBool(pstrValue);
    if (NameIs(pstrName, L"vscrollbar")) {
        // A true value adds the bits and a false one leaves them as they are, as with the other
        // style switches below.
        if (on)
            m_lTwhStyle |= ES_DISABLENOSCROLL | WS_VSCROLL;
    } else if (NameIs(pstrName, L"autovscroll")) {
        if (on)
            m_lTwhStyle |= ES_AUTOVSCROLL;
    } else if (NameIs(pstrName, L"hscrollbar")) {
        if (on)
            m_lTwhStyle |= ES_DISABLENOSCROLL | WS_HSCROLL;
    } else if (NameIs(pstrName, L"autohscroll")) {
        if (on)
            m_lTwhStyle |= ES_AUTOHSCROLL;
    } else if (NameIs(pstrName, L"wanttab")) {
        SetWantTab(on);
    } else if (NameIs(pstrName, L"wantreturn")) {
        SetWantReturn(on);
    } else if (NameIs(pstrName, L"wantctrlreturn")) {
        SetWantCtrlReturn(on);
    } else if (NameIs(pstrName, L"rich")) {
        SetRich(on);
    } else if (NameIs(pstrName, L"IsAscii")) {
        SetAscii(on);
    } else if (NameIs(pstrName, L"multiline")) {
        // Only the literal "false", in any case, removes the multi-line bit; other values leave
        // it.
        if (CUIString(pstrValue).CompareNoCase(L"false") == 0)
            m_lTwhStyle &= ~static_cast<LONG>(ES_MULTILINE);
    } else if (NameIs(pstrName, L"readonly")) {
        if (on) {
            m_lTwhStyle |= ES_READONLY;
            m_bReadOnly = true;
        }
    } else if (NameIs(pstrName, L"password")) {
        if (on)
            m_lTwhStyle |= ES_PASSWORD;
    } else if (NameIs(pstrName, L"align")) {
        // The words are checked in the order left, center, right, so the last one present wins:
        // "center right" gives right alignment.
        if (Contains(pstrValue, L"left"))
            m_lTwhStyle &= ~static_cast<LONG>(ES_CENTER | ES_RIGHT);
        if (Contains(pstrValue, L"center")) {
            m_lTwhStyle &= ~static_cast<LONG>(ES_RIGHT);
            m_lTwhStyle |= ES_CENTER;
        }
        if (Contains(pstrValue, L"right")) {
            m_lTwhStyle &= ~static_cast<LONG>(ES_CENTER);
            m_lTwhStyle |= ES_RIGHT;
        }
    } else if (NameIs(pstrName, L"font")) {
        SetFont(ReadInt(pstrValue));
    } else if (NameIs(pstrName, L"textcolor")) {
        // Leading spaces and control characters and an optional '#' are skipped, then the rest is
        // read as hexadecimal.
        while (*pstrValue > L'\0' && *pstrValue <= L' ')
            ++pstrValue;
        if (*pstrValue == L'#')
            ++pstrValue;
        SetTextColor(static_cast<DWORD>(std::wcstoul(pstrValue, nullptr, 16)));
    } else if (NameIs(pstrName, L"maxchar")) {
        SetLimitText(ReadInt(pstrValue));
    } else if (NameIs(pstrName, L"normalimage")) {
        SetNormalImage(pstrValue);
    } else if (NameIs(pstrName, L"hotimage")) {
        SetHotImage(pstrValue);
    } else if (NameIs(pstrName, L"focusedimage")) {
        SetFocusedImage(pstrValue);
    } else if (NameIs(pstrName, L"disabledimage")) {
        SetDisabledImage(pstrValue);
    } else if (NameIs(pstrName, L"textpadding")) {
        SetTextPadding(ReadNumberList(pstrValue));
    } else if (NameIs(pstrName, L"tipvalue")) {
        SetTipValue(pstrValue);
    } else if (NameIs(pstrName, L"tipvaluecolor")) {
        SetTipValueColor(pstrValue);
    } else if (NameIs(pstrName, L"tipvaluealign")) {
        // As with align, the last word present wins, and each choice also makes the tip
        // single-line.
        if (Contains(pstrValue, L"left"))
            m_uTipValueAlign = DT_SINGLELINE | DT_LEFT;
        if (Contains(pstrValue, L"center"))
            m_uTipValueAlign = DT_SINGLELINE | DT_CENTER;
        if (Contains(pstrValue, L"right"))
            m_uTipValueAlign = DT_SINGLELINE | DT_RIGHT;
    } else {
        // Names not listed here are left to the container's own attributes.
        CContainerUI::SetAttribute(pstrName, pstrValue);
    }
}

}  // namespace SkinUI
