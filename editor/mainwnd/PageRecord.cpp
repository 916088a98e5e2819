/*
 * FileStreams gives the measure only while it belongs to the page's current file; DurationClock
 * formats a page's length, empty before one is known.
 */
#include "editor/mainwnd/PageRecord.h"

#include "base/StringHelpers.h"

std::optional<StreamEnds> PageRecord::FileStreams() const
{
    // A measure of an earlier file yields nothing.
    if (measure.path.empty() || measure.path != File())
        return std::nullopt;
    return measure.streams;
}

namespace {

std::wstring ClockOf(std::chrono::milliseconds length)
{
    return length.count() > 0 ? ClockText(length.count() / 1000) : std::wstring();
}

}  // namespace

std::wstring CutPage::DurationClock() const
{
    return ClockOf(m_nCutDurationMs);
}

std::wstring ScreenshotPage::DurationClock() const
{
    return ClockOf(m_nShotDuration);
}
