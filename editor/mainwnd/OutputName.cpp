/*
 * Turns a name the user typed into a file name for the output folder, and checks before an export
 * that the folder can be written and that the name fits it. SafeOutputName replaces refused
 * characters and trims the ends, and OutputFileName adds the extension. CheckOutputPlace asks
 * OutputFolderUsable first, which walks up to the nearest existing folder and tests its access,
 * then OutputNameFits, which measures the numbered UTF-8 name against that folder's name limit and
 * the path limit. The notice functions then word whichever problem was found.
 */
#include "editor/mainwnd/OutputName.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/StringHelpers.h"
#include "media/FailureCause.h"
#include "platform/WinBase.h"
#include "platform/base/Path.h"

namespace {

bool RefusedInFileName(wchar_t c)
{
    // The c < 0x20 test comes first, so the terminating null that wcschr would match for 0 is
    // never reached.
    return c < 0x20 || c == 0x7F || std::wcschr(L"/\\:*?\"<>|", c) != nullptr;
}

// Must list the same characters as the find_first_not_of set in SafeOutputName, or the two ends of
// a name would be trimmed differently.
bool Trimmed(wchar_t c)
{
    return c == L' ' || c == L'.' || c == L'\t' || c == 0x3000;  // 0x3000: the ideographic space
}

// Used when pathconf gives no limit, such as for an empty path or a result of -1.
constexpr size_t kNameLimitFallback = 255;
// A longer name shows its first 24 wchar_t units and an ellipsis.
constexpr size_t kShownNameCharacters = 24;
// The longest name an output takes: the numbered one. What is written beside it while the export
// runs is shortened to fit whatever this fits.
const wchar_t kNumberedAfter[] = L"(9999).%s";

// The folder itself when it exists, else its nearest parent that does; empty for none.
std::string NearestExisting(std::string path)
{
    // Each pass drops the last part: "/a/b/c" tries "/a/b/c", "/a/b", "/a", then "/". A relative
    // "x" with no slash becomes empty, which ends the loop.
    while (!path.empty()) {
        struct stat info {};
        if (stat(path.c_str(), &info) == 0)
            return path;
        const size_t slash = path.rfind('/');
        path = slash == std::string::npos ? std::string() : slash == 0 ? std::string("/") : path.substr(0, slash);
    }
    return {};
}

bool WritableFolder(const std::string& existing)
{
    struct stat info {};
    // Needs a directory that allows both write and search, checked against the effective IDs
    // (AT_EACCESS). The empty path that NearestExisting returns when nothing exists is never
    // writable.
    return !existing.empty() && stat(existing.c_str(), &info) == 0 && S_ISDIR(info.st_mode)
        && faccessat(AT_FDCWD, existing.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

size_t NameLimit(const std::string& existing)
{
    // _PC_NAME_MAX depends on the file system, so it is asked of the folder that actually exists.
    const long limit = existing.empty() ? -1 : pathconf(existing.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<size_t>(limit) : kNameLimitFallback;
}

std::wstring Shortened(const std::wstring& name)
{
    return name.size() <= kShownNameCharacters ? name : name.substr(0, kShownNameCharacters) + L"…";
}

}  // namespace

std::wstring SafeOutputName(const std::wstring& typed, const std::wstring& fallback)
{
    std::wstring name;
    for (wchar_t c : typed)
        name += RefusedInFileName(c) ? L'_' : c;
    // The first usable character. If there is none, the name is all blanks and dots, and the
    // fallback is returned as given, without being cleaned.
    const size_t first = name.find_first_not_of(L" .\t\x3000");
    if (first == std::wstring::npos)
        return fallback;
    size_t last = name.size();
    // Stops at latest at first, which is not a trimmed character, so the result is never empty: "
    // a/b. " gives "a_b".
    while (last > first && Trimmed(name[last - 1]))
        --last;
    return name.substr(first, last - first);
}

std::wstring OutputFileName(const std::wstring& typed, const std::wstring& extension)
{
    return SafeOutputName(typed, kUnnamedOutput) + L"." + extension;
}

bool OutputFolderUsable(const std::wstring& folder)
{
    return !folder.empty() && WritableFolder(NearestExisting(platform::ToPosixPath(folder)));
}

bool OutputNameFits(const std::wstring& folder, const std::wstring& name, const std::wstring& extension)
{
    const std::string posix = platform::ToPosixPath(folder);
    // The name is measured as if it were numbered, in UTF-8 bytes: "clip" with "mp4" becomes
    // "clip(9999).mp4", which is 14 bytes.
    const std::string fileName = WideToUtf8(name + FormatWide(kNumberedAfter, extension.c_str()));
    // The path length adds one for the separator and must stay strictly below PATH_MAX, which
    // includes the terminating null.
    return fileName.size() <= NameLimit(NearestExisting(posix)) && posix.size() + 1 + fileName.size() < PATH_MAX;
}

OutputPlace CheckOutputPlace(const std::wstring& folder, const std::wstring& name, const std::wstring& extension)
{
    // A folder problem is reported before a length problem.
    if (!OutputFolderUsable(folder))
        return OutputPlace::kFolderNotWritable;
    return OutputNameFits(folder, name, extension) ? OutputPlace::kUsable : OutputPlace::kNameTooLong;
}

std::wstring OutputPlaceNotice(OutputPlace problem, const std::wstring& folder, const std::wstring& name)
{
    if (problem == OutputPlace::kFolderNotWritable)
        return FormatWide(L"无法写入导出目录：\n%s\n请换一个可以写入的目录。", platform::ToNativePath(folder).c_str());
    if (problem == OutputPlace::kNameTooLong)
        return FormatWide(L"导出名称太长：\n%s\n请缩短名称后再导出。", Shortened(name).c_str());
    // Shown as it stands: the native form would turn the backslash into the separator it is not.
    if (problem == OutputPlace::kBackslashInFolder)
        return FormatWide(L"无法导出到名称中含有“\\”的目录：\n%s\n请换一个目录，或将目录改名后再选。", folder.c_str());
    if (problem == OutputPlace::kBackslashInName)
        return FormatWide(L"导出名称中含有“\\”，无法导出：\n%s\n请将文件改名后再导出。", Shortened(name).c_str());
    return {};
}

std::wstring OutputWriteNotice(int error, FailureCause cause, const std::wstring& folder, const std::wstring& name)
{
    const std::wstring shown = platform::ToNativePath(folder);
    // ENAMETOOLONG wins over any cause, and its notice names the name rather than the folder.
    if (error == ENAMETOOLONG)
        return OutputPlaceNotice(OutputPlace::kNameTooLong, folder, name);
    // The causes every export names, in the same words, with the name or the folder they concern.
    if (cause != FailureCause::Unknown) {
        // A refused name is shown by the shortened name; every other cause is shown by the
        // folder's native form.
        const std::wstring concerned = cause == FailureCause::NameRefused ? Shortened(name) : shown;
        return FormatWide(L"%s：\n%s\n%s", CauseProblem(cause), concerned.c_str(), CauseAdvice(cause));
    }
    char reason[256] = {};
    const std::string text = strerror_r(error, reason, sizeof reason);  // the GNU form returns the text
    return FormatWide(L"无法写入导出目录：\n%s\n（%s）\n请换一个可以写入的目录。", shown.c_str(),
                      platform::Utf8ToWide(text).c_str());
}

bool HoldsNameBackslash(const std::wstring& path)
{
    // A ':' as the second character marks a drive-rooted path such as "C:\x", whose backslashes
    // are separators.
    const bool driveRooted = path.size() >= 2 && path[1] == L':';
    return !driveRooted && path.find(L'\\') != std::wstring::npos;
}
