#include "ui/core/RenderClip.h"

namespace SkinUI {

namespace {

GdiPtr<HRGN> ClipBoxRegion(HDC hDC)
{
    RECT box {};
    ::GetClipBox(hDC, &box);
    return GdiPtr<HRGN>(::CreateRectRgnIndirect(&box));
}

}  // namespace

CRenderClip::~CRenderClip()
{
    Release();
}

// Puts back the clip that was in force before and frees both regions, so a clip object can be
// generated again without leaking or stacking clips.
void CRenderClip::Release()
{
    if (hDC && hOldRgn)
        ::SelectClipRgn(hDC, hOldRgn.get());
    hOldRgn.reset();
    hRgn.reset();
    hDC = nullptr;
}

void CRenderClip::GenerateClip(HDC hDC, RECT rc, CRenderClip& clip)
{
    clip.Release();
    clip.hOldRgn = ClipBoxRegion(hDC);
    clip.hRgn.reset(::CreateRectRgnIndirect(&rc));
    ::CombineRgn(clip.hRgn.get(), clip.hRgn.get(), clip.hOldRgn.get(), RGN_AND);
    ::SelectClipRgn(hDC, clip.hRgn.get());
    clip.hDC = hDC;
    clip.rcItem = rc;
}

void CRenderClip::GenerateRoundClip(HDC hDC, RECT rc, RECT rcItem, int width, int height, CRenderClip& clip)
{
    clip.Release();
    clip.hOldRgn = ClipBoxRegion(hDC);
    clip.hRgn.reset(::CreateRectRgnIndirect(&rc));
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
