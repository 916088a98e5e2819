#pragma once
// Pulls the encoder's position out of its status output. A status line carries the position as
// "time=HH:MM:SS.xx" somewhere before "bitrate", read with its fraction of a second: a slow encode
// (a large picture on a busy machine) may take a minute to the first whole second. A position of
// zero or below (or one that is not three ":"-separated numbers, like "N/A") is no progress at all.
// Output arrives in pipe-sized chunks that may cut a line anywhere, so the unfinished last line
// is kept and parsed together with the next chunk. The parser also keeps the last few lines that
// are no status lines: what the encoder said when it ended with an error ("No space left on
// device"), and its account of the file it wrote: how far it got and how many bytes it had
// written, as its last status line says ("size=    1234kB time=00:01:48.00"; the closing one says
// "Lsize="). One parser per run; not thread-safe.

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// What the encoder said of the file it wrote, by its last status line that said it: the position it
// reached and the bytes it had written. Below 0 where it said nothing of it ("N/A", or no status
// line at all).
struct EncoderAccount {
    double seconds = -1;
    long long bytes = -1;
};

class EncoderStatusParser {
public:
    // Called for every position greater than zero, in order; returning false stops the parse.
    using PositionSink = std::function<bool(float seconds)>;

    // Parses every complete line of what has arrived; false when the sink asked to stop.
    bool Feed(std::string_view chunk, const PositionSink& sink);
    // Parses what is left once the output has ended.
    bool Finish(const PositionSink& sink);

    // The seconds of "HH:MM:SS.ss..." (hours and minutes read up to their first non-digit, the
    // seconds with their fraction), negative for a clock with a leading "-", or -1 when the text is
    // not exactly three pieces.
    static float ParseClock(std::string_view text);
    // The bytes of a status line's "size=" ("    1234kB", "12KiB"), or -1 where it gives none.
    static long long ParseSize(std::string_view line);

    const EncoderAccount& Account() const { return m_account; }

    // The last lines (at most kKeptLines, each cut to kKeptLineBytes) that were no status lines,
    // oldest first.
    std::vector<std::string> LastLines() const { return { m_lastLines.begin(), m_lastLines.end() }; }
    static constexpr size_t kKeptLines = 32;  // an encoder's closing statistics (x264: 15 lines) follow the error
    static constexpr size_t kKeptLineBytes = 512;

private:
    // Each line of `text`: a status line's position goes to the sink (none once it asked to stop),
    // any other line is kept. False once the sink asked to stop.
    bool TakeLines(std::string_view text, const PositionSink& sink);

    std::string m_pending;
    std::deque<std::string> m_lastLines;
    EncoderAccount m_account;
};
