#include "platform/base/CheckPolicy.h"

#include <execinfo.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

namespace platform {

namespace {

// True the first time a key is reported: a breach in a paint path or a message handler would
// otherwise repeat on every frame or message.
bool FirstReportOf(const std::string& key)
{
    static std::mutex lock;
    static std::set<std::string> reported;
    std::lock_guard guard(lock);
    return reported.insert(key).second;
}

void WriteStack()
{
    void* frames[64];
    const int count = backtrace(frames, 64);
    backtrace_symbols_fd(frames, count, STDERR_FILENO);
}

}  // namespace

OffThreadPolicy BuiltOffThreadPolicy()
{
#ifdef QUILL_UI_THREAD_CHECKS_ABORT
    return OffThreadPolicy::kAbort;
#else
    return OffThreadPolicy::kReportOnce;
#endif
}

void ReportBreach(const std::string& key, const std::string& report, OffThreadPolicy policy)
{
    if (policy == OffThreadPolicy::kReportOnce && !FirstReportOf(key))
        return;
    std::fprintf(stderr, "%s\n", report.c_str());
    std::fflush(stderr);
    if (policy != OffThreadPolicy::kAbort)
        return;
    WriteStack();
    std::abort();
}

}  // namespace platform
