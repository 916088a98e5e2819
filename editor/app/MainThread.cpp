#include "editor/app/MainThread.h"

#include <chrono>
#include <cstdio>
#include <cwchar>
#include <thread>

#include "base/ThreadRegistry.h"
#include "editor/app/QuitSignals.h"
#include "editor/mainwnd/MainWnd.h"
#include "editor/mainwnd/SkinArchive.h"
#include "platform/GdiPtr.h"
#include "platform/WinBase.h"
#include "platform/WinGdi.h"
#include "platform/WinUser.h"
#include "platform/base/CheckedWaits.h"
#include "ui/core/PaintManagerUI.h"

namespace {

constexpr const wchar_t* kMainWindowClass = L"Quillmoor";
constexpr const wchar_t* kMainWindowTitle = L"Tessaly";
constexpr UINT kRunningEditorMessage = 8885;
constexpr DWORD kMainWindowStyle = 0x10CF0000;   // WS_VISIBLE | WS_OVERLAPPEDWINDOW
constexpr DWORD kMainWindowExStyle = 0x100;      // WS_EX_WINDOWEDGE
constexpr int kChoresThreadId = 1;
constexpr std::chrono::seconds kRestoreWait { 3 };  // a busy first editor may take a while

HINSTANCE g_instance = nullptr;
void (*g_startupWatcher)(StartupPoint) = nullptr;

// The skin's own face: its first measure sets up the whole text engine (the font configuration, the
// font map, the face's files), which costs more than anything the window does before it is shown.
constexpr const wchar_t* kSkinFace = L"Microsoft YaHei";

void SetUpText()
{
    LOGFONTW face {};
    ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof face, &face);
    wcsncpy(face.lfFaceName, kSkinFace, LF_FACESIZE - 1);
    const GdiPtr<HFONT> font(::CreateFontIndirectW(&face));
    const MemoryDc dc(::CreateCompatibleDC(nullptr));
    if (!font || !dc)
        return;
    ScopedSelect selected(dc.get(), font.get());
    TEXTMETRICW metrics {};
    ::GetTextMetrics(dc.get(), &metrics);
}

void Reached(StartupPoint point)
{
    if (g_startupWatcher)
        g_startupWatcher(point);
}

}  // namespace

void SetStartupWatcher(void (*watcher)(StartupPoint))
{
    g_startupWatcher = watcher;
}

bool FindExistingInstance(std::wstring className, std::wstring windowTitle)
{
    HWND hwnd = ::FindWindow(className.c_str(), windowTitle.c_str());
    if (hwnd == nullptr)
        hwnd = ::FindWindow(className.c_str(), windowTitle.c_str());
    if (hwnd == nullptr)
        return false;
    if (::IsIconic(hwnd)) {
        ::ShowWindow(hwnd, SW_RESTORE);
        // The first editor is back on the screen before this one's window comes up, so the desktop
        // never hands the keyboard back to it after this one took it.
        const auto until = std::chrono::steady_clock::now() + kRestoreWait;
        while (::IsIconic(hwnd) && std::chrono::steady_clock::now() < until)
            ::Sleep(20);
    } else {
        ::ShowWindow(hwnd, SW_SHOWNA);
        ::PostMessage(hwnd, kRunningEditorMessage, 0, 0);
    }
    return true;
}

void MainThread::OnLoopStarting()
{
    // The text engine is set up beside the window's building; the first text measured waits for it.
    std::thread textSetUp(SetUpText);
    FindExistingInstance(kMainWindowClass, kMainWindowTitle);
    SkinUI::CPaintManagerUI::SetInstance(g_instance);
    try {
        RunMainWindow();
    } catch (...) {
        // Whatever escaped the run: the shut-down below still ends the loop.
    }
    platform::JoinThread(textSetUp);
    Halt();  // posts the quit request into the loop that runs after this hook
}

void MainThread::RunMainWindow()
{
    if (!InstallSkinArchive(g_instance)) {
        ::MessageBox(nullptr, L"The editor's skin archive (resource ZIP 132) is missing from the program, so no "
                              L"window can be shown. Reinstall the editor.",
                     L"Quillmoor", MB_ICONERROR);
        m_exitCode = 1;
        return;
    }

    auto* mainWindow = new CMainWnd();
    m_miscThread = std::make_unique<MiscThread>(kChoresThreadId, "Global Chores Thread");
    m_miscThread->Launch();

    mainWindow->Create(nullptr, kMainWindowTitle, kMainWindowStyle, kMainWindowExStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                       CW_USEDEFAULT, CW_USEDEFAULT, nullptr);
    mainWindow->CenterWindow();
    SetQuitSignalTarget(mainWindow->GetHWND(), CMainWnd::kMsgQuitSignal);
    Reached(StartupPoint::kWindowReady);
    mainWindow->ShowModal();
    SetQuitSignalTarget(nullptr, 0);

    m_miscThread->Halt();
    m_miscThread.reset();
    Reached(StartupPoint::kWindowEnding);
    // The start-up owns the main window, but a worker it started may still hold it: the object
    // goes only once they have all ended, else it is left to the process's end.
    if (mainWindow->WaitForWorkers(CMainWnd::kWorkerWaitMs))
        delete mainWindow;
    else
        printf("Main window: workers still running at exit; the window object is kept\n");
    SkinUI::CPaintManagerUI::Term();
}

void MainThread::OnLoopFinished()
{
    if (m_miscThread) {
        m_miscThread->Halt();
        m_miscThread.reset();
    }
    tbase::ThreadRegistry::UnbindCurrentThread();
}

int RunEditor(HINSTANCE hInstance)
{
    g_instance = hInstance;
    WatchQuitSignals();
    MainThread thread;
    thread.RunHere(tbase::FrameworkThread::kUILoop, nullptr);
    return thread.GetExitCode();
}
