#include "media/MediaLibraries.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "BuildIdentity.h"
#include "base/StringHelpers.h"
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

struct LoadedModule {
    MediaModuleProblem problem = MediaModuleProblem::None;
    const MediaLibraryCalls* calls = nullptr;
};

const LoadedModule& OwnModule()
{
    static const LoadedModule loaded = [] {
        LoadedModule module;
        module.calls = LoadMediaLibraryTable(kModuleName, &module.problem);
        return module;
    }();
    return loaded;
}

std::atomic<MediaModuleProblem> g_problemForTesting { MediaModuleProblem::None };

}  // namespace

const MediaLibraryCalls* LoadMediaLibraryTable(const std::wstring& name, MediaModuleProblem* problem)
{
    MediaModuleProblem ignored = MediaModuleProblem::None;
    MediaModuleProblem& found = problem ? *problem : ignored;
    found = MediaModuleProblem::None;
    HMODULE module = ::LoadLibraryW(name.c_str());
    if (module == nullptr) {
        std::fprintf(stderr, "The media libraries could not be loaded (%ls beside the program, error %u)\n", name.c_str(),
                     ::GetLastError());
        found = MediaModuleProblem::NotLoaded;
        return nullptr;
    }
    if (!IsOwnBuild(module, name)) {
        found = MediaModuleProblem::OtherBuild;
        return nullptr;  // left loaded: it is never called, and unloading FFmpeg and libVLC is not safe
    }
    auto table = reinterpret_cast<MediaLibraryTableFunction>(::GetProcAddress(module, kMediaLibraryTableName));
    if (table == nullptr) {
        std::fprintf(stderr, "The media library module has no %s\n", kMediaLibraryTableName);
        found = MediaModuleProblem::OtherBuild;
        return nullptr;
    }
    return table();  // the module stays loaded: its functions are in use until the process ends
}

const MediaLibraryCalls* MediaLibraries()
{
    return g_problemForTesting == MediaModuleProblem::None ? OwnModule().calls : nullptr;
}

std::wstring MediaModuleNotice(MediaModuleProblem problem, const std::wstring& module)
{
    if (problem == MediaModuleProblem::None)
        return {};
    const wchar_t* what = problem == MediaModuleProblem::OtherBuild ? L"属于另一个版本" : L"缺失或无法加载";
    return FormatWide(L"抱歉！无法打开视频：本程序的媒体组件“%s”%s。\n请重新安装本程序。", module.c_str(), what);
}

std::wstring MediaLibrariesNotice()
{
    const MediaModuleProblem forced = g_problemForTesting;
    return MediaModuleNotice(forced == MediaModuleProblem::None ? OwnModule().problem : forced, kModuleName);
}

void SetMediaModuleProblemForTesting(MediaModuleProblem problem)
{
    g_problemForTesting = problem;
}
