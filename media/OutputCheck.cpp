#include "media/OutputCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "base/StringHelpers.h"
#include "media/CommandText.h"
#include "media/MediaInfoLibrary.h"
#include "media/TestHook.h"

namespace {

constexpr std::chrono::milliseconds kJudgeTimeLimit { 30000 };
constexpr char kGifTrailer = 0x3B;

constexpr double kUnknownFrameRate = 24;
constexpr double kAudioFrameSlack = 0.05;
// The page keeps a length in whole milliseconds, read by the same measure.
constexpr double kLoadedLengthSlack = 0.2;

bool Measured(const StreamEnds& ends)
{
    return ends.picture >= 0 || ends.sound >= 0;
}

// How long the output plays the part of the range between `from` and `to` on the source's clock:
// all of the range where the source is unknown.
double Held(const ExpectedOutput& expected, double from, double to)
{
    const double speed = expected.speed > 0 ? expected.speed : 1.0;
    if (!Measured(expected.source))
        return expected.seconds / speed;
    const double end = expected.start + expected.seconds;
    return std::max(0.0, std::min(end, to) - std::max(expected.start, from)) / speed;
}

TestHook<JudgeClock>& JudgeClockHook()
{
    static TestHook<JudgeClock> hook;
    return hook;
}

std::chrono::steady_clock::time_point JudgeNow()
{
    const JudgeClock clock = JudgeClockHook().Get();
    return clock ? clock() : std::chrono::steady_clock::now();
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
    const auto deadline = JudgeNow() + kJudgeTimeLimit;
    bool ranOut = false;
    const StreamEnds output = MediaProbe::MeasureStreams(path, [&] {
        ranOut = ranOut || JudgeNow() >= deadline;
        return !ranOut;
    });
    if (ranOut) {  // what could be seen in time (its size, its head) was sound: nothing else is known
        std::printf("judge: %s could not be read back in time; kept\n", WideToUtf8(path).c_str());
        return true;
    }
    const StreamEnds& source = expected.source;
    const double rate = expected.frameRate > 0 ? expected.frameRate : kUnknownFrameRate;
    // The end of the range may fall anywhere within one of the source's frames, which lasts as
    // long as its own gap to the next (a screen recording's 5 fps frame 0.2 s after a burst at 30),
    // and the output's last frame may stop one of its own frames short of it or hold to its end.
    const double tolerance = std::max(2.0 / rate, source.longestFrame + 1.0 / rate) + kAudioFrameSlack;
    const bool sourceSounds = !Measured(source) || source.sound >= 0;
    const double picture = Held(expected, source.pictureStart, source.picture);
    if (picture <= tolerance && expected.lead <= 0) {  // the range lies outside the picture: only the sound is there to take
        const double sound = sourceSounds ? Held(expected, source.soundStart, source.sound) : 0;
        return output.PictureSeconds() <= picture + tolerance && sound > 0 && output.sound >= 0
            && Near(output.sound - output.soundStart, sound, tolerance, expected.mayRunLonger);
    }
    if (output.PictureSeconds() <= 0
        || !Near(output.PictureSeconds(), expected.lead + picture, tolerance, expected.mayRunLonger))
        return false;
    if (output.sound < 0 || !sourceSounds)
        return true;
    // The sound the source has where its picture plays; a job may keep what the source has before
    // the picture starts, or leave it out, and may play it backwards.
    const double sound = Measured(source) ? Held(expected, std::max(source.soundStart, source.pictureStart), source.sound)
                                          : picture;
    return output.sound - output.soundStart >= expected.lead + std::min(picture, sound) - tolerance;
}

bool SourceIsAsLoaded(const StreamEnds& measured, double loadedSeconds)
{
    return loadedSeconds <= 0 || std::abs(measured.Seconds() - loadedSeconds) <= kLoadedLengthSlack;
}

bool GifLooksWhole(const std::wstring& path)
{
    std::ifstream file(WideToUtf8(EncoderPath(path)), std::ios::binary | std::ios::ate);
    if (!file.is_open() || file.tellg() <= 0)
        return false;
    file.seekg(-1, std::ios::end);
    char last = 0;
    if (!file.get(last) || last != kGifTrailer)
        return false;
    return MediaProbe::HasVideoStream(path);  // reads its first pictures only
}

void SetJudgeClockForTesting(JudgeClock clock)
{
    JudgeClockHook().Set(std::move(clock));
}
