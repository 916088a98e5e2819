/*
 * Reads whole files through Win32 and replaces them by writing a temporary file and renaming it
 * over the target. Bytes are decoded as UTF-8, or as GBK when they are not valid UTF-8. Writers
 * are serialised by an flock on a side ".lock" file, polled until a deadline. A writer takes the
 * lock, reads with ReadFileOrNothing, converts the text, then calls ReplaceFileContents while
 * still holding the lock.
 */
#include "editor/mainwnd/TextFile.h"

#include <atomic>
#include <chrono>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "base/StringHelpers.h"
#include "platform/Windows.h"
#include "platform/base/BlockingCheck.h"
#include "platform/base/Path.h"

namespace {

constexpr UINT kGbkCodePage = 936;

std::wstring Decode(const std::string& bytes, UINT codePage, DWORD flags)
{
    if (bytes.empty())
        return {};
    // The first call only measures the output and the second fills a string of that size. Any
    // failure returns empty.
    const int length = ::MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (length <= 0)
        return {};
    std::wstring text(static_cast<size_t>(length), L'\0');
    ::MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()), text.data(), length);
    return text;
}

bool IsValidUtf8(const std::string& bytes)
{
    // Empty input counts as valid, because Decode also returns empty for a failed strict decode
    // and would otherwise read as invalid.
    return bytes.empty() || !Decode(bytes, CP_UTF8, MB_ERR_INVALID_CHARS).empty();
}

bool WriteAll(HANDLE file, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        // At most 1 MiB goes into each call, so the count fits a DWORD. A call that writes 0 bytes
        // is treated as failure rather than looping forever.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
        if (!::WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0)
            return false;
        done += written;
    }
    return true;
}

}  // namespace

ExclusiveFileLock::ExclusiveFileLock(const std::wstring& path)
{
    QUILL_CHECK_BLOCKING_ALLOWED("ExclusiveFileLock");  // another holder may keep it for seconds
    // O_CREAT makes the lock file on first use. On any failure m_fd stays -1, so IsHeld returns
    // false and callers must check it.
    const int fd = open((platform::ToPosixPath(path) + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // flock has no time-out: poll, so that a stuck holder costs a late write, not a hung window.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Any error other than contention, or reaching the deadline, closes the file and gives up
        // without the lock.
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
            close(fd);
            return;
        }
        ::Sleep(2);
    }
    m_fd = fd;
}

ExclusiveFileLock::~ExclusiveFileLock()
{
    if (m_fd >= 0)
        close(m_fd);  // closing lets the lock go
}

bool ReadFileOrNothing(const std::wstring& path, std::string& bytes)
{
    bytes.clear();
    // A failed read still returns true when the path has no attributes, that is, when no file is
    // there.
    return ReadWholeFile(path, bytes) || ::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

bool ReadWholeFile(const std::wstring& path, std::string& bytes)
{
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bytes.clear();
    char buffer[65536];
    DWORD read = 0;
    bool ok = true;
    // The loop ends on a 0-byte read (end of file) or on a failed read, whose false is returned.
    while ((ok = ::ReadFile(file, buffer, sizeof buffer, &read, nullptr)) && read > 0)
        bytes.append(buffer, read);
    ::CloseHandle(file);
    return ok;
}

bool ReplaceFileContents(const std::wstring& path, const std::string& bytes)
{
    static std::atomic<unsigned> counter { 0 };
    // The process id and a per-process counter keep concurrent temporaries apart. CREATE_NEW fails
    // rather than write into a leftover file.
    const std::wstring temporary = FormatWide(L"%s.%u-%u.tmp", path.c_str(), ::GetCurrentProcessId(), ++counter);
    HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool written = WriteAll(file, bytes);
    const bool closed = ::CloseHandle(file);
    // The rename comes only after a full write and a successful close, so the target holds either
    // the old bytes or all of the new ones.
    if (written && closed && ::MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    ::DeleteFileW(temporary.c_str());
    return false;
}

std::string Utf8FromFileBytes(const std::string& bytes)
{
    if (IsValidUtf8(bytes))
        return bytes;
    return Utf8FromWide(Decode(bytes, kGbkCodePage, 0));
}

std::string Utf8FromWide(const std::wstring& text)
{
    return WideToUtf8(text);
}

std::wstring WideFromUtf8(const std::string& text)
{
    return Decode(text, CP_UTF8, 0);
}
