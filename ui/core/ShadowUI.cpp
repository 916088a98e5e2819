/*
 * Draws a drop shadow for a frame window in a separate layered popup that sits just behind the
 * frame. Create registers the popup class once, makes the popup owned by the frame, stores this
 * object under a window property and swaps in ParentProc as the frame's procedure, so that the
 * frame's move, size, show, paint and destroy messages drive showing, moving and redrawing the
 * shadow. Update renders either a skin image or a shadow computed by MakeShadow into a top-down
 * 32-bit bitmap and hands it to UpdateLayeredWindow. m_Status bits record whether the shadow is
 * enabled, shown and whether its frame is shown; the setters check ranges and redraw only while
 * the shadow is shown.
 */
#include "ui/core/ShadowUI.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/GdiPtr.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/RenderEngine.h"

namespace SkinUI {

namespace {

// The popup's class name, and the frame property under which Create stores this object for
// ParentProc to find.
constexpr wchar_t kShadowClass[] = L"VelkoShadowWnd";
constexpr wchar_t kShadowProp[] = L"SkinUI.Shadow";

// Guards one-time class registration; a failed registration leaves g_registered false so a later
// call tries again.
std::mutex g_registerLock;
bool g_registered = false;

// One span per row, [left, right); left >= right is empty. An empty row is written [W, 0) with W
// the frame's width, as the erosion expects.
struct Span {
    int left;
    int right;
};

// The first and last column of each frame row that lies in the frame window's region.
std::vector<Span> FrameSpans(HWND hParent, int width, int height)
{
    // Every row starts empty, so any early return yields a frame with no rows at all.
    std::vector<Span> spans(static_cast<size_t>(height), Span { width, 0 });
    const GdiPtr<HRGN> region(::CreateRectRgn(0, 0, 0, 0));
    // A frame with no window region returns all-empty rows, and MakeShadow then writes no pixel.
    if (::GetWindowRgn(hParent, region.get()) == ERROR)
        return spans;
    const DWORD bytes = ::GetRegionData(region.get(), 0, nullptr);
    // The first GetRegionData call only reports the size; the buffer is at least one RGNDATA long
    // so the header can be read.
    std::vector<std::uint8_t> buffer(std::max<DWORD>(bytes, sizeof(RGNDATA)));
    auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
    // A zero size or a short second read also leaves every row empty.
    if (bytes == 0 || ::GetRegionData(region.get(), bytes, data) != bytes)
        return spans;
    const auto* rects = reinterpret_cast<const RECT*>(data->Buffer);
    // Each region rectangle widens the rows it covers, so a row's span is the hull of its pieces:
    // rectangles [10,50) and [60,90) on one row give [10,90).
    for (DWORD i = 0; i < data->rdh.nCount; ++i) {
        const RECT& r = rects[i];
        if (r.left >= r.right)
            continue;
        // Rows are clipped to [0, height); region rectangles outside the window are dropped.
        for (int y = std::max<int>(r.top, 0); y < std::min<int>(r.bottom, height); ++y) {
            Span& span = spans[static_cast<size_t>(y)];
            if (span.left >= span.right) {
                span = Span { r.left, r.right };
            } else {
                span.left = std::min<int>(span.left, r.left);
                span.right = std::max<int>(span.right, r.right);
            }
        }
    }
    return spans;
}

// Writes to the bitmap, every write clipped to it: a negative size puts spans left of column 0.
class ShadowBitmap {
public:
    ShadowBitmap(uint32_t* bits, int width, int height) : m_bits(bits), m_width(width), m_height(height) {}
    void Fill(int y, int from, int to, uint32_t value)
    {
        // Rows outside the bitmap are ignored and columns are clamped; a range whose end lies
        // before its start writes nothing.
        if (y < 0 || y >= m_height)
            return;
        from = std::clamp(from, 0, m_width);
        to = std::clamp(to, from, m_width);
        std::fill(Row(y) + from, Row(y) + to, value);
    }
    // Compares whole pixels; with alpha in the top byte, the pixel with the higher alpha wins
    // where kernels overlap.
    void KeepLarger(int x, int y, uint32_t value)
    {
        if (x >= 0 && x < m_width && y >= 0 && y < m_height)
            Row(y)[x] = std::max(Row(y)[x], value);
    }

private:
    uint32_t* Row(int y) { return m_bits + static_cast<size_t>(y) * static_cast<size_t>(m_width); }
    uint32_t* m_bits;
    int m_width, m_height;
};

// A null window is skipped and reported as FALSE.
BOOL ShowWindowIfAny(HWND hwnd, int how)
{
    return hwnd != nullptr && ::ShowWindow(hwnd, how);
}

}  // namespace

CShadowUI::~CShadowUI()
{
    // A manager that dies before its frame window takes its procedure back with it.
    if (m_hParent != nullptr && ::IsWindow(m_hParent)) {
        // The procedure is put back only if it is still ParentProc, so a procedure set later on
        // the frame is left in place.
        if (reinterpret_cast<WNDPROC>(::GetWindowLongPtr(m_hParent, GWLP_WNDPROC)) == ParentProc)
            ::SetWindowLongPtr(m_hParent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_OriParentProc));
        ::RemoveProp(m_hParent, kShadowProp);
    }
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd))
        ::DestroyWindow(m_hWnd);
}

// Returns true only on the call that registers the class; later calls return false. The class has
// no procedure of its own.
bool CShadowUI::Initialize(HINSTANCE hInstance)
{
    std::lock_guard guard(g_registerLock);
    if (g_registered)
        return false;
    WNDCLASSEXW wcex {};
    wcex.cbSize = sizeof(wcex);
    wcex.style = CS_HREDRAW | CS_VREDRAW;
    wcex.lpfnWndProc = ::DefWindowProc;
    wcex.hInstance = hInstance;
    wcex.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
    wcex.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wcex.lpszClassName = kShadowClass;
    g_registered = ::RegisterClassEx(&wcex) != 0;
    return g_registered;
}

void CShadowUI::Create(CPaintManagerUI* pPaintManager)
{
    // Does nothing when the shadow is switched off, no manager is given, or a popup already
    // exists.
    if (!m_bIsShowShadow || pPaintManager == nullptr || m_hWnd != nullptr)
        return;
    Initialize(CPaintManagerUI::GetInstance());
    m_pManager = pPaintManager;
    HWND hParent = m_pManager->GetPaintWindow();
    if (hParent == nullptr)
        return;
    const DWORD parentStyle = static_cast<DWORD>(::GetWindowLongPtr(hParent, GWL_STYLE));
    // WS_EX_LAYERED lets Update set per-pixel alpha; WS_EX_TRANSPARENT lets mouse input pass
    // through. The popup starts at zero size until Update sizes it.
    m_hWnd = ::CreateWindowEx(WS_EX_LAYERED | WS_EX_TRANSPARENT, kShadowClass, nullptr,
                              WS_POPUP | WS_BORDER | WS_SYSMENU | (parentStyle & WS_DLGFRAME), CW_USEDEFAULT, 0, 0, 0,
                              hParent, nullptr, CPaintManagerUI::GetInstance(), nullptr);
    if (m_hWnd == nullptr)
        return;
    // The property is set before the procedure swap, so ParentProc finds this object from the
    // first frame message it sees.
    m_hParent = hParent;
    ::SetProp(hParent, kShadowProp, this);
    StatusFromParent(hParent);
    // The old procedure is kept to chain every frame message to it and to restore it on
    // WM_NCDESTROY or in the destructor.
    m_OriParentProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtr(hParent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ParentProc)));
}

// Create's step 4, also used when a disabled shadow is enabled again.
void CShadowUI::StatusFromParent(HWND hParent)
{
    const DWORD style = static_cast<DWORD>(::GetWindowLongPtr(hParent, GWL_STYLE));
    // A hidden frame leaves the shadow enabled but unshown; a maximised or minimised frame marks
    // the frame shown but keeps the shadow hidden.
    if ((style & WS_VISIBLE) == 0) {
        m_Status = kEnabled;
        return;
    }
    if ((style & (WS_MAXIMIZE | WS_MINIMIZE)) != 0) {
        m_Status = kEnabled | kParentVisible;
        return;
    }
    m_Status = kEnabled | kVisible | kParentVisible;
    ShowWindowIfAny(m_hWnd, SW_SHOWNOACTIVATE);
    Update(hParent);
}

void CShadowUI::DisableShadow(bool bDisable)
{
    // While disabled, ParentProc passes no frame message on, so m_Status is not kept up to date;
    // re-enabling rebuilds it from the frame's current style.
    m_bIsDisableShadow = bDisable;
    if (m_hWnd == nullptr)
        return;
    if (bDisable) {
        ShowWindowIfAny(m_hWnd, SW_HIDE);
        return;
    }
    StatusFromParent(m_hParent);
}

LRESULT CALLBACK CShadowUI::ParentProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // A frame without the property, such as one whose property was removed, falls back to
    // DefWindowProc.
    auto* shadow = static_cast<CShadowUI*>(::GetProp(hwnd, kShadowProp));
    if (shadow == nullptr)
        return ::DefWindowProc(hwnd, uMsg, wParam, lParam);
    // The frame procedure may delete the frame's object, and this shadow with it.
    const WNDPROC frameProc = shadow->m_OriParentProc;
    // The shadow reacts before the frame's own procedure runs.
    if (!shadow->m_bIsDisableShadow)
        shadow->HandleParentMessage(hwnd, uMsg, wParam, lParam);
    // On the frame's last message the property and procedure are taken back first, and m_hParent
    // is cleared so the destructor leaves the gone window alone.
    if (uMsg == WM_NCDESTROY) {
        ::RemoveProp(hwnd, kShadowProp);
        ::SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(frameProc));
        shadow->m_hParent = nullptr;
    }
    return ::CallWindowProc(frameProc, hwnd, uMsg, wParam, lParam);
}

void CShadowUI::HandleParentMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    // Moves follow the frame and put the popup right after it in z-order.
    case WM_MOVE:
        if (m_Status & kVisible)
            MoveBehind(hwnd, false);
        break;
    // lParam packs the new client width and height in its low and high words; m_WndSize keeps the
    // last pair, stored even when nothing is drawn.
    case WM_SIZE:
        if ((m_Status & kEnabled) == 0)
            break;
        if (wParam == SIZE_MAXIMIZED || wParam == SIZE_MINIMIZED) {
            ShowNow(false);
        } else if (m_Status & kParentVisible) {
            // Shown before drawing: a shadow hidden while the frame was maximised draws nothing.
            if ((m_Status & kVisible) == 0)
                ShowNow(true);
            // From 800x600 to 820x600 counts as growing and waits for WM_PAINT; from 800x600 to
            // 790x600 redraws at once.
            const bool grew = LOWORD(lParam) > LOWORD(m_WndSize) || HIWORD(lParam) > HIWORD(m_WndSize);
            // Growing during a resize waits for the frame's next paint; shrinking draws now.
            if (grew)
                m_bUpdate = true;
            else
                Update(hwnd);
        }
        m_WndSize = lParam;
        break;
    case WM_PAINT:
        // Draws a redraw deferred by WM_SIZE or by a show, before the frame paints.
        if (m_bUpdate) {
            Update(hwnd);
            m_bUpdate = false;
        }
        break;
    case WM_SHOWWINDOW:
        if ((m_Status & kEnabled) == 0)
            break;
        // A show of a frame not yet marked shown shows the popup and defers drawing to the next
        // paint; a hide hides it and clears both bits.
        if (wParam != 0 && (m_Status & kParentVisible) == 0) {
            m_bUpdate = true;
            ShowWindowIfAny(m_hWnd, SW_SHOWNOACTIVATE);
            m_Status |= kVisible | kParentVisible;
        } else if (wParam == 0) {
            ShowWindowIfAny(m_hWnd, SW_HIDE);
            m_Status &= ~(kVisible | kParentVisible);
        }
        break;
    case WM_WINDOWPOSCHANGED: {
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
        // Follows position changes without changing z-order, except while the frame is minimised
        // or maximised; the flag checks repeat the WM_SHOWWINDOW rules for shows and hides made
        // through SetWindowPos.
        if ((m_Status & kVisible) && !::IsIconic(hwnd) && !::IsZoomed(hwnd))
            MoveBehind(hwnd, true);
        if (pos == nullptr)
            break;
        if ((pos->flags & SWP_SHOWWINDOW) && (m_Status & kEnabled) && (m_Status & kParentVisible) == 0) {
            m_bUpdate = true;
            ShowWindowIfAny(m_hWnd, SW_SHOWNOACTIVATE);
            m_Status |= kVisible | kParentVisible;
        } else if ((pos->flags & SWP_HIDEWINDOW) && (m_Status & kEnabled)) {
            ShowWindowIfAny(m_hWnd, SW_HIDE);
            m_Status &= ~(kVisible | kParentVisible);
        }
        break;
    }
    // Ends a drag or resize with a full redraw, covering growth deferred during it.
    case WM_EXITSIZEMOVE:
        if (m_Status & kVisible)
            Update(hwnd);
        break;
    // The popup goes with its frame; a null m_hWnd makes later Update and ShowNow calls do
    // nothing.
    case WM_DESTROY:
        if (m_hWnd != nullptr)
            ::DestroyWindow(m_hWnd);
        m_hWnd = nullptr;
        break;
    default:
        break;
    }
}

// Keeps the kVisible bit in step with the popup's actual state.
void CShadowUI::ShowNow(bool show)
{
    ShowWindowIfAny(m_hWnd, show ? SW_SHOWNOACTIVATE : SW_HIDE);
    if (show)
        m_Status |= kVisible;
    else
        m_Status &= ~kVisible;
}

void CShadowUI::MoveBehind(HWND hParent, bool keepOrder)
{
    RECT rc {};
    ::GetWindowRect(hParent, &rc);
    // The popup's origin lies m_nSize above and left of the frame; offsets apply only to the
    // computed shadow, matching Update.
    int x = rc.left - m_nSize, y = rc.top - m_nSize;
    if (!m_bIsImageMode) {
        x += m_nxOffset;
        y += m_nyOffset;
    }
    // With keepOrder the z-order is untouched; otherwise the popup goes directly after the frame.
    // The size is never changed here.
    const UINT flags = SWP_NOSIZE | SWP_NOACTIVATE | (keepOrder ? SWP_NOZORDER : 0);
    ::SetWindowPos(m_hWnd, keepOrder ? nullptr : hParent, x, y, 0, 0, flags);
}

void CShadowUI::Update(HWND hParent)
{
    // Nothing is drawn while the shadow is off or unshown, with no popup, with no image name in
    // image mode, or with size 0 in computed mode.
    if (!m_bIsShowShadow || (m_Status & kVisible) == 0 || m_hWnd == nullptr)
        return;
    if (m_bIsImageMode ? m_sShadowImage.IsEmpty() : m_nSize == 0)
        return;
    RECT rcParent {};
    ::GetWindowRect(hParent, &rcParent);
    // A 800x600 frame with size 10 gives an 820x620 bitmap; with size -5 it gives 790x590.
    const int width = rcParent.right - rcParent.left + 2 * m_nSize;
    const int height = rcParent.bottom - rcParent.top + 2 * m_nSize;
    if (width <= 0 || height <= 0)
        return;  // a negative size larger than the frame leaves nothing to draw
    BITMAPINFO bmi {};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = width;
    bmi.bmiHeader.biHeight = -height;  // rows from the top, as MakeShadow counts them
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const GdiPtr<HBITMAP> bitmap(::CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0));
    // A device context is made only when the bitmap was.
    const MemoryDc memoryDc(bitmap != nullptr ? ::CreateCompatibleDC(nullptr) : nullptr);
    if (memoryDc == nullptr || bits == nullptr)
        return;
    HDC memory = memoryDc.get();
    ScopedSelect selected(memory, bitmap.get());
    bool drawn = true;
    if (m_bIsImageMode) {
        // A missing image draws nothing, and the popup keeps whatever it showed before.
        const TImageInfo* image = m_pManager != nullptr ? m_pManager->GetImageEx(m_sShadowImage) : nullptr;
        drawn = image != nullptr;
        if (drawn) {
            const RECT whole { 0, 0, width, height };
            const RECT part { 0, 0, image->nX, image->nY };
            // Draws the image's full extent onto the whole bitmap, passing m_rcShadowCorner as its
            // corners.
            CRenderEngine::DrawImage(memory, image->hBitmap, whole, whole, part, m_rcShadowCorner, image->bAlpha, 255,
                                     true, false, false);
        }
    } else {
        // Zero is fully transparent; MakeShadow writes only shadow pixels over it.
        std::fill_n(static_cast<uint32_t*>(bits), static_cast<size_t>(width) * static_cast<size_t>(height), 0u);
        MakeShadow(static_cast<uint32_t*>(bits), hParent, &rcParent);
    }
    if (drawn) {
        // Same origin as MoveBehind, so moving and redrawing agree.
        POINT origin { rcParent.left - m_nSize, rcParent.top - m_nSize };
        if (!m_bIsImageMode) {
            origin.x += m_nxOffset;
            origin.y += m_nyOffset;
        }
        SIZE size { width, height };
        POINT source { 0, 0 };
        // AC_SRC_ALPHA with constant alpha 255 blends by each pixel's own premultiplied alpha.
        BLENDFUNCTION blend { AC_SRC_OVER, 0, 255, AC_SRC_ALPHA };
        ::SetWindowPos(m_hWnd, nullptr, origin.x, origin.y, width, height,
                       SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
        ::UpdateLayeredWindow(m_hWnd, nullptr, &origin, &size, memory, &source, 0, &blend, ULW_ALPHA);
    }
}

uint32_t CShadowUI::PreMultiply(COLORREF cl, unsigned char nAlpha)
{
    // Each of the three low bytes is scaled by nAlpha/255 in place, truncating: a byte of 200 at
    // alpha 128 becomes 100.
    const uint32_t r = ((cl >> 16) & 0xFF) * nAlpha / 255;
    const uint32_t g = ((cl >> 8) & 0xFF) * nAlpha / 255;
    const uint32_t b = (cl & 0xFF) * nAlpha / 255;
    return (r << 16) | (g << 8) | b;
}

void CShadowUI::MakeShadow(uint32_t* pShadBits, HWND hParent, RECT* rcParent)
{
    // W and H are the frame's size; BW and BH match Update's bitmap size.
    const int W = rcParent->right - rcParent->left, H = rcParent->bottom - rcParent->top;
    const int s = m_nSize, h = m_nSharpness, ox = m_nxOffset, oy = m_nyOffset;
    const int BW = W + 2 * s, BH = H + 2 * s;
    if (W <= 0 || H <= 0 || BW <= 0 || BH <= 0)
        return;
    const std::vector<Span> frame = FrameSpans(hParent, W, H);

    const Span empty { W, 0 };
    // Frame rows are moved into bitmap coordinates, s rows down and s columns right.
    std::vector<Span> spans(static_cast<size_t>(BH), empty);
    for (int y = 0; y < H; ++y) {
        const Span& f = frame[static_cast<size_t>(y)];
        if (f.left < f.right && y + s >= 0 && y + s < BH)
            spans[static_cast<size_t>(y + s)] = Span { f.left + s, f.right + s };
    }
    const auto at = [&](const std::vector<Span>& rows, int y) {
        return y >= 0 && y < BH ? rows[static_cast<size_t>(y)] : empty;
    };
    // Each pass shrinks every span by one pixel on each side and intersects it with its neighbour
    // rows, eroding the shape; sharpness 5 with size 2 runs three passes, and sharpness not above
    // size runs none.
    for (int pass = 0; pass < h - s; ++pass) {
        std::vector<Span> eroded(spans.size());
        for (int y = 0; y < BH; ++y) {
            const Span up = at(spans, y - 1), row = at(spans, y), down = at(spans, y + 1);
            eroded[static_cast<size_t>(y)] = Span { std::max({ up.left, row.left, down.left }) + 1,
                                                    std::min({ up.right, row.right, down.right }) - 1 };
        }
        spans.swap(eroded);
    }

    // m is the kernel radius and b the radius of its fully dark core.
    const int m = std::max(h, s), b = s > h ? s - h : 0;
    const int side = 2 * m + 1;
    std::vector<uint32_t> kernel(static_cast<size_t>(side) * static_cast<size_t>(side), 0);
    for (int ky = -m; ky <= m; ++ky) {
        for (int kx = -m; kx <= m; ++kx) {
            const double r = std::sqrt(static_cast<double>(kx * kx + ky * ky));
            if (r > m)
                continue;
            // With size 10, sharpness 4 and darkness 100, b is 6: radius 6 gives alpha 100, radius
            // 8 gives 60, radius 10 gives 20; beyond m the kernel stays 0.
            const auto alpha = static_cast<unsigned char>(
                r < b ? m_nDarkness : (1.0 - (r - b) / (h + 1)) * m_nDarkness);
            kernel[static_cast<size_t>((ky + m) * side + kx + m)] = PreMultiply(m_Color, alpha) | (uint32_t(alpha) << 24);
        }
    }
    ShadowBitmap bitmap(pShadBits, BW, BH);
    // Centres the kernel on (cx, cy), keeping the darker pixel wherever stamps overlap.
    const auto stamp = [&](int cx, int cy) {
        for (int ky = -m; ky <= m; ++ky)
            for (int kx = -m; kx <= m; ++kx)
                bitmap.KeepLarger(cx + kx, cy + ky, kernel[static_cast<size_t>((ky + m) * side + kx + m)]);
    };
    // Only rows whose kernel fits vertically are stamped, and only at the outline: columns not
    // also covered by both neighbour rows.
    for (int y = m; y < BH - m; ++y) {
        const Span row = at(spans, y), up = at(spans, y - 1), down = at(spans, y + 1);
        int x = row.left;
        // A row [10,100) with neighbours [12,100) and [10,100) stamps x = 10, 11, 12 from the
        // left, then x = 99 from the right.
        for (const int stop = std::min(std::max(up.left, down.left) + 1, row.right); x < stop; ++x)
            stamp(x, y);
        for (x = std::max(x, std::min(up.right, down.right) - 1); x < row.right; ++x)
            stamp(x, y);
    }

    // Interior fill at full darkness, covering at least rows m to BH - m and out to where the
    // offset frame's top and bottom land.
    const uint32_t solid = PreMultiply(m_Color, m_nDarkness) | (uint32_t(m_nDarkness) << 24);
    const int first = std::max(0, std::min(m, std::max(s - oy, 0)));
    const int last = std::min(BH, std::max(BH - m, std::min(H + s - oy, BH)));
    for (int y = first; y < last; ++y) {
        const Span row = at(spans, y);
        // The frame row lying over bitmap row y once the popup is shifted by the offsets; with
        // size 10 and y offset 3, bitmap row 7 lies under frame row 0.
        const int ry = y - s + oy;
        if (ry < 0 || ry >= H) {
            bitmap.Fill(y, row.left, row.right, solid);
            continue;
        }
        const Span& f = frame[static_cast<size_t>(ry)];
        // Columns under the frame are cleared to 0, also erasing stamped kernel pixels, so the
        // shadow shows only around the frame.
        const int hl = f.left - ox + s, hr = f.right - ox + s;
        bitmap.Fill(y, row.left, std::min(hl, row.right), solid);
        bitmap.Fill(y, std::max(hl, 0), std::min(hr, BW), 0);
        bitmap.Fill(y, std::max(row.left, hr), row.right, solid);
    }
}

void CShadowUI::RedrawIfVisible()
{
    // Used by every setter, so a change shows at once only on a shown shadow.
    if (m_hWnd != nullptr && (m_Status & kVisible) && m_hParent != nullptr)
        Update(m_hParent);
}

bool CShadowUI::SetSize(int NewSize)
{
    // Sizes from -50 to 50 are kept; a negative size makes the bitmap smaller than the frame.
    if (NewSize > 50 || NewSize < -50)
        return false;
    m_nSize = static_cast<signed char>(NewSize);
    RedrawIfVisible();
    return true;
}

bool CShadowUI::SetSharpness(unsigned int NewSharpness)
{
    // Sharpness above 20 is refused.
    if (NewSharpness > 20)
        return false;
    m_nSharpness = static_cast<unsigned char>(NewSharpness);
    RedrawIfVisible();
    return true;
}

bool CShadowUI::SetDarkness(unsigned int NewDarkness)
{
    // Darkness is an alpha value, 0 to 255.
    if (NewDarkness > 255)
        return false;
    m_nDarkness = static_cast<unsigned char>(NewDarkness);
    RedrawIfVisible();
    return true;
}

bool CShadowUI::SetPosition(int NewXOffset, int NewYOffset)
{
    // Each offset must lie within plus or minus 20 pixels.
    if (NewXOffset > 20 || NewXOffset < -20 || NewYOffset > 20 || NewYOffset < -20)
        return false;
    m_nxOffset = static_cast<signed char>(NewXOffset);
    m_nyOffset = static_cast<signed char>(NewYOffset);
    RedrawIfVisible();
    return true;
}

bool CShadowUI::SetColor(COLORREF NewColor)
{
    m_Color = NewColor;
    RedrawIfVisible();
    return true;
}

bool CShadowUI::SetImage(const wchar_t* szImage)
{
    // A null or empty name is refused and the current mode stays.
    if (szImage == nullptr || szImage[0] == L'\0')
        return false;
    m_bIsImageMode = true;
    m_sShadowImage = szImage;
    RedrawIfVisible();
    return true;
}

bool CShadowUI::SetShadowCorner(RECT rcCorner)
{
    // Negative corner sizes are refused.
    if (rcCorner.left < 0 || rcCorner.top < 0 || rcCorner.right < 0 || rcCorner.bottom < 0)
        return false;
    m_rcShadowCorner = rcCorner;
    RedrawIfVisible();
    return true;
}

bool CShadowUI::CopyShadow(CShadowUI* pShadow)
{
    // Image mode copies image, corners and size; computed mode copies size, sharpness, darkness,
    // colour and offsets; each goes through the target's setter and its range checks.
    if (m_bIsImageMode) {
        pShadow->SetImage(m_sShadowImage);
        pShadow->SetShadowCorner(m_rcShadowCorner);
        pShadow->SetSize(m_nSize);
    } else {
        pShadow->SetSize(m_nSize);
        pShadow->SetSharpness(m_nSharpness);
        pShadow->SetDarkness(m_nDarkness);
        pShadow->SetColor(m_Color);
        pShadow->SetPosition(m_nxOffset, m_nyOffset);
    }
    // The show flag is copied last, after every setting is in place.
    pShadow->ShowShadow(m_bIsShowShadow);
    return true;
}

}  // namespace SkinUI
