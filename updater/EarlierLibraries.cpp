#include "updater/EarlierLibraries.h"

#include "updater/ElfFile.h"
#include "updater/InstallationWalk.h"
#include "updater/UpdaterLog.h"
#include "updater/UpdaterSettings.h"
#include "updater/WorkingFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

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

// "<path> cannot be <done> by user <id> (<reason>)".
std::string Refused(const std::string& path, const char* done, int error)
{
    return path + " cannot be " + done + " by user " + std::to_string(UpdaterUserId()) + " (" + std::strerror(error) + ")";
}

// The earlier builds beside the libraries brought, by file name: absolute path.
std::map<std::string, std::string> EarlierBuildsBeside(const std::string& install, const std::vector<std::string>& brought,
                                                       const std::function<bool()>& stopped)
{
    std::set<std::string> broughtPaths;
    for (const std::string& name : brought)
        broughtPaths.insert(install + "/" + name);
    std::map<std::string, std::string> earlier;
    for (const std::string& name : brought) {
        const fs::path folder = (fs::path(install) / name).parent_path();
        const std::string leaf = fs::path(name).filename().string(), library = LibraryNameOf(leaf);
        if (library.empty() || leaf == library + ".so")
            continue;  // only a library named by its build or version tells its builds apart
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end && !stopped(); it.increment(error)) {
            const std::string other = it->path().filename().string(), path = it->path().string();
            struct stat info {};
            if (broughtPaths.count(path) || LibraryNameOf(other) != library || lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
                continue;  // a link is never a build: it stays
            const ElfFile file(path, stopped);
            if (file.GetKind() == ElfFile::Kind::kLoadable && file.IsLibrary() && file.Soname() == other)
                earlier[other] = path;
            else if (file.GetKind() == ElfFile::Kind::kUnopened)
                LOG(INFO) << Refused(path, "read", file.OpenError()) << ": it stays, whatever it holds";
        }
    }
    return earlier;
}

// What the installation needs of the earlier builds, and why that cannot be told, where it cannot.
struct Needs {
    std::set<std::string> names;
    std::string unjudged;
    bool stopped { false };
};

// Notes the earlier builds that the file at path names in what the loader maps of it; a file of no
// program or library of this machine names none. A file that cannot be read or made out is noted as
// one that cannot be judged.
void NoteNamedBy(const std::string& path, const std::map<std::string, std::string>& earlier, const std::function<bool()>& stopped,
                 Needs& needs)
{
    ElfFile file(path, stopped);
    switch (file.GetKind()) {
    case ElfFile::Kind::kUnopened:
        if (file.OpenError() != ENOENT && needs.unjudged.empty())
            needs.unjudged = Refused(path, "read", file.OpenError());
        return;
    case ElfFile::Kind::kDamaged:
        needs.stopped = needs.stopped || file.Stopped();
        if (!file.Stopped() && needs.unjudged.empty())
            needs.unjudged = path + " cannot be made out as the loader reads it (" + file.Why() + ")";
        return;
    case ElfFile::Kind::kNotAFile:
    case ElfFile::Kind::kNone:
    case ElfFile::Kind::kOther:
        return;
    case ElfFile::Kind::kLoadable:
        break;
    }
    // A name stands in a name table or a program's texts followed by a zero, in narrow or in wide
    // characters (the editor names its media module in wide ones); one cut between two chunks is
    // found with the end of the first kept before the next.
    std::vector<std::pair<std::string, std::string>> forms;  // the bytes of a form: its name
    size_t longest = 0;
    for (const auto& [name, where] : earlier) {
        std::wstring wide(name.begin(), name.end());
        forms.push_back({ name + '\0', name });
        forms.push_back({ std::string(reinterpret_cast<const char*>(wide.c_str()), (wide.size() + 1) * sizeof(wchar_t)), name });
        longest = std::max(longest, forms.back().first.size());
    }
    std::string window;
    const bool read = file.VisitLoadedBytes([&](const char* bytes, size_t size) {
        window.append(bytes, size);
        for (const auto& [form, name] : forms) {
            if (window.find(form) != std::string::npos)
                needs.names.insert(name);
        }
        window.erase(0, window.size() - std::min(window.size(), longest - 1));
        return true;
    });
    needs.stopped = needs.stopped || file.Stopped();
    if (!read && !file.Stopped() && needs.unjudged.empty())
        needs.unjudged = path + " cannot be made out as the loader reads it (" + file.Why() + ")";
}

// The earlier builds something of the installation needs: named by a file the loader reads that is
// not one of them, or by one of them needed in turn, or led to by a link.
Needs NeedsOf(const std::string& install, const std::map<std::string, std::string>& earlier, const std::function<bool()>& stopped)
{
    std::map<std::string, std::string> byPath;
    for (const auto& [name, path] : earlier)
        byPath[path] = name;
    Needs needs;
    const bool walked = WalkFolder(install, [&](const std::string& relative, const struct stat& info) {
        const std::string path = install + "/" + relative;
        if (byPath.count(path) || !StemOfWorkingName(fs::path(relative).filename().string()).empty())
            return !stopped();
        if (S_ISLNK(info.st_mode)) {
            std::error_code unread;
            const fs::path target = fs::read_symlink(path, unread);
            const std::string pointed = (target.is_absolute() ? target : fs::path(path).parent_path() / target).lexically_normal().string();
            if (!unread && byPath.count(pointed))
                needs.names.insert(byPath[pointed]);
        } else if (S_ISREG(info.st_mode)) {
            NoteNamedBy(path, earlier, stopped, needs);
        }
        return !stopped() && !needs.stopped;
    }, [&](const std::string& relative, int error) {
        if (needs.unjudged.empty())
            needs.unjudged = "the folder " + Refused(install + "/" + relative, "listed", error);
    });
    needs.stopped = needs.stopped || !walked || stopped();
    // What a needed one names is needed too.
    for (std::set<std::string> newly = needs.names; !newly.empty() && !needs.stopped;) {
        Needs next;
        for (const std::string& name : newly)
            NoteNamedBy(earlier.at(name), earlier, stopped, next);
        newly.clear();
        for (const std::string& name : next.names) {
            if (needs.names.insert(name).second)
                newly.insert(name);
        }
        needs.stopped = next.stopped || stopped();
        if (needs.unjudged.empty())
            needs.unjudged = next.unjudged;
    }
    return needs;
}

}  // namespace

void RemoveEarlierLibraries(const std::string& installFolder, const std::vector<std::string>& brought, const std::function<bool()>& stopped)
{
    const std::map<std::string, std::string> earlier = EarlierBuildsBeside(installFolder, brought, stopped);
    if (earlier.empty() || stopped())
        return;
    const Needs needs = NeedsOf(installFolder, earlier, stopped);
    if (needs.stopped)
        return;
    if (!needs.unjudged.empty()) {
        LOG(WARNING) << "the libraries of earlier builds in " << installFolder << " stay (" << earlier.begin()->second << " the first): "
                     << needs.unjudged << ", and which of them it needs cannot be told";
        return;
    }
    for (const auto& [name, path] : earlier) {
        if (stopped())
            return;
        if (needs.names.count(name))
            continue;
        if (unlink(path.c_str()) == 0)
            LOG(INFO) << path << " removed: a library of an earlier build that nothing of the installation needs";
        else
            LOG(ERROR) << path << " (a library of an earlier build) cannot be removed: " << std::strerror(errno);
    }
}
