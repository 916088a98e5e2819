#include "media/OutputCheck.h"

#include <algorithm>

#include "media/MediaInfoLibrary.h"

namespace {

constexpr double kUnknownFrameRate = 24;
constexpr double kAudioFrameSlack = 0.05;

// How long a stream that ends at sourceEnd in the source lasts in the output; the whole range
// when the source's end is unknown.
double HeldSeconds(const ExpectedOutput& expected, double sourceEnd)
{
    const double range = sourceEnd < 0 ? expected.seconds : std::min(expected.seconds, sourceEnd - expected.start);
    return range / (expected.speed > 0 ? expected.speed : 1.0);
}

// How long the output's sound should last: not at all when the source has none.
double ExpectedSound(const ExpectedOutput& expected)
{
    const bool measured = expected.source.picture >= 0 || expected.source.sound >= 0;
    return measured && expected.source.sound < 0 ? -1 : HeldSeconds(expected, expected.source.sound);
}

bool Near(double measured, double wanted, double tolerance, bool mayRunLonger)
{
    return measured >= wanted - tolerance && (mayRunLonger || measured <= wanted + tolerance);
}

}  // namespace

bool OutputPlaysAsExpected(const std::wstring& path, const ExpectedOutput& expected)
{
    if (!MediaInfoLibrary::OutputLooksValid(path, expected.minimumBytes))
        return false;
    const StreamEnds output = MediaProbe::MeasureStreams(path);
    const double rate = expected.frameRate > 0 ? expected.frameRate : kUnknownFrameRate;
    const double tolerance = 2.0 / rate + kAudioFrameSlack;
    const double picture = HeldSeconds(expected, expected.source.picture);
    const double sound = ExpectedSound(expected);
    if (picture <= tolerance)  // the range lies past the picture's end: only the sound is there to take
        return output.picture <= picture + tolerance && sound > 0
            && Near(output.sound, sound, tolerance, expected.mayRunLonger);
    if (output.picture <= 0 || !Near(output.picture, picture, tolerance, expected.mayRunLonger))
        return false;
    return output.sound < 0 || output.sound >= std::min(picture, sound) - tolerance;
}
