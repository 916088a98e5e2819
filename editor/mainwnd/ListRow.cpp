/*
 * Finds a list row's controls in its skin and keeps one list page's rows as owned records in list
 * order. BindRowControls looks controls up by name, and by child position where the skin leaves
 * them unnamed; which ones it fills depends on the row's page. ListRow's accessors read the
 * measure once it has come and give empty text, zero or false before then. RowRecords hands out
 * ids from a counter shared by every list, and finds, removes, reorders and checks rows by linear
 * scans.
 */
#include "editor/mainwnd/ListRow.h"

#include <algorithm>
#include <atomic>
#include <cwchar>

#include "base/StringHelpers.h"
#include "media/CommandText.h"
#include "ui/core/ContainerUI.h"

namespace {

// Shared by every RowRecords; Add pre-increments it, so the first id is 1 and no added row keeps
// the default id 0.
std::atomic<RowId> NextRowId { 0 };

SkinUI::CControlUI* Named(SkinUI::CControlUI* row, const wchar_t* name)
{
    // A null row, or one without the container interface, gives null instead of failing.
    auto* box = row ? static_cast<SkinUI::CContainerUI*>(row->GetInterface(L"Container")) : nullptr;
    return box ? box->FindSubControl(name) : nullptr;
}

SkinUI::CControlUI* Child(SkinUI::CControlUI* control, int index)
{
    auto* box = control ? static_cast<SkinUI::IContainerUI*>(control->GetInterface(L"IContainer")) : nullptr;
    return box ? box->GetItemAt(index) : nullptr;
}

SkinUI::CControlUI* Parent(SkinUI::CControlUI* control)
{
    return control ? control->GetParent() : nullptr;
}

}  // namespace

RowControls BindRowControls(SkinUI::CControlUI* row, RowPage page)
{
    RowControls c;
    c.row = row;
    c.fill = Named(row, L"ProGress");
    c.picture = Named(row, L"strPicture");
    c.aspectHolder = Named(row, L"HorVideo");
    c.title = Named(row, L"title");
    c.format = Named(row, L"Geshi");
    c.duration = Named(row, L"Video_Time");
    c.size = Named(row, L"Size");
    c.resolution = Named(row, L"resolution");
    if (page == RowPage::Merge) {
        // The connectors and the mark holder have no names: the row skin fixes their places.
        SkinUI::CControlUI* info = Parent(Parent(c.title));
        SkinUI::CControlUI* middle = Child(row, 4);
        // Merge rows carry the mute mark at child 3, clip rows at child 2.
        c.muteHolder = Child(row, 3);
        c.upper[0] = Child(Parent(c.title), 0);
        c.upper[1] = Child(middle, 0);
        c.lower[0] = Child(info, 3);
        c.lower[1] = Child(middle, 2);
        c.remove = Named(row, L"CloseList");
        c.down = Named(row, L"Down");
        c.up = Named(row, L"up");
        return c;
    }
    // Only GIF and clip rows reach here; the progress box is the percentage's parent, so it is
    // null whenever the percentage is.
    c.doneMark = Child(c.aspectHolder, 1);
    c.failure = Named(row, L"QQService");
    c.percent = Named(row, L"TranProgress");
    c.progressBox = Parent(c.percent);
    if (page == RowPage::Gif) {
        c.outputName = Named(row, L"ptransfrom_name");
        c.outputSize = Named(row, L"transform_Video_Time");
        c.outputLength = Named(row, L"transform_resolution");
        c.rate = Named(row, L"GifRate");
        c.remove = Named(row, L"CloseGifList");
        c.exportButton = Named(row, L"VideoGIF");
        c.open = Named(row, L"GifOpen");
        return c;
    }
    c.muteHolder = Child(row, 2);
    c.remove = Named(row, L"CloseVideoAdd");
    c.exportButton = Named(row, L"OptimizeStart");
    c.open = Named(row, L"Open");
    // Same order as RowControls::subPages: subtitles, watermark, cover, music.
    const wchar_t* const subPages[] = { L"VideoZimu", L"VideoWater", L"VideoCover", L"AddMusic" };
    for (int i = 0; i < 4; ++i)
        c.subPages[i] = Named(row, subPages[i]);
    return c;
}

std::wstring ListRow::DurationMs() const
{
    return measure ? measure->details.durationMs : std::wstring();
}

std::wstring ListRow::Width() const
{
    return measure ? measure->details.width : std::wstring();
}

std::wstring ListRow::Height() const
{
    return measure ? measure->details.height : std::wstring();
}

std::wstring ListRow::FrameRate() const
{
    return measure ? measure->details.frameRate : std::wstring();
}

std::wstring ListRow::Resolution() const
{
    // Width "1920" and height "1080" give "1920x1080".
    return measure ? FormatWide(L"%sx%s", Width().c_str(), Height().c_str()) : std::wstring();
}

long ListRow::ShownWidth() const
{
    // The width text is parsed in base 10, so non-numeric text counts as 0; the leading :: calls
    // the free function, not this member.
    return measure ? ::ShownWidth(std::wcstol(Width().c_str(), nullptr, 10), measure->source.streams) : 0;
}

bool ListRow::Mute() const
{
    return measure && measure->details.noAudio != 0;
}

double ListRow::Aspect() const
{
    // Text such as "1.777" gives 1.777; text that does not parse gives 0.
    return measure ? std::wcstod(measure->details.aspect.c_str(), nullptr) : 0;
}

ClipRecord ListRow::ClipRecordOrNew() const
{
    if (clip)
        return *clip;
    // A fresh record carries only the row's path.
    ClipRecord fresh;
    fresh.path = path.c_str();
    return fresh;
}

ListRow& RowRecords::Add(RowPage page, const std::wstring& path)
{
    auto row = std::make_unique<ListRow>();
    row->id = ++NextRowId;
    row->page = page;
    row->path = path;
    m_rows.push_back(std::move(row));
    return *m_rows.back();
}

ListRow* RowRecords::Find(RowId id) const
{
    for (const auto& row : m_rows)
        if (row->id == id)
            return row.get();
    return nullptr;
}

ListRow* RowRecords::FindByPath(const std::wstring& path) const
{
    for (const auto& row : m_rows)
        if (row->path == path)
            return row.get();
    return nullptr;
}

ListRow* RowRecords::FindByTag(const std::wstring& gifTag) const
{
    for (const auto& row : m_rows)
        if (!gifTag.empty() && row->gifTag == gifTag)
            return row.get();
    return nullptr;
}

ListRow* RowRecords::FindByControl(const SkinUI::CControlUI* control) const
{
    // Walks from the control up through its parents; the nearest ancestor that is some row's
    // element decides.
    for (; control != nullptr; control = control->GetParent())
        for (const auto& row : m_rows)
            if (row->controls.row == control)
                return row.get();
    return nullptr;
}

void RowRecords::Remove(RowId id)
{
    // An unknown id removes nothing; the record is freed, so pointers Find returned for it are
    // left dangling.
    m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(), [id](const auto& row) { return row->id == id; }),
                 m_rows.end());
}

int RowRecords::IndexOf(RowId id) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i]->id == id)
            return static_cast<int>(i);
    return -1;
}

bool RowRecords::Move(RowId id, int step)
{
    // With three rows and the row at index 2, step +1 gives 3, past the end, so false; step -1
    // swaps indexes 2 and 1.
    const int from = IndexOf(id), to = from + step;
    if (from < 0 || to < 0 || to >= static_cast<int>(m_rows.size()))
        return false;
    // A swap, not a shift: step 2 from index 0 exchanges rows 0 and 2 and leaves row 1 in place.
    std::swap(m_rows[static_cast<size_t>(from)], m_rows[static_cast<size_t>(to)]);
    return true;
}

bool RowRecords::AllListed() const
{
    // An empty list counts as all listed.
    return std::all_of(m_rows.begin(), m_rows.end(), [](const auto& row) { return row->Listed(); });
}
