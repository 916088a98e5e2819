/*
 * Converts between times on the page's measured length and per-mille places on the timeline, and
 * seeks the player to a place. Seeks go by time, except at the timeline's end, where the player is
 * given the place as a per-mille position instead. TellPreviewTime writes the label only when the
 * player has no valid latest frame to report itself.
 */
#include "editor/mainwnd/PreviewScale.h"

#include <algorithm>
#include <cmath>

#include "base/StringHelpers.h"
#include "editor/mainwnd/ControlAccess.h"
#include "editor/mainwnd/PageMedia.h"
#include "media/AVPlayer.h"

PreviewScale::PreviewScale(std::chrono::milliseconds length, CAVPlayer* player)
    : m_lengthMs(length.count())
    , m_player(player)
{
    // A length of 0 or below falls back to the player's. With no player the length stays empty,
    // and every conversion returns 0.
    if (m_lengthMs <= 0 && player)
        m_lengthMs = player->MediaLengthMs();
}

int PreviewScale::PermilleAt(long long ms) const
{
    if (m_lengthMs <= 0)
        return 0;
    // The time is multiplied before dividing, so 1500 ms of 60000 gives 25 and not 0; times past
    // either end clamp to 0 or 1000.
    return static_cast<int>(std::clamp<long long>(ms * 1000 / m_lengthMs, 0, 1000));
}

long long PreviewScale::TimeAt(double permille) const
{
    if (m_lengthMs <= 0)
        return 0;
    return std::llround(std::clamp(permille, 0.0, 1000.0) * static_cast<double>(m_lengthMs) / 1000.0);
}

void PreviewScale::Seek(double permille) const
{
    if (m_player == nullptr || !(permille >= 0 && permille <= 1000))
        return;
    // The last picture starts before the length ends: the player finds it from the file's measure.
    if (permille >= 1000 || m_lengthMs <= 0)
        return m_player->SetPositionPermille(static_cast<float>(permille));
    // Any other place seeks by time: 250 per mille of 60000 ms is 15000 ms.
    m_player->SetPlaybackTimeMs(static_cast<int>(TimeAt(permille)));
}

void TellPreviewTime(SkinUI::CControlUI* label, CAVPlayer* player, long long askedMs, long long lengthMs)
{
    if (player && player->IsValid() && player->Frames()->Latest()) {
        player->NotifyPosition();
        return;
    }
    // The label counts whole seconds: 61500 ms is formatted as 61.
    control_access::SetText(label, FormatWide(L"%s/%s", ClockText(askedMs / 1000).c_str(), ClockText(lengthMs / 1000).c_str()));
}
