#pragma once
// SIGTERM, SIGINT and SIGHUP (a session logging out, Ctrl+C, a closed terminal) end the editor as
// its close button does once the user has confirmed: the exports stop and remove what they wrote,
// the encoders end, the work files go and the program exits with code 0. A signal handler may do
// next to nothing, so it only wakes a watcher thread, which asks the main window, by posting, to
// shut down. A signal that comes before the main window exists is kept and asked once it does;
// one after the window has gone finds the program already on its way out. A second signal ends the
// program at once, as the signal's own default would (its encoders end with it; its work files and
// unfinished outputs go at the next start).

#include "platform/WinTypes.h"

// Installs the handlers and starts the watcher; once per process, before the main window is made.
void WatchQuitSignals();
// The window a quit signal asks, with `message` (no parameters), to shut down; null once it goes.
void SetQuitSignalTarget(HWND window, UINT message);
