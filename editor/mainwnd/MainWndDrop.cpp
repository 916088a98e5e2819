// Files dropped on the main window: the single-file pages load the first suitable file, the list
// pages list every suitable file, and one notice names the files no page takes. Names are read at
// their full length.
// A single-file page measures the file on a worker and refuses one that is no readable video
// before it lets go of its own. Where no page can take a file now (home shows, a clip's sub-page
// holds its edit) a notice says why and nothing changes; while a box is up nothing is taken.

#include "base/FileHelpers.h"
#include "editor/mainwnd/ControlAccess.h"
#include "editor/mainwnd/MainWnd.h"
#include "editor/mainwnd/PageCommands.h"
#include "editor/mainwnd/PageMedia.h"
#include "platform/Windows.h"

using namespace control_access;

namespace {

std::wstring DroppedName(HDROP drop, UINT index)
{
    const UINT length = ::DragQueryFileW(drop, index, nullptr, 0);
    std::wstring name(length + 1, L'\0');
    const UINT copied = ::DragQueryFileW(drop, index, name.data(), length + 1);
    name.resize(copied);
    return name;
}

constexpr wchar_t kDropOnClipEdit[] = L"正在编辑片段的设置，不能添加文件。\n请先点“保存并返回”或“返回列表”。";
constexpr wchar_t kDropOnHome[] = L"请先选择一项功能，再把文件拖到它的页面上。";

// Releases the drop on every way out of the handler.
struct DropReleaser {
    HDROP drop;
    ~DropReleaser() { ::DragFinish(drop); }
};

}  // namespace

LRESULT CMainWnd::OnDropFiles(HDROP drop)
{
    DropReleaser releaser { drop };
    // While a box of the window's is up, the window takes nothing, as a disabled window never does:
    // the page stays as the box found it, and no second box comes up over the first.
    if (!::IsWindowEnabled(m_hWnd))
        return 0;
    // A page that cannot take a file now says why; what it shows stays as it was.
    if (const std::wstring refusal = DropRefusal(); !refusal.empty()) {
        PostUiTask([this, refusal] { ShowNotice(refusal); });
        return 0;
    }
    // Every file the selected page can take is taken, whatever else comes in the drop, and one
    // notice names the files of a format no page takes. A folder holds no file a drop gives a page.
    std::vector<std::wstring> videos, refused;
    const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        std::wstring name = DroppedName(drop, i);
        const DWORD attributes = ::GetFileAttributesW(name.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        const bool video = IsVideoFileName(name.c_str()) && !IsRefusedVideoFormat(name);
        (video ? videos : refused).push_back(std::move(name));
    }
    if (refused.empty()) {
        if (!videos.empty())
            DropOnPage(videos);
        return 0;
    }
    // The notice is a modal box: it runs from the window's own loop, not inside the drop's
    // delivery, where a quit while it is up would leave that loop waiting for ever. It comes
    // first: what the page then shows of its files (rows, a preview's crop frame) comes up beside
    // no box.
    PostUiTask([this, videos = std::move(videos), refused = std::move(refused)] {
        ShowNotice(UnlistedFormatNotice(refused), [this, videos] {
            if (!videos.empty() && !m_bShutDown)  // a quit may have come while it was up
                DropOnPage(videos);
        });
    });
    return 0;
}

std::wstring CMainWnd::DropRefusal() const
{
    const bool listPage = IsChecked(m_ptabmerge) || IsChecked(m_ptabGIF) || IsChecked(m_ptabAdd);
    const bool singleFilePage = IsChecked(m_ptabVideoCut) || IsChecked(m_ptabFenge) || IsChecked(m_ptabAdjust)
        || IsChecked(m_ptabScreen);
    // Home shows no page: a file dropped there would go to a page the user does not see.
    if ((!listPage && !singleFilePage) || !IsShown(m_pctnClient))
        return kDropOnHome;
    // A clip's sub-page holds the clip's edit over the list: the list must not come up over it.
    if (IsChecked(m_ptabAdd) && m_clipEdit)
        return kDropOnClipEdit;
    return {};
}

// The selected page takes the videos: a list page lists them all, a single-file page takes the
// first as its add and change buttons take a chosen file.
void CMainWnd::DropOnPage(const std::vector<std::wstring>& videos)
{
    if (IsChecked(m_ptabmerge) || IsChecked(m_ptabGIF) || IsChecked(m_ptabAdd)) {
        const RowPage page = IsChecked(m_ptabmerge) ? RowPage::Merge : IsChecked(m_ptabGIF) ? RowPage::Gif : RowPage::Clip;
        ShowRowList(page);
        AddListFiles(page, videos);
        return;
    }
    const std::wstring& name = videos.front();
    if (IsChecked(m_ptabVideoCut))
        GiveCutPageFile(name);
    else if (IsChecked(m_ptabFenge))
        GiveSplitPageFile(*this, name);
    else if (IsChecked(m_ptabAdjust))
        GiveAdjustPageFile(name);
    else if (IsChecked(m_ptabScreen))
        GiveScreenshotPageFile(*this, name);
}
