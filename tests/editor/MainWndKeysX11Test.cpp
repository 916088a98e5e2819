// The main window's fields and buttons under real X key events on a private Xvfb server: what each
// field holds after a sequence of keys, where Tab takes the focus, and what Space does on a button.
// The window lives in a child process (this program again) so that it chooses the X11 display
// from its start.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "EditorTestSupport.h"
#include "base/StringHelpers.h"
#include "editor/dialogs/OverlayShared.h"
#include "editor/mainwnd/MainWnd.h"
#include "ui/controls/OptionUI.h"
#include "ui/core/ContainerUI.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/TabLayoutUI.h"
// After gtest and the framework: X11's macros (None, Bool ...) would clash with their names.
#include "support/XvfbSession.h"
#include "support/FakeInput.h"

namespace {

constexpr int kScreenWidth = 1600, kScreenHeight = 1000;

// Pumps the thread's messages as the program's loop does (the window's Tab goes through its paint
// manager first) until done() holds or the time is up; false when the time ran out.
template <class Done>
bool PumpUntil(Done done, int ms = 30000)
{
    return xvfbtest::PumpUntil(done, ms, &SkinUI::CPaintManagerUI::TranslateMessage);
}

class KeyDriver {
public:
    explicit KeyDriver(CMainWnd& main) : m_main(main) {}
    bool Usable() const { return m_input.Usable(); }

    // Clicks into the control and waits until it has the focus.
    bool ClickInto(SkinUI::CControlUI* control)
    {
        m_input.Click(ControlCentre(control));
        return PumpUntil([&] { return m_main.GetPaintManager().GetFocus() == control; });
    }
    // Types the key names one by one ("BackSpace", "End", "3", "Tab" ...), each seen by the window
    // before the next.
    void Keys(const std::vector<const char*>& names)
    {
        for (const char* name : names)
            m_input.Type(name);
    }
    // Ctrl+A: the whole text of the focused field selected.
    void SelectAll()
    {
        const unsigned int control = XKeysymToKeycode(m_input.display, XK_Control_L);
        m_input.key(m_input.display, control, 1, 0);
        m_input.Type("a");
        m_input.key(m_input.display, control, 0, 0);
    }
    // X input reaches the window in order: once the window has seen Shift go down and up again,
    // every key typed before has been handled.
    bool Barrier()
    {
        const unsigned int shift = XKeysymToKeycode(m_input.display, XK_Shift_L);
        m_input.key(m_input.display, shift, 1, 0);
        XFlush(m_input.display);
        if (!PumpUntil([] { return ::GetKeyState(VK_SHIFT) < 0; }))
            return false;
        m_input.key(m_input.display, shift, 0, 0);
        XFlush(m_input.display);
        return PumpUntil([] { return ::GetKeyState(VK_SHIFT) >= 0; });
    }
    // Lets every event the server has sent reach the window: a round trip through a window
    // message posted after them.
    void Settle()
    {
        XSync(m_input.display, False);
        bool seen = false;
        m_main.PostUiTask([&seen] { seen = true; });
        PumpUntil([&] { return seen; });
    }

    xvfbtest::FakeInput m_input;

private:
    CMainWnd& m_main;
};

void DriveFieldsOnTheServer()
{
    ASSERT_TRUE(InstallLinkedSkins());
    CMainWnd* main = OpenCutPageEditor("keys");
    ASSERT_NE(main, nullptr);
    CMainWnd& w = *main;
    KeyDriver keys(w);
    ASSERT_TRUE(keys.Usable()) << "the XTEST extension is not there";
    keys.Settle();
    w.LayCutOverlay();
    keys.Settle();

    // Crop fields: an emptied field is no value, and the frame follows only complete values.
    {
        SCOPED_TRACE("crop");
        ASSERT_GT(CropCanvasWidth, 400);
        w.m_cutPage.overlays.m_bCropFromEdits = 0;
        const std::pair<SkinUI::CControlUI*, const wchar_t*> start[] = {
            { w.m_pXwidth, L"100" }, { w.m_pYheight, L"50" }, { w.m_pcut_width, L"200" }, { w.m_pcut_height, L"150" } };
        for (const auto& [field, text] : start)
            field->SetText(text);
        ASSERT_TRUE(keys.ClickInto(w.m_pcut_width));  // the caret where the click lands: the field has room
        keys.SelectAll();
        keys.Keys({ "BackSpace" });
        ASSERT_TRUE(keys.Barrier());
        EXPECT_EQ(TextOf(w.m_pXwidth) + L"/" + TextOf(w.m_pYheight) + L"/" + TextOf(w.m_pcut_width) + L"/"
                      + TextOf(w.m_pcut_height),
                  L"100/50//150");
        ASSERT_TRUE(keys.ClickInto(w.m_pcut_width));
        keys.Keys({ "3", "0", "0" });
        ASSERT_TRUE(keys.Barrier());
        EXPECT_EQ(TextOf(w.m_pXwidth) + L"/" + TextOf(w.m_pYheight) + L"/" + TextOf(w.m_pcut_width) + L"/"
                      + TextOf(w.m_pcut_height),
                  L"100/50/300/150");
    }

    // Time fields: a click or Tab selects the text, a new value goes over it, and a full field
    // refuses more digits without losing any.
    struct TimeCase {
        const char* name;
        SkinUI::CControlUI* clicked;
        std::vector<const char*> keys;
        SkinUI::CControlUI* field;
        const wchar_t* want;
    };
    const TimeCase times[] = {
        { "a click selects, the new value goes over it", w.m_pstartmillsecond, { "1", "2", "3" }, w.m_pstartmillsecond, L"123" },
        { "a digit at the end of a full field is refused", w.m_pstartmillsecond, { "End", "9" }, w.m_pstartmillsecond, L"570" },
        { "Home then a digit is refused too", w.m_pstartmillsecond, { "Home", "9" }, w.m_pstartmillsecond, L"570" },
        { "BackSpace at the end, then a digit", w.m_pstartmillsecond, { "End", "BackSpace", "9" }, w.m_pstartmillsecond, L"579" },
        { "Tab selects the next field", w.m_pstartsecound, { "Tab", "4", "4", "4" }, w.m_pstartmillsecond, L"444" },
        { "select all, Delete, digits", w.m_pstartmillsecond, { "End", "ctrl+a", "Delete", "0", "5" }, w.m_pstartmillsecond, L"05" },
    };
    w.m_pOVertHour->SetText(L"00");
    w.m_pOVerMinute->SetText(L"09");
    w.m_pOVersecound->SetText(L"00");
    w.m_pOVermillsecond->SetText(L"000");
    for (const TimeCase& c : times) {
        SCOPED_TRACE(c.name);
        w.m_pstartHour->SetText(L"00");
        w.m_pstartMinute->SetText(L"00");
        w.m_pstartsecound->SetText(L"12");
        w.m_pstartmillsecond->SetText(L"570");
        ASSERT_TRUE(keys.ClickInto(c.clicked));
        for (const char* key : c.keys) {
            if (std::string(key) == "ctrl+a") {
                keys.SelectAll();
                continue;
            }
            keys.Keys({ key });
        }
        SkinUI::CControlUI* focus = w.GetPaintManager().GetFocus();
        const std::string focusName = focus ? WideToUtf8(focus->GetName().GetData()) : "nothing";
        ASSERT_TRUE(keys.Barrier());
        EXPECT_EQ(TextOf(c.field), c.want) << "focus was on " << focusName;
    }

    // A free text field refuses characters past its limit and keeps what was typed before.
    {
        SCOPED_TRACE("watermark text");
        ShowPage(w.m_pWaterTextRich);
        keys.Settle();
        const std::wstring typed(58, L'k');
        w.m_pWaterTextRich->SetText(typed.c_str());
        const RECT pos = w.m_pWaterTextRich->GetPos();
        ASSERT_TRUE(keys.ClickInto(w.m_pWaterTextRich)) << pos.left << "," << pos.top << "," << pos.right << "," << pos.bottom
            << " visible " << w.m_pWaterTextRich->IsVisible();
        keys.Keys({ "End", "a", "b", "c", "d", "e" });
        ASSERT_TRUE(keys.Barrier());
        EXPECT_EQ(TextOf(w.m_pWaterTextRich), typed + L"ab");
    }

    // Tab leaves the subtitle text for the next control and types nothing into it.
    {
        SCOPED_TRACE("subtitle text");
        ShowPage(w.m_psubtitleText);
        keys.Settle();
        w.m_psubtitleText->SetText(L"hello");
        ASSERT_TRUE(keys.ClickInto(w.m_psubtitleText));
        keys.Keys({ "Tab" });
        ASSERT_TRUE(keys.Barrier());
        EXPECT_EQ(TextOf(w.m_psubtitleText), L"hello");
        EXPECT_NE(w.GetPaintManager().GetFocus(), w.m_psubtitleText);
    }

    // A focused button shows a ring against its fill, and Space presses it.
    {
        SCOPED_TRACE("buttons");
        ShowPage(w.m_pVideoCutShow);
        keys.Settle();
        SkinUI::CControlUI* primary = w.GetPaintManager().FindControl(L"CutVideo");
        ASSERT_NE(primary, nullptr);
        ASSERT_TRUE(keys.ClickInto(w.m_pcut_height));
        for (int i = 0; i < 80 && w.GetPaintManager().GetFocus() != primary; ++i)
            keys.Keys({ "Tab" }), keys.Barrier();
        ASSERT_EQ(w.GetPaintManager().GetFocus(), primary) << "Tab never reached the export button";
        ::setenv("DISPLAY", std::getenv("DISPLAY"), 1);
        xvfbtest::ScreenShot screen;
        ASSERT_TRUE(screen.Connected());
        RECT window {};
        ::GetWindowRect(w.GetHWND(), &window);
        const RECT pos = primary->GetPos();
        const int midY = window.top + (pos.top + pos.bottom) / 2;
        unsigned long ring = 0, fill = 0;
        const bool shows = PumpUntil([&] {
            if (!screen.Grab(kScreenWidth, kScreenHeight))
                return false;
            ring = screen.Rgb(window.left + pos.left + 1, midY);
            fill = screen.Rgb(window.left + pos.left + 8, midY);
            return fill == 0x3D8BFD && ring != fill;
        });
        EXPECT_TRUE(shows) << std::hex << "ring " << ring << " on fill " << fill;
        const int red = static_cast<int>((ring >> 16) & 0xFF), blue = static_cast<int>(ring & 0xFF);
        EXPECT_GT(std::abs(red - 0x3D) + std::abs(blue - 0xFD), 120) << std::hex << "ring " << ring;
        screen.Close();

        SkinUI::CControlUI* play = w.GetPaintManager().FindControl(L"btnPlay");
        ASSERT_NE(play, nullptr);
        for (int i = 0; i < 80 && w.GetPaintManager().GetFocus() != play; ++i)
            keys.Keys({ "Tab" }), keys.Barrier();
        ASSERT_EQ(w.GetPaintManager().GetFocus(), play) << "Tab never reached the play button";
        keys.Keys({ "space" });
        ASSERT_TRUE(keys.Barrier());
        EXPECT_TRUE(w.m_pbtnPause->IsVisible()) << "Space did not press the play button";
    }

    ::DestroyWindow(w.GetHWND());  // its task queue goes with it: nothing more to settle
    if (main->WaitForWorkers(60000))
        delete main;
}

}  // namespace

TEST(MainWndKeysX11, FieldsAndButtonsUnderRealKeys)
{
    if (std::getenv("QUILL_KEYS_X11_CHILD")) {
        ::setenv("QUILL_BACKEND", "x11", 1);
        DriveFieldsOnTheServer();
        return;
    }
    if (!xvfbtest::XvfbInstalled())
        GTEST_SKIP() << "Xvfb is not installed";
    xvfbtest::XvfbSession server(650, 900, "1600x1000x24");
    ASSERT_GE(server.Number(), 0) << "Xvfb did not start";
    int status = -1;
    const std::string home = EditorScratchFolder();
    ASSERT_TRUE(server.RunSelf("MainWndKeysX11.FieldsAndButtonsUnderRealKeys",
                               { "QUILL_KEYS_X11_CHILD=1", "HOME=" + home, "TMPDIR=" + home,
                                 "XDG_DATA_HOME=" + home + "/data" },
                               status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the window side failed; status " << status;
}
