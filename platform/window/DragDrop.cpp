/*
 * Carries desktop drops to windows and supplies the global-memory and shell drop calls they read.
 * DroppedFromBytes turns the desktop's bytes (a URI list, a .bmp, or UTF-8 text) into DroppedData.
 * DeliverDrop then either posts a DROPFILES block through WM_DROPFILES to the nearest
 * WS_EX_ACCEPTFILES window, or runs DragEnter, DragOver and Drop on the IDropTarget that
 * RegisterDragDrop stored as a property of the top-level window. Global blocks are malloc'd with a
 * size header, and the handle is the data address itself, so GlobalLock, GlobalSize, GlobalFree
 * and the DragQuery functions all read the same layout.
 */
#include "platform/window/DragDrop.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include <unistd.h>

#include "platform/GdiPtr.h"
#include "platform/base/Path.h"

namespace {

// The property holds the registered IDropTarget pointer on a top-level window, along with the
// reference RegisterDragDrop added.
constexpr wchar_t kTargetProp[] = L"OleDropTargetInterface";
// 256 MiB is the read limit for LoadBmpFile.
constexpr size_t kMaxBmpBytes = 256u << 20;

// A global block: its size, then the caller's bytes (the handle is the address of those bytes).
struct BlockHeader {
    // The byte count the caller asked for, which GlobalSize returns.
    SIZE_T size;
    SIZE_T pad;  // keeps the bytes 16-byte aligned
};

BlockHeader* HeaderOf(HGLOBAL block)
{
    // Stepping back one header from the handle finds the size. This holds only for blocks made by
    // GlobalAlloc here.
    return static_cast<BlockHeader*>(block) - 1;
}

// The drop's data for a registered target: the formats the desktop offered, made on request.
class DroppedDataObject final : public IDataObject {
public:
    // Keeps a reference to data, so the object must not outlive it. DeliverDrop keeps both on its
    // stack for the whole delivery.
    explicit DroppedDataObject(const platform::DroppedData& data) : m_data(data) {}
    HRESULT QueryInterface(REFIID, void** object) override
    {
        // Any interface request is answered with this object.
        if (object == nullptr)
            return E_POINTER;
        *object = this;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override { return --m_refs; }  // lives on the delivering call's stack

    HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override
    {
        if (format == nullptr || medium == nullptr)
            return E_INVALIDARG;
        // Only formats QueryGetData accepts are produced, each as a fresh HGLOBAL block per call.
        // The caller frees it, and ReleaseStgMedium does so with GlobalFree, since pUnkForRelease
        // is left null.
        const HRESULT answer = QueryGetData(format);
        if (answer != S_OK)
            return answer;
        *medium = STGMEDIUM {};
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = MakeBlock(format->cfFormat);
        return medium->hGlobal != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT QueryGetData(FORMATETC* format) override
    {
        if (format == nullptr)
            return E_INVALIDARG;
        // A request needs the content aspect and must allow an HGLOBAL medium.
        if ((format->dwAspect & DVASPECT_CONTENT) == 0)
            return DV_E_DVASPECT;
        if ((format->tymed & TYMED_HGLOBAL) == 0)
            return DV_E_TYMED;
        return Has(format->cfFormat) ? S_OK : DV_E_CLIPFORMAT;
    }
    HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override
    {
        return out == nullptr ? E_INVALIDARG : DATA_S_SAMEFORMATETC;
    }
    HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    // Formats cannot be listed, so a target has to ask for each one with QueryGetData.
    HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC** out) override
    {
        if (out != nullptr)
            *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT DUnadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    bool Has(CLIPFORMAT format) const
    {
        switch (format) {
        case CF_HDROP: return !m_data.files.empty();
        case CF_UNICODETEXT: return !m_data.text.empty();
        // Longer than the 14-byte file header, so at least one DIB byte remains.
        case CF_DIB: return m_data.bmp.size() > 14;
        default: return false;
        }
    }
    HGLOBAL MakeBlock(CLIPFORMAT format) const
    {
        // The drop point is zero, since the data object carries no position.
        if (format == CF_HDROP)
            return platform::MakeDropFiles(m_data.files, POINT {});
        if (format == CF_UNICODETEXT)
            return Copy(m_data.text.c_str(), (m_data.text.size() + 1) * sizeof(wchar_t));
        // Only CF_DIB reaches this line, because Has admits just three formats.
        return Copy(m_data.bmp.data() + 14, m_data.bmp.size() - 14);  // a DIB is a .bmp less its file header
    }
    static HGLOBAL Copy(const void* bytes, size_t size)
    {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
        if (block != nullptr)
            std::memcpy(block, bytes, size);
        return block;
    }

    const platform::DroppedData& m_data;
    ULONG m_refs { 1 };
};

HWND FileReceiver(HWND hwnd)
{
    // Searches from the window under the cursor up through its parents for WS_EX_ACCEPTFILES,
    // stopping after the first non-child window. For example, a child without the style inside a
    // frame that has it gives the frame.
    for (HWND at = hwnd; at != nullptr; at = GetParent(at)) {
        if (GetWindowLongPtr(at, GWL_EXSTYLE) & WS_EX_ACCEPTFILES)
            return at;
        if ((GetWindowLongPtr(at, GWL_STYLE) & WS_CHILD) == 0)
            break;
    }
    return nullptr;
}

}  // namespace

namespace platform {

HGLOBAL MakeDropFiles(const std::vector<std::wstring>& files, POINT point)
{
    // The layout is DROPFILES, then each name with its NUL, then one extra NUL, which is why chars
    // starts at 1. For example, "a" and "bc" take 6 characters: "a\0bc\0\0".
    size_t chars = 1;
    for (const std::wstring& file : files)
        chars += file.size() + 1;
    // GHND zero-fills, which supplies the final NUL and leaves fNC at zero.
    HGLOBAL block = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
    if (block == nullptr)
        return nullptr;
    auto* header = static_cast<DROPFILES*>(block);
    header->pFiles = sizeof(DROPFILES);
    header->pt = point;
    header->fWide = TRUE;
    auto* names = reinterpret_cast<wchar_t*>(static_cast<BYTE*>(block) + sizeof(DROPFILES));
    for (const std::wstring& file : files) {
        std::memcpy(names, file.c_str(), (file.size() + 1) * sizeof(wchar_t));
        names += file.size() + 1;
    }
    return block;
}

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The path of one "file:" URI, or false for another URI, another machine or a bad escape.
bool LocalPathOf(std::string_view uri, const std::string& hostName, std::string& path)
{
    constexpr std::string_view kScheme = "file://";
    if (uri.substr(0, kScheme.size()) != kScheme)
        return false;
    uri.remove_prefix(kScheme.size());
    const size_t slash = uri.find('/');
    if (slash == std::string_view::npos)
        return false;
    const std::string_view host = uri.substr(0, slash);
    if (!host.empty() && host != "localhost" && host != hostName)
        return false;
    path.clear();
    for (size_t i = slash; i < uri.size(); ++i) {
        if (uri[i] != '%') {
            path += uri[i];
            continue;
        }
        // A '%' needs two hex digits, and the bounds check comes first. "%00" is refused because
        // an embedded NUL would cut the path short.
        const int high = i + 2 < uri.size() ? HexValue(uri[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(uri[i + 2]) : -1;
        if (low < 0 || (high == 0 && low == 0))
            return false;
        path += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

}  // namespace

std::vector<std::wstring> FilesFromUriList(std::string_view list)
{
    // The buffer is zeroed and gethostname gets one byte less than its size, so the name stays
    // NUL-ended even when truncated.
    char host[256] = {};
    gethostname(host, sizeof(host) - 1);
    const std::string hostName(host);
    std::vector<std::wstring> files;
    std::string path;
    while (!list.empty()) {
        // Lines split on '\n' with a trailing '\r' dropped. Blank lines and '#' comment lines are
        // skipped, and non-local URIs are silently left out.
        const size_t end = std::min(list.find('\n'), list.size());
        std::string_view line = list.substr(0, end);
        list.remove_prefix(std::min(end + 1, list.size()));
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        if (LocalPathOf(line, hostName, path))
            files.push_back(Utf8ToWide(path));
    }
    return files;
}

DroppedData DroppedFromBytes(std::string_view type, std::string_view bytes)
{
    // Exactly one field is filled, chosen by type. An unknown type gives empty data, which no
    // receiver accepts.
    DroppedData data;
    if (type == "text/uri-list")
        data.files = FilesFromUriList(bytes);
    else if (type == "image/bmp")
        data.bmp.assign(bytes.begin(), bytes.end());
    else if (type == "text/plain;charset=utf-8" || type == "UTF8_STRING")
        data.text = Utf8ToWide(bytes);
    return data;
}

HWND DropReceiverAt(POINT screen, const DroppedData& data)
{
    // Picks the receiver the way DeliverDrop does, without delivering: a file receiver first when
    // there are files, otherwise a registered target. Either way the top-level window is returned.
    HWND under = WindowFromPoint(screen);
    if (under == nullptr)
        return nullptr;
    HWND top = GetAncestor(under, GA_ROOT);
    if (!data.files.empty() && FileReceiver(under) != nullptr)
        return top;
    return GetProp(top, kTargetProp) != nullptr ? top : nullptr;
}

DWORD DeliverDrop(POINT screen, DWORD keyState, const DroppedData& data)
{
    HWND under = WindowFromPoint(screen);
    if (under == nullptr)
        return DROPEFFECT_NONE;
    // The WM_DROPFILES route is used only when there are files and an accepting window exists;
    // otherwise the registered target gets the drop.
    HWND receiver = data.files.empty() ? nullptr : FileReceiver(under);
    if (receiver != nullptr) {
        POINT client = screen;
        ScreenToClient(receiver, &client);
        // The drop point is in the receiver's client coordinates, as DragQueryPoint reports it.
        HGLOBAL block = MakeDropFiles(data.files, client);
        if (block == nullptr)
            return DROPEFFECT_NONE;
        // The receiver owns the handle and frees it with DragFinish.
        SendMessage(receiver, WM_DROPFILES, reinterpret_cast<WPARAM>(block), 0);
        // A WM_DROPFILES delivery always reports a copy.
        return DROPEFFECT_COPY;
    }
    HWND top = GetAncestor(under, GA_ROOT);
    auto* target = static_cast<IDropTarget*>(GetProp(top, kTargetProp));
    if (target == nullptr)
        return DROPEFFECT_NONE;
    // The stack object is valid only during these calls. Its Release never deletes, so a target
    // must not keep it afterwards.
    DroppedDataObject object(data);
    const POINTL at { screen.x, screen.y };
    // Every call starts with all three effects offered. What DragEnter and DragOver choose is
    // discarded, and only Drop's choice is returned.
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    // The extra reference keeps the target alive if it revokes its registration during these
    // calls.
    target->AddRef();
    target->DragEnter(&object, keyState, at, &effect);
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    target->DragOver(keyState, at, &effect);
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    target->Drop(&object, keyState, at, &effect);
    target->Release();
    return effect;
}

}  // namespace platform

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes)
{
    // Sizes above 1 TiB are refused, which keeps adding the header from overflowing.
    if (bytes > (SIZE_T { 1 } << 40))
        return nullptr;
    // GMEM_ZEROINIT, part of GHND, zero-fills the block; otherwise the contents are unset.
    // GMEM_MOVEABLE has no effect, because the handle is the pointer.
    void* raw = (flags & GMEM_ZEROINIT) ? std::calloc(1, sizeof(BlockHeader) + bytes)
                                        : std::malloc(sizeof(BlockHeader) + bytes);
    if (raw == nullptr)
        return nullptr;
    auto* header = static_cast<BlockHeader*>(raw);
    header->size = bytes;
    return header + 1;
}

LPVOID GlobalLock(HGLOBAL block)
{
    return block;
}

BOOL GlobalUnlock(HGLOBAL)
{
    // FALSE means no lock remains.
    return FALSE;  // no lock count is kept: the block never moves
}

SIZE_T GlobalSize(HGLOBAL block)
{
    // A null handle reports size 0.
    return block != nullptr ? HeaderOf(block)->size : 0;
}

HGLOBAL GlobalFree(HGLOBAL block)
{
    // The allocation starts at the header, not at the handle. nullptr is returned as success.
    if (block != nullptr)
        std::free(HeaderOf(block));
    return nullptr;
}

void ReleaseStgMedium(STGMEDIUM* medium)
{
    if (medium == nullptr)
        return;
    // With pUnkForRelease set, only that object is released and the medium's own handle is left
    // alone. Either way the medium is zeroed.
    if (medium->pUnkForRelease != nullptr) {
        medium->pUnkForRelease->Release();
    } else {
        switch (medium->tymed) {
        case TYMED_HGLOBAL: GlobalFree(medium->hGlobal); break;
        case TYMED_GDI: DeleteObject(medium->hBitmap); break;
        case TYMED_FILE: std::free(medium->lpszFileName); break;
        case TYMED_ISTREAM:
            if (medium->pstm != nullptr)
                medium->pstm->Release();
            break;
        default: break;
        }
    }
    *medium = STGMEDIUM {};
}

HANDLE OleDuplicateData(HANDLE source, CLIPFORMAT format, UINT)
{
    if (source == nullptr)
        return nullptr;
    // A bitmap is copied into a new one of the same size with BitBlt. The selections are declared
    // after the DCs, so they are destroyed before them.
    if (format == CF_BITMAP) {
        BITMAP info {};
        if (!GetObject(source, sizeof(info), &info))
            return nullptr;
        const MemoryDc from(CreateCompatibleDC(nullptr)), to(CreateCompatibleDC(nullptr));
        HBITMAP copy = CreateCompatibleBitmap(nullptr, info.bmWidth, info.bmHeight);
        ScopedSelect fromBitmap(from.get(), source), toBitmap(to.get(), copy);
        BitBlt(to.get(), 0, 0, info.bmWidth, info.bmHeight, from.get(), 0, 0, SRCCOPY);
        return copy;  // the caller owns the copy
    }
    // Other formats are taken as global blocks. A zero-size source still gets a new empty block.
    const SIZE_T size = GlobalSize(source);
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
    if (copy != nullptr && size != 0)
        std::memcpy(copy, source, size);
    return copy;
}

namespace platform {

HBITMAP LoadBmpFile(const wchar_t* path)
{
    FILE* file = path != nullptr ? std::fopen(platform::ToPosixPath(path).c_str(), "rb") : nullptr;
    if (file == nullptr)
        return nullptr;
    std::vector<BYTE> bytes;
    BYTE chunk[65536];
    // Stops reading once kMaxBmpBytes or more are held, so the buffer stays under the limit plus
    // one chunk.
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0 && bytes.size() < kMaxBmpBytes;)
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(file);
    // The file needs the 14-byte file header, a BITMAPINFOHEADER, and the "BM" signature.
    if (bytes.size() < 14 + sizeof(BITMAPINFOHEADER) || bytes[0] != 'B' || bytes[1] != 'M')
        return nullptr;
    BITMAPINFOHEADER header;
    std::memcpy(&header, bytes.data() + 14, sizeof header);
    DWORD offset = 0;
    // The pixel-data offset is stored at byte 10 of the file header.
    std::memcpy(&offset, bytes.data() + 10, sizeof offset);
    // A negative biHeight marks rows stored top-down, so its absolute value is used.
    const int64_t width = header.biWidth, height = header.biHeight < 0 ? -int64_t { header.biHeight } : header.biHeight;
    // Only uncompressed 24- or 32-bit images are accepted, up to 2^26 pixels; for example, 8192 by
    // 8192 is the largest square.
    if (header.biSize < sizeof header || header.biCompression != BI_RGB || width <= 0 || height <= 0
        || width * height > (int64_t { 1 } << 26) || (header.biBitCount != 24 && header.biBitCount != 32))
        return nullptr;
    // Rows are padded to 4 bytes. For example, width 3 at 24 bits is 9 bytes, rounded to 12.
    const int64_t stride = (width * header.biBitCount / 8 + 3) & ~int64_t { 3 };
    // All rows must fit between the offset and the end of the file.
    if (offset > bytes.size() || stride * height > static_cast<int64_t>(bytes.size() - offset))
        return nullptr;
    BITMAPINFO info {};
    info.bmiHeader = header;
    // The output is always a 32-bit top-down DIB, whatever the source depth or row order.
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biHeight = -static_cast<LONG>(height);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr || bits == nullptr)
        return bitmap;
    const int bytesPerPixel = header.biBitCount / 8;
    for (int64_t y = 0; y < height; ++y) {
        // Bottom-up source rows are read in reverse so the output goes top-down.
        const int64_t sourceRow = header.biHeight > 0 ? height - 1 - y : y;
        const BYTE* in = bytes.data() + offset + sourceRow * stride;
        auto* out = static_cast<uint32_t*>(bits) + y * width;
        for (int64_t x = 0; x < width; ++x, in += bytesPerPixel)
            out[x] = 0xFF000000u | (uint32_t { in[2] } << 16) | (uint32_t { in[1] } << 8) | in[0];
    }
    return bitmap;
}

}  // namespace platform

HRESULT OleInitialize(LPVOID)
{
    // There is nothing to set up, so it succeeds every time.
    return S_OK;
}

void OleUninitialize() {}

HRESULT RegisterDragDrop(HWND hwnd, IDropTarget* target)
{
    if (!IsWindow(hwnd))
        return DRAGDROP_E_INVALIDHWND;
    if (target == nullptr)
        return E_INVALIDARG;
    if (GetProp(hwnd, kTargetProp) != nullptr)
        return DRAGDROP_E_ALREADYREGISTERED;
    // The reference added here stays with the property until RevokeDragDrop releases it. Each
    // window takes one target only.
    target->AddRef();
    SetProp(hwnd, kTargetProp, target);
    return S_OK;
}

HRESULT RevokeDragDrop(HWND hwnd)
{
    if (!IsWindow(hwnd))
        return DRAGDROP_E_INVALIDHWND;
    // Removing the property returns the pointer, whose RegisterDragDrop reference is released
    // here.
    auto* target = static_cast<IDropTarget*>(RemoveProp(hwnd, kTargetProp));
    if (target == nullptr)
        return DRAGDROP_E_NOTREGISTERED;
    target->Release();
    return S_OK;
}

void DragAcceptFiles(HWND hwnd, BOOL accept)
{
    const LONG_PTR style = GetWindowLongPtr(hwnd, GWL_EXSTYLE);
    // FileReceiver looks for this style when choosing who gets WM_DROPFILES.
    SetWindowLongPtr(hwnd, GWL_EXSTYLE, accept ? (style | WS_EX_ACCEPTFILES) : (style & ~LONG_PTR { WS_EX_ACCEPTFILES }));
}

UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT size)
{
    if (drop == nullptr)
        return 0;
    const auto* header = reinterpret_cast<const DROPFILES*>(drop);
    const SIZE_T total = GlobalSize(drop);
    const auto* names = reinterpret_cast<const wchar_t*>(reinterpret_cast<const BYTE*>(drop) + header->pFiles);
    const wchar_t* end = reinterpret_cast<const wchar_t*>(reinterpret_cast<const BYTE*>(drop) + total);
    UINT count = 0;
    // Walks the NUL-separated names until an empty name or the end of the block, as given by
    // GlobalSize.
    for (const wchar_t* name = names; name < end && *name != L'\0'; name += std::wcslen(name) + 1, ++count) {
        if (count != index)
            continue;
        const UINT length = static_cast<UINT>(std::wcslen(name));
        // With no buffer, returns the length without the NUL. Otherwise it copies at most size-1
        // characters; for example, "abcdef" into size 4 gives "abc" and returns 3.
        if (buffer == nullptr || size == 0)
            return length;
        const UINT copied = length < size - 1 ? length : size - 1;
        std::wmemcpy(buffer, name, copied);
        buffer[copied] = L'\0';
        return copied;
    }
    // Index 0xFFFFFFFF returns the file count, and any other out-of-range index returns 0.
    return index == 0xFFFFFFFFu ? count : 0;
}

BOOL DragQueryPoint(HDROP drop, LPPOINT point)
{
    if (drop == nullptr || point == nullptr)
        return FALSE;
    const auto* header = reinterpret_cast<const DROPFILES*>(drop);
    *point = header->pt;
    // TRUE when the drop fell in the client area, that is, when fNC is zero, as MakeDropFiles
    // leaves it.
    return !header->fNC;
}

void DragFinish(HDROP drop)
{
    // DragFinish frees the block that WM_DROPFILES handed to the receiver.
    GlobalFree(drop);
}
