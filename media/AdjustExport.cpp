// The adjust export: brightness, saturation and contrast, speed, display aspect, reversed playback
// and rotation, in one to three encoder runs chained through files in the TempMerge folder. The
// bar moves through one equal share per run. Cancel stops the chain and removes everything it
// wrote; only a usable output of the source the page loaded is kept and recorded.

#include "media/AdjustExport.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <functional>
#include <optional>

#include "base/FileHelpers.h"
#include "base/StringHelpers.h"
#include "editor/mainwnd/MainWnd.h"
#include "editor/mainwnd/OutputName.h"
#include "media/CommandText.h"
#include "media/ExportPageView.h"
#include "media/FailureCause.h"
#include "media/MeasuredSource.h"
#include "media/MediaProbe.h"
#include "media/OutputCheck.h"
#include "media/OutputClaim.h"
#include "media/SourceInput.h"
#include "media/WorkFiles.h"
#include "platform/Windows.h"

namespace {

// The source picture's whole frames per second, as the output check counts frames; 0 (the check's
// stand-in) where the file does not say, and at 120 and above.
double WholeRateOf(const StreamEnds& source)
{
    constexpr int kHighestRate = 120;
    if (source.rateNum <= 0 || source.rateDen <= 0)
        return 0;
    const int whole = std::max(source.rateNum, source.rateDen) / std::min(source.rateNum, source.rateDen);
    return whole < kHighestRate ? whole : 0;
}

constexpr long long kSmallestAdjustedBytes = 1024;
const wchar_t* const kKeep = L"原始";

std::wstring EqTerms(const AdjustSettings& s)
{
    std::wstring terms;
    if (s.brightness != 100) {
        const float b = static_cast<float>(s.brightness) * 1.0f / 100;
        terms += b > 1.0f ? FormatWide(L"brightness=%f", static_cast<double>(b - 1))
                          : FormatWide(L"brightness=-%f", static_cast<double>(1 - b));
    }
    if (s.saturation != 100)
        terms += FormatWide(terms.empty() ? L"saturation=%f" : L":saturation=%f",
                            static_cast<double>(static_cast<float>(s.saturation) * 1.0f / 66.7f));
    if (s.contrast != 100)
        terms += FormatWide(terms.empty() ? L"contrast=%f" : L":contrast=%f",
                            static_cast<double>(static_cast<float>(s.contrast) * 1.0f / 100.0f));
    return terms;
}

// A stream starting within this of its file's start is not a late one (an encoder's delay).
constexpr double kLateSlack = 0.1;

// When a run's input plays its picture and sound, on its own clock. Unknown timing changes
// nothing in the commands.
struct Timing {
    bool known = false;
    double pictureStart = 0, pictureEnd = 0;
    double soundStart = 0, soundEnd = -1;  // no sound while soundEnd is below 0

    double End() const { return std::max(pictureEnd, soundEnd); }
    bool LatePicture() const { return known && pictureStart > kLateSlack; }
    bool LateSound() const { return known && soundEnd >= 0 && soundStart > kLateSlack; }
    // Played backwards, what ends last starts first.
    Timing Reversed() const
    {
        Timing r = *this;
        r.pictureStart = End() - pictureEnd;
        r.pictureEnd = End() - pictureStart;
        if (soundEnd >= 0) {
            r.soundStart = End() - soundEnd;
            r.soundEnd = End() - soundStart;
        }
        return r;
    }
    // Played `speed` times as fast, a late sound given silence from the start.
    Timing Faster(double speed) const
    {
        Timing f = *this;
        f.pictureStart /= speed;
        f.pictureEnd /= speed;
        f.soundStart = LateSound() ? 0 : soundStart / speed;
        f.soundEnd = soundEnd < 0 ? soundEnd : soundEnd / speed;
        return f;
    }
};

Timing TimingOf(const StreamEnds& source)
{
    Timing t;
    t.known = source.picture >= 0;
    t.pictureStart = std::max(0.0, source.pictureStart);
    t.pictureEnd = source.picture;
    t.soundStart = std::max(0.0, source.soundStart);
    t.soundEnd = source.sound;
    return t;
}

// A filter that moves a stream by `seconds` on its clock, after a comma; empty for no move.
std::wstring Shift(const wchar_t* filter, double seconds)
{
    if (std::abs(seconds) < 0.001)
        return L"";
    return FormatWide(seconds > 0 ? L",%s=PTS+%f/TB" : L",%s=PTS-%f/TB", filter, std::abs(seconds));
}

}  // namespace

std::vector<AdjustRun> PlanAdjustRuns(const AdjustSettings& s, const std::wstring& encoder, const std::wstring& source,
                                      const std::wstring& output, const std::wstring intermediates[2])
{
    const bool eq = s.brightness != 100 || s.saturation != 100 || s.contrast != 100;
    const bool rotate = s.rotate && s.rotation != kKeep;
    const bool speedChanged = s.speed != L"1.0x";
    const bool aspect = s.aspect != kKeep;
    const std::wstring speed = s.speed.empty() ? L"1.0" : s.speed.substr(0, s.speed.size() - 1);
    const double speedValue = std::wcstod(speed.c_str(), nullptr) > 0 ? std::wcstod(speed.c_str(), nullptr) : 1.0;
    const std::wstring size = !s.width.empty() && !s.height.empty()
        ? FormatWide(L" -s %sx%s ", s.width.c_str(), s.height.c_str()) : L"";
    // The sped picture is brought back to the source's rate: sped frames keep their own
    // durations, and the encoder would hold some of them on.
    const std::wstring fasterPicture = FormatWide(L"setpts=PTS/%s", speed.c_str())
        + (s.frameRate.empty() ? L"" : FormatWide(L",fps=%s", s.frameRate.c_str()));
    // A source without sound has no audio for atempo or areverse to work on; a sound that starts
    // late is given silence before it, or the tempo would keep its start where it was, and a gap
    // its packets jump over (a recorder's pause) is given silence, or the tempo would close it.
    const auto tempo = [&](const Timing&) {
        if (!s.sourceHasSound)
            return std::wstring(L" ");
        return FormatWide(L" -af %s,atempo=%s ", SoundOnItsTimestamps(s.source).c_str(), speed.c_str());
    };
    // A picture that starts late keeps its start, rather than have its first frame repeated back to 0.
    const auto keepLate = [](const Timing& in, const Timing& out) {
        return in.LatePicture() || out.LatePicture() ? L" -fps_mode:v vfr " : L"";
    };
    const std::wstring aspectOption = aspect ? FormatWide(L" -aspect %s ", s.aspect.c_str()) : L"";
    const wchar_t* tail = L" -vcodec h264 -acodec aac -pix_fmt yuv420p  -preset superfast ";
    // H.264 in 4:2:0 takes even sides only: each run's picture filter ends by rounding an odd side
    // down (a named size is made even where it is read).
    const std::wstring even = s.oddSource ? FormatWide(L",%s", kEvenSizeFilter) : L"";

    // Each step builds its command from the timing of what it reads and of what it writes; the
    // first one's picture passes `lead` first (an interlaced source's fields made whole pictures),
    // a filter chain ahead of a comma.
    using Builder = std::function<std::wstring(const std::wstring& in, const std::wstring& out, const Timing& before,
                                               const Timing& after, const std::wstring& lead)>;
    struct Step {
        Builder build;
        bool faster = false, reversed = false;
    };
    std::vector<Step> steps;
    if (eq)
        steps.push_back({ [&](const std::wstring& in, const std::wstring& out, const Timing& before, const Timing& after,
                              const std::wstring& lead) {
                             std::wstring cmd = FormatWide(L"%s -y -i \"%s\" -filter_complex [0:v]%seq=%s", encoder.c_str(),
                                                           EncoderArgument(in).c_str(), lead.c_str(), EqTerms(s).c_str());
                             if (speedChanged)
                                 cmd += FormatWide(L",%s%s%s", fasterPicture.c_str(), even.c_str(), tempo(before).c_str());
                             else
                                 cmd += even;
                             cmd += aspectOption;
                             if (!rotate)  // a rotation after it sizes the turned picture
                                 cmd += size;
                             return cmd + FormatWide(L"%s%s\"%s\" ", keepLate(before, after), tail, EncoderArgument(out).c_str());
                         },
                          speedChanged, false });
    // Backwards, a stream that ends before the other starts after it: each is moved to where it
    // ends up on the whole run's reversed clock.
    if (s.reverse)
        steps.push_back({ [&](const std::wstring& in, const std::wstring& out, const Timing& before, const Timing& after,
                              const std::wstring& lead) {
                             const std::wstring picture = L"[0:v]" + lead + L"reverse"
                                 + Shift(L"setpts", after.pictureStart - before.pictureStart) + even;
                             const std::wstring sound = s.sourceHasSound
                                 ? L";[0:a]areverse" + Shift(L"asetpts", after.soundStart - before.soundStart)
                                 : L"";
                             return FormatWide(L"%s -y -i \"%s\" -filter_complex %s%s%s -vcodec h264 -acodec aac -pix_fmt "
                                               L"yuv420p %s -preset superfast \"%s\" ",
                                               encoder.c_str(), EncoderArgument(in).c_str(), (picture + sound).c_str(),
                                               aspectOption.c_str(), keepLate(before, after), rotate ? L"" : size.c_str(),
                                               EncoderArgument(out).c_str());
                         },
                          false, true });
    const auto speedRun = [&](const std::wstring& sizePart) {
        return [&, sizePart](const std::wstring& in, const std::wstring& out, const Timing& before, const Timing& after,
                             const std::wstring& lead) {
            return FormatWide(L"%s -y -i  \"%s\" -filter_complex %s%s%s%s%s%s%s\"%s\" ", encoder.c_str(), EncoderArgument(in).c_str(),
                              lead.c_str(), fasterPicture.c_str(), even.c_str(), tempo(before).c_str(), sizePart.c_str(),
                              keepLate(before, after), tail, EncoderArgument(out).c_str());
        };
    };
    if (s.reverse && !eq && speedChanged)
        steps.push_back({ speedRun(size), true, false });
    // The chosen size is the output's: the turned picture is brought to it.
    if (rotate)
        steps.push_back({ [&, eq](const std::wstring& in, const std::wstring& out, const Timing& before, const Timing& after,
                                  const std::wstring& lead) {
                             const wchar_t* turn = s.rotation == L"90°" ? L" -vf \"%stranspose = 1%s\" "
                                 : s.rotation == L"180°"                ? L" -vf \"%stranspose=2,transpose=2%s\" "
                                                                        : L"  -vf \"%stranspose = 2%s\" ";
                             return FormatWide(L"%s -y -i \"%s\" %s%s%s%s%s\"%s\" ", encoder.c_str(), EncoderArgument(in).c_str(),
                                               FormatWide(turn, lead.c_str(), even.c_str()).c_str(),
                                               eq || s.reverse ? L"" : aspectOption.c_str(), size.c_str(),
                                               keepLate(before, after), tail, EncoderArgument(out).c_str());
                         },
                          false, false });
    if (rotate && !eq && !s.reverse && speedChanged)
        steps.push_back({ speedRun(L""), true, false });
    if (!eq && !s.reverse && !rotate)
        steps.push_back({ [&](const std::wstring& in, const std::wstring& out, const Timing& before, const Timing& after,
                              const std::wstring& lead) {
                             std::wstring cmd = FormatWide(L"%s -y -i  \"%s\"  ", encoder.c_str(), EncoderArgument(in).c_str());
                             if (speedChanged)
                                 cmd += FormatWide(L"%s  -filter_complex %s%s%s%s ", L"", lead.c_str(), fasterPicture.c_str(),
                                                   even.c_str(), tempo(before).c_str());
                             else if (s.oddSource || !lead.empty())
                                 cmd += FormatWide(L" -vf %s%s ", lead.c_str(), kEvenSizeFilter);
                             return cmd + aspectOption + FormatWide(L"%s%s%s\"%s\" ", size.c_str(), keepLate(before, after),
                                                                    tail, EncoderArgument(out).c_str());
                         },
                          speedChanged, false });

    std::vector<AdjustRun> runs;
    const int count = static_cast<int>(steps.size());
    Timing timing = TimingOf(s.source);
    for (int j = 0; j < count; ++j) {
        const Timing before = timing;
        if (steps[j].reversed)
            timing = timing.Reversed();
        if (steps[j].faster)
            timing = timing.Faster(speedValue);
        AdjustRun run;
        run.input = j == 0 ? source : runs.back().output;
        run.output = j == count - 1 ? output : intermediates[j % 2];
        run.partCount = count;
        run.basePercent = 100 * j / count;
        run.command = steps[j].build(run.input, run.output, before, timing, j == 0 ? DeinterlaceFilter(s.source) : L"");
        if (j == 0)  // the first run reads the source, as it plays
            run.command = ReadingAsItPlays(run.command, source, s.source);
        runs.push_back(run);
    }
    return runs;
}

ExportResult CMainWnd::ExportAdjusted(const ExportJobInput& input)
{
    m_fJobPercent = 0;
    const MediaFileInfo& exportSettings = input.settings;
    const JobStop& stop = input.stop;
    const std::wstring& source = input.m_strAdjustSourcePath;
    const auto sourceMs = input.m_nAdjustSourceMs;
    const ExportPageView& page = *input.view;
    AdjustSettings settings;
    settings.brightness = page.SliderValue(L"brightSlider");
    settings.saturation = page.SliderValue(L"saturationSlider");
    settings.contrast = page.SliderValue(L"duibiProSlider");
    settings.reverse = page.OptionSelected(L"UpsideDown");
    settings.rotate = page.OptionSelected(L"Spin");
    settings.rotation = page.FieldText(L"Comspin").GetData();
    settings.aspect = page.FieldText(L"VideoAcpect").GetData();
    settings.speed = page.FieldText(L"Speed").GetData();
    settings.width = exportSettings.width.GetData();
    settings.height = exportSettings.height.GetData();
    if (!settings.width.empty() && !settings.height.empty())
        MakeEvenSizeW(settings.width, settings.height);
    // The page's measure of the source (the page's fields may hold another file's size).
    settings.source = StreamsOf(input.adjustMeasure, source);
    settings.sourceHasSound = settings.source.sound >= 0;
    settings.oddSource = settings.source.width % 2 != 0 || settings.source.height % 2 != 0;
    // The page holds no rate of its own: the stand-in 24 asks for the source's exact rate wherever
    // it has a whole one the encoder keeps.
    settings.frameRate = MediaProbe::EncoderFrameRate(settings.source, L"24");
    if (settings.frameRate.find(L'/') == std::wstring::npos)  // not a rate the source has
        settings.frameRate.clear();
    if (!SourceIsAsLoaded(settings.source, sourceMs / 1000.0))
        return ExportResult::Failed(FailureMessage(ExportFamily::Adjust, FailureCause::Unknown));

    OutputClaim claim;
    if (!claim.Claim(exportSettings.folder.GetData(), OutputFileName(exportSettings.name, exportSettings.format.GetData())))
        return ExportResult::Refused(claim.Failure(), L"");
    const std::wstring output = claim.WorkingPath();
    const std::wstring digits = RandomDigits(10).GetData();
    const std::wstring mergeFolder = SessionFolderIn(JoinPath(input.m_strDataFolder, L"TempMerge"));
    const std::wstring intermediates[2] = {
        JoinPath(mergeFolder, FormatWide(L"%s-1.%s", digits.c_str(), exportSettings.format.GetData())),
        JoinPath(mergeFolder, FormatWide(L"%s-2.%s", digits.c_str(), exportSettings.format.GetData())),
    };
    CreateFolderWithParents(mergeFolder);
    const std::vector<AdjustRun> runs = PlanAdjustRuns(settings, input.m_strEncoder.GetData(), source, output, intermediates);
    // A run that ended with an error ends the chain: the runs after it would read what it left.
    // The last run writes the output, and says how far it got.
    std::optional<EncoderRunEnd> failedRun;
    EncoderRunEnd last;
    for (size_t j = 0; j < runs.size() && !stop.Stopped() && !failedRun; ++j) {
        EncoderRunRequest request;
        request.command = runs[j].command.c_str();
        request.outputPath = runs[j].output;
        request.durationSeconds = static_cast<float>(sourceMs / 1000);
        request.partCount = runs[j].partCount;
        request.basePercent = runs[j].basePercent;
        request.closeProgressAtEnd = j + 1 == runs.size();
        request.stop = stop;
        last = RunEncoder(request);
        if (last.Failed())
            failedRun = last;
    }
    for (const std::wstring& intermediate : intermediates)
        ::DeleteFile(intermediate.c_str());
    if (stop.Stopped())
        return ExportResult::Cancelled();  // the claim goes with its working file
    // Judged by the file: one cut short by a full disk still has a size, but neither an index nor
    // the source's length (changed by the speed).
    ExpectedOutput expected;
    const double speed = std::wcstod(settings.speed.c_str(), nullptr);
    expected.seconds = sourceMs / 1000.0;
    expected.speed = speed > 0 ? speed : 1.0;
    expected.source = settings.source;
    expected.frameRate = WholeRateOf(settings.source);
    expected.minimumBytes = kSmallestAdjustedBytes;
    if (failedRun || !OutputPlaysAsExpected(output, expected, last.account))
        return ExportResult::Failed(FailureMessage(ExportFamily::Adjust, failedRun ? failedRun->Why() : RunFailure {}));
    if (!claim.Commit())
        return ExportResult::Failed(FailureMessage(ExportFamily::Adjust, claim.Cause()));
    ExportResult done = ExportResult::Succeeded(L"您的视频文件已调整完成，需要现在打开吗？", claim.Path(), source);
    done.askedName = exportSettings.name + L"." + exportSettings.format.GetData();
    return done;
}
