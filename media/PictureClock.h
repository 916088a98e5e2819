#pragma once
// Where a preview's media stands at a given moment, so that each picture it shows carries its own
// time.
//
// libVLC tells its video callbacks no time. It reports its clock a few times a second (with its
// position events) and holds it between reports, while the picture moves on frame by frame; a
// report matches the picture shown at that moment. So the time of a picture is the last report
// plus the time played since then at the playing rate, which stands still while paused, and never
// past the media's last picture. Until the first report of a media, the first picture shown starts
// the count from the media's start.
//
// Threads: libVLC's event thread reports, its video thread asks for each picture, the UI thread
// pauses, resumes and sets the rate; one lock keeps the state whole.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

class PictureClock {
public:
    using Clock = std::chrono::steady_clock;
    // The reports come at least twice a second; a picture is never placed further than this past
    // the last one, so a clock that stalls (a source read slowly) never runs away.
    static constexpr int64_t kLongestLeadMs = 1000;

    // A new media starts: nothing reported yet. `startMs` is where it starts, or below 0 when
    // that is not known (an open at a share of a length not read yet).
    void Restart(int64_t startMs);
    // The time of the media's last picture (below 0: not known). A picture is never placed past
    // it: when the sound plays on past the picture, libVLC shows the last picture again and again,
    // and that picture keeps its own time.
    void EndAt(int64_t lastPictureMs);
    void Report(int64_t ms, Clock::time_point at);
    // libVLC's own report of its clock: taken only while playing. Paused, the picture stands where
    // the pause left it, and libVLC's clock, which runs behind the picture, would only move it
    // back; the check and the report are one step, so a pause between them cannot let it in.
    void ReportWhilePlaying(int64_t ms, Clock::time_point at);
    void SetPaused(bool paused, Clock::time_point at);
    void SetRate(float rate, Clock::time_point at);
    bool Paused() const;
    // The media time at `at`, for the picture shown then; below 0 while it is not known. The
    // first call of a media starts the count.
    int64_t At(Clock::time_point at);
    // The same without starting the count.
    int64_t Peek(Clock::time_point at) const;

    // Tests: every player's pictures come `ms` behind the clock, as on a machine too busy for
    // libVLC's decoder, so each is placed that much past the picture it is; 0 for none.
    static void LagPicturesForTesting(int64_t ms);

private:
    int64_t PlayedSince(Clock::time_point at) const;  // lock held

    mutable std::mutex m_lock;
    bool m_counting { false };  // a report or a first picture gave the count its base
    int64_t m_baseMs { -1 };
    Clock::time_point m_baseAt {};
    bool m_paused { false };
    float m_rate { 1.0f };
    int64_t m_lastPictureMs { -1 };
};
