#pragma once
// Whether a file's container was closed as a muxer closes a whole file, read from its head and,
// where the format keeps one, its index or its end mark: a few small reads, however large the file
// and however slow its drive. A muxer writes a file's final sizes, its index and its end only when
// it ends well, so a file whose encoder was killed or stopped on its way, and one cut short on its
// drive, show it here even where the head still promises the whole length (an FLV's header keeps
// the length that was asked). The format is told by what the file holds, never by its name.
//
//   MP4, MOV, M4V    the top-level boxes follow one another to the file's end, and the index
//                    (moov) is one of them
//   MKV, WebM        the segment's size is known and the file holds it; the index (Cues), where
//                    the segment's seek head places it, is there
//   FLV              the last tag is whole where the file's last word says it starts, and the
//                    file holds the size its header's metadata gives
//   AVI              each RIFF chunk holds the size it gives, to the file's end, and the first
//                    holds its index (idx1)
//   WMV (ASF)        the file holds the size its header gives
//   MPEG-TS          whole packets, the last one starting with its sync byte
//   GIF, PNG, JPEG   the head gives the picture a size, and the file ends in the format's end mark
//
// Any other file is Unknown: no evidence either way.

#include <string>

enum class ContainerState { Whole, Broken, Unknown };

struct ContainerVerdict {
    ContainerState state = ContainerState::Unknown;
    std::string why;  // what showed a Broken file broken, for the diagnostics
};

ContainerVerdict CheckContainer(const std::wstring& path);
