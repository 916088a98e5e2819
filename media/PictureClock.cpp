#include "media/PictureClock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

std::atomic<int64_t> g_lagForTesting { 0 };

}  // namespace

void PictureClock::LagPicturesForTesting(int64_t ms)
{
    g_lagForTesting = ms;
}

void PictureClock::Restart(int64_t startMs)
{
    std::lock_guard guard(m_lock);
    m_counting = false;
    m_baseMs = startMs;
    m_paused = false;
    m_rate = 1.0f;
    m_lastPictureMs = -1;
    m_landing = false;
    m_placeAtReport = false;
    m_libVlcSeeked = false;
    ++m_placings;
    m_placedMs = startMs;
}

void PictureClock::MarkLibVlcSeek()
{
    std::lock_guard guard(m_lock);
    m_libVlcSeeked = true;
}

bool PictureClock::AfterLibVlcSeek() const
{
    std::lock_guard guard(m_lock);
    return m_libVlcSeeked;
}

void PictureClock::EndAt(int64_t lastPictureMs)
{
    std::lock_guard guard(m_lock);
    m_lastPictureMs = lastPictureMs;
}

void PictureClock::Report(int64_t ms, Clock::time_point at)
{
    std::lock_guard guard(m_lock);
    m_counting = true;
    m_baseMs = std::max<int64_t>(0, ms);
    m_baseAt = at;
    m_landing = true;
    m_landingAt = at;
    m_placeAtReport = false;
    m_libVlcSeeked = true;
    ++m_placings;
    m_placedMs = m_baseMs;
}

void PictureClock::SeekRefused()
{
    std::lock_guard guard(m_lock);
    if (!m_landing)
        return;
    m_landing = false;
    m_placeAtReport = true;
}

void PictureClock::ReportWhilePlaying(int64_t ms, Clock::time_point at)
{
    std::lock_guard guard(m_lock);
    if (m_paused)
        return;
    const int64_t reckoned = m_baseMs + PlayedSince(at);
    if (m_landing) {
        const bool stale = std::llabs(ms - reckoned) > kSeekLandsWithinMs;
        if (stale && at - m_landingAt < std::chrono::milliseconds(kSeekLandingMs))
            return;
        m_landing = false;
    } else if (AtTheReadersEnd(ms, reckoned)) {
        // The media plays on all the same: the clock runs on from its own reckoning.
        m_baseMs = reckoned;
        m_baseAt = at;
        return;
    }
    if (std::exchange(m_placeAtReport, false)) {
        ++m_placings;
        m_placedMs = std::max<int64_t>(0, ms);
    }
    m_counting = true;
    m_baseMs = std::max<int64_t>(0, ms);
    m_baseAt = at;
}

bool PictureClock::AtTheReadersEnd(int64_t ms, int64_t reckoned) const
{
    return m_counting && !m_placeAtReport && m_lastPictureMs >= 0 && ms >= m_lastPictureMs - kReadAheadMs && ms < reckoned;
}

void PictureClock::SetPaused(bool paused, Clock::time_point at)
{
    std::lock_guard guard(m_lock);
    if (paused == m_paused)
        return;
    if (m_counting) {
        m_baseMs += PlayedSince(at);
        m_baseAt = at;
    }
    m_paused = paused;
}

void PictureClock::SetRate(float rate, Clock::time_point at)
{
    std::lock_guard guard(m_lock);
    if (!(rate > 0))
        return;
    if (m_counting) {
        m_baseMs += PlayedSince(at);
        m_baseAt = at;
    }
    m_rate = rate;
}

float PictureClock::Rate() const
{
    std::lock_guard guard(m_lock);
    return m_rate;
}

bool PictureClock::Paused() const
{
    std::lock_guard guard(m_lock);
    return m_paused;
}

int64_t PictureClock::At(Clock::time_point at)
{
    std::lock_guard guard(m_lock);
    if (m_baseMs < 0)
        return -1;
    if (!m_counting) {
        m_counting = true;
        m_baseAt = at;
    }
    const int64_t ms = m_baseMs + PlayedSince(at) + g_lagForTesting.load();
    return m_lastPictureMs >= 0 ? std::min(ms, m_lastPictureMs) : ms;
}

int64_t PictureClock::Peek(Clock::time_point at) const
{
    std::lock_guard guard(m_lock);
    if (m_baseMs < 0)
        return -1;
    const int64_t ms = m_baseMs + (m_counting ? PlayedSince(at) : 0);
    return m_lastPictureMs >= 0 ? std::min(ms, m_lastPictureMs) : ms;
}

uint64_t PictureClock::Placings() const
{
    std::lock_guard guard(m_lock);
    return m_placings;
}

int64_t PictureClock::PlacedMs() const
{
    std::lock_guard guard(m_lock);
    return m_placedMs;
}

int64_t PictureClock::PlayedSince(Clock::time_point at) const
{
    if (m_paused || at <= m_baseAt)
        return 0;
    const auto played = std::chrono::duration_cast<std::chrono::milliseconds>(at - m_baseAt).count();
    return std::min<int64_t>(kLongestLeadMs, static_cast<int64_t>(static_cast<double>(played) * m_rate));
}

int64_t PictureSequence::Next(int64_t clockMs, uint64_t placing, PictureClock::Clock::time_point at, float rate,
                              bool unshownMayBe)
{
    if (clockMs < 0) {
        m_lastMs = -1;
        return clockMs;
    }
    const bool anew = m_lastMs < 0 || placing != m_placing || m_frameMs <= 0;
    m_placing = placing;
    const auto clock = static_cast<double>(clockMs);
    const Beat beat = anew ? Beat {} : BeatOf(at, rate);
    const int beats = beat.frames;
    const double behind = beat.behindMs;
    // Pictures left unshown off the beat (the first ones after a start come unevenly) put the count
    // behind the clock too: once a picture of the placing was found at its count and the pictures
    // have come on the beat for a while since, they come at their times, and a count not yet as far
    // behind as tells of pictures late is still with them. Late pictures come on the beat only by
    // chance, seldom several in a row.
    const bool onTheBeat = m_foundOnTime && m_onTheBeat >= kOnTheBeatRun;
    // The clock read at the last picture carries its moment's wake, up to the beat's tolerance late.
    const bool keptUp = std::fabs(behind) <= 2 * m_frameMs + BeatToleranceMs() || (onTheBeat && behind <= kUnshownMs);
    m_onTheBeat = beats >= 1 ? m_onTheBeat + 1 : 0;
    m_lastClockMs = clockMs;
    m_lastAt = at;
    if (anew) {
        m_lastMs = clock;
        m_number = 0;
        m_followMs.reset();
        m_late = false;
        m_foundOnTime = false;
        m_onTheBeat = 0;
        m_shown.clear();
        Note({ at, rate, false, true, m_lastMs, clockMs, 0 });
        return clockMs;
    }
    ++m_number;
    // Where none can have gone unshown, a picture on the beat is a late one whose moment fell there.
    const bool due = unshownMayBe && beats >= 2 && keptUp && !m_late && !m_followMs;
    if (due) {
        // The clock lags the picture it shows by a few milliseconds: the frame nearest it is the one.
        const double frames = std::max(1.0, std::round((clock - m_lastMs) / m_frameMs));
        m_lastMs = std::min(m_lastMs + frames * m_frameMs, clock + m_frameMs / 2);
    } else {
        const double next = m_followMs ? std::max(m_lastMs + m_frameMs, clock - *m_followMs) : m_lastMs + m_frameMs;
        m_lastMs = std::clamp(next, clock - kFurthestBehindMs, clock);
    }
    Note({ at, rate, due, beats >= 2, m_lastMs, clockMs, beats });
    return static_cast<int64_t>(m_lastMs);
}

PictureSequence::Beat PictureSequence::BeatOf(PictureClock::Clock::time_point at, float rate) const
{
    const Beat last { FramesOnTheBeat(m_lastAt, at, rate), static_cast<double>(m_lastClockMs) - m_lastMs };
    if (last.frames != 0 || m_shown.size() < 2 || m_shown.back().beats != 0)
        return last;
    // A picture libVLC's output showed late (woken late beside busy work) puts the next one, shown at
    // its time, off the late one's beat: the picture before the late one kept the beat, where it came
    // on the beat itself (late pictures come at a pace of their own, off the beat, one after another).
    const Shown& kept = m_shown[m_shown.size() - 2];
    const int since = kept.beats >= 1 ? FramesOnTheBeat(kept.at, at, rate) : 0;
    return since >= 3 ? Beat { since - 1, static_cast<double>(kept.clockMs) - kept.placedMs } : last;
}

double PictureSequence::BeatToleranceMs() const
{
    constexpr double kBeatMs = 6.0;
    return std::min(kBeatMs, m_frameMs / 4);
}

int PictureSequence::FramesOnTheBeat(PictureClock::Clock::time_point from, PictureClock::Clock::time_point at, float rate) const
{
    if (at == PictureClock::Clock::time_point {} || from == PictureClock::Clock::time_point {} || !(rate > 0))
        return 0;
    const double gap = std::chrono::duration<double, std::milli>(at - from).count() * rate;
    const double frames = std::round(gap / m_frameMs);
    return std::fabs(gap - frames * m_frameMs) <= BeatToleranceMs() ? static_cast<int>(frames) : 0;
}

int64_t PictureSequence::NextInRun(int64_t firstMs, uint64_t placing)
{
    if (m_lastMs < 0 || placing != m_placing || m_frameMs <= 0)
        return Next(firstMs, placing);
    m_lastMs += m_frameMs;
    ++m_number;
    Note({ {}, 1.0f, false, false, m_lastMs, -1, 0 });
    return static_cast<int64_t>(m_lastMs);
}

void PictureSequence::Note(const Shown& shown)
{
    m_shown.push_back(shown);
    if (m_shown.size() > kShownKept)
        m_shown.pop_front();
}

double PictureSequence::CountedOnFrom(uint64_t number, double foundMs) const
{
    const uint64_t after = m_number - number;
    const auto eachAFrameOn = [&] { return foundMs + static_cast<double>(after) * m_frameMs; };
    if (m_late || after >= m_shown.size())
        return eachAFrameOn();
    // A picture shown at its time (the first of its placing, or one on the beat past pictures left
    // unshown: one a frame after the one before may be a late one) is a mark: one that libVLC showed
    // as due at its moment is as far past it as the time between their moments, in whole frames,
    // whatever the clock read as it was placed (a clock that its next report moved to the pictures'
    // own time placed the ones before it wrongly, and libVLC's first reports of a start lag its
    // pictures), though no more than two frames past that (libVLC's clock slows on a busy machine,
    // and the time between moments then tells more than was played).
    // One that is no mark leaves each picture placed as due at its moment no earlier than it was: the
    // pictures it went past were unshown whatever the one found was.
    const Shown& found = m_shown[m_shown.size() - 1 - after];
    const bool mark = found.onTime && found.at != PictureClock::Clock::time_point {};
    double ms = foundMs;
    for (size_t i = m_shown.size() - after; i < m_shown.size(); ++i) {
        ms += m_frameMs;
        const Shown& shown = m_shown[i];
        if (!shown.due)
            continue;
        if (!mark) {
            ms = std::max(ms, shown.placedMs);
            continue;
        }
        const double played = std::chrono::duration<double, std::milli>(shown.at - found.at).count() * shown.rate;
        ms = std::max(ms, std::min(shown.placedMs + 2 * m_frameMs, foundMs + std::round(played / m_frameMs) * m_frameMs));
    }
    return ms;
}

void PictureSequence::Found(uint64_t number, int64_t countedMs, int64_t foundMs, int64_t clockMs, uint64_t placing, int64_t placedMs)
{
    if (placing != m_placing || m_lastMs < 0 || number > m_number || m_frameMs <= 0)
        return;
    // The first picture, of a moment before the place, shown at once stands for the place: it came
    // no later than the place's own picture would have, and the pictures after it come at theirs.
    const int64_t standsFor = number == 0 && placedMs >= 0 ? std::max(foundMs, placedMs) : foundMs;
    const int64_t past = standsFor - countedMs;
    m_foundOnTime = past >= -2 * m_frameMs;
    if (!m_foundOnTime) {
        m_followMs.reset();  // counted past itself: each picture comes late, and is the next
        m_late = true;       // and one on the beat is no sign of others left unshown
    } else if (past > kUnshownMs || m_followMs) {
        m_followMs = std::max<double>(0, static_cast<double>(clockMs - standsFor));
    }
    // A late first picture is counted on from its own time: those after it come late as it did.
    m_lastMs = std::max(0.0, CountedOnFrom(number, static_cast<double>(m_foundOnTime ? standsFor : foundMs)));
}
