/*
 * Turns Windows-style path texts into POSIX paths and finds the program a command names.
 * ToPosixPath does the mapping: it converts the text to UTF-8, replaces backslashes with slashes
 * and roots a drive prefix at the home folder. FindProgram builds on that mapping. It tries a path
 * with a folder part as written, otherwise it searches the program folder and then PATH, accepting
 * "X" for "X.exe".
 */
#include "platform/base/Path.h"

#include "platform/WinBase.h"

#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool EndsWithExe(std::string_view name)
{
    // The match ignores case, so "RUN.EXE" counts; a name that is only ".exe" does not.
    return name.size() > 4 && strncasecmp(name.data() + name.size() - 4, ".exe", 4) == 0;
}

std::string WithoutExe(const std::string& name)
{
    return EndsWithExe(name) ? name.substr(0, name.size() - 4) : name;
}

// For "tools/run.exe" this tries that file, then "tools/run", and gives an empty result if neither
// can be run.
std::string FirstExecutable(const std::string& path)
{
    if (platform::IsExecutableFile(path))
        return path;
    const std::string bare = WithoutExe(path);
    if (bare != path && platform::IsExecutableFile(bare))
        return bare;
    return {};
}

std::string SearchFolders(const std::string& name)
{
    // A missing PATH makes ProgramSearchFolders use its default list.
    for (const std::string& folder : platform::ProgramSearchFolders(getenv("PATH"))) {
        std::string found = FirstExecutable(folder + name);
        if (!found.empty())
            return found;
    }
    return {};
}

}  // namespace

namespace platform {

std::string ToPosixPath(std::wstring_view path)
{
    std::string text = WideToUtf8(path);
    for (char& c : text)
        if (c == '\\')
            c = '/';
    // For example, "C:\Work\a.txt" becomes "C:/Work/a.txt" and then the home folder followed by
    // "/Work/a.txt".
    if (text.size() >= 2 && text[1] == ':')
        text = HomeFolder() + text.substr(2);
    return text;
}

std::string ToPosixPath(LPCWSTR path)
{
    return path ? ToPosixPath(std::wstring_view(path)) : std::string();
}

std::wstring ToWidePath(const std::string& path)
{
    return Utf8ToWide(path);
}

std::wstring ToNativePath(std::wstring_view path)
{
    return ToWidePath(ToPosixPath(path));
}

std::string HomeFolder()
{
    const char* home = getenv("HOME");
    // An empty HOME counts as unset; the password entry and then "/" are used instead.
    if (home && *home)
        return home;
    const passwd* entry = getpwuid(getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "/";
}

std::string ProgramPath()
{
    char buffer[PATH_MAX];
    // readlink writes no terminator, so the returned length bounds the text; failure gives an
    // empty path.
    const ssize_t size = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (size <= 0)
        return {};
    return std::string(buffer, static_cast<size_t>(size));
}

std::string ProgramFolder()
{
    const std::string path = ProgramPath();
    const size_t slash = path.rfind('/');
    // "/opt/app/run" gives "/opt/app/"; a path without a slash, including the empty one, gives
    // "/".
    return slash == std::string::npos ? std::string("/") : path.substr(0, slash + 1);
}

bool IsExecutableFile(const std::string& path)
{
    struct stat info {};
    // Requires a regular file that this user may execute, so directories with an execute bit are
    // rejected.
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::vector<std::string> ProgramSearchFolders(const char* pathVariable)
{
    std::vector<std::string> folders { ProgramFolder() };
    const std::string list = pathVariable ? pathVariable : "/usr/local/bin:/usr/bin:/bin";
    // The `<=` bound reads the part after the last colon; for "/a::/b:" the result after the
    // program folder is "/a/" then "/b/".
    for (size_t start = 0; start <= list.size();) {
        const size_t end = std::min(list.find(':', start), list.size());
        if (end > start)  // an empty entry would mean the current folder: never searched
            folders.push_back(list.substr(start, end - start) + "/");
        start = end + 1;
    }
    return folders;
}

std::string FindProgram(std::wstring_view name)
{
    const std::string path = ToPosixPath(name);
    if (path.empty())
        return {};
    // "tools\run.exe" keeps a folder part, so it is tried where it stands, and only then is
    // "run.exe" searched for by name.
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return SearchFolders(path);
    std::string found = FirstExecutable(path);
    if (!found.empty())
        return found;
    return SearchFolders(path.substr(slash + 1));
}

}  // namespace platform
