#include "media/EncoderStatusParser.h"

#include <algorithm>
#include <cctype>

namespace {

// The encoder's progress lines end in a carriage return; a line longer than this is not a status
// line and is parsed as it stands rather than kept growing.
constexpr size_t kMaxPendingBytes = 4096;
// More digits than any file's size in kilobytes has.
constexpr size_t kLongestSizeDigits = 15;

// The digits at the front of `piece` (bounded, so no overflow), and where they end.
long ReadDigits(std::string_view piece, size_t& i)
{
    long value = 0;
    for (; i < piece.size() && std::isdigit(static_cast<unsigned char>(piece[i])) && value < 1000000; ++i)
        value = value * 10 + (piece[i] - '0');
    return value;
}

long ReadLeadingInteger(std::string_view piece)
{
    size_t i = 0;
    return ReadDigits(piece, i);
}

// Seconds with their fraction ("05.97"), read up to the first character that belongs to neither.
double ReadSeconds(std::string_view piece)
{
    size_t i = 0;
    double value = static_cast<double>(ReadDigits(piece, i));
    if (i >= piece.size() || piece[i] != '.')
        return value;
    for (double unit = 0.1; ++i < piece.size() && std::isdigit(static_cast<unsigned char>(piece[i])); unit /= 10)
        value += (piece[i] - '0') * unit;
    return value;
}

// What stands between "time=" and "bitrate" in a status line; empty for any other line (a message
// may name a file "time=...", or give a bitrate, but not both in that order).
std::string_view StatusClock(std::string_view line)
{
    const size_t time = line.find("time=");
    if (time == std::string_view::npos)
        return {};
    const size_t value = time + 5;
    const size_t bitrate = line.find("bitrate", value);
    return bitrate == std::string_view::npos ? std::string_view() : line.substr(value, bitrate - value);
}

// The units a status line gives its size in, as bytes.
struct SizeUnit {
    const char* name;
    long long bytes;
};
const SizeUnit kSizeUnits[] = { { "KiB", 1LL << 10 }, { "kB", 1LL << 10 }, { "MiB", 1LL << 20 }, { "MB", 1LL << 20 }, { "B", 1 } };

}  // namespace

long long EncoderStatusParser::ParseSize(std::string_view line)
{
    const size_t size = line.find("size=");
    const size_t time = line.find("time=");
    if (size == std::string_view::npos || (time != std::string_view::npos && size > time))
        return -1;
    std::string_view text = line.substr(size + 5);
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text.front())))
        return -1;  // "N/A"
    const size_t unit = text.find_first_not_of("0123456789.");
    if (unit == std::string_view::npos || unit > kLongestSizeDigits)
        return -1;
    double amount = 0, place = 0;  // read by hand: the C library's reading follows the locale's decimal mark
    for (const char c : text.substr(0, unit)) {
        if (c == '.')
            place = 1;
        else if (place > 0)
            amount += (c - '0') * (place /= 10);
        else
            amount = amount * 10 + (c - '0');
    }
    for (const SizeUnit& known : kSizeUnits)
        if (text.substr(unit).starts_with(known.name))
            return static_cast<long long>(amount * static_cast<double>(known.bytes));
    return -1;
}

float EncoderStatusParser::ParseClock(std::string_view text)
{
    const size_t first = text.find(':');
    if (first == std::string_view::npos)
        return -1;
    const size_t second = text.find(':', first + 1);
    if (second == std::string_view::npos || text.find(':', second + 1) != std::string_view::npos)
        return -1;
    std::string_view hoursText = text.substr(0, first);
    while (!hoursText.empty() && std::isspace(static_cast<unsigned char>(hoursText.front())))
        hoursText.remove_prefix(1);
    const bool negative = !hoursText.empty() && hoursText.front() == '-';
    if (!hoursText.empty() && (hoursText.front() == '-' || hoursText.front() == '+'))
        hoursText.remove_prefix(1);
    const long hours = ReadLeadingInteger(hoursText);
    const long minutes = ReadLeadingInteger(text.substr(first + 1, second - first - 1));
    const double seconds = static_cast<double>(hours * 3600 + minutes * 60) + ReadSeconds(text.substr(second + 1));
    return static_cast<float>(negative ? -seconds : seconds);
}

bool EncoderStatusParser::TakeLines(std::string_view text, const PositionSink& sink)
{
    bool more = true;
    while (!text.empty()) {
        const size_t end = std::min(text.find_first_of("\r\n"), text.size());
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.empty())
            continue;
        const std::string_view clock = StatusClock(line);
        if (clock.empty()) {
            m_lastLines.emplace_back(line.substr(0, kKeptLineBytes));
            if (m_lastLines.size() > kKeptLines)
                m_lastLines.pop_front();
            continue;
        }
        const float seconds = ParseClock(clock);
        if (seconds >= 0)
            m_account.seconds = seconds;
        if (const long long bytes = ParseSize(line); bytes >= 0)
            m_account.bytes = bytes;
        more = more && (seconds <= 0 || sink(seconds));
    }
    return more;
}

bool EncoderStatusParser::Feed(std::string_view chunk, const PositionSink& sink)
{
    m_pending.append(chunk);
    const size_t lineEnd = m_pending.find_last_of("\r\n");
    if (lineEnd == std::string::npos) {
        if (m_pending.size() <= kMaxPendingBytes)
            return true;
        std::string text;
        text.swap(m_pending);
        return TakeLines(text, sink);
    }
    const std::string text = m_pending.substr(0, lineEnd + 1);
    m_pending.erase(0, lineEnd + 1);
    return TakeLines(text, sink);
}

bool EncoderStatusParser::Finish(const PositionSink& sink)
{
    std::string text;
    text.swap(m_pending);
    return TakeLines(text, sink);
}
