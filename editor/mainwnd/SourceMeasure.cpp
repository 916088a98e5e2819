#include "editor/mainwnd/SourceMeasure.h"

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
    if (measure.picture)
        measure.picture->streams = measure.source.streams;
    return measure;
}
