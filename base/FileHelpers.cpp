/*
 * Matches file names against the video dialog filter by extension, walks the current folder tree,
 * makes folders with their parents, checks readable files and ends processes by executable name.
 * Ending by name is two steps: MatchingProcesses lists ids from a toolhelp snapshot, filtered by a
 * case-insensitive name and optionally by a substring of the image path, then TerminateProcessById
 * ends each. The folder walk changes the process's current folder while it runs and sets it back
 * after each subfolder, so other code relying on the current folder sees it move during the walk.
 */
#include "base/FileHelpers.h"

#include "base/StringHelpers.h"
#include "platform/WinBase.h"
#include "platform/base/Path.h"

#include <cwchar>
#include <cwctype>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The label, a "|", the patterns (each ending in ";"), then a closing "|": VideoFilePatterns cuts
// between the two bars, and ExtensionListedIn looks for ".ext;" anywhere in the text.
const wchar_t kVideoFileFilter[] =
    L"Movie Files(*.rmvb,*.mpeg,etc)|*.vep;*.mxf;*.m2ts;*.m2t;*.wmv;*.mkv;*.ogv;*.webm;*.mpg;*.m4v;*.swf;*.flv;*.f4v;"
    L"*.avi;*.3gp;*.mp4;*.wmv;*.mpeg;*.mov;*.mkv;*.mpg;*.rm;*.vob;*.m4v;*.qsv;*.kux;*.qlv;*.mtv;*.ifox;*.mts;*.ts;"
    L"*.dat;*.rmvb;|";

namespace {

constexpr size_t kLongestExtension = 256;

// The extension of the path's last part, dot included; empty when there is none.
std::wstring ExtensionOf(const wchar_t* path)
{
    // Only the part after the last "\" or "/" is searched for a dot, so "a.b/clip" has no
    // extension and ".hidden" gives ".hidden".
    const wchar_t* name = path;
    for (const wchar_t* at = path; *at; ++at)
        if (*at == L'\\' || *at == L'/')
            name = at + 1;
    const wchar_t* dot = wcsrchr(name, L'.');
    if (dot == nullptr)
        return {};
    return std::wstring(dot).substr(0, kLongestExtension);
}

bool SameNameIgnoringCase(const wchar_t* a, const wchar_t* b)
{
    for (; *a && *b; ++a, ++b)
        if (towlower(static_cast<wint_t>(*a)) != towlower(static_cast<wint_t>(*b)))
            return false;
    return *a == *b;
}

bool PathContains(DWORD processId, const wchar_t* filter)
{
    // An empty filter matches every process without opening it; with a filter, a process that
    // cannot be opened or queried counts as not matching.
    if (filter == nullptr || *filter == 0)
        return true;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (process == nullptr)
        return false;
    wchar_t path[4096] = {};
    DWORD size = 4096;
    const bool found = QueryFullProcessImageNameW(process, 0, path, &size) && wcsstr(path, filter) != nullptr;
    CloseHandle(process);
    return found;
}

std::vector<DWORD> MatchingProcesses(const wchar_t* name, const wchar_t* pathFilter, bool firstOnly)
{
    std::vector<DWORD> ids;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return ids;
    PROCESSENTRY32W entry {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (!SameNameIgnoringCase(entry.szExeFile, name) || !PathContains(entry.th32ProcessID, pathFilter))
            continue;
        ids.push_back(entry.th32ProcessID);
        // With firstOnly the scan stops at the first match, so the result holds at most one id.
        if (firstOnly)
            break;
    }
    CloseHandle(snapshot);
    return ids;
}

void CollectHere(std::vector<std::wstring>& files)
{
    wchar_t current[4096] = {};
    const DWORD length = GetCurrentDirectoryW(4096, current);
    if (length == 0 || length >= 4096)
        return;
    std::wstring folder(current, length);
    // Folders handed back by the platform use "/"; keep to the folder's own separator.
    const wchar_t separator = folder.find(L'\\') != std::wstring::npos ? L'\\' : L'/';
    const std::wstring prefix = folder.back() == separator ? folder : folder + separator;
    WIN32_FIND_DATAW data {};
    HANDLE search = FindFirstFileW(L"*.*", &data);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring name = data.cFileName;
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            files.push_back(prefix + name);
            continue;
        }
        if (name == L"." || name == L".." || (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        if (!SetCurrentDirectoryW(name.c_str()))
            continue;  // a folder that cannot be entered is skipped
        // The child searches "*.*" relative to the folder just entered and returns with that
        // folder still current, which the next line undoes before the search here goes on.
        CollectHere(files);
        SetCurrentDirectoryW(folder.c_str());  // by its path: ".." could lead elsewhere
    } while (FindNextFileW(search, &data));
    FindClose(search);
}

}  // namespace

bool ExtensionListedIn(const wchar_t* path, const wchar_t* filter)
{
    if (path == nullptr || filter == nullptr)
        return false;
    std::wstring extension = ExtensionOf(path);
    if (extension.empty())
        return false;
    for (wchar_t& c : extension)
        c = static_cast<wchar_t>(towlower(static_cast<wint_t>(c)));
    // The ";" pins the end, so ".mp" does not match the ".mp4;" entry; "Clip.MP4" becomes ".mp4;"
    // and is found.
    extension += L';';
    return wcsstr(filter, extension.c_str()) != nullptr;
}

bool IsVideoFileName(const wchar_t* path)
{
    return ExtensionListedIn(path, kVideoFileFilter);
}

std::wstring VideoFilePatterns()
{
    const std::wstring filter = kVideoFileFilter;
    // Between the first and second "|", so the label and the closing bar drop out, leaving
    // "*.vep;...;*.rmvb;".
    const size_t start = filter.find(L'|') + 1, end = filter.find(L'|', start);
    return filter.substr(start, end - start);
}

void CollectFilesRecursively(std::vector<std::wstring>& files)
{
    CollectHere(files);
}

bool CreateFolderWithParents(const std::wstring& folder)
{
    const std::wstring path = JoinPath(folder, L"");
    // Each "/" from index 1 on ends one prefix: for "/a/b/" the parts "/a" and "/a/b" are tried in
    // order and the root is never made; the empty name makes JoinPath add the trailing "/" that
    // lets the last part count.
    for (size_t end = path.find(L'/', 1); end != std::wstring::npos; end = path.find(L'/', end + 1)) {
        const std::wstring part = path.substr(0, end);
        if (!::PathIsDirectoryW(part.c_str()))
            ::CreateDirectoryW(part.c_str(), nullptr);  // one that cannot be made shows in the check below
    }
    // An empty folder gives false whatever the checks above did.
    return !folder.empty() && ::PathIsDirectoryW(path.c_str());
}

bool FileReadable(const std::wstring& path)
{
    const int fd = open(platform::ToPosixPath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    // The type is read from the opened descriptor, so the object checked is the one opened;
    // O_CLOEXEC keeps it out of any child process started meanwhile.
    const bool file = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    close(fd);
    return file;
}

bool KillProcessesByName(const wchar_t* name, const wchar_t* pathFilter)
{
    if (name == nullptr || *name == 0)
        return false;
    const std::vector<DWORD> ids = MatchingProcesses(name, pathFilter, false);
    if (!ids.empty()) {
        for (DWORD id : ids)
            TerminateProcessById(id);
        return true;
    }
    // Reached only when the first scan found nothing; this scan stops at its first match and can
    // catch a process that appeared after the first snapshot.
    const std::vector<DWORD> late = MatchingProcesses(name, pathFilter, true);
    return !late.empty() && TerminateProcessById(late.front());
}

bool TerminateProcessById(DWORD processId)
{
    if (processId == 0)
        return false;
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, processId);
    if (process == nullptr)
        return false;
    const bool terminated = TerminateProcess(process, 0) != FALSE;
    CloseHandle(process);
    return terminated;
}

std::wstring CommandLineAsRun(const std::wstring& commandLine)
{
    // The program is read as starting a process reads it: up to the closing quote, or a blank.
    const size_t start = commandLine.find_first_not_of(L" \t");
    if (start == std::wstring::npos)
        return commandLine;
    const bool quoted = commandLine[start] == L'"';
    const size_t nameStart = quoted ? start + 1 : start;
    // A quoted name ends at its closing quote and an unquoted one at the first blank or tab; with
    // no end found the name runs to the end of the line.
    size_t end = quoted ? commandLine.find(L'"', nameStart) : commandLine.find_first_of(L" \t", start);
    if (end == std::wstring::npos)
        end = commandLine.size();
    const std::string program = platform::FindProgram(std::wstring_view(commandLine).substr(nameStart, end - nameStart));
    if (program.empty())
        return commandLine;
    // A quoted name steps over its closing quote, since quotes are put back only when the found
    // path holds blanks; for "\"C:\Enc\x.exe\" -i a" the " -i a" after it is kept.
    const size_t rest = quoted && end < commandLine.size() ? end + 1 : end;
    const std::wstring shown = platform::ToWidePath(program);
    const bool blanks = shown.find_first_of(L" \t") != std::wstring::npos;
    return commandLine.substr(0, start) + (blanks ? L"\"" + shown + L"\"" : shown) + commandLine.substr(rest);
}
