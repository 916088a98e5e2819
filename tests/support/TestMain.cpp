// Every test program's entry point: the signal set-up of the programs under test, then the tests.

#include <gtest/gtest.h>

#include <csignal>

int main(int argc, char** argv)
{
    // As the editor's and the updater's own main: a write to a pipe whose reader has gone fails.
    std::signal(SIGPIPE, SIG_IGN);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
