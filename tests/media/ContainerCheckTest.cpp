// A container is whole as the encoder closes it, and shows it when it was cut short, lost its
// index or was never closed, in every format the exports write; a file of no format known is no
// evidence either way.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "MediaTestSupport.h"
#include "media/ContainerCheck.h"

using namespace mediatest;

namespace containerchecktest {

std::string Bytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

std::string Written(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// The file's first `share` of its bytes, one byte more where that would end a whole packet of a
// transport stream.
std::string CutShort(std::string bytes, double share)
{
    size_t keep = static_cast<size_t>(static_cast<double>(bytes.size()) * share);
    if (keep % 188 == 0)
        ++keep;
    bytes.resize(keep);
    return bytes;
}

// The file with the last `from` in it written as `to`: an index's name changed, so the box or
// chunk is there with its size, but no index.
std::string Renamed(std::string bytes, const std::string& from, const std::string& to)
{
    const size_t at = bytes.rfind(from);
    if (at != std::string::npos)
        bytes.replace(at, to.size(), to);
    return bytes;
}

// An FLV cut at the end of the tag that ends past its middle: every tag it holds is whole.
std::string CutAtATagsEnd(const std::string& flv)
{
    const auto byte = [&](size_t at) { return static_cast<size_t>(static_cast<unsigned char>(flv[at])); };
    size_t at = 13;  // the header and the size of no tag before the first
    while (at + 11 < flv.size() && at < flv.size() / 2)
        at += 11 + (byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3)) + 4;
    return flv.substr(0, at);
}

// The Matroska file with its segment's size made unknown, as a muxer leaves it until it closes the file.
std::string SegmentNeverClosed(std::string mkv)
{
    const size_t segment = mkv.find("\x18\x53\x80\x67");
    if (segment != std::string::npos)
        mkv.replace(segment + 4, 8, "\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFF");
    return mkv;
}

std::string ContainerName(ContainerState state)
{
    return state == ContainerState::Whole ? "whole" : state == ContainerState::Broken ? "broken" : "unknown";
}

struct Format {
    const char* name;
    const char* options;  // how the encoder writes it
    std::function<std::string(const std::string&)> noIndex;  // null where the format keeps none
};

TEST(ContainerCheck, EveryFormatTheExportsWriteIsWholeOnlyAsTheEncoderClosedIt)
{
    const std::string mkvCues("\x1C\x53\xBB\x6B", 4);
    const Format formats[] = {
        { "mp4", "-vcodec h264 -acodec aac", [](const std::string& b) { return Renamed(b, "moov", "free"); } },
        { "mov", "-vcodec h264 -acodec aac", [](const std::string& b) { return Renamed(b, "moov", "free"); } },
        { "m4v", "-vcodec h264 -acodec aac", [](const std::string& b) { return Renamed(b, "moov", "free"); } },
        { "mkv", "-vcodec h264 -acodec aac", [mkvCues](const std::string& b) { return Renamed(b, mkvCues, "\x1C\x53\xBB\x6C"); } },
        { "webm", "-vcodec libvpx-vp9 -acodec libopus", [mkvCues](const std::string& b) { return Renamed(b, mkvCues, "\x1C\x53\xBB\x6C"); } },
        { "avi", "-vcodec h264 -acodec aac", [](const std::string& b) { return Renamed(b, "idx1", "JUNK"); } },
        { "flv", "-vcodec h264 -acodec aac", nullptr },
        { "wmv", "-vcodec h264 -acodec aac", nullptr },
        { "ts", "-vcodec h264 -acodec aac", nullptr },
        { "gif", "-vcodec gif", nullptr },
        { "png", "-frames:v 1 -update 1", nullptr },
        { "jpg", "-frames:v 1 -update 1", nullptr },
    };
    const std::string folder = Folder() + "containers/";
    std::filesystem::create_directories(folder);
    for (const Format& format : formats) {
        SCOPED_TRACE(format.name);
        const std::string whole = folder + "whole." + format.name;
        ASSERT_TRUE(Shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=10 -f lavfi -i sine -t 2 "
                          + std::string(format.options) + " -pix_fmt yuv420p " + ShellQuoted(whole)));
        const std::string bytes = Bytes(whole);
        EXPECT_EQ(ContainerName(CheckContainer(Wide(whole)).state), "whole");
        for (const double share : { 0.4, 0.9 }) {
            const std::string cut = Written(folder + "cut." + format.name, CutShort(bytes, share));
            const ContainerVerdict verdict = CheckContainer(Wide(cut));
            EXPECT_EQ(ContainerName(verdict.state), "broken") << "cut to " << share << " of its bytes";
            EXPECT_FALSE(verdict.why.empty());
        }
        if (format.noIndex) {
            const std::string damaged = format.noIndex(bytes);
            ASSERT_NE(damaged, bytes);
            EXPECT_EQ(ContainerName(CheckContainer(Wide(Written(folder + "no index." + format.name, damaged))).state), "broken");
        }
    }
}

// What an encoder killed or stopped on its way leaves: an MP4 whose index was never written (48
// bytes: its type, and a media box "to the end"), a Matroska file whose segment never got its size,
// an AVI whose RIFF size is still the placeholder, an FLV cut between two tags whose header says
// more than it holds.
TEST(ContainerCheck, FilesNeverClosedAreBrokenAndOthersAreNoEvidence)
{
    const std::string folder = Folder() + "never closed/";
    std::filesystem::create_directories(folder);
    const std::string flv = folder + "whole.flv";
    ASSERT_TRUE(Shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=10 -t 4 -vcodec h264 " + ShellQuoted(flv)));
    const std::string mp4Head = std::string("\0\0\0\x20" "ftypisom\0\0\x02\0isomiso2avc1mp41", 32)
        + std::string("\0\0\0\x08" "free", 8) + std::string("\0\0\0\0" "mdat", 8);
    struct Case { const char* name; std::string bytes; const char* want; };
    const Case cases[] = {
        { "48-byte MP4", mp4Head, "broken" },
        { "MKV segment of unknown size", SegmentNeverClosed(Bytes(Narrow(Fixture("[a] b'c.mkv")))), "broken" },
        { "AVI of the placeholder size", std::string("RIFF\xFF\xFF\xFF\xFF" "AVI LIST", 16) + std::string(400, '\0'), "broken" },
        { "FLV cut at a tag's end", CutAtATagsEnd(Bytes(flv)), "broken" },
        { "text", "not media at all", "unknown" },
        { "empty", "", "unknown" },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ContainerName(CheckContainer(Wide(Written(folder + std::to_string(++n), c.bytes))).state), c.want);
    }
    EXPECT_EQ(ContainerName(CheckContainer(Wide(flv)).state), "whole");
}

}  // namespace containerchecktest
