#include "updater/ProgramLibraries.h"

#include "updater/ElfNeeds.h"

#include <filesystem>
#include <fstream>
#include <glob.h>
#include <set>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kLoaderConfiguration = "/etc/ld.so.conf";
constexpr const char* kLoaderDefaults[] = { "/lib", "/usr/lib", "/lib64", "/usr/lib64" };
// Files include others; a loop of includes ends here.
constexpr int kDeepestInclude = 8;

bool IsFile(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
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

class LibrarySearch {
public:
    LibrarySearch(const std::string& install, const std::vector<std::string>& files, const std::vector<std::string>& system)
        : m_install(fs::path(install).lexically_normal().string()), m_brought(files.begin(), files.end()), m_system(system)
    {
        while (m_install.size() > 1 && m_install.back() == '/')
            m_install.pop_back();
    }

    // Whether library, needed by the file at relative (its folder the origin), is found.
    bool Finds(const std::string& library, const std::string& relative, const std::vector<std::string>& firstFolders) const
    {
        if (library.find('/') != std::string::npos)
            return library[0] == '/' && IsFile(library);
        const std::string origin = (fs::path(m_install) / fs::path(relative).parent_path()).lexically_normal().string();
        for (const std::string& folder : firstFolders) {
            const std::string expanded = Expanded(folder, origin);
            if (!expanded.empty() && InFolder(fs::path(expanded).lexically_normal().string(), library))
                return true;
        }
        for (const std::string& folder : m_system) {
            if (InFolder(folder, library))
                return true;
        }
        return false;
    }

    std::string Installation() const { return m_install; }

private:
    // A folder inside the installation holds what the update brings there and what is installed.
    bool InFolder(std::string folder, const std::string& library) const
    {
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        if (folder == m_install || folder.rfind(m_install + "/", 0) == 0) {
            const std::string inside = folder.substr(std::min(folder.size(), m_install.size() + 1));
            if (m_brought.count(inside.empty() ? library : inside + "/" + library))
                return true;
        }
        return IsFile(folder + "/" + library);
    }

    std::string m_install;
    std::set<std::string> m_brought;
    const std::vector<std::string>& m_system;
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

}  // namespace

std::string UnfoundLibrary(const std::string& stageFolder, const std::string& installFolder,
                           const std::vector<std::string>& files, const std::vector<std::string>& systemFolders)
{
    const LibrarySearch search(installFolder, files, systemFolders);
    for (const std::string& file : files) {
        ElfNeeds needs;
        std::string why;
        if (!ReadElfNeeds(stageFolder + "/" + file, needs, why))
            return file + " cannot be read as a program (" + why + ")";
        for (const std::string& library : needs.needed) {
            if (!search.Finds(library, file, needs.searchFolders))
                return file + " needs " + library + ", which neither the update, nor the installation (" + search.Installation()
                    + "), nor the system's library folders have: it would not start";
        }
    }
    return std::string();
}

std::vector<std::string> SystemLibraryFolders()
{
    std::vector<std::string> folders;
    ReadLoaderConfiguration(kLoaderConfiguration, 0, folders);
    folders.insert(folders.end(), std::begin(kLoaderDefaults), std::end(kLoaderDefaults));
    return folders;
}
