#pragma once
// The main window set up for a page's export as the program sets it before a launch: the encoder
// as shipped, its program and data folders, the page's controls read from a FakePageView, and the
// output "out.mp4" in a folder of the test's own. Fixtures take the folders from the test's name,
// with the awkward characters (spaces, brackets, quotes, CJK) each suite's paths must survive.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "MediaTestSupport.h"
#include "editor/mainwnd/MainWnd.h"
#include "media/ClipListExport.h"
#include "media/MergeExport.h"
#include "media/ScreenshotStrip.h"

namespace mediatest {

// "<the test process's folder><prefix><the running test's name>", made with its parents.
std::wstring TestOwnFolder(const std::wstring& prefix);

void LoadPageExport(CMainWnd& main, FakePageView& view, const std::wstring& programFolder, const std::wstring& dataFolder,
                    const std::wstring& outFolder);

// The cut page of a 4:3 source of width x height at 25 fps, its crop view 400x300 in a 977x360 preview.
void LoadCutSource(CMainWnd& main, const wchar_t* width, const wchar_t* height);

// The merge list's rows as the list shows them: one file a row, each `durationMs` long and
// `resolution` in size, marked "mute" where `mute`.
class MergeRows : public MergeListView {
public:
    MergeRows(std::vector<std::wstring> paths, std::wstring durationMs, std::wstring resolution = L"160x120", bool mute = false)
        : paths(std::move(paths)), converted(this->paths.size()), m_duration(std::move(durationMs)),
          m_resolution(std::move(resolution)), m_mute(mute) {}
    int RowCount() const override { return static_cast<int>(paths.size()); }
    SkinUI::CUIString RowPath(int row) const override { return paths[row].c_str(); }
    SkinUI::CUIString RowDuration(int) const override { return m_duration.c_str(); }
    SkinUI::CUIString RowResolution(int) const override { return m_resolution.c_str(); }
    bool RowIsMute(int) const override { return m_mute; }
    SkinUI::CUIString ConvertedPath(int row) const override { return converted[row].c_str(); }
    void SetConvertedPath(int row, const SkinUI::CUIString& made) override { converted[row] = made.GetData(); }

    std::vector<std::wstring> paths;
    std::vector<std::wstring> converted;  // one per row, made before the job: workers write distinct rows

private:
    std::wstring m_duration, m_resolution;
    bool m_mute;
};

// A clip-list entry of `kind` for `clip`, a 160x120 clip at 25 fps of length `durationMs`.
ClipExportEntry ClipEntry(int kind, const std::wstring& clip, const std::wstring& durationMs);

// A screenshot list of rows at these times, as the strip left them.
class FramesList : public ScreenshotListView {
public:
    explicit FramesList(std::vector<std::wstring> times) : m_times(std::move(times)) {}
    void AddThumbnailRow(const std::stop_token&, const std::wstring&, const std::wstring&, int, bool) override {}
    int RowCount() const override { return static_cast<int>(m_times.size()); }
    std::wstring RowTime(int row) const override { return m_times[row]; }
    void SetButtonEnabled(const std::stop_token&, const wchar_t*, bool) override {}

private:
    std::vector<std::wstring> m_times;
};

// One export as a user starts it, for the tests that start several in one test.
struct PageExport {
    PageExport(const std::wstring& programFolder, const std::wstring& dataFolder, const std::wstring& outFolder)
    {
        LoadPageExport(main, view, programFolder, dataFolder, outFolder);
    }
    ExportJobInput Input() { return main.TakeJobInput(main.m_exportInfo); }
    // Queues the GIF "anim" of `source` in the list's row "Gif1", shown by `row`, as the launcher does.
    void QueueGif(FakeGifRow& row, const std::wstring& source, const wchar_t* frameRate, const std::wstring& durationMs);

    FakePageView view;
    CMainWnd main;
};

// A test's own program folder (also its data folder) "<programPrefix><test>/" and output folder
// "<outPrefix><test>", made at set-up, with the main window's page export loaded over them.
class PageExportTest : public testing::Test {
protected:
    PageExportTest(std::wstring programPrefix, std::wstring outPrefix)
        : m_programPrefix(std::move(programPrefix)), m_outPrefix(std::move(outPrefix)) {}
    void SetUp() override;
    // Exports `clip` (its length `durationMs`, its whole rate `frameRate`) as the one row of a
    // clip-list export, shown by `row`, with `picture` as its cover for `cover` before it.
    void ExportCoverRow(FakeClipRow& row, const std::wstring& clip, const std::wstring& durationMs,
                        const std::wstring& frameRate, std::chrono::milliseconds cover, const std::wstring& picture);
    // Exports `entry` as the one row of a clip-list export, shown by `row`; whether it succeeded.
    bool ExportClipRow(FakeClipRow& row, ClipExportEntry entry);

    std::wstring m_appFolder, m_outFolder;
    FakePageView m_view;
    MessageRecorder m_messages;
    CMainWnd m_main;

private:
    std::wstring m_programPrefix, m_outPrefix;
};

}  // namespace mediatest
