// Small operations of the main window that pages, jobs and handlers share: folder listings, clock
// texts, font lists, the cut page's end time, the window's size per page and the overlay pair.

#include <cwchar>

#include "base/StringHelpers.h"
#include "editor/mainwnd/MainWnd.h"
#include "editor/mainwnd/PageMedia.h"
#include "platform/GdiPlus.h"
#include "platform/Windows.h"
#include "ui/core/DPI.h"

// Reads the text as whole seconds in base 10; text that does not start with a number reads as 0.
std::wstring CMainWnd::FormatDuration(std::wstring seconds)
{
    return ClockText(std::wcstoll(seconds.c_str(), nullptr, 10));
}

// Appends to `list` without clearing it and returns the list's whole size, earlier entries
// included. With `folders` set, only folders are listed, otherwise only files. `oneLevelDeeper`
// goes down exactly one level, because the inner call passes false. Example: a folder holding
// a.mp4 and sub/b.mp4, with folders false, lists both files but nothing below sub.
int CMainWnd::ListFolderFiles(const std::wstring& folder, std::vector<std::wstring>& list, bool folders,
                              bool oneLevelDeeper)
{
    WIN32_FIND_DATAW entry {};
    HANDLE search = ::FindFirstFileW(JoinPath(folder, L"*.*").c_str(), &entry);
    // An unreadable folder adds nothing, so the returned count stays what the caller already had.
    if (search == INVALID_HANDLE_VALUE)
        return static_cast<int>(list.size());
    do {
        // Skipping these keeps the deeper call from listing the folder itself or its parent.
        if (::wcscmp(entry.cFileName, L".") == 0 || ::wcscmp(entry.cFileName, L"..") == 0)
            continue;
        const std::wstring path = JoinPath(folder, entry.cFileName);
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (folders)
                list.push_back(path);
            if (oneLevelDeeper)
                ListFolderFiles(path, list, folders, false);
        } else if (!folders) {
            list.push_back(path);
        }
    } while (::FindNextFileW(search, &entry));
    ::FindClose(search);
    return static_cast<int>(list.size());
}

std::wstring CMainWnd::ListInstalledFonts()
{
    Gdiplus::InstalledFontCollection collection;
    const INT count = collection.GetFamilyCount();
    std::vector<Gdiplus::FontFamily> families(static_cast<size_t>(count));
    INT found = 0;
    // `found` may come back below `count`, so only `found` families are read.
    collection.GetFamilies(count, families.data(), &found);
    std::wstring names;
    for (INT i = 0; i < found; ++i) {
        WCHAR name[LF_FACESIZE] = {};
        families[static_cast<size_t>(i)].GetFamilyName(name);
        // Names are joined by commas with none trailing; no installed families gives an empty
        // text.
        if (i > 0)
            names += L",";
        names += name;
    }
    return names;
}

void CMainWnd::CloseOverlayWindows()
{
    // Both closes are posted rather than sent, and the frame's is queued ahead of the cover's.
    if (m_cutPage.overlays.m_hConceal)
        ::PostMessage(m_cutPage.overlays.m_hConceal, WM_CLOSE, 0, 0);
    if (m_cutPage.overlays.m_hCover)
        ::PostMessage(m_cutPage.overlays.m_hCover, WM_CLOSE, 0, 0);
}

void CMainWnd::SetCutEndToDuration()
{
    const std::pair<SkinUI::CControlUI*, const wchar_t*> starts[] = {
        { m_pstartHour, L"00" }, { m_pstartMinute, L"00" }, { m_pstartsecound, L"00" }, { m_pstartmillsecond, L"000" } };
    for (const auto& [edit, text] : starts)
        if (edit)
            edit->SetText(text);
    const std::vector<std::wstring> parts = ClockParts(m_cutPage.DurationClock());
    // Without a three-part clock, only the start fields are reset and the end fields keep their
    // text.
    if (parts.size() != 3)
        return;  // no file's length to show
    SkinUI::CControlUI* ends[] = { m_pOVertHour, m_pOVerMinute, m_pOVersecound };
    for (int i = 0; i < 3; ++i)
        if (ends[i])
            ends[i]->SetText(parts[static_cast<size_t>(i)].c_str());
    // The millisecond field shows the last three digits, e.g. 83450 gives "450"; a count of three
    // digits or fewer is shown whole.
    const std::wstring ms = FormatWide(L"%lld", static_cast<long long>(m_cutPage.m_nCutDurationMs.count()));
    if (m_pOVermillsecond)
        m_pOVermillsecond->SetText((ms.size() > 3 ? ms.substr(ms.size() - 3) : ms).c_str());
}

BOOL CMainWnd::ResizeForPage(int height)
{
    RECT rc {};
    ::GetWindowRect(m_hWnd, &rc);
    SkinUI::CDPI* dpi = m_pm.GetDPIObj();
    // The window keeps its top-left corner and is 1024 logical pixels wide; at 150% scaling that
    // is 1536.
    return ::SetWindowPos(m_hWnd, nullptr, rc.left, rc.top, dpi->Scale(1024), dpi->Scale(height), SWP_SHOWWINDOW);
}
