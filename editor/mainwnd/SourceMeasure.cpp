#include "editor/mainwnd/SourceMeasure.h"

#include <cmath>

#include "base/StringHelpers.h"
#include "media/CommandText.h"
#include "media/MediaInfoLibrary.h"

SourceMeasure MeasureSource(const std::wstring& path)
{
    SourceMeasure measure;
    measure.source = MeasuredSourceStamp(path);
    measure.loadable = MediaProbe::HasVideoStream(path);
    const std::string utf8 = WideToUtf8(EncoderPath(path));
    MediaProbe probe;
    ProbeFacts facts;
    int width = 0, height = 0;
    facts.result = probe.Open(utf8.c_str(), facts.frameRate, facts.hasSubtitles, facts.durationMs, width, height);
    // The probe reads the packets only for a file with both picture and sound; the others are
    // read here, once all the same.
    measure.source.streams = probe.MeasuredStreams().Seconds() > 0 ? probe.MeasuredStreams() : MediaProbe::MeasureStreams(path);
    if (facts.result != MediaProbe::kOpenFailed)
        probe.Close();
    measure.details = ComposeMediaDetails(path, facts, MediaInfoLibrary::Details(path, measure.source.streams.Seconds()));
    measure.picture = ReadPictureFacts(utf8);
    // A file written to a pipe names no length in its header; its packets did.
    if (measure.picture && measure.picture->lastMs < 0 && measure.source.streams.lastPicture >= 0)
        measure.picture->lastMs = std::llround(measure.source.streams.lastPicture * 1000);
    if (measure.picture)
        measure.picture->streams = measure.source.streams;
    return measure;
}
