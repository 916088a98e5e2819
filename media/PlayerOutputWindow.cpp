/*
 * Turns any child window into the player's picture surface. Attach stores an Attachment, holding
 * the window's previous procedure and a shared VideoFrameStore, as a window property and swaps in
 * OutputProc. OutputProc paints the store's latest frame, tells the store each new client size,
 * and on WM_NCDESTROY puts the old procedure back and frees the attachment. Painting runs
 * PaintFrame, then FitRect, FillBars and DrawPicture: the frame is copied into a 32-bit top-down
 * DIB section and either copied or halftone-stretched into its fitted rectangle, with black bars
 * around it.
 */
#include "media/PlayerOutputWindow.h"

#include "platform/GdiPtr.h"
#include "platform/WinGdi.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace PlayerOutputWindow {
namespace {

// The property under which the window keeps its Attachment; AttachmentOf reads it, and
// WM_NCDESTROY removes it.
constexpr wchar_t kAttachmentProp[] = L"QuillPlayerOutput";
constexpr wchar_t kDialogClass[] = L"#32770";

struct Attachment {
    // The procedure the window had before Attach; every message still reaches it after OutputProc,
    // or DefWindowProc when it is null.
    WNDPROC original { nullptr };
    std::shared_ptr<VideoFrameStore> store;
};

Attachment* AttachmentOf(HWND hwnd)
{
    return static_cast<Attachment*>(GetProp(hwnd, kAttachmentProp));
}

void Paint(HWND hwnd, const Attachment& attachment)
{
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    RECT client {};
    GetClientRect(hwnd, &client);
    const auto frame = attachment.store->Latest();
    PaintFrame(hdc, client, frame.get(), attachment.store->DisplayAspect());
    EndPaint(hwnd, &ps);
}

LRESULT OutputProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Attachment* attachment = AttachmentOf(hwnd);
    // Once WM_NCDESTROY has removed the property, any later message gets default handling.
    if (!attachment)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    // Read before the switch because WM_NCDESTROY deletes the attachment, yet that message must
    // still go on to the old procedure.
    const WNDPROC original = attachment->original;
    switch (msg) {
    case WM_PAINT:
        Paint(hwnd, *attachment);
        return 0;
    case WM_ERASEBKGND:
        return 1;  // the paint covers every pixel
    case WM_SIZE:
        // Breaks rather than returns, so the window's own procedure also sees WM_SIZE.
        attachment->store->SetOutputSize({ LOWORD(lParam), HIWORD(lParam) });
        break;
    case WM_NCDESTROY:
        RemoveProp(hwnd, kAttachmentProp);
        SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
        delete attachment;
        break;
    default:
        break;
    }
    return original ? CallWindowProc(original, hwnd, msg, wParam, lParam) : DefWindowProc(hwnd, msg, wParam, lParam);
}

void FillBlack(HDC hdc, const RECT& area)
{
    if (area.right <= area.left || area.bottom <= area.top)
        return;
    FillSolidRect(hdc, area, RGB(0, 0, 0));
}

// Black outside `picture` within `client`.
void FillBars(HDC hdc, const RECT& client, const RECT& picture)
{
    // Top and bottom bars span the full width; side bars span only the picture's height, so no
    // corner is filled twice. For a client of 800x600 with a picture at 0,75,800,525 the sides are
    // empty and FillBlack skips them.
    FillBlack(hdc, { client.left, client.top, client.right, picture.top });
    FillBlack(hdc, { client.left, picture.bottom, client.right, client.bottom });
    FillBlack(hdc, { client.left, picture.top, picture.left, picture.bottom });
    FillBlack(hdc, { picture.right, picture.top, client.right, picture.bottom });
}

void DrawPicture(HDC hdc, const RECT& picture, const VideoFrame& frame)
{
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = frame.width;
    info.bmiHeader.biHeight = -frame.height;  // top down, as the frame
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const GdiPtr<HBITMAP> bitmap(CreateDIBSection(hdc, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap || !bits) {
        FillBlack(hdc, picture);
        return;
    }
    // PaintFrame has already checked that the pixel count equals width times height, so this copy
    // stays within both buffers.
    std::memcpy(bits, frame.pixels.data(), frame.pixels.size() * sizeof(uint32_t));
    const MemoryDc memoryDc(CreateCompatibleDC(hdc));
    HDC memory = memoryDc.get();
    ScopedSelect selected(memory, bitmap.get());
    const int width = picture.right - picture.left, height = picture.bottom - picture.top;
    // An exact fit is a plain copy; any other size is a HALFTONE stretch, with the old mode
    // restored afterwards.
    if (width == frame.width && height == frame.height) {
        BitBlt(hdc, picture.left, picture.top, width, height, memory, 0, 0, SRCCOPY);
    } else {
        const int oldMode = SetStretchBltMode(hdc, HALFTONE);
        StretchBlt(hdc, picture.left, picture.top, width, height, memory, 0, 0, frame.width, frame.height, SRCCOPY);
        SetStretchBltMode(hdc, oldMode);
    }
}

}  // namespace

HWND Create(HWND parent)
{
    WNDCLASSEXW wc {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = kDialogClass;
    RegisterClassEx(&wc);  // the platform may know the dialog class already: then this is a no-op
    return CreateWindowEx(0, kDialogClass, L"WndMediaDisplay", WS_CHILD, 0, 0, 0, 0, parent, nullptr, nullptr, nullptr);
}

bool Attach(HWND hwnd, std::shared_ptr<VideoFrameStore> store)
{
    if (!IsWindow(hwnd) || !store)
        return false;
    store->SetWindow(hwnd);
    RECT client {};
    GetClientRect(hwnd, &client);
    store->SetOutputSize({ client.right - client.left, client.bottom - client.top });
    // A second Attach swaps only the store: the procedure is already OutputProc, and subclassing
    // again would make OutputProc its own original.
    if (Attachment* attachment = AttachmentOf(hwnd)) {
        attachment->store = std::move(store);
        InvalidateRect(hwnd, nullptr, FALSE);
        return true;
    }
    auto* attachment = new Attachment { nullptr, std::move(store) };
    // The property is set before the procedure is swapped, so OutputProc finds the attachment from
    // its first message.
    SetProp(hwnd, kAttachmentProp, attachment);
    attachment->original = reinterpret_cast<WNDPROC>(SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(OutputProc)));
    InvalidateRect(hwnd, nullptr, FALSE);
    return true;
}

RECT FitRect(const RECT& client, double pictureAspect)
{
    const int width = client.right - client.left, height = client.bottom - client.top;
    // The negated test also turns away a NaN aspect.
    if (width <= 0 || height <= 0 || !(pictureAspect > 0))
        return client;
    // Whole pixels as the pages' overlays take them (cut, not rounded), so that a crop frame or a
    // text layer laid over the picture covers exactly its pixels.
    int fitWidth = width, fitHeight = height;
    // For a client of 800x600 at 16/9, the height is 600 − 2·int(75) = 450 and top is 75. For
    // 801x601 the leftover 151 is cut to 2·75, giving a height of 451 with equal margins.
    if (pictureAspect > static_cast<double>(width) / height)
        fitHeight = height - 2 * static_cast<int>((height - width / pictureAspect) / 2);
    else
        fitWidth = static_cast<int>(pictureAspect * height);
    // The clamp keeps at least one pixel and never more than the client.
    fitWidth = std::clamp(fitWidth, 1, width);
    fitHeight = std::clamp(fitHeight, 1, height);
    const int left = client.left + (width - fitWidth) / 2, top = client.top + (height - fitHeight) / 2;
    return { left, top, left + fitWidth, top + fitHeight };
}

void PaintFrame(HDC hdc, const RECT& client, const VideoFrame* frame, double aspect)
{
    // A frame whose buffer does not match its size is shown as black and never drawn.
    if (!frame || frame->width <= 0 || frame->height <= 0
        || frame->pixels.size() != static_cast<size_t>(frame->width) * frame->height) {
        FillBlack(hdc, client);
        return;
    }
    // A given aspect wins, then the frame's own aspect, then the pixel ratio. A 1440x1080 frame
    // that carries 16/9 is fitted at 1.778, not 1.333.
    const double shape = aspect > 0 ? aspect : frame->aspect > 0 ? frame->aspect : static_cast<double>(frame->width) / frame->height;
    const RECT picture = FitRect(client, shape);
    FillBars(hdc, client, picture);
    DrawPicture(hdc, picture, *frame);
}

}  // namespace PlayerOutputWindow
