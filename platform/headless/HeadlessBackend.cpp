/*
 * Stands in for a display when there is none. The backend reports one fixed monitor, accepts every
 * pointer warp and only counts presents per top-level window in g_presents, which
 * TopLevelDestroyed clears and HeadlessPresents reads. The screen itself is composed only when it
 * is read: ComposeHeadlessScreen paints each shown top-level window's buffer onto a black image,
 * with each window clipped, faded and marked with its caret.
 */
#include "platform/headless/HeadlessBackend.h"

#include "platform/gdi/Region.h"
#include "platform/gdi/ScopedCairoState.h"
#include "platform/headless/HeadlessScreen.h"
#include "platform/window/UserInternal.h"

#include <cstdlib>
#include <map>

namespace platform {

namespace {

// How often each top-level window's pixels went to the screen (wm's lock held).
std::map<HWND, int> g_presents;

class HeadlessBackend final : public Backend {
public:
    std::vector<MonitorDesc> Monitors() override
    {
        const char* env = std::getenv("QUILL_DPI");
        // QUILL_DPI counts only when it parses as a positive integer: "144" gives 144, while
        // unset, "0" or text gives 96.
        const UINT dpi = env && std::atoi(env) > 0 ? static_cast<UINT>(std::atoi(env)) : 96;
        // One 1920x1080 monitor whose work area leaves out the bottom 40 rows.
        return { { { 0, 0, 1920, 1080 }, { 0, 0, 1920, 1040 }, dpi } };
    }
    bool WarpPointer(POINT) override { return true; }
    // The screen is composed when read; a present is only counted.
    void Present(Window& window, const RECT&) override { ++g_presents[window.handle]; }
    // Dropping the entry makes HeadlessPresents report 0 for the destroyed window.
    void TopLevelDestroyed(Window& window) override { g_presents.erase(window.handle); }
};

// Draws one top-level window onto the screen (lock held).
void ComposeWindow(WindowManager& wm, cairo_t* cr, Window* window)
{
    if (!window->visible || (window->style & WS_MINIMIZE) || !window->buffer)
        return;
    // A layered window shows nothing until it is given its picture or its alpha.
    if ((window->exStyle & WS_EX_LAYERED) && window->layer == LayerMode::None)
        return;
    const bool perPixel = window->layer == LayerMode::PerPixel;
    const CairoPtr<cairo_surface_t> view =
        window->buffer->View(window->Width(), window->Height(), perPixel ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24);
    ScopedCairoState saved(cr);
    cairo_translate(cr, window->rect.left, window->rect.top);
    if (window->region) {
        for (const RECT& r : RegionRects(window->region.get()))
            cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
    } else {
        cairo_rectangle(cr, 0, 0, window->Width(), window->Height());
    }
    // The region's rectangles are in window coordinates, so the clip is built after the translate.
    cairo_clip(cr);
    cairo_set_source_surface(cr, view.get(), 0, 0);
    const bool alpha = window->layer != LayerMode::None && (window->exStyle & WS_EX_LAYERED);
    // constantAlpha 128 paints at about 0.5 opacity; only layered windows with a layer mode fade.
    cairo_paint_with_alpha(cr, alpha ? window->constantAlpha / 255.0 : 1.0);
    // The caret is shown inverted over what is drawn.
    cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
    cairo_set_source_rgb(cr, 1, 1, 1);
    for (const RECT& r : CaretRects(wm, window))
        cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
    cairo_fill(cr);
}

}  // namespace

std::unique_ptr<Backend> CreateHeadlessBackend() { return std::make_unique<HeadlessBackend>(); }

int HeadlessPresents(WindowManager&, HWND top)
{
    const auto it = g_presents.find(top);
    return it == g_presents.end() ? 0 : it->second;
}

CairoPtr<cairo_surface_t> ComposeHeadlessScreen(WindowManager& wm)
{
    // Starting empty, the union spans every monitor; the translate below shifts a negative origin
    // to 0.
    RECT all {};
    for (const MonitorDesc& m : wm.Monitors())
        all = RectUnion(all, m.rect);
    CairoPtr<cairo_surface_t> screen(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, all.right - all.left, all.bottom - all.top));
    {
        const CairoPtr<cairo_t> owned(cairo_create(screen.get()));
        cairo_t* cr = owned.get();
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        cairo_translate(cr, -all.left, -all.top);
        // Painting from last to first leaves the first entry of topLevels on top.
        for (auto it = wm.topLevels.rbegin(); it != wm.topLevels.rend(); ++it)
            ComposeWindow(wm, cr, *it);
    }
    cairo_surface_flush(screen.get());
    return screen;
}

}  // namespace platform
