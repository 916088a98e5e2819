#pragma once
// The open clip's edit: what a sub-page of the multi-clip page works on while it is open. It is
// made from the clip's row when the sub-page opens and dropped when the sub-page closes (saved or
// left), so nothing of one row's edit reaches the next row's. The main window holds at most one
// (CMainWnd::m_clipEdit); every field starts from the row, or from its default here, never from
// what an earlier edit left. UI thread only.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "editor/mainwnd/EditingRecords.h"
#include "editor/mainwnd/TicketSlot.h"
#include "platform/WinTypes.h"

namespace SkinUI {
class CControlUI;
}

// The music sub-page's placement fields and volumes, written a moment after the page opens:
// the clip's saved placement, or 00:00:00.0 to the given end.
struct MusicPlacement {
    bool hasSaved = false;
    int clipVolume = 100;
    int musicVolume = 100;
    std::vector<std::wstring> texts;  // start hours, minutes, seconds, tenths, then the end's four
};

struct ClipEditSession {
    int clipSubPage = 0;                       // ClipEntryKind of the open sub-page
    unsigned clipRow = 0;                      // the clip's row (RowId); 0 for none
    std::wstring clipVideoPath;
    std::chrono::milliseconds clipDuration { 0 };  // as probed when the row was made; 0 unknown
    std::wstring clipVideoWidth, clipVideoHeight;  // picture size texts; empty when unknown
    // The timeline the sub-page's markers answer to: the page key the drag handles read, and the
    // end marker's right-most x at 100 %. None on the sub-pages without markers.
    const wchar_t* pageKey = nullptr;
    int endHandleLimit = 0;
    // The clip's picture on the sub-page's preview, where its overlay lies.
    int subPagePicWidth = 0;
    int subPagePicHeight = 0;

    // Subtitle sub-page: the item being composed, the items filed, or the subtitle file taken in
    // their place; which of the two times the user changed last; the preview's time the layer shows.
    TextItem defaultTextItem;
    std::vector<TextItem> textItems;
    std::wstring subtitleFilePath;
    bool startChangedLast = true;
    std::chrono::milliseconds previewTime { 0 };

    // A replacement video read on a worker. A late read whose ticket no longer stands here is
    // dropped. A save pressed meanwhile waits for the read and then saves the clip it brought.
    TicketSlot videoRead;
    std::function<void()> saveAfterRead;
    bool pausedForRead = false;  // the clip played when the read began: it plays on if the read is refused

    // Music sub-page. The music file's length is read on a worker when the file is chosen, or when
    // the page opens with a saved one, and kept for the save: `musicRead` is the read under way,
    // `musicLength` the length of `musicFile` (0 unknown).
    MusicPlacement musicPlacement;
    TicketSlot musicRead;
    std::wstring musicFile;
    std::chrono::milliseconds musicLength { 0 };

    // Watermark sub-page: the picture's rectangle when it was tiled, and the text colour the
    // colour dialog starts from.
    RECT pictureBeforeTile {};
    int watermarkTextColor = -1;

    long long DurationMs() const { return clipDuration.count(); }
    // "hh:mm:ss" of the clip's whole seconds, and its tenths digit: the end the time groups start at.
    std::wstring DurationClock() const;
    std::wstring DurationTenths() const;
};
