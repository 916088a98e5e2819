// How this machine's loader searches, as the updater learns it, against the loader itself: the
// folders it tries, in its order, for a library it cannot find, as its own debugging output lists
// them, through a run path, through folders with "$LIB" and "$PLATFORM" in them, and in the system's
// folders.
#include "updater/LoaderSearch.h"

#include "ChildProcess.h"
#include "ElfFixture.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

namespace {

// The folders folder stands for once the loader tries its subfolders, in its order.
std::vector<std::string> Tried(const std::string& folder, const LoaderSearch& loader)
{
    std::vector<std::string> folders;
    for (const std::string& sub : loader.subfolders)
        folders.push_back(sub.empty() ? folder : folder + "/" + sub);
    return folders;
}

// The folders of each "search path=" line of the loader's debugging output, by what it says they
// come from ("LD_LIBRARY_PATH", "RUNPATH from file ...", "system search path").
std::map<std::string, std::vector<std::string>> SearchPaths(const std::string& output)
{
    std::map<std::string, std::vector<std::string>> paths;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const size_t start = line.find("search path=");
        const size_t open = line.rfind('('), close = line.rfind(')');
        if (start == std::string::npos || open == std::string::npos || close < open)
            continue;
        const std::string list = line.substr(start + 12, line.find('\t', start) - start - 12);
        std::vector<std::string> folders;
        std::istringstream parts(list);
        for (std::string folder; std::getline(parts, folder, ':');)
            folders.push_back(folder);
        paths.emplace(line.substr(open + 1, close - open - 1), folders);
    }
    return paths;
}

}  // namespace

TEST(LoaderSearch, TellsWhatTheLoaderItselfSearches)
{
    const LoaderSearch& loader = ThisMachinesLoader();
    ASSERT_EQ(loader.failure, "");
    ASSERT_FALSE(loader.lib.empty());
    ASSERT_FALSE(loader.subfolders.empty());
    EXPECT_EQ(loader.subfolders.back(), "");
    // A copy of the build's updater without its library: the loader looks for it everywhere it would.
    const TestFolder folder;
    std::filesystem::copy_file(QUILL_BINARY_DIR "/bin/vkupdate", folder / "vkupdate");
    ChildProcess listing({ ThisMachinesInterpreter(), "--list", folder / "vkupdate" },
                         { "LD_DEBUG=libs", "LD_LIBRARY_PATH=/probe-a/$LIB:/probe-b/$PLATFORM", "HOME=" + folder.Path(), "TMPDIR=" + folder.Path() },
                         folder / "output");
    ASSERT_TRUE(listing.Started());
    listing.Wait(std::chrono::seconds(60));
    const auto paths = SearchPaths(ReadText(folder / "output"));

    std::vector<std::string> libraryPath = Tried("/probe-a/" + loader.lib, loader);
    if (!loader.platform.empty()) {
        const std::vector<std::string> platform = Tried("/probe-b/" + loader.platform, loader);
        libraryPath.insert(libraryPath.end(), platform.begin(), platform.end());
    }
    ASSERT_TRUE(paths.count("LD_LIBRARY_PATH")) << ReadText(folder / "output");
    EXPECT_EQ(paths.at("LD_LIBRARY_PATH"), libraryPath);
    ASSERT_TRUE(paths.count("RUNPATH from file " + folder / "vkupdate"));
    EXPECT_EQ(paths.at("RUNPATH from file " + folder / "vkupdate"), Tried(folder.Path(), loader));
    // The loader's own folders come last among the system's, after those its cache holds.
    ASSERT_TRUE(paths.count("system search path"));
    std::vector<std::string> system;
    const std::vector<std::string>& listed = paths.at("system search path");
    for (size_t i = 0; i < listed.size(); i += loader.subfolders.size())
        system.push_back(listed[i + loader.subfolders.size() - 1]);
    ASSERT_LE(system.size(), loader.systemFolders.size());
    const std::vector<std::string> told(loader.systemFolders.end() - static_cast<std::ptrdiff_t>(system.size()), loader.systemFolders.end());
    EXPECT_EQ(system, told);
    std::vector<std::string> expanded;
    for (const std::string& each : system) {
        const std::vector<std::string> tried = Tried(each, loader);
        expanded.insert(expanded.end(), tried.begin(), tried.end());
    }
    EXPECT_EQ(listed, expanded);
}
