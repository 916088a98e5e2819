#include <gtest/gtest.h>

#include "media/StretchParts.h"

namespace {

constexpr int kPictureId = 256, kSoundId = 257;

struct WantedPart {
    int64_t firstByte, endByte;
    std::vector<int> ids;
    double plays;
};

StretchStream Stream(int id, int64_t first, int64_t end, std::vector<PacketMark> head, std::vector<PacketMark> tail)
{
    return { id, first, end, std::move(head), std::move(tail), false };
}

}  // namespace

TEST(StretchParts, EachPartReadsOneClockAndNonePlaysBeforeTheOneBefore)
{
    struct Case {
        const char* name;
        std::vector<StretchStreams> stretches;
        std::vector<WantedPart> parts;
    };
    const Case cases[] = {
        // Two recordings joined byte by byte: both streams jump at the join.
        { "joined",
          { { Stream(kPictureId, 0, 1000, { { 0, 0.02 }, { 300, 0.06 } }, { { 900, 3.98 } }),
              Stream(kSoundId, 0, 1000, { { 10, 0 }, { 500, 0.3 } }, { { 950, 3.7 } }) },
            { Stream(kPictureId, 1000, kFileEnd, { { 1000, 4.02 }, { 1300, 4.06 } }, { { 1900, 7.98 } }),
              Stream(kSoundId, 1000, kFileEnd, { { 1010, 4.0 }, { 1500, 4.3 } }, { { 1950, 7.7 } }) } },
          { { 0, 1000, { kPictureId, kSoundId }, 0 }, { 1000, -1, { kPictureId, kSoundId }, 4.0 } } },
        // One muxer run: the picture's clock jumps at byte 1000, the sound's at 1200, and the
        // sound's first packet of the next stretch plays a little before the picture's. The sound
        // behind the picture is read alone to its jump, and each stream alone from its jump until
        // neither would play before the part of both.
        { "as a recorder writes it",
          { { Stream(kPictureId, 0, 1000, { { 0, 0.02 }, { 300, 0.06 } }, { { 900, 3.98 } }),
              Stream(kSoundId, 0, 1200, { { 10, 0 }, { 500, 0.3 } }, { { 950, 3.7 }, { 1100, 3.95 } }) },
            { Stream(kPictureId, 1000, kFileEnd, { { 1000, 4.02 }, { 1050, 4.06 }, { 1300, 4.10 } }, { { 1900, 7.98 } }),
              Stream(kSoundId, 1200, kFileEnd, { { 1200, 4.01 }, { 1400, 4.3 } }, { { 1950, 7.7 } }) } },
          { { 0, 1000, { kPictureId, kSoundId }, 0 },
            { 1000, 1200, { kSoundId }, 3.95 },
            { 1200, 1300, { kSoundId }, 4.01 },
            { 1000, 1300, { kPictureId }, 4.02 },
            { 1300, -1, { kPictureId, kSoundId }, 4.10 } } },
        // A stretch too short for a part of both between its streams' jumps: each stream alone.
        { "short stretch",
          { { Stream(kPictureId, 0, 1000, { { 0, 0.02 } }, { { 900, 0.98 } }),
              Stream(kSoundId, 0, 1100, { { 10, 0 } }, { { 950, 0.9 } }) },
            { Stream(kPictureId, 1000, 1100, { { 1000, 1.02 } }, { { 1000, 1.02 } }),
              Stream(kSoundId, 1100, 1300, { { 1100, 1.0 } }, { { 1100, 1.0 } }) },
            { Stream(kPictureId, 1100, kFileEnd, { { 1100, 1.06 }, { 1400, 1.10 } }, { { 1900, 2.98 } }),
              Stream(kSoundId, 1300, kFileEnd, { { 1300, 1.05 }, { 1500, 1.3 } }, { { 1950, 2.7 } }) } },
          { { 0, 1000, { kPictureId, kSoundId }, 0 },
            { 1100, 1300, { kSoundId }, 1.0 },
            { 1000, 1100, { kPictureId }, 1.02 },
            { 1300, 1400, { kSoundId }, 1.05 },
            { 1100, 1400, { kPictureId }, 1.06 },
            { 1400, -1, { kPictureId, kSoundId }, 1.10 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<StretchPart> parts = PlanStretchParts(c.stretches);
        ASSERT_EQ(parts.size(), c.parts.size());
        for (size_t i = 0; i < parts.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(parts[i].firstByte, c.parts[i].firstByte);
            EXPECT_EQ(parts[i].endByte, c.parts[i].endByte);
            EXPECT_EQ(parts[i].streamIds, c.parts[i].ids);
            EXPECT_DOUBLE_EQ(parts[i].playStart, c.parts[i].plays);
        }
    }
}
