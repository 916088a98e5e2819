/*
 * Finds the layer's current text item and the clip edit record with the same name. It also marks
 * that item to be rendered again.
 */
#include "editor/mainwnd/SelectedTextItem.h"

#include "editor/dialogs/WaterFloatWnd.h"
#include "editor/mainwnd/MainWnd.h"

SelectedTextItem FindSelectedTextItem(CMainWnd& w)
{
    SelectedTextItem found;
    found.layer = dynamic_cast<CWaterFloatWnd*>(w.m_pTextLayerWnd);
    // A closed layer returns both pointers null, even though `found.layer` was already set.
    if (found.layer == nullptr || !found.layer->IsOpen())
        return { nullptr, nullptr };
    if (!w.m_clipEdit)
        return found;
    for (TextItem& item : w.m_clipEdit->textItems)
        if (item.name == found.layer->m_strCurrentName.GetData()) {
            found.record = &item;
            break;
        }
    return found;
}

void RerenderSelected(const SelectedTextItem& selected)
{
    if (selected.layer == nullptr || selected.layer->m_pCurrentItem == nullptr)
        return;
    // The flag marks the item for rendering; Invalidate asks for the repaint.
    selected.layer->m_pCurrentItem->m_bRenderPending = true;
    selected.layer->m_pCurrentItem->Invalidate();
}
