#include "updater/ProgramLibraries.h"

#include "updater/ElfFile.h"
#include "updater/WorkingFiles.h"

#include <climits>
#include <filesystem>
#include <fstream>
#include <glob.h>
#include <map>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kLoaderConfiguration = "/etc/ld.so.conf";
constexpr const char* kLoaderDefaults[] = { "/lib", "/usr/lib", "/lib64", "/usr/lib64" };
// Files include others; a loop of includes ends here.
constexpr int kDeepestInclude = 8;
// The links the system follows in one path before it gives up.
constexpr int kMostLinks = 40;
// More than any program loads: a chain of needs longer than this is a hostile one.
constexpr size_t kMostLibraries = 1024;
// A program's symbols are many: a stop is looked for every so many.
constexpr uint64_t kSymbolsBetweenStopChecks = 4096;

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

// A folder of a run path with "$ORIGIN" (or "${ORIGIN}") standing for origin; empty for a folder
// naming another of the loader's words, which this machine's loader does not use for our files.
std::string Expanded(const std::string& folder, const std::string& origin)
{
    std::string expanded = folder;
    for (const char* word : { "${ORIGIN}", "$ORIGIN" }) {
        for (size_t at = expanded.find(word); at != std::string::npos; at = expanded.find(word, at + origin.size()))
            expanded.replace(at, std::char_traits<char>::length(word), origin);
    }
    return expanded.find('$') == std::string::npos ? expanded : std::string();
}

// The installation as the loader will find it: with the update's files in place, or as it is.
class Layout {
public:
    Layout(const std::string& install, const std::vector<BroughtFile>& brought) : m_install(Normal(install))
    {
        for (const BroughtFile& file : brought)
            m_brought[file.name] = file.staged;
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

private:
    std::string m_install;
    std::map<std::string, std::string> m_brought;  // relative name: staged file
};

// One file a program loads.
struct Loaded {
    std::string path;   // where the loader finds it once in place
    std::string shown;  // how the log names it
    std::set<std::string> names;  // the names it was asked for by, and its own
    std::unique_ptr<ElfFile> file;
    int neededBy { -1 };  // the file it was loaded for; -1: the program itself
    bool ours { false };  // a file of the installation
    dev_t device { 0 };
    ino_t inode { 0 };
};

// Everything one program loads, looked for the way the loader does.
class LoadSet {
public:
    LoadSet(const Layout& layout, const std::vector<std::string>& systemFolders, const std::function<bool()>& stopped)
        : m_layout(layout), m_system(systemFolders), m_stopped(stopped)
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
        Add(path, located, std::make_unique<ElfFile>(located, m_stopped), relative, -1);
        const ElfFile& root = *m_loaded.front().file;
        if (root.GetKind() != ElfFile::Kind::kLoadable)
            return relative + " cannot be read as a program (" + root.Why() + ")";
        if (root.IsProgram()) {
            const std::string interpreter = root.Interpreter(), found = m_layout.Locate(interpreter);
            auto file = std::make_unique<ElfFile>(found, m_stopped);
            if (found.empty() || file->GetKind() != ElfFile::Kind::kLoadable)
                return relative + " names the interpreter " + interpreter + ", which cannot start it: it would not start";
            Add(interpreter, found, std::move(file), interpreter, 0);
        }
        for (size_t i = 0; i < m_loaded.size(); ++i) {
            const ElfFile& needing = *m_loaded[i].file;  // stays where it is while more are added
            for (const std::string& name : needing.Needed()) {
                if (Stopped())
                    return std::string();
                if (const std::string why = Need(name, static_cast<int>(i)); !why.empty())
                    return NeededBy(static_cast<int>(i)) + " needs " + name + why;
            }
        }
        return std::string();
    }

    // Why a symbol that a file of the installation needs would be defined by none of the files
    // loaded, or empty.
    std::string UndefinedSymbol()
    {
        for (Loaded& needing : m_loaded) {
            if (!needing.ours)
                continue;
            std::string missing;
            uint64_t visited = 0;
            const bool read = needing.file->VisitNeededSymbols([&](const std::string& symbol) {
                if (++visited % kSymbolsBetweenStopChecks == 0 && Stopped())
                    return false;
                for (Loaded& defining : m_loaded) {
                    if (defining.file->Defines(symbol))
                        return true;
                }
                missing = symbol;
                return false;
            });
            if (Stopped())
                return std::string();
            if (!read)
                return needing.shown + " cannot be read as a program (" + needing.file->Why() + ")";
            if (!missing.empty())
                return NeededBy(static_cast<int>(&needing - m_loaded.data())) + " needs the symbol " + missing + ", which none of the "
                    + std::to_string(m_loaded.size() - 1) + " files it loads defines (a library of another build?): it would not start";
        }
        return std::string();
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
        uint64_t total = 0;
        for (const Loaded& loaded : m_loaded)
            total += loaded.file->BytesRead();
        return total + m_passedByBytes;
    }

private:
    // "vkupdate", or "libx.so (loaded for vkupdate)".
    std::string NeededBy(int index) const
    {
        const Loaded& needing = m_loaded[static_cast<size_t>(index)];
        if (needing.neededBy < 0)
            return needing.shown;
        return needing.shown + " (loaded for " + m_loaded.front().shown + ")";
    }

    // Adds file, read from located, as the loader finds it at path.
    void Add(const std::string& path, const std::string& located, std::unique_ptr<ElfFile> file, const std::string& shown, int neededBy)
    {
        struct stat info {};
        stat(located.c_str(), &info);
        Loaded loaded { path, shown, { path }, std::move(file), neededBy, m_layout.Inside(path), info.st_dev, info.st_ino };
        if (!loaded.file->Soname().empty())
            loaded.names.insert(loaded.file->Soname());
        m_loaded.push_back(std::move(loaded));
    }

    bool Known(const std::string& name, const std::string& located)
    {
        struct stat info {};
        const bool exists = !located.empty() && stat(located.c_str(), &info) == 0;
        for (Loaded& loaded : m_loaded) {
            if (loaded.names.count(name) || (exists && loaded.device == info.st_dev && loaded.inode == info.st_ino)) {
                loaded.names.insert(name);
                return true;
            }
        }
        return false;
    }

    // The folders to look in for what the file at index needs, in the loader's order.
    std::vector<std::string> SearchFolders(int index) const
    {
        std::vector<std::string> folders;
        const auto add = [&](const Loaded& from, const std::vector<std::string>& list) {
            for (const std::string& folder : list) {
                if (const std::string expanded = Expanded(folder, FolderPart(from.path)); !expanded.empty())
                    folders.push_back(Normal(expanded));
            }
        };
        const Loaded& needing = m_loaded[static_cast<size_t>(index)];
        // The older path of the one that needs it and of each one it was loaded for, up to the
        // program, unless the one that needs it has a run path.
        if (!needing.file->HasRunPath()) {
            for (int at = index; at >= 0; at = m_loaded[static_cast<size_t>(at)].neededBy)
                add(m_loaded[static_cast<size_t>(at)], m_loaded[static_cast<size_t>(at)].file->OlderPath());
        }
        add(needing, needing.file->RunPath());
        folders.insert(folders.end(), m_system.begin(), m_system.end());
        return folders;
    }

    // Finds and loads name for the file at index; why it cannot, or empty.
    std::string Need(const std::string& name, int index)
    {
        if (Known(name, std::string()))
            return std::string();
        std::vector<std::string> candidates;
        if (name.find('/') == std::string::npos) {
            for (const std::string& folder : SearchFolders(index))
                candidates.push_back(folder + "/" + name);
        } else if (name[0] == '/') {
            candidates.push_back(name);
        } else {
            return ", a path relative to the folder the program is started from: it would not start";
        }
        for (const std::string& path : candidates) {
            const std::string located = m_layout.Locate(path);
            if (located.empty())
                continue;
            if (Known(name, located))
                return std::string();
            const std::string shown = m_layout.Inside(path) ? m_layout.Relative(path) : path;
            auto found = std::make_unique<ElfFile>(located, m_stopped);
            switch (found->GetKind()) {
            case ElfFile::Kind::kUnopened:
            case ElfFile::Kind::kOther:
                m_passedByBytes += found->BytesRead();
                continue;  // passed by: the loader looks on
            case ElfFile::Kind::kNone:
            case ElfFile::Kind::kDamaged:
                return ", and the file it would load, " + shown + ", is no library it can load (" + found->Why()
                    + "): it would not start";
            case ElfFile::Kind::kLoadable:
                break;
            }
            if (m_loaded.size() == kMostLibraries)
                return ", one library more than any program loads: it would not start";
            Add(path, located, std::move(found), shown, index);
            m_loaded.back().names.insert(name);
            return std::string();
        }
        return ", which neither the update, nor the installation (" + m_layout.Folder()
            + "), nor the system's library folders have: it would not start";
    }

    const Layout& m_layout;
    const std::vector<std::string>& m_system;
    const std::function<bool()>& m_stopped;
    std::vector<Loaded> m_loaded;
    uint64_t m_passedByBytes { 0 };
};

void ReadLoaderConfiguration(const std::string& path, int depth, std::vector<std::string>& folders)
{
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        line = line.substr(0, line.find('#'));
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos)
            continue;
        line = line.substr(start, line.find_last_not_of(" \t\r") + 1 - start);
        if (line.rfind("include", 0) == 0 && line.size() > 7 && (line[7] == ' ' || line[7] == '\t')) {
            std::string pattern = line.substr(line.find_first_not_of(" \t", 7));
            if (pattern[0] != '/')
                pattern = fs::path(path).parent_path().string() + "/" + pattern;
            glob_t found {};
            if (depth < kDeepestInclude && glob(pattern.c_str(), 0, nullptr, &found) == 0) {
                for (size_t i = 0; i < found.gl_pathc; ++i)
                    ReadLoaderConfiguration(found.gl_pathv[i], depth + 1, folders);
            }
            globfree(&found);
            continue;
        }
        // A line may name several folders, apart by blanks, colons or commas.
        for (size_t at = 0; at < line.size();) {
            const size_t end = std::min(line.find_first_of(" \t:,", at), line.size());
            if (end > at && line[at] == '/')
                folders.push_back(line.substr(at, end - at));
            at = end + 1;
        }
    }
}

// The installation's own programs that the update does not replace: executable files that are
// programs of this machine, working files of an update aside.
std::vector<std::string> InstalledPrograms(const std::string& install, const std::vector<BroughtFile>& brought)
{
    std::set<std::string> replaced;
    for (const BroughtFile& file : brought)
        replaced.insert(file.name);
    std::vector<std::string> programs;
    std::error_code error;
    for (fs::recursive_directory_iterator it(install, error), end; !error && it != end; it.increment(error)) {
        const std::string relative = it->path().lexically_relative(install).string();
        struct stat info {};
        if (lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode) || !(info.st_mode & 0111) || replaced.count(relative)
            || !StemOfWorkingName(it->path().filename().string()).empty())
            continue;
        ElfFile file(it->path().string());
        if (file.GetKind() == ElfFile::Kind::kLoadable && file.IsProgram())
            programs.push_back(relative);
    }
    return programs;
}

// The check of one program or library after another, keeping what the programs load.
class Checker {
public:
    Checker(const std::string& install, const std::vector<BroughtFile>& brought, const std::vector<std::string>& systemFolders,
            const std::function<bool()>& stopped)
        : m_after(install, brought), m_now(install, {}), m_system(systemFolders), m_stopped(stopped)
    {
    }

    // Why the program (or the library, when symbols is false) at relative would not start once
    // the update is in place (or as the installation is now), or empty.
    std::string WouldNotStart(const std::string& relative, bool symbols, bool now = false)
    {
        LoadSet set(now ? m_now : m_after, m_system, m_stopped);
        std::string why = set.Load(relative);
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
    const std::vector<std::string>& m_system;
    const std::function<bool()>& m_stopped;
    std::set<std::string> m_loaded;
    LibraryCheck m_check;
};

// Why a file the update brings, marked to be run, is none a loader here could start, or empty.
std::string Unstartable(const BroughtFile& file, const ElfFile& read)
{
    const bool unloadable = read.GetKind() == ElfFile::Kind::kDamaged || read.GetKind() == ElfFile::Kind::kOther;
    return file.executable && unloadable ? file.name + " cannot be read as a program (" + read.Why() + "): it would not start" : "";
}

}  // namespace

LibraryCheck CheckProgramLibraries(const std::string& installFolder, const std::vector<BroughtFile>& brought,
                                   const std::vector<std::string>& systemFolders, const std::function<bool()>& stopped)
{
    Checker checker(installFolder, brought, systemFolders, stopped);
    LibraryCheck& check = checker.Result();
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
        if (!check.failure.empty() || check.stopped)
            return check;
    }
    // An installed program that the update leaves in place must start as it does now.
    for (const std::string& program : InstalledPrograms(installFolder, brought)) {
        const std::string why = checker.WouldNotStart(program, true);
        if (!why.empty() && checker.WouldNotStart(program, true, true).empty())
            check.failure = why;
        if (!check.failure.empty() || check.stopped)
            return check;
    }
    // A library no program loads at its start is loaded later (a module): what it needs must be there.
    for (const std::string& library : libraries) {
        if (!checker.Loaded(library))
            check.failure = checker.WouldNotStart(library, false);
        if (!check.failure.empty() || check.stopped)
            return check;
    }
    return check;
}

std::vector<std::string> SystemLibraryFolders()
{
    std::vector<std::string> folders;
    ReadLoaderConfiguration(kLoaderConfiguration, 0, folders);
    folders.insert(folders.end(), std::begin(kLoaderDefaults), std::end(kLoaderDefaults));
    return folders;
}
