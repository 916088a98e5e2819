/*
 * Keeps a dimmed, one-line text label floating over a preview control and shows or hides it on
 * request. Existing finds the label as the item right after the preview in the same container, and
 * Over creates and inserts it there if it is missing. Show puts the label up or takes it down, and
 * a player preview's picture is moved aside only when that state changes. SetPos ignores the
 * layout's rectangle and copies the preview's.
 */
#include "editor/mainwnd/LoadingSign.h"

#include "media/PlayerUI.h"
#include "ui/core/ContainerUI.h"

namespace {

constexpr DWORD kDimmed = 0xC0101114;
constexpr DWORD kSignText = 0xFFE6E8EE;

SkinUI::CContainerUI* ContainerOf(SkinUI::CControlUI* preview)
{
    SkinUI::CControlUI* parent = preview ? preview->GetParent() : nullptr;
    return parent ? static_cast<SkinUI::CContainerUI*>(parent->GetInterface(L"Container")) : nullptr;
}

}  // namespace

CLoadingSignUI::CLoadingSignUI(SkinUI::CControlUI* preview) : m_preview(preview)
{
    SetName((preview->GetName() + L"Loading").GetData());
    SetFloat(true);
    SetMouseEnabled(false);
    SetBkColor(kDimmed);
    SetTextColor(kSignText);
    SetTextStyle(DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SetVisible(false);
}

CLoadingSignUI* CLoadingSignUI::Existing(SkinUI::CControlUI* preview)
{
    SkinUI::CContainerUI* box = ContainerOf(preview);
    // Only the item right after the preview is checked; the back-pointer test rejects a sign that
    // belongs to another preview.
    auto* sign = box ? dynamic_cast<CLoadingSignUI*>(box->GetItemAt(box->GetItemIndex(preview) + 1)) : nullptr;
    return sign && sign->m_preview == preview ? sign : nullptr;
}

CLoadingSignUI* CLoadingSignUI::Over(SkinUI::CControlUI* preview)
{
    if (CLoadingSignUI* sign = Existing(preview))
        return sign;
    SkinUI::CContainerUI* box = ContainerOf(preview);
    if (box == nullptr)
        return nullptr;
    auto* sign = new CLoadingSignUI(preview);
    if (!box->AddAt(sign, box->GetItemIndex(preview) + 1)) {  // the container owns it from here
        // The container refused it, so nobody else owns it and it must be freed here.
        delete sign;
        return nullptr;
    }
    return sign;
}

void CLoadingSignUI::Show(SkinUI::CControlUI* preview, bool shown, const wchar_t* text)
{
    CLoadingSignUI* sign = shown ? Over(preview) : Existing(preview);  // none is made only to be hidden
    if (sign == nullptr)
        return;
    if (shown)
        sign->SetText(text);
    // Called only when m_up changes, so repeated shows or hides never toggle the player twice.
    if (auto* player = dynamic_cast<CPlayerUI*>(preview); player != nullptr && sign->m_up != shown)
        player->SetPictureAside(shown);
    sign->m_up = shown;
    sign->SetVisible(shown);
}

bool CLoadingSignUI::Shows(SkinUI::CControlUI* preview)
{
    const CLoadingSignUI* sign = Existing(preview);
    return sign && sign->m_up;
}

void CLoadingSignUI::SetPos(RECT, bool bNeedInvalidate)
{
    // Whatever rectangle layout passes, the sign copies the preview's current position.
    CLabelUI::SetPos(m_preview->GetPos(), bNeedInvalidate);
}
