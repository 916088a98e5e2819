#include "ui/core/RenderClip.h"
#include "ui/core/UIGeometry.h"

#include <algorithm>
#include <array>

namespace SkinUI {

namespace {

// Every container makes two clips on every paint, each with two regions: the regions are kept
// for the thread when a clip is done and reshaped for the next one, rather than made and
// deleted each time.
class SpareRegions {
public:
    GdiPtr<HRGN> Take(const RECT& rc)
    {
        if (m_count == 0)
            return GdiPtr<HRGN>(::CreateRectRgnIndirect(&rc));
        GdiPtr<HRGN> region = std::move(m_spare[--m_count]);
        ::SetRectRgn(region.get(), rc.left, rc.top, rc.right, rc.bottom);
        return region;
    }
    void Give(GdiPtr<HRGN> region)
    {
        if (region && m_count < m_spare.size())
            m_spare[m_count++] = std::move(region);
    }

private:
    std::array<GdiPtr<HRGN>, 64> m_spare;  // deeper nesting than any window's
    size_t m_count = 0;
};

SpareRegions& Spare()
{
    // In the static TLS block: the library is linked with the program, never opened later.
    __attribute__((tls_model("initial-exec"))) thread_local SpareRegions spare;
    return spare;
}

RECT ClipBox(HDC hDC)
{
    RECT box {};
    ::GetClipBox(hDC, &box);
    return box;
}

// The rectangle a region made from `rc` covers: a region takes its corners in either order.
RECT Ordered(const RECT& rc)
{
    return { std::min(rc.left, rc.right), std::min(rc.top, rc.bottom), std::max(rc.left, rc.right),
             std::max(rc.top, rc.bottom) };
}

// Where the regions of two rectangles meet, when they do.
bool Meet(const RECT& a, const RECT& b, RECT* meet)
{
    return RectsMeet(Ordered(a), Ordered(b), meet);
}

}  // namespace

// Puts back the clip that was in force before and hands both regions back, so a clip object can
// be generated again without leaking or stacking clips.
void CRenderClip::Release()
{
    if (!Generated())
        return;  // never generated: most controls have no round corners
    if (hDC && hOldRgn)
        ::SelectClipRgn(hDC, hOldRgn.get());
    SpareRegions& spare = Spare();
    spare.Give(std::move(hOldRgn));
    spare.Give(std::move(hRgn));
    hDC = nullptr;
}

// Both regions are rectangles, so where they meet is made straight as one; only an empty meeting
// is combined, since it keeps the place CombineRgn gives it.
void CRenderClip::GenerateClip(HDC hDC, RECT rc, CRenderClip& clip)
{
    clip.Release();
    SpareRegions& spare = Spare();
    const RECT box = ClipBox(hDC);
    clip.hOldRgn = spare.Take(box);
    RECT meet;
    if (Meet(rc, box, &meet)) {
        clip.hRgn = spare.Take(meet);
    } else {
        clip.hRgn = spare.Take(rc);
        ::CombineRgn(clip.hRgn.get(), clip.hRgn.get(), clip.hOldRgn.get(), RGN_AND);
    }
    ::SelectClipRgn(hDC, clip.hRgn.get());
    clip.hDC = hDC;
    clip.rcItem = rc;
}

void CRenderClip::GenerateRoundClip(HDC hDC, RECT rc, RECT rcItem, int width, int height, CRenderClip& clip)
{
    clip.Release();
    clip.hOldRgn = Spare().Take(ClipBox(hDC));
    clip.hRgn = Spare().Take(rc);
    const GdiPtr<HRGN> round(
        ::CreateRoundRectRgn(rcItem.left, rcItem.top, rcItem.right + 1, rcItem.bottom + 1, width, height));
    ::CombineRgn(clip.hRgn.get(), clip.hRgn.get(), round.get(), RGN_AND);
    ::CombineRgn(clip.hRgn.get(), clip.hRgn.get(), clip.hOldRgn.get(), RGN_AND);
    ::SelectClipRgn(hDC, clip.hRgn.get());
    clip.hDC = hDC;
    clip.rcItem = rc;
}

void CRenderClip::UseOldClipBegin(HDC hDC, CRenderClip& clip)
{
    ::SelectClipRgn(hDC, clip.hOldRgn.get());
}

void CRenderClip::UseOldClipEnd(HDC hDC, CRenderClip& clip)
{
    ::SelectClipRgn(hDC, clip.hRgn.get());
}

}  // namespace SkinUI
