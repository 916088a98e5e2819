/*
 * Keeps one flag per thread saying whether it may wait, true until a ScopedBlockingMark changes
 * it. Each mark stores the value it replaced and restores it when destroyed, so marks nest and end
 * in reverse order. CheckBlockingAllowed returns at once while the flag holds; otherwise it names
 * the work, the thread and the resolved call site, and passes the report to ReportBreach keyed by
 * work and site.
 */
#include "platform/base/BlockingCheck.h"

#include <cxxabi.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/WinBase.h"

namespace platform {

namespace {

thread_local bool t_blockingAllowed = true;

// "module+0xoffset (function)": the offset finds the line with addr2line whether or not the module
// exports the function.
std::string SiteName(const void* site)
{
    Dl_info info {};
    if (site == nullptr || dladdr(site, &info) == 0 || info.dli_fname == nullptr)
        return {};
    char offset[32];
    // The offset is taken from the module's load base, not the absolute address, so a site gets
    // the same name wherever the module was loaded.
    std::snprintf(offset, sizeof offset, "+0x%lx",
                  static_cast<unsigned long>(static_cast<const char*>(site) - static_cast<const char*>(info.dli_fbase)));
    std::string name = std::string(info.dli_fname) + offset;
    if (info.dli_sname == nullptr)
        return name;
    int status = -1;
    const std::unique_ptr<char, decltype(&std::free)> readable(abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status),
                                                                &std::free);
    // Falls back to the mangled symbol when demangling fails (status not zero).
    return name + " (" + (status == 0 && readable ? readable.get() : info.dli_sname) + ")";
}

}  // namespace

bool IsBlockingAllowed()
{
    return t_blockingAllowed;
}

void CheckBlockingAllowed(const char* work, OffThreadPolicy policy, const void* site)
{
    if (t_blockingAllowed)
        return;
    const std::string where = SiteName(site);
    std::string report = std::string(work) + " waits on thread " + std::to_string(::GetCurrentThreadId())
        + " while it answers a window's message";
    if (!where.empty())
        report += ", called from " + where;
    // Work and site together form the key, so under kReportOnce each call site of the same wait is
    // reported once; with no site the key ends in "@".
    ReportBreach(std::string(work) + "@" + where, report, policy);
}

void CheckBlockingAllowed(const char* work, const void* site)
{
    CheckBlockingAllowed(work, BuiltOffThreadPolicy(), site);
}

ScopedBlockingMark::ScopedBlockingMark(bool allowed)
    : m_previous(t_blockingAllowed)
{
    t_blockingAllowed = allowed;
}

ScopedBlockingMark::~ScopedBlockingMark()
{
    t_blockingAllowed = m_previous;
}

}  // namespace platform
