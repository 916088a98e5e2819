#pragma once
// One run of the encoder as a job hands it to the runner (CMainWnd::RunEncoderWithProgress).

#include <string>
#include <vector>

#include "media/EncoderStatusParser.h"
#include "media/FailureCause.h"
#include "media/JobStop.h"
#include "ui/core/UIString.h"

class RowProgressView;

// The job a run belongs to decides when it stops early and where its percentage goes, whatever
// page the user is looking at.
enum class EncoderJobKind {
    Page,      // a page export with the progress window: percentage into m_fJobPercent; stops on its stop
    GifList,   // a GIF row: percentage on the row; stops when the GIF list is cleared
    ClipList,  // a clip row: percentage on the row; stops when the clip list is cleared
    MergeRow,  // a merge pre-conversion: this run's share goes to its row, which sums the job's;
               // stops on the merge's stop
};

// Results of a run.
enum : int {
    kEncoderRunProgressed = 0,  // the encoder ran and reported at least one position
    kEncoderRunNotStarted = 1,  // the pipe or the process could not be created
    kEncoderRunNoProgress = 3,  // it ran (or was stopped) without one position above zero
};

struct EncoderRunRequest {
    SkinUI::CUIString command;         // the whole command line, beginning with the encoder
    std::wstring outputPath;           // the file this run writes
    float durationSeconds = 0;         // length of what this run produces: the percentage's base
    int partCount = 1;                 // the job is this many equal shares ...
    int basePercent = 0;               // ... and earlier runs reached this much
    bool closeProgressAtEnd = false;   // close the progress window when the run ends
    EncoderJobKind job = EncoderJobKind::Page;
    RowProgressView* row = nullptr;    // the list row that shows this run, if any
    JobStop stop;                      // the page job's own stop (Page and MergeRow runs)
};

// How a run ended, as the runner saw it: its result, whether its job stopped it, the encoder's exit
// status, the last lines it printed that were no status lines (its error messages) and its own
// account of the file it wrote.
struct EncoderRunEnd {
    int result = kEncoderRunNotStarted;
    bool stopped = false;  // its job stopped it (cancel, its list cleared, shut-down)
    int exitCode = -1;     // the encoder's exit status, 128 + the signal that ended it; -1 when none ran
    std::vector<std::string> lastLines;
    std::wstring outputPath;  // the file the run wrote
    WriteEvidence written;    // what its drive showed of it when the encoder ended
    EncoderAccount account;   // how far it said it got, and how many bytes it said it wrote

    // The encoder could not be started, or ended by itself with an error: an exit status other
    // than 0, a signal (a crash, an out-of-memory kill), or a line naming a cause while it exits
    // with 0 (it does so when writing its file's end meets a full drive). A run its job stopped
    // did not fail.
    bool Failed() const
    {
        return !stopped && (result == kEncoderRunNotStarted || exitCode != 0 || NamedCause() != FailureCause::Unknown);
    }
    // Why a failed run failed: what its lines name, else, for an encoder a signal ended (killed,
    // crashed), that it ended without finishing. Unknown for a run that did not fail, for one that
    // could not start and for an encoder that refused its command (an error status of its own).
    FailureCause Cause() const
    {
        if (stopped)
            return FailureCause::Unknown;
        const FailureCause named = NamedCause();
        return named == FailureCause::Unknown && result != kEncoderRunNotStarted && EndedBySignal(exitCode)
            ? FailureCause::EncoderEnded
            : named;
    }
    FailureCause NamedCause() const { return CauseOfEncoderLines(lastLines, outputPath, written); }
    // The cause with how the encoder ended, where that is the cause.
    RunFailure Why() const
    {
        const FailureCause cause = Cause();
        return { cause, cause == FailureCause::EncoderEnded ? EncoderEndDetails(exitCode) : std::wstring() };
    }
};
