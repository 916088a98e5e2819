#pragma once
// Helpers of the dialog tests: clicks on named controls of a window on the headless display (the
// editor's embedded skins come from EditorTestSupport.h), and a main window standing on its cut
// page for the tests on a real X server.

#include <gtest/gtest.h>

#include <string>

#include "EditorTestSupport.h"
#include "base/StringHelpers.h"
#include "editor/mainwnd/MainWnd.h"
#include "platform/Windows.h"
#include "platform/headless/HeadlessScreen.h"
#include "ui/controls/OptionUI.h"
#include "ui/core/ContainerUI.h"
#include "ui/core/ControlUI.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/TabLayoutUI.h"

// The screen point at the middle of a control of a top-level window.
inline POINT ControlCentre(SkinUI::CControlUI* control)
{
    RECT window {};
    ::GetWindowRect(control->GetManager()->GetPaintWindow(), &window);
    const RECT pos = control->GetPos();
    return POINT { window.left + (pos.left + pos.right) / 2, window.top + (pos.top + pos.bottom) / 2 };
}

// Queues a click on the control; the window's thread handles it when it next takes its messages.
inline void ClickControl(SkinUI::CControlUI* control)
{
    ASSERT_NE(control, nullptr);
    const POINT at = ControlCentre(control);
    platform::headless::Click(at.x, at.y);
}

// Shows every container above the control, choosing its page in each tab layout on the way; a
// sub-page of the clip page shows alone, as its row's button shows it.
inline void ShowPage(SkinUI::CControlUI* page)
{
    auto* clipPage = page->GetManager()->FindControl(L"clipPage");
    for (SkinUI::CControlUI* p = page; clipPage && p; p = p->GetParent()) {
        if (p->GetParent() != clipPage)
            continue;
        auto* container = static_cast<SkinUI::CContainerUI*>(clipPage->GetInterface(L"Container"));
        for (int i = 0; i < container->GetCount(); ++i)
            container->GetItemAt(i)->SetVisible(container->GetItemAt(i) == p);
    }
    for (SkinUI::CControlUI* p = page; p; p = p->GetParent()) {
        p->SetVisible(true);
        SkinUI::CControlUI* parent = p->GetParent();
        if (auto* tabs = parent ? static_cast<SkinUI::CTabLayoutUI*>(parent->GetInterface(L"TabLayout")) : nullptr)
            tabs->SelectItem(p);
    }
}

// A main window titled "Tessaly" on its cut page, as a 10-minute 16:9 file leaves it once loaded
// (no file is read: the page's state only), its program and data folders fresh under `tag`; null
// when it cannot be created. The caller lays the crop overlays and destroys the window.
inline CMainWnd* OpenCutPageEditor(const std::string& tag)
{
    auto* main = new CMainWnd();
    main->m_strAppFolder = AnsiToWide(FreshFolder(tag + "-program")) + L"/";
    main->m_strDataFolder = AnsiToWide(FreshFolder(tag + "-data")) + L"/";
    if (main->Create(nullptr, L"Tessaly", WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE) == nullptr) {
        delete main;
        return nullptr;
    }
    CMainWnd& w = *main;
    w.m_pmainwnd->SetVisible(false);
    w.m_pmainkong->SetVisible(false);
    w.m_pctnClient->SetVisible(true);
    static_cast<SkinUI::COptionUI*>(w.m_ptabVideoCut->GetInterface(L"Option"))->Selected(true);
    w.m_pVideoCutAddFile->SetVisible(false);
    ShowPage(w.m_pVideoCutShow);
    w.m_cutPage.m_nCutDurationMs = std::chrono::milliseconds(600000);
    w.m_cutPage.m_bCutLoaded = 1;
    w.m_cutPage.m_strCutAspect = L"1.778";
    return main;
}
