#pragma once
// The editor's main window: the owner of all editing state. A skinned frame window built from
// "main.xml"; it creates the editor's own controls while the skin is built, binds the skin's named
// controls once at start-up, and then answers notifications, window messages and player events.
// The export jobs and the dialogs read and write its members.
//
// Threads: the object and every control live on the UI thread. Workers (export jobs, row
// builders, the warm-up) are started through StartWorker, which counts them; they share only what
// is marked below (atomics, or state under its lock) and reach controls by posting to the window
// (PostUiTask). A page export job returns its result; the UI thread finishes the export.
// Shut-down stops the encoders, then waits (bounded) for every counted worker: the start-up
// deletes the object only after they have all ended, so no worker ever touches a destroyed window.
// Writable files (history, configuration, merge work files, account pictures) live in the
// per-user data folder m_strDataFolder; the program folder m_strAppFolder is only read.

#include <atomic>
#include <cstdint>
#include <deque>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/SDKInstance.h"
#include "base/WeakCallback.h"
#include "editor/dialogs/BoxQueue.h"
#include "editor/dialogs/ChildWnd.h"
#include "editor/mainwnd/AccountClient.h"
#include "editor/mainwnd/BoundControls.h"
#include "editor/mainwnd/ClipEditSession.h"
#include "editor/mainwnd/EditingRecords.h"
#include "editor/mainwnd/ExportJobInput.h"
#include "editor/mainwnd/ListRow.h"
#include "editor/mainwnd/MergePage.h"
#include "editor/mainwnd/PageMedia.h"
#include "editor/mainwnd/PageRecord.h"
#include "editor/mainwnd/SourceMeasure.h"
#include "editor/mainwnd/TicketSlot.h"
#include "media/ClipListExport.h"
#include "media/EncoderRunRequest.h"
#include "media/ExportResult.h"
#include "media/MediaProbe.h"
#include "platform/Ole.h"
#include "platform/WinTypes.h"
#include "platform/base/CheckedWaits.h"
#include "ui/core/ContainerUI.h"
#include "ui/core/ControlHandle.h"
#include "ui/core/ControlUI.h"
#include "ui/core/DialogBuilder.h"
#include "ui/core/UIString.h"
#include "ui/core/WindowImplBase.h"

class BoundPageView;
class CAVPlayer;
class CPlayerUI;
class ExportPageView;
class ListRowViews;
class MergeListView;
class OutputClaim;
class ScreenshotListView;
struct ScreenshotStripInput;
struct MergePoolShares;
struct MergeForm;
struct ClipRowFacts;
class CWaterFloatWnd;
class CChildWnd;

// Process-wide values of the main window's unit.
extern HWND MainWindowHandle;          // set at start-up; the drag handles' mouse hook posts to it
extern std::wstring PageKey;           // key of the current feature page
extern float ScreenScale;              // (work-area width - 416) / 608, set at start-up
extern int VideoRectangle[4];          // the watermark preview's video area, screen coordinates
extern int PictureWatermarkLayout;     // 0 free, 1 tiled, 2 one of nine cells
extern std::atomic<uint8_t> WatermarkRefitFlag;
extern uint8_t WatermarkRecenterFlag;
extern uint8_t TextWatermarkTiled;
extern int EndHandleLimit;             // the end handle's right-most x, unscaled
extern int CropCanvasWidth;
extern int CropCanvasHeight;
extern std::atomic<uint8_t> AvatarDownloadFinished;  // set by OnAvatarDownloadFinished

// The HTTP helper library's download completion: marks the download done and asks the main window
// (by posting, from whatever thread the library calls on) to show the account again.
void OnAvatarDownloadFinished();

struct ExportLaunch;

class CMainWnd : public SkinUI::WindowImplBase, public tbase::SupportWeakCallback {
public:
    // Custom messages of the main window.
    static constexpr UINT kMsgTextItemPosition = WM_USER + 130;
    static constexpr UINT kMsgTextItemText = WM_USER + 131;
    static constexpr UINT kMsgRefreshAccount = WM_USER + 500;
    static constexpr UINT kMsgStartUpdater = WM_USER + 504;
    static constexpr UINT kMsgRunningEditor = 8885;
    // A quit signal (SIGTERM and its kin) ends the editor as a confirmed close does, unasked.
    static constexpr UINT kMsgQuitSignal = WM_USER + 621;
    // Timers.
    static constexpr UINT_PTR kTimerShotHours = 1121;
    static constexpr UINT_PTR kTimerRecentre = 1124;
    static constexpr UINT_PTR kTimerRestoreOverlays = 1146;
    static constexpr UINT_PTR kTimerRefitFlag = 1172;
    static constexpr UINT_PTR kTimerRotationReapply = 1173;
    static constexpr UINT_PTR kTimerMusicPlacement = 1174;
    // How long shut-down waits for the workers after stopping their encoders.
    static constexpr int kWorkerWaitMs = 10000;
    static constexpr int kSentMessageSliceMs = 10;  // how often a wait for workers answers their messages

    CMainWnd();
    ~CMainWnd() override;
    CMainWnd(const CMainWnd&) = delete;
    CMainWnd& operator=(const CMainWnd&) = delete;

    // The skinned frame: class "Quillmoor", skin "main.xml"; Enter is swallowed, Escape asks to
    // close as the close button does.
    const wchar_t* GetWindowClassName() const override;
    SkinUI::CUIString GetSkinFileName() override;
    LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override;
    void InitWindow() override;
    SkinUI::CControlUI* CreateControl(const wchar_t* pstrClass) override;
    void Notify(SkinUI::TNotifyUI& msg) override;
    // Holds back every notification of the window's controls while it lives (blockers nest): a
    // sub-page restores its controls without each write being handled as the user's change, and
    // then applies what follows from them once.
    class NotificationBlocker {
    public:
        explicit NotificationBlocker(CMainWnd& window) : m_window(window) { ++m_window.m_nBlockedNotify; }
        ~NotificationBlocker() { --m_window.m_nBlockedNotify; }
        NotificationBlocker(const NotificationBlocker&) = delete;
        NotificationBlocker& operator=(const NotificationBlocker&) = delete;

    private:
        CMainWnd& m_window;
    };
    // Every button's action, found by the sender's exact name (MainWndCommands.cpp).
    void OnClick(SkinUI::TNotifyUI& msg) override;
    // Whether a click on a control of this name runs a command.
    static bool HasClickCommand(const std::wstring& name);
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    void OnFinalMessage(HWND hWnd) override;

    // Start-up: binds every name of BoundControls.h; returns the last control found.
    SkinUI::CControlUI* BindControls();
    // On a worker: plays the warm-up clip in the cut preview for a moment, unless a file was given to it.
    void WarmUpPlayer(const std::weak_ptr<CAVPlayer>& cutPreview);
    // The first paint, then the warm-up: loading the preview engine takes longer than the rest of
    // the start-up, so it waits until the window has been drawn once.
    LRESULT PaintThenWarmUp(WPARAM wParam, LPARAM lParam);
    // Reads the output folder from "Config/VideoConvert.xml", else the desktop's "Tessaly".
    void LoadOutputFolder();
    // The folder of the settings files in the data folder, and the file the output folder is kept in.
    std::wstring ConfigFolder() const;
    std::wstring OutputFolderSettingsPath() const;

    // Workers: a thread the window counts; shut-down waits for it. The task must not outlive
    // the window's promise: it checks its stop (or its list's running flag) and ends soon after it is set.
    void StartWorker(std::function<void()> task);
    int RunningWorkers() const;
    // Waits until every worker has ended or the time is up; true when none is left. Messages that
    // workers send to this thread meanwhile are answered: a worker inside SendMessage (a question,
    // a window it shows or hides) could not end otherwise.
    bool WaitForWorkers(int timeoutMs);
    // A worker's pause that ends at once when the window shuts down; false when it was cut short.
    bool SleepUnlessClosing(int milliseconds);
    // The close path after the user confirmed: stops everything, saves, cleans, destroys.
    void ShutDown();
    bool ConfirmClose();

    // Messages and their helpers.
    LRESULT OnTimer(UINT_PTR id);
    void GetWorkAreaSize(SIZE& size) const;
    static int GetOsVersionClass();
    void EnableSubtitleSave(bool enable);
    int ScaleByDpi(int length);

    // Commands: navigation and export launch (MainWndCommands.cpp, MainWndExportLaunch.cpp). UI
    // thread only.
    void OpenFeaturePage(const wchar_t* entry);
    void ReturnFromPage();
    // The multi-clip list with its footer and work area, hidden while a clip's sub-page is shown.
    void ShowClipList(bool shown);
    void RestoreFromMaximised();
    void ShowAccountPopup(SkinUI::CControlUI* sender, int kind);
    // Runs one export button's launch in its turn among the window's boxes; true when its job was
    // started now (false too when it waits for a box that is up: it runs once that has gone).
    bool LaunchExport(const wchar_t* button);
    // The same launch for code whose turn it is (a turn of RaiseBox): its dialog comes up at once.
    bool RunExportLaunch(const wchar_t* button);
    // What a job launched now reads, taken here on the UI thread: the settings, the page's fields,
    // sources and lists as they stand, and a new stop of its own.
    ExportJobInput TakeJobInput(const MediaFileInfo& settings);
    static const ExportLaunch* FindExportLaunch(const wchar_t* button);
    // The export settings dialog of a mode, modally; CVideoPup::kExport = export with what it
    // stored in m_exportInfo, any other result is a cancel. A hook answers as the dialog would.
    int RunExportSettingsDialog(const wchar_t* mode, const wchar_t* title);
    using SettingsDialogHook = std::function<int(CMainWnd&, const std::wstring& mode)>;
    static void SetSettingsDialogHook(SettingsDialogHook hook);
    // Starts the job counted and shows the progress window over the window until the job's
    // finisher (a UI task with the job's result) closes it. The window's cancel stops the job's
    // own stop and closes the window at once; the job may then still be ending on its worker.
    void RunWithProgressWindow(const wchar_t* title, const JobStop& stop, std::function<ExportResult()> job);
    // The end of every page export, on the UI thread: closes the progress window, writes the
    // history entry, asks the job's question in its turn (showing the output when accepted) and
    // then shows the crop overlays again, in that order. Returns the job's outcome.
    ExportOutcome FinishPageExport(const ExportResult& result);

    // Page buttons (MainWndCutCommands.cpp, MainWndAdjustCommands.cpp, MainWndClipCommands.cpp).
    // A chosen video of a refused format ("qlv", "qsv", "kux") is answered with a notice: true.
    bool RefuseVideoFormat(const std::wstring& path);
    // The damaged-file notice naming the file (its name with its extension, on every page and
    // list), for a file the libraries cannot read as a video (a renamed text file, an empty file,
    // sound only); a file no longer there is named as gone instead. Given before a page lets go
    // of what it shows, so a refused file leaves the page as it was.
    void ShowUnloadableNotice(const std::wstring& path);
    // The one video a single-file page or sub-page loads: chosen, and not of a refused format
    // (answered with its notice); empty otherwise. Whether it reads as a video is up to the caller:
    // a page learns it from the file's measure (MeasurePageFile), a sub-page from its read
    // (ChangeClipVideo).
    std::wstring ChooseLoadableVideo();
    // One modal box at a time over the window (editor/dialogs/BoxQueue.h): every box the window
    // raises is raised as a turn, which shows its boxes with CMessageWnd::Show and the like, at
    // once when nothing is up, else once what is up has gone. True when it ran now.
    bool RaiseBox(std::function<void()> turn);
    // A message box over the window with one "确定" button, in its turn; `then` runs once it is
    // answered (never when the window goes first).
    void ShowNotice(const std::wstring& text, std::function<void()> then = {});
    // A question in its turn; `answered` gets its answer (1 = fifth text) once the user gave it.
    void AskUserThen(const std::wstring& message, const std::wstring& fourthText, const std::wstring& fifthText,
                     std::function<void(int answer)> answered);
    // The notice for a file that cannot be decoded, naming it as `shownName`. While the program's
    // own media module is missing or another build's, no file can be opened: that is told
    // instead, once, and no file is blamed.
    void ShowDamagedNotice(const std::wstring& shownName);
    // The add and the change buttons alike: the chosen file replaces the page's once measured.
    // The Give forms take a file given otherwise (a drop) the same way.
    void AddCutPageFile();
    void GiveCutPageFile(const std::wstring& path);
    // Takes the cut preview's time, read once, into the start or end fields; with milliseconds
    // written the range is taken over.
    void TakeCutTime(bool start);
    void PlayCutPreview(bool play);
    void UndoCutRange();
    void StepCutVolume(SkinUI::CControlUI* sender, int step);
    // The preview volume popup "MenuMusic2.xml" above the sender (split and screenshot pages).
    void ShowVolumeMenu(SkinUI::CControlUI* sender);
    void AddAdjustPageFile();
    void GiveAdjustPageFile(const std::wstring& path);
    // A picture row's reset button: its slider, bar and value back to 100.
    void ResetPictureRow(SkinUI::CControlUI* resetButton);
    void ResetLevelRow(SkinUI::CControlUI* row);
    // Speed, rotation, aspect and reverse back to their defaults.
    void ResetAdjustOptions();
    // The options and the three picture rows ("全部重置", and every file loaded into the page).
    void ResetAdjustPage();
    // One picture level of the adjust preview (brightness, contrast or saturation) at `value`
    // (100 neutral, `divisor` giving the player's factor).
    void ApplyPreviewLevel(void (CAVPlayer::*set)(float), int value, double divisor);
    // The multi-clip page's add button: the chosen videos become clip rows, in the chosen order.
    void AddClipFiles();
    void ShowHistoryWindow();

    // The one way back to the UI thread, from any thread while the window exists: a task runs on
    // the window's thread once its delay is over (never before), by the window's own message or
    // timer, so it also runs inside modal loops. Due tasks start in the order they were posted; a
    // task that runs a modal loop (a notice, an export's question) does not hold the rest back: the
    // tasks behind it run inside its loop, so other jobs' progress moves while the user reads. The
    // queue belongs to the window: once the window is gone its tasks are dropped and never run.
    static constexpr UINT kMsgUiTasks = WM_USER + 620;
    static constexpr UINT_PTR kTimerUiTasks = 1160;
    void PostUiTask(std::function<void()> task) { PostUiTask(0, std::move(task)); }
    void PostUiTask(int delayMs, std::function<void()> task);
    void RunDueUiTasks();
    void EditRefreshTask();
    void OverlayRelayoutTask();
    void MarkerLayoutTask(RECT start, RECT end);

    // Updater and account area.
    std::wstring UpdaterCommandLine() const;
    void StartUpdater();
    void ShowSignedInAccount();
    static std::wstring MaskPhoneNumber(const std::wstring& text);

    // Helpers.
    // The folder dialog: every file below the chosen folder goes to m_vecChosenFiles.
    void ChooseFolder();
    // The open-file dialog for videos: the (last) chosen path, or empty; with multiple, every
    // chosen path is appended to m_vecChosenFiles.
    SkinUI::CUIString ChooseMediaFiles(bool multiple);
    void SetCutEndToDuration();
    BOOL ResizeForPage(int height);
    // The size the scale is fitted to, at 100 %: a little taller than home and every page (675), so
    // the window never grows past the work area.
    static constexpr SIZE kTallestWindow { 1024, 720 };
    static constexpr int kHomeHeight = 675;  // the skin's size: home and every page
    void ClearRefitFlagLater();
    static std::string GetExeVersion(const std::wstring& path);

    // Page notifications other than clicks: page tabs and option groups, the edit fields, focus,
    // combo choices, the range markers and the sliders. Returns false when the notification must
    // not go on to the base handling.
    bool HandlePageNotify(SkinUI::TNotifyUI& msg);
    void OnSelectChanged(SkinUI::TNotifyUI& msg);
    void OnUnselected(SkinUI::TNotifyUI& msg);
    bool OnPageTabSelected(const SkinUI::CUIString& name);
    void ApplyPreviewRotation(std::wstring rotation);
    // The shape the adjust preview shows its picture in: the file the export makes from the page's
    // choices, the aspect combo's "W:H" or its swap, or empty for the picture's own shape.
    std::string AdjustPreviewAspect();
    void ApplyAdjustPreviewAspect();
    // The adjust preview's libVLC filter chain: `rotation` ("transform{...}" or empty) followed by
    // the picture rows' levels when one of them is not 100, so that a reopened preview keeps them.
    std::string AdjustPreviewFilter(const std::string& rotation);
    bool OnPageTimer(UINT_PTR id);

    // Edit fields: the time groups' change rules, the other edits, focus and combo choices
    // (MainWndFields.cpp); stepping with keys, wheel and spin buttons (MainWndStepping.cpp).
    void OnTextChanged(SkinUI::TNotifyUI& msg);
    void OnFieldFocus(SkinUI::TNotifyUI& msg);
    void OnItemSelect(SkinUI::TNotifyUI& msg);
    void OnFieldKillFocus(SkinUI::TNotifyUI& msg);
    // WM_USER+130: the layer's selected text item (or the default one) takes the position x, y;
    // false when the layer has no selected item.
    bool OnTextItemPosition(WPARAM x, LPARAM y);
    // Steps the focused time or crop field on Up, Down and the wheel, walks the cut page's fields
    // on Left and Right; false when the message must not go on.
    bool StepFocusedField(UINT uMsg, WPARAM wParam);
    void StepTimeEditsUp(SkinUI::CControlUI* hours, SkinUI::CControlUI* minutes, SkinUI::CControlUI* seconds,
                         SkinUI::CControlUI* tenths, SkinUI::CControlUI* field);
    void StepTimeEditsDown(SkinUI::CControlUI* hours, SkinUI::CControlUI* minutes, SkinUI::CControlUI* seconds,
                           SkinUI::CControlUI* tenths, SkinUI::CControlUI* field);
    void StepTenthsTimeEditsUp(SkinUI::CControlUI* hours, SkinUI::CControlUI* minutes, SkinUI::CControlUI* seconds,
                               SkinUI::CControlUI* tenths);
    void StepTenthsTimeEditsDown(SkinUI::CControlUI* hours, SkinUI::CControlUI* minutes, SkinUI::CControlUI* seconds,
                                 SkinUI::CControlUI* tenths);
    void StepCropX(bool up);
    void StepCropY(bool up);
    void StepCropWidth(bool up);
    void StepCropHeight(bool up);
    static int& SwapRedBlue(int& colour);
    // The colour window's choice: the text colour (textColour) or the swatch beside m_pColorTarget.
    void ApplyChosenColor(DWORD colour, bool textColour);
    // Opening the music sub-page: 200 ms later (on a UI timer) the placement edits and the two
    // volume sliders take the clip's saved values, or start 00:00:00.0 and the given end texts.
    void FillMusicPlacementEdits(bool hasSavedPlacement, int clipVolume, int musicVolume,
                                 std::vector<std::wstring> texts);
    void RunMusicPlacementFill();
    // After a clip sub-page's save: the row shows its start button again and an empty progress.
    void ResetClipRowState();

    // The multi-clip page's edit sub-pages (MainWndCoverPage.cpp, MainWndMusicPage.cpp,
    // MainWndSubtitlePage.cpp, MainWndWatermarkPage.cpp): each opens for a clip row with a new
    // m_clipEdit, and its save replaces the clip's record and marks the row. UI thread.
    // The open clip's edit ends with its sub-page, saved or left: nothing of it stays.
    void EndClipEdit();
    // A sub-page's markers where its time fields say: the subtitle preview stays where it is, the
    // music preview goes to the start, as typing the start takes it there.
    void PlaceSubtitleMarkersFromFields();
    void PlaceMusicMarkersFromFields();
    void OpenCoverPage(SkinUI::CControlUI* row);
    void ChooseCoverPicture();
    void StepCoverTime(bool frameGroup, bool up);
    void SaveCoverPage();
    void ChangeCoverVideo();
    void OpenMusicPage(SkinUI::CControlUI* row);
    void ChooseMusicFile();
    void StepMusicTime(const std::wstring& spin);
    void StepClipVolume(bool music, int delta);
    void SaveMusicPage();
    void ChangeMusicVideo();
    void TakeMusicPageVideo(const std::wstring& path, const RowMeasure& measure);
    void OpenSubtitlePage(SkinUI::CControlUI* row, SkinUI::CControlUI* sender);
    CWaterFloatWnd* TextLayer() const;
    void StartTextItem(bool samePlace);
    bool RenderTextItems();
    void OpenWatermarkPage(SkinUI::CControlUI* row);
    CChildWnd* WatermarkOverlay() const;
    void FitOverlay(SkinUI::CWindowWnd* overlay, SkinUI::CControlUI* preview, double aspect, bool textLayer);
    void PlaceOverlay(SkinUI::CWindowWnd* overlay, SkinUI::CControlUI* preview, bool textLayer);
    void RestoreWatermark(const ClipRecord& record);
    void ApplyWatermarkChoices();
    void PlaceRestoredWatermark(const ClipRecord& record);
    void RestoreTextItems(const ClipRecord& record);
    void ResetTextWatermarkControls();
    void ResetPictureWatermarkControls();
    void PlacePictureInSelectedCell(const RECT& from);
    void ChooseWatermarkColour();
    void LargerWatermarkText();
    void ChooseWatermarkPicture();
    void ChangeWatermarkVideo();
    void SaveWatermarkPage();
    void ShowSubtitleList();
    void InsertSubtitleItem();
    void LargerSubtitleText();
    void OpenSubtitlePalette(SkinUI::CControlUI* button);
    void StepSubtitleTime(bool start, bool up);
    // Where the end would fall before the start, the time that was not changed last follows the
    // one that was, so the fields always show the times an item gets.
    void SettleSubtitleOrder(bool startWins);
    void OnSubtitleTimeLeft(SkinUI::CControlUI* field);
    // A cut end before the start shows the start, where its marker then stands.
    void SettleCutEnd();
    // Whether the crop fields hold a crop the frame can show (numbers, at least the smallest crop,
    // inside the picture); true while the page has no crop frame.
    bool CropFieldsHoldACrop() const;
    // A cut start typed after the end is refused once its field is left: the start the user had
    // comes back, and a box says why.
    void SettleCutStart();
    void ChangeSubtitleVideo();
    void TakeSubtitleVideo(const std::wstring& path, const RowMeasure& measure);
    void TakeSubtitleFile();
    void SaveSubtitlePage();
    // "Change video" on a sub-page: the chosen file (refused when cancelled or already in another
    // row) is read on a worker while the sub-page's preview and save wait; the rest of the window
    // stays live. `replace` runs on the UI thread with its details once it proves a readable video,
    // unless a newer choice or the sub-page's end came first. It then moves the clip's record, row,
    // facts and preview to the file with ReplaceClipVideo.
    void ChangeClipVideo(std::function<void(const std::wstring& path, const RowMeasure& measure)> replace);
    ClipRowFacts ReplaceClipVideo(SkinUI::CControlUI* player, const std::wstring& path, const RowMeasure& measure);
    // The open sub-page's preview waits for a replacement video (or no longer), under its sign.
    void ShowClipVideoLoading(bool loading);
    // A sub-page's save pressed while its replacement video is read: it runs once the read lands
    // (true), and the sign says so. False when no read is under way: save now.
    bool SaveAfterVideoRead(std::function<void()> save);
    // Reads the music file's length on a worker for the music sub-page, whose save waits for it;
    // `fillEnd` writes the music's end fields from it, as choosing a file does.
    void ReadMusicLength(const std::wstring& path, bool fillEnd);
    // The music's end fields at the music file's length.
    void FillMusicEnd(long long ms);
    // Another file takes a clip row's place: the record and its row show the file, and its
    // thumbnail is made anew on a worker.
    void RefillClipRow(ListRow& row, const std::wstring& path, const RowMeasure& measure);

    // Range markers and play range (MainWndRanges.cpp); times in milliseconds unless named.
    void OnMarkerNotify(SkinUI::TNotifyUI& msg);
    void OnCutMarkerMoved(bool isStart);
    void OnMusicMarkerMoved(bool isStart);
    void OnSubtitleMarkerMoved(bool isStart);
    void OnScreenMarkerMoved(bool isStart);
    void OnSplitMarkerMoved();
    void PlaceCutMarker(float time, int seekTime, bool isStart);
    void PlaceMusicMarker(float time, int seekTime, bool isStart);
    void PlaceSubtitleMarker(float time, int seekTime, bool isStart);
    void PlaceScreenMarker(float seconds, bool isStart);
    void UpdateCutPlayRange();
    // Preview sliders; false when the notification must not go on (the subtitle size slider).
    bool OnSliderChanged(SkinUI::TNotifyUI& msg);
    // Whether the player a volume or picture slider or the dragged end marker acts on is not being
    // reopened (true for one that acts on no player): each preview's own, so one preview's loop
    // never holds back another page's controls. (A seek slider acts on a preview being reopened:
    // the player takes its seek for the reopened media.)
    bool SliderPlayerReady(SkinUI::CControlUI* slider);
    bool MarkerPlayerReady();

    // Encoder runner and the conventions every export shares.
    int RunEncoderWithProgress(EncoderRunRequest request);
    EncoderRunEnd RunEncoder(EncoderRunRequest request);  // the same, with how the encoder ended
    void RunEncoderAndWait(const std::wstring& command);
    // Puts the entry first in the history (newest first) and saves the history file. UI thread:
    // a list job hands each converted row's entry over with PostHistoryEntry.
    void RecordHistoryEntry(const std::wstring& sourcePath, const std::wstring& outputPath);
    void PostHistoryEntry(const std::wstring& sourcePath, const std::wstring& outputPath);
    SkinUI::CUIString RandomDigits(int count);

    // Export jobs; each runs on its own job thread with the input its launch took (TakeJobInput),
    // so a later dialog, file or field never moves its outputs, and stops on that input's stop.
    // A page export job returns its result, and FinishPageExport ends it on the UI thread.
    ExportResult ExportCut(const ExportJobInput& input);
    ExportResult ExportSplit(const ExportJobInput& input);
    ExportOutcome ExportGif(const ExportJobInput& input);

    // Merge export and its pre-conversion pool. The strategies are public so that each can be run
    // on its own; each returns true when its output passes the output check.
    ExportResult ExportMerged(const ExportJobInput& input);
    bool MergeInputsShareFormat() const;
    float MergeTotalSeconds() const;  // every run's share is measured against it
    int MergeInputsSizeAgreement() const;
    // Keeps why a failed run of the running merge failed; true while no cause of the drive has
    // been kept (the merge may go on).
    bool NoteMergeRun(const EncoderRunEnd& end);
    RunFailure MergeFailure();
    // The canvas every route fits the clips into: the export's size where it names one; else the
    // widest and tallest row as shown, or full HD where neither the widths nor the heights agree.
    void MergeCanvas(std::wstring& width, std::wstring& height) const;
    // The one run over the rows' files, or over `copies` of them (which keep neither a turn nor a
    // pixel aspect only the source's container stated).
    bool MergeByConcatFilter(const std::wstring& outputPath, const std::vector<std::wstring>& copies = {});
    // The rows' streams copied into transport streams, then the one run over the copies.
    bool MergeThroughTransportStreams(const std::wstring& outputPath);
    // The pool's conversions joined as they are.
    bool MergeConvertedFiles(const std::wstring& outputPath);
    // Converts every row into `form` on the merge's canvas.
    void RunMergePool(const MergeForm& form);
    static int ComputeWorkerCount();
    void ConvertNextMergeInput(MergePoolShares& shares, const MergeForm& form);
    std::wstring MergeConversionCommand(int row, const std::wstring& output, const MergeForm& form) const;
    StreamEnds MergeRowStreams(int row) const;  // as the running merge measured the row's file

    // Adjust export: eq, reverse, rotation and speed passes over the input's m_strAdjustSourcePath.
    ExportResult ExportAdjusted(const ExportJobInput& input);

    // Clip-list export: empties m_vecExportQueue, one stage per entry; origin 0 for a row's start
    // button, 1 for "export all".
    void ExportClipList(int origin, const ExportJobInput& input);
    void QueueClipExport(const ClipExportEntry& entry);
    EncoderRunEnd ExportClipCover(const ClipExportEntry& entry, const StreamEnds& clip, const std::wstring& outputPath);
    EncoderRunEnd ExportClipMusic(const ClipExportEntry& entry, const StreamEnds& clip, const std::wstring& outputPath);
    EncoderRunEnd ExportClipWatermark(const ClipExportEntry& entry, const StreamEnds& clip, const std::wstring& outputPath);
    EncoderRunEnd ExportClipSubtitles(const ClipExportEntry& entry, const StreamEnds& clip, const std::wstring& outputPath);

    // Screenshot page: the thumbnail strip and the export of its frames. The strip's input is
    // taken on the UI thread when it starts; the strip runs on a worker.
    ScreenshotStripInput TakeScreenshotStripInput() const;
    void BuildScreenshotStrip(const ScreenshotStripInput& input);
    ExportResult ExportScreenshots(const ExportJobInput& input);

    // How files come in: page loading, the preview players, the list rows, dropped files and the
    // related products. UI thread unless a line says otherwise.
    //
    // Media details of a file from the probe and MediaInfo; any thread (each call has its own
    // probe). With startThumbnail a counted worker also makes the page thumbnail, into picture
    // when the caller names one.
    // With `streams`, also where the file's streams start and end, from the probe's packets when it
    // read them, else from a measure of its own.
    MediaDetails ReadMediaDetails(const std::wstring& path, bool startThumbnail, const std::wstring& picture = {},
                                  StreamEnds* streams = nullptr);
    // A counted worker makes the page thumbnail of a file of those details into `picture`.
    void StartPageThumbnail(const MediaDetails& details, const std::wstring& path, const std::wstring& picture);
    // Saves the file's first frame as a JPEG: for a page into the picture the caller names, else
    // (and always for a list row) into a new "VkFile" picture of the private work folder, with its
    // "@" copy. The picture's path and
    // fitted size come back. Any thread; false, with no encoder run, when the size is unknown,
    // and false when the encoder made no picture.
    bool MakeFirstFrameThumbnail(int width, int height, const std::wstring& source, std::wstring& picture,
                                 bool listRow, ThumbnailSize* fitted = nullptr);
    // The four single-file pages; the caller has stored the path in the page's source member.
    // The one-argument forms measure the file on a worker first (MeasurePageFile) and load it when
    // the measure comes back; the others load the measure taken.
    void LoadCutPageFile(const std::wstring& path);
    void LoadCutPageFile(const std::wstring& path, const SourceMeasure& measure);
    void LayCutOverlay();  // the crop mask and frame over the cut preview, for its file's aspect
    void LoadSplitPageFile(const std::wstring& path);
    void LoadSplitPageFile(const std::wstring& path, const SourceMeasure& measure);
    void LoadAdjustPageFile(const std::wstring& path);
    void LoadAdjustPageFile(const std::wstring& path, const SourceMeasure& measure);
    void LoadScreenshotPageFile(const std::wstring& path);
    void LoadScreenshotPageFile(const std::wstring& path, const SourceMeasure& measure);
    // A file given to a single-file page is measured once, on a worker; meanwhile the page shows
    // that it is loading (its preview's controls disabled, the rest of the window live). When the
    // measure comes back and no newer file was given to the page since, `load` runs with it on the
    // UI thread; with `refuseUnloadable`, a file that is no loadable video is refused with its
    // notice instead, and the page keeps its own file.
    using SourcePage = ::SourcePage;
    void MeasurePageFile(SourcePage page, const std::wstring& path, bool refuseUnloadable,
                         std::function<void(const std::wstring& path, const SourceMeasure& measure)> load);
    // Whether the page is the one the window shows now (its tab's page, with the pages shown
    // rather than home). A page's late results show only while it does.
    bool IsPageShown(SourcePage page) const;
    SkinUI::CControlUI* PagePlayer(SourcePage page) const;
    // The preview slot of a page's or a sub-page's player; null for any other control.
    PreviewSlot* SlotFor(SkinUI::CControlUI* player);
    // The page's preview opens its file; a page not shown keeps it paused at its start.
    void OpenPagePreview(SourcePage page, const std::wstring& path, std::optional<PictureFacts> picture);
    // The page's slider, bar and time label (and the screenshot page's time fields) at the start of
    // its file, where its preview opens: a load that writes the page's fields leaves them there.
    void ShowPreviewStart(SourcePage page);
    // A file the page refused: its preview plays on if the load paused it.
    void ResumeAfterRefusedFile(SourcePage page);
    // Stops the player's preview, after the opens asked of it before (one that has not run is dropped).
    void StopPagePlayer(SkinUI::CControlUI* player);
    void NoteSourceName(const std::wstring& path, PageSource& page);  // the page's export name and format

    // Preview players. Each takes what it is asked on its own thread, in order: a newer open
    // replaces an older one that has not started; a counted worker waits for each open, and an end
    // of media already being answered starts no second reopen. Events are acted on only when they
    // come from the selected page's player and that player still exists.
    void OpenPagePlayer(SkinUI::CControlUI* player, const std::wstring& path,
                        std::optional<PictureFacts> picture = std::nullopt);
    // Hands the player's subtitle file to what it plays now, after any open of it still running.
    void ShowPreviewSubtitles(SkinUI::CControlUI* player);
    // Opens the player at `permille` with the filter on a worker, once an open of it that is running
    // has ended (the UI thread never waits for one); opens of it still waiting are dropped, this one
    // being newer. `opened` runs on the UI thread once it plays.
    void OpenPlayerAt(SkinUI::CControlUI* player, const std::wstring& path, int permille, const std::string& filter,
                      std::function<void()> opened = {});
    // The one way from the picture a preview shows to its time, for everything a page takes from its
    // preview (取当前, a capture): the picture on screen is taken now and its own time found on a
    // worker (by its looks where the player does not know it yet, so a preview running late on a
    // busy machine gives the time of what it shows, not of its clock). `take` runs with it on the
    // UI thread (the preview's clock while it shows no picture yet), or with none when the preview
    // was given another file meanwhile or shows a picture whose looks name no picture of the file:
    // a page then writes no time rather than one of another picture. A preview asked to stand paused answers for the picture it stands on
    // once the answer comes: a picture may still come just after the pause, and the player's own
    // picture stands in for one whose time was not found.
    using ShownTimeTaker = std::function<void(std::optional<std::chrono::milliseconds>)>;
    void TakeShownPictureTime(SkinUI::CControlUI* player, ShownTimeTaker take, int retakes = kShownPictureRetakes);
    static constexpr int kShownPictureRetakes = 4;  // a pause takes hold within a picture or two
    // The preview's play and pause buttons as it plays (pause shows) or stands (play shows).
    void ShowPreviewPlaying(SkinUI::CControlUI* player, bool playing);
    void OnPlayerPosition(WPARAM player);
    void OnPlayerEndReached(WPARAM player);
    // The subtitle preview at t ms, which the open edit keeps as its preview's time: each timed text
    // item shows exactly while the export shows it, inside its times; the selected item, while
    // shown, brings the style controls and the time edits in line with it.
    void ShowTextItemsAt(long long t);
    void FollowSelectedTextItem(const TextItem& item);
    static constexpr UINT_PTR kTimerAdjustAfterReopen = 1150;

    // List rows of the merge, GIF and multi-clip pages (ListRow.h). Adding files makes their rows
    // at once, in the order given, on the UI thread: a row shows its file's name and that it is
    // being read. The page's reader, one counted worker at a time, then measures every new file
    // before it makes any thumbnail; each result goes back to its row by id. A file that cannot
    // be read as a video is named in a notice and its row goes.
    using RowPage = ::RowPage;
    void AddListFiles(RowPage page, const std::vector<std::wstring>& paths);
    RowRecords& ListOf(RowPage page);
    // Shows the page's list in place of its placeholder, or the placeholder again.
    void ShowRowList(RowPage page, bool shown = true);
    void UpdateMergeLinkIcons();
    // A list's "export all" pressed while rows are still read waits, its button saying so, and
    // goes on by itself once every row is listed: true when it waits. GoOnWithWaitingExport is
    // asked after every change to a list's rows.
    bool ExportWhenListed(RowPage page, const wchar_t* button);
    void GoOnWithWaitingExport(RowPage page);
    // The list's waiting export is given up (the list is cleared): its button as it was. The
    // button's name comes back, empty when none waited.
    std::wstring StopWaitingExport(RowPage page);
    // The row's end: its queued exports, its pictures and its control go with its record. A
    // waiting export is then asked to go on by the caller, after any notice of its own.
    void RemoveListRow(RowPage page, RowId id);

    // Files dropped on the window (WM_DROPFILES): what the selected page does with them.
    LRESULT OnDropFiles(HDROP drop);

    // The related-products buttons: open the product when the per-user registry names its
    // program, else its page in the desktop's browser.
    void OnRelatedProductButton1();
    void OnRelatedProductButton2();


    // File and text utilities; any thread.
    static bool FileExists(const std::wstring& path);
    static void SplitFileNameW(std::wstring& path, std::wstring& extension);
    static std::wstring FormatDuration(std::wstring seconds);
    static void MakeEvenSize(SkinUI::CUIString& width, SkinUI::CUIString& height);
    static void MakeEvenSizeW(std::wstring& width, std::wstring& height);
    static int ListFolderFiles(const std::wstring& folder, std::vector<std::wstring>& list, bool folders,
                               bool oneLevelDeeper);
    static std::wstring ListInstalledFonts();
    void CloseOverlayWindows();
    // Asks the cut page's crop pair to show or hide; it follows what was asked where it may stand
    // (OverlayWindowsStand), and FollowOverlayWindows puts it there again once that changes.
    void ShowOverlayWindows(bool show);
    bool OverlayWindowsStand() const;
    void FollowOverlayWindows();

    // The export history file (Config/History.xml in the data folder), newest first. Loading and
    // saving wait for the file's lock: never on the UI thread but at its end.
    std::wstring HistoryFilePath() const;
    // The file's records, with the changes this run made before, become the list.
    void LoadHistory();
    // Writes the changes not written yet into what the file holds; the list then shows the file.
    // False when that fails: they are kept and written with the next change.
    bool SaveHistory();
    // A change to the history list, made at once to the list in memory and written into the file
    // by a worker (SaveHistory).
    using HistoryChange = std::function<void(std::vector<HistoryRecord>&)>;
    void ChangeHistory(HistoryChange change);

    // The running job's progress window: set by the launcher, closed once by whoever finishes
    // first (job, runner or cancel), by posting WM_CLOSE to the handle through the UI thread.
    void SetProgressWindow(HWND handle);
    void CloseProgressWindow();
    // A job's question or message in the message dialog, owned by this window and shown by the UI
    // thread in its turn while the asking thread waits; 1 = fifth text. On the UI thread the answer
    // comes back only when no other box was up (CMessageWnd::Ask); code there uses AskUserThen.
    int AskUser(const std::wstring& message, const std::wstring& fourthText, const std::wstring& fifthText);
    void AddGifToQueue(const GifListItem& item);
    // A row's export pressed while its list's job may run: true when the running job took the
    // item; false when no job is taking items any more, and then the caller launches one. This
    // and the job's "no more items, finish" are one step under the queue's lock, so an item is
    // never left in a queue that nobody works through.
    bool OfferGifToRunningJob(const std::vector<GifListItem>& items);
    bool OfferClipToRunningJob(const std::vector<ClipExportEntry>& entries);
    void ClearGifQueue();
    void ClearClipQueue();
    // A row deleted from its list: its items still waiting in the queue are taken out under the
    // queue's lock, so the running job never writes them.
    void RemoveQueuedGif(const std::wstring& rowName);
    void RemoveQueuedClip(const std::wstring& clipPath);
    // Clearing a list: stops its job; `then` runs on the UI thread once the job has let go of its
    // rows and removed its partial output (at once when no job runs), or after `timeoutMs`
    // whatever the job does, whichever comes first. Nothing waits meanwhile.
    void StopGifJob(int timeoutMs, std::function<void()> then);
    void StopClipJob(int timeoutMs, std::function<void()> then);
    // A list job's last step: it has let go of its rows, so what waits for that may run.
    void LeaveGifJob();
    void LeaveClipJob();
    // The row views the list jobs hold; made on first use, kept for the window's lifetime.
    ListRowViews& RowViews();
    std::vector<HistoryRecord> HistorySnapshot() const;
    // The history window's "Clear": takes what this window shows out of the list and the file at
    // once, safe while jobs append.
    void ClearHistory();

    // Bound controls: one member per name of BoundControls.h, null until BindControls.
#define QUILL_DECLARE_BOUND(name, iface) SkinUI::CControlUI* m_p##name { nullptr };
    QUILL_MAINWND_BOUND_CONTROLS(QUILL_DECLARE_BOUND)
#undef QUILL_DECLARE_BOUND

    // The single-file pages, one record each (PageRecord.h): their files, measures, previews and
    // what each page alone keeps.
    CutPage m_cutPage;
    SplitPage m_splitPage;
    AdjustPage m_adjustPage;
    ScreenshotPage m_shotPage;
    PageRecord& Page(SourcePage page);
    const PageRecord& Page(SourcePage page) const;

    // Overlay windows of the sub-pages.
    CChildWnd* m_pWatermarkWnd { nullptr };  // the watermark overlay while it exists; it clears this when it goes
    SkinUI::CWindowWnd* m_pTextLayerWnd { nullptr };  // the text-item layer while it exists
    // The rename button of the row (a GIF row, a split part) whose name is being edited: a handle,
    // so a row removed or cleared meanwhile ends what it names.
    SkinUI::CControlHandle m_pRenameButton;

    // Jobs, libraries and counters.
    testdll::SDKInstance m_httpLibrary;  // the HTTP helper library; never unloaded
    bool m_bHttpLibraryTried { false };  // loaded on first use (HttpFunction), once
    int m_nTextItemIndex { 1000 };       // raised before each use: the first item is "Index1001"
    HDC m_hWindowDC { nullptr };
    SkinUI::CUIString m_strAvatarFile;

    // Encoder and working folders.
    SkinUI::CUIString m_strEncoder;       // the encoder program
    SkinUI::CUIString m_strEncoderExtra;  // extra encoder options ("" or " -max_muxing_queue_size 34500 ")
    uint8_t m_bLegacyEncoder { 0 };
    std::wstring m_strTempFolder;         // this run's work folder (captures), removed at quit
    // Work pictures nothing shows any more, waiting while the clip list exports (WorkPictures.h).
    std::vector<std::wstring> m_vecUnshownPictures;
    std::wstring m_strOutFolder;          // the output folder
    std::vector<SkinUI::CUIString> m_vecChosenFiles;  // the last dialog's paths, for the row builders

    // Running job and the GIF list.
    std::atomic<HWND> m_hProgressWnd { nullptr };
    JobStop m_pageJobStop;  // UI thread: the stop of the page export launched last; shut-down stops it
    std::atomic<uint8_t> m_bGifRunning { 0 };
    std::vector<GifListItem> m_vecGifQueue;  // waiting items, the job takes the first; m_gifQueueLock
    std::atomic<uint8_t> m_bClipRunning { 0 };
    std::vector<ClipExportEntry> m_vecExportQueue;  // waiting entries, the job takes the first; m_clipQueueLock
    std::atomic<uint8_t> m_bMergeRowsBusy { 0 };
    std::atomic<uint8_t> m_bGifRowsBusy { 0 };
    std::atomic<uint8_t> m_bClipRowsBusy { 0 };

    // The list pages' rows, one record each (UI thread).
    RowRecords m_mergeRows;
    RowRecords m_gifRows;
    RowRecords m_clipRows;
    unsigned m_nClipSaves { 0 };  // numbers the clip rows' saves, for the export of all in save order

    // History and text items.
    HistoryRecord m_historyItem;              // guarded by m_historyLock
    std::vector<HistoryRecord> m_vecHistory;  // guarded by m_historyLock, newest first
    std::vector<HistoryChange> m_historyPending;  // guarded by m_historyLock, oldest first
    std::atomic<float> m_fJobPercent { 0 };
    uint8_t m_bSubtitleClampOff { 0 };       // set while the text layer fills the subtitle time edits

    // View state.
    int m_nBlockedNotify { 0 };  // NotificationBlocker's count
    int m_nDpi { 96 };
    uint8_t m_bMaximized { 0 };
    int m_nPreviewHeight { 0 };  // the normal layout's preview box (360 x 977 scaled by the DPI)
    int m_nPreviewWidth { 0 };
    MediaProbe m_probe;
    // The player CreateControl made last, and its output window. Players are made only for the
    // window's own skin, so both live as long as the window, as its bound controls do.
    CPlayerUI* m_pLastPlayer { nullptr };
    HWND m_hMediaWnd { nullptr };
    std::wstring m_strAppFolder;   // program folder, ending with a separator; read only
    std::wstring m_strDataFolder;  // per-user folder for the files the editor writes, ending with a separator
    MediaFileInfo m_exportInfo;   // export settings: output name, size, format and folder
    // The open clip's edit while one of the multi-clip page's sub-pages shows; none otherwise.
    std::optional<ClipEditSession> m_clipEdit;
    bool m_bCoverSaving { false };   // the cover save's encoder runs are under way
    std::unique_ptr<SkinUI::CWindowWnd> m_textLayer;  // owns the text layer m_pTextLayerWnd names
    SkinUI::CDialogBuilder m_builderClipRow;
    SkinUI::CDialogBuilder m_builderMergeRow;
    SkinUI::CDialogBuilder m_builderGifRow;

    // The pages and lists a launch copies into its job's input. Null (or the bound view) stands for
    // the window's own controls, taken anew at each launch; tests put their own views in place.
    ExportPageView* m_pPageView { nullptr };
    std::unique_ptr<BoundPageView> m_boundView;  // the pages over the controls, made at the first export
    ScreenshotListView* m_pScreenshotList { nullptr };  // the screenshot page's list "ListScreen"


    // The merge page: its list and the running merge's state.
    MergePage m_mergePage { ComputeWorkerCount() };

    // The account library's client, owned by the window, and the signed-in account.
    AccountClient* m_pAccount { nullptr };
    std::unique_ptr<AccountClient> m_account;
    AccountLogonInfo m_accountInfo;

    // 0 while a marker drag writes the music or subtitle page's time edits, so the edits do not
    // move the markers back (each single-file page keeps its own in its record).
    uint8_t m_bMusicSync { 1 };
    uint8_t m_bSubtitleSeekOff { 0 };   // the subtitle page resets its times without seeking
    // The last focused edit of each stepped group, for the spin buttons, and the swatch that opened
    // the colour window: handles, as every control the window names outside its bound ones.
    SkinUI::CControlHandle m_pSplitFocus;
    SkinUI::CControlHandle m_pCoverFocus;
    SkinUI::CControlHandle m_pMusicFocus;
    SkinUI::CControlHandle m_pMusicPlaceFocus;
    SkinUI::CControlHandle m_pMusicPlaceEndFocus;
    SkinUI::CControlHandle m_pSubtitleStartFocus;
    SkinUI::CControlHandle m_pSubtitleEndFocus;
    SkinUI::CControlHandle m_pColorTarget;

private:
    bool RunStopRequested(const EncoderRunRequest& request) const;
    void PublishProgress(const EncoderRunRequest& request, float percent);
    void ShowOutputInFileManager(const std::wstring& path);
    ExportResult CancelCut(const std::wstring& tempPath);
    ExportResult FinishCut(const std::wstring& sourcePath, OutputClaim& claim, bool written, const RunFailure& failure);

    SkinUI::CControlUI* CreatePlayer();
    SkinUI::CControlUI* CreateEditorControl(const wchar_t* tag);
    SkinUI::CControlUI* FindBoundControl(const wchar_t* name, const wchar_t* iface);
    void CreateWorkFolders();
    // The folders in which runs keep folders of their own (media/WorkFiles.h).
    std::vector<std::wstring> WorkFolderParents() const;
    void OnCaptionPress(LPARAM lParam);
    void CommitRename(LPARAM lParam);
    LRESULT OnMainWindowMoved();
    void NoteWindowOrigin();  // where the window's client area lies now, for the next move
    bool KeyPassesFilter(WPARAM key) const;
    bool CharPassesFilter(WPARAM ch) const;
    bool FreeTextEditHasFocus() const;
    void NoteCropTyping();
    bool OnDpiChanged(WPARAM wParam, LPARAM lParam);
    void RequestAvatar(const std::wstring& file);
    // A function of the HTTP helper library, which the first call loads and initialises: it brings
    // libcurl and its TLS libraries, which a run that downloads nothing need not load. Null when
    // the library or the function is missing.
    void* HttpFunction(const char* name);
    bool IsCutTabSelected() const;
    // The window and every window it owns leave the screen (the quit's first step).
    void TakeWindowsAway();
    void DeleteWorkFiles();

    // What a page's reader is asked: a row's file to measure, or its thumbnail to make.
    struct RowRead {
        RowId id = 0;
        std::wstring path;
        bool thumbnail = false;
        int width = 0, height = 0;       // the measured picture, for the thumbnail
        TicketSlot::Ticket ticket = 0;   // the thumbnail's ask
    };
    struct PendingRows {
        std::mutex lock;
        std::deque<RowRead> reads;  // guarded by lock
        std::atomic<RowId> measuring { 0 };  // the row whose file is being measured; 0 once it goes
    };
    PendingRows& PendingFor(RowPage page);
    std::atomic<uint8_t>& RowsBusyFlag(RowPage page);
    void QueueRowRead(RowPage page, RowRead read);
    void StartRowBuilder(RowPage page);
    void BuildRows(RowPage page);  // worker
    ListRow* AddListRow(RowPage page, const std::wstring& path);
    void TakeRowMeasure(RowPage page, RowId id, const SourceMeasure& measure);
    void TakeRowThumbnail(RowPage page, RowId id, TicketSlot::Ticket ticket, bool made, const std::wstring& picture,
                          ThumbnailSize fitted);
    void ShowRowFile(ListRow& row);     // what is known before the measure: name and format
    void ShowRowDetails(ListRow& row);  // the measure's facts
    void ShowRowListed(ListRow& row);   // its export and edit buttons take presses once it is listed
    void ShowGifRowRate(ListRow& row);  // the rate box shows the rate the row's GIF is written at
    // One open of a preview: the file from `permille` per mille with a libVLC video filter (empty
    // for none), or a reopen at the end of the media; a subtitle file laid over it once open;
    // `opened` runs on the UI thread once it plays, unless a newer request came meanwhile.
    struct PlayerOpenRequest {
        std::wstring path {};
        std::string filter {};
        int permille = 0;
        bool reopen = false;
        std::function<void()> opened {};
        std::optional<PictureFacts> picture {};  // the file's measured picture; else the open reads it
    };
    void StartPlayerOpen(SkinUI::CControlUI* player, PlayerOpenRequest request);
    // The subtitle file every open of the player shows (the subtitle page's chosen file), as libVLC
    // takes it; empty for every other player.
    std::string PreviewSubtitleFile(SkinUI::CControlUI* player) const;
    // Waits, serving the window's messages, until a page job that is still ending has ended; false
    // when it has not within the workers' wait, or the window or the program is going meanwhile.
    bool AwaitEndingPageJob();
    // The page, the merge rows and the capture times as they stand, into a launch's input.
    void TakeJobViews(ExportJobInput& input);
    // Each single-file page's measure of its file, into a launch's input.
    void TakePageMeasures(ExportJobInput& input) const;
    void ApplyAdjustAfterReopen();
    void DropOnPage(const std::vector<std::wstring>& videos);
    // Why a drop is taken by no page now (home shows, a clip's sub-page is open); empty when the
    // selected page takes it.
    std::wstring DropRefusal() const;
    void OpenRelatedProduct(int product);

    PendingRows m_mergePending;
    PendingRows m_gifPending;
    PendingRows m_clipPending;
    bool m_bMediaModuleTold { false };  // the media module's notice was shown (UI thread)
    std::atomic<bool> m_bClosing { false };  // set at shut-down: row builders stop early
    // The four sub-page players' slots: cover, music, watermark, subtitle.
    PreviewSlot m_clipPreviews[4];
    void ShowPageLoading(SourcePage page, bool loading);

    struct UiTask {
        std::chrono::steady_clock::time_point due;  // exact: a due time in whole ticks could run a task early
        std::function<void()> run;
    };
    // The first due task in posting order, taken out of the queue (empty when none is due), and
    // the milliseconds until the next one that waits (0: none waits).
    std::function<void()> TakeDueUiTask(DWORD& nextWait);
    void DropUiTasks();
    std::mutex m_uiTaskLock;
    std::vector<UiTask> m_vecUiTasks;  // guarded by m_uiTaskLock
    // The window that hears of new tasks, guarded by m_uiTaskLock: any thread posts, while the UI
    // thread makes and destroys the window (m_hWnd itself is the UI thread's).
    HWND m_hUiTaskWindow { nullptr };
    void SetUiTaskWindow(HWND window);
    // Whether a box of the window's is up: it is disabled then, whoever shows the box.
    bool BoxUp() const;
    // The window goes: no box comes up any more, and every job waiting for an answer has one.
    void EndBoxes();
    BoxQueue m_boxes { [this] { return BoxUp(); }, [this] { PostUiTask([this] { RunWaitingBoxes(); }); } };
    // Runs the turns that wait while no box is up; the crop pair then follows what is left up.
    void RunWaitingBoxes();
    mutable std::mutex m_historyLock;
    std::mutex m_historyWriteLock;  // held by the one load or save at a time, across the file's lock
    std::mutex m_gifQueueLock;
    std::mutex m_clipQueueLock;
    // List jobs inside their run, and what runs once none is left (a clear's end); guarded by the
    // queue's lock.
    int m_nGifJobsInside { 0 };
    int m_nClipJobsInside { 0 };
    std::vector<std::function<void()>> m_afterGifJobs;
    std::vector<std::function<void()>> m_afterClipJobs;
    std::unique_ptr<ListRowViews> m_listViews;
    mutable std::mutex m_workerLock;
    platform::ConditionVariable m_workersEnded;
    platform::ConditionVariable m_closingStarted;  // wakes SleepUnlessClosing; with m_workerLock
    int m_nWorkers { 0 };  // guarded by m_workerLock
    // Page jobs (the ones with the progress window) from their start until the UI thread has
    // finished them, which may be after a cancel closed their window; and, UI thread only, whether
    // a launch is waiting for them.
    std::atomic<int> m_nPageJobs { 0 };
    bool m_bAwaitingPageJob { false };
    DWORD m_dwDpiTick { 0 };
    bool m_bDpiTickSet { false };
    bool m_bShutDown { false };  // UI thread: the window is going (quit confirmed, or being destroyed)
    bool m_bWarmUpStarted { false };
    int m_nAvatarRequestedFor { 0 };  // the user id whose picture was asked for this run
};

// One export button's launch: its settings dialog, whether a progress window shows, what a
// cancelled dialog puts back, and the job. The table is in MainWndExportLaunch.cpp.
struct ExportLaunch {
    const wchar_t* button;
    const wchar_t* mode;           // the settings dialog's mode
    const wchar_t* dialogTitle;
    const wchar_t* progressTitle;  // null: the job shows its progress in its list rows
    bool cutOverlays;              // hide the crop pair for the dialog, show it again on cancel
    const wchar_t* presetName;     // written into the settings' name before the dialog, or null
    std::atomic<uint8_t> CMainWnd::*runningFlag;  // a row job's own stop state (set = runs), or null
    std::function<void(CMainWnd&, const ExportJobInput&)> rowJob;  // on the job's own thread
    std::function<ExportResult(CMainWnd&, const ExportJobInput&)> pageJob;  // the same, then FinishPageExport
    std::optional<SourcePage> source {};  // the page whose file names the output, or none
    // The files a page job reads, as its input names them; a failed job with one of them gone or
    // unreadable says which. Null: none to name.
    std::vector<std::wstring> (*sources)(const ExportJobInput&) = nullptr;
};

// The cut picture inside the preview box (screen rectangle): a picture wider than 2.731 that
// fits the box's width fills it and is centred vertically, every other fills its height and is
// centred horizontally. An empty rectangle at the origin without an aspect.
RECT FitCutPicture(double aspect, int boxWidth, int boxHeight, POINT origin);

// The cut page's time fields for one playback time: "%02d" hours, minutes and seconds, and the
// last three digits of the milliseconds, empty below 100 ms (the field then keeps its text).
struct CutTimeTexts {
    std::wstring hours, minutes, seconds, milliseconds;
};
CutTimeTexts CutTimeTextsAt(int64_t ms);

// Whether `owner` owns `window`, directly or through another window it owns.
bool IsOwnedBy(HWND window, HWND owner);

// Whether a bound control answers the interface its entry names ("Player" is the media player).
bool ControlHasInterface(SkinUI::CControlUI* control, const wchar_t* iface);

// Set by the constructor: the one main window of the process.
extern CMainWnd* MainWindowPointer;
