/*
 * Implements the shared overlay helpers. It looks up text records in the main window's current
 * clip, finds GDI+ encoders, does the tilt trigonometry, measures text on a private 1×1 surface,
 * and saves PNGs. OverlayCanvas lets GDI draw into a zeroed 32-bit DIB; ToBitmap then turns its
 * premultiplied pixels into a straight-alpha GDI+ bitmap.
 */
#include "editor/dialogs/OverlayShared.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "editor/mainwnd/MainWnd.h"
#include "platform/WinBase.h"
#include "ui/core/ControlUI.h"
#include "ui/core/PaintManagerUI.h"

// These stay empty or null until the overlay windows set them; the recentre flag starts set.
RECT TextLayerRectangle {};
HWND TextLayerWindowHandle = nullptr;
HWND OverlayWindowHandle = nullptr;
uint8_t PictureRecenterFlag = 1;
Gdiplus::RectF MeasuredWatermarkText;

// A linear search in which the first item with that name wins. The pointer goes into textItems and
// stays valid only while that vector is unchanged.
const TextItem* FindTextRecord(const SkinUI::CUIString& name)
{
    if (MainWindowPointer == nullptr || !MainWindowPointer->m_clipEdit)
        return nullptr;
    for (const TextItem& item : MainWindowPointer->m_clipEdit->textItems) {
        if (name == item.name.c_str())
            return &item;
    }
    return nullptr;
}

int FindImageEncoderClsid(const wchar_t* mime, CLSID* clsid)
{
    UINT count = 0, size = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &size) != Gdiplus::Ok || count == 0 || size == 0)
        return -1;
    // The encoder strings follow the ImageCodecInfo array inside the same block. So the buffer has
    // the reported byte size, not count times the struct size. `clsid` is left untouched when the
    // function returns -1.
    std::vector<unsigned char> buffer(size);
    auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (Gdiplus::GetImageEncoders(count, size, encoders) != Gdiplus::Ok)
        return -1;
    for (UINT i = 0; i < count; ++i) {
        if (encoders[i].MimeType != nullptr && ::wcscmp(encoders[i].MimeType, mime) == 0) {
            *clsid = encoders[i].Clsid;
            return static_cast<int>(i);
        }
    }
    return -1;
}

namespace {

constexpr float kPi = 3.1415925f;

}  // namespace

float SinOfTilt(int angle)
{
    // Worked example: 270 folds to 90, giving 1, and 200 folds to 160, giving about 0.342. For 0
    // to 360 the result is never negative.
    const int tilt = angle <= 180 ? angle : 360 - angle;
    return std::sin(static_cast<float>(tilt) * kPi / 180.0f);
}

float CosOfTurn(int angle)
{
    return std::cos(static_cast<float>(angle) * kPi / 180.0f);
}

Gdiplus::RectF MeasureOverlayText(const std::wstring& text, const Gdiplus::Font& font)
{
    // MeasureString ignores the bitmap's size. It uses the same anti-alias hint as
    // UseOverlayQuality, so measured text matches painted text.
    Gdiplus::Bitmap surface(1, 1);
    Gdiplus::Graphics g(&surface);
    g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
    Gdiplus::RectF box;
    g.MeasureString(text.c_str(), -1, &font, Gdiplus::PointF(0, 0), &box);
    return box;
}

void UseOverlayQuality(Gdiplus::Graphics& g)
{
    g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
    g.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    g.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
}

void RotateAbout(Gdiplus::Graphics& g, int cx, int cy, int angle)
{
    // Translate, rotate, translate back, so the turn pivots on (cx, cy); the turn adds to whatever
    // transform is already set.
    g.TranslateTransform(static_cast<Gdiplus::REAL>(cx), static_cast<Gdiplus::REAL>(cy));
    g.RotateTransform(static_cast<Gdiplus::REAL>(angle));
    g.TranslateTransform(static_cast<Gdiplus::REAL>(-cx), static_cast<Gdiplus::REAL>(-cy));
}

bool SaveOverlayPng(Gdiplus::Bitmap& bitmap, const std::wstring& path)
{
    ::DeleteFileW(path.c_str());
    CLSID png {};
    if (path.empty() || FindImageEncoderClsid(L"image/png", &png) < 0)
        return false;
    if (bitmap.Save(path.c_str(), &png) == Gdiplus::Ok)
        return true;
    ::DeleteFileW(path.c_str());
    return false;
}

OverlayCanvas::OverlayCanvas(int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height gives a top-down DIB, so row y starts at m_pBits + y × width.
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    m_hBitmap.reset(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    m_hDC.reset(m_hBitmap != nullptr ? ::CreateCompatibleDC(nullptr) : nullptr);
    if (m_hDC == nullptr || bits == nullptr)
        return;
    // Declared after the DC and the bitmap, so it is destroyed first and the DIB leaves the DC
    // before either is freed.
    m_selected.emplace(m_hDC.get(), m_hBitmap.get());
    m_nWidth = width;
    m_nHeight = height;
    m_pBits = static_cast<uint32_t*>(bits);
    std::fill(m_pBits, m_pBits + static_cast<size_t>(width) * height, 0u);
}

std::unique_ptr<Gdiplus::Bitmap> OverlayCanvas::ToBitmap() const
{
    auto bitmap = std::make_unique<Gdiplus::Bitmap>(m_nWidth, m_nHeight);
    ::GdiFlush();
    // Undoes premultiplication with rounding. For example, c 64 and a 128 give (16320 + 64) / 128
    // = 128; a channel above its alpha is capped at 255. Pixels with alpha 0 never reach this
    // line, so it never divides by zero.
    const auto straight = [](uint32_t c, uint32_t a) { return static_cast<BYTE>(std::min<uint32_t>(255, (c * 255 + a / 2) / a)); };
    for (int y = 0; y < m_nHeight; ++y) {
        const uint32_t* row = m_pBits + static_cast<size_t>(y) * m_nWidth;
        for (int x = 0; x < m_nWidth; ++x) {
            const uint32_t p = row[x], a = p >> 24;
            if (a == 0)
                continue;  // the new bitmap is transparent already
            bitmap->SetPixel(x, y, Gdiplus::Color(static_cast<BYTE>(a), straight((p >> 16) & 0xFF, a),
                                                  straight((p >> 8) & 0xFF, a), straight(p & 0xFF, a)));
        }
    }
    return bitmap;
}

