#pragma once

// The signals that ask the updater to end: SIGTERM, SIGHUP (the session or terminal it was started
// from went), SIGINT, and SIGPIPE sent by another process. One the updater's own write to a pipe
// whose reader has gone raises is not a request: that write fails, and the run goes on.
//
// A request is noted when it comes. An apply that is running stops at its next step, undoes what
// it did and then ends the process (EndIfRequested); with no apply running the process ends at once,
// and no apply starts any more. Either way the log says which signal ended the run. Watched from
// WatchEndSignals on, for the rest of the process.

// Sets the watch up; later calls do nothing.
void WatchEndSignals();

// True once a request to end came.
bool EndRequested();

// For an apply that is over (applied or not, as it says): when a request to end came, logs it and
// ends the process by that signal; otherwise returns.
void EndIfRequested(bool applied);

// Waits for an apply running in this process to end and keeps any later one from starting: for a
// process about to end, so that no update is cut short and no lock is left behind.
void HoldOffUpdates();

// Held by an apply while it runs.
class ApplyGate {
public:
    ApplyGate();
    ~ApplyGate();
    ApplyGate(const ApplyGate&) = delete;
    ApplyGate& operator=(const ApplyGate&) = delete;
};
