/*
 * Maps each user folder kind to an environment variable and a default below home, then appends a
 * fixed subfolder.
 */
#include "base/UserFolders.h"

#include <cstdlib>

#include "platform/base/Path.h"

namespace {

struct FolderRule {
    const char* variable;
    const char* underHome;  // the variable's default, below the home folder
};

FolderRule RuleFor(UserFolder which)
{
    switch (which) {
    case UserFolder::kData: return { "XDG_DATA_HOME", "/.local/share" };
    case UserFolder::kLog: return { "XDG_STATE_HOME", "/.local/state" };
    }
    return { "XDG_DATA_HOME", "/.local/share" };
}

}  // namespace

std::wstring UserFolderPath(UserFolder which)
{
    const FolderRule rule = RuleFor(which);
    const char* value = std::getenv(rule.variable);
    // Only a value starting with "/" is used; any other value falls back to the home folder's
    // default.
    const std::string base = value && *value == '/' ? std::string(value) : platform::HomeFolder() + rule.underHome;
    return platform::ToWidePath(base + "/Quillmoor");
}
