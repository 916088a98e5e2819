#include "updater/EndSignals.h"

#include "updater/UpdaterLog.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace {

struct EndSignal {
    int number;
    const char* name;
};
constexpr EndSignal kEndSignals[] = { { SIGTERM, "SIGTERM" }, { SIGHUP, "SIGHUP" }, { SIGINT, "SIGINT" },
                                      { SIGPIPE, "SIGPIPE" } };

std::atomic<int> g_requested { 0 };  // the signal that asked first, or 0
int g_wake[2] = { -1, -1 };          // the handler writes a byte; the watcher reads it
// Held while an apply runs, and for good by a process about to end.
std::mutex g_applyGate;

const char* NameOf(int number)
{
    for (const EndSignal& signal : kEndSignals) {
        if (signal.number == number)
            return signal.name;
    }
    return "a signal";
}

extern "C" void NoteEndRequest(int number, siginfo_t* info, void*)
{
    // A write of this process to a pipe whose reader has gone raises SIGPIPE from this process
    // itself; that write then fails, which is all it should do.
    if (number == SIGPIPE && info && info->si_code == SI_USER && info->si_pid == getpid())
        return;
    int none = 0;
    g_requested.compare_exchange_strong(none, number);
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t woken = write(g_wake[1], &byte, 1);  // full: woken already
    errno = saved;
}

[[noreturn]] void EndBy(int number, const char* what)
{
    LOG(WARNING) << "ended by " << NameOf(number) << ": " << what;
    ShutdownUpdaterLog();
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(number, &standard, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(number);
    _exit(128 + number);  // not reached: the signal's default ends the process
}

void WatchForRequests()
{
    while (g_requested == 0) {
        char byte = 0;
        if (read(g_wake[0], &byte, 1) < 0 && errno != EINTR)
            return;  // no way to be woken: the handler's note still stops an apply
    }
    HoldOffUpdates();  // an apply running ends the process itself, once it has undone its work
    EndBy(g_requested, "no update was being applied");
}

}  // namespace

void WatchEndSignals()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (pipe2(g_wake, O_CLOEXEC) != 0) {
            LOG(ERROR) << "the updater cannot watch for signals that end it";
            return;
        }
        fcntl(g_wake[1], F_SETFL, O_NONBLOCK);
        struct sigaction action {};
        action.sa_sigaction = NoteEndRequest;
        action.sa_flags = SA_SIGINFO | SA_RESTART;  // the apply's reads and writes go on to the next step
        sigemptyset(&action.sa_mask);
        for (const EndSignal& signal : kEndSignals)
            sigaction(signal.number, &action, nullptr);
        std::thread(WatchForRequests).detach();
    });
}

bool EndRequested()
{
    return g_requested != 0;
}

void EndIfRequested(bool applied)
{
    if (g_requested != 0)
        EndBy(g_requested, applied ? "the update was applied first" : "the update was not applied");
}

void HoldOffUpdates()
{
    g_applyGate.lock();  // never unlocked: the process ends
}

ApplyGate::ApplyGate()
{
    g_applyGate.lock();
}

ApplyGate::~ApplyGate()
{
    g_applyGate.unlock();
}
