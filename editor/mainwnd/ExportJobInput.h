#pragma once
// Everything an export job reads, copied on the UI thread when the export is launched
// (CMainWnd::TakeJobInput): the export settings, the page as it stood, the page's source and its
// facts, and the job's own stop. The job reads only this and its own locals, so a file loaded, a
// field typed or another export launched while it runs never reaches it. Fields that hold a main
// window member's value carry that member's name.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editor/mainwnd/EditingRecords.h"
#include "media/ExportPageView.h"
#include "media/JobStop.h"
#include "media/MeasuredSource.h"
#include "media/MergeExport.h"
#include "ui/core/UIString.h"

struct ExportJobInput {
    MediaFileInfo settings;  // the settings dialog's choice for this export
    JobStop stop;            // this export's own stop
    // The page's fields, sliders, options and split rows as they stood at the launch; also what a
    // list job shows its rows on. Never null.
    std::shared_ptr<ExportPageView> view;
    SkinUI::CUIString m_strEncoder;

    // The cut page: its file, the preview's picture and box, and the file's facts.
    std::wstring m_strCutFile;
    int m_nCutDurationMs { 0 };
    std::wstring m_strCutViewWidth, m_strCutViewHeight;
    std::wstring m_strCutWidth, m_strCutHeight;
    std::wstring m_strCutAspect;
    std::wstring m_strCutInfo;
    uint8_t m_bCutInfo1 { 0 };
    uint8_t m_bMaximized { 0 };
    int m_nPreviewWidth { 0 }, m_nPreviewHeight { 0 };

    // The split page.
    std::wstring m_strSplitFile;
    std::wstring m_strSplitInfo;
    int m_nSplitDuration { 0 };

    // The adjust page, and where its chained runs keep their files.
    std::wstring m_strAdjustSourcePath;
    int m_nAdjustSourceMs { 0 };
    std::wstring m_strDataFolder;

    // The screenshot page: its file, the file's picture size and every capture row's time.
    std::wstring m_strScreenshotSource;
    std::wstring m_strScreenshotWidth, m_strScreenshotHeight;
    std::vector<std::wstring> screenshotTimes;

    // Each single-file page's file as the page's measure found it: a job reads its source again
    // only where the file has changed since (StreamsOf).
    MeasuredSource cutMeasure, splitMeasure, adjustMeasure, screenshotMeasure;

    // The merge page's rows in list order; the pool writes each row's converted file into it.
    std::shared_ptr<MergeListView> mergeList;
};
