// A new user's journeys through the real program, one export each, checked as the user would:
// the file written (probed), the export in the history, the windows on the screen.
#include "JourneyFixture.h"
// After the fixture: X11's macros clash with the framework's names.
#include "support/X11Windows.h"
#include "support/WaysOut.h"

namespace {

using journey::ChildrenOf;
using journey::Journey;
namespace fs = std::filesystem;
using mediatest::Narrow;

std::string Fixture(const char* name)
{
    return Narrow(mediatest::Fixture(name));
}

void ExpectVideo(const std::string& path, double seconds, int width, int height)
{
    SCOPED_TRACE(path);
    const mediatest::OutputInfo info = mediatest::Probe(mediatest::Wide(path));
    ASSERT_TRUE(info.opened);
    EXPECT_NEAR(info.durationSeconds, seconds, 0.3);
    EXPECT_EQ(info.videoCodec, "h264");
    EXPECT_EQ(info.width, width);
    EXPECT_EQ(info.height, height);
    EXPECT_EQ(info.audioCodec, "aac");
}

}  // namespace

TEST_F(Journey, CutWithADraggedCrop)
{
    // Red, green, blue, a second each: the range 1.5 s to 2.9 s starts on green, and is 1.4 s long
    // only when both millisecond fields count.
    StartProgram();
    OpenPage("VideoCut", "TranAddFile", Fixture("rgb.mp4"));
    WaitControl("CutVideo");
    // The crop is drawn on a window of its own over the preview, which the page shows with its
    // file; the range is typed once the whole page is there.
    const RECT canvas = WaitControl("HDC");
    // The mask and the frame are windows of their own, which the window manager maps and places: a
    // drag reaches the frame once the server shows both where the program put them.
    ASSERT_TRUE(journey::WaitUntil([&] { return ServerShowsAt(canvas) == 2; })) << "the crop windows never came up over the preview";
    EXPECT_EQ(FocusedTitle(), "Tessaly") << "the crop overlays took the keyboard from the editor";
    TypeInto("startsecound", "01");
    TypeInto("startmillsecond", "500");
    TypeInto("OVersecound", "02");
    TypeInto("OVermillsecond", "900");
    // The crop is drawn from the press to the release: from near the lower right corner to the
    // middle. The frame window then shows the new band; a drag the program did not see (the press
    // came before the window took the mouse) is drawn again, as a user would.
    const auto framed = [&] {
        for (const journey::WindowDump& window : Windows()) {
            const RECT& f = window.frame;
            if (f.left >= canvas.left && f.top >= canvas.top && f.right <= canvas.right && f.bottom <= canvas.bottom
                && f.right - f.left < (canvas.right - canvas.left) * 3 / 4)
                return true;
        }
        return false;
    };
    for (int attempt = 0; attempt < 5 && !framed(); ++attempt) {
        Drag({ canvas.right - 3, canvas.bottom - 3 }, journey::Centre(canvas));
        journey::WaitUntil(framed, 5000);
    }
    ASSERT_TRUE(framed()) << "the crop frame never showed the dragged band";
    ClickFor("CutVideo", "Open");
    ConfirmExport();
    const std::string output = OutputFolder() + "rgb.mp4";
    ASSERT_TRUE(WaitOutput(output));
    const mediatest::OutputInfo info = mediatest::Probe(mediatest::Wide(output));
    ASSERT_TRUE(info.opened);
    EXPECT_NEAR(info.durationSeconds, 1.4, 0.2);
    EXPECT_EQ(FirstFrameColourAt(output, 2, 2), "green") << "the cut does not start at 1.5 s";
    // The drag took the corner about half way in: the picture is cut to a part of itself.
    EXPECT_GT(info.width, 40);
    EXPECT_LT(info.width, 130);
    EXPECT_GT(info.height, 30);
    EXPECT_LT(info.height, 100);
    ExpectOnScreenAndRemembered("rgb.mp4");
}

// A file loaded on another page never names the cut: back on the cut page, its export and its
// history entry carry the cut page's own file.
TEST_F(Journey, CutAfterAnotherPageKeepsItsOwnName)
{
    StartProgram();
    OpenPage("VideoCut", "TranAddFile", Fixture("short.mp4"));
    WaitControl("CutVideo");
    ClickFor("returnMainWnd", "videoadjustment");
    OpenPage("videoadjustment", "OptimizationAddFile", Fixture("small.mp4"));
    WaitControl("CutAdjustVideo");
    ClickFor("returnMainWnd", "VideoCut");
    ClickFor("VideoCut", "CutVideo");
    ClickFor("CutVideo", "Open");
    ConfirmExport();
    const std::string output = OutputFolder() + "short.mp4";
    ASSERT_TRUE(WaitOutput(output));
    ExpectVideo(output, 2.0, 160, 120);  // the whole of the 2 s cut page file, not the 1 s other
    EXPECT_EQ(OutputFiles(".mp4").size(), 1u);
    ExpectOnScreenAndRemembered("short.mp4");
    EXPECT_EQ(journey::ReadFile(HistoryPath()).find("small.mp4"), std::string::npos) << "the history names the other page's file";
}

TEST_F(Journey, SplitInEqualParts)
{
    // Parts of the offered 5 s from a 6 s clip: one whole part and the 1 s left over.
    StartProgram();
    OpenPage("VideoFenge", "SegmenAddFile", Fixture("blue.mp4"));
    Click("TimeAverage");
    Click("AddSengenTimeNum");
    WaitControl("VideoClose");
    ClickFor("SegmenExport", "Open");
    ConfirmExport();
    const std::pair<const char*, double> parts[] = { { "视频分割文件(1).mp4", 5.0 }, { "视频分割文件(2).mp4", 1.0 } };
    for (const auto& [part, seconds] : parts) {
        ASSERT_TRUE(WaitOutput(OutputFolder() + part));
        ExpectVideo(OutputFolder() + part, seconds, 160, 120);
    }
    EXPECT_EQ(OutputFiles(".mp4").size(), 2u);
    ExpectOnScreenAndRemembered();
}

TEST_F(Journey, MergeOfTwoClips)
{
    StartProgram();
    OpenPage("VideoMerge", "AddMergeFile", Fixture("short.mp4"));
    Click("addFile");
    ChooseFile(Fixture("small.mp4"));
    ASSERT_TRUE(journey::WaitUntil([&] { return CountNamed("CloseList") == 2; })) << "the second clip never showed";
    ClickFor("AllMerge", "Open");
    ConfirmExport();
    ASSERT_TRUE(journey::WaitUntil([&] { return OutputFiles(".mp4").size() == 1; }));
    const std::string output = OutputFiles(".mp4").front();
    ASSERT_TRUE(WaitOutput(output));
    ExpectVideo(output, 3.0, 160, 120);
    ExpectOnScreenAndRemembered();
}

// Four files added to the merge list, "全部导出" pressed while the last is still being read (its
// thumbnail held at the encoder): the export waits for it, and the output holds all four.
TEST_F(Journey, MergeOfFourFilesExportedBeforeTheLastRowIsRead)
{
    // The encoder of the program, held at a gate from the run that starts while `hold` exists.
    const std::string encoders = m_folder + "encoders", runs = m_folder + "runs", hold = m_folder + "hold",
                      gate = m_folder + "gate";
    fs::create_directories(encoders);
    std::ofstream(encoders + "/ffmpeg") << "#!/bin/sh\necho run >> '" << runs << "'\n"
                                        << "if [ -e '" << hold << "' ]; then\n"
                                        << "  i=0; while [ ! -e '" << gate << "' ] && [ $i -lt 2400 ]; do sleep 0.05; i=$((i+1)); done\n"
                                        << "fi\nexec /usr/bin/ffmpeg \"$@\"\n";
    fs::permissions(encoders + "/ffmpeg", fs::perms::owner_all);
    const auto runCount = [&] {
        const std::string text = journey::ReadFile(runs);
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    };
    StartProgram(encoders);
    OpenPage("VideoMerge", "AddMergeFile", Fixture("short.mp4"));
    for (const char* file : { "small.mp4", "short.mp4" }) {
        Click("addFile");
        ChooseFile(Fixture(file));
    }
    ASSERT_TRUE(journey::WaitUntil([&] { return runCount() >= 3 && ChildrenOf(m_program, "ffmpeg").empty(); }))
        << "the first three rows' thumbnails were never made";
    const int before = runCount();
    std::ofstream(hold) << "held";
    Click("addFile");
    ChooseFile(Fixture("small.mp4"));
    ASSERT_TRUE(journey::WaitUntil([&] { return runCount() > before; })) << "the last row was never read";
    ASSERT_TRUE(journey::WaitUntil([&] { return CountNamed("CloseList") == 4; })) << "the last row does not show";
    Click("AllMerge");  // its thumbnail is still held
    std::ofstream(gate) << "open";
    ConfirmExport();
    ASSERT_TRUE(journey::WaitUntil([&] { return OutputFiles(".mp4").size() == 1; }));
    const std::string output = OutputFiles(".mp4").front();
    ASSERT_TRUE(WaitOutput(output));
    ExpectVideo(output, 6.0, 160, 120);  // 2 s + 1 s + 2 s + 1 s: no row left out
    ExpectOnScreenAndRemembered();
}

TEST_F(Journey, GifOfOneRow)
{
    StartProgram();
    OpenPage("Videogif", "GIFAddFile", Fixture("short.mp4"));
    ClickFor("VideoGIF", "Open");
    ConfirmExport(false);  // a GIF row reports in the row, not in a message
    const std::string output = OutputFolder() + "short.gif";
    ASSERT_TRUE(WaitOutput(output));
    const mediatest::OutputInfo info = mediatest::Probe(mediatest::Wide(output));
    ASSERT_TRUE(info.opened);
    EXPECT_EQ(info.videoCodec, "gif");
    EXPECT_GT(info.videoFrames + info.durationSeconds, 0);
    ExpectOnScreenAndRemembered("short.gif");
}

// A GIF row renamed and then removed, by its ✕ or by 清空列表, leaves the window nothing that a key
// or a click still reads: the program runs with freed memory overwritten, so that a pointer into the
// removed row fails at once. Escape then asks to quit, as on any page, and the window answers
// clicks.
TEST_F(Journey, ARowRenamedThenRemovedLeavesTheEditorLive)
{
    StartProgram({}, { "MALLOC_PERTURB_=165" });
    // Reaped once, and then never named again: its process id may be another's by then.
    const auto ended = [&] {
        if (m_program <= 0 || waitpid(m_program, nullptr, WNOHANG) != m_program)
            return m_program <= 0;
        m_program = -1;
        return true;
    };
    OpenPage("Videogif", "GIFAddFile", Fixture("short.mp4"));
    for (const std::string removal : { "CloseGifList", "clearList" }) {
        SCOPED_TRACE(removal);
        if (removal == "clearList") {
            ClickFor("Videogif", "GIFAddFile");
            Click("GIFAddFile");
            ChooseFile(Fixture("short.mp4"));
        }
        ClickFor("transfrom_Text_pic", "str_input_name");
        Type("renamed");
        Key(XK_Return);
        RECT found {};
        ASSERT_TRUE(journey::WaitUntil([&] { return !FindControl("str_input_name", found); })) << "Return did not end the rename";
        ClickUntil(removal, [&] { return CountNamed("transfrom_Text_pic") == 0; }, "the row's removal");
        Key(XK_Escape);
        ASSERT_TRUE(journey::WaitUntil([&] { return FindControl("question", found) || ended(); })) << "Escape asked nothing";
        ASSERT_FALSE(ended()) << "the editor ended";
        ClickAway("btn_cancel");  // "取消": the editor stays
        ClickFor("returnMainWnd", "Videogif");
        ASSERT_FALSE(ended()) << "the editor ended";
    }
    ExpectOnScreenAndRemembered();
}

TEST_F(Journey, ScreenshotStrip)
{
    StartProgram();
    OpenPage("videoScreen", "PicAddfile", Fixture("short.mp4"));
    ClickFor("Succseeion", "LongPic");
    ClickUntil("LongPic", [&] { return ShowsAccent("LongPic"); }, "the long picture chosen");
    Click("CutOutPic");
    ASSERT_TRUE(journey::WaitUntil([&] { return ShowsPicture("ListScreen"); })) << "no frame in the list";
    ClickFor("ScreenExport", "Open");
    ConfirmExport();
    const std::string output = OutputFolder() + "视频截图.jpg";
    ASSERT_TRUE(WaitOutput(output));
    const mediatest::OutputInfo info = mediatest::Probe(mediatest::Wide(output));
    ASSERT_TRUE(info.opened);
    EXPECT_EQ(info.width, 160);
    EXPECT_GE(info.height, 120) << "a strip is at least one frame high";
    ExpectOnScreenAndRemembered();
}

TEST_F(Journey, AdjustRotate90)
{
    // A 320x240 clip with its top left corner red: turned a quarter clockwise, the red corner is
    // the top right one.
    StartProgram();
    OpenPage("videoadjustment", "OptimizationAddFile", Fixture("corner.mp4"));
    ClickUntil("Spin", [&] { return ShowsAccent("Spin"); }, "a tick");
    // The angle is picked in the combo's own list window with the keys: one down from "原始".
    ClickUntil("Comspin", [&] { return Windows().size() > 1; }, "the list of angles");
    Key(XK_Down);
    Key(XK_Return);
    ClickFor("CutAdjustVideo", "Open");
    ConfirmExport();
    ASSERT_TRUE(journey::WaitUntil([&] { return OutputFiles(".mp4").size() == 1; }));
    const std::string output = OutputFiles(".mp4").front();
    ASSERT_TRUE(WaitOutput(output));
    ExpectVideo(output, 1.0, 240, 320);
    EXPECT_EQ(FirstFrameColourAt(output, 220, 20), "red");
    EXPECT_EQ(FirstFrameColourAt(output, 20, 20), "black");
    EXPECT_EQ(FirstFrameColourAt(output, 20, 300), "black");
    ExpectOnScreenAndRemembered(fs::path(output).filename().string());
}

TEST_F(Journey, BatchPageCoverExport)
{
    StartProgram();
    OpenPage("videoAdd", "VideoBuAddFile", Fixture("short.mp4"));
    ClickFor("VideoCover", "SoundTrackbtnAdd");  // the row's sub-pages open once its file is read
    Click("SoundTrackbtnAdd");
    ChooseFile(Fixture("red.png"));
    ClickFor("CorverVideoExport", "OptimizeStart");  // saved, back to the list
    ClickFor("OptimizeStart", "Open");
    ConfirmExport(false);  // a list row reports in the row, not in a message
    const std::string output = OutputFolder() + "short.mp4";
    ASSERT_TRUE(WaitOutput(output));
    ExpectVideo(output, 2.0, 160, 120);
    ExpectOnScreenAndRemembered("short.mp4");
}

// The quit must stop the export, not wait for it: the process gone after the user's answer, no
// partial output and no encoder left. A GIF row's export leaves the window free to quit (the
// others hold it behind their progress window). The encoder here (an "ffmpeg" of the test's own
// first on PATH) plays its input in a loop at the clip's own speed, so the export never ends by
// itself: a program that is gone stopped it, however slow the machine. The job reports its stop
// in the program's log only if it ended before the program did, so a quit that gave up waiting on
// its job (and left the encoder to die with it) shows too.
TEST_F(Journey, QuitWhileAnExportRuns)
{
    const std::string encoders = m_folder + "encoders";
    fs::create_directories(encoders);
    std::ofstream(encoders + "/ffmpeg") << "#!/bin/sh\nexec /usr/bin/ffmpeg -re -stream_loop -1 \"$@\"\n";
    fs::permissions(encoders + "/ffmpeg", fs::perms::owner_all);
    StartProgram(encoders);
    OpenPage("Videogif", "GIFAddFile", Fixture("long.mp4"));
    ClickFor("VideoGIF", "Open");
    ClickAway("Open");
    const std::string output = OutputFolder() + "long.gif";
    ASSERT_TRUE(journey::WaitUntil([&] { return !ChildrenOf(m_program, "ffmpeg").empty(); })) << "the export never started";
    Click("closeBtn");
    ASSERT_TRUE(AnswerQuestion()) << "the quit was never asked";
    int status = -1;
    const bool gone = journey::WaitUntil([&] { return waitpid(m_program, &status, WNOHANG) == m_program; }, 120000);
    ASSERT_TRUE(gone) << "the program is still there 120 s after the quit: it waits for an export that never ends";
    m_program = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a confirmed close ends with code 0, status " << status;
    const std::string log = journey::ReadFile(m_folder + "program.log");
    EXPECT_NE(log.find("gif: cancelled"), std::string::npos) << "the quit did not stop the export:\n" << log;
    EXPECT_TRUE(ChildrenOf(getpid(), "ffmpeg").empty()) << "an encoder outlived the program";
    EXPECT_FALSE(fs::exists(output)) << "a partial output was left";
    EXPECT_TRUE(OutputFiles().empty());
}

// One row given a picture watermark and then a cover: the cover page offers the clip's own length
// (2 s, not a thousand times it), and the export shows that still before the clip.
TEST_F(Journey, BatchRowWithAWatermarkAndACover)
{
    // A save renders a picture or runs the encoder before the list comes back: on a busy machine
    // that takes a while, so each click is given long to show its result.
    const auto saveBackToList = [&](const std::string& save) {
        RECT list {};
        for (int attempt = 0; attempt < 4 && !HasFailure(); ++attempt) {
            Click(save);
            if (journey::WaitUntil([&] { return FindControl("OptimizeStart", list); }, 30000))
                return;
        }
        ADD_FAILURE() << "saving with \"" << save << "\" never brought the list back";
    };
    StartProgram();
    OpenPage("videoAdd", "VideoBuAddFile", Fixture("short.mp4"));
    ClickFor("VideoWater", "WaterExport");
    ClickFor("PicWater", "WaterAdd");
    // The red picture shows on the overlay once it is taken; a path the busy desktop garbled while
    // it was typed is chosen again, as a user would.
    const auto pictureShown = [&] {
        const std::set<unsigned long> colours = ColoursIn("WaterPic");
        return std::any_of(colours.begin(), colours.end(), [](unsigned long rgb) {
            return (rgb >> 16) > 200 && ((rgb >> 8) & 0xFF) < 60 && (rgb & 0xFF) < 60;
        });
    };
    for (int attempt = 0; attempt < 4 && !HasFailure() && !pictureShown(); ++attempt) {
        Click("WaterAdd");
        ChooseFile(Fixture("red.png"));
        journey::WaitUntil(pictureShown, 10000);
    }
    ASSERT_TRUE(pictureShown()) << "the picture was never taken";
    saveBackToList("WaterExport");
    ClickFor("VideoCover", "CorverVideoExport");
    saveBackToList("CorverVideoExport");
    ClickFor("OptimizeStart", "Open");
    ConfirmExport(false);  // a list row reports in the row, not in a message
    const std::string output = OutputFolder() + "short.mp4";
    ASSERT_TRUE(WaitOutput(output));
    ExpectVideo(output, 4.0, 160, 120);  // a 2 s cover, then the 2 s clip
    ExpectOnScreenAndRemembered("short.mp4");
}

namespace {

// The folders in `parent` whose names start with `prefix`.
std::vector<std::string> EntriesStartingWith(const std::string& parent, const std::string& prefix)
{
    std::vector<std::string> found;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(parent, ignored))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            found.push_back(entry.path().string());
    return found;
}

bool HoldsFileStartingWith(const std::string& folder, const std::string& prefix)
{
    return !EntriesStartingWith(folder, prefix).empty();
}

}  // namespace

// Three sessions on one account. The first shows thumbnails on two pages and quits by the title
// bar: its work folder goes whole, and nothing of it is left in the temporary folder or the home.
// The second is killed with its thumbnails shown; the third start removes what it left, and a
// SIGTERM ends the third as a quit does.
TEST_F(Journey, SessionsLeaveNothingBehindAndAKilledOnesFilesGoAtTheNextStart)
{
    const std::string temporary = m_folder + "tmp";
    const std::string work = temporary + "/quillmoor-" + std::to_string(geteuid());
    const auto sessionFolder = [&] {
        const std::vector<std::string> found = EntriesStartingWith(work, "session-" + std::to_string(m_program) + "-");
        return found.empty() ? std::string() : found.front();
    };
    const auto restart = [&] {
        fs::remove_all(m_rects);  // the last program's windows are gone
        fs::create_directories(m_rects);
        StartProgram();
    };
    const auto ended = [&](int& status) {
        return journey::WaitUntil([&] { return waitpid(m_program, &status, WNOHANG) == m_program; }, 30000);
    };

    StartProgram();
    OpenPage("Videogif", "GIFAddFile", Fixture("short.mp4"));
    ASSERT_TRUE(journey::WaitUntil([&] { return HoldsFileStartingWith(sessionFolder(), "VkFile"); }))
        << "the GIF row's thumbnail never came";
    ClickFor("returnMainWnd", "videoScreen");
    OpenPage("videoScreen", "PicAddfile", Fixture("short.mp4"));
    ClickFor("Succseeion", "LongPic");  // a strip: a frame every second
    Click("CutOutPic");
    ASSERT_TRUE(journey::WaitUntil([&] { return HoldsFileStartingWith(sessionFolder(), "temp"); }))
        << "the strip's thumbnails never came";
    Click("closeBtn");
    ASSERT_TRUE(AnswerQuestion()) << "the quit was never asked";
    int status = -1;
    ASSERT_TRUE(ended(status)) << "the first session did not end";
    m_program = -1;
    EXPECT_FALSE(fs::exists(work)) << "the first session's work folder is left";
    EXPECT_FALSE(fs::exists(m_home + "/.cache/Quillmoor"));
    EXPECT_FALSE(fs::exists(m_home + "/Desktop")) << "a folder made before anything was written into it";
    EXPECT_TRUE(fs::exists(HistoryPath())) << "the history is the data the quit keeps";

    restart();
    OpenPage("Videogif", "GIFAddFile", Fixture("short.mp4"));
    ASSERT_TRUE(journey::WaitUntil([&] { return HoldsFileStartingWith(sessionFolder(), "VkFile"); }));
    const std::string killed = sessionFolder();
    kill(m_program, SIGKILL);
    ASSERT_TRUE(ended(status));
    m_program = -1;
    ASSERT_TRUE(fs::exists(killed)) << "a killed session cannot clean up: the next start must";

    restart();
    EXPECT_FALSE(fs::exists(killed)) << "the killed session's files are still there after the next start";
    kill(m_program, SIGTERM);
    ASSERT_TRUE(ended(status)) << "a SIGTERM did not end the third session";
    m_program = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a SIGTERM is a quit, status " << status;
    EXPECT_FALSE(fs::exists(work)) << "the third session's work folder is left";
    // The killed session's encoders came to us when it died: ended, they wait to be reaped.
    for (pid_t left : ChildrenOf(getpid(), "ffmpeg"))
        EXPECT_EQ(testprocs::ProcessState(left), "Z") << "an encoder of a session outlived it";
}

// A SIGTERM while a cut runs is a quit: the program ends with code 0, and no encoder and no partial
// output are left. The encoder runs at the clip's own speed, so the 40 s cut surely runs.
TEST_F(Journey, SigtermWhileACutRunsLeavesNoEncoderAndNoPartialOutput)
{
    const std::string encoders = m_folder + "encoders";
    fs::create_directories(encoders);
    std::ofstream(encoders + "/ffmpeg") << "#!/bin/sh\nexec /usr/bin/ffmpeg -re \"$@\"\n";
    fs::permissions(encoders + "/ffmpeg", fs::perms::owner_all);
    StartProgram(encoders);
    OpenPage("VideoCut", "TranAddFile", Fixture("long.mp4"));
    ClickFor("CutVideo", "Open");
    ClickAway("Open");
    ASSERT_TRUE(journey::WaitUntil([&] { return !ChildrenOf(m_program, "ffmpeg").empty(); })) << "the cut never started";
    const std::vector<std::string> claimed = OutputFiles(".mp4");
    kill(m_program, SIGTERM);
    int status = -1;
    ASSERT_TRUE(journey::WaitUntil([&] { return waitpid(m_program, &status, WNOHANG) == m_program; }, 30000))
        << "the program is still there 30 s after the SIGTERM";
    m_program = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_TRUE(ChildrenOf(getpid(), "ffmpeg").empty()) << "an encoder outlived the program";
    EXPECT_FALSE(claimed.empty()) << "the cut never claimed its output";
    EXPECT_TRUE(OutputFiles().empty()) << "a partial output was left";
}

// 打开 in the cut's, the merge's and a GIF row's done box: the desktop's file manager is asked to
// show the output, and the editor stays live while it takes its time. The desktop's commands are
// stand-ins first on PATH: a file manager that notes it was asked, answers only once the test lets
// it and then cannot show the file, and an xdg-open that notes the folder it opens. While the
// file manager is still asked, the editor answers a click; the output's folder opens once the
// file manager has failed (or the shell gave up on it).
TEST_F(Journey, OpenInEachDoneBoxLeavesTheEditorLive)
{
    const std::string desktop = m_folder + "desktop", asked = m_folder + "asked", answered = m_folder + "answered",
                      opened = m_folder + "opened", gate = m_folder + "gate";
    fs::create_directories(desktop);
    std::ofstream(desktop + "/dbus-send") << "#!/bin/sh\necho asked >> '" << asked << "'\n"
                                          << "i=0; while [ ! -e '" << gate << "' ] && [ $i -lt 3000 ]; do sleep 0.1; i=$((i+1)); done\n"
                                          << "echo answered >> '" << answered << "'\nexit 1\n";
    std::ofstream(desktop + "/xdg-open") << "#!/bin/sh\necho \"$1\" >> '" << opened << "'\n";
    for (const char* name : { "dbus-send", "xdg-open" })
        fs::permissions(desktop + "/" + name, fs::perms::owner_all);
    const auto lines = [](const std::string& path) {
        const std::string text = journey::ReadFile(path);
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    };
    // A file added again when the busy desktop garbled its path and no row came, as a user would.
    const auto addRow = [&](const std::string& add, const std::string& file, const std::string& row) {
        RECT found {};
        for (int attempt = 0; attempt < 3 && !HasFailure() && !FindControl(row, found); ++attempt) {
            Click(add);
            ChooseFile(file);
            journey::WaitUntil([&] { return FindControl(row, found); }, 30000);
        }
        ASSERT_TRUE(FindControl(row, found)) << file << " never made a row";
    };
    // Presses `button` until `shows` shows; a busy machine may take long over an export's dialog.
    const auto pressFor = [&](const std::string& button, const std::string& shows) {
        RECT found {};
        ClickUntil(button, [&] { return journey::WaitUntil([&] { return FindControl(shows, found); }, 30000); },
                   "\"" + shows + "\"");
    };
    // Presses "打开" (the box's "btn_cancel", or a GIF row's "GifOpen"), then, while the file
    // manager is still asked, goes back to the start screen; once there, the file manager answers.
    int boxes = 0;
    const auto openAndGoHome = [&](const std::string& button) {
        ++boxes;
        fs::remove(gate);
        WaitControl(button, 180000);  // the export's end
        Click(button);
        ASSERT_TRUE(journey::WaitUntil([&] { return lines(asked) == boxes; })) << "the file manager was never asked";
        pressFor("returnMainWnd", "VideoMerge");
        EXPECT_EQ(lines(answered), boxes - 1) << "the file manager answered before the editor did";
        std::ofstream(gate) << "answer";
        ASSERT_TRUE(journey::WaitUntil([&] { return lines(opened) == boxes; })) << "the folder never opened";
    };
    StartProgram(desktop);

    pressFor("VideoCut", "TranAddFile");
    addRow("TranAddFile", Fixture("short.mp4"), "CutVideo");
    pressFor("CutVideo", "Open");
    ClickAway("Open");
    openAndGoHome("btn_cancel");
    ASSERT_FALSE(HasFailure());
    pressFor("VideoMerge", "AddMergeFile");
    addRow("AddMergeFile", Fixture("small.mp4"), "AllMerge");
    pressFor("AllMerge", "Open");
    ClickAway("Open");
    openAndGoHome("btn_cancel");
    ASSERT_FALSE(HasFailure());
    pressFor("Videogif", "GIFAddFile");
    addRow("GIFAddFile", Fixture("short.mp4"), "VideoGIF");
    pressFor("VideoGIF", "Open");
    ClickAway("Open");
    openAndGoHome("GifOpen");
    ASSERT_FALSE(HasFailure());

    std::istringstream folders(journey::ReadFile(opened));
    for (std::string folder; std::getline(folders, folder);)
        EXPECT_EQ(folder + "/", OutputFolder());
    EXPECT_EQ(waitpid(m_program, nullptr, WNOHANG), 0) << "the editor ended";
    EXPECT_EQ(journey::ReadFile(m_folder + "program.log").find("waits on thread"), std::string::npos);
}

// Every way out of the export settings dialog but "立即导出" starts nothing: ×, Escape, Alt+F4 and the
// window manager's close. Then Return, which presses "立即导出" (the dialog opens with its focus
// there), makes the first export of the session, into the folder the dialog showed, never into the
// program's working folder.
TEST_F(Journey, EveryWayOutOfTheExportDialogButItsExportStartsNothing)
{
    using waysout::Way;
    StartProgram();
    OpenPage("VideoCut", "TranAddFile", Fixture("short.mp4"));
    for (Way way : { Way::CloseButton, Way::Escape, Way::AltF4, Way::WindowManagerClose }) {
        SCOPED_TRACE(waysout::NameOf(way));
        ClickFor("CutVideo", "Open");
        ASSERT_TRUE(journey::WaitUntil([&] { return FocusedTitle() == "加载进度"; })) << "the dialog never had the keys";
        RECT close {};
        ASSERT_TRUE(FindControl("closebtn", close));
        waysout::TakeWay(*m_input, way, xvfbtest::FocusOf(m_input->display), waysout::MiddleOf(close));
        RECT open {};
        ASSERT_TRUE(journey::WaitUntil([&] { return !FindControl("Open", open); })) << "the dialog stayed";
    }
    // A job started by any of them would hold the page behind its progress box, and then write
    // an output and a history entry of its own.
    ClickFor("CutVideo", "Open");
    ASSERT_TRUE(journey::WaitUntil([&] { return FocusedTitle() == "加载进度"; })) << "the dialog never had the keys";
    Key(XK_Return);
    Click("btn_ok");  // the done box: no file manager
    const std::string output = OutputFolder() + "short.mp4";
    ASSERT_TRUE(WaitOutput(output));
    EXPECT_EQ(OutputFiles(".mp4"), std::vector<std::string> { output });
    ExpectOnScreenAndRemembered("short.mp4");
    const std::string history = journey::ReadFile(HistoryPath());
    size_t entries = 0;
    for (size_t at = history.find("OutPath="); at != std::string::npos; at = history.find("OutPath=", at + 1))
        ++entries;
    EXPECT_EQ(entries, 1u) << history;
    EXPECT_EQ(history.find("OutPath=\"./"), std::string::npos) << history;
    for (const auto& entry : fs::directory_iterator(m_folder))
        EXPECT_NE(entry.path().extension(), ".mp4") << "an output in the program's working folder";
}
