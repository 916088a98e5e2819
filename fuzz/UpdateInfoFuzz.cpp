// Feeds arbitrary bytes to the updater's reading of an update document the way the network run
// does (converted from UTF-8, parsed, judged against an installed version) and compares each
// record's version both ways. Nothing may crash, throw, leak or hang.

#include "updater/FileUtil.h"
#include "updater/UpdateInfo.h"

#include <glog/logging.h>

#include <cstddef>
#include <cstdint>
#include <string>

// The address sanitizer keeps every distinct allocation stack for the rest of the run. Its fast
// unwinder follows frame pointers, which the system's JsonCpp, glog and C++ library do not keep:
// past their frames it took stack words for return addresses, so nearly every allocation of the
// parser recorded a stack never seen before (about 17 an input, 2 GB within minutes). Recording the
// allocating function and its caller only keeps that set bounded at the same speed. An ASAN_OPTIONS
// of one's own still decides: replay a failing input with fast_unwind_on_malloc=0 to read its
// allocation and free stacks whole.
extern "C" const char* __asan_default_options()
{
    return "malloc_context_size=2";
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FLAGS_minloglevel = google::GLOG_FATAL;  // the judged records log their reasons: keep quiet
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    UpdateRecordMap records;
    ParseUpdateInfoText(Utf8ToAnsi(text), records);
    const UpdateDecision decision = DecideUpdate(records, "1.9.9.9");
    for (const auto& [index, record] : records) {
        const int forward = CompareVersions(record.upver, "1.9.9.9");
        const int backward = CompareVersions("1.9.9.9", record.upver);
        if (forward != -backward)
            __builtin_trap();  // the comparison must be antisymmetric
    }
    AnsiToWide(text);
    return decision.url.size() > size ? 1 : 0;
}
