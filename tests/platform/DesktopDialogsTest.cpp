// The desktop's open-file, folder and colour dialogs: the zenity command each one runs and the
// Windows-shaped answer made from what zenity prints.

#include "platform/CommDlg.h"
#include "platform/WinBase.h"
#include "platform/base/Path.h"
#include "platform/headless/HeadlessScreen.h"
#include "platform/window/Zenity.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <utility>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// A Win32 filter: description and pattern strings in pairs, ending with an empty string; the
// trailing semicolon after "*.mkv" adds no pattern to the zenity filter checked below.
const wchar_t kVideoFilter[] = L"Videos\0*.mp4;*.mkv;\0Pictures\0*.png\0";

// Answers every dialog with a prepared exit code and output, and records each command.
class DesktopDialogsTest : public testing::Test {
protected:
    // Every test gets a headless screen, an owner window and a hook that stands in for zenity.
    void SetUp() override
    {
        ASSERT_TRUE(platform::headless::Use());
        WNDCLASSEXW wc {};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = L"DialogOwnerWnd";
        // The class may survive from an earlier test in the same process, which is accepted.
        ASSERT_TRUE(RegisterClassEx(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS);
        m_owner = CreateWindowEx(0, L"DialogOwnerWnd", L"owner", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
        // The hook records the command, notes whether the owner was enabled while the dialog ran,
        // and returns the prepared output and exit code; it captures this, so TearDown removes it.
        platform::SetDesktopDialogHook([this](const std::vector<std::string>& command, std::string& output) {
            m_commands.push_back(command);
            m_ownerEnabledDuringDialog = IsWindowEnabled(m_owner);
            output = m_output;
            return m_exitCode;
        });
    }
    void TearDown() override
    {
        platform::SetDesktopDialogHook(nullptr);
        DestroyWindow(m_owner);
    }

    // Looks only at the latest command, and the argument must occur in it exactly once; with no
    // command at all it is false.
    bool Ran(const std::string& argument) const
    {
        return !m_commands.empty() && std::count(m_commands.back().begin(), m_commands.back().end(), argument) == 1;
    }

    // Every dialog writes into m_buffer, whose whole 512-character capacity is given as nMaxFile.
    OPENFILENAMEW OpenFile(DWORD flags)
    {
        OPENFILENAMEW ofn {};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = m_owner;
        ofn.lpstrTitle = L"请选择要添加的文件:";
        ofn.lpstrFilter = kVideoFilter;
        ofn.lpstrFile = m_buffer;
        ofn.nMaxFile = static_cast<DWORD>(std::size(m_buffer));
        ofn.Flags = flags;
        return ofn;
    }

    HWND m_owner { nullptr };
    std::vector<std::vector<std::string>> m_commands;
    std::string m_output;
    int m_exitCode { 0 };
    BOOL m_ownerEnabledDuringDialog { TRUE };
    wchar_t m_buffer[512] {};
};

constexpr DWORD kSingle = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
// Multiple choice adds OFN_ALLOWMULTISELECT to the single-file flags.
constexpr DWORD kMultiple = kSingle | OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY;

}  // namespace

TEST_F(DesktopDialogsTest, SingleFileComesBackAsItsPathWithNameAndExtensionOffsets)
{
    // zenity's trailing newline does not reach the buffer. "/home/u/My Clips/" is 17 characters,
    // so nFileOffset is 17 and nFileExtension is 17 + 5 = 22, just past the dot of "片段 1.".
    m_output = "/home/u/My Clips/片段 1.MP4\n";
    OPENFILENAMEW ofn = OpenFile(kSingle);
    ofn.lpstrInitialDir = L"/home/u/My Clips";
    ASSERT_TRUE(GetOpenFileNameW(&ofn));
    EXPECT_STREQ(m_buffer, L"/home/u/My Clips/片段 1.MP4");
    EXPECT_STREQ(m_buffer + ofn.nFileOffset, L"片段 1.MP4");
    EXPECT_STREQ(m_buffer + ofn.nFileExtension, L"MP4");
    // Disabled while the dialog runs, enabled again once it returns.
    EXPECT_FALSE(m_ownerEnabledDuringDialog) << "the dialog is modal for its owner";
    EXPECT_TRUE(IsWindowEnabled(m_owner));
    EXPECT_TRUE(Ran("--title=请选择要添加的文件:"));
    // The initial folder is passed with a slash added.
    EXPECT_TRUE(Ran("--filename=/home/u/My Clips/"));
    EXPECT_TRUE(Ran("--file-filter=Videos | *.[mM][pP]4 *.[mM][kK][vV]")) << "patterns match either case, as on Windows";
    EXPECT_TRUE(Ran("--file-filter=Pictures | *.[pP][nN][gG]"));
    EXPECT_FALSE(Ran("--multiple"));
}

namespace {

// The folder and the files of a choice, read as the callers read the buffer: the text before the
// first name's offset (up to its NUL) is the folder, each name up to the empty one joins it.
std::pair<std::wstring, std::vector<std::wstring>> ReadChoice(const wchar_t* buffer, WORD fileOffset)
{
    // The folder ends at fileOffset or at the first NUL, whichever comes first: for one file the
    // path runs past the offset, so it ends at the offset ("/v/"), while for several files the
    // folder's own NUL ends it first ("/v").
    std::wstring folder(buffer, std::min<size_t>(fileOffset, std::wcslen(buffer)));
    // A slash is added only if the folder lacks one, so "/" and "/v/" are not doubled.
    const std::wstring base = !folder.empty() && folder.back() == L'/' ? folder : folder + L'/';
    std::vector<std::wstring> files;
    // Names are NUL-separated, and an empty name ends the list, so the answer must finish with two
    // NULs.
    for (const wchar_t* name = buffer + fileOffset; *name; name += std::wcslen(name) + 1)
        files.push_back(base + name);
    return { folder, files };
}

}  // namespace

TEST_F(DesktopDialogsTest, MultipleChoiceGivesAFolderAndNamesThatJoinToEveryChosenFile)
{
    char here[4096] = {};
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    const std::wstring cwd = platform::ToWidePath(here);
    struct Case {
        std::string output;
        std::wstring folder;
        std::vector<std::wstring> files;
    };
    // The answer's folder is the deepest whole folder shared by every file, so "/v/ab" and "/v/a"
    // share "/v", not "/v/a", and each name is the rest of its path, such as "x/a.mp4".
    const Case cases[] = {
        { "/v/a.mp4\n", L"/v/", { L"/v/a.mp4" } },  // one file: its path
        { "/v/a.mp4///v/b c.mkv\n", L"/v", { L"/v/a.mp4", L"/v/b c.mkv" } },
        { "/v/x/a.mp4///v/y/b.mp4\n", L"/v", { L"/v/x/a.mp4", L"/v/y/b.mp4" } },  // from two folders
        { "/v/ab/a.mp4///v/a/b.mp4\n", L"/v", { L"/v/ab/a.mp4", L"/v/a/b.mp4" } },  // one folder name starts the other
        { "/home/u/a.mp4///media/b.mp4\n", L"/", { L"/home/u/a.mp4", L"/media/b.mp4" } },  // nothing shared but the root
        { "/a.mp4///b.mp4\n", L"/", { L"/a.mp4", L"/b.mp4" } },  // files in the root
        { "/v/a.mp4/////w/b.mp4//\n", L"/", { L"/v/a.mp4", L"/w/b.mp4" } },  // empty entries are no files
        { "clip.mp4//" + std::string(here) + "/b.mp4\n", cwd, { cwd + L"/clip.mp4", cwd + L"/b.mp4" } },  // relative: to the working folder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        // Only the first character is reset, so any unterminated list would run into the '#'
        // characters.
        std::fill(std::begin(m_buffer), std::end(m_buffer), L'#');
        m_buffer[0] = L'\0';
        m_output = c.output;
        OPENFILENAMEW ofn = OpenFile(kMultiple);
        ASSERT_TRUE(GetOpenFileNameW(&ofn));
        const auto [folder, files] = ReadChoice(m_buffer, ofn.nFileOffset);
        EXPECT_EQ(folder, c.folder);
        EXPECT_EQ(files, c.files);
        EXPECT_TRUE(Ran("--multiple"));
        EXPECT_TRUE(Ran("--separator=//"));
    }
    m_output = "//\n";  // nothing usable chosen: as a cancel
    OPENFILENAMEW ofn = OpenFile(kMultiple);
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    // An error code of 0 marks the false return as a cancel rather than a failure.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
}

TEST_F(DesktopDialogsTest, CancelFailureAndShortBufferReturnFalse)
{
    struct Case {
        int exitCode;
        std::string output;
        DWORD bufferSize;
        DWORD error;
    };
    // An exit code of 1 is a cancel with no error, -1 means the program could not run, and an
    // 8-character buffer cannot hold the path.
    const Case cases[] = {
        { 1, "", 512, 0 },                                   // cancelled
        { -1, "", 512, CDERR_INITIALIZATION },              // zenity could not run
        { 0, "/v/a-long-name.mp4\n", 8, FNERR_BUFFERTOOSMALL },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exitCode);
        m_exitCode = c.exitCode;
        m_output = c.output;
        m_buffer[0] = L'\0';
        OPENFILENAMEW ofn = OpenFile(kMultiple);
        ofn.nMaxFile = c.bufferSize;
        EXPECT_FALSE(GetOpenFileNameW(&ofn));
        EXPECT_EQ(CommDlgExtendedError(), c.error);
        // The owner is enabled again on every path out of the dialog, failures included.
        EXPECT_TRUE(IsWindowEnabled(m_owner));
        if (c.error == FNERR_BUFFERTOOSMALL)
            EXPECT_EQ(static_cast<DWORD>(m_buffer[0]), 20u) << "the size needed, as Windows reports it";
        else
            EXPECT_EQ(m_buffer[0], L'\0');
    }
}

namespace {

int SelectStartFolder(HWND browser, UINT msg, LPARAM, LPARAM data)
{
    // TRUE marks data as a path string; data is the start buffer placed in lParam below.
    if (msg == BFFM_INITIALIZED)
        SendMessage(browser, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

}  // namespace

TEST_F(DesktopDialogsTest, FolderBrowserOpensAtTheCallbacksSelectionAndReturnsTheFolder)
{
    // The same buffer is both the start selection and the display name written back on success.
    wchar_t start[MAX_PATH] = L"C:\\";
    BROWSEINFOW info {};
    info.hwndOwner = m_owner;
    info.pszDisplayName = start;
    info.lpszTitle = L"请选择目录";
    info.ulFlags = BIF_NEWDIALOGSTYLE | BIF_EDITBOX;
    info.lpfn = SelectStartFolder;
    info.lParam = reinterpret_cast<LPARAM>(start);
    m_output = "/home/u/输出 folder\n";
    // The dialog answers with an item list; SHGetPathFromIDListW turns it into the path, and the
    // caller frees it with CoTaskMemFree.
    LPITEMIDLIST item = SHBrowseForFolderW(&info);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(Ran("--directory"));
    EXPECT_TRUE(Ran("--title=请选择目录"));
    std::string home = platform::HomeFolder();
    if (home.back() != '/')
        home += '/';
    EXPECT_TRUE(Ran("--filename=" + home)) << "a drive root is the home folder";
    wchar_t path[MAX_PATH] {};
    EXPECT_TRUE(SHGetPathFromIDListW(item, path));
    EXPECT_STREQ(path, L"/home/u/输出 folder");
    EXPECT_STREQ(start, L"输出 folder") << "the display name is the folder's own name";
    CoTaskMemFree(item);

    // An exit code of 1 is a cancel, giving no item, and a null item gives no path.
    m_exitCode = 1;
    EXPECT_EQ(SHBrowseForFolderW(&info), nullptr);
    EXPECT_FALSE(SHGetPathFromIDListW(nullptr, path));
}

TEST_F(DesktopDialogsTest, ColourDialogStartsAtTheColourAndReadsEveryAnswerForm)
{
    struct Case {
        std::string output;
        BOOL chosen;
        COLORREF colour;
    };
    // Three forms are read: rgb(), rgba() with its alpha dropped, and #rrggbb; any other answer
    // returns FALSE and leaves rgbResult at its starting colour.
    const Case cases[] = {
        { "rgb(255,128,0)\n", TRUE, RGB(255, 128, 0) },
        { "rgba(10,20,30,0.5)\n", TRUE, RGB(10, 20, 30) },
        { "#0a141e\n", TRUE, RGB(10, 20, 30) },
        { "rgb(300,0,0)\n", FALSE, RGB(1, 2, 3) },  // out of range: nothing changes
        { "blue\n", FALSE, RGB(1, 2, 3) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        m_output = c.output;
        CHOOSECOLORW cc {};
        COLORREF custom[16] {};
        cc.lStructSize = sizeof cc;
        cc.hwndOwner = m_owner;
        cc.rgbResult = RGB(1, 2, 3);
        cc.lpCustColors = custom;
        // CC_RGBINIT makes the starting colour 1,2,3 the dialog's first colour, which is passed as
        // --color.
        cc.Flags = CC_RGBINIT | CC_ENABLEHOOK;
        EXPECT_EQ(ChooseColorW(&cc), c.chosen);
        EXPECT_EQ(cc.rgbResult, c.colour);
        EXPECT_TRUE(Ran("--color=rgb(1,2,3)"));
        EXPECT_TRUE(Ran("--title=owner")) << "the chooser carries its owner's title";
    }
}

TEST_F(DesktopDialogsTest, WithoutHookTheHeadlessDisplayCancels)
{
    // With the hook removed, the headless display cancels without running anything and reports no
    // error.
    platform::SetDesktopDialogHook(nullptr);
    OPENFILENAMEW ofn = OpenFile(kSingle);
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_TRUE(m_commands.empty());
}

TEST(ZenityRunner, ReportsExitCodeAndOutputOfTheProgram)
{
    ASSERT_TRUE(platform::headless::Use());  // the runner serves the thread's messages meanwhile
    std::string output;
    // printf fills %s with "/v/c.mp4", so the output is the two paths joined by "//", and its exit
    // code 0 is returned.
    EXPECT_EQ(platform::RunZenity({ "printf", "/v/a b.mp4//%s\\n", "/v/c.mp4" }, &output), 0);
    EXPECT_EQ(output, "/v/a b.mp4///v/c.mp4\n");
    EXPECT_EQ(platform::RunZenity({ "false" }), 1);
    // 1 is the program's own exit code; -1 means the program could not be started.
    EXPECT_EQ(platform::RunZenity({ "/nonexistent/zenity" }), -1);
}

// The window that asked goes while its dialog shows (the program quitting): the dialog goes with
// it and counts as cancelled, rather than keeping the program until someone answers it.
TEST(ZenityRunner, ADialogEndsWithTheWindowThatAskedForIt)
{
    ASSERT_TRUE(platform::headless::Use());
    constexpr UINT kGo = WM_USER + 1;
    WNDCLASSEXW wc {};
    wc.cbSize = sizeof wc;
    // Destroys its own window when kGo arrives.
    wc.lpfnWndProc = [](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg == kGo)
            DestroyWindow(hwnd);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    };
    wc.lpszClassName = L"GoingOwnerWnd";
    ASSERT_TRUE(RegisterClassEx(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS);
    HWND owner = CreateWindowEx(0, L"GoingOwnerWnd", L"owner", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    PostMessage(owner, kGo, 0, 0);  // served by the runner while the dialog shows
    // sleep would last a minute; the call returns 1, a cancel, once the posted kGo has destroyed
    // its owner.
    EXPECT_EQ(platform::RunZenity({ "sleep", "60" }, nullptr, owner), 1);
    EXPECT_FALSE(IsWindow(owner));
}

// GTK refuses the dialogs' Chinese titles outside a UTF-8 locale, so a program started with no
// locale must still hand its dialogs one; a locale the user chose is left alone.
TEST(ZenityRunner, TheDialogAlwaysRunsInAUtf8Locale)
{
    ASSERT_TRUE(platform::headless::Use());
    // want is what LC_ALL holds inside the child, printed by the shell command below.
    struct Case { const char* lcAll; const char* lang; const char* want; };
    const Case cases[] = {
        { nullptr, nullptr, "C.UTF-8" },            // started with env -i: no locale at all
        { nullptr, "C", "C.UTF-8" },                // a locale that cannot hold the titles
        { nullptr, "de_DE.UTF-8", "" },             // the user's own UTF-8 locale stays
        { "zh_CN.utf8", nullptr, "zh_CN.utf8" },
    };
    // All three variables are saved and unset, so only each case's values are in play, and
    // restored afterwards.
    std::vector<std::pair<std::string, std::string>> saved;
    for (const char* name : { "LC_ALL", "LC_CTYPE", "LANG" }) {
        const char* value = std::getenv(name);
        saved.emplace_back(name, value ? value : "");
        unsetenv(name);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "LC_ALL=" << (c.lcAll ? c.lcAll : "-") << " LANG=" << (c.lang ? c.lang : "-"));
        c.lcAll ? setenv("LC_ALL", c.lcAll, 1) : unsetenv("LC_ALL");
        c.lang ? setenv("LANG", c.lang, 1) : unsetenv("LANG");
        std::string output;
        EXPECT_EQ(platform::RunZenity({ "sh", "-c", "printf %s \"$LC_ALL\"" }, &output), 0);
        EXPECT_EQ(output, c.want);
    }
    for (const auto& [name, value] : saved)
        value.empty() ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str(), 1);
}
