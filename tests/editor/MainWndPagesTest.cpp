// The main window's page tabs and the mode options inside the pages, on the real skin.
#include <gtest/gtest.h>

#include <chrono>

#include "MainWndFixture.h"
#include "editor/dialogs/WaterFloatWnd.h"
#include "ui/controls/LabelUI.h"
#include "ui/controls/ListElementUI.h"
#include "ui/controls/ListUI.h"
#include "ui/controls/OptionUI.h"
#include "ui/controls/ProgressUI.h"
#include "ui/controls/SliderUI.h"
#include "ui/core/BoxLayoutUI.h"
#include "ui/core/ContainerUI.h"
#include "ui/core/TabLayoutUI.h"

namespace {

// A bare window class whose only job is to name its class, used below to create plain popup
// windows the main window can hide and show.
class PlainWnd : public SkinUI::CWindowWnd {
protected:
    const wchar_t* GetWindowClassName() const override { return L"QuillTestOverlay"; }
};

// Passes a null control through as null; otherwise returns whatever the control's interface lookup
// answers for "Option".
SkinUI::COptionUI* AsOption(SkinUI::CControlUI* control)
{
    return control ? static_cast<SkinUI::COptionUI*>(control->GetInterface(L"Option")) : nullptr;
}

class MainWndPagesTest : public MainWndFixture {
protected:
    // The assert sits in a helper, so a missing option ends only this call, not the test; the test
    // then goes on and fails on its later checks.
    void Select(const wchar_t* name, bool selected = true)
    {
        SkinUI::COptionUI* option = AsOption(Find(name));
        ASSERT_NE(option, nullptr) << "no option " << WideToAnsi(name);
        option->Selected(selected);
    }
    // Reads the tab layout's current selection and names that page; an index with no page gives an
    // empty name.
    std::wstring ShownPage()
    {
        auto* pages = static_cast<SkinUI::CTabLayoutUI*>(m_window->m_ptab_Tran->GetInterface(L"TabLayout"));
        SkinUI::CControlUI* page = pages->GetItemAt(pages->GetCurSel());
        return page ? page->GetName().GetData() : L"";
    }
};

}  // namespace

TEST_F(MainWndPagesTest, EachTabShowsItsPageAndSetsThePageState)
{
    CMainWnd& w = Open(144);
    w.m_pctnClient->SetVisible(true);  // the feature area, as a home page entry shows it
    PlainWnd cover, frame;
    // Two popup windows are put in the cut page's cover and conceal slots so the test can watch
    // each page switch hide or show them.
    w.m_cutPage.overlays.m_hCover = cover.Create(w.GetHWND(), L"", WS_POPUP | WS_VISIBLE, 0, 0, 0, 40, 40);
    w.m_cutPage.overlays.m_hConceal = frame.Create(w.GetHWND(), L"", WS_POPUP | WS_VISIBLE, 0, 0, 0, 40, 40);
    auto* watermark = new CChildWnd();  // deletes itself with its window
    // Its handle is kept apart because the object itself goes away when the window is destroyed.
    const HWND watermarkWnd = watermark->Create(w.GetHWND(), L"", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, 0, 0, 40, 40);
    w.m_pWatermarkWnd = watermark;
    w.m_pWaterMaker->SetVisible(true);
    // Each case gives the tab to select, the page that should then show, the expected PageKey and
    // EndHandleLimit, and whether the cover and the watermark window should be visible.
    struct Case { const wchar_t* tab; const wchar_t* page; const wchar_t* pageKey; int limit; bool pairShown; bool watermarkShown; };
    // The cases run in this order and the state carries over, so a page that does not set PageKey
    // keeps the one left by the previous tab.
    const Case cases[] = {
        { L"tabFenge", L"splitPage", L"tabFenge", 816, false, false },
        { L"tabVideoCut", L"cutPage", L"VideoCut", 816, true, false },
        { L"tabScreen", L"shotPage", L"VideoScreen", 610, false, false },
        { L"tabAdd", L"clipPage", L"VideoScreen", 1002, false, true },  // the key stays; the watermark comes back
        { L"tabAdjust", L"adjustPage", L"VideoScreen", 1002, false, false },
        { L"tabGIF", L"gifPage", L"VideoScreen", 1002, false, false },
        { L"tabmerge", L"mergePage", L"VideoScreen", 1002, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToAnsi(c.tab));
        // The tab left behind hides its underline.
        SkinUI::CControlUI* before = Find(c.tab)->GetParent();
        // The selected tab's column is given a visible "xxx" child before the switch, so every
        // switch runs with an underline showing.
        static_cast<SkinUI::CContainerUI*>(before->GetInterface(L"Container"))->FindSubControl(L"xxx")->SetVisible(true);
        Select(c.tab);
        EXPECT_EQ(ShownPage(), c.page);
        EXPECT_EQ(PageKey, c.pageKey);
        EXPECT_EQ(EndHandleLimit, c.limit);
        RECT rc {};
        ::GetWindowRect(w.GetHWND(), &rc);
        // The window keeps the same DPI-scaled size on every page.
        EXPECT_EQ(rc.right - rc.left, w.ScaleByDpi(1024));
        EXPECT_EQ(rc.bottom - rc.top, w.ScaleByDpi(675));
        // The cover is checked only while its window still exists.
        if (::IsWindow(w.m_cutPage.overlays.m_hCover)) {
            EXPECT_EQ(::IsWindowVisible(w.m_cutPage.overlays.m_hCover) != FALSE, c.pairShown);
        }
        EXPECT_EQ(::IsWindowVisible(watermarkWnd) != FALSE, c.watermarkShown);
    }
    // Posted messages run first, so a close queued by a page switch would already have destroyed
    // the pair before the checks below.
    platform::headless::PumpMessages();
    // The crop pair is the cut page's: the list pages only hide it, and it is back with its page.
    ASSERT_TRUE(::IsWindow(w.m_cutPage.overlays.m_hCover)) << "leaving for the list pages closed the crop pair";
    ASSERT_TRUE(::IsWindow(w.m_cutPage.overlays.m_hConceal));
    Select(L"tabVideoCut");
    EXPECT_TRUE(::IsWindowVisible(w.m_cutPage.overlays.m_hCover));
    EXPECT_TRUE(::IsWindowVisible(w.m_cutPage.overlays.m_hConceal));
    ::DestroyWindow(w.m_cutPage.overlays.m_hConceal);
    ::DestroyWindow(w.m_cutPage.overlays.m_hCover);
    // The main window is left holding no handles to the windows destroyed above.
    w.m_cutPage.overlays.m_hCover = w.m_cutPage.overlays.m_hConceal = nullptr;
    ::DestroyWindow(watermarkWnd);
    EXPECT_EQ(w.m_pWatermarkWnd, nullptr) << "the overlay forgets itself in the main window";
}

// Only a switch to another tab hides the underline; selecting an option inside a page leaves it
// showing.
TEST_F(MainWndPagesTest, TheUnderlineOfAnUnselectedTabHidesOnly)
{
    Open().m_pctnClient->SetVisible(true);  // the feature area, as a home page entry shows it
    Select(L"tabFenge");
    SkinUI::CControlUI* column = Find(L"tabFenge")->GetParent();
    SkinUI::CControlUI* underline = static_cast<SkinUI::CContainerUI*>(column->GetInterface(L"Container"))->FindSubControl(L"xxx");
    underline->SetVisible(true);
    Select(L"Average");  // an option of a page has no underline beside it: nothing else hides
    EXPECT_TRUE(underline->IsVisible());
    Select(L"tabGIF");
    EXPECT_FALSE(underline->IsVisible());
}

TEST_F(MainWndPagesTest, MuteSilencesAndGivesBackTheVolumeWithItsLabel)
{
    CMainWnd& w = Open();
    // 150 is the cut volume that should come back when mute is cleared.
    w.m_cutPage.m_nCutVolume = 150;
    SkinUI::CControlUI* mute = Find(L"Mute");
    // The value label is the second child of the container two levels above the Mute option.
    auto* label = static_cast<SkinUI::CLabelUI*>(
        static_cast<SkinUI::CContainerUI*>(mute->GetParent()->GetParent()->GetInterface(L"Container"))->GetItemAt(1));
    Select(L"Mute");
    EXPECT_EQ(ValueOf(w.m_pSoundPro), 0);
    EXPECT_EQ(ValueOf(w.m_pSoundSlider), 0);
    EXPECT_EQ(std::wstring(label->GetText().GetData()), L"0");
    // At volume 0 the label's left padding is the base of 35.
    EXPECT_EQ(label->GetTextPadding().left, 35);
    Select(L"Mute", false);
    EXPECT_EQ(ValueOf(w.m_pSoundPro), 150);
    EXPECT_EQ(ValueOf(w.m_pSoundSlider), 150);
    EXPECT_EQ(std::wstring(label->GetText().GetData()), L"150");
    // The padding follows the value: 35 + 150 * 140 / 200 = 35 + 105 = 140.
    EXPECT_EQ(label->GetTextPadding().left, 35 + 150 * 140 / 200);
}

TEST_F(MainWndPagesTest, SplitModesSwitchInputsImagesAndFocus)
{
    CMainWnd& w = Open();
    Select(L"tabFenge");
    Reveal(w.m_pstartSegmenMillsecond);
    Reveal(w.m_pAddSengenNum);
    Select(L"Average");
    // In Average mode the cut button has no normal image and does not take the mouse.
    auto* cut = static_cast<SkinUI::CButtonUI*>(w.m_pSegmenCut->GetInterface(L"Button"));
    EXPECT_TRUE(cut->GetNormalImage().IsEmpty());
    EXPECT_FALSE(cut->IsMouseEnabled());
    EXPECT_TRUE(w.m_pAddSengenNum->IsVisible());
    EXPECT_FALSE(w.m_pAddSengenTime->IsVisible());
    EXPECT_TRUE(w.m_pstartSegmen->IsMouseEnabled());
    EXPECT_FALSE(w.m_pstartSegmenHour->IsMouseEnabled());
    // The labels of the mode's own row stand out, the others' recede.
    auto colour = [](SkinUI::CControlUI* label) {
        return static_cast<SkinUI::CLabelUI*>(label->GetInterface(L"Label"))->GetTextColor();
    };
    EXPECT_GT(colour(w.m_pSegmennameNum), colour(w.m_pSegmenTime));
    EXPECT_EQ(colour(w.m_pSegmenname), colour(w.m_pSegmenTime));
    EXPECT_EQ(colour(w.m_pSegmeinnname), colour(w.m_pSegmenTime));
    // TimeAverage moves the highlight to its own labels and switches which start inputs take the
    // mouse.
    Select(L"TimeAverage");
    EXPECT_GT(colour(w.m_pSegmenname), colour(w.m_pSegmennameNum));
    EXPECT_EQ(colour(w.m_pSegmeinnname), colour(w.m_pSegmenname));
    EXPECT_TRUE(w.m_pstartAverageHour->IsMouseEnabled());
    EXPECT_FALSE(w.m_pstartSegmen->IsMouseEnabled());
    EXPECT_TRUE(w.m_pAddSengenTimeNum->IsVisible());
    // Manual mode gives the cut button its image and the mouse back, and moves focus to the
    // millisecond input.
    Select(L"handSegmen");
    EXPECT_EQ(std::wstring(cut->GetNormalImage().GetData()), L"33.png");
    EXPECT_EQ(std::wstring(cut->GetHotImage().GetData()), L"33.png");
    EXPECT_TRUE(cut->IsMouseEnabled());
    EXPECT_TRUE(w.m_pAddSengenTime->IsVisible());
    EXPECT_FALSE(w.m_pAddSengenTimeNum->IsVisible());
    EXPECT_FALSE(w.m_pstartAverageHour->IsMouseEnabled());
    EXPECT_EQ(w.GetPaintManager().GetFocus(), w.m_pstartSegmenMillsecond);
}

TEST_F(MainWndPagesTest, ScreenshotRowsFollowThePictureShapeAndSkipWithoutOne)
{
    CMainWnd& w = Open();
    auto* list = static_cast<SkinUI::CListUI*>(w.m_pListScreen->GetInterface(L"List"));
    ASSERT_NE(list, nullptr);
    // The row is built as frame plus caption, the shape the screenshot code sizes and whose
    // caption it shows or hides.
    auto* row = new SkinUI::CListContainerElementUI();
    auto* frame = new SkinUI::CHorizontalLayoutUI();
    auto* caption = new SkinUI::CLabelUI();
    frame->Add(caption);
    row->Add(frame);
    list->Add(row);  // the list owns it
    Select(L"tabScreen");
    Reveal(row);
    row->SetFixedHeight(77);
    w.m_shotPage.m_strScreenshotWidth = L"";  // no media information: no division by zero, rows unchanged
    w.m_shotPage.m_strScreenshotHeight = L"360";
    // The width is empty, so the fixed height of 77 stays.
    Select(L"LongPic");
    EXPECT_EQ(row->GetFixedHeight(), 77);
    w.m_shotPage.m_strScreenshotWidth = L"464";
    w.m_shotPage.m_strScreenshotHeight = L"260";
    // For a 464×260 picture the row gets 130, plus 32 for the caption row that ShotPic shows.
    Select(L"ShotPic");
    EXPECT_EQ(row->GetFixedHeight(), 130 + 32);
    EXPECT_TRUE(caption->IsVisible());
    // LongPic drops the caption's 32 and hides it, leaving 130.
    Select(L"LongPic");
    EXPECT_EQ(row->GetFixedHeight(), 130);
    EXPECT_FALSE(caption->IsVisible());
}

TEST_F(MainWndPagesTest, WatermarkAndTextStyleOptionsSetTheDefaultStyle)
{
    CMainWnd& w = Open();
    // WatermarkSettings is global and shared across tests, so it starts from defaults here and is
    // reset again at the end.
    WatermarkSettings = WatermarkStyle();
    WatermarkSettings.fontStyle = kFontUnderline;
    // Selecting bold replaces the style, so the underline set above is gone.
    Select(L"Blod");
    EXPECT_EQ(WatermarkSettings.fontStyle, kFontBold);  // underline cleared
    Select(L"Italic");
    EXPECT_EQ(WatermarkSettings.fontStyle, kFontBold | kFontItalic);
    Select(L"Blod", false);
    EXPECT_EQ(WatermarkSettings.fontStyle, kFontItalic);

    // The stroke colour comes from the swatch's background with the alpha byte dropped: 0xFF123456
    // becomes 0x123456.
    Find(L"StrokeColor")->SetBkColor(0xFF123456);
    Select(L"StrokeOp");
    EXPECT_EQ(WatermarkSettings.strokeOn, 1);
    EXPECT_EQ(WatermarkSettings.strokeColor, 0x123456);
    Select(L"StrokeOp", false);
    EXPECT_EQ(WatermarkSettings.strokeOn, 0);
    Select(L"BootomUndline");
    EXPECT_TRUE(WatermarkSettings.fontStyle & kFontUnderline);

    // An empty path means no picture is chosen.
    w.m_pWaterPath->SetText(L"");
    PictureWatermarkLayout = 1;
    Select(L"PicCorner");  // no picture: only the size slider stops taking the mouse
    EXPECT_EQ(PictureWatermarkLayout, 1);
    EXPECT_FALSE(w.m_pPicSizeSlider->IsMouseEnabled());
    // The user-position option sets layout 0, lets the size slider take the mouse again and sets
    // the refit flag.
    Select(L"PicUserOp");
    EXPECT_EQ(PictureWatermarkLayout, 0);
    EXPECT_TRUE(w.m_pPicSizeSlider->IsMouseEnabled());
    EXPECT_EQ(WatermarkRefitFlag, 1);

    w.m_pWaterTextRich->SetText(L"");
    Select(L"tabAdd");
    Reveal(w.m_pWaterTextRich);
    Reveal(w.m_pWaterAddPic);
    Select(L"PicWater");
    EXPECT_TRUE(w.m_pWaterAddPic->IsVisible());
    // With no text entered, the export button is disabled.
    Select(L"TextWater");
    EXPECT_FALSE(w.m_pWaterExport->IsEnabled());
    EXPECT_TRUE(w.m_pWaterTextRich->IsVisible());
    EXPECT_FALSE(w.m_pWaterAddPic->IsVisible());
    WatermarkSettings = WatermarkStyle();
}

TEST_F(MainWndPagesTest, TextItemOptionsSlidersAndPositionChangeOnlyTheSelectedItem)
{
    CMainWnd& w = Open();
    WatermarkSettings = WatermarkStyle();
    // An open clip session is needed for the text-item handlers to act.
    w.m_clipEdit.emplace();  // a clip's subtitle page is open
    // With no text layer window the position message is answered with 0 and nothing is stored.
    EXPECT_EQ(::SendMessage(w.GetHWND(), CMainWnd::kMsgTextItemPosition, 10, 20), 0) << "no layer: answered 0";
    EXPECT_TRUE(w.m_clipEdit->defaultTextItem.xText.empty());

    CWaterFloatWnd layer;
    ASSERT_NE(layer.Create(nullptr, L"", WS_VISIBLE | WS_POPUP, 0), nullptr);
    ::MoveWindow(layer.GetHWND(), 0, 0, 724, 360, TRUE);
    platform::headless::PumpMessages();
    w.m_pTextLayerWnd = &layer;
    CWaterTextUI* control = layer.AddItem(L"Index1001", L"", L"DejaVu Sans", 20, 0xFFFFFF, false);
    ASSERT_NE(control, nullptr);
    // The layer's current name and item must match the record's name, or the handlers find no
    // selected item.
    layer.m_strCurrentName = L"Index1001";
    layer.m_pCurrentItem = control;
    TextItem item;
    item.name = L"Index1001";
    item.widthText = L"100";
    // widthText is the item width the position message uses to find the centre.
    w.m_clipEdit->textItems = { item };

    Find(L"StrokeColor")->SetBkColor(0xFF00FF00);
    Select(L"StrokeOp");
    Select(L"SubtitleBlod");
    EXPECT_EQ(w.m_clipEdit->textItems[0].strokeOn, 1);
    // The item keeps the full ARGB value, alpha included.
    EXPECT_EQ(w.m_clipEdit->textItems[0].strokeColor, 0xFF00FF00);
    EXPECT_EQ(WatermarkSettings.strokeOn, 1) << "the default stroke follows too";
    EXPECT_EQ(w.m_clipEdit->textItems[0].bold, 1);
    EXPECT_EQ(w.m_clipEdit->textItems[0].fontStyle, kFontBold);
    EXPECT_EQ(WatermarkSettings.fontStyle, 0) << "bold changes only the item";
    // A changed style marks the item's text to be drawn again.
    EXPECT_TRUE(control->m_bRenderPending);

    auto* spin = static_cast<SkinUI::CSliderUI*>(Find(L"SubtitleSpinSlider")->GetInterface(L"Slider"));
    spin->SetValue(90);
    // The notification is sent by hand so the main window's slider handler runs.
    w.GetPaintManager().SendNotify(spin, L"valuechanged");
    EXPECT_EQ(w.m_clipEdit->textItems[0].angle, 90);
    EXPECT_EQ(WatermarkSettings.textAngle, 0);

    EXPECT_NE(::SendMessage(w.GetHWND(), CMainWnd::kMsgTextItemPosition, 10, 20), -1);
    EXPECT_EQ(w.m_clipEdit->textItems[0].xText, L"10");
    // The centre is x plus half the width: 10 + 100 / 2 = 60.
    EXPECT_EQ(w.m_clipEdit->textItems[0].centerXText, L"60");
    EXPECT_EQ(w.m_clipEdit->textItems[0].secondYText, L"20");
    w.m_pColorTarget = Find(L"Subtitlepalette");
    w.ApplyChosenColor(0xFFFF0000, true);  // opaque red
    // The text holds the colour's low three bytes in reverse order: 0xFFFF0000 gives "0000ff".
    EXPECT_EQ(w.m_clipEdit->textItems[0].colorText, L"0000ff");
    EXPECT_EQ(w.m_clipEdit->textItems[0].color, 0xFFFF0000);
    EXPECT_EQ(w.m_pColorTarget->GetBkColor(), 0xFFFF0000u);
    w.m_pColorTarget = Find(L"StrokeColor");  // its row's first child is the stroke swatch
    w.ApplyChosenColor(0xFF0000FF, false);
    EXPECT_EQ(w.m_clipEdit->textItems[0].strokeColorText, L"ff0000");
    EXPECT_EQ(Find(L"StrokeColor")->GetBkColor(), 0xFF0000FFu);
    // The layer lives on the stack, so the main window lets go of it before its window is
    // destroyed.
    w.m_pTextLayerWnd = nullptr;
    ::DestroyWindow(layer.GetHWND());
    // Pending messages for the destroyed layer run before the object leaves scope.
    platform::headless::PumpMessages();
    WatermarkSettings = WatermarkStyle();
}

TEST_F(MainWndPagesTest, MusicPlacementFillsAfterADelayOnTheWindowsThread)
{
    CMainWnd& w = Open();
    ClipEditSession& edit = w.m_clipEdit.emplace();  // a 30.5 s clip's music page is open
    edit.clipSubPage = kClipMusic;
    edit.clipDuration = std::chrono::milliseconds(30500);
    w.m_pVideoTimersecond->SetText(L"07");
    // The last four strings are the values the start and end second and millisecond edits are
    // expected to get.
    w.FillMusicPlacementEdits(false, 100, 150, { L"", L"", L"", L"", L"00", L"00", L"30", L"5" });
    EXPECT_EQ(std::wstring(w.m_pVideoTimersecond->GetText().GetData()), L"07") << "not at once";
    // The delay runs on the real clock: a loaded machine may take long to reach it.
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         ValueOf(w.m_pMusicSlider) != 150 && std::chrono::steady_clock::now() < until;) {
        ::Sleep(10);
        platform::headless::PumpMessages();
    }
    EXPECT_EQ(std::wstring(w.m_pVideoTimersecond->GetText().GetData()), L"00");
    EXPECT_EQ(std::wstring(w.m_pVideoTimerMillsecond->GetText().GetData()), L"0");
    EXPECT_EQ(std::wstring(w.m_pVideoOversecond->GetText().GetData()), L"30");
    EXPECT_EQ(std::wstring(w.m_pVideoOverMillsecond->GetText().GetData()), L"5");
    EXPECT_EQ(ValueOf(w.m_pVideoSlider), 100);
    EXPECT_EQ(ValueOf(w.m_pMusicSlider), 150);
}

TEST_F(MainWndPagesTest, ASavedClipRowShowsItsStartButtonAgain)
{
    CMainWnd& w = Open();
    SkinUI::CHorizontalLayoutUI row;
    auto* progress = new SkinUI::CLabelUI();
    progress->SetFixedWidth(80);
    SkinUI::CControlUI* start = new SkinUI::CControlUI();
    SkinUI::CControlUI* open = new SkinUI::CControlUI();
    for (SkinUI::CControlUI* c : { static_cast<SkinUI::CControlUI*>(progress), start, open })
        row.Add(c);
    start->SetVisible(false);
    // The record is registered under a path, and its controls are set to the row built above.
    ListRow& record = w.m_clipRows.Add(RowPage::Clip, L"/v/saved.mp4");
    record.controls.row = &row;
    record.controls.fill = progress;
    record.controls.exportButton = start;
    record.controls.open = open;
    // The session points at this row's id, which tells ResetClipRowState which row to restore.
    w.m_clipEdit.emplace().clipRow = record.id;
    // Restoring brings back the start button, hides the open button and shrinks the progress fill
    // to width 0.
    w.ResetClipRowState();
    EXPECT_TRUE(start->IsVisible());
    EXPECT_FALSE(open->IsVisible());
    EXPECT_EQ(progress->GetFixedWidth(), 0);
    // The session is dropped before the row record is removed, so it never holds a removed id.
    w.m_clipEdit.reset();
    w.m_clipRows.Remove(record.id);
}

TEST_F(MainWndPagesTest, AGifRowsRateChoiceGoesToThatRowsRecord)
{
    CMainWnd& w = Open();
    SkinUI::CHorizontalLayoutUI row;
    SkinUI::CContainerUI* parent = &row;
    // The rate label sits three boxes deep, so the handler has to walk up its parents to reach the
    // row.
    for (int i = 0; i < 3; ++i) {
        auto* box = new SkinUI::CHorizontalLayoutUI();
        parent->Add(box);
        parent = box;
    }
    auto* rate = new SkinUI::CLabelUI();
    rate->SetName(L"GifRate");
    parent->Add(rate);
    row.SetManager(&w.GetPaintManager(), nullptr, false);  // parents are set with the manager
    ListRow& mine = w.m_gifRows.Add(RowPage::Gif, L"/v/mine.mp4");
    ListRow& other = w.m_gifRows.Add(RowPage::Gif, L"/v/other.mp4");
    // Only the first record is tied to the row, so the choice must land there and nowhere else.
    mine.controls.row = &row;
    SkinUI::TNotifyUI msg;
    msg.sType = L"itemselect";
    msg.pSender = rate;
    rate->SetText(L"15");
    w.OnItemSelect(msg);
    EXPECT_EQ(mine.outputRate, L"15");
    EXPECT_TRUE(other.outputRate.empty());
    // This label text clears the row's rate instead of storing it.
    rate->SetText(L"原始");
    w.OnItemSelect(msg);
    EXPECT_TRUE(mine.outputRate.empty()) << "the file's own rate is kept";
    // The records point into a row on the stack, so they are cleared before it goes out of scope.
    w.m_gifRows.Clear();
}
