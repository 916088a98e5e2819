#include "updater/EarlierLibraries.h"

#include "updater/UpdaterLog.h"
#include "updater/WorkingFiles.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr size_t kChunkBytes = 1 << 16;

// "<name>" of a library's file name "<name>.so" or "<name>.so.<ending>"; empty for another name.
std::string LibraryNameOf(const std::string& leaf)
{
    const size_t so = leaf.rfind(".so");  // no ending holds an "s"
    if (so == 0 || so == std::string::npos)
        return std::string();
    const std::string ending = leaf.substr(so + 3);
    if (ending.empty())
        return leaf.substr(0, so);
    if (ending.size() < 2 || ending[0] != '.' || ending.find_first_not_of("0123456789abcdef.", 1) != std::string::npos)
        return std::string();
    return leaf.substr(0, so);
}

// The earlier libraries beside those brought: absolute path, by file name.
std::map<std::string, std::string> EarlierLibrariesBeside(const std::string& install, const std::vector<std::string>& brought)
{
    const std::set<std::string> broughtPaths = [&] {
        std::set<std::string> paths;
        for (const std::string& name : brought)
            paths.insert(install + "/" + name);
        return paths;
    }();
    std::map<std::string, std::string> earlier;
    for (const std::string& name : brought) {
        const fs::path path = fs::path(install) / name;
        const std::string leaf = path.filename().string(), library = LibraryNameOf(leaf);
        if (library.empty() || leaf == library + ".so")
            continue;  // only a library named by its build or version tells its builds apart
        std::error_code error;
        for (fs::directory_iterator it(path.parent_path(), error), end; !error && it != end; it.increment(error)) {
            const std::string leaf = it->path().filename().string();
            struct stat info {};
            if (broughtPaths.count(it->path().string()) || LibraryNameOf(leaf) != library || lstat(it->path().c_str(), &info) != 0
                || !(S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)))
                continue;
            earlier[leaf] = it->path().string();
        }
    }
    return earlier;
}

// Whether the file holds one of names as a name of its own: the text followed by a zero byte, as the
// loader's name tables and a program's texts hold names. Read a chunk at a time.
std::set<std::string> NamesIn(const std::string& path, const std::map<std::string, std::string>& names)
{
    std::set<std::string> found;
    size_t longest = 0;
    for (const auto& [name, where] : names)
        longest = std::max(longest, name.size() + 1);
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return found;
    std::string window;
    for (char chunk[kChunkBytes];;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        window.append(chunk, static_cast<size_t>(got));
        for (const auto& [name, where] : names) {
            if (window.find(std::string(name) + '\0') != std::string::npos)
                found.insert(name);
        }
        window.erase(0, window.size() - std::min(window.size(), longest - 1));  // a name cut between chunks is found in the next
    }
    close(fd);
    return found;
}

bool StartsLikeElf(const std::string& path)
{
    char magic[4] {};
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    const bool elf = fd >= 0 && read(fd, magic, sizeof magic) == sizeof magic && std::memcmp(magic, "\x7f" "ELF", 4) == 0;
    if (fd >= 0)
        close(fd);
    return elf;
}

// The earlier libraries something of the installation needs: named by a file the loader reads that
// is not one of them, or by one of them needed in turn, or led to by a link.
std::set<std::string> Needed(const std::string& install, const std::map<std::string, std::string>& earlier, const std::function<bool()>& stopped)
{
    std::map<std::string, std::string> byPath;
    for (const auto& [name, path] : earlier)
        byPath[path] = name;
    std::set<std::string> needed;
    std::error_code error;
    for (fs::recursive_directory_iterator it(install, error), end; !error && it != end; it.increment(error)) {
        if (stopped())
            return needed;
        const std::string path = it->path().string();
        struct stat info {};
        if (byPath.count(path) || !StemOfWorkingName(it->path().filename().string()).empty() || lstat(path.c_str(), &info) != 0)
            continue;
        if (S_ISLNK(info.st_mode)) {
            std::error_code unread;
            const fs::path target = fs::read_symlink(it->path(), unread);
            const std::string pointed = (target.is_absolute() ? target : it->path().parent_path() / target).lexically_normal().string();
            if (!unread && byPath.count(pointed))
                needed.insert(byPath[pointed]);
        } else if (S_ISREG(info.st_mode) && StartsLikeElf(path)) {
            const std::set<std::string> named = NamesIn(path, earlier);
            needed.insert(named.begin(), named.end());
        }
    }
    // What a needed one needs, or leads to, is needed too.
    for (std::set<std::string> newly = needed; !newly.empty() && !stopped();) {
        std::set<std::string> next;
        for (const std::string& name : newly) {
            std::set<std::string> named = NamesIn(earlier.at(name), earlier);
            std::error_code unread;
            const fs::path target = fs::read_symlink(earlier.at(name), unread);
            if (!unread)
                named.insert(target.filename().string());
            for (const std::string& other : named) {
                if (earlier.count(other) && needed.insert(other).second)
                    next.insert(other);
            }
        }
        newly = next;
    }
    return needed;
}

}  // namespace

void RemoveEarlierLibraries(const std::string& installFolder, const std::vector<std::string>& brought, const std::function<bool()>& stopped)
{
    const std::map<std::string, std::string> earlier = EarlierLibrariesBeside(installFolder, brought);
    if (earlier.empty())
        return;
    const std::set<std::string> needed = Needed(installFolder, earlier, stopped);
    for (const auto& [name, path] : earlier) {
        if (stopped())
            return;
        if (needed.count(name))
            continue;
        if (unlink(path.c_str()) == 0)
            LOG(INFO) << path << " removed: a library of an earlier build that nothing of the installation needs";
        else
            LOG(ERROR) << path << " (a library of an earlier build) cannot be removed: " << std::strerror(errno);
    }
}
