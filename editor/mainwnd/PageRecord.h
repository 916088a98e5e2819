#pragma once
// The single-file pages (cut, split, adjust, screenshot) as records, as ListRow is for a list's
// rows. A page's record holds every fact of the page: its file, the file's measure once it has
// come, its length (the scale of its timeline, its labels and its ranges), the name its exports
// take, its preview's slot, and what only that page has (the cut page's crop overlays and play
// ranges, the split page's rows, the screenshot page's captures). The controls show the record and
// launches copy from it; nothing reads a fact back from a control.
//
// The main window holds one record per page for its lifetime. UI thread only, except where a
// field says otherwise.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "editor/mainwnd/EditingRecords.h"
#include "editor/mainwnd/PageMedia.h"
#include "editor/mainwnd/TicketSlot.h"
#include "media/MeasuredSource.h"
#include "media/PictureFacts.h"
#include "platform/WinTypes.h"

namespace SkinUI {
class CControlUI;
}

enum class SourcePage { Cut, Split, Adjust, Screenshot };

// One preview player's slot: what the window asked of the player, and whether what it shows can be
// acted on. Workers that wait for the player's opens share it (held by a shared pointer).
struct PreviewSlot {
    unsigned asked { 0 };  // the open asked last, 0 after a stop; UI thread only
    std::atomic<bool> reopenPending { false };  // an end of media is being answered
    // The player's media is not being replaced: the page's sliders and end marker act on it only
    // while it is set. Written by the worker that waits for a reopen.
    std::atomic<uint8_t> m_bPlayerReady { 1 };
    // The file last given to the player with its measured picture, so that its reopens need not
    // read it again; UI thread only.
    std::wstring measuredPath;
    std::optional<PictureFacts> measuredPicture;
    // Counts the files given to the player (UI thread): a time found on a worker for a picture of
    // an earlier file is of no use any more.
    unsigned files { 0 };
};

struct PageRecord {
    explicit PageRecord(SourcePage kind) : page(kind) {}
    virtual ~PageRecord() = default;
    PageRecord(const PageRecord&) = delete;
    PageRecord& operator=(const PageRecord&) = delete;

    // The page's file, as the page took it; empty before the first.
    virtual const std::wstring& File() const = 0;
    // How long the page's file plays as its measure found it (from the file's first packet, as the
    // preview counts): the scale of the page's timeline. 0 before the first file.
    virtual std::chrono::milliseconds Length() const = 0;
    // The page's file's streams as its measure found them; none while the page holds no measure of
    // that file (a file given to the page without one).
    std::optional<StreamEnds> FileStreams() const;

    const SourcePage page;
    MeasuredSource measure;        // the file's streams as its measure found them; empty path: none
    PageSource names;              // the page's file as its exports name their output
    PreviewSlot preview;
    TicketSlot measureAsked;       // the measure of a file given to the page, while it is read
    bool pausedForLoad = false;    // the preview paused while a new file is read; plays on if refused
    // The page writes its time fields itself, from a new file (which its preview opens at the
    // start of) or from the picture its preview shows: the markers, slider and label follow the
    // fields, but the preview is not sent to each field's value in turn. A seek just after an open
    // costs a file without an index its picture until the next key picture, and each partial value
    // (the hours written, the seconds not yet) would send a paused preview to another place, where
    // libVLC, unable to seek exactly in a file written to a pipe, may leave it.
    bool previewStays = false;
};

// Keeps a page's preview where it is (PageRecord::previewStays) while the page writes its fields.
class PreviewStaysWhile {
public:
    explicit PreviewStaysWhile(PageRecord& page) : m_page(page) { m_page.previewStays = true; }
    ~PreviewStaysWhile() { m_page.previewStays = false; }
    PreviewStaysWhile(const PreviewStaysWhile&) = delete;
    PreviewStaysWhile& operator=(const PreviewStaysWhile&) = delete;

private:
    PageRecord& m_page;
};

// The cut page's crop mask and frame over its preview, and where they lie.
struct CutOverlays {
    HWND m_hCover { nullptr };    // the crop mask window
    HWND m_hConceal { nullptr };  // the crop frame window
    RECT m_rcCover {};            // their screen rectangles saved at a minimise, for the restore
    RECT m_rcConceal {};
    // The main window's client origin on the screen where the pair was last carried: a move of the
    // window, whoever makes it (a caption drag, the window manager's Alt+drag or keys), carries the
    // pair by as much as the window went.
    POINT m_ptWindowOrigin {};
    // The pair is asked to show (it shows only while its page does, and no box of the window's is up).
    bool m_bAsked { true };
    uint8_t m_bCropByUser { 1 };     // the crop frame was moved by the user
    uint8_t m_bCropFromEdits { 0 };  // the crop edits drive the frame
    RECT m_rcCropOverlay {};         // where the pair lies on the screen
    // The picture area in the preview, in screen pixels, that the crop frame is clamped to.
    std::wstring m_strCutViewWidth;
    std::wstring m_strCutViewHeight;
};

struct CutPage : PageRecord {
    CutPage() : PageRecord(SourcePage::Cut) {}
    const std::wstring& File() const override { return m_strCutFile; }
    std::chrono::milliseconds Length() const override { return m_nCutDurationMs; }
    // "hh:mm:ss" of the whole seconds; empty before the page has a file's length.
    std::wstring DurationClock() const;

    std::wstring m_strCutFile;
    std::chrono::milliseconds m_nCutDurationMs { 0 };
    std::wstring m_strCutAspect;  // display aspect as a decimal number
    std::wstring m_strCutWidth;   // picture size (swapped when rotated): also the largest crop
    std::wstring m_strCutHeight;
    std::wstring m_strCutInfo;    // frame rate
    uint8_t m_bCutInfo1 { 0 };    // MKV with a subtitle stream
    uint8_t m_bCutInfo2 { 0 };    // no sound
    uint8_t m_bCutLoaded { 0 };
    CutOverlays overlays;
    // The range taken over (PlayRangeTexts), and every earlier one for the undo button.
    PlayRangeTexts m_playRange;
    std::vector<PlayRangeTexts> m_vecPlayRanges;
    // 0 while a marker drag writes the time edits, so the edits do not move the markers back.
    uint8_t m_bCutSync { 1 };
    std::wstring m_cutStartKept[4];  // the start's fields as they were when one of them took the focus
    int m_nCutVolume { 100 };
};

struct SplitPage : PageRecord {
    SplitPage() : PageRecord(SourcePage::Split) {}
    const std::wstring& File() const override { return m_strSplitFile; }
    std::chrono::milliseconds Length() const override { return m_nSplitDuration; }

    std::wstring m_strSplitFile;
    std::chrono::milliseconds m_nSplitDuration { 0 };
    std::wstring m_strSplitInfo;  // frame rate
    // The file's own first-frame picture in the private work folder, which the rows show: a new
    // picture for every file, so no other page's can take its place.
    std::wstring thumbnail;
};

struct AdjustPage : PageRecord {
    AdjustPage() : PageRecord(SourcePage::Adjust) {}
    const std::wstring& File() const override { return m_strAdjustSourcePath; }
    std::chrono::milliseconds Length() const override { return m_nAdjustDuration; }

    std::wstring m_strAdjustSourcePath;
    std::chrono::milliseconds m_nAdjustDuration { 0 };
    std::wstring m_strAdjustWidth;  // picture size
    std::wstring m_strAdjustHeight;
    // A picture level other than 100 reached the preview of the page's file. Until one has, a level
    // of 100 changes nothing there and is not given to it: a preview whose picture libVLC adjusts
    // cannot show the exact picture of a paused seek.
    bool levelsOnPreview = false;
};

struct ScreenshotPage : PageRecord {
    ScreenshotPage() : PageRecord(SourcePage::Screenshot) {}
    const std::wstring& File() const override { return m_strScreenshotSource; }
    // Frames are taken from the picture, which may end before the sound.
    std::chrono::milliseconds Length() const override { return m_nShotDuration; }
    // "hh:mm:ss" of the whole seconds; empty before the page has a file's length.
    std::wstring DurationClock() const;

    std::wstring m_strScreenshotSource;
    std::chrono::milliseconds m_nShotDuration { 0 };
    std::wstring m_strScreenshotWidth;  // stored picture size
    std::wstring m_strScreenshotHeight;
    uint8_t m_bShotSync { 1 };  // as the cut page's m_bCutSync, for the strip's time edits
    // Numbers the capture pictures for the life of the program; any thread.
    std::atomic<int> m_nScreenshotCounter { 0 };
    // Asked to stop when the page takes another file, so a strip or capture still at work on the
    // old one adds nothing; a fresh one serves the new file.
    std::stop_source m_screenshotFile;
    std::mutex m_screenshotStripRun;  // held by a strip for its whole run
    bool m_bScreenshotStripFilling = false;  // a strip still adds rows; no export until it ends
};
