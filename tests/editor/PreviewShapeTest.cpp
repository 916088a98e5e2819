// The preview's picture has the shape of what is exported. A picture stored on its side with a
// rotation in its metadata, as every phone recording held upright is, shows upright in its own
// shape on the cut and watermark pages, exactly where the crop frame and the watermark box lie,
// and the crop the frame marks on screen is what the export cuts out. The adjust page's preview,
// turned and given an aspect, has the shape of the file the export makes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "PageCommandsFixture.h"
#include "editor/dialogs/OverlayShared.h"
#include "editor/mainwnd/ClipSubPage.h"
#include "media/PlayerUI.h"
#include "ui/controls/ComboUI.h"
#include "ui/controls/OptionUI.h"
#include "ui/controls/RichEditUI.h"

namespace hl = platform::headless;

namespace {

constexpr int kPlayerMs = 60000;

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// A still picture of twelve bright colours in a 4 x 3 grid, stored on its side: the metadata asks
// players to show it turned by `turn` degrees. Nothing in it is black, so the preview's bars show.
std::wstring SidewaysClip(int turn)
{
    std::string grid = "color=c=0xFF2020:size=320x240:rate=25";
    const char* const colours[] = { "0x20FF20", "0x2020FF", "0xFFFF20", "0x20FFFF", "0xFF20FF", "0xFFFFFF",
                                    "0xFF8020", "0x8020FF", "0x80FF80", "0xFF80C0", "0x808080" };
    for (int cell = 1; cell < 12; ++cell)
        grid += ",drawbox=x=" + std::to_string(cell % 4 * 80) + ":y=" + std::to_string(cell / 4 * 80)
            + ":w=80:h=80:color=" + colours[cell - 1] + ":t=fill";
    const std::wstring stored = incoming::MakeMedia("grid.mp4", "-f lavfi -i " + grid + " -t 2" + incoming::kH264);
    if (stored.empty())
        return {};
    return incoming::MakeMedia("grid turned " + std::to_string(turn) + ".mp4",
                               "-i '" + WideToUtf8(stored) + "' -c copy -metadata:s:v:0 rotate=" + std::to_string(turn));
}

// The first picture of a file as the encoder shows it (turned upright), scaled to width x height.
std::vector<Rgb> DecodedPicture(const std::wstring& path, int width, int height)
{
    std::string quoted;
    for (char c : WideToUtf8(path))
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    const std::string command = "ffmpeg -nostdin -loglevel error -i '" + quoted + "' -frames:v 1 -s "
        + std::to_string(width) + "x" + std::to_string(height) + " -f rawvideo -pix_fmt rgb24 - 2>/dev/null";
    std::vector<unsigned char> bytes(static_cast<size_t>(width) * height * 3);
    FILE* pipe = ::popen(command.c_str(), "r");
    const size_t read = pipe ? std::fread(bytes.data(), 1, bytes.size(), pipe) : 0;
    if (pipe)
        ::pclose(pipe);
    std::vector<Rgb> out;
    if (read != bytes.size())
        return out;
    for (size_t i = 0; i < bytes.size(); i += 3)
        out.push_back({ bytes[i], bytes[i + 1], bytes[i + 2] });
    return out;
}

std::vector<Rgb> ScreenPicture(const RECT& area)
{
    std::vector<Rgb> out;
    for (uint32_t pixel : hl::Capture(area))
        out.push_back({ static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
                        static_cast<int>(pixel & 0xFF) });
    return out;
}

// The share (in per mille) of the pixels of `a` that have no pixel of like colour in `b` within two
// pixels of their place: the preview's scaling and the encoder's round the seams between colours
// apart by a pixel or two, while a picture shifted, stretched or turned by a part of a colour cell
// leaves whole stripes without a match.
int UnmatchedPerMille(const std::vector<Rgb>& a, const std::vector<Rgb>& b, int width, int height)
{
    constexpr int kReach = 2, kLike = 48;
    if (a.size() != b.size() || a.size() != static_cast<size_t>(width) * height || a.empty())
        return 1000;
    const auto like = [](const Rgb& p, const Rgb& q) {
        return std::abs(p.r - q.r) < kLike && std::abs(p.g - q.g) < kLike && std::abs(p.b - q.b) < kLike;
    };
    long unmatched = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            bool found = false;
            for (int dy = -kReach; dy <= kReach && !found; ++dy)
                for (int dx = -kReach; dx <= kReach && !found; ++dx) {
                    const int qx = x + dx, qy = y + dy;
                    found = qx >= 0 && qy >= 0 && qx < width && qy < height
                        && like(a[static_cast<size_t>(y) * width + x], b[static_cast<size_t>(qy) * width + qx]);
                }
            unmatched += !found;
        }
    return static_cast<int>(unmatched * 1000 / (static_cast<long>(width) * height));
}

RECT ScreenRectOf(CMainWnd& w, SkinUI::CControlUI* control)
{
    RECT rc = control->GetPos();
    POINT corner { rc.left, rc.top };
    ::ClientToScreen(w.GetHWND(), &corner);
    return { corner.x, corner.y, corner.x + rc.right - rc.left, corner.y + rc.bottom - rc.top };
}

// Where the preview's picture lies on the screen: the box of what is not black in the player.
RECT PictureBox(const RECT& player)
{
    const std::vector<uint32_t> pixels = hl::Capture(player);
    const int width = player.right - player.left, height = player.bottom - player.top;
    RECT box { width, height, 0, 0 };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
            if (((p >> 16) & 0xFF) < 40 && ((p >> 8) & 0xFF) < 40 && (p & 0xFF) < 40)
                continue;
            box = { std::min<LONG>(box.left, x), std::min<LONG>(box.top, y), std::max<LONG>(box.right, x + 1),
                    std::max<LONG>(box.bottom, y + 1) };
        }
    return { player.left + box.left, player.top + box.top, player.left + box.right, player.top + box.bottom };
}

// The width over height a file's first picture is shown at, its sample aspect taken in.
double DisplayAspect(const std::string& path)
{
    const std::string command = "ffprobe -v error -select_streams v:0 -show_entries stream=width,height,sample_aspect_ratio "
                                "-of csv=p=0 '" + path + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    int width = 0, height = 0, sarNum = 1, sarDen = 1;
    const int read = pipe ? std::fscanf(pipe, "%d,%d,%d:%d", &width, &height, &sarNum, &sarDen) : 0;
    if (pipe)
        ::pclose(pipe);
    if (read < 2 || height <= 0)
        return 0;
    if (read < 4 || sarNum <= 0 || sarDen <= 0)
        sarNum = sarDen = 1;
    return static_cast<double>(width) * sarNum / sarDen / height;
}

std::string Describe(const RECT& rc)
{
    return std::to_string(rc.left) + "," + std::to_string(rc.top) + " " + std::to_string(rc.right - rc.left) + "x"
        + std::to_string(rc.bottom - rc.top);
}

void ExpectSameRect(const RECT& shown, const RECT& overlay)
{
    EXPECT_NEAR(shown.left, overlay.left, 1) << "picture " << Describe(shown) << ", overlay " << Describe(overlay);
    EXPECT_NEAR(shown.top, overlay.top, 1) << "picture " << Describe(shown) << ", overlay " << Describe(overlay);
    EXPECT_NEAR(shown.right, overlay.right, 1) << "picture " << Describe(shown) << ", overlay " << Describe(overlay);
    EXPECT_NEAR(shown.bottom, overlay.bottom, 1) << "picture " << Describe(shown) << ", overlay " << Describe(overlay);
}

class PreviewShape : public pagecmd::PageCommandsFixture {
protected:
    // A feature page as its tab shows it: the home page's strip of other tools goes with the home page.
    void ShowPage(SkinUI::CControlUI* tab, SkinUI::CControlUI* control)
    {
        incoming::Select(tab);
        incoming::ShowPageOf(*window, control);
        window->m_pmainkong->SetVisible(false);
        hl::PumpMessages();
    }
    CAVPlayer& PlayerOf(SkinUI::CControlUI* control) { return dynamic_cast<CPlayerUI*>(control)->Player(); }
    // Types a field's new text as the keyboard does: select it all, then the digits one by one.
    void Type(SkinUI::CControlUI* field, const std::wstring& digits)
    {
        field->SetFocus();
        static_cast<SkinUI::CRichEditUI*>(field->GetInterface(L"RichEdit"))->SetSelAll();
        for (wchar_t key : digits)
            ::SendMessage(window->GetHWND(), WM_CHAR, key, 0);
        ASSERT_EQ(std::wstring(field->GetText().GetData()), digits);
    }
    // Waits until the player has shown a few pictures more than `before`, then for the paint of the latest.
    bool Showing(SkinUI::CControlUI* control, uint64_t before)
    {
        CAVPlayer& player = PlayerOf(control);
        const bool shown = incoming::PumpUntil([&] { return player.Frames()->FramesPublished() >= before + 3; }, kPlayerMs);
        player.PausePlayback();  // a still picture: nothing changes while it is read
        return shown && incoming::PumpUntil([&] { return !player.IsPlaybackActive(); }, kPlayerMs)
            && (::UpdateWindow(window->GetHWND()), hl::PumpMessages(), true);
    }
};

}  // namespace

TEST_F(PreviewShape, TheCropFrameLiesOnTheUprightPictureAndTheExportCutsWhatItMarks)
{
    for (int turn : { 90, 270 }) {
        SCOPED_TRACE(turn);
        const std::wstring clip = SidewaysClip(turn);
        ASSERT_FALSE(clip.empty());
        CMainWnd& w = *window;
        ShowPage(w.m_ptabVideoCut, w.m_pVideoCutShow);
        AnswerChooser({ clip });
        const uint64_t before = PlayerOf(w.m_pVideoCutPlayer).Frames()->FramesPublished();
        Click(L"TranAddFile");
        ASSERT_TRUE(Settle());
        ASSERT_TRUE(Showing(w.m_pVideoCutPlayer, before));
        ASSERT_NE(w.m_cutPage.overlays.m_hCover, nullptr);
        RECT mask {};
        ::GetWindowRect(w.m_cutPage.overlays.m_hCover, &mask);
        // The overlays are lifted off the picture while it is read from the screen.
        ::ShowWindow(w.m_cutPage.overlays.m_hConceal, SW_HIDE);
        ::ShowWindow(w.m_cutPage.overlays.m_hCover, SW_HIDE);
        const RECT picture = PictureBox(ScreenRectOf(w, w.m_pVideoCutPlayer));
        const int width = picture.right - picture.left, height = picture.bottom - picture.top;
        EXPECT_NEAR(width * 4.0 / 3.0, height, 2) << "shown " << Describe(picture);
        ExpectSameRect(picture, mask);
        EXPECT_LT(UnmatchedPerMille(ScreenPicture(picture), DecodedPicture(clip, width, height), width, height), 10)
            << "the preview is not the picture the encoder shows";

        // A crop in the middle of what is shown: the export holds what the frame stood over.
        const RECT crop { width / 4, height / 3, width / 4 + width / 2, height / 3 + height / 3 };
        for (const auto& [field, value] : { std::pair { w.m_pcut_width, crop.right - crop.left },
                                            std::pair { w.m_pcut_height, crop.bottom - crop.top },
                                            std::pair { w.m_pXwidth, crop.left }, std::pair { w.m_pYheight, crop.top } })
            Type(field, std::to_wstring(value));
        const RECT marked { picture.left + crop.left, picture.top + crop.top, picture.left + crop.right,
                            picture.top + crop.bottom };
        const std::vector<Rgb> shown = ScreenPicture(marked);
        ::ShowWindow(w.m_cutPage.overlays.m_hCover, SW_SHOWNOACTIVATE);
        ::ShowWindow(w.m_cutPage.overlays.m_hConceal, SW_SHOWNOACTIVATE);
        RECT frame {};
        ::GetWindowRect(w.m_cutPage.overlays.m_hConceal, &frame);
        ExpectSameRect(marked, frame);

        const std::string out = FreshFolder("portrait crop " + std::to_string(turn));
        AnswerSettings(CVideoPup::kExport, out);
        Click(L"CutVideo");
        ASSERT_TRUE(Settle());
        const std::vector<std::string> files = FilesIn(out);
        ASSERT_EQ(files.size(), 1u);
        const std::wstring exported = AnsiToWide(out + "/" + files[0]);
        const int cropWidth = crop.right - crop.left, cropHeight = crop.bottom - crop.top;
        EXPECT_LT(UnmatchedPerMille(shown, DecodedPicture(exported, cropWidth, cropHeight), cropWidth, cropHeight), 10)
            << "the export is not what the crop frame marked";
        PlayerOf(w.m_pVideoCutPlayer).StopPlayback();
        w.CloseOverlayWindows();
    }
}

TEST_F(PreviewShape, TheWatermarkBoxLiesOnTheUprightPicture)
{
    for (int turn : { 90, 270 }) {
        SCOPED_TRACE(turn);
        const std::wstring clip = SidewaysClip(turn);
        ASSERT_FALSE(clip.empty());
        CMainWnd& w = *window;
        ShowPage(w.m_ptabAdd, w.m_pVideoAddfileL);
        w.ShowRowList(CMainWnd::RowPage::Clip);
        w.AddListFiles(CMainWnd::RowPage::Clip, { clip });
        ASSERT_TRUE(incoming::PumpUntil([&] { return incoming::ListedRowOf(w, CMainWnd::RowPage::Clip, clip) != nullptr; }));
        SkinUI::CControlUI* row = incoming::ListedRowOf(w, CMainWnd::RowPage::Clip, clip);
        const uint64_t before = PlayerOf(w.m_pWaterMakerPlayer).Frames()->FramesPublished();
        w.GetPaintManager().SendNotify(RowChild(row, { 2, 5, 1 }), L"click");  // "VideoWater"
        ASSERT_NE(w.m_pWatermarkWnd, nullptr);
        ASSERT_TRUE(Settle());
        ASSERT_TRUE(Showing(w.m_pWaterMakerPlayer, before));
        RECT overlay {};
        ::GetWindowRect(w.m_pWatermarkWnd->GetHWND(), &overlay);
        ::ShowWindow(w.m_pWatermarkWnd->GetHWND(), SW_HIDE);
        const RECT picture = PictureBox(ScreenRectOf(w, w.m_pWaterMakerPlayer));
        EXPECT_NEAR((picture.right - picture.left) * 4.0 / 3.0, picture.bottom - picture.top, 2) << "shown " << Describe(picture);
        ExpectSameRect(picture, overlay);
        PlayerOf(w.m_pWaterMakerPlayer).StopPlayback();
        Click(L"returnMainWnd");  // back to the clip list
        if (SkinUI::IContainerUI* rows = RowsOf(w.m_pVideoAddfileL))
            rows->RemoveAll();
    }
}

// An anamorphic recording (stored 4:3, shown 16:9, as camcorders write it) keeps its shown shape on
// the watermark and subtitle pages: the watermark overlay and the subtitles' layer lie on the picture
// as it is shown, never as it is stored.
TEST_F(PreviewShape, TheWatermarkAndSubtitleLayersTakeAnAnamorphicClipsShownShape)
{
    const std::wstring clip = incoming::MakeMedia("anamorphic.mp4", "-f lavfi -i testsrc=size=320x240:rate=25 -t 1 "
                                                                     "-vf setsar=4/3" + incoming::kH264);
    ASSERT_FALSE(clip.empty());
    CMainWnd& w = *window;
    ShowPage(w.m_ptabAdd, w.m_pVideoAddfileL);
    w.ShowRowList(CMainWnd::RowPage::Clip);
    w.AddListFiles(CMainWnd::RowPage::Clip, { clip });
    ASSERT_TRUE(incoming::PumpUntil([&] { return incoming::ListedRowOf(w, CMainWnd::RowPage::Clip, clip) != nullptr; }));
    SkinUI::CControlUI* row = incoming::ListedRowOf(w, CMainWnd::RowPage::Clip, clip);
    const struct { const char* page; int button; RECT (*layer)(); } pages[] = {
        { "watermark", 1, [] { return RECT { VideoRectangle[0], VideoRectangle[1], VideoRectangle[2], VideoRectangle[3] }; } },
        { "subtitles", 0, [] { return TextLayerRectangle; } },
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.page);
        w.GetPaintManager().SendNotify(RowChild(row, { 2, 5, p.button }), L"click");
        ASSERT_TRUE(Settle());
        const RECT shown = p.layer();
        ASSERT_GT(shown.bottom - shown.top, 0);
        EXPECT_NEAR(static_cast<double>(shown.right - shown.left) / (shown.bottom - shown.top), 16.0 / 9.0, 0.02)
            << "the layer has the stored shape " << Describe(shown);
        Click(L"returnMainWnd");
    }
}

// The adjust page's preview stands in the shape of the file its export makes. The export names the
// aspect in its first run: with the levels untouched that is the run that turns the picture (the
// file has the named shape), with a level moved it is the levels' run before the turn, which then
// swaps the shape.
TEST_F(PreviewShape, TheAdjustPreviewHasTheShapeOfTheAdjustedFile)
{
    const std::wstring clip = incoming::MakeMedia("plain four by three.mp4",
                                                  "-f lavfi -i color=c=0x3060C0:size=160x120:rate=25 -t 1" + incoming::kH264);
    ASSERT_FALSE(clip.empty());
    CMainWnd& w = *window;
    ShowPage(w.m_ptabAdjust, w.m_pOptimizationSet);
    AnswerChooser({ clip });
    Click(L"OptimizationAddFile");
    ASSERT_TRUE(Settle());
    const struct {
        const char* name;
        int turn;        // "Comspin" item: 1 is 90°, 2 is 180°, 3 is 270°
        int aspect;      // "VideoAcpect" item: 0 "原始", 4 "16:9"
        const wchar_t* brightness;
        double want;
    } cases[] = {
        { "turned, 16:9 named after the turn", 1, 4, L"100", 16.0 / 9 },
        { "turned, 16:9 named before the turn", 1, 4, L"150", 9.0 / 16 },
        { "turned the other way, 16:9 named before the turn", 3, 4, L"150", 9.0 / 16 },
        { "half turned, 16:9 named before the turn", 2, 4, L"150", 16.0 / 9 },
        { "turned, its own shape", 1, 0, L"150", 3.0 / 4 },
    };
    CAVPlayer& player = PlayerOf(w.m_pOptimizationPlayer);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        static_cast<SkinUI::CComboUI*>(w.m_pVideoAcpect->GetInterface(L"Combo"))->SelectItem(c.aspect, false);
        w.m_pbrighRich->SetText(c.brightness);
        incoming::Select(w.m_pSpin);
        static_cast<SkinUI::CComboUI*>(Find(L"Comspin")->GetInterface(L"Combo"))->SelectItem(c.turn, false);

        const std::string out = FreshFolder("adjusted " + std::to_string(&c - cases));
        AnswerSettings(CVideoPup::kExport, out);
        Click(L"CutAdjustVideo");
        ASSERT_TRUE(Settle());
        const std::vector<std::string> files = FilesIn(out);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_NEAR(DisplayAspect(out + "/" + files[0]), c.want, 0.02) << "the export's rules changed";

        // The turned preview is opened again, then takes the aspect once it plays.
        double shown = 0;
        EXPECT_TRUE(incoming::PumpUntil([&] {
            const RECT box = PictureBox(ScreenRectOf(w, w.m_pOptimizationPlayer));
            shown = box.bottom > box.top ? static_cast<double>(box.right - box.left) / (box.bottom - box.top) : 0;
            return player.IsPlaybackActive() && std::abs(shown - c.want) < 0.03;
        }, kPlayerMs)) << "the preview shows " << shown << ", the file " << c.want;
    }
    player.StopPlayback();
}
