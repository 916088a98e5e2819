#pragma once
// The pictures the pages make for showing (list-row thumbnails, screenshot captures, the sub-pages'
// rendered watermarks, text items and cover frames) are files of this run's work folder
// (media/WorkFiles.h). Each goes once nothing shows or names it any more: a row's with the row, a
// clip record's when a save replaces the record or its clip leaves the list; what is left goes
// with the folder at quit. Only files of that folder are ever removed here, so a picture the user
// chose (a cover, a watermark picture) is never touched. UI thread.

#include <string>
#include <vector>

#include "ui/core/ControlUI.h"

class CMainWnd;
struct ClipRecord;

// The work pictures that the control and everything inside it show.
std::vector<std::wstring> ShownWorkPictures(SkinUI::CControlUI* control);
// The work pictures a clip record names.
std::vector<std::wstring> RecordWorkPictures(const ClipRecord& record);
// Those of `before` that `after` no longer names.
std::vector<std::wstring> PicturesLeftBehind(const ClipRecord& before, const ClipRecord& after);
// Removes each work picture with its "@" copy. While the clip list exports, whose clips may still be
// overlaid with them, they wait for the next call after it has ended (or for the quit).
void ForgetWorkPictures(CMainWnd& main, const std::vector<std::wstring>& pictures);
