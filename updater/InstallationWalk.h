#pragma once
#include <functional>
#include <string>
#include <sys/stat.h>

// Every entry below a folder, a folder's entries before those of its subfolders, never through a
// link: each is visited with its own status (a link as a link). A folder that cannot be listed is
// told and passed by, and the walk goes on with the rest: no entry that cannot be read ends it, so a
// caller that must judge everything learns what it could not see.

// Visits every entry below folder by its name relative to folder ("/" separated) until visit returns
// false, and tells unlisted of each folder that cannot be listed (its relative name, "" for folder
// itself, and errno). False when visit ended the walk.
bool WalkFolder(const std::string& folder, const std::function<bool(const std::string& relative, const struct stat& info)>& visit,
                const std::function<void(const std::string& relative, int error)>& unlisted = {});
