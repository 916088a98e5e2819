#pragma once
// A source file's streams as a page measured them when the file was given to it, with the file's
// size and last write as they were then. An export of that page takes its source's facts from here
// and does not read the file again, unless the file has changed since: a file replaced or cut short
// is measured anew, so that the job sees what it now holds.

#include <cstdint>
#include <filesystem>
#include <string>

#include "media/MediaProbe.h"

struct MeasuredSource {
    std::wstring path;  // empty: no measure
    StreamEnds streams;
    std::uintmax_t bytes = 0;
    std::filesystem::file_time_type written {};
};

// Notes the file's size and last write for a measure of it; taken before the measure reads it, so a
// change while it reads counts as a change. An empty path for a file that cannot be looked at.
MeasuredSource MeasuredSourceStamp(const std::wstring& path);
// The streams of `path`: the measure's when it is of that file and the file is as it was then,
// else a new measure. Reads the file only in the second case.
StreamEnds StreamsOf(const MeasuredSource& measure, const std::wstring& path);
