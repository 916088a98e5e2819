#include "media/PictureSeek.h"

#include "base/StringHelpers.h"
#include "media/FrameReader.h"
#include "ui/core/BlockingCheck.h"

#include <algorithm>
#include <cmath>

namespace {

// Whether the encoder's seek to `fromMs` on the measure's clock lands on a picture at or before
// `targetMs`, as a decoder reading on from there finds its first one.
bool LandsInTime(const MediaLibraryCalls& av, const std::string& path, const StreamEnds& source, int64_t fromMs,
                 int64_t targetMs)
{
    FrameReader reader(av, path, source);
    int64_t first = 0;
    return reader.Open() && reader.Seek(fromMs) && reader.Next(first) != nullptr && first <= targetMs;
}

// The options for a source read as its stretches joined (one whose clock jumps): the encoder counts
// that input from its container's start, read from its start or sought `before` seconds in.
SeekOptions SeekAcrossStretches(double seconds, double before, const StreamEnds& source)
{
    const double after = std::max(0.0, seconds - source.containerStart - before);
    return { FormatWide(L" -ss %.3f ", before), FormatWide(L" -ss %.3f ", after) };
}

}  // namespace

SeekOptions SeekToPicture(const std::wstring& path, double seconds, const StreamEnds& source)
{
    SKINUI_CHECK_BLOCKING_ALLOWED();
    const MediaLibraryCalls* av = MediaLibraries();
    if (!source.seeksByClock || av == nullptr)
        return SeekTo(seconds, source);
    const std::string file = WideToUtf8(EncoderPath(path));
    const auto targetMs = static_cast<int64_t>(std::floor(seconds * 1000 + 1e-6));
    const double encoderTime = std::max(0.0, seconds - source.containerStart);
    for (double lead = FrameReader::kClockSeekLeadMs / 1000.0;; lead *= 2) {
        const double before = std::max(0.0, encoderTime - lead);
        if (before > 0 && !LandsInTime(*av, file, source, std::llround((before + source.containerStart) * 1000), targetMs))
            continue;
        return source.ClockJumps() ? SeekAcrossStretches(seconds, before, source) : SeekByClock(seconds, before, source);
    }
}
