#pragma once
// How the export jobs judge what they wrote: by the file itself, never by the encoder's word. A
// run stopped by a full disk, a range the source does not have or a stream the container cannot
// take leaves a file that exists but is cut short, has no picture or will not open; such a file is
// a failure, and the job removes it.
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
// A judge never takes long, whatever the file and the drive: reading stops at a time limit (an FLV
// without an index on a slow USB stick, a file read back through a FUSE driver). Running out of
// time is no evidence: a judge that could not finish keeps the file on what it could see in time
// (its size, its head as the media information reads it) and fails a file only on what it saw.
// The jobs judge a file only after its encoder ended without an error.

#include <chrono>
#include <functional>
#include <string>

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
};

// The file is at least minimumBytes and reads as media. Its picture plays for the part of the
// range the source's picture covers (after the lead), within two frames, or the source's longest
// frame and one more where its frames come at a pace that varies (and an audio frame's slack); its sound, where it has some, plays as long as the picture, unless the source's own
// sound under the picture is shorter. A range wholly outside the source's picture holds only
// sound, and the output is judged by its sound.
bool OutputPlaysAsExpected(const std::wstring& path, const ExpectedOutput& expected);

// Whether a GIF its encoder wrote without an error is whole: it ends in the GIF trailer (a file
// cut short does not) and its start reads as a picture of a known size. Neither reads the file
// through: a GIF has no index, and finding its end by its frames reads every one of them.
bool GifLooksWhole(const std::wstring& path);

// The clock a judge's time limit runs on; tests move it as the reads they slow down take their
// time. Empty: the steady clock.
using JudgeClock = std::function<std::chrono::steady_clock::time_point()>;
void SetJudgeClockForTesting(JudgeClock clock);

// Whether the source a job measured when it started is the file its page loaded, which held
// loadedSeconds: a file replaced or cut short since holds another length, and an output made
// from it would pass for the one the user asked for. An unknown length (0 or below) passes.
bool SourceIsAsLoaded(const StreamEnds& measured, double loadedSeconds);
