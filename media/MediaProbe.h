#pragma once
// What the export pages need to know about a media file before they load it, read with the FFmpeg
// libraries: can it be opened, has it sound, does it carry subtitles, its frame rate, duration and
// picture size. One probe holds at most one open file; the caller closes it after every result
// but kOpenFailed. Paths are UTF-8. Not thread-safe: one probe per thread.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <vector>

struct AVFormatContext;
struct AVStream;

// How far the stream's picture is turned clockwise to be shown upright, as its display matrix says
// (a phone recording held upright is stored on its side): 0, 90, 180 or 270 degrees. 0 for a
// picture without a matrix, and for one whose matrix is no quarter turn.
int UprightTurnDegrees(const AVStream& stream);

// One stretch of a recording that runs on one clock. Most files are one stretch. A recording whose
// clock jumps (a recorder that set its clock back or on, two recordings joined byte by byte) plays
// its stretches one after another in the order its packets come: each stretch's first picture one
// frame after the last picture of the one before, and its sound with it, as far from its picture as
// its clock puts it (a sound that ran a frame past its picture overlaps the next stretch's by that
// much). The measure's clock runs on across the jump, whichever way the file's own timestamps went,
// and every reader of the file (pages, players, exports) places the stretches where the measure does.
struct ClockSegment {
    double playStart = 0;       // where the stretch starts on the measure's clock (seconds from the first packet)
    double seconds = 0;         // how long its longest stream plays (the next stretch may start before that)
    double fileStart = 0;       // the file's own timestamp at playStart, in seconds, as its packets carry it
    // The stretch's packets start at firstByte, where the first of its streams' clocks has jumped,
    // and end at endByte (-1: the file's end), where the first of them jumps again. A recorder
    // writes each stream's jump at its own byte: a stream whose clock jumps later has its last
    // packets of the stretch past endByte, and its first ones after firstByte.
    int64_t firstByte = 0;
    int64_t endByte = -1;
};

// Bytes of a recording whose clock jumps that the encoder reads as an input of their own, all on one
// clock: from `firstByte` to `endByte` (-1: the file's end), the packets of the streams `streamIds`
// (the file's ids of them) that lie there, of the stretch `segment`. Its first packet plays at
// `playStart` on the measure's clock.
struct StretchPart {
    int64_t firstByte = 0;
    int64_t endByte = -1;
    std::vector<int> streamIds;
    double playStart = 0;
    size_t segment = 0;
};

// A time on the file's own clock: the stretch it lies in and the timestamp the file's packets carry
// there, in seconds. The stretch says which of two equal timestamps is meant where stretches overlap.
struct SegmentTime {
    size_t segment = 0;
    double fileSeconds = 0;
};

// Where a file's picture and sound start and end, in seconds from the file's first packet (the
// clock the players and the encoder give the file), as its packets say: a header may promise more
// than a download cut short holds, or promise nothing at all, and a recording may start its sound
// or its picture a moment after the other. Below 0 for what the file does not have. A recording's
// timestamps may start anywhere and wrap around (MPEG-TS counts 2^33 ticks): times here run on
// from the first packet whatever they are. A gap in the sound (packets that jump over a stretch,
// as some recorders write) is silence on this clock. With them, the facts of the picture's shape and pace
// that every command needs.
struct StreamEnds {
    double pictureStart = -1;  // where the first picture starts
    double picture = -1;       // the end of the last picture
    double lastPicture = -1;   // the start of the last picture: the last time a frame can be taken at
    double soundStart = -1;    // where the sound starts; of the earliest track when there are several
    double sound = -1;         // the end of the sound; of the shortest track when there are several
    int soundChannels = 0;     // how many channels the first sound track has; 0 without sound
    // Where the encoder's clock for the file starts (the container's start time, which its seeks
    // count from), on this clock: 0 for most files; another time where a stream the measure does
    // not follow starts first, or where the libraries read one stream's timestamps across a
    // wrap-around and another's not. Times the user picks count on this clock, from the first packet.
    double containerStart = 0;
    // The container keeps no index (MPEG-TS, MPEG-PS): a seek finds its place by the clock its
    // packets carry, which runs ahead of the pictures, and lands up to a second after the time asked.
    bool seeksByClock = false;
    // A stored pixel's width over its height as the picture is shown upright: 4/3 for 1440x1080
    // shown 16:9; 1 for square pixels and where the file does not say.
    double pixelAspect = 1;
    // How far the stored picture is turned clockwise to be shown upright (UprightTurnDegrees).
    int uprightTurn = 0;
    // The picture's frames come at a pace that varies (a phone's 30 fps falling to 12 in the dark):
    // the whole rate a page keeps for it stands in for none, and every frame keeps its own time.
    bool variableRate = false;
    // The frames' own durations, as the gaps between the pictures the measure read show them (a
    // screen recorder's 5 fps with a burst at 30: 1/30 to 1/5 s); 0 where it read too few.
    double shortestFrame = 0, longestFrame = 0;
    // Each stored frame holds two fields of different moments (a camcorder's interlaced video),
    // which a player shows as whole pictures.
    bool interlaced = false;
    // The picture's stored size and its base rate as the file states it (r_frame_rate, either way
    // round); 0 where the file has no picture or does not say.
    int width = 0, height = 0;
    int rateNum = 0, rateDen = 0;

    // The file's stretches of one clock each, in the order its packets come (which is the order
    // they play in); one for a file whose clock never jumps, none for a file not measured. Each
    // stream's start and end above are on the measure's clock that runs across them.
    std::vector<ClockSegment> segments;
    // Seconds after which the file's own timestamps wrap around (MPEG-TS counts 2^33 ticks of 90 kHz,
    // 26.5 hours); 0 for timestamps that do not wrap.
    double clockWrap = 0;
    // How the encoder reads a file whose clock jumps as it plays (StretchParts.h): its parts in the
    // order it reads them, none before the one before it; and the ids of the streams they read, in
    // the file's order. Empty for a file on one clock.
    std::vector<StretchPart> parts;
    std::vector<int> partStreams;

    // How long the picture plays, from where it starts; below 0 without a picture.
    double PictureSeconds() const { return picture < 0 ? -1 : picture - pictureStart; }
    // How long the file plays: to where its last stream ends.
    double Seconds() const { return std::max(picture, sound); }
    // The clock jumps somewhere in the file: it has more than one stretch.
    bool ClockJumps() const { return segments.size() > 1; }

    // The time on the file's own clock that plays at `playSeconds` on the measure's clock: in the
    // last stretch that starts at or before it (the first one before the file's start, the last one
    // past its end, where the time runs on). A file not measured maps every time to itself.
    SegmentTime FileTimeAt(double playSeconds) const;
    // The time on the measure's clock at which the file's own timestamp `at.fileSeconds` of the
    // stretch `at.segment` plays. Timestamps a whole number of clock wraps apart are one time.
    double PlayTimeAt(const SegmentTime& at) const;
    // The stretch whose bytes hold a packet at `bytePosition` in the file: where a packet lies
    // tells its stretch where timestamps alone cannot (stretches whose timestamps overlap).
    size_t SegmentAtByte(int64_t bytePosition) const;
    // The stretch of a packet of the stream `streamId` (its id in the file) at `bytePosition`:
    // where the file's streams jump at different bytes, each stream's own.
    size_t SegmentOfPacket(int64_t bytePosition, int streamId) const;
    // The stretch whose part of the stream `streamId` holds its packet at `bytePosition`; none when
    // no part of that stream holds it (a packet the measure leaves out).
    std::optional<size_t> PartOfPacket(int64_t bytePosition, int streamId) const;
};

// Asked between reads by a measure that may be given up: false once nobody waits for its answer
// (the page or row that asked has dropped its ticket), and the measure then stops reading and
// answers as for a file it could not read. Called on the measuring thread; empty: always wanted.
using StillWanted = std::function<bool()>;

// Makes the libraries' reads of the input end once `wanted` says no; `wanted` must outlive the
// input. Nothing for an empty one. Set before the input is opened.
void StopReadsWhenUnwanted(AVFormatContext& format, const StillWanted& wanted);

class MediaProbe {
public:
    enum Result : int {
        kNoStreamInfo = 0,  // opened, but the stream information could not be read
        kOpenFailed = 3,    // not a file the libraries can open
        kNoAudio = 11,      // no audio stream: only the frame rate (24) and subtitle flag are set
        kOpened = 12,       // opened with an audio stream
    };

    MediaProbe() = default;
    ~MediaProbe();
    MediaProbe(const MediaProbe&) = delete;
    MediaProbe& operator=(const MediaProbe&) = delete;

    // Formats and codecs register themselves when the libraries are first loaded (by the first
    // probe); kept so that start-up has one place to call before any probe.
    static void RegisterFormats();

    // Frame rate is whole frames per second (24 when unknown or 120 and above); the subtitle flag
    // is only ever set, never cleared; duration is in milliseconds what the file's streams hold,
    // read from their packets (a header may state more, or nothing); width and height are the
    // video stream's picture size (the last video stream wins).
    int Open(const char* utf8Path, int& frameRate, uint8_t& hasSubtitles, int& durationMs,
             int& width, int& height);
    void Close();
    // What the next Opens ask before and while they read the file's packets.
    void SetStillWanted(StillWanted wanted) { m_wanted = std::move(wanted); }
    // What the last Open read of the file's packets for its duration; every field below 0 when
    // it read none (a file it could not open, or one without sound).
    const StreamEnds& MeasuredStreams() const { return m_measured; }

    // The rate to hand the encoder for a source whose whole-number rate, as a page holds it, is
    // wholeRate: the source's exact rate ("24000/1001") when wholeRate is that rate rounded down,
    // so a 23.976 fps source is not cut at 23, and also when wholeRate is the 24 that stands in for
    // a rate the page did not read (a source without sound reads as 24): a 25 fps source stays at
    // 25. wholeRate itself when it is another rate (one the user chose, or the 24 that stands for
    // a rate of 120 and above); empty for an empty wholeRate, and where wholeRate stands in for a
    // rate that varies: the encoder then keeps the source's own frames at their own times.
    static std::wstring EncoderFrameRate(const std::wstring& sourcePath, const std::wstring& wholeRate);
    // The same from a measure of the source taken before: the file is not read again.
    static std::wstring EncoderFrameRate(const StreamEnds& source, const std::wstring& wholeRate);
    // How long the file plays, to where its last stream ends, read from its packets; below 0 when
    // the file cannot be read as media.
    static double DurationSeconds(const std::wstring& path);
    // Whether the file is a video the pages can load: the libraries open it, read its stream
    // information and find a picture stream of a known size that is not an attached cover picture.
    // A file named like a video that fails this (a text file, an empty file, a sound file) would
    // load as an empty clip of the assumed hour; the one answer every loader asks. False when
    // `wanted` gave the read up.
    static bool HasVideoStream(const std::wstring& path, const StillWanted& wanted = {});
    // How long the file's picture plays, from where it starts to where it ends, read from its
    // packets (a file whose sound outlasts its picture keeps the two apart). Below 0 when the file
    // cannot be read as media or has no picture.
    static double PictureSeconds(const std::wstring& path);
    // Where the file's picture and sound start and end, read from its packets: the first ones, and
    // the last ones found by a seek near the end the header states. The whole file is read only
    // when that does not find every stream's end: no length in the header (a file written to a
    // pipe), a download cut short, a track that stops long before the others. A file of a kind
    // whose clock may jump (MPEG-TS, MPEG-PS) has every packet's time walked in order, and each
    // stretch of one clock measured on its own. Every field is below 0 when the file cannot be
    // read, or when `wanted` gave the read up.
    static StreamEnds MeasureStreams(const std::wstring& path, const StillWanted& wanted = {});

    // Tests: called with the UTF-8 path of every file a probe or a measure opens, on the opening
    // thread; empty for none.
    static void SetOpenHookForTesting(std::function<void(const std::string& utf8Path)> hook);
    // Tests: called before each packet a measure reads, on the reading thread (a slow drive's
    // reads); empty for none.
    static void SetReadHookForTesting(std::function<void()> hook);

private:
    AVFormatContext* m_format { nullptr };
    StreamEnds m_measured;
    StillWanted m_wanted;
};
