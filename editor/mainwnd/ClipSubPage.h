#pragma once
// What the multi-clip page's four edit sub-pages share: reading a clip row, marking the sub-page a
// clip was saved with, keeping one record per clip, duration texts, the box in which a preview
// shows the clip's picture, and the work files their saves write. UI thread, except the pure
// functions and NewWorkPicturePath (any thread).

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "editor/mainwnd/EditingRecords.h"
#include "platform/WinTypes.h"
#include "ui/core/ControlUI.h"

struct StreamEnds;
struct ListRow;
struct RowControls;

class CMainWnd;

// A clip row's facts as its record holds them.
struct ClipRowFacts {
    std::wstring path;
    std::wstring durationMs;  // decimal milliseconds
    std::wstring width;       // the picture's size texts; empty while unknown
    std::wstring height;
    double aspect = 0;        // display aspect, 0 when unknown
    bool mute = false;        // the clip has no sound
};

ClipRowFacts ClipFactsOf(const ListRow& row);
// The colour of an edit button whose kind the clip was not saved with. Light grey: the rows are dark.
constexpr DWORD kClipEditPlainColour = 0xFFB4BAC6;
// The edit button of the saved kind shows blue, the other three grey.
void MarkClipRowKind(const RowControls& row, int kind);
// A sub-page (ClipEntryKind) opens for the clip of the row that holds `control`: a new edit of
// that clip replaces any other, made from the row's record (path, length, size). The row's facts
// come back (empty for a control of no row).
ClipRowFacts BeginClipEdit(CMainWnd& main, SkinUI::CControlUI* control, int subPage);
// The clip's record as the open edit's save starts from it: the row's own, or a new one.
ClipRecord EditedClipRecord(CMainWnd& main);
// The end of a sub-page's save: the clip's row, if still listed, keeps the record (with its
// duration), shows its start button again and the mark of `kind`; the clip list comes back in
// place of the sub-page, and the edit ends.
void KeepSubPageSave(CMainWnd& main, ClipRecord work, int kind, SkinUI::CControlUI* subPage);
// The open edit's timeline (subtitle or music) becomes the one the marker drags report on and are
// limited by: when the sub-page opens, and when the multi-clip page is shown again after another
// page took them. Nothing changes while neither sub-page shows.
void TakeSubPageTimeline(CMainWnd& main);

// Duration texts from the number of milliseconds: the tenths digit, and "hh:mm:ss" of the whole
// seconds.
std::wstring DurationTenthsText(long long ms);
std::wstring DurationClockText(long long ms);
long long DurationMsOf(const std::wstring& text);

// The clip's picture inside a preview box of the given size: a picture wider than the box fills
// its width and is centred vertically, any other fills its height and is centred horizontally. An
// unknown aspect falls back to the clip's own width over height, else to the whole box.
SIZE FitPictureInBox(double aspect, int clipWidth, int clipHeight, int boxWidth, int boxHeight);
// The screen rectangle of a picture of that size centred on the preview control: the control's
// own rectangle is the box, so the DPI and the origin always agree with what is drawn.
RECT PictureRectOnControl(HWND window, SkinUI::CControlUI* preview, SIZE picture);
// The watermark overlay's video area (VideoRectangle) from a screen rectangle.
void SetVideoRectangle(const RECT& rc);
SIZE PictureSizeOnControl(SkinUI::CControlUI* preview, double aspect, const std::wstring& clipWidth,
                          const std::wstring& clipHeight);

// A new file name in this run's work folder (media/WorkFiles.h), never handed out before in this
// run, so a record that names a picture never sees it replaced by another save.
std::wstring NewWorkPicturePath(const wchar_t* stem, const wchar_t* extension);

// The open-file dialog for one file of the patterns ("*.png;*.jpg;"), as the sub-pages and the
// pages' single-video choices show it; empty when cancelled.
std::wstring ChooseOneFile(HWND owner, const wchar_t* title, const wchar_t* patterns);

// The cover save's choices as the page shows them, and the encoder runs they need: a frame grab,
// a stretch to the clip's size and a rotation, each feeding the next. The work record gets the
// cover fields; its coverFile names the last picture (the chosen one when nothing runs).
struct CoverChoice {
    bool singlePicture = true;
    std::wstring picture;
    std::chrono::milliseconds frameTime { 0 };
    bool tile = false;
    std::wstring width, height;  // the clip's size texts
    bool rotate = false;
    std::wstring rotation;       // "90°", "180°" or "270°"
};
struct CoverRun {
    std::wstring command;
    std::wstring output;
};
// A frame is taken at its time on the clip's measure (clipStreams), counted from its first packet.
std::vector<CoverRun> PlanCoverRuns(const std::wstring& encoder, const std::wstring& clip, const StreamEnds& clipStreams,
                                    const CoverChoice& choice,
                                    const std::function<std::wstring(const wchar_t*)>& newPicture, ClipRecord& work);

// What is wrong with the music sub-page's times, as the save tells the user; empty when the music's
// cut lies inside the music and ends after it starts, and the place in the clip does the same.
struct MusicTimes {
    std::chrono::milliseconds musicStart, musicEnd, musicLength;
    std::chrono::milliseconds placeStart, placeEnd, clipLength;
};
std::wstring MusicTimesProblem(const MusicTimes& times);

// The font combo of the watermark and subtitle pages: the installed families ("a,b,c") after the
// first, last first; the position of `preferred` in it, or 0 when it is not there.
int FontComboPosition(const std::vector<std::wstring>& families, const std::wstring& preferred);
void FillFontCombo(SkinUI::CControlUI* combo, const std::wstring& familyList, const std::wstring& preferred);

// Where the colour palette opens beside its button (the button's top-left corner on the screen):
// below it, or above when it would reach the work area's bottom or right edge, then kept inside
// the work area. `swatchButton` is a "ColorBtn" beside a swatch, which opens to the left.
POINT PlacePalette(POINT button, const RECT& workArea, bool swatchButton, SIZE popup);

// A chosen watermark picture's first size on the overlay: its longer side at most 200.
SIZE FitWatermarkPicture(int width, int height);

// The picture watermark `from` moved into nine-grid cell `cell` (1 top left ... 9 bottom right)
// of a video area of the given size, keeping its size; in the overlay's coordinates. A picture
// wider or higher than the area keeps its place across that way in the middle column or row.
RECT WatermarkCellRect(int cell, const RECT& from, int videoWidth, int videoHeight);
// The cell number (1 to 9) of a nine-grid option's name; 0 for any other name.
int WatermarkCellNumber(const wchar_t* name);
