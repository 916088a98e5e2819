// The update dialog in a real X11 window on a private Xvfb server: the desktop shows the program's
// icon for it. The window lives in a child process (this program again), so that it chooses the
// X11 display from its start.
#include "updater/TipWnd.h"

#include "HttpsTestServer.h"
#include "TestFolder.h"
#include "ZipFixture.h"
#include "updater/ApplyZipUpdate.h"
#include "updater/CommitRecord.h"
#include "updater/InstallationLock.h"
#include "updater/UpdaterIds.h"
#include "updater/UpdaterLog.h"
#include "updater/UpdaterMain.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// After gtest and the framework: X11's macros (None, Bool ...) would clash with their names.
#include "support/XvfbSession.h"
#include "support/FakeInput.h"
#include "support/X11Windows.h"
#include "support/WaysOut.h"

namespace {

using IconSizes = std::vector<std::pair<long, long>>;

// The sizes in the desktop icon property (_NET_WM_ICON) of this process's mapped top-level
// window (its X class names the program); empty while it has none.
IconSizes OwnWindowIcon(Display* display)
{
    IconSizes sizes;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return sizes;
    for (unsigned i = 0; i < count && sizes.empty(); ++i) {
        XWindowAttributes attributes {};
        XClassHint hint {};
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable
            || !XGetClassHint(display, children[i], &hint))
            continue;
        const bool ours = hint.res_name && std::string(hint.res_name) == program_invocation_short_name;
        XFree(hint.res_name);
        XFree(hint.res_class);
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (!ours || XGetWindowProperty(display, children[i], XInternAtom(display, "_NET_WM_ICON", False), 0, 1 << 20, False,
                                        AnyPropertyType, &type, &format, &items, &after, &data) != Success || !data)
            continue;
        const auto* values = reinterpret_cast<const long*>(data);
        for (unsigned long at = 0; format == 32 && at + 2 <= items; at += 2 + values[at] * values[at + 1])
            sizes.emplace_back(values[at], values[at + 1]);
        XFree(data);
    }
    if (children)
        XFree(children);
    return sizes;
}

void ShowTheDialogOnTheServer()
{
    SkinUI::CPaintManagerUI::SetInstance(GetModuleHandleW(nullptr));
    ASSERT_TRUE(LoadUpdaterSkin());
    auto* dialog = new TipWnd();  // deleted with its window
    dialog->SetCurrentVersion(L"1.9.9.9");
    dialog->SetUpdateVersion(L"2.0.0.0");
    const HWND hwnd = dialog->Create(nullptr, kUpdaterTitle, WS_POPUP, WS_EX_TOOLWINDOW, 0, 0, 400, 446, nullptr);
    ASSERT_NE(hwnd, nullptr);
    ShowWindow(hwnd, SW_SHOWNORMAL);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const IconSizes expected { { 16, 16 }, { 24, 24 }, { 32, 32 }, { 48, 48 }, { 64, 64 }, { 128, 128 }, { 256, 256 } };
    IconSizes seen;
    EXPECT_TRUE(xvfbtest::PumpUntil([&] { return (seen = OwnWindowIcon(display)) == expected; }))
        << "the update dialog shows " << seen.size() << " icon sizes";
    XCloseDisplay(display);
    SendMessageW(hwnd, WM_CLOSE, 0, 0);
    xvfbtest::PumpUntil([&] { return !IsWindow(hwnd); });
}

// The window side of a lost display: the dialog is up while an update is applied on a job thread;
// the apply stops in its commit until the loss is in the log (bounded), which happens only when
// the process waits for it. The process ends from the loss; running out of time ends it with 0.
void ApplyWhileTheDisplayGoes(const std::string& folder)
{
    InitUpdaterLog("lost", folder + "/", kLogInfo, 10);
    platform::SetDisplayLostHandler(EndOnLostDisplay);
    SkinUI::CPaintManagerUI::SetInstance(GetModuleHandleW(nullptr));
    ASSERT_TRUE(LoadUpdaterSkin());
    auto* dialog = new TipWnd();  // deleted with its window
    const HWND hwnd = dialog->Create(nullptr, kUpdaterTitle, WS_POPUP, WS_EX_TOOLWINDOW, 0, 0, 400, 446, nullptr);
    ASSERT_NE(hwnd, nullptr);
    ShowWindow(hwnd, SW_SHOWNORMAL);
    std::thread([folder] {
        ApplyZipOptions options;
        options.afterCommitStep = [folder](int step) {
            if (step != 3)
                return;
            WriteText(folder + "/in-commit", "");
            for (int i = 0; i < 3000 && ReadText(folder + "/lost.log").find("display connection was lost") == std::string::npos; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        };
        ApplyZipUpdate(Wide(folder + "/update.zip"), Wide(folder + "/work/"), Wide(folder + "/install"), options);
    }).detach();  // the process ends under it
    xvfbtest::PumpUntil([] { return false; }, 60000);
}

// The window side of the ways out: the dialog offers an update from a server that never answers,
// and is left by each way in turn.
void LeaveTheDialogEveryWay()
{
    using waysout::Way;
    SkinUI::CPaintManagerUI::SetInstance(GetModuleHandleW(nullptr));
    ASSERT_TRUE(LoadUpdaterSkin());
    const std::string home = std::getenv("HOME");
    const std::string dumps = home + "/dumps", work = home + "/work/";
    std::filesystem::create_directories(dumps);
    std::filesystem::create_directories(work);
    ::setenv("QUILL_CONTROL_RECTS", dumps.c_str(), 1);
    const SilentServer silent;
    ASSERT_FALSE(silent.Port().empty());
    ::setenv("QUILL_UPDATE_CONNECT_TIME", "600", 1);
    waysout::User user(dumps);
    ASSERT_TRUE(user.Usable()) << "the XTEST extension is not there";
    for (Way way : { Way::CloseButton, Way::Escape, Way::AltF4, Way::WindowManagerClose, Way::Return }) {
        SCOPED_TRACE(waysout::NameOf(way));
        auto* dialog = new TipWnd();  // deleted with its window
        dialog->SetUrl("https://127.0.0.1:" + silent.Port() + "/update.zip");
        dialog->SetTempDir(Wide(work));
        dialog->SetDownloadPath(Wide(work + "update.zip"));
        dialog->SetInstallDir(Wide(home + "/install"));
        dialog->SetUpdateType(L"zip");
        dialog->SetExePath(Wide(home + "/install/Quillmoor"));
        dialog->SetCurrentVersion(L"1.9.9.9");
        dialog->SetUpdateVersion(L"2.0.0.0");
        ASSERT_NE(dialog->Create(nullptr, kUpdaterTitle, WS_POPUP, WS_EX_TOOLWINDOW, 0, 0, 400, 446, nullptr), nullptr);
        std::string problem;
        bool downloading = false;
        std::thread hand([&, way] {
            Way leaving = way;
            if (way == Way::Return) {
                // The focused "立即更新" takes it: the download's bar shows, and × then ends it.
                const HWND window = user.AwaitWindow(kUpdaterGuid, "update");
                user.Take(window, way, {});
                waysout::Dump dump;
                downloading = xvfbtest::Await([&] { return waysout::ReadDump(dumps, window, dump) && dump.controls.count("jindu"); });
                leaving = Way::CloseButton;
            }
            problem = user.Leave(kUpdaterGuid, leaving, "closebtn", 99);
        });
        // The dialog deletes itself with its window: the loop watches the handle, never the object
        // (ShowModal reads the object after that).
        const HWND window = dialog->GetHWND();
        ::ShowWindow(window, SW_SHOWNORMAL);
        xvfbtest::PumpUntil([&] { return !::IsWindow(window); }, 600000, &SkinUI::CPaintManagerUI::TranslateMessage);
        hand.join();
        EXPECT_EQ(problem, "") << "every way out but Return closes the dialog at once";
        EXPECT_EQ(downloading, way == Way::Return);
    }
    ::unsetenv("QUILL_UPDATE_CONNECT_TIME");
}

}  // namespace

// Every way out of the update dialog means its ×, "later", on a real server under openbox: ×,
// Escape, Alt+F4 and the window manager's close each close it with nothing downloaded; Return
// presses the action it opens with, "立即更新", which starts the download.
TEST(TipWndX11, EveryWayOutIsLaterAndReturnUpdates)
{
    if (std::getenv("QUILL_X11_CHILD"))
        return LeaveTheDialogEveryWay();
    xvfbtest::RunWindowSide(xvfbtest::WindowSide(true, "1024x768x24", 200));
}

TEST(TipWndX11, UpdateDialogShowsTheProgramIcon)
{
    if (std::getenv("QUILL_TIPWND_X11_CHILD")) {
        ShowTheDialogOnTheServer();
        return;
    }
    if (!xvfbtest::XvfbInstalled())
        GTEST_SKIP() << "Xvfb is not installed";
    xvfbtest::XvfbSession server(200, 500, "1024x768x24");
    ASSERT_GE(server.Number(), 0) << "Xvfb did not start";
    TestFolder home;
    int status = -1;
    ASSERT_TRUE(server.RunSelf("TipWndX11.UpdateDialogShowsTheProgramIcon",
                               { "QUILL_TIPWND_X11_CHILD=1", "HOME=" + home.Path(), "TMPDIR=" + home.Path() }, status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the window side failed; status " << status;
}

// The display goes away (the X server ends) while the dialog's job applies an update: the log says
// so, the update is finished rather than cut short, and the installation's lock is not left
// behind; the process ends with 1.
TEST(TipWndX11, LostDisplayIsLoggedAndTheApplyEndsWhole)
{
    if (const char* folder = std::getenv("QUILL_TIPWND_X11_LOST")) {
        ApplyWhileTheDisplayGoes(folder);
        return;
    }
    if (!xvfbtest::XvfbInstalled())
        GTEST_SKIP() << "Xvfb is not installed";
    xvfbtest::XvfbSession server(200, 500, "1024x768x24");
    ASSERT_GE(server.Number(), 0) << "Xvfb did not start";
    TestFolder home;
    WriteText(home / "install/Quillmoor", "editor 1.9");
    WriteText(home / "install/readme.txt", "old readme");
    std::filesystem::create_directories(home / "work");
    ASSERT_TRUE(MakeZip(home / "update.zip", { { "Quillmoor", "editor 2.0" }, { "readme.txt", "new readme" } }));
    int status = -1;
    std::thread window([&] {
        server.RunSelf("TipWndX11.LostDisplayIsLoggedAndTheApplyEndsWhole",
                       { "QUILL_TIPWND_X11_LOST=" + home.Path(), "HOME=" + home.Path(), "TMPDIR=" + home.Path() }, status);
    });
    for (int i = 0; i < 6000 && !std::filesystem::exists(home / "in-commit"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(std::filesystem::exists(home / "in-commit")) << "the apply did not reach its commit";
    server.EndServer();
    window.join();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
    EXPECT_NE(ReadText(home / "lost.log").find("the display connection was lost"), std::string::npos) << ReadText(home / "lost.log");
    EXPECT_FALSE(std::filesystem::exists(home / ("install/" + std::string(InstallationLock::kFileName))));
    EXPECT_FALSE(std::filesystem::exists(home / ("install/" + std::string(CommitRecord::kFileName))));
    EXPECT_EQ(ReadText(home / "install/Quillmoor"), "editor 2.0");
    EXPECT_EQ(ReadText(home / "install/readme.txt"), "new readme");
}
