#pragma once
// Text that goes into an encoder command line. Command lines are split into arguments by the
// Windows quoting rules, and a filter argument is parsed twice more by the encoder (filtergraph,
// then the filter's options), so a user's file name needs escaping for each level it passes.

#include <string>

#include "media/MediaProbe.h"

// The path as the encoder sees it: the editor joins folders with a backslash and keeps its work
// folders drive-rooted ("X:\\ZaDaro"); the encoder gets the same POSIX path the file functions use.
std::wstring EncoderPath(const std::wstring& path);

// Text to put between the double quotes of a command-line argument: embedded quotes and the
// backslashes before them are escaped, so the argument comes back as written.
std::wstring QuoteInsideArgument(const std::wstring& text);
// A file's path to put between the double quotes of a command-line argument.
std::wstring EncoderArgument(const std::wstring& path);

// A file path as a value of a filter option inside a filtergraph ("subtitles=<here>"): quoted for
// the option parser, then escaped for the filtergraph parser. Blanks, quotes, brackets, commas,
// colons, semicolons and backslashes all survive.
std::wstring EscapeFilterPath(const std::wstring& path);

// The size part of a re-encode into H.264 with 4:2:0 colour, whose picture sides must be even:
// " -s WxH " with an odd side rounded down when the export names both sides, else a scale that
// rounds an odd source side down and leaves an even one as it is. `before` is a filter chain
// ahead of a comma (DeinterlaceFilter) that the picture passes first.
std::wstring EvenSizeOption(const std::wstring& width, const std::wstring& height, const std::wstring& before = L"");
// The filter that does the rounding, for a command that already has a filter chain.
extern const wchar_t kEvenSizeFilter[];

// "WxH" split into its sides; false unless it holds exactly one 'x'.
bool SplitSize(const std::wstring& text, std::wstring& width, std::wstring& height);

// The width at which a picture of the source stored storedWidth wide is shown, in square pixels
// (1440 stored shown 16:9 at 1080 rows is 1920).
long ShownWidth(long storedWidth, const StreamEnds& source);

// The filter, ahead of a comma, that makes an interlaced source's frames whole pictures as a
// player shows them: each frame's two fields into one picture of its moment, at the frame's own
// rate, in the field order the file states. Empty for a source of whole frames.
std::wstring DeinterlaceFilter(const StreamEnds& source);

// The resampling filter (no comma around it) that lays the source's sound on its timestamps from
// its first one: silence in a gap its packets jump over and before a sound that starts late. Where
// the source's clock jumps, a stretch's sound that overlaps the next one's, or stops short of it,
// is cut or padded to its timestamps too, so each stretch's sound stays under its own picture.
std::wstring SoundOnItsTimestamps(const StreamEnds& source);

// The filters, ahead of a comma, that show a copy of the source's picture as the source is shown
// where the copy kept neither its turn nor the shape of its pixels (a copy into MPEG-TS keeps no
// display matrix, nor a pixel aspect only the source's container stated): turned upright and its
// pixels given the shape the source shows them at.
std::wstring UprightPictureFilter(const StreamEnds& source);

// " -vf <chain> " for a filter chain that may end in a comma (DeinterlaceFilter's); empty for none.
std::wstring VideoFilterOption(const std::wstring& chain);

// The filters that make a picture of the source what a player shows: its fields whole pictures
// (DeinterlaceFilter) and its pixels square, at the height it is stored; one chain without a
// comma at either end, empty for a source that needs neither.
std::wstring ShownPictureFilter(const StreamEnds& source);

// The rate a GIF of the source is written at, for the rate its row asks (the source's own whole
// rate at "原始"), as "-r" takes it; empty to keep each frame at its own time. GIF times a frame in
// hundredths of a second and players show a frame timed at one hundredth for ten, so no GIF
// plays faster than 50 fps: a faster rate, or a varying one with frames closer than that,
// becomes 50.
std::wstring GifFrameRate(const StreamEnds& source, const std::wstring& asked);
extern const wchar_t kFastestGifRate[];
// The most pictures a second that GIF holds: the rate above, or, where each frame keeps its own
// time, the pace of the source's shortest frame (an interlaced 25 fps camcorder file counts 50
// fields a second and holds 25 pictures). 0 where neither is known.
double GifPicturesPerSecond(const StreamEnds& source, const std::wstring& asked);
// Frames per second of a rate as "-r" takes it ("30000/1001", "25"); 0 for none.
double FramesPerSecond(const std::wstring& rate);

// Whether a range from `start` seconds can be taken by seeking the source before it is read.
// Seeking lands every stream where the picture's key frame before the range is: a range that
// starts before the source's picture does (a recording whose picture starts late) would lose the
// sound before the picture. A picture that starts within a tenth of a second (an encoder's delay)
// is not a late one. A source that seeks by its clock (MPEG-TS) lands after the time asked: its
// range is never taken by a seek.
bool SeekKeepsEveryStream(double start, const StreamEnds& source);
// The output options that take such a range from the decoded streams instead, with the picture's
// late start kept rather than its first frame repeated back to the range's start. Into a container
// of the extension `format` that keeps each frame's own time, every picture keeps its time, so a
// picture that falls half a frame or more after the range's frame steps is neither moved past the
// range's end nor lost there; AVI, whose frames follow one another at one rate, takes them at
// those steps.
std::wstring DecodedRange(const std::wstring& start, const std::wstring& length, const std::wstring& format);

// The options that start reading a source at `seconds` on its measure's clock (counted from its
// first packet, whatever its timestamps), so that the first picture taken is the first one at or
// after that time: a seek on the input, and for a source that seeks by its clock (MPEG-TS), whose
// seek lands after the time asked, a seek a few seconds before it and the rest decoded. For the
// encoder's picture outputs (a screenshot, a cover frame), which take no sound.
struct SeekOptions {
    std::wstring input;   // before "-i"
    std::wstring output;  // after the input
};
SeekOptions SeekTo(double seconds, const StreamEnds& source);
// The same for a source that seeks by its clock, its input sought `before` seconds on the encoder's
// clock (0: read from its start) and the rest decoded.
SeekOptions SeekByClock(double seconds, double before, const StreamEnds& source);
