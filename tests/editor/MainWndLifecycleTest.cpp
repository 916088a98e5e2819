// The main window built from the real skin on the headless display: its start-up, its messages
// and its shut-down while an export's encoder is running.
#include "editor/mainwnd/MainWnd.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "EditorTestSupport.h"
#include "base/StringHelpers.h"
#include "editor/dialogs/MessageWnd.h"
#include "editor/dialogs/VideoPup.h"
#include "media/WorkFiles.h"
#include "platform/Windows.h"
#include "platform/headless/HeadlessScreen.h"
#include "ui/core/DPI.h"
#include "ui/core/PaintManagerUI.h"

namespace hl = platform::headless;

namespace {

constexpr DWORD kStyle = WS_VISIBLE | WS_OVERLAPPEDWINDOW;

// A stand-in encoder named as the real one ("ffmpeg": a copy of sleep), started through a script
// that writes its process id first.
std::wstring HangingEncoder(const std::string& folder, const std::string& pidFile)
{
    std::filesystem::copy_file("/bin/sleep", folder + "/ffmpeg", std::filesystem::copy_options::overwrite_existing);
    const std::string path = folder + "/run-encoder.sh";
    WriteFileText(path, "#!/bin/sh\necho $$ > \"" + pidFile + "\"\nprintf 'time=00:00:01.00 bitrate=1k\\r'\nexec \""
                            + folder + "/ffmpeg\" 3600\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return L"\"" + AnsiToWide(path) + L"\"";
}

// The name of the work folder of a run that still goes: the process that started the tests stands
// for a second editor.
std::string RunningSessionName()
{
    const pid_t other = ::getppid();
    std::ifstream file("/proc/" + std::to_string(other) + "/stat");
    std::string line;
    std::getline(file, line);
    std::istringstream fields(line.substr(line.rfind(')') + 1));
    std::string field;
    for (int index = 3; index < 22; ++index)
        fields >> field;
    unsigned long long start = 0;
    fields >> start;
    return "session-" + std::to_string(other) + "-" + std::to_string(start);
}

// The variables a start-up reads its places from: HOME and every XDG_ one. All XDG_ ones are
// unset while it lives, and everything is put back as it was when it ends.
class ScopedPlaceVariables {
public:
    ScopedPlaceVariables()
    {
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text(*entry);
            const size_t equals = text.find('=');
            const std::string name = text.substr(0, equals);
            if (name == "HOME" || name.rfind("XDG_", 0) == 0)
                m_saved.emplace_back(name, text.substr(equals + 1));
        }
        for (const auto& [name, value] : m_saved)
            if (name != "HOME")
                ::unsetenv(name.c_str());
    }
    ~ScopedPlaceVariables()
    {
        for (const char* name : { "XDG_DATA_HOME", "XDG_STATE_HOME" })
            ::unsetenv(name);
        for (const auto& [name, value] : m_saved)
            ::setenv(name.c_str(), value.c_str(), 1);
    }
    ScopedPlaceVariables(const ScopedPlaceVariables&) = delete;
    ScopedPlaceVariables& operator=(const ScopedPlaceVariables&) = delete;

private:
    std::vector<std::pair<std::string, std::string>> m_saved;
};

// Whether the process ends within a bound that only a process left running reaches.
bool ProcessGone(pid_t pid)
{
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         std::chrono::steady_clock::now() < until;) {
        if (kill(pid, 0) == -1 && errno == ESRCH)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

class MainWndTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(hl::Use());
        hl::SetMonitors({ { 0, 0, 1920, 1080 } });  // the window's scale follows the work area
        ASSERT_TRUE(InstallLinkedSkins());
        m_program = FreshFolder("program");
        m_data = FreshFolder("data");
        hl::SetMessageBoxAnswer(IDOK);
    }
    void TearDown() override
    {
        if (m_window && ::IsWindow(m_window->GetHWND()))
            ::DestroyWindow(m_window->GetHWND());
        hl::PumpMessages();
        if (m_window && m_window->WaitForWorkers(60000))
            delete m_window;
        hl::SetMonitorDpi(96);
    }
    CMainWnd& Open()
    {
        m_window = new CMainWnd();
        m_window->m_strAppFolder = AnsiToWide(m_program) + L"/";
        m_window->m_strDataFolder = AnsiToWide(m_data) + L"/";
        EXPECT_NE(m_window->Create(nullptr, L"Tessaly", kStyle, WS_EX_WINDOWEDGE), nullptr);
        hl::PumpMessages();
        return *m_window;
    }

    std::string m_program;
    std::string m_data;
    CMainWnd* m_window { nullptr };
};

}  // namespace

TEST(MainWndObject, BeforeStartUpEveryBoundMemberIsNull)
{
    CMainWnd main;
    int bound = 0;
#define QUILL_COUNT(name, iface) bound += main.m_p##name != nullptr;
    QUILL_MAINWND_BOUND_CONTROLS(QUILL_COUNT)
#undef QUILL_COUNT
    EXPECT_EQ(bound, 0);
    EXPECT_EQ(main.m_nTextItemIndex + 1, 1001);  // the first text item is "Index1001"
    EXPECT_EQ(MainWindowPointer, &main);
    EXPECT_EQ(EndHandleLimit, 816);
}

TEST_F(MainWndTest, StartUpPreparesFoldersSettingsAndAccountAtEachScale)
{
    // The scale is the screen's unless the window on its tallest page (1024 x 720 at 100 %) would
    // not fit the work area (the screen less a 40-pixel taskbar).
    const struct {
        UINT dpi;
        RECT screen;
        int percent;
    } cases[] = {
        { 96, { 0, 0, 1920, 1080 }, 100 },
        { 144, { 0, 0, 2560, 1440 }, 150 },
        { 144, { 0, 0, 1920, 1080 }, 144 },  // 150 % would be 1080 high in 1040
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        SCOPED_TRACE(c.screen.bottom);
        hl::SetMonitors({ c.screen });
        hl::SetMonitorDpi(c.dpi);
        WriteFileText(m_data + "/Config/History.xml", "");
        std::filesystem::create_directories(m_data + "/Config");
        WriteFileText(m_data + "/Config/History.xml",
                      "<root0><Element0 Data=\"2025-1-1\"/><Element3 OriPath=\"/a.mp4\"/></root0>");
        CMainWnd& main = Open();
        const int percent = c.percent;
        EXPECT_EQ(static_cast<int>(main.GetPaintManager().GetDPIObj()->GetScale()), percent);
        EXPECT_EQ(main.m_nPreviewWidth, (977 * percent + 50) / 100);
        EXPECT_EQ(main.m_nPreviewHeight, (360 * percent + 50) / 100);
        EXPECT_EQ(std::wstring(main.m_strEncoder.GetData()), L"\"" + main.m_strAppFolder + L"Encoder/ffmpeg.exe\"");
        EXPECT_EQ(std::wstring(main.m_strEncoderExtra.GetData()), L" -max_muxing_queue_size 34500 ");
        EXPECT_EQ(MainWindowHandle, main.GetHWND());
        EXPECT_NE(main.m_hWindowDC, nullptr);
        EXPECT_EQ(::GetWindowLong(main.GetHWND(), GWL_STYLE) & WS_MAXIMIZEBOX, 0);
        ASSERT_NE(main.m_pAccount, nullptr);
        EXPECT_EQ(main.m_pAccount->ProductCode(), "tmqrx");
        EXPECT_EQ(main.m_pAccount->LogPath(), AnsiToWide(EditorScratchFolder() + "/.local/state/Quillmoor"));
        EXPECT_EQ(main.m_strTempFolder, SessionWorkFolder());
        EXPECT_EQ(main.m_strTempFolder.rfind(platform::PrivateWorkFolder() + L"/", 0), 0u);
        EXPECT_FALSE(std::filesystem::exists(EditorScratchFolder() + "/RoRerav")) << "a folder nothing writes into";
        EXPECT_FALSE(std::filesystem::exists(m_data + "/TempMerge")) << "a folder nothing writes into";
        SIZE workArea {};
        main.GetWorkAreaSize(workArea);
        EXPECT_FLOAT_EQ(ScreenScale, static_cast<float>((workArea.cx - 416) / 608.0));
        ASSERT_TRUE(main.WaitForWorkers(60000));  // the history is read by a worker
        ASSERT_EQ(main.HistorySnapshot().size(), 1u);
        EXPECT_EQ(main.HistorySnapshot()[0].sourcePath, L"/a.mp4");
        EXPECT_EQ(main.m_strOutFolder.substr(main.m_strOutFolder.size() - 8), L"/Tessaly");
        main.ResizeForPage(675);
        RECT rc {};
        ::GetWindowRect(main.GetHWND(), &rc);
        EXPECT_EQ(rc.right - rc.left, (1024 * percent + 50) / 100);  // 1536 at 150 %
        EXPECT_EQ(rc.bottom - rc.top, (675 * percent + 50) / 100);
        main.ResizeForPage(CMainWnd::kTallestWindow.cy);
        ::GetWindowRect(main.GetHWND(), &rc);
        EXPECT_LE(rc.bottom - rc.top, c.screen.bottom - 40);
        if (SkinUI::CControlUI* version = main.GetPaintManager().FindControl(L"VideoVersion")) {
            EXPECT_EQ(std::wstring(version->GetText().GetData()).rfind(L"当前版本：", 0), 0u);
        }
        TearDown();
        m_window = nullptr;
    }
    hl::SetMonitors({ { 0, 0, 1920, 1080 } });
}

// A brand-new account's first start leaves the home folder itself as it was: the data goes below
// ~/.local/share and logs below ~/.local/state, work files into the private folder under the
// temporary folder, and a folder nothing has written into yet is not made. Each writer makes its
// folder again when it was removed while the program ran. Every path formed is joined with "/".
TEST_F(MainWndTest, AFreshAccountGetsEveryFolderItWritesIntoAndNothingInItsHome)
{
    const std::string home = FreshFolder("fresh account");
    const std::string data = home + "/.local/share/Quillmoor";
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");
    m_window = new CMainWnd();
    m_window->m_strAppFolder = AnsiToWide(m_program) + L"/";
    EXPECT_NE(m_window->Create(nullptr, L"Tessaly", kStyle, WS_EX_WINDOWEDGE), nullptr);
    ::setenv("HOME", EditorScratchFolder().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (EditorScratchFolder() + "/data").c_str(), 1);
    hl::PumpMessages();
    CMainWnd& main = *m_window;

    std::vector<std::string> inHome;
    for (const auto& entry : std::filesystem::directory_iterator(home))
        inHome.push_back(entry.path().filename().string());
    EXPECT_TRUE(inHome.empty()) << "nothing is made in the home folder before it is written";
    EXPECT_EQ(main.m_strDataFolder, AnsiToWide(data) + L"/");
    EXPECT_EQ(main.m_strTempFolder, SessionWorkFolder());
    EXPECT_EQ(main.m_pAccount->LogPath(), AnsiToWide(home + "/.local/state/Quillmoor"));
    EXPECT_FALSE(std::filesystem::exists(home + "/.local/state")) << "no empty log folder";
    for (const std::wstring& path : { main.HistoryFilePath(), main.OutputFolderSettingsPath(), main.m_strTempFolder,
                                      main.m_strOutFolder, std::wstring(main.m_strEncoder.GetData()) })
        EXPECT_EQ(path.find(L'\\'), std::wstring::npos) << WideToUtf8(path);

    std::filesystem::remove_all(EditorScratchFolder() + "/fresh account/.local");
    main.RecordHistoryEntry(L"/v/in.mp4", L"/o/out.mp4");
    ASSERT_TRUE(main.WaitForWorkers(60000));  // the file is written by a worker
    EXPECT_NE(ReadFileText(data + "/Config/History.xml").find("/o/out.mp4"), std::string::npos);

    std::filesystem::remove_all(EditorScratchFolder() + "/fresh account/.local");
    EXPECT_TRUE(CVideoPup::SaveOutputFolder(main.OutputFolderSettingsPath(), L"/chosen/out"));
    main.m_strOutFolder.clear();
    main.LoadOutputFolder();
    EXPECT_EQ(main.m_strOutFolder, L"/chosen/out") << "the chosen output folder is remembered";
}

// Each per-user place follows its variable when that is an absolute path; unset, empty or
// relative, it is its own default below the home folder, never the home folder itself. Work files
// go under the temporary folder whatever the variables say. The history written shows where the
// data went.
TEST_F(MainWndTest, EachPlaceFollowsItsVariableElseItsDefaultBelowHome)
{
    const std::string elsewhere = FreshFolder("places elsewhere");
    struct Case {
        const char* name;
        std::optional<std::string> dataVariable, stateVariable;  // XDG_DATA_HOME, XDG_STATE_HOME
        bool followed;
    };
    const Case cases[] = {
        { "unset", std::nullopt, std::nullopt, false },
        { "empty", "", "", false },
        { "relative", "data", "state", false },
        { "absolute", elsewhere + "/data", elsewhere + "/state", true },
    };
    const std::wstring temporary = AnsiToWide(EditorScratchFolder()) + L"/";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string home = FreshFolder(std::string("places ") + c.name);
        const std::string data = c.followed ? *c.dataVariable : home + "/.local/share";
        const std::string log = c.followed ? *c.stateVariable : home + "/.local/state";
        {
            const ScopedPlaceVariables variables;
            ::setenv("HOME", home.c_str(), 1);
            if (c.dataVariable)
                ::setenv("XDG_DATA_HOME", c.dataVariable->c_str(), 1);
            if (c.stateVariable)
                ::setenv("XDG_STATE_HOME", c.stateVariable->c_str(), 1);
            m_window = new CMainWnd();
            m_window->m_strAppFolder = AnsiToWide(m_program) + L"/";
            EXPECT_NE(m_window->Create(nullptr, L"Tessaly", kStyle, WS_EX_WINDOWEDGE), nullptr);
        }
        hl::PumpMessages();
        CMainWnd& main = *m_window;

        // Asserted: a relative folder taken as it is would be written below the working folder.
        ASSERT_EQ(main.m_strDataFolder, AnsiToWide(data + "/Quillmoor/"));
        EXPECT_EQ(main.m_pAccount->LogPath(), AnsiToWide(log + "/Quillmoor"));
        EXPECT_EQ(main.m_strTempFolder.rfind(temporary, 0), 0u) << WideToUtf8(main.m_strTempFolder);
        EXPECT_NE(main.m_strTempFolder.rfind(AnsiToWide(home) + L"/", 0), 0u) << WideToUtf8(main.m_strTempFolder);
        main.RecordHistoryEntry(L"/v/in.mp4", L"/o/out.mp4");
        ASSERT_TRUE(main.WaitForWorkers(60000));  // the file is written by a worker
        EXPECT_NE(ReadFileText(data + "/Quillmoor/Config/History.xml").find("/o/out.mp4"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(home + "/Quillmoor")) << "a place in the home folder itself";
        TearDown();
        m_window = nullptr;
    }
}

TEST_F(MainWndTest, OutputFolderComesFromTheLastChildOfTheSettingsFile)
{
    CMainWnd& main = Open();
    std::filesystem::create_directories(m_data + "/Config");  // as the dialog makes it when it saves a folder
    struct Case { const char* name; std::string xml; std::wstring want; };
    const std::string gbkFolder = "/v/\xca\xd3\xc6\xb5";  // "视频" in GBK, as older versions wrote it
    const Case cases[] = {
        { "no children", "<root/>", L"" },
        { "first of three", "<root><a attribute1=\"/x\"/><b/><c/></root>", L"" },
        { "last of three", "<root><a/><b/><c attribute1=\"/chosen/out\"/></root>", L"/chosen/out" },
        { "one", "<root><a attribute1=\"/utf8/出口\"/></root>", L"/utf8/出口" },
        { "gbk", "<root><a attribute1=\"" + gbkFolder + "\"/></root>", L"/v/视频" },
        { "broken", "<root><a attribute1=", L"" },
        // A backslash in a folder's name, which the dialog refuses: the export would make another.
        { "a backslash in a name", "<root><a attribute1=\"/v/back\\slash\"/></root>", L"" },
        { "drive-rooted", "<root><a attribute1=\"C:\\Clips\"/></root>", L"C:\\Clips" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileText(m_data + "/Config/VideoConvert.xml", c.xml);
        main.LoadOutputFolder();
        if (c.want.empty())
            EXPECT_EQ(main.m_strOutFolder.substr(main.m_strOutFolder.size() - 8), L"/Tessaly");
        else
            EXPECT_EQ(main.m_strOutFolder, c.want);
    }
}

TEST_F(MainWndTest, KeysReachTimeFieldsOnlyAsDigitsArrowsAndEditingKeys)
{
    CMainWnd& main = Open();
    struct Case { UINT message; WPARAM key; bool passes; };
    const Case cases[] = {
        { WM_KEYDOWN, '7', true }, { WM_KEYDOWN, VK_LEFT, true }, { WM_KEYDOWN, VK_BACK, true },
        { WM_KEYDOWN, 'A', false }, { WM_KEYDOWN, VK_DELETE, true }, { WM_KEYDOWN, VK_HOME, true },
        { WM_KEYDOWN, VK_END, true }, { WM_KEYDOWN, VK_F5, false }, { WM_CHAR, L'5', true }, { WM_CHAR, L'a', false },
    };
    struct Filter : SkinUI::IMessageFilterUI {
        std::vector<std::pair<UINT, WPARAM>> seen;
        LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool&) override
        {
            if (uMsg == WM_KEYDOWN || uMsg == WM_CHAR)
                seen.emplace_back(uMsg, wParam);
            return 0;
        }
    } filter;
    main.GetPaintManager().AddMessageFilter(&filter);
    for (const Case& c : cases) {
        filter.seen.clear();
        ::SendMessage(main.GetHWND(), c.message, c.key, 0);
        EXPECT_EQ(!filter.seen.empty(), c.passes) << c.message << " " << c.key;
    }
    main.GetPaintManager().RemoveMessageFilter(&filter);
}

TEST_F(MainWndTest, SecondDpiChangeWithinATenthOfASecondOnlyReachesTheBase)
{
    CMainWnd& main = Open();
    RECT rc {};
    ::GetWindowRect(main.GetHWND(), &rc);
    const DWORD first = ::GetTickCount();
    ::SendMessage(main.GetHWND(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&rc));
    // The debounce runs on the real clock: a machine that needs a tenth of a second to re-lay the
    // window out cannot send the second change inside the window this test is about.
    if (::GetTickCount() - first >= 100)
        GTEST_SKIP() << "the first DPI change took longer than the debounce on this machine";
    ::SendMessage(main.GetHWND(), WM_DPICHANGED, MAKEWPARAM(120, 120), reinterpret_cast<LPARAM>(&rc));
    EXPECT_EQ(main.GetPaintManager().GetDPIObj()->GetScale(), 150u);
}

TEST_F(MainWndTest, DeclinedCloseChangesNothing)
{
    CMainWnd& main = Open();
    // The program's own exit box asks; its close button (2) and Escape (0) keep the program.
    for (int answer : { 2, 0 }) {
        std::wstring asked;
        CMessageWnd::SetAnswerer([&](const CMessageWnd& box) {
            asked = box.GetMessageText();
            return answer;
        });
        ::SendMessage(main.GetHWND(), WM_CLOSE, 0, 0);
        hl::PumpMessages();
        EXPECT_TRUE(::IsWindow(main.GetHWND()));
        EXPECT_FALSE(main.m_pageJobStop.Stopped());
        EXPECT_EQ(asked, L"您确定");  // the skin "MessageWnd2.xml" holds its question
    }
    CMessageWnd::SetAnswerer({});
    EXPECT_EQ(CMessageWnd::ResultOf(L"您确定", L"btn_ok"), 1) << "确定 quits";
    EXPECT_EQ(CMessageWnd::ResultOf(L"您确定", L"btn_cancel"), 2);
    EXPECT_EQ(CMessageWnd::ResultOf(L"您确定", L"closebtn"), 2);
}

// Escape while the mouse is held down in the window (a drag of one of its controls) belongs to the
// drag: it asks nothing. Once the button is up, Escape asks to quit.
TEST_F(MainWndTest, EscapeWhileTheMouseDragsInTheWindowAsksNothing)
{
    CMainWnd& main = Open();
    std::vector<std::wstring> asked;
    CMessageWnd::SetAnswerer([&](const CMessageWnd& box) {
        asked.push_back(box.GetMessageText());
        return 2;  // keep the program
    });
    const auto escape = [&] {
        MSG msg { main.GetHWND(), WM_KEYDOWN, VK_ESCAPE, 0, 0, {} };
        SkinUI::CPaintManagerUI::TranslateMessage(&msg);  // as the loop hands keys to the window first
        hl::PumpMessages();
    };
    SkinUI::CControlUI* card = main.GetPaintManager().FindControl(L"VideoCut");
    ASSERT_NE(card, nullptr);
    const RECT at = card->GetPos();
    POINT press { (at.left + at.right) / 2, (at.top + at.bottom) / 2 };
    ::ClientToScreen(main.GetHWND(), &press);
    hl::MoveMouse(press.x, press.y);
    hl::PressButton(hl::Left, press.x, press.y);
    hl::PumpMessages();
    ASSERT_EQ(::GetCapture(), main.GetHWND());
    escape();
    EXPECT_TRUE(asked.empty()) << "Escape during a drag asked to quit";
    hl::MoveMouse(press.x, press.y + 300);  // let go away from the card: no click
    hl::ReleaseButton(hl::Left, press.x, press.y + 300);
    hl::PumpMessages();
    escape();
    EXPECT_EQ(asked, std::vector<std::wstring> { L"您确定" });
    CMessageWnd::SetAnswerer({});
}

// What a worker's task holds goes while the worker still counts: a captured value whose end needs
// the window (a weak task, a row's view) must not outlive the window's wait for its workers.
TEST(MainWndObject, AWorkersCapturedValuesGoWhileItStillCounts)
{
    struct CountAtEnd {
        CMainWnd* main;
        std::promise<int>* seen;
        ~CountAtEnd()
        {
            if (seen)
                seen->set_value(main->RunningWorkers());
        }
    };
    CMainWnd main;
    std::promise<int> seen;
    std::future<int> counted = seen.get_future();
    auto held = std::make_shared<CountAtEnd>(&main, &seen);
    main.StartWorker([held = std::move(held)] {});
    ASSERT_EQ(counted.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(counted.get(), 1) << "the task's values went after the worker stopped counting";
    EXPECT_TRUE(main.WaitForWorkers(60000));
}

// Closing during an export: the job's encoder is stopped, and whatever the job then waits on (a
// window of the UI thread it hides, a question, a pause) ends at once, so its worker ends before
// the window goes; the history is written and this run's work folders go, a second editor's stay.
TEST_F(MainWndTest, ConfirmedCloseStopsTheExportAndWaitsForItsWorker)
{
    CMainWnd& main = Open();
    const std::string pidFile = FreshFolder("encoder") + "/pid";
    EncoderRunRequest request;
    request.command = HangingEncoder(EditorScratchFolder() + "/encoder", pidFile).c_str();
    request.durationSeconds = 4;
    request.stop = main.m_pageJobStop;  // as a page export's launch gives it
    std::atomic<bool> workerEnded { false };
    std::atomic<int> answer { -1 };
    std::atomic<bool> pauseCutShort { false };
    main.StartWorker([&main, request, &workerEnded, &answer] {
        main.RunEncoderWithProgress(request);
        // A cancelled job's clean-up: it hides a window of the UI thread and tells the user.
        ::ShowWindow(main.GetHWND(), SW_HIDE);
        answer = main.AskUser(L"导出已取消", L"", L"确定");
        main.RecordHistoryEntry(L"/v/in.mp4", L"/o/out.mp4");
        workerEnded = true;
    });
    main.StartWorker([&main, &pauseCutShort] { pauseCutShort = !main.SleepUnlessClosing(60000); });
    // The file exists a moment before the script has written its id into it.
    pid_t pid = 0;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         pid <= 0 && std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream(pidFile) >> pid;
    }
    ASSERT_GT(pid, 0);
    const std::string own = WideToUtf8(SessionWorkFolder());
    const std::string ownMerge = WideToUtf8(SessionFolderIn(AnsiToWide(m_data + "/TempMerge")));
    std::filesystem::create_directories(own + "/inner");
    WriteFileText(own + "/temp.png", "x");
    WriteFileText(own + "/inner/deeper.png", "x");
    WriteFileText(ownMerge + "/part.ts", "x");
    const std::string other = WideToUtf8(platform::PrivateWorkFolder()) + "/" + RunningSessionName();
    std::filesystem::create_directories(other);
    WriteFileText(other + "/its.png", "x");

    CMessageWnd::SetAnswerer([](const CMessageWnd& box) { return box.GetMessageText() == L"您确定" ? 1 : 2; });
    ::SendMessage(main.GetHWND(), WM_CLOSE, 0, 0);
    CMessageWnd::SetAnswerer({});
    EXPECT_TRUE(workerEnded) << "the window waited for its worker";
    EXPECT_EQ(answer, CMessageWnd::kNotAnswered) << "no box is shown once the user chose to quit";
    EXPECT_TRUE(pauseCutShort);
    EXPECT_EQ(main.RunningWorkers(), 0);
    EXPECT_FALSE(::IsWindow(main.GetHWND()));
    EXPECT_TRUE(request.stop.Stopped());
    EXPECT_TRUE(ProcessGone(pid));
    EXPECT_NE(ReadFileText(m_data + "/Config/History.xml").find("out.mp4"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(own));
    EXPECT_FALSE(std::filesystem::exists(m_data + "/TempMerge")) << "left empty, it goes too";
    EXPECT_TRUE(std::filesystem::exists(other + "/its.png")) << "a second editor's file";
    std::filesystem::remove_all(other);
}

// A start removes what runs that ended without a quit (killed, crashed) left behind, in the work
// folder and in "TempMerge", and nothing of a run still going (a second editor) nor anything else.
TEST_F(MainWndTest, AStartRemovesWhatEndedRunsLeftAndNothingElse)
{
    pid_t ended = 0;
    {
        std::wstring line = L"true";
        STARTUPINFO startup {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process {};
        ASSERT_TRUE(::CreateProcess(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
        ASSERT_EQ(::WaitForSingleObject(process.hProcess, 10000), WAIT_OBJECT_0);
        ::CloseHandle(process.hProcess);
        ::CloseHandle(process.hThread);
        ended = static_cast<pid_t>(process.dwProcessId);
    }
    const std::string running = RunningSessionName();
    const std::string reused = running + "1";  // the id runs, but a process started at another time
    struct Case { std::string name; bool stays; };
    const Case cases[] = {
        { "session-" + std::to_string(ended) + "-12345", false },
        { reused, false },
        { running, true },
        { "session-nine-1", true },  // not a run's name
        { "kept", true },
    };
    const std::string parents[] = { WideToUtf8(platform::PrivateWorkFolder()), m_data + "/TempMerge" };
    for (const std::string& parent : parents) {
        for (const Case& c : cases) {
            std::filesystem::create_directories(parent + "/" + c.name + "/inner");
            WriteFileText(parent + "/" + c.name + "/inner/picture.png", "x");
        }
        WriteFileText(parent + "/notes.txt", "x");
    }
    ASSERT_TRUE(Open().WaitForWorkers(60000));  // the removal runs beside the window's start
    for (const std::string& parent : parents) {
        for (const Case& c : cases) {
            SCOPED_TRACE(parent + "/" + c.name);
            EXPECT_EQ(std::filesystem::exists(parent + "/" + c.name + "/inner/picture.png"), c.stays);
            std::filesystem::remove_all(parent + "/" + c.name);
        }
        EXPECT_TRUE(std::filesystem::exists(parent + "/notes.txt"));
        std::filesystem::remove(parent + "/notes.txt");
    }
}
