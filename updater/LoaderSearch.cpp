/*
 * Asks the dynamic loader this program runs under how it searches for libraries, and turns its
 * answer into a LoaderSearch. Ask reads the interpreter from this program's own ELF header, runs
 * it with "--help" and a library path of two probe folders, and reads its output through a pipe
 * within a time limit. ReadLoaderHelp then picks out the capability subfolders, the older
 * capability folders, the system search path and what the two tokens expanded to. On success, the
 * folders that /etc/ld.so.conf and its includes name go before the loader's own system folders.
 */
#include "updater/LoaderSearch.h"

#include "updater/ElfFile.h"
#include "platform/base/BlockingCheck.h"
#include "platform/base/Process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <glob.h>
#include <poll.h>
#include <sstream>
#include <unistd.h>

namespace {

constexpr const char* kLoaderConfiguration = "/etc/ld.so.conf";
// Files include others; a loop of includes ends here.
constexpr int kDeepestInclude = 8;
// The loader answers at once; one that does not within this long is not waited for.
constexpr std::chrono::seconds kLongestAnswer { 10 };
// Folders given to the loader for it to expand the tokens in: no such folders exist.
constexpr const char* kLibProbe = "/.quill-loader-probe-lib";
constexpr const char* kPlatformProbe = "/.quill-loader-probe-platform";
// Titles are matched as prefixes of the help's unindented section lines.
constexpr const char* kCapabilitiesTitle = "Subdirectories of glibc-hwcaps directories";
constexpr const char* kLegacyTitle = "Legacy HWCAP subdirectories";
constexpr const char* kPathTitle = "Shared library search path";
// The older capability folder that stands outermost in the loader's combinations of them.
constexpr const char* kOutermostLegacy = "tls";

// Drops text after '#', trims blanks and follows "include" patterns through glob, relative to the
// including file's folder. It stops at kDeepestInclude levels; relative folder names are skipped.
void ReadLoaderConfiguration(const std::string& path, int depth, std::vector<std::string>& folders)
{
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        line = line.substr(0, line.find('#'));
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos)
            continue;
        line = line.substr(start, line.find_last_not_of(" \t\r") + 1 - start);
        // The word must be followed by a blank, so a line starting with "includes" is read as
        // folders.
        if (line.rfind("include", 0) == 0 && line.size() > 7 && (line[7] == ' ' || line[7] == '\t')) {
            std::string pattern = line.substr(line.find_first_not_of(" \t", 7));
            if (pattern[0] != '/')
                pattern = std::filesystem::path(path).parent_path().string() + "/" + pattern;
            glob_t found {};
            // A pattern that matches nothing includes nothing; globfree runs either way on the
            // zero-initialised glob_t.
            if (depth < kDeepestInclude && glob(pattern.c_str(), 0, nullptr, &found) == 0) {
                for (size_t i = 0; i < found.gl_pathc; ++i)
                    ReadLoaderConfiguration(found.gl_pathv[i], depth + 1, folders);
            }
            globfree(&found);
            continue;
        }
        // A line may name several folders, apart by blanks, colons or commas.
        for (size_t at = 0; at < line.size();) {
            // "/usr/lib:/opt/lib, foo" gives /usr/lib and /opt/lib; "foo" is dropped since it is
            // not absolute, and empty pieces between separators fail end > at.
            const size_t end = std::min(line.find_first_of(" \t:,", at), line.size());
            if (end > at && line[at] == '/')
                folders.push_back(line.substr(at, end - at));
            at = end + 1;
        }
    }
}

// "  name (note)" gives "name" and the note.
void SplitLine(const std::string& line, std::string& name, std::string& note)
{
    // "  /usr/lib (system search path)" gives name "/usr/lib" and note "system search path"; a
    // line without " (" gives the trimmed text and an empty note.
    const size_t start = line.find_first_not_of(' ');
    const size_t open = line.find(" (", start);
    name = start == std::string::npos ? std::string() : line.substr(start, open == std::string::npos ? std::string::npos : open - start);
    note = open == std::string::npos ? std::string() : line.substr(open + 2, line.rfind(')') - open - 2);
}

bool Searched(const std::string& note)
{
    // Only entries whose note contains "searched" are kept; the others are merely listed.
    return note.find("searched") != std::string::npos;
}

// The older capability folders in the loader's order: each combination of them, the folder named
// outermost first, those with more of them before those with fewer.
std::vector<std::string> LegacyCombinations(std::vector<std::string> names)
{
    // The rotate moves kOutermostLegacy to the front and keeps the others in their order.
    const auto outermost = std::find(names.begin(), names.end(), kOutermostLegacy);
    if (outermost != names.end())
        std::rotate(names.begin(), outermost, outermost + 1);
    std::vector<std::string> combinations;
    const size_t count = names.size();
    // The highest bit stands for names[0]. For {tls, x86_64}: mask 3 gives "tls/x86_64", 2 gives
    // "tls", 1 gives "x86_64". With no names the loop does not run.
    for (size_t mask = (size_t(1) << count) - 1; mask > 0; --mask) {
        std::string path;
        for (size_t i = 0; i < count; ++i) {
            if (mask & (size_t(1) << (count - 1 - i)))
                path += (path.empty() ? "" : "/") + names[i];
        }
        combinations.push_back(path);
    }
    return combinations;
}

LoaderSearch ReadLoaderHelp(const std::string& text)
{
    LoaderSearch search;
    std::vector<std::string> capabilities, legacy;
    std::string section;
    bool told = false;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // told records that the capability section appeared at all, even with nothing searched in
        // it.
        if (line.empty() || line[0] != ' ') {
            section = line;
            told = told || line.rfind(kCapabilitiesTitle, 0) == 0;
            continue;
        }
        std::string name, note;
        SplitLine(line, name, note);
        if (section.rfind(kCapabilitiesTitle, 0) == 0 && Searched(note))
            capabilities.push_back("glibc-hwcaps/" + name);
        else if (section.rfind(kLegacyTitle, 0) == 0 && Searched(note))
            legacy.push_back(name);
        else if (section.rfind(kPathTitle, 0) == 0 && note == "system search path")
            search.systemFolders.push_back(name);
        else if (section.rfind(kPathTitle, 0) == 0 && name.rfind(std::string(kLibProbe) + "/", 0) == 0)
            search.lib = name.substr(std::strlen(kLibProbe) + 1);
        else if (section.rfind(kPathTitle, 0) == 0 && name.rfind(std::string(kPlatformProbe) + "/", 0) == 0)
            search.platform = name.substr(std::strlen(kPlatformProbe) + 1);
    }
    // Without that section or the $LIB probe line, the output is not taken as the help this code
    // reads.
    if (!told || search.lib.empty()) {
        search.failure = "its help does not tell which folders it searches";
        return search;
    }
    search.subfolders = capabilities;
    for (const std::string& combination : LegacyCombinations(legacy))
        search.subfolders.push_back(combination);
    // "" is tried last: the searched folder itself, after every subfolder.
    search.subfolders.push_back(std::string());
    return search;
}

// The loader's answer: what it writes until it ends, or all it wrote within the time allowed.
bool ReadAnswer(int fd, std::string& text)
{
    QUILL_CHECK_BLOCKING_ALLOWED("asking the dynamic loader how it searches");
    // The deadline is set once, so all reads together get kLongestAnswer, not each read.
    const auto until = std::chrono::steady_clock::now() + kLongestAnswer;
    for (char chunk[4096];;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd wait { fd, POLLIN, 0 };
        // Past the deadline the timeout clamps to 0, and poll returns at once.
        const int ready = poll(&wait, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
        if (ready < 0 && errno == EINTR)
            continue;
        // A timeout or poll error gives false; text keeps what had arrived.
        if (ready <= 0)
            return false;
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        // A read of 0 is the end of the loader's output, the only true return.
        if (got <= 0)
            return got == 0;
        text.append(chunk, static_cast<size_t>(got));
    }
}

LoaderSearch Ask()
{
    const ElfFile self("/proc/self/exe");
    const std::string interpreter = self.Interpreter();
    LoaderSearch search;
    int answer[2] { -1, -1 };
    if (interpreter.empty() || pipe2(answer, O_CLOEXEC) != 0) {
        search.failure = interpreter.empty() ? "this program names no loader" : std::string("no pipe: ") + std::strerror(errno);
        return search;
    }
    platform::SpawnRequest request;
    request.program = interpreter;
    request.arguments = { interpreter, "--library-path", std::string(kLibProbe) + "/$LIB:" + kPlatformProbe + "/$PLATFORM", "--help" };
    request.standardOutput = answer[1];
    request.endsWithCaller = true;
    DWORD error = 0;
    const std::shared_ptr<platform::ProcessObject> loader = platform::StartProcess(request, &error);
    // The write end is closed here so the read sees end of file once the loader exits; left open,
    // ReadAnswer would wait until its deadline.
    close(answer[1]);
    std::string text;
    const bool answered = loader && ReadAnswer(answer[0], text);
    close(answer[0]);
    if (loader && !answered)
        loader->Terminate(1);
    // The text is parsed even after a failure; a start or time failure then replaces whatever
    // reason the parse gave.
    search = ReadLoaderHelp(text);
    if (!loader || !answered)
        search.failure = !loader ? "it cannot be started (error " + std::to_string(error) + ")" : "it did not answer within its time";
    if (!search.failure.empty()) {
        search.failure = interpreter + " cannot be asked how it searches for libraries: " + search.failure;
        return search;
    }
    std::vector<std::string> cached;
    ReadLoaderConfiguration(kLoaderConfiguration, 0, cached);
    // Folders from the configuration go before those the loader reported.
    search.systemFolders.insert(search.systemFolders.begin(), cached.begin(), cached.end());
    return search;
}

}  // namespace

const LoaderSearch& ThisMachinesLoader()
{
    // A function-local static is initialised once, on the first call; a failure is kept too and
    // never asked again.
    static const LoaderSearch search = Ask();
    return search;
}
