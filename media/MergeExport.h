#pragma once
// The merge page's list as the merge job and its pre-conversion workers see it. The main window
// implements it over the rows of "VideoMergeL" (each value is a control's user data); tests
// implement it with plain values. Called from the job thread and the worker threads: an
// implementation must allow concurrent reads and SetConvertedPath on distinct rows.

#include <atomic>
#include <chrono>
#include <string>

#include "media/MeasuredSource.h"
#include "media/MediaProbe.h"
#include "ui/core/UIString.h"

class MergeListView {
public:
    virtual ~MergeListView() = default;

    virtual int RowCount() const = 0;
    // The input file of the row.
    virtual SkinUI::CUIString RowPath(int row) const = 0;
    // "Video_Time": the input's duration in milliseconds, as decimal text.
    virtual SkinUI::CUIString RowDuration(int row) const = 0;
    // "resolution": width and height joined by "x" ("1920x1080").
    virtual SkinUI::CUIString RowResolution(int row) const = 0;
    // True when the row is marked "mute": the input has no sound.
    virtual bool RowIsMute(int row) const = 0;
    // "VerInfo": the row's pre-converted file, written by the worker that converts the row.
    virtual SkinUI::CUIString ConvertedPath(int row) const = 0;
    virtual void SetConvertedPath(int row, const SkinUI::CUIString& path) = 0;
    // The row's file as the row measured it when it was made; none, so that the job measures the
    // file, unless the list kept one.
    virtual MeasuredSource RowSource(int) const { return {}; }
};

// The row's listed duration; 0 for one that cannot be read.
std::chrono::milliseconds MergeRowDuration(const MergeListView& list, int row);
// How long a row's clip plays in a join: from its first sound or picture, whichever comes first,
// to where its picture ends, as its file measured; the row's listed duration when the file could
// not be read that way. In every join a clip lasts as long as that, its sound fitted to it.
double MergeRowClipSeconds(const MergeListView& list, int row, const StreamEnds& measured);
// Where the clip starts on the measure's clock: 0, or where its picture starts when that is
// within an encoder's delay of its sound.
double ClipStartSeconds(const StreamEnds& measured);
// The filters that put a clip's picture on the clip's clock, which starts at its first sound or
// picture: a picture that starts after its sound holds its first frame until then (as a player
// shows it). Ends before a comma.
std::wstring PictureOnClipClock(const StreamEnds& measured);
// The filters that put a clip's sound on the same clock, ahead of a comma: from its first sample,
// silence before a sound that starts late and in a gap the sound's packets jump over. Each
// stretch's sound stays under its own picture (SoundOnItsTimestamps).
std::wstring SoundOnClipClock(const StreamEnds& measured);
// The filters, ahead of a label, that put a clip's picture on a canvas of width x height (even
// sides): fitted at the shape it is shown in, its pixels made square, and padded with black,
// centred. A picture of the canvas's own shape fills it whole: its sides are rounded to the nearest
// even number, never past the canvas, so a rounding of the shape leaves no bar of a pixel or two.
std::wstring FitInCanvas(const std::wstring& width, const std::wstring& height);
// The row's size as its picture is shown, "WxH": its stored width at the pixel aspect its file
// measured (1440x1080 shown 16:9 is 1920x1080), its height as stored. The listed text as it is when
// it holds no size. The joins' canvas is decided by these sizes, so an anamorphic clip fills it.
std::wstring MergeRowShownSize(const MergeListView& list, int row, const StreamEnds& measured);
// Whether a clip is joined with its own sound: where its file, as the job measured it, has sound.
// A row's mark of a file without sound is older than the file may be: one replaced by a silent
// copy since joins as a silent row, and one given sound since joins with it.
bool ClipSounds(const StreamEnds& measured);
// The filter that makes a clip's sound two channels: a mono sound goes to both sides whole (the
// encoder's own conversion would lower each side by 3 dB); others as the encoder mixes them.
std::wstring SoundInStereo(const StreamEnds& measured);

// The form a merge writes its joined picture and sound in. Every route a merge takes writes the
// form of its first: a route that stands in for a failed one gives the same file or fails.
struct MergeForm {
    int rate;                // frames per second
    const wchar_t* quality;  // the video encoder's quality options beyond the common "-preset superfast"
};
// The join of inputs of one extension, and the routes that stand in for it: 30 fps at the encoder's
// own quality.
extern const MergeForm kJoinedForm;
// The join of inputs of mixed extensions, each converted first: 24 fps at crf 24.
extern const MergeForm kConvertedForm;
// Every route's sound: AAC at this rate, two channels (the silent track shipped beside the program
// has it too).
inline constexpr int kMergeSampleRate = 44100;

// Numbers the transport-stream copies of the rows; rises for the life of the process.
extern std::atomic<int> g_nMergeTsCounter;
