// Files dropped on the main window: the single-file pages load the first suitable file, the list
// pages list every suitable file, and one notice names the files no page takes. Names are read at
// their full length.
// A single-file page measures the file on a worker and refuses one that is no readable video
// before it lets go of its own.

#include "base/FileHelpers.h"
#include "editor/mainwnd/ControlAccess.h"
#include "editor/mainwnd/MainWnd.h"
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

// Releases the drop on every way out of the handler.
struct DropReleaser {
    HDROP drop;
    ~DropReleaser() { ::DragFinish(drop); }
};

}  // namespace

LRESULT CMainWnd::OnDropFiles(HDROP drop)
{
    DropReleaser releaser { drop };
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
    const bool listPage = IsChecked(m_ptabmerge) || IsChecked(m_ptabGIF) || IsChecked(m_ptabAdd);
    const bool singleFilePage = IsChecked(m_ptabVideoCut) || IsChecked(m_ptabFenge) || IsChecked(m_ptabAdjust)
        || IsChecked(m_ptabScreen);
    if (!listPage && !singleFilePage)
        return 0;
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

// The selected page takes the videos: a list page lists them all, a single-file page loads the first.
void CMainWnd::DropOnPage(const std::vector<std::wstring>& videos)
{
    if (IsChecked(m_ptabmerge) || IsChecked(m_ptabGIF) || IsChecked(m_ptabAdd)) {
        const RowPage page = IsChecked(m_ptabmerge) ? RowPage::Merge : IsChecked(m_ptabGIF) ? RowPage::Gif : RowPage::Clip;
        ShowRowList(page);
        AddListFiles(page, videos);
        return;
    }
    const std::wstring& name = videos.front();
    if (IsChecked(m_ptabVideoCut)) {
        MeasurePageFile(SourcePage::Cut, name, true, [this](const std::wstring& file, const SourceMeasure& measure) {
            CloseOverlayWindows();
            m_cutPage.m_strCutFile = file;
            LoadCutPageFile(file, measure);
        });
    } else if (IsChecked(m_ptabFenge)) {
        MeasurePageFile(SourcePage::Split, name, true, [this](const std::wstring& file, const SourceMeasure& measure) {
            m_splitPage.m_strSplitFile = file;
            LoadSplitPageFile(file, measure);
        });
    } else if (IsChecked(m_ptabAdjust)) {
        if (m_pOptimization && m_pOptimization->IsVisible())
            MeasurePageFile(SourcePage::Adjust, name, true, [this](const std::wstring& file, const SourceMeasure& measure) {
                if (!m_pOptimization || !m_pOptimization->IsVisible())
                    return;  // a file was added meanwhile
                m_pOptimization->SetVisible(false);
                if (m_pOptimizationSet)
                    m_pOptimizationSet->SetVisible(true);
                m_adjustPage.m_strAdjustSourcePath = file;
                LoadAdjustPageFile(file, measure);
                ResetAdjustPage();
            });
    } else if (m_pPicVerPlayer && !m_pPicVerPlayer->IsVisible()) {
        MeasurePageFile(SourcePage::Screenshot, name, true, [this](const std::wstring& file, const SourceMeasure& measure) {
            if (!m_pPicVerPlayer || m_pPicVerPlayer->IsVisible())
                return;  // a file was added meanwhile
            if (m_pPicVer)
                m_pPicVer->SetVisible(false);
            m_pPicVerPlayer->SetVisible(true);
            m_shotPage.m_strScreenshotSource = file;
            LoadScreenshotPageFile(file, measure);
        });
    }
}
