/*
 * Implements the updater's file helpers on POSIX calls, turning wide paths into narrow text before
 * each call. DeleteFileOrMoveAside unlinks a file. When asked to retry, it first adds the owner's
 * write bit and tries again, and after that falls back to MoveAsideForDeletion, which renames the
 * file with a tick prefix and lists the new name through the RemovalLaterList installed on the
 * current thread. RemovalLaterList objects form a stack per thread: each constructor pushes itself
 * and each destructor restores the one it replaced, so they must end in the reverse order of their
 * creation.
 */
#include "updater/FileUtil.h"

#include "platform/WinBase.h"
#include "platform/system/System.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Milliseconds of the monotonic clock, wrapping at 32 bits like the system tick count.
unsigned TickCount()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<unsigned>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// The innermost list of this thread, or null when none is alive.
thread_local RemovalLaterList* t_removalLater = nullptr;

}  // namespace

bool DeleteFileOrMoveAside(const std::wstring& path, bool retry)
{
    const std::string narrow = WideToAnsi(path);
    struct stat info {};
    if (lstat(narrow.c_str(), &info) != 0 || S_ISDIR(info.st_mode))  // a folder is never moved aside
        return false;
    if (unlink(narrow.c_str()) == 0)
        return true;
    if (!retry)
        return false;
    // chmod is tried only when the owner's write bit is missing, and the unlink is retried only if
    // chmod succeeds.
    if ((info.st_mode & S_IWUSR) == 0 && chmod(narrow.c_str(), info.st_mode | S_IWUSR) == 0
        && unlink(narrow.c_str()) == 0)
        return true;
    return MoveAsideForDeletion(path);
}

bool MoveAsideForDeletion(const std::wstring& path)
{
    std::wstring folder, fileName;
    SplitPath(path, folder, fileName);
    wchar_t tick[16];
    // The tick goes into hex in the same folder: a tick of 0x1a2b turns "/opt/x" into
    // "/opt/1a2b_x".
    swprintf(tick, 16, L"%x", TickCount());
    const std::wstring aside = folder + tick + L"_" + fileName;
    // Listed before the rename: a run ended in between leaves a listed name that is not there,
    // never a file that nothing will remove.
    const bool listed = RemovalLaterList::List(aside);
    // False if either step failed, even when the rename itself was done.
    return RenameFile(path, aside) && listed;
}

RemovalLaterList::RemovalLaterList(std::function<bool(const std::wstring& path)> list)
    : m_list(std::move(list)), m_outer(t_removalLater)
{
    t_removalLater = this;
}

RemovalLaterList::~RemovalLaterList()
{
    t_removalLater = m_outer;
}

bool RemovalLaterList::List(const std::wstring& path)
{
    return t_removalLater && t_removalLater->m_list(path);
}

bool RenameFile(const std::wstring& oldPath, const std::wstring& newPath)
{
    return std::rename(WideToAcp(oldPath).c_str(), WideToAcp(newPath).c_str()) == 0;
}

bool SplitPath(std::wstring path, std::wstring& folder, std::wstring& fileName)
{
    folder.clear();
    fileName.clear();
    if (path.empty())
        return false;
    const size_t slash = path.find_last_of(L"/");
    folder = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
    fileName = slash == std::wstring::npos ? path : path.substr(slash + 1);
    // The folder always ends in "/": a path with no slash gives "/".
    if (folder.empty() || folder.back() != L'/')
        folder += L'/';
    return true;
}

bool FileExists(const std::wstring& path, bool folderTest)
{
    struct stat info {};
    if (stat(WideToAnsi(path).c_str(), &info) != 0)
        return false;
    return !folderTest || S_ISDIR(info.st_mode);
}

int64_t GetFileSizeOf(std::string path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return -1;
    return static_cast<int64_t>(info.st_size);
}

bool ReadWholeFile(const std::string& path, std::string& content)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    const int64_t size = GetFileSizeOf(path);
    // Only sizes below 4 GiB are read. The size comes from stat by path after the open.
    bool ok = size >= 0 && size < (int64_t(1) << 32);
    if (ok) {
        content.resize(static_cast<size_t>(size));
        // The read must return exactly the stat size, so a file that shrank in between fails.
        ok = size == 0 || std::fread(content.data(), 1, content.size(), file) == content.size();
    }
    std::fclose(file);
    return ok;
}

bool CopyOpenFile(int from, int to)
{
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        // At the end of the source, the target is synced so success means its bytes reached the
        // disk.
        if (got == 0)
            return fsync(to) == 0;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = write(to, buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            // A write that returns 0 counts as failure, so the loop cannot spin forever.
            if (put <= 0)
                return false;
            done += put;
        }
    }
}

std::string Utf8ToAnsi(const std::string& utf8)
{
    return platform::WideToUtf8(platform::Utf8ToWide(utf8));
}

std::string WideToAcp(const std::wstring& text)
{
    return platform::WideToUtf8(text);
}

std::wstring HeldFilePath(int fd)
{
    // Resolves through this process's /proc descriptor links, so the path is only valid while fd
    // stays open.
    return L"/proc/self/fd/" + std::to_wstring(fd);
}

std::wstring FileExtensionOf(std::wstring text)
{
    const size_t dot = text.rfind(L'.');
    // Takes the text after the last dot, so "a.tar.gz" gives "gz"; with no dot, the whole text
    // comes back.
    return dot == std::wstring::npos ? text : text.substr(dot + 1);
}

std::wstring FileNameOf(std::wstring text)
{
    const size_t sep = text.find_last_of(L"\\/");
    return sep == std::wstring::npos ? text : text.substr(sep + 1);
}

std::wstring FolderOf(std::wstring text)
{
    const size_t sep = text.find_last_of(L"\\/");
    // With no separator, the text itself is returned, not an empty folder.
    return sep == std::wstring::npos ? text : text.substr(0, sep);
}
