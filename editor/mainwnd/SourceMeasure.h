#pragma once
// One measure of a source file, taken once on a worker when the file is given to a page, and
// carried from there to the page's fields, its preview and its exports: whether the pages can load
// it at all, its media details as the probe and MediaInfo report them, where its streams start and
// end as its packets say, and the picture's shape for the preview. Reads the file: never on the
// UI thread.

#include <optional>
#include <string>

#include "editor/mainwnd/PageMedia.h"
#include "media/MeasuredSource.h"
#include "media/MediaProbe.h"
#include "media/PictureFacts.h"

struct SourceMeasure {
    bool loadable = false;  // a picture stream of a known size (MediaProbe::HasVideoStream)
    MediaDetails details;
    MeasuredSource source;  // where its streams start and end, with the file's stamp for the exports
    std::optional<PictureFacts> picture;  // none when the libraries cannot open the file
};

// `wanted` is asked while the file is read, by every reader: once it says no (the page or row that
// asked dropped its ticket, the window is going), the reading stops and the measure returns what it
// has, which nobody takes.
SourceMeasure MeasureSource(const std::wstring& path, const StillWanted& wanted = {});
