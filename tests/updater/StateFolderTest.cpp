#include "updater/StateFolder.h"

#include "TestFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Restores one environment variable when the test ends.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        m_old = old ? old : "";
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedEnv() { m_had ? setenv(m_name, m_old.c_str(), 1) : unsetenv(m_name); }

private:
    const char* m_name;
    bool m_had { false };
    std::string m_old;
};

// The log's folder comes from XDG_STATE_HOME when it is an absolute path, else from HOME, and is
// made with every missing parent (a new account has no ~/.local), private to the user.
TEST(UserStateFolder, FromTheEnvironmentMadeWithParents)
{
    TestFolder folder;
    const ScopedEnv home("HOME", folder.Path().c_str());
    struct Case {
        std::string state;  // XDG_STATE_HOME, empty: unset
        std::string want;
    };
    const Case cases[] = {
        { "", folder / ".local/state/Quillmoor/" },
        { "relative/state", folder / ".local/state/Quillmoor/" },
        { folder / "deep/state", folder / "deep/state/Quillmoor/" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        const ScopedEnv state("XDG_STATE_HOME", c.state.empty() ? nullptr : c.state.c_str());
        EXPECT_EQ(UserStateFolder(), c.want);
        struct stat info {};
        ASSERT_EQ(stat(c.want.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 077, 0u);
    }
}

}  // namespace
