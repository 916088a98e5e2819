#pragma once
// How the export jobs judge what they wrote: by the file itself and by the encoder's own account
// of it, never by its exit status alone. A run stopped by a full disk, a range the source does not
// have, an encoder killed on its way or a stream the container cannot take leaves a file that
// exists but is cut short, has no index, no picture or will not open; such a file is a failure,
// and the job removes it.
//
// An output is held to what the job asked for and what its source holds: a source whose sound
// outlasts its picture (common in camera and screen recordings), stops short of it or starts a
// moment after it, or whose picture starts late, exports as well as the encoder can make it. The
// picture's length counts from where the picture starts, in the source and in the output alike:
// a job may keep a late picture's place, or start the output where the picture starts. Lengths
// are read from packets, never from the header: a file cut off by a full disk may keep the length
// its header promised, and some containers (AVI, ASF) keep no presentation times on their
// pictures.
//
// A judge never takes long, whatever the file and the drive. It first takes what it can see in a
// few small reads: the file's size, the encoder's account of what it wrote (how far it got against
// the length asked, the bytes it wrote against the file's size) and the container's head and index
// or end (ContainerCheck.h); a file that fails any of them is a failure. Only then does it read the
// packets, until a time limit (an FLV without an index on a slow USB stick, a file read back
// through a FUSE driver). Running out of time there is no evidence: a file that passed everything
// before is kept on that, and a file is failed only on what was seen of it. The jobs judge a file
// only after its encoder ended without an error.

#include <chrono>
#include <functional>
#include <string>

#include "media/EncoderStatusParser.h"
#include "media/MediaProbe.h"

struct ExpectedOutput {
    double start = 0;            // where the job's range starts in the source, seconds
    double seconds = 0;          // how long the range asked lasts, in the source's seconds
    double speed = 1;            // the output plays the source this many times as fast
    double lead = 0;             // seconds of a still picture (a cover) the output shows before the range
    StreamEnds source;           // the source as the job measured it; unknown where below 0
    double frameRate = 0;        // frames per second of the output; 24 when unknown
    bool mayRunLonger = false;   // a stream copy starts at the key frame before the range
    long long minimumBytes = 1;  // smaller than this, the file holds nothing worth the name
    double slack = 0;            // seconds the length may miss by besides its frames' (a join's rounding)
    // The packets are read (within the time limit). A GIF's are not: it keeps no index, and finding
    // its end by its frames reads every one of them; nor a picture's. Those are judged by their
    // container: a head that gives the picture a size, and their end mark.
    bool readThrough = true;
};

// What a judge saw of a file.
struct Judgement {
    bool whole = false;      // the file is whole on every piece of evidence the judge took
    bool readWhole = false;  // its packets were read to the end in time
    StreamEnds seen;         // what they showed, where they were read to the end
};

// Judges the file at `path` as described above, against what was asked and what its encoder said
// of it (`account`; nothing said, for a file no encoder wrote).
Judgement JudgeOutput(const std::wstring& path, const ExpectedOutput& expected, const EncoderAccount& account = {});

// The file is whole as JudgeOutput finds it: at least minimumBytes, the encoder's account and
// the container agree with it, and, where its packets were read in time, it reads as media and
// its picture plays for the part of the range the source's picture covers (after the lead), within
// two frames, or the source's longest frame and one more where its frames come at a pace that
// varies (and an audio frame's slack, and the slack asked); its sound, where it has some, plays as
// long as the picture, unless the source's own sound under the picture is shorter. A range wholly
// outside the source's picture holds only sound, and the output is judged by its sound.
bool OutputPlaysAsExpected(const std::wstring& path, const ExpectedOutput& expected, const EncoderAccount& account = {});

// Whether a stream copy, whose packets showed `copy`, holds the range of `seconds` from `start` of
// the source (measured as `source`) with each stream a re-encode of it would have had: the picture,
// and the sound where the source sounds in the range, each for as long as the source has it there
// (the copy may start at the key frame before the range). A range that starts in a recorder's pause
// has neither stream there to copy, and a source that seeks by its clock may land after the range's
// start: such a copy is another file than the one asked for.
bool CopyHoldsTheRange(const StreamEnds& copy, const StreamEnds& source, double start, double seconds, double frameRate);

// The clock a judge's time limit runs on; tests move it as the reads they slow down take their
// time. Empty: the steady clock.
using JudgeClock = std::function<std::chrono::steady_clock::time_point()>;
void SetJudgeClockForTesting(JudgeClock clock);

// Whether the source a job measured when it started is the file its page loaded, which held
// loadedSeconds: a file replaced or cut short since holds another length, and an output made
// from it would pass for the one the user asked for. An unknown length (0 or below) passes.
bool SourceIsAsLoaded(const StreamEnds& measured, double loadedSeconds);
