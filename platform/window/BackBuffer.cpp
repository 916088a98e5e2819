#include "platform/window/BackBuffer.h"

#include <sys/mman.h>

#include <algorithm>

namespace platform {

namespace {
// Large enough for any window on the screens we expect; a bigger window gets a bigger buffer.
constexpr int kReserveSide = 4096;

struct Mapping {
    void* data;
    size_t bytes;
};

const cairo_user_data_key_t kMappingKey {};

void Unmap(void* mapping)
{
    auto* owned = static_cast<Mapping*>(mapping);
    munmap(owned->data, owned->bytes);
    delete owned;
}

// A view keeps the buffer's surface, and with it the pages, alive.
const cairo_user_data_key_t kViewedKey {};

void ReleaseViewed(void* surface)
{
    cairo_surface_destroy(static_cast<cairo_surface_t*>(surface));
}
}  // namespace

BackBuffer::BackBuffer(int width, int height)
{
    m_capWidth = std::max(kReserveSide, width);
    m_capHeight = std::max(kReserveSide, height);
    m_stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, m_capWidth);
    const size_t bytes = static_cast<size_t>(m_stride) * static_cast<size_t>(m_capHeight);
    // Anonymous pages read as zero and cost nothing until drawn into.
    void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (data == MAP_FAILED) {
        m_capWidth = m_capHeight = 0;
        m_surface.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 0, 0));
        return;
    }
    m_data = static_cast<unsigned char*>(data);
    m_surface.reset(cairo_image_surface_create_for_data(m_data, CAIRO_FORMAT_ARGB32, m_capWidth, m_capHeight, m_stride));
    // The pages go with the surface's last reference, not with the buffer: a DC or a view may
    // still hold the surface when a window outgrows its buffer, and its drawing must land in
    // memory that is still there.
    auto* mapping = new Mapping { data, bytes };
    if (cairo_surface_set_user_data(m_surface.get(), &kMappingKey, mapping, Unmap) == CAIRO_STATUS_SUCCESS)
        return;
    m_surface.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 0, 0));
    Unmap(mapping);
    m_data = nullptr;
    m_capWidth = m_capHeight = 0;
}

CairoPtr<cairo_surface_t> BackBuffer::View(int width, int height, cairo_format_t format) const
{
    width = std::clamp(width, 0, m_capWidth);
    height = std::clamp(height, 0, m_capHeight);
    cairo_surface_flush(m_surface.get());
    CairoPtr<cairo_surface_t> view(cairo_image_surface_create_for_data(m_data, format, width, height, m_stride));
    cairo_surface_t* viewed = cairo_surface_reference(m_surface.get());
    if (cairo_surface_set_user_data(view.get(), &kViewedKey, viewed, ReleaseViewed) != CAIRO_STATUS_SUCCESS)
        ReleaseViewed(viewed);
    return view;
}

void BackBuffer::Clear(const RECT& area)
{
    if (!m_data)
        return;
    cairo_surface_flush(m_surface.get());
    const int left = std::clamp<int>(area.left, 0, m_capWidth), right = std::clamp<int>(area.right, 0, m_capWidth);
    const int top = std::clamp<int>(area.top, 0, m_capHeight), bottom = std::clamp<int>(area.bottom, 0, m_capHeight);
    for (int y = top; y < bottom && left < right; ++y)
        std::fill_n(m_data + static_cast<size_t>(y) * m_stride + left * 4, (right - left) * 4, 0);
    cairo_surface_mark_dirty(m_surface.get());
}

}  // namespace platform
