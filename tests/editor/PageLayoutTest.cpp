// Every page and sub-page of the main window on the real skin, at every scale from 100 % to 175 %:
// each named control the page shows lies wholly inside what its visible parent paints (the inner
// area less the inset for a stacked child, the whole parent for a float one), so nothing the user
// needs is cut off at an edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "MainWndFixture.h"
#include "ui/core/ContainerUI.h"
#include "ui/core/TabLayoutUI.h"

namespace {

SkinUI::CContainerUI* AsContainer(SkinUI::CControlUI* control)
{
    return control ? static_cast<SkinUI::CContainerUI*>(control->GetInterface(L"Container")) : nullptr;
}

bool Scrolls(SkinUI::CControlUI* control)
{
    SkinUI::CContainerUI* box = AsContainer(control);
    return box && (box->GetVerticalScrollBar() || box->GetHorizontalScrollBar());
}

std::string RectText(const RECT& q)
{
    // Appended rather than "literal" + string, which trips a false -Wrestrict in GCC 12.
    std::string text("(");
    for (LONG v : { q.left, q.top, q.right, q.bottom })
        text += std::to_string(v) + ",";
    text.back() = ')';
    return text;
}

// The named, shown controls under `root` that stick out of what their parents show (every
// ancestor's painted area cuts), as "name (l,t,r,b) outside (l,t,r,b)". A container paints its
// stacked children inside its inset and its float children inside its whole rectangle. Inside a
// scrolling container the content may lie beyond the view.
void CollectCutOff(SkinUI::CControlUI* root, const RECT& shown, std::vector<std::string>& found)
{
    SkinUI::CContainerUI* box = AsContainer(root);
    if (!box || Scrolls(root))
        return;
    const RECT own = root->GetPos();
    const RECT inset = box->GetInset();
    const RECT padded { own.left + inset.left, own.top + inset.top, own.right - inset.right, own.bottom - inset.bottom };
    RECT whole {}, inner {};
    if (!::IntersectRect(&whole, &shown, &own))
        return;
    ::IntersectRect(&inner, &shown, &padded);
    for (int i = 0; i < box->GetCount(); ++i) {
        SkinUI::CControlUI* child = box->GetItemAt(i);
        if (!child->IsVisible())
            continue;
        const RECT& bound = child->IsFloat() ? whole : inner;
        const RECT r = child->GetPos();
        const bool empty = r.right <= r.left || r.bottom <= r.top;
        if (!child->GetName().IsEmpty() && !empty
            && (r.left < bound.left || r.top < bound.top || r.right > bound.right || r.bottom > bound.bottom))
            found.push_back(WideToUtf8(child->GetName().GetData()) + " " + RectText(r) + " outside " + RectText(bound));
        CollectCutOff(child, bound, found);
    }
}

class PageLayout : public MainWndFixture {
protected:
    // Shows one state of a page (its named containers each alone) and checks the whole window.
    void CheckEveryState(SkinUI::CControlUI* page, const std::string& where)
    {
        SkinUI::CContainerUI* box = AsContainer(page);
        std::vector<SkinUI::CControlUI*> states;
        for (int i = 0; box && i < box->GetCount(); ++i)
            if (!box->GetItemAt(i)->GetName().IsEmpty() && AsContainer(box->GetItemAt(i)))
                states.push_back(box->GetItemAt(i));
        if (states.empty())
            states.push_back(nullptr);
        for (SkinUI::CControlUI* state : states) {
            for (SkinUI::CControlUI* other : states)
                if (other)
                    other->SetVisible(other == state);
            Settle();
            std::vector<std::string> cut;
            RECT client {};
            ::GetClientRect(m_window->GetHWND(), &client);
            CollectCutOff(m_window->GetPaintManager().GetRoot(), client, cut);
            const std::string name = state ? WideToUtf8(state->GetName().GetData()) : "";
            for (const std::string& line : cut)
                ADD_FAILURE() << where << " " << name << ": " << line;
        }
    }
};

TEST_F(PageLayout, NoNamedControlLiesOutsideItsParentOnAnyPageAtAnyScale)
{
    // 100, 125, 138 (150 % fitted to a 1000-pixel-high screen), 150 and 175 %.
    for (UINT dpi : { 96u, 120u, 132u, 144u, 168u }) {
        SCOPED_TRACE(testing::Message() << "dpi " << dpi);
        CMainWnd& w = Open(dpi);
        auto* pages = static_cast<SkinUI::CTabLayoutUI*>(Find(L"tab_Tran")->GetInterface(L"TabLayout"));
        ASSERT_NE(pages, nullptr);
        for (int i = 0; i < pages->GetCount(); ++i) {
            SkinUI::CControlUI* page = pages->GetItemAt(i);
            pages->SelectItem(i);
            CheckEveryState(page, WideToUtf8(page->GetName().GetData()));
        }
        // The screenshot page's range row shows with the strip choice.
        pages->SelectItem(Find(L"shotPage"));
        Find(L"MyHor")->SetVisible(true);
        CheckEveryState(Find(L"shotPage"), "shotPage (strip)");
        ::DestroyWindow(w.GetHWND());
        platform::headless::PumpMessages();
        if (w.WaitForWorkers(60000))
            delete m_window;
        m_window = nullptr;
    }
}

// The watermark's nine placement cells, in the order the code numbers them: they form a 3x3 grid
// on the picture sub-page, each where its place lies on the picture, and each names its place.
TEST_F(PageLayout, WatermarkCellsFormAThreeByThreeGridAtEitherScale)
{
    const wchar_t* const cells[] = { L"TopLeft",    L"TopCenter",    L"TopRight",    L"CenterLeft", L"CenterCenter",
                                     L"CenterRight", L"BottomLeft", L"BottomCenter", L"BottomRight" };
    for (UINT dpi : { 96u, 144u }) {
        SCOPED_TRACE(testing::Message() << "dpi " << dpi);
        CMainWnd& w = Open(dpi);
        SkinUI::CControlUI* page = Find(L"WaterMaker");
        ASSERT_NE(page, nullptr);
        for (SkinUI::CControlUI* p = page; p; p = p->GetParent()) {
            auto* tabs = p->GetParent() ? static_cast<SkinUI::CTabLayoutUI*>(p->GetParent()->GetInterface(L"TabLayout")) : nullptr;
            if (tabs)
                tabs->SelectItem(p);
            p->SetVisible(true);
        }
        static_cast<SkinUI::CTabLayoutUI*>(Find(L"WaterTab")->GetInterface(L"TabLayout"))->SelectItem(1);
        Settle();
        RECT r[9] {};
        std::vector<std::wstring> tips;
        for (int i = 0; i < 9; ++i) {
            SkinUI::CControlUI* cell = Find(cells[i]);
            ASSERT_NE(cell, nullptr) << WideToUtf8(cells[i]);
            ASSERT_TRUE(cell->IsVisible());
            r[i] = cell->GetPos();
            ASSERT_GT(r[i].right, r[i].left);
            ASSERT_GT(r[i].bottom, r[i].top);
            tips.emplace_back(cell->GetToolTip().GetData());
        }
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col) {
                const RECT& c = r[row * 3 + col];
                SCOPED_TRACE(testing::Message() << WideToUtf8(cells[row * 3 + col]) << " " << RectText(c));
                EXPECT_EQ(c.top, r[row * 3].top) << "a row shares its top";
                EXPECT_EQ(c.left, r[col].left) << "a column shares its left";
                if (col > 0) {
                    EXPECT_GE(c.left, r[row * 3 + col - 1].right) << "right of its left neighbour";
                }
                if (row > 0) {
                    EXPECT_GE(c.top, r[(row - 1) * 3 + col].bottom) << "below its upper neighbour";
                }
            }
        std::sort(tips.begin(), tips.end());
        EXPECT_TRUE(std::adjacent_find(tips.begin(), tips.end()) == tips.end()) << "each cell names its own place";
        EXPECT_FALSE(tips.front().empty());
        ::DestroyWindow(w.GetHWND());
        platform::headless::PumpMessages();
        if (w.WaitForWorkers(60000))
            delete m_window;
        m_window = nullptr;
    }
}

}  // namespace
