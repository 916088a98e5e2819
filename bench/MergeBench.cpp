// Merge pre-conversion: six 1280x720 inputs converted by the worker pool with its usual worker
// count, by a pool of one worker, and by the same encoder commands started by hand from a shell,
// as many at once as the pool runs. Wall time; the inputs (QUILL_BENCH_SECONDS long, 8 by default)
// are made once in a private folder that HOME and TMPDIR point to.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "editor/dialogs/MessageWnd.h"
#include "editor/mainwnd/MainWnd.h"
#include "media/MergeExport.h"

namespace {

// The number of inputs: the row count the pool sees, the size of the converted-path array, and the
// cap on the reported worker count.
constexpr int kInputs = 6;

// An unset, non-numeric, zero or negative QUILL_BENCH_SECONDS falls back to 8; for example "abc"
// gives atoi 0, and so 8.
int ClipSeconds()
{
    const char* text = std::getenv("QUILL_BENCH_SECONDS");
    const int seconds = text ? std::atoi(text) : 8;
    return seconds > 0 ? seconds : 8;
}

std::string Input(int i);

const std::string& Folder()
{
    // Made once, on the first call: mkdtemp replaces the XXXXXX in place inside the string's
    // buffer, and HOME and TMPDIR are redirected before any pool run, so whatever reads them
    // during the benchmark lands in this private folder.
    static const std::string folder = [] {
        std::string base = std::filesystem::temp_directory_path().string() + "/quill-mergebench-XXXXXX";
        if (!mkdtemp(base.data()))
            std::abort();
        setenv("HOME", base.c_str(), 1);
        setenv("TMPDIR", base.c_str(), 1);
        std::filesystem::create_directories(base + "/TempMerge");
        // atexit takes only a captureless function, so the path is kept in a static for the
        // cleanup to remove at exit.
        static const std::string owned = base;
        std::atexit([] { std::filesystem::remove_all(owned); });
        // The trailing slash lets callers append file names directly.
        return base + "/";
    }();
    return folder;
}

std::string Input(int i)
{
    const std::string path = Folder() + "in" + std::to_string(i) + ".mp4";
    // An input is encoded only when missing, so each is made once per process.
    if (!std::filesystem::exists(path)) {
        // Each input gets its own tone (300 + 100·i Hz, so input 2 is 500 Hz), and the output-side
        // -t cuts the endless test sources to ClipSeconds.
        const std::string make = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=1280x720:rate=25 "
                                 "-f lavfi -i sine=frequency=" + std::to_string(300 + 100 * i) + " -t "
            + std::to_string(ClipSeconds()) + " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac '" + path + "'";
        if (std::system(make.c_str()) != 0)
            std::abort();
    }
    return path;
}

// Widens byte by byte, so it is correct only for ASCII paths.
std::wstring Wide(const std::string& ascii)
{
    return std::wstring(ascii.begin(), ascii.end());
}

class BenchMergeList : public MergeListView {
public:
    int RowCount() const override { return kInputs; }
    SkinUI::CUIString RowPath(int row) const override { return Wide(Input(row)).c_str(); }
    // The duration in milliseconds: 8 seconds gives "8000".
    SkinUI::CUIString RowDuration(int) const override { return std::to_wstring(ClipSeconds() * 1000).c_str(); }
    SkinUI::CUIString RowResolution(int) const override { return L"1280x720"; }
    bool RowIsMute(int) const override { return false; }
    SkinUI::CUIString ConvertedPath(int row) const override { return converted[row].c_str(); }
    // The pool records each row's output here, and the timed loop later deletes these files.
    void SetConvertedPath(int row, const SkinUI::CUIString& path) override { converted[row] = path.GetData(); }

    std::wstring converted[kInputs];
};

void RunPool(benchmark::State& state, int workers)
{
    // Every message box is answered with 2, so none waits for a user during the timed runs.
    CMessageWnd::SetAnswerer([](const CMessageWnd&) { return 2; });
    BenchMergeList list;
    CMainWnd main;
    main.m_strEncoder = L"ffmpeg.exe";
    main.m_strAppFolder = Wide(Folder());
    // The aliasing constructor with an empty owner points at the stack list without owning it;
    // main is declared after list, so it is destroyed first.
    main.m_mergePage.m_mergeInputs = std::shared_ptr<MergeListView>(std::shared_ptr<MergeListView>(), &list);  // not owned
    // The total of all inputs: 6 × 8 s = 48 s by default.
    main.m_mergePage.m_mergeTotal = std::chrono::seconds(kInputs * ClipSeconds());
    main.m_mergePage.m_nMergeSizeAgreement = 2;
    // Zero keeps the pool's own worker count.
    if (workers > 0)
        main.m_mergePage.m_nMergeWorkerCount = workers;
    state.counters["workers"] = std::min(kInputs, main.m_mergePage.m_nMergeWorkerCount);
    for (int i = 0; i < kInputs; ++i)
        Input(i);  // made before the clock starts
    for (auto _ : state) {
        main.RunMergePool(kConvertedForm);
        for (const std::wstring& file : list.converted)
            std::filesystem::remove(std::string(file.begin(), file.end()));  // ASCII paths only here
    }
}

void BM_MergePoolUsualWorkers(benchmark::State& state)
{
    RunPool(state, 0);
}

void BM_MergePoolOneWorker(benchmark::State& state)
{
    RunPool(state, 1);
}

// The pool's command for each input, started by xargs with the pool's concurrency (a backslash
// keeps the filter's quotes from xargs).
void BM_MergeCommandsByHand(benchmark::State& state)
{
    // The same cap as the pool's counter, so xargs runs no more commands at once than the pool
    // would with six inputs.
    const int workers = std::min(kInputs, CMainWnd::ComputeWorkerCount());
    state.counters["workers"] = workers;
    std::string script = Folder() + "commands.txt";
    {
        std::string lines;
        for (int i = 0; i < kInputs; ++i)
            lines += "-nostdin -loglevel error -y -i " + Input(i) + " -vcodec h264 -acodec pcm_s16le -ar 44100 -r 24 -ac 2 "
                "-preset superfast -crf 24 -pix_fmt yuv420p -filter_complex "
                "[0:v]scale=\\'trunc(min(1280,720*dar)/2)*2\\':\\'trunc(min(1280/dar,720)/2)*2\\',setsar=1:1,"
                "pad=1280:720:trunc((1280-iw)/2):trunc((720-ih)/2):black[v] -map [v] -map 0:a:0 "
                + Folder() + "TempMerge/hand" + std::to_string(i) + ".mov\n";
        FILE* file = std::fopen(script.c_str(), "w");
        std::fputs(lines.c_str(), file);
        std::fclose(file);
    }
    // xargs runs each line as one ffmpeg command (-L 1), up to `workers` of them at once (-P).
    const std::string command = "xargs -P " + std::to_string(workers) + " -L 1 ffmpeg < " + script;
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("an encoder command failed");
}

}  // namespace

// Each case runs two timed iterations, measured in wall time.
BENCHMARK(BM_MergePoolUsualWorkers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_MergePoolOneWorker)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_MergeCommandsByHand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

BENCHMARK_MAIN();
