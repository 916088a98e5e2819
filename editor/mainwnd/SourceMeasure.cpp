#include "editor/mainwnd/SourceMeasure.h"

#include <cmath>

#include "base/StringHelpers.h"
#include "media/CommandText.h"
#include "media/MediaInfoLibrary.h"

namespace {

bool GivenUp(const StillWanted& wanted)
{
    return wanted && !wanted();
}

}  // namespace

SourceMeasure MeasureSource(const std::wstring& path, const StillWanted& wanted)
{
    SourceMeasure measure;
    measure.source = MeasuredSourceStamp(path);
    // Every read below ends once nobody waits for the measure (a newer file, the window's end):
    // a large file on a slow drive never holds up a quit.
    measure.loadable = MediaProbe::HasVideoStream(path, wanted);
    const std::string utf8 = WideToUtf8(EncoderPath(path));
    MediaProbe probe;
    probe.SetStillWanted(wanted);
    ProbeFacts facts;
    int width = 0, height = 0;
    facts.result = probe.Open(utf8.c_str(), facts.frameRate, facts.hasSubtitles, facts.durationMs, width, height);
    // The probe reads the packets only for a file with both picture and sound; the others are
    // read here, once all the same.
    const bool given = GivenUp(wanted);
    measure.source.streams = probe.MeasuredStreams().Seconds() > 0 || given ? probe.MeasuredStreams()
                                                                            : MediaProbe::MeasureStreams(path, wanted);
    if (facts.result != MediaProbe::kOpenFailed)
        probe.Close();
    if (given || GivenUp(wanted))
        return measure;  // nobody waits for it: the rest is not read either
    measure.details = ComposeMediaDetails(path, facts, MediaInfoLibrary::Details(path, measure.source.streams.Seconds(), wanted));
    measure.picture = ReadPictureFacts(utf8, wanted);
    // The packets say where the last picture is: a file written to a pipe names no length in its
    // header, or one guessed from its first seconds, and a recording whose clock jumps one that
    // spans the jump.
    if (measure.picture && measure.source.streams.lastPicture >= 0)
        measure.picture->lastMs = std::llround(measure.source.streams.lastPicture * 1000);
    if (measure.picture)
        measure.picture->streams = measure.source.streams;
    return measure;
}
