// The export launch every export button follows: its settings dialog, then its job on a counted
// worker with a progress window (page exports) or with progress in its list rows (GIF and clip
// lists). Only the dialog's export result goes on; its close button, Escape, Alt+F4, the window
// manager's close and every other result cancel and put back what the button changed. Each job gets its input (TakeJobInput) copied when
// its dialog closed: the settings, the page, its sources and a stop of its own, which the page
// job's progress window stops; a row job also has its list's running flag.
//
// Page exports share the progress window and its percentage, and a cancel closes the window before
// its job has ended. So a page export's launch first waits for a page job that is still ending,
// serving messages meanwhile: nothing of the cancelled job reaches the next export's window or
// percentage. A press during that wait is ignored.
//
// The dialog and the progress window after it are boxes of the window: a launch runs in its turn
// among the window's boxes (RaiseBox), so its dialog never comes up over another box, and a box
// raised meanwhile (a late notice, the job's own done box) comes up once the launch's boxes have
// gone.

#include <memory>
#include <mutex>

#include "base/FileHelpers.h"
#include "base/StringHelpers.h"

#include "editor/dialogs/MessageWnd.h"
#include "editor/dialogs/ShowProgress.h"
#include "editor/dialogs/VideoPup.h"
#include "editor/mainwnd/BoundPageView.h"
#include "editor/mainwnd/ListRowViews.h"
#include "editor/mainwnd/MainWnd.h"
#include "media/MergeExport.h"
#include "platform/Windows.h"
#include "platform/base/Path.h"
#include "ui/core/PaintManagerUI.h"

namespace {

constexpr DWORD kPopupStyle = WS_POPUP | WS_VISIBLE;
constexpr DWORD kServeSliceMs = 20;

std::mutex& HookLock()
{
    static std::mutex lock;
    return lock;
}

CMainWnd::SettingsDialogHook& Hook()
{
    static CMainWnd::SettingsDialogHook hook;
    return hook;
}

constexpr const wchar_t* kMissingSource = L"源文件不存在或无法读取：\n%s\n请确认文件还在原处后再导出。";

std::vector<std::wstring> CutSources(const ExportJobInput& input) { return { input.m_strCutFile }; }
std::vector<std::wstring> SplitSources(const ExportJobInput& input) { return { input.m_strSplitFile }; }
std::vector<std::wstring> AdjustSources(const ExportJobInput& input) { return { input.m_strAdjustSourcePath }; }
std::vector<std::wstring> ScreenshotSources(const ExportJobInput& input) { return { input.m_strScreenshotSource }; }

std::vector<std::wstring> MergeSources(const ExportJobInput& input)
{
    std::vector<std::wstring> sources;
    for (int row = 0; input.mergeList && row < input.mergeList->RowCount(); ++row)
        sources.emplace_back(input.mergeList->RowPath(row).GetData());
    return sources;
}

const ExportLaunch kLaunches[] = {
    { L"CutVideo", L"", L"加载进度", L"加载进度", true, nullptr, nullptr, {}, &CMainWnd::ExportCut,
      SourcePage::Cut, CutSources },
    { L"SegmenExport", L"SengVideo", L"加载", L"加载", false, nullptr, nullptr, {}, &CMainWnd::ExportSplit,
      std::nullopt, SplitSources },
    { L"AllMerge", L"", L"加载", L"加载进度", false, L"视频合并", nullptr, {}, &CMainWnd::ExportMerged,
      std::nullopt, MergeSources },
    { L"CutAdjustVideo", L"Optimize", L"加载", L"加载", false, nullptr, nullptr, {}, &CMainWnd::ExportAdjusted,
      SourcePage::Adjust, AdjustSources },
    { L"ScreenExport", L"gif", L"加载", L"加载进度", false, nullptr, nullptr, {}, &CMainWnd::ExportScreenshots,
      SourcePage::Screenshot, ScreenshotSources },
    { L"VideoGIF", L"gif", L"加载", nullptr, false, nullptr, &CMainWnd::m_bGifRunning, &CMainWnd::ExportGif, {} },
    { L"AllGif", L"gif", L"加载", nullptr, false, nullptr, &CMainWnd::m_bGifRunning, &CMainWnd::ExportGif, {} },
    { L"OptimizeStart", L"gif", L"", nullptr, false, nullptr, &CMainWnd::m_bClipRunning,
      [](CMainWnd& main, const ExportJobInput& input) { main.ExportClipList(0, input); }, {} },
    { L"AllVideoAddExport", L"gif", L"", nullptr, false, nullptr, &CMainWnd::m_bClipRunning,
      [](CMainWnd& main, const ExportJobInput& input) { main.ExportClipList(1, input); }, {} },
};

// Dispatches what is queued, then waits a slice for more; false once the program is asked to quit
// (the request is left for the loop around us).
bool ServeMessagesForASlice()
{
    MSG msg;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
        if (!SkinUI::CPaintManagerUI::TranslateMessage(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessage(&msg);
        }
    }
    ::MsgWaitForMultipleObjectsEx(0, nullptr, kServeSliceMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    return true;
}

// A failed or refused export whose source is gone or cannot be read says which one: the job's own
// message could not tell that from any other failure.
void NameMissingSource(ExportResult& result, const std::vector<std::wstring>& sources)
{
    if (result.outcome != ExportOutcome::Failed && result.outcome != ExportOutcome::Refused)
        return;
    for (const std::wstring& source : sources)
        if (!source.empty() && !FileReadable(source)) {
            result.question = FormatWide(kMissingSource, platform::ToNativePath(source).c_str());
            result.declineText.clear();
            result.acceptText = L"确定";
            return;
        }
}

// A view the test put in place: the job reads it where it is, and it outlives the job.
template <typename View>
std::shared_ptr<View> Borrowed(View* view)
{
    return std::shared_ptr<View>(std::shared_ptr<View>(), view);
}

}  // namespace

const ExportLaunch* CMainWnd::FindExportLaunch(const wchar_t* button)
{
    for (const ExportLaunch& launch : kLaunches)
        if (std::wstring_view(launch.button) == button)
            return &launch;
    return nullptr;
}

void CMainWnd::SetSettingsDialogHook(SettingsDialogHook hook)
{
    std::lock_guard lock(HookLock());
    Hook() = std::move(hook);
}

int CMainWnd::RunExportSettingsDialog(const wchar_t* mode, const wchar_t* title)
{
    SettingsDialogHook hook;
    {
        std::lock_guard lock(HookLock());
        hook = Hook();
    }
    if (hook)
        return hook(*this, mode);
    CVideoPup dialog(this, mode);
    // The clip-list buttons give no title and no placement; the dialog centres itself either way.
    const bool untitled = *title == L'\0';
    const int place = untitled ? 0 : CW_USEDEFAULT;
    if (!dialog.Create(m_hWnd, title, kPopupStyle, WS_EX_TOOLWINDOW, place, place, place, place))
        return -1;
    return static_cast<int>(dialog.ShowModal());
}

bool CMainWnd::LaunchExport(const wchar_t* button)
{
    if (FindExportLaunch(button) == nullptr || m_bAwaitingPageJob)
        return false;
    auto started = std::make_shared<bool>(false);
    RaiseBox([this, button, started] { *started = RunExportLaunch(button); });
    return *started;
}

bool CMainWnd::RunExportLaunch(const wchar_t* button)
{
    const ExportLaunch* launch = FindExportLaunch(button);
    if (launch == nullptr || m_bAwaitingPageJob)
        return false;
    const bool pageJob = launch->runningFlag == nullptr;
    if (pageJob && !AwaitEndingPageJob())
        return false;
    if (launch->cutOverlays)
        ShowOverlayWindows(false);
    if (launch->presetName)
        m_exportInfo.name = launch->presetName;
    if (launch->source) {
        const PageSource& page = Page(*launch->source).names;
        m_exportInfo.name = page.name;
        m_exportInfo.format = page.format.c_str();
    }
    if (RunExportSettingsDialog(launch->mode, launch->dialogTitle) != CVideoPup::kExport) {
        if (launch->cutOverlays)
            ShowOverlayWindows(true);
        return false;
    }
    // This export's own copy: a later dialog writes m_exportInfo while this job still runs.
    ExportJobInput input = TakeJobInput(m_exportInfo);
    if (launch->runningFlag) {
        this->*launch->runningFlag = 1;  // set before the thread: a press meanwhile queues instead
        StartWorker([this, job = launch->rowJob, input = std::move(input)] { job(*this, input); });
        return true;
    }
    m_fJobPercent = 0;
    m_pageJobStop = input.stop;
    const JobStop stop = input.stop;
    RunWithProgressWindow(launch->progressTitle, stop,
                          [this, job = launch->pageJob, sources = launch->sources, input = std::move(input)] {
                              ExportResult result = job(*this, input);
                              if (sources)
                                  NameMissingSource(result, sources(input));
                              return result;
                          });
    return true;
}

void CMainWnd::TakeJobViews(ExportJobInput& input)
{
    if (m_pPageView == nullptr || m_pPageView == m_boundView.get()) {
        auto page = std::make_shared<BoundPageView>(*this);  // this launch's own, never taken again
        page->Capture();
        input.view = std::move(page);
    } else {
        input.view = Borrowed(m_pPageView);
    }
    if (m_mergePage.m_pMergeList == nullptr) {
        auto rows = std::make_shared<BoundMergeList>();
        rows->Capture(*this);
        input.mergeList = std::move(rows);
    } else {
        input.mergeList = Borrowed(m_mergePage.m_pMergeList);
    }
    if (m_pScreenshotList == &RowViews().Screenshots())
        RowViews().Screenshots().Capture();
    for (int row = 0; m_pScreenshotList && row < m_pScreenshotList->RowCount(); ++row)
        input.screenshotTimes.push_back(m_pScreenshotList->RowTime(row));
}

void CMainWnd::TakePageMeasures(ExportJobInput& input) const
{
    input.cutMeasure = m_cutPage.measure;
    input.splitMeasure = m_splitPage.measure;
    input.adjustMeasure = m_adjustPage.measure;
    input.screenshotMeasure = m_shotPage.measure;
}

ExportJobInput CMainWnd::TakeJobInput(const MediaFileInfo& settings)
{
    ExportJobInput input;
    input.settings = settings;
    TakeJobViews(input);
    input.m_strEncoder = m_strEncoder;
    input.m_strCutFile = m_cutPage.m_strCutFile;
    input.m_nCutDurationMs = static_cast<int>(m_cutPage.m_nCutDurationMs.count());
    input.m_strCutViewWidth = m_cutPage.overlays.m_strCutViewWidth;
    input.m_strCutViewHeight = m_cutPage.overlays.m_strCutViewHeight;
    input.m_strCutWidth = m_cutPage.m_strCutWidth;
    input.m_strCutHeight = m_cutPage.m_strCutHeight;
    input.m_strCutAspect = m_cutPage.m_strCutAspect;
    input.m_strCutInfo = m_cutPage.m_strCutInfo;
    input.m_bCutInfo1 = m_cutPage.m_bCutInfo1;
    input.m_bMaximized = m_bMaximized;
    input.m_nPreviewWidth = m_nPreviewWidth;
    input.m_nPreviewHeight = m_nPreviewHeight;
    input.m_strSplitFile = m_splitPage.m_strSplitFile;
    input.m_strSplitInfo = m_splitPage.m_strSplitInfo;
    input.m_nSplitDuration = static_cast<int>(m_splitPage.m_nSplitDuration.count());
    input.m_strAdjustSourcePath = m_adjustPage.m_strAdjustSourcePath;
    input.m_nAdjustSourceMs = static_cast<int>(m_adjustPage.m_nAdjustDuration.count());
    input.m_strDataFolder = m_strDataFolder;
    input.m_strScreenshotSource = m_shotPage.m_strScreenshotSource;
    input.m_strScreenshotWidth = m_shotPage.m_strScreenshotWidth;
    input.m_strScreenshotHeight = m_shotPage.m_strScreenshotHeight;
    TakePageMeasures(input);
    return input;
}

void CMainWnd::RunWithProgressWindow(const wchar_t* title, const JobStop& stop, std::function<ExportResult()> job)
{
    CShowProgress progress(this, stop);
    const HWND window = progress.Create(m_hWnd, title, kPopupStyle, WS_EX_TOOLWINDOW);
    SetProgressWindow(window);
    ++m_nPageJobs;
    StartWorker([this, job = std::move(job)] {
        // The job counts as ending until the UI thread has finished it, so the next export's
        // window is never the one this finisher closes. A window already gone drops the finisher.
        PostUiTask([this, result = job()] {
            FinishPageExport(result);
            --m_nPageJobs;
        });
    });
    // Until the job (or the window's cancel) closes it; the window keeps the user off the page.
    if (window)
        progress.ShowModal();
    // The job never touches the object; forget its window when it goes.
    HWND gone = window;
    m_hProgressWnd.compare_exchange_strong(gone, nullptr);
}

ExportOutcome CMainWnd::FinishPageExport(const ExportResult& result)
{
    CloseProgressWindow();
    const bool succeeded = result.outcome == ExportOutcome::Succeeded;
    if (succeeded && !result.historySource.empty())
        RecordHistoryEntry(result.historySource, result.output);
    const auto afterQuestion = [this, output = result.output, succeeded, restore = result.restoreOverlays](int answer) {
        if (answer == 1 && succeeded)
            ShowOutputInFileManager(output);
        if (restore)
            ShowOverlayWindows(true);
    };
    // The done box waits for the progress window it follows, and for any other box up then.
    if (result.question.empty())
        afterQuestion(CMessageWnd::kNotAnswered);
    else
        AskUserThen(result.QuestionShown(), result.declineText, result.acceptText, afterQuestion);
    return result.outcome;
}

void CMainWnd::PostHistoryEntry(const std::wstring& sourcePath, const std::wstring& outputPath)
{
    PostUiTask([this, sourcePath, outputPath] { RecordHistoryEntry(sourcePath, outputPath); });
}

bool CMainWnd::AwaitEndingPageJob()
{
    if (m_nPageJobs == 0)
        return true;
    m_bAwaitingPageJob = true;
    const DWORD start = ::GetTickCount();
    bool serving = true;
    while (m_nPageJobs > 0 && serving && ::IsWindow(m_hWnd) && ::GetTickCount() - start < DWORD { kWorkerWaitMs })
        serving = ServeMessagesForASlice();
    m_bAwaitingPageJob = false;
    return m_nPageJobs == 0 && serving && ::IsWindow(m_hWnd) && !m_bShutDown;
}
