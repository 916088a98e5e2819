/*
 * Shortens a note's text, one character at a time, until a `fits` callback accepts it. The name
 * form cuts from the middle and falls back to cutting at the end. FitsNoteBox is one such
 * callback: it lays the text out with DrawText's measuring flag and compares the result with the
 * label's padded box.
 */
#include "editor/mainwnd/RowNote.h"

#include "ui/controls/LabelUI.h"
#include "ui/core/DPI.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/RenderEngine.h"

namespace {

constexpr wchar_t kEllipsis[] = L"…";
// The height given to the measuring rectangle, so the laid-out height is not capped before it is
// compared with the box.
constexpr int kTallestMeasure = 0x7FFF;

}  // namespace

std::wstring FitAtEnd(const std::wstring& text, const TextFits& fits)
{
    if (fits(text))
        return text;
    // `keep` counts down from the full size to 0, so the longest start is tried first. An empty
    // text that fails never enters the loop and gets the ellipsis alone.
    for (size_t keep = text.size(); keep-- > 0;) {
        const std::wstring shortened = text.substr(0, keep) + kEllipsis;
        if (fits(shortened))
            return shortened;
    }
    return kEllipsis;
}

std::wstring FitWithName(const std::wstring& prefix, const std::wstring& name, const TextFits& fits)
{
    if (fits(prefix + name))
        return prefix + name;
    // The end keeps the larger half: it holds the extension and what tells one recording from the next.
    for (size_t keep = name.size(); keep-- > 0;) {
        // The start gets the smaller half: with keep 7, three characters come from the start and
        // four from the end.
        const size_t head = keep / 2;
        const std::wstring shortened = prefix + name.substr(0, head) + kEllipsis + name.substr(name.size() - (keep - head));
        if (fits(shortened))
            return shortened;
    }
    // Reached when even `prefix` plus the ellipsis alone does not fit, so the prefix itself is
    // shortened from its end.
    return FitAtEnd(prefix + name, fits);
}

bool FitsNoteBox(SkinUI::CControlUI* note, const std::wstring& text)
{
    auto* label = note ? static_cast<SkinUI::CLabelUI*>(note->GetInterface(L"Label")) : nullptr;
    SkinUI::CPaintManagerUI* manager = note ? note->GetManager() : nullptr;
    // Without a label or paint manager nothing can be measured, so the text is taken as fitting.
    if (label == nullptr || manager == nullptr)
        return true;
    const RECT padding = manager->GetDPIObj()->Scale(label->GetTextPadding());
    const SkinUI::CControlUI* column = note->GetParent();
    // The note's own fixed width is used first, else its parent column's; with neither, the width
    // becomes 0 or less and the text counts as fitting.
    const int boxWidth = note->GetFixedWidth() > 0 ? note->GetFixedWidth() : column ? column->GetFixedWidth() : 0;
    const int width = boxWidth - padding.left - padding.right;
    const int height = note->GetFixedHeight() - padding.top - padding.bottom;
    if (width <= 0 || height <= 0)
        return true;  // no box of its own: the note is drawn as its layout places it
    RECT measured { 0, 0, width, kTallestMeasure };
    // DT_CALCRECT makes DrawText write the laid-out size into `measured` without drawing. The
    // alignment flags are cleared because only that size is compared.
    const UINT style = (label->GetTextStyle() & ~(DT_CENTER | DT_RIGHT | DT_VCENTER | DT_BOTTOM)) | DT_CALCRECT;
    SkinUI::CRenderEngine::DrawTextW(manager->GetPaintDC(), manager, measured, text.c_str(), 0, label->GetFont(), style);
    return measured.right - measured.left <= width && measured.bottom - measured.top <= height;
}
