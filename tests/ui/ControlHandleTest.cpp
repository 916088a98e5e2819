// A handle to a control names it only while the control is in its window.
#include <gtest/gtest.h>

#include "ui/core/BoxLayoutUI.h"
#include "ui/core/ControlHandle.h"
#include "ui/core/PaintManagerUI.h"

using namespace SkinUI;

TEST(ControlHandle, NamesAControlOnlyWhileItIsInItsWindow)
{
    auto* manager = new CPaintManagerUI;
    auto* root = new CVerticalLayoutUI;
    auto* row = new CHorizontalLayoutUI;
    auto* button = new CControlUI;
    auto* other = new CControlUI;
    row->Add(button);
    root->Add(row);
    root->Add(other);
    ASSERT_TRUE(manager->AttachDialog(root));
    const CControlHandle handle = button;
    CControlHandle copy = handle;
    EXPECT_EQ(handle.Get(), button);
    EXPECT_EQ(copy->GetParent(), row);

    root->SetItemIndex(row, 1);  // moved within the window: still there
    EXPECT_EQ(handle.Get(), button);

    // A removed row waits for its deferred deletion out of the tree: its controls are gone already.
    ASSERT_TRUE(root->Remove(row));
    EXPECT_EQ(handle.Get(), nullptr);
    EXPECT_FALSE(copy);
    EXPECT_EQ(CControlHandle(other).Get(), other);

    delete manager;  // the deferred deletion, with the tree
    EXPECT_EQ(handle.Get(), nullptr);
    copy = nullptr;
    EXPECT_EQ(copy.Get(), nullptr);
}

TEST(ControlHandle, AControlOutsideAnyWindowIsNamedUntilItIsDestroyed)
{
    auto* control = new CControlUI;
    CControlHandle handle = control;
    {
        const CControlHandle shortLived = control;  // its copy going leaves the others hooked
    }
    EXPECT_EQ(handle.Get(), control);
    delete control;
    EXPECT_EQ(handle.Get(), nullptr);

    // A handle that goes first unhooks itself: the control's destruction calls nothing of it.
    auto* second = new CControlUI;
    {
        const CControlHandle gone = second;
    }
    EXPECT_FALSE(second->DestroyDelegates);
    delete second;
}
