#include "media/CommandText.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "base/StringHelpers.h"
#include "platform/base/Path.h"

std::wstring EncoderPath(const std::wstring& path)
{
    // The same mapping as the file functions, drive-rooted work folders included: the encoder
    // must write where the editor later looks.
    return platform::ToWidePath(platform::ToPosixPath(path));
}

bool SplitSize(const std::wstring& text, std::wstring& width, std::wstring& height)
{
    const size_t x = text.find(L'x');
    if (x == std::wstring::npos || text.find(L'x', x + 1) != std::wstring::npos)
        return false;
    width = text.substr(0, x);
    height = text.substr(x + 1);
    return true;
}

std::wstring EncoderArgument(const std::wstring& path)
{
    return QuoteInsideArgument(EncoderPath(path));
}

std::wstring QuoteInsideArgument(const std::wstring& text)
{
    std::wstring out;
    size_t backslashes = 0;
    for (wchar_t c : text) {
        if (c == L'\\') {
            ++backslashes;
            out += c;
            continue;
        }
        if (c == L'"') {
            out.append(backslashes + 1, L'\\');  // double the run before a quote, then escape it
        }
        backslashes = 0;
        out += c;
    }
    out.append(backslashes, L'\\');  // the closing quote follows: a trailing run must be doubled
    return out;
}

std::wstring EscapeFilterPath(const std::wstring& path)
{
    // Option level: one single-quoted token; a quote inside ends it, adds an escaped quote and
    // opens a new one.
    std::wstring option = L"'";
    for (wchar_t c : EncoderPath(path)) {
        if (c == L'\'')
            option += L"'\\''";
        else
            option += c;
    }
    option += L"'";
    // Filtergraph level: every character the graph parser treats specially gets a backslash.
    std::wstring graph;
    for (wchar_t c : option) {
        if (c == L'\\' || c == L'\'' || c == L'[' || c == L']' || c == L',' || c == L';')
            graph += L'\\';
        graph += c;
    }
    return graph;
}

const wchar_t kEvenSizeFilter[] = L"scale=trunc(iw/2)*2:trunc(ih/2)*2";

std::wstring EvenSizeOption(const std::wstring& width, const std::wstring& height, const std::wstring& before)
{
    if (width.empty() || height.empty())
        return FormatWide(L" -vf %s%s ", before.c_str(), kEvenSizeFilter);
    const long w = std::wcstol(width.c_str(), nullptr, 10), h = std::wcstol(height.c_str(), nullptr, 10);
    return FormatWide(L"%s -s %ldx%ld ", VideoFilterOption(before).c_str(), w - w % 2, h - h % 2);
}

long ShownWidth(long storedWidth, const StreamEnds& source)
{
    return std::lround(static_cast<double>(storedWidth) * (source.pixelAspect > 0 ? source.pixelAspect : 1));
}

std::wstring DeinterlaceFilter(const StreamEnds& source)
{
    // Only the frames marked as interlaced: a file may mix them with whole ones.
    return source.interlaced ? L"bwdif=mode=send_frame:parity=auto:deint=interlaced," : L"";
}

std::wstring SoundOnItsTimestamps(const StreamEnds& source)
{
    // The resampler keeps samples through a step in their timestamps below a tenth of a second;
    // the step where a clock jumps is often a frame, and would put every later sound behind.
    return source.ClockJumps() ? L"aresample=async=1:min_hard_comp=0.005:first_pts=0" : L"aresample=async=1:first_pts=0";
}

std::wstring UprightPictureFilter(const StreamEnds& source)
{
    // The turns the encoder itself gives a picture whose file states one.
    const wchar_t* turn = source.uprightTurn == 90 ? L"transpose=clock,"
        : source.uprightTurn == 180                ? L"hflip,vflip,"
        : source.uprightTurn == 270                ? L"transpose=cclock,"
                                                   : L"";
    return FormatWide(L"%ssetsar=%f,", turn, source.pixelAspect > 0 ? source.pixelAspect : 1.0);
}

std::wstring VideoFilterOption(const std::wstring& chain)
{
    const size_t end = chain.find_last_not_of(L',');
    return end == std::wstring::npos ? L"" : FormatWide(L" -vf %s ", chain.substr(0, end + 1).c_str());
}

std::wstring ShownPictureFilter(const StreamEnds& source)
{
    constexpr double kSquare = 0.001;
    std::wstring chain = DeinterlaceFilter(source);
    if (source.pixelAspect > 0 && std::fabs(source.pixelAspect - 1) > kSquare)
        chain += L"scale=trunc(iw*sar/2)*2:ih,setsar=1,";
    return chain.empty() ? chain : chain.substr(0, chain.size() - 1);
}

const wchar_t kFastestGifRate[] = L"50";

std::wstring GifFrameRate(const StreamEnds& source, const std::wstring& asked)
{
    const double fastest = std::wcstod(kFastestGifRate, nullptr);
    const std::wstring rate = MediaProbe::EncoderFrameRate(source, asked);
    if (rate.empty())
        return source.shortestFrame > 0 && source.shortestFrame * fastest < 1 ? kFastestGifRate : L"";
    return FramesPerSecond(rate) > fastest ? kFastestGifRate : rate;
}

double GifPicturesPerSecond(const StreamEnds& source, const std::wstring& asked)
{
    const std::wstring rate = GifFrameRate(source, asked);
    if (!rate.empty())
        return FramesPerSecond(rate);
    return source.shortestFrame > 0 ? 1 / source.shortestFrame : 0;
}

double FramesPerSecond(const std::wstring& rate)
{
    wchar_t* slash = nullptr;
    const double perSecond = std::wcstod(rate.c_str(), &slash);
    if (*slash != L'/')
        return perSecond;
    const double denominator = std::wcstod(slash + 1, nullptr);
    return denominator > 0 ? perSecond / denominator : 0;
}

bool SeekKeepsEveryStream(double start, const StreamEnds& source)
{
    constexpr double kLateSlack = 0.1;
    return !source.seeksByClock && start + kLateSlack >= source.pictureStart;
}

std::wstring DecodedRange(const std::wstring& start, const std::wstring& length, const std::wstring& format)
{
    // The encoder counts the pictures in the input's own time base rather than in the rate's steps.
    const bool framesKeepTimes = ::wcscasecmp(format.c_str(), L"avi") != 0;
    return FormatWide(L" -ss %s -t %s -fps_mode:v vfr %s", start.c_str(), length.c_str(),
                      framesKeepTimes ? L"-enc_time_base:v -1 " : L"");
}

SeekOptions SeekTo(double seconds, const StreamEnds& source)
{
    // Beyond the clock's lead on the pictures it carries (a second or so) and a key frame's reach.
    constexpr double kClockSeekLead = 5;
    const double encoderTime = std::max(0.0, seconds - source.containerStart);
    if (!source.seeksByClock)
        return { FormatWide(L" -ss %.3f ", encoderTime), L"" };
    return SeekByClock(seconds, std::max(0.0, encoderTime - kClockSeekLead), source);
}

SeekOptions SeekByClock(double seconds, double before, const StreamEnds& source)
{
    // Read from its start, such a source's clock is counted from the first packet of the streams
    // the encoder takes: a picture output's starts where the picture does, not where the sound does.
    const double start = before > 0 ? source.containerStart + before : std::max(source.containerStart, source.pictureStart);
    return { FormatWide(L" -ss %.3f ", before), FormatWide(L" -ss %.3f ", std::max(0.0, seconds - start)) };
}
