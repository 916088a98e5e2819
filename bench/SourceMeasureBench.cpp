// Loading a large source: the page's one measure of a 4 GB-class Matroska file written to a pipe
// (no index, no length in its header, so its packets are read to its end), against ffprobe reading
// every packet of the same file. Goal: the measure within 1.5 times ffprobe's read. The file is
// made by the bench (an encoded ten-second piece, copied over and over into a pipe) in the
// temporary folder and removed when the bench ends; QUILL_BENCH_SOURCE_GB sets its size (4).

#include "editor/mainwnd/SourceMeasure.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The made file; removed with its folder when the program ends.
class PipeMatroska {
public:
    PipeMatroska()
    {
        m_folder = std::filesystem::temp_directory_path() / ("quill-source-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
        const std::string piece = (m_folder / "piece.mkv").string();
        m_file = (m_folder / "piped.mkv").string();
        const char* gb = std::getenv("QUILL_BENCH_SOURCE_GB");
        const double bytes = (gb ? std::atof(gb) : 4.0) * 1e9;
        // Picture and sound at a high rate, in many packets, as a long recording has them.
        const std::string make = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=1280x720:rate=30"
                                 " -f lavfi -i sine -t 10 -c:v mpeg2video -b:v 24M -c:a mp2 '" + piece + "'";
        if (std::system(make.c_str()) != 0) {
            m_file.clear();
            return;
        }
        const double pieceBytes = static_cast<double>(std::filesystem::file_size(piece));
        const long loops = std::max(1L, static_cast<long>(bytes / pieceBytes));
        const std::string pipe = "ffmpeg -nostdin -loglevel error -stream_loop " + std::to_string(loops) + " -i '" + piece
                               + "' -c copy -f matroska - | cat > '" + m_file + "'";
        if (std::system(pipe.c_str()) != 0)
            m_file.clear();
    }
    ~PipeMatroska()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    const std::string& File() const { return m_file; }

private:
    std::filesystem::path m_folder;
    std::string m_file;
};

const PipeMatroska& Source()
{
    static const PipeMatroska made;
    return made;
}

void MeasureOnce(benchmark::State& state)
{
    if (Source().File().empty())
        return state.SkipWithError("the encoder could not make the file");
    const std::wstring path = std::filesystem::path(Source().File()).wstring();
    for (auto _ : state) {
        const SourceMeasure measure = MeasureSource(path);
        benchmark::DoNotOptimize(measure.source.streams.Seconds());
        if (!measure.loadable || measure.source.streams.Seconds() <= 0)
            state.SkipWithError("the measure read no length");
    }
    state.counters["GB"] = static_cast<double>(std::filesystem::file_size(Source().File())) / 1e9;
}

void FfprobeReadsEveryPacket(benchmark::State& state)
{
    if (Source().File().empty())
        return state.SkipWithError("the encoder could not make the file");
    const std::string command = "ffprobe -v error -count_packets -show_entries stream=nb_read_packets -of csv=p=0 '"
                              + Source().File() + "' > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("ffprobe failed");
}

}  // namespace

// The file cache is warmed by the making; each runs a few times for the median.
BENCHMARK(FfprobeReadsEveryPacket)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
BENCHMARK(MeasureOnce)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();

BENCHMARK_MAIN();
