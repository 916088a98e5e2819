#include "media/MediaLibraries.h"

#include <cstdio>
#include <cstring>

#include "BuildIdentity.h"
#include "platform/WinBase.h"

namespace {

// In the program folder, named by the build's identity: the module of this very build, whose table
// is the one this code reads (another release's module stays beside for that release's editor).
constexpr const wchar_t* kModuleName = L"libquillmedia.so." QUILL_BUILD_IDENTITY;

// Whether the module is this very build's: its table is read only then.
bool IsOwnBuild(HMODULE module, const std::wstring& name)
{
    auto identity = reinterpret_cast<MediaLibraryIdentityFunction>(::GetProcAddress(module, kMediaLibraryIdentityName));
    if (identity == nullptr) {
        std::fprintf(stderr, "The media library module %ls names no build: it is not this program's\n", name.c_str());
        return false;
    }
    if (std::strcmp(identity(), QUILL_BUILD_IDENTITY) != 0) {
        std::fprintf(stderr, "The media library module %ls is another build's (%s, this program's %s)\n", name.c_str(),
                     identity(), QUILL_BUILD_IDENTITY);
        return false;
    }
    return true;
}

}  // namespace

const MediaLibraryCalls* LoadMediaLibraryTable(const std::wstring& name)
{
    HMODULE module = ::LoadLibraryW(name.c_str());
    if (module == nullptr) {
        std::fprintf(stderr, "The media libraries could not be loaded (%ls beside the program, error %u)\n", name.c_str(),
                     ::GetLastError());
        return nullptr;
    }
    if (!IsOwnBuild(module, name))
        return nullptr;  // left loaded: it is never called, and unloading FFmpeg and libVLC is not safe
    auto table = reinterpret_cast<MediaLibraryTableFunction>(::GetProcAddress(module, kMediaLibraryTableName));
    if (table == nullptr) {
        std::fprintf(stderr, "The media library module has no %s\n", kMediaLibraryTableName);
        return nullptr;
    }
    return table();  // the module stays loaded: its functions are in use until the process ends
}

const MediaLibraryCalls* MediaLibraries()
{
    static const MediaLibraryCalls* const calls = LoadMediaLibraryTable(kModuleName);
    return calls;
}
