// The main window's start-up hook: it runs once, inside the window's creation, after the skin is
// built and before the window is first shown. No step reports a failure or stops the steps after it.
// Programs and libraries beside the editor are found in the program folder (never the current
// folder, which dialogs change); files the editor writes go to the per-user folders of
// base/UserFolders.h.
// Three costly steps wait so that the window shows sooner: the program icon (decoded at every size
// its file holds, and sent to the desktop whole) and the warm-up of the preview engine follow the
// window's first paint, and the HTTP helper library is loaded when a download first needs it.

#include <tinyxml.h>

#include "base/FileHelpers.h"
#include "base/StringHelpers.h"
#include "base/UserFolders.h"
#include "editor/mainwnd/ControlAccess.h"
#include "editor/mainwnd/MainWnd.h"
#include "editor/mainwnd/OutputName.h"
#include "editor/mainwnd/TextFile.h"
#include "media/PlayerUI.h"
#include "media/WorkFiles.h"
#include "platform/Windows.h"
#include "platform/system/System.h"
#include "ui/core/DPI.h"

namespace {

constexpr UINT kIconResource = 108;
constexpr int kDesktopFolder = 0x10;  // CSIDL_DESKTOPDIRECTORY
constexpr int kWarmUpMs = 100;

std::wstring SpecialFolder(int csidl)
{
    wchar_t buffer[MAX_PATH] = {};
    if (!::SHGetSpecialFolderPathW(nullptr, buffer, csidl, FALSE))
        return {};
    return buffer;
}

std::wstring WithSeparator(const std::wstring& folder)
{
    return folder.empty() ? folder : JoinPath(folder, L"");
}

// The attribute "attribute1" of the document's first node's last child, or empty.
std::wstring SavedOutputFolder(const std::wstring& path)
{
    std::string bytes;
    if (!ReadWholeFile(path, bytes))
        return {};
    TiXmlDocument document;
    document.Parse(Utf8FromFileBytes(bytes).c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (document.Error())
        return {};
    const TiXmlNode* first = document.FirstChild();
    while (first && first->ToDeclaration())
        first = first->NextSibling();
    if (first == nullptr)
        return {};
    const char* value = nullptr;
    for (const TiXmlNode* child = first->FirstChild(); child; child = child->NextSibling()) {
        const TiXmlElement* element = child->ToElement();
        value = element ? element->Attribute("attribute1") : nullptr;
    }
    return value ? WideFromUtf8(value) : std::wstring();
}

}  // namespace

void CMainWnd::InitWindow()
{
    KillProcessesByName(L"ffmpeg.exe", L"");
    if (m_strAppFolder.empty())
        m_strAppFolder = WithSeparator(FolderOfOwnCode());
    if (m_strDataFolder.empty())
        m_strDataFolder = WithSeparator(UserFolderPath(UserFolder::kData));
    if (GetOsVersionClass() == 1) {
        m_strEncoder = L"ffmpeg.exe";
        m_bLegacyEncoder = 1;
    } else {
        m_bLegacyEncoder = 0;
        // Quoted: the program folder may hold blanks, and command lines start with the encoder.
        m_strEncoder = (L"\"" + JoinPath(JoinPath(m_strAppFolder, L"Encoder"), L"ffmpeg.exe") + L"\"").c_str();
        m_strEncoderExtra = L" -max_muxing_queue_size 34500 ";
    }
    SetUiTaskWindow(m_hWnd);
    m_hWindowDC = ::GetDC(m_hWnd);
    ::SetWindowLong(m_hWnd, GWL_STYLE, ::GetWindowLong(m_hWnd, GWL_STYLE) & ~WS_MAXIMIZEBOX);
    MainWindowHandle = m_hWnd;
    NoteWindowOrigin();
    BindControls();

    SIZE workArea {};
    GetWorkAreaSize(workArea);
    m_nDpi = static_cast<int>(SkinUI::DpiThatFits(SkinUI::CDPI::GetMainMonitorDPI(), kTallestWindow, workArea));
    m_pm.SetDPI(m_nDpi);
    m_nPreviewHeight = m_pm.GetDPIObj()->Scale(360);
    m_nPreviewWidth = m_pm.GetDPIObj()->Scale(977);
    ::DragAcceptFiles(m_hWnd, TRUE);
    m_probe.RegisterFormats();

    m_account = std::make_unique<AccountClient>(m_hWnd, false);
    m_pAccount = m_account.get();
    m_pAccount->Init("tmqrx");
    std::wstring version = AnsiToWide(GetExeVersion(m_strAppFolder + L"Quillmoor.exe"));
    if (version.empty())  // the program file has no ".exe" here
        version = AnsiToWide(GetExeVersion(m_strAppFolder + L"Quillmoor"));
    m_pAccount->SetVersionInfo(version);
    if (SkinUI::CControlUI* label = m_pm.FindControl(L"VideoVersion"))
        label->SetText(FormatWide(L"当前版本：%s", version.c_str()).c_str());

    CreateWorkFolders();
    CenterWindow();
    StartWorker([this] { LoadHistory(); });  // the file's lock may be the other editor's for a while
    ScreenScale = static_cast<float>((workArea.cx - 416) / 608.0);
    LoadOutputFolder();
}

void CMainWnd::CreateWorkFolders()
{
    // What a run that ended without a quit (killed, crashed) left goes now, beside the window's
    // start (a large folder takes a while); a running editor's stays.
    StartWorker([parents = WorkFolderParents()] { RemoveEndedSessionFolders(parents); });
    // This run's captures go into its own work folder; it and every other folder, log and data
    // alike, is made by whoever first writes into it, never empty ahead.
    m_strTempFolder = SessionWorkFolderPath();
    m_pAccount->SetLogPath(UserFolderPath(UserFolder::kLog));
}

std::vector<std::wstring> CMainWnd::WorkFolderParents() const
{
    return { platform::PrivateWorkFolder(), JoinPath(m_strDataFolder, L"TempMerge") };
}

LRESULT CMainWnd::PaintThenWarmUp(WPARAM wParam, LPARAM lParam)
{
    const LRESULT result = WindowImplBase::HandleMessage(WM_PAINT, wParam, lParam);
    m_bWarmUpStarted = true;
    SetIcon(kIconResource);
    if (!m_bShutDown)
        StartWorker([this, preview = control_access::WeakPlayerOf(m_pVideoCutPlayer)] { WarmUpPlayer(preview); });
    return result;
}

void CMainWnd::WarmUpPlayer(const std::weak_ptr<CAVPlayer>& cutPreview)
{
    const std::shared_ptr<CAVPlayer> player = cutPreview.lock();
    if (player == nullptr || m_bClosing)
        return;
    // The clip stands in only while no file has been asked of the cut preview, so that a file
    // dropped or loaded meanwhile is never replaced or stopped by it.
    CAVPlayer& preview = *player;
    CAVPlayer::Media clip;
    clip.path = WideToUtf8(m_strAppFolder + L"Loading.mp4");
    clip.firstAskOnly = true;
    const unsigned open = preview.AskOpen(std::move(clip));
    if (!preview.WaitForOpen(open))
        return;
    SleepUnlessClosing(kWarmUpMs);
    preview.StopOpen(open);
}

void CMainWnd::LoadOutputFolder()
{
    m_strOutFolder = SavedOutputFolder(OutputFolderSettingsPath());
    // A folder the export dialog would refuse (a backslash in a name) is no folder the user chose.
    if (m_strOutFolder.empty() || HoldsNameBackslash(m_strOutFolder))
        m_strOutFolder = JoinPath(SpecialFolder(kDesktopFolder), L"Tessaly");
}

std::wstring CMainWnd::ConfigFolder() const
{
    return JoinPath(m_strDataFolder, L"Config");
}

std::wstring CMainWnd::OutputFolderSettingsPath() const
{
    return JoinPath(ConfigFolder(), L"VideoConvert.xml");
}

std::string CMainWnd::GetExeVersion(const std::wstring& path)
{
    DWORD handle = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &handle);
    if (size == 0)
        return {};
    std::vector<unsigned char> block(size);
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!::GetFileVersionInfoW(path.c_str(), handle, size, block.data())
        || !::VerQueryValueW(block.data(), L"\\", reinterpret_cast<LPVOID*>(&info), &length) || info == nullptr)
        return {};
    return WideToAnsi(FormatWide(L"%d.%d.%d.%d", HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS),
                                 HIWORD(info->dwFileVersionLS), LOWORD(info->dwFileVersionLS)));
}
