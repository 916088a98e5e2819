// Output claims: names that never overwrite a file and that two jobs never share, a working file
// beside the name until the job commits, and what a claim let go leaves (nothing).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>
#include <vector>

#include "MediaTestSupport.h"
#include "media/OutputClaim.h"

using namespace mediatest;

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Names(const std::wstring& folder)
{
    std::vector<std::string> names;
    std::error_code missing;
    for (const fs::directory_entry& entry : fs::directory_iterator(Narrow(folder), missing))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string Content(const std::wstring& path)
{
    std::ifstream file(Narrow(path));
    return std::string(std::istreambuf_iterator<char>(file), {});
}

}  // namespace

TEST(OutputClaim, NamesNothingUntilCommittedAndNeverOverwrites)
{
    const std::wstring folder = WideFolder() + L"claims 名";
    fs::create_directories(Narrow(folder));
    std::ofstream(Narrow(folder + L"/a(1).mp4")) << "someone else's";
    const std::wstring wanted = folder + L"/a.mp4";

    OutputClaim first, second, third;
    ASSERT_TRUE(first.Claim(wanted));
    EXPECT_EQ(first.Path(), wanted);
    EXPECT_EQ(first.WorkingPath(), folder + L"/.a.part.mp4");
    EXPECT_FALSE(Exists(wanted)) << "a file stood under the name before it was whole";
    ASSERT_TRUE(second.Claim(wanted));
    EXPECT_EQ(second.Path(), folder + L"/a(2).mp4") << "a claimed name was given twice, or someone's file passed over";
    ASSERT_TRUE(third.Claim(wanted));
    EXPECT_EQ(third.Path(), folder + L"/a(3).mp4");

    std::ofstream(Narrow(first.WorkingPath())) << "whole";
    ASSERT_TRUE(first.Commit());
    EXPECT_EQ(Content(wanted), "whole");
    // A file that got under the claimed name by other means meanwhile is kept; the output moves on.
    std::ofstream(Narrow(second.Path())) << "dropped in";
    std::ofstream(Narrow(second.WorkingPath())) << "second";
    ASSERT_TRUE(second.Commit());
    EXPECT_EQ(Content(folder + L"/a(2).mp4"), "dropped in");
    EXPECT_EQ(second.Path(), folder + L"/a(4).mp4");
    EXPECT_EQ(Content(second.Path()), "second");
    third.Release();
    EXPECT_EQ(Names(folder), (std::vector<std::string> { "a(1).mp4", "a(2).mp4", "a(4).mp4", "a.mp4" }))
        << "a working file or a claim stayed behind";
    EXPECT_EQ(Content(folder + L"/a(1).mp4"), "someone else's");
}

TEST(OutputClaim, FoldersAreMadeByTheClaimAndGoWithAnUnusedOne)
{
    const std::wstring base = WideFolder() + L"claim folders";
    fs::create_directories(Narrow(base));
    {
        OutputClaim claim;
        ASSERT_TRUE(claim.Claim(base + L"/missing/deeper/b.mp4"));
        EXPECT_TRUE(fs::is_directory(Narrow(base + L"/missing/deeper")));
    }
    EXPECT_FALSE(fs::exists(Narrow(base + L"/missing"))) << "a claim let go left the folders it made";
    OutputClaim kept;
    ASSERT_TRUE(kept.Claim(base + L"/made/c.mp4"));
    ASSERT_TRUE(kept.Commit());
    EXPECT_TRUE(Exists(base + L"/made/c.mp4"));

    // A folder that cannot be made or written takes no claim, and says so before any encoder runs.
    std::ofstream(Narrow(base + L"/a file")) << "not a folder";
    OutputClaim refused;
    EXPECT_FALSE(refused.Claim(base + L"/a file/b.mp4"));
    const std::wstring locked = base + L"/locked";
    fs::create_directories(Narrow(locked));
    fs::permissions(Narrow(locked), fs::perms::owner_read | fs::perms::owner_exec);
    if (access(Narrow(locked).c_str(), W_OK) != 0) {  // the superuser writes into any folder
        EXPECT_FALSE(refused.Claim(locked + L"/b.mp4"));
        EXPECT_FALSE(refused.Claim(locked + L"/new/b.mp4"));
    }
    EXPECT_FALSE(refused.Claimed());
    EXPECT_TRUE(Names(locked).empty());
    fs::permissions(Narrow(locked), fs::perms::owner_all);
}

TEST(OutputClaim, JobsClaimingOneNameAtOnceGetOneEach)
{
    const std::wstring raced = WideFolder() + L"raced/raced.mp4";
    constexpr int kJobs = 8;
    std::vector<OutputClaim> claims(kJobs);
    std::vector<std::thread> jobs;
    for (int i = 0; i < kJobs; ++i)
        jobs.emplace_back([&, i] { EXPECT_TRUE(claims[i].Claim(raced)); });
    for (std::thread& job : jobs)
        job.join();
    std::vector<std::wstring> names;
    for (const OutputClaim& claim : claims)
        names.push_back(claim.Path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
}
