#include "updater/ProgramLibraries.h"

#include "updater/ElfFile.h"
#include "updater/InstallationWalk.h"
#include "updater/UpdaterSettings.h"
#include "updater/WorkingFiles.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace fs = std::filesystem;

namespace {

// The links the system follows in one path before it gives up.
constexpr int kMostLinks = 40;
// Files kept open at once, each with its window (ElfFile.h): more than most programs load.
constexpr size_t kOpenFiles = 128;
// What the check keeps of the files one program loads: their records, paths and the names they are
// known by. No program comes near it; a file that names a library by endless names does.
constexpr size_t kMostKeptBytes = 64 << 20;
// What one loaded file's record costs, besides its paths and names.
constexpr size_t kFileCost = sizeof(ElfFile) + 256;
// The folders one search has tried, kept to try each once, up to so many bytes of them.
constexpr size_t kMostTriedBytes = 1 << 20;
// The mappings a process may hold where the system does not say (vm.max_map_count's default).
constexpr size_t kDefaultMostMappings = 65530;

std::string Normal(const std::string& path)
{
    std::string normal = fs::path(path).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return normal;
}

std::string FolderPart(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Joined(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// The loader maps every file it loads, each at least once: a program that loads more files than a
// process may hold mappings does not start.
size_t MostFilesLoaded()
{
    size_t most = 0;
    std::ifstream("/proc/sys/vm/max_map_count") >> most;
    return most > 0 ? most : kDefaultMostMappings;
}

std::string UserName()
{
    return "user " + std::to_string(UpdaterUserId());
}

// The length of the token word at text[at] (just after its "$"), braces included, or 0 where
// another word or a longer name stands there.
size_t TokenLength(const std::string& text, size_t at, const std::string& word)
{
    const bool braced = at < text.size() && text[at] == '{';
    const size_t start = at + (braced ? 1 : 0), end = start + word.size();
    if (text.compare(start, word.size(), word) != 0)
        return 0;
    if (braced)
        return end < text.size() && text[end] == '}' ? word.size() + 2 : 0;
    const bool longer = end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_');
    return longer ? 0 : word.size();
}

enum class Expansion { kDone, kDropped, kTooLong };

// A folder or name of a dynamic section with its tokens replaced, as the loader replaces them: one
// whose token the loader has nothing for is dropped; another "$" stands for itself.
Expansion Expand(const std::string& text, const std::string& origin, const LoaderSearch& loader, std::string& out)
{
    const std::pair<const char*, const std::string*> tokens[] = { { "ORIGIN", &origin }, { "PLATFORM", &loader.platform }, { "LIB", &loader.lib } };
    out.clear();
    for (size_t at = 0; at < text.size();) {
        if (out.size() >= PATH_MAX)
            return Expansion::kTooLong;
        if (text[at] != '$') {
            out += text[at++];
            continue;
        }
        size_t length = 0;
        for (const auto& [word, value] : tokens) {
            if ((length = TokenLength(text, at + 1, word)) == 0)
                continue;
            if (value->empty())
                return Expansion::kDropped;
            out += *value;
            break;
        }
        if (length == 0)
            out += '$';
        at += 1 + length;
    }
    return out.size() >= PATH_MAX ? Expansion::kTooLong : Expansion::kDone;
}

// The installation as the loader will find it: with the update's files in place, or as it is.
class Layout {
public:
    Layout(const std::string& install, const std::vector<BroughtFile>& brought) : m_install(Normal(install))
    {
        for (const BroughtFile& file : brought) {
            m_brought[file.name] = file.staged;
            for (size_t slash = file.name.find('/'); slash != std::string::npos; slash = file.name.find('/', slash + 1))
                m_broughtFolders.insert(file.name.substr(0, slash));
        }
    }

    bool Inside(const std::string& path) const { return path == m_install || path.rfind(m_install + "/", 0) == 0; }
    std::string Relative(const std::string& path) const { return path.substr(std::min(path.size(), m_install.size() + 1)); }
    std::string Path(const std::string& relative) const { return m_install + "/" + relative; }
    const std::string& Folder() const { return m_install; }

    // Where the file that the loader would open at path (absolute) is read from now, links in the
    // installation followed as they stand; empty where there is none.
    std::string Locate(const std::string& path) const
    {
        std::string at = Normal(path);
        for (int links = 0; links <= kMostLinks; ++links) {
            struct stat info {};
            if (!Inside(at))
                return stat(at.c_str(), &info) == 0 ? at : std::string();
            if (const auto brought = m_brought.find(Relative(at)); brought != m_brought.end())
                return brought->second;
            if (lstat(at.c_str(), &info) != 0)
                return std::string();
            if (!S_ISLNK(info.st_mode))
                return at;
            char target[PATH_MAX];
            const ssize_t length = readlink(at.c_str(), target, sizeof target);
            if (length <= 0)
                return std::string();
            const std::string pointed(target, static_cast<size_t>(length));
            at = Normal(pointed[0] == '/' ? pointed : FolderPart(at) + "/" + pointed);
        }
        return std::string();
    }

    // Whether a folder (absolute, normal) will be there: one of the update's or one that is.
    bool FolderExists(const std::string& folder) const
    {
        struct stat info {};
        return (Inside(folder) && (folder == m_install || m_broughtFolders.count(Relative(folder))))
            || (stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
    }

private:
    std::string m_install;
    std::map<std::string, std::string> m_brought;  // relative name: staged file
    std::set<std::string> m_broughtFolders;        // relative
};

// One file a program loads.
struct Loaded {
    std::string path;   // where the loader finds it once in place
    std::string shown;  // how the log names it
    std::unique_ptr<ElfFile> file;
    int neededBy { -1 };  // the file it was loaded for; -1: the program itself
    bool ours { false };  // a file of the installation
    std::list<size_t>::iterator recent;  // among the files kept open, where it is one
    bool open { false };
};

// Everything one program loads, looked for the way the loader does.
class LoadSet {
public:
    LoadSet(const Layout& layout, const LoaderSearch& loader, const std::function<bool()>& stopped)
        : m_layout(layout), m_loader(loader), m_stopped(stopped), m_mostFiles(MostFilesLoaded())
    {
    }

    // Loads the program or library at relative in the installation with all it needs; the reason
    // it would not start, or empty.
    std::string Load(const std::string& relative)
    {
        const std::string path = m_layout.Path(relative);
        const std::string located = m_layout.Locate(path);
        if (located.empty())
            return relative + " cannot be read as a program";
        auto root = std::make_unique<ElfFile>(located, m_stopped);
        if (root->Stopped())
            return std::string();
        if (root->GetKind() != ElfFile::Kind::kLoadable)
            return relative + " cannot be read as a program (" + root->Why() + ")";
        const std::string interpreter = root->IsProgram() ? root->Interpreter() : std::string();
        if (const std::string why = Add(path, located, std::move(root), relative, -1); !why.empty())
            return relative + why;
        if (!interpreter.empty()) {
            const std::string found = m_layout.Locate(interpreter);
            auto file = std::make_unique<ElfFile>(found, m_stopped);
            if (found.empty() || file->GetKind() != ElfFile::Kind::kLoadable)
                return relative + " names the interpreter " + interpreter + ", which cannot start it: it would not start";
            if (const std::string why = Add(interpreter, found, std::move(file), interpreter, 0); !why.empty())
                return relative + why;
        }
        for (size_t i = 0; i < m_loaded.size(); ++i) {
            std::string needed, why;
            const bool read = Use(i).VisitNeeded([&](const std::string& name) {
                needed = name;
                why = Need(name, i);
                return why.empty() && !Stopped();
            });
            if (Stopped())
                return std::string();
            if (!why.empty())
                return NeededBy(i) + " needs " + needed + why;
            if (!read)
                return Unreadable(i);
        }
        return std::string();
    }

    // Why a version that a file of the installation needs of a library would not be defined by the
    // library loaded under that name, or empty.
    std::string MissingVersion()
    {
        return FirstOfOurs([&](size_t i, std::string& why) {
            return Use(i).VisitNeededVersions([&](const std::string& library, const ElfFile::Version& version) {
                const auto found = m_byName.find(library);
                if (found == m_byName.end()) {
                    why = NeededBy(i) + " needs version " + version.name + " of " + library + ", a library it does not load: it would not start";
                    return false;
                }
                ElfFile& definer = Use(found->second);
                if (version.weak || !definer.DefinesVersions() || definer.DefinesVersion(version))
                    return !Stopped();
                why = definer.GetKind() != ElfFile::Kind::kLoadable ? Unreadable(found->second)
                    : NeededBy(i) + " needs version " + version.name + " of " + library + ", which " + m_loaded[found->second].shown
                        + " does not define (a release made for a newer system, or a library of another build?): it would not start";
                return false;
            });
        });
    }

    // Why a symbol that a file of the installation needs would be defined by none of the files
    // loaded, at the version it needs, or empty.
    std::string UndefinedSymbol()
    {
        return FirstOfOurs([&](size_t i, std::string& why) {
            return Use(i).VisitNeededSymbols([&](const std::string& symbol, const ElfFile::Version* version) {
                for (size_t j = 0; j < m_loaded.size(); ++j) {
                    ElfFile& definer = Use(j);
                    if (definer.Defines(symbol, version))
                        return !Stopped();
                    if (definer.GetKind() != ElfFile::Kind::kLoadable) {
                        why = Unreadable(j);
                        return false;
                    }
                }
                why = NeededBy(i) + " needs the symbol " + symbol + (version ? " at version " + version->name : std::string()) + ", which none of the "
                    + std::to_string(m_loaded.size() - 1) + " files it loads defines (a library of another build?): it would not start";
                return false;
            });
        });
    }

    bool Stopped() const { return m_stopped && m_stopped(); }

    // Adds the installation's files loaded, by their names in it.
    void NoteLoaded(std::set<std::string>& names) const
    {
        for (const Loaded& loaded : m_loaded) {
            if (loaded.ours)
                names.insert(m_layout.Relative(loaded.path));
        }
    }

    uint64_t BytesRead() const
    {
        uint64_t total = m_passedByBytes;
        for (const Loaded& loaded : m_loaded)
            total += loaded.file->BytesRead();
        return total;
    }

private:
    enum class Found { kNo, kYes, kRefused };

    // The file at index, kept among those open; the one used longest ago is closed past their number.
    ElfFile& Use(size_t index)
    {
        Loaded& loaded = m_loaded[index];
        if (loaded.open)
            m_recent.erase(loaded.recent);
        m_recent.push_front(index);
        loaded.recent = m_recent.begin();
        loaded.open = true;
        if (m_recent.size() > kOpenFiles) {
            Loaded& oldest = m_loaded[m_recent.back()];
            oldest.file->Release();
            oldest.open = false;
            m_recent.pop_back();
        }
        return *loaded.file;
    }

    // The first reason check gives for a file of the installation loaded (check tells whether it
    // could read the file), or empty.
    std::string FirstOfOurs(const std::function<bool(size_t index, std::string& why)>& check)
    {
        for (size_t i = 0; i < m_loaded.size(); ++i) {
            std::string why;
            if (!m_loaded[i].ours)
                continue;
            const bool read = check(i, why);
            if (Stopped())
                return std::string();
            if (!why.empty())
                return why;
            if (!read)
                return Unreadable(i);
        }
        return std::string();
    }

    // "vkupdate", or "libx.so (loaded for vkupdate)".
    std::string NeededBy(size_t index) const
    {
        const Loaded& needing = m_loaded[index];
        if (needing.neededBy < 0)
            return needing.shown;
        return needing.shown + " (loaded for " + m_loaded.front().shown + ")";
    }

    std::string Unreadable(size_t index)
    {
        return NeededBy(index) + " cannot be read as the loader reads it (" + m_loaded[index].file->Why() + "): it would not start";
    }

    std::string LimitReached() const
    {
        return ", and the check has come to its limit of " + std::to_string(kMostKeptBytes >> 20)
            + " MiB for the files and names one program loads, which no program needs (a damaged or hostile file?): the update is not applied";
    }

    // Notes that the file at index answers to name; false past the limit of what is kept.
    bool Name(const std::string& name, size_t index)
    {
        if (m_byName.emplace(name, index).second)
            m_keptBytes += name.size() + sizeof(std::pair<std::string, size_t>) + 32;
        return m_keptBytes <= kMostKeptBytes;
    }

    // Adds file, read from located, as the loader finds it at path; why it cannot, or empty.
    std::string Add(const std::string& path, const std::string& located, std::unique_ptr<ElfFile> file, const std::string& shown, int neededBy)
    {
        if (m_loaded.size() >= m_mostFiles)
            return ", one file more than this system lets a program map (vm.max_map_count " + std::to_string(m_mostFiles) + "): it would not start";
        m_keptBytes += kFileCost + path.size() + shown.size() + located.size();
        const size_t index = m_loaded.size();
        const std::string soname = file->Soname();
        m_byFile[{ file->Device(), file->Inode() }] = index;
        m_loaded.push_back({ path, shown, std::move(file), neededBy, m_layout.Inside(path), {}, false });
        Use(index);
        if (!Name(path, index) || (!soname.empty() && !Name(soname, index)))
            return LimitReached();
        return std::string();
    }

    // The folders to look in for what the file at index needs, in the loader's order, each given
    // to visit as the loader has it (tokens replaced) until visit returns false; why a folder of the
    // file cannot be read, or empty.
    std::string ForEachFolder(size_t index, const std::function<bool(const std::string& folder, Expansion how)>& visit)
    {
        bool going = true;
        const auto expanded = [&](size_t from) {
            return [&, from](const std::string& folder) {
                std::string out;
                const Expansion how = Expand(folder, FolderPart(m_loaded[from].path), m_loader, out);
                going = visit(out, how);
                return going;
            };
        };
        // The older path of the one that needs it and of each one it was loaded for, up to the
        // program, unless the one that needs it has a run path.
        const bool runPath = Use(index).HasRunPath();
        for (int at = static_cast<int>(index); at >= 0 && going && !runPath; at = m_loaded[static_cast<size_t>(at)].neededBy) {
            if (!Use(static_cast<size_t>(at)).VisitOlderPath(expanded(static_cast<size_t>(at))))
                return Unreadable(static_cast<size_t>(at));
        }
        if (going && !Use(index).VisitRunPath(expanded(index)))
            return Unreadable(index);
        for (size_t i = 0; going && !Use(index).NoDefaultFolders() && i < m_loader.systemFolders.size(); ++i)
            going = visit(m_loader.systemFolders[i], Expansion::kDone);
        return std::string();
    }

    // Finds and loads name for the file at index; why it cannot, or empty.
    std::string Need(const std::string& name, size_t index)
    {
        std::string expanded;
        const Expansion how = Expand(name, FolderPart(m_loaded[index].path), m_loader, expanded);
        if (m_byName.count(name) || m_byName.count(expanded))
            return std::string();
        if (how != Expansion::kDone)
            return how == Expansion::kDropped ? ", whose name holds a token the loader has nothing for here: it would not start"
                                              : ", a name longer than any path the system opens: it would not start";
        if (expanded.find('/') != std::string::npos)
            return NeedPath(expanded, name, index);
        std::string why = ", which neither the update, nor the installation (" + m_layout.Folder() + "), nor the system's library folders have: it would not start";
        std::unordered_set<std::string> tried;
        size_t triedBytes = 0;
        const std::string unread = ForEachFolder(index, [&](const std::string& folder, Expansion how) {
            if (how == Expansion::kDropped)
                return true;  // the loader drops the folder
            if (how == Expansion::kTooLong || folder.empty() || folder[0] != '/') {
                why = how == Expansion::kTooLong ? ", which the loader would look for in a folder longer than any path the system opens: it would not start"
                                                 : ", which the loader would look for in \"" + folder + "\", a folder relative to the one the program is "
                                                   "started from, where no check can follow it: the update is not applied";
                return false;
            }
            const std::string normal = Normal(folder);
            if (triedBytes < kMostTriedBytes && !tried.insert(normal).second)
                return true;
            triedBytes += normal.size();
            if (!m_layout.FolderExists(normal))
                return !Stopped();
            for (const std::string& sub : m_loader.subfolders) {
                std::string refusal;
                switch (Try(Joined(sub.empty() ? normal : Joined(normal, sub), expanded), name, index, refusal)) {
                case Found::kNo:
                    continue;
                case Found::kYes:
                    why.clear();
                    return false;
                case Found::kRefused:
                    why = refusal;
                    return false;
                }
            }
            return !Stopped();
        });
        return unread.empty() ? why : unread;
    }

    // A name that is a path: the loader opens it as it stands, relative to where the program is
    // started if it is relative.
    std::string NeedPath(const std::string& path, const std::string& name, size_t index)
    {
        if (path[0] != '/')
            return ", a path relative to the folder the program is started from, where no check can follow it: the update is not applied";
        std::string refusal;
        switch (Try(Normal(path), name, index, refusal)) {
        case Found::kYes:
            return std::string();
        case Found::kRefused:
            return refusal;
        case Found::kNo:
            break;
        }
        return ", which is nowhere at " + path + ": it would not start";
    }

    // What the loader does with what it finds at path when it looks for name.
    Found Try(const std::string& path, const std::string& name, size_t index, std::string& refusal)
    {
        if (path.size() >= PATH_MAX) {
            refusal = ", and the loader would open " + path.substr(0, 80) + "..., longer than any path the system opens: it would not start";
            return Found::kRefused;
        }
        const std::string located = m_layout.Locate(path);
        struct stat info {};
        if (located.empty() || stat(located.c_str(), &info) != 0)
            return Found::kNo;
        if (const auto known = m_byFile.find({ info.st_dev, info.st_ino }); known != m_byFile.end()) {
            if (Name(name, known->second))
                return Found::kYes;
            refusal = LimitReached();
            return Found::kRefused;
        }
        const std::string shown = m_layout.Inside(path) ? m_layout.Relative(path) : path;
        auto found = std::make_unique<ElfFile>(located, m_stopped);
        m_passedByBytes += found->BytesRead();
        if (found->Stopped())
            return Found::kRefused;
        switch (found->GetKind()) {
        case ElfFile::Kind::kUnopened:
            if (found->OpenError() == ENOENT || found->OpenError() == ENOTDIR || found->OpenError() == EACCES)
                return Found::kNo;  // passed by: the loader looks on
            refusal = ", and the file it would load, " + shown + ", " + found->Why() + ": it would not start";
            return Found::kRefused;
        case ElfFile::Kind::kOther:
            return Found::kNo;
        case ElfFile::Kind::kNotAFile:
        case ElfFile::Kind::kNone:
        case ElfFile::Kind::kDamaged:
            refusal = ", and the file it would load, " + shown + ", is no library it can load (" + found->Why() + "): it would not start";
            return Found::kRefused;
        case ElfFile::Kind::kLoadable:
            break;
        }
        if (!found->IsLibrary()) {
            refusal = ", and the file it would load, " + shown + ", is a program, which the loader does not load for another: it would not start";
            return Found::kRefused;
        }
        m_passedByBytes -= found->BytesRead();  // counted with the file loaded from now on
        refusal = Add(path, located, std::move(found), shown, static_cast<int>(index));
        if (refusal.empty() && !Name(name, m_loaded.size() - 1))
            refusal = LimitReached();
        return refusal.empty() ? Found::kYes : Found::kRefused;
    }

    const Layout& m_layout;
    const LoaderSearch& m_loader;
    const std::function<bool()>& m_stopped;
    const size_t m_mostFiles;
    std::vector<Loaded> m_loaded;
    std::unordered_map<std::string, size_t> m_byName;   // every name a file was asked for by, and its own
    std::map<std::pair<dev_t, ino_t>, size_t> m_byFile;
    std::list<size_t> m_recent;  // the files open, the one used last first
    size_t m_keptBytes { 0 };
    uint64_t m_passedByBytes { 0 };
};

// The installation's own programs that the update does not replace: executable files that are
// programs of this machine, working files of an update aside. Why one of them, or a folder, cannot
// be judged by this user, or empty.
std::string InstalledPrograms(const std::string& install, const std::vector<BroughtFile>& brought, const std::function<bool()>& stopped,
                              std::vector<std::string>& programs)
{
    std::set<std::string> replaced;
    for (const BroughtFile& file : brought)
        replaced.insert(file.name);
    std::string unjudged;
    const auto cannotJudge = [&](const std::string& what, int error) {
        if (unjudged.empty())
            unjudged = install + "/" + what + " cannot be read by " + UserName() + " (" + std::strerror(error)
                + "): whether the programs there start once the update is in place cannot be told, so the update is left to a user who can read it";
    };
    WalkFolder(install, [&](const std::string& relative, const struct stat& info) {
        if (!S_ISREG(info.st_mode) || !(info.st_mode & 0111) || replaced.count(relative)
            || !StemOfWorkingName(fs::path(relative).filename().string()).empty())
            return !stopped();
        ElfFile file(install + "/" + relative, stopped);
        if (file.GetKind() == ElfFile::Kind::kLoadable && file.IsProgram())
            programs.push_back(relative);
        else if (file.GetKind() == ElfFile::Kind::kUnopened && file.OpenError() != ENOENT)
            cannotJudge(relative, file.OpenError());
        return !stopped();
    }, cannotJudge);
    return unjudged;
}

// The check of one program or library after another, keeping what the programs load.
class Checker {
public:
    Checker(const std::string& install, const std::vector<BroughtFile>& brought, const LoaderSearch& loader, const std::function<bool()>& stopped)
        : m_after(install, brought), m_now(install, {}), m_loader(loader), m_stopped(stopped)
    {
    }

    // Why the program (or the library, when symbols is false) at relative would not start once
    // the update is in place (or as the installation is now), or empty.
    std::string WouldNotStart(const std::string& relative, bool symbols, bool now = false)
    {
        LoadSet set(now ? m_now : m_after, m_loader, m_stopped);
        std::string why = set.Load(relative);
        if (why.empty() && !set.Stopped())
            why = set.MissingVersion();
        if (why.empty() && symbols && !set.Stopped())
            why = set.UndefinedSymbol();
        m_check.bytesRead += set.BytesRead();
        m_check.stopped = m_check.stopped || set.Stopped();
        if (!now)
            set.NoteLoaded(m_loaded);
        return m_check.stopped ? std::string() : why;
    }

    // Whether a program checked so far loads the file at relative.
    bool Loaded(const std::string& relative) const { return m_loaded.count(relative) > 0; }

    bool Stopped()
    {
        m_check.stopped = m_check.stopped || (m_stopped && m_stopped());
        return m_check.stopped;
    }

    LibraryCheck& Result() { return m_check; }

private:
    const Layout m_after, m_now;
    const LoaderSearch& m_loader;
    const std::function<bool()>& m_stopped;
    std::set<std::string> m_loaded;
    LibraryCheck m_check;
};

// Why a file the update brings, marked to be run, is none a loader here could start, or empty: a
// library is data here whatever its mode.
std::string Unstartable(const BroughtFile& file, const ElfFile& read)
{
    const bool unloadable = read.GetKind() == ElfFile::Kind::kDamaged || (read.GetKind() == ElfFile::Kind::kOther && read.IsProgram());
    return file.executable && unloadable ? file.name + " cannot be read as a program (" + read.Why() + "): it would not start" : "";
}

}  // namespace

LibraryCheck CheckProgramLibraries(const std::string& installFolder, const std::vector<BroughtFile>& brought, const LoaderSearch& loader,
                                   const std::function<bool()>& asked)
{
    const std::function<bool()> stopped = [&] { return asked && asked(); };
    Checker checker(installFolder, brought, loader, stopped);
    LibraryCheck& check = checker.Result();
    if (!loader.failure.empty()) {
        check.failure = "the system's loader " + loader.failure + ", so whether the programs would start cannot be told";
        return check;
    }
    std::vector<std::string> libraries;
    for (const BroughtFile& file : brought) {
        if (checker.Stopped())
            return check;
        const ElfFile read(file.staged, stopped);
        check.bytesRead += read.BytesRead();
        check.failure = Unstartable(file, read);
        if (check.failure.empty() && read.GetKind() == ElfFile::Kind::kLoadable && read.IsProgram())
            check.failure = checker.WouldNotStart(file.name, true);
        else if (read.GetKind() == ElfFile::Kind::kLoadable)
            libraries.push_back(file.name);
        if (!check.failure.empty() || checker.Stopped())
            return check;
    }
    // An installed program that the update leaves in place must start as it does now.
    std::vector<std::string> programs;
    check.failure = InstalledPrograms(installFolder, brought, stopped, programs);
    for (size_t i = 0; i < programs.size() && check.failure.empty() && !checker.Stopped(); ++i) {
        const std::string why = checker.WouldNotStart(programs[i], true);
        if (!why.empty() && checker.WouldNotStart(programs[i], true, true).empty())
            check.failure = why;
    }
    // A library no program loads at its start is loaded later (a module): what it needs must be there.
    for (size_t i = 0; i < libraries.size() && check.failure.empty() && !checker.Stopped(); ++i) {
        if (!checker.Loaded(libraries[i]))
            check.failure = checker.WouldNotStart(libraries[i], false);
    }
    if (check.stopped)
        check.failure.clear();
    return check;
}
