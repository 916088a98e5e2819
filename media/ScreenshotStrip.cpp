// The screenshot strip: one 232-wide thumbnail at the shape the picture is shown in, every interval
// from the page's start time up to its end time or the picture's last frame (the sound may run
// on), each grabbed by the encoder into the working folder and shown as a row of the list.
// Runs on its own thread from an input taken at its start, to the end of its range, until the
// window shuts down, or until another file is loaded into the page.

#include "media/ScreenshotStrip.h"

#include <cwchar>

#include "base/FileHelpers.h"
#include "base/StringHelpers.h"
#include "editor/mainwnd/MainWnd.h"
#include "editor/mainwnd/TimeFieldStepping.h"
#include "media/CommandText.h"
#include "media/ExportPageView.h"
#include "media/MediaProbe.h"
#include "media/PictureSeek.h"
#include "media/SourceInput.h"
#include "platform/Windows.h"

namespace {

constexpr long long kThumbnailWidth = 232;
constexpr double kTimeSlack = 0.001;  // a frame's time read from its packet, not exact to the digit
// The shown width is the stored one times a ratio, which doubles hold a hair off: a height that is
// whole in truth must not truncate to the one below. Far less than a true fraction's distance from
// the next whole number.
constexpr double kHeightSlack = 1e-6;

int FieldNumber(const ExportPageView& page, const wchar_t* name)
{
    return static_cast<int>(std::wcstol(page.FieldText(name).GetData(), nullptr, 10));
}

int Seconds(const ExportPageView& page, const wchar_t* hours, const wchar_t* minutes, const wchar_t* seconds)
{
    return FieldNumber(page, hours) * 3600 + FieldNumber(page, minutes) * 60 + FieldNumber(page, seconds);
}

// Read as the page shows it once the field is left.
int IntervalOf(const ExportPageView& page)
{
    return IntervalSeconds(page.FieldText(L"ScreenTimeInterval").GetData());
}

}  // namespace

int ScreenshotThumbnailHeight(const std::wstring& width, const std::wstring& height, double pixelAspect)
{
    const long long w = std::wcstol(width.c_str(), nullptr, 10);
    const long long h = std::wcstol(height.c_str(), nullptr, 10);
    if (w <= 0 || h <= 0 || pixelAspect <= 0)
        return 0;
    // No rounded ratio in between: that would lose a row of pixels (120 / (160 / 232.0f) is 173.99).
    const double shownWidth = static_cast<double>(w) * pixelAspect;
    return static_cast<int>(static_cast<double>(h * kThumbnailWidth) / shownWidth + kHeightSlack);
}

ScreenshotStripInput CMainWnd::TakeScreenshotStripInput() const
{
    ScreenshotStripInput input { m_shotPage.m_strScreenshotSource, m_shotPage.m_strScreenshotWidth,
                                 m_shotPage.m_strScreenshotHeight };
    input.file = m_shotPage.m_screenshotFile.get_token();
    input.streams = m_shotPage.FileStreams();
    if (m_pPageView == nullptr)
        return input;
    input.start = Seconds(*m_pPageView, L"startPicHour", L"startPicMinute", L"startPicsecound");
    input.end = Seconds(*m_pPageView, L"OVerPictHour", L"OVerPicMinute", L"OVerPicsecound");
    input.step = IntervalOf(*m_pPageView);
    input.longPicture = m_pPageView->OptionSelected(L"LongPic");
    return input;
}

void CMainWnd::BuildScreenshotStrip(const ScreenshotStripInput& input)
{
    m_fJobPercent = 0;
    if (!m_pScreenshotList)
        return;
    // A strip on a newly loaded file waits here for the one on the old file, which stops at its
    // next frame: the times list and the list view see one strip at a time.
    std::lock_guard running(m_shotPage.m_screenshotStripRun);
    m_pScreenshotList->SetButtonEnabled(input.file, L"CutOutPic", false);
    m_pScreenshotList->SetButtonEnabled(input.file, L"ScreenChange", true);
    // The list is exported whole or not at all: not while this strip still adds to it.
    m_pScreenshotList->SetButtonEnabled(input.file, L"ScreenExport", false);
    // Sound may outlast the picture: past its last frame there is nothing to take.
    const StreamEnds source = input.streams ? *input.streams : MediaProbe::MeasureStreams(input.m_strScreenshotSource);
    const double lastFrame = source.lastPicture;
    const int height = ScreenshotThumbnailHeight(input.m_strScreenshotWidth, input.m_strScreenshotHeight, source.pixelAspect);
    const auto hasFrame = [lastFrame](int t) { return t <= lastFrame + kTimeSlack; };
    const auto goesOn = [this, &input] { return !m_bClosing && !input.file.stop_requested(); };  // shut-down waits for it
    for (int t = input.start; t < input.end && hasFrame(t) && height > 0 && goesOn(); t += input.step) {
        const int number = ++m_shotPage.m_nScreenshotCounter;
        const std::wstring time = FormatWide(L"%.2f", static_cast<double>(t));
        const std::wstring png = JoinPath(m_strTempFolder, FormatWide(L"temp%d.png", number));
        const std::wstring copy = JoinPath(m_strTempFolder, FormatWide(L"temp%d@.png", number));
        CreateFolderWithParents(m_strTempFolder);
        const SeekOptions seek = SeekToPicture(input.m_strScreenshotSource, t, source);
        // An interlaced picture's fields made one, as the preview shows it.
        RunEncoderAndWait(ReadingAsItPlays(
            FormatWide(L"%s %s -y -i \"%s\" %s%s -vframes 1 -f image2 -update 1 -s 232x%d -preset superfast \"%s\" ",
                       m_strEncoder.GetData(), seek.input.c_str(), QuoteInsideArgument(EncoderPath(input.m_strScreenshotSource)).c_str(),
                       seek.output.c_str(), VideoFilterOption(DeinterlaceFilter(source)).c_str(), height,
                       QuoteInsideArgument(EncoderPath(png)).c_str()),
            input.m_strScreenshotSource, source));
        ::DeleteFile(copy.c_str());
        ::CopyFile(png.c_str(), copy.c_str(), TRUE);
        if (input.file.stop_requested()) {
            // The page took another file meanwhile: this frame is never shown.
            ::DeleteFile(png.c_str());
            ::DeleteFile(copy.c_str());
            break;
        }
        m_pScreenshotList->AddThumbnailRow(input.file, time, png, height, input.longPicture);
    }
    m_pScreenshotList->SetButtonEnabled(input.file, L"CutOutPic", true);
    m_pScreenshotList->SetButtonEnabled(input.file, L"ScreenChange", true);
    m_pScreenshotList->SetButtonEnabled(input.file, L"ScreenExport", true);
}
