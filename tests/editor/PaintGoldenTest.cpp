// Whole frames as the headless screen composes them, compared pixel for pixel with pictures kept
// beside this file: pages of the main window (with its shadow) and a translucent layered window
// over an opaque one, at 100 % and 150 %. A changed drawing path must leave every pixel as it was.
// On a difference the frame is written to the folder QUILL_GOLDEN_OUT names, when it is set, to
// be looked at (and, when the change is meant, copied over the kept picture).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "MainWndFixture.h"
#include "OverlayTestSupport.h"
#include "editor/dialogs/OverlayShared.h"
#include "platform/GdiPlus.h"
#include "ui/controls/OptionUI.h"

namespace {

namespace hl = platform::headless;

struct Frame {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB, row by row
};

std::string GoldenPath(const std::string& name)
{
    return std::string(QUILL_SOURCE_DIR) + "/tests/editor/golden/" + name + ".png";
}

Frame CaptureFrame(RECT area)
{
    return Frame { area.right - area.left, area.bottom - area.top, hl::Capture(area) };
}

bool LoadFrame(const std::string& path, Frame* frame)
{
    if (!std::filesystem::exists(path))
        return false;
    Gdiplus::Bitmap picture(AnsiToWide(path).c_str());
    if (picture.GetLastStatus() != Gdiplus::Ok)
        return false;
    frame->width = static_cast<int>(picture.GetWidth());
    frame->height = static_cast<int>(picture.GetHeight());
    frame->pixels.clear();
    for (int y = 0; y < frame->height; ++y)
        for (int x = 0; x < frame->width; ++x) {
            Gdiplus::Color c;
            picture.GetPixel(x, y, &c);
            frame->pixels.push_back(c.GetValue());
        }
    return true;
}

bool SaveFrame(const Frame& frame, const std::string& path)
{
    Gdiplus::Bitmap picture(frame.width, frame.height);
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            picture.SetPixel(x, y, Gdiplus::Color(frame.pixels[static_cast<size_t>(y) * frame.width + x]));
    return SaveOverlayPng(picture, AnsiToWide(path));
}

// Names the first differing pixel and how many differ; empty when the frames are equal.
std::string Difference(const Frame& want, const Frame& got)
{
    if (want.width != got.width || want.height != got.height)
        return "size " + std::to_string(got.width) + "x" + std::to_string(got.height) + ", kept " +
               std::to_string(want.width) + "x" + std::to_string(want.height);
    size_t count = 0, first = 0;
    for (size_t i = 0; i < got.pixels.size(); ++i)
        if (got.pixels[i] != want.pixels[i] && count++ == 0)
            first = i;
    if (count == 0)
        return {};
    char text[160];
    std::snprintf(text, sizeof text, "%zu pixels differ, first at (%d, %d): %08X, kept %08X", count,
                  static_cast<int>(first % got.width), static_cast<int>(first / got.width), got.pixels[first],
                  want.pixels[first]);
    return text;
}

void ExpectGolden(const std::string& name, const Frame& got)
{
    SCOPED_TRACE(name);
    ASSERT_GT(got.width, 0);
    Frame want;
    const bool kept = LoadFrame(GoldenPath(name), &want);
    const std::string difference = kept ? Difference(want, got) : "no kept picture at " + GoldenPath(name);
    if (difference.empty())
        return;
    const char* out = std::getenv("QUILL_GOLDEN_OUT");
    if (!out || !*out) {
        ADD_FAILURE() << difference << " (set QUILL_GOLDEN_OUT to a folder to keep this frame)";
        return;
    }
    const std::string written = std::string(out) + "/" + name + ".png";
    EXPECT_TRUE(SaveFrame(got, written));
    ADD_FAILURE() << difference << "; this frame: " << written;
}

// The window's rectangle with room for its shadow around it.
RECT WithShadow(HWND hwnd)
{
    RECT rc {};
    ::GetWindowRect(hwnd, &rc);
    ::InflateRect(&rc, 12, 12);
    return rc;
}

class MainWndGoldenTest : public MainWndFixture {
protected:
    void ShowPage(const wchar_t* tab)
    {
        auto* option = static_cast<SkinUI::COptionUI*>(Find(tab)->GetInterface(L"Option"));
        ASSERT_NE(option, nullptr);
        option->Selected(true);
        Settle();
    }
};

TEST_F(MainWndGoldenTest, PagesDrawAsKept)
{
    struct Case { const char* name; UINT dpi; const wchar_t* tab; bool home; };
    const Case cases[] = {
        { "home-100", 96, nullptr, true },
        { "cut-100", 96, L"tabVideoCut", false },
        { "cut-150", 144, L"tabVideoCut", false },
        { "merge-150", 144, L"tabmerge", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMainWnd& w = Open(c.dpi);
        if (c.home) {
            w.m_pctnClient->SetVisible(false);
            w.m_pmainwnd->SetVisible(true);
            w.m_pmainkong->SetVisible(true);
        }
        if (c.tab)
            ShowPage(c.tab);
        Settle();
        ExpectGolden(c.name, CaptureFrame(WithShadow(w.GetHWND())));
        TearDown();
    }
}

// A translucent window with the GDI-style calls whose alpha byte the screen reads: fills, borders,
// rounded borders, lines, gradients, text, nine-grid pictures and a colour key of black.
const wchar_t* kLayeredSkin =
    LR"(<Window size="300,200" bktrans="true" roundcorner="8,8">
  <VerticalLayout bkcolor="#C0203040" bordersize="1" bordercolor="#FF1885DD" borderround="8,8" inset="8,8,8,8" childpadding="4">
    <Label text="Layered 文字 text" textcolor="#FFFFFFFF" height="22"/>
    <Label text="Black on grey" textcolor="#FF000000" bkcolor="#FFE0E0E0" bordersize="1" bordercolor="#FF000000" height="22"/>
    <HorizontalLayout height="30" childpadding="4">
      <Control bkcolor="#FF336699" bkcolor2="#FFFFCC00"/>
      <Control bkcolor="#80FF0000" bkcolor2="#00FFFFFF"/>
      <Control bkimage="file='images/zhegai.png' corner='12,12,12,12'"/>
      <Control bordersize="2" bordercolor="#FF00FF00" borderround="10,10"/>
    </HorizontalLayout>
    <Control bkimage="file='images/zheceng.png' corner='0,0,2,2'" bkcolor="#01000000" height="30"/>
    <Label text="Ellipsis in a narrow place, cut at the end" textcolor="#FFFFFF00" endellipsis="true" height="20" width="140"/>
  </VerticalLayout>
</Window>)";

const wchar_t* kGradientBackdropSkin =
    LR"(<Window size="400,300"><VerticalLayout bkcolor="#FF406080" bkcolor2="#FFE0C0A0"/></Window>)";

class LayeredGoldenTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(hl::Use());
        ASSERT_TRUE(InstallLinkedSkins());
        hl::SetMonitors({ { 0, 0, 1920, 1080 } });
    }
    void TearDown() override { hl::SetMonitorDpi(96); }
};

TEST_F(LayeredGoldenTest, TranslucentWindowOverAnotherDrawsAsKept)
{
    const auto none = [](const wchar_t*) -> SkinUI::CControlUI* { return nullptr; };
    for (const UINT dpi : { 96u, 144u }) {
        SCOPED_TRACE(dpi);
        hl::SetMonitorDpi(dpi);
        overlaytest::SkinHost backdrop(kGradientBackdropSkin, none);
        ASSERT_TRUE(backdrop.Open(400 * dpi / 96, 300 * dpi / 96, dpi));
        overlaytest::SkinHost layered(kLayeredSkin, none);
        ASSERT_TRUE(layered.Open(300 * dpi / 96, 200 * dpi / 96, dpi));
        ::SetWindowPos(layered.GetHWND(), HWND_TOP, 40, 30, 0, 0, SWP_NOSIZE);
        layered.Settle();
        ExpectGolden(dpi == 96 ? "layered-100" : "layered-150", CaptureFrame({ 0, 0, 400 * 144 / 96, 300 * 144 / 96 }));
    }
}

}  // namespace
