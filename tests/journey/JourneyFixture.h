#pragma once
// A user's journey through the real program: build/bin/Quillmoor started as a child process on a
// private Xvfb screen (1600x1000, 100 %) with openbox, in a brand-new home (no ~/.local, no XDG
// variables, TMPDIR inside the test's folder), driven only by X input (XTEST) at the places a user
// would click. Those places come from the program's own dump of its visible named controls
// (QUILL_CONTROL_RECTS, see ui/core/ControlRectDump.h); file choosers are the real zenity dialogs,
// answered by typing the path as a user would. Every wait is for a condition, with a generous
// deadline.

#include <gtest/gtest.h>

#include "media/MediaTestSupport.h"
#include "platform/WinUser.h"
// X11 after the framework's headers: its macros clash with their names.
#include "support/XvfbSession.h"
#include "support/ChildProcesses.h"
#include "support/FakeInput.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <sys/prctl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

namespace journey {

namespace fs = std::filesystem;

// One visible window of the program as it last dumped it.
struct WindowDump {
    std::string title;
    RECT frame {};
    std::multimap<std::string, RECT> controls;  // a list's rows repeat their names
};

inline POINT Centre(const RECT& rect)
{
    return { (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2 };
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

using testprocs::ChildrenOf;

template <class Done>
bool WaitUntil(Done done, int ms = 60000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

class Journey : public ::testing::Test {
protected:
    static constexpr int kScreenWidth = 1600, kScreenHeight = 1000;

    void SetUp() override
    {
        if (!xvfbtest::XvfbInstalled() || !xvfbtest::Exists("/usr/bin/openbox"))
            GTEST_SKIP() << "Xvfb and openbox are needed";
        // The encoders the program leaves behind come to us, where the quit journey looks for them.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_folder = mediatest::Folder() + name + "/";
        m_home = m_folder + "home";
        m_rects = m_folder + "rects";
        fs::create_directories(m_home);
        fs::create_directories(m_folder + "tmp");
        fs::create_directories(m_rects);
        m_server = std::make_unique<xvfbtest::XvfbSession>(100, 400, "1600x1000x24");
        ASSERT_GE(m_server->Number(), 0) << "no Xvfb display";
        setenv("DISPLAY", m_server->Name().c_str(), 1);
        // The program's windows come and go while the test walks the server's tree: a query on
        // one that went fails and is passed over instead of ending the test.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        m_input = std::make_unique<xvfbtest::FakeInput>();
        ASSERT_TRUE(m_input->Usable()) << "XTEST is needed";
        m_windowManager = xvfbtest::Spawn({ "openbox", "--sm-disable" }, {}, true, true);
        const Atom managerSelection = XInternAtom(m_input->display, "WM_S0", False);
        ASSERT_TRUE(WaitUntil([&] { return XGetSelectionOwner(m_input->display, managerSelection) != 0; }))
            << "openbox did not take the screen";
    }

    void TearDown() override
    {
        if (HasFailure())
            Report();
        EndProcess(m_program);
        // What the program left behind came to us: its encoders and dialogs.
        for (const char* command : { "ffmpeg", "zenity" })
            for (pid_t left : ChildrenOf(getpid(), command))
                EndProcess(left);
        m_input.reset();
        xvfbtest::End(m_windowManager);
        m_server.reset();
    }

    // Starts the program as a user would, in the fresh home; `encoderFolder`, when given, comes
    // first on PATH (an "ffmpeg" of the test's own there, or the desktop's commands), and `extra`
    // entries ("NAME=value") join its environment.
    void StartProgram(const std::string& encoderFolder = {}, const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            const std::string key = entry.substr(0, entry.find('='));
            if (key.rfind("XDG_", 0) == 0 || key.rfind("QUILL_", 0) == 0 || key == "HOME" || key == "TMPDIR"
                || key == "DISPLAY" || key == "PATH")
                continue;
            env.push_back(entry);
        }
        const char* path = std::getenv("PATH");
        env.push_back("PATH=" + (encoderFolder.empty() ? "" : encoderFolder + ":") + (path ? path : "/usr/bin:/bin"));
        env.push_back("HOME=" + m_home);
        // The file chooser opens in the working folder, not in its list of recent files: in a new
        // home that list is empty, and when it has been read (late, on a busy machine) the chooser
        // empties its location field, and the path being typed into it is lost.
        fs::create_directories(m_home + "/.config/glib-2.0/settings");
        std::ofstream(m_home + "/.config/glib-2.0/settings/keyfile") << "[org/gtk/settings/file-chooser]\n"
                                                                        "startup-mode='cwd'\n";
        env.push_back("GSETTINGS_BACKEND=keyfile");
        env.push_back("TMPDIR=" + m_folder + "tmp");
        env.push_back("DISPLAY=" + m_server->Name());
        env.push_back("QUILL_CONTROL_RECTS=" + m_rects);
        env.insert(env.end(), extra.begin(), extra.end());
        const std::string program = std::string(QUILL_BINARY_DIR) + "/bin/Quillmoor";
        std::vector<char*> argv { const_cast<char*>(program.c_str()), nullptr };
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = m_folder + "program.log";
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawn_file_actions_addchdir_np(&actions, m_folder.c_str());
        const int rc = posix_spawn(&m_program, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(rc, 0) << "cannot start " << program;
        WaitControl("VideoCut");
    }

    std::vector<WindowDump> Windows() const
    {
        std::vector<WindowDump> windows;
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(m_rects, ignored)) {
            if (entry.path().extension() != ".rects")
                continue;
            std::istringstream lines(ReadFile(entry.path()));
            WindowDump window;
            std::string line;
            while (std::getline(lines, line)) {
                const size_t tab = line.rfind('\t');
                if (tab == std::string::npos)
                    continue;
                RECT rect {};
                std::istringstream(line.substr(tab + 1)) >> rect.left >> rect.top >> rect.right >> rect.bottom;
                const std::string name = line.substr(0, tab);
                if (name.rfind("window\t", 0) == 0) {
                    window.title = name.substr(7);
                    window.frame = rect;
                } else {
                    window.controls.emplace(name, rect);
                }
            }
            windows.push_back(std::move(window));
        }
        return windows;
    }

    // The text a visible named control shows, as the program last dumped it; empty while none shows.
    std::string ControlText(const std::string& name) const
    {
        const std::string key = "text\t" + name + '\t';
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(m_rects, ignored)) {
            if (entry.path().extension() != ".rects")
                continue;
            std::istringstream lines(ReadFile(entry.path()));
            for (std::string line; std::getline(lines, line);)
                if (line.rfind(key, 0) == 0)
                    return line.substr(key.size());
        }
        return {};
    }

    bool FindControl(const std::string& name, RECT& rect) const
    {
        for (const WindowDump& window : Windows()) {
            const auto found = window.controls.find(name);
            if (found != window.controls.end() && !::IsRectEmpty(&found->second)) {
                rect = found->second;
                return true;
            }
        }
        return false;
    }

    // How many visible controls of the program are named `name`.
    int CountNamed(const std::string& name) const
    {
        int count = 0;
        for (const WindowDump& window : Windows())
            count += static_cast<int>(window.controls.count(name));
        return count;
    }

    // True when the named control shows a picture (many colours), not just its background: a row
    // of a list that names none of its parts.
    bool ShowsPicture(const std::string& name) const { return ColoursIn(name).size() > 8; }

    // True when the named control shows the skin's accent blue (a ticked box, a chosen option).
    bool ShowsAccent(const std::string& name) const
    {
        const std::set<unsigned long> colours = ColoursIn(name);
        return std::any_of(colours.begin(), colours.end(), [](unsigned long rgb) {
            const unsigned long red = rgb >> 16, green = (rgb >> 8) & 0xFF, blue = rgb & 0xFF;
            return blue > 200 && red < 100 && green > 90 && green < 170;
        });
    }

    std::set<unsigned long> ColoursIn(const std::string& name) const
    {
        std::set<unsigned long> colours;
        RECT rect {};
        xvfbtest::ScreenShot screen;
        if (!FindControl(name, rect) || !screen.Connected() || !screen.Grab(kScreenWidth, kScreenHeight))
            return colours;
        for (int y = rect.top + 1; y < rect.bottom - 1; y += 2)
            for (int x = rect.left + 1; x < rect.right - 1; x += 2)
                colours.insert(screen.Rgb(x, y));
        return colours;
    }

    // Where the named control is once it shows; an empty rectangle (and a failure) when it never does.
    RECT WaitControl(const std::string& name, int ms = 60000)
    {
        RECT rect {};
        if (HasFailure())
            return rect;  // one failed step is enough: the journey stops there
        EXPECT_TRUE(WaitUntil([&] { return FindControl(name, rect); }, ms)) << "\"" << name << "\" never showed";
        return rect;
    }

    void Click(POINT at)
    {
        m_input->MoveTo(at);
        m_input->Press(true);
        m_input->Press(false);
    }

    void Click(const std::string& name)
    {
        const RECT rect = WaitControl(name);
        if (!::IsRectEmpty(&rect))
            Click(Centre(rect));
    }

    // Clicks the named control until `done` holds, as a user clicks again when the first click
    // only brought the window to the front or came before the control took the mouse.
    template <class Done>
    void ClickUntil(const std::string& name, Done done, const std::string& expected)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (HasFailure())
                return;
            Click(name);
            if (WaitUntil(done, 5000))
                return;
        }
        ADD_FAILURE() << "clicking \"" << name << "\" never brought " << expected;
    }

    // Clicks the named control until it no longer shows, as a user clicks a dialog's button again
    // when the first click came before the dialog took the mouse (a busy desktop maps it late).
    void ClickAway(const std::string& name)
    {
        RECT rect = WaitControl(name);
        for (int attempt = 0; attempt < 5 && !HasFailure(); ++attempt) {
            if (!FindControl(name, rect))
                return;
            Click(Centre(rect));
            if (WaitUntil([&] { return !FindControl(name, rect); }, 5000))
                return;
        }
        if (!HasFailure())
            ADD_FAILURE() << "clicking \"" << name << "\" never closed its window";
    }

    void ClickFor(const std::string& name, const std::string& shows)
    {
        RECT rect {};
        ClickUntil(name, [&] { return FindControl(shows, rect); }, "\"" + shows + "\"");
    }

    // Presses at `from`, moves in steps to `to` and lets go, as a hand drags.
    void Drag(POINT from, POINT to)
    {
        m_input->MoveTo(from);
        m_input->Press(true);
        for (int step = 1; step <= 8; ++step) {
            m_input->MoveTo({ from.x + (to.x - from.x) * step / 8, from.y + (to.y - from.y) * step / 8 });
            XSync(m_input->display, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(15));  // a hand's pace, not a wait
        }
        m_input->Press(false);
    }

    void Key(KeySym sym, bool shift = false, bool control = false)
    {
        const unsigned int code = XKeysymToKeycode(m_input->display, sym);
        const unsigned int shiftCode = XKeysymToKeycode(m_input->display, XK_Shift_L);
        const unsigned int controlCode = XKeysymToKeycode(m_input->display, XK_Control_L);
        if (shift)
            m_input->key(m_input->display, shiftCode, 1, 0);
        if (control)
            m_input->key(m_input->display, controlCode, 1, 0);
        m_input->key(m_input->display, code, 1, 0);
        m_input->key(m_input->display, code, 0, 0);
        XSync(m_input->display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(15));  // a hand's pace, not a wait
        if (control)
            m_input->key(m_input->display, controlCode, 0, 0);
        if (shift)
            m_input->key(m_input->display, shiftCode, 0, 0);
        XSync(m_input->display, False);
    }

    void Type(const std::string& text)
    {
        for (char c : text) {
            const std::string single(1, c);
            KeySym sym = XStringToKeysym(single.c_str());
            if (c == '/') sym = XK_slash;
            if (c == '.') sym = XK_period;
            if (c == '-') sym = XK_minus;
            if (c == '_') sym = XK_underscore;
            if (c == ' ') sym = XK_space;
            const KeyCode code = XKeysymToKeycode(m_input->display, sym);
            Key(sym, XkbKeycodeToKeysym(m_input->display, code, 0, 0) != sym);
        }
    }

    // Replaces what the named field holds as a user does: a click into it, and once the field
    // shows its whole text selected (a one-line field entered by a click offers it to be typed
    // over), the new text, which takes the selection's place. The window manager holds a click
    // until it has dealt with it, so keys pressed at once may reach the program before the click,
    // in the field that had the focus; and a second click into a field that has the focus only
    // places the caret.
    void TypeInto(const std::string& name, const std::string& text)
    {
        Click(name);
        if (HasFailure())
            return;
        ASSERT_TRUE(WaitUntil([&] { return ShowsAccent(name); })) << "\"" << name << "\" never took the focus";
        Type(text);
        ASSERT_TRUE(WaitUntil([&] { return !ShowsAccent(name); })) << "\"" << name << "\" never took " << text;
    }

    // The clear colour at (x, y) of the first picture of `path` (see mediatest::ColourName).
    static std::string FirstFrameColourAt(const std::string& path, int x, int y)
    {
        mediatest::Rgb colour;
        return mediatest::PixelAt(mediatest::Wide(path), x, y, colour) ? mediatest::ColourName(colour) : "unreadable";
    }

    // A property of the top-level window that has the keyboard focus, as its bytes (for a 32-bit
    // property, longs); empty when there is none.
    std::string FocusedProperty(const char* name, Atom type)
    {
        Display* display = m_input->display;
        const Atom property = XInternAtom(display, name, False);
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        while (focus != 0 && focus != PointerRoot) {
            Atom actual = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display, focus, property, 0, 1024, False, type, &actual, &format, &count, &after,
                                   &data) == Success
                && data) {
                const size_t unit = format == 32 ? sizeof(long) : format / 8;
                const std::string value(reinterpret_cast<char*>(data), count * unit);
                XFree(data);
                return value;
            }
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned int childCount = 0;
            if (!XQueryTree(display, focus, &root, &parent, &children, &childCount))
                break;
            if (children)
                XFree(children);
            focus = parent == root ? 0 : parent;
        }
        return {};
    }

    // How many windows of the program the server shows exactly at `frame` (screen coordinates):
    // mapped and, under the window manager, framed and placed where the program put them. A press
    // meant for a window lands on whatever lies below until it is.
    int ServerShowsAt(const RECT& frame) const
    {
        int shown = 0;
        Display* display = m_input->display;
        const ::Window rootWindow = DefaultRootWindow(display);
        std::vector<::Window> windows { rootWindow };
        for (size_t i = 0; i < windows.size(); ++i) {
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (XQueryTree(display, windows[i], &root, &parent, &children, &count) && children) {
                windows.insert(windows.end(), children, children + count);
                XFree(children);
            }
        }
        for (::Window w : windows) {
            XClassHint hint {};
            if (!XGetClassHint(display, w, &hint))
                continue;
            const bool ours = hint.res_name && std::string(hint.res_name) == "Quillmoor";
            XFree(hint.res_name);
            XFree(hint.res_class);
            XWindowAttributes attributes {};
            int x = 0, y = 0;
            ::Window child = 0;
            if (!ours || !XGetWindowAttributes(display, w, &attributes) || attributes.map_state != IsViewable
                || !XTranslateCoordinates(display, w, rootWindow, 0, 0, &x, &y, &child))
                continue;
            if (x == frame.left && y == frame.top && x + attributes.width == frame.right && y + attributes.height == frame.bottom)
                ++shown;
        }
        return shown;
    }

    // The title (_NET_WM_NAME, UTF-8) of the top-level window that has the keyboard focus.
    std::string FocusedTitle()
    {
        return FocusedProperty("_NET_WM_NAME", XInternAtom(m_input->display, "UTF8_STRING", False));
    }

    // The process that shows the top-level window with the keyboard focus, or 0.
    pid_t FocusedProcess()
    {
        const std::string pid = FocusedProperty("_NET_WM_PID", XA_CARDINAL);
        return pid.size() >= sizeof(long) ? static_cast<pid_t>(*reinterpret_cast<const long*>(pid.data())) : 0;
    }

    // Answers the program's open-file dialog (real zenity) as a user does: once it has the
    // keyboard, Ctrl+L puts the caret in its location field (selecting what is there), the path is
    // typed at a hand's pace and Enter pressed. GTK shows that field a moment after the key, and
    // keys that come before it are lost, so a dialog still there after Enter is tried again. A path
    // the dialog could not take brings up a message of its own (untitled, with the keyboard): that
    // is answered as soon as it shows, not after the dialog's time for a path has run out.
    void ChooseFile(const std::string& path)
    {
        const DesktopDialog dialog = WaitDesktopDialog();
        const auto ownMessage = [&] { return FocusedProcess() == dialog.pid && FocusedTitle() != dialog.title; };
        for (int attempt = 0; attempt < 8 && !dialog.Gone(m_program); ++attempt) {
            const bool ready = WaitUntil(
                [&] { return FocusedTitle() == dialog.title || ownMessage() || dialog.Gone(m_program); }, 10000);
            if (dialog.Gone(m_program))
                break;
            if (!ready || ownMessage()) {
                // A message of the dialog's own (a path it could not show) is in front; a dialog
                // that a busy desktop has not brought up yet is waited for, never sent away.
                const std::string focused = FocusedTitle();
                const bool own = ownMessage();
                m_dialogSteps += "attempt " + std::to_string(attempt) + ": the keyboard is on \"" + focused + "\""
                    + (own ? ", the dialog's own: Escape\n" : "\n");
                if (own)
                    Key(XK_Escape);
                continue;
            }
            m_dialogSteps += "attempt " + std::to_string(attempt) + ": typed " + path + "\n";
            Key(XK_l, false, true);
            Type(path);
            // An Enter right behind the typing was nearly always taken by the location field while
            // it still completed the path, and the dialog stayed (ten seconds lost a dialog): a
            // hand's pause over the typed path first. A dialog still there is tried again below.
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            Key(XK_Return);
            // Typed again only once a busy dialog has had time for the Enter, or has said it could
            // not take the path: keys typed while it still takes the path would garble it.
            WaitUntil([&] { return dialog.Gone(m_program) || ownMessage(); }, 10000);
        }
        // A busy desktop may take a while over the last Enter.
        ASSERT_TRUE(WaitUntil([&] { return dialog.Gone(m_program); }, 30000))
            << "the file dialog did not take " << path;
    }

    // Answers the program's exit question (its own box) with "确定"; true once it was clicked.
    bool AnswerQuestion()
    {
        RECT found {};
        if (!WaitUntil([&] { return FindControl("question", found); }))
            return false;
        Click("btn_ok");
        return true;
    }

    struct DesktopDialog {
        pid_t pid = 0;
        std::string title;
        bool Gone(pid_t program) const
        {
            const std::vector<pid_t> dialogs = ChildrenOf(program, "zenity");
            return std::find(dialogs.begin(), dialogs.end(), pid) == dialogs.end();
        }
    };

    // The desktop dialog (zenity) the program shows, once it runs.
    DesktopDialog WaitDesktopDialog()
    {
        DesktopDialog dialog;
        if (HasFailure())
            return dialog;
        // A process just made zenity has its new name a moment before its arguments: until they
        // are there its command line reads empty, and the dialog would be taken for one untitled.
        std::string commandLine;
        EXPECT_TRUE(WaitUntil([&] {
            const std::vector<pid_t> found = ChildrenOf(m_program, "zenity");
            dialog.pid = found.empty() ? 0 : found.front();
            commandLine = dialog.pid ? ReadFile("/proc/" + std::to_string(dialog.pid) + "/cmdline") : std::string();
            return !commandLine.empty();
        })) << "no desktop dialog came up";
        std::istringstream arguments(commandLine);
        for (std::string argument; std::getline(arguments, argument, '\0');)
            if (argument.rfind("--title=", 0) == 0)
                dialog.title = argument.substr(8);
        return dialog;
    }

    // Opens a page from the start screen and loads `file` with the page's add button.
    void OpenPage(const std::string& card, const std::string& addButton, const std::string& file)
    {
        ClickFor(card, addButton);  // the first click may come while the new window is still placed
        Click(addButton);
        ChooseFile(file);
    }

    // Confirms the export dialog and, where the program asks whether to open the result, says no
    // ("取消" is the box's "btn_ok"; "打开" its "btn_cancel").
    void ConfirmExport(bool answersCompletion = true)
    {
        Click("Open");
        if (answersCompletion)
            Click("btn_ok");
    }

    // True once `path` exists and no encoder of the program runs any more.
    // A job's output appears under its name only when whole, and a job of several encoder runs
    // has moments with none running: the output is there once it reads as media with no encoder
    // left.
    bool WaitOutput(const std::string& path)
    {
        return WaitUntil([&] {
            std::error_code error;
            const auto size = fs::file_size(path, error);
            return !error && size > 0 && ChildrenOf(m_program, "ffmpeg").empty()
                && mediatest::Probe(mediatest::Wide(path)).opened;
        });
    }

    // The files in the output folder whose names end with `ending`.
    std::vector<std::string> OutputFiles(const std::string& ending = {}) const
    {
        std::vector<std::string> found;
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(OutputFolder(), ignored)) {
            const std::string path = entry.path().string();
            if (path.size() >= ending.size() && path.compare(path.size() - ending.size(), ending.size(), ending) == 0)
                found.push_back(path);
        }
        return found;
    }

    std::string OutputFolder() const { return m_home + "/Desktop/Tessaly/"; }
    std::string HistoryPath() const { return m_home + "/.local/share/Quillmoor/Config/History.xml"; }

    // What a user cares about after any journey: every window of the program on the screen, and
    // the history naming the export when `historyNames` is set.
    void ExpectOnScreenAndRemembered(const std::string& historyNames = {})
    {
        const std::vector<WindowDump> windows = Windows();
        EXPECT_FALSE(windows.empty()) << "no window of the program is mapped";
        for (const WindowDump& window : windows) {
            SCOPED_TRACE(window.title);
            EXPECT_GE(window.frame.left, 0);
            EXPECT_GE(window.frame.top, 0);
            EXPECT_LE(window.frame.right, kScreenWidth);
            EXPECT_LE(window.frame.bottom, kScreenHeight);
        }
        if (historyNames.empty())
            return;
        EXPECT_TRUE(WaitUntil([&] { return ReadFile(HistoryPath()).find(historyNames) != std::string::npos; }, 10000))
            << HistoryPath() << " does not name " << historyNames;
    }

    // What the program showed and said, for a failed journey.
    void Report() const
    {
        for (const WindowDump& window : Windows()) {
            std::string names;
            for (const auto& [name, rect] : window.controls)
                names += name + " ";
            std::fprintf(stderr, "window \"%s\" (%d,%d)-(%d,%d): %s\n", window.title.c_str(), int(window.frame.left),
                         int(window.frame.top), int(window.frame.right), int(window.frame.bottom), names.c_str());
        }
        for (const std::string& file : OutputFiles())
            std::fprintf(stderr, "output: %s\n", file.c_str());
        std::fprintf(stderr, "file dialog steps:\n%s", m_dialogSteps.c_str());
        std::fprintf(stderr, "program log:\n%s\n", ReadFile(m_folder + "program.log").c_str());
    }

    // Ends a process this test started (or that was left to it): politely, then by force.
    static void EndProcess(pid_t& pid)
    {
        xvfbtest::End(pid);
        pid = -1;
    }
    static void EndProcess(pid_t&& pid) { EndProcess(pid); }

    std::string m_folder, m_home, m_rects;
    std::string m_dialogSteps;  // what the file dialogs were answered, for a failed journey's report
    std::unique_ptr<xvfbtest::XvfbSession> m_server;
    std::unique_ptr<xvfbtest::FakeInput> m_input;
    pid_t m_windowManager = -1;
    pid_t m_program = -1;
};

}  // namespace journey
