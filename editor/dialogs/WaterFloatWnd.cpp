/*
 * Runs the transparent text layer over the subtitle preview. Each item is a floating CWaterTextUI
 * in the container "root". InitWindow publishes the window in TextLayerWindowHandle, forwards
 * drops to the owner, finds the root and takes a device context; OnFinalMessage gives these back
 * and clears every pointer, so calls that check the root afterwards do nothing. Before most
 * changes every item's laid-out rectangle is written into its "pos", so a relayout leaves items
 * where they stand. A click raises the item and copies its record's start and end times into the
 * main window's edits.
 */
#include "editor/dialogs/WaterFloatWnd.h"

#include <cwchar>

#include "editor/dialogs/OverlayShared.h"
#include "editor/dialogs/OwnerDrop.h"
#include "editor/mainwnd/MainWnd.h"

namespace {

constexpr DWORD kItemBackground = 0x01000000;  // alpha 1: transparent to the eye, still hit by the mouse
// The size an item with empty text gets, so it still keeps an area on the layer.
constexpr int kEmptyItemWidth = 40;
constexpr int kEmptyItemHeight = 50;

// Gives the "pos" attribute text, left,top,right,bottom; for example {10,20,110,70} gives
// "10,20,110,70".
SkinUI::CUIString FormatRect(const RECT& rc)
{
    SkinUI::CUIString text;
    text.Format(L"%d,%d,%d,%d", rc.left, rc.top, rc.right, rc.bottom);
    return text;
}

// "hh:mm:ss.f" as hours, minutes, seconds and fraction; false unless it has exactly three
// ":"-separated parts (the edits are never filled from a time of another shape).
bool SplitTime(const std::wstring& time, SkinUI::CUIString parts[4])
{
    // For example, "01:02:03.5" splits into "01", "02" and "03.5", giving the parts "01", "02",
    // "03" and "5". Without a dot, the fraction is empty.
    const std::vector<SkinUI::CUIString> pieces = SplitUIString(time.c_str(), L":");
    if (pieces.size() != 3)
        return false;
    parts[0] = pieces[0];
    parts[1] = pieces[1];
    const int dot = pieces[2].Find(L'.');
    parts[2] = dot < 0 ? pieces[2] : pieces[2].Left(dot);
    parts[3] = dot < 0 ? SkinUI::CUIString() : pieces[2].Mid(dot + 1);
    return true;
}

// A null edit is skipped, so an edit the main window never found does not stop the rest.
void SetEditTexts(SkinUI::CControlUI* const edits[4], const SkinUI::CUIString parts[4])
{
    for (int i = 0; i < 4; ++i) {
        if (edits[i] != nullptr)
            edits[i]->SetText(parts[i].GetData());
    }
}

}  // namespace

CWaterFloatWnd::~CWaterFloatWnd()
{
    // Runs only when the native window still exists; after OnFinalMessage the object may live on
    // without one.
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd))
        ::DestroyWindow(m_hWnd);
}

const wchar_t* CWaterFloatWnd::GetWindowClassName() const
{
    return L"WaterFloatWnd";
}

SkinUI::CUIString CWaterFloatWnd::GetSkinFileName()
{
    return L"VideoWaterFloatWnd.xml";
}

SkinUI::CControlUI* CWaterFloatWnd::CreateControl(const wchar_t* pstrClass)
{
    // The skin's class name is matched without regard to case.
    if (::wcscasecmp(pstrClass, L"WaterText") == 0)
        return new CWaterTextUI();  // the root owns it once added
    return nullptr;
}

void CWaterFloatWnd::InitWindow()
{
    // OnFinalMessage clears this global only while it still names this window.
    TextLayerWindowHandle = m_hWnd;
    AcceptDropsForOwner(m_hWnd);
    m_pRoot = static_cast<SkinUI::CContainerUI*>(m_pm.FindControl(L"root"));
    // Held until OnFinalMessage releases it; GetPaintContext hands it out in the meantime.
    m_hPaintDC = ::GetDC(m_hWnd);
}

LRESULT CWaterFloatWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled)
{
    // Only the drop messages that PassDropToOwner accepts count as handled; everything else goes
    // on to the base class.
    bHandled = PassDropToOwner(m_hWnd, uMsg, wParam);
    return 0;
}

LRESULT CWaterFloatWnd::ResponseDefaultKeyEvent(WPARAM wParam)
{
    if (wParam != VK_ESCAPE || m_pRoot == nullptr)
        return WindowImplBase::ResponseDefaultKeyEvent(wParam);
    // Stops at the first item whose UndoDrag reports a drag undone. Escape is swallowed with TRUE
    // even when no item was dragging.
    for (int i = 0; i < m_pRoot->GetCount(); ++i)
        if (auto* item = static_cast<CWaterTextUI*>(m_pRoot->GetItemAt(i)->GetInterface(L"WaterText")); item && item->UndoDrag())
            break;
    return TRUE;
}

// The tree goes with the window; the object stays for its owner, with nothing left to point at.
void CWaterFloatWnd::OnFinalMessage(HWND hWnd)
{
    if (m_hPaintDC != nullptr)
        ::ReleaseDC(hWnd, m_hPaintDC);
    m_hPaintDC = nullptr;
    m_pRoot = nullptr;
    m_pCurrentItem = nullptr;
    m_strCurrentName.Empty();
    if (TextLayerWindowHandle == hWnd)
        TextLayerWindowHandle = nullptr;
    WindowImplBase::OnFinalMessage(hWnd);
}

void CWaterFloatWnd::PinItemPositions()
{
    if (m_pRoot == nullptr)
        return;
    for (int i = 0; i < m_pRoot->GetCount(); ++i) {
        SkinUI::CControlUI* item = m_pRoot->GetItemAt(i);
        // Turns the current layout position into a fixed "pos", so a later relayout cannot move
        // the item.
        item->SetAttribute(L"pos", FormatRect(item->GetPos()).GetData());
    }
}

CWaterTextUI* CWaterFloatWnd::AddItem(const SkinUI::CUIString& name, const SkinUI::CUIString& text,
                                      const SkinUI::CUIString& fontName, int size, DWORD, bool samePosition)
{
    if (m_pRoot == nullptr)
        return nullptr;
    // Pinned before the new item joins, so adding it cannot shift the items already placed.
    PinItemPositions();
    auto* item = new CWaterTextUI();
    item->SetAttribute(L"float", L"true");
    item->SetName(name.GetData());
    item->SetBkColor(kItemBackground);
    m_pRoot->Add(item);  // the root owns it
    m_pCurrentItem = item;
    m_strCurrentName = name;
    const Gdiplus::RectF box = MeasureItemText(text, fontName, size);
    const int count = m_pRoot->GetCount();
    // The new item is last, so count - 2 is the one before it. With only one item, samePosition
    // falls back to the cascade.
    if (samePosition && count >= 2) {
        const RECT previous = m_pRoot->GetItemAt(count - 2)->GetPos();
        item->SetPos(previous);
        item->SetAttribute(L"pos", FormatRect(previous).GetData());
        return item;
    }
    PlaceInCascade(item, box, text);
    return item;
}

CWaterTextUI* CWaterFloatWnd::RestoreItem(const TextItem& record)
{
    // wcstol gives 0 for size text that does not start with digits.
    CWaterTextUI* item = AddItem(record.name.c_str(), record.text.c_str(), record.font.c_str(),
                                 static_cast<int>(std::wcstol(record.sizeText.c_str(), nullptr, 10)),
                                 static_cast<DWORD>(record.color), false);
    if (item == nullptr)
        return nullptr;
    item->SetItemText(record.text.c_str());
    const RECT place = record.Place();
    // Only a rectangle with positive width and height replaces the place AddItem chose.
    if (place.right > place.left && place.bottom > place.top) {
        item->SetPos(place);  // placed now: the next item pins every item where it stands
        item->SetAttribute(L"pos", FormatRect(place).GetData());
    }
    return item;
}

void CWaterFloatWnd::PlaceInCascade(CWaterTextUI* item, const Gdiplus::RectF& box, const SkinUI::CUIString& text)
{
    RECT window {};
    ::GetWindowRect(m_hWnd, &window);
    const int ww = window.right - window.left, wh = window.bottom - window.top;
    const int n = m_pRoot->GetCount();
    // The count already includes the new item. For a 900x600 window and n = 3, this gives x = 330
    // and y = 230; if the text box would pass the window's edge, the item goes to 0,0.
    const int x = ww / 3 + 10 * n, y = wh / 3 + 10 * n;
    SkinUI::CUIString pos(L"0,0");
    if (ww > x + box.Width && wh > y + box.Height)
        pos.Format(L"%d,%d", x, y);
    item->SetAttribute(L"pos", pos.GetData());
    if (text.IsEmpty()) {
        item->SetFixedHeight(kEmptyItemHeight);
        item->SetFixedWidth(kEmptyItemWidth);
        return;
    }
    item->SetFixedHeight(static_cast<int>(box.Height));
    // The width is padded by a third of the watermark size; for example, size 30 adds 10.
    item->SetFixedWidth(static_cast<int>(box.Width + WatermarkSettings.size / 3));
}

CWaterTextUI* CWaterFloatWnd::FindItem(const SkinUI::CUIString& name) const
{
    if (m_pRoot == nullptr)
        return nullptr;
    for (int i = 0; i < m_pRoot->GetCount(); ++i) {
        SkinUI::CControlUI* item = m_pRoot->GetItemAt(i);
        // Names are compared in order, and the first match wins.
        if (item->GetName() == name.GetData())
            return static_cast<CWaterTextUI*>(item->GetInterface(L"WaterText"));
    }
    return nullptr;
}

CWaterTextUI* CWaterFloatWnd::FindSelectedItem() const
{
    if (MainWindowPointer == nullptr || !MainWindowPointer->m_clipEdit)
        return nullptr;
    return FindItem(MainWindowPointer->m_clipEdit->defaultTextItem.name.c_str());
}

void CWaterFloatWnd::ShowItem(const SkinUI::CUIString& name, bool visible)
{
    // Pinned first so that hiding or showing one item does not reflow the others.
    PinItemPositions();
    if (CWaterTextUI* item = FindItem(name))
        item->SetVisible(visible);
}

void CWaterFloatWnd::RemoveItem(const SkinUI::CUIString& name)
{
    CWaterTextUI* item = FindItem(name);
    if (item == nullptr)
        return;
    // Cleared before the root deletes the item, so m_pCurrentItem never points at freed memory.
    if (item == m_pCurrentItem) {
        m_pCurrentItem = nullptr;
        m_strCurrentName.Empty();
    }
    m_pRoot->Remove(item);  // the root deletes it
    PinItemPositions();
}

void CWaterFloatWnd::RemoveAllItems()
{
    // Cleared before RemoveAll deletes every item, including the current one.
    m_pCurrentItem = nullptr;
    m_strCurrentName.Empty();
    if (m_pRoot != nullptr)
        m_pRoot->RemoveAll();
}

Gdiplus::RectF CWaterFloatWnd::MeasureItemText(const SkinUI::CUIString& text, const SkinUI::CUIString& fontName,
                                               int size) const
{
    // The size is taken in pixels, not points.
    const Gdiplus::Font font(fontName.GetData(), static_cast<Gdiplus::REAL>(size), Gdiplus::FontStyleRegular,
                             Gdiplus::UnitPixel);
    return MeasureOverlayText(text.GetData(), font);
}

void CWaterFloatWnd::Notify(SkinUI::TNotifyUI& msg)
{
    // Only clicks on WaterText controls select; other clicks go straight to the base class.
    if (msg.sType == L"click" && msg.pSender != nullptr && msg.pSender->GetInterface(L"WaterText") != nullptr)
        Select(static_cast<CWaterTextUI*>(msg.pSender->GetInterface(L"WaterText")));
    WindowImplBase::Notify(msg);
}

void CWaterFloatWnd::Select(CWaterTextUI* item)
{
    m_pCurrentItem = item;
    m_strCurrentName = item->GetName();
    PinItemPositions();
    // Moving the item to the last index puts it on top of the others.
    if (m_pRoot != nullptr)
        m_pRoot->SetItemIndex(item, m_pRoot->GetCount() - 1);
    if (const TextItem* record = FindTextRecord(m_strCurrentName))
        ShowItemTimes(*record);
}

// Fills the subtitle page's eight time edits; the clamp-off flag keeps the page's marker code
// from clamping while they change.
void CWaterFloatWnd::ShowItemTimes(const TextItem& record)
{
    CMainWnd* main = MainWindowPointer;
    SkinUI::CUIString start[4], end[4];
    // Nothing is written unless both times split into three parts, so the start and end edits
    // never show times from different items.
    if (main == nullptr || !SplitTime(record.startText, start) || !SplitTime(record.endText, end))
        return;
    SkinUI::CControlUI* const endEdits[4] = { main->m_psubtitleOverHour, main->m_psubtitleOverminute,
                                              main->m_psubtitleOversecond, main->m_psubtitleOverMillsecond };
    SkinUI::CControlUI* const startEdits[4] = { main->m_psubtitleTimerHour, main->m_psubtitleTimerminute,
                                                main->m_psubtitleTimersecond, main->m_psubtitleTimerMillsecond };
    // The flag stays set while all eight edits change, so the page's clamping does not run on
    // their half-filled values.
    main->m_bSubtitleClampOff = 1;
    SetEditTexts(endEdits, end);
    SetEditTexts(startEdits, start);
    main->m_bSubtitleClampOff = 0;
}
