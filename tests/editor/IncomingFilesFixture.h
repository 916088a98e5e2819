#pragma once
// A main window built from the real skin on the headless display, for the tests of how files come
// in (page loading, players, list rows, drops), and the small media files they load, made with the
// real encoder in the scratch folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "EditorTestSupport.h"
#include "base/StringHelpers.h"
#include "editor/dialogs/MessageWnd.h"
#include "editor/dialogs/OverlayShared.h"
#include "editor/mainwnd/ClipSubPage.h"
#include "editor/mainwnd/LoadingSign.h"
#include "editor/mainwnd/MainWnd.h"
#include "platform/Windows.h"
#include "platform/headless/HeadlessScreen.h"
#include "ui/controls/OptionUI.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/TabLayoutUI.h"

namespace incoming {

// A media file made once per test program from an encoder recipe (the options between "ffmpeg -y"
// and the output). Empty when the encoder failed.
inline std::wstring MakeMedia(const std::string& name, const std::string& recipe)
{
    const std::string folder = EditorScratchFolder() + "/media";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/" + name;
    if (!std::filesystem::exists(path)) {
        std::string quoted;
        for (char c : path)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y " + recipe + " '" + quoted + "'";
        if (std::system(command.c_str()) != 0)
            return {};
    }
    return AnsiToWide(path);
}

inline const std::string kH264 = " -c:v libx264 -preset ultrafast -pix_fmt yuv420p";

inline std::wstring VideoWithSound(const std::string& name = "clip.mp4", double seconds = 2)
{
    return MakeMedia(name, "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine -t " + std::to_string(seconds)
                               + kH264 + " -c:a aac");
}

// A stand-in for the encoder where only the thumbnails it makes matter: it copies one small picture,
// made once, to its last argument (the output), so a test of many rows starts no encoder per row.
// The program as an editor's encoder setting holds it (quoted); empty when the picture could not
// be made.
inline std::wstring ThumbnailMakerStandIn()
{
    const std::wstring picture = MakeMedia("stand-in thumbnail.jpg", "-f lavfi -i color=c=teal:size=64x48 -frames:v 1");
    if (picture.empty())
        return {};
    const std::string path = EditorScratchFolder() + "/thumbnail-maker.sh";
    WriteFileText(path, "#!/bin/sh\nfor last; do :; done\nexec cp '" + WideToUtf8(picture) + "' \"$last\"\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return L"\"" + AnsiToWide(path) + L"\"";
}

// Pumps the window's messages until the condition holds or the time is up. The bound is generous: row
// builders and players run the encoder and libVLC, which take many seconds on a loaded sanitizer build.
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 180000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        platform::headless::PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Whether a page or a sub-page shows that it reads or makes what it waits for (the sign over its
// preview, or over a page's empty state before its first file): a file given to a page, a
// replacement video, a cover.
inline bool AnyPageLoading(CMainWnd& w)
{
    for (SkinUI::CControlUI* preview : { w.m_pVideoCutPlayer, w.m_pVideoSegmenPlayer, w.m_pOptimizationPlayer, w.m_pPicplayer,
                                         w.m_pSoundTrackPlayer, w.m_pMusicTrackPlayer, w.m_pWaterMakerPlayer, w.m_psubtitlePlayer,
                                         w.m_pVideoCutAddFile, w.m_pSegmentationAddfile, w.m_pOptimization, w.m_pPicVer })
        if (CLoadingSignUI::Shows(preview))
            return true;
    return false;
}

// Whether every row of the list pages is listed: its file measured and its thumbnail made.
inline bool AllRowsListed(CMainWnd& w)
{
    return w.m_mergeRows.AllListed() && w.m_gifRows.AllListed() && w.m_clipRows.AllListed();
}

// A page measures a file given to it on a worker and takes the measure as a posted task: pumps until
// every page has taken its file's.
inline bool AwaitPageLoads(CMainWnd& w, int timeoutMs = 180000)
{
    return PumpUntil([&w] { return !AnyPageLoading(w); }, timeoutMs);
}

// The row of a list page whose file is `path` (the first, on the lists that take a file twice);
// null when there is none.
inline SkinUI::CControlUI* RowOf(CMainWnd& w, RowPage page, const std::wstring& path)
{
    const ListRow* row = w.ListOf(page).FindByPath(path);
    return row ? row->controls.row : nullptr;
}

// The same once the row is listed: its file measured and its thumbnail made.
inline SkinUI::CControlUI* ListedRowOf(CMainWnd& w, RowPage page, const std::wstring& path)
{
    const ListRow* row = w.ListOf(page).FindByPath(path);
    return row && row->Listed() ? row->controls.row : nullptr;
}

// A clip row's facts as its record holds them.
inline ClipRowFacts ClipFacts(CMainWnd& w, SkinUI::CControlUI* row)
{
    const ListRow* record = w.m_clipRows.FindByControl(row);
    return record ? ClipFactsOf(*record) : ClipRowFacts {};
}

// The settings the clips' sub-pages saved, oldest save first.
inline std::vector<ClipRecord> SavedClips(CMainWnd& w)
{
    std::vector<const ListRow*> saved;
    for (const auto& row : w.m_clipRows)
        if (row->clip)
            saved.push_back(row.get());
    std::sort(saved.begin(), saved.end(), [](const ListRow* a, const ListRow* b) { return a->clipSaved < b->clipSaved; });
    std::vector<ClipRecord> records;
    for (const ListRow* row : saved)
        records.push_back(*row->clip);
    return records;
}

// Gives the clip row of the record's file the record, as a sub-page's save does; false when the
// file has no row.
inline bool KeepClipRecord(CMainWnd& w, const ClipRecord& record)
{
    ListRow* row = w.m_clipRows.FindByPath(record.path.GetData());
    if (row == nullptr)
        return false;
    row->clip = record;
    row->clipSaved = ++w.m_nClipSaves;
    return true;
}

// Selects the option. A page's tab is selected as a user does: with the pages shown, not home.
inline void Select(SkinUI::CControlUI* option)
{
    ASSERT_NE(option, nullptr);
    if (std::wstring(option->GetName().GetData()).rfind(L"tab", 0) == 0 && option->GetManager()) {
        SkinUI::CPaintManagerUI& pm = *option->GetManager();
        for (const auto& [name, shown] : { std::pair { L"mainwnd", false }, std::pair { L"ctnClient", true } })
            if (SkinUI::CControlUI* area = pm.FindControl(name))
                area->SetVisible(shown);
    }
    static_cast<SkinUI::COptionUI*>(option->GetInterface(L"Option"))->Selected(true);
}

// Shows the page of "tab_Tran" that holds the control, as selecting its feature tab does.
inline void ShowPageOf(CMainWnd& w, SkinUI::CControlUI* control)
{
    auto* tabs = static_cast<SkinUI::CTabLayoutUI*>(w.m_ptab_Tran->GetInterface(L"TabLayout"));
    while (control && control->GetParent() != w.m_ptab_Tran)
        control = control->GetParent();
    ASSERT_NE(control, nullptr);
    tabs->SelectItem(control);
    w.m_pmainwnd->SetVisible(false);  // the feature area, as a home page entry shows it
    w.m_pctnClient->SetVisible(true);
}

class MainWindowFixture : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::headless::Use());
        HRSRC resource = ::FindResource(nullptr, MAKEINTRESOURCE(132), L"ZIP");
        ASSERT_NE(resource, nullptr);
        SkinUI::CPaintManagerUI::SetResourceZip(::LockResource(::LoadResource(nullptr, resource)),
                                                ::SizeofResource(nullptr, resource));
        CMessageWnd::SetAnswerer([this](const CMessageWnd& box) {
            notices.push_back(box.GetMessageText());
            return 1;
        });
        // As the program starts: a test before this one in the process may have ended a size slide
        // before the release that sets it again.
        PictureRecenterFlag = 1;
        window = new CMainWnd();
        window->m_strAppFolder = AnsiToWide(FreshFolder("program")) + L"/";
        window->m_strDataFolder = AnsiToWide(FreshFolder("data")) + L"/";
        ASSERT_NE(window->Create(nullptr, L"Tessaly", WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE), nullptr);
        platform::headless::PumpMessages();
    }
    void TearDown() override
    {
        if (window && ::IsWindow(window->GetHWND()))
            ::DestroyWindow(window->GetHWND());
        platform::headless::PumpMessages();
        if (window && window->WaitForWorkers(60000))
            delete window;
        CMessageWnd::SetAnswerer({});
    }
    // Waits for the window's workers while its UI tasks keep running. The bound is PumpUntil's: the
    // workers run the encoder, many times slower on two loaded cores.
    bool Settle(int timeoutMs = 180000)
    {
        // A page's measure ends on a worker and goes on as a posted task, which may start more.
        // What was posted before (a drop's notice, then the files it brings) runs first.
        platform::headless::PumpMessages();
        return PumpUntil([this] { return window->RunningWorkers() == 0 && !AnyPageLoading(*window) && AllRowsListed(*window); },
                         timeoutMs)
            && (platform::headless::PumpMessages(), true);
    }

    // The files let go of at the middle of the window, as a drag from a file manager ends there.
    void DropOnWindow(const std::vector<std::wstring>& files)
    {
        RECT rc {};
        ::GetWindowRect(window->GetHWND(), &rc);
        platform::headless::DropFiles((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2, files);
    }

    CMainWnd* window { nullptr };
    std::vector<std::wstring> notices;
};

// A key pressed where the keyboard focus is, as the window's loop hands it on: to the focused
// window's paint manager first (a row's name box), else to the window.
inline void PressFocusedKey(WPARAM key)
{
    MSG msg { ::GetFocus(), WM_KEYDOWN, key, 0, 0, {} };
    if (!SkinUI::CPaintManagerUI::TranslateMessage(&msg))
        platform::headless::PressKey(static_cast<int>(key));
}

}  // namespace incoming
