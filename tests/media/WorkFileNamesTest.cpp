#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "MediaTestSupport.h"
#include "editor/mainwnd/MainWnd.h"
#include "media/WorkFiles.h"

// The exports name their temporary files with these digits: a hundred names made in a tight loop,
// all within the same second, must all differ.
TEST(WorkFileNames, RandomDigitsMadeWithinOneSecondNeverRepeat)
{
    CMainWnd main;
    std::set<std::wstring> names;
    constexpr int kNames = 100;
    for (int i = 0; i < kNames; ++i)
        names.insert(main.RandomDigits(10).GetData());
    EXPECT_EQ(names.size(), static_cast<size_t>(kNames));
}

// A run's folders carry its computer: on a home two computers share (the data folder's
// "TempMerge"), a start removes the folders of ended runs of its own computer only, since a process
// of the other computer is not one this computer can see. Folders an earlier version named without
// the computer are still judged by their process.
TEST(WorkFileNames, AStartRemovesTheEndedRunsOfItsOwnComputerOnly)
{
    const std::string& computer = ComputerIdentity();
    ASSERT_EQ(computer.size(), 16u);
    EXPECT_EQ(computer.find_first_not_of("0123456789abcdef"), std::string::npos);
    const std::string own = SessionFolderName();
    EXPECT_EQ(own.rfind("session-" + std::to_string(getpid()) + "-", 0), 0u) << own;
    EXPECT_EQ(own.substr(own.size() - 17), "-" + computer);

    const pid_t ended = fork();
    if (ended == 0)
        _exit(0);
    waitpid(ended, nullptr, 0);
    const std::string other = computer == "0123456789abcdef" ? "fedcba9876543210" : "0123456789abcdef";
    const std::string endedHere = "session-" + std::to_string(ended) + "-12345";
    struct Case {
        std::string name;
        bool stays;
    };
    const Case cases[] = {
        { endedHere + "-" + computer, false },
        { endedHere + "-" + other, true },  // perhaps a living editor on the other computer
        { endedHere, false },               // an earlier version's
        { own, true },
    };
    const std::string parent = mediatest::Folder() + "TempMerge";
    for (const Case& c : cases)
        std::filesystem::create_directories(parent + "/" + c.name + "/inner");
    RemoveEndedSessionFolders({ mediatest::Wide(parent) });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::filesystem::exists(parent + "/" + c.name + "/inner"), c.stays);
        std::filesystem::remove_all(parent + "/" + c.name);
    }
}
