// The adjust page's buttons: loading or changing its file, play and pause, the picture rows'
// resets and the reset of the playback options. Every selection goes through the control's own
// operation, so a real change raises its usual notification and the preview follows it, and a
// control already at its default raises nothing.

#include "editor/mainwnd/ControlAccess.h"
#include "editor/mainwnd/MainWnd.h"
#include "base/StringHelpers.h"
#include "media/PlayerUI.h"
#include "ui/controls/ComboUI.h"
#include "ui/controls/OptionUI.h"
#include "ui/controls/ProgressUI.h"
#include "ui/controls/SliderUI.h"

using namespace control_access;

namespace {

constexpr int kNormalSpeedItem = 5;  // "1.0x"
constexpr int kNeutralLevel = 100;
const wchar_t* const kLevelSliders[] = { L"brightSlider", L"saturationSlider", L"duibiProSlider" };

// A picture row's children: caption, bar, slider, value, reset.
constexpr int kRowBar = 1;
constexpr int kRowSlider = 2;
constexpr int kRowValue = 3;

// "W:H" the other way round.
std::wstring Swapped(const std::wstring& aspect)
{
    const size_t colon = aspect.find(L':');
    return colon == std::wstring::npos ? aspect : aspect.substr(colon + 1) + L":" + aspect.substr(0, colon);
}

}  // namespace

std::string CMainWnd::AdjustPreviewAspect()
{
    const std::wstring choice = TextOf(m_pVideoAcpect);
    if (choice.empty() || choice == L"原始")
        return {};  // the picture's own shape, turned as the preview turns it
    const std::wstring turn = IsChecked(m_pSpin) ? TextOf(m_pm.FindControl(L"Comspin")) : std::wstring();
    const bool quarterTurn = turn == L"90°" || turn == L"270°";
    // The export names the aspect in its first run. When the levels or the reverse take a run of
    // their own, that run comes before the turn, and the turn then swaps the named shape; else the
    // run that turns the picture names it, after the turn.
    bool namedBeforeTurn = IsChecked(m_pUpsideDown);
    for (const wchar_t* name : kLevelSliders)
        namedBeforeTurn = namedBeforeTurn || BarValue(m_pm.FindControl(name)) != kNeutralLevel;
    return WideToAnsi(quarterTurn && namedBeforeTurn ? Swapped(choice) : choice);
}

void CMainWnd::ApplyAdjustPreviewAspect()
{
    if (CAVPlayer* player = PlayerOf(m_pOptimizationPlayer))
        player->SetDisplayAspect(AdjustPreviewAspect());
}

void CMainWnd::AddAdjustPageFile()
{
    const std::wstring path = ChooseLoadableVideo();
    if (!path.empty())
        GiveAdjustPageFile(path);
}

void CMainWnd::GiveAdjustPageFile(const std::wstring& path)
{
    MeasurePageFile(SourcePage::Adjust, path, true, [this](const std::wstring& file, const SourceMeasure& measure) {
        if (!IsShown(m_pOptimization)) {  // a file of the page's is replaced
            Show(m_pOptimizationbtnPlay, false);
            Show(m_pOptimizationbtnPause, true);
        }
        Show(m_pOptimization, false);
        Show(m_pOptimizationSet, true);
        m_adjustPage.m_strAdjustSourcePath = file;
        LoadAdjustPageFile(file, measure);
        ResetAdjustPage();
    });
}

void CMainWnd::ResetPictureRow(SkinUI::CControlUI* resetButton)
{
    ResetLevelRow(resetButton ? resetButton->GetParent() : nullptr);
}

void CMainWnd::ResetLevelRow(SkinUI::CControlUI* row)
{
    if (SkinUI::CControlUI* slider = ChildAt(row, kRowSlider))
        if (auto* s = static_cast<SkinUI::CSliderUI*>(slider->GetInterface(L"Slider")))
            s->SetValue(kNeutralLevel);
    if (SkinUI::CControlUI* bar = ChildAt(row, kRowBar))
        if (auto* b = static_cast<SkinUI::CProgressUI*>(bar->GetInterface(L"Progress")))
            b->SetValue(kNeutralLevel);
    // Its "textchanged" applies the level to the preview.
    if (SkinUI::CControlUI* value = ChildAt(row, kRowValue))
        value->SetText(L"100");
}

void CMainWnd::ResetAdjustOptions()
{
    SelectEntry(m_pSpeed, kNormalSpeedItem);
    SelectEntry(m_pm.FindControl(L"Comspin"), 0);
    Check(m_pSpin, false);
    SelectEntry(m_pVideoAcpect, 0);
    Check(m_pUpsideDown, false);
}

void CMainWnd::ApplyPreviewLevel(void (CAVPlayer::*set)(float), int value, double divisor)
{
    CAVPlayer* player = PlayerOf(m_pOptimizationPlayer);
    if (player == nullptr || (value == kNeutralLevel && !m_adjustPage.levelsOnPreview))
        return;
    m_adjustPage.levelsOnPreview = true;
    (player->*set)(static_cast<float>(value / divisor));
}

void CMainWnd::ResetAdjustPage()
{
    ResetAdjustOptions();
    for (SkinUI::CControlUI* level : { m_pduibiRich, m_pbrighRich, m_psaturationRich })
        if (level)
            ResetLevelRow(level->GetParent());
}
