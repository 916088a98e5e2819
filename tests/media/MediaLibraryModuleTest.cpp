// The media module's table has no size or version of its own: an editor reads only the table of its
// own build's module, and refuses another build's module put under its name (a copy renamed by hand,
// or an earlier release's, which names no build), as if the module were missing.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "BuildIdentity.h"
#include "media/MediaLibraries.h"
#include "MediaTestSupport.h"

namespace {

const std::string kBuiltModule = std::string(QUILL_BINARY_DIR) + "/bin/" + QUILL_MEDIA_MODULE;

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces every mention of from by to (of the same length); the number replaced.
int ReplaceAll(std::string& bytes, const std::string& from, const std::string& to)
{
    int count = 0;
    for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size()), ++count)
        bytes.replace(at, to.size(), to);
    return count;
}

using Replacements = std::vector<std::pair<std::string, std::string>>;

// This build's module with each replacement's first text replaced by its second (of the same length)
// throughout, under this build's own module name in a folder of its own.
std::string ChangedModule(const std::string& folder, const Replacements& replacements)
{
    std::string bytes = ReadBytes(kBuiltModule);
    for (const auto& [from, to] : replacements)
        EXPECT_GT(ReplaceAll(bytes, from, to), 0) << kBuiltModule << " has no " << from;
    std::filesystem::create_directories(mediatest::Folder() + "/" + folder);
    const std::string path = mediatest::Folder() + "/" + folder + "/" + QUILL_MEDIA_MODULE;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Another build's identity: as long as this one's, one digit changed.
std::string OtherIdentity()
{
    std::string identity = QUILL_BUILD_IDENTITY;
    identity.back() = identity.back() == '0' ? '1' : '0';
    return identity;
}

}  // namespace

TEST(MediaLibraryModule, OnlyThisBuildsModuleIsReadAndAnotherUnderItsNameIsRefused)
{
    testing::internal::CaptureStderr();
    EXPECT_NE(LoadMediaLibraryTable(mediatest::Wide(kBuiltModule)), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    struct Case {
        const char* folder;
        Replacements replacements;
        std::string told;
        MediaModuleProblem problem = MediaModuleProblem::OtherBuild;
    };
    const std::string otherName = std::string(kMediaLibraryIdentityName).replace(0, 5, "Xxxxx");
    const Case cases[] = {
        { "another", { { QUILL_BUILD_IDENTITY, OtherIdentity() } },
          "is another build's (" + OtherIdentity() + ", this program's " QUILL_BUILD_IDENTITY ")" },
        // An earlier release's module, which says nothing of its build (under another library name of
        // its own inside, so that the loader does not take it for the module loaded above).
        { "earlier", { { kMediaLibraryIdentityName, otherName }, { QUILL_BUILD_IDENTITY, OtherIdentity() } }, "names no build" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string path = ChangedModule(c.folder, c.replacements);
        testing::internal::CaptureStderr();
        MediaModuleProblem problem = MediaModuleProblem::None;
        EXPECT_EQ(LoadMediaLibraryTable(mediatest::Wide(path), &problem), nullptr);
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_NE(told.find(c.told), std::string::npos) << told;
        EXPECT_EQ(problem, c.problem);
    }
    testing::internal::CaptureStderr();
    MediaModuleProblem problem = MediaModuleProblem::None;
    EXPECT_EQ(LoadMediaLibraryTable(mediatest::Wide(mediatest::Folder() + "/none/" + QUILL_MEDIA_MODULE), &problem), nullptr);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(problem, MediaModuleProblem::NotLoaded);
}

// The user is told which of the program's own parts is wrong, and never that a file is damaged.
TEST(MediaLibraryModule, ANoticeNamesTheProgramsOwnPartNeverTheFile)
{
    EXPECT_EQ(MediaModuleNotice(MediaModuleProblem::None, L"libquillmedia.so.x"), L"");
    for (MediaModuleProblem problem : { MediaModuleProblem::NotLoaded, MediaModuleProblem::OtherBuild }) {
        const std::wstring notice = MediaModuleNotice(problem, L"libquillmedia.so.x");
        EXPECT_NE(notice.find(L"“libquillmedia.so.x”"), std::wstring::npos);
        EXPECT_NE(notice.find(L"请重新安装本程序"), std::wstring::npos);
        EXPECT_EQ(notice.find(L"损坏"), std::wstring::npos);
    }
    EXPECT_NE(MediaModuleNotice(MediaModuleProblem::NotLoaded, L"m"), MediaModuleNotice(MediaModuleProblem::OtherBuild, L"m"));
    EXPECT_EQ(MediaLibrariesNotice(), L"");  // this build's module loads
}
