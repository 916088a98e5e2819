/*
 * Animates controls with 30 ms paint-manager timers. The tab column's underline, named "xxx",
 * grows outward from a centred rest width while the mouse is over the column, then shrinks back
 * and hides when the mouse leaves. The raising button climbs one pixel per tick up to 4 pixels and
 * sinks back. Mouse enter and leave stop the opposite animation before starting theirs, and each
 * timer tick runs one step until a limit stops the timer. ChildPos keeps the layout from moving an
 * animated underline, each paint pins the selected tab's underline to full width, and a third
 * button only sends enter and leave notifications.
 */
#include "editor/dialogs/EditorButtonsUI.h"

#include <cwchar>

#include "ui/core/DPI.h"
#include "ui/core/PaintManagerUI.h"

namespace {

constexpr const wchar_t* kUnderlineName = L"xxx";

bool SameRect(const RECT& a, const RECT& b)
{
    return ::EqualRect(&a, &b) != FALSE;
}

SkinUI::CControlUI* FindOptionProc(SkinUI::CControlUI* control, void*)
{
    return ::wcscmp(control->GetClass(), L"OptionUI") == 0 ? control : nullptr;
}

}  // namespace

// ---- CVerticalLayoutExUI ----

const wchar_t* CVerticalLayoutExUI::GetClass() const
{
    return L"VerticalLayoutEx";
}

void* CVerticalLayoutExUI::GetInterface(const wchar_t* pstrName)
{
    if (pstrName && ::wcscasecmp(pstrName, L"VerticalLayoutEx") == 0)
        return this;
    return CVerticalLayoutUI::GetInterface(pstrName);
}

int CVerticalLayoutExUI::ScaledWidth(int v) const
{
    // Example: at 150 % the full width 142 becomes 213 and the rest width 22 becomes 33, so Step()
    // is (213 - 33) / 10 = 18; at 100 % it is 12.
    const UINT percent = m_pManager != nullptr ? m_pManager->GetDPIObj()->GetScale() : 100;
    if (percent == 100)
        return v;
    return static_cast<int>(v * (percent / 100.0));
}

SkinUI::CControlUI* CVerticalLayoutExUI::Underline()
{
    return FindSubControl(kUnderlineName);
}

void CVerticalLayoutExUI::DoEvent(SkinUI::TEventUI& event)
{
    switch (event.Type) {
    case SkinUI::UiEventMouseEnter:
        StopShrink();
        if (!m_bGrowing)
            StartGrow();
        break;
    case SkinUI::UiEventMouseLeave:
        StopGrow();
        if (!m_bShrinking)
            StartShrink();
        break;
    case SkinUI::UiEventTimer:
        // The control's own timer ticks are consumed here and not passed to the base; other ticks
        // and events are passed on.
        if (event.wParam == kGrowTimer && m_bGrowing) {
            GrowStep();
            return;
        }
        if (event.wParam == kShrinkTimer && m_bShrinking) {
            ShrinkStep();
            return;
        }
        break;
    default:
        break;
    }
    CVerticalLayoutUI::DoEvent(event);
}

void CVerticalLayoutExUI::PlaceUnderline(SkinUI::CControlUI* line)
{
    line->SetPos(m_rcLine);
}

RECT CVerticalLayoutExUI::ChildPos(int iIndex, const RECT& rcBox) const
{
    // Only the underline child, and only while it is animated, takes m_rcLine; every other child
    // keeps the layout's box.
    if (!m_bLineAnimated || ::wcscasecmp(OwnItemAt(iIndex)->GetName().GetData(), kUnderlineName) != 0)
        return rcBox;
    return m_rcLine;
}

void CVerticalLayoutExUI::StartGrow()
{
    SkinUI::CControlUI* line = Underline();
    if (line == nullptr)
        return;
    const int rest = ScaledWidth(kRestWidth);
    // The rest-width line is centred and 3 pixels tall on the column's bottom. One step runs at
    // once, so the growth shows before the first tick.
    const int x0 = m_rcItem.left + (m_rcItem.right - m_rcItem.left - rest) / 2;
    m_rcLine = { x0, m_rcItem.bottom - 3, x0 + rest, m_rcItem.bottom };
    m_bLineAnimated = true;
    line->SetVisible(true);
    PlaceUnderline(line);
    m_bGrowing = true;
    SetTimer(kGrowTimer, kStepMs);
    GrowStep();
}

void CVerticalLayoutExUI::GrowStep()
{
    SkinUI::CControlUI* line = Underline();
    // At 100 % each step adds 12 per side, giving widths 22, 46, 70, 94, 118 and 142, and the tick
    // that finds 142 stops the timer. Because the test is >=, a width that rounding carries past
    // full also stops.
    if (line == nullptr || m_rcLine.right - m_rcLine.left >= ScaledWidth(kFullWidth)) {
        StopGrow();
        return;
    }
    m_rcLine.left -= Step();
    m_rcLine.right += Step();
    PlaceUnderline(line);
}

void CVerticalLayoutExUI::StartShrink()
{
    SkinUI::CControlUI* line = Underline();
    if (line == nullptr)
        return;
    // Shrinking starts from wherever the underline stands now, which may be full width from
    // PaintStatusImage or midway through a grow.
    m_rcLine = line->GetPos();
    m_bShrinking = true;
    SetTimer(kShrinkTimer, kStepMs);
    ShrinkStep();
}

void CVerticalLayoutExUI::ShrinkStep()
{
    SkinUI::CControlUI* line = Underline();
    if (line == nullptr) {
        StopShrink();
        return;
    }
    // Once the width is at or below the rest width, the line hides and the layout goes back to
    // placing it with the other children.
    if (ScaledWidth(kRestWidth) >= m_rcLine.right - m_rcLine.left) {
        m_bLineAnimated = false;
        line->SetVisible(false);
        StopShrink();
        return;
    }
    m_rcLine.left += Step();
    m_rcLine.right -= Step();
    PlaceUnderline(line);
}

void CVerticalLayoutExUI::StopGrow()
{
    if (!m_bGrowing)
        return;
    KillTimer(kGrowTimer);
    m_bGrowing = false;
}

void CVerticalLayoutExUI::StopShrink()
{
    if (!m_bShrinking)
        return;
    KillTimer(kShrinkTimer);
    m_bShrinking = false;
}

// The selected tab's underline spans the whole column at every paint.
void CVerticalLayoutExUI::PaintStatusImage(HDC hDC)
{
    SkinUI::CControlUI* option = FindControl(FindOptionProc, nullptr, 0);
    SkinUI::CControlUI* line = Underline();
    // FindOptionProc accepts only a control of class OptionUI, and the column itself is excluded.
    if (option != nullptr && option != this && line != nullptr
        && (static_cast<SkinUI::CButtonUI*>(option)->GetButtonState() & SkinUI::ButtonStateSelected) != 0) {
        const RECT full { m_rcItem.left, m_rcItem.bottom - 3, m_rcItem.right, m_rcItem.bottom };
        // SetPos and SetVisible run only when something differs, so a repeated paint re-places
        // nothing.
        if (!SameRect(line->GetPos(), full))
            line->SetPos(full);
        if (!line->IsVisible())
            line->SetVisible(true);
    }
    CVerticalLayoutUI::PaintStatusImage(hDC);
}

// ---- CButtonExtUI ----

const wchar_t* CButtonExtUI::GetClass() const
{
    return L"ButtonExtUI";
}

void* CButtonExtUI::GetInterface(const wchar_t* pstrName)
{
    if (pstrName && ::wcscasecmp(pstrName, L"ButtonExtUI") == 0)
        return this;
    return CButtonUI::GetInterface(pstrName);
}

void CButtonExtUI::DoEvent(SkinUI::TEventUI& event)
{
    switch (event.Type) {
    case SkinUI::UiEventMouseEnter:
        // StopSink runs first and puts a half-sunk button back on the old rest place before that
        // place is taken again, so repeated enters and leaves do not carry the rest place
        // downward.
        StopSink();
        m_rcRest = m_rcItem;
        if (!m_bRising) {
            m_bRising = true;
            SetTimer(kRaiseTimer, kStepMs);
        }
        break;
    case SkinUI::UiEventMouseLeave:
        StopRaise();
        if (!m_bSinking) {
            m_bSinking = true;
            SetTimer(kSinkTimer, kStepMs);
        }
        break;
    case SkinUI::UiEventTimer:
        if (event.wParam == kRaiseTimer && m_bRising) {
            RaiseStep();
            return;
        }
        if (event.wParam == kSinkTimer && m_bSinking) {
            SinkStep();
            return;
        }
        break;
    default:
        break;
    }
    CButtonUI::DoEvent(event);
}

// Up one pixel per step until 4 above the rest place; there it holds until the mouse leaves.
void CButtonExtUI::RaiseStep()
{
    // The timer stops here but m_bRising stays true, so a further enter does not restart it.
    // Example: a rest top of 100 goes to 99, 98, 97 and 96, then stops.
    if (m_rcItem.top <= m_rcRest.top - kRise) {
        KillTimer(kRaiseTimer);
        return;
    }
    RECT rc = m_rcItem;
    ::OffsetRect(&rc, 0, -1);
    SetPos(rc);
}

void CButtonExtUI::SinkStep()
{
    // Moves down one pixel per tick until the bottom is back at the rest bottom; StopSink then
    // sets it exactly there.
    if (m_rcItem.bottom >= m_rcRest.bottom) {
        StopSink();
        return;
    }
    RECT rc = m_rcItem;
    ::OffsetRect(&rc, 0, 1);
    SetPos(rc);
}

void CButtonExtUI::StopRaise()
{
    if (!m_bRising)
        return;
    KillTimer(kRaiseTimer);
    m_bRising = false;
}

// However the sink ends, the button stands exactly on its rest place.
void CButtonExtUI::StopSink()
{
    if (!m_bSinking)
        return;
    KillTimer(kSinkTimer);
    m_bSinking = false;
    SetPos(m_rcRest);
}

// ---- CButtonMouseUI ----

const wchar_t* CButtonMouseUI::GetClass() const
{
    return L"ButtonMouseUI";
}

void* CButtonMouseUI::GetInterface(const wchar_t* pstrName)
{
    if (pstrName && ::wcscasecmp(pstrName, L"ButtonMouseUI") == 0)
        return this;
    return CButtonUI::GetInterface(pstrName);
}

void CButtonMouseUI::DoEvent(SkinUI::TEventUI& event)
{
    // The notification is sent before the base handles the event, and only while a manager is
    // attached.
    if (m_pManager != nullptr && event.Type == SkinUI::UiEventMouseEnter)
        m_pManager->SendNotify(this, L"enterbutton");
    else if (m_pManager != nullptr && event.Type == SkinUI::UiEventMouseLeave)
        m_pManager->SendNotify(this, L"leavebutton");
    CButtonUI::DoEvent(event);
}
