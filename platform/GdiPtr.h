#pragma once
// Owns a GDI-style object (pen, brush, font, bitmap, region): DeleteObject runs once, on every way
// out. Stock objects are never put in one. A memory DC has its own owner (DeleteDC), and an object
// selected into a DC for a while is put back by ScopedSelect.
//
// Declare the owner before the selection, so that the object is deselected before it is freed.

#include "platform/WinGdi.h"

#include <memory>
#include <type_traits>

struct GdiPtrDeleter {
    void operator()(void* object) const { ::DeleteObject(static_cast<HGDIOBJ>(object)); }
};

template <class Handle>
using GdiPtr = std::unique_ptr<std::remove_pointer_t<Handle>, GdiPtrDeleter>;

struct DcDeleter {
    void operator()(void* dc) const { ::DeleteDC(static_cast<HDC>(dc)); }
};

// A DC made by CreateCompatibleDC.
using MemoryDc = std::unique_ptr<std::remove_pointer_t<HDC>, DcDeleter>;

// Selects an object into a DC and selects the previous one back on every way out. Not copyable:
// one selection, one restore.
class ScopedSelect {
public:
    ScopedSelect(HDC hDC, HGDIOBJ object) : m_hDC(hDC), m_old(::SelectObject(hDC, object)) {}
    ~ScopedSelect() { ::SelectObject(m_hDC, m_old); }
    ScopedSelect(const ScopedSelect&) = delete;
    ScopedSelect& operator=(const ScopedSelect&) = delete;

private:
    HDC m_hDC;
    HGDIOBJ m_old;
};

// Fills rc with one colour through a brush made for the call.
inline void FillSolidRect(HDC hDC, const RECT& rc, COLORREF colour)
{
    GdiPtr<HBRUSH> brush(::CreateSolidBrush(colour));
    ::FillRect(hDC, &rc, brush.get());
}
