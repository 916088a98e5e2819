#pragma once
// Where the encoder starts reading a source to take the picture at a time.

#include "media/CommandText.h"
#include "media/MediaProbe.h"

#include <string>

// The options that have the encoder's first picture of `path` be the first one at or after
// `seconds` on the clock of its measure `source` (counted from its first packet, whatever its
// timestamps). SeekTo's, made sure of for a source that seeks by its clock (MPEG-TS): the encoder's
// seek there lands where the packets' clock says, up to a second after the place asked, and between
// key pictures far apart, or across a wrap of the clock, past every picture before the time asked
// (the encoder then takes a later picture, or none). The seek is tried as the encoder makes it and
// moved further back until it lands at or before the time, in the end to the file's start. A source
// whose clock jumps is read as its stretches joined (ReadingAsItPlays), which the options count
// on. Reads the file: a worker's call.
SeekOptions SeekToPicture(const std::wstring& path, double seconds, const StreamEnds& source);
