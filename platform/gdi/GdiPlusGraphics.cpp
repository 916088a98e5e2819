// Gdiplus::Graphics: anti-aliased shapes, images and rotated text on a DC or a Bitmap, with real
// alpha. Coordinates follow Gdiplus: a pixel's centre is at its integer coordinates, so strokes
// are drawn half a pixel down and right of cairo's grid; fills and images are not.

#include "platform/GdiPlus.h"

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/ScopedCairoState.h"
#include "platform/gdi/TextEngine.h"

#include <cmath>
#include <cwchar>
#include <optional>

namespace Gdiplus {

// Built by the Graphics(Image*) constructor; `image` and `cairo` stay empty when that constructor
// gets no surface, and the painter then finds no target.
struct Graphics::ImageTarget {
    Image* image = nullptr;
    platform::CairoPtr<cairo_t> cairo;
};

// One drawing call: the cairo context with the target's clip and origin and the world transform.
class GraphicsPainter {
public:
    // Picks the DC target when `m_hdc` is set, otherwise the image's shared cairo context; with
    // neither, `Get()` returns null and every caller returns early. The world transform is
    // multiplied onto whatever transform the target context already has, so it is applied relative
    // to the target's origin.
    explicit GraphicsPainter(const Graphics& graphics)
    {
        if (graphics.m_hdc) {
            m_canvas.emplace(platform::DeviceContext::FromHandle(graphics.m_hdc));
            m_cairo = m_canvas->Get();
        } else if (graphics.m_image && graphics.m_image->cairo) {
            m_cairo = graphics.m_image->cairo.get();
            // The image's cairo context outlives this painter, so its state is saved here and
            // restored in the destructor; without that, the transform, clip, source and operator
            // set by one call would carry into the next call on the same Graphics.
            m_saved.emplace(m_cairo);
        }
        if (!m_cairo)
            return;
        // `m_matrix` holds six values in the order xx, yx, xy, yy, x0, y0, the same order
        // `Combine` writes back.
        const double* m = graphics.m_matrix;
        cairo_matrix_t world;
        cairo_matrix_init(&world, m[0], m[1], m[2], m[3], m[4], m[5]);
        cairo_transform(m_cairo, &world);
        // Only AntiAlias and HighQuality smooth edges; every other smoothing mode draws without
        // anti-aliasing.
        const bool smooth = graphics.m_smoothing == SmoothingModeAntiAlias || graphics.m_smoothing == SmoothingModeHighQuality;
        cairo_set_antialias(m_cairo, smooth ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    }
    ~GraphicsPainter()
    {
        // Only the image path saves state, so only it flushes: the state is restored first, then
        // the flush makes cairo's drawing visible to anything that reads the image surface's
        // memory next.
        if (!m_saved)
            return;
        m_saved.reset();  // restored before the flush, as a canvas does
        cairo_surface_flush(cairo_get_target(m_cairo));
    }
    GraphicsPainter(const GraphicsPainter&) = delete;
    GraphicsPainter& operator=(const GraphicsPainter&) = delete;
    cairo_t* Get() const { return m_cairo; }

    static Status StatusOf(const Graphics& graphics) { return graphics.m_status; }

    // An opaque colour over whole pixels (no rotation or scaling, whole-pixel corners) covers
    // each pixel fully, so the pixels are the colour with alpha 255, as cairo would leave them:
    // set straight on an ARGB32 target. False when cairo must fill it.
    static bool FillOpaqueBox(const Graphics& graphics, const Color& color, REAL x, REAL y, REAL width, REAL height)
    {
        // The box is tested in device terms: only the translation part of the matrix is added.
        // Example: translation (10, 5) with x 2, y 3, width 4, height 6 gives left 12, top 8 and
        // RECT {12, 8, 16, 14}. With x = 2.5 the corner is not whole, so this returns false and
        // cairo fills instead.
        const double* m = graphics.m_matrix;
        const double left = x + m[4], top = y + m[5];
        // Besides requiring whole numbers, this rejects magnitudes of 2^30 or more, so the LONG
        // casts below cannot overflow.
        const auto whole = [](double v) { return v == std::floor(v) && std::fabs(v) < (1 << 30); };
        // Image targets, translucent colours, any rotation, scaling or shear, and empty sizes
        // always go through cairo.
        if (!graphics.m_hdc || color.GetA() != 255 || m[0] != 1 || m[1] != 0 || m[2] != 0 || m[3] != 1
            || width <= 0 || height <= 0 || !whole(left) || !whole(top) || !whole(width) || !whole(height)
            || !platform::DirectPixelRoutes())
            return false;
        const RECT box { static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(left + width),
                         static_cast<LONG>(top + height) };
        // The result of `FillPixels` is returned as is, so a refusal there also falls back to the
        // cairo fill.
        return platform::FillPixels(platform::DeviceContext::FromHandle(graphics.m_hdc), box, color.GetValue());
    }
    static TextRenderingHint Hint(const Graphics& graphics) { return graphics.m_textHint; }
    static InterpolationMode Interpolation(const Graphics& graphics) { return graphics.m_interpolation; }

private:
    std::optional<platform::Canvas> m_canvas;
    cairo_t* m_cairo = nullptr;
    std::optional<platform::ScopedCairoState> m_saved;  // drawing on an image
};

namespace {

void SetColor(cairo_t* cr, const Color& color)
{
    // Each 0–255 channel becomes 0–1 as cairo expects, unpremultiplied; for example, alpha 128
    // becomes about 0.502.
    cairo_set_source_rgba(cr, color.GetR() / 255.0, color.GetG() / 255.0, color.GetB() / 255.0, color.GetA() / 255.0);
}

std::wstring_view TextOf(const WCHAR* text, INT length)
{
    return platform::WideView(text, length);
}

// Where a measured block goes along one axis of a layout box (extent 0: around the point).
double Align(double start, double extent, double size, StringAlignment alignment)
{
    if (alignment == StringAlignmentCenter)
        return extent > 0 ? start + (extent - size) / 2 : start - size / 2;
    if (alignment == StringAlignmentFar)
        return extent > 0 ? start + extent - size : start - size;
    return start;
}

// `layout` comes from `platform::CachedLayout`; both callers keep the text lock held for as long
// as they use it.
struct TextBlock {
    PangoLayout* layout = nullptr;
    double x = 0, y = 0;  // where the layout's origin goes
    RectF box;  // the measured box
};

// Lays text out for a layout box; the text lock must be held.
TextBlock LayOut(const Font& font, std::wstring_view text, const RectF& layout, const StringFormat& format, TextRenderingHint hint)
{
    platform::LayoutRequest request;
    request.font = font.Internal();
    request.text = text;
    const bool sharp = hint == TextRenderingHintSingleBitPerPixel || hint == TextRenderingHintSingleBitPerPixelGridFit;
    request.flavor = sharp ? platform::TextFlavor::Sharp : platform::TextFlavor::Smooth;
    // When the format has padding, a sixth of the pixel size is kept on each side. Example: an 18
    // px font gives 3 px of padding, so a 100-wide box lays lines out 94 wide.
    const double pad = format.HasPadding() ? font.GetPixelSize() / 6.0 : 0.0;
    const bool bounded = layout.Width > 0;
    // A width of −1 means unbounded. `std::max(1, …)` keeps a box narrower than its own padding
    // from giving zero or a negative width.
    const int width = bounded ? std::max(1, static_cast<int>(std::floor(layout.Width - 2 * pad))) : -1;
    // Lines wrap only when the box has a width and NoWrap is not set; unbounded text stays on its
    // explicit lines.
    request.wrapLines = bounded && !(format.GetFormatFlags() & StringFormatFlagsNoWrap);
    request.wrap = PANGO_WRAP_WORD_CHAR;
    switch (format.GetTrimming()) {
    case StringTrimmingEllipsisCharacter:
    // Ellipsis needs a width to cut against, so point-origin text is never ellipsized.
    // EllipsisPath cuts the middle; the other ellipsis modes cut the end. Other trimming values
    // leave the request's ellipsize unchanged.
    case StringTrimmingEllipsisWord: request.ellipsize = bounded ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE; break;
    case StringTrimmingEllipsisPath: request.ellipsize = bounded ? PANGO_ELLIPSIZE_MIDDLE : PANGO_ELLIPSIZE_NONE; break;
    default: break;
    }
    // Pango gets the width only when it must wrap or ellipsize. Otherwise the block is measured at
    // its natural width and placed by `Align` below.
    if (request.wrapLines || request.ellipsize != PANGO_ELLIPSIZE_NONE)
        request.width = width;
    // A height limit is passed only when text both wraps and ellipsizes, so Pango can ellipsize
    // the last line that fits the box.
    if (request.wrapLines && request.ellipsize != PANGO_ELLIPSIZE_NONE && layout.Height > 0)
        request.height = static_cast<int>(layout.Height);
    const StringAlignment align = format.GetAlignment();
    request.alignment = align == StringAlignmentCenter ? PANGO_ALIGN_CENTER : align == StringAlignmentFar ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT;

    TextBlock block;
    block.layout = platform::CachedLayout(request);
    PangoRectangle logical;
    // The logical extents are in Pango units, hence the division by PANGO_SCALE. `lx` and `ly` are
    // the offsets of the logical box from the layout origin, and are subtracted so that the box,
    // not the origin, lands where alignment puts it.
    pango_layout_get_extents(block.layout, nullptr, &logical);
    const double w = logical.width / double(PANGO_SCALE), h = logical.height / double(PANGO_SCALE);
    const double lx = logical.x / double(PANGO_SCALE), ly = logical.y / double(PANGO_SCALE);
    // With a width Pango places the lines inside the padded box; without one the padded block
    // is placed by the alignment.
    const double boxLeft = request.width >= 0 ? layout.X + lx : Align(layout.X, layout.Width, w + 2 * pad, align);
    // Vertical placement uses the line alignment and the unpadded height; padding is added
    // horizontally only, as the box on the next lines also shows.
    const double top = Align(layout.Y, layout.Height, h, format.GetLineAlignment());
    block.x = boxLeft + pad - lx;
    block.y = top - ly;
    block.box = RectF(static_cast<REAL>(boxLeft), static_cast<REAL>(top), static_cast<REAL>(w + 2 * pad), static_cast<REAL>(h));
    return block;
}

cairo_filter_t FilterFor(InterpolationMode mode)
{
    // Every mode other than these two, including Default and the bilinear and bicubic modes, uses
    // CAIRO_FILTER_GOOD.
    switch (mode) {
    case InterpolationModeNearestNeighbor: return CAIRO_FILTER_NEAREST;
    case InterpolationModeLowQuality: return CAIRO_FILTER_FAST;
    default: return CAIRO_FILTER_GOOD;
    }
}

// A new ARGB32 image holding the pixels of `surface` (width x height).
platform::CairoPtr<cairo_surface_t> CopySurface(cairo_surface_t* surface, int width, int height)
{
    platform::CairoPtr<cairo_surface_t> copy(cairo_surface_create_similar_image(surface, CAIRO_FORMAT_ARGB32, width, height));
    const platform::CairoPtr<cairo_t> cr(cairo_create(copy.get()));
    cairo_set_source_surface(cr.get(), surface, 0, 0);
    cairo_paint(cr.get());
    return copy;
}

}  // namespace

Graphics::Graphics(HDC hdc)
{
    // `m_hdc` is assigned only when `FromHandle` accepts the handle, so a rejected DC leaves the
    // painter with no DC target.
    if (!platform::DeviceContext::FromHandle(hdc)) {
        m_status = InvalidParameter;
        return;
    }
    m_hdc = hdc;
}

// `m_image` is allocated even when the image has no surface; its empty `cairo` is what makes later
// painters find no target.
Graphics::Graphics(Image* image) : m_image(std::make_unique<ImageTarget>())
{
    auto* surface = image ? static_cast<cairo_surface_t*>(image->Surface()) : nullptr;
    if (!surface) {
        m_status = InvalidParameter;
        return;
    }
    m_image->image = image;
    // This one context lives as long as the Graphics and is shared by every painter on it, which
    // is why `GraphicsPainter` saves and restores its state.
    m_image->cairo.reset(cairo_create(surface));
}

Graphics::~Graphics() = default;

Status Graphics::SetSmoothingMode(SmoothingMode mode)
{
    // Any value below the first or above the last accepted mode is rejected, and the stored mode
    // is kept; the same holds for the two setters below.
    if (mode < SmoothingModeDefault || mode > SmoothingModeAntiAlias)
        return InvalidParameter;
    m_smoothing = mode;
    return Ok;
}

Status Graphics::SetTextRenderingHint(TextRenderingHint hint)
{
    if (hint < TextRenderingHintSystemDefault || hint > TextRenderingHintClearTypeGridFit)
        return InvalidParameter;
    m_textHint = hint;
    return Ok;
}

Status Graphics::SetInterpolationMode(InterpolationMode mode)
{
    if (mode < InterpolationModeDefault || mode > InterpolationModeHighQualityBicubic)
        return InvalidParameter;
    m_interpolation = mode;
    return Ok;
}

namespace {

// Prepend: the new step applies to points first; append: last.
void Combine(double* matrix, const cairo_matrix_t& step, MatrixOrder order)
{
    cairo_matrix_t current, result;
    cairo_matrix_init(&current, matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]);
    if (order == MatrixOrderPrepend)
        cairo_matrix_multiply(&result, &step, &current);
    else
        cairo_matrix_multiply(&result, &current, &step);
    const double values[6] = { result.xx, result.yx, result.xy, result.yy, result.x0, result.y0 };
    std::copy(values, values + 6, matrix);
}

}  // namespace

Status Graphics::TranslateTransform(REAL dx, REAL dy, MatrixOrder order)
{
    cairo_matrix_t step;
    cairo_matrix_init_translate(&step, dx, dy);
    Combine(m_matrix, step, order);
    return Ok;
}

Status Graphics::RotateTransform(REAL angle, MatrixOrder order)
{
    cairo_matrix_t step;
    // The angle is in degrees and is turned into radians. On a y-down surface, positive angles
    // turn clockwise.
    cairo_matrix_init_rotate(&step, angle * M_PI / 180.0);
    Combine(m_matrix, step, order);
    return Ok;
}

Status Graphics::ScaleTransform(REAL sx, REAL sy, MatrixOrder order)
{
    cairo_matrix_t step;
    cairo_matrix_init_scale(&step, sx, sy);
    Combine(m_matrix, step, order);
    return Ok;
}

Status Graphics::ResetTransform()
{
    const double identity[6] = { 1, 0, 0, 1, 0, 0 };
    std::copy(identity, identity + 6, m_matrix);
    return Ok;
}

Status Graphics::Clear(const Color& color)
{
    // `Clear` is the only method here that returns `m_status` when there is no target; the drawing
    // methods return Ok in that case.
    GraphicsPainter painter(*this);
    if (!painter.Get())
        return m_status;
    // Resetting to identity drops the world transform and any origin the target context carried,
    // so the whole surface is painted. Any clip still applies.
    cairo_identity_matrix(painter.Get());
    // SOURCE replaces pixels, alpha included, so a transparent colour clears to transparent
    // instead of leaving the surface unchanged.
    cairo_set_operator(painter.Get(), CAIRO_OPERATOR_SOURCE);
    SetColor(painter.Get(), color);
    cairo_paint(painter.Get());
    return Ok;
}

Status Graphics::FillRectangle(const Brush* brush, REAL x, REAL y, REAL width, REAL height)
{
    if (!brush || m_status != Ok)
        return InvalidParameter;
    // The whole-pixel shortcut is tried before any painter exists. When it succeeds, cairo never
    // touches the surface for this call.
    if (GraphicsPainter::FillOpaqueBox(*this, brush->GetColorValue(), x, y, width, height))
        return Ok;
    GraphicsPainter painter(*this);
    if (!painter.Get())
        return Ok;
    SetColor(painter.Get(), brush->GetColorValue());
    cairo_rectangle(painter.Get(), x, y, width, height);
    cairo_fill(painter.Get());
    return Ok;
}

Status Graphics::FillRectangle(const Brush* brush, const RectF& rect)
{
    return FillRectangle(brush, rect.X, rect.Y, rect.Width, rect.Height);
}

Status Graphics::FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height)
{
    return FillRectangle(brush, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width), static_cast<REAL>(height));
}

Status Graphics::FillRectangle(const Brush* brush, const Rect& rect)
{
    return FillRectangle(brush, rect.X, rect.Y, rect.Width, rect.Height);
}

Status Graphics::FillEllipse(const Brush* brush, REAL x, REAL y, REAL width, REAL height)
{
    if (!brush || m_status != Ok)
        return InvalidParameter;
    GraphicsPainter painter(*this);
    // An empty or negative size draws nothing but still returns Ok. Fills are not shifted by half
    // a pixel.
    if (!painter.Get() || width <= 0 || height <= 0)
        return Ok;
    cairo_t* cr = painter.Get();
    platform::EllipseArc(cr, x + width / 2.0, y + height / 2.0, width / 2.0, height / 2.0, 0, 2 * M_PI);
    SetColor(cr, brush->GetColorValue());
    cairo_fill(cr);
    return Ok;
}

// Centre alignment strokes on the outline; inset keeps the whole stroke inside it, so the
// rectangle's pixels x .. x + width are covered on each side by the pen's width.
Status Graphics::DrawRectangle(const Pen* pen, REAL x, REAL y, REAL width, REAL height)
{
    if (!pen || m_status != Ok)
        return InvalidParameter;
    GraphicsPainter painter(*this);
    if (!painter.Get())
        return Ok;
    cairo_t* cr = painter.Get();
    // Pen widths below 1 are drawn as 1.
    const double w = std::max(1.0f, pen->GetWidth());
    SetColor(cr, pen->GetColorValue());
    cairo_set_line_width(cr, w);
    // Inset example: width 3 at x 0, width 10 traces 1.5 to 9.5, so the stroke spans 0 to 11. The
    // centred path with width 1 traces 0.5 to 10.5 and also spans 0 to 11. Both cover pixels 0
    // through 10, that is width + 1 pixels. An inset pen of width 1 takes the centred path.
    if (pen->GetAlignment() == PenAlignmentInset && w > 1)
        cairo_rectangle(cr, x + w / 2, y + w / 2, std::max(0.0, width + 1 - w), std::max(0.0, height + 1 - w));
    else
        cairo_rectangle(cr, x + 0.5, y + 0.5, width, height);
    cairo_stroke(cr);
    return Ok;
}

Status Graphics::DrawRectangle(const Pen* pen, const RectF& rect)
{
    return DrawRectangle(pen, rect.X, rect.Y, rect.Width, rect.Height);
}

Status Graphics::DrawRectangle(const Pen* pen, INT x, INT y, INT width, INT height)
{
    return DrawRectangle(pen, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width), static_cast<REAL>(height));
}

Status Graphics::DrawLine(const Pen* pen, REAL x1, REAL y1, REAL x2, REAL y2)
{
    if (!pen || m_status != Ok)
        return InvalidParameter;
    GraphicsPainter painter(*this);
    if (!painter.Get())
        return Ok;
    cairo_t* cr = painter.Get();
    SetColor(cr, pen->GetColorValue());
    cairo_set_line_width(cr, std::max(1.0f, pen->GetWidth()));
    // Square caps extend half the width beyond each end. For example, (0, 0) to (3, 0) at width 1
    // runs from 0.5 to 3.5 and spans 0 to 4, covering both end pixels 0 through 3.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    cairo_move_to(cr, x1 + 0.5, y1 + 0.5);
    cairo_line_to(cr, x2 + 0.5, y2 + 0.5);
    cairo_stroke(cr);
    return Ok;
}

Status Graphics::DrawLine(const Pen* pen, INT x1, INT y1, INT x2, INT y2)
{
    return DrawLine(pen, static_cast<REAL>(x1), static_cast<REAL>(y1), static_cast<REAL>(x2), static_cast<REAL>(y2));
}

Status Graphics::DrawImage(Image* image, REAL x, REAL y, REAL width, REAL height)
{
    auto* surface = image ? static_cast<cairo_surface_t*>(image->Surface()) : nullptr;
    if (!surface || m_status != Ok)
        return InvalidParameter;
    GraphicsPainter painter(*this);
    // A zero width or height draws nothing. A negative one gives a negative scale below and draws
    // the image mirrored.
    if (!painter.Get() || width == 0 || height == 0)
        return Ok;
    cairo_t* cr = painter.Get();
    const double iw = cairo_image_surface_get_width(surface), ih = cairo_image_surface_get_height(surface);
    platform::CairoPtr<cairo_surface_t> source = platform::ShareSurface(surface);
    // When the source is the target image itself, a copy is used so the fill reads pixels it is
    // not writing.
    if (m_image && m_image->image && surface == m_image->image->Surface())  // drawing an image onto itself
        source = CopySurface(surface, static_cast<int>(iw), static_cast<int>(ih));
    // Translating and then scaling maps the image's 0..iw by 0..ih grid onto the destination box.
    // For example, a 100-wide image drawn 50 wide is scaled by 0.5.
    cairo_translate(cr, x, y);
    cairo_scale(cr, width / iw, height / ih);
    // As in a blit: our own pattern, never cairo_get_source.
    const platform::CairoPtr<cairo_pattern_t> pattern(cairo_pattern_create_for_surface(source.get()));
    // PAD repeats edge pixels beyond the image, so filtered samples at the edges are not blended
    // with transparency.
    cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern.get(), FilterFor(m_interpolation));
    cairo_set_source(cr, pattern.get());
    cairo_rectangle(cr, 0, 0, iw, ih);
    cairo_fill(cr);
    return Ok;
}

Status Graphics::DrawImage(Image* image, INT x, INT y, INT width, INT height)
{
    return DrawImage(image, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width), static_cast<REAL>(height));
}

Status Graphics::DrawImage(Image* image, const RectF& dest)
{
    return DrawImage(image, dest.X, dest.Y, dest.Width, dest.Height);
}

Status Graphics::DrawImage(Image* image, const Rect& dest)
{
    return DrawImage(image, dest.X, dest.Y, dest.Width, dest.Height);
}

Status Graphics::DrawImage(Image* image, REAL x, REAL y)
{
    // The image's own size is used, so it is drawn at one image pixel per unit.
    if (!image)
        return InvalidParameter;
    return DrawImage(image, x, y, static_cast<REAL>(image->GetWidth()), static_cast<REAL>(image->GetHeight()));
}

Status Graphics::DrawImage(Image* image, INT x, INT y)
{
    return DrawImage(image, static_cast<REAL>(x), static_cast<REAL>(y));
}

Status Graphics::DrawString(const WCHAR* text, INT length, const Font* font, const RectF& layout, const StringFormat* format,
                            const Brush* brush)
{
    if (!text || !font || !font->Internal() || !brush || m_status != Ok)
        return InvalidParameter;
    const StringFormat& used = format ? *format : *StringFormat::GenericDefault();
    // The lock is held from layout until return, covering `pango_cairo_show_layout` on the cached
    // layout.
    std::lock_guard guard(platform::TextLock());
    // Layout happens before the target check, so text is laid out even when nothing is drawn.
    const TextBlock block = LayOut(*font, TextOf(text, length), layout, used, m_textHint);
    GraphicsPainter painter(*this);
    if (!painter.Get())
        return Ok;
    cairo_t* cr = painter.Get();
    // Clipping needs a full box and no NoClip flag, so text drawn at a point is never clipped. On
    // an image target the clip is undone with the rest of the saved state.
    if (!(used.GetFormatFlags() & StringFormatFlagsNoClip) && layout.Width > 0 && layout.Height > 0) {
        cairo_rectangle(cr, layout.X, layout.Y, layout.Width, layout.Height);
        cairo_clip(cr);
    }
    SetColor(cr, brush->GetColorValue());
    // `pango_cairo_show_layout` draws at the current point, so the layout origin computed by
    // `LayOut` is set here.
    cairo_move_to(cr, block.x, block.y);
    pango_cairo_show_layout(cr, block.layout);
    return Ok;
}

Status Graphics::DrawString(const WCHAR* text, INT length, const Font* font, const PointF& origin, const Brush* brush)
{
    return DrawString(text, length, font, RectF(origin.X, origin.Y, 0, 0), nullptr, brush);
}

Status Graphics::DrawString(const WCHAR* text, INT length, const Font* font, const PointF& origin, const StringFormat* format,
                            const Brush* brush)
{
    return DrawString(text, length, font, RectF(origin.X, origin.Y, 0, 0), format, brush);
}

Status Graphics::MeasureString(const WCHAR* text, INT length, const Font* font, const RectF& layout, const StringFormat* format,
                               RectF* box, INT* codepointsFitted, INT* linesFilled) const
{
    // `m_status` is not checked, so measuring works on a Graphics that has no target.
    if (!text || !font || !font->Internal() || !box)
        return InvalidParameter;
    const StringFormat& used = format ? *format : *StringFormat::GenericDefault();
    const std::wstring_view view = TextOf(text, length);
    std::lock_guard guard(platform::TextLock());
    const TextBlock block = LayOut(*font, view, layout, used, m_textHint);
    *box = block.box;
    // `codepointsFitted` is set to the length of the text view in WCHAR units, whatever wrapping
    // or ellipsis did.
    if (codepointsFitted)
        *codepointsFitted = static_cast<INT>(view.size());
    if (linesFilled)
        *linesFilled = pango_layout_get_line_count(block.layout);
    return Ok;
}

Status Graphics::MeasureString(const WCHAR* text, INT length, const Font* font, const PointF& origin, RectF* box) const
{
    return MeasureString(text, length, font, RectF(origin.X, origin.Y, 0, 0), nullptr, box);
}

Status Graphics::MeasureString(const WCHAR* text, INT length, const Font* font, const PointF& origin, const StringFormat* format,
                               RectF* box) const
{
    return MeasureString(text, length, font, RectF(origin.X, origin.Y, 0, 0), format, box);
}

}  // namespace Gdiplus
