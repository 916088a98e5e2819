// The export history file "Config\History.xml" in the per-user data folder: one top-level element
// per export, newest first, "root0" being the newest. Two editors on one account share it, so no
// editor writes the file from its own memory: every change (an export recorded, the list cleared)
// is made to the list in memory at once and, by a worker, under the file's lock, to what the file
// holds then, written as UTF-8 through a temporary file. One write at a time (m_historyWriteLock),
// each taking every change not written yet, in order. Neither a crash nor the other editor loses
// what was written; files of older versions in the GBK code page are still read.

#include <algorithm>

#include <tinyxml.h>

#include "base/FileHelpers.h"
#include "base/StringHelpers.h"
#include "editor/mainwnd/MainWnd.h"
#include "editor/mainwnd/TextFile.h"
#include "platform/Windows.h"

namespace {

struct HistoryField {
    const char* element;
    const char* attribute;
    std::wstring HistoryRecord::*field;
};

constexpr HistoryField kHistoryFields[] = {
    { "Element0", "Data", &HistoryRecord::date },
    { "Element1", "oriFile", &HistoryRecord::sourceName },
    { "Element2", "OutFile", &HistoryRecord::outputName },
    { "Element3", "OriPath", &HistoryRecord::sourcePath },
    { "Element4", "OutPath", &HistoryRecord::outputPath },
};

HistoryRecord ReadRecord(const TiXmlElement& element)
{
    HistoryRecord record;
    for (const TiXmlElement* child = element.FirstChildElement(); child; child = child->NextSiblingElement()) {
        for (const HistoryField& field : kHistoryFields) {
            if (child->ValueStr() != field.element)
                continue;
            const char* value = child->Attribute(field.attribute);
            record.*field.field = value ? WideFromUtf8(value) : std::wstring();
        }
    }
    return record;
}

bool SameRecord(const HistoryRecord& a, const HistoryRecord& b)
{
    for (const HistoryField& field : kHistoryFields)
        if (a.*field.field != b.*field.field)
            return false;
    return true;
}

enum class HistoryText { kBroken, kNoElement, kRecords };

// The records of the file's text; kBroken for text that does not parse (an empty file included).
HistoryText ParseHistory(const std::string& bytes, std::vector<HistoryRecord>& records)
{
    TiXmlDocument document;
    document.Parse(Utf8FromFileBytes(bytes).c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (document.Error())
        return HistoryText::kBroken;
    if (!document.FirstChildElement())
        return HistoryText::kNoElement;
    for (const TiXmlElement* element = document.FirstChildElement(); element; element = element->NextSiblingElement())
        records.push_back(ReadRecord(*element));
    return HistoryText::kRecords;
}

std::string PrintHistory(const std::vector<HistoryRecord>& history)
{
    if (history.empty())
        return {};
    TiXmlDocument document;
    document.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));  // the document owns its nodes
    for (size_t i = 0; i < history.size(); ++i) {
        auto* root = new TiXmlElement(("root" + std::to_string(i)).c_str());
        document.LinkEndChild(root);
        for (const HistoryField& field : kHistoryFields) {
            auto* child = new TiXmlElement(field.element);
            child->SetAttribute(field.attribute, Utf8FromWide(history[i].*field.field).c_str());
            root->LinkEndChild(child);
        }
    }
    TiXmlPrinter printer;
    document.Accept(&printer);
    return printer.Str();
}

}  // namespace

std::wstring CMainWnd::HistoryFilePath() const
{
    return JoinPath(ConfigFolder(), L"History.xml");
}

void CMainWnd::LoadHistory()
{
    if (m_strDataFolder.empty())
        return;
    std::lock_guard writing(m_historyWriteLock);  // a change made meanwhile is written after this
    const std::wstring path = HistoryFilePath();
    ExclusiveFileLock fileLock(path);  // an element-less file is deleted only while no one writes it
    std::string bytes;
    if (!ReadWholeFile(path, bytes))
        return;
    std::vector<HistoryRecord> records;
    switch (ParseHistory(bytes, records)) {
    case HistoryText::kBroken:
        return;
    case HistoryText::kNoElement:
        ::DeleteFileW(path.c_str());
        return;
    case HistoryText::kRecords:
        break;
    }
    std::lock_guard lock(m_historyLock);
    for (const HistoryChange& pending : m_historyPending)  // what this run recorded comes first
        pending(records);
    m_vecHistory = std::move(records);
}

bool CMainWnd::SaveHistory()
{
    std::lock_guard writing(m_historyWriteLock);
    std::vector<HistoryChange> changes;
    {
        std::lock_guard lock(m_historyLock);
        changes = m_historyPending;
    }
    if (m_strDataFolder.empty())
        return false;  // before start-up there is no folder to keep the history in
    CreateFolderWithParents(ConfigFolder());  // it may have been removed while the program ran
    const std::wstring path = HistoryFilePath();
    ExclusiveFileLock fileLock(path);
    std::string bytes;
    std::vector<HistoryRecord> merged;
    if (!fileLock.IsHeld() || !ReadFileOrNothing(path, bytes)) {
        printf("History: cannot lock or read %ls; the change is written with the next one\n", path.c_str());
        return false;
    }
    ParseHistory(bytes, merged);  // a broken file holds nothing worth keeping
    for (const HistoryChange& change : changes)
        change(merged);
    if (!ReplaceFileContents(path, PrintHistory(merged))) {
        printf("History: cannot write %ls\n", path.c_str());
        return false;
    }
    std::lock_guard lock(m_historyLock);
    m_historyPending.erase(m_historyPending.begin(), m_historyPending.begin() + static_cast<long>(changes.size()));
    for (const HistoryChange& pending : m_historyPending)  // made while this was written
        pending(merged);
    m_vecHistory = std::move(merged);  // other editors' exports included
    return true;
}

void CMainWnd::ChangeHistory(HistoryChange change)
{
    {
        std::lock_guard lock(m_historyLock);
        change(m_vecHistory);
        m_historyPending.push_back(std::move(change));
    }
    // The file's lock may be held for seconds by the other editor: the window does not wait for it.
    StartWorker([this] {
        bool unsaved = false;
        {
            std::lock_guard lock(m_historyLock);
            unsaved = !m_historyPending.empty();  // an earlier worker may have written this change
        }
        if (unsaved)
            SaveHistory();
    });
}

void CMainWnd::ClearHistory()
{
    // Only what this window showed goes: an export another editor recorded since stays.
    ChangeHistory([shown = HistorySnapshot()](std::vector<HistoryRecord>& history) {
        for (const HistoryRecord& record : shown) {
            const auto found = std::find_if(history.begin(), history.end(),
                                            [&record](const HistoryRecord& r) { return SameRecord(r, record); });
            if (found != history.end())
                history.erase(found);
        }
    });
}
