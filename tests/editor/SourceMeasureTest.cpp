// A page's or a row's measure of its file, taken on a worker: given up once nobody waits for it (a
// file given to the page after it, the row's removal, the window's end), it reads no further and
// answers nothing.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>

#include "IncomingFilesFixture.h"
#include "editor/mainwnd/SourceMeasure.h"
#include "media/CommandText.h"
#include "media/MediaInfoLibrary.h"
#include "media/PictureFacts.h"

namespace {

// Counts the opens of one file by the probe and the measures while it lives.
class OpenCount {
public:
    explicit OpenCount(std::string path)
        : m_path(std::move(path))
    {
        MediaProbe::SetOpenHookForTesting([this](const std::string& opened) { m_opens += opened == m_path; });
    }
    ~OpenCount() { MediaProbe::SetOpenHookForTesting({}); }
    OpenCount(const OpenCount&) = delete;
    OpenCount& operator=(const OpenCount&) = delete;
    int Opens() const { return m_opens.load(); }

private:
    std::string m_path;
    std::atomic<int> m_opens { 0 };
};

}  // namespace

TEST(SourceMeasure, AMeasureNobodyWaitsForReadsNoFurther)
{
    // Written as a pipe writes it, with no length in its header: its packets are read to its end.
    const std::wstring piped = incoming::MakeMedia("measured pipe.mkv", "-f lavfi -i testsrc=size=160x120:rate=25 -f lavfi "
                                                   "-i sine -t 6" + incoming::kH264 + " -c:a aac -f matroska -live 1");
    ASSERT_FALSE(piped.empty());
    int wholeOpens = 0;
    {
        const OpenCount count(WideToUtf8(EncoderPath(piped)));
        const SourceMeasure whole = MeasureSource(piped, [] { return true; });
        EXPECT_NEAR(whole.source.streams.Seconds(), 6, 0.1);
        EXPECT_FALSE(whole.details.durationMs.empty());
        wholeOpens = count.Opens();
    }
    const OpenCount count(WideToUtf8(EncoderPath(piped)));
    int asked = 0;
    const SourceMeasure given = MeasureSource(piped, [&] { return ++asked <= 20; });
    EXPECT_LT(given.source.streams.Seconds(), 0) << "a measure nobody waits for gave an answer";
    EXPECT_TRUE(given.details.durationMs.empty()) << "its details were read all the same";
    EXPECT_LT(count.Opens(), wholeOpens) << "the file was opened again after nobody waited for it";
    EXPECT_LE(asked, 20 + 8) << "it read on after nobody waited for it";
}

// Every read a measure makes (whether the file holds a picture, its picture's shape, what MediaInfo
// says of it) stops at its next ask once nobody waits, and answers as for a file it could not read:
// a large file on a slow drive never holds a quit up.
TEST(SourceMeasure, EachOfItsReadsStopsOnceNobodyWaits)
{
    const std::wstring piped = incoming::MakeMedia("read pipe.mkv", "-f lavfi -i testsrc=size=160x120:rate=25 -f lavfi "
                                                   "-i sine -t 3" + incoming::kH264 + " -c:a aac -f matroska -live 1");
    ASSERT_FALSE(piped.empty());
    const std::string utf8 = WideToUtf8(EncoderPath(piped));
    struct Reader {
        const char* name;
        std::function<bool(const StillWanted&)> read;  // true when it gave the file's answer
    };
    const Reader readers[] = {
        { "picture stream", [&](const StillWanted& wanted) { return MediaProbe::HasVideoStream(piped, wanted); } },
        { "picture facts", [&](const StillWanted& wanted) { return ReadPictureFacts(utf8, wanted).has_value(); } },
        { "MediaInfo", [&](const StillWanted& wanted) { return !MediaInfoLibrary::Details(piped, 3.0, wanted).report.empty(); } },
    };
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.name);
        EXPECT_TRUE(reader.read([] { return true; }));
        for (int yes : { 0, 1 }) {
            int asked = 0;
            EXPECT_FALSE(reader.read([&] { return ++asked <= yes; })) << "it answered after " << yes << " yes";
            EXPECT_LE(asked, yes + 8) << "it read on after nobody waited for it";
        }
    }
}
