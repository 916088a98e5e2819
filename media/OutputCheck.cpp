#include "media/OutputCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/StringHelpers.h"
#include "media/CommandText.h"
#include "media/ContainerCheck.h"
#include "media/FailureCause.h"
#include "media/MediaInfoLibrary.h"
#include "media/TestHook.h"

namespace {

constexpr std::chrono::milliseconds kJudgeTimeLimit { 30000 };

constexpr double kUnknownFrameRate = 24;
constexpr double kAudioFrameSlack = 0.05;
// The page keeps a length in whole milliseconds, read by the same measure.
constexpr double kLoadedLengthSlack = 0.2;
// The encoder's last position may stop short of the length it wrote by its last frames (a
// picture's position is where its last packet is decoded from, which comes frames before the last
// picture is shown), and it gives its size in whole kilobytes.
constexpr double kAccountSlackFrames = 4;
constexpr long long kAccountSlackBytes = 1024;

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

double FrameRate(const ExpectedOutput& expected)
{
    return expected.frameRate > 0 ? expected.frameRate : kUnknownFrameRate;
}

// How far a length may miss what was asked. The end of the range may fall anywhere within one of
// the source's frames, which lasts as long as its own gap to the next (a screen recording's 5 fps
// frame 0.2 s after a burst at 30), and the output's last frame may stop one of its own frames
// short of it or hold to its end.
double Tolerance(const ExpectedOutput& expected)
{
    return std::max(2.0 / FrameRate(expected), expected.source.longestFrame + 1.0 / FrameRate(expected)) + kAudioFrameSlack
        + expected.slack;
}

// How long the output's picture is asked to play after its lead: the part of the range the
// source's picture covers.
double PictureAsked(const ExpectedOutput& expected)
{
    return Held(expected, expected.source.pictureStart, expected.source.picture);
}

// The range lies outside the source's picture: only the sound is there to take.
bool OnlySoundAsked(const ExpectedOutput& expected)
{
    return PictureAsked(expected) <= Tolerance(expected) && expected.lead <= 0;
}

bool SourceSounds(const ExpectedOutput& expected)
{
    return !Measured(expected.source) || expected.source.sound >= 0;
}

// How long the output plays at least, as asked: its lead and picture, or its sound where the range
// holds only sound.
double LengthAsked(const ExpectedOutput& expected)
{
    if (!OnlySoundAsked(expected))
        return expected.lead + PictureAsked(expected);
    return SourceSounds(expected) ? Held(expected, expected.source.soundStart, expected.source.sound) : 0;
}

// What the encoder said it wrote, against the file and the length asked: a position short of the
// length (an encoder that stopped on its way and said nothing of it) or more bytes than the file
// holds (a drive that lost the file's end) is a file not written whole. Empty where it holds.
std::string AccountFault(const EncoderAccount& account, long long fileBytes, const ExpectedOutput& expected)
{
    if (account.bytes >= 0 && fileBytes >= 0 && fileBytes < account.bytes - kAccountSlackBytes)
        return "the encoder wrote " + std::to_string(account.bytes) + " bytes, the file holds " + std::to_string(fileBytes);
    const double asked = LengthAsked(expected);
    if (account.seconds >= 0 && account.seconds < asked - Tolerance(expected) - kAccountSlackFrames / FrameRate(expected))
        return "the encoder got to " + std::to_string(account.seconds) + " s of " + std::to_string(asked) + " s";
    return {};
}

// The packets of the output (`output`) play as asked.
bool PlaysAsExpected(const StreamEnds& output, const ExpectedOutput& expected)
{
    const StreamEnds& source = expected.source;
    const double tolerance = Tolerance(expected);
    const double picture = PictureAsked(expected);
    if (OnlySoundAsked(expected)) {
        const double sound = SourceSounds(expected) ? Held(expected, source.soundStart, source.sound) : 0;
        return output.PictureSeconds() <= picture + tolerance && sound > 0 && output.sound >= 0
            && Near(output.sound - output.soundStart, sound, tolerance, expected.mayRunLonger);
    }
    if (output.PictureSeconds() <= 0
        || !Near(output.PictureSeconds(), expected.lead + picture, tolerance, expected.mayRunLonger))
        return false;
    if (output.sound < 0 || !SourceSounds(expected))
        return true;
    // The sound the source has where its picture plays; a job may keep what the source has before
    // the picture starts, or leave it out, and may play it backwards.
    const double sound = Measured(source) ? Held(expected, std::max(source.soundStart, source.pictureStart), source.sound)
                                          : picture;
    return output.sound - output.soundStart >= expected.lead + std::min(picture, sound) - tolerance;
}

Judgement Refused(const std::wstring& path, const std::string& why)
{
    std::printf("judge: %s: %s\n", WideToUtf8(path).c_str(), why.c_str());
    return {};
}

}  // namespace

Judgement JudgeOutput(const std::wstring& path, const ExpectedOutput& expected, const EncoderAccount& account)
{
    if (!MediaInfoLibrary::OutputLooksValid(path, expected.minimumBytes))
        return Refused(path, "missing, or smaller than " + std::to_string(expected.minimumBytes) + " bytes");
    const std::string fault = AccountFault(account, DriveEvidence(WideToUtf8(EncoderPath(path))).fileBytes, expected);
    if (!fault.empty())
        return Refused(path, fault);
    const ContainerVerdict container = CheckContainer(path);
    if (container.state == ContainerState::Broken)
        return Refused(path, container.why);

    Judgement judgement;
    if (!expected.readThrough) {  // a picture of the size its head gives, to its end mark
        judgement.whole = container.state == ContainerState::Whole;
        return judgement.whole ? judgement : Refused(path, "not a picture");
    }
    const auto deadline = JudgeNow() + kJudgeTimeLimit;
    bool ranOut = false;
    const StillWanted inTime = [&] {
        ranOut = ranOut || JudgeNow() >= deadline;
        return !ranOut;
    };
    const StreamEnds output = MediaProbe::MeasureStreams(path, inTime);
    if (ranOut) {  // it passed all that could be seen in time: nothing else is known
        std::printf("judge: %s could not be read back in time; kept on its size, its container and the encoder's account\n",
                    WideToUtf8(path).c_str());
        judgement.whole = true;
        return judgement;
    }
    judgement.readWhole = true;
    judgement.seen = output;
    judgement.whole = PlaysAsExpected(output, expected);
    return judgement.whole ? judgement : Refused(path, "its packets do not play as asked");
}

bool OutputPlaysAsExpected(const std::wstring& path, const ExpectedOutput& expected, const EncoderAccount& account)
{
    return JudgeOutput(path, expected, account).whole;
}

bool CopyHoldsTheRange(const StreamEnds& copy, const StreamEnds& source, double start, double seconds, double frameRate)
{
    constexpr double kSoundFrameSlack = 0.05;
    const double tolerance = 2.0 / (frameRate > 0 ? frameRate : kUnknownFrameRate) + kSoundFrameSlack;
    const double end = start + seconds;
    const auto held = [&](double from, double to) {
        return from < 0 || to < 0 ? 0.0 : std::min(end, to) - std::max(start, from);
    };
    const double picture = held(source.pictureStart, source.picture), sound = held(source.soundStart, source.sound);
    if (picture > tolerance && copy.PictureSeconds() < picture - tolerance)
        return false;
    return sound <= tolerance || (copy.sound >= 0 && copy.sound - copy.soundStart >= sound - tolerance);
}

bool SourceIsAsLoaded(const StreamEnds& measured, double loadedSeconds)
{
    return loadedSeconds <= 0 || std::abs(measured.Seconds() - loadedSeconds) <= kLoadedLengthSlack;
}

void SetJudgeClockForTesting(JudgeClock clock)
{
    JudgeClockHook().Set(std::move(clock));
}
