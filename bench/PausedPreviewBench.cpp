// A paused preview: how soon a seek made while paused shows the picture of the place asked, and
// what the paused player costs the processor. The clips are made by the bench in a private
// temporary folder: a 1080i 29.97 camcorder-like M2TS (AC-3, a key picture every half second, its
// clock from 600 s), a 720p MKV written to a pipe (no index, a key picture every 10 s) and a
// recording whose clock jumps on by 1000 s and back by 500 s; each picture shows its number in
// eight bars (tests/support/NumberedFrames.h), so the picture of the place is told by what it shows.
//
// PausedSeek/<clip>/<scale>: seeks at 20, 50 and 90 % of the clip while paused, one after the other;
// the time from each seek asked until the picture of that place is on the preview (the output
// window of a cut page's preview at 100 % or 150 %). Goal: under a third of a second on a quiet
// machine. `right` is the share of seeks whose picture showed the place's number. Its baseline,
// FreshDecode/<clip>, decodes the same pictures with a reader opened for each (as a paused seek
// did before its reader was kept open). PausedCpu/<scale>: the processor time the paused player
// uses per second of wall time, after a paused seek on the M2TS, for a plain preview and for those
// libVLC filters (the adjust page's brightness and contrast, its rotation) or gives subtitles (the
// subtitle page's); its baseline IdleCpu is the same process with the player stopped. Goal: each
// PausedCpu within a few per cent of a core of IdleCpu. ShownPictureLook/<clip>: how long one look
// takes to find the time of a picture the preview shows (a picture at 20, 50 and 90 %, searched for
// around a count 0.4 s behind it), and the share it found right; the label waits that long for a
// paused picture's own time.

#include "media/AVPlayer.h"
#include "media/FrameReader.h"
#include "media/MediaLibraries.h"
#include "media/MediaProbe.h"
#include "media/PictureFacts.h"
#include "media/PlayerOutputWindow.h"
#include "media/PlayerUI.h"
#include "media/ShownFrameTime.h"
#include "platform/WinBase.h"
#include "platform/WinUser.h"
#include "platform/headless/HeadlessScreen.h"
#include "bench/PreviewBenchHost.h"
#include "tests/support/NumberedFrames.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Clip {
    const char* name;
    double rate;  // pictures a second
    std::string command;  // writes the clip to the path that follows it
};

const std::string kNumbers = "color=c=gray:size=160x120:rate=RATE,geq=lum=if(bitand(N\\,pow(2\\,floor(X/20)))\\,235\\,16):cb=128:cr=128";

std::string Numbers(const std::string& rate)
{
    std::string numbers = kNumbers;
    numbers.replace(numbers.find("RATE"), 4, rate);
    return numbers;
}

const Clip kClips[] = {
    { "m2ts", 30000.0 / 1001,
      "-f lavfi -i testsrc2=size=1920x1080:rate=30000/1001:duration=12 -f lavfi -i \"" + Numbers("30000/1001")
          + ",scale=1920:400:flags=neighbor\" -f lavfi -i sine=f=440:duration=12 -filter_complex "
            "\"[0][1]overlay=0:340:shortest=1,setfield=tff[v]\" -map \"[v]\" -map 2 -c:v libx264 -preset veryfast -b:v 18M "
            "-g 15 -bf 2 -flags +ildct+ilme -x264opts tff=1 -pix_fmt yuv420p -c:a ac3 -mpegts_m2ts_mode 1 "
            "-output_ts_offset 600 -f mpegts" },
    { "pipemkv", 25,
      "-f lavfi -i testsrc2=size=1280x720:rate=25:duration=20 -f lavfi -i \"" + Numbers("25")
          + ",scale=1280:240:flags=neighbor\" -f lavfi -i sine=f=440:duration=20 -filter_complex "
            "\"[0][1]overlay=0:240:shortest=1[v]\" -map \"[v]\" -map 2 -c:v libx264 -preset veryfast -g 250 -bf 3 "
            "-pix_fmt yuv420p -c:a aac -f matroska - >" },
};

std::string Folder()
{
    static const std::string folder = [] {
        const std::string path = std::filesystem::temp_directory_path().string() + "/quill-paused-bench";
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

// The clip's file, made once; empty when the encoder failed.
std::string ClipPath(const Clip& clip)
{
    const std::string file = Folder() + "/" + clip.name + (std::string(clip.name) == "pipemkv" ? ".mkv" : ".m2ts");
    if (std::filesystem::exists(file))
        return file;
    const std::string command = "ffmpeg -nostdin -loglevel error -y " + clip.command + " '" + file + ".part'";
    if (std::system(command.c_str()) != 0)
        return {};
    std::filesystem::rename(file + ".part", file);
    return file;
}

// Pumps the host's messages until `done` or `seconds` pass; true when done.
template <typename Done>
bool PumpUntil(Done done, double seconds)
{
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < until) {
        platform::headless::PumpMessages();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// The share of a core the process uses while it pumps its messages for three seconds an iteration.
void CoresUsed(benchmark::State& state)
{
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double cpuStart = CpuSeconds();
        const auto start = Clock::now();
        PumpUntil([&] { return false; }, 3);
        cpu += CpuSeconds() - cpuStart;
        wall += std::chrono::duration<double>(Clock::now() - start).count();
    }
    state.counters["cores"] = cpu / wall;
}

// What a page sets on its preview.
enum class Look { Plain, Adjusted, Turned, Subtitled };

// A subtitle file whose one line shows for the whole clip.
std::string SubtitleFile()
{
    const std::string file = Folder() + "/lines.srt";
    if (!std::filesystem::exists(file)) {
        std::FILE* out = std::fopen(file.c_str(), "w");
        if (out == nullptr)
            return {};
        std::fputs("1\n00:00:00,000 --> 00:01:00,000\nA line of the subtitles\n", out);
        std::fclose(out);
    }
    return file;
}

// A cut page's preview (608 x 342 at 100 %), paused a second into the clip.
struct PausedPreview {
    PausedPreview(const std::string& path, double scale, Look look = Look::Plain)
        : host(MakePreviewHost(1400, 800))
    {
        control.BindOutputWindow(PlayerOutputWindow::Create(host));
        const int width = static_cast<int>(608 * scale), height = static_cast<int>(342 * scale);
        control.SetPos({ 10, 10, 10 + width, 10 + height }, false);
        control.SetVisible(true);
        measured = MediaProbe::MeasureStreams(platform::Utf8ToWide(path));
        std::optional<PictureFacts> facts = ReadPictureFacts(path);
        if (facts)
            facts->streams = measured;
        const bool turned = look == Look::Turned;
        opened = Player().OpenAndPlay(path, 0, turned ? "--video-filter" : "", turned ? "transform{type=90}" : "", facts)
              && PumpUntil([&] { return Player().Frames()->FramesPublished() > 5; }, 30);
        if (look == Look::Adjusted) {
            Player().SetBrightnessLevel(1.2f);
            Player().SetContrastLevel(1.3f);
        }
        if (look == Look::Subtitled)
            opened = opened && Player().SetSubtitleFile(SubtitleFile());
        Player().PausePlayback();
        opened = opened && PumpUntil([&] { return Player().IsShownTimeSettled(); }, 30);
    }
    ~PausedPreview()
    {
        Player().ShutdownEngine();
        DestroyWindow(control.GetOutputWindow());
        DestroyWindow(host);
    }
    CAVPlayer& Player() { return control.Player(); }

    HWND host;
    CPlayerUI control;
    StreamEnds measured;
    bool opened = false;
};

// The places asked: 20, 50 and 90 % of the clip, on its measured clock.
std::vector<int64_t> Places(const StreamEnds& measured)
{
    const double length = measured.lastPicture - std::max(0.0, measured.pictureStart);
    std::vector<int64_t> places;
    for (double share : { 0.2, 0.5, 0.9 })
        places.push_back(std::llround((std::max(0.0, measured.pictureStart) + share * length) * 1000));
    return places;
}

// The number the picture at `ms` shows: the first frame at or after it, counted from the first picture.
int NumberAt(const StreamEnds& measured, double rate, int64_t ms)
{
    const double sinceFirst = ms / 1000.0 - std::max(0.0, measured.pictureStart);
    return static_cast<int>(std::ceil(sinceFirst * rate - 1e-3)) % 256;
}

void BM_PausedSeek(benchmark::State& state)
{
    const Clip& clip = kClips[state.range(0)];
    const std::string path = ClipPath(clip);
    PausedPreview preview(path, state.range(1) / 100.0);
    if (path.empty() || !preview.opened) {
        state.SkipWithError("could not make, open or pause the clip");
        return;
    }
    CAVPlayer& player = preview.Player();
    double waited = 0, right = 0, seeks = 0;
    for (auto _ : state)
        for (int64_t place : Places(preview.measured)) {
            const uint64_t before = player.Frames()->FramesPublished();
            const auto asked = Clock::now();
            player.SetPlaybackTimeMs(static_cast<int>(place));
            const bool shown = PumpUntil(
                [&] {
                    const auto latest = player.Frames()->Latest();
                    return player.Frames()->FramesPublished() > before && latest && latest->ms >= place - 40
                        && player.IsShownTimeSettled();
                },
                30);
            waited += std::chrono::duration<double>(Clock::now() - asked).count();
            seeks += 1;
            if (shown && NumberShown(*player.Frames()->Latest()) == NumberAt(preview.measured, clip.rate, place))
                right += 1;
        }
    state.counters["seek_ms"] = waited * 1000 / seeks;
    state.counters["right"] = right / seeks;
}
BENCHMARK(BM_PausedSeek)->ArgsProduct({ { 0, 1 }, { 100, 150 } })->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// The clip the benchmark's first argument names, with its measure in `measured`; empty, the
// benchmark skipped, when the clip could not be made.
std::string MeasuredClip(benchmark::State& state, StreamEnds& measured)
{
    const std::string path = ClipPath(kClips[state.range(0)]);
    if (path.empty()) {
        state.SkipWithError("could not make the clip");
        return {};
    }
    measured = MediaProbe::MeasureStreams(platform::Utf8ToWide(path));
    return path;
}

// The baseline: each picture decoded by a reader opened for it.
void BM_FreshDecode(benchmark::State& state)
{
    StreamEnds measured;
    const std::string path = MeasuredClip(state, measured);
    if (path.empty())
        return;
    double waited = 0, seeks = 0;
    for (auto _ : state)
        for (int64_t place : Places(measured)) {
            const auto asked = Clock::now();
            benchmark::DoNotOptimize(DecodePictureAt(path, place, measured, { 608, 342 }, 0));
            waited += std::chrono::duration<double>(Clock::now() - asked).count();
            seeks += 1;
        }
    state.counters["seek_ms"] = waited * 1000 / seeks;
}
BENCHMARK(BM_FreshDecode)->Arg(0)->Arg(1)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// A look at a picture of the preview: the clip's picture at 20, 50 and 90 %, as the preview shows it,
// searched for in the file around a count that runs 0.4 s behind it (pictures left unshown).
void BM_ShownPictureLook(benchmark::State& state)
{
    StreamEnds measured;
    const std::string path = MeasuredClip(state, measured);
    if (path.empty())
        return;
    constexpr int64_t kCountBehindMs = 400;
    double looked = 0, right = 0, looks = 0;
    for (auto _ : state)
        for (int64_t place : Places(measured)) {
            const std::shared_ptr<VideoFrame> shown = DecodePictureAt(path, place, measured, { 608, 342 }, 0);
            if (!shown) {
                state.SkipWithError("could not decode the clip");
                return;
            }
            const auto asked = Clock::now();
            const std::optional<int64_t> found = TimeOf(MatchShownFrame(path, *shown, place - kCountBehindMs, kShownFrameReachMs, &measured));
            looked += std::chrono::duration<double>(Clock::now() - asked).count();
            looks += 1;
            right += found == shown->ms ? 1 : 0;
        }
    state.counters["look_ms"] = looked * 1000 / looks;
    state.counters["right"] = right / looks;
}
BENCHMARK(BM_ShownPictureLook)->Arg(0)->Arg(1)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// The processor's share used per second paused, after a paused seek.
void BM_PausedCpu(benchmark::State& state)
{
    const std::string path = ClipPath(kClips[0]);
    PausedPreview preview(path, state.range(0) / 100.0, static_cast<Look>(state.range(1)));
    if (path.empty() || !preview.opened) {
        state.SkipWithError("could not make, open or pause the clip");
        return;
    }
    CAVPlayer& player = preview.Player();
    player.SetPlaybackTimeMs(static_cast<int>(Places(preview.measured)[1]));
    // The seek's picture settles, and the player lets libVLC go a while later.
    PumpUntil([&] { return player.IsResting(); }, 8);
    CoresUsed(state);
}
BENCHMARK(BM_PausedCpu)
    ->ArgNames({ "scale", "look" })
    ->ArgsProduct({ { 100, 150 }, { static_cast<int>(Look::Plain), static_cast<int>(Look::Adjusted),
                                    static_cast<int>(Look::Turned), static_cast<int>(Look::Subtitled) } })
    ->Iterations(2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_IdleCpu(benchmark::State& state)
{
    HWND host = MakePreviewHost(1400, 800);
    CoresUsed(state);
    DestroyWindow(host);
}
BENCHMARK(BM_IdleCpu)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
