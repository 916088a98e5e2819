#pragma once
// What a preview takes from a file's picture stream before libVLC plays it: the shape (width over
// height, sample aspect included) it is shown at, upright, 0 when the file has no picture; and the
// time of its last picture from the file's start, below 0 when the file does not state its
// length. libVLC tells its video callbacks the decoder's buffer size, which can hold padding rows,
// so the frames take their shape from here. libVLC turns a picture stored on its side (a phone
// recording) upright by itself, so such a picture is shown with its sides swapped.

#include <cstdint>
#include <optional>
#include <string>

#include "media/MediaProbe.h"

struct PictureFacts {
    double aspect = 0;
    int64_t lastMs = -1;
    // Where libVLC's clock for the file reads 0, on the clock the file's pictures are timed by (from
    // its first packet): below 0 for an MPEG-TS file, 0 for the rest.
    int64_t clockStartMs = 0;
    // How long each picture lasts as the header says, in milliseconds (the longer of its average
    // and base rates, which differ where it counts fields); 0 when it does not say.
    double frameMs = 0;
    // The caller's measure of the file's streams, when it took one: the preview finds the time of
    // a paused picture with it instead of measuring the file again.
    std::optional<StreamEnds> streams {};

    // The time of the last picture on the clock the preview counts by: where the caller measured
    // the file, where its packets say (a file written to a pipe names no length in its header, or
    // one guessed from its first seconds, and a recording whose clock jumps one that spans the
    // jump); the header's otherwise.
    int64_t LastPictureMs() const;
};

// Read from the file's header (UTF-8 path); nothing when FFmpeg cannot open the file, or when
// `wanted` gave the read up. Reads the file: a worker's call.
std::optional<PictureFacts> ReadPictureFacts(const std::string& utf8Path, const StillWanted& wanted = {});
