#include "editor/app/QuitSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

#include "platform/WinUser.h"

namespace {

int g_wake[2] = { -1, -1 };  // written by the handler, read by the watcher
std::atomic<bool> g_quitAsked { false };
std::atomic<int> g_signalsTaken { 0 };  // lock-free, so the handler may count
std::atomic<HWND> g_target { nullptr };
std::atomic<UINT> g_message { 0 };

void OnQuitSignal(int signal)
{
    // A second signal while the quit still waits on its workers: the user means now. What the
    // run leaves goes at the next start.
    if (g_signalsTaken.fetch_add(1) > 0) {
        ::signal(signal, SIG_DFL);
        raise(signal);
        return;
    }
    const int saved = errno;
    const char byte = 1;
    const ssize_t ignored = write(g_wake[1], &byte, 1);  // a full pipe already holds a wake-up
    (void)ignored;
    errno = saved;
}

void AskTarget()
{
    if (HWND target = g_target.load())
        ::PostMessage(target, g_message.load(), 0, 0);
}

void Watch()
{
    for (;;) {
        char byte = 0;
        const ssize_t got = read(g_wake[0], &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
        g_quitAsked = true;
        AskTarget();
    }
}

}  // namespace

void WatchQuitSignals()
{
    if (g_wake[0] >= 0 || pipe2(g_wake, O_CLOEXEC) != 0)
        return;
    fcntl(g_wake[1], F_SETFL, O_NONBLOCK);
    std::thread(Watch).detach();  // blocked in its read for the rest of the program
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : { SIGTERM, SIGINT, SIGHUP })
        sigaction(signal, &action, nullptr);
}

void SetQuitSignalTarget(HWND window, UINT message)
{
    g_message = message;
    g_target = window;
    // A signal that came before the window, or while it was being set, is asked now (twice at
    // worst, which the window ignores).
    if (window && g_quitAsked)
        AskTarget();
}
