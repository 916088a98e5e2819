// The update dialog's change log on the headless display: setting and painting the notes of a
// document whose one line fills the update document's 1 MB, as the dialog shows them (broken and
// cut, in a 340-pixel rich edit of the dialog's look), against a baseline of the same run: a
// three-line change log. The ratio is what the largest document costs the dialog's first second
// (goal: the window shows within a second, so the notes' layout after it must stay far below that;
// a whole unbroken 20 KB line used to take minutes).

#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "platform/headless/HeadlessScreen.h"
#include "ui/core/WindowImplBase.h"
#include "updater/ReleaseNotesUI.h"

using namespace SkinUI;
namespace hl = platform::headless;

namespace {

class NotesWindow : public WindowImplBase {
public:
    NotesWindow()
    {
        Create(nullptr, L"release notes bench", WS_VISIBLE | WS_POPUP, 0);
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 400, 200, SWP_NOZORDER);
        hl::PumpMessages();
        notes = static_cast<ReleaseNotesUI*>(m_pm.FindControl(L"content"));
    }
    ~NotesWindow() override
    {
        ::DestroyWindow(m_hWnd);
        hl::PumpMessages();
    }
    ReleaseNotesUI* notes = nullptr;

protected:
    const wchar_t* GetWindowClassName() const override { return L"ReleaseNotesBench"; }
    CUIString GetSkinFileName() override
    {
        return L"<Window size=\"400,200\"><VerticalLayout bkcolor=\"#FFFFFFFF\">"
               L"<ReleaseNotes name=\"content\" width=\"340\" height=\"122\" readonly=\"true\" vscrollbar=\"true\" "
               L"multiline=\"true\" rich=\"false\" inset=\"14,14,14,14\"/></VerticalLayout></Window>";
    }
    CControlUI* CreateControl(const wchar_t* pstrClass) override
    {
        if (std::wstring(pstrClass) == ReleaseNotesUI::kTag)
            return new ReleaseNotesUI();  // the skin's tree owns it
        return WindowImplBase::CreateControl(pstrClass);
    }
};

void ShowNotes(benchmark::State& state, const std::map<int, std::string>& changeLog)
{
    hl::Use();
    NotesWindow window;
    for (auto _ : state) {
        window.notes->SetText(ReleaseNotesUI::NotesText(changeLog).c_str());
        window.notes->HomeUp();
        ::InvalidateRect(window.GetHWND(), nullptr, FALSE);
        ::UpdateWindow(window.GetHWND());
        window.notes->SetText(L"");
    }
}

void BM_ThreeLineNotes(benchmark::State& state)
{
    ShowNotes(state, { { 0, "faster export" }, { 1, "new filters" }, { 2, "fixes" } });
}

void BM_OneMegabyteLineNotes(benchmark::State& state)
{
    ShowNotes(state, { { 0, std::string(1 << 20, 'x') } });
}

}  // namespace

BENCHMARK(BM_ThreeLineNotes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OneMegabyteLineNotes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
