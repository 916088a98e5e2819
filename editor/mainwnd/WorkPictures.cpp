/*
 * Gathers the work-folder pictures that a control tree shows or a clip record names, and removes
 * them. ShownWorkPictures walks the controls, reading each one's background and foreground image.
 * RecordWorkPictures reads a record's cover, watermark and text-item pictures, and
 * PicturesLeftBehind compares two records. ForgetWorkPictures queues pictures on the main window
 * and deletes the queue once no clip export runs. Every list keeps only paths inside the session
 * work folder, each path once, in order of first appearance.
 */
#include "editor/mainwnd/WorkPictures.h"

#include <algorithm>

#include "editor/mainwnd/EditingRecords.h"
#include "editor/mainwnd/MainWnd.h"
#include "media/WorkFiles.h"
#include "platform/Windows.h"
#include "ui/core/ContainerUI.h"

namespace {

// The file an image attribute names: the "file='...'" part, or the whole text.
std::wstring ImageFile(const std::wstring& image)
{
    const size_t start = image.find(L"file='");
    if (start == std::wstring::npos)
        return image;
    // The 6 is the length of "file='": for "file='a.png' x" the end quote is at 11, giving
    // substr(6, 5) = "a.png". Without a closing quote, the rest of the text is taken.
    const size_t end = image.find(L'\'', start + 6);
    return image.substr(start + 6, end == std::wstring::npos ? std::wstring::npos : end - start - 6);
}

void AddWorkPicture(const std::wstring& path, std::vector<std::wstring>& pictures)
{
    if (!path.empty() && IsInSessionWorkFolder(path) && std::find(pictures.begin(), pictures.end(), path) == pictures.end())
        pictures.push_back(path);
}

void CollectShown(SkinUI::CControlUI* control, std::vector<std::wstring>& pictures)
{
    if (control == nullptr)
        return;
    AddWorkPicture(ImageFile(control->GetBkImage().GetData()), pictures);
    AddWorkPicture(ImageFile(control->GetForeImage().GetData()), pictures);
    // Controls without the container interface give null, so the recursion stops at them.
    auto* children = static_cast<SkinUI::IContainerUI*>(control->GetInterface(L"IContainer"));
    for (int i = 0; children && i < children->GetCount(); ++i)
        CollectShown(children->GetItemAt(i), pictures);
}

// "<name>@<extension>": the copy made beside a thumbnail.
std::wstring CopyBeside(const std::wstring& picture)
{
    const size_t dot = picture.rfind(L'.');
    const size_t slash = picture.rfind(L'/');
    // A dot before the last slash belongs to a folder, so "d/a.b/c" gives "d/a.b/c@", while
    // "d/c.png" gives "d/c@.png".
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
        return picture + L"@";
    return picture.substr(0, dot) + L"@" + picture.substr(dot);
}

}  // namespace

std::vector<std::wstring> ShownWorkPictures(SkinUI::CControlUI* control)
{
    std::vector<std::wstring> pictures;
    CollectShown(control, pictures);
    return pictures;
}

std::vector<std::wstring> RecordWorkPictures(const ClipRecord& record)
{
    std::vector<std::wstring> pictures;
    AddWorkPicture(record.coverFile, pictures);
    AddWorkPicture(record.watermarkPng, pictures);
    for (const TextItem& item : record.textItems)
        AddWorkPicture(item.pngPath, pictures);
    return pictures;
}

std::vector<std::wstring> PicturesLeftBehind(const ClipRecord& before, const ClipRecord& after)
{
    const std::vector<std::wstring> kept = RecordWorkPictures(after);
    std::vector<std::wstring> left;
    for (const std::wstring& picture : RecordWorkPictures(before))
        if (std::find(kept.begin(), kept.end(), picture) == kept.end())
            left.push_back(picture);
    return left;
}

void ForgetWorkPictures(CMainWnd& main, const std::vector<std::wstring>& pictures)
{
    std::vector<std::wstring>& waiting = main.m_vecUnshownPictures;
    waiting.insert(waiting.end(), pictures.begin(), pictures.end());
    // During an export the pictures stay queued, so a later call or the quit removes them.
    if (main.m_bClipRunning)
        return;
    for (const std::wstring& picture : waiting) {
        // Checked again because earlier calls may have queued pictures too.
        if (!IsInSessionWorkFolder(picture))
            continue;
        main.GetPaintManager().RemoveImage(picture.c_str());
        ::DeleteFileW(picture.c_str());
        ::DeleteFileW(CopyBeside(picture).c_str());
    }
    waiting.clear();
}
