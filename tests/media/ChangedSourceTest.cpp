// A file that changed after its page or row was made from it, at the same length: it lost its
// sound (replaced by a silent copy) or was given one. The row's mark of a file without sound is
// as old as the row; every job measures the file itself and exports what it now holds: a silent
// file joins and exports as a silent clip, one given sound keeps its sound.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "MediaTestSupport.h"
#include "PageExportSetup.h"
#include "editor/mainwnd/MainWnd.h"
#include "media/MergeExport.h"

using namespace mediatest;

namespace {

const std::string kPicture = "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 ";

// Two clips of 2 s that differ only in their sound: the tone, or none.
std::wstring Clip(bool sounding)
{
    const std::string path = Folder() + (sounding ? "changed sounding.mp4" : "changed silent.mp4");
    if (!std::filesystem::exists(path)) {
        const std::string sound = sounding ? "-f lavfi -i sine=duration=2 -c:a aac " : "-an ";
        EXPECT_TRUE(Shell("ffmpeg -nostdin -loglevel error -y " + kPicture + sound
                          + "-c:v libx264 -preset ultrafast -pix_fmt yuv420p " + ShellQuoted(path)));
    }
    return Wide(path);
}

// The mean loudness of the file's sound in dB; below -150 where it has none, or only silence.
double MeanLevel(const std::wstring& path)
{
    for (const std::string& line : ShellLines("ffmpeg -nostdin -hide_banner -i " + ShellQuoted(Narrow(path))
                                              + " -map 0:a:0? -af volumedetect -f null - 2>&1")) {
        if (const size_t at = line.find("mean_volume:"); at != std::string::npos)
            return std::atof(line.c_str() + at + 12);
    }
    return -200;
}

struct Change {
    const char* name;
    bool soundsNow;  // the file has sound now; its row or page was made while it had none, or the other way round
};

class ChangedSourceExport : public PageExportTest {
protected:
    ChangedSourceExport() : PageExportTest(L"app ", L"out ") {}
    void SetUp() override
    {
        PageExportTest::SetUp();
        ASSERT_TRUE(ShipSilentTrack(m_appFolder));
        std::filesystem::create_directories(Narrow(m_appFolder + L"TempMerge"));
    }

    // The file as it is now, for a change of `change`, under a name of this export's own.
    std::wstring Source(const Change& change, const std::wstring& extension = L"mp4")
    {
        const std::wstring path = m_appFolder + L"clip " + Wide(change.name) + L"." + extension;
        std::filesystem::copy_file(Narrow(Clip(change.soundsNow)), Narrow(path), std::filesystem::copy_options::overwrite_existing);
        return path;
    }
    // Two rows of the file as it is now, marked as it was; the second under another extension
    // where `mixed`, which the pool converts first.
    ExportOutcome Merge(const Change& change, bool mixed)
    {
        MergeRows rows({ Source(change), Source(change, mixed ? L"mov" : L"mp4") }, L"2000", L"160x120", change.soundsNow);
        m_main.m_mergePage.m_pMergeList = &rows;
        return m_main.FinishPageExport(m_main.ExportMerged(m_main.TakeJobInput(m_main.m_exportInfo)));
    }
    // The output plays the clip's length (twice, for a merge of two rows), sounding as the file
    // does now.
    void ExpectPlays(const std::wstring& output, double seconds, const Change& change)
    {
        SCOPED_TRACE(Narrow(output));
        EXPECT_NEAR(Probe(output).videoSeconds, seconds, 0.15);
        if (change.soundsNow) {
            EXPECT_GT(MeanLevel(output), -40);
        } else {
            EXPECT_LT(MeanLevel(output), -80);
        }
    }
};

const Change kLost { "lost", false }, kGiven { "given", true };

}  // namespace

TEST_F(ChangedSourceExport, MergeRowsJoinAsTheirFilesSoundNow)
{
    for (const Change& change : { kLost, kGiven }) {
        SCOPED_TRACE(change.name);
        ASSERT_EQ(Merge(change, false), ExportOutcome::Succeeded) << (m_messages.Messages().empty() ? "" : Narrow(m_messages.Messages().back()));
        ExpectPlays(m_outFolder + L"/out.mp4", 4, change);
        std::filesystem::remove(Narrow(m_outFolder + L"/out.mp4"));
    }
}

// The route through copies of the rows' streams, and the pool's conversions of rows of mixed
// extensions, take the same measure.
TEST_F(ChangedSourceExport, EveryMergeRouteJoinsARowThatLostItsSoundAsSilent)
{
    MergeRows rows({ Source(kLost), Source(kLost) }, L"2000");
    m_main.m_mergePage.m_mergeInputs = std::shared_ptr<MergeListView>(std::shared_ptr<MergeListView>(), &rows);  // not owned
    m_main.m_mergePage.m_mergeTotal = std::chrono::milliseconds(4000);
    ASSERT_TRUE(m_main.MergeThroughTransportStreams(m_outFolder + L"/out.mp4"));
    ExpectPlays(m_outFolder + L"/out.mp4", 4, kLost);
    std::filesystem::remove(Narrow(m_outFolder + L"/out.mp4"));
    ASSERT_EQ(Merge(kLost, true), ExportOutcome::Succeeded);
    ExpectPlays(m_outFolder + L"/out.mp4", 4, kLost);
}

TEST_F(ChangedSourceExport, ClipRowsExportAsTheirFilesSoundNow)
{
    const std::wstring cover = m_appFolder + L"cover.png";
    ASSERT_TRUE(Shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=gray:size=160x120 -frames:v 1 "
                      + ShellQuoted(Narrow(cover))));
    for (const Change& change : { kLost, kGiven }) {
        SCOPED_TRACE(change.name);
        FakeClipRow covered(L"160x120", change.soundsNow), withMusic(L"160x120", change.soundsNow);
        ClipExportEntry entry = ClipEntry(kClipCover, Source(change), L"2000");
        entry.coverDuration = std::chrono::seconds(1);
        entry.coverPicture = cover;
        ASSERT_TRUE(ExportClipRow(covered, entry));
        ExpectPlays(covered.output, 3, change);
        // A music of silence over the first half: the clip's own sound is kept beside it, or none.
        entry = ClipEntry(kClipMusic, Source(change), L"2000");
        entry.musicPath = m_appFolder + L"roreravconvert.aac";
        entry.musicEnd = 1;
        entry.placeEnd = 1;
        ASSERT_TRUE(ExportClipRow(withMusic, entry));
        ExpectPlays(withMusic.output, 2, change);
    }
}

// The page exports measured the file themselves before: they keep doing so.
TEST_F(ChangedSourceExport, PageExportsOfAFileThatLostItsSoundAreSilent)
{
    m_main.m_cutPage.m_strCutFile = Source(kLost);
    LoadCutSource(m_main, L"160", L"120");
    m_main.m_cutPage.m_nCutDurationMs = std::chrono::milliseconds(2000);
    m_view.SetCutRange(0, 2);
    m_view.sliders[L"SoundSlider"] = 50;
    ASSERT_EQ(m_main.FinishPageExport(m_main.ExportCut(m_main.TakeJobInput(m_main.m_exportInfo))), ExportOutcome::Succeeded);
    ExpectPlays(m_outFolder + L"/out.mp4", 2, kLost);
    std::filesystem::remove(Narrow(m_outFolder + L"/out.mp4"));
    m_main.m_adjustPage.m_strAdjustSourcePath = Source(kLost);
    m_main.m_adjustPage.m_nAdjustDuration = std::chrono::milliseconds(2000);
    m_view.fields = { { L"Comspin", L"原始" }, { L"VideoAcpect", L"原始" }, { L"Speed", L"1.0x" } };
    m_view.options = { L"UpsideDown" };  // reversed: its sound too, where it has any
    ASSERT_EQ(m_main.FinishPageExport(m_main.ExportAdjusted(m_main.TakeJobInput(m_main.m_exportInfo))), ExportOutcome::Succeeded);
    ExpectPlays(m_outFolder + L"/out.mp4", 2, kLost);
}
