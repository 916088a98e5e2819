// The update dialog on the headless display, downloading from a local HTTPS server and applying
// over an installation in the test's folder.

#include "updater/TipWnd.h"

#include "HttpsTestServer.h"
#include "ReadOnlyFolder.h"
#include "updater/EditorProcesses.h"
#include "updater/FileUtil.h"
#include "updater/ReleaseNotesUI.h"
#include "updater/UpdaterIds.h"
#include "updater/UpdaterLog.h"
#include "platform/headless/HeadlessScreen.h"
#include "ui/controls/ButtonUI.h"
#include "ui/controls/ProgressUI.h"
#include "ui/controls/RichEditUI.h"

#include <gtest/gtest.h>
#include <cwchar>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace SkinUI;

namespace {

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class TipWndTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::headless::Use());
        ASSERT_TRUE(MakeTestCertificates(m_folder / "certs"));
        setenv("QUILL_UPDATE_CA_FILE", (m_folder / "certs/ca.pem").c_str(), 1);
        WriteText(Install() + "/Quillmoor", "editor 1.9");
        WriteText(Install() + "/readme.txt", "old readme");
        fs::create_directories(m_folder / "work");
        fs::create_directories(m_folder / "www");
        ASSERT_TRUE(MakeZip(m_folder / "www/update.zip", { { "Quillmoor", "editor 2.0" }, { "readme.txt", "new" } }));
        ASSERT_TRUE(MakeZip(m_folder / "www/evil.zip", { { "readme.txt", "new" }, { "../escaped", "x" } }));
        m_server = std::make_unique<HttpsTestServer>(m_folder / "certs", "server", m_folder / "www", m_folder / "port");
        ASSERT_FALSE(m_server->Port().empty());
        CPaintManagerUI::SetInstance(GetModuleHandleW(nullptr));
        ASSERT_TRUE(LoadUpdaterSkin());
        InitUpdaterLog("dialog", m_folder.Path() + "/", kLogInfo, 10);
    }

    void TearDown() override
    {
        if (IsWindow(m_hwnd)) {
            SendMessageW(m_hwnd, WM_CLOSE, 0, 0);
            platform::headless::PumpMessages();
        }
        EXPECT_FALSE(IsWindow(m_hwnd));
        ShutdownUpdaterLog();
        unsetenv("QUILL_UPDATE_CA_FILE");
    }

    std::string Install() const { return m_folder / "install"; }
    std::string Log() const { return ReadText(m_folder / "dialog.log"); }

    // The dialog for archive on the test server, or at url when one is given.
    void Open(const std::string& archive, const std::string& url = "")
    {
        CreateDialog(archive, url);
        ShowWindow(m_hwnd, SW_SHOWNORMAL);
        platform::headless::PumpMessages();
    }

    // The dialog's window made, not yet shown.
    void CreateDialog(const std::string& archive, const std::string& url = "")
    {
        auto* dialog = new TipWnd();  // deleted with its window
        dialog->SetUrl(url.empty() ? m_server->Url("/" + archive) : url);
        dialog->SetTempDir(Wide(m_folder / "work/"));
        dialog->SetDownloadPath(Wide(m_folder / ("work/" + archive)));
        dialog->SetInstallDir(Wide(Install()));
        dialog->SetUpdateType(L"zip");
        dialog->SetExePath(Wide(Install() + "/Quillmoor"));
        dialog->SetChangeLog(m_changeLog);
        dialog->SetProductCode(L"tmqrx");
        dialog->SetCurrentVersion(L"1.9.9.9");
        dialog->SetUpdateVersion(L"2.0.0.0");
        dialog->SetBlocked(m_blocked);
        m_hwnd = dialog->Create(nullptr, kUpdaterTitle, WS_POPUP, WS_EX_TOOLWINDOW, 0, 0, 400, 446, nullptr);
        ASSERT_NE(m_hwnd, nullptr);
        m_pm = &dialog->GetPaintManager();
    }

    CControlUI* Control(const wchar_t* name) const { return m_pm->FindControl(name); }
    std::wstring Text(const wchar_t* name) const { return Control(name) ? Control(name)->GetText().GetData() : L"(no control)"; }
    std::wstring Focused() const { return m_pm->GetFocus() ? m_pm->GetFocus()->GetName().GetData() : L""; }
    bool Visible(const wchar_t* name) const { return Control(name) && Control(name)->IsVisible(); }
    int Progress() const { return static_cast<CProgressUI*>(Control(L"jindu"))->GetValue(); }

    // A key pressed in the dialog, with the messages dispatched as its modal loop does (the
    // window's key filters first).
    void Press(int vk)
    {
        platform::headless::PressKey(vk);
        MSG msg {};
        while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (CPaintManagerUI::TranslateMessage(&msg))
                continue;
            ::TranslateMessage(&msg);
            ::DispatchMessage(&msg);
        }
    }

    void ClickOn(const wchar_t* name)
    {
        const RECT pos = Control(name)->GetPos();
        platform::headless::Click((pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2);
        platform::headless::PumpMessages();
    }

    // Pumps (moving the window clock by advanceMs each turn) until done() or 20 s have passed.
    template <typename Pred>
    bool PumpUntil(Pred done, unsigned advanceMs = 0)
    {
        for (int i = 0; i < 2000; ++i) {
            platform::headless::Advance(advanceMs);
            platform::headless::PumpMessages();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Pressing "update" and waiting for the checked download (the bar then shows 100).
    void Download()
    {
        ClickOn(L"update");
        EXPECT_TRUE(Visible(L"v_process"));
        EXPECT_FALSE(Visible(L"update"));
        EXPECT_TRUE(Control(L"closebtn")->IsEnabled());  // closing ends the download
        ASSERT_TRUE(PumpUntil([&] { return Progress() == 100; }));
    }

    // The apply timer's 3 s pass; true once the job's result has been shown.
    bool ApplyAfterDelay()
    {
        platform::headless::Advance(3000);
        return PumpUntil([&] { return Visible(L"reboot") || Visible(L"update"); });
    }

    TestFolder m_folder;
    std::map<int, std::string> m_changeLog { { 0, "faster export" }, { 1, "new filters" }, { 2, "fixes" } };
    bool m_blocked { false };
    std::unique_ptr<HttpsTestServer> m_server;
    HWND m_hwnd { nullptr };
    CPaintManagerUI* m_pm { nullptr };
};

TEST_F(TipWndTest, ShowsVersionsAndChangeLog)
{
    Open("update.zip");
    EXPECT_EQ(std::wstring(Control(L"curver")->GetText().GetData()), L"当前版本：1.9.9.9");
    EXPECT_EQ(std::wstring(Control(L"updatever")->GetText().GetData()), L"更新版本：2.0.0.0");
    ASSERT_TRUE(PumpUntil([&] { return !Text(L"content").empty(); })) << "the notes never came";
    // Three lines, no break after the last (the rich edit marks paragraphs with \r).
    EXPECT_EQ(std::wstring(Control(L"content")->GetText().GetData()), L"faster export\rnew filters\rfixes");
    EXPECT_TRUE(Visible(L"update"));
    EXPECT_FALSE(Visible(L"reboot"));
    EXPECT_FALSE(Visible(L"v_process"));
    // The title band drags the window; its close button does not.
    const RECT close = Control(L"closebtn")->GetPos();
    EXPECT_EQ(SendMessageW(m_hwnd, WM_NCHITTEST, 0, MAKELPARAM(100, 25)), HTCAPTION);
    EXPECT_EQ(SendMessageW(m_hwnd, WM_NCHITTEST, 0, MAKELPARAM(close.left + 5, close.top + 5)), HTCLIENT);
    EXPECT_EQ(SendMessageW(m_hwnd, WM_NCHITTEST, 0, MAKELPARAM(100, 200)), HTCLIENT);
}

// Progress 37, 37, 80 moves the bar; however many 100s arrive, the archive is applied once, 3 s
// after the first, and only by the dialog's own timer.
TEST_F(TipWndTest, CompleteDownloadIsAppliedOnceAfterItsTimer)
{
    // Only Advance moves the apply timer on: a slow machine must not reach the 3 s by itself.
    platform::headless::HeldClock held;
    Open("update.zip");
    for (int percent : { 37, 37, 80 })
        PostMessageW(m_hwnd, WM_UPDATE_PROGRESS, percent, 0);
    platform::headless::PumpMessages();
    EXPECT_EQ(Progress(), 80);
    // Timers that are not the apply timer start nothing: a control's, and a stray id.
    ASSERT_TRUE(Control(L"jindu")->SetTimer(32, 10));
    SendMessageW(m_hwnd, WM_TIMER, TipWnd::kApplyTimer, 0);  // before any download: nothing to apply
    platform::headless::Advance(50);
    platform::headless::PumpMessages();
    Control(L"jindu")->GetManager()->KillTimer(Control(L"jindu"));

    Download();
    for (int i = 0; i < 3; ++i)
        PostMessageW(m_hwnd, WM_UPDATE_PROGRESS, 100, 0);
    platform::headless::Advance(2900);
    platform::headless::PumpMessages();
    EXPECT_FALSE(Visible(L"reboot"));
    EXPECT_EQ(ReadText(Install() + "/Quillmoor"), "editor 1.9");  // not before the 3 s
    ASSERT_TRUE(ApplyAfterDelay()) << Log();
    EXPECT_TRUE(Visible(L"reboot"));
    EXPECT_FALSE(Visible(L"update"));
    EXPECT_FALSE(Visible(L"v_process"));
    EXPECT_TRUE(Control(L"closebtn")->IsEnabled());
    EXPECT_EQ(ReadText(Install() + "/Quillmoor"), "editor 2.0");
    platform::headless::Advance(5000);
    platform::headless::PumpMessages();
    EXPECT_EQ(Count(Log(), "/install/Quillmoor copy ok"), 1u) << Log();
}

// A failed download or a failed apply gives "update" back with the close button enabled; the
// next press starts afresh (a file left behind is removed first).
TEST_F(TipWndTest, FailuresReturnToUpdate)
{
    struct Case {
        const char* name;
        const char* archive;
        bool downloads;
        const char* logLine;
        const wchar_t* shown;
        bool minimumRate { false };  // a transfer slower than 1 MB/s for 1 s ends
    };
    const wchar_t* downloadFailed = L"下载失败，请检查网络后重试。";
    const Case cases[] = {
        { "missing archive", "missing.zip", false, "download failed: the update can be started again", downloadFailed },
        // Half sent, then nothing: the minimum rate ends it.
        { "stalled download", "stall/update.zip", false, "download failed: too slow", downloadFailed, true },
        { "apply rolled back", "evil.zip", true, "update not applied: the installation is unchanged",
          L"更新失败，请稍后重试。" },
    };
    fs::create_directories(m_folder / "work/stall");
    const auto before = Snapshot(Install());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.minimumRate) {
            setenv("QUILL_UPDATE_LOW_SPEED_TIME", "1", 1);
            setenv("QUILL_UPDATE_LOW_SPEED_LIMIT", "1000000", 1);
        }
        Open(c.archive);
        EXPECT_EQ(Text(L"status"), L"");
        for (int attempt = 0; attempt < 2; ++attempt) {
            WriteText(m_folder / ("work/" + std::string(c.archive)), "a complete-looking leftover");
            if (c.downloads) {
                Download();
                EXPECT_EQ(Text(L"status"), L"");  // a failure shown before goes with a new try
                ASSERT_TRUE(ApplyAfterDelay());
            } else {
                ClickOn(L"update");
                ASSERT_TRUE(PumpUntil([&] { return Visible(L"update"); }));
            }
            EXPECT_TRUE(Visible(L"update"));
            EXPECT_FALSE(Visible(L"reboot"));
            EXPECT_FALSE(Visible(L"v_process"));
            EXPECT_TRUE(Control(L"closebtn")->IsEnabled());
            EXPECT_TRUE(Visible(L"status"));
            EXPECT_EQ(Text(L"status"), c.shown);
            EXPECT_EQ(Focused(), L"update");  // Return tries again
        }
        EXPECT_EQ(Count(Log(), c.logLine), 2u) << Log();
        EXPECT_EQ(Snapshot(Install()), before);
        SendMessageW(m_hwnd, WM_CLOSE, 0, 0);
        platform::headless::PumpMessages();
        EXPECT_FALSE(IsWindow(m_hwnd));
        unsetenv("QUILL_UPDATE_LOW_SPEED_TIME");
        unsetenv("QUILL_UPDATE_LOW_SPEED_LIMIT");
    }
}

// Closing while the archive is applied would end the process in the middle of it: refused until
// the job has reported.
TEST_F(TipWndTest, CloseIsRefusedWhileApplying)
{
    Open("update.zip");
    Download();
    SendMessageW(m_hwnd, WM_TIMER, TipWnd::kApplyTimer, 0);  // the job starts now
    SendMessageW(m_hwnd, WM_CLOSE, 0, 0);
    platform::headless::RequestClose(m_hwnd);
    platform::headless::PumpMessages();
    EXPECT_TRUE(IsWindow(m_hwnd));
    ASSERT_TRUE(PumpUntil([&] { return Visible(L"reboot"); }));
    EXPECT_NE(Log().find("close refused: the update is being applied"), std::string::npos) << Log();
    EXPECT_EQ(ReadText(Install() + "/Quillmoor"), "editor 2.0");
    ClickOn(L"closebtn");
    EXPECT_FALSE(IsWindow(m_hwnd));
}

// Closing while a download stalls (half sent, or a server that never answers the handshake, with
// a connect limit far away), by the close button, by Escape or from the desktop: the dialog goes
// at once, the transfer ends and leaves no partial file.
TEST_F(TipWndTest, CloseDuringDownloadEndsItWithoutALeftover)
{
    struct Close {
        const char* name;
        std::function<void()> close;
    };
    const Close closes[] = {
        { "close button", [this] { ClickOn(L"closebtn"); } },
        { "Escape", [this] { Press(VK_ESCAPE); } },
        { "desktop", [this] { platform::headless::RequestClose(m_hwnd); } },
    };
    const SilentServer silent;
    ASSERT_FALSE(silent.Port().empty());
    setenv("QUILL_UPDATE_CONNECT_TIME", "600", 1);
    fs::create_directories(m_folder / "work/stall");
    for (const bool handshake : { false, true }) {
        for (const Close& c : closes) {
            SCOPED_TRACE(testing::Message() << c.name << (handshake ? ", handshake never answered" : ", half sent"));
            Open("stall/update.zip", handshake ? "https://127.0.0.1:" + silent.Port() + "/update.zip" : "");
            ClickOn(L"update");
            if (!handshake) {
                ASSERT_TRUE(PumpUntil([&] { return Progress() >= 40; }));
            }
            const auto start = std::chrono::steady_clock::now();
            c.close();
            platform::headless::PumpMessages();
            EXPECT_FALSE(IsWindow(m_hwnd));
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
            EXPECT_TRUE(fs::is_empty(m_folder / "work/stall"));
        }
    }
    unsetenv("QUILL_UPDATE_CONNECT_TIME");
}

// The keyboard: the dialog opens with "update" focused and ringed, so Return or Space starts the
// download; Tab goes between the buttons and never into the change log; Return and Space on the
// close button, and Escape anywhere, are "later". Once the update is applied "reboot" has the
// focus.
TEST_F(TipWndTest, KeysPressTheFocusedButtonAndEscapeIsLater)
{
    struct Case {
        const char* name;
        int tabs;
        int key;
        bool downloads;  // else the dialog closes
        bool rightClickFirst { false };  // the dialog is no layout editor: a right click changes nothing
    };
    const Case cases[] = {
        { "Return on update", 0, VK_RETURN, true },   { "Space on update", 0, VK_SPACE, true },
        { "Escape", 0, VK_ESCAPE, false },             { "Return on close", 1, VK_RETURN, false },
        { "Space on close", 1, VK_SPACE, false },      { "Return after a round", 2, VK_RETURN, true },
        { "Escape on close", 1, VK_ESCAPE, false },    { "Return after a right click", 0, VK_RETURN, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open("update.zip");
        if (c.rightClickFirst) {
            const RECT pos = Control(L"update")->GetPos();
            platform::headless::Click((pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2, platform::headless::Right);
            platform::headless::PumpMessages();
        }
        EXPECT_EQ(Focused(), L"update");
        for (int tab = 0; tab < c.tabs; ++tab) {
            Press(VK_TAB);
            EXPECT_EQ(Focused(), tab % 2 == 0 ? L"closebtn" : L"update");
        }
        Press(c.key);
        EXPECT_EQ(IsWindow(m_hwnd) != FALSE, c.downloads);
        if (!c.downloads)
            continue;
        EXPECT_TRUE(Visible(L"v_process"));
        ASSERT_TRUE(PumpUntil([&] { return Progress() == 100; }));
        ASSERT_TRUE(ApplyAfterDelay()) << Log();
        EXPECT_TRUE(Visible(L"reboot"));
        EXPECT_EQ(Focused(), L"reboot");
        SendMessageW(m_hwnd, WM_CLOSE, 0, 0);
        platform::headless::PumpMessages();
        WriteText(Install() + "/Quillmoor", "editor 1.9");
        WriteText(Install() + "/readme.txt", "old readme");
    }
}

// The focused action shows its ring (a light line just inside its edge), and loses it with the
// focus.
TEST_F(TipWndTest, FocusedActionShowsItsRing)
{
    Open("update.zip");
    const RECT pos = Control(L"update")->GetPos();
    POINT at { pos.left + 3, (pos.top + pos.bottom) / 2 };
    ClientToScreen(m_hwnd, &at);
    const int x = at.x, y = at.y;
    // The button's blue has little red (0x34); the ring's light line, blended at this scale, much more.
    const auto light = [](uint32_t pixel) { return ((pixel >> 16) & 0xFF) > 0x80 && (pixel & 0xFF) > 0xC0; };
    platform::headless::PumpMessages();
    EXPECT_TRUE(light(platform::headless::PixelAt(x, y))) << std::hex << platform::headless::PixelAt(x, y);
    EXPECT_FALSE(light(platform::headless::PixelAt(x + 8, y)));  // the button's own blue inside it
    Press(VK_TAB);
    platform::headless::PumpMessages();
    EXPECT_FALSE(light(platform::headless::PixelAt(x, y))) << std::hex << platform::headless::PixelAt(x, y);
}

// The editor processes of this user whose executable is path (as /proc shows it).
int RunningCopiesOf(const std::string& path)
{
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::error_code error;
        const fs::path exe = fs::read_symlink(entry.path() / "exe", error);
        count += !error && exe == path;
    }
    return count;
}

// "Reboot" after the real apply of an archive that replaces the running editor: the apply moves
// the running editor's file aside and deletes it, and still that process (and a stubborn one)
// is stopped, a process of another program is left alone, and one new editor runs.
TEST_F(TipWndTest, RebootAfterTheApplyStopsTheReplacedEditorAndStartsOneNew)
{
    const std::string editor = Install() + "/Quillmoor";
    const std::string other = m_folder / "elsewhere/Quillmoor";
    fs::create_directories(m_folder / "elsewhere");
    for (const std::string& path : { editor, other }) {
        fs::remove(path);
        fs::copy_file(QUILL_BINARY_DIR "/bin/fake_editor", path);
        chmod(path.c_str(), 0755);
    }
    ASSERT_TRUE(MakeZip(m_folder / "www/editor.zip", { { "Quillmoor", "@file:" QUILL_BINARY_DIR "/bin/fake_editor" } }));
    ChildProcess running({ editor, "wait" }, {});
    ChildProcess stranger({ other, "wait" }, {});
    ChildProcess stubborn({ editor, "stubborn" }, {});
    ASSERT_TRUE(PumpUntil([&] { return RunningCopiesOf(editor) == 2; }));

    Open("editor.zip");
    Download();
    ASSERT_TRUE(ApplyAfterDelay());
    ASSERT_TRUE(Visible(L"reboot")) << Log();
    EXPECT_EQ(RunningCopiesOf(editor), 0);  // both now run a file that is gone
    setenv("FAKE_EDITOR_MARK", (m_folder / "started").c_str(), 1);
    setenv("FAKE_EDITOR_STAY", "1", 1);
    ClickOn(L"reboot");
    // The stubborn editor holds out until the stop gives up on it: the dialog does not wait for
    // that, it goes once the new editor is started.
    EXPECT_TRUE(stubborn.Running()) << "the dialog's thread waited for the editor to stop";
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(m_hwnd); })) << "the dialog stayed after the reboot";
    unsetenv("FAKE_EDITOR_MARK");
    unsetenv("FAKE_EDITOR_STAY");
    EXPECT_FALSE(running.Running());
    EXPECT_FALSE(stubborn.Running());  // ended forcibly after the wait
    EXPECT_TRUE(stranger.Running());
    EXPECT_TRUE(PumpUntil([&] { return ReadText(m_folder / "started") == "started\n"; }));
    EXPECT_TRUE(PumpUntil([&] { return RunningCopiesOf(editor) == 1; }));
    EXPECT_EQ(StopEditorProcesses(editor, 5000), 1);  // the new editor, started by this test
}

// A DPI change rescales the dialog to the suggested rectangle; the framework's progress of 0 after
// it does not reset the bar; a second change within a tenth of a second is ignored.
TEST_F(TipWndTest, DpiChangeRescalesAndKeepsTheBar)
{
    Open("update.zip");
    PostMessageW(m_hwnd, WM_UPDATE_PROGRESS, 37, 0);
    platform::headless::PumpMessages();
    RECT suggested { 0, 0, 600, 669 };
    const DWORD first = GetTickCount();
    SendMessageW(m_hwnd, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    const bool quick = GetTickCount() - first < 100;
    RECT other { 0, 0, 500, 557 };
    SendMessageW(m_hwnd, WM_DPICHANGED, MAKEWPARAM(120, 120), reinterpret_cast<LPARAM>(&other));
    platform::headless::PumpMessages();
    EXPECT_EQ(Progress(), 37);
    RECT now {};
    GetWindowRect(m_hwnd, &now);
    if (!quick)
        GTEST_SKIP() << "the first DPI change took longer than the debounce on this machine";
    EXPECT_EQ(m_pm->GetDPIObj()->GetScale(), 150u);
    EXPECT_EQ(now.right - now.left, 600);
    EXPECT_EQ(now.bottom - now.top, 669);
}

TEST(EditorProcesses, ExecutableMatchIsExact)
{
    struct Case {
        const char* link;
        bool match;
    };
    const Case cases[] = {
        { "/opt/q/Quillmoor", true }, { "/opt/q/Quillmoor (deleted)", true }, { "/opt/q/Quillmoor2", false },
        { "/opt/q/quillmoor", false }, { "/other/Quillmoor", false }, { "", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsEditorExecutable(c.link, "/opt/q/Quillmoor"), c.match) << c.link;
    EXPECT_FALSE(IsEditorExecutable("", ""));
}

// The notes as the dialog shows them: every line at most kLineChars long (an unbroken line of the
// document's largest size too), and the whole cut after kMaxChars with a last line saying so.
TEST(ReleaseNotesUI, NotesTextBreaksLongLinesAndIsBounded)
{
    const size_t line = ReleaseNotesUI::kLineChars;
    struct Case {
        const char* name;
        std::map<int, std::string> lines;
        std::wstring want;  // empty: only the bounds are checked
        bool cut;
    };
    const Case cases[] = {
        { "three lines", { { 0, "a" }, { 1, "" }, { 2, "c" } }, L"a\n\nc", false },
        { "a line two pieces long", { { 0, std::string(line + 1, 'x') } }, std::wstring(line, L'x') + L"\nx", false },
        { "a 1 MB line", { { 0, std::string(1 << 20, 'x') } }, L"", true },
        { "many short lines", { { 0, std::string(line, 'x') }, { 1, std::string(ReleaseNotesUI::kMaxChars, 'y') } }, L"", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring text = ReleaseNotesUI::NotesText(c.lines);
        if (!c.want.empty()) {
            EXPECT_EQ(text, c.want);
        }
        EXPECT_LE(text.size(), ReleaseNotesUI::kMaxChars + 1 + std::wcslen(ReleaseNotesUI::kCutMark));
        size_t start = 0;
        for (size_t end = text.find(L'\n'); start <= text.size(); start = end + 1, end = text.find(L'\n', start)) {
            EXPECT_LE(std::min(end, text.size()) - start, line);
            if (end == std::wstring::npos)
                break;
        }
        const std::wstring mark = std::wstring(L"\n") + ReleaseNotesUI::kCutMark;
        EXPECT_EQ(text.size() >= mark.size() && text.compare(text.size() - mark.size(), mark.size(), mark) == 0, c.cut);
    }
}

// A document's notes of one 1 MB line do not hold the window back: the dialog's set-up leaves the
// notes empty, and they are laid out, bounded, only once the window is shown.
TEST_F(TipWndTest, LongNotesAreLaidOutBoundedAfterTheWindowShows)
{
    m_changeLog = { { 0, std::string(1 << 20, 'x') } };
    CreateDialog("update.zip");
    EXPECT_EQ(Text(L"content"), L"");
    ShowWindow(m_hwnd, SW_SHOWNORMAL);
    // Their timer is due a timer's shortest period after the set-up: a quick machine shows the
    // window before that.
    ASSERT_TRUE(PumpUntil([&] { return !Text(L"content").empty(); })) << "the notes never came";
    const std::wstring shown = Text(L"content");
    EXPECT_GT(shown.size(), ReleaseNotesUI::kLineChars);
    EXPECT_LE(shown.size(), ReleaseNotesUI::kMaxChars + 1 + std::wcslen(ReleaseNotesUI::kCutMark));
    EXPECT_EQ(static_cast<CRichEditUI*>(Control(L"content"))->GetScrollPos().cy, 0);  // read from the top
}

// An installation whose interrupted update cannot be settled: the dialog says in words that the
// update cannot be applied and why, offers no update, and Return closes it, downloading nothing.
TEST_F(TipWndTest, BlockedUpdateIsToldAndNotOffered)
{
    m_blocked = true;
    Open("update.zip");
    EXPECT_EQ(Text(L"status"), L"无法更新：上次更新中断，程序文件未能恢复。请将完整的程序重新解压到安装文件夹，再启动程序。");
    EXPECT_FALSE(Visible(L"update"));
    EXPECT_FALSE(Visible(L"v_process"));
    EXPECT_FALSE(Visible(L"reboot"));
    Press(VK_RETURN);
    platform::headless::PumpMessages();
    EXPECT_FALSE(IsWindow(m_hwnd));
    EXPECT_FALSE(fs::exists(m_folder / "work/update.zip"));
}

// An installation whose folder cannot be written: the update is refused before anything is
// changed, and the dialog says that the folder cannot be written, since trying again later would
// not help.
TEST_F(TipWndTest, ReadOnlyInstallationIsToldInTheDialog)
{
    const auto before = Snapshot(Install());
    const ReadOnlyFolder readOnly(Install());
    if (!readOnly.Made())
        GTEST_SKIP() << readOnly.Reason();
    Open("update.zip");
    Download();
    ASSERT_TRUE(ApplyAfterDelay());
    EXPECT_TRUE(Visible(L"update"));
    EXPECT_FALSE(Visible(L"reboot"));
    EXPECT_EQ(Text(L"status"), L"更新失败：程序所在的文件夹不可写入。请确认有写入权限后重试。");
    EXPECT_EQ(Snapshot(Install()), before);
    EXPECT_NE(Log().find(Install() + "/.vkupdate.lock cannot be opened"), std::string::npos) << Log();
}

}  // namespace
