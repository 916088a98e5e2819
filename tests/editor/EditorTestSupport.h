#pragma once
// Helpers of the editor tests: the scratch folder that HOME, TMPDIR and XDG_DATA_HOME point to,
// the editor's embedded skins (support/LinkedSkins.h), and what a control of a built window shows.

#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>

#include "platform/Windows.h"
#include "support/LinkedSkins.h"
#include "ui/controls/ProgressUI.h"
#include "ui/core/ContainerUI.h"
#include "ui/core/ControlUI.h"
#include "ui/core/PaintManagerUI.h"

std::string EditorScratchFolder();
// An empty folder of that name inside the scratch folder (emptied when it exists).
std::string FreshFolder(const std::string& name);

inline std::string ReadFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Dispatches the messages this thread has waiting as the program's loops do: a paint manager sees
// its keys first (its window's default keys among them).
inline void DispatchAsTheLoopDoes()
{
    MSG msg {};
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (SkinUI::CPaintManagerUI::TranslateMessage(&msg))
            continue;
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
    }
}

// The control reached from a container by item indexes, one a level; null once a step is missing.
inline SkinUI::CControlUI* At(SkinUI::CControlUI* control, std::initializer_list<int> path)
{
    for (int i : path)
        control = control ? static_cast<SkinUI::IContainerUI*>(control->GetInterface(L"IContainer"))->GetItemAt(i)
                          : nullptr;
    return control;
}

// A control's text; "<missing>" for a control the skin does not have, so a failure names it.
inline std::wstring TextOf(SkinUI::CControlUI* control)
{
    return control ? std::wstring(control->GetText().GetData()) : L"<missing>";
}

// A progress bar's or slider's value; -1 for a missing control or one that is neither.
inline int ValueOf(SkinUI::CControlUI* control)
{
    auto* bar = control ? static_cast<SkinUI::CProgressUI*>(control->GetInterface(L"Progress")) : nullptr;
    return bar ? bar->GetValue() : -1;
}
