// The two boxes of the GIF page on a real X server under openbox, at 100 % and 150 %: a damaged
// file, a.mp4 that is no video, and two clips go into the list, and "全部导出" is pressed at once,
// while they are read. The damaged-file notice comes up first and alone; the clips are listed
// while it is up, and the export dialog they let go waits for it. The notice has the keys with its
// 确定 marked, and Return answers it; then the export dialog comes up, alone, with "立即导出"
// marked, and Escape leaves it, exporting nothing. The window side runs in a child process (this
// program again) that chooses the X11 display from its start.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "DialogTestSupport.h"
#include "EditorTestSupport.h"
#include "IncomingFilesFixture.h"
#include "base/StringHelpers.h"
#include "editor/mainwnd/MainWnd.h"
#include "editor/mainwnd/PageCommands.h"
#include "ui/core/PaintManagerUI.h"
// After gtest and the framework: X11's macros (None, Bool ...) would clash with their names.
#include "support/XvfbSession.h"
#include "support/FakeInput.h"
#include "support/X11Windows.h"
#include "support/WaysOut.h"
#include "WindowManagerChild.h"

namespace {

using waysout::Way;
namespace fs = std::filesystem;

constexpr UINT_PTR kWatchTimer = 0xB0C6;

// What the hand reads of the window's state, noted on the window's thread by a timer.
struct Noted {
    // Every clip row listed, and the export that waited for them handed on: its dialog is up, or
    // waits its turn.
    std::atomic<bool> letGo { false };
    std::atomic<bool> gifJobRan { false };
};
Noted* g_noted = nullptr;
CMainWnd* g_window = nullptr;

// The thumbnail maker, held until the test lets it go: the clips are listed only once the notice
// is up. It copies a small picture to its last argument (the thumbnail asked for).
std::wstring HeldThumbnailMaker(const std::string& mayGo)
{
    const std::wstring picture = incoming::MakeMedia("stand-in thumbnail.jpg", "-f lavfi -i color=c=teal:size=64x48 -frames:v 1");
    if (picture.empty())
        return {};
    const std::string path = EditorScratchFolder() + "/held-thumbnails.sh";
    WriteFileText(path, "#!/bin/sh\nfor last; do :; done\ni=0\nwhile [ ! -e '" + mayGo + "' ] && [ $i -lt 2400 ]; do sleep 0.05; i=$((i+1)); done\n"
                        "exec cp '" + WideToUtf8(picture) + "' \"$last\"\n");
    fs::permissions(path, fs::perms::owner_all);
    return L"\"" + AnsiToWide(path) + L"\"";
}

// The screen colour of a point of a control as the window's last dump placed it.
unsigned long PixelOf(xvfbtest::ScreenShot& screen, const RECT& control, int dx)
{
    const int y = (control.top + control.bottom) / 2;
    return screen.Grab(1600, 1000) ? screen.Rgb(control.left + dx, y) : 0xDEADBEEF;
}

void NoticeThenExportDialog(int dpi)
{
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // windows walked may go meanwhile
    ASSERT_TRUE(InstallLinkedSkins());
    const std::string dumps = FreshFolder("onebox-dumps");
    ::setenv("QUILL_CONTROL_RECTS", dumps.c_str(), 1);
    const std::wstring c5 = incoming::VideoWithSound("c5.mp4", 1), c6 = incoming::VideoWithSound("c6.mp4", 1);
    ASSERT_FALSE(c5.empty() || c6.empty());
    const std::string notVideo = EditorScratchFolder() + "/media/a_notvideo.mp4";
    WriteFileText(notVideo, "not a video");
    const std::string mayGo = EditorScratchFolder() + "/thumbnails may go";
    fs::remove(mayGo);
    const std::wstring thumbnails = HeldThumbnailMaker(mayGo);
    ASSERT_FALSE(thumbnails.empty());
    const std::string out = FreshFolder("onebox-out");

    CMainWnd* main = OpenCutPageEditor("onebox");
    ASSERT_NE(main, nullptr);
    CMainWnd& w = *main;
    w.m_strOutFolder = AnsiToWide(out);
    w.m_strEncoder = thumbnails.c_str();
    incoming::Select(w.m_ptabGIF);
    incoming::ShowPageOf(w, w.m_pVideoGif);
    ASSERT_TRUE(xvfbtest::PumpUntil([&] { return ::IsWindowVisible(w.GetHWND()); }, 60000, &SkinUI::CPaintManagerUI::TranslateMessage));
    Noted noted;
    g_noted = &noted;
    g_window = main;
    ::SetTimer(w.GetHWND(), kWatchTimer, 20, [](HWND, UINT, UINT_PTR, DWORD) {
        g_noted->letGo = g_window->m_gifRows.Size() == 2 && g_window->m_gifRows.AllListed()
            && g_window->m_gifRows.waitingExport.empty();
        g_noted->gifJobRan = g_noted->gifJobRan || g_window->m_bGifRunning;
    });

    std::string problem;
    std::atomic<bool> done { false }, returned { false };
    std::thread hand([&] {
        waysout::User user(dumps);
        xvfbtest::FakeInput input;
        xvfbtest::ScreenShot screen;
        const auto fail = [&](const std::string& what) { problem += what + "; "; };
        const int line = dpi == 144 ? 2 : 1;  // the focus mark's line, scaled as the window draws it
        std::string seen;  // what the last look found where the mark goes, for a failure's message
        const auto marked = [&](HWND window, const std::string& button) {
            waysout::Dump dump;
            if (!waysout::ReadDump(dumps, window, dump) || !dump.controls.count(button)) {
                seen = " (no place of it written)";
                return false;
            }
            const RECT& place = dump.controls[button];
            const unsigned long colour = PixelOf(screen, place, line);
            char found[96];
            std::snprintf(found, sizeof found, " (#%06lx at %d,%d of %d,%d-%d,%d)", colour,
                          static_cast<int>(place.left + line), static_cast<int>((place.top + place.bottom) / 2),
                          static_cast<int>(place.left), static_cast<int>(place.top), static_cast<int>(place.right),
                          static_cast<int>(place.bottom));
            seen = found;
            return colour == 0xF5F7FAu;
        };
        const HWND notice = user.AwaitWindow(L"message_wnd", "btn_cancel");
        if (notice == nullptr) {
            fail("the damaged-file notice never came up with the keys");
        } else {
            WriteFileText(mayGo, "go");  // the clips are listed while the notice is up
            if (!xvfbtest::Await([&] { return noted.letGo.load(); }, std::chrono::seconds(120)))
                fail("the clips were never listed, or the export never let go");
            if (::FindWindow(L"about_wnd", nullptr))
                fail("the export dialog came up while the notice was up");
            if (!xvfbtest::Await([&] { return marked(notice, "btn_cancel"); }, std::chrono::seconds(30)))
                fail("the notice's 确定 was not marked" + seen);
            user.Take(notice, Way::Return, "");
            if (!xvfbtest::Await([&] { return !::IsWindow(notice); }))
                fail("Return left the notice up");
        }
        const HWND dialog = user.AwaitWindow(L"about_wnd", "Open");
        if (dialog == nullptr) {
            fail("the export dialog never came up with the keys after the notice");
        } else {
            if (::FindWindow(L"message_wnd", nullptr))
                fail("a message box is up beside the export dialog");
            if (!xvfbtest::Await([&] { return marked(dialog, "Open"); }, std::chrono::seconds(30)))
                fail("the dialog's 立即导出 was not marked" + seen);
            user.Take(dialog, Way::Escape, "");
            if (!xvfbtest::Await([&] { return !::IsWindow(dialog); }))
                fail("Escape left the export dialog up");
        }
        done = true;
        // A box still up (a wrong one) goes the program's own way, so that the window's run ends.
        xvfbtest::Await([&] {
            for (const wchar_t* boxClass : { L"message_wnd", L"about_wnd", L"ShowProgress" })
                if (HWND box = ::FindWindow(boxClass, nullptr))
                    ::PostMessage(box, WM_CLOSE, 0, 0);
            return returned.load();
        }, std::chrono::seconds(300));
    });
    w.ShowRowList(CMainWnd::RowPage::Gif);
    w.AddListFiles(CMainWnd::RowPage::Gif, { AnsiToWide(notVideo), c5, c6 });
    RunListExport(w, L"AllGif");  // pressed at once, while the files are read
    const bool handDone = xvfbtest::PumpUntil([&] { return done.load(); }, 300000, &SkinUI::CPaintManagerUI::TranslateMessage);
    returned = true;
    hand.join();
    ASSERT_TRUE(handDone);
    EXPECT_EQ(problem, "");
    EXPECT_FALSE(noted.gifJobRan.load()) << "a GIF export ran";
    std::error_code ignored;
    EXPECT_TRUE(fs::is_empty(out, ignored)) << "something was written into the output folder";
    ::KillTimer(w.GetHWND(), kWatchTimer);
    ::DestroyWindow(w.GetHWND());
    if (main->WaitForWorkers(60000))
        delete main;
}

}  // namespace

class OneBoxAtATimeX11 : public testing::TestWithParam<int> {};

TEST_P(OneBoxAtATimeX11, TheNoticeComesUpAloneAndTheExportDialogAfterItEachWithItsDefaultMarked)
{
    if (wmchild::InChild("QUILL_ONEBOX_X11_CHILD"))
        return NoticeThenExportDialog(GetParam());
    wmchild::RunUnderWindowManager(xvfbtest::CurrentTestFilter(), "QUILL_ONEBOX_X11_CHILD", true,
                                   { "QUILL_DPI=" + std::to_string(GetParam()) });
}

INSTANTIATE_TEST_SUITE_P(Openbox, OneBoxAtATimeX11, testing::Values(96, 144),
                         [](const testing::TestParamInfo<int>& info) { return info.param == 96 ? "At100" : "At150"; });
