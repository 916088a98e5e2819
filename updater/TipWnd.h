#pragma once
#include "updater/EditorProcesses.h"
#include "updater/UpdateInfo.h"
#include "ui/core/WindowImplBase.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class UpdateWorker;

namespace SkinUI {
class CButtonUI;
class CLabelUI;
class CProgressUI;
class CRichEditUI;
class CVerticalLayoutUI;
}

// The update dialog: the installed and the offered version, the change log, and one action row
// where "update" (download with an UpdateWorker), the progress bar and "reboot" take turns. When
// the download is complete and checked, the dialog waits 3 seconds and applies the archive on a
// job thread; "reboot" then stops the running editor and starts the new one, on a job thread too.
//
// Rules: the entry point creates it with new, sets every field before Create and runs it
// modally; OnFinalMessage deletes it. Everything runs on the UI thread except the download
// worker, which the dialog owns and which posts its reports to the dialog, and the apply job,
// and the reboot jobs, which work on copies of what they need and only post their results back.
// The UI thread never waits for any of them: a worker let go is stopped and kept, and it and
// every job are waited for at the window's last message, when they have long ended. The dialog
// can be closed (the close button, Escape or the desktop) at any moment but two: closing ends a
// running download, while the apply job runs the dialog refuses to close, so the installation
// ends either fully old or fully new, and while the reboot job runs it stays until the new editor
// is started. A download or an apply that fails says so in the dialog and offers
// "update" again. The keyboard: the action on show ("update", later "reboot") has the focus, so
// Return and Space press it; Escape is "later", as the close button; the change log takes no
// focus. Only an archive ("zip") update is ever offered here: installers are not run on this
// system.
class TipWnd : public SkinUI::WindowImplBase {
public:
    TipWnd();
    ~TipWnd() override;

    void SetUrl(const std::string& url) { m_url = url; }
    void SetTempDir(const std::wstring& folder) { m_tempDir = folder; }
    void SetDownloadPath(const std::wstring& path) { m_downloadPath = path; }
    void SetInstallDir(const std::wstring& folder) { m_installDir = folder; }
    void SetUpdateType(const std::wstring& type) { m_updateType = type; }
    void SetExePath(const std::wstring& path) { m_exePath = path; }
    void SetChangeLog(const std::map<int, std::string>& lines) { m_changeLog = lines; }
    void SetProductCode(const std::wstring& code) { m_productCode = code; }
    void SetCurrentVersion(const std::wstring& version) { m_currentVersion = version; }
    void SetUpdateVersion(const std::wstring& version) { m_updateVersion = version; }
    // The installation has an interrupted update that cannot be settled: the dialog says that the
    // update cannot be applied, and why, and offers nothing but closing.
    void SetBlocked(bool blocked) { m_blocked = blocked; }

    // The timer that starts the apply job 3 s after the download completed. Control timers take
    // window timer ids 0..239, so this one lies outside that range.
    static constexpr UINT_PTR kApplyTimer = 0x4032;
    // The timer that fills in the change log once the window is shown.
    static constexpr UINT_PTR kNotesTimer = 0x4033;

protected:
    const wchar_t* GetWindowClassName() const override;
    void OnFinalMessage(HWND hWnd) override;
    void InitWindow() override;
    void OnClick(SkinUI::TNotifyUI& msg) override;
    SkinUI::CUIString GetSkinFileName() override;
    SkinUI::CControlUI* CreateControl(const wchar_t* pstrClass) override;
    LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override;
    LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

private:
    void ShowBlocked();
    void StartDownload();
    void OnDownloadProgress(int percent);
    void OnDownloadFailed();
    void OnTimer(UINT_PTR id, bool& bHandled);
    // error: the apply's last error when it failed (ERROR_ACCESS_DENIED: the folder cannot be written).
    void OnApplyResult(bool applied, DWORD error);
    // "reboot" after a success; after a failure "update" again, with what failed said above it.
    // The worker is let go.
    void ShowResult(bool applied, const wchar_t* failure = L"");
    void OnDpiChanged(WPARAM wParam, LPARAM lParam);
    void Reboot();
    static void RebootJob(HWND dialog, std::string editorPath, FileIdentity formerEditor, std::wstring exePath);
    void ShowState(bool update, bool progress, bool reboot);
    void DropWorker();
    static void ApplyUpdateJob(HWND dialog, std::wstring archive, std::wstring tempDir, std::wstring installDir,
                               std::wstring updateType);

    std::string m_url;
    std::wstring m_downloadPath, m_tempDir, m_installDir, m_updateType, m_exePath;
    std::map<int, std::string> m_changeLog;
    std::unique_ptr<UpdateWorker> m_worker;  // reports to this window
    std::vector<std::unique_ptr<UpdateWorker>> m_droppedWorkers;  // stopped; they end with the dialog
    SkinUI::CButtonUI* m_closeButton { nullptr };
    SkinUI::CButtonUI* m_updateButton { nullptr };
    SkinUI::CButtonUI* m_rebootButton { nullptr };
    SkinUI::CRichEditUI* m_content { nullptr };
    SkinUI::CLabelUI* m_currentVersionLabel { nullptr };
    SkinUI::CLabelUI* m_updateVersionLabel { nullptr };
    SkinUI::CLabelUI* m_logo { nullptr };
    SkinUI::CLabelUI* m_productName { nullptr };
    SkinUI::CControlUI* m_progressRow { nullptr };
    SkinUI::CLabelUI* m_status { nullptr };
    SkinUI::CProgressUI* m_progress { nullptr };
    int m_baseDpi { 96 };
    int m_currentDpi { 96 };
    bool m_downloadComplete { false };
    bool m_applying { false };
    bool m_rebooting { false };
    bool m_blocked { false };
    std::wstring m_productCode, m_currentVersion, m_updateVersion;
    int32_t m_lastDpiChange { -1 };
    std::vector<std::thread> m_jobs;  // apply and reboot jobs; each ends once it has posted its result
    FileIdentity m_editorBeforeApply;  // the running editor's file, moved aside by the apply
};

// Hands the dialog's skin archive (resource "ZIP" 131) to the framework; false when the program
// has none.
bool LoadUpdaterSkin();
