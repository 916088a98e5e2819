/*
 * Both texts come from DurationMs, the probed duration, through the formatters in ClipSubPage.
 */
#include "editor/mainwnd/ClipEditSession.h"

#include "editor/mainwnd/ClipSubPage.h"

std::wstring ClipEditSession::DurationClock() const
{
    return DurationClockText(DurationMs());
}

std::wstring ClipEditSession::DurationTenths() const
{
    return DurationTenthsText(DurationMs());
}
