// What every export job shares besides the runner: output names that never overwrite a file, the
// history entry of a finished export, random digits for temporary names, and showing a result.
//
// An output name is claimed, not just checked: the job creates the file, empty, before its encoder
// runs, and only a creation that nobody else's file stood in the way of counts. So two jobs, or two
// editors, that want one name at once get two names, and an encoder only ever writes over the
// job's own claim. A job that ends without a usable output removes its claim like any broken file.
// The claim is the first thing an export writes into the output folder, so that is when a folder
// not there yet is made (the default one on a fresh account, or a chosen one removed since).

#include <ctime>

#include "base/FileHelpers.h"
#include "base/StringHelpers.h"
#include "base/WorkNameRandom.h"
#include "editor/mainwnd/MainWnd.h"
#include "media/CommandText.h"
#include "platform/Windows.h"

std::wstring CMainWnd::MakeUniqueOutputPath(const std::wstring& path)
{
    const size_t separator = path.find_last_of(L"\\/");
    const std::wstring folder = separator == std::wstring::npos ? path : path.substr(0, separator);
    const std::wstring fileName = separator == std::wstring::npos ? path : path.substr(separator + 1);
    const size_t dot = fileName.rfind(L'.');
    const std::wstring name = dot == std::wstring::npos ? fileName : fileName.substr(0, dot);
    const std::wstring extension = dot == std::wstring::npos ? L"" : fileName.substr(dot);
    if (separator != std::wstring::npos)
        CreateFolderWithParents(folder);
    std::wstring candidate = path;
    for (int n = 1; !ClaimOutputName(candidate); ++n)
        candidate = JoinPath(folder, FormatWide(L"%s(%d)%s", name.c_str(), n, extension.c_str()));
    return candidate;
}

bool CMainWnd::ClaimOutputName(const std::wstring& path)
{
    HANDLE claim = ::CreateFile(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (claim != INVALID_HANDLE_VALUE) {
        ::CloseHandle(claim);
        return true;
    }
    // Only a name that is taken sends us on to the next; a folder that cannot be written fails the
    // job's encoder, which reports it.
    const DWORD error = ::GetLastError();
    return error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS;
}

SkinUI::CUIString CMainWnd::MakeUniqueOutputPathUI(const SkinUI::CUIString& path)
{
    return SkinUI::CUIString(MakeUniqueOutputPath(path.GetData()).c_str());
}

void CMainWnd::RecordHistoryEntry(const std::wstring& sourcePath, const std::wstring& outputPath)
{
    const std::time_t seconds = std::time(nullptr);
    std::tm now {};
    localtime_r(&seconds, &now);
    std::wstring sourceName = sourcePath, sourceExt, outputName = outputPath, outputExt;
    SplitFileNameW(sourceName, sourceExt);
    SplitFileNameW(outputName, outputExt);

    HistoryRecord record;
    {
        std::lock_guard lock(m_historyLock);
        m_historyItem.date = FormatWide(L"%d-%d-%d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
        m_historyItem.sourceName = FormatWide(L"%s.%s", sourceName.c_str(), sourceExt.c_str());
        m_historyItem.outputName = FormatWide(L"%s.%s", outputName.c_str(), outputExt.c_str());
        m_historyItem.sourcePath = sourcePath;
        m_historyItem.outputPath = outputPath;
        record = m_historyItem;
    }
    // Written at once: a crash later in the run keeps this export in the history.
    ChangeHistory([record](std::vector<HistoryRecord>& history) { history.insert(history.begin(), record); });
}

SkinUI::CUIString CMainWnd::RandomDigits(int count)
{
    return SkinUI::CUIString(WorkNameRandomDigits(count).c_str());
}

void CMainWnd::ShowOutputInFileManager(const std::wstring& path)
{
    const std::wstring parameters = L" /select, \"" + EncoderPath(path) + L"\"";
    ::ShellExecute(nullptr, L"open", L"explorer", parameters.c_str(), nullptr, SW_SHOWDEFAULT);
}
