#pragma once
// Shared pieces of the media tests: a private folder that HOME and TMPDIR point to, fixtures made
// there on first use with the real encoder, a libavformat look at an output, and stand-ins for the
// page controls and list rows that the jobs drive.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "editor/dialogs/MessageWnd.h"
#include "platform/headless/HeadlessScreen.h"
#include "media/ClipListExport.h"
#include "media/ExportPageView.h"
#include "media/PlayerUI.h"

struct AVFrame;

namespace mediatest {

// Answers the headless screen's messages until `done` holds, for at most `ms`; whether it held.
template <class Done>
bool PumpUntil(Done done, int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        platform::headless::PumpMessages();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    platform::headless::PumpMessages();
    return done();
}

// The test process's own folder (made once, removed at exit), with a trailing slash.
const std::string& Folder();
std::wstring WideFolder();
std::string Narrow(const std::wstring& text);
std::wstring Wide(const std::string& text);

// Runs a shell command line of the test's own (fixture making); true when it exits with 0.
bool Shell(const std::string& command);
// The lines a shell command line of the test's own prints.
std::vector<std::string> ShellLines(const std::string& command);
// The path in single quotes for a shell command line.
std::string ShellQuoted(const std::string& path);
// Makes the named fixture on first use and returns its path. Names: "in put.mp4" (4 s 320x240
// H.264/AAC), "silent.mp4" (no sound), "ntsc.mp4" (30000/1001 fps), "[a] b'c.mkv" (with an SRT
// subtitle stream shown from 0 to 1 s), "clip.webm", "tone.m4a", "notmedia.mp4", "long.mp4"
// (40 s 160x120), "twovideo.mkv" (two video streams, 320x240 then 160x120), "small.mp4" (160x120),
// "short.mp4" (2 s 160x120), "phone.mp4" (3 s 160x120 without sound, 30 fps falling to 12 at 1 s),
// "fast.mp4" (240 fps), "film.mp4" (10 s 160x120 at 24000/1001 fps), "empty.mp4" (no bytes),
// "cover.m4a" (sound with a cover picture), "stream.h264" (a bare video stream with no duration),
// "rgb.mp4" (3 s 160x120: red, green, blue, a second each), "red.mp4" (3 s), "blue.mp4" (6 s, with
// sound), "shortsound.mp4" (4 s picture, 2 s sound), "corner.mp4" (1 s 320x240 black, its top
// left 80x60 red), "timedtext.mp4" (6 s with a timed-text track),
// "odd.mp4" (2 s 321x241 with sound), "red.png" (a 160x120 picture), "late sound.mp4" (5 s, its
// sound starting at 2 s), "late picture.mp4" (5 s of sound, its picture starting at 2 s), both with
// a white flash and a beep at 3 s, "pipe.mkv" (3 s at 25 fps written to a pipe, so with no length in
// its header, a flash and a beep at 1 s), "screen.webm" (6 s 160x120 VP9 at 5 fps, 30 fps from
// 1.5 to 2.5 s, every frame stamped 30 fps, a flash and a beep at 2 s), "interlaced.mp4" (3 s
// 160x120, 25 frames a second of two fields each, the top one first, of a bar that crosses the
// picture at 50 fields a second, a flash and a beep at 2 s), "download.mp4" (a faststart MP4 whose header promises 8 s, cut
// off after 60 % of its bytes).
std::wstring Fixture(const std::string& name);
// Makes every fixture Fixture knows into `folder` (the build does, once); false when one fails.
bool MakeEveryFixture(const std::string& folder);
// A script that runs the real encoder at the input's own speed, so a run lasts as long as its
// material and can be stopped midway.
std::wstring RealTimeEncoder();
// A script that runs the real encoder with a limit on the size of the files it writes: writes past
// it fail as they would on a full disk.
std::wstring SizeLimitedEncoder(long bytes);
// A script that runs the real encoder once it may: every run adds a line to the count file, and
// the runs from number heldFrom on wait until the gate file exists (a minute at most). A test
// stops a job while its run is held, and counts the runs with LineCount.
std::wstring GatedEncoder(const std::string& count, const std::string& gate, int heldFrom);
int LineCount(const std::string& path);

struct Rgb {
    int r = 0, g = 0, b = 0;
};
// The colour at (x, y) of the first picture of a video or picture file; false when unreadable.
bool PixelAt(const std::wstring& path, int x, int y, Rgb& colour);
// Decodes the first picture of `path` and hands it to `use`; false when there is none.
bool WithFirstFrame(const std::wstring& path, const std::function<void(const AVFrame&)>& use);
// Names a clear colour as "red", "green", "blue", "black" or "white"; "other" for the rest.
std::string ColourName(const Rgb& colour);

// Where a white flash starts (a frame brighter than mid-grey after darker ones) and where a beep
// starts (10 ms of sound louder than -30 dB after quieter ones), read by ffmpeg's own filters in
// one pass, so both on one clock: the file's, from its start.
struct Moments {
    std::vector<double> flashes, beeps;
};
Moments FlashesAndBeeps(const std::wstring& path);

// How much the rows of a file's pictures (from `from` seconds on) differ from the mean of the
// rows above and below them, on the average: the teeth two woven fields of a moving edge make.
// About 0 for pictures whose rows follow one another, as in every frame of "interlaced.mp4" shown
// whole; above 10 for its frames as stored.
double Combing(const std::wstring& path, double from = 0);

// The width over the height of a file's first picture as a player shows it: its pixels square.
double ShownAspect(const std::wstring& path);

struct OutputInfo {
    bool opened = false;
    double durationSeconds = 0;
    int width = 0, height = 0;
    std::string videoCodec, audioCodec;  // empty when the stream is missing
    int subtitleStreams = 0;
    long long videoFrames = 0;  // as the container counts them
    double frameRate = 0;       // the picture's average frames per second
    double videoSeconds = 0;    // the first picture stream's own length
    double audioSeconds = 0;    // the first audio stream's own length
};
OutputInfo Probe(const std::wstring& path);
// A file's streams and packets as its demuxer reads them, undecoded (what ffprobe lists of them).
struct DemuxedPacket {
    int stream = 0;
    double start = 0;     // seconds: its presentation time, else its decoding time
    double duration = 0;  // seconds; 0 when the file does not say
};
struct Demuxed {
    bool opened = false;
    std::vector<std::string> kinds;      // each stream's kind: "video", "audio", "cover" (a picture attached), ...
    std::vector<DemuxedPacket> packets;  // those without a time, and those marked to be dropped, left out
    int firstPicture = -1;               // the first video stream, a cover included
    long firstPicturePackets = 0;        // all of its packets
    double frameRate = 0;                // its frame rate as the demuxer guesses it (ffprobe's r_frame_rate)
};
Demuxed Demux(const std::wstring& path);
bool Exists(const std::wstring& path);
// The names of the files in the private work folder, the runs' own folders in it included (sorted):
// a job's work files are gone when it has ended.
std::vector<std::string> WorkFolderFiles();
// The names of the files in `folder`, in the order the folder lists them.
std::vector<std::string> FileNamesIn(const std::wstring& folder);
// The files in `folder` named "<base>(<n>).<extension>", by their number n: the parts of a split.
std::map<int, std::wstring> NumberedFiles(const std::wstring& folder);
// Puts the silent track the build makes beside the program ("roreravconvert.aac") into a program
// folder of the test's own: clip lists lay it under covers and clips without sound. False when it
// could not be copied.
bool ShipSilentTrack(const std::wstring& programFolder);
// Children of this test process that are still there (zombies included).
int ChildProcessCount();

class FakeGifRow : public GifRowView {
public:
    void ShowProgress(float percent, const std::wstring& text) override;
    void BeginRun() override;
    void FinishRun(const std::wstring& outputPath, bool succeeded, const std::wstring& failed) override;

    std::mutex lock;
    std::vector<float> percents;
    std::wstring lastText;
    std::wstring textAtFinish;  // what the row's label said when its result came
    int begun = 0, finished = 0;
    bool succeeded = false;
    std::wstring output;
    std::wstring failure;  // what the row's failure note says failed
};

// A clip-list row: its size and mute mark as the row builder set them, and what the job showed.
class FakeClipRow : public ClipRowView {
public:
    FakeClipRow(std::wstring size, bool silent) : resolution(std::move(size)), mute(silent) {}
    void ShowProgress(float percent, const std::wstring& text) override;
    bool IsMute() const override { return mute; }
    std::wstring Resolution() const override { return resolution; }
    void BeginRun() override { ++begun; }
    void FinishRun(const std::wstring& path, bool ok, const std::wstring& failed) override;

    std::wstring resolution;
    bool mute;
    float lastPercent = 0;
    std::wstring lastText;
    std::wstring textAtFinish;  // what the row's label said when its result came
    std::function<void()> onProgress;  // runs when the row shows progress
    std::wstring output;
    bool succeeded = false;
    std::wstring failure;  // what the row's failure note says failed; empty: the skin's note
    int begun = 0;
    int finished = 0;
};

class FakePageView : public ExportPageView {
public:
    SkinUI::CUIString FieldText(const wchar_t* controlName) const override;
    int SliderValue(const wchar_t* controlName) const override;
    bool OptionSelected(const wchar_t* controlName) const override { return options.count(controlName) > 0; }
    SIZE WorkAreaSize() const override { return workArea; }
    void ShowCropOverlays(bool show) override { overlaysShown = show; }
    int SplitTaskCount() const override { return static_cast<int>(splitTasks.size()); }
    bool SplitTask(int row, SkinUI::CUIString& task, SkinUI::CUIString& baseName) const override;
    GifRowView* FindGifRow(const SkinUI::CUIString& rowId) override;
    void SetGifListBusy(bool busy) override { busyChanges.push_back(busy); }

    // The cut page with the range start..end (seconds) and an untouched crop rectangle.
    void SetCutRange(double start, double end);

    std::map<std::wstring, std::wstring> fields;
    std::map<std::wstring, int> sliders;
    std::set<std::wstring> options;  // the selected ones
    SIZE workArea { 1920, 1040 };
    bool overlaysShown = false;
    std::vector<std::pair<std::wstring, std::wstring>> splitTasks;  // task, base name
    std::map<std::wstring, FakeGifRow*> gifRows;
    std::vector<bool> busyChanges;
};

// A hidden window (headless) standing for a job's progress window: what closes it posts it WM_CLOSE.
HWND StandInProgressWindow();

// A shown headless window of the class `className` (registered here, with `proc`) to host previews in.
HWND PreviewHostWindow(const wchar_t* className, int width, int height, WNDPROC proc = DefWindowProc);
// A preview control bound to a new output window at `area` of `host`; null when it cannot bind.
std::unique_ptr<CPlayerUI> PreviewIn(HWND host, RECT area);

// Answers every message dialog of the test with a fixed answer and keeps the messages asked.
class MessageRecorder {
public:
    explicit MessageRecorder(int answer = 2);
    ~MessageRecorder();
    std::vector<std::wstring> Messages();

private:
    std::mutex m_lock;
    std::vector<std::wstring> m_messages;
};

}  // namespace mediatest
