/*
 * Seals text by appending an end line made of a mark and a 16-digit checksum, checks such text,
 * and reads and writes the updater's own files in an install folder. WriteSealedFile writes a
 * ".tmp" sibling, syncs it and renames it over the name. ReadOwnFile and ReadOwnLines both open
 * through OpenOwnFile, which refuses links, non-regular files and untrusted owners. ReadOwnLines
 * hashes lines as it streams them with the same running checksum that Checksum uses, so a caller
 * can pass lines.last and lines.checksum to SealsWith without holding the whole file.
 */
#include "updater/SealedFile.h"

#include "updater/SharedFolder.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Width of the hex checksum in an end line; Unseal and SealsWith both rely on this fixed width.
constexpr size_t kChecksumDigits = 16;

// Starting hash for ChecksumOn; ReadOwnLines starts from it too, so its running hash equals
// Checksum of the same bytes.
constexpr uint64_t kChecksumStart = 1469598103934665603ull;

// FNV-1a over the text, taken on from hash: enough to tell a file cut short or damaged from a whole one.
uint64_t ChecksumOn(uint64_t hash, const char* text, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ static_cast<unsigned char>(text[i])) * 1099511628211ull;
    return hash;
}

std::string Digits(uint64_t hash)
{
    char digits[kChecksumDigits + 1];
    // Zero-padded lowercase hex, so every checksum is exactly kChecksumDigits long: a hash of 0x1f
    // gives "000000000000001f". The buffer holds the digits and the terminating NUL.
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return digits;
}

std::string Checksum(const std::string& text)
{
    return Digits(ChecksumOn(kChecksumStart, text.data(), text.size()));
}

bool WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = write(fd, text.data() + done, text.size() - done);
        // An interrupted write is retried; any other error, or a write of zero bytes, returns
        // false.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

// Reads exactly size bytes; false with errno set (EIO when the file ended sooner).
bool ReadAll(int fd, std::string& text, size_t size)
{
    text.assign(size, '\0');
    size_t done = 0;
    while (done < size) {
        const ssize_t got = read(fd, text.data() + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero bytes means the file ended early, and errno is set so the caller's strerror gives a
        // reason.
        if (got == 0)
            errno = EIO;
        if (got <= 0)
            return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

// Why a file under an own name is not read as one (of a limited size, where it is read whole), or
// nothing.
std::string RefusalOf(const std::string& installFolder, const struct stat& info, bool whole = true)
{
    if (!S_ISREG(info.st_mode))
        return " is not a file";
    if (!SharedFolder(installFolder).Trusts(info))
        return " belongs to another user";
    if (whole && info.st_size > static_cast<off_t>(kLargestSealedFile))
        return " is larger than any file the updater writes (" + std::to_string(info.st_size) + " bytes, at most "
            + std::to_string(kLargestSealedFile) + "): not read";
    return std::string();
}

// The file under an own name, opened never through a link nor waiting on a pipe planted there, when
// it is one of the updater's own; -1 with the reason in why otherwise.
int OpenOwnFile(const std::string& installFolder, const char* name, bool whole, struct stat& info, std::string& why)
{
    const std::string path = installFolder + "/" + name;
    // O_NOFOLLOW makes a link at the name fail with ELOOP, and O_NONBLOCK keeps a FIFO from
    // blocking the open. The checks then run on this descriptor, so the file that is read is the
    // file that was checked.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 || fstat(fd, &info) != 0) {
        why = path + (errno == ELOOP ? " is not a file" : " cannot be read: " + std::string(std::strerror(errno)));
        if (fd >= 0)
            close(fd);
        return -1;
    }
    // whole is false for line-by-line reading, which skips the size limit.
    if (const std::string refusal = RefusalOf(installFolder, info, whole); !refusal.empty()) {
        why = path + refusal;
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::string Sealed(const std::string& body, const char* endMark)
{
    // Nothing is put between body and the end mark, so body must be empty or end in "\n" for
    // Unseal to find the end line at a line start.
    return body + endMark + Checksum(body) + "\n";
}

bool Unseal(const std::string& content, std::string& body, const char* endMark)
{
    // With "end\t", endLength is 4 + 16 + 1 = 21: the mark, the digits and the final line break.
    const size_t markLength = std::strlen(endMark), endLength = markLength + kChecksumDigits + 1;
    if (content.size() < endLength || content.back() != '\n')
        return false;
    const size_t start = content.size() - endLength;
    // The end line must begin the text or follow a line break. For "a\nend\t" plus 16 digits and
    // "\n" (23 bytes), start is 2, content[1] is '\n', and body becomes "a\n".
    if ((start != 0 && content[start - 1] != '\n') || content.compare(start, markLength, endMark) != 0)
        return false;
    body = content.substr(0, start);
    // body is set even when the checksum does not match.
    return content.compare(start + markLength, kChecksumDigits, Checksum(body)) == 0;
}

bool HasEndLine(const std::string& content, const char* endMark)
{
    // True when the text starts with the mark or any line does, wherever that line is.
    return content.rfind(endMark, 0) == 0 || content.find(std::string("\n") + endMark) != std::string::npos;
}

bool WriteSealedFile(const std::string& installFolder, const char* name, const std::string& body, const char* endMark)
{
    const std::string sealed = Sealed(body, endMark);
    if (sealed.size() > kLargestSealedFile) {
        errno = EFBIG;
        return false;
    }
    const std::string path = installFolder + "/" + name;
    const std::string temporary = path + ".tmp";
    // A leftover temporary is removed first, since O_EXCL below would fail on it; with O_NOFOLLOW
    // a link planted there is not followed either.
    unlink(temporary.c_str());
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // The group and mode are set and the data synced before the rename, so the name only ever
    // points at a complete file with its final permissions.
    const bool written = SharedFolder(installFolder).AdoptOwnFile(fd) && WriteAll(fd, sealed) && fsync(fd) == 0;
    // Saved before close, which may change errno.
    const int error = errno;
    close(fd);
    if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
        // When the writing succeeded, the failure is the rename's own errno; otherwise it is the
        // one saved from the write steps.
        const int failure = written ? errno : error;
        unlink(temporary.c_str());
        errno = failure;
        return false;
    }
    // Syncing the folder makes the rename itself durable; a failure here does not undo the file
    // already in place.
    const int folder = open(installFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return true;
}


bool ReadOwnFile(const std::string& installFolder, const char* name, std::string& text, std::string& why)
{
    const std::string path = installFolder + "/" + name;
    struct stat info {};
    const int fd = OpenOwnFile(installFolder, name, true, info, why);
    if (fd < 0)
        return false;
    const bool read = ReadAll(fd, text, static_cast<size_t>(info.st_size));
    if (!read)
        why = path + " cannot be read: " + std::strerror(errno);
    close(fd);
    return read;
}

bool ReadOwnLines(const std::string& installFolder, const char* name, size_t longest, const std::function<bool(const std::string&)>& visit,
                  OwnLines& lines, std::string& why)
{
    struct stat info {};
    const int fd = OpenOwnFile(installFolder, name, false, info, why);
    if (fd < 0)
        return false;
    lines = OwnLines {};
    lines.owner = info.st_uid;
    uint64_t hash = kChecksumStart;
    std::string line;
    bool held = false;  // a whole line is kept back in lines.last until the next one shows it is not the last
    // Called at each line break with the line just completed. The held line is hashed with its
    // "\n" and given to visit, and the new line becomes lines.last. Returns whether reading goes
    // on.
    const auto next = [&](std::string& whole) {
        if (held) {
            hash = ChecksumOn(ChecksumOn(hash, lines.last.data(), lines.last.size()), "\n", 1);
            lines.whole = visit(lines.last);
        }
        lines.last.swap(whole);
        whole.clear();
        held = true;
        return lines.whole;
    };
    bool readToEnd = true;
    // Reads 64 KiB chunks until end of file, a read error, or visit returning false.
    for (std::vector<char> chunk(1 << 16); lines.whole;) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            readToEnd = got == 0;
            break;
        }
        for (size_t at = 0; at < static_cast<size_t>(got) && lines.whole;) {
            const char* start = chunk.data() + at;
            const void* end = std::memchr(start, '\n', static_cast<size_t>(got) - at);
            // Without a line break in the rest of the chunk, the remainder is added to line and
            // carried into the next chunk.
            const size_t length = end ? static_cast<size_t>(static_cast<const char*>(end) - start) : static_cast<size_t>(got) - at;
            line.append(start, length);
            at += length + (end ? 1 : 0);
            if (end)
                next(line);
        }
        // Checked once per chunk on the unfinished line, so an overlong line is refused before its
        // end is reached.
        if (line.size() > longest) {
            why = installFolder + "/" + name + " holds a line longer than any the updater writes";
            close(fd);
            return false;
        }
    }
    const int error = errno;
    close(fd);
    if (!readToEnd) {
        why = installFolder + "/" + name + " cannot be read: " + std::strerror(error);
        return false;
    }
    // What follows the last line break is the last line, cut short; without any, the last whole one is.
    lines.lastEnded = held && line.empty();
    // Unless visit stopped the reading, trailing text without a line break becomes lines.last, and
    // the line held until now is hashed and visited. For "a\nb", "a" is visited and lines.last is
    // "b" with lastEnded false; for "a\nb\n", lines.last is "b" with lastEnded true.
    if (!line.empty() && lines.whole)
        next(line);
    // For an empty file this is the digits of the starting hash, the same as Checksum of an empty
    // string.
    lines.checksum = Digits(hash);
    return true;
}

bool SealsWith(const std::string& line, const std::string& checksum, const char* endMark)
{
    const size_t markLength = std::strlen(endMark);
    // An end line is exactly the mark followed by the 16 digits, which makes 20 characters with
    // "end\t". lines.last has no line break, so none is expected here.
    return line.size() == markLength + kChecksumDigits && line.compare(0, markLength, endMark) == 0
        && line.compare(markLength, kChecksumDigits, checksum) == 0;
}
