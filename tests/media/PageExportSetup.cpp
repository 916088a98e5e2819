/*
 * Prepares the main window the way the program does before launching a page export, so tests can
 * run exports directly. Each test gets its own folders, named after the running test. SetUp
 * creates those folders and then points the window's encoder, folders, view and "out.mp4" output
 * at them. The helpers fill in a 4:3 cut source or clip-list entries, and ExportClipRow queues one
 * entry, marks the clip job running and runs the list export on input taken from the export info.
 */
#include "PageExportSetup.h"

#include <filesystem>

namespace mediatest {

std::wstring TestOwnFolder(const std::wstring& prefix)
{
    // The running test's name keeps each test's files apart, so this must be called while a test
    // runs.
    const std::wstring folder = WideFolder() + prefix + Wide(testing::UnitTest::GetInstance()->current_test_info()->name());
    // Also creates missing parents, and does nothing if the folder already exists.
    std::filesystem::create_directories(Narrow(folder));
    return folder;
}

void LoadPageExport(CMainWnd& main, FakePageView& view, const std::wstring& programFolder, const std::wstring& dataFolder,
                    const std::wstring& outFolder)
{
    main.m_strEncoder = L"ffmpeg.exe";
    main.m_strAppFolder = programFolder;
    main.m_strDataFolder = dataFolder;
    main.m_pPageView = &view;
    main.m_exportInfo.folder = outFolder.c_str();
    main.m_exportInfo.name = L"out";
    main.m_exportInfo.format = L"mp4";
}

void LoadCutSource(CMainWnd& main, const wchar_t* width, const wchar_t* height)
{
    main.m_cutPage.m_strCutWidth = width;
    main.m_cutPage.m_strCutHeight = height;
    main.m_cutPage.m_strCutAspect = L"1.333333";
    main.m_cutPage.m_strCutInfo = L"25";
    main.m_cutPage.overlays.m_strCutViewWidth = L"400";
    main.m_cutPage.overlays.m_strCutViewHeight = L"300";
    main.m_nPreviewWidth = 977;
    main.m_nPreviewHeight = 360;
}

ClipExportEntry ClipEntry(int kind, const std::wstring& clip, const std::wstring& durationMs)
{
    ClipExportEntry entry;
    entry.kind = kind;
    entry.clipPath = clip;
    entry.durationMsText = durationMs;
    entry.frameRate = L"25";
    entry.videoWidth = L"160";
    entry.videoHeight = L"120";
    return entry;
}

void PageExport::QueueGif(FakeGifRow& row, const std::wstring& source, const wchar_t* frameRate, const std::wstring& durationMs)
{
    // Replaces any earlier rows with one whose name matches item.rowName below.
    view.gifRows = { { L"Gif1", &row } };
    GifListItem item;
    item.filePath = source.c_str();
    item.outputName = L"anim";
    item.frameRate = frameRate;
    item.rowName = L"Gif1";
    item.duration = durationMs;
    main.AddGifToQueue(item);
    main.m_bGifRunning = 1;
}

void PageExportTest::SetUp()
{
    // One folder serves as both program and data folder and ends in "/"; the output folder has no
    // trailing slash.
    m_appFolder = TestOwnFolder(m_programPrefix) + L"/";
    m_outFolder = TestOwnFolder(m_outPrefix);
    LoadPageExport(m_main, m_view, m_appFolder, m_appFolder, m_outFolder);
}

void PageExportTest::ExportCoverRow(FakeClipRow& row, const std::wstring& clip, const std::wstring& durationMs,
                                    const std::wstring& frameRate, std::chrono::milliseconds cover,
                                    const std::wstring& picture)
{
    ClipExportEntry entry;
    entry.kind = kClipCover;
    entry.clipPath = clip;
    entry.durationMsText = durationMs;
    entry.frameRate = frameRate;
    entry.coverDuration = cover;
    entry.coverPicture = picture;
    ExportClipRow(row, entry);
}

bool PageExportTest::ExportClipRow(FakeClipRow& row, ClipExportEntry entry)
{
    entry.row = &row;
    m_main.QueueClipExport(entry);
    m_main.m_bClipRunning = 1;  // as the launcher does
    // Exports entry 0; row.succeeded is read once this returns.
    m_main.ExportClipList(0, m_main.TakeJobInput(m_main.m_exportInfo));
    return row.succeeded;
}

}  // namespace mediatest
