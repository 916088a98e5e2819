// The pixels a window shows: premultiplied, opaque unless layered, and with no compositing manager
// blended by us over our own windows below a translucent one.

#include "platform/x11/X11Internal.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace platform {

namespace {

// What one step of a present converts and sends.
constexpr int kPresentBandBytes = 256 * 1024;

// Premultiplied `p` over the opaque `below`.
uint32_t Over(uint32_t p, uint32_t below)
{
    const uint32_t rest = 255 - (p >> 24);
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8)
        out |= std::min<uint32_t>(255, ((p >> shift) & 0xFF) + ((below >> shift) & 0xFF) * rest / 255) << shift;
    return out;
}

// A window's pixel as a display shows it: premultiplied, opaque unless the window is layered.
uint32_t ShownPixel(const Window& window, uint32_t pixel)
{
    const bool layered = (window.exStyle & WS_EX_LAYERED) && window.layer != LayerMode {};  // {} is None, a name X11 takes
    uint32_t p = layered && window.layer == LayerMode::PerPixel ? pixel : (pixel | 0xFF000000u);
    const uint32_t alpha = layered ? window.constantAlpha : 255;
    if (alpha == 255)
        return p;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= (((p >> shift) & 0xFF) * alpha / 255) << shift;
    return out;
}

// What our own windows behind `layer` show under its area `dirty` (window coordinates), black
// where none of them lies: with no compositing manager, a translucent window is blended over
// this by us (wm's lock held).
std::vector<uint32_t> BackdropOf(WindowManager& wm, const Window& layer, const RECT& dirty)
{
    const int width = dirty.right - dirty.left, height = dirty.bottom - dirty.top;
    std::vector<uint32_t> below(static_cast<size_t>(width) * height, 0xFF000000u);
    const auto at = std::find(wm.topLevels.begin(), wm.topLevels.end(), &layer);
    const RECT area { dirty.left + layer.rect.left, dirty.top + layer.rect.top, dirty.right + layer.rect.left,
                      dirty.bottom + layer.rect.top };
    for (auto it = wm.topLevels.rbegin(); at != wm.topLevels.end() && it.base() != at + 1; ++it) {
        const Window& w = **it;
        if (!w.visible || (w.style & WS_MINIMIZE) || !w.buffer || !w.buffer->Data())
            continue;
        if ((w.exStyle & WS_EX_LAYERED) && w.layer == LayerMode {})
            continue;  // shows nothing until it is given its picture or its alpha
        const RECT meet = RectIntersect(area, w.rect);
        for (int y = meet.top; y < meet.bottom; ++y) {
            const auto* from = reinterpret_cast<const uint32_t*>(w.buffer->Data() + static_cast<size_t>(y - w.rect.top) * w.buffer->Stride());
            uint32_t* to = below.data() + static_cast<size_t>(y - area.top) * width;
            for (int x = meet.left; x < meet.right; ++x)
                to[x - area.left] = Over(ShownPixel(w, from[x - w.rect.left]), to[x - area.left]);
        }
    }
    return below;
}

// The window's pixels in `area` as the server shows them, into `out` row by row: premultiplied
// ARGB, opaque unless the window is layered, blended here over what lies below when asked, and
// inverted under the caret (wm's lock held).
void ShownPixels(const Window& window, const RECT& area, bool blendHere, const std::vector<RECT>& carets, uint32_t* out)
{
    const int width = area.right - area.left, height = area.bottom - area.top;
    const std::vector<uint32_t> below = blendHere ? BackdropOf(WindowManager::Get(), window, area) : std::vector<uint32_t> {};
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(window.buffer->Data() + static_cast<size_t>(area.top + y) * window.buffer->Stride())
            + area.left;
        uint32_t* to = out + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            const uint32_t p = ShownPixel(window, row[x]);
            to[x] = blendHere ? Over(p, below[static_cast<size_t>(y) * width + x]) : p;
        }
    }
    for (const RECT& caret : carets) {
        const RECT inverted = RectIntersect(caret, area);
        for (int y = inverted.top; y < inverted.bottom; ++y)
            for (int x = inverted.left; x < inverted.right; ++x)
                out[static_cast<size_t>(y - area.top) * width + (x - area.left)] ^= 0x00FFFFFFu;
    }
}

}  // namespace

void X11Backend::Present(Window& window, const RECT& dirty)
{
    auto* native = static_cast<NativeWindow*>(window.native);
    if (!native || !window.buffer || !window.buffer->Data())
        return;
    const int width = dirty.right - dirty.left, height = dirty.bottom - dirty.top;
    if (width <= 0 || height <= 0)
        return;
    cairo_surface_flush(window.buffer->Surface());
    const bool layered = (window.exStyle & WS_EX_LAYERED) && window.layer != LayerMode {};
    const bool translucent = layered && (window.layer == LayerMode::PerPixel || window.constantAlpha != 255);
    WindowManager& wm = WindowManager::Get();
    const std::vector<RECT> carets = CaretRects(wm, &window);
    bool compositor = false;
    {
        std::lock_guard guard(m_x);
        compositor = CompositorRunning();
    }
    const bool blendHere = translucent && !compositor;
    // A band of rows at a time: the pixels pass through a small buffer that stays in the processor's
    // cache, rather than a copy of the whole area in memory first touched (a window's first paint).
    const int bandRows = std::max(1, kPresentBandBytes / (width * 4));
    native->scratch.resize(static_cast<size_t>(width) * std::min(height, bandRows));
    for (int top = dirty.top; top < dirty.bottom; top += bandRows) {
        const RECT band { dirty.left, top, dirty.right, std::min(dirty.bottom, top + bandRows) };
        ShownPixels(window, band, blendHere, carets, native->scratch.data());
        std::lock_guard guard(m_x);
        PutPixels(*native, band);
    }
    {
        std::lock_guard guard(m_x);
        XFlush(m_display);
    }
    if (!compositor)
        PresentLayersAbove(window, dirty);
}

// Sends the pixels ShownPixels left in the window's scratch to `area` of its X window (m_x held).
void X11Backend::PutPixels(NativeWindow& native, const RECT& area)
{
    const int width = area.right - area.left, height = area.bottom - area.top;
    XImage* image = XCreateImage(m_display, m_visual, static_cast<unsigned>(m_depth), ZPixmap, 0,
                                 reinterpret_cast<char*>(native.scratch.data()), static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), 32, width * 4);
    if (!image)
        return;
    XPutImage(m_display, native.xid, native.gc, image, 0, 0, area.left, area.top, static_cast<unsigned>(width),
              static_cast<unsigned>(height));
    image->data = nullptr;  // the pixels are ours
    XDestroyImage(image);
}

// With no compositing manager our translucent windows show what lay below them when they were
// presented: a window that changes under them has them presented again over its new pixels
// (wm's lock held, m_x not).
void X11Backend::PresentLayersAbove(const Window& window, const RECT& dirty)
{
    WindowManager& wm = WindowManager::Get();
    const RECT area { dirty.left + window.rect.left, dirty.top + window.rect.top, dirty.right + window.rect.left,
                      dirty.bottom + window.rect.top };
    for (Window* layer : wm.topLevels) {
        if (layer == &window)
            return;  // the rest lie below it
        const bool translucent = (layer->exStyle & WS_EX_LAYERED)
            && (layer->layer == LayerMode::PerPixel || (layer->layer == LayerMode::ConstantAlpha && layer->constantAlpha != 255));
        if (!translucent || !layer->visible || (layer->style & WS_MINIMIZE))
            continue;
        RECT meet = RectIntersect(area, layer->rect);
        if (RectEmpty(meet))
            continue;
        OffsetRect(&meet, -layer->rect.left, -layer->rect.top);
        Present(*layer, meet);
    }
}

bool X11Backend::CompositorRunning()
{
    const auto now = std::chrono::steady_clock::now();
    if (now - m_compositorAsked >= std::chrono::seconds(1)) {
        m_compositorAsked = now;
        const std::string selection = "_NET_WM_CM_S" + std::to_string(m_screen);
        m_compositor = XGetSelectionOwner(m_display, AtomOf(selection.c_str())) != None;
    }
    return m_compositor;
}

}  // namespace platform
