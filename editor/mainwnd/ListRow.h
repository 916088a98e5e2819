#pragma once
// The rows of the merge, GIF and multi-clip lists as records. Each row the user adds is one record
// under an id no other row of the session has, and the record holds every fact of the row: its
// file, the file's measure and thumbnail once they have come, the GIF's output name and rate, the
// clip's saved sub-page settings, and the row's controls. The controls show the record, launches
// copy from it, and nothing reads a fact back from a control. A late result (a measure, a
// thumbnail) finds its row by id, and is dropped when the row has gone.
//
// A row exists from the moment its file is added, and counts for every export of its list from
// then on: an export of the list waits until each row is listed (measured and pictured).
// UI thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/mainwnd/EditingRecords.h"
#include "editor/mainwnd/PageMedia.h"
#include "editor/mainwnd/TicketSlot.h"
#include "media/MeasuredSource.h"
#include "ui/core/ControlUI.h"

enum class RowPage { Merge, Gif, Clip };
using RowId = unsigned;

// The row's controls, found once when the row is built from its skin; null where the row's skin
// has no such control. The list owns them with the row.
struct RowControls {
    SkinUI::CControlUI* row = nullptr;        // the list element
    SkinUI::CControlUI* fill = nullptr;       // "ProGress": the export's progress across the row
    SkinUI::CControlUI* picture = nullptr;    // "strPicture": the thumbnail
    SkinUI::CControlUI* doneMark = nullptr;   // the finished mark on the thumbnail
    SkinUI::CControlUI* aspectHolder = nullptr;  // "HorVideo"
    SkinUI::CControlUI* muteHolder = nullptr;    // carries the "mute" mark
    SkinUI::CControlUI* title = nullptr;
    SkinUI::CControlUI* format = nullptr;     // "Geshi"
    SkinUI::CControlUI* duration = nullptr;   // "Video_Time"
    SkinUI::CControlUI* size = nullptr;       // "Size"
    SkinUI::CControlUI* resolution = nullptr;
    // GIF rows: the output's name (renamed in place), size, length and rate.
    SkinUI::CControlUI* outputName = nullptr;
    SkinUI::CControlUI* outputSize = nullptr;
    SkinUI::CControlUI* outputLength = nullptr;
    SkinUI::CControlUI* rate = nullptr;
    // GIF and clip rows: remove, export, open, the progress box with its percentage, the failure note.
    SkinUI::CControlUI* remove = nullptr;
    SkinUI::CControlUI* exportButton = nullptr;
    SkinUI::CControlUI* open = nullptr;
    SkinUI::CControlUI* progressBox = nullptr;
    SkinUI::CControlUI* percent = nullptr;
    SkinUI::CControlUI* failure = nullptr;
    // Clip rows: the four sub-page buttons (subtitles, watermark, cover, music).
    SkinUI::CControlUI* subPages[4] {};
    // Merge rows: the connectors above and below the row, and the move buttons.
    SkinUI::CControlUI* upper[2] {};
    SkinUI::CControlUI* lower[2] {};
    SkinUI::CControlUI* down = nullptr;
    SkinUI::CControlUI* up = nullptr;
};

// The row's controls in a row built from its page's skin and added to its list.
RowControls BindRowControls(SkinUI::CControlUI* row, RowPage page);

struct RowMeasure {
    MediaDetails details;
    MeasuredSource source;  // where its streams start and end, for the exports
};

struct ListRow {
    RowId id = 0;
    RowPage page = RowPage::Merge;
    std::wstring path;
    std::wstring name;       // the file's name without folder and extension
    std::wstring extension;  // lower case, without the dot
    std::optional<RowMeasure> measure;  // none while the file is read
    bool pictured = false;              // its thumbnail is made
    std::wstring picture;               // the thumbnail, a work picture of this session
    ThumbnailSize fitted;
    TicketSlot thumbnail;               // the thumbnail asked for the row's present file
    // GIF rows.
    std::wstring gifTag;       // "Gif%d"; the GIF export finds the row's view by it
    std::wstring outputName;   // the GIF's name: the file's, or what the user renamed it to
    std::wstring outputRate;   // the chosen frame rate; empty keeps the file's
    // Clip rows: what the sub-pages saved, and when, in save order across the list.
    std::optional<ClipRecord> clip;
    unsigned clipSaved = 0;
    RowControls controls;

    bool Listed() const { return measure.has_value() && pictured; }
    // The measure's facts; empty texts (or false) while the file is read.
    std::wstring DurationMs() const;
    std::wstring Width() const;
    std::wstring Height() const;
    std::wstring FrameRate() const;
    std::wstring Resolution() const;  // "WxH", as the exports take the size
    // The picture's width as it is shown, its pixels square (the thumbnail's and a GIF's shape);
    // 0 while the file is read.
    long ShownWidth() const;
    bool Mute() const;
    double Aspect() const;  // display aspect, 0 when unknown
    // The clip's record: the one its sub-pages saved, or a fresh one of the row's file.
    ClipRecord ClipRecordOrNew() const;
};

// One list page's rows in list order.
class RowRecords {
public:
    using Rows = std::vector<std::unique_ptr<ListRow>>;

    // A new row of the file at the end of the list, with an id of its own.
    ListRow& Add(RowPage page, const std::wstring& path);
    ListRow* Find(RowId id) const;
    ListRow* FindByPath(const std::wstring& path) const;
    ListRow* FindByTag(const std::wstring& gifTag) const;
    // The row whose controls hold `control` (the row itself or anything inside it).
    ListRow* FindByControl(const SkinUI::CControlUI* control) const;
    void Remove(RowId id);
    void Clear() { m_rows.clear(); }
    // Moves the row by `step` places; a move past either end leaves the order as it is.
    bool Move(RowId id, int step);
    int IndexOf(RowId id) const;
    bool AllListed() const;
    bool Empty() const { return m_rows.empty(); }
    size_t Size() const { return m_rows.size(); }
    Rows::const_iterator begin() const { return m_rows.begin(); }
    Rows::const_iterator end() const { return m_rows.end(); }

    // The list's "export all" pressed while rows were read: its button's name, until it goes on,
    // and the button's own text, which it shows again then.
    std::wstring waitingExport;
    std::wstring exportText;

private:
    Rows m_rows;
};
