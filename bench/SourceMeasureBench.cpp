// Loading a large source: a 4 GB-class Matroska file written to a pipe (no index, no length in its
// header, so its packets are read to its end), chosen on the cut page of the real main window (on
// the headless screen, its real skin and preview) until the page shows the file's length and the
// preview its first picture; and the page's measure alone. Each against ffprobe reading every
// packet of the same file, in pairs in the same run. Goal: the page's whole path within 1.5 times
// ffprobe's read. The file is made by the bench (an encoded ten-second piece, copied over and over
// into a pipe) in a private folder of the temporary folder that HOME and TMPDIR point to, and
// removed when the bench ends; QUILL_BENCH_SOURCE_GB sets its size (4).

#include "editor/mainwnd/SourceMeasure.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/StringHelpers.h"
#include "editor/dialogs/MessageWnd.h"
#include "editor/mainwnd/MainWnd.h"
#include "editor/mainwnd/SkinArchive.h"
#include "media/PlayerUI.h"
#include "platform/CommDlg.h"
#include "platform/headless/HeadlessScreen.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The made file and the private folder it lives in; removed with the folder when the program ends.
class PipeMatroska {
public:
    PipeMatroska()
    {
        std::string base = std::filesystem::temp_directory_path().string() + "/quill-source-bench-XXXXXX";
        if (!mkdtemp(base.data()))
            return;
        m_folder = base;
        setenv("HOME", base.c_str(), 1);
        setenv("TMPDIR", base.c_str(), 1);
        const std::string piece = (m_folder / "piece.mkv").string();
        const std::string file = (m_folder / "piped.mkv").string();
        const char* gb = std::getenv("QUILL_BENCH_SOURCE_GB");
        const double bytes = (gb ? std::atof(gb) : 4.0) * 1e9;
        // H.264 picture and AAC sound at a high rate, in many packets, as a long recording has
        // them; neither states a bit rate a length could be guessed from.
        const std::string make = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=1280x720:rate=30"
                                 " -f lavfi -i sine -t 10 -c:v libx264 -preset ultrafast -b:v 24M -c:a aac '" + piece + "'";
        if (std::system(make.c_str()) != 0)
            return;
        const double pieceBytes = static_cast<double>(std::filesystem::file_size(piece));
        const long loops = std::max(1L, static_cast<long>(bytes / pieceBytes));
        const std::string pipe = "ffmpeg -nostdin -loglevel error -stream_loop " + std::to_string(loops) + " -i '" + piece
                               + "' -c copy -f matroska - | cat > '" + file + "'";
        if (std::system(pipe.c_str()) == 0)
            m_file = file;
    }
    ~PipeMatroska()
    {
        std::error_code ignored;
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder, ignored);
    }
    const std::string& File() const { return m_file; }
    std::string Folder() const { return m_folder.string() + "/"; }

private:
    std::filesystem::path m_folder;
    std::string m_file;
};

const PipeMatroska& Source()
{
    static const PipeMatroska made;
    return made;
}

double FfprobeSeconds(benchmark::State& state)
{
    const std::string command = "ffprobe -v error -count_packets -show_entries stream=nb_read_packets -of csv=p=0 '"
                              + Source().File() + "' > /dev/null";
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0)
        state.SkipWithError("ffprobe failed");
    return SecondsSince(start);
}

// Runs one side of a pair after the other, the first side alternating from one call to the next,
// so that a machine whose speed drifts meets both alike; adds each side's seconds.
template <typename Subject>
void Paired(benchmark::State& state, Subject subject, double& subjectSeconds, double& ffprobeSeconds)
{
    static bool ffprobeFirst = true;
    if (ffprobeFirst)
        ffprobeSeconds += FfprobeSeconds(state);
    const double seconds = subject();
    subjectSeconds += seconds;
    state.SetIterationTime(seconds);
    if (!ffprobeFirst)
        ffprobeSeconds += FfprobeSeconds(state);
    ffprobeFirst = !ffprobeFirst;
}

void Report(benchmark::State& state, const char* subject, double subjectSeconds, double ffprobeSeconds)
{
    state.counters[std::string(subject) + "_s"] = subjectSeconds / state.iterations();
    state.counters["ffprobe_s"] = ffprobeSeconds / state.iterations();
    state.counters["over_ffprobe"] = ffprobeSeconds > 0 ? subjectSeconds / ffprobeSeconds : 0;
    state.counters["GB"] = static_cast<double>(std::filesystem::file_size(Source().File())) / 1e9;
}

void MeasureOnce(benchmark::State& state)
{
    if (Source().File().empty())
        return state.SkipWithError("the encoder could not make the file");
    const std::wstring path = AnsiToWide(Source().File());
    double measure = 0, ffprobe = 0;
    for (auto _ : state) {
        Paired(state, [&] {
            const auto start = Clock::now();
            const SourceMeasure measured = MeasureSource(path);
            if (!measured.loadable || measured.source.streams.Seconds() <= 0)
                state.SkipWithError("the measure read no length");
            return SecondsSince(start);
        }, measure, ffprobe);
    }
    Report(state, "measure", measure, ffprobe);
}

// A new main window on the headless screen, its cut page ready for a file.
CMainWnd* OpenWindow()
{
    auto* main = new CMainWnd();
    main->m_strAppFolder = AnsiToWide(Source().Folder());
    main->m_strDataFolder = AnsiToWide(Source().Folder());
    if (!main->Create(nullptr, L"Tessaly", WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE)) {
        delete main;
        return nullptr;
    }
    platform::headless::PumpMessages();
    return main;
}

void CloseWindow(CMainWnd* main)
{
    ::DestroyWindow(main->GetHWND());
    platform::headless::PumpMessages();
    if (main->WaitForWorkers(60000))
        delete main;
}

// From the file chosen in the cut page's open dialog to the page showing its length and the
// preview its first picture: the seconds to the later of the two, and to each.
struct PageTimes {
    double length = -1;
    double picture = -1;
};

PageTimes ChooseOnCutPage(CMainWnd& main)
{
    auto* player = dynamic_cast<CPlayerUI*>(main.m_pVideoCutPlayer);
    if (player == nullptr)
        return {};
    const uint64_t framesBefore = player->Player().Frames()->FramesPublished();
    SkinUI::TNotifyUI click;
    click.sType = L"click";
    click.pSender = main.GetPaintManager().FindControl(L"TranAddFile");
    PageTimes times;
    const auto start = Clock::now();
    main.OnClick(click);
    const auto until = start + std::chrono::minutes(10);
    while ((times.length < 0 || times.picture < 0) && Clock::now() < until) {
        ::MsgWaitForMultipleObjectsEx(0, nullptr, 2, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        platform::headless::PumpMessages();
        if (times.length < 0 && main.m_cutPage.m_bCutLoaded)
            times.length = SecondsSince(start);
        if (times.picture < 0 && player->Player().Frames()->FramesPublished() > framesBefore)
            times.picture = SecondsSince(start);
    }
    return times;
}

void CutPagePath(benchmark::State& state)
{
    if (Source().File().empty())
        return state.SkipWithError("the encoder could not make the file");
    if (!platform::headless::Use() || !InstallSkinArchive(nullptr))
        return state.SkipWithError("no headless screen or skins");
    const std::string answer = Source().File() + "\n";
    platform::SetDesktopDialogHook([answer](const std::vector<std::string>&, std::string& out) {
        out = answer;
        return 0;
    });
    CMessageWnd::SetAnswerer([](const CMessageWnd&) { return 2; });
    double page = 0, ffprobe = 0, length = 0, picture = 0;
    for (auto _ : state) {
        CMainWnd* main = OpenWindow();
        if (main == nullptr)
            return state.SkipWithError("the main window was not made");
        Paired(state, [&] {
            const PageTimes times = ChooseOnCutPage(*main);
            if (times.length < 0 || times.picture < 0)
                state.SkipWithError("the page showed no length or no picture");
            length += times.length;
            picture += times.picture;
            return std::max(times.length, times.picture);
        }, page, ffprobe);
        CloseWindow(main);
    }
    Report(state, "page", page, ffprobe);
    state.counters["length_s"] = length / state.iterations();
    state.counters["picture_s"] = picture / state.iterations();
    platform::SetDesktopDialogHook(nullptr);
    CMessageWnd::SetAnswerer({});
}

}  // namespace

// The file cache is warmed by the making; each runs a few times for the median.
BENCHMARK(CutPagePath)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(MeasureOnce)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

BENCHMARK_MAIN();
