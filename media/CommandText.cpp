#include "media/CommandText.h"

#include <algorithm>
#include <cwchar>

#include "base/StringHelpers.h"
#include "platform/base/Path.h"

std::wstring EncoderPath(const std::wstring& path)
{
    // The same mapping as the file functions, drive-rooted work folders included: the encoder
    // must write where the editor later looks.
    return platform::ToWidePath(platform::ToPosixPath(path));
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

std::wstring EvenSizeOption(const std::wstring& width, const std::wstring& height)
{
    if (width.empty() || height.empty())
        return FormatWide(L" -vf %s ", kEvenSizeFilter);
    const long w = std::wcstol(width.c_str(), nullptr, 10), h = std::wcstol(height.c_str(), nullptr, 10);
    return FormatWide(L" -s %ldx%ld ", w - w % 2, h - h % 2);
}

bool SeekKeepsEveryStream(double start, const StreamEnds& source)
{
    constexpr double kLateSlack = 0.1;
    return !source.seeksByClock && start + kLateSlack >= source.pictureStart;
}

std::wstring DecodedRange(const std::wstring& start, const std::wstring& length)
{
    return FormatWide(L" -ss %s -t %s -fps_mode:v vfr ", start.c_str(), length.c_str());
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
