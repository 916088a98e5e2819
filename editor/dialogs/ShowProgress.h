#pragma once
// The progress window of a running page export: every 200 ms it shows the main window's job
// percentage as a bar and as "%.2f%", and it offers cancel, on which it opens with its focus shown:
// Return cancels, as the window shows before anything is pressed.
//
// Threads and ownership: the launcher owns the object (on its stack or in a unique_ptr around
// ShowModal) and runs it modally on the UI thread; the window does not delete itself. The job
// never touches the object: it closes the window by posting WM_CLOSE to its handle
// (CMainWnd::CloseProgressWindow), and since handles are never reused, a close that comes after
// a cancel finds no window and does nothing. The user closing the window (Escape, Alt+F4, the
// desktop's close) cancels, as its close button does. Cancel stops the job it shows through that job's own
// stop, which ends that job's encoder too; other exports (GIF and clip rows, a later page export)
// keep running. The process's current directory is never changed.

#include <string>

#include "media/JobStop.h"
#include "platform/WinTypes.h"
#include "ui/core/WindowImplBase.h"

class CMainWnd;

class CShowProgress : public SkinUI::WindowImplBase {
public:
    static constexpr UINT_PTR kRefreshTimer = 1121;
    static constexpr UINT kRefreshMs = 200;

    // stop: the stop of the job this window shows.
    CShowProgress(CMainWnd* mainWnd, JobStop stop);

    // What a tick shows: the bar value (the percentage truncated) and the text "%.2f%".
    int BarValue() const;
    std::wstring PercentText() const;

    // "cancel" and "closebtn": stops the job this window shows (its flag first, then its encoder,
    // so the job never takes the stopped encoder's end for a finished run).
    void Cancel();

    const wchar_t* GetWindowClassName() const override;
    void InitWindow() override;
    void OnClick(SkinUI::TNotifyUI& msg) override;

protected:
    SkinUI::CUIString GetSkinFileName() override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override;

private:
    void ShowPercent();
    // What "cancel", "closebtn" and the user's close of the window (Escape, Alt+F4) do.
    void CancelAndClose();

    CMainWnd* m_pMainWnd;
    JobStop m_stop;
    SkinUI::CControlUI* m_pProgressBar { nullptr };
    SkinUI::CControlUI* m_pPercentLabel { nullptr };
};
