// The main window's file and folder choosers, answered by the desktop-dialog test hook.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <unistd.h>

#include "MainWndFixture.h"
#include "base/FileHelpers.h"
#include "editor/mainwnd/DialogCallbacks.h"
#include "platform/CommDlg.h"

namespace {

class MainWndChoosersTest : public MainWndFixture {
protected:
    // Installs a hook that ignores the command it is given, hands `output` back as the dialog's
    // printed text and returns `exitCode`. In these tests 0 is a choice and a nonzero code a
    // cancel. Both values are captured by copy, so the hook outlives this call.
    void Answer(int exitCode, std::string output)
    {
        platform::SetDesktopDialogHook([exitCode, output](const std::vector<std::string>&, std::string& out) {
            out = output;
            return exitCode;
        });
    }
    // The hook is cleared before the base teardown, so no later test receives this test's scripted
    // answer.
    void TearDown() override
    {
        platform::SetDesktopDialogHook(nullptr);
        MainWndFixture::TearDown();
    }
    // Copies the window's collected paths into wide strings, so EXPECT_EQ can compare them with
    // literal vectors and print them on failure.
    std::vector<std::wstring> Chosen()
    {
        std::vector<std::wstring> paths;
        for (const SkinUI::CUIString& path : m_window->m_vecChosenFiles)
            paths.emplace_back(path.GetData());
        return paths;
    }
};

}  // namespace

TEST_F(MainWndChoosersTest, MediaFilesAreAppendedInOrderAndCancelKeepsThem)
{
    CMainWnd& w = Open();
    char before[4096] = {};
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    // The trailing newline of the dialog's output is not part of the path.
    Answer(0, "/v/a.mp4\n");
    EXPECT_EQ(std::wstring(w.ChooseMediaFiles(true).GetData()), L"/v/a.mp4");
    // Several choices come back as one line split at "///". All three are appended after
    // "/v/a.mp4", and the last of them, "/c d.mkv", is what the call returns.
    Answer(0, "/a.mp4///b.mp4///c d.mkv\n");
    EXPECT_EQ(std::wstring(w.ChooseMediaFiles(true).GetData()), L"/c d.mkv");
    EXPECT_EQ(Chosen(), (std::vector<std::wstring> { L"/v/a.mp4", L"/a.mp4", L"/b.mp4", L"/c d.mkv" }));
    // A cancel returns an empty string and leaves the four collected paths as they were.
    Answer(1, "");
    EXPECT_TRUE(w.ChooseMediaFiles(true).IsEmpty());
    EXPECT_EQ(Chosen().size(), 4u);
    Answer(0, "/v/one.mp4\n");
    EXPECT_EQ(std::wstring(w.ChooseMediaFiles(false).GetData()), L"/v/one.mp4");
    EXPECT_EQ(Chosen().size(), 4u) << "a single choice is returned, not collected";
    char after[4096] = {};
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(before, after);
}

// The open-file dialog of the pages and lists offers every file they take, an HDV tape's ".m2t"
// among them, and nothing else: one list serves the dialog and the pages.
TEST_F(MainWndChoosersTest, TheMediaChooserOffersWhatThePagesAndListsTake)
{
    CMainWnd& w = Open();
    std::vector<std::string> asked;
    // Records the whole command line and answers 1, a cancel, because only the arguments passed to
    // the dialog matter here.
    platform::SetDesktopDialogHook([&asked](const std::vector<std::string>& command, std::string&) {
        asked = command;
        return 1;
    });
    for (const bool multiple : { true, false }) {
        asked.clear();
        w.ChooseMediaFiles(multiple);
        std::string filter;
        for (const std::string& argument : asked)
            if (argument.rfind("--file-filter=", 0) == 0)
                filter = argument;
        // Each pattern as the dialog matches it, without regard to case: "*.m2t" is "*.[mM]2[tT]".
        std::string expected;
        // Builds the expected filter tail. Each ';'-separated pattern gets a leading space, and
        // each letter becomes a bracket of itself and its upper case. For example, "*.m2t;*.avi"
        // gives " *.[mM]2[tT] *.[aA][vV][iI]".
        const std::string patterns = WideToUtf8(VideoFilePatterns());
        for (size_t start = 0, end = 0; start < patterns.size(); start = end + 1) {
            end = patterns.find(';', start);
            expected += " ";
            for (char c : patterns.substr(start, end - start))
                expected += std::isalpha(static_cast<unsigned char>(c)) ? std::string("[") + c + static_cast<char>(std::toupper(c)) + "]"
                                                                         : std::string(1, c);
        }
        EXPECT_NE(filter.find(" | "), std::string::npos) << filter;
        // Adding 2 to the position of " | " keeps the space after the bar, which matches the space
        // `expected` puts before its first pattern.
        EXPECT_EQ(filter.substr(filter.find(" | ") + 2), expected);
        // The space after the pattern also means at least one more pattern must follow ".m2t" in
        // the filter.
        EXPECT_NE(filter.find("*.[mM]2[tT] "), std::string::npos) << "no HDV tapes offered: " << filter;
        EXPECT_TRUE(IsVideoFileName(L"/v/tape.M2T"));
    }
}

TEST_F(MainWndChoosersTest, AChosenFolderGivesEveryFileBelowItWithoutChangingTheWorkingFolder)
{
    CMainWnd& w = Open();
    // Files sit at three depths, so only a walk that descends into every subfolder finds all
    // three.
    const std::string root = FreshFolder("clips");
    std::filesystem::create_directories(root + "/inner/deeper");
    for (const char* file : { "/a.mp4", "/inner/b.mkv", "/inner/deeper/c.avi" })
        WriteFileText(root + file, "x");
    char before[4096] = {};
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    Answer(0, root + "\n");
    w.ChooseFolder();
    std::vector<std::wstring> chosen = Chosen();
    // Sorted, so the check does not depend on the order in which the walk lists the files.
    std::sort(chosen.begin(), chosen.end());
    const std::wstring base = AnsiToWide(root);
    EXPECT_EQ(chosen, (std::vector<std::wstring> { base + L"/a.mp4", base + L"/inner/b.mkv", base + L"/inner/deeper/c.avi" }));
    char after[4096] = {};
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(before, after);
    // A cancelled folder choice adds nothing: the three files from the first choice remain.
    Answer(1, "");
    w.ChooseFolder();
    EXPECT_EQ(Chosen().size(), 3u);
}

namespace {

LRESULT PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return ::DefWindowProc(hwnd, msg, wParam, lParam); }

// Registers the class on every call, then turns the box into a position plus width and height for
// CreateWindowEx.
HWND PlainWindow(DWORD style, RECT box, HWND owner = nullptr)
{
    WNDCLASSEXW wc {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = L"ChooserPlainWnd";
    ::RegisterClassEx(&wc);
    return ::CreateWindowEx(0, L"ChooserPlainWnd", L"", style, box.left, box.top, box.right - box.left,
                            box.bottom - box.top, owner, nullptr, nullptr, nullptr);
}

}  // namespace

// The colour dialog's hook, with one of our own windows standing in for the desktop's chooser:
// right edge at the button's left, centred on it and 200 pixels higher; on the button's right when
// the left would leave the screen; never outside the work area.
TEST(ColorDialogHookTest, PlacesTheDialogBesideItsButtonOnTheScreen)
{
    namespace hl = platform::headless;
    ASSERT_TRUE(hl::Use());
    // A 1600x1000 monitor with 40 pixels taken off the bottom leaves a 1600x960 work area.
    hl::SetMonitors({ { 0, 0, 1600, 1000 } }, 40);  // work area 1600x960
    // The destructor restores the 1920x1080 monitor even when an ASSERT ends the test early.
    struct ScreenBack {
        ~ScreenBack() { hl::SetMonitors({ { 0, 0, 1920, 1080 } }); }
    } screenBack;
    struct Case {
        POINT owner;
        RECT button;  // in the owner's client coordinates
        POINT want;   // the 300x200 dialog's top-left on the screen
    } cases[] = {
        { { 100, 400 }, { 500, 300, 540, 330 }, { 300, 415 } },
        { { 100, 400 }, { 100, 300, 140, 330 }, { 240, 415 } },   // left of the screen: beside its right
        { { 100, 50 }, { 500, 20, 540, 50 }, { 300, 0 } },        // above the screen: at its top
        { { 100, 800 }, { 500, 400, 540, 430 }, { 300, 760 } },   // below the work area: its bottom
    };
    // First case traced: the button's screen box starts at 600,700 and its middle is at y 715. Its
    // left edge minus the dialog's 300 width gives x 300. Centring the 200-high dialog gives top
    // 615, and 200 pixels higher gives 415. In the second case 200-300 is off the screen, so x
    // becomes 100+140=240. In the last case a top of 915 would end below 960, so the top becomes
    // 960-200=760.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "button at " << c.button.left << "," << c.button.top);
        // A frameless popup, so the button's client coordinates are offsets from the window's own
        // corner.
        HWND owner = PlainWindow(WS_POPUP | WS_VISIBLE, { c.owner.x, c.owner.y, c.owner.x + 800, c.owner.y + 500 });
        HWND dialog = PlainWindow(WS_POPUP | WS_VISIBLE, { 0, 0, 300, 200 }, owner);
        ASSERT_TRUE(owner && dialog);
        SkinUI::CControlUI button;
        button.SetPos(c.button, false);
        CHOOSECOLORW cc {};
        cc.lStructSize = sizeof cc;
        cc.hwndOwner = owner;
        // The hook finds the button it places the dialog against through lCustData.
        cc.lCustData = reinterpret_cast<LPARAM>(&button);
        EXPECT_EQ(ColorDialogHook(dialog, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(&cc)), 0u);
        RECT placed {};
        ::GetWindowRect(dialog, &placed);
        EXPECT_EQ(placed.left, c.want.x);
        EXPECT_EQ(placed.top, c.want.y);
        EXPECT_EQ(placed.right - placed.left, 300) << "the size is kept";
        EXPECT_EQ(ColorDialogHook(dialog, WM_PAINT, 0, reinterpret_cast<LPARAM>(&cc)), 0u) << "other messages: nothing";
        cc.lCustData = 0;
        ::SetWindowPos(dialog, nullptr, 7, 7, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        ColorDialogHook(dialog, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(&cc));
        ::GetWindowRect(dialog, &placed);
        EXPECT_EQ(placed.left, 7) << "without a button the dialog stays where it is";
        // Under DefWindowProc, WM_CLOSE destroys the window, which is what the IsWindow check
        // below relies on.
        EXPECT_TRUE(CloseWindowCallback(dialog, 0)) << "an enumeration goes on";
        EXPECT_FALSE(::IsWindow(dialog)) << "WM_CLOSE reached it";
        ::DestroyWindow(owner);
    }
}
