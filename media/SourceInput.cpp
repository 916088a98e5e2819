#include "media/SourceInput.h"

#include <cstdio>

#include "base/StringHelpers.h"
#include "media/CommandText.h"

namespace {

std::string Base64(const std::string& bytes)
{
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t at = 0; at < bytes.size(); at += 3) {
        const size_t left = bytes.size() - at;
        uint32_t group = static_cast<uint8_t>(bytes[at]) << 16;
        if (left > 1)
            group |= static_cast<uint8_t>(bytes[at + 1]) << 8;
        if (left > 2)
            group |= static_cast<uint8_t>(bytes[at + 2]);
        out += kDigits[(group >> 18) & 63];
        out += kDigits[(group >> 12) & 63];
        out += left > 1 ? kDigits[(group >> 6) & 63] : '=';
        out += left > 2 ? kDigits[group & 63] : '=';
    }
    return out;
}

// A text between single quotes in the concat reader's list: a quote closes, is escaped and reopens.
std::string ListQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string Seconds(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", seconds);
    return text;
}

// The concat reader's list: every stretch's bytes as an input of their own, each starting where
// the one before it ends on the encoder's clock. The reader counts a part from its own start (its
// container's start), which lies `containerStart` after the stretch's first packet; the first
// part's sets the whole's.
std::string StretchList(const std::string& path, const StreamEnds& measured)
{
    const std::vector<ClockSegment>& stretches = measured.segments;
    const auto offset = [&](size_t j) {
        return stretches[j].playStart + stretches[j].containerStart - stretches[0].containerStart;
    };
    std::string list = "ffconcat version 1.0\n";
    for (size_t j = 0; j < stretches.size(); ++j) {
        const ClockSegment& stretch = stretches[j];
        list += "file " + ListQuoted("subfile,,start," + std::to_string(stretch.firstByte) + ",end,"
                                     + std::to_string(std::max<int64_t>(0, stretch.endByte)) + ",,:file:" + path) + "\n";
        const double lasts = j + 1 < stretches.size() ? offset(j + 1) - offset(j) : stretch.seconds;
        list += "duration " + Seconds(lasts) + "\n";
    }
    return list;
}

}  // namespace

SourceInput SourceInputOf(const std::string& utf8Path, const StreamEnds& measured)
{
    if (!measured.ClockJumps())
        return { utf8Path, "", {} };
    return { "data:text/plain;base64," + Base64(StretchList(utf8Path, measured)),
             "concat",
             { { "safe", "0" }, { "protocol_whitelist", "data,file,subfile" } } };
}

std::wstring EncoderInputOption(const std::wstring& path, const StreamEnds& measured)
{
    const SourceInput input = SourceInputOf(WideToUtf8(EncoderPath(path)), measured);
    std::wstring option = L" ";
    for (const auto& [name, value] : input.options)
        option += FormatWide(L"-%S %S ", name.c_str(), value.c_str());
    if (!input.format.empty())
        option += FormatWide(L"-f %S ", input.format.c_str());
    if (input.format.empty())
        return option + L"-i \"" + EncoderArgument(path) + L"\" ";
    return option + FormatWide(L"-i \"%S\" ", input.url.c_str());
}

std::wstring ReadingAsItPlays(const std::wstring& command, const std::wstring& path, const StreamEnds& measured)
{
    if (!measured.ClockJumps())
        return command;
    const std::wstring argument = L"\"" + EncoderArgument(path) + L"\"";
    for (size_t at = command.find(argument); at != std::wstring::npos; at = command.find(argument, at + 1)) {
        const size_t option = at == 0 ? std::wstring::npos : command.find_last_not_of(L' ', at - 1);
        if (option == std::wstring::npos || option < 1 || command.compare(option - 1, 2, L"-i") != 0)
            continue;
        return command.substr(0, option - 1) + EncoderInputOption(path, measured) + command.substr(at + argument.size());
    }
    return command;
}
