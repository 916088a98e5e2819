#pragma once
// The scale of a page's timeline: its sliders, bars and markers run from 0 to 1000 per mille of
// the page's length as the page's measure found it (what the file's packets hold, from its first
// packet, as the preview counts), never of the length libVLC reads from a header, which a file
// written to a pipe states short and an MPEG-TS file states long. A place on the timeline is a time
// on the file's own clock, and the preview is sent there by that time. UI thread.

#include <chrono>

class CAVPlayer;
namespace SkinUI {
class CControlUI;
}

class PreviewScale {
public:
    // `length` is the page's measured length; with none (0), the player's own stands in.
    PreviewScale(std::chrono::milliseconds length, CAVPlayer* player);

    long long LengthMs() const { return m_lengthMs; }
    // Where `ms` stands, 0 to 1000; 0 without a length.
    int PermilleAt(long long ms) const;
    // The time `permille` stands for; 0 without a length.
    long long TimeAt(double permille) const;
    // Sends the preview to where `permille` stands; the end of the timeline is the last picture.
    void Seek(double permille) const;

private:
    long long m_lengthMs { 0 };
    CAVPlayer* m_player { nullptr };
};

// A page's label tells the time of the picture on its preview, once the preview was sent to
// `askedMs`: where the preview shows a picture, the player's message of that picture writes it (a
// seek's picture comes a moment after the seek, and until then the label, the thumb and the bar
// stay with the picture on screen); with none, the label says where `askedMs` stands.
void TellPreviewTime(SkinUI::CControlUI* label, CAVPlayer* player, long long askedMs, long long lengthMs);
