#pragma once
// The decoded frames of a file's picture stream in order, each with its time on the clock of the
// file's measure: from the file's first packet, whatever its timestamps (the container's start is
// at `containerStart` on that clock, and a clock that wraps, as MPEG-TS does, runs on past its
// wrap; a recording whose clock jumps is read as it plays, one stretch after the other). Reads the
// file with the FFmpeg libraries: a worker's object, used on one thread.

#include "media/MediaLibraries.h"
#include "media/MediaProbe.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class FrameReader {
public:
    FrameReader(const MediaLibraryCalls& av, std::string path, const StreamEnds& measured);
    ~FrameReader();
    FrameReader(const FrameReader&) = delete;
    FrameReader& operator=(const FrameReader&) = delete;

    // Opens the file at its start; false when its pictures cannot be decoded.
    bool Open();
    // Seeks as the encoder's seek on its input does, to the key frame at or before `ms` as the
    // file's index or its packets' clock place it; false when the file cannot seek.
    bool Seek(int64_t ms);
    // Places the reader so that its next frame is one at or before `ms` (the first frame where the
    // file has none before). A seek lands on the key frame before the time asked, but one by the
    // clock a file's packets carry (MPEG-TS) lands up to a second after it, or, between key frames
    // far apart or across a wrap of the clock, past every frame: the seek is made again further
    // back, in the end from the file's start. False when no frame can be decoded.
    bool SeekBefore(int64_t ms);
    // A key frame of the stream: its decoding timestamp in the stream's ticks, its picture's time on
    // the measure's clock, and where its packet starts in what the reader reads (-1: not known).
    struct KeyFrame {
        int64_t dts;
        int64_t ms;
        int64_t byte;
    };
    // The last key frame at or before `ms`, found among the packets before it, read without decoding
    // them; nothing when there is none or the file cannot be read. The reader is to be placed again
    // after it. For a file that seeks by its clock (an index would be read by a seek instead).
    std::optional<KeyFrame> KeyFrameBefore(int64_t ms);
    // Places the reader so that decoding on reaches `ms` from the last key frame at or before it,
    // never from further back: a file that seeks by its clock has that key frame found among the
    // packets before `ms`, read without decoding them, and the seek is made to it; the packets
    // before it that the seek lands on are passed over undecoded. A file with an index lands there
    // by its seek. False when no frame can be decoded.
    bool SeekToKeyBefore(int64_t ms);
    // The next frame and its time (`ms`); null at the end of the stream. The frame is the reader's
    // and stays as it is until the next call.
    const AVFrame* Next(int64_t& ms);
    // Until the reader is placed again, frames no other frame refers to are not decoded where they
    // show well before `ms`: the way to a picture far from a key frame decodes only what leads there.
    void SkipUnreferencedBefore(int64_t ms) { m_skipUnreferencedBeforeMs = ms; }
    // Where the container's clock starts, in the file's own timestamps (milliseconds): the time a
    // frame is counted from before `containerStart` is added. Known once the reader is open.
    double ContainerStartMs() const { return m_startMs; }
    // The time of the frame Next gave last; below 0 when none was given since the reader was
    // opened or placed.
    int64_t LastMs() const { return m_lastMs; }
    // The file's id of the picture stream read (an MPEG-TS stream's packet id); -1 before it is open.
    int StreamId() const { return m_stream ? m_stream->id : -1; }
    // How far the stream's pictures are turned to be shown upright.
    int Turn() const;

    // Beyond an MPEG-TS clock's lead on the pictures it carries (a second or so) and a key frame's
    // reach in most recordings.
    static constexpr int64_t kClockSeekLeadMs = 5000;
    // How far before a time its key frame is looked for first among the packets of a file that
    // seeks by its clock: the clock's lead on the pictures and a camcorder's group of pictures.
    static constexpr int64_t kKeyScanLeadMs = 1500;

private:
    struct Libraries;
    int64_t OnClock(int64_t pts) const;
    // Seeks the input to the last key frame at or before the timestamp `stampedMs` (milliseconds, as
    // the container's packets carry it).
    bool SeekInput(double stampedMs);
    // Reads the packets from where the reader stands up to `ms` without decoding them: the last key
    // frame whose picture is at or before `ms`; nothing when none is.
    std::optional<struct KeyFrame> LastKeyUpTo(int64_t ms);
    // The reader at its start: opened afresh unless it stands there already.
    bool Rewind();

    const MediaLibraryCalls& m_av;
    std::string m_path;
    StreamEnds m_measured;
    std::unique_ptr<Libraries> m_objects;
    const AVStream* m_stream { nullptr };
    int m_index { -1 };
    double m_startMs { 0 };
    double m_tick { 0 };
    double m_wrapMs { 0 };
    bool m_ended { false };
    bool m_flushed { false };
    bool m_pending { false };  // the frame the last seek found is given by the next call
    int64_t m_pendingMs { 0 };
    bool m_fresh { false };    // opened, nothing read yet: it stands at the file's start
    // Packets of the stream are passed over undecoded until the key frame of this decoding
    // timestamp (or a later one) comes; below 0: none are.
    int64_t m_skipToKeyDts { -1 };
    int64_t m_lastMs { -1 };
    int64_t m_skipUnreferencedBeforeMs { -1 };
};
