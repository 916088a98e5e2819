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
#include <deque>
#include <mutex>
#include <optional>

class PictureClock {
public:
    using Clock = std::chrono::steady_clock;
    // The reports come at least twice a second; a picture is never placed further than this past
    // the last one, so a clock that stalls (a source read slowly) never runs away.
    static constexpr int64_t kLongestLeadMs = 1000;
    // libVLC goes on telling times of the place a seek left for a moment after it; the place a seek
    // asked is seldom more than this far from where libVLC lands.
    static constexpr int64_t kSeekLandsWithinMs = 1000;
    // How long after a seek a report that disagrees with the place asked is taken for one of the
    // place left; one that comes later is libVLC's clock, whatever it says.
    static constexpr int64_t kSeekLandingMs = 5000;
    // How far ahead of its pictures a media may be read: a transport stream's packets come up to a
    // second before the pictures they carry are shown. libVLC's clock stops where its reader ends,
    // and stands there while the pictures read before play out.
    static constexpr int64_t kReadAheadMs = 1000;

    // A new media starts: nothing reported yet. `startMs` is where it starts, or below 0 when
    // that is not known (an open at a share of a length not read yet).
    void Restart(int64_t startMs);
    // The time of the media's last picture (below 0: not known). A picture is never placed past
    // it: when the sound plays on past the picture, libVLC shows the last picture again and again,
    // and that picture keeps its own time.
    void EndAt(int64_t lastPictureMs);
    // The media is sent to `ms` (a seek): the count starts there anew.
    void Report(int64_t ms, Clock::time_point at);
    // libVLC's own report of its clock: taken only while playing. Paused, the picture stands where
    // the pause left it, and libVLC's clock, which runs behind the picture, would only move it
    // back; the check and the report are one step, so a pause between them cannot let it in.
    // Soon after a seek, a report far from the place the clock reckons is of the place left, and
    // is not taken; nor is one behind the clock within kReadAheadMs of the media's last picture,
    // where libVLC's clock stands at its reader's end.
    void ReportWhilePlaying(int64_t ms, Clock::time_point at);
    // libVLC goes to the place itself (a media started at a place between key pictures): it decodes
    // from the key picture before the place unseen. A seek (Report) is one too.
    void MarkLibVlcSeek();
    // Whether libVLC went to the media's place itself since it started: its decoder, not hurrying,
    // then skips the pictures no other picture refers to for as long as the media plays (about one
    // in three of a file with B-pictures). A media started at its start or at a key picture, and
    // seeking no further, shows every picture, late on a busy machine.
    bool AfterLibVlcSeek() const;
    // libVLC could not go where the last seek asked (a file's reader that cannot seek past the
    // length its header gives): the media plays on where it was. Its next report is taken whatever
    // it says, and the pictures are placed anew from there.
    void SeekRefused();
    void SetPaused(bool paused, Clock::time_point at);
    void SetRate(float rate, Clock::time_point at);
    float Rate() const;
    bool Paused() const;
    // The media time at `at`, for the picture shown then; below 0 while it is not known. The
    // first call of a media starts the count.
    int64_t At(Clock::time_point at);
    // The same without starting the count.
    int64_t Peek(Clock::time_point at) const;
    // How many times the media was placed anew (opened, or sent somewhere by a seek): the pictures
    // shown since the last placing follow one another from there.
    uint64_t Placings() const;
    // Where the media was placed last (the start of a media, a seek, libVLC's first report after a
    // seek it refused); below 0 when that is not known.
    int64_t PlacedMs() const;

    // Tests: every player's pictures come `ms` behind the clock, as on a machine too busy for
    // libVLC's decoder, so each is placed that much past the picture it is; 0 for none.
    static void LagPicturesForTesting(int64_t ms);

private:
    int64_t PlayedSince(Clock::time_point at) const;  // lock held
    // Whether libVLC's report `ms`, the clock reckoning `reckoned`, is of its clock standing at its
    // reader's end. Lock held.
    bool AtTheReadersEnd(int64_t ms, int64_t reckoned) const;

    mutable std::mutex m_lock;
    bool m_counting { false };  // a report or a first picture gave the count its base
    int64_t m_baseMs { -1 };
    Clock::time_point m_baseAt {};
    bool m_paused { false };
    float m_rate { 1.0f };
    int64_t m_lastPictureMs { -1 };
    uint64_t m_placings { 0 };
    int64_t m_placedMs { -1 };
    bool m_landing { false };  // a seek was made, and libVLC has not told a time near its place yet
    bool m_placeAtReport { false };  // the next report places the media anew (a seek was refused)
    bool m_libVlcSeeked { false };  // libVLC went to the place itself since the media started
    Clock::time_point m_landingAt {};
};

// The times of the pictures a preview shows one after another. A machine too busy for libVLC's
// decoder has it show every picture late (none is dropped), seconds behind its clock at worst,
// so the clock places a picture where the sound is, not where the picture is. Each picture is the
// one after the picture before it: it is placed a frame after that one, never past the clock nor
// further behind it than libVLC shows a picture, and where the media was placed anew, at the clock.
// libVLC also leaves pictures unshown, telling of none: after its own seek, or a start at a place it
// seeks to itself, its decoder skips every picture no other picture refers to for as long as it
// plays (about one in three of a file with B-pictures); never after a start at the media's start or
// at a key picture. It shows the others each at its time, so a picture that comes on the beat of
// the pictures two frames or more after the one before, while the count keeps up with the clock
// (within two frames of it; once a picture found by its looks was at its count and the last few
// came on the beat, less far behind it than tells of pictures left unshown or late), is the picture
// due at the clock: it is placed at the frame nearest the clock, those between went unshown. Late pictures come when decoded, mostly off the beat, and are counted on (on
// a machine too busy for the decoder they come every other frame or so, now and then on the beat by
// chance); once a picture of a placing is found late by its looks, every one is. Where a picture
// found by its looks shows pictures left unshown otherwise, the pictures keep up with the clock, as
// far behind it as the one found was. A picture found counts those after it anew from its own time:
// a frame on each, and one placed as due at its moment as far past it as their moments lie apart.
class PictureSequence {
public:
    // libVLC shows a picture this late at worst: a count further behind the clock has missed
    // pictures (a file whose pictures come faster than it says), and follows the clock.
    static constexpr int64_t kFurthestBehindMs = 6000;
    // A picture found this far past its count tells of pictures left unshown (less is the count's
    // rounding, or the clock's steps).
    static constexpr int64_t kUnshownMs = 250;

    // `frameMs`: how long each picture lasts (the longest where they vary); 0 places every picture
    // at the clock.
    explicit PictureSequence(double frameMs) : m_frameMs(frameMs) {}

    // The time of the next picture shown at `at`, the clock reading `clockMs` (below 0: not known)
    // in its `placing` (PictureClock::Placings) and playing at `rate`. `unshownMayBe`: libVLC's own
    // seek placed the media (PictureClock::AfterLibVlcSeek), so pictures may go unshown; where not,
    // each picture is the next, whatever its beat.
    int64_t Next(int64_t clockMs, uint64_t placing, PictureClock::Clock::time_point at = {}, float rate = 1.0f,
                 bool unshownMayBe = true);
    // The same for a run libVLC shows from a key picture of known time, `firstMs`, to a place, none
    // of it on screen: the first at that time, each after it a frame on, whatever the clock says
    // (libVLC's reports of a media started again come before its first picture, or lag its pictures).
    int64_t NextInRun(int64_t firstMs, uint64_t placing);
    // The number of the picture Next placed last, among those of its placing (0 for the first).
    uint64_t Number() const { return m_number; }
    // Whether the pictures are placed by the clock, as far behind it as the last one found (pictures
    // went unshown), rather than a frame after the one before.
    bool FollowsClock() const { return m_followMs.has_value(); }
    // The picture `number` of `placing`, counted at `countedMs` with the clock at `clockMs`, was found
    // at `foundMs` by its looks (the first of a placing comes at the clock, which runs ahead of a
    // late picture): the pictures after it are placed from there. Nothing for another placing.
    // `placedMs` is where the media was placed (below 0: not known): a seek lands on a picture at
    // or before it, and the first picture, shown at once, stands for the place.
    void Found(uint64_t number, int64_t countedMs, int64_t foundMs, int64_t clockMs, uint64_t placing, int64_t placedMs = -1);

private:
    // How many frames after a picture shown at `from` one shown at `at` comes, at `rate`, where it
    // comes on the beat of the pictures (a whole number of frames after it); 0 where it does not.
    int FramesOnTheBeat(PictureClock::Clock::time_point from, PictureClock::Clock::time_point at, float rate) const;
    // How many frames on the beat a picture comes after the one before, and how far behind the clock
    // the count stood at the picture whose beat it keeps.
    struct Beat {
        int frames { 0 };
        double behindMs { 0 };
    };
    Beat BeatOf(PictureClock::Clock::time_point at, float rate) const;
    // How far a picture's moment may lie from the beat: libVLC's output wakes within a millisecond or
    // two of a picture's time on a quiet machine, a few more beside busy work.
    double BeatToleranceMs() const;
    // A picture of the placing: when it was shown and at what rate; whether it was placed as the one
    // due at that moment (pictures before it went unshown) rather than as the next, and whether it
    // came at its time (the first of its placing, or on the beat two frames or more after the one
    // before); where it was placed, the clock then, and how many frames on the beat of the one
    // before it came (0: off the beat).
    struct Shown {
        PictureClock::Clock::time_point at;
        float rate;
        bool due;
        bool onTime;
        double placedMs;
        int64_t clockMs;
        int beats;
    };
    // The time of the last picture, the picture `number` being at `foundMs`: each after it a frame
    // on, and one placed as due, as far past it as their moments lie apart where it came at its time.
    double CountedOnFrom(uint64_t number, double foundMs) const;
    void Note(const Shown& shown);

    static constexpr size_t kShownKept = 512;  // looks come a second or two after their picture at most

    double m_frameMs;
    double m_lastMs { -1 };
    int64_t m_lastClockMs { -1 };  // the clock when the last picture was shown
    PictureClock::Clock::time_point m_lastAt {};  // when it was shown; the epoch where not told
    bool m_late { false };  // a picture of the placing was found two frames before its count or more: they come late
    bool m_foundOnTime { false };  // the last picture of the placing found was found at its count or past it
    static constexpr int kOnTheBeatRun = 4;
    int m_onTheBeat { 0 };  // how many pictures in a row came on the beat of the one before
    uint64_t m_placing { 0 };
    uint64_t m_number { 0 };
    std::optional<double> m_followMs;  // how far behind the clock the pictures are, while they follow it
    std::deque<Shown> m_shown;  // the last pictures of the placing, the last one last
};
