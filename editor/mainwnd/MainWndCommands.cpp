// The click dispatch and the window-wide commands: title-bar buttons, the home page's feature
// entries, the way back, and the account buttons. Every button's action is found by the exact
// name of the control that raised "click"; a name bound to nothing does nothing, and the
// framework's own title-bar handling is never used. The pages' own commands live in their files.

#include <unordered_map>

#include "editor/dialogs/HisToryWnd.h"
#include "editor/mainwnd/ClipSubPage.h"
#include "editor/mainwnd/ControlAccess.h"
#include "editor/mainwnd/MainWnd.h"
#include "editor/mainwnd/PageCommands.h"
#include "media/PlayerUI.h"
#include "platform/Windows.h"
#include "ui/controls/OptionUI.h"
#include "ui/core/DPI.h"

using namespace control_access;

namespace {

using Command = void (*)(CMainWnd& main, SkinUI::TNotifyUI& msg);

// Resumes the page's preview only when the pause button shows; a button that is hidden or a
// control without a player leaves playback as it is.
void ResumeWhenPaused(SkinUI::CControlUI* pauseButton, SkinUI::CControlUI* player)
{
    // The pause button shows while the preview was playing when the user left the page.
    if (!IsShown(pauseButton))
        return;
    // PlayerOf yields null for a control that carries no player, so nothing is resumed then.
    if (CAVPlayer* av = PlayerOf(player))
        av->ResumePlayback();
}

// The home page's entries: the tab option each selects, and the preview each resumes.
struct FeatureEntry {
    // Compared with the clicking control's exact name in OpenFeaturePage; it must equal the key
    // the entry has in Commands.
    const wchar_t* button;
    // A pointer to a member, not the control itself: the static table is read against the window
    // at call time, so it holds whatever control the member points to then.
    SkinUI::CControlUI* CMainWnd::*tab;
    SkinUI::CControlUI* CMainWnd::*pauseButton;  // null: the page has no preview to resume
    // Read only when pauseButton is set; the entries without a preview leave both null.
    SkinUI::CControlUI* CMainWnd::*player;
};

// Seven entries, one for each OpenEntry key in Commands. A name bound to OpenEntry but missing
// here makes OpenFeaturePage return at once, and the cut entry is singled out by its tab member,
// not by its position.
const FeatureEntry kFeatureEntries[] = {
    { L"VideoCut", &CMainWnd::m_ptabVideoCut, &CMainWnd::m_pbtnPause, &CMainWnd::m_pVideoCutPlayer },
    { L"VideoMerge", &CMainWnd::m_ptabmerge, nullptr, nullptr },
    { L"VideoFenge", &CMainWnd::m_ptabFenge, &CMainWnd::m_pSegembtnPause, &CMainWnd::m_pVideoSegmenPlayer },
    { L"Videogif", &CMainWnd::m_ptabGIF, nullptr, nullptr },
    { L"videoAdd", &CMainWnd::m_ptabAdd, nullptr, nullptr },
    { L"videoScreen", &CMainWnd::m_ptabScreen, &CMainWnd::m_pScreenPicPause, &CMainWnd::m_pPicplayer },
    { L"videoadjustment", &CMainWnd::m_ptabAdjust, &CMainWnd::m_pOptimizationbtnPause, &CMainWnd::m_pOptimizationPlayer },
};

void OpenEntry(CMainWnd& main, SkinUI::TNotifyUI& msg)
{
    // The sender's name is the key into kFeatureEntries, so OpenEntry serves every home entry
    // alike.
    main.OpenFeaturePage(msg.pSender->GetName().GetData());
}

void LaunchFromButton(CMainWnd& main, SkinUI::TNotifyUI& msg)
{
    // The export is told which button asked by its name alone ("CutVideo" or "CutAdjustVideo"), so
    // a renamed button changes what LaunchExport receives.
    main.LaunchExport(msg.pSender->GetName().GetData());
}

// The range and crop exported are those the fields show; a crop the frame cannot show is named
// rather than exported.
void LaunchCut(CMainWnd& main, SkinUI::TNotifyUI& msg)
{
    // The end time is settled before the crop is checked, so the check and the export read the
    // same fields.
    main.SettleCutEnd();
    // An invalid crop stops here with a notice; nothing is exported and the fields are left for
    // the user to fix.
    if (!main.CropFieldsHoldACrop()) {
        main.ShowNotice(L"裁剪区域无效：X、Y、宽、高须为数字，宽和高至少为 14，且区域须在画面之内。请重新框选裁剪区域后再导出。");
        return;
    }
    // Passes the same notification on, so the export still receives "CutVideo" as the name.
    LaunchFromButton(main, msg);
}

void ListPage(CMainWnd& main, SkinUI::TNotifyUI& msg)
{
    // The list pages' buttons all share this one forwarder; the whole notification, sender
    // included, goes on to RunListPageCommand.
    RunListPageCommand(main, msg);
}

void SplitPage(CMainWnd& main, SkinUI::TNotifyUI& msg)
{
    // The split page's buttons are forwarded with their notification, as the list pages' are.
    RunSplitPageCommand(main, msg);
}

void ScreenshotPage(CMainWnd& main, SkinUI::TNotifyUI& msg)
{
    // The screenshot page's buttons are forwarded the same way.
    RunScreenshotPageCommand(main, msg);
}

void StepMusic(CMainWnd& main, SkinUI::TNotifyUI& msg)
{
    // Six buttons share this handler, so StepMusicTime gets the name to know which time and which
    // way to step.
    main.StepMusicTime(msg.pSender->GetName().GetData());
}

const std::unordered_map<std::wstring, Command>& Commands()
{
    // A function-local static: it is built on the first call only, and every later call returns
    // the same map. Keys are exact control names; a second entry under a name already present
    // would be dropped by the map's construction, so each name binds one command.
    static const std::unordered_map<std::wstring, Command> commands = {
        { L"closeBtn", [](CMainWnd& m, SkinUI::TNotifyUI&) { ::PostMessage(m.GetHWND(), WM_CLOSE, 0, 0); } },
        { L"minbtn", [](CMainWnd& m, SkinUI::TNotifyUI&) { ::SendMessage(m.GetHWND(), WM_SYSCOMMAND, SC_MINIMIZE, 0); } },
        { L"maxbtn", [](CMainWnd&, SkinUI::TNotifyUI&) {} },  // the window is never maximised by its button
        { L"restorebtn", [](CMainWnd& m, SkinUI::TNotifyUI&) { m.RestoreFromMaximised(); } },
        { L"VideoCut", OpenEntry },
        { L"VideoMerge", OpenEntry },
        { L"VideoFenge", OpenEntry },
        { L"Videogif", OpenEntry },
        { L"videoAdd", OpenEntry },
        { L"videoScreen", OpenEntry },
        { L"videoadjustment", OpenEntry },
        { L"returnMainWnd", [](CMainWnd& m, SkinUI::TNotifyUI&) { m.ReturnFromPage(); } },
        { L"Register", [](CMainWnd& m, SkinUI::TNotifyUI&) { if (m.m_pAccount) m.m_pAccount->ShowLogonWnd(false); } },
        { L"TitleQQ", [](CMainWnd& m, SkinUI::TNotifyUI& msg) { m.ShowAccountPopup(msg.pSender, 1); } },
        { L"menu_BAR", [](CMainWnd& m, SkinUI::TNotifyUI& msg) { m.ShowAccountPopup(msg.pSender, 2); } },
        { L"btnrelate", [](CMainWnd& m, SkinUI::TNotifyUI&) { m.OnRelatedProductButton2(); } },
        { L"btnrelateshuiyin", [](CMainWnd& m, SkinUI::TNotifyUI&) { m.OnRelatedProductButton1(); } },
        { L"CutVideo", LaunchCut },
        { L"CutAdjustVideo", LaunchFromButton },
        // The merge, GIF and multi-clip lists and their rows.
        { L"addFile", ListPage }, { L"AddMergeFile", ListPage }, { L"GIFAddFile", ListPage }, { L"addFolder", ListPage },
        { L"transfrom_Text_pic", ListPage }, { L"clearList", ListPage }, { L"CloseList", ListPage }, { L"Down", ListPage },
        { L"up", ListPage }, { L"CloseGifList", ListPage }, { L"CloseVideoAdd", ListPage }, { L"GifOpen", ListPage },
        { L"Open", ListPage }, { L"AllMerge", ListPage }, { L"VideoGIF", ListPage }, { L"AllGif", ListPage },
        { L"OptimizeStart", ListPage }, { L"AllVideoAddExport", ListPage },
        // The split page.
        { L"SegmenAddFile", SplitPage }, { L"SegmenChangeVideo", SplitPage }, { L"SegembtnPlay", SplitPage },
        { L"SegembtnPause", SplitPage }, { L"CutSegmenTime", SplitPage }, { L"startUpTime", SplitPage },
        { L"startDownTime", SplitPage }, { L"AverageUpTime", SplitPage }, { L"AverageDownTime", SplitPage },
        { L"UpNum", SplitPage }, { L"DownNum", SplitPage }, { L"AddSengenTime", SplitPage }, { L"AddSengenNum", SplitPage },
        { L"AddSengenTimeNum", SplitPage }, { L"TextChange", SplitPage }, { L"VideoClose", SplitPage },
        { L"ClearVideo", SplitPage }, { L"SegmenExport", SplitPage },
        // The screenshot page.
        { L"PicAddfile", ScreenshotPage }, { L"ScreenChange", ScreenshotPage }, { L"ScreenPicPlay", ScreenshotPage },
        { L"ScreenPicPause", ScreenshotPage }, { L"CutOnTime", ScreenshotPage }, { L"Picstart_bu", ScreenshotPage },
        { L"PicOver_bu", ScreenshotPage }, { L"CutOutPic", ScreenshotPage }, { L"screendelete", ScreenshotPage },
        { L"ClearScreen", ScreenshotPage }, { L"ScreenExport", ScreenshotPage },
        // The multi-clip page's edit sub-pages, opened from a clip row's buttons.
        { L"VideoCover", [](CMainWnd& m, SkinUI::TNotifyUI& msg) { m.OpenCoverPage(RowOfButton(msg.pSender)); } },
        { L"SoundTrackbtnAdd", [](CMainWnd& m, SkinUI::TNotifyUI&) { m.ChooseCoverPicture(); } },
        { L"SoundTrackbtnPlay", [](CMainWnd& m, SkinUI::TNotifyUI&) { PlayPreview(m.m_pSoundTrackbtnPlay, m.m_pSoundTrackbtnPause, m.m_pSoundTrackPlayer, true); } },
        { L"SoundTrackbtnPause", [](CMainWnd& m, SkinUI::TNotifyUI&) { PlayPreview(m.m_pSoundTrackbtnPlay, m.m_pSoundTrackbtnPause, m.m_pSoundTrackPlayer, false); } },
        { L"CorverstartUpTime", [](CMainWnd& m, SkinUI::TNotifyUI&) { m.StepCoverTime(true, true); } },
        { L"CorverstartDownTime", [](CMainWnd& m, SkinUI::TNotifyUI&) { m.StepCoverTime(true, false); } },
        { L"CorverTimerstartUpTime", [](CMainWnd& m, SkinUI::TNotifyUI&) { m.StepCoverTime(false, true); } },
        { L"CorverTimerstartDownTime", [](CMainWnd& m, SkinUI::TNotifyUI&) { m.StepCoverTime(false, false); } },
        { L"CorverVideoExport", [](CMainWnd& m, SkinUI::TNotifyUI&) { m.SaveCoverPage(); } },
        { L"ChangeCorverVideo", [](CMainWnd& m, SkinUI::TNotifyUI&) { m.ChangeCoverVideo(); } },
        { L"AddMusic", [](CMainWnd& m, SkinUI::TNotifyUI& msg) { m.OpenMusicPage(RowOfButton(msg.pSender)); } },
        { L"MusicbtnAdd", [](CMainWnd& m, SkinUI::TNotifyUI&) { m.ChooseMusicFile(); } },
        { L"MusicTrackbtnPlay", [](CMainWnd& m, SkinUI::TNotifyUI&) { PlayPreview(m.m_pMusicTrackbtnPlay, m.m_pMusicTrackbtnPause, m.m_pMusicTrackPlayer, true); } },
        { L"MusicTrackbtnPause", [](CMainWnd& m, SkinUI::TNotifyUI&) { PlayPreview(m.m_pMusicTrackbtnPlay, m.m_pMusicTrackbtnPause, m.m_pMusicTrackPlayer, false); } },
        { L"MusicTimeUpTime", StepMusic },
        { L"MusicTimeDownTime", StepMusic },
        { L"VideoTimerstartUpTime", StepMusic },
        { L"VideoTimerstartDownTime", StepMusic },
        { L"VideoOverUpTime", StepMusic },
        { L"VideoOverDownTime", StepMusic },
        { L"VideoSoundAdd", [](CMainWnd& m, SkinUI::TNotifyUI&) { m.StepClipVolume(false, 1); } },
        { L"VideoSoundReduce", [](CMainWnd& m, SkinUI::TNotifyUI&) { m.StepClipVolume(false, -1); } },
        { L"MusicSoundAdd", [](CMainWnd& m, SkinUI::TNotifyUI&) { m.StepClipVolume(true, 1); } },
        { L"MusicSoundReduce", [](CMainWnd& m, SkinUI::TNotifyUI&) { m.StepClipVolume(true, -1); } },
        { L"MusicExport", [](CMainWnd& m, SkinUI::TNotifyUI&) { m.SaveMusicPage(); } },
        { L"ChangeMusicVideo", [](CMainWnd& m, SkinUI::TNotifyUI&) { m.ChangeMusicVideo(); } },
        { L"VideoZimu", [](CMainWnd& m, SkinUI::TNotifyUI& msg) { m.OpenSubtitlePage(RowOfButton(msg.pSender), msg.pSender); } },
        { L"subtitlePlay", [](CMainWnd& m, SkinUI::TNotifyUI&) { PlayPreview(m.m_psubtitlePlay, m.m_psubtitlePause, m.m_psubtitlePlayer, true); } },
        { L"subtitlePause", [](CMainWnd& m, SkinUI::TNotifyUI&) { PlayPreview(m.m_psubtitlePlay, m.m_psubtitlePause, m.m_psubtitlePlayer, false); } },
        { L"subtitlelist", [](CMainWnd& m, SkinUI::TNotifyUI&) { m.ShowSubtitleList(); } },
        { L"InsertSubtitle", [](CMainWnd& m, SkinUI::TNotifyUI&) { m.InsertSubtitleItem(); } },
        { L"SubtitleAFont", [](CMainWnd& m, SkinUI::TNotifyUI&) { m.LargerSubtitleText(); } },
        { L"Subtitlepalette", [](CMainWnd& m, SkinUI::TNotifyUI& msg) { m.OpenSubtitlePalette(msg.pSender); } },
        { L"ColorBtn", [](CMainWnd& m, SkinUI::TNotifyUI& msg) { m.OpenSubtitlePalette(msg.pSender); } },
        { L"subtitleTimerstartUpTime", [](CMainWnd& m, SkinUI::TNotifyUI&) { m.StepSubtitleTime(true, true); } },
        { L"subtitleTimerstartDownTime", [](CMainWnd& m, SkinUI::TNotifyUI&) { m.StepSubtitleTime(true, false); } },
        { L"subtitleOverUpTime", [](CMainWnd& m, SkinUI::TNotifyUI&) { m.StepSubtitleTime(false, true); } },
        { L"subtitleOverDownTime", [](CMainWnd& m, SkinUI::TNotifyUI&) { m.StepSubtitleTime(false, false); } },
        { L"ChangeSubtitleVideo", [](CMainWnd& m, SkinUI::TNotifyUI&) { m.ChangeSubtitleVideo(); } },
        { L"AddSubtitle", [](CMainWnd& m, SkinUI::TNotifyUI&) { m.TakeSubtitleFile(); } },
        { L"SubtitleExport", [](CMainWnd& m, SkinUI::TNotifyUI&) { m.SaveSubtitlePage(); } },
        { L"VideoWater", [](CMainWnd& m, SkinUI::TNotifyUI& msg) { m.OpenWatermarkPage(RowOfButton(msg.pSender)); } },
        { L"WaterMakerbtnPlay", [](CMainWnd& m, SkinUI::TNotifyUI&) { PlayPreview(m.m_pWaterMakerbtnPlay, m.m_pWaterMakerbtnPause, m.m_pWaterMakerPlayer, true); } },
        { L"WaterMakerbtnPause", [](CMainWnd& m, SkinUI::TNotifyUI&) { PlayPreview(m.m_pWaterMakerbtnPlay, m.m_pWaterMakerbtnPause, m.m_pWaterMakerPlayer, false); } },
        { L"palette", [](CMainWnd& m, SkinUI::TNotifyUI&) { m.ChooseWatermarkColour(); } },
        { L"AFont", [](CMainWnd& m, SkinUI::TNotifyUI&) { m.LargerWatermarkText(); } },
        { L"WaterAdd", [](CMainWnd& m, SkinUI::TNotifyUI&) { m.ChooseWatermarkPicture(); } },
        { L"ChangeWaterVideo", [](CMainWnd& m, SkinUI::TNotifyUI&) { m.ChangeWatermarkVideo(); } },
        { L"WaterExport", [](CMainWnd& m, SkinUI::TNotifyUI&) { m.SaveWatermarkPage(); } },
        { L"history", [](CMainWnd& m, SkinUI::TNotifyUI&) { m.ShowHistoryWindow(); } },
        // Cut page.
        { L"TranAddFile", [](CMainWnd& m, SkinUI::TNotifyUI&) { m.AddCutPageFile(); } },
        { L"ChangeVideo", [](CMainWnd& m, SkinUI::TNotifyUI&) { m.AddCutPageFile(); } },
        { L"videoPlayCut", [](CMainWnd&, SkinUI::TNotifyUI&) {} },
        { L"start_bu", [](CMainWnd& m, SkinUI::TNotifyUI&) { m.TakeCutTime(true); } },
        { L"Over_bu", [](CMainWnd& m, SkinUI::TNotifyUI&) { m.TakeCutTime(false); } },
        { L"btnPlay", [](CMainWnd& m, SkinUI::TNotifyUI&) { m.PlayCutPreview(true); } },
        { L"btnPause", [](CMainWnd& m, SkinUI::TNotifyUI&) { m.PlayCutPreview(false); } },
        { L"videoPlayReturn", [](CMainWnd& m, SkinUI::TNotifyUI&) { m.UndoCutRange(); } },
        { L"videoPlayReset", [](CMainWnd& m, SkinUI::TNotifyUI&) { m.SetCutEndToDuration(); } },
        { L"Reduce", [](CMainWnd& m, SkinUI::TNotifyUI& msg) { m.StepCutVolume(msg.pSender, -1); } },
        { L"increase", [](CMainWnd& m, SkinUI::TNotifyUI& msg) { m.StepCutVolume(msg.pSender, 1); } },
        { L"MusicMenu", [](CMainWnd& m, SkinUI::TNotifyUI& msg) { m.ShowVolumeMenu(msg.pSender); } },
        // Adjust page.
        { L"OptimizationAddFile", [](CMainWnd& m, SkinUI::TNotifyUI&) { m.AddAdjustPageFile(); } },
        { L"ChangeAdjustVideo", [](CMainWnd& m, SkinUI::TNotifyUI&) { m.AddAdjustPageFile(); } },
        { L"OptimizationbtnPlay", [](CMainWnd& m, SkinUI::TNotifyUI&) { PlayPreview(m.m_pOptimizationbtnPlay, m.m_pOptimizationbtnPause, m.m_pOptimizationPlayer, true); } },
        { L"OptimizationbtnPause", [](CMainWnd& m, SkinUI::TNotifyUI&) { PlayPreview(m.m_pOptimizationbtnPlay, m.m_pOptimizationbtnPause, m.m_pOptimizationPlayer, false); } },
        { L"brightReset", [](CMainWnd& m, SkinUI::TNotifyUI& msg) { m.ResetPictureRow(msg.pSender); } },
        { L"duibiReset", [](CMainWnd& m, SkinUI::TNotifyUI& msg) { m.ResetPictureRow(msg.pSender); } },
        { L"saturationReset", [](CMainWnd& m, SkinUI::TNotifyUI& msg) { m.ResetPictureRow(msg.pSender); } },
        { L"AllReset", [](CMainWnd& m, SkinUI::TNotifyUI&) { m.ResetAdjustOptions(); } },
        // Multi-clip page.
        { L"VideoBuAddFile", [](CMainWnd& m, SkinUI::TNotifyUI&) { m.AddClipFiles(); } },
    };
    // A reference to the one static map, so no call copies it.
    return commands;
}

}  // namespace

// Every "click" notification routed here is looked up by its sender's exact, case-sensitive name;
// a name without a command does nothing.
void CMainWnd::OnClick(SkinUI::TNotifyUI& msg)
{
    // A notification without a sender has no name to look up.
    if (msg.pSender == nullptr)
        return;
    // The sender's name is turned into a std::wstring key for the lookup.
    const auto command = Commands().find(msg.pSender->GetName().GetData());
    if (command != Commands().end())
        command->second(*this, msg);
}

bool CMainWnd::HasClickCommand(const std::wstring& name)
{
    // Asks the same map OnClick uses, so its answer always matches what a click would do.
    return Commands().count(name) != 0;
}

// Opens the feature page for a home entry: it hides home, selects the entry's tab, sizes the
// window and resumes a preview that was playing.
void CMainWnd::OpenFeaturePage(const wchar_t* entryName)
{
    const FeatureEntry* entry = nullptr;
    // A linear walk of seven entries that does not stop at a match, so with two entries of the
    // same name the last one would win.
    for (const FeatureEntry& e : kFeatureEntries)
        if (std::wstring_view(e.button) == entryName)
            entry = &e;
    // An unknown name leaves the window exactly as it was.
    if (entry == nullptr)
        return;
    // Only the cut page has range markers and overlay windows, found by comparing the tab member
    // pointer.
    const bool cut = entry->tab == &CMainWnd::m_ptabVideoCut;
    RECT startMarker {}, endMarker {};
    // The markers' positions are taken before the page switch moves them; a missing marker leaves
    // its rectangle all zero.
    if (cut) {
        if (m_pstart)
            startMarker = m_pstart->GetPos();
        if (m_pend)
            endMarker = m_pend->GetPos();
    }
    // Home and its filler are hidden and the pages' client area is shown before the tab is
    // selected.
    Show(m_pmainwnd, false);
    Show(m_pctnClient, true);
    Show(m_pmainkong, false);
    // Both a null tab member and a control without the "Option" interface skip the selection.
    if (auto* tab = this->*entry->tab ? static_cast<SkinUI::COptionUI*>((this->*entry->tab)->GetInterface(L"Option")) : nullptr)
        tab->Selected(true);  // its selection switches the page
    if (cut)
        ShowOverlayWindows(true);  // the page shows now, whether or not its tab was selected before
    // Every feature page uses a window height of 675; the way back restores kHomeHeight.
    ResizeForPage(675);
    // The page switch may move the range markers; they go back where they were once it settles.
    if (cut)
        PostUiTask(100, [this, startMarker, endMarker] { MarkerLayoutTask(startMarker, endMarker); });
    // Only the entries with a preview carry a pause button; merge, GIF and multi-clip have none.
    if (entry->pauseButton)
        ResumeWhenPaused(this->*entry->pauseButton, this->*entry->player);
}

// Shows or hides the multi-clip list, its footer and the area that holds them.
void CMainWnd::ShowClipList(bool shown)
{
    // The list and its footer stand in a work area with the page's header; a sub-page takes the
    // page only when that whole area goes, else the two split the height between them.
    Show(m_pVideoAddfileL, shown);
    Show(m_pHorAddfileOut, shown);
    // The parent's visibility goes with the list's, so a hidden list leaves the whole area free
    // for a sub-page.
    if (m_pVideoAddfileL && m_pVideoAddfileL->GetParent())
        m_pVideoAddfileL->GetParent()->SetVisible(shown);
}

// Goes back one level: from a multi-clip sub-page to the clip list, or from any other page to
// home.
void CMainWnd::ReturnFromPage()
{
    // Every preview that is playing is paused first, whichever page is shown, so nothing plays
    // behind the page that comes next.
    for (SkinUI::CControlUI* control : { m_pMusicTrackPlayer, m_pVideoSegmenPlayer, m_pOptimizationPlayer, m_pPicplayer,
                                         m_pSoundTrackPlayer, m_pVideoCutPlayer, m_pWaterMakerPlayer, m_psubtitlePlayer })
        if (CAVPlayer* player = PlayerOf(control); player && player->IsPlaybackActive())
            player->PausePlayback();

    // Shared by the four sub-pages: the clip list returns and the clip edit is ended.
    const auto showClipList = [this] {
        ShowClipList(true);
        EndClipEdit();
    };
    // The sub-pages are checked in this order and only the first one shown is closed; when none
    // shows, the way back goes home.
    if (IsShown(m_pWaterMaker)) {
        showClipList();
        Show(m_pWaterMaker, false);
        // The watermark window is closed only while its handle is still a live window; the pointer
        // is cleared either way, so no later call reaches a closed window.
        if (m_pWatermarkWnd && ::IsWindow(m_pWatermarkWnd->GetHWND()))
            m_pWatermarkWnd->Close(1);
        m_pWatermarkWnd = nullptr;
    } else if (IsShown(m_pMusicTrack)) {
        Show(m_pMusicTrack, false);
        showClipList();
    } else if (IsShown(m_pSoundTrack)) {
        Show(m_pSoundTrack, false);
        showClipList();
    } else if (IsShown(m_psubtitleVer)) {
        Show(m_psubtitleVer, false);
        showClipList();
        // The text layer window is handled as the watermark window is: closed only while live,
        // then forgotten.
        if (m_pTextLayerWnd && ::IsWindow(m_pTextLayerWnd->GetHWND()))
            m_pTextLayerWnd->Close(1);
        m_pTextLayerWnd = nullptr;
        // The subtitle page's save is turned off as it closes.
        EnableSubtitleSave(false);
    } else {
        Show(m_pmainwnd, true);
        Show(m_pctnClient, false);
        Show(m_pmainkong, true);
        // Home is as high as the window first opened, not taller after a page was visited.
        ResizeForPage(kHomeHeight);
    }
    // The overlay windows are hidden on every way back, whichever branch ran.
    ShowOverlayWindows(false);
}

// The restore message is sent, not posted, so the window is restored before the widths below are
// set.
void CMainWnd::RestoreFromMaximised()
{
    ::SendMessage(m_hWnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    // The cut page's overlay windows are hidden, not moved; a null handle is skipped.
    for (HWND overlay : { m_cutPage.overlays.m_hCover, m_cutPage.overlays.m_hConceal })
        if (overlay)
            ::ShowWindow(overlay, SW_HIDE);
    // Fixed widths for the cut page's progress, label, play slider and crop buttons at the
    // restored window size.
    const std::pair<SkinUI::CControlUI*, int> widths[] = {
        { m_pprogress, 608 }, { m_plabel, 608 }, { m_psliderPlay, 620 }, { m_pCaijianButtonHor, 625 } };
    for (const auto& [control, width] : widths)
        if (control)
            control->SetFixedWidth(width);
    // Both tasks wait 100 ms so they run after the restored layout has settled; the edit refresh
    // is posted before the overlay relayout.
    PostUiTask(100, [this] { EditRefreshTask(); });
    PostUiTask(100, [this] { OverlayRelayoutTask(); });
}

void CMainWnd::ShowHistoryWindow()
{
    // The history window lives on the stack inside the task; ShowModal blocks until it closes, so
    // the object outlives its window.
    RaiseBox([this] {
        CHisToryWnd history(this);
        // If the owned window cannot be created, nothing is shown and the task ends.
        if (!history.CreateOwned(m_hWnd))
            return;
        history.CenterWindow();
        history.ShowModal();
    });
}

// Kind 1 is the service popup ("TitleQQ") and kind 2 the menu ("menu_BAR"); any other kind is
// placed as a menu.
void CMainWnd::ShowAccountPopup(SkinUI::CControlUI* sender, int kind)
{
    if (m_pAccount == nullptr || sender == nullptr)
        return;
    const RECT r = sender->GetPos();
    const bool service = kind == 1;
    // The anchor is the sender's horizontal middle plus a small offset, below its bottom by a
    // DPI-scaled gap: a sender from x 100 to 140 gives x 131 for kind 1 and 130 for kind 2.
    const POINT at { r.left + (r.right - r.left) / 2 + (service ? 11 : 10), r.bottom + ScaleByDpi(service ? 6 : 12) };
    // The last argument is -38 for the service popup and -49 for the menu.
    m_pAccount->ShowTitleWndUI(kind, at, service ? -38 : -49);
}
