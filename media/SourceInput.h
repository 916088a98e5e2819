#pragma once
// How the encoder and our own frame reader are given a source to read. A file on one clock is read
// as it is. A recording whose clock jumps is read as its stretches of one clock joined end to end:
// the libraries' concat reader over the parts of the file its measure names (each part's streams
// in its bytes run on one clock, StretchParts.h), each part placed where the measure plays it. Its
// clock then runs on as the measure's does, across every jump, so that a seek, a range or a frame's
// time means to the encoder what it means on the page; and each stretch's sound stays under its own
// picture.

#include <string>
#include <utility>
#include <vector>

#include "media/MediaProbe.h"

struct SourceInput {
    std::string url;     // UTF-8, as the libraries open it
    std::string format;  // the reader to open it with; empty: the libraries find it
    std::vector<std::pair<std::string, std::string>> options;  // the reader's options
};

// How the libraries read the file at `utf8Path` (a POSIX path) as its measure `measured` plays it.
SourceInput SourceInputOf(const std::string& utf8Path, const StreamEnds& measured);

// The encoder's input options for the source `path` (the code's own path text), ending in its
// "-i" argument: ` -i "<path>" ` for a file on one clock, the concat reader's for one whose clock
// jumps (its list in a work file of this run's).
std::wstring EncoderInputOption(const std::wstring& path, const StreamEnds& measured);

// An encoder command that reads the source `path` as `-i "<path>"`, made to read it as it plays:
// unchanged for a file on one clock; for one whose clock jumps, that input becomes the joined
// stretches (EncoderInputOption). The commands keep their own words for every other file.
std::wstring ReadingAsItPlays(const std::wstring& command, const std::wstring& path, const StreamEnds& measured);
