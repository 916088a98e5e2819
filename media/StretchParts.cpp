#include "media/StretchParts.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>

namespace {

constexpr double kNever = std::numeric_limits<double>::infinity();
// The most bytes tried for where the streams start or stop being read together, each the start of
// a packet: a recorder holds a stream back by a few dozen packets at most.
constexpr size_t kMostTries = 256;

bool HasPackets(const StretchStream& stream)
{
    return stream.firstByte < stream.endByte;
}

// The first of `marks` that lies at or after `byte`; null where none does.
const PacketMark* FirstFrom(const std::vector<PacketMark>& marks, int64_t byte)
{
    const auto found = std::find_if(marks.begin(), marks.end(), [byte](const PacketMark& mark) { return mark.byte >= byte; });
    return found == marks.end() ? nullptr : &*found;
}

// When the stream's first packet of the stretch plays.
double FirstPlays(const StretchStream& stream)
{
    const PacketMark* first = FirstFrom(stream.head, stream.firstByte);
    return first ? first->plays : kNever;
}

// The bytes [from, to) where every stream of the stretch runs on its clock.
struct Together {
    int64_t from = 0, to = 0;
};

// When the first packet that lies in [from, to) plays, of the streams that have one there, as the
// head marks show it; none where they do not reach `from`.
std::optional<double> TogetherPlays(const StretchStreams& streams, int64_t from, int64_t to)
{
    double plays = kNever;
    for (const StretchStream& stream : streams) {
        if (!HasPackets(stream) || stream.endByte <= from)
            continue;
        const PacketMark* first = FirstFrom(stream.head, from);
        if (!first && !stream.headIsAll)
            return std::nullopt;  // read no further
        if (first && first->byte < to)
            plays = std::min(plays, first->plays);
    }
    return plays;
}

// The bytes to try for where the streams start (`first` the stretch's start of them together) or
// stop (`first` its end) being read together, nearest `first` first: `first`, and where each of
// the streams' packets in `marks` lies between.
std::vector<int64_t> Tries(const StretchStreams& streams, std::vector<PacketMark> StretchStream::*marks, int64_t first,
                           const Together& together)
{
    std::vector<int64_t> tries;
    for (const StretchStream& stream : streams)
        for (const PacketMark& mark : stream.*marks)
            if (mark.byte > together.from && mark.byte < together.to)
                tries.push_back(mark.byte);
    const auto nearer = [first](int64_t a, int64_t b) { return std::llabs(a - first) < std::llabs(b - first); };
    std::sort(tries.begin(), tries.end(), nearer);
    tries.insert(tries.begin(), first);
    tries.resize(std::min(tries.size(), kMostTries));
    return tries;
}

// Where the stretch's streams start to be read together: the first byte at or after every
// stream's jump from which no stream's own part before it plays later than the part of all of
// them (a sound whose first packet of the stretch plays a little before the picture's is read
// alone until then). None where the head marks end first.
std::optional<Together> TogetherFrom(const StretchStreams& streams)
{
    Together together;
    together.to = kFileEnd;
    for (const StretchStream& stream : streams) {
        if (!HasPackets(stream))
            continue;
        together.from = std::max(together.from, stream.firstByte);
        together.to = std::min(together.to, stream.endByte);
    }
    for (const int64_t from : Tries(streams, &StretchStream::head, together.from, together)) {
        const std::optional<double> plays = TogetherPlays(streams, from, together.to);
        if (!plays)
            return std::nullopt;
        const bool afterAlone = std::all_of(streams.begin(), streams.end(), [&](const StretchStream& stream) {
            return !HasPackets(stream) || stream.firstByte >= from || FirstPlays(stream) <= *plays;
        });
        if (afterAlone && *plays < kNever)
            return Together { from, together.to };
    }
    return std::nullopt;
}

// Where the streams stop being read together: the last byte at or before any stream's next jump
// from which each stream's own part after it plays no earlier than the part of all of them, and no
// later than where the stream's next part (of the next stretch) plays. None where the tail marks
// do not reach back far enough.
std::optional<int64_t> TogetherTo(const StretchStreams& streams, const Together& together,
                                  const std::map<int, double>& nextPlays)
{
    for (const int64_t to : Tries(streams, &StretchStream::tail, together.to, together)) {
        if (to == kFileEnd)
            return to;
        const std::optional<double> plays = TogetherPlays(streams, together.from, to);
        if (!plays || *plays == kNever)
            continue;
        bool fits = true;
        for (const StretchStream& stream : streams) {
            if (!HasPackets(stream) || stream.endByte <= to)
                continue;
            const PacketMark* first = FirstFrom(stream.tail, to);
            if (!first || first->byte >= stream.endByte)
                continue;  // nothing of it after `to`
            const auto next = nextPlays.find(stream.id);
            fits = fits && first->plays >= *plays && (next == nextPlays.end() || first->plays <= next->second);
        }
        if (fits)
            return to;
    }
    return std::nullopt;
}

StretchPart Part(int64_t from, int64_t to, std::vector<int> ids, double plays)
{
    return { from, to == kFileEnd ? -1 : to, std::move(ids), plays, 0 };
}

// The stretch's parts, and when each stream's first part plays (the next stretch's tails must not
// play after it).
std::vector<StretchPart> StretchPartsOf(const StretchStreams& streams, const std::map<int, double>& nextPlays,
                                        std::map<int, double>& firstPlays)
{
    std::vector<StretchPart> parts;
    firstPlays.clear();
    const std::optional<Together> together = TogetherFrom(streams);
    const std::optional<int64_t> to = together ? TogetherTo(streams, *together, nextPlays) : std::nullopt;
    if (!to) {  // each stream alone, whole
        for (const StretchStream& stream : streams) {
            if (!HasPackets(stream) || FirstPlays(stream) == kNever)
                continue;
            parts.push_back(Part(stream.firstByte, stream.endByte, { stream.id }, FirstPlays(stream)));
            firstPlays[stream.id] = FirstPlays(stream);
        }
        return parts;
    }
    const double plays = *TogetherPlays(streams, together->from, *to);
    std::vector<int> ids;
    for (const StretchStream& stream : streams) {
        if (!HasPackets(stream))
            continue;
        if (stream.firstByte < together->from) {
            parts.push_back(Part(stream.firstByte, together->from, { stream.id }, FirstPlays(stream)));
            firstPlays[stream.id] = FirstPlays(stream);
        }
        const PacketMark* first = stream.endByte > together->from ? FirstFrom(stream.head, together->from) : nullptr;
        if (first && first->byte < *to) {
            ids.push_back(stream.id);
            firstPlays.emplace(stream.id, plays);
        }
    }
    parts.push_back(Part(together->from, *to, ids, plays));
    for (const StretchStream& stream : streams) {
        const PacketMark* first = HasPackets(stream) && stream.endByte > *to ? FirstFrom(stream.tail, *to) : nullptr;
        if (first && first->byte < stream.endByte)
            parts.push_back(Part(*to, stream.endByte, { stream.id }, first->plays));
    }
    return parts;
}

}  // namespace

std::vector<StretchPart> PlanStretchParts(const std::vector<StretchStreams>& stretches)
{
    std::vector<std::vector<StretchPart>> planned(stretches.size());
    std::map<int, double> nextPlays, firstPlays;
    for (size_t k = stretches.size(); k-- > 0;) {
        planned[k] = StretchPartsOf(stretches[k], nextPlays, firstPlays);
        for (StretchPart& part : planned[k])
            part.segment = k;
        nextPlays = firstPlays;
    }
    std::vector<StretchPart> parts;
    for (const std::vector<StretchPart>& stretch : planned)
        parts.insert(parts.end(), stretch.begin(), stretch.end());
    // In the order they play; parts that play at one time in the order their bytes lie.
    std::stable_sort(parts.begin(), parts.end(), [](const StretchPart& a, const StretchPart& b) { return a.playStart < b.playStart; });
    return parts;
}
