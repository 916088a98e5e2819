// What every export job shares besides the runner and its output's claim (media/OutputClaim.h):
// the history entry of a finished export, random digits for temporary names, and showing a result.

#include <ctime>

#include "base/FileHelpers.h"
#include "base/StringHelpers.h"
#include "base/WorkNameRandom.h"
#include "editor/mainwnd/MainWnd.h"
#include "media/CommandText.h"
#include "platform/Windows.h"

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
