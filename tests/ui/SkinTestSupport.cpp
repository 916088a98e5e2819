/*
 * Implements the shared helpers. At static initialisation the test button's creator is registered
 * with the control factory, the button turns a release inside its own rectangle into a "click"
 * notification, and the plain window is a visible popup created and destroyed with its object.
 */
#include "SkinTestSupport.h"

#include "platform/Resource.h"
#include "platform/headless/HeadlessScreen.h"
#include "ui/core/ControlFactory.h"

namespace skintest {

namespace {

const SkinUI::CControlRegistration kTestButton(L"CTestButtonUI", &CTestButtonUI::CreateControl);

}  // namespace

void UseHeadless()
{
    platform::headless::Use();
}

void CTestButtonUI::DoEvent(SkinUI::TEventUI& event)
{
    // Only a button-up inside the item with a manager attached sends "click". Every other event
    // goes to the base control.
    if (event.Type == SkinUI::UiEventButtonUp && ::PtInRect(&m_rcItem, event.ptMouse) && m_pManager != nullptr) {
        m_pManager->SendNotify(this, L"click");
        return;
    }
    SkinUI::CControlUI::DoEvent(event);
}

PlainWindow::PlainWindow(int width, int height)
{
    WNDCLASSEXW wc {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = ::DefWindowProc;
    wc.lpszClassName = L"SkinTestPlain";
    ::RegisterClassEx(&wc);
    m_hwnd = ::CreateWindowEx(0, L"SkinTestPlain", L"plain", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr,
                              nullptr, nullptr, nullptr);
}

PlainWindow::~PlainWindow()
{
    ::DestroyWindow(m_hwnd);
}

}  // namespace skintest
