// The export settings dialog from its real skin on the headless display: what it stores in the
// main window's export settings, the settings file it writes, and the texts it refuses.
#include "editor/dialogs/VideoPup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "DialogTestSupport.h"
#include "EditorTestSupport.h"
#include "base/StringHelpers.h"
#include "editor/dialogs/MessageWnd.h"
#include "editor/mainwnd/MainWnd.h"
#include "editor/mainwnd/OutputName.h"
#include "media/OutputClaim.h"
#include "platform/CommDlg.h"
#include "ui/controls/ComboUI.h"
#include "ui/controls/RichEditUI.h"

namespace hl = platform::headless;

// The dialog keeps the name as typed; its export writes the file the one rule for names a drive
// refuses makes of it, as a GIF row's and a split part's are.
TEST(VideoPupTexts, TypedNamesAreWrittenByTheOneRuleAndSizesEven)
{
    struct NameCase {
        std::wstring typed, written;
    };
    const NameCase names[] = {
        { L"片段 1", L"片段 1.mp4" },
        { L"", L"无名称.mp4" },
        { L"rec 12:00:00", L"rec 12_00_00.mp4" },
        { L"merge:1", L"merge_1.mp4" },
        { L"../../etc/passwd", L"_.._etc_passwd.mp4" },
        { L"a:b*c?d\"e<f>g|h\\i", L"a_b_c_d_e_f_g_h_i.mp4" },
        { L"  ..  ", L"无名称.mp4" },
        { L".hidden.", L"hidden.mp4" },
        { std::wstring(300, L'y'), std::wstring(300, L'y') + L".mp4" },  // never cut: "Open" refuses it whole
    };
    for (const NameCase& c : names) {
        EXPECT_EQ(OutputFileName(c.typed, L"mp4"), c.written) << WideToUtf8(c.typed);
        EXPECT_EQ(OutputFileName(c.typed, L"mp4"), SafeOutputName(c.typed, L"无名称") + L".mp4");
    }

    struct SizeCase {
        std::wstring typed, stored;
    };
    const SizeCase sizes[] = {
        { L"1279", L"1280" }, { L"720", L"720" }, { L"", L"1920" }, { L"0", L"1920" },
        { L"abc", L"1920" }, { L"12ab", L"12" }, { L"0007", L"8" }, { L"9999", L"10000" },
    };
    for (const SizeCase& c : sizes)
        EXPECT_EQ(CVideoPup::EvenSizeText(c.typed, L"1920"), c.stored) << WideToUtf8(c.typed);
}

namespace {

class VideoPupTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(hl::Use());
        ASSERT_TRUE(InstallLinkedSkins());
        m_data = FreshFolder("pupdata");
        FreshFolder("pupdata/Config");
        m_main.m_strDataFolder = AnsiToWide(m_data) + L"/";
        // Folders in the scratch folder: an export could write there (they need not exist yet).
        m_oldOut = m_data + "/old/out";
        m_main.m_strOutFolder = AnsiToWide(m_oldOut);
        m_main.m_exportInfo.name = L"clip";
        platform::SetDesktopDialogHook([this](const std::vector<std::string>& command, std::string& output) {
            m_dialogs.push_back(command);
            output = m_chosenFolder;
            return m_chosenFolder.empty() ? 1 : 0;
        });
    }
    void TearDown() override
    {
        platform::SetDesktopDialogHook(nullptr);
        hl::PumpMessages();
    }
    std::string SettingsFile() const { return m_data + "/Config/VideoConvert.xml"; }

    // Opens the dialog, lets `act` work on it, then runs it modally to its result.
    template <class Act>
    UINT Run(const std::wstring& mode, Act act)
    {
        CVideoPup dialog(&m_main, mode);
        EXPECT_NE(dialog.CreateOwned(nullptr), nullptr);
        hl::PumpMessages();
        act(dialog.GetPaintManager());  // what it queues is handled by the dialog's own loop
        return dialog.ShowModal();
    }
    static void Select(SkinUI::CPaintManagerUI& pm, const wchar_t* combo, int index)
    {
        static_cast<SkinUI::CComboUI*>(pm.FindControl(combo)->GetInterface(L"Combo"))->SelectItem(index);
    }

    CMainWnd m_main;
    std::string m_data;
    std::string m_oldOut;
    std::string m_chosenFolder;
    std::vector<std::vector<std::string>> m_dialogs;
};

}  // namespace

TEST_F(VideoPupTest, AutomaticSizeSurvivesFolderChangeEmptyNameAndTyping)
{
    const std::string chosen = m_data + "/Видео 🎬/出口";  // outside GBK
    m_chosenFolder = chosen + "\n";
    const UINT result = Run(L"", [](SkinUI::CPaintManagerUI& pm) {
        pm.FindControl(L"FileName")->SetText(L"");
        pm.FindControl(L"FileName")->SetText(L"新名");
        ClickControl(pm.FindControl(L"Change"));
        hl::PumpMessages();
        pm.FindControl(L"FileName")->SetText(L"");
        ClickControl(pm.FindControl(L"Open"));
    });
    EXPECT_EQ(result, 0u);
    const MediaFileInfo& info = m_main.m_exportInfo;
    EXPECT_EQ(std::wstring(info.width.GetData()), L"") << "automatic: the source's size";
    EXPECT_EQ(std::wstring(info.height.GetData()), L"");
    EXPECT_EQ(std::wstring(info.format.GetData()), L"mp4");
    EXPECT_EQ(info.name, L"");  // as typed: its export writes "无名称.mp4"
    EXPECT_EQ(std::wstring(info.folder.GetData()), AnsiToWide(chosen));
    ASSERT_EQ(m_dialogs.size(), 1u);
    EXPECT_EQ(std::count(m_dialogs[0].begin(), m_dialogs[0].end(), "--filename=" + m_oldOut + "/"), 1)
        << "opens at the current folder";

    ASSERT_TRUE(m_main.WaitForWorkers(60000));  // a worker writes the settings file
    const std::string file = ReadFileText(SettingsFile());
    EXPECT_EQ(file.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"", 0), 0u) << file;
    m_main.m_strOutFolder.clear();
    m_main.LoadOutputFolder();
    EXPECT_EQ(m_main.m_strOutFolder, AnsiToWide(chosen)) << "the folder survives a write and a read";
}

// The custom size fields hold four digits, the longest size the encoder is given.
TEST_F(VideoPupTest, CustomSizeFieldsTakeFourDigits)
{
    Run(L"", [&](SkinUI::CPaintManagerUI& pm) {
        for (const wchar_t* name : { L"Width", L"Height" }) {
            SkinUI::CControlUI* field = pm.FindControl(name);
            ASSERT_NE(field, nullptr);
            auto* edit = static_cast<SkinUI::CRichEditUI*>(field->GetInterface(L"RichEdit"));
            ASSERT_NE(edit, nullptr) << name;
            EXPECT_EQ(edit->GetLimitText(), 4) << name;
        }
        ClickControl(pm.FindControl(L"Open"));
    });
}

TEST_F(VideoPupTest, SizesFromPresetsAndCustomEdits)
{
    struct Case {
        const char* name;
        int firstChoice, secondChoice;  // Resolution items; -1: none
        std::wstring width, height;     // typed into the custom edits
        std::wstring storedWidth, storedHeight;
    };
    const Case cases[] = {
        { "custom odd sizes", 1, -1, L"1279", L"719", L"1280", L"720" },
        { "custom cleared", 1, -1, L"", L"", L"1920", L"1080" },
        { "custom nonsense", 1, -1, L"abc", L"0", L"1920", L"1080" },
        { "preset after custom", 1, 3, L"1279", L"719", L"1280", L"720" },
        { "automatic after preset", 2, 0, L"", L"", L"", L"" },
        { "preset", 4, -1, L"", L"", L"854", L"480" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UINT result = Run(L"", [&](SkinUI::CPaintManagerUI& pm) {
            Select(pm, L"Resolution", c.firstChoice);
            pm.FindControl(L"Width")->SetText(c.width.c_str());
            pm.FindControl(L"Height")->SetText(c.height.c_str());
            if (c.secondChoice >= 0)
                Select(pm, L"Resolution", c.secondChoice);
            EXPECT_EQ(pm.FindControl(L"Width")->IsVisible(), (c.secondChoice < 0 ? c.firstChoice : c.secondChoice) == 1);
            ClickControl(pm.FindControl(L"Open"));
        });
        EXPECT_EQ(result, 0u);
        EXPECT_EQ(std::wstring(m_main.m_exportInfo.width.GetData()), c.storedWidth);
        EXPECT_EQ(std::wstring(m_main.m_exportInfo.height.GetData()), c.storedHeight);
    }
}

TEST_F(VideoPupTest, FormatHostileNameAndTheTrimmedGifMode)
{
    UINT result = Run(L"", [](SkinUI::CPaintManagerUI& pm) {
        Select(pm, L"VideoFormat", 2);
        pm.FindControl(L"FileName")->SetText(L"../out:put?");
        ClickControl(pm.FindControl(L"Open"));
    });
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(std::wstring(m_main.m_exportInfo.format.GetData()), L"mkv");
    EXPECT_EQ(m_main.m_exportInfo.name, L"../out:put?");  // as typed: written as "_out_put_.mkv"

    result = Run(L"gif", [](SkinUI::CPaintManagerUI& pm) {
        EXPECT_FALSE(pm.FindControl(L"Hor1")->IsVisible());
        EXPECT_FALSE(pm.FindControl(L"Hor2")->IsVisible());
        EXPECT_TRUE(pm.FindControl(L"Open")->IsVisible());
        ClickControl(pm.FindControl(L"Open"));
    });
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(m_main.m_exportInfo.name, L"../out:put?") << "the previous name is copied again";
    EXPECT_EQ(std::wstring(m_main.m_exportInfo.folder.GetData()), AnsiToWide(m_oldOut));
}

// The split export pads the format label down (its name field is hidden): in every mode the label
// stays whole in its row, level with its combo.
TEST_F(VideoPupTest, TheFormatLabelStandsBesideItsComboInEveryMode)
{
    for (const wchar_t* mode : { L"", L"SengVideo" }) {
        SCOPED_TRACE(WideToUtf8(mode));
        Run(mode, [](SkinUI::CPaintManagerUI& pm) {
            ::UpdateWindow(pm.GetPaintWindow());
            const RECT label = pm.FindControl(L"ExportFormat")->GetPos();
            const RECT combo = pm.FindControl(L"VideoFormat")->GetPos();
            const RECT row = pm.FindControl(L"Hor1")->GetPos();
            EXPECT_GE(label.top, row.top);
            EXPECT_LE(label.bottom, row.bottom);
            EXPECT_EQ(label.top + label.bottom, combo.top + combo.bottom);
            ClickControl(pm.FindControl(L"Open"));
        });
    }
}

TEST_F(VideoPupTest, CancelledBrowserCloseAndEscapeChangeNothingAndStopNoEncoder)
{
    const std::string saved = "<root><Element1 attribute1=\"" + m_oldOut + "\"/></root>";
    WriteFileText(SettingsFile(), saved);
    STARTUPINFO startup {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION rowEncoder {};
    std::wstring command = L"sleep 30";  // a GIF row's encoder running in the background
    ASSERT_TRUE(::CreateProcess(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &rowEncoder));

    m_chosenFolder.clear();  // the user cancels the folder browser
    const UINT closed = Run(L"", [](SkinUI::CPaintManagerUI& pm) {
        ClickControl(pm.FindControl(L"Change"));
        hl::PumpMessages();
        ClickControl(pm.FindControl(L"closebtn"));
    });
    EXPECT_EQ(closed, 1u);
    EXPECT_EQ(m_main.m_strOutFolder, AnsiToWide(m_oldOut));
    EXPECT_EQ(ReadFileText(SettingsFile()), saved);
    EXPECT_EQ(::WaitForSingleObject(rowEncoder.hProcess, 200), static_cast<DWORD>(WAIT_TIMEOUT)) << "closing stops no encoder";

    const UINT escaped = Run(L"", [](SkinUI::CPaintManagerUI&) { hl::PressKey(VK_ESCAPE); });
    EXPECT_EQ(escaped, 2u);

    ::TerminateProcess(rowEncoder.hProcess, 0);
    ::WaitForSingleObject(rowEncoder.hProcess, 5000);
    ::CloseHandle(rowEncoder.hProcess);
    ::CloseHandle(rowEncoder.hThread);
}

TEST_F(VideoPupTest, SizeEditsTakeDigitsOnlyAndTheNameTakesAnything)
{
    const UINT result = Run(L"", [](SkinUI::CPaintManagerUI& pm) {
        Select(pm, L"Resolution", 1);
        SkinUI::CControlUI* width = pm.FindControl(L"Width");
        width->SetText(L"");
        pm.SetFocus(width);
        for (int key : { int('A'), int('6'), VK_DELETE, int('4') })
            hl::PressKey(key);
        hl::PumpMessages();
        EXPECT_EQ(std::wstring(width->GetText().GetData()), L"64");
        SkinUI::CControlUI* name = pm.FindControl(L"FileName");
        name->SetText(L"");
        pm.SetFocus(name);
        for (int key : { int('A'), int('6') })
            hl::PressKey(key);
        hl::PumpMessages();
        EXPECT_EQ(std::wstring(name->GetText().GetData()), L"a6");
        ClickControl(pm.FindControl(L"Open"));
    });
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(std::wstring(m_main.m_exportInfo.width.GetData()), L"64");
}

// The default folder is shown as the desktop's own path; neither opening the dialog nor its export
// button makes it: the export does, when it first writes there.
TEST_F(VideoPupTest, DefaultFolderIsShownAsANativePathAndMadeOnlyByTheExport)
{
    // Start-up forms "<desktop>/Tessaly"; a saved folder may be drive-rooted. The box shows the
    // desktop's own path, and that is what the export gets.
    m_main.m_strOutFolder.clear();
    m_main.LoadOutputFolder();
    const std::wstring stored = m_main.m_strOutFolder;
    const std::wstring home = AnsiToWide(std::getenv("HOME"));
    const std::wstring shown = home + L"/Desktop/Tessaly";
    EXPECT_EQ(stored, shown);
    std::wstring box;
    const UINT result = Run(L"", [&](SkinUI::CPaintManagerUI& pm) {
        box = pm.FindControl(L"Dircte")->GetText().GetData();
        ClickControl(pm.FindControl(L"Open"));
    });
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(box, shown);
    EXPECT_EQ(std::wstring(m_main.m_exportInfo.folder.GetData()), shown);
    EXPECT_FALSE(::PathIsDirectoryW(shown.c_str())) << "the default folder was made before anything was written";
    {
        OutputClaim claim;
        ASSERT_TRUE(claim.Claim(shown + L"/clip.mp4"));
        EXPECT_TRUE(::PathIsDirectoryW(shown.c_str())) << "the export's first write makes it";
    }
    EXPECT_FALSE(::PathIsDirectoryW(shown.c_str())) << "a claim let go unused left the folder it made";
    EXPECT_EQ(m_main.m_strOutFolder, stored) << "what is stored keeps its form";

    m_main.m_strOutFolder = L"C:\\Clips\\出口";
    Run(L"", [&](SkinUI::CPaintManagerUI& pm) {
        box = pm.FindControl(L"Dircte")->GetText().GetData();
        ClickControl(pm.FindControl(L"Open"));
    });
    EXPECT_EQ(box, home + L"/Clips/出口");
}

// "Open" with a folder that an export cannot write into, or a name that its file system cannot take
// with the "(n)" that keeps it from replacing another, says so before any job starts, naming it,
// and the dialog stays; a folder not there yet that can be made, and a long name that fits, go on.
TEST_F(VideoPupTest, AnUnwritableFolderOrATooLongNameIsToldBeforeTheExport)
{
    const std::string notFolder = m_data + "/a file";
    WriteFileText(notFolder, "a file, not a folder");
    const std::string readOnly = m_data + "/read only";
    std::filesystem::create_directories(readOnly);
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const long limit = pathconf(m_data.c_str(), _PC_NAME_MAX);
    ASSERT_GT(limit, 40);
    const auto named = [](long bytes) { return std::wstring(10, L'长') + std::wstring(bytes - 30, L'y'); };
    struct Case {
        const char* what;
        std::string folder;
        std::wstring name;
        const wchar_t* told;  // the notice's start; null: the export goes on
        std::wstring named;   // what the notice names
    };
    std::vector<Case> cases = {
        { "folder under a file", notFolder + "/out", L"clip", L"无法写入导出目录", AnsiToWide(notFolder + "/out") },
        { "a file as the folder", notFolder, L"clip", L"无法写入导出目录", AnsiToWide(notFolder) },
        { "300 characters", m_data + "/out", std::wstring(300, L'y'), L"导出名称太长", std::wstring(24, L'y') + L"…" },
        { "85 three-byte characters", m_data + "/out", std::wstring(85, L'长'), L"导出名称太长", std::wstring(24, L'长') + L"…" },
        { "a long name that fits", m_data + "/out", std::wstring(237, L'y'), nullptr, L"" },
        // An output may need its number, "name(9999).mp4": ten bytes around the name; each "长"
        // takes three. What is written beside it meanwhile fits whatever this fits.
        { "a name at the limit", m_data + "/out", named(limit - 10), nullptr, L"" },
        { "a name a byte over", m_data + "/out", named(limit - 9), L"导出名称太长", std::wstring(10, L'长') + L"yyyyyyyyyyyyyy…" },
        { "a folder not made yet", m_data + "/not yet/made", L"clip", nullptr, L"" },
    };
    if (geteuid() != 0)  // the superuser writes into any folder
        cases.push_back({ "read-only folder", readOnly, L"clip", L"无法写入导出目录", AnsiToWide(readOnly) });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_main.m_strOutFolder = AnsiToWide(c.folder);
        m_main.m_exportInfo.name = L"before";
        m_main.m_exportInfo.folder = L"before";
        std::vector<std::wstring> notices;
        CMessageWnd::SetAnswerer([&notices](const CMessageWnd& box) {
            notices.push_back(box.GetMessageText());
            return 1;
        });
        const UINT result = Run(L"", [&](SkinUI::CPaintManagerUI& pm) {
            pm.FindControl(L"FileName")->SetText(c.name.c_str());
            ClickControl(pm.FindControl(L"Open"));
            hl::PumpMessages();
            if (pm.GetPaintWindow() && ::IsWindow(pm.GetPaintWindow()))
                ClickControl(pm.FindControl(L"closebtn"));
        });
        CMessageWnd::SetAnswerer({});
        if (c.told == nullptr) {
            EXPECT_EQ(result, 0u);
            EXPECT_TRUE(notices.empty());
            EXPECT_EQ(m_main.m_exportInfo.name, c.name);
            EXPECT_FALSE(std::filesystem::exists(c.folder)) << "the dialog made the folder";
            continue;
        }
        EXPECT_EQ(result, 1u) << "the dialog stayed until closed";
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].rfind(c.told, 0), 0u) << WideToUtf8(notices[0]);
        EXPECT_NE(notices[0].find(c.named), std::wstring::npos) << WideToUtf8(notices[0]);
        EXPECT_EQ(m_main.m_exportInfo.name, L"before");
        EXPECT_EQ(std::wstring(m_main.m_exportInfo.folder.GetData()), L"before");
    }
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_all);
}

// A folder picked with "Change" that an export cannot write into is refused, naming it: the dialog,
// the window and the settings file keep the folder they had.
TEST_F(VideoPupTest, APickedFolderThatCannotBeWrittenIsNotKept)
{
    const std::string notFolder = m_data + "/plain file";
    WriteFileText(notFolder, "a file, not a folder");
    // A real folder whose name holds a backslash: the program's paths would read "back/slash".
    const std::string backslash = m_data + "/back\\slash";
    std::filesystem::create_directories(backslash);
    const std::string saved = "<root><Element1 attribute1=\"" + m_oldOut + "\"/></root>";
    for (const std::string& picked : { notFolder + "/inside", backslash }) {
        SCOPED_TRACE(picked);
        WriteFileText(SettingsFile(), saved);
        m_chosenFolder = picked + "\n";
        std::vector<std::wstring> notices;
        CMessageWnd::SetAnswerer([&notices](const CMessageWnd& box) {
            notices.push_back(box.GetMessageText());
            return 1;
        });
        std::wstring shown;
        const UINT result = Run(L"gif", [&](SkinUI::CPaintManagerUI& pm) {
            ClickControl(pm.FindControl(L"Change"));
            hl::PumpMessages();
            shown = pm.FindControl(L"Dircte")->GetText().GetData();
            ClickControl(pm.FindControl(L"Open"));
        });
        CMessageWnd::SetAnswerer({});
        EXPECT_EQ(result, 0u);
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_NE(notices[0].find(AnsiToWide(picked)), std::wstring::npos) << WideToUtf8(notices[0]);
        EXPECT_EQ(shown, AnsiToWide(m_oldOut));
        EXPECT_EQ(m_main.m_strOutFolder, AnsiToWide(m_oldOut));
        EXPECT_EQ(std::wstring(m_main.m_exportInfo.folder.GetData()), AnsiToWide(m_oldOut));
        EXPECT_EQ(ReadFileText(SettingsFile()), saved);
    }
    EXPECT_FALSE(std::filesystem::exists(m_data + "/back")) << "a folder the user never chose was made";
}
