#include "media/MediaLibraries.h"

#include <cstdio>

#include "BuildIdentity.h"
#include "platform/WinBase.h"

namespace {

// In the program folder, named by the build's identity: the module of this very build, whose table
// is the one this code reads (another release's module stays beside for that release's editor).
constexpr const wchar_t* kModuleName = L"libquillmedia.so." QUILL_BUILD_IDENTITY;

const MediaLibraryCalls* LoadTable()
{
    HMODULE module = ::LoadLibraryW(kModuleName);
    if (module == nullptr) {
        std::fprintf(stderr, "The media libraries could not be loaded (%ls beside the program, error %u)\n", kModuleName,
                     ::GetLastError());
        return nullptr;
    }
    auto table = reinterpret_cast<MediaLibraryTableFunction>(::GetProcAddress(module, kMediaLibraryTableName));
    if (table == nullptr) {
        std::fprintf(stderr, "The media library module has no %s\n", kMediaLibraryTableName);
        return nullptr;
    }
    return table();  // the module stays loaded: its functions are in use until the process ends
}

}  // namespace

const MediaLibraryCalls* MediaLibraries()
{
    static const MediaLibraryCalls* const calls = LoadTable();
    return calls;
}
