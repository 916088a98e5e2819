#include "media/SourceInput.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "base/StringHelpers.h"
#include "media/CommandText.h"
#include "media/WorkFiles.h"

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

// The head of a concat reader's list that reads only the streams of these ids, in this order,
// known by their ids in every file it reads.
std::string ListOfStreams(const std::vector<int>& ids)
{
    std::string list = "ffconcat version 1.0\n";
    for (const int id : ids)
        list += "stream\nexact_stream_id " + std::to_string(id) + "\n";
    return list;
}

// One part of the file as an input of its own: the libraries' concat reader over the part's bytes,
// which reads only the part's streams, counted from its first packet. `seconds` how long it plays
// before the next part starts, for a seek into it.
std::string PartList(const std::string& path, const StretchPart& part, double seconds)
{
    std::string list = ListOfStreams(part.streamIds);
    list += "file " + ListQuoted("subfile,,start," + std::to_string(part.firstByte) + ",end,"
                                 + std::to_string(std::max<int64_t>(0, part.endByte)) + ",,:file:" + path) + "\n";
    return list + "duration " + Seconds(seconds) + "\n";
}

// The concat reader's list: the parts one after another, each starting on the encoder's clock where
// its first packet plays, the encoder's clock starting where the first part does.
std::string StretchList(const std::string& path, const StreamEnds& measured)
{
    std::string list = ListOfStreams(measured.partStreams);
    const std::vector<StretchPart>& parts = measured.parts;
    for (size_t j = 0; j < parts.size(); ++j) {
        const double next = j + 1 < parts.size() ? parts[j + 1].playStart : measured.Seconds();
        const double seconds = std::max(0.0, next - parts[j].playStart);
        list += "file " + ListQuoted("data:text/plain;base64," + Base64(PartList(path, parts[j], seconds))) + "\n";
        list += "option safe 0\nduration " + Seconds(seconds) + "\n";
    }
    return list;
}

// The list in a work file of this run's own, named by what it holds: every job that reads the
// same recording as it plays shares it, none rewrites it under another (it is replaced whole, by a
// rename), and it goes with the run's work folder at quit. Empty where it cannot be written.
std::wstring StretchListFile(const std::string& list)
{
    static std::atomic<int> writes { 0 };
    const std::wstring folder = SessionWorkFolder();
    if (folder.empty())
        return {};
    const std::wstring path = JoinPath(folder, FormatWide(L"stretches-%016llx.ffconcat",
                                                          static_cast<unsigned long long>(std::hash<std::string>()(list))));
    const std::filesystem::path file(WideToUtf8(EncoderPath(path)));
    const std::filesystem::path writing = file.string() + ".part" + std::to_string(++writes);
    std::error_code failed;
    {
        std::ofstream out(writing, std::ios::binary);
        if (!(out << list) || !out.flush())
            return {};
    }
    std::filesystem::rename(writing, file, failed);
    if (failed)
        std::filesystem::remove(writing, failed);
    return failed ? std::wstring() : path;
}

}  // namespace

SourceInput SourceInputOf(const std::string& utf8Path, const StreamEnds& measured)
{
    if (measured.parts.empty())
        return { utf8Path, "", {} };
    return { "data:text/plain;base64," + Base64(StretchList(utf8Path, measured)),
             "concat",
             { { "safe", "0" }, { "protocol_whitelist", "data,file,subfile" } } };
}

std::wstring EncoderInputOption(const std::wstring& path, const StreamEnds& measured)
{
    if (measured.parts.empty())
        return L" -i \"" + EncoderArgument(path) + L"\" ";
    // The list of a recording of hundreds of stretches would be longer than the one argument the
    // system passes a program (128 KiB): the encoder reads it from a file.
    const std::wstring list = StretchListFile(StretchList(WideToUtf8(EncoderPath(path)), measured));
    return FormatWide(L" -safe 0 -protocol_whitelist file,subfile,data -f concat -i \"%s\" ", EncoderArgument(list).c_str());
}

std::wstring ReadingAsItPlays(const std::wstring& command, const std::wstring& path, const StreamEnds& measured)
{
    if (measured.parts.empty())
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
