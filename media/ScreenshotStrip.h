#pragma once
// The screenshot page's thumbnail list "ListScreen" as the strip and export jobs see it. The main
// window implements it over its controls (a row per frame: the frame's time as user data, a
// delete bar and a 232-wide label showing the thumbnail); tests implement it with plain values.
// Called from the job thread. A strip or capture on a file the page has since replaced must add
// nothing: each call carries the stop of the file it works on, and the view drops a row or a
// button change whose stop was asked by the time it would land.

#include <atomic>
#include <optional>
#include <stop_token>
#include <string>

#include "media/MediaProbe.h"

class ScreenshotListView {
public:
    virtual ~ScreenshotListView() = default;

    // Appends a row for the frame at timeText ("%.2f" seconds) showing picture, thumbnailHeight
    // high below its delete bar, or without the bar for a tall stitched picture; scrolls to it.
    virtual void AddThumbnailRow(const std::stop_token& file, const std::wstring& timeText, const std::wstring& picture,
                                 int thumbnailHeight, bool longPicture) = 0;
    virtual int RowCount() const = 0;
    // The row's frame time in seconds ("%.2f").
    virtual std::wstring RowTime(int row) const = 0;
    // Enables or disables the page's button with this name ("CutOutPic", "ScreenChange", "ScreenExport").
    virtual void SetButtonEnabled(const std::stop_token& file, const wchar_t* name, bool enabled) = 0;
};

// What a strip works from, copied on the UI thread when it starts: the page's file and its size as
// they were then (a file loaded meanwhile is never read), the range in whole seconds, the stop
// that loading another file asks for, and the file's streams as the page's measure found them
// (none when the page holds no measure of it: the strip measures it then).
struct ScreenshotStripInput {
    std::wstring m_strScreenshotSource {};
    std::wstring m_strScreenshotWidth {};
    std::wstring m_strScreenshotHeight {};
    int start = 0;
    int end = 0;
    int step = 1;
    bool longPicture = false;
    std::stop_token file {};
    std::optional<StreamEnds> streams {};
};

// The thumbnail height that keeps the shown aspect of a video stored width x height, whose stored
// pixel is pixelAspect as wide as high (4/3 for 1440x1080 shown 16:9), at width 232; 0 for a size
// that cannot be read.
int ScreenshotThumbnailHeight(const std::wstring& width, const std::wstring& height, double pixelAspect);

// Numbers every exported frame; rises for the life of the process.
extern std::atomic<int> g_nExportImageCounter;
